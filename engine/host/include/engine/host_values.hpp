#pragma once

#include <cstddef>

#include "engine/interface.hpp"

namespace engine {

// Connects this process's engine value types to the host's storage, so a program or a test can
// build and read values without loading any library. Idempotent; Host::load does it too.
void use_host_values();

// The lookup the host hands a library: every interface function by its name, null for others.
api::InterfaceFunction host_get_proc_address(const char* name);

// How many storage blocks of each kind are alive: a test that builds and drops values can prove
// that nothing was kept or leaked.
struct HostValueCounts {
  std::size_t strings = 0;
  std::size_t names = 0;
  std::size_t dictionaries = 0;
  std::size_t arrays = 0;
  std::size_t packed_arrays = 0;

  friend bool operator==(const HostValueCounts&, const HostValueCounts&) = default;
};
HostValueCounts host_value_counts();

}  // namespace engine
