/*
 * Keeps groups and pending invitations by player id. `member_of_` gives a player's group number
 * and `groups_` the members under that number, so joining and leaving must change both together.
 * An invitation is recorded by `invite`, used up by `take_invite`, and turned into membership by
 * `join`. Time comes in as the caller's tick count.
 */
#include "social.hpp"

#include <algorithm>

#include "texts.hpp"

namespace dev_server {

std::string cut_text(std::string_view text, std::size_t max) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // UTF-8 continuation bytes look like 10xxxxxx, so other bytes start a character. With "héllo"
    // and a `max` of 2, the third start is at byte 3, and the cut gives "hé" with both bytes of
    // the é.
    const bool starts_character = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    if (starts_character && characters++ == max) return std::string(text.substr(0, i));
  }
  return std::string(text);
}

const std::vector<std::uint64_t>* Groups::group_of(std::uint64_t player) const {
  const auto found = member_of_.find(player);
  return found == member_of_.end() ? nullptr : &groups_.at(found->second);
}

bool Groups::together(std::uint64_t a, std::uint64_t b) const {
  const auto ga = member_of_.find(a);
  const auto gb = member_of_.find(b);
  return ga != member_of_.end() && gb != member_of_.end() && ga->second == gb->second;
}

std::expected<void, std::string> Groups::invite(std::uint64_t from, std::uint64_t to,
                                                const std::string& invitee_name,
                                                std::uint32_t tick) {
  if (from == to) return std::unexpected(invite_self_text);
  if (together(from, to)) return std::unexpected(fill(already_with_you_text, invitee_name));
  if (group_of(to)) return std::unexpected(fill(already_grouped_text, invitee_name));
  if (const auto* group = group_of(from); group && group->size() >= max_group_size) {
    return std::unexpected(group_full_text);
  }
  // Lapsed invitations have to go first, or an old unanswered one would still block a new one.
  expire(tick);
  if (invites_.contains(to)) return std::unexpected(fill(invite_pending_text, invitee_name));
  invites_[to] = {from, tick};
  return {};
}

std::optional<std::uint64_t> Groups::take_invite(std::uint64_t invitee, std::uint32_t tick) {
  expire(tick);
  const auto found = invites_.find(invitee);
  if (found == invites_.end()) return std::nullopt;
  const auto from = found->second.from;
  invites_.erase(found);
  return from;
}

std::expected<void, std::string> Groups::join(std::uint64_t inviter, std::uint64_t invitee) {
  // `invite` checked this and the group's size too, but both may have changed before the answer
  // came.
  if (group_of(invitee)) return std::unexpected(you_are_grouped_text);
  if (!member_of_.contains(inviter)) {
    member_of_[inviter] = next_group_;
    groups_[next_group_++] = {inviter};
  }
  auto& members = groups_.at(member_of_.at(inviter));
  if (members.size() >= max_group_size) return std::unexpected(that_group_full_text);
  members.push_back(invitee);
  member_of_[invitee] = member_of_.at(inviter);
  return {};
}

std::vector<std::uint64_t> Groups::leave(std::uint64_t player) {
  std::erase_if(invites_, [&](const auto& entry) {
    return entry.first == player || entry.second.from == player;
  });
  const auto found = member_of_.find(player);
  if (found == member_of_.end()) return {};
  const auto number = found->second;
  member_of_.erase(found);
  auto& members = groups_.at(number);
  std::erase(members, player);
  // A copy, since `members` refers into the map entry that may be erased below.
  auto left = members;
  if (members.size() <= 1) {
    for (const auto m : members) member_of_.erase(m);
    groups_.erase(number);
  }
  return left;
}

void Groups::expire(std::uint32_t tick) {
  // Unsigned subtraction keeps the age right even when the tick counter wraps. An invitation sent
  // at tick 100 lapses at tick 1000, 900 steps later.
  std::erase_if(invites_,
                [&](const auto& entry) { return tick - entry.second.sent >= invite_lifetime; });
}

}  // namespace dev_server
