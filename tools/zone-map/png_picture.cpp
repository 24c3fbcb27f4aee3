/*
 * Draws a zone map as an RGB picture and writes it to a PNG file through libpng. write_png()
 * paints each tile as a square of scale by scale pixels, then lays markers over them in a fixed
 * order, so later ones cover earlier ones where they meet. Markers take world positions, which
 * Canvas converts to pixels, and Canvas clips whatever falls outside the picture. Failure comes
 * back as a message and success as an empty string.
 */
#include "png_picture.hpp"

#include <png.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace zone_map {
namespace {

struct Colour {
  std::uint8_t r = 0, g = 0, b = 0;
};

// Indexed by tile kind, so the order must follow shared::Tile. The array type rejects extra rows,
// but a missing one would leave the last kind black without an error.
constexpr std::array<Colour, shared::Tile::count> tile_colours = {{
    {118, 170, 82},   // Ground
    {196, 168, 118},  // Road
    {58, 110, 196},   // Water
    {70, 66, 62},     // Wall
    {30, 92, 44},     // Trees
    {122, 110, 96},   // CaveFloor
    {236, 128, 40},   // Door
    {160, 132, 90},   // FloorP
    {150, 150, 160},  // FloorL
    {140, 100, 92},   // FloorX
    {96, 78, 60},     // Obstacle
    {236, 240, 246},  // Snow
    {168, 214, 236},  // Ice
    {92, 130, 170},   // IceWall
}};

constexpr Colour npc_colour{220, 40, 200};
constexpr Colour find_colour{255, 214, 0};
constexpr Colour shop_colour{30, 60, 230};
constexpr Colour s_mark_colour{255, 255, 255};
constexpr Colour o_mark_colour{0, 230, 230};

// One colour per monster kind, in kind order; bosses are drawn larger.
constexpr std::array<Colour, shared::MonsterKind::count> monster_colours = {{
    {120, 230, 80},   // slime
    {230, 140, 40},   // wolf
    {150, 80, 30},    // bear
    {230, 0, 0},      // troll
    {40, 200, 120},   // goblin
    {140, 60, 200},   // bat
    {250, 250, 210},  // skeleton
    {90, 220, 240},   // wraith
    {230, 0, 0},      // bone_dragon
    {150, 110, 190},  // yeti
    {60, 90, 230},    // frost_imp
    {230, 0, 0},      // frost_giant
    {160, 220, 255},  // frost_crystal
}};

class Canvas {
 public:
  Canvas(int width, int height) : width_(width), height_(height), pixels_(width * height * 3) {}

  void fill_rect(int x0, int y0, int w, int h, Colour c) {
    for (int y = y0; y < y0 + h; ++y) {
      for (int x = x0; x < x0 + w; ++x) put(x, y, c);
    }
  }
  // A disc (or a ring when `inner` > 0) centred on a world point, `scale` pixels per tile.
  void disc(shared::Vec2 centre, float scale, float radius, float inner, Colour c) {
    // World units to pixels: a point two and a half tiles along, at scale 16, lands at pixel 40.
    const float cx = centre.x / shared::tile_size * scale;
    const float cy = centre.y / shared::tile_size * scale;
    // The extra pixel on each side makes up for the cast, which cuts toward zero; the distance
    // test below decides what is painted.
    for (int y = static_cast<int>(cy - radius) - 1; y <= static_cast<int>(cy + radius) + 1; ++y) {
      for (int x = static_cast<int>(cx - radius) - 1; x <= static_cast<int>(cx + radius) + 1; ++x) {
        // Measured from the pixel's centre, half a pixel in from its corner.
        const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
        if (d <= radius && d >= inner) put(x, y, c);
      }
    }
  }
  void diamond(shared::Vec2 centre, float scale, float radius, Colour c) {
    const float cx = centre.x / shared::tile_size * scale;
    const float cy = centre.y / shared::tile_size * scale;
    for (int y = static_cast<int>(cy - radius); y <= static_cast<int>(cy + radius); ++y) {
      for (int x = static_cast<int>(cx - radius); x <= static_cast<int>(cx + radius); ++x) {
        if (std::fabs(x + 0.5f - cx) + std::fabs(y + 0.5f - cy) <= radius) put(x, y, c);
      }
    }
  }

  std::string save(const std::string& path) const {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width_);
    image.height = static_cast<png_uint_32>(height_);
    image.format = PNG_FORMAT_RGB;
    // The zeros ask for no conversion to 8 bits and for tightly packed rows, which is how put()
    // lays the pixels out.
    if (!png_image_write_to_file(&image, path.c_str(), 0, pixels_.data(), 0, nullptr)) {
      return std::string("could not write ") + path + ": " + image.message;
    }
    return {};
  }

 private:
  void put(int x, int y, Colour c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    // Three bytes per pixel, row by row: at width 100, pixel (2, 1) starts at byte (100 + 2) * 3 =
    // 306.
    auto* p = &pixels_[(static_cast<std::size_t>(y) * width_ + x) * 3];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
  }

  int width_;
  int height_;
  std::vector<std::uint8_t> pixels_;
};

}  // namespace

std::string write_png(const shared::Map& map, int scale, const std::string& path) {
  Canvas canvas(static_cast<int>(map.width) * scale, static_cast<int>(map.height) * scale);
  for (std::int32_t row = 0; row < static_cast<std::int32_t>(map.height); ++row) {
    for (std::int32_t col = 0; col < static_cast<std::int32_t>(map.width); ++col) {
      canvas.fill_rect(col * scale, row * scale, scale, scale, tile_colours[map.tile(col, row)]);
    }
  }
  const float s = static_cast<float>(scale);
  // A dark rim keeps light markers visible on snow.
  const auto dot = [&](shared::Vec2 pos, float radius, float inner, Colour c) {
    // The rim reaches one pixel further out and, for a ring, one pixel further in. At scale 16 an
    // S mark spans 4 to 6.4 pixels from its centre and its rim 3 to 7.4.
    canvas.disc(pos, s, radius + 1.0f, inner > 0 ? inner - 1.0f : 0, {20, 20, 20});
    canvas.disc(pos, s, radius, inner, c);
  };
  for (const auto& spawn : map.spawns) {
    // At scale 16 a boss gets a radius of 12 pixels and other monsters 5.6.
    dot(spawn.pos, s * (spawn.kind.is_boss() ? 0.75f : 0.35f), 0, monster_colours[spawn.kind]);
  }
  for (const auto pos : map.shopkeepers) dot(pos, s * 0.45f, 0, shop_colour);
  for (const auto pos : map.s_marks) dot(pos, s * 0.4f, s * 0.25f, s_mark_colour);
  for (const auto pos : map.o_marks) dot(pos, s * 0.45f, s * 0.3f, o_mark_colour);
  for (const auto& npc : map.npcs) dot(npc.pos, s * 0.5f, 0, npc_colour);
  for (const auto& find : map.finds) canvas.diamond(find.pos, s, s * 0.55f, find_colour);
  return canvas.save(path);
}

}  // namespace zone_map
