/*
 * Defines the items of the game and the inventory that holds them. Small tables by tier and by
 * group are joined at compile time into one ItemTables object, which gives each item its stats
 * and, if it belongs to a tier, its place in those tables. ItemKind's methods read that object: a
 * place leads back to the tier table, where changing the tier, type or weight finds the sibling
 * item. Inventory uses the stack limit from the stats to merge, split and move stacks. An item
 * missing from the tables or entered twice stops the build.
 */
#include "shared/items.hpp"

#include <algorithm>
#include <array>

namespace shared {
namespace {

// Entry i belongs to the kind whose value is i. The keys also produce the display names, so
// changing one changes both what from_key accepts and, unless name_exceptions lists the item, the
// name shown.
constexpr std::array<std::string_view, ItemKind::count> item_keys = {
    "coins",
    "red_potion",
    "great_potion",
    "slime_jelly",
    "wolf_pelt",
    "iron_sword",
    "steel_sword",
    "leather_armor",
    "chain_mail",
    "bear_claw",
    "troll_tusk",
    "knight_sword",
    "rune_blade",
    "knight_plate",
    "dragon_scale",
    "goblin_trinket",
    "bat_wing",
    "goblin_blade",
    "scale_mail",
    "bone_cleaver",
    "trollhide",
    "hunting_bow",
    "oak_staff",
    "iron_scepter",
    "longbow",
    "crystal_staff",
    "silver_scepter",
    "goblin_bow",
    "goblin_staff",
    "goblin_rattle",
    "knight_bow",
    "mage_staff",
    "priest_scepter",
    "bone_bow",
    "bone_staff",
    "bone_scepter",
    "rune_bow",
    "rune_staff",
    "rune_scepter",
    "hand_axe",
    "wooden_lute",
    "war_axe",
    "fine_lute",
    "goblin_chopper",
    "goblin_fiddle",
    "knight_axe",
    "minstrel_lute",
    "bone_axe",
    "bone_harp",
    "rune_axe",
    "rune_lute",
    "leather_cap",
    "leather_boots",
    "copper_ring",
    "bead_necklace",
    "iron_helm",
    "iron_boots",
    "silver_ring",
    "silver_pendant",
    "goblin_helm",
    "goblin_boots",
    "goblin_ring",
    "goblin_charm",
    "knight_helm",
    "knight_boots",
    "gold_ring",
    "gold_amulet",
    "bone_helm",
    "bone_boots",
    "bone_ring",
    "bone_amulet",
    "rune_helm",
    "rune_boots",
    "rune_ring",
    "rune_amulet",
    "dragonbone_blade",
    "dragonbone_bow",
    "dragonbone_staff",
    "dragonbone_scepter",
    "dragonbone_axe",
    "dragonbone_lute",
    "dragonbone_plate",
    "dragonbone_helm",
    "dragonbone_boots",
    "dragonbone_ring",
    "dragonbone_amulet",
    "bone_dust",
    "ectoplasm",
    "dragon_fang",
    "iron_arrows",
    "frost_arrows",
    "fire_arrows",
    "hide_vest",
    "wolfskin_vest",
    "goblin_jerkin",
    "rangers_coat",
    "batwing_cloak",
    "runed_leathers",
    "dragonhide_coat",
    "hide_hood",
    "wolfskin_hood",
    "goblin_hood",
    "rangers_hood",
    "batwing_hood",
    "runed_hood",
    "dragonhide_hood",
    "hide_shoes",
    "wolfskin_boots",
    "goblin_shoes",
    "rangers_boots",
    "batwing_boots",
    "runed_boots",
    "dragonhide_boots",
    "cloth_robe",
    "woolen_robe",
    "goblin_shawl",
    "scholars_robe",
    "shadow_robe",
    "rune_robe",
    "dragonsilk_robe",
    "cloth_hat",
    "woolen_hat",
    "goblin_hat",
    "scholars_hat",
    "shadow_hat",
    "rune_hat",
    "dragonsilk_hat",
    "cloth_shoes",
    "woolen_slippers",
    "goblin_slippers",
    "scholars_slippers",
    "shadow_slippers",
    "rune_slippers",
    "dragonsilk_slippers",
    "yeti_fur",
    "frost_shard",
    "glacier_heart",
    "glacier_blade",
    "glacier_bow",
    "glacier_staff",
    "glacier_scepter",
    "glacier_axe",
    "glacier_lute",
    "glacier_plate",
    "glacier_helm",
    "glacier_boots",
    "yetifur_coat",
    "yetifur_hood",
    "yetifur_boots",
    "frostweave_robe",
    "frostweave_hat",
    "frostweave_slippers",
    "glacier_ring",
    "haste_ring",
    "lucky_ring",
    "glacier_amulet",
    "warding_amulet",
    "renewal_amulet",
};

// Indexed by the EquipSlot value, and searched the other way by EquipSlot::from_key.
constexpr std::array<std::string_view, EquipSlot::count> slot_keys = {
    "weapon", "armor", "helm", "boots", "ring", "necklace",
};

// Indexed by the ItemCategory value. Weapon to necklace stand together in the same order as the
// slots, which ItemCategory::equip_slot depends on.
constexpr std::array<std::string_view, ItemCategory::count> category_texts = {
    "gold", "potion", "weapon", "armor", "helm", "boots", "ring", "necklace", "loot", "arrow",
};

using K = ItemKind;

// A display name built at compile time, so that the item table can point at it.
struct FixedName {
  // Not null-terminated when full, so read it through view, which carries the length.
  std::array<char, 24> chars{};
  std::uint8_t size = 0;

