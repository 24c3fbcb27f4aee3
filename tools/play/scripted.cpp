/*
 * Drives one unattended game session against a client and reports on it as text. A first loop runs
 * client frames until the world says the player is in the game. A second loop then takes a
 * snapshot per frame, collects messages, tracks the player's movement, picks one goal, sends the
 * input, fires the timed actions and runs the next client frame. The steps share state in the
 * session object, so their order matters: tracking reads the goal chosen a frame earlier, and
 * aiming uses the position tracking has just stored. Text lines queue up and are written with each
 * screen.
 */
#include "scripted.hpp"

#include <array>
#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "messages.hpp"
#include "screen.hpp"
#include "session.hpp"
#include "values.hpp"
#include "world.hpp"

namespace play {
namespace {

constexpr Viewport screen_view{48, 15};
constexpr std::size_t nearby_limit = 6;
// Monsters nearer than this are fought, closed chests nearer than this fetched, NPCs nearer
// than this visited once.
constexpr double fight_range = 6 * tile_size;
constexpr double chest_range_to_walk = 10 * tile_size;
constexpr double npc_range_to_walk = 8 * tile_size;
// Close enough to swing at a monster.
constexpr double swing_range = 40.0;
constexpr int frames_between_swings = 10;
// Closer than this on an axis counts as there, so the walk does not jitter around a target.
constexpr double arrive_slack = 6.0;
constexpr double wander_leg_seconds = 1.5;
// A wander leg that moves less than this in half a second has hit something and turns.
constexpr double stuck_distance = 4.0;
constexpr double stuck_check_seconds = 0.5;
constexpr double talk_seconds = 1.0;
// With nothing in reach the walk still swings now and then.
constexpr int frames_between_air_swings = 45;
// A walk to a door that gets stuck wanders this long before trying again.
constexpr double door_pause_seconds = 3.0;
constexpr std::int32_t door_tile = 6;
// A potion is drunk when health falls to this share, at most once in the wait between them.
constexpr double hurt_share = 0.6;
constexpr double potion_wait_seconds = 5.0;
// One-off actions, at these shares of the session (the potion only if none was drunk before).
constexpr double potion_at = 0.3;
constexpr double dash_at = 0.5;
constexpr double ability_at = 0.6;
constexpr double chat_at_seconds = 1.0;

// Neighbouring entries are 45 degrees apart, going round in order; next_wander_leg relies on that
// spacing for its turns.
constexpr std::array<std::array<int, 2>, 8> wander_directions{
    {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}}};

// Turns an offset on one axis into -1, 0 or 1. With a slack of 6, going from 100 to 105 gives 0
// and from 100 to 107 gives 1.
int toward(double from, double to) {
  if (to - from > arrive_slack) return 1;
  if (from - to > arrive_slack) return -1;
  return 0;
}

// The centre of the nearest door tile.
std::optional<engine::Vector2> nearest_door(const ZoneTiles& tiles, engine::Vector2 from) {
  std::optional<engine::Vector2> best;
  double best_distance = 0.0;
  for (int y = 0; y < tiles.height; ++y) {
    for (int x = 0; x < tiles.width; ++x) {
      if (tiles.at(x, y) != door_tile) continue;
      // The half tile moves the point from the tile's corner to its middle: column 2 gives 2.5
      // tile widths.
      const engine::Vector2 centre{(x + 0.5f) * tile_size, (y + 0.5f) * tile_size};
      const double d = distance(from, centre);
      // The strict comparison keeps the first door found, in row order, when two are equally far.
      if (!best || d < best_distance) {
        best = centre;
        best_distance = d;
      }
    }
  }
  return best;
}

// What decide chose for the frame. Only Wander and Door change later behaviour, through the stuck
// check in follow_position; standing still in a fight must not count as stuck.
enum class Goal { None, Fight, Chest, Npc, Door, Wander };

// One frame's input. The aim is kept as a point in the world, which apply turns into an angle and
// a length; without a point the aim is left as it was.
struct Controls {
  int dx = 0;
  int dy = 0;
  bool attack = false;
  bool dash = false;
  std::optional<engine::Vector2> aim_at;
};

std::string position_text(engine::Vector2 pos) {
  return "(" + fixed(pos.x, 0) + ", " + fixed(pos.y, 0) + ")";
}

// Holds the state of one session from login to summary. The client, options, output and stop flag
// are references, so they must outlive it; the name is its own copy.
class ScriptedSession {
 public:
  ScriptedSession(Client& client, const Options& options, std::string name, std::ostream& out,
                  const std::atomic<bool>& stop)
      : client_(client), options_(options), out_(out), stop_(stop), name_(std::move(name)) {}

