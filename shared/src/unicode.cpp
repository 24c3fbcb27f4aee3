/*
 * Decodes, checks, classifies and lowercases UTF-8 text. A strict decoder turns bytes into scalar
 * values and moves the caller's position along; the validity test looks at its failures directly,
 * while next_char() replaces them with a substitute character. Character properties come from
 * generated tables reached in three steps, and the white space, letter and number tests as well as
 * lowercasing read the same entry. Lowercasing feeds each decoded character through that entry and
 * appends the result as UTF-8 again.
 */
#include "shared/unicode.hpp"

#include <cstdint>

namespace shared::unicode {
namespace tables {

// Each flag is a separate bit, so one byte holds any combination; a character can be both cased
// and case-ignorable.
enum Flag : std::uint8_t {
  white_space = 1,
  alphabetic = 2,
  numeric = 4,
  cased = 8,
  case_ignorable = 16,
  lower_expands = 32,
};

// Properties shared by many characters: lower_delta is added to the character to get its lowercase
// form, so 0 leaves it unchanged.
struct Kind {
  std::uint8_t flags;
  std::int32_t lower_delta;
};

struct Expansion {
  char32_t c;
  std::string_view lower;
};

#include "unicode_tables.inc"

}  // namespace tables
namespace {

// Lies above U+10FFFF, so it can't be confused with a decoded character.
constexpr char32_t ill_formed = 0xffffffff;
constexpr char32_t capital_sigma = 0x3a3;
constexpr char32_t small_sigma = 0x3c3;
constexpr char32_t final_sigma = 0x3c2;

// The scalar value at `at`, or ill_formed after the longest start of a well-formed sequence.
char32_t decode(std::string_view text, std::size_t& at) {
  // Needs `at` to be inside the text. The lead byte is consumed even when it is bad, so callers
  // that loop always move forward.
  const auto lead = static_cast<std::uint8_t>(text[at++]);
  if (lead < 0x80) return lead;
  // The second byte's range excludes overlong forms, surrogates and values past U+10FFFF.
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xbf;
  int trail_bytes = 0;
  char32_t c = 0;
  if (lead >= 0xc2 && lead <= 0xdf) {
    trail_bytes = 1;
    c = lead & 0x1f;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    trail_bytes = 2;
    c = lead & 0x0f;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    trail_bytes = 3;
    c = lead & 0x07;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    return ill_formed;
  }
  for (; trail_bytes > 0; --trail_bytes) {
    if (at == text.size()) return ill_formed;
    const auto trail = static_cast<std::uint8_t>(text[at]);
    // The offending byte is not consumed, since it may start the next character: in E2 41 the E2
    // fails and the 41 is then read as "A".
    if (trail < low || trail > high) return ill_formed;
    // Each trail byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    c = (c << 6) | (trail & 0x3f);
    ++at;
    // The narrowed range applies to the second byte alone.
    low = 0x80;
    high = 0xbf;
  }
  return c;
}

// The high bits of the character pick a middle block, the next bits a leaf block and the lowest
// bits the entry in it. Characters from `limit` on share entry 0.
const tables::Kind& kind_of(char32_t c) {
  using namespace tables;
  if (c >= limit) return kinds[0];
  const std::size_t middle = top[c >> (leaf_bits + middle_bits)];
  const std::size_t leaf =
      middles[(middle << middle_bits) | ((c >> leaf_bits) & ((1u << middle_bits) - 1))];
  return kinds[leaves[(leaf << leaf_bits) | (c & ((1u << leaf_bits) - 1))]];
}

bool has(char32_t c, tables::Flag flag) { return (kind_of(c).flags & flag) != 0; }

// A linear search, reached from lowercase() just for characters flagged lower_expands.
std::string_view expansion(char32_t c) {
  for (const auto& entry : tables::expansions) {
    if (entry.c == c) return entry.lower;
  }
  return {};
}

// Whether the first character from `at` on that is not case-ignorable is cased.
bool followed_by_cased(std::string_view text, std::size_t at) {
  while (at < text.size()) {
    const auto flags = kind_of(next_char(text, at)).flags;
    if (!(flags & tables::case_ignorable)) return (flags & tables::cased) != 0;
  }
  return false;
}

}  // namespace

char32_t next_char(std::string_view text, std::size_t& at) {
  const auto c = decode(text, at);
  return c == ill_formed ? replacement_char : c;
}

// Expects a valid scalar value and doesn't check it. U+00E9, for example, becomes C3 A9.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
    return;
  }
  char bytes[4];
  std::size_t length = 0;
  if (c < 0x800) {
    bytes[length++] = static_cast<char>(0xc0 | (c >> 6));
  } else {
    if (c < 0x10000) {
      bytes[length++] = static_cast<char>(0xe0 | (c >> 12));
    } else {
      bytes[length++] = static_cast<char>(0xf0 | (c >> 18));
      bytes[length++] = static_cast<char>(0x80 | ((c >> 12) & 0x3f));
    }
    bytes[length++] = static_cast<char>(0x80 | ((c >> 6) & 0x3f));
  }
  bytes[length++] = static_cast<char>(0x80 | (c & 0x3f));
  out.append(bytes, length);
}

bool well_formed_utf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    if (static_cast<std::uint8_t>(text[at]) < 0x80) {
      ++at;
    } else if (decode(text, at) == ill_formed) {
      return false;
    }
  }
  return true;
}

bool is_white_space(char32_t c) { return has(c, tables::white_space); }
bool is_alphabetic(char32_t c) { return has(c, tables::alphabetic); }
bool is_numeric(char32_t c) { return has(c, tables::numeric); }

std::string lowercase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Whether the last character that is not case-ignorable was cased: a capital sigma after one,
  // and not before one, ends a word.
  bool after_cased = false;
  for (std::size_t at = 0; at < text.size();) {
    const auto c = next_char(text, at);
    const auto& kind = kind_of(c);
    if (c == capital_sigma) {
      // `at` is already past the sigma, and the look-ahead works on its own copy, so the loop
      // position stays put.
      append_utf8(out, after_cased && !followed_by_cased(text, at) ? final_sigma : small_sigma);
    } else if (kind.flags & tables::lower_expands) {
      out += expansion(c);
    } else {
      append_utf8(out, static_cast<char32_t>(static_cast<std::int32_t>(c) + kind.lower_delta));
    }
    if (!(kind.flags & tables::case_ignorable)) after_cased = (kind.flags & tables::cased) != 0;
  }
  return out;
}

}  // namespace shared::unicode
