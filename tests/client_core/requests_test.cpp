/*
 * Checks how NetClient turns calls into messages for the server. The tests call request methods on
 * a node and compare what left with what is expected, so a wrong field, an extra message or a
 * dropped one fails. InGameClient supplies a node that is already in game, and its sent() hands
 * over what has left since it was last read. DrinkPotion adds a stocked bag, because that call has
 * to pick a slot before it can ask for anything.
 */
#include <gtest/gtest.h>

#include <functional>

#include "client_ext/frame.hpp"
#include "client_fixture.hpp"

namespace {

using client_test::InGameClient;
using shared::ClientMessage;

namespace client = shared::client;

struct RequestCase {
  const char* what;
  std::function<void(client_ext::NetClient&)> call;
  std::optional<ClientMessage> sent;  // nothing when the request must not leave
};

TEST(Requests, ClampCutOrDropTheirArguments) {
  const std::string long_text(250, 'x');
  // Arguments are treated differently by kind. A sell count is clamped to 1..65535, so 70000
  // becomes 65535, and move_item clamps its slots to 0..255. Ids keep their low bits instead:
  // chest 4294967297 is 2^32 + 1 and becomes 1, quest 65536 becomes 0. An unknown skill is
  // dropped, but an unknown class or channel falls back to Adventurer or Everyone. Names are
  // case-sensitive, so "Group" is not the group channel.
  const RequestCase cases[] = {
      {"buy 158", [](auto& n) { n.buy(158); }, std::nullopt},
      {"buy -1", [](auto& n) { n.buy(-1); }, std::nullopt},
      {"buy 0", [](auto& n) { n.buy(0); }, client::Buy{shared::ItemKind::Coins}},
      {"craft 200", [](auto& n) { n.craft(200); }, std::nullopt},
      {"choose_arrows -1", [](auto& n) { n.choose_arrows(-1); }, client::ChooseArrows{}},
      {"sell 3 0", [](auto& n) { n.sell(3, 0); }, client::Sell{3, 1}},
      {"sell 3 70000", [](auto& n) { n.sell(3, 70000); }, client::Sell{3, 65535}},
      {"sell -4 2", [](auto& n) { n.sell(-4, 2); }, client::Sell{0, 2}},
      {"use_item 300", [](auto& n) { n.use_item(300); }, client::UseItem{255}},
      {"move_item", [](auto& n) { n.move_item(-1, 999); }, client::MoveItem{0, 255}},
      {"unequip Weapon", [](auto& n) { n.unequip("Weapon"); }, std::nullopt},
      {"unequip ring", [](auto& n) { n.unequip("ring"); },
       client::Unequip{shared::EquipSlot::Ring}},
      {"choose_class nobody", [](auto& n) { n.choose_class("nobody"); },
       client::ChooseClass{shared::Class::Adventurer}},
      {"learn_skill unknown", [](auto& n) { n.learn_skill("no_such_skill"); }, std::nullopt},
      {"open_chest", [](auto& n) { n.open_chest(4294967297); }, client::OpenChest{1}},
      {"accept_quest", [](auto& n) { n.accept_quest(65536); }, client::AcceptQuest{0}},
      {"invite", [](auto& n) { n.invite_to_group(-1); },
       client::InviteToGroup{0xFFFFFFFFFFFFFFFFull}},
      {"say Group", [](auto& n) { n.say("Group", "", "hi"); },
       client::Chat{shared::ChatChannel::Everyone, "", "hi"}},
      {"say whisper", [](auto& n) { n.say("whisper", "Bo", "psst"); },
       client::Chat{shared::ChatChannel::Whisper, "Bo", "psst"}},
      {"say long", [&](auto& n) { n.say("group", "", long_text); },
       client::Chat{shared::ChatChannel::Group, "", std::string(200, 'x')}},
      {"say runes", [](auto& n) { n.say("", "", std::string(201, 'x') + "é"); },
       client::Chat{shared::ChatChannel::Everyone, "", std::string(200, 'x')}},
  };
  for (const auto& c : cases) {
    // A new client for each case keeps one case's messages out of the next.
    InGameClient client;
    c.call(client.node);
    const auto sent = client.sent();
    if (!c.sent) {
      EXPECT_TRUE(sent.empty()) << c.what;
    } else {
      // The count must stop the test on failure, because sent[0] is read next.
      ASSERT_EQ(sent.size(), 1u) << c.what;
      EXPECT_EQ(sent[0], *c.sent) << c.what;
    }
  }
}

TEST(Requests, LeaveInTheOrderTheyWereMade) {
  // This variable hides the namespace alias `client`, yet `client::SetPvp` below still compiles:
  // lookup of a name before `::` ignores variables.
  InGameClient client;
  client.node.set_pvp(true);
  client.node.leave_group();
  client.node.recall(false);
  EXPECT_EQ(client.sent(), (std::vector<ClientMessage>{client::SetPvp{true}, client::LeaveGroup{},
                                                       client::Recall{false}}));
}

// Four such lines fill most of the reliable channel's 5 MiB; the fifth would pass the limit.
TEST(Requests, ThatWouldOverfillTheReliableChannelAreDroppedAndTheConnectionStays) {
  InGameClient client;
  const std::string huge_name(1 << 20, 'n');
  for (int i = 0; i < 5; ++i) client.node.say("whisper", huge_name, "hi");
  client.node.buy(0);
  EXPECT_FALSE(client.node.has_lost_connection());

  std::vector<ClientMessage> arrived;
  // The big lines may need many reads to arrive. The bound of 200 turns a message that never comes
  // into a failed comparison instead of an endless loop.
  for (int step = 0; step < 200 && arrived.size() < 5; ++step) {
    for (auto& message : client.sent()) arrived.push_back(std::move(message));
  }
  const ClientMessage line = client::Chat{shared::ChatChannel::Whisper, huge_name, "hi"};
  EXPECT_EQ(arrived, (std::vector<ClientMessage>{line, line, line, line,
                                                 client::Buy{shared::ItemKind::Coins}}));
  // With the backlog drained, the channel must take new requests again.
  client.node.set_pvp(true);
  EXPECT_EQ(client.sent(), std::vector<ClientMessage>{client::SetPvp{true}});
  EXPECT_FALSE(client.node.has_lost_connection());
}

TEST(Requests, AreDroppedBeforeTheGameStarts) {
  client_ext::NetClient node;
  // The node gets a connection but is never brought into the game, so only that second condition
  // can hold the requests back.
  node.state().connection = client_test::offline_connection();
  node.buy(1);
  node.say("", "", "hello");
  EXPECT_TRUE(node.state().connection->channel.packets_to_send().empty());
}

class DrinkPotion : public ::testing::Test {
 protected:
  DrinkPotion() {
    auto sheet = shared::CharacterSheet::make_default();
    sheet.bag.slots.assign(12, std::nullopt);
    sheet.bag.slots[2] = shared::ItemStack{shared::ItemKind::GreatPotion, 1};
    sheet.bag.slots[4] = shared::ItemStack{shared::ItemKind::RedPotion, 1};
    sheet.bag.slots[9] = shared::ItemStack{shared::ItemKind::RedPotion, 2};
    client.node.state().character = sheet;
  }

