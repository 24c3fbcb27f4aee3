/*
 * Advances one player by one step and holds the tables and conversions that step draws on.
 * step_player first counts the timers down, then stops a dead or sleeping player, then handles
 * attack, ability and dash or walk, changing the PlayerState in place. The motion a step really
 * made is kept in `moved`, which the next step blends from on ice. Timers and cooldowns are
 * counted in steps, and y grows downwards, so a positive dy faces Down.
 */
#include "shared/movement.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "shared/map.hpp"

namespace shared {
namespace {

using A = Ability;

// Slots 1 to 4 for every class but the Adventurer, in `Class` order from the Guardian.
constexpr std::array<std::array<Ability, 4>, Class::count - 1> class_slots = {{
    {A::Taunt, A::ShieldBash, A::ShieldWall, A::Rally},
    {A::Whirlwind, A::Rage, A::LeapStrike, A::Cleave},
    {A::Volley, A::CripplingShot, A::PiercingShot, A::RainOfArrows},
    {A::FrostNova, A::Blink, A::Fireball, A::Meteor},
    {A::Heal, A::Smite, A::HolyShield, A::HolyNova},
    {A::Lullaby, A::SongOfStone, A::SongOfCourage, A::Crescendo},
}};

// Cooldowns in steps, indexed by the `Ability` value, so the entries must stay in the order of
// that enumeration.
constexpr std::array<std::uint16_t, Ability::count> base_cooldowns = {
    300, 180, 180, 300, 300, 360, 600, 300, 240, 240, 450, 600,
    240, 750, 450, 240, 180, 360, 240, 450, 150, 450, 540, 300,
};

constexpr std::array<Vec2, Facing::count> facing_vectors = {{
    {0, 1},
    {-1, 1},
    {-1, 0},
    {-1, -1},
    {0, -1},
    {1, -1},
    {1, 0},
    {1, 1},
}};

// Applied to the components of a unit vector; 0.38 is just under the sine of 22.5 degrees (0.383),
// which splits the circle into eight nearly equal sectors.
constexpr float facing_dead_zone = 0.38f;
constexpr float ice_response = 0.07f;
constexpr std::uint8_t swing_window = 6;

template <typename T>
void count_down(T& timer) {
  if (timer > 0) timer = static_cast<T>(timer - 1);
}

int sign(int v) { return (v > 0) - (v < 0); }

// The facing of a sign pair; a zero pair keeps the current facing.
Facing facing_from_signs(int sx, int sy, Facing current) {
  // `2 - sy` and `6 + sy` index facing_vectors: signs (-1, 1) give 1, whose entry is {-1, 1}, and
  // signs (1, -1) give 5, whose entry is {1, -1}.
  if (sx < 0) return static_cast<Facing::Value>(2 - sy);
  if (sx > 0) return static_cast<Facing::Value>(6 + sy);
  if (sy > 0) return Facing::Down;
  if (sy < 0) return Facing::Up;
  return current;
}

Vec2 normalised(Vec2 v) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y);
  if (length == 0.0f) return v;
  return {v.x / length, v.y / length};
}

bool is_ice_under(const Map& map, Vec2 pos) { return map.tile_at(pos.x, pos.y) == Tile::Ice; }

// Counts every timer down; returns the swing and slowed values from before.
std::pair<std::uint8_t, std::uint16_t> count_down_timers(PlayerState& s) {
  const std::pair old{s.swing, s.slowed};
  count_down(s.swing);
  count_down(s.dash_cd);
  count_down(s.potion_wait);
  for (auto& c : s.cooldowns) count_down(c);
  count_down(s.slowed);
  return old;
}

// The keys turn the player except early in a swing, which keeps the attack's facing.
bool turn_and_attack(PlayerState& s, const Input& in, std::uint8_t old_swing) {
  if (!s.swing_progress().swinging)
    s.facing = facing_from_signs(sign(in.dx), sign(in.dy), s.facing);
  // Tests the swing from before the countdown, so a held attack repeats without a lost step: a
  // cycle of 12 set now reads 1 twelve steps later and may start again.
  if (old_swing >= 2 || !in.attack) return false;
  s.swing = attack_cycle(s.cls, s.attack_speed);
  s.aim = in.aim;
  s.facing = Facing::from_vector(aim_direction(in.aim));
  return true;
}

void use_ability(PlayerState& s, const Input& in) {
  if (in.ability < 1 || in.ability > 4) return;
  const std::size_t slot = in.ability - 1u;
  const auto ability = ability_slots(s.cls, s.big_abilities)[slot];
  if (!ability || s.cooldowns[slot] != 0) return;
  s.cooldowns[slot] = ability_cooldown(s, *ability);
  s.aim = in.aim;
  s.aim_dist = in.aim_dist;
}

float walk_speed(const PlayerState& s, std::uint16_t old_slowed) {
  float speed = static_cast<float>(s.move_speed) + 100.0f;
  speed = speed + (s.rage > 0 ? static_cast<float>(s.rage_speed) : 0.0f);
  speed = speed * 150.0f / 100.0f;
  if (old_slowed > 0) speed = speed * 50.0f / 100.0f;
  return speed;
}

