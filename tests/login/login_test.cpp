/*
 * Covers what a login goes through: cleaning the typed name, checking the password's length,
 * deriving a key from both, and packing name, key, version and the girl flag into a fixed block
 * that is read back field by field. Cleaning and checking answer with the text for the player,
 * while the hex and block readers answer with an empty optional when the input is malformed.
 */
#include <gtest/gtest.h>

#include "build_settings.hpp"
#include "shared/login.hpp"

namespace login = shared::login;

namespace {

// Just one of cleaned and reason is set in every case, and the loop picks its checks by cleaned.
struct NameCase {
  const char* name;
  const char* cleaned;  // nullptr when refused
  const char* reason;
};

TEST(LoginName, CleansOrRefusesWithTheGamesWords) {
  // Runs of whitespace shrink to one space and the ends are trimmed, Unicode spaces included,
  // before the length is judged: "  x  " counts as 1 character. Of several bad characters the
  // first is named, so "a.b!" complains about the dot.
  const NameCase cases[] = {
      {"  Ada    Lovelace ", "Ada Lovelace", nullptr},
      {"a\t\n b", "a b", nullptr},
      {"\u00a0Zoë\u2003_-9\u3000", "Zoë _-9", nullptr},
      {"Ωmega٣", "Ωmega٣", nullptr},
      {"  x  ", nullptr, "Name must be at least 2 characters."},
      {"", nullptr, "Name must be at least 2 characters."},
      {"abcdefghijklmnopq", nullptr, "Name can be at most 16 characters."},
      {"abcdefghijklmnop", "abcdefghijklmnop", nullptr},
      {"Hero!", nullptr, "Names can't contain '!'."},
      {"a.b!", nullptr, "Names can't contain '.'."},
      {"ab\u2603", nullptr, "Names can't contain '\u2603'."},
      // Length is judged before the characters.
      {"!!!!!!!!!!!!!!!!!!!!", nullptr, "Name can be at most 16 characters."},
  };
  for (const auto& c : cases) {
    const auto result = login::clean_name(c.name);
    if (c.cleaned) {
      // The message is evaluated only when the assertion fails, so error() is never read from a
      // successful result.
      ASSERT_TRUE(result.has_value()) << c.name << ": " << result.error();
      EXPECT_EQ(*result, c.cleaned);
    } else {
      ASSERT_FALSE(result.has_value()) << c.name;
      EXPECT_EQ(result.error(), c.reason) << c.name;
    }
  }
}

TEST(LoginPassword, CountsCharactersNotBytes) {
  EXPECT_EQ(login::check_password("abc"), "Password must be at least 4 characters.");
  // Three characters but six bytes in UTF-8, so a byte count would let it pass.
  EXPECT_EQ(login::check_password("ééé"), "Password must be at least 4 characters.");
  EXPECT_EQ(login::check_password("abcd"), std::nullopt);
  EXPECT_EQ(login::check_password("    "), std::nullopt);
}

TEST(LoginKey, IgnoresNameCaseButNotPasswordCase) {
  EXPECT_EQ(login::password_key("ALICE Smith", "Secret1"),
            login::password_key("alice smith", "Secret1"));
  EXPECT_NE(login::password_key("alice", "Secret1"), login::password_key("alice", "secret1"));
  // Capital sigma has two small forms, and the last letter here is the word-final one. Lowering
  // letter by letter would give the other form and a different key.
  EXPECT_EQ(login::password_key("ΌΔΥΣΣΕΎΣ", "pass"), login::password_key("όδυσσεύς", "pass"));
}

TEST(LoginKey, MatchesReferenceDigestsWithTheDevelopmentPrefix) {
  // The digests below depend on the prefix built in, so a build with another one skips them.
  if (build_settings::login_key_prefix != "client_ext-v1") GTEST_SKIP() << "custom prefix";
  EXPECT_EQ(login::key_to_hex(login::password_key("Alice Smith", "Secret1")),
            "fabf5eaca454ae1e1146688d0dd5a80fc7cf52b184f5416f09e89fbd6694f3c0");
  EXPECT_EQ(login::key_to_hex(login::password_key("", "Secret1")),
            "378e01767332c0e5cec485fcc18470bad7d1fb4eb15f424afcbbf8709edb559d");
  EXPECT_EQ(login::key_to_hex(login::password_key("ΌΔΥΣΣΕΎΣ", "pass")),
            "b43b74c081bc09b4abec732475d51777fcfa732bf937988d628438b83ce9e433");
}

TEST(LoginKey, HexReadsOnlySixtyFourDigits) {
  const std::string good(64, 'A');
  EXPECT_TRUE(login::key_from_hex(good).has_value());
  // Upper-case digits are read, but writing gives lower case.
  EXPECT_EQ(login::key_to_hex(*login::key_from_hex(good)), std::string(64, 'a'));
  EXPECT_FALSE(login::key_from_hex(std::string(63, 'a')));
  EXPECT_FALSE(login::key_from_hex(std::string(65, 'a')));
  EXPECT_FALSE(login::key_from_hex(std::string(63, 'a') + "g"));
  // These are 64 bytes, because "é" takes two, so the length is right and the digits must be what
  // fails.
  EXPECT_FALSE(login::key_from_hex(std::string(62, 'a') + "é"));
}

TEST(LoginUserData, LaysOutTheBlockAndReadsItBack) {
  const auto key = login::password_key("bob", "hunter22");
  const auto block = login::name_to_user_data("Bob", key, 30, true);
  // Byte 0 holds the name's length and the name follows. The 32-byte key starts at 219, the flag
  // is at 251, and the version starts at 252 with its lowest byte first.
  EXPECT_EQ(block[0], 3);
  EXPECT_EQ(std::string(block.begin() + 1, block.begin() + 4), "Bob");
  EXPECT_EQ(block[4], 0);
  EXPECT_TRUE(std::equal(key.begin(), key.end(), block.begin() + 219));
  EXPECT_EQ(block[251], 1);
  EXPECT_EQ(block[252], 30);
  EXPECT_EQ(block[255], 0);
  EXPECT_EQ(login::name_from_user_data(block), "Bob");
  EXPECT_EQ(login::key_from_user_data(block), key);
  EXPECT_EQ(login::version_from_user_data(block), 30u);
  EXPECT_TRUE(login::girl_from_user_data(block));
}

TEST(LoginUserData, ReadersRefuseWhatAServerCannotTrust) {
  auto block = login::name_to_user_data(std::string(300, 'n'), login::Key{}, 7, false);
  // The name has bytes 1 to 218, so 300 letters are cut to 218. A length of 219 would reach into
  // the key and is refused on reading.
  EXPECT_EQ(block[0], 218);
  EXPECT_EQ(login::name_from_user_data(block)->size(), 218u);
  EXPECT_EQ(login::key_from_user_data(block), std::nullopt);
  block[0] = 219;
  EXPECT_EQ(login::name_from_user_data(block), std::nullopt);
  // These two bytes can't occur in UTF-8, so the name is refused although its length is fine.
  block = login::name_to_user_data("\xff\xfe", login::Key{}, 7, false);
  EXPECT_EQ(login::name_from_user_data(block), std::nullopt);
}

}  // namespace
