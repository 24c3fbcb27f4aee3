#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "transport/platform.hpp"

namespace transport {

// An IPv4 or IPv6 address with its port, as connect tokens list them and sockets use them.
struct SocketAddress {
  bool ipv6 = false;
  // IPv4 uses the first four bytes in dotted order; IPv6 all sixteen in network order.
  std::array<std::uint8_t, 16> ip{};
  std::uint16_t port = 0;

  static SocketAddress ipv4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d,
                            std::uint16_t port);
  // A numeric IPv4 address such as "127.0.0.1:40000"; no name lookup.
  static std::optional<SocketAddress> parse_ipv4(std::string_view text);
  // The first IPv4 address the system's resolver gives for a numeric address or a host name.
  // Blocks until the lookup ends.
  static std::optional<SocketAddress> resolve_ipv4(const std::string& host, std::uint16_t port);
  std::string to_text() const;

  friend bool operator==(const SocketAddress&, const SocketAddress&) = default;
};

struct SocketError {
  int code = 0;  // errno, or the Winsock error code on Windows
  // The system's own text for the code, in UTF-8 on one line.
  std::string text() const;
};

struct ReceivedDatagram {
  // The datagram's real length; larger than the buffer when it was cut short.
  std::size_t size = 0;
  SocketAddress from;
};

// The room for one datagram of a batched receive, and what arrived in it.
struct ReceiveSlot {
  std::span<std::uint8_t> buffer;
  ReceivedDatagram datagram;
};

// What the netcode transport needs of a socket, so that tests can stand in for the network.
// A stand-in need only give the single-datagram calls: the connected calls default to them.
class DatagramSocket {
 public:
  virtual ~DatagramSocket() = default;
  virtual std::expected<void, SocketError> set_non_blocking() = 0;
  virtual std::expected<void, SocketError> send_to(std::span<const std::uint8_t> datagram,
                                                   const SocketAddress& to) = 0;
  // Nothing when no datagram is waiting (or the call was interrupted).
  virtual std::expected<std::optional<ReceivedDatagram>, SocketError> receive_from(
      std::span<std::uint8_t> buffer) = 0;

  // Ties the socket to its one peer, the destination of `send`. A real socket then hears only
  // from that address, and reports a peer's unreachable port on a later call; those reports are
  // taken in and never given as errors (a missing peer shows as silence).
  virtual std::expected<void, SocketError> connect(const SocketAddress& peer);
  // Sends the datagrams, in order, to the connected peer, in as few system calls as the system
  // allows; the first failure ends the call.
  virtual std::expected<void, SocketError> send(
      std::span<const std::span<const std::uint8_t>> datagrams);
  // Fills the slots from the front with waiting datagrams and gives how many it filled. Fewer
  // than there are slots means the socket was found empty (or the call was interrupted).
  virtual std::expected<std::size_t, SocketError> receive(std::span<ReceiveSlot> slots);

 private:
  SocketAddress peer_;
};

// An IPv4 UDP socket. A datagram that does not fit the buffer is reported larger than it, on both
// systems, and a port-unreachable report from a peer is not an error of the socket. Connected, it
// sends and receives in batches: one system call for many datagrams where the system has one.
class UdpSocket final : public DatagramSocket {
 public:
  static std::expected<UdpSocket, SocketError> bind(const SocketAddress& local);

  UdpSocket(UdpSocket&& other) noexcept;
  UdpSocket& operator=(UdpSocket&& other) noexcept;
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;
  ~UdpSocket() override;

  std::expected<SocketAddress, SocketError> local_address() const;
  // The system's handle, for programs that wait on several sockets at once with poll().
  NativeSocket native_handle() const { return handle_; }

  std::expected<void, SocketError> set_non_blocking() override;
  std::expected<void, SocketError> send_to(std::span<const std::uint8_t> datagram,
                                           const SocketAddress& to) override;
  std::expected<std::optional<ReceivedDatagram>, SocketError> receive_from(
      std::span<std::uint8_t> buffer) override;
  std::expected<void, SocketError> connect(const SocketAddress& peer) override;
  std::expected<void, SocketError> send(
      std::span<const std::span<const std::uint8_t>> datagrams) override;
  std::expected<std::size_t, SocketError> receive(std::span<ReceiveSlot> slots) override;

 private:
  explicit UdpSocket(NativeSocket handle) : handle_(handle) {}
  NativeSocket handle_ = no_socket;
};

}  // namespace transport
