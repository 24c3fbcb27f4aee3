/*
 * Makes items by trading a character's gold and goods. craft looks up the recipe, has shortfall
 * check that everything is there, pays on a copy of the sheet and puts the copy in place once the
 * made items fit.
 */
#include "forge.hpp"

#include "shared/crafting.hpp"
#include "texts.hpp"

namespace dev_server::forge {

namespace {

std::string name_of(shared::ItemKind kind) { return std::string(kind.stats().name); }

std::optional<shared::EquipSlot> worn_slot(const shared::CharacterSheet& sheet,
                                           shared::ItemKind kind) {
  for (std::uint8_t s = 0; s < shared::EquipSlot::count; ++s) {
    const shared::EquipSlot slot(static_cast<shared::EquipSlot::Value>(s));
    if (sheet.gear(slot) == kind) return slot;
  }
  return std::nullopt;
}

// Returns the text for the first thing lacking, in the order gold, materials, item to upgrade.
// Nothing returned means use_up can take it all.
std::optional<std::string> shortfall(const shared::CharacterSheet& sheet, shared::ItemKind kind,
                                     const shared::Recipe& recipe) {
  if (sheet.gold < recipe.gold) return fill(craft_gold_text, recipe.gold, name_of(kind));
  for (const auto& material : recipe.materials()) {
    if (sheet.bag.count(material.kind) < material.count) {
      return fill(craft_material_text, material.count, name_of(material.kind), name_of(kind));
    }
  }
  if (recipe.upgrades && sheet.bag.count(*recipe.upgrades) == 0 &&
      !worn_slot(sheet, *recipe.upgrades)) {
    return fill(craft_base_text, name_of(*recipe.upgrades), name_of(kind));
  }
  return std::nullopt;
}

// Needs a sheet that shortfall has passed: the gold is subtracted unchecked, and the worn slot is
// taken to exist when the bag lacks the item.
void use_up(shared::CharacterSheet& sheet, const shared::Recipe& recipe) {
  sheet.gold -= recipe.gold;
  for (const auto& material : recipe.materials()) sheet.bag.remove(material.kind, material.count);
  if (!recipe.upgrades) return;
  if (sheet.bag.count(*recipe.upgrades) > 0) return sheet.bag.remove(*recipe.upgrades, 1);
  sheet.gear(*worn_slot(sheet, *recipe.upgrades)).reset();
}

}  // namespace

std::expected<void, std::string> craft(shared::CharacterSheet& sheet, shared::ItemKind kind) {
  const auto recipe = shared::crafting::recipe(kind);
  if (!recipe) return std::unexpected(fill(no_recipe_text, name_of(kind)));
  if (auto missing = shortfall(sheet, kind, *recipe)) return std::unexpected(std::move(*missing));
  // Paying may free room in the bag, so the fit is tested after it, on a copy that is dropped if
  // anything is left over.
  auto after = sheet;
  use_up(after, *recipe);
  if (after.bag.add(kind, recipe->makes) > 0) return std::unexpected(bag_full_text);
  sheet = std::move(after);
  return {};
}

}  // namespace dev_server::forge
