/*
 * Builds tile maps from text and answers questions about walls, sight, nearby people and routes.
 * Map::load reads the header's letters first because the grid can't be resolved without them, then
 * fills tiles and markers, and last applies the remaining header lines to the finished map. The
 * queries turn world positions into tiles with tile_index and treat places outside the map as
 * blocked. Map::routes_to records steps to a goal for the whole map, and Routes::next_waypoint
 * then walks those counts downhill, so it needs the map the routes were built from.
 */
#include "shared/map.hpp"
#include "shared/text.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <type_traits>

namespace shared {
namespace {

constexpr std::string_view white_space = " \t\n\v\f\r";

// Returns a view into s, or an empty view when there is nothing but white space.
std::string_view trim(std::string_view s) {
  const auto first = s.find_first_not_of(white_space);
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(white_space);
  return s.substr(first, last - first + 1);
}

// Lines split at newlines; a carriage return before a newline belongs to the line ending.
std::vector<std::string_view> split_lines(std::string_view text) {
  // Empty text gives no lines, while text ending in a newline gives an empty last line: "a\r\nb\n"
  // becomes "a", "b" and "".
  std::vector<std::string_view> lines;
  if (text.empty()) return lines;
  std::size_t start = 0;
  while (true) {
    const auto end = text.find('\n', start);
    if (end == std::string_view::npos) {
      // The last piece has no newline after it, so a carriage return at its end stays.
      lines.push_back(text.substr(start));
      return lines;
    }
    auto line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
}

std::vector<std::string_view> split_words(std::string_view s) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (true) {
    i = s.find_first_not_of(white_space, i);
    if (i == std::string_view::npos) return words;
    // A word that runs to the end finds no white space, and min turns that npos into the text's
    // size.
    const auto end = std::min(s.find_first_of(white_space, i), s.size());
    words.push_back(s.substr(i, end - i));
    i = end;
  }
}

// Unsigned decimal 0-255 with an optional leading "+".
std::optional<std::uint8_t> parse_u8(std::string_view s) {
  if (s.starts_with('+')) s.remove_prefix(1);
  // Also catches a lone "+", which is empty once the sign is gone.
  if (s.empty()) return std::nullopt;
  unsigned value = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Checked after each digit, so value never passes 2559 and can't overflow however long the
    // text is.
    if (value > 255) return std::nullopt;
  }
  return static_cast<std::uint8_t>(value);
}

// One Unicode scalar from the front of `s`; a malformed byte counts as one character.
char32_t next_scalar(std::string_view s, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(s[i]);
  // The lead byte's high bits give the sequence length; 0 marks a byte that can't start a
  // character.
  const std::size_t length = lead < 0x80           ? 1
                             : (lead >> 5) == 0x6  ? 2
                             : (lead >> 4) == 0xe  ? 3
                             : (lead >> 3) == 0x1e ? 4
                                                   : 0;
  constexpr char32_t replacement = 0xfffd;
  // A bad lead byte or a sequence cut off by the end uses up one byte, so callers that loop on i
  // always move forward.
  if (length == 0 || i + length > s.size()) {
    ++i;
    return lead < 0x80 ? lead : replacement;
  }
  // The mask keeps the payload bits of the lead byte: 0x1f for length 2, 0x0f for 3 and 0x07 for
  // 4. For bytes C3 A9 that gives 3, and the loop makes 3 * 64 + 41 = 233, which is "é".
  char32_t scalar = length == 1 ? lead : lead & (0x7f >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const auto cont = static_cast<unsigned char>(s[i + k]);
    if ((cont & 0xc0) != 0x80) {
      // Skips only the lead byte, so the byte that broke the sequence is read again as a possible
      // start.
      ++i;
      return replacement;
    }
    scalar = (scalar << 6) | (cont & 0x3f);
  }
  i += length;
  return scalar;
}

// The reverse of next_scalar, used to show a letter in an error: 233 becomes the bytes C3 A9.
std::string encode_utf8(char32_t c) {
  const auto byte = [](char32_t b) { return static_cast<char>(b); };
  if (c < 0x80) return {byte(c)};
  if (c < 0x800) return {byte(0xc0 | c >> 6), byte(0x80 | (c & 0x3f))};
  if (c < 0x10000) {
    return {byte(0xe0 | c >> 12), byte(0x80 | (c >> 6 & 0x3f)), byte(0x80 | (c & 0x3f))};
  }
  return {byte(0xf0 | c >> 18), byte(0x80 | (c >> 12 & 0x3f)), byte(0x80 | (c >> 6 & 0x3f)),
          byte(0x80 | (c & 0x3f))};
}

std::size_t count_scalars(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++n) next_scalar(s, i);
  return n;
}

