// A whole session prints no password and no key: not through the engine's output, not
// straight to the standard streams, and not in the dev server's log.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "build_settings.hpp"
#include "engine/host.hpp"
#include "shared/login.hpp"
#include "testkit/paced_frames.hpp"
#include "testkit/program.hpp"

namespace {

using engine::Host;
using engine::ObjectId;
using engine::Variant;
namespace login = shared::login;

constexpr char player_name[] = "Wren Ashdown";
// Not ASCII, so that the password's UTF-8 bytes are what is looked for.
constexpr char password[] = "Tinder-\xC3\x96l-8841";
// The same name with another password, refused while the first player is online.
constexpr char other_password[] = "tinder-\xC3\xB6l-8841";

struct Secret {
  std::string what;
  std::string text;
};

// A key as scripts and logs could show it: hexadecimal in either case, and its raw bytes.
std::vector<Secret> forms_of(const std::string& what, const login::Key& key) {
  const auto hex = login::key_to_hex(key);
  std::string capitals = hex;
  std::transform(hex.begin(), hex.end(), capitals.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return {{what + " in hexadecimal", hex},
          {what + " in capital hexadecimal", capitals},
          {what + " as bytes", std::string(key.begin(), key.end())}};
}

std::vector<Secret> secrets() {
  std::vector<Secret> all = {{"the password", password}, {"the other password", other_password}};
  for (auto forms :
       {forms_of("the login key", login::password_key(player_name, password)),
        forms_of("the other login key", login::password_key(player_name, other_password)),
        forms_of("the token key", build_settings::token_key)}) {
    all.insert(all.end(), forms.begin(), forms.end());
  }
  return all;
}

void expect_no_secret(const std::string& text, const std::string& where) {
  for (const auto& secret : secrets()) {
    // The secret itself stays out of the failure message.
    EXPECT_EQ(text.find(secret.text), std::string::npos) << secret.what << " in " << where;
  }
}

// Points standard output and error at a file while it lives, so that whatever the library
// writes past the engine's printing is kept too.
class StandardStreamsCapture {
 public:
  StandardStreamsCapture() : file_(std::tmpfile()) {
    flush();
    saved_out_ = dup(STDOUT_FILENO);
    saved_error_ = dup(STDERR_FILENO);
    dup2(fileno(file_), STDOUT_FILENO);
    dup2(fileno(file_), STDERR_FILENO);
  }
  ~StandardStreamsCapture() {
    finish();
    std::fclose(file_);
  }
  StandardStreamsCapture(const StandardStreamsCapture&) = delete;
  StandardStreamsCapture& operator=(const StandardStreamsCapture&) = delete;

  // Puts the streams back and gives what was written to them, which it also passes on to
  // standard error so that nothing said during the capture is lost.
  std::string finish() {
    if (saved_out_ < 0) return text_;
    flush();
    dup2(saved_out_, STDOUT_FILENO);
    dup2(saved_error_, STDERR_FILENO);
    close(saved_out_);
    close(saved_error_);
    saved_out_ = saved_error_ = -1;
    std::rewind(file_);
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) {
      text_.append(buffer, got);
    }
    std::cerr << text_;
    return text_;
  }

 private:
  static void flush() {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
  }

  std::FILE* file_;
  int saved_out_ = -1;
  int saved_error_ = -1;
  std::string text_;
};

class SecretsInOutput : public ::testing::Test {
 protected:
  Variant call(ObjectId node, const std::string& method, std::vector<Variant> args = {}) {
    auto result = host->call(node, method, args);
    EXPECT_TRUE(result) << method;
    return result ? *result : Variant();
  }
  std::string text(ObjectId node, const std::string& method, std::vector<Variant> args = {}) {
    const auto result = call(node, method, std::move(args));
    const auto string = result.as<engine::String>();
    return string ? string->utf8() : std::string();
  }
  bool flag(ObjectId node, const std::string& method) {
    const auto result = call(node, method);
    return result.as<bool>().value_or(false);
  }

