#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "shared/classes.hpp"
#include "shared/skills.hpp"

namespace shared {

// The six equipment slots of a character, in the order the stat sums visit them.
class EquipSlot {
 public:
  enum Value : std::uint8_t { Weapon, Armor, Helm, Boots, Ring, Necklace };
  static constexpr std::uint32_t count = 6;

  constexpr EquipSlot() = default;
  constexpr EquipSlot(Value v) : value_(v) {}
  constexpr operator Value() const { return value_; }

  static std::optional<EquipSlot> from_key(std::string_view key);

  std::string_view key() const;

 private:
  Value value_ = Weapon;
};

// What an item is; categories Weapon to Necklace equip into the slots of the same order.
class ItemCategory {
 public:
  enum Value : std::uint8_t {
    Gold,
    Potion,
    Weapon,
    Armor,
    Helm,
    Boots,
    Ring,
    Necklace,
    Loot,
    Arrow
  };
  static constexpr std::uint32_t count = 10;

  constexpr ItemCategory() = default;
  constexpr ItemCategory(Value v) : value_(v) {}
  constexpr operator Value() const { return value_; }

  // The scripts' name for the category, e.g. "potion".
  std::string_view text() const;
  std::optional<EquipSlot> equip_slot() const;

 private:
  Value value_ = Gold;
};

struct ItemStats;

// Every item of the game; the index is the item's number on the wire.
class ItemKind {
 public:
  enum Value : std::uint8_t {
    Coins,
    RedPotion,
    GreatPotion,
    SlimeJelly,
    WolfPelt,
    IronSword,
    SteelSword,
    LeatherArmor,
    ChainMail,
    BearClaw,
    TrollTusk,
    KnightSword,
    RuneBlade,
    KnightPlate,
    DragonScale,
    GoblinTrinket,
    BatWing,
    GoblinBlade,
    ScaleMail,
    BoneCleaver,
    Trollhide,
    HuntingBow,
    OakStaff,
    IronScepter,
    Longbow,
    CrystalStaff,
    SilverScepter,
    GoblinBow,
    GoblinStaff,
    GoblinRattle,
    KnightBow,
    MageStaff,
    PriestScepter,
    BoneBow,
    BoneStaff,
    BoneScepter,
    RuneBow,
    RuneStaff,
    RuneScepter,
    HandAxe,
    WoodenLute,
    WarAxe,
    FineLute,
    GoblinChopper,
    GoblinFiddle,
    KnightAxe,
    MinstrelLute,
    BoneAxe,
    BoneHarp,
    RuneAxe,
    RuneLute,
    LeatherCap,
    LeatherBoots,
    CopperRing,
    BeadNecklace,
    IronHelm,
    IronBoots,
    SilverRing,
    SilverPendant,
    GoblinHelm,
    GoblinBoots,
    GoblinRing,
    GoblinCharm,
    KnightHelm,
    KnightBoots,
    GoldRing,
    GoldAmulet,
    BoneHelm,
    BoneBoots,
    BoneRing,
    BoneAmulet,
    RuneHelm,
    RuneBoots,
    RuneRing,
    RuneAmulet,
    DragonboneBlade,
    DragonboneBow,
    DragonboneStaff,
    DragonboneScepter,
    DragonboneAxe,
    DragonboneLute,
    DragonbonePlate,
    DragonboneHelm,
    DragonboneBoots,
    DragonboneRing,
    DragonboneAmulet,
    BoneDust,
    Ectoplasm,
    DragonFang,
    IronArrows,
    FrostArrows,
    FireArrows,
    HideVest,
    WolfskinVest,
    GoblinJerkin,
    RangersCoat,
    BatwingCloak,
    RunedLeathers,
    DragonhideCoat,
    HideHood,
    WolfskinHood,
    GoblinHood,
    RangersHood,
    BatwingHood,
    RunedHood,
    DragonhideHood,
    HideShoes,
    WolfskinBoots,
    GoblinShoes,
    RangersBoots,
    BatwingBoots,
    RunedBoots,
    DragonhideBoots,
    ClothRobe,
    WoolenRobe,
    GoblinShawl,
    ScholarsRobe,
    ShadowRobe,
    RuneRobe,
    DragonsilkRobe,
    ClothHat,
    WoolenHat,
    GoblinHat,
    ScholarsHat,
    ShadowHat,
    RuneHat,
    DragonsilkHat,
    ClothShoes,
    WoolenSlippers,
    GoblinSlippers,
    ScholarsSlippers,
    ShadowSlippers,
    RuneSlippers,
    DragonsilkSlippers,
    YetiFur,
    FrostShard,
    GlacierHeart,
    GlacierBlade,
    GlacierBow,
    GlacierStaff,
    GlacierScepter,
    GlacierAxe,
    GlacierLute,
    GlacierPlate,
    GlacierHelm,
    GlacierBoots,
    YetifurCoat,
    YetifurHood,
    YetifurBoots,
    FrostweaveRobe,
    FrostweaveHat,
    FrostweaveSlippers,
    GlacierRing,
    HasteRing,
    LuckyRing,
    GlacierAmulet,
    WardingAmulet,
    RenewalAmulet,
  };
  static constexpr std::uint32_t count = 158;

