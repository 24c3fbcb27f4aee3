// Known-answer vectors made with the standard's reference implementation: our code must
// produce and accept exactly these bytes.
#include <gtest/gtest.h>

#include <sodium.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "test_support.hpp"
#include "transport/netcode_client.hpp"
#include "transport/netcode_packet.hpp"

namespace {

namespace nc = transport::netcode;
using json = nlohmann::json;
using netcode_test::array_from_hex;
using netcode_test::Bytes;
using netcode_test::from_hex;
using netcode_test::to_hex;

// Loads JSON vector files once, rebuilds a connect token from the inputs in each, and checks that
// sealing, writing, reading and the client's behaviour match the recorded bytes. Loading problems
// are collected as text, and FOR_EACH_VECTOR_FILE stops a test while there are any. The first
// tests compare tokens and single packets, mostly as hex text. The later ones drive a client with
// the file's server packets, where the challenge must be delivered before the keep-alive and the
// clock is moved by hand. A section that a file lacks is skipped for that file.
constexpr std::string_view vector_format = "netcode-1.02-kat/1";

struct VectorFile {
  std::string path;
  json data;
};

// load_file puts a file either into `files` or, with one line of text, into `problems`; a repeated
// file goes into neither.
struct VectorSet {
  std::vector<VectorFile> files;
  std::vector<std::string> problems;
};

// Counts what the tests can check, so that a file with nothing in it is refused instead of passing
// because the loops run zero times. A file with a private token, a connect token, three client
// packets and four replay steps gives 2 + 3 + 4 = 9. An empty list adds nothing.
std::size_t vector_count(const json& data) {
  std::size_t count = 0;
  for (const char* single :
       {"private_token", "connect_token", "connection_request", "challenge_token"})
    count += data.contains(single) ? 1 : 0;
  for (const char* list :
       {"client_to_server", "server_to_client", "client_must_drop", "client_trace"})
    if (data.contains(list)) count += data[list].size();
  if (data.contains("replay")) count += data["replay"].value("steps", json::array()).size();
  return count;
}

void load_file(const std::string& path, VectorSet& set) {
  std::ifstream in(path);
  // push_back returns void, as this function does, so the report and the early exit fit in one
  // statement.
  if (!in) return set.problems.push_back(path + ": cannot be read");
  // The last argument turns exceptions off: broken text gives a discarded value, which the next
  // check catches.
  auto data = json::parse(in, nullptr, false);
  if (data.is_discarded() || !data.is_object())
    return set.problems.push_back(path + ": not a JSON object");
  if (data.value("format", "") != vector_format)
    return set.problems.push_back(path + ": format is not " + std::string(vector_format));
  if (vector_count(data) == 0) return set.problems.push_back(path + ": holds no vector");
  // The comparison is on parsed content, so other spacing or another path still counts as the same
  // file. Without it the same vectors would run twice.
  for (const auto& file : set.files)
    if (file.data == data) return;  // the same file seen through another folder
  set.files.push_back({path, std::move(data)});
}

void load_folder(const std::filesystem::path& folder, VectorSet& set) {
  std::error_code error;
  // A missing folder is no problem by itself; vectors() complains if both folders together gave no
  // file.
  if (!std::filesystem::is_directory(folder, error)) return;
  std::vector<std::string> paths;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    if (entry.path().extension() == ".json") paths.push_back(entry.path().string());
  // The order of a directory listing is unspecified. Sorting fixes the order of the test runs and
  // which of two equal files is kept.
  std::sort(paths.begin(), paths.end());
  for (const auto& path : paths) load_file(path, set);
}

// Every vector file of the shared folder and of our copy, then every file the environment
// names in NETCODE_VECTORS (colon-separated).
const VectorSet& vectors() {
  // The lambda runs once, on the first call, and the set then lives until the program ends, so
  // references into it stay valid in the tests.
  static const VectorSet set = [] {
    VectorSet loaded;
    load_folder(NETCODE_SHARED_VECTORS_DIR, loaded);
    load_folder(NETCODE_REPO_VECTORS_DIR, loaded);
    // This check stands before the files from the environment, so naming extra files there cannot
    // hide that the folders gave nothing.
    if (loaded.files.empty()) loaded.problems.push_back("no vector file found");
    if (const char* named = std::getenv("NETCODE_VECTORS")) {
      std::string list = named;
      // Splits at colons and skips empty parts. For "a.json::b.json", 14 characters long, it loads
      // 0 to 6, finds an empty part at 7, then loads 8 to 14, because min() turns "not found" into
      // the length. The start then becomes 15 and the loop ends.
      for (std::size_t start = 0; start <= list.size();) {
        const auto end = std::min(list.find(':', start), list.size());
        if (end > start) load_file(list.substr(start, end - start), loaded);
        start = end + 1;
      }
    }
    return loaded;
  }();
  return set;
}

// The named list, or an empty one when the file has none.
const json& list_of(const json& data, const char* key) {
  // The function returns a reference, so the empty list has to outlive the call. The contains()
  // check is needed because operator[] on a const object must not be given a missing key.
  static const json empty = json::array();
  return data.contains(key) ? data[key] : empty;
}

// The files hold these numbers as base-16 text, so "10" is 16. Text without a leading hex number
// makes stoull throw.
std::uint64_t u64(const json& value) { return std::stoull(value.get<std::string>(), nullptr, 16); }

template <std::size_t N>
std::array<std::uint8_t, N> array_of(const json& value) {
  return array_from_hex<N>(value.get<std::string>());
}

Bytes bytes_of(const json& value) { return from_hex(value.get<std::string>()); }

transport::SocketAddress address_of(const json& value) {
  return *transport::SocketAddress::parse_ipv4(value["ip"].get<std::string>() + ":" +
                                               std::to_string(value["port"].get<int>()));
}

nc::TokenSettings settings_of(const json& inputs) {
  nc::TokenSettings settings;
  settings.protocol_id = u64(inputs["protocol_id"]);
  settings.client_id = u64(inputs["client_id"]);
  settings.create_timestamp = u64(inputs["create_timestamp"]);
  // The file gives the moment of expiry, the settings want a duration: created at 1000 and
  // expiring at 1030 gives 30.
  settings.expire_seconds = u64(inputs["expire_timestamp"]) - settings.create_timestamp;
  settings.timeout_seconds = inputs["timeout_seconds"].get<std::int32_t>();
  settings.server_addresses = {address_of(inputs["server_address"])};
  settings.user_data = array_of<nc::user_data_bytes>(inputs["user_data"]);
  // Nonce and keys come from the file instead of being made at random; sealing then gives the same
  // bytes on each run, which the comparisons need.
  settings.nonce = array_of<nc::token_nonce_bytes>(inputs["token_nonce"]);
  settings.client_to_server_key = array_of<nc::key_bytes>(inputs["client_to_server_key"]);
  settings.server_to_client_key = array_of<nc::key_bytes>(inputs["server_to_client_key"]);
  return settings;
}

nc::ConnectToken token_of(const json& data) {
  auto token = nc::make_connect_token(settings_of(data["inputs"]),
                                      array_of<nc::key_bytes>(data["inputs"]["token_key"]));
  // ASSERT cannot be used in a function that returns a value, so a failure is recorded here and
  // the caller goes on with a default token.
  EXPECT_TRUE(token.has_value());
  return token.value_or(nc::ConnectToken{});
}

// Reads `size` bytes, at most 8, with the lowest byte first: 01 02 gives 1 + 2 * 256 = 513. Bytes
// past the end count as zero, so a short body is not read out of range.
std::uint64_t read_le(const Bytes& bytes, std::size_t at, std::size_t size) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < size && at + i < bytes.size(); ++i)
    v |= std::uint64_t{bytes[at + i]} << (8 * i);
  return v;
}

