#include "engine/conversion.hpp"

#include <cmath>
#include <limits>
#include <string_view>

namespace engine {
namespace {

std::unexpected<std::string> cannot_convert(const Variant& value, std::string_view declared) {
  return std::unexpected("cannot convert " + type_text(value) + " to " + std::string(declared));
}

std::unexpected<std::string> out_of_range(const Variant& value, std::string_view declared) {
  return std::unexpected(to_text(value) + " is out of range for " + std::string(declared));
}

template <class T>
std::expected<T, std::string> convert_same(const Variant& value, std::string_view declared) {
  if (const T* v = value.get_if<T>()) return *v;
  return cannot_convert(value, declared);
}

std::expected<std::int64_t, std::string> whole_number(const Variant& value,
                                                      std::string_view declared) {
  if (const std::int64_t* i = value.get_if<std::int64_t>()) return *i;
  if (const bool* b = value.get_if<bool>()) return *b ? 1 : 0;
  const double* f = value.get_if<double>();
  if (!f) return cannot_convert(value, declared);
  if (!std::isfinite(*f) || std::trunc(*f) != *f) {
    return std::unexpected(to_text(value) + " is not a whole number");
  }
  // 2^63 is exactly representable; every double below it fits.
  constexpr double limit = 9223372036854775808.0;
  if (*f < -limit || *f >= limit) return out_of_range(value, declared);
  return static_cast<std::int64_t>(*f);
}

// Every element of an untyped array in one declared element type, else the reason.
template <class Packed>
std::expected<Packed, std::string> convert_packed(const Variant& value, std::string_view declared) {
  if (const Packed* packed = value.get_if<Packed>()) return *packed;
  const Array* array = value.get_if<Array>();
  if (!array) return cannot_convert(value, declared);
  Packed out;
  out.reserve(array->size());
  for (std::size_t i = 0; i < array->size(); ++i) {
    auto item = convert<typename Packed::value_type>((*array)[i]);
    if (!item) {
      return std::unexpected("element " + std::to_string(i) + " of " + std::string(declared) +
                             ": " + item.error());
    }
    out.push_back(std::move(*item));
  }
  return out;
}

}  // namespace

std::string type_text(const EngineTypeInfo& type) {
  if (type.type == ENGINE_TYPE_INT && type.metadata == ENGINE_METADATA_INT32) return "int32";
  if (type.type == ENGINE_TYPE_FLOAT && type.metadata == ENGINE_METADATA_FLOAT32) return "float32";
  std::string text(type_name(static_cast<VariantType>(type.type)));
  if (type.type == ENGINE_TYPE_ARRAY && type.element_type != ENGINE_TYPE_NIL) {
    text += '[';
    text += type_name(static_cast<VariantType>(type.element_type));
    text += ']';
  }
  return text;
}

std::string type_text(const Variant& value) {
  const Array* array = value.get_if<Array>();
  const auto element = array ? array->element_type() : VariantType::Nil;
  return type_text(EngineTypeInfo{static_cast<EngineVariantType>(value.type()),
                                  ENGINE_METADATA_NONE, static_cast<EngineVariantType>(element)});
}

template <>
std::expected<bool, std::string> convert<bool>(const Variant& value) {
  if (const bool* b = value.get_if<bool>()) return *b;
  if (const std::int64_t* i = value.get_if<std::int64_t>()) return *i != 0;
  return cannot_convert(value, "bool");
}

template <>
std::expected<std::int64_t, std::string> convert<std::int64_t>(const Variant& value) {
  return whole_number(value, "int");
}

template <>
std::expected<std::int32_t, std::string> convert<std::int32_t>(const Variant& value) {
  auto wide = whole_number(value, "int32");
  if (!wide) return std::unexpected(wide.error());
  if (*wide < std::numeric_limits<std::int32_t>::min() ||
      *wide > std::numeric_limits<std::int32_t>::max()) {
    return out_of_range(value, "int32");
  }
  return static_cast<std::int32_t>(*wide);
}

template <>
std::expected<double, std::string> convert<double>(const Variant& value) {
  if (const double* f = value.get_if<double>()) return *f;
  if (const std::int64_t* i = value.get_if<std::int64_t>()) return static_cast<double>(*i);
  return cannot_convert(value, "float");
}

template <>
std::expected<float, std::string> convert<float>(const Variant& value) {
  auto wide = convert<double>(value);
  if (!wide) return cannot_convert(value, "float32");
  if (std::isfinite(*wide) && std::fabs(*wide) > std::numeric_limits<float>::max()) {
    return out_of_range(value, "float32");
  }
  return static_cast<float>(*wide);
}

template <>
std::expected<String, std::string> convert<String>(const Variant& value) {
  return convert_same<String>(value, "String");
}

template <>
std::expected<Vector2, std::string> convert<Vector2>(const Variant& value) {
  return convert_same<Vector2>(value, "Vector2");
}

template <>
std::expected<Dictionary, std::string> convert<Dictionary>(const Variant& value) {
  return convert_same<Dictionary>(value, "Dictionary");
}

template <>
std::expected<PackedStringArray, std::string> convert<PackedStringArray>(const Variant& value) {
  return convert_packed<PackedStringArray>(value, "PackedStringArray");
}

template <>
std::expected<PackedVector2Array, std::string> convert<PackedVector2Array>(const Variant& value) {
  return convert_packed<PackedVector2Array>(value, "PackedVector2Array");
}

template <>
std::expected<PackedInt32Array, std::string> convert<PackedInt32Array>(const Variant& value) {
  return convert_packed<PackedInt32Array>(value, "PackedInt32Array");
}

template <>
std::expected<PackedInt64Array, std::string> convert<PackedInt64Array>(const Variant& value) {
  return convert_packed<PackedInt64Array>(value, "PackedInt64Array");
}

std::expected<Array, std::string> convert_array(const Variant& value, VariantType element_type) {
  const EngineTypeInfo declared{ENGINE_TYPE_ARRAY, ENGINE_METADATA_NONE,
                                static_cast<EngineVariantType>(element_type)};
  const Array* array = value.get_if<Array>();
  if (!array) return cannot_convert(value, type_text(declared));
  if (element_type == VariantType::Nil || array->element_type() == element_type) return *array;
  if (array->is_typed()) return cannot_convert(value, type_text(declared));
  Array typed(element_type);
  for (std::size_t i = 0; i < array->size(); ++i) {
    const Variant& item = (*array)[i];
    if (item.type() != element_type) {
      return std::unexpected("element " + std::to_string(i) + " of " + type_text(declared) +
                             ": cannot convert " + type_text(item) + " to " +
                             std::string(type_name(element_type)));
    }
    typed.push_back(item);
  }
  return typed;
}

}  // namespace engine
