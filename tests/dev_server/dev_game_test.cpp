// The dev server's game driven in-process: logins, refusals, inputs, snapshots and doors.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "game_helpers.hpp"
#include "shared/quests.hpp"

namespace {

using namespace dev_server_test;

// What the server must end with: each input stepped once, in sequence order.
shared::PlayerState stepped(shared::PlayerState state, const std::vector<shared::Input>& inputs) {
  // Steps on zone 0's map, so the result is only a fair comparison for a player who stays in that
  // zone. The state is a copy, which lets callers keep their starting state for a later
  // comparison.
  for (const auto& input : inputs) shared::step_player(state, input, zones()[0]);
  return state;
}

// Gives each test its own game with nobody in it. Tests that loop over cases build a fresh game
// per case instead, so one case can't affect the next.
struct DevGameTest : ::testing::Test {
  DevGame game{zones()};
};

TEST_F(DevGameTest, ALoginIsWelcomedAndGetsTheRosterAndANewCharacter) {
  game.join(3, user_data("Alice", 30, std::nullopt, true));
  const auto out = game.take_outgoing();
  // Welcome, roster and character must arrive in this order, with nothing else. Stopping here on a
  // wrong count keeps the indexing below in range.
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].slot, 3u);
  // Player ids are separate from connection slots: the first player gets id 1 although the
  // connection is slot 3.
  EXPECT_EQ(out[0].message, shared::ServerMessage(server::Welcome{1}));
  EXPECT_EQ(out[1].message,
            shared::ServerMessage(server::Roster{{{1, "Alice", 1, shared::Class::Adventurer, 0}}}));
  auto sheet = shared::CharacterSheet::make_default();
  sheet.girl = true;
  EXPECT_EQ(out[2].message, shared::ServerMessage(server::Character{sheet}));

  const auto* alice = game.player(3);
  ASSERT_NE(alice, nullptr);
  EXPECT_EQ(alice->state.pos, zones()[0].s_marks.front());
  EXPECT_EQ(alice->state.hp, 100);
  EXPECT_EQ(alice->state.max_hp, 100);
  EXPECT_EQ(alice->state.level, 1);
  EXPECT_TRUE(alice->state.girl);
}

TEST_F(DevGameTest, AStartLevelMakesNewCharactersAtItWithTheirPointsToSpend) {
  game.join(0, user_data("Alice"));
  game.set_start_level(8);
  game.join(1, user_data("Bob"));
  // Same name and default key as slot 0, so this login takes over the level 1 character instead of
  // making one at level 8.
  game.join(2, user_data("Alice"));  // taking over keeps the character made before

  const auto* bob = game.player(1);
  ASSERT_NE(bob, nullptr);
  EXPECT_EQ(bob->sheet.level, 8);
  EXPECT_EQ(bob->sheet.xp, 0u);
  EXPECT_EQ(bob->sheet.points_left(), 4);
  EXPECT_EQ(bob->state.level, 8);
  EXPECT_EQ(bob->state.max_hp, bob->sheet.max_hp());
  // A higher start level raises maximum health, and the new character must begin with all of it,
  // not the 100 of level 1.
  EXPECT_EQ(bob->state.hp, bob->state.max_hp);
  EXPECT_GT(bob->state.max_hp, 100);
  ASSERT_NE(game.player(2), nullptr);
  EXPECT_EQ(game.player(2)->sheet.level, 1);

  // The start level is held between 1 and 30: asking for 0 gives 1, 30 stays 30, and 200 gives 30.
  for (const auto& [asked, made] : {std::pair{0, 1}, std::pair{30, 30}, std::pair{200, 30}}) {
    DevGame fresh{zones()};
    fresh.set_start_level(static_cast<std::uint8_t>(asked));
    fresh.join(0, user_data("Cora"));
    EXPECT_EQ(fresh.player(0)->sheet.level, made) << asked;
  }
}

