/*
 * Encodes and decodes packets, connect tokens and challenge tokens, with libsodium doing the
 * sealing. write_packet and read_packet are the packet entry points: a connection request travels
 * unencrypted with a sealed token inside, and every other type is sealed under a key, a sequence
 * and the protocol id. Writer checks no bounds, so its callers check sizes first or write into
 * fixed-size arrays; Reader checks each length and remembers failure. Packets that are read view
 * the datagram's own memory, so that buffer must outlive them.
 */
#include "transport/netcode_packet.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace transport::netcode {
namespace {

// libsodium takes these buffers as bare pointers and uses its own fixed lengths, so a constant
// that differed from the library's could make it run past an array.
static_assert(key_bytes == crypto_aead_chacha20poly1305_ietf_KEYBYTES);
static_assert(key_bytes == crypto_aead_xchacha20poly1305_ietf_KEYBYTES);
static_assert(mac_bytes == crypto_aead_chacha20poly1305_ietf_ABYTES);
static_assert(packet_nonce_bytes == crypto_aead_chacha20poly1305_ietf_NPUBBYTES);
static_assert(token_nonce_bytes == crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);

constexpr std::uint8_t address_type_ipv4 = 1;
constexpr std::uint8_t address_type_ipv6 = 2;
constexpr std::size_t challenge_body_bytes = 8 + challenge_token_bytes;
constexpr std::size_t keep_alive_body_bytes = 8;

// Little-endian writing into a buffer whose size the caller has checked.
class Writer {
 public:
  explicit Writer(std::uint8_t* out) : out_(out) {}
  void u8(std::uint8_t v) { out_[at_++] = v; }
  void u16(std::uint16_t v) { uint(v, 2); }
  void u32(std::uint32_t v) { uint(v, 4); }
  void u64(std::uint64_t v) { uint(v, 8); }
  // Lowest byte first: 300 in two bytes becomes 0x2C, 0x01. Bits above the given byte count are
  // dropped, so write_encrypted takes the count from sequence_byte_count.
  void uint(std::uint64_t v, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i) out_[at_++] = static_cast<std::uint8_t>(v >> (8 * i));
  }
  void bytes(std::span<const std::uint8_t> in) {
    std::memcpy(out_ + at_, in.data(), in.size());
    at_ += in.size();
  }
  std::size_t size() const { return at_; }

 private:
  std::uint8_t* out_;
  std::size_t at_ = 0;
};

// Little-endian reading that checks every length against what remains; once short, it stays
// failed and yields zeros.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> in) : in_(in) {}
  std::uint8_t u8() { return static_cast<std::uint8_t>(uint(1)); }
  std::uint16_t u16() { return static_cast<std::uint16_t>(uint(2)); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(uint(4)); }
  std::uint64_t u64() { return uint(8); }
  // take has already moved at_ past the field, so its bytes start at at_ - bytes. The count must
  // be at most 8 or the shift would exceed 64 bits; read_packet checks this for the sequence.
  std::uint64_t uint(std::size_t bytes) {
    if (!take(bytes)) return 0;
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < bytes; ++i) v |= std::uint64_t{in_[at_ - bytes + i]} << (8 * i);
    return v;
  }
  template <std::size_t N>
  void bytes(std::array<std::uint8_t, N>& out) {
    if (take(N)) std::memcpy(out.data(), in_.data() + at_ - N, N);
  }
  bool ok() const { return ok_; }

 private:
  // at_ moves only after the check, so it never passes in_.size() and the subtraction cannot wrap.
  // With 3 bytes left, a request for 4 fails, and a later request for 1 fails too because ok_
  // stays false.
  bool take(std::size_t bytes) {
    if (!ok_ || in_.size() - at_ < bytes) return ok_ = false;
    at_ += bytes;
    return true;
  }
  std::span<const std::uint8_t> in_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

// ip holds the address in network order. IPv4 goes out as it stands, but IPv6 goes out as eight
// little-endian 16-bit groups: the pair 0x20, 0x01 forms 0x2001 and is written as 0x01, 0x20.
void write_address(Writer& w, const SocketAddress& address) {
  if (address.ipv6) {
    w.u8(address_type_ipv6);
    for (std::size_t i = 0; i < 16; i += 2)
      w.u16(static_cast<std::uint16_t>(address.ip[i] << 8 | address.ip[i + 1]));
  } else {
    w.u8(address_type_ipv4);
    w.bytes(std::span(address.ip).first(4));
  }
  w.u16(address.port);
}

