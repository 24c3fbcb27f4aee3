// Monsters and fights in the dev server's game: spawns, chases, warnings that land, swings and
// shots, defeats, experience, respawns.
#include <gtest/gtest.h>

#include "game_helpers.hpp"

namespace {

using namespace dev_server_test;
using dev_server::Monster;
using shared::MonsterKind;

// Drives the game without sockets or a clock: a test places players and monsters directly, feeds
// inputs, ticks, and reads the messages that come out. Because time moves only by tick, moments
// such as a warning landing can be checked to the exact step. The fixture puts Alice just right of
// a spot in zone 1 where a test can stand a single monster, so aiming left hits it and aiming
// right misses. Output is drained after each tick, since messages left over would be counted in
// the next check.
constexpr std::uint8_t greenfields = 1;
// Open ground in Greenfields with nothing solid for a few tiles around.
const shared::Vec2 open_ground = shared::tile_centre(40, 16);

// An input that stands still and attacks along `towards`, with the angle narrowed to the 16 bits
// that the input carries.
shared::Input swing(std::uint32_t seq, shared::Vec2 towards) {
  auto input = walk(seq, 0);
  input.attack = true;
  input.aim = static_cast<std::uint16_t>(shared::aim_from_vector(towards));
  return input;
}

// The hits that monsters took.
std::vector<shared::event::Damaged> monster_hits(const std::vector<shared::GameEvent>& events) {
  auto hits = events_of_kind<shared::event::Damaged>(events);
  // Damaged events cover players too, and a monster may strike back during a fight, so hits on
  // anyone else are taken out.
  std::erase_if(hits, [](const auto& hit) {
    return !std::holds_alternative<shared::target::Monster>(hit.target);
  });
  return hits;
}

// Alice is on slot 0 but has player id 1, which is why events name her as Player{1}.
struct FightTest : ::testing::Test {
  DevGame game{zones()};
  // The number of the last input sent. It is raised before use, so the first input is 1 and no
  // number repeats within a test.
  std::uint32_t seq = 0;

  void SetUp() override {
    game.join(0, user_data("Alice"));
    // Joining leaves her in the town, so she is moved afterwards, to 24 units right of where the
    // monster will stand.
    put(0, {open_ground.x + 24, open_ground.y});
    (void)game.take_outgoing();
  }

  dev_server::Player& alice() { return *game.player(0); }

  // Writes zone and position straight into the player, without walking or portals; the game works
  // from the new place at its next tick.
  void put(std::size_t slot, shared::Vec2 pos) {
    auto& p = *game.player(slot);
    p.zone = greenfields;
    p.state.pos = pos;
  }

  // The zone holds just this one monster.
  Monster& only(MonsterKind kind, shared::Vec2 pos = open_ground) {
    // Replaces the whole list, so references to earlier monsters die here, and the one returned
    // lasts only until the game changes the list. The fixed id 100 lets tests name the monster as
    // a target.
    auto& monsters = game.zone(greenfields).monsters;
    monsters = {Monster::spawn(100, {kind, pos})};
    return monsters.front();
  }

  // Drains the output after each tick and joins it in order, so the last snapshot in the result is
  // the newest.
  std::vector<Outgoing> run(int ticks) {
    std::vector<Outgoing> out;
    for (int i = 0; i < ticks; ++i) {
      game.tick();
      for (auto& o : game.take_outgoing()) out.push_back(std::move(o));
    }
    return out;
  }

  // One input a tick, as a client sends them: a swing at `towards`, then standing still.
  std::vector<Outgoing> swing_once(shared::Vec2 towards, int ticks = 12) {
    std::vector<Outgoing> out;
    for (int i = 0; i < ticks; ++i) {
      // Only the first of the inputs attacks. The idle ones keep the numbering going while the
      // swing's cycle runs out, so the next call can swing again.
      game.receive(0, inputs_of({i == 0 ? swing(++seq, towards) : walk(++seq, 0)}));
      for (auto& o : run(1)) out.push_back(std::move(o));
    }
    return out;
  }

