/*
 * Runs a real dev server and two clients inside an engine host, then calls the client node's
 * getters as scripts would. The fixture starts the server, reads its address from its output and
 * loads the extension; the test joins two players, runs frames until both are in the game and see
 * each other, and then checks each answer. The checks are mainly about key names, their order and
 * their types, because scripts rely on those, with exact values only where they are fixed.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/host.hpp"
#include "shared/login.hpp"
#include "testkit/paced_frames.hpp"

extern char** environ;

namespace {

using engine::Array;
using engine::Dictionary;
using engine::Host;
using engine::Variant;
using engine::VariantType;

using Keys = std::vector<std::string>;

// The dev-server program on a port of its choosing, stopped when the test ends.
class DevServerProgram {
 public:
  // Starts the program with its standard output going into a pipe, so that address() can learn the
  // port. If the pipe or the start fails, pid_ stays or becomes -1 and address() comes back empty,
  // which SetUp reports.
  DevServerProgram() {
    int ends[2];
    if (pipe(ends) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child writes its standard output into the pipe and gives up the reading end, which
    // belongs to the test.
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    // argv needs writable characters, so the arguments are held in strings rather than literals.
    // They have to outlive the spawn call.
    std::string program = DEV_SERVER_PROGRAM, flag = "--port", any = "0";
    char* argv[] = {program.data(), flag.data(), any.data(), nullptr};
    // pid_ is reset on failure because its content is then unspecified, and the destructor signals
    // whatever positive number it holds.
    if (posix_spawn(&pid_, DEV_SERVER_PROGRAM, &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent must close its own writing end. Otherwise the pipe would stay open after the
    // program exits, and read_line() would wait for its timeout instead of seeing the end of the
    // output.
    close(ends[1]);
    out_ = ends[0];
  }
  ~DevServerProgram() {
    // The check matters beyond tidiness: kill() with -1 signals every process the user may signal.
    // Waiting afterwards collects the child, so no zombie is left and the server has ended before
    // the next test starts.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }

  // "127.0.0.1:N" from the line the program prints once it listens; empty when it does not.
  std::string address() {
    const std::string prefix = "listening on ";
    // Takes the next line of the output, so this works once, on the first line printed.
    const std::string line = read_line();
    return line.starts_with(prefix) ? line.substr(prefix.size()) : std::string();
  }

 private:
  // Reads one byte at a time, so nothing after the line is taken from the pipe. The five seconds
  // apply to each byte, not to the whole line. On a timeout, an error or the end of the output it
  // returns what has come so far; with no pipe, poll() ignores the negative descriptor and times
  // out, giving an empty line.
  std::string read_line() {
    std::string line;
    char c = 0;
    while (line.empty() || line.back() != '\n') {
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, 5000) <= 0 || read(out_, &c, 1) != 1) return line;
      line.push_back(c);
    }
    line.pop_back();
    return line;
  }

  pid_t pid_ = -1;
  int out_ = -1;
};

// A wrong type fails the test but yields an empty dictionary, so the checks after it still run.
Dictionary dict_of(const Variant& v) {
  auto d = v.as<Dictionary>();
  EXPECT_TRUE(d.has_value()) << engine::to_text(v) << " is not a Dictionary";
  return d.value_or(Dictionary());
}

Array array_of(const Variant& v) {
  auto a = v.as<Array>();
  EXPECT_TRUE(a.has_value()) << engine::to_text(v) << " is not an Array";
  return a.value_or(Array());
}

Keys key_types(const Dictionary& d) {
  Keys out;
  for (const auto& entry : d) {
    const auto key = entry.key.as<engine::String>();
    out.push_back((key ? key->utf8() : engine::to_text(entry.key)) + ": " +
                  std::string(engine::type_name(entry.value.type())));
  }
  return out;
}

// Takes the base by value, so the shared key lists below stay as they are. The extra keys go at
// the end, which fits only dictionaries that add their own keys after the common ones.
Keys with(Keys base, const Keys& more) {
  base.insert(base.end(), more.begin(), more.end());
  return base;
}

// The keys common to the local player and the others. Here and in the two lists below the order is
// part of what is checked, so a new key must be put at the place where the view sets it.
const Keys player = {"pos: Vector2",  "facing: int",    "hp: int",        "max_hp: int",
                     "level: int",    "swing: float",   "dashing: bool",  "alive: bool",
                     "pvp: bool",     "weapon: String", "armor: String",  "helm: String",
                     "boots: String", "class: String",  "girl: bool",     "swings: bool",
                     "asleep: bool",  "slowed: bool",   "shielded: bool", "courage: bool",
                     "recall: float", "buffs: Array",   "aim: float"};
const Keys item = {"kind: int",      "name: String",    "count: int",   "description: String",
                   "type: String",   "min_level: int",  "bonus: int",   "value: int",
                   "weight: String", "wearers: String", "extra: String"};
const Keys quest = {"id: int",       "name: String",   "giver: String", "hand_in_to: String",
                    "story: String", "thanks: String", "goal: String",  "rewards: String",
                    "have: int",     "need: int",      "complete: bool"};

class ViewsSession : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running, so the body can count on a listening
  // server and a loaded host.
  void SetUp() override {
    address = server.address();
    ASSERT_FALSE(address.empty()) << "the dev server did not start";
    auto loaded = Host::load(CLIENT_EXT_CONFIG, false);
    ASSERT_TRUE(loaded) << loaded.error();
    host = std::move(*loaded);
  }

  // Only starts the connection: true means that the call was accepted, not that the player is in
  // the game. The caller has to run frames until then. The login key is derived from the name and
  // the password, so it differs between players who use the same password.
  engine::ObjectId join(const std::string& name) {
    const auto node = *host->instantiate("NetClient");
    EXPECT_TRUE(host->add_to_tree(node));
    const auto key = shared::login::key_to_hex(shared::login::password_key(name, "secret"));
    EXPECT_EQ(call(node, "connect_to_server", {address, name, key, false}), Variant(true));
    return node;
  }

  // A call that fails is reported with the method's name and yields an empty Variant, which then
  // usually fails the caller's own type check as well.
  Variant call(engine::ObjectId node, const std::string& method, std::vector<Variant> args = {}) {
    auto result = host->call(node, method, args);
    EXPECT_TRUE(result) << method;
    return result ? *result : Variant();
  }

  // Frames at the pace the engine would run them, until `done` or ten seconds.
  bool run_until(const std::function<bool()>& done) {
    // Both clients live in the one host, so each frame serves them together.
    return testkit::run_paced_frames([&](double seconds) { host->frame(seconds); }, done,
                                     std::chrono::seconds(10));
  }

  // Members are destroyed in reverse order, so the host and its clients go away before the server
  // is stopped.
  DevServerProgram server;
  std::string address;
  std::unique_ptr<Host> host;
};

// The keys of a dictionary, in order; `open_ended` allows more after them (the measures of a
// warning shape).
void expect_keys(const Dictionary& d, const Keys& keys, bool open_ended, const std::string& what) {
  Keys shown = key_types(d);
  // Only cuts surplus keys off the end. With 15 keys expected, a dictionary of 18 is compared by
  // its first 15, while one of 14 still fails, as does an extra key in the middle.
  if (open_ended && shown.size() > keys.size()) shown.resize(keys.size());
  EXPECT_EQ(shown, keys) << what;
}

// Checks every element of an array result: its type, and the keys of each non-empty dictionary.
void expect_entries(const Variant& result, VariantType element, const Keys& keys,
                    const std::string& what, bool open_ended = false) {
  // The ASSERTs leave only this helper, and the calling test goes on. An empty list passes once
  // its element type is right, so a caller that needs entries has to check for them itself.
  const auto list = result.as<Array>();
  ASSERT_TRUE(list.has_value()) << what;
  EXPECT_EQ(list->element_type(), element) << what;
  for (const auto& entry : *list) {
    const auto d = entry.as<Dictionary>();
    ASSERT_TRUE(d.has_value()) << what;
    if (!d->empty()) expect_keys(*d, keys, open_ended, what);
  }
}

// Checks a dictionary from ids to dictionaries: int keys, and the keys of each value.
void expect_by_id(const Variant& result, const Keys& keys, const std::string& what) {
  const auto d = result.as<Dictionary>();
  ASSERT_TRUE(d.has_value()) << what;
  // An empty dictionary passes, so getters whose content depends on what is nearby can be checked
  // at any moment.
  for (const auto& entry : *d) {
    EXPECT_EQ(entry.key.type(), VariantType::Int) << what;
    const auto value = entry.value.as<Dictionary>();
    ASSERT_TRUE(value.has_value()) << what;
    // Monsters add their warning shapes only while they show one.
    expect_keys(*value, keys, true, what);
  }
}

TEST_F(ViewsSession, EveryGetterAnswersWithTheKeysAndTypesTheScriptsExpect) {
  const auto me = join("Viewer");
  const auto other = join("Other");
  // Being in the game is not enough for the checks below: the character sheet must have arrived
  // too.
  const auto in_game = [&](engine::ObjectId node) {
    return call(node, "is_in_game") == Variant(true) &&
           !dict_of(call(node, "get_character")).empty();
  };
  ASSERT_TRUE(run_until([&] { return in_game(me) && in_game(other); }));
  // Seeing another player and having both names in the online list are separate conditions, and
  // the checks on those two getters would have nothing to look at without them. This wait gets ten
  // seconds of its own.
  ASSERT_TRUE(run_until([&] {
    const auto others = call(me, "get_other_players");
    return !dict_of(others).empty() && array_of(call(me, "get_players_online")).size() == 2;
  }));
  const auto result = [&](const char* method, std::vector<Variant> args = {}) {
    return call(me, method, std::move(args));
  };

  const auto local = dict_of(result("get_local_player"));
  EXPECT_EQ(key_types(local),
            with(player, {"respawn_seconds: float", "dash_charge: float", "potion_wait: float",
                          "potion_wait_total: float", "name: String"}));
  // Stops the test before the pointer is followed when the name is missing.
  ASSERT_NE(local.find("name"), nullptr);
  EXPECT_EQ(*local.find("name"), Variant("Viewer"));
  expect_by_id(result("get_other_players"), with(player, {"name: String"}), "get_other_players");
  // Nil is the element type of an array that declares none, unlike the Dictionary arrays checked
  // below.
  expect_entries(result("get_players_online"), VariantType::Nil,
                 {"id: int", "name: String", "level: int", "class: String", "place: String",
                  "here: bool", "grouped: bool", "you: bool"},
                 "get_players_online");
  EXPECT_EQ(result("get_player_name", {result("get_my_id")}), Variant("Viewer"));
  // The search ignores case and surrounding spaces, and must give the same id that the other
  // client knows as its own.
  EXPECT_EQ(result("find_player", {" OTHER "}), call(other, "get_my_id"));

  const auto character = dict_of(result("get_character"));
  EXPECT_EQ(key_types(character),
            (Keys{"level: int",         "xp: int",           "xp_next: int",
                  "gold: int",          "max_hp: int",       "damage_min: int",
                  "damage_max: int",    "defense: int",      "blocks_percent: int",
                  "weapon: Dictionary", "armor: Dictionary", "helm: Dictionary",
                  "boots: Dictionary",  "ring: Dictionary",  "necklace: Dictionary",
                  "bag: Array",         "sold: Array",       "quests: Array",
                  "class: String",      "class_key: String", "girl: bool"}));
  // Empty dictionaries in the bag are skipped by the helper, so only slots that hold something
  // have their keys checked.
  expect_entries(*character.find("bag"), VariantType::Dictionary, item, "bag");
  expect_entries(*character.find("sold"), VariantType::Dictionary, with(item, {"price: int"}),
                 "sold");
  expect_entries(*character.find("quests"), VariantType::Dictionary, quest, "quests");

  const auto tree = result("get_skill_tree");
  EXPECT_EQ(key_types(dict_of(tree)),
            (Keys{"points_left: int", "points_total: int", "branches: PackedStringArray",
                  "row_points: PackedInt32Array", "free: Array", "nodes: Array"}));
  expect_entries(result("get_abilities"), VariantType::Dictionary,
                 {"name: String", "description: String", "details: String", "cooldown: float",
                  "cooldown_total: float", "icon: int"},
                 "get_abilities");
  expect_entries(result("get_classes"), VariantType::Dictionary,
                 {"key: String", "name: String", "role: String", "toughness: String",
                  "description: String", "branches: PackedStringArray",
                  "abilities: PackedStringArray", "weapons: String", "armor: String"},
                 "get_classes");
  expect_entries(result("get_shop"), VariantType::Dictionary,
                 with(item, {"price: int", "for_class: String"}), "get_shop");
  const auto forge = result("get_forge");
  expect_entries(forge, VariantType::Dictionary,
                 with(item, {"gold: int", "makes: int", "materials: Array", "upgrades: Dictionary",
                             "can_make: bool", "for_class: String"}),
                 "get_forge");
  // An exact count, so it has to change together with what the forge offers. It is an ASSERT
  // because the first entry is read next.
  ASSERT_EQ(array_of(forge).size(), 143u);
  expect_entries(*dict_of(array_of(forge)[0]).find("materials"), VariantType::Dictionary,
                 {"kind: int", "name: String", "need: int", "have: int"}, "forge materials");
  expect_by_id(result("get_ground_items"), with(item, {"pos: Vector2"}), "get_ground_items");

  expect_entries(result("get_npcs"), VariantType::Dictionary,
                 {"name: String", "pos: Vector2", "marker: String"}, "get_npcs");
  expect_entries(result("get_npc_quests", {"Captain Mara"}), VariantType::Dictionary,
                 with(quest, {"state: String"}), "get_npc_quests");
  // Needed because the check above also passes on an empty list: a new character must find at
  // least one quest with the captain.
  EXPECT_FALSE(array_of(result("get_npc_quests", {"Captain Mara"})).empty());
  EXPECT_EQ(key_types(dict_of(result("get_next_quest"))),
            (Keys{"giver: String", "place: String", "level: int", "ready: bool"}));
  expect_entries(result("get_find_spots"), VariantType::Dictionary,
                 {"name: String", "pos: Vector2"}, "get_find_spots");

  EXPECT_EQ(key_types(dict_of(result("get_zone_info"))),
            (Keys{"name: String", "levels: String", "safe: bool"}));
  EXPECT_EQ(result("get_map_width").type(), VariantType::Int);
  EXPECT_EQ(result("get_map_height").type(), VariantType::Int);
  // A coordinate of -1 lies outside the map, and the getter must still answer with a tile number.
  EXPECT_EQ(result("get_tile", {-1, 0}), Variant(3));
  EXPECT_EQ(result("get_shopkeepers").type(), VariantType::PackedVector2Array);
  EXPECT_EQ(result("is_near_shop").type(), VariantType::Bool);
  expect_entries(result("get_portals"), VariantType::Dictionary, {"pos: Vector2", "to: String"},
                 "get_portals");

  expect_by_id(result("get_monsters"),
               {"pos: Vector2", "facing: int", "hp: int", "max_hp: int", "kind: int",
                "name: String", "size: float", "attacking: bool", "dazed: bool", "asleep: bool",
                "slowed: bool", "furious: bool", "shielded: bool", "fighters: int", "boss: bool"},
               "get_monsters");
  expect_by_id(result("get_shots"), {"pos: Vector2", "dir: Vector2", "kind: String"}, "get_shots");
  expect_by_id(result("get_chests"), {"pos: Vector2", "state: String"}, "get_chests");
  expect_entries(result("get_spikes"), VariantType::Dictionary, {"pos: Vector2", "up: bool"},
                 "get_spikes");
  // Open-ended because a blast's shape is followed by measures that depend on the shape.
  expect_entries(result("get_blasts"), VariantType::Dictionary,
                 {"origin: Vector2", "dir: Vector2", "progress: float", "shape: String"},
                 "get_blasts", true);
  expect_entries(result("get_boss_countdowns"), VariantType::Dictionary,
                 {"name: String", "pos: Vector2", "seconds_left: float"}, "get_boss_countdowns");
  const auto pile = dict_of(result("get_death_pile"));
  // The pile may be absent, in which case the getter answers with an empty dictionary and there
  // are no keys to check.
  if (!pile.empty()) {
    EXPECT_EQ(key_types(pile), (Keys{"pos: Vector2", "here: bool", "place: String"}));
  }
  // These are fixed distances in the same unit as the tile size: talking reaches two tiles of 32,
  // and chests one and a half.
  EXPECT_EQ(result("get_talk_range"), Variant(64.0));
  EXPECT_EQ(result("get_chest_range"), Variant(48.0));
  EXPECT_EQ(result("get_tile_size"), Variant(32.0));
  EXPECT_EQ(result("get_zone_version").type(), VariantType::Int);
  // An answer that is not an int counts as 0 here and fails the comparison.
  EXPECT_GE(result("get_character_version").as<std::int64_t>().value_or(0), 2);
  // Has to stay last, so that it covers errors printed during any of the calls above, including
  // those whose answers looked right.
  EXPECT_TRUE(host->output_texts(engine::OutputLine::Kind::Error).empty());
}

}  // namespace
