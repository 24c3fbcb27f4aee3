/*
 * Pins down the quest table and the rules that read it. A character sheet holds finished quests,
 * active quests with a progress number, and a bag; from these the rules derive what can be
 * started, what comes next, how far a quest is and what an NPC shows. The tests build such sheets
 * directly, some of them in states that ordinary play would not reach, and compare whole results.
 * Quests are named by their row number in the table, and a few tests also load the real zone maps
 * to check that the names in the table exist there.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "shared/character.hpp"
#include "shared/map.hpp"
#include "shared/quests.hpp"
#include "shared/zones.hpp"

namespace quests = shared::quests;
using shared::ActiveQuest;
using shared::CharacterSheet;
using shared::ItemKind;
using shared::ItemStack;
using shared::MonsterKind;
using shared::NpcQuest;
using shared::NpcQuestState;
using shared::Quest;
using shared::QuestProgress;

namespace {

constexpr const char* mara = "Captain Mara";
constexpr const char* rowan = "Ranger Rowan";
constexpr const char* halvard = "Explorer Halvard";

// An unknown key makes value() throw, so a misspelled key fails the test instead of passing as
// some other quest.
std::uint16_t id(const char* key) { return quests::id_from_key(key).value(); }

// The last number is included: up_to(5) gives six quests, 0 to 5. It must stay below 65535, since
// the 16-bit counter could never exceed that and the loop would not end.
std::vector<std::uint16_t> up_to(std::uint16_t last) {
  std::vector<std::uint16_t> ids;
  for (std::uint16_t n = 0; n <= last; ++n) ids.push_back(n);
  return ids;
}

// The bag has 30 slots with three potions in the first, which no quest asks for. The lists are
// taken as given, without any check that they fit together or fit the level.
CharacterSheet sheet(std::uint8_t level, std::vector<std::uint16_t> finished = {},
                     std::vector<ActiveQuest> active = {}) {
  CharacterSheet s;
  s.level = level;
  s.bag.slots.resize(30);
  s.bag.slots[0] = ItemStack{ItemKind::RedPotion, 3};
  s.finished_quests = std::move(finished);
  s.quests = std::move(active);
  return s;
}

// Asks for numbers up to 39 although the table ends at 21, so a rule that let a number past the
// table through would show up in every expected list.
std::vector<std::uint16_t> startable(const CharacterSheet& s) {
  std::vector<std::uint16_t> ids;
  for (std::uint16_t n = 0; n < 40; ++n) {
    if (can_start_quest(s, n)) ids.push_back(n);
  }
  return ids;
}

std::string next_key(const CharacterSheet& s) {
  const Quest* q = quests::next_quest(s);
  return q ? std::string(q->key) : std::string("none");
}

TEST(QuestTable, KeysRoundTripAndPrerequisitesComeEarlier) {
  const auto table = quests::table();
  ASSERT_EQ(table.size(), 22u);
  for (std::uint16_t n = 0; n < table.size(); ++n) {
    const Quest& q = table[n];
    // The lookup can return just one number for a key, so two rows sharing a key would fail here
    // as well.
    EXPECT_EQ(quests::id_from_key(q.key), n) << q.key;
    // Compares addresses: by_id must point at the row in the table itself and not at a copy.
    EXPECT_EQ(quests::by_id(n), &q);
    EXPECT_FALSE(q.story.empty()) << q.key;
    EXPECT_FALSE(q.thanks.empty()) << q.key;
    if (n == 0) {
      EXPECT_FALSE(q.after) << "the chain starts at quest 0";
    } else {
      ASSERT_TRUE(q.after) << q.key;
      const auto before = quests::id_from_key(*q.after);
      ASSERT_TRUE(before) << q.key << " waits for unknown " << *q.after;
      // A prerequisite with a smaller number rules out circles, so following the chain back from
      // any quest ends at quest 0.
      EXPECT_LT(*before, n) << q.key;
    }
    for (const ItemStack& r : q.rewards) {
      EXPECT_LT(static_cast<std::uint32_t>(r.kind), ItemKind::count) << q.key;
      EXPECT_FALSE(r.kind.key().empty()) << q.key;
      EXPECT_GT(r.count, 0) << q.key;
    }
  }
  EXPECT_EQ(quests::by_id(22), nullptr);
  EXPECT_EQ(quests::by_id(65535), nullptr);
}

TEST(QuestTable, KeyLookupIsExact) {
  EXPECT_EQ(quests::id_from_key("slime_trouble"), 0);
  EXPECT_EQ(quests::id_from_key("the_frost_giant"), 21);
  // The last key is the title of quest 16 written as a key. The real key of that quest is
  // "report_to_mara", so titles must not be accepted.
  for (const char* key :
       {"", "Slime_Trouble", "slime_trouble ", "slime", "report_to_the_captain"}) {
    EXPECT_EQ(quests::id_from_key(key), std::nullopt) << key;
  }
}

TEST(QuestTable, RowsHoldTheirGoalsRewardsAndHandIns) {
  const auto table = quests::table();
  std::vector<std::uint16_t> finds, hand_ins;
  for (std::uint16_t n = 0; n < table.size(); ++n) {
    if (table[n].goal == Quest::Goal::Find) finds.push_back(n);
    if (table[n].hand_in) hand_ins.push_back(n);
  }
  // The outer parentheses keep the commas inside the braces from being read as further macro
  // arguments.
  EXPECT_EQ(finds, (std::vector<std::uint16_t>{6, 9, 12, 19}));
  EXPECT_EQ(hand_ins, (std::vector<std::uint16_t>{2, 16, 17}));
  EXPECT_EQ(table[2].hand_in_npc(), rowan);
  EXPECT_EQ(table[16].hand_in_npc(), mara);
  EXPECT_EQ(table[17].hand_in_npc(), halvard);
  // Quest 3 names no hand-in NPC of its own, so the answer falls back to its giver.
  EXPECT_EQ(table[3].hand_in_npc(), rowan);

  EXPECT_EQ(table[11].monster(), MonsterKind::Troll);
  EXPECT_EQ(table[20].item(), ItemKind::FrostShard);
  EXPECT_EQ(table[16].title, "Report to the Captain");
  const std::vector<ItemStack> wolves(table[3].rewards.begin(), table[3].rewards.end());
  EXPECT_EQ(wolves, (std::vector<ItemStack>{{ItemKind::SlimeJelly, 4}, {ItemKind::WolfPelt, 2}}));
  EXPECT_TRUE(table[2].rewards.empty());
  EXPECT_EQ(table[21].xp, 25000u);
  EXPECT_EQ(table[21].gold, 4000u);
  EXPECT_EQ(table[21].min_level, 24);
}

TEST(QuestTable, QuotedTextsStandAsWritten) {
  const auto table = quests::table();
  EXPECT_EQ(table[0].story,
            "Slimes keep oozing up the road from Greenfields. Go out the east gate and squash six "
            "of them for me.");
  EXPECT_EQ(table[0].thanks, "Much better! Here, you've earned these.");
  EXPECT_EQ(table[2].story,
            "Ranger Rowan keeps watch out in Greenfields, by the road past the lake. Go and see if "
            "they need a hand.");
  EXPECT_EQ(table[2].thanks, "Mara sent you? Good. I could use the help.");
}

// The quest table names NPCs, zones and find items that the zone maps must provide.
TEST(QuestTable, NamesOnlyWhatTheZonesHold) {
  const auto maps = shared::zones::load_all();
  const auto table = quests::table();
  for (std::uint16_t n = 0; n < table.size(); ++n) {
    const Quest& q = table[n];
    EXPECT_NE(quests::npc_home(maps, q.giver), nullptr) << q.key;
    EXPECT_NE(quests::npc_home(maps, q.hand_in_npc()), nullptr) << q.key;
    if (q.goal == Quest::Goal::Talk) {
      bool zone = false;
      // The place of a talk quest is matched against the map's key and not its display name:
      // "town", not "Town".
      for (const auto& m : maps) zone = zone || m.key == *q.place;
      EXPECT_TRUE(zone) << q.key;
    }
    if (q.goal == Quest::Goal::Find) {
      std::size_t spots = 0;
      // Spots are listed only for a find quest that is active and not yet met, so the sheet
      // carries this quest with progress 0.
      const CharacterSheet seeking = sheet(1, {}, {{n, 0}});
      for (const auto& m : maps) spots += quests::find_spots(seeking, m).size();
      EXPECT_GT(spots, 0u) << q.key;
    }
  }
}

TEST(QuestHome, IsTheFirstMapWithThatNpc) {
  const auto maps = shared::zones::load_all();
  const auto home = [&](const char* npc) {
    const shared::Map* m = quests::npc_home(maps, npc);
    return m ? m->name : std::string("none");
  };
  EXPECT_EQ(home(mara), "Town");
  EXPECT_EQ(home(rowan), "Greenfields");
  EXPECT_EQ(home(halvard), "Frozen Caverns");
  EXPECT_EQ(home("captain mara"), "none");
}

TEST(QuestTexts, GoalsReadAsTheQuestLogWordsThem) {
  const auto maps = shared::zones::load_all();
  const std::pair<std::uint16_t, const char*> cases[] = {
      {0, "Defeat 6 Slimes"},         {11, "Defeat the Cave Troll"},   {10, "Defeat 10 Cave Bats"},
      {1, "Bring 5 Slime Jelly"},     {2, "Go to Greenfields"},        {17, "Go to Frozen Caverns"},
      {9, "Find Miner's Lantern"},    {19, "Find Halvard's Lost Map"}, {20, "Bring 10 Frost Shard"},
      {15, "Defeat the Bone Dragon"},
  };
  // A boss reads as "the" and its name, without a count. Monster names take a plural, while item
  // names stay as they are: "6 Slimes" but "5 Slime Jelly".
  for (const auto& [n, text] : cases) EXPECT_EQ(quests::goal_text(quests::table()[n], maps), text);
  // Without a map of that key the zone is named by its key.
  EXPECT_EQ(quests::goal_text(quests::table()[16], {}), "Go to town");
}

TEST(QuestTexts, RewardsListXpGoldThenItems) {
  const std::pair<std::uint16_t, const char*> cases[] = {
      {0, "40 XP, 20 gold, 2 Red Potion"},
      {2, "60 XP"},
      {1, "80 XP, 25 gold, Great Potion"},
      {13, "3500 XP, 300 gold"},
      {3, "200 XP, 40 gold, 4 Slime Jelly, 2 Wolf Pelt"},
  };
  // Parts that are zero are left out, so quest 2 reads just "60 XP", and a single item loses its
  // number: "Great Potion" beside "2 Red Potion". None of these items differ by class, hence the
  // same text for both.
  for (const auto& [n, text] : cases) {
    EXPECT_EQ(quests::rewards_text(quests::table()[n], shared::Class::Adventurer), text);
    EXPECT_EQ(quests::rewards_text(quests::table()[n], shared::Class::Wizard), text);
  }
  // Gear rewards come in the class's own version.
  constexpr ItemStack sword[] = {{ItemKind::IronSword, 1}};
  // Gold is left at its default and does not appear in the text, so the expected string goes
  // straight from XP to the item.
  const Quest gear{.rewards = sword, .xp = 1};
  EXPECT_EQ(
      quests::rewards_text(gear, shared::Class::Wizard),
      "1 XP, " +
          std::string(ItemKind(ItemKind::IronSword).for_class(shared::Class::Wizard).stats().name));
  // Guards the check above: if both classes got the same sword, that check could pass without any
  // conversion taking place.
  EXPECT_NE(quests::rewards_text(gear, shared::Class::Wizard),
            quests::rewards_text(gear, shared::Class::Adventurer));
}

struct StartCase {
  const char* what;
  CharacterSheet sheet;
  std::vector<std::uint16_t> startable;
};

// A quest can start when it is neither finished nor active, its prerequisite is finished and the
// level is high enough. With quests 0 to 8 finished, both 9 and 16 are open at level 30, but at
// level 9 only 16 is left because quest 9 asks for level 10. Finishing just 17 opens 18 and 19,
// while quest 1 still waits for quest 0.
TEST(QuestStart, FollowsLevelChainAndState) {
  const StartCase cases[] = {
      {"new character", sheet(1), {0}},
      {"new character at level 30", sheet(30), {0}},
      {"quest 0 finished, level too low for quest 1", sheet(1, {0}), {}},
      {"quest 0 finished at level 2", sheet(2, {0}), {1}},
      {"quest 0 active", sheet(30, {}, {{0, 0}}), {}},
      {"quest 0 both finished and active", sheet(30, {0}, {{0, 6}}), {1}},
      {"quests 0 to 5 finished: 7 waits for 6", sheet(30, up_to(5)), {6}},
      {"quests 0 to 8 finished: two branches", sheet(30, up_to(8)), {9, 16}},
      {"quests 0 to 8 finished at level 9", sheet(9, up_to(8)), {16}},
      {"the frozen caverns finished: two of Halvard's", sheet(30, {17}), {0, 18, 19}},
      {"out-of-range numbers in the records", sheet(30, {22, 500}, {{99, 1}}), {0}},
      {"everything finished", sheet(30, up_to(21)), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(startable(c.sheet), c.startable) << c.what;
}

struct NextCase {
  const char* what;
  CharacterSheet sheet;
  const char* next;
};

// This is a suggestion and not a permission: a level 1 character who finished quest 0 is pointed
// at quest 1, which cannot start before level 2. Quests 18 and 19 both ask for level 21, so the
// lower number decides. With quest 0 active and nothing finished, every other quest is still
// waiting and there is no suggestion.
TEST(QuestNext, LowestLevelThenLowestNumberIgnoringThePlayersLevel) {
  const NextCase cases[] = {
      {"new character", sheet(1), "slime_trouble"},
      {"quest 0 finished at level 1", sheet(1, {0}), "jelly_jars"},
      {"quests 0 to 5 finished", sheet(30, up_to(5)), "into_the_den"},
      {"quests 0 to 8 finished: level 9 beats level 10", sheet(1, up_to(8)), "report_to_mara"},
      {"quest 16 taken too", sheet(1, up_to(8), {{16, 0}}), "the_troll_cave"},
      {"quest 3 finished: 4 (level 4) before 5 (level 5)", sheet(1, up_to(3)), "warm_pelts"},
      {"an open side branch does not outrank quest 0", sheet(1, {17}), "slime_trouble"},
      {"only Halvard's two left, tied at level 21", sheet(1, up_to(17)), "yeti_hunt"},
      {"quest 0 active and nothing finished", sheet(1, {}, {{0, 0}}), "none"},
      {"everything finished", sheet(30, up_to(21)), "none"},
  };
  for (const auto& c : cases) EXPECT_EQ(next_key(c.sheet), c.next) << c.what;
}

// `active` is the one quest on the sheet and `asked` the one inquired about. They differ in the
// "not active" row, which expects no progress at all, as distinct from a progress of 0.
struct ProgressCase {
  const char* what;
  std::vector<std::optional<ItemStack>> bag;  // placed from slot 0
  ActiveQuest active;
  std::uint16_t asked;
  std::optional<QuestProgress> progress;
  bool complete;
};

// Kill quests read the stored number, bring quests count the bag and ignore it, and talk and find
// quests treat any number above 0 as met. Results are capped at the goal, so 9 kills of 6 show as
// 6. The stacks of 65535 and 2 add up to 65537, which in 16 bits would wrap to 1 and show the
// quest as unfinished.
TEST(QuestProgress, CountsKillsBagItemsAndMetGoals) {
  using Bag = std::vector<std::optional<ItemStack>>;
  const ItemStack jelly2{ItemKind::SlimeJelly, 2};
  const ItemStack pelt9{ItemKind::WolfPelt, 9};
  const ProgressCase cases[] = {
      {"kills so far", {}, {0, 2}, 0, QuestProgress{2, 6}, false},
      {"kills capped at the count", {}, {0, 9}, 0, QuestProgress{6, 6}, true},
      {"bag items across stacks",
       Bag{jelly2, pelt9, std::nullopt, jelly2},
       {1, 0},
       1,
       QuestProgress{4, 5},
       false},
      {"bag items capped at the count",
       Bag{jelly2, jelly2, jelly2},
       {1, 0},
       1,
       QuestProgress{5, 5},
       true},
      {"bag count ignores stored progress", Bag{pelt9}, {1, 77}, 1, QuestProgress{0, 5}, false},
      {"bag stacks summed past 16 bits",
       Bag{ItemStack{ItemKind::SlimeJelly, 65535}, jelly2},
       {1, 0},
       1,
       QuestProgress{5, 5},
       true},
      {"talk not yet met", {}, {2, 0}, 2, QuestProgress{0, 1}, false},
      {"talk met", {}, {2, 300}, 2, QuestProgress{1, 1}, true},
      {"find met", {}, {6, 1}, 6, QuestProgress{1, 1}, true},
      {"not active", {}, {0, 6}, 1, std::nullopt, false},
      {"active but past the table", {}, {22, 5}, 22, std::nullopt, false},
  };
  for (const auto& c : cases) {
    CharacterSheet s = sheet(30, {}, {c.active});
    // Clears the potions that sheet() put in slot 0, then lays the row's bag over the empty slots.
    // A row may list at most 30 stacks, or the copy would run past the end.
    s.bag.slots.assign(30, std::nullopt);
    std::copy(c.bag.begin(), c.bag.end(), s.bag.slots.begin());
    EXPECT_EQ(quest_progress(s, c.asked), c.progress) << c.what;
    EXPECT_EQ(quest_is_complete(s, c.asked), c.complete) << c.what;
  }
}

// Being complete is not remembered for a bring quest. With 3 and 4 jelly the count is 7, shown as
// 5 of 5; once the stack of 4 is gone it drops back to 3 and the quest is open again.
TEST(QuestProgress, BringFollowsTheBagAsItChanges) {
  CharacterSheet s = sheet(30, {0}, {{1, 0}});
  s.bag.slots[3] = ItemStack{ItemKind::SlimeJelly, 3};
  s.bag.slots[7] = ItemStack{ItemKind::SlimeJelly, 4};
  EXPECT_EQ(quest_progress(s, 1), (QuestProgress{5, 5}));
  s.bag.slots[7].reset();  // sold
  EXPECT_EQ(quest_progress(s, 1), (QuestProgress{3, 5}));
  EXPECT_FALSE(quest_is_complete(s, 1));
}

// A boss normally counts as beaten through beaten_bosses. The troll also counts when its quest is
// among the finished ones, so the last line expects false again after that list was replaced.
TEST(QuestBosses, TrollCountsAsBeatenOnceItsQuestIsHandedIn) {
  CharacterSheet s = sheet(30);
  EXPECT_FALSE(has_beaten(s, MonsterKind::Troll));
  s.finished_quests = {id("the_cave_troll")};
  EXPECT_TRUE(has_beaten(s, MonsterKind::Troll));
  // Only the troll has that fallback.
  s.finished_quests = {id("the_bone_dragon"), id("the_frost_giant")};
  EXPECT_FALSE(has_beaten(s, MonsterKind::BoneDragon));
  EXPECT_FALSE(has_beaten(s, MonsterKind::FrostGiant));
  s.beaten_bosses = {MonsterKind::BoneDragon};
  EXPECT_TRUE(has_beaten(s, MonsterKind::BoneDragon));
  EXPECT_FALSE(has_beaten(s, MonsterKind::Troll));
}

// `quests` is compared in order as well as content, and `marker` is the sign that must follow from
// that same list.
struct NpcCase {
  const char* what;
  CharacterSheet sheet;
  const char* npc;
  std::vector<NpcQuest> quests;
  const char* marker;
};

TEST(QuestNpc, ListsReadyThenAvailableThenInProgressAndMarks) {
  using S = NpcQuestState;
  // Records need not be consistent for the rules to hold: quest 12 is active out of turn.
  const CharacterSheet mixed = sheet(30, up_to(8), {{12, 0}, {16, 1}});
  const NpcCase cases[] = {
      {"new character: Mara offers the first quest", sheet(1), mara, {{0, S::Available}}, "!"},
      {"new character: Rowan has nothing", sheet(1), rowan, {}, ""},
      {"names match exactly", sheet(1), "Captain Mara ", {}, ""},
      {"first quest under way", sheet(1, {}, {{0, 3}}), mara, {{0, S::InProgress}}, ""},
      {"first quest done", sheet(1, {}, {{0, 6}}), mara, {{0, S::Ready}}, "?"},
      {"talk quest met: the ranger takes it back",
       sheet(3, {0, 1}, {{2, 1}}),
       rowan,
       {{2, S::Ready}},
       "?"},
      {"talk quest met: the giver still waits",
       sheet(3, {0, 1}, {{2, 1}}),
       mara,
       {{2, S::InProgress}},
       ""},
      {"talk quest unmet", sheet(3, {0, 1}, {{2, 0}}), rowan, {{2, S::InProgress}}, ""},
      {"ready, available, in progress in that order",
       mixed,
       mara,
       {{16, S::Ready}, {9, S::Available}, {12, S::InProgress}},
       "?"},
      {"the giver of a quest handed in elsewhere", mixed, rowan, {{16, S::InProgress}}, ""},
      {"level too low for what is next", sheet(9, up_to(8)), mara, {}, ""},
      {"level too low: Rowan still offers quest 16",
       sheet(9, up_to(8)),
       rowan,
       {{16, S::Available}},
       "!"},
      {"an active quest past the table is ignored",
       sheet(1, {}, {{22, 1}}),
       mara,
       {{0, S::Available}},
       "!"},
      {"Halvard after the caverns talk",
       sheet(21, {17}),
       halvard,
       {{18, S::Available}, {19, S::Available}},
       "!"},
  };
  // The marker shows the best state in the list: "?" if a quest is ready, otherwise "!" if one is
  // available, and nothing when quests are only in progress. A met talk quest is ready only for
  // the NPC who takes it back; its giver still lists it as in progress.
  for (const auto& c : cases) {
    EXPECT_EQ(quests::npc_quests(c.sheet, c.npc), c.quests) << c.what;
    EXPECT_EQ(quests::npc_marker(c.sheet, c.npc), c.marker) << c.what;
  }
  EXPECT_EQ(S(S::Ready).key(), "ready");
  EXPECT_EQ(S(S::Available).key(), "available");
  EXPECT_EQ(S(S::InProgress).key(), "in_progress");
}

TEST(QuestFindSpots, ListWantedFindsWhileUnmetInQuestOrder) {
  shared::Map den;
  // The horn lies in two places, so one active quest must yield both spots. The lantern sits
  // between them to show that results are grouped by quest and do not follow the map's order.
  den.finds = {{"Rowan's Lost Horn", {48, 80}},
               {"Miner's Lantern", {16, 16}},
               {"Rowan's Lost Horn", {112, 80}}};
  const auto names = [&](const CharacterSheet& s) {
    std::vector<std::string> seen;
    for (const auto& spot : quests::find_spots(s, den)) {
      // The x position goes into the text because the two horns share a name and could not be told
      // apart otherwise.
      seen.push_back(spot.name + "@" + std::to_string(static_cast<int>(spot.pos.x)));
    }
    return seen;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(names(sheet(5, {}, {{6, 0}})), (V{"Rowan's Lost Horn@48", "Rowan's Lost Horn@112"}));
  EXPECT_EQ(names(sheet(5, {}, {{6, 1}})), V{});
  EXPECT_EQ(names(sheet(5, {6})), V{});
  // Spots follow the order in which the quests stand on the sheet: 9 comes before 6, so the
  // lantern leads. Quest 0 is a kill quest and adds nothing.
  EXPECT_EQ(names(sheet(5, {}, {{9, 0}, {0, 0}, {6, 0}})),
            (V{"Miner's Lantern@16", "Rowan's Lost Horn@48", "Rowan's Lost Horn@112"}));
  // Quest 19 is active and unmet, but the item it looks for is not among this map's finds.
  EXPECT_EQ(names(sheet(5, {}, {{19, 0}})), V{});
}

}  // namespace
