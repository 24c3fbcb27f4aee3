/*
 * Fills a zone from its map and looks after its monsters, chests, shots, ground items and events.
 * Additions to the last three go through methods that keep the zone's bounds: a full zone gives up
 * its oldest ground item, but turns away new shots and events. Ages are measured by subtracting
 * ticks, which stays right when the counter wraps.
 */
#include "zone.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "loot.hpp"

namespace dev_server {

ZoneState ZoneState::populate(const shared::Map& map) {
  ZoneState zone;
  for (const auto& spawn : map.spawns) {
    if (zone.monsters.size() >= max_monsters_per_zone) break;
    zone.monsters.push_back(Monster::spawn(zone.new_monster_id(), spawn));
  }
  std::uint32_t chest_id = 1;
  for (const auto pos : chest_spots(map)) zone.chests.push_back({chest_id++, pos});
  return zone;
}

bool Chest::opened_by(std::uint64_t player, std::uint32_t tick) const {
  // The refill time is 9000 steps, so a chest opened at tick 1000 counts as opened through tick
  // 9999 and is full again at 10000.
  return std::ranges::any_of(opened, [&](const auto& entry) {
    return entry.first == player && tick - entry.second < chest_refill_steps;
  });
}

void Chest::open_for(std::uint64_t player, std::uint32_t tick) {
  // Removing the player's own entry too keeps the list at one entry per player.
  std::erase_if(opened, [&](const auto& entry) {
    return entry.first == player || tick - entry.second >= chest_refill_steps;
  });
  opened.emplace_back(player, tick);
}

Chest* ZoneState::chest(std::uint32_t id) {
  for (auto& c : chests) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

void ZoneState::drop(shared::ItemStack stack, shared::Vec2 pos, std::uint32_t tick,
                     std::uint64_t dropped_by) {
  if (stack.count == 0) return;
  // Items are appended as they drop, so the front one is the oldest.
  if (ground_items.size() >= max_ground_items_per_zone) ground_items.erase(ground_items.begin());
  ground_items.push_back({next_item_id++, stack, pos, tick, dropped_by});
}

void ZoneState::scatter(const std::vector<shared::ItemStack>& stacks, shared::Vec2 centre,
                        std::uint32_t tick) {
  constexpr float spread = 14.0f;
  for (std::size_t i = 0; i < stacks.size(); ++i) {
    // Spaces the stacks evenly: four of them lie a quarter turn apart, 14 units from the centre. A
    // single stack lies on the centre itself.
    const float angle = shared::full_turn * static_cast<float>(i) /
                        static_cast<float>(std::max<std::size_t>(stacks.size(), 1));
    const shared::Vec2 at{centre.x + spread * std::cos(angle), centre.y + spread * std::sin(angle)};
    drop(stacks[i], stacks.size() == 1 ? centre : at, tick);
  }
}

void ZoneState::expire_items(std::uint32_t tick) {
  std::erase_if(ground_items, [&](const GroundItem& item) {
    return tick - item.dropped >= ground_item_lifetime;
  });
}

Monster* ZoneState::monster(std::uint32_t id) {
  // The pointer refers into the vector, so it must not be kept across adding or removing monsters.
  for (auto& m : monsters) {
    if (m.id == id) return &m;
  }
  return nullptr;
}

void ZoneState::add_event(shared::GameEvent event) {
  if (events.size() < max_events_per_step) events.push_back(std::move(event));
}

void ZoneState::add_shot(Shot shot) {
  if (shots.size() >= max_shots_per_zone) return;
  // Replaces any id the caller set; a shot turned away above uses up no number.
  shot.id = next_shot_id++;
  shots.push_back(std::move(shot));
}

}  // namespace dev_server
