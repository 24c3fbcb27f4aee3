/*
 * Builds one crowded snapshot with entries in its lists of players, monsters, items, chests, shots
 * and effects. The generator has a fixed seed, so repeated calls in one build give equal
 * snapshots. Each value comes from the same stream of draws, so adding, removing or moving a draw
 * changes everything drawn after it.
 */
#include "testkit/sample_world.hpp"

#include <random>

namespace testkit {

using namespace shared;

Snapshot busy_snapshot() {
  std::mt19937 random(7);
  auto coordinate = [&] { return std::uniform_real_distribution<float>(0.0f, 4000.0f)(random); };
  auto place = [&] { return Vec2{coordinate(), coordinate()}; };
  // Gives 0 to n - 1, so small(8) ends at 7, and the level below, small(30) + 1, runs from 1 to
  // 30.
  auto small = [&](int n) { return static_cast<std::uint16_t>(random() % n); };

  Snapshot s{.tick = 1234567, .zone = 3, .ack = 98765};
  for (std::uint64_t id = 1; id <= 50; ++id) {
    PlayerState p;
    p.pos = place();
    p.facing = static_cast<Facing::Value>(small(8));
    p.hp = static_cast<std::int16_t>(small(400));
    p.max_hp = 400;
    p.level = static_cast<std::uint8_t>(small(30) + 1);
    p.weapon = static_cast<ItemKind::Value>(small(158));
    p.armor = static_cast<ItemKind::Value>(small(158));
    p.cls = static_cast<Class::Value>(small(7));
    p.aim = small(65535);
    p.aim_dist = small(300);
    p.cooldowns = {small(300), small(300), 0, small(600)};
    p.moved = {1.5f, -0.5f};
    // The factor spreads the ids out: the first player gets 1000003 and the last 50000150.
    s.players.emplace_back(id * 1000003, p);
  }
  for (std::uint32_t i = 0; i < 120; ++i) {
    MonsterView m{.id = 1000 + i, .kind = static_cast<MonsterKind::Value>(small(13))};
    m.pos = place();
    m.hp = static_cast<std::int16_t>(small(2000));
    m.attacking = i % 2 == 0;
    // Even indexes attack and carry a telegraph, 60 of the 120; its origin copies m.pos, which
    // must be set before.
    if (i % 2 == 0) {
      m.telegraph = Telegraph{.shape = shape::Cone{96.0f, 0.6f}, .origin = m.pos, .dir = {0, 1}};
    }
    m.fighters = static_cast<std::uint8_t>(small(4));
    s.monsters.push_back(m);
  }
  for (std::uint32_t i = 0; i < 40; ++i) {
    s.ground_items.push_back(
        {5000 + i, static_cast<ItemKind::Value>(small(158)), small(50), place()});
  }
  s.boss_countdowns.push_back({MonsterKind::Troll, place(), 900});
  for (std::uint32_t i = 0; i < 10; ++i) s.chests.push_back({200 + i, place(), ChestState::ForYou});
  for (std::uint32_t i = 0; i < 60; ++i) {
    s.shots.push_back({70000 + i, static_cast<ShotKind::Value>(small(9)), place(), {0.6f, 0.8f}});
  }
  // Indexes 0, 3, 6 and so on to 18 get true, 7 of the 20.
  for (int i = 0; i < 20; ++i) s.spikes.emplace_back(place(), i % 3 == 0);
  for (int i = 0; i < 6; ++i) {
    s.blasts.push_back({.shape = shape::Circle{64.0f}, .origin = place(), .dir = {1, 0}});
  }
  s.death_pile = std::pair<std::uint8_t, Vec2>{3, place()};
  return s;
}

}  // namespace testkit
