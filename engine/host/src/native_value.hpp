#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <variant>

#include "engine/extension_interface.h"
#include "engine/variant.hpp"

namespace engine {

// A value in the storage a typed call points to for its declared type.
using NativeValue = std::variant<std::monostate, bool, std::int32_t, std::int64_t, float, double,
                                 String, Vector2, Dictionary, Array, PackedStringArray,
                                 PackedVector2Array, PackedInt32Array, PackedInt64Array>;

std::expected<NativeValue, std::string> native_from_variant(const EngineTypeInfo& type,
                                                            const Variant& value);
NativeValue native_default(const EngineTypeInfo& type);
Variant variant_from_native(const NativeValue& value);
void* native_pointer(NativeValue& value);

}  // namespace engine
