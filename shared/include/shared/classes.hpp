#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "shared/abilities.hpp"

namespace shared {

class ItemKind;
class Skill;

class WeaponType {
 public:
  enum Value : std::uint8_t { Sword, Bow, Staff, Scepter, Axe, Lute };
  static constexpr std::uint32_t count = 6;

  constexpr WeaponType() = default;
  constexpr WeaponType(Value v) : value_(v) {}
  constexpr operator Value() const { return value_; }

  // Share of a tier's weapon power that becomes a weapon's damage.
  constexpr std::uint8_t percent() const {
    constexpr std::uint8_t percents[count] = {80, 45, 40, 30, 85, 30};
    return percents[value_];
  }
  // The class picker's word for these weapons, e.g. "staves".
  std::string_view plural() const;

 private:
  Value value_ = Sword;
};

class ArmorWeight {
 public:
  enum Value : std::uint8_t { Plate, Leather, Cloth };
  static constexpr std::uint32_t count = 3;

  constexpr ArmorWeight() = default;
  constexpr ArmorWeight(Value v) : value_(v) {}
  constexpr operator Value() const { return value_; }

  std::string_view text() const;  // "Plate"
  std::string_view word() const;  // "plate"
  // Share of the plate piece's defense that a piece of this weight keeps.
  constexpr std::uint8_t defense_percent() const {
    constexpr std::uint8_t percents[count] = {100, 60, 35};
    return percents[value_];
  }

 private:
  Value value_ = Plate;
};

class Class {
 public:
  enum Value : std::uint8_t { Adventurer, Guardian, Berserker, Archer, Wizard, Cleric, Bard };
  static constexpr std::uint32_t count = 7;

  constexpr Class() = default;
  constexpr Class(Value v) : value_(v) {}
  constexpr operator Value() const { return value_; }

  // Any text that is not a class key, the empty text included, names the Adventurer.
  static Class from_key(std::string_view key);
  // Also reads the retired keys "melee", "ranged" and "support", each of which stood for two of
  // today's classes: the tree with more ranks wins, then the weapon.
  static Class from_saved(std::string_view key, std::optional<ItemKind> weapon,
                          std::span<const std::pair<Skill, std::uint8_t>> skills);

  std::string_view key() const;
  std::string_view name() const;
  std::string_view role() const;
  std::string_view description() const;

  WeaponType weapon_type() const;
  // None for the Adventurer, who may wear any weight.
  std::optional<ArmorWeight> armor_weight() const;
  // Percent of the base damage of a hit.
  std::uint8_t damage_power() const;
  // Percent of the base health.
  std::uint16_t health_percent() const;
  // Percent of incoming damage the server lets through.
  std::uint8_t damage_taken_percent() const;

  // The tree's column names, left to right; three empty texts for the Adventurer.
  const std::array<std::string_view, 3>& branches() const;
  // Empty for the Adventurer.
  std::span<const Ability> starting_abilities() const;
  // The four ability slots: the starting two, then each tree ability whose skill is learned.
  std::array<std::optional<Ability>, 4> abilities(bool first_learned, bool second_learned) const;
  // The tree's first and second skills, in node order, that unlock an ability.
  std::optional<std::pair<Skill, Skill>> big_ability_skills() const;

  bool can_use(WeaponType type) const;
  // The class screen's line about health and damage taken; empty for most classes.
  std::string toughness() const;

 private:
  Value value_ = Adventurer;
};

}  // namespace shared
