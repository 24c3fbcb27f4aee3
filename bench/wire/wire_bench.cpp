/*
 * Times decoding one large server message and encoding one small client message, and counts the
 * heap allocations made on the way. Both benchmarks build their input before the timed loop, start
 * a fresh AllocationWatch in every iteration and sum its counts, so the reported figure is a mean.
 * The allowed count for decoding is printed beside the measured one and not compared with it.
 */
#include <benchmark/benchmark.h>

#include "shared/wire.hpp"
#include "testkit/allocation_watch.hpp"
#include "testkit/sample_world.hpp"

namespace {

using namespace shared;

void BM_DecodeBusySnapshot(benchmark::State& state) {
  const auto bytes = wire::encode(ServerMessage(server::Snapshot{testkit::busy_snapshot()}));
  std::size_t allocations = 0;
  for (auto _ : state) {
    AllocationWatch watch;
    auto message = wire::decode<ServerMessage>(bytes);
    benchmark::DoNotOptimize(message);
    allocations += watch.count();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.counters["message_bytes"] = static_cast<double>(bytes.size());
  state.counters["allocations_per_decode"] =
      static_cast<double>(allocations) / static_cast<double>(state.iterations());
  // One allocation per non-empty sequence: players, monsters, ground items, countdowns, chests,
  // shots, spikes and blasts; the snapshot carries no text.
  state.counters["allowed_allocations"] = 8;
}
BENCHMARK(BM_DecodeBusySnapshot);

void BM_EncodeInputs(benchmark::State& state) {
  client::Inputs inputs;
  // Sequence numbers 1000 to 1003, four inputs, as many as the client's inputs_per_message.
  for (std::uint32_t seq = 1000; seq < 1004; ++seq) {
    inputs.inputs.push_back({.seq = seq,
                             .dx = -1,
                             .dy = 1,
                             .attack = true,
                             .aim = 40000,
                             .aim_dist = 180,
                             .ability = 0});
  }
  // Wrapped once out here, so that copying the input list is neither timed nor counted.
  const ClientMessage message = inputs;
  std::size_t allocations = 0;
  std::size_t size = 0;
  for (auto _ : state) {
    AllocationWatch watch;
    auto bytes = wire::encode(message);
    benchmark::DoNotOptimize(bytes);
    allocations += watch.count();
    size = bytes.size();
  }
  state.counters["message_bytes"] = static_cast<double>(size);
  state.counters["allocations_per_encode"] =
      static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_EncodeInputs);

}  // namespace

BENCHMARK_MAIN();
