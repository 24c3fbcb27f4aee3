#include "socket.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace netsim {
namespace {

using transport::SocketAddress;
using transport::SocketError;

std::unexpected<SocketError> last_error() { return std::unexpected(SocketError{errno}); }

sockaddr_in to_sockaddr(const SocketAddress& address) {
  sockaddr_in out{};
  out.sin_family = AF_INET;
  out.sin_port = htons(address.port);
  std::memcpy(&out.sin_addr, address.ip.data(), 4);
  return out;
}

SocketAddress from_sockaddr(const sockaddr_in& in4) {
  SocketAddress out;
  std::memcpy(out.ip.data(), &in4.sin_addr, 4);
  out.port = ntohs(in4.sin_port);
  return out;
}

}  // namespace

std::expected<Socket, SocketError> Socket::bind(const SocketAddress& local) {
  if (local.ipv6) return std::unexpected(SocketError{EAFNOSUPPORT});
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return last_error();
  Socket socket(fd);
  const auto address = to_sockaddr(local);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    return last_error();
  return socket;
}

Socket::Socket(Socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

Socket::~Socket() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<SocketAddress, SocketError> Socket::local_address() const {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) return last_error();
  return from_sockaddr(address);
}

std::expected<void, SocketError> Socket::send_to(std::span<const std::uint8_t> datagram,
                                                 const SocketAddress& to) {
  if (to.ipv6) return std::unexpected(SocketError{EAFNOSUPPORT});
  const auto address = to_sockaddr(to);
  const auto sent = ::sendto(fd_, datagram.data(), datagram.size(), MSG_NOSIGNAL,
                             reinterpret_cast<const sockaddr*>(&address), sizeof address);
  if (sent < 0) return last_error();
  return {};
}

std::expected<std::optional<transport::ReceivedDatagram>, SocketError> Socket::receive_from(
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
  SocketAddress from;
  if (storage.ss_family == AF_INET)
    from = from_sockaddr(reinterpret_cast<const sockaddr_in&>(storage));
  return transport::ReceivedDatagram{static_cast<std::size_t>(received), from};
}

}  // namespace netsim
