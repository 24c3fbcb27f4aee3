// Quests, skills and classes in the dev server's game, with the shared rules' refusal texts.
#include <gtest/gtest.h>

#include "game_helpers.hpp"
#include "shared/quests.hpp"
#include "shared/skills.hpp"

namespace {

using namespace dev_server_test;
using shared::ItemKind;
namespace client = shared::client;
namespace quests = shared::quests;

// Looks through the zone's NPC list for an exact name match. A name missing from the map throws,
// so the test fails at the lookup instead of going on with a wrong position.
const shared::NamedSpot& npc(std::uint8_t zone, std::string_view name) {
  for (const auto& spot : zones()[zone].npcs) {
    if (spot.name == name) return spot;
  }
  throw std::logic_error("no such NPC");
}

// Both helpers rest on the shared tables. quest() dereferences the lookup unchecked, so the key
// must exist in the quest table, and near_mara() puts the player on the giver's exact spot in zone
// 0.
struct QuestTest : Session {
  void near_mara() { put(0, npc(0, "Captain Mara").pos); }
  std::uint16_t quest(std::string_view key) { return *quests::id_from_key(key); }
};

TEST_F(QuestTest, AQuestIsTakenFromItsGiverProgressesAndIsHandedIn) {
  const auto slimes = quest("slime_trouble");
  // Asked before near_mara(), so the only thing wrong with this request is where Alice stands; the
  // same request succeeds once she has moved.
  EXPECT_EQ(refusal(client::AcceptQuest{slimes}),
            std::vector<std::string>{"Talk to Captain Mara to take that quest."});
  near_mara();
  EXPECT_EQ(refusal(client::AcceptQuest{slimes}),
            std::vector<std::string>{"New quest: Slime Trouble."});
  EXPECT_EQ(alice().sheet.quests, (std::vector<shared::ActiveQuest>{{slimes, 0}}));
  // She is still beside Mara with progress 0, so the refusal has to be about the unfinished goal
  // and not about the place.
  EXPECT_EQ(refusal(client::HandInQuest{slimes}),
            std::vector<std::string>{dev_server::quest_unfinished_text});

  // The sixth slime, fought in Greenfields.
  alice().sheet.quests[0].progress = 5;
  const auto spot = shared::tile_centre(40, 16);
  auto& monsters = game.zone(1).monsters;
  // Replacing the whole list leaves one slime as the only possible target, and 1 hp lets a single
  // hit kill it.
  monsters = {dev_server::Monster::spawn(100, {shared::MonsterKind::Slime, spot})};
  monsters.front().hp = 1;
  // The player stands 40 units to the right of the slime, which is why the aim below points along
  // (-1, 0). Moving one means changing the other.
  put(1, {spot.x + 40, spot.y});
  auto swing = walk(++seq, 0);
  swing.attack = true;
  swing.aim = static_cast<std::uint16_t>(shared::aim_from_vector({-1, 0}));
  game.receive(0, inputs_of({swing}));
  run(1);
  // The kill takes the progress set by hand from 5 to 6, which completes the goal. The hand-in
  // that follows is refused only because Alice is still in zone 1.
  EXPECT_EQ(alice().sheet.quests[0].progress, 6);
  EXPECT_EQ(refusal(client::HandInQuest{slimes}),
            std::vector<std::string>{"Take that quest back to Captain Mara."});

  near_mara();
  // Read after the kill, so that anything the slime itself gave stays out of the sums and the
  // differences of 20 and 40 are the quest's reward alone.
  const auto gold = alice().sheet.gold;
  const auto xp = alice().sheet.xp;
  EXPECT_EQ(refusal(client::HandInQuest{slimes}),
            std::vector<std::string>{"Quest complete: Slime Trouble."});
  EXPECT_TRUE(alice().sheet.quests.empty());
  EXPECT_EQ(alice().sheet.finished_quests, std::vector<std::uint16_t>{slimes});
  EXPECT_EQ(alice().sheet.gold, gold + 20);
  EXPECT_EQ(alice().sheet.xp, xp + 40);
  EXPECT_EQ(alice().sheet.bag.count(ItemKind::RedPotion), 5u);
}

TEST_F(QuestTest, QuestRefusalsSayWhy) {
  near_mara();
  // Set by hand so that the "done" row has a finished quest to ask for again.
  alice().sheet.finished_quests = {quest("slime_trouble")};
  const struct {
    const char* what;
    shared::ClientMessage request;
    std::string notice;
  } cases[] = {
      {"past the table", client::AcceptQuest{999}, dev_server::no_quest_text},
      {"done", client::AcceptQuest{quest("slime_trouble")}, dev_server::quest_done_text},
      {"level", client::AcceptQuest{quest("jelly_jars")}, "You need to be level 2 for that quest."},
      {"earlier quest first", client::AcceptQuest{quest("wolves_on_the_road")},
       "You need to be level 3 for that quest."},
      {"not on it", client::HandInQuest{quest("jelly_jars")}, dev_server::not_on_quest_text},
      {"abandon what is not taken", client::AbandonQuest{4}, dev_server::not_on_quest_text},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A copy of the whole sheet, not a reference: comparing it afterwards shows that a refused
    // request changed nothing, whatever field it might have touched.
    const auto before = alice().sheet;
    EXPECT_EQ(refusal(c.request), std::vector<std::string>{c.notice});
    EXPECT_EQ(alice().sheet, before);
  }
  // At level 3 the request from the table gets past the level check and meets the next one, the
  // missing earlier quest. While both were unmet the notice named the level, so the level is
  // checked first.
  alice().sheet.level = 3;
  EXPECT_EQ(refusal(client::AcceptQuest{quest("wolves_on_the_road")}),
            std::vector<std::string>{dev_server::quest_not_ready_text});
}

TEST_F(QuestTest, BroughtItemsLeaveTheBagAndAnAbandonedQuestIsDropped) {
  near_mara();
  const auto jars = quest("jelly_jars");
  // Level and earlier quest are written straight to the sheet, because jelly_jars can't be
  // accepted without them.
  alice().sheet.level = 2;
  alice().sheet.finished_quests = {quest("slime_trouble")};
  ask(client::AcceptQuest{jars});
  // Two more than the quest takes: 7 in the bag less 5 handed in leaves the 2 expected below, so a
  // hand-in that emptied the whole stack would fail.
  alice().sheet.bag.add(ItemKind::SlimeJelly, 7);
  EXPECT_EQ(refusal(client::HandInQuest{jars}),
            std::vector<std::string>{"Quest complete: Jelly Jars."});
  EXPECT_EQ(alice().sheet.bag.count(ItemKind::SlimeJelly), 2u);
  EXPECT_EQ(alice().sheet.bag.count(ItemKind::GreatPotion), 1u);
  EXPECT_EQ(alice().sheet.level, 2);

  alice().sheet.level = 3;
  ask(client::AcceptQuest{quest("meet_the_ranger")});
  ASSERT_EQ(alice().sheet.quests.size(), 1u);
  // Abandoning a quest that was taken gives no notice, so an empty answer means success here.
  EXPECT_TRUE(refusal(client::AbandonQuest{quest("meet_the_ranger")}).empty());
  EXPECT_TRUE(alice().sheet.quests.empty());
}

TEST_F(QuestTest, TalkAndFindGoalsAreMetWhereThePlayerStands) {
  // Writing the quests to the sheet skips their givers and level rules. The order matters, as the
  // checks below use index 0 for the talk goal and index 1 for the find goal.
  alice().sheet.quests = {{quest("meet_the_ranger"), 0}, {quest("into_the_den"), 0}};
  put(1, npc(1, "Ranger Rowan").pos);
  auto out = stand();
  EXPECT_EQ(alice().sheet.quests[0].progress, 1);
  EXPECT_EQ(alice().sheet.quests[1].progress, 0);
  EXPECT_EQ(messages_of<server::Character>(out, 0).size(), 1u);

  put(2, zones()[2].finds.front().pos);
  out = stand();
  EXPECT_EQ(alice().sheet.quests[1].progress, 1);
  EXPECT_EQ(notices_of(out, 0), std::vector<std::string>{"You found Rowan's Lost Horn!"});
  // Standing on the same spot again must not announce the find a second time, as the goal is
  // already met.
  EXPECT_TRUE(notices_of(stand(), 0).empty());
}

TEST_F(QuestTest, ClassesAndSkillsFollowTheSheetsRules) {
  // Alice is also below level 5 here, yet the notice is about the class, so an unusable class is
  // turned down before the level is looked at.
  EXPECT_EQ(refusal(client::ChooseClass{shared::Class::Adventurer}),
            std::vector<std::string>{"Choose one of the six classes."});
  EXPECT_EQ(refusal(client::ChooseClass{shared::Class::Archer}),
            std::vector<std::string>{"You can choose a class at level 5."});
  // Taken from the skill tree instead of being named, so the test follows changes to the Archer's
  // skills; the expected notice is built from the same entry.
  const auto first = shared::skill_tree(shared::Class::Archer).front().skill;
  EXPECT_EQ(refusal(client::LearnSkill{first}),
            std::vector<std::string>{std::string(first.stats().name) +
                                     " isn't one of your class's skills."});

  alice().sheet.level = 5;
  const auto out = ask(client::ChooseClass{shared::Class::Archer});
  EXPECT_TRUE(notices_of(out, 0).empty());
  // Choosing the class also changes the weapon. The choice has to reach both the sheet and the
  // player state, and the roster sent to clients must carry the new class.
  EXPECT_EQ(alice().sheet.weapon, ItemKind::HuntingBow);
  EXPECT_EQ(alice().state.cls, shared::Class::Archer);
  EXPECT_EQ(alice().state.weapon, ItemKind::HuntingBow);
  EXPECT_EQ(messages_of<server::Roster>(out, 0).back().players.at(0).cls, shared::Class::Archer);

  EXPECT_TRUE(refusal(client::LearnSkill{first}).empty());
  EXPECT_EQ(alice().sheet.rank(first), 1);
  // The first rank used up the only point, so asking for the same skill again fails for want of
  // points.
  EXPECT_EQ(refusal(client::LearnSkill{first}),
            std::vector<std::string>{"You don't have any skill points. You get one each level."});
  EXPECT_TRUE(refusal(client::ResetSkills{}).empty());
  EXPECT_TRUE(alice().sheet.skills.empty());
}

TEST_F(QuestTest, LookAndPvpAreTheClientsToChoose) {
  ask(client::SetLook{true});
  EXPECT_TRUE(alice().sheet.girl);
  EXPECT_TRUE(alice().state.girl);
  ask(client::SetPvp{true});
  EXPECT_TRUE(alice().state.pvp);
}

}  // namespace
