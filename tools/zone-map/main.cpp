// Prints a built-in zone for map authors: its header, its grid and what the parser found in it,
// and optionally a picture of it.
#include <cstdio>
#include <map>
#include <string>
#include <string_view>

#include "png_picture.hpp"
#include "shared/zones.hpp"

namespace {

// Returns 2 so that callers can write return usage(); the zone list comes from the catalogue, so
// it follows the built-in zones.
int usage() {
  std::fprintf(stderr, "usage: zone-map KEY [--png FILE] [--scale PIXELS]\nzones:");
  for (const auto& source : shared::zones::catalogue()) {
    // The keys are string views, which need not end in a zero byte, hence the explicit length.
    std::fprintf(stderr, " %.*s", static_cast<int>(source.key.size()), source.key.data());
  }
  std::fprintf(stderr, "\n");
  return 2;
}

std::string tile_of(shared::Vec2 pos) {
  return "(" + std::to_string(shared::tile_index(pos.x)) + ", " +
         std::to_string(shared::tile_index(pos.y)) + ")";
}

void print_summary(const shared::Map& map) {
  std::printf("\n%s: %u x %u tiles\n", map.key.c_str(), map.width, map.height);
  for (const auto& exit : map.exits) {
    std::printf("door %u %s %s door %u\n", exit.door, exit.portal ? "=>" : "->", exit.zone.c_str(),
                exit.to_door);
  }
  // Tries door numbers 1 to 9 and prints those with an arrival point, whether or not an exit uses
  // them.
  for (std::uint8_t door = 1; door <= 9; ++door) {
    if (const auto at = map.arrival_point(door)) {
      std::printf("arrival through door %u: (%g, %g), tile %s\n", door, at->x, at->y,
                  tile_of(*at).c_str());
    }
  }
  for (const auto& npc : map.npcs)
    std::printf("npc %s at %s\n", npc.name.c_str(), tile_of(npc.pos).c_str());
  for (const auto& find : map.finds) {
    std::printf("find %s at %s\n", find.name.c_str(), tile_of(find.pos).c_str());
  }
  for (const auto pos : map.shopkeepers) std::printf("shopkeeper at %s\n", tile_of(pos).c_str());
  for (const auto pos : map.s_marks) std::printf("S mark at %s\n", tile_of(pos).c_str());
  for (const auto pos : map.o_marks) std::printf("o mark at %s\n", tile_of(pos).c_str());
  // An ordered map, so the counts come out sorted by kind key, whatever order the spawns are in.
  std::map<std::string_view, int> spawns;
  for (const auto& spawn : map.spawns) ++spawns[spawn.kind.key()];
  for (const auto& [kind, n] : spawns) {
    std::printf("%d %.*s\n", n, static_cast<int>(kind.size()), kind.data());
  }
}

}  // namespace

// Exits with 0 once the zone is printed, 1 when the picture cannot be written and 2 for a bad
// command line or an unknown zone.
int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string_view key = argv[1];
  std::string png_path;
  int scale = 16;
  for (int i = 2; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // An option given last, without its value, fails this test and ends in usage().
    if (arg == "--png" && i + 1 < argc) {
      png_path = argv[++i];
    } else if (arg == "--scale" && i + 1 < argc) {
      scale = std::stoi(argv[++i]);
      if (scale < 1 || scale > 64) return usage();
    } else {
      return usage();
    }
  }
  const auto maps = shared::zones::load_all();
  const auto sources = shared::zones::catalogue();
  for (std::size_t i = 0; i < maps.size(); ++i) {
    // One index serves both lists, so load_all() has to return its maps in catalogue order.
    if (sources[i].key != key) continue;
    std::fwrite(sources[i].text.data(), 1, sources[i].text.size(), stdout);
    print_summary(maps[i]);
    // The picture comes after the text, so a failed write still leaves the printed zone.
    if (!png_path.empty()) {
      if (const auto error = zone_map::write_png(maps[i], scale, png_path); !error.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
      }
    }
    return 0;
  }
  std::fprintf(stderr, "no zone called '%.*s'\n", static_cast<int>(key.size()), key.data());
  return usage();
}
