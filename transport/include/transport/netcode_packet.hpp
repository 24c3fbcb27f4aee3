#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "transport/netcode_error.hpp"
#include "transport/udp_socket.hpp"

// Byte layouts, encryption and replay protection of netcode 1.02 packets and connect tokens.
namespace transport::netcode {

inline constexpr std::array<std::uint8_t, 13> version_info = {'N', 'E', 'T', 'C', 'O', 'D', 'E',
                                                              ' ', '1', '.', '0', '2', 0};
inline constexpr std::size_t key_bytes = 32;
inline constexpr std::size_t mac_bytes = 16;
inline constexpr std::size_t token_nonce_bytes = 24;
inline constexpr std::size_t packet_nonce_bytes = 12;
inline constexpr std::size_t user_data_bytes = 256;
inline constexpr std::size_t private_token_bytes = 1024;
inline constexpr std::size_t private_token_plain_bytes = private_token_bytes - mac_bytes;
inline constexpr std::size_t connect_token_bytes = 2048;
inline constexpr std::size_t challenge_token_bytes = 300;
inline constexpr std::size_t challenge_token_plain_bytes = challenge_token_bytes - mac_bytes;
inline constexpr std::size_t max_server_addresses = 32;
inline constexpr std::size_t connection_request_bytes =
    1 + version_info.size() + 8 + 8 + token_nonce_bytes + private_token_bytes;
// Our game server's limits, above the standard's 1200-byte payload: the channel layer's
// packets can be a little over 1200 bytes.
inline constexpr std::size_t max_packet_bytes = 1400;
inline constexpr std::size_t max_payload_bytes = 1300;
inline constexpr std::size_t min_encrypted_packet_bytes = 1 + 1 + mac_bytes;
inline constexpr std::uint64_t replay_window_size = 256;

using Key = std::array<std::uint8_t, key_bytes>;
using UserData = std::array<std::uint8_t, user_data_bytes>;
using TokenNonce = std::array<std::uint8_t, token_nonce_bytes>;
using PacketNonce = std::array<std::uint8_t, packet_nonce_bytes>;
using SealedPrivateToken = std::array<std::uint8_t, private_token_bytes>;
using ChallengeTokenData = std::array<std::uint8_t, challenge_token_bytes>;
using PacketAdditionalData = std::array<std::uint8_t, version_info.size() + 8 + 1>;
using TokenAdditionalData = std::array<std::uint8_t, version_info.size() + 8 + 8>;

class PacketType {
 public:
  // The numbers are the wire's.
  enum Value : std::uint8_t {
    ConnectionRequest,
    ConnectionDenied,
    ConnectionChallenge,
    ConnectionResponse,
    KeepAlive,
    Payload,
    Disconnect,
  };
  static constexpr std::uint8_t count = 7;

  constexpr PacketType() = default;
  constexpr PacketType(Value v) : value_(v) {}
  constexpr operator Value() const { return value_; }

  static std::optional<PacketType> from_number(std::uint8_t number);
  // Lower snake case, e.g. "keep_alive".
  std::string_view name() const;
  // Keep-alive, payload and disconnect packets share one replay window; the others have none.
  bool replay_protected() const;
  constexpr std::uint32_t bit() const { return 1u << value_; }

 private:
  Value value_ = ConnectionRequest;
};

// The packet types each side accepts, as PacketType bits.
inline constexpr std::uint32_t client_accepts =
    PacketType(PacketType::ConnectionDenied).bit() |
    PacketType(PacketType::ConnectionChallenge).bit() | PacketType(PacketType::KeepAlive).bit() |
    PacketType(PacketType::Payload).bit() | PacketType(PacketType::Disconnect).bit();
inline constexpr std::uint32_t server_accepts =
    PacketType(PacketType::ConnectionRequest).bit() |
    PacketType(PacketType::ConnectionResponse).bit() | PacketType(PacketType::KeepAlive).bit() |
    PacketType(PacketType::Payload).bit() | PacketType(PacketType::Disconnect).bit();

// The byte blocks of a packet read are views into the datagram, as a payload's bytes are; a
// packet to write names blocks of the sizes the wire wants.
struct ConnectionRequest {
  std::uint64_t protocol_id = 0;
  std::uint64_t expire_timestamp = 0;
  std::span<const std::uint8_t> token_nonce;    // token_nonce_bytes
  std::span<const std::uint8_t> private_token;  // private_token_bytes, sealed
};
struct ConnectionDenied {};
struct ConnectionChallenge {
  std::uint64_t token_sequence = 0;
  std::span<const std::uint8_t> token_data;  // challenge_token_bytes
};
struct ConnectionResponse {
  std::uint64_t token_sequence = 0;
  std::span<const std::uint8_t> token_data;  // challenge_token_bytes
};
struct KeepAlive {
  std::uint32_t client_index = 0;
  std::uint32_t max_clients = 0;
};
struct Payload {
  std::span<const std::uint8_t> bytes;
};
struct Disconnect {};

// The alternatives stand in the order of their wire numbers.
using Packet = std::variant<ConnectionRequest, ConnectionDenied, ConnectionChallenge,
                            ConnectionResponse, KeepAlive, Payload, Disconnect>;

inline PacketType packet_type(const Packet& packet) {
  return PacketType(static_cast<PacketType::Value>(packet.index()));
}

struct ReceivedPacket {
  std::uint64_t sequence = 0;  // 0 for a connection request, which has none
  Packet packet;
};

// Remembers the last 256 sequence numbers received, so that a replayed packet is refused.
class ReplayProtection {
 public:
  ReplayProtection() { received_.fill(empty); }
  bool already_received(std::uint64_t sequence) const;
  // Only after the packet has been authenticated.
  void advance(std::uint64_t sequence);

