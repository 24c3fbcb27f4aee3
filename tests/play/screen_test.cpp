/*
 * Builds small worlds by hand and checks the text the play client makes of them: map rows, the
 * status line, the list of nearby things, event sentences and monster letters. The world's
 * contents are loosely typed dictionaries, so one test fills them with wrong types and expects
 * defaults instead of a failure. The last test leaves the screen aside and asks, shape by shape,
 * whether a telegraph covers a point.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "messages.hpp"
#include "screen.hpp"
#include "telegraph.hpp"
#include "world.hpp"

namespace {

using engine::Dictionary;
using engine::Variant;
using engine::Vector2;

Dictionary dict(std::initializer_list<std::pair<Variant, Variant>> entries) {
  Dictionary d;
  for (const auto& [key, value] : entries) d.set(key, value);
  return d;
}

// A tile is 32 units wide, so tile (2,1) has its centre at (80, 48). Adding the half keeps
// positions away from tile edges, where rounding could pick a neighbour.
Vector2 centre(int x, int y) { return {(x + 0.5f) * 32, (y + 0.5f) * 32}; }

// Kinds run row by row from the top, so tile (x, y) is at index y * 5 + x. The 6 at index 9 is
// tile (4,1), which the map test expects as '+'.
play::ZoneTiles tiles_5x3() {
  play::ZoneTiles tiles;
  tiles.width = 5;
  tiles.height = 3;
  tiles.kinds = {3, 3, 3, 3, 3, 0, 1, 0, 0, 6, 4, 0, 2, 0, 3};
  return tiles;
}

// Each call makes new dictionaries. Tests can therefore set keys on their own world without
// changing another one, which a copy sharing the same dictionaries would not allow.
play::World small_world() {
  play::World world;
  world.in_game = true;
  world.tiles = tiles_5x3();
  world.local =
      dict({{"pos", centre(2, 1)}, {"hp", 80}, {"max_hp", 100}, {"level", 3}, {"name", "Ada"}});
  world.zone_info = dict({{"name", "Town"}, {"levels", "safe"}, {"safe", true}});
  world.ping_ms = 12.4;
  world.monsters.set(7, dict({{"pos", centre(3, 1)},
                              {"hp", 20},
                              {"max_hp", 30},
                              {"name", "Slime"},
                              {"telegraph", dict({{"origin", centre(3, 2)},
                                                  {"dir", Vector2{1, 0}},
                                                  {"shape", "circle"},
                                                  {"radius", 10.0}})}}));
  // On the player's own tile: the player is drawn on top.
  world.monsters.set(
      8, dict({{"pos", centre(2, 1)}, {"hp", 500}, {"name", "Cave Troll"}, {"boss", true}}));
  world.chests.set(3, dict({{"pos", centre(1, 2)}, {"state", "for_you"}}));
  engine::Array npcs(engine::VariantType::Dictionary);
  npcs.push_back(dict({{"name", "Captain Mara"}, {"pos", centre(0, 1)}, {"marker", "!"}}));
  world.npcs = npcs;
  return world;
}

TEST(PlayScreen, DrawsTilesAndThingsAroundThePlayerWithThePlayerOnTop) {
  // The view is exactly as large as the map and the player stands on its middle tile, so each tile
  // appears once. The slime's circle has its origin on tile (3,2) and shows there as '!', while
  // the slime itself is the 's' one row higher.
  const auto rows = play::draw_map(small_world(), {5, 3});
  EXPECT_EQ(rows, (std::vector<std::string>{"#####", "N,@s+", "^C~!#"}));
}

TEST(PlayScreen, CentresOnThePlayerAndLeavesOutsideTheMapBlank) {
  auto world = small_world();
  world.local.set("pos", centre(0, 0));
  // With the player on tile (0,0), a 3 by 3 view spans -1 to 1 both ways. Its first row and first
  // column lie outside the map and must come out as spaces, so that every row keeps its width.
  const auto rows = play::draw_map(world, {3, 3});
  EXPECT_EQ(rows, (std::vector<std::string>{"   ", " @#", " N,"}));
}

TEST(PlayScreen, StatusLineShowsHealthLevelZoneAndPing) {
  const auto world = small_world();
  EXPECT_EQ(play::status_line(world), "HP 80/100 | Lv 3 | Town [safe] | ping 12 ms | Ada");
  auto dead = small_world();
  dead.local.set("alive", false);
  dead.local.set("respawn_seconds", 2.5);
  EXPECT_EQ(play::status_line(dead),
            "HP 80/100 | Lv 3 | Town [safe] | ping 12 ms | Ada | DEAD, back in 2.5 s");
  // This world never entered the game and is also marked lost. The reason for the refusal must win
  // over both and replace the whole line.
  play::World refused;
  refused.rejected_reason = "Bad login.";
  refused.lost = true;
  EXPECT_EQ(play::status_line(refused), "refused: Bad login.");
}

TEST(PlayScreen, ListsTheNearestThingsWithTheirOffsets) {
  // Nearest first: the troll is at distance 0, the slime at 32 and the chest at about 45, one tile
  // left and one down. The troll has no max_hp, which reads as 0. Offsets are in tiles and carry a
  // sign unless they are zero.
  const auto lines = play::nearby_lines(small_world(), {5, 3}, 3);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "T Cave Troll 500/0 boss (0,0)");
  EXPECT_EQ(lines[1], "s Slime 20/30 [circle warning] (+1,0)");
  EXPECT_EQ(lines[2], "C chest for you (-1,+1)");
}

// Views still being filled in, or values of the wrong type, must never stop the client.
TEST(PlayScreen, MissingKeysAndWrongTypesDrawAsDefaults) {
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  play::World world;
  world.in_game = true;
  world.tiles = tiles_5x3();
  // Four kinds remain where 5 by 3 tiles need 15, so drawing has to check an index against the
  // list itself and not just against width and height.
  world.tiles.kinds.resize(4);  // shorter than its size says
  world.local = dict({{"pos", "here"}, {"hp", "lots"}, {"max_hp", 1.5}, {"level", Vector2{}}});
  // The entries go wrong in different ways: a key that is text, values that are not dictionaries,
  // a position that is not a number, and one at 1e30, far beyond what an int tile index can hold.
  world.monsters = dict(
      {{"a", 5},
       {1, dict({{"pos", 3}})},
       {2, dict({{"pos", Vector2{nan, 0}}, {"telegraph", "x"}})},
       {3, dict({{"pos", Vector2{1e30f, -1e30f}}, {"name", ""}, {"beam", dict({})}})},
       {4, dict({{"telegraph", dict({{"shape", "fan"}, {"origin", Vector2{}}, {"dirs", 5}})}})}});
  world.chests = dict({{1, engine::Array()}, {2, dict({{"state", 4}})}});
  world.ground_items = dict({{1, dict({{"pos", Vector2{40, 40}}, {"count", "many"}})}});
  engine::Array junk;
  junk.push_back(3);
  junk.push_back(dict({{"pos", Vector2{}}, {"up", "yes"}}));
  // All four lists get the same junk: a bare number, then a dictionary whose "up" is text instead
  // of a truth value.
  world.npcs = world.spikes = world.blasts = world.abilities = junk;
  world.zone_info = dict({{"name", 5}});
  world.death_pile = dict({{"here", true}});

  const auto lines = play::draw_screen(world, {7, 4}, {}, 10);
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[0], "HP 0/0 | Lv 0 | ? | ping 0 ms");
  for (std::size_t row = 2; row < 6; ++row) EXPECT_EQ(lines[row].size(), 7u);
  play::NameMemory names;
  names.remember(world);
  EXPECT_EQ(play::event_text(dict({{"type", 3}, {"amount", "x"}}), names), "an event");
}

TEST(PlayScreen, EventsNameMonstersThatHaveLeftTheView) {
  auto world = small_world();
  play::NameMemory names;
  names.remember(world);
  world.monsters = Dictionary();
  // The second call sees no monsters. It must add to what is remembered and not replace it, or
  // monster 7 would lose its name just when its defeat is reported.
  names.remember(world);
  const auto defeated = dict({{"type", "defeated"}, {"is_monster", true}, {"target_id", 7}});
  EXPECT_EQ(play::event_text(defeated, names), "Slime was defeated");
  const auto hit = dict({{"type", "damaged"}, {"amount", 6}, {"is_me", true}});
  EXPECT_EQ(play::event_text(hit, names), "you took 6 damage");
  const auto unknown = dict({{"type", "defeated"}, {"is_monster", true}, {"target_id", 99}});
  EXPECT_EQ(play::event_text(unknown, names), "monster 99 was defeated");
}

// The first letter of the last word is used, in lower case for ordinary monsters and in upper case
// for a boss. "Imp 2" ends in a word without a letter, so it falls back to 'm' just as an empty
// name does.
TEST(PlayScreen, MonsterLettersComeFromTheLastWordOfTheName) {
  EXPECT_EQ(play::monster_symbol(dict({{"name", "Slime"}})), 's');
  EXPECT_EQ(play::monster_symbol(dict({{"name", "Cave Troll"}, {"boss", true}})), 'T');
  EXPECT_EQ(play::monster_symbol(dict({{"name", "Cave Bat"}})), 'b');
  EXPECT_EQ(play::monster_symbol(dict({{"name", ""}})), 'm');
  EXPECT_EQ(play::monster_symbol(dict({{"name", "Imp 2"}})), 'm');
}

TEST(PlayScreen, NearestChestIsOneStillForThePlayer) {
  play::World world;
  world.chests = dict({{1, dict({{"pos", Vector2{10, 0}}, {"state", "opened"}})},
                       {2, dict({{"pos", Vector2{90, 0}}, {"state", "for_you"}})},
                       {3, dict({{"pos", Vector2{50, 0}}, {"state", "for_you"}})}});
  // Chest 1 is closest at 10 but already opened. Of the two still for the player, chest 3 at 50
  // beats chest 2 at 90, so distance decides and not the order of the ids.
  const auto chest = play::nearest_closed_chest(world, {0, 0});
  ASSERT_TRUE(chest);
  EXPECT_EQ(chest->id, 3);
  EXPECT_DOUBLE_EQ(chest->distance, 50.0);
}

// One row of the telegraph test; `what` names the row in a failure message.
struct Cover {
  const char* what;
  Dictionary shape;
  Vector2 point;
  bool covered;
};

TEST(PlayTelegraph, CoversThePointsInsideEachShape) {
  // Every shape starts at the origin facing right unless its measures override that, so the points
  // below can be read as "x ahead, y to the side".
  const auto shape = [](std::initializer_list<std::pair<Variant, Variant>> measures) {
    auto d = dict({{"origin", Vector2{0, 0}}, {"dir", Vector2{1, 0}}, {"progress", 0.5}});
    for (const auto& [key, value] : measures) d.set(key, value);
    return d;
  };
  const auto circle = shape({{"shape", "circle"}, {"radius", 40.0}});
  const auto line = shape({{"shape", "line"}, {"length", 100.0}, {"half_width", 10.0}});
  // Dictionaries are shared references: a changed copy of `line` would change `line` too.
  const auto long_dir_line =
      shape({{"shape", "line"}, {"length", 100.0}, {"half_width", 10.0}, {"dir", Vector2{0, 2}}});
  // The angle is in radians and counts to either side. The point (80, 30) is about 0.36 off the
  // axis and inside, while (50, 40) is about 0.67 off and outside although it is nearer.
  const auto cone = shape({{"shape", "cone"}, {"radius", 100.0}, {"half_angle", 0.5}});
  const auto ring = shape({{"shape", "ring"}, {"inner", 30.0}, {"outer", 60.0}});
  // A fan is a set of lines from one origin, and covering by one of them is enough. The point (50,
  // 50) is 50 to the side of both directions, far more than the half width of 5.
  const auto fan = shape({{"shape", "fan"},
                          {"length", 100.0},
                          {"half_width", 5.0},
                          {"dirs", engine::PackedVector2Array{{1, 0}, {0, 1}}}});
  const auto sweep =
      shape({{"shape", "sweep"}, {"length", 80.0}, {"half_width", 10.0}, {"half_angle", 0.6}});
  const std::vector<Cover> cases = {
      {"circle inside", circle, {30, 0}, true},
      {"circle outside", circle, {30, 30}, false},
      {"line ahead", line, {50, 9}, true},
      {"line behind", line, {-5, 0}, false},
      {"line to the side", line, {50, 15}, false},
      {"line past its end", line, {101, 0}, false},
      {"line with an unnormalised direction", long_dir_line, {0, 90}, true},
      {"cone within its angle", cone, {80, 30}, true},
      {"cone outside its angle", cone, {50, 40}, false},
      {"ring band", ring, {0, 45}, true},
      {"ring hole", ring, {10, 0}, false},
      {"fan second direction", fan, {0, 50}, true},
      {"fan between directions", fan, {50, 50}, false},
      {"sweep within", sweep, {60, 20}, true},
      {"sweep beside", sweep, {0, 60}, false},
      {"unknown shape", shape({{"shape", "blob"}, {"radius", 50.0}}), {1, 0}, false},
      {"no origin", dict({{"shape", "circle"}, {"radius", 50.0}}), {1, 0}, false},
      {"circle without a radius", shape({{"shape", "circle"}}), {0, 0}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(play::telegraph_covers(c.shape, c.point), c.covered) << c.what;
}

}  // namespace
