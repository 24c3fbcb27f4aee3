/*
 * Gives the game's scripts one flat object over the client's state record. Held controls and
 * requests carry script input in, the take methods hand over queued items, and the const getters
 * report on the connection, the world and the character. Its data are the state record and a
 * clock, and the rules over that record are declared as free functions in frame.hpp and the two
 * view headers, which take the state as an argument. Progress between calls depends on process
 * running once per frame.
 */
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "client_ext/state.hpp"
#include "engine/variant.hpp"

namespace client_ext {

using engine::Array;
using engine::Dictionary;
using engine::PackedInt64Array;
using engine::PackedStringArray;
using engine::PackedVector2Array;
using engine::String;
using engine::TypedArray;

// The engine class the game's scripts place in their tree. Each member below is one script
// method; the registration in extension.cpp binds them in the scripts' order.
class NetClient {
 public:
  using MonotonicClock = std::function<Clock::time_point()>;

  NetClient();

  // Engine callbacks: once per frame while in the tree, and on leaving the tree.
  void process(double delta);
  void exit_tree();

  const NetClientState& state() const { return state_; }
  // Writing through this bypasses the bookkeeping of the frame functions. Whoever changes the
  // buffered snapshots has to keep snapshot_bytes in step with them.
  NetClientState& state() { return state_; }
  // Tests replace the monotonic clock to make the render clock exact.
  void set_clock(MonotonicClock clock) { clock_ = std::move(clock); }

  // Login and connection.
  String check_name(const String& name) const;
  String check_password(const String& password) const;
  String password_key(const String& name, const String& password) const;
  // Takes a key as text and not the password, and password_key needs the name too, so a key
  // belongs with the name it was made for.
  bool connect_to_server(const String& address, const String& name, const String& key_hex,
                         bool girl);
  void leave_server();
  bool has_lost_connection() const;
  String get_rejected_reason() const;
  bool is_in_game() const;
  bool is_connecting() const;
  std::int64_t get_my_id() const;
  double get_ping_ms() const;
  std::int64_t get_game_version() const;

  // Held controls.
  void set_input(std::int32_t dx, std::int32_t dy, bool attack, bool dash);
  void set_aim(float angle, float distance);
  // The state has room for one pending ability, slot 1 to 4 with 0 for none, so presses do not
  // queue up.
  void use_ability(std::int32_t slot);

  // Requests to the server.
  void learn_skill(const String& key);
  // Returns nothing, so a script gets no sign here when send_request drops a request made outside
  // the game.
  void reset_skills();
  void choose_class(const String& class_key);
  void accept_quest(std::int64_t quest);
  void hand_in_quest(std::int64_t quest);
  void abandon_quest(std::int64_t quest);
  void use_item(std::int32_t slot);
  void drop_item(std::int32_t slot);
  void unequip(const String& slot);
  void buy(std::int32_t kind);
  void sell(std::int32_t slot, std::int32_t count);
  void recall(bool on);
  void buy_back(std::int32_t index);
  void set_look(bool girl);
  void move_item(std::int32_t from, std::int32_t to);
  void craft(std::int32_t kind);
  void choose_arrows(std::int32_t kind);
  void set_pvp(bool on);
  void set_talking(bool on);
  void invite_to_group(std::int64_t player_id);
  void answer_invite(bool accept);
  void leave_group();
  // The one request in this group that returns a value.
  bool drink_potion(std::int32_t kind);
  void say(const String& channel, const String& to, const String& text);
  void open_chest(std::int64_t chest_id);

  // Queues.
  PackedInt64Array get_group() const;
  PackedStringArray take_group_invites();
  // Not const, because taking empties the queue: a second call straight after finds nothing. If
  // scripts stop taking, the oldest texts are lost past 4096 entries or 1 MiB.
  PackedStringArray take_notices();
  TypedArray<Dictionary> take_chat();
  // Events wait in pending_events until the render clock lets them through to ready_events, so
  // they turn up in time with the delayed picture and not on arrival.
  TypedArray<Dictionary> take_events();

  // The world.
  Dictionary get_local_player() const;
  Dictionary get_other_players() const;
  TypedArray<Dictionary> get_npcs() const;
  TypedArray<Dictionary> get_npc_quests(const String& npc_name) const;
  float get_talk_range() const;
  PackedVector2Array get_shopkeepers() const;
  bool is_near_shop() const;
  Dictionary get_shots() const;
  Dictionary get_monsters() const;
  Dictionary get_chests() const;
  float get_chest_range() const;
  // The view behind this needs the current time as well as the state, so its figures change
  // between snapshots.
  TypedArray<Dictionary> get_boss_countdowns() const;
  std::int32_t get_map_width() const;
  std::int32_t get_map_height() const;
  std::int32_t get_tile(std::int32_t x, std::int32_t y) const;
  TypedArray<Dictionary> get_spikes() const;
  TypedArray<Dictionary> get_blasts() const;
  std::int64_t get_zone_version() const;
  Dictionary get_zone_info() const;
  TypedArray<Dictionary> get_find_spots() const;
  TypedArray<Dictionary> get_portals() const;
  Dictionary get_death_pile() const;
  Array get_players_online() const;
  String get_player_name(std::int64_t player_id) const;
  std::int64_t find_player(const String& name) const;
  Dictionary get_next_quest() const;
  float get_tile_size() const;

  // The character.
  Dictionary get_skill_tree() const;
  TypedArray<Dictionary> get_abilities() const;
  TypedArray<Dictionary> get_classes() const;
  Dictionary get_character() const;
  std::int64_t get_character_version() const;
  TypedArray<Dictionary> get_shop() const;
  TypedArray<Dictionary> get_forge() const;
  Dictionary get_ground_items() const;

 private:
  // Owns the connection through a unique_ptr, which makes NetClient impossible to copy.
  NetClientState state_;
  // Steady time, so a change of the system's date does not disturb it. A replacement has to hold a
  // callable, as calling an empty std::function throws.
  MonotonicClock clock_ = [] { return Clock::now(); };
};

}  // namespace client_ext
