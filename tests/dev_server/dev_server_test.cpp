// The dev server on real loopback UDP: in-process with the client's own transport, and as the
// built program.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server.hpp"
#include "shared/zones.hpp"
#include "testkit/program.hpp"
#include "transport/channel.hpp"
#include "transport/netcode_transport.hpp"
#include "transport/udp_socket.hpp"

namespace {

namespace nc = transport::netcode;
namespace server = shared::server;
using transport::SocketAddress;

// Tests the dev server over loopback UDP from a client's side. A test client logs in on
// construction, and each frame moves bytes from the transport through the channel into a list of
// decoded messages, then sends what is queued. The tests poll that list until a condition holds,
// so they wait for results instead of counting packets. Two tests hold the server in process, one
// on its own thread and one ticked by hand; the others start the built program, and the busy one
// reads the port from its output line. The frame length below is both the time reported to the
// client and the real pause between frames.
constexpr double frame_seconds = 0.01;

// The client's side as the library runs it: netcode transport, channel endpoint, codec.
struct TestClient {
  std::unique_ptr<nc::ClientTransport> transport;
  transport::channel::Endpoint channel;
  // Decoded messages in the order they were drained, never erased. first() and newest_snapshot()
  // return pointers into this vector, so a later frame that adds a message can leave them
  // dangling; copy what must last.
  std::vector<shared::ServerMessage> received;

  // Binds port 0, so the system picks a free client port and tests don't collide. The password key
  // is made from name and password together, and travels in the user data of the connection
  // parameters.
  TestClient(const SocketAddress& server_address, const std::string& name) {
    nc::ConnectionParameters parameters;
    parameters.protocol_id = nc::game_protocol_id;
    parameters.client_id = 1234;
    parameters.server_address = server_address;
    parameters.user_data = shared::login::name_to_user_data(
        name, shared::login::password_key(name, "secret"), 30, false);
    auto socket = std::make_unique<transport::UdpSocket>(
        transport::UdpSocket::bind(SocketAddress::ipv4(127, 0, 0, 1, 0)).value());
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    transport = std::make_unique<nc::ClientTransport>(
        nc::ClientTransport::create(now, parameters, std::move(socket)).value());
  }

  // False once the connection has ended.
  bool frame() {
    // The channel's clock moves on before the transport hands it new packets. The cast turns 0.01
    // seconds as a double into the channel's own duration type.
    channel.update(std::chrono::duration_cast<transport::channel::Duration>(
        std::chrono::duration<double>(frame_seconds)));
    // Returns before draining, so messages that came with the update that ended the connection are
    // not added to `received`.
    if (!transport->update(frame_seconds, channel)) return false;
    for (const auto id :
         {shared::wire::reliable_ordered_channel, shared::wire::unreliable_channel}) {
      // Several messages can be waiting after one update, so each channel is read until it is
      // empty. Bytes that don't decode are skipped without a failure.
      while (auto bytes = channel.receive_message(id)) {
        if (auto message = shared::wire::decode<shared::ServerMessage>(*bytes)) {
          received.push_back(std::move(*message));
        }
      }
    }
    (void)transport->send_packets(channel);
    // Sleeping as long as the time reported above keeps the client's clock close to real time,
    // which a server on another thread or in another process runs by.
    std::this_thread::sleep_for(std::chrono::duration<double>(frame_seconds));
    return true;
  }

  // Queues the message in the channel; it leaves when the next frame() calls send_packets.
  void send(const shared::ClientMessage& message) {
    channel.send_message(shared::wire::channel_for(message), shared::wire::encode(message));
  }

  // The oldest message of one type, or null when none has come yet.
  template <class T>
  const T* first() const {
    for (const auto& m : received) {
      if (const auto* found = std::get_if<T>(&m)) return found;
    }
    return nullptr;
  }

