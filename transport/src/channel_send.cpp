/*
 * Queues outgoing messages and, at each fill(), turns them into packets within the step's byte
 * budget: small messages are gathered into batches and larger ones cut into slices. The unreliable
 * channel offers each message to one step and then empties its queue, whether or not the budget
 * covered it. The reliable channel keeps a message until it is acknowledged, whole or slice by
 * slice, and resends parts still unacknowledged after resend_time_. In both, bytes_held_ counts
 * the plain message lengths being kept.
 */
#include "transport/channel_send.hpp"

namespace transport::channel {
namespace {

// How many queued messages' storage the unreliable channel keeps for the next step.
constexpr std::size_t kept_queue_entries = 64;

// Rounds up: slice_size bytes make one slice, slice_size + 1 make two, and an empty message makes
// none.
std::size_t slice_count(std::size_t length) { return (length + slice_size - 1) / slice_size; }

// The index must be below slice_count() of the message, as a start past the end would make the
// subtraction wrap. Of 2 * slice_size + 10 bytes, index 2 yields the last 10.
std::span<const std::uint8_t> slice_bytes(std::span<const std::uint8_t> message,
                                          std::size_t index) {
  const std::size_t start = index * slice_size;
  return message.subspan(start, std::min(slice_size, message.size() - start));
}

// Gathers the small messages of one channel into batch packets of at most 1200 content bytes;
// a message that alone passes that still gets a batch of its own. The batch is the channel's
// own, kept from step to step so that its message list keeps its storage.
class BatchBuilder {
 public:
  // The packet must already hold a Batch, or std::get throws. Its reliable flag is only read here,
  // so the channel has to have set it.
  BatchBuilder(Packet& packet, std::uint8_t channel, PacketSink& sink)
      : packet_(packet), sink_(sink) {
    auto& batch = std::get<Batch>(packet_);
    batch.channel = channel;
    batch.messages.clear();
  }

  void add(const BatchMessage& message) {
    auto& batch = std::get<Batch>(packet_);
    const std::size_t size = batch_entry_bytes(batch.reliable, message);
    // With 1000 bytes gathered and an entry of 300 to come, the 1000 go out first and the entry
    // opens the next batch.
    if (!batch.messages.empty() && content_bytes_ + size > max_batch_bytes) flush();
    batch.messages.push_back(message);
    content_bytes_ += size;
  }

  // Callers must flush after their last add(), because nothing sends a part-filled batch on
  // destruction.
  void flush() {
    auto& batch = std::get<Batch>(packet_);
    if (batch.messages.empty()) return;
    sink_.emit(packet_);
    std::get<Batch>(packet_).messages.clear();
    content_bytes_ = 0;
  }

