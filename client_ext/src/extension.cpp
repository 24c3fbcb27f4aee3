/*
 * Makes NetClient known to the engine and provides the entry point of the library. The engine
 * calls client_ext_entry first, which connects to the engine's functions and fills in the
 * initialization record with the two callbacks of ClientExtension. Those callbacks are then run
 * with a level: Scene completes the connection and registers the class, Editor loads its help
 * text, and other levels do nothing. Leaving the Scene level unregisters the class. Each step
 * relies on the one before it, so nothing may call the engine before the entry point has
 * connected.
 */
#include <string>
#include <string_view>

#include "engine/binding.hpp"
#include "engine/editor_help.hpp"

#include "client_ext/net_client.hpp"
#include "client_ext/state.hpp"
#include "shared/login.hpp"
#include "shared/map.hpp"
#include "shared/types.hpp"
#include "transport/platform.hpp"

namespace client_ext {

// The class reference, compiled in from doc_classes/NetClient.xml.
namespace class_reference {
// A const at namespace scope is private to its source file unless declared extern. Without the
// word, this would be a separate, empty view instead of the text defined elsewhere.
extern const std::string_view NetClient;
}  // namespace class_reference

namespace {

using engine::ClassBinder;

// The first string of each method is the name that scripts call, and the rest name its parameters
// in C++ order, so renaming or reordering them affects scripts and not just this code.
// answering_refused belongs to the method directly before it and sets the answer for a refused
// call, so the two must stay together. Such an answer fits what the method can normally return:
// get_my_id gives -1, just as it does while no id is known, and get_tile gives a wall. The last
// two steps bind NetClient::process, which runs the network frame, and NetClient::exit_tree, which
// leaves the server.
void register_net_client() {
  ClassBinder<NetClient>("NetClient", "Node")
      .method<&NetClient::check_name>("check_name", "name")
      .method<&NetClient::check_password>("check_password", "password")
      .method<&NetClient::password_key>("password_key", "name", "password")
      .method<&NetClient::connect_to_server>("connect_to_server", "address", "name", "key_hex",
                                             "girl")
      .method<&NetClient::set_input>("set_input", "dx", "dy", "attack", "dash")
      .method<&NetClient::set_aim>("set_aim", "angle", "distance")
      .method<&NetClient::get_skill_tree>("get_skill_tree")
      .method<&NetClient::learn_skill>("learn_skill", "key")
      .method<&NetClient::reset_skills>("reset_skills")
      .method<&NetClient::use_ability>("use_ability", "slot")
      .method<&NetClient::get_abilities>("get_abilities")
      .method<&NetClient::choose_class>("choose_class", "class")
      .method<&NetClient::get_classes>("get_classes")
      .method<&NetClient::get_shots>("get_shots")
      .method<&NetClient::leave_server>("leave_server")
      .method<&NetClient::has_lost_connection>("has_lost_connection")
      .method<&NetClient::get_rejected_reason>("get_rejected_reason")
      .method<&NetClient::is_in_game>("is_in_game")
      .method<&NetClient::is_connecting>("is_connecting")
      .method<&NetClient::get_my_id>("get_my_id")
      .answering_refused(-1)
      .method<&NetClient::get_ping_ms>("get_ping_ms")
      .method<&NetClient::get_local_player>("get_local_player")
      .method<&NetClient::get_other_players>("get_other_players")
      .method<&NetClient::get_character>("get_character")
      .method<&NetClient::get_npcs>("get_npcs")
      .method<&NetClient::get_npc_quests>("get_npc_quests", "npc_name")
      .method<&NetClient::accept_quest>("accept_quest", "quest")
      .method<&NetClient::hand_in_quest>("hand_in_quest", "quest")
      .method<&NetClient::abandon_quest>("abandon_quest", "quest")
      .method<&NetClient::get_talk_range>("get_talk_range")
      .answering_refused(talk_range)
      .method<&NetClient::get_character_version>("get_character_version")
      .method<&NetClient::use_item>("use_item", "slot")
      .method<&NetClient::drop_item>("drop_item", "slot")
      .method<&NetClient::unequip>("unequip", "slot")
      .method<&NetClient::buy>("buy", "kind")
      .method<&NetClient::sell>("sell", "slot", "count")
      .method<&NetClient::recall>("recall", "on")
      .method<&NetClient::buy_back>("buy_back", "index")
      .method<&NetClient::set_look>("set_look", "girl")
      .method<&NetClient::move_item>("move_item", "from", "to")
      .method<&NetClient::get_shop>("get_shop")
      .method<&NetClient::get_forge>("get_forge")
      .method<&NetClient::craft>("craft", "kind")
      .method<&NetClient::choose_arrows>("choose_arrows", "kind")
      .method<&NetClient::get_shopkeepers>("get_shopkeepers")
      .method<&NetClient::is_near_shop>("is_near_shop")
      .method<&NetClient::set_pvp>("set_pvp", "on")
      .method<&NetClient::set_talking>("set_talking", "on")
      .method<&NetClient::invite_to_group>("invite_to_group", "player_id")
      .method<&NetClient::answer_invite>("answer_invite", "accept")
      .method<&NetClient::leave_group>("leave_group")
      .method<&NetClient::get_group>("get_group")
      .method<&NetClient::take_group_invites>("take_group_invites")
      .method<&NetClient::drink_potion>("drink_potion", "kind")
      .method<&NetClient::take_notices>("take_notices")
      .method<&NetClient::take_chat>("take_chat")
      .method<&NetClient::say>("say", "channel", "to", "text")
      .method<&NetClient::get_ground_items>("get_ground_items")
      .method<&NetClient::get_monsters>("get_monsters")
      .method<&NetClient::get_chests>("get_chests")
      .method<&NetClient::open_chest>("open_chest", "chest_id")
      .method<&NetClient::get_chest_range>("get_chest_range")
      .answering_refused(chest_range)
      .method<&NetClient::get_boss_countdowns>("get_boss_countdowns")
      .method<&NetClient::take_events>("take_events")
      .method<&NetClient::get_map_width>("get_map_width")
      .method<&NetClient::get_map_height>("get_map_height")
      .method<&NetClient::get_tile>("get_tile", "x", "y")
      .answering_refused(shared::Tile::Wall)
      .method<&NetClient::get_spikes>("get_spikes")
      .method<&NetClient::get_blasts>("get_blasts")
      .method<&NetClient::get_zone_version>("get_zone_version")
      .method<&NetClient::get_zone_info>("get_zone_info")
      .method<&NetClient::get_find_spots>("get_find_spots")
      .method<&NetClient::get_portals>("get_portals")
      .method<&NetClient::get_death_pile>("get_death_pile")
      .method<&NetClient::get_players_online>("get_players_online")
      .method<&NetClient::get_player_name>("get_player_name", "player_id")
      .method<&NetClient::find_player>("find_player", "name")
      .answering_refused(-1)
      .method<&NetClient::get_next_quest>("get_next_quest")
      .method<&NetClient::get_game_version>("get_game_version")
      .answering_refused(shared::login::game_version)
      .method<&NetClient::get_tile_size>("get_tile_size")
      .answering_refused(shared::tile_size)
      .frame_step<&NetClient::process>()
      .exit_step<&NetClient::exit_tree>();
}

// The library object: no state of its own; it registers NetClient at the Scene level and hands
// its class reference to the editor's Help at the Editor level.
struct ClientExtension {
  // Called with the level being entered. The functions are static because the engine gets them as
  // plain function pointers, and the unnamed first parameter is the userdata, which the entry
  // point sets to null.
  static void initialize(void*, engine::api::InitializationLevel level) {
    if (level == engine::api::InitializationLevel::Editor) {
      engine::load_editor_help(class_reference::NetClient);
      return;
    }
    if (level != engine::api::InitializationLevel::Scene) return;
    std::string missing;
    // The entry point made only the first part of the connection; the rest has to succeed before a
    // class can be registered. On failure the library stays loaded, but without NetClient, and the
    // message names what was lacking.
    if (!engine::finish_connection(&missing)) {
      engine::print_error("NetClient not registered: the engine lacks " + missing);
      return;
    }
    register_net_client();
  }
  // Undoes the registration made at the Scene level and ignores the other levels. The name must
  // match the one given to ClassBinder.
  static void deinitialize(void*, engine::api::InitializationLevel level) {
    if (level == engine::api::InitializationLevel::Scene) engine::unregister_class("NetClient");
  }
};

}  // namespace
}  // namespace client_ext

