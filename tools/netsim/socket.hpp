#pragma once

#include <expected>

#include "transport/udp_socket.hpp"

namespace netsim {

using Socket = transport::UdpSocket;

// A bound, non-blocking socket; one poll() waits on the listener and every upstream socket.
std::expected<Socket, transport::SocketError> open_socket(const transport::SocketAddress& local);

}  // namespace netsim
