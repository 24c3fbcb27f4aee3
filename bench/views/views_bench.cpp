#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "client_ext/character_views.hpp"
#include "client_ext/frame.hpp"
#include "client_ext/world_views.hpp"
#include "engine/host_values.hpp"
#include "shared/zones.hpp"
#include "testkit/sample_world.hpp"

namespace {

namespace views = client_ext::views;
using client_ext::NetClientState;
using shared::ItemKind;

// A level-20 wizard in dragonbone and dragonsilk with a full bag, a spent tree, quests under way
// and a buy-back list.
shared::CharacterSheet well_equipped_wizard() {
  auto s = shared::CharacterSheet::make_default();
  s.level = 20;
  s.xp = 4000;
  s.gold = 25000;
  s.cls = shared::Class::Wizard;
  s.weapon = ItemKind::DragonboneStaff;
  s.armor = ItemKind::DragonsilkRobe;
  s.helm = ItemKind::DragonsilkHat;
  s.boots = ItemKind::DragonsilkSlippers;
  s.ring = ItemKind::DragonboneRing;
  s.necklace = ItemKind::DragonboneAmulet;
  for (std::size_t i = 1; i < s.bag.slots.size(); ++i) {
    s.bag.slots[i] = shared::ItemStack{static_cast<ItemKind::Value>(3 + i * 5 % 150), 1};
  }
  for (const auto& node : shared::skill_tree(s.cls)) {
    while (s.learn(node.skill)) {
    }
  }
  for (std::uint16_t n = 0; n < 15; ++n) s.finished_quests.push_back(n);
  s.quests = {{15, 0}, {16, 1}, {12, 0}};
  for (int i = 0; i < 10; ++i) s.sold.push_back({ItemKind::WolfPelt, 3});
  return s;
}

// Two crowded snapshots with the render clock half way between them. The older one lists
// everything in another order, so that every lookup by id has to search.
NetClientState busy_state() {
  NetClientState state;
  state.zones = shared::zones::load_all();
  auto newer = testkit::busy_snapshot();
  auto older = newer;
  older.tick = newer.tick - 2;
  std::ranges::rotate(older.players, older.players.begin() + 1);
  std::ranges::rotate(older.monsters, older.monsters.begin() + 1);
  std::ranges::rotate(older.shots, older.shots.begin() + 1);
  state.current_zone = newer.zone;
  state.my_id = newer.players.front().first;
  std::vector<client_ext::PlayerNames::Entry> names;
  for (const auto& [id, player] : newer.players) {
    state.roster.push_back({.id = id,
                            .name = "Player " + std::to_string(id),
                            .level = player.level,
                            .cls = player.cls,
                            .zone = newer.zone});
    names.emplace_back(id, "Player " + std::to_string(id));
  }
  state.names.assign(std::move(names));
  state.group = {newer.players[1].first, newer.players[2].first};
  state.predicted_state = newer.players.front().second;
  state.predicted_state.cls = shared::Class::Wizard;
  state.predicted_state.big_abilities = 3;
  state.previous_state = state.predicted_state;
  state.step_accumulator = 0.5f / 30;
  state.character = well_equipped_wizard();
  state.last_snapshot_time = client_ext::Clock::now();
  state.render_tick = static_cast<float>(older.tick + 1);
  state.snapshots = {std::move(older), std::move(newer)};
  state.snapshots_accepted = 2;
  client_ext::update_window_matches(state);  // as the frame does
  return state;
}

const NetClientState& busy() {
  static const NetClientState state = busy_state();
  return state;
}

template <class View>
void run(benchmark::State& bench, View view) {
  const NetClientState& state = busy();
  for (auto _ : bench) {
    auto value = view(state);
    benchmark::DoNotOptimize(value);
  }
}

// Paced, a frame (1/60 s) apart as a game calls a getter, with 8 MiB of memory walked before each
// call as rendering would, so the call meets the caches a frame leaves behind. The time is the
// build of the value alone; the previous frame's value is freed before the pause, untimed, and
// its free is reported apart (`free_us`, the median). The plain benchmarks run back to back with
// every cache warm, the build and the free of each value timed together.
template <class View>
void run_paced(benchmark::State& bench, View view) {
  using Clock = std::chrono::steady_clock;
  const NetClientState& state = busy();
  std::vector<std::uint8_t> memory(8 * 1024 * 1024);
  std::vector<double> frees;
  std::optional<decltype(view(state))> previous;
  for (auto _ : bench) {
    const auto freeing = Clock::now();
    previous.reset();
    frees.push_back(std::chrono::duration<double, std::micro>(Clock::now() - freeing).count());
    std::this_thread::sleep_for(std::chrono::microseconds(16667));
    for (std::size_t i = 0; i < memory.size(); i += 64) ++memory[i];
    benchmark::DoNotOptimize(memory.data());
    const auto start = Clock::now();
    previous.emplace(view(state));
    bench.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  std::ranges::sort(frees);
  bench.counters["free_us"] = frees[frees.size() / 2];
}

void register_paced(const char* name, std::function<void(benchmark::State&)> body) {
  benchmark::RegisterBenchmark((std::string(name) + "/paced").c_str(), std::move(body))
      ->Iterations(120)
      ->UseManualTime()
      ->Unit(benchmark::kMicrosecond);
}

void register_views() {
  using Entry = std::pair<const char*, std::function<void(benchmark::State&)>>;
  const auto with = [](auto view) { return [view](benchmark::State& b) { run(b, view); }; };
  const Entry entries[] = {
      {"get_local_player", with(views::local_player)},
      {"get_other_players", with(views::other_players)},
      {"get_npcs", with(views::npcs)},
      {"get_npc_quests",
       with([](const NetClientState& s) { return views::npc_quests(s, "Captain Mara"); })},
      {"get_shopkeepers", with(views::shopkeepers)},
      {"is_near_shop", with(views::near_shop)},
      {"get_shots", with(views::shots)},
      {"get_monsters", with(views::monsters)},
      {"get_chests", with(views::chests)},
      {"get_boss_countdowns", with([](const NetClientState& s) {
         return views::boss_countdowns(s, client_ext::Clock::now());
       })},
      {"get_map_width", with(views::map_width)},
      {"get_map_height", with(views::map_height)},
      {"get_tile", with([](const NetClientState& s) { return views::tile(s, 5, 5); })},
      {"get_spikes", with(views::spikes)},
      {"get_blasts", with(views::blasts)},
      {"get_zone_info", with(views::zone_info)},
      {"get_find_spots", with(views::find_spots)},
      {"get_portals", with(views::portals)},
      {"get_death_pile", with(views::death_pile)},
      {"get_players_online", with(views::players_online)},
      {"get_player_name", with([](const NetClientState& s) {
         return views::player_name(s, static_cast<std::int64_t>(*s.my_id));
       })},
      {"find_player",
       with([](const NetClientState& s) { return views::find_player(s, "  player 50000150 "); })},
      {"get_next_quest", with(views::next_quest)},
      {"get_skill_tree", with(views::skill_tree)},
      {"get_abilities", with(views::abilities)},
      {"get_classes", with(views::classes)},
      {"get_character", with(views::character)},
      {"get_shop", with(views::shop)},
      {"get_forge", with(views::forge)},
      {"get_ground_items", with(views::ground_items)},
  };
  for (const auto& [name, body] : entries) {
    benchmark::RegisterBenchmark(name, body)->Unit(benchmark::kMicrosecond);
  }
  const auto paced = [](auto view) { return [view](benchmark::State& b) { run_paced(b, view); }; };
  register_paced("get_monsters", paced(views::monsters));
  register_paced("get_other_players", paced(views::other_players));
  register_paced("get_forge", paced(views::forge));
  register_paced("get_players_online", paced(views::players_online));
  register_paced("get_character", paced(views::character));
}

// What the engine's dictionaries cost alone: 120 dictionaries by id with the monster view's 15
// keys (made once, as the views make theirs), plain numbers for values and nothing computed.
void BM_EngineDictionaryFloor(benchmark::State& bench) {
  const client_ext::ViewKeys k;
  for (auto _ : bench) {
    engine::Dictionary all;
    for (int id = 0; id < 120; ++id) {
      engine::Dictionary d;
      for (const engine::Variant* key :
           {&k.pos, &k.facing, &k.hp, &k.max_hp, &k.kind, &k.name, &k.size, &k.attacking, &k.dazed,
            &k.asleep, &k.slowed, &k.furious, &k.shielded, &k.fighters, &k.boss}) {
        d.set(*key, 0);
      }
      all.set(id, std::move(d));
    }
    benchmark::DoNotOptimize(all);
  }
}
BENCHMARK(BM_EngineDictionaryFloor)->Unit(benchmark::kMicrosecond);

// Filling and then reading one dictionary of n keys: linear in n, as long as inserting and
// looking up stay constant-time however big the dictionary grows.
void BM_EngineDictionaryGrowth(benchmark::State& bench) {
  const auto n = bench.range(0);
  for (auto _ : bench) {
    engine::Dictionary all;
    for (std::int64_t id = 0; id < n; ++id) all.set(id, id);
    std::int64_t found = 0;
    for (std::int64_t id = 0; id < n; ++id) found += all.find(engine::Variant(id)) != nullptr;
    benchmark::DoNotOptimize(found);
  }
  bench.SetComplexityN(n);
}
BENCHMARK(BM_EngineDictionaryGrowth)
    ->RangeMultiplier(4)
    ->Range(1 << 8, 1 << 16)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // The views build engine values, which live in the host's storage here.
  engine::use_host_values();
  register_views();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