  // Swings at `towards` once a cycle until the events show a defeat, at most `cycles` times.
  std::vector<shared::GameEvent> fight(shared::Vec2 towards, int cycles = 20) {
    std::vector<shared::GameEvent> seen;
    // A cycle's events are added before the check for a defeat, so experience given along with the
    // defeat is in the result. Any defeat ends the loop, a player's as well. The limit is 20
    // cycles of 12 ticks, 240 in all.
    for (int c = 0; c < cycles; ++c) {
      const auto events = events_of(swing_once(towards), 0);
      seen.insert(seen.end(), events.begin(), events.end());
      if (!events_of_kind<shared::event::Defeated>(events).empty()) break;
    }
    return seen;
  }
};

TEST_F(FightTest, MonstersStandAtTheirSpawnsAndTheTownHasNone) {
  // Far from every spawn, so that nothing has started a chase.
  alice().state.pos = *zones()[greenfields].arrival_point(1);
  // Bob stays in the town while Alice stands in the wild, so one tick yields a snapshot of each
  // zone to compare.
  game.join(1, user_data("Bob"));
  (void)game.take_outgoing();
  game.tick();
  const auto out = game.take_outgoing();
  const auto wild = only_snapshot(out, 0);
  ASSERT_EQ(wild.monsters.size(), zones()[greenfields].spawns.size());
  // The monsters must come in the order of the map's spawn list, as they are matched by index.
  for (std::size_t i = 0; i < wild.monsters.size(); ++i) {
    EXPECT_EQ(wild.monsters[i].kind, zones()[greenfields].spawns[i].kind);
    EXPECT_EQ(wild.monsters[i].pos, zones()[greenfields].spawns[i].pos);
    EXPECT_EQ(wild.monsters[i].hp, static_cast<std::int16_t>(wild.monsters[i].kind.max_hp()));
  }
  EXPECT_TRUE(only_snapshot(out, 1).monsters.empty());
}

TEST_F(FightTest, AWarningGrowsAndHurtsWhoeverStandsInItWhenItLands) {
  only(MonsterKind::Slime);
  game.join(1, user_data("Bob"));
  // Bob stands 90 units from the slime and Alice 24, so the same warning should reach her and miss
  // him.
  put(1, {open_ground.x + 90, open_ground.y});
  // This tick starts the warning. Twelve more bring it to 12 of 24, and the twelve after that make
  // it land.
  run(1);
  auto out = run(12);
  const auto halfway = messages_of<server::Snapshot>(out, 0).back().snapshot;
  ASSERT_EQ(halfway.monsters.size(), 1u);
  ASSERT_TRUE(halfway.monsters[0].telegraph);
  EXPECT_TRUE(halfway.monsters[0].attacking);
  EXPECT_EQ(halfway.monsters[0].telegraph->origin, open_ground);
  EXPECT_FLOAT_EQ(halfway.monsters[0].telegraph->progress, 12.0f / 24.0f);
  EXPECT_EQ(alice().state.hp, 100);

  out = run(12);
  const auto hits = events_of_kind<shared::event::Damaged>(events_of(out, 0));
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].target, shared::Target(shared::target::Player{1}));
  // The expected health is worked out from the event's own amount, so the test doesn't depend on
  // how hard a slime hits.
  EXPECT_EQ(alice().state.hp, 100 - hits[0].amount);
  EXPECT_EQ(game.player(1)->state.hp, 100);
  EXPECT_FALSE(messages_of<server::Snapshot>(out, 0).back().snapshot.monsters[0].telegraph);
}

TEST_F(FightTest, ASwingHitsWhatIsInFrontAndADefeatGivesExperience) {
  only(MonsterKind::Slime);
  // The slime is on her left, so a swing to the right must miss.
  EXPECT_TRUE(monster_hits(events_of(swing_once({1, 0}), 0)).empty());

  const auto events = fight({-1, 0});
  const auto hits = monster_hits(events);
  ASSERT_FALSE(hits.empty());
  // Damage varies between 8 and 12 a hit, so a slime with 30 health falls after three or four
  // hits, well within the limit of fight().
  for (const auto& hit : hits) {
    EXPECT_EQ(hit.target, shared::Target(shared::target::Monster{100}));
    EXPECT_GE(hit.amount, 8);
    EXPECT_LE(hit.amount, 12);
  }
  ASSERT_EQ(events_of_kind<shared::event::Defeated>(events).size(), 1u);
  EXPECT_EQ(
      events_of_kind<shared::event::GainedXp>(events),
      (std::vector<shared::event::GainedXp>{{shared::target::Player{1}, 10, alice().state.pos}}));
  EXPECT_EQ(alice().sheet.xp, 10u);
}

TEST_F(FightTest, ADefeatedMonsterComesBackLaterWithANewId) {
  auto& slime = only(MonsterKind::Slime);
  // With 1 health left, the first hit is enough.
  slime.hp = 1;
  fight({-1, 0});
  EXPECT_TRUE(messages_of<server::Snapshot>(run(1), 0).back().snapshot.monsters.empty());
  // The wait is read from the game's own table, so the test follows when that value changes.
  const auto wait = dev_server::behaviour(MonsterKind::Slime).respawn;
  const auto back = messages_of<server::Snapshot>(run(wait), 0).back().snapshot.monsters;
  ASSERT_EQ(back.size(), 1u);
  EXPECT_NE(back[0].id, 100u);
  EXPECT_EQ(back[0].hp, 30);
}

TEST_F(FightTest, EnoughExperienceRaisesTheLevel) {
  only(MonsterKind::Slime).hp = 1;
  // 95 and the slime's 10 make 105. The level takes 100 of them, which leaves the 5 checked below.
  alice().sheet.xp = 95;
  game.receive(0, inputs_of({swing(++seq, {-1, 0})}));
  const auto out = run(1);
  EXPECT_EQ(
      events_of_kind<shared::event::LevelUp>(events_of(out, 0)),
      (std::vector<shared::event::LevelUp>{{shared::target::Player{1}, 2, alice().state.pos}}));
  // A single sheet must carry both the new level and the remaining experience.
  const auto sheets = messages_of<server::Character>(out, 0);
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(sheets[0].sheet.level, 2);
  EXPECT_EQ(sheets[0].sheet.xp, 5u);
  EXPECT_EQ(alice().state.level, 2);
  EXPECT_EQ(alice().state.max_hp, 110);
  // The level raises the maximum to 110 and also fills her health up to it.
  EXPECT_EQ(alice().state.hp, 110);
  EXPECT_EQ(messages_of<server::Roster>(out, 0).back().players.at(0).level, 2);
}

