#pragma once

#include <string>
#include <string_view>

namespace engine::hosted::utf8 {

// UTF-8 to code points, as the engine reads text: it stops at a NUL byte, and each invalid or
// cut-off sequence, overlong form or surrogate becomes one U+FFFD.
std::u32string decode(std::string_view bytes);
// Code points to UTF-8; a code point that is no Unicode scalar value becomes U+FFFD.
std::string encode(std::u32string_view text);

}  // namespace engine::hosted::utf8
