/*
 * Decides a packet's fate when it is sent and keeps the surviving copies in one queue per
 * receiving end until the clock reaches their arrival. Only sending draws random numbers, so the
 * order of those draws is part of what makes a run repeatable.
 */
#include "testkit/lossy_link.hpp"

namespace testkit {

LossyLink::LossyLink(const ManualClock& clock, LinkConditions conditions, std::uint64_t seed)
    : clock_(clock), conditions_(conditions), random_(seed) {}

// Made from the engine's raw output rather than a standard distribution, whose results differ
// between standard libraries.
double LossyLink::chance() { return static_cast<double>(random_() >> 11) * 0x1.0p-53; }

// Draws nothing for a limit of zero or less, which also avoids a remainder by zero.
ManualClock::Duration LossyLink::below(ManualClock::Duration limit) {
  if (limit <= ManualClock::Duration::zero()) return ManualClock::Duration::zero();
  return ManualClock::Duration(random_() % static_cast<std::uint64_t>(limit.count()));
}

void LossyLink::send(End from, std::span<const std::uint8_t> packet) {
  auto& stats = stats_[index(from)];
  const std::size_t to = 1 - index(from);
  ++stats.sent;
  stats.bytes_sent += packet.size();
  if (chance() < conditions_.loss) {
    ++stats.dropped;
    return;
  }
  schedule(to, packet, stats);
  if (chance() < conditions_.duplication) {
    ++stats.duplicated;
    schedule(to, packet, stats);
  }
}

// With a delay of 50 ms, jitter of 10 ms and reorder_delay of 100 ms, a copy arrives after 50 to
// 60 ms, or up to 160 ms if held back.
void LossyLink::schedule(std::size_t to, std::span<const std::uint8_t> packet, LinkStats& stats) {
  auto arrival = clock_.now() + conditions_.delay + below(conditions_.jitter);
  if (chance() < conditions_.reordering) {
    ++stats.reordered;
    arrival += below(conditions_.reorder_delay);
  }
  // The serial keeps keys unique, so copies with equal arrival times both stay in the map.
  in_flight_[to].emplace(Key{arrival, next_serial_++},
                         std::vector<std::uint8_t>(packet.begin(), packet.end()));
}

std::vector<std::vector<std::uint8_t>> LossyLink::receive(End to) {
  auto& queue = in_flight_[index(to)];
  auto& stats = stats_[1 - index(to)];
  std::vector<std::vector<std::uint8_t>> due;
  while (!queue.empty() && queue.begin()->first.first <= clock_.now()) {
    due.push_back(std::move(queue.begin()->second));
    queue.erase(queue.begin());
    ++stats.delivered;
  }
  return due;
}

}  // namespace testkit
