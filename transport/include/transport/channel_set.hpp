#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// The channels both ends of a connection run, and the limits they share.
namespace transport::channel {

// The layer's clock: the sum of the elapsed times it has been given.
using Duration = std::chrono::nanoseconds;

class ChannelKind {
 public:
  enum Value : std::uint8_t {
    Unreliable,
    ReliableUnordered,
    ReliableOrdered,
  };

  constexpr ChannelKind() = default;
  constexpr ChannelKind(Value v) : value_(v) {}
  constexpr operator Value() const { return value_; }

  constexpr bool reliable() const { return value_ != Unreliable; }
  constexpr bool ordered() const { return value_ == ReliableOrdered; }

 private:
  Value value_ = Unreliable;
};

struct ChannelConfig {
  ChannelKind kind;
  std::optional<Duration> resend_time;  // reliable channels only
  std::size_t memory_limit = 0;         // bytes held by each side of the channel
};

inline constexpr std::size_t channel_memory_limit = 5 * 1024 * 1024;
inline constexpr Duration reliable_resend_time = std::chrono::milliseconds(300);

// Indexed by channel id.
inline constexpr std::array<ChannelConfig, 3> channel_set = {{
    {ChannelKind::Unreliable, std::nullopt, channel_memory_limit},
    {ChannelKind::ReliableUnordered, reliable_resend_time, channel_memory_limit},
    {ChannelKind::ReliableOrdered, reliable_resend_time, channel_memory_limit},
}};

inline constexpr std::uint8_t unreliable_channel = 0;
inline constexpr std::uint8_t reliable_unordered_channel = 1;
inline constexpr std::uint8_t reliable_ordered_channel = 2;

// Payload bytes one send step may put on the wire.
inline constexpr std::size_t send_budget = 60000;
inline constexpr std::size_t max_ack_ranges = 64;
inline constexpr Duration sent_packet_lifetime = std::chrono::seconds(3);
// Counted from the last slice that arrived.
inline constexpr Duration unreliable_rebuild_lifetime = std::chrono::seconds(3);
inline constexpr double round_trip_smoothing = 0.125;

// Every message a receive side keeps counts at least this much against its limit, so that a
// peer cannot pile up empty messages without bound.
inline constexpr std::size_t min_held_message_bytes = 64;

class ChannelError {
 public:
  enum Value : std::uint8_t {
    MemoryExhausted,
    InvalidSlice,
  };

  constexpr ChannelError() = default;
  constexpr ChannelError(Value v) : value_(v) {}
  constexpr operator Value() const { return value_; }

  std::string text() const;

 private:
  Value value_ = MemoryExhausted;
};

}  // namespace transport::channel
