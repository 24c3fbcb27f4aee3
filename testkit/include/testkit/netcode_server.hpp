#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "build_settings.hpp"
#include "transport/netcode_client.hpp"
#include "transport/netcode_packet.hpp"
#include "transport/udp_socket.hpp"

namespace testkit {

struct NetcodeServerConfig {
  std::uint64_t protocol_id = transport::netcode::game_protocol_id;
  // The address clients' tokens must list.
  transport::SocketAddress public_address;
  std::size_t max_clients = 64;
  // Opens the private part of client-made tokens.
  transport::netcode::Key token_key = build_settings::token_key;
  // Received payloads kept until taken; further ones are dropped.
  std::size_t max_queued_payloads = 4096;
  // Further addresses clients may reach the server at, such as a proxy in front of it.
  std::vector<transport::SocketAddress> other_public_addresses{};
};

struct ServerDatagram {
  transport::SocketAddress to;
  std::vector<std::uint8_t> bytes;
};

struct ServerPayload {
  std::size_t slot = 0;
  std::vector<std::uint8_t> bytes;
};

struct ServerEvent {
  enum class Kind : std::uint8_t { Connected, Disconnected };
  Kind kind = Kind::Connected;
  std::size_t slot = 0;
  std::uint64_t client_id = 0;
};

// The server side of netcode 1.02 for tests and the dev server: it admits clients whose
// tokens it can open with the token key, and carries their payloads. Like the client it has no
// socket of its own (see pump) and no clock: time moves by the seconds handed to update.
class NetcodeServer {
 public:
  NetcodeServer(const NetcodeServerConfig& config, std::chrono::nanoseconds unix_time);

  void process_datagram(std::span<std::uint8_t> datagram, const transport::SocketAddress& from);
  // Advances the clock, drops silent clients and sends keep-alives that fall due.
  void update(double elapsed_seconds);

  // False when the slot holds no client or the payload is not between 1 and 1300 bytes.
  bool send_payload(std::size_t slot, std::span<const std::uint8_t> payload);
  // Sends one disconnect packet and frees the slot.
  void disconnect(std::size_t slot);
  void disconnect_all();
  // Admits tokens that list `address` too.
  void add_public_address(const transport::SocketAddress& address);

  bool is_connected(std::size_t slot) const;
  std::size_t connected_count() const;
  std::optional<std::size_t> slot_of_client(std::uint64_t client_id) const;
  std::uint64_t client_id(std::size_t slot) const;
  const transport::netcode::UserData& user_data(std::size_t slot) const;
  const transport::SocketAddress& client_address(std::size_t slot) const;
  std::size_t max_clients() const { return slots_.size(); }

  std::vector<ServerDatagram> take_outgoing();
  std::vector<ServerPayload> take_payloads();
  std::vector<ServerEvent> take_events();

  // Reads every datagram waiting on the socket, then sends everything queued.
  std::expected<void, transport::SocketError> pump(transport::DatagramSocket& socket);

 private:
  struct Slot {
    bool connected = false;
    bool confirmed = false;
    std::uint64_t client_id = 0;
    transport::SocketAddress address;
    transport::netcode::Key send_key{};
    transport::netcode::Key receive_key{};
    transport::netcode::UserData user_data{};
    std::int32_t timeout_seconds = 0;
    std::uint64_t sequence = 0;
    double last_received = 0;
    double last_sent = 0;
    transport::netcode::ReplayProtection replay;
  };
  // Keys for an address that has sent a good request but is not connected yet.
  struct Mapping {
    transport::SocketAddress address;
    transport::netcode::Key send_key{};
    transport::netcode::Key receive_key{};
    std::int32_t timeout_seconds = 0;
    std::uint64_t expire_timestamp = 0;
    double last_received = 0;
  };
  // A token already used, so that it cannot be used from a second address.
  struct UsedToken {
    std::array<std::uint8_t, transport::netcode::mac_bytes> mac{};
    transport::SocketAddress address;
  };

  std::uint64_t unix_now() const;
  bool lists_this_server(std::span<const transport::SocketAddress> listed) const;
  std::optional<std::size_t> slot_of_address(const transport::SocketAddress& address) const;
  std::optional<std::size_t> first_free_slot() const;
  Mapping* mapping_of(const transport::SocketAddress& address);
  void remove_mapping(const transport::SocketAddress& address);

  void process_connected(std::size_t slot, std::span<std::uint8_t> datagram);
  void process_request(const transport::netcode::ConnectionRequest& request,
                       const transport::SocketAddress& from);
  void process_response(const Mapping& mapping,
                        const transport::netcode::ConnectionResponse& response);
  bool token_used_elsewhere(std::span<const std::uint8_t> sealed,
                            const transport::SocketAddress& from);
  bool add_mapping(const transport::netcode::PrivateConnectToken& token,
                   std::uint64_t expire_timestamp, const transport::SocketAddress& from);
  void connect_slot(std::size_t slot, const Mapping& mapping,
                    const transport::netcode::ChallengeToken& challenge);
  void release_slot(std::size_t slot);

  void send_global(const transport::netcode::Packet& packet, const transport::netcode::Key& key,
                   const transport::SocketAddress& to);
  void send_to_slot(std::size_t slot, const transport::netcode::Packet& packet);
  void send_keep_alive(std::size_t slot);

  NetcodeServerConfig config_;
  std::uint64_t start_unix_seconds_ = 0;
  double time_ = 0;
  transport::netcode::Key challenge_key_{};
  std::uint64_t challenge_sequence_ = 0;
  // Challenges and denials are numbered apart from the slots' packets, from 2^63 up.
  std::uint64_t global_sequence_ = std::uint64_t{1} << 63;
  std::vector<Slot> slots_;
  std::vector<Mapping> mappings_;
  std::vector<UsedToken> used_tokens_;
  std::size_t next_used_token_ = 0;
  std::vector<ServerDatagram> outgoing_;
  std::vector<ServerPayload> payloads_;
  std::vector<ServerEvent> events_;
};

}  // namespace testkit
