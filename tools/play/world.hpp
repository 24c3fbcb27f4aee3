#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client.hpp"
#include "engine/variant.hpp"

namespace play {

inline constexpr float tile_size = 32.0f;

// The current zone's tile kinds, fetched again only when the zone changes.
struct ZoneTiles {
  std::int64_t version = -1;
  int width = 0;
  int height = 0;
  std::vector<std::int32_t> kinds;  // row by row

  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  // -1 outside the map.
  std::int32_t at(int x, int y) const;
};

// Everything one screen shows, as the getters answered it at one moment.
struct World {
  bool in_game = false;
  bool connecting = false;
  bool lost = false;
  std::string rejected_reason;
  double ping_ms = 0.0;
  engine::Dictionary local;
  engine::Dictionary others;
  engine::Dictionary monsters;
  engine::Dictionary shots;
  engine::Dictionary ground_items;
  engine::Dictionary chests;
  engine::Dictionary death_pile;
  engine::Dictionary zone_info;
  engine::Dictionary character;
  engine::Array abilities;
  engine::Array npcs;
  engine::Array spikes;
  engine::Array blasts;
  engine::PackedVector2Array shopkeepers;
  ZoneTiles tiles;
};

// Reads every getter a screen needs; `tiles` is refreshed when the zone version moved on.
World gather_world(Client& client, ZoneTiles& tiles);
ZoneTiles fetch_tiles(Client& client, std::int64_t version);

// The local player's position, when the view gives one.
std::optional<engine::Vector2> own_position(const World& world);

double distance(engine::Vector2 a, engine::Vector2 b);

// The nearest of some things of a world; `thing` shares that world's storage.
struct Found {
  std::int64_t id = -1;  // -1 for things listed without ids (NPCs)
  engine::Dictionary thing;
  engine::Vector2 pos;
  double distance = 0.0;
};
// A monster with health left.
std::optional<Found> nearest_monster(const World& world, engine::Vector2 from);
// A chest the player may still open.
std::optional<Found> nearest_closed_chest(const World& world, engine::Vector2 from);
std::optional<Found> nearest_npc(const World& world, engine::Vector2 from);

}  // namespace play