  // Searches from the back, so the latest snapshot received wins. It is null before the first one;
  // conditions that dereference it unchecked must run after a wait that has seen a snapshot.
  const shared::Snapshot* newest_snapshot() const {
    for (auto it = received.rbegin(); it != received.rend(); ++it) {
      if (const auto* found = std::get_if<server::Snapshot>(&*it)) return &found->snapshot;
    }
    return nullptr;
  }
};

// Checks the condition before each frame and once more when the frames run out or the connection
// ends, so waiting for a disconnect also works. 500 frames of 0.01 seconds give about five
// seconds.
template <class Done>
bool run_until(TestClient& client, Done done, int max_frames = 500) {
  for (int i = 0; i < max_frames; ++i) {
    if (done()) return true;
    if (!client.frame()) return done();
  }
  return done();
}

TEST(DevServerLoopback, AClientLogsInWalksAndIsDisconnectedWhenTheServerStops) {
  // The log callback appends here while the server's thread runs, so the test reads the lines only
  // after joining that thread.
  std::vector<std::string> lines;
  // Port 0 asks for any free port; port() then tells which one the client must connect to.
  auto dev = dev_server::DevServer::start(0, [&](const std::string& l) { lines.push_back(l); });
  ASSERT_TRUE(dev.has_value()) << dev.error();
  ASSERT_NE(dev->port(), 0);
  std::atomic<bool> stop{false};
  std::thread loop([&] { dev->run(stop); });

  TestClient client(SocketAddress::ipv4(127, 0, 0, 1, dev->port()), "Alice");
  // Needs the welcome as well as a snapshot that already holds a player, whichever arrives first,
  // because the checks below use both.
  const auto in_game = [&] {
    const auto* snapshot = client.newest_snapshot();
    return client.first<server::Welcome>() && snapshot && !snapshot->players.empty();
  };
  EXPECT_TRUE(run_until(client, in_game));
  ASSERT_NE(client.first<server::Welcome>(), nullptr);
  const auto id = client.first<server::Welcome>()->id;
  ASSERT_NE(client.first<server::Roster>(), nullptr);
  EXPECT_EQ(client.first<server::Roster>()->players.at(0).name, "Alice");
  EXPECT_NE(client.first<server::Character>(), nullptr);

  shared::client::Inputs walk;
  // Four steps to the right in one message, numbered from 1, so an ack of 4 below means the last
  // of them was taken.
  for (std::uint32_t seq = 1; seq <= 4; ++seq) {
    shared::Input input;
    input.seq = seq;
    input.dx = 1;
    walk.inputs.push_back(input);
  }
  client.send(walk);
  EXPECT_TRUE(run_until(client, [&] { return client.newest_snapshot()->ack == 4; }));
  const auto zones = shared::zones::load_all();
  const auto& town = zones[0];
  // Works out the expected state with the shared step function: the same four inputs, from the
  // town's first mark, at level 1 with 100 health. The server must arrive at exactly this state,
  // not merely near it.
  shared::PlayerState start;
  start.pos = town.s_marks.front();
  start.hp = start.max_hp = 100;
  start.level = 1;
  for (const auto& input : walk.inputs) shared::step_player(start, input, town);
  EXPECT_EQ(client.newest_snapshot()->players.front(), std::make_pair(id, start));

  // The client runs no frames until the server's thread has ended, so the news of the disconnect
  // must already have been sent when run() returns.
  stop = true;
  loop.join();
  EXPECT_TRUE(run_until(
      client, [&] { return client.transport->status() == nc::ConnectionStatus::Disconnected; },
      100));
  // Connect, login and leaving make at least three lines. The last is taken with back(), so
  // further lines in between do no harm.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_TRUE(lines[0].starts_with("connect on slot 0 from 127.0.0.1:")) << lines[0];
  EXPECT_EQ(lines[1], "login on slot 0: Alice is player " + std::to_string(id));
  EXPECT_EQ(lines.back(), "left: Alice (player " + std::to_string(id) + ") on slot 0");
}

// The server's last step before a stop is its send, which also reads: a client whose goodbye
// arrives there must still be logged leaving.
TEST(DevServerLoopback, AClientThatLeavesDuringTheLastSendIsLoggedLeaving) {
  std::vector<std::string> lines;
  auto dev = dev_server::DevServer::start(0, [&](const std::string& l) { lines.push_back(l); });
  ASSERT_TRUE(dev.has_value()) << dev.error();
  TestClient client(SocketAddress::ipv4(127, 0, 0, 1, dev->port()), "Alice");
  // Client and server take turns on one thread, so the test decides exactly when the server reads
  // its socket.
  for (int i = 0; i < 500 && !client.first<server::Welcome>(); ++i) {
    ASSERT_TRUE(client.frame());
    dev->tick();
  }
  ASSERT_NE(client.first<server::Welcome>(), nullptr);
  const auto id = client.first<server::Welcome>()->id;

  client.transport->disconnect();
  // There is no tick after the goodbye: flush() stands for the last send before a stop, and
  // shut_down() must still log the leaving.
  dev->peer().flush();
  dev->shut_down();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "left: Alice (player " + std::to_string(id) + ") on slot 0");
}

