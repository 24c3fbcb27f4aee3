#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "socket_system.hpp"

namespace transport {

int system::start_sockets() { return 0; }

int system::last_error() { return errno; }

int system::unsupported_family() { return EAFNOSUPPORT; }

NativeSocket system::open_udp() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  return fd < 0 ? no_socket : fd;
}

void system::close(NativeSocket handle) { ::close(handle); }

int system::send_flags() { return MSG_NOSIGNAL; }

std::string SocketError::text() const { return std::system_category().message(code); }

std::expected<void, SocketError> UdpSocket::set_non_blocking() {
  const int flags = ::fcntl(handle_, F_GETFL, 0);
  if (flags < 0 || ::fcntl(handle_, F_SETFL, flags | O_NONBLOCK) != 0)
    return std::unexpected(SocketError{errno});
  return {};
}

std::expected<std::optional<ReceivedDatagram>, SocketError> UdpSocket::receive_from(
    std::span<std::uint8_t> buffer) {
  sockaddr_storage storage{};
  socklen_t length = sizeof storage;
  // MSG_TRUNC reports the real length, so that a datagram cut short can be told apart.
  const auto received = ::recvfrom(handle_, buffer.data(), buffer.size(), MSG_TRUNC,
                                   reinterpret_cast<sockaddr*>(&storage), &length);
  if (received < 0) {
    // An unconnected socket hears nothing of a peer's closed port here, unlike on Windows.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return std::nullopt;
    return std::unexpected(SocketError{errno});
  }
  return ReceivedDatagram{static_cast<std::size_t>(received), system::from_sockaddr(storage)};
}

}  // namespace transport
