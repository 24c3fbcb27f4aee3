// The per-frame transport steps over a stand-in socket, with our server on the other side.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <thread>

#include "test_support.hpp"
#include "testkit/netcode_server.hpp"
#include "transport/netcode_transport.hpp"

namespace {

namespace nc = transport::netcode;
using netcode_test::Bytes;
using netcode_test::FakeChannel;
using netcode_test::FakeSocket;
using transport::SocketAddress;

constexpr double frame = 1.0 / 64;
constexpr std::chrono::seconds start_time{1'700'000'000};
const SocketAddress server_address = SocketAddress::ipv4(10, 1, 2, 3, 40000);
const SocketAddress client_address = SocketAddress::ipv4(10, 1, 2, 4, 50000);

nc::ClientTransport make_transport(FakeSocket*& socket) {
  auto fake = std::make_unique<FakeSocket>();
  socket = fake.get();
  nc::ConnectionParameters parameters;
  parameters.protocol_id = nc::game_protocol_id;
  parameters.client_id = 5;
  parameters.server_address = server_address;
  return nc::ClientTransport::create(start_time, parameters, std::move(fake)).value();
}

struct Rig {
  FakeSocket* socket = nullptr;
  nc::ClientTransport transport = make_transport(socket);
  testkit::NetcodeServer server{{nc::game_protocol_id, server_address, 4}, start_time};
  FakeChannel channel;
  // The address the server's answers seem to come from.
  SocketAddress reply_from = server_address;
  std::vector<nc::PacketType> sent_types;

  // The server takes what the client sent and answers; then the client's frame runs.
  std::expected<void, nc::Error> run_frame(double elapsed = frame) {
    deliver_to_server();
    server.update(elapsed);
    for (auto& datagram : server.take_outgoing())
      socket->inbox.push_back({std::move(datagram.bytes), reply_from});
    return transport.update(elapsed, channel);
  }
  void deliver_to_server() {
    for (auto& datagram : socket->sent) {
      EXPECT_EQ(datagram.address, server_address);
      sent_types.push_back(
          nc::PacketType(static_cast<nc::PacketType::Value>(datagram.bytes[0] & 15)));
      server.process_datagram(datagram.bytes, client_address);
    }
    socket->sent.clear();
  }
  bool connect() {
    for (int i = 0; i < 10 && transport.status() != nc::ConnectionStatus::Connected; ++i)
      run_frame();
    return transport.status() == nc::ConnectionStatus::Connected;
  }
};

TEST(NetcodeTransport, CreateSwitchesTheSocketToNonBlocking) {
  Rig rig;
  EXPECT_TRUE(rig.socket->non_blocking);
  EXPECT_EQ(rig.transport.status(), nc::ConnectionStatus::Connecting);
}

TEST(NetcodeTransport, FramesCarryTheStateAndThePacketsOfTheChannelLayer) {
  Rig rig;
  ASSERT_TRUE(rig.run_frame().has_value());
  EXPECT_EQ(rig.channel.state, FakeChannel::State::Connecting);
  ASSERT_TRUE(rig.connect());
  rig.run_frame();
  EXPECT_EQ(rig.channel.state, FakeChannel::State::Connected);

  const Bytes down = {4, 5, 6};
  rig.server.send_payload(0, down);
  rig.run_frame();
  EXPECT_EQ(rig.channel.received, std::vector<Bytes>{down});

  rig.channel.to_send = {{1}, {2, 2}};
  ASSERT_TRUE(rig.transport.send_packets(rig.channel).has_value());
  rig.deliver_to_server();
  const auto payloads = rig.server.take_payloads();
  ASSERT_EQ(payloads.size(), 2u);
  EXPECT_EQ(payloads[1].bytes, (Bytes{2, 2}));
}

// A frame's packets leave in one call while they fit the outbox, and the socket is read in
// batches until one comes back short.
TEST(NetcodeTransport, PacketsGoOutAndComeInBatches) {
  Rig rig;
  ASSERT_TRUE(rig.connect());
  rig.deliver_to_server();
  rig.socket->send_batches.clear();
  rig.channel.to_send = {{1}, {2}, {3}, {4}, {5}};
  ASSERT_TRUE(rig.transport.send_packets(rig.channel).has_value());
  EXPECT_EQ(rig.socket->send_batches, (std::vector<std::size_t>{nc::send_batch_size, 1}));
  rig.deliver_to_server();
  const auto payloads = rig.server.take_payloads();
  ASSERT_EQ(payloads.size(), 5u);
  for (std::size_t i = 0; i < payloads.size(); ++i)
    EXPECT_EQ(payloads[i].bytes, Bytes{static_cast<std::uint8_t>(i + 1)});

  // The packets before one that cannot be sent still go, as they would one by one.
  rig.channel.to_send = {{6}, Bytes(nc::max_payload_bytes + 1, 7), {8}};
  EXPECT_EQ(rig.transport.send_packets(rig.channel).error().text(),
            "payload is above the 1300 bytes limit");
  rig.deliver_to_server();
  const auto before_failure = rig.server.take_payloads();
  ASSERT_EQ(before_failure.size(), 1u);
  EXPECT_EQ(before_failure[0].bytes, Bytes{6});

  for (std::uint8_t i = 0; i < nc::receive_batch_size + 2; ++i) rig.server.send_payload(0, {{i}});
  rig.socket->receive_batches.clear();
  rig.channel.received.clear();
  ASSERT_TRUE(rig.run_frame().has_value());
  EXPECT_EQ(rig.socket->receive_batches, (std::vector<std::size_t>{nc::receive_batch_size, 2}));
  EXPECT_EQ(rig.channel.received.size(), nc::receive_batch_size + 2);
}

TEST(NetcodeTransport, DatagramsFromAnotherAddressAreDiscardedAndTheAttemptTimesOut) {
  Rig rig;
  rig.reply_from = SocketAddress::ipv4(10, 1, 2, 3, 40001);
  auto result = rig.run_frame(0);
  int frames = 0;
  while (result.has_value() && frames < 2000) {
    result = rig.run_frame();
    ++frames;
  }
  // Timed out in the frame that passed 15 s; the frame after it reports the loss.
  EXPECT_EQ(frames, 15 * 64 + 2);
  EXPECT_EQ(rig.sent_types.size(), 61u);  // at 0, 0.25, ..., 15 s
  EXPECT_EQ(result.error().text(), "disconnected: connection timed out during request step");
  EXPECT_EQ(rig.channel.reason, "connection terminated by the transport layer");
}

// Over a real socket, connected to a port nobody listens on: the system reports the closed port
// after every request, and the attempt still goes on until its timeout ends it, like one that
// hears nothing at all.
TEST(NetcodeTransport, AClosedServerPortIsSilenceUntilTheTimeout) {
  const auto loopback = SocketAddress::ipv4(127, 0, 0, 1, 0);
  std::optional<transport::UdpSocket> gone = transport::UdpSocket::bind(loopback).value();
  nc::ConnectionParameters parameters;
  parameters.protocol_id = nc::game_protocol_id;
  parameters.server_address = gone->local_address().value();
  gone.reset();
  auto socket =
      std::make_unique<transport::UdpSocket>(transport::UdpSocket::bind(loopback).value());
  auto transport = nc::ClientTransport::create(start_time, parameters, std::move(socket)).value();
  FakeChannel channel;
  int frames = 0;
  auto result = transport.update(0.25, channel);
  while (result.has_value() && frames < 100) {
    // The report of the request just sent arrives before the next frame reads.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    result = transport.update(0.25, channel);
    ++frames;
  }
  // Timed out in the frame that passed 15 s (the 61st); the frame after it reports the loss.
  EXPECT_EQ(frames, 61);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().text(), "disconnected: connection timed out during request step");
}

TEST(NetcodeTransport, DatagramsCutShortByTheBufferAreDiscarded) {
  Rig rig;
  ASSERT_TRUE(rig.connect());
  rig.socket->inbox.push_back({Bytes(nc::max_packet_bytes + 1, 0x15), server_address});
  EXPECT_TRUE(rig.run_frame().has_value());
  EXPECT_TRUE(rig.channel.received.empty());
}

TEST(NetcodeTransport, ServerDisconnectIsReportedOnTheNextFrame) {
  Rig rig;
  ASSERT_TRUE(rig.connect());
  rig.server.disconnect(0);
  EXPECT_TRUE(rig.run_frame().has_value());
  EXPECT_EQ(rig.transport.status(), nc::ConnectionStatus::Disconnected);
  const auto next = rig.run_frame();
  ASSERT_FALSE(next.has_value());
  EXPECT_EQ(next.error().text(), "disconnected: connection terminated by server");
  EXPECT_EQ(rig.channel.state, FakeChannel::State::Disconnected);
  EXPECT_EQ(rig.channel.reason, "connection terminated by the transport layer");
}

TEST(NetcodeTransport, ChannelLayerEndingTheConnectionSendsOneDisconnect) {
  Rig rig;
  ASSERT_TRUE(rig.connect());
  rig.channel.state = FakeChannel::State::Disconnected;
  rig.channel.reason = "received message with invalid channel 9";
  const auto result = rig.run_frame();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().text(), "received message with invalid channel 9");
  rig.deliver_to_server();
  EXPECT_EQ(rig.sent_types.back(), nc::PacketType::Disconnect);
  EXPECT_EQ(rig.server.connected_count(), 0u);
  EXPECT_EQ(rig.transport.client().disconnect_reason(), nc::DisconnectReason::DisconnectedByClient);
}

