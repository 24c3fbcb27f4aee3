/*
 * Runs one end of a connection whose messages travel over several channels, reliable or not,
 * inside numbered packets. Outgoing messages wait in their send channel until packets_to_send lets
 * the channels fill packets; emit numbers, serializes and records each one. Incoming packets go
 * through process_packet, which notes their sequence for the next ack and hands the content to a
 * receive channel, where receive_message picks it up. Acks close the loop: they find the sent
 * records by sequence and tell the reliable channels what arrived. Time moves only through update,
 * and Disconnected is final.
 */
#include "transport/channel.hpp"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace transport::channel {
namespace {

template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

}  // namespace

std::string Disconnect::text() const {
  switch (kind) {
    case Kind::EndedByTransport:
      return "connection terminated by the transport layer";
    case Kind::EndedByThisSide:
      return "connection terminated by the client";
    case Kind::EndedByPeer:
      return "connection terminated by the server";
    case Kind::PacketNotWritten:
      return "failed to serialize packet: " + packet_error.text();
    case Kind::PacketNotRead:
      return "failed to deserialize packet: " + packet_error.text();
    case Kind::UnknownChannel:
      return "received message with invalid channel " + std::to_string(channel);
    case Kind::SendChannelFailed:
      return "send channel " + std::to_string(channel) + " with error: " + channel_error.text();
    case Kind::ReceiveChannelFailed:
      return "receive channel " + std::to_string(channel) + " with error: " + channel_error.text();
  }
  return "";
}

// Both lists grow in step with channel_set, so one index serves as channel id in all three.
// accept_channel relies on it: it checks an id against receive_ and then looks it up in
// channel_set.
Endpoint::Endpoint() {
  for (std::size_t id = 0; id < channel_set.size(); ++id) {
    const auto& config = channel_set[id];
    const auto channel = static_cast<std::uint8_t>(id);
    if (config.kind.reliable()) {
      send_.emplace_back(std::in_place_type<ReliableSendChannel>, channel, config);
      receive_.emplace_back(std::in_place_type<ReliableReceiveChannel>, config);
    } else {
      send_.emplace_back(std::in_place_type<UnreliableSendChannel>, channel, config);
      receive_.emplace_back(std::in_place_type<UnreliableReceiveChannel>, config);
    }
  }
}

// An unknown channel throws, even after a disconnect, while a message for a closed connection is
// dropped silently. A reliable channel that refuses a message ends the whole connection.
void Endpoint::send_message(std::uint8_t channel, std::span<const std::uint8_t> bytes) {
  if (channel >= send_.size()) {
    throw std::invalid_argument("Called 'send_message' with invalid channel " +
                                std::to_string(channel));
  }
  if (state_ == State::Disconnected) return;
  if (auto* unreliable = std::get_if<UnreliableSendChannel>(&send_[channel])) {
    unreliable->send(bytes);
    return;
  }
  const auto sent = std::get<ReliableSendChannel>(send_[channel]).send(bytes);
  if (!sent) {
    disconnect({.kind = Disconnect::Kind::SendChannelFailed,
                .channel = channel,
                .channel_error = sent.error()});
  }
}

bool Endpoint::fits(std::uint8_t channel, std::size_t length) const {
  if (channel >= send_.size()) {
    throw std::invalid_argument("Called 'fits' with invalid channel " + std::to_string(channel));
  }
  return std::visit([length](const auto& side) { return side.fits(length); }, send_[channel]);
}

std::optional<std::vector<std::uint8_t>> Endpoint::receive_message(std::uint8_t channel) {
  if (channel >= receive_.size()) {
    throw std::invalid_argument("Called 'receive_message' with invalid channel " +
                                std::to_string(channel));
  }
  if (state_ == State::Disconnected) return std::nullopt;
  return std::visit([](auto& side) { return side.take(); }, receive_[channel]);
}

// The parsed packet lives in received_packets_ and its message bytes point into `bytes`, so a
// channel has to copy what it keeps before this returns.
void Endpoint::process_packet(std::span<const std::uint8_t> bytes) {
  if (state_ == State::Disconnected) return;
  auto packet = read_packet(bytes, received_packets_);
  if (!packet) {
    disconnect({.kind = Disconnect::Kind::PacketNotRead, .packet_error = packet.error()});
    return;
  }
  // Noted for acks as well as for data, so the next packets_to_send acknowledges it. A packet that
  // arrives twice still has its content passed on: nothing here filters by sequence.
  received_.note(packet_sequence(**packet));
  std::visit(Overloaded{[&](const Batch& batch) { receive_batch(batch); },
                        [&](const Slice& slice) { receive_slice(slice); },
                        [&](const Ack& ack) { receive_ack(ack); }},
             **packet);
}

