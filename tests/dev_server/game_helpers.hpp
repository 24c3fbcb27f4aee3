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

inline std::vector<std::string> notices_of(const std::vector<Outgoing>& out, std::size_t slot) {
  std::vector<std::string> texts;
  for (const auto& n : messages_of<server::Notice>(out, slot)) texts.push_back(n.text);
  return texts;
}

// A game with Alice logged in on slot 0, and the means to ask and to watch.
struct Session : ::testing::Test {
  DevGame game{zones()};
  std::uint32_t seq = 0;

  void SetUp() override {
    game.join(0, user_data("Alice"));
    (void)game.take_outgoing();
  }

  dev_server::Player& alice() { return *game.player(0); }

  std::size_t join(std::size_t slot, const std::string& name) {
    game.join(slot, user_data(name));
    (void)game.take_outgoing();
    return slot;
  }

  // A request from a slot and what the game said straight away.
  std::vector<Outgoing> ask(const shared::ClientMessage& message, std::size_t slot = 0) {
    game.receive(slot, message);
    return game.take_outgoing();
  }
  // The notices one request brought, none when it was carried out.
  std::vector<std::string> refusal(const shared::ClientMessage& message, std::size_t slot = 0) {
    return notices_of(ask(message, slot), slot);
  }

  std::vector<Outgoing> run(int ticks) {
    std::vector<Outgoing> out;
    for (int i = 0; i < ticks; ++i) {
      game.tick();
      for (auto& o : game.take_outgoing()) out.push_back(std::move(o));
    }
    return out;
  }
  // One idle input and a tick, so that the game looks where the player now stands.
  std::vector<Outgoing> stand(std::size_t slot = 0) {
    game.receive(slot, inputs_of({walk(++seq, 0)}));
    return run(1);
  }

  void put(std::uint8_t zone, shared::Vec2 pos, std::size_t slot = 0) {
    auto& p = *game.player(slot);
    p.zone = zone;
    p.state.pos = pos;
  }
  // Beside the town's shopkeeper.
  void at_shop() { put(0, zones()[0].shopkeepers.front()); }
  void fill_bag(shared::ItemKind kind) {
    for (auto& slot : alice().sheet.bag.slots) slot = shared::ItemStack{kind, 1};
  }
};

}  // namespace dev_server_test