// The packet a vector's plaintext body stands for; its byte blocks point into `plaintext`.
nc::Packet packet_of(int type, const Bytes& plaintext) {
  // Challenge and response bodies start with an 8-byte sequence, and the token data follows. The
  // min() keeps the offset within bodies shorter than that, for which subspan would be undefined.
  const auto challenge_data =
      std::span(plaintext).subspan(std::min<std::size_t>(8, plaintext.size()));
  switch (type) {
    case nc::PacketType::ConnectionDenied:
      return nc::ConnectionDenied{};
    case nc::PacketType::ConnectionChallenge:
      return nc::ConnectionChallenge{read_le(plaintext, 0, 8), challenge_data};
    case nc::PacketType::ConnectionResponse:
      return nc::ConnectionResponse{read_le(plaintext, 0, 8), challenge_data};
    case nc::PacketType::KeepAlive:
      return nc::KeepAlive{static_cast<std::uint32_t>(read_le(plaintext, 0, 4)),
                           static_cast<std::uint32_t>(read_le(plaintext, 4, 4))};
    case nc::PacketType::Payload:
      return nc::Payload{plaintext};
    default:
      return nc::Disconnect{};
  }
}

Bytes write(const nc::Packet& packet, std::uint64_t sequence, const nc::Key& key,
            std::uint64_t protocol_id) {
  // write_packet needs room for the largest packet; the buffer is then cut to the size written.
  // After a failure it is cut to nothing, so the caller's comparison fails as well.
  Bytes out(nc::max_packet_bytes);
  const auto size = nc::write_packet(packet, sequence, key, protocol_id, out);
  EXPECT_TRUE(size.has_value());
  out.resize(size.value_or(0));
  return out;
}