// Undoes write_address. An exhausted reader gives type 0 and so no address, but one that runs
// short after the type gives zeros in the address, which is why read_address_list checks ok() as
// well.
std::optional<SocketAddress> read_address(Reader& r) {
  SocketAddress address;
  const auto type = r.u8();
  if (type == address_type_ipv4) {
    for (std::size_t i = 0; i < 4; ++i) address.ip[i] = r.u8();
  } else if (type == address_type_ipv6) {
    address.ipv6 = true;
    for (std::size_t i = 0; i < 16; i += 2) {
      const auto group = r.u16();
      address.ip[i] = static_cast<std::uint8_t>(group >> 8);
      address.ip[i + 1] = static_cast<std::uint8_t>(group);
    }
  } else {
    return std::nullopt;
  }
  address.port = r.u16();
  return address;
}

// Shared by the token writers and readers, so both keep the same range. When reading, it also
// bounds the reserve and the loop, as the count comes from the input.
std::expected<void, ErrorKind> check_address_count(std::size_t count) {
  if (count == 0) return std::unexpected(ErrorKind::NoServerAddress);
  if (count > max_server_addresses) return std::unexpected(ErrorKind::TooManyServers);
  return {};
}

// The count, then the addresses; a count outside 1..32 or an unknown type fails.
std::expected<std::vector<SocketAddress>, ErrorKind> read_address_list(Reader& r) {
  const auto count = r.u32();
  if (auto checked = check_address_count(count); !checked) return std::unexpected(checked.error());
  std::vector<SocketAddress> addresses;
  addresses.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    auto address = read_address(r);
    if (!address || !r.ok()) return std::unexpected(ErrorKind::TokenCryptoError);
    addresses.push_back(*address);
  }
  return addresses;
}

void write_address_list(Writer& w, const std::vector<SocketAddress>& addresses) {
  w.u32(static_cast<std::uint32_t>(addresses.size()));
  for (const auto& address : addresses) write_address(w, address);
}

// Gives the plaintext length, without the tag. The default covers ConnectionDenied and Disconnect,
// which have no body, and ConnectionRequest, which write_packet sends down another path.
std::size_t body_bytes(const Packet& packet) {
  switch (packet_type(packet)) {
    case PacketType::ConnectionChallenge:
    case PacketType::ConnectionResponse:
      return challenge_body_bytes;
    case PacketType::KeepAlive:
      return keep_alive_body_bytes;
    case PacketType::Payload:
      return std::get<Payload>(packet).bytes.size();
    default:
      return 0;
  }
}

// write_small_body copies token_data without a bound into a buffer sized for one challenge token,
// so write_encrypted must refuse any other length first.
bool blocks_fit(const Packet& packet) {
  if (const auto* challenge = std::get_if<ConnectionChallenge>(&packet))
    return challenge->token_data.size() == challenge_token_bytes;
  if (const auto* response = std::get_if<ConnectionResponse>(&packet))
    return response->token_data.size() == challenge_token_bytes;
  return true;
}

// The plaintext body of every encrypted type but the payload, whose bytes are used directly.
void write_small_body(const Packet& packet, Writer& w) {
  if (const auto* challenge = std::get_if<ConnectionChallenge>(&packet)) {
    w.u64(challenge->token_sequence);
    w.bytes(challenge->token_data);
  } else if (const auto* response = std::get_if<ConnectionResponse>(&packet)) {
    w.u64(response->token_sequence);
    w.bytes(response->token_data);
  } else if (const auto* keep_alive = std::get_if<KeepAlive>(&packet)) {
    w.u32(keep_alive->client_index);
    w.u32(keep_alive->max_clients);
  }
}

// The request has no sequence and is not sealed as a whole; only the private token inside is. The
// size checks come first because Writer would run past out, and a nonce of another length would
// shift the token that read_connection_request finds by offset.
std::expected<std::size_t, ErrorKind> write_connection_request(const ConnectionRequest& request,
                                                               std::span<std::uint8_t> out) {
  if (out.size() < connection_request_bytes || request.token_nonce.size() != token_nonce_bytes ||
      request.private_token.size() != private_token_bytes)
    return std::unexpected(ErrorKind::CryptoError);
  Writer w(out.data());
  w.u8(PacketType::ConnectionRequest);
  w.bytes(version_info);
  w.u64(request.protocol_id);
  w.u64(request.expire_timestamp);
  w.bytes(request.token_nonce);
  w.bytes(request.private_token);
  return w.size();
}

