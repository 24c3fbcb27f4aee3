#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "shared/map.hpp"
#include "shared/movement.hpp"

namespace {

// A field of 40 x 30 tiles of ground with a wall column at x 640..672.
shared::Map field() {
  std::string grid;
  for (int r = 0; r < 30; ++r) grid += std::string(20, '.') + "#" + std::string(19, '.') + "\n";
  return shared::Map::parse(grid);
}

shared::PlayerState player(shared::Vec2 pos) {
  shared::PlayerState s;
  s.hp = 100;
  s.max_hp = 100;
  s.cls = shared::Class::Guardian;
  s.pos = pos;
  return s;
}

shared::Input keys(int dx, int dy) {
  shared::Input in;
  in.dx = static_cast<std::int8_t>(dx);
  in.dy = static_cast<std::int8_t>(dy);
  return in;
}

// Steps diagonally from `at`, starting over every 60 steps.
void step_diagonally_from(benchmark::State& state, shared::Vec2 at) {
  const auto map = field();
  const shared::PlayerState start = player(at);
  shared::PlayerState s = start;
  const shared::Input in = keys(1, 1);
  int steps = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(shared::step_player(s, in, map));
    benchmark::DoNotOptimize(s);
    if (++steps == 60) {
      s = start;
      steps = 0;
    }
  }
}

// Open ground: 60 steps never come near a wall.
void BM_StepOpenGround(benchmark::State& state) { step_diagonally_from(state, {200, 200}); }
BENCHMARK(BM_StepOpenGround);

// Pressed diagonally against the wall column: x is refused every step, y slides.
void BM_StepSlidingAlongWall(benchmark::State& state) { step_diagonally_from(state, {630, 100}); }
BENCHMARK(BM_StepSlidingAlongWall);

// What reconciliation does: 120 remembered inputs replayed from the server's state.
void BM_Replay120Inputs(benchmark::State& state) {
  const auto map = field();
  std::vector<shared::Input> inputs;
  for (int i = 0; i < 120; ++i) {
    shared::Input in = keys(i / 30 % 2 ? -1 : 1, i % 7 < 3 ? 1 : 0);
    in.seq = static_cast<std::uint32_t>(i);
    in.attack = i % 10 == 0;
    in.aim = static_cast<std::uint16_t>(i * 541);
    in.dash = i == 45;
    in.ability = i == 80 ? 1 : 0;
    inputs.push_back(in);
  }
  const shared::PlayerState start = player({300, 300});
  for (auto _ : state) {
    shared::PlayerState s = start;
    for (const auto& in : inputs) benchmark::DoNotOptimize(shared::step_player(s, in, map));
    benchmark::DoNotOptimize(s);
  }
  state.counters["ns_per_step"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 120,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Replay120Inputs);

}  // namespace
