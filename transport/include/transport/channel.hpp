#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "transport/channel_ack.hpp"
#include "transport/channel_packet.hpp"
#include "transport/channel_receive.hpp"
#include "transport/channel_send.hpp"
#include "transport/channel_set.hpp"

// One end of the channel layer, the same on the client and on the server. It does no I/O and
// reads no clock: it is given received packets and elapsed time, and hands out the packets to
// send, each the payload of one netcode payload packet.
namespace transport::channel {

enum class State : std::uint8_t { Connecting, Connected, Disconnected };

struct Disconnect {
  enum class Kind : std::uint8_t {
    EndedByTransport,
    EndedByThisSide,
    EndedByPeer,
    PacketNotWritten,
    PacketNotRead,
    UnknownChannel,
    SendChannelFailed,
    ReceiveChannelFailed,
  };

  Kind kind = Kind::EndedByTransport;
  PacketError packet_error{};    // PacketNotWritten, PacketNotRead
  std::uint8_t channel = 0;      // UnknownChannel, SendChannelFailed, ReceiveChannelFailed
  ChannelError channel_error{};  // SendChannelFailed, ReceiveChannelFailed

  std::string text() const;
  friend bool operator==(const Disconnect&, const Disconnect&) = default;
};

class Endpoint : private PacketSink {
 public:
  Endpoint();

  // Dropped without a word while disconnected. An id outside the channel set throws
  // std::invalid_argument.
  void send_message(std::uint8_t channel, std::span<const std::uint8_t> bytes);
  // Whether the channel's send side has room for a message of `length` bytes now: a reliable
  // channel fails, and so ends the connection, on one that has not. An id outside the channel
  // set throws std::invalid_argument.
  bool fits(std::uint8_t channel, std::size_t length) const;
  // The next message the channel delivers; never one while disconnected.
  std::optional<std::vector<std::uint8_t>> receive_message(std::uint8_t channel);
  void process_packet(std::span<const std::uint8_t> packet);
  void update(Duration elapsed);
  // The packets of one send step; none while disconnected. They stay valid until the next step,
  // whose packets are written into the same storage.
  const std::vector<std::vector<std::uint8_t>>& packets_to_send();

  void set_connected();
  void set_connecting();
  void disconnect_due_to_transport();
  // Disconnected is final; a later reason does not replace the first.
  void disconnect(const Disconnect& reason);

  State state() const { return state_; }
  bool is_disconnected() const { return state_ == State::Disconnected; }
  const std::optional<Disconnect>& disconnect_reason() const { return reason_; }
  // Empty unless disconnected.
  std::string disconnect_reason_text() const { return reason_ ? reason_->text() : std::string(); }
  // Seconds; 0 until the first acknowledgement.
  double round_trip_time() const { return round_trip_time_; }

  Duration clock() const { return clock_; }
  // Send and receive side together, as counted against the channel's limit.
  std::size_t bytes_held(std::uint8_t channel) const;
  std::size_t unacknowledged_messages(std::uint8_t channel) const;
  std::size_t sent_packet_records() const { return live_records_; }
  std::span<const SequenceRange> sequences_to_acknowledge() const { return received_.ranges(); }

 private:
  struct BatchRecord {
    std::uint8_t channel = 0;
    std::vector<std::uint64_t> message_ids{};
  };
  struct SliceRecord {
    std::uint8_t channel = 0;
    std::uint64_t message_id = 0;
    std::uint64_t index = 0;
  };
  struct AckRecord {
    std::uint64_t largest = 0;
  };
  struct SentPacket {
    Duration time{0};
    bool live = true;  // false once acknowledged
    std::variant<std::monostate, BatchRecord, SliceRecord, AckRecord> content{};
  };
  using SendChannel = std::variant<UnreliableSendChannel, ReliableSendChannel>;
  using ReceiveChannel = std::variant<UnreliableReceiveChannel, ReliableReceiveChannel>;

  void emit(Packet& packet) override;
  void record_sent(const Packet& packet);
  void receive_batch(const Batch& batch);
  void receive_slice(const Slice& slice);
  void receive_ack(const Ack& ack);
  void acknowledged(SentPacket& record);
  void sample_round_trip(Duration sample);
  void drop_old_records();
  // False, and disconnected, when the packet names no channel of its kind.
  bool accept_channel(std::uint8_t channel, bool reliable);

  State state_ = State::Connecting;
  std::optional<Disconnect> reason_;
  Duration clock_{0};
  std::uint64_t next_sequence_ = 0;
  ReceivedSequences received_;
  // Sequences sent, oldest first, one record per sequence from `first_record_sequence_` on.
  std::deque<SentPacket> sent_;
  std::uint64_t first_record_sequence_ = 0;
  std::size_t live_records_ = 0;
  double round_trip_time_ = 0;
  std::vector<SendChannel> send_;
  std::vector<ReceiveChannel> receive_;
  // The packets of the last send step, and the storage of those before it, reused so that a
  // steady stream of steps allocates nothing.
  std::vector<std::vector<std::uint8_t>> step_packets_;
  std::vector<std::vector<std::uint8_t>> spare_packets_;
  Packet ack_{Ack{}};
  // The packets received, read into storage kept from packet to packet. Their bytes point into
  // the datagram being processed, so they are read only while it is.
  PacketScratch received_packets_{};
  std::array<std::uint8_t, packet_buffer_bytes> buffer_{};
};

}  // namespace transport::channel
