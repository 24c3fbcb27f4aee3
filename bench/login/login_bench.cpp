/*
 * Measures the name handling of the login code, cleaning and lowercasing, over one fixed list of
 * names in several scripts. Each benchmark walks the whole list once per iteration.
 */
#include <benchmark/benchmark.h>

#include "shared/login.hpp"

namespace {

namespace login = shared::login;

// Names as players type them: mostly Latin, some with accents, spaces or other scripts.
const char* const names[] = {
    "  Ada   Lovelace ",
    "Zoë_-9",
    "ΌΔΥΣΣΕΎΣ",
    "Кирилл Петров",
    "山田太郎",
    "x",
    "Hero!",
    "DarkKnight99",
    "İstanbul Kedisi",
    "عمر الخيام",
    "ǅemal",
    "Ωmega٣",
    "ßtraße",
    "abcdefghijklmnopq",
    "\u00a0Émile\u3000",
};

void BM_CleanName(benchmark::State& state) {
  for (auto _ : state) {
    for (const char* name : names) benchmark::DoNotOptimize(login::clean_name(name));
  }
  // An item is one name, so the reported rate is names per second: 15 for each iteration.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(std::size(names)));
}
BENCHMARK(BM_CleanName);

void BM_Lowercase(benchmark::State& state) {
  for (auto _ : state) {
    for (const char* name : names) benchmark::DoNotOptimize(login::lowercase(name));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(std::size(names)));
}
BENCHMARK(BM_Lowercase);

}  // namespace

BENCHMARK_MAIN();
