#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <random>
#include <span>
#include <utility>
#include <vector>

#include "testkit/manual_clock.hpp"

namespace testkit {

struct LinkConditions {
  double loss = 0;                  // chance that a packet never arrives
  double duplication = 0;           // chance that a packet that arrives also arrives a second time
  double reordering = 0;            // chance that a copy is held back by up to `reorder_delay` more
  ManualClock::Duration delay{0};   // one-way latency of every copy
  ManualClock::Duration jitter{0};  // each copy waits a further [0, jitter)
  ManualClock::Duration reorder_delay = std::chrono::milliseconds(100);
};

// Counts for one direction.
struct LinkStats {
  std::size_t sent = 0;
  std::size_t bytes_sent = 0;
  std::size_t dropped = 0;
  std::size_t duplicated = 0;
  std::size_t reordered = 0;
  std::size_t delivered = 0;
};

// Carries packets between two ends, A and B, and spoils them as the conditions say. Every
// decision comes from one random source seeded at construction, so a run repeats exactly for
// the same seed, conditions and calls.
class LossyLink {
 public:
  enum class End : std::uint8_t { A, B };

  LossyLink(const ManualClock& clock, LinkConditions conditions, std::uint64_t seed);

  void set_conditions(const LinkConditions& conditions) { conditions_ = conditions; }
  void send(End from, std::span<const std::uint8_t> packet);
  // Every packet for `to` whose time has come, earliest first; equal times keep sending order.
  std::vector<std::vector<std::uint8_t>> receive(End to);

  std::size_t in_flight() const { return in_flight_[0].size() + in_flight_[1].size(); }
  const LinkStats& stats(End from) const { return stats_[index(from)]; }

 private:
  using Key = std::pair<ManualClock::Duration, std::uint64_t>;

  static std::size_t index(End end) { return end == End::A ? 0 : 1; }
  double chance();
  ManualClock::Duration below(ManualClock::Duration limit);
  void schedule(std::size_t to, std::span<const std::uint8_t> packet, LinkStats& stats);

  const ManualClock& clock_;
  LinkConditions conditions_;
  std::mt19937_64 random_;
  std::uint64_t next_serial_ = 0;
  std::array<std::map<Key, std::vector<std::uint8_t>>, 2> in_flight_;  // by receiving end
  std::array<LinkStats, 2> stats_{};                                   // by sending end
};

}  // namespace testkit
