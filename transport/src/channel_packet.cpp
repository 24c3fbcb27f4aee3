/*
 * Turns packets into bytes and back. A packet starts with a kind byte and its sequence as a
 * varint, followed by fields that depend on the kind: a batch of whole messages, one slice of a
 * message, or an ack of sequence ranges. Writing goes through Writer, which remembers a failure
 * until result is asked; reading goes through Reader and stops at the first error. The write and
 * read functions of a kind must keep the same field order. Messages and slices that were read
 * point into the input bytes, which must outlive them.
 */
#include "transport/channel_packet.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace transport::channel {
namespace {

// Every further ack range costs at least its two one-byte varints.
constexpr std::size_t min_further_range_bytes = 2;

// Appends fields to a fixed buffer. The first one that does not fit clears ok_, after which later
// writes do nothing, so callers need to check only result() at the end. A failed packet may leave
// partial bytes in the buffer.
class Writer {
 public:
  explicit Writer(std::span<std::uint8_t> out) : out_(out) {}

  void u8(std::uint8_t value) {
    if (!room(1)) return;
    out_[pos_++] = value;
  }
  void u16(std::uint16_t value) {
    if (!room(2)) return;
    out_[pos_++] = static_cast<std::uint8_t>(value >> 8);
    out_[pos_++] = static_cast<std::uint8_t>(value);
  }
  void varint(std::uint64_t value) {
    if (ok_ && !write_varint(value, out_, pos_)) ok_ = false;
  }
  void bytes(std::span<const std::uint8_t> bytes) {
    if (!room(bytes.size())) return;
    // An empty span may have a null data pointer, which memcpy must not be given.
    if (!bytes.empty()) std::memcpy(out_.data() + pos_, bytes.data(), bytes.size());
    pos_ += bytes.size();
  }

  std::expected<std::size_t, PacketError> result() const {
    if (!ok_) return std::unexpected(PacketError::BufferTooShort);
    return pos_;
  }

 private:
  bool room(std::size_t n) {
    if (ok_ && out_.size() - pos_ < n) ok_ = false;
    return ok_;
  }

  std::span<std::uint8_t> out_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

// Takes fields from the front of in_, shrinking it by what was read. A failed read leaves in_ as
// it was.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> in) : in_(in) {}

  std::expected<std::uint8_t, PacketError> u8() {
    if (in_.empty()) return std::unexpected(PacketError::BufferTooShort);
    const std::uint8_t value = in_[0];
    in_ = in_.subspan(1);
    return value;
  }
  std::expected<std::uint16_t, PacketError> u16() {
    if (in_.size() < 2) return std::unexpected(PacketError::BufferTooShort);
    const auto value = static_cast<std::uint16_t>(in_[0] << 8 | in_[1]);
    in_ = in_.subspan(2);
    return value;
  }
  std::expected<std::uint64_t, PacketError> varint() { return read_varint(in_); }
  std::expected<std::span<const std::uint8_t>, PacketError> bytes(std::uint64_t n) {
    // Compared as 64 bits before the casts, so a huge length from the packet is refused rather
    // than truncated.
    if (n > in_.size()) return std::unexpected(PacketError::BufferTooShort);
    const auto taken = in_.first(static_cast<std::size_t>(n));
    in_ = in_.subspan(static_cast<std::size_t>(n));
    return taken;
  }
  std::size_t remaining() const { return in_.size(); }

 private:
  std::span<const std::uint8_t> in_;
};

// Turns the result round: a returned value is the error, and nullopt means that `field` was set.
std::optional<PacketError> read_varint_into(Reader& r, std::uint64_t& field) {
  auto value = r.varint();
  if (!value) return value.error();
  field = *value;
  return std::nullopt;
}

// Used for writing and for reading, so both apply the same limits. The length rules bind reliable
// slices only.
std::optional<PacketError> check_slice(bool reliable, std::uint64_t count, std::uint64_t length) {
  if (count < 1 || count > max_slice_count) return PacketError::InvalidSliceCount;
  if (reliable && length > slice_size) return PacketError::SliceTooLarge;
  if (reliable && length == 0) return PacketError::EmptySlice;
  return std::nullopt;
}

// write_ack subtracts neighbouring bounds without checks, so the ranges must be non-empty,
// ascending and at least one sequence apart, and the largest sequence must fit a varint.
bool ranges_writable(const std::vector<SequenceRange>& ranges) {
  if (ranges.empty()) return false;
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    if (ranges[i].start >= ranges[i].end || ranges[i].end - 1 > max_varint) return false;
    if (i > 0 && ranges[i - 1].end >= ranges[i].start) return false;
  }
  return true;
}

