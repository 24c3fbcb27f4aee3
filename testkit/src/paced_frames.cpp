/*
 * Calls frame roughly every 10 ms with the seconds measured since the previous call, until done
 * returns true; once the limit has passed with done still false, it returns false.
 */
#include "testkit/paced_frames.hpp"

#include <thread>

namespace testkit {

bool run_paced_frames(const std::function<void(double seconds)>& frame,
                      const std::function<bool()>& done, std::chrono::duration<double> limit) {
  using Clock = std::chrono::steady_clock;
  const auto give_up = Clock::now() + limit;
  auto last = Clock::now();
  while (!done()) {
    if (Clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto now = Clock::now();
    frame(std::chrono::duration<double>(now - last).count());
    last = now;
  }
  return true;
}

}  // namespace testkit
