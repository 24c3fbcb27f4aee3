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
inline constexpr std::size_t max_ground_items_per_zone = 100;
// Loot on the ground lasts this many steps; a chest fills again for a player after this many.
inline constexpr std::uint32_t ground_item_lifetime = 2 * 60 * 30;
inline constexpr std::uint32_t chest_refill_steps = 5 * 60 * 30;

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
  bool bursts = false;                  // hurts everything around where it strikes
  std::vector<std::uint32_t> struck{};  // monsters a piercing shot has already hit
};

struct GroundItem {
  std::uint32_t id = 0;
  shared::ItemStack stack{};
  shared::Vec2 pos{};
  std::uint32_t dropped = 0;  // tick
  // The player who put it down, who walks over it without taking it back until they step away.
  std::uint64_t dropped_by = 0;
};

struct Chest {
  std::uint32_t id = 0;
  shared::Vec2 pos{};
  // Who opened it lately, and when; one entry per player, dropped once the chest has refilled.
  std::vector<std::pair<std::uint64_t, std::uint32_t>> opened{};

  bool opened_by(std::uint64_t player, std::uint32_t tick) const;
  void open_for(std::uint64_t player, std::uint32_t tick);
};

// The live contents of one zone: its monsters, what flies, and this step's events.
struct ZoneState {
  std::vector<Monster> monsters;
  std::vector<Shot> shots;
  std::vector<GroundItem> ground_items;
  std::vector<Chest> chests;
  std::vector<shared::GameEvent> events;  // of the current step, for everyone in the zone
  std::uint32_t next_monster_id = 1;
  std::uint32_t next_shot_id = 1;
  std::uint32_t next_item_id = 1;

  // Every spawn and chest of the map, up to the bounds.
  static ZoneState populate(const shared::Map& map);

  Monster* monster(std::uint32_t id);
  void add_event(shared::GameEvent event);
  void add_shot(Shot shot);
  Chest* chest(std::uint32_t id);
  // Lays a stack on the ground; the oldest item makes way when the zone holds its most.
  void drop(shared::ItemStack stack, shared::Vec2 pos, std::uint32_t tick,
            std::uint64_t dropped_by = 0);
  // Lays several stacks in a small circle around `centre`.
  void scatter(const std::vector<shared::ItemStack>& stacks, shared::Vec2 centre,
               std::uint32_t tick);
  void expire_items(std::uint32_t tick);
  std::uint32_t new_monster_id() { return next_monster_id++; }
};

}  // namespace dev_server
