/*
 * Moves values between Variant and the raw storage a typed call works on. native_from_variant
 * picks the C++ type from the declared type and its metadata, native_default builds an empty value
 * of the same choice, native_pointer exposes the held storage as an untyped address, and
 * variant_from_native wraps the value up again. The two switches must stay in step, because
 * nothing about the address tells which alternative lies behind it.
 */
#include "native_value.hpp"

#include "engine/conversion.hpp"

namespace engine {
namespace {

template <class T>
std::expected<NativeValue, std::string> converted(const Variant& value) {
  auto result = convert<T>(value);
  if (!result) return std::unexpected(std::move(result.error()));
  return NativeValue(std::move(*result));
}

}  // namespace

std::expected<NativeValue, std::string> native_from_variant(const EngineTypeInfo& type,
                                                            const Variant& value) {
  const bool narrow = type.metadata != ENGINE_METADATA_NONE;
  switch (type.type) {
    case ENGINE_TYPE_BOOL:
      return converted<bool>(value);
    case ENGINE_TYPE_INT:
      return narrow ? converted<std::int32_t>(value) : converted<std::int64_t>(value);
    case ENGINE_TYPE_FLOAT:
      return narrow ? converted<float>(value) : converted<double>(value);
    case ENGINE_TYPE_STRING:
      return converted<String>(value);
    case ENGINE_TYPE_VECTOR2:
      return converted<Vector2>(value);
    case ENGINE_TYPE_DICTIONARY:
      return converted<Dictionary>(value);
    case ENGINE_TYPE_ARRAY: {
      // An array also has a declared element type, which the converted<T> path has no way to
      // carry.
      auto array = convert_array(value, static_cast<VariantType>(type.element_type));
      if (!array) return std::unexpected(std::move(array.error()));
      return NativeValue(std::move(*array));
    }
    case ENGINE_TYPE_PACKED_STRING_ARRAY:
      return converted<PackedStringArray>(value);
    case ENGINE_TYPE_PACKED_VECTOR2_ARRAY:
      return converted<PackedVector2Array>(value);
    case ENGINE_TYPE_PACKED_INT32_ARRAY:
      return converted<PackedInt32Array>(value);
    case ENGINE_TYPE_PACKED_INT64_ARRAY:
      return converted<PackedInt64Array>(value);
    default:
      return std::unexpected("the host cannot pass " + type_text(type) + " in a typed call");
  }
}

NativeValue native_default(const EngineTypeInfo& type) {
  const bool narrow = type.metadata != ENGINE_METADATA_NONE;
  switch (type.type) {
    case ENGINE_TYPE_BOOL:
      return false;
    case ENGINE_TYPE_INT:
      // Both arms name NativeValue, because bare numbers would first be brought to their common
      // type, std::int64_t, and the narrow case would then hold the wrong alternative.
      return narrow ? NativeValue(std::int32_t{0}) : NativeValue(std::int64_t{0});
    case ENGINE_TYPE_FLOAT:
      return narrow ? NativeValue(0.0f) : NativeValue(0.0);
    case ENGINE_TYPE_STRING:
      return String();
    case ENGINE_TYPE_VECTOR2:
      return Vector2();
    case ENGINE_TYPE_DICTIONARY:
      return Dictionary();
    case ENGINE_TYPE_ARRAY:
      return Array(static_cast<VariantType>(type.element_type));
    case ENGINE_TYPE_PACKED_STRING_ARRAY:
      return PackedStringArray();
    case ENGINE_TYPE_PACKED_VECTOR2_ARRAY:
      return PackedVector2Array();
    case ENGINE_TYPE_PACKED_INT32_ARRAY:
      return PackedInt32Array();
    case ENGINE_TYPE_PACKED_INT64_ARRAY:
      return PackedInt64Array();
    default:
      // native_from_variant answers these types with an error; here the empty alternative marks
      // them, and it turns back into a nil Variant.
      return std::monostate();
  }
}

Variant variant_from_native(const NativeValue& value) {
  return std::visit(
      [](const auto& v) -> Variant {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return Variant();
        } else {
          return Variant(v);
        }
      },
      value);
}

void* native_pointer(NativeValue& value) {
  // The address points into `value` itself, so it holds only while `value` lives and keeps the
  // same alternative. Even std::monostate yields a non-null address.
  return std::visit([](auto& v) -> void* { return &v; }, value);
}

}  // namespace engine
