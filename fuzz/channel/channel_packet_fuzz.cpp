// Any bytes go through the packet reader; what it accepts must write back to a packet that
// reads the same again. Read into storage that earlier inputs left, as an endpoint reads, the
// outcome must be the same.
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
  static channel::PacketScratch scratch;
  const auto packet = channel::read_packet(std::span(data, size));
  const auto reused = channel::read_packet(std::span(data, size), scratch);
  if (packet.has_value() != reused.has_value()) std::abort();
  if (!packet) {
    if (reused.error() != packet.error()) std::abort();
    return 0;
  }
  if (write(**reused) != write(*packet)) std::abort();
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
