/*
 * Exercises a character sheet's progress: learning skill ranks, judging whether a stored tree is
 * legal, choosing a class, and bringing skills and gear back in line with the class. Most cases
 * build a sheet with sheet_of, which writes the skills straight in and so can also make sheets
 * that learn would refuse. One call is then made, and the refusal text or the changed sheet is
 * compared. The cases agree on a budget of level minus 4 points from level 5 on, which the
 * expected results rely on. The ability tests tie the class's slots to the skills held and to the
 * movement code's own table.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "shared/character.hpp"
#include "shared/movement.hpp"

namespace {

using shared::Ability;
using shared::CharacterSheet;
using shared::Class;
using shared::ItemKind;
using shared::ItemStack;
using shared::Skill;
using K = ItemKind;
using S = Skill;
using Skills = std::vector<std::pair<Skill, std::uint8_t>>;
using Slots = std::array<std::optional<Ability>, 4>;

// Skills are stored as given, with no check of tree, points or needs, so a test can start from an
// illegal sheet. The rest comes from make_default.
CharacterSheet sheet_of(Class cls, std::uint8_t level, Skills skills = {}) {
  CharacterSheet sheet = CharacterSheet::make_default();
  sheet.cls = cls;
  sheet.level = level;
  sheet.skills = std::move(skills);
  return sheet;
}

// The refusal text, or "" when the rank was learned.
std::string learn(CharacterSheet& sheet, Skill skill) {
  // Only a failed result has an error to read, so success is mapped to an empty string that can be
  // compared like the refusals.
  const auto result = sheet.learn(skill);
  return result ? "" : result.error();
}

TEST(Learn, PointsStartAtLevelFive) {
  CharacterSheet sheet = sheet_of(Class::Guardian, 4);
  EXPECT_EQ(learn(sheet, S::ThickSkin), "You don't have any skill points. You get one each level.");
  EXPECT_TRUE(sheet.skills.empty());
  // Level 5 brings the first point (5 - 4 = 1), and the one rank learned below uses it up, leaving
  // 0.
  sheet.level = 5;
  EXPECT_EQ(learn(sheet, S::ThickSkin), "");
  EXPECT_EQ(sheet.skills, (Skills{{S::ThickSkin, 1}}));
  EXPECT_EQ(sheet.points_left(), 0);
}

TEST(Learn, RanksStopAtTheSkillsMaximum) {
  // Level 10 gives 6 points and one is spent here. After three ranks of Thick Skin 2 are still
  // left, so the fourth try is refused for the maximum and not for lack of points.
  CharacterSheet sheet = sheet_of(Class::Guardian, 10, {{S::BattleTraining, 1}});
  for (int i = 0; i < 3; ++i) EXPECT_EQ(learn(sheet, S::ThickSkin), "") << i;
  EXPECT_EQ(learn(sheet, S::ThickSkin), "Thick Skin can't go any higher.");
  // A rank already held is raised where it stands; a new skill goes last.
  EXPECT_EQ(learn(sheet, S::BattleTraining), "");
  EXPECT_EQ(sheet.skills, (Skills{{S::BattleTraining, 2}, {S::ThickSkin, 3}}));
  // Perk skills have a single rank.
  CharacterSheet perk = sheet_of(Class::Guardian, 30, {{S::BattleTraining, 1}, {S::Steadfast, 1}});
  EXPECT_EQ(learn(perk, S::Steadfast), "Steadfast can't go any higher.");
}

TEST(Learn, NeedsOneOfTheSkillsAbove) {
  CharacterSheet sheet = sheet_of(Class::Guardian, 20);
  EXPECT_EQ(learn(sheet, S::StoneSkin), "Learn Thick Skin first.");
  // Any one of the listed skills would do. The sheet has 16 points at level 20, so the missing
  // need is what stops it.
  EXPECT_EQ(learn(sheet, S::Vigor), "Learn Stone Skin or Steadfast or Second Wind first.");
  EXPECT_TRUE(sheet.skills.empty());
}

TEST(Learn, EachRowNeedsPointsSpentBeforeIt) {
  // Thick Skin already meets Stone Skin's need, which leaves the row as the sole obstacle: 1 point
  // is spent and the row wants 2. A rank in Battle Training, another skill of the tree, makes up
  // the difference.
  CharacterSheet sheet = sheet_of(Class::Guardian, 10, {{S::ThickSkin, 1}});
  EXPECT_EQ(learn(sheet, S::StoneSkin), "Spend 2 points in your tree before this row.");
  EXPECT_EQ(learn(sheet, S::BattleTraining), "");
  EXPECT_EQ(learn(sheet, S::StoneSkin), "");
  EXPECT_EQ(sheet.rank(S::StoneSkin), 1);
}

TEST(Learn, OnlySkillsOfTheClassTree) {
  CharacterSheet wizard = sheet_of(Class::Wizard, 10);
  EXPECT_EQ(learn(wizard, S::ThickSkin), "Thick Skin isn't one of your class's skills.");
  // An Adventurer has no tree, so a skill is refused with the same words as one from another
  // class.
  CharacterSheet adventurer = sheet_of(Class::Adventurer, 10);
  EXPECT_EQ(learn(adventurer, S::ThickSkin), "Thick Skin isn't one of your class's skills.");
}

TEST(Learn, ChecksComeInOrderAndARefusalChangesNothing) {
  // The first four cases break two rules at once, so the text shows which check runs first: tree,
  // points, maximum, needs, then row. In the second, level 7 gives 3 points and Thick Skin holds
  // all 3, so there are no points and no higher rank either. The last breaks the row rule alone,
  // with 3 + 1 = 4 points spent where 5 are wanted.
  const struct {
    CharacterSheet sheet;
    Skill skill;
    std::string error;
  } cases[] = {
      // Not in the tree beats no points.
      {sheet_of(Class::Wizard, 1), S::ThickSkin, "Thick Skin isn't one of your class's skills."},
      // No points beats the maximum rank.
      {sheet_of(Class::Guardian, 7, {{S::ThickSkin, 3}}), S::ThickSkin,
       "You don't have any skill points. You get one each level."},
      // The maximum rank beats the needs.
      {sheet_of(Class::Guardian, 30, {{S::StoneSkin, 3}}), S::StoneSkin,
       "Stone Skin can't go any higher."},
      // The needs beat the row threshold.
      {sheet_of(Class::Guardian, 30), S::Juggernaut, "Learn Bastion or Footwork or Valor first."},
      {sheet_of(Class::Guardian, 30, {{S::ThickSkin, 3}, {S::StoneSkin, 1}}), S::ShieldWall,
       "Spend 5 points in your tree before this row."},
  };
  for (const auto& c : cases) {
    CharacterSheet sheet = c.sheet;
    EXPECT_EQ(learn(sheet, c.skill), c.error);
    // Comparing the whole sheet with the untouched copy catches a refusal that has already altered
    // something.
    EXPECT_EQ(sheet, c.sheet) << c.error;
  }
}

// The 1 + 1 + 2 + 3 = 7 ranks use exactly the 7 points of level 11, and the 6 ranks besides Shield
// Wall cover the 5 its row asks for. Stored order must not matter, because learn appends skills in
// the order they were picked.
TEST(SkillsFitTree, AcceptsALegalTreeInAnyStoredOrder) {
  Skills skills = {
      {S::BattleTraining, 1}, {S::ShieldWall, 1}, {S::StoneSkin, 2}, {S::ThickSkin, 3}};
  // next_permutation reports the end when it wraps round to sorted order, so starting sorted is
  // what makes the loop visit all 24 orders.
  std::ranges::sort(skills);
  do {
    EXPECT_TRUE(sheet_of(Class::Guardian, 11, skills).skills_fit_tree());
  } while (std::ranges::next_permutation(skills).found);
}

TEST(SkillsFitTree, RejectsWhatCouldNotHaveBeenLearned) {
  EXPECT_TRUE(sheet_of(Class::Guardian, 1).skills_fit_tree());
  EXPECT_TRUE(sheet_of(Class::Adventurer, 1).skills_fit_tree());
  // Stone Skin's only need is missing.
  EXPECT_FALSE(
      sheet_of(Class::Guardian, 30, {{S::StoneSkin, 1}, {S::BattleTraining, 2}}).skills_fit_tree());
  // A legal tree, but more ranks than the level gives.
  const Skills five = {{S::ThickSkin, 3}, {S::BattleTraining, 2}};
  // Five ranks need level 9 (9 - 4 = 5); level 8 gives one point too few.
  EXPECT_TRUE(sheet_of(Class::Guardian, 9, five).skills_fit_tree());
  EXPECT_FALSE(sheet_of(Class::Guardian, 8, five).skills_fit_tree());
  // Another class's skill, and a rank above the maximum.
  EXPECT_FALSE(sheet_of(Class::Guardian, 30, {{S::SharpenedBlade, 1}}).skills_fit_tree());
  EXPECT_FALSE(sheet_of(Class::Guardian, 30, {{S::ThickSkin, 4}}).skills_fit_tree());
  EXPECT_FALSE(sheet_of(Class::Adventurer, 30, {{S::ThickSkin, 1}}).skills_fit_tree());
}

// "melee", "ranged" and "support" each stand for two of today's classes. The tree with more ranks
// wins even against the weapon: 3 Guardian ranks to 1 beat a War Axe. On a tie, including no
// skills at all, the weapon decides, and "melee" without a weapon falls to Guardian. A current key
// such as "wizard" is taken as it is, whatever the weapon. Keys match by exact case, and an
// unknown one gives Adventurer.
TEST(FromSaved, RetiredKeysPickTheTreeWithMoreRanksThenTheWeapon) {
  const Skills guardian_heavy = {{S::ThickSkin, 3}, {S::SharpenedBlade, 1}};
  const Skills berserker_heavy = {{S::ThickSkin, 1}, {S::SharpenedBlade, 2}};
  const Skills archer_and_wizard = {{S::SharpArrows, 1}, {S::ArcanePower, 1}};
  const struct {
    std::string_view key;
    std::optional<ItemKind> weapon;
    Skills skills;
    Class expected;
  } cases[] = {
      {"melee", K::WarAxe, {}, Class::Berserker},
      {"melee", K::IronSword, {}, Class::Guardian},
      {"melee", std::nullopt, {}, Class::Guardian},
      {"melee", K::WarAxe, guardian_heavy, Class::Guardian},
      {"melee", K::IronSword, berserker_heavy, Class::Berserker},
      {"ranged", K::HuntingBow, archer_and_wizard, Class::Archer},
      {"ranged", K::OakStaff, archer_and_wizard, Class::Wizard},
      {"support", K::WoodenLute, {}, Class::Bard},
      {"support", K::IronScepter, {}, Class::Cleric},
      {"support", K::WoodenLute, {{S::BlessedHands, 1}}, Class::Cleric},
      {"wizard", K::IronSword, {}, Class::Wizard},
      {"Melee", K::WarAxe, {}, Class::Adventurer},
      {"", std::nullopt, {}, Class::Adventurer},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Class::from_saved(c.key, c.weapon, c.skills), c.expected)
        << c.key << " " << (c.weapon ? c.weapon->key() : "none");
  }
}

TEST(AbilitySlots, TreeAbilitiesNeedTheirSkills) {
  const Class guardian = Class::Guardian;
  // The first flag fills the third slot and the second flag the fourth, independently. A locked
  // slot stays empty and nothing moves up, so Rally keeps its place without Shield Wall.
  EXPECT_EQ(guardian.abilities(false, false),
            (Slots{Ability::Taunt, Ability::ShieldBash, std::nullopt, std::nullopt}));
  EXPECT_EQ(guardian.abilities(true, true),
            (Slots{Ability::Taunt, Ability::ShieldBash, Ability::ShieldWall, Ability::Rally}));
  EXPECT_EQ(guardian.abilities(false, true),
            (Slots{Ability::Taunt, Ability::ShieldBash, std::nullopt, Ability::Rally}));
  // With no abilities of its own, an Adventurer gets four empty slots even with both flags set.
  EXPECT_EQ(Class(Class::Adventurer).abilities(true, true), Slots{});
}

TEST(AbilitySlots, AgreeWithTheMovementStepForEveryClassAndFlag) {
  for (std::uint8_t c = 0; c < Class::count; ++c) {
    const Class cls(static_cast<Class::Value>(c));
    for (std::uint8_t bits = 0; bits < 4; ++bits) {
      // Bit 0 is the first flag and bit 1 the second, so bits = 2 compares with abilities(false,
      // true). The two functions must change together, or this fails for the class and flags named
      // in the message.
      EXPECT_EQ(cls.abilities(bits & 1, bits & 2), shared::ability_slots(cls, bits))
          << cls.name() << " " << int(bits);
    }
  }
}

TEST(AbilitySkills, FirstTwoAbilitySkillsInNodeOrder) {
  using Pair = std::optional<std::pair<Skill, Skill>>;
  EXPECT_EQ(Class(Class::Guardian).big_ability_skills(), (Pair{{S::ShieldWall, S::Rally}}));
  EXPECT_EQ(Class(Class::Wizard).big_ability_skills(), (Pair{{S::Fireball, S::Meteor}}));
  EXPECT_EQ(Class(Class::Bard).big_ability_skills(), (Pair{{S::SongOfCourage, S::Crescendo}}));
  EXPECT_EQ(Class(Class::Adventurer).big_ability_skills(), std::nullopt);

  using Flags = std::pair<bool, bool>;
  EXPECT_EQ(sheet_of(Class::Guardian, 30, {{S::ShieldWall, 1}}).big_skills(), (Flags{true, false}));
  EXPECT_EQ(sheet_of(Class::Guardian, 30, {{S::Rally, 1}}).big_skills(), (Flags{false, true}));
  // The skill is held, but an Adventurer has no pair of ability skills to match it against, so
  // both flags stay false.
  EXPECT_EQ(sheet_of(Class::Adventurer, 30, {{S::ShieldWall, 1}}).big_skills(),
            (Flags{false, false}));
}

TEST(ChooseClass, RefusesTheAdventurerAndLowLevels) {
  const CharacterSheet low = sheet_of(Class::Adventurer, 4);
  CharacterSheet sheet = low;
  auto result = sheet.choose_class(Class::Archer);
  // The error may be read only from a failed result, so the test has to stop here if the choice
  // went through.
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "You can choose a class at level 5.");
  EXPECT_EQ(sheet, low);

  const CharacterSheet guardian = sheet_of(Class::Guardian, 10, {{S::ThickSkin, 1}});
  sheet = guardian;
  result = sheet.choose_class(Class::Adventurer);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Choose one of the six classes.");
  EXPECT_EQ(sheet, guardian);
}

TEST(ChooseClass, AnAdventurerWithNoWeaponGetsTheClassesFirstWeapon) {
  // Level 5 is the lowest that may choose, one above the refused sheet in the test before.
  CharacterSheet sheet = sheet_of(Class::Adventurer, 5);
  ASSERT_TRUE(sheet.choose_class(Class::Archer));
  EXPECT_EQ(sheet.cls, Class::Archer);
  EXPECT_EQ(sheet.weapon, K::HuntingBow);

  const struct {
    Class cls;
    ItemKind weapon;
  } firsts[] = {{Class::Guardian, K::IronSword},
                {Class::Berserker, K::HandAxe},
                {Class::Wizard, K::OakStaff},
                {Class::Cleric, K::IronScepter},
                {Class::Bard, K::WoodenLute}};
  for (const auto& f : firsts) {
    CharacterSheet other = sheet_of(Class::Adventurer, 5);
    ASSERT_TRUE(other.choose_class(f.cls));
    EXPECT_EQ(other.weapon, f.weapon) << f.cls.name();
  }
}

TEST(ChooseClass, AnAdventurersWeaponIsConvertedNotDoubled) {
  CharacterSheet sheet = sheet_of(Class::Adventurer, 5);
  sheet.weapon = K::IronSword;
  // The sword in hand turns into the bow. Neither weapon may turn up in the bag, which would mean
  // that a free bow was added as well or the old sword was put away.
  ASSERT_TRUE(sheet.choose_class(Class::Archer));
  EXPECT_EQ(sheet.weapon, K::HuntingBow);
  EXPECT_EQ(sheet.bag.count(K::HuntingBow), 0u);
  EXPECT_EQ(sheet.bag.count(K::IronSword), 0u);
}

TEST(ChooseClass, ANewClassForgetsSkillsAndConvertsGear) {
  CharacterSheet sheet = sheet_of(Class::Guardian, 10, {{S::ThickSkin, 2}, {S::BattleTraining, 1}});
  sheet.armor = K::KnightPlate;
  // Conversion reaches worn armor and the bag alike, and keeps the kind of item: plate becomes a
  // robe, and the sword in the bag becomes a staff.
  sheet.bag.add(K::SteelSword, 1);
  ASSERT_TRUE(sheet.choose_class(Class::Wizard));
  EXPECT_EQ(sheet.cls, Class::Wizard);
  EXPECT_TRUE(sheet.skills.empty());
  EXPECT_EQ(sheet.armor, K::ScholarsRobe);
  EXPECT_EQ(sheet.bag.count(K::CrystalStaff), 1u);
  // Only an Adventurer gets a free weapon.
  EXPECT_EQ(sheet.weapon, std::nullopt);
}

TEST(ChooseClass, TheSameClassKeepsSkillsAndStillConvertsGear) {
  CharacterSheet sheet = sheet_of(Class::Guardian, 10, {{S::ThickSkin, 2}});
  // Choosing the current class again is accepted and isn't a no-op: the vest in the bag still
  // becomes Leather Armor, while the skills are left alone.
  sheet.bag.add(K::HideVest, 1);
  ASSERT_TRUE(sheet.choose_class(Class::Guardian));
  EXPECT_EQ(sheet.skills, (Skills{{S::ThickSkin, 2}}));
  EXPECT_EQ(sheet.bag.count(K::LeatherArmor), 1u);
  EXPECT_EQ(sheet.bag.count(K::HideVest), 0u);
}

TEST(FitToClass, AnAdventurerForgetsSkillsAndKeepsGear) {
  CharacterSheet sheet = sheet_of(Class::Adventurer, 10, {{S::ThickSkin, 1}});
  sheet.armor = K::HideVest;
  sheet.fit_to_class();
  EXPECT_TRUE(sheet.skills.empty());
  EXPECT_EQ(sheet.armor, K::HideVest);
}

TEST(FitToClass, DropsOtherTreesSkillsAndConvertsGear) {
  // The foreign skill goes and the other two keep their order. Their 3 ranks are legal by
  // themselves at level 10, so they survive the check made on what remains.
  CharacterSheet sheet = sheet_of(
      Class::Guardian, 10, {{S::ThickSkin, 2}, {S::SharpenedBlade, 3}, {S::BattleTraining, 1}});
  sheet.armor = K::HideVest;
  sheet.weapon = K::HandAxe;
  sheet.fit_to_class();
  EXPECT_EQ(sheet.skills, (Skills{{S::ThickSkin, 2}, {S::BattleTraining, 1}}));
  EXPECT_EQ(sheet.armor, K::LeatherArmor);
  EXPECT_EQ(sheet.weapon, K::IronSword);
}

TEST(FitToClass, ForgetsEverythingWhenTheRestNoLongerFits) {
  // Stone Skin without Thick Skin is not a legal tree. The sheet isn't pruned down to a legal
  // part; the whole list is cleared, which gives the points back.
  CharacterSheet sheet = sheet_of(Class::Guardian, 10, {{S::StoneSkin, 1}, {S::IronWill, 2}});
  sheet.fit_to_class();
  EXPECT_TRUE(sheet.skills.empty());
  // Too many ranks for the level.
  sheet = sheet_of(Class::Guardian, 6, {{S::ThickSkin, 3}});
  sheet.fit_to_class();
  EXPECT_TRUE(sheet.skills.empty());
}

}  // namespace
