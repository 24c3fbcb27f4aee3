#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "world.hpp"

namespace play {

// The part of the zone drawn around the player, in tiles.
struct Viewport {
  int columns = 48;
  int rows = 15;
};

// One character per tile kind; ' ' outside the map, '?' for a kind this tool does not know.
char tile_symbol(std::int32_t kind);
// A monster's letter: the first letter of the last word of its name, upper case for a boss.
char monster_symbol(const engine::Dictionary& monster);

std::vector<std::string> draw_map(const World& world, Viewport view);
// Health, level, zone and ping; or what the connection is doing when not in the game.
std::string status_line(const World& world);
// Gold, experience, the potion wait, the dash charge and the ability slots.
std::string bar_line(const World& world);
// The nearest things on screen, one a line: symbol, what it is, where relative to the player.
std::vector<std::string> nearby_lines(const World& world, Viewport view, std::size_t limit);

// Status, bar, map, nearby things and then the messages given.
std::vector<std::string> draw_screen(const World& world, Viewport view,
                                     std::span<const std::string> messages,
                                     std::size_t nearby_limit);

}  // namespace play