  // Frames at the pace the engine would run them, for `seconds` or until `done`.
  bool run_until(const std::function<bool()>& done, double seconds = 10) {
    return testkit::run_paced_frames([&](double elapsed) { host->frame(elapsed); }, done,
                                     std::chrono::duration<double>(seconds));
  }
  void run_for(double seconds) {
    run_until([] { return false; }, seconds);
  }

  // Logs in the way a game's scripts do: the name and password go to the library, which
  // turns them into the login key.
  ObjectId join(const std::string& address, const std::string& secret_word) {
    const auto node = *host->instantiate("NetClient");
    EXPECT_TRUE(host->add_to_tree(node));
    EXPECT_EQ(text(node, "check_name", {player_name}), "");
    EXPECT_EQ(text(node, "check_password", {secret_word}), "");
    const auto key = text(node, "password_key", {player_name, secret_word});
    // Compared without printing, since the key must not reach any output.
    EXPECT_TRUE(key == login::key_to_hex(login::password_key(player_name, secret_word)));
    EXPECT_TRUE(call(node, "connect_to_server", {address, player_name, key, false}) ==
                Variant(true));
    return node;
  }

  // A session of two nodes: one plays and leaves, the other is refused the name meanwhile.
  void play_session(const std::string& address) {
    const auto probe = *host->instantiate("NetClient");
    EXPECT_TRUE(host->add_to_tree(probe));
    // An address without a port is refused with a warning, which shows the capture works.
    EXPECT_EQ(
        call(probe, "connect_to_server", {"127.0.0.1", player_name, std::string(64, 'a'), false}),
        Variant(false));

    const auto player = join(address, password);
    ASSERT_TRUE(run_until([&] { return flag(player, "is_in_game"); }));
    call(player, "set_input", {1.0, 0.0, true, false});
    run_for(0.5);
    call(player, "set_input", {0.0, 1.0, false, true});
    call(player, "say", {"everyone", "", "hello"});
    run_for(0.5);
    for (const auto* view : {"get_local_player", "get_character", "get_players_online",
                             "take_events", "take_notices", "take_chat"}) {
      call(player, view);
    }

    const auto intruder = join(address, other_password);
    EXPECT_TRUE(run_until([&] { return !text(intruder, "get_rejected_reason").empty(); }));
    call(player, "leave_server");
    call(intruder, "leave_server");
    run_for(0.2);
  }

  std::unique_ptr<Host> host;
};

TEST_F(SecretsInOutput, ASessionPrintsNoPasswordAndNoKey) {
  testkit::Program server(DEV_SERVER_PROGRAM, {"--port", "0"});
  ASSERT_TRUE(server.started());
  const std::string listening = server.read_line(10);
  ASSERT_TRUE(listening.starts_with("listening on ")) << listening;

  std::vector<engine::OutputLine> engine_output;
  StandardStreamsCapture streams;
  {
    auto loaded = Host::load(CLIENT_EXT_CONFIG);
    ASSERT_TRUE(loaded) << loaded.error();
    host = std::move(*loaded);
    play_session(listening.substr(std::string("listening on ").size()));
    engine_output = host->output();
    host.reset();
  }
  const auto written = streams.finish();

  server.send_signal(SIGTERM);
  const auto log = listening + "\n" + server.read_all(10);
  EXPECT_EQ(server.wait_for_exit(), 0);

  // Each capture holds what it should, so that finding nothing in it means something.
  const std::string warning = "could not understand server address '127.0.0.1'";
  std::string printed;
  for (const auto& line : engine_output) printed += line.text + "\n";
  EXPECT_NE(printed.find(warning), std::string::npos) << printed;
  EXPECT_NE(written.find(warning), std::string::npos) << written;
  for (const auto* said : {"login on slot", "login refused on slot", "left: ", "stopped"}) {
    EXPECT_NE(log.find(said), std::string::npos) << said << " in\n" << log;
  }

  expect_no_secret(printed, "the engine's output");
  expect_no_secret(written, "the standard streams");
  expect_no_secret(log, "the dev server's log");
}

}  // namespace
