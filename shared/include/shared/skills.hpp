#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "shared/abilities.hpp"
#include "shared/classes.hpp"

namespace shared {

class BonusKind {
 public:
  enum Value : std::uint8_t {
    Health,
    Defense,
    Damage,        // percent
    Lifesteal,     // percent of damage dealt
    Range,         // percent
    SlowTime,      // steps
    Healing,       // percent
    SleepTime,     // steps
    StoneShield,   // percent of health
    AttackSpeed,   // percent
    MoveSpeed,     // percent
    Recharge,      // percent
    DoubleDamage,  // percent chance
    Regen,         // health a second
    Perk,          // the amount is a perk number
  };
  static constexpr std::uint32_t count = 15;

  constexpr BonusKind() = default;
  constexpr BonusKind(Value v) : value_(v) {}
  constexpr operator Value() const { return value_; }

 private:
  Value value_ = Health;
};

struct Bonus {
  BonusKind kind;
  std::int16_t amount = 0;

  // The player-facing text of `rank` times this bonus; items show theirs at rank 1.
  std::string total(std::uint8_t rank) const;

  friend bool operator==(const Bonus&, const Bonus&) = default;
};

// One per perk skill, numbered in skill order; the server applies them.
enum class Perk : std::uint8_t {
  Steadfast,
  Phalanx,
  RallyingCry,
  Juggernaut,
  Bloodbath,
  Shockwave,
  Executioner,
  Unstoppable,
  WideVolley,
  Multishot,
  FreezingRain,
  HuntersMark,
  FrozenSolid,
  Inferno,
  Starfall,
  FrostBlink,
  Sanctuary,
  Aegis,
  RadiantNova,
  DivineSmite,
  DeepSleep,
  Anthem,
  Dissonance,
  RestfulLullaby,
};
inline constexpr std::uint32_t perk_count = 24;

// A bonus per rank (kinds Health to Regen), a perk (kind Perk), or a tree ability.
using SkillEffect = std::variant<Bonus, Ability>;

struct SkillStats;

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
  SkillStats stats() const;
  const SkillEffect& effect() const;
  // 3 for bonus skills, 1 for perk and ability skills.
  std::uint8_t max_rank() const;

 private:
  Value value_ = ThickSkin;
};

struct SkillStats {
  std::string_view name;
  std::string_view key;
  std::string_view description;
  SkillEffect effect;
};

// A skill's place in its class tree.
struct Node {
  Skill skill;
  std::uint8_t row = 0;  // 0 to 5
  std::uint8_t col = 0;  // 0 to 2
  std::array<Skill, 3> need_list{};
  std::uint8_t need_count = 0;

  // At least one of these must be learned first; empty in row 0.
  constexpr std::span<const Skill> needs() const { return {need_list.data(), need_count}; }
};

// Points already spent in the tree before a skill of each row can be learned.
inline constexpr std::array<std::uint8_t, 6> row_thresholds = {0, 2, 5, 8, 12, 16};

// The class's 16 nodes row by row, left to right; empty for the Adventurer.
std::span<const Node> skill_tree(Class cls);

}  // namespace shared
