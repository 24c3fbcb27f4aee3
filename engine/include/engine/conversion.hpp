#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "engine/extension_interface.h"
#include "engine/variant.hpp"

namespace engine {

// A declared type as the engine's method list writes it: "int", "int32", "Array[Dictionary]".
std::string type_text(const EngineTypeInfo& type);
// The type of a value in the same words.
std::string type_text(const Variant& value);

// What a variant argument becomes in a declared type, or why it cannot. Numbers convert between
// int and float only without loss (a whole float to an int, an int within the range of int32);
// bool and int convert both ways; other types must match.
template <class T>
std::expected<T, std::string> convert(const Variant& value);

template <>
std::expected<bool, std::string> convert<bool>(const Variant& value);
template <>
std::expected<std::int64_t, std::string> convert<std::int64_t>(const Variant& value);
template <>
std::expected<std::int32_t, std::string> convert<std::int32_t>(const Variant& value);
template <>
std::expected<double, std::string> convert<double>(const Variant& value);
template <>
std::expected<float, std::string> convert<float>(const Variant& value);
template <>
std::expected<String, std::string> convert<String>(const Variant& value);
template <>
std::expected<Vector2, std::string> convert<Vector2>(const Variant& value);
template <>
std::expected<Dictionary, std::string> convert<Dictionary>(const Variant& value);
template <>
std::expected<PackedStringArray, std::string> convert<PackedStringArray>(const Variant& value);
template <>
std::expected<PackedVector2Array, std::string> convert<PackedVector2Array>(const Variant& value);
template <>
std::expected<PackedInt32Array, std::string> convert<PackedInt32Array>(const Variant& value);
template <>
std::expected<PackedInt64Array, std::string> convert<PackedInt64Array>(const Variant& value);

// An array, checked against an element type (VariantType::Nil accepts any array). An untyped
// array whose elements all have the element type becomes a typed copy.
std::expected<Array, std::string> convert_array(const Variant& value, VariantType element_type);

// How a C++ type of a bound method appears to the engine. `Native` is what a typed call points
// to for this type.
template <class T>
struct ValueTraits;

template <class T, EngineVariantType Type, EngineTypeMetadata Metadata = ENGINE_METADATA_NONE>
struct PlainValueTraits {
  using Native = T;
  static constexpr EngineTypeInfo info{Type, Metadata, ENGINE_TYPE_NIL};
  static std::expected<T, std::string> from_variant(const Variant& value) {
    return convert<T>(value);
  }
  static const T& from_native(const Native& value) { return value; }
  static Variant to_variant(T value) { return Variant(std::move(value)); }
};

template <>
struct ValueTraits<bool> : PlainValueTraits<bool, ENGINE_TYPE_BOOL> {};
template <>
struct ValueTraits<std::int32_t>
    : PlainValueTraits<std::int32_t, ENGINE_TYPE_INT, ENGINE_METADATA_INT32> {};
template <>
struct ValueTraits<std::int64_t> : PlainValueTraits<std::int64_t, ENGINE_TYPE_INT> {};
template <>
struct ValueTraits<float> : PlainValueTraits<float, ENGINE_TYPE_FLOAT, ENGINE_METADATA_FLOAT32> {};
template <>
struct ValueTraits<double> : PlainValueTraits<double, ENGINE_TYPE_FLOAT> {};
template <>
struct ValueTraits<String> : PlainValueTraits<String, ENGINE_TYPE_STRING> {};
template <>
struct ValueTraits<Vector2> : PlainValueTraits<Vector2, ENGINE_TYPE_VECTOR2> {};
template <>
struct ValueTraits<Dictionary> : PlainValueTraits<Dictionary, ENGINE_TYPE_DICTIONARY> {};
template <>
struct ValueTraits<PackedStringArray>
    : PlainValueTraits<PackedStringArray, ENGINE_TYPE_PACKED_STRING_ARRAY> {};
template <>
struct ValueTraits<PackedVector2Array>
    : PlainValueTraits<PackedVector2Array, ENGINE_TYPE_PACKED_VECTOR2_ARRAY> {};
template <>
struct ValueTraits<PackedInt32Array>
    : PlainValueTraits<PackedInt32Array, ENGINE_TYPE_PACKED_INT32_ARRAY> {};
template <>
struct ValueTraits<PackedInt64Array>
    : PlainValueTraits<PackedInt64Array, ENGINE_TYPE_PACKED_INT64_ARRAY> {};

template <>
struct ValueTraits<Array> {
  using Native = Array;
  static constexpr EngineTypeInfo info{ENGINE_TYPE_ARRAY, ENGINE_METADATA_NONE, ENGINE_TYPE_NIL};
  static std::expected<Array, std::string> from_variant(const Variant& value) {
    return convert_array(value, VariantType::Nil);
  }
  static const Array& from_native(const Native& value) { return value; }
  static Variant to_variant(Array value) { return Variant(std::move(value)); }
};

template <class T>
struct ValueTraits<TypedArray<T>> {
  using Native = Array;
  static constexpr EngineTypeInfo info{ENGINE_TYPE_ARRAY, ENGINE_METADATA_NONE,
                                       static_cast<EngineVariantType>(variant_type_of<T>)};
  static std::expected<TypedArray<T>, std::string> from_variant(const Variant& value) {
    auto array = convert_array(value, variant_type_of<T>);
    if (!array) return std::unexpected(std::move(array.error()));
    return from_native(*array);
  }
  static TypedArray<T> from_native(const Native& value) {
    TypedArray<T> typed;
    for (const Variant& item : value) typed.Array::push_back(item);
    return typed;
  }
  static Variant to_variant(TypedArray<T> value) { return Variant(static_cast<Array&&>(value)); }
};

}  // namespace engine
