#include "transport/netcode_transport.hpp"

namespace transport::netcode {
namespace {

Error socket_error(const SocketError& error) { return Error(ErrorKind::Socket, error.text()); }

}  // namespace

std::expected<ClientTransport, Error> ClientTransport::create(
    std::chrono::nanoseconds unix_time, const ConnectionParameters& parameters,
    std::unique_ptr<DatagramSocket> socket, const Key& token_key) {
  if (auto switched = socket->set_non_blocking(); !switched)
    return std::unexpected(socket_error(switched.error()));
  auto client = Client::create(unix_time, parameters, token_key);
  if (!client) return std::unexpected(client.error());
  return ClientTransport(std::move(socket), std::move(*client));
}

ConnectionStatus ClientTransport::status() const {
  switch (client_.state()) {
    case ClientState::Connected:
      return ConnectionStatus::Connected;
    case ClientState::Disconnected:
      return ConnectionStatus::Disconnected;
    default:
      return ConnectionStatus::Connecting;
  }
}

void ClientTransport::disconnect() {
  // The connection ends whether or not the packet leaves.
  if (auto packet = client_.disconnect()) (void)send(*packet);
}

std::expected<void, Error> ClientTransport::advance(double elapsed_seconds) {
  if (auto packet = client_.update(elapsed_seconds)) return send(*packet);
  return {};
}

std::expected<void, Error> ClientTransport::send_payload(std::span<const std::uint8_t> payload) {
  auto packet = client_.generate_payload_packet(payload);
  if (!packet) return std::unexpected(packet.error());
  return send(*packet);
}

std::expected<void, Error> ClientTransport::send(std::span<const std::uint8_t> datagram) {
  if (auto sent = socket_->send_to(datagram, client_.server_address()); !sent)
    return std::unexpected(socket_error(sent.error()));
  return {};
}

Error ClientTransport::disconnected_error() const {
  return Error::disconnected(
      client_.disconnect_reason().value_or(DisconnectReason::DisconnectedByClient));
}

std::expected<std::optional<std::span<std::uint8_t>>, Error>
ClientTransport::next_server_datagram() {
  for (;;) {
    auto received = socket_->receive_from(receive_buffer_);
    if (!received) return std::unexpected(socket_error(received.error()));
    if (!*received) return std::nullopt;
    const auto& datagram = **received;
    // Anything not from our server, or cut short by the buffer, is not ours to read.
    if (datagram.from != client_.server_address() || datagram.size > receive_buffer_.size())
      continue;
    return std::span<std::uint8_t>(receive_buffer_.data(), datagram.size);
  }
}

}  // namespace transport::netcode
