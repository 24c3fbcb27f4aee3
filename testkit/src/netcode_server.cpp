/*
 * Runs the server half of the netcode handshake and carries payloads for connected clients. A
 * datagram from a connected address goes to its slot; from elsewhere, a request that passes the
 * token checks leaves a mapping with keys and is sent a challenge, and a response returning that
 * challenge turns the mapping into a slot. Datagrams, payloads and events wait in queues until
 * they are taken, the datagrams by pump as well. Time stands still between calls to update, so
 * timeouts and keep-alives depend on the caller making them.
 */
#include "testkit/netcode_server.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstring>

namespace testkit {

namespace netcode = transport::netcode;
using transport::SocketAddress;

namespace {

// Pending mappings and remembered tokens per slot, as the reference server keeps them.
constexpr std::size_t entries_per_slot = 4;

// The MAC at the end of the sealed token serves as the token's identity. sealed must hold at least
// mac_bytes, or the subtraction wraps.
std::array<std::uint8_t, netcode::mac_bytes> token_mac(std::span<const std::uint8_t> sealed) {
  std::array<std::uint8_t, netcode::mac_bytes> mac{};
  std::memcpy(mac.data(), sealed.data() + sealed.size() - mac.size(), mac.size());
  return mac;
}

bool timed_out(std::int32_t timeout_seconds, double silent_for) {
  return timeout_seconds <= 0 || silent_for > timeout_seconds;
}

}  // namespace

// A negative unix_time becomes 0 instead of wrapping to a huge unsigned value. The challenge key
// is random for each server, so a challenge sealed by one instance does not open in another.
NetcodeServer::NetcodeServer(const NetcodeServerConfig& config, std::chrono::nanoseconds unix_time)
    : config_(config), slots_(config.max_clients) {
  if (sodium_init() < 0) std::abort();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(unix_time).count();
  start_unix_seconds_ = seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
  randombytes_buf(challenge_key_.data(), challenge_key_.size());
}

// Whole seconds only: a start of 1000 and a time_ of 2.9 give 1002.
std::uint64_t NetcodeServer::unix_now() const {
  return start_unix_seconds_ + static_cast<std::uint64_t>(time_);
}

void NetcodeServer::process_datagram(std::span<std::uint8_t> datagram, const SocketAddress& from) {
  if (datagram.empty() || datagram.size() > netcode::max_packet_bytes) return;
  if (const auto slot = slot_of_address(from)) return process_connected(*slot, datagram);
  netcode::ReplayProtection unused;  // requests and responses are not replay protected
  // The low four bits of the first byte hold the packet type.
  if (const auto* mapping = mapping_of(from);
      mapping && (datagram[0] & 0x0F) == netcode::PacketType::ConnectionResponse) {
    // A copy, because connect_slot erases the mapping from mappings_ while still being handed this
    // one by reference.
    const auto copy = *mapping;
    auto received =
        netcode::read_packet(datagram, copy.receive_key, config_.protocol_id, unused,
                             netcode::PacketType(netcode::PacketType::ConnectionResponse).bit());
    if (received) process_response(copy, std::get<netcode::ConnectionResponse>(received->packet));
    return;
  }
  // A request is accepted from a mapped address too, so a client whose challenge got lost can ask
  // again.
  auto received =
      netcode::read_packet(datagram, {}, config_.protocol_id, unused,
                           netcode::PacketType(netcode::PacketType::ConnectionRequest).bit());
  if (received) process_request(std::get<netcode::ConnectionRequest>(received->packet), from);
}

void NetcodeServer::process_connected(std::size_t slot, std::span<std::uint8_t> datagram) {
  auto& s = slots_[slot];
  constexpr auto accepted = netcode::PacketType(netcode::PacketType::KeepAlive).bit() |
                            netcode::PacketType(netcode::PacketType::Payload).bit() |
                            netcode::PacketType(netcode::PacketType::Disconnect).bit();
  auto received =
      netcode::read_packet(datagram, s.receive_key, config_.protocol_id, s.replay, accepted);
  if (!received) return;
  if (std::holds_alternative<netcode::Disconnect>(received->packet)) return release_slot(slot);
  // Reaching this point takes a packet that was read with the slot's own key, which shows that the
  // client knows it is connected. The time is noted before the queue limit is looked at, so a
  // client whose payload is dropped still counts as alive.
  s.confirmed = true;
  s.last_received = time_;
  if (const auto* payload = std::get_if<netcode::Payload>(&received->packet);
      payload && payloads_.size() < config_.max_queued_payloads)
    payloads_.push_back({slot, {payload->bytes.begin(), payload->bytes.end()}});
}

bool NetcodeServer::lists_this_server(std::span<const transport::SocketAddress> listed) const {
  const auto listed_here = [&](const transport::SocketAddress& address) {
    return std::find(listed.begin(), listed.end(), address) != listed.end();
  };
  return listed_here(config_.public_address) ||
         std::any_of(config_.other_public_addresses.begin(), config_.other_public_addresses.end(),
                     listed_here);
}

void NetcodeServer::add_public_address(const transport::SocketAddress& address) {
  config_.other_public_addresses.push_back(address);
}

// Failed checks return without an answer; only a full server replies, with a denial. The token has
// to be opened first, since the addresses, client id and reply key all come from inside it.
void NetcodeServer::process_request(const netcode::ConnectionRequest& request,
                                    const SocketAddress& from) {
  if (request.expire_timestamp <= unix_now()) return;
  netcode::TokenNonce nonce{};
  std::copy(request.token_nonce.begin(), request.token_nonce.end(), nonce.begin());
  auto token = netcode::open_private_token(
      request.private_token.first<netcode::private_token_bytes>(), config_.protocol_id,
      request.expire_timestamp, nonce, config_.token_key);
  if (!token) return;
  const auto& listed = token->server_addresses;
  if (!lists_this_server(listed)) return;
  if (slot_of_client(token->client_id)) return;
  // This check also records the token, so it follows the ones that can turn the request away
  // silently.
  if (token_used_elsewhere(request.private_token, from)) return;
  if (!first_free_slot()) {
    send_global(netcode::ConnectionDenied{}, token->server_to_client_key, from);
    return;
  }
  if (!add_mapping(*token, request.expire_timestamp, from)) return;
  const auto sequence = challenge_sequence_++;
  const auto sealed = netcode::seal_challenge_token(
      netcode::ChallengeToken{token->client_id, token->user_data}, sequence, challenge_key_);
  send_global(netcode::ConnectionChallenge{sequence, sealed}, token->server_to_client_key, from);
}

// No slot is held between challenge and response, so both the client id and the free slot are
// looked up again: the same client may have connected from another address meanwhile, or others
// may have filled the server.
void NetcodeServer::process_response(const Mapping& mapping,
                                     const netcode::ConnectionResponse& response) {
  auto challenge =
      netcode::open_challenge_token(response.token_data.first<netcode::challenge_token_bytes>(),
                                    response.token_sequence, challenge_key_);
  if (!challenge || slot_of_client(challenge->client_id)) return;
  const auto slot = first_free_slot();
  if (!slot) {
    send_global(netcode::ConnectionDenied{}, mapping.send_key, mapping.address);
    return;
  }
  connect_slot(*slot, mapping, *challenge);
}

// A token seen before is fine from the address that first used it, which lets a client repeat its
// request. A new token is remembered and reported as unused.
bool NetcodeServer::token_used_elsewhere(std::span<const std::uint8_t> sealed,
                                         const SocketAddress& from) {
  const auto mac = token_mac(sealed);
  for (const auto& used : used_tokens_)
    if (used.mac == mac) return used.address != from;
  // Once full, the list works as a ring that overwrites its oldest entry: with 64 slots it holds
  // 256 tokens, and the 257th replaces entry 0. The minimum of 1 keeps the remainder below valid
  // with no slots.
  const auto capacity = std::max<std::size_t>(1, slots_.size() * entries_per_slot);
  if (used_tokens_.size() < capacity) {
    used_tokens_.push_back({mac, from});
  } else {
    used_tokens_[next_used_token_] = {mac, from};
    next_used_token_ = (next_used_token_ + 1) % capacity;
  }
  return false;
}

// The token names its keys by direction, so server-to-client becomes the send key here. False
// means that the table is full.
bool NetcodeServer::add_mapping(const netcode::PrivateConnectToken& token,
                                std::uint64_t expire_timestamp, const SocketAddress& from) {
  Mapping mapping{from,
                  token.server_to_client_key,
                  token.client_to_server_key,
                  token.timeout_seconds,
                  expire_timestamp,
                  time_};
  // A repeated request replaces its own mapping, so it works even when the table is full and
  // restarts the silence timer.
  if (auto* existing = mapping_of(from)) {
    *existing = mapping;
    return true;
  }
  if (mappings_.size() >= std::max<std::size_t>(1, slots_.size() * entries_per_slot)) return false;
  mappings_.push_back(mapping);
  return true;
}

void NetcodeServer::connect_slot(std::size_t slot, const Mapping& mapping,
                                 const netcode::ChallengeToken& challenge) {
  auto& s = slots_[slot];
  // Starting from a fresh Slot resets the sequence, the replay state and confirmed, so nothing
  // carries over from an earlier client.
  s = Slot{};
  s.connected = true;
  s.client_id = challenge.client_id;
  s.address = mapping.address;
  s.send_key = mapping.send_key;
  s.receive_key = mapping.receive_key;
  s.user_data = challenge.user_data;
  s.timeout_seconds = mapping.timeout_seconds;
  s.last_received = time_;
  remove_mapping(mapping.address);
  events_.push_back({ServerEvent::Kind::Connected, slot, s.client_id});
  // Comes after the address and key are set, because send_to_slot reads both from the slot. It
  // tells the client which slot it got.
  send_keep_alive(slot);
}

void NetcodeServer::release_slot(std::size_t slot) {
  auto& s = slots_[slot];
  if (!s.connected) return;
  // Queued before the reset below, which clears the client id.
  events_.push_back({ServerEvent::Kind::Disconnected, slot, s.client_id});
  s = Slot{};
}

void NetcodeServer::update(double elapsed_seconds) {
  time_ += elapsed_seconds;
  // A mapping's last_received changes only in add_mapping, so without a new request it runs out
  // after the token's timeout, or earlier when the token expires.
  std::erase_if(mappings_, [&](const Mapping& m) {
    return m.expire_timestamp <= unix_now() ||
           timed_out(m.timeout_seconds, time_ - m.last_received);
  });
  for (std::size_t slot = 0; slot < slots_.size(); ++slot) {
    auto& s = slots_[slot];
    if (!s.connected) continue;
    // A timeout of zero or less keeps a silent client connected. With a timeout of 5, exactly 5
    // seconds of silence is still allowed.
    if (s.timeout_seconds > 0 && time_ - s.last_received > s.timeout_seconds) {
      release_slot(slot);
    } else if (time_ - s.last_sent >= netcode::packet_send_interval) {
      send_keep_alive(slot);
    }
  }
}

bool NetcodeServer::send_payload(std::size_t slot, std::span<const std::uint8_t> payload) {
  if (!is_connected(slot) || payload.empty() || payload.size() > netcode::max_payload_bytes)
    return false;
  // Until the client has answered, each payload comes with a keep-alive that tells it its slot.
  if (!slots_[slot].confirmed) send_keep_alive(slot);
  send_to_slot(slot, netcode::Payload{payload});
  return true;
}

void NetcodeServer::disconnect(std::size_t slot) {
  if (!is_connected(slot)) return;
  // Must precede release_slot, which wipes the address and key this packet needs.
  send_to_slot(slot, netcode::Disconnect{});
  release_slot(slot);
}

void NetcodeServer::disconnect_all() {
  for (std::size_t slot = 0; slot < slots_.size(); ++slot) disconnect(slot);
}

// Accepts any index, so the public methods that test it first can be called with a slot out of
// range.
bool NetcodeServer::is_connected(std::size_t slot) const {
  return slot < slots_.size() && slots_[slot].connected;
}

std::size_t NetcodeServer::connected_count() const {
  return static_cast<std::size_t>(
      std::count_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.connected; }));
}

