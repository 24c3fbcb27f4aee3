#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "shared/classes.hpp"
#include "shared/combat.hpp"
#include "shared/items.hpp"
#include "shared/map.hpp"

namespace dev_server {

using Random = std::mt19937;

// What a defeated monster leaves on the ground.
std::vector<shared::ItemStack> monster_drops(shared::MonsterKind kind, Random& random);

// What a chest holds for a player of `cls` in a zone of `min_level`: gold, a potion, and now and
// then a piece of gear of the zone's tier, made for the class.
std::vector<shared::ItemStack> chest_drops(std::uint8_t min_level, shared::Class cls,
                                           Random& random);

// Where a zone's chests stand: on the town's S marks after the first (the first is where
// players start), on the o marks, and in a zone with neither on the open tile nearest its middle.
std::vector<shared::Vec2> chest_spots(const shared::Map& map);

}  // namespace dev_server
