#pragma once

#include <chrono>

namespace testkit {

// A clock that moves only when told, so that timed behaviour is exact and repeatable.
class ManualClock {
 public:
  using Duration = std::chrono::nanoseconds;

  Duration now() const { return now_; }
  void advance(Duration elapsed);

 private:
  Duration now_{0};
};

}  // namespace testkit
