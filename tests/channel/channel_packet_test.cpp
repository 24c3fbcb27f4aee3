/*
 * Pins the byte layout of channel packets and the rules for refusing bad ones, in both directions.
 * Expected bytes are written out by hand, so a change to the wire format shows up even when writer
 * and reader change together. The tests go from the variable-length integer, on which the other
 * fields build, to acks, batches and slices, and then to the limits of the reader and the writer.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "transport/channel_packet.hpp"

namespace channel = transport::channel;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes write(const channel::Packet& packet) {
  Bytes out(channel::packet_buffer_bytes);
  const auto length = channel::write_packet(packet, out);
  EXPECT_TRUE(length.has_value()) << length.error().text();
  // After a failed write the result is empty, so the caller goes on with no bytes and the failure
  // already recorded.
  out.resize(length.value_or(0));
  return out;
}

// The top two bits of the first byte give the length, 1, 2, 4 or 8 bytes, and the rest hold the
// value. So 15293, which is 0x3bbd, gets the two-byte mark 0x40 and becomes 0x7b 0xbd. The pairs
// 63 and 64, 16383 and 16384, and the two around 1 << 30 stand on either side of a change in
// length.
TEST(ChannelVarint, WritesTheShortestFormAndReadsEveryForm) {
  struct Case {
    std::uint64_t value;
    Bytes shortest;
  };
  // The first four are the worked examples of RFC 9000.
  const Case cases[] = {
      {151288809941952652, {0xc2, 0x19, 0x7c, 0x5e, 0xff, 0x14, 0xe8, 0x8c}},
      {494878333, {0x9d, 0x7f, 0x3e, 0x7d}},
      {15293, {0x7b, 0xbd}},
      {37, {0x25}},
      {0, {0x00}},
      {63, {0x3f}},
      {64, {0x40, 0x40}},
      {16383, {0x7f, 0xff}},
      {16384, {0x80, 0x00, 0x40, 0x00}},
      {(1u << 30) - 1, {0xbf, 0xff, 0xff, 0xff}},
      {1u << 30, {0xc0, 0, 0, 0, 0x40, 0, 0, 0}},
      {channel::max_varint, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}},
  };
  for (const auto& c : cases) {
    Bytes out(8);
    std::size_t pos = 0;
    ASSERT_TRUE(channel::write_varint(c.value, out, pos));
    // The writer moves pos past what it wrote, so pos is the encoded length.
    out.resize(pos);
    EXPECT_EQ(out, c.shortest) << c.value;
    EXPECT_EQ(channel::varint_size(c.value), c.shortest.size()) << c.value;
    // The reader takes what it used off the front of the span; an empty span afterwards shows that
    // it read the whole number.
    std::span<const std::uint8_t> in = c.shortest;
    EXPECT_EQ(channel::read_varint(in), c.value);
    EXPECT_TRUE(in.empty());
  }
  // 0x40 marks two bytes, so this is 37 in a longer form than needed, which the reader accepts.
  const Bytes longer = {0x40, 0x25};
  std::span<const std::uint8_t> in = longer;
  EXPECT_EQ(channel::read_varint(in), 37u);

  const Bytes cut = {0x80, 0x00, 0x40};
  in = cut;
  // 0x80 announces four bytes and only three are there.
  EXPECT_EQ(channel::read_varint(in).error(), channel::PacketError::BufferTooShort);
  Bytes small(1);
  std::size_t pos = 0;
  // 64 needs two bytes. The refused write must leave pos where it was.
  EXPECT_FALSE(channel::write_varint(64, small, pos));
  EXPECT_EQ(pos, 0u);
}

TEST(ChannelPacket, AckListsRangesLikeQuic) {
  // Sequences 0 to 3 and 5 to 9.
  const channel::Ack ack{.sequence = 7, .ranges = {{0, 4}, {5, 10}}};
  // Ranges exclude their end and go out from the highest down. After kind 4 and sequence 7 comes
  // the highest number, 9; then 4 more below it, reaching 5; then one further range. Its gap of 0
  // puts its top at 5 - 0 - 2 = 3, and its length of 3 reaches 0.
  EXPECT_EQ(write(ack), (Bytes{4, 7, 9, 4, 1, 0, 3}));

  const auto read = channel::read_packet(write(ack));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(std::get<channel::Ack>(*read).ranges, ack.ranges);
}

TEST(ChannelPacket, FieldsStandInWireOrder) {
  // Slices take their bytes as a span, so this vector has to outlive the packets.
  const Bytes message = {0xaa, 0xbb};
  const channel::Packet packets[] = {
      channel::Batch{.reliable = true,
                     .sequence = 300,
                     .channel = 2,
                     .messages = {{.id = 5, .bytes = message}, {.id = 6, .bytes = {}}}},
      channel::Batch{
          .reliable = false, .sequence = 1, .channel = 0, .messages = {{.bytes = message}}},
      channel::Slice{.reliable = true,
                     .sequence = 2,
                     .channel = 1,
                     .message_id = 70,
                     .index = 3,
                     .count = 4,
                     .bytes = message},
      channel::Slice{.reliable = false, .sequence = 9, .channel = 0, .count = 1, .bytes = {}},
  };
  // The first byte joins batch or slice with reliable or not. Sequence 300 takes two bytes, 0x41
  // 0x2c, and the batch count is a plain 16-bit number. Reliable messages carry an id before their
  // length, as in 5, 2, 0xaa, 0xbb; unreliable ones have the length alone.
  const Bytes expected[] = {
      {0, 0x41, 0x2c, 2, 0, 2, 5, 2, 0xaa, 0xbb, 6, 0},
      {1, 1, 0, 0, 1, 2, 0xaa, 0xbb},
      {2, 2, 1, 0x40, 70, 3, 4, 2, 0xaa, 0xbb},
      {3, 9, 0, 0, 0, 1, 0},
  };
  for (std::size_t i = 0; i < std::size(packets); ++i) {
    const Bytes bytes = write(packets[i]);
    EXPECT_EQ(bytes, expected[i]) << i;
    const auto read = channel::read_packet(bytes);
    ASSERT_TRUE(read.has_value()) << i;
    // Writing the read packet again compares all the fields that go on the wire without needing an
    // equality on packets.
    EXPECT_EQ(write(*read), bytes) << i;
    EXPECT_EQ(channel::packet_kind(*read), channel::packet_kind(packets[i])) << i;
  }
}

TEST(ChannelPacket, ReaderRefusesWhatItCannotTrust) {
  struct Case {
    const char* what;
    Bytes bytes;
    const char* error;
  };
  Bytes too_large = {2, 0, 2, 0, 0, 1, 0x44, 0xb1};  // a reliable slice of 1201 bytes
  // The announced bytes are really there, so the size limit is what fails and not a short buffer.
  too_large.resize(too_large.size() + 1201);
  // Each row is meant to fail for one reason, and the exact text proves which check caught it. In
  // "further range ends below zero" the first range is 3 down to 2, and a gap of 1 puts the next
  // top at 2 - 1 - 2 = -1.
  const Case cases[] = {
      {"nothing", {}, "buffer too short"},
      {"kind 5", {5, 0, 0}, "invalid packet type"},
      {"kind 255", {255}, "invalid packet type"},
      {"batch cut short", {0, 0, 2, 0, 1, 0, 3, 1}, "buffer too short"},
      {"batch count beyond the bytes", {1, 0, 0, 0xff, 0xff, 0}, "buffer too short"},
      {"message length beyond the bytes", {1, 0, 0, 0, 1, 0x7f, 0xff}, "buffer too short"},
      {"no slices", {2, 0, 2, 0, 0, 0, 1, 0xaa}, "invalid number of slices"},
      {"a million and one slices",
       {3, 0, 0, 0, 0, 0x80, 0x0f, 0x42, 0x41, 0},
       "invalid number of slices"},
      {"reliable slice too large", too_large,
       "invalid slice size, it's above the limit of 1200 bytes"},
      {"empty reliable slice", {2, 0, 2, 0, 0, 1, 0}, "invalid slice, slices cannot be empty"},
      {"first range below zero", {4, 0, 3, 4, 0}, "invalid ack range"},
      {"further range ends below zero", {4, 0, 3, 1, 1, 1, 0}, "invalid ack range"},
      {"further range starts below zero", {4, 0, 5, 1, 1, 0, 3}, "invalid ack range"},
      {"further ranges beyond the bytes", {4, 0, 9, 0, 0x40, 0xff, 0, 0}, "buffer too short"},
  };
  for (const auto& c : cases) {
    const auto read = channel::read_packet(c.bytes);
    ASSERT_FALSE(read.has_value()) << c.what;
    EXPECT_EQ(read.error().text(), c.error) << c.what;
  }
}

TEST(ChannelPacket, ReaderTakesTheEdgesOfWhatIsAllowed) {
  Bytes full_slice = {2, 0, 2, 0, 0, 1, 0x44, 0xb0};
  full_slice.resize(full_slice.size() + 1200);
  // These sit just inside the limits refused above: 0x44 0xb0 is 1200 bytes, and 0x80 0x0f 0x42
  // 0x40 is one million slices.
  const Bytes cases[] = {
      full_slice,
      {3, 0, 0, 0, 0, 0x80, 0x0f, 0x42, 0x40, 0},  // a million slices, an empty unreliable one
      {4, 0, 3, 3, 0},                             // a range reaching down to 0
      {4, 0, 5, 1, 1, 0, 2},                       // 4..5 and 0..2
      {1, 0, 0, 0, 0, 0xee},                       // an empty batch; what follows is ignored
  };
  for (const auto& bytes : cases) {
    const auto read = channel::read_packet(bytes);
    // The error is asked for only when there is one.
    EXPECT_TRUE(read.has_value()) << (read ? "" : read.error().text());
  }
}

TEST(ChannelPacket, WriterRefusesWhatNoReaderWouldTake) {
  const Bytes big(1400);
  struct Case {
    const char* what;
    channel::Packet packet;
    channel::PacketError error;
  };
  // The slice without a count has one byte, so that its count is the only thing wrong. The
  // touching ranges cover 0 to 1 and 2 to 3, which is one unbroken run; the gap between them would
  // have to be 2 - 1 - 2 = -1, which the format cannot hold.
  const Case cases[] = {
      {"too long for the buffer", channel::Batch{.messages = {{.bytes = big}}},
       channel::PacketError::BufferTooShort},
      {"no slices", channel::Slice{.count = 0, .bytes = std::span(big).first(1)},
       channel::PacketError::InvalidSliceCount},
      {"empty reliable slice", channel::Slice{}, channel::PacketError::EmptySlice},
      {"no ranges", channel::Ack{}, channel::PacketError::InvalidAckRange},
      {"touching ranges", channel::Ack{.ranges = {{0, 2}, {2, 4}}},
       channel::PacketError::InvalidAckRange},
  };
  for (const auto& c : cases) {
    Bytes out(channel::packet_buffer_bytes);
    const auto written = channel::write_packet(c.packet, out);
    ASSERT_FALSE(written.has_value()) << c.what;
    EXPECT_EQ(written.error(), c.error) << c.what;
  }
}

}  // namespace
