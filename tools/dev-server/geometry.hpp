#pragma once

#include <cmath>

#include "shared/types.hpp"

// Small vector helpers for the server's own movement and aiming.
namespace dev_server {

inline shared::Vec2 operator+(shared::Vec2 a, shared::Vec2 b) { return {a.x + b.x, a.y + b.y}; }
inline shared::Vec2 operator-(shared::Vec2 a, shared::Vec2 b) { return {a.x - b.x, a.y - b.y}; }
inline shared::Vec2 operator*(shared::Vec2 a, float k) { return {a.x * k, a.y * k}; }

inline float length(shared::Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }
inline float distance(shared::Vec2 a, shared::Vec2 b) { return length(b - a); }

// The unit vector from `from` towards `to`; straight down when the two points coincide.
inline shared::Vec2 direction(shared::Vec2 from, shared::Vec2 to) {
  const auto v = to - from;
  const float n = length(v);
  return n > 0.0f ? v * (1.0f / n) : shared::Vec2{0.0f, 1.0f};
}

}  // namespace dev_server
