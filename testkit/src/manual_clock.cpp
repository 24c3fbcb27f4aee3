/*
 * Moves the clock forward, throwing on a negative step before anything changes.
 */
#include "testkit/manual_clock.hpp"

#include <stdexcept>

namespace testkit {

void ManualClock::advance(Duration elapsed) {
  if (elapsed < Duration::zero()) throw std::invalid_argument("a clock cannot go back");
  now_ += elapsed;
}

}  // namespace testkit
