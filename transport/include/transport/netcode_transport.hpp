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

// Datagrams taken in by one batched receive: more than a busy frame brings, so that one call
// usually empties the socket.
inline constexpr std::size_t receive_batch_size = 8;
// Payload packets sent by one batched send: more than a frame has.
inline constexpr std::size_t send_batch_size = 4;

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
  // Switches the socket to non-blocking, makes the client's own connect token and connects the
  // socket to the server.
  static std::expected<ClientTransport, Error> create(
      std::chrono::nanoseconds unix_time, const ConnectionParameters& parameters,
      std::unique_ptr<DatagramSocket> socket, const Key& token_key = build_settings::token_key);

  ConnectionStatus status() const;
  const Client& client() const { return client_; }

  // One frame: hands the connection state to the channel layer, reads every waiting
  // datagram, then advances the client by `elapsed_seconds` and sends what falls due.
  template <ChannelEndpoint Channel>
  std::expected<void, Error> update(double elapsed_seconds, Channel& channel);

  // Sends each packet the channel layer has ready as one payload packet, all in one batch.
  template <ChannelEndpoint Channel>
  std::expected<void, Error> send_packets(Channel& channel);

  // Sends one disconnect packet unless already disconnected; the connection then ends.
  void disconnect();

  // The frame's steps, for callers that drive the channel layer themselves. `on_payload` is
  // called with each accepted payload, which lives only until the next batch is read.
  template <class OnPayload>
  std::expected<void, Error> receive(OnPayload&& on_payload);
  std::expected<void, Error> advance(double elapsed_seconds);
  std::expected<void, Error> send_payload(std::span<const std::uint8_t> payload);

 private:
  ClientTransport(std::unique_ptr<DatagramSocket> socket, Client client)
      : socket_(std::move(socket)), client_(std::move(client)) {}

  using DatagramBuffer = std::array<std::uint8_t, max_packet_bytes>;

  std::expected<void, Error> send(std::span<const std::uint8_t> datagram);
  Error disconnected_error() const;
  // Reads the next batch of waiting datagrams into the slots: how many it filled.
  std::expected<std::size_t, Error> read_batch();
  // The slot's datagram unless it is not ours to read: from another address, or cut short.
  std::optional<std::span<std::uint8_t>> from_server(const ReceiveSlot& slot) const;
  // Builds a payload packet into the outbox, sending the outbox first when it is full.
  std::expected<void, Error> queue_payload(std::span<const std::uint8_t> payload);
  // Sends what the outbox holds, in one batch, and empties it.
  std::expected<void, Error> flush();

  std::unique_ptr<DatagramSocket> socket_;
  Client client_;
  std::array<DatagramBuffer, receive_batch_size> receive_buffers_{};
  std::array<ReceiveSlot, receive_batch_size> slots_{};
  std::array<DatagramBuffer, send_batch_size> outbox_{};
  std::array<std::span<const std::uint8_t>, send_batch_size> outbox_packets_{};
  std::size_t outbox_count_ = 0;
};

template <class OnPayload>
std::expected<void, Error> ClientTransport::receive(OnPayload&& on_payload) {
  for (;;) {
    auto filled = read_batch();
    if (!filled) return std::unexpected(filled.error());
    for (std::size_t i = 0; i < *filled; ++i)
      if (auto datagram = from_server(slots_[i]))
        if (auto payload = client_.process_packet(*datagram)) on_payload(*payload);
    // A batch not filled found the socket empty.
    if (*filled < slots_.size()) return {};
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
    if (auto queued = queue_payload(packet); !queued) {
      // The packets before the one that failed still go out, as they would one by one.
      auto sent = flush();
      return sent ? queued : sent;
    }
  }
  return flush();
}

}  // namespace transport::netcode
