#pragma once

#include <string>

#include "shared/map.hpp"

namespace zone_map {

// Draws the map with one square of `scale` pixels per tile and its markers on top; returns an
// error text, empty on success.
std::string write_png(const shared::Map& map, int scale, const std::string& path);

}  // namespace zone_map
