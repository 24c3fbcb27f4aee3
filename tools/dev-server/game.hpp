#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fights.hpp"
#include "player.hpp"
#include "shared/character.hpp"
#include "shared/login.hpp"
#include "shared/map.hpp"
#include "shared/movement.hpp"
#include "shared/wire.hpp"
#include "social.hpp"
#include "texts.hpp"
#include "zone.hpp"

namespace dev_server {

inline constexpr std::uint32_t game_version = 30;
inline constexpr std::uint32_t ticks_per_second = 30;
// A flood of inputs is applied over several ticks rather than all in one.
inline constexpr std::size_t max_inputs_per_tick = 8;
// Inputs waiting to be applied; further ones are dropped until the queue drains.
inline constexpr std::size_t max_pending_inputs = 64;
// A refused client stays connected this long, so that the refusal reaches it before the end.
inline constexpr std::uint32_t rejected_linger_ticks = 2 * ticks_per_second;
// Health comes back once a second, after this long without being hurt.
inline constexpr std::uint32_t regen_delay_ticks = 5 * ticks_per_second;
inline constexpr std::uint32_t default_seed = 12;
// The highest level a character can reach: the first that needs no more experience.
inline constexpr std::uint8_t top_level = 30;
// The records of requests and of missed inputs keep this many each; past it, the older half goes.
inline constexpr std::size_t max_recorded_requests = 1 << 16;
// Walking this close to loot picks it up.
inline constexpr float pickup_range = 20.0f;
inline constexpr float chest_range = 48.0f;
// A potion's wait before the next, and a recall's channel, in steps.
inline constexpr std::uint16_t potion_wait_steps = 90;
inline constexpr std::uint16_t recall_steps = 90;
// Inputs of one client that the game passed over: it applied a later one first, so these will
// never be applied. Sequence numbers, both ends included.
struct MissedInputs {
  std::size_t slot = 0;
  std::uint32_t first = 0;
  std::uint32_t last = 0;

  friend bool operator==(const MissedInputs&, const MissedInputs&) = default;
};

// A message for the client in one slot.
struct Outgoing {
  std::size_t slot = 0;
  shared::ServerMessage message;

  friend bool operator==(const Outgoing&, const Outgoing&) = default;
};

// A request from the client in one slot.
struct Request {
  std::size_t slot = 0;
  shared::ClientMessage message;
};

// The game, apart from the network: it is told who joined and left and what they sent, runs one
// tick at a time, and hands out the messages to send, the clients to drop and log lines.
class DevGame {
 public:
  // `seed` drives every roll: monster roams, damage, loot.
  explicit DevGame(std::vector<shared::Map> zones, std::uint32_t seed = default_seed);
  DevGame();

  // A client whose netcode connection is up; its login is checked at once.
  void join(std::size_t slot, const shared::login::UserData& user_data);
  void leave(std::size_t slot);
  void receive(std::size_t slot, const shared::ClientMessage& message);
  // Applies the inputs that arrived, runs the zones, then sends every player the events and a
  // snapshot of its zone.
  void tick();
  // Fills the start zone with scripted players, who walk about and appear to clients like any
  // other player, and with monsters standing among them.
  void fill_busy_zone();
  // For trying out what comes later in the game: new characters start at this level (1 to
  // top_level) with no experience, their skill points unspent. Characters already made keep theirs.
  void set_start_level(std::uint8_t level);

  std::vector<Outgoing> take_outgoing();
  // Slots the network side should disconnect.
  std::vector<std::size_t> take_disconnects();
  std::vector<std::string> take_log();

  const Player* player(std::size_t slot) const;
  // For tests and tools that set a scene up.
  Player* player(std::size_t slot);
  // Every request (anything but inputs) received from a logged-in player, in arrival order.
  const std::vector<Request>& requests() const { return requests_; }
  // Every run of inputs passed over, in the order it happened: what a client predicted with
  // them cannot match what the game did without them.
  const std::vector<MissedInputs>& missed_inputs() const { return missed_inputs_; }
  const Groups& groups() const { return groups_; }
  std::uint32_t current_tick() const { return tick_; }
  std::size_t players_online() const { return players_.size(); }
  const std::vector<shared::Map>& zones() const { return zones_; }
  ZoneState& zone(std::uint8_t number) { return zone_states_.at(number); }
  // Where new players and those who fall appear.
  shared::Vec2 start_point() const { return start_point_; }

