/*
 * Measures the CPU cost of the channel layer by driving two endpoints against each other in one
 * process, with simulated time passed to update. The first benchmark hands packets straight from
 * one endpoint to the other and times the whole transfer. The second routes them through a
 * simulated link on a manual clock, and reads the wall clock only around the send and process
 * calls, summing those times over all iterations. In both, an endpoint is updated before its
 * packets are collected.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "testkit/lossy_link.hpp"
#include "testkit/manual_clock.hpp"
#include "transport/channel.hpp"

namespace channel = transport::channel;
using namespace std::chrono_literals;
using End = testkit::LossyLink::End;

namespace {

// Integer division gives 16,666,666 ns, so three frames last 49,999,998 ns, 2 ns short of the 50
// ms link delay used below.
constexpr channel::Duration frame = std::chrono::nanoseconds(1000000000 / 60);

channel::Endpoint connected() {
  channel::Endpoint endpoint;
  endpoint.set_connected();
  return endpoint;
}

// One reliable 1 MiB message over a link that loses nothing and takes no time.
void BM_ReliableMegabyte(benchmark::State& state) {
  const std::vector<std::uint8_t> message(1 << 20, 0x42);
  // Rounds up, so a last partial slice counts as a whole one.
  const std::size_t slices = (message.size() + channel::slice_size - 1) / channel::slice_size;
  std::size_t steps = 0;
  for (auto _ : state) {
    channel::Endpoint a = connected();
    channel::Endpoint b = connected();
    a.send_message(channel::reliable_ordered_channel, message);
    std::optional<std::vector<std::uint8_t>> delivered;
    // Runs on after delivery until the acknowledgement is back at the sender, so that return trip
    // is timed too. Nothing bounds the loop: a message that never arrives hangs the benchmark.
    while (!delivered || a.unacknowledged_messages(channel::reliable_ordered_channel) > 0) {
      a.update(frame);
      b.update(frame);
      for (const auto& packet : a.packets_to_send()) b.process_packet(packet);
      for (const auto& packet : b.packets_to_send()) a.process_packet(packet);
      // The guard keeps the delivered message: another receive on an emptied channel would reset
      // the optional, and the loop would not end.
      if (!delivered) delivered = b.receive_message(channel::reliable_ordered_channel);
      ++steps;
    }
    benchmark::DoNotOptimize(delivered);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * message.size()));
  using benchmark::Counter;
  // Seconds per unit, shown with their SI prefix.
  state.counters["time_per_byte"] =
      Counter(double(message.size()), Counter::kIsIterationInvariantRate | Counter::kInvert);
  state.counters["time_per_slice"] =
      Counter(double(slices), Counter::kIsIterationInvariantRate | Counter::kInvert);
  state.counters["steps"] = double(steps) / double(state.iterations());
}
BENCHMARK(BM_ReliableMegabyte)->Unit(benchmark::kMillisecond);

// Time spent inside the endpoints, measured around each call.
struct Timed {
  std::chrono::nanoseconds send_time{0};
  std::chrono::nanoseconds process_time{0};
  std::size_t send_steps = 0;
  std::size_t packets = 0;

  std::vector<std::vector<std::uint8_t>> send_step(channel::Endpoint& endpoint) {
    const auto start = std::chrono::steady_clock::now();
    // This local hides the member of the same name, which counts packets processed, not sent.
    const auto& packets = endpoint.packets_to_send();
    send_time += std::chrono::steady_clock::now() - start;
    ++send_steps;
    return packets;  // copied outside the time: the endpoint's next step writes over them
  }

  void process(channel::Endpoint& endpoint, const std::vector<std::uint8_t>& packet) {
    const auto start = std::chrono::steady_clock::now();
    endpoint.process_packet(packet);
    process_time += std::chrono::steady_clock::now() - start;
    ++packets;
  }
};

// Each way, every second: 30 unreliable messages of 300 bytes and 5 reliable ones of 100, for
// 60 simulated seconds at 60 frames a second, over a clean link with 50 ms of latency.
void BM_SteadyGameLoad(benchmark::State& state) {
  const std::vector<std::uint8_t> snapshot(300, 0x11), request(100, 0x22);
  Timed timed;
  std::size_t wire_bytes = 0, message_bytes = 0;
  for (auto _ : state) {
    // Clock, link and endpoints start afresh each iteration, while the totals in timed run on.
    testkit::ManualClock clock;
    testkit::LossyLink link(clock, {.delay = 50ms}, 1);
    channel::Endpoint ends[2] = {connected(), connected()};
    const End link_ends[2] = {End::A, End::B};
    for (int f = 0; f < 60 * 60; ++f) {
      clock.advance(frame);
      for (int side = 0; side < 2; ++side) {
        auto& endpoint = ends[side];
        endpoint.update(frame);
        for (const auto& packet : link.receive(link_ends[side])) timed.process(endpoint, packet);
        // Emptied every frame, outside the measured time, so received messages do not pile up.
        while (endpoint.receive_message(channel::unreliable_channel)) {
        }
        while (endpoint.receive_message(channel::reliable_ordered_channel)) {
        }
        // Even frames: 1,800 of the 3,600, or 30 a second.
        if (f % 2 == 0) {
          endpoint.send_message(channel::unreliable_channel, snapshot);
          message_bytes += snapshot.size();
        }
        if (f % 12 == 0) {
          endpoint.send_message(channel::reliable_ordered_channel, request);
          message_bytes += request.size();
        }
        // Comes last in the frame, so messages queued above can leave in this same step.
        for (const auto& packet : timed.send_step(endpoint)) link.send(link_ends[side], packet);
      }
    }
    wire_bytes += link.stats(End::A).bytes_sent + link.stats(End::B).bytes_sent;
  }
  state.counters["ns_per_send_step"] = double(timed.send_time.count()) / double(timed.send_steps);
  state.counters["ns_per_packet"] = double(timed.process_time.count()) / double(timed.packets);
  // One packet per frame each way would be 7,200 per iteration, and 7,200 / 2 / 60 gives 60.
  state.counters["packets_per_s"] =
      double(timed.packets) / double(state.iterations()) / 2 / 60;  // each way
  state.counters["wire_per_message_byte"] = double(wire_bytes) / double(message_bytes);
}
BENCHMARK(BM_SteadyGameLoad)->Unit(benchmark::kMillisecond);

}  // namespace
