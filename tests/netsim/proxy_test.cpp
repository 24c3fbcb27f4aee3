// The proxy in-process on real loopback sockets, with time held still by a manual clock.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "loopback.hpp"
#include "proxy.hpp"
#include "testkit/manual_clock.hpp"

namespace {

using namespace std::chrono_literals;
using namespace netsim_test;
using netsim::Direction;
using netsim::Proxy;
using netsim::Settings;
using transport::SocketAddress;

// Usable for checking absence because held datagrams wait on the manual clock, not on real time.
constexpr auto nothing_yet = 0ms;
// An upper limit on real waiting; a datagram that is already there returns at once.
constexpr auto arrives = 1000ms;

// Tests call open() first, since the other helpers dereference `proxy`. It is optional because
// each test chooses its own settings. The clock is declared before the proxy and so outlives it,
// which matters because the proxy's time source reads it through `this`.
struct ProxyTest : ::testing::Test {
  testkit::ManualClock clock;
  netsim::Socket server = bind_loopback();
  std::optional<Proxy> proxy;

  Settings settings_with(netsim::Conditions conditions) {
    Settings settings;
    settings.forward = address_of(server);
    settings.conditions = conditions;
    return settings;
  }
  void open(const Settings& settings) {
    proxy.emplace(Proxy::open(settings, [this] { return clock.now(); }).value());
  }
  SocketAddress proxy_address() const { return SocketAddress::ipv4(127, 0, 0, 1, proxy->port()); }

