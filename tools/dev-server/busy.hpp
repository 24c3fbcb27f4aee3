#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "shared/combat.hpp"
#include "shared/map.hpp"
#include "shared/movement.hpp"

namespace dev_server {

// A crowded arrival zone for trying the client under load: scripted players walking about and
// monsters standing among them.
inline constexpr std::size_t busy_players = 50;
inline constexpr std::size_t busy_monsters = 120;
// Nobody is placed this close to the start point, so that arrivals have room.
inline constexpr float busy_clearing = 96.0f;

// Open tile centres of `map` nearest `centre` first (ties in reading order), outside the
// clearing around it; at most `count`.
std::vector<shared::Vec2> open_spots(const shared::Map& map, shared::Vec2 centre,
                                     std::size_t count);

std::string bot_name(std::size_t index);

// What scripted player `index` holds at `tick`: it walks one way for two seconds, stands for
// one, walks back and stands again, so that it stays about its spot.
shared::Input bot_input(std::size_t index, std::uint32_t tick);

// The monster kinds in turn, leaving out the bosses.
shared::MonsterKind busy_kind(std::size_t index);

// Of the spots in `open_spots` order, whether spot `index` takes a player (else a monster):
// players and monsters are mixed rather than in two rings.
bool spot_takes_player(std::size_t index);

}  // namespace dev_server
