// Whatever the clients send, the dev server's game keeps running within its bounds.
#include <gtest/gtest.h>

#include <random>

#include "game_helpers.hpp"

namespace {

using namespace dev_server_test;

// Most of the test is simply reaching the end: about half the steps send random bytes that may
// decode to a request, the others a random input. Only the sizes and the player count are checked
// afterwards.
TEST(DevGameRobustness, RandomRequestsAndInputsNeitherCrashNorGrowTheWorld) {
  DevGame game(zones(), 7);
  // The fixed seed gives the same sequence on every run, so a failure can be repeated.
  std::mt19937 random(99);
  const auto byte = [&] { return static_cast<std::uint8_t>(random() & 0xFF); };
  constexpr std::size_t players = 4;
  const char* names[players] = {"Ann", "Ben", "Cat", "Dan"};
  for (std::size_t slot = 0; slot < players; ++slot) game.join(slot, user_data(names[slot]));
  std::uint32_t seq[players] = {};

  for (int step = 0; step < 20000; ++step) {
    const std::size_t slot = random() % players;
    // Dereferenced unchecked on each step, so no request may ever remove a player from its slot.
    auto& player = *game.player(slot);
    // A new level from 1 to 30 on each step lets requests with level rules be both refused and
    // accepted.
    player.sheet.level = static_cast<std::uint8_t>(1 + random() % 30);
    if (random() % 500 == 0) {
      // Somewhere in a random zone, so that doors, chests and monsters all come into play.
      player.zone = static_cast<std::uint8_t>(random() % zones().size());
      const auto& map = zones()[player.zone];
      player.state.pos = shared::tile_centre(static_cast<std::int32_t>(random() % map.width),
                                             static_cast<std::int32_t>(random() % map.height));
    }
    if (random() % 2 == 0) {
      // The first byte stays within 1 to 24 and 0 to 23 random bytes follow. Whatever fails to
      // decode is dropped here and never reaches the game.
      std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(1 + random() % 24)};
      for (std::uint32_t n = random() % 24; n > 0; --n) bytes.push_back(byte());
      if (auto message = shared::wire::decode<shared::ClientMessage>(bytes)) {
        game.receive(slot, *message);
      }
    } else {
      shared::Input input;
      input.seq = ++seq[slot];
      // The remainder is 0, 1 or 2, so subtracting 1 gives a direction of -1, 0 or 1.
      input.dx = static_cast<std::int8_t>(random() % 3) - 1;
      input.dy = static_cast<std::int8_t>(random() % 3) - 1;
      input.attack = random() % 3 == 0;
      input.dash = random() % 20 == 0;
      input.aim = static_cast<std::uint16_t>(random());
      input.aim_dist = static_cast<std::uint16_t>(random());
      input.ability = static_cast<std::uint8_t>(random() % 6);
      game.receive(slot, inputs_of({input}));
    }
    // Ticking on every fourth step lets several messages arrive between two ticks, while the
    // outgoing queue is emptied on every step.
    if (step % 4 == 0) game.tick();
    (void)game.take_outgoing();
  }
  for (std::uint8_t z = 0; z < zones().size(); ++z) {
    const auto& zone = game.zone(z);
    EXPECT_LE(zone.monsters.size(), dev_server::max_monsters_per_zone);
    EXPECT_LE(zone.ground_items.size(), dev_server::max_ground_items_per_zone);
    EXPECT_LE(zone.shots.size(), dev_server::max_shots_per_zone);
  }
  EXPECT_EQ(game.players_online(), players);
}

}  // namespace
