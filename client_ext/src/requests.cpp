/*
 * Turns calls from the scripts into messages for the server. Each method fits its arguments to the
 * types of its message and passes it to send_request, the one gate to the reliable channel.
 * Nothing here changes the character or the prediction, and a request that cannot be sent is
 * dropped without a report.
 */
#include <algorithm>
#include <limits>

#include "client_ext/frame.hpp"
#include "client_ext/net_client.hpp"
#include "shared/classes.hpp"
#include "shared/items.hpp"
#include "shared/login.hpp"
#include "shared/skills.hpp"

namespace client_ext {
namespace {

namespace client = shared::client;

// Counts characters, not bytes: 200 characters of four bytes each still pass as 800 bytes.
constexpr std::size_t max_chat_chars = 200;

// Holds a number at the nearest end instead of letting it wrap: -3 gives 0 and 300 gives 255, not
// 44.
std::uint8_t byte_of(std::int64_t v) {
  return static_cast<std::uint8_t>(std::clamp<std::int64_t>(v, 0, 255));
}

std::optional<shared::ItemKind> item_of(std::int32_t kind) {
  // The negative test comes first because the cast would turn -1 into a large unsigned number.
  // Valid kinds run from 0 to count - 1.
  if (kind < 0 || static_cast<std::uint32_t>(kind) >= shared::ItemKind::count) return {};
  return shared::ItemKind(static_cast<shared::ItemKind::Value>(kind));
}

std::optional<shared::EquipSlot> equip_slot_of(std::string_view text) {
  // A key's place in this list is used as the enum value, so the order must follow
  // shared::EquipSlot::Value.
  static constexpr std::string_view keys[] = {"weapon", "armor", "helm",
                                              "boots",  "ring",  "necklace"};
  for (std::size_t i = 0; i < std::size(keys); ++i) {
    if (keys[i] == text) return shared::EquipSlot(static_cast<shared::EquipSlot::Value>(i));
  }
  return {};
}

// Text that names neither a group nor a whisper means everyone.
shared::ChatChannel channel_of(std::string_view text) {
  if (text == "group") return shared::ChatChannel::Group;
  if (text == "whisper") return shared::ChatChannel::Whisper;
  return shared::ChatChannel::Everyone;
}

// The first `limit` characters (Unicode scalar values) of UTF-8 text.
std::string first_chars(const std::string& text, std::size_t limit) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Later bytes of a UTF-8 character have the form 10xxxxxx; any other byte starts a new one.
    const bool starts_char = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    // Compares before it counts, so the cut falls where the first character too many begins. For
    // "aéb" and a limit of 2 that is byte 3, which leaves "aé" whole.
    if (starts_char && chars++ == limit) return text.substr(0, i);
  }
  return text;
}

// Among the bag's potions: one that covers the missing health beats one that does not; the
// smallest of those that cover it, the largest of those that do not; the earlier slot on a tie.
std::optional<std::size_t> best_potion(const shared::Inventory& bag, std::int16_t missing) {
  std::optional<std::size_t> best;
  std::int16_t best_heal = 0;
  for (std::size_t slot = 0; slot < bag.slots.size(); ++slot) {
    const auto& stack = bag.slots[slot];
    if (!stack) continue;
    const auto& stats = stack->kind.stats();
    if (stats.category != shared::ItemCategory::Potion) continue;
    const auto heal = stats.stat;
    if (best) {
      // With 50 missing and potions of 30, 80 and 60, the 80 replaces the 30 because it covers,
      // then the 60 replaces the 80 because it covers with less. With 100 missing none covers, and
      // the 80 stays.
      const bool covers = heal >= missing;
      const bool best_covers = best_heal >= missing;
      if (covers != best_covers) {
        if (!covers) continue;
      } else if (covers ? heal >= best_heal : heal <= best_heal) {
        continue;
      }
    }
    best = slot;
    best_heal = heal;
  }
  return best;
}

}  // namespace

void send_request(NetClientState& state, const shared::ClientMessage& message) {
  if (!state.connection || !state.in_game) return;
  auto& channel = state.connection->channel;
  // Encoded before the check for room, which needs the size in bytes.
  const auto bytes = shared::wire::encode(message);
  // The reliable channel would end the connection over a request it has no room for.
  if (!channel.fits(transport::channel::reliable_ordered_channel, bytes.size())) return;
  channel.send_message(transport::channel::reliable_ordered_channel, bytes);
}

void NetClient::learn_skill(const String& key) {
  // A key that names no skill sends nothing.
  if (auto skill = shared::Skill::from_key(key.utf8())) {
    send_request(state_, client::LearnSkill{*skill});
  }
}

