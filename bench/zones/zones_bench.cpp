// Speed of loading the zones and of the map queries, with a count of heap allocations per
// iteration: only tiles_of and routes_to may allocate.
#include <benchmark/benchmark.h>

#include <array>

#include "shared/zones.hpp"
#include "testkit/allocation_watch.hpp"

namespace {

using shared::Map;

// Loaded on the first call and kept until the program ends, so the references handed out by
// largest() stay valid. The query benchmarks reach it before they call measure, which keeps the
// loading out of their figures.
const std::vector<Map>& maps() {
  static const std::vector<Map> all = shared::zones::load_all();
  return all;
}

// Compares areas in tiles, and the strict comparison keeps the first of equally large maps.
// Starting from element 0 requires at least one loaded map.
const Map& largest() {
  const Map* best = &maps()[0];
  for (const auto& m : maps()) {
    if (m.width * m.height > best->width * best->height) best = &m;
  }
  return *best;
}

// Runs the body and reports the allocations it made per iteration.
template <typename Body>
void measure(benchmark::State& state, Body body) {
  // One watch spans the whole loop and kAvgIterations divides its total, so a single allocation
  // over 1000 iterations shows as 0.001. Setup has to happen before measure is called, or it would
  // be counted too.
  AllocationWatch watch;
  for (auto _ : state) body();
  state.counters["allocs"] =
      benchmark::Counter(static_cast<double>(watch.count()), benchmark::Counter::kAvgIterations);
}

void load_all(benchmark::State& state) {
  // Calls the loader itself and not maps(), whose cached result would leave nothing to measure.
  measure(state, [] { benchmark::DoNotOptimize(shared::zones::load_all()); });
}
BENCHMARK(load_all)->Unit(benchmark::kMicrosecond);

// Points on open ground, at walls and off the map.
std::array<shared::Vec2, 8> probe_points(const Map& map) {
  // Turns shares of the map's size into world units: on a map 100 tiles wide, 0.3 lands 30 tiles
  // in, and -0.1 lands 10 tiles left of the edge.
  const auto at = [&](float fx, float fy) {
    return shared::Vec2{fx * map.width * shared::tile_size, fy * map.height * shared::tile_size};
  };
  return {at(0.3f, 0.5f), at(0.5f, 0.45f), at(0.01f, 0.5f), at(0.75f, 0.2f),
          at(0.8f, 0.8f), at(-0.1f, 0.5f), at(0.5f, 0.02f), at(0.62f, 0.61f)};
}

void box_hits_wall(benchmark::State& state) {
  const Map& map = largest();
  const auto points = probe_points(map);
  std::size_t i = 0;
  measure(state, [&] {
    // The mask walks the eight points in a circle, as 7 & 7 is 7 and 8 & 7 is 0. It fits a count
    // of eight, so a longer or shorter array needs another mask.
    const auto p = points[i++ & 7];
    benchmark::DoNotOptimize(map.box_hits_wall(p.x, p.y, 10.0f));
  });
}
BENCHMARK(box_hits_wall);

void box_path_is_clear_200_units(benchmark::State& state) {
  const Map& map = largest();
  const auto from = *map.arrival_point(1);
  measure(state, [&] {
    benchmark::DoNotOptimize(map.box_path_is_clear(from.x, from.y, from.x + 200.0f, from.y, 10));
  });
}
BENCHMARK(box_path_is_clear_200_units);

void line_is_clear_200_units(benchmark::State& state) {
  const Map& map = largest();
  const auto from = *map.arrival_point(1);
  measure(state, [&] {
    // The offsets form a right triangle whose long side is the 200 units of the name: 160² + 120²
    // = 40000 = 200².
    benchmark::DoNotOptimize(map.line_is_clear(from.x, from.y, from.x + 160.0f, from.y + 120.0f));
  });
}
BENCHMARK(line_is_clear_200_units);

void clear_point_200_units(benchmark::State& state) {
  const Map& map = largest();
  const auto from = *map.arrival_point(1);
  // The direction has length 1, as 0.64 + 0.36 = 1.
  measure(state,
          [&] { benchmark::DoNotOptimize(map.clear_point(from.x, from.y, 0.8f, 0.6f, 200.0f)); });
}
BENCHMARK(clear_point_200_units);

void near_npc(benchmark::State& state) {
  const Map& map = largest();
  const auto& npc = map.npcs.front();
  measure(state, [&] {
    // Each iteration makes both queries, so the reported time is that of the pair.
    benchmark::DoNotOptimize(map.near_npc(npc.name, npc.pos.x + 20, npc.pos.y));
    benchmark::DoNotOptimize(map.near_shop(npc.pos.x, npc.pos.y));
  });
}
BENCHMARK(near_npc);

void routes_to_largest_zone(benchmark::State& state) {
  const Map& map = largest();
  const auto goal = map.spawns.back().pos;
  measure(state, [&] { benchmark::DoNotOptimize(map.routes_to(goal.x, goal.y, 10.0f)); });
}
BENCHMARK(routes_to_largest_zone)->Unit(benchmark::kMicrosecond);

void next_waypoint(benchmark::State& state) {
  const Map& map = largest();
  // Towards a cave mouth from the far side of the map, so the straight line is blocked.
  const auto goal = *map.arrival_point(3);
  // Built once before measuring, so the loop times the lookup alone; routes_to_largest_zone times
  // the building.
  const auto routes = map.routes_to(goal.x, goal.y, 10.0f);
  const auto from = *map.arrival_point(1);
  measure(state, [&] { benchmark::DoNotOptimize(routes.next_waypoint(map, from.x, from.y)); });
}
BENCHMARK(next_waypoint);

}  // namespace
