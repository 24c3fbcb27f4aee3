/*
 * Converts between UTF-8 bytes and code points in both directions, keeping no state between calls.
 * The decoder copies a plain prefix in bulk, then builds one code point per turn of its loop from
 * a lead byte and the continuation bytes after it. Both directions put the same replacement code
 * point where input has no valid form, so bad text never makes a call fail.
 */
#include "utf8.hpp"

#include <cstdint>

namespace engine::hosted::utf8 {
namespace {

constexpr char32_t replacement = 0xFFFD;

bool continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

std::u32string decode(std::string_view bytes) {
  // Most text is ASCII: copy the plain run at the start in one go.
  std::size_t i = 0;
  while (i < bytes.size() && bytes[i] > 0) ++i;
  std::u32string text(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(i));
  if (i == bytes.size() || bytes[i] == 0) return text;
  text.reserve(bytes.size());
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead == 0) break;
    if (lead < 0x80) {
      text.push_back(lead);
      ++i;
      continue;
    }
    std::size_t length = 0;
    char32_t code = 0;
    char32_t lowest = 0;
    // The lead byte's high bits give the sequence length and its low bits the first part of the
    // code; lowest is the smallest code that needs that length.
    if ((lead & 0xE0) == 0xC0) {
      length = 2, code = lead & 0x1F, lowest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, code = lead & 0x0F, lowest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, code = lead & 0x07, lowest = 0x10000;
    } else {
      text.push_back(replacement);
      ++i;
      continue;
    }
    std::size_t taken = 1;
    while (taken < length && i + taken < bytes.size() &&
           continuation(static_cast<unsigned char>(bytes[i + taken]))) {
      code = (code << 6) | (static_cast<unsigned char>(bytes[i + taken]) & 0x3F);
      ++taken;
    }
    // Only accepted bytes are skipped, so the byte that broke a sequence is read again as a lead:
    // E2 82 41 gives U+FFFD, then A.
    i += taken;
    const bool whole = taken == length;
    // C0 80 assembles to 0, below the 0x80 that two bytes must reach, so it is refused as
    // overlong.
    const bool scalar = code >= lowest && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    text.push_back(whole && scalar ? code : replacement);
  }
  return text;
}

std::string encode(std::u32string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (char32_t code : text) {
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = replacement;
    if (code < 0x80) {
      bytes.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      bytes.push_back(static_cast<char>(0xC0 | (code >> 6)));
      bytes.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      bytes.push_back(static_cast<char>(0xE0 | (code >> 12)));
      bytes.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      bytes.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      bytes.push_back(static_cast<char>(0xF0 | (code >> 18)));
      bytes.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      bytes.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      bytes.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
  return bytes;
}

}  // namespace engine::hosted::utf8
