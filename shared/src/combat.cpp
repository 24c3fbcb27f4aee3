/*
 * Holds the fixed table of monsters and decides which targets an attack shape touches. The
 * MonsterKind methods read the table by the kind's value, while the two lookups search it for a
 * key or a letter. Telegraph::hits measures the target from the attack's origin, then picks the
 * test for the shape held in the variant, treating the target as a circle of radius r. Straight
 * shapes, fan blades included, go through line_hits and angled ones through cone_hits. Directions
 * must be unit vectors, because the tests read dot and cross products as distances.
 */
#include "shared/combat.hpp"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace shared {
namespace {

constexpr std::string_view slime_attacks[] = {"Slam"};
constexpr std::string_view wolf_attacks[] = {"Pounce"};
constexpr std::string_view bear_attacks[] = {"Maul"};
constexpr std::string_view troll_attacks[] = {"Stomp", "Charge", "Boulder Toss"};
constexpr std::string_view goblin_attacks[] = {"Spear Volley"};
constexpr std::string_view bat_attacks[] = {"Screech"};
constexpr std::string_view skeleton_attacks[] = {"Bone Cross"};
constexpr std::string_view wraith_attacks[] = {"Soul Burst"};
constexpr std::string_view dragon_attacks[] = {"Tail Swipe", "Fire Sweep", "Stomp", "Meteor Rain"};
constexpr std::string_view yeti_attacks[] = {"Ground Pound"};
constexpr std::string_view imp_attacks[] = {"Frost Ring"};
constexpr std::string_view giant_attacks[] = {"Club Smash", "Frost Breath", "Glacier Stomp",
                                              "Avalanche"};

// Indexed by the kind's value, so the rows must stand in the order of the MonsterKind values.
// Nothing here checks that order when compiling.
constexpr std::array<MonsterInfo, MonsterKind::count> monsters = {{
    {"slime", "Slime", 'm', 30, 9, false, slime_attacks},
    {"wolf", "Wolf", 'w', 55, 11, false, wolf_attacks},
    {"bear", "Bear", 'b', 170, 13, false, bear_attacks},
    {"troll", "Cave Troll", 'T', 6000, 22, true, troll_attacks},
    {"goblin", "Goblin", 'g', 110, 10, false, goblin_attacks},
    {"bat", "Cave Bat", 'v', 120, 9, false, bat_attacks},
    {"skeleton", "Skeleton", 'k', 320, 10, false, skeleton_attacks},
    {"wraith", "Wraith", 'r', 240, 10, false, wraith_attacks},
    {"bone_dragon", "Bone Dragon", 'D', 20000, 26, true, dragon_attacks},
    {"yeti", "Yeti", 'y', 520, 12, false, yeti_attacks},
    {"frost_imp", "Frost Imp", 'z', 380, 9, false, imp_attacks},
    {"frost_giant", "Frost Giant", 'G', 30000, 26, true, giant_attacks},
    {"frost_crystal", "Frost Crystal", '\0', 1500, 12, false, {}},
}};

}  // namespace

const MonsterInfo& monster_info(MonsterKind kind) { return monsters[kind]; }

std::optional<MonsterKind> MonsterKind::from_key(std::string_view key) {
  for (std::uint32_t i = 0; i < count; ++i) {
    if (monsters[i].key == key) return MonsterKind(static_cast<Value>(i));
  }
  return std::nullopt;
}

std::optional<MonsterKind> MonsterKind::from_letter(char letter) {
  // The frost crystal's row has '\0' for its letter, so without this check a '\0' would find it.
  // Case matters: 'g' is the goblin and 'G' the frost giant.
  if (letter == '\0') return std::nullopt;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (monsters[i].letter == letter) return MonsterKind(static_cast<Value>(i));
  }
  return std::nullopt;
}

std::string_view MonsterKind::key() const { return monsters[value_].key; }
std::string_view MonsterKind::name() const { return monsters[value_].name; }
std::uint32_t MonsterKind::max_hp() const { return monsters[value_].max_hp; }
float MonsterKind::size() const { return monsters[value_].size; }
bool MonsterKind::is_boss() const { return monsters[value_].boss; }
std::span<const std::string_view> MonsterKind::attacks() const { return monsters[value_].attacks; }

