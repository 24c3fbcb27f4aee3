#pragma once

#include <ostream>

#include "shared/map.hpp"

// Readable failure messages for the map records.
namespace shared {

inline void PrintTo(const Vec2& v, std::ostream* os) { *os << "(" << v.x << ", " << v.y << ")"; }
inline void PrintTo(const TileCoord& t, std::ostream* os) {
  *os << "[" << t.col << ", " << t.row << "]";
}

}  // namespace shared
