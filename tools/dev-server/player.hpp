#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "shared/character.hpp"
#include "shared/login.hpp"
#include "shared/movement.hpp"
#include "zone.hpp"

namespace dev_server {

// Where new players appear: the town, on its first S mark (beside its first door if it has none).
inline constexpr std::uint8_t start_zone = 0;
inline constexpr std::uint8_t start_door = 1;
// Steps a defeated player waits before coming back in town.
inline constexpr std::uint16_t respawn_steps = 150;
// A fall leaves this share of the gold where it happened, until the player comes back for it.
inline constexpr std::uint32_t death_pile_percent = 10;
// Chat lines a player may send at once; one more each second, up to this many.
inline constexpr std::uint8_t chat_burst = 5;

// Gold left where the player fell.
struct DeathPile {
  std::uint8_t zone = 0;
  shared::Vec2 pos{};
  std::uint32_t gold = 0;
};

struct Player {
  std::uint64_t id = 0;
  std::size_t slot = 0;  // the client's netcode slot
  std::string name;
  shared::login::Key key{};
  std::uint8_t zone = start_zone;
  shared::PlayerState state{};
  shared::CharacterSheet sheet{};
  // Newest input sequence number applied; the snapshot's ack.
  std::uint32_t last_applied = 0;
  std::map<std::uint32_t, shared::Input> pending_inputs;
  // Standing on a door tile that has already been tried, so that a refusal is said once.
  bool on_door = false;
  // The sheet changed since the client was last sent it.
  bool sheet_changed = false;
  std::uint32_t last_hurt_tick = 0;
  std::optional<DeathPile> death_pile{};
  std::optional<shared::ItemKind> arrows{};  // chosen for the basic shot
  std::uint8_t chat_allowance = chat_burst;
  shared::Vec2 recall_from{};  // a recall ends when the player moves away from here

  bool alive() const { return state.hp > 0; }
  shared::target::Player as_target() const { return {id}; }
};

// Brings the fields of the player state that follow the sheet in line with it: level, health,
// worn gear, class, look, unlocked abilities and the bonuses the movement step reads.
void sync_state(Player& player);

// Experience for the player, with the level-ups it brings; true when the level changed.
bool gain_xp(Player& player, std::uint32_t amount, ZoneState& zone);

}  // namespace dev_server