  // Sets the health to `missing` below the maximum and returns the first request that left.
  // Nothing comes back both when the call refuses and when it accepts but sends no message.
  std::optional<ClientMessage> drink(std::int32_t kind, std::int16_t missing) {
    auto& me = client.node.state().predicted_state;
    me.hp = static_cast<std::int16_t>(me.max_hp - missing);
    if (!client.node.drink_potion(kind)) return std::nullopt;
    const auto sent = client.sent();
    return sent.empty() ? std::nullopt : std::optional(sent[0]);
  }

  InGameClient client;
};

// Kind 99 matches neither potion in the bag, so the missing health decides: 50 or 100 takes the
// great potion in slot 2, 10 the red one in slot 4. Asking for red wins even with 90 missing, and
// takes slot 4 before slot 9.
TEST_F(DrinkPotion, PrefersTheAskedKindThenTheBestFit) {
  EXPECT_EQ(drink(99, 50), ClientMessage(client::UseItem{2}));
  EXPECT_EQ(drink(99, 10), ClientMessage(client::UseItem{4}));
  EXPECT_EQ(drink(99, 100), ClientMessage(client::UseItem{2}));
  EXPECT_EQ(drink(static_cast<std::int32_t>(shared::ItemKind::RedPotion), 90),
            ClientMessage(client::UseItem{4}));
}

TEST_F(DrinkPotion, RefusesWithoutASheetOrAPotion) {
  auto& bag = client.node.state().character->bag;
  bag.slots.assign(3, std::nullopt);
  EXPECT_FALSE(client.node.drink_potion(99));
  bag.slots.clear();
  EXPECT_FALSE(client.node.drink_potion(99));
  // This destroys the sheet that `bag` refers to, so `bag` must not be used after it.
  client.node.state().character.reset();
  EXPECT_FALSE(client.node.drink_potion(1));
  EXPECT_TRUE(client.sent().empty());
}

}  // namespace
