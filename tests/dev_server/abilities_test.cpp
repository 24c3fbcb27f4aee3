// Abilities carried out by the dev server's game once the movement step lets them go off.
#include <gtest/gtest.h>

#include <functional>

#include "ability_effects.hpp"
#include "game_helpers.hpp"

namespace {

using namespace dev_server_test;
using dev_server::Monster;
using shared::Ability;
using shared::Class;
using shared::MonsterKind;

// A spot in zone 1, where abilities may be used. Distances in the tests below are measured from
// here.
const shared::Vec2 open_ground = shared::tile_centre(40, 16);

// Adds shortcuts to the session for a chosen class, hand-placed monsters and a single ability
// press, so a test can look at the effects of one tick.
struct AbilityTest : Session {
  // The sheet is changed before sync_state so that the sync works from the new level and class.
  // Clearing monsters and shots afterwards lets the tests count exactly what they cause.
  void become(Class cls) {
    alice().sheet.level = 10;
    alice().sheet.cls = cls;
    dev_server::sync_state(alice());
    put(1, open_ground);
    game.zone(1).monsters.clear();
    game.zone(1).shots.clear();
  }

  // Ids start at 100 plus the number already present, so after become the first monster is 100 and
  // the second 101. Don't keep the returned reference while adding more monsters, as the container
  // may move them.
  Monster& monster_at(shared::Vec2 pos, MonsterKind kind = MonsterKind::Bear) {
    auto& monsters = game.zone(1).monsters;
    monsters.push_back(
        Monster::spawn(static_cast<std::uint32_t>(100 + monsters.size()), {kind, pos}));
    return monsters.back();
  }

