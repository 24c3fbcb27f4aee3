#include "client_ext/net_client.hpp"

namespace client_ext {

NetClient::NetClient() = default;

void NetClient::process(double) {}

void NetClient::exit_tree() { leave_server(); }

}  // namespace client_ext
