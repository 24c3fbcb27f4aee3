/*
 * Runs the play program as a child process and judges it by exit status and printed text. The
 * session test starts a dev server first, reads the address from its first line of output and
 * hands it to the client; the server stays a local of the test, so it lives until the session is
 * over. The failure test tells status 1, a refused name or address, from status 2, an option
 * without its value or an extension path that does not exist.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "testkit/program.hpp"

namespace {

using testkit::Program;

struct Run {
  int status = -1;
  std::string output;
};

Run play(std::vector<std::string> args) {
  Program program(PLAY_PROGRAM, std::move(args));
  // An ASSERT here would not compile, because it returns without a value and this function returns
  // a Run.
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
  // The prefix is 13 characters long. A shorter line has to end the test here, since substr(13) on
  // it would throw.
  ASSERT_EQ(listening.substr(0, 13), "listening on ") << listening;
  const auto address = listening.substr(13);

  const auto run = play({"--server", address, "--name", "Tester", "--seconds", "3"});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(std::regex_search(
      run.output, std::regex(R"(\nHP \d+/\d+ \| Lv \d+ \| .+ \| ping \d+ ms \| Tester\n)")))
      << run.output;
  // Pacing under load may shift the seconds a little; the shape of the session stays.
  const std::regex screen(R"(\n--- \d+\.\d s ---\n)");
  // The iterators keep pointing at the regex and at run.output, so both are named objects that
  // outlive the count.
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
