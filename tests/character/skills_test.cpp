/*
 * Checks the skill table and the six class trees built on it. A skill's effect() holds either an
 * Ability it unlocks or a Bonus, and the tests branch on which one is there. The kind of effect
 * also limits the ranks, and a Bonus turns its amount and rank into the text shown to players.
 * skill_tree() lists a class's nodes from the bottom row up, so a node's requirements come before
 * it in the list.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "shared/skills.hpp"

namespace {

using shared::Ability;
using shared::Bonus;
using shared::BonusKind;
using shared::Class;
using shared::Skill;

TEST(SkillKeys, EveryKeyFindsItsOwnSkill) {
  for (std::uint32_t i = 0; i < Skill::count; ++i) {
    const Skill skill(static_cast<Skill::Value>(i));
    ASSERT_EQ(Skill::from_key(skill.key()), skill) << skill.key();
    EXPECT_EQ(skill.stats().key, skill.key());
  }
  EXPECT_EQ(Skill::from_key("Thick_Skin"), std::nullopt);
  EXPECT_EQ(Skill::from_key(""), std::nullopt);
}

// A perk is stored as a Bonus too, yet stops at rank 1, so the limit can't be read from the type
// of effect alone.
TEST(SkillRanks, OnlyBonusSkillsGoAboveOne) {
  EXPECT_EQ(Skill(Skill::ShieldWall).max_rank(), 1);  // unlocks an ability
  EXPECT_EQ(Skill(Skill::Steadfast).max_rank(), 1);   // a perk
  EXPECT_EQ(Skill(Skill::ThickSkin).max_rank(), 3);
  EXPECT_EQ(Skill(Skill::Hamstring).max_rank(), 3);
}

struct TotalCase {
  Bonus bonus;
  std::uint8_t rank;
  const char* text;
};

TEST(BonusTotal, ShowsEveryKindInTheGamesWords) {
  // The number shown is amount times rank, so 15 at rank 2 reads +30. Times are divided by 30 to
  // get seconds: 50 is 1.67 and shows as 2, while 45 and 75 are 1.5 and 2.5 and both show as 2. A
  // perk's amount is its number, not a strength, so it reads "learned". Rank 0 is allowed and
  // gives +0.
  const TotalCase cases[] = {
      {{BonusKind::Health, 15}, 2, "+30 health"},
      {{BonusKind::Defense, 2}, 3, "+6 defense"},
      {{BonusKind::Damage, 5}, 3, "+15% damage"},
      {{BonusKind::Lifesteal, 2}, 1, "heal 2% of damage dealt"},
      {{BonusKind::Range, 15}, 2, "shots fly 30% further"},
      {{BonusKind::SlowTime, 30}, 2, "slows last 2 seconds longer"},
      {{BonusKind::Healing, 15}, 1, "+15% healing"},
      {{BonusKind::SleepTime, 30}, 3, "sleep lasts 3 seconds longer"},
      {{BonusKind::StoneShield, 3}, 2, "Song of Stone shields 6% more of their health"},
      {{BonusKind::AttackSpeed, 12}, 1, "attacks 12% faster"},
      {{BonusKind::MoveSpeed, 4}, 3, "moves 12% faster"},
      {{BonusKind::Recharge, 5}, 1, "abilities recharge 5% faster"},
      {{BonusKind::DoubleDamage, 8}, 1, "8% chance of double damage"},
      {{BonusKind::Regen, 5}, 1, "heals 5 health a second"},
      {{BonusKind::Perk, 7}, 1, "learned"},
      {{BonusKind::Health, 15}, 0, "+0 health"},
      // Whole seconds round half to even.
      {{BonusKind::SlowTime, 45}, 1, "slows last 2 seconds longer"},
      {{BonusKind::SlowTime, 75}, 1, "slows last 2 seconds longer"},
      {{BonusKind::SleepTime, 15}, 1, "sleep lasts 0 seconds longer"},
      {{BonusKind::SleepTime, 50}, 1, "sleep lasts 2 seconds longer"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.bonus.total(c.rank), c.text);
  }
  // std::get throws if the skill unlocks an ability instead of carrying a Bonus.
  const auto& hamstring = std::get<Bonus>(Skill(Skill::Hamstring).effect());
  EXPECT_EQ(hamstring.total(2), "slows last 2 seconds longer");
}

// The class table names the two abilities each tree unlocks, in node order.
TEST(SkillTrees, HaveSixteenNodesInRowsOfThreeAndOneOnTop) {
  const std::pair<Class, std::array<Ability, 2>> trees[] = {
      {Class::Guardian, {Ability::ShieldWall, Ability::Rally}},
      {Class::Berserker, {Ability::LeapStrike, Ability::Cleave}},
      {Class::Archer, {Ability::PiercingShot, Ability::RainOfArrows}},
      {Class::Wizard, {Ability::Fireball, Ability::Meteor}},
      {Class::Cleric, {Ability::HolyShield, Ability::HolyNova}},
      {Class::Bard, {Ability::SongOfCourage, Ability::Crescendo}},
  };
  for (const auto& [cls, abilities] : trees) {
    const auto tree = shared::skill_tree(cls);
    ASSERT_EQ(tree.size(), 16u) << cls.name();
    std::vector<Ability> unlocked;
    for (std::size_t i = 0; i < tree.size(); ++i) {
      const auto& node = tree[i];
      // Nodes 0 to 14 fill rows 0 to 4, and node 15 is alone in row 5. Its column is set to 1, the
      // middle, where i % 3 would give 0.
      EXPECT_EQ(node.row, i / 3) << node.skill.key();
      EXPECT_EQ(node.col, i < 15 ? i % 3 : 1) << node.skill.key();
      // Works both ways: the bottom row needs nothing, and every higher node needs something.
      EXPECT_EQ(node.needs().empty(), node.row == 0) << node.skill.key();
      for (Skill need : node.needs()) {
        // first(i) limits the search to nodes before this one, so a requirement must come earlier
        // in the table and sit exactly one row down. A node can't need itself or skip a row.
        const auto in_row_above = std::ranges::any_of(tree.first(i), [&](const auto& other) {
          return other.skill == need && other.row + 1 == node.row;
        });
        EXPECT_TRUE(in_row_above) << node.skill.key() << " needs " << need.key();
      }
      if (const auto* a = std::get_if<Ability>(&node.skill.effect())) unlocked.push_back(*a);
    }
    // Comparing whole lists also catches a third ability or a swapped pair.
    EXPECT_EQ(unlocked, std::vector<Ability>(abilities.begin(), abilities.end())) << cls.name();
  }
  EXPECT_TRUE(shared::skill_tree(Class::Adventurer).empty());
}

TEST(SkillTrees, NeedsKeepTheirTableOrder) {
  // Node 7 is the middle of row 2. The test above checks where requirements sit but not their
  // order, which is compared here.
  const auto vigor = shared::skill_tree(Class::Guardian)[7];
  ASSERT_EQ(vigor.skill, Skill::Vigor);
  const std::vector<Skill> needs(vigor.needs().begin(), vigor.needs().end());
  EXPECT_EQ(needs, (std::vector<Skill>{Skill::StoneSkin, Skill::Steadfast, Skill::SecondWind}));
}

TEST(SkillPerks, AreNumberedInSkillOrder) {
  std::vector<std::int16_t> perks;
  for (std::uint32_t i = 0; i < Skill::count; ++i) {
    const auto* bonus = std::get_if<Bonus>(&Skill(static_cast<Skill::Value>(i)).effect());
    // The kind has to be checked as well: Thick Skin's amount of 15 is health, not a perk number.
    if (bonus && bonus->kind == BonusKind::Perk) perks.push_back(bonus->amount);
  }
  ASSERT_EQ(perks.size(), shared::perk_count);
  // Amounts run 0, 1, 2 and so on without gaps, and they double as values of the Perk enum. A perk
  // skill added in the middle therefore shifts the numbers of all later ones.
  for (std::size_t n = 0; n < perks.size(); ++n) EXPECT_EQ(perks[n], n);
  EXPECT_EQ(std::get<Bonus>(Skill(Skill::RestfulLullaby).effect()).amount,
            static_cast<std::int16_t>(shared::Perk::RestfulLullaby));
}

TEST(SkillStats, CarryTheTableTexts) {
  const auto mark = Skill(Skill::HuntersMark).stats();
  EXPECT_EQ(mark.name, "Hunter's Mark");
  EXPECT_EQ(mark.description, "Slowed monsters take 25% more damage from you.");
  const auto cry = Skill(Skill::RallyingCry).stats();
  EXPECT_EQ(cry.description,
            "Rally also gives everyone a shield worth 15% of your health (the tougher you are, "
            "the bigger it is).");
}

}  // namespace
