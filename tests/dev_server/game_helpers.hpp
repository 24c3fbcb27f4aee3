#pragma once

// What the in-process tests of the dev server's game share: logins, inputs, and picking the
// messages of one client out of the game's output.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "game.hpp"
#include "shared/zones.hpp"

namespace dev_server_test {

using dev_server::DevGame;
using dev_server::Outgoing;
namespace login = shared::login;
namespace server = shared::server;

inline const std::vector<shared::Map>& zones() {
  static const auto maps = shared::zones::load_all();
  return maps;
}

inline login::Key key_of(const std::string& name, const std::string& password = "secret") {
  return login::password_key(name, password);
}

inline login::UserData user_data(const std::string& name, std::uint32_t version = 30,
                                 std::optional<login::Key> key = std::nullopt, bool girl = false) {
  return login::name_to_user_data(name, key.value_or(key_of(name)), version, girl);
}

template <class T>
std::vector<T> messages_of(const std::vector<Outgoing>& out, std::size_t slot) {
  std::vector<T> found;
  for (const auto& o : out) {
    if (const auto* m = std::get_if<T>(&o.message); m && o.slot == slot) found.push_back(*m);
  }
  return found;
}

inline shared::Input walk(std::uint32_t seq, std::int8_t dx, std::int8_t dy = 0) {
  shared::Input input;
  input.seq = seq;
  input.dx = dx;
  input.dy = dy;
  input.aim_dist = 1;
  return input;
}

inline shared::client::Inputs inputs_of(std::vector<shared::Input> inputs) {
  return {std::move(inputs)};
}

inline shared::Snapshot only_snapshot(const std::vector<Outgoing>& out, std::size_t slot) {
  const auto snapshots = messages_of<server::Snapshot>(out, slot);
  EXPECT_EQ(snapshots.size(), 1u);
  return snapshots.empty() ? shared::Snapshot{} : snapshots.front().snapshot;
}

// Every event sent to one client, in order.
inline std::vector<shared::GameEvent> events_of(const std::vector<Outgoing>& out,
                                                std::size_t slot) {
  std::vector<shared::GameEvent> events;
  for (const auto& message : messages_of<server::Events>(out, slot)) {
    events.insert(events.end(), message.events.begin(), message.events.end());
  }
  return events;
}

template <class E>
std::vector<E> events_of_kind(const std::vector<shared::GameEvent>& events) {
  std::vector<E> found;
  for (const auto& e : events) {
    if (const auto* m = std::get_if<E>(&e)) found.push_back(*m);
  }
  return found;
}

}  // namespace dev_server_test
