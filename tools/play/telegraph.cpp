/*
 * Tells whether a point lies inside the area a telegraph marks. The point is first converted to
 * distances along and across the telegraph's direction, and the test for the named shape then
 * works on those numbers alone. A fan repeats the conversion for each of its directions.
 */
#include "telegraph.hpp"

#include <cmath>
#include <string>

#include "values.hpp"

namespace play {
namespace {

struct Frame {
  double along = 0.0;     // distance ahead of the origin in the direction
  double across = 0.0;    // distance to the side, always positive
  double distance = 0.0;  // from the origin
};

// The point seen from the origin, measured against a direction (normalised here: the values
// come from the network by way of the views).
Frame frame_of(engine::Vector2 origin, engine::Vector2 dir, engine::Vector2 point) {
  const double dx = point.x - origin.x;
  const double dy = point.y - origin.y;
  double ux = dir.x;
  double uy = dir.y;
  const double length = std::hypot(ux, uy);
  if (length > 0.0) {
    ux /= length;
    uy /= length;
  } else {
    // A zero direction cannot be normalised, so it falls back to pointing along positive x.
    ux = 1.0;
    uy = 0.0;
  }
  // Dot product, size of the cross product, and plain distance. For direction (1, 0) and an offset
  // of (3, -4) this gives 3, 4 and 5.
  return {dx * ux + dy * uy, std::fabs(dx * uy - dy * ux), std::hypot(dx, dy)};
}

bool in_line(const Frame& f, double length, double half_width) {
  return f.along >= 0.0 && f.along <= length && f.across <= half_width;
}

bool in_cone(const Frame& f, double radius, double half_angle) {
  if (f.distance > radius) return false;
  if (f.distance == 0.0) return true;
  // As across is never negative, the angle runs from 0 straight ahead to pi straight behind, and
  // one comparison covers both sides.
  return std::atan2(f.across, f.along) <= half_angle;
}

bool fan_covers(const engine::Dictionary& t, engine::Vector2 origin, engine::Vector2 point) {
  const double length = number_at(t, "length");
  const double half_width = number_at(t, "half_width");
  const auto* dirs = value_at(t, "dirs");
  const auto list = dirs ? dirs->as<engine::PackedVector2Array>() : std::nullopt;
  if (!list) return false;
  for (const auto dir : *list) {
    if (in_line(frame_of(origin, dir, point), length, half_width)) return true;
  }
  return false;
}

}  // namespace

bool telegraph_covers(const engine::Dictionary& t, engine::Vector2 point) {
  const auto origin = vector_at(t, "origin");
  if (!origin) return false;
  const auto dir = vector_at(t, "dir").value_or(engine::Vector2{1.0f, 0.0f});
  const auto f = frame_of(*origin, dir, point);
  const std::string shape = text_at(t, "shape");
  if (shape == "circle") {
    const double radius = number_at(t, "radius");
    // The check above zero keeps an empty circle from covering its own origin.
    return radius > 0.0 && f.distance <= radius;
  }
  if (shape == "line") return in_line(f, number_at(t, "length"), number_at(t, "half_width"));
  if (shape == "cone") return in_cone(f, number_at(t, "radius"), number_at(t, "half_angle"));
  if (shape == "ring") {
    const double outer = number_at(t, "outer");
    return outer > 0.0 && f.distance >= number_at(t, "inner") && f.distance <= outer;
  }
  if (shape == "fan") return fan_covers(t, *origin, point);
  if (shape == "sweep") {
    const double length = number_at(t, "length");
    // Treated as a cone whose reach is extended by the half width: length 100 and half width 10
    // reach 110.
    return in_cone(f, length + number_at(t, "half_width"), number_at(t, "half_angle"));
  }
  return false;
}

}  // namespace play