std::optional<Tile> legend_tile(char32_t c) {
  switch (c) {
    case '.':
      return Tile::Ground;
    case ',':
      return Tile::Road;
    case '~':
      return Tile::Water;
    case '#':
      return Tile::Wall;
    case '^':
      return Tile::Trees;
    case '_':
      return Tile::CaveFloor;
    case 'p':
      return Tile::FloorP;
    case 'l':
      return Tile::FloorL;
    case 'x':
      return Tile::FloorX;
    case 'f':
      return Tile::Obstacle;
    case '*':
      return Tile::Snow;
    case 'i':
      return Tile::Ice;
    case 'I':
      return Tile::IceWall;
    default:
      break;
  }
  // "0" isn't a door, which matches the 1 to 9 range that read_exits accepts. None tells
  // place_cell to try its other meanings.
  if (c >= '1' && c <= '9') return Tile::door(static_cast<std::uint8_t>(c - '0'));
  return std::nullopt;
}

const Letter* find_letter(std::span<const Letter> letters, char32_t c) {
  // With duplicate letters the first one listed wins.
  for (const auto& l : letters) {
    if (l.letter == c) return &l;
  }
  return nullptr;
}

// Picks the floor that goes under markers from the rest of their row, so a person in a snowy row
// stands on snow. Snow wins when a row has both snow and cave floor.
Tile row_floor(std::string_view row) {
  if (row.find('*') != std::string_view::npos) return Tile::Snow;
  if (row.find('_') != std::string_view::npos) return Tile::CaveFloor;
  return Tile::Ground;
}

// Resolves one grid character, recording any marker it places.
Tile place_cell(Map& map, char32_t c, Vec2 centre, Tile floor, std::span<const Letter> npc_letters,
                std::span<const Letter> find_letters) {
  // The order decides what a character means: letters from the header override the legend, the
  // legend overrides monsters, and the fixed marks come last.
  if (const auto* npc = find_letter(npc_letters, c)) {
    map.npcs.push_back({npc->name, centre});
    return floor;
  }
  if (const auto* find = find_letter(find_letters, c)) {
    map.finds.push_back({find->name, centre});
    return floor;
  }
  if (const auto tile = legend_tile(c)) return *tile;
  // from_letter takes a char, so wider characters must not reach it: U+0141 would be cut to 0x41
  // and read as "A".
  if (c < 0x80) {
    if (const auto kind = MonsterKind::from_letter(static_cast<char>(c))) {
      map.spawns.push_back({*kind, centre});
      return floor;
    }
  }
  // "K" and "S" put plain ground beneath them whatever the row, while "o" takes the row's floor.
  switch (c) {
    case 'K':
      map.shopkeepers.push_back(centre);
      return Tile::Ground;
    case 'S':
      map.s_marks.push_back(centre);
      return Tile::Ground;
    case 'o':
      map.o_marks.push_back(centre);
      return floor;
    default:
      // An unknown character becomes a wall and raises no error.
      return Tile::Wall;
  }
}

