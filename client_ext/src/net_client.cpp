#include "client_ext/net_client.hpp"

#include <chrono>
#include <string_view>
#include <type_traits>
#include <utility>

#include "client_ext/frame.hpp"
#include "shared/zones.hpp"

namespace client_ext {
namespace {

namespace channel = transport::channel;

void apply_roster(NetClientState& state, std::vector<shared::RosterEntry> roster) {
  state.roster = std::move(roster);
  std::vector<PlayerNames::Entry> names;
  names.reserve(state.roster.size());
  for (const auto& entry : state.roster) names.emplace_back(entry.id, entry.name);
  state.names.assign(std::move(names));
}

void receive_reliable(NetClientState& state) {
  auto& endpoint = state.connection->channel;
  while (auto bytes = endpoint.receive_message(channel::reliable_ordered_channel)) {
    if (auto message = shared::wire::decode<shared::ServerMessage>(*bytes)) {
      apply_message(state, std::move(*message));
    }
  }
}

// Only snapshots travel unreliably; anything else there is dropped. Each is decoded into the
// storage of the snapshot that left the buffer last, so that a steady stream allocates nothing.
void receive_snapshots(NetClientState& state, Clock::time_point now) {
  auto& endpoint = state.connection->channel;
  while (auto bytes = endpoint.receive_message(channel::unreliable_channel)) {
    shared::ServerMessage message(std::in_place_type<shared::server::Snapshot>,
                                  std::exchange(state.spare_snapshot, {}));
    if (!shared::wire::decode_into(*bytes, message)) continue;
    if (auto* snapshot = std::get_if<shared::server::Snapshot>(&message)) {
      apply_snapshot(state, std::move(snapshot->snapshot), now);
    }
  }
}

void change_zone(NetClientState& state, std::size_t zone) {
  state.current_zone = zone;
  ++state.zone_version;
  state.snapshots.clear();
  state.render_tick.reset();
  state.pending_events.clear();
  state.in_game = false;
}

const shared::PlayerState* own_entry(const shared::Snapshot& snapshot, std::uint64_t my_id) {
  for (const auto& [id, player] : snapshot.players) {
    if (id == my_id) return &player;
  }
  return nullptr;
}

// Adds up a snapshot's memory over its field list, so that a field added later is counted too.
struct SnapshotSizer {
  std::size_t bytes = sizeof(shared::Snapshot);