// Lays out the prefix byte, 1 to 8 sequence bytes, the encrypted body and the 16-byte tag, and
// returns the total. Sequence 300 with a 100-byte payload gives 1 + 2 + 100 + 16 = 119 bytes.
std::expected<std::size_t, ErrorKind> write_encrypted(const Packet& packet, std::uint64_t sequence,
                                                      const Key& key, std::uint64_t protocol_id,
                                                      std::span<std::uint8_t> out) {
  const auto type = packet_type(packet);
  const auto body_size = body_bytes(packet);
  if (type == PacketType::Payload) {
    if (body_size == 0) return std::unexpected(ErrorKind::PacketTooSmall);
    if (body_size > max_payload_bytes) return std::unexpected(ErrorKind::PayloadAboveLimit);
  }
  if (!blocks_fit(packet)) return std::unexpected(ErrorKind::CryptoError);
  const auto sequence_bytes = sequence_byte_count(sequence);
  const auto header_bytes = 1 + sequence_bytes;
  // Must precede the header writes, since neither Writer nor the encrypt call is told how much
  // room out has.
  if (out.size() < header_bytes + body_size + mac_bytes)
    return std::unexpected(ErrorKind::CryptoError);

  const auto prefix = packet_prefix(type, sequence);
  Writer header(out.data());
  header.u8(prefix);
  header.uint(sequence, sequence_bytes);

  std::array<std::uint8_t, challenge_body_bytes> small_body{};
  const std::uint8_t* body = small_body.data();
  if (type == PacketType::Payload) {
    body = std::get<Payload>(packet).bytes.data();
  } else {
    Writer w(small_body.data());
    write_small_body(packet, w);
  }
  const auto nonce = packet_nonce(sequence);
  const auto additional = packet_additional_data(protocol_id, prefix);
  unsigned long long sealed_size = 0;
  // The header stays readable, yet changing it makes the opening fail: the prefix is part of the
  // additional data, and another sequence gives another nonce.
  if (crypto_aead_chacha20poly1305_ietf_encrypt(out.data() + header_bytes, &sealed_size, body,
                                                body_size, additional.data(), additional.size(),
                                                nullptr, nonce.data(), key.data()) != 0)
    return std::unexpected(ErrorKind::CryptoError);
  return header_bytes + static_cast<std::size_t>(sealed_size);
}

std::expected<ReceivedPacket, ErrorKind> read_connection_request(
    std::span<const std::uint8_t> datagram, std::uint64_t protocol_id) {
  if (datagram.size() < connection_request_bytes) return std::unexpected(ErrorKind::PacketTooSmall);
  if (datagram.size() > connection_request_bytes) return std::unexpected(ErrorKind::CryptoError);
  Reader r(datagram.subspan(1));
  std::array<std::uint8_t, version_info.size()> version{};
  r.bytes(version);
  if (version != version_info) return std::unexpected(ErrorKind::InvalidVersionInfo);
  ConnectionRequest request;
  request.protocol_id = r.u64();
  if (request.protocol_id != protocol_id) return std::unexpected(ErrorKind::InvalidProtocolId);
  request.expire_timestamp = r.u64();
  const auto blocks = datagram.subspan(1 + version_info.size() + 8 + 8);
  request.token_nonce = blocks.first(token_nonce_bytes);
  request.private_token = blocks.subspan(token_nonce_bytes, private_token_bytes);
  return ReceivedPacket{0, request};
}