TEST_F(DevGameTest, EveryoneOnlineGetsTheNewRosterWhenSomeoneArrivesOrLeaves) {
  game.join(0, user_data("Alice"));
  game.join(1, user_data("Bob"));
  const server::Roster both{
      {{1, "Alice", 1, shared::Class::Adventurer, 0}, {2, "Bob", 1, shared::Class::Adventurer, 0}}};
  const auto out = game.take_outgoing();
  // Alice has had a roster for her own arrival and another for Bob's, so only the last one lists
  // both.
  EXPECT_EQ(messages_of<server::Roster>(out, 0).back(), both);
  EXPECT_EQ(messages_of<server::Roster>(out, 1).back(), both);

  game.leave(0);
  const auto after = game.take_outgoing();
  // The one who left is sent nothing more, while Bob gets exactly one new roster without her.
  EXPECT_TRUE(messages_of<server::Roster>(after, 0).empty());
  EXPECT_EQ(messages_of<server::Roster>(after, 1),
            (std::vector<server::Roster>{{{{2, "Bob", 1, shared::Class::Adventurer, 0}}}}));
}

TEST_F(DevGameTest, BadLoginsAreRejectedWithAReasonAndDroppedLater) {
  auto long_name = user_data("Alice");
  // Byte 0 of the block holds the name's length and the name follows it, so this claims a longer
  // name than the field can hold.
  long_name[0] = 219;
  auto bad_utf8 = user_data("Alice");
  // The byte 0xFF never occurs in valid UTF-8, so the name can't be decoded whatever surrounds it.
  bad_utf8[2] = 0xFF;
  const struct {
    const char* what;
    login::UserData block;
    std::string reason;
  } cases[] = {
      {"old version", user_data("Alice", 29), dev_server::out_of_date_text},
      {"version 0", user_data("Alice", 0), dev_server::out_of_date_text},
      {"newer version", user_data("Alice", 31), dev_server::server_out_of_date_text},
      {"empty key", user_data("Alice", 30, login::Key{}), dev_server::bad_login_text},
      {"name length past its field", long_name, dev_server::bad_login_text},
      {"name not UTF-8", bad_utf8, dev_server::bad_login_text},
      {"empty name", user_data(""), "Name must be at least 2 characters."},
      {"bad character", user_data("Al!ce"), "Names can't contain '!'."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DevGame fresh(zones());
    fresh.join(0, c.block);
    // The refusal is the only message sent: no welcome and no roster, and the player is not
    // counted as online.
    EXPECT_EQ(fresh.take_outgoing(), (std::vector<Outgoing>{{0, server::Rejected{c.reason}}}));
    EXPECT_EQ(fresh.players_online(), 0u);
    // Input from a refused connection must be ignored without a reply, which the empty outgoing
    // list below confirms.
    fresh.receive(0, inputs_of({walk(1, 1)}));
    // Starts at 1, so it runs one tick fewer than the linger time. The connection must still be
    // open then and be dropped on the very next tick, which leaves the client time to receive the
    // reason.
    for (std::uint32_t t = 1; t < dev_server::rejected_linger_ticks; ++t) fresh.tick();
    EXPECT_TRUE(fresh.take_disconnects().empty());
    EXPECT_TRUE(fresh.take_outgoing().empty());
    fresh.tick();
    EXPECT_EQ(fresh.take_disconnects(), std::vector<std::size_t>{0});
  }
}

TEST_F(DevGameTest, ANameOnlineIsRefusedWithAnotherKeyAndTakenOverWithTheSame) {
  game.join(0, user_data("Alice"));
  game.receive(0, inputs_of({walk(1, 1), walk(2, 1)}));
  game.tick();
  // Copied after moving, so that the takeover below can be told apart from a new character
  // standing at the start point.
  const auto moved = game.player(0)->state;
  (void)game.take_outgoing();

  game.join(1, user_data("Alice", 30, key_of("Alice", "other")));
  EXPECT_EQ(game.take_outgoing(),
            (std::vector<Outgoing>{{1, server::Rejected{dev_server::name_taken_text}}}));

  game.join(2, user_data("Alice"));
  // The old connection is dropped at once, without the linger given to refused logins, and the new
  // one is welcomed with the same player id, 1.
  EXPECT_EQ(game.take_disconnects(), std::vector<std::size_t>{0});
  EXPECT_EQ(messages_of<server::Welcome>(game.take_outgoing(), 2),
            std::vector<server::Welcome>{{1}});
  ASSERT_EQ(game.player(0), nullptr);
  EXPECT_EQ(game.player(2)->state, moved);
  // The new client numbers its inputs afresh.
  game.receive(2, inputs_of({walk(1, 0, 1)}));
  game.tick();
  // The old connection had already reached input 2. Had its count been carried over, input 1 would
  // have been taken for a repeat and not acknowledged.
  EXPECT_EQ(only_snapshot(game.take_outgoing(), 2).ack, 1u);
}

TEST_F(DevGameTest, EachInputIsAppliedOnceInOrderAndTheSnapshotAcknowledgesIt) {
  game.join(0, user_data("Alice"));
  const auto start = game.player(0)->state;
  std::vector<shared::Input> sent;
  for (std::uint32_t seq = 1; seq <= 9; ++seq) {
    // Neighbouring inputs differ in direction: 1 gives (0, 1), 2 gives (1, -1) and 3 gives (-1,
    // 1). The cast comes before the subtraction because seq is unsigned, and 0 - 1 would wrap
    // around.
    sent.push_back(walk(seq, static_cast<std::int8_t>(seq % 3) - 1, seq % 2 ? 1 : -1));
  }
  // Inputs 5 and 7 also carry a dash and an attack, so the comparison covers more than plain
  // walking.
  sent[4].dash = true;
  sent[6].attack = true;
  (void)game.take_outgoing();

  // Overlapping batches, as the client sends them, one arriving late and out of order.
  game.receive(0, inputs_of({sent[0], sent[1], sent[2]}));
  // Inputs 1 to 3 arrive twice before the tick but must count once, so the state matches four
  // steps and not seven.
  game.receive(0, inputs_of({sent[0], sent[1], sent[2], sent[3]}));
  game.tick();
  auto snapshot = only_snapshot(game.take_outgoing(), 0);
  EXPECT_EQ(snapshot.ack, 4u);
  EXPECT_EQ(game.player(0)->state, stepped(start, {sent.begin(), sent.begin() + 4}));

  // Inputs 6 to 9 arrive before 5 does. Both batches come in ahead of the tick, so the game can
  // still put them in order and none is lost.
  game.receive(0, inputs_of({sent[5], sent[6], sent[7], sent[8]}));
  game.receive(0, inputs_of({sent[1], sent[2], sent[3], sent[4]}));
  game.tick();
  snapshot = only_snapshot(game.take_outgoing(), 0);
  EXPECT_EQ(snapshot.ack, 9u);
  const auto expected = stepped(start, sent);
  EXPECT_EQ(game.player(0)->state, expected);
  ASSERT_EQ(snapshot.players.size(), 1u);
  // Players are listed as id and state. The state sent must equal the one the server holds, as
  // that is what the client corrects itself to.
  EXPECT_EQ(snapshot.players[0], std::make_pair(std::uint64_t{1}, expected));
  EXPECT_EQ(snapshot.tick, 2u);
  EXPECT_EQ(snapshot.zone, 0u);

  // Already applied: resent inputs change nothing, and the ack stays.
  game.receive(0, inputs_of({sent[6], sent[7], sent[8]}));
  game.tick();
  EXPECT_EQ(only_snapshot(game.take_outgoing(), 0).ack, 9u);
  EXPECT_EQ(game.player(0)->state, expected);
}

TEST_F(DevGameTest, InputsPassedOverAreRecordedAsMissedAndNeverApplied) {
  using dev_server::MissedInputs;
  game.join(0, user_data("Alice"));
  game.join(1, user_data("Bob"));
  const auto start = game.player(0)->state;
  // Input 1 never arrives, so stepping 2 and 3 passes over it. Bob's inputs have no gap and must
  // leave no record.
  game.receive(0, inputs_of({walk(2, 1), walk(3, 1)}));
  game.receive(1, inputs_of({walk(1, 1)}));
  game.tick();
  game.receive(0, inputs_of({walk(6, 0, 1)}));
  // Inputs 4 and 5 come after 6 but before the tick, so they are still applied in order and not
  // counted as missed.
  game.receive(0, inputs_of({walk(4, -1), walk(5, -1)}));
  game.tick();
  // A record holds the connection slot, then the first and last number missed.
  EXPECT_EQ(game.missed_inputs(), (std::vector<MissedInputs>{{0, 1, 1}}));

  game.receive(0, inputs_of({walk(8, 0, 1)}));
  game.tick();
  // Input 7 arrives one tick after 8 was applied. Stepping it now would break the order, so it
  // stays missed, and the repeated 8 is ignored.
  game.receive(0, inputs_of({walk(7, -1), walk(8, 0, 1)}));
  game.tick();
  EXPECT_EQ(game.missed_inputs(), (std::vector<MissedInputs>{{0, 1, 1}, {0, 7, 7}}));
  EXPECT_EQ(game.player(0)->state, stepped(start, {walk(2, 1), walk(3, 1), walk(4, -1), walk(5, -1),
                                                   walk(6, 0, 1), walk(8, 0, 1)}));
}

TEST_F(DevGameTest, AFloodOfInputsIsBoundedAndSpreadOverTicks) {
  game.join(0, user_data("Alice"));
  const auto start = game.player(0)->state;
  std::vector<shared::Input> kept;
  // No tick runs while these arrive, so the queue fills up. The first max_pending_inputs are kept
  // and later ones are dropped, which is what kept records.
  for (std::uint32_t seq = 1; seq <= 1000; ++seq) {
    game.receive(0, inputs_of({walk(seq, 1)}));
    if (seq <= dev_server::max_pending_inputs) kept.push_back(walk(seq, 1));
  }
  (void)game.take_outgoing();
  game.tick();
  // A single tick applies no more than max_inputs_per_tick, so a client can't move further in a
  // tick by sending more.
  EXPECT_EQ(only_snapshot(game.take_outgoing(), 0).ack, dev_server::max_inputs_per_tick);

  // Once the queue has drained, new inputs are taken again.
  for (int t = 0; t < 20; ++t) game.tick();
  (void)game.take_outgoing();
  // The queue has had 21 ticks to empty, counting the one before the loop. A larger queue or a
  // smaller limit per tick may need a longer loop, or this input won't be reached in the next
  // tick.
  game.receive(0, inputs_of({walk(1001, 0, 1)}));
  kept.push_back(walk(1001, 0, 1));
  game.tick();
  EXPECT_EQ(only_snapshot(game.take_outgoing(), 0).ack, 1001u);
  // The dropped inputs appear as one range, ending just before 1001, the next number applied.
  EXPECT_EQ(game.missed_inputs(),
            (std::vector<dev_server::MissedInputs>{{0, dev_server::max_pending_inputs + 1, 1000}}));
  EXPECT_EQ(game.player(0)->state, stepped(start, kept));
}

TEST_F(DevGameTest, EachClientGetsItsZoneWithItsOwnAck) {
  game.join(0, user_data("Alice"));
  game.join(1, user_data("Bob"));
  game.receive(0, inputs_of({walk(1, 1), walk(2, 1), walk(3, 1)}));
  // Bob's numbering starts at 7 so that his acknowledgement can't be confused with Alice's 3.
  game.receive(1, inputs_of({walk(7, 0, 1)}));
  (void)game.take_outgoing();
  game.tick();
  const auto out = game.take_outgoing();
  const auto alice = only_snapshot(out, 0);
  const auto bob = only_snapshot(out, 1);
  EXPECT_EQ(alice.ack, 3u);
  EXPECT_EQ(bob.ack, 7u);
  // Both are in the same zone, so they get the same player list, ordered by id. Only the
  // acknowledgement is personal.
  EXPECT_EQ(alice.players, bob.players);
  ASSERT_EQ(alice.players.size(), 2u);
  EXPECT_EQ(alice.players[0].first, 1u);
  EXPECT_EQ(alice.players[1].first, 2u);
}

TEST_F(DevGameTest, TheLogNamesPlayersButNeverTheirKeys) {
  game.join(0, user_data("Alice"));
  // Version 29 is refused, so the three log lines are a login, a refusal and a departure.
  game.join(1, user_data("Bob", 29));
  game.leave(0);
  const auto lines = game.take_log();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("Alice"), std::string::npos);
  EXPECT_NE(lines[1].find(dev_server::out_of_date_text), std::string::npos);
  EXPECT_NE(lines[2].find("Alice"), std::string::npos);
  // Looks for the keys in hex form, including that of the refused login, as a line about a failure
  // could leak one too.
  for (const auto& line : lines) {
    EXPECT_EQ(line.find(login::key_to_hex(key_of("Alice"))), std::string::npos) << line;
    EXPECT_EQ(line.find(login::key_to_hex(key_of("Bob"))), std::string::npos) << line;
  }
}

