#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>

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

// A scripted player behind a bad network: 100 ms round trip, 20 ms jitter and 5 % loss each
// way, everything on one simulated clock.
class Soak : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = dev_server::DevServer::start(0, [](const std::string&) {});
    ASSERT_TRUE(started) << started.error();
    server = std::make_unique<dev_server::DevServer>(std::move(*started));

    netsim::Settings settings;
    settings.forward = transport::SocketAddress::ipv4(127, 0, 0, 1, server->port());
    settings.conditions.delay = 50ms;
    settings.conditions.jitter = 20ms;
    settings.conditions.loss = 5;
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
    if (s.input_seq != 0) predicted_after[s.input_seq] = {s.zone_version, s.predicted_state};
  }

  // The server's state of this player in the newest snapshot, when the node predicted the
  // input it reflects.
  void check_agreement() {
    const auto& s = node.state();
    if (s.snapshots.empty() || !s.my_id || !s.in_game) return;
    const auto& newest = s.snapshots.back();
    if (newest.tick == last_checked_tick) return;
    last_checked_tick = newest.tick;
    const auto predicted = predicted_after.find(newest.ack);
    if (predicted == predicted_after.end()) return;
    // A zone change moves the player by the server's hand; predictions start over after it.
    if (predicted->second.first != s.zone_version) return;
    for (const auto& [id, state] : newest.players) {
      if (id != *s.my_id) continue;
      EXPECT_EQ(state, predicted->second.second) << "input " << newest.ack;
      ++agreements;
    }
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
  // By input: the zone version when it was predicted, and the state it led to.
  std::map<std::uint32_t, std::pair<std::uint64_t, shared::PlayerState>> predicted_after;
  std::uint32_t last_checked_tick = 0;
  int agreements = 0;
  int said = 0;
};

TEST_F(Soak, StaysConnectedDeliversEveryRequestOnceAndKeepsThePredictionRight) {
  for (int i = 0; i < 30 * 10 && !node.is_in_game(); ++i) frame();
  ASSERT_TRUE(node.is_in_game());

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
  EXPECT_GT(agreements, frames / 2);
  EXPECT_GT(proxy->stats(netsim::Direction::ToServer).dropped, 0u);
}

}  // namespace
