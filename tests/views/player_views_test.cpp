/*
 * Tests the views that describe players, the online list, names, the current zone and its portals.
 * player_dict() builds the shared description of a player, and its tests pass a PlayerState
 * straight in; the local and other-player views add keys of their own after it. Those views take
 * their positions from different places: the local player from the previous and predicted states,
 * the others from the two snapshots of the window. The zone tests work by changing current_zone
 * and asking the views again.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client_ext/world_views.hpp"
#include "shared/zones.hpp"
#include "view_fixture.hpp"

namespace views_test {
namespace {

namespace views = client_ext::views;
using engine::Vector2;
using shared::PlayerState;

// Reads a float for the checks that allow a tolerance. A value of another type fails the test here
// and then counts as 0.0, so the caller carries on without reading an empty optional.
double number(const Variant& v) {
  const auto d = v.as<double>();
  EXPECT_TRUE(d.has_value()) << engine::to_text(v) << " is not a float";
  return d.value_or(0.0);
}

// Collects the names in the order the view lists them, so a comparison with a vector checks the
// order as well as the contents.
std::vector<std::string> buff_names(const Dictionary& player) {
  std::vector<std::string> names;
  for (const auto& buff : array(at(player, "buffs"))) names.push_back(text(at(dict(buff), "name")));
  return names;
}

// Builds a snapshot whose players differ only in id and position, and keeps the order given, which
// the order check on other players depends on.
shared::Snapshot with_players(std::uint32_t tick,
                              std::vector<std::pair<std::uint64_t, shared::Vec2>> players) {
  shared::Snapshot s{.tick = tick};
  for (const auto& [id, pos] : players) {
    PlayerState p = client_ext::default_player_state();
    p.pos = pos;
    s.players.emplace_back(id, p);
  }
  return s;
}

// Fixes the full key list, with types and order, for a player with nothing going on. The position
// is an argument of its own, so that a view can pass a blended one in place of the position in the
// state.
TEST(PlayerDictionary, HasEveryKeyWithItsTypeInOrder) {
  const client_ext::ViewKeys keys;
  PlayerState p = client_ext::default_player_state();
  p.weapon = shared::ItemKind::HuntingBow;
  const auto d = views::player_dict(keys, p, {1, 2}, 0.0f);
  EXPECT_EQ(key_types(d), (std::vector<std::string>{
                              "pos: Vector2",  "facing: int",    "hp: int",        "max_hp: int",
                              "level: int",    "swing: float",   "dashing: bool",  "alive: bool",
                              "pvp: bool",     "weapon: String", "armor: String",  "helm: String",
                              "boots: String", "class: String",  "girl: bool",     "swings: bool",
                              "asleep: bool",  "slowed: bool",   "shielded: bool", "courage: bool",
                              "recall: float", "buffs: Array",   "aim: float"}));
  EXPECT_EQ(at(d, "pos"), Variant(Vector2{1, 2}));
  EXPECT_EQ(text(at(d, "weapon")), "hunting_bow");
  // An empty armor slot gives an empty string, so the key is present and of the same type whether
  // or not something is worn.
  EXPECT_EQ(text(at(d, "armor")), "");
  EXPECT_EQ(text(at(d, "class")), "Adventurer");
  // -1 marks that no swing or recall is running. It lies outside the range of a fraction, so it
  // can't be taken for progress of 0.
  EXPECT_EQ(at(d, "swing"), Variant(-1.0));
  EXPECT_EQ(at(d, "recall"), Variant(-1.0));
  // Without effects the key still holds an empty array typed for dictionaries, so a script can
  // loop over it without checking first.
  EXPECT_EQ(at(d, "buffs"), Variant(engine::TypedArray<Dictionary>()));
}

TEST(PlayerDictionary, ReadsFlagsClassesRecallAndAim) {
  const client_ext::ViewKeys keys;
  struct Case {
    const char* what;
    // Lambdas without captures convert to this plain function pointer. Each one changes a fresh
    // default state, so a row shows the effect of that one field.
    void (*change)(PlayerState&);
    const char* key;
    Variant expected;
  };
  // Stone and shield are separate fields that feed the same "shielded" key, and either one alone
  // is enough. A recall of 75 reading as 0.5 fixes the full length at 150.
  const Case cases[] = {
      {"recall half way", [](PlayerState& p) { p.recall = 75; }, "recall", 0.5},
      {"a dead player", [](PlayerState& p) { p.hp = 0; }, "alive", false},
      {"a dash under way", [](PlayerState& p) { p.dash = 3; }, "dashing", true},
      {"a stone shield", [](PlayerState& p) { p.stone = 5; }, "shielded", true},
      {"a holy shield", [](PlayerState& p) { p.shield = 5; }, "shielded", true},
      {"berserkers swing", [](PlayerState& p) { p.cls = shared::Class::Berserker; }, "swings",
       true},
      {"archers shoot", [](PlayerState& p) { p.cls = shared::Class::Archer; }, "swings", false},
      {"bards by name", [](PlayerState& p) { p.cls = shared::Class::Bard; }, "class", "Bard"},
  };
  for (const Case& c : cases) {
    PlayerState p = client_ext::default_player_state();
    c.change(p);
    EXPECT_EQ(at(views::player_dict(keys, p, {}, 0.0f), c.key), c.expected) << c.what;
  }
  // Aims are fractions of a turn; scripts get radians folded into (-pi, pi].
  const std::pair<std::uint16_t, double> aims[] = {
      {0, 0.0}, {16384, 1.5707963}, {49152, -1.5707963}, {57344, -0.7853982}};
  for (const auto& [aim, radians] : aims) {
    PlayerState p = client_ext::default_player_state();
    p.aim = aim;
    // A full turn is 65536. 49152 is 0.75 of a turn, or about 4.712 radians; that is above pi, so
    // a full turn of 6.283 is taken off and leaves -1.571. The tolerance is there because the
    // expected values are rounded decimals.
    EXPECT_NEAR(number(at(views::player_dict(keys, p, {}, 0.0f), "aim")), radians, 1e-6) << aim;
  }
}

// Checks one effect in full, then all of them together for their order and texts.
TEST(PlayerDictionary, ListsRunningEffectsInTheirOrder) {
  const client_ext::ViewKeys keys;
  PlayerState guardian = client_ext::default_player_state();
  guardian.guard_pct = 60;
  // A guard of 90 shows as 3.0 seconds, so effects count 30 ticks to a second. The percentage goes
  // into the effect text.
  guardian.guard = 90;
  const auto shown = views::player_dict(keys, guardian, {}, 0.0f);
  const auto& buffs = array(at(shown, "buffs"));
  ASSERT_EQ(buffs.size(), 1u);
  Dictionary shield_wall;
  shield_wall.set("name", "Shield Wall");
  shield_wall.set("seconds", 3.0);
  shield_wall.set("effect", "Taking 60% less damage");
  shield_wall.set("good", true);
  EXPECT_EQ(buffs[0], Variant(shield_wall));

  // The same guard timer stands for two effects, told apart by the percentage: 60 is shown as
  // Shield Wall and 30 as Taunt.
  guardian.guard_pct = 30;
  EXPECT_EQ(buff_names(views::player_dict(keys, guardian, {}, 0.0f)),
            std::vector<std::string>{"Taunt"});

  // Runs every effect at once. Stone and shield each have a timer and a separate amount left to
  // soak up; the text must show the amount, 40 and 25, and not the timer, 60 and 5.
  PlayerState all = client_ext::default_player_state();
  all.asleep = 30;
  all.slowed = 15;
  all.stone_time = 60;
  all.stone = 40;
  all.rage = 10;
  all.courage = 10;
  all.shield_time = 5;
  all.shield = 25;
  all.guard = 1;
  all.guard_pct = 60;
  const auto d = views::player_dict(keys, all, {}, 0.0f);
  EXPECT_EQ(buff_names(d),
            (std::vector<std::string>{"Shield Wall", "Holy Shield", "Song of Courage", "Rage",
                                      "Song of Stone", "Slowed", "Asleep"}));
  const auto& list = array(at(d, "buffs"));
  // Pairs a position in the list above with its effect text. Position 0 is left out because the
  // Shield Wall text was already compared in full.
  const std::pair<std::size_t, const char*> effects[] = {
      {1, "Soaks up 25 more damage"}, {2, "+25% damage"},   {3, "+30% damage, +30% damage taken"},
      {4, "Soaks up 40 more damage"}, {5, "Moving slowly"}, {6, "Can't move or attack"},
  };
  for (const auto& [i, effect] : effects) EXPECT_EQ(text(at(dict_at(list, i), "effect")), effect);
  EXPECT_EQ(at(dict_at(list, 5), "good"), Variant(false));
  EXPECT_EQ(at(dict_at(list, 6), "good"), Variant(false));
  EXPECT_EQ(at(dict_at(list, 6), "seconds"), Variant(1.0));
}

TEST(LocalPlayerView, BlendsTheLastStepAndAddsItsOwnKeys) {
  auto state = town_state();
  state.my_id = 7;
  state.names = {{7, "Ada"}};
  state.previous_state.pos = {0, 0};
  state.predicted_state.pos = {10, 4};
  state.predicted_state.swing = 12;  // a swing that has just started
  state.predicted_state.dash_cd = 15;
  state.predicted_state.potion_wait = 45;
  state.predicted_state.respawn = 60;
  // Half an input step has passed since the last prediction, so the position is halfway from (0,
  // 0) to (10, 4), which is (5, 2).
  state.step_accumulator = client_ext::input_step / 2;
  const auto d = views::local_player(state);
  const auto keys = key_types(d);
  // Looks at just the last five keys: the ones this view adds after those of player_dict().
  EXPECT_EQ(
      std::vector<std::string>(keys.end() - 5, keys.end()),
      (std::vector<std::string>{"respawn_seconds: float", "dash_charge: float",
                                "potion_wait: float", "potion_wait_total: float", "name: String"}));
  EXPECT_EQ(at(d, "pos"), Variant(Vector2{5, 2}));
  // 1/12 has no exact binary form, so it is compared within float tolerance, while 2.0, 0.5 and
  // 1.5 below are exact and can be compared directly.
  EXPECT_FLOAT_EQ(number(at(d, "swing")), 1.0f / 12);
  EXPECT_EQ(at(d, "respawn_seconds"), Variant(2.0));
  // A cooldown of 15 giving a charge of 0.5 means the full cooldown is 30. The charge rises as the
  // cooldown falls.
  EXPECT_EQ(at(d, "dash_charge"), Variant(0.5));
  EXPECT_EQ(at(d, "potion_wait"), Variant(1.5));
  EXPECT_EQ(at(d, "potion_wait_total"), Variant(10.0));
  EXPECT_EQ(text(at(d, "name")), "Ada");

  // More than a whole step is waiting here. The blend must stop at the predicted position and not
  // run on past it.
  state.step_accumulator = 1.0f;
  EXPECT_EQ(at(views::local_player(state), "pos"), Variant(Vector2{10, 4}));
  // Until the client has an id there is no name to look up, so the key holds an empty string
  // instead of being dropped.
  state.my_id.reset();
  EXPECT_EQ(text(at(views::local_player(state), "name")), "");
}

TEST(OtherPlayersView, InterpolatesOthersAndLeavesOutThisClient) {
  auto state = town_state();
  EXPECT_TRUE(views::other_players(state).empty()) << "no window yet";

  state.my_id = 1;
  state.names = {{1, "Me"}, {2, "Bo"}};
  // The newer snapshot lists 3, 1, 2 and the older one 1, 2, so the order and the matching by id
  // are both put to the test. Player 2 goes from x = 0 to 10 and is shown a quarter of the way, at
  // 2.5.
  set_window(state, with_players(100, {{1, {0, 0}}, {2, {0, 0}}}),
             with_players(104, {{3, {50, 60}}, {1, {8, 8}}, {2, {10, 0}}}), 0.25f);
  const auto others = views::other_players(state);
  ASSERT_EQ(others.size(), 2u);
  EXPECT_FALSE(others.has(1));
  const auto& newcomer = dict(at(others, 3));
  EXPECT_EQ(at(newcomer, "pos"), Variant(Vector2{50, 60}));
  // Player 3 has no entry in names, which must give an empty name and not hide the player.
  EXPECT_EQ(text(at(newcomer, "name")), "");
  const auto& mover = dict(at(others, 2));
  EXPECT_EQ(at(mover, "pos"), Variant(Vector2{2.5f, 0}));
  EXPECT_EQ(text(at(mover, "name")), "Bo");
  EXPECT_EQ(key_types(mover).back(), "name: String");
  EXPECT_EQ(others.entries()[0].key, Variant(3)) << "in the newer snapshot's order";

  state.my_id.reset();
  EXPECT_EQ(views::other_players(state).size(), 3u) << "before the welcome everyone is shown";
}

// Each roster entry is compared with the client's own state: "here" with the current zone,
// "grouped" with the group list and "you" with my_id. The third entry has a zone index of 200,
// which no zone has, and no class set; it shows an empty place and the default class.
TEST(PlayersOnlineView, DescribesEveryRosterEntry) {
  auto state = town_state();
  state.my_id = 2;
  state.group = {3};
  state.roster = {{.id = 2, .name = "Ada", .level = 5, .cls = shared::Class::Wizard, .zone = 0},
                  {.id = 3, .name = "Bo", .level = 9, .cls = shared::Class::Bard, .zone = 2},
                  {.id = 4, .name = "Cy", .level = 1, .zone = 200}};
  const Array online = views::players_online(state);
  // This list is an untyped array, unlike the typed one that holds a player's buffs.
  EXPECT_FALSE(online.is_typed());
  ASSERT_EQ(online.size(), 3u);
  EXPECT_EQ(
      key_types(dict_at(online, 0)),
      (std::vector<std::string>{"id: int", "name: String", "level: int", "class: String",
                                "place: String", "here: bool", "grouped: bool", "you: bool"}));
  struct Row {
    const char* cls;
    const char* place;
    bool here, grouped, you;
  };
  const Row rows[] = {{"Wizard", "Town", true, false, true},
                      {"Bard", "Wolf Den", false, true, false},
                      {"Adventurer", "", false, false, false}};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& d = dict_at(online, i);
    EXPECT_EQ(text(at(d, "class")), rows[i].cls) << i;
    EXPECT_EQ(text(at(d, "place")), rows[i].place) << i;
    EXPECT_EQ(at(d, "here"), Variant(rows[i].here)) << i;
    EXPECT_EQ(at(d, "grouped"), Variant(rows[i].grouped)) << i;
    EXPECT_EQ(at(d, "you"), Variant(rows[i].you)) << i;
  }
}

TEST(PlayerNames, LookUpByIdAndFindByNameIgnoringCaseAndSpace) {
  auto state = town_state();
  state.names = {{5, "aLiCe"}, {6, "Élodie"}, {7, "Bob"}};
  // Space around the query is dropped but space inside it counts, so "Al ice" finds nobody. Case
  // is ignored beyond ASCII too, as the accented names show. No match and an empty query both give
  // -1.
  const std::pair<const char*, std::int64_t> finds[] = {
      {"  ALICE \t", 5}, {"alice", 5}, {"ÉLODIE", 6}, {"élodie", 6},
      {"Al ice", -1},    {"", -1},     {"Carol", -1},
  };
  for (const auto& [query, id] : finds) EXPECT_EQ(views::find_player(state, query), id) << query;
  EXPECT_EQ(views::player_name(state, 7).utf8(), "Bob");
  EXPECT_EQ(views::player_name(state, 8).utf8(), "");
  // -1 is what find_player() returns for no match, so passing its result straight on gives an
  // empty name.
  EXPECT_EQ(views::player_name(state, -1).utf8(), "");
}

TEST(ZoneViews, DescribeTheCurrentMap) {
  auto state = town_state();
  const auto& town = state.map();
  Dictionary info;
  info.set("name", "Town");
  info.set("levels", "safe");
  info.set("safe", true);
  EXPECT_EQ(views::zone_info(state), info);
  EXPECT_EQ(views::map_width(state), static_cast<std::int32_t>(town.width));
  EXPECT_EQ(views::map_height(state), static_cast<std::int32_t>(town.height));
  const std::int32_t w = views::map_width(state);
  const std::int32_t h = views::map_height(state);
  // Valid columns run from 0 to w - 1 and valid rows from 0 to h - 1, so these are the first
  // positions past each of the four edges. All of them read as tile 3 instead of indexing outside
  // the map.
  const std::pair<std::int32_t, std::int32_t> outside[] = {{-1, 0}, {w, 0}, {0, -1}, {0, h}};
  for (const auto& [x, y] : outside) EXPECT_EQ(views::tile(state, x, y), 3) << x << "," << y;
  EXPECT_EQ(views::tile(state, 3, 4), static_cast<shared::Tile::Value>(town.tile(3, 4)));

  // An assertion and not an expectation, because the next line reads the first shopkeeper.
  ASSERT_FALSE(town.shopkeepers.empty());
  const shared::Vec2 keeper = town.shopkeepers[0];
  ASSERT_EQ(views::shopkeepers(state).size(), town.shopkeepers.size());
  EXPECT_EQ(views::shopkeepers(state)[0], (Vector2{keeper.x, keeper.y}));
  EXPECT_FALSE(views::near_shop(state));
  // Nearness is judged from the predicted position, so moving that onto the shopkeeper is enough
  // to change the answer.
  state.predicted_state.pos = keeper;
  EXPECT_TRUE(views::near_shop(state));

  state.current_zone = 1;
  EXPECT_EQ(text(at(views::zone_info(state), "name")), "Greenfields");
  EXPECT_EQ(at(views::zone_info(state), "safe"), Variant(false));
}

TEST(PortalsView, ListsEveryDoorOfAPortalExitWithItsLabel) {
  auto state = town_state();
  for (std::size_t zone = 0; zone < state.zones.size(); ++zone) {
    state.current_zone = zone;
    EXPECT_TRUE(views::portals(state).empty()) << "built-in zones have no portals";
  }
  auto gate = shared::Map::load("gate",
                                "name: Gate\nexits: 1 => town 1, 2 -> overworld 1, 3 => nowhere 1\n"
                                "---\n#1#2\n.1.3\n");
  // The error text is evaluated only when loading has failed, so it isn't asked for on a map that
  // loaded.
  ASSERT_TRUE(gate) << gate.error();
  state.zones.push_back(*gate);
  // The new zone goes at the end of the list, so its index is the size less one.
  state.current_zone = state.zones.size() - 1;
  const auto portals = views::portals(state);
  ASSERT_EQ(portals.size(), 3u);
  // Positions are tile centers on a 32-unit grid: column 1, row 0 gives (1 * 32 + 16, 0 * 32 + 16)
  // = (48, 16). Exit 1 covers two tiles and is listed twice. Exit 2 uses "->" and is not a portal,
  // so it is left out. Exit 3 leads to a zone that doesn't exist and keeps its place with an empty
  // label.
  const std::tuple<float, float, const char*> expected[] = {
      {48, 16, "Town"}, {48, 48, "Town"}, {112, 48, ""}};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& [x, y, label] = expected[i];
    const auto& d = dict_at(portals, i);
    EXPECT_EQ(key_types(d), (std::vector<std::string>{"pos: Vector2", "to: String"}));
    EXPECT_EQ(at(d, "pos"), Variant(Vector2{x, y})) << i;
    EXPECT_EQ(text(at(d, "to")), label) << i;
  }
}

}  // namespace
}  // namespace views_test
