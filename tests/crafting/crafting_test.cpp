/*
 * Pins the crafting rules to literal values: what an item costs to forge, which item it is made
 * from, where it sits among the tiers, and the order of the forge's list. The tests look items up
 * by kind and compare the results in full, so a change to the crafting data has to be matched by
 * hand here. Where an item has no recipe, no earlier tier or no line, the lookup must give an
 * empty optional. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/crafting.hpp"

namespace {

using shared::ItemKind;
using shared::ItemStack;
using shared::LineAndTier;
using shared::Recipe;
using shared::crafting::forge_list;
using shared::crafting::line_and_tier;
using shared::crafting::previous_tier;
using shared::crafting::recipe;
using K = ItemKind;
using Stacks = std::vector<ItemStack>;

// Copies the materials into a vector so they can be compared with a literal list. Vector equality
// also looks at order, so expected stacks must be written in the order the recipe gives them.
Stacks materials_of(const Recipe& r) { return {r.materials().begin(), r.materials().end()}; }

TEST(Recipes, EveryWeaponForgesLikeTheSwordOfItsTierButUpgradesItsOwnType) {
  const auto lute = recipe(K::RuneLute);
  const auto blade = recipe(K::RuneBlade);
  ASSERT_TRUE(lute && blade);
  EXPECT_EQ(lute->gold, 1000);
  EXPECT_EQ(materials_of(*lute), (Stacks{{K::BatWing, 6}, {K::TrollTusk, 2}}));
  EXPECT_EQ(lute->upgrades, K::BoneHarp);
  EXPECT_EQ(blade->upgrades, K::BoneCleaver);
  // Only the upgrade is overwritten before the whole recipes are compared, so a difference in
  // gold, materials or batch size between lute and blade still fails.
  Recipe same = *lute;
  same.upgrades = blade->upgrades;
  EXPECT_EQ(same, *blade);
}

TEST(Recipes, LightArmorForgesLikeItsPlatePieceButUpgradesItsOwnWeight) {
  const auto hat = recipe(K::ScholarsHat);
  ASSERT_TRUE(hat);
  EXPECT_EQ(hat->gold, 250);
  EXPECT_EQ(hat->makes, 1);
  EXPECT_EQ(materials_of(*hat), (Stacks{{K::GoblinTrinket, 4}, {K::BearClaw, 2}}));
  // The chain stays within one weight: the hat is made from the goblin hat, not from a plate helm,
  // and the cloak below from the ranger's coat.
  EXPECT_EQ(hat->upgrades, K::GoblinHat);
  EXPECT_EQ(recipe(K::BatwingCloak)->upgrades, K::RangersCoat);
}

// Rows with nullopt start a chain: they cost gold and materials but no earlier item. The haste
// ring costs the same as the glacier ring and is also made from the dragonbone ring, so it
// branches off beside the last tier instead of following it.
TEST(Recipes, TableByLineAndTier) {
  const struct {
    ItemKind item;
    std::uint16_t gold;
    Stacks materials;
    std::optional<ItemKind> upgrades;
  } cases[] = {
      {K::IronSword, 30, {{K::SlimeJelly, 4}, {K::WolfPelt, 2}}, std::nullopt},
      {K::SteelSword, 80, {{K::WolfPelt, 4}, {K::BearClaw, 2}}, K::IronSword},
      {K::DragonboneAxe,
       1400,
       {{K::BoneDust, 6}, {K::Ectoplasm, 4}, {K::DragonFang, 1}},
       K::RuneAxe},
      {K::GlacierBow,
       2200,
       {{K::YetiFur, 6}, {K::FrostShard, 4}, {K::GlacierHeart, 1}},
       K::DragonboneBow},
      {K::LeatherArmor, 15, {{K::SlimeJelly, 5}}, std::nullopt},
      {K::ScaleMail, 120, {{K::GoblinTrinket, 5}, {K::BearClaw, 1}}, K::ChainMail},
      {K::DragonhideCoat,
       1500,
       {{K::BoneDust, 8}, {K::Ectoplasm, 4}, {K::DragonFang, 2}},
       K::RunedLeathers},
      {K::FrostweaveRobe,
       2400,
       {{K::YetiFur, 8}, {K::FrostShard, 4}, {K::GlacierHeart, 2}},
       K::DragonsilkRobe},
      {K::LeatherBoots, 8, {{K::SlimeJelly, 3}}, std::nullopt},
      {K::BoneHelm, 380, {{K::BatWing, 4}}, K::KnightHelm},
      {K::RuneSlippers, 900, {{K::BatWing, 5}, {K::TrollTusk, 1}}, K::ShadowSlippers},
      {K::DragonboneHelm, 1200, {{K::BoneDust, 5}, {K::Ectoplasm, 3}}, K::RuneHelm},
      {K::CopperRing, 25, {{K::SlimeJelly, 3}, {K::WolfPelt, 1}}, std::nullopt},
      {K::SilverPendant, 70, {{K::WolfPelt, 2}, {K::BearClaw, 2}}, K::BeadNecklace},
      {K::DragonboneAmulet,
       1300,
       {{K::Ectoplasm, 4}, {K::BoneDust, 2}, {K::DragonFang, 1}},
       K::RuneAmulet},
      {K::GlacierRing,
       2000,
       {{K::FrostShard, 5}, {K::YetiFur, 2}, {K::GlacierHeart, 1}},
       K::DragonboneRing},
      {K::HasteRing,
       2000,
       {{K::FrostShard, 5}, {K::YetiFur, 2}, {K::GlacierHeart, 1}},
       K::DragonboneRing},
      {K::RenewalAmulet,
       2000,
       {{K::FrostShard, 5}, {K::YetiFur, 2}, {K::GlacierHeart, 1}},
       K::DragonboneAmulet},
  };
  for (const auto& c : cases) {
    const auto r = recipe(c.item);
    // ASSERT ends the whole test here, because the lines below dereference the optional. The key
    // in each message tells which row failed.
    ASSERT_TRUE(r) << c.item.key();
    EXPECT_EQ(r->gold, c.gold) << c.item.key();
    EXPECT_EQ(r->makes, 1) << c.item.key();
    EXPECT_EQ(materials_of(*r), c.materials) << c.item.key();
    EXPECT_EQ(r->upgrades, c.upgrades) << c.item.key();
  }
}

TEST(Recipes, ArrowsComeTwentyAtATimeAndUpgradeNothing) {
  const struct {
    ItemKind item;
    std::uint16_t gold;
    Stacks materials;
  } cases[] = {
      {K::IronArrows, 10, {{K::WolfPelt, 2}}},
      {K::FrostArrows, 30, {{K::BearClaw, 2}, {K::GoblinTrinket, 1}}},
      {K::FireArrows, 40, {{K::BatWing, 2}}},
  };
  for (const auto& c : cases) {
    const auto r = recipe(c.item);
    ASSERT_TRUE(r) << c.item.key();
    EXPECT_EQ(r->gold, c.gold);
    // One forging gives a batch of twenty for a single payment, unlike the gear in the table
    // above, which comes one at a time.
    EXPECT_EQ(r->makes, 20);
    EXPECT_EQ(materials_of(*r), c.materials);
    EXPECT_EQ(r->upgrades, std::nullopt);
  }
}

TEST(Recipes, GoldPotionsAndLootHaveNone) {
  // The glacier heart is a material in other recipes, yet has none itself: being used in crafting
  // does not make an item craftable.
  for (ItemKind k : {K::SlimeJelly, K::Coins, K::RedPotion, K::GreatPotion, K::GlacierHeart}) {
    EXPECT_EQ(recipe(k), std::nullopt) << k.key();
  }
}

TEST(Tiers, PreviousTierKeepsTypeWeightAndLine) {
  EXPECT_EQ(previous_tier(K::BoneHarp), K::MinstrelLute);
  EXPECT_EQ(previous_tier(K::BatwingCloak), K::RangersCoat);
  EXPECT_EQ(previous_tier(K::IronBoots), K::LeatherBoots);
  EXPECT_EQ(previous_tier(K::GoblinCharm), K::SilverPendant);
  // The special pieces step back to the dragonbone tier, skipping the glacier ring and amulet that
  // share their level of cost.
  EXPECT_EQ(previous_tier(K::LuckyRing), K::DragonboneRing);
  EXPECT_EQ(previous_tier(K::WardingAmulet), K::DragonboneAmulet);
  for (ItemKind k : {K::HuntingBow, K::ClothHat, K::BeadNecklace, K::IronArrows, K::BatWing}) {
    EXPECT_EQ(previous_tier(k), std::nullopt) << k.key();
  }
}

TEST(Tiers, OnlyPlateArmorAndTieredJewelleryHaveALine) {
  // The pair is line, then tier counted from 0. Glacier is the eighth ring after copper, silver,
  // goblin, gold, bone, rune and dragonbone, so it gets {3, 7}.
  EXPECT_EQ(line_and_tier(K::GlacierRing), (LineAndTier{3, 7}));
  EXPECT_EQ(line_and_tier(K::LeatherArmor), (LineAndTier{0, 0}));
  EXPECT_EQ(line_and_tier(K::RuneHelm), (LineAndTier{1, 5}));
  EXPECT_EQ(line_and_tier(K::KnightBoots), (LineAndTier{2, 3}));
  EXPECT_EQ(line_and_tier(K::BoneAmulet), (LineAndTier{4, 4}));
  // Having a recipe or a previous tier is not enough for a line: the haste ring and iron sword
  // have recipes but no line, and so do light armour and arrows.
  for (ItemKind k : {K::HasteRing, K::RenewalAmulet, K::HideVest, K::WoolenHat, K::IronSword,
                     K::FrostArrows, K::WolfPelt}) {
    EXPECT_EQ(line_and_tier(k), std::nullopt) << k.key();
  }
}

// Other weapon types and the lighter armours are left out, as they forge like the listed sword or
// plate piece. From the goblin tier on, each tier runs sword, body, helm, boots, ring, amulet.
TEST(ForgeList, SwordsPlateAndTheRestByLevelInItemOrder) {
  const std::vector<std::string> expected = {
      "leather_armor",     "leather_cap",     "leather_boots",    "iron_arrows",
      "frost_arrows",      "fire_arrows",     "iron_sword",       "copper_ring",
      "bead_necklace",     "chain_mail",      "iron_helm",        "iron_boots",
      "steel_sword",       "silver_ring",     "silver_pendant",   "goblin_blade",
      "scale_mail",        "goblin_helm",     "goblin_boots",     "goblin_ring",
      "goblin_charm",      "knight_sword",    "knight_plate",     "knight_helm",
      "knight_boots",      "gold_ring",       "gold_amulet",      "bone_cleaver",
      "trollhide",         "bone_helm",       "bone_boots",       "bone_ring",
      "bone_amulet",       "rune_blade",      "dragon_scale",     "rune_helm",
      "rune_boots",        "rune_ring",       "rune_amulet",      "dragonbone_blade",
      "dragonbone_plate",  "dragonbone_helm", "dragonbone_boots", "dragonbone_ring",
      "dragonbone_amulet", "glacier_blade",   "glacier_plate",    "glacier_helm",
      "glacier_boots",     "glacier_ring",    "haste_ring",       "lucky_ring",
      "glacier_amulet",    "warding_amulet",  "renewal_amulet",
  };
  std::vector<std::string> keys;
  // Comparing keys rather than kinds makes a failure readable, and the full comparison also
  // catches a missing, extra or repeated entry.
  for (ItemKind k : forge_list()) keys.emplace_back(k.key());
  EXPECT_EQ(keys, expected);
}

}  // namespace
