#pragma once

// The system's socket declarations, and the few calls whose form differs between systems, for
// the socket sources: udp_socket.cpp holds what both systems share, udp_socket_posix.cpp and
// udp_socket_win32.cpp the rest.

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include "transport/udp_socket.hpp"

namespace transport::system {

// Makes the socket calls usable, once per process: 0, or the error code of why not.
int start_sockets();
// The error code of the socket call that failed last on this thread.
int last_error();
// The code for an address family the sockets do not support.
int unsupported_family();
// A new UDP socket over IPv4 that no child process inherits, or no_socket.
NativeSocket open_udp();
void close(NativeSocket handle);
// The flags of every send: no signal where the system would raise one.
int send_flags();
// Whether a failed call only reports what the network said of an earlier datagram (a closed
// port, an unreachable host): the call itself can be made again.
bool is_peer_report(int code);
// Makes a send, once more when it failed on such a report: the report is gone after the call
// that found it, and the datagram has not left.
template <class SendOnce>
bool send_past_report(SendOnce&& send_once) {
  return send_once() || (is_peer_report(last_error()) && send_once());
}

sockaddr_in to_sockaddr(const SocketAddress& address);
SocketAddress from_sockaddr(const sockaddr_storage& storage);

}  // namespace transport::system
