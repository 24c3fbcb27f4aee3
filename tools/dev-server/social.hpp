#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Groups and invitations between players, known by their ids. The game says who is online and
// sends the messages; this keeps who is with whom.
namespace dev_server {

inline constexpr std::size_t max_group_size = 5;
// An invitation not answered in this many steps lapses.
inline constexpr std::uint32_t invite_lifetime = 30 * 30;
// Chat lines are cut to this many characters.
inline constexpr std::size_t max_chat_characters = 200;

// The first `max` characters (Unicode scalars) of UTF-8 text.
std::string cut_text(std::string_view text, std::size_t max);

class Groups {
 public:
  // The members of the player's group, or none.
  const std::vector<std::uint64_t>* group_of(std::uint64_t player) const;
  bool together(std::uint64_t a, std::uint64_t b) const;

  // Records an invitation; a refusal names `invitee_name` where it speaks of the other player.
  std::expected<void, std::string> invite(std::uint64_t from, std::uint64_t to,
                                          const std::string& invitee_name, std::uint32_t tick);
  // The inviter of a pending invitation, which the answer uses up.
  std::optional<std::uint64_t> take_invite(std::uint64_t invitee, std::uint32_t tick);
  // Puts the invitee into the inviter's group, starting one when the inviter has none.
  std::expected<void, std::string> join(std::uint64_t inviter, std::uint64_t invitee);
  // Takes the player out of its group, and its invitations with it. Returns the members left
  // behind; a group of one is no group, so its last member is left too.
  std::vector<std::uint64_t> leave(std::uint64_t player);
  // Lapsed invitations go.
  void expire(std::uint32_t tick);

 private:
  struct Invite {
    std::uint64_t from = 0;
    std::uint32_t sent = 0;
  };

  std::map<std::uint32_t, std::vector<std::uint64_t>> groups_;  // by group number
  std::map<std::uint64_t, std::uint32_t> member_of_;
  std::map<std::uint64_t, Invite> invites_;  // by invitee: one pending each
  std::uint32_t next_group_ = 1;
};

}  // namespace dev_server
