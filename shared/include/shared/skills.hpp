#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace shared {

// Every skill of the class trees; the index is the skill's number on the wire.
class Skill {
 public:
  enum Value : std::uint8_t {
    ThickSkin,
    BattleTraining,
    IronWill,
    StoneSkin,
    Steadfast,
    SecondWind,
    ShieldWall,
    Vigor,
    Rally,
    Phalanx,
    Tactician,
    RallyingCry,
    Bastion,
    Footwork,
    Valor,
    Juggernaut,
    SharpenedBlade,
    ThickHide,
    Ferocity,
    HeavySwings,
    Bloodbath,
    Bloodthirst,
    LeapStrike,
    Toughness,
    Cleave,
    Shockwave,
    Momentum,
    Executioner,
    Brawn,
    Sprinter,
    Savagery,
    Unstoppable,
    SharpArrows,
    Survivalist,
    QuickDraw,
    EagleEye,
    WideVolley,
    Hamstring,
    PiercingShot,
    Nimble,
    RainOfArrows,
    Multishot,
    Focus,
    FreezingRain,
    Deadeye,
    Camouflage,
    Barrage,
    HuntersMark,
    ArcanePower,
    ManaShield,
    FarSight,
    Kindling,
    FrozenSolid,
    DeepFreeze,
    Fireball,
    Clarity,
    Meteor,
    Inferno,
    Vitality,
    Starfall,
    Pyromancy,
    Haste,
    Cataclysm,
    FrostBlink,
    BlessedHands,
    Devotion,
    HolyPower,
    Mending,
    Sanctuary,
    Radiance,
    HolyShield,
    Piety,
    HolyNova,
    Aegis,
    Grace,
    RadiantNova,
    Benediction,
    Swiftness,
    Zeal,
    DivineSmite,
    Inspiring,
    Resilience,
    Resonance,
    LongSong,
    DeepSleep,
    SteadyRhythm,
    SongOfCourage,
    Tempo,
    Crescendo,
    Anthem,
    Cadence,
    Dissonance,
    Virtuoso,
    LightFeet,
    Harmony,
    RestfulLullaby,
  };
  static constexpr std::uint32_t count = 96;

  constexpr Skill() = default;
  constexpr Skill(Value v) : value_(v) {}
  constexpr operator Value() const { return value_; }

  static std::optional<Skill> from_key(std::string_view key);

  std::string_view key() const;

 private:
  Value value_ = ThickSkin;
};

}  // namespace shared
