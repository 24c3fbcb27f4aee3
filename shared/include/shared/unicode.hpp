#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The Unicode facts the name rules stand on, from built-in tables of Unicode 15.0, so that every
// platform gives the same answers whatever Unicode library it has or lacks.
namespace shared::unicode {

inline constexpr char32_t replacement_char = 0xfffd;

// Decodes the scalar value at `at` and moves past it. An ill-formed sequence reads as one
// replacement character for each maximal part of a well-formed sequence it starts with (or for
// its first byte), the practice Unicode recommends.
char32_t next_char(std::string_view text, std::size_t& at);
void append_utf8(std::string& out, char32_t c);
bool well_formed_utf8(std::string_view text);

bool is_white_space(char32_t c);
bool is_alphabetic(char32_t c);
// General category Nd, Nl or No.
bool is_numeric(char32_t c);

// Full default lowercase mapping (root locale, with the final sigma); ill-formed input reads as
// replacement characters, as next_char does.
std::string lowercase(std::string_view text);

}  // namespace shared::unicode