// The body's size must be exactly what its type carries.
std::expected<Packet, ErrorKind> read_body(PacketType type, std::span<const std::uint8_t> body) {
  // Too short gives PacketTooSmall and too long gives CryptoError. Checking the size first lets
  // the cases below read their fields without testing ok().
  const auto expect_size = [&](std::size_t size) -> std::expected<void, ErrorKind> {
    if (body.size() < size) return std::unexpected(ErrorKind::PacketTooSmall);
    if (body.size() > size) return std::unexpected(ErrorKind::CryptoError);
    return {};
  };
  Reader r(body);
  switch (type) {
    case PacketType::ConnectionDenied:
      if (auto ok = expect_size(0); !ok) return std::unexpected(ok.error());
      return ConnectionDenied{};
    case PacketType::Disconnect:
      if (auto ok = expect_size(0); !ok) return std::unexpected(ok.error());
      return Disconnect{};
    case PacketType::KeepAlive: {
      if (auto ok = expect_size(keep_alive_body_bytes); !ok) return std::unexpected(ok.error());
      KeepAlive keep_alive;
      keep_alive.client_index = r.u32();
      keep_alive.max_clients = r.u32();
      return keep_alive;
    }
    case PacketType::ConnectionChallenge:
    case PacketType::ConnectionResponse: {
      if (auto ok = expect_size(challenge_body_bytes); !ok) return std::unexpected(ok.error());
      const auto token_sequence = r.u64();
      const auto token_data = body.subspan(8);
      if (type == PacketType::ConnectionChallenge)
        return ConnectionChallenge{token_sequence, token_data};
      return ConnectionResponse{token_sequence, token_data};
    }
    case PacketType::Payload:
      if (body.empty()) return std::unexpected(ErrorKind::PacketTooSmall);
      if (body.size() > max_payload_bytes) return std::unexpected(ErrorKind::PayloadAboveLimit);
      return Payload{body};
    case PacketType::ConnectionRequest:
      break;
  }
  return std::unexpected(ErrorKind::InvalidPacketType);
}

}  // namespace

std::optional<PacketType> PacketType::from_number(std::uint8_t number) {
  if (number >= count) return std::nullopt;
  return PacketType(static_cast<Value>(number));
}

std::string_view PacketType::name() const {
  switch (value_) {
    case ConnectionRequest:
      return "connection_request";
    case ConnectionDenied:
      return "connection_denied";
    case ConnectionChallenge:
      return "connection_challenge";
    case ConnectionResponse:
      return "connection_response";
    case KeepAlive:
      return "keep_alive";
    case Payload:
      return "payload";
    case Disconnect:
      return "disconnect";
  }
  return "";
}

bool PacketType::replay_protected() const {
  return value_ == KeepAlive || value_ == Payload || value_ == Disconnect;
}

// A sequence counts as received when it has fallen out of the window, or when its slot already
// holds it or a later one. If the window were 256 and the most recent 300, everything up to 44
// would be refused and 45 would be decided by its slot.
bool ReplayProtection::already_received(std::uint64_t sequence) const {
  // Written so that it cannot overflow: sequence + window <= most recent.
  if (most_recent_ >= replay_window_size && sequence <= most_recent_ - replay_window_size)
    return true;
  const auto slot = received_[sequence % replay_window_size];
  return slot != empty && slot >= sequence;
}

// Call it only for a sequence that already_received has just let through: its slot is then empty
// or holds a smaller one, so storing never moves the slot back. The maximum keeps a late packet
// from pulling the window back.
void ReplayProtection::advance(std::uint64_t sequence) {
  most_recent_ = std::max(most_recent_, sequence);
  received_[sequence % replay_window_size] = sequence;
}

// Sequences 0 and 255 take one byte, 256 takes two and 65536 three. The bound of 8 ends the loop
// before a shift by 64, which is undefined for a 64-bit value.
std::size_t sequence_byte_count(std::uint64_t sequence) {
  std::size_t bytes = 1;
  while (bytes < 8 && (sequence >> (8 * bytes)) != 0) ++bytes;
  return bytes;
}

// The byte count sits in the high four bits and the type in the low four, so sequence 300 gives
// 0x20 combined with the type's number. read_packet splits it the same way.
std::uint8_t packet_prefix(PacketType type, std::uint64_t sequence) {
  return static_cast<std::uint8_t>(sequence_byte_count(sequence) << 4 | type);
}

// The first 4 of the 12 bytes stay zero and the sequence fills the other 8. Sealing two messages
// with one sequence and key repeats the nonce, which breaks ChaCha20-Poly1305, so a sequence must
// be unique per key.
PacketNonce packet_nonce(std::uint64_t sequence) {
  PacketNonce nonce{};
  Writer w(nonce.data() + 4);
  w.u64(sequence);
  return nonce;
}

