/*
 * Answers questions about classes, weapon types and armor weights from constant tables, with the
 * stored value as the row index. Class::from_key goes the other way, from a key to a class, and
 * toughness builds a sentence from two of the numbers. The string views handed out point at text
 * that lasts for the whole run, so callers may keep them.
 */
#include "shared/classes.hpp"

#include <array>

namespace shared {
namespace {

constexpr std::array<std::string_view, WeaponType::count> weapon_plurals = {
    "swords", "bows", "staves", "scepters", "axes", "lutes",
};

// The capitalised form and the lower-case one, which fits inside a sentence such as the refusal in
// CharacterSheet::equip.
struct WeightTexts {
  std::string_view text;
  std::string_view word;
};

constexpr std::array<WeightTexts, ArmorWeight::count> weight_texts = {{
    {"Plate", "plate"},
    {"Leather", "leather"},
    {"Cloth", "cloth"},
}};

// Everything fixed about one class. Rows are filled by position, and the three percent fields sit
// side by side, so a swapped pair would still compile.
struct ClassInfo {
  std::string_view key;
  std::string_view name;
  std::string_view role;
  std::string_view description;
  WeaponType weapon;
  std::optional<ArmorWeight> weight;
  // Percent applied to the level part of a basic hit; CharacterSheet::damage_range leaves the
  // weapon's own stat out of it.
  std::uint8_t damage_power;
  std::uint16_t health_percent;
  std::uint8_t damage_taken_percent;
  std::array<std::string_view, 3> branches;
  std::array<Ability, 2> starting;
};

// Rows must follow the order of the Class values, with Adventurer first, because from_key skips
// row 0.
constexpr std::array<ClassInfo, Class::count> classes = {{
    {"",
     "Adventurer",
     "",
     "Reach level 5 to choose a class.",
     WeaponType::Sword,
     std::nullopt,
     100,
     100,
     100,
     {},
     {}},
    {"guardian",
     "Guardian",
     "Tank",
     "A sword and a shield. Keeps monsters busy so friends stay safe.",
     WeaponType::Sword,
     ArmorWeight::Plate,
     80,
     150,
     80,
     {"Bulwark", "Protector", "Vanguard"},
     {Ability::Taunt, Ability::ShieldBash}},
    {"berserker",
     "Berserker",
     "Up-close damage",
     "A big axe. Charges in and hits everything around them, hard.",
     WeaponType::Axe,
     ArmorWeight::Plate,
     85,
     120,
     100,
     {"Fury", "Brute", "Carnage"},
     {Ability::Whirlwind, Ability::Rage}},
    {"archer",
     "Archer",
     "Far-away damage",
     "A bow. Shoots arrows from a safe distance.",
     WeaponType::Bow,
     ArmorWeight::Leather,
     45,
     100,
     100,
     {"Marksman", "Hunter", "Ranger"},
     {Ability::Volley, Ability::CripplingShot}},
    {"wizard",
     "Wizard",
     "Magic damage",
     "A staff. Freezes, burns and blasts whole crowds of monsters.",
     WeaponType::Staff,
     ArmorWeight::Cloth,
     40,
     100,
     100,
     {"Elements", "Arcane", "Frost"},
     {Ability::FrostNova, Ability::Blink}},
    {"cleric",
     "Cleric",
     "Healer",
     "A scepter. Heals and shields friends with holy magic.",
     WeaponType::Scepter,
     ArmorWeight::Cloth,
     30,
     100,
     100,
     {"Healer", "Light", "Faith"},
     {Ability::Heal, Ability::Smite}},
    {"bard",
     "Bard",
     "Helper",
     "A lute. Sings monsters to sleep and helps friends fight.",
     WeaponType::Lute,
     ArmorWeight::Leather,
     30,
     100,
     100,
     {"Courage", "Melody", "Rhythm"},
     {Ability::Lullaby, Ability::SongOfStone}},
}};

}  // namespace

std::string_view WeaponType::plural() const { return weapon_plurals[value_]; }

std::string_view ArmorWeight::text() const { return weight_texts[value_].text; }
std::string_view ArmorWeight::word() const { return weight_texts[value_].word; }

Class Class::from_key(std::string_view key) {
  // Starts past Adventurer, which is the answer for a key that matches no row. The match is exact,
  // including case.
  for (std::uint32_t i = 1; i < count; ++i) {
    if (classes[i].key == key) return Class(static_cast<Value>(i));
  }
  return Adventurer;
}

std::string_view Class::key() const { return classes[value_].key; }
std::string_view Class::name() const { return classes[value_].name; }
std::string_view Class::role() const { return classes[value_].role; }
std::string_view Class::description() const { return classes[value_].description; }
WeaponType Class::weapon_type() const { return classes[value_].weapon; }
// Adventurer has none, which the armor check in equip_refusal takes as no restriction.
std::optional<ArmorWeight> Class::armor_weight() const { return classes[value_].weight; }
std::uint8_t Class::damage_power() const { return classes[value_].damage_power; }
std::uint16_t Class::health_percent() const { return classes[value_].health_percent; }
std::uint8_t Class::damage_taken_percent() const { return classes[value_].damage_taken_percent; }

const std::array<std::string_view, 3>& Class::branches() const { return classes[value_].branches; }

std::span<const Ability> Class::starting_abilities() const {
  // Adventurer's row still holds an array of two default abilities, so returning it would hand out
  // two that the class was never given.
  if (value_ == Adventurer) return {};
  return classes[value_].starting;
}

// Each class has exactly one weapon type; for Adventurer it is the sword.
bool Class::can_use(WeaponType type) const { return type == weapon_type(); }

// Guardian, at 150 and 80, gives "Tough: +50% health, takes 20% less damage." Berserker gets only
// the health part, and a class at 100 for both gets an empty string.
std::string Class::toughness() const {
  std::string parts;
  if (health_percent() > 100) {
    parts += "+" + std::to_string(health_percent() - 100) + "% health";
  }
  if (damage_taken_percent() < 100) {
    if (!parts.empty()) parts += ", ";
    parts += "takes " + std::to_string(100 - damage_taken_percent()) + "% less damage";
  }
  if (parts.empty()) return parts;
  return "Tough: " + parts + ".";
}

}  // namespace shared
