// The UDP socket as the system gives it, on loopback: what a non-blocking read, a datagram too
// big for the buffer, a peer's closed port, a connected socket's batches and a failed bind look
// like on each system.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "transport/udp_socket.hpp"

namespace {

using transport::ReceivedDatagram;
using transport::ReceiveSlot;
using transport::SocketAddress;
using transport::UdpSocket;
using Bytes = std::vector<std::uint8_t>;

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

// Room for `count` datagrams of up to `size` bytes, and the slots that point at it.
struct Batch {
  std::vector<Bytes> buffers;
  std::vector<ReceiveSlot> slots;
  Batch(std::size_t count, std::size_t size) : buffers(count, Bytes(size)) {
    for (auto& buffer : buffers) slots.push_back({buffer, {}});
  }
  Bytes datagram(std::size_t i) const {
    return {buffers[i].begin(), buffers[i].begin() + static_cast<long>(slots[i].datagram.size)};
  }
};

// One batched call takes every waiting datagram that fits, in order, with its real length; a
// batch that comes back short has emptied the socket.
TEST(UdpSocket, ABatchedReceiveTakesWhatIsWaitingInOrder) {
  auto sender = open_loopback();
  auto receiver = open_loopback();
  const auto to = receiver.local_address().value();
  const std::vector<Bytes> datagrams = {{1}, {2, 2}, Bytes(100, 3), {4, 4, 4, 4}, {5}};
  for (const auto& datagram : datagrams) ASSERT_TRUE(sender.send_to(datagram, to).has_value());
  ASSERT_TRUE(receiver.connect(sender.local_address().value()).has_value());

  // Loopback delivers within moments; a batch reads only what is already there.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));

  Batch batch(4, 40);
  const auto filled = receiver.receive(batch.slots);
  ASSERT_TRUE(filled.has_value()) << filled.error().text();
  ASSERT_EQ(*filled, 4u);
  EXPECT_EQ(batch.datagram(0), datagrams[0]);
  EXPECT_EQ(batch.datagram(1), datagrams[1]);
  EXPECT_GT(batch.slots[2].datagram.size, 40u);  // cut short, and said so
  EXPECT_EQ(batch.datagram(3), datagrams[3]);
  EXPECT_EQ(batch.slots[3].datagram.from, sender.local_address().value());

  Batch rest(4, 40);
  const auto last = receiver.receive(rest.slots);
  ASSERT_TRUE(last.has_value());
  ASSERT_EQ(*last, 1u);
  EXPECT_EQ(rest.datagram(0), datagrams[4]);
  EXPECT_EQ(receiver.receive(rest.slots).value(), 0u);
}

// A connected socket sends a batch to its peer alone and hears from nobody else: the system
// drops what another address sends it.
TEST(UdpSocket, AConnectedSocketSendsBatchesToItsPeerAndHearsOnlyFromIt) {
  auto client = open_loopback();
  auto server = open_loopback();
  auto stranger = open_loopback();
  ASSERT_TRUE(client.connect(server.local_address().value()).has_value());
  const std::vector<Bytes> datagrams = {{7}, {8, 8}, {9, 9, 9}};
  const std::vector<std::span<const std::uint8_t>> batch(datagrams.begin(), datagrams.end());
  ASSERT_TRUE(client.send(batch).has_value());
  std::vector<std::uint8_t> buffer(16);
  for (const auto& datagram : datagrams) {
    const auto received = receive_soon(server, buffer);
    ASSERT_TRUE(received.has_value());
    EXPECT_EQ(received->from, client.local_address().value());
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + static_cast<long>(received->size)), datagram);
  }

  ASSERT_TRUE(stranger.send_to(Bytes{6}, client.local_address().value()).has_value());
  ASSERT_TRUE(server.send_to(Bytes{5, 5}, client.local_address().value()).has_value());
  const auto received = receive_soon(client, buffer);
  ASSERT_TRUE(received.has_value());
  EXPECT_EQ(received->size, 2u);
  EXPECT_EQ(received->from, server.local_address().value());
  Batch after(4, 16);
  EXPECT_EQ(client.receive(after.slots).value(), 0u);
}

// Connected to a closed port, the system reports the port on later calls; sends and receives go
// on as if the peer were only silent, and its datagrams come through once it is back.
TEST(UdpSocket, AConnectedSocketTakesInThePeersClosedPort) {
  auto socket = open_loopback();
  std::optional<UdpSocket> gone = open_loopback();
  const auto closed = gone->local_address().value();
  gone.reset();
  ASSERT_TRUE(socket.connect(closed).has_value());
  const Bytes datagram{9};
  const std::vector<std::span<const std::uint8_t>> one = {datagram};
  Batch batch(4, 64);
  for (int i = 0; i < 3; ++i) {
    auto sent = socket.send(one);
    ASSERT_TRUE(sent.has_value()) << sent.error().text();
    ASSERT_TRUE(socket.send(one).has_value());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto filled = socket.receive(batch.slots);
    ASSERT_TRUE(filled.has_value()) << filled.error().text();
    EXPECT_EQ(*filled, 0u);
    const auto single = socket.receive_from(batch.buffers[0]);
    ASSERT_TRUE(single.has_value()) << single.error().text();
    EXPECT_FALSE(single->has_value());
  }
  auto back = UdpSocket::bind(closed).value();
  ASSERT_TRUE(back.send_to(Bytes{4, 2}, socket.local_address().value()).has_value());
  std::vector<std::uint8_t> buffer(64);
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
