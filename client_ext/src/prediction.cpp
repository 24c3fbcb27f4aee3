#include "client_ext/net_client.hpp"

namespace client_ext {

void NetClient::set_input(std::int32_t, std::int32_t, bool, bool) {}

void NetClient::set_aim(float, float) {}

void NetClient::use_ability(std::int32_t) {}

}  // namespace client_ext
