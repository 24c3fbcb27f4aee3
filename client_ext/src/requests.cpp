#include "client_ext/net_client.hpp"

namespace client_ext {

void NetClient::learn_skill(const String&) {}
void NetClient::reset_skills() {}
void NetClient::choose_class(const String&) {}
void NetClient::accept_quest(std::int64_t) {}
void NetClient::hand_in_quest(std::int64_t) {}
void NetClient::abandon_quest(std::int64_t) {}
void NetClient::use_item(std::int32_t) {}
void NetClient::drop_item(std::int32_t) {}
void NetClient::unequip(const String&) {}
void NetClient::buy(std::int32_t) {}
void NetClient::sell(std::int32_t, std::int32_t) {}
void NetClient::recall(bool) {}
void NetClient::buy_back(std::int32_t) {}
void NetClient::set_look(bool) {}
void NetClient::move_item(std::int32_t, std::int32_t) {}
void NetClient::craft(std::int32_t) {}
void NetClient::choose_arrows(std::int32_t) {}
void NetClient::set_pvp(bool) {}
void NetClient::set_talking(bool) {}
void NetClient::invite_to_group(std::int64_t) {}
void NetClient::answer_invite(bool) {}
void NetClient::leave_group() {}
bool NetClient::drink_potion(std::int32_t) { return false; }
void NetClient::say(const String&, const String&, const String&) {}
void NetClient::open_chest(std::int64_t) {}

}  // namespace client_ext
