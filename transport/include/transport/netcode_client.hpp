#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>

#include "build_settings.hpp"
#include "transport/netcode_error.hpp"
#include "transport/netcode_packet.hpp"
#include "transport/udp_socket.hpp"

namespace transport::netcode {

// The game's protocol: the letters "DUMO" above a protocol revision of 5.
inline constexpr std::uint64_t game_protocol_id =
    std::uint64_t{'D'} << 40 | std::uint64_t{'U'} << 32 | std::uint64_t{'M'} << 24 |
    std::uint64_t{'O'} << 16 | 5;
static_assert(game_protocol_id == 0x44554D4F0005);

// Settings of the token the client makes for itself.
inline constexpr std::uint64_t token_expire_seconds = 300;
inline constexpr std::int32_t token_timeout_seconds = 15;
// Connection requests, responses and keep-alives go out no more often than this, in seconds.
inline constexpr double packet_send_interval = 0.25;

class ClientState {
 public:
  enum Value : std::uint8_t {
    Disconnected,
    SendingConnectionRequest,
    SendingConnectionResponse,
    Connected,
  };

  constexpr ClientState() = default;
  constexpr ClientState(Value v) : value_(v) {}
  constexpr operator Value() const { return value_; }

  bool is_connecting() const {
    return value_ == SendingConnectionRequest || value_ == SendingConnectionResponse;
  }

 private:
  Value value_ = Disconnected;
};

// What the application gives the client to reach its server.
struct ConnectionParameters {
  std::uint64_t protocol_id = 0;
  std::uint64_t client_id = 0;
  SocketAddress server_address;
  UserData user_data{};
};

// The client side of one connection attempt, without a socket: datagrams come in through
// process_packet, and the packets to send come out of update, generate_payload_packet and
// disconnect. Time only moves by the elapsed seconds handed to update.
class Client {
 public:
  // Makes the client's own connect token at `unix_time`, with random keys and nonce, sealed
  // with `token_key`.
  static std::expected<Client, Error> create(std::chrono::nanoseconds unix_time,
                                             const ConnectionParameters& parameters,
                                             const Key& token_key = build_settings::token_key);
  // Uses a token made elsewhere; only its first server address is tried.
  static std::expected<Client, Error> from_token(const ConnectToken& token);

  ClientState state() const { return state_; }
  // Set once the state is disconnected.
  std::optional<DisconnectReason> disconnect_reason() const { return reason_; }
  const ConnectToken& token() const { return token_; }
  const SocketAddress& server_address() const { return token_.server_addresses.front(); }
  // Seconds since the client was made.
  double time() const { return time_; }
  // The slot the server gave us, from its keep-alives.
  std::uint32_t client_index() const { return client_index_; }
  std::uint32_t max_clients() const { return max_clients_; }

  // Advances the clock, applies the timeouts and gives the packet that falls due, if any.
  std::optional<std::span<const std::uint8_t>> update(double elapsed_seconds);
  // One datagram from the server's address, decrypted in place. Gives the payload of an
  // accepted payload packet; a packet that fails any check is dropped without effect.
  std::optional<std::span<const std::uint8_t>> process_packet(std::span<std::uint8_t> datagram);
  std::expected<std::span<const std::uint8_t>, Error> generate_payload_packet(
      std::span<const std::uint8_t> payload);
  // The one disconnect packet to send, after which the client is disconnected; nothing when
  // it already is.
  std::optional<std::span<const std::uint8_t>> disconnect();

 private:
  explicit Client(const ConnectToken& token) : token_(token) {}

  bool timed_out() const;
  void apply_timeouts();
  void set_disconnected(DisconnectReason reason);
  std::optional<std::span<const std::uint8_t>> packet_due();
  // Writes a packet under the next sequence number into the send buffer.
  std::expected<std::span<const std::uint8_t>, ErrorKind> write(const Packet& packet);
  // Whether the packet counts in the current state; if so, the state follows it.
  bool accept(const Packet& packet);

  ConnectToken token_;
  ClientState state_ = ClientState::SendingConnectionRequest;
  std::optional<DisconnectReason> reason_;
  double time_ = 0;
  double last_received_ = 0;
  std::optional<double> last_sent_;
  std::uint64_t sequence_ = 0;
  std::uint64_t challenge_sequence_ = 0;
  ChallengeTokenData challenge_data_{};
  std::uint32_t client_index_ = 0;
  std::uint32_t max_clients_ = 0;
  ReplayProtection replay_;
  std::array<std::uint8_t, max_packet_bytes> send_buffer_{};
};

}  // namespace transport::netcode
