#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <random>

namespace netsim {

using Duration = std::chrono::nanoseconds;

// How one direction of the path spoils what crosses it. Rates are percentages, 0 to 100.
struct Conditions {
  std::chrono::milliseconds delay{0};   // one-way latency added to every datagram
  std::chrono::milliseconds jitter{0};  // each copy's latency varies uniformly within ± this
  double loss = 0;                      // percent of datagrams never delivered
  double duplication = 0;               // percent of kept datagrams delivered twice
  double reordering = 0;                // percent of copies held back so that later ones pass
  std::chrono::milliseconds reorder_hold{100};  // a held-back copy waits half to all of this more
};

// When the copies of one datagram are due; no copies means it was lost.
struct Delivery {
  std::array<Duration, 2> due{};
  std::uint8_t copies = 0;
  std::uint8_t reordered = 0;  // how many of the copies were held back
  bool duplicated() const { return copies == 2; }
};

// Decides the fate of each datagram from one random source, so that a run repeats exactly for
// the same seed, conditions and arrivals.
class Impairment {
 public:
  Impairment(const Conditions& conditions, std::uint64_t seed);

  // `in_order_due` is the latest due time on this datagram's path of the copies that keep their
  // order: jitter alone never reorders, only `reordering` does. It is moved forward as needed.
  Delivery plan(Duration now, Duration& in_order_due);

  const Conditions& conditions() const { return conditions_; }

 private:
  bool happens(double percent);
  Duration latency();
  Duration hold_back();

  Conditions conditions_;
  std::mt19937_64 random_;
};

}  // namespace netsim