 private:
  Packet& packet_;
  PacketSink& sink_;
  std::size_t content_bytes_ = 0;
};

}  // namespace

UnreliableSendChannel::UnreliableSendChannel(std::uint8_t id, const ChannelConfig& config)
    : id_(id), memory_limit_(config.memory_limit) {}

void UnreliableSendChannel::send(std::span<const std::uint8_t> bytes) {
  if (!fits(bytes.size())) return;
  // Entries past queued_ are left over from earlier steps, and assign() reuses their storage. The
  // vector grows only when none is left.
  if (queued_ == queue_.size()) queue_.emplace_back();
  queue_[queued_++].assign(bytes.begin(), bytes.end());
  bytes_held_ += bytes.size();
}

void UnreliableSendChannel::fill(SendStep& step) {
  BatchBuilder batch(batch_, id_, step.sink);
  for (const auto& message : std::span(queue_).first(queued_)) {
    // A message over the remaining budget is skipped, and lost when the queue is emptied below,
    // but smaller ones after it can still go. With a budget of 500, sizes 400, 300 and 50 send the
    // first and third.
    if (message.size() > step.budget) continue;
    step.budget -= message.size();
    if (message.size() <= slice_size) {
      batch.add({.bytes = message});
    } else {
      send_sliced(message, step.sink);
    }
  }
  // The batch points into the queue, so the queue goes only after the last batch is out.
  batch.flush();
  // Storage is kept for a few dozen messages of batch size; more, or larger, is given back.
  for (auto& message : std::span(queue_).first(queued_)) {
    if (message.capacity() > slice_size) message = {};
  }
  if (queue_.size() > kept_queue_entries) queue_.resize(kept_queue_entries);
  queued_ = 0;
  bytes_held_ = 0;
}

void UnreliableSendChannel::send_sliced(std::span<const std::uint8_t> bytes, PacketSink& sink) {
  // Ids rise with each sliced message, which lets the receiving channel tell which rebuilds have
  // been overtaken.
  const std::uint64_t message_id = next_message_id_++;
  const std::size_t count = slice_count(bytes.size());
  for (std::size_t i = 0; i < count; ++i) {
    Packet packet = Slice{.reliable = false,
                          .channel = id_,
                          .message_id = message_id,
                          .index = i,
                          .count = count,
                          .bytes = slice_bytes(bytes, i)};
    sink.emit(packet);
  }
}

ReliableSendChannel::ReliableSendChannel(std::uint8_t id, const ChannelConfig& config)
    : id_(id),
      memory_limit_(config.memory_limit),
      resend_time_(config.resend_time.value_or(reliable_resend_time)) {}

std::expected<void, ChannelError> ReliableSendChannel::send(std::span<const std::uint8_t> bytes) {
  if (!fits(bytes.size())) return std::unexpected(ChannelError::MemoryExhausted);
  Message message{.bytes = std::vector<std::uint8_t>(bytes.begin(), bytes.end())};
  // An empty slices vector marks a message that is sent whole, and fill() chooses its path by
  // that.
  if (bytes.size() > slice_size) message.slices.resize(slice_count(bytes.size()));
  messages_.emplace(next_message_id_++, std::move(message));
  bytes_held_ += bytes.size();
  return {};
}

bool ReliableSendChannel::due(const std::optional<Duration>& last_sent, Duration now) const {
  return !last_sent || now - *last_sent >= resend_time_;
}

void ReliableSendChannel::fill(SendStep& step) {
  BatchBuilder batch(batch_, id_, step.sink);
  // The map runs in id order, so older messages get the budget first. One that does not fit is
  // passed over and stays due for a later step.
  for (auto& [message_id, message] : messages_) {
    if (!message.slices.empty()) {
      fill_slices(message_id, message, step);
      continue;
    }
    if (!due(message.last_sent, step.now) || message.bytes.size() > step.budget) continue;
    step.budget -= message.bytes.size();
    batch.add({.id = message_id, .bytes = message.bytes});
    message.last_sent = step.now;
  }
  batch.flush();
}

void ReliableSendChannel::fill_slices(std::uint64_t message_id, Message& message, SendStep& step) {
  const std::size_t count = message.slices.size();
  // Resumes after the slice sent last, so a tight budget works through all slices instead of
  // favouring the first. The position is shared by the channel's messages, hence the modulo: with
  // four slices and next_slice_ at 6, the order is 2, 3, 0, 1.
  const std::size_t start = next_slice_ % count;
  // Room for a full slice is required even if the slice is shorter, so the subtraction below
  // cannot wrap.
  for (std::size_t k = 0; k < count && step.budget >= slice_size; ++k) {
    const std::size_t index = (start + k) % count;
    auto& slice = message.slices[index];
    if (slice.acknowledged || !due(slice.last_sent, step.now)) continue;
    Packet packet = Slice{.reliable = true,
                          .channel = id_,
                          .message_id = message_id,
                          .index = index,
                          .count = count,
                          .bytes = slice_bytes(message.bytes, index)};
    step.budget -= std::get<Slice>(packet).bytes.size();
    slice.last_sent = step.now;
    next_slice_ = index + 1;
    step.sink.emit(packet);
  }
}

void ReliableSendChannel::acknowledge(std::uint64_t message_id) {
  const auto it = messages_.find(message_id);
  if (it != messages_.end()) forget(it);
}

void ReliableSendChannel::acknowledge_slice(std::uint64_t message_id, std::uint64_t index) {
  const auto it = messages_.find(message_id);
  // The index test also turns away slice acknowledgements for messages sent whole, whose slices
  // vector is empty.
  if (it == messages_.end() || index >= it->second.slices.size()) return;
  auto& message = it->second;
  // Counting a repeated acknowledgement would forget the message while other slices are still
  // unconfirmed.
  if (message.slices[index].acknowledged) return;
  message.slices[index].acknowledged = true;
  // forget() erases the entry, so the message reference must not be used afterwards.
  if (++message.slices_acknowledged == message.slices.size()) forget(it);
}

void ReliableSendChannel::forget(std::map<std::uint64_t, Message>::iterator it) {
  bytes_held_ -= it->second.bytes.size();
  messages_.erase(it);
}

}  // namespace transport::channel
