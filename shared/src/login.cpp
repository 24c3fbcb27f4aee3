/*
 * Checks and normalises login names and passwords, derives a key from them, and packs name, key,
 * version and a flag into a fixed block that the *_from_user_data functions read back.
 * password_key expects a name that clean_name has already returned, since it changes only letter
 * case itself. The packing and reading functions share the offsets below, so a change to one
 * offset must suit both sides.
 */
#include "shared/login.hpp"

#include <sodium.h>

#include <algorithm>

#include "build_settings.hpp"
#include "shared/unicode.hpp"

namespace shared::login {
namespace {

// Byte 0 holds the name's length and the name starts at byte 1. The key's 32 bytes run from 219 to
// 250, the flag is at 251 and the version fills 252 to 255.
constexpr std::size_t key_offset = 219;
constexpr std::size_t girl_offset = 251;
constexpr std::size_t version_offset = 252;

using unicode::append_utf8;
using unicode::is_white_space;
using unicode::next_char;

bool is_name_char(char32_t c) {
  if (c == ' ' || c == '-' || c == '_') return true;
  return unicode::is_alphabetic(c) || unicode::is_numeric(c);
}

// Counts decoded characters rather than bytes, so "é" counts as one although it takes two bytes.
std::size_t count_chars(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); ++count) next_char(text, at);
  return count;
}

// Turns each inner run of white space into one plain space and drops it at both ends: "  Ann \t
// Lee " becomes "Ann Lee".
std::string fold_white_space(std::string_view name) {
  std::string out;
  bool pending_space = false;
  for (std::size_t at = 0; at < name.size();) {
    const auto c = next_char(name, at);
    if (is_white_space(c)) {
      // Nothing is written until another character follows, which is what drops trailing space;
      // the test on out drops leading space.
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) out.push_back(' ');
    pending_space = false;
    append_utf8(out, c);
  }
  return out;
}

}  // namespace

std::string lowercase(std::string_view text) { return unicode::lowercase(text); }

// Returns a view into the caller's text, so that text must outlive it. Text of white space alone
// gives an empty view.
std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  for (std::size_t at = 0; at < text.size(); begin = at) {
    if (!is_white_space(next_char(text, at))) break;
  }
  std::size_t end = begin;
  // Scans forward because characters vary in byte length; end moves only past a visible character,
  // so inner spaces stay.
  for (std::size_t at = begin; at < text.size();) {
    if (!is_white_space(next_char(text, at))) end = at;
  }
  return text.substr(begin, end - begin);
}

// Length limits apply after folding, so extra spaces can't help a short name reach the minimum.
std::expected<std::string, std::string> clean_name(std::string_view name) {
  auto cleaned = fold_white_space(name);
  const auto chars = count_chars(cleaned);
  if (chars < min_name_chars) {
    return std::unexpected("Name must be at least " + std::to_string(min_name_chars) +
                           " characters.");
  }
  if (chars > max_name_chars) {
    return std::unexpected("Name can be at most " + std::to_string(max_name_chars) +
                           " characters.");
  }
  for (std::size_t at = 0; at < cleaned.size();) {
    const auto c = next_char(cleaned, at);
    if (!is_name_char(c)) {
      std::string shown;
      append_utf8(shown, c);
      return std::unexpected("Names can't contain '" + shown + "'.");
    }
  }
  return cleaned;
}

std::optional<std::string> check_password(std::string_view password) {
  if (count_chars(password) >= min_password_chars) return std::nullopt;
  return "Password must be at least " + std::to_string(min_password_chars) + " characters.";
}

// Hashes prefix, lowercased name and password with SHA-256. Names that differ only in case give
// the same key, but a change in spacing gives another.
Key password_key(std::string_view cleaned_name, std::string_view password) {
  // Every hashed byte affects the key, so a prefix of another length stops the build.
  static_assert(build_settings::login_key_prefix.size() == 13);
  const std::uint8_t zero = 0;
  const auto name = lowercase(cleaned_name);
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  crypto_hash_sha256_update(
      &state, reinterpret_cast<const unsigned char*>(build_settings::login_key_prefix.data()),
      build_settings::login_key_prefix.size());
  // The zero bytes mark where fields end; without them, name "ab" with password "c" would hash the
  // same bytes as "a" with "bc".
  crypto_hash_sha256_update(&state, &zero, 1);
  crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(name.data()),
                            name.size());
  crypto_hash_sha256_update(&state, &zero, 1);
  crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(password.data()),
                            password.size());
  Key key{};
  crypto_hash_sha256_final(&state, key.data());
  return key;
}

std::string key_to_hex(const Key& key) {
  // sodium_bin2hex also writes a terminating zero, so 32 bytes need 65 characters; pop_back then
  // leaves 64.
  std::string hex(key.size() * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), key.data(), key.size());
  hex.pop_back();
  return hex;
}

// Accepts exactly 64 hex digits in either case and gives none for anything else.
std::optional<Key> key_from_hex(std::string_view hex) {
  if (hex.size() != 64) return std::nullopt;
  const bool all_hex = std::all_of(hex.begin(), hex.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
  if (!all_hex) return std::nullopt;
  Key key{};
  std::size_t written = 0;
  if (sodium_hex2bin(key.data(), key.size(), hex.data(), hex.size(), nullptr, &written, nullptr) !=
          0 ||
      written != key.size()) {
    return std::nullopt;
  }
  return key;
}

UserData name_to_user_data(std::string_view name, const Key& key, std::uint32_t version,
                           bool girl) {
  UserData block{};
  // The limit is in bytes, and a longer name is cut to keep it out of the key field.
  const auto length = std::min(name.size(), max_name_bytes);
  block[0] = static_cast<std::uint8_t>(length);
  std::copy_n(name.begin(), length, block.begin() + 1);
  std::copy(key.begin(), key.end(), block.begin() + key_offset);
  block[girl_offset] = girl ? 1 : 0;
  // Lowest byte first: version 258 is stored as 2, 1, 0, 0.
  for (std::size_t i = 0; i < 4; ++i) {
    block[version_offset + i] = static_cast<std::uint8_t>(version >> (8 * i));
  }
  return block;
}

std::optional<std::string> name_from_user_data(const UserData& block) {
  // A length past the name field would read the key as name bytes.
  const std::size_t length = block[0];
  if (length > max_name_bytes) return std::nullopt;
  std::string name(reinterpret_cast<const char*>(block.data() + 1), length);
  if (!unicode::well_formed_utf8(name)) return std::nullopt;
  return name;
}

std::optional<Key> key_from_user_data(const UserData& block) {
  Key key{};
  std::copy_n(block.begin() + key_offset, key.size(), key.begin());
  // A block starts zero-filled, so a key field of zeros is read as no key.
  if (std::all_of(key.begin(), key.end(), [](std::uint8_t b) { return b == 0; })) {
    return std::nullopt;
  }
  return key;
}

std::uint32_t version_from_user_data(const UserData& block) {
  std::uint32_t version = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    // Widened before the shift, since a byte would otherwise become a signed int and a high bit
    // shifted by 24 would not fit.
    version |= static_cast<std::uint32_t>(block[version_offset + i]) << (8 * i);
  }
  return version;
}

bool girl_from_user_data(const UserData& block) { return block[girl_offset] == 1; }

}  // namespace shared::login
