/*
 * Turns an ability that has just gone off into its results in the zone. carry_out bundles
 * everything the effects need into one Use, apply picks the effect from the table by the ability's
 * number, and the small functions between them change monsters, allies, shots and events in place.
 * Blasts and heals add what they did to Use::amount, which the closing UsedAbility event reports.
 * A bolt only puts a shot into the zone, so its damage falls in a later step_shots and is not part
 * of that total.
 */
#include "ability_effects.hpp"

#include <algorithm>
#include <array>

#include "geometry.hpp"

namespace dev_server {

namespace {

using shared::Ability;

enum class Effect : std::uint8_t {
  Blast,       // hurts what is around the user
  AimedBlast,  // hurts what is around the aimed point
  Bolt,        // a shot along the aim
  Volley,      // five shots in a fan
  Leap,        // jumps to the aimed point, then blasts there
  Blink,       // jumps to the aimed point
  Heal,        // the most hurt ally
  Rally,       // every ally
  HolyNova,    // blasts and heals every ally
  Guard,       // less damage taken for a while
  Taunt,       // guards, and draws the monsters around
  Sleep,
  Rage,
  Courage,
  Shield,  // the most hurt ally
  Stone,   // every ally
};

// The effect of each ability, by its number.
constexpr std::array<Effect, Ability::count> effects = {
    Effect::Taunt,  Effect::Blast,    Effect::Volley,     Effect::Blast, Effect::Heal,
    Effect::Sleep,  Effect::Guard,    Effect::Leap,       Effect::Bolt,  Effect::AimedBlast,
    Effect::Shield, Effect::Courage,  Effect::Blast,      Effect::Rally, Effect::Rage,
    Effect::Blast,  Effect::Bolt,     Effect::AimedBlast, Effect::Blink, Effect::AimedBlast,
    Effect::Bolt,   Effect::HolyNova, Effect::Stone,      Effect::Blast,
};

// Stands in for the radius of abilities whose stats give none, so that blasts and the search for
// allies still have a size.
constexpr float default_radius = 48.0f;
constexpr float bolt_range = 320.0f;
constexpr std::uint8_t volley_arrows = 5;
constexpr float volley_spread = 0.8f;

// Lives for one carry_out call: it holds references to the caller's player, zone and kill list, so
// it must not be kept after the call returns.
struct Use {
  Ability ability;
  shared::AbilityStats stats;
  Player& user;
  std::span<Player* const> allies;
  ZoneState& zone;
  const shared::Map& map;
  Random& random;
  std::vector<Kill>& kills;
  std::uint32_t amount = 0;  // damage dealt or health given, for the event

