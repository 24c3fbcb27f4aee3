/*
 * Settles the damage between players and monsters. A melee swing hurts at once, while other
 * attacks become shots in the zone that step_shots moves until they are spent. Both paths end in
 * hurt_monster, which lowers health, adds the events and notes a defeat in the kill list that
 * DevGame::settle later pays out and clears. hurt_player is the counterpart for blows against
 * players.
 */
#include "fights.hpp"

#include <algorithm>

#include "geometry.hpp"

namespace dev_server {

namespace {

// Rests on the order of the classes: those listed before Archer fight hand to hand, so a new class
// has to be placed on the right side of it.
bool is_melee(shared::Class cls) { return cls < shared::Class::Archer; }

shared::ShotKind shot_kind(shared::Class cls) {
  switch (cls) {
    case shared::Class::Wizard:
      return shared::ShotKind::Magic;
    case shared::Class::Cleric:
      return shared::ShotKind::Holy;
    case shared::Class::Bard:
      return shared::ShotKind::Note;
    default:
      return shared::ShotKind::Arrow;
  }
}

float shot_range(shared::Class cls) {
  return cls == shared::Class::Cleric || cls == shared::Class::Bard ? short_shot_range
                                                                    : long_shot_range;
}

// Strikes each living monster in the arc, with a separate roll for each.
void swing(const Player& player, ZoneState& zone, Random& random, std::vector<Kill>& kills) {
  const shared::Telegraph arc{shared::shape::Cone{melee_reach, melee_half_angle}, player.state.pos,
                              shared::aim_direction(player.state.aim), 1.0f};
  for (auto& monster : zone.monsters) {
    if (monster.alive() && arc.hits(monster.pos.x, monster.pos.y, monster.kind.size())) {
      hurt_monster(zone, monster, roll_damage(player, random), player.id, kills);
    }
  }
}

// Must run after the shot's damage is rolled, since it scales that number. Without a chosen arrow
// in the bag the shot flies as a plain one.
void load_arrow(Player& player, Shot& shot) {
  if (player.state.cls != shared::Class::Archer || !player.arrows) return;
  if (player.sheet.bag.count(*player.arrows) == 0) return;
  player.sheet.bag.remove(*player.arrows, 1);
  player.sheet_changed = true;
  const auto& arrow = player.arrows->stats();
  // A stat of 20 turns 50 damage into 60.
  shot.damage = shot.damage * (100 + arrow.stat) / 100;
  // A negative slow would become a huge unsigned time, so it is raised to 0 first.
  shot.slows = static_cast<std::uint16_t>(std::max<std::int16_t>(arrow.slow, 0));
  shot.bursts = arrow.burst;
}

void fire(Player& player, ZoneState& zone, Random& random) {
  Shot shot;
  shot.kind = shot_kind(player.state.cls);
  shot.owner = player.id;
  shot.pos = player.state.pos;
  shot.dir = shared::aim_direction(player.state.aim);
  shot.range_left = shot_range(player.state.cls);
  shot.damage = roll_damage(player, random);
  load_arrow(player, shot);
  zone.add_shot(std::move(shot));
}

void burst(const Shot& shot, ZoneState& zone, const Monster& struck, std::vector<Kill>& kills) {
  zone.add_event(shared::event::Exploded{shot.pos, burst_radius});
  for (auto& monster : zone.monsters) {
    // The struck monster has already taken the full damage, so it is left out of the half share.
    if (monster.alive() && monster.id != struck.id &&
        distance(monster.pos, shot.pos) < burst_radius + monster.kind.size()) {
      hurt_monster(zone, monster, shot.damage / 2, shot.owner, kills);
    }
  }
}

// The first living monster the shot touches that it has not already gone through.
Monster* struck_monster(ZoneState& zone, const Shot& shot) {
  // Goes by the order of the zone's list, so where two monsters overlap the earlier one is struck,
  // not the nearer.
  for (auto& monster : zone.monsters) {
    if (!monster.alive() || std::ranges::find(shot.struck, monster.id) != shot.struck.end()) {
      continue;
    }
    if (distance(monster.pos, shot.pos) < monster.kind.size() + 4.0f) return &monster;
  }
  return nullptr;
}

// True when the shot is spent.
bool step_shot(Shot& shot, ZoneState& zone, const shared::Map& map, std::vector<Kill>& kills) {
  // The last step is cut to the range left: a range of 224 is 18 steps of 12 and one of 8.
  const float step = std::min(shot_speed, shot.range_left);
  shot.pos = shot.pos + shot.dir * step;
  shot.range_left -= step;
  // Tested before the monsters, so a shot that has entered a wall hurts nobody behind its face.
  if (map.tile_at(shot.pos.x, shot.pos.y).is_opaque()) return true;
  if (auto* monster = struck_monster(zone, shot)) {
    // A weaker slow does not shorten a longer one that is still running.
    if (shot.slows > 0) monster->slowed = std::max(monster->slowed, shot.slows);
    hurt_monster(zone, *monster, shot.damage, shot.owner, kills);
    if (shot.bursts) burst(shot, zone, *monster, kills);
    if (!shot.pierces) return true;
    // Remembered so that the shot does not hurt the same monster again on its next step through
    // it.
    if (shot.struck.size() < max_monsters_per_zone) shot.struck.push_back(monster->id);
  }
  return shot.range_left <= 0.0f;
}

// Takes what the pool can bear and returns the rest: a pool of 30 against 50 is emptied and lets
// 20 through.
std::int32_t soak(std::int16_t& pool, std::int32_t amount) {
  const auto taken = std::clamp<std::int32_t>(pool, 0, amount);
  pool = static_cast<std::int16_t>(pool - taken);
  return amount - taken;
}

}  // namespace

std::int32_t roll_damage(const Player& player, Random& random, std::uint32_t percent) {
  const auto [low, high] = player.sheet.damage_range();
  // The distribution needs a low end no higher than its high end, so the range is put in order and
  // starts at 1 or more.
  const auto lo = std::max<std::int32_t>(low, 1);
  const auto hi = std::max<std::int32_t>(high, lo);
  auto amount = std::uniform_int_distribution<std::int32_t>(lo, hi)(random);
  // Rage and courage multiply, rounding down each time: 10 becomes 13, then 16.
  if (player.state.rage > 0) amount = amount * 130 / 100;
  if (player.state.courage > 0) amount = amount * 125 / 100;
  const auto double_chance = player.sheet.bonus(shared::BonusKind::DoubleDamage);
  // The draw is 0 to 99, so a chance of 0 never doubles and 100 always does.
  if (std::uniform_int_distribution<std::int32_t>(0, 99)(random) < double_chance) amount *= 2;
  return std::max<std::int32_t>(1, static_cast<std::int32_t>(amount * percent / 100));
}

void hurt_monster(ZoneState& zone, Monster& monster, std::int32_t amount, std::uint64_t by,
                  std::vector<Kill>& kills) {
  if (!monster.alive() || amount <= 0) return;
  // A sleeper is caught off guard.
  if (monster.asleep > 0) amount *= 2;
  monster.hp -= amount;
  // Cleared after the doubling above, so one blow gets the bonus and wakes the sleeper.
  monster.asleep = 0;
  add_fighter(monster, by);
  if (monster.target == 0) monster.target = by;
  const shared::target::Monster target{monster.id};
  zone.add_event(shared::event::Damaged{
      target, static_cast<std::int16_t>(std::min<std::int32_t>(amount, 32767)), monster.pos});
  // A fallen monster is turned away at the top, so what follows runs once for each fall, and one
  // fall gives one kill.
  if (monster.alive()) return;
  monster.hp = 0;
  monster.warning.reset();
  monster.respawn = behaviour(monster.kind).respawn;
  zone.add_event(shared::event::Defeated{target, monster.pos});
  if (monster.kind.is_boss()) {
    zone.add_event(
        shared::event::BossDefeated{shared::target::Player{by}, monster.kind, monster.pos});
  }
  kills.push_back({by, monster.kind, monster.pos});
}

void attack(Player& player, ZoneState& zone, Random& random, std::vector<Kill>& kills) {
  if (is_melee(player.state.cls)) return swing(player, zone, random, kills);
  fire(player, zone, random);
}

void step_shots(ZoneState& zone, const shared::Map& map, std::vector<Kill>& kills) {
  // step_shot both moves the shot and tells whether to erase it. Nothing called from it may add to
  // zone.shots while the list is being worked through.
  std::erase_if(zone.shots, [&](Shot& shot) { return step_shot(shot, zone, map, kills); });
}

void hurt_player(Player& player, std::int32_t raw, ZoneState& zone, std::uint32_t tick) {
  if (!player.alive() || raw <= 0) return;
  auto& state = player.state;
  const auto blocked = shared::armor_blocks_percent(player.sheet.defense());
  // Each share is taken from what the last one left, rounding down: 50 raw with 20 percent blocked
  // is 40, a guard of 60 percent leaves 16, and rage raises that to 20.
  std::int32_t amount = raw * static_cast<std::int32_t>(100 - blocked) / 100;
  amount = amount * state.cls.damage_taken_percent() / 100;
  if (state.guard > 0) amount = amount * (100 - std::min<std::int32_t>(state.guard_pct, 100)) / 100;
  if (state.rage > 0) amount = amount * 130 / 100;
  // Armor and guard cannot bring a blow to nothing; the pools below can, as they come after this
  // minimum. The shield is used up before the stone.
  amount = std::max<std::int32_t>(amount, 1);
  if (state.shield_time > 0) amount = soak(state.shield, amount);
  if (state.stone_time > 0) amount = soak(state.stone, amount);
  // Set for a fully soaked blow too, so that it also holds back regeneration.
  player.last_hurt_tick = tick;
  const shared::target::Player target{player.id};
  if (amount == 0) return zone.add_event(shared::event::Blocked{target, state.pos});
  state.hp = static_cast<std::int16_t>(std::max<std::int32_t>(state.hp - amount, 0));
  // A blow that gets through breaks off a recall; a soaked one has returned above and does not.
  state.recall = 0;
  zone.add_event(shared::event::Damaged{target, static_cast<std::int16_t>(amount), state.pos});
  if (state.hp > 0) return;
  state.respawn = respawn_steps;
  zone.add_event(shared::event::Defeated{target, state.pos});
}

}  // namespace dev_server
