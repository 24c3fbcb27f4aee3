/*
 * Renders a world snapshot as rows of text: status, a resource bar while in the game, the map, the
 * nearest things and the caller's messages. The map and the nearby list both start from
 * view_origin(), so they agree on the centre and on what is visible. The map is painted onto a
 * Canvas in layers, and a later layer replaces an earlier one in the same cell. Nothing is kept
 * between calls, so the same world and view give the same rows.
 */
#include "screen.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>

#include "telegraph.hpp"
#include "values.hpp"

namespace play {
namespace {

// By tile kind number, as the zone getters report them.
constexpr char tile_symbols[] = {'.', ',', '~',  '#', '^', '_', '+',
                                 ':', ';', '\'', '&', '*', '/', '='};

constexpr char warning_symbol = '!';
constexpr char spikes_symbol = 'x';
constexpr char item_symbol = '$';
constexpr char death_pile_symbol = '%';
constexpr char shopkeeper_symbol = 'K';
constexpr char npc_symbol = 'N';
constexpr char shot_symbol = 'o';
constexpr char other_player_symbol = 'P';
constexpr char own_symbol = '@';

// Saturating, so that a wild position lands off screen instead of overflowing.
int tile_of(float coordinate) {
  // Floor instead of truncation: half a tile below zero is tile -1, where a plain cast would give
  // 0, the same as half a tile above.
  const double tile = std::floor(static_cast<double>(coordinate) / tile_size);
  // Two clamped tiles differ by at most 2,000,000,000, which still fits a 32-bit int, so
  // subtracting a view origin of ordinary size cannot overflow either.
  return static_cast<int>(std::clamp(tile, -1.0e9, 1.0e9));
}

// The tile shown in the top left cell; negative when the view reaches past the zone's left or top
// edge.
struct Origin {
  int left = 0;
  int top = 0;
};

Origin view_origin(const World& world, Viewport view) {
  const auto pos = own_position(world);
  const int x = pos ? tile_of(pos->x) : world.tiles.width / 2;
  const int y = pos ? tile_of(pos->y) : world.tiles.height / 2;
  // Puts the centre tile in column columns / 2. With 81 columns and the player on tile 100, left
  // is 100 - 40 = 60 and the player lands in column 40.
  return {x - view.columns / 2, y - view.rows / 2};
}

// The reverse of the mapping in Canvas::put(): with left 60, column 40 gives 100.5 tiles, which
// tile_of() takes back to tile 100.
engine::Vector2 cell_centre(Origin origin, int column, int row) {
  return {(static_cast<float>(origin.left + column) + 0.5f) * tile_size,
          (static_cast<float>(origin.top + row) + 0.5f) * tile_size};
}

// A grid of one-byte symbols, one string per row, written either by cell or by world position.
class Canvas {
 public:
  // A negative size becomes an empty grid. The drawing loops and the test in put() compare with
  // the same view, so they then touch no cell.
  Canvas(Viewport view, Origin origin)
      : view_(view),
        origin_(origin),
        rows_(std::max(view.rows, 0), std::string(std::max(view.columns, 0), ' ')) {}

  // Unchecked: the cell must lie inside the view, which the full-grid loops and put() make sure
  // of.
  void put_cell(int column, int row, char symbol) { rows_[row][column] = symbol; }
  void put(engine::Vector2 pos, char symbol) {
    const int column = tile_of(pos.x) - origin_.left;
    const int row = tile_of(pos.y) - origin_.top;
    // Things outside the view are dropped silently, so callers need not filter them.
    if (column >= 0 && row >= 0 && column < view_.columns && row < view_.rows) {
      put_cell(column, row, symbol);
    }
  }
  Viewport view() const { return view_; }
  Origin origin() const { return origin_; }
  // Moves the rows out, so nothing may be drawn on the canvas afterwards.
  std::vector<std::string> take() { return std::move(rows_); }

