/*
 * Runs the player's input in fixed steps on a local copy of the player, sends it to the server,
 * and works out which two snapshots everything else is drawn between. The setters only store what
 * is held; run_input_steps uses it up one step at a time and keeps each input in input_history
 * until reconcile replays those the server has not yet counted. For drawing, advance_render_clock
 * has to set the render tick before interpolation_window can give a window, and
 * update_window_matches keeps the pairing of its snapshots for matches_for to hand out.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

#include "client_ext/frame.hpp"
#include "client_ext/net_client.hpp"

namespace client_ext {
namespace {

// Gives -1, 0 or 1 without negating v, so the smallest integer works too: -7 gives 0 - 1 = -1.
std::int8_t sign(std::int32_t v) { return static_cast<std::int8_t>((v > 0) - (v < 0)); }

// Both snapshots mostly list things in the same order, so the same place is tried first; the
// rest are looked up among the older entries sorted by id, where a server's choice of order or
// ids cannot make the lookup slower.
template <class T, class IdOf>
std::vector<std::uint32_t> match_by_id(const std::vector<T>& older, const std::vector<T>& newer,
                                       IdOf id_of) {
  // Runs parallel to newer and holds places in older; an id that older lacks keeps no_match.
  std::vector<std::uint32_t> matches(newer.size(), no_match);
  bool all_in_place = true;
  for (std::size_t i = 0; i < newer.size(); ++i) {
    if (i < older.size() && std::invoke(id_of, older[i]) == std::invoke(id_of, newer[i])) {
      matches[i] = static_cast<std::uint32_t>(i);
    } else {
      all_in_place = false;
    }
  }
  // Skips the sort in the usual case: older ids 5, 7, 9 against newer ids 5, 7 end here.
  if (all_in_place) return matches;
  using Id = std::decay_t<std::invoke_result_t<IdOf, const T&>>;
  std::vector<std::pair<Id, std::uint32_t>> by_id;
  by_id.reserve(older.size());
  for (std::size_t i = 0; i < older.size(); ++i) {
    by_id.emplace_back(std::invoke(id_of, older[i]), static_cast<std::uint32_t>(i));
  }
  std::ranges::sort(by_id);  // equal ids by place, so the first of them leads
  for (std::size_t i = 0; i < newer.size(); ++i) {
    if (matches[i] != no_match) continue;
    const Id id = std::invoke(id_of, newer[i]);
    // Place 0 sorts before or equal to every entry with this id, so the search lands on the first
    // of them. Older ids 7, 3, 7 sort to (3,1), (7,0), (7,2), and looking for 7 finds place 0. For
    // an absent id it lands on a larger one or the end, hence both checks below.
    const auto found = std::ranges::lower_bound(by_id, std::pair<Id, std::uint32_t>{id, 0});
    if (found != by_id.end() && found->first == id) matches[i] = found->second;
  }
  return matches;
}

std::array<std::size_t, 3> counts(const shared::Snapshot& snapshot) {
  return {snapshot.players.size(), snapshot.monsters.size(), snapshot.shots.size()};
}

// Whether matches made earlier are those of this window, and so index within its snapshots.
bool fits(const WindowMatches& matches, const Window& window) {
  // The serials tell which snapshots were compared; the equal counts keep the stored places within
  // both lists.
  return matches.older_serial == window.older_serial &&
         matches.newer_serial == window.newer_serial &&
         matches.older_counts == counts(*window.older) &&
         matches.newer_counts == counts(*window.newer);
}

// Builds the input of one step and uses up the latches, so a button tapped and released between
// two steps still acts in exactly one, while a held button acts in each. The rising seq is what
// reconcile compares with the server's ack.
shared::Input next_input(NetClientState& state) {
  shared::Input input = state.held_input;
  input.seq = ++state.input_seq;
  input.attack = state.held_input.attack || state.attack_latch;
  input.dash = state.held_input.dash || state.dash_latch;
  input.ability = state.pending_ability;
  state.attack_latch = false;
  state.dash_latch = false;
  state.pending_ability = 0;
  return input;
}

// Repeats the latest inputs in each message because the channel may lose some; a later message
// then still carries them. The min keeps the subtraction from wrapping while the history is short.
// The connection has to be set.
void send_inputs(NetClientState& state) {
  const auto& history = state.input_history;
  const auto first = history.size() - std::min(history.size(), inputs_per_message);
  shared::client::Inputs message;
  message.inputs.assign(history.begin() + static_cast<std::ptrdiff_t>(first), history.end());
  state.connection->channel.send_message(transport::channel::unreliable_channel,
                                         shared::wire::encode(shared::ClientMessage(message)));
}

void run_one_step(NetClientState& state) {
  state.step_accumulator -= input_step;
  const auto input = next_input(state);
  // Kept before the step changes the prediction, since local_player blends from this state to the
  // new one.
  state.previous_state = state.predicted_state;
  shared::step_player(state.predicted_state, input, state.map());
  // Must come before send_inputs, which reads the newest input from the history. An input dropped
  // by the cap can no longer be replayed.
  state.input_history.push_back(input);
  while (state.input_history.size() > input_history_cap) state.input_history.pop_front();
  send_inputs(state);
}

}  // namespace

void set_input(NetClientState& state, std::int32_t dx, std::int32_t dy, bool attack, bool dash) {
  state.held_input.dx = sign(dx);
  state.held_input.dy = sign(dy);
  state.held_input.attack = attack;
  state.held_input.dash = dash;
  // Only set here and cleared by next_input, so a later call with false cannot lose a press that
  // no step has seen.
  state.attack_latch = state.attack_latch || attack;
  state.dash_latch = state.dash_latch || dash;
}

void set_aim(NetClientState& state, float angle, float distance) {
  const shared::Vec2 direction{std::cos(angle), std::sin(angle)};
  state.held_input.aim = static_cast<std::uint16_t>(shared::aim_from_vector(direction));
  // NaN compares false both ways and so ends up as the smallest distance.
  const float limited = distance >= 1.0f ? std::min(distance, 65535.0f) : 1.0f;
  // The cast drops the fraction, and the limits make the value fit 16 bits: 300.7 becomes 300 and
  // 70000 becomes 65535.
  state.held_input.aim_dist = static_cast<std::uint16_t>(limited);
}

void use_ability(NetClientState& state, std::int32_t slot) {
  // A slot below 1 withdraws the waiting ability and one above 4 counts as 4; the last call before
  // a step wins.
  state.pending_ability = slot < 1 ? 0 : static_cast<std::uint8_t>(std::min(slot, 4));
}

void run_input_steps(NetClientState& state, float delta) {
  // The cap bounds how many steps one long frame can run; time beyond it is dropped. What is left
  // under a whole step carries over to the next call.
  state.step_accumulator = std::min(state.step_accumulator + delta, step_accumulator_cap);
  while (state.step_accumulator >= input_step) run_one_step(state);
}

// Starts from the server's state and runs the inputs after ack on top of it. With ack 12 and
// inputs 11 to 15 in the history, 11 and 12 are dropped and 13, 14 and 15 are replayed.
void reconcile(NetClientState& state, const shared::PlayerState& server_state, std::uint32_t ack) {
  auto& history = state.input_history;
  history.erase(std::remove_if(history.begin(), history.end(),
                               [ack](const shared::Input& input) { return input.seq <= ack; }),
                history.end());
  auto replayed = server_state;
  for (const auto& input : history) shared::step_player(replayed, input, state.map());
  state.predicted_state = replayed;
}

void advance_render_clock(NetClientState& state, double delta, Clock::time_point now) {
  if (state.snapshots.empty() || !state.last_snapshot_time) return;
  const double elapsed = std::chrono::duration<double>(now - *state.last_snapshot_time).count();
  const double newest = state.snapshots.back().tick;
  // Where the clock should be, in ticks. If tick_rate were 20 and the delay 2, a newest tick of
  // 100 received 0.05 s ago would give 100 + 1 - 2 = 99.
  const double target = newest + elapsed * tick_rate - interpolation_delay;
  if (!state.render_tick) {
    state.render_tick = target;
    return;
  }
  const double guess = *state.render_tick + delta * tick_rate;
  if (std::fabs(target - guess) > clock_jump) {
    state.render_tick = target;
  } else {
    // Closes only a share of the gap each frame, so uneven arrival of snapshots does not make
    // motion jerk; a gap beyond clock_jump is crossed at once.
    state.render_tick = guess + (target - guess) * clock_correction;
  }
}

// The window points into state.snapshots, so it must not be kept once that list changes.
std::optional<Window> interpolation_window(const NetClientState& state) {
  if (state.snapshots.empty() || !state.render_tick) return std::nullopt;
  const double clock = *state.render_tick;
  const auto& snapshots = state.snapshots;
  // The newest snapshot gets the accepted count itself: with 50 accepted and 4 held, they are 47,
  // 48, 49 and 50.
  const auto serial = [&](std::size_t i) {
    return state.snapshots_accepted - (snapshots.size() - 1 - i);
  };
  for (std::size_t i = 0; i + 1 < snapshots.size(); ++i) {
    const auto& a = snapshots[i];
    const auto& b = snapshots[i + 1];
    // A pair with equal ticks cannot pass this test, so the division has no zero below it. Ticks
    // 100 and 104 with the clock at 101 give t = 0.25.
    if (a.tick <= clock && clock < b.tick) {
      const auto t = (clock - a.tick) / static_cast<double>(b.tick - a.tick);
      return Window{&a, &b, static_cast<float>(t), serial(i), serial(i + 1)};
    }
  }
  // Reached with a single snapshot or a clock outside the held ticks: the newest one stands in for
  // both ends.
  const std::size_t last = snapshots.size() - 1;
  return Window{&snapshots.back(), &snapshots.back(), 1.0f, serial(last), serial(last)};
}

WindowMatches match_window(const Window& window) {
  const auto& older = *window.older;
  const auto& newer = *window.newer;
  return WindowMatches{
      .older_serial = window.older_serial,
      .newer_serial = window.newer_serial,
      .older_counts = counts(older),
      .newer_counts = counts(newer),
      .players = match_by_id(older.players, newer.players, [](const auto& p) { return p.first; }),
      .monsters = match_by_id(older.monsters, newer.monsters, &shared::MonsterView::id),
      .shots = match_by_id(older.shots, newer.shots, &shared::ShotView::id),
  };
}

// The result may refer to fallback, so the caller has to keep that alive as long as it reads the
// matches.
const WindowMatches& matches_for(const NetClientState& state, const Window& window,
                                 WindowMatches& fallback) {
  if (state.window_matches && fits(*state.window_matches, window)) return *state.window_matches;
  fallback = match_window(window);
  return fallback;
}

// Pairs again only when the window has moved to other snapshots; frames within the same pair reuse
// the lists.
void update_window_matches(NetClientState& state) {
  const auto window = interpolation_window(state);
  if (!window) {
    state.window_matches.reset();
  } else if (!state.window_matches || !fits(*state.window_matches, *window)) {
    state.window_matches = match_window(*window);
  }
}

float step_fraction(const NetClientState& state) {
  return std::clamp(state.step_accumulator / input_step, 0.0f, 1.0f);
}

// The namespace is spelled out because the plain name would find this method instead of the free
// function.
void NetClient::set_input(std::int32_t dx, std::int32_t dy, bool attack, bool dash) {
  client_ext::set_input(state_, dx, dy, attack, dash);
}

void NetClient::set_aim(float angle, float distance) {
  client_ext::set_aim(state_, angle, distance);
}

void NetClient::use_ability(std::int32_t slot) { client_ext::use_ability(state_, slot); }

}  // namespace client_ext