  float radius() const { return stats.radius > 0.0f ? stats.radius : default_radius; }
  shared::Vec2 aim() const { return shared::aim_direction(user.state.aim); }
  // The aimed distance is cut to the reach: 200 aimed with a reach of 160 gives a point 160 away.
  // Walls are not looked at here; jump does that for itself.
  shared::Vec2 aimed_point(float reach) const {
    const float dist = std::min(static_cast<float>(user.state.aim_dist), reach);
    return user.state.pos + aim() * dist;
  }
};

void blast(Use& use, shared::Vec2 centre) {
  for (auto& monster : use.zone.monsters) {
    // The monster's size widens the circle: with a radius of 48 and a size of 10, a monster 57
    // away is hit and one 58 away is not.
    if (!monster.alive() || distance(monster.pos, centre) >= use.radius() + monster.kind.size()) {
      continue;
    }
    const auto damage = roll_damage(use.user, use.random, use.stats.power);
    // Counts the roll itself, before hurt_monster doubles it for a sleeper and without regard to
    // how little health was left.
    use.amount += static_cast<std::uint32_t>(damage);
    if (use.ability == Ability::FrostNova) monster.slowed = use.stats.effect_time;
    if (use.ability == Ability::ShieldBash || use.ability == Ability::Meteor) {
      monster.dazed = use.stats.effect_time;
    }
    hurt_monster(use.zone, monster, damage, use.user.id, use.kills);
  }
}

// The damage is rolled when the shot leaves, so rage and courage count as they stand now and not
// when the shot lands.
void bolt(Use& use, shared::Vec2 dir) {
  Shot shot;
  shot.kind = use.user.state.cls == shared::Class::Cleric ? shared::ShotKind::Holy
                                                          : shared::ShotKind::Arrow;
  shot.owner = use.user.id;
  shot.pos = use.user.state.pos;
  shot.dir = dir;
  shot.range_left = bolt_range;
  shot.damage = roll_damage(use.user, use.random, use.stats.power);
  shot.pierces = use.ability == Ability::PiercingShot;
  if (use.ability == Ability::CripplingShot) shot.slows = use.stats.effect_time;
  use.zone.add_shot(std::move(shot));
}

void volley(Use& use) {
  // This telegraph never reaches the zone; it is built for the directions of its fan. Each
  // direction then becomes a bolt of its own, with its own damage roll.
  const shared::Telegraph fan{shared::shape::Fan{0, 0, volley_arrows, volley_spread},
                              use.user.state.pos, use.aim(), 0};
  for (const auto dir : fan.fan_dirs()) bolt(use, dir);
}

// The box goes as far along the line as it fits, in small steps so that no wall is crossed.
void jump(Use& use, shared::Vec2 to) {
  // A reference into the player's state, so the direction and the full distance are taken before
  // the loop starts to move it.
  auto& pos = use.user.state.pos;
  const auto dir = direction(pos, to);
  const float full = distance(pos, to);
  constexpr float step = 4.0f;
  // Goes in whole steps: a point 10 away is approached to 8, and one nearer than 4 leaves the
  // player in place.
  for (float done = step; done <= full; done += step) {
    const auto next = pos + dir * step;
    // The next place is tested before it is taken, so the player ends on the last one that fitted.
    if (use.map.box_hits_wall(next.x, next.y, shared::player_half_size)) break;
    pos = next;
  }
  use.zone.add_event(shared::event::Teleported{use.user.as_target(), pos});
}

// Gives no more than is missing: at 90 of 100 health, a heal of 33 gives 10. The fallen are not
// revived, and an ally at full health causes no event.
void heal(Use& use, Player& ally, std::int32_t amount) {
  auto& s = ally.state;
  if (!ally.alive()) return;
  const auto given = std::clamp<std::int32_t>(amount, 0, s.max_hp - s.hp);
  if (given == 0) return;
  s.hp = static_cast<std::int16_t>(s.hp + given);
  use.amount += static_cast<std::uint32_t>(given);
  use.zone.add_event(
      shared::event::Healed{ally.as_target(), static_cast<std::int16_t>(given), s.pos});
}

bool near(const Use& use, const Player& ally) {
  return ally.alive() && distance(ally.state.pos, use.user.state.pos) <= use.radius();
}

// Compares health points missing, not shares: an ally missing 40 of 200 is chosen before one
// missing 30 of 50. On a tie the earlier in the list stays, which is the user in the list from
// DevGame::allies_of. Someone is chosen even when all are at full health, so a shield is not
// wasted; null means that nobody living is near.
Player* most_hurt(Use& use) {
  Player* chosen = nullptr;
  for (auto* ally : use.allies) {
    if (!near(use, *ally)) continue;
    const auto missing = ally->state.max_hp - ally->state.hp;
    if (!chosen || missing > chosen->state.max_hp - chosen->state.hp) chosen = ally;
  }
  return chosen;
}

template <class Each>
void for_allies(Use& use, Each each) {
  for (auto* ally : use.allies) {
    if (near(use, *ally)) each(*ally);
  }
}

// Turns each monster in the circle to the user even if it already has a target, whereas
// hurt_monster sets a target just for a monster without one. Size does not widen the circle here.
void taunt(Use& use) {
  for (auto& monster : use.zone.monsters) {
    if (monster.alive() && distance(monster.pos, use.user.state.pos) < use.radius()) {
      monster.target = use.user.id;
    }
  }
}

void sleep(Use& use) {
  for (auto& monster : use.zone.monsters) {
    // Bosses cannot be put to sleep.
    if (monster.alive() && !monster.kind.is_boss() &&
        distance(monster.pos, use.user.state.pos) < use.radius() + monster.kind.size()) {
      monster.asleep = use.stats.effect_time;
      // A warning left standing could still be shown as a blast by zone_snapshot, so it goes
      // together with the return to roaming.
      monster.warning.reset();
      monster.mode = Monster::Mode::Roam;
    }
  }
}

// Replaces a running guard, even a stronger or longer one. The percentage counts while the time is
// above zero, so both are set together.
void guard(Player& player, std::uint16_t time, std::uint8_t percent) {
  player.state.guard = time;
  player.state.guard_pct = percent;
}

void apply(Use& use) {
  auto& s = use.user.state;
  const auto time = use.stats.effect_time;
  switch (effects[use.ability]) {
    case Effect::Blast:
      return blast(use, s.pos);
    case Effect::AimedBlast:
      return blast(use, use.aimed_point(aimed_reach));
    case Effect::Bolt:
      return bolt(use, use.aim());
    case Effect::Volley:
      return volley(use);
    case Effect::Leap:
      jump(use, use.aimed_point(leap_reach));
      // s refers to the user's own state, so this is the place where the jump ended, which may be
      // short of the aimed point.
      return blast(use, s.pos);
    case Effect::Blink:
      return jump(use, use.aimed_point(blink_reach));
    case Effect::Heal:
      if (auto* ally = most_hurt(use)) heal(use, *ally, ally->state.max_hp / 3);
      return;
    case Effect::Rally:
      return for_allies(use, [&](Player& ally) { heal(use, ally, ally.state.max_hp / 4); });
    case Effect::HolyNova:
      blast(use, s.pos);
      return for_allies(use, [&](Player& ally) { heal(use, ally, ally.state.max_hp / 5); });
    case Effect::Guard:
      return guard(use.user, time, shield_wall_guard_percent);
    case Effect::Taunt:
      guard(use.user, time, taunt_guard_percent);
      return taunt(use);
    case Effect::Sleep:
      return sleep(use);
    case Effect::Rage:
      s.rage = time;
      return;
    case Effect::Courage:
      return for_allies(use, [&](Player& ally) { ally.state.courage = time; });
    case Effect::Shield:
      if (auto* ally = most_hurt(use)) {
        // Sets the pool afresh instead of adding to what is left: 150 maximum health gives 45.
        // hurt_player draws on it, and step_timers empties it when the time runs out.
        ally->state.shield =
            static_cast<std::int16_t>(ally->state.max_hp * holy_shield_percent / 100);
        ally->state.shield_time = time;
      }
      return;
    case Effect::Stone:
      return for_allies(use, [&](Player& ally) {
        // The bonus is that of the ally who receives the stone, not of the user: with a bonus of 5
        // the share is 25 percent, so 150 maximum health gives 37.
        const auto share = stone_percent + ally.sheet.bonus(shared::BonusKind::StoneShield);
        ally.state.stone = static_cast<std::int16_t>(ally.state.max_hp * share / 100);
        ally.state.stone_time = time;
      });
  }
}

}  // namespace

void carry_out(shared::Ability ability, Player& user, std::span<Player* const> allies,
               ZoneState& zone, const shared::Map& map, Random& random, std::vector<Kill>& kills) {
  Use use{ability, ability.stats(), user, allies, zone, map, random, kills};
  apply(use);
  // Comes after the effect, so the position is where a leap or blink ended and the amount is
  // complete. The cap keeps a large total from wrapping in the 16-bit field.
  zone.add_event(shared::event::UsedAbility{
      user.as_target(), ability, user.state.pos,
      static_cast<std::uint16_t>(std::min<std::uint32_t>(use.amount, 65535))});
}

}  // namespace dev_server
