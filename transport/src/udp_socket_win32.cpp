#include <mswsock.h>
#include <windows.h>

#include <string>

#include "socket_system.hpp"

namespace transport {
namespace {

// Winsock for the rest of the process, started on first use. It is never cleaned up: in a DLL
// that would happen while the library unloads, inside DllMain, where Winsock must not be
// called; the system releases it with the process.
int start_winsock() {
  WSADATA data;
  return WSAStartup(MAKEWORD(2, 2), &data);
}

std::string to_utf8(const wchar_t* text, int length) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
  return out;
}

}  // namespace

int system::start_sockets() {
  static const int error = start_winsock();
  return error;
}

int system::last_error() { return WSAGetLastError(); }

int system::unsupported_family() { return WSAEAFNOSUPPORT; }

NativeSocket system::open_udp() {
  const SOCKET handle =
      WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (handle == INVALID_SOCKET) return no_socket;
  // Windows turns an ICMP port-unreachable for an earlier send into a failed receive; a UDP
  // client has no use for it. Where the switch is missing, receive_from skips the report.
  BOOL report = FALSE;
  DWORD returned = 0;
  WSAIoctl(handle, SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &returned, nullptr,
           nullptr);
  return handle;
}

void system::close(NativeSocket handle) { ::closesocket(handle); }

int system::send_flags() { return 0; }

// The ICMP reports Windows hands to a later call (a closed port, an expired time to live), and
// those Wine passes on from the system beneath it for a connected socket.
bool system::is_peer_report(int code) {
  return code == WSAECONNRESET || code == WSAENETRESET || code == WSAECONNREFUSED ||
         code == WSAEHOSTUNREACH || code == WSAENETUNREACH;
}

std::string SocketError::text() const {
  wchar_t* message = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  std::string text = length ? to_utf8(message, static_cast<int>(length)) : std::string();
  LocalFree(message);
  // The system's texts end in a line break, which the one-line failure report must not carry.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.pop_back();
  return text.empty() ? "Winsock error " + std::to_string(code) : text;
}

std::expected<void, SocketError> UdpSocket::set_non_blocking() {
  u_long non_blocking = 1;
  if (ioctlsocket(handle_, FIONBIO, &non_blocking) != 0)
    return std::unexpected(SocketError{WSAGetLastError()});
  return {};
}

std::expected<std::optional<ReceivedDatagram>, SocketError> UdpSocket::receive_from(
    std::span<std::uint8_t> buffer) {
  sockaddr_storage storage{};
  int length = sizeof storage;
  const int received =
      ::recvfrom(handle_, reinterpret_cast<char*>(buffer.data()), static_cast<int>(buffer.size()),
                 0, reinterpret_cast<sockaddr*>(&storage), &length);
  if (received != SOCKET_ERROR)
    return ReceivedDatagram{static_cast<std::size_t>(received), system::from_sockaddr(storage)};
  const int error = WSAGetLastError();
  // Windows cuts a datagram longer than the buffer and says so; report it as longer, as the
  // other systems do, so that the caller can tell it apart.
  if (error == WSAEMSGSIZE)
    return ReceivedDatagram{buffer.size() + 1, system::from_sockaddr(storage)};
  // Nothing waiting, or the ICMP report of an earlier send: neither is a datagram nor a fault.
  if (error == WSAEWOULDBLOCK || error == WSAEINTR || system::is_peer_report(error))
    return std::nullopt;
  return std::unexpected(SocketError{error});
}

// Winsock has no call for several datagrams: one call each, the same loop as a stand-in's.
std::expected<void, SocketError> UdpSocket::send(
    std::span<const std::span<const std::uint8_t>> datagrams) {
  for (const auto datagram : datagrams) {
    const auto send_once = [&] {
      return ::send(handle_, reinterpret_cast<const char*>(datagram.data()),
                    static_cast<int>(datagram.size()), 0) != SOCKET_ERROR;
    };
    if (!system::send_past_report(send_once))
      return std::unexpected(SocketError{WSAGetLastError()});
  }
  return {};
}

std::expected<std::size_t, SocketError> UdpSocket::receive(std::span<ReceiveSlot> slots) {
  return DatagramSocket::receive(slots);
}

}  // namespace transport
