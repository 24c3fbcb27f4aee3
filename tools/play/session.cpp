/*
 * Starts a login and keeps the frame loop at its rate. The name and password must pass the node's
 * checks before a key is derived and the connection begun; the login itself finishes later, while
 * the caller runs frames.
 */
#include "session.hpp"

#include <algorithm>
#include <thread>

namespace play {
namespace {

// After a stall (a suspended process) the pacer starts afresh rather than racing to catch up.
constexpr double max_frames_behind = 15;
// A longer frame than this is handed to the node as this long.
constexpr double max_frame_seconds = 0.25;

}  // namespace

std::expected<std::string, std::string> start_login(Client& client, const Options& options) {
  const std::string name = options.name.empty() ? generated_name() : options.name;
  if (auto reason = client.text("check_name", {name}); !reason.empty()) {
    return std::unexpected("name refused: " + reason);
  }
  if (auto reason = client.text("check_password", {options.password}); !reason.empty()) {
    return std::unexpected("password refused: " + reason);
  }
  const auto key = client.text("password_key", {name, options.password});
  if (!client.flag("connect_to_server", {options.server, name, key, false})) {
    return std::unexpected("could not start a connection to " + options.server);
  }
  return name;
}

FramePacer::FramePacer() : began_(Clock::now()), start_(began_), last_(began_) {}

double FramePacer::next() {
  ++frames_;
  // Due times count from the start of the run, not from the last wake-up, so small oversleeps do
  // not add up: frame 30 is due one second after start_.
  const auto due = start_ + std::chrono::duration_cast<Clock::duration>(
                                std::chrono::duration<double>(frames_ / frames_per_second));
  const auto now = Clock::now();
  // Fifteen frames are half a second; beyond that the schedule restarts now, without sleeping.
  if (now - due > std::chrono::duration<double>(max_frames_behind / frames_per_second)) {
    start_ = now;
    frames_ = 0;
  } else {
    std::this_thread::sleep_until(due);
  }
  const auto woke = Clock::now();
  const double delta = std::chrono::duration<double>(woke - last_).count();
  last_ = woke;
  return std::clamp(delta, 0.0, max_frame_seconds);
}

double FramePacer::elapsed() const {
  return std::chrono::duration<double>(Clock::now() - began_).count();
}

}  // namespace play