// Doors are excluded even if they aren't solid, because door_at would report a door for anyone
// placed on one.
bool passable_for_arrival(Tile t) { return !t.is_solid() && t != Tile::Door; }

struct HeaderLetters {
  std::vector<Letter> npcs;
  std::vector<Letter> finds;
};

// Collects the npc and find lines and passes over the others, which read_header_line handles
// later.
std::expected<HeaderLetters, std::string> read_letters(std::string_view key,
                                                       std::span<const std::string_view> lines) {
  HeaderLetters letters;
  for (const auto line : lines) {
    const bool npc = line.starts_with("npc:");
    if (!npc && !line.starts_with("find:")) continue;
    const std::string_view what = npc ? "npc" : "find";
    const auto rest = line.substr(what.size() + 1);
    // Splits at the first "=", so any later one belongs to the name.
    const auto eq = rest.find('=');
    if (eq == std::string_view::npos) {
      return std::unexpected(concat(key, ": ", what, " should look like 'R = Ranger Rowan'"));
    }
    const auto letter = trim(rest.substr(0, eq));
    // Counts characters rather than bytes, so a letter outside ASCII is allowed, while an empty or
    // two-character one is refused.
    if (count_scalars(letter) != 1) {
      return std::unexpected(
          concat(key, ": ", what, " letter should be one character, in '", rest, "'"));
    }
    std::size_t i = 0;
    auto& list = npc ? letters.npcs : letters.finds;
    list.push_back({next_scalar(letter, i), std::string(trim(rest.substr(eq + 1)))});
  }
  return letters;
}

// Reports the first name that was declared but never placed. It compares names, not letters, so
// two letters sharing a name need only one of them on the grid.
std::optional<std::string> check_placed(const Map& map, std::span<const Letter> letters) {
  const auto on_map = [&](const std::string& name) {
    const auto named = [&](const NamedSpot& s) { return s.name == name; };
    return std::ranges::any_of(map.npcs, named) || std::ranges::any_of(map.finds, named);
  };
  for (const auto& l : letters) {
    if (!on_map(l.name)) {
      return concat(map.key, ": ", l.name, " ('", encode_utf8(l.letter),
                    "') isn't anywhere on the map");
    }
  }
  return std::nullopt;
}

// Reads comma-separated exits, each as four words: own door, arrow, target map, target door. An
// empty list or a trailing comma leaves an empty piece, which fails the word count.
std::optional<std::string> read_exits(Map& map, std::string_view value) {
  std::size_t start = 0;
  while (true) {
    const auto comma = value.find(',', start);
    const auto piece = trim(value.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    const auto words = split_words(piece);
    if (words.size() != 4 || (words[1] != "->" && words[1] != "=>")) {
      return concat(map.key, ": exits should look like '2 -> wolf_den 1', not '", piece, "'");
    }
    const auto door = parse_u8(words[0]);
    const auto to_door = parse_u8(words[3]);
    // parse_u8 allows 0 to 255, so the door range needs its own check.
    const auto valid = [](std::optional<std::uint8_t> d) { return d && *d >= 1 && *d <= 9; };
    if (!valid(door) || !valid(to_door)) {
      return concat(map.key, ": doors are numbered 1 to 9, in '", piece, "'");
    }
    // The last field records which arrow was used and is true for "=>".
    map.exits.push_back({*door, std::string(words[2]), *to_door, words[1] == "=>"});
    if (comma == std::string_view::npos) return std::nullopt;
    start = comma + 1;
  }
}

// Stores one header line in the map and returns an error text, or none on success. A repeated
// header overwrites the earlier value, except that exits add up.
std::optional<std::string> read_header_line(Map& map, std::string_view line) {
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) {
    return concat(map.key, ": can't understand header line '", line, "'");
  }
  const auto name = trim(line.substr(0, colon));
  const auto value = trim(line.substr(colon + 1));
  if (name == "name") {
    map.name = value;
  } else if (name == "levels") {
    map.levels = value;
  } else if (name == "safe") {
    // Any value other than "yes" leaves the map not safe.
    map.safe = value == "yes";
  } else if (name == "min_level") {
    const auto level = parse_u8(value);
    if (!level) return concat(map.key, ": min_level should be a number");
    map.min_level = *level;
  } else if (name == "after_boss") {
    const auto boss = MonsterKind::from_key(value);
    if (!boss) return concat(map.key, ": after_boss: no monster called '", value, "'");
    map.after_boss = *boss;
  } else if (name == "exits") {
    return read_exits(map, value);
  } else if (name != "npc" && name != "find") {
    return concat(map.key, ": unknown header '", name, "'");
  }
  return std::nullopt;
}

