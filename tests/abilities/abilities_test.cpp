/*
 * Checks the text lines an ability shows for a character sheet, along with its stats and the
 * helpers that print times and distances. Comparing whole lists pins the wording, the order and
 * the absence of further lines, while lookups by index single out the line a skill should change.
 * The default sheet hits for 8 to 12, and the expected damage figures on it follow from that
 * range. Times are kept in steps, 30 to the second, and shown as seconds.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/abilities.hpp"
#include "shared/character.hpp"
#include "shared/movement.hpp"

namespace {

using shared::Ability;
using shared::CharacterSheet;
using shared::Class;
using shared::Skill;
using Lines = std::vector<std::string>;

// Starts from the default sheet, so a test differs from it only in class, level and skills.
CharacterSheet sheet_of(Class cls, std::uint8_t level,
                        std::vector<std::pair<Skill, std::uint8_t>> skills = {}) {
  CharacterSheet sheet = CharacterSheet::make_default();
  sheet.cls = cls;
  sheet.level = level;
  sheet.skills = std::move(skills);
  return sheet;
}

TEST(AbilityDetails, WhirlwindOnADefaultSheet) {
  const CharacterSheet sheet = CharacterSheet::make_default();  // damage 8 to 12
  // 12-18 is one and a half times the basic 8 to 12.
  EXPECT_EQ(Ability(Ability::Whirlwind).details(sheet),
            (Lines{"Damage 12-18", "Area 3.2 tiles across", "Cooldown 6 seconds"}));
}

TEST(AbilityDetails, VolleyShowsDamagePerArrow) {
  // The figures fit 60 percent of a basic hit with fractions dropped: 8 gives 4.8 and shows 4, 12
  // gives 7.2 and shows 7.
  EXPECT_EQ(Ability(Ability::Volley).details(CharacterSheet::make_default()),
            (Lines{"5 arrows, 4-7 damage each", "Cooldown 6 seconds"}));
}

TEST(AbilityDetails, RainOfArrowsShowsWavesAndReachInsteadOfEffectLines) {
  // Each wave does 75 percent of a basic hit: 8 becomes 6 and 12 becomes 9.
  EXPECT_EQ(Ability(Ability::RainOfArrows).details(CharacterSheet::make_default()),
            (Lines{"5 waves of 6-9 damage", "Up to 6 tiles away", "Area 4 tiles across",
                   "Cooldown 12 seconds"}));
}

TEST(AbilityDetails, RainOfArrowsWavesDealAtLeastOne) {
  // A bad record's ranks wrap the damage percent round to 14, so a basic hit deals 1 to 1.
  std::vector<std::pair<Skill, std::uint8_t>> skills(51, {Skill::BattleTraining, 255});
  // A rank holds at most 255, so the total needs many entries of one skill, whose ranks add up: 51
  // * 255 + 85 = 13090. At 5 percent each on top of 100 that is 65550, which wraps at 65536 to 14.
  skills.push_back({Skill::BattleTraining, 85});
  const CharacterSheet sheet = sheet_of(Class::Adventurer, 1, skills);
  // 14 percent of 8 is 1.12 and of 12 is 1.68; both drop to 1. The checks below rest on this, so
  // the test stops here if it fails.
  ASSERT_EQ(sheet.damage_range(), (std::pair<std::int16_t, std::int16_t>{1, 1}));
  EXPECT_EQ(Ability(Ability::RainOfArrows).details(sheet)[0], "5 waves of 1-1 damage");
  // An arrow has no minimum of one: its share of a hit of 1 rounds down to 0, while a wave above
  // stays at 1.
  EXPECT_EQ(Ability(Ability::Volley).details(sheet)[0], "5 arrows, 0-0 damage each");
}

// The decimal appears only where needed: 1 second is printed whole and 1.5 keeps its digit. The
// word stays "seconds" even for one.
TEST(AbilityDetails, MeteorMixesWholeAndDecimalTimes) {
  EXPECT_EQ(Ability(Ability::Meteor).details(CharacterSheet::make_default()),
            (Lines{"Damage 40-60", "Lands after 1 seconds", "Dazes for 1.5 seconds",
                   "Up to 6 tiles away", "Area 4.8 tiles across", "Cooldown 15 seconds"}));
}

TEST(AbilityDetails, HealGrowsWithLevelAndHealingBonusAndShowsNoArea) {
  EXPECT_EQ(Ability(Ability::Heal).details(sheet_of(Class::Cleric, 10)),
            (Lines{"Heals 80", "Cooldown 10 seconds"}));
  // Blessed Hands: 15 percent more healing per rank.
  const CharacterSheet blessed = sheet_of(Class::Cleric, 10, {{Skill::BlessedHands, 2}});
  // Two ranks add 30 percent: 80 * 1.3 = 104.
  EXPECT_EQ(Ability(Ability::Heal).details(blessed), (Lines{"Heals 104", "Cooldown 10 seconds"}));
}

TEST(AbilityDetails, HolyShieldGrowsWithHealingBonusAndShowsNoArea) {
  EXPECT_EQ(
      Ability(Ability::HolyShield).details(sheet_of(Class::Cleric, 10)),
      (Lines{"Soaks up 30% of their health in damage, for 8 seconds", "Cooldown 15 seconds"}));
  // The same two ranks raise the share itself, 30% * 1.3 = 39%, and leave the time at 8 seconds.
  const CharacterSheet blessed = sheet_of(Class::Cleric, 10, {{Skill::BlessedHands, 2}});
  EXPECT_EQ(Ability(Ability::HolyShield).details(blessed)[0],
            "Soaks up 39% of their health in damage, for 8 seconds");
}

TEST(AbilityDetails, HolyNovaHealsHalfOfHeal) {
  EXPECT_EQ(
      Ability(Ability::HolyNova).details(sheet_of(Class::Cleric, 10)),
      (Lines{"Damage 15-18", "Heals your group 40", "Area 6 tiles across", "Cooldown 15 seconds"}));
  const CharacterSheet blessed = sheet_of(Class::Cleric, 10, {{Skill::BlessedHands, 2}});
  // Half of the 104 that Heal gives with these ranks, which equals 40 * 1.3.
  EXPECT_EQ(Ability(Ability::HolyNova).details(blessed)[1], "Heals your group 52");
}

TEST(AbilityDetails, SlowsLastLongerWithSlowBonus) {
  EXPECT_EQ(
      Ability(Ability::FrostNova).details(sheet_of(Class::Wizard, 10)),
      (Lines{"Damage 9-12", "Slows for 3 seconds", "Area 5 tiles across", "Cooldown 10 seconds"}));
  // Deep Freeze: 30 steps more per rank.
  const CharacterSheet frozen = sheet_of(Class::Wizard, 10, {{Skill::DeepFreeze, 2}});
  // 3 seconds are 90 steps; two ranks add 60, and 150 steps are 5 seconds. Index 1 is the slow
  // line, after the damage.
  EXPECT_EQ(Ability(Ability::FrostNova).details(frozen)[1], "Slows for 5 seconds");
  const CharacterSheet hamstrung = sheet_of(Class::Archer, 10, {{Skill::Hamstring, 1}});
  // One rank of this other skill also adds a second to the 3 that the default sheet shows in the
  // table below.
  EXPECT_EQ(Ability(Ability::CripplingShot).details(hamstrung)[1], "Slows for 4 seconds");
}

// Each expected line differs from the default sheet's in the table below: sleep 5 seconds instead
// of 4, the stone shield 26% instead of 20% with its 10 seconds unchanged, and Rally 28% instead
// of 25%.
TEST(AbilityDetails, BonusesReachSleepAndStoneShield) {
  const CharacterSheet bard =
      sheet_of(Class::Bard, 10, {{Skill::LongSong, 1}, {Skill::SteadyRhythm, 2}});
  EXPECT_EQ(Ability(Ability::Lullaby).details(bard)[0], "Sleep for 5 seconds");
  EXPECT_EQ(Ability(Ability::SongOfStone).details(bard)[0],
            "You and your group: a shield worth 26% of health, for 10 seconds");
  const CharacterSheet guardian = sheet_of(Class::Guardian, 10, {{Skill::SecondWind, 1}});
  EXPECT_EQ(Ability(Ability::Rally).details(guardian)[0], "Heals your group 28% of their health");
}

TEST(AbilityDetails, EveryOtherAbilityOnADefaultSheet) {
  const struct {
    Ability ability;
    Lines lines;
  } cases[] = {
      {Ability::Taunt,
       {"Take 30% less damage for 4 seconds", "Area 8 tiles across", "Cooldown 10 seconds"}},
      {Ability::Lullaby,
       {"Sleep for 4 seconds", "The waking hit does 200% damage", "Area 5 tiles across",
        "Cooldown 12 seconds"}},
      {Ability::ShieldWall, {"Take 60% less damage for 5 seconds", "Cooldown 20 seconds"}},
      {Ability::LeapStrike,
       {"Damage 16-24", "Up to 5 tiles away", "Area 3.2 tiles across", "Cooldown 10 seconds"}},
      {Ability::PiercingShot, {"Damage 20-30", "Cooldown 8 seconds"}},
      {Ability::Fireball, {"Damage 22-33", "Area 4 tiles across", "Cooldown 8 seconds"}},
      {Ability::SongOfCourage,
       {"You and your group: +25% damage for 8 seconds", "Area 12 tiles across",
        "Cooldown 20 seconds"}},
      {Ability::ShieldBash,
       {"Damage 9-14", "Dazes for 2 seconds", "Area 2.4 tiles across", "Cooldown 8 seconds"}},
      {Ability::Rally,
       {"Heals your group 25% of their health", "Area 10 tiles across", "Cooldown 25 seconds"}},
      {Ability::Rage, {"+30% damage for 6 seconds", "+30% damage taken", "Cooldown 15 seconds"}},
      {Ability::Cleave, {"Damage 20-30", "Area 3.6 tiles across", "Cooldown 8 seconds"}},
      {Ability::CripplingShot, {"Damage 12-18", "Slows for 3 seconds", "Cooldown 6 seconds"}},
      {Ability::Blink, {"Up to 4 tiles away", "Cooldown 8 seconds"}},
      {Ability::Smite, {"Damage 28-42", "Cooldown 5 seconds"}},
      {Ability::SongOfStone,
       {"You and your group: a shield worth 20% of health, for 10 seconds", "Area 10 tiles across",
        "Cooldown 18 seconds"}},
      {Ability::Crescendo, {"Damage 28-42", "Area 5 tiles across", "Cooldown 10 seconds"}},
  };
  const CharacterSheet sheet = CharacterSheet::make_default();
  // Printing the name tells which row failed, since the loop goes on after a mismatch.
  for (const auto& c : cases) EXPECT_EQ(c.ability.details(sheet), c.lines) << c.ability.name();
}

TEST(AbilityStats, TableNumbersAndTexts) {
  const auto meteor = Ability(Ability::Meteor).stats();
  EXPECT_EQ(meteor.name, "Meteor");
  EXPECT_TRUE(meteor.hits);
  // Power is a percentage of a basic hit: 500 turns 8 to 12 into the 40-60 that Meteor's details
  // show.
  EXPECT_EQ(meteor.power, 500);
  // In steps: 450 / 30 is the 15 seconds of the cooldown line, and the effect time of 45 is the
  // daze of 1.5 seconds.
  EXPECT_EQ(meteor.cooldown, 450);
  // The text gives the width, not the radius: 2 * 76.8 = 153.6 units for 4.8 tiles, or 32 units to
  // a tile.
  EXPECT_FLOAT_EQ(meteor.radius, 76.8f);
  EXPECT_EQ(meteor.effect_time, 45);
  const auto heal = Ability(Ability::Heal).stats();
  EXPECT_FALSE(heal.hits);
  EXPECT_EQ(heal.description, "Heal whoever's most hurt nearby: you, or a friend in your group.");
  EXPECT_EQ(Ability(Ability::Crescendo).name(), "Crescendo");
  // This prose says "double damage" where the details line says 200%, so a change to that rule
  // touches both texts.
  EXPECT_EQ(Ability(Ability::Lullaby).description(),
            "Monsters nearby fall asleep until something hits them, and that hit does double "
            "damage. Bosses don't nod off.");
}

TEST(TimeAndDistanceTexts, WholeNumbersHaveNoDecimal) {
  EXPECT_EQ(shared::time_text(30), "1 seconds");
  EXPECT_EQ(shared::time_text(45), "1.5 seconds");
  EXPECT_EQ(shared::time_text(75), "2.5 seconds");
  EXPECT_EQ(shared::time_text(0), "0 seconds");
  // 40 / 30 is 1.333..., cut to one decimal.
  EXPECT_EQ(shared::time_text(40), "1.3 seconds");
  EXPECT_EQ(shared::tiles_text(6.0f), "6 tiles");
  EXPECT_EQ(shared::tiles_text(4.8f), "4.8 tiles");
}

}  // namespace