// Takes the datagram as a buffer that may be changed, so callers who need the bytes again build
// them anew. The byte blocks of the result are views, so the datagram must stay alive while they
// are used. `replay` remembers sequences between calls; a caller that wants an independent answer
// passes a new one.
std::optional<nc::ReceivedPacket> read(Bytes& datagram, const nc::Key& key,
                                       std::uint64_t protocol_id, nc::ReplayProtection& replay,
                                       std::uint32_t accepted) {
  auto received = nc::read_packet(datagram, key, protocol_id, replay, accepted);
  if (!received) return std::nullopt;
  return *received;
}

// Gives a pointer into `data`, valid as long as that is, or nullptr both when the list is missing
// and when no entry has the name.
const json* server_packet(const json& data, std::string_view name) {
  if (!data.contains("server_to_client")) return nullptr;
  for (const auto& entry : data["server_to_client"])
    if (entry["name"] == name) return &entry;
  return nullptr;
}

// Feeds one of the file's server packets to the client; what the client gives back.
std::optional<Bytes> deliver(nc::Client& client, const json& data, std::string_view name) {
  const auto* entry = server_packet(data, name);
  // A missing entry is a test failure, since a bare nullopt would look the same as a packet that
  // brought no payload.
  if (!entry) {
    ADD_FAILURE() << "no server_to_client entry " << name;
    return std::nullopt;
  }
  auto datagram = bytes_of((*entry)["packet"]);
  const auto payload = client.process_packet(datagram);
  if (!payload) return std::nullopt;
  // The payload is a view and `datagram` ends with this call, so the bytes are copied out.
  return Bytes(payload->begin(), payload->end());
}

// The texts must match the state_after texts of the client traces. The states not listed share the
// last one, so the trace cannot tell them apart.
std::string_view state_name(nc::ClientState state) {
  switch (state) {
    case nc::ClientState::SendingConnectionRequest:
      return "sending connection request";
    case nc::ClientState::SendingConnectionResponse:
      return "sending connection response";
    case nc::ClientState::Connected:
      return "connected";
    default:
      return "disconnected";
  }
}

// Each test below runs over every file.
#define FOR_EACH_VECTOR_FILE(file)         \
  ASSERT_TRUE(vectors().problems.empty()); \
  for (const auto& file : vectors().files)

TEST(NetcodeVectors, EveryVectorFileIsThereAndHoldsVectors) {
  // Prints each loading problem by itself; the other tests only stop because the list is not
  // empty.
  for (const auto& problem : vectors().problems) ADD_FAILURE() << problem;
  EXPECT_FALSE(vectors().files.empty());
}

