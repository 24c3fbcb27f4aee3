#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>
#include <utility>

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

// What the kernel keeps from an ICMP error for a connected socket and hands to its next call.
bool system::is_peer_report(int code) {
  return code == ECONNREFUSED || code == EHOSTUNREACH || code == ENETUNREACH || code == EHOSTDOWN ||
         code == ENONET || code == ENOPROTOOPT;
}

namespace {

// The datagrams one batched call takes at most; a longer batch takes several calls.
constexpr std::size_t batch_size = 16;

bool nothing_waiting(int code) { return code == EAGAIN || code == EWOULDBLOCK || code == EINTR; }

}  // namespace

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
    // Only a connected socket hears of a peer's closed port, and the report is no datagram.
    if (nothing_waiting(errno) || system::is_peer_report(errno)) return std::nullopt;
    return std::unexpected(SocketError{errno});
  }
  return ReceivedDatagram{static_cast<std::size_t>(received), system::from_sockaddr(storage)};
}

std::expected<void, SocketError> UdpSocket::send(
    std::span<const std::span<const std::uint8_t>> datagrams) {
  std::array<iovec, batch_size> parts;
  std::array<mmsghdr, batch_size> messages;
  bool report_taken = false;
  while (!datagrams.empty()) {
    const auto count = std::min(datagrams.size(), batch_size);
    for (std::size_t i = 0; i < count; ++i) {
      parts[i] = {const_cast<std::uint8_t*>(datagrams[i].data()), datagrams[i].size()};
      messages[i] = {};
      messages[i].msg_hdr.msg_iov = &parts[i];
      messages[i].msg_hdr.msg_iovlen = 1;
    }
    const int sent =
        ::sendmmsg(handle_, messages.data(), static_cast<unsigned>(count), system::send_flags());
    if (sent < 0) {
      // A report of an earlier datagram fails the call that finds it and is gone after it.
      if (system::is_peer_report(errno) && !std::exchange(report_taken, true)) continue;
      return std::unexpected(SocketError{errno});
    }
    // A call that stops short lost the error of the datagram it stopped at; the next one says.
    datagrams = datagrams.subspan(static_cast<std::size_t>(sent));
  }
  return {};
}

std::expected<std::size_t, SocketError> UdpSocket::receive(std::span<ReceiveSlot> slots) {
  // Left unset but for the entries a call uses: zeroing 3 KiB of headers and addresses would
  // touch more memory than the datagrams of a frame do.
  std::array<iovec, batch_size> parts;
  std::array<sockaddr_storage, batch_size> senders;
  std::array<mmsghdr, batch_size> messages;
  std::size_t filled = 0;
  // Each report is taken in by the call that finds it; reports arriving faster than the calls
  // take them in may not hold the frame, so a few are read past and the rest wait.
  std::size_t reports_left = 4;
  while (filled < slots.size()) {
    const auto count = std::min(slots.size() - filled, batch_size);
    for (std::size_t i = 0; i < count; ++i) {
      const auto buffer = slots[filled + i].buffer;
      parts[i] = {buffer.data(), buffer.size()};
      senders[i].ss_family = AF_UNSPEC;
      messages[i] = {};
      messages[i].msg_hdr.msg_name = &senders[i];
      messages[i].msg_hdr.msg_namelen = sizeof senders[i];
      messages[i].msg_hdr.msg_iov = &parts[i];
      messages[i].msg_hdr.msg_iovlen = 1;
    }
    // MSG_TRUNC gives each datagram's real length, so that one cut short can be told apart.
    const int received =
        ::recvmmsg(handle_, messages.data(), static_cast<unsigned>(count), MSG_TRUNC, nullptr);
    if (received < 0) {
      const int error = errno;
      if (system::is_peer_report(error) && --reports_left > 0) continue;
      if (nothing_waiting(error) || system::is_peer_report(error)) break;
      return std::unexpected(SocketError{error});
    }
    for (int i = 0; i < received; ++i) {
      slots[filled].datagram = {messages[i].msg_len, system::from_sockaddr(senders[i])};
      ++filled;
    }
    if (static_cast<std::size_t>(received) < count) break;
  }
  return filled;
}

}  // namespace transport
