#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

// The channel layer's packets: what travels inside one netcode payload.
namespace transport::channel {

inline constexpr std::size_t slice_size = 1200;
// Content of one batch packet: each message's bytes and its varints.
inline constexpr std::size_t max_batch_bytes = 1200;
inline constexpr std::uint64_t max_slice_count = 1000000;
inline constexpr std::size_t packet_buffer_bytes = 1400;
inline constexpr std::uint64_t max_varint = (std::uint64_t{1} << 62) - 1;

class PacketError {
 public:
  enum Value : std::uint8_t {
    BufferTooShort,
    InvalidSliceCount,
    SliceTooLarge,
    EmptySlice,
    InvalidAckRange,
    InvalidPacketType,
  };

  constexpr PacketError() = default;
  constexpr PacketError(Value v) : value_(v) {}
  constexpr operator Value() const { return value_; }

  std::string text() const;

 private:
  Value value_ = BufferTooShort;
};

class PacketKind {
 public:
  // The numbers are the wire's.
  enum Value : std::uint8_t {
    ReliableBatch,
    UnreliableBatch,
    ReliableSlice,
    UnreliableSlice,
    Ack,
  };
  static constexpr std::uint8_t count = 5;

  constexpr PacketKind() = default;
  constexpr PacketKind(Value v) : value_(v) {}
  constexpr operator Value() const { return value_; }

  static std::optional<PacketKind> from_number(std::uint8_t number);
  constexpr bool reliable() const { return value_ == ReliableBatch || value_ == ReliableSlice; }

 private:
  Value value_ = ReliableBatch;
};

// QUIC's variable-length integer: two length bits, then the value, most significant first.
std::size_t varint_size(std::uint64_t value);
// Writes the shortest form at `pos` and moves it on; false (nothing written) when it does not
// fit. Values above max_varint are a programming error.
bool write_varint(std::uint64_t value, std::span<std::uint8_t> out, std::size_t& pos);
// Reads one varint at the front of `in` and drops it from `in`.
std::expected<std::uint64_t, PacketError> read_varint(std::span<const std::uint8_t>& in);

// One message of a batch; `id` is carried by reliable batches only.
struct BatchMessage {
  std::uint64_t id = 0;
  std::span<const std::uint8_t> bytes{};
};

// How many bytes of a batch's 1200 one message takes.
std::size_t batch_entry_bytes(bool reliable, const BatchMessage& message);

struct Batch {
  bool reliable = true;
  std::uint64_t sequence = 0;
  std::uint8_t channel = 0;
  std::vector<BatchMessage> messages{};
};

struct Slice {
  bool reliable = true;
  std::uint64_t sequence = 0;
  std::uint8_t channel = 0;
  std::uint64_t message_id = 0;
  std::uint64_t index = 0;
  std::uint64_t count = 1;
  std::span<const std::uint8_t> bytes{};
};

// Half-open [start, end).
struct SequenceRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  friend bool operator==(const SequenceRange&, const SequenceRange&) = default;
};

struct Ack {
  std::uint64_t sequence = 0;
  // Ascending, never touching or overlapping, never empty when written.
  std::vector<SequenceRange> ranges{};
};

using Packet = std::variant<Batch, Slice, Ack>;

PacketKind packet_kind(const Packet& packet);
std::uint64_t packet_sequence(const Packet& packet);

// Writes `packet` into `out` and gives its length. A packet is refused when it would not be
// readable: too long for `out`, a bad slice count or size, or ranges that are empty, unsorted
// or touching.
std::expected<std::size_t, PacketError> write_packet(const Packet& packet,
                                                     std::span<std::uint8_t> out);

// Reads one packet; message and slice bytes point into `bytes`. Bytes after the packet's last
// field are ignored.
std::expected<Packet, PacketError> read_packet(std::span<const std::uint8_t> bytes);

// Where a reader run packet after packet puts the packets it reads, one entry per alternative of
// `Packet`, so that a list keeps its storage whatever kinds come between.
using PacketScratch = std::array<Packet, std::variant_size_v<Packet>>;

// The same, read into the scratch entry of its alternative; the packet lives there until that
// entry is read into again.
std::expected<Packet*, PacketError> read_packet(std::span<const std::uint8_t> bytes,
                                                PacketScratch& scratch);

}  // namespace transport::channel
