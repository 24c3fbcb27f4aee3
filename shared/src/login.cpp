#include "shared/login.hpp"

#include <sodium.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <vector>

#include "build_settings.hpp"

namespace shared::login {
namespace {

constexpr std::size_t key_offset = 219;
constexpr std::size_t girl_offset = 251;
constexpr std::size_t version_offset = 252;

// Decodes the next scalar value; malformed bytes count as one replacement character each.
UChar32 next_char(std::string_view text, std::size_t& at) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  auto i = static_cast<std::int32_t>(at);
  UChar32 c = 0;
  U8_NEXT(bytes, i, length, c);
  at = static_cast<std::size_t>(i);
  return c < 0 ? 0xFFFD : c;
}

void append_utf8(std::string& out, UChar32 c) {
  char buffer[U8_MAX_LENGTH];
  std::int32_t length = 0;
  U8_APPEND_UNSAFE(reinterpret_cast<std::uint8_t*>(buffer), length, c);
  out.append(buffer, static_cast<std::size_t>(length));
}

bool is_white_space(UChar32 c) { return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE); }

bool is_name_char(UChar32 c) {
  if (c == ' ' || c == '-' || c == '_') return true;
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  const auto category = u_charType(c);
  return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER ||
         category == U_OTHER_NUMBER;
}

std::size_t count_chars(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); ++count) next_char(text, at);
  return count;
}

std::string fold_white_space(std::string_view name) {
  std::string out;
  bool pending_space = false;
  for (std::size_t at = 0; at < name.size();) {
    const auto c = next_char(name, at);
    if (is_white_space(c)) {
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

std::string lowercase(std::string_view text) {
  std::vector<UChar> wide(text.size() + 1);
  std::int32_t wide_length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(wide.data(), static_cast<std::int32_t>(wide.size()), &wide_length,
                       text.data(), static_cast<std::int32_t>(text.size()), 0xFFFD, nullptr,
                       &status);
  std::vector<UChar> lower(static_cast<std::size_t>(wide_length) * 3 + 1);
  status = U_ZERO_ERROR;
  const auto lower_length = u_strToLower(lower.data(), static_cast<std::int32_t>(lower.size()),
                                         wide.data(), wide_length, "", &status);
  std::string out(static_cast<std::size_t>(lower_length) * 3 + 1, '\0');
  std::int32_t out_length = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), static_cast<std::int32_t>(out.size()), &out_length, lower.data(),
              lower_length, &status);
  out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(out_length) : 0);
  return out;
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  for (std::size_t at = 0; at < text.size(); begin = at) {
    if (!is_white_space(next_char(text, at))) break;
  }
  std::size_t end = begin;
  for (std::size_t at = begin; at < text.size();) {
    if (!is_white_space(next_char(text, at))) end = at;
  }
  return text.substr(begin, end - begin);
}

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

Key password_key(std::string_view cleaned_name, std::string_view password) {
  static_assert(build_settings::login_key_prefix.size() == 13);
  const std::uint8_t zero = 0;
  const auto name = lowercase(cleaned_name);
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  crypto_hash_sha256_update(
      &state, reinterpret_cast<const unsigned char*>(build_settings::login_key_prefix.data()),
      build_settings::login_key_prefix.size());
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
  std::string hex(key.size() * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), key.data(), key.size());
  hex.pop_back();
  return hex;
}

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
  const auto length = std::min(name.size(), max_name_bytes);
  block[0] = static_cast<std::uint8_t>(length);
  std::copy_n(name.begin(), length, block.begin() + 1);
  std::copy(key.begin(), key.end(), block.begin() + key_offset);
  block[girl_offset] = girl ? 1 : 0;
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
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(name.data());
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(length);) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, static_cast<std::int32_t>(length), c);
    if (c < 0) return std::nullopt;
  }
  return name;
}

std::optional<Key> key_from_user_data(const UserData& block) {
  Key key{};
  std::copy_n(block.begin() + key_offset, key.size(), key.begin());
  if (std::all_of(key.begin(), key.end(), [](std::uint8_t b) { return b == 0; })) {
    return std::nullopt;
  }
  return key;
}

std::uint32_t version_from_user_data(const UserData& block) {
  std::uint32_t version = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    version |= static_cast<std::uint32_t>(block[version_offset + i]) << (8 * i);
  }
  return version;
}

bool girl_from_user_data(const UserData& block) { return block[girl_offset] == 1; }

}  // namespace shared::login
