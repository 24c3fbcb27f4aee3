#pragma once

#include <cstdint>
#include <vector>

#include "monsters.hpp"
#include "player.hpp"
#include "shared/map.hpp"
#include "zone.hpp"

namespace dev_server {

// A melee swing reaches this far beyond the target's own size, this many radians to each side.
inline constexpr float melee_reach = 36.0f;
inline constexpr float melee_half_angle = 1.0f;
inline constexpr float shot_speed = 12.0f;
// How far the basic shots of the ranged classes fly.
inline constexpr float long_shot_range = 224.0f;   // Archer and Wizard
inline constexpr float short_shot_range = 144.0f;  // Cleric and Bard
// A bursting arrow hurts everything this close to where it strikes, by half its damage.
inline constexpr float burst_radius = 40.0f;

// A monster that a player's blow brought down.
struct Kill {
  std::uint64_t player = 0;
  shared::MonsterKind kind{};
  shared::Vec2 pos{};
};

// A basic hit's damage: a roll in the sheet's range, scaled by `percent`, sometimes doubled.
std::int32_t roll_damage(const Player& player, Random& random, std::uint32_t percent = 100);

// Damage to a monster on behalf of a player; a defeat joins `kills`.
void hurt_monster(ZoneState& zone, Monster& monster, std::int32_t amount, std::uint64_t by,
                  std::vector<Kill>& kills);

// The basic attack that the movement step has just started: a swing for the melee classes,
// a shot for the others. An archer's shot uses up one of the chosen arrows while the bag holds
// them, and carries their damage, slow and burst.
void attack(Player& player, ZoneState& zone, Random& random, std::vector<Kill>& kills);

// Moves every shot one step; a shot ends on a wall, at the end of its range, or in a monster.
void step_shots(ZoneState& zone, const shared::Map& map, std::vector<Kill>& kills);

// A monster's hit on a player, after armor, class and guards; at 0 health the player falls.
void hurt_player(Player& player, std::int32_t raw, ZoneState& zone, std::uint32_t tick);

}  // namespace dev_server
