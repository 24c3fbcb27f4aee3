#pragma once

#include <memory>
#include <vector>

#include "client_ext/net_client.hpp"
#include "shared/wire.hpp"
#include "transport/channel.hpp"

namespace client_test {

// A socket that swallows everything, so a node can hold a connection without a network.
std::unique_ptr<client_ext::Connection> offline_connection();

// A node with an offline connection, welcomed as player `id` and in game in the town.
struct InGameClient {
  explicit InGameClient(std::uint64_t id = 7);

  client_ext::NetClient node;
  // What the node has queued for the server since the last call, decoded, in channel order
  // (reliable first, then unreliable).
  std::vector<shared::ClientMessage> sent();

 private:
  transport::channel::Endpoint server_side_;
};

shared::Snapshot snapshot(std::uint32_t tick, std::uint64_t player_id,
                          const shared::PlayerState& state, std::uint32_t ack = 0,
                          std::uint8_t zone = 0);

}  // namespace client_test
