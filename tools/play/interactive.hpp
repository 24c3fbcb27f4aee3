#pragma once

#include <atomic>
#include <string>

#include "client.hpp"
#include "terminal.hpp"

namespace play {

struct InteractiveEnd {
  int status = 0;          // 0 after a session that reached the game and was left by the player
  std::string last_words;  // printed once the terminal is back to normal
};

// On a terminal: the zone drawn around the player and the keys of the help line, until the
// player quits, a signal arrives or the connection ends. The login has been started.
InteractiveEnd run_interactive(Client& client, RawTerminal& terminal,
                               const std::atomic<bool>& stop);

}  // namespace play