TEST(DevServerProgram, SaysWhereItListensAndStopsCleanlyOnASignal) {
  for (const int signal : {SIGINT, SIGTERM}) {
    testkit::Program program(DEV_SERVER_PROGRAM, {"--port", "0"});
    ASSERT_TRUE(program.started());
    const auto line = program.read_line(5);
    ASSERT_TRUE(line.starts_with("listening on 127.0.0.1:")) << line;
    // The printed port must be the one really bound, not the 0 that was asked for.
    EXPECT_NE(line, "listening on 127.0.0.1:0");
    program.send_signal(signal);
    // Exit status 0 shows that the program handled the signal and returned, rather than being
    // killed by it.
    EXPECT_EQ(program.wait_for_exit(), 0);
  }
}

TEST(DevServerProgram, BusyFillsTheArrivalZoneWithWalkingPlayersAndMonsters) {
  testkit::Program program(DEV_SERVER_PROGRAM, {"--busy", "--port", "0"});
  ASSERT_TRUE(program.started());
  const auto line = program.read_line(5);
  ASSERT_TRUE(line.starts_with("listening on 127.0.0.1:")) << line;
  const auto port = static_cast<std::uint16_t>(std::stoi(line.substr(line.rfind(':') + 1)));

  TestClient client(SocketAddress::ipv4(127, 0, 0, 1, port), "Alice");
  const auto seen = [&] {
    const auto* snapshot = client.newest_snapshot();
    return client.first<server::Welcome>() && snapshot && snapshot->players.size() > 1;
  };
  ASSERT_TRUE(run_until(client, seen));
  // A copy, because the frames run below add to `received` and could move the snapshot a pointer
  // refers to.
  const auto first = *client.newest_snapshot();
  const auto id = client.first<server::Welcome>()->id;
  EXPECT_EQ(first.zone, 0);
  // Fifty walkers and Alice, who is counted exactly once by the check below.
  EXPECT_EQ(first.players.size(), 51u);
  EXPECT_EQ(std::ranges::count_if(first.players, [&](const auto& p) { return p.first == id; }), 1);
  EXPECT_EQ(first.monsters.size(), 120u);
  const auto* roster = client.first<server::Roster>();
  ASSERT_NE(roster, nullptr);
  EXPECT_EQ(roster->players.size(), 51u);
  EXPECT_EQ(roster->players.front().name, "Walker 1");

  // Within a second the crowd has moved, and nobody has been hurt.
  ASSERT_TRUE(run_until(client, [&] { return client.newest_snapshot()->tick > first.tick + 30; }));
  const auto later = *client.newest_snapshot();
  ASSERT_EQ(later.players.size(), first.players.size());
  std::size_t moved = 0;
  // Compares by index, which relies on both snapshots listing the same players in the same order;
  // the id check confirms it, and the size check above keeps the index in range.
  for (std::size_t i = 0; i < later.players.size(); ++i) {
    const auto& [before_id, before] = first.players[i];
    const auto& [after_id, after] = later.players[i];
    EXPECT_EQ(before_id, after_id);
    EXPECT_EQ(after.hp, after.max_hp);
    if (before.pos != after.pos) ++moved;
  }
  // Alice sends no inputs, so at most 50 can have moved. The bound leaves room for ten walkers
  // found where they were before.
  EXPECT_GE(moved, 40u);
  EXPECT_EQ(later.monsters.size(), 120u);
}

TEST(DevServerProgram, RefusesArgumentsItDoesNotKnow) {
  // Covers a missing value, a value that isn't a number, a port too large for 16 bits, an unknown
  // option and refused levels. "5x" catches a parser that stops after the leading digits.
  for (const auto& args : std::vector<std::vector<std::string>>{{"--port"},
                                                                {"--port", "x"},
                                                                {"--port", "70000"},
                                                                {"--host", "1"},
                                                                {"--start-level", "0"},
                                                                {"--start-level", "31"},
                                                                {"--start-level", "5x"}}) {
    testkit::Program program(DEV_SERVER_PROGRAM, args);
    ASSERT_TRUE(program.started());
    EXPECT_EQ(program.wait_for_exit(), 2) << args.front();
  }
}

}  // namespace
