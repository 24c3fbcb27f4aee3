#include "values.hpp"

#include <cmath>
#include <cstdio>

namespace play {

const engine::Dictionary* as_dictionary(const engine::Variant& value) {
  return value.get_if<engine::Dictionary>();
}

const engine::Array* as_array(const engine::Variant& value) {
  return value.get_if<engine::Array>();
}

std::optional<double> as_number(const engine::Variant& value) {
  if (const auto* i = value.get_if<std::int64_t>()) return static_cast<double>(*i);
  if (const auto* f = value.get_if<double>(); f && std::isfinite(*f)) return *f;
  return std::nullopt;
}

std::optional<std::int64_t> as_integer(const engine::Variant& value) {
  if (const auto* i = value.get_if<std::int64_t>()) return *i;
  // A whole float is accepted; anything out of range or fractional is not a number of things.
  constexpr double limit = 9.0e18;
  if (const auto* f = value.get_if<double>();
      f && std::isfinite(*f) && std::fabs(*f) < limit && std::trunc(*f) == *f) {
    return static_cast<std::int64_t>(*f);
  }
  return std::nullopt;
}

std::optional<engine::Vector2> as_vector(const engine::Variant& value) {
  const auto* v = value.get_if<engine::Vector2>();
  if (!v || !std::isfinite(v->x) || !std::isfinite(v->y)) return std::nullopt;
  return *v;
}

std::string as_text(const engine::Variant& value) {
  const auto* text = value.get_if<engine::String>();
  return text ? text->utf8() : std::string();
}

const engine::Variant* value_at(const engine::Dictionary& dict, std::string_view key) {
  return dict.find(engine::Variant(key));
}

std::int64_t integer_at(const engine::Dictionary& dict, std::string_view key,
                        std::int64_t fallback) {
  const auto* value = value_at(dict, key);
  return value ? as_integer(*value).value_or(fallback) : fallback;
}

double number_at(const engine::Dictionary& dict, std::string_view key, double fallback) {
  const auto* value = value_at(dict, key);
  return value ? as_number(*value).value_or(fallback) : fallback;
}

bool flag_at(const engine::Dictionary& dict, std::string_view key, bool fallback) {
  const auto* value = value_at(dict, key);
  const bool* flag = value ? value->get_if<bool>() : nullptr;
  return flag ? *flag : fallback;
}

std::string text_at(const engine::Dictionary& dict, std::string_view key) {
  const auto* value = value_at(dict, key);
  return value ? as_text(*value) : std::string();
}

std::optional<engine::Vector2> vector_at(const engine::Dictionary& dict, std::string_view key) {
  const auto* value = value_at(dict, key);
  return value ? as_vector(*value) : std::nullopt;
}

const engine::Dictionary& dictionary_at(const engine::Dictionary& dict, std::string_view key) {
  static const engine::Dictionary empty;
  const auto* value = value_at(dict, key);
  const auto* found = value ? as_dictionary(*value) : nullptr;
  return found ? *found : empty;
}

const engine::Array& array_at(const engine::Dictionary& dict, std::string_view key) {
  static const engine::Array empty;
  const auto* value = value_at(dict, key);
  const auto* found = value ? as_array(*value) : nullptr;
  return found ? *found : empty;
}

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, std::isfinite(value) ? value : 0.0);
  return text;
}

}  // namespace play
