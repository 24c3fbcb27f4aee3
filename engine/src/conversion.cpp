/*
 * Turns a Variant into the C++ type a caller declares, or into a Refusal that says why it cannot.
 * Each convert specialisation decides which source types it takes: integers pass through
 * whole_number and, for 32 bits, narrow_int32, while a float is read as a double and then
 * narrowed. Packed arrays are taken as they are or built from an untyped Array, and an element's
 * refusal is wrapped in one that names its index.
 */
#include "engine/conversion.hpp"

#include <cmath>
#include <limits>
#include <string_view>

namespace engine {
namespace {

// The text is a sentence without its subject, such as "is String where int is declared", so that a
// caller can put a name in front and convert_packed can put "that" before it.
std::unexpected<Refusal> cannot_convert(const Variant& value, std::string_view declared) {
  return std::unexpected(
      Refusal{Refusal::Kind::WrongType,
              "is " + type_text(value) + " where " + std::string(declared) + " is declared"});
}

std::unexpected<Refusal> bad_number(std::string_view what) {
  return std::unexpected(Refusal{Refusal::Kind::BadNumber, std::string(what)});
}

std::unexpected<Refusal> out_of_range(std::string_view declared) {
  // The last branch takes every other name, so a new narrow type needs its own test here or its
  // refusal will speak of a 64-bit integer.
  const std::string_view words = declared == "int32"     ? "a 32-bit integer"
                                 : declared == "float32" ? "a 32-bit float"
                                                         : "a 64-bit integer";
  return bad_number("is out of range for " + std::string(words));
}

template <class T>
Converted<T> convert_same(const Variant& value, std::string_view declared) {
  if (auto same = value.as<T>()) return std::move(*same);
  return cannot_convert(value, declared);
}

Converted<std::int64_t> whole_number(const Variant& value, std::string_view declared) {
  switch (value.type()) {
    case VariantType::Int:
      return *value.as<std::int64_t>();
    case VariantType::Bool:
      return *value.as<bool>() ? 1 : 0;
    case VariantType::Float: {
      const double f = *value.as<double>();
      // The finite test is needed beside trunc: trunc(inf) equals inf, so an infinity would pass
      // as whole. 2.0 goes on as 2, and 2.5 is refused.
      if (!std::isfinite(f) || std::trunc(f) != f) return bad_number("is not a whole number");
      // 2^63 is exactly representable; every double below it fits.
      constexpr double limit = 9223372036854775808.0;
      // The bounds are uneven because -2^63 is the smallest int64 while 2^63 is one more than the
      // largest. The cast below is undefined outside them, so this test must come first.
      if (f < -limit || f >= limit) return out_of_range(declared);
      return static_cast<std::int64_t>(f);
    }
    default:
      return cannot_convert(value, declared);
  }
}

// A packed array, or an untyped array whose every element converts to the element type.
template <class Packed>
Converted<Packed> convert_packed(const Variant& value, std::string_view declared) {
  if (auto packed = value.as<Packed>()) return std::move(*packed);
  const auto array = value.as<Array>();
  // A typed array is refused outright, even one whose elements would fit: Array[int] is not taken
  // for a PackedInt64Array.
  if (!array || array->is_typed()) return cannot_convert(value, declared);
  const std::size_t count = array->size();
  Packed out;
  out.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    // A String at index 2 on the way to a PackedInt32Array ends up as "has element 2 of
    // PackedInt32Array that is String where int32 is declared".
    auto item = convert<typename Packed::value_type>((*array)[i]);
    if (!item) {
      return std::unexpected(Refusal{Refusal::Kind::BadElement, "has element " + std::to_string(i) +
                                                                    " of " + std::string(declared) +
                                                                    " that " + item.error().text});
    }
    out.set(i, *item);
  }
  return out;
}

}  // namespace

std::string type_text(const TypeInfo& type) {
  // An int or float with other metadata keeps its plain name, and an array names its element type
  // only when it has one: Array[int], but Array when untyped.
  if (type.type == api::Type::Int && type.metadata == api::ArgumentMetadata::IntIsInt32) {
    return "int32";
  }
  if (type.type == api::Type::Float && type.metadata == api::ArgumentMetadata::RealIsFloat) {
    return "float32";
  }
  std::string text(type_name(static_cast<VariantType>(type.type)));
  if (type.type == api::Type::Array && type.element_type != api::Type::Nil) {
    text += '[';
    text += type_name(static_cast<VariantType>(type.element_type));
    text += ']';
  }
  return text;
}

