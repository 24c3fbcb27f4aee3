#pragma once

#include <string>
#include <string_view>

namespace dev_server {

// The server's own words to the player; "{}" marks where `fill` puts a value.
inline constexpr char out_of_date_text[] = "Your game is out of date: please update it.";
inline constexpr char server_out_of_date_text[] = "This server runs an older version of the game.";
inline constexpr char bad_login_text[] = "Bad login.";
inline constexpr char name_taken_text[] = "That name is already online.";
inline constexpr char zone_level_text[] = "You need to be level {} to enter {}.";

// The pattern with each "{}" replaced by the next value, in order; spare values are dropped.
template <class... Values>
std::string fill(std::string_view pattern, const Values&... values);

namespace detail {

inline std::string as_text(std::string_view text) { return std::string(text); }
inline std::string as_text(const std::string& text) { return text; }
inline std::string as_text(const char* text) { return text; }
template <class Number>
std::string as_text(Number number) {
  return std::to_string(static_cast<long long>(number));
}

void replace_next(std::string& text, std::size_t& from, std::string_view value);

}  // namespace detail

template <class... Values>
std::string fill(std::string_view pattern, const Values&... values) {
  std::string text(pattern);
  std::size_t from = 0;
  (detail::replace_next(text, from, detail::as_text(values)), ...);
  return text;
}

}  // namespace dev_server
