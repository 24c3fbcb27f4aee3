/*
 * Converts skills to text keys and back through one table indexed by the skill's numeric value, so
 * that finding a key is a plain array access and finding a skill is a scan whose matching position
 * becomes its value.
 */
#include "shared/skills.hpp"

#include <array>

namespace shared {
namespace {

// The order must follow the values of the enumeration: inserting or swapping a name here alone
// gives other skills the wrong key. Too few names would still compile and leave empty keys at the
// end.
constexpr std::array<std::string_view, Skill::count> skill_keys = {
    "thick_skin",      "battle_training", "iron_will",    "stone_skin",    "steadfast",
    "second_wind",     "shield_wall",     "vigor",        "rally",         "phalanx",
    "tactician",       "rallying_cry",    "bastion",      "footwork",      "valor",
    "juggernaut",      "sharpened_blade", "thick_hide",   "ferocity",      "heavy_swings",
    "bloodbath",       "bloodthirst",     "leap_strike",  "toughness",     "cleave",
    "shockwave",       "momentum",        "executioner",  "brawn",         "sprinter",
    "savagery",        "unstoppable",     "sharp_arrows", "survivalist",   "quick_draw",
    "eagle_eye",       "wide_volley",     "hamstring",    "piercing_shot", "nimble",
    "rain_of_arrows",  "multishot",       "focus",        "freezing_rain", "deadeye",
    "camouflage",      "barrage",         "hunters_mark", "arcane_power",  "mana_shield",
    "far_sight",       "kindling",        "frozen_solid", "deep_freeze",   "fireball",
    "clarity",         "meteor",          "inferno",      "vitality",      "starfall",
    "pyromancy",       "haste",           "cataclysm",    "frost_blink",   "blessed_hands",
    "devotion",        "holy_power",      "mending",      "sanctuary",     "radiance",
    "holy_shield",     "piety",           "holy_nova",    "aegis",         "grace",
    "radiant_nova",    "benediction",     "swiftness",    "zeal",          "divine_smite",
    "inspiring",       "resilience",      "resonance",    "long_song",     "deep_sleep",
    "steady_rhythm",   "song_of_courage", "tempo",        "crescendo",     "anthem",
    "cadence",         "dissonance",      "virtuoso",     "light_feet",    "harmony",
    "restful_lullaby",
};

}  // namespace

// Compares whole keys, case included, and yields nothing for an unknown one. For example
// "second_wind" matches at position 5 and gives the skill with value 5.
std::optional<Skill> Skill::from_key(std::string_view key) {
  for (std::uint32_t i = 0; i < count; ++i) {
    if (skill_keys[i] == key) return Skill(static_cast<Value>(i));
  }
  return std::nullopt;
}

// Needs no range test as long as value_ stays below count, which from_key() ensures for the skills
// it makes.
std::string_view Skill::key() const { return skill_keys[value_]; }

}  // namespace shared
