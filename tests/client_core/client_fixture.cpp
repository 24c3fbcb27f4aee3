/*
 * Builds the clients that tests drive, in two ways. The offline client holds a real connection
 * over a socket that discards everything, and its traffic is read by handing packets from the
 * node's channel endpoint straight to a second endpoint, bypassing the transport. The loopback
 * client sends over a real UDP socket, wrapped so that each datagram's packet type is noted on the
 * way out. Both start from a state the caller can go on to change directly.
 */
#include "client_fixture.hpp"

#include "client_ext/frame.hpp"
#include "shared/login.hpp"

#include <chrono>

#include "transport/netcode_transport.hpp"

namespace client_test {
namespace {

namespace netcode = transport::netcode;

// Sends report success and receives report that nothing is waiting, so the transport sees a silent
// network and not an error.
class NullSocket final : public transport::DatagramSocket {
 public:
  std::expected<void, transport::SocketError> set_non_blocking() override { return {}; }
  std::expected<void, transport::SocketError> send_to(std::span<const std::uint8_t>,
                                                      const transport::SocketAddress&) override {
    return {};
  }
  std::expected<std::optional<transport::ReceivedDatagram>, transport::SocketError> receive_from(
      std::span<std::uint8_t>) override {
    return std::nullopt;
  }
};

}  // namespace

std::unique_ptr<client_ext::Connection> offline_connection() {
  netcode::ConnectionParameters parameters;
  parameters.protocol_id = netcode::game_protocol_id;
  parameters.client_id = 1;
  parameters.server_address = transport::SocketAddress::ipv4(127, 0, 0, 1, 9);
  auto transport = netcode::ClientTransport::create(std::chrono::seconds(1'700'000'000), parameters,
                                                    std::make_unique<NullSocket>());
  return std::unique_ptr<client_ext::Connection>(
      new client_ext::Connection{transport::channel::Endpoint(), std::move(*transport)});
}

InGameClient::InGameClient(std::uint64_t id) {
  auto& state = node.state();
  state.connection = offline_connection();
  state.my_id = id;
  // The id has to be set first, because snapshots are dropped until the player id is known. This
  // one takes tick 1, so a test's own snapshots need tick 2 or later to be accepted.
  client_ext::apply_snapshot(state, snapshot(1, id, client_ext::default_player_state()),
                             client_ext::Clock::time_point{});
  server_side_.set_connected();
}

std::vector<shared::ClientMessage> InGameClient::sent() {
  for (const auto& packet : node.state().connection->channel.packets_to_send()) {
    server_side_.process_packet(packet);
  }
  std::vector<shared::ClientMessage> messages;
  // Everything from the reliable channel comes first, so the order in which messages were queued
  // across the two channels is lost.
  for (const auto id :
       {transport::channel::reliable_ordered_channel, transport::channel::unreliable_channel}) {
    while (auto bytes = server_side_.receive_message(id)) {
      messages.push_back(*shared::wire::decode<shared::ClientMessage>(*bytes));
    }
  }
  return messages;
}

std::expected<void, transport::SocketError> RecordingSocket::set_non_blocking() {
  return socket_.set_non_blocking();
}

std::expected<void, transport::SocketError> RecordingSocket::send_to(
    std::span<const std::uint8_t> datagram, const transport::SocketAddress& to) {
  // The low four bits of the first byte hold the packet type, so 0x56 is noted as 6. The type is
  // noted before the send, so a datagram that fails to go out still counts.
  if (!datagram.empty()) sent_types_.push_back(datagram[0] & 0x0F);
  return socket_.send_to(datagram, to);
}

std::expected<std::optional<transport::ReceivedDatagram>, transport::SocketError>
RecordingSocket::receive_from(std::span<std::uint8_t> buffer) {
  return socket_.receive_from(buffer);
}

std::chrono::nanoseconds unix_now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::system_clock::now().time_since_epoch());
}

bool start_loopback_connection(client_ext::NetClient& node, const testkit::ServerPeer& peer,
                               std::vector<std::uint8_t>& sent_types) {
  // Port 0 lets the system pick a free port, so tests running side by side do not collide.
  auto socket = transport::UdpSocket::bind(transport::SocketAddress::ipv4(0, 0, 0, 0, 0));
  if (!socket) return false;
  const client_ext::Login login{peer.address(), "Ada", shared::login::password_key("ada", "secret"),
                                false};
  // The socket keeps a reference to sent_types, so the vector must outlive the node's connection.
  return client_ext::start_connection(
      node.state(), login, std::make_unique<RecordingSocket>(std::move(*socket), sent_types),
      unix_now());
}

shared::Snapshot snapshot(std::uint32_t tick, std::uint64_t player_id,
                          const shared::PlayerState& state, std::uint32_t ack, std::uint8_t zone) {
  shared::Snapshot s;
  s.tick = tick;
  s.zone = zone;
  s.ack = ack;
  s.players.push_back({player_id, state});
  return s;
}

}  // namespace client_test
