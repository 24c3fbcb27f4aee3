/*
 * Turns the ability table and a character's sheet into the text shown for an ability.
 * Ability::details first copies the numbers it needs from the sheet into a Figures, then gathers
 * lines in a fixed order: damage, effects, area, cooldown. The amounts are worked out in integers
 * that truncate, and times and distances become text through the same number formatting. The name,
 * description and stats come straight from the table, and nothing here changes the sheet.
 */
#include "shared/abilities.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "shared/character.hpp"
#include "shared/movement.hpp"

namespace shared {
namespace {

using A = Ability;

// One table row, found by using the Ability value as the index, so the rows must stand in the
// order of those values. The rows are filled by position, so a field added in the middle shifts
// the ones after it.
struct AbilityRow {
  std::string_view name;
  std::string_view description;
  bool hits;
  // Percent of a basic hit: at 150, a hit of 20 becomes 20 * 150 / 100 = 30. For Rain of Arrows it
  // is the total over all five waves.
  std::uint16_t power;
  // Half the width shown in the area line, in the units of tile_size; 0 means no area line.
  float radius;
  // Counted in steps, 30 to the second, so 45 shows as 1.5 seconds. Rows with 0 never reach
  // time_for.
  std::uint16_t effect_time;
};

// The cooldowns live with the movement step, which starts them.
constexpr std::array<AbilityRow, Ability::count> ability_rows = {{
    {"Taunt", "Every monster nearby comes after you, and you take 30% less damage for a while.",
     false, 0, 128.0f, 120},
    {"Whirlwind", "Spin and hit everything around you, hard.", true, 150, 51.2f, 0},
    {"Volley", "Fire five arrows in a fan.", true, 60, 0.0f, 0},
    {"Frost Nova", "A burst of ice: hurts everything around you and slows it down.", true, 150,
     80.0f, 90},
    {"Heal", "Heal whoever's most hurt nearby: you, or a friend in your group.", false, 0, 192.0f,
     0},
    {"Lullaby",
     "Monsters nearby fall asleep until something hits them, and that hit does double damage. "
     "Bosses don't nod off.",
     false, 0, 80.0f, 120},
    {"Shield Wall", "Take 60% less damage for 5 seconds.", false, 0, 0.0f, 150},
    {"Leap Strike", "Leap to the mouse (up to 5 tiles away) and smash everything where you land.",
     true, 200, 51.2f, 0},
    {"Piercing Shot", "A mighty arrow that flies through everything in its way.", true, 250, 0.0f,
     0},
    {"Fireball", "A ball of fire that explodes where it lands, burning everything nearby.", true,
     280, 64.0f, 0},
    {"Holy Shield",
     "Wrap whoever's most hurt nearby (you or your group) in a shield that soaks up damage.", false,
     0, 192.0f, 240},
    {"Song of Courage", "You and your group nearby hit 25% harder for 8 seconds.", false, 0, 192.0f,
     240},
    {"Shield Bash",
     "Bash what's in front of you with your shield. Monsters are dazed for 2 seconds.", true, 120,
     38.4f, 60},
    {"Rally", "Heal yourself and your group nearby by a quarter of their health.", false, 0, 160.0f,
     0},
    {"Rage", "Get angry: hit 30% harder for 6 seconds, but take 30% more damage too.", false, 0,
     0.0f, 180},
    {"Cleave", "A huge swing that hits everything in front of you, very hard.", true, 250, 57.6f,
     0},
    {"Crippling Shot", "An arrow that slows whatever it hits for 3 seconds.", true, 150, 0.0f, 90},
    {"Rain of Arrows",
     "Arrows rain down where the mouse is for 2.5 seconds, hitting everything there again and "
     "again.",
     true, 400, 64.0f, 0},
    {"Blink", "Vanish and reappear at the mouse (up to 4 tiles away).", false, 0, 0.0f, 0},
    {"Meteor",
     "Call down a meteor where the mouse is (up to 6 tiles away). It lands a second later, "
     "smashing and dazing everything there.",
     true, 500, 76.8f, 45},
    {"Smite", "A heavy holy bolt that hits very hard.", true, 350, 0.0f, 0},
    {"Holy Nova", "A burst of holy light: hurts monsters around you and heals your group nearby.",
     true, 300, 96.0f, 0},
    {"Song of Stone",
     "A sturdy song: you and your group nearby get a shield that soaks up damage, worth a share of "
     "each one's health, for 10 seconds.",
     false, 0, 160.0f, 300},
    {"Crescendo", "A booming chord that hurts everything around you.", true, 350, 80.0f, 0},
}};

// The fixed numbers the detail lines quote.
constexpr int taunt_guard_percent = 30;
// Several of these constants repeat numbers that the descriptions in the table spell out, such as
// 60% here and five arrows for Volley, so a change to one needs the other changed too.
constexpr int shield_wall_guard_percent = 60;
constexpr int waking_hit_percent = 200;
constexpr int courage_percent = 25;
constexpr int rage_percent = 30;
constexpr int volley_arrows = 5;
constexpr int rain_waves = 5;
constexpr float leap_reach_tiles = 5.0f;
constexpr float blink_reach_tiles = 4.0f;
constexpr float far_reach_tiles = 6.0f;  // Rain of Arrows and Meteor
// One second at 30 steps a second. This is only the delay before landing; the daze comes from
// Meteor's effect_time.
constexpr std::uint32_t meteor_fall_steps = 30;

std::string str(std::int64_t n) { return std::to_string(n); }

// Whole when the value is whole, otherwise one decimal.
std::string number_text(float value) {
  if (value == std::round(value)) return str(static_cast<std::int64_t>(value));
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(value));
  return text;
}

// The server works these numbers out in 16 bits, so a sum or product wraps before it is divided.
std::int32_t wrap16(std::int32_t n) { return static_cast<std::int16_t>(n); }

std::string reach_line(float tiles) { return "Up to " + tiles_text(tiles) + " away"; }

// What the lines of one ability read from the sheet.
struct Figures {
  std::int16_t min = 0;
  std::int16_t max = 0;
  std::uint8_t level = 0;
  std::int32_t heal = 0;
  // Extra steps, like sleep below; CharacterSheet::bonus returns both as non-negative numbers.
  std::int32_t slow = 0;
  std::int32_t sleep = 0;
  std::int32_t stone = 0;
};

Figures figures_of(const CharacterSheet& sheet) {
  const auto [min, max] = sheet.damage_range();
  // The braces fill Figures by position, so this order must follow the field order. Swapping two
  // of the bonuses would still compile.
  return {min,
          max,
          sheet.level,
          sheet.bonus(BonusKind::Healing),
          sheet.bonus(BonusKind::SlowTime),
          sheet.bonus(BonusKind::SleepTime),
          sheet.bonus(BonusKind::StoneShield)};
}

// A share of a basic hit's damage, as the server truncates it.
std::int32_t scaled(std::int16_t damage, std::int32_t power, std::int32_t divisor) {
  // The cut to 16 bits comes before the division, so a hit of 20 at power 350 gives 7000 / 100 =
  // 70, but a product above 32767 wraps. Dividing first would also lose the remainder too early.
  return wrap16(damage * power) / divisor;
}

std::string range_text(std::int32_t low, std::int32_t high) { return str(low) + "-" + str(high); }

std::int32_t heal_amount(std::int32_t base, const Figures& f) {
  // At level 10 the base for Heal is 80; with 25% extra healing that makes 80 * 125 / 100 = 100.
  return wrap16(base * (100 + f.heal)) / 100;
}

std::string time_for(const AbilityRow& row, std::int32_t extra = 0) {
  // The sum is signed and then converted to unsigned, so it must not be below 0. Frost Nova's 90
  // steps with 15 extra make 105, shown as 3.5 seconds.
  return time_text(static_cast<std::uint32_t>(row.effect_time + extra));
}

// The lines between the damage line and the area line.
std::vector<std::string> effect_lines(Ability ability, const Figures& f) {
  const AbilityRow& row = ability_rows[ability];
  const std::int32_t base_heal = 5 * f.level + 30;
  switch (ability) {
    case A::Taunt:
      return {"Take " + str(taunt_guard_percent) + "% less damage for " + time_for(row)};
    case A::FrostNova:
    case A::CripplingShot:
      return {"Slows for " + time_for(row, f.slow)};
    case A::Heal:
      return {"Heals " + str(heal_amount(base_heal, f))};
    case A::Lullaby:
      return {"Sleep for " + time_for(row, f.sleep),
              "The waking hit does " + str(waking_hit_percent) + "% damage"};
    case A::ShieldWall:
      return {"Take " + str(shield_wall_guard_percent) + "% less damage for " + time_for(row)};
    case A::LeapStrike:
      return {reach_line(leap_reach_tiles)};
    case A::HolyShield:
      // Counts in hundredths of a percent: a healing bonus of 25 gives 750 + 3000 = 3750, shown as
      // 37. The bonus scales the 30% instead of being added to it, and Rally does the same with
      // 25%.
      return {"Soaks up " + str(wrap16(30 * f.heal + 3000) / 100) +
              "% of their health in damage, for " + time_for(row)};
    case A::SongOfCourage:
      return {"You and your group: +" + str(courage_percent) + "% damage for " + time_for(row)};
    case A::ShieldBash:
      return {"Dazes for " + time_for(row)};
    case A::Rally:
      return {"Heals your group " + str(wrap16(25 * f.heal + 2500) / 100) + "% of their health"};
    case A::Rage:
      return {"+" + str(rage_percent) + "% damage for " + time_for(row),
              "+" + str(rage_percent) + "% damage taken"};
    case A::Blink:
      return {reach_line(blink_reach_tiles)};
    case A::Meteor:
      return {"Lands after " + time_text(meteor_fall_steps), "Dazes for " + time_for(row),
              reach_line(far_reach_tiles)};
    case A::HolyNova:
      // The halving truncates before the bonus applies: at level 5 the base of 55 becomes 27.
      return {"Heals your group " + str(heal_amount(base_heal / 2, f))};
    case A::SongOfStone:
      // Here the bonus is added as percentage points, so 5 gives 25%.
      return {"You and your group: a shield worth " + str(20 + f.stone) + "% of health, for " +
              time_for(row)};
    case A::Whirlwind:
    case A::Volley:
    case A::PiercingShot:
    case A::Fireball:
    case A::Cleave:
    case A::RainOfArrows:
    case A::Smite:
    case A::Crescendo:
      break;
  }
  return {};
}

std::vector<std::string> damage_lines(Ability ability, const Figures& f) {
  const AbilityRow& row = ability_rows[ability];
  if (!row.hits) return {};
  switch (ability) {
    case A::Volley:
      return {str(volley_arrows) + " arrows, " +
              range_text(scaled(f.min, row.power, 100), scaled(f.max, row.power, 100)) +
              " damage each"};
    // A basic hit of 20 gives 20 * 400 / 500 = 16 a wave; a hit of 1 gives 0, which the minimum
    // lifts to 1.
    case A::RainOfArrows:
      // Each of the five waves deals a fifth, and always at least 1. The reach follows at once:
      // this ability has no effect lines.
      return {str(rain_waves) + " waves of " +
                  range_text(std::max(1, scaled(f.min, row.power, 500)),
                             std::max(1, scaled(f.max, row.power, 500))) +
                  " damage",
              reach_line(far_reach_tiles)};
    default:
      return {"Damage " + range_text(scaled(f.min, row.power, 100), scaled(f.max, row.power, 100))};
  }
}

bool shows_area(Ability ability) {
  // Heal and Holy Shield have a radius in the table, but their descriptions promise help for one
  // person, so they get no area line.
  return ability_rows[ability].radius > 0.0f && ability != A::Heal && ability != A::HolyShield;
}

}  // namespace

std::string time_text(std::uint32_t steps) {
  return number_text(static_cast<float>(steps) / 30.0f) + " seconds";
}

std::string tiles_text(float tiles) { return number_text(tiles) + " tiles"; }

std::string_view Ability::name() const { return ability_rows[value_].name; }
std::string_view Ability::description() const { return ability_rows[value_].description; }

std::vector<std::string> Ability::details(const CharacterSheet& sheet) const {
  const Figures f = figures_of(sheet);
  std::vector<std::string> lines = damage_lines(*this, f);
  for (std::string& line : effect_lines(*this, f)) lines.push_back(std::move(line));
  if (shows_area(*this)) {
    lines.push_back("Area " + tiles_text(2.0f * ability_rows[value_].radius / tile_size) +
                    " across");
  }
  // Only the ability goes into base_cooldown, so nothing on the sheet changes this line.
  lines.push_back("Cooldown " + time_text(base_cooldown(*this)));
  return lines;
}

AbilityStats Ability::stats() const {
  const AbilityRow& r = ability_rows[value_];
  return {r.name, r.description, r.hits, r.power, base_cooldown(*this), r.radius, r.effect_time};
}

}  // namespace shared