// The door tile of a zone's exit that is first in reading order.
shared::Vec2 door_tile(const shared::Map& map, std::uint8_t door) {
  // The door must exist on the map, since front() on an empty list is undefined. Callers pass
  // doors of the zone they ask about.
  const auto tiles = map.tiles_of(shared::Tile::door(door));
  return shared::tile_centre(tiles.front().col, tiles.front().row);
}

TEST_F(DevGameTest, AStepOntoADoorLeadsToItsDestination) {
  for (std::uint8_t from = 0; from < zones().size(); ++from) {
    for (const auto& exit : zones()[from].exits) {
      SCOPED_TRACE(zones()[from].key + " door " + std::to_string(exit.door));
      DevGame fresh(zones());
      fresh.join(0, user_data("Alice"));
      auto& alice = *fresh.player(0);
      // The top level and both bosses beaten keep the level and boss conditions from holding her
      // back, so only the door links are tested.
      alice.sheet.level = 30;
      alice.sheet.beaten_bosses = {shared::MonsterKind::Troll, shared::MonsterKind::BoneDragon};
      alice.zone = from;
      alice.state.pos = door_tile(zones()[from], exit.door);
      // The input doesn't move her. Doors are checked as inputs are stepped, so one standing input
      // on the tile is enough.
      fresh.receive(0, inputs_of({walk(1, 0)}));
      fresh.tick();
      const auto to = *shared::zones::destination(zones(), from, exit.door);
      EXPECT_EQ(alice.zone, to.zone);
      // She appears at the arrival point belonging to the destination door, not at the zone's
      // start.
      EXPECT_EQ(alice.state.pos, *zones()[to.zone].arrival_point(to.door));
      EXPECT_EQ(only_snapshot(fresh.take_outgoing(), 0).zone, to.zone);
    }
  }
}

