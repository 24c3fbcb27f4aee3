#include "client_ext/net_client.hpp"

#include <utility>

namespace client_ext {
namespace {

PackedStringArray take_texts(std::vector<std::string>& queue) {
  PackedStringArray texts(queue.begin(), queue.end());
  queue.clear();
  return texts;
}

}  // namespace

PackedInt64Array NetClient::get_group() const {
  return PackedInt64Array(state_.group.begin(), state_.group.end());
}

PackedStringArray NetClient::take_group_invites() { return take_texts(state_.group_invites); }

PackedStringArray NetClient::take_notices() { return take_texts(state_.notices); }

TypedArray<Dictionary> NetClient::take_chat() { return {}; }

TypedArray<Dictionary> NetClient::take_events() { return {}; }

}  // namespace client_ext
