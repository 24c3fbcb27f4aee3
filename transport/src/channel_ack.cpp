/*
 * Keeps the received sequences as half-open ranges, ascending and never touching, which
 * packets_to_send copies into acks and an acknowledged ack trims from below.
 */
#include "transport/channel_ack.hpp"

#include <algorithm>

#include "transport/channel_set.hpp"

namespace transport::channel {

void ReceivedSequences::note(std::uint64_t sequence) {
  // The first range that holds the sequence, ends just below it, or lies above it.
  auto it = std::lower_bound(ranges_.begin(), ranges_.end(), sequence,
                             [](const SequenceRange& r, std::uint64_t s) { return r.end < s; });
  if (it == ranges_.end()) {
    // When the list is full the lowest range goes, and its sequences are no longer acknowledged.
    if (ranges_.size() >= max_ack_ranges) ranges_.erase(ranges_.begin());
    ranges_.push_back({sequence, sequence + 1});
    return;
  }
  if (it->start <= sequence && sequence < it->end) return;
  if (it->end == sequence) {
    ++it->end;
    // With [3, 5) and [6, 9), noting 5 extends the lower range to [3, 6), then merges both into
    // [3, 9).
    const auto next = it + 1;
    if (next != ranges_.end() && next->start == it->end) {
      it->end = next->end;
      ranges_.erase(next);
    }
    return;
  }
  if (it->start == sequence + 1) {
    it->start = sequence;
    return;
  }
  ranges_.insert(it, {sequence, sequence + 1});
}

// Of [3, 8) and [10, 14), largest 11 leaves [12, 14).
void ReceivedSequences::forget_through(std::uint64_t largest) {
  const auto first_kept = std::find_if(ranges_.begin(), ranges_.end(),
                                       [&](const SequenceRange& r) { return r.end > largest + 1; });
  ranges_.erase(ranges_.begin(), first_kept);
  if (!ranges_.empty() && ranges_.front().start <= largest) ranges_.front().start = largest + 1;
}

}  // namespace transport::channel
