#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace shared::login {

// The game version both sides speak; it travels in the login block.
inline constexpr std::uint32_t game_version = 30;

inline constexpr std::size_t min_name_chars = 2;
inline constexpr std::size_t max_name_chars = 16;
inline constexpr std::size_t min_password_chars = 4;
inline constexpr std::size_t user_data_size = 256;
inline constexpr std::size_t max_name_bytes = 218;

using Key = std::array<std::uint8_t, 32>;
using UserData = std::array<std::uint8_t, user_data_size>;

// The name as the game knows it (white space runs folded to one space, ends trimmed), or the
// reason it cannot be used.
std::expected<std::string, std::string> clean_name(std::string_view name);

// Full default lowercase mapping (root locale), so that comparing names ignores their case.
std::string lowercase(std::string_view text);
// Without the white space at either end.
std::string_view trim_white_space(std::string_view text);

// Nothing when the password is long enough, else the reason.
std::optional<std::string> check_password(std::string_view password);

// The login key of an already cleaned name; the password itself never travels.
Key password_key(std::string_view cleaned_name, std::string_view password);

std::string key_to_hex(const Key& key);
// Exactly 64 hexadecimal digits of either case, else nothing.
std::optional<Key> key_from_hex(std::string_view hex);

UserData name_to_user_data(std::string_view name, const Key& key, std::uint32_t version, bool girl);

// The server's readers of the block a client sends.
std::optional<std::string> name_from_user_data(const UserData& block);
std::optional<Key> key_from_user_data(const UserData& block);
std::uint32_t version_from_user_data(const UserData& block);
bool girl_from_user_data(const UserData& block);

}  // namespace shared::login
