/*
 * Supplies the layout and the behaviour of a scripted crowd. DevGame::fill_busy_zone walks the
 * spots from open_spots and lets spot_takes_player choose between a bot and a monster, and
 * DevGame::step_bots feeds bot_input to the movement step each tick. No state is kept here, so the
 * same arguments give the same crowd.
 */
#include "busy.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace dev_server {

std::vector<shared::Vec2> open_spots(const shared::Map& map, shared::Vec2 centre,
                                     std::size_t count) {
  struct Spot {
    float distance;
    shared::Vec2 pos;
  };
  std::vector<Spot> spots;
  for (std::uint32_t row = 0; row < map.height; ++row) {
    for (std::uint32_t col = 0; col < map.width; ++col) {
      const auto pos =
          shared::tile_centre(static_cast<std::int32_t>(col), static_cast<std::int32_t>(row));
      const float distance = std::hypot(pos.x - centre.x, pos.y - centre.y);
      if (distance < busy_clearing || map.box_hits_wall(pos.x, pos.y, shared::player_half_size) ||
          map.door_at(pos.x, pos.y)) {
        continue;
      }
      spots.push_back({distance, pos});
    }
  }
  std::ranges::stable_sort(spots, {}, &Spot::distance);
  std::vector<shared::Vec2> out;
  for (std::size_t i = 0; i < spots.size() && i < count; ++i) out.push_back(spots[i].pos);
  return out;
}

std::string bot_name(std::size_t index) { return "Walker " + std::to_string(index + 1); }

shared::Input bot_input(std::size_t index, std::uint32_t tick) {
  static constexpr std::array<std::array<std::int8_t, 2>, 8> ways = {
      {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}}};
  // With index 0 the round runs 0-59 out, 60-89 standing, 90-149 back and 150-179 standing. Each
  // further bot is 37 ticks ahead, wrapping at 180: bot 5 begins at 185 % 180 = 5.
  const auto way = ways[index % ways.size()];
  // Bots start at different points of the round, so the crowd never moves in step.
  const std::uint32_t phase = (tick + static_cast<std::uint32_t>(index) * 37u) % 180u;
  shared::Input input;
  input.seq = tick;
  if (phase < 60) {
    input.dx = way[0];
    input.dy = way[1];
  } else if (phase >= 90 && phase < 150) {
    input.dx = static_cast<std::int8_t>(-way[0]);
    input.dy = static_cast<std::int8_t>(-way[1]);
  }
  return input;
}

shared::MonsterKind busy_kind(std::size_t index) {
  std::vector<shared::MonsterKind> kinds;
  for (std::uint32_t k = 0; k < shared::MonsterKind::count; ++k) {
    const shared::MonsterKind kind(static_cast<shared::MonsterKind::Value>(k));
    if (!kind.is_boss()) kinds.push_back(kind);
  }
  // The index wraps round the list, which needs at least one kind that is not a boss.
  return kinds[index % kinds.size()];
}

bool spot_takes_player(std::size_t index) {
  // 5 of every 17 spots: 50 players among 120 monsters.
  return index % 17 < 5;
}

}  // namespace dev_server