bool Endpoint::accept_channel(std::uint8_t channel, bool reliable) {
  // A packet kind that does not fit the channel names no channel this layer has.
  if (channel < receive_.size() && channel_set[channel].kind.reliable() == reliable) return true;
  disconnect({.kind = Disconnect::Kind::UnknownChannel, .channel = channel});
  return false;
}

void Endpoint::receive_batch(const Batch& batch) {
  if (!accept_channel(batch.channel, batch.reliable)) return;
  if (auto* unreliable = std::get_if<UnreliableReceiveChannel>(&receive_[batch.channel])) {
    for (const auto& message : batch.messages) unreliable->receive(message.bytes);
    return;
  }
  auto& reliable = std::get<ReliableReceiveChannel>(receive_[batch.channel]);
  // A failure stops the batch; the messages before it have already gone to the channel.
  for (const auto& message : batch.messages) {
    const auto received = reliable.receive(message.id, message.bytes);
    if (!received) {
      disconnect({.kind = Disconnect::Kind::ReceiveChannelFailed,
                  .channel = batch.channel,
                  .channel_error = received.error()});
      return;
    }
  }
}

void Endpoint::receive_slice(const Slice& slice) {
  if (!accept_channel(slice.channel, slice.reliable)) return;
  const auto received = std::visit([&](auto& side) { return side.receive_slice(slice, clock_); },
                                   receive_[slice.channel]);
  if (!received) {
    disconnect({.kind = Disconnect::Kind::ReceiveChannelFailed,
                .channel = slice.channel,
                .channel_error = received.error()});
  }
}

// Cuts each range to the sequences that still have a record, which keeps the index valid and the
// loop no longer than sent_. With first_record_sequence_ 10 and five records, the range [8, 12)
// covers only 10 and 11.
void Endpoint::receive_ack(const Ack& ack) {
  const std::uint64_t records_end = first_record_sequence_ + sent_.size();
  for (const auto& range : ack.ranges) {
    const std::uint64_t start = std::max(range.start, first_record_sequence_);
    const std::uint64_t end = std::min(range.end, records_end);
    for (std::uint64_t sequence = start; sequence < end; ++sequence) {
      auto& record = sent_[sequence - first_record_sequence_];
      // An acknowledged record can stay in sent_ behind a live one, so a repeated ack must not
      // sample or count it again.
      if (record.live) acknowledged(record);
    }
  }
  drop_old_records();
}

// The std::get calls need a reliable channel, which holds because record_sent notes channel ids
// only for reliable batches and slices.
void Endpoint::acknowledged(SentPacket& record) {
  record.live = false;
  --live_records_;
  sample_round_trip(clock_ - record.time);
  std::visit(Overloaded{[](std::monostate) {},
                        [&](const BatchRecord& batch) {
                          auto& channel = std::get<ReliableSendChannel>(send_[batch.channel]);
                          for (const auto id : batch.message_ids) channel.acknowledge(id);
                        },
                        [&](const SliceRecord& slice) {
                          std::get<ReliableSendChannel>(send_[slice.channel])
                              .acknowledge_slice(slice.message_id, slice.index);
                        },
                        [&](const AckRecord& ack) { received_.forget_through(ack.largest); }},
             record.content);
  record.content = std::monostate{};
}

// An estimate near zero means no sample yet: the first one is taken whole, later ones are blended
// in. Times come from clock_, so a sample is only as fine as the steps given to update.
void Endpoint::sample_round_trip(Duration sample) {
  const double seconds = std::chrono::duration<double>(sample).count();
  if (round_trip_time_ < std::numeric_limits<double>::epsilon()) {
    round_trip_time_ = seconds;
  } else {
    round_trip_time_ =
        (1 - round_trip_smoothing) * round_trip_time_ + round_trip_smoothing * seconds;
  }
}

// The clock moves first, so that expire and the age of the sent records are both judged at the new
// time.
void Endpoint::update(Duration elapsed) {
  clock_ += elapsed;
  for (auto& channel : receive_) {
    if (auto* unreliable = std::get_if<UnreliableReceiveChannel>(&channel)) {
      unreliable->expire(clock_);
    }
  }
  drop_old_records();
}

