#pragma once

#include <cstdint>
#include <string_view>

namespace shared {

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

 private:
  Value value_ = Taunt;
};

}  // namespace shared
