// A library that breaks each rule a shipped extension keeps, for the check to refuse: it needs
// the shared C++ runtime and a glibc newer than the floor, and exports more than its entry.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

extern "C" std::uint32_t needy_entry(int fail) {
  if (fail) {
    throw std::runtime_error("asked to fail");
  }
  return arc4random();
}

extern "C" int needy_extra() { return 1; }
