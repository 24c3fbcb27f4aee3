/*
 * Tests the views that turn a client state into the quest, NPC and find-spot data shown to
 * scripts. Each test starts from the fixture's town state, puts a character sheet with chosen
 * finished and active quests on it, and compares the view's answer with written-out values. Most
 * of them walk a table of cases and print the case's words on failure. Quests are named by number
 * throughout, so the expected texts depend on the order of the built-in quest list.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "client_ext/world_views.hpp"
#include "shared/character.hpp"
#include "view_fixture.hpp"

namespace views_test {
namespace {

namespace views = client_ext::views;
using shared::ActiveQuest;
using shared::ItemKind;
using shared::ItemStack;

constexpr const char* mara = "Captain Mara";
constexpr const char* rowan = "Ranger Rowan";
// Index into the state's loaded zones. FindSpotsView makes it the current zone, where the first
// find on the map is the horn.
constexpr std::size_t wolf_den = 2;

// The last id is included: up_to(5) gives the six ids 0 to 5, which reads as "everything through
// quest 5 is finished". The last id has to stay below 65535 for the loop to end, since n has the
// same 16-bit type.
std::vector<std::uint16_t> up_to(std::uint16_t last) {
  std::vector<std::uint16_t> ids;
  for (std::uint16_t n = 0; n <= last; ++n) ids.push_back(n);
  return ids;
}

// Replaces both quest lists of a fresh sheet and leaves the rest as sheet() made it. An active
// entry is a quest id and its progress, so {0, 4} means quest 0 with four kills counted.
shared::CharacterSheet with_quests(std::uint8_t level, std::vector<std::uint16_t> finished,
                                   std::vector<ActiveQuest> active = {}) {
  auto s = sheet(level);
  s.finished_quests = std::move(finished);
  s.quests = std::move(active);
  return s;
}

TEST(QuestDictionary, HoldsTheQuestsTextsAndProgressInOrder) {
  const auto state = town_state();
  const auto offered = views::quest_dict(state, 0);
  // The lists are compared as vectors, so the order of the keys matters as much as their names and
  // types.
  EXPECT_EQ(
      key_types(offered),
      (std::vector<std::string>{"id: int", "name: String", "giver: String", "hand_in_to: String",
                                "story: String", "thanks: String", "goal: String",
                                "rewards: String", "have: int", "need: int", "complete: bool"}));
  EXPECT_EQ(at(offered, "id"), Variant(0));
  EXPECT_EQ(text(at(offered, "name")), "Slime Trouble");
  EXPECT_EQ(text(at(offered, "hand_in_to")), mara);
  EXPECT_EQ(text(at(offered, "story")),
            "Slimes keep oozing up the road from Greenfields. Go out the east gate and squash six "
            "of them for me.");
  EXPECT_EQ(text(at(offered, "goal")), "Defeat 6 Slimes");
  EXPECT_EQ(text(at(offered, "rewards")), "40 XP, 20 gold, 2 Red Potion");
  // The state has no sheet here, so the quest is not active and the progress is 0 of 1, although
  // the goal asks for six slimes. The real count shows only once the quest is active.
  EXPECT_EQ(at(offered, "have"), Variant(0));
  EXPECT_EQ(at(offered, "need"), Variant(1));
  EXPECT_EQ(at(offered, "complete"), Variant(false));

  // Quest 2 goes back to someone other than the captain, and its reward text leaves out gold and
  // items when there are none.
  EXPECT_EQ(text(at(views::quest_dict(state, 2), "hand_in_to")), rowan);
  EXPECT_EQ(text(at(views::quest_dict(state, 2), "rewards")), "60 XP");
  // Id 22 is just past the quests that the "everything done" case below lists, and 65535 is the
  // largest 16-bit id. Both must give an empty dictionary.
  EXPECT_TRUE(views::quest_dict(state, 22).empty());
  EXPECT_TRUE(views::quest_dict(state, 65535).empty());
}

TEST(QuestDictionary, GoalsNameMonstersItemsZonesAndFinds) {
  const auto state = town_state();
  // One row for each wording: a single named monster takes "the", a larger count takes a number
  // and a plural, and items, zones and finds have their own verbs.
  const std::pair<std::uint16_t, const char*> cases[] = {
      {11, "Defeat the Cave Troll"}, {10, "Defeat 10 Cave Bats"}, {1, "Bring 5 Slime Jelly"},
      {2, "Go to Greenfields"},      {9, "Find Miner's Lantern"},
  };
  for (const auto& [n, goal] : cases) {
    EXPECT_EQ(text(at(views::quest_dict(state, n), "goal")), goal) << n;
  }
}

TEST(QuestDictionary, ProgressFollowsTheSheet) {
  struct Case {
    const char* what;
    std::vector<ActiveQuest> active;
    std::vector<std::optional<ItemStack>> bag;
    std::uint16_t quest;
    std::int64_t have;
    std::int64_t need;
    bool complete;
  };
  const ItemStack jelly3{ItemKind::SlimeJelly, 3};
  const ItemStack jelly4{ItemKind::SlimeJelly, 4};
  // Kill progress comes from the active entry and is capped, so 9 kills of 6 show as 6. Bring
  // progress ignores that entry and adds up the bag: 3 + 4 jelly over an empty slot is 7, shown as
  // 5 of 5, and drops to 3 when a stack is gone. Talk progress is 0 or 1.
  const Case cases[] = {
      {"kills so far", {{0, 4}}, {}, 0, 4, 6, false},
      {"kills past the count are capped", {{0, 9}}, {}, 0, 6, 6, true},
      {"bring counts every stack and caps",
       {{1, 0}},
       {jelly3, std::nullopt, jelly4},
       1,
       5,
       5,
       true},
      {"bring after selling some", {{1, 0}}, {jelly3}, 1, 3, 5, false},
      {"talk before the server marks it", {{2, 0}}, {}, 2, 0, 1, false},
      {"talk once met", {{2, 1}}, {}, 2, 1, 1, true},
      {"not active", {}, {}, 0, 0, 1, false},
  };
  for (const Case& c : cases) {
    auto state = town_state();
    state.character = with_quests(3, {0}, c.active);
    // Comes after the sheet is assigned, because that assignment replaces the whole character, bag
    // included.
    state.character->bag.slots = c.bag;
    const auto d = views::quest_dict(state, c.quest);
    EXPECT_EQ(at(d, "have"), Variant(c.have)) << c.what;
    EXPECT_EQ(at(d, "need"), Variant(c.need)) << c.what;
    EXPECT_EQ(at(d, "complete"), Variant(c.complete)) << c.what;
  }
}

TEST(NextQuestView, NamesTheGiverWhereToFindThemAndWhetherTheLevelIsThere) {
  struct Case {
    const char* what;
    std::optional<shared::CharacterSheet> sheet;
    Dictionary expected;
  };
  const auto next = [](const char* giver, const char* place, int level, bool ready) {
    Dictionary d;
    d.set("giver", giver);
    d.set("place", place);
    d.set("level", level);
    d.set("ready", ready);
    return d;
  };
  // The answer is empty both before a sheet arrives and once quests 0 to 21 are finished. A quest
  // above the character's level is still named, but not ready: level 1 with quest 0 finished gets
  // level 2 and false.
  const Case cases[] = {
      {"no sheet yet", std::nullopt, Dictionary()},
      {"a new character", sheet(1), next(mara, "Town", 1, true)},
      {"the next quest needs level 2", with_quests(1, {0}), next(mara, "Town", 2, false)},
      {"the den after the bears", with_quests(5, up_to(5)), next(rowan, "Greenfields", 5, true)},
      {"reporting back comes before the cave", with_quests(9, up_to(8)),
       next(rowan, "Greenfields", 9, true)},
      {"everything done", with_quests(30, up_to(21)), Dictionary()},
  };
  for (const Case& c : cases) {
    auto state = town_state();
    state.character = c.sheet;
    EXPECT_EQ(views::next_quest(state), c.expected) << c.what;
  }
}

// Quest 2 is given by one NPC and handed in to another, so with its goal met it appears in both
// lists: "ready" for the ranger, and still "in_progress" for the captain.
TEST(NpcQuestsView, ListsQuestDictionariesWithTheirStateForThatNpc) {
  auto state = town_state();
  EXPECT_EQ(views::npc_quests(state, mara), engine::TypedArray<Dictionary>()) << "no sheet";

  state.character = with_quests(3, {0, 1}, {{2, 1}});
  const auto ranger = views::npc_quests(state, rowan);
  ASSERT_EQ(ranger.size(), 1u);
  const auto& ready = dict_at(ranger, 0);
  EXPECT_EQ(key_types(ready).back(), "state: String");
  EXPECT_EQ(at(ready, "id"), Variant(2));
  EXPECT_EQ(text(at(ready, "state")), "ready");
  EXPECT_EQ(at(ready, "complete"), Variant(true));

  const auto captain = views::npc_quests(state, mara);
  ASSERT_EQ(captain.size(), 1u);
  EXPECT_EQ(at(dict_at(captain, 0), "id"), Variant(2));
  EXPECT_EQ(text(at(dict_at(captain, 0), "state")), "in_progress");
  // The NPC's name has to match exactly, including its capitals.
  EXPECT_TRUE(views::npc_quests(state, "captain mara").empty());
}

// "!" marks a quest that can be started and "?" one that can be handed in. Quest 0 needs six
// kills, so progress 2 leaves the marker empty and progress 6 gives "?".
TEST(NpcsView, MarksTheTownsCaptainForWhatSheOffersOrTakesBack) {
  struct Case {
    const char* what;
    std::optional<shared::CharacterSheet> sheet;
    const char* marker;
  };
  const Case cases[] = {
      {"no sheet yet", std::nullopt, ""},
      {"a new character can start the first quest", sheet(1), "!"},
      {"the first quest is under way", with_quests(1, {}, {{0, 2}}), ""},
      {"the first quest is done", with_quests(1, {}, {{0, 6}}), "?"},
      {"the ranger's report is due here", with_quests(9, up_to(8), {{16, 1}}), "?"},
  };
  for (const Case& c : cases) {
    auto state = town_state();
    state.character = c.sheet;
    const auto npcs = views::npcs(state);
    ASSERT_EQ(npcs.size(), 1u) << c.what;
    const auto& captain = dict_at(npcs, 0);
    EXPECT_EQ(key_types(captain),
              (std::vector<std::string>{"name: String", "pos: Vector2", "marker: String"}));
    EXPECT_EQ(text(at(captain, "name")), mara);
    // The expected position is read from the map, so moving the captain there does not break the
    // test.
    EXPECT_EQ(at(captain, "pos"),
              Variant(engine::Vector2{state.map().npcs[0].pos.x, state.map().npcs[0].pos.y}));
    EXPECT_EQ(text(at(captain, "marker")), c.marker) << c.what;
  }
}

// A spot shows only while its quest is active with progress 0 and the find lies in the current
// zone. Quest 9 seeks the lantern of another zone, so it adds nothing in the den.
TEST(FindSpotsView, ShowsRowansHornInTheDenOnlyWhileItIsSought) {
  struct Case {
    const char* what;
    std::optional<shared::CharacterSheet> sheet;
    std::size_t spots;
  };
  const Case cases[] = {
      {"no sheet yet", std::nullopt, 0},
      {"the horn quest is active and unmet", with_quests(5, up_to(5), {{6, 0}}), 1},
      {"the horn is found", with_quests(5, up_to(5), {{6, 1}}), 0},
      {"the horn quest is not taken", with_quests(5, up_to(5)), 0},
      {"another zone's find is sought", with_quests(10, up_to(8), {{9, 0}}), 0},
  };
  for (const Case& c : cases) {
    auto state = town_state();
    // The fixture's state starts in the town, and map() below has to give the den's finds.
    state.current_zone = wolf_den;
    state.character = c.sheet;
    const auto spots = views::find_spots(state);
    ASSERT_EQ(spots.size(), c.spots) << c.what;
    if (c.spots == 0) continue;
    const auto& horn = dict_at(spots, 0);
    EXPECT_EQ(key_types(horn), (std::vector<std::string>{"name: String", "pos: Vector2"}));
    EXPECT_EQ(text(at(horn, "name")), "Rowan's Lost Horn");
    const shared::Vec2 pos = state.map().finds[0].pos;
    EXPECT_EQ(at(horn, "pos"), Variant(engine::Vector2{pos.x, pos.y}));
  }
}

}  // namespace
}  // namespace views_test
