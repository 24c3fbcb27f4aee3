#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "shared/character.hpp"
#include "shared/map.hpp"
#include "shared/quests.hpp"

// Taking, working on and handing in the quests of the story chain, on a character sheet. Where
// the player stands is checked by the caller; every refusal leaves the sheet as it was.
namespace dev_server::quest_log {

std::expected<void, std::string> accept(shared::CharacterSheet& sheet, std::uint16_t n);
// Takes the quest back: Bring items leave the bag, the reward items (made for the class) enter
// it, and the quest is finished. The experience and gold of the reward are the caller's to give,
// since experience brings level-ups.
std::expected<const shared::Quest*, std::string> hand_in(shared::CharacterSheet& sheet,
                                                         std::uint16_t n);
std::expected<void, std::string> abandon(shared::CharacterSheet& sheet, std::uint16_t n);

// Counts a defeat for the active Kill quests after that kind; true when one moved on.
bool credit_kill(shared::CharacterSheet& sheet, shared::MonsterKind kind);
// Marks the active Talk and Find quests met that the player standing at `pos` on `map` meets:
// near the hand-in NPC in a Talk quest's zone, or on the spot of a Find quest's item. Returns
// the quests newly met.
std::vector<std::uint16_t> mark_reached(shared::CharacterSheet& sheet, const shared::Map& map,
                                        shared::Vec2 pos);

// How close a player comes to a find item to pick it up.
inline constexpr float find_range = 40.0f;

}  // namespace dev_server::quest_log
