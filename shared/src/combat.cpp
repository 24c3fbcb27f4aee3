#include "shared/combat.hpp"

namespace shared {
namespace {

constexpr std::string_view slime_attacks[] = {"Slam"};
constexpr std::string_view wolf_attacks[] = {"Pounce"};
constexpr std::string_view bear_attacks[] = {"Maul"};
constexpr std::string_view troll_attacks[] = {"Stomp", "Charge", "Boulder Toss"};
constexpr std::string_view goblin_attacks[] = {"Spear Volley"};
constexpr std::string_view bat_attacks[] = {"Screech"};
constexpr std::string_view skeleton_attacks[] = {"Bone Cross"};
constexpr std::string_view wraith_attacks[] = {"Soul Burst"};
constexpr std::string_view dragon_attacks[] = {"Tail Swipe", "Fire Sweep", "Stomp", "Meteor Rain"};
constexpr std::string_view yeti_attacks[] = {"Ground Pound"};
constexpr std::string_view imp_attacks[] = {"Frost Ring"};
constexpr std::string_view giant_attacks[] = {"Club Smash", "Frost Breath", "Glacier Stomp",
                                              "Avalanche"};

constexpr std::array<MonsterInfo, MonsterKind::count> monsters = {{
    {"slime", "Slime", 'm', 30, 9, false, slime_attacks},
    {"wolf", "Wolf", 'w', 55, 11, false, wolf_attacks},
    {"bear", "Bear", 'b', 170, 13, false, bear_attacks},
    {"troll", "Cave Troll", 'T', 6000, 22, true, troll_attacks},
    {"goblin", "Goblin", 'g', 110, 10, false, goblin_attacks},
    {"bat", "Cave Bat", 'v', 120, 9, false, bat_attacks},
    {"skeleton", "Skeleton", 'k', 320, 10, false, skeleton_attacks},
    {"wraith", "Wraith", 'r', 240, 10, false, wraith_attacks},
    {"bone_dragon", "Bone Dragon", 'D', 20000, 26, true, dragon_attacks},
    {"yeti", "Yeti", 'y', 520, 12, false, yeti_attacks},
    {"frost_imp", "Frost Imp", 'z', 380, 9, false, imp_attacks},
    {"frost_giant", "Frost Giant", 'G', 30000, 26, true, giant_attacks},
    {"frost_crystal", "Frost Crystal", '\0', 1500, 12, false, {}},
}};

}  // namespace

const MonsterInfo& monster_info(MonsterKind kind) { return monsters[kind]; }

std::optional<MonsterKind> MonsterKind::from_key(std::string_view key) {
  for (std::uint32_t i = 0; i < count; ++i) {
    if (monsters[i].key == key) return MonsterKind(static_cast<Value>(i));
  }
  return std::nullopt;
}

std::optional<MonsterKind> MonsterKind::from_letter(char letter) {
  if (letter == '\0') return std::nullopt;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (monsters[i].letter == letter) return MonsterKind(static_cast<Value>(i));
  }
  return std::nullopt;
}

std::string_view MonsterKind::key() const { return monsters[value_].key; }
std::string_view MonsterKind::name() const { return monsters[value_].name; }
std::uint32_t MonsterKind::max_hp() const { return monsters[value_].max_hp; }
float MonsterKind::size() const { return monsters[value_].size; }
bool MonsterKind::is_boss() const { return monsters[value_].boss; }
std::span<const std::string_view> MonsterKind::attacks() const { return monsters[value_].attacks; }

}  // namespace shared