  // Takes in what was just sent to the proxy and sends on what is due by now.
  void take_in() { proxy->service(200ms); }
  // The clock moves before the proxy runs, so datagrams that fall due at the new time are handled
  // in this same call.
  void advance(netsim::Duration elapsed) {
    clock.advance(elapsed);
    proxy->service(0ms);
  }
};

TEST_F(ProxyTest, EachDirectionWaitsExactlyItsDelay) {
  open(settings_with({.delay = 30ms}));
  auto client = bind_loopback();
  send_text(client, "ping", proxy_address());
  take_in();
  // One millisecond short of the 30 ms delay nothing may come out; the next millisecond must
  // release it. The reply is tested the same way.
  advance(29ms);
  EXPECT_FALSE(receive_within(server, nothing_yet));
  advance(1ms);
  const auto at_server = receive_within(server, arrives);
  ASSERT_TRUE(at_server);
  EXPECT_EQ(at_server->text, "ping");

  // Replies go to the address the datagram came from, not to the proxy's listening port, because
  // that address identifies the client.
  send_text(server, "pong", at_server->from);
  take_in();
  advance(29ms);
  EXPECT_FALSE(receive_within(client, nothing_yet));
  advance(1ms);
  const auto at_client = receive_within(client, arrives);
  ASSERT_TRUE(at_client);
  EXPECT_EQ(at_client->text, "pong");
  EXPECT_EQ(at_client->from, proxy_address());
  EXPECT_EQ(proxy->stats(Direction::ToServer).passed, 1u);
  EXPECT_EQ(proxy->stats(Direction::ToClient).passed, 1u);
}

TEST_F(ProxyTest, EachClientIsItsOwnAddressToTheServerAndGetsOnlyItsOwnReplies) {
  open(settings_with({}));
  auto first = bind_loopback();
  auto second = bind_loopback();
  send_text(first, "first", proxy_address());
  send_text(second, "second", proxy_address());
  take_in();
  // Two entries in a set mean two distinct addresses, which shows the clients do not share one.
  std::set<std::string> sources;
  for (int i = 0; i < 2; ++i) {
    const auto got = receive_within(server, arrives);
    ASSERT_TRUE(got);
    EXPECT_NE(got->from, address_of(first));
    EXPECT_NE(got->from, address_of(second));
    sources.insert(got->from.to_text());
    // The reply is built from the text received, so the test does not depend on which client's
    // datagram reaches the server first.
    send_text(server, "reply to " + got->text, got->from);
  }
  EXPECT_EQ(sources.size(), 2u);
  EXPECT_EQ(proxy->clients(), 2u);

  take_in();
  take_in();
  const auto to_first = receive_within(first, arrives);
  const auto to_second = receive_within(second, arrives);
  ASSERT_TRUE(to_first && to_second);
  EXPECT_EQ(to_first->text, "reply to first");
  EXPECT_EQ(to_second->text, "reply to second");
  EXPECT_FALSE(receive_within(first, nothing_yet));
  EXPECT_FALSE(receive_within(second, nothing_yet));
}

TEST_F(ProxyTest, OnlyTheServerCanAnswerThroughAClientsUpstreamSocket) {
  open(settings_with({}));
  auto client = bind_loopback();
  send_text(client, "hello", proxy_address());
  take_in();
  const auto at_server = receive_within(server, arrives);
  ASSERT_TRUE(at_server);

  auto stranger = bind_loopback();
  // Sent straight to the address the server saw for this client, from a socket that is not the
  // server.
  send_text(stranger, "forged", at_server->from);
  take_in();
  EXPECT_FALSE(receive_within(client, nothing_yet));
  // Received stays at zero, so the datagram is discarded before it is counted, not counted and
  // then dropped.
  EXPECT_EQ(proxy->stats(Direction::ToClient).received, 0u);
}

// With two clients and three held datagrams allowed, a1 and b1 are held and c1 is dropped because
// it would need a third client. Then a2 fills the last place and a3 is dropped: 5 received, 2
// dropped, 3 held.
TEST_F(ProxyTest, ClientsAndHeldDatagramsBeyondTheLimitsAreDropped) {
  auto settings = settings_with({.delay = 10ms});
  settings.max_clients = 2;
  settings.max_held = 3;
  open(settings);
  auto a = bind_loopback();
  auto b = bind_loopback();
  auto c = bind_loopback();
  send_text(a, "a1", proxy_address());
  send_text(b, "b1", proxy_address());
  send_text(c, "c1", proxy_address());
  // Run before a2 and a3 are sent, so that the client limit is tested while there is still room to
  // hold datagrams.
  take_in();
  EXPECT_EQ(proxy->clients(), 2u);
  send_text(a, "a2", proxy_address());
  send_text(a, "a3", proxy_address());
  take_in();
  EXPECT_EQ(proxy->held(), 3u);
  EXPECT_EQ(proxy->stats(Direction::ToServer).received, 5u);
  EXPECT_EQ(proxy->stats(Direction::ToServer).dropped, 2u);

  advance(10ms);
  // A multiset ignores arrival order but would still show a datagram delivered twice.
  std::multiset<std::string> delivered;
  while (const auto got = receive_within(server, 100ms)) delivered.insert(got->text);
  EXPECT_EQ(delivered, (std::multiset<std::string>{"a1", "a2", "b1"}));
}

TEST_F(ProxyTest, AnIdleClientsMappingClosesAndItsNextDatagramOpensAFreshOne) {
  auto settings = settings_with({});
  settings.client_idle = 5s;
  open(settings);
  auto client = bind_loopback();
  send_text(client, "before", proxy_address());
  take_in();
  const auto before = receive_within(server, arrives);
  ASSERT_TRUE(before);
  // Four seconds is within the 5 s idle limit. One more reaches it exactly, and that is already
  // enough to close the mapping.
  advance(4s);
  EXPECT_EQ(proxy->clients(), 1u);
  advance(1s);
  EXPECT_EQ(proxy->clients(), 0u);

  send_text(client, "after", proxy_address());
  take_in();
  const auto after = receive_within(server, arrives);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->text, "after");
  EXPECT_EQ(proxy->clients(), 1u);
}

// The statistics count different things: `duplicated` goes up once for the datagram, while
// `passed` goes up for each of the two copies sent on.
TEST_F(ProxyTest, ADuplicatedDatagramReachesTheServerTwice) {
  open(settings_with({.duplication = 100}));
  auto client = bind_loopback();
  send_text(client, "twice", proxy_address());
  take_in();
  EXPECT_TRUE(receive_within(server, arrives));
  EXPECT_TRUE(receive_within(server, arrives));
  EXPECT_FALSE(receive_within(server, nothing_yet));
  EXPECT_EQ(proxy->stats(Direction::ToServer).duplicated, 1u);
  EXPECT_EQ(proxy->stats(Direction::ToServer).passed, 2u);
}

}  // namespace
