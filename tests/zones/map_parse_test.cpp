/*
 * Checks how map text becomes a Map. Map::load takes a key and a text made of header lines, a ---
 * line and grid rows, and returns either a map or one error that starts with the key; Map::parse
 * takes grid rows alone and returns a map directly. The tests go from refused texts through header
 * values to the grid, and end with the spot where a player arrives at a door. Each test builds its
 * own maps, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "printers.hpp"
#include "shared/map.hpp"

namespace {

using shared::Map;
using shared::MonsterKind;
using shared::Tile;
using shared::Vec2;

// A failed load is recorded without stopping the caller, which goes on with an empty Map.
// googletest evaluates the streamed message only when the expectation fails, so error() isn't read
// on a loaded map.
Map load_ok(std::string_view text) {
  auto map = Map::load("t", text);
  EXPECT_TRUE(map.has_value()) << map.error();
  return map ? std::move(*map) : Map{};
}

struct ErrorCase {
  const char* text;
  const char* error;
};

// A --- with no newline after it, or with a trailing space, doesn't count as the separator. The
// two-byte \xc3\xa9 passes the one-character check and fails only because it isn't on the map. For
// exits the shape is checked before the numbers, which is why 'x => town 1' is refused for its
// door number.
TEST(MapLoad, RefusesBadTextsWithTheFirstErrorMet) {
  const ErrorCase cases[] = {
      {"name: x\n---", "t: no --- line between the header and the map"},
      {"name: x\n--- \n.", "t: no --- line between the header and the map"},
      {"npc: R Ranger\n---\n.R.", "t: npc should look like 'R = Ranger Rowan'"},
      {"find: RR = Horn\n---\n.", "t: find letter should be one character, in ' RR = Horn'"},
      {"npc:  = Nobody\n---\n.", "t: npc letter should be one character, in '  = Nobody'"},
      {"npc: Q = Quinn\n---\n...", "t: Quinn ('Q') isn't anywhere on the map"},
      {"find: \xc3\xa9 = Egg\n---\n...", "t: Egg ('\xc3\xa9') isn't anywhere on the map"},
      {"name Town\n---\n.", "t: can't understand header line 'name Town'"},
      {"colour: red\n---\n.", "t: unknown header 'colour'"},
      {"NPC: R = Rowan\n---\n.R.", "t: unknown header 'NPC'"},
      {"min_level: -1\n---\n.", "t: min_level should be a number"},
      {"min_level: 256\n---\n.", "t: min_level should be a number"},
      {"min_level:\n---\n.", "t: min_level should be a number"},
      {"min_level: +\n---\n.", "t: min_level should be a number"},
      {"after_boss: dragon\n---\n.", "t: after_boss: no monster called 'dragon'"},
      {"after_boss: Troll\n---\n.", "t: after_boss: no monster called 'Troll'"},
      {"exits: 1 -> town 1,\n---\n.", "t: exits should look like '2 -> wolf_den 1', not ''"},
      {"exits:\n---\n.", "t: exits should look like '2 -> wolf_den 1', not ''"},
      {"exits: 1 to town 1\n---\n.",
       "t: exits should look like '2 -> wolf_den 1', not '1 to town 1'"},
      {"exits: 1 -> town\n---\n.", "t: exits should look like '2 -> wolf_den 1', not '1 -> town'"},
      {"exits: 0 -> town 1\n---\n.", "t: doors are numbered 1 to 9, in '0 -> town 1'"},
      {"exits: 1 -> town 10\n---\n.", "t: doors are numbered 1 to 9, in '1 -> town 10'"},
      {"exits: x => town 1\n---\n.", "t: doors are numbered 1 to 9, in 'x => town 1'"},
      // Letters are read before anything else, then placed, then the other lines run in order.
      {"bogus\nnpc: R Ranger\n---\n.", "t: npc should look like 'R = Ranger Rowan'"},
      {"colour: red\nnpc: Q = Quinn\n---\n.", "t: Quinn ('Q') isn't anywhere on the map"},
      {"colour: red\nbogus\n---\n.", "t: unknown header 'colour'"},
      {"min_level: 300\nexits: 0 -> a 1\n---\n.", "t: min_level should be a number"},
  };
  for (const auto& c : cases) {
    const auto map = Map::load("t", c.text);
    // Reading error() needs a failed load, so an accepted text ends the test here.
    ASSERT_FALSE(map.has_value()) << c.text;
    EXPECT_EQ(map.error(), c.error) << c.text;
  }
}

TEST(MapLoad, ReadsHeaderValuesAsWritten) {
  // The later name replaces the earlier one, while the second exits line adds to the first, giving
  // three exits. In '3 -> +4 +5' the last word is read as door 5, and the word before it stays
  // text, plus sign included.
  const Map map = load_ok(
      "name: First\r\n  name:  Second Name  \nlevels: 1-8\nsafe: Yes\nmin_level: +7\n"
      "after_boss: bone_dragon\nexits: 1 -> town 2, 2 => crypt 9\nexits: 3 -> +4 +5\n"
      "npc : skipped\n\n---\n123");
  EXPECT_EQ(map.key, "t");
  EXPECT_EQ(map.name, "Second Name");
  EXPECT_EQ(map.levels, "1-8");
  // 'Yes' with a capital doesn't count as yes, and isn't an error either.
  EXPECT_FALSE(map.safe);
  EXPECT_EQ(map.min_level, 7);
  EXPECT_EQ(map.after_boss, MonsterKind::BoneDragon);
  ASSERT_EQ(map.exits.size(), 3u);
  EXPECT_EQ(map.exits[0].door, 1);
  EXPECT_EQ(map.exits[0].zone, "town");
  EXPECT_EQ(map.exits[0].to_door, 2);
  EXPECT_FALSE(map.exits[0].portal);
  EXPECT_TRUE(map.exits[1].portal);
  EXPECT_EQ(map.exits[1].to_door, 9);
  EXPECT_EQ(map.exits[2].zone, "+4");
  EXPECT_EQ(map.exits[2].to_door, 5);
}

TEST(MapLoad, LeavesAbsentHeadersAtTheirDefaults) {
  const Map map = load_ok("safe: yes\n---\n.");
  EXPECT_TRUE(map.safe);
  EXPECT_EQ(map.name, "");
  EXPECT_EQ(map.min_level, 1);
  EXPECT_FALSE(map.after_boss.has_value());
  EXPECT_TRUE(map.exits.empty());
}

TEST(MapGrid, IsAsWideAsItsLongestRowWithWallsFillingShortRows) {
  // The empty third line is kept as a row of walls, while the empty lines at the end are dropped,
  // so the height is 4.
  const Map map = Map::parse(".,~\r\n.\n\n^_pl\n\n\n");
  EXPECT_EQ(map.width, 4u);
  EXPECT_EQ(map.height, 4u);
  const Tile expected[4][4] = {
      {Tile::Ground, Tile::Road, Tile::Water, Tile::Wall},
      {Tile::Ground, Tile::Wall, Tile::Wall, Tile::Wall},
      {Tile::Wall, Tile::Wall, Tile::Wall, Tile::Wall},
      {Tile::Trees, Tile::CaveFloor, Tile::FloorP, Tile::FloorL},
  };
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 4; ++col) {
      EXPECT_EQ(map.tile(col, row), expected[row][col]) << col << ", " << row;
    }
  }
}

TEST(MapGrid, MapsEveryLegendCharacter) {
  // The last three characters, 0, a space and ?, turn into wall: doors start at 1, and an unknown
  // character raises no error.
  const Map map = Map::parse(".,~#^_pxlf*iI1590 ?");
  const Tile expected[] = {Tile::Ground,  Tile::Road,      Tile::Water,   Tile::Wall,
                           Tile::Trees,   Tile::CaveFloor, Tile::FloorP,  Tile::FloorX,
                           Tile::FloorL,  Tile::Obstacle,  Tile::Snow,    Tile::Ice,
                           Tile::IceWall, Tile::door(1),   Tile::door(5), Tile::door(9),
                           Tile::Wall,    Tile::Wall,      Tile::Wall};
  ASSERT_EQ(map.width, std::size(expected));
  for (std::int32_t col = 0; col < static_cast<std::int32_t>(map.width); ++col) {
    EXPECT_EQ(map.tile(col, 0), expected[col]) << col;
  }
  EXPECT_EQ(map.tile(14, 0).door_number(), 5);
}

TEST(MapGrid, MarkersStandOnTheirRowsFloorButShopsAndSMarksOnGround) {
  // A marker takes its floor from the other characters in its row: snow if there is a *, else cave
  // floor if there is a _, else ground. The last row has both, and snow wins. Tiles are 32 units
  // wide, so the centre of column 3 is at 3 * 32 + 16 = 112.
  const Map map = Map::parse("m*.K\nw_.S\no..\nD_*o");
  EXPECT_EQ(map.tile(0, 0), Tile::Snow);
  EXPECT_EQ(map.tile(3, 0), Tile::Ground);
  EXPECT_EQ(map.tile(0, 1), Tile::CaveFloor);
  EXPECT_EQ(map.tile(3, 1), Tile::Ground);
  EXPECT_EQ(map.tile(0, 2), Tile::Ground);
  EXPECT_EQ(map.tile(0, 3), Tile::Snow);
  EXPECT_EQ(map.tile(3, 3), Tile::Snow);

  ASSERT_EQ(map.spawns.size(), 3u);
  EXPECT_EQ(map.spawns[0].kind, MonsterKind::Slime);
  EXPECT_EQ(map.spawns[0].pos, (Vec2{16, 16}));
  EXPECT_EQ(map.spawns[1].kind, MonsterKind::Wolf);
  EXPECT_EQ(map.spawns[2].kind, MonsterKind::BoneDragon);
  EXPECT_EQ(map.spawns[2].pos, (Vec2{16, 112}));
  EXPECT_EQ(map.shopkeepers, (std::vector<Vec2>{{112, 16}}));
  EXPECT_EQ(map.s_marks, (std::vector<Vec2>{{112, 48}}));
  EXPECT_EQ(map.o_marks, (std::vector<Vec2>{{16, 80}, {112, 112}}));
}

TEST(MapGrid, NpcAndFindLettersShadowTheLegend) {
  // K is given to both an npc and a find; the npc takes the letter and the find is dropped without
  // an error. As m is a find here, it no longer spawns a slime.
  const Map map = load_ok(
      "npc: K = Keeper\nfind: K = Keeper\nfind: m = Old Mug\nnpc: \xc3\xa9 = Eve\n"
      "---\n*K.m\n_\xc3\xa9K");
  EXPECT_TRUE(map.shopkeepers.empty());
  EXPECT_TRUE(map.spawns.empty());
  ASSERT_EQ(map.npcs.size(), 3u);
  EXPECT_EQ(map.npcs[0].name, "Keeper");
  EXPECT_EQ(map.npcs[0].pos, (Vec2{48, 16}));
  EXPECT_EQ(map.npcs[1].name, "Eve");
  EXPECT_EQ(map.npcs[1].pos, (Vec2{48, 48}));
  EXPECT_EQ(map.npcs[2].name, "Keeper");
  ASSERT_EQ(map.finds.size(), 1u);
  EXPECT_EQ(map.finds[0].name, "Old Mug");
  EXPECT_EQ(map.tile(1, 0), Tile::Snow);
  EXPECT_EQ(map.tile(1, 1), Tile::CaveFloor);
  // A multi-byte character is one column, while the width counts bytes.
  EXPECT_EQ(map.width, 4u);
  EXPECT_EQ(map.tile(3, 1), Tile::Wall);
}

TEST(MapArrival, TriesBelowAboveRightLeftAndSkipsBlockedDoors) {
  // All four sides of one door tile are tried before the next tile with that number. The second
  // door 3, at (4, 2), has ground on its right, yet the left side of the first one wins although
  // it is tried last.
  const Map map = Map::parse(
      "#1##2#\n"
      "#~^.3#\n"
      "#.1#3.\n"
      "##.#4#\n"
      "##~~.#");
  // First door 1 at (1, 0): below is water, above is outside, right is wall, left is wall.
  // Second door 1 at (2, 2): below is ground.
  EXPECT_EQ(map.arrival_point(1), shared::tile_centre(2, 3));
  // Door 2 at (4, 0): below is another door, so the right and left neighbours are tried.
  EXPECT_FALSE(map.arrival_point(2).has_value());
  // Door 3 at (4, 1): below is a door, above a door, right a wall, left ground.
  EXPECT_EQ(map.arrival_point(3), shared::tile_centre(3, 1));
  // Door 4 at (4, 3): below is ground.
  EXPECT_EQ(map.arrival_point(4), shared::tile_centre(4, 4));
  // A door number with no tile on the map gives no arrival point.
  EXPECT_FALSE(map.arrival_point(7).has_value());
}

}  // namespace
