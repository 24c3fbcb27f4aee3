#include "client_ext/net_client.hpp"

#include "shared/types.hpp"

namespace client_ext {

Dictionary NetClient::get_local_player() const { return {}; }
Dictionary NetClient::get_other_players() const { return {}; }
TypedArray<Dictionary> NetClient::get_npcs() const { return {}; }
TypedArray<Dictionary> NetClient::get_npc_quests(const String&) const { return {}; }
float NetClient::get_talk_range() const { return talk_range; }
PackedVector2Array NetClient::get_shopkeepers() const { return {}; }
bool NetClient::is_near_shop() const { return false; }
Dictionary NetClient::get_shots() const { return {}; }
Dictionary NetClient::get_monsters() const { return {}; }
Dictionary NetClient::get_chests() const { return {}; }
float NetClient::get_chest_range() const { return chest_range; }
TypedArray<Dictionary> NetClient::get_boss_countdowns() const { return {}; }
std::int32_t NetClient::get_map_width() const { return 0; }
std::int32_t NetClient::get_map_height() const { return 0; }
std::int32_t NetClient::get_tile(std::int32_t, std::int32_t) const { return 0; }
TypedArray<Dictionary> NetClient::get_spikes() const { return {}; }
TypedArray<Dictionary> NetClient::get_blasts() const { return {}; }
std::int64_t NetClient::get_zone_version() const {
  return static_cast<std::int64_t>(state_.zone_version);
}
Dictionary NetClient::get_zone_info() const { return {}; }
TypedArray<Dictionary> NetClient::get_find_spots() const { return {}; }
TypedArray<Dictionary> NetClient::get_portals() const { return {}; }
Dictionary NetClient::get_death_pile() const { return {}; }
Array NetClient::get_players_online() const { return {}; }
String NetClient::get_player_name(std::int64_t) const { return {}; }
std::int64_t NetClient::find_player(const String&) const { return -1; }
Dictionary NetClient::get_next_quest() const { return {}; }
float NetClient::get_tile_size() const { return shared::tile_size; }

}  // namespace client_ext
