#pragma once

#include <poll.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <queue>
#include <string>
#include <unordered_map>
#include <vector>

#include "impairment.hpp"
#include "socket.hpp"
#include "transport/udp_socket.hpp"

namespace netsim {

enum class Direction : std::uint8_t { ToServer, ToClient };

// Counts for one direction.
struct DirectionStats {
  std::size_t received = 0;
  std::size_t passed = 0;      // copies sent on
  std::size_t dropped = 0;     // lost on purpose, or refused by a limit or by the socket
  std::size_t duplicated = 0;  // datagrams given a second copy
  std::size_t reordered = 0;   // copies held back so that later ones could pass
};

struct Settings {
  std::uint16_t listen_port = 0;          // on 127.0.0.1; 0 binds a free port
  transport::SocketAddress forward;       // the server every client's datagrams go to
  Conditions conditions;                  // applied to both directions
  std::uint64_t seed = 1;                 // random source of every decision
  std::size_t max_clients = 256;          // client addresses mapped at once; others are dropped
  std::size_t max_held = 4096;            // datagrams waiting for their time; more are dropped
  std::size_t max_held_bytes = 8u << 20;  // bytes of those datagrams, likewise
  Duration client_idle = std::chrono::seconds(60);  // a mapping without traffic this long closes
};

// A UDP proxy between clients and one server. Each client address gets its own upstream
// socket, so the server sees each client apart and its replies find their way back. Time comes
// from the clock it is given, so tests can hold it still.
class Proxy {
 public:
  using Clock = std::function<Duration()>;

  static std::expected<Proxy, std::string> open(const Settings& settings, Clock clock);

  std::uint16_t port() const { return port_; }
  const DirectionStats& stats(Direction direction) const {
    return stats_[static_cast<std::size_t>(direction)];
  }
  std::size_t clients() const { return clients_.size(); }
  std::size_t held() const { return held_.size(); }

  // Waits up to `longest` for a datagram or for the next held one's time, then takes in what
  // has arrived and sends on what is due.
  void service(Duration longest);

 private:
  struct Client {
    transport::SocketAddress address;
    Socket upstream;
    Duration last_active{0};
    std::array<Duration, 2> in_order_due{};  // by direction
  };
  struct Held {
    Duration due{0};
    std::uint64_t serial = 0;  // equal due times leave in arrival order
    Direction direction = Direction::ToServer;
    std::uint64_t client = 0;
    std::vector<std::uint8_t> bytes;
  };
  struct LeavesLater {
    bool operator()(const Held& a, const Held& b) const {
      return a.due != b.due ? a.due > b.due : a.serial > b.serial;
    }
  };

  Proxy(const Settings& settings, Clock clock, Socket listener, std::uint16_t port);

  Duration wait_for(Duration now, Duration longest) const;
  void receive_ready();
  void receive_from_clients(Duration now);
  void receive_from_server(std::uint64_t key, Duration now);
  // Nothing when a new client would pass the limit or its socket cannot be opened.
  Client* client_for(std::uint64_t key, const transport::SocketAddress& address, Duration now);
  void admit(Direction direction, std::uint64_t key, Client& client,
             std::span<const std::uint8_t> datagram, Duration now);
  bool hold(Direction direction, std::uint64_t key, std::span<const std::uint8_t> datagram,
            Duration due);
  void send_due(Duration now);
  bool send(const Held& held);
  void close_idle(Duration now);
  void rebuild_poll_set();
  DirectionStats& stats_of(Direction direction) {
    return stats_[static_cast<std::size_t>(direction)];
  }

  Settings settings_;
  Clock clock_;
  Impairment impairment_;
  Socket listener_;
  std::uint16_t port_ = 0;
  std::unordered_map<std::uint64_t, Client> clients_;  // by client address
  std::priority_queue<Held, std::vector<Held>, LeavesLater> held_;
  std::size_t held_bytes_ = 0;
  std::uint64_t next_serial_ = 0;
  std::array<DirectionStats, 2> stats_{};
  // The listener first, then one entry per client; `poll_keys_` names the client of each.
  std::vector<pollfd> poll_set_;
  std::vector<std::uint64_t> poll_keys_;
  bool poll_set_stale_ = true;
  Duration next_idle_check_{0};
  std::unique_ptr<std::array<std::uint8_t, 65536>> buffer_;
};

}  // namespace netsim
