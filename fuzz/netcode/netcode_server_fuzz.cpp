// Arbitrary datagrams to our server side: raw, sealed for a connected client, or connection
// requests whose sealed token holds the fuzzer's bytes.
#include <chrono>
#include <cstdint>

#include "fuzz_input.hpp"
#include "testkit/netcode_server.hpp"
#include "transport/netcode_client.hpp"

namespace {

namespace nc = transport::netcode;
using transport::SocketAddress;

const SocketAddress server_address = SocketAddress::ipv4(127, 0, 0, 1, 40000);
const SocketAddress connected_address = SocketAddress::ipv4(127, 0, 0, 1, 50000);
constexpr std::chrono::seconds start_time{1'700'000'000};

// A server with one client connected from `connected_address`.
struct Setup {
  testkit::NetcodeServer server{{nc::game_protocol_id, server_address, 2}, start_time};
  nc::Client client =
      *nc::Client::create(start_time, {nc::game_protocol_id, 7, server_address, {}});

  // Trades packets until the client is connected, for at most four rounds of 0.25. Server replies
  // are handed over before the client's update, so what the server answers in one round reaches
  // the client in the next.
  Setup() {
    for (int i = 0; i < 4 && client.state() != nc::ClientState::Connected; ++i) {
      for (auto& datagram : server.take_outgoing()) client.process_packet(datagram.bytes);
      if (auto packet = client.update(0.25)) {
        std::vector<std::uint8_t> copy(packet->begin(), packet->end());
        server.process_datagram(copy, connected_address);
      }
    }
  }
};

// Pads the fuzzer's bytes with zeros to a full private token and seals it with the build's token
// key, so that it gets past authentication and its fields are read.
std::vector<std::uint8_t> request_with_token_bytes(netcode_fuzz::Input& in) {
  const std::uint64_t expire_timestamp = start_time.count() + in.u8();
  const auto plaintext = in.bytes(nc::private_token_plain_bytes);
  std::array<std::uint8_t, nc::private_token_plain_bytes> padded{};
  std::copy(plaintext.begin(), plaintext.end(), padded.begin());
  const nc::TokenNonce nonce{};
  nc::SealedPrivateToken sealed{};
  // The expiry is authenticated along with the token, so the request below must carry the same
  // value or the token will not open.
  const auto additional = nc::token_additional_data(nc::game_protocol_id, expire_timestamp);
  crypto_aead_xchacha20poly1305_ietf_encrypt(sealed.data(), nullptr, padded.data(), padded.size(),
                                             additional.data(), additional.size(), nullptr,
                                             nonce.data(), build_settings::token_key.data());
  std::vector<std::uint8_t> datagram(nc::connection_request_bytes);
  (void)nc::write_packet(
      nc::ConnectionRequest{nc::game_protocol_id, expire_timestamp, nonce, sealed}, 0, {},
      nc::game_protocol_id, datagram);
  return datagram;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The handshake runs once per process; each input works on a copy, so that nothing it does to
  // the server carries over to the next.
  static const Setup prototype;
  auto setup = prototype;
  auto& server = setup.server;
  netcode_fuzz::Input in(data, size);
  while (!in.empty()) {
    const auto action = in.u8();
    // The low three bits also pick the case, so each case has its own port: 0x03 sends a token
    // request from port 1003, 0x83 the same from the connected client's address.
    const auto from =
        action & 0x80 ? connected_address : SocketAddress::ipv4(127, 0, 0, 2, 1000 + (action & 7));
    std::vector<std::uint8_t> datagram;
    switch (action % 8) {
      case 0:
      case 1:
        datagram = in.bytes(in.length());
        break;
      case 2:
        datagram = netcode_fuzz::sealed_datagram(in, setup.client.token().client_to_server_key,
                                                 nc::game_protocol_id);
        break;
      case 3:
        datagram = request_with_token_bytes(in);
        break;
      case 4:
        // Five bits remain for the step, 0 to 31 sixteenths: 0x84 gives 16 / 16.0 = 1.0.
        server.update((action >> 3) / 16.0);
        break;
      case 5:
        // Bit 3 picks index 0 or 1: 0x05 gives 0 and 0x0D gives 1.
        server.send_payload(action >> 3 & 1, in.bytes(in.length()));
        break;
      case 6:
        server.disconnect(action >> 3 & 1);
        break;
      case 7:
        server.take_outgoing();
        server.take_payloads();
        server.take_events();
        break;
    }
    if (!datagram.empty()) server.process_datagram(datagram, from);
  }
  return 0;
}
