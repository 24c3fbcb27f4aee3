/*
 * Checks the slot rules of Inventory: adding, taking, removing, moving and converting stacks. Most
 * tests lay out a bag with bag_with, apply one operation and compare single slots or the whole
 * bag, where an empty slot is nullopt. The red potion's limit of 20 per stack gives most of the
 * numbers, and stacks already above it are covered as well.
 */
#include <gtest/gtest.h>

#include <initializer_list>

#include "shared/items.hpp"

namespace {

using shared::Inventory;
using shared::ItemKind;
using shared::ItemStack;
using K = ItemKind;
using Slot = std::optional<ItemStack>;

// A 30-slot bag holding the given stacks at the given positions.
Inventory bag_with(std::initializer_list<std::pair<std::size_t, ItemStack>> stacks) {
  Inventory bag = Inventory::make_default();
  // Positions must be below 30, as the index is not checked here.
  for (const auto& [index, stack] : stacks) bag.slots[index] = stack;
  return bag;
}

// Slot 0 takes 17 of the 45, and the other 28 fill slot 1 with 20 and slot 2 with 8. In the second
// bag, slots 2 and 5 take 2 and 1 first, and only the last potion goes to the empty slot 0,
// although that comes earlier.
TEST(BagAdd, TopsUpStacksBeforeFillingEmptySlots) {
  Inventory bag = bag_with({{0, {K::RedPotion, 3}}});
  EXPECT_EQ(bag.add(K::RedPotion, 45), 0);
  EXPECT_EQ(bag.slots[0], (ItemStack{K::RedPotion, 20}));
  EXPECT_EQ(bag.slots[1], (ItemStack{K::RedPotion, 20}));
  EXPECT_EQ(bag.slots[2], (ItemStack{K::RedPotion, 8}));
  EXPECT_EQ(bag.slots[3], std::nullopt);

  bag = bag_with({{2, {K::RedPotion, 18}}, {5, {K::RedPotion, 19}}});
  EXPECT_EQ(bag.add(K::RedPotion, 4), 0);
  EXPECT_EQ(bag.slots[0], (ItemStack{K::RedPotion, 1}));
  EXPECT_EQ(bag.slots[2], (ItemStack{K::RedPotion, 20}));
  EXPECT_EQ(bag.slots[5], (ItemStack{K::RedPotion, 20}));
}

TEST(BagAdd, ReturnsWhatDoesNotFit) {
  Inventory full = Inventory::make_default();
  for (auto& slot : full.slots) slot = ItemStack{K::SlimeJelly, 1};
  const Inventory before = full;
  EXPECT_FALSE(full.has_room_for(K::RedPotion));
  EXPECT_EQ(full.add(K::RedPotion, 7), 7);
  EXPECT_EQ(full, before);

  // The last slot has room for 5 of the 7, so 2 come back.
  full.slots[29] = ItemStack{K::RedPotion, 15};
  EXPECT_TRUE(full.has_room_for(K::RedPotion));
  EXPECT_EQ(full.add(K::RedPotion, 7), 2);
  EXPECT_FALSE(full.has_room_for(K::RedPotion));

  Inventory none;  // a bag from the wire may have no slots at all
  EXPECT_FALSE(none.has_room_for(K::Coins));
  EXPECT_EQ(none.add(K::Coins, 3), 3);
}

// With 25 held and a limit of 20 the room must count as none; the excess is neither cut off nor
// moved.
TEST(BagAdd, StackAboveItsLimitTakesNothingMore) {
  Inventory bag = bag_with({{0, {K::RedPotion, 25}}});
  EXPECT_EQ(bag.add(K::RedPotion, 1), 0);
  EXPECT_EQ(bag.slots[0], (ItemStack{K::RedPotion, 25}));
  EXPECT_EQ(bag.slots[1], (ItemStack{K::RedPotion, 1}));
}

struct TakeCase {
  std::size_t index;
  std::uint16_t count;
  // Taking 0 from a filled slot gives a stack with count 0, which is different from nullopt, the
  // answer for an empty slot or an index outside the bag.
  std::optional<ItemStack> taken;
  Slot left;  // slot 0 afterwards
};

TEST(BagTake, TakesUpToWhatIsHeld) {
  const TakeCase cases[] = {
      {0, 0, ItemStack{K::WolfPelt, 0}, ItemStack{K::WolfPelt, 5}},
      {0, 2, ItemStack{K::WolfPelt, 2}, ItemStack{K::WolfPelt, 3}},
      {0, 5, ItemStack{K::WolfPelt, 5}, std::nullopt},
      {0, 9, ItemStack{K::WolfPelt, 5}, std::nullopt},
      {1, 1, std::nullopt, ItemStack{K::WolfPelt, 5}},
      {30, 1, std::nullopt, ItemStack{K::WolfPelt, 5}},
  };
  for (const auto& c : cases) {
    Inventory bag = bag_with({{0, {K::WolfPelt, 5}}});
    EXPECT_EQ(bag.take(c.index, c.count), c.taken) << c.index << " " << c.count;
    EXPECT_EQ(bag.slots[0], c.left) << c.index << " " << c.count;
  }
}

TEST(BagRemove, TakesFromTheLastSlotsFirst) {
  Inventory bag = bag_with(
      {{0, {K::WolfPelt, 5}}, {3, {K::WolfPelt, 5}}, {5, {K::BearClaw, 2}}, {7, {K::WolfPelt, 5}}});
  EXPECT_EQ(bag.count(K::WolfPelt), 15u);
  // Slot 7 gives all its 5 and slot 3 the remaining 2, while slot 0 is untouched.
  bag.remove(K::WolfPelt, 7);
  EXPECT_EQ(bag.slots[7], std::nullopt);
  EXPECT_EQ(bag.slots[3], (ItemStack{K::WolfPelt, 3}));
  EXPECT_EQ(bag.slots[0], (ItemStack{K::WolfPelt, 5}));

  // Asking for more than is held removes everything of that kind and is no error. Emptied slots
  // become nullopt, so the bag equals a newly built one.
  bag.remove(K::WolfPelt, 100);
  EXPECT_EQ(bag.count(K::WolfPelt), 0u);
  EXPECT_EQ(bag, bag_with({{5, {K::BearClaw, 2}}}));
}

struct MoveCase {
  const char* what;
  Slot from;
  Slot to;
  std::size_t to_index;
  Slot from_after;
  Slot to_after;
};

// Slot 0 is always the source, and the second stack always lies in slot 1, even where to_index
// points elsewhere; those rows expect both slots unchanged. Merging 15 onto 12 fills the target to
// 20 and leaves 7 behind. A full or overfull target of the same kind takes nothing and does not
// swap.
TEST(BagMove, MergesSameKindsAndSwapsTheRest) {
  const ItemStack sword{K::IronSword, 1};
  const MoveCase cases[] = {
      {"merge part", ItemStack{K::RedPotion, 15}, ItemStack{K::RedPotion, 12}, 1,
       ItemStack{K::RedPotion, 7}, ItemStack{K::RedPotion, 20}},
      {"merge all", ItemStack{K::RedPotion, 5}, ItemStack{K::RedPotion, 12}, 1, std::nullopt,
       ItemStack{K::RedPotion, 17}},
      {"onto a full stack", ItemStack{K::RedPotion, 5}, ItemStack{K::RedPotion, 20}, 1,
       ItemStack{K::RedPotion, 5}, ItemStack{K::RedPotion, 20}},
      {"onto an overfull stack", ItemStack{K::RedPotion, 5}, ItemStack{K::RedPotion, 25}, 1,
       ItemStack{K::RedPotion, 5}, ItemStack{K::RedPotion, 25}},
      {"other kinds swap", sword, ItemStack{K::RedPotion, 12}, 1, ItemStack{K::RedPotion, 12},
       sword},
      {"onto an empty slot", sword, std::nullopt, 1, std::nullopt, sword},
      {"from an empty slot", std::nullopt, sword, 1, sword, std::nullopt},
      {"onto itself", sword, std::nullopt, 0, sword, std::nullopt},
      {"outside the bag", sword, std::nullopt, 30, sword, std::nullopt},
  };
  for (const auto& c : cases) {
    Inventory bag = Inventory::make_default();
    bag.slots[0] = c.from;
    bag.slots[1] = c.to;
    bag.move_item(0, c.to_index);
    EXPECT_EQ(bag.slots[0], c.from_after) << c.what;
    EXPECT_EQ(bag.slots[1], c.to_after) << c.what;
  }
}

TEST(BagConvert, ReplacesKindsAndKeepsCounts) {
  Inventory bag = bag_with({{0, {K::IronSword, 1}}, {4, {K::WolfPelt, 3}}});
  // The function receives each stack's kind and returns the new one; returning the same kind
  // leaves the stack as it was.
  bag.convert([](ItemKind k) { return k == K::WolfPelt ? ItemKind(K::BearClaw) : k; });
  EXPECT_EQ(bag, bag_with({{0, {K::IronSword, 1}}, {4, {K::BearClaw, 3}}}));
}

}  // namespace
