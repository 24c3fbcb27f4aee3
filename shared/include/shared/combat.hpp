#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "shared/types.hpp"

namespace shared {

class MonsterKind {
 public:
  enum Value : std::uint8_t {
    Slime,
    Wolf,
    Bear,
    Troll,
    Goblin,
    Bat,
    Skeleton,
    Wraith,
    BoneDragon,
    Yeti,
    FrostImp,
    FrostGiant,
    FrostCrystal,
  };
  static constexpr std::uint32_t count = 13;

  constexpr MonsterKind() = default;
  constexpr MonsterKind(Value v) : value_(v) {}
  constexpr operator Value() const { return value_; }

  static std::optional<MonsterKind> from_key(std::string_view key);
  // The kind a map grid letter places, if any.
  static std::optional<MonsterKind> from_letter(char letter);

  std::string_view key() const;
  std::string_view name() const;
  std::uint32_t max_hp() const;
  float size() const;
  bool is_boss() const;
  std::span<const std::string_view> attacks() const;

 private:
  Value value_ = Slime;
};

struct MonsterInfo {
  std::string_view key;
  std::string_view name;
  char letter;  // '\0' when maps cannot place the kind
  std::uint32_t max_hp;
  float size;
  bool boss;
  std::span<const std::string_view> attacks;
};

const MonsterInfo& monster_info(MonsterKind kind);

}  // namespace shared