void NetClient::reset_skills() { send_request(state_, client::ResetSkills{}); }

void NetClient::choose_class(const String& class_key) {
  send_request(state_, client::ChooseClass{shared::Class::from_key(class_key.utf8())});
}

void NetClient::accept_quest(std::int64_t quest) {
  send_request(state_, client::AcceptQuest{static_cast<std::uint16_t>(quest)});
}

void NetClient::hand_in_quest(std::int64_t quest) {
  send_request(state_, client::HandInQuest{static_cast<std::uint16_t>(quest)});
}

void NetClient::abandon_quest(std::int64_t quest) {
  send_request(state_, client::AbandonQuest{static_cast<std::uint16_t>(quest)});
}

void NetClient::use_item(std::int32_t slot) {
  send_request(state_, client::UseItem{byte_of(slot)});
}

void NetClient::drop_item(std::int32_t slot) {
  send_request(state_, client::DropItem{byte_of(slot)});
}

void NetClient::unequip(const String& slot) {
  if (auto equip = equip_slot_of(slot.utf8())) send_request(state_, client::Unequip{*equip});
}

void NetClient::buy(std::int32_t kind) {
  if (auto item = item_of(kind)) send_request(state_, client::Buy{*item});
}

void NetClient::sell(std::int32_t slot, std::int32_t count) {
  // A count of 0 or less still sells one, and 70000 is held at 65535 to fit the message.
  const auto limited = static_cast<std::uint16_t>(std::clamp(count, 1, 65535));
  send_request(state_, client::Sell{byte_of(slot), limited});
}

void NetClient::recall(bool on) { send_request(state_, client::Recall{on}); }

void NetClient::buy_back(std::int32_t index) {
  send_request(state_, client::BuyBack{byte_of(index)});
}

void NetClient::set_look(bool girl) { send_request(state_, client::SetLook{girl}); }

void NetClient::move_item(std::int32_t from, std::int32_t to) {
  send_request(state_, client::MoveItem{byte_of(from), byte_of(to)});
}

void NetClient::craft(std::int32_t kind) {
  if (auto item = item_of(kind)) send_request(state_, client::Craft{*item});
}

void NetClient::choose_arrows(std::int32_t kind) {
  // Unlike buy and craft, this sends the request even when the kind is out of range; the message
  // then carries no item.
  send_request(state_, client::ChooseArrows{item_of(kind)});
}

void NetClient::set_pvp(bool on) { send_request(state_, client::SetPvp{on}); }

void NetClient::set_talking(bool on) { send_request(state_, client::SetTalking{on}); }

void NetClient::invite_to_group(std::int64_t player_id) {
  // Turns the signed number that scripts hold back into the unsigned id with the same bits.
  send_request(state_, client::InviteToGroup{static_cast<std::uint64_t>(player_id)});
}

void NetClient::answer_invite(bool accept) { send_request(state_, client::AnswerInvite{accept}); }

void NetClient::leave_group() { send_request(state_, client::LeaveGroup{}); }

// Takes the first slot holding the kind asked for and falls back on best_potion when the bag has
// none. True means that a slot was chosen; send_request may still drop the message.
bool NetClient::drink_potion(std::int32_t kind) {
  if (!state_.character || state_.character->bag.slots.empty()) return false;
  const auto& bag = state_.character->bag;
  std::optional<std::size_t> chosen;
  for (std::size_t slot = 0; slot < bag.slots.size() && !chosen; ++slot) {
    if (bag.slots[slot] && static_cast<std::int32_t>(bag.slots[slot]->kind) == kind) {
      chosen = slot;
    }
  }
  if (!chosen) {
    const auto& me = state_.predicted_state;
    // Health comes from the prediction: 120 at most and 45 now gives 75 missing. At full health 0
    // is missing, so the smallest potion is picked.
    chosen = best_potion(bag, static_cast<std::int16_t>(me.max_hp - me.hp));
  }
  if (!chosen) return false;
  send_request(state_, client::UseItem{byte_of(static_cast<std::int64_t>(*chosen))});
  return true;
}

void NetClient::say(const String& channel, const String& to, const String& text) {
  send_request(state_, client::Chat{channel_of(channel.utf8()), to.utf8(),
                                    first_chars(text.utf8(), max_chat_chars)});
}

void NetClient::open_chest(std::int64_t chest_id) {
  send_request(state_, client::OpenChest{static_cast<std::uint32_t>(chest_id)});
}

}  // namespace client_ext
