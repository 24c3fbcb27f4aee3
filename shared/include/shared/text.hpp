#pragma once

#include <string>
#include <type_traits>

namespace shared {

// Joins texts and whole numbers into one message, e.g. concat("door ", 3, " leads nowhere").
template <typename... Parts>
std::string concat(const Parts&... parts) {
  std::string out;
  const auto add = [&out](const auto& part) {
    if constexpr (std::is_integral_v<std::decay_t<decltype(part)>>) {
      out += std::to_string(static_cast<long long>(part));
    } else {
      out += part;
    }
  };
  (add(parts), ...);
  return out;
}

}  // namespace shared
