#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shared/combat.hpp"
#include "shared/types.hpp"

namespace shared {

// One grid cell: its kind, and for doors the door number 1-9.
class Tile {
 public:
  // The numbers are what scripts see, so they never change.
  enum Value : std::uint8_t {
    Ground,
    Road,
    Water,
    Wall,
    Trees,
    CaveFloor,
    Door,
    FloorP,
    FloorL,
    FloorX,
    Obstacle,
    Snow,
    Ice,
    IceWall,
  };
  static constexpr std::uint32_t count = 14;

  constexpr Tile() = default;
  constexpr Tile(Value v) : kind_(v) {}
  static constexpr Tile door(std::uint8_t number) {
    Tile t(Door);
    t.door_ = number;
    return t;
  }
  constexpr operator Value() const { return kind_; }

  // 0 for every kind but `Door`.
  constexpr std::uint8_t door_number() const { return door_; }
  // A moving box may not overlap a solid tile.
  constexpr bool is_solid() const { return (solid_mask >> kind_) & 1u; }
  // Sight stops at an opaque tile.
  constexpr bool is_opaque() const { return (opaque_mask >> kind_) & 1u; }

  // Comparing with a kind ignores the door number; comparing tiles does not.
  constexpr bool operator==(Value v) const { return kind_ == v; }
  constexpr bool operator==(const Tile& o) const { return kind_ == o.kind_ && door_ == o.door_; }

 private:
  static constexpr std::uint32_t solid_mask =
      1u << Water | 1u << Wall | 1u << Trees | 1u << Obstacle | 1u << IceWall;
  static constexpr std::uint32_t opaque_mask = 1u << Wall | 1u << IceWall;

  Value kind_ = Ground;
  std::uint8_t door_ = 0;
};

// Float to 32-bit integer, rounding towards zero, clamped at the ends; NaN gives 0.
std::int32_t saturate_i32(float v);
// A point's tile index along one axis: divide by the tile size, floor, saturate (NaN gives 0).
// Floored by hand and inline, since it runs for every tile lookup of every collision test.
inline std::int32_t tile_index(float world) {
  const float t = world / tile_size;
  if (!(t >= -2147483648.0f && t < 2147483648.0f)) return saturate_i32(t);
  const auto i = static_cast<std::int32_t>(t);
  return static_cast<float>(i) > t ? i - 1 : i;
}
// The world position of a tile's centre.
Vec2 tile_centre(std::int32_t col, std::int32_t row);

struct Exit {
  std::uint8_t door = 0;  // the door tiles on this map that lead out, 1-9
  std::string zone;       // catalogue key of the target zone
  std::uint8_t to_door = 0;
  bool portal = false;  // written "=>": listed to scripts with a label
};

struct Spawn {
  MonsterKind kind;
  Vec2 pos;
};

// An NPC or a find item standing on a tile centre.
struct NamedSpot {
  std::string name;
  Vec2 pos;
};

// One `npc:` or `find:` header entry: the grid letter and the name it places.
struct Letter {
  char32_t letter = 0;
  std::string name;
};

struct TileCoord {
  std::int32_t col = 0;
  std::int32_t row = 0;

  friend constexpr bool operator==(const TileCoord&, const TileCoord&) = default;
};

struct Routes;

struct Map {
  std::string key;
  std::string name;
  std::string levels;
  std::vector<Exit> exits;
  std::vector<Tile> tiles;  // row-major from the top left
  std::vector<Vec2> s_marks;
  std::vector<Vec2> shopkeepers;
  std::vector<Spawn> spawns;
  std::vector<NamedSpot> npcs;
  std::vector<NamedSpot> finds;
  std::vector<Vec2> o_marks;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool safe = false;
  std::optional<MonsterKind> after_boss;
  std::uint8_t min_level = 1;

  // A zone text: header lines, a "---" line, then the grid. Errors start with `key`.
  static std::expected<Map, std::string> load(std::string_view key, std::string_view text);
  // A bare grid without header or letters.
  static Map parse(std::string_view grid);
  static Map parse_with_npcs(std::string_view grid, std::span<const Letter> npc_letters,
                             std::span<const Letter> find_letters);

  // Where someone entering through door `door` is placed.
  std::optional<Vec2> arrival_point(std::uint8_t door) const;

  bool contains(std::int32_t col, std::int32_t row) const {
    return col >= 0 && row >= 0 && static_cast<std::uint32_t>(col) < width &&
           static_cast<std::uint32_t>(row) < height;
  }
  // The tile at a column and row; `Wall` outside the map.
  Tile tile(std::int32_t col, std::int32_t row) const {
    return contains(col, row) ? tiles[static_cast<std::size_t>(row) * width + col]
                              : Tile(Tile::Wall);
  }

  Tile tile_at(float x, float y) const;
  std::optional<std::uint8_t> door_at(float x, float y) const;
  std::vector<TileCoord> tiles_of(Tile tile) const;

  // A square box of half-size `half` centred on (x, y) overlaps a solid tile or leaves the map.
  bool box_hits_wall(float x, float y, float half) const;
  // Slides the box by (dx, dy): x first, then y; a blocked axis keeps its value.
  void move_box(Vec2& pos, float dx, float dy, float half) const;
  bool box_path_is_clear(float from_x, float from_y, float to_x, float to_y, float half) const;
  bool line_is_clear(float from_x, float from_y, float to_x, float to_y) const;
  // The farthest point along a unit direction, up to `max_distance`, before sight is blocked.
  Vec2 clear_point(float x, float y, float dx, float dy, float max_distance) const;

  bool near_npc(std::string_view npc_name, float x, float y) const;
  bool near_any_npc(float x, float y) const;
  bool near_shop(float x, float y) const;

  Routes routes_to(float goal_x, float goal_y, float half) const;
};

// Step counts towards one goal, for walking around walls.
struct Routes {
  static constexpr std::uint16_t unreached = 65535;

  std::vector<std::uint16_t> steps;  // one per tile, row-major
  Vec2 goal;                         // exactly as asked, not snapped to a tile
  float half = 0.0f;                 // the box size the field was built for
  std::int32_t width = 0;
  std::int32_t height = 0;

  std::optional<Vec2> next_waypoint(const Map& map, float x, float y) const;
};

}  // namespace shared
