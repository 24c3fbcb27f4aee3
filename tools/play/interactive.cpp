/*
 * Runs the interactive loop: a pass reads keys, sends the resulting input, advances the engine one
 * frame, takes a new snapshot of the world and logs new messages, and every second pass draws. Key
 * handlers and aiming run before the snapshot, so they judge distances by the world of the
 * previous pass. A handler ends the session by setting end_, which is looked at only between
 * passes, so the current pass still finishes.
 */
#include "interactive.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <deque>
#include <optional>
#include <vector>

#include "messages.hpp"
#include "screen.hpp"
#include "session.hpp"
#include "values.hpp"
#include "world.hpp"

namespace play {
namespace {

// Terminals send no key releases: a movement key holds its axis this long after each press
// (longer than the usual gap before a held key starts repeating).
constexpr double hold_seconds = 0.55;
// In world units: a monster six tiles away or further is not aimed at.
constexpr double aim_range = 6 * tile_size;
constexpr int frames_per_draw = 2;
constexpr std::size_t log_lines = 5;
constexpr std::size_t nearby_limit = 4;
constexpr char ctrl_c = 3;
constexpr char help_line[] =
    "WASD/arrows move  space attack  e dash  1-4 ability  q potion  t talk  o chest  x quit";

// Keeps references to the client, the terminal and the stop flag, so all three must outlive it.
class InteractiveSession {
 public:
  InteractiveSession(Client& client, RawTerminal& terminal, const std::atomic<bool>& stop)
      : client_(client), terminal_(terminal), stop_(stop) {}

  InteractiveEnd run() {
    FramePacer pacer;
    for (long frame = 0; !stop_ && !end_; ++frame) {
      const double delta = pacer.next();
      const double t = pacer.elapsed();
      for (const auto& key : terminal_.read_keys()) press(key, t);
      send_controls(t);
      client_.frame(delta);
      world_ = gather_world(client_, tiles_);
      // Names are stored before the messages are worded, so an event about something in this very
      // snapshot can already name it.
      names_.remember(world_);
      for (auto& line : take_messages(client_, names_, counts_)) log(std::move(line));
      follow_connection(t);
      end_talk_when_away();
      if (frame % frames_per_draw == 0) draw();
    }
    client_.call("leave_server");
    // Only a stop request gets here with end_ still empty.
    if (!end_) end_ = InteractiveEnd{reached_game_ ? 0 : 1, "play: stopped"};
    return *end_;
  }

 private:
  void log(std::string line) {
    log_.push_back(std::move(line));
    while (log_.size() > log_lines) log_.pop_front();
  }

  // Before the game is reached, being outside it is normal until a refusal, a loss or the login
  // timeout. Once it has been reached, a single snapshot outside the game ends the session.
  void follow_connection(double t) {
    if (world_.in_game) {
      reached_game_ = true;
      return;
    }
    if (reached_game_) {
      end_ = InteractiveEnd{1, "play: " + status_line(world_)};
    } else if (!world_.rejected_reason.empty() || world_.lost) {
      end_ = InteractiveEnd{1, "play: " + status_line(world_)};
    } else if (t > login_timeout_seconds) {
      end_ = InteractiveEnd{1, "play: no answer from the server"};
    }
  }

  void press(const Key& key, double t) {
    if (key.kind == Key::Kind::Escape) return quit();
    if (key.kind == Key::Kind::Arrow) return move(key.dx, key.dy, key.shift, t);
    const char c = key.ch;
    // Letters are matched in lower case, and an upper-case one counts as shift: 'W' walks up and
    // also asks for a dash.
    const auto lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool shifted = std::isupper(static_cast<unsigned char>(c)) != 0;
    switch (lower) {
      case 'w':
        return move(0, -1, shifted, t);
      case 's':
        return move(0, 1, shifted, t);
      case 'a':
        return move(-1, 0, shifted, t);
      case 'd':
        return move(1, 0, shifted, t);
      case ' ':
        attack_ = true;
        return;
      case 'e':
        dash_ = true;
        return;
      case '1':
      case '2':
      case '3':
      case '4':
        // The digit's character code minus that of '0' gives the number itself, so key 3 sends the
        // integer 3.
        client_.call("use_ability", {lower - '0'});
        return;
      case 'q':
        return drink();
      case 't':
        return talk();
      case 'o':
        return open_chest();
      case 'x':
        return quit();
      default:
        if (c == ctrl_c) quit();
    }
  }

  void quit() { end_ = InteractiveEnd{reached_game_ ? 0 : 1, "play: left the game"}; }

  // Each axis has its own expiry, so w followed by d within 0.55 s walks diagonally, while s after
  // w replaces the direction on the same axis at once.
  void move(int dx, int dy, bool dash, double t) {
    if (dx != 0) {
      dir_x_ = dx;
      hold_x_until_ = t + hold_seconds;
    }
    if (dy != 0) {
      dir_y_ = dy;
      hold_y_until_ = t + hold_seconds;
    }
    // Combined with the earlier value, so an unshifted key later in the same batch does not cancel
    // a dash.
    dash_ = dash_ || dash;
  }

