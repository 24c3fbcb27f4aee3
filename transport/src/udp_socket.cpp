#include "transport/udp_socket.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>
#include <system_error>
#include <utility>

namespace transport {
namespace {

std::unexpected<SocketError> last_error() { return std::unexpected(SocketError{errno}); }

sockaddr_in to_sockaddr(const SocketAddress& address) {
  sockaddr_in out{};
  out.sin_family = AF_INET;
  out.sin_port = htons(address.port);
  std::memcpy(&out.sin_addr, address.ip.data(), 4);
  return out;
}

SocketAddress from_sockaddr(const sockaddr_storage& storage) {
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

}  // namespace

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

std::string SocketAddress::to_text() const {
  char buffer[INET6_ADDRSTRLEN] = {};
  inet_ntop(ipv6 ? AF_INET6 : AF_INET, ip.data(), buffer, sizeof buffer);
  return ipv6 ? "[" + std::string(buffer) + "]:" + std::to_string(port)
              : std::string(buffer) + ":" + std::to_string(port);
}

std::string SocketError::text() const { return std::system_category().message(code); }

std::expected<UdpSocket, SocketError> UdpSocket::bind(const SocketAddress& local) {
  if (local.ipv6) return std::unexpected(SocketError{EAFNOSUPPORT});
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return last_error();
  UdpSocket socket(fd);
  const auto address = to_sockaddr(local);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    return last_error();
  return socket;
}

UdpSocket::UdpSocket(UdpSocket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

UdpSocket::~UdpSocket() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<SocketAddress, SocketError> UdpSocket::local_address() const {
  sockaddr_storage storage{};
  socklen_t length = sizeof storage;
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&storage), &length) != 0) return last_error();
  return from_sockaddr(storage);
}

std::expected<void, SocketError> UdpSocket::set_non_blocking() {
  const int flags = ::fcntl(fd_, F_GETFL, 0);
  if (flags < 0 || ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK) != 0) return last_error();
  return {};
}

std::expected<void, SocketError> UdpSocket::send_to(std::span<const std::uint8_t> datagram,
                                                    const SocketAddress& to) {
  if (to.ipv6) return std::unexpected(SocketError{EAFNOSUPPORT});
  const auto address = to_sockaddr(to);
  const auto sent = ::sendto(fd_, datagram.data(), datagram.size(), MSG_NOSIGNAL,
                             reinterpret_cast<const sockaddr*>(&address), sizeof address);
  if (sent < 0) return last_error();
  return {};
}

std::expected<std::optional<ReceivedDatagram>, SocketError> UdpSocket::receive_from(
    std::span<std::uint8_t> buffer) {
  sockaddr_storage storage{};
  socklen_t length = sizeof storage;
  // MSG_TRUNC reports the real length, so that a datagram cut short can be told apart.
  const auto received = ::recvfrom(fd_, buffer.data(), buffer.size(), MSG_TRUNC,
                                   reinterpret_cast<sockaddr*>(&storage), &length);
  if (received < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return std::nullopt;
    return last_error();
  }
  return ReceivedDatagram{static_cast<std::size_t>(received), from_sockaddr(storage)};
}

}  // namespace transport
