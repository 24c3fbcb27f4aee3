// What a steady frame in game puts on the wire: one datagram for each packet the channel layer
// has to send, and no more. Each channel's messages of a frame share one batch packet, and the
// acknowledgement of what came in is a packet of its own, so a frame that sends inputs sends two
// datagrams and a frame that only acknowledges sends one; no keep-alive joins them while payloads
// flow.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

#include "client_ext/frame.hpp"
#include "client_ext/net_client.hpp"
#include "client_fixture.hpp"
#include "testkit/server_peer.hpp"
#include "transport/netcode_packet.hpp"

namespace {

using client_ext::Clock;
using transport::SocketAddress;

constexpr std::uint64_t my_id = 7;

class SteadyFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    auto listening =
        testkit::ServerPeer::listen(SocketAddress::ipv4(127, 0, 0, 1, 0), client_test::unix_now());
    ASSERT_TRUE(listening) << listening.error();
    peer.emplace(std::move(*listening));
    node.set_clock([this] { return now; });
    ASSERT_TRUE(client_test::start_loopback_connection(node, *peer, sent_types));
    for (int i = 0; i < 100 && !(node.state().connected() && peer->is_connected(0)); ++i) {
      frame(1.0 / 60);
      peer->update(1.0 / 60);
      peer->flush();
    }
    ASSERT_TRUE(peer->is_connected(0));
    peer->send(0, shared::server::Welcome{my_id});
    for (int i = 0; i < 60 && !node.is_in_game(); ++i) {
      server_tick();
      frame(1.0 / 60);
    }
    ASSERT_TRUE(node.is_in_game());
  }

  // The server's tick: a snapshot of the zone, acknowledging the inputs it has seen.
  void server_tick() {
    shared::Snapshot snapshot;
    snapshot.tick = ++tick;
    snapshot.ack = node.state().input_seq;
    snapshot.players.push_back({my_id, client_ext::default_player_state()});
    peer->send(0, shared::server::Snapshot{snapshot});
    peer->update(1.0 / 30);
    peer->flush();
  }

  // The datagrams the node sent in one frame of `seconds`.
  std::size_t frame(double seconds) {
    now += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    const auto before = sent_types.size();
    node.process(seconds);
    return sent_types.size() - before;
  }

  std::optional<testkit::ServerPeer> peer;
  client_ext::NetClient node;
  Clock::time_point now = Clock::time_point{} + std::chrono::hours(1);
  std::vector<std::uint8_t> sent_types;
  std::uint32_t tick = 0;
};

TEST_F(SteadyFrame, SendsOneDatagramPerPacketTheChannelLayerHasReady) {
  struct Case {
    const char* what;
    double seconds;  // from an input step that has just run
    bool request;
    std::size_t datagrams;
  };
  const Case cases[] = {
      {"no input step: the acknowledgement alone", 1.0 / 60, false, 1},
      {"one input step: its inputs and the acknowledgement", 1.0 / 30, false, 2},
      {"three input steps share one batch", 3.0 / 30, false, 2},
      {"a request travels in a batch of its own channel", 1.0 / 30, true, 3},
  };
  const auto steady_from = sent_types.size();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server_tick();
    frame(1.0 / 30);  // an input step runs, so that the next frame starts on a step boundary
    node.state().step_accumulator = 0;
    if (c.request) {
      client_ext::send_request(node.state(), shared::client::Chat{.text = "hello"});
    }
    EXPECT_EQ(frame(c.seconds), c.datagrams);
  }
  for (auto i = steady_from; i < sent_types.size(); ++i) {
    EXPECT_EQ(sent_types[i], transport::netcode::PacketType::Payload);
  }
}

}  // namespace
