/*
 * Builds character sheets and checks what they derive and how they change: health, damage and
 * defense from class, level, gear and skills, then gold, experience, skill points and the moves
 * between bag and body. The fields are plain data that the tests set directly, and the derived
 * figures are worked out from them when asked for. equip() and unequip() return either the item
 * moved or a message for the player, and a refusal leaves the sheet as it was. convert_gear() goes
 * by the current class, so the class has to be set first.
 */
#include <gtest/gtest.h>

#include "shared/character.hpp"

namespace {

using shared::BonusKind;
using shared::CharacterSheet;
using shared::Class;
using shared::EquipSlot;
using shared::ItemKind;
using shared::ItemStack;
using shared::Perk;
using shared::Skill;
using K = ItemKind;
using Range = std::pair<std::int16_t, std::int16_t>;

// Sets class and level directly, with no check and no conversion of gear. The rest stays as in a
// new character: nothing worn, and three Red Potions in bag slot 0, which several tests below
// count on.
CharacterSheet sheet_of(Class cls, std::uint8_t level) {
  CharacterSheet sheet = CharacterSheet::make_default();
  sheet.cls = cls;
  sheet.level = level;
  return sheet;
}

TEST(NewCharacter, StartsWithThreePotionsAndBaseStats) {
  const CharacterSheet sheet = CharacterSheet::make_default();
  ASSERT_EQ(sheet.bag.slots.size(), 30u);
  EXPECT_EQ(sheet.bag.slots[0], (ItemStack{K::RedPotion, 3}));
  for (std::size_t i = 1; i < 30; ++i) EXPECT_EQ(sheet.bag.slots[i], std::nullopt) << i;
  EXPECT_EQ(sheet.level, 1);
  EXPECT_EQ(sheet.cls, Class::Adventurer);
  EXPECT_EQ(sheet.max_hp(), 100);
  EXPECT_EQ(sheet.damage_range(), (Range{8, 12}));
  EXPECT_EQ(sheet.defense(), 0);
  EXPECT_EQ(shared::armor_blocks_percent(sheet.defense()), 0u);
  EXPECT_EQ(sheet.weapon_type(), shared::WeaponType::Sword);
}

TEST(SheetStats, GuardianAtLevelTenIsTougherAndHitsLess) {
  const CharacterSheet sheet = sheet_of(Class::Guardian, 10);
  EXPECT_EQ(sheet.max_hp(), 285);  // base 190, times 150 percent
  EXPECT_EQ(sheet.damage_range(), (Range{13, 16}));
}

TEST(SheetStats, GearAndSkillsAddUp) {
  CharacterSheet sheet = sheet_of(Class::Guardian, 10);
  sheet.weapon = K::KnightSword;   // 11 damage
  sheet.armor = K::KnightPlate;    // 9 defense
  sheet.helm = K::KnightHelm;      // 4
  sheet.boots = K::KnightBoots;    // 4
  sheet.ring = K::GoldRing;        // 9 percent damage
  sheet.necklace = K::GoldAmulet;  // 40 health
  sheet.skills = {{Skill::ThickSkin, 3}, {Skill::BattleTraining, 2}, {Skill::IronWill, 1}};
  // The sum is 275, and 150 percent of it is 412.5, so the fraction is dropped. The class
  // percentage comes last and raises gear and skill health too. The 45 is three ranks of Thick
  // Skin at 15 each.
  EXPECT_EQ(sheet.max_hp(), 412);  // (90 + 45 + 40 + 100) * 150 / 100
  // (13 + 11) * 119 / 100 and (16 + 11) * 119 / 100
  EXPECT_EQ(sheet.damage_range(), (Range{28, 32}));
  // The worn pieces give 9 + 4 + 4, and the one rank of Iron Will adds the last 2.
  EXPECT_EQ(sheet.defense(), 19);
  // A ring's stat is not a damage bonus.
  EXPECT_EQ(sheet.bonus(BonusKind::Damage), 10);
  // The necklace's 40 health stays out in the same way: bonus() sums skills and item bonuses,
  // while max_hp() adds the plain stat itself.
  EXPECT_EQ(sheet.bonus(BonusKind::Health), 45);
}

TEST(SheetStats, ItemBonusesCount) {
  CharacterSheet sheet = sheet_of(Class::Archer, 30);
  sheet.armor = K::HideVest;          // 1 defense, 1 percent double damage
  sheet.necklace = K::WardingAmulet;  // 12 defense
  sheet.ring = K::LuckyRing;          // 8 percent double damage
  sheet.skills = {{Skill::Deadeye, 2}, {Skill::Hamstring, 2}};
  // The amulet's 12 is a Defense bonus, not a plain stat, and still counts: 1 + 12.
  EXPECT_EQ(sheet.defense(), 13);
  // The last 8 is two ranks of Deadeye.
  EXPECT_EQ(sheet.bonus(BonusKind::DoubleDamage), 1 + 8 + 8);
  EXPECT_EQ(sheet.bonus(BonusKind::SlowTime), 60);
  // A kind nothing provides sums to 0, so callers need no special case.
  EXPECT_EQ(sheet.bonus(BonusKind::Regen), 0);
}

TEST(SheetStats, BlockedShareApproachesButNeverReachesAll) {
  // The figures match defense * 100 / (defense + 40), rounded down: 120 * 100 / 160 is 75.
  // Negative defense blocks nothing. The largest 16-bit defense gives 99, and its product with 100
  // needs a wider type.
  const std::pair<std::int16_t, std::uint32_t> cases[] = {
      {-5, 0}, {0, 0}, {40, 50}, {120, 75}, {32767, 99},
  };
  for (const auto& [defense, percent] : cases) {
    EXPECT_EQ(shared::armor_blocks_percent(defense), percent) << defense;
  }
}

TEST(SheetGold, StopsAtTheCap) {
  // Gold already above the cap is pulled down to it, as in the third row. The last sum,
  // 8,000,000,000, doesn't fit in 32 bits and must still end at the cap.
  const std::tuple<std::uint32_t, std::uint32_t, std::uint32_t> cases[] = {
      {100, 50, 150},
      {999'999'990, 20, 999'999'999},
      {4'000'000'000, 1, 999'999'999},
      {4'000'000'000, 4'000'000'000, 999'999'999},
  };
  for (const auto& [gold, amount, after] : cases) {
    CharacterSheet sheet;
    sheet.gold = gold;
    sheet.add_gold(amount);
    EXPECT_EQ(sheet.gold, after) << gold << " + " << amount;
  }
}

TEST(SheetExperience, NeededForEachLevel) {
  // From level 30 on the answer is 0, up to the largest 8-bit level. A caller that only compares
  // experience with this number would find it met at the top level, so 0 needs its own check.
  const std::pair<std::uint8_t, std::uint32_t> cases[] = {
      {1, 100},   {2, 283},   {5, 1172},   {10, 2800}, {12, 3120},
      {13, 3640}, {20, 8400}, {29, 17400}, {30, 0},    {255, 0},
  };
  for (const auto& [level, xp] : cases) EXPECT_EQ(shared::xp_needed(level), xp) << int{level};
}

TEST(SheetSkills, PointsRanksAndPerks) {
  CharacterSheet sheet = sheet_of(Class::Guardian, 2);
  EXPECT_EQ(sheet.points_total(), 0);
  EXPECT_EQ(sheet.points_left(), 0);

  sheet.level = 10;
  sheet.skills = {{Skill::ThickSkin, 3}, {Skill::BattleTraining, 1}, {Skill::Steadfast, 1}};
  EXPECT_EQ(sheet.points_total(), 6);
  // Each rank costs a point: 3 + 1 + 1.
  EXPECT_EQ(sheet.points_spent(), 5);
  EXPECT_EQ(sheet.points_left(), 1);
  EXPECT_EQ(sheet.rank(Skill::ThickSkin), 3);
  EXPECT_EQ(sheet.rank(Skill::Vigor), 0);
  EXPECT_TRUE(sheet.has(Perk::Steadfast));
  EXPECT_FALSE(sheet.has(Perk::Phalanx));
  // Thick Skin's amount, 15, is not perk 15.
  EXPECT_FALSE(sheet.has(Perk::FrostBlink));

  // The level can drop below what was spent, and points_left() then stops at 0 instead of going
  // negative.
  sheet.level = 6;  // more spent than earned
  EXPECT_EQ(sheet.points_left(), 0);
}

struct EquipRefusal {
  Class cls;
  std::uint8_t level;
  std::size_t slot;
  const char* error;
};

TEST(SheetEquip, RefusesWithTheGamesWords) {
  // The rows also fix the order of the checks. A Guardian can't use a Longbow at any level, but at
  // level 1 hears about the level first. Slot 30 is one past the end of the bag and counts as
  // empty.
  const EquipRefusal cases[] = {
      {Class::Adventurer, 1, 30, "That slot is empty."},
      {Class::Adventurer, 1, 9, "That slot is empty."},
      {Class::Adventurer, 30, 0, "You can't wear Red Potion."},
      {Class::Adventurer, 30, 1, "You can't wear Wolf Pelt."},
      {Class::Adventurer, 2, 2, "You need to be level 3 to use Iron Sword."},
      {Class::Guardian, 1, 4, "You need to be level 6 to use Longbow."},
      {Class::Guardian, 10, 3, "Guardian characters can't use Hunting Bow."},
      {Class::Adventurer, 10, 4, "Adventurer characters can't use Longbow."},
      {Class::Guardian, 10, 5, "Guardians wear plate armor, not leather."},
      {Class::Wizard, 10, 6, "Wizards wear cloth armor, not plate."},
  };
  for (const auto& c : cases) {
    CharacterSheet sheet = sheet_of(c.cls, c.level);
    sheet.bag.slots[1] = ItemStack{K::WolfPelt, 2};
    sheet.bag.slots[2] = ItemStack{K::IronSword, 1};
    sheet.bag.slots[3] = ItemStack{K::HuntingBow, 1};
    sheet.bag.slots[4] = ItemStack{K::Longbow, 1};
    sheet.bag.slots[5] = ItemStack{K::HideVest, 1};
    sheet.bag.slots[6] = ItemStack{K::KnightPlate, 1};
    const CharacterSheet before = sheet;
    const auto result = sheet.equip(c.slot);
    // Must stop the test on failure, because error() may not be read from a result that holds a
    // value.
    ASSERT_FALSE(result.has_value()) << c.error;
    EXPECT_EQ(result.error(), c.error);
    // Compares the whole sheet, so a refusal that had already moved something would show.
    EXPECT_EQ(sheet, before) << c.error;
  }
}

TEST(SheetEquip, SwapsWithWhatWasWorn) {
  CharacterSheet sheet = sheet_of(Class::Adventurer, 1);
  sheet.bag.slots[4] = ItemStack{K::HideVest, 1};  // any weight suits an Adventurer
  EXPECT_EQ(sheet.equip(4), K::HideVest);
  EXPECT_EQ(sheet.armor, K::HideVest);
  EXPECT_EQ(sheet.bag.slots[4], std::nullopt);

  sheet.bag.slots[7] = ItemStack{K::LeatherArmor, 1};
  EXPECT_EQ(sheet.equip(7), K::LeatherArmor);
  EXPECT_EQ(sheet.armor, K::LeatherArmor);
  // The old piece goes into the slot the new one left, so a swap needs no free slot.
  EXPECT_EQ(sheet.bag.slots[7], (ItemStack{K::HideVest, 1}));

  sheet.bag.slots[8] = ItemStack{K::CopperRing, 1};
  // Copper Ring needs level 3, and equip() would refuse it at level 1.
  sheet.level = 3;
  EXPECT_EQ(sheet.equip(8), K::CopperRing);
  EXPECT_EQ(sheet.gear(EquipSlot::Ring), K::CopperRing);
}

TEST(SheetUnequip, PutsTheItemInTheFirstFreeSlot) {
  CharacterSheet sheet = CharacterSheet::make_default();
  sheet.boots = K::LeatherBoots;
  EXPECT_EQ(sheet.unequip(EquipSlot::Boots), K::LeatherBoots);
  EXPECT_EQ(sheet.boots, std::nullopt);
  // Slot 0 holds the starting potions, which makes slot 1 the first free one.
  EXPECT_EQ(sheet.bag.slots[1], (ItemStack{K::LeatherBoots, 1}));

  const auto nothing = sheet.unequip(EquipSlot::Helm);
  ASSERT_FALSE(nothing.has_value());
  EXPECT_EQ(nothing.error(), "You aren't wearing anything there.");
}

TEST(SheetUnequip, KeepsTheItemWhenTheBagIsFull) {
  CharacterSheet sheet = CharacterSheet::make_default();
  // Swords have a stack of 1, so the one taken off can't join another and needs an empty slot.
  for (auto& slot : sheet.bag.slots) slot = ItemStack{K::IronSword, 1};
  sheet.weapon = K::IronSword;
  const CharacterSheet before = sheet;
  const auto result = sheet.unequip(EquipSlot::Weapon);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Your bag is full.");
  EXPECT_EQ(sheet, before);
}

TEST(SheetGear, ConvertsToTheClassesVersions) {
  CharacterSheet sheet = sheet_of(Class::Wizard, 10);
  sheet.weapon = K::KnightSword;
  sheet.armor = K::KnightPlate;
  sheet.ring = K::GoldRing;
  sheet.bag.slots[1] = ItemStack{K::HandAxe, 1};
  sheet.bag.slots[2] = ItemStack{K::HideShoes, 1};
  // Converts worn gear and bag alike. The potions keep both their kind and their count.
  sheet.convert_gear();
  EXPECT_EQ(sheet.weapon, K::MageStaff);
  EXPECT_EQ(sheet.armor, K::ScholarsRobe);
  EXPECT_EQ(sheet.ring, K::GoldRing);
  EXPECT_EQ(sheet.bag.slots[0], (ItemStack{K::RedPotion, 3}));
  EXPECT_EQ(sheet.bag.slots[1], (ItemStack{K::OakStaff, 1}));
  EXPECT_EQ(sheet.bag.slots[2], (ItemStack{K::ClothShoes, 1}));

  // Going back isn't an undo: an Adventurer wears any weight, so the robe stays cloth while the
  // staff becomes a sword.
  sheet.cls = Class::Adventurer;  // swords again, armor as it is
  sheet.convert_gear();
  EXPECT_EQ(sheet.weapon, K::KnightSword);
  EXPECT_EQ(sheet.armor, K::ScholarsRobe);
}

}  // namespace
