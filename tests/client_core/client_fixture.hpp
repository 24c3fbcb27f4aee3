#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "client_ext/net_client.hpp"
#include "shared/wire.hpp"
#include "testkit/server_peer.hpp"
#include "transport/channel.hpp"
#include "transport/udp_socket.hpp"

namespace client_test {

// A socket that swallows everything, so a node can hold a connection without a network.
std::unique_ptr<client_ext::Connection> offline_connection();

// A node with an offline connection, welcomed as player `id` and in game in the town.
struct InGameClient {
  explicit InGameClient(std::uint64_t id = 7);

  client_ext::NetClient node;
  // What the node has queued for the server since the last call, decoded, in channel order
  // (reliable first, then unreliable).
  std::vector<shared::ClientMessage> sent();

 private:
  transport::channel::Endpoint server_side_;
};

// A UDP socket that notes the netcode packet type of every datagram it sends.
class RecordingSocket final : public transport::DatagramSocket {
 public:
  RecordingSocket(transport::UdpSocket socket, std::vector<std::uint8_t>& sent_types)
      : socket_(std::move(socket)), sent_types_(sent_types) {}

  std::expected<void, transport::SocketError> set_non_blocking() override;
  std::expected<void, transport::SocketError> send_to(std::span<const std::uint8_t> datagram,
                                                      const transport::SocketAddress& to) override;
  std::expected<std::optional<transport::ReceivedDatagram>, transport::SocketError> receive_from(
      std::span<std::uint8_t> buffer) override;

 private:
  transport::UdpSocket socket_;
  std::vector<std::uint8_t>& sent_types_;
};

std::chrono::nanoseconds unix_now();

// Starts `node` connecting to `peer` over a loopback socket that records what it sends.
bool start_loopback_connection(client_ext::NetClient& node, const testkit::ServerPeer& peer,
                               std::vector<std::uint8_t>& sent_types);

shared::Snapshot snapshot(std::uint32_t tick, std::uint64_t player_id,
                          const shared::PlayerState& state, std::uint32_t ack = 0,
                          std::uint8_t zone = 0);

}  // namespace client_test