TEST(NetcodeVectors, PrivateTokenIsWrittenAndSealedByteForByte) {
  FOR_EACH_VECTOR_FILE(file) {
    SCOPED_TRACE(file.path);
    if (!file.data.contains("private_token")) continue;
    const auto& vector = file.data["private_token"];
    const auto& inputs = file.data["inputs"];
    const auto token = token_of(file.data);
    EXPECT_EQ(to_hex(token.private_token), vector["sealed"]);
    EXPECT_EQ(to_hex(nc::token_additional_data(token.protocol_id, token.expire_timestamp)),
              vector["additional_data"]);
    // Checks the file against itself: the nonce and key noted beside the sealed token must be the
    // inputs the token was built from.
    EXPECT_EQ(vector["nonce"], inputs["token_nonce"]);
    EXPECT_EQ(vector["key"], inputs["token_key"]);

    const auto opened =
        nc::open_private_token(token.private_token, token.protocol_id, token.expire_timestamp,
                               token.nonce, array_of<nc::key_bytes>(inputs["token_key"]));
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->client_id, u64(inputs["client_id"]));
    EXPECT_EQ(opened->timeout_seconds, inputs["timeout_seconds"].get<int>());
    EXPECT_EQ(opened->server_addresses, token.server_addresses);
    EXPECT_EQ(to_hex(opened->user_data), inputs["user_data"]);
    // The plaintext is not visible in the finished token, so it is recovered by opening the sealed
    // part and writing it again.
    const auto plaintext = nc::write_private_token(*opened);
    ASSERT_TRUE(plaintext.has_value());
    EXPECT_EQ(to_hex(*plaintext), vector["plaintext"]);
  }
}

TEST(NetcodeVectors, ConnectTokenIsWrittenAndReadByteForByte) {
  FOR_EACH_VECTOR_FILE(file) {
    SCOPED_TRACE(file.path);
    if (!file.data.contains("connect_token")) continue;
    const auto written = nc::write_connect_token(token_of(file.data));
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(to_hex(*written), file.data["connect_token"]);

    const auto bytes = bytes_of(file.data["connect_token"]);
    const auto read = nc::read_connect_token(bytes);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->create_timestamp, u64(file.data["inputs"]["create_timestamp"]));
    EXPECT_EQ(read->expire_timestamp, u64(file.data["inputs"]["expire_timestamp"]));
    EXPECT_EQ(to_hex(read->client_to_server_key), file.data["inputs"]["client_to_server_key"]);
    EXPECT_EQ(to_hex(read->server_to_client_key), file.data["inputs"]["server_to_client_key"]);
    EXPECT_EQ(read->server_addresses[0], address_of(file.data["inputs"]["server_address"]));
    // Writing the token that was just read shows that reading lost nothing, including fields with
    // no check of their own above.
    EXPECT_EQ(to_hex(*nc::write_connect_token(*read)), file.data["connect_token"]);
  }
}

TEST(NetcodeVectors, ConnectionRequestIsWrittenAndReadByteForByte) {
  FOR_EACH_VECTOR_FILE(file) {
    SCOPED_TRACE(file.path);
    if (!file.data.contains("connection_request")) continue;
    const auto token = token_of(file.data);
    const nc::ConnectionRequest request{token.protocol_id, token.expire_timestamp, token.nonce,
                                        token.private_token};
    // A connection request is not encrypted as a packet, because its private token is already
    // sealed. Neither the key nor the sequence takes part in the bytes.
    EXPECT_EQ(to_hex(write(request, 0, {}, token.protocol_id)), file.data["connection_request"]);

    auto datagram = bytes_of(file.data["connection_request"]);
    nc::ReplayProtection replay;
    const auto read_back = read(datagram, {}, token.protocol_id, replay, nc::server_accepts);
    ASSERT_TRUE(read_back.has_value());
    const auto& parsed = std::get<nc::ConnectionRequest>(read_back->packet);
    EXPECT_EQ(parsed.expire_timestamp, token.expire_timestamp);
    EXPECT_EQ(to_hex(parsed.token_nonce), to_hex(token.nonce));
    EXPECT_EQ(to_hex(parsed.private_token), to_hex(token.private_token));
  }
}

