// The game's answers to the requests of its players: items, the shop and forge, quests, skills
// and classes, chests, chat and groups. A refusal is a notice in the shared rules' words where
// the rules have them; a change sends a fresh character sheet.
#include <algorithm>

#include "forge.hpp"
#include "game.hpp"
#include "geometry.hpp"
#include "loot.hpp"
#include "quest_log.hpp"
#include "shop.hpp"

namespace dev_server {

namespace server = shared::server;
namespace client = shared::client;

namespace {

// Addressee names longer than any login name are cut before they are looked at or repeated.
constexpr std::size_t max_addressee_characters = 64;

std::string name_of(shared::ItemKind kind) { return std::string(kind.stats().name); }

// The outcome of a rule whose value the game has no use for.
template <class T>
std::expected<void, std::string> outcome(const std::expected<T, std::string>& result) {
  // Only the error is carried over and the value is dropped, so rules with different result types
  // can all go through answer().
  if (!result) return std::unexpected(result.error());
  return {};
}

}  // namespace

void DevGame::answer(Player& player, const std::expected<void, std::string>& result) {
  if (!result) return notice(player, result.error());
  player.sheet_changed = true;
}

// Sends the refusal itself, so callers do nothing more when it returns false. A second notice from
// them would tell the player twice.
bool DevGame::at_shop(const Player& player) {
  if (zones_[player.zone].near_shop(player.state.pos.x, player.state.pos.y)) return true;
  notice(player, not_at_shop_text);
  return false;
}

void DevGame::handle(Player& player, const client::Inputs& inputs) {
  queue_inputs(player, inputs.inputs);
}

// What using an item does depends on its category: a potion is drunk, arrows become the chosen
// kind without leaving the bag, and anything else is tried as equipment. The slot number comes
// from the client, so it is checked against the bag's size before the slot is read.
void DevGame::handle(Player& player, const client::UseItem& request) {
  if (!player.alive()) return notice(player, down_text);
  const auto& slots = player.sheet.bag.slots;
  if (request.slot >= slots.size() || !slots[request.slot]) return notice(player, empty_slot_text);
  const auto kind = slots[request.slot]->kind;
  switch (kind.stats().category) {
    case shared::ItemCategory::Potion:
      return drink(player, request.slot);
    case shared::ItemCategory::Arrow:
      return handle(player, client::ChooseArrows{kind});
    default:
      return answer(player, outcome(player.sheet.equip(request.slot)));
  }
}

// The slot must hold a potion, as UseItem has checked, because the result of take() is used
// without a test. Both refusals come before take(), so a refused drink costs no potion.
void DevGame::drink(Player& player, std::size_t slot) {
  auto& s = player.state;
  if (s.potion_wait > 0) return notice(player, potion_wait_text);
  if (s.hp >= s.max_hp) return notice(player, full_health_text);
  const auto potion = *player.sheet.bag.take(slot, 1);
  // Heals no further than full health. With 80 of 100 health and a potion of 50, min(50, 20) gives
  // 20, so health ends at 100 and the event reports 20 rather than 50. The sum below therefore
  // never passes max_hp.
  const auto healed = std::min<std::int32_t>(potion.kind.stats().stat, s.max_hp - s.hp);
  s.hp = static_cast<std::int16_t>(s.hp + healed);
  s.potion_wait = potion_wait_steps;
  player.sheet_changed = true;
  zone_states_[player.zone].add_event(
      shared::event::Healed{player.as_target(), static_cast<std::int16_t>(healed), s.pos});
}

void DevGame::handle(Player& player, const client::DropItem& request) {
  if (!player.alive()) return notice(player, down_text);
  // The slot isn't checked beforehand; an empty result from take() is what leads to the refusal.
  const auto dropped = player.sheet.bag.take(request.slot, 65535);
  if (!dropped) return notice(player, empty_slot_text);
  zone_states_[player.zone].drop(*dropped, player.state.pos, tick_, player.id);
  player.sheet_changed = true;
}

void DevGame::handle(Player& player, const client::Unequip& request) {
  answer(player, outcome(player.sheet.unequip(request.slot)));
}

void DevGame::handle(Player& player, const client::MoveItem& request) {
  // The sheet is marked as changed whatever came of the move.
  player.sheet.bag.move_item(request.from, request.to);
  player.sheet_changed = true;
}

void DevGame::handle(Player& player, const client::Buy& request) {
  if (at_shop(player)) answer(player, shop::buy(player.sheet, request.kind));
}

void DevGame::handle(Player& player, const client::Sell& request) {
  if (at_shop(player)) answer(player, shop::sell(player.sheet, request.slot, request.count));
}

void DevGame::handle(Player& player, const client::BuyBack& request) {
  if (at_shop(player)) answer(player, shop::buy_back(player.sheet, request.index));
}

void DevGame::handle(Player& player, const client::Craft& request) {
  if (at_shop(player)) answer(player, forge::craft(player.sheet, request.kind));
}

void DevGame::handle(Player& player, const client::SetLook& request) {
  player.sheet.girl = request.girl;
  player.sheet_changed = true;
}

void DevGame::handle(Player& player, const client::SetPvp& request) {
  // The flag is part of the player's state, not of the sheet, so the sheet isn't marked.
  player.state.pvp = request.on;
}

// Talking to an NPC needs nothing of the server: the quest goals follow where players stand.
void DevGame::handle(Player&, const client::SetTalking&) {}

// A request without a kind clears the choice. Otherwise the kind must be an arrow and at least one
// must be in the bag. The choice is kept as a kind, not a slot, so moving the stack in the bag
// doesn't affect it.
void DevGame::handle(Player& player, const client::ChooseArrows& request) {
  if (!request.kind) {
    player.arrows.reset();
    return;
  }
  if (request.kind->stats().category != shared::ItemCategory::Arrow) {
    return notice(player, fill(not_arrows_text, name_of(*request.kind)));
  }
  if (player.sheet.bag.count(*request.kind) == 0) {
    return notice(player, fill(no_arrows_text, name_of(*request.kind)));
  }
  player.arrows = request.kind;
}

void DevGame::handle(Player& player, const client::Recall& request) {
  // Calling off comes before the other checks, so it works even for a player who is down or in the
  // start zone.
  if (!request.on) {
    player.state.recall = 0;
    return;
  }
  if (!player.alive()) return notice(player, down_text);
  if (player.zone == start_zone) return notice(player, in_town_text);
  // Asking again during a recall starts it over: the count goes back to the full recall_steps and
  // the place it began is taken anew.
  player.state.recall = recall_steps;
  player.recall_from = player.state.pos;
}

void DevGame::handle(Player& player, const client::OpenChest& request) {
  if (!player.alive()) return notice(player, down_text);
  auto& zone = zone_states_[player.zone];
  const auto* found = zone.chest(request.chest_id);
  if (!found) return notice(player, no_chest_text);
  // `found` is read-only, so the chest is looked up a second time to get one that can be marked as
  // opened.
  auto& chest = *zone.chest(request.chest_id);
  const auto& map = zones_[player.zone];
  if (distance(chest.pos, player.state.pos) > chest_range) return notice(player, chest_far_text);
  if (player.sheet.level < map.min_level) return notice(player, chest_not_for_you_text);
  if (chest.opened_by(player.id, tick_)) return notice(player, chest_opened_text);
  // Opening is recorded per player and only after every refusal, so a failed try doesn't use the
  // chest up, and one player's opening is not recorded as another's.
  chest.open_for(player.id, tick_);
  zone.add_event(shared::event::ChestOpened{player.as_target(), chest.pos});
  // The drops depend on the zone's minimum level and the player's class, not on the player's own
  // level. The roll draws on the game's one random source, so it shifts the rolls that come after
  // it.
  zone.scatter(chest_drops(map.min_level, player.sheet.cls, random_), chest.pos, tick_);
}

// The quest is accepted on a copy of the sheet first. That way the quest rules' own refusal is
// given before the one about distance, and a player too far from the giver keeps an unchanged
// sheet.
void DevGame::handle(Player& player, const client::AcceptQuest& request) {
  auto sheet = player.sheet;
  if (auto taken = quest_log::accept(sheet, request.quest); !taken) {
    return notice(player, taken.error());
  }
  // Relies on accept() having refused ids that no quest has; looking the quest up before that
  // check could dereference null.
  const auto& quest = *shared::quests::by_id(request.quest);
  const auto& pos = player.state.pos;
  if (!zones_[player.zone].near_npc(quest.giver, pos.x, pos.y)) {
    return notice(player, fill(quest_giver_text, quest.giver));
  }
  player.sheet = std::move(sheet);
  player.sheet_changed = true;
  notice(player, fill(quest_taken_text, quest.title));
}

void DevGame::handle(Player& player, const client::HandInQuest& request) {
  const auto* quest = shared::quests::by_id(request.quest);
  const auto& pos = player.state.pos;
  // Distance matters only for a quest that exists and is complete; in other cases hand_in() below
  // gives the reason. The check must come first, since hand_in() works on the player's real sheet
  // and not on a copy.
  if (quest && shared::quest_is_complete(player.sheet, request.quest) &&
      !zones_[player.zone].near_npc(quest->hand_in_npc(), pos.x, pos.y)) {
    return notice(player, fill(quest_hand_in_text, quest->hand_in_npc()));
  }
  const auto done = quest_log::hand_in(player.sheet, request.quest);
  if (!done) return notice(player, done.error());
  player.sheet.add_gold((*done)->gold);
  player.sheet_changed = true;
  if (gain_xp(player, (*done)->xp, zone_states_[player.zone])) send_roster();
  notice(player, fill(quest_finished_text, (*done)->title));
}

void DevGame::handle(Player& player, const client::AbandonQuest& request) {
  answer(player, quest_log::abandon(player.sheet, request.quest));
}

void DevGame::handle(Player& player, const client::ChooseClass& request) {
  const auto before = player.sheet.cls;
  answer(player, player.sheet.choose_class(request.cls));
  // Compares the class itself rather than the result, so neither a refusal nor choosing the same
  // class again sends the roster.
  if (player.sheet.cls != before) send_roster();
}

void DevGame::handle(Player& player, const client::LearnSkill& request) {
  answer(player, player.sheet.learn(request.skill));
}

void DevGame::handle(Player& player, const client::ResetSkills&) {
  player.sheet.skills.clear();
  player.sheet_changed = true;
}

void DevGame::handle(Player& player, const client::Chat& request) {
  if (player.chat_allowance == 0) return notice(player, chat_too_fast_text);
  auto text = cut_text(request.text, max_chat_characters);
  if (text.empty()) return;
  // Counted after the empty check, so an empty line costs nothing, but before delivery, so a group
  // line without a group or a whisper to someone offline still uses up allowance.
  --player.chat_allowance;
  server::Chat line{request.channel, player.name, "", std::move(text)};
  switch (request.channel) {
    case shared::ChatChannel::Everyone:
      for (const auto& [slot, other] : players_) send(slot, line);
      return;
    case shared::ChatChannel::Group: {
      const auto* members = groups_.group_of(player.id);
      if (!members) return notice(player, not_grouped_text);
      for (const auto id : *members) {
        if (const auto* member = player_with_id(id)) send(member->slot, line);
      }
      return;
    }
    case shared::ChatChannel::Whisper: {
      const auto asked = cut_text(request.to, max_addressee_characters);
      // If the name can't be cleaned, the text as typed (already cut) is kept, so that the notice
      // can still repeat it.
      line.to = shared::login::clean_name(asked).value_or(asked);
      const auto to = slot_named(line.to);
      if (!to) return notice(player, fill(not_online_text, line.to));
      send(*to, line);
      // The sender gets a copy to show in the chat, except when whispering to themselves, where
      // the line would arrive twice.
      if (*to != player.slot) send(player.slot, line);
      return;
    }
  }
}

void DevGame::handle(Player& player, const client::InviteToGroup& request) {
  const auto* invitee = player_with_id(request.player_id);
  if (!invitee) return notice(player, no_such_player_text);
  const auto invited = groups_.invite(player.id, invitee->id, invitee->name, tick_);
  if (!invited) return notice(player, invited.error());
  send(invitee->slot, server::GroupInvite{player.name});
  notice(player, fill(invited_text, invitee->name));
}

void DevGame::handle(Player& player, const client::AnswerInvite& request) {
  const auto from = groups_.take_invite(player.id, tick_);
  // An inviter who can no longer be found counts as no invitation, whether the answer was yes or
  // no.
  const auto* inviter = from ? player_with_id(*from) : nullptr;
  if (!inviter) return notice(player, no_invite_text);
  if (!request.accept) return notice(*inviter, fill(invite_declined_text, player.name));
  if (auto joined = groups_.join(inviter->id, player.id); !joined) {
    return notice(player, joined.error());
  }
  // The list is read after joining, so it includes the new member, and everyone in it is sent the
  // same list.
  send_group(*groups_.group_of(player.id));
}

void DevGame::handle(Player& player, const client::LeaveGroup&) {
  if (!groups_.group_of(player.id)) return notice(player, not_grouped_text);
  leave_group(player);
}

void DevGame::leave_group(Player& player) {
  // Must be read before leave(), which takes the player out of the group.
  const bool grouped = groups_.group_of(player.id) != nullptr;
  const auto left_behind = groups_.leave(player.id);
  if (!grouped) return;
  send(player.slot, server::Group{});
  // Of a group of three, two remain and both get the new list. Of a group of two, one remains, and
  // the loop below sends that player an empty group, as the leaver was sent.
  if (left_behind.size() > 1) return send_group(left_behind);
  for (const auto id : left_behind) {
    if (const auto* other = player_with_id(id)) send(other->slot, server::Group{});
  }
}

void DevGame::send_group(const std::vector<std::uint64_t>& members) {
  const server::Group group{members};
  for (const auto id : members) {
    // Members who can't be found are skipped as receivers but stay in the list the others get.
    if (const auto* member = player_with_id(id)) send(member->slot, group);
  }
}

}  // namespace dev_server