TEST_F(FightTest, RangedClassesShootAndTheShotHitsFurtherOn) {
  // The slime stands 124 units from Alice, so the arrow is still in the air after the first tick
  // and has to travel to hit.
  only(MonsterKind::Slime, {open_ground.x - 100, open_ground.y});
  alice().sheet.cls = shared::Class::Archer;
  // The class was changed on the sheet directly, so the player's state is brought in line before
  // the shot.
  dev_server::sync_state(alice());
  game.receive(0, inputs_of({swing(++seq, {-1, 0})}));
  auto out = run(1);
  const auto flying = messages_of<server::Snapshot>(out, 0).back().snapshot.shots;
  ASSERT_EQ(flying.size(), 1u);
  EXPECT_EQ(flying[0].kind, shared::ShotKind::Arrow);
  out = run(10);
  EXPECT_EQ(monster_hits(events_of(out, 0)).size(), 1u);
  EXPECT_TRUE(messages_of<server::Snapshot>(out, 0).back().snapshot.shots.empty());
}

TEST_F(FightTest, AFallenPlayerComesBackInTownWithFullHealth) {
  only(MonsterKind::Slime);
  alice().state.hp = 1;
  // The warning lands after 25 ticks, so 30 are enough for the fall, and she stays where she fell
  // for the position check.
  const auto events = events_of(run(30), 0);
  EXPECT_EQ(events_of_kind<shared::event::Defeated>(events),
            (std::vector<shared::event::Defeated>{{shared::target::Player{1}, alice().state.pos}}));
  EXPECT_FALSE(alice().alive());
  // The wait began at the fall, a few ticks before this call, so a full wait from here surely
  // covers it.
  run(dev_server::respawn_steps);
  EXPECT_EQ(alice().zone, dev_server::start_zone);
  EXPECT_EQ(alice().state.pos, game.start_point());
  EXPECT_EQ(alice().state.hp, 100);
}

TEST_F(FightTest, ABeatenBossIsRememberedAndCountsDownToItsReturn) {
  // One swing must beat the troll, since the countdown below is checked to the exact tick.
  only(MonsterKind::Troll).hp = 1;
  game.receive(0, inputs_of({swing(++seq, {-1, 0})}));
  const auto out = run(1);
  EXPECT_EQ(events_of_kind<shared::event::BossDefeated>(events_of(out, 0)).size(), 1u);
  EXPECT_EQ(alice().sheet.beaten_bosses, std::vector<MonsterKind>{MonsterKind::Troll});
  const auto countdowns = messages_of<server::Snapshot>(out, 0).back().snapshot.boss_countdowns;
  ASSERT_EQ(countdowns.size(), 1u);
  EXPECT_EQ(countdowns[0].kind, MonsterKind::Troll);
  EXPECT_EQ(countdowns[0].pos, open_ground);
  // One step of the wait has run in the tick of the defeat.
  EXPECT_EQ(countdowns[0].ticks_left, dev_server::behaviour(MonsterKind::Troll).respawn - 1);
}

TEST_F(FightTest, AFallLeavesSomeGoldWhereItHappenedUntilThePlayerComesBack) {
  only(MonsterKind::Slime);
  alice().state.hp = 1;
  alice().sheet.gold = 100;
  // Kept now, because coming back moves her to the town.
  const auto where = alice().state.pos;
  run(30);
  ASSERT_FALSE(alice().alive());
  // Of 100 gold she keeps 90; the other 10 lie where she fell.
  EXPECT_EQ(alice().sheet.gold, 90u);
  auto out = run(dev_server::respawn_steps);
  // Her snapshot tells her of the pile while she is in the town, so it carries the zone along with
  // the position.
  const auto pile = messages_of<server::Snapshot>(out, 0).back().snapshot.death_pile;
  EXPECT_EQ(pile, std::make_pair(greenfields, where));

  // With the slime gone, nothing can strike her while she collects the gold.
  game.zone(greenfields).monsters.clear();
  put(0, where);
  game.receive(0, inputs_of({walk(++seq, 0)}));
  out = run(1);
  EXPECT_EQ(alice().sheet.gold, 100u);
  EXPECT_EQ(events_of_kind<shared::event::PickedUp>(events_of(out, 0)),
            (std::vector<shared::event::PickedUp>{
                {shared::target::Player{1}, shared::ItemKind::Coins, 10, where}}));
  // Once collected, the pile is no longer shown.
  EXPECT_FALSE(only_snapshot(out, 0).death_pile);
}

}  // namespace