TEST(NetcodeVectors, ChallengeTokenIsSealedAndOpenedByteForByte) {
  FOR_EACH_VECTOR_FILE(file) {
    SCOPED_TRACE(file.path);
    if (!file.data.contains("challenge_token")) continue;
    const auto& vector = file.data["challenge_token"];
    const auto& inputs = file.data["inputs"];
    const auto sequence = u64(vector["sequence"]);
    const auto key = array_of<nc::key_bytes>(vector["key"]);
    EXPECT_EQ(to_hex(nc::packet_nonce(sequence)), vector["nonce"]);
    const nc::ChallengeToken token{u64(inputs["client_id"]),
                                   array_of<nc::user_data_bytes>(inputs["user_data"])};
    EXPECT_EQ(to_hex(nc::seal_challenge_token(token, sequence, key)), vector["sealed"]);
    const auto opened = nc::open_challenge_token(
        array_of<nc::challenge_token_bytes>(vector["sealed"]), sequence, key);
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->client_id, token.client_id);
    EXPECT_EQ(opened->user_data, token.user_data);
    // The sequence makes the nonce, so a token sealed under one number must not open under the
    // next.
    EXPECT_FALSE(nc::open_challenge_token(array_of<nc::challenge_token_bytes>(vector["sealed"]),
                                          sequence + 1, key)
                     .has_value());
  }
}

TEST(NetcodeVectors, ClientPacketsAreWrittenByteForByte) {
  FOR_EACH_VECTOR_FILE(file) {
    const auto token = token_of(file.data);
    for (const auto& entry : list_of(file.data, "client_to_server")) {
      SCOPED_TRACE(file.path + " " + entry["name"].get<std::string>());
      const auto type = entry["type"].get<int>();
      const auto sequence = u64(entry["sequence"]);
      // The low four bits of the prefix are the type, the high four the number of sequence bytes.
      // Type 5 with sequence 1000, which takes two bytes, gives 0x25, or 37.
      const auto prefix =
          nc::packet_prefix(nc::PacketType(static_cast<nc::PacketType::Value>(type)), sequence);
      EXPECT_EQ(prefix, entry["prefix"].get<int>());
      EXPECT_EQ(nc::sequence_byte_count(sequence), entry["sequence_bytes"].get<std::size_t>());
      EXPECT_EQ(to_hex(nc::packet_nonce(sequence)), entry["nonce"]);
      EXPECT_EQ(to_hex(nc::packet_additional_data(token.protocol_id, prefix)),
                entry["additional_data"]);
      const auto plaintext = bytes_of(entry["plaintext"]);
      const auto packet = packet_of(type, plaintext);
      EXPECT_EQ(to_hex(write(packet, sequence, token.client_to_server_key, token.protocol_id)),
                entry["packet"]);

      // The server side reads back what was written.
      auto datagram = bytes_of(entry["packet"]);
      // A new window for each entry, so the sequences in the list may repeat or come in any order.
      nc::ReplayProtection replay;
      const auto read_back =
          read(datagram, token.client_to_server_key, token.protocol_id, replay, nc::server_accepts);
      ASSERT_TRUE(read_back.has_value());
      EXPECT_EQ(read_back->sequence, sequence);
      // This holds as long as the alternatives of nc::Packet stand in the order of the type
      // numbers; moving one breaks it.
      EXPECT_EQ(read_back->packet.index(), static_cast<std::size_t>(type));
      if (const auto* payload = std::get_if<nc::Payload>(&read_back->packet)) {
        EXPECT_EQ(to_hex(payload->bytes), entry["plaintext"]);
      }
    }
  }
}

