/*
 * Connects the process's own value handles to the host's interface functions, so that code outside
 * an extension can use them, and reports how many values are alive.
 */
#include "engine/host_values.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/variant.hpp"
#include "runtime.hpp"
#include "storage.hpp"

namespace engine {
namespace {

api::InterfaceFunction get_proc_address(const char* name) { return hosted::lookup(name); }

// The token the process's own handles register with; the host refuses registrations under it.
char process_token;

}  // namespace

void use_host_values() {
  // Repeated calls do nothing, so Host::load() can call this each time.
  if (connected()) return;
  std::string missing;
  // finish_connection() runs only after connect() has succeeded; a failure of either ends the
  // process.
  if (!connect(&get_proc_address, &process_token, &missing) || !finish_connection(&missing)) {
    std::fprintf(stderr, "FATAL: the host lacks interface functions: %s\n", missing.c_str());
    std::abort();
  }
}

api::InterfaceFunction host_get_proc_address(const char* name) { return hosted::lookup(name); }

HostValueCounts host_value_counts() {
  const hosted::Counts& live = hosted::counts();
  return {live.strings, live.names, live.dictionaries, live.arrays, live.packed};
}

}  // namespace engine
