#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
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
  Inventory bag{};
  std::optional<ItemKind> weapon{};
  std::optional<ItemKind> armor{};
  std::optional<ItemKind> helm{};
  std::optional<ItemKind> boots{};
  std::optional<ItemKind> ring{};
  std::optional<ItemKind> necklace{};
  std::vector<ActiveQuest> quests{};
  std::vector<std::uint16_t> finished_quests{};
  Class cls{};
  std::vector<std::pair<Skill, std::uint8_t>> skills{};  // (skill, rank) in the order first learned
  bool girl = false;
  std::vector<MonsterKind> beaten_bosses{};
  std::vector<ItemStack> sold{};  // the buy-back list

  // A new character: level 1 and a bag of 30 slots with 3 red potions in the first.
  static CharacterSheet make_default();

  std::int16_t max_hp() const;
  // The lowest and highest damage of a basic hit.
  std::pair<std::int16_t, std::int16_t> damage_range() const;
  std::int16_t defense() const;
  // Gold never goes above max_gold.
  void add_gold(std::uint32_t amount);
  WeaponType weapon_type() const;
  // Skills' amount times rank plus worn items' bonuses, wrapped to 16 bits: unsigned for the slow
  // and sleep times, signed for every other kind.
  std::int32_t bonus(BonusKind kind) const;

  // One point a level from level 5 on.
  std::uint8_t points_total() const;
  std::uint8_t points_spent() const;
  std::uint8_t points_left() const;
  // 0 when not learned.
  std::uint8_t rank(Skill skill) const;
  bool has(Perk perk) const;

  std::optional<ItemKind>& gear(EquipSlot slot);
  const std::optional<ItemKind>& gear(EquipSlot slot) const;
  // Wears the item of a bag slot, which takes back what was worn; returns the worn kind.
  std::expected<ItemKind, std::string> equip(std::size_t bag_slot);
  // Puts the worn item into the bag; returns its kind.
  std::expected<ItemKind, std::string> unequip(EquipSlot slot);
  // Turns every weapon and armor piece, worn or in the bag, into the class's version.
  void convert_gear();

  // One more rank of a skill of the class's tree.
  std::expected<void, std::string> learn(Skill skill);
  // Whether the class's first and second tree ability skills are learned.
  std::pair<bool, bool> big_skills() const;
  // Whether the learned ranks could have been learned, in some order, under the present rules.
  bool skills_fit_tree() const;
  // A change of class forgets every skill and converts the gear.
  std::expected<void, std::string> choose_class(Class chosen);
  // Brings a loaded character in line with its class: gear first, then skills.
  void fit_to_class();

  friend bool operator==(const CharacterSheet&, const CharacterSheet&) = default;
};

inline constexpr std::uint32_t max_gold = 999'999'999;

// Percent of damage that a defense blocks: 40 blocks half, and it never reaches 100.
std::uint32_t armor_blocks_percent(std::int16_t defense);
// Experience needed to pass a level; 0 from level 30.
std::uint32_t xp_needed(std::uint8_t level);

}  // namespace shared