std::expected<std::size_t, PacketError> write_batch(const Batch& batch, Writer& w) {
  // The count travels in 16 bits, so more than 65535 messages are refused before anything is
  // written.
  if (batch.messages.size() > std::numeric_limits<std::uint16_t>::max()) {
    return std::unexpected(PacketError::BufferTooShort);
  }
  w.u8(batch.reliable ? PacketKind::ReliableBatch : PacketKind::UnreliableBatch);
  w.varint(batch.sequence);
  w.u8(batch.channel);
  w.u16(static_cast<std::uint16_t>(batch.messages.size()));
  for (const auto& message : batch.messages) {
    if (batch.reliable) w.varint(message.id);
    w.varint(message.bytes.size());
    w.bytes(message.bytes);
  }
  return w.result();
}

std::expected<std::size_t, PacketError> write_slice(const Slice& slice, Writer& w) {
  if (const auto error = check_slice(slice.reliable, slice.count, slice.bytes.size())) {
    return std::unexpected(*error);
  }
  w.u8(slice.reliable ? PacketKind::ReliableSlice : PacketKind::UnreliableSlice);
  w.varint(slice.sequence);
  w.u8(slice.channel);
  w.varint(slice.message_id);
  w.varint(slice.index);
  w.varint(slice.count);
  w.varint(slice.bytes.size());
  w.bytes(slice.bytes);
  return w.result();
}

// The ranges go out highest first, each one as its distance below the previous.
std::expected<std::size_t, PacketError> write_ack(const Ack& ack, Writer& w) {
  if (!ranges_writable(ack.ranges)) return std::unexpected(PacketError::InvalidAckRange);
  // For [2, 4) and [7, 10) this writes largest 9, length 2 and one further range, then gap 2 (7 -
  // 4 - 1) and length 1 (3 - 2). A length is one less than the number of sequences in the range,
  // and gap 0 means a single missing sequence.
  const auto& top = ack.ranges.back();
  w.u8(PacketKind::Ack);
  w.varint(ack.sequence);
  w.varint(top.end - 1);
  w.varint(top.end - 1 - top.start);
  w.varint(ack.ranges.size() - 1);
  for (std::size_t i = ack.ranges.size() - 1; i > 0; --i) {
    const auto& above = ack.ranges[i];
    const auto& range = ack.ranges[i - 1];
    w.varint(above.start - range.end - 1);
    w.varint(range.end - 1 - range.start);
  }
  return w.result();
}

std::optional<PacketError> read_batch(bool reliable, Reader& r, Batch& batch) {
  batch.reliable = reliable;
  batch.messages.clear();
  if (auto error = read_varint_into(r, batch.sequence)) return *error;
  auto channel = r.u8();
  if (!channel) return channel.error();
  batch.channel = *channel;
  auto count = r.u16();
  if (!count) return count.error();
  // Each message needs at least its length byte, so the count is checked before reserving.
  if (*count > r.remaining()) return PacketError::BufferTooShort;
  batch.messages.reserve(*count);
  for (std::uint16_t i = 0; i < *count; ++i) {
    BatchMessage message;
    if (reliable) {
      if (auto error = read_varint_into(r, message.id)) return *error;
    }
    std::uint64_t length = 0;
    if (auto error = read_varint_into(r, length)) return *error;
    auto bytes = r.bytes(length);
    if (!bytes) return bytes.error();
    message.bytes = *bytes;
    batch.messages.push_back(message);
  }
  return std::nullopt;
}