TEST(NetcodeVectors, ServerPacketsAreReadWithTheirFields) {
  FOR_EACH_VECTOR_FILE(file) {
    const auto token = token_of(file.data);
    for (const auto& entry : list_of(file.data, "server_to_client")) {
      SCOPED_TRACE(file.path + " " + entry["name"].get<std::string>());
      const auto& expected = entry["expected"];
      auto datagram = bytes_of(entry["packet"]);
      EXPECT_EQ(datagram.size(), entry["size"].get<std::size_t>());
      EXPECT_EQ(datagram[0], entry["prefix"].get<int>());
      // New for each entry, so that an earlier packet's sequence cannot cause a refusal here.
      nc::ReplayProtection replay;
      const auto received =
          read(datagram, token.server_to_client_key, token.protocol_id, replay, nc::client_accepts);
      ASSERT_TRUE(received.has_value());
      EXPECT_EQ(nc::packet_type(received->packet).name(), expected["type"]);
      EXPECT_EQ(received->sequence, u64(expected["sequence"]));
      if (const auto* challenge = std::get_if<nc::ConnectionChallenge>(&received->packet)) {
        EXPECT_EQ(challenge->token_sequence, u64(expected["challenge_token_sequence"]));
        EXPECT_EQ(to_hex(challenge->token_data), expected["challenge_token_data"]);
      } else if (const auto* keep_alive = std::get_if<nc::KeepAlive>(&received->packet)) {
        EXPECT_EQ(keep_alive->client_index, expected["client_index"].get<std::uint32_t>());
        EXPECT_EQ(keep_alive->max_clients, expected["max_clients"].get<std::uint32_t>());
      } else if (const auto* payload = std::get_if<nc::Payload>(&received->packet)) {
        EXPECT_EQ(to_hex(payload->bytes), expected["payload"]);
      }
      // Our server side writes the same bytes.
      EXPECT_EQ(to_hex(write(received->packet, received->sequence, token.server_to_client_key,
                             token.protocol_id)),
                entry["packet"]);
    }
  }
}

// A client through the file's handshake: challenge, then keep-alive.
std::optional<nc::Client> connected_client(const json& data, const nc::ConnectToken& token) {
  // The first update starts the request step, where the client waits for the challenge. Moving on
  // by one send interval then makes its response due, and the keep-alive completes the handshake.
  auto client = nc::Client::from_token(token);
  if (!client) return std::nullopt;
  client->update(0);
  deliver(*client, data, "connection_challenge");
  client->update(nc::packet_send_interval);
  deliver(*client, data, "keep_alive");
  // Without this check a client stuck in the handshake would pass for a connected one, and tests
  // that expect a packet to be dropped could pass for the wrong reason.
  if (client->state() != nc::ClientState::Connected) return std::nullopt;
  return std::move(*client);
}

// Each packet goes to a freshly connected client of its own: one that authenticates but has a
// body of the wrong size still uses up its sequence number, so what one entry leaves in the
// replay window could rightly refuse the next.
TEST(NetcodeVectors, MalformedServerPacketsAreDroppedWithoutEffect) {
  FOR_EACH_VECTOR_FILE(file) {
    const auto token = token_of(file.data);
    for (const auto& entry : list_of(file.data, "client_must_drop")) {
      SCOPED_TRACE(file.path + " " + entry["name"].get<std::string>() + ": " +
                   entry["why"].get<std::string>());
      auto datagram = bytes_of(entry["packet"]);
      nc::ReplayProtection fresh;
      EXPECT_FALSE(
          read(datagram, token.server_to_client_key, token.protocol_id, fresh, nc::client_accepts)
              .has_value());

      auto client = connected_client(file.data, token);
      ASSERT_TRUE(client.has_value());
      const auto index = client->client_index();
      const auto slots = client->max_clients();
      // Brings the clock to one second before the timeout. With a timeout of 15 s this is 14 s,
      // and the later update adds 15 + 1 - 14 = 2 s, which makes 16 s since the keep-alive. Had
      // the bad packet counted as a sign of life, only 2 s would have passed and the client would
      // still be connected.
      const auto quiet = std::max(0.0, token.timeout_seconds - 1.0);
      client->update(quiet);
      // The first read had the buffer to work on, so the client gets the bytes fresh from the
      // file.
      datagram = bytes_of(entry["packet"]);
      EXPECT_FALSE(client->process_packet(datagram).has_value());
      EXPECT_EQ(client->state(), nc::ClientState::Connected);
      EXPECT_EQ(client->client_index(), index);
      EXPECT_EQ(client->max_clients(), slots);
      // Nor does it count as heard from the server: the timeout still runs from the keep-alive.
      if (token.timeout_seconds > 0) {
        client->update(token.timeout_seconds + 1.0 - quiet);
        EXPECT_EQ(client->disconnect_reason(), nc::DisconnectReason::ConnectionTimedOut);
      }
    }
  }
}

