/*
 * Pins down the dictionaries and arrays that client_ext::views builds for the scripts: key names
 * with their types and order, literal values, and what stands in where something is absent. Most
 * tests start from town_state(), which has no character sheet, put on it the sheet, predicted
 * player or snapshots that a view reads, and then call the view on that state. Answers come back
 * as Variants, which at, dict, array and text take apart, while key_types turns a dictionary into
 * "name: type" strings. Item keys are listed once, because sold goods, shop offers and forge
 * recipes begin with the same ones. The last test checks a rule shared by six views: what a caller
 * does to one answer must not show in the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client_ext/character_views.hpp"
#include "shared/character.hpp"
#include "view_fixture.hpp"

namespace views_test {
namespace {

namespace views = client_ext::views;
using engine::PackedInt32Array;
using engine::PackedStringArray;
using engine::TypedArray;
using engine::Vector2;
using shared::Ability;
using shared::Class;
using shared::ItemKind;
using shared::ItemStack;
using shared::Skill;

using Keys = std::vector<std::string>;

// Keys are compared as vectors, so order counts as well as name and type: adding, renaming or
// moving a key in item_dict has to be matched here.
const Keys item_keys = {"kind: int",      "name: String",    "count: int",   "description: String",
                        "type: String",   "min_level: int",  "bonus: int",   "value: int",
                        "weight: String", "wearers: String", "extra: String"};

// Builds the expected keys of a view that extends an item. The extras go at the end, so the view
// must set them after the item's own keys.
Keys item_keys_and(Keys more) {
  Keys all = item_keys;
  all.insert(all.end(), more.begin(), more.end());
  return all;
}

// Searches the tree's nodes by key and returns the first match. A miss records a failure without
// ending the test and gives nullopt, so a caller has to check the result before dereferencing it.
std::optional<Dictionary> node_of(const Dictionary& tree, const char* key) {
  for (const auto& node : array(at(tree, "nodes"))) {
    if (text(at(dict(node), "key")) == key) return dict(node);
  }
  ADD_FAILURE() << "no node " << key;
  return std::nullopt;
}

// Ability details come as a vector of strings but views hold them as a packed array; converting
// lets the two be compared inside a Variant.
PackedStringArray lines(const std::vector<std::string>& texts) {
  return PackedStringArray(texts.begin(), texts.end());
}

TEST(ItemDictionary, DescribesAnItemForTheScripts) {
  const client_ext::ViewKeys keys;
  const auto sword = views::item_dict(keys, ItemKind::IronSword, 1);
  EXPECT_EQ(key_types(sword), item_keys);
  // The scripts get the kind as a plain number, so this value is part of what they see:
  // renumbering the item kinds would break it.
  EXPECT_EQ(at(sword, "kind"), Variant(5));
  EXPECT_EQ(text(at(sword, "name")), "Iron Sword");
  EXPECT_EQ(text(at(sword, "type")), "weapon");
  EXPECT_EQ(at(sword, "min_level"), Variant(3));
  EXPECT_EQ(at(sword, "bonus"), Variant(3)) << "a weapon's damage";
  EXPECT_EQ(at(sword, "value"), Variant(30));
  EXPECT_EQ(at(views::item_dict(keys, ItemKind::RedPotion, 7), "count"), Variant(7));

  // One number, bonus, serves different sorts of item: 3 is the sword's damage, while the Great
  // Potion has 80 and the Fire Arrows 40. An effect that is not a plain bonus goes into extra as
  // text, so the Haste Ring has bonus 0 and "attacks 12% faster".
  struct Case {
    ItemKind kind;
    std::int64_t bonus;
    const char* weight;
    const char* wearers;
    const char* extra;
  };
  // The rows cover the combinations of weight and wearers: weapons name one class and no weight,
  // armor names a weight and the two classes that wear it, and jewelry, potions, arrows, materials
  // and coins leave both empty.
  const Case cases[] = {
      {ItemKind::CopperRing, 3, "", "", ""},
      {ItemKind::HuntingBow, 2, "", "Archer", ""},
      {ItemKind::IronSword, 3, "", "Guardian", ""},
      {ItemKind::BoneHarp, 5, "", "Bard", ""},
      {ItemKind::LeatherCap, 1, "plate", "Guardian and Berserker", ""},
      {ItemKind::HideVest, 1, "leather", "Archer and Bard", "1% chance of double damage"},
      {ItemKind::FrostweaveRobe, 8, "cloth", "Wizard and Cleric", "abilities recharge 7% faster"},
      {ItemKind::HasteRing, 0, "", "", "attacks 12% faster"},
      {ItemKind::BeadNecklace, 10, "", "", ""},
      {ItemKind::GreatPotion, 80, "", "", ""},
      {ItemKind::FireArrows, 40, "", "", ""},
      {ItemKind::WolfPelt, 0, "", "", ""},
      {ItemKind::Coins, 0, "", "", ""},
  };
  for (const Case& c : cases) {
    const auto d = views::item_dict(keys, c.kind, 1);
    const std::string key(c.kind.key());
    EXPECT_EQ(at(d, "bonus"), Variant(c.bonus)) << key;
    EXPECT_EQ(text(at(d, "weight")), c.weight) << key;
    EXPECT_EQ(text(at(d, "wearers")), c.wearers) << key;
    EXPECT_EQ(text(at(d, "extra")), c.extra) << key;
  }
}

TEST(CharacterView, IsEmptyWithoutASheetAndShowsANewCharacter) {
  auto state = town_state();
  // With no sheet the answer is a dictionary without keys, not one filled with zeros, so a reader
  // must test for emptiness before looking up a key.
  EXPECT_TRUE(views::character(state).empty());

  state.character = shared::CharacterSheet::make_default();
  const auto d = views::character(state);
  EXPECT_EQ(key_types(d), (Keys{"level: int",         "xp: int",           "xp_next: int",
                                "gold: int",          "max_hp: int",       "damage_min: int",
                                "damage_max: int",    "defense: int",      "blocks_percent: int",
                                "weapon: Dictionary", "armor: Dictionary", "helm: Dictionary",
                                "boots: Dictionary",  "ring: Dictionary",  "necklace: Dictionary",
                                "bag: Array",         "sold: Array",       "quests: Array",
                                "class: String",      "class_key: String", "girl: bool"}));
  EXPECT_EQ(at(d, "xp_next"), Variant(100));
  EXPECT_EQ(at(d, "max_hp"), Variant(100));
  EXPECT_EQ(at(d, "damage_min"), Variant(8));
  EXPECT_EQ(at(d, "damage_max"), Variant(12));
  EXPECT_EQ(at(d, "blocks_percent"), Variant(0));
  // An empty gear slot keeps its key and holds an empty Dictionary, so a script can look up
  // "weapon" without first asking whether the key exists.
  EXPECT_EQ(at(d, "weapon"), Variant(Dictionary()));
  // A character without a chosen class still has a class name to show, but its key is the empty
  // string. Code that needs to know whether a class was chosen can go by the key.
  EXPECT_EQ(text(at(d, "class")), "Adventurer");
  EXPECT_EQ(text(at(d, "class_key")), "");
  const auto& bag = array(at(d, "bag"));
  // The bag is given with its full 30 slots, the empty ones as empty Dictionaries, so an index in
  // the array is the slot's index in the bag. A new character has three Red Potions in slot 0 and
  // nothing in the other 29.
  ASSERT_EQ(bag.size(), 30u);
  EXPECT_EQ(at(dict_at(bag, 0), "count"), Variant(3));
  EXPECT_EQ(text(at(dict_at(bag, 0), "name")), "Red Potion");
  for (std::size_t i = 1; i < 30; ++i) EXPECT_EQ(bag[i], Variant(Dictionary())) << i;
  EXPECT_TRUE(array(at(d, "sold")).empty());
  EXPECT_TRUE(array(at(d, "quests")).empty());
}

TEST(CharacterView, ShowsGearBuyBackQuestsAndDerivedStats) {
  auto state = town_state();
  auto s = sheet(10, Class::Guardian);
  s.weapon = ItemKind::SteelSword;
  s.armor = ItemKind::ChainMail;
  s.ring = ItemKind::SilverRing;
  s.sold = {{ItemKind::WolfPelt, 3}, {ItemKind::IronHelm, 1}};
  // The pairs are a quest number and the progress made. The first comes out with "have" equal to
  // 2; the second has a number that no quest uses.
  s.quests = {{0, 2}, {40, 0}};
  s.girl = true;
  state.character = s;
  const auto d = views::character(state);
  // Expected values here come from the sheet's own methods, so these lines check that the view
  // passes on the right figure, not the formula behind it. The new character's test holds literal
  // numbers instead.
  EXPECT_EQ(at(d, "defense"), Variant(s.defense()));
  EXPECT_EQ(at(d, "blocks_percent"), Variant(shared::armor_blocks_percent(s.defense())));
  EXPECT_EQ(at(d, "damage_max"), Variant(s.damage_range().second));
  EXPECT_EQ(at(d, "weapon"), Variant(views::item_dict(state.keys, ItemKind::SteelSword, 1)));
  EXPECT_EQ(at(d, "ring"), Variant(views::item_dict(state.keys, ItemKind::SilverRing, 1)));
  EXPECT_EQ(at(d, "helm"), Variant(Dictionary()));
  EXPECT_EQ(text(at(d, "class_key")), "guardian");
  EXPECT_EQ(at(d, "girl"), Variant(true));

  const auto& sold = array(at(d, "sold"));
  ASSERT_EQ(sold.size(), 2u);
  EXPECT_EQ(key_types(dict_at(sold, 0)), item_keys_and({"price: int"}));
  EXPECT_EQ(at(dict_at(sold, 0), "count"), Variant(3));
  EXPECT_EQ(at(dict_at(sold, 0), "price"), Variant(15));
  EXPECT_EQ(at(dict_at(sold, 1), "price"), Variant(40));

  const auto& quests = array(at(d, "quests"));
  ASSERT_EQ(quests.size(), 2u);
  EXPECT_EQ(at(dict_at(quests, 0), "have"), Variant(2));
  // The unknown quest stays in the list as an empty Dictionary, so the array has two entries like
  // the sheet's list and later quests would not shift place.
  EXPECT_EQ(quests[1], Variant(Dictionary())) << "a quest number past the table";
}

TEST(ClassesView, ListsTheSixChoosableClasses) {
  const auto list = views::classes(town_state());
  ASSERT_EQ(list.size(), 6u);
  EXPECT_EQ(key_types(dict_at(list, 0)),
            (Keys{"key: String", "name: String", "role: String", "toughness: String",
                  "description: String", "branches: PackedStringArray",
                  "abilities: PackedStringArray", "weapons: String", "armor: String"}));
  // Holds the fields that differ by class. An empty toughness is the expected answer for the four
  // classes without a health bonus, not a gap in the table.
  struct Row {
    const char* key;
    const char* toughness;
    PackedStringArray abilities;
    const char* weapons;
    const char* armor;
  };
  const Row rows[] = {
      {"guardian",
       "Tough: +50% health, takes 20% less damage.",
       {"Taunt", "Shield Bash"},
       "uses swords",
       "plate"},
      {"berserker", "Tough: +20% health.", {"Whirlwind", "Rage"}, "uses axes", "plate"},
      {"archer", "", {"Volley", "Crippling Shot"}, "uses bows", "leather"},
      {"wizard", "", {"Frost Nova", "Blink"}, "uses staves", "cloth"},
      {"cleric", "", {"Heal", "Smite"}, "uses scepters", "cloth"},
      {"bard", "", {"Lullaby", "Song of Stone"}, "uses lutes", "leather"},
  };
  // Rows are matched by position, so the order of the classes is checked too. Index 3 below is the
  // wizard for the same reason.
  for (std::size_t i = 0; i < 6; ++i) {
    const auto& d = dict_at(list, i);
    EXPECT_EQ(text(at(d, "key")), rows[i].key);
    EXPECT_EQ(text(at(d, "toughness")), rows[i].toughness) << rows[i].key;
    EXPECT_EQ(at(d, "abilities"), Variant(rows[i].abilities)) << rows[i].key;
    EXPECT_EQ(text(at(d, "weapons")), rows[i].weapons) << rows[i].key;
    EXPECT_EQ(text(at(d, "armor")), rows[i].armor) << rows[i].key;
  }
  const auto& wizard = dict_at(list, 3);
  EXPECT_EQ(text(at(wizard, "name")), "Wizard");
  EXPECT_EQ(text(at(wizard, "role")), "Magic damage");
  EXPECT_EQ(text(at(wizard, "description")),
            "A staff. Freezes, burns and blasts whole crowds of monsters.");
  EXPECT_EQ(at(wizard, "branches"), Variant(PackedStringArray{"Elements", "Arcane", "Frost"}));
}

TEST(SkillTreeView, AnAdventurerHasNoTreeButTheRowsStillShow) {
  auto state = town_state();
  EXPECT_TRUE(views::skill_tree(state).empty());
  state.character = sheet(7);
  const auto tree = views::skill_tree(state);
  EXPECT_EQ(key_types(tree),
            (Keys{"points_left: int", "points_total: int", "branches: PackedStringArray",
                  "row_points: PackedInt32Array", "free: Array", "nodes: Array"}));
  // Points begin after level 4: level 7 gives 7 - 4 = 3, level 10 in the next test gives 6, and
  // level 4 gives none. They are counted even though there is no class to spend them in.
  EXPECT_EQ(at(tree, "points_total"), Variant(3));
  EXPECT_EQ(at(tree, "branches"), Variant(PackedStringArray{"", "", ""}));
  // Points that must already be spent in the tree before a row opens, by row index: row 0 is open
  // at once, row 1 needs 2, row 2 needs 5. They do not depend on the class.
  EXPECT_EQ(at(tree, "row_points"), Variant(PackedInt32Array{0, 2, 5, 8, 12, 16}));
  EXPECT_EQ(at(tree, "free"), Variant(TypedArray<Dictionary>()));
  EXPECT_EQ(at(tree, "nodes"), Variant(TypedArray<Dictionary>()));
}

TEST(SkillTreeView, ShowsEachNodeWithWhatLearningItWouldDo) {
  auto state = town_state();
  auto s = sheet(10, Class::Guardian);
  // One point spent out of the six at level 10 leaves five. It also meets the need of stone_skin
  // while leaving the tree one point short of row 1, which the reasons below depend on.
  s.skills = {{Skill::ThickSkin, 1}};
  state.character = s;
  const auto tree = views::skill_tree(state);
  EXPECT_EQ(state.character, s) << "trying to learn leaves the sheet alone";
  EXPECT_EQ(at(tree, "points_left"), Variant(5));
  EXPECT_EQ(at(tree, "points_total"), Variant(6));
  EXPECT_EQ(at(tree, "branches"), Variant(PackedStringArray{"Bulwark", "Protector", "Vanguard"}));

  const auto& free = array(at(tree, "free"));
  ASSERT_EQ(free.size(), 2u);
  // Compared as a whole dictionary, so an extra or missing key in a free ability fails as well as
  // a wrong value.
  Dictionary taunt;
  taunt.set("name", "Taunt");
  taunt.set("icon", 0);
  taunt.set("details", lines(Ability(Ability::Taunt).details(s)));
  EXPECT_EQ(free[0], Variant(taunt));
  EXPECT_EQ(at(dict_at(free, 1), "icon"), Variant(12));

  const auto& nodes = array(at(tree, "nodes"));
  ASSERT_EQ(nodes.size(), 16u);
  EXPECT_EQ(
      key_types(dict_at(nodes, 0)),
      (Keys{"key: String", "name: String", "description: String", "rank: int", "max_rank: int",
            "kind: String", "col: int", "row: int", "needs: PackedStringArray", "can_learn: bool",
            "why: String", "details: PackedStringArray", "icon: int", "slot: int"}));
  // What a node should say about itself; why is empty exactly in the rows where can_learn is true.
  // Slot is 0 for nodes that are not moves and otherwise counts from 1: shield_wall has slot 3 and
  // appears at index 2 of the abilities view.
  struct Row {
    const char* key;
    std::int64_t rank, max_rank;
    const char* kind;
    std::int64_t col, row;
    PackedStringArray needs;
    bool can_learn;
    const char* why;
    std::int64_t icon, slot;
  };
  // A missing prerequisite is reported before a lack of spent points. Both row 1 nodes need 2
  // points and only 1 is spent, but steadfast names Battle Training because that is not learned,
  // while stone_skin, whose need is met, gets the message about points. Where several nodes lead
  // to one, as for vigor, the text joins them with "or".
  const Row rows[] = {
      {"thick_skin", 1, 3, "stat", 0, 0, {}, true, "", 24, 0},
      {"battle_training", 0, 3, "stat", 1, 0, {}, true, "", 26, 0},
      {"stone_skin",
       0,
       3,
       "stat",
       0,
       1,
       {"thick_skin"},
       false,
       "Spend 2 points in your tree before this row.",
       25,
       0},
      {"steadfast",
       0,
       1,
       "big",
       1,
       1,
       {"battle_training"},
       false,
       "Learn Battle Training first.",
       38,
       0},
      {"shield_wall", 0, 1, "move", 0, 2, {"stone_skin"}, false, "Learn Stone Skin first.", 6, 3},
      {"vigor",
       0,
       3,
       "stat",
       1,
       2,
       {"stone_skin", "steadfast", "second_wind"},
       false,
       "Learn Stone Skin or Steadfast or Second Wind first.",
       37,
       0},
      {"rally", 0, 1, "move", 2, 2, {"second_wind"}, false, "Learn Second Wind first.", 13, 4},
  };
  for (const Row& r : rows) {
    const auto node = node_of(tree, r.key);
    // Ends the test on a missing node, since the lines below dereference it. The lookups after the
    // loop use keys from this table on the same tree, so they rest on this check too.
    ASSERT_TRUE(node.has_value());
    EXPECT_EQ(at(*node, "rank"), Variant(r.rank)) << r.key;
    EXPECT_EQ(at(*node, "max_rank"), Variant(r.max_rank)) << r.key;
    EXPECT_EQ(text(at(*node, "kind")), r.kind) << r.key;
    EXPECT_EQ(at(*node, "col"), Variant(r.col)) << r.key;
    EXPECT_EQ(at(*node, "row"), Variant(r.row)) << r.key;
    EXPECT_EQ(at(*node, "needs"), Variant(r.needs)) << r.key;
    EXPECT_EQ(at(*node, "can_learn"), Variant(r.can_learn)) << r.key;
    EXPECT_EQ(text(at(*node, "why")), r.why) << r.key;
    EXPECT_EQ(at(*node, "icon"), Variant(r.icon)) << r.key;
    EXPECT_EQ(at(*node, "slot"), Variant(r.slot)) << r.key;
  }
  EXPECT_EQ(text(at(*node_of(tree, "thick_skin"), "name")), "Thick Skin");
  EXPECT_EQ(text(at(*node_of(tree, "thick_skin"), "description")), "+15 health per point.");
  // One point at +15 gives the "Now" line. A stat with rank 0 has nothing to report yet and gets
  // an empty list.
  EXPECT_EQ(at(*node_of(tree, "thick_skin"), "details"),
            Variant(PackedStringArray{"Now: +15 health"}));
  EXPECT_EQ(at(*node_of(tree, "battle_training"), "details"), Variant(PackedStringArray{}))
      << "a bonus not learned yet";
  EXPECT_EQ(at(*node_of(tree, "steadfast"), "details"), Variant(PackedStringArray{}));
  // A move lists its details before it is learned, unlike a stat, so a player can read what the
  // point would buy.
  EXPECT_EQ(at(*node_of(tree, "shield_wall"), "details"),
            Variant(lines(Ability(Ability::ShieldWall).details(s))));

  // Level 4 gives no points, and clearing the skills leaves none spent. thick_skin is in row 0 and
  // needs no other node, so the lack of points is the one thing left to stop it.
  state.character->level = 4;
  state.character->skills.clear();
  EXPECT_EQ(text(at(*node_of(views::skill_tree(state), "thick_skin"), "why")),
            "You don't have any skill points. You get one each level.");
}

TEST(AbilitiesView, FollowsThePredictedPlayersClassAndUnlocks) {
  auto state = town_state();
  TypedArray<Dictionary> four_empty;
  for (int i = 0; i < 4; ++i) four_empty.push_back(Dictionary());
  EXPECT_EQ(views::abilities(state), four_empty) << "an Adventurer has four empty slots";

  // Class, unlocks and cooldowns are read from the predicted player, not from the sheet, so the
  // bar can be shown before a sheet has arrived. Only the details text needs the sheet.
  auto& player = state.predicted_state;
  player.cls = Class::Guardian;
  // The value 1 opens the first tree ability, at index 2, and leaves the second, at index 3, an
  // empty Dictionary. The class's own two abilities fill indexes 0 and 1 without it.
  player.big_abilities = 1;
  // Remaining cooldowns are in ticks, 30 to the second: 150 / 30 = 5.0 seconds and 45 / 30 = 1.5.
  // The cut set below does not change these remaining times.
  player.cooldowns = {150, 0, 45, 0};
  player.cooldown_cut = 20;
  const auto no_sheet = views::abilities(state);
  ASSERT_EQ(no_sheet.size(), 4u);
  EXPECT_EQ(key_types(dict_at(no_sheet, 0)),
            (Keys{"name: String", "description: String", "details: String", "cooldown: float",
                  "cooldown_total: float", "icon: int"}));
  EXPECT_EQ(text(at(dict_at(no_sheet, 0), "details")), "") << "no sheet yet";
  EXPECT_EQ(text(at(dict_at(no_sheet, 0), "name")), "Taunt");
  EXPECT_EQ(at(dict_at(no_sheet, 0), "cooldown"), Variant(5.0));
  EXPECT_EQ(at(dict_at(no_sheet, 0), "cooldown_total"), Variant(8.0));
  EXPECT_EQ(text(at(dict_at(no_sheet, 1), "name")), "Shield Bash");
  EXPECT_EQ(at(dict_at(no_sheet, 2), "icon"), Variant(6));
  EXPECT_EQ(at(dict_at(no_sheet, 2), "cooldown"), Variant(1.5));
  EXPECT_EQ(no_sheet[3], Variant(Dictionary())) << "the second tree ability is not unlocked";

  state.character = sheet(10, Class::Guardian);
  const auto details = Ability(Ability::ShieldWall).details(*state.character);
  std::string joined;
  // The view gives details as one string here, not as a packed array like the skill tree. Lines
  // are parted by a newline, with none before the first or after the last.
  for (const auto& line : details) joined += (joined.empty() ? "" : "\n") + line;
  EXPECT_EQ(text(at(dict_at(views::abilities(state), 2), "details")), joined);
  EXPECT_EQ(text(at(dict_at(views::abilities(state), 2), "description")),
            "Take 60% less damage for 5 seconds.");
}

TEST(ShopView, SellsThePotionsAtTheirPrices) {
  // The state has no character sheet, so the shop's offers and prices must not depend on one.
  const auto shop = views::shop(town_state());
  ASSERT_EQ(shop.size(), 2u);
  EXPECT_EQ(key_types(dict_at(shop, 0)), item_keys_and({"price: int", "for_class: String"}));
  EXPECT_EQ(text(at(dict_at(shop, 0), "name")), "Red Potion");
  EXPECT_EQ(at(dict_at(shop, 0), "count"), Variant(1));
  EXPECT_EQ(at(dict_at(shop, 0), "price"), Variant(20));
  EXPECT_EQ(text(at(dict_at(shop, 1), "name")), "Great Potion");
  EXPECT_EQ(at(dict_at(shop, 1), "price"), Variant(75));
  EXPECT_EQ(text(at(dict_at(shop, 1), "for_class")), "");
}

TEST(ForgeView, ExpandsWeaponsAndPlateIntoEveryClassAndWeight) {
  // Without a sheet the whole list is still given, but nothing can be made, which is why can_make
  // is expected false throughout.
  const auto state = town_state();
  const auto forge = views::forge(state);
  ASSERT_EQ(forge.size(), 143u);
  EXPECT_EQ(key_types(dict_at(forge, 0)),
            item_keys_and({"gold: int", "makes: int", "materials: Array", "upgrades: Dictionary",
                           "can_make: bool", "for_class: String"}));
  std::size_t for_a_class = 0;
  for (std::size_t i = 0; i < forge.size(); ++i) {
    EXPECT_EQ(at(dict_at(forge, i), "can_make"), Variant(false)) << i;
    if (!text(at(dict_at(forge, i), "for_class")).empty()) ++for_a_class;
  }
  // Counts the entries tied to one class. Armor variants differ by weight instead and need not
  // name a class: the Cloth Robe at index 2 has an empty for_class.
  EXPECT_EQ(for_a_class, 48u);

  const auto name = [&](std::size_t i) { return text(at(dict_at(forge, i), "name")); };
  const auto for_class = [&](std::size_t i) { return text(at(dict_at(forge, i), "for_class")); };
  EXPECT_EQ(name(0), "Leather Armor");
  EXPECT_EQ(name(1), "Hide Vest");
  EXPECT_EQ(name(2), "Cloth Robe");
  EXPECT_EQ(for_class(2), "");
  EXPECT_EQ(name(9), "Iron Arrows");
  // Arrows are made in batches: the item's count and "makes" both carry the 20, so a script may
  // read either.
  EXPECT_EQ(at(dict_at(forge, 9), "count"), Variant(20));
  EXPECT_EQ(at(dict_at(forge, 9), "makes"), Variant(20));
  // One weapon recipe becomes six neighbouring entries, in the same class order as the classes
  // view, here at indexes 12 to 17.
  const std::pair<const char*, const char*> weapons[] = {
      {"Iron Sword", "guardian"}, {"Hand Axe", "berserker"},  {"Hunting Bow", "archer"},
      {"Oak Staff", "wizard"},    {"Iron Scepter", "cleric"}, {"Wooden Lute", "bard"}};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(name(12 + i), weapons[i].first);
    EXPECT_EQ(for_class(12 + i), weapons[i].second);
  }
  EXPECT_EQ(name(142), "Amulet of Renewal");
}

TEST(ForgeView, CanMakeNeedsGoldMaterialsAndTheItemItUpgrades) {
  auto state = town_state();
  auto s = sheet(6, Class::Berserker);
  s.gold = 100;
  s.bag.add(ItemKind::WolfPelt, 2);
  // Writing slot 5 directly makes a second stack of pelts. The War Axe needs 4, so it can be made
  // only if the view adds up the stacks: 2 + 2 = 4.
  s.bag.slots[5] = ItemStack{ItemKind::WolfPelt, 2};
  s.bag.add(ItemKind::BearClaw, 2);
  // The axe to be upgraded is worn, not in the bag, so this checks that equipped gear counts as
  // the base item.
  s.weapon = ItemKind::HandAxe;
  state.character = s;
  const auto forge = views::forge(state);
  // Finds a recipe by its shown name and returns it by value. A miss records a failure and gives
  // an empty Dictionary, so the test runs on and the later lookups fail too. It searches the forge
  // list built above, not one made after the state changes.
  const auto entry = [&](const char* item_name) -> Dictionary {
    for (const auto& e : forge) {
      if (text(at(dict(e), "name")) == item_name) return dict(e);
    }
    ADD_FAILURE() << "no " << item_name;
    return {};
  };
  const auto& war_axe = entry("War Axe");
  EXPECT_EQ(at(war_axe, "gold"), Variant(80));
  EXPECT_EQ(at(war_axe, "can_make"), Variant(true));
  EXPECT_EQ(text(at(war_axe, "for_class")), "berserker");
  const auto& materials = array(at(war_axe, "materials"));
  ASSERT_EQ(materials.size(), 2u);
  Dictionary pelts;
  pelts.set("kind", 4);
  pelts.set("name", "Wolf Pelt");
  pelts.set("need", 4);
  pelts.set("have", 4);
  EXPECT_EQ(materials[0], Variant(pelts));
  // The base item's "have" is a bool, while a material's is a count beside "need".
  Dictionary base;
  base.set("kind", static_cast<int>(ItemKind::HandAxe));
  base.set("name", "Hand Axe");
  base.set("have", true);
  EXPECT_EQ(at(war_axe, "upgrades"), Variant(base));

  const auto& steel_sword = entry("Steel Sword");
  EXPECT_EQ(at(dict(at(steel_sword, "upgrades")), "have"), Variant(false));
  EXPECT_EQ(at(steel_sword, "can_make"), Variant(false)) << "no iron sword to build on";
  // A recipe that builds on no other item keeps the "upgrades" key with an empty Dictionary.
  EXPECT_EQ(at(entry("Iron Sword"), "upgrades"), Variant(Dictionary()));
  EXPECT_EQ(at(entry("Iron Sword"), "can_make"), Variant(false)) << "no slime jelly";
  EXPECT_EQ(at(entry("Iron Arrows"), "can_make"), Variant(true));

  // One gold below the price of 80, with materials and base item unchanged, so gold alone decides.
  // The list has to be built again because the earlier one holds the answers for 100 gold.
  state.character->gold = 79;
  const auto poorer = views::forge(state);
  const auto axe = std::find_if(poorer.begin(), poorer.end(), [](const Variant& e) {
    return text(at(dict(e), "name")) == "War Axe";
  });
  ASSERT_NE(axe, poorer.end());
  EXPECT_EQ(at(dict(*axe), "can_make"), Variant(false)) << "79 gold is not enough";
}

TEST(GroundItemsView, ShowsTheNewerSnapshotsItemsWhereTheyLie) {
  auto state = town_state();
  EXPECT_TRUE(views::ground_items(state).empty());
  shared::Snapshot older{.tick = 10};
  older.ground_items = {{.id = 3, .kind = ItemKind::Coins, .count = 5, .pos = {0, 0}}};
  shared::Snapshot newer{.tick = 12};
  newer.ground_items = {{.id = 8, .kind = ItemKind::WolfPelt, .count = 2, .pos = {64, 32}},
                        {.id = 3, .kind = ItemKind::Coins, .count = 5, .pos = {10, 10}}};
  // Halfway between the snapshots, so an item that was blended would stand out: the coins moved
  // from (0, 0) to (10, 10) and would be shown at (5, 5).
  set_window(state, older, newer, 0.5f);
  const auto items = views::ground_items(state);
  ASSERT_EQ(items.size(), 2u);
  // The result is keyed by item id and follows the order of the newer snapshot, where 8 comes
  // before 3. The coins are in both snapshots but appear once.
  EXPECT_EQ(items.entries()[0].key, Variant(8));
  auto pelts = views::item_dict(state.keys, ItemKind::WolfPelt, 2);
  pelts.set("pos", Vector2{64, 32});
  EXPECT_EQ(at(items, 8), Variant(pelts));
  EXPECT_EQ(at(dict(at(items, 3)), "pos"), Variant(Vector2{10, 10})) << "items are not blended";
}

// Dictionaries and arrays are shared references, as in the engine: a view that handed out the
// same value twice would let a script's change to one answer show in the next.
TEST(Views, HandOutFreshValuesThatTheScriptsMayChange) {
  auto state = town_state();
  state.character = sheet(5, Class::Guardian);
  state.character->bag.add(ItemKind::RedPotion, 2);
  // Wraps the views, whose return types differ, as calls that give a Variant. They capture the
  // state by reference and nothing changes it, so a difference between two calls can only come
  // from the answers sharing a value.
  const std::pair<const char*, std::function<Variant()>> cases[] = {
      {"classes", [&] { return Variant(views::classes(state)); }},
      {"shop", [&] { return Variant(views::shop(state)); }},
      {"forge", [&] { return Variant(views::forge(state)); }},
      {"character", [&] { return Variant(views::character(state)); }},
      {"skill_tree", [&] { return Variant(views::skill_tree(state)); }},
      {"abilities", [&] { return Variant(views::abilities(state)); }},
  };
  // Works through a const Variant because the Dictionary taken out of it refers to the same
  // contents. Empty Dictionaries are marked too, so one empty value reused for several slots would
  // be noticed; anything that is not a Dictionary is left alone.
  const auto scribble = [](const Variant& value) {
    if (auto d = value.as<Dictionary>()) d->set("scribbled", true);
  };
  for (const auto& [name, view] : cases) {
    // Kept as text because a kept Variant could share contents with the answer and change along
    // with it.
    const std::string fresh = engine::to_text(view());
    const Variant answer = view();
    scribble(answer);
    // Marks the answer itself and the dictionaries directly inside it, such as a shop offer or the
    // character's weapon. Dictionaries further down, like the items in the bag, are not reached.
    if (const auto list = answer.as<Array>()) {
      for (const Variant& item : *list) scribble(item);
    } else if (const auto d = answer.as<Dictionary>()) {
      for (const auto& entry : *d) scribble(entry.value);
    }
    // Proves the marks took hold; without it the comparison below would pass even if scribble had
    // changed nothing.
    EXPECT_NE(engine::to_text(answer), fresh) << name << " was not changed";
    EXPECT_EQ(engine::to_text(view()), fresh) << name;
  }
}

}  // namespace
}  // namespace views_test
