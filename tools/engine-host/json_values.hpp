#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "engine/variant.hpp"

namespace engine_host_tool {

using Json = nlohmann::ordered_json;

// Dictionaries become objects in insertion order with their keys as text (an int key as its
// digits); arrays and packed arrays become arrays, a Vector2 [x, y], nil null.
Json to_json(const engine::Variant& value);
// Objects become dictionaries with String keys; whole numbers become ints.
engine::Variant from_json(const Json& json);

// One JSON value written on a command line or in a script.
std::expected<engine::Variant, std::string> parse_argument(std::string_view text);

// Splits the arguments of a script line: JSON values separated by white space, where strings,
// arrays and objects may hold spaces.
std::expected<std::vector<std::string>, std::string> split_arguments(std::string_view text);

}  // namespace engine_host_tool
