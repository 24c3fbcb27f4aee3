/*
 * Implements IPv4 UDP sockets and the address type they use, as far as the code is common to
 * Windows and other systems. UdpSocket owns one system handle: bind creates it, moves pass it on
 * and the destructor closes it. DatagramSocket supplies batch calls built on send_to and
 * receive_from. IPv6 addresses can be stored and printed, but bind, connect and send_to refuse
 * them.
 */
#include "transport/udp_socket.hpp"

#include <charconv>
#include <cstring>
#include <string_view>
#include <utility>

#include "socket_system.hpp"

namespace transport {
namespace {

// Call it directly after the failed call, before another socket call can replace the code.
std::unexpected<SocketError> last_error() {
  return std::unexpected(SocketError{system::last_error()});
}

}  // namespace

// ip is already in network order and is copied as it is; only the port is converted. The ipv6 flag
// is ignored here, so callers must refuse such addresses first.
sockaddr_in system::to_sockaddr(const SocketAddress& address) {
  sockaddr_in out{};
  out.sin_family = AF_INET;
  out.sin_port = htons(address.port);
  std::memcpy(&out.sin_addr, address.ip.data(), 4);
  return out;
}

SocketAddress system::from_sockaddr(const sockaddr_storage& storage) {
  SocketAddress out;
  if (storage.ss_family == AF_INET6) {
    const auto& in6 = reinterpret_cast<const sockaddr_in6&>(storage);
    out.ipv6 = true;
    std::memcpy(out.ip.data(), &in6.sin6_addr, 16);
    out.port = ntohs(in6.sin6_port);
  } else if (storage.ss_family == AF_INET) {
    const auto& in4 = reinterpret_cast<const sockaddr_in&>(storage);
    std::memcpy(out.ip.data(), &in4.sin_addr, 4);
    out.port = ntohs(in4.sin_port);
  }
  return out;
}

SocketAddress SocketAddress::ipv4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d,
                                  std::uint16_t port) {
  SocketAddress out;
  out.ip = {a, b, c, d};
  out.port = port;
  return out;
}

std::optional<SocketAddress> SocketAddress::parse_ipv4(std::string_view text) {
  const auto colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string host(text.substr(0, colon));
  in_addr ip{};
  if (inet_pton(AF_INET, host.c_str(), &ip) != 1) return std::nullopt;
  const auto port_text = text.substr(colon + 1);
  std::uint16_t port = 0;
  const auto [end, ec] =
      std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  if (ec != std::errc{} || end != port_text.data() + port_text.size() || port_text.empty())
    return std::nullopt;
  SocketAddress out;
  std::memcpy(out.ip.data(), &ip, 4);
  out.port = port;
  return out;
}

// The first IPv4 result wins, and the port comes from the argument, not the lookup. The address is
// copied out before freeaddrinfo releases the list.
std::optional<SocketAddress> SocketAddress::resolve_ipv4(const std::string& host,
                                                         std::uint16_t port) {
  if (system::start_sockets() != 0) return std::nullopt;
  addrinfo hints{};
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* results = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &results) != 0) return std::nullopt;
  std::optional<SocketAddress> found;
  for (auto* r = results; r && !found; r = r->ai_next) {
    if (r->ai_family != AF_INET) continue;
    const auto* in = reinterpret_cast<const sockaddr_in*>(r->ai_addr);
    const auto* ip = reinterpret_cast<const std::uint8_t*>(&in->sin_addr);
    found = ipv4(ip[0], ip[1], ip[2], ip[3], port);
  }
  freeaddrinfo(results);
  return found;
}

// IPv6 is put in brackets, as in [::1]:5000, to keep the port's colon apart from the address's
// own.
std::string SocketAddress::to_text() const {
  char buffer[INET6_ADDRSTRLEN] = {};
  inet_ntop(ipv6 ? AF_INET6 : AF_INET, ip.data(), buffer, sizeof buffer);
  return ipv6 ? "[" + std::string(buffer) + "]:" + std::to_string(port)
              : std::string(buffer) + ":" + std::to_string(port);
}

std::expected<UdpSocket, SocketError> UdpSocket::bind(const SocketAddress& local) {
  if (local.ipv6) return std::unexpected(SocketError{system::unsupported_family()});
  if (const int failed = system::start_sockets(); failed != 0)
    return std::unexpected(SocketError{failed});
  const NativeSocket handle = system::open_udp();
  if (handle == no_socket) return last_error();
  // From here the handle is owned, so a failed bind closes it. The error code is fetched before
  // the destructor runs, so closing cannot overwrite it.
  UdpSocket socket(handle);
  const auto address = system::to_sockaddr(local);
  if (::bind(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    return last_error();
  return socket;
}

// Leaves no_socket behind, so the source's destructor does not close the handle now held here.
UdpSocket::UdpSocket(UdpSocket&& other) noexcept
    : handle_(std::exchange(other.handle_, no_socket)) {}

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
  if (this != &other) {
    if (handle_ != no_socket) system::close(handle_);
    handle_ = std::exchange(other.handle_, no_socket);
  }
  return *this;
}

UdpSocket::~UdpSocket() {
  if (handle_ != no_socket) system::close(handle_);
}

std::expected<SocketAddress, SocketError> UdpSocket::local_address() const {
  sockaddr_storage storage{};
  socklen_t length = sizeof storage;
  if (::getsockname(handle_, reinterpret_cast<sockaddr*>(&storage), &length) != 0)
    return last_error();
  return system::from_sockaddr(storage);
}

std::expected<void, SocketError> DatagramSocket::connect(const SocketAddress& peer) {
  peer_ = peer;
  return {};
}

// Sends in order and stops at the first failure; the datagrams before it have already been handed
// over.
std::expected<void, SocketError> DatagramSocket::send(
    std::span<const std::span<const std::uint8_t>> datagrams) {
  for (const auto datagram : datagrams)
    if (auto sent = send_to(datagram, peer_); !sent) return sent;
  return {};
}

std::expected<std::size_t, SocketError> DatagramSocket::receive(std::span<ReceiveSlot> slots) {
  std::size_t filled = 0;
  for (; filled < slots.size(); ++filled) {
    auto received = receive_from(slots[filled].buffer);
    if (!received) return std::unexpected(received.error());
    // An empty result ends the batch without an error, and the slots from filled onward keep the
    // datagram they held.
    if (!*received) break;
    slots[filled].datagram = **received;
  }
  return filled;
}

std::expected<void, SocketError> UdpSocket::connect(const SocketAddress& peer) {
  if (peer.ipv6) return std::unexpected(SocketError{system::unsupported_family()});
  const auto address = system::to_sockaddr(peer);
  if (::connect(handle_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    return last_error();
  // The peer is recorded only once the system has accepted it; the batch send addresses each
  // datagram to peer_.
  return DatagramSocket::connect(peer);
}

std::expected<void, SocketError> UdpSocket::send_to(std::span<const std::uint8_t> datagram,
                                                    const SocketAddress& to) {
  if (to.ipv6) return std::unexpected(SocketError{system::unsupported_family()});
  const auto address = system::to_sockaddr(to);
  // A lambda, because send_past_report may run it a second time. An empty datagram makes sendto
  // return 0, which counts as sent.
  const auto send_once = [&] {
    return ::sendto(handle_, reinterpret_cast<const char*>(datagram.data()),
                    static_cast<int>(datagram.size()), system::send_flags(),
                    reinterpret_cast<const sockaddr*>(&address), sizeof address) >= 0;
  };
  if (system::send_past_report(send_once)) return {};
  return last_error();
}

}  // namespace transport
