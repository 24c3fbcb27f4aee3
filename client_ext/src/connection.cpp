#include "client_ext/net_client.hpp"

namespace client_ext {

String NetClient::check_name(const String&) const { return {}; }

String NetClient::check_password(const String&) const { return {}; }

String NetClient::password_key(const String&, const String&) const { return {}; }

bool NetClient::connect_to_server(const String&, const String&, const String&, bool) {
  return false;
}

void NetClient::leave_server() { state_.in_game = false; }

bool NetClient::has_lost_connection() const { return false; }

String NetClient::get_rejected_reason() const { return state_.rejected_reason.value_or(""); }

bool NetClient::is_in_game() const { return false; }

bool NetClient::is_connecting() const { return false; }

std::int64_t NetClient::get_my_id() const {
  return state_.my_id ? static_cast<std::int64_t>(*state_.my_id) : -1;
}

double NetClient::get_ping_ms() const { return 0.0; }

std::int64_t NetClient::get_game_version() const { return game_version; }

}  // namespace client_ext