 private:
  std::optional<std::string> refusal(const shared::login::UserData& user_data) const;
  void refuse(std::size_t slot, const std::string& reason);
  void admit(std::size_t slot, std::string name, const shared::login::Key& key, bool girl);
  Player new_player(std::string name, const shared::login::Key& key, bool girl);
  std::optional<std::size_t> slot_named(const std::string& name) const;
  void queue_inputs(Player& player, const std::vector<shared::Input>& inputs);
  void apply_inputs(Player& player);
  void apply_input(Player& player, const shared::Input& input);
  std::optional<shared::Ability> started_ability(
      const Player& player, const std::array<std::uint16_t, 4>& cooldowns_before,
      const shared::Input& input) const;
  std::vector<Player*> allies_of(Player& player);
  void follow_door(Player& player);
  void step_bots();
  void step_zone(std::uint8_t number);
  void land(std::uint8_t zone, const Landed& landed);
  void settle(std::uint8_t zone, std::vector<Kill>& kills);
  void reward_kill(Player& player, const Kill& kill);
  void step_timers(Player& player);
  void regenerate(Player& player);
  Player* player_with_id(std::uint64_t id);
  void fall(Player& player);
  void pick_up(Player& player);
  bool take_item(Player& player, GroundItem& item, ZoneState& zone);
  void check_goals(Player& player);
  void send_events();
  void flush_sheets();
  shared::Snapshot zone_snapshot(std::uint8_t number) const;
  void see_as(const Player& player, shared::Snapshot& snapshot) const;
  void move_to_zone(Player& player, std::uint8_t zone, shared::Vec2 pos);
  void record(std::size_t slot, const shared::ClientMessage& message);
  void handle(Player& player, const shared::client::Inputs& inputs);
  void handle(Player& player, const shared::client::UseItem& request);
  void handle(Player& player, const shared::client::DropItem& request);
  void handle(Player& player, const shared::client::Unequip& request);
  void handle(Player& player, const shared::client::Buy& request);
  void handle(Player& player, const shared::client::Sell& request);
  void handle(Player& player, const shared::client::SetLook& request);
  void handle(Player& player, const shared::client::MoveItem& request);
  void handle(Player& player, const shared::client::SetPvp& request);
  void handle(Player& player, const shared::client::SetTalking& request);
  void handle(Player& player, const shared::client::InviteToGroup& request);
  void handle(Player& player, const shared::client::AnswerInvite& request);
  void handle(Player& player, const shared::client::LeaveGroup& request);
  void handle(Player& player, const shared::client::OpenChest& request);
  void handle(Player& player, const shared::client::AcceptQuest& request);
  void handle(Player& player, const shared::client::HandInQuest& request);
  void handle(Player& player, const shared::client::AbandonQuest& request);
  void handle(Player& player, const shared::client::ChooseClass& request);
  void handle(Player& player, const shared::client::LearnSkill& request);
  void handle(Player& player, const shared::client::ResetSkills& request);
  void handle(Player& player, const shared::client::Craft& request);
  void handle(Player& player, const shared::client::ChooseArrows& request);
  void handle(Player& player, const shared::client::Chat& request);
  void handle(Player& player, const shared::client::BuyBack& request);
  void handle(Player& player, const shared::client::Recall& request);
  void drink(Player& player, std::size_t slot);
  // Sends the refusal as a notice, or marks the sheet as changed.
  void answer(Player& player, const std::expected<void, std::string>& result);
  bool at_shop(const Player& player);
  void leave_group(Player& player);
  void send_group(const std::vector<std::uint64_t>& members);
  void send_roster();
  void send_snapshots();
  void drop_lingering();
  void send(std::size_t slot, shared::ServerMessage message);
  void notice(const Player& player, std::string text);
  void log(std::string line);

  std::vector<shared::Map> zones_;
  std::vector<ZoneState> zone_states_;
  shared::Vec2 start_point_{};
  Random random_;
  std::vector<Kill> kills_;
  Groups groups_;
  std::map<std::size_t, Player> players_;  // by slot
  std::vector<Player> bots_;               // scripted, with no client behind them
  // Refused clients and the ticks until they are dropped.
  std::map<std::size_t, std::uint32_t> rejected_;
  std::uint8_t start_level_ = 1;
  std::uint64_t next_id_ = 1;
  std::uint32_t tick_ = 0;
  std::vector<Outgoing> outgoing_;
  std::vector<Request> requests_;
  std::vector<MissedInputs> missed_inputs_;
  std::vector<std::size_t> disconnects_;
  std::vector<std::string> log_;
};

}  // namespace dev_server
