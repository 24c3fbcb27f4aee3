/*
 * Rolls what defeated monsters and opened chests yield, and picks where a map's chests stand.
 * Monster loot comes from constant tables indexed by kind, with each line rolled by itself, while
 * chest loot is worked out from the zone's minimum level with gear on a further roll. Both draw
 * from the caller's generator, so the order of the draws decides the outcome for a given seed.
 * Chest placement uses no randomness and follows from the map alone.
 */
#include "loot.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <span>

namespace dev_server {

namespace {

using shared::ItemKind;

// One line of a drop table: `chance` percent of dropping between `low` and `high` of `kind`.
struct Drop {
  ItemKind kind;
  std::uint16_t low = 1;
  std::uint16_t high = 1;
  // Lines that leave this out, as the troll, dragon, giant and crystal tables do, drop every time,
  // because roll() compares it with a number of at most 99.
  std::uint8_t chance = 100;
};

// Lines are rolled independently, so a slime may leave all three or nothing; nothing at all
// happens 0.2 * 0.4 * 0.9 = 7.2% of the time.
constexpr Drop slime_drops[] = {
    {ItemKind::SlimeJelly, 1, 2, 80}, {ItemKind::Coins, 1, 4, 60}, {ItemKind::RedPotion, 1, 1, 10}};
constexpr Drop wolf_drops[] = {
    {ItemKind::WolfPelt, 1, 1, 75}, {ItemKind::Coins, 2, 6, 60}, {ItemKind::RedPotion, 1, 1, 10}};
constexpr Drop bear_drops[] = {
    {ItemKind::BearClaw, 1, 2, 75}, {ItemKind::Coins, 5, 12, 70}, {ItemKind::RedPotion, 1, 1, 15}};
constexpr Drop troll_drops[] = {
    {ItemKind::TrollTusk, 2, 2}, {ItemKind::Coins, 200, 300}, {ItemKind::GreatPotion, 2, 2}};
constexpr Drop goblin_drops[] = {{ItemKind::GoblinTrinket, 1, 2, 75}, {ItemKind::Coins, 5, 15, 70}};
constexpr Drop bat_drops[] = {{ItemKind::BatWing, 1, 2, 75}, {ItemKind::Coins, 5, 15, 70}};
constexpr Drop skeleton_drops[] = {{ItemKind::BoneDust, 1, 2, 75},
                                   {ItemKind::Coins, 10, 25, 70},
                                   {ItemKind::GreatPotion, 1, 1, 10}};
constexpr Drop wraith_drops[] = {{ItemKind::Ectoplasm, 1, 2, 75},
                                 {ItemKind::Coins, 10, 25, 70},
                                 {ItemKind::GreatPotion, 1, 1, 10}};
constexpr Drop dragon_drops[] = {
    {ItemKind::DragonFang, 2, 2}, {ItemKind::Coins, 800, 1200}, {ItemKind::GreatPotion, 3, 3}};
constexpr Drop yeti_drops[] = {{ItemKind::YetiFur, 1, 2, 75},
                               {ItemKind::Coins, 20, 40, 70},
                               {ItemKind::GreatPotion, 1, 1, 10}};
constexpr Drop imp_drops[] = {{ItemKind::FrostShard, 1, 2, 75},
                              {ItemKind::Coins, 20, 40, 70},
                              {ItemKind::GreatPotion, 1, 1, 10}};
constexpr Drop giant_drops[] = {
    {ItemKind::GlacierHeart, 2, 2}, {ItemKind::Coins, 1500, 2000}, {ItemKind::GreatPotion, 3, 3}};
constexpr Drop crystal_drops[] = {{ItemKind::FrostShard, 2, 3}};

// Indexed by monster kind, so the order here must follow the kinds' own order. A row left off the
// end would still compile and give that kind an empty table, which drops nothing.
constexpr std::array<std::span<const Drop>, shared::MonsterKind::count> drop_tables = {
    slime_drops, wolf_drops,     bear_drops,    troll_drops,  goblin_drops,
    bat_drops,   skeleton_drops, wraith_drops,  dragon_drops, yeti_drops,
    imp_drops,   giant_drops,    crystal_drops,
};

// Chest gear is one of these lines, at the zone's tier.
constexpr ItemKind gear_lines[] = {ItemKind::IronSword,  ItemKind::LeatherArmor,
                                   ItemKind::LeatherCap, ItemKind::LeatherBoots,
                                   ItemKind::CopperRing, ItemKind::BeadNecklace};
constexpr std::uint8_t gear_chance = 50;
constexpr std::size_t max_chests_per_zone = 4;

// Draws 0 to 99, so a chance of 75 succeeds on 0 to 74, 0 never succeeds and 100 always does.
bool roll(Random& random, std::uint8_t chance) {
  return std::uniform_int_distribution<int>(0, 99)(random) < chance;
}

// Both ends are included. The distribution requires low <= high, so a high below low is raised to
// low.
std::uint16_t between(Random& random, std::uint16_t low, std::uint16_t high) {
  return std::uniform_int_distribution<std::uint16_t>(low, std::max(low, high))(random);
}

bool open_tile(const shared::Map& map, std::int32_t col, std::int32_t row) {
  const auto tile = map.tile(col, row);
  return map.contains(col, row) && !tile.is_solid() && tile != shared::Tile::Door;
}

// Searches square rings outwards from the middle tile, so "nearest" counts a diagonal step as one;
// within a ring the topmost row wins, then the leftmost column.
std::optional<shared::Vec2> nearest_open_to_middle(const shared::Map& map) {
  const auto mid_col = static_cast<std::int32_t>(map.width / 2);
  const auto mid_row = static_cast<std::int32_t>(map.height / 2);
  const auto reach = static_cast<std::int32_t>(std::max(map.width, map.height));
  for (std::int32_t ring = 0; ring <= reach; ++ring) {
    for (std::int32_t row = mid_row - ring; row <= mid_row + ring; ++row) {
      for (std::int32_t col = mid_col - ring; col <= mid_col + ring; ++col) {
        // Skips the inside of the square, which smaller rings have already tested: ring 2 spans 25
        // tiles but tests only its 16 outer ones.
        const bool on_ring = std::max(std::abs(row - mid_row), std::abs(col - mid_col)) == ring;
        if (on_ring && open_tile(map, col, row)) return shared::tile_centre(col, row);
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::vector<shared::ItemStack> monster_drops(shared::MonsterKind kind, Random& random) {
  std::vector<shared::ItemStack> drops;
  for (const auto& drop : drop_tables[kind]) {
    if (roll(random, drop.chance))
      drops.push_back({drop.kind, between(random, drop.low, drop.high)});
  }
  return drops;
}

std::vector<shared::ItemStack> chest_drops(std::uint8_t min_level, shared::Class cls,
                                           Random& random) {
  // Integer division gives one tier per three levels: level 10 gives tier 3, and 21 or more stays
  // at 7.
  const auto tier = static_cast<std::uint8_t>(std::min(7, min_level / 3));
  std::vector<shared::ItemStack> drops;
  // At min_level 4 this is 30 to 60 coins.
  drops.push_back({ItemKind::Coins, between(random, 10 + 5 * min_level, 20 + 10 * min_level)});
  drops.push_back({min_level < 10 ? ItemKind::RedPotion : ItemKind::GreatPotion, 1});
  if (roll(random, gear_chance)) {
    const auto line = gear_lines[between(random, 0, std::size(gear_lines) - 1)];
    // Where the line has no item at this tier, its base item is used instead; the class is applied
    // last, to whichever was chosen.
    drops.push_back({line.with_tier(tier).value_or(line).for_class(cls), 1});
  }
  return drops;
}

std::vector<shared::Vec2> chest_spots(const shared::Map& map) {
  std::vector<shared::Vec2> spots;
  // The size test also keeps begin() + 1 valid when there are no S marks.
  if (map.s_marks.size() > 1) spots.assign(map.s_marks.begin() + 1, map.s_marks.end());
  spots.insert(spots.end(), map.o_marks.begin(), map.o_marks.end());
  // A safe map without marks gets no chests at all.
  if (spots.empty() && !map.safe) {
    if (const auto middle = nearest_open_to_middle(map)) spots.push_back(*middle);
  }
  // S marks were added first, so the surplus cut off here comes from the o marks before them.
  if (spots.size() > max_chests_per_zone) spots.resize(max_chests_per_zone);
  return spots;
}

}  // namespace dev_server
