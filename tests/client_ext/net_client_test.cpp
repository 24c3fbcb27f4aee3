/*
 * Tests the built client library from the outside, the way the engine sees it. A Host loads the
 * library, creates NetClient nodes and calls their methods by name, either with Variants or
 * through the typed path, while recording what gets printed. The tests pin the registered methods,
 * the answers before any login, the refusal of bad arguments, addresses and threads, and the life
 * of a node across tree, free, unload and reload. Many of them compare the recorded output
 * exactly, so they clear it just before the step they judge.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/host.hpp"
#include "shared/login.hpp"
#include "shared/zones.hpp"

namespace {

using engine::Array;
using engine::Dictionary;
using engine::Host;
using engine::ObjectId;
using engine::OutputLine;
using engine::TypedArray;
using engine::Variant;

// Gives each test its own loaded library and one node that is not yet in the tree; tests that need
// frames or the thread check add it themselves.
class NetClientHost : public ::testing::Test {
 protected:
  // A failed ASSERT here makes the test body be skipped, so the tests can use `host` and `node`
  // without checking them.
  void SetUp() override {
    auto loaded = Host::load(CLIENT_EXT_CONFIG, false);
    ASSERT_TRUE(loaded) << loaded.error();
    host = std::move(*loaded);
    auto created = host->instantiate("NetClient");
    ASSERT_TRUE(created) << created.error();
    node = *created;
  }

  // Holds error lines only. Warnings, such as the one for a bad server address, have to be read by
  // their own kind.
  std::vector<std::string> errors() const { return host->output_texts(OutputLine::Kind::Error); }

  std::unique_ptr<Host> host;
  // An id, not a pointer: it can still be passed to the host after the node is freed, and it stays
  // the same over a reload of the library.
  ObjectId node = 0;
};

// The scripts' contract: every method in registration order with its parameters, types and
// const flag.
TEST_F(NetClientHost, RegistersTheEightyScriptMethodsInOrder) {
  // Adding, moving or retyping a method means changing this list. The number in front is the
  // method's position, so an insertion in the middle shifts the lines after it.
  const std::vector<std::string> expected = {
      "1 check_name(name: String) -> String const",
      "2 check_password(password: String) -> String const",
      "3 password_key(name: String, password: String) -> String const",
      "4 connect_to_server(address: String, name: String, key_hex: String, girl: bool) -> bool",
      "5 set_input(dx: int32, dy: int32, attack: bool, dash: bool) -> nothing",
      "6 set_aim(angle: float32, distance: float32) -> nothing",
      "7 get_skill_tree() -> Dictionary const",
      "8 learn_skill(key: String) -> nothing",
      "9 reset_skills() -> nothing",
      "10 use_ability(slot: int32) -> nothing",
      "11 get_abilities() -> Array[Dictionary] const",
      "12 choose_class(class: String) -> nothing",
      "13 get_classes() -> Array[Dictionary] const",
      "14 get_shots() -> Dictionary const",
      "15 leave_server() -> nothing",
      "16 has_lost_connection() -> bool const",
      "17 get_rejected_reason() -> String const",
      "18 is_in_game() -> bool const",
      "19 is_connecting() -> bool const",
      "20 get_my_id() -> int const",
      "21 get_ping_ms() -> float const",
      "22 get_local_player() -> Dictionary const",
      "23 get_other_players() -> Dictionary const",
      "24 get_character() -> Dictionary const",
      "25 get_npcs() -> Array[Dictionary] const",
      "26 get_npc_quests(npc_name: String) -> Array[Dictionary] const",
      "27 accept_quest(quest: int) -> nothing",
      "28 hand_in_quest(quest: int) -> nothing",
      "29 abandon_quest(quest: int) -> nothing",
      "30 get_talk_range() -> float32 const",
      "31 get_character_version() -> int const",
      "32 use_item(slot: int32) -> nothing",
      "33 drop_item(slot: int32) -> nothing",
      "34 unequip(slot: String) -> nothing",
      "35 buy(kind: int32) -> nothing",
      "36 sell(slot: int32, count: int32) -> nothing",
      "37 recall(on: bool) -> nothing",
      "38 buy_back(index: int32) -> nothing",
      "39 set_look(girl: bool) -> nothing",
      "40 move_item(from: int32, to: int32) -> nothing",
      "41 get_shop() -> Array[Dictionary] const",
      "42 get_forge() -> Array[Dictionary] const",
      "43 craft(kind: int32) -> nothing",
      "44 choose_arrows(kind: int32) -> nothing",
      "45 get_shopkeepers() -> PackedVector2Array const",
      "46 is_near_shop() -> bool const",
      "47 set_pvp(on: bool) -> nothing",
      "48 set_talking(on: bool) -> nothing",
      "49 invite_to_group(player_id: int) -> nothing",
      "50 answer_invite(accept: bool) -> nothing",
      "51 leave_group() -> nothing",
      "52 get_group() -> PackedInt64Array const",
      "53 take_group_invites() -> PackedStringArray",
      "54 drink_potion(kind: int32) -> bool",
      "55 take_notices() -> PackedStringArray",
      "56 take_chat() -> Array[Dictionary]",
      "57 say(channel: String, to: String, text: String) -> nothing",
      "58 get_ground_items() -> Dictionary const",
      "59 get_monsters() -> Dictionary const",
      "60 get_chests() -> Dictionary const",
      "61 open_chest(chest_id: int) -> nothing",
      "62 get_chest_range() -> float32 const",
      "63 get_boss_countdowns() -> Array[Dictionary] const",
      "64 take_events() -> Array[Dictionary]",
      "65 get_map_width() -> int32 const",
      "66 get_map_height() -> int32 const",
      "67 get_tile(x: int32, y: int32) -> int32 const",
      "68 get_spikes() -> Array[Dictionary] const",
      "69 get_blasts() -> Array[Dictionary] const",
      "70 get_zone_version() -> int const",
      "71 get_zone_info() -> Dictionary const",
      "72 get_find_spots() -> Array[Dictionary] const",
      "73 get_portals() -> Array[Dictionary] const",
      "74 get_death_pile() -> Dictionary const",
      "75 get_players_online() -> Array const",
      "76 get_player_name(player_id: int) -> String const",
      "77 find_player(name: String) -> int const",
      "78 get_next_quest() -> Dictionary const",
      "79 get_game_version() -> int const",
      "80 get_tile_size() -> float32 const",
  };
  const auto methods = host->methods("NetClient");
  ASSERT_TRUE(methods);
  std::vector<std::string> registered;
  for (std::size_t i = 0; i < methods->size(); ++i) {
    // Positions count from 1 in the text but from 0 in the vector.
    registered.push_back(std::to_string(i + 1) + " " + engine::describe((*methods)[i]));
  }
  EXPECT_EQ(registered, expected);
  // Loading the library and creating a node must not print anything either.
  EXPECT_TRUE(host->output().empty());
}

// The frame loop and the leaving of the tree run from the node's notifications, so the class
// answers no engine callback that a script could replace.
TEST_F(NetClientHost, IsASceneNodeThatOverridesNoScriptCallback) {
  const auto description = host->class_description("NetClient");
  ASSERT_TRUE(description);
  EXPECT_EQ(description->base, "Node");
  EXPECT_TRUE(description->instantiable);
  EXPECT_FALSE(description->hidden);
  // NetClient must be the only class the library registers.
  EXPECT_EQ(host->class_names(), std::vector<std::string>{"NetClient"});
  for (const char* other : {"_process", "_exit_tree", "_ready", "_enter_tree", "_physics_process",
                            "_input", "process"}) {
    EXPECT_FALSE(host->implements("NetClient", other)) << other;
  }
}

// One method call and its expected answer before any login. When `fits` is set it decides alone
// and `answer` is ignored.
struct NeutralCase {
  const char* method;
  std::vector<Variant> args;
  Variant answer;
  // For answers too long to write out: what the answer must show instead of being `answer`.
  std::function<bool(const Variant&)> fits = nullptr;
};

// Looks up one key and gives nothing both when the Variant is no dictionary and when the key is
// absent. Comparing the result with a Variant is then simply false, so the predicates below need
// no checks of their own.
std::optional<Variant> entry(const Variant& dictionary, const char* key) {
  const auto d = dictionary.as<Dictionary>();
  const Variant* value = d ? d->find(key) : nullptr;
  return value ? std::optional<Variant>(*value) : std::nullopt;
}

// An array of `count` dictionaries, each of which passes `each`.
std::function<bool(const Variant&)> dictionaries_where(
    std::size_t count, std::function<bool(std::size_t, const Variant&)> each) {
  // Captures by copy, because the returned function outlives the call that made it.
  return [count, each](const Variant& answer) {
    const auto list = answer.as<Array>();
    // An untyped array fails here even if its elements are all dictionaries, since the registered
    // return type is Array[Dictionary].
    if (!list || list->element_type() != engine::VariantType::Dictionary) return false;
    // The size is checked before the loop, which indexes up to `count`.
    if (list->size() != count) return false;
    for (std::size_t i = 0; i < count; ++i) {
      if (!each(i, (*list)[i])) return false;
    }
    return true;
  };
}

// Without a connection the node is in the town with a level-1 player and no character sheet.
std::vector<NeutralCase> neutral_cases() {
  // A nil Variant: the answer of methods that return nothing, and a filler in rows judged by
  // `fits`.
  const Variant none;
  const Variant no_text = "";
  const Variant dictionary = Dictionary();
  const Variant dictionaries = TypedArray<Dictionary>();
  const shared::Map town = shared::zones::load_all().at(0);
  TypedArray<Dictionary> npcs;
  for (const auto& npc : town.npcs) {
    Dictionary d;
    d.set("name", npc.name);
    d.set("pos", engine::Vector2{npc.pos.x, npc.pos.y});
    // The marker stays empty because there is no character sheet for a quest to be judged against.
    d.set("marker", "");
    npcs.push_back(d);
  }
  engine::PackedVector2Array shopkeepers;
  for (const auto& pos : town.shopkeepers) shopkeepers.push_back({pos.x, pos.y});
  Dictionary zone_info;
  zone_info.set("name", "Town");
  zone_info.set("levels", "safe");
  zone_info.set("safe", true);
  TypedArray<Dictionary> empty_slots;
  // The four ability slots are reported even when unfilled, each as an empty dictionary, so the
  // array is not empty.
  for (int i = 0; i < 4; ++i) empty_slots.push_back(Dictionary());
  // Checks the number of keys and a few telling values. A new key in the player dictionary changes
  // the 28.
  const auto local_player = [](const Variant& answer) {
    const auto d = answer.as<Dictionary>();
    return d && d->size() == 28 && entry(answer, "hp") == Variant(100) &&
           entry(answer, "level") == Variant(1) &&
           entry(answer, "pos") == Variant(engine::Vector2{0, 0}) &&
           entry(answer, "class") == Variant("Adventurer") && entry(answer, "name") == Variant("");
  };
  // The order of the classes is part of the check: position i must hold keys[i].
  const auto classes = dictionaries_where(6, [](std::size_t i, const Variant& d) {
    const char* keys[] = {"guardian", "berserker", "archer", "wizard", "cleric", "bard"};
    return entry(d, "key") == Variant(keys[i]);
  });
  const auto shop = dictionaries_where(2, [](std::size_t i, const Variant& d) {
    return entry(d, "price") == Variant(i == 0 ? 20 : 75);
  });
  // Without a bag nothing can be made, so each of the 143 recipes must say so.
  const auto forge = dictionaries_where(
      143, [](std::size_t, const Variant& d) { return entry(d, "can_make") == Variant(false); });
  // The rows run in this order on one node, so a request that wrongly changed something would show
  // in a later row. For example, choose_class comes before get_local_player, which still expects
  // Adventurer. Adding a method means adding a row here, in the registration list and in the
  // expected count of the test below.
  return {
      {"check_name", {"Ada"}, no_text},
      {"check_password", {"secret"}, no_text},
      {"password_key",
       {"Ada", "secret"},
       shared::login::key_to_hex(shared::login::password_key("Ada", "secret"))},
      {"connect_to_server", {"", "Ada", "", false}, false},
      {"set_input", {1, -1, true, false}, none},
      {"set_aim", {0.5, 100}, none},
      {"get_skill_tree", {}, dictionary},
      {"learn_skill", {"thick_skin"}, none},
      {"reset_skills", {}, none},
      {"use_ability", {1}, none},
      {"get_abilities", {}, empty_slots},
      {"choose_class", {"warrior"}, none},
      {"get_classes", {}, none, classes},
      {"get_shots", {}, dictionary},
      {"leave_server", {}, none},
      {"has_lost_connection", {}, false},
      {"get_rejected_reason", {}, no_text},
      {"is_in_game", {}, false},
      {"is_connecting", {}, false},
      {"get_my_id", {}, -1},
      {"get_ping_ms", {}, 0.0},
      {"get_local_player", {}, none, local_player},
      {"get_other_players", {}, dictionary},
      {"get_character", {}, dictionary},
      {"get_npcs", {}, npcs},
      {"get_npc_quests", {"Elder"}, dictionaries},
      {"accept_quest", {1}, none},
      {"hand_in_quest", {1}, none},
      {"abandon_quest", {1}, none},
      {"get_talk_range", {}, 64.0},
      {"get_character_version", {}, 0},
      {"use_item", {0}, none},
      {"drop_item", {0}, none},
      {"unequip", {"weapon"}, none},
      {"buy", {1}, none},
      {"sell", {0, 1}, none},
      {"recall", {true}, none},
      {"buy_back", {0}, none},
      {"set_look", {true}, none},
      {"move_item", {0, 1}, none},
      {"get_shop", {}, none, shop},
      {"get_forge", {}, none, forge},
      {"craft", {1}, none},
      {"choose_arrows", {1}, none},
      {"get_shopkeepers", {}, shopkeepers},
      {"is_near_shop", {}, false},
      {"set_pvp", {true}, none},
      {"set_talking", {false}, none},
      {"invite_to_group", {2}, none},
      {"answer_invite", {true}, none},
      {"leave_group", {}, none},
      {"get_group", {}, engine::PackedInt64Array()},
      {"take_group_invites", {}, engine::PackedStringArray()},
      {"drink_potion", {1}, false},
      {"take_notices", {}, engine::PackedStringArray()},
      {"take_chat", {}, dictionaries},
      {"say", {"global", "", "hello"}, none},
      {"get_ground_items", {}, dictionary},
      {"get_monsters", {}, dictionary},
      {"get_chests", {}, dictionary},
      {"open_chest", {1}, none},
      {"get_chest_range", {}, 48.0},
      {"get_boss_countdowns", {}, dictionaries},
      {"take_events", {}, dictionaries},
      {"get_map_width", {}, static_cast<std::int64_t>(town.width)},
      {"get_map_height", {}, static_cast<std::int64_t>(town.height)},
      {"get_tile", {0, 0}, static_cast<std::int64_t>(town.tile(0, 0))},
      {"get_spikes", {}, dictionaries},
      {"get_blasts", {}, dictionaries},
      {"get_zone_version", {}, 0},
      {"get_zone_info", {}, zone_info},
      {"get_find_spots", {}, dictionaries},
      {"get_portals", {}, dictionaries},
      {"get_death_pile", {}, dictionary},
      {"get_players_online", {}, Array()},
      {"get_player_name", {1}, no_text},
      {"find_player", {"Ada"}, -1},
      {"get_next_quest", {}, dictionary},
      {"get_game_version", {}, 30},
      {"get_tile_size", {}, 32.0},
  };
}

// A node in the tree with no connection: frames do nothing and each method answers what it has
// before any login, the same through either call path.
TEST_F(NetClientHost, AnswersWithoutAConnectionThroughBothCallPaths) {
  ASSERT_TRUE(host->add_to_tree(node));
  // A frame before and one after the calls show that the loop stays quiet without a connection,
  // also once input and aim have been set.
  host->frame(1.0 / 60);
  const auto cases = neutral_cases();
  // Matches the 80 registered methods, so that a method without a row is noticed.
  ASSERT_EQ(cases.size(), 80u);
  for (const NeutralCase& c : cases) {
    const auto by_variant = host->call(node, c.method, c.args);
    ASSERT_TRUE(by_variant) << c.method;
    if (c.fits) {
      EXPECT_TRUE(c.fits(*by_variant)) << c.method << ": " << engine::to_text(*by_variant);
    } else {
      EXPECT_EQ(*by_variant, c.answer) << c.method;
    }
    // The typed call runs second on the same node, so it also shows that the first call left the
    // answer unchanged.
    const auto typed = host->call_typed(node, c.method, c.args);
    ASSERT_TRUE(typed) << c.method;
    EXPECT_EQ(*typed, *by_variant) << c.method << " (typed call)";
  }
  host->frame(1.0 / 60);
  EXPECT_TRUE(host->output().empty());
}

// A refused call fails with the engine's call-error record, and the engine prints its own error
// from it; the node adds a line of its own only where the engine cannot tell what was wrong (a
// number of the right type that does not fit).
TEST_F(NetClientHost, RefusesMalformedCallsWithAnErrorNamingTheMethod) {
  using Kind = engine::api::CallErrorType;
  // The error record keeps the expected type as a plain integer, so the scoped enum has to be
  // cast.
  constexpr auto type = [](engine::api::Type t) { return static_cast<std::int32_t>(t); };
  // What the record and the printed line must say. `argument` counts from 0 while the engine's
  // text counts from 1, so a bad first argument is 0 here and "argument 1" in the message. For a
  // wrong number of arguments, `argument` is 0 and `expected` is the proper count, such as 4 for
  // set_input called with 3.
  struct Case {
    const char* method;
    std::vector<Variant> args;
    Kind kind;
    std::int32_t argument;
    std::int32_t expected;  // the argument count, or the type of argument `argument`
    std::vector<std::string> errors;
  };
  const std::string engine_error = "Error calling method from 'callv': 'NetClient::";
  const Case cases[] = {
      {"set_input",
       {1, 0, true},
       Kind::TooFewArguments,
       0,
       4,
       {engine_error + "set_input': Method expected 4 arguments, but called with 3."}},
      {"set_input",
       {1, 0, true, false, true},
       Kind::TooManyArguments,
       0,
       4,
       {engine_error + "set_input': Method expected 4 arguments, but called with 5."}},
      {"get_tile_size",
       {1},
       Kind::TooManyArguments,
       0,
       0,
       {engine_error + "get_tile_size': Method expected 0 arguments, but called with 1."}},
      {"use_item",
       {"first"},
       Kind::InvalidArgument,
       0,
       type(engine::api::Type::Int),
       {engine_error + "use_item': Cannot convert argument 1 from String to int."}},
      {"check_name",
       {Variant()},
       Kind::InvalidArgument,
       0,
       type(engine::api::Type::String),
       {engine_error + "check_name': Cannot convert argument 1 from Nil to String."}},
  };
  for (const Case& c : cases) {
    host->clear_output();
    const auto result = host->call(node, c.method, c.args);
    // The result must hold an error before error() may be read, so a call that succeeds stops the
    // test here.
    ASSERT_FALSE(result) << c.method;
    EXPECT_EQ(result.error().kind, c.kind) << c.method;
    EXPECT_EQ(result.error().argument, c.argument) << c.method;
    EXPECT_EQ(result.error().expected, c.expected) << c.method;
    EXPECT_EQ(errors(), c.errors);
  }
  // The node must still answer normally after the refusals.
  EXPECT_EQ(host->call(node, "get_game_version", {}), Variant(30));
}

// A number of the right type that does not fit is the binding's to report, in one line saying
// what was wrong; the call then answers the method's neutral answer, on either call path.
TEST_F(NetClientHost, RefusesNumbersThatDoNotFitWithOneLineAndTheNeutralAnswer) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Unlike the malformed calls above, these succeed as far as the engine is concerned: they return
  // `answer` and print `error`. `typed_too` is false where the typed path cannot carry the value
  // at all.
  struct Case {
    const char* method;
    std::vector<Variant> args;
    Variant answer;
    std::string error;
    bool typed_too = true;
  };
  // The integers sit just past a limit. 2147483648 is one above the largest 32-bit value and
  // -2147483649 one below the smallest, while 4294967296 is 2^32 and would become 0 if it were
  // merely cut to 32 bits. 1e40 is finite as a double but beyond the largest 32-bit float, about
  // 3.4e38, so it gets the range message and not the one for infinity.
  const Case cases[] = {
      // A typed call cannot pass a fraction for an int; the others it can.
      {"use_item",
       {1.5},
       Variant(),
       "NetClient.use_item: argument 1 (slot) is not a whole number",
       false},
      {"sell",
       {0, 4294967296LL},
       Variant(),
       "NetClient.sell: argument 2 (count) is out of range for a 32-bit integer"},
      {"get_tile",
       {2147483648LL, 0},
       Variant(3),
       "NetClient.get_tile: argument 1 (x) is out of range for a 32-bit integer"},
      {"drink_potion",
       {-2147483649LL},
       Variant(false),
       "NetClient.drink_potion: argument 1 (kind) is out of range for a 32-bit integer"},
      {"set_aim",
       {0.5, 1e40},
       Variant(),
       "NetClient.set_aim: argument 2 (distance) is out of range for a 32-bit float"},
      {"set_aim",
       {nan, 1.0},
       Variant(),
       "NetClient.set_aim: argument 1 (angle) is not a finite number"},
      {"set_aim",
       {0.5, inf},
       Variant(),
       "NetClient.set_aim: argument 2 (distance) is not a finite number"},
      {"set_aim",
       {-inf, 1.0},
       Variant(),
       "NetClient.set_aim: argument 1 (angle) is not a finite number"},
  };
  for (const Case& c : cases) {
    for (const bool typed : {false, true}) {
      if (typed && !c.typed_too) continue;
      // Cleared for each path, since each must print its own single line.
      host->clear_output();
      const auto result =
          typed ? host->call_typed(node, c.method, c.args) : host->call(node, c.method, c.args);
      ASSERT_TRUE(result) << c.method;
      EXPECT_EQ(*result, c.answer) << c.method << (typed ? " typed" : "");
      EXPECT_EQ(errors(), std::vector<std::string>{c.error}) << (typed ? "typed" : "variant");
    }
  }
}

// The library loads on the interface of 4.2 and on that of the newest engine built without
// deprecated functions, asking only for what each offers (a missing name would print an error),
// and registers a runtime class where the newer registration can say so.
TEST(NetClientLoading, TakesTheNewestInterfaceEachEngineOffers) {
  using engine::InterfaceSet;
  // Pairs each interface with the registration function the library must pick on it. A library
  // that always used the oldest one would fail from the second row on.
  const std::pair<InterfaceSet, const char*> sets[] = {
      {InterfaceSet::godot_4_2, "classdb_register_extension_class2"},
      {InterfaceSet::godot_4_3, "classdb_register_extension_class3"},
      {InterfaceSet::godot_4_4, "classdb_register_extension_class4"},
      {InterfaceSet::newest, "classdb_register_extension_class5"},
  };
  for (const auto& [set, registration] : sets) {
    // The interface is fixed when the library loads, so each row needs a host of its own and the
    // shared fixture cannot be used.
    auto host = Host::load(CLIENT_EXT_CONFIG, false, set);
    ASSERT_TRUE(host) << host.error();
    EXPECT_EQ((*host)->output(), std::vector<OutputLine>{}) << registration;
    const auto description = (*host)->class_description("NetClient");
    ASSERT_TRUE(description);
    EXPECT_EQ(description->registration, registration);
    // Only the 4.2 registration has no way to mark a runtime class.
    EXPECT_EQ(description->runtime, set != InterfaceSet::godot_4_2);
    const auto node = (*host)->instantiate("NetClient");
    ASSERT_TRUE(node);
    (*host)->add_to_tree(*node);
    (*host)->frame(1.0 / 30);
    // A tile outside the map answers 3, the same value get_tile gives when it refuses its
    // arguments.
    EXPECT_EQ((*host)->call(*node, "get_tile", std::vector<Variant>{-1, -1}), Variant(3));
    EXPECT_EQ((*host)->call(*node, "check_name", std::vector<Variant>{"Alice Smith"}), Variant(""));
    (*host)->free(*node);
    (*host)->unload();
    // Read again after the unload, so that a complaint while the class is being unregistered also
    // fails.
    EXPECT_EQ((*host)->output(), std::vector<OutputLine>{}) << registration;
  }
}

// While the node is in the tree, only the engine's main thread may call it; another thread's
// call prints the engine's wording, answers the neutral answer and changes nothing.
TEST_F(NetClientHost, RefusesCallsFromAnotherThreadWhileInTheTree) {
  // 64 hex digits, the length of a key. Nothing has to answer at the address: connect_to_server
  // returns true once the attempt has begun.
  const std::string key(64, 'a');
  ASSERT_TRUE(host->add_to_tree(node));
  ASSERT_EQ(host->call(node, "connect_to_server",
                       std::vector<Variant>{"127.0.0.1:9", "Alice Smith", key, false}),
            Variant(true));
  host->clear_output();
  std::vector<std::expected<Variant, engine::CallError>> answers;
  // The worker only collects answers and the checks wait for join(), so `answers` is never touched
  // by two threads at once.
  std::thread worker([&] {
    answers.push_back(host->call(node, "leave_server", {}));
    answers.push_back(host->call_typed(node, "get_tile", std::vector<Variant>{0, 0}));
    answers.push_back(host->call(node, "get_my_id", {}));
  });
  worker.join();
  ASSERT_EQ(answers.size(), 3u);
  // These are the neutral answers for nothing, a tile and an id. The last one would also be right
  // before a login, so it is the printed line that shows the call was refused.
  EXPECT_EQ(answers[0], Variant());
  EXPECT_EQ(answers[1], Variant(3));
  EXPECT_EQ(answers[2], Variant(-1));
  const std::string refused =
      ": Caller thread can't call this function in this node. Use call_deferred() or "
      "call_thread_group() instead.";
  EXPECT_EQ(errors(), (std::vector<std::string>{"NetClient.leave_server" + refused,
                                                "NetClient.get_tile" + refused,
                                                "NetClient.get_my_id" + refused}));
  // Had the refused leave_server taken effect, the node would no longer be connecting.
  EXPECT_EQ(host->call(node, "is_connecting", {}), Variant(true));

  // Outside the tree the thread rule no longer applies, so the same kind of call gets a real
  // answer and prints nothing.
  ASSERT_TRUE(host->remove_from_tree(node));
  host->clear_output();
  std::optional<std::expected<Variant, engine::CallError>> outside;
  std::thread([&] { outside = host->call(node, "get_tile_size", {}); }).join();
  EXPECT_EQ(*outside, Variant(32.0));
  EXPECT_EQ(errors(), std::vector<std::string>{});
}

// The port of a server address is 1 to 65535 written in decimal digits and nothing else; the
// system resolver would also take service names, signs and spaces, and wrap large numbers.
TEST_F(NetClientHost, ConnectsOnlyToPortsWrittenAsDecimalDigitsFromOneTo65535) {
  const auto connect = [&](const std::string& address) {
    return host->call(node, "connect_to_server",
                      std::vector<Variant>{address, "Ada", std::string(64, 'a'), false});
  };
  // Covers zero in two spellings, values above 65535, other number notations, spaces, signs and an
  // empty port. 4294967297 is 2^32 + 1, which would pass as port 1 if it were cut to 32 bits.
  const std::string refused[] = {
      "127.0.0.1:99999",      "127.0.0.1:65536",
      "127.0.0.1:4294967297", "127.0.0.1:0",
      "127.0.0.1:000",        "127.0.0.1:ntp",
      "127.0.0.1: 40000",     "127.0.0.1:+40000",
      "127.0.0.1:-1",         "127.0.0.1:40000 ",
      "127.0.0.1:0x9c40",     "127.0.0.1:4e4",
      "127.0.0.1:",           "127.0.0.1:\xd9\xa4\xd9\xa0",  // Arabic-Indic digits
  };
  for (const auto& address : refused) {
    host->clear_output();
    EXPECT_EQ(connect(address), Variant(false)) << address;
    // A bad address is a warning that repeats the text as given, including its spaces; it is not
    // an error line.
    EXPECT_EQ(host->output_texts(OutputLine::Kind::Warning),
              std::vector<std::string>{"could not understand server address '" + address + "'"});
    EXPECT_EQ(host->call(node, "is_connecting", {}), Variant(false)) << address;
  }
  // Both ends of the range are valid, and leading zeros are allowed: 040000 has six digits but is
  // port 40000, so the check has to go by value and not by length.
  for (const std::string address : {"127.0.0.1:1", "127.0.0.1:65535", "127.0.0.1:040000"}) {
    host->clear_output();
    EXPECT_EQ(connect(address), Variant(true)) << address;
    EXPECT_EQ(host->call(node, "is_connecting", {}), Variant(true)) << address;
    EXPECT_TRUE(host->output().empty()) << address;
    // Ends the attempt, so that is_connecting in the next round can only be true because of that
    // round's address.
    ASSERT_TRUE(host->call(node, "leave_server", {}));
  }
}

// A failure line quotes at most 200 characters of the text it repeats, cut between characters.
TEST_F(NetClientHost, FailureLinesQuoteAtMost200CharactersOfTheText) {
  // One character but three bytes in UTF-8, which tells a limit in characters from one in bytes.
  const std::string euro = "\xe2\x82\xac";
  const struct {
    std::string address;
    std::string quoted;
  } cases[] = {
      {std::string(200, 'a'), std::string(200, 'a')},
      {std::string(201, 'a'), std::string(200, 'a') + "\xe2\x80\xa6"},
      {std::string(1 << 20, 'a'), std::string(200, 'a') + "\xe2\x80\xa6"},
      {std::string(199, 'a') + euro + euro, std::string(199, 'a') + euro + "\xe2\x80\xa6"},
  };
  for (const auto& c : cases) {
    host->clear_output();
    const Variant args[] = {c.address, "Ada", std::string(64, 'a'), false};
    EXPECT_EQ(host->call(node, "connect_to_server", args), Variant(false));
    EXPECT_EQ(host->output_texts(OutputLine::Kind::Warning),
              std::vector<std::string>{"could not understand server address '" + c.quoted + "'"})
        << c.address.size();
  }
}

// The engine runs `_process` in the editor too; the node itself keeps still there. A login to a
// port where nobody answers times out after enough frames, but only outside the editor.
TEST_F(NetClientHost, EditorModeKeepsTheFrameLoopOff) {
  const auto key = shared::login::key_to_hex(shared::login::password_key("Ada", "secret"));
  // A new node for each mode, so that neither run starts from the other's connection.
  for (const bool editor : {false, true}) {
    host->set_editor_mode(editor);
    const auto client = host->instantiate("NetClient");
    ASSERT_TRUE(client);
    ASSERT_TRUE(host->add_to_tree(*client));
    const Variant args[] = {"127.0.0.1:9", "Ada", key, false};
    ASSERT_EQ(host->call(*client, "connect_to_server", args), Variant(true));
    // Twenty frames of one second each, so the login has to time out within 20 seconds of frame
    // time.
    for (int i = 0; i < 20; ++i) host->frame(1.0);
    // The two answers are opposites in both modes: in the editor no frame advances the login and
    // it stays pending, outside it the login ends as a lost connection.
    EXPECT_EQ(host->call(*client, "has_lost_connection", {}), Variant(!editor)) << editor;
    EXPECT_EQ(host->call(*client, "is_connecting", {}), Variant(editor)) << editor;
    EXPECT_TRUE(host->remove_from_tree(*client));
    EXPECT_TRUE(host->free(*client));
  }
  // Timing out is reported through has_lost_connection and prints no line.
  EXPECT_TRUE(host->output().empty());
}

// Covers both ways a node can end: `node` is freed while in the tree and after a frame, `other`
// without ever having been added.
TEST_F(NetClientHost, FreesInsideAndOutsideTheTree) {
  const auto other = host->instantiate("NetClient");
  ASSERT_TRUE(other);
  ASSERT_TRUE(host->add_to_tree(node));
  host->frame(0.1);
  EXPECT_TRUE(host->free(node));
  EXPECT_TRUE(host->free(*other));
  EXPECT_FALSE(host->exists(node));
  // A call on a freed id has to fail, not return a neutral answer.
  EXPECT_FALSE(host->call(node, "get_my_id", {}));
  // Drops whatever the failed call printed, so that only the unload is judged.
  host->clear_output();
  host->unload();
  EXPECT_TRUE(host->output().empty()) << "NetClient must be unregistered on unload";
  EXPECT_FALSE(host->class_description("NetClient"));
}

// A reload replaces the library's part of the node while the engine's node, its id and its place
// in the tree remain. The new part is never told about entering the tree again, so it has to find
// that out for itself.
TEST_F(NetClientHost, NodesOutliveAReloadOfTheLibrary) {
  ASSERT_TRUE(host->add_to_tree(node));
  ASSERT_TRUE(host->reload());
  EXPECT_TRUE(host->in_tree(node));
  EXPECT_EQ(host->call(node, "get_tile_size", {}), Variant(32.0));
  EXPECT_TRUE(errors().empty());
  // The fresh instance knows it is in the tree: other threads stay refused.
  std::optional<std::expected<Variant, engine::CallError>> answer;
  std::thread([&] { answer = host->call(node, "get_my_id", {}); }).join();
  // The id is -1 before a login anyway, so the single error line below is the proof that the call
  // was refused.
  EXPECT_EQ(*answer, Variant(-1));
  EXPECT_EQ(errors().size(), 1u);
}

}  // namespace
