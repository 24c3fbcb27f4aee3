#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>

#include "transport/udp_socket.hpp"

namespace netsim {

// A non-blocking IPv4 UDP socket that shows its descriptor, so that one poll() can wait on the
// listening socket and every client's upstream socket together.
class Socket {
 public:
  static std::expected<Socket, transport::SocketError> bind(const transport::SocketAddress& local);

  Socket(Socket&& other) noexcept;
  Socket& operator=(Socket&& other) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket();

  int fd() const { return fd_; }
  std::expected<transport::SocketAddress, transport::SocketError> local_address() const;
  std::expected<void, transport::SocketError> send_to(std::span<const std::uint8_t> datagram,
                                                      const transport::SocketAddress& to);
  // Nothing when no datagram is waiting.
  std::expected<std::optional<transport::ReceivedDatagram>, transport::SocketError> receive_from(
      std::span<std::uint8_t> buffer);

 private:
  explicit Socket(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace netsim
