// The main of the benchmark programs whose code builds engine values: they live in the host's
// storage from the first benchmark on.
#include <benchmark/benchmark.h>

#include "engine/host_values.hpp"

int main(int argc, char** argv) {
  engine::use_host_values();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
