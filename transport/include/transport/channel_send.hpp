#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "transport/channel_packet.hpp"
#include "transport/channel_set.hpp"

// The sending halves of the channels: what waits to go out and what goes out in one step.
namespace transport::channel {

// Takes each packet of a send step as soon as it is complete. The bytes a packet points to
// stay valid only during the call; the sink gives the packet its sequence.
class PacketSink {
 public:
  virtual void emit(Packet& packet) = 0;

 protected:
  ~PacketSink() = default;
};

struct SendStep {
  Duration now{0};
  std::size_t budget = send_budget;
  PacketSink& sink;
};

class UnreliableSendChannel {
 public:
  UnreliableSendChannel(std::uint8_t id, const ChannelConfig& config);

  // A message that does not fit in the memory limit is dropped.
  void send(std::span<const std::uint8_t> bytes);
  bool fits(std::size_t length) const { return length <= memory_limit_ - bytes_held_; }
  // Takes every queued message; what the budget cannot hold is lost.
  void fill(SendStep& step);

  std::size_t bytes_held() const { return bytes_held_; }

 private:
  void send_sliced(std::span<const std::uint8_t> bytes, PacketSink& sink);

  std::uint8_t id_;
  std::size_t memory_limit_;
  // The first `queued_` entries wait; the rest keep the storage of messages sent before, for
  // the next ones to be copied into.
  std::vector<std::vector<std::uint8_t>> queue_;
  std::size_t queued_ = 0;
  Packet batch_{Batch{.reliable = false}};
  std::uint64_t next_message_id_ = 0;
  std::size_t bytes_held_ = 0;
};

class ReliableSendChannel {
 public:
  ReliableSendChannel(std::uint8_t id, const ChannelConfig& config);

  // A message that does not fit in the memory limit fails the channel.
  std::expected<void, ChannelError> send(std::span<const std::uint8_t> bytes);
  bool fits(std::size_t length) const { return length <= memory_limit_ - bytes_held_; }
  // Sends what was never sent or is due for a resend, as far as the budget goes.
  void fill(SendStep& step);
  void acknowledge(std::uint64_t message_id);
  void acknowledge_slice(std::uint64_t message_id, std::uint64_t index);

  std::size_t bytes_held() const { return bytes_held_; }
  std::size_t unacknowledged() const { return messages_.size(); }

 private:
  struct SliceState {
    bool acknowledged = false;
    std::optional<Duration> last_sent;
  };
  struct Message {
    std::vector<std::uint8_t> bytes{};
    std::optional<Duration> last_sent{};  // small messages only
    std::vector<SliceState> slices{};     // empty for a small message
    std::size_t slices_acknowledged = 0;
  };

  bool due(const std::optional<Duration>& last_sent, Duration now) const;
  void fill_slices(std::uint64_t message_id, Message& message, SendStep& step);
  void forget(std::map<std::uint64_t, Message>::iterator it);

  std::uint8_t id_;
  std::size_t memory_limit_;
  Duration resend_time_;
  std::map<std::uint64_t, Message> messages_;
  Packet batch_{Batch{.reliable = true}};
  std::uint64_t next_message_id_ = 0;
  // Where the next look for a slice to send starts, so that resends take turns.
  std::size_t next_slice_ = 0;
  std::size_t bytes_held_ = 0;
};

}  // namespace transport::channel
