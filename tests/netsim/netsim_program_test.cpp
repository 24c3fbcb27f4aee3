// The built program relaying between two real sockets, started and stopped as a user would.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "loopback.hpp"
#include "testkit/program.hpp"

namespace {

using namespace std::chrono_literals;
using namespace netsim_test;
using transport::SocketAddress;

TEST(NetsimProgram, RelaysBothWaysWithItsDelayAndSumsUpWhenStopped) {
  auto server = bind_loopback();
  auto client = bind_loopback();
  // Listening on port 0 means the real port is known only from the program's first output line, so
  // that line has to be read before anything is sent.
  testkit::Program netsim(
      NETSIM_PROGRAM,
      {"--listen", "0", "--forward", address_of(server).to_text(), "--delay", "5", "--jitter", "2",
       "--loss", "0", "--dup", "0", "--reorder", "0", "--seed", "3"});
  const auto ready = netsim.read_line(10);
  const std::string prefix = "netsim listening on ";
  ASSERT_EQ(ready.substr(0, prefix.size() + 10), prefix + "127.0.0.1:");
  const auto proxy = SocketAddress::parse_ipv4(ready.substr(prefix.size()));
  ASSERT_TRUE(proxy);
  ASSERT_NE(proxy->port, 0);

  constexpr int count = 20;
  // One request and its reply finish before the next begins, so each text can be matched exactly
  // and jitter has nothing to reorder.
  for (int i = 0; i < count; ++i) {
    const auto started = std::chrono::steady_clock::now();
    send_text(client, "request " + std::to_string(i), *proxy);
    const auto request = receive_within(server, 2000ms);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->text, "request " + std::to_string(i));
    // The server sees an address belonging to the relay, not the client's own. The reply must go
    // back to that address to find its way to the client.
    EXPECT_NE(request->from, address_of(client));
    send_text(server, "reply " + std::to_string(i), request->from);
    const auto reply = receive_within(client, 2000ms);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->text, "reply " + std::to_string(i));
    EXPECT_EQ(reply->from, *proxy);
    // Two one-way delays of at least 3 ms each.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 6ms);
  }
  // The totals are printed on shutdown, so the signal and a clean exit come before the second line
  // is read. Twenty rounds give 20 passed each way.
  netsim.send_signal(SIGTERM);
  EXPECT_EQ(netsim.wait_for_exit(), 0);
  EXPECT_EQ(netsim.read_line(10),
            "netsim stopped: to server passed 20 dropped 0 duplicated 0 reordered 0; "
            "to client passed 20 dropped 0 duplicated 0 reordered 0");
}

TEST(NetsimProgram, RefusesMalformedArguments) {
  // In order: no arguments, no forward address, a forward address without a port, a loss above
  // 100, a negative delay, an unknown option, and a port above 65535. Each must end with exit
  // status 2.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--listen", "0"},
      {"--listen", "0", "--forward", "127.0.0.1"},
      {"--listen", "0", "--forward", "127.0.0.1:9", "--loss", "101"},
      {"--listen", "0", "--forward", "127.0.0.1:9", "--delay", "-1"},
      {"--listen", "0", "--forward", "127.0.0.1:9", "--speed", "3"},
      {"--listen", "70000", "--forward", "127.0.0.1:9"},
  };
  for (const auto& arguments : cases) {
    testkit::Program netsim(NETSIM_PROGRAM, arguments);
    EXPECT_EQ(netsim.wait_for_exit(), 2) << testing::PrintToString(arguments);
  }
}

}  // namespace
