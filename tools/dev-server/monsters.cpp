/*
 * Runs monster behaviour one step at a time: roaming near home, chasing a player, laying a warning
 * and landing the hit. step_monster drives this and keeps all progress in the Monster itself,
 * while attack and behaviour numbers come from constant tables indexed by kind. A finished wind-up
 * is handed back as a Landed value, and applying its damage is left to the caller. step_monster
 * does not look at health, so callers must step only living monsters and pass defeated ones to
 * wait_to_return.
 */
#include "monsters.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "geometry.hpp"

namespace dev_server {

namespace {

using shared::shape::Circle;
using shared::shape::Cone;
using shared::shape::Fan;
using shared::shape::Line;
using shared::shape::Ring;
using shared::shape::Sweep;

// One entry per named attack of the shared table, in its order.
constexpr Attack slime_attacks[] = {{Circle{30}, false, 24, 6, 28}};
constexpr Attack wolf_attacks[] = {{Line{80, 12}, false, 20, 9, 70}};
constexpr Attack bear_attacks[] = {{Cone{56, 0.9f}, false, 22, 16, 44}};
// The rows are used in turn, and the next one decides how close the troll must come before it
// starts: 70, then 200, then 260 units, then 70 again.
constexpr Attack troll_attacks[] = {
    {Circle{90}, false, 36, 40, 70},
    {Line{220, 22}, false, 30, 50, 200},
    {Circle{48}, true, 40, 45, 260},
};
constexpr Attack goblin_attacks[] = {{Fan{130, 8, 3, 0.9f}, false, 24, 14, 110}};
constexpr Attack bat_attacks[] = {{Cone{72, 0.7f}, false, 18, 15, 56}};
constexpr Attack skeleton_attacks[] = {{Fan{100, 10, 4, shared::full_turn}, false, 26, 26, 80}};
constexpr Attack wraith_attacks[] = {{Circle{64}, false, 28, 24, 48}};
constexpr Attack dragon_attacks[] = {
    {Sweep{120, 14, 2.6f}, false, 30, 80, 100},
    {Sweep{180, 18, 1.2f}, false, 40, 90, 160},
    {Circle{110}, false, 36, 70, 80},
    {Circle{56}, true, 45, 85, 300},
};
constexpr Attack yeti_attacks[] = {{Circle{70}, false, 28, 34, 52}};
constexpr Attack imp_attacks[] = {{Ring{24, 84}, false, 26, 30, 70}};
constexpr Attack giant_attacks[] = {
    {Cone{100, 0.7f}, false, 34, 110, 80},
    {Cone{190, 0.35f}, false, 40, 100, 170},
    {Ring{40, 150}, false, 38, 95, 120},
    {Circle{64}, true, 48, 120, 320},
};

// Thirty steps make a second. The longest wait below, 240 seconds, is 7200 steps and fits the 16
// bits easily.
constexpr std::uint16_t seconds(int s) { return static_cast<std::uint16_t>(s * 30); }

// Row order must follow the monster kinds' own order, as in the loot tables. The last kind has no
// attacks and no speed, so it never takes a target and never moves.
constexpr std::array<Behaviour, shared::MonsterKind::count> behaviours = {{
    {1.5f, 140, 10, 45, seconds(20), slime_attacks},
    {3.0f, 180, 22, 40, seconds(20), wolf_attacks},
    {2.2f, 160, 45, 50, seconds(30), bear_attacks},
    {2.0f, 240, 1500, 40, seconds(120), troll_attacks},
    {2.6f, 180, 40, 50, seconds(30), goblin_attacks},
    {3.4f, 170, 45, 40, seconds(30), bat_attacks},
    {2.2f, 180, 80, 55, seconds(30), skeleton_attacks},
    {2.4f, 200, 70, 55, seconds(30), wraith_attacks},
    {2.0f, 280, 5000, 40, seconds(180), dragon_attacks},
    {2.4f, 180, 120, 50, seconds(30), yeti_attacks},
    {2.8f, 200, 100, 55, seconds(30), imp_attacks},
    {1.8f, 280, 9000, 40, seconds(240), giant_attacks},
    {0.0f, 0, 30, 0, seconds(30), {}},
}};

// run_wind_up divides by wind_up to get the warning's progress, so a zero must not get into the
// tables.
static_assert([] {
  for (const auto& b : behaviours) {
    for (const auto& a : b.attacks) {
      if (a.wind_up == 0) return false;
    }
  }
  return true;
}());

// Monster boxes stay small enough for the caves' narrow passages.
constexpr float max_half_size = 14.0f;
// A roam goes at most this far from home, at half the chase speed, with pauses between.
constexpr float roam_radius = 64.0f;
constexpr std::uint16_t min_pause = 60;
constexpr std::uint16_t max_pause = 150;

float half_size(shared::MonsterKind kind) { return std::min(kind.size(), max_half_size); }

void walk(Monster& monster, const shared::Map& map, shared::Vec2 to, float speed) {
  const float gap = distance(monster.pos, to);
  if (gap < 0.5f || speed <= 0.0f) return;
  if (monster.slowed > 0) speed *= 0.5f;
  const auto step = direction(monster.pos, to) * std::min(speed, gap);
  monster.facing = shared::Facing::from_vector(step);
  map.move_box(monster.pos, step.x, step.y, half_size(monster.kind));
}

// The result points into the caller's span, so it must not be kept beyond the step; the monster
// stores the id instead.
const Quarry* find_player(std::span<const Quarry> players, std::uint64_t id) {
  for (const auto& p : players) {
    if (p.id == id) return &p;
  }
  return nullptr;
}

// The chased player while the chase may go on, else the nearest player in view.
const Quarry* choose_target(const Monster& monster, const shared::Map& map,
                            std::span<const Quarry> players) {
  const auto& b = behaviour(monster.kind);
  if (const auto* chased = find_player(players, monster.target)) {
    // Holding on is easier than noticing: a chase lasts to 1.5 times the sight, 270 units for a
    // wolf that notices at 180, and needs no clear line. This stops the target flickering at the
    // edge of view or behind a corner.
    if (distance(chased->pos, monster.home) < leash &&
        distance(chased->pos, monster.pos) < b.sight * 1.5f) {
      return chased;
    }
  }
  const Quarry* nearest = nullptr;
  float best = b.sight;
  for (const auto& p : players) {
    const float d = distance(p.pos, monster.pos);
    // The line test comes last, so it runs only for players who would otherwise become the new
    // nearest.
    if (d < best && distance(p.pos, monster.home) < leash &&
        map.line_is_clear(monster.pos.x, monster.pos.y, p.pos.x, p.pos.y)) {
      best = d;
      nearest = &p;
    }
  }
  return nearest;
}

void roam(Monster& monster, const shared::Map& map, Random& random) {
  // While the goal is a unit or more away the pause below does not run, so a pause set together
  // with a goal starts counting only on arrival.
  if (distance(monster.pos, monster.goal) >= 1.0f) {
    const auto before = monster.pos;
    walk(monster, map, monster.goal, behaviour(monster.kind).speed * 0.5f);
    if (monster.pos != before) return;
    monster.goal = monster.pos;  // blocked: pause here instead
  }
  if (monster.timer > 0) {
    --monster.timer;
    return;
  }
  std::uniform_real_distribution<float> offset(-roam_radius, roam_radius);
  // Measured from home rather than the current position, so repeated roams do not drift away.
  monster.goal = monster.home + shared::Vec2{offset(random), offset(random)};
  monster.timer = std::uniform_int_distribution<std::uint16_t>(min_pause, max_pause)(random);
}

void start_wind_up(Monster& monster, const Quarry& target) {
  const auto& attack = monster.attack();
  const auto dir = direction(monster.pos, target.pos);
  monster.mode = Monster::Mode::WindUp;
  // The same counter holds the roam pause, so what is left of one must be cleared before the
  // wind-up counts from it.
  monster.timer = 0;
  monster.facing = shared::Facing::from_vector(dir);
  // Place and direction are fixed here; a player who moves afterwards can walk out of the warning.
  monster.warning =
      shared::Telegraph{attack.shape, attack.at_target ? target.pos : monster.pos, dir, 0.0f};
}

std::optional<Landed> run_wind_up(Monster& monster) {
  const auto& attack = monster.attack();
  ++monster.timer;
  // Reaches 1 on the step that hits: with a wind_up of 20 it goes 0.05, 0.10 and so on up to 1.
  monster.warning->progress =
      static_cast<float>(monster.timer) / static_cast<float>(attack.wind_up);
  if (monster.timer < attack.wind_up) return std::nullopt;
  Landed landed{*monster.warning, attack.damage};
  monster.warning.reset();
  monster.mode = Monster::Mode::Chase;
  // Rest counts from the hit, so a wolf in reach lands one every 40 + 20 = 60 steps.
  monster.rest = behaviour(monster.kind).rest;
  // The remainder is defined because only a kind with attacks can enter a wind-up.
  monster.next_attack =
      static_cast<std::uint8_t>((monster.next_attack + 1) % behaviour(monster.kind).attacks.size());
  return landed;
}

}  // namespace

const Behaviour& behaviour(shared::MonsterKind kind) { return behaviours[kind]; }

Monster Monster::spawn(std::uint32_t id, const shared::Spawn& spawn) {
  Monster m;
  m.id = id;
  m.kind = spawn.kind;
  // Goal equal to position and a zero timer make the first roam step pick a goal at once.
  m.home = m.pos = m.goal = spawn.pos;
  m.hp = static_cast<std::int32_t>(spawn.kind.max_hp());
  return m;
}

// Must not be called for a kind without attacks, as the index would fall outside an empty span.
const Attack& Monster::attack() const { return behaviour(kind).attacks[next_attack]; }

shared::MonsterView Monster::view() const {
  shared::MonsterView v;
  v.id = id;
  v.kind = kind;
  v.pos = pos;
  v.facing = facing;
  // The view's health has 16 bits, so 40000 is shown as 32767 instead of wrapping.
  v.hp = static_cast<std::int16_t>(std::clamp<std::int32_t>(hp, 0, 32767));
  v.attacking = mode == Mode::WindUp;
  // A warning laid at the target is left out of the monster's own view; warning_is_blast tells
  // callers which ones those are.
  if (!warning_is_blast()) v.telegraph = warning;
  v.dazed = dazed > 0;
  v.asleep = asleep > 0;
  v.slowed = slowed > 0;
  // Strictly below a quarter: with 1000 maximum health, 249 counts and 250 does not.
  v.furious = kind.is_boss() && hp * 4 < static_cast<std::int32_t>(kind.max_hp());
  v.fighters = static_cast<std::uint8_t>(fighters.size());
  return v;
}

std::optional<Landed> step_monster(Monster& monster, const shared::Map& map,
                                   std::span<const Quarry> players, Random& random) {
  // Counted before the early returns, so slowness wears off during sleep and daze too.
  if (monster.slowed > 0) --monster.slowed;
  // Sleep and daze leave mode, timer and warning alone, so an interrupted wind-up resumes where it
  // stopped. With both set, the daze starts counting only after the sleep ends.
  if (monster.asleep > 0) {
    --monster.asleep;
    return std::nullopt;
  }
  if (monster.dazed > 0) {
    --monster.dazed;
    return std::nullopt;
  }
  // Comes before any targeting, so a started attack lands even if its target has left.
  if (monster.mode == Monster::Mode::WindUp) return run_wind_up(monster);
  if (monster.rest > 0) --monster.rest;
  const auto& b = behaviour(monster.kind);
  const auto* target = b.attacks.empty() ? nullptr : choose_target(monster, map, players);
  if (!target) {
    monster.target = 0;
    monster.mode = Monster::Mode::Roam;
    if (distance(monster.pos, monster.home) > leash) monster.goal = monster.home;
    roam(monster, map, random);
    return std::nullopt;
  }
  monster.target = target->id;
  monster.mode = Monster::Mode::Chase;
  const float gap = distance(monster.pos, target->pos);
  if (monster.rest == 0 && gap <= monster.attack().reach) {
    start_wind_up(monster, *target);
  } else if (gap > monster.attack().reach * 0.6f) {
    // Closes in to 60% of the reach, not just its edge, so that a small retreat does not end the
    // attack: a wolf with reach 70 stops at 42.
    walk(monster, map, target->pos, b.speed);
  }
  return std::nullopt;
}

bool wait_to_return(Monster& monster, std::uint32_t new_id) {
  if (monster.alive()) return false;
  // The monster returns on the call that brings the count to zero: from 3 that is the third call,
  // and from 0 the first.
  if (monster.respawn > 0 && --monster.respawn > 0) return false;
  // Kind and home are copied out first because the assignment replaces the whole monster, clearing
  // its fighters, target and effects.
  const shared::Spawn spawn{monster.kind, monster.home};
  monster = Monster::spawn(new_id, spawn);
  return true;
}

void add_fighter(Monster& monster, std::uint64_t player) {
  // When the list is full the earliest fighters are kept and newcomers are ignored.
  if (monster.fighters.size() >= max_fighters) return;
  if (std::ranges::find(monster.fighters, player) != monster.fighters.end()) return;
  monster.fighters.push_back(player);
}

}  // namespace dev_server
