/*
 * Keeps the quest part of a character sheet: taking a quest, counting progress, handing in and
 * giving up. A quest sits in the active list with a progress number until hand_in moves its id to
 * the finished list or abandon drops it. The functions that can refuse return a text for the
 * player and leave the sheet as it was.
 */
#include "quest_log.hpp"

#include <algorithm>

#include "geometry.hpp"
#include "shop.hpp"
#include "texts.hpp"

namespace dev_server::quest_log {

namespace {

using Goal = shared::Quest::Goal;

// The pointer goes into the quest list, so adding or erasing a quest invalidates it.
shared::ActiveQuest* active(shared::CharacterSheet& sheet, std::uint16_t n) {
  for (auto& q : sheet.quests) {
    if (q.id == n) return &q;
  }
  return nullptr;
}

bool finished(const shared::CharacterSheet& sheet, std::uint16_t n) {
  return std::ranges::find(sheet.finished_quests, n) != sheet.finished_quests.end();
}

std::vector<shared::ItemStack> reward_items(const shared::Quest& quest, shared::Class cls) {
  std::vector<shared::ItemStack> items;
  for (const auto& r : quest.rewards) items.push_back({r.kind.for_class(cls), r.count});
  return items;
}

// Talk needs the right map and standing near the hand-in character; Find needs a spot of the right
// name within range. Other goals are never reached by position.
bool reached(const shared::Quest& quest, const shared::Map& map, shared::Vec2 pos) {
  if (!quest.place) return false;
  if (quest.goal == Goal::Talk) {
    return map.key == *quest.place && map.near_npc(quest.hand_in_npc(), pos.x, pos.y);
  }
  if (quest.goal != Goal::Find) return false;
  return std::ranges::any_of(map.finds, [&](const shared::NamedSpot& spot) {
    return spot.name == *quest.place && distance(spot.pos, pos) <= find_range;
  });
}

}  // namespace

std::expected<void, std::string> accept(shared::CharacterSheet& sheet, std::uint16_t n) {
  const auto* quest = shared::quests::by_id(n);
  if (!quest) return std::unexpected(no_quest_text);
  if (active(sheet, n)) return std::unexpected(quest_active_text);
  if (finished(sheet, n)) return std::unexpected(quest_done_text);
  if (sheet.level < quest->min_level)
    return std::unexpected(fill(quest_level_text, quest->min_level));
  // The general test runs last, so the player hears the more specific reason where one applies.
  if (!shared::can_start_quest(sheet, n)) return std::unexpected(quest_not_ready_text);
  sheet.quests.push_back({n, 0});
  return {};
}

std::expected<const shared::Quest*, std::string> hand_in(shared::CharacterSheet& sheet,
                                                         std::uint16_t n) {
  const auto* quest = shared::quests::by_id(n);
  if (!quest || !active(sheet, n)) return std::unexpected(not_on_quest_text);
  if (!shared::quest_is_complete(sheet, n)) return std::unexpected(quest_unfinished_text);
  // Works on a copy, so a bag too full for the rewards costs the player nothing.
  auto bag = sheet.bag;
  // Taken out before the rewards go in, so the space this frees counts for them.
  if (quest->goal == Goal::Bring) bag.remove(quest->item(), quest->count);
  if (!shop::add_all(bag, reward_items(*quest, sheet.cls))) {
    return std::unexpected(quest_bag_full_text);
  }
  sheet.bag = std::move(bag);
  std::erase_if(sheet.quests, [&](const shared::ActiveQuest& q) { return q.id == n; });
  sheet.finished_quests.push_back(n);
  return quest;
}

std::expected<void, std::string> abandon(shared::CharacterSheet& sheet, std::uint16_t n) {
  if (!active(sheet, n)) return std::unexpected(not_on_quest_text);
  std::erase_if(sheet.quests, [&](const shared::ActiveQuest& q) { return q.id == n; });
  return {};
}

// One kill advances every active quest that asks for this kind. Progress stops at the quest's
// count, and the result is true only if some number moved.
bool credit_kill(shared::CharacterSheet& sheet, shared::MonsterKind kind) {
  bool moved = false;
  for (auto& q : sheet.quests) {
    const auto* quest = shared::quests::by_id(q.id);
    if (!quest || quest->goal != Goal::Kill || quest->monster() != kind) continue;
    if (q.progress >= quest->count) continue;
    ++q.progress;
    moved = true;
  }
  return moved;
}

std::vector<std::uint16_t> mark_reached(shared::CharacterSheet& sheet, const shared::Map& map,
                                        shared::Vec2 pos) {
  std::vector<std::uint16_t> met;
  for (auto& q : sheet.quests) {
    const auto* quest = shared::quests::by_id(q.id);
    // Progress doubles as the "already met" mark, so each quest is reported once, however long the
    // player stays there.
    if (!quest || q.progress != 0 || !reached(*quest, map, pos)) continue;
    q.progress = 1;
    met.push_back(q.id);
  }
  return met;
}

}  // namespace dev_server::quest_log
