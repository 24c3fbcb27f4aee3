#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

namespace shared {

// Joins texts and whole numbers into one message, e.g. concat("door ", 3, " leads nowhere").
template <typename... Parts>
std::string concat(const Parts&... parts) {
  std::string out;
  const auto add = [&out](const auto& part) {
    if constexpr (std::is_integral_v<std::decay_t<decltype(part)>>) {
      out += std::to_string(static_cast<long long>(part));
    } else {
      out += part;
    }
  };
  (add(parts), ...);
  return out;
}

// The first `max_characters` characters of a UTF-8 text, and "…" when there were more. It cuts
// only before a character's first byte, so a character is never split.
inline std::string shortened(std::string_view text, std::size_t max_characters) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool first_byte = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    if (first_byte && characters++ == max_characters) {
      return std::string(text.substr(0, i)) + "\u2026";
    }
  }
  return std::string(text);
}

}  // namespace shared
