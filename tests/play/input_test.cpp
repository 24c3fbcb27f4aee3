/*
 * Checks how the play program turns raw terminal bytes into keys and command-line arguments into
 * options, and the form of the player names it generates. Each case calls a single function and
 * inspects its result, with no terminal or server involved.
 */
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "options.hpp"
#include "terminal.hpp"

namespace {

using play::Key;

TEST(PlayKeys, DecodesLettersArrowsShiftedArrowsAndALoneEscape) {
  // In order: w, Up, Shift+Left, Down in its ESC O form, space, Page Up and a bare escape. Page Up
  // yields no key, so six remain. Up is dy -1 and Down is dy 1, so y grows downwards.
  const auto keys = play::decode_keys("w\x1b[A\x1b[1;2D\x1bOB \x1b[5~\x1b");
  ASSERT_EQ(keys.size(), 6u);
  EXPECT_EQ(keys[0].kind, Key::Kind::Char);
  EXPECT_EQ(keys[0].ch, 'w');
  EXPECT_EQ(keys[1].kind, Key::Kind::Arrow);
  EXPECT_EQ(keys[1].dy, -1);
  EXPECT_FALSE(keys[1].shift);
  EXPECT_EQ(keys[2].dx, -1);
  EXPECT_TRUE(keys[2].shift);
  EXPECT_EQ(keys[3].dy, 1);
  EXPECT_EQ(keys[4].ch, ' ');
  // Page Up is swallowed whole; the final escape stands alone.
  EXPECT_EQ(keys[5].kind, Key::Kind::Escape);
}

// The bytes stop before the final letter that would name the key. The leading escape must not be
// reported as an Escape key either.
TEST(PlayKeys, AnUnfinishedSequenceIsDropped) { EXPECT_TRUE(play::decode_keys("\x1b[1;").empty()); }

TEST(PlayOptions, DefaultsAndValues) {
  const std::vector<std::string_view> none;
  const auto defaults = play::parse_options(none, "lib.extension");
  ASSERT_TRUE(defaults);
  EXPECT_EQ(defaults->server, "127.0.0.1:40000");
  EXPECT_TRUE(defaults->name.empty());
  EXPECT_EQ(defaults->seconds, 20.0);
  EXPECT_EQ(defaults->extension, "lib.extension");

  const std::vector<std::string_view> args = {"--server",    "10.0.0.1:5",     "--name",    "Ada",
                                              "--password",  "pw12",           "--seconds", "2.5",
                                              "--extension", "other.extension"};
  const auto given = play::parse_options(args, "lib.extension");
  ASSERT_TRUE(given);
  EXPECT_EQ(given->server, "10.0.0.1:5");
  EXPECT_EQ(given->name, "Ada");
  EXPECT_EQ(given->password, "pw12");
  EXPECT_EQ(given->seconds, 2.5);
  EXPECT_EQ(given->extension, "other.extension");
}

TEST(PlayOptions, RefusesWhatItCannotUse) {
  // Covers an unknown option, an option without its value, and seconds that are zero, negative,
  // not a number or far too large. "nan" deserves its own case because comparisons such as `<= 0`
  // are false for it, so a plain range check can let it through.
  const std::vector<std::vector<std::string_view>> cases = {
      {"--bogus", "1"},     {"--name"},           {"--seconds", "0"},  {"--seconds", "-3"},
      {"--seconds", "ten"}, {"--seconds", "1e9"}, {"--seconds", "nan"}};
  for (const auto& args : cases) EXPECT_FALSE(play::parse_options(args, "x")) << args[0];
}

TEST(PlayOptions, GeneratedNamesArePlayerAndFourDigits) {
  // Only the form is checked, not a particular name: six letters plus four digits make ten
  // characters, and the digit search starts at index 6, just past "Player".
  const auto name = play::generated_name();
  ASSERT_EQ(name.size(), 10u);
  EXPECT_EQ(name.substr(0, 6), "Player");
  EXPECT_EQ(name.find_first_not_of("0123456789", 6), std::string::npos);
}

}  // namespace
