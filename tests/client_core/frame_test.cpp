/*
 * Checks how snapshots, reliable messages and whole frames change the client state. The snapshot
 * tests feed a bare state directly, mostly setting the player id by hand where a welcome would,
 * and cover ordering by tick, zone changes and the two limits on the buffer. The frame tests go
 * through a node instead and plant values that a running frame would alter, so that an unchanged
 * value proves the frame did nothing.
 */
#include <gtest/gtest.h>

#include "client_ext/frame.hpp"
#include "client_fixture.hpp"

namespace {

using client_ext::Clock;
using client_ext::NetClientState;
using client_test::snapshot;

namespace server = shared::server;

const Clock::time_point t0{};

class Snapshots : public ::testing::Test {
 protected:
  Snapshots() { state.zones = node.state().zones; }

  client_ext::NetClient node;  // for its loaded zones
  NetClientState state;
  shared::PlayerState me = client_ext::default_player_state();
};

// The dropped snapshot at tick 50 must not leave its tick behind, or the one at tick 3 would be
// refused as old once the welcome has arrived.
TEST_F(Snapshots, AreDroppedBeforeTheWelcomeAndAcceptedAfterItWhateverTheTick) {
  client_ext::apply_snapshot(state, snapshot(50, 7, me), t0);
  EXPECT_TRUE(state.snapshots.empty());
  EXPECT_FALSE(state.last_snapshot_tick);

  client_ext::apply_message(state, server::Welcome{7});
  client_ext::apply_snapshot(state, snapshot(3, 7, me), t0);
  EXPECT_EQ(state.last_snapshot_tick, 3u);
  EXPECT_TRUE(state.in_game);
}

// The tick is checked before the zone is looked at. Otherwise a late or repeated packet could
// throw the player into another zone.
TEST_F(Snapshots, WithTheSameOrAnOlderTickAreDroppedEvenInAnotherZone) {
  state.my_id = 7;
  client_ext::apply_snapshot(state, snapshot(10, 7, me), t0);
  client_ext::apply_snapshot(state, snapshot(10, 7, me, 0, 2), t0);
  client_ext::apply_snapshot(state, snapshot(9, 7, me, 0, 2), t0);
  EXPECT_EQ(state.current_zone, 0u);
  EXPECT_EQ(state.snapshots.size(), 1u);
}

TEST_F(Snapshots, ChangingZoneClearsTheOldZoneAndRestartsPredictionFromTheServer) {
  state.my_id = 7;
  client_ext::apply_snapshot(state, snapshot(10, 7, me), t0);
  // The waiting event and the render tick belong to the old zone's timeline, so both have to be
  // gone after the change.
  state.pending_events.push_back({12, shared::event::Teleported{}});
  state.render_tick = 8.0f;
  shared::PlayerState moved = me;
  moved.pos = {100, 200};
  client_ext::apply_snapshot(state, snapshot(11, 7, moved, 0, 2), t0);
  EXPECT_EQ(state.current_zone, 2u);
  EXPECT_EQ(state.zone_version, 1u);
  EXPECT_TRUE(state.pending_events.empty());
  EXPECT_FALSE(state.render_tick);
  ASSERT_EQ(state.snapshots.size(), 1u);
  EXPECT_TRUE(state.in_game);
  EXPECT_EQ(state.predicted_state, moved);
  // Both the predicted and the previous state are replaced, so no trace of the old position is
  // left in either.
  EXPECT_EQ(state.previous_state, moved);
}

TEST_F(Snapshots, NamingAZoneOutsideTheCatalogueKeepTheZoneButStillApply) {
  state.my_id = 7;
  // Zone 6 is not in the catalogue, so the current zone stays 0 while the snapshot itself is still
  // buffered.
  client_ext::apply_snapshot(state, snapshot(10, 7, me, 0, 6), t0);
  EXPECT_EQ(state.current_zone, 0u);
  EXPECT_EQ(state.snapshots.size(), 1u);
}

TEST_F(Snapshots, BufferKeepsTheNewestThirtyTwo) {
  state.my_id = 7;
  for (std::uint32_t tick = 1; tick <= 40; ++tick) {
    // Forty snapshots go in and ticks 9 to 40 stay. They name player 8 while the client is player
    // 7, which is why it is not in game at the end.
    client_ext::apply_snapshot(state, snapshot(tick, 8, me), t0 + std::chrono::seconds(tick));
  }
  ASSERT_EQ(state.snapshots.size(), 32u);
  EXPECT_EQ(state.snapshots.front().tick, 9u);
  EXPECT_EQ(state.last_snapshot_time, t0 + std::chrono::seconds(40));
  EXPECT_FALSE(state.in_game);
}

// Decoded, a crowded snapshot takes several times the bytes it came in: the oldest go before the
// buffer holds more than its byte limit, however few they are.
TEST_F(Snapshots, BufferDropsTheOldestPastItsByteLimit) {
  state.my_id = 7;
  auto crowded = snapshot(0, 8, me);
  crowded.monsters.resize(9 * 1024 * 1024 / sizeof(shared::MonsterView));
  const auto each = client_ext::decoded_bytes(crowded);
  // Twelve snapshots are fewer than the 32 the buffer may hold by count, so it is the byte limit
  // that decides how many stay.
  for (std::uint32_t tick = 1; tick <= 12; ++tick) {
    crowded.tick = tick;
    client_ext::apply_snapshot(state, crowded, t0);
  }
  EXPECT_EQ(state.snapshots.size(), client_ext::snapshot_buffer_byte_limit / each);
  EXPECT_EQ(state.snapshots.back().tick, 12u);

  // One snapshot past the limit on its own is still the newest, and shown.
  crowded.monsters.resize(client_ext::snapshot_buffer_byte_limit / sizeof(shared::MonsterView));
  crowded.tick = 13;
  client_ext::apply_snapshot(state, std::move(crowded), t0);
  ASSERT_EQ(state.snapshots.size(), 1u);
  EXPECT_EQ(state.snapshots.back().tick, 13u);

  // A zone change empties the buffer, and what the old zone's snapshots took is forgotten.
  for (std::uint32_t tick = 14; tick < 14 + 32; ++tick) {
    // Ticks 14 to 45 make exactly 32 small snapshots. If the oversized one were still counted in
    // the byte total, they would push each other out and fewer would remain.
    client_ext::apply_snapshot(state, snapshot(tick, 8, me, 0, 1), t0);
  }
  EXPECT_EQ(state.snapshots.size(), 32u);
}

TEST(ReliableMessages, ChangeTheStateAsTheyArrive) {
  NetClientState state;
  client_ext::apply_message(state, server::Roster{{{1, "Ada"}, {2, "Bo"}}});
  // A roster replaces the one before it, so Ada and Bo are gone, and when an id is repeated the
  // last name wins.
  client_ext::apply_message(state, server::Roster{{{3, "Cy"}, {3, "Cyd"}}});
  EXPECT_EQ(state.names.size(), 1u);
  ASSERT_NE(state.names.find(3), nullptr);
  EXPECT_EQ(*state.names.find(3), "Cyd");

  client_ext::apply_message(state, server::Rejected{"first"});
  client_ext::apply_message(state, server::Rejected{"Bad login."});
  EXPECT_EQ(state.rejected_reason, "Bad login.");

  client_ext::apply_message(state, server::Character{shared::CharacterSheet::make_default()});
  client_ext::apply_message(state, server::Character{shared::CharacterSheet::make_default()});
  // The version goes up for each sheet that arrives, even one equal to the last.
  EXPECT_EQ(state.character_version, 2u);

  client_ext::apply_message(
      state, server::Events{500, {shared::event::Blocked{}, shared::event::Regrew{}}});
  ASSERT_EQ(state.pending_events.size(), 2u);
  // The message carries one tick, and each of its events is queued with it.
  EXPECT_EQ(state.pending_events[1].tick, 500u);

  client_ext::apply_message(state, server::Group{{4, 5}});
  client_ext::apply_message(state, server::Notice{"hi"});
  client_ext::apply_message(state, server::GroupInvite{"Ada"});
  client_ext::apply_message(state, server::Snapshot{});
  EXPECT_EQ(state.group, (std::vector<std::uint64_t>{4, 5}));
  EXPECT_EQ(state.notices.entries(), std::deque<std::string>{"hi"});
  EXPECT_EQ(state.group_invites.entries(), std::deque<std::string>{"Ada"});
  EXPECT_TRUE(state.snapshots.empty());
}

TEST(FrameLoop, WithoutAConnectionDoesNothing) {
  client_ext::NetClient node;
  node.state().render_tick = 4.0f;
  // Tick 1 is already behind the render clock at 4, so this event would be released if the frame
  // got as far as releasing events.
  node.state().pending_events.push_back({1, shared::event::Regrew{}});
  node.process(0.5);
  EXPECT_EQ(node.state().render_tick, 4.0f);
  EXPECT_EQ(node.state().pending_events.size(), 1u);
}

TEST(FrameLoop, LostConnectionFreezesTheState) {
  client_test::InGameClient client;
  auto& state = client.node.state();
  // Only the channel is told of the loss here. Half a second of frame time would otherwise run
  // input steps and move the render clock, so the unchanged sequence number and tick show that the
  // frame stopped early.
  state.connection->channel.disconnect_due_to_transport();
  state.render_tick = 4.0f;
  state.pending_events.push_back({1, shared::event::Regrew{}});
  const auto seq = state.input_seq;
  client.node.process(0.5);
  EXPECT_TRUE(client.node.has_lost_connection());
  EXPECT_EQ(state.render_tick, 4.0f);
  EXPECT_EQ(state.pending_events.size(), 1u);
  EXPECT_EQ(state.input_seq, seq);
  EXPECT_EQ(client.node.get_my_id(), 7);
}

TEST(FrameLoop, LeavingTheServerKeepsWhatWasLastSeen) {
  client_test::InGameClient client;
  auto& state = client.node.state();
  client_ext::apply_message(state, server::Notice{"bye"});
  client.node.leave_server();
  // The connection is gone and the client is out of the game, yet the player id and the unread
  // notice can still be read. With no connection to measure, the ping reads 0.
  EXPECT_FALSE(state.connection);
  EXPECT_FALSE(client.node.is_in_game());
  EXPECT_EQ(client.node.get_my_id(), 7);
  EXPECT_EQ(state.notices.size(), 1u);
  EXPECT_EQ(client.node.get_ping_ms(), 0.0);
}

}  // namespace
