// Chat and groups in the dev server's game.
#include <gtest/gtest.h>

#include "game_helpers.hpp"

namespace {

using namespace dev_server_test;
namespace client = shared::client;
using shared::ChatChannel;

// Slots count from 0 and player ids from 1: Alice is slot 0 and id 1, Bob slot 1 and id 2, Carol
// slot 2 and id 3. Invitations name an id, while the second argument of ask() is the sender's
// slot.
struct SocialTest : Session {
  void SetUp() override {
    Session::SetUp();
    join(1, "Bob");
    join(2, "Carol");
  }

  void group_alice_and_bob() {
    ask(client::InviteToGroup{2});
    ask(client::AnswerInvite{true}, 1);
  }
};

TEST_F(SocialTest, ChatGoesToEveryoneToTheGroupOrToOneName) {
  auto out = ask(client::Chat{ChatChannel::Everyone, "", "hello"});
  const server::Chat everyone{ChatChannel::Everyone, "Alice", "", "hello"};
  // Slot 0 is included because the sender gets the line back as well.
  for (std::size_t slot = 0; slot < 3; ++slot) {
    EXPECT_EQ(messages_of<server::Chat>(out, slot), std::vector<server::Chat>{everyone});
  }

  // The spaces around the name are trimmed before the lookup, and both sides receive the line with
  // the plain name "Bob".
  out = ask(client::Chat{ChatChannel::Whisper, "  Bob ", "psst"});
  const server::Chat whisper{ChatChannel::Whisper, "Alice", "Bob", "psst"};
  EXPECT_EQ(messages_of<server::Chat>(out, 0), std::vector<server::Chat>{whisper});
  EXPECT_EQ(messages_of<server::Chat>(out, 1), std::vector<server::Chat>{whisper});
  EXPECT_TRUE(messages_of<server::Chat>(out, 2).empty());

  EXPECT_EQ(refusal(client::Chat{ChatChannel::Whisper, "Dave", "psst"}),
            std::vector<std::string>{"Dave isn't online."});
  EXPECT_EQ(refusal(client::Chat{ChatChannel::Group, "", "team?"}),
            std::vector<std::string>{dev_server::not_grouped_text});

  // Thirty ticks win back room under the chat limit, so the group line below can't be held back
  // for the lines sent above.
  run(30);
  group_alice_and_bob();
  out = ask(client::Chat{ChatChannel::Group, "", "team!"});
  EXPECT_EQ(messages_of<server::Chat>(out, 1).size(), 1u);
  EXPECT_TRUE(messages_of<server::Chat>(out, 2).empty());
}

TEST_F(SocialTest, ChatIsCutAndAFloodIsHeldBack) {
  std::string long_text;
  // 250 characters of two bytes make 500 bytes. The line arrives as the first 400, which is 200
  // whole characters, so the cut splits none of them.
  for (int i = 0; i < 250; ++i) long_text += "\xC3\xA9";  // e with an accent, two bytes
  auto out = ask(client::Chat{ChatChannel::Everyone, "", long_text});
  const auto lines = messages_of<server::Chat>(out, 1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, long_text.substr(0, 400));

  EXPECT_TRUE(
      messages_of<server::Chat>(ask(client::Chat{ChatChannel::Everyone, "", ""}), 1).empty());
  // Starts at 1 because the long line above has already used one place in the burst. The loop
  // fills the rest, and the next line is the first one too many.
  for (int i = 1; i < dev_server::chat_burst; ++i)
    ask(client::Chat{ChatChannel::Everyone, "", "x"});
  EXPECT_EQ(refusal(client::Chat{ChatChannel::Everyone, "", "x"}),
            std::vector<std::string>{dev_server::chat_too_fast_text});
  run(30);
  EXPECT_TRUE(refusal(client::Chat{ChatChannel::Everyone, "", "x"}).empty());
}

TEST_F(SocialTest, AnAcceptedInvitationMakesAGroupThatLastsWhileTwoRemain) {
  auto out = ask(client::InviteToGroup{2});
  EXPECT_EQ(messages_of<server::GroupInvite>(out, 1), std::vector<server::GroupInvite>{{"Alice"}});
  EXPECT_EQ(notices_of(out, 0), std::vector<std::string>{"You invited Bob to your group."});
  out = ask(client::AnswerInvite{true}, 1);
  const server::Group both{{1, 2}};
  EXPECT_EQ(messages_of<server::Group>(out, 0), std::vector<server::Group>{both});
  EXPECT_EQ(messages_of<server::Group>(out, 1), std::vector<server::Group>{both});

  // Bob sends this one, which shows that any member may invite and not only the one who began the
  // group.
  ask(client::InviteToGroup{3}, 1);
  out = ask(client::AnswerInvite{true}, 2);
  EXPECT_EQ(messages_of<server::Group>(out, 0), (std::vector<server::Group>{{{1, 2, 3}}}));

  // The one who leaves is sent an empty group, and those who stay get the list without him.
  out = ask(client::LeaveGroup{}, 1);
  EXPECT_EQ(messages_of<server::Group>(out, 1), std::vector<server::Group>{{}});
  EXPECT_EQ(messages_of<server::Group>(out, 0), (std::vector<server::Group>{{{1, 3}}}));
  // Here 2 is Carol's slot, not Bob's id. Her going leaves Alice alone, so the group is dissolved
  // and Alice is sent an empty one.
  game.leave(2);
  out = game.take_outgoing();
  EXPECT_EQ(messages_of<server::Group>(out, 0), std::vector<server::Group>{{}});
  EXPECT_EQ(game.groups().group_of(1), nullptr);
}

TEST_F(SocialTest, InvitationRefusalsSayWhy) {
  group_alice_and_bob();
  // Carol leaves this unanswered on purpose: the row for a pending invitation needs it to be still
  // open when Alice invites her too.
  ask(client::InviteToGroup{3}, 1);
  // The rows share one set-up, which works because a refused request leaves groups and invitations
  // as they were. The field from is the sender's slot.
  const struct {
    const char* what;
    std::size_t from;
    shared::ClientMessage request;
    std::string notice;
  } cases[] = {
      {"nobody", 0, client::InviteToGroup{77}, dev_server::no_such_player_text},
      {"oneself", 0, client::InviteToGroup{1}, dev_server::invite_self_text},
      {"a member", 0, client::InviteToGroup{2}, "Bob is already in your group."},
      {"someone in a group", 2, client::InviteToGroup{1}, "Alice is already in a group."},
      {"an invitation pending", 0, client::InviteToGroup{3},
       "Carol already has an invitation to answer."},
      {"no invitation", 0, client::AnswerInvite{true}, dev_server::no_invite_text},
      {"leave without a group", 2, client::LeaveGroup{}, dev_server::not_grouped_text},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(refusal(c.request, c.from), std::vector<std::string>{c.notice});
  }
}

TEST_F(SocialTest, AnInvitationCanBeDeclinedOrLeftToLapse) {
  ask(client::InviteToGroup{2});
  // Bob answers from slot 1, but the notice is looked for in slot 0, as it is the inviter who
  // needs to hear of it.
  EXPECT_EQ(notices_of(ask(client::AnswerInvite{false}, 1), 0),
            std::vector<std::string>{"Bob said no to your invitation."});
  // A second invitation can be sent at once because declining cleared the first. This one is left
  // for its full lifetime, after which an answer finds nothing to accept.
  ask(client::InviteToGroup{2});
  run(dev_server::invite_lifetime);
  EXPECT_EQ(refusal(client::AnswerInvite{true}, 1),
            std::vector<std::string>{dev_server::no_invite_text});
  EXPECT_EQ(game.groups().group_of(1), nullptr);
}

TEST_F(SocialTest, GroupMembersShareTheExperienceOfAKillInTheirZone) {
  group_alice_and_bob();
  const auto spot = shared::tile_centre(40, 16);
  auto& monsters = game.zone(1).monsters;
  monsters = {dev_server::Monster::spawn(100, {shared::MonsterKind::Slime, spot})};
  monsters.front().hp = 1;
  put(1, {spot.x + 40, spot.y}, 0);
  // Bob stands 200 units from the slime and never attacks, so his 10 experience can only come
  // through the group. Carol, who is in no group, gets none.
  put(1, {spot.x + 200, spot.y}, 1);
  auto swing = walk(++seq, 0);
  swing.attack = true;
  swing.aim = static_cast<std::uint16_t>(shared::aim_from_vector({-1, 0}));
  game.receive(0, inputs_of({swing}));
  run(1);
  EXPECT_EQ(game.player(0)->sheet.xp, 10u);
  EXPECT_EQ(game.player(1)->sheet.xp, 10u);
  EXPECT_EQ(game.player(2)->sheet.xp, 0u);
}

}  // namespace
