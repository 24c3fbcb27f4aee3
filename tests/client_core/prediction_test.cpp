/*
 * Checks the client's own side of the timing: turning held controls into numbered inputs,
 * replaying them on top of server states, and running the render clock that picks the two
 * snapshots to draw between. Inputs are produced at 30 steps a second from uneven frame times,
 * kept in a history, and trimmed when the server acknowledges them. The render clock follows the
 * snapshots' arrival times at a delay of three ticks. Times are passed in by the tests, so no
 * result depends on how fast they run.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "client_ext/frame.hpp"
#include "client_fixture.hpp"

namespace {

using client_ext::Clock;
using client_test::InGameClient;

// Gives the inputs of the last Inputs message queued since the previous call, or none. It drains
// the client's outgoing messages, so what earlier messages held cannot be asked for again.
std::vector<shared::Input> sent_inputs(InGameClient& client) {
  std::vector<shared::Input> newest;
  for (const auto& message : client.sent()) {
    if (const auto* inputs = std::get_if<shared::client::Inputs>(&message)) newest = inputs->inputs;
  }
  return newest;
}

TEST(HeldControls, KeepSignsLatchPressesAndLimitTheAim) {
  client_ext::NetClientState state;
  client_ext::set_input(state, 5, -3, false, false);
  EXPECT_EQ(state.held_input.dx, 1);
  EXPECT_EQ(state.held_input.dy, -1);
  // The press is released before any step has run. The latch keeps it, so a tap shorter than a
  // step still reaches the server, while the held value follows the control.
  client_ext::set_input(state, 0, 0, true, true);
  client_ext::set_input(state, 0, 0, false, false);
  EXPECT_TRUE(state.attack_latch);
  EXPECT_TRUE(state.dash_latch);
  EXPECT_FALSE(state.held_input.attack);

  // Distances are cut down to whole numbers and kept within 1 to 65535, so 12.9 becomes 12. A
  // value that is not a number becomes 1.
  const std::pair<float, std::uint16_t> distances[] = {
      {0.0f, 1}, {-5.0f, 1}, {100000.0f, 65535}, {12.9f, 12}, {std::nanf(""), 1}};
  for (const auto& [distance, held] : distances) {
    client_ext::set_aim(state, 0.0f, distance);
    EXPECT_EQ(state.held_input.aim_dist, held) << distance;
  }
  // A full turn is 65536 units, so a quarter turn is 16384.
  client_ext::set_aim(state, 3.14159265f / 2, 10.0f);
  EXPECT_EQ(state.held_input.aim, 16384);

  const std::pair<std::int32_t, std::uint8_t> slots[] = {{0, 0}, {-2, 0}, {1, 1}, {4, 4}, {9, 4}};
  for (const auto& [slot, pending] : slots) {
    client_ext::use_ability(state, slot);
    EXPECT_EQ(state.pending_ability, pending) << slot;
  }
}

TEST(InputSteps, ComeThirtyASecondAndNoMoreThanEightAFrame) {
  InGameClient client;
  auto& state = client.node.state();
  // Half a second is worth 15 steps, but only 8 run. The other 7 are discarded and not carried
  // over, as the empty accumulator shows, so a long stall does not cause a burst of steps in later
  // frames.
  client_ext::run_input_steps(state, 0.5f);
  EXPECT_EQ(state.input_seq, 8u);
  EXPECT_NEAR(state.step_accumulator, 0.0f, 1e-6f);
  EXPECT_EQ(state.input_history.size(), 8u);

  std::vector<std::uint32_t> produced;
  for (int frame = 0; frame < 3; ++frame) {
    const auto before = state.input_seq;
    // A step takes about 0.0333 s. The first frame gathers 0.02 and runs none, the second reaches
    // 0.04 and runs one, and the third has about 0.0267 and runs none.
    client_ext::run_input_steps(state, 0.02f);
    produced.push_back(state.input_seq - before);
  }
  EXPECT_EQ(produced, (std::vector<std::uint32_t>{0, 1, 0}));
}

TEST(InputSteps, SendTheNewestFourWithLatchesAndAbilityUsedOnce) {
  InGameClient client;
  auto& state = client.node.state();
  client_ext::set_input(state, 1, 0, true, false);
  client_ext::set_input(state, 1, 0, false, false);
  client_ext::use_ability(state, 2);
  client_ext::run_input_steps(state, 1.0f / 30);
  auto inputs = sent_inputs(client);
  ASSERT_EQ(inputs.size(), 1u);
  EXPECT_TRUE(inputs[0].attack);
  EXPECT_EQ(inputs[0].ability, 2);
  EXPECT_EQ(inputs[0].dx, 1);

  // The small extra time keeps float rounding from leaving the accumulator just short of a step.
  // These five steps bring the sequence to 6, so the message holds inputs 3 to 6.
  for (int i = 0; i < 5; ++i) client_ext::run_input_steps(state, 1.0f / 30 + 1e-5f);
  inputs = sent_inputs(client);
  ASSERT_EQ(inputs.size(), 4u);
  EXPECT_EQ(inputs.front().seq, state.input_seq - 3);
  EXPECT_EQ(inputs.back().seq, state.input_seq);
  // The first step used up the latch and the ability, so later inputs must not repeat them.
  EXPECT_FALSE(inputs.back().attack);
  EXPECT_EQ(inputs.back().ability, 0);
}

TEST(InputSteps, HistoryKeepsTheNewestHundredAndTwenty) {
  InGameClient client;
  auto& state = client.node.state();
  // Twenty frames of up to eight steps give about 160 inputs, well past the 120 that are kept.
  for (int i = 0; i < 20; ++i) client_ext::run_input_steps(state, 8.0f / 30);
  EXPECT_EQ(state.input_history.size(), 120u);
  EXPECT_EQ(state.input_history.back().seq, state.input_seq);
}

TEST(Reconciliation, ReplaysOnlyWhatTheServerHasNotApplied) {
  InGameClient client;
  auto& state = client.node.state();
  client_ext::set_input(state, 1, 0, false, false);
  client_ext::run_input_steps(state, 6.0f / 30 + 1e-4f);
  ASSERT_EQ(state.input_seq, 6u);

  auto server = client_ext::default_player_state();
  server.pos = {1232, 240};
  // Acknowledging input 4 drops inputs 1 to 4. Inputs 5 and 6 are applied again on top of the
  // server's state, which the loop below works out independently with the shared step function.
  client_ext::reconcile(state, server, 4);
  ASSERT_EQ(state.input_history.size(), 2u);
  auto expected = server;
  for (const auto& input : state.input_history) shared::step_player(expected, input, state.map());
  EXPECT_EQ(state.predicted_state, expected);

  client_ext::reconcile(state, server, 6);
  EXPECT_TRUE(state.input_history.empty());
  // With nothing left to replay, the prediction is exactly the server's state.
  EXPECT_EQ(state.predicted_state, server);
}

class RenderClock : public ::testing::Test {
 protected:
  // Without a player id the snapshots would be dropped and the clock would have nothing to follow.
  RenderClock() { state.my_id = 1; }

  void add(std::uint32_t tick, Clock::time_point at) {
    shared::Snapshot s;
    s.tick = tick;
    client_ext::apply_snapshot(state, s, at);
  }

  client_ext::NetClientState state;
  Clock::time_point t0 = Clock::time_point{} + std::chrono::hours(1);
};

TEST_F(RenderClock, StartsThreeTicksBehindAndEasesTowardsTheTarget) {
  add(100, t0);
  client_ext::advance_render_clock(state, 0.0f, t0 + std::chrono::milliseconds(100));
  // A tenth of a second after tick 100 is three ticks on, less the three of delay, so the clock
  // starts at 100.
  EXPECT_FLOAT_EQ(*state.render_tick, 100.0f + 0.1f * 30 - 3);

  // One frame later the guess runs on with the frame time and is pulled 5 % of the way.
  const float before = *state.render_tick;
  client_ext::advance_render_clock(state, 0.1f, t0 + std::chrono::milliseconds(300));
  const float guess = before + 0.1f * 30;
  const float target = 100.0f + 0.3f * 30 - 3;
  // The clock at 100 runs on to a guess of 103 while the target is 106, so a pull of 5 % gives
  // 103.15.
  EXPECT_FLOAT_EQ(*state.render_tick, guess + (target - guess) * 0.05f);

  // The target is now 157, more than 50 ticks ahead. A gap that large is jumped at once, since
  // easing would take many frames to close it.
  client_ext::advance_render_clock(state, 0.0f, t0 + std::chrono::seconds(2));
  EXPECT_FLOAT_EQ(*state.render_tick, 100.0f + 60 - 3);
}

// Snapshots every other tick, 15 a second, and frames 60 a second: the clock moves half a tick a
// frame and the window a quarter of the way between two snapshots, however high the ticks are
// (a 32-bit float cannot add half a tick past 2^24).
TEST_F(RenderClock, MovesByEachFrameAtAnyTick) {
  for (const std::uint32_t first : {1000u, (1u << 24) + 1000, 4'000'000'000u}) {
    SCOPED_TRACE(first);
    state = {};
    state.my_id = 1;
    const auto frame = std::chrono::nanoseconds(1'000'000'000) / 60;
    double previous_clock = 0;
    float previous_t = 0;
    for (int f = 0; f < 120; ++f) {
      const auto at = t0 + f * frame;
      // A snapshot comes every fourth frame, two ticks after the one before: frame 4 brings first
      // + 2.
      if (f % 4 == 0) add(first + static_cast<std::uint32_t>(f / 2), at);
      client_ext::advance_render_clock(state, 1.0f / 60, at);
      const double clock = *state.render_tick;
      const auto window = client_ext::interpolation_window(state);
      ASSERT_TRUE(window);
      if (f >= 1) {
        EXPECT_NEAR(clock - previous_clock, 0.5, 1e-3) << "frame " << f;
      }
      // The clock starts three ticks before the first snapshot and gains half a tick a frame, so
      // it takes six frames to come between two snapshots.
      if (f >= 6) {
        ASSERT_NE(window->older, window->newer) << "frame " << f;
        EXPECT_EQ(window->newer->tick - window->older->tick, 2u);
      }
      if (f >= 7) {
        // Adding 1 before taking the remainder handles the move to the next pair of snapshots,
        // where t falls from 0.75 to 0: -0.75 + 1 is again 0.25.
        EXPECT_NEAR(std::fmod(window->t - previous_t + 1.0f, 1.0f), 0.25f, 1e-3f) << "frame " << f;
      }
      previous_clock = clock;
      previous_t = window->t;
    }
  }
}

TEST_F(RenderClock, WindowPicksTheSnapshotsAroundTheClock) {
  EXPECT_FALSE(client_ext::interpolation_window(state));
  add(100, t0);
  state.render_tick = 50.0f;
  auto window = client_ext::interpolation_window(state);
  ASSERT_TRUE(window);
  EXPECT_EQ(window->older, window->newer);
  // A single snapshot serves as both ends of the window.
  EXPECT_EQ(window->t, 1.0f);

  add(102, t0);
  add(104, t0);
  state.render_tick = 101.5f;
  window = client_ext::interpolation_window(state);
  EXPECT_EQ(window->older->tick, 100u);
  EXPECT_EQ(window->newer->tick, 102u);
  // The clock at 101.5 is 1.5 of the 2 ticks past snapshot 100, so t is 0.75.
  EXPECT_FLOAT_EQ(window->t, 0.75f);

  state.render_tick = 99.0f;
  window = client_ext::interpolation_window(state);
  // A clock behind the oldest snapshot has no pair around it, and the window falls back to the
  // newest one, 104, not the nearest.
  EXPECT_EQ(window->older->tick, 104u);
  EXPECT_EQ(window->newer->tick, 104u);
}

}  // namespace
