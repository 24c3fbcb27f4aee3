#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "transport/channel_packet.hpp"
#include "transport/channel_set.hpp"

// The receiving halves of the channels: rebuilding sliced messages, holding messages until
// they may be delivered, and dropping what was seen before.
namespace transport::channel {

// What a receive side charges against its limit for holding one message.
std::size_t held_charge(std::size_t length);

// Puts sliced messages back together. Charges each message being rebuilt its full slice
// count times 1200 bytes, taken from the counter of the channel that owns it.
class SliceAssembler {
 public:
  enum class Outcome : std::uint8_t { Pending, Complete, NoRoom, Invalid };
  struct Result {
    Outcome outcome = Outcome::Pending;
    std::vector<std::uint8_t> message{};  // when complete; its charge is released
  };

  Result add(const Slice& slice, Duration now, std::size_t& bytes_held, std::size_t limit);
  // Drops every message whose last slice came `lifetime` ago or more.
  void expire(Duration now, Duration lifetime, std::size_t& bytes_held);
  // Drops every message whose id is below `message_id`.
  void drop_below(std::uint64_t message_id, std::size_t& bytes_held);
  std::size_t rebuilding() const { return messages_.size(); }

 private:
  struct Message {
    std::vector<std::uint8_t> bytes;
    std::vector<bool> received;
    std::size_t slices_received = 0;
    std::size_t last_slice_length = 0;
    Duration last_arrival{0};
  };

  std::map<std::uint64_t, Message> messages_;
};

class ReliableReceiveChannel {
 public:
  explicit ReliableReceiveChannel(const ChannelConfig& config);

  std::expected<void, ChannelError> receive(std::uint64_t message_id,
                                            std::span<const std::uint8_t> bytes);
  std::expected<void, ChannelError> receive_slice(const Slice& slice, Duration now);
  std::optional<std::vector<std::uint8_t>> take();

  std::size_t bytes_held() const { return bytes_held_; }

 private:
  bool duplicate(std::uint64_t message_id) const;
  std::expected<void, ChannelError> hold(std::uint64_t message_id,
                                         std::vector<std::uint8_t>&& bytes);
  void deliver_ahead(std::uint64_t message_id);

  bool ordered_;
  std::size_t memory_limit_;
  std::uint64_t next_expected_ = 0;
  std::map<std::uint64_t, std::vector<std::uint8_t>> held_;
  // Unordered only: ids already delivered that lie beyond the next expected one.
  std::set<std::uint64_t> delivered_ahead_;
  SliceAssembler slices_;
  std::size_t bytes_held_ = 0;
};

class UnreliableReceiveChannel {
 public:
  explicit UnreliableReceiveChannel(const ChannelConfig& config);

  // What does not fit in the memory limit is dropped.
  void receive(std::span<const std::uint8_t> bytes);
  std::expected<void, ChannelError> receive_slice(const Slice& slice, Duration now);
  void expire(Duration now);
  std::optional<std::vector<std::uint8_t>> take();

  std::size_t bytes_held() const { return bytes_held_; }

 private:
  void queue(std::vector<std::uint8_t>&& bytes);
  void rebuilt(std::uint64_t message_id);

  std::size_t memory_limit_;
  std::deque<std::vector<std::uint8_t>> delivered_;
  SliceAssembler slices_;
  // The sender numbers sliced messages upwards, so a slice of this message or of an older one
  // is a late copy or belongs to a message overtaken by a newer one: nothing to rebuild.
  std::optional<std::uint64_t> newest_rebuilt_;
  std::size_t bytes_held_ = 0;
};

}  // namespace transport::channel