// Takes records only from the front, because the record at index i belongs to sequence
// first_record_sequence_ + i; a dead one further back waits its turn. Records stand in sending
// order, so the first live and young one ends the loop. An ack that comes after its record was
// dropped has no effect.
void Endpoint::drop_old_records() {
  while (!sent_.empty() &&
         (!sent_.front().live || clock_ - sent_.front().time >= sent_packet_lifetime)) {
    if (sent_.front().live) --live_records_;
    sent_.pop_front();
    ++first_record_sequence_;
  }
}

// The returned list belongs to the endpoint and holds until the next call, which recycles its
// buffers through spare_packets_.
const std::vector<std::vector<std::uint8_t>>& Endpoint::packets_to_send() {
  for (auto& packet : step_packets_) spare_packets_.push_back(std::move(packet));
  step_packets_.clear();
  if (state_ == State::Disconnected) return step_packets_;
  SendStep step{.now = clock_, .budget = send_budget, .sink = *this};
  for (auto& channel : send_) {
    std::visit([&](auto& side) { side.fill(step); }, channel);
  }
  // While received_ holds anything, each step ends with an ack, so a lost ack is made good by the
  // next one.
  if (!received_.empty()) {
    const auto ranges = received_.ranges();
    std::get<Ack>(ack_).ranges.assign(ranges.begin(), ranges.end());
    emit(ack_);
  }
  // A channel or emit may have disconnected midway; the packets already built are then withheld
  // too.
  if (state_ == State::Disconnected) step_packets_.clear();
  return step_packets_;
}

// A sequence is used up only once its packet is written, and each written packet gets exactly one
// record, which keeps sequences and sent_ aligned.
void Endpoint::emit(Packet& packet) {
  if (state_ == State::Disconnected) return;
  std::visit([&](auto& p) { p.sequence = next_sequence_; }, packet);
  const auto length = write_packet(packet, buffer_);
  if (!length) {
    disconnect({.kind = Disconnect::Kind::PacketNotWritten, .packet_error = length.error()});
    return;
  }
  ++next_sequence_;
  std::vector<std::uint8_t> bytes;
  if (!spare_packets_.empty()) {
    bytes = std::move(spare_packets_.back());
    spare_packets_.pop_back();
  }
  bytes.assign(buffer_.begin(), buffer_.begin() + *length);
  step_packets_.push_back(std::move(bytes));
  record_sent(packet);
}

// Unreliable packets get a record too, with empty content: it keeps the indexes in step and still
// yields a round-trip sample.
void Endpoint::record_sent(const Packet& packet) {
  SentPacket record{.time = clock_};
  if (const auto* batch = std::get_if<Batch>(&packet); batch && batch->reliable) {
    BatchRecord content{.channel = batch->channel};
    content.message_ids.reserve(batch->messages.size());
    for (const auto& message : batch->messages) content.message_ids.push_back(message.id);
    record.content = std::move(content);
  } else if (const auto* slice = std::get_if<Slice>(&packet); slice && slice->reliable) {
    record.content = SliceRecord{
        .channel = slice->channel, .message_id = slice->message_id, .index = slice->index};
  } else if (const auto* ack = std::get_if<Ack>(&packet)) {
    // Once the peer acknowledges this ack, acknowledged forgets the sequences up to `largest`,
    // which need no further report. Ranges [3, 8) and [10, 12) give 11. back() is valid because
    // write_ack refuses an empty list.
    record.content = AckRecord{.largest = ack->ranges.back().end - 1};
  }
  sent_.push_back(std::move(record));
  ++live_records_;
}

// ClientTransport::update makes this call on every connected frame, so it must not revive a closed
// endpoint.
void Endpoint::set_connected() {
  if (state_ != State::Disconnected) state_ = State::Connected;
}

void Endpoint::set_connecting() {
  if (state_ != State::Disconnected) state_ = State::Connecting;
}

void Endpoint::disconnect_due_to_transport() {
  disconnect({.kind = Disconnect::Kind::EndedByTransport});
}

// The first reason wins: later failures, or the transport's own end that follows, leave it
// untouched.
void Endpoint::disconnect(const Disconnect& reason) {
  if (state_ == State::Disconnected) return;
  state_ = State::Disconnected;
  reason_ = reason;
}

std::size_t Endpoint::bytes_held(std::uint8_t channel) const {
  const auto held = [](const auto& side) { return side.bytes_held(); };
  return std::visit(held, send_.at(channel)) + std::visit(held, receive_.at(channel));
}

std::size_t Endpoint::unacknowledged_messages(std::uint8_t channel) const {
  if (const auto* reliable = std::get_if<ReliableSendChannel>(&send_.at(channel))) {
    return reliable->unacknowledged();
  }
  return 0;
}

}  // namespace transport::channel
