#include "shared/abilities.hpp"

#include <array>

namespace shared {
namespace {

constexpr std::array<std::string_view, Ability::count> ability_names = {
    "Taunt",       "Whirlwind",       "Volley",         "Frost Nova",    "Heal",
    "Lullaby",     "Shield Wall",     "Leap Strike",    "Piercing Shot", "Fireball",
    "Holy Shield", "Song of Courage", "Shield Bash",    "Rally",         "Rage",
    "Cleave",      "Crippling Shot",  "Rain of Arrows", "Blink",         "Meteor",
    "Smite",       "Holy Nova",       "Song of Stone",  "Crescendo",
};

}  // namespace

std::string_view Ability::name() const { return ability_names[value_]; }

}  // namespace shared
