#pragma once

#include <istream>
#include <string_view>

#include "engine/host.hpp"

namespace engine_host_tool {

// Runs a script on one instance of the extension's first instantiable class, one action a line:
//   call METHOD ARG...   the result as JSON on one line
//   frames N DELTA       N frames of DELTA seconds each, paced in real time
//   tree add | tree remove | editor on | editor off | free
//   echo TEXT            TEXT as it stands
//   # a comment
// Returns 0, 1 when an action was refused (the script goes on), or 2 for a malformed line (it
// stops there).
int run_script(engine::Host& host, std::istream& script, std::string_view script_name);

}  // namespace engine_host_tool