  // A failed or stopped login returns 1 without a summary. Once in the game, a stop or the end of
  // the time returns 0 and only a lost connection returns 1. Messages gathered since the last
  // screen are printed before the summary.
  int run() {
    out_ << "play: logging in to " << options_.server << " as " << name_ << '\n';
    if (!wait_for_game()) return 1;
    play();
    client_.call("leave_server");
    print_pending();
    print_summary();
    return lost_ ? 1 : 0;
  }

 private:
  bool wait_for_game() {
    FramePacer pacer;
    // Counting from 1 puts the first status line after 30 frames, about a second, rather than at
    // once.
    for (long frame = 1; !stop_; ++frame) {
      client_.frame(pacer.next());
      const auto world = gather_world(client_, tiles_);
      // Tested before refusal and timeout, so a login that succeeds on the very last frame still
      // counts.
      if (world.in_game) return true;
      const bool refused = !world.rejected_reason.empty();
      if (refused || world.lost || pacer.elapsed() > login_timeout_seconds) {
        out_ << "play: "
             << (refused || world.lost ? status_line(world) : "no answer from the server") << '\n';
        for (const auto& line : client_.take_output()) out_ << "engine: " << line << '\n';
        return false;
      }
      if (frame % static_cast<long>(frames_per_second) == 0) out_ << status_line(world) << '\n';
    }
    out_ << "play: stopped before entering the game\n";
    return false;
  }

  void play() {
    id_ = client_.integer("get_my_id", {}, -1);
    // A fresh pacer, so the time spent logging in is not taken from the session's seconds.
    FramePacer pacer;
    for (long frame = 0; !stop_; ++frame) {
      const double t = pacer.elapsed();
      if (t >= options_.seconds) break;
      const auto world = gather_world(client_, tiles_);
      if (!world.in_game) {
        lost_ = true;
        out_ << "play: " << status_line(world) << '\n';
        break;
      }
      // Names are stored before messages are taken, so names_ already covers this snapshot when
      // take_messages receives it.
      names_.remember(world);
      for (auto& line : take_messages(client_, names_, counts_))
        pending_.push_back(std::move(line));
      // Must come before decide and apply: it may turn the wander leg or pause the doors, and it
      // sets the last_pos_ that apply aims from.
      follow_position(world, t);
      apply(decide(world, t, frame));
      one_offs(world, t);
      if (frame % static_cast<long>(frames_per_second) == 0) print_screen(world, t);
      client_.frame(pacer.next());
    }
    played_seconds_ = pacer.elapsed();
  }

  void follow_position(const World& world, double t) {
    // A new zone starts the walk afresh: the jump through the door is no walking.
    if (const auto zone = text_at(world.zone_info, "name"); zone != zone_name_) {
      // The first zone has no earlier name, so it is counted but not announced.
      if (!zone_name_.empty()) pending_.push_back("you enter " + zone);
      zone_name_ = zone;
      ++zones_seen_;
      last_pos_.reset();
      stuck_check_pos_.reset();
    }
    const auto pos = own_position(world);
    if (!pos) return;
    if (!first_pos_) first_pos_ = *pos;
    if (last_pos_) travelled_ += distance(*last_pos_, *pos);
    last_pos_ = *pos;
    // Compares positions half a second apart instead of frame by frame, where even a normal step
    // could be shorter than the limit. Moving 3 units between checks is stuck, 5 is not. goal_
    // still holds the previous frame's choice here, the one that caused the movement.
    if (t - stuck_check_time_ >= stuck_check_seconds) {
      const bool stuck = stuck_check_pos_ && distance(*stuck_check_pos_, *pos) < stuck_distance;
      if (stuck && goal_ == Goal::Wander) next_wander_leg(t);
      // Until this time decide skips doors and falls through to wandering: stuck at 12 s means no
      // door before 15 s.
      if (stuck && goal_ == Goal::Door) doors_resume_at_ = t + door_pause_seconds;
      stuck_check_pos_ = *pos;
      stuck_check_time_ = t;
    }
  }

  bool door_ahead(const ZoneTiles& tiles, engine::Vector2 me) const {
    const auto [dx, dy] = wander_directions[wander_index_];
    // Rounding down rather than cutting off the fraction keeps a slightly negative position in
    // tile -1 instead of tile 0.
    const int x = static_cast<int>(std::floor(me.x / tile_size)) + dx;
    const int y = static_cast<int>(std::floor(me.y / tile_size)) + dy;
    return tiles.at(x, y) == door_tile;
  }

  void next_wander_leg(double t) {
    // Three steps of 45 degrees make a turn of 135. As 3 and 8 share no factor, the index runs 0,
    // 3, 6, 1, 4, 7, 2, 5 and tries each direction before repeating one.
    wander_index_ = (wander_index_ + 3) % wander_directions.size();
    leg_started_ = t;
  }