  constexpr void push(char c) {
    // Names are built in a constant expression, where reaching a throw is a compile error. A name
    // of 25 characters therefore stops the build instead of being cut short.
    if (size == chars.size()) throw "an item name is too long";
    chars[size++] = c;
  }
  // Points into this object, so the view lasts only as long as the FixedName does. The item table
  // takes its views from item_names, which lives for the whole program.
  constexpr std::string_view view() const { return {chars.data(), size}; }
};

// Pairs a kind with a text, used both for names that differ from the key and for descriptions.
struct NamedItem {
  ItemKind kind;
  std::string_view text;
};

// Names that are not simply the words of the key.
constexpr NamedItem name_exceptions[] = {
    {K::Coins, "Gold"},
    {K::KnightSword, "Knight's Sword"},
    {K::KnightPlate, "Knight's Plate"},
    {K::KnightBow, "Knight's Bow"},
    {K::MageStaff, "Mage's Staff"},
    {K::PriestScepter, "Priest's Scepter"},
    {K::KnightAxe, "Knight's Axe"},
    {K::MinstrelLute, "Minstrel's Lute"},
    {K::KnightHelm, "Knight's Helm"},
    {K::KnightBoots, "Knight's Boots"},
    {K::RangersCoat, "Ranger's Coat"},
    {K::RangersHood, "Ranger's Hood"},
    {K::RangersBoots, "Ranger's Boots"},
    {K::ScholarsRobe, "Scholar's Robe"},
    {K::ScholarsHat, "Scholar's Hat"},
    {K::ScholarsSlippers, "Scholar's Slippers"},
    {K::HasteRing, "Ring of Haste"},
    {K::RenewalAmulet, "Amulet of Renewal"},
};

// Turns underscores into spaces and capitalizes the first letter of each word, so "red_potion"
// becomes "Red Potion". It cannot add an apostrophe or keep a small "of", which is why some names
// need an exception.
constexpr FixedName name_from_key(std::string_view key) {
  FixedName name;
  bool word_start = true;
  for (char c : key) {
    if (c == '_') {
      name.push(' ');
      word_start = true;
    } else {
      name.push(word_start && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
      word_start = false;
    }
  }
  return name;
}

// Derives every name from its key first, then overwrites the exceptions, so a new item needs an
// entry in name_exceptions only if its key does not read well.
constexpr std::array<FixedName, ItemKind::count> make_names() {
  std::array<FixedName, ItemKind::count> names{};
  for (std::uint32_t i = 0; i < ItemKind::count; ++i) names[i] = name_from_key(item_keys[i]);
  for (const NamedItem& e : name_exceptions) {
    // Clears the derived name, because push appends: without this, coins would read "CoinsGold".
    names[e.kind] = {};
    for (char c : e.text) names[e.kind].push(c);
  }
  return names;
}

// Must have static storage, since the name views in the item stats point into it.
constexpr std::array<FixedName, ItemKind::count> item_names = make_names();

// Rows follow the order of the ItemKind values, which the check below enforces. The potion texts
// repeat the healing amounts from the potions table, so change both together.
constexpr std::array<NamedItem, ItemKind::count> descriptions = {{
    {K::Coins, "Shiny gold coins that every shop takes."},
    {K::RedPotion, "Heals 30 health."},
    {K::GreatPotion, "Heals 80 health."},
    {K::SlimeJelly, "A wobbly blob of slime. The blacksmith forges gear from it."},
    {K::WolfPelt, "A soft gray wolf pelt. The blacksmith forges gear from it."},
    {K::IronSword, "A plain iron sword, good for a first fight."},
    {K::SteelSword, "A sturdy steel sword that holds its edge."},
    {K::LeatherArmor, "Simple armor of hardened leather."},
    {K::ChainMail, "Iron rings linked into a sturdy shirt."},
    {K::BearClaw, "A big, sharp bear claw. The blacksmith forges gear from it."},
    {K::TrollTusk, "Proof you beat the Cave Troll! The blacksmith can work it."},
    {K::KnightSword, "A fine sword, balanced for a knight's hand."},
    {K::RuneBlade, "A blade cut with glowing runes."},
    {K::KnightPlate, "Shining plate armor worn by knights."},
    {K::DragonScale, "Armor of hard, overlapping dragon scales."},
    {K::GoblinTrinket, "A shiny bit of goblin junk. The blacksmith forges gear from it."},
    {K::BatWing, "A leathery cave bat wing. The blacksmith forges gear from it."},
    {K::GoblinBlade, "A jagged blade made the goblin way."},
    {K::ScaleMail, "Overlapping metal scales that turn blades aside."},
    {K::BoneCleaver, "A heavy blade carved from old bones."},
    {K::Trollhide, "Thick troll skin, tougher than steel."},
    {K::HuntingBow, "A simple bow for hunting in the woods."},
    {K::OakStaff, "A stout oak staff with a spark of magic in it."},
    {K::IronScepter, "A small iron scepter, blessed at the chapel."},
    {K::Longbow, "A tall bow that shoots far and hard."},
    {K::CrystalStaff, "A staff topped with a humming crystal."},
    {K::SilverScepter, "A silver scepter that shines with holy light."},
    {K::GoblinBow, "A crooked goblin bow that still shoots straight."},
    {K::GoblinStaff, "A goblin shaman's staff, hung with feathers."},
    {K::GoblinRattle, "A goblin rattle that clacks when you cast."},
    {K::KnightBow, "A bow fit for the king's own archers."},
    {K::MageStaff, "A staff made for a true mage."},
    {K::PriestScepter, "A scepter carried by the town's priests."},
    {K::BoneBow, "A bow of bone with a string that hums."},
    {K::BoneStaff, "A staff of bone that whispers in the dark."},
    {K::BoneScepter, "A scepter of bone, blessed to fight the dead."},
    {K::RuneBow, "A bow cut with glowing runes."},
    {K::RuneStaff, "A staff cut with glowing runes."},
    {K::RuneScepter, "A scepter cut with glowing runes."},
    {K::HandAxe, "A small axe that bites deep."},
    {K::WoodenLute, "A simple wooden lute with a sweet sound."},
    {K::WarAxe, "A heavy axe made for battle."},
    {K::FineLute, "A well-made lute that stays in tune."},
    {K::GoblinChopper, "A rough goblin axe with a nasty edge."},
    {K::GoblinFiddle, "A squeaky goblin fiddle that somehow works."},
    {K::KnightAxe, "A broad axe fit for a knight."},
    {K::MinstrelLute, "A lute played by travelling minstrels."},
    {K::BoneAxe, "A heavy axe with a head of bone."},
    {K::BoneHarp, "A small harp of bone with an eerie sound."},
    {K::RuneAxe, "An axe cut with glowing runes."},
    {K::RuneLute, "A lute cut with glowing runes."},
    {K::LeatherCap, "A snug cap of hardened leather."},
    {K::LeatherBoots, "Sturdy boots of hardened leather."},
    {K::CopperRing, "A copper ring that makes your hits a little harder."},
    {K::BeadNecklace, "A string of lucky beads that keeps you going."},
    {K::IronHelm, "A plain iron helm."},
    {K::IronBoots, "Heavy iron boots."},
    {K::SilverRing, "A silver ring that sharpens your blows."},
    {K::SilverPendant, "A silver pendant that makes you hardier."},
    {K::GoblinHelm, "A dented goblin helm that still does the job."},
    {K::GoblinBoots, "Goblin boots with iron toes."},
    {K::GoblinRing, "A goblin ring with a crude red stone."},
    {K::GoblinCharm, "A goblin charm that wards off harm."},
    {K::KnightHelm, "A knight's helm with a visor."},
    {K::KnightBoots, "A knight's armored boots."},
    {K::GoldRing, "A gold ring that fills you with fight."},
    {K::GoldAmulet, "A gold amulet that gives you strength."},
    {K::BoneHelm, "A helm made from a great skull."},
    {K::BoneBoots, "Boots plated with bone."},
    {K::BoneRing, "A ring of carved bone."},
    {K::BoneAmulet, "An amulet of carved bone."},
    {K::RuneHelm, "A helm cut with glowing runes."},
    {K::RuneBoots, "Boots cut with glowing runes."},
    {K::RuneRing, "A ring cut with glowing runes."},
    {K::RuneAmulet, "An amulet cut with glowing runes."},
    {K::DragonboneBlade, "A blade made from a dragon's bones."},
    {K::DragonboneBow, "A bow made from a dragon's bones."},
    {K::DragonboneStaff, "A staff made from a dragon's bones."},
    {K::DragonboneScepter, "A scepter made from a dragon's bones."},
    {K::DragonboneAxe, "An axe made from a dragon's bones."},
    {K::DragonboneLute, "A lute made from a dragon's bones."},
    {K::DragonbonePlate, "Plate armor made from a dragon's bones."},
    {K::DragonboneHelm, "A helm made from a dragon's bones."},
    {K::DragonboneBoots, "Boots made from a dragon's bones."},
    {K::DragonboneRing, "A ring made from a dragon's bone."},
    {K::DragonboneAmulet, "An amulet made from a dragon's bone."},
    {K::BoneDust, "Dust ground from old bones. The blacksmith forges gear from it."},
    {K::Ectoplasm, "Cold, glowing goo left by a wraith. The blacksmith forges gear from it."},
    {K::DragonFang, "Proof you beat the Bone Dragon! The blacksmith can work it."},
    {K::IronArrows, "Heavy iron tips. Archers only."},
    {K::FrostArrows, "Icy tips that slow what they hit. Archers only."},
    {K::FireArrows, "They burst into flame, hurting everything close by. Archers only."},
    {K::HideVest, "A light vest of rough hide."},
    {K::WolfskinVest, "A warm vest of wolf skin."},
    {K::GoblinJerkin, "A goblin jerkin, patched but tough."},
    {K::RangersCoat, "A long coat for rangers on the move."},
    {K::BatwingCloak, "A dark cloak sewn from bat wings."},
    {K::RunedLeathers, "Leathers stitched with glowing runes."},
    {K::DragonhideCoat, "A coat of tough dragon hide."},
    {K::HideHood, "A light hood of rough hide."},
    {K::WolfskinHood, "A hood of wolf skin, ears and all."},
    {K::GoblinHood, "A goblin hood that smells a bit."},
    {K::RangersHood, "A ranger's hood that hides your face."},
    {K::BatwingHood, "A dark hood sewn from bat wings."},
    {K::RunedHood, "A hood stitched with glowing runes."},
    {K::DragonhideHood, "A hood of tough dragon hide."},
    {K::HideShoes, "Soft shoes of rough hide."},
    {K::WolfskinBoots, "Warm boots of wolf skin."},
    {K::GoblinShoes, "Pointy goblin shoes."},
    {K::RangersBoots, "Quiet boots for rangers."},
    {K::BatwingBoots, "Light boots sewn from bat wings."},
    {K::RunedBoots, "Boots stitched with glowing runes."},
    {K::DragonhideBoots, "Boots of tough dragon hide."},
    {K::ClothRobe, "A plain cloth robe."},
    {K::WoolenRobe, "A warm woolen robe."},
    {K::GoblinShawl, "A goblin shawl covered in odd charms."},
    {K::ScholarsRobe, "A robe worn by scholars of magic."},
    {K::ShadowRobe, "A robe as dark as a moonless night."},
    {K::RuneRobe, "A robe sewn with glowing runes."},
    {K::DragonsilkRobe, "A robe of shimmering dragon silk."},
    {K::ClothHat, "A plain cloth hat."},
    {K::WoolenHat, "A warm woolen hat."},
    {K::GoblinHat, "A floppy goblin hat."},
    {K::ScholarsHat, "A scholar's pointed hat."},
    {K::ShadowHat, "A hat as dark as a moonless night."},
    {K::RuneHat, "A hat sewn with glowing runes."},
    {K::DragonsilkHat, "A hat of shimmering dragon silk."},
    {K::ClothShoes, "Plain cloth shoes."},
    {K::WoolenSlippers, "Warm woolen slippers."},
    {K::GoblinSlippers, "Goblin slippers with curly toes."},
    {K::ScholarsSlippers, "Quiet slippers for the library."},
    {K::ShadowSlippers, "Slippers as dark as a moonless night."},
    {K::RuneSlippers, "Slippers sewn with glowing runes."},
    {K::DragonsilkSlippers, "Slippers of shimmering dragon silk."},
    {K::YetiFur, "A tuft of thick white fur. The blacksmith forges gear from it."},
    {K::FrostShard, "A shard of ice that never melts. The blacksmith forges gear from it."},
    {K::GlacierHeart, "Proof you beat the Frost Giant! The blacksmith can work it."},
    {K::GlacierBlade, "A blade of ice that never melts."},
    {K::GlacierBow, "A bow of ice that never melts."},
    {K::GlacierStaff, "A staff of ice that never melts."},
    {K::GlacierScepter, "A scepter of ice that never melts."},
    {K::GlacierAxe, "An axe of ice that never melts."},
    {K::GlacierLute, "A lute of ice that rings like a bell."},
    {K::GlacierPlate, "Plate armor of ice that never melts."},
    {K::GlacierHelm, "A helm of ice that never melts."},
    {K::GlacierBoots, "Boots of ice that never melt."},
    {K::YetifurCoat, "A thick coat of yeti fur."},
    {K::YetifurHood, "A fluffy hood of yeti fur."},
    {K::YetifurBoots, "Warm boots of yeti fur."},
    {K::FrostweaveRobe, "A robe woven from frost."},
    {K::FrostweaveHat, "A hat woven from frost."},
    {K::FrostweaveSlippers, "Slippers woven from frost."},
    {K::GlacierRing, "A ring of ice that never melts."},
    {K::HasteRing, "A ring that makes your attacks quicker."},
    {K::LuckyRing, "A ring that sometimes makes a hit land twice as hard."},
    {K::GlacierAmulet, "An amulet of ice that never melts."},
    {K::WardingAmulet, "An amulet that turns blows aside."},
    {K::RenewalAmulet, "An amulet that slowly heals your wounds."},
}};

// Compares each row's kind with its index, because ItemTables::fill reads descriptions by index
// and never looks at the kind stored there.
constexpr bool descriptions_in_item_order() {
  for (std::uint32_t i = 0; i < ItemKind::count; ++i) {
    if (descriptions[i].kind != i) return false;
  }
  return true;
}
// Stops the build if a row is missing, repeated or out of place, which would otherwise show one
// item's text on another.
static_assert(descriptions_in_item_order());

struct ValuedItem {
  ItemKind kind;
  std::uint32_t value;
};

// Materials and their worth. Row order does not matter here, since each row names its kind.
constexpr ValuedItem loot[] = {
    {K::SlimeJelly, 2},     {K::WolfPelt, 5}, {K::BearClaw, 12},   {K::TrollTusk, 100},
    {K::GoblinTrinket, 10}, {K::BatWing, 14}, {K::BoneDust, 16},   {K::Ectoplasm, 20},
    {K::DragonFang, 300},   {K::YetiFur, 30}, {K::FrostShard, 35}, {K::GlacierHeart, 500},
};

// The value becomes the item's stats value and is separate from the shop's price: a red potion is
// worth 5 but sells for 20.
struct Potion {
  ItemKind kind;
  std::uint32_t value;
  std::int16_t heals;
};

constexpr Potion potions[] = {{K::RedPotion, 5, 30}, {K::GreatPotion, 20, 80}};

// The damage percentage is stored as the item's stat, while slow and burst have stats fields of
// their own.
struct Arrow {
  ItemKind kind;
  std::int16_t damage_percent;
  std::int16_t slow;
  bool burst;
};

constexpr Arrow arrows[] = {
    {K::IronArrows, 25, 0, false},
    {K::FrostArrows, 10, 45, false},
    {K::FireArrows, 40, 0, true},
};

// The number of rows in the weapon, armor and jewel tables. Tiers run from 0 to 7, and with_tier
// refuses anything higher.
constexpr std::uint32_t tiers = 8;

// Every weapon type of a tier shares its power, value and level.
struct WeaponTier {
  std::uint8_t power;
  std::uint32_t value;
  std::uint8_t min_level;
  // The position in this list is the weapon type's value, so a kind in the wrong position would be
  // given another type's power share and type.
  std::array<ItemKind, WeaponType::count> kinds;  // in weapon type order
};

// The row number is the tier. Each kind may appear once only, as fill rejects a second entry.
constexpr std::array<WeaponTier, tiers> weapon_tiers = {{
    {4,
     30,
     3,
     {K::IronSword, K::HuntingBow, K::OakStaff, K::IronScepter, K::HandAxe, K::WoodenLute}},
    {9,
     80,
     6,
     {K::SteelSword, K::Longbow, K::CrystalStaff, K::SilverScepter, K::WarAxe, K::FineLute}},
    {11,
     110,
     7,
     {K::GoblinBlade, K::GoblinBow, K::GoblinStaff, K::GoblinRattle, K::GoblinChopper,
      K::GoblinFiddle}},
    {14,
     300,
     8,
     {K::KnightSword, K::KnightBow, K::MageStaff, K::PriestScepter, K::KnightAxe, K::MinstrelLute}},
    {18,
     450,
     11,
     {K::BoneCleaver, K::BoneBow, K::BoneStaff, K::BoneScepter, K::BoneAxe, K::BoneHarp}},
    {22,
     1000,
     12,
     {K::RuneBlade, K::RuneBow, K::RuneStaff, K::RuneScepter, K::RuneAxe, K::RuneLute}},
    {28,
     1400,
     18,
     {K::DragonboneBlade, K::DragonboneBow, K::DragonboneStaff, K::DragonboneScepter,
      K::DragonboneAxe, K::DragonboneLute}},
    {36,
     2200,
     24,
     {K::GlacierBlade, K::GlacierBow, K::GlacierStaff, K::GlacierScepter, K::GlacierAxe,
      K::GlacierLute}},
}};

// The plate piece's numbers, and the bonus amount of its leather and cloth versions.
struct PieceNumbers {
  // Full strength, before the weight's percentage is applied.
  std::int16_t defense;
  std::uint32_t value;
  std::uint8_t min_level;
  // Used by the leather and cloth versions alone; plate ignores it.
  std::int16_t light_bonus;
};

// The values 0, 1 and 2 stand for body, head and feet wherever a piece number is used, including
// the first index of ArmorTier's kinds.
constexpr std::uint32_t armor_pieces = 3;  // body, head, feet

struct ArmorTier {
  // [body, head, feet][plate, leather, cloth]
  std::array<std::array<ItemKind, ArmorWeight::count>, armor_pieces> kinds;
  PieceNumbers body;
  // Helm and boots share one set of numbers: in tier 1 both have defense 2, value 40 and level 4.
  PieceNumbers head_and_feet;
};

// In each tier the three rows are body, head and feet, and the three columns are plate, leather
// and cloth. The first set of numbers after them is for the body, the second for head and feet.
constexpr std::array<ArmorTier, tiers> armor_tiers = {{
    {{{{K::LeatherArmor, K::HideVest, K::ClothRobe},
       {K::LeatherCap, K::HideHood, K::ClothHat},
       {K::LeatherBoots, K::HideShoes, K::ClothShoes}}},
     {2, 15, 1, 1},
     {1, 8, 1, 1}},
    {{{{K::ChainMail, K::WolfskinVest, K::WoolenRobe},
       {K::IronHelm, K::WolfskinHood, K::WoolenHat},
       {K::IronBoots, K::WolfskinBoots, K::WoolenSlippers}}},
     {5, 60, 4, 2},
     {2, 40, 4, 1}},
    {{{{K::ScaleMail, K::GoblinJerkin, K::GoblinShawl},
       {K::GoblinHelm, K::GoblinHood, K::GoblinHat},
       {K::GoblinBoots, K::GoblinShoes, K::GoblinSlippers}}},
     {7, 120, 7, 2},
     {3, 90, 7, 1}},
    {{{{K::KnightPlate, K::RangersCoat, K::ScholarsRobe},
       {K::KnightHelm, K::RangersHood, K::ScholarsHat},
       {K::KnightBoots, K::RangersBoots, K::ScholarsSlippers}}},
     {9, 350, 8, 3},
     {4, 250, 8, 2}},
    {{{{K::Trollhide, K::BatwingCloak, K::ShadowRobe},
       {K::BoneHelm, K::BatwingHood, K::ShadowHat},
       {K::BoneBoots, K::BatwingBoots, K::ShadowSlippers}}},
     {12, 500, 11, 4},
     {6, 380, 11, 2}},
    {{{{K::DragonScale, K::RunedLeathers, K::RuneRobe},
       {K::RuneHelm, K::RunedHood, K::RuneHat},
       {K::RuneBoots, K::RunedBoots, K::RuneSlippers}}},
     {14, 1200, 12, 5},
     {8, 900, 12, 3}},
    {{{{K::DragonbonePlate, K::DragonhideCoat, K::DragonsilkRobe},
       {K::DragonboneHelm, K::DragonhideHood, K::DragonsilkHat},
       {K::DragonboneBoots, K::DragonhideBoots, K::DragonsilkSlippers}}},
     {18, 1500, 18, 6},
     {10, 1200, 18, 3}},
    {{{{K::GlacierPlate, K::YetifurCoat, K::FrostweaveRobe},
       {K::GlacierHelm, K::YetifurHood, K::FrostweaveHat},
       {K::GlacierBoots, K::YetifurBoots, K::FrostweaveSlippers}}},
     {23, 2400, 24, 7},
     {13, 1900, 24, 4}},
}};

// The bonus that leather and cloth pieces carry in place of plate's defense.
constexpr std::array<std::optional<BonusKind>, ArmorWeight::count> light_bonus_kinds = {
    std::nullopt, BonusKind::DoubleDamage, BonusKind::Recharge};

// A ring and a necklace that share a value and a level but help in different ways: the ring's stat
// is a damage percentage and the necklace's an amount of health.
struct JewelTier {
  ItemKind ring;
  std::int16_t damage_percent;
  ItemKind necklace;
  std::int16_t health;
  std::uint32_t value;
  std::uint8_t min_level;
};

constexpr std::array<JewelTier, tiers> jewel_tiers = {{
    {K::CopperRing, 3, K::BeadNecklace, 10, 25, 3},
    {K::SilverRing, 5, K::SilverPendant, 20, 70, 6},
    {K::GoblinRing, 7, K::GoblinCharm, 30, 100, 7},
    {K::GoldRing, 9, K::GoldAmulet, 40, 280, 8},
    {K::BoneRing, 11, K::BoneAmulet, 55, 400, 11},
    {K::RuneRing, 14, K::RuneAmulet, 75, 950, 12},
    {K::DragonboneRing, 18, K::DragonboneAmulet, 95, 1300, 18},
    {K::GlacierRing, 22, K::GlacierAmulet, 120, 2000, 24},
}};

// Jewels outside the tiers, each with a bonus in place of a tiered jewel's stat. They receive no
// GearPlace, so tier gives nothing for them and with_tier cannot reach them.
struct SpecialJewel {
  ItemKind kind;
  ItemCategory category;
  Bonus bonus;
};

constexpr SpecialJewel special_jewels[] = {
    {K::HasteRing, ItemCategory::Ring, {BonusKind::AttackSpeed, 12}},
    {K::LuckyRing, ItemCategory::Ring, {BonusKind::DoubleDamage, 8}},
    {K::WardingAmulet, ItemCategory::Necklace, {BonusKind::Defense, 12}},
    {K::RenewalAmulet, ItemCategory::Necklace, {BonusKind::Regen, 5}},
};
// Equal to the value of a glacier ring or amulet. The crafting recipes write their price of 2000
// separately, so a change here does not carry over to them.
constexpr std::uint32_t special_jewel_value = 2000;
constexpr std::uint8_t special_jewel_level = 24;

// Prices are what shop_price reports. An item not listed here has no shop price, whatever its
// value is.
constexpr ShopEntry shop[] = {{K::RedPotion, 20}, {K::GreatPotion, 75}};

// Where a tiered item sits in its table, for converting between types, weights and tiers.
struct GearPlace {
  enum class Line : std::uint8_t { None, Weapon, Armor, Ring, Necklace };
  // Stays None for items without a tier. Tier 0 is a real tier, so the line has to be checked
  // before the other fields are read.
  Line line = Line::None;
  std::uint8_t tier = 0;
  // Zero for weapons and jewels, which do not use it.
  std::uint8_t piece = 0;   // armor: body, head or feet
  std::uint8_t column = 0;  // weapon type or armor weight
};

// The joined result of all the small tables, with three arrays indexed by the kind's value. Each
// fill method covers its own group of items, and since no item belongs to two groups the methods
// can run in any order.
struct ItemTables {
  std::array<ItemStats, ItemKind::count> stats{};
  std::array<GearPlace, ItemKind::count> places{};
  // Marks the items already entered, so that duplicates and gaps are found while compiling.
  std::array<bool, ItemKind::count> filled{};

  // Enters the fields that all items have and returns the stats, so that the caller can add what
  // is special to its group. Fields the caller leaves alone keep the defaults of ItemStats.
  constexpr ItemStats& fill(ItemKind kind, ItemCategory category) {
    // Without this a kind listed twice would silently take the numbers of the later table. As the
    // tables are built in a constant expression, the throw becomes a compile error.
    if (filled[kind]) throw "an item is in two tables";
    filled[kind] = true;
    ItemStats& s = stats[kind];
    s.name = item_names[kind].view();
    s.key = item_keys[kind];
    s.description = descriptions[kind].text;
    s.category = category;
    return s;
  }

  constexpr void fill_gold_potions_and_arrows() {
    // The largest count that a 16-bit stack can hold, so coins fill few slots.
    fill(K::Coins, ItemCategory::Gold).stack = 65535;
    for (const Potion& p : potions) {
      ItemStats& s = fill(p.kind, ItemCategory::Potion);
      s.value = p.value;
      // The meaning of stat depends on the category: healing for a potion, a damage percentage for
      // an arrow or a tiered ring, health for a tiered necklace.
      s.stat = p.heals;
      s.stack = 20;
    }
    for (const Arrow& a : arrows) {
      ItemStats& s = fill(a.kind, ItemCategory::Arrow);
      s.stat = a.damage_percent;
      s.slow = a.slow;
      s.burst = a.burst;
      s.stack = 200;
    }
  }

  constexpr void fill_loot() {
    for (const ValuedItem& l : loot) {
      ItemStats& s = fill(l.kind, ItemCategory::Loot);
      s.value = l.value;
      s.stack = 50;
    }
  }

  // All types of a tier get the tier's value, level and raw power, while stat is the type's own
  // share of that power. A type at 50 percent with power 9 gives (450 + 50) / 100 = 5, where plain
  // division would give 4.
  constexpr void fill_weapons() {
    for (std::uint8_t t = 0; t < tiers; ++t) {
      const WeaponTier& tier = weapon_tiers[t];
      for (std::uint8_t w = 0; w < WeaponType::count; ++w) {
        ItemStats& s = fill(tier.kinds[w], ItemCategory::Weapon);
        s.value = tier.value;
        s.min_level = tier.min_level;
        s.power = tier.power;
        // Rounds halves up.
        s.stat = static_cast<std::int16_t>(
            (WeaponType(static_cast<WeaponType::Value>(w)).percent() * tier.power + 50) / 100);
        // Records the way back to this row and column, which is what as_weapon_type and with_tier
        // follow.
        places[tier.kinds[w]] = {GearPlace::Line::Weapon, t, 0, w};
      }
    }
  }

  // Enters one item, given its tier, its piece and its weight. All three weights share the plate
  // piece's value and level; they differ in defense and in the bonus.
  constexpr void fill_armor_piece(std::uint8_t t, std::uint8_t piece, std::uint8_t w) {
    constexpr ItemCategory piece_categories[armor_pieces] = {
        ItemCategory::Armor, ItemCategory::Helm, ItemCategory::Boots};
    const ArmorTier& tier = armor_tiers[t];
    const PieceNumbers& plate = piece == 0 ? tier.body : tier.head_and_feet;
    const ArmorWeight weight(static_cast<ArmorWeight::Value>(w));
    const ItemKind kind = tier.kinds[piece][w];
    ItemStats& s = fill(kind, piece_categories[piece]);
    s.value = plate.value;
    s.min_level = plate.min_level;
    // Whole-number division drops the fraction: at 60 percent, a defense of 7 would give 420 / 100
    // = 4.
    s.stat = static_cast<std::int16_t>(plate.defense * weight.defense_percent() / 100);
    if (const auto bonus_kind = light_bonus_kinds[w]) {
      // A small piece could otherwise end up with no defense at all, as a defense of 1 at any
      // percentage below 100 is cut to 0.
      s.stat = std::max<std::int16_t>(1, s.stat);
      s.bonus = Bonus{*bonus_kind, plate.light_bonus};
    }
    places[kind] = {GearPlace::Line::Armor, t, piece, w};
  }

  // Visits each combination of tier, piece and weight once, 8 * 3 * 3 = 72 items.
  constexpr void fill_armor() {
    for (std::uint8_t t = 0; t < tiers; ++t) {
      for (std::uint8_t piece = 0; piece < armor_pieces; ++piece) {
        for (std::uint8_t w = 0; w < ArmorWeight::count; ++w) fill_armor_piece(t, piece, w);
      }
    }
  }

  // Tiered jewels get a stat and a place, special ones a bonus and no place.
  constexpr void fill_jewels() {
    for (std::uint8_t t = 0; t < tiers; ++t) {
      const JewelTier& tier = jewel_tiers[t];
      ItemStats& ring = fill(tier.ring, ItemCategory::Ring);
      ring.stat = tier.damage_percent;
      ItemStats& necklace = fill(tier.necklace, ItemCategory::Necklace);
      necklace.stat = tier.health;
      // Both references stay valid after the second fill, because the stats live in a fixed array
      // that never moves.
      for (ItemStats* s : {&ring, &necklace}) {
        s->value = tier.value;
        s->min_level = tier.min_level;
      }
      places[tier.ring] = {GearPlace::Line::Ring, t, 0, 0};
      places[tier.necklace] = {GearPlace::Line::Necklace, t, 0, 0};
    }
    // All special jewels share one value and one level, so the table holds only what sets them
    // apart.
    for (const SpecialJewel& j : special_jewels) {
      ItemStats& s = fill(j.kind, j.category);
      s.value = special_jewel_value;
      s.min_level = special_jewel_level;
      s.bonus = j.bonus;
    }
  }
};

// Runs every fill method and then looks for gaps. A new ItemKind must be put in one of the small
// tables, or the build stops here.
constexpr ItemTables make_tables() {
  ItemTables t;
  t.fill_gold_potions_and_arrows();
  t.fill_loot();
  t.fill_weapons();
  t.fill_armor();
  t.fill_jewels();
  for (bool filled : t.filled) {
    if (!filled) throw "an item is in no table";
  }
  return t;
}

// Built entirely by the compiler, so the tables are ready before any code runs and lookups need no
// setup. References handed out by stats remain valid for the whole program.
constexpr ItemTables tables = make_tables();

// Gives a record for every kind, including those without a tier; callers must check its line
// first.
const GearPlace& place_of(ItemKind kind) { return tables.places[kind]; }

}  // namespace

// Searches the keys one by one and needs an exact match, including case. An unknown key gives
// nothing rather than a default item, so callers have to handle that.
std::optional<ItemKind> ItemKind::from_key(std::string_view key) {
  for (std::uint32_t i = 0; i < count; ++i) {
    if (item_keys[i] == key) return ItemKind(static_cast<Value>(i));
  }
  return std::nullopt;
}

std::string_view ItemKind::key() const { return item_keys[value_]; }

// Takes slot keys, not item keys: "helm" gives a slot, "iron_helm" gives nothing.
std::optional<EquipSlot> EquipSlot::from_key(std::string_view key) {
  for (std::uint32_t i = 0; i < count; ++i) {
    if (slot_keys[i] == key) return EquipSlot(static_cast<Value>(i));
  }
  return std::nullopt;
}

std::string_view EquipSlot::key() const { return slot_keys[value_]; }

std::string_view ItemCategory::text() const { return category_texts[value_]; }

// Subtracts the first wearable category to get the slot. Helm is category 4 and weapon is 2, so
// helm becomes slot 2, the one with the key "helm". A category inserted between weapon and
// necklace needs a slot at the matching position.
std::optional<EquipSlot> ItemCategory::equip_slot() const {
  // Gold and potions lie below the wearable range, loot and arrows above it, and none of them can
  // be equipped.
  if (value_ < Weapon || value_ > Necklace) return std::nullopt;
  return EquipSlot(static_cast<EquipSlot::Value>(value_ - Weapon));
}

const ItemStats& ItemKind::stats() const { return tables.stats[value_]; }

std::optional<EquipSlot> ItemKind::equip_slot() const { return stats().category.equip_slot(); }

// The column holds a weapon type only on the weapon line. On the armor line the same field is a
// weight, hence the check.
std::optional<WeaponType> ItemKind::weapon_type() const {
  const GearPlace& p = place_of(*this);
  if (p.line != GearPlace::Line::Weapon) return std::nullopt;
  return WeaponType(static_cast<WeaponType::Value>(p.column));
}

// Gives nothing for rings and necklaces as well as for weapons, as only body, head and feet pieces
// have a weight.
std::optional<ArmorWeight> ItemKind::armor_weight() const {
  const GearPlace& p = place_of(*this);
  if (p.line != GearPlace::Line::Armor) return std::nullopt;
  return ArmorWeight(static_cast<ArmorWeight::Value>(p.column));
}

// Finds the item of the same tier in another type's column: the steel sword as a bow is the
// longbow. Anything that is not a weapon comes back unchanged, so callers can apply this to any
// item.
ItemKind ItemKind::as_weapon_type(WeaponType type) const {
  const GearPlace& p = place_of(*this);
  if (p.line != GearPlace::Line::Weapon) return *this;
  return weapon_tiers[p.tier].kinds[type];
}

// Keeps the tier and the piece and changes only the weight: chain mail in leather is the wolfskin
// vest. Items that are not armor come back unchanged.
ItemKind ItemKind::as_armor_weight(ArmorWeight weight) const {
  const GearPlace& p = place_of(*this);
  if (p.line != GearPlace::Line::Armor) return *this;
  return armor_tiers[p.tier].kinds[p.piece][weight];
}

// Turns an item into the version that a class can use. An item is on one line at most, so no more
// than one of the two conversions changes it, and potions, loot and jewels pass through both
// untouched.
ItemKind ItemKind::for_class(Class cls) const {
  const ItemKind weapon = as_weapon_type(cls.weapon_type());
  const auto weight = cls.armor_weight();
  // A class without an armor weight leaves armor as it is, while the weapon conversion still
  // applies.
  return weight ? weapon.as_armor_weight(*weight) : weapon;
}

// An empty result means that the shop does not sell the item, which differs from a price of zero.
std::optional<std::uint32_t> ItemKind::shop_price() const {
  for (const ShopEntry& e : shop) {
    if (e.kind == value_) return e.price;
  }
  return std::nullopt;
}

// Tiers count from 0, so the leather armor gives 0 while a potion or a special jewel gives
// nothing. Test whether there is a result, not whether the number is zero.
std::optional<std::uint8_t> ItemKind::tier() const {
  const GearPlace& p = place_of(*this);
  if (p.line == GearPlace::Line::None) return std::nullopt;
  return p.tier;
}

// Moves up or down a column: the iron helm is in tier 1, so tier 0 gives the leather cap. Type,
// piece and weight stay the same. Items without a tier give nothing, even for a valid tier number.
std::optional<ItemKind> ItemKind::with_tier(std::uint8_t tier) const {
  const GearPlace& p = place_of(*this);
  // Protects the table reads below, which do no range check of their own.
  if (tier >= tiers) return std::nullopt;
  switch (p.line) {
    case GearPlace::Line::Weapon:
      return weapon_tiers[tier].kinds[p.column];
    case GearPlace::Line::Armor:
      return armor_tiers[tier].kinds[p.piece][p.column];
    case GearPlace::Line::Ring:
      return jewel_tiers[tier].ring;
    case GearPlace::Line::Necklace:
      return jewel_tiers[tier].necklace;
    case GearPlace::Line::None:
      break;
  }
  return std::nullopt;
}

// A view of the fixed shop table, so the caller owns nothing and need not copy it.
std::span<const ShopEntry> shop_stock() { return shop; }

// Starts with default_size empty slots. The other methods only fill and clear slots and never
// change how many there are.
Inventory Inventory::make_default() {
  return {std::vector<std::optional<ItemStack>>(default_size)};
}

// Tells whether at least one more of the item fits, not a whole stack. To place a larger amount,
// use the leftover that add returns.
bool Inventory::has_room_for(ItemKind kind) const {
  const std::uint16_t stack = kind.stats().stack;
  return std::ranges::any_of(slots, [&](const std::optional<ItemStack>& slot) {
    return !slot || (slot->kind == kind && slot->count < stack);
  });
}

// Tops up stacks of the same kind first, then fills empty slots from the front, and returns what
// did not fit. With a limit of 50, adding 60 wolf pelts to one stack of 45 and one empty slot puts
// in 5 and 50 and returns 5. The caller must deal with the leftover, as the inventory keeps no
// record of it.
std::uint16_t Inventory::add(ItemKind kind, std::uint16_t count) {
  const std::uint16_t stack = kind.stats().stack;
  std::uint16_t left = count;
  for (auto& slot : slots) {
    if (left == 0) break;
    // A stack above its limit (only a bad record holds one) takes nothing more.
    if (!slot || slot->kind != kind || slot->count >= stack) continue;
    const std::uint16_t n = std::min<std::uint16_t>(stack - slot->count, left);
    slot->count += n;
    left -= n;
  }
  // Runs only after every started stack has been offered items, so that an empty slot is not used
  // up while an earlier or later stack still has room.
  for (auto& slot : slots) {
    if (left == 0) break;
    if (slot) continue;
    // One slot takes a full stack at most; the rest goes on to the next empty slot.
    const std::uint16_t n = std::min(stack, left);
    slot = ItemStack{kind, n};
    left -= n;
  }
  return left;
}

// Removes up to count items from one slot and returns what was really taken, so asking for 10 from
// a stack of 4 gives 4 and empties the slot. A bad index or an empty slot gives nothing and
// changes nothing.
std::optional<ItemStack> Inventory::take(std::size_t index, std::uint16_t count) {
  if (index >= slots.size() || !slots[index]) return std::nullopt;
  ItemStack& held = *slots[index];
  // Copied before the slot is cleared, because held refers into the slot and must not be read
  // after the reset.
  const ItemStack taken{held.kind, std::min(count, held.count)};
  if (count >= held.count) {
    slots[index].reset();
  } else {
    held.count -= taken.count;
  }
  return taken;
}

// Adds up in 32 bits, since two full stacks of coins already pass the 16-bit limit.
std::uint32_t Inventory::count(ItemKind kind) const {
  std::uint32_t total = 0;
  for (const auto& slot : slots) {
    if (slot && slot->kind == kind) total += slot->count;
  }
  return total;
}

// Takes items from the last slots first, so stacks near the front last longest. With 200 arrows in
// slot 0 and 30 in slot 3, removing 50 empties slot 3 and leaves 180 in slot 0. If fewer are held,
// all of them go and nothing reports the shortage, so check count beforehand when the full amount
// matters.
void Inventory::remove(ItemKind kind, std::uint32_t count) {
  for (auto slot = slots.rbegin(); slot != slots.rend() && count > 0; ++slot) {
    if (!*slot || (*slot)->kind != kind) continue;
    // The result is never more than the slot's own 16-bit count, so the cast loses nothing.
    const auto given = static_cast<std::uint16_t>(std::min<std::uint32_t>((*slot)->count, count));
    count -= given;
    (*slot)->count -= given;
    // Clears the slot so that it counts as empty. A stack of 0 left behind would still tie the
    // slot to its kind.
    if ((*slot)->count == 0) slot->reset();
  }
}

// Moves a stack onto another slot, merging equal kinds and swapping otherwise. With a limit of 50,
// moving 30 onto 40 leaves 50 in the target and 20 in the source. Equal slots or an index out of
// range do nothing.
void Inventory::move_item(std::size_t from, std::size_t to) {
  if (from == to || from >= slots.size() || to >= slots.size()) return;
  auto& source = slots[from];
  auto& target = slots[to];
  // An empty slot on either side is handled by the swap as well, so moving into a free slot simply
  // leaves the source empty.
  if (!source || !target || source->kind != target->kind) {
    std::swap(source, target);
    return;
  }
  const std::uint16_t stack = source->kind.stats().stack;
  // A target at or over its limit has no room. Without the comparison, a count above the limit
  // would give a negative difference that wraps to a large 16-bit number.
  const std::uint16_t room = target->count < stack ? stack - target->count : 0;
  // With no room this is zero, so a full target of the same kind leaves both stacks where they are
  // instead of swapping them.
  const std::uint16_t moved = std::min(source->count, room);
  target->count += moved;
  source->count -= moved;
  // Frees the source once everything has merged, so no stack of 0 stays behind.
  if (source->count == 0) source.reset();
}

}  // namespace shared
