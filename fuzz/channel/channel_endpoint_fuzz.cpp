// A connected endpoint with messages of its own on the way is given arbitrary packets,
// interleaved with clock steps, send steps and deliveries. It must never crash, hang, hold
// more than its channel limits or write a packet over the buffer size.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "transport/channel.hpp"

namespace channel = transport::channel;
using namespace std::chrono_literals;

namespace {

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : rest_(data, size) {}

  bool empty() const { return rest_.empty(); }
  std::uint8_t byte() {
    if (rest_.empty()) return 0;
    const std::uint8_t b = rest_[0];
    rest_ = rest_.subspan(1);
    return b;
  }
  std::span<const std::uint8_t> take(std::size_t n) {
    n = std::min(n, rest_.size());
    const auto taken = rest_.first(n);
    rest_ = rest_.subspan(n);
    return taken;
  }

 private:
  std::span<const std::uint8_t> rest_;
};

void check_limits(const channel::Endpoint& endpoint) {
  for (std::uint8_t id = 0; id < channel::channel_set.size(); ++id) {
    // Each side of a channel keeps within the limit.
    if (endpoint.bytes_held(id) > 2 * channel::channel_set[id].memory_limit) std::abort();
  }
}

void send_step(channel::Endpoint& endpoint) {
  for (const auto& packet : endpoint.packets_to_send()) {
    if (packet.size() > channel::packet_buffer_bytes) std::abort();
    if (!channel::read_packet(packet)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  channel::Endpoint endpoint;
  endpoint.set_connected();
  // Something on every channel, small and sliced, so that acks have records to find.
  const std::vector<std::uint8_t> small(40, 0x5a), large(3000, 0xa5);
  for (std::uint8_t id = 0; id < channel::channel_set.size(); ++id) {
    endpoint.send_message(id, small);
    endpoint.send_message(id, large);
  }
  send_step(endpoint);

  Input input(data, size);
  while (!input.empty()) {
    const std::uint8_t op = input.byte();
    switch (op % 5) {
      case 0:
      case 1: {
        const std::size_t length = (std::size_t{input.byte()} << 8 | input.byte()) % 1500;
        endpoint.process_packet(input.take(length));
        break;
      }
      case 2:
        endpoint.update(std::chrono::milliseconds(input.byte()) * 20);
        break;
      case 3:
        send_step(endpoint);
        break;
      case 4:
        for (std::uint8_t id = 0; id < channel::channel_set.size(); ++id) {
          while (endpoint.receive_message(id)) {
          }
        }
        endpoint.send_message(op % channel::channel_set.size(), large);
        break;
    }
    check_limits(endpoint);
  }
  endpoint.update(5s);
  send_step(endpoint);
  check_limits(endpoint);
  return 0;
}
