#pragma once

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace play {

inline constexpr char default_server[] = "127.0.0.1:40000";
inline constexpr char default_password[] = "play-password";
inline constexpr double default_seconds = 20.0;
// Longer sessions are someone's typo; a day is plenty for a scripted walk.
inline constexpr double max_seconds = 86400.0;

struct Options {
  std::string server = default_server;
  std::string name;  // empty: one is made up
  std::string password = default_password;
  double seconds = default_seconds;  // of the scripted session, counted from entering the game
  std::filesystem::path extension;
};

inline constexpr char usage_text[] =
    "usage: play [--server HOST:PORT] [--name NAME] [--password PW] [--seconds N] "
    "[--extension PATH]";

// The arguments after the program name; the reason when they cannot be used.
std::expected<Options, std::string> parse_options(std::span<const std::string_view> args,
                                                  std::filesystem::path default_extension);

// "Player" and four digits.
std::string generated_name();

}  // namespace play
