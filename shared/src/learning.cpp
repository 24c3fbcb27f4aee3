/*
 * Holds the rules for spending skill points, moving a character to a class and reading a class
 * from saved data. CharacterSheet::learn changes ranks once learn_refusal finds nothing against
 * it, and skills_fit_tree replays the stored ranks through learn on a trial sheet, so both follow
 * one set of rules. fit_to_class uses that replay to drop ranks the tree can't hold.
 */
#include <algorithm>
#include <array>

#include "shared/character.hpp"

namespace shared {
namespace {

constexpr std::uint8_t class_choice_level = 5;
// Sorts skills that are not in the tree after every row.
constexpr std::uint8_t outside_tree_row = 255;

// Saved characters from before the six classes carry one of these keys.
struct RetiredKey {
  std::string_view key;
  // Also the answer when neither the ranks nor the weapon decide.
  Class first;
  Class second;
};

constexpr RetiredKey retired_keys[] = {
    {"melee", Class::Guardian, Class::Berserker},
    {"ranged", Class::Archer, Class::Wizard},
    {"support", Class::Cleric, Class::Bard},
};

// Null means the class's tree lacks the skill, so callers also use this as a membership test.
const Node* node_of(Class cls, Skill skill) {
  for (const Node& node : skill_tree(cls)) {
    if (node.skill == skill) return &node;
  }
  return nullptr;
}

std::uint8_t row_of(Class cls, Skill skill) {
  const Node* node = node_of(cls, skill);
  return node ? node->row : outside_tree_row;
}

std::string skill_name(Skill skill) { return std::string(skill.stats().name); }

std::string names_joined(std::span<const Skill> skills) {
  std::string text;
  for (Skill skill : skills) {
    if (!text.empty()) text += " or ";
    text += skill_name(skill);
  }
  return text;
}

std::uint32_t ranks_in_tree(Class cls, std::span<const std::pair<Skill, std::uint8_t>> skills) {
  std::uint32_t total = 0;
  for (const auto& [skill, rank] : skills) {
    if (node_of(cls, skill)) total += rank;
  }
  return total;
}

// The first failed check of learning one more rank, if any.
std::optional<std::string> learn_refusal(const CharacterSheet& sheet, Skill skill) {
  // This check comes first because the later ones read the node.
  const Node* node = node_of(sheet.cls, skill);
  if (!node) return skill_name(skill) + " isn't one of your class's skills.";
  if (sheet.points_spent() >= sheet.points_total()) {
    return "You don't have any skill points. You get one each level.";
  }
  if (sheet.rank(skill) >= skill.max_rank()) return skill_name(skill) + " can't go any higher.";
  const auto needs = node->needs();
  // One learned skill out of the needs is enough; a node without needs skips the check.
  if (!needs.empty() && std::ranges::none_of(needs, [&](Skill s) { return sheet.rank(s) > 0; })) {
    return "Learn " + names_joined(needs) + " first.";
  }
  const std::uint8_t threshold = row_thresholds[node->row];
  // Counts points spent before this one: with a threshold of 5, a sheet with 4 spent is refused
  // and one with 5 may go on.
  if (sheet.points_spent() < threshold) {
    return "Spend " + std::to_string(threshold) + " points in your tree before this row.";
  }
  return std::nullopt;
}

}  // namespace

// Adds exactly one rank per call and leaves the sheet untouched when refused.
std::expected<void, std::string> CharacterSheet::learn(Skill skill) {
  if (auto refusal = learn_refusal(*this, skill)) return std::unexpected(std::move(*refusal));
  const auto entry = std::ranges::find(skills, skill, &std::pair<Skill, std::uint8_t>::first);
  if (entry != skills.end()) {
    ++entry->second;
  } else {
    skills.emplace_back(skill, 1);
  }
  return {};
}

std::pair<bool, bool> CharacterSheet::big_skills() const {
  const auto big = cls.big_ability_skills();
  if (!big) return {false, false};
  return {rank(big->first) > 0, rank(big->second) > 0};
}

bool CharacterSheet::skills_fit_tree() const {
  if (skills.empty()) return true;
  CharacterSheet trial = make_default();
  trial.cls = cls;
  // The trial has its own fixed level, so the sheet's real budget is judged by the last line
  // instead.
  trial.level = 30;
  // Replaying row by row accepts any set of ranks that some learning order reaches.
  auto by_row = skills;
  // Row thresholds look at points already spent, so lower rows must be replayed first. Skills
  // outside the tree sort last, and learn then refuses them.
  std::ranges::stable_sort(by_row, {}, [&](const auto& entry) { return row_of(cls, entry.first); });
  for (const auto& [skill, rank] : by_row) {
    for (std::uint8_t i = 0; i < rank; ++i) {
      if (!trial.learn(skill)) return false;
    }
  }
  return points_spent() <= points_total();
}

// Choosing the current class again keeps the skills and only converts gear, but the level check
// still comes first.
std::expected<void, std::string> CharacterSheet::choose_class(Class chosen) {
  if (chosen == Class::Adventurer) return std::unexpected("Choose one of the six classes.");
  if (level < class_choice_level) {
    return std::unexpected("You can choose a class at level " + std::to_string(class_choice_level) +
                           ".");
  }
  if (chosen == cls) {
    convert_gear();
    return {};
  }
  // Kept because the weapon gift below depends on the class held before the change.
  const Class old = cls;
  skills.clear();
  cls = chosen;
  convert_gear();
  // A new class starts with its own first weapon.
  if (old == Class::Adventurer && !weapon) {
    weapon = ItemKind(ItemKind::IronSword).as_weapon_type(chosen.weapon_type());
  }
  return {};
}

void CharacterSheet::fit_to_class() {
  if (cls == Class::Adventurer) {
    skills.clear();
    return;
  }
  convert_gear();
  // Stray skills go one by one first, so they don't cost the character the ranks that do fit. If
  // the rest still can't be reached, all of it goes.
  std::erase_if(skills, [&](const auto& entry) { return !node_of(cls, entry.first); });
  if (!skills_fit_tree()) skills.clear();
}

// For a retired key, the tree holding more of the saved ranks wins: "ranged" with 3 Archer ranks
// and 5 Wizard ranks gives Wizard.
Class Class::from_saved(std::string_view key, std::optional<ItemKind> weapon,
                        std::span<const std::pair<Skill, std::uint8_t>> skills) {
  for (const RetiredKey& retired : retired_keys) {
    if (retired.key != key) continue;
    const std::uint32_t first = ranks_in_tree(retired.first, skills);
    const std::uint32_t second = ranks_in_tree(retired.second, skills);
    if (first != second) return first > second ? retired.first : retired.second;
    // A tie, including 0 to 0 for a character without skills, goes to the second class only if the
    // saved weapon is of its type.
    const bool second_weapon = weapon && weapon->weapon_type() == retired.second.weapon_type();
    return second_weapon ? retired.second : retired.first;
  }
  return from_key(key);
}

// Slots keep their meaning when empty: 0 and 1 hold starting abilities, 2 and 3 the big ones in
// tree order.
std::array<std::optional<Ability>, 4> Class::abilities(bool first_learned,
                                                       bool second_learned) const {
  std::array<std::optional<Ability>, 4> slots{};
  const auto starting = starting_abilities();
  std::ranges::copy(starting.first(std::min<std::size_t>(starting.size(), 2)), slots.begin());
  if (const auto big = big_ability_skills()) {
    // std::get can't throw here, as big_ability_skills picks only skills whose effect is an
    // Ability.
    if (first_learned) slots[2] = std::get<Ability>(big->first.effect());
    if (second_learned) slots[3] = std::get<Ability>(big->second.effect());
  }
  return slots;
}

// Takes the first two ability skills in tree order. A tree with just one gives none, and returning
// at the second keeps count inside the array.
std::optional<std::pair<Skill, Skill>> Class::big_ability_skills() const {
  std::array<Skill, 2> found{};
  std::size_t count = 0;
  for (const Node& node : skill_tree(*this)) {
    if (!std::holds_alternative<Ability>(node.skill.effect())) continue;
    found[count++] = node.skill;
    if (count == found.size()) return std::pair{found[0], found[1]};
  }
  return std::nullopt;
}

}  // namespace shared