// C linkage keeps the exported name unmangled, so that it can be looked up by this exact name. The
// answer is 1 on success and 0 when the library can't be used.
extern "C" PLATFORM_EXPORT engine::api::Bool client_ext_entry(
    engine::api::GetProcAddress get_proc_address, engine::api::LibraryPtr library,
    engine::api::Initialization* initialization) {
  // Checked before connecting, since without the record there is nowhere to put the callbacks.
  if (!initialization) return 0;
  std::string missing;
  if (!engine::connect(get_proc_address, library, &missing)) {
    // Printed only if the engine offers printing at all.
    engine::print_error("client_ext not loaded: the engine lacks " + missing);
    return 0;
  }
  // The record is filled in only after connecting has succeeded, so a refused load leaves it as it
  // was. Scene is the lowest level that has work to do here.
  initialization->minimum_level = engine::api::InitializationLevel::Scene;
  // ClientExtension keeps no state, and its callbacks ignore this pointer.
  initialization->userdata = nullptr;
  initialization->initialize = &client_ext::ClientExtension::initialize;
  initialization->deinitialize = &client_ext::ClientExtension::deinitialize;
  return 1;
}

// The engine finds the entry point by name, where no compiler compares the signatures. This check
// turns a mismatch into a build error instead of a bad call at load time.
static_assert(std::is_same_v<decltype(&client_ext_entry), engine::api::EntryFunction>);
