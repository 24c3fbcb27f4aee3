#include "client_ext/net_client.hpp"

namespace client_ext {

Dictionary NetClient::get_skill_tree() const { return {}; }
TypedArray<Dictionary> NetClient::get_abilities() const { return {}; }
TypedArray<Dictionary> NetClient::get_classes() const { return {}; }
Dictionary NetClient::get_character() const { return {}; }
std::int64_t NetClient::get_character_version() const {
  return static_cast<std::int64_t>(state_.character_version);
}
TypedArray<Dictionary> NetClient::get_shop() const { return {}; }
TypedArray<Dictionary> NetClient::get_forge() const { return {}; }
Dictionary NetClient::get_ground_items() const { return {}; }

}  // namespace client_ext
