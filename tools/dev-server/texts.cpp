#include "texts.hpp"

namespace dev_server::detail {

// Values are never searched for markers themselves, so a name holding "{}" stays as it is.
void replace_next(std::string& text, std::size_t& from, std::string_view value) {
  const auto at = text.find("{}", from);
  if (at == std::string::npos) return;
  text.replace(at, 2, value);
  from = at + value.size();
}

}  // namespace dev_server::detail
