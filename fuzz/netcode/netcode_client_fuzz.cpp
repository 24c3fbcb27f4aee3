// Arbitrary datagrams, raw or sealed with the right key, to a client in each of its states.
#include <cstdint>
#include <cstring>

#include "fuzz_input.hpp"
#include "transport/netcode_client.hpp"

namespace {

namespace nc = transport::netcode;

nc::ConnectToken fixed_token() {
  nc::TokenSettings settings;
  settings.protocol_id = nc::game_protocol_id;
  settings.create_timestamp = 1'700'000'000;
  settings.expire_seconds = nc::token_expire_seconds;
  settings.timeout_seconds = nc::token_timeout_seconds;
  settings.server_addresses = {transport::SocketAddress::ipv4(127, 0, 0, 1, 40000)};
  settings.client_to_server_key.fill(1);
  settings.server_to_client_key.fill(2);
  return *nc::make_connect_token(settings, nc::Key{});
}

// Writes the packet under the token's server-to-client key, so that the client takes it as coming
// from its server. The packet must fit in `max_packet_bytes`, since the returned size is
// dereferenced straight away.
void deliver(nc::Client& client, const nc::Packet& packet, std::uint64_t sequence) {
  std::array<std::uint8_t, nc::max_packet_bytes> datagram{};
  const auto size = nc::write_packet(packet, sequence, client.token().server_to_client_key,
                                     nc::game_protocol_id, datagram);
  client.process_packet(std::span(datagram).first(*size));
}

// The steps build on each other, picked by `state % 4`: 0 stops after the first update, 1 adds a
// challenge, 2 a keep-alive and 3 a disconnect. So 6 gives 2: challenge and keep-alive, no
// disconnect.
nc::Client client_in_state(std::uint8_t state) {
  static const auto token = fixed_token();
  auto client = *nc::Client::from_token(token);
  client.update(0);
  if (state % 4 >= 1)
    deliver(client, nc::ConnectionChallenge{0, nc::ChallengeTokenData{}}, 1ull << 63);
  if (state % 4 >= 2) deliver(client, nc::KeepAlive{0, 1}, 0);
  if (state % 4 == 3) client.disconnect();
  return client;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  netcode_fuzz::Input in(data, size);
  // The first byte picks the starting state; the rest is read as actions, each taking at least one
  // byte, so the loop ends.
  auto client = client_in_state(in.u8());
  while (!in.empty()) {
    const auto action = in.u8();
    std::vector<std::uint8_t> datagram;
    switch (action % 4) {
      case 0:
        datagram = in.bytes(in.length());
        break;
      case 1:
        datagram = netcode_fuzz::sealed_datagram(in, client.token().server_to_client_key,
                                                 nc::game_protocol_id);
        break;
      case 2: {
        const auto payload = in.bytes(in.length());
        (void)client.generate_payload_packet(payload);
        break;
      }
      case 3:
        // The bits above the action choice give a step of 0 to 63 sixteenths: 67 picks this case
        // and passes 16 / 16.0 = 1.0.
        client.update((action >> 2) / 16.0);
        break;
    }
    // Payload and update steps leave no datagram, and a raw one may have length zero.
    if (datagram.empty()) continue;
    if (auto payload = client.process_packet(datagram)) {
      // The payload must lie inside the datagram it came from.
      if (payload->data() < datagram.data() ||
          payload->data() + payload->size() > datagram.data() + datagram.size() ||
          payload->size() > nc::max_payload_bytes)
        __builtin_trap();
    }
  }
  return 0;
}
