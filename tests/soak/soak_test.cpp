#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>

#include "client_ext/frame.hpp"
#include "client_ext/net_client.hpp"
#include "proxy.hpp"
#include "server.hpp"
#include "transport/udp_socket.hpp"

namespace {

using namespace std::chrono_literals;
using client_ext::Clock;

int soak_seconds() {
  const char* text = std::getenv("SOAK_SECONDS");
  const int seconds = text ? std::atoi(text) : 0;
  return seconds > 0 ? seconds : 120;
}

// One direction's spoiling; both directions get the same.
struct Network {
  const char* name;
  std::chrono::milliseconds delay;
  std::chrono::milliseconds jitter;
  double loss;
  double duplication;
};

std::ostream& operator<<(std::ostream& out, const Network& network) { return out << network.name; }

// What the node predicted after one input.
struct Prediction {
  std::uint64_t zone_version = 0;
  std::uint32_t base_ack = 0;  // of the snapshot the prediction was replayed from
  shared::PlayerState state{};
};

// A scripted player behind a bad network, everything on one simulated clock.
class Soak : public ::testing::TestWithParam<Network> {
 protected:
  void SetUp() override {
    auto started = dev_server::DevServer::start(0, [](const std::string&) {});
    ASSERT_TRUE(started) << started.error();
    server = std::make_unique<dev_server::DevServer>(std::move(*started));

    const auto& network = GetParam();
    netsim::Settings settings;
    settings.forward = transport::SocketAddress::ipv4(127, 0, 0, 1, server->port());
    settings.conditions.delay = network.delay;
    settings.conditions.jitter = network.jitter;
    settings.conditions.loss = network.loss;
    settings.conditions.duplication = network.duplication;
    settings.seed = 2026;
    auto proxy_opened = netsim::Proxy::open(settings, [this] { return elapsed; });
    ASSERT_TRUE(proxy_opened) << proxy_opened.error();
    proxy = std::make_unique<netsim::Proxy>(std::move(*proxy_opened));
    // The client's token names the address it dials: the proxy's.
    server->peer().netcode().add_public_address(
        transport::SocketAddress::ipv4(127, 0, 0, 1, proxy->port()));

    node.set_clock([this] { return Clock::time_point{} + 1h + elapsed; });
    auto socket = transport::UdpSocket::bind(transport::SocketAddress::ipv4(0, 0, 0, 0, 0));
    ASSERT_TRUE(socket);
    const client_ext::Login login{transport::SocketAddress::ipv4(127, 0, 0, 1, proxy->port()),
                                  "Soaker", shared::login::password_key("soaker", "secret"), false};
    ASSERT_TRUE(client_ext::start_connection(
        node.state(), login, std::make_unique<transport::UdpSocket>(std::move(*socket)),
        std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::system_clock::now().time_since_epoch())));
  }

  void frame() {
    constexpr auto step = 33'340us;
    elapsed += step;
    proxy->service(0ns);
    node.process(std::chrono::duration<double>(step).count());
    proxy->service(0ns);
    if (elapsed >= next_server_tick) {
      server->tick();
      next_server_tick += 33'333'333ns;
    }
    proxy->service(0ns);
    const auto& s = node.state();
    if (s.input_seq != 0 && !s.snapshots.empty()) {
      predicted_after[s.input_seq] = {s.zone_version, s.snapshots.back().ack, s.predicted_state};
    }
  }

  // True when the server passed over an input after `base_ack`, up to `ack`: a prediction
  // replayed from `base_ack` then stepped with an input the server never applied.
  bool missed_between(std::uint32_t base_ack, std::uint32_t ack) const {
    const auto& missed = server->game().missed_inputs();
    return std::any_of(missed.begin(), missed.end(), [&](const dev_server::MissedInputs& m) {
      return m.slot == my_slot && m.first <= ack && m.last > base_ack;
    });
  }

