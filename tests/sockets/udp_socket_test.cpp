// The UDP socket as the system gives it, on loopback: what a non-blocking read, a datagram too
// big for the buffer, a peer's closed port and a failed bind look like on each system.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

#include "transport/udp_socket.hpp"

namespace {

using transport::ReceivedDatagram;
using transport::SocketAddress;
using transport::UdpSocket;

const SocketAddress loopback_any_port = SocketAddress::ipv4(127, 0, 0, 1, 0);

UdpSocket open_loopback() {
  auto socket = UdpSocket::bind(loopback_any_port).value();
  EXPECT_TRUE(socket.set_non_blocking().has_value());
  return socket;
}

// Loopback delivers within moments, but not always before the sending call returns.
std::optional<ReceivedDatagram> receive_soon(UdpSocket& socket, std::span<std::uint8_t> buffer) {
  for (int attempt = 0; attempt < 2000; ++attempt) {
    auto received = socket.receive_from(buffer);
    EXPECT_TRUE(received.has_value()) << received.error().text();
    if (!received || *received) return received ? *received : std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return std::nullopt;
}

TEST(UdpSocket, ANonBlockingReadWithNothingWaitingGivesNothing) {
  auto socket = open_loopback();
  std::vector<std::uint8_t> buffer(64);
  const auto received = socket.receive_from(buffer);
  ASSERT_TRUE(received.has_value()) << received.error().text();
  EXPECT_FALSE(received->has_value());
}

TEST(UdpSocket, ADatagramArrivesWithItsSenderAndSize) {
  auto sender = open_loopback();
  auto receiver = open_loopback();
  const std::vector<std::uint8_t> datagram{1, 2, 3, 4, 5};
  ASSERT_TRUE(sender.send_to(datagram, receiver.local_address().value()).has_value());
  std::vector<std::uint8_t> buffer(64);
  const auto received = receive_soon(receiver, buffer);
  ASSERT_TRUE(received.has_value());
  EXPECT_EQ(received->size, datagram.size());
  EXPECT_EQ(received->from, sender.local_address().value());
  EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + 5), datagram);
}

TEST(UdpSocket, ADatagramLongerThanTheBufferIsReportedLongerThanIt) {
  auto sender = open_loopback();
  auto receiver = open_loopback();
  ASSERT_TRUE(sender.send_to(std::vector<std::uint8_t>(100, 7), receiver.local_address().value())
                  .has_value());
  std::vector<std::uint8_t> buffer(40);
  const auto received = receive_soon(receiver, buffer);
  ASSERT_TRUE(received.has_value());
  EXPECT_GT(received->size, buffer.size());
  // The next read finds nothing: the long datagram is gone, not split.
  const auto next = receiver.receive_from(buffer);
  ASSERT_TRUE(next.has_value());
  EXPECT_FALSE(next->has_value());
}

// Windows reports an ICMP port-unreachable for an earlier send as a failed receive on the
// sending socket; a client must read on as if nothing were waiting.
TEST(UdpSocket, APeersClosedPortIsNotAnErrorOfTheSocket) {
  auto socket = open_loopback();
  SocketAddress closed = [] {
    const auto gone = open_loopback();
    return gone.local_address().value();
  }();
  std::vector<std::uint8_t> buffer(64);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(socket.send_to(std::vector<std::uint8_t>{9}, closed).has_value());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto received = socket.receive_from(buffer);
    ASSERT_TRUE(received.has_value()) << received.error().text();
    EXPECT_FALSE(received->has_value());
  }
  auto peer = open_loopback();
  ASSERT_TRUE(
      peer.send_to(std::vector<std::uint8_t>{4, 2}, socket.local_address().value()).has_value());
  const auto received = receive_soon(socket, buffer);
  ASSERT_TRUE(received.has_value());
  EXPECT_EQ(received->size, 2u);
}

// The text goes into the one-line "could not open a UDP socket: {}" report.
TEST(UdpSocket, ABindThatFailsGivesTheSystemsTextOnOneLine) {
  const auto taken = open_loopback();
  const auto failed = UdpSocket::bind(taken.local_address().value());
  ASSERT_FALSE(failed.has_value());
  const std::string text = failed.error().text();
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
  EXPECT_NE(text.back(), ' ');

  SocketAddress ipv6;
  ipv6.ipv6 = true;
  const auto refused = UdpSocket::bind(ipv6);
  ASSERT_FALSE(refused.has_value());
  EXPECT_NE(refused.error().text(), text);
}

TEST(UdpSocket, TheResolverGivesNumericAddressesAndTheLoopbackName) {
  EXPECT_EQ(SocketAddress::resolve_ipv4("127.0.0.1", 40000),
            SocketAddress::ipv4(127, 0, 0, 1, 40000));
  EXPECT_EQ(SocketAddress::resolve_ipv4("localhost", 5), SocketAddress::ipv4(127, 0, 0, 1, 5));
  EXPECT_EQ(SocketAddress::resolve_ipv4("::1", 5), std::nullopt);
}

}  // namespace
