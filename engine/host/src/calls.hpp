#pragma once

// What a call needs beyond the library's own functions: the conversions a statically typed
// script makes before a pointer call, and the engine's wording of a failed call.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/host.hpp"
#include "storage.hpp"

namespace engine::hosted {

// `value` as a value of `type`, the way a typed script passes it: an int where a float is
// declared, a float where an int is, String and StringName for each other, an Array for a typed
// Array or a packed array (each element checked) and a packed array for an Array. Nothing when
// the script would refuse the value.
std::optional<Var> convert_for_pointer_call(const Var& value, const TypeDescription& type);
// The value a pointer call's result points to before the call: the result type's default.
Var default_of(const TypeDescription& type);
// Where a pointer call finds a value of the declared type inside `value`.
void* storage_of(Var& value, const TypeDescription& type);

// The engine's error for a refused call, as a script's callv() prints it:
//   Error calling method from 'callv': 'Probe::add': Method expected 2 arguments, but called
//   with 1.
std::string call_error_text(std::string_view class_name, std::string_view method,
                            const CallError& error, std::span<const Var* const> args);

}  // namespace engine::hosted