  // The server's state of this player in the newest snapshot against what the node predicted
  // after the input it acknowledges: equal unless an input in between never reached the
  // server. After such a loss, agreement must come back within `recovery_ticks`.
  void check_agreement() {
    const auto& s = node.state();
    if (s.snapshots.empty() || !s.my_id || !s.in_game) return;
    const auto& newest = s.snapshots.back();
    if (newest.tick == last_checked_tick) return;
    last_checked_tick = newest.tick;
    const auto predicted = predicted_after.find(newest.ack);
    if (predicted == predicted_after.end()) return;
    // A zone change moves the player by the server's hand; predictions start over after it.
    if (predicted->second.zone_version != s.zone_version) return;
    const auto own = std::find_if(newest.players.begin(), newest.players.end(),
                                  [&](const auto& entry) { return entry.first == *s.my_id; });
    if (own == newest.players.end()) return;
    if (missed_between(predicted->second.base_ack, newest.ack)) {
      ++excluded;
      if (!disagreeing_since) disagreeing_since = newest.tick;
      EXPECT_LE(newest.tick - *disagreeing_since, recovery_ticks())
          << "no agreement since tick " << *disagreeing_since;
      return;
    }
    EXPECT_EQ(own->second, predicted->second.state)
        << "input " << newest.ack << " replayed from " << predicted->second.base_ack;
    ++compared;
    disagreeing_since.reset();
  }

  // Server ticks from the first state that missed an input until one that agrees again: the
  // news of the loss travels to the node and its next prediction back, each leg at worst delay
  // plus jitter, with a second's room for lost snapshots and inputs.
  std::uint32_t recovery_ticks() const {
    const auto& network = GetParam();
    const auto worst_leg = network.delay + network.jitter;
    return static_cast<std::uint32_t>((2 * worst_leg + 1s) / 33'333'333ns);
  }

  // Walks a small square in the town, swinging now and then, and says one numbered line a
  // second.
  void play(int frame_number) {
    static constexpr std::int32_t turns[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    const auto* turn = turns[(frame_number / 45) % 4];
    node.set_input(turn[0], turn[1], frame_number % 20 == 0, false);
    if (frame_number % 30 == 0 && node.is_in_game()) {
      node.say("", "", "soak " + std::to_string(said++));
    }
  }

  client_ext::NetClient node;
  std::unique_ptr<dev_server::DevServer> server;
  std::unique_ptr<netsim::Proxy> proxy;
  std::chrono::nanoseconds elapsed{0};
  std::chrono::nanoseconds next_server_tick{0};
  std::size_t my_slot = 0;
  std::map<std::uint32_t, Prediction> predicted_after;  // by input
  std::uint32_t last_checked_tick = 0;
  std::optional<std::uint32_t> disagreeing_since;  // tick of the first state that missed an input
  int compared = 0;
  int excluded = 0;
  int said = 0;
};

TEST_P(Soak, StaysConnectedDeliversEveryRequestOnceAndKeepsThePredictionRight) {
  for (int i = 0; i < 30 * 10 && !node.is_in_game(); ++i) frame();
  ASSERT_TRUE(node.is_in_game());
  ASSERT_EQ(server->game().players_online(), 1u);
  ASSERT_TRUE(server->game().player(my_slot));
  ASSERT_EQ(server->game().player(my_slot)->id, node.state().my_id);

  const int frames = soak_seconds() * 30;
  for (int i = 0; i < frames; ++i) {
    play(i);
    frame();
    check_agreement();
    ASSERT_FALSE(node.has_lost_connection()) << "after " << i << " frames";
    if (HasFailure()) return;
  }
  node.set_input(0, 0, false, false);
  for (int i = 0; i < 90; ++i) frame();

  std::vector<std::string> heard;
  for (const auto& request : server->game().requests()) {
    if (const auto* chat = std::get_if<shared::client::Chat>(&request.message)) {
      heard.push_back(chat->text);
    }
  }
  ASSERT_EQ(heard.size(), static_cast<std::size_t>(said));
  for (int i = 0; i < said; ++i) EXPECT_EQ(heard[i], "soak " + std::to_string(i));
  RecordProperty("compared", compared);
  RecordProperty("excluded", excluded);
  RecordProperty("missed_runs", static_cast<int>(server->game().missed_inputs().size()));
  // On the worst path lost and bunched snapshots leave fewer than half the ticks to check.
  EXPECT_GT(compared, frames / 3);
  EXPECT_GT(proxy->stats(netsim::Direction::ToServer).dropped, 0u);
}

INSTANTIATE_TEST_SUITE_P(Networks, Soak,
                         ::testing::Values(Network{"Delay50Loss5", 50ms, 20ms, 5, 0},
                                           Network{"Delay300Loss25Dup25", 300ms, 100ms, 25, 25}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