// Each end builds these bytes for itself, and if version, protocol id or prefix differ, the tag
// does not match. A sealed packet for another protocol id is therefore reported as CryptoError,
// not InvalidProtocolId.
PacketAdditionalData packet_additional_data(std::uint64_t protocol_id, std::uint8_t prefix) {
  PacketAdditionalData additional{};
  Writer w(additional.data());
  w.bytes(version_info);
  w.u64(protocol_id);
  w.u8(prefix);
  return additional;
}

std::expected<std::size_t, ErrorKind> write_packet(const Packet& packet, std::uint64_t sequence,
                                                   const Key& key, std::uint64_t protocol_id,
                                                   std::span<std::uint8_t> out) {
  if (const auto* request = std::get_if<ConnectionRequest>(&packet))
    return write_connection_request(*request, out);
  return write_encrypted(packet, sequence, key, protocol_id, out);
}

// Decodes one datagram and decrypts it in place, so the buffer's contents are overwritten.
// accepted is a bit mask of the types the caller is ready for. The cheap checks of size, type,
// sequence length and replay all come before the decryption.
std::expected<ReceivedPacket, ErrorKind> read_packet(std::span<std::uint8_t> datagram,
                                                     const Key& key, std::uint64_t protocol_id,
                                                     ReplayProtection& replay,
                                                     std::uint32_t accepted) {
  if (datagram.empty()) return std::unexpected(ErrorKind::PacketTooSmall);
  const auto prefix = datagram[0];
  const auto type = PacketType::from_number(prefix & 0x0F);
  if (type && *type == PacketType::ConnectionRequest) {
    if (!(accepted & type->bit())) return std::unexpected(ErrorKind::InvalidPacketType);
    return read_connection_request(datagram, protocol_id);
  }
  if (datagram.size() < min_encrypted_packet_bytes)
    return std::unexpected(ErrorKind::PacketTooSmall);
  if (!type || !(accepted & type->bit())) return std::unexpected(ErrorKind::InvalidPacketType);
  const std::size_t sequence_bytes = prefix >> 4;
  if (sequence_bytes < 1 || sequence_bytes > 8)
    return std::unexpected(ErrorKind::InvalidPacketType);
  // The earlier minimum does not take the actual sequence length into account: with 8 sequence
  // bytes, at least 1 + 8 + 16 = 25 bytes are needed.
  if (datagram.size() < 1 + sequence_bytes + mac_bytes)
    return std::unexpected(ErrorKind::PacketTooSmall);

  Reader header(datagram.subspan(1, sequence_bytes));
  const auto sequence = header.uint(sequence_bytes);
  // Refuses repeats before spending a decryption on them. The sequence is not yet authenticated
  // here, so it is only looked up, not recorded.
  if (type->replay_protected() && replay.already_received(sequence))
    return std::unexpected(ErrorKind::DuplicatedSequence);

  auto sealed = datagram.subspan(1 + sequence_bytes);
  const auto nonce = packet_nonce(sequence);
  const auto additional = packet_additional_data(protocol_id, prefix);
  unsigned long long opened_size = 0;
  if (crypto_aead_chacha20poly1305_ietf_decrypt(sealed.data(), &opened_size, nullptr, sealed.data(),
                                                sealed.size(), additional.data(), additional.size(),
                                                nonce.data(), key.data()) != 0)
    return std::unexpected(ErrorKind::CryptoError);
  // Only a datagram that opened may move the window; otherwise a corrupt one with a huge sequence
  // would make genuine packets look too old. As this precedes read_body, a packet with a malformed
  // body still uses up its sequence.
  if (type->replay_protected()) replay.advance(sequence);

  auto body = read_body(*type, sealed.first(static_cast<std::size_t>(opened_size)));
  if (!body) return std::unexpected(body.error());
  return ReceivedPacket{sequence, std::move(*body)};
}

// The array has a fixed size and starts as zeros, so a short address list leaves a zero tail, not
// a shorter token. The fields after the list have no fixed offset, so read_private_token must read
// in this same order.
std::expected<PrivateTokenPlaintext, ErrorKind> write_private_token(
    const PrivateConnectToken& token) {
  if (auto checked = check_address_count(token.server_addresses.size()); !checked)
    return std::unexpected(checked.error());
  PrivateTokenPlaintext plaintext{};
  Writer w(plaintext.data());
  w.u64(token.client_id);
  // The cast keeps the bits of a negative timeout: -1 goes out as 0xFFFFFFFF, and
  // read_private_token turns it back into -1.
  w.u32(static_cast<std::uint32_t>(token.timeout_seconds));
  write_address_list(w, token.server_addresses);
  w.bytes(token.client_to_server_key);
  w.bytes(token.server_to_client_key);
  w.bytes(token.user_data);
  return plaintext;
}

