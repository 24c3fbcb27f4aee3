/*
 * Turns arriving messages and message slices into whole messages that the application collects
 * with take(), for a reliable and an unreliable channel. Both rebuild sliced messages in a
 * SliceAssembler and lend it their bytes_held_ by reference, so rebuild buffers and finished
 * messages share one memory limit. The reliable channel filters repeated ids and can hold messages
 * back to deliver them in id order. The unreliable one queues messages as they finish and abandons
 * rebuilds that go stale or are overtaken. Whatever is added to bytes_held_ must later be
 * subtracted in the same amount, or the limit drifts.
 */
#include "transport/channel_receive.hpp"

#include <algorithm>
#include <cstring>

namespace transport::channel {
namespace {

// Compares by subtraction because bytes_held + more could wrap around. Testing more <= limit first
// keeps limit - more from underflowing: with a limit of 100 and 30 more bytes, up to 70 may
// already be held.
bool fits(std::size_t bytes_held, std::size_t more, std::size_t limit) {
  return more <= limit && bytes_held <= limit - more;
}

// Slices before the last must be exactly full, since add() places each at index * slice_size and
// takes the total length from the last one alone. A count of zero fails the first test, so count -
// 1 cannot wrap.
bool valid_slice(const Slice& slice, std::size_t count) {
  if (slice.index >= count || slice.bytes.size() > slice_size) return false;
  const bool last = slice.index == count - 1;
  return last || slice.bytes.size() == slice_size;
}

}  // namespace

// Short messages are charged a minimum, or empty ones would cost nothing and could pile up past
// any limit.
std::size_t held_charge(std::size_t length) { return std::max(length, min_held_message_bytes); }

SliceAssembler::Result SliceAssembler::add(const Slice& slice, Duration now,
                                           std::size_t& bytes_held, std::size_t limit) {
  auto it = messages_.find(slice.message_id);
  if (it == messages_.end()) {
    // The reader bounds the count, so this product cannot overflow.
    const std::size_t reserved = static_cast<std::size_t>(slice.count) * slice_size;
    // The whole message's room is claimed by its first slice, so later slices need no limit check.
    // A count of 5 reserves five full slices even if the last one proves to hold a single byte.
    if (!fits(bytes_held, reserved, limit)) return {.outcome = Outcome::NoRoom};
    Message message;
    message.bytes.resize(reserved);
    message.received.resize(static_cast<std::size_t>(slice.count));
    it = messages_.emplace(slice.message_id, std::move(message)).first;
    bytes_held += reserved;
  }
  auto& message = it->second;
  // The count was fixed by the slice that opened the rebuild. A later slice claiming another count
  // is still checked against the arrays as they were sized.
  const std::size_t count = message.received.size();
  if (!valid_slice(slice, count)) return {.outcome = Outcome::Invalid};
  const auto index = static_cast<std::size_t>(slice.index);
  // A repeat is dropped before it touches slices_received or last_arrival, so it can neither
  // complete a message early nor keep a stale rebuild alive.
  if (message.received[index]) return {};
  message.received[index] = true;
  ++message.slices_received;
  if (!slice.bytes.empty()) {
    std::memcpy(message.bytes.data() + index * slice_size, slice.bytes.data(), slice.bytes.size());
  }
  if (index == count - 1) message.last_slice_length = slice.bytes.size();
  message.last_arrival = now;
  if (message.slices_received < count) return {};

  Result result{.outcome = Outcome::Complete, .message = std::move(message.bytes)};
  // The reservation is returned before the buffer is trimmed, while size() is still count *
  // slice_size. After the resize too little would be given back.
  bytes_held -= result.message.size();
  // Three slices ending in one of 10 bytes give 2 * slice_size + 10.
  result.message.resize((count - 1) * slice_size + message.last_slice_length);
  messages_.erase(it);
  return result;
}

void SliceAssembler::expire(Duration now, Duration lifetime, std::size_t& bytes_held) {
  std::erase_if(messages_, [&](const auto& entry) {
    const auto& message = entry.second;
    if (now - message.last_arrival < lifetime) return false;
    bytes_held -= message.bytes.size();
    return true;
  });
}

// Relies on the map's id order: entries before lower_bound have smaller ids, and message_id itself
// stays.
void SliceAssembler::drop_below(std::uint64_t message_id, std::size_t& bytes_held) {
  const auto end = messages_.lower_bound(message_id);
  for (auto it = messages_.begin(); it != end; ++it) bytes_held -= it->second.bytes.size();
  messages_.erase(messages_.begin(), end);
}

ReliableReceiveChannel::ReliableReceiveChannel(const ChannelConfig& config)
    : ordered_(config.kind.ordered()), memory_limit_(config.memory_limit) {}

// With next_expected_ at 5 and 7 in delivered_ahead_, ids 4 and 7 are duplicates while 5 and 6 are
// new.
bool ReliableReceiveChannel::duplicate(std::uint64_t message_id) const {
  return message_id < next_expected_ || held_.contains(message_id) ||
         delivered_ahead_.contains(message_id);
}

std::expected<void, ChannelError> ReliableReceiveChannel::receive(
    std::uint64_t message_id, std::span<const std::uint8_t> bytes) {
  if (duplicate(message_id)) return {};
  if (!fits(bytes_held_, held_charge(bytes.size()), memory_limit_)) {
    return std::unexpected(ChannelError::MemoryExhausted);
  }
  return hold(message_id, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

std::expected<void, ChannelError> ReliableReceiveChannel::receive_slice(const Slice& slice,
                                                                        Duration now) {
  // A resent slice of a message already rebuilt would otherwise start a rebuild that never
  // completes.
  if (duplicate(slice.message_id)) return {};
  auto result = slices_.add(slice, now, bytes_held_, memory_limit_);
  switch (result.outcome) {
    case SliceAssembler::Outcome::Pending:
      return {};
    case SliceAssembler::Outcome::NoRoom:
      return std::unexpected(ChannelError::MemoryExhausted);
    case SliceAssembler::Outcome::Invalid:
      return std::unexpected(ChannelError::InvalidSlice);
    case SliceAssembler::Outcome::Complete:
      break;
  }
  // add() has already released the rebuild's reservation, so the finished message is checked
  // afresh at its own charge.
  if (!fits(bytes_held_, held_charge(result.message.size()), memory_limit_)) {
    return std::unexpected(ChannelError::MemoryExhausted);
  }
  return hold(slice.message_id, std::move(result.message));
}

// Callers check duplicate() and fits() first. A repeated id would be charged here although emplace
// keeps the old entry.
std::expected<void, ChannelError> ReliableReceiveChannel::hold(std::uint64_t message_id,
                                                               std::vector<std::uint8_t>&& bytes) {
  bytes_held_ += held_charge(bytes.size());
  held_.emplace(message_id, std::move(bytes));
  return {};
}

std::optional<std::vector<std::uint8_t>> ReliableReceiveChannel::take() {
  if (held_.empty()) return std::nullopt;
  auto first = held_.begin();
  // An ordered channel waits at a gap: while 3 is missing, 4 stays held. An unordered one hands
  // out the lowest id it has.
  if (ordered_ && first->first != next_expected_) return std::nullopt;
  const std::uint64_t message_id = first->first;
  std::vector<std::uint8_t> bytes = std::move(first->second);
  held_.erase(first);
  bytes_held_ -= held_charge(bytes.size());
  deliver_ahead(message_id);
  return bytes;
}

// Keeps the record of delivered ids small, as next_expected_ stands for all ids below it. With
// next_expected_ at 3 and 4 and 5 in the set, delivering 3 moves it to 6 and empties the set.
void ReliableReceiveChannel::deliver_ahead(std::uint64_t message_id) {
  if (message_id != next_expected_) {
    delivered_ahead_.insert(message_id);
    // Remembered ids are charged too, so a long gap cannot grow the set unnoticed. take() has just
    // released at least this much, so the total does not rise.
    bytes_held_ += min_held_message_bytes;
    return;
  }
  ++next_expected_;
  while (!delivered_ahead_.empty() && *delivered_ahead_.begin() == next_expected_) {
    delivered_ahead_.erase(delivered_ahead_.begin());
    bytes_held_ -= min_held_message_bytes;
    ++next_expected_;
  }
}

UnreliableReceiveChannel::UnreliableReceiveChannel(const ChannelConfig& config)
    : memory_limit_(config.memory_limit) {}

void UnreliableReceiveChannel::receive(std::span<const std::uint8_t> bytes) {
  if (!fits(bytes_held_, held_charge(bytes.size()), memory_limit_)) return;
  queue(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

std::expected<void, ChannelError> UnreliableReceiveChannel::receive_slice(const Slice& slice,
                                                                          Duration now) {
  if (newest_rebuilt_ && slice.message_id <= *newest_rebuilt_) return {};
  auto result = slices_.add(slice, now, bytes_held_, memory_limit_);
  // NoRoom is not reported: the slice is simply lost, as a packet on this channel may be.
  if (result.outcome == SliceAssembler::Outcome::Invalid) {
    return std::unexpected(ChannelError::InvalidSlice);
  }
  if (result.outcome == SliceAssembler::Outcome::Complete) {
    // Runs before the fits() test so that room freed from older rebuilds counts. A message that
    // then finds no room is dropped but still marks older ids as overtaken.
    rebuilt(slice.message_id);
    if (fits(bytes_held_, held_charge(result.message.size()), memory_limit_)) {
      queue(std::move(result.message));
    }
  }
  return {};
}

// Older messages still being rebuilt can no longer complete; their room goes back at once.
void UnreliableReceiveChannel::rebuilt(std::uint64_t message_id) {
  newest_rebuilt_ = message_id;
  slices_.drop_below(message_id, bytes_held_);
}

void UnreliableReceiveChannel::queue(std::vector<std::uint8_t>&& bytes) {
  bytes_held_ += held_charge(bytes.size());
  delivered_.push_back(std::move(bytes));
}

void UnreliableReceiveChannel::expire(Duration now) {
  slices_.expire(now, unreliable_rebuild_lifetime, bytes_held_);
}

std::optional<std::vector<std::uint8_t>> UnreliableReceiveChannel::take() {
  if (delivered_.empty()) return std::nullopt;
  std::vector<std::uint8_t> bytes = std::move(delivered_.front());
  delivered_.pop_front();
  bytes_held_ -= held_charge(bytes.size());
  return bytes;
}

}  // namespace transport::channel