TEST_F(DevGameTest, OthersSeeTheTravellerLeaveTheirZone) {
  game.join(0, user_data("Alice"));
  game.join(1, user_data("Bob"));
  // The arrival point lies beside door 1, close enough for four steps to the right to reach it
  // within one tick.
  game.player(0)->state.pos = *zones()[0].arrival_point(1);
  (void)game.take_outgoing();
  game.receive(0, inputs_of({walk(1, 1), walk(2, 1), walk(3, 1), walk(4, 1)}));
  game.tick();
  const auto out = game.take_outgoing();
  const auto alice = only_snapshot(out, 0);
  // Taken from the same tick as the crossing, so Alice must never show up in both zones. Bob still
  // learns where she went from the roster.
  const auto bob = only_snapshot(out, 1);
  EXPECT_EQ(alice.zone, 1u);
  ASSERT_EQ(alice.players.size(), 1u);
  EXPECT_EQ(alice.players[0].first, 1u);
  EXPECT_EQ(bob.zone, 0u);
  ASSERT_EQ(bob.players.size(), 1u);
  EXPECT_EQ(bob.players[0].first, 2u);
  EXPECT_EQ(messages_of<server::Roster>(out, 1).back().players.at(0).zone, 1u);
}

TEST_F(DevGameTest, AZoneBehindABossOpensOnceTheBossIsBeaten) {
  game.join(0, user_data("Alice"));
  auto& alice = *game.player(0);
  // Level 30 rules out a refusal for being too low, so the notice can only be about the boss.
  alice.sheet.level = 30;
  alice.zone = 3;
  alice.state.pos = door_tile(zones()[3], 2);
  (void)game.take_outgoing();
  game.receive(0, inputs_of({walk(1, 0)}));
  game.tick();
  EXPECT_EQ(alice.zone, 3u);
  EXPECT_EQ(messages_of<server::Notice>(game.take_outgoing(), 0),
            std::vector<server::Notice>{{"Defeat the Cave Troll to enter Sunken Crypt."}});

  // Handing in the troll quest counts as beating it.
  alice.sheet.finished_quests = {*shared::quests::id_from_key("the_cave_troll")};
  // After a refusal she has to leave the door and step on it again. The two walks go in separate
  // ticks, four steps off and four back.
  game.receive(0, inputs_of({walk(2, 0, 1), walk(3, 0, 1), walk(4, 0, 1), walk(5, 0, 1)}));
  game.tick();
  game.receive(0, inputs_of({walk(6, 0, -1), walk(7, 0, -1), walk(8, 0, -1), walk(9, 0, -1)}));
  game.tick();
  EXPECT_EQ(alice.zone, 4u);
}