  constexpr ItemKind() = default;
  constexpr ItemKind(Value v) : value_(v) {}
  constexpr operator Value() const { return value_; }

  static std::optional<ItemKind> from_key(std::string_view key);

  std::string_view key() const;
  const ItemStats& stats() const;

  std::optional<EquipSlot> equip_slot() const;
  std::optional<WeaponType> weapon_type() const;
  std::optional<ArmorWeight> armor_weight() const;
  // The same tier's weapon of the given type; anything that is not a weapon is kept.
  ItemKind as_weapon_type(WeaponType type) const;
  // The same tier and slot's piece of the given weight; anything that is not armor is kept.
  ItemKind as_armor_weight(ArmorWeight weight) const;
  // The class's version of a weapon or armor piece; the Adventurer keeps armor as it is.
  ItemKind for_class(Class cls) const;
  // None for what the shop does not sell.
  std::optional<std::uint32_t> shop_price() const;

  // The tier (0 to 7) of a weapon, an armor piece, or a ring or necklace of the tiered lines.
  std::optional<std::uint8_t> tier() const;
  // The same line's item of another tier: same weapon type, or same slot and weight.
  std::optional<ItemKind> with_tier(std::uint8_t tier) const;

 private:
  Value value_ = Coins;
};

struct ItemStats {
  std::string_view name;
  std::string_view key;
  std::string_view description;
  std::uint32_t value = 0;  // worth in gold
  std::optional<Bonus> bonus;
  std::uint16_t stack = 1;  // most one bag slot holds
  ItemCategory category;
  // The category's stat: health healed (potions), damage (weapons), defense (armor, helms, boots),
  // damage percent (rings, arrows), health (necklaces); 0 for gold and loot.
  std::int16_t stat = 0;
  std::uint8_t power = 0;  // weapons: the tier's weapon power
  std::int16_t slow = 0;   // arrows: applied by the server
  bool burst = false;      // arrows: applied by the server
  std::uint8_t min_level = 1;
};

struct ShopEntry {
  ItemKind kind;
  std::uint32_t price = 0;
};

// What the shop sells, in the order it lists them.
std::span<const ShopEntry> shop_stock();

struct ItemStack {
  ItemKind kind{};
  std::uint16_t count = 0;

  friend bool operator==(const ItemStack&, const ItemStack&) = default;
};

// The bag: slot positions matter, because requests address slots by position. The rules never
// add or remove slots, and work with any number of them: a bag from the wire may have none.
struct Inventory {
  std::vector<std::optional<ItemStack>> slots{};

  static constexpr std::size_t default_size = 30;

  // A new character's bag: 30 empty slots.
  static Inventory make_default();

  bool has_room_for(ItemKind kind) const;
  // Tops up the stacks of the kind, then fills empty slots; returns what did not fit.
  std::uint16_t add(ItemKind kind, std::uint16_t count);
  // Up to `count` from one slot; none when the index is outside the bag or the slot is empty.
  std::optional<ItemStack> take(std::size_t index, std::uint16_t count);
  std::uint32_t count(ItemKind kind) const;
  // Takes from the last slots first; removing more than is held removes all of the kind.
  void remove(ItemKind kind, std::uint32_t count);
  // Merges onto a stack of the same kind as far as it fits, otherwise swaps the two slots.
  void move_item(std::size_t from, std::size_t to);
  // Replaces every held kind k by to(k), keeping counts.
  template <class Mapping>
  void convert(const Mapping& to) {
    for (auto& slot : slots) {
      if (slot) slot->kind = to(slot->kind);
    }
  }

  friend bool operator==(const Inventory&, const Inventory&) = default;
};

}  // namespace shared
