#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "transport/channel_packet.hpp"

namespace transport::channel {

// The packet sequences received and still to be acknowledged, as sorted half-open ranges that
// never touch.
class ReceivedSequences {
 public:
  void note(std::uint64_t sequence);
  // Once the peer holds an ack that listed everything up to `largest`, those need no repeating.
  void forget_through(std::uint64_t largest);

  std::span<const SequenceRange> ranges() const { return ranges_; }
  bool empty() const { return ranges_.empty(); }

 private:
  std::vector<SequenceRange> ranges_;
};

}  // namespace transport::channel
