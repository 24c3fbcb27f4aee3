/*
 * Decides from one seeded generator whether a datagram is lost, how many copies travel and when
 * each is due. The order and number of draws are part of the result, so changing either alters
 * what a given seed produces.
 */
#include "impairment.hpp"

#include <algorithm>

namespace netsim {

Impairment::Impairment(const Conditions& conditions, std::uint64_t seed)
    : conditions_(conditions), random_(seed) {}

Delivery Impairment::plan(Duration now, Duration& in_order_due) {
  Delivery out;
  if (happens(conditions_.loss)) return out;
  out.copies = happens(conditions_.duplication) ? 2 : 1;
  for (std::uint8_t i = 0; i < out.copies; ++i) {
    auto due = now + latency();
    if (happens(conditions_.reordering)) {
      // Left out of the path's order, so that copies arriving after it are free to pass it.
      due += hold_back();
      ++out.reordered;
    } else {
      // If an earlier copy is due at 30 ms and this one at 25 ms, it waits until 30 ms.
      due = std::max(due, in_order_due);
      in_order_due = due;
    }
    out.due[i] = due;
  }
  return out;
}

bool Impairment::happens(double percent) {
  // A rate of zero takes no draw from the generator.
  if (percent <= 0) return false;
  return std::uniform_real_distribution<double>(0, 100)(random_) < percent;
}

Duration Impairment::latency() {
  const auto delay = std::chrono::duration_cast<std::chrono::microseconds>(conditions_.delay);
  const auto jitter = std::chrono::duration_cast<std::chrono::microseconds>(conditions_.jitter);
  if (jitter.count() == 0) return delay;
  const auto offset =
      std::uniform_int_distribution<std::int64_t>(-jitter.count(), jitter.count())(random_);
  // A jitter above the delay could give a negative latency: 10 ms with an offset of -20 ms becomes
  // 0.
  return std::max(Duration{0}, Duration{delay + std::chrono::microseconds(offset)});
}

Duration Impairment::hold_back() {
  const auto hold = std::chrono::duration_cast<std::chrono::microseconds>(conditions_.reorder_hold);
  // A hold of 100 ms draws from 50000 to 100000 microseconds.
  return std::chrono::microseconds(
      std::uniform_int_distribution<std::int64_t>(hold.count() / 2, hold.count())(random_));
}

}  // namespace netsim