void walk(PlayerState& s, const Input& in, const Map& map, std::uint16_t old_slowed) {
  const float speed = walk_speed(s, old_slowed);
  const Vec2 direction =
      normalised({static_cast<float>(sign(in.dx)), static_cast<float>(sign(in.dy))});
  Vec2 step{direction.x * speed * step_seconds, direction.y * speed * step_seconds};
  // On ice the new motion only blends into the previous step's.
  if (is_ice_under(map, s.pos)) {
    // With no keys held the wanted step is zero and 93% of the last motion stays, so 2.0 becomes
    // 1.86 and the player slides on.
    step = {s.moved.x + (step.x - s.moved.x) * ice_response,
            s.moved.y + (step.y - s.moved.y) * ice_response};
  }
  const Vec2 old = s.pos;
  map.move_box(s.pos, step.x, step.y, player_half_size);
  // Measured after the collision move, so motion stopped by a wall doesn't carry on over ice.
  s.moved = {s.pos.x - old.x, s.pos.y - old.y};
}

void dash_move(PlayerState& s, const Map& map) {
  s.dash = static_cast<std::uint8_t>(s.dash - 1);
  const Vec2 direction = normalised(facing_vector(s.facing));
  const Vec2 old = s.pos;
  map.move_box(s.pos, direction.x * dash_step_length, direction.y * dash_step_length,
               player_half_size);
  // Deliberately half the distance covered: an ice step right after a dash blends from it.
  s.moved = {(s.pos.x - old.x) * 0.5f, (s.pos.y - old.y) * 0.5f};
}

void hold_in_place(PlayerState& s) {
  s.dash = 0;
  s.moved = {};
}

}  // namespace

Facing Facing::from_vector(Vec2 v) {
  const Vec2 n = normalised(v);
  const int sx = n.x > facing_dead_zone ? 1 : n.x < -facing_dead_zone ? -1 : 0;
  const int sy = n.y > facing_dead_zone ? 1 : n.y < -facing_dead_zone ? -1 : 0;
  if (sx != 0) return facing_from_signs(sx, sy, Down);
  return sy < 0 ? Up : Down;
}

Vec2 facing_vector(Facing facing) { return facing_vectors[facing]; }

std::uint32_t aim_from_vector(Vec2 v) {
  float a = std::fmod(std::atan2(v.y, v.x) / full_turn, 1.0f);
  if (a < 0.0f) a = a + 1.0f;
  const float turns = a * 65536.0f;
  // Written as a negated test so that NaN also returns 0. With the next check it keeps the cast in
  // range, since casting a float that doesn't fit is undefined.
  if (!(turns > 0.0f)) return 0;
  if (turns >= 4294967296.0f) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(turns);
}

Vec2 aim_direction(std::uint16_t aim) {
  const float theta = static_cast<float>(aim) * 0x1p-16f * full_turn;
  return {std::cos(theta), std::sin(theta)};
}

std::uint8_t full_swing(Class cls) { return cls < Class::Archer ? 12 : 14; }

std::uint8_t attack_cycle(Class cls, std::uint8_t attack_speed) {
  return static_cast<std::uint8_t>(full_swing(cls) * 100u / (100u + attack_speed));
}

SwingProgress PlayerState::swing_progress() const {
  // Steps since a swing of full length would have begun. A faster attack starts further in: a
  // cycle of 10 against a full 12 begins at 2, which shortens the time the facing is locked.
  const int a = std::max(full_swing(cls) - swing, 0);
  return {a < swing_window, static_cast<float>(a) / static_cast<float>(swing_window)};
}

std::array<std::optional<Ability>, 4> ability_slots(Class cls, std::uint8_t big_abilities) {
  if (cls == Class::Adventurer) return {};
  const auto& slots = class_slots[cls - 1u];
  return {slots[0], slots[1], big_abilities & 1u ? std::optional(slots[2]) : std::nullopt,
          big_abilities & 2u ? std::optional(slots[3]) : std::nullopt};
}

std::uint16_t base_cooldown(Ability ability) { return base_cooldowns[ability]; }

std::uint16_t ability_cooldown(const PlayerState& state, Ability ability) {
  // At most 60% is cut: a base of 300 with a cut of 25 gives 225, and a cut of 80 still leaves
  // 120.
  const std::uint32_t kept = 100u - std::min<std::uint32_t>(state.cooldown_cut, 60);
  return static_cast<std::uint16_t>(kept * base_cooldown(ability) / 100u);
}

bool step_player(PlayerState& s, const Input& in, const Map& map) {
  const auto [old_swing, old_slowed] = count_down_timers(s);
  if (s.hp <= 0) {
    hold_in_place(s);
    return false;
  }
  if (s.asleep > 0) {
    s.asleep = static_cast<std::uint16_t>(s.asleep - 1);
    hold_in_place(s);
    return false;
  }
  // Read before a new dash can begin. A running dash blocks turning, attacks and abilities, so its
  // direction, taken from the facing, stays fixed.
  const bool dashing = s.dash > 0;
  const bool attacked = !dashing && turn_and_attack(s, in, old_swing);
  if (!dashing) use_ability(s, in);
  if (s.dash_cd == 0 && in.dash && !dashing) {
    s.dash_cd = dash_cooldown;
    // Comes after the attack, so an attack and a dash in one step dash along the keys; with no
    // keys held the dash follows the aim.
    s.facing = facing_from_signs(sign(in.dx), sign(in.dy), s.facing);
    s.dash = dash_steps;
    dash_move(s, map);
  } else if (dashing) {
    dash_move(s, map);
  } else {
    walk(s, in, map, old_slowed);
  }
  return attacked;
}

}  // namespace shared
