// play: a terminal client. It loads the built extension through the engine host, as the engine
// would, and plays against a game server; without a terminal it plays a short scripted session
// and prints what it sees.
//
//   play [--server HOST:PORT] [--name NAME] [--password PW] [--seconds N] [--extension PATH]

#include <unistd.h>

#include <iostream>
#include <string_view>
#include <vector>

#include "client.hpp"
#include "interactive.hpp"
#include "options.hpp"
#include "scripted.hpp"
#include "session.hpp"
#include "terminal.hpp"

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  for (const auto arg : args) {
    if (arg == "--help" || arg == "-h") {
      std::cout << play::usage_text << '\n';
      return 0;
    }
  }
  const auto options = play::parse_options(args, PLAY_DEFAULT_EXTENSION);
  if (!options) {
    std::cerr << "play: " << options.error() << '\n' << play::usage_text << '\n';
    return 2;
  }
  play::install_signal_handlers();
  auto client = play::Client::load(options->extension);
  if (!client) {
    std::cerr << "play: cannot load " << options->extension << ": " << client.error() << '\n';
    return 2;
  }
  const auto name = play::start_login(*client, *options);
  if (!name) {
    std::cout << "play: " << name.error() << '\n';
    for (const auto& line : client->take_output()) std::cout << "engine: " << line << '\n';
    return 1;
  }
  if (auto terminal = play::RawTerminal::enter()) {
    const auto end = play::run_interactive(*client, *terminal, play::stop_requested());
    terminal.reset();
    std::cout << end.last_words << '\n';
    return end.status;
  }
  return play::run_scripted(*client, *options, *name, std::cout, play::stop_requested());
}
