#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "shared/classes.hpp"
#include "shared/combat.hpp"
#include "shared/items.hpp"
#include "shared/quests.hpp"
#include "shared/skills.hpp"

namespace shared {

// The persistent character of one player; the field order is the wire order.
struct CharacterSheet {
  std::uint8_t level = 1;
  std::uint32_t xp = 0;
  std::uint32_t gold = 0;
  Inventory bag;
  std::optional<ItemKind> weapon;
  std::optional<ItemKind> armor;
  std::optional<ItemKind> helm;
  std::optional<ItemKind> boots;
  std::optional<ItemKind> ring;
  std::optional<ItemKind> necklace;
  std::vector<ActiveQuest> quests;
  std::vector<std::uint16_t> finished_quests;
  Class cls;
  std::vector<std::pair<Skill, std::uint8_t>> skills;  // (skill, rank) in the order first learned
  bool girl = false;
  std::vector<MonsterKind> beaten_bosses;
  std::vector<ItemStack> sold;  // the buy-back list

  friend bool operator==(const CharacterSheet&, const CharacterSheet&) = default;
};

}  // namespace shared