// An authentic packet under the file's keys with any body, even one of a size no writer of ours
// would make.
Bytes seal(nc::PacketType type, std::uint64_t sequence, const Bytes& body,
           const nc::ConnectToken& token) {
  const auto prefix = nc::packet_prefix(type, sequence);
  const auto sequence_bytes = nc::sequence_byte_count(sequence);
  // Braces make a vector of one byte with this value; parentheses would make `prefix` zero bytes.
  // The sequence follows with its lowest byte first, so 1000, or 0x03E8, becomes E8 03.
  Bytes packet{prefix};
  for (std::size_t i = 0; i < sequence_bytes; ++i)
    packet.push_back(static_cast<std::uint8_t>(sequence >> (8 * i)));
  const auto header = packet.size();
  // The encryption writes the body and then the authentication code straight into the packet, so
  // room for both must exist before the call.
  packet.resize(header + body.size() + nc::mac_bytes);
  const auto nonce = nc::packet_nonce(sequence);
  const auto additional = nc::packet_additional_data(token.protocol_id, prefix);
  // The header stays readable. Its prefix is covered by the additional data and its sequence by
  // the nonce, so a change to either makes decryption fail.
  crypto_aead_chacha20poly1305_ietf_encrypt(
      packet.data() + header, nullptr, body.data(), body.size(), additional.data(),
      additional.size(), nullptr, nonce.data(), token.server_to_client_key.data());
  return packet;
}

// The order of checks of the fact sheet: replay test, decryption, replay record, body size. A
// packet dropped for its size has still moved the window that the payload after it meets.
TEST(NetcodeVectors, ADroppedPacketUsesUpItsSequenceOnlyWhenItAuthenticates) {
  struct Case {
    const char* what;
    nc::PacketType type;
    std::size_t body_bytes;
    std::uint64_t ahead;  // of the payload's sequence
    bool forged;
    bool payload_taken;
  };
  // The window is 256 wide. With the payload at sequence 10, a packet at 266 pushes it out, while
  // one at 265 leaves it just inside. A keep-alive body has 8 bytes, so 4 and 9 are both wrong; a
  // payload must not be empty and a disconnect must be. The forged rows repeat such packets and
  // expect the payload to be taken, since a packet that fails decryption leaves the window alone.
  const Case cases[] = {
      {"a keep-alive of 4 bytes one window ahead", nc::PacketType::KeepAlive, 4, 256, false, false},
      {"a keep-alive of 4 bytes just inside the window", nc::PacketType::KeepAlive, 4, 255, false,
       true},
      {"a keep-alive of 9 bytes with the same sequence", nc::PacketType::KeepAlive, 9, 0, false,
       false},
      {"an empty payload one window ahead", nc::PacketType::Payload, 0, 256, false, false},
      {"a disconnect of 1 byte far ahead", nc::PacketType::Disconnect, 1, 100000, false, false},
      {"a forged keep-alive of 4 bytes one window ahead", nc::PacketType::KeepAlive, 4, 256, true,
       true},
      {"a forged empty payload with the same sequence", nc::PacketType::Payload, 0, 0, true, true},
  };
  FOR_EACH_VECTOR_FILE(file) {
    const auto token = token_of(file.data);
    const auto* keep_alive = server_packet(file.data, "keep_alive");
    if (!keep_alive) continue;
    // The handshake has used up the keep-alive's own sequence, so the payload takes the next one.
    const auto payload_sequence = u64((*keep_alive)["expected"]["sequence"]) + 1;
    const Bytes payload_body = {1, 2, 3};
    for (const auto& c : cases) {
      SCOPED_TRACE(file.path + ": " + c.what);
      auto client = connected_client(file.data, token);
      ASSERT_TRUE(client.has_value());
      auto dropped = seal(c.type, payload_sequence + c.ahead, Bytes(c.body_bytes, 7), token);
      // Flips one bit of the last byte, which belongs to the authentication code, so decryption
      // fails while the header stays valid.
      if (c.forged) dropped.back() ^= 1;
      EXPECT_FALSE(client->process_packet(dropped).has_value());
      EXPECT_EQ(client->state(), nc::ClientState::Connected);

      auto payload = seal(nc::PacketType::Payload, payload_sequence, payload_body, token);
      const auto taken = client->process_packet(payload);
      // The payload is well formed in each case, so the result depends only on what the dropped
      // packet did to the window.
      EXPECT_EQ(taken.has_value(), c.payload_taken);
      if (taken) {
        EXPECT_EQ(Bytes(taken->begin(), taken->end()), payload_body);
      }
    }
  }
}

