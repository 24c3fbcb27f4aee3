// The busy getters as a script meets them, beside the engine benchmark (tests/godot/run_bench.sh):
// the built extension loaded through engine-host and logged in to an in-process dev server whose
// arrival zone is busy (50 scripted players, 120 monsters). Each getter goes through the pointer
// call, as a typed script's does; the deep copy of its answer is the host's counterpart of the
// engine's duplicate(true). The frame benchmarks time one `_process` of the node after one server
// tick, so every frame takes in a full snapshot; their median and max are counters.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/host.hpp"
#include "server.hpp"

namespace {

using engine::Variant;

constexpr double frame_seconds = 1.0 / 30;

struct Session {
  std::unique_ptr<dev_server::DevServer> server;
  std::unique_ptr<engine::Host> host;
  engine::ObjectId node = 0;

  void step() {
    server->tick();
    host->frame(frame_seconds);
  }
  std::size_t entries(const char* method) {
    const auto answer = host->call_typed(node, method, {});
    const auto dictionary = answer ? answer->as<engine::Dictionary>() : std::nullopt;
    return dictionary ? dictionary->size() : 0;
  }
};

// Logged in, with the whole crowd in view; null when that could not be had.
Session* busy_session() {
  static const auto session = []() -> std::unique_ptr<Session> {
    auto s = std::make_unique<Session>();
    auto started = dev_server::DevServer::start(0, [](const std::string&) {});
    auto loaded = engine::Host::load(CLIENT_EXT_CONFIG, false);
    if (!started || !loaded) return nullptr;
    s->server = std::make_unique<dev_server::DevServer>(std::move(*started));
    s->server->game().fill_busy_zone();
    s->host = std::move(*loaded);
    s->node = *s->host->instantiate("NetClient");
    s->host->add_to_tree(s->node);
    const std::string address = "127.0.0.1:" + std::to_string(s->server->port());
    const std::vector<Variant> login{address, "Bench Walker", std::string(64, 'a'), false};
    s->host->call(s->node, "connect_to_server", login);
    for (int i = 0; i < 600; ++i) {
      if (s->entries("get_monsters") == 120 && s->entries("get_other_players") == 50) return s;
      s->step();
    }
    return nullptr;
  }();
  return session.get();
}

Variant deep_copy(const Variant& value) {
  if (const auto dictionary = value.as<engine::Dictionary>()) {
    engine::Dictionary out;
    for (const auto& entry : *dictionary) out.set(entry.key, deep_copy(entry.value));
    return out;
  }
  if (const auto array = value.as<engine::Array>()) {
    engine::Array out(array->element_type());
    for (const Variant& item : *array) out.push_back(deep_copy(item));
    return out;
  }
  return value;
}

void BM_Getter(benchmark::State& bench, const char* method) {
  Session* s = busy_session();
  if (!s) return bench.SkipWithError("no busy session");
  for (auto _ : bench) {
    auto answer = s->host->call_typed(s->node, method, {});
    benchmark::DoNotOptimize(answer);
  }
  bench.counters["entries"] = static_cast<double>(s->entries(method));
}

void BM_DeepCopy(benchmark::State& bench, const char* method) {
  Session* s = busy_session();
  if (!s) return bench.SkipWithError("no busy session");
  const auto answer = s->host->call_typed(s->node, method, {});
  for (auto _ : bench) {
    auto copy = deep_copy(*answer);
    benchmark::DoNotOptimize(copy);
  }
}

// Paced, the frames come 1/30 s apart as in the engine, with whatever the caches lost meanwhile.
void BM_Frame(benchmark::State& bench, bool paced) {
  Session* s = busy_session();
  if (!s) return bench.SkipWithError("no busy session");
  std::vector<double> micros;
  for (auto _ : bench) {
    bench.PauseTiming();
    if (paced) std::this_thread::sleep_for(std::chrono::duration<double>(frame_seconds));
    s->server->tick();
    bench.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    s->host->frame(frame_seconds);
    micros.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::ranges::sort(micros);
  if (micros.empty()) return;
  bench.counters["median_us"] = micros[micros.size() / 2];
  bench.counters["max_us"] = micros.back();
}

BENCHMARK_CAPTURE(BM_Getter, get_monsters, "get_monsters")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DeepCopy, get_monsters, "get_monsters")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Getter, get_other_players, "get_other_players")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DeepCopy, get_other_players, "get_other_players")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Frame, back_to_back, false)->Unit(benchmark::kMicrosecond)->Iterations(600);
BENCHMARK_CAPTURE(BM_Frame, paced, true)->Unit(benchmark::kMicrosecond)->Iterations(300);

}  // namespace

BENCHMARK_MAIN();
