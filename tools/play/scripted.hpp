#pragma once

#include <atomic>
#include <ostream>
#include <string>

#include "client.hpp"
#include "options.hpp"

namespace play {

// Without a terminal, once the login has started under `name`: plays a fixed little routine for the
// session's seconds (walks, fights what comes near, drinks a potion, chats, opens a near chest,
// talks to a near NPC), prints a screen every second and a summary. 0 when the session got into the
// game and stayed connected; 1 when it could not connect, was refused or lost the connection.
int run_scripted(Client& client, const Options& options, const std::string& name, std::ostream& out,
                 const std::atomic<bool>& stop);

}  // namespace play
