/*
 * Works out what the blacksmith asks for each item and lists what can be forged. A recipe is
 * stored once per tier, for the sword or plate form, and recipe converts other weapon types and
 * armor weights to that form before looking it up. Gear takes its gold from the item's own value,
 * while arrows and the special jewels carry theirs in a separate table. The item that a recipe
 * upgrades comes from previous_tier, which keeps the type and weight that were asked for.
 */
#include "shared/crafting.hpp"

#include <algorithm>

namespace shared::crafting {
namespace {

using K = ItemKind;
using Materials = std::array<ItemStack, 3>;  // unused entries have count 0

// Must match the tier count in the item tables, because the tiers that ItemKind reports index the
// material tables directly.
constexpr std::uint32_t tiers = 8;

// By tier; gear costs its own value in gold.
constexpr std::array<Materials, tiers> weapon_materials = {{
    {{{K::SlimeJelly, 4}, {K::WolfPelt, 2}}},
    {{{K::WolfPelt, 4}, {K::BearClaw, 2}}},
    {{{K::GoblinTrinket, 4}, {K::BearClaw, 2}}},
    {{{K::GoblinTrinket, 6}, {K::BearClaw, 3}}},
    {{{K::BatWing, 5}, {K::TrollTusk, 1}}},
    {{{K::BatWing, 6}, {K::TrollTusk, 2}}},
    {{{K::BoneDust, 6}, {K::Ectoplasm, 4}, {K::DragonFang, 1}}},
    {{{K::YetiFur, 6}, {K::FrostShard, 4}, {K::GlacierHeart, 1}}},
}};

constexpr std::array<Materials, tiers> body_materials = {{
    {{{K::SlimeJelly, 5}}},
    {{{K::WolfPelt, 5}}},
    {{{K::GoblinTrinket, 5}, {K::BearClaw, 1}}},
    {{{K::GoblinTrinket, 6}, {K::BearClaw, 4}}},
    {{{K::BatWing, 4}, {K::TrollTusk, 2}}},
    {{{K::BatWing, 6}, {K::TrollTusk, 3}}},
    {{{K::BoneDust, 8}, {K::Ectoplasm, 4}, {K::DragonFang, 2}}},
    {{{K::YetiFur, 8}, {K::FrostShard, 4}, {K::GlacierHeart, 2}}},
}};

// Helms and boots.
constexpr std::array<Materials, tiers> head_and_feet_materials = {{
    {{{K::SlimeJelly, 3}}},
    {{{K::WolfPelt, 3}}},
    {{{K::GoblinTrinket, 3}}},
    {{{K::GoblinTrinket, 4}, {K::BearClaw, 2}}},
    {{{K::BatWing, 4}}},
    {{{K::BatWing, 5}, {K::TrollTusk, 1}}},
    {{{K::BoneDust, 5}, {K::Ectoplasm, 3}}},
    {{{K::YetiFur, 5}, {K::FrostShard, 3}}},
}};

// Rings and necklaces.
constexpr std::array<Materials, tiers> jewel_materials = {{
    {{{K::SlimeJelly, 3}, {K::WolfPelt, 1}}},
    {{{K::WolfPelt, 2}, {K::BearClaw, 2}}},
    {{{K::GoblinTrinket, 3}, {K::BearClaw, 1}}},
    {{{K::GoblinTrinket, 4}, {K::BearClaw, 2}}},
    {{{K::BatWing, 3}, {K::TrollTusk, 1}}},
    {{{K::BatWing, 4}, {K::TrollTusk, 2}}},
    {{{K::Ectoplasm, 4}, {K::BoneDust, 2}, {K::DragonFang, 1}}},
    {{{K::FrostShard, 5}, {K::YetiFur, 2}, {K::GlacierHeart, 1}}},
}};

// Indexed by LineAndTier's line: 0 body, 1 helm, 2 boots, 3 ring, 4 necklace. The order must agree
// with armor_line and line_and_tier.
constexpr std::array<const std::array<Materials, tiers>*, 5> line_materials = {
    &body_materials,  &head_and_feet_materials, &head_and_feet_materials,
    &jewel_materials, &jewel_materials,
};

// A recipe for an item that has no tier, so its gold is written out here. One forging yields the
// makes amount, 20 for arrows.
struct OtherRecipe {
  ItemKind kind;
  std::uint16_t gold;
  std::uint8_t makes;
  Materials materials;
};

// The same materials as the top row of jewel_materials, so a special jewel costs what a glacier
// ring or amulet does.
constexpr Materials special_jewel_materials = {
    {{K::FrostShard, 5}, {K::YetiFur, 2}, {K::GlacierHeart, 1}}};

constexpr OtherRecipe other_recipes[] = {
    {K::IronArrows, 10, 20, {{{K::WolfPelt, 2}}}},
    {K::FrostArrows, 30, 20, {{{K::BearClaw, 2}, {K::GoblinTrinket, 1}}}},
    {K::FireArrows, 40, 20, {{{K::BatWing, 2}}}},
    {K::HasteRing, 2000, 1, special_jewel_materials},
    {K::LuckyRing, 2000, 1, special_jewel_materials},
    {K::WardingAmulet, 2000, 1, special_jewel_materials},
    {K::RenewalAmulet, 2000, 1, special_jewel_materials},
};

// Counts the entries in use rather than storing a number in each table. Used entries must come
// first for the count to mark where the list ends.
Recipe make_recipe(const Materials& materials, std::uint16_t gold, std::uint8_t makes) {
  Recipe r;
  r.material_list = materials;
  r.material_count = static_cast<std::uint8_t>(
      std::ranges::count_if(materials, [](const ItemStack& m) { return m.count > 0; }));
  r.gold = gold;
  r.makes = makes;
  return r;
}

// The cast to 16 bits holds for the present gear, whose highest value is 2400. A value above 65535
// would wrap around.
Recipe gear_recipe(ItemKind canonical, const Materials& materials) {
  return make_recipe(materials, static_cast<std::uint16_t>(canonical.stats().value), 1);
}

// The recipe of a sword, a plate piece or any other item that is its own canonical form.
std::optional<Recipe> canonical_recipe(ItemKind canonical) {
  // An item with a weapon type also has a tier, since both come from the same place record, so
  // reading the tier unchecked is sound.
  if (canonical.weapon_type()) return gear_recipe(canonical, weapon_materials[*canonical.tier()]);
  if (const auto place = line_and_tier(canonical)) {
    return gear_recipe(canonical, (*line_materials[place->line])[place->tier]);
  }
  for (const OtherRecipe& r : other_recipes) {
    if (r.kind == canonical) return make_recipe(r.materials, r.gold, r.makes);
  }
  return std::nullopt;
}

std::optional<std::uint8_t> armor_line(ItemCategory category) {
  switch (category) {
    case ItemCategory::Armor:
      return 0;
    case ItemCategory::Helm:
      return 1;
    case ItemCategory::Boots:
      return 2;
    default:
      return std::nullopt;
  }
}

// Items that are neither weapons nor armor pass too, so forge_list also needs recipe to rule out
// things like coins.
bool is_canonical_form(ItemKind kind) {
  const auto type = kind.weapon_type();
  const auto weight = kind.armor_weight();
  return (!type || *type == WeaponType::Sword) && (!weight || *weight == ArmorWeight::Plate);
}

}  // namespace

// A longbow is looked up as the steel sword and costs the same, but its upgrade is found from the
// longbow itself, giving the hunting bow instead of the iron sword.
std::optional<Recipe> recipe(ItemKind item) {
  auto r =
      canonical_recipe(item.as_weapon_type(WeaponType::Sword).as_armor_weight(ArmorWeight::Plate));
  if (r) r->upgrades = previous_tier(item);
  return r;
}

// Special jewels have no tier, so their base items are named here. They upgrade the same
// dragonbone pieces that the glacier ring and amulet do.
std::optional<ItemKind> previous_tier(ItemKind item) {
  switch (item) {
    case K::HasteRing:
    case K::LuckyRing:
      return K::DragonboneRing;
    case K::WardingAmulet:
    case K::RenewalAmulet:
      return K::DragonboneAmulet;
    default:
      break;
  }
  const auto tier = item.tier();
  if (!tier || *tier == 0) return std::nullopt;
  return item.with_tier(*tier - 1);
}

// Leather and cloth pieces give nothing, so convert to plate first. Weapons have a tier but no
// armor line and also give nothing, as do special jewels, which lack a tier.
std::optional<LineAndTier> line_and_tier(ItemKind item) {
  const auto tier = item.tier();
  if (!tier) return std::nullopt;
  const ItemCategory category = item.stats().category;
  if (category == ItemCategory::Ring) return LineAndTier{3, *tier};
  if (category == ItemCategory::Necklace) return LineAndTier{4, *tier};
  const auto line = armor_line(category);
  if (!line || item.armor_weight() != ArmorWeight::Plate) return std::nullopt;
  return LineAndTier{*line, *tier};
}

// Lists one entry per weapon tier and armor piece instead of one per type or weight: the steel
// sword appears, the longbow does not.
std::vector<ItemKind> forge_list() {
  std::vector<ItemKind> list;
  for (std::uint32_t i = 0; i < ItemKind::count; ++i) {
    const ItemKind kind(static_cast<ItemKind::Value>(i));
    if (is_canonical_form(kind) && recipe(kind)) list.push_back(kind);
  }
  // The stable sort keeps items of equal level in the order of their kinds, so the list comes out
  // the same each time.
  std::ranges::stable_sort(list, {}, [](ItemKind k) { return k.stats().min_level; });
  return list;
}

}  // namespace shared::crafting
