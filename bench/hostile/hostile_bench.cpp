// What a server that floods the client costs it: huge snapshots, in either order, and events the
// scripts never take. The node and a netcode server share one process and a lossless link in
// memory, on a simulated clock; the server writes channel packets of its own, whole messages at
// once, as no budget of the channel layer would let it.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <vector>

#include "client_ext/frame.hpp"
#include "client_ext/net_client.hpp"
#include "shared/login.hpp"
#include "testkit/netcode_server.hpp"
#include "transport/channel.hpp"

namespace {

using client_ext::Clock;
using transport::SocketAddress;

namespace channel = transport::channel;
namespace server = shared::server;

constexpr double frame_seconds = 1.0 / 30;
constexpr std::uint64_t my_id = 7;
const SocketAddress server_address = SocketAddress::ipv4(10, 0, 0, 1, 40000);
const SocketAddress client_address = SocketAddress::ipv4(10, 0, 0, 2, 50000);
constexpr std::chrono::nanoseconds unix_start = std::chrono::seconds(1'800'000'000);

double mib(std::size_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

// Bytes the process has allocated and not freed.
std::size_t heap_in_use() {
  const auto info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// The server's side of the link, and what it has sent the client that the client has not read.
struct Link {
  testkit::NetcodeServer server;
  std::deque<std::vector<std::uint8_t>> to_client;

  void deliver() {
    for (auto& datagram : server.take_outgoing()) {
      if (datagram.to == client_address) to_client.push_back(std::move(datagram.bytes));
    }
  }
};

class LinkSocket final : public transport::DatagramSocket {
 public:
  explicit LinkSocket(Link& link) : link_(link) {}

  std::expected<void, transport::SocketError> set_non_blocking() override { return {}; }
  std::expected<void, transport::SocketError> send_to(std::span<const std::uint8_t> datagram,
                                                      const SocketAddress&) override {
    std::vector<std::uint8_t> bytes(datagram.begin(), datagram.end());
    link_.server.process_datagram(bytes, client_address);
    return {};
  }
  std::expected<std::optional<transport::ReceivedDatagram>, transport::SocketError> receive_from(
      std::span<std::uint8_t> buffer) override {
    if (link_.to_client.empty()) return std::nullopt;
    const auto& datagram = link_.to_client.front();
    std::copy_n(datagram.begin(), std::min(datagram.size(), buffer.size()), buffer.begin());
    const transport::ReceivedDatagram received{datagram.size(), server_address};
    link_.to_client.pop_front();
    return received;
  }

 private:
  Link& link_;
};

// A node connected and welcomed over the link, and a server that writes its own channel packets.
class Session {
 public:
  Session() : link_{testkit::NetcodeServer(config(), unix_start), {}} {
    node.set_clock([this] { return now_; });
    const client_ext::Login login{server_address, "Ada", shared::login::password_key("ada", "pw"),
                                  false};
    (void)client_ext::start_connection(node.state(), login, std::make_unique<LinkSocket>(link_),
                                       unix_start);
    for (int i = 0; i < 100 && !(node.state().connected() && link_.server.is_connected(0)); ++i) {
      frame();
    }
    send_reliable(server::Welcome{my_id});
  }

  // One frame of the node and one of the server; the node's frame alone is timed.
  double frame() {
    link_.deliver();
    now_ +=
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(frame_seconds));
    const auto start = std::chrono::steady_clock::now();
    node.process(frame_seconds);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    link_.server.update(frame_seconds);
    (void)link_.server.take_payloads();
    (void)link_.server.take_events();
    return seconds;
  }

  void send_reliable(const shared::ServerMessage& message) {
    const auto bytes = shared::wire::encode(message);
    send(channel::Batch{.reliable = true,
                        .sequence = sequence_++,
                        .channel = channel::reliable_ordered_channel,
                        .messages = {{.id = reliable_id_++, .bytes = bytes}}});
  }

  // Sliced when longer than one slice, every slice at once.
  void send_unreliable(const shared::ServerMessage& message) {
    const auto bytes = shared::wire::encode(message);
    if (bytes.size() <= channel::slice_size) {
      send(channel::Batch{.reliable = false,
                          .sequence = sequence_++,
                          .channel = channel::unreliable_channel,
                          .messages = {{.bytes = bytes}}});
      return;
    }
    const std::uint64_t count = (bytes.size() + channel::slice_size - 1) / channel::slice_size;
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::size_t begin = i * channel::slice_size;
      send(channel::Slice{.reliable = false,
                          .sequence = sequence_++,
                          .channel = channel::unreliable_channel,
                          .message_id = sliced_id_,
                          .index = i,
                          .count = count,
                          .bytes = std::span(bytes).subspan(
                              begin, std::min(channel::slice_size, bytes.size() - begin))});
    }
    ++sliced_id_;
  }

  // The client's own entry first, so that it is in game.
  shared::Snapshot snapshot() {
    shared::Snapshot s;
    s.tick = ++tick_;
    s.players.push_back({my_id, client_ext::default_player_state()});
    return s;
  }

  std::uint32_t tick() const { return tick_; }

  client_ext::NetClient node;

 private:
  static testkit::NetcodeServerConfig config() {
    testkit::NetcodeServerConfig c;
    c.public_address = server_address;
    return c;
  }

  void send(const channel::Packet& packet) {
    std::vector<std::uint8_t> bytes(channel::packet_buffer_bytes);
    bytes.resize(channel::write_packet(packet, bytes).value());
    (void)link_.server.send_payload(0, bytes);
  }

  Link link_;
  Clock::time_point now_ = Clock::time_point{} + std::chrono::hours(1);
  std::uint64_t sequence_ = 0;
  std::uint64_t reliable_id_ = 0;
  std::uint64_t sliced_id_ = 0;
  std::uint32_t tick_ = 100;
};

// What the node holds of what the server sent: decoded snapshots, the drained queues and the
// events waiting for the render clock.
struct Held {
  std::size_t snapshots = 0;
  std::size_t queues = 0;
};

Held held(const client_ext::NetClientState& s) {
  Held h;
  for (const auto& snapshot : s.snapshots) h.snapshots += client_ext::decoded_bytes(snapshot);
  h.queues = s.ready_events.bytes() + s.notices.bytes() + s.chat.bytes() + s.group_invites.bytes() +
             s.pending_events.size() * sizeof(client_ext::PendingEvent);
  return h;
}

struct Figures {
  double longest_frame = 0;
  Held most{};
  std::size_t most_heap = 0;

  void note(double frame, const client_ext::NetClientState& s) {
    longest_frame = std::max(longest_frame, frame);
    const Held now = held(s);
    most.snapshots = std::max(most.snapshots, now.snapshots);
    most.queues = std::max(most.queues, now.queues);
    most_heap = std::max(most_heap, heap_in_use());
  }

  void report(benchmark::State& state, std::size_t heap_before) const {
    state.counters["longest_frame_ms"] = longest_frame * 1000;
    state.counters["snapshots_MiB"] = mib(most.snapshots);
    state.counters["queues_MiB"] = mib(most.queues);
    state.counters["heap_growth_MiB"] = mib(most_heap - std::min(most_heap, heap_before));
  }
};

constexpr std::uint32_t huge_zone_monsters = 43000;

// Snapshots of 43,000 monsters, about 1 MB on the wire, one a frame; the timed part is one
// get_monsters a frame. With the second argument 1 every other snapshot lists its monsters in
// reverse.
void BM_HugeSnapshotsGetMonsters(benchmark::State& state) {
  const bool reversing = state.range(0) != 0;
  std::vector<shared::MonsterView> monsters(huge_zone_monsters);
  for (std::uint32_t i = 0; i < huge_zone_monsters; ++i) {
    monsters[i] = {.id = 1000 + i, .pos = {float(i % 500) * 8, float(i / 500) * 8}, .hp = 40};
  }
  const std::size_t heap_before = heap_in_use();
  Session session;
  Figures figures;
  std::size_t wire_bytes = 0;
  for (auto _ : state) {
    {
      auto snapshot = session.snapshot();
      snapshot.monsters = monsters;
      for (auto& m : snapshot.monsters) m.pos.x += float(session.tick() % 4);
      if (reversing && session.tick() % 2 == 0) std::ranges::reverse(snapshot.monsters);
      const shared::ServerMessage message = server::Snapshot{std::move(snapshot)};
      wire_bytes = shared::wire::encode(message).size();
      session.send_unreliable(message);
    }
    figures.note(session.frame(), session.node.state());

    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(session.node.get_monsters());
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  if (session.node.get_monsters().size() != huge_zone_monsters) {
    state.SkipWithError("the monsters did not arrive");
  }
  figures.report(state, heap_before);
  state.counters["snapshot_wire_MB"] = static_cast<double>(wire_bytes) / 1e6;
  state.counters["snapshots_held"] = static_cast<double>(session.node.state().snapshots.size());
}
BENCHMARK(BM_HugeSnapshotsGetMonsters)
    ->ArgName("reversing")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(90)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// 100,000 events a second for 20 simulated seconds, stamped with the newest snapshot's tick, and
// no script that takes them; the timed part is the node's frame.
void BM_UntakenEventFlood(benchmark::State& state) {
  constexpr std::size_t events_per_frame = 100000 / 30 + 1;
  constexpr std::size_t per_message = 60;
  const std::size_t heap_before = heap_in_use();
  Session session;
  Figures figures;
  std::uint32_t target = 0;
  for (auto _ : state) {
    session.send_unreliable(server::Snapshot{session.snapshot()});
    for (std::size_t sent = 0; sent < events_per_frame; sent += per_message) {
      std::vector<shared::GameEvent> events;
      for (std::size_t i = 0; i < per_message; ++i) {
        events.push_back(shared::event::Damaged{shared::target::Monster{target++}, -3, {1, 2}});
      }
      session.send_reliable(server::Events{session.tick(), std::move(events)});
    }
    const double seconds = session.frame();
    figures.note(seconds, session.node.state());
    state.SetIterationTime(seconds);
  }
  if (!session.node.is_in_game() || session.node.state().ready_events.empty()) {
    state.SkipWithError("the events did not arrive");
  }
  figures.report(state, heap_before);
  state.counters["ready_events"] = static_cast<double>(session.node.state().ready_events.size());
}
BENCHMARK(BM_UntakenEventFlood)->Iterations(600)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A roster of 100,000 players whose ids a server picked to share one hash bucket, all of them in
// the group: applying it and reading get_players_online.
void BM_CraftedRoster(benchmark::State& state) {
  constexpr std::uint64_t players = 100000;
  constexpr std::uint64_t bucket_spread = 172933;  // a bucket count a hashed table reaches
  std::vector<shared::RosterEntry> roster;
  std::vector<std::uint64_t> group;
  for (std::uint64_t i = 0; i < players; ++i) {
    roster.push_back({.id = (i + 1) * bucket_spread, .name = "P" + std::to_string(i)});
    group.push_back(roster.back().id);
  }
  client_ext::NetClient node;
  client_ext::apply_message(node.state(), server::Group{group});
  for (auto _ : state) {
    client_ext::apply_message(node.state(), server::Roster{roster});
    benchmark::DoNotOptimize(node.get_players_online());
  }
}
BENCHMARK(BM_CraftedRoster)->Unit(benchmark::kMillisecond);

}  // namespace
