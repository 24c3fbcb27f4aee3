// The client state machine against our server side, in memory, on a manual clock.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "build_settings.hpp"
#include "test_support.hpp"
#include "testkit/netcode_server.hpp"
#include "transport/netcode_client.hpp"

namespace {

namespace nc = transport::netcode;
using netcode_test::Bytes;
using transport::SocketAddress;

// Exact in binary, so that 0.25 s is 16 frames and 15 s is 960.
constexpr double frame = 1.0 / 64;
// A fixed clock start makes the token's creation and expiry timestamps predictable.
constexpr std::chrono::seconds start_time{1'700'000'000};

const SocketAddress server_address = SocketAddress::ipv4(127, 0, 0, 1, 40000);
const SocketAddress client_address = SocketAddress::ipv4(127, 0, 0, 1, 50000);

// Setting the first and the last byte of the user data makes a shortened or shifted copy show up
// when the server's side is compared.
nc::ConnectionParameters parameters(std::uint64_t client_id = 77) {
  nc::ConnectionParameters p;
  p.protocol_id = nc::game_protocol_id;
  p.client_id = client_id;
  p.server_address = server_address;
  p.user_data[0] = 5;
  p.user_data[255] = 9;
  return p;
}

// value() turns a failed creation into an exception, which fails the test. Each call makes a new
// token with its own keys, even for the same id.
nc::Client make_client(std::uint64_t client_id = 77) {
  return nc::Client::create(start_time, parameters(client_id)).value();
}

// A challenge's token block as the client sees it: opaque bytes to send back.
const nc::ChallengeTokenData opaque_challenge{};

nc::PacketType type_of(std::span<const std::uint8_t> datagram) {
  return nc::PacketType(static_cast<nc::PacketType::Value>(datagram[0] & 0x0F));
}

// One client and our server, passing datagrams to each other once per frame, the client
// reading before it updates as the transport does.
struct Session {
  // The 4 is the number of client slots, which the client later reports as max_clients().
  testkit::NetcodeServer server{{nc::game_protocol_id, server_address, 4}, start_time};
  nc::Client client = make_client();
  // Which client datagrams reach the server, and which server datagrams reach the client.
  std::function<bool(std::span<const std::uint8_t>)> to_server = [](auto) { return true; };
  // Both filters pass everything by default. Tests replace them to lose chosen datagrams; a
  // dropped one is gone and not delivered later.
  std::function<bool(std::span<const std::uint8_t>)> to_client = [](auto) { return true; };
  SocketAddress address = client_address;
  std::vector<nc::PacketType> sent_by_client;
  std::vector<Bytes> payloads_received;

  // The server's datagrams from earlier are delivered first, then the client updates and its
  // packet goes straight to the server, which updates last. A server reply is therefore read in
  // the next frame at the earliest. Datagrams for another address are discarded, which matters
  // once a test swaps in a second client. Passing 0 lets the client send without moving the clock.
  void run_frame(double elapsed = frame) {
    for (auto& datagram : server.take_outgoing()) {
      if (datagram.to != address || !to_client(datagram.bytes)) continue;
      if (auto payload = client.process_packet(datagram.bytes))
        payloads_received.emplace_back(payload->begin(), payload->end());
    }
    if (auto packet = client.update(elapsed)) client_sends(*packet);
    server.update(elapsed);
  }
  // The packet is recorded before the filter runs, so count_sent includes packets that never reach
  // the server. Tests also call this directly for packets made outside update(), which reach the
  // server at once.
  void client_sends(std::span<const std::uint8_t> packet) {
    sent_by_client.push_back(type_of(packet));
    Bytes copy(packet.begin(), packet.end());
    if (to_server(copy)) server.process_datagram(copy, address);
  }
  // Frames until the client's state is `state`, at most `limit` of them.
  bool run_until(nc::ClientState state, int limit = 2000) {
    // The state is checked before each frame, so no frame runs if it already matches. The default
    // limit of 2000 frames is 31.25 s, enough to outlast the 15 s timeout.
    for (int i = 0; i < limit && client.state() != state; ++i) run_frame();
    return client.state() == state;
  }
  std::size_t count_sent(nc::PacketType type) const {
    return std::count(sent_by_client.begin(), sent_by_client.end(), type);
  }
};

// A packet as the server would send it to this client, under `sequence`.
Bytes server_packet(const nc::Client& client, const nc::Packet& packet, std::uint64_t sequence) {
  Bytes out(nc::max_packet_bytes);
  // The buffer starts at the largest packet size and is then cut to the length that write_packet
  // reports. The client's own server_to_client_key is used, so the client accepts the packet as
  // authentic.
  out.resize(*nc::write_packet(packet, sequence, client.token().server_to_client_key,
                               nc::game_protocol_id, out));
  return out;
}

TEST(NetcodeClient, MakesItsOwnTokenThatTheServerCanOpen) {
  const auto client = make_client(1234);
  const auto& token = client.token();
  EXPECT_EQ(token.create_timestamp, 1'700'000'000u);
  EXPECT_EQ(token.expire_timestamp - token.create_timestamp, 300u);
  EXPECT_EQ(token.timeout_seconds, 15);
  EXPECT_EQ(token.server_addresses, std::vector{server_address});
  EXPECT_NE(token.client_to_server_key, token.server_to_client_key);
  // A second client with the same id still gets different keys, so they are not derived from the
  // id.
  EXPECT_NE(token.client_to_server_key, make_client(1234).token().client_to_server_key);

  // Opening needs the same protocol id, expiry time and nonce that the token was made with,
  // besides the key. What comes out must match what the client put in, including the key it will
  // send with.
  const auto opened =
      nc::open_private_token(token.private_token, nc::game_protocol_id, token.expire_timestamp,
                             token.nonce, build_settings::token_key);
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(opened->client_id, 1234u);
  EXPECT_EQ(opened->user_data, parameters().user_data);
  EXPECT_EQ(opened->client_to_server_key, token.client_to_server_key);
  EXPECT_FALSE(nc::open_private_token(token.private_token, nc::game_protocol_id,
                                      token.expire_timestamp, token.nonce, nc::Key{})
                   .has_value());
}

TEST(NetcodeClient, HandshakeConnectsAndCarriesPayloadsBothWays) {
  Session s;
  EXPECT_EQ(s.client.state(), nc::ClientState::SendingConnectionRequest);
  // One request and one response are enough when nothing is lost; the list below also shows that
  // no packet was repeated on the way.
  ASSERT_TRUE(s.run_until(nc::ClientState::Connected, 10));
  EXPECT_EQ(s.sent_by_client, (std::vector<nc::PacketType>{nc::PacketType::ConnectionRequest,
                                                           nc::PacketType::ConnectionResponse}));
  ASSERT_EQ(s.server.connected_count(), 1u);
  EXPECT_EQ(s.server.client_id(0), 77u);
  EXPECT_EQ(s.server.user_data(0), parameters().user_data);
  EXPECT_EQ(s.client.max_clients(), 4u);

  const Bytes up = {1, 2, 3};
  // Goes to the server directly, without a frame, so the payload can be taken right away. The
  // other direction needs run_frame, since the client reads there.
  s.client_sends(*s.client.generate_payload_packet(up));
  const auto payloads = s.server.take_payloads();
  ASSERT_EQ(payloads.size(), 1u);
  EXPECT_EQ(payloads[0].bytes, up);

  const Bytes down(1300, 7);
  EXPECT_TRUE(s.server.send_payload(0, down));
  s.run_frame();
  EXPECT_EQ(s.payloads_received, std::vector<Bytes>{down});
}

TEST(NetcodeClient, UnansweredRequestsGoEveryQuarterSecondUntilTheRequestStepTimesOut) {
  Session s;
  s.to_server = [](auto) { return false; };
  // A frame of zero length sends the first request at time 0. The 960 frames after it end at 15 s
  // exactly, which gives 15 * 4 + 1 = 61 requests. The timeout takes effect beyond 15 s, not at
  // it, so one more frame is needed to disconnect.
  s.run_frame(0);
  for (int i = 0; i < 960; ++i) s.run_frame();  // up to 15 s exactly
  EXPECT_EQ(s.client.state(), nc::ClientState::SendingConnectionRequest);
  EXPECT_EQ(s.count_sent(nc::PacketType::ConnectionRequest), 61u);  // 0, 0.25, ..., 15
  s.run_frame();
  EXPECT_EQ(s.client.state(), nc::ClientState::Disconnected);
  EXPECT_EQ(s.client.disconnect_reason(), nc::DisconnectReason::RequestTimedOut);
  EXPECT_FALSE(s.client.update(1).has_value());
}

TEST(NetcodeClient, SilenceAfterTheChallengeEndsTheResponseStep) {
  Session s;
  // Requests pass and responses are lost, so the server sends its challenge and then has nothing
  // further to answer.
  s.to_server = [](auto packet) { return type_of(packet) == nc::PacketType::ConnectionRequest; };
  ASSERT_TRUE(s.run_until(nc::ClientState::SendingConnectionResponse, 10));
  // The challenge was read before this frame's update.
  const auto challenged_at = s.client.time() - frame;
  ASSERT_TRUE(s.run_until(nc::ClientState::Disconnected));
  EXPECT_EQ(s.client.disconnect_reason(), nc::DisconnectReason::ResponseTimedOut);
  // The timeout runs from the challenge, not from the start of the attempt. It first exceeds 15 s
  // one frame late, at 15 + 1/64 = 15.016, which lies within the bounds.
  EXPECT_GT(s.client.time() - challenged_at, 15.0);
  EXPECT_LT(s.client.time() - challenged_at, 15.1);
  EXPECT_GT(s.count_sent(nc::PacketType::ConnectionResponse), 55u);
}

TEST(NetcodeClient, TokenLifetimeEndsAnAttemptThatNeverTimesOut) {
  nc::TokenSettings settings;
  settings.protocol_id = nc::game_protocol_id;
  settings.create_timestamp = 1'700'000'000;
  settings.expire_seconds = 300;
  settings.timeout_seconds = 0;  // no timeout
  settings.server_addresses = {server_address};
  auto client = nc::Client::from_token(*nc::make_connect_token(settings, nc::Key{})).value();
  // Both steps are exact in binary and add up to 300, the token's lifetime. Reaching the lifetime
  // is enough to end the attempt, unlike the timeout, which has to be exceeded.
  client.update(299.75);
  EXPECT_EQ(client.state(), nc::ClientState::SendingConnectionRequest);
  client.update(0.25);
  EXPECT_EQ(client.state(), nc::ClientState::Disconnected);
  EXPECT_EQ(client.disconnect_reason(), nc::DisconnectReason::ConnectTokenExpired);
}

TEST(NetcodeClient, FullServerDeniesTheConnection) {
  Session s;
  // With a single slot, the first client fills the server. The second one gets a new id and a new
  // address, so the server takes it for somebody else and refuses it, while the first keeps its
  // slot.
  s.server = testkit::NetcodeServer({nc::game_protocol_id, server_address, 1}, start_time);
  ASSERT_TRUE(s.run_until(nc::ClientState::Connected, 10));
  s.client = make_client(78);
  s.address = SocketAddress::ipv4(127, 0, 0, 1, 50001);
  ASSERT_TRUE(s.run_until(nc::ClientState::Disconnected, 10));
  EXPECT_EQ(s.client.disconnect_reason(), nc::DisconnectReason::ConnectionDenied);
  EXPECT_EQ(s.server.client_id(0), 77u);
}

TEST(NetcodeClient, ServerDisconnectEndsTheConnection) {
  Session s;
  ASSERT_TRUE(s.run_until(nc::ClientState::Connected, 10));
  s.server.disconnect(0);
  // The server's disconnect waits among its outgoing datagrams until the client reads them in the
  // next frame.
  s.run_frame();
  EXPECT_EQ(s.client.state(), nc::ClientState::Disconnected);
  EXPECT_EQ(s.client.disconnect_reason(), nc::DisconnectReason::DisconnectedByServer);
}

TEST(NetcodeClient, ClientDisconnectSendsOnePacketAndFreesTheSlot) {
  Session s;
  ASSERT_TRUE(s.run_until(nc::ClientState::Connected, 10));
  // Throws away the events of connecting, so that the list taken at the end holds the disconnect
  // alone.
  s.server.take_events();
  const auto packet = s.client.disconnect();
  ASSERT_TRUE(packet.has_value());
  s.client_sends(*packet);
  EXPECT_EQ(s.client.disconnect_reason(), nc::DisconnectReason::DisconnectedByClient);
  // A second call yields no packet, because the connection has already ended.
  EXPECT_FALSE(s.client.disconnect().has_value());
  EXPECT_EQ(s.count_sent(nc::PacketType::Disconnect), 1u);
  EXPECT_EQ(s.server.connected_count(), 0u);
  const auto events = s.server.take_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, testkit::ServerEvent::Kind::Disconnected);
}

TEST(NetcodeClient, ConnectionTimesOutWhenTheServerFallsSilent) {
  Session s;
  ASSERT_TRUE(s.run_until(nc::ClientState::Connected, 10));
  // The client still sends, but hears nothing. Its own traffic does not keep the connection alive;
  // what counts is what arrives.
  s.to_client = [](auto) { return false; };
  ASSERT_TRUE(s.run_until(nc::ClientState::Disconnected));
  EXPECT_EQ(s.client.disconnect_reason(), nc::DisconnectReason::ConnectionTimedOut);
}

TEST(NetcodeClient, PayloadTrafficSuppressesKeepAlives) {
  Session s;
  ASSERT_TRUE(s.run_until(nc::ClientState::Connected, 10));
  const Bytes payload = {42};
  // Five seconds of one payload per frame. Each payload restarts the wait for the next keep-alive,
  // which would otherwise go out every quarter second, as the quiet second afterwards shows with
  // its 4.
  for (int i = 0; i < 5 * 64; ++i) {
    s.client_sends(*s.client.generate_payload_packet(payload));
    s.run_frame();
  }
  EXPECT_EQ(s.count_sent(nc::PacketType::KeepAlive), 0u);
  EXPECT_EQ(s.server.take_payloads().size(), 320u);
  for (int i = 0; i < 64; ++i) s.run_frame();
  EXPECT_EQ(s.count_sent(nc::PacketType::KeepAlive), 4u);  // a quiet second
  EXPECT_EQ(s.client.state(), nc::ClientState::Connected);
}

TEST(NetcodeClient, ReplayedAndTamperedPacketsAreDropped) {
  Session s;
  ASSERT_TRUE(s.run_until(nc::ClientState::Connected, 10));
  const Bytes payload = {9, 8, 7};
  auto first = server_packet(s.client, nc::Payload{payload}, 100);
  // Copied before the first is processed, so the second attempt presents the bytes as they were
  // sent. It fails because sequence 100 has already been received.
  auto replayed = first;
  ASSERT_TRUE(s.client.process_packet(first).has_value());
  EXPECT_FALSE(s.client.process_packet(replayed).has_value());

  auto tampered = server_packet(s.client, nc::Payload{payload}, 101);
  // One flipped bit is enough for the authentication to fail, wherever it sits: here in the last
  // byte, below in the third.
  tampered.back() ^= 1;
  EXPECT_FALSE(s.client.process_packet(tampered).has_value());
  // The forged packet did not use up its sequence number.
  auto genuine = server_packet(s.client, nc::Payload{payload}, 101);
  EXPECT_TRUE(s.client.process_packet(genuine).has_value());

  auto forged_disconnect = server_packet(s.client, nc::Disconnect{}, 102);
  forged_disconnect[2] ^= 0x80;
  s.client.process_packet(forged_disconnect);
  // If the altered packet had been accepted as a disconnect, the client would have left this
  // state.
  EXPECT_EQ(s.client.state(), nc::ClientState::Connected);
}

// Packets that are authentic but out of place change nothing and do not count as heard.
TEST(NetcodeClient, PacketsOutOfTheirStateAreIgnored) {
  struct Case {
    const char* what;
    int challenges_first;  // 0: still sending requests, 1: sending responses
    nc::Packet packet;
  };
  const Bytes payload = {1};
  const Case cases[] = {
      {"keep-alive before any challenge", 0, nc::KeepAlive{}},
      {"payload while sending requests", 0, nc::Payload{payload}},
      {"disconnect while sending requests", 0, nc::Disconnect{}},
      {"payload while sending responses", 1, nc::Payload{payload}},
      {"second challenge while sending responses", 1, nc::ConnectionChallenge{0, opaque_challenge}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto client = make_client();
    // Sends the first request at time 0, so the quarter-second steps below add up to exact times.
    client.update(0);
    if (c.challenges_first) {
      // Moves the client to sending responses. Its sequence number is far from the 1000 and up
      // used below, so the two can't coincide.
      auto challenge =
          server_packet(client, nc::ConnectionChallenge{0, opaque_challenge}, 1ull << 63);
      client.process_packet(challenge);
    }
    const auto state = client.state();
    // Sixty rounds of 0.25 s bring the clock to 15 s exactly, where the client must still be in
    // the same state. One more update then times it out. If an ignored packet counted as heard,
    // the timeout would have started again and the client would still be trying. Each round uses a
    // new sequence number, so a packet is not turned down merely as a repeat.
    for (int i = 0; i < 15 * 4; ++i) {
      auto datagram = server_packet(client, c.packet, 1000 + i);
      EXPECT_FALSE(client.process_packet(datagram).has_value());
      client.update(0.25);
    }
    EXPECT_EQ(client.state(), state);
    client.update(0.25);
    EXPECT_EQ(client.state(), nc::ClientState::Disconnected);
  }
}

TEST(NetcodeClient, PayloadPacketsNeedAConnectionAndFitTheLimit) {
  Session s;
  const Bytes small = {1};
  // The payload is small enough, so the refusal comes from the missing connection.
  EXPECT_EQ(s.client.generate_payload_packet(small).error().text(),
            "client is disconnected or connecting");
  ASSERT_TRUE(s.run_until(nc::ClientState::Connected, 10));
  // The limit itself is allowed and the finished packet, with all that is added around the
  // payload, still fits max_packet_bytes. One byte more is refused.
  const Bytes largest(nc::max_payload_bytes, 1);
  const auto packet = s.client.generate_payload_packet(largest);
  ASSERT_TRUE(packet.has_value());
  EXPECT_LE(packet->size(), nc::max_packet_bytes);
  const Bytes too_large(nc::max_payload_bytes + 1, 1);
  EXPECT_EQ(s.client.generate_payload_packet(too_large).error().text(),
            "payload is above the 1300 bytes limit");
}

// Plain kinds convert to an Error directly, while a disconnect also carries its reason, whose text
// follows the "disconnected: " prefix. The two numbers in the texts, 1300 and 32, are spelled out
// here, so a changed limit needs a changed text as well.
TEST(NetcodeErrors, CarryTheirTexts) {
  struct Case {
    nc::Error error;
    const char* text;
  };
  const Case cases[] = {
      {nc::ErrorKind::InvalidPacketType, "invalid packet type"},
      {nc::ErrorKind::InvalidProtocolId, "invalid protocol id"},
      {nc::ErrorKind::InvalidVersionInfo, "invalid version info"},
      {nc::ErrorKind::PacketTooSmall, "packet is too small"},
      {nc::ErrorKind::PayloadAboveLimit, "payload is above the 1300 bytes limit"},
      {nc::ErrorKind::DuplicatedSequence, "sequence already received"},
      {nc::ErrorKind::NoMoreServers, "client has no more servers to connect"},
      {nc::ErrorKind::Expired, "connection expired"},
      {nc::Error::disconnected(nc::DisconnectReason::ConnectTokenExpired),
       "disconnected: connection token has expired"},
      {nc::Error::disconnected(nc::DisconnectReason::ConnectionTimedOut),
       "disconnected: connection timed out"},
      {nc::Error::disconnected(nc::DisconnectReason::ResponseTimedOut),
       "disconnected: connection timed out during response step"},
      {nc::Error::disconnected(nc::DisconnectReason::RequestTimedOut),
       "disconnected: connection timed out during request step"},
      {nc::Error::disconnected(nc::DisconnectReason::ConnectionDenied),
       "disconnected: server denied connection"},
      {nc::Error::disconnected(nc::DisconnectReason::DisconnectedByClient),
       "disconnected: connection terminated by client"},
      {nc::Error::disconnected(nc::DisconnectReason::DisconnectedByServer),
       "disconnected: connection terminated by server"},
      {nc::ErrorKind::CryptoError, "error while encoding or decoding"},
      {nc::ErrorKind::NotConnected, "client is disconnected or connecting"},
      {nc::ErrorKind::TooManyServers, "connect token can only have 32 server addresses"},
      {nc::ErrorKind::NoServerAddress, "connect token must have at least one server address"},
      {nc::ErrorKind::TokenCryptoError, "error while encoding or decoding the connect token"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.text(), c.text);
}

TEST(NetcodeTokens, AddressListMustHoldOneToThirtyTwoServers) {
  nc::TokenSettings settings;
  // The settings start without addresses, which is refused, and 33 is one too many. Shrinking the
  // list to 32 reaches the largest size allowed.
  EXPECT_EQ(nc::make_connect_token(settings, nc::Key{}).error(), nc::ErrorKind::NoServerAddress);
  settings.server_addresses.assign(33, server_address);
  EXPECT_EQ(nc::make_connect_token(settings, nc::Key{}).error(), nc::ErrorKind::TooManyServers);
  settings.server_addresses.resize(32);
  // Making the last entry an IPv6 address among IPv4 ones checks that writing and reading keep
  // both kinds, their order and the final entry of a full list.
  settings.server_addresses[31].ipv6 = true;
  settings.server_addresses[31].ip[15] = 1;
  const auto token = nc::make_connect_token(settings, nc::Key{});
  ASSERT_TRUE(token.has_value());
  const auto bytes = nc::write_connect_token(*token);
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(nc::read_connect_token(*bytes)->server_addresses, settings.server_addresses);
}

}  // namespace
