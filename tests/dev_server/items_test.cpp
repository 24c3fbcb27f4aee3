// Items in the dev server's game: the shop, the forge, using and wearing, dropping and picking
// up, loot and chests. Refusals are notices; changes send a fresh character sheet.
#include <gtest/gtest.h>

#include "game_helpers.hpp"
#include "shop.hpp"

namespace {

using namespace dev_server_test;
using shared::ItemKind;
namespace client = shared::client;

// Sends requests to an in-process game and checks Alice's sheet together with the messages that
// come back. A request that is carried out brings no notice, so an empty refusal list means
// success, while a refused one brings a notice and leaves the sheet alone. Answers to requests are
// read at once, but events, snapshots and pickups need a tick, which is why tests call stand() or
// run() before looking for them. Tests prepare gold, bags and places by writing to the player
// directly, and sheets gathered here show whether the client was told of a change.
std::vector<shared::CharacterSheet> sheets_of(const std::vector<Outgoing>& out) {
  std::vector<shared::CharacterSheet> sheets;
  for (const auto& c : messages_of<server::Character>(out, 0)) sheets.push_back(c.sheet);
  return sheets;
}

using ItemTest = Session;

TEST_F(ItemTest, TheShopSellsBuysAndBuysBack) {
  at_shop();
  // A potion costs 20, so 100 becomes 80, and the three she starts with become four.
  alice().sheet.gold = 100;
  auto out = ask(client::Buy{ItemKind::RedPotion});
  ASSERT_EQ(sheets_of(out).size(), 1u);
  EXPECT_EQ(alice().sheet.gold, 80u);
  EXPECT_EQ(alice().sheet.bag.count(ItemKind::RedPotion), 4u);

  // Two from slot 0 at 5 gold apiece, 80 to 90. The list remembers the stack as it was sold.
  ask(client::Sell{0, 2});
  EXPECT_EQ(alice().sheet.gold, 90u);
  EXPECT_EQ(alice().sheet.sold, (std::vector<shared::ItemStack>{{ItemKind::RedPotion, 2}}));
  EXPECT_EQ(alice().sheet.bag.count(ItemKind::RedPotion), 2u);

  // Buying back costs what the sale paid, 10 gold, not the shop's price of 40 for two.
  out = ask(client::BuyBack{0});
  EXPECT_EQ(sheets_of(out).back(), alice().sheet);
  EXPECT_EQ(alice().sheet.gold, 80u);
  EXPECT_TRUE(alice().sheet.sold.empty());
  EXPECT_EQ(alice().sheet.bag.count(ItemKind::RedPotion), 4u);
}

TEST_F(ItemTest, TheBuyBackListKeepsTheNewestSales) {
  at_shop();
  alice().sheet.bag.add(ItemKind::WolfPelt, 50);
  // The potions hold slot 0, so the pelts are in slot 1. Twelve single sales don't merge into one
  // entry; the list stops at its limit, yet all twelve are paid, 12 times 5 making 60 gold.
  for (int i = 0; i < 12; ++i) ask(client::Sell{1, 1});
  EXPECT_EQ(alice().sheet.sold.size(), dev_server::shop::max_sold);
  EXPECT_EQ(alice().sheet.gold, 60u);
}

TEST_F(ItemTest, TradeAndForgeRefusalsSayWhyAndChangeNothing) {
  // Each case changes a new character standing at the shop, sends one request and names the exact
  // notice. An empty setup means that character is already refused.
  const struct {
    const char* what;
    std::function<void(ItemTest&)> setup;
    shared::ClientMessage request;
    std::string notice;
  } cases[] = {
      {"away from the shop", [](ItemTest& t) { t.put(0, t.game.start_point()); },
       client::Buy{ItemKind::RedPotion}, dev_server::not_at_shop_text},
      {"not for sale", {}, client::Buy{ItemKind::WolfPelt}, "The shop doesn't sell Wolf Pelt."},
      {"no gold", {}, client::Buy{ItemKind::RedPotion}, dev_server::not_enough_gold_text},
      {"full bag",
       [](ItemTest& t) {
         // Gold comes first, so that the full bag is the reason for the refusal and not the price.
         t.alice().sheet.gold = 100;
         t.fill_bag(ItemKind::IronSword);
       },
       client::Buy{ItemKind::GreatPotion}, "Your bag is full."},
      {"empty slot", {}, client::Sell{5, 1}, "That slot is empty."},
      {"worthless", [](ItemTest& t) { t.alice().sheet.bag.add(ItemKind::IronArrows, 20); },
       client::Sell{1, 1}, "The shop doesn't buy Iron Arrows."},
      {"nothing sold", {}, client::BuyBack{0}, dev_server::nothing_to_buy_back_text},
      {"buy back too dear",
       [](ItemTest& t) {
         // Written straight into the list of sold items, so the purse holds no gold from a sale.
         t.alice().sheet.sold = {{ItemKind::TrollTusk, 1}};
       },
       client::BuyBack{0}, dev_server::not_enough_gold_text},
      {"no recipe",
       {},
       client::Craft{ItemKind::SlimeJelly},
       "The blacksmith can't make Slime Jelly."},
      {"forge gold",
       {},
       client::Craft{ItemKind::IronSword},
       "You need 30 gold to make Iron Sword."},
      {"forge materials", [](ItemTest& t) { t.alice().sheet.gold = 30; },
       client::Craft{ItemKind::IronSword}, "You need 4 Slime Jelly to make Iron Sword."},
      {"forge base",
       [](ItemTest& t) {
         // The 80 gold is the full price, and the pelts and claws are there too, so the missing
         // sword is what the notice names.
         t.alice().sheet.gold = 80;
         t.alice().sheet.bag.add(ItemKind::WolfPelt, 4);
         t.alice().sheet.bag.add(ItemKind::BearClaw, 2);
       },
       client::Craft{ItemKind::SteelSword}, "You need Iron Sword to make Steel Sword."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Joining again gives the case a character of its own: "forge gold" would fail if the 100 gold
    // from "full bag" were still there.
    SetUp();
    at_shop();
    // Runs after at_shop(), so a case can move her away again. The check is needed because calling
    // an empty std::function throws.
    if (c.setup) c.setup(*this);
    // Copied after the setup, so the comparison shows what the request did and not what the setup
    // did.
    const auto before = alice().sheet;
    const auto out = ask(c.request);
    EXPECT_EQ(notices_of(out, 0), std::vector<std::string>{c.notice});
    EXPECT_TRUE(sheets_of(out).empty());
    EXPECT_EQ(alice().sheet, before);
    // Frees the slot for the next case's join.
    game.leave(0);
  }
}

TEST_F(ItemTest, TheForgeUsesUpGoldMaterialsAndTheItemItUpgrades) {
  at_shop();
  // A reference to the live sheet, so the checks below see what each request did.
  auto& sheet = alice().sheet;
  sheet.gold = 200;
  sheet.bag.add(ItemKind::SlimeJelly, 5);
  sheet.bag.add(ItemKind::WolfPelt, 6);
  sheet.bag.add(ItemKind::BearClaw, 2);
  // Takes 30 gold and 4 of the 5 jelly, leaving 170 gold and 1 jelly.
  EXPECT_TRUE(refusal(client::Craft{ItemKind::IronSword}).empty());
  EXPECT_EQ(sheet.bag.count(ItemKind::IronSword), 1u);
  EXPECT_EQ(sheet.bag.count(ItemKind::SlimeJelly), 1u);
  EXPECT_EQ(sheet.gold, 170u);

  // Uses up the iron sword just made and 80 gold, 170 to 90. The two swords together have used all
  // six pelts, so the arrows below are refused.
  EXPECT_TRUE(refusal(client::Craft{ItemKind::SteelSword}).empty());
  EXPECT_EQ(sheet.bag.count(ItemKind::IronSword), 0u);
  EXPECT_EQ(sheet.bag.count(ItemKind::SteelSword), 1u);
  EXPECT_EQ(sheet.bag.count(ItemKind::WolfPelt), 0u);
  EXPECT_EQ(sheet.gold, 90u);

  EXPECT_EQ(refusal(client::Craft{ItemKind::IronArrows}),
            std::vector<std::string>{"You need 2 Wolf Pelt to make Iron Arrows."});
}

TEST_F(ItemTest, PotionsHealOnceInAWhile) {
  // Far enough below 100 that the whole 30 counts, giving 80.
  alice().state.hp = 50;
  auto out = ask(client::UseItem{0});
  EXPECT_EQ(alice().state.hp, 80);
  EXPECT_EQ(alice().sheet.bag.count(ItemKind::RedPotion), 2u);
  EXPECT_EQ(alice().state.potion_wait, dev_server::potion_wait_steps);
  // The healing has already happened; its event goes out with the next tick.
  const auto healed = events_of_kind<shared::event::Healed>(events_of(run(1), 0));
  ASSERT_EQ(healed.size(), 1u);
  EXPECT_EQ(healed[0].amount, 30);
  EXPECT_EQ(refusal(client::UseItem{0}), std::vector<std::string>{dev_server::potion_wait_text});
  // The wait is cleared so that full health is the reason for the next refusal.
  alice().state.potion_wait = 0;
  alice().state.hp = 100;
  EXPECT_EQ(refusal(client::UseItem{0}), std::vector<std::string>{dev_server::full_health_text});
}

TEST_F(ItemTest, GearIsWornAndTakenOffWithTheSheetsOwnRules) {
  auto& sheet = alice().sheet;
  // The potions are in slot 0, so these go to slots 1, 2 and 3. Slot 9 stays empty.
  sheet.bag.add(ItemKind::LeatherArmor, 1);
  sheet.bag.add(ItemKind::IronSword, 1);
  sheet.bag.add(ItemKind::SlimeJelly, 1);
  EXPECT_EQ(refusal(client::UseItem{2}),
            std::vector<std::string>{"You need to be level 3 to use Iron Sword."});
  EXPECT_EQ(refusal(client::UseItem{3}), std::vector<std::string>{"You can't wear Slime Jelly."});
  EXPECT_EQ(refusal(client::UseItem{9}), std::vector<std::string>{"That slot is empty."});

  // Using a piece of gear wears it. The sheet and the state are both checked, because each keeps
  // its own copy of the armour.
  EXPECT_TRUE(refusal(client::UseItem{1}).empty());
  EXPECT_EQ(sheet.armor, ItemKind::LeatherArmor);
  EXPECT_EQ(alice().state.armor, ItemKind::LeatherArmor);
  EXPECT_TRUE(refusal(client::Unequip{shared::EquipSlot::Armor}).empty());
  EXPECT_FALSE(alice().state.armor);
  EXPECT_EQ(refusal(client::Unequip{shared::EquipSlot::Armor}),
            std::vector<std::string>{"You aren't wearing anything there."});

  // Moves the whole stack of three from slot 0 to slot 5.
  ask(client::MoveItem{0, 5});
  EXPECT_EQ(sheet.bag.slots[5], (shared::ItemStack{ItemKind::RedPotion, 3}));
}

TEST_F(ItemTest, ADroppedStackLiesUntilItsOwnerStepsAwayAndBack) {
  EXPECT_TRUE(refusal(client::DropItem{0}).empty());
  EXPECT_EQ(alice().sheet.bag.count(ItemKind::RedPotion), 0u);
  // She stands right on the stack for this tick, and it must still not be picked up again.
  auto ground = only_snapshot(stand(), 0).ground_items;
  ASSERT_EQ(ground.size(), 1u);
  EXPECT_EQ(ground[0].kind, ItemKind::RedPotion);
  EXPECT_EQ(ground[0].count, 3);
  EXPECT_EQ(ground[0].pos, game.start_point());

  const auto here = alice().state.pos;
  // A tick spent 40 units away is what lets her pick up her own stack; without it, returning would
  // prove nothing.
  put(0, {here.x + 40, here.y});
  stand();
  put(0, here);
  const auto out = stand();
  EXPECT_EQ(events_of_kind<shared::event::PickedUp>(events_of(out, 0)),
            (std::vector<shared::event::PickedUp>{
                {shared::target::Player{1}, ItemKind::RedPotion, 3, here}}));
  EXPECT_TRUE(only_snapshot(out, 0).ground_items.empty());
  EXPECT_EQ(alice().sheet.bag.count(ItemKind::RedPotion), 3u);
}

TEST_F(ItemTest, LootWaitsOnTheGroundAndAFullBagLeavesTheRest) {
  const auto spot = shared::tile_centre(40, 16);
  auto& zone = game.zone(1);
  // Coins go to the purse and take no bag slot, so 25 coins become 25 gold while the pelts go into
  // the bag.
  zone.drop({ItemKind::Coins, 25}, spot, 0);
  zone.drop({ItemKind::WolfPelt, 60}, spot, 0);
  put(1, spot);
  auto out = stand();
  EXPECT_EQ(alice().sheet.gold, 25u);
  EXPECT_EQ(alice().sheet.bag.count(ItemKind::WolfPelt), 60u);

  // Dropped at the current tick, not at 0, so that its time on the ground counts from now.
  zone.drop({ItemKind::BearClaw, 2}, spot, game.current_tick());
  // With a sword in every slot there is no room for the claws, and they stay on the ground until
  // their time runs out.
  fill_bag(ItemKind::IronSword);
  out = stand();
  ASSERT_EQ(only_snapshot(out, 0).ground_items.size(), 1u);
  run(dev_server::ground_item_lifetime);
  EXPECT_TRUE(game.zone(1).ground_items.empty());
}

TEST_F(ItemTest, AZoneHoldsABoundedAmountOfLoot) {
  auto& zone = game.zone(1);
  // More drops than a zone may hold. Ids count on from 1 regardless, so 300 at the back shows that
  // the newest drop was kept and older ones made room.
  for (int i = 0; i < 300; ++i) zone.drop({ItemKind::SlimeJelly, 1}, {100, 100}, 0);
  EXPECT_EQ(zone.ground_items.size(), dev_server::max_ground_items_per_zone);
  EXPECT_EQ(zone.ground_items.back().id, 300u);
}

TEST_F(ItemTest, ABeatenMonsterLeavesItsLootWhereItFell) {
  const auto spot = shared::tile_centre(40, 16);
  auto& monsters = game.zone(1).monsters;
  monsters = {dev_server::Monster::spawn(100, {shared::MonsterKind::Troll, spot})};
  // One hit beats the troll, so the loot is in the snapshot of the same tick.
  monsters.front().hp = 1;
  // Out of reach of the loot, which lands within a step of where the troll fell.
  put(1, {spot.x + 40, spot.y});
  auto input = walk(++seq, 0);
  input.attack = true;
  input.aim = static_cast<std::uint16_t>(shared::aim_from_vector({-1, 0}));
  game.receive(0, inputs_of({input}));
  const auto loot = only_snapshot(run(1), 0).ground_items;
  std::vector<ItemKind> kinds;
  for (const auto& item : loot) kinds.push_back(item.kind);
  // The kinds must match in order as well, so this drop doesn't depend on chance.
  EXPECT_EQ(kinds,
            (std::vector<ItemKind>{ItemKind::TrollTusk, ItemKind::Coins, ItemKind::GreatPotion}));
  for (const auto& item : loot) EXPECT_LT(std::abs(item.pos.x - spot.x), 15.0f);
}

TEST_F(ItemTest, AChestOpensOnceForEachPlayerNearby) {
  // Bob stays in the same zone without opening anything, to show that a chest's state is kept for
  // each player.
  join(1, "Bob");
  const auto& chests = game.zone(0).chests;
  ASSERT_EQ(chests.size(), 1u);
  const auto chest = chests.front();
  EXPECT_EQ(chest.pos, zones()[0].s_marks[1]);
  // From the starting point the chest is too far away. The next request uses an id that no chest
  // has, which brings a different notice.
  EXPECT_EQ(refusal(client::OpenChest{chest.id}),
            std::vector<std::string>{dev_server::chest_far_text});
  EXPECT_EQ(refusal(client::OpenChest{chest.id + 7}),
            std::vector<std::string>{dev_server::no_chest_text});

  put(0, {chest.pos.x + 30, chest.pos.y});
  EXPECT_TRUE(refusal(client::OpenChest{chest.id}).empty());
  // The event and the new state show up with a tick. At 30 units from the chest she leaves the
  // loot lying, so it can be counted below.
  const auto out = stand();
  EXPECT_EQ(events_of_kind<shared::event::ChestOpened>(events_of(out, 0)).size(), 1u);
  EXPECT_EQ(only_snapshot(out, 0).chests.at(0).state, shared::ChestState::Opened);
  EXPECT_EQ(only_snapshot(out, 1).chests.at(0).state, shared::ChestState::ForYou);
  EXPECT_GE(only_snapshot(out, 0).ground_items.size(), 2u);
  EXPECT_EQ(refusal(client::OpenChest{chest.id}),
            std::vector<std::string>{dev_server::chest_opened_text});

  // After the refill time the same player may open it once more.
  run(dev_server::chest_refill_steps);
  EXPECT_TRUE(refusal(client::OpenChest{chest.id}).empty());
}

TEST_F(ItemTest, AChestAboveThePlayersLevelIsNotForThem) {
  const auto& chest = game.zone(2).chests.at(0);
  // Right on the chest, so that distance can't be the reason for the refusal.
  put(2, chest.pos);
  EXPECT_EQ(only_snapshot(stand(), 0).chests.at(0).state, shared::ChestState::NotForYou);
  EXPECT_EQ(refusal(client::OpenChest{chest.id}),
            std::vector<std::string>{dev_server::chest_not_for_you_text});
}

TEST_F(ItemTest, ArchersShootTheArrowsTheyChose) {
  alice().sheet.cls = shared::Class::Archer;
  alice().sheet.bag.add(ItemKind::FireArrows, 5);
  // The choice must be arrows, and arrows that she carries; either refusal leaves the choice as it
  // was.
  EXPECT_EQ(refusal(client::ChooseArrows{ItemKind::RedPotion}),
            std::vector<std::string>{"Red Potion aren't arrows."});
  EXPECT_EQ(refusal(client::ChooseArrows{ItemKind::IronArrows}),
            std::vector<std::string>{"You don't have any Iron Arrows."});
  // The fire arrows are in slot 1, behind the potions. Using them chooses them instead of spending
  // any.
  EXPECT_TRUE(refusal(client::UseItem{1}).empty());
  EXPECT_EQ(alice().arrows, ItemKind::FireArrows);

  put(1, shared::tile_centre(40, 16));
  // Brings the state in line with the class set on the sheet above, before the attack is worked
  // out.
  dev_server::sync_state(alice());
  auto input = walk(++seq, 0);
  input.attack = true;
  game.receive(0, inputs_of({input}));
  const auto out = run(1);
  // The shot takes one arrow of five, and that change of the bag is why a single fresh sheet goes
  // out.
  EXPECT_EQ(alice().sheet.bag.count(ItemKind::FireArrows), 4u);
  EXPECT_TRUE(game.zone(1).shots.front().bursts);
  EXPECT_EQ(sheets_of(out).size(), 1u);
}

}  // namespace
