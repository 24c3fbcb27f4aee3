/*
 * Opens, watches and closes the client's connection to a game server. connect_to_server checks the
 * name, key and address, binds a UDP socket and passes it to start_connection, which creates the
 * netcode transport, installs the new connection and clears what the last login left behind. Any
 * failure on the way returns false before the current connection or login state is touched. The
 * status getters ask the connection object itself, and once leave_server has dropped it they
 * report neither a lost connection nor one in progress.
 */
#include <algorithm>
#include <charconv>
#include <chrono>
#include <memory>
#include <string_view>

#include "client_ext/frame.hpp"
#include "client_ext/net_client.hpp"
#include "engine/binding.hpp"
#include "shared/login.hpp"
#include "shared/text.hpp"
#include "transport/netcode_client.hpp"
#include "transport/udp_socket.hpp"

namespace client_ext {
namespace {

namespace login = shared::login;
namespace netcode = transport::netcode;

// A failure line repeats a text from a script or the system; a line stays readable however long
// the text was.
constexpr std::size_t quoted_characters = 200;

std::string quoted(std::string_view text) { return shared::shortened(text, quoted_characters); }

// A port is 1 to 65535 in decimal digits only. The resolver would also take a service name, a
// sign or spaces, and wrap a larger number.
std::optional<std::uint16_t> parse_port(std::string_view text) {
  if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; }))
    return {};
  std::uint32_t port = 0;
  // A number too large for 32 bits fails here, while one such as 70000 still parses and is refused
  // by the range check below.
  if (std::from_chars(text.data(), text.data() + text.size(), port).ec != std::errc()) return {};
  if (port < 1 || port > 65535) return {};
  return static_cast<std::uint16_t>(port);
}

// "host:port", the host numeric or a name; the first IPv4 answer wins.
std::optional<transport::SocketAddress> resolve_ipv4(const std::string& address) {
  // The split is at the last colon, and the host must not be empty: "localhost:7777" gives a host
  // and port 7777, while ":7777" is refused.
  const auto colon = address.rfind(':');
  if (colon == std::string::npos || colon == 0) return {};
  const auto port = parse_port(std::string_view(address).substr(colon + 1));
  if (!port) return {};
  return transport::SocketAddress::resolve_ipv4(address.substr(0, colon), *port);
}

void reset_login_state(NetClientState& state) {
  state.in_game = false;
  state.my_id.reset();
  state.rejected_reason.reset();
  state.character.reset();
  // Clearing the sheet is a change too, so the version moves and scripts that compare it notice.
  ++state.character_version;
  state.names.clear();
  state.roster.clear();
  state.notices.clear();
  state.chat.clear();
  state.group.clear();
  state.group_invites.clear();
  state.input_history.clear();
  state.snapshots.clear();
  state.pending_events.clear();
  state.ready_events.clear();
  // apply_snapshot drops every tick that isn't above this one. If 9000 were kept, a server that
  // starts again at 1 would go unheard until it passed 9000.
  state.last_snapshot_tick.reset();
  state.render_tick.reset();
}

std::string cleaned_or_empty(const String& name) {
  auto cleaned = login::clean_name(name.utf8());
  return cleaned ? *cleaned : std::string();
}

}  // namespace

// The disconnect must come before the reset, which destroys the transport. Calling this without a
// connection is harmless. Names, chat and the rejection reason stay readable until the next
// successful start_connection.
void leave_server(NetClientState& state) {
  if (state.connection) state.connection->transport.disconnect();
  state.connection.reset();
  state.in_game = false;
}

bool start_connection(NetClientState& state, const Login& login,
                      std::unique_ptr<transport::DatagramSocket> socket,
                      std::chrono::nanoseconds unix_time) {
  netcode::ConnectionParameters parameters;
  parameters.protocol_id = netcode::game_protocol_id;
  // The mask clears the top bit, so that the id stays non-negative in a signed 64-bit integer as
  // well.
  parameters.client_id = static_cast<std::uint64_t>(unix_time.count()) & 0x7FFFFFFFFFFFFFFFull;
  parameters.server_address = login.server;
  parameters.user_data =
      login::name_to_user_data(login.name, login.key, login::game_version, login.girl);
  auto client = netcode::ClientTransport::create(unix_time, parameters, std::move(socket));
  if (!client) {
    engine::print_error("could not start connection: " + quoted(client.error().text()));
    return false;
  }
  // Reached only with a working transport, so a failed attempt leaves the former connection in
  // place.
  state.connection.reset(new Connection{transport::channel::Endpoint(), std::move(*client)});
  reset_login_state(state);
  return true;
}

// An empty answer means that the name is accepted; otherwise it is the reason to show.
// check_password answers in the same way.
String NetClient::check_name(const String& name) const {
  auto cleaned = login::clean_name(name.utf8());
  return cleaned ? String() : String(cleaned.error());
}

String NetClient::check_password(const String& password) const {
  return login::check_password(password.utf8()).value_or("");
}

// The key is derived from the cleaned name, the same form that connect_to_server sends, so the two
// must go on using the same cleaning.
String NetClient::password_key(const String& name, const String& password) const {
  return login::key_to_hex(login::password_key(cleaned_or_empty(name), password.utf8()));
}

bool NetClient::connect_to_server(const String& address, const String& name, const String& key_hex,
                                  bool girl) {
  const auto cleaned = login::clean_name(name.utf8());
  if (!cleaned) return false;
  const auto key = login::key_from_hex(key_hex.utf8());
  if (!key) return false;
  const auto server = resolve_ipv4(address.utf8());
  if (!server) {
    engine::print_warning("could not understand server address '" + quoted(address.utf8()) + "'");
    return false;
  }
  // Port 0 lets the system pick a free local port.
  auto socket = transport::UdpSocket::bind(transport::SocketAddress::ipv4(0, 0, 0, 0, 0));
  if (!socket) {
    engine::print_error("could not open a UDP socket: " + quoted(socket.error().text()));
    return false;
  }
  const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  return start_connection(state_, {*server, *cleaned, *key, girl},
                          std::make_unique<transport::UdpSocket>(std::move(*socket)), now);
}

void NetClient::leave_server() { client_ext::leave_server(state_); }

bool NetClient::has_lost_connection() const {
  return state_.connection && state_.connection->status() == Connection::Status::Disconnected;
}

String NetClient::get_rejected_reason() const { return state_.rejected_reason.value_or(""); }

// The in_game flag isn't cleared when a connection drops by itself, so the live status has to be
// asked as well.
bool NetClient::is_in_game() const { return state_.in_game && state_.connected(); }

bool NetClient::is_connecting() const {
  return state_.connection && state_.connection->status() == Connection::Status::Connecting;
}

std::int64_t NetClient::get_my_id() const {
  return state_.my_id ? static_cast<std::int64_t>(*state_.my_id) : -1;
}

double NetClient::get_ping_ms() const {
  // The round trip time is in seconds: 0.045 becomes 45.
  return state_.connection ? state_.connection->round_trip_time() * 1000.0 : 0.0;
}

std::int64_t NetClient::get_game_version() const { return login::game_version; }

}  // namespace client_ext
