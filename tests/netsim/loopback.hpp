/*
 * Small helpers for tests that exchange text datagrams over real IPv4 loopback sockets. A test
 * binds a socket, asks for its address to learn the port, then sends and receives with a bounded
 * wait.
 */
#pragma once

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "socket.hpp"

namespace netsim_test {

struct Datagram {
  std::string text;
  transport::SocketAddress from;
};

inline netsim::Socket bind_loopback() {
  // Port 0 lets the system pick a free one, so tests do not collide.
  return netsim::open_socket(transport::SocketAddress::ipv4(127, 0, 0, 1, 0)).value();
}

inline transport::SocketAddress address_of(const netsim::Socket& socket) {
  return socket.local_address().value();
}

inline void send_text(netsim::Socket& socket, const std::string& text,
                      const transport::SocketAddress& to) {
  // On failure this returns from the helper only; the calling test carries on.
  ASSERT_TRUE(socket.send_to({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, to)
                  .has_value());
}

// The next datagram on `socket`, waiting at most `wait` for it.
inline std::optional<Datagram> receive_within(netsim::Socket& socket,
                                              std::chrono::milliseconds wait) {
  pollfd entry{socket.native_handle(), POLLIN, 0};
  // Zero means the wait ran out and a negative value means poll failed; both read as no datagram.
  // A wait of 0 ms checks without blocking.
  if (::poll(&entry, 1, static_cast<int>(wait.count())) <= 0) return std::nullopt;
  std::vector<std::uint8_t> buffer(2048);
  const auto received = socket.receive_from(buffer);
  if (!received || !*received) return std::nullopt;
  return Datagram{std::string(buffer.begin(), buffer.begin() + (*received)->size),
                  (*received)->from};
}

}  // namespace netsim_test
