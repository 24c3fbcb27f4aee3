#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "shared/types.hpp"

namespace shared {

class MonsterKind {
 public:
  enum Value : std::uint8_t {
    Slime,
    Wolf,
    Bear,
    Troll,
    Goblin,
    Bat,
    Skeleton,
    Wraith,
    BoneDragon,
    Yeti,
    FrostImp,
    FrostGiant,
    FrostCrystal,
  };
  static constexpr std::uint32_t count = 13;

  constexpr MonsterKind() = default;
  constexpr MonsterKind(Value v) : value_(v) {}
  constexpr operator Value() const { return value_; }

  static std::optional<MonsterKind> from_key(std::string_view key);
  // The kind a map grid letter places, if any.
  static std::optional<MonsterKind> from_letter(char letter);

  std::string_view key() const;
  std::string_view name() const;
  std::uint32_t max_hp() const;
  float size() const;
  bool is_boss() const;
  std::span<const std::string_view> attacks() const;

 private:
  Value value_ = Slime;
};

struct MonsterInfo {
  std::string_view key;
  std::string_view name;
  char letter;  // '\0' when maps cannot place the kind
  std::uint32_t max_hp;
  float size;
  bool boss;
  std::span<const std::string_view> attacks;
};

const MonsterInfo& monster_info(MonsterKind kind);

// One full turn in radians, as the float every angle rule uses.
inline constexpr float full_turn = 6.2831855f;

// The warning shapes of big attacks; lengths in world units, angles in radians.
namespace shape {

struct Circle {
  static constexpr std::string_view name = "Circle";
  float radius = 0.0f;

  friend bool operator==(const Circle&, const Circle&) = default;
};

struct Line {
  static constexpr std::string_view name = "Line";
  float length = 0.0f;
  float half_width = 0.0f;

  friend bool operator==(const Line&, const Line&) = default;
};

struct Cone {
  static constexpr std::string_view name = "Cone";
  float radius = 0.0f;
  float half_angle = 0.0f;

  friend bool operator==(const Cone&, const Cone&) = default;
};

struct Ring {
  static constexpr std::string_view name = "Ring";
  float inner = 0.0f;
  float outer = 0.0f;

  friend bool operator==(const Ring&, const Ring&) = default;
};

struct Fan {
  static constexpr std::string_view name = "Fan";
  float length = 0.0f;
  float half_width = 0.0f;
  std::uint8_t count = 0;  // number of blades; 0 counts as 1
  float spread = 0.0f;     // the full opening angle

  friend bool operator==(const Fan&, const Fan&) = default;
};

struct Sweep {
  static constexpr std::string_view name = "Sweep";
  float length = 0.0f;
  float half_width = 0.0f;  // only for drawing
  float angle = 0.0f;       // the full swept angle

  friend bool operator==(const Sweep&, const Sweep&) = default;
};

}  // namespace shape

using AttackShape =
    std::variant<shape::Circle, shape::Line, shape::Cone, shape::Ring, shape::Fan, shape::Sweep>;

// A warning shape laid on the ground ahead of an attack.
struct Telegraph {
  AttackShape shape{};
  Vec2 origin{};
  Vec2 dir{};  // unit vector the shape points along
  float progress = 0.0f;

  // Whether a disc of radius `r` centred on (x, y) is inside the shape.
  bool hits(float x, float y, float r) const;
  // The directions the shape reaches along: a fan's blades, otherwise just `dir`.
  std::vector<Vec2> fan_dirs() const;

  friend bool operator==(const Telegraph&, const Telegraph&) = default;
};

}  // namespace shared
