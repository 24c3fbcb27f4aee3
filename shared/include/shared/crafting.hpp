#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "shared/items.hpp"

namespace shared {

// What the blacksmith takes to forge an item.
struct Recipe {
  std::array<ItemStack, 3> material_list{};
  std::uint8_t material_count = 0;
  std::uint16_t gold = 0;
  std::uint8_t makes = 1;  // items produced: 20 for arrows
  // The same line's item one tier lower, consumed as the base of the upgrade.
  std::optional<ItemKind> upgrades{};

  // One to three materials, in the blacksmith's order.
  constexpr std::span<const ItemStack> materials() const {
    return {material_list.data(), material_count};
  }

  friend bool operator==(const Recipe&, const Recipe&) = default;
};

// A tiered line of the forge: 0 body armor, 1 helm, 2 boots, 3 ring, 4 necklace; tiers 0 to 7.
struct LineAndTier {
  std::uint8_t line = 0;
  std::uint8_t tier = 0;

  friend bool operator==(const LineAndTier&, const LineAndTier&) = default;
};

}  // namespace shared

namespace shared::crafting {

// None for gold, potions and loot. Every weapon forges like the sword of its tier and every
// leather or cloth piece like its plate piece; only what it upgrades is its own.
std::optional<Recipe> recipe(ItemKind item);
// The item one tier lower that an upgrade consumes; none for tier 0 and untiered items.
std::optional<ItemKind> previous_tier(ItemKind item);
// Only plate armor and the tiered rings and necklaces have one.
std::optional<LineAndTier> line_and_tier(ItemKind item);
// What the forge offers, lowest level first: swords stand for every weapon and plate for every
// weight.
std::vector<ItemKind> forge_list();

}  // namespace shared::crafting
