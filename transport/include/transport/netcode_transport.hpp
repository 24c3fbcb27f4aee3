#pragma once

#include <chrono>
#include <concepts>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>

#include "build_settings.hpp"
#include "transport/netcode_client.hpp"
#include "transport/udp_socket.hpp"

namespace transport::netcode {

enum class ConnectionStatus : std::uint8_t { Connecting, Connected, Disconnected };

// What the transport needs of the channel layer that runs inside its payload packets.
template <class C>
concept ChannelEndpoint = requires(C& channel, std::span<const std::uint8_t> packet) {
  { channel.is_disconnected() } -> std::convertible_to<bool>;
  { channel.disconnect_reason_text() } -> std::convertible_to<std::string>;
  channel.set_connected();
  channel.set_connecting();
  channel.disconnect_due_to_transport();
  channel.process_packet(packet);
  channel.packets_to_send();
};

// The netcode client over a datagram socket, talking only to its one server.
class ClientTransport {
 public:
  // Switches the socket to non-blocking and makes the client's own connect token.
  static std::expected<ClientTransport, Error> create(
      std::chrono::nanoseconds unix_time, const ConnectionParameters& parameters,
      std::unique_ptr<DatagramSocket> socket, const Key& token_key = build_settings::token_key);

  ConnectionStatus status() const;
  const Client& client() const { return client_; }

  // One frame: hands the connection state to the channel layer, reads every waiting
  // datagram, then advances the client by `elapsed_seconds` and sends what falls due.
  template <ChannelEndpoint Channel>
  std::expected<void, Error> update(double elapsed_seconds, Channel& channel);

  // Sends each packet the channel layer has ready as one payload packet.
  template <ChannelEndpoint Channel>
  std::expected<void, Error> send_packets(Channel& channel);

  // Sends one disconnect packet unless already disconnected; the connection then ends.
  void disconnect();

  // The frame's steps, for callers that drive the channel layer themselves. `on_payload` is
  // called with each accepted payload, which lives only until the next datagram is read.
  template <class OnPayload>
  std::expected<void, Error> receive(OnPayload&& on_payload);
  std::expected<void, Error> advance(double elapsed_seconds);
  std::expected<void, Error> send_payload(std::span<const std::uint8_t> payload);

 private:
  ClientTransport(std::unique_ptr<DatagramSocket> socket, Client client)
      : socket_(std::move(socket)), client_(std::move(client)) {}

  std::expected<void, Error> send(std::span<const std::uint8_t> datagram);
  Error disconnected_error() const;
  // The next datagram from the server, if any is waiting; others are discarded on the way.
  std::expected<std::optional<std::span<std::uint8_t>>, Error> next_server_datagram();

  std::unique_ptr<DatagramSocket> socket_;
  Client client_;
  std::array<std::uint8_t, max_packet_bytes> receive_buffer_{};
};

template <class OnPayload>
std::expected<void, Error> ClientTransport::receive(OnPayload&& on_payload) {
  for (;;) {
    auto datagram = next_server_datagram();
    if (!datagram) return std::unexpected(datagram.error());
    if (!*datagram) return {};
    if (auto payload = client_.process_packet(**datagram)) on_payload(*payload);
  }
}

template <ChannelEndpoint Channel>
std::expected<void, Error> ClientTransport::update(double elapsed_seconds, Channel& channel) {
  if (client_.state() == ClientState::Disconnected) {
    if (!channel.is_disconnected()) channel.disconnect_due_to_transport();
    return std::unexpected(disconnected_error());
  }
  if (channel.is_disconnected()) {
    disconnect();
    return std::unexpected(Error(ErrorKind::ChannelLayer, channel.disconnect_reason_text()));
  }
  if (client_.state() == ClientState::Connected) {
    channel.set_connected();
  } else {
    channel.set_connecting();
  }
  auto received =
      receive([&](std::span<const std::uint8_t> payload) { channel.process_packet(payload); });
  if (!received) return received;
  return advance(elapsed_seconds);
}

template <ChannelEndpoint Channel>
std::expected<void, Error> ClientTransport::send_packets(Channel& channel) {
  if (client_.state() == ClientState::Disconnected) return std::unexpected(disconnected_error());
  for (const auto& packet : channel.packets_to_send()) {
    auto sent = send_payload(packet);
    if (!sent) return sent;
  }
  return {};
}

}  // namespace transport::netcode