// Looks at connected slots only, since a free slot has client id 0 and would otherwise match a
// client with that id.
std::optional<std::size_t> NetcodeServer::slot_of_client(std::uint64_t client_id) const {
  for (std::size_t slot = 0; slot < slots_.size(); ++slot)
    if (slots_[slot].connected && slots_[slot].client_id == client_id) return slot;
  return std::nullopt;
}

std::optional<std::size_t> NetcodeServer::slot_of_address(const SocketAddress& address) const {
  for (std::size_t slot = 0; slot < slots_.size(); ++slot)
    if (slots_[slot].connected && slots_[slot].address == address) return slot;
  return std::nullopt;
}

std::optional<std::size_t> NetcodeServer::first_free_slot() const {
  for (std::size_t slot = 0; slot < slots_.size(); ++slot)
    if (!slots_[slot].connected) return slot;
  return std::nullopt;
}

// Like the two accessors below, throws std::out_of_range for a bad index and gives the default
// value for a free slot.
std::uint64_t NetcodeServer::client_id(std::size_t slot) const { return slots_.at(slot).client_id; }

const netcode::UserData& NetcodeServer::user_data(std::size_t slot) const {
  return slots_.at(slot).user_data;
}

const SocketAddress& NetcodeServer::client_address(std::size_t slot) const {
  return slots_.at(slot).address;
}

