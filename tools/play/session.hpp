#pragma once

#include <chrono>
#include <expected>
#include <string>

#include "client.hpp"
#include "options.hpp"

namespace play {

inline constexpr double frames_per_second = 30.0;
// How long a login may take before the session gives up on the server.
inline constexpr double login_timeout_seconds = 10.0;

// Checks name and password with the node's own login rules, derives the key and starts the
// connection; the reason when the node refuses. Answers the name used.
std::expected<std::string, std::string> start_login(Client& client, const Options& options);

// Runs frames at 30 a second of wall time, sleeping between them.
class FramePacer {
 public:
  FramePacer();
  // Sleeps until the next frame is due; the seconds since the previous frame.
  double next();
  // Seconds since the pacer started.
  double elapsed() const;

 private:
  using Clock = std::chrono::steady_clock;
  Clock::time_point began_;
  Clock::time_point start_;  // of the current run of frames
  Clock::time_point last_;
  long frames_ = 0;
};

}  // namespace play
