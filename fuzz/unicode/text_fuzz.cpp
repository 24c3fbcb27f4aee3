#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shared/login.hpp"
#include "shared/unicode.hpp"

// Names and texts are arbitrary bytes as far as the name rules know (the sanitizers watch every
// read); whatever they read, what they give back is well-formed UTF-8.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  namespace unicode = shared::unicode;
  namespace login = shared::login;
  if (!unicode::well_formed_utf8(unicode::lowercase(text))) std::abort();
  if (const auto name = login::clean_name(text); name && !unicode::well_formed_utf8(*name)) {
    std::abort();
  }
  login::trim_white_space(text);
  return 0;
}
