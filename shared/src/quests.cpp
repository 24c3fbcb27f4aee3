/*
 * Holds the fixed list of quests and answers questions about it for one character: what can start,
 * how far a quest has come, what an NPC offers and how goals and rewards read as text. A quest's
 * id is its row in quest_table, and the sheet refers to quests by that id in its active and
 * finished lists. The functions here only read the sheet; starting a quest, adding progress and
 * handing in are left to the caller. The table is checked while compiling, and later code relies
 * on what that check proves.
 */
#include "shared/quests.hpp"

#include <algorithm>
#include <array>

#include "shared/character.hpp"
#include "shared/map.hpp"

namespace shared {
namespace {

using Goal = Quest::Goal;

// The reward lists differ in length, so they live in arrays of their own and the rows refer to
// them. Some are shared: three_great_potions serves three quests and five_great_potions two, so
// changing one of those changes the reward of each quest that uses it.
constexpr ItemStack slime_trouble_rewards[] = {{ItemKind::RedPotion, 2}};
constexpr ItemStack jelly_jars_rewards[] = {{ItemKind::GreatPotion, 1}};
constexpr ItemStack wolves_rewards[] = {{ItemKind::SlimeJelly, 4}, {ItemKind::WolfPelt, 2}};
constexpr ItemStack warm_pelts_rewards[] = {{ItemKind::WolfPelt, 5}, {ItemKind::BearClaw, 2}};
constexpr ItemStack bear_country_rewards[] = {{ItemKind::GreatPotion, 2}};
constexpr ItemStack goblin_raiders_rewards[] = {{ItemKind::GoblinTrinket, 4},
                                                {ItemKind::BearClaw, 3}};
constexpr ItemStack three_great_potions[] = {{ItemKind::GreatPotion, 3}};
constexpr ItemStack cave_troll_rewards[] = {{ItemKind::TrollTusk, 2}, {ItemKind::BatWing, 4}};
constexpr ItemStack five_great_potions[] = {{ItemKind::GreatPotion, 5}};
constexpr ItemStack bone_dragon_rewards[] = {{ItemKind::DragonFang, 2}, {ItemKind::BoneDust, 4}};
constexpr ItemStack frost_giant_rewards[] = {{ItemKind::GlacierHeart, 2}, {ItemKind::YetiFur, 4}};

// NPCs are matched by exact text, both against the names in the table and against the NPC spots of
// the maps in npc_home, so a name changed here must change there too.
constexpr std::string_view mara = "Captain Mara";
constexpr std::string_view rowan = "Ranger Rowan";
constexpr std::string_view halvard = "Explorer Halvard";

// The row number is the quest's id, so inserting, removing or moving a row makes the ids already
// held by a sheet point at other quests; a row added at the end leaves them alone. The rows need
// not follow the level: report_to_mara is row 16 with level 9, behind the_bone_dragon with level
// 20. `place` holds a map key for a Talk goal and the name of a spot for a Find goal.
constexpr std::array<Quest, quests::count> quest_table = {{
    {.goal = Goal::Kill,
     .target = MonsterKind::Slime,
     .count = 6,
     .key = "slime_trouble",
     .title = "Slime Trouble",
     .giver = mara,
     .story = "Slimes keep oozing up the road from Greenfields. Go out the east gate and squash "
              "six of them for me.",
     .thanks = "Much better! Here, you've earned these.",
     .rewards = slime_trouble_rewards,
     .xp = 40,
     .gold = 20,
     .min_level = 1},
    {.goal = Goal::Bring,
     .target = ItemKind::SlimeJelly,
     .count = 5,
     .key = "jelly_jars",
     .title = "Jelly Jars",
     .giver = mara,
     .story = "The healers brew their salves from slime jelly, and their jars are empty. Bring me "
              "five lumps of it from the slimes in Greenfields.",
     .thanks = "Five jellies, and hardly sticky at all. The healers will be glad of these.",
     .rewards = jelly_jars_rewards,
     .after = "slime_trouble",
     .xp = 80,
     .gold = 25,
     .min_level = 2},
    {.goal = Goal::Talk,
     .place = "overworld",
     .key = "meet_the_ranger",
     .title = "Meet the Ranger",
     .giver = mara,
     .story = "Ranger Rowan keeps watch out in Greenfields, by the road past the lake. Go and see "
              "if they need a hand.",
     .thanks = "Mara sent you? Good. I could use the help.",
     .hand_in = rowan,
     .after = "jelly_jars",
     .xp = 60,
     .gold = 0,
     .min_level = 3},
    {.goal = Goal::Kill,
     .target = MonsterKind::Wolf,
     .count = 6,
     .key = "wolves_on_the_road",
     .title = "Wolves on the Road",
     .giver = rowan,
     .story = "Wolves have been running the road past the lake, and the traders won't travel it. "
              "Thin out the pack for me: six of them should do.",
     .thanks = "The road's quiet again. Take these; the pack won't be needing their pelts.",
     .rewards = wolves_rewards,
     .after = "meet_the_ranger",
     .xp = 200,
     .gold = 40,
     .min_level = 3},
    {.goal = Goal::Bring,
     .target = ItemKind::WolfPelt,
     .count = 5,
     .key = "warm_pelts",
     .title = "Warm Pelts",
     .giver = rowan,
     .story = "The nights out here are getting cold. Bring me five wolf pelts and I'll see the "
              "watch posts kept warm.",
     .thanks = "Good thick pelts. Here, keep some for yourself; you'll want them at the forge.",
     .rewards = warm_pelts_rewards,
     .after = "wolves_on_the_road",
     .xp = 250,
     .gold = 30,
     .min_level = 4},
    {.goal = Goal::Kill,
     .target = MonsterKind::Bear,
     .count = 3,
     .key = "bear_country",
     .title = "Bear Country",
     .giver = rowan,
     .story = "Bears have come down into Greenfields, and they maul anyone who strays off the "
              "road. Bring down three of them.",
     .thanks = "Three bears, and you're still standing. I'm impressed.",
     .rewards = bear_country_rewards,
     .after = "wolves_on_the_road",
     .xp = 400,
     .gold = 80,
     .min_level = 5},
    {.goal = Goal::Find,
     .place = "Rowan's Lost Horn",
     .key = "into_the_den",
     .title = "Into the Den",
     .giver = rowan,
     .story = "I dropped my horn when the wolves chased me out of their den. Go into the Wolf Den "
              "and find it for me.",
     .thanks = "My horn! I'd know that dent anywhere. Thank you, friend.",
     .after = "bear_country",
     .xp = 150,
     .gold = 0,
     .min_level = 5},
    {.goal = Goal::Kill,
     .target = MonsterKind::Goblin,
     .count = 8,
     .key = "goblin_raiders",
     .title = "Goblin Raiders",
     .giver = rowan,
     .story = "Goblins have moved into the Wolf Den, and they raid the farms at night. Drive them "
              "out: eight of them should teach the rest a lesson.",
     .thanks = "The farmers will sleep easier tonight. The goblins dropped these; they're yours.",
     .rewards = goblin_raiders_rewards,
     .after = "into_the_den",
     .xp = 700,
     .gold = 120,
     .min_level = 6},
    {.goal = Goal::Bring,
     .target = ItemKind::GoblinTrinket,
     .count = 6,
     .key = "stolen_trinkets",
     .title = "Stolen Trinkets",
     .giver = rowan,
     .story = "Those goblins carried off half the valley's keepsakes. Bring me six of their "
              "trinkets and I'll see them back to their owners.",
     .thanks = "Six trinkets, six happy families. Here's something for your trouble.",
     .rewards = three_great_potions,
     .after = "goblin_raiders",
     .xp = 600,
     .gold = 150,
     .min_level = 7},
    {.goal = Goal::Find,
     .place = "Miner's Lantern",
     .key = "the_troll_cave",
     .title = "The Troll Cave",
     .giver = mara,
     .story = "A miner went down into the Troll Cave last month and never came back. Search the "
              "cave and bring me his lantern, so we know what became of him.",
     .thanks = "So the lantern is all that's left. Thank you for bringing it home.",
     .after = "stolen_trinkets",
     .xp = 300,
     .gold = 0,
     .min_level = 10},
    {.goal = Goal::Kill,
     .target = MonsterKind::Bat,
     .count = 10,
     .key = "bats_in_the_dark",
     .title = "Bats in the Dark",
     .giver = mara,
     .story = "Bats pour out of the Troll Cave every dusk and go after the livestock. Go back in "
              "and cut down ten of them.",
     .thanks = "No more bats at the windows. Well done.",
     .rewards = three_great_potions,
     .after = "the_troll_cave",
     .xp = 1500,
     .gold = 200,
     .min_level = 10},
    {.goal = Goal::Kill,
     .target = MonsterKind::Troll,
     .count = 1,
     .key = "the_cave_troll",
     .title = "The Cave Troll",
     .giver = mara,
     .story = "Something big lives at the bottom of the Troll Cave, and it's why that miner never "
              "came home. Slay the Cave Troll.",
     .thanks = "You killed the troll? The whole town will drink to you tonight.",
     .rewards = cave_troll_rewards,
     .after = "bats_in_the_dark",
     .xp = 3000,
     .gold = 500,
     .min_level = 11},
    {.goal = Goal::Find,
     .place = "Old Priest's Journal",
     .key = "the_sealed_crypt",
     .title = "The Sealed Crypt",
     .giver = mara,
     .story = "Past the troll's lair lies the Sunken Crypt, sealed since the old priest vanished. "
              "Find his journal; it may tell us what he locked away down there.",
     .thanks = "The journal speaks of a dragon made of bones. I was afraid of that.",
     .rewards = three_great_potions,
     .after = "the_cave_troll",
     .xp = 2500,
     .gold = 200,
     .min_level = 15},
    {.goal = Goal::Kill,
     .target = MonsterKind::Skeleton,
     .count = 12,
     .key = "rattling_bones",
     .title = "Rattling Bones",
     .giver = mara,
     .story = "The dead are walking in the Sunken Crypt. Put twelve of those skeletons back in "
              "the ground before they find the way up.",
     .thanks = "Twelve fewer skeletons. The crypt is quieter, for now.",
     .after = "the_sealed_crypt",
     .xp = 3500,
     .gold = 300,
     .min_level = 16},
    {.goal = Goal::Bring,
     .target = ItemKind::Ectoplasm,
     .count = 8,
     .key = "restless_spirits",
     .title = "Restless Spirits",
     .giver = mara,
     .story = "Wraiths drift through the crypt, and the priests say their ectoplasm can lay the "
              "spirits to rest. Bring me eight.",
     .thanks = "Cold and slimy, just as they said. The priests will get to work.",
     .rewards = five_great_potions,
     .after = "rattling_bones",
     .xp = 4000,
     .gold = 400,
     .min_level = 17},
    {.goal = Goal::Kill,
     .target = MonsterKind::BoneDragon,
     .count = 1,
     .key = "the_bone_dragon",
     .title = "The Bone Dragon",
     .giver = mara,
     .story = "The journal was right: a dragon of bones sleeps in the deepest hall of the Sunken "
              "Crypt. End it before it wakes for good.",
     .thanks = "The Bone Dragon is dust. You've saved more than this town today.",
     .rewards = bone_dragon_rewards,
     .after = "restless_spirits",
     .xp = 12000,
     .gold = 2000,
     .min_level = 20},
    {.goal = Goal::Talk,
     .place = "town",
     .key = "report_to_mara",
     .title = "Report to the Captain",
     .giver = rowan,
     .story = "You've done more for Greenfields than anyone this year. Head back to Town and tell "
              "Captain Mara what you've seen out here.",
     .thanks = "Rowan speaks highly of you. I have more work, if you're willing.",
     .hand_in = mara,
     .after = "stolen_trinkets",
     .xp = 300,
     .gold = 50,
     .min_level = 9},
    {.goal = Goal::Talk,
     .place = "frost_caverns",
     .key = "the_frozen_caverns",
     .title = "The Frozen Caverns",
     .giver = mara,
     .story = "Beyond the crypt the tunnels turn to ice. An explorer named Halvard went into the "
              "Frozen Caverns weeks ago; go and see if he's still alive.",
     .thanks = "Another living soul! Mara sent you? I'd almost given up on company.",
     .hand_in = halvard,
     .after = "the_bone_dragon",
     .xp = 2000,
     .gold = 200,
     .min_level = 20},
    {.goal = Goal::Kill,
     .target = MonsterKind::Yeti,
     .count = 12,
     .key = "yeti_hunt",
     .title = "Yeti Hunt",
     .giver = halvard,
     .story = "The yetis have me pinned to this camp. Hunt down twelve of them so I can get back "
              "to my work.",
     .thanks = "At last I can leave the camp. You've a strong arm.",
     .rewards = five_great_potions,
     .after = "the_frozen_caverns",
     .xp = 8000,
     .gold = 600,
     .min_level = 21},
    {.goal = Goal::Find,
     .place = "Halvard's Lost Map",
     .key = "halvards_map",
     .title = "Halvard's Lost Map",
     .giver = halvard,
     .story = "I lost my map when the yetis chased me across the ice. It's out there somewhere; "
              "find it before the snow buries it.",
     .thanks = "My map! Months of work, and not a page torn.",
     .after = "the_frozen_caverns",
     .xp = 7000,
     .gold = 500,
     .min_level = 21},
    {.goal = Goal::Bring,
     .target = ItemKind::FrostShard,
     .count = 10,
     .key = "shards_of_ice",
     .title = "Shards of Ice",
     .giver = halvard,
     .story = "Frost shards hold the cold of these caverns. Bring me ten, and I'll find out what "
              "keeps this place frozen.",
     .thanks = "Ten shards, and they're humming. Something huge is feeding this cold.",
     .after = "yeti_hunt",
     .xp = 9000,
     .gold = 700,
     .min_level = 22},
    {.goal = Goal::Kill,
     .target = MonsterKind::FrostGiant,
     .count = 1,
     .key = "the_frost_giant",
     .title = "The Frost Giant",
     .giver = halvard,
     .story = "The cold comes from a Frost Giant in the depths of the caverns. Bring it down, and "
              "the ice will finally break.",
     .thanks = "The giant has fallen, and the walls are dripping already. Take these; you've "
               "earned them twice over.",
     .rewards = frost_giant_rewards,
     .after = "shards_of_ice",
     .xp = 25000,
     .gold = 4000,
     .min_level = 24},
}};

// A plain scan that returns the first match. It is constexpr so that the checks below can run it
// while compiling, and id_from_key uses the same scan at run time.
constexpr std::optional<std::uint16_t> find_key(std::string_view key) {
  for (std::uint16_t n = 0; n < quests::count; ++n) {
    if (quest_table[n].key == key) return n;
  }
  return std::nullopt;
}

// Each row's targets and places must make sense for its goal, and every prerequisite must be a
// quest that comes before it, so the chain can always be walked from quest 0.
constexpr bool row_is_sound(std::uint16_t n) {
  const Quest& q = quest_table[n];
  if (q.after) {
    const auto before = find_key(*q.after);
    // `>= n` turns down a quest that names itself or a later row, which also makes a loop of
    // prerequisites impossible.
    if (!before || *before >= n) return false;
  }
  // find_key stops at the first match, so a repeated key yields the earlier row's number and the
  // later row fails here.
  if (find_key(q.key) != n) return false;
  for (const ItemStack& r : q.rewards) {
    if (r.kind >= ItemKind::count || r.count == 0) return false;
  }
  switch (q.goal) {
    case Goal::Kill:
      // A count of 0 must not pass: progress would read 0 of 0, and the quest would be complete as
      // soon as it was taken.
      return q.target < MonsterKind::count && q.count > 0 && !q.place;
    case Goal::Bring:
      return q.target < ItemKind::count && q.count > 0 && !q.place;
    case Goal::Talk:
    case Goal::Find:
      // These goals have no target or count, so both must keep their zero value. The place is
      // required because find_spots dereferences it without looking.
      return q.target == 0 && q.count == 0 && q.place.has_value();
  }
  // Reached only when the goal holds a value outside the four cases, which then fails the check as
  // well.
  return false;
}

constexpr bool table_is_sound() {
  for (std::uint16_t n = 0; n < quests::count; ++n) {
    if (!row_is_sound(n)) return false;
  }
  return true;
}
// Stops the build on a bad row, so a misspelt `after` key or a missing place never gets as far as
// a running program.
static_assert(table_is_sound());

// Looked up by key, so it follows the row if the table is reordered. If the key is renamed,
// dereferencing the empty optional isn't a constant expression and the build fails.
constexpr std::uint16_t cave_troll_quest = *find_key("the_cave_troll");

template <typename T>
bool contains(const std::vector<T>& list, const T& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// The pointer refers into the sheet's own list, so it holds only until that list is changed. Null
// means that the quest isn't active, which covers both never started and already handed in.
const ActiveQuest* active_entry(const CharacterSheet& sheet, std::uint16_t n) {
  for (const ActiveQuest& a : sheet.quests) {
    if (a.id == n) return &a;
  }
  return nullptr;
}

bool is_finished(const CharacterSheet& sheet, std::uint16_t n) {
  return contains(sheet.finished_quests, n);
}

// A prerequisite counts as met only when it names a quest that exists and is finished.
bool after_is_finished(const CharacterSheet& sheet, const Quest& q) {
  // False also for a quest without a prerequisite. Callers must therefore let the first quest
  // through themselves: can_start_quest does it by number, next_quest by testing `after` first.
  if (!q.after) return false;
  const auto before = quests::id_from_key(*q.after);
  return before && is_finished(sheet, *before);
}

std::string counted(std::uint32_t count, std::string_view name) {
  return std::to_string(count) + " " + std::string(name);
}

std::string_view zone_name(std::span<const Map> maps, std::string_view key) {
  for (const Map& map : maps) {
    if (map.key == key) return map.name;
  }
  // Falls back to the key itself, so a zone that isn't among the given maps still gets a readable
  // text instead of an empty one.
  return key;
}

QuestProgress progress_of(const CharacterSheet& sheet, const Quest& q, std::uint16_t stored) {
  switch (q.goal) {
    case Goal::Kill:
      // The stored number may run past the goal; 9 kills out of 6 are reported as 6 of 6.
      return {std::min(stored, q.count), q.count};
    case Goal::Bring: {
      // What counts is the bag as it is now, not the stored progress, so a quest that was complete
      // falls back when items leave the bag: 7 jellies for a goal of 5 give 5 of 5, and after
      // using 4 of them 3 of 5. The limit is applied in 32 bits before the cast, so a large stack
      // can't wrap to a small number.
      const std::uint32_t have = std::min<std::uint32_t>(sheet.bag.count(q.item()), q.count);
      return {static_cast<std::uint16_t>(have), q.count};
    }
    case Goal::Talk:
    case Goal::Find:
      break;
  }
  // Talk and Find are either done or not, so any stored value other than 0 reads as 1 of 1.
  return {static_cast<std::uint16_t>(stored != 0 ? 1 : 0), 1};
}

}  // namespace

bool can_start_quest(const CharacterSheet& sheet, std::uint16_t n) {
  const Quest* q = quests::by_id(n);
  // An unknown id is refused before anything reads the row, so callers may pass a number they
  // haven't checked.
  if (!q || sheet.level < q->min_level) return false;
  if (is_finished(sheet, n) || active_entry(sheet, n)) return false;
  // Quest 0 is the start of the chain and has no prerequisite. The rest need theirs handed in, not
  // merely complete: jelly_jars opens at level 2 once slime_trouble is in the finished list.
  return n == 0 || after_is_finished(sheet, *q);
}

std::optional<QuestProgress> quest_progress(const CharacterSheet& sheet, std::uint16_t n) {
  const Quest* q = quests::by_id(n);
  const ActiveQuest* active = active_entry(sheet, n);
  // Empty for an unknown id and for a quest that isn't active, so a quest found only in the
  // finished list has no progress to show.
  if (!q || !active) return std::nullopt;
  return progress_of(sheet, *q, active->progress);
}

bool quest_is_complete(const CharacterSheet& sheet, std::uint16_t n) {
  const auto progress = quest_progress(sheet, n);
  // Says that the quest can be handed in, not that it has been. Once it has left the active list
  // there is no progress and the answer is false; is_finished is the test for that case.
  return progress && progress->have >= progress->need;
}

bool has_beaten(const CharacterSheet& sheet, MonsterKind boss) {
  if (contains(sheet.beaten_bosses, boss)) return true;
  // Handing in the troll quest proves the kill even where the boss list lacks it.
  return boss == MonsterKind::Troll && is_finished(sheet, cave_troll_quest);
}

std::string_view NpcQuestState::key() const {
  switch (value_) {
    case Ready:
      return "ready";
    case Available:
      return "available";
    case InProgress:
      return "in_progress";
  }
  // A value outside the three states gives an empty view rather than running off the end of the
  // function.
  return {};
}

}  // namespace shared

namespace shared::quests {

std::span<const Quest, count> table() { return quest_table; }

// The pointer refers to the constant table and stays valid for the whole run. The bounds check
// matters because ids come from the sheet, and callers here test for null before they use the row.
const Quest* by_id(std::uint16_t n) { return n < count ? &quest_table[n] : nullptr; }

std::optional<std::uint16_t> id_from_key(std::string_view key) { return find_key(key); }

// Picks the quest to point the player to next. The character's own level isn't compared, so the
// result may be one that can_start_quest still refuses until a higher level. With rows 0 to 8
// finished and nothing active, the_troll_cave (level 10) and report_to_mara (level 9) are open,
// and the latter is returned although its row comes later. Null means that no quest is open that
// isn't already active or finished.
const Quest* next_quest(const CharacterSheet& sheet) {
  const Quest* best = nullptr;
  for (std::uint16_t n = 0; n < count; ++n) {
    const Quest& q = quest_table[n];
    if (is_finished(sheet, n) || active_entry(sheet, n)) continue;
    // Tests `after` first because after_is_finished is false without one, which would otherwise
    // hide quest 0.
    if (q.after && !after_is_finished(sheet, q)) continue;
    // Strictly lower, so that the lowest number wins a tie.
    if (!best || q.min_level < best->min_level) best = &q;
  }
  return best;
}

std::string goal_text(const Quest& quest, std::span<const Map> maps) {
  switch (quest.goal) {
    case Goal::Kill:
      // A single kill is worded as one particular monster, with "the" in place of a number.
      if (quest.count == 1) return "Defeat the " + std::string(quest.monster().name());
      return "Defeat " + counted(quest.count, quest.monster().name()) + "s";
    case Goal::Bring:
      return "Bring " + counted(quest.count, quest.item().stats().name);
    case Goal::Talk:
      // `place` is a map key here, turned into the name the map shows; for a Find goal it is
      // already the text to display.
      return "Go to " + std::string(zone_name(maps, quest.place.value_or("")));
    case Goal::Find:
      return "Find " + std::string(quest.place.value_or(""));
  }
  return {};
}

std::string rewards_text(const Quest& quest, Class cls) {
  std::string text = std::to_string(quest.xp) + " XP";
  // Gold is left out when it is 0, so meet_the_ranger reads just "60 XP", while slime_trouble
  // starts with "40 XP, 20 gold" and goes on with its items.
  if (quest.gold != 0) text += ", " + std::to_string(quest.gold) + " gold";
  for (const ItemStack& reward : quest.rewards) {
    // The item is resolved for the class first, so the text can name a different item for another
    // class.
    const std::string_view name = reward.kind.for_class(cls).stats().name;
    text += ", ";
    text += reward.count < 2 ? std::string(name) : counted(reward.count, name);
  }
  return text;
}

// Lists what an NPC has to say about quests: those ready to hand in, then those on offer, then
// those under way, each group in table order. Three lists are filled in one pass and joined at the
// end, which gives that order without sorting.
std::vector<NpcQuest> npc_quests(const CharacterSheet& sheet, std::string_view npc) {
  std::vector<NpcQuest> ready, available, in_progress;
  for (std::uint16_t n = 0; n < count; ++n) {
    const Quest& q = quest_table[n];
    const bool takes_back = q.hand_in_npc() == npc;
    if (active_entry(sheet, n)) {
      if (takes_back && quest_is_complete(sheet, n)) {
        ready.push_back({n, NpcQuestState::Ready});
      } else if (takes_back || q.giver == npc) {
        in_progress.push_back({n, NpcQuestState::InProgress});
      }
    } else if (q.giver == npc && can_start_quest(sheet, n)) {
      available.push_back({n, NpcQuestState::Available});
    }
  }
  ready.insert(ready.end(), available.begin(), available.end());
  ready.insert(ready.end(), in_progress.begin(), in_progress.end());
  return ready;
}

// The "?" for a quest to hand in is looked for first and so wins over the "!" for one on offer. An
// NPC whose quests are merely under way gets no marker, although npc_quests still lists them.
std::string_view npc_marker(const CharacterSheet& sheet, std::string_view npc) {
  for (const ActiveQuest& a : sheet.quests) {
    const Quest* q = by_id(a.id);
    if (q && q->hand_in_npc() == npc && quest_is_complete(sheet, a.id)) return "?";
  }
  for (std::uint16_t n = 0; n < count; ++n) {
    if (quest_table[n].giver == npc && can_start_quest(sheet, n)) return "!";
  }
  return "";
}

std::vector<NamedSpot> find_spots(const CharacterSheet& sheet, const Map& map) {
  std::vector<NamedSpot> spots;
  for (const ActiveQuest& a : sheet.quests) {
    const Quest* q = by_id(a.id);
    // Progress other than 0 means that the thing has been found, so its spot is no longer returned
    // even though the quest stays active until it is handed in.
    if (!q || q->goal != Quest::Goal::Find || a.progress != 0) continue;
    for (const NamedSpot& spot : map.finds) {
      // `place` needs no test here, since the table check demands one for a Find goal. The name
      // must match the map's spot exactly, and if several spots share it all of them are returned.
      if (spot.name == *q->place) spots.push_back(spot);
    }
  }
  return spots;
}

// Returns the first map in the given order that has a spot with this name, or null if none does.
// The pointer refers into the caller's maps and lasts only as long as they do.
const Map* npc_home(std::span<const Map> maps, std::string_view npc) {
  for (const Map& map : maps) {
    for (const NamedSpot& spot : map.npcs) {
      if (spot.name == npc) return &map;
    }
  }
  return nullptr;
}

}  // namespace shared::quests
