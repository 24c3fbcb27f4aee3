#pragma once

// How the C++ types of a bound method meet the engine's types: what the method list declares,
// how a Variant argument of a variant call becomes the declared type (or why it cannot), how a
// pointer call's argument is read, and how a result is handed back on either path.

#include <cstdint>
#include <expected>
#include <functional>
#include <string>

#include "engine/interface.hpp"
#include "engine/variant.hpp"

namespace engine {

// A declared parameter or result type as the engine's method list holds it.
struct TypeInfo {
  api::Type type = api::Type::Nil;
  api::ArgumentMetadata metadata = api::ArgumentMetadata::None;
  // For a typed Array, the type of its elements.
  api::Type element_type = api::Type::Nil;
};

// "int", "int32", "float32", "Array[Dictionary]", ...
std::string type_text(const TypeInfo& type);
// The type of a value in the same words.
std::string type_text(const Variant& value);

// Why a value does not convert to a declared type.
struct Refusal {
  enum class Kind {
    // Of a type that does not convert at all: the engine's own message says as much.
    WrongType,
    // A number that converts in general but not this one: out of range, or not whole.
    BadNumber,
    // An array element of the wrong type.
    BadElement,
  };
  Kind kind;
  std::string text;
};

template <class T>
using Converted = std::expected<T, Refusal>;

// What a variant argument becomes in a declared type. Numbers convert between int and float only
// without loss (a whole float to an int, an int within the range of int32, a float within the
// range of float32); bool and int convert both ways; a packed array also accepts an untyped Array
// whose elements all convert; other types must match.
template <class T>
Converted<T> convert(const Variant& value);

template <>
Converted<bool> convert<bool>(const Variant& value);
template <>
Converted<std::int64_t> convert<std::int64_t>(const Variant& value);
template <>
Converted<std::int32_t> convert<std::int32_t>(const Variant& value);
template <>
Converted<double> convert<double>(const Variant& value);
template <>
Converted<float> convert<float>(const Variant& value);
template <>
Converted<String> convert<String>(const Variant& value);
template <>
Converted<Vector2> convert<Vector2>(const Variant& value);
template <>
Converted<Dictionary> convert<Dictionary>(const Variant& value);
template <>
Converted<PackedStringArray> convert<PackedStringArray>(const Variant& value);
template <>
Converted<PackedVector2Array> convert<PackedVector2Array>(const Variant& value);
template <>
Converted<PackedInt32Array> convert<PackedInt32Array>(const Variant& value);
template <>
Converted<PackedInt64Array> convert<PackedInt64Array>(const Variant& value);

// An array checked against an element type (VariantType::Nil accepts any array). An untyped
// array whose elements all have the element type becomes a typed copy.
Converted<Array> convert_array(const Variant& value, VariantType element_type);

// The pointer call passes every int as 64 bits and every float as a double; these narrow them
// with the same range checks as a variant argument.
Converted<std::int32_t> narrow_int32(std::int64_t value);
Converted<float> narrow_float32(double value);

// How a C++ type of a bound method appears to the engine:
//   info                    the declared type
//   from_variant(variant)   a variant call's argument, converted
//   from_pointer(pointer)   a pointer call's argument, read in place where it can be
//   to_variant(value)       a result for the variant call
//   write(pointer, value)   a result for the pointer call, assigned into the engine's value
template <class T>
struct ValueTraits;

namespace detail {

// Numbers and flags, which the pointer call passes as `Wire`.
template <class T, class Wire, api::Type Type,
          api::ArgumentMetadata Metadata = api::ArgumentMetadata::None>
struct NumberTraits {
  static constexpr TypeInfo info{Type, Metadata, api::Type::Nil};
  static Converted<T> from_variant(const Variant& value) { return convert<T>(value); }
  static Converted<T> from_pointer(const void* pointer) {
    const Wire wire = *static_cast<const Wire*>(pointer);
    if constexpr (std::is_same_v<T, std::int32_t>) {
      return narrow_int32(wire);
    } else if constexpr (std::is_same_v<T, float>) {
      return narrow_float32(wire);
    } else if constexpr (std::is_same_v<T, bool>) {
      return wire != 0;
    } else {
      return wire;
    }
  }
  static Variant to_variant(T value) {
    if constexpr (std::is_same_v<T, float>) {
      return Variant(static_cast<double>(value));
    } else {
      return Variant(value);
    }
  }
  static void write(void* pointer, T value) {
    *static_cast<Wire*>(pointer) = static_cast<Wire>(value);
  }
};

// Engine handles, which the pointer call passes as the engine's own value: read in place.
template <class T>
struct HandleTraits {
  static constexpr TypeInfo info{static_cast<api::Type>(variant_type_of<T>),
                                 api::ArgumentMetadata::None, api::Type::Nil};
  static Converted<T> from_variant(const Variant& value) { return convert<T>(value); }
  static Converted<std::reference_wrapper<const T>> from_pointer(const void* pointer) {
    return std::cref(*static_cast<const T*>(pointer));
  }
  static Variant to_variant(const T& value) { return Variant(value); }
  static void write(void* pointer, T&& value) { *static_cast<T*>(pointer) = std::move(value); }
};

}  // namespace detail

template <>
struct ValueTraits<bool> : detail::NumberTraits<bool, api::Bool, api::Type::Bool> {};
template <>
struct ValueTraits<std::int32_t> : detail::NumberTraits<std::int32_t, std::int64_t, api::Type::Int,
                                                        api::ArgumentMetadata::IntIsInt32> {};
template <>
struct ValueTraits<std::int64_t>
    : detail::NumberTraits<std::int64_t, std::int64_t, api::Type::Int> {};
template <>
struct ValueTraits<float>
    : detail::NumberTraits<float, double, api::Type::Float, api::ArgumentMetadata::RealIsFloat> {};
template <>
struct ValueTraits<double> : detail::NumberTraits<double, double, api::Type::Float> {};

template <>
struct ValueTraits<Vector2> {
  static constexpr TypeInfo info{api::Type::Vector2, api::ArgumentMetadata::None, api::Type::Nil};
  static Converted<Vector2> from_variant(const Variant& value) { return convert<Vector2>(value); }
  static Converted<Vector2> from_pointer(const void* pointer) {
    return *static_cast<const Vector2*>(pointer);
  }
  static Variant to_variant(Vector2 value) { return Variant(value); }
  static void write(void* pointer, Vector2 value) { *static_cast<Vector2*>(pointer) = value; }
};

template <>
struct ValueTraits<String> : detail::HandleTraits<String> {};
template <>
struct ValueTraits<Dictionary> : detail::HandleTraits<Dictionary> {};
template <>
struct ValueTraits<PackedStringArray> : detail::HandleTraits<PackedStringArray> {};
template <>
struct ValueTraits<PackedVector2Array> : detail::HandleTraits<PackedVector2Array> {};
template <>
struct ValueTraits<PackedInt32Array> : detail::HandleTraits<PackedInt32Array> {};
template <>
struct ValueTraits<PackedInt64Array> : detail::HandleTraits<PackedInt64Array> {};

template <>
struct ValueTraits<Array> : detail::HandleTraits<Array> {
  static Converted<Array> from_variant(const Variant& value) {
    return convert_array(value, VariantType::Nil);
  }
};

// Array[T] as a result. The engine reads the element type from the array type hint.
template <class T>
struct ValueTraits<TypedArray<T>> {
  static constexpr TypeInfo info{api::Type::Array, api::ArgumentMetadata::None,
                                 static_cast<api::Type>(variant_type_of<T>)};
  static Variant to_variant(const TypedArray<T>& value) {
    return Variant(static_cast<const Array&>(value));
  }
  static void write(void* pointer, TypedArray<T>&& value) {
    *static_cast<Array*>(pointer) = static_cast<Array&&>(value);
  }
};

}  // namespace engine
