#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shared/wire.hpp"
#include "testkit/netcode_server.hpp"
#include "transport/channel.hpp"
#include "transport/udp_socket.hpp"

namespace testkit {

struct PeerMessage {
  std::size_t slot = 0;
  shared::ClientMessage message;
};

// A game server's network side on a real UDP socket: the netcode server, one channel-layer
// endpoint per client, and the message codec. Tests and the dev server put their game on top.
class ServerPeer {
 public:
  // Binds `address` (port 0 picks a free one).
  static std::expected<ServerPeer, std::string> listen(const transport::SocketAddress& address,
                                                       std::chrono::nanoseconds unix_time,
                                                       std::size_t max_clients = 64);

  const transport::SocketAddress& address() const { return address_; }

  // Reads every waiting datagram, follows connects and disconnects, advances the clocks and
  // collects the messages the clients sent.
  void update(double elapsed_seconds);
  // Sends every packet the endpoints have ready; follows connects and disconnects that arrived
  // meanwhile.
  void flush();

  // Dropped when the slot has no client.
  void send(std::size_t slot, const shared::ServerMessage& message);
  void disconnect(std::size_t slot);

  std::vector<ServerEvent> take_events();
  std::vector<PeerMessage> take_messages();
  // Messages that failed to decode, for tests that check that nothing garbled arrives.
  std::size_t undecodable_messages() const { return undecodable_; }

  bool is_connected(std::size_t slot) const { return server_->is_connected(slot); }
  NetcodeServer& netcode() { return *server_; }
  const transport::channel::Endpoint* endpoint(std::size_t slot) const;

 private:
  ServerPeer(transport::UdpSocket socket, transport::SocketAddress address,
             std::unique_ptr<NetcodeServer> server);

  void follow_events();
  void collect_messages(std::size_t slot);

  std::unique_ptr<transport::UdpSocket> socket_;
  transport::SocketAddress address_;
  std::unique_ptr<NetcodeServer> server_;
  std::vector<std::unique_ptr<transport::channel::Endpoint>> endpoints_;
  std::vector<ServerEvent> events_;
  std::vector<PeerMessage> messages_;
  std::size_t undecodable_ = 0;
};

}  // namespace testkit
