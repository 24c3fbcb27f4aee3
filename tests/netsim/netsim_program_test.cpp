// The built program relaying between two real sockets, started and stopped as a user would.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "loopback.hpp"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using namespace netsim_test;
using transport::SocketAddress;

// The program with its standard output on a pipe.
class Program {
 public:
  explicit Program(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), NETSIM_PROGRAM);
    std::vector<char*> argv;
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (::pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    output_ = ::fdopen(fds[0], "r");
  }
  ~Program() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (output_) std::fclose(output_);
  }

  std::string read_line() {
    std::string line;
    for (int c; output_ && (c = std::fgetc(output_)) != EOF && c != '\n';) line += char(c);
    return line;
  }
  // The exit status after SIGTERM.
  int stop() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  int wait_exit() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  FILE* output_ = nullptr;
};

TEST(NetsimProgram, RelaysBothWaysWithItsDelayAndSumsUpWhenStopped) {
  auto server = bind_loopback();
  auto client = bind_loopback();
  Program netsim({"--listen", "0", "--forward", address_of(server).to_text(), "--delay", "5",
                  "--jitter", "2", "--loss", "0", "--dup", "0", "--reorder", "0", "--seed", "3"});
  const auto ready = netsim.read_line();
  const std::string prefix = "netsim listening on ";
  ASSERT_EQ(ready.substr(0, prefix.size() + 10), prefix + "127.0.0.1:");
  const auto proxy = SocketAddress::parse_ipv4(ready.substr(prefix.size()));
  ASSERT_TRUE(proxy);
  ASSERT_NE(proxy->port, 0);

  constexpr int count = 20;
  for (int i = 0; i < count; ++i) {
    const auto started = std::chrono::steady_clock::now();
    send_text(client, "request " + std::to_string(i), *proxy);
    const auto request = receive_within(server, 2000ms);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->text, "request " + std::to_string(i));
    EXPECT_NE(request->from, address_of(client));
    send_text(server, "reply " + std::to_string(i), request->from);
    const auto reply = receive_within(client, 2000ms);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->text, "reply " + std::to_string(i));
    EXPECT_EQ(reply->from, *proxy);
    // Two one-way delays of at least 3 ms each.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 6ms);
  }
  EXPECT_EQ(netsim.stop(), 0);
  EXPECT_EQ(netsim.read_line(),
            "netsim stopped: to server passed 20 dropped 0 duplicated 0 reordered 0; "
            "to client passed 20 dropped 0 duplicated 0 reordered 0");
}

TEST(NetsimProgram, RefusesMalformedArguments) {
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
    Program netsim(arguments);
    EXPECT_EQ(netsim.wait_exit(), 2) << testing::PrintToString(arguments);
  }
}

}  // namespace
