#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>
#include <unicode/uversion.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "shared/login.hpp"
#include "shared/unicode.hpp"

namespace unicode = shared::unicode;

namespace {

constexpr char32_t code_points = 0x110000;

bool is_surrogate(char32_t c) { return c >= 0xd800 && c <= 0xdfff; }

// The bytes a code point would have in UTF-8, surrogates too (they are then ill-formed).
std::string utf8(char32_t c) {
  std::string out;
  if (!is_surrogate(c)) {
    unicode::append_utf8(out, c);
    return out;
  }
  out += static_cast<char>(0xe0 | (c >> 12));
  out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
  out += static_cast<char>(0x80 | (c & 0x3f));
  return out;
}

std::string hex(std::string_view bytes) {
  std::string out;
  for (const char b : bytes) {
    char digits[4];
    std::snprintf(digits, sizeof digits, "%02x ", static_cast<std::uint8_t>(b));
    out += digits;
  }
  return out;
}

// Lowercasing as the name rules did it through ICU: UTF-8 to UTF-16 with U+FFFD for ill-formed
// sequences, u_strToLower in the root locale, back to UTF-8.
std::string icu_lowercase(std::string_view text) {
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

class UnicodeAgainstIcu : public testing::Test {
 protected:
  void SetUp() override {
    UVersionInfo version;
    u_getUnicodeVersion(version);
    if (version[0] != 15 || version[1] != 0) {
      GTEST_SKIP() << "this ICU speaks Unicode " << int(version[0]) << "." << int(version[1])
                   << ", the tables 15.0";
    }
  }
};

TEST_F(UnicodeAgainstIcu, EveryCodePointHasTheSameProperties) {
  for (char32_t c = 0; c < code_points; ++c) {
    const auto category = u_charType(static_cast<UChar32>(c));
    const bool numeric = category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER ||
                         category == U_OTHER_NUMBER;
    ASSERT_EQ(unicode::is_white_space(c), u_hasBinaryProperty(c, UCHAR_WHITE_SPACE) != 0)
        << std::uint32_t(c);
    ASSERT_EQ(unicode::is_alphabetic(c), u_hasBinaryProperty(c, UCHAR_ALPHABETIC) != 0)
        << std::uint32_t(c);
    ASSERT_EQ(unicode::is_numeric(c), numeric) << std::uint32_t(c);
  }
  EXPECT_FALSE(unicode::is_alphabetic(0x110000));
  EXPECT_FALSE(unicode::is_white_space(0xffffffff));
}

// Every code point alone, and in the contexts that decide a capital sigma's form: a cased letter
// before it, after it, or both, with the code point between (case-ignorable ones are skipped).
TEST_F(UnicodeAgainstIcu, EveryCodePointLowercasesTheSameAloneAndBesideASigma) {
  const std::string sigma = "\u03a3";
  for (char32_t c = 0; c < code_points; ++c) {
    const auto bytes = utf8(c);
    for (const auto& text : {bytes, bytes + sigma, "A" + bytes + sigma, "A" + sigma + bytes,
                             "A" + sigma + bytes + "A", sigma + bytes}) {
      ASSERT_EQ(unicode::lowercase(text), icu_lowercase(text))
          << "U+" << std::hex << std::uint32_t(c) << ": " << hex(text);
    }
  }
}

TEST_F(UnicodeAgainstIcu, NamesLowercaseTheSame) {
  const char* const names[] = {
      "Ada Lovelace",
      "ΌΔΥΣΣΕΎΣ",
      "ΣΊΣΥΦΟΣ",
      "Σ",
      "ΑΣ",
      "ΑΣ.",
      "ΑΣ'Α",
      "Α.Σ",
      "ΑΣ\u0301",
      "ΑΣ\u0345",
      "ΑΣ\u0345Α",
      "Α\u02b0Σ",
      "ΑΣΣΣ",
      "Σ-Σ",
      "ΟΔΥΣΣΕΥΣ_ΟΔΥΣΣΕΥΣ",
      "ΑΣ 9",
      "İstanbul",
      "IİıI",
      "ẞtraße",
      "ǅemal Ǆ ǆ",
      "ᏣᎳᎩ",
      "ᲛᲐᲠᲘᲐᲛ",
      "𐐀𐐁 𐐂",
      "𞤀𞤁𞤂",
      "ⰀⰁ",
      "ⅫⅠⅤ",
      "ⒶⒷ",
      "ǰ",
      "ΐ",
      "K Ω Å",
      "ĲSSEL",
      "ꞫꞬꞭ",
      "Ὀδυσσεύς ᾈᾉ",
      "\xff\xfe",
      "Σ\xce",
      "A\xe2\x82Σ",
      "\xf0\x9f\x98",
      "ΑΣ\xed\xa0\x80",
      "a\0B",
      "",
  };
  for (const std::string_view name : names) {
    EXPECT_EQ(unicode::lowercase(name), icu_lowercase(name)) << hex(name);
    EXPECT_EQ(shared::login::lowercase(name), icu_lowercase(name)) << hex(name);
  }
}

// Lead bytes, trail bytes at the edges of their ranges and bytes that are neither: every pair,
// then two more from a small set, covers each way a sequence can be cut short or overlong.
TEST_F(UnicodeAgainstIcu, DecodesAndValidatesBytesAsU8Next) {
  const std::uint8_t later[] = {0x00, 0x41, 0x7f, 0x80, 0x8f, 0x90, 0x9f, 0xa0, 0xbf,
                                0xc0, 0xc2, 0xe0, 0xed, 0xf0, 0xf4, 0xf5, 0xff};
  for (int first = 0; first < 0x100; ++first) {
    for (int second = 0; second < 0x100; ++second) {
      for (const auto third : later) {
        for (const auto fourth : later) {
          const std::uint8_t bytes[] = {std::uint8_t(first), std::uint8_t(second), third, fourth};
          const std::string_view text(reinterpret_cast<const char*>(bytes), 4);
          bool well_formed = true;
          for (std::size_t at = 0, icu_at = 0; icu_at < text.size();) {
            UChar32 expected = 0;
            U8_NEXT(bytes, icu_at, text.size(), expected);
            well_formed = well_formed && expected >= 0;
            ASSERT_EQ(unicode::next_char(text, at), expected < 0 ? 0xfffd : char32_t(expected))
                << hex(text);
            ASSERT_EQ(at, icu_at) << hex(text);
          }
          ASSERT_EQ(unicode::well_formed_utf8(text), well_formed) << hex(text);
        }
      }
    }
  }
}

// Strings of bytes that are mostly not UTF-8, so that substitution and the sigma's context
// meet ill-formed sequences.
TEST_F(UnicodeAgainstIcu, ArbitraryBytesLowercaseTheSame) {
  const std::uint8_t pieces[] = {'A',  'a',  ' ',  '.',  0x80, 0xbf, 0xc2, 0xc3, 0xce, 0xa3,
                                 0xcd, 0x85, 0xe0, 0xed, 0xa0, 0xf0, 0x90, 0xf4, 0xff};
  std::mt19937 random(27);
  std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
  std::uniform_int_distribution<std::size_t> length(0, 12);
  for (int i = 0; i < 200000; ++i) {
    std::string text(length(random), '\0');
    for (auto& b : text) b = static_cast<char>(pieces[piece(random)]);
    ASSERT_EQ(unicode::lowercase(text), icu_lowercase(text)) << hex(text);
  }
}

}  // namespace
