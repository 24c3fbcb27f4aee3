#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <vector>

#include "shared/combat.hpp"
#include "shared/map.hpp"
#include "shared/wire.hpp"

namespace dev_server {

using Random = std::mt19937;

// One named attack: the warning shape it lays down and what it does when the warning runs out.
struct Attack {
  shared::AttackShape shape{};
  bool at_target = false;      // laid where the target stands rather than on the monster
  std::uint16_t wind_up = 30;  // steps between the warning and the hit
  std::int16_t damage = 0;
  float reach = 0.0f;  // starts when the target is this close
};

// What a kind does in this server; the shared monster table leaves these numbers to the server.
struct Behaviour {
  float speed = 0.0f;  // world units a step while chasing
  float sight = 0.0f;  // notices a player in view this close
  std::uint32_t xp = 0;
  std::uint16_t rest = 0;             // steps between two attacks
  std::uint16_t respawn = 0;          // steps from defeat to return
  std::span<const Attack> attacks{};  // used in turn
};

const Behaviour& behaviour(shared::MonsterKind kind);

// A monster stays within this distance of its spawn, and gives up a chase beyond it.
inline constexpr float leash = 360.0f;
// Most players a monster remembers as having fought it.
inline constexpr std::size_t max_fighters = 8;

struct Monster {
  enum class Mode : std::uint8_t { Roam, Chase, WindUp };

  std::uint32_t id = 0;
  shared::MonsterKind kind{};
  shared::Vec2 home{};
  shared::Vec2 pos{};
  shared::Facing facing{};
  std::int32_t hp = 0;
  Mode mode = Mode::Roam;
  std::uint16_t timer = 0;  // roam pause or wind-up steps run
  std::uint16_t rest = 0;   // steps before the next attack may start
  std::uint8_t next_attack = 0;
  std::uint64_t target = 0;  // player id, 0 for none
  shared::Vec2 goal{};       // where a roam leads
  std::optional<shared::Telegraph> warning{};
  std::uint16_t asleep = 0;  // until the time runs out or something hits it
  std::uint16_t dazed = 0;
  std::uint16_t slowed = 0;
  std::uint16_t respawn = 0;  // steps until a defeated monster returns
  std::vector<std::uint64_t> fighters{};

  static Monster spawn(std::uint32_t id, const shared::Spawn& spawn);

  bool alive() const { return hp > 0; }
  const Attack& attack() const;
  // The warning lies on the ground apart from the monster (a thrown rock, a meteor).
  bool warning_is_blast() const { return warning && attack().at_target; }
  shared::MonsterView view() const;
};

// A living player as the monsters see one.
struct Quarry {
  std::uint64_t id = 0;
  shared::Vec2 pos{};
};

// A warning that has run out: whoever it covers takes the damage.
struct Landed {
  shared::Telegraph shape{};
  std::int16_t damage = 0;
};

// One step of a living monster: it roams, chases the nearest player in view, winds up and hits.
std::optional<Landed> step_monster(Monster& monster, const shared::Map& map,
                                   std::span<const Quarry> players, Random& random);

// Counts a defeated monster's wait down; true when it has just come back, with a new id.
bool wait_to_return(Monster& monster, std::uint32_t new_id);

// Remembers a player who hurt the monster, up to `max_fighters`.
void add_fighter(Monster& monster, std::uint64_t player);

}  // namespace dev_server
