#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "shared/abilities.hpp"
#include "shared/classes.hpp"
#include "shared/combat.hpp"
#include "shared/items.hpp"
#include "shared/types.hpp"

namespace shared {

struct Map;

// Where the attack animation stands: it always spans the first six steps of a cycle.
struct SwingProgress {
  bool swinging = false;
  float progress = 0.0f;  // 0 to 1 while swinging
};

// One player's simulated state; timers count steps of 1/30 s. The field order is the wire order.
struct PlayerState {
  Vec2 pos{};
  Facing facing{};
  std::int16_t hp = 0;
  std::int16_t max_hp = 0;
  std::uint8_t level = 0;
  std::uint16_t respawn = 0;
  bool pvp = false;
  std::uint8_t swing = 0;
  std::uint8_t dash = 0;
  std::uint8_t dash_cd = 0;
  std::optional<ItemKind> weapon{};
  std::optional<ItemKind> armor{};
  std::optional<ItemKind> helm{};
  std::optional<ItemKind> boots{};
  Class cls{};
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
  Vec2 moved{};  // displacement of the last step

  SwingProgress swing_progress() const;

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

// One step is 1/30 s; this float is what both sides multiply by.
inline constexpr float step_seconds = 0.033333335f;
inline constexpr float player_half_size = 10.0f;
inline constexpr std::uint8_t dash_steps = 6;
inline constexpr float dash_step_length = 16.0f;
inline constexpr std::uint8_t dash_cooldown = 30;

// Advances one player by one step; true when an attack started in this step.
bool step_player(PlayerState& state, const Input& input, const Map& map);

// The unnormalised (x, y) of a facing: diagonals have length sqrt 2.
Vec2 facing_vector(Facing facing);
// An aim angle in 1/65536 turns for a direction; the caller keeps the low 16 bits.
std::uint32_t aim_from_vector(Vec2 v);
// The unit direction of an aim angle.
Vec2 aim_direction(std::uint16_t aim);

// Steps of a whole attack cycle for a class at 0 attack speed bonus (12 or 14).
std::uint8_t full_swing(Class cls);
std::uint8_t attack_cycle(Class cls, std::uint8_t attack_speed);

// The abilities in a class's four slots; the last two need bits 0 and 1 of `big_abilities`.
std::array<std::optional<Ability>, 4> ability_slots(Class cls, std::uint8_t big_abilities);
std::uint16_t base_cooldown(Ability ability);
// The cooldown in steps that using `ability` starts, after the state's reduction (at most 60%).
std::uint16_t ability_cooldown(const PlayerState& state, Ability ability);

}  // namespace shared