// The pointer holds only until mappings_ next grows or shrinks.
NetcodeServer::Mapping* NetcodeServer::mapping_of(const SocketAddress& address) {
  const auto found = std::find_if(mappings_.begin(), mappings_.end(),
                                  [&](const Mapping& m) { return m.address == address; });
  return found == mappings_.end() ? nullptr : &*found;
}

void NetcodeServer::remove_mapping(const SocketAddress& address) {
  std::erase_if(mappings_, [&](const Mapping& m) { return m.address == address; });
}

// For addresses without a slot. These packets use the same key the slot will later send with,
// which is why their numbers come from a separate range.
void NetcodeServer::send_global(const netcode::Packet& packet, const netcode::Key& key,
                                const SocketAddress& to) {
  std::vector<std::uint8_t> bytes(netcode::max_packet_bytes);
  const auto size =
      netcode::write_packet(packet, global_sequence_++, key, config_.protocol_id, bytes);
  if (!size) return;
  bytes.resize(*size);
  outgoing_.push_back({to, std::move(bytes)});
}

void NetcodeServer::send_to_slot(std::size_t slot, const netcode::Packet& packet) {
  auto& s = slots_[slot];
  std::vector<std::uint8_t> bytes(netcode::max_packet_bytes);
  // The number is used up even if writing fails, so a later packet never repeats it within this
  // connection.
  const auto size =
      netcode::write_packet(packet, s.sequence++, s.send_key, config_.protocol_id, bytes);
  if (!size) return;
  bytes.resize(*size);
  outgoing_.push_back({s.address, std::move(bytes)});
  // Any packet counts, so a slot with steady payloads needs no keep-alives from update.
  s.last_sent = time_;
}

