/*
 * Tests the views that turn client state into dictionaries and arrays for scripts: monsters,
 * telegraphs, shots, spikes, blasts, chests, the death pile and boss countdowns. A test starts
 * from town_state(), puts snapshots into the state, calls a view and compares keys, types and
 * values. Monsters, shots and other players are blended across a window of two snapshots, so they
 * need set_window() first. Spikes, blasts, chests, the death pile and the boss countdowns read the
 * snapshot list directly, and the countdowns also take the current time as an argument. Key order
 * is part of what is checked, because key_types() is compared with an ordered list.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "client_ext/frame.hpp"
#include "client_ext/world_views.hpp"
#include "view_fixture.hpp"

namespace views_test {
namespace {

namespace views = client_ext::views;
namespace shape = shared::shape;
using engine::PackedVector2Array;
using engine::Vector2;
using shared::MonsterKind;
using shared::MonsterView;
using shared::Telegraph;
using std::chrono::milliseconds;

using Keys = std::vector<std::string>;

// Monsters come from the newer snapshot, with positions blended from the older one where it has
// the same id. Without a window the view gives an empty dictionary, which callers can tell from a
// failure by size alone. The result is keyed by monster id, and its entries keep the order of the
// newer snapshot.
TEST(MonstersView, InterpolatesTheNewerSnapshotsMonsters) {
  auto state = town_state();
  EXPECT_TRUE(views::monsters(state).empty()) << "no window yet";

  shared::Snapshot older{.tick = 100};
  older.monsters = {{.id = 4, .kind = MonsterKind::Wolf, .pos = {0, 0}}};
  shared::Snapshot newer{.tick = 104};
  // The troll is listed first although the older snapshot has only the wolf, so the wolf sits at
  // index 1 here and index 0 there. Pairing by position in the list would blend the troll with the
  // wolf; only pairing by id gives the expected positions.
  newer.monsters = {
      {.id = 9, .kind = MonsterKind::Troll, .pos = {300, 40}, .hp = 700, .fighters = 2},
      {.id = 4, .kind = MonsterKind::Wolf, .pos = {10, 0}, .facing = shared::Facing::Left}};
  newer.monsters[0].telegraph = Telegraph{.shape = shape::Circle{64}, .origin = {300, 40}};
  newer.monsters[0].beam = Telegraph{.shape = shape::Line{200, 12}, .origin = {300, 40}};
  // The last argument is how far the render time lies between the two snapshots. At 0.25 the wolf,
  // going from x = 0 to x = 10, is shown at 0 + 0.25 * 10 = 2.5.
  set_window(state, older, newer, 0.25f);

  const auto monsters = views::monsters(state);
  ASSERT_EQ(monsters.size(), 2u);
  EXPECT_EQ(monsters.entries()[0].key, Variant(9));
  const auto& wolf = dict(at(monsters, 4));
  // The whole key list is compared, so adding, renaming, retyping or moving a key fails here even
  // if the values are right.
  EXPECT_EQ(key_types(wolf), (Keys{"pos: Vector2", "facing: int", "hp: int", "max_hp: int",
                                   "kind: int", "name: String", "size: float", "attacking: bool",
                                   "dazed: bool", "asleep: bool", "slowed: bool", "furious: bool",
                                   "shielded: bool", "fighters: int", "boss: bool"}))
      << "no warning shape, no telegraph key";
  EXPECT_EQ(at(wolf, "pos"), Variant(Vector2{2.5f, 0}));
  EXPECT_EQ(at(wolf, "facing"), Variant(2));

  const auto& troll = dict(at(monsters, 9));
  EXPECT_EQ(at(troll, "pos"), Variant(Vector2{300, 40})) << "only in the newer snapshot";
  EXPECT_EQ(at(troll, "hp"), Variant(700));
  EXPECT_EQ(at(troll, "max_hp"), Variant(MonsterKind(MonsterKind::Troll).max_hp()));
  EXPECT_EQ(at(troll, "kind"), Variant(3));
  EXPECT_EQ(text(at(troll, "name")), "Cave Troll");
  EXPECT_EQ(at(troll, "size"), Variant(MonsterKind(MonsterKind::Troll).size()));
  EXPECT_EQ(at(troll, "fighters"), Variant(2));
  EXPECT_EQ(at(troll, "boss"), Variant(true));
  EXPECT_EQ(text(at(dict(at(troll, "telegraph")), "shape")), "circle");
  EXPECT_EQ(text(at(dict(at(troll, "beam")), "shape")), "line");
  // The two optional keys come after the fixed ones, telegraph before beam. Taking the last two
  // names checks that without repeating the list already compared for the wolf.
  const auto keys = key_types(troll);
  EXPECT_EQ(Keys(keys.end() - 2, keys.end()), (Keys{"telegraph: Dictionary", "beam: Dictionary"}));
}

// Converts one telegraph of each shape and checks the four shared keys, then the measures
// belonging to that shape. A shape's measures follow the shared keys and carry only what it needs,
// so a script has to read "shape" before it asks for a measure.
TEST(TelegraphDictionary, CarriesEachShapesMeasures) {
  const client_ext::ViewKeys keys;
  struct Case {
    shared::AttackShape shape;
    Keys keys;
    std::vector<std::pair<const char*, Variant>> values;
  };
  const Keys common = {"origin: Vector2", "dir: Vector2", "progress: float", "shape: String"};
  // Puts a shape's own keys after the shared ones, giving the complete ordered list that
  // key_types() must return.
  const auto with = [&](Keys more) {
    Keys all = common;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  // Two rows are less direct than the rest. A fan with a count of 0 still yields one direction,
  // the telegraph's own dir of (0, 1), so the list of directions isn't empty. A sweep's full angle
  // of 1.2 is handed over as a half angle of 0.6; the expected value is 0.6f widened to double,
  // since the double literal 0.6 is a slightly different number and would not compare equal.
  const Case cases[] = {
      {shape::Circle{64}, with({"radius: float"}), {{"shape", "circle"}, {"radius", 64.0}}},
      {shape::Line{200, 12},
       with({"length: float", "half_width: float"}),
       {{"shape", "line"}, {"length", 200.0}, {"half_width", 12.0}}},
      {shape::Cone{96, 0.5f},
       with({"radius: float", "half_angle: float"}),
       {{"shape", "cone"}, {"radius", 96.0}, {"half_angle", 0.5}}},
      {shape::Ring{40, 90},
       with({"inner: float", "outer: float"}),
       {{"shape", "ring"}, {"inner", 40.0}, {"outer", 90.0}}},
      {shape::Fan{.length = 160, .half_width = 10, .count = 0, .spread = 1.0f},
       with({"length: float", "half_width: float", "dirs: PackedVector2Array"}),
       {{"shape", "fan"}, {"dirs", PackedVector2Array{Vector2{0, 1}}}}},
      {shape::Sweep{.length = 120, .half_width = 8, .angle = 1.2f},
       with({"length: float", "half_width: float", "half_angle: float"}),
       {{"shape", "sweep"}, {"half_angle", static_cast<double>(0.6f)}}},
  };
  for (const Case& c : cases) {
    const Telegraph t{.shape = c.shape, .origin = {5, 6}, .dir = {0, 1}, .progress = 0.5f};
    const auto d = views::telegraph_dict(keys, t);
    EXPECT_EQ(key_types(d), c.keys) << engine::to_text(d);
    EXPECT_EQ(at(d, "origin"), Variant(Vector2{5, 6}));
    EXPECT_EQ(at(d, "dir"), Variant(Vector2{0, 1}));
    EXPECT_EQ(at(d, "progress"), Variant(0.5));
    for (const auto& [key, value] : c.values) EXPECT_EQ(at(d, key), value) << key;
  }
  // With a count of 5 the directions must be the ones fan_dirs() computes, in the same order, so
  // that what is drawn agrees with the shared shape code. The size is asserted before the loop
  // because the loop indexes both lists up to 5.
  const Telegraph fan{
      .shape = shape::Fan{.length = 160, .half_width = 10, .count = 5, .spread = 1.0f},
      .dir = {1, 0}};
  const auto fan_dict = views::telegraph_dict(keys, fan);
  const auto dirs = at(fan_dict, "dirs").as<PackedVector2Array>();
  ASSERT_TRUE(dirs.has_value());
  ASSERT_EQ(dirs->size(), 5u);
  const auto blades = fan.fan_dirs();
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ((*dirs)[i], (Vector2{blades[i].x, blades[i].y}));
}

// Compares the complete dictionary instead of single keys, so an unexpected extra key or shot
// fails too. The kind reaches scripts as a lower-case name, with words joined by an underscore.
TEST(ShotsView, InterpolatesShotsAndNamesTheirKinds) {
  auto state = town_state();
  EXPECT_TRUE(views::shots(state).empty());
  shared::Snapshot older{.tick = 10};
  older.shots = {{.id = 1, .kind = shared::ShotKind::Arrow, .pos = {0, 0}, .dir = {1, 0}}};
  shared::Snapshot newer{.tick = 12};
  newer.shots = {{.id = 1, .kind = shared::ShotKind::Arrow, .pos = {20, 0}, .dir = {1, 0}},
                 {.id = 2, .kind = shared::ShotKind::IceShard, .pos = {5, 5}, .dir = {0, -1}}};
  // Halfway through the window, shot 1 moves from x = 0 to x = 20 and is expected at 10. Shot 2 is
  // missing from the older snapshot, so it has nothing to blend with and stays at (5, 5).
  set_window(state, older, newer, 0.5f);
  Dictionary arrow;
  arrow.set("pos", Vector2{10, 0});
  arrow.set("dir", Vector2{1, 0});
  arrow.set("kind", "arrow");
  Dictionary shard;
  shard.set("pos", Vector2{5, 5});
  shard.set("dir", Vector2{0, -1});
  shard.set("kind", "ice_shard");
  Dictionary expected;
  expected.set(1, arrow);
  expected.set(2, shard);
  EXPECT_EQ(views::shots(state), expected);
}

// Players, monsters and shots of the window's newer snapshot are matched by id with the older
// one whatever order the server lists them in: the same place when the ids agree there, else the
// first entry with the id. The frame's matches and those a view makes for itself agree.
TEST(InterpolationMatches, FollowIdsWhateverTheOrder) {
  struct Older {
    std::uint32_t id;
    float y;
  };
  struct Newer {
    std::uint32_t id;
    float y;  // blended halfway to 100, or 100 when the older snapshot lacks the id
  };
  // The two rows with a repeated id separate the two matching rules. Elsewhere: newer index 1
  // holds id 5 but older index 1 holds id 6, so the first 5, with y = 0, is used and gives (0 +
  // 100) / 2 = 50. In place: index 2 holds id 5 in both, so that entry, with y = 40, wins over the
  // earlier one and gives 70.
  const struct {
    const char* what;
    std::vector<Older> older;
    std::vector<Newer> newer;
  } cases[] = {
      {"the same order", {{1, 0}, {2, 20}, {3, 40}}, {{1, 50}, {2, 60}, {3, 70}}},
      {"reversed", {{1, 0}, {2, 20}, {3, 40}}, {{3, 70}, {2, 60}, {1, 50}}},
      {"one gone, one new", {{1, 0}, {2, 20}, {3, 40}}, {{4, 100}, {3, 70}, {1, 50}}},
      {"an id twice, elsewhere", {{5, 0}, {6, 20}, {5, 40}}, {{6, 60}, {5, 50}}},
      {"an id twice, in place", {{5, 0}, {6, 20}, {5, 40}}, {{7, 100}, {8, 100}, {5, 70}}},
  };
  for (const auto& c : cases) {
    // Runs every case twice: once with the views finding the matches themselves, once with matches
    // stored in the state beforehand. Both passes must reach the same positions.
    for (const bool frame_matched : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (frame_matched ? ", matched by the frame" : ""));
      shared::Snapshot older{.tick = 10};
      for (const auto& [id, y] : c.older) {
        older.players.push_back({id, client_ext::default_player_state()});
        // x is the id in both snapshots, so a correct match leaves x unchanged by the blend.
        // Pairing id 3 with id 1 would put x at 2, which shows up even where y happens to fit.
        older.players.back().second.pos = {float(id), y};
        older.monsters.push_back({.id = id, .pos = {float(id), y}});
        older.shots.push_back({.id = id, .pos = {float(id), y}});
      }
      shared::Snapshot newer{.tick = 12};
      for (const auto& [id, y] : c.newer) {
        newer.players.push_back({id, client_ext::default_player_state()});
        newer.players.back().second.pos = {float(id), 100};
        newer.monsters.push_back({.id = id, .pos = {float(id), 100}});
        newer.shots.push_back({.id = id, .pos = {float(id), 100}});
      }
      auto state = town_state();
      set_window(state, older, newer, 0.5f);
      if (frame_matched) {
        // This must come after set_window(), since the matches belong to the window that is in
        // place.
        client_ext::update_window_matches(state);
        const auto window = client_ext::interpolation_window(state);
        client_ext::WindowMatches unused;
        // Compares addresses, not contents: matches_for() must hand back the matches held in the
        // state and leave the spare object alone. Otherwise this pass would silently test the same
        // path as the other one.
        ASSERT_EQ(&client_ext::matches_for(state, *window, unused), &*state.window_matches);
      }
      const auto players = views::other_players(state);
      const auto monsters = views::monsters(state);
      const auto shots = views::shots(state);
      for (const auto& [id, y] : c.newer) {
        const Variant expected(Vector2{float(id), y});
        EXPECT_EQ(at(dict(at(players, id)), "pos"), expected) << "player " << id;
        EXPECT_EQ(at(dict(at(monsters, id)), "pos"), expected) << "monster " << id;
        EXPECT_EQ(at(dict(at(shots, id)), "pos"), expected) << "shot " << id;
      }
    }
  }
}

// These views show the last snapshot as it stands, without blending. With no snapshots at all,
// each of the four returns an empty result.
TEST(LatestSnapshotViews, ShowSpikesBlastsChestsAndTheDeathPile) {
  auto state = town_state();
  EXPECT_TRUE(views::spikes(state).empty());
  EXPECT_TRUE(views::blasts(state).empty());
  EXPECT_TRUE(views::chests(state).empty());
  EXPECT_TRUE(views::death_pile(state).empty());

  shared::Snapshot old{.tick = 1};
  // The older snapshot has one spike and the last has two, so the size check below shows which of
  // them was read.
  old.spikes = {{{1, 1}, true}};
  shared::Snapshot last{.tick = 2};
  last.spikes = {{{32, 64}, true}, {{96, 64}, false}};
  last.blasts = {{.shape = shape::Ring{10, 20}, .origin = {7, 7}, .dir = {1, 0}}};
  last.chests = {{.id = 30, .pos = {1, 2}, .state = shared::ChestState::ForYou},
                 {.id = 31, .pos = {3, 4}, .state = shared::ChestState::Opened},
                 {.id = 32, .pos = {5, 6}, .state = shared::ChestState::NotForYou}};
  last.death_pile = std::pair<std::uint8_t, shared::Vec2>{0, {40, 50}};
  state.snapshots = {old, last};  // no render clock: these views need none

  const auto spikes = views::spikes(state);
  ASSERT_EQ(spikes.size(), 2u);
  EXPECT_EQ(key_types(dict_at(spikes, 0)), (Keys{"pos: Vector2", "up: bool"}));
  EXPECT_EQ(at(dict_at(spikes, 1), "pos"), Variant(Vector2{96, 64}));
  EXPECT_EQ(at(dict_at(spikes, 1), "up"), Variant(false));

  const auto blasts = views::blasts(state);
  ASSERT_EQ(blasts.size(), 1u);
  // A blast is described exactly as a telegraph is, so a change to telegraph_dict() reaches blasts
  // as well.
  EXPECT_EQ(blasts[0], Variant(views::telegraph_dict(state.keys, last.blasts[0])));

  const auto chests = views::chests(state);
  const std::pair<int, const char*> states[] = {
      {30, "for_you"}, {31, "opened"}, {32, "not_for_you"}};
  for (const auto& [id, name] : states) EXPECT_EQ(text(at(dict(at(chests, id)), "state")), name);
  EXPECT_EQ(at(dict(at(chests, 31)), "pos"), Variant(Vector2{3, 4}));

  Dictionary pile;
  pile.set("pos", Vector2{40, 50});
  pile.set("here", true);
  pile.set("place", "Town");
  EXPECT_EQ(views::death_pile(state), pile);
  // The first number of the pair is a zone index. The pile was in zone 0, the current one, so
  // "here" was true; zone 4 has a name but is not the current zone, so "here" turns false.
  state.snapshots.back().death_pile = std::pair<std::uint8_t, shared::Vec2>{4, {40, 50}};
  EXPECT_EQ(at(views::death_pile(state), "here"), Variant(false));
  EXPECT_EQ(text(at(views::death_pile(state), "place")), "Sunken Crypt");
  // An index beyond the zone list must give an empty place name and not read past the end of the
  // list.
  state.snapshots.back().death_pile = std::pair<std::uint8_t, shared::Vec2>{99, {40, 50}};
  EXPECT_EQ(text(at(views::death_pile(state), "place")), "");
  state.snapshots.back().death_pile.reset();
  EXPECT_TRUE(views::death_pile(state).empty());
}

// The time left is worked out from the ticks in the snapshot less the time passed since it
// arrived, so it keeps falling between snapshots.
TEST(BossCountdownsView, RunsDownSmoothlyAndStopsAtZero) {
  auto state = town_state();
  // Time is passed to the view as an argument, so a fixed instant plus an offset stands in for
  // waiting and the results are exact.
  const client_ext::Clock::time_point arrival{std::chrono::hours(1)};
  EXPECT_TRUE(views::boss_countdowns(state, arrival).empty());

  shared::Snapshot s{.tick = 5};
  // 90 ticks are expected to read as 3.0 seconds, which is 30 ticks to a second.
  s.boss_countdowns = {{.kind = MonsterKind::BoneDragon, .pos = {64, 96}, .ticks_left = 90}};
  state.snapshots = {s};
  // An empty list becomes an empty Variant, which differs from 0.0. The checks for 0.0 therefore
  // also prove that the boss is still listed once its countdown has run out.
  const auto left = [&](milliseconds later) {
    const auto list = views::boss_countdowns(state, arrival + later);
    return list.empty() ? Variant() : at(dict_at(list, 0), "seconds_left");
  };
  EXPECT_EQ(left(milliseconds(0)), Variant(3.0)) << "no arrival time counts as just arrived";

  state.last_snapshot_time = arrival;
  const auto first = views::boss_countdowns(state, arrival);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(key_types(dict_at(first, 0)),
            (Keys{"name: String", "pos: Vector2", "seconds_left: float"}));
  EXPECT_EQ(text(at(dict_at(first, 0), "name")), "Bone Dragon");
  EXPECT_EQ(at(dict_at(first, 0), "pos"), Variant(Vector2{64, 96}));
  EXPECT_EQ(left(milliseconds(0)), Variant(3.0));
  EXPECT_EQ(left(milliseconds(1500)), Variant(1.5));
  EXPECT_EQ(left(milliseconds(3000)), Variant(0.0));
  // 9 seconds after arrival the plain difference would be 3 - 9 = -6, so this row needs the clamp
  // at zero.
  EXPECT_EQ(left(milliseconds(9000)), Variant(0.0));
}

}  // namespace
}  // namespace views_test
