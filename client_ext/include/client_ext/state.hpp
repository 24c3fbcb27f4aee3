#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "client_ext/view_keys.hpp"
#include "shared/character.hpp"
#include "shared/map.hpp"
#include "shared/movement.hpp"
#include "shared/wire.hpp"
#include "transport/channel.hpp"
#include "transport/netcode_transport.hpp"

namespace client_ext {

using Clock = std::chrono::steady_clock;

inline constexpr float tick_rate = 30.0f;
inline constexpr float input_step = 1.0f / 30.0f;
inline constexpr float step_accumulator_cap = 8.0f / 30.0f;
inline constexpr std::size_t input_history_cap = 120;
inline constexpr std::size_t inputs_per_message = 4;
inline constexpr std::size_t snapshot_buffer_cap = 32;
// Memory the buffered snapshots may take once decoded, which is several times what they take on
// the wire; past it the oldest are dropped, the newest always kept.
inline constexpr std::size_t snapshot_buffer_byte_limit = 64 * 1024 * 1024;
inline constexpr float interpolation_delay = 3.0f;  // ticks
inline constexpr float clock_correction = 0.05f;
inline constexpr float clock_jump = 5.0f;  // ticks
// The render clock runs behind the newest snapshot and gets ahead of it only while snapshots
// fail to arrive; an event stamped more than this many ticks (three seconds) after the newest
// snapshot is not waiting for it and is due at once.
inline constexpr std::uint32_t event_lead_limit = 90;
// Memory the events waiting for the render clock may take, a channel's limit; past it the oldest
// are released early.
inline constexpr std::size_t pending_events_byte_limit = transport::channel::channel_memory_limit;
// Distances in world units within which the scripts offer talking to an NPC and opening a chest.
inline constexpr float talk_range = 64.0f;
inline constexpr float chest_range = 48.0f;

// The live link to the server: the channel layer inside the netcode transport and its socket.
struct Connection {
  enum class Status : std::uint8_t { Connecting, Connected, Disconnected };

  transport::channel::Endpoint channel;
  transport::netcode::ClientTransport transport;

  Status status() const;
  // Seconds; 0 until the channel layer has measured one.
  double round_trip_time() const { return channel.round_trip_time(); }
};

struct ChatLine {
  shared::ChatChannel channel;
  std::string from;
  std::string to;  // empty unless whispered
  std::string text;
};

struct PendingEvent {
  std::uint32_t tick = 0;
  shared::GameEvent event;
};

// The state before any snapshot: a level-1 player at full health.
shared::PlayerState default_player_state();

// Everything one node knows. The frame loop is the only writer apart from the few fields the
// script methods set (held input, latches, drained queues, queued requests).
struct NetClientState {
  std::unique_ptr<Connection> connection;
  std::optional<std::uint64_t> my_id;
  std::optional<std::string> rejected_reason;

  std::vector<shared::Map> zones;
  std::size_t current_zone = 0;
  std::uint64_t zone_version = 0;

  std::vector<shared::RosterEntry> roster;
  std::unordered_map<std::uint64_t, std::string> names;
  std::optional<shared::CharacterSheet> character;
  std::uint64_t character_version = 0;

  std::vector<std::uint64_t> group;
  std::vector<std::string> notices;
  std::vector<ChatLine> chat;
  std::vector<std::string> group_invites;
  std::deque<PendingEvent> pending_events;
  std::vector<shared::GameEvent> ready_events;

  std::deque<shared::Snapshot> snapshots;  // oldest first
  // Not state: what `snapshots` takes once decoded, kept up by apply_snapshot so that a frame
  // does not walk the whole buffer, and the storage of the snapshot dropped last, which the next
  // one is decoded into.
  std::size_t snapshot_bytes = 0;
  shared::Snapshot spare_snapshot;
  std::optional<std::uint32_t> last_snapshot_tick;
  std::optional<Clock::time_point> last_snapshot_time;
  // In ticks; 64-bit, as a 32-bit float stops adding up frames once ticks pass 2^24.
  std::optional<double> render_tick;

  shared::Input held_input;  // its seq and ability stay 0
  bool attack_latch = false;
  bool dash_latch = false;
  std::uint8_t pending_ability = 0;  // slot 1 to 4, 0 for none
  std::uint32_t input_seq = 0;
  float step_accumulator = 0.0f;            // seconds
  std::deque<shared::Input> input_history;  // sent, not yet acknowledged; oldest first
  shared::PlayerState previous_state = default_player_state();
  shared::PlayerState predicted_state = default_player_state();
  bool in_game = false;

  // Not state: the views' keys, made with the record and kept for its life.
  ViewKeys keys;

  const shared::Map& map() const { return zones[current_zone]; }
  bool connected() const;
};

// The newest snapshots on either side of the render clock, and how far between them it stands.
struct Window {
  const shared::Snapshot* older = nullptr;
  const shared::Snapshot* newer = nullptr;
  float t = 1.0f;
};

std::optional<Window> interpolation_window(const NetClientState& state);
// How far the local player has come through the current input step, 0 to 1.
float step_fraction(const NetClientState& state);
// The memory a snapshot takes once decoded: the record and the elements of its lists.
std::size_t decoded_bytes(const shared::Snapshot& snapshot);
// A player's name from the roster, or nothing.
const std::string* name_of(const NetClientState& state, std::uint64_t id);

}  // namespace client_ext