 private:
  Viewport view_;
  Origin origin_;
  std::vector<std::string> rows_;
};

// Every dictionary held as a value of a dictionary or an element of an array; others skipped.
template <class Visit>
void each_dictionary(const engine::Dictionary& dict, Visit visit) {
  for (const auto& entry : dict) {
    if (const auto d = as_dictionary(entry.value)) visit(*d);
  }
}
template <class Visit>
void each_dictionary(const engine::Array& items, Visit visit) {
  for (const auto& item : items) {
    if (const auto d = as_dictionary(item)) visit(*d);
  }
}

// A dictionary without a usable position draws nothing.
void put_at(Canvas& canvas, const engine::Dictionary& dict, char symbol) {
  if (const auto pos = vector_at(dict, "pos")) canvas.put(*pos, symbol);
}

// The dictionaries share the world's storage, so holding them copies nothing.
std::vector<engine::Dictionary> warnings(const World& world) {
  // A monster can add two shapes, a telegraph and a beam; each blast adds one.
  std::vector<engine::Dictionary> found;
  each_dictionary(world.monsters, [&](const engine::Dictionary& monster) {
    for (const char* key : {"telegraph", "beam"}) {
      if (auto t = dictionary_at(monster, key); !t.empty()) found.push_back(std::move(t));
    }
  });
  each_dictionary(world.blasts, [&](const engine::Dictionary& t) { found.push_back(t); });
  return found;
}

void draw_tiles(Canvas& canvas, const ZoneTiles& tiles) {
  const auto [left, top] = canvas.origin();
  for (int row = 0; row < canvas.view().rows; ++row) {
    for (int column = 0; column < canvas.view().columns; ++column) {
      // Near the zone's edge these coordinates can be negative or beyond its size; a negative kind
      // comes out as a blank.
      canvas.put_cell(column, row, tile_symbol(tiles.at(left + column, top + row)));
    }
  }
}

void draw_warnings(Canvas& canvas, const World& world) {
  const auto shapes = warnings(world);
  // Saves the scan of the whole grid, which otherwise tests each cell against the shapes until one
  // covers it.
  if (shapes.empty()) return;
  for (int row = 0; row < canvas.view().rows; ++row) {
    for (int column = 0; column < canvas.view().columns; ++column) {
      const auto centre = cell_centre(canvas.origin(), column, row);
      const bool covered = std::any_of(shapes.begin(), shapes.end(), [&](const auto& shape) {
        // Only the centre of the cell is tested, so a shape that merely clips a corner leaves the
        // cell unmarked.
        return telegraph_covers(shape, centre);
      });
      if (covered) canvas.put_cell(column, row, warning_symbol);
    }
  }
}

char chest_symbol(const engine::Dictionary& chest) {
  return text_at(chest, "state") == "for_you" ? 'C' : 'c';
}

// The order is the priority within a cell: monsters cover items and chests, other players cover
// monsters, and the own player is drawn last so that nothing hides it.
void draw_things(Canvas& canvas, const World& world) {
  each_dictionary(world.spikes, [&](const engine::Dictionary& spike) {
    if (flag_at(spike, "up")) put_at(canvas, spike, spikes_symbol);
  });
  each_dictionary(world.ground_items, [&](const auto& item) { put_at(canvas, item, item_symbol); });
  each_dictionary(world.chests,
                  [&](const auto& chest) { put_at(canvas, chest, chest_symbol(chest)); });
  if (flag_at(world.death_pile, "here")) put_at(canvas, world.death_pile, death_pile_symbol);
  for (const auto pos : world.shopkeepers) canvas.put(pos, shopkeeper_symbol);
  each_dictionary(world.npcs, [&](const auto& npc) { put_at(canvas, npc, npc_symbol); });
  each_dictionary(world.shots, [&](const auto& shot) { put_at(canvas, shot, shot_symbol); });
  each_dictionary(world.monsters,
                  [&](const auto& monster) { put_at(canvas, monster, monster_symbol(monster)); });
  each_dictionary(world.others,
                  [&](const auto& other) { put_at(canvas, other, other_player_symbol); });
  put_at(canvas, world.local, own_symbol);
}

std::string seconds_text(double seconds) { return fixed(seconds, 1) + " s"; }

std::string health_text(const engine::Dictionary& dict) {
  return std::to_string(integer_at(dict, "hp")) + "/" + std::to_string(integer_at(dict, "max_hp"));
}

std::string zone_text(const engine::Dictionary& zone) {
  std::string text = text_at(zone, "name");
  if (text.empty()) text = "?";
  if (const auto levels = text_at(zone, "levels"); !levels.empty()) text += " [" + levels + "]";
  return text;
}

// Slot 2 with 1.5 seconds left reads "2 name (1.5 s)"; without a wait the brackets are left out.
std::string ability_text(std::size_t slot, const engine::Dictionary& ability) {
  std::string text = std::to_string(slot) + " " + text_at(ability, "name");
  if (const double wait = number_at(ability, "cooldown"); wait > 0.0) {
    text += " (" + seconds_text(wait) + ")";
  }
  return text;
}

// A candidate for the nearby list, carrying the same symbol as on the map so that a line can be
// matched to its cell.
struct Thing {
  char symbol = ' ';
  std::string text;
  engine::Vector2 pos;
};

std::string monster_text(const engine::Dictionary& monster) {
  std::string text = text_at(monster, "name") + " " + health_text(monster);
  if (flag_at(monster, "boss")) text += " boss";
  for (const char* state : {"attacking", "dazed", "asleep", "slowed", "furious", "shielded"}) {
    if (flag_at(monster, state)) text += std::string(" ") + state;
  }
  // Looked up separately, so a monster with both gets two warning notes.
  for (const char* key : {"telegraph", "beam"}) {
    const auto t = dictionary_at(monster, key);
    if (!t.empty()) text += " [" + text_at(t, "shape") + " warning]";
  }
  return text;
}

std::string chest_text(const engine::Dictionary& chest) {
  const auto state = text_at(chest, "state");
  if (state == "for_you") return "chest for you";
  if (state == "opened") return "chest, opened";
  // Any state other than the two above ends up here.
  return "chest, not for you";
}

// Leaves out spikes, shots and the own player, which appear only on the map. The order of adding
// matters: nearby_lines() keeps it among things equally far away, so monsters come first.
std::vector<Thing> things_on_screen(const World& world) {
  std::vector<Thing> things;
  const auto add = [&](const engine::Dictionary& dict, char symbol, std::string text) {
    if (const auto pos = vector_at(dict, "pos")) things.push_back({symbol, std::move(text), *pos});
  };
  each_dictionary(world.monsters,
                  [&](const auto& m) { add(m, monster_symbol(m), monster_text(m)); });
  each_dictionary(world.others, [&](const auto& p) {
    add(p, other_player_symbol,
        text_at(p, "name") + " Lv " + std::to_string(integer_at(p, "level")) + " HP " +
            health_text(p));
  });
  each_dictionary(world.npcs, [&](const auto& npc) {
    const auto marker = text_at(npc, "marker");
    add(npc, npc_symbol, text_at(npc, "name") + (marker.empty() ? "" : " " + marker));
  });
  each_dictionary(world.chests, [&](const auto& c) { add(c, chest_symbol(c), chest_text(c)); });
  each_dictionary(world.ground_items, [&](const auto& item) {
    add(item, item_symbol,
        text_at(item, "name") + " x" + std::to_string(integer_at(item, "count")));
  });
  if (flag_at(world.death_pile, "here"))
    add(world.death_pile, death_pile_symbol, "your death pile");
  for (const auto pos : world.shopkeepers) things.push_back({shopkeeper_symbol, "shopkeeper", pos});
  return things;
}

std::string offset_text(int dx, int dy) {
  // Negative numbers bring their own sign and zero has none, as in "(+3,-2)" or "(0,+1)".
  const auto signed_text = [](int n) { return (n > 0 ? "+" : "") + std::to_string(n); };
  return "(" + signed_text(dx) + "," + signed_text(dy) + ")";
}

}  // namespace

char tile_symbol(std::int32_t kind) {
  if (kind < 0) return ' ';
  // The table has 14 entries, numbered 0 to 13, so kind 14 gives '?' instead of reading past the
  // end.
  if (kind >= static_cast<std::int32_t>(std::size(tile_symbols))) return '?';
  return tile_symbols[kind];
}

// Uses the first letter of the last word: "Cave Spider" becomes 's', or 'S' for a boss. Without a
// usable letter it is 'm', boss or not.
char monster_symbol(const engine::Dictionary& monster) {
  const auto name = text_at(monster, "name");
  const auto start = name.find_last_of(' ');
  // For a name ending in a space, start + 1 equals the size, where std::string yields a null
  // character; the letter test below then picks 'm'.
  const char first = name.empty() ? 'm' : name[start == std::string::npos ? 0 : start + 1];
  if (!std::isalpha(static_cast<unsigned char>(first))) return 'm';
  const auto letter = static_cast<unsigned char>(first);
  return static_cast<char>(flag_at(monster, "boss") ? std::toupper(letter) : std::tolower(letter));
}

std::vector<std::string> draw_map(const World& world, Viewport view) {
  Canvas canvas(view, view_origin(world, view));
  draw_tiles(canvas, world.tiles);
  draw_warnings(canvas, world);
  draw_things(canvas, world);
  return canvas.take();
}

std::string status_line(const World& world) {
  // The first matching cause wins, so a refusal reason hides a lost connection. The interactive
  // session also uses this text as its last words.
  if (!world.in_game) {
    if (!world.rejected_reason.empty()) return "refused: " + world.rejected_reason;
    if (world.lost) return "connection lost";
    if (world.connecting) return "connecting...";
    return "not connected";
  }
  const auto& me = world.local;
  std::string line = "HP " + health_text(me) + " | Lv " + std::to_string(integer_at(me, "level")) +
                     " | " + zone_text(world.zone_info) + " | ping " +
                     std::to_string(std::lround(world.ping_ms)) + " ms";
  if (const auto name = text_at(me, "name"); !name.empty()) line += " | " + name;
  // A missing field counts as alive, so incomplete data does not announce a death.
  if (!flag_at(me, "alive", true)) {
    line += " | DEAD, back in " + seconds_text(number_at(me, "respawn_seconds"));
  }
  return line;
}

std::string bar_line(const World& world) {
  const auto& sheet = world.character;
  std::string line = "gold " + std::to_string(integer_at(sheet, "gold")) + " | xp " +
                     std::to_string(integer_at(sheet, "xp")) + "/" +
                     std::to_string(integer_at(sheet, "xp_next"));
  const double potion_wait = number_at(world.local, "potion_wait");
  line += " | potion " + (potion_wait > 0.0 ? seconds_text(potion_wait) : std::string("ready"));
  // A missing charge counts as full, and the clamp keeps the figure between 0% and 100%; 0.456
  // shows as 46%.
  const double charge = std::clamp(number_at(world.local, "dash_charge", 1.0), 0.0, 1.0);
  line += " | dash " + std::to_string(std::lround(charge * 100)) + "%";
  std::size_t slot = 0;
  for (const auto& item : world.abilities) {
    // Counted before the test for an empty entry, so later abilities keep their numbers: with the
    // second one empty, the bar shows 1, 3 and 4.
    ++slot;
    const auto ability = as_dictionary(item);
    if (ability && !ability->empty()) line += " | " + ability_text(slot, *ability);
  }
  return line;
}

std::vector<std::string> nearby_lines(const World& world, Viewport view, std::size_t limit) {
  const auto origin = view_origin(world, view);
  // Adding back the half that view_origin() subtracted gives the centre tile, the player's own
  // when the position is known.
  const int centre_x = origin.left + view.columns / 2;
  const int centre_y = origin.top + view.rows / 2;
  struct Placed {
    int dx, dy;
    // Points into the vector of things, which must stay unchanged while the placed entries are in
    // use.
    const Thing* thing;
  };
  const auto things = things_on_screen(world);
  std::vector<Placed> placed;
  for (const auto& thing : things) {
    const int dx = tile_of(thing.pos.x) - centre_x;
    const int dy = tile_of(thing.pos.y) - centre_y;
    // The same bounds as Canvas::put(): with 80 columns, dx runs from -40 to 39.
    const bool visible = dx + view.columns / 2 >= 0 && dx + view.columns / 2 < view.columns &&
                         dy + view.rows / 2 >= 0 && dy + view.rows / 2 < view.rows;
    if (visible) placed.push_back({dx, dy, &thing});
  }
  // Distance is the larger of the two offsets, so (3,-2) and (0,3) both count as 3. The stable
  // sort keeps such ties in the order they were added, which stops lines from swapping places
  // needlessly between draws.
  std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
    return std::max(std::abs(a.dx), std::abs(a.dy)) < std::max(std::abs(b.dx), std::abs(b.dy));
  });
  std::vector<std::string> lines;
  for (const auto& p : placed) {
    // Tested before adding, so a limit of 0 gives an empty list.
    if (lines.size() == limit) break;
    lines.push_back(std::string(1, p.thing->symbol) + " " + p.thing->text + " " +
                    offset_text(p.dx, p.dy));
  }
  return lines;
}

// The number of lines varies: the bar appears only in the game and the nearby list may be shorter
// than its limit. A caller that fits the picture to a terminal has to reserve room for the largest
// case.
std::vector<std::string> draw_screen(const World& world, Viewport view,
                                     std::span<const std::string> messages,
                                     std::size_t nearby_limit) {
  std::vector<std::string> lines{status_line(world)};
  if (world.in_game) lines.push_back(bar_line(world));
  for (auto& row : draw_map(world, view)) lines.push_back(std::move(row));
  for (auto& line : nearby_lines(world, view, nearby_limit)) lines.push_back(std::move(line));
  lines.insert(lines.end(), messages.begin(), messages.end());
  return lines;
}

}  // namespace play
