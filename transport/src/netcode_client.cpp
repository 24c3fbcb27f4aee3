/*
 * Runs the client side of a netcode connection as a state machine that goes from request to
 * challenge response to connected, and ends in Disconnected. The caller drives it: update() takes
 * elapsed time, process_packet() takes received datagrams, and the caller sends the bytes that
 * update(), generate_payload_packet() and disconnect() return. Timeouts and send intervals are
 * measured on time_, which update() advances. Outgoing packets share one sequence counter and one
 * send buffer, so a returned span is good only until the next packet is written.
 */
#include "transport/netcode_client.hpp"

#include <sodium.h>

#include <algorithm>

namespace transport::netcode {

// Makes its own connect token from the given key, then goes through from_token() so that both ways
// of creating a client pass the same checks.
std::expected<Client, Error> Client::create(std::chrono::nanoseconds unix_time,
                                            const ConnectionParameters& parameters,
                                            const Key& token_key) {
  // Has to come before the random calls below. It returns 1 when the library is already
  // initialised, so only a negative result is a failure.
  if (sodium_init() < 0) return std::unexpected(Error{ErrorKind::TokenCryptoError});
  TokenSettings settings;
  settings.protocol_id = parameters.protocol_id;
  settings.client_id = parameters.client_id;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(unix_time).count();
  // A time before 1970 gives a negative count, which the cast would turn into a huge timestamp, so
  // it becomes 0.
  settings.create_timestamp = seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
  settings.expire_seconds = token_expire_seconds;
  settings.timeout_seconds = token_timeout_seconds;
  settings.server_addresses = {parameters.server_address};
  settings.user_data = parameters.user_data;
  randombytes_buf(settings.nonce.data(), settings.nonce.size());
  randombytes_buf(settings.client_to_server_key.data(), settings.client_to_server_key.size());
  randombytes_buf(settings.server_to_client_key.data(), settings.server_to_client_key.size());
  const auto token = make_connect_token(settings, token_key);
  if (!token) return std::unexpected(Error{token.error()});
  return from_token(*token);
}

std::expected<Client, Error> Client::from_token(const ConnectToken& token) {
  if (token.server_addresses.empty()) return std::unexpected(Error{ErrorKind::NoServerAddress});
  if (token.server_addresses.size() > max_server_addresses)
    return std::unexpected(Error{ErrorKind::TooManyServers});
  // Equal timestamps pass. The order matters to apply_timeouts(), which subtracts one from the
  // other to get the token's lifetime.
  if (token.create_timestamp > token.expire_timestamp)
    return std::unexpected(Error{ErrorKind::Expired});
  return Client(token);
}

std::optional<std::span<const std::uint8_t>> Client::update(double elapsed_seconds) {
  time_ += elapsed_seconds;
  // Timeouts come first, so a client that has just run out of time sends nothing more.
  apply_timeouts();
  if (state_ == ClientState::Disconnected) return std::nullopt;
  // An empty last_sent_ means send now. Payloads also set it through write(), so a client that
  // sends them often enough produces no keep-alives.
  if (last_sent_ && time_ - *last_sent_ < packet_send_interval) return std::nullopt;
  return packet_due();
}

// A timeout below one second switches the check off, as the standard's tokens allow.
bool Client::timed_out() const {
  // Silence is counted from the last accepted packet, and the exact limit is still in time: with a
  // timeout of 15, 15.0 seconds pass and 15.1 do not.
  return token_.timeout_seconds >= 1 && time_ - last_received_ > token_.timeout_seconds;
}

void Client::apply_timeouts() {
  if (state_.is_connecting()) {
    // Only the token's own span counts, not the wall clock: one created at 1000 and expiring at
    // 1030 ends the attempt once time_ reaches 30. After connecting, this limit no longer applies.
    const auto lifetime = static_cast<double>(token_.expire_timestamp - token_.create_timestamp);
    if (time_ >= lifetime) return set_disconnected(DisconnectReason::ConnectTokenExpired);
    // The token lists one server, so a timeout ends the attempt.
    if (timed_out())
      return set_disconnected(state_ == ClientState::SendingConnectionRequest
                                  ? DisconnectReason::RequestTimedOut
                                  : DisconnectReason::ResponseTimedOut);
  } else if (state_ == ClientState::Connected && timed_out()) {
    set_disconnected(DisconnectReason::ConnectionTimedOut);
  }
}

void Client::set_disconnected(DisconnectReason reason) {
  state_ = ClientState::Disconnected;
  reason_ = reason;
}

std::optional<std::span<const std::uint8_t>> Client::packet_due() {
  std::expected<std::span<const std::uint8_t>, ErrorKind> written;
  // The state picks the packet, so a request or response is repeated at each interval until an
  // answer moves the state on.
  switch (state_) {
    case ClientState::SendingConnectionRequest:
      written = write(ConnectionRequest{token_.protocol_id, token_.expire_timestamp, token_.nonce,
                                        token_.private_token});
      break;
    case ClientState::SendingConnectionResponse:
      written = write(ConnectionResponse{challenge_sequence_, challenge_data_});
      break;
    case ClientState::Connected:
      written = write(KeepAlive{});
      break;
    case ClientState::Disconnected:
      return std::nullopt;
  }
  // A failed write looks like nothing to send. It left last_sent_ alone, so the next update()
  // tries again.
  if (!written) return std::nullopt;
  return *written;
}

std::expected<std::span<const std::uint8_t>, ErrorKind> Client::write(const Packet& packet) {
  // Every packet spends a sequence number, connection requests included, as the reference
  // client does.
  const auto size = write_packet(packet, sequence_, token_.client_to_server_key, token_.protocol_id,
                                 send_buffer_);
  // Returning here leaves the sequence number unspent and the send timer unchanged.
  if (!size) return std::unexpected(size.error());
  ++sequence_;
  last_sent_ = time_;
  return std::span<const std::uint8_t>(send_buffer_.data(), *size);
}

std::optional<std::span<const std::uint8_t>> Client::process_packet(
    std::span<std::uint8_t> datagram) {
  if (state_ == ClientState::Disconnected) return std::nullopt;
  auto received = read_packet(datagram, token_.server_to_client_key, token_.protocol_id, replay_,
                              client_accepts);
  // Only a packet that fits the current state refreshes last_received_, so stray ones cannot hold
  // off the timeout. An empty result covers both a refused packet and an accepted one without
  // payload.
  if (!received || !accept(received->packet)) return std::nullopt;
  last_received_ = time_;
  if (const auto* payload = std::get_if<Payload>(&received->packet)) return payload->bytes;
  return std::nullopt;
}

// Applies a packet to the state machine, or returns false and changes nothing when its type does
// not belong in the current state.
bool Client::accept(const Packet& packet) {
  switch (packet_type(packet)) {
    case PacketType::ConnectionDenied:
      if (!state_.is_connecting()) return false;
      set_disconnected(DisconnectReason::ConnectionDenied);
      return true;
    case PacketType::ConnectionChallenge: {
      // Once a response is under way, further challenges are ignored and the stored one stays the
      // one being answered.
      if (state_ != ClientState::SendingConnectionRequest) return false;
      const auto& challenge = std::get<ConnectionChallenge>(packet);
      challenge_sequence_ = challenge.token_sequence;
      std::copy(challenge.token_data.begin(), challenge.token_data.end(), challenge_data_.begin());
      state_ = ClientState::SendingConnectionResponse;
      last_sent_.reset();  // the response goes out with the next update
      return true;
    }
    case PacketType::KeepAlive: {
      // The first keep-alive after the response completes the connection. Later ones rewrite the
      // same fields and, through process_packet(), refresh the timeout.
      if (state_ != ClientState::SendingConnectionResponse && state_ != ClientState::Connected)
        return false;
      const auto& keep_alive = std::get<KeepAlive>(packet);
      client_index_ = keep_alive.client_index;
      max_clients_ = keep_alive.max_clients;
      state_ = ClientState::Connected;
      return true;
    }
    case PacketType::Payload:
      // A payload that overtakes the first keep-alive is dropped.
      return state_ == ClientState::Connected;
    case PacketType::Disconnect:
      if (state_ != ClientState::Connected) return false;
      set_disconnected(DisconnectReason::DisconnectedByServer);
      return true;
    default:
      return false;
  }
}

std::expected<std::span<const std::uint8_t>, Error> Client::generate_payload_packet(
    std::span<const std::uint8_t> payload) {
  if (state_ != ClientState::Connected) return std::unexpected(Error{ErrorKind::NotConnected});
  if (payload.size() > max_payload_bytes)
    return std::unexpected(Error{ErrorKind::PayloadAboveLimit});
  auto written = write(Payload{payload});
  if (!written) return std::unexpected(Error{written.error()});
  return *written;
}

std::optional<std::span<const std::uint8_t>> Client::disconnect() {
  if (state_ == ClientState::Disconnected) return std::nullopt;
  auto written = write(Disconnect{});
  // The client ends here even if the packet could not be written. A second call returns at the
  // top, so the reason is not overwritten.
  set_disconnected(DisconnectReason::DisconnectedByClient);
  if (!written) return std::nullopt;
  return *written;
}

}  // namespace transport::netcode
