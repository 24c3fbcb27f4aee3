#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace shared {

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

 private:
  Value value_ = Coins;
};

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

struct ItemStack {
  ItemKind kind;
  std::uint16_t count = 0;

  friend bool operator==(const ItemStack&, const ItemStack&) = default;
};

// The bag: slot positions matter, because requests address slots by position.
struct Inventory {
  std::vector<std::optional<ItemStack>> slots;

  friend bool operator==(const Inventory&, const Inventory&) = default;
};

}  // namespace shared
