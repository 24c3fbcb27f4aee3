/*
 * Works out a character's numbers from level, class, skills and worn items, and moves gear between
 * body and bag. The derived numbers are computed from the sheet on each call, so nothing needs
 * refreshing after a change of gear or skills. Helpers add up skills and worn items, and the
 * public methods combine those sums and cut them to 16 bits. The equip and unequip methods return
 * either the item moved or a text saying why it stays put.
 */
#include "shared/character.hpp"

#include <algorithm>
#include <array>
#include <limits>

namespace shared {
namespace {

// The sums over worn items and convert_gear walk this list, so a slot left out would count for
// nothing and keep its old item.
constexpr std::array<EquipSlot, EquipSlot::count> all_slots = {
    EquipSlot::Weapon, EquipSlot::Armor, EquipSlot::Helm,
    EquipSlot::Boots,  EquipSlot::Ring,  EquipSlot::Necklace,
};

// Sums are kept wide and wrapped to 16 bits by the caller, which gives the same result as
// 16-bit arithmetic throughout.
std::int64_t skill_bonus(const CharacterSheet& sheet, BonusKind kind) {
  std::int64_t total = 0;
  for (const auto& [skill, rank] : sheet.skills) {
    // Skills whose effect is not a Bonus add nothing. The amount is per rank: 3 at rank 4 adds 12.
    const auto* bonus = std::get_if<Bonus>(&skill.effect());
    if (bonus && bonus->kind == kind) total += bonus->amount * rank;
  }
  return total;
}

std::int64_t item_bonus(const CharacterSheet& sheet, BonusKind kind) {
  std::int64_t total = 0;
  for (EquipSlot slot : all_slots) {
    const auto& worn = sheet.gear(slot);
    if (!worn) continue;
    const auto& bonus = worn->stats().bonus;
    if (bonus && bonus->kind == kind) total += bonus->amount;
  }
  return total;
}

// The stats of worn items of one category, whatever slot holds them.
std::int64_t worn_stats(const CharacterSheet& sheet, ItemCategory category) {
  std::int64_t total = 0;
  for (EquipSlot slot : all_slots) {
    const auto& worn = sheet.gear(slot);
    if (worn && worn->stats().category == category) total += worn->stats().stat;
  }
  return total;
}

std::int16_t wrap16(std::int64_t v) { return static_cast<std::int16_t>(v); }

std::string item_name(ItemKind kind) { return std::string(kind.stats().name); }

// The first refusal of wearing `kind`, if any.
std::optional<std::string> equip_refusal(const CharacterSheet& sheet, ItemKind kind) {
  // The order of the checks decides which message the player sees when several apply.
  const ItemStats& item = kind.stats();
  if (!kind.equip_slot()) return "You can't wear " + item_name(kind) + ".";
  if (sheet.level < item.min_level) {
    return "You need to be level " + std::to_string(item.min_level) + " to use " + item_name(kind) +
           ".";
  }
  const auto weapon = kind.weapon_type();
  if (weapon && !sheet.cls.can_use(*weapon)) {
    return std::string(sheet.cls.name()) + " characters can't use " + item_name(kind) + ".";
  }
  const auto weight = kind.armor_weight();
  const auto class_weight = sheet.cls.armor_weight();
  // Both weights must be present to clash, so a class without one, such as Adventurer, may wear
  // armor of any weight.
  if (weight && class_weight && *weight != *class_weight) {
    return std::string(sheet.cls.name()) + "s wear " + std::string(class_weight->word()) +
           " armor, not " + std::string(weight->word()) + ".";
  }
  return std::nullopt;
}

}  // namespace

CharacterSheet CharacterSheet::make_default() {
  CharacterSheet sheet;
  sheet.bag = Inventory::make_default();
  sheet.bag.add(ItemKind::RedPotion, 3);
  return sheet;
}

std::int16_t CharacterSheet::max_hp() const {
  // A necklace's stat is flat health. At level 1 with no bonuses the base is 90 + 10 = 100, and a
  // class at 150% ends with 150.
  const std::int16_t base =
      wrap16(90 + skill_bonus(*this, BonusKind::Health) + item_bonus(*this, BonusKind::Health) +
             worn_stats(*this, ItemCategory::Necklace) + 10 * level);
  return wrap16(std::int32_t{base} * cls.health_percent() / 100);
}

std::pair<std::int16_t, std::int16_t> CharacterSheet::damage_range() const {
  const std::int64_t weapon = worn_stats(*this, ItemCategory::Weapon);
  // A ring's stat is extra damage percent, not flat damage.
  const std::int16_t percent =
      wrap16(100 + item_bonus(*this, BonusKind::Damage) + worn_stats(*this, ItemCategory::Ring) +
             skill_bonus(*this, BonusKind::Damage));
  const std::uint32_t power = cls.damage_power();
  // Class power scales only the level part, which is truncated before the weapon is added. At
  // level 5 and power 80 this gives 12 * 80 / 100 = 9; a weapon of 10 and 110 percent then make 19
  // * 110 / 100 = 20.
  const std::uint32_t base_min = (level + 7u) * power / 100;
  const std::uint32_t base_max = (level + 11u) * power / 100;
  return {wrap16((base_min + weapon) * percent / 100), wrap16((base_max + weapon) * percent / 100)};
}

std::int16_t CharacterSheet::defense() const {
  std::int64_t armor = 0;
  for (ItemCategory c : {ItemCategory::Armor, ItemCategory::Helm, ItemCategory::Boots}) {
    armor += worn_stats(*this, c);
  }
  return wrap16(armor + skill_bonus(*this, BonusKind::Defense) +
                item_bonus(*this, BonusKind::Defense));
}

void CharacterSheet::add_gold(std::uint32_t amount) {
  // Measuring the room first keeps the sum from wrapping round to a small number before the cap is
  // applied.
  const std::uint32_t room = std::numeric_limits<std::uint32_t>::max() - gold;
  gold =
      std::min(amount > room ? std::numeric_limits<std::uint32_t>::max() : gold + amount, max_gold);
}

WeaponType CharacterSheet::weapon_type() const { return cls.weapon_type(); }

std::int32_t CharacterSheet::bonus(BonusKind kind) const {
  const std::int64_t total = skill_bonus(*this, kind) + item_bonus(*this, kind);
  // Slow and sleep times count steps and are never negative.
  if (kind == BonusKind::SlowTime || kind == BonusKind::SleepTime) {
    return static_cast<std::uint16_t>(total);
  }
  return wrap16(total);
}

// The first point comes at level 5; the test keeps lower levels from wrapping below 0.
std::uint8_t CharacterSheet::points_total() const { return level > 4 ? level - 4 : 0; }

std::uint8_t CharacterSheet::points_spent() const {
  std::uint8_t spent = 0;
  for (const auto& entry : skills) spent += entry.second;
  return spent;
}

std::uint8_t CharacterSheet::points_left() const {
  const std::uint8_t total = points_total();
  const std::uint8_t spent = points_spent();
  // Gives 0 when more is spent than the level allows, where a plain subtraction would wrap in 8
  // bits.
  return spent < total ? total - spent : 0;
}

std::uint8_t CharacterSheet::rank(Skill skill) const {
  for (const auto& [s, r] : skills) {
    if (s == skill) return r;
  }
  return 0;
}

bool CharacterSheet::has(Perk perk) const {
  // A perk is stored as a Bonus whose amount is the perk's number, so kind and amount must both
  // match; the rank plays no part.
  const Bonus wanted{BonusKind::Perk, static_cast<std::int16_t>(perk)};
  return std::ranges::any_of(skills, [&](const auto& entry) {
    const auto* bonus = std::get_if<Bonus>(&entry.first.effect());
    return bonus && *bonus == wanted;
  });
}

std::optional<ItemKind>& CharacterSheet::gear(EquipSlot slot) {
  // Reuses the const overload's switch. Dropping const is allowed because this object is itself
  // not const.
  return const_cast<std::optional<ItemKind>&>(std::as_const(*this).gear(slot));
}

const std::optional<ItemKind>& CharacterSheet::gear(EquipSlot slot) const {
  switch (slot) {
    case EquipSlot::Weapon:
      return weapon;
    case EquipSlot::Armor:
      return armor;
    case EquipSlot::Helm:
      return helm;
    case EquipSlot::Boots:
      return boots;
    case EquipSlot::Ring:
      return ring;
    case EquipSlot::Necklace:
      break;
  }
  return necklace;
}

std::expected<ItemKind, std::string> CharacterSheet::equip(std::size_t bag_slot) {
  if (bag_slot >= bag.slots.size() || !bag.slots[bag_slot]) {
    return std::unexpected("That slot is empty.");
  }
  const ItemKind kind = bag.slots[bag_slot]->kind;
  if (auto refusal = equip_refusal(*this, kind)) return std::unexpected(std::move(*refusal));
  // equip_refusal has already turned away kinds with no slot, so the optional holds a value here.
  auto& worn = gear(*kind.equip_slot());
  if (worn) {
    // The old piece takes the place of the new one, so a swap works even with a full bag.
    bag.slots[bag_slot] = ItemStack{*worn, 1};
  } else {
    bag.slots[bag_slot].reset();
  }
  worn = kind;
  return kind;
}

std::expected<ItemKind, std::string> CharacterSheet::unequip(EquipSlot slot) {
  auto& worn = gear(slot);
  if (!worn) return std::unexpected("You aren't wearing anything there.");
  // The item goes into the bag before the slot is cleared, so on a refusal it stays worn.
  if (bag.add(*worn, 1) != 0) return std::unexpected("Your bag is full.");
  const ItemKind kind = *worn;
  worn.reset();
  return kind;
}

void CharacterSheet::convert_gear() {
  // Reads cls, so the class must be set before this is called.
  const auto to_class = [this](ItemKind kind) { return kind.for_class(cls); };
  for (EquipSlot slot : all_slots) {
    auto& worn = gear(slot);
    if (worn) worn = to_class(*worn);
  }
  bag.convert(to_class);
}

std::uint32_t armor_blocks_percent(std::int16_t defense) {
  const std::uint32_t d = defense > 0 ? static_cast<std::uint32_t>(defense) : 0;
  // Defense 10 blocks 20%, 40 blocks 50%, and the result never reaches 100. Negative defense
  // counts as 0.
  return d * 100 / (d + 40);
}

std::uint32_t xp_needed(std::uint8_t level) {
  if (level >= 30) return 0;
  const std::uint32_t l = level;
  const std::uint32_t a = l < 12 ? 12 - l : 0;
  // At level 1 the extra term is 11, giving 2 * 275 * 20 / 110 = 100. From level 12 it is 0,
  // leaving l * (l + 1) * 20, or 3120 at level 12.
  return l * (l + 1) * (110 + 15 * a) * 20 / 110;
}

}  // namespace shared
