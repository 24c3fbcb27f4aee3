#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/variant.hpp"

// Reading what the getters hand back without trusting it: a missing key or a value of another
// type gives the fallback, so that a view still being filled in never stops the client.
namespace play {

// A dictionary or array comes out sharing the storage of the one in `value`.
std::optional<engine::Dictionary> as_dictionary(const engine::Variant& value);
std::optional<engine::Array> as_array(const engine::Variant& value);
// An int or a float.
std::optional<double> as_number(const engine::Variant& value);
std::optional<std::int64_t> as_integer(const engine::Variant& value);
std::optional<engine::Vector2> as_vector(const engine::Variant& value);
std::string as_text(const engine::Variant& value);

const engine::Variant* value_at(const engine::Dictionary& dict, std::string_view key);
std::int64_t integer_at(const engine::Dictionary& dict, std::string_view key,
                        std::int64_t fallback = 0);
double number_at(const engine::Dictionary& dict, std::string_view key, double fallback = 0.0);
bool flag_at(const engine::Dictionary& dict, std::string_view key, bool fallback = false);
std::string text_at(const engine::Dictionary& dict, std::string_view key);
std::optional<engine::Vector2> vector_at(const engine::Dictionary& dict, std::string_view key);
// An empty dictionary or array when the key is missing or holds something else.
engine::Dictionary dictionary_at(const engine::Dictionary& dict, std::string_view key);
engine::Array array_at(const engine::Dictionary& dict, std::string_view key);

// A number with a fixed count of decimals, for the screen.
std::string fixed(double value, int decimals);

}  // namespace play
