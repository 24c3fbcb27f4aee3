#pragma once

#include <chrono>
#include <functional>

namespace testkit {

// Runs `frame` about every 10 ms of real time, handing it the seconds since the previous one,
// until `done` answers true or `limit` has passed; whether `done` did. For driving a client at
// the engine's pace against a program that runs on its own clock.
bool run_paced_frames(const std::function<void(double seconds)>& frame,
                      const std::function<bool()>& done, std::chrono::duration<double> limit);

}  // namespace testkit
