/*
 * Exercises transport::channel endpoints without a socket or a real clock: the tests move byte
 * packets by hand and advance time through update(). Messages go in through send_message, come out
 * of packets_to_send as serialized packets, enter another endpoint through process_packet and are
 * collected with drain. Tests about sending decode the packets to look at batches, slices and
 * acks, while tests about receiving often build packets themselves to control order, duplicates
 * and faults. An endpoint has to be marked connected before it carries traffic, which is what the
 * connected() helper is for. Time stands still unless a test advances it, so resend, expiry and
 * round-trip figures are exact.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

#include "transport/channel.hpp"

namespace channel = transport::channel;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using channel::Endpoint;

namespace {

// The error texts expected further down show these ids as 0, 1 and 2 in this order, and a few
// hand-made packets use the bare numbers.
constexpr std::uint8_t unreliable = channel::unreliable_channel;
constexpr std::uint8_t unordered = channel::reliable_unordered_channel;
constexpr std::uint8_t ordered = channel::reliable_ordered_channel;

// The content repeats only every 256 bytes, and 1200 is no multiple of 256, so neighbouring slices
// differ: the second slice starts 208 higher than the first (1200 * 7 modulo 256). A message
// rebuilt with two adjacent slices swapped therefore fails the comparison. Different seeds tell
// messages of equal size apart.
Bytes pattern(std::size_t size, std::uint8_t seed = 0) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
  return bytes;
}

// The buffer starts at its full size because write_packet fills existing storage and returns the
// length used, to which the result is then cut. A packet that cannot be written makes value()
// throw, so the test fails there and not later with a confusing result.
Bytes write(const channel::Packet& packet) {
  Bytes out(channel::packet_buffer_bytes);
  out.resize(channel::write_packet(packet, out).value());
  return out;
}

// Packets read back, with the bytes they point into.
struct Sent {
  std::vector<Bytes> bytes;
  std::vector<channel::Packet> packets;

  std::size_t size() const { return packets.size(); }
  const channel::Packet& operator[](std::size_t i) const { return packets[i]; }
  auto begin() const { return packets.begin(); }
  auto end() const { return packets.end(); }
};

// The bytes must be settled inside the result before they are parsed, since the packets refer to
// them. Moving the result keeps the inner vectors' heap storage, so those references stay valid; a
// copy of Sent would still refer to the original's bytes.
Sent read_all(std::vector<Bytes> packets) {
  Sent sent{.bytes = std::move(packets), .packets = {}};
  for (const auto& bytes : sent.bytes) sent.packets.push_back(channel::read_packet(bytes).value());
  return sent;
}

Endpoint connected() {
  Endpoint endpoint;
  endpoint.set_connected();
  return endpoint;
}

std::string reason(const Endpoint& endpoint) { return endpoint.disconnect_reason_text(); }

// Stops at the first empty optional, not at the first empty message: a zero-length message is
// still a value and is collected like the others. Draining also takes the messages out, so a
// second call shows only what arrived in between.
std::vector<Bytes> drain(Endpoint& endpoint, std::uint8_t channel) {
  std::vector<Bytes> messages;
  while (auto message = endpoint.receive_message(channel)) messages.push_back(std::move(*message));
  return messages;
}

// Two ends wired together with no loss; each step the clock moves on and both sides send.
struct Pair {
  Endpoint a = connected();
  Endpoint b = connected();

  // Both clocks move before anything is sent, and b builds its packets only after it has processed
  // a's. An acknowledgement of what a sends can thus reach a within the same step, while a's
  // answer to b's packets waits for the next one.
  void step(channel::Duration elapsed = 10ms) {
    a.update(elapsed);
    b.update(elapsed);
    for (const auto& packet : a.packets_to_send()) b.process_packet(packet);
    for (const auto& packet : b.packets_to_send()) a.process_packet(packet);
  }
};

// Leaves the reliable field at its default, which is reliable; tests that want the other kind set
// it to false themselves.
channel::Packet reliable_batch(std::uint8_t channel, std::uint64_t sequence,
                               std::vector<channel::BatchMessage> messages) {
  return channel::Batch{.sequence = sequence, .channel = channel, .messages = std::move(messages)};
}

TEST(ChannelSend, SlicesOnlyWhatIsLongerThanOneSlice) {
  struct Case {
    std::size_t size;
    std::vector<std::size_t> slice_sizes;  // empty: one batch
  };
  // The boundary lies at 1200 bytes: exactly that much still travels in a batch, and one byte more
  // gives slices of 1200 and 1. An even multiple such as 2400 must not end in an empty third
  // slice.
  const Case cases[] = {
      {0, {}}, {1200, {}}, {1201, {1200, 1}}, {2400, {1200, 1200}}, {3000, {1200, 1200, 600}}};
  for (const auto& c : cases) {
    for (const std::uint8_t id : {unreliable, ordered}) {
      // A new endpoint for each case makes packet sequences start at 0, which is why the slice's
      // sequence can be compared with its index below.
      Endpoint endpoint = connected();
      endpoint.send_message(id, pattern(c.size));
      const auto packets = read_all(endpoint.packets_to_send());
      if (c.slice_sizes.empty()) {
        ASSERT_EQ(packets.size(), 1u) << c.size;
        const auto& batch = std::get<channel::Batch>(packets[0]);
        EXPECT_EQ(batch.reliable, id != unreliable);
        ASSERT_EQ(batch.messages.size(), 1u);
        EXPECT_EQ(Bytes(batch.messages[0].bytes.begin(), batch.messages[0].bytes.end()),
                  pattern(c.size));
        continue;
      }
      ASSERT_EQ(packets.size(), c.slice_sizes.size()) << c.size;
      for (std::size_t i = 0; i < packets.size(); ++i) {
        const auto& slice = std::get<channel::Slice>(packets[i]);
        EXPECT_EQ(slice.index, i);
        EXPECT_EQ(slice.count, c.slice_sizes.size());
        EXPECT_EQ(slice.bytes.size(), c.slice_sizes[i]);
        EXPECT_EQ(slice.sequence, i);
      }
    }
  }
}

// The send and receive steps keep their storage from step to step: what an earlier step left
// there, longer or shorter, more or fewer, must never show in a later one.
TEST(ChannelSend, StepAfterStepDeliversEveryMessageIntact) {
  Pair pair;
  for (std::uint8_t step = 0; step < 4; ++step) {
    std::vector<Bytes> unreliable_sent, ordered_sent;
    // Steps alternate between 100 and 3 messages, so storage grown in one step is mostly unused in
    // the next, where leftovers would show. Message 1 has 2500 bytes and goes out as three slices;
    // the other sizes vary below 600, and message 0 of step 0 is empty.
    const std::size_t count = step % 2 == 0 ? 100 : 3;
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t size = i == 1 ? 2500 : (i * 37 + step * 101) % 600;
      unreliable_sent.push_back(pattern(size, static_cast<std::uint8_t>(step + i)));
      pair.a.send_message(unreliable, unreliable_sent.back());
    }
    for (std::size_t i = 0; i < 3; ++i) {
      ordered_sent.push_back(pattern(50 + step * 10 + i, step));
      pair.a.send_message(ordered, ordered_sent.back());
    }
    pair.step();
    // A sliced message is delivered when rebuilt, not in its place among the batched ones.
    auto unreliable_received = drain(pair.b, unreliable);
    // Sorting both sides compares content and number of copies without regard to order, so a lost,
    // doubled or damaged message still fails. The ordered channel is compared directly because
    // there the order is part of the promise.
    std::sort(unreliable_received.begin(), unreliable_received.end());
    std::sort(unreliable_sent.begin(), unreliable_sent.end());
    EXPECT_EQ(unreliable_received, unreliable_sent);
    EXPECT_EQ(drain(pair.b, ordered), ordered_sent);
  }
}

TEST(ChannelSend, BatchesSmallMessagesUpTo1200ContentBytes) {
  Endpoint endpoint = connected();
  // Each takes 1 (id) + 2 (length) + 100 bytes of a batch, so eleven fit and the twelfth
  // starts a second batch.
  for (int i = 0; i < 12; ++i) endpoint.send_message(ordered, pattern(100));
  endpoint.send_message(unreliable, pattern(1199));  // 1201 with its length: a batch alone
  endpoint.send_message(unreliable, pattern(3));
  const auto packets = read_all(endpoint.packets_to_send());
  ASSERT_EQ(packets.size(), 4u);
  // The unreliable channel's two batches come out first although its messages were queued last,
  // then the ordered ones. The sequence check in the loop shows that packets are numbered across
  // the whole endpoint and not per channel.
  const std::size_t expected_counts[] = {1, 1, 11, 1};
  for (std::size_t i = 0; i < packets.size(); ++i) {
    const auto& batch = std::get<channel::Batch>(packets[i]);
    EXPECT_EQ(batch.messages.size(), expected_counts[i]) << i;
    EXPECT_EQ(batch.sequence, i);
  }
  EXPECT_EQ(std::get<channel::Batch>(packets[3]).messages[0].id, 11u);
}

// The message of 1048576 bytes needs 874 slices, far more than one step may send. The second step
// starts at index 50, so slices 0 to 49 went first and are not repeated while their resend time is
// still running.
TEST(ChannelSend, BudgetBoundsEachStep) {
  Endpoint endpoint = connected();
  endpoint.send_message(ordered, pattern(1 << 20));
  const auto first = endpoint.packets_to_send();
  EXPECT_EQ(first.size(), channel::send_budget / channel::slice_size);
  endpoint.update(1ms);
  // The rest follows, and what went first is not resent before 300 ms.
  const auto second = read_all(endpoint.packets_to_send());
  ASSERT_EQ(second.size(), 50u);
  EXPECT_EQ(std::get<channel::Slice>(second[0]).index, 50u);
}

// The first message uses 50000 of the 60000 bytes, so the second does not fit in the remaining
// 10000 and is dropped whole, while the third fits exactly. A partly sent second message could not
// give this total, as its full slices would add 9600 or 10800 bytes.
TEST(ChannelSend, UnreliableMessageBeyondTheBudgetIsLostNotDelayed) {
  Endpoint endpoint = connected();
  endpoint.send_message(unreliable, pattern(50000));
  endpoint.send_message(unreliable, pattern(20000));
  endpoint.send_message(unreliable, pattern(10000));
  const auto packets = read_all(endpoint.packets_to_send());
  std::size_t bytes = 0;
  for (const auto& packet : packets) bytes += std::get<channel::Slice>(packet).bytes.size();
  EXPECT_EQ(bytes, 60000u);
  EXPECT_EQ(endpoint.bytes_held(unreliable), 0u);
  // A full second is well past the reliable resend time, so silence here shows that neither the
  // sent messages nor the dropped one is kept for later.
  endpoint.update(1s);
  EXPECT_TRUE(endpoint.packets_to_send().empty());
}

// The check comes before the clock moves, so the first send is at 0 ms and the last at 9900 ms:
// 9900 / 300 + 1 = 34 sends. Ten seconds without an acknowledgement neither drop the message nor
// end the connection.
TEST(ChannelSend, ReliableMessageIsResentEvery300msUntilAcknowledged) {
  Endpoint endpoint = connected();
  endpoint.send_message(ordered, pattern(10));
  std::vector<int> sent_at_ms;
  for (int ms = 0; ms <= 10000; ms += 10) {
    if (!endpoint.packets_to_send().empty()) sent_at_ms.push_back(ms);
    endpoint.update(10ms);
  }
  ASSERT_EQ(sent_at_ms.size(), 34u);
  for (std::size_t i = 0; i < sent_at_ms.size(); ++i) EXPECT_EQ(sent_at_ms[i], 300 * int(i));
  EXPECT_EQ(endpoint.unacknowledged_messages(ordered), 1u);
  EXPECT_EQ(endpoint.state(), channel::State::Connected);
}

TEST(ChannelSend, AcknowledgedMessagesAreForgotten) {
  Pair pair;
  pair.a.send_message(ordered, pattern(5000));
  pair.a.send_message(unordered, pattern(10));
  EXPECT_EQ(pair.a.bytes_held(ordered), 5000u);
  pair.step();
  pair.step();
  EXPECT_EQ(pair.a.unacknowledged_messages(ordered), 0u);
  EXPECT_EQ(pair.a.unacknowledged_messages(unordered), 0u);
  EXPECT_EQ(pair.a.bytes_held(ordered), 0u);
  // One second exceeds the 300 ms resend time, so a message still on record would come out again
  // here, five slices of it for the ordered one.
  pair.a.update(1s);
  EXPECT_TRUE(read_all(pair.a.packets_to_send()).size() <= 1u);  // an ack at most
}

// Each channel has its own limit, and the two kinds react differently when it is passed. The
// unreliable channel discards the message and stays connected with its held bytes unchanged; a
// reliable one cannot drop data without breaking its promise, so it disconnects. Filling a channel
// exactly to the limit is still allowed: limit - 10 plus 10 passes, and one further byte ends the
// connection.
TEST(ChannelSend, SendingBeyondTheMemoryLimit) {
  Endpoint endpoint = connected();
  EXPECT_TRUE(endpoint.fits(unreliable, channel::channel_memory_limit));
  EXPECT_FALSE(endpoint.fits(unreliable, channel::channel_memory_limit + 1));
  endpoint.send_message(unreliable, pattern(channel::channel_memory_limit));
  EXPECT_FALSE(endpoint.fits(unreliable, 1));
  endpoint.send_message(unreliable, pattern(1));
  EXPECT_EQ(endpoint.bytes_held(unreliable), channel::channel_memory_limit);
  EXPECT_EQ(endpoint.state(), channel::State::Connected);

  endpoint.send_message(ordered, pattern(channel::channel_memory_limit - 10));
  EXPECT_TRUE(endpoint.fits(ordered, 10));
  EXPECT_FALSE(endpoint.fits(ordered, 11));
  EXPECT_TRUE(endpoint.fits(unordered, channel::channel_memory_limit));
  endpoint.send_message(ordered, pattern(10));
  EXPECT_EQ(endpoint.state(), channel::State::Connected);
  endpoint.send_message(ordered, pattern(1));
  EXPECT_EQ(endpoint.state(), channel::State::Disconnected);
  EXPECT_EQ(reason(endpoint),
            "send channel 2 with error: reliable channel memory usage was exhausted");
}

// Ids arrive as 3, 1, 4, then 2 and 0 in one batch. The ordered channel gives out nothing until 0
// has come and then releases all five; the unordered one has already handed over message 3, so
// only four remain.
TEST(ChannelReceive, OrderedWaitsForTheGapUnorderedDoesNot) {
  for (const std::uint8_t id : {ordered, unordered}) {
    Endpoint endpoint = connected();
    endpoint.process_packet(write(reliable_batch(id, 0, {{.id = 3, .bytes = {}}})));
    EXPECT_EQ(drain(endpoint, id).size(), id == ordered ? 0u : 1u);
    const Bytes m0 = pattern(1, 0), m1 = pattern(1, 1), m2 = pattern(1, 2), m4 = pattern(1, 4);
    endpoint.process_packet(write(reliable_batch(id, 1, {{.id = 1, .bytes = m1}})));
    endpoint.process_packet(write(reliable_batch(id, 2, {{.id = 4, .bytes = m4}})));
    endpoint.process_packet(
        write(reliable_batch(id, 3, {{.id = 2, .bytes = m2}, {.id = 0, .bytes = m0}})));
    const auto messages = drain(endpoint, id);
    if (id == ordered) {
      // The empty entry is message 3, which was sent with no content and must still take its place
      // in the order.
      EXPECT_EQ(messages, (std::vector<Bytes>{m0, m1, m2, {}, m4}));
    } else {
      // Delivered at once, as they came, lowest id first among those waiting.
      EXPECT_EQ(messages, (std::vector<Bytes>{m0, m1, m2, m4}));
    }
    EXPECT_EQ(endpoint.bytes_held(id), 0u) << int(id);
  }
}

// Message 1 is repeated in an identical packet, message 0 in a packet with a new sequence, as a
// resend would arrive. Duplicates must therefore be recognised by message id, both while the first
// copy is waiting and after it was delivered.
TEST(ChannelReceive, DuplicatesAreDeliveredOnce) {
  for (const std::uint8_t id : {ordered, unordered}) {
    Endpoint endpoint = connected();
    const Bytes m = pattern(20);
    const auto batch = write(reliable_batch(id, 0, {{.id = 1, .bytes = m}}));
    endpoint.process_packet(batch);
    endpoint.process_packet(batch);
    EXPECT_EQ(drain(endpoint, id).size(), id == ordered ? 0u : 1u);
    endpoint.process_packet(write(reliable_batch(id, 1, {{.id = 0, .bytes = m}})));
    endpoint.process_packet(batch);
    endpoint.process_packet(write(reliable_batch(id, 2, {{.id = 0, .bytes = m}})));
    EXPECT_EQ(drain(endpoint, id).size(), id == ordered ? 2u : 1u) << int(id);
  }
}

// Of the 5000 bytes the last slice carries 200. While slices are missing, room for five full
// slices is charged, 6000 bytes, whichever slice arrives first; once whole, the charge falls to
// the real 5000, and delivery brings it to 0. The repeated slice 2 must not count towards
// completion.
TEST(ChannelReceive, SlicedMessagesAreRebuiltOnceInAnyOrder) {
  Pair pair;
  const Bytes big = pattern(5000, 3);
  pair.a.send_message(ordered, big);
  auto packets = pair.a.packets_to_send();
  ASSERT_EQ(packets.size(), 5u);
  for (const std::size_t i : {4, 2, 2, 0, 3}) pair.b.process_packet(packets[i]);
  EXPECT_TRUE(drain(pair.b, ordered).empty());
  EXPECT_EQ(pair.b.bytes_held(ordered), 5u * 1200);
  pair.b.process_packet(packets[1]);
  EXPECT_EQ(pair.b.bytes_held(ordered), 5000u);
  EXPECT_EQ(drain(pair.b, ordered), std::vector<Bytes>{big});
  // A slice resent after the message was delivered starts nothing new.
  pair.b.process_packet(packets[3]);
  EXPECT_EQ(pair.b.bytes_held(ordered), 0u);
  EXPECT_TRUE(drain(pair.b, ordered).empty());
}

// The time counts from the latest slice, not the first: slice 1 arrives at 2 s, so the message
// survives until 4.999 s and goes at 5 s. The third slice then comes too late to complete
// anything.
TEST(ChannelReceive, UnreliableSlicesAreGivenUpThreeSecondsAfterTheLast) {
  Endpoint sender = connected();
  Endpoint receiver = connected();
  sender.send_message(unreliable, pattern(3000));
  const auto packets = sender.packets_to_send();
  receiver.process_packet(packets[0]);
  receiver.update(2s);
  receiver.process_packet(packets[1]);
  receiver.update(2999ms);
  EXPECT_EQ(receiver.bytes_held(unreliable), 3u * 1200);
  receiver.update(1ms);
  EXPECT_EQ(receiver.bytes_held(unreliable), 0u);
  receiver.process_packet(packets[2]);
  EXPECT_TRUE(drain(receiver, unreliable).empty());
}

// A message of more than half the unreliable channel's limit, as the packets of its slices.
std::vector<Bytes> large_unreliable_message(std::uint64_t message_id, const Bytes& bytes,
                                            std::uint64_t& sequence) {
  const std::uint64_t count = (bytes.size() + channel::slice_size - 1) / channel::slice_size;
  std::vector<Bytes> packets;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::size_t begin = i * channel::slice_size;
    const std::size_t length = std::min(channel::slice_size, bytes.size() - begin);
    packets.push_back(write(channel::Slice{.reliable = false,
                                           .sequence = sequence++,
                                           .channel = unreliable,
                                           .message_id = message_id,
                                           .index = i,
                                           .count = count,
                                           .bytes = std::span(bytes).subspan(begin, length)}));
  }
  return packets;
}

// Late slices of a message that is already rebuilt, or that a newer one overtook, must reserve
// nothing: a second reservation of a large message leaves no room for the next one.
TEST(ChannelReceive, LateUnreliableSlicesReserveNothing) {
  const Bytes first = pattern(3'000'000, 1);
  const Bytes next = pattern(3'000'000, 2);
  const struct {
    const char* what;
    std::uint64_t late_id;  // message 1 is the one delivered
  } cases[] = {{"a copy of a slice of the delivered message", 1},
               {"a slice of an older message that never came whole", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Endpoint receiver = connected();
    std::uint64_t sequence = 0;
    const auto delivered = large_unreliable_message(1, first, sequence);
    for (const auto& packet : delivered) receiver.process_packet(packet);
    EXPECT_EQ(drain(receiver, unreliable), std::vector<Bytes>{first});

    // All 2500 packets are built and the sequence moves on by as many, but only the eighth is
    // handed over. The temporary vector lives until process_packet returns.
    receiver.process_packet(large_unreliable_message(c.late_id, first, sequence)[7]);
    EXPECT_EQ(receiver.bytes_held(unreliable), 0u);

    // This is the real proof that nothing was reserved: a hidden second reservation of 3000000
    // bytes would leave too little room, and the message would be lost.
    for (const auto& packet : large_unreliable_message(2, next, sequence)) {
      receiver.process_packet(packet);
    }
    EXPECT_EQ(drain(receiver, unreliable), std::vector<Bytes>{next});
    EXPECT_EQ(receiver.bytes_held(unreliable), 0u);
  }
}

// Once a newer message is whole, an older one being rebuilt can never be delivered.
TEST(ChannelReceive, ARebuiltMessageReleasesOlderUnfinishedOnes) {
  Endpoint receiver = connected();
  std::uint64_t sequence = 0;
  const Bytes old = pattern(3000, 1);
  const Bytes newer = pattern(3000, 2);
  receiver.process_packet(large_unreliable_message(0, old, sequence)[0]);
  for (const auto& packet : large_unreliable_message(1, newer, sequence)) {
    receiver.process_packet(packet);
  }
  // Only the newer message is charged, so the room reserved by the first slice of message 0 was
  // given back on completion, before anything was drained.
  EXPECT_EQ(receiver.bytes_held(unreliable), channel::held_charge(newer.size()));
  EXPECT_EQ(drain(receiver, unreliable), std::vector<Bytes>{newer});
  for (const auto& packet : large_unreliable_message(0, old, sequence)) {
    receiver.process_packet(packet);
  }
  EXPECT_TRUE(drain(receiver, unreliable).empty());
  EXPECT_EQ(receiver.bytes_held(unreliable), 0u);
}

TEST(ChannelReceive, ReceiveSideLimits) {
  // A first slice announcing more than the limit can hold: reliable channels end the
  // connection, the unreliable one drops the slice.
  const auto announce = [](bool reliable, std::uint8_t id) {
    return write(channel::Slice{.reliable = reliable,
                                .channel = id,
                                .count = channel::channel_memory_limit / channel::slice_size + 1,
                                .bytes = pattern(1200)});
  };
  Endpoint lenient = connected();
  lenient.process_packet(announce(false, unreliable));
  EXPECT_EQ(lenient.state(), channel::State::Connected);
  EXPECT_EQ(lenient.bytes_held(unreliable), 0u);

  Endpoint strict = connected();
  strict.process_packet(announce(true, unordered));
  EXPECT_EQ(reason(strict),
            "receive channel 1 with error: reliable channel memory usage was exhausted");
}

// Each held message is charged at least min_held_message_bytes, even with no content; without that
// charge the loop would not end. Held bytes must stay within the limit even when the batch that
// breaks it is processed.
TEST(ChannelReceive, EmptyMessagesCannotPileUpWithoutBound) {
  Endpoint endpoint = connected();
  const std::size_t per_batch = 200;
  std::uint64_t id = 1;  // message 0 never comes, so everything is held
  for (std::uint64_t sequence = 0; endpoint.state() == channel::State::Connected; ++sequence) {
    std::vector<channel::BatchMessage> messages;
    for (std::size_t i = 0; i < per_batch; ++i) messages.push_back({.id = id++});
    endpoint.process_packet(write(reliable_batch(ordered, sequence, messages)));
    ASSERT_LE(endpoint.bytes_held(ordered), channel::channel_memory_limit);
  }
  // Whole batches of 200 are counted: those that fit completely, plus the one during which the
  // limit is passed. Since ids start at 1, id - 1 is the number of messages created.
  EXPECT_EQ(id - 1,
            (channel::channel_memory_limit / channel::min_held_message_bytes / per_batch + 1) *
                per_batch);
  EXPECT_EQ(reason(endpoint),
            "receive channel 2 with error: reliable channel memory usage was exhausted");
}

TEST(ChannelProcess, BadPacketsEndTheConnection) {
  struct Case {
    const char* what;
    Bytes packet;
    const char* reason;
  };
  Bytes too_large = {2, 0, 2, 0, 0, 2, 0x44, 0xb1};
  // The content is really present, one byte over the limit, so the refusal is about the size and
  // not about missing data.
  too_large.resize(too_large.size() + 1201);
  const Bytes slice = pattern(1200);
  // The raw byte entries fail while being read. Those built with write() parse correctly and are
  // refused afterwards, for their channel or for a slice that breaks the rules: each slice but the
  // last is full, and the index is below the count. The oversized unreliable slice also passes the
  // reader and is stopped by the channel.
  const Case cases[] = {
      {"kind 5", {5}, "failed to deserialize packet: invalid packet type"},
      {"no slices",
       {2, 0, 2, 0, 0, 0, 1, 0xaa},
       "failed to deserialize packet: invalid number of slices"},
      {"slice too large", too_large,
       "failed to deserialize packet: invalid slice size, it's above the limit of 1200 bytes"},
      {"unknown channel", write(reliable_batch(3, 0, {})),
       "received message with invalid channel 3"},
      {"reliable batch on the unreliable channel", write(reliable_batch(0, 0, {})),
       "received message with invalid channel 0"},
      {"short slice that is not the last",
       write(channel::Slice{.channel = 1, .count = 2, .bytes = std::span(slice).first(1199)}),
       "receive channel 1 with error: received an invalid slice packet"},
      {"slice index beyond the count",
       write(channel::Slice{.channel = 2, .index = 2, .count = 2, .bytes = slice}),
       "receive channel 2 with error: received an invalid slice packet"},
      {"unreliable slice too large",
       write(channel::Slice{.reliable = false, .channel = 0, .count = 1, .bytes = pattern(1201)}),
       "receive channel 0 with error: received an invalid slice packet"},
  };
  for (const auto& c : cases) {
    Endpoint endpoint = connected();
    endpoint.process_packet(c.packet);
    EXPECT_EQ(endpoint.state(), channel::State::Disconnected) << c.what;
    EXPECT_EQ(reason(endpoint), c.reason) << c.what;
  }
}

TEST(ChannelAck, ListsEveryReceivedSequenceInTheLastPacket) {
  Endpoint endpoint = connected();
  // Received are 0 to 3 and 5 to 9, with 4 missing, so two ranges have to be listed. The early 9
  // and the second 2 check that arrival order and repeats make no difference. Batches without
  // messages count as received too.
  for (const std::uint64_t sequence : {9, 0, 1, 2, 3, 5, 6, 7, 8, 2}) {
    endpoint.process_packet(write(channel::Batch{.reliable = false, .sequence = sequence}));
  }
  endpoint.send_message(unreliable, pattern(3));
  const auto packets = endpoint.packets_to_send();
  ASSERT_EQ(packets.size(), 2u);
  EXPECT_EQ(packets[1], (Bytes{4, 1, 9, 4, 1, 0, 3}));
}

TEST(ChannelAck, AcknowledgementsRepeatUntilTheirAckIsAcknowledged) {
  Endpoint a = connected();
  Endpoint b = connected();
  a.send_message(unreliable, pattern(3));
  for (const auto& packet : a.packets_to_send()) b.process_packet(packet);
  // b's acks are lost twice; each step repeats them.
  for (int i = 0; i < 2; ++i) {
    const auto packets = read_all(b.packets_to_send());
    ASSERT_EQ(packets.size(), 1u);
    // Ranges exclude their end, so {0, 1} means sequence 0 alone.
    EXPECT_EQ(std::get<channel::Ack>(packets[0]).ranges,
              (std::vector<channel::SequenceRange>{{0, 1}}));
  }
  for (const auto& packet : b.packets_to_send()) a.process_packet(packet);
  // a's ack covers b's last ack, so b stops listing a's batch and lists only a's ack.
  for (const auto& packet : a.packets_to_send()) b.process_packet(packet);
  // What a sent back was its own packet 1, hence {1, 2}. Range {0, 1} is gone because b now knows
  // that a has seen it acknowledged.
  const auto packets = read_all(b.packets_to_send());
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(std::get<channel::Ack>(packets[0]).ranges,
            (std::vector<channel::SequenceRange>{{1, 2}}));
}

TEST(ChannelAck, KeepsAtMost64RangesWhenANewHighestOneOpens) {
  Endpoint endpoint = connected();
  for (std::uint64_t i = 0; i < 64; ++i) {
    endpoint.process_packet(write(channel::Batch{.reliable = false, .sequence = 10 * i}));
  }
  EXPECT_EQ(endpoint.sequences_to_acknowledge().size(), 64u);
  // Sequence 5 falls between the existing ranges and pushes nothing out, giving 65. Sequence 1000
  // opens a new highest range and costs the lowest one, {0, 1}, so the count remains 65.
  endpoint.process_packet(write(channel::Batch{.reliable = false, .sequence = 5}));
  EXPECT_EQ(endpoint.sequences_to_acknowledge().size(), 65u);
  endpoint.process_packet(write(channel::Batch{.reliable = false, .sequence = 1000}));
  const auto ranges = endpoint.sequences_to_acknowledge();
  ASSERT_EQ(ranges.size(), 65u);
  EXPECT_EQ(ranges.front(), (channel::SequenceRange{5, 6}));
  EXPECT_EQ(ranges.back(), (channel::SequenceRange{1000, 1001}));
  // Neighbours merge.
  for (std::uint64_t sequence = 6; sequence < 10; ++sequence) {
    endpoint.process_packet(write(channel::Batch{.reliable = false, .sequence = sequence}));
  }
  EXPECT_EQ(endpoint.sequences_to_acknowledge().size(), 64u);
  EXPECT_EQ(endpoint.sequences_to_acknowledge()[0], (channel::SequenceRange{5, 11}));
}

TEST(ChannelAck, RoundTripTimeTakesTheFirstSampleThenSmooths) {
  Endpoint a = connected();
  Endpoint b = connected();
  EXPECT_EQ(a.round_trip_time(), 0.0);
  // Only a's clock moves, between sending and the reply, so each sample equals the delay exactly.
  const auto exchange = [&](channel::Duration delay) {
    a.send_message(unreliable, pattern(1));
    const auto sent = a.packets_to_send();
    a.update(delay);
    for (const auto& packet : sent) b.process_packet(packet);
    for (const auto& packet : b.packets_to_send()) a.process_packet(packet);
  };
  exchange(100ms);
  EXPECT_DOUBLE_EQ(a.round_trip_time(), 0.1);
  exchange(200ms);
  // Both packets of a's second step, its batch and its ack, are samples of 200 ms.
  EXPECT_DOUBLE_EQ(a.round_trip_time(), 0.875 * (0.875 * 0.1 + 0.125 * 0.2) + 0.125 * 0.2);
}

TEST(ChannelAck, LateAcknowledgementsOfForgottenPacketsAreIgnored) {
  Endpoint a = connected();
  Endpoint b = connected();
  a.send_message(ordered, pattern(10));
  for (const auto& packet : a.packets_to_send()) b.process_packet(packet);
  // After three seconds a no longer has a record of the packet, so the late ack cannot be tied to
  // a message or a send time. The message itself is still held and is due for resending.
  a.update(3s);
  EXPECT_EQ(a.sent_packet_records(), 0u);
  for (const auto& packet : b.packets_to_send()) a.process_packet(packet);
  EXPECT_EQ(a.unacknowledged_messages(ordered), 1u);
  EXPECT_EQ(a.round_trip_time(), 0.0);
  // The resend is acknowledged in its turn.
  for (const auto& packet : a.packets_to_send()) b.process_packet(packet);
  for (const auto& packet : b.packets_to_send()) a.process_packet(packet);
  EXPECT_EQ(a.unacknowledged_messages(ordered), 0u);
  // b received the message twice, in the first packet and in the resend, but delivers it once.
  EXPECT_EQ(drain(b, ordered).size(), 1u);
}

// The first reason is kept: neither a malformed packet nor a second disconnect replaces it, and
// set_connected cannot revive the endpoint. Sending and receiving afterwards do nothing and raise
// no error.
TEST(ChannelState, DisconnectedIsFinalAndQuiet) {
  Endpoint endpoint;
  EXPECT_EQ(endpoint.state(), channel::State::Connecting);
  endpoint.process_packet(write(reliable_batch(ordered, 0, {{.id = 0, .bytes = {}}})));
  endpoint.disconnect_due_to_transport();
  EXPECT_EQ(reason(endpoint), "connection terminated by the transport layer");
  endpoint.set_connected();
  EXPECT_EQ(endpoint.state(), channel::State::Disconnected);
  endpoint.send_message(ordered, pattern(10));
  EXPECT_EQ(endpoint.unacknowledged_messages(ordered), 0u);
  EXPECT_FALSE(endpoint.receive_message(ordered).has_value());
  EXPECT_TRUE(endpoint.packets_to_send().empty());
  endpoint.process_packet(Bytes{5});
  endpoint.disconnect({.kind = channel::Disconnect::Kind::EndedByPeer});
  EXPECT_EQ(reason(endpoint), "connection terminated by the transport layer");
}

TEST(ChannelState, ReasonTexts) {
  using Kind = channel::Disconnect::Kind;
  struct Case {
    channel::Disconnect reason;
    const char* text;
  };
  const Case cases[] = {
      {{.kind = Kind::EndedByThisSide}, "connection terminated by the client"},
      {{.kind = Kind::EndedByPeer}, "connection terminated by the server"},
      {{.kind = Kind::PacketNotWritten, .packet_error = channel::PacketError::BufferTooShort},
       "failed to serialize packet: buffer too short"},
      {{.kind = Kind::PacketNotRead, .packet_error = channel::PacketError::EmptySlice},
       "failed to deserialize packet: invalid slice, slices cannot be empty"},
      {{.kind = Kind::PacketNotRead, .packet_error = channel::PacketError::InvalidAckRange},
       "failed to deserialize packet: invalid ack range"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.reason.text(), c.text);
}

// A wrong id in a local call throws and names the function, unlike a wrong id in a received
// packet, which ends the connection. The id must be printed as a number; a std::uint8_t put
// straight into a stream would appear as a character.
TEST(ChannelState, InvalidChannelIdsAreTheCallersMistake) {
  Endpoint endpoint = connected();
  try {
    endpoint.send_message(3, pattern(1));
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Called 'send_message' with invalid channel 3");
  }
  try {
    endpoint.receive_message(200);
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Called 'receive_message' with invalid channel 200");
  }
}

}  // namespace