  // Slots are counted from 1. The default aim points along positive x at a distance of 100, and
  // the events returned are Alice's from the single tick that handles the input.
  std::vector<shared::GameEvent> use(std::uint8_t slot, shared::Vec2 towards = {1, 0},
                                     std::uint16_t distance = 100) {
    // The input stands still, so any movement comes from the ability. It needs a new sequence
    // number because the game ignores one it has already applied.
    auto input = walk(++seq, 0);
    input.ability = slot;
    input.aim = static_cast<std::uint16_t>(shared::aim_from_vector(towards));
    input.aim_dist = distance;
    game.receive(0, inputs_of({input}));
    return events_of(run(1), 0);
  }
};

TEST_F(AbilityTest, EachKindOfAbilityDoesItsWork) {
  const struct {
    const char* what;
    Class cls;
    std::uint8_t slot;
    // May be left empty when a row needs no preparation. The loop tests it first, since calling an
    // empty std::function throws.
    std::function<void(AbilityTest&)> setup;
    std::function<void(AbilityTest&, const std::vector<shared::GameEvent>&)> check;
  } cases[] = {
      {"whirlwind hurts what is around", Class::Berserker, 1,
       [](AbilityTest& t) {
         t.monster_at({open_ground.x + 30, open_ground.y});
         t.monster_at({open_ground.x + 200, open_ground.y});
       },
       [](AbilityTest& t, const auto& events) {
         const auto hits = events_of_kind<shared::event::Damaged>(events);
         // An ASSERT inside a lambda leaves only that lambda, so the loop carries on with the next
         // row. It still protects the indexing below.
         ASSERT_EQ(hits.size(), 1u);
         EXPECT_EQ(hits[0].target, shared::Target(shared::target::Monster{100}));
         // Bears start with 170 health: the one 30 units away must lose some, while the one 200
         // away must keep it all.
         EXPECT_LT(t.game.zone(1).monsters[0].hp, 170);
         EXPECT_EQ(t.game.zone(1).monsters[1].hp, 170);
       }},
      {"a bolt flies along the aim",
       Class::Cleric,
       2,
       {},
       [](AbilityTest& t, const auto&) {
         ASSERT_EQ(t.game.zone(1).shots.size(), 1u);
         EXPECT_EQ(t.game.zone(1).shots[0].kind, shared::ShotKind::Holy);
       }},
      {"a volley is five arrows",
       Class::Archer,
       1,
       {},
       [](AbilityTest& t, const auto&) { EXPECT_EQ(t.game.zone(1).shots.size(), 5u); }},
      {"heal mends the most hurt", Class::Cleric, 1,
       [](AbilityTest& t) { t.alice().state.hp = 20; },
       [](AbilityTest& t, const auto& events) {
         EXPECT_EQ(events_of_kind<shared::event::Healed>(events).size(), 1u);
         EXPECT_GT(t.alice().state.hp, 20);
       }},
      {"taunt guards and draws the monsters", Class::Guardian, 1,
       [](AbilityTest& t) {
         t.monster_at({open_ground.x + 100, open_ground.y});
       },
       [](AbilityTest& t, const auto&) {
         EXPECT_EQ(t.alice().state.guard_pct, dev_server::taunt_guard_percent);
         EXPECT_GT(t.alice().state.guard, 0);
         EXPECT_EQ(t.game.zone(1).monsters[0].target, t.alice().id);
       }},
      {"rage",
       Class::Berserker,
       2,
       {},
       [](AbilityTest& t, const auto&) { EXPECT_GT(t.alice().state.rage, 0); }},
      {"a lullaby puts monsters to sleep", Class::Bard, 1,
       [](AbilityTest& t) {
         t.monster_at({open_ground.x + 40, open_ground.y});
       },
       [](AbilityTest& t, const auto&) { EXPECT_GT(t.game.zone(1).monsters[0].asleep, 0); }},
      {"song of stone shields",
       Class::Bard,
       2,
       {},
       [](AbilityTest& t, const auto&) {
         EXPECT_GT(t.alice().state.stone, 0);
         EXPECT_GT(t.alice().state.stone_time, 0);
       }},
      {"blink jumps along the aim",
       Class::Wizard,
       2,
       {},
       [](AbilityTest& t, const auto& events) {
         EXPECT_EQ(events_of_kind<shared::event::Teleported>(events).size(), 1u);
         // The aim distance is 100, and the bound of 90 leaves some slack for where the jump ends.
         // Aiming along x must leave y as it was.
         EXPECT_GT(t.alice().state.pos.x, open_ground.x + 90);
         EXPECT_FLOAT_EQ(t.alice().state.pos.y, open_ground.y);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // gtest has already run SetUp once before the body; it is called again so that each row starts
    // from the session's setup, and the leave at the end of the row vacates slot 0 for the next.
    SetUp();
    become(c.cls);
    if (c.setup) c.setup(*this);
    const auto events = use(c.slot);
    const auto used = events_of_kind<shared::event::UsedAbility>(events);
    ASSERT_EQ(used.size(), 1u);
    // Slots count from 1 but the list from 0, hence the subtraction: slot 2 is entry 1.
    EXPECT_EQ(used[0].ability, *shared::ability_slots(c.cls, 0)[c.slot - 1]);
    c.check(*this, events);
    game.leave(0);
  }
}

TEST_F(AbilityTest, AnAbilityGoesOffOnlyWhenItsCooldownLetsIt) {
  become(Class::Berserker);
  EXPECT_EQ(events_of_kind<shared::event::UsedAbility>(use(2)).size(), 1u);
  // Comes one tick after the first use, while the cooldown is still running.
  EXPECT_TRUE(events_of_kind<shared::event::UsedAbility>(use(2)).empty());
  EXPECT_TRUE(events_of_kind<shared::event::UsedAbility>(use(3)).empty());
  become(Class::Adventurer);
  EXPECT_TRUE(events_of_kind<shared::event::UsedAbility>(use(1)).empty());
}

TEST_F(AbilityTest, NothingGoesOffInTown) {
  become(Class::Berserker);
  // Must follow become, which puts Alice in zone 1. The same class and slot work there, so the
  // town is what stops the ability.
  put(0, game.start_point());
  EXPECT_TRUE(events_of_kind<shared::event::UsedAbility>(use(2)).empty());
  EXPECT_EQ(alice().state.rage, 0);
}

TEST_F(AbilityTest, AGuardCutsTheDamageTaken) {
  become(Class::Guardian);
  // Sets the guard directly instead of using taunt, so the percentage is a fixed 60 whatever
  // taunt's own value is.
  alice().state.guard = 100;
  alice().state.guard_pct = 60;
  auto& slime = monster_at({open_ground.x + 20, open_ground.y}, MonsterKind::Slime);
  (void)slime;
  const auto events = events_of(run(30), 0);
  const auto hits = events_of_kind<shared::event::Damaged>(events);
  ASSERT_EQ(hits.size(), 1u);
  // 6 from the slam, 80% of it through a guardian's hide, 40% of that through the guard.
  EXPECT_EQ(hits[0].amount, 6 * 80 / 100 * 40 / 100);
}

}  // namespace
