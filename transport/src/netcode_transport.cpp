/*
 * Runs a Client over a DatagramSocket: the client produces the packets, and this layer sends them
 * and reports socket failures as Error. Payloads leave one at a time through send_payload, or
 * gather in a fixed outbox through queue_payload until a flush sends them as a batch. Incoming
 * datagrams are read in batches into receive_buffers_, and from_server picks out those that came
 * from the server.
 */
#include "transport/netcode_transport.hpp"

#include <algorithm>
#include <utility>

namespace transport::netcode {
namespace {

Error socket_error(const SocketError& error) { return Error(ErrorKind::Socket, error.text()); }

}  // namespace

std::expected<ClientTransport, Error> ClientTransport::create(
    std::chrono::nanoseconds unix_time, const ConnectionParameters& parameters,
    std::unique_ptr<DatagramSocket> socket, const Key& token_key) {
  // Set first, so that later reads return when nothing is waiting instead of holding up the
  // caller.
  if (auto switched = socket->set_non_blocking(); !switched)
    return std::unexpected(socket_error(switched.error()));
  auto client = Client::create(unix_time, parameters, token_key);
  if (!client) return std::unexpected(client.error());
  // Connected, the socket needs no route lookup per send and hears only from the server.
  if (auto connected = socket->connect(client->server_address()); !connected)
    return std::unexpected(socket_error(connected.error()));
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

// Goes past the outbox, so it can leave before payloads that were queued earlier.
std::expected<void, Error> ClientTransport::send_payload(std::span<const std::uint8_t> payload) {
  auto packet = client_.generate_payload_packet(payload);
  if (!packet) return std::unexpected(packet.error());
  return send(*packet);
}

// A full outbox is flushed first; if that fails, the new payload is neither turned into a packet
// nor queued. The packet is copied into a slot, so until the flush it does not depend on the
// client's own storage.
std::expected<void, Error> ClientTransport::queue_payload(std::span<const std::uint8_t> payload) {
  if (outbox_count_ == outbox_.size())
    if (auto sent = flush(); !sent) return sent;
  auto packet = client_.generate_payload_packet(payload);
  if (!packet) return std::unexpected(packet.error());
  auto& slot = outbox_[outbox_count_];
  std::copy(packet->begin(), packet->end(), slot.begin());
  outbox_packets_[outbox_count_++] = std::span(slot.data(), packet->size());
  return {};
}

std::expected<void, Error> ClientTransport::flush() {
  // Emptied before the send, so a failed batch is dropped and not sent again, and the next payload
  // starts at slot 0.
  const auto count = std::exchange(outbox_count_, 0);
  if (count == 0) return {};
  if (auto sent = socket_->send(std::span(outbox_packets_.data(), count)); !sent)
    return std::unexpected(socket_error(sent.error()));
  return {};
}

std::expected<void, Error> ClientTransport::send(std::span<const std::uint8_t> datagram) {
  if (auto sent = socket_->send(std::span(&datagram, 1)); !sent)
    return std::unexpected(socket_error(sent.error()));
  return {};
}

// Without a recorded reason, the end is put down to the client.
Error ClientTransport::disconnected_error() const {
  return Error::disconnected(
      client_.disconnect_reason().value_or(DisconnectReason::DisconnectedByClient));
}

std::expected<std::size_t, Error> ClientTransport::read_batch() {
  // The buffers move with the transport, so the slots are pointed at them for every read.
  for (std::size_t i = 0; i < slots_.size(); ++i) slots_[i] = {receive_buffers_[i], {}};
  auto filled = socket_->receive(slots_);
  if (!filled) return std::unexpected(socket_error(filled.error()));
  return *filled;
}

std::optional<std::span<std::uint8_t>> ClientTransport::from_server(const ReceiveSlot& slot) const {
  // The connected socket filters other senders already; one that was waiting before the connect
  // still comes through.
  if (slot.datagram.from != client_.server_address() || slot.datagram.size > slot.buffer.size())
    return std::nullopt;
  return slot.buffer.first(slot.datagram.size);
}

}  // namespace transport::netcode
