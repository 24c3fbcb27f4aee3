#pragma once

#include <cstdint>
#include <string_view>

#include "client_ext/state.hpp"
#include "engine/variant.hpp"

// What the scripts see of the zone and everything in it. Each view builds fresh engine values from
// the state record and leaves the record as it was.
namespace client_ext::views {

using engine::Array;
using engine::Dictionary;
using engine::PackedVector2Array;
using engine::String;
using engine::TypedArray;

// One player as the scripts draw them: at `pos`, a share `f` (0 to 1) into the current step.
Dictionary player_dict(const ViewKeys& keys, const shared::PlayerState& player, shared::Vec2 pos,
                       float f);
Dictionary telegraph_dict(const ViewKeys& keys, const shared::Telegraph& telegraph);
// Empty for a number past the quest table.
Dictionary quest_dict(const NetClientState& state, std::uint16_t n);

// Players.
Dictionary local_player(const NetClientState& state);
Dictionary other_players(const NetClientState& state);
Array players_online(const NetClientState& state);
String player_name(const NetClientState& state, std::int64_t id);
// -1 when no player has that name, case and surrounding white space aside.
std::int64_t find_player(const NetClientState& state, std::string_view name);

// Quest givers and the quest chain.
TypedArray<Dictionary> npcs(const NetClientState& state);
TypedArray<Dictionary> npc_quests(const NetClientState& state, std::string_view npc);
Dictionary next_quest(const NetClientState& state);
TypedArray<Dictionary> find_spots(const NetClientState& state);

// The current zone.
Dictionary zone_info(const NetClientState& state);
std::int32_t map_width(const NetClientState& state);
std::int32_t map_height(const NetClientState& state);
// The tile kind number; a wall outside the map.
std::int32_t tile(const NetClientState& state, std::int32_t x, std::int32_t y);
PackedVector2Array shopkeepers(const NetClientState& state);
bool near_shop(const NetClientState& state);
TypedArray<Dictionary> portals(const NetClientState& state);

// Monsters, shots and world objects.
Dictionary monsters(const NetClientState& state);
Dictionary shots(const NetClientState& state);
TypedArray<Dictionary> spikes(const NetClientState& state);
TypedArray<Dictionary> blasts(const NetClientState& state);
Dictionary chests(const NetClientState& state);
Dictionary death_pile(const NetClientState& state);
// Counts down from the newest snapshot's figures by the time passed since it arrived.
TypedArray<Dictionary> boss_countdowns(const NetClientState& state, Clock::time_point now);

}  // namespace client_ext::views