TEST(NetcodeVectors, ReplayWindowTakesAndRefusesInOrder) {
  FOR_EACH_VECTOR_FILE(file) {
    if (!file.data.contains("replay")) continue;
    const auto token = token_of(file.data);
    // One window serves all steps of the file, unlike in the packet tests above: each answer
    // depends on the packets before it.
    nc::ReplayProtection replay;
    std::size_t step = 0;
    for (const auto& entry : file.data["replay"]["steps"]) {
      SCOPED_TRACE(file.path + " replay step " + std::to_string(step++));
      auto datagram = bytes_of(entry["packet"]);
      const auto received =
          read(datagram, token.server_to_client_key, token.protocol_id, replay, nc::client_accepts);
      EXPECT_EQ(received.has_value(), entry["accepted"].get<bool>());
    }
  }
}

// The trace's steps, replayed on our client: every packet it sends must be the reference's.
TEST(NetcodeVectors, ClientTraceIsReproduced) {
  FOR_EACH_VECTOR_FILE(file) {
    if (!file.data.contains("client_trace")) continue;
    auto token_bytes = bytes_of(file.data["connect_token"]);
    // The token is read from the recorded bytes instead of being built from the inputs, so the
    // client starts from exactly what the file holds.
    const auto token = nc::read_connect_token(token_bytes);
    ASSERT_TRUE(token.has_value());
    auto client = nc::Client::from_token(*token);
    ASSERT_TRUE(client.has_value());

    for (const auto& step : file.data["client_trace"]) {
      const auto what = step["step"].get<std::string>();
      SCOPED_TRACE(file.path + " " + what);
      std::vector<Bytes> sent;
      // Packets come back as views, so they are copied at once, before another call on the client.
      const auto keep = [&](std::optional<std::span<const std::uint8_t>> packet) {
        if (packet) sent.emplace_back(packet->begin(), packet->end());
      };
      // A step is a line of text, and the phrases found in it choose the actions. Several can
      // match in one step; they then run in the order of these checks, deliveries first and the
      // clock update last.
      if (what.find("challenge delivered") != std::string::npos)
        deliver(*client, file.data, "connection_challenge");
      if (what.find("keep-alive delivered") != std::string::npos)
        deliver(*client, file.data, "keep_alive");
      if (what.find("payload delivered") != std::string::npos) {
        EXPECT_TRUE(deliver(*client, file.data, "payload").has_value());
      }
      if (what.find("application sends payload") != std::string::npos) {
        for (const auto& entry : file.data["client_to_server"])
          if (entry["type"].get<int>() == nc::PacketType::Payload) {
            const auto payload = bytes_of(entry["plaintext"]);
            const auto packet = client->generate_payload_packet(payload);
            ASSERT_TRUE(packet.has_value());
            keep(*packet);
          }
      }
      if (what.find("application disconnects") != std::string::npos) keep(client->disconnect());
      // The number starts 12 characters on, the length of "update at t=", and stod stops where it
      // ends. The trace gives absolute times while update() takes the time passed: t=0.5 with the
      // client's clock at 0.25 becomes a step of 0.25.
      if (const auto at = what.find("update at t="); at != std::string::npos)
        keep(client->update(std::stod(what.substr(at + 12)) - client->time()));

      // The reference repeats a disconnect; we send it once, and compare the first of each.
      ASSERT_EQ(sent.size(), step["sent"].size());
      for (std::size_t i = 0; i < sent.size(); ++i)
        EXPECT_EQ(to_hex(sent[i]), step["sent"][i]["packet"]);
      // Compared after each step, so a client that sends the right bytes from the wrong state is
      // still found.
      EXPECT_EQ(state_name(client->state()), step["state_after"]);
    }
  }
}

}  // namespace