namespace {

float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
// Distance of `v` from the line through the origin along the unit vector `d`.
float across(Vec2 v, Vec2 d) { return std::fabs(v.x * d.y - v.y * d.x); }
float length(Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// Grows the rectangle by r on each side and tests the circle's centre. With reach 100, half_width
// 10 and r 5, the centre must lie between -5 and 105 along d and less than 15 to either side. An
// exact touch is no hit.
bool line_hits(Vec2 v, Vec2 d, float reach, float half_width, float r) {
  const float along = dot(v, d);
  if (!(-r < along && along < reach + r)) return false;
  return across(v, d) < half_width + r;
}

// Widens the cone by the angle that the target's radius takes up as seen from the apex. At
// distance 20 with r 10, asin(0.5) adds 30 degrees, so a half angle of 45 degrees reaches centres
// less than 75 degrees off d.
bool cone_hits(Vec2 v, Vec2 d, float radius, float half_angle, float r) {
  const float dist = length(v);
  if (dist >= radius + r) return false;
  // A target over the apex is inside whatever the direction.
  if (dist <= r) return true;
  // Rounding can push the cosine just past 1, where acos gives NaN and the comparison fails. The
  // check above leaves dist greater than r, so r / dist stays below 1 for asin.
  const float k = std::clamp(dot(v, d) / dist, -1.0f, 1.0f);
  return std::acos(k) < std::asin(r / dist) + half_angle;
}

// A count of zero still gives one blade, so blade_turn never divides by a zero n.
std::uint32_t blade_count(const shape::Fan& fan) { return fan.count == 0 ? 1u : fan.count; }

// Spaces a full circle by n, since its first and last blades would otherwise coincide: four blades
// stand a quarter turn apart. A narrower fan includes both edges, so three blades over 90 degrees
// turn by -45, 0 and 45. One blade points straight ahead, which also avoids dividing by n - 1.
float blade_turn(const shape::Fan& fan, std::uint32_t i, std::uint32_t n) {
  if (fan.spread >= full_turn) return static_cast<float>(i) * full_turn / static_cast<float>(n);
  if (n == 1) return 0.0f;
  return fan.spread * static_cast<float>(i) / static_cast<float>(n - 1) + fan.spread * -0.5f;
}

Vec2 turned(Vec2 d, float angle) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  return {c * d.x - s * d.y, c * d.y + s * d.x};
}

}  // namespace

bool Telegraph::hits(float x, float y, float r) const {
  const Vec2 v{x - origin.x, y - origin.y};
  const auto test = [&](const auto& s) {
    using S = std::decay_t<decltype(s)>;
    if constexpr (std::is_same_v<S, shape::Circle>) {
      return length(v) < s.radius + r;
    } else if constexpr (std::is_same_v<S, shape::Line>) {
      return line_hits(v, dir, s.length, s.half_width, r);
    } else if constexpr (std::is_same_v<S, shape::Cone>) {
      return cone_hits(v, dir, s.radius, s.half_angle, r);
    } else if constexpr (std::is_same_v<S, shape::Ring>) {
      // With inner 50, outer 80 and r 10, centres between 40 and 90 are hit. When r exceeds inner,
      // even a target at the very centre is hit.
      const float dist = length(v);
      return dist < s.outer + r && dist > s.inner - r;
    } else if constexpr (std::is_same_v<S, shape::Fan>) {
      const std::uint32_t n = blade_count(s);
      for (std::uint32_t i = 0; i < n; ++i) {
        if (line_hits(v, turned(dir, blade_turn(s, i, n)), s.length, s.half_width, r)) return true;
      }
      return false;
    } else {
      // This shape gives its whole angle where a cone gives half of it.
      return cone_hits(v, dir, s.length, s.angle * 0.5f, r);
    }
  };
  return std::visit(test, shape);
}

// Gives the directions that hits tests for a fan, from the same blade helpers, so the two agree.
// Any other shape gives its single direction.
std::vector<Vec2> Telegraph::fan_dirs() const {
  const auto* fan = std::get_if<shape::Fan>(&shape);
  if (!fan) return {dir};
  const std::uint32_t n = blade_count(*fan);
  std::vector<Vec2> dirs;
  dirs.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) dirs.push_back(turned(dir, blade_turn(*fan, i, n)));
  return dirs;
}

}  // namespace shared
