/*
 * Walks the class values by number and holds Class to its key lookup, toughness text and gear
 * rules. The lookup answers unknown text with Adventurer instead of an empty result, and the loops
 * cast plain numbers to classes, so they depend on the enum having no gaps.
 */
#include <gtest/gtest.h>

#include "shared/classes.hpp"

namespace {

using shared::Class;
using shared::WeaponType;

TEST(ClassKeys, OnlyAnExactKeyNamesAClass) {
  for (std::uint32_t i = 1; i < Class::count; ++i) {
    const Class cls(static_cast<Class::Value>(i));
    EXPECT_EQ(Class::from_key(cls.key()), cls) << cls.name();
  }
  // The exact key "adventurer" gives the same answer as a miss, so a caller can't tell the two
  // apart. Capitals and a trailing space count as misses.
  for (const char* text : {"Guardian", "", "guardian ", "melee", "adventurer"}) {
    EXPECT_EQ(Class::from_key(text), Class::Adventurer) << text;
  }
}

TEST(ClassToughness, NamesOnlyTheToughClasses) {
  EXPECT_EQ(Class(Class::Guardian).toughness(), "Tough: +50% health, takes 20% less damage.");
  EXPECT_EQ(Class(Class::Berserker).toughness(), "Tough: +20% health.");
  for (Class cls : {Class::Adventurer, Class::Archer, Class::Wizard, Class::Cleric, Class::Bard}) {
    EXPECT_EQ(cls.toughness(), "") << cls.name();
  }
}

TEST(ClassGear, EachClassUsesOneWeaponType) {
  // Indexed by class value: a class inserted in the middle of the enum shifts every entry after
  // it.
  const WeaponType expected[] = {WeaponType::Sword, WeaponType::Sword, WeaponType::Axe,
                                 WeaponType::Bow,   WeaponType::Staff, WeaponType::Scepter,
                                 WeaponType::Lute};
  for (std::uint32_t c = 0; c < Class::count; ++c) {
    const Class cls(static_cast<Class::Value>(c));
    for (std::uint32_t w = 0; w < WeaponType::count; ++w) {
      const WeaponType type(static_cast<WeaponType::Value>(w));
      EXPECT_EQ(cls.can_use(type), type == expected[c]) << cls.name() << " " << w;
    }
  }
  EXPECT_FALSE(Class(Class::Adventurer).armor_weight().has_value());
  EXPECT_EQ(Class(Class::Bard).armor_weight()->word(), "leather");
  EXPECT_EQ(Class(Class::Wizard).weapon_type().plural(), "staves");
}

}  // namespace
