/*
 * Binds a socket and switches it to non-blocking mode, handing on the error of whichever step
 * fails.
 */
#include "socket.hpp"

namespace netsim {

std::expected<Socket, transport::SocketError> open_socket(const transport::SocketAddress& local) {
  auto socket = Socket::bind(local);
  if (!socket) return socket;
  if (auto non_blocking = socket->set_non_blocking(); !non_blocking) {
    return std::unexpected(non_blocking.error());
  }
  return socket;
}

}  // namespace netsim
