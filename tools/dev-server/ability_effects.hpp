#pragma once

#include <span>
#include <vector>

#include "fights.hpp"
#include "player.hpp"
#include "shared/abilities.hpp"
#include "shared/map.hpp"
#include "zone.hpp"

namespace dev_server {

// Guard shares of the two guarding abilities, and what a shield or song is worth.
inline constexpr std::uint8_t taunt_guard_percent = 30;
inline constexpr std::uint8_t shield_wall_guard_percent = 60;
inline constexpr std::int32_t holy_shield_percent = 30;  // of the shielded one's health
inline constexpr std::int32_t stone_percent = 20;        // of each one's health, before bonuses
// Farthest a leap, a blink or an aimed blast reaches.
inline constexpr float leap_reach = 160.0f;
inline constexpr float blink_reach = 128.0f;
inline constexpr float aimed_reach = 192.0f;

// Carries out an ability that the movement step has just started for `user`: its hits, heals,
// guards, songs and jumps, with the numbers of the shared ability table. `allies` are the
// user's group members in the zone, the user among them.
void carry_out(shared::Ability ability, Player& user, std::span<Player* const> allies,
               ZoneState& zone, const shared::Map& map, Random& random, std::vector<Kill>& kills);

}  // namespace dev_server
