// Fifty scripted clients against one dev server on loopback, all on one simulated clock: the
// CPU time of each client frame and of each server tick.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "client_ext/frame.hpp"
#include "client_ext/net_client.hpp"
#include "server.hpp"

namespace {

using namespace std::chrono_literals;
using client_ext::Clock;

// CPU time charged to the calling thread alone, so waiting and other processes' work don't count.
// Two readings can be subtracted only when taken on the same thread.
double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Percentiles {
  double median = 0;
  double worst = 0;
};

// Sorts its own copy. With an even count the median is the upper of the two middle samples: of
// four, the one at index 2. No samples give zeros.
Percentiles percentiles(std::vector<double> samples) {
  if (samples.empty()) return {};
  std::sort(samples.begin(), samples.end());
  return {samples[samples.size() / 2], samples.back()};
}

void BM_FiftyClientsForAMinute(benchmark::State& state) {
  constexpr int clients = 50;
  const int seconds = static_cast<int>(state.range(0));
  for (auto _ : state) {
    auto server = std::move(*dev_server::DevServer::start(0, [](const std::string&) {}));
    // Every client's clock holds a reference to this, so it is declared before the nodes and
    // outlives them.
    std::chrono::nanoseconds elapsed{0};
    std::vector<std::unique_ptr<client_ext::NetClient>> nodes;
    for (int i = 0; i < clients; ++i) {
      auto node = std::make_unique<client_ext::NetClient>();
      node->set_clock([&elapsed] { return Clock::time_point{} + 1h + elapsed; });
      auto socket = transport::UdpSocket::bind(transport::SocketAddress::ipv4(0, 0, 0, 0, 0));
      const auto name = "Loader" + std::to_string(i);
      const client_ext::Login login{transport::SocketAddress::ipv4(127, 0, 0, 1, server.port()),
                                    name, shared::login::password_key(name, "secret"), false};
      client_ext::start_connection(node->state(), login,
                                   std::make_unique<transport::UdpSocket>(std::move(*socket)),
                                   std::chrono::duration_cast<std::chrono::nanoseconds>(
                                       std::chrono::system_clock::now().time_since_epoch()));
      nodes.push_back(std::move(node));
    }
    std::vector<double> frame_times;
    std::vector<double> tick_times;
    // Room for every sample up front, 60 * 30 * 50 = 90,000 in the registered run, so the vector
    // never regrows between measurements.
    frame_times.reserve(static_cast<std::size_t>(seconds) * 30 * clients);
    for (int frame = 0; frame < seconds * 30; ++frame) {
      elapsed += 33'333us;
      for (int i = 0; i < clients; ++i) {
        auto& node = *nodes[i];
        static constexpr std::int32_t turns[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
        // Each client holds a direction for 40 frames, and the offset of 7 per client keeps the
        // crowd from turning together: at frame 0 client 0 takes entry 0, while client 6 (42 / 40)
        // already takes entry 1.
        const auto* turn = turns[((frame + i * 7) / 40) % 4];
        node.set_input(turn[0], turn[1], (frame + i) % 25 == 0, false);
        // One message per client every 90 frames, staggered so that at most one client speaks in
        // any frame.
        if ((frame + i) % 90 == 0) node.say("", "", "hello from " + std::to_string(i));
        const double start = cpu_seconds();
        node.process(1.0 / 30);
        frame_times.push_back(cpu_seconds() - start);
      }
      // The server ticks after all clients have had their frame, and is timed apart from them.
      const double start = cpu_seconds();
      server.tick();
      tick_times.push_back(cpu_seconds() - start);
    }
    // Timings mean little if clients dropped out or never got into the game, so these are reported
    // beside them.
    const auto lost = std::count_if(nodes.begin(), nodes.end(), [](const auto& node) {
      return node->has_lost_connection() || !node->is_in_game();
    });
    const auto frames = percentiles(std::move(frame_times));
    const auto ticks = percentiles(std::move(tick_times));
    state.counters["clients_lost"] = static_cast<double>(lost);
    state.counters["client_frame_median_us"] = frames.median * 1e6;
    state.counters["client_frame_worst_us"] = frames.worst * 1e6;
    state.counters["server_tick_median_us"] = ticks.median * 1e6;
    state.counters["server_tick_worst_us"] = ticks.worst * 1e6;
  }
}
BENCHMARK(BM_FiftyClientsForAMinute)->Arg(60)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
