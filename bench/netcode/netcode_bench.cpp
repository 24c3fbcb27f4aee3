// The cost of building and of reading one 1200-byte payload packet, against the bare AEAD on
// the same bytes. No socket calls: what is measured is the packet work alone.
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "transport/netcode_client.hpp"

namespace {

namespace nc = transport::netcode;

constexpr std::size_t payload_bytes = 1200;
// Packets read in one round before the replay window is started afresh.
constexpr std::size_t read_round = 1024;

// The session keys are random, so two calls give tokens whose packets can't be read with each
// other's keys.
nc::ConnectToken bench_token() {
  nc::TokenSettings settings;
  settings.protocol_id = nc::game_protocol_id;
  settings.create_timestamp = 1'700'000'000;
  settings.expire_seconds = nc::token_expire_seconds;
  settings.timeout_seconds = nc::token_timeout_seconds;
  settings.server_addresses = {transport::SocketAddress::ipv4(127, 0, 0, 1, 40000)};
  randombytes_buf(settings.client_to_server_key.data(), nc::key_bytes);
  randombytes_buf(settings.server_to_client_key.data(), nc::key_bytes);
  return *nc::make_connect_token(settings, nc::Key{});
}

// Plays the server's part: seals the packet with the token's server-to-client key, which the
// client opens with. The buffer starts at the largest packet size and is cut to the length
// written.
std::vector<std::uint8_t> server_packet(const nc::Client& client, const nc::Packet& packet,
                                        std::uint64_t sequence) {
  std::vector<std::uint8_t> datagram(nc::max_packet_bytes);
  datagram.resize(*nc::write_packet(packet, sequence, client.token().server_to_client_key,
                                    nc::game_protocol_id, datagram));
  return datagram;
}

// Walks a client through the handshake with no server: an update, then a challenge, then a
// keep-alive, in that order. The token is static, so every client made here shares the same keys,
// and packets sealed for one can be read by another.
nc::Client connected_client() {
  static const auto token = bench_token();
  auto client = *nc::Client::from_token(token);
  client.update(0);
  // The top bit keeps the challenge's sequence far away from the low numbers, which the keep-alive
  // (0) and the payloads (from 1) use.
  auto challenge =
      server_packet(client, nc::ConnectionChallenge{0, nc::ChallengeTokenData{}}, 1ull << 63);
  client.process_packet(challenge);
  auto keep_alive = server_packet(client, nc::KeepAlive{}, 0);
  client.process_packet(keep_alive);
  return client;
}

// Filled once and shared, so that the bare and the full benchmarks work on the same bytes.
const std::vector<std::uint8_t>& payload() {
  static const std::vector<std::uint8_t> bytes = [] {
    std::vector<std::uint8_t> b(payload_bytes);
    randombytes_buf(b.data(), b.size());
    return b;
  }();
  return bytes;
}

// Payload packets from the server with sequences 1, 2, ...; 0 went to the keep-alive.
const std::vector<std::vector<std::uint8_t>>& received_packets(const nc::Client& client) {
  // Built from the first client passed in and reused for later ones, which works only because
  // connected_client gives them all the same keys.
  static const auto packets = [&] {
    std::vector<std::vector<std::uint8_t>> out;
    for (std::size_t i = 0; i < read_round; ++i)
      out.push_back(server_packet(client, nc::Payload{payload()}, i + 1));
    return out;
  }();
  return packets;
}

void BM_BareAeadEncrypt(benchmark::State& state) {
  const auto key = bench_token().client_to_server_key;
  std::array<std::uint8_t, nc::max_packet_bytes> out{};
  std::uint64_t sequence = 0;
  for (auto _ : state) {
    // A new nonce for each packet, taken from a running sequence: 0, 1, 2 and so on.
    const auto nonce = nc::packet_nonce(sequence++);
    static constexpr std::array<std::uint8_t, 22> additional{};
    crypto_aead_chacha20poly1305_ietf_encrypt(out.data(), nullptr, payload().data(),
                                              payload().size(), additional.data(),
                                              additional.size(), nullptr, nonce.data(), key.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * payload_bytes);
}

// One connected client serves the whole run, so the handshake stays outside the timed loop.
void BM_NetcodeBuildPayloadPacket(benchmark::State& state) {
  auto client = connected_client();
  for (auto _ : state) {
    auto packet = client.generate_payload_packet(payload());
    benchmark::DoNotOptimize(packet->data());
  }
  state.SetBytesProcessed(state.iterations() * payload_bytes);
}

// Both read benchmarks copy each datagram into the receive buffer first and decrypt in place,
// as the transport does.
void BM_BareAeadDecrypt(benchmark::State& state) {
  const auto prototype = connected_client();
  const auto& packets = received_packets(prototype);
  const auto& key = prototype.token().server_to_client_key;
  std::array<std::uint8_t, nc::max_packet_bytes> buffer{};
  std::size_t next = 0;
  std::size_t failures = 0;
  for (auto _ : state) {
    const auto& datagram = packets[next];
    // Follows received_packets, where index i was sealed with sequence i + 1. Index 1023 gives
    // sequence 1024, after which the round starts again at index 0.
    const auto sequence = next + 1;
    next = (next + 1) % read_round;
    // Decryption overwrites its input, so it works on a copy; the stored datagram must stay sealed
    // for the next round.
    std::memcpy(buffer.data(), datagram.data(), datagram.size());
    // The sealed part starts after the first byte and as many further bytes as its high four bits
    // say: a value of 2 there makes a header of 3 bytes.
    const std::size_t header = 1 + (datagram[0] >> 4);
    const auto nonce = nc::packet_nonce(sequence);
    // The tag also covers these bytes, so they must equal those used in sealing or the packet
    // won't open.
    const auto additional = nc::packet_additional_data(nc::game_protocol_id, datagram[0]);
    unsigned long long opened = 0;
    const int result = crypto_aead_chacha20poly1305_ietf_decrypt(
        buffer.data() + header, &opened, nullptr, buffer.data() + header, datagram.size() - header,
        additional.data(), additional.size(), nonce.data(), key.data());
    // Only counted here and reported after the loop. A run marked as failed is also left out of
    // the ratios by RatioReporter.
    failures += result != 0;
    benchmark::DoNotOptimize(buffer.data());
  }
  if (failures) state.SkipWithError("a packet failed to open");
  state.SetBytesProcessed(state.iterations() * payload_bytes);
}

void BM_NetcodeReadPayloadPacket(benchmark::State& state) {
  const auto prototype = connected_client();
  const auto& packets = received_packets(prototype);
  // The prototype stays as it was just after the handshake, so that copying it back restores a
  // client that has seen none of the payloads.
  auto client = prototype;
  std::array<std::uint8_t, nc::max_packet_bytes> buffer{};
  std::size_t next = 0;
  std::size_t delivered = 0;
  for (auto _ : state) {
    // A fresh replay window, so that the round can be read again; its cost is spread over
    // the round and counted against us.
    if (next == 0) client = prototype;
    const auto& datagram = packets[next];
    next = (next + 1) % read_round;
    std::memcpy(buffer.data(), datagram.data(), datagram.size());
    // Only the datagram's own length is passed on, since the rest of the buffer isn't part of the
    // packet.
    const auto received = client.process_packet(std::span(buffer).first(datagram.size()));
    delivered += received.has_value();
    benchmark::DoNotOptimize(received);
  }
  // Every iteration must deliver a payload. A packet turned away early would cost less and flatter
  // the result.
  if (delivered != static_cast<std::size_t>(state.iterations()))
    state.SkipWithError("a payload packet was not accepted");
  state.SetBytesProcessed(state.iterations() * payload_bytes);
}

BENCHMARK(BM_BareAeadEncrypt);
BENCHMARK(BM_NetcodeBuildPayloadPacket);
BENCHMARK(BM_BareAeadDecrypt);
BENCHMARK(BM_NetcodeReadPayloadPacket);

// Prints our cost over the bare AEAD's once every benchmark has run, from the fastest of the
// repetitions of each, which is the least disturbed by other work on the machine.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Keeps the lowest time seen for each function, passing over failed runs and aggregate rows such
  // as means, which aren't measurements of their own. The runs still go to the base class, which
  // prints the usual table.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      const auto name = run.run_name.function_name;
      const auto time = run.GetAdjustedRealTime();
      if (!seconds_.count(name) || time < seconds_[name]) seconds_[name] = time;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Runs after the last report, when the lowest times are final. A pair with either side missing,
  // as when a filter leaves out a benchmark, prints no line. A build of 500 against a bare 400
  // would print 1.250, over the goal.
  void Finalize() override {
    ConsoleReporter::Finalize();
    const auto ratio = [&](const char* ours, const char* bare) {
      if (!seconds_.count(ours) || !seconds_.count(bare)) return;
      std::printf("overhead %-30s %.3f (goal <= 1.15)\n", ours, seconds_[ours] / seconds_[bare]);
    };
    ratio("BM_NetcodeBuildPayloadPacket", "BM_BareAeadEncrypt");
    ratio("BM_NetcodeReadPayloadPacket", "BM_BareAeadDecrypt");
    // The combined line needs all four benchmarks. It divides the sums rather than averaging the
    // two ratios, so the slower pair weighs more.
    if (seconds_.size() == 4)
      std::printf(
          "overhead %-30s %.3f (goal <= 1.15)\n", "build + read",
          (seconds_["BM_NetcodeBuildPayloadPacket"] + seconds_["BM_NetcodeReadPayloadPacket"]) /
              (seconds_["BM_BareAeadEncrypt"] + seconds_["BM_BareAeadDecrypt"]));
  }

 private:
  // Lowest time per iteration, by function name, in the unit of the run. None of the four
  // benchmarks sets a unit, so the ratios need no conversion.
  std::map<std::string, double> seconds_;
};

}  // namespace

// libsodium has to be initialised before the benchmarks draw random keys or encrypt. Only a
// negative result is a failure; 1 means that it was already initialised.
int main(int argc, char** argv) {
  if (sodium_init() < 0) return 1;
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
