/*
 * Checks the item table three ways: the figures and texts of chosen items, the progression of
 * weapons and armor over eight tiers, and the conversions between related pieces. A number is cast
 * to an ItemKind, stats() gives its row, and tier(), weapon_type(), armor_weight() and
 * equip_slot() place it among the others. with_tier() and the as_ conversions then step from one
 * known piece to its counterparts, so a few starting items reach whole rows. The tests share no
 * state and can run in any order. Loops up to ItemKind::count pick up new items by themselves,
 * while the hand-written tables don't.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "shared/items.hpp"

namespace {

using shared::ArmorWeight;
using shared::Bonus;
using shared::BonusKind;
using shared::Class;
using shared::EquipSlot;
using shared::ItemCategory;
using shared::ItemKind;
using shared::WeaponType;
using K = ItemKind;

// The cast isn't checked, so i must stay below ItemKind::count.
ItemKind item(std::uint32_t i) { return static_cast<ItemKind::Value>(i); }

TEST(ItemKeys, EveryKeyFindsItsOwnItem) {
  for (std::uint32_t i = 0; i < ItemKind::count; ++i) {
    ASSERT_EQ(ItemKind::from_key(item(i).key()), item(i)) << item(i).key();
    EXPECT_EQ(item(i).stats().key, item(i).key());
  }
  // Lookup goes by the key and not the shown name: Coins is displayed as "Gold", yet "gold" finds
  // nothing. A miss is an empty optional here, unlike the class lookup with its fallback.
  EXPECT_EQ(ItemKind::from_key("coins"), K::Coins);
  EXPECT_EQ(ItemKind::from_key("gold"), std::nullopt);
  EXPECT_EQ(ItemKind::from_key("Red_Potion"), std::nullopt);
}

TEST(ItemNames, AreTheKeyWordsSaveTheExceptions) {
  const std::pair<ItemKind, const char*> cases[] = {
      {K::Coins, "Gold"},
      {K::IronSword, "Iron Sword"},
      {K::GoblinRattle, "Goblin Rattle"},
      {K::Longbow, "Longbow"},
      {K::LeatherArmor, "Leather Armor"},
      {K::DragonsilkSlippers, "Dragonsilk Slippers"},
      {K::KnightSword, "Knight's Sword"},
      {K::MinstrelLute, "Minstrel's Lute"},
      {K::RangersBoots, "Ranger's Boots"},
      {K::ScholarsSlippers, "Scholar's Slippers"},
      {K::HasteRing, "Ring of Haste"},
      {K::RenewalAmulet, "Amulet of Renewal"},
      {K::LuckyRing, "Lucky Ring"},
  };
  for (const auto& [kind, name] : cases) EXPECT_EQ(kind.stats().name, name);

  // insert() reports false for a name already present, so two items can't share one. The set holds
  // views, which means the text has to outlive the temporary ItemKind it was read through.
  std::set<std::string_view> names;
  for (std::uint32_t i = 0; i < ItemKind::count; ++i) {
    EXPECT_TRUE(names.insert(item(i).stats().name).second) << item(i).key();
    EXPECT_FALSE(item(i).stats().description.empty()) << item(i).key();
  }
}

TEST(ItemDescriptions, QuoteTheFixedTexts) {
  // K::GreatPotion is a bare enum value; wrapping it in K makes the ItemKind that has the methods.
  EXPECT_EQ(K(K::GreatPotion).stats().description, "Heals 80 health.");
  EXPECT_EQ(K(K::FireArrows).stats().description,
            "They burst into flame, hurting everything close by. Archers only.");
  EXPECT_EQ(K(K::DragonFang).stats().description,
            "Proof you beat the Bone Dragon! The blacksmith can work it.");
  EXPECT_TRUE(std::string(K(K::BatWing).stats().description)
                  .ends_with(" The blacksmith forges gear from it."));
}

// Damage per tier in weapon type order: sword, bow, staff, scepter, axe, lute.
TEST(WeaponTable, DamageFollowsPowerAndTypePercent) {
  const int damage[8][6] = {
      {3, 2, 2, 1, 3, 1},   {7, 4, 4, 3, 8, 3},    {9, 5, 4, 3, 9, 3},     {11, 6, 6, 4, 12, 4},
      {14, 8, 7, 5, 15, 5}, {18, 10, 9, 7, 19, 7}, {22, 13, 11, 8, 24, 8}, {29, 16, 14, 11, 31, 11},
  };
  for (std::uint8_t tier = 0; tier < 8; ++tier) {
    // with_tier() returns an optional, and reading it directly is fine while tier stays within 0
    // to 7. The sword is the reference for its tier: the other types are derived from it and
    // compared with it.
    const ItemKind sword = *ItemKind(K::IronSword).with_tier(tier);
    for (std::uint32_t w = 0; w < WeaponType::count; ++w) {
      const ItemKind weapon = sword.as_weapon_type(static_cast<WeaponType::Value>(w));
      const auto& stats = weapon.stats();
      EXPECT_EQ(stats.stat, damage[tier][w]) << weapon.key();
      EXPECT_EQ(stats.category, ItemCategory::Weapon);
      // Changing the type changes the damage but not the price or the level needed. At tier 3 a
      // sword deals 11 and a scepter 4, yet both cost the same.
      EXPECT_EQ(stats.value, sword.stats().value) << weapon.key();
      EXPECT_EQ(stats.min_level, sword.stats().min_level) << weapon.key();
      EXPECT_EQ(weapon.tier(), tier);
    }
  }
  // Power is kept apart from damage: the highest damage in the table above is 31, so 36 can't be
  // one of its entries.
  EXPECT_EQ(K(K::GlacierLute).stats().power, 36);
  EXPECT_EQ(K(K::GlacierLute).stats().value, 2200u);
}

// One kind of light armor over all tiers. Both arrays are indexed by tier: at tier 3 the first row
// below expects 5 defense and a bonus of 3.
struct LightRow {
  ItemKind plate;  // the tier-0 plate piece of the row
  ArmorWeight weight;
  int defense[8];
  int bonus[8];
};

TEST(ArmorTable, LeatherAndClothFollowThePlatePiece) {
  // The names mislead here: LeatherArmor, LeatherCap and LeatherBoots are plate pieces by weight.
  // Their leather and cloth counterparts are reached through as_armor_weight().
  const LightRow rows[] = {
      {K::LeatherArmor, ArmorWeight::Leather, {1, 3, 4, 5, 7, 8, 10, 13}, {1, 2, 2, 3, 4, 5, 6, 7}},
      {K::LeatherArmor, ArmorWeight::Cloth, {1, 1, 2, 3, 4, 4, 6, 8}, {1, 2, 2, 3, 4, 5, 6, 7}},
      {K::LeatherCap, ArmorWeight::Leather, {1, 1, 1, 2, 3, 4, 6, 7}, {1, 1, 1, 2, 2, 3, 3, 4}},
      {K::LeatherBoots, ArmorWeight::Cloth, {1, 1, 1, 1, 2, 2, 3, 4}, {1, 1, 1, 2, 2, 3, 3, 4}},
  };
  for (const auto& row : rows) {
    // The weight alone decides the kind of bonus, whatever the slot: double damage for leather,
    // faster recharge for cloth.
    const BonusKind kind =
        row.weight == ArmorWeight::Leather ? BonusKind::DoubleDamage : BonusKind::Recharge;
    for (std::uint8_t tier = 0; tier < 8; ++tier) {
      const ItemKind plate = *row.plate.with_tier(tier);
      const ItemKind light = plate.as_armor_weight(row.weight);
      const auto& stats = light.stats();
      EXPECT_EQ(stats.stat, row.defense[tier]) << light.key();
      // The cast is needed because braces refuse to narrow an int to the 16-bit amount, and the
      // outer parentheses keep the comma inside from splitting the macro's arguments.
      EXPECT_EQ(stats.bonus, (Bonus{kind, static_cast<std::int16_t>(row.bonus[tier])}))
          << light.key();
      EXPECT_EQ(stats.value, plate.stats().value) << light.key();
      EXPECT_EQ(stats.min_level, plate.stats().min_level) << light.key();
      EXPECT_EQ(stats.category, plate.stats().category) << light.key();
      // Plate trades the bonus for defense, so its bonus is empty, not a Bonus with amount 0.
      EXPECT_EQ(plate.stats().bonus, std::nullopt) << plate.key();
    }
  }
}

TEST(ArmorTable, LightPiecesOfTheFirstAndLastRows) {
  // The ItemKind is gone at the end of this statement, so the reference holds only because the
  // stats live outside it. The figures for both pieces repeat the first leather entry and the last
  // cloth entry of the body armor rows above.
  const auto& vest = K(K::HideVest).stats();
  EXPECT_EQ(vest.stat, 1);
  EXPECT_EQ(vest.value, 15u);
  EXPECT_EQ(vest.min_level, 1);
  EXPECT_EQ(vest.bonus, (Bonus{BonusKind::DoubleDamage, 1}));
  const auto& robe = K(K::FrostweaveRobe).stats();
  EXPECT_EQ(robe.stat, 8);
  EXPECT_EQ(robe.value, 2400u);
  EXPECT_EQ(robe.min_level, 24);
  EXPECT_EQ(robe.bonus, (Bonus{BonusKind::Recharge, 7}));
}

// The meaning of stat depends on the category: healing for a Great Potion (80), damage for an Iron
// Sword (3), defense for Knight Plate (9).
struct StatsCase {
  ItemKind kind;
  const char* type;
  std::uint16_t stack;
  std::uint32_t value;
  std::int16_t stat;
  std::uint8_t min_level;
};

TEST(ItemTable, StacksCategoriesAndStats) {
  // Worn gear has a stack of 1, so each piece takes a bag slot of its own. Coins use 65535, the
  // most a 16-bit stack can hold. Haste Ring and Renewal Amulet show a stat of 0 because their
  // effect is in the bonus field instead.
  const StatsCase cases[] = {
      {K::Coins, "gold", 65535, 0, 0, 1},        {K::RedPotion, "potion", 20, 5, 30, 1},
      {K::GreatPotion, "potion", 20, 20, 80, 1}, {K::SlimeJelly, "loot", 50, 2, 0, 1},
      {K::GlacierHeart, "loot", 50, 500, 0, 1},  {K::FrostArrows, "arrow", 200, 0, 10, 1},
      {K::IronSword, "weapon", 1, 30, 3, 3},     {K::KnightPlate, "armor", 1, 350, 9, 8},
      {K::IronHelm, "helm", 1, 40, 2, 4},        {K::BoneBoots, "boots", 1, 380, 6, 11},
      {K::CopperRing, "ring", 1, 25, 3, 3},      {K::GlacierAmulet, "necklace", 1, 2000, 120, 24},
      {K::HasteRing, "ring", 1, 2000, 0, 24},    {K::RenewalAmulet, "necklace", 1, 2000, 0, 24},
  };
  for (const auto& c : cases) {
    const auto& stats = c.kind.stats();
    EXPECT_EQ(stats.category.text(), c.type) << c.kind.key();
    EXPECT_EQ(stats.stack, c.stack) << c.kind.key();
    EXPECT_EQ(stats.value, c.value) << c.kind.key();
    EXPECT_EQ(stats.stat, c.stat) << c.kind.key();
    EXPECT_EQ(stats.min_level, c.min_level) << c.kind.key();
  }
  EXPECT_EQ(K(K::FrostArrows).stats().slow, 45);
  EXPECT_TRUE(K(K::FireArrows).stats().burst);
  EXPECT_FALSE(K(K::IronArrows).stats().burst);
}

TEST(ItemTable, OnlyLightArmorAndTheFourSpecialJewelsHaveBonuses) {
  const std::pair<ItemKind, Bonus> specials[] = {
      {K::HasteRing, {BonusKind::AttackSpeed, 12}},
      {K::LuckyRing, {BonusKind::DoubleDamage, 8}},
      {K::WardingAmulet, {BonusKind::Defense, 12}},
      {K::RenewalAmulet, {BonusKind::Regen, 5}},
  };
  for (const auto& [kind, bonus] : specials) EXPECT_EQ(kind.stats().bonus, bonus);
  int light = 0;
  for (std::uint32_t i = 0; i < ItemKind::count; ++i) {
    const auto weight = item(i).armor_weight();
    const bool special = std::ranges::any_of(specials, [&](auto& s) { return s.first == item(i); });
    // The optional is tested before it is read, since potions, rings and other items without a
    // weight have nothing in it.
    const bool is_light = weight && *weight != ArmorWeight::Plate;
    light += is_light;
    // Compares in both directions: a missing bonus fails, and so does a bonus on an item that
    // shouldn't have one.
    EXPECT_EQ(item(i).stats().bonus.has_value(), is_light || special) << item(i).key();
  }
  // 3 slots times 2 light weights times 8 tiers. Without this count the loop would still pass if
  // light pieces lost both their weight and their bonus.
  EXPECT_EQ(light, 48);
}

struct PlaceCase {
  ItemKind kind;
  std::optional<EquipSlot> slot;
  std::optional<WeaponType> weapon;
  std::optional<ArmorWeight> weight;
};

TEST(ItemConversions, SlotTypeAndWeightOfAnItem) {
  // A weapon type goes with the Weapon slot, and a weight with Armor, Helm or Boots. Jewels have a
  // slot and neither of the others. Arrows have no slot at all, so they can't be worn.
  const PlaceCase cases[] = {
      {K::HuntingBow, EquipSlot::Weapon, WeaponType::Bow, std::nullopt},
      {K::BoneHarp, EquipSlot::Weapon, WeaponType::Lute, std::nullopt},
      {K::LeatherArmor, EquipSlot::Armor, std::nullopt, ArmorWeight::Plate},
      {K::HideHood, EquipSlot::Helm, std::nullopt, ArmorWeight::Leather},
      {K::ClothShoes, EquipSlot::Boots, std::nullopt, ArmorWeight::Cloth},
      {K::CopperRing, EquipSlot::Ring, std::nullopt, std::nullopt},
      {K::WardingAmulet, EquipSlot::Necklace, std::nullopt, std::nullopt},
      {K::SlimeJelly, std::nullopt, std::nullopt, std::nullopt},
      {K::IronArrows, std::nullopt, std::nullopt, std::nullopt},
      {K::Coins, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.kind.equip_slot(), c.slot) << c.kind.key();
    EXPECT_EQ(c.kind.weapon_type(), c.weapon) << c.kind.key();
    EXPECT_EQ(c.kind.armor_weight(), c.weight) << c.kind.key();
  }
}

TEST(ItemConversions, ToOtherTypesWeightsAndClasses) {
  // A conversion keeps the tier and swaps the type, so the lute BoneHarp becomes the sword
  // BoneCleaver. An item the conversion doesn't apply to comes back unchanged, so callers needn't
  // check first.
  EXPECT_EQ(K(K::BoneHarp).as_weapon_type(WeaponType::Sword), K::BoneCleaver);
  EXPECT_EQ(K(K::HideVest).as_weapon_type(WeaponType::Bow), K::HideVest);
  EXPECT_EQ(K(K::IronHelm).as_armor_weight(ArmorWeight::Cloth), K::WoolenHat);
  EXPECT_EQ(K(K::CopperRing).as_armor_weight(ArmorWeight::Cloth), K::CopperRing);
  EXPECT_EQ(K(K::HideVest).as_armor_weight(ArmorWeight::Plate), K::LeatherArmor);

  // for_class() picks the conversion by the kind of item. An Adventurer's weapons turn into swords
  // while Knight Plate stays as it is; a Wizard gets the cloth version of the same plate. Potions
  // and rings pass through untouched.
  const std::tuple<ItemKind, Class, ItemKind> for_class[] = {
      {K::KnightPlate, Class::Adventurer, K::KnightPlate},
      {K::MageStaff, Class::Adventurer, K::KnightSword},
      {K::KnightPlate, Class::Wizard, K::ScholarsRobe},
      {K::HideVest, Class::Berserker, K::LeatherArmor},
      {K::IronSword, Class::Bard, K::WoodenLute},
      {K::RuneHat, Class::Archer, K::RunedHood},
      {K::RedPotion, Class::Archer, K::RedPotion},
      {K::GoldRing, Class::Cleric, K::GoldRing},
  };
  for (const auto& [kind, cls, expected] : for_class) {
    EXPECT_EQ(kind.for_class(cls), expected) << kind.key() << " for " << cls.name();
  }
}

TEST(ItemConversions, EveryPieceComesBackToItself) {
  for (std::uint32_t i = 0; i < ItemKind::count; ++i) {
    const ItemKind kind = item(i);
    if (const auto type = kind.weapon_type()) {
      for (std::uint32_t w = 0; w < WeaponType::count; ++w) {
        const ItemKind other = kind.as_weapon_type(static_cast<WeaponType::Value>(w));
        EXPECT_EQ(other.tier(), kind.tier());
        // The way back has to land on the starting piece. It would fail if two pieces of one tier
        // and type shared a counterpart, because one of them could never be reached again.
        EXPECT_EQ(other.as_weapon_type(*type), kind) << kind.key();
      }
    }
    if (const auto weight = kind.armor_weight()) {
      for (std::uint32_t w = 0; w < ArmorWeight::count; ++w) {
        const ItemKind other = kind.as_armor_weight(static_cast<ArmorWeight::Value>(w));
        EXPECT_EQ(other.equip_slot(), kind.equip_slot());
        EXPECT_EQ(other.as_armor_weight(*weight), kind) << kind.key();
      }
    }
    if (const auto tier = kind.tier()) {
      EXPECT_EQ(kind.with_tier(*tier), kind) << kind.key();
    }
  }
  // A new tier keeps the rest of the piece: a ring stays a ring, from GoldRing down to CopperRing.
  // Haste Ring stands outside the tiers and has none, and tier 8, one past the last, gives an
  // empty result instead of the top piece.
  EXPECT_EQ(K(K::BatwingCloak).with_tier(3), K::RangersCoat);
  EXPECT_EQ(K(K::GoldRing).with_tier(0), K::CopperRing);
  EXPECT_EQ(K(K::HasteRing).tier(), std::nullopt);
  EXPECT_EQ(K(K::IronSword).with_tier(8), std::nullopt);
}

TEST(Shop, SellsTheTwoPotions) {
  // The shop price is separate from the table's value: a Red Potion is worth 5 but costs 20, a
  // Great Potion 20 but costs 75. An item that isn't for sale has no price, not a price of 0.
  EXPECT_EQ(K(K::RedPotion).shop_price(), 20u);
  EXPECT_EQ(K(K::GreatPotion).shop_price(), 75u);
  EXPECT_EQ(K(K::IronSword).shop_price(), std::nullopt);
  const auto stock = shared::shop_stock();
  // Has to stop the test on failure, since the lines below index the stock.
  ASSERT_EQ(stock.size(), 2u);
  EXPECT_EQ(stock[0].kind, K::RedPotion);
  EXPECT_EQ(stock[1].kind, K::GreatPotion);
}

}  // namespace
