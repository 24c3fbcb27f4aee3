/*
 * Sends numbered messages between two channel endpoints over a simulated link that loses, repeats,
 * delays and reorders packets, and checks that each reliable message arrives once and intact. Time
 * comes from a manual clock and chance from fixed seeds, so a failing run can be repeated. Sender
 * and receiver work out the expected bytes from stream, index and size, so no copies are kept. A
 * second test covers the link itself.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include "testkit/lossy_link.hpp"
#include "testkit/manual_clock.hpp"
#include "transport/channel.hpp"

namespace channel = transport::channel;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using End = testkit::LossyLink::End;

namespace {

constexpr std::uint8_t unordered = channel::reliable_unordered_channel;
constexpr std::uint8_t ordered = channel::reliable_ordered_channel;

// The message numbered `index` of a stream; its bytes tell it from every other message.
Bytes message(std::uint32_t stream, std::uint32_t index, std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) {
    // The term i * 7 alone repeats every 256 bytes; adding i >> 8 makes each such block differ, so
    // swapped pieces of a large message are noticed.
    bytes[i] = static_cast<std::uint8_t>(stream * 97 + index * 131 + i * 7 + (i >> 8));
  }
  // The index goes over the first four bytes, lowest byte first, for index_of to read. A shorter
  // message holds only part of it.
  for (std::size_t i = 0; i < 4 && i < size; ++i)
    bytes[i] = static_cast<std::uint8_t>(index >> (8 * i));
  return bytes;
}

std::uint32_t index_of(const Bytes& bytes) {
  std::uint32_t index = 0;
  // at throws on fewer than four bytes, which is why unordered streams use sizes from 4 up.
  for (std::size_t i = 0; i < 4; ++i) index |= std::uint32_t{bytes.at(i)} << (8 * i);
  return index;
}

// One stream of reliable messages from one end to the other, checked on arrival. The layer
// has no flow control: a receiver holds everything behind a gap, and a sender forgets what
// was acknowledged, so the stream keeps at most 1 MiB on its way, as a game would.
struct Stream {
  std::uint32_t id = 0;
  std::uint8_t channel = ordered;
  std::vector<std::size_t> sizes{};
  std::uint32_t next_to_send = 0;
  std::uint32_t next_to_arrive = 0;   // ordered
  std::set<std::uint32_t> arrived{};  // unordered
  // Bytes sent and not yet received at the other end; an acknowledgement plays no part in it.
  std::size_t bytes_on_the_way = 0;

  static constexpr std::size_t most_on_the_way = 1 << 20;

  // Sends until the next message would pass the limit. A single message above 1 MiB would never go
  // out and would stall the stream, so sizes must stay below that.
  void send(channel::Endpoint& from) {
    while (next_to_send < sizes.size() &&
           bytes_on_the_way + sizes[next_to_send] <= most_on_the_way) {
      from.send_message(channel, message(id, next_to_send, sizes[next_to_send]));
      bytes_on_the_way += sizes[next_to_send];
      ++next_to_send;
    }
  }

  // A failed assertion leaves only this function, so callers wrap it to stop the test as well.
  void receive(channel::Endpoint& to) {
    while (auto bytes = to.receive_message(channel)) {
      if (channel == ordered) {
        ASSERT_LT(next_to_arrive, sizes.size());
        ASSERT_EQ(*bytes, message(id, next_to_arrive, sizes[next_to_arrive]))
            << "stream " << id << " message " << next_to_arrive;
        ++next_to_arrive;
        bytes_on_the_way -= bytes->size();
      } else {
        // Order is not promised here, so the message has to say which one it is before it can be
        // compared.
        const std::uint32_t index = index_of(*bytes);
        ASSERT_LT(index, sizes.size());
        ASSERT_EQ(*bytes, message(id, index, sizes[index]));
        // insert reports false for an index already present, which reveals a second delivery.
        ASSERT_TRUE(arrived.insert(index).second) << "delivered twice: " << index;
        bytes_on_the_way -= bytes->size();
      }
    }
  }

  bool done() const {
    return (channel == ordered ? next_to_arrive : arrived.size()) == sizes.size();
  }
};

std::vector<std::size_t> sizes(std::mt19937_64& random, std::size_t count, std::size_t least,
                               std::size_t most) {
  std::vector<std::size_t> sizes(count);
  // Both bounds are included: 4 and 3000 give 4 + (0 to 2996).
  for (auto& size : sizes) size = least + random() % (most - least + 1);
  return sizes;
}

void carry(channel::Endpoint& from, End end, testkit::LossyLink& link) {
  for (const auto& packet : from.packets_to_send()) link.send(end, packet);
}

TEST(ChannelSoak, ReliableStreamsSurviveALossyLink) {
  const testkit::LinkConditions conditions{
      .loss = 0.25, .duplication = 0.05, .reordering = 0.05, .delay = 30ms, .jitter = 20ms};
  testkit::ManualClock clock;
  testkit::LossyLink link(clock, conditions, 20240601);
  std::mt19937_64 random(7);
  channel::Endpoint a, b;
  a.set_connected();
  b.set_connected();

  // The three streams draw their sizes from one generator, so their order here decides the sizes.
  // This one averages 10000 bytes over 2000 messages, about 20 MB, so the 1 MiB limit is refilled
  // many times.
  Stream a_ordered{.id = 0, .channel = ordered, .sizes = sizes(random, 2000, 0, 20000)};
  Stream a_unordered{.id = 1, .channel = unordered, .sizes = sizes(random, 500, 4, 3000)};
  Stream b_ordered{.id = 2, .channel = ordered, .sizes = sizes(random, 500, 0, 2000)};

  const auto all_done = [&] { return a_ordered.done() && a_unordered.done() && b_ordered.done(); };
  // Arrival is not enough to stop: the last acknowledgements can be lost as well, and the sender
  // holds its messages until one gets through.
  const auto all_acknowledged = [&] {
    return a.unacknowledged_messages(ordered) + a.unacknowledged_messages(unordered) +
               b.unacknowledged_messages(ordered) ==
           0;
  };
  constexpr auto frame = 16ms;
  int frames = 0;
  // The bound of 20000 frames of 16 ms, 320 seconds on the manual clock, ends a run that makes no
  // progress.
  for (; frames < 20000 && !(all_done() && all_acknowledged()); ++frames) {
    clock.advance(frame);
    a.update(frame);
    b.update(frame);
    for (const auto& packet : link.receive(End::A)) a.process_packet(packet);
    for (const auto& packet : link.receive(End::B)) b.process_packet(packet);
    // Receiving before sending lowers bytes_on_the_way, so the space freed in this frame is used
    // in the same frame.
    ASSERT_NO_FATAL_FAILURE(a_ordered.receive(b));
    ASSERT_NO_FATAL_FAILURE(a_unordered.receive(b));
    ASSERT_NO_FATAL_FAILURE(b_ordered.receive(a));
    a_ordered.send(a);
    a_unordered.send(a);
    b_ordered.send(b);
    carry(a, End::A, link);
    carry(b, End::B, link);
    // The reason is read only when the check fails, that is, once the endpoint has left the
    // connected state.
    ASSERT_EQ(a.state(), channel::State::Connected) << a.disconnect_reason()->text();
    ASSERT_EQ(b.state(), channel::State::Connected) << b.disconnect_reason()->text();
  }
  ASSERT_TRUE(all_done()) << "after " << frames << " frames";
  ASSERT_TRUE(all_acknowledged());

  for (const End end : {End::A, End::B}) {
    const auto& stats = link.stats(end);
    // At a loss of 0.25 more than a fifth should be gone; these checks show that the link really
    // was bad and the test not an easy one.
    EXPECT_GT(stats.dropped, stats.sent / 5);
    EXPECT_GT(stats.duplicated, 0u);
    EXPECT_GT(stats.reordered, 0u);
  }
  for (const auto* endpoint : {&a, &b}) {
    for (std::uint8_t id = 0; id < channel::channel_set.size(); ++id) {
      // With everything delivered and acknowledged, no channel may still hold on to message bytes.
      EXPECT_EQ(endpoint->bytes_held(id), 0u) << int(id);
    }
  }
  // Once the link falls quiet, the records of what was sent run out too.
  a.update(channel::sent_packet_lifetime);
  b.update(channel::sent_packet_lifetime);
  EXPECT_EQ(a.sent_packet_records(), 0u);
  EXPECT_EQ(b.sent_packet_records(), 0u);
  // Two crossings at 30 ms each already make 0.06 seconds, before jitter and waiting for the next
  // frame.
  EXPECT_GT(a.round_trip_time(), 0.06);
}

TEST(LossyLink, SameSeedSameRun) {
  const testkit::LinkConditions conditions{
      .loss = 0.3, .duplication = 0.2, .reordering = 0.2, .delay = 10ms, .jitter = 5ms};
  // Each run has its own clock and link, so the seed is the only thing that differs between runs.
  const auto run = [&](std::uint64_t seed) {
    testkit::ManualClock clock;
    testkit::LossyLink link(clock, conditions, seed);
    std::vector<std::uint8_t> arrivals;
    for (std::uint8_t i = 0; i < 200; ++i) {
      link.send(End::A, Bytes{i});
      clock.advance(1ms);
      for (const auto& packet : link.receive(End::B)) arrivals.push_back(packet.at(0));
    }
    // One second is far beyond the delay of 10 ms, so whatever is still under way arrives before
    // the count is checked.
    clock.advance(1s);
    for (const auto& packet : link.receive(End::B)) arrivals.push_back(packet.at(0));
    EXPECT_EQ(link.in_flight(), 0u);
    EXPECT_TRUE(link.receive(End::A).empty());
    return arrivals;
  };
  const auto first = run(1);
  EXPECT_EQ(run(1), first);
  EXPECT_NE(run(2), first);
  // Packets were sent in rising order, so an unsorted list proves reordering.
  EXPECT_FALSE(std::is_sorted(first.begin(), first.end()));
  // A set counts repeats once, so fewer than 200 values proves loss even though duplicates
  // arrived.
  EXPECT_LT(std::set<std::uint8_t>(first.begin(), first.end()).size(), 200u);
}

}  // namespace
