/*
 * Turns loosely typed engine values into plain C++ ones. The as_ functions convert one value and
 * report a wrong type as an empty optional, or as empty text in as_text(). The _at functions look
 * a key up through value_at(), convert what they find and replace either kind of failure with a
 * fallback or an empty result. Nothing here keeps state, so calls may come in any order.
 */
#include "values.hpp"

#include <cmath>
#include <cstdio>

namespace play {

std::optional<engine::Dictionary> as_dictionary(const engine::Variant& value) {
  return value.as<engine::Dictionary>();
}

std::optional<engine::Array> as_array(const engine::Variant& value) {
  return value.as<engine::Array>();
}

std::optional<double> as_number(const engine::Variant& value) {
  if (const auto i = value.as<std::int64_t>()) return static_cast<double>(*i);
  // NaN and infinity count as no number, so callers can compare and add the result without
  // checking it.
  if (const auto f = value.as<double>(); f && std::isfinite(*f)) return *f;
  return std::nullopt;
}

std::optional<std::int64_t> as_integer(const engine::Variant& value) {
  if (const auto i = value.as<std::int64_t>()) return *i;
  // A whole float is accepted; anything out of range or fractional is not a number of things.
  constexpr double limit = 9.0e18;
  // The range test must precede the cast, which is undefined for a double outside the 64-bit
  // range; the limit sits just below 2^63, about 9.22e18. So 3.0 gives 3, while 3.5 and 1e19 give
  // nothing.
  if (const auto f = value.as<double>();
      f && std::isfinite(*f) && std::fabs(*f) < limit && std::trunc(*f) == *f) {
    return static_cast<std::int64_t>(*f);
  }
  return std::nullopt;
}

std::optional<engine::Vector2> as_vector(const engine::Variant& value) {
  const auto v = value.as<engine::Vector2>();
  if (!v || !std::isfinite(v->x) || !std::isfinite(v->y)) return std::nullopt;
  return v;
}

std::string as_text(const engine::Variant& value) {
  const auto text = value.as<engine::String>();
  return text ? text->utf8() : std::string();
}

const engine::Variant* value_at(const engine::Dictionary& dict, std::string_view key) {
  return dict.find(engine::Variant(key));
}

std::int64_t integer_at(const engine::Dictionary& dict, std::string_view key,
                        std::int64_t fallback) {
  const auto* value = value_at(dict, key);
  // The fallback covers both a missing key and a value that does not convert: 2.5 under the key
  // gives the fallback, not 2.
  return value ? as_integer(*value).value_or(fallback) : fallback;
}

double number_at(const engine::Dictionary& dict, std::string_view key, double fallback) {
  const auto* value = value_at(dict, key);
  return value ? as_number(*value).value_or(fallback) : fallback;
}

bool flag_at(const engine::Dictionary& dict, std::string_view key, bool fallback) {
  const auto* value = value_at(dict, key);
  const auto flag = value ? value->as<bool>() : std::nullopt;
  return flag.value_or(fallback);
}

std::string text_at(const engine::Dictionary& dict, std::string_view key) {
  const auto* value = value_at(dict, key);
  return value ? as_text(*value) : std::string();
}

std::optional<engine::Vector2> vector_at(const engine::Dictionary& dict, std::string_view key) {
  const auto* value = value_at(dict, key);
  return value ? as_vector(*value) : std::nullopt;
}

engine::Dictionary dictionary_at(const engine::Dictionary& dict, std::string_view key) {
  const auto* value = value_at(dict, key);
  auto found = value ? as_dictionary(*value) : std::nullopt;
  return found ? std::move(*found) : engine::Dictionary();
}

engine::Array array_at(const engine::Dictionary& dict, std::string_view key) {
  const auto* value = value_at(dict, key);
  auto found = value ? as_array(*value) : std::nullopt;
  return found ? std::move(*found) : engine::Array();
}

std::string fixed(double value, int decimals) {
  char text[64];
  // snprintf cuts the text at 63 characters rather than overrun the buffer. NaN or infinity prints
  // as zero, so fixed(NaN, 1) is "0.0".
  std::snprintf(text, sizeof text, "%.*f", decimals, std::isfinite(value) ? value : 0.0);
  return text;
}

}  // namespace play
