/*
 * Drives the NetClient node through the engine host, calling its methods by name with Variants,
 * against a real dev server in the same process. The fixture starts the server on a local port,
 * loads the extension and adds the node to the tree. Neither side runs by itself: step() gives the
 * node one frame and then the server one tick, and a test that wants one side silent moves only
 * the other. Most tests log in first and then compare what the node answers with the server's own
 * game.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/host.hpp"
#include "server.hpp"
#include "shared/login.hpp"

namespace {

using engine::Host;
using engine::Variant;

class HostSession : public ::testing::Test {
 protected:
  void SetUp() override {
    // Port 0 lets the system pick a free port, so runs side by side don't collide; address() asks
    // the server which one it got.
    auto started = dev_server::DevServer::start(0, [](const std::string&) {});
    ASSERT_TRUE(started) << started.error();
    server = std::make_unique<dev_server::DevServer>(std::move(*started));
    auto loaded = Host::load(CLIENT_EXT_CONFIG, false);
    ASSERT_TRUE(loaded) << loaded.error();
    host = std::move(*loaded);
    node = *host->instantiate("NetClient");
    ASSERT_TRUE(host->add_to_tree(node));
  }

  // A failed call is recorded and answered with an empty Variant, so the test goes on. ASSERT
  // can't be used here because the function returns a value.
  Variant call(const std::string& method, std::vector<Variant> args = {}) {
    auto result = host->call(node, method, std::move(args));
    EXPECT_TRUE(result) << method;
    return result ? *result : Variant();
  }
  bool flag(const std::string& method) {
    const auto value = call(method).as<bool>();
    EXPECT_TRUE(value.has_value()) << method << " did not answer a bool";
    return value.value_or(false);
  }

  std::string address() const { return "127.0.0.1:" + std::to_string(server->port()); }
  // The key is derived from the name as well as the password, so it has to be made for the name
  // the server will see.
  std::string key_for(const std::string& name) {
    return shared::login::key_to_hex(shared::login::password_key(name, "secret"));
  }

  // One frame of the node and one tick of the server, as if both ran at 30 per second.
  void step() {
    // With the frame first, what the node sends can be handled by the tick of the same step, and
    // the answer is read in the next frame.
    host->frame(1.0 / 30);
    server->tick();
  }
  // The condition is tried before each step, so one that already holds costs nothing, and once
  // more after the last. The default of 300 steps stands for 10 seconds of game time.
  bool step_until(const std::function<bool()>& done, int limit = 300) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      step();
    }
    return done();
  }
  void log_in(const std::string& name) {
    ASSERT_EQ(call("connect_to_server", {address(), name, key_for(name), false}), Variant(true));
    ASSERT_TRUE(step_until([&] { return flag("is_in_game"); }));
  }

  std::unique_ptr<dev_server::DevServer> server;
  // Declared after the server, so it is destroyed first and the node goes while the server still
  // exists.
  std::unique_ptr<Host> host;
  engine::ObjectId node = 0;
};

TEST_F(HostSession, LogsInAndReachesTheGame) {
  // The name is padded but the key is made for "Ada", so the login works only if the spaces are
  // removed on the way.
  ASSERT_EQ(call("connect_to_server", {address(), "  Ada  ", key_for("Ada"), true}), Variant(true));
  EXPECT_TRUE(flag("is_connecting"));
  ASSERT_TRUE(step_until([&] { return flag("is_in_game"); }));
  EXPECT_GE(call("get_my_id").as<std::int64_t>().value_or(0), 1);
  EXPECT_EQ(call("get_character_version"), Variant(2));
  EXPECT_EQ(call("get_rejected_reason"), Variant(""));
  EXPECT_EQ(server->game().player(0)->name, "Ada");
  EXPECT_TRUE(server->game().player(0)->sheet.girl);
  EXPECT_TRUE(host->output_texts(engine::OutputLine::Kind::Error).empty());
}

TEST_F(HostSession, RefusedLoginShowsTheServersReasonAndThenTheLoss) {
  // The key has the full 64 digits, so the node takes it and the refusal has to come from the
  // server.
  ASSERT_EQ(call("connect_to_server", {address(), "Ada", std::string(64, '0'), false}),
            Variant(true));
  ASSERT_TRUE(step_until([&] { return call("get_rejected_reason") != Variant(""); }));
  EXPECT_EQ(call("get_rejected_reason"), Variant(dev_server::bad_login_text));
  EXPECT_FALSE(flag("is_in_game"));
  EXPECT_TRUE(step_until([&] { return flag("has_lost_connection"); }));
  // Asked again after the loss, since the reason must stay readable once the connection is gone.
  EXPECT_EQ(call("get_rejected_reason"), Variant(dev_server::bad_login_text));
}

TEST_F(HostSession, RefusesUnusableAddressesWithAWarning) {
  EXPECT_EQ(call("connect_to_server", {"127.0.0.1", "Ada", key_for("Ada"), false}), Variant(false));
  EXPECT_EQ(host->output_texts(engine::OutputLine::Kind::Warning),
            std::vector<std::string>{"could not understand server address '127.0.0.1'"});
  // One digit short of 64, so the node refuses it by itself and never starts connecting.
  EXPECT_EQ(call("connect_to_server", {address(), "Ada", std::string(63, 'a'), false}),
            Variant(false));
  EXPECT_FALSE(flag("is_connecting"));
}

TEST_F(HostSession, RequestsReachTheServerOnceEachAndInOrder) {
  log_in("Ada");
  call("buy", {4});
  call("say", {"group", "", "hello"});
  call("sell", {2, 0});
  // 999 is no item the request can carry, so the node sends nothing for it: five calls make four
  // requests.
  call("buy", {999});
  call("set_pvp", {true});
  for (int i = 0; i < 30; ++i) step();
  const auto& requests = server->game().requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(
      requests[0].message,
      shared::ClientMessage(shared::client::Buy{shared::ItemKind(shared::ItemKind::Value(4))}));
  EXPECT_EQ(requests[1].message,
            shared::ClientMessage(shared::client::Chat{shared::ChatChannel::Group, "", "hello"}));
  // A count of 0 arrives as 1.
  EXPECT_EQ(requests[2].message, shared::ClientMessage(shared::client::Sell{2, 1}));
  EXPECT_EQ(requests[3].message, shared::ClientMessage(shared::client::SetPvp{true}));
}

TEST_F(HostSession, EventsWaitForTheRenderClock) {
  log_in("Ada");
  for (int i = 0; i < 10; ++i) step();
  const auto due = server->game().current_tick() + 15;
  shared::event::Regrew regrew{shared::target::Player{1}, {3, 4}};
  // Sent straight through the peer to slot 0, past the game, so the test alone decides the tick
  // the event is due.
  server->peer().send(0, shared::server::Events{due, {regrew}});
  int frames = 0;
  std::size_t taken = 0;
  while (taken == 0 && frames < 60) {
    step();
    ++frames;
    taken = call("take_events").as<engine::Array>().value_or(engine::Array()).size();
  }
  EXPECT_EQ(taken, 1u);
  // The event waits for the render clock, three ticks behind the newest snapshot; time the
  // frames really take moves that clock on a little, so a slow machine sees it a few frames early.
  EXPECT_GE(frames, 12);
  // On paper the wait is 18 frames, 15 ticks until the event is due and three more for the render
  // clock's delay; the bounds leave room on both sides.
  EXPECT_LE(frames, 25);
}

TEST_F(HostSession, LosingTheServerLeavesTheStateReadable) {
  log_in("Ada");
  const auto id = call("get_my_id");
  server->shut_down();
  server.reset();
  // step() would use the server that was just destroyed, so only the host is moved on, in frames
  // of one second.
  for (int i = 0; i < 20 && !flag("has_lost_connection"); ++i) host->frame(1.0);
  EXPECT_TRUE(flag("has_lost_connection"));
  EXPECT_FALSE(flag("is_in_game"));
  EXPECT_EQ(call("get_my_id"), id);
  EXPECT_EQ(call("get_character_version"), Variant(2));
}

TEST_F(HostSession, ASilentServerTimesOut) {
  log_in("Ada");
  // The server still exists but is never ticked, so it sends nothing. The node must hold on
  // through 14 seconds of silence and give up by 17.
  for (int i = 0; i < 14; ++i) host->frame(1.0);
  EXPECT_FALSE(flag("has_lost_connection"));
  for (int i = 0; i < 3; ++i) host->frame(1.0);
  EXPECT_TRUE(flag("has_lost_connection"));
}

TEST_F(HostSession, LeavingSendsTheDisconnect) {
  log_in("Ada");
  EXPECT_EQ(server->game().players_online(), 1u);
  call("leave_server");
  EXPECT_FALSE(flag("is_in_game"));
  // Only the server moves from here, so the disconnect must have been sent within the call itself,
  // without waiting for another frame.
  server->tick();
  server->tick();
  EXPECT_EQ(server->game().players_online(), 0u);
}

TEST_F(HostSession, LeavingTheTreeSendsTheDisconnect) {
  log_in("Ada");
  // No leave_server call here: taking the node out of the tree has to end the session by itself.
  ASSERT_TRUE(host->remove_from_tree(node));
  server->tick();
  server->tick();
  EXPECT_EQ(server->game().players_online(), 0u);
}

}  // namespace
