#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

extern char** environ;

namespace {

// A child program with its standard output (and error) on a pipe, killed if still running at
// the end. Standard input is /dev/null, so play never sees a terminal.
class Program {
 public:
  Program(const char* path, std::vector<std::string> args) {
    int ends[2];
    if (pipe(ends) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 2);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    args.insert(args.begin(), path);
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, path, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    out_ = ends[0];
  }
  ~Program() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  bool started() const { return pid_ > 0; }

  // The next line, waiting at most `seconds`.
  std::string read_line(int seconds) {
    std::string line;
    char c = 0;
    while (line.empty() || line.back() != '\n') {
      if (!readable(seconds * 1000) || read(out_, &c, 1) != 1) return line;
      line.push_back(c);
    }
    line.pop_back();
    return line;
  }

  // Everything up to the end of the output, waiting at most `seconds` in all.
  std::string read_all(int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::string text;
    char buffer[4096];
    while (std::chrono::steady_clock::now() < deadline) {
      if (!readable(100)) continue;
      const auto got = read(out_, buffer, sizeof buffer);
      if (got <= 0) break;
      text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
  }

  // The exit status; -1 when it ended by a signal.
  int wait_for_exit() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  bool readable(int milliseconds) {
    pollfd p{out_, POLLIN, 0};
    return poll(&p, 1, milliseconds) > 0;
  }

  pid_t pid_ = -1;
  int out_ = -1;
};

struct Run {
  int status = -1;
  std::string output;
};

Run play(std::vector<std::string> args) {
  Program program(PLAY_PROGRAM, std::move(args));
  EXPECT_TRUE(program.started());
  Run run;
  run.output = program.read_all(60);
  run.status = program.wait_for_exit();
  return run;
}

TEST(PlayProgram, PlaysAScriptedSessionAgainstTheDevServer) {
  Program server(DEV_SERVER_PROGRAM, {"--port", "0"});
  ASSERT_TRUE(server.started());
  const auto listening = server.read_line(10);
  ASSERT_EQ(listening.substr(0, 13), "listening on ") << listening;
  const auto address = listening.substr(13);

  const auto run = play({"--server", address, "--name", "Tester", "--seconds", "3"});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(std::regex_search(
      run.output, std::regex(R"(\nHP \d+/\d+ \| Lv \d+ \| .+ \| ping \d+ ms \| Tester\n)")))
      << run.output;
  // Pacing under load may shift the seconds a little; the shape of the session stays.
  const std::regex screen(R"(\n--- \d+\.\d s ---\n)");
  EXPECT_GE(std::distance(std::sregex_iterator(run.output.begin(), run.output.end(), screen),
                          std::sregex_iterator()),
            3)
      << run.output;
  EXPECT_TRUE(
      std::regex_search(run.output, std::regex(R"(\nTester played 3\.\d s as player \d+\n)")))
      << run.output;
  EXPECT_NE(run.output.find("\nresult: played\n"), std::string::npos) << run.output;
}

TEST(PlayProgram, FailsWhenItCannotLogIn) {
  const auto bad_name = play({"--name", "x", "--server", "127.0.0.1:9"});
  EXPECT_EQ(bad_name.status, 1);
  EXPECT_NE(bad_name.output.find("name refused: Name must be at least 2 characters."),
            std::string::npos)
      << bad_name.output;

  const auto bad_address = play({"--server", "no port here"});
  EXPECT_EQ(bad_address.status, 1);
  EXPECT_NE(bad_address.output.find("could not understand server address 'no port here'"),
            std::string::npos)
      << bad_address.output;

  EXPECT_EQ(play({"--seconds"}).status, 2);
  EXPECT_EQ(play({"--extension", "/nonexistent/client_ext.gdextension"}).status, 2);
}

}  // namespace