std::optional<PacketError> read_slice(bool reliable, Reader& r, Slice& slice) {
  slice.reliable = reliable;
  if (auto error = read_varint_into(r, slice.sequence)) return *error;
  auto channel = r.u8();
  if (!channel) return channel.error();
  slice.channel = *channel;
  for (auto* field : {&slice.message_id, &slice.index, &slice.count}) {
    if (auto error = read_varint_into(r, *field)) return *error;
  }
  // Checked before the length is read, so a bad count is reported as such even when the packet
  // ends right after it.
  if (slice.count < 1 || slice.count > max_slice_count) {
    return PacketError::InvalidSliceCount;
  }
  std::uint64_t length = 0;
  if (auto error = read_varint_into(r, length)) return *error;
  if (auto error = check_slice(reliable, slice.count, length)) return *error;
  auto bytes = r.bytes(length);
  if (!bytes) return bytes.error();
  slice.bytes = *bytes;
  return std::nullopt;
}

std::optional<PacketError> read_ack(Reader& r, Ack& ack) {
  std::uint64_t fields[4] = {};  // sequence, largest, first range length, further ranges
  for (auto& field : fields) {
    if (auto error = read_varint_into(r, field)) return *error;
  }
  const auto [sequence, largest, first_length, further] = fields;
  if (first_length > largest) return PacketError::InvalidAckRange;
  // Bounds the reserve below by what the packet can really hold: with 10 bytes left, at most 5
  // further ranges are accepted.
  if (further > r.remaining() / min_further_range_bytes) {
    return PacketError::BufferTooShort;
  }
  ack.sequence = sequence;
  ack.ranges.clear();
  ack.ranges.reserve(static_cast<std::size_t>(further) + 1);
  ack.ranges.push_back({largest - first_length, largest + 1});
  for (std::uint64_t i = 0; i < further; ++i) {
    std::uint64_t gap = 0, length = 0;
    if (auto error = read_varint_into(r, gap)) return *error;
    if (auto error = read_varint_into(r, length)) return *error;
    // Undoes the encoding of write_ack: from a previous start of 7, gap 2 gives last 3, and length
    // 1 gives [2, 4). Each check comes before its subtraction, which would wrap for a range
    // reaching below zero.
    const std::uint64_t previous_start = ack.ranges.back().start;
    if (previous_start < gap + 2) return PacketError::InvalidAckRange;
    const std::uint64_t last = previous_start - gap - 2;
    if (length > last) return PacketError::InvalidAckRange;
    ack.ranges.push_back({last - length, last + 1});
  }
  // The ranges were read highest first, but an Ack holds them ascending, as write_ack needs them.
  std::reverse(ack.ranges.begin(), ack.ranges.end());
  return std::nullopt;
}

}  // namespace

std::string PacketError::text() const {
  switch (value_) {
    case BufferTooShort:
      return "buffer too short";
    case InvalidSliceCount:
      return "invalid number of slices";
    case SliceTooLarge:
      return "invalid slice size, it's above the limit of " + std::to_string(slice_size) + " bytes";
    case EmptySlice:
      return "invalid slice, slices cannot be empty";
    case InvalidAckRange:
      return "invalid ack range";
    case InvalidPacketType:
      return "invalid packet type";
  }
  return "";
}

// The check comes before the cast, so a kind byte of `count` or above never becomes a PacketKind.
std::optional<PacketKind> PacketKind::from_number(std::uint8_t number) {
  if (number >= count) return std::nullopt;
  return PacketKind(static_cast<Value>(number));
}

// The two top bits of the first byte hold the size, which leaves 6, 14, 30 or 62 bits for the
// value: 63 takes one byte, 64 takes two and 16384 takes four.
std::size_t varint_size(std::uint64_t value) {
  if (value < (std::uint64_t{1} << 6)) return 1;
  if (value < (std::uint64_t{1} << 14)) return 2;
  if (value < (std::uint64_t{1} << 30)) return 4;
  return 8;
}

// A value too large for a varint throws, while a lack of room returns false and leaves `pos` and
// the buffer untouched. For 300 the plain bytes are 0x01 0x2c, and the length bits 0x40 make them
// 0x41 0x2c.
bool write_varint(std::uint64_t value, std::span<std::uint8_t> out, std::size_t& pos) {
  if (value > max_varint) throw std::out_of_range("varint value above 2^62 - 1");
  const std::size_t size = varint_size(value);
  if (pos > out.size() || out.size() - pos < size) return false;
  const std::uint8_t length_bits = size == 1 ? 0x00 : size == 2 ? 0x40 : size == 4 ? 0x80 : 0xc0;
  for (std::size_t i = 0; i < size; ++i) {
    out[pos + i] = static_cast<std::uint8_t>(value >> (8 * (size - 1 - i)));
  }
  out[pos] |= length_bits;
  pos += size;
  return true;
}

