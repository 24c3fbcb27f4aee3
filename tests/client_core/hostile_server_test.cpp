// The node against a server on loopback that the test drives packet by packet: what a broken or
// hostile server can make the client do, and what it must not.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "client_ext/frame.hpp"
#include "client_ext/net_client.hpp"
#include "client_fixture.hpp"
#include "testkit/server_peer.hpp"
#include "transport/channel.hpp"
#include "transport/netcode_packet.hpp"

namespace {

using client_ext::Clock;
using transport::SocketAddress;

namespace channel = transport::channel;
namespace server = shared::server;

constexpr double frame_seconds = 1.0 / 30;
constexpr std::uint64_t my_id = 7;

using client_test::start_loopback_connection;
using client_test::unix_now;

class HostileServer : public ::testing::Test {
 protected:
  // A fresh server and a node connected to it, replacing any earlier pair.
  void connect() {
    sent_types.clear();
    auto listening = testkit::ServerPeer::listen(SocketAddress::ipv4(127, 0, 0, 1, 0), unix_now());
    ASSERT_TRUE(listening) << listening.error();
    peer.emplace(std::move(*listening));
    node.set_clock([this] { return now; });
    ASSERT_TRUE(start_loopback_connection(node, *peer, sent_types));
    for (int i = 0; i < 100 && !(node.state().connected() && peer->is_connected(0)); ++i) frame();
    ASSERT_TRUE(node.state().connected());
    ASSERT_TRUE(peer->is_connected(0));
  }

  // One frame of the node, then one of the server.
  void frame() {
    now +=
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(frame_seconds));
    node.process(frame_seconds);
    peer->update(frame_seconds);
    peer->flush();
  }

  // Welcomed and in game at `tick`, with the render clock running.
  void enter_game(std::uint32_t tick) {
    shared::Snapshot snapshot;
    snapshot.tick = tick;
    snapshot.players.push_back({my_id, client_ext::default_player_state()});
    peer->send(0, server::Welcome{my_id});
    peer->flush();
    frame();
    peer->send(0, server::Snapshot{snapshot});
    peer->flush();
    for (int i = 0; i < 30 && !node.is_in_game(); ++i) frame();
    ASSERT_TRUE(node.is_in_game());
    ASSERT_TRUE(node.state().render_tick);
  }

  std::size_t disconnects_sent() const {
    return static_cast<std::size_t>(std::count(sent_types.begin(), sent_types.end(),
                                               transport::netcode::PacketType::Disconnect));
  }

  std::optional<testkit::ServerPeer> peer;
  client_ext::NetClient node;
  Clock::time_point now = Clock::time_point{} + std::chrono::hours(1);
  std::vector<std::uint8_t> sent_types;
};

// However the channel layer fails, the netcode connection must not outlive it: the server
// would hold the player until its timeout.
TEST_F(HostileServer, AChannelLayerFailureTellsTheServerOnceAndEndsTheConnection) {
  struct Case {
    const char* what;
    std::function<void()> fail;
    channel::Disconnect reason;
  };
  const Case cases[] = {
      {"a payload the channel layer cannot read",
       [this] {
         const std::uint8_t unreadable[] = {5};
         ASSERT_TRUE(peer->netcode().send_payload(0, unreadable));
         peer->flush();
       },
       {channel::Disconnect::Kind::PacketNotRead, channel::PacketError::InvalidPacketType}},
      {"a request past the reliable channel's memory between frames",
       [this] {
         const std::vector<std::uint8_t> huge(channel::channel_memory_limit + 1);
         node.state().connection->channel.send_message(channel::reliable_ordered_channel, huge);
       },
       {channel::Disconnect::Kind::SendChannelFailed,
        {},
        channel::reliable_ordered_channel,
        channel::ChannelError::MemoryExhausted}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    connect();
    ASSERT_FALSE(HasFatalFailure());
    c.fail();
    ASSERT_FALSE(HasFatalFailure());
    node.process(frame_seconds);
    EXPECT_EQ(disconnects_sent(), 1u);
    EXPECT_TRUE(node.has_lost_connection());
    EXPECT_EQ(node.state().connection->channel.disconnect_reason(), c.reason);
    EXPECT_EQ(node.state().connection->transport.status(),
              transport::netcode::ConnectionStatus::Disconnected);

    for (int i = 0; i < 10; ++i) frame();
    EXPECT_EQ(disconnects_sent(), 1u);
    EXPECT_FALSE(peer->is_connected(0)) << "the server still holds the player";
    node.leave_server();
    EXPECT_EQ(disconnects_sent(), 1u);
  }
}

// A server can stamp events with any tick; one far past where the render clock goes must not
// wait, or memory grows with every such event for as long as the connection lives.
TEST_F(HostileServer, EventsStampedFarAheadOfTheSnapshotsAreReleasedAtOnce) {
  connect();
  ASSERT_FALSE(HasFatalFailure());
  enter_game(1000);
  ASSERT_FALSE(HasFatalFailure());
  constexpr std::uint32_t messages = 6;
  constexpr std::uint32_t per_message = 20000;
  for (std::uint32_t m = 0; m < messages; ++m) {
    const shared::GameEvent regrew = shared::event::Regrew{shared::target::Monster{m}, {}};
    peer->send(0, server::Events{0xFFFFFFF0u, std::vector<shared::GameEvent>(per_message, regrew)});
  }
  std::size_t taken = 0;
  std::size_t most_held = 0;
  for (int i = 0; i < 600 && taken < messages * per_message; ++i) {
    frame();
    most_held = std::max(most_held, node.state().pending_events.size());
    taken += node.take_events().size();
  }
  EXPECT_EQ(taken, messages * per_message);
  EXPECT_EQ(most_held, 0u);
  EXPECT_TRUE(node.is_in_game());
}

}  // namespace
