// The fate of each datagram: latency bounds, order, and the rates of loss, duplication and
// reordering over many datagrams from a fixed seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "impairment.hpp"

namespace {

using namespace std::chrono_literals;
using netsim::Conditions;
using netsim::Delivery;
using netsim::Duration;
using netsim::Impairment;

constexpr std::uint64_t seed = 7;
constexpr int arrivals = 20000;
constexpr Duration spacing = 5ms;

// One datagram every `spacing`, all on one path.
std::vector<Delivery> plan_many(const Conditions& conditions, std::uint64_t seed_used = seed) {
  Impairment impairment(conditions, seed_used);
  Duration in_order_due{0};
  std::vector<Delivery> out;
  for (int i = 0; i < arrivals; ++i) out.push_back(impairment.plan(i * spacing, in_order_due));
  return out;
}

// The bounds are measured from a datagram's arrival, not from the start of the run.
struct LatencyCase {
  std::chrono::milliseconds delay;
  std::chrono::milliseconds jitter;
  Duration lowest;
  Duration highest;
};

TEST(Impairment, LatencyStaysWithinDelayPlusOrMinusJitterAndFillsThatRange) {
  // The bounds are delay minus jitter and delay plus jitter, with the lower one clamped at zero:
  // 10 - 30 would be -20 ms, so the last case runs from 0 to 40 ms.
  const LatencyCase cases[] = {
      {50ms, 0ms, 50ms, 50ms},
      {50ms, 20ms, 30ms, 70ms},
      {10ms, 30ms, 0ms, 40ms},  // never earlier than its arrival
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "delay " << c.delay.count() << " jitter " << c.jitter.count());
    Impairment impairment({.delay = c.delay, .jitter = c.jitter}, seed);
    // Both start at the opposite extreme, so the first datagram replaces them.
    Duration lowest = Duration::max();
    Duration highest = Duration::min();
    for (int i = 0; i < arrivals; ++i) {
      // Each arrival on a fresh path, so that keeping order cannot push it later.
      Duration in_order_due{0};
      const auto now = i * spacing;
      const auto delivery = impairment.plan(now, in_order_due);
      ASSERT_EQ(delivery.copies, 1);
      lowest = std::min(lowest, delivery.due[0] - now);
      highest = std::max(highest, delivery.due[0] - now);
    }
    EXPECT_GE(lowest, c.lowest);
    EXPECT_LE(highest, c.highest);
    // The two checks above would also pass if jitter were ignored. These require the samples to
    // come within 1 ms of both ends, which 20000 draws should manage.
    EXPECT_LE(lowest, c.lowest + 1ms);
    EXPECT_GE(highest, c.highest - 1ms);
  }
}

TEST(Impairment, JitterAloneNeverReordersAPath) {
  // The jitter is far wider than the 5 ms spacing, so independent draws would often overtake each
  // other. Duplication is on so that second copies are held to the same order.
  const auto plans = plan_many({.delay = 20ms, .jitter = 40ms, .duplication = 30});
  Duration previous{0};
  for (const auto& delivery : plans) {
    for (int i = 0; i < delivery.copies; ++i) {
      // Equal times are allowed; only going backwards counts as reordering. `previous` carries
      // over from one datagram to the next as well as between copies.
      EXPECT_GE(delivery.due[i], previous);
      previous = delivery.due[i];
    }
  }
}

TEST(Impairment, AReorderedCopyIsHeldBackByHalfToAllOfTheHoldAndTheNextOnePassesIt) {
  const auto plans = plan_many({.delay = 50ms, .reordering = 50, .reorder_hold = 80ms});
  int passed = 0;
  for (std::size_t i = 0; i + 1 < plans.size(); ++i) {
    if (plans[i].reordered == 0) continue;
    // Datagram i arrived at i * spacing, so this leaves the time it was held.
    const auto held_for = plans[i].due[0] - static_cast<int>(i) * spacing;
    // The 50 ms delay plus half the 80 ms hold gives 90 ms, and plus the whole hold gives 130 ms.
    EXPECT_GE(held_for, 90ms);
    EXPECT_LE(held_for, 130ms);
    // An unheld successor is due 5 + 50 = 55 ms after this one's arrival, well before the 90 ms
    // minimum. If both are held, either may go first, so that pair is skipped.
    if (plans[i + 1].reordered == 0) {
      EXPECT_LT(plans[i + 1].due[0], plans[i].due[0]);
      ++passed;
    }
  }
  // Guards against a loop that checked nothing. About a quarter of the pairs, some 5000, should be
  // a held datagram followed by an unheld one; the test asks for more than 2500.
  EXPECT_GT(passed, arrivals / 8);
}

// Conditions take percentages while the expected shares are fractions, so a loss of 5 pairs with
// 0.05.
struct RateCase {
  Conditions conditions;
  double dropped;     // expected share of arrivals
  double duplicated;  // of arrivals
  double reordered;   // of copies
};

TEST(Impairment, LossDuplicationAndReorderingHappenAtTheRatesAsked) {
  // In the mixed case half the arrivals survive and half of those are duplicated, giving 0.25 of
  // arrivals. Reordering is drawn for copies, so its share stays 0.50 whatever was lost.
  const RateCase cases[] = {
      {{.loss = 5}, 0.05, 0, 0},
      {{.duplication = 20}, 0, 0.20, 0},
      {{.reordering = 10}, 0, 0, 0.10},
      // Loss first: only kept datagrams can be duplicated.
      {{.loss = 50, .duplication = 50, .reordering = 50}, 0.50, 0.25, 0.50},
      {{.loss = 100, .duplication = 100}, 1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "loss " << c.conditions.loss << " dup " << c.conditions.duplication
                 << " reorder " << c.conditions.reordering);
    int dropped = 0, duplicated = 0, reordered = 0, copies = 0;
    for (const auto& delivery : plan_many(c.conditions)) {
      dropped += delivery.copies == 0;
      duplicated += delivery.duplicated();
      reordered += delivery.reordered;
      copies += delivery.copies;
    }
    // The tolerance is 200 datagrams out of 20000, so a 5 percent loss may come out between 800
    // and 1200. The fixed seed keeps the result from varying between runs.
    EXPECT_NEAR(dropped, c.dropped * arrivals, 0.01 * arrivals);
    EXPECT_NEAR(duplicated, c.duplicated * arrivals, 0.01 * arrivals);
    // Uses the copies actually made as the base. When everything is lost, both sides are zero.
    EXPECT_NEAR(reordered, c.reordered * copies, 0.01 * arrivals);
  }
}

bool same(const std::vector<Delivery>& a, const std::vector<Delivery>& b) {
  // Passing both end iterators makes plans of different lengths compare unequal instead of reading
  // past the shorter one.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
    return x.copies == y.copies && x.reordered == y.reordered && x.due == y.due;
  });
}

TEST(Impairment, TheSameSeedRepeatsARunAndAnotherSeedDoesNot) {
  const Conditions conditions{
      .delay = 30ms, .jitter = 10ms, .loss = 10, .duplication = 10, .reordering = 10};
  EXPECT_TRUE(same(plan_many(conditions), plan_many(conditions)));
  EXPECT_FALSE(same(plan_many(conditions), plan_many(conditions, seed + 1)));
}

}  // namespace
