#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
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

// Player names by id, in id order, in one block: a getter looks up every player in view, and a
// frame after the last lookup a tree's scattered nodes would come from memory one at a time.
// Sorted, not hashed: the server picks the ids, and ids picked to share a hash bucket would
// make every lookup walk all of them.
class PlayerNames {
 public:
  using Entry = std::pair<std::uint64_t, std::string>;

  PlayerNames() = default;
  PlayerNames(std::initializer_list<Entry> entries) { assign(std::vector<Entry>(entries)); }

  // Of entries with the same id, the last one's name is kept.
  void assign(std::vector<Entry> entries) {
    std::ranges::stable_sort(entries, {}, &Entry::first);
    entries_.clear();
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (i + 1 < entries.size() && entries[i + 1].first == entries[i].first) continue;
      entries_.push_back(std::move(entries[i]));
    }
  }
  const std::string* find(std::uint64_t id) const {
    const auto found = std::ranges::lower_bound(entries_, id, {}, &Entry::first);
    return found != entries_.end() && found->first == id ? &found->second : nullptr;
  }
  void clear() { entries_.clear(); }
  std::size_t size() const { return entries_.size(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  std::vector<Entry> entries_;
};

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

// What one queue the scripts drain may hold. A server could otherwise fill memory for as long
// as the scripts do not take the queue; a game that takes its queues every frame never comes
// near these.
struct QueueLimits {
  std::size_t entries = 0;
  std::size_t bytes = 0;
};
inline constexpr QueueLimits ready_event_limits{32768, 32768 * sizeof(shared::GameEvent)};
inline constexpr QueueLimits text_queue_limits{4096, 1024 * 1024};

// What an entry of a drained queue holds: its record and the texts it owns.
inline std::size_t held_bytes(const shared::GameEvent&) { return sizeof(shared::GameEvent); }
inline std::size_t held_bytes(const std::string& text) { return sizeof(std::string) + text.size(); }
inline std::size_t held_bytes(const ChatLine& line) {
  return sizeof(ChatLine) + line.from.size() + line.to.size() + line.text.size();
}

// A queue the scripts drain, oldest first, that drops its oldest entries past its limits.
template <class T>
class DrainedQueue {
 public:
  explicit DrainedQueue(QueueLimits limits) : limits_(limits) {}

  // An entry that passes the byte limit by itself is dropped, and the others stay.
  void push(T entry) {
    const std::size_t held = held_bytes(entry);
    if (held > limits_.bytes) return;
    bytes_ += held;
    entries_.push_back(std::move(entry));
    while (!entries_.empty() && (entries_.size() > limits_.entries || bytes_ > limits_.bytes)) {
      bytes_ -= held_bytes(entries_.front());
      entries_.pop_front();
    }
  }
  // Everything, oldest first, leaving the queue empty.
  std::deque<T> take() {
    bytes_ = 0;
    return std::exchange(entries_, {});
  }
  void clear() {
    entries_.clear();
    bytes_ = 0;
  }

  const std::deque<T>& entries() const { return entries_; }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  std::size_t bytes() const { return bytes_; }

 private:
  QueueLimits limits_;
  std::deque<T> entries_;
  std::size_t bytes_ = 0;
};

// The state before any snapshot: a level-1 player at full health.
shared::PlayerState default_player_state();

// Where each entry of an interpolation window's newer snapshot stands in the older one, matched
// by id, or no_match. Made once for each pair of snapshots the window moves to and read by every
// view of the frame, so that matching costs the same whatever order or ids a server sends.
inline constexpr std::uint32_t no_match = 0xFFFFFFFF;
struct WindowMatches {
  std::uint64_t older_serial = 0;  // the pair, as snapshot serials
  std::uint64_t newer_serial = 0;
  // How many players, monsters and shots each of the two snapshots lists.
  std::array<std::size_t, 3> older_counts{};
  std::array<std::size_t, 3> newer_counts{};
  std::vector<std::uint32_t> players;
  std::vector<std::uint32_t> monsters;
  std::vector<std::uint32_t> shots;
};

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
  PlayerNames names;
  std::optional<shared::CharacterSheet> character;
  std::uint64_t character_version = 0;

  std::vector<std::uint64_t> group;
  DrainedQueue<std::string> notices{text_queue_limits};
  DrainedQueue<ChatLine> chat{text_queue_limits};
  DrainedQueue<std::string> group_invites{text_queue_limits};
  std::deque<PendingEvent> pending_events;
  DrainedQueue<shared::GameEvent> ready_events{ready_event_limits};

  std::deque<shared::Snapshot> snapshots;  // oldest first
  // Snapshots accepted since the node was made: the newest one's serial.
  std::uint64_t snapshots_accepted = 0;
  std::optional<WindowMatches> window_matches;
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
  std::uint64_t older_serial = 0;
  std::uint64_t newer_serial = 0;
};

std::optional<Window> interpolation_window(const NetClientState& state);
// Matches each entry of the newer snapshot with the same place in the older one when the ids
// agree there, else with the first entry of the older one with its id.
WindowMatches match_window(const Window& window);
// The frame's matches when they are for this window, else `fallback`, made here (for a state
// changed outside the frame).
const WindowMatches& matches_for(const NetClientState& state, const Window& window,
                                 WindowMatches& fallback);
// How far the local player has come through the current input step, 0 to 1.
float step_fraction(const NetClientState& state);
// The memory a snapshot takes once decoded: the record and the elements of its lists.
std::size_t decoded_bytes(const shared::Snapshot& snapshot);
// A player's name from the roster, or nothing.
const std::string* name_of(const NetClientState& state, std::uint64_t id);

}  // namespace client_ext
