#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace shared {

struct AbilityStats;
struct CharacterSheet;

// The index is both the wire value and the icon number the scripts see.
class Ability {
 public:
  enum Value : std::uint8_t {
    Taunt,
    Whirlwind,
    Volley,
    FrostNova,
    Heal,
    Lullaby,
    ShieldWall,
    LeapStrike,
    PiercingShot,
    Fireball,
    HolyShield,
    SongOfCourage,
    ShieldBash,
    Rally,
    Rage,
    Cleave,
    CripplingShot,
    RainOfArrows,
    Blink,
    Meteor,
    Smite,
    HolyNova,
    SongOfStone,
    Crescendo,
  };
  static constexpr std::uint32_t count = 24;

  constexpr Ability() = default;
  constexpr Ability(Value v) : value_(v) {}
  constexpr operator Value() const { return value_; }

  std::string_view name() const;
  std::string_view description() const;
  AbilityStats stats() const;
  // The lines that describe the ability for this character, in display order; the numbers follow
  // the sheet's damage range and bonuses.
  std::vector<std::string> details(const CharacterSheet& sheet) const;

 private:
  Value value_ = Taunt;
};

// The numbers the server builds an ability from; the client only shows them.
struct AbilityStats {
  std::string_view name;
  std::string_view description;
  bool hits = false;              // deals damage
  std::uint16_t power = 0;        // percent of the character's basic damage range
  std::uint16_t cooldown = 0;     // steps, before any cut
  float radius = 0.0f;            // world units; 0 when it has no area
  std::uint16_t effect_time = 0;  // steps; 0 when it has no lasting effect
};

// A time in steps as "{} seconds", with one decimal unless the seconds are whole.
std::string time_text(std::uint32_t steps);
// A distance as "{} tiles", with one decimal unless the tiles are whole.
std::string tiles_text(float tiles);

}  // namespace shared