  Controls walk_to(engine::Vector2 from, engine::Vector2 to) {
    // Each axis is steered on its own, so an offset of (50, 3) walks straight along x while still
    // aiming at the exact target.
    return {toward(from.x, to.x), toward(from.y, to.y), false, false, to};
  }

  // Picks the first goal that applies, in the order fight, chest, NPC, door, wander. Without a
  // position it returns empty controls, which makes the player stand still.
  Controls decide(const World& world, double t, long frame) {
    const auto me = own_position(world);
    goal_ = Goal::None;
    if (!me) return {};
    if (const auto monster = nearest_monster(world, *me);
        monster && monster->distance < fight_range) {
      goal_ = Goal::Fight;
      auto controls = walk_to(*me, monster->pos);
      // Movement stops within 40 units, but swings start at 80, so the player already attacks
      // while closing in. One frame in ten swings, about three a second.
      if (monster->distance <= swing_range) controls.dx = controls.dy = 0;
      controls.attack = monster->distance <= swing_range * 2 && frame % frames_between_swings == 0;
      return controls;
    }
    // Leaving out chests already asked for keeps the walk from returning to one that still shows
    // as closed.
    if (const auto chest = nearest_closed_chest(world, *me);
        chest && chest->distance < chest_range_to_walk && !opened_.contains(chest->id)) {
      goal_ = Goal::Chest;
      return walk_to(*me, chest->pos);
    }
    if (const auto npc = nearest_npc(world, *me); npc && npc->distance < npc_range_to_walk &&
                                                  !talked_.contains(text_at(npc->thing, "name"))) {
      goal_ = Goal::Npc;
      return walk_to(*me, npc->pos);
    }
    // Nothing to fight in a safe zone: head out through a door.
    if (const auto door = nearest_door(world.tiles, *me);
        door && flag_at(world.zone_info, "safe") && t >= doors_resume_at_) {
      goal_ = Goal::Door;
      return walk_to(*me, *door);
    }
    goal_ = Goal::Wander;
    // The leg's clock also runs during other goals, so wandering after a long fight starts with a
    // turn.
    if (t - leg_started_ >= wander_leg_seconds) next_wander_leg(t);
    // Out of town the walk stays in the zone: it turns before a door.
    for (std::size_t turns = 0; turns < wander_directions.size() && door_ahead(world.tiles, *me);
         ++turns) {
      next_wander_leg(t);
    }
    const auto [dx, dy] = wander_directions[wander_index_];
    const bool swing = frame % frames_between_air_swings == 0;
    // Aims one tile ahead in the walking direction, so the air swings go the way the player moves.
    return {dx, dy, swing, false, engine::Vector2{me->x + dx * tile_size, me->y + dy * tile_size}};
  }

  void apply(Controls controls) {
    // one_offs sets this flag after the frame's input has gone out, so the dash is sent with the
    // next frame, and clearing it here limits it to that one.
    if (dash_now_) {
      controls.dash = true;
      dash_now_ = false;
    }
    swings_ += controls.attack ? 1 : 0;
    client_.call("set_input", {controls.dx, controls.dy, controls.attack, controls.dash});
    if (controls.aim_at && last_pos_) {
      const double ax = controls.aim_at->x - last_pos_->x;
      const double ay = controls.aim_at->y - last_pos_->y;
      // A target exactly on the player has no direction, so the previous aim stays.
      if (ax != 0.0 || ay != 0.0) {
        client_.call("set_aim", {std::atan2(ay, ax), std::max(1.0, std::hypot(ax, ay))});
      }
    }
  }

  void one_offs(const World& world, double t) {
    if (!said_hello_ && t >= chat_at_seconds) {
      client_.call("say", {"everyone", "", "hello from " + name_});
      said_hello_ = true;
      pending_.push_back("you say: hello from " + name_);
    }
    const auto hp = static_cast<double>(integer_at(world.local, "hp"));
    const auto max_hp = static_cast<double>(integer_at(world.local, "max_hp"));
    const bool hurt = hp > 0 && hp <= max_hp * hurt_share;
    // When hurt, drinks at once the first time and then after each 5 s wait. Otherwise it drinks
    // only if none was tried before, at 30% of the session: 18 s into 60. With 200 maximum health,
    // hurt means 120 or less.
    const bool due = hurt ? !last_potion_ || t - *last_potion_ >= potion_wait_seconds
                          : !last_potion_ && t >= options_.seconds * potion_at;
    if (due) {
      // Set before the answer is known, so a refused potion also starts the wait instead of being
      // asked for again on every frame.
      last_potion_ = t;
      const bool asked = client_.flag("drink_potion", {-1});
      potions_ += asked ? 1 : 0;
      pending_.push_back(asked ? "you drink a potion" : "no potion to drink");
    }
    if (!dashed_ && t >= options_.seconds * dash_at) {
      dashed_ = dash_now_ = true;
      pending_.push_back("you dash");
    }
    if (!ability_used_ && t >= options_.seconds * ability_at) {
      ability_used_ = true;
      client_.call("use_ability", {1});
      pending_.push_back("you use ability 1");
    }
    open_chest_in_reach(world);
    talk_to_npc_in_reach(world, t);
  }