// 0x41 0x2c gives size 2 from the top bits, then 1 << 8 | 0x2c, which is 300. `in` moves on only
// after a full read. A longer form than needed is read too: 0x40 0x05 gives 5.
std::expected<std::uint64_t, PacketError> read_varint(std::span<const std::uint8_t>& in) {
  if (in.empty()) return std::unexpected(PacketError::BufferTooShort);
  const std::size_t size = std::size_t{1} << (in[0] >> 6);
  if (in.size() < size) return std::unexpected(PacketError::BufferTooShort);
  std::uint64_t value = in[0] & 0x3f;
  for (std::size_t i = 1; i < size; ++i) value = value << 8 | in[i];
  in = in.subspan(size);
  return value;
}

// Must match what write_batch spends on one message, apart from the packet's header. A reliable
// message with id 70 and 100 bytes takes 2 + 2 + 100 = 104 bytes.
std::size_t batch_entry_bytes(bool reliable, const BatchMessage& message) {
  const std::size_t id_bytes = reliable ? varint_size(message.id) : 0;
  return id_bytes + varint_size(message.bytes.size()) + message.bytes.size();
}

PacketKind packet_kind(const Packet& packet) {
  if (const auto* batch = std::get_if<Batch>(&packet)) {
    return batch->reliable ? PacketKind::ReliableBatch : PacketKind::UnreliableBatch;
  }
  if (const auto* slice = std::get_if<Slice>(&packet)) {
    return slice->reliable ? PacketKind::ReliableSlice : PacketKind::UnreliableSlice;
  }
  return PacketKind::Ack;
}

std::uint64_t packet_sequence(const Packet& packet) {
  return std::visit([](const auto& p) { return p.sequence; }, packet);
}

std::expected<std::size_t, PacketError> write_packet(const Packet& packet,
                                                     std::span<std::uint8_t> out) {
  Writer w(out);
  if (const auto* batch = std::get_if<Batch>(&packet)) return write_batch(*batch, w);
  if (const auto* slice = std::get_if<Slice>(&packet)) return write_slice(*slice, w);
  return write_ack(std::get<Ack>(packet), w);
}

// Returns a pointer into `scratch`, which has one slot for each packet type, so the result lasts
// until the next packet of the same type is read into it. After an error that slot may be half
// filled.
std::expected<Packet*, PacketError> read_packet(std::span<const std::uint8_t> bytes,
                                                PacketScratch& scratch) {
  Reader r(bytes);
  auto number = r.u8();
  if (!number) return std::unexpected(number.error());
  const auto kind = PacketKind::from_number(*number);
  if (!kind) return std::unexpected(PacketError::InvalidPacketType);
  const auto read = [&]<class P>(auto&& read_fields) -> std::expected<Packet*, PacketError> {
    auto& packet = scratch[Packet(P{}).index()];
    // A slot that already holds a P is kept, so its vector's memory is reused; read_batch and
    // read_ack clear the old entries themselves.
    if (!std::holds_alternative<P>(packet)) packet.template emplace<P>();
    if (auto error = read_fields(std::get<P>(packet))) return std::unexpected(*error);
    return &packet;
  };
  switch (*kind) {
    case PacketKind::ReliableBatch:
    case PacketKind::UnreliableBatch:
      return read.operator()<Batch>([&](Batch& b) { return read_batch(kind->reliable(), r, b); });
    case PacketKind::ReliableSlice:
    case PacketKind::UnreliableSlice:
      return read.operator()<Slice>([&](Slice& p) { return read_slice(kind->reliable(), r, p); });
    case PacketKind::Ack:
      return read.operator()<Ack>([&](Ack& a) { return read_ack(r, a); });
  }
  return std::unexpected(PacketError::InvalidPacketType);
}

// For callers without a scratch: the packet is moved out of the local one, but its message bytes
// still point into `bytes`.
std::expected<Packet, PacketError> read_packet(std::span<const std::uint8_t> bytes) {
  PacketScratch scratch;
  auto packet = read_packet(bytes, scratch);
  if (!packet) return std::unexpected(packet.error());
  return std::move(**packet);
}

}  // namespace transport::channel
