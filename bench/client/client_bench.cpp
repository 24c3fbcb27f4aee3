#include <benchmark/benchmark.h>

#include <utility>

#include "client_ext/frame.hpp"
#include "client_fixture.hpp"
#include "testkit/allocation_watch.hpp"
#include "testkit/sample_world.hpp"

namespace {

using client_ext::Clock;

void BM_FrameWithoutConnection(benchmark::State& state) {
  client_ext::NetClient node;
  AllocationWatch watch;
  for (auto _ : state) node.process(1.0 / 60);
  state.counters["allocations/frame"] =
      benchmark::Counter(static_cast<double>(watch.count()), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FrameWithoutConnection);

// The work of one busy frame: decode and apply a crowded snapshot that leaves ten inputs to
// replay, then two input steps, the render clock, the event release and the send step.
void BM_FrameWithBusySnapshot(benchmark::State& state) {
  client_test::InGameClient client(1000003);
  auto& s = client.node.state();
  auto snapshot = testkit::busy_snapshot();
  snapshot.zone = 0;
  const auto own = snapshot.players.front().second;
  Clock::time_point now{};
  std::uint32_t tick = 10;
  std::size_t allocations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    while (s.input_history.size() < 10) client_ext::run_input_steps(s, 1.0f / 30 + 1e-6f);
    (void)s.connection->channel.packets_to_send();
    snapshot.tick = ++tick;
    snapshot.ack = s.input_seq - 10;
    snapshot.players.front().second = own;
    const auto bytes =
        shared::wire::encode(shared::ServerMessage(shared::server::Snapshot{snapshot}));
    now += std::chrono::milliseconds(33);
    state.ResumeTiming();

    AllocationWatch watch;
    // Decoded into the storage of the snapshot that left the buffer last, as the frame does.
    shared::ServerMessage message(std::in_place_type<shared::server::Snapshot>,
                                  std::exchange(s.spare_snapshot, {}));
    (void)shared::wire::decode_into(bytes, message);
    client_ext::apply_snapshot(s, std::move(std::get<shared::server::Snapshot>(message).snapshot),
                               now);
    client_ext::run_input_steps(s, 2.0f / 30 + 1e-6f);
    client_ext::advance_render_clock(s, 1.0f / 15, now);
    client_ext::release_events(s);
    benchmark::DoNotOptimize(s.connection->channel.packets_to_send());
    allocations += watch.count();
  }
  state.counters["allocations/frame"] =
      benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FrameWithBusySnapshot)->Unit(benchmark::kMicrosecond);

}  // namespace
