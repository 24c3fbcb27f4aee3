// A real session over loopback UDP between our client transport and our server side.
#include <gtest/gtest.h>

#include <chrono>

#include "test_support.hpp"
#include "testkit/netcode_server.hpp"
#include "transport/channel.hpp"
#include "transport/netcode_transport.hpp"
#include "transport/udp_socket.hpp"

namespace {

namespace nc = transport::netcode;
using netcode_test::Bytes;
using netcode_test::FakeChannel;
using transport::SocketAddress;
using transport::UdpSocket;

// Runs the client transport and the test server on one thread over two loopback sockets, with a
// session clock that moves only by the amounts passed in. In both tests the server socket is bound
// first, because the port the system picks for it goes into the connection parameters. Frames then
// run until the status is Connected, data goes up and comes back, and the client disconnects. The
// first test uses a fake channel with plain packet lists, the second a channel endpoint on each
// side. The wait loops are bounded by a frame count, so a stalled session fails a check instead of
// hanging.
constexpr double frame = 1.0 / 64;
// Port 0 lets the system choose a free port, so the real one is known after bind, from
// local_address().
const SocketAddress loopback_any_port = SocketAddress::ipv4(127, 0, 0, 1, 0);

TEST(NetcodeLoopback, ClientAndServerTalkOverUdp) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  auto server_socket = UdpSocket::bind(loopback_any_port).value();
  // Client and server share this thread: a read that waited for a datagram would keep the client
  // from sending it.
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
    // The server goes first, so it reads what the client sent in the frame before, and its answers
    // are there for the client's update below.
    server.update(frame);
    // EXPECT and not ASSERT, since ASSERT returns without a value and this lambda returns one.
    EXPECT_TRUE(server.pump(server_socket).has_value());
    return transport.update(frame, channel);
  };
  // 200 frames of 1/64 s are 3.125 s of session time.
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
  // Only the server still runs: disconnect() has already sent its packet, and a further client
  // update would return an error.
  for (int i = 0; i < 200 && server.connected_count() > 0; ++i) {
    server.update(frame);
    ASSERT_TRUE(server.pump(server_socket).has_value());
  }
  EXPECT_EQ(server.connected_count(), 0u);
  EXPECT_EQ(transport.status(), nc::ConnectionStatus::Disconnected);
}

// The game's stack as the client runs it: channel layer messages inside netcode payloads, a
// sliced reliable message and an unreliable one each way.
TEST(NetcodeLoopback, ChannelLayerRunsInsideTheConnection) {
  using transport::channel::Endpoint;
  constexpr std::uint8_t unreliable = 0;
  constexpr std::uint8_t reliable_ordered = 2;
  // The transport counts in seconds as a double, the channel layer in its own Duration; both must
  // advance by the same 15.625 ms.
  const auto step = std::chrono::duration_cast<transport::channel::Duration>(
      std::chrono::duration<double>(frame));
  const auto now = std::chrono::system_clock::now().time_since_epoch();

  auto server_socket = UdpSocket::bind(loopback_any_port).value();
  ASSERT_TRUE(server_socket.set_non_blocking().has_value());
  const auto server_address = server_socket.local_address().value();
  testkit::NetcodeServer server({nc::game_protocol_id, server_address, 2}, now);
  Endpoint server_channel;

  nc::ConnectionParameters parameters;
  parameters.protocol_id = nc::game_protocol_id;
  parameters.client_id = 7;
  parameters.server_address = server_address;
  auto transport =
      nc::ClientTransport::create(
          now, parameters, std::make_unique<UdpSocket>(UdpSocket::bind(loopback_any_port).value()))
          .value();
  Endpoint client_channel;

  const auto run_frame = [&] {
    // The client's frame: channel layer, transport, then the send step.
    client_channel.update(step);
    // An ASSERT in here leaves the lambda, not the test. The send step after this one fails until
    // the connection is up, so its result is dropped.
    ASSERT_TRUE(transport.update(frame, client_channel).has_value());
    (void)transport.send_packets(client_channel);
    // The server's frame.
    server.update(frame);
    ASSERT_TRUE(server.pump(server_socket).has_value());
    if (server.is_connected(0)) server_channel.set_connected();
    for (const auto& payload : server.take_payloads()) server_channel.process_packet(payload.bytes);
    server_channel.update(step);
    for (const auto& packet : server_channel.packets_to_send()) server.send_payload(0, packet);
    // The second pump sends this frame's packets now; without it they would wait for the server's
    // next turn.
    ASSERT_TRUE(server.pump(server_socket).has_value());
  };

  const Bytes big(5000, 0xAB);  // more than four slices
  const Bytes small = {1, 2, 3};
  for (int i = 0; i < 200 && transport.status() != nc::ConnectionStatus::Connected; ++i)
    run_frame();
  ASSERT_EQ(transport.status(), nc::ConnectionStatus::Connected);
  client_channel.send_message(reliable_ordered, big);
  client_channel.send_message(unreliable, small);

  std::optional<Bytes> big_at_server, small_at_server, big_at_client, small_at_client;
  // The client's copies are echoes of what the server received, so waiting for these two covers
  // all four.
  for (int i = 0; i < 400 && !(big_at_client && small_at_client); ++i) {
    run_frame();
    if (auto m = server_channel.receive_message(reliable_ordered)) {
      big_at_server = *m;
      server_channel.send_message(reliable_ordered, *m);
    }
    if (auto m = server_channel.receive_message(unreliable)) {
      small_at_server = *m;
      server_channel.send_message(unreliable, *m);
    }
    if (auto m = client_channel.receive_message(reliable_ordered)) big_at_client = *m;
    if (auto m = client_channel.receive_message(unreliable)) small_at_client = *m;
  }
  EXPECT_EQ(big_at_server, big);
  EXPECT_EQ(small_at_server, small);
  EXPECT_EQ(big_at_client, big);
  EXPECT_EQ(small_at_client, small);
  EXPECT_FALSE(client_channel.is_disconnected());
  EXPECT_FALSE(server_channel.is_disconnected());

  transport.disconnect();
  // disconnect() itself reports nothing to the channel layer; the next update returns the reason
  // and ends the channel with a text of its own.
  const auto after = transport.update(frame, client_channel);
  ASSERT_FALSE(after.has_value());
  EXPECT_EQ(after.error().text(), "disconnected: connection terminated by client");
  EXPECT_EQ(client_channel.disconnect_reason_text(),
            "connection terminated by the transport layer");
}

}  // namespace
