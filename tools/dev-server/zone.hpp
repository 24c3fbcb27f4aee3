#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "monsters.hpp"
#include "shared/map.hpp"
#include "shared/wire.hpp"

namespace dev_server {

// Bounds on what one zone holds, whatever the players do.
inline constexpr std::size_t max_monsters_per_zone = 64;
inline constexpr std::size_t max_shots_per_zone = 256;
inline constexpr std::size_t max_events_per_step = 256;

// A projectile of a player's attack or ability, flying until it hits or runs out of range.
struct Shot {
  std::uint32_t id = 0;
  shared::ShotKind kind{};
  std::uint64_t owner = 0;  // player id
  shared::Vec2 pos{};
  shared::Vec2 dir{};  // unit vector
  float range_left = 0.0f;
  std::int32_t damage = 0;
  bool pierces = false;                 // goes on through the monsters it hits
  std::uint16_t slows = 0;              // steps of slow on what it hits
  std::vector<std::uint32_t> struck{};  // monsters a piercing shot has already hit
};

// The live contents of one zone: its monsters, what flies, and this step's events.
struct ZoneState {
  std::vector<Monster> monsters;
  std::vector<Shot> shots;
  std::vector<shared::GameEvent> events;  // of the current step, for everyone in the zone
  std::uint32_t next_monster_id = 1;
  std::uint32_t next_shot_id = 1;

  // Every spawn of the map, up to the bound.
  static ZoneState populate(const shared::Map& map);

  Monster* monster(std::uint32_t id);
  void add_event(shared::GameEvent event);
  void add_shot(Shot shot);
  std::uint32_t new_monster_id() { return next_monster_id++; }
};

}  // namespace dev_server