TEST_F(DevGameTest, ADoorAboveThePlayersLevelSaysSoOnceAndKeepsThePlayer) {
  game.join(0, user_data("Alice"));
  auto& alice = *game.player(0);
  alice.zone = 1;
  alice.state.pos = door_tile(zones()[1], 2);
  (void)game.take_outgoing();
  // Two inputs on the door tile must give one notice, not one per input. Alice is still level 1,
  // below the 5 that is asked for.
  game.receive(0, inputs_of({walk(1, 0), walk(2, 0)}));
  game.tick();
  EXPECT_EQ(alice.zone, 1u);
  EXPECT_EQ(messages_of<server::Notice>(game.take_outgoing(), 0),
            std::vector<server::Notice>{{"You need to be level 5 to enter Wolf Den."}});

  // Off the door and back on: asked again.
  game.receive(0, inputs_of({walk(3, 0, 1), walk(4, 0, 1), walk(5, 0, 1), walk(6, 0, 1)}));
  game.tick();
  game.receive(0, inputs_of({walk(7, 0, -1), walk(8, 0, -1), walk(9, 0, -1), walk(10, 0, -1)}));
  game.tick();
  // Exactly one more notice: stepping off resets the reminder, and standing there again does not
  // repeat it.
  EXPECT_EQ(messages_of<server::Notice>(game.take_outgoing(), 0).size(), 1u);
}

