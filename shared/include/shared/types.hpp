#pragma once

#include <cstdint>

namespace shared {

// World units: x to the right, y downward; a tile is 32 units square.
struct Vec2 {
  float x = 0.0f;
  float y = 0.0f;

  friend constexpr bool operator==(const Vec2&, const Vec2&) = default;
};

inline constexpr float tile_size = 32.0f;

// The eight directions in wire order, clockwise from down.
class Facing {
 public:
  enum Value : std::uint8_t { Down, DownLeft, Left, UpLeft, Up, UpRight, Right, DownRight };
  static constexpr std::uint32_t count = 8;

  constexpr Facing() = default;
  constexpr Facing(Value v) : value_(v) {}
  constexpr operator Value() const { return value_; }

  // The facing closest to a movement or aim vector; defined with the movement step.
  static Facing from_vector(Vec2 v);

 private:
  Value value_ = Down;
};

}  // namespace shared
