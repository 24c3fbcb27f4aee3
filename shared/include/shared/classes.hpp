#pragma once

#include <cstdint>
#include <string_view>

namespace shared {

class Class {
 public:
  enum Value : std::uint8_t { Adventurer, Guardian, Berserker, Archer, Wizard, Cleric, Bard };
  static constexpr std::uint32_t count = 7;

  constexpr Class() = default;
  constexpr Class(Value v) : value_(v) {}
  constexpr operator Value() const { return value_; }

  // Any text that is not a class key, the empty text included, names the Adventurer.
  static Class from_key(std::string_view key);

  std::string_view key() const;
  std::string_view name() const;

 private:
  Value value_ = Adventurer;
};

}  // namespace shared