TEST_F(DevGameTest, ARecallTakesThePlayerToTownUnlessTheyMove) {
  game.join(0, user_data("Alice"));
  (void)game.take_outgoing();
  // Answered straight away, without a tick, because she is already in town.
  game.receive(0, shared::client::Recall{true});
  EXPECT_EQ(messages_of<server::Notice>(game.take_outgoing(), 0),
            std::vector<server::Notice>{{dev_server::in_town_text}});

  auto& alice = *game.player(0);
  alice.zone = 1;
  alice.state.pos = shared::tile_centre(40, 16);
  // Without monsters nothing can interrupt the recall, so only her own movement is tested.
  game.zone(1).monsters.clear();
  game.receive(0, shared::client::Recall{true});
  game.receive(0, inputs_of({walk(1, 1)}));
  game.tick();
  EXPECT_EQ(alice.state.recall, 0);

  game.receive(0, shared::client::Recall{true});
  // No inputs are sent here, so the recall counts game ticks and not the player's steps. It must
  // finish within recall_steps ticks and end at the start point.
  for (std::uint32_t t = 0; t < dev_server::recall_steps; ++t) game.tick();
  EXPECT_EQ(alice.zone, 0u);
  EXPECT_EQ(alice.state.pos, game.start_point());
}

TEST_F(DevGameTest, TheRecordOfRequestsIsBounded) {
  game.join(0, user_data("Alice"));
  // Goes ten past the limit. The newest request must survive, so older ones are what gets dropped.
  for (std::size_t i = 0; i < dev_server::max_recorded_requests + 10; ++i) {
    game.receive(0, shared::client::SetPvp{i % 2 == 0});
  }
  EXPECT_LE(game.requests().size(), dev_server::max_recorded_requests);
  // The last index is the limit plus 9, which is odd, and so sends false, only while the limit is
  // even. An odd limit would need true here.
  EXPECT_EQ(game.requests().back().message, shared::ClientMessage(shared::client::SetPvp{false}));
}

}  // namespace

