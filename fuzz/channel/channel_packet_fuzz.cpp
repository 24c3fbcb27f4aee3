// Any bytes go through the packet reader; what it accepts must write back to a packet that
// reads the same again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "transport/channel_packet.hpp"

namespace channel = transport::channel;

namespace {

std::vector<std::uint8_t> write(const channel::Packet& packet) {
  std::vector<std::uint8_t> out(channel::packet_buffer_bytes);
  const auto length = channel::write_packet(packet, out);
  if (!length) return {};
  out.resize(*length);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto packet = channel::read_packet(std::span(data, size));
  if (!packet) return 0;
  const auto first = write(*packet);
  // Only a packet longer than the write buffer may fail to be written back.
  if (first.empty()) {
    if (size <= channel::packet_buffer_bytes) std::abort();
    return 0;
  }
  const auto again = channel::read_packet(first);
  if (!again || write(*again) != first) std::abort();
  if (channel::packet_kind(*again) != channel::packet_kind(*packet)) std::abort();
  return 0;
}
