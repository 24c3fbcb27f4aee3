#include "zone.hpp"

#include <utility>

namespace dev_server {

ZoneState ZoneState::populate(const shared::Map& map) {
  ZoneState zone;
  for (const auto& spawn : map.spawns) {
    if (zone.monsters.size() >= max_monsters_per_zone) break;
    zone.monsters.push_back(Monster::spawn(zone.new_monster_id(), spawn));
  }
  return zone;
}

Monster* ZoneState::monster(std::uint32_t id) {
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
  shot.id = next_shot_id++;
  shots.push_back(std::move(shot));
}

}  // namespace dev_server