// The point-to-tile rule on both axes, as a flat index, or none outside the map.
std::optional<std::size_t> cell_index(const Map& map, float x, float y) {
  const auto col = tile_index(x);
  const auto row = tile_index(y);
  // Must come before the casts, as a negative column or row would turn into a huge index.
  if (!map.contains(col, row)) return std::nullopt;
  return static_cast<std::size_t>(row) * map.width + static_cast<std::size_t>(col);
}

float length(float x, float y) { return std::sqrt(x * x + y * y); }

// Samples one per 4 units from A to B, ending exactly at A + (B - A); stops at the first
// sample that fails.
template <typename Fails>
bool segment_is_clear(float ax, float ay, float bx, float by, Fails fails) {
  const float dx = bx - ax;
  const float dy = by - ay;
  // At least one piece, so a zero-length segment doesn't divide by zero. A length of 10 gives
  // ceil(2.5) = 3 pieces and so four samples, both ends included.
  const std::int32_t n = std::max(saturate_i32(std::ceil(length(dx, dy) / 4.0f)), 1);
  for (std::int32_t i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(n);
    if (fails(ax + dx * t, ay + dy * t)) return false;
  }
  const float t = static_cast<float>(n) / static_cast<float>(n);
  return !fails(ax + dx * t, ay + dy * t);
}

// A point outside the map blocks sight just as an opaque tile does.
bool sight_blocked(const Map& map, float x, float y) {
  const auto cell = cell_index(map, x, y);
  return !cell || map.tiles[*cell].is_opaque();
}

// The eight neighbour offsets in the order routes are searched and read.
constexpr std::array<std::array<std::int32_t, 2>, 8> neighbours = {
    {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}}};

}  // namespace

