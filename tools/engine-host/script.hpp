#pragma once

#include <istream>
#include <string_view>

#include "engine/host.hpp"

namespace engine_host_tool {

// Runs a script on one instance of the extension's first instantiable class, one action a line:
//   call METHOD ARG...   the result as JSON on one line
//   do METHOD ARG...     the call alone
//   show METHOD ARG...   "METHOD: " and the result as JSON
//   shape METHOD ARG...  "METHOD: " and the result's shape (shape.hpp)
//   until METHOD[.KEY] VALUE N DELTA    up to N frames until METHOD answers VALUE (a JSON
//                        value), or with .KEY until that entry of its dictionary does
//   until-changed METHOD[.KEY] N DELTA  up to N frames until the answer differs from the first
//                        both say "until[-changed] METHOD[.KEY]: true" or that it did not come
//   frames N DELTA       N frames of DELTA seconds each, paced in real time
//   tree add | tree remove | editor on | editor off | free
//   echo TEXT            TEXT as it stands
//   # a comment
// Returns 0, 1 when an action was refused or an until did not come (the script goes on), or 2 for a
// malformed line (it stops there).
int run_script(engine::Host& host, std::istream& script, std::string_view script_name);

}  // namespace engine_host_tool
