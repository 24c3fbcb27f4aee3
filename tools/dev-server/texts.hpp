/*
 * Holds the messages shown to players and the small formatter that completes them. A message
 * without markers can be used as it stands; one with "{}" goes through `fill`, which turns each
 * value into text with `as_text` and puts it in with `replace_next`. Values are matched to markers
 * by position alone, so rewording a message must keep its markers in the order in which callers
 * pass the values.
 */
#pragma once

#include <string>
#include <string_view>

namespace dev_server {

// The server's own words to the player; "{}" marks where `fill` puts a value.
inline constexpr char out_of_date_text[] = "Your game is out of date: please update it.";
inline constexpr char server_out_of_date_text[] = "This server runs an older version of the game.";
inline constexpr char bad_login_text[] = "Bad login.";
inline constexpr char name_taken_text[] = "That name is already online.";
// The level comes first, then the place: the values 5 and "Town" give "You need to be level 5 to
// enter Town."
inline constexpr char zone_level_text[] = "You need to be level {} to enter {}.";
inline constexpr char zone_boss_text[] = "Defeat the {} to enter {}.";

// Items, the shop and the forge. The first and the bag's text are the shared rules' own words.
inline constexpr char empty_slot_text[] = "That slot is empty.";
// Used for a refused purchase and a refused buy-back alike, so the wording has to suit both.
inline constexpr char bag_full_text[] = "Your bag is full.";
inline constexpr char not_at_shop_text[] = "You need to be at the shop to do that.";
inline constexpr char not_sold_text[] = "The shop doesn't sell {}.";
inline constexpr char not_bought_text[] = "The shop doesn't buy {}.";
inline constexpr char not_enough_gold_text[] = "You don't have enough gold.";
inline constexpr char nothing_to_buy_back_text[] = "There's nothing there to buy back.";
inline constexpr char no_recipe_text[] = "The blacksmith can't make {}.";
inline constexpr char craft_gold_text[] = "You need {} gold to make {}.";
// Takes three values, the amount, the material and the thing to be made. The first two stand side
// by side, so swapping them still compiles and only reads wrong.
inline constexpr char craft_material_text[] = "You need {} {} to make {}.";
inline constexpr char craft_base_text[] = "You need {} to make {}.";
inline constexpr char potion_wait_text[] = "You can't drink another potion yet.";
inline constexpr char full_health_text[] = "You're already at full health.";
// The value opens the sentence here, and `fill` does not change its case, so it appears with
// whatever capital it was given.
inline constexpr char not_arrows_text[] = "{} aren't arrows.";
inline constexpr char no_arrows_text[] = "You don't have any {}.";

// Quests.
inline constexpr char no_quest_text[] = "There's no such quest.";
inline constexpr char quest_active_text[] = "You're already on that quest.";
inline constexpr char quest_done_text[] = "You've already done that quest.";
inline constexpr char quest_level_text[] = "You need to be level {} for that quest.";
inline constexpr char quest_not_ready_text[] = "You aren't ready for that quest yet.";
inline constexpr char quest_giver_text[] = "Talk to {} to take that quest.";
inline constexpr char not_on_quest_text[] = "You aren't on that quest.";
inline constexpr char quest_unfinished_text[] = "That quest isn't finished yet.";
inline constexpr char quest_hand_in_text[] = "Take that quest back to {}.";
inline constexpr char quest_bag_full_text[] = "Make room in your bag first.";
inline constexpr char quest_taken_text[] = "New quest: {}.";
inline constexpr char quest_finished_text[] = "Quest complete: {}.";
inline constexpr char found_text[] = "You found {}!";

// Chat and groups.
inline constexpr char chat_too_fast_text[] = "You're sending messages too fast.";
inline constexpr char not_grouped_text[] = "You aren't in a group.";
inline constexpr char not_online_text[] = "{} isn't online.";
inline constexpr char no_such_player_text[] = "That player isn't online.";
inline constexpr char invite_self_text[] = "You can't invite yourself.";
inline constexpr char already_with_you_text[] = "{} is already in your group.";
// Goes to the player who invites, about the other one; `you_are_grouped_text` is the refusal for
// an invitee who tries to join while in a group.
inline constexpr char already_grouped_text[] = "{} is already in a group.";
inline constexpr char group_full_text[] = "Your group is full.";
inline constexpr char invite_pending_text[] = "{} already has an invitation to answer.";
inline constexpr char invited_text[] = "You invited {} to your group.";
inline constexpr char no_invite_text[] = "No one has invited you.";
inline constexpr char you_are_grouped_text[] = "You're already in a group.";
// The same limit as in `group_full_text`, but told to the invitee, when the group filled up before
// the answer.
inline constexpr char that_group_full_text[] = "That group is full.";
inline constexpr char invite_declined_text[] = "{} said no to your invitation.";

// Chests and recall.
inline constexpr char no_chest_text[] = "There's no chest there.";
inline constexpr char chest_far_text[] = "Come closer to open the chest.";
inline constexpr char chest_opened_text[] = "You've already opened this chest.";
inline constexpr char chest_not_for_you_text[] = "This chest isn't for you.";
inline constexpr char in_town_text[] = "You're already in town.";

inline constexpr char down_text[] = "You can't do that while you're down.";

// The pattern with each "{}" replaced by the next value, in order; spare values are dropped.
template <class... Values>
std::string fill(std::string_view pattern, const Values&... values);

namespace detail {

inline std::string as_text(std::string_view text) { return std::string(text); }
// Without this overload the number template would be the closer match for a std::string, and its
// cast would not compile.
inline std::string as_text(const std::string& text) { return text; }
// Needed for string literals and the constants above, which would otherwise match the number
// template as pointers.
inline std::string as_text(const char* text) { return text; }
template <class Number>
std::string as_text(Number number) {
  // The cast gives one path for all number types and drops any fraction, so 2.9 becomes "2".
  return std::to_string(static_cast<long long>(number));
}

// Fills the first marker at or after `from` and moves `from` past the inserted value. With no
// marker left, it changes neither.
void replace_next(std::string& text, std::size_t& from, std::string_view value);

}  // namespace detail

template <class... Values>
std::string fill(std::string_view pattern, const Values&... values) {
  std::string text(pattern);
  // Carried from one value to the next; the comma fold below runs left to right, which keeps
  // values and markers in step. Markers left without a value stay in the text as "{}".
  std::size_t from = 0;
  (detail::replace_next(text, from, detail::as_text(values)), ...);
  return text;
}

}  // namespace dev_server