void NetcodeServer::send_keep_alive(std::size_t slot) {
  send_to_slot(slot, netcode::KeepAlive{static_cast<std::uint32_t>(slot),
                                        static_cast<std::uint32_t>(slots_.size())});
}

// Each take method leaves an empty queue behind, so an item is handed out once.
std::vector<ServerDatagram> NetcodeServer::take_outgoing() { return std::exchange(outgoing_, {}); }
std::vector<ServerPayload> NetcodeServer::take_payloads() { return std::exchange(payloads_, {}); }
std::vector<ServerEvent> NetcodeServer::take_events() { return std::exchange(events_, {}); }

// Reading comes first, so replies to the datagrams just read leave in the same call. A socket
// error ends the call at once.
std::expected<void, transport::SocketError> NetcodeServer::pump(transport::DatagramSocket& socket) {
  std::array<std::uint8_t, netcode::max_packet_bytes> buffer{};
  for (;;) {
    auto received = socket.receive_from(buffer);
    if (!received) return std::unexpected(received.error());
    // An empty result without an error means that nothing more is waiting.
    if (!*received) break;
    // A datagram reported as larger than the buffer is skipped, since a span of that size would
    // run past its end.
    if ((*received)->size <= buffer.size())
      process_datagram(std::span(buffer).first((*received)->size), (*received)->from);
  }
  for (const auto& datagram : take_outgoing())
    if (auto sent = socket.send_to(datagram.bytes, datagram.to); !sent)
      return std::unexpected(sent.error());
  return {};
}

}  // namespace testkit
