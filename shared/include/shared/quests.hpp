#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shared/classes.hpp"
#include "shared/combat.hpp"
#include "shared/items.hpp"

namespace shared {

struct CharacterSheet;
struct Map;
struct NamedSpot;

// A quest in progress on a character sheet.
struct ActiveQuest {
  std::uint16_t id = 0;  // quest number
  std::uint16_t progress = 0;

  friend bool operator==(const ActiveQuest&, const ActiveQuest&) = default;
};

// One quest of the story chain; its number is its row in the quest table.
struct Quest {
  enum class Goal : std::uint8_t { Kill, Bring, Talk, Find };

  Goal goal = Goal::Kill;
  std::uint8_t target = 0;  // a monster kind for Kill, an item kind for Bring, else unused
  std::uint16_t count = 0;  // 0 for Talk and Find
  std::optional<std::string_view> place{};  // zone key for Talk, find item name for Find
  std::string_view key{};
  std::string_view title{};
  std::string_view giver{};
  std::string_view story{};   // shown when offered
  std::string_view thanks{};  // shown when handed in
  std::span<const ItemStack> rewards{};
  // Only when someone other than the giver takes the quest back.
  std::optional<std::string_view> hand_in{};
  std::optional<std::string_view> after{};  // key of the quest that must be finished first
  std::uint32_t xp = 0;
  std::uint32_t gold = 0;
  std::uint8_t min_level = 1;

  constexpr std::string_view hand_in_npc() const { return hand_in.value_or(giver); }
  constexpr MonsterKind monster() const { return static_cast<MonsterKind::Value>(target); }
  constexpr ItemKind item() const { return static_cast<ItemKind::Value>(target); }
};

struct QuestProgress {
  std::uint16_t have = 0;
  std::uint16_t need = 0;

  friend bool operator==(const QuestProgress&, const QuestProgress&) = default;
};

// A quest number above the table's last row is valid input to every rule here and never counts
// as startable, active or complete.
bool can_start_quest(const CharacterSheet& sheet, std::uint16_t n);
// None when quest n is not active on the sheet.
std::optional<QuestProgress> quest_progress(const CharacterSheet& sheet, std::uint16_t n);
bool quest_is_complete(const CharacterSheet& sheet, std::uint16_t n);
bool has_beaten(const CharacterSheet& sheet, MonsterKind boss);

// Where a quest stands with one NPC.
class NpcQuestState {
 public:
  enum Value : std::uint8_t { Ready, Available, InProgress };

  constexpr NpcQuestState() = default;
  constexpr NpcQuestState(Value v) : value_(v) {}
  constexpr operator Value() const { return value_; }

  // "ready", "available" or "in_progress".
  std::string_view key() const;

 private:
  Value value_ = Ready;
};

struct NpcQuest {
  std::uint16_t id = 0;
  NpcQuestState state;

  friend bool operator==(const NpcQuest&, const NpcQuest&) = default;
};

}  // namespace shared

namespace shared::quests {

inline constexpr std::uint16_t count = 22;

std::span<const Quest, count> table();
// Nullptr when n is past the table's end.
const Quest* by_id(std::uint16_t n);
std::optional<std::uint16_t> id_from_key(std::string_view key);

// What the player should take on next, regardless of level; nullptr when nothing is left.
const Quest* next_quest(const CharacterSheet& sheet);

// What the player has to do, as the quest log words it, e.g. "Defeat 6 Slimes" or "Go to Town";
// a Talk quest names its zone by the display name of the map with that key.
std::string goal_text(const Quest& quest, std::span<const Map> maps);
// The rewards joined with ", ", e.g. "40 XP, 20 gold, 2 Red Potion", with every item in the version
// made for the class.
std::string rewards_text(const Quest& quest, Class cls);

// The quests an NPC can hand in, offer, or is waiting on, in that order, each by quest number.
std::vector<NpcQuest> npc_quests(const CharacterSheet& sheet, std::string_view npc);
// "?" when the NPC takes back a completed quest, else "!" when it offers one, else "".
std::string_view npc_marker(const CharacterSheet& sheet, std::string_view npc);
// The finds on this map that an active, unmet find quest is looking for.
std::vector<NamedSpot> find_spots(const CharacterSheet& sheet, const Map& map);
// The first map that has an NPC of this name; nullptr when none does.
const Map* npc_home(std::span<const Map> maps, std::string_view npc);

}  // namespace shared::quests