TEST(NetcodeTransport, DisconnectSendsOnePacketOnce) {
  Rig rig;
  ASSERT_TRUE(rig.connect());
  rig.transport.disconnect();
  rig.transport.disconnect();
  rig.deliver_to_server();
  EXPECT_EQ(std::count(rig.sent_types.begin(), rig.sent_types.end(), nc::PacketType::Disconnect),
            1);
  EXPECT_EQ(rig.server.connected_count(), 0u);
  EXPECT_EQ(rig.transport.status(), nc::ConnectionStatus::Disconnected);
}

TEST(NetcodeTransport, SendStepFailsUnlessConnected) {
  Rig rig;
  rig.channel.to_send = {{1}};
  EXPECT_EQ(rig.transport.send_packets(rig.channel).error().text(),
            "client is disconnected or connecting");
  ASSERT_TRUE(rig.connect());
  rig.channel.to_send = {Bytes(nc::max_payload_bytes + 1, 1)};
  EXPECT_EQ(rig.transport.send_packets(rig.channel).error().text(),
            "payload is above the 1300 bytes limit");
  rig.transport.disconnect();
  rig.channel.to_send = {{1}};
  EXPECT_EQ(rig.transport.send_packets(rig.channel).error().text(),
            "disconnected: connection terminated by client");
}

// The codes are the system's own (errno, or Winsock's); the texts are the system's for them.
TEST(NetcodeTransport, SocketErrorsEndTheFrameWithTheSystemsText) {
  Rig rig;
  rig.socket->receive_error = EBADF;
  EXPECT_EQ(rig.run_frame().error().text(), transport::SocketError{EBADF}.text());
  rig.socket->receive_error = 0;
  rig.socket->send_error = ENETUNREACH;
  EXPECT_EQ(rig.run_frame().error().text(), transport::SocketError{ENETUNREACH}.text());
  EXPECT_NE(transport::SocketError{EBADF}.text(), transport::SocketError{ENETUNREACH}.text());
}

}  // namespace
