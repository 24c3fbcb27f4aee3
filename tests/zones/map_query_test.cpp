/*
 * Checks the questions the game asks of a finished map: which tile a point is in, whether a box or
 * a line of sight is blocked, who is near, and which way leads to a goal. Points are in world
 * units, 32 to a tile, and anything outside the grid acts as wall. The route tests work in two
 * stages: routes_to counts steps outwards from the goal tile, then next_waypoint uses those counts
 * to pick the next point to head for.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "printers.hpp"
#include "shared/map.hpp"

namespace {

using shared::Map;
using shared::Routes;
using shared::Tile;
using shared::TileCoord;
using shared::Vec2;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Flooring puts -0.5 in tile -1, where truncation would give 0 and let a point left of the map
// pass as inside it. Values beyond the int32 range stop at its limits, since a plain cast of them
// is undefined in C++.
TEST(MapPoints, BecomeTilesByFlooringWithSaturation) {
  EXPECT_EQ(shared::tile_index(0.0f), 0);
  EXPECT_EQ(shared::tile_index(31.999f), 0);
  EXPECT_EQ(shared::tile_index(32.0f), 1);
  EXPECT_EQ(shared::tile_index(-0.5f), -1);
  EXPECT_EQ(shared::tile_index(nan), 0);
  EXPECT_EQ(shared::tile_index(1e20f), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(shared::tile_index(-std::numeric_limits<float>::infinity()),
            std::numeric_limits<std::int32_t>::min());
}

TEST(MapTileAt, AnswersWallAndNoDoorOutsideTheMap) {
  const Map map = Map::parse("2.\n.3");
  EXPECT_EQ(map.tile_at(40, 8), Tile::Ground);
  EXPECT_EQ(map.tile_at(40, 40), Tile::door(3));
  EXPECT_EQ(map.door_at(40, 40), 3);
  EXPECT_EQ(map.door_at(8, 40), std::nullopt);
  // NaN becomes index 0 on both axes, so this reads the top left tile.
  EXPECT_EQ(map.tile_at(nan, nan), Tile::door(2));
  // One point past each side. The map is 64 units wide and high, and 64 itself is already outside.
  for (const auto [x, y] :
       {std::array{-0.5f, 8.0f}, {8.0f, -0.01f}, {8.0f, 64.0f}, {64.0f, 8.0f}}) {
    EXPECT_EQ(map.tile_at(x, y), Tile::Wall) << x << ", " << y;
    EXPECT_EQ(map.door_at(x, y), std::nullopt) << x << ", " << y;
  }
}

TEST(MapTilesOf, MatchesDoorNumbersAndCountsUnfilledCellsAsWall) {
  // The short last row leaves (2, 2) unfilled, and it is listed as wall. Results come row by row,
  // left to right.
  const Map map = Map::parse("2.2\n#12\n..");
  EXPECT_EQ(map.tiles_of(Tile::door(2)), (std::vector<TileCoord>{{0, 0}, {2, 0}, {2, 1}}));
  EXPECT_EQ(map.tiles_of(Tile::door(1)), (std::vector<TileCoord>{{1, 1}}));
  EXPECT_EQ(map.tiles_of(Tile::Wall), (std::vector<TileCoord>{{0, 1}, {2, 2}}));
  EXPECT_TRUE(map.tiles_of(Tile::Snow).empty());
}

TEST(MapBox, FitsExactlyIntoAOneTileCorridor) {
  const Map map = Map::parse("###\n#.#\n###");
  // The box spans 32 to 64 and only touches the walls. Position 64 belongs to the wall tile, so
  // the far edge of a box must not count as part of it.
  EXPECT_FALSE(map.box_hits_wall(48, 48, 16.0f));
  EXPECT_TRUE(map.box_hits_wall(48, 48, 16.01f));
  EXPECT_TRUE(map.box_hits_wall(48, 50, 16.0f));
}

TEST(MapBox, HitsWhenItReachesPastTheMapEdge) {
  const Map map = Map::parse("...\n...\n...");
  EXPECT_FALSE(map.box_hits_wall(16, 16, 10));
  EXPECT_TRUE(map.box_hits_wall(5, 16, 10));
  EXPECT_TRUE(map.box_hits_wall(48, 90, 10));
  // A huge coordinate must still end up outside the map and not wrap round to a tile within it.
  EXPECT_TRUE(map.box_hits_wall(1e30f, 16, 10));
}

TEST(MapBox, SolidKindsBlockAndOthersDoNot) {
  const Map map = Map::parse(".,~#^_1plxf*iI");
  for (std::int32_t col = 0; col < static_cast<std::int32_t>(map.width); ++col) {
    const Tile t = map.tile(col, 0);
    const bool solid = t == Tile::Water || t == Tile::Wall || t == Tile::Trees ||
                       t == Tile::Obstacle || t == Tile::IceWall;
    // With a half size of 8 the box stays inside its own 32-unit tile, so neighbouring columns
    // can't affect the answer.
    EXPECT_EQ(map.box_hits_wall(shared::tile_centre(col, 0).x, 16, 8), solid) << col;
    EXPECT_EQ(t.is_opaque(), t == Tile::Wall || t == Tile::IceWall) << col;
  }
}

TEST(MapMoveBox, SlidesAlongAWallWhenPushedDiagonally) {
  const Map map = Map::parse("#####\n#...#\n#...#\n#####");
  // The box touches the top wall, as 42 - 10 = 32. The upward part of the push is refused and the
  // sideways part still applies, because a blocked axis doesn't cancel the other one.
  Vec2 pos{48, 42};
  map.move_box(pos, 5, -5, 10);
  EXPECT_EQ(pos, (Vec2{53, 42}));
  pos = {42, 60};
  map.move_box(pos, -5, 5, 10);
  EXPECT_EQ(pos, (Vec2{42, 65}));
}

TEST(MapPaths, BoxPathChecksEverySampleAndTheEndPoint) {
  const Map map = Map::parse("#####\n#...#\n#####");
  EXPECT_TRUE(map.box_path_is_clear(48, 48, 112, 48, 10));
  EXPECT_FALSE(map.box_path_is_clear(48, 48, 112, 60, 10));
  EXPECT_FALSE(map.box_path_is_clear(48, 48, 200, 48, 10));
  // Start and end are the same point, so there is no distance to split into samples.
  EXPECT_TRUE(map.box_path_is_clear(48, 48, 48, 48, 10));
  // Only the end point reaches the wall below.
  EXPECT_TRUE(map.box_path_is_clear(48, 48, 48, 54, 10));
  EXPECT_FALSE(map.box_path_is_clear(48, 48, 48, 55, 10));
}

TEST(MapPaths, SightPassesWaterTreesAndObstaclesButNotWalls) {
  const Map open = Map::parse("..~~^^ff..");
  EXPECT_TRUE(open.line_is_clear(16, 16, 304, 16));
  const Map walled = Map::parse(".....#....");
  EXPECT_FALSE(walled.line_is_clear(16, 16, 304, 16));
  // The wall tile starts at x = 160, so a line ending at 150 stops short of it.
  EXPECT_TRUE(walled.line_is_clear(16, 16, 150, 16));
  const Map ice = Map::parse("..I..");
  EXPECT_FALSE(ice.line_is_clear(16, 16, 144, 16));
  EXPECT_FALSE(open.line_is_clear(16, 16, 400, 16));
}

TEST(MapClearPoint, WalksInFourUnitStepsEndingAtTheMaximum) {
  const Map map = Map::parse("..#.......");
  // Samples at 4, 8 and 10 units: the last one lands in the wall, so 8 is the answer.
  EXPECT_EQ(map.clear_point(55, 16, 1, 0, 10), (Vec2{63, 16}));
  EXPECT_EQ(map.clear_point(16, 16, 1, 0, 10), (Vec2{26, 16}));
  // Samples run 20, 24 and so on up to 60; the next, 64, is in the wall, so the last clear one is
  // returned.
  EXPECT_EQ(map.clear_point(16, 16, 1, 0, 100), (Vec2{60, 16}));
  EXPECT_EQ(map.clear_point(60, 16, 1, 0, 100), (Vec2{60, 16}));
  EXPECT_EQ(map.clear_point(16, 16, 1, 0, 0), (Vec2{16, 16}));
  EXPECT_EQ(map.clear_point(16, 16, 1, 0, -5), (Vec2{16, 16}));
  // Going left, 0 is still on the map and -4 isn't.
  EXPECT_EQ(map.clear_point(16, 16, -1, 0, 100), (Vec2{0, 16}));
}

TEST(MapProximity, TalksWithin64AndShopsUnder80) {
  const auto map = Map::load("t", "npc: N = Nia\n---\nKN........");
  ASSERT_TRUE(map.has_value());
  // The shop is at (16, 16), exactly 80 units away, which is too far. The npc limit is inclusive:
  // 112 - 48 = 64 still counts.
  EXPECT_FALSE(map->near_shop(96, 16));
  EXPECT_TRUE(map->near_shop(95.9f, 16));
  EXPECT_TRUE(map->near_npc("Nia", 112, 16));
  EXPECT_FALSE(map->near_npc("Nia", 112.01f, 16));
  EXPECT_FALSE(map->near_npc("nia", 112, 16));
  EXPECT_TRUE(map->near_any_npc(48, 80));
  EXPECT_FALSE(map->near_any_npc(48, 80.01f));
}

// The goal sits above a wall; the way round goes left or right.
const char* const detour =
    "#######\n"
    "#.....#\n"
    "#.###.#\n"
    "#.....#\n"
    "#######";

// Steps are stored row by row. Nothing checks the range, so col and row must lie inside the grid.
std::uint16_t steps_at(const Routes& routes, std::int32_t col, std::int32_t row) {
  return routes.steps[static_cast<std::size_t>(row) * routes.width + col];
}

TEST(MapRoutes, CountStepsWithoutCuttingCorners) {
  const Map map = Map::parse(detour);
  const auto centre = shared::tile_centre(3, 1);
  const Routes routes = map.routes_to(centre.x + 3, centre.y, 10);
  EXPECT_EQ(routes.goal, (Vec2{centre.x + 3, centre.y}));
  EXPECT_EQ(routes.half, 10);
  EXPECT_EQ(routes.width, 7);
  EXPECT_EQ(routes.height, 5);
  const std::uint16_t u = Routes::unreached;
  // (1, 2) touches the 1 at (2, 1) diagonally, but the wall at (2, 2) forbids that move. The count
  // goes round through (1, 1) and arrives at 3.
  const std::uint16_t expected[5][7] = {{u, u, u, u, u, u, u},
                                        {u, 2, 1, 0, 1, 2, u},
                                        {u, 3, u, u, u, 3, u},
                                        {u, 4, 5, 6, 5, 4, u},
                                        {u, u, u, u, u, u, u}};
  for (int row = 0; row < 5; ++row) {
    for (int col = 0; col < 7; ++col) {
      EXPECT_EQ(steps_at(routes, col, row), expected[row][col]) << col << ", " << row;
    }
  }
}

// The goal tile gets 0 even though it is solid, and the count spreads from it into open tiles
// only. (2, 3) needs 2 steps because the direct diagonal passes the wall at (2, 2).
TEST(MapRoutes, SpreadFromAGoalInsideAWall) {
  const Map map = Map::parse(detour);
  const auto wall = shared::tile_centre(3, 2);
  const Routes routes = map.routes_to(wall.x, wall.y, 10);
  EXPECT_EQ(steps_at(routes, 3, 2), 0);
  EXPECT_EQ(steps_at(routes, 3, 1), 1);
  EXPECT_EQ(steps_at(routes, 3, 3), 1);
  EXPECT_EQ(steps_at(routes, 2, 2), Routes::unreached);
  EXPECT_EQ(steps_at(routes, 2, 3), 2);
}

TEST(MapRoutes, LeaveEverythingUnreachedForAGoalOffTheMap) {
  const Map map = Map::parse(detour);
  const Routes routes = map.routes_to(-40, 48, 10);
  // The grid keeps its full 7 * 5 size, so lookups by tile still work.
  EXPECT_EQ(routes.steps.size(), 35u);
  for (const auto s : routes.steps) EXPECT_EQ(s, Routes::unreached);
  EXPECT_EQ(routes.next_waypoint(map, 48, 48), std::nullopt);
}

TEST(MapWaypoint, GoesStraightToTheGoalWhenTheLineIsClear) {
  const Map map = Map::parse(detour);
  const Routes routes = map.routes_to(50, 48, 10);
  // The exact goal comes back, not the centre of its tile.
  EXPECT_EQ(routes.next_waypoint(map, 150, 48), (Vec2{50, 48}));
}

TEST(MapWaypoint, StepsDownhillAndBreaksTiesByDistanceThenOrder) {
  const Map map = Map::parse(detour);
  const auto goal = shared::tile_centre(3, 1);
  const Routes routes = map.routes_to(goal.x, goal.y, 10);
  const auto here = shared::tile_centre(3, 3);
  // Both sides are five steps away at the same distance: east comes first.
  EXPECT_EQ(routes.next_waypoint(map, here.x, here.y + 5), shared::tile_centre(4, 3));
  EXPECT_EQ(routes.next_waypoint(map, here.x - 1, here.y), shared::tile_centre(2, 3));
  // Fewer steps beat a nearer centre: three steps diagonally before four straight ahead.
  const auto beside = shared::tile_centre(4, 3);
  // The wall at (4, 2) touches this diagonal, so unlike the step count, a waypoint may lead past a
  // corner. A walker gets round it by sliding, as move_box does.
  EXPECT_EQ(routes.next_waypoint(map, beside.x, beside.y), shared::tile_centre(5, 2));
}

TEST(MapWaypoint, GivesNoneOnTheGoalTileWhenTheGoalItselfIsBlocked) {
  const Map map = Map::parse(detour);
  // A box of half size 10 at y = 34 reaches up to 24, into the top wall, so no straight line to
  // the goal is clear. The tile of the goal already has 0 steps, which leaves no lower neighbour
  // to go to.
  const Routes routes = map.routes_to(98, 34, 10);
  EXPECT_EQ(routes.next_waypoint(map, 112, 48), std::nullopt);
}

}  // namespace