  template <class T>
  void operator()(std::string_view, const T& field) {
    if constexpr (shared::wire::IsVector<T>::value) {
      // Elements that own no memory of their own, so that the capacity tells it all.
      static_assert(std::is_trivially_destructible_v<typename T::value_type>);
      bytes += field.capacity() * sizeof(typename T::value_type);
    } else {
      static_assert(std::is_trivially_destructible_v<T>);
    }
  }
};

// Appends an accepted snapshot and keeps at most 32, fewer when crowded zones would make them
// hold more than their byte limit; the newest stays whatever its size. A buffer emptied elsewhere
// (a zone change, a connect) starts the count afresh with its first snapshot.
void buffer_snapshot(NetClientState& state, shared::Snapshot snapshot) {
  auto& snapshots = state.snapshots;
  const std::size_t held_before = snapshots.empty() ? 0 : state.snapshot_bytes;
  snapshots.push_back(std::move(snapshot));
  state.snapshot_bytes = held_before + decoded_bytes(snapshots.back());
  while (snapshots.size() > snapshot_buffer_cap ||
         (snapshots.size() > 1 && state.snapshot_bytes > snapshot_buffer_byte_limit)) {
    state.snapshot_bytes -= decoded_bytes(snapshots.front());
    state.spare_snapshot = std::move(snapshots.front());
    snapshots.pop_front();
  }
}

// The channel layer can fail on its own (a packet it cannot read or write, its memory limit), in
// a frame or in a script call between frames. The netcode connection must not outlive it, or the
// server holds the player until its timeout: the one disconnect packet goes out at once.
void end_after_channel_failure(Connection& connection) {
  const auto& reason = connection.channel.disconnect_reason();
  if (!reason || reason->kind == transport::channel::Disconnect::Kind::EndedByTransport) return;
  connection.transport.disconnect();
}

// Steps 4 to 11 of a frame on a live connection.
void run_frame(NetClientState& state, double delta, Clock::time_point now) {
  auto& connection = *state.connection;
  connection.channel.update(std::chrono::duration_cast<transport::channel::Duration>(
      std::chrono::duration<double>(delta)));
  if (!connection.transport.update(delta, connection.channel)) {
    if (!connection.channel.is_disconnected()) connection.channel.disconnect_due_to_transport();
    return;
  }
  receive_reliable(state);
  receive_snapshots(state, now);
  if (state.in_game && state.connected()) run_input_steps(state, static_cast<float>(delta));
  advance_render_clock(state, delta, now);
  update_window_matches(state);
  release_events(state);
  (void)connection.transport.send_packets(connection.channel);
}

}  // namespace

shared::PlayerState default_player_state() {
  shared::PlayerState state;
  state.hp = 100;
  state.max_hp = 100;
  state.level = 1;
  return state;
}

Connection::Status Connection::status() const {
  switch (transport.status()) {
    case transport::netcode::ConnectionStatus::Connecting:
      return channel.is_disconnected() ? Status::Disconnected : Status::Connecting;
    case transport::netcode::ConnectionStatus::Connected:
      return channel.is_disconnected() ? Status::Disconnected : Status::Connected;
    case transport::netcode::ConnectionStatus::Disconnected:
      break;
  }
  return Status::Disconnected;
}

bool NetClientState::connected() const {
  return connection && connection->status() == Connection::Status::Connected;
}

std::size_t decoded_bytes(const shared::Snapshot& snapshot) {
  SnapshotSizer sizer;
  shared::wire::fields(sizer, snapshot);
  return sizer.bytes;
}

const std::string* name_of(const NetClientState& state, std::uint64_t id) {
  return state.names.find(id);
}

void apply_message(NetClientState& state, shared::ServerMessage message) {
  namespace server = shared::server;
  std::visit(
      [&](auto&& m) {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, server::Welcome>) {
          state.my_id = m.id;
        } else if constexpr (std::is_same_v<M, server::Rejected>) {
          state.rejected_reason = std::move(m.reason);
        } else if constexpr (std::is_same_v<M, server::Roster>) {
          apply_roster(state, std::move(m.players));
        } else if constexpr (std::is_same_v<M, server::Events>) {
          for (auto& event : m.events) state.pending_events.push_back({m.tick, std::move(event)});
        } else if constexpr (std::is_same_v<M, server::Character>) {
          state.character = std::move(m.sheet);
          ++state.character_version;
        } else if constexpr (std::is_same_v<M, server::Notice>) {
          state.notices.push(std::move(m.text));
        } else if constexpr (std::is_same_v<M, server::Chat>) {
          state.chat.push({m.channel, std::move(m.from), std::move(m.to), std::move(m.text)});
        } else if constexpr (std::is_same_v<M, server::GroupInvite>) {
          state.group_invites.push(std::move(m.from));
        } else if constexpr (std::is_same_v<M, server::Group>) {
          state.group = std::move(m.members);
        }
        // Snapshots count only on the unreliable channel.
      },
      std::move(message));
}

void apply_snapshot(NetClientState& state, shared::Snapshot snapshot, Clock::time_point now) {
  if (!state.my_id) return;
  if (state.last_snapshot_tick && snapshot.tick <= *state.last_snapshot_tick) return;
  state.last_snapshot_tick = snapshot.tick;

  if (snapshot.zone != state.current_zone && snapshot.zone < state.zones.size()) {
    change_zone(state, snapshot.zone);
  }
  if (const auto* own = own_entry(snapshot, *state.my_id)) {
    if (state.in_game) {
      reconcile(state, *own, snapshot.ack);
    } else {
      state.previous_state = *own;
      state.predicted_state = *own;
      state.in_game = true;
    }
  }
  buffer_snapshot(state, std::move(snapshot));
  ++state.snapshots_accepted;
  state.last_snapshot_time = now;
}

void process(NetClientState& state, double delta, Clock::time_point now) {
  if (!state.connection) return;
  auto& connection = *state.connection;
  if (connection.status() != Connection::Status::Disconnected) run_frame(state, delta, now);
  end_after_channel_failure(connection);
}

NetClient::NetClient() { state_.zones = shared::zones::load_all(); }

void NetClient::process(double delta) { client_ext::process(state_, delta, clock_()); }

void NetClient::exit_tree() { client_ext::leave_server(state_); }

}  // namespace client_ext
