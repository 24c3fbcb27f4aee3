/*
 * Parses the command line into Options and makes up player names. Arguments are read in pairs of
 * flag and value, and the first unusable one ends the parse with a reason. A flag given twice
 * keeps its last value.
 */
#include "options.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <random>

namespace play {
namespace {

std::expected<double, std::string> parse_seconds(std::string_view text) {
  double seconds = 0.0;
  const auto end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, seconds);
  // from_chars stops at the first character it cannot use, so "20s" fails on stop != end. It does
  // accept "inf" and "nan", which the finite test turns away.
  if (error != std::errc{} || stop != end || !std::isfinite(seconds) || seconds <= 0.0 ||
      seconds > max_seconds) {
    return std::unexpected("--seconds needs a number of seconds above 0, at most 86400");
  }
  return seconds;
}

}  // namespace

std::expected<Options, std::string> parse_options(std::span<const std::string_view> args,
                                                  std::filesystem::path default_extension) {
  Options options;
  options.extension = std::move(default_extension);
  constexpr std::string_view flags[] = {"--server", "--name", "--password", "--extension",
                                        "--seconds"};
  for (std::size_t i = 0; i < args.size(); i += 2) {
    const auto flag = args[i];
    // Checked before the value is looked for, so a lone unknown flag is called unknown. It also
    // leaves --seconds as the only flag that can reach the final else.
    if (std::find(std::begin(flags), std::end(flags), flag) == std::end(flags)) {
      return std::unexpected("unknown option '" + std::string(flag) + "'");
    }
    if (i + 1 >= args.size()) return std::unexpected(std::string(flag) + " needs a value");
    const std::string value(args[i + 1]);
    if (flag == "--server") {
      options.server = value;
    } else if (flag == "--name") {
      options.name = value;
    } else if (flag == "--password") {
      options.password = value;
    } else if (flag == "--extension") {
      options.extension = value;
    } else {
      auto seconds = parse_seconds(value);
      if (!seconds) return std::unexpected(seconds.error());
      options.seconds = *seconds;
    }
  }
  return options;
}

std::string generated_name() {
  std::random_device random;
  // Both bounds are inclusive, so there are always four digits.
  std::uniform_int_distribution<int> digits(1000, 9999);
  return "Player" + std::to_string(digits(random));
}

}  // namespace play