  // Works whatever the current goal is, so a chest passed during a fight is opened too.
  void open_chest_in_reach(const World& world) {
    const auto me = own_position(world);
    const auto chest = me ? nearest_closed_chest(world, *me) : std::nullopt;
    if (!chest || opened_.contains(chest->id)) return;
    if (chest->distance > client_.number("get_chest_range")) return;
    client_.call("open_chest", {chest->id});
    opened_.insert(chest->id);
    pending_.push_back("you open chest " + std::to_string(chest->id));
  }

  void talk_to_npc_in_reach(const World& world, double t) {
    // An old talk is ended before a new one is looked for, even when the player has no position,
    // and no second talk starts while one is running.
    if (talking_ && t - talk_started_ >= talk_seconds) {
      client_.call("set_talking", {false});
      talking_ = false;
    }
    const auto me = own_position(world);
    const auto npc = me ? nearest_npc(world, *me) : std::nullopt;
    if (talking_ || !npc || npc->distance > client_.number("get_talk_range")) return;
    const auto npc_name = text_at(npc->thing, "name");
    // The insert both tests and records the name, so NPCs sharing a name are visited once between
    // them.
    if (!talked_.insert(npc_name).second) return;
    client_.call("set_talking", {true});
    talking_ = true;
    talk_started_ = t;
    const auto quests = client_.array("get_npc_quests", {npc_name});
    pending_.push_back("you talk to " + npc_name + ": " + std::to_string(quests.size()) +
                       " quest(s)");
    for (auto& line : quest_lines(quests)) pending_.push_back(std::move(line));
  }

  void print_screen(const World& world, double t) {
    ++screens_;
    out_ << "--- " << fixed(t, 1) << " s ---\n";
    // No messages are handed to the screen, because print_pending writes them below it with their
    // own prefix.
    for (const auto& line : draw_screen(world, screen_view, {}, nearby_limit)) out_ << line << '\n';
    print_pending();
  }

  void print_pending() {
    for (const auto& line : pending_) out_ << "> " << line << '\n';
    pending_.clear();
    out_.flush();
  }

  void print_summary() {
    out_ << "--- summary ---\n";
    out_ << name_ << " played " << fixed(played_seconds_, 1) << " s as player " << id_ << '\n';
    if (first_pos_ && last_pos_) {
      out_ << "walked " << fixed(travelled_, 0) << " units, from " << position_text(*first_pos_)
           << " to " << position_text(*last_pos_) << '\n';
    }
    out_ << "screens " << screens_ << ", swings " << swings_ << ", events " << counts_.events
         << ", notices " << counts_.notices << ", chat lines " << counts_.chat << ", invitations "
         << counts_.invites << '\n';
    out_ << "zones " << zones_seen_ << ", potions " << potions_ << ", chests opened "
         << opened_.size() << ", NPCs talked to " << talked_.size() << '\n';
    out_ << (lost_ ? "result: lost the connection" : "result: played") << '\n';
  }

  Client& client_;
  const Options& options_;
  std::ostream& out_;
  const std::atomic<bool>& stop_;
  std::string name_;
  std::int64_t id_ = -1;
  ZoneTiles tiles_;
  std::vector<std::string> pending_;
  NameMemory names_;
  MessageCounts counts_;
  bool lost_ = false;
  double played_seconds_ = 0.0;
  int screens_ = 0;
  int swings_ = 0;
  // Survives zone changes, unlike last_pos_, so the summary's start and end may lie in different
  // zones.
  std::optional<engine::Vector2> first_pos_;
  std::optional<engine::Vector2> last_pos_;
  double travelled_ = 0.0;
  Goal goal_ = Goal::None;
  double doors_resume_at_ = 0.0;
  std::string zone_name_;
  int zones_seen_ = 0;
  std::size_t wander_index_ = 0;
  double leg_started_ = 0.0;
  std::optional<engine::Vector2> stuck_check_pos_;
  double stuck_check_time_ = 0.0;
  bool said_hello_ = false;
  std::optional<double> last_potion_;
  int potions_ = 0;
  bool dashed_ = false;
  bool dash_now_ = false;
  bool ability_used_ = false;
  std::set<std::int64_t> opened_;
  std::set<std::string> talked_;
  bool talking_ = false;
  double talk_started_ = 0.0;
};

}  // namespace

int run_scripted(Client& client, const Options& options, const std::string& name, std::ostream& out,
                 const std::atomic<bool>& stop) {
  return ScriptedSession(client, options, name, out, stop).run();
}

}  // namespace play
