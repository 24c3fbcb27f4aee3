/*
 * Turns the embedded zone texts into maps and answers where a door leads. load_all takes the
 * sources from catalogue, load_catalogue parses each one and then has check_doors compare the
 * exits with the maps as a whole, so a set of maps is handed out only if its doors agree. Both
 * public lookups share destination_of, and zones are named by their index in the span passed in,
 * so a Destination has meaning only with that same order of maps.
 */
#include "shared/zones.hpp"
#include "shared/text.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>

namespace shared::zones {

// The zone texts, compiled in from shared/zones/*.txt.
namespace embedded {
extern const std::string_view town, overworld, wolf_den, troll_cave, crypt, frost_caverns;
}  // namespace embedded

namespace {

struct EmbeddedSource {
  std::string_view key;
  // A pointer, because the address of an extern text is a constant expression while its value is
  // not, and the table below is constexpr.
  const std::string_view* text;
};

// Needs one row for each of the count zones: an extra row does not compile, while a missing one
// leaves a null text that catalogue would dereference.
constexpr std::array<EmbeddedSource, count> embedded_sources = {{
    {"town", &embedded::town},
    {"overworld", &embedded::overworld},
    {"wolf_den", &embedded::wolf_den},
    {"troll_cave", &embedded::troll_cave},
    {"crypt", &embedded::crypt},
    {"frost_caverns", &embedded::frost_caverns},
}};

// Finds the first exit with this door number, then the index of the map whose key it names. In
// catalogue order, an exit to "crypt" with to_door 1 gives {4, 1}. An unknown from, door or zone
// gives nullopt.
template <typename Maps, typename Get>
std::optional<Destination> destination_of(const Maps& maps, std::uint32_t from, std::uint8_t door,
                                          Get get) {
  if (from >= maps.size()) return std::nullopt;
  for (const auto& exit : get(maps[from]).exits) {
    if (exit.door != door) continue;
    for (std::uint32_t i = 0; i < maps.size(); ++i) {
      if (get(maps[i]).key == exit.zone) return Destination{i, exit.to_door};
    }
    return std::nullopt;
  }
  return std::nullopt;
}

// Goes through destination, as callers do. Since from must be a valid index and the door comes
// from the map's own list, a missing target here can only mean an unknown zone key.
std::optional<std::string> check_exits(std::span<const Map> maps, std::uint32_t from) {
  const Map& map = maps[from];
  for (const auto& exit : map.exits) {
    const auto target = destination(maps, from, exit.door);
    if (!target) {
      return concat(map.key, ": door ", exit.door, " leads to '", exit.zone,
                    "', which isn't a map");
    }
    const Map& there = maps[target->zone];
    if (!there.arrival_point(exit.to_door)) {
      return concat(map.key, ": door ", exit.door, " leads to door ", exit.to_door, " in ",
                    there.key, ", which has no such door");
    }
  }
  return std::nullopt;
}

// The reverse of check_exits: a door drawn on the map must have an entry in the exits list.
std::optional<std::string> check_door_tiles(const Map& map) {
  for (std::int32_t row = 0; row < static_cast<std::int32_t>(map.height); ++row) {
    for (std::int32_t col = 0; col < static_cast<std::int32_t>(map.width); ++col) {
      const Tile t = map.tile(col, row);
      if (t != Tile::Door) continue;
      const auto listed = [&](const Exit& e) { return e.door == t.door_number(); };
      if (std::ranges::none_of(map.exits, listed)) {
        return concat(map.key, ": door ", t.door_number(), " (at ", col, ", ", row,
                      ") isn't in the exits list");
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::span<const Source> catalogue() {
  // Filled once, on the first call, and static so that the returned span stays valid afterwards.
  static const std::array<Source, count> sources = [] {
    std::array<Source, count> s;
    for (std::size_t i = 0; i < count; ++i) {
      s[i] = {embedded_sources[i].key, *embedded_sources[i].text};
    }
    return s;
  }();
  return sources;
}

std::expected<std::vector<Map>, std::string> load_catalogue(std::span<const Source> sources) {
  std::vector<Map> maps;
  maps.reserve(sources.size());
  for (const auto& source : sources) {
    auto map = Map::load(source.key, source.text);
    if (!map) return std::unexpected(concat("bad map file: ", map.error()));
    maps.push_back(std::move(*map));
  }
  // Doors can be checked only once the whole set is loaded, because an exit may lead to a map
  // later in the list.
  if (auto error = check_doors(maps)) {
    return std::unexpected(concat("bad map files: ", *error));
  }
  return maps;
}

std::optional<std::string> check_doors(std::span<const Map> maps) {
  for (std::uint32_t i = 0; i < maps.size(); ++i) {
    if (auto error = check_exits(maps, i)) return error;
    if (auto error = check_door_tiles(maps[i])) return error;
  }
  return std::nullopt;
}

std::vector<Map> load_all() {
  auto maps = load_catalogue(catalogue());
  if (!maps) {
    std::fprintf(stderr, "%s\n", maps.error().c_str());
    // The error goes no further than this: callers of load_all either get a full set of maps or
    // the program ends.
    std::abort();
  }
  return std::move(*maps);
}

std::optional<Destination> destination(std::span<const Map> maps, std::uint32_t from,
                                       std::uint8_t door) {
  // The explicit reference return type matters: a deduced one would return a copy of the Map for
  // each lookup.
  return destination_of(maps, from, door, [](const Map& m) -> const Map& { return m; });
}

std::optional<Destination> destination_in(std::span<const std::reference_wrapper<const Map>> maps,
                                          std::uint32_t from, std::uint8_t door) {
  return destination_of(maps, from, door,
                        [](std::reference_wrapper<const Map> m) -> const Map& { return m.get(); });
}

}  // namespace shared::zones
