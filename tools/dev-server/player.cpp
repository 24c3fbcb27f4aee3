/*
 * Turns changes in a player's character sheet into the state other code reads. gain_xp edits the
 * sheet, reports through zone events and calls sync_state when the level moved; other changes to
 * the sheet need their own sync_state call.
 */
#include "player.hpp"

#include <algorithm>
#include <limits>

namespace dev_server {

namespace {

std::uint8_t percent_bonus(const shared::CharacterSheet& sheet, shared::BonusKind kind) {
  return static_cast<std::uint8_t>(std::clamp<std::int32_t>(sheet.bonus(kind), 0, 255));
}

}  // namespace

void sync_state(Player& player) {
  const auto& sheet = player.sheet;
  auto& state = player.state;
  state.level = sheet.level;
  state.max_hp = sheet.max_hp();
  // Lowers health to a reduced maximum but never heals.
  state.hp = std::min(state.hp, state.max_hp);
  state.weapon = sheet.weapon;
  state.armor = sheet.armor;
  state.helm = sheet.helm;
  state.boots = sheet.boots;
  state.cls = sheet.cls;
  state.girl = sheet.girl;
  const auto [first, second] = sheet.big_skills();
  // Bit 0 is the first skill, bit 1 the second.
  state.big_abilities = static_cast<std::uint8_t>((first ? 1 : 0) | (second ? 2 : 0));
  state.attack_speed = percent_bonus(sheet, shared::BonusKind::AttackSpeed);
  state.move_speed = percent_bonus(sheet, shared::BonusKind::MoveSpeed);
  state.cooldown_cut = percent_bonus(sheet, shared::BonusKind::Recharge);
}

bool gain_xp(Player& player, std::uint32_t amount, ZoneState& zone) {
  auto& sheet = player.sheet;
  // Caps the sum at the type's maximum instead of wrapping.
  const auto room = std::numeric_limits<std::uint32_t>::max() - sheet.xp;
  sheet.xp += std::min(amount, room);
  player.sheet_changed = true;
  zone.add_event(shared::event::GainedXp{player.as_target(), amount, player.state.pos});
  const auto before = sheet.level;
  // Can gain several levels at once, carrying the remainder over; a need of zero ends it.
  for (auto need = shared::xp_needed(sheet.level); need > 0 && sheet.xp >= need;
       need = shared::xp_needed(sheet.level)) {
    sheet.xp -= need;
    ++sheet.level;
    zone.add_event(shared::event::LevelUp{player.as_target(), sheet.level, player.state.pos});
  }
  if (sheet.level == before) return false;
  sync_state(player);
  // Refilling a defeated player would revive them.
  if (player.alive()) player.state.hp = player.state.max_hp;
  return true;
}

}  // namespace dev_server