std::string type_text(const Variant& value) {
  const auto array = value.as<Array>();
  const auto element = array ? array->element_type() : VariantType::Nil;
  return type_text(TypeInfo{static_cast<api::Type>(value.type()), api::ArgumentMetadata::None,
                            static_cast<api::Type>(element)});
}

template <>
Converted<bool> convert<bool>(const Variant& value) {
  if (const auto b = value.as<bool>()) return *b;
  // Any non-zero integer is true, -1 included; a float is refused, since neither as<> matches it.
  if (const auto i = value.as<std::int64_t>()) return *i != 0;
  return cannot_convert(value, "bool");
}

template <>
Converted<std::int64_t> convert<std::int64_t>(const Variant& value) {
  return whole_number(value, "int");
}

template <>
Converted<std::int32_t> convert<std::int32_t>(const Variant& value) {
  auto wide = whole_number(value, "int32");
  if (!wide) return std::unexpected(std::move(wide.error()));
  return narrow_int32(*wide);
}

template <>
Converted<double> convert<double>(const Variant& value) {
  if (const auto f = value.as<double>()) return *f;
  // Integers beyond 2^53 may round to a neighbouring double. A bool is refused here, although
  // whole_number takes one as 0 or 1.
  if (const auto i = value.as<std::int64_t>()) return static_cast<double>(*i);
  return cannot_convert(value, "float");
}

template <>
Converted<float> convert<float>(const Variant& value) {
  const auto wide = convert<double>(value);
  // The refusal is built anew because the one in wide names float, not float32.
  if (!wide) return cannot_convert(value, "float32");
  return narrow_float32(*wide);
}

// As the engine's own methods taking a String do, a StringName or NodePath is taken as its text.
template <>
Converted<String> convert<String>(const Variant& value) {
  if (auto text = value.as_text()) return std::move(*text);
  return convert_same<String>(value, "String");
}

template <>
Converted<Vector2> convert<Vector2>(const Variant& value) {
  return convert_same<Vector2>(value, "Vector2");
}

template <>
Converted<Dictionary> convert<Dictionary>(const Variant& value) {
  return convert_same<Dictionary>(value, "Dictionary");
}

template <>
Converted<PackedStringArray> convert<PackedStringArray>(const Variant& value) {
  return convert_packed<PackedStringArray>(value, "PackedStringArray");
}

template <>
Converted<PackedVector2Array> convert<PackedVector2Array>(const Variant& value) {
  return convert_packed<PackedVector2Array>(value, "PackedVector2Array");
}

template <>
Converted<PackedInt32Array> convert<PackedInt32Array>(const Variant& value) {
  return convert_packed<PackedInt32Array>(value, "PackedInt32Array");
}

template <>
Converted<PackedInt64Array> convert<PackedInt64Array>(const Variant& value) {
  return convert_packed<PackedInt64Array>(value, "PackedInt64Array");
}

Converted<Array> convert_array(const Variant& value, VariantType element_type) {
  const TypeInfo declared{api::Type::Array, api::ArgumentMetadata::None,
                          static_cast<api::Type>(element_type)};
  auto array = value.as<Array>();
  if (!array) return cannot_convert(value, type_text(declared));
  const VariantType has = array->element_type();
  // A Nil element type declares an untyped Array, which lets any array through with its own
  // element type kept.
  if (element_type == VariantType::Nil || has == element_type) return std::move(*array);
  // Two different element types are refused without looking at the elements, so even an empty
  // Array[int] is no Array[String].
  if (has != VariantType::Nil) return cannot_convert(value, type_text(declared));
  Array typed(element_type);
  const std::size_t count = array->size();
  for (std::size_t i = 0; i < count; ++i) {
    const Variant& item = (*array)[i];
    // Types must match exactly: an int is refused for Array[float], where convert<double> would
    // take it. The check also keeps push_back below from throwing.
    if (item.type() != element_type) {
      return std::unexpected(Refusal{
          Refusal::Kind::BadElement,
          "has element " + std::to_string(i) + " of " + type_text(declared) + " that is " +
              type_text(item) + " where " + std::string(type_name(element_type)) + " is declared"});
    }
    typed.push_back(item);
  }
  return typed;
}

Converted<std::int32_t> narrow_int32(std::int64_t value) {
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    return out_of_range("int32");
  }
  return static_cast<std::int32_t>(value);
}

// A float32 argument is a finite quantity: NaN and the infinities are refused as a number too
// large is, before they reach the game state or the server.
Converted<float> narrow_float32(double value) {
  if (!std::isfinite(value)) return bad_number("is not a finite number");
  if (std::fabs(value) > std::numeric_limits<float>::max()) return out_of_range("float32");
  return static_cast<float>(value);
}

}  // namespace engine