std::expected<PrivateConnectToken, ErrorKind> read_private_token(
    std::span<const std::uint8_t, private_token_plain_bytes> plaintext) {
  Reader r(plaintext);
  PrivateConnectToken token;
  token.client_id = r.u64();
  token.timeout_seconds = static_cast<std::int32_t>(r.u32());
  auto addresses = read_address_list(r);
  if (!addresses) return std::unexpected(addresses.error());
  token.server_addresses = std::move(*addresses);
  r.bytes(token.client_to_server_key);
  r.bytes(token.server_to_client_key);
  r.bytes(token.user_data);
  if (!r.ok()) return std::unexpected(ErrorKind::TokenCryptoError);
  return token;
}

// Ties the sealed token to values that are sent outside it: opening it with another protocol id or
// expiry fails.
TokenAdditionalData token_additional_data(std::uint64_t protocol_id,
                                          std::uint64_t expire_timestamp) {
  TokenAdditionalData additional{};
  Writer w(additional.data());
  w.bytes(version_info);
  w.u64(protocol_id);
  w.u64(expire_timestamp);
  return additional;
}

std::expected<SealedPrivateToken, ErrorKind> seal_private_token(const PrivateConnectToken& token,
                                                                std::uint64_t protocol_id,
                                                                std::uint64_t expire_timestamp,
                                                                const TokenNonce& nonce,
                                                                const Key& token_key) {
  const auto plaintext = write_private_token(token);
  if (!plaintext) return std::unexpected(plaintext.error());
  const auto additional = token_additional_data(protocol_id, expire_timestamp);
  SealedPrivateToken sealed{};
  unsigned long long sealed_size = 0;
  if (crypto_aead_xchacha20poly1305_ietf_encrypt(
          sealed.data(), &sealed_size, plaintext->data(), plaintext->size(), additional.data(),
          additional.size(), nullptr, nonce.data(), token_key.data()) != 0 ||
      sealed_size != sealed.size())
    return std::unexpected(ErrorKind::TokenCryptoError);
  return sealed;
}

// The expiry is authenticated here but not compared with the present time, so a token past its
// expiry still opens.
std::expected<PrivateConnectToken, ErrorKind> open_private_token(
    std::span<const std::uint8_t, private_token_bytes> sealed, std::uint64_t protocol_id,
    std::uint64_t expire_timestamp, const TokenNonce& nonce, const Key& token_key) {
  const auto additional = token_additional_data(protocol_id, expire_timestamp);
  PrivateTokenPlaintext plaintext{};
  unsigned long long opened_size = 0;
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(
          plaintext.data(), &opened_size, nullptr, sealed.data(), sealed.size(), additional.data(),
          additional.size(), nonce.data(), token_key.data()) != 0)
    return std::unexpected(ErrorKind::TokenCryptoError);
  return read_private_token(plaintext);
}

// The two session keys stand here in plain form, while private_token is copied in already sealed,
// so whoever can read these bytes learns the keys. The field order must match read_connect_token.
std::expected<ConnectTokenBytes, ErrorKind> write_connect_token(const ConnectToken& token) {
  if (auto checked = check_address_count(token.server_addresses.size()); !checked)
    return std::unexpected(checked.error());
  ConnectTokenBytes bytes{};
  Writer w(bytes.data());
  w.bytes(version_info);
  w.u64(token.protocol_id);
  w.u64(token.create_timestamp);
  w.u64(token.expire_timestamp);
  w.bytes(token.nonce);
  w.bytes(token.private_token);
  w.u32(static_cast<std::uint32_t>(token.timeout_seconds));
  write_address_list(w, token.server_addresses);
  w.bytes(token.client_to_server_key);
  w.bytes(token.server_to_client_key);
  return bytes;
}

