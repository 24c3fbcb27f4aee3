#pragma once

#include <cstdint>

namespace shared {

// A quest in progress on a character sheet.
struct ActiveQuest {
  std::uint16_t id = 0;  // quest number
  std::uint16_t progress = 0;

  friend bool operator==(const ActiveQuest&, const ActiveQuest&) = default;
};

}  // namespace shared
