/*
 * Runs the server side of a connection: a UDP socket, a netcode server over it, and one channel
 * endpoint for each connected slot. Incoming packets go from the pump through the slot's endpoint
 * to decoded messages, which wait with the events until the caller takes them. Outgoing messages
 * are queued by send and leave at flush, so a caller should run update, take what came, send, and
 * then flush. follow_events keeps the endpoints in step with the server and must run after calls
 * that can raise events.
 */
#include "testkit/server_peer.hpp"

#include <chrono>

namespace testkit {

namespace channel = transport::channel;

std::expected<ServerPeer, std::string> ServerPeer::listen(const transport::SocketAddress& address,
                                                          std::chrono::nanoseconds unix_time,
                                                          std::size_t max_clients) {
  auto socket = transport::UdpSocket::bind(address);
  if (!socket) return std::unexpected("could not bind: " + socket.error().text());
  if (auto nb = socket->set_non_blocking(); !nb) {
    return std::unexpected("could not make the socket non-blocking: " + nb.error().text());
  }
  // The address is read back because a bind to port 0 leaves the choice of port to the system.
  auto bound = socket->local_address();
  if (!bound) return std::unexpected("could not read the bound address: " + bound.error().text());
  NetcodeServerConfig config;
  config.public_address = *bound;
  config.max_clients = max_clients;
  auto server = std::make_unique<NetcodeServer>(config, unix_time);
  return ServerPeer(std::move(*socket), *bound, std::move(server));
}

// The endpoint count is read from server_, as the parameter has been moved from by then; server_
// must therefore be declared before endpoints_.
ServerPeer::ServerPeer(transport::UdpSocket socket, transport::SocketAddress address,
                       std::unique_ptr<NetcodeServer> server)
    : socket_(std::make_unique<transport::UdpSocket>(std::move(socket))),
      address_(address),
      server_(std::move(server)),
      endpoints_(server_->max_clients()) {}

void ServerPeer::update(double elapsed_seconds) {
  // A send error on one client's address (an ICMP refusal, say) must not stop the others.
  (void)server_->pump(*socket_);
  // Events come before payloads, so a client that connected in this pump has its endpoint ready
  // for a payload from the same pump.
  follow_events();
  for (auto& payload : server_->take_payloads()) {
    // A payload for a slot without an endpoint is dropped.
    if (auto& endpoint = endpoints_[payload.slot]) endpoint->process_packet(payload.bytes);
  }
  server_->update(elapsed_seconds);
  // The server's update can raise events too; following them here keeps the loop below from
  // updating endpoints of clients that have just gone.
  follow_events();
  const auto elapsed =
      std::chrono::duration_cast<channel::Duration>(std::chrono::duration<double>(elapsed_seconds));
  for (std::size_t slot = 0; slot < endpoints_.size(); ++slot) {
    if (!endpoints_[slot]) continue;
    endpoints_[slot]->update(elapsed);
    collect_messages(slot);
  }
}

void ServerPeer::flush() {
  for (std::size_t slot = 0; slot < endpoints_.size(); ++slot) {
    if (!endpoints_[slot]) continue;
    for (const auto& packet : endpoints_[slot]->packets_to_send()) {
      server_->send_payload(slot, packet);
    }
  }
  // The pump reads as well as sends: a client that left in between must be seen at once, not
  // only at the next update, which a stopping server never makes.
  (void)server_->pump(*socket_);
  follow_events();
}

// Only queues the message on the channel chosen for its type. An empty slot or one out of range is
// ignored.
void ServerPeer::send(std::size_t slot, const shared::ServerMessage& message) {
  if (slot >= endpoints_.size() || !endpoints_[slot]) return;
  endpoints_[slot]->send_message(shared::wire::channel_for(message), shared::wire::encode(message));
}

void ServerPeer::disconnect(std::size_t slot) {
  if (slot >= endpoints_.size() || !endpoints_[slot]) return;
  server_->disconnect(slot);
  // Drops the endpoint as soon as the server reports the disconnect, without waiting for the next
  // update.
  follow_events();
}

std::vector<ServerEvent> ServerPeer::take_events() { return std::exchange(events_, {}); }

std::vector<PeerMessage> ServerPeer::take_messages() { return std::exchange(messages_, {}); }

const channel::Endpoint* ServerPeer::endpoint(std::size_t slot) const {
  return slot < endpoints_.size() ? endpoints_[slot].get() : nullptr;
}

void ServerPeer::follow_events() {
  for (const auto& event : server_->take_events()) {
    auto& endpoint = endpoints_[event.slot];
    if (event.kind == ServerEvent::Kind::Connected) {
      // A new connection gets a new endpoint, so nothing queued for the slot's previous client
      // carries over.
      endpoint = std::make_unique<channel::Endpoint>();
      endpoint->set_connected();
    } else {
      endpoint.reset();
    }
    events_.push_back(event);
  }
}

void ServerPeer::collect_messages(std::size_t slot) {
  auto& endpoint = *endpoints_[slot];
  // The reliable channel is emptied first, so messages_ does not keep the order of arrival between
  // the two channels.
  for (const auto id : {channel::reliable_ordered_channel, channel::unreliable_channel}) {
    while (auto bytes = endpoint.receive_message(id)) {
      auto message = shared::wire::decode<shared::ClientMessage>(*bytes);
      if (message) {
        messages_.push_back({slot, std::move(*message)});
      } else {
        // Bytes that do not decode are counted and skipped; the messages behind them are still
        // read.
        ++undecodable_;
      }
    }
  }
}

}  // namespace testkit
