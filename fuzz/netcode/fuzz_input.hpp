#pragma once

#include <sodium.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "transport/netcode_packet.hpp"

namespace netcode_fuzz {

// Hands out the fuzzer's bytes piece by piece; zeros once they run out.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : bytes_(data, size) {}
  bool empty() const { return at_ >= bytes_.size(); }
  std::uint8_t u8() { return empty() ? 0 : bytes_[at_++]; }
  std::uint64_t u64() {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= std::uint64_t{u8()} << (8 * i);
    return v;
  }
  std::vector<std::uint8_t> bytes(std::size_t most) {
    const auto size = std::min({most, bytes_.size() - std::min(at_, bytes_.size())});
    std::vector<std::uint8_t> out(bytes_.begin() + at_, bytes_.begin() + at_ + size);
    at_ += size;
    return out;
  }
  // A length up to 2047, so that sizes around every limit are reachable.
  std::size_t length() { return (std::size_t{u8()} << 8 | u8()) & 0x7FF; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

// An encrypted datagram with a prefix and body of the fuzzer's choosing, sealed with `key` so
// that it gets past authentication and into the body checks.
inline std::vector<std::uint8_t> sealed_datagram(Input& in, const transport::netcode::Key& key,
                                                 std::uint64_t protocol_id) {
  namespace nc = transport::netcode;
  const auto prefix = in.u8();
  const std::size_t sequence_bytes = std::clamp<std::size_t>(prefix >> 4, 1, 8);
  const auto sequence =
      in.u64() & (sequence_bytes == 8 ? ~0ull : (1ull << (8 * sequence_bytes)) - 1);
  const auto body = in.bytes(in.length());
  std::vector<std::uint8_t> datagram(1 + sequence_bytes + body.size() + nc::mac_bytes);
  datagram[0] = prefix;
  for (std::size_t i = 0; i < sequence_bytes; ++i)
    datagram[1 + i] = static_cast<std::uint8_t>(sequence >> (8 * i));
  const auto nonce = nc::packet_nonce(sequence);
  const auto additional = nc::packet_additional_data(protocol_id, prefix);
  crypto_aead_chacha20poly1305_ietf_encrypt(datagram.data() + 1 + sequence_bytes, nullptr,
                                            body.data(), body.size(), additional.data(),
                                            additional.size(), nullptr, nonce.data(), key.data());
  return datagram;
}

}  // namespace netcode_fuzz
