/*
 * Checks the built-in zones against a table of expected facts, then checks that they work together
 * as a world: doors lead back to where they came from, edges are closed, and a player-sized box
 * can get to the places that matter. Most tests read one shared list of loaded maps, in which the
 * position of a map is also its zone number. Reachability is tested twice, first by looking up
 * step counts and then by walking a box along the waypoints. The last tests use small made-up maps
 * to pin down exit lookup and the errors for broken links.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>

#include "printers.hpp"
#include "shared/zones.hpp"

namespace {

using shared::Map;
using shared::MonsterKind;
using shared::Tile;
using shared::TileCoord;
using shared::Vec2;
namespace zones = shared::zones;

// Returns the loaded maps, while zones::catalogue() holds the source texts they come from. The
// maps are loaded on the first call and kept until the program ends, so references into them stay
// valid across tests. They are const because the tests share them.
const std::vector<Map>& catalogue() {
  static const std::vector<Map> maps = zones::load_all();
  return maps;
}

// The defaults are expectations too: a zone that leaves out .finds must have no finds. Designated
// initialisers must follow the order of these fields, so moving a field means reordering the table
// as well.
struct ZoneFacts {
  const char* key = "";
  const char* name = "";
  const char* levels = "";
  bool safe = false;
  int min_level = 1;
  std::optional<MonsterKind> after_boss{};
  const char* exits = "";  // as "door->zone:to_door", space separated
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::vector<TileCoord>> doors{};  // tiles of door 1, 2, ...
  // Number of spawns for each monster key. A kind missing here must not appear on the map at all.
  std::map<std::string, int> spawns{};
  std::vector<std::string> npcs{};
  std::vector<std::string> finds{};
  std::size_t shopkeepers = 0;
  std::size_t s_marks = 0;
  std::size_t o_marks = 0;
  std::set<Tile::Value> kinds{};  // every tile kind but doors
};

// The order is part of the test, since row i is compared with the map at index i. Town is
// therefore zone 0 and overworld zone 1, the numbers that the destination tests use.
const ZoneFacts facts[] = {
    {.key = "town",
     .name = "Town",
     .levels = "safe",
     .safe = true,
     .min_level = 1,
     .exits = "1->overworld:1",
     .width = 40,
     .height = 19,
     .doors = {{{39, 7}, {39, 8}}},
     .npcs = {"Captain Mara"},
     .shopkeepers = 1,
     .s_marks = 2,
     .kinds = {Tile::Wall, Tile::Trees, Tile::Ground, Tile::Road, Tile::Water}},
    {.key = "overworld",
     .name = "Greenfields",
     .levels = "1-8",
     .min_level = 1,
     .exits = "1->town:1 2->wolf_den:1 3->troll_cave:1",
     .width = 84,
     .height = 46,
     .doors = {{{0, 21}, {0, 22}}, {{68, 9}}, {{72, 37}}},
     .spawns = {{"slime", 14}, {"wolf", 10}, {"bear", 5}},
     .npcs = {"Ranger Rowan"},
     .kinds = {Tile::Trees, Tile::Ground, Tile::Road, Tile::Water, Tile::Wall, Tile::FloorP}},
    {.key = "wolf_den",
     .name = "Wolf Den",
     .levels = "5-10",
     .min_level = 5,
     .exits = "1->overworld:2",
     .width = 48,
     .height = 31,
     .doors = {{{23, 29}, {24, 29}}},
     .spawns = {{"wolf", 4}, {"bear", 4}, {"goblin", 7}},
     .finds = {"Rowan's Lost Horn"},
     .kinds = {Tile::Wall, Tile::CaveFloor, Tile::FloorP, Tile::FloorX, Tile::Obstacle}},
    {.key = "troll_cave",
     .name = "Troll Cave",
     .levels = "10-15",
     .min_level = 10,
     .exits = "1->overworld:3 2->crypt:1",
     .width = 60,
     .height = 37,
     .doors = {{{7, 34}, {8, 34}}, {{47, 1}, {48, 1}}},
     .spawns = {{"bat", 8}, {"bear", 4}, {"goblin", 2}, {"troll", 1}},
     .finds = {"Miner's Lantern"},
     .kinds = {Tile::Wall, Tile::CaveFloor, Tile::FloorX, Tile::Obstacle}},
    {.key = "crypt",
     .name = "Sunken Crypt",
     .levels = "15-25",
     .min_level = 15,
     .after_boss = MonsterKind::Troll,
     .exits = "1->troll_cave:2 2->frost_caverns:1",
     .width = 52,
     .height = 38,
     .doors = {{{25, 35}, {26, 35}}, {{2, 14}, {2, 15}}},
     .spawns = {{"skeleton", 10}, {"wraith", 8}, {"bone_dragon", 1}},
     .finds = {"Old Priest's Journal"},
     .kinds = {Tile::Wall, Tile::CaveFloor, Tile::FloorL, Tile::FloorX, Tile::Obstacle}},
    {.key = "frost_caverns",
     .name = "Frozen Caverns",
     .levels = "20-30",
     .min_level = 20,
     .after_boss = MonsterKind::BoneDragon,
     .exits = "1->crypt:2",
     .width = 52,
     .height = 40,
     .doors = {{{25, 38}, {26, 38}}},
     .spawns = {{"yeti", 10}, {"frost_imp", 7}, {"frost_giant", 1}},
     .npcs = {"Explorer Halvard"},
     .finds = {"Halvard's Lost Map"},
     .o_marks = 2,
     .kinds = {Tile::IceWall, Tile::Snow, Tile::Ice}},
};

// Writes exits in the form the facts table uses, such as '1->town:1 2->wolf_den:1'. A portal is
// written with => instead, so an exit that changes its type shows up as a difference.
std::string exits_text(const Map& map) {
  std::string out;
  for (const auto& e : map.exits) {
    if (!out.empty()) out += ' ';
    out += std::to_string(e.door) + (e.portal ? "=>" : "->") + e.zone + ":" +
           std::to_string(e.to_door);
  }
  return out;
}

// Takes any list whose items have a name and keeps its order, so names in the facts table must be
// in the order the map lists them.
template <typename Spots>
std::vector<std::string> names(const Spots& spots) {
  std::vector<std::string> out;
  for (const auto& s : spots) out.push_back(s.name);
  return out;
}

TEST(ZoneCatalogue, HoldsTheSixZonesAsTheWorldDescribesThem) {
  const auto& maps = catalogue();
  // The loop indexes facts by map position, so a different count has to stop the test here.
  ASSERT_EQ(maps.size(), std::size(facts));
  ASSERT_EQ(zones::catalogue().size(), zones::count);
  for (std::size_t i = 0; i < maps.size(); ++i) {
    const Map& map = maps[i];
    const ZoneFacts& want = facts[i];
    SCOPED_TRACE(want.key);
    EXPECT_EQ(zones::catalogue()[i].key, want.key);
    EXPECT_EQ(map.key, want.key);
    EXPECT_EQ(map.name, want.name);
    EXPECT_EQ(map.levels, want.levels);
    EXPECT_EQ(map.safe, want.safe);
    EXPECT_EQ(map.min_level, want.min_level);
    EXPECT_EQ(map.after_boss, want.after_boss);
    EXPECT_EQ(exits_text(map), want.exits);
    EXPECT_EQ(map.width, want.width);
    EXPECT_EQ(map.height, want.height);
    // All nine door numbers are checked, not just the expected ones. For a number past the end of
    // want.doors the expected list is empty, so a stray door tile on the map fails.
    for (std::uint8_t door = 1; door <= 9; ++door) {
      const auto expected =
          door <= want.doors.size() ? want.doors[door - 1] : std::vector<TileCoord>{};
      // A std::uint8_t would print as a character, hence the conversion to int.
      EXPECT_EQ(map.tiles_of(Tile::door(door)), expected) << "door " << int{door};
    }
    std::map<std::string, int> spawns;
    for (const auto& s : map.spawns) ++spawns[std::string(s.kind.key())];
    EXPECT_EQ(spawns, want.spawns);
    EXPECT_EQ(names(map.npcs), want.npcs);
    EXPECT_EQ(names(map.finds), want.finds);
    EXPECT_EQ(map.shopkeepers.size(), want.shopkeepers);
    EXPECT_EQ(map.s_marks.size(), want.s_marks);
    EXPECT_EQ(map.o_marks.size(), want.o_marks);
    std::set<Tile::Value> kinds;
    for (const Tile t : map.tiles) {
      // Tile::Door matches a door of any number, whereas Tile::door(n) matches one number. Doors
      // are left out because their exact tiles were compared above.
      if (t != Tile::Door) kinds.insert(t);
    }
    EXPECT_EQ(kinds, want.kinds);
  }
}

TEST(ZoneCatalogue, WritesHeaderLinesInTheirUsualOrder) {
  const std::vector<std::string> order = {"name",       "levels", "safe", "min_level",
                                          "after_boss", "exits",  "npc",  "find"};
  for (const auto& source : zones::catalogue()) {
    SCOPED_TRACE(std::string(source.key));
    const auto header = source.text.substr(0, source.text.find("\n---\n"));
    std::size_t last = 0;
    std::size_t start = 0;
    while (start < header.size()) {
      auto end = header.find('\n', start);
      if (end == std::string_view::npos) end = header.size();
      const auto line = header.substr(start, end - start);
      // The rank is the position of the header name in order. An unknown name gets 8, the size of
      // the list, and fails the next check.
      const auto rank =
          std::find(order.begin(), order.end(), line.substr(0, line.find(':'))) - order.begin();
      EXPECT_LT(rank, std::ssize(order)) << line;
      // Equal ranks are allowed, so a header such as npc may take several lines in a row.
      EXPECT_GE(rank, last) << line;
      last = rank;
      start = end + 1;
    }
  }
}

// Follows each exit and then takes the door it arrives at back again. For example, town door 1
// leads to zone 1, door 1, and from there the way back must give zone 0, door 1.
TEST(ZoneCatalogue, LinksEveryDoorBothWays) {
  const auto& maps = catalogue();
  for (std::uint32_t from = 0; from < maps.size(); ++from) {
    for (const auto& exit : maps[from].exits) {
      SCOPED_TRACE(maps[from].key + " door " + std::to_string(exit.door));
      EXPECT_FALSE(exit.portal);
      const auto there = zones::destination(maps, from, exit.door);
      // Both lookups are dereferenced further on, so an empty result must end the test first.
      ASSERT_TRUE(there.has_value());
      const auto back = zones::destination(maps, there->zone, there->door);
      ASSERT_TRUE(back.has_value());
      EXPECT_EQ(*back, (zones::Destination{from, exit.door}));
      EXPECT_TRUE(maps[there->zone].arrival_point(there->door).has_value());
    }
  }
}

TEST(ZoneCatalogue, ArrivesInTownBesideTheFirstGateTile) {
  const auto& maps = catalogue();
  EXPECT_EQ(zones::destination(maps, 1, 1), (zones::Destination{0, 1}));
  // This is the centre of tile (38, 7): 38 * 32 + 16 = 1232 and 7 * 32 + 16 = 240. The first gate
  // tile, (39, 7), is in the last column with the other gate tile below it, which leaves the tile
  // on its left.
  EXPECT_EQ(maps[0].arrival_point(1), (Vec2{1232, 240}));
}

TEST(ZoneCatalogue, KeepsEveryEdgeClosedExceptAtDoors) {
  for (const auto& map : catalogue()) {
    const auto w = static_cast<std::int32_t>(map.width);
    const auto h = static_cast<std::int32_t>(map.height);
    for (std::int32_t row = 0; row < h; ++row) {
      for (std::int32_t col = 0; col < w; ++col) {
        // Skips the inside of the map, so only the first and last row and column are tested.
        if (row != 0 && col != 0 && row != h - 1 && col != w - 1) continue;
        const Tile t = map.tile(col, row);
        // Cells that a short row leaves unfilled are wall, so they count as closed.
        EXPECT_TRUE(t.is_solid() || t == Tile::Door) << map.key << " at " << col << ", " << row;
      }
    }
  }
}

// Every place a player must get to, as tile centres.
std::vector<std::pair<std::string, Vec2>> destinations(const Map& map) {
  std::vector<std::pair<std::string, Vec2>> out;
  for (std::uint8_t door = 1; door <= 9; ++door) {
    for (const auto [col, row] : map.tiles_of(Tile::door(door))) {
      out.emplace_back("door " + std::to_string(door), shared::tile_centre(col, row));
    }
  }
  for (const auto& npc : map.npcs) out.emplace_back(npc.name, npc.pos);
  for (const auto& find : map.finds) out.emplace_back(find.name, find.pos);
  // These fixed labels are more than text for messages: the walking test leaves out shopkeepers
  // and marks by comparing them, so a label must be changed in both places.
  for (const auto pos : map.shopkeepers) out.emplace_back("shopkeeper", pos);
  for (const auto pos : map.s_marks) out.emplace_back("S mark", pos);
  for (const auto pos : map.o_marks) out.emplace_back("o mark", pos);
  for (const auto& spawn : map.spawns) out.emplace_back(std::string(spawn.kind.key()), spawn.pos);
  return out;
}

// Half the side of the player's box, so it is 20 units wide and fits a 32-unit tile with room to
// spare. Routes and movement must use the same value, or waypoints could lead where the box can't
// go.
constexpr float player_half = 10.0f;

TEST(ZoneCatalogue, LetAPlayerReachEveryDoorNpcFindAndSpawnFromEveryArrival) {
  for (const auto& map : catalogue()) {
    for (const auto& exit : map.exits) {
      const auto start = map.arrival_point(exit.door);
      ASSERT_TRUE(start.has_value());
      const auto col = shared::tile_index(start->x);
      const auto row = shared::tile_index(start->y);
      for (const auto& [what, pos] : destinations(map)) {
        // Steps are counted outwards from the target, so one look at the arrival tile tells
        // whether the two are connected.
        const auto routes = map.routes_to(pos.x, pos.y, player_half);
        EXPECT_NE(routes.steps[static_cast<std::size_t>(row) * map.width + col],
                  shared::Routes::unreached)
            << map.key << ": " << what << " at " << pos.x << ", " << pos.y << " from door "
            << int{exit.door};
      }
    }
  }
}

// Walks a player-sized box along the waypoints the way a follower would.
bool walk_to(const Map& map, Vec2 from, Vec2 goal) {
  // The goal doesn't move, so one set of routes serves the whole walk.
  const auto routes = map.routes_to(goal.x, goal.y, player_half);
  Vec2 pos = from;
  // The limit ends the walk of a box that is stuck against a wall or goes back and forth between
  // waypoints. At 5 units a step it still allows 25,000 units.
  for (int step = 0; step < 5000; ++step) {
    const float dx = goal.x - pos.x;
    const float dy = goal.y - pos.y;
    // Compares squares to avoid a root: closer than 2 units counts as arrived.
    if (dx * dx + dy * dy < 4.0f) return true;
    const auto next = routes.next_waypoint(map, pos.x, pos.y);
    if (!next) return false;
    const float nx = next->x - pos.x;
    const float ny = next->y - pos.y;
    const float length = std::sqrt(nx * nx + ny * ny);
    // The last step is cut to the distance left, so the box lands on the waypoint and doesn't
    // overshoot. With 3 units to go it moves 3, not 5.
    const float speed = std::min(5.0f, length);
    // Moves pos in place. Walls can shorten or bend the step, so the direction is worked out
    // afresh from the new position each time round.
    map.move_box(pos, nx / length * speed, ny / length * speed, player_half);
  }
  return false;
}

TEST(ZoneCatalogue, LeadAWalkerFromTheFirstArrivalToEveryNpcFindAndDoor) {
  for (const auto& map : catalogue()) {
    // Relies on every zone having at least one exit, as the facts table requires; front() on an
    // empty list is undefined.
    const auto start = map.arrival_point(map.exits.front().door);
    ASSERT_TRUE(start.has_value());
    for (const auto& [what, pos] : destinations(map)) {
      if (what == "S mark" || what == "o mark" || what == "shopkeeper") continue;
      // Spawns are labelled with their monster key, so they are recognised by position instead.
      // Exact comparison works because both positions come from the same map.
      if (std::ranges::any_of(map.spawns, [&](const auto& s) { return s.pos == pos; })) continue;
      EXPECT_TRUE(walk_to(map, *start, pos)) << map.key << ": " << what;
    }
  }
}

// Sets a limit on both sides: the shopkeeper is at most 6 steps from the arrival point, but not so
// close that a player arriving is already in reach of the shop.
TEST(ZoneCatalogue, PutsTheShopkeeperNearTheTownGate) {
  const Map& town = catalogue()[0];
  ASSERT_EQ(town.shopkeepers.size(), 1u);
  const auto gate = *town.arrival_point(1);
  const auto shop = town.shopkeepers[0];
  const auto routes = town.routes_to(shop.x, shop.y, player_half);
  const auto steps =
      routes.steps[static_cast<std::size_t>(shared::tile_index(gate.y)) * town.width +
                   shared::tile_index(gate.x)];
  EXPECT_LE(steps, 6);
  EXPECT_FALSE(town.near_shop(gate.x, gate.y));
}

TEST(ZoneDestination, UsesTheFirstExitWithTheDoorOnly) {
  // The maps have no tiles, so the lookup uses only keys and exits and doesn't ask whether the
  // door exists at the far end.
  std::vector<Map> maps(2);
  maps[0].key = "a";
  maps[1].key = "b";
  maps[0].exits = {{1, "nowhere", 1, false}, {1, "b", 2, false}, {2, "b", 3, false}};
  // The first exit for door 1 names a zone that isn't in the list. The search ends there and
  // doesn't go on to the second entry, which would have led to b.
  EXPECT_EQ(zones::destination(maps, 0, 1), std::nullopt);
  EXPECT_EQ(zones::destination(maps, 0, 2), (zones::Destination{1, 3}));
  EXPECT_EQ(zones::destination(maps, 0, 3), std::nullopt);
  EXPECT_EQ(zones::destination(maps, 1, 1), std::nullopt);
  // A zone number past the end gives no destination.
  EXPECT_EQ(zones::destination(maps, 2, 1), std::nullopt);
  // Zone numbers are positions in the list passed in. With the order reversed, index 1 is map a,
  // and its door 2 leads to b at index 0.
  const std::vector<std::reference_wrapper<const Map>> refs = {maps[1], maps[0]};
  EXPECT_EQ(zones::destination_in(refs, 1, 2), (zones::Destination{0, 3}));
}

// The two texts are loaded under the keys a and b, which is how their exits refer to each other.
struct CheckCase {
  const char* a;
  const char* b;
  const char* error;
};

// A text that can't be read gives 'bad map file', while a fault in the links between maps gives
// 'bad map files'. A door that is on the map but has no free tile beside it, as with the water
// below door 1 in the third case, is reported as no such door.
TEST(ZoneCatalogueCheck, ReportsTheFirstBrokenDoor) {
  const CheckCase cases[] = {
      {"exits: 1 -> c 1\n---\n#1#\n#.#", "exits: 1 -> a 1\n---\n#1#\n#.#",
       "bad map files: a: door 1 leads to 'c', which isn't a map"},
      {"exits: 1 -> b 2\n---\n#1#\n#.#", "exits: 1 -> a 1\n---\n#1#\n#.#",
       "bad map files: a: door 1 leads to door 2 in b, which has no such door"},
      {"exits: 1 -> b 1\n---\n#1#\n#.#", "exits: 1 -> a 1\n---\n#1#\n#~#",
       "bad map files: a: door 1 leads to door 1 in b, which has no such door"},
      {"exits: 1 -> b 1\n---\n#1#\n#.3", "exits: 1 -> a 1\n---\n#1#\n#.#",
       "bad map files: a: door 3 (at 2, 1) isn't in the exits list"},
      // Zone by zone: the first zone's door tiles before the second zone's exits.
      {"exits: 1 -> b 1\n---\n#1#\n4.#", "exits: 1 -> c 1\n---\n#1#\n#.#",
       "bad map files: a: door 4 (at 0, 1) isn't in the exits list"},
      {"exits: 1 -> b 1\n---\n#1#\n#.#", "exits: 1 -> a 1\n---\n#1#\n#.#\n9",
       "bad map files: b: door 9 (at 0, 2) isn't in the exits list"},
      {"exits: 1 -> b 1\n---\n#1#\n#.#", "exits: 1 -> a 1\nmin_level: x\n---\n#1#\n#.#",
       "bad map file: b: min_level should be a number"},
  };
  for (const auto& c : cases) {
    const zones::Source sources[] = {{"a", c.a}, {"b", c.b}};
    const auto maps = zones::load_catalogue(sources);
    ASSERT_FALSE(maps.has_value()) << c.error;
    EXPECT_EQ(maps.error(), c.error);
  }
  // The same small grids with matching exits load, which shows that the refusals above come from
  // the one thing changed in each case.
  const zones::Source good[] = {{"a", "exits: 1 -> b 1\n---\n#1#\n#.#"},
                                {"b", "exits: 1 -> a 1\n---\n#1#\n#.#"}};
  EXPECT_TRUE(zones::load_catalogue(good).has_value());
}

}  // namespace