  void send_controls(double t) {
    const int dx = t < hold_x_until_ ? dir_x_ : 0;
    const int dy = t < hold_y_until_ ? dir_y_ : 0;
    client_.call("set_input", {dx, dy, attack_, dash_});
    // Attack and dash go out in a single set_input per press, whereas movement is sent again each
    // pass until its hold runs out.
    attack_ = dash_ = false;
    if (dx != 0 || dy != 0) facing_ = {static_cast<float>(dx), static_cast<float>(dy)};
    aim();
  }

  // At the nearest monster in reach, else where the player last walked.
  void aim() {
    const auto me = own_position(world_);
    const auto monster = me ? nearest_monster(world_, *me) : std::nullopt;
    // At distance 0 there is no direction to aim in, so that case falls through to the facing.
    if (monster && monster->distance < aim_range && monster->distance > 0.0) {
      client_.call("set_aim",
                   {std::atan2(monster->pos.y - me->y, monster->pos.x - me->x), monster->distance});
    } else {
      // The starting facing (0, 1) gives an angle of pi/2, which is down, since y grows downwards
      // as the 's' key shows.
      client_.call("set_aim", {std::atan2(facing_.y, facing_.x), static_cast<double>(tile_size)});
    }
  }

  void drink() {
    log(client_.flag("drink_potion", {-1}) ? "you drink a potion" : "no potion to drink");
  }

  void talk() {
    // The same key starts and ends a talk.
    if (talking_to_) return end_talk();
    const auto me = own_position(world_);
    const auto npc = me ? nearest_npc(world_, *me) : std::nullopt;
    if (!npc || npc->distance > client_.number("get_talk_range")) {
      log("nobody near enough to talk to");
      return;
    }
    talking_to_ = text_at(npc->thing, "name");
    client_.call("set_talking", {true});
    const auto quests = client_.array("get_npc_quests", {*talking_to_});
    talk_lines_ = {*talking_to_ + (quests.empty() ? ": nothing for you now" : ":")};
    for (auto& line : quest_lines(quests)) talk_lines_.push_back(std::move(line));
  }

  void end_talk() {
    client_.call("set_talking", {false});
    talking_to_.reset();
    talk_lines_.clear();
  }

  // Finds the partner again by name in the new snapshot. The talk therefore also ends when that
  // NPC has left the snapshot or the player's own position is unknown, not just when the range is
  // exceeded.
  void end_talk_when_away() {
    if (!talking_to_) return;
    const auto me = own_position(world_);
    const double range = client_.number("get_talk_range");
    for (const auto& item : world_.npcs) {
      const auto npc = as_dictionary(item);
      const auto pos = npc ? vector_at(*npc, "pos") : std::nullopt;
      if (me && pos && text_at(*npc, "name") == *talking_to_ && distance(*me, *pos) <= range)
        return;
    }
    end_talk();
  }

  void open_chest() {
    const auto me = own_position(world_);
    const auto chest = me ? nearest_closed_chest(world_, *me) : std::nullopt;
    if (!chest || chest->distance > client_.number("get_chest_range")) {
      log("no chest in reach");
      return;
    }
    client_.call("open_chest", {chest->id});
    log("you open the chest");
  }

  void draw() {
    const auto [columns, rows] = terminal_.size();
    // Status and bar, the nearby list, the log, the talk and the help line: 2 + 4 + 5 + 0 + 1 = 12
    // without a talk, so a terminal of 24 rows leaves 12 for the map. The lower bound of 5 map
    // rows wins on small terminals.
    const int fixed_lines = 2 + static_cast<int>(nearby_limit + log_lines + talk_lines_.size()) + 1;
    const Viewport view{std::clamp(columns, 10, 400), std::clamp(rows - fixed_lines, 5, 200)};
    std::vector<std::string> messages(talk_lines_.begin(), talk_lines_.end());
    messages.insert(messages.end(), log_.begin(), log_.end());
    auto lines = draw_screen(world_, view, messages, nearby_limit);
    lines.push_back(help_line);
    terminal_.draw(lines);
  }

  Client& client_;
  RawTerminal& terminal_;
  const std::atomic<bool>& stop_;
  ZoneTiles tiles_;
  World world_;
  std::deque<std::string> log_;
  NameMemory names_;
  MessageCounts counts_;
  std::optional<InteractiveEnd> end_;
  // Set on the first snapshot in the game and never reset; it decides the exit status and how
  // follow_connection() reads a missing game.
  bool reached_game_ = false;
  int dir_x_ = 0;
  int dir_y_ = 0;
  // On the pacer's elapsed time. Zero means released, because no elapsed time is below it.
  double hold_x_until_ = 0.0;
  double hold_y_until_ = 0.0;
  bool attack_ = false;
  bool dash_ = false;
  engine::Vector2 facing_{0.0f, 1.0f};
  std::optional<std::string> talking_to_;
  std::vector<std::string> talk_lines_;
};

}  // namespace

InteractiveEnd run_interactive(Client& client, RawTerminal& terminal,
                               const std::atomic<bool>& stop) {
  return InteractiveSession(client, terminal, stop).run();
}

}  // namespace play