 private:
  static constexpr std::uint64_t empty = ~std::uint64_t{0};
  std::uint64_t most_recent_ = 0;
  std::array<std::uint64_t, replay_window_size> received_;
};

// The sequence number's least significant bytes, never fewer than one.
std::size_t sequence_byte_count(std::uint64_t sequence);
std::uint8_t packet_prefix(PacketType type, std::uint64_t sequence);
PacketNonce packet_nonce(std::uint64_t sequence);
PacketAdditionalData packet_additional_data(std::uint64_t protocol_id, std::uint8_t prefix);

// Writes one whole datagram into `out` and gives its length. A connection request is written
// as it stands; every other packet is encrypted with `key` under `sequence`.
std::expected<std::size_t, ErrorKind> write_packet(const Packet& packet, std::uint64_t sequence,
                                                   const Key& key, std::uint64_t protocol_id,
                                                   std::span<std::uint8_t> out);

// Reads one datagram, decrypting it in place; a payload's bytes point into `datagram`. Types
// outside `accepted` (PacketType bits) are refused before anything else is looked at.
std::expected<ReceivedPacket, ErrorKind> read_packet(std::span<std::uint8_t> datagram,
                                                     const Key& key, std::uint64_t protocol_id,
                                                     ReplayProtection& replay,
                                                     std::uint32_t accepted);

// The part of a connect token that only the server can open.
struct PrivateConnectToken {
  std::uint64_t client_id = 0;
  std::int32_t timeout_seconds = 0;
  std::vector<SocketAddress> server_addresses;
  Key client_to_server_key{};
  Key server_to_client_key{};
  UserData user_data{};
};

using PrivateTokenPlaintext = std::array<std::uint8_t, private_token_plain_bytes>;

std::expected<PrivateTokenPlaintext, ErrorKind> write_private_token(
    const PrivateConnectToken& token);
std::expected<PrivateConnectToken, ErrorKind> read_private_token(
    std::span<const std::uint8_t, private_token_plain_bytes> plaintext);
TokenAdditionalData token_additional_data(std::uint64_t protocol_id,
                                          std::uint64_t expire_timestamp);
std::expected<SealedPrivateToken, ErrorKind> seal_private_token(const PrivateConnectToken& token,
                                                                std::uint64_t protocol_id,
                                                                std::uint64_t expire_timestamp,
                                                                const TokenNonce& nonce,
                                                                const Key& token_key);
std::expected<PrivateConnectToken, ErrorKind> open_private_token(
    std::span<const std::uint8_t, private_token_bytes> sealed, std::uint64_t protocol_id,
    std::uint64_t expire_timestamp, const TokenNonce& nonce, const Key& token_key);

// What a token service hands a client.
struct ConnectToken {
  std::uint64_t protocol_id = 0;
  std::uint64_t create_timestamp = 0;
  std::uint64_t expire_timestamp = 0;
  TokenNonce nonce{};
  SealedPrivateToken private_token{};
  std::int32_t timeout_seconds = 0;
  std::vector<SocketAddress> server_addresses;
  Key client_to_server_key{};
  Key server_to_client_key{};
};

using ConnectTokenBytes = std::array<std::uint8_t, connect_token_bytes>;

std::expected<ConnectTokenBytes, ErrorKind> write_connect_token(const ConnectToken& token);
std::expected<ConnectToken, ErrorKind> read_connect_token(std::span<const std::uint8_t> bytes);

// Everything a token service chooses for one client; the keys and the nonce should be random.
struct TokenSettings {
  std::uint64_t protocol_id = 0;
  std::uint64_t client_id = 0;
  std::uint64_t create_timestamp = 0;
  std::uint64_t expire_seconds = 0;
  std::int32_t timeout_seconds = 0;
  std::vector<SocketAddress> server_addresses;
  UserData user_data{};
  TokenNonce nonce{};
  Key client_to_server_key{};
  Key server_to_client_key{};
};

std::expected<ConnectToken, ErrorKind> make_connect_token(const TokenSettings& settings,
                                                          const Key& token_key);

// The server's own proof that it sent a challenge; opaque to the client.
struct ChallengeToken {
  std::uint64_t client_id = 0;
  UserData user_data{};
};

ChallengeTokenData seal_challenge_token(const ChallengeToken& token, std::uint64_t sequence,
                                        const Key& challenge_key);
std::expected<ChallengeToken, ErrorKind> open_challenge_token(
    std::span<const std::uint8_t, challenge_token_bytes> sealed, std::uint64_t sequence,
    const Key& challenge_key);

}  // namespace transport::netcode
