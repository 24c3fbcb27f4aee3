#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>

#include "game.hpp"
#include "testkit/server_peer.hpp"

namespace dev_server {

using LogSink = std::function<void(const std::string& line)>;

// The game on a UDP socket: one call to `tick` is one step of the network and the game.
class DevServer {
 public:
  // Listens on 127.0.0.1:`port`; port 0 picks a free one.
  static std::expected<DevServer, std::string> start(std::uint16_t port, LogSink log);

  std::uint16_t port() const { return peer_.address().port; }
  DevGame& game() { return game_; }
  testkit::ServerPeer& peer() { return peer_; }

  // Reads the network, follows connects and disconnects, runs one game tick and sends.
  void tick();
  // Ticks 30 times a second on a steady clock until `stop` is set, then shuts down.
  void run(const std::atomic<bool>& stop);
  // Disconnects every client.
  void shut_down();

 private:
  DevServer(testkit::ServerPeer peer, LogSink log);

  void follow_connections();
  void deliver_messages();
  void send_game_output();

  testkit::ServerPeer peer_;
  DevGame game_;
  LogSink log_;
};

}  // namespace dev_server
