/*
 * Runs the network and the game in fixed steps. Each step reads the peer, passes connects,
 * disconnects and messages to the game by slot number, advances the game once, then sends what the
 * game queued, so what a step produces leaves in that same step. `run` repeats this against a
 * steady clock until it is told to stop, then disconnects everyone.
 */
#include "server.hpp"

#include <chrono>
#include <thread>
#include <utility>

namespace dev_server {

namespace {

constexpr double tick_seconds = 1.0 / ticks_per_second;
// After a stall longer than this (a suspended process, say) the clock starts afresh instead of
// running every missed tick back to back.
constexpr std::uint64_t max_ticks_behind = ticks_per_second / 2;

std::chrono::nanoseconds unix_time() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::system_clock::now().time_since_epoch());
}

}  // namespace

std::expected<DevServer, std::string> DevServer::start(std::uint16_t port, LogSink log) {
  auto peer =
      testkit::ServerPeer::listen(transport::SocketAddress::ipv4(127, 0, 0, 1, port), unix_time());
  if (!peer) return std::unexpected(peer.error());
  return DevServer(std::move(*peer), std::move(log));
}

DevServer::DevServer(testkit::ServerPeer peer, LogSink log)
    : peer_(std::move(peer)), log_(std::move(log)) {}

void DevServer::tick() {
  peer_.update(tick_seconds);
  // Joins go ahead of messages, so the game knows a client that connected in this step before it
  // gets that client's first message.
  follow_connections();
  deliver_messages();
  game_.tick();
  send_game_output();
  peer_.flush();
}

void DevServer::follow_connections() {
  for (const auto& event : peer_.take_events()) {
    if (event.kind == testkit::ServerEvent::Kind::Connected) {
      log_("connect on slot " + std::to_string(event.slot) + " from " +
           peer_.netcode().client_address(event.slot).to_text());
      game_.join(event.slot, peer_.netcode().user_data(event.slot));
    } else {
      log_("disconnect on slot " + std::to_string(event.slot));
      game_.leave(event.slot);
    }
  }
}

void DevServer::deliver_messages() {
  for (const auto& message : peer_.take_messages()) game_.receive(message.slot, message.message);
}

void DevServer::send_game_output() {
  for (const auto& line : game_.take_log()) log_(line);
  for (const auto& out : game_.take_outgoing()) peer_.send(out.slot, out.message);
  // Comes after the sends, so that a last message to a slot is handed to the peer before the slot
  // is closed.
  for (const auto slot : game_.take_disconnects()) peer_.disconnect(slot);
}

void DevServer::run(const std::atomic<bool>& stop) {
  using Clock = std::chrono::steady_clock;
  auto start = Clock::now();
  std::uint64_t ticks = 0;
  // Tick n falls due at start + n/30 s, computed afresh each time so that no rounding adds up.
  const auto due = [&](std::uint64_t n) {
    return start + std::chrono::nanoseconds(n * 1'000'000'000 / ticks_per_second);
  };
  while (!stop) {
    tick();
    ++ticks;
    const auto now = Clock::now();
    // With 30 ticks a second the allowance is 15: after tick 100 the clock restarts only once tick
    // 115 is overdue. Smaller delays are caught up, as sleeping until a past time returns at once.
    if (now > due(ticks + max_ticks_behind)) {
      start = now;
      ticks = 0;
    }
    std::this_thread::sleep_until(due(ticks));
  }
  shut_down();
}

void DevServer::shut_down() {
  for (std::size_t slot = 0; slot < peer_.netcode().max_clients(); ++slot) {
    if (peer_.is_connected(slot)) peer_.disconnect(slot);
  }
  peer_.flush();
  // No further tick follows, so the disconnects made above are passed to the game here, and its
  // log is emptied by hand.
  follow_connections();
  for (const auto& line : game_.take_log()) log_(line);
}

}  // namespace dev_server