namespace {

using namespace dev_server_test;

// The crowd of a busy town after ten seconds, as one client sees it.
shared::Snapshot busy_town_after_ten_seconds(DevGame& game) {
  game.fill_busy_zone();
  game.join(1, user_data("Alice"));
  std::vector<Outgoing> out;
  for (int i = 0; i < 300; ++i) {
    game.tick();
    // Outgoing messages are taken each tick and overwritten, so only the last tick's remain and
    // exactly one snapshot is left to read.
    out = game.take_outgoing();
  }
  return only_snapshot(out, 1);
}

TEST(DevGameBusy, TheCrowdWalksOnOpenGroundUnhurtAndTheSameEachRun) {
  DevGame game{zones()};
  const auto snapshot = busy_town_after_ten_seconds(game);
  // Fifty scripted players plus Alice, who takes no part in the walking.
  ASSERT_EQ(snapshot.players.size(), 51u);
  EXPECT_EQ(snapshot.monsters.size(), 120u);
  const auto& town = zones()[0];
  for (const auto& [id, state] : snapshot.players) {
    // Tests the player's whole box and not just its centre, so a walker whose edge overlaps a wall
    // also fails.
    EXPECT_FALSE(town.box_hits_wall(state.pos.x, state.pos.y, shared::player_half_size)) << id;
    EXPECT_EQ(state.hp, state.max_hp) << id;
  }
  DevGame again{zones()};
  // A second game must reach an identical snapshot, so the crowd's behaviour can't depend on the
  // clock or on unseeded randomness.
  EXPECT_EQ(busy_town_after_ten_seconds(again), snapshot);
}

TEST(DevGameBusy, AScriptedPlayersNameIsTaken) {
  DevGame game{zones()};
  game.fill_busy_zone();
  // The name has two spaces and must match the scripted player's exactly. Those players hold their
  // names like real ones, so the login is refused and not treated as a takeover.
  game.join(0, user_data("Walker  7"));
  const auto rejected = messages_of<server::Rejected>(game.take_outgoing(), 0);
  ASSERT_EQ(rejected.size(), 1u);
  EXPECT_EQ(rejected.front().reason, dev_server::name_taken_text);
}

}  // namespace
