// A real session over loopback UDP between our client transport and our server side.
#include <gtest/gtest.h>

#include <chrono>

#include "test_support.hpp"
#include "testkit/netcode_server.hpp"
#include "transport/netcode_transport.hpp"
#include "transport/udp_socket.hpp"

namespace {

namespace nc = transport::netcode;
using netcode_test::Bytes;
using netcode_test::FakeChannel;
using transport::SocketAddress;
using transport::UdpSocket;

constexpr double frame = 1.0 / 64;
const SocketAddress loopback_any_port = SocketAddress::ipv4(127, 0, 0, 1, 0);

TEST(NetcodeLoopback, ClientAndServerTalkOverUdp) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  auto server_socket = UdpSocket::bind(loopback_any_port).value();
  ASSERT_TRUE(server_socket.set_non_blocking().has_value());
  const auto server_address = server_socket.local_address().value();
  testkit::NetcodeServer server({nc::game_protocol_id, server_address, 8}, now);

  nc::ConnectionParameters parameters;
  parameters.protocol_id = nc::game_protocol_id;
  parameters.client_id = 99;
  parameters.server_address = server_address;
  parameters.user_data.fill(3);
  auto client_socket = std::make_unique<UdpSocket>(UdpSocket::bind(loopback_any_port).value());
  auto transport = nc::ClientTransport::create(now, parameters, std::move(client_socket)).value();
  FakeChannel channel;

  // No sleeping: loopback delivers at once, and the clock is ours.
  const auto run_frame = [&] {
    server.update(frame);
    EXPECT_TRUE(server.pump(server_socket).has_value());
    return transport.update(frame, channel);
  };
  for (int i = 0; i < 200 && transport.status() != nc::ConnectionStatus::Connected; ++i)
    ASSERT_TRUE(run_frame().has_value());
  ASSERT_EQ(transport.status(), nc::ConnectionStatus::Connected);
  ASSERT_EQ(server.connected_count(), 1u);
  EXPECT_EQ(server.user_data(0), parameters.user_data);

  // Whatever the server receives it sends back.
  channel.to_send = {Bytes(1200, 1), {2}};
  ASSERT_TRUE(transport.send_packets(channel).has_value());
  for (int i = 0; i < 200 && channel.received.size() < 2; ++i) {
    ASSERT_TRUE(run_frame().has_value());
    for (const auto& payload : server.take_payloads())
      server.send_payload(payload.slot, payload.bytes);
  }
  EXPECT_EQ(channel.received, (std::vector<Bytes>{Bytes(1200, 1), {2}}));

  transport.disconnect();
  for (int i = 0; i < 200 && server.connected_count() > 0; ++i) {
    server.update(frame);
    ASSERT_TRUE(server.pump(server_socket).has_value());
  }
  EXPECT_EQ(server.connected_count(), 0u);
  EXPECT_EQ(transport.status(), nc::ConnectionStatus::Disconnected);
}

}  // namespace
