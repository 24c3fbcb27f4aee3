#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "shared/classes.hpp"
#include "shared/items.hpp"
#include "shared/types.hpp"

namespace shared {

// One player's simulated state; timers count steps of 1/30 s. The field order is the wire order.
struct PlayerState {
  Vec2 pos;
  Facing facing;
  std::int16_t hp = 0;
  std::int16_t max_hp = 0;
  std::uint8_t level = 0;
  std::uint16_t respawn = 0;
  bool pvp = false;
  std::uint8_t swing = 0;
  std::uint8_t dash = 0;
  std::uint8_t dash_cd = 0;
  std::optional<ItemKind> weapon;
  std::optional<ItemKind> armor;
  std::optional<ItemKind> helm;
  std::optional<ItemKind> boots;
  Class cls;
  bool girl = false;
  std::uint16_t aim = 0;  // 1/65536 of a full turn
  std::uint16_t aim_dist = 0;
  std::array<std::uint16_t, 4> cooldowns{};  // per ability slot 1 to 4
  std::uint16_t asleep = 0;
  std::uint16_t slowed = 0;
  std::uint8_t big_abilities = 0;  // bits 0 and 1: third and fourth ability slots unlocked
  std::uint8_t guard_pct = 0;
  std::uint16_t guard = 0;
  std::int16_t shield = 0;
  std::uint16_t shield_time = 0;
  std::uint16_t courage = 0;
  std::uint16_t rage = 0;
  std::int16_t stone = 0;
  std::uint16_t stone_time = 0;
  std::uint16_t potion_wait = 0;
  std::uint8_t attack_speed = 0;  // percent
  std::uint8_t cooldown_cut = 0;  // percent
  std::uint8_t move_speed = 0;    // percent
  std::uint8_t rage_speed = 0;    // percent
  std::uint16_t recall = 0;
  Vec2 moved;  // displacement of the last step

  friend bool operator==(const PlayerState&, const PlayerState&) = default;
};

// One step of the player's controls. The field order is the wire order.
struct Input {
  std::uint32_t seq = 0;
  std::int8_t dx = 0;  // -1, 0 or 1
  std::int8_t dy = 0;  // -1, 0 or 1
  bool attack = false;
  bool dash = false;
  std::uint16_t aim = 0;       // 1/65536 of a full turn
  std::uint16_t aim_dist = 0;  // world units
  std::uint8_t ability = 0;    // 0 none, 1 to 4 an ability slot

  friend bool operator==(const Input&, const Input&) = default;
};

}  // namespace shared
