/*
 * Gives the netcode tests conversions between hex text and bytes, an in-memory datagram socket and
 * a recording channel. A test fills the socket's inbox or sets an error code, runs the code under
 * test, then reads back what was sent and how large each batch was. The channel works the same
 * way: incoming packets pile up in one list, and outgoing ones are taken from another that the
 * test fills.
 */
#pragma once

#include <cerrno>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "transport/udp_socket.hpp"

namespace netcode_test {

using Bytes = std::vector<std::uint8_t>;

// The input is not validated. An odd last digit is ignored, so "abc" gives the single byte 0xab.
inline Bytes from_hex(std::string_view hex) {
  Bytes out;
  out.reserve(hex.size() / 2);
  const auto nibble = [](char c) {
    // Digits sort below letters in ASCII, and OR-ing 0x20 folds upper case to lower: 'F' (0x46)
    // becomes 'f' (0x66), which gives 15.
    return static_cast<std::uint8_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
  };
  // Testing i + 1 rather than size() - 1 avoids unsigned wraparound on empty input.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(nibble(hex[i]) << 4 | nibble(hex[i + 1])));
  return out;
}

inline std::string to_hex(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (const auto b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

template <std::size_t N>
std::array<std::uint8_t, N> array_from_hex(std::string_view hex) {
  // Zero-initialised, so hex that is too short leaves zeros at the end; hex that is too long is
  // cut at N bytes.
  std::array<std::uint8_t, N> out{};
  const auto bytes = from_hex(hex);
  std::copy_n(bytes.begin(), std::min(N, bytes.size()), out.begin());
  return out;
}

// A socket that keeps what is sent and hands out what a test queued.
class FakeSocket final : public transport::DatagramSocket {
 public:
  struct Datagram {
    Bytes bytes;
    transport::SocketAddress address;
  };

  std::deque<Datagram> inbox;
  std::vector<Datagram> sent;
  // The datagrams in each batched call, in order.
  std::vector<std::size_t> send_batches;
  std::vector<std::size_t> receive_batches;
  // Nonzero makes each receive_from fail, even with datagrams queued, until the test sets it back
  // to 0.
  int receive_error = 0;
  int send_error = 0;
  bool non_blocking = false;

  std::expected<void, transport::SocketError> set_non_blocking() override {
    non_blocking = true;
    return {};
  }
  std::expected<void, transport::SocketError> send_to(std::span<const std::uint8_t> datagram,
                                                      const transport::SocketAddress& to) override {
    // Checked before recording, so a failed send leaves no trace in `sent`.
    if (send_error) return std::unexpected(transport::SocketError{send_error});
    sent.push_back({{datagram.begin(), datagram.end()}, to});
    return {};
  }
  std::expected<std::optional<transport::ReceivedDatagram>, transport::SocketError> receive_from(
      std::span<std::uint8_t> buffer) override {
    if (receive_error) return std::unexpected(transport::SocketError{receive_error});
    if (inbox.empty()) return std::nullopt;
    // Moved out first because pop_front destroys the element.
    auto datagram = std::move(inbox.front());
    inbox.pop_front();
    const auto size = std::min(buffer.size(), datagram.bytes.size());
    std::copy_n(datagram.bytes.begin(), size, buffer.begin());
    // Reports the full size, not the number of bytes copied: a 1500-byte datagram read into a
    // 1200-byte buffer copies 1200 and returns 1500, which lets a caller notice the truncation.
    return transport::ReceivedDatagram{datagram.bytes.size(), datagram.address};
  }
  std::expected<void, transport::SocketError> send(
      std::span<const std::span<const std::uint8_t>> datagrams) override {
    // Recorded before the base class runs, so a batch that fails still counts. Receiving differs:
    // only a successful call is recorded, with the number of slots filled.
    send_batches.push_back(datagrams.size());
    return DatagramSocket::send(datagrams);
  }
  std::expected<std::size_t, transport::SocketError> receive(
      std::span<transport::ReceiveSlot> slots) override {
    auto filled = DatagramSocket::receive(slots);
    if (filled) receive_batches.push_back(*filled);
    return filled;
  }
};

// Stands in for the channel layer that rides inside the payload packets.
struct FakeChannel {
  enum class State { Connecting, Connected, Disconnected };
  State state = State::Connecting;
  std::string reason;
  std::vector<Bytes> received;
  std::vector<Bytes> to_send;

  bool is_disconnected() const { return state == State::Disconnected; }
  std::string disconnect_reason_text() const { return reason; }
  void set_connected() { state = State::Connected; }
  void set_connecting() { state = State::Connecting; }
  void disconnect_due_to_transport() {
    state = State::Disconnected;
    reason = "connection terminated by the transport layer";
  }
  void process_packet(std::span<const std::uint8_t> packet) {
    received.emplace_back(packet.begin(), packet.end());
  }
  // Leaves the queue empty, so each packet is handed out once.
  std::vector<Bytes> packets_to_send() { return std::exchange(to_send, {}); }
};

}  // namespace netcode_test