// Converting NaN or an out-of-range float to an integer is undefined in C++, so those cases are
// settled first.
std::int32_t saturate_i32(float v) {
  if (std::isnan(v)) return 0;
  // The largest int32 has no exact float, so the test uses 2^31 itself. The lower bound does fit,
  // which is why its test is strict.
  if (v >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
  if (v < -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

Vec2 tile_centre(std::int32_t col, std::int32_t row) {
  return {(static_cast<float>(col) + 0.5f) * tile_size,
          (static_cast<float>(row) + 0.5f) * tile_size};
}

// Returns either a complete map or the first error found; a map that fails part way is dropped.
std::expected<Map, std::string> Map::load(std::string_view key, std::string_view text) {
  const auto separator = text.find("\n---\n");
  if (separator == std::string_view::npos) {
    return std::unexpected(concat(key, ": no --- line between the header and the map"));
  }
  std::vector<std::string_view> lines;
  // Lines are trimmed here, which lets read_letters match prefixes at the very start of a line.
  for (const auto raw : split_lines(text.substr(0, separator))) {
    const auto line = trim(raw);
    if (!line.empty()) lines.push_back(line);
  }
  auto letters = read_letters(key, lines);
  if (!letters) return std::unexpected(std::move(letters.error()));

  // The 5 skips the separator itself: a newline, three dashes and a newline.
  Map map = parse_with_npcs(text.substr(separator + 5), letters->npcs, letters->finds);
  // Set before the checks below because their error texts begin with the key.
  map.key = key;
  for (const auto list : {&letters->npcs, &letters->finds}) {
    if (auto error = check_placed(map, *list)) return std::unexpected(std::move(*error));
  }
  for (const auto line : lines) {
    if (auto error = read_header_line(map, line)) return std::unexpected(std::move(*error));
  }
  return map;
}

// Without letters, npcs and finds stay empty.
Map Map::parse(std::string_view grid) { return parse_with_npcs(grid, {}, {}); }

Map Map::parse_with_npcs(std::string_view grid, std::span<const Letter> npc_letters,
                         std::span<const Letter> find_letters) {
  while (grid.ends_with('\n')) grid.remove_suffix(1);
  const auto rows = split_lines(grid);
  Map map;
  map.height = static_cast<std::uint32_t>(rows.size());
  // Measures bytes, so a row with multi-byte characters may make the map wider than its visible
  // columns. It is never too narrow, as each character takes at least one byte.
  for (const auto row : rows)
    map.width = std::max(map.width, static_cast<std::uint32_t>(row.size()));
  // Starting from walls closes off the ends of short rows.
  map.tiles.assign(static_cast<std::size_t>(map.width) * map.height, Tile::Wall);

  for (std::uint32_t r = 0; r < map.height; ++r) {
    const auto row = rows[r];
    const Tile floor = row_floor(row);
    std::int32_t col = 0;
    // i counts bytes and is moved by next_scalar, while col counts characters, so a multi-byte
    // letter still fills one tile.
    for (std::size_t i = 0; i < row.size(); ++col) {
      const char32_t c = next_scalar(row, i);
      const Vec2 centre = tile_centre(col, static_cast<std::int32_t>(r));
      map.tiles[static_cast<std::size_t>(r) * map.width + col] =
          place_cell(map, c, centre, floor, npc_letters, find_letters);
    }
  }
  return map;
}

// Finds a free tile beside the given door, trying below, above, right and left. If one tile of the
// door is boxed in, the scan goes on to the next tile with the same number.
std::optional<Vec2> Map::arrival_point(std::uint8_t door) const {
  for (std::int32_t row = 0; row < static_cast<std::int32_t>(height); ++row) {
    for (std::int32_t col = 0; col < static_cast<std::int32_t>(width); ++col) {
      if (tile(col, row) != Tile::door(door)) continue;
      for (const auto [dc, dr] : {std::array{0, 1}, {0, -1}, {1, 0}, {-1, 0}}) {
        if (contains(col + dc, row + dr) && passable_for_arrival(tile(col + dc, row + dr))) {
          return tile_centre(col + dc, row + dr);
        }
      }
    }
  }
  return std::nullopt;
}

Tile Map::tile_at(float x, float y) const { return tile(tile_index(x), tile_index(y)); }

std::optional<std::uint8_t> Map::door_at(float x, float y) const {
  const Tile t = tile_at(x, y);
  if (t != Tile::Door) return std::nullopt;
  return t.door_number();
}

// Results come row by row from the top, left to right within a row.
std::vector<TileCoord> Map::tiles_of(Tile wanted) const {
  std::vector<TileCoord> found;
  for (std::int32_t row = 0; row < static_cast<std::int32_t>(height); ++row) {
    for (std::int32_t col = 0; col < static_cast<std::int32_t>(width); ++col) {
      if (tile(col, row) == wanted) found.push_back({col, row});
    }
  }
  return found;
}

bool Map::box_hits_wall(float x, float y, float half) const {
  // Shrinks the box slightly so that touching a wall isn't a hit. With a tile edge at 64, a box at
  // 48 with half 16 reaches 63.999 and stays out of the next tile.
  const float e = half - 0.001f;
  const std::int32_t c0 = tile_index(x - e);
  const std::int32_t c1 = tile_index(x + e);
  const std::int32_t r0 = tile_index(y - e);
  const std::int32_t r1 = tile_index(y + e);
  // A half below 0.001 makes e negative, which can reverse the range at a tile edge; such a box
  // covers no tile.
  if (c0 > c1 || r0 > r1) return false;
  // Two opposite corners inside the map mean the whole box is inside, so the loops can index tiles
  // directly. A box partly outside counts as a hit.
  if (!contains(c0, r0) || !contains(c1, r1)) return true;
  for (std::int32_t row = r0; row <= r1; ++row) {
    const Tile* line = tiles.data() + static_cast<std::size_t>(row) * width;
    for (std::int32_t col = c0; col <= c1; ++col) {
      if (line[col].is_solid()) return true;
    }
  }
  return false;
}

// Tries each axis alone, so a box pushed diagonally into a wall still slides along it. The y test
// uses the x just settled, which keeps the two moves together from ending in a wall.
void Map::move_box(Vec2& pos, float dx, float dy, float half) const {
  if (!box_hits_wall(pos.x + dx, pos.y, half)) pos.x = pos.x + dx;
  if (!box_hits_wall(pos.x, pos.y + dy, half)) pos.y = pos.y + dy;
}

bool Map::box_path_is_clear(float from_x, float from_y, float to_x, float to_y, float half) const {
  return segment_is_clear(from_x, from_y, to_x, to_y,
                          [&](float x, float y) { return box_hits_wall(x, y, half); });
}

// Sight looks at opaque tiles along a thin line, unlike box_path_is_clear, which looks at solid
// tiles under a whole box.
bool Map::line_is_clear(float from_x, float from_y, float to_x, float to_y) const {
  return segment_is_clear(from_x, from_y, to_x, to_y,
                          [&](float x, float y) { return sight_blocked(*this, x, y); });
}

// Walks from the start along dx, dy and returns the last sample before sight is blocked. The
// direction should have length 1 for max_distance to be in world units. The start isn't tested and
// is the answer when the first sample is blocked or max_distance isn't positive.
Vec2 Map::clear_point(float x, float y, float dx, float dy, float max_distance) const {
  const std::int64_t n = saturate_i32(std::ceil(max_distance / 4.0f));
  Vec2 best{x, y};
  // A 64-bit counter can pass n even when n is the largest int32. For max_distance 10 the samples
  // lie at 4, 8 and 10.
  for (std::int64_t i = 1; i <= n; ++i) {
    const float distance = std::min(max_distance, 4.0f * static_cast<float>(i));
    const Vec2 sample{x + dx * distance, y + dy * distance};
    if (sight_blocked(*this, sample.x, sample.y)) break;
    best = sample;
  }
  return best;
}

bool Map::near_npc(std::string_view npc_name, float x, float y) const {
  return std::ranges::any_of(npcs, [&](const NamedSpot& npc) {
    // Exactly 64 units away still counts, whereas near_shop leaves out its limit of 80.
    return npc.name == npc_name && length(npc.pos.x - x, npc.pos.y - y) <= 64.0f;
  });
}

bool Map::near_any_npc(float x, float y) const {
  return std::ranges::any_of(
      npcs, [&](const NamedSpot& npc) { return length(npc.pos.x - x, npc.pos.y - y) <= 64.0f; });
}

bool Map::near_shop(float x, float y) const {
  return std::ranges::any_of(shopkeepers,
                             [&](Vec2 shop) { return length(shop.x - x, shop.y - y) < 80.0f; });
}

// Breadth-first search outward from the goal, so a tile's first count is its smallest. A diagonal
// step costs 1, the same as a straight one.
Routes Map::routes_to(float goal_x, float goal_y, float half) const {
  Routes routes;
  routes.goal = {goal_x, goal_y};
  routes.half = half;
  routes.width = static_cast<std::int32_t>(width);
  routes.height = static_cast<std::int32_t>(height);
  routes.steps.assign(tiles.size(), Routes::unreached);
  const std::int32_t goal_col = tile_index(goal_x);
  const std::int32_t goal_row = tile_index(goal_y);
  // A goal outside the map leaves all tiles unreached.
  if (!contains(goal_col, goal_row)) return routes;

  const auto index = [&](std::int32_t col, std::int32_t row) {
    return static_cast<std::size_t>(row) * width + static_cast<std::size_t>(col);
  };
  std::vector<TileCoord> queue;
  queue.reserve(tiles.size());
  // The goal's own tile isn't tested for fit, so a goal close to a wall can still be searched
  // from.
  routes.steps[index(goal_col, goal_row)] = 0;
  queue.push_back({goal_col, goal_row});
  // The vector serves as the queue, with head marking the next tile to expand. Each tile enters at
  // most once, so the reserved size is enough.
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const auto [col, row] = queue[head];
    const std::uint16_t d = routes.steps[index(col, row)];
    // Longer routes than the step counter can hold stay unreached instead of wrapping.
    if (d + 1 >= Routes::unreached) continue;
    const Vec2 here = tile_centre(col, row);
    for (const auto [dc, dr] : neighbours) {
      const std::int32_t nc = col + dc;
      const std::int32_t nr = row + dr;
      if (!contains(nc, nr) || routes.steps[index(nc, nr)] != Routes::unreached) continue;
      const Vec2 there = tile_centre(nc, nr);
      if (box_hits_wall(there.x, there.y, half)) continue;
      // A diagonal step also needs the box to fit on both tiles beside it; otherwise the route
      // would cut through a wall's corner.
      if (dc != 0 && dr != 0 &&
          (box_hits_wall(there.x, here.y, half) || box_hits_wall(here.x, there.y, half))) {
        continue;
      }
      routes.steps[index(nc, nr)] = static_cast<std::uint16_t>(d + 1);
      queue.push_back({nc, nr});
    }
  }
  return routes;
}

// Heads straight for the goal if the box can get there, and otherwise for the centre of a
// neighbouring tile that is fewer steps away.
std::optional<Vec2> Routes::next_waypoint(const Map& map, float x, float y) const {
  if (map.box_path_is_clear(x, y, goal.x, goal.y, half)) return goal;
  const auto inside = [&](std::int32_t col, std::int32_t row) {
    return col >= 0 && row >= 0 && col < width && row < height;
  };
  const auto step_at = [&](std::int32_t col, std::int32_t row) {
    return steps[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) +
                 static_cast<std::size_t>(col)];
  };
  const std::int32_t col = tile_index(x);
  const std::int32_t row = tile_index(y);
  // From outside the map or an unreached tile, any reached neighbour counts as progress, which
  // leads a stray walker back onto the route.
  const std::uint32_t here = inside(col, row) ? step_at(col, row) : unreached;

  std::optional<Vec2> best;
  std::uint32_t best_steps = 0;
  std::int32_t best_distance = 0;
  for (const auto [dc, dr] : neighbours) {
    if (!inside(col + dc, row + dr)) continue;
    const std::uint32_t s = step_at(col + dc, row + dr);
    // Drops neighbours that bring no progress, including unreached ones, since no count exceeds
    // unreached.
    if (s >= here) continue;
    const Vec2 centre = tile_centre(col + dc, row + dr);
    // Distances are cut to whole units, so 20.3 and 20.9 tie and the earlier entry in neighbours
    // is kept.
    const std::int32_t distance = saturate_i32(std::trunc(length(centre.x - x, centre.y - y)));
    if (!best || s < best_steps || (s == best_steps && distance < best_distance)) {
      best = centre;
      best_steps = s;
      best_distance = distance;
    }
  }
  // Empty when no neighbour is closer, as on the goal's own tile when the straight path is
  // blocked.
  return best;
}

}  // namespace shared
