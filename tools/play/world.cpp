/*
 * Takes a snapshot of the game through the client's getters and answers nearest-thing questions
 * about it. gather_world() calls the getters one after another into a World, and refetches the
 * caller's tile cache only when the zone version differs from the cached one. The nearest_
 * functions then work on that World alone, without calling the client again, and skip entries that
 * lack a usable position.
 */
#include "world.hpp"

#include <algorithm>
#include <cmath>

#include "values.hpp"

namespace play {
namespace {

// Bounds what a zone's reported size can make the tool ask for.
constexpr int max_map_side = 4096;

engine::PackedVector2Array vectors(Client& client, std::string_view method) {
  return client.call(method).as<engine::PackedVector2Array>().value_or(
      engine::PackedVector2Array());
}

}  // namespace

std::int32_t ZoneTiles::at(int x, int y) const {
  if (!inside(x, y)) return -1;
  // Row by row: with width 10, tile (3, 2) is at 2 * 10 + 3 = 23. The size test below covers a
  // kinds list shorter than width times height.
  const auto index = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x;
  return index < kinds.size() ? kinds[index] : -1;
}

ZoneTiles fetch_tiles(Client& client, std::int64_t version) {
  ZoneTiles tiles;
  tiles.version = version;
  // Clamped as 64-bit values before narrowing, so a huge or negative answer cannot wrap into a
  // plausible size. Two sides of 4096 still allow 16,777,216 tiles, each costing one call below.
  tiles.width =
      static_cast<int>(std::clamp<std::int64_t>(client.integer("get_map_width"), 0, max_map_side));
  tiles.height =
      static_cast<int>(std::clamp<std::int64_t>(client.integer("get_map_height"), 0, max_map_side));
  tiles.kinds.reserve(static_cast<std::size_t>(tiles.width) * tiles.height);
  for (int y = 0; y < tiles.height; ++y) {
    for (int x = 0; x < tiles.width; ++x) {
      tiles.kinds.push_back(static_cast<std::int32_t>(client.integer("get_tile", {x, y}, -1)));
    }
  }
  return tiles;
}

World gather_world(Client& client, ZoneTiles& tiles) {
  World world;
  world.in_game = client.flag("is_in_game");
  world.connecting = client.flag("is_connecting");
  world.lost = client.flag("has_lost_connection");
  world.rejected_reason = client.text("get_rejected_reason");
  world.ping_ms = client.number("get_ping_ms");
  world.local = client.dictionary("get_local_player");
  world.others = client.dictionary("get_other_players");
  world.monsters = client.dictionary("get_monsters");
  world.shots = client.dictionary("get_shots");
  world.ground_items = client.dictionary("get_ground_items");
  world.chests = client.dictionary("get_chests");
  world.death_pile = client.dictionary("get_death_pile");
  world.zone_info = client.dictionary("get_zone_info");
  world.character = client.dictionary("get_character");
  world.abilities = client.array("get_abilities");
  world.npcs = client.array("get_npcs");
  world.spikes = client.array("get_spikes");
  world.blasts = client.array("get_blasts");
  world.shopkeepers = vectors(client, "get_shopkeepers");
  const auto version = client.integer("get_zone_version");
  // The caller should pass the same tiles object each time, since it is the cache; a new one
  // starts at version -1. The World gets its own copy.
  if (version != tiles.version) tiles = fetch_tiles(client, version);
  world.tiles = tiles;
  return world;
}

std::optional<engine::Vector2> own_position(const World& world) {
  return vector_at(world.local, "pos");
}

double distance(engine::Vector2 a, engine::Vector2 b) {
  return std::hypot(static_cast<double>(a.x) - b.x, static_cast<double>(a.y) - b.y);
}

namespace {

template <class Accept>
std::optional<Found> nearest_by_id(const engine::Dictionary& things, engine::Vector2 from,
                                   Accept accept) {
  std::optional<Found> best;
  for (const auto& entry : things) {
    const auto thing = as_dictionary(entry.value);
    const auto id = as_integer(entry.key);
    const auto pos = thing ? vector_at(*thing, "pos") : std::nullopt;
    // pos is only set when thing is, so testing pos before accept() makes the dereference valid.
    if (!id || !pos || !accept(*thing)) continue;
    const double d = distance(from, *pos);
    // Strictly less, so of two things equally far away the first one met stays.
    if (!best || d < best->distance) best = Found{*id, *thing, *pos, d};
  }
  return best;
}

}  // namespace

std::optional<Found> nearest_monster(const World& world, engine::Vector2 from) {
  // A monster without a readable hp counts as 0 and is passed over.
  return nearest_by_id(world.monsters, from,
                       [](const engine::Dictionary& m) { return integer_at(m, "hp") > 0; });
}

std::optional<Found> nearest_closed_chest(const World& world, engine::Vector2 from) {
  return nearest_by_id(world.chests, from, [](const engine::Dictionary& chest) {
    return text_at(chest, "state") == "for_you";
  });
}

std::optional<Found> nearest_npc(const World& world, engine::Vector2 from) {
  std::optional<Found> best;
  for (const auto& item : world.npcs) {
    const auto npc = as_dictionary(item);
    const auto pos = npc ? vector_at(*npc, "pos") : std::nullopt;
    if (!pos) continue;
    const double d = distance(from, *pos);
    if (!best || d < best->distance) best = Found{-1, *npc, *pos, d};
  }
  return best;
}

}  // namespace play