std::expected<ConnectToken, ErrorKind> read_connect_token(std::span<const std::uint8_t> bytes) {
  if (bytes.size() != connect_token_bytes) return std::unexpected(ErrorKind::TokenCryptoError);
  Reader r(bytes);
  std::array<std::uint8_t, version_info.size()> version{};
  r.bytes(version);
  if (version != version_info) return std::unexpected(ErrorKind::InvalidVersionInfo);
  ConnectToken token;
  token.protocol_id = r.u64();
  token.create_timestamp = r.u64();
  token.expire_timestamp = r.u64();
  // Compares the token's own two times, not the clock: created at 1000 and expiring at 1000
  // passes, expiring at 999 fails.
  if (token.create_timestamp > token.expire_timestamp) return std::unexpected(ErrorKind::Expired);
  r.bytes(token.nonce);
  r.bytes(token.private_token);
  token.timeout_seconds = static_cast<std::int32_t>(r.u32());
  auto addresses = read_address_list(r);
  if (!addresses) return std::unexpected(addresses.error());
  token.server_addresses = std::move(*addresses);
  r.bytes(token.client_to_server_key);
  r.bytes(token.server_to_client_key);
  if (!r.ok()) return std::unexpected(ErrorKind::TokenCryptoError);
  return token;
}

// Fills the readable and the private token from the same settings, so both carry the same keys,
// timeout and addresses; client id and user data go only into the sealed part. The caller must
// supply a new nonce for each token sealed with the same key.
std::expected<ConnectToken, ErrorKind> make_connect_token(const TokenSettings& settings,
                                                          const Key& token_key) {
  ConnectToken token;
  token.protocol_id = settings.protocol_id;
  token.create_timestamp = settings.create_timestamp;
  token.expire_timestamp = settings.create_timestamp + settings.expire_seconds;
  token.nonce = settings.nonce;
  token.timeout_seconds = settings.timeout_seconds;
  token.server_addresses = settings.server_addresses;
  token.client_to_server_key = settings.client_to_server_key;
  token.server_to_client_key = settings.server_to_client_key;

  PrivateConnectToken private_token;
  private_token.client_id = settings.client_id;
  private_token.timeout_seconds = settings.timeout_seconds;
  private_token.server_addresses = settings.server_addresses;
  private_token.client_to_server_key = settings.client_to_server_key;
  private_token.server_to_client_key = settings.server_to_client_key;
  private_token.user_data = settings.user_data;
  auto sealed = seal_private_token(private_token, token.protocol_id, token.expire_timestamp,
                                   token.nonce, token_key);
  if (!sealed) return std::unexpected(sealed.error());
  token.private_token = *sealed;
  return token;
}

// The nonce comes from sequence, which travels beside the sealed token as token_sequence. Use each
// sequence once per challenge key, and do not seal packets with that key, as their nonces are
// built the same way.
ChallengeTokenData seal_challenge_token(const ChallengeToken& token, std::uint64_t sequence,
                                        const Key& challenge_key) {
  std::array<std::uint8_t, challenge_token_plain_bytes> plaintext{};
  Writer w(plaintext.data());
  w.u64(token.client_id);
  w.bytes(token.user_data);
  const auto nonce = packet_nonce(sequence);
  ChallengeTokenData sealed{};
  crypto_aead_chacha20poly1305_ietf_encrypt(sealed.data(), nullptr, plaintext.data(),
                                            plaintext.size(), nullptr, 0, nullptr, nonce.data(),
                                            challenge_key.data());
  return sealed;
}

// Opens only with the key and sequence that sealed it, so success shows that client id and user
// data are unchanged since seal_challenge_token.
std::expected<ChallengeToken, ErrorKind> open_challenge_token(
    std::span<const std::uint8_t, challenge_token_bytes> sealed, std::uint64_t sequence,
    const Key& challenge_key) {
  std::array<std::uint8_t, challenge_token_plain_bytes> plaintext{};
  const auto nonce = packet_nonce(sequence);
  if (crypto_aead_chacha20poly1305_ietf_decrypt(plaintext.data(), nullptr, nullptr, sealed.data(),
                                                sealed.size(), nullptr, 0, nonce.data(),
                                                challenge_key.data()) != 0)
    return std::unexpected(ErrorKind::CryptoError);
  Reader r(plaintext);
  ChallengeToken token;
  token.client_id = r.u64();
  r.bytes(token.user_data);
  return token;
}

}  // namespace transport::netcode
