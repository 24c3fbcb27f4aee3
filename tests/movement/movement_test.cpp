/*
 * Steps a player through small text-drawn maps and checks where it ends up, along with facing,
 * aim, attack cycle, dash, timers and ability cooldowns. Helpers at the top build the maps, a
 * living player and the inputs, and recompute the movement in plain float arithmetic, so table
 * positions can be compared exactly and not within a tolerance. Tests then call
 * shared::step_player once per simulation step, which changes the PlayerState in place, so
 * outcomes depend on the calls that went before. The maps are const and shared between tests,
 * while players are made afresh.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "shared/map.hpp"
#include "shared/movement.hpp"

using shared::Ability;
using shared::Class;
using shared::Facing;
using shared::Input;
using shared::Map;
using shared::PlayerState;
using shared::Vec2;

namespace {

std::string grid(int cols, int rows, char fill) {
  std::string out;
  for (int r = 0; r < rows; ++r) out += std::string(cols, fill) + "\n";
  return out;
}

// 24 x 16 tiles of ground; a second map with a wall column at x 256..288, and an ice field.
const Map& open_map() {
  // A function-local static is parsed on the first call and then shared, so the returned reference
  // stays valid for the tests that point to it.
  static const Map map = Map::parse(grid(24, 16, '.'));
  return map;
}
const Map& wall_map() {
  static const Map map = [] {
    std::string g;
    // Eight ground tiles come before the wall. With 32 units to a tile, column 8 starts at 8 * 32
    // = 256, the face that the wall cases pass to advance_to_face.
    for (int r = 0; r < 16; ++r) g += "........#" + std::string(15, '.') + "\n";
    return Map::parse(g);
  }();
  return map;
}
const Map& ice_map() {
  static const Map map = Map::parse(grid(24, 16, 'i'));
  return map;
}
// Ground up to x 224, ice beyond.
const Map& ice_edge_map() {
  static const Map map = [] {
    std::string g;
    for (int r = 0; r < 16; ++r) g += std::string(7, '.') + std::string(17, 'i') + "\n";
    return Map::parse(g);
  }();
  return map;
}

// hp has to be above zero, since step_player holds a dead player in place. The default position
// lies on the open side of the wall map, 56 units left of the wall face.
PlayerState alive(Vec2 pos = {200, 200}) {
  PlayerState s;
  s.hp = 100;
  s.max_hp = 100;
  s.cls = Class::Guardian;
  s.pos = pos;
  return s;
}

// The casts limit dx and dy to -128..127. One walk case passes 100 and -128 to show that the size
// of a key value doesn't matter, just its sign.
Input keys(int dx, int dy) {
  Input in;
  in.dx = static_cast<std::int8_t>(dx);
  in.dy = static_cast<std::int8_t>(dy);
  return in;
}

// The formulas of the step, written out: speed in units per second, one step's length.
float walk_step(float percent, bool slowed) {
  // At 100 percent this gives 150 units per second, or about 5 units in a step of a thirtieth of a
  // second; slowing halves that to 2.5. Keep the order of the operations: regrouping them can
  // change the last bit and break the exact comparisons.
  float speed = percent * 150.0f / 100.0f;
  if (slowed) speed = speed * 50.0f / 100.0f;
  return speed * 0.033333335f;
}
const float diagonal = 1.0f / std::sqrt(2.0f);

// Adds one step at a time instead of computing from + step * n, because a position is rounded
// after each addition and the exact comparisons need the same rounding. A negative step goes left
// or up.
float advance(float from, float step, int n) {
  for (int i = 0; i < n; ++i) from = from + step;
  return from;
}
// On ice each step blends into the last one actually moved.
float advance_on_ice(float from, float step, int n) {
  // Starts from standing. With a step of 5 the first move is 5 * 0.07 = 0.35 and the second is
  // 0.35 + 4.65 * 0.07 = 0.6755, creeping towards 5. The last move is taken as the difference of
  // the rounded positions, so it can differ slightly from the blended value.
  float moved = 0.0f;
  for (int i = 0; i < n; ++i) {
    const float to = from + (moved + (step - moved) * 0.07f);
    moved = to - from;
    from = to;
  }
  return from;
}
// Walking towards a wall face at `face`: the farthest point whose box still clears it.
float advance_to_face(float from, float step, float face) {
  // The box reaches just under 10 units from its centre. From 200 with steps of 5 towards 256, 240
  // still allows a step (254.999 < 256) but 245 does not, so the result is 245: a blocked step is
  // dropped whole, not shortened to touch the wall. The step must be positive, or the loop would
  // not end.
  const float e = 10.0f - 0.001f;
  while (from + step + e < face) from = from + step;
  return from;
}

// y grows downwards, so {0, -5} is Up. A small sideways part, such as 0.3 against 1, is ignored
// instead of giving a diagonal. A zero vector falls back to Down, and a NaN component behaves like
// zero.
TEST(Facing, FromVectorHasADeadZoneAroundTheAxes) {
  const struct {
    Vec2 v;
    Facing expected;
  } cases[] = {
      {{0.3f, 1}, Facing::Down},   {{1, 1}, Facing::DownRight}, {{0, 0}, Facing::Down},
      {{-1, -0.1f}, Facing::Left}, {{0, -5}, Facing::Up},       {{-0.3f, -1}, Facing::Up},
      {{-2, 2}, Facing::DownLeft}, {{1, -1}, Facing::UpRight},  {{-1, -1}, Facing::UpLeft},
      {{NAN, 1}, Facing::Down},    {{100, 0}, Facing::Right},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Facing::from_vector(c.v), c.expected) << c.v.x << "," << c.v.y;
  }
}

// A whole turn is 65536 units, starting at right and running through down, left and up, so a
// quarter turn is 16384 and the diagonal {1, 1} is 8192. A NaN component gives angle 0.
TEST(Aim, FromVectorGivesQuarterTurnsOnTheAxes) {
  EXPECT_EQ(shared::aim_from_vector({1, 0}), 0u);
  EXPECT_EQ(shared::aim_from_vector({0, 1}), 16384u);
  EXPECT_EQ(shared::aim_from_vector({-1, 0}), 32768u);
  EXPECT_EQ(shared::aim_from_vector({0, -1}), 49152u);
  EXPECT_EQ(shared::aim_from_vector({1, 1}), 8192u);
  EXPECT_EQ(shared::aim_from_vector({NAN, 1}), 0u);
  // Just below a whole turn rounds up to 65536, whose low 16 bits are 0.
  EXPECT_EQ(shared::aim_from_vector({1, -1e-9f}) & 0xffffu, 0u);
}

TEST(Aim, DirectionOfAnAngleIsItsCosineAndSine) {
  EXPECT_EQ(shared::aim_direction(0), (Vec2{1, 0}));
  const Vec2 down = shared::aim_direction(16384);
  // The float nearest to a quarter turn has a cosine that is tiny but not zero, so x is compared
  // with std::cos of that float and not with 0.
  EXPECT_EQ(down.x, std::cos(1.5707964f));
  EXPECT_EQ(down.y, 1.0f);
  EXPECT_EQ(Facing::from_vector(shared::aim_direction(40960)), Facing::UpLeft);
}

// The first two slots come with the class; bit 0 of the second argument opens the third slot and
// bit 1 the fourth. They are independent: with 2 the Wizard has a fourth ability while the third
// stays empty. The Adventurer has none, whatever the bits.
TEST(Abilities, SlotsFollowTheClassAndTheUnlockBits) {
  using Slots = std::array<std::optional<Ability>, 4>;
  EXPECT_EQ(shared::ability_slots(Class::Adventurer, 3), Slots{});
  EXPECT_EQ(shared::ability_slots(Class::Guardian, 0),
            (Slots{Ability::Taunt, Ability::ShieldBash, std::nullopt, std::nullopt}));
  EXPECT_EQ(shared::ability_slots(Class::Wizard, 2),
            (Slots{Ability::FrostNova, Ability::Blink, std::nullopt, Ability::Meteor}));
  EXPECT_EQ(
      shared::ability_slots(Class::Bard, 3),
      (Slots{Ability::Lullaby, Ability::SongOfStone, Ability::SongOfCourage, Ability::Crescendo}));
}

// The cut is a percentage: Rally's 750 steps with a cut of 10 become 750 * 90 / 100 = 675. From 60
// upwards the result stays at 300, so even 255 can't bring the cooldown to zero or below.
TEST(Abilities, CooldownReductionIsCappedAtSixtyPercent) {
  PlayerState s = alive();
  const struct {
    std::uint8_t cut;
    Ability ability;
    std::uint16_t expected;
  } cases[] = {
      {0, Ability::Rally, 750},   {10, Ability::Rally, 675}, {60, Ability::Rally, 300},
      {255, Ability::Rally, 300}, {33, Ability::Smite, 100}, {7, Ability::Volley, 167},
  };
  for (const auto& c : cases) {
    s.cooldown_cut = c.cut;
    EXPECT_EQ(shared::ability_cooldown(s, c.ability), c.expected) << int(c.cut);
  }
}

// Cases fill this by position, so the order of the fields matters and a new one belongs at the end
// with a default. The trailing defaults describe a player without bonuses or slowing who faces
// down.
struct WalkCase {
  const char* name;
  const Map* map;
  Input input;
  int steps;
  Vec2 expected;
  std::uint8_t move_speed = 0;
  std::uint16_t rage = 0;
  std::uint8_t rage_speed = 0;
  std::uint16_t slowed = 0;
  Facing facing = Facing::Down;
  Vec2 start{200, 200};
};

Input dash_with(int dx, int dy) {
  Input in = keys(dx, dy);
  in.dash = true;
  return in;
}

TEST(StepPlayer, WalksReachThePositionsOfTheFormulas) {
  const float base = walk_step(100, false);
  // A dash step covers 16 units along its direction, so on a diagonal each axis gets about 11.3. A
  // dash lasts six steps, which is why the dash cases advance by 16 six times.
  const float dash_diag = diagonal * 16.0f;
  const WalkCase cases[] = {
      {"straight right", &open_map(), keys(1, 0), 20, {advance(200, base, 20), 200}},
      {"straight up", &open_map(), keys(0, -1), 7, {200, advance(200, -base, 7)}},
      {"keys beyond one count as their sign",
       &open_map(),
       keys(100, -128),
       3,
       {advance(200, diagonal * 150.0f * 0.033333335f, 3),
        advance(200, -diagonal * 150.0f * 0.033333335f, 3)}},
      {"diagonal",
       &open_map(),
       keys(-1, 1),
       10,
       {advance(200, -(diagonal * 150.0f * 0.033333335f), 10),
        advance(200, diagonal * 150.0f * 0.033333335f, 10)}},
      {"speed bonus 20",
       &open_map(),
       keys(1, 0),
       10,
       {advance(200, walk_step(120, false), 10), 200},
       20},
      {"slowed",
       &open_map(),
       keys(-1, 0),
       10,
       {advance(200, -walk_step(100, true), 10), 200},
       0,
       0,
       0,
       50},
      {"slowed for the first three steps",
       &open_map(),
       keys(1, 0),
       10,
       {advance(advance(200, walk_step(100, true), 3), base, 7), 200},
       0,
       0,
       0,
       3},
      {"rage",
       &open_map(),
       keys(1, 0),
       10,
       {advance(200, walk_step(150, false), 10), 200},
       20,
       100,
       30},
      {"rage ended ignores its bonus",
       &open_map(),
       keys(1, 0),
       10,
       {advance(200, walk_step(120, false), 10), 200},
       20,
       0,
       30},
      {"slowed during rage",
       &open_map(),
       keys(0, 1),
       10,
       {200, advance(200, walk_step(150, true), 10)},
       20,
       100,
       30,
       50},
      {"ice from standing", &ice_map(), keys(1, 0), 20, {advance_on_ice(200, base, 20), 200}},
      {"into a wall", &wall_map(), keys(1, 0), 30, {advance_to_face(200, base, 256), 200}},
      {"diagonal into a wall slides along it",
       &wall_map(),
       keys(1, 1),
       30,
       {advance_to_face(200, diagonal * 150.0f * 0.033333335f, 256),
        advance(200, diagonal * 150.0f * 0.033333335f, 30)}},
      {"dash the way the player faces",
       &open_map(),
       dash_with(0, 0),
       10,
       {advance(200, 16, 6), 200},
       0,
       0,
       0,
       0,
       Facing::Right},
      {"dash along the held keys, then walk",
       &open_map(),
       dash_with(1, -1),
       8,
       {advance(advance(200, dash_diag, 6), diagonal * 150.0f * 0.033333335f, 2),
        advance(advance(200, -dash_diag, 6), -(diagonal * 150.0f * 0.033333335f), 2)}},
      {"dash ignores slowing",
       &open_map(),
       dash_with(0, 1),
       6,
       {200, advance(200, 16, 6)},
       0,
       0,
       0,
       50},
      {"dash into a wall", &wall_map(), dash_with(1, 0), 6, {advance_to_face(200, 16, 256), 200}},
  };
  for (const auto& c : cases) {
    PlayerState s = alive(c.start);
    s.move_speed = c.move_speed;
    s.rage = c.rage;
    s.rage_speed = c.rage_speed;
    s.slowed = c.slowed;
    s.facing = c.facing;
    // The same input is repeated for each step, so a dash case keeps asking for a dash. Its
    // cooldown outlasts the case, so it dashes once and then walks or stands. Timers such as
    // `slowed` count down meanwhile: a value of 3 slows exactly three steps.
    for (int i = 0; i < c.steps; ++i) shared::step_player(s, c.input, *c.map);
    EXPECT_EQ(s.pos, c.expected) << c.name << ": got " << s.pos.x << "," << s.pos.y;
  }
}

TEST(StepPlayer, DiagonalAtBaseSpeedIsAsFastAsStraight) {
  PlayerState s = alive();
  shared::step_player(s, keys(1, 1), open_map());
  // 150 / 30 is 5 units per step, split over two axes as 5 / sqrt(2), about 3.536 on each.
  EXPECT_NEAR(s.moved.x, 150.0 / 30.0 / std::sqrt(2.0), 1e-5);
  EXPECT_EQ(s.moved.x, s.moved.y);
  PlayerState fast = alive();
  fast.move_speed = 20;
  shared::step_player(fast, keys(-1, 0), open_map());
  EXPECT_NEAR(fast.moved.x * 30.0f, -180.0f, 1e-4);
  EXPECT_EQ(fast.facing, Facing::Left);
}

// On ice a step moves by the previous motion plus 7 percent of the difference to the wanted one.
// `moved` carries that motion from step to step, so the test can overwrite it to set up any
// earlier speed.
TEST(StepPlayer, IceKeepsMostOfThePreviousMotion) {
  PlayerState s = alive();
  shared::step_player(s, keys(1, 0), ice_map());
  EXPECT_EQ(s.pos.x, 200.0f + walk_step(100, false) * 0.07f);
  EXPECT_NEAR(s.moved.x, 0.35f, 1e-4f);
  // Letting go keeps 93 percent of the last step.
  s.moved = {4.0f, -2.0f};
  const Vec2 before = s.pos;
  shared::step_player(s, keys(0, 0), ice_map());
  EXPECT_EQ(s.pos, (Vec2{before.x + (4.0f + (0.0f - 4.0f) * 0.07f),
                         before.y + (-2.0f + (0.0f - -2.0f) * 0.07f)}));
  // Ice counts where the player stands before the step: stepping onto it is a full step.
  PlayerState onto = alive({220, 200});
  shared::step_player(onto, keys(1, 0), ice_edge_map());
  const float on_ice = 220.0f + walk_step(100, false);
  EXPECT_EQ(onto.pos.x, on_ice);
  // The motion is derived from the positions, because that rounded difference is what the next
  // step blends from; walk_step itself could be off in the last bits.
  const float m = on_ice - 220.0f;
  shared::step_player(onto, keys(0, 0), ice_edge_map());
  EXPECT_EQ(onto.pos.x, on_ice + (m + (0.0f - m) * 0.07f));
}

TEST(StepPlayer, BuildIsNotContractedIntoFusedMultiplyAdd) {
  // The ice blend is a multiply then an add: rounded twice it differs from one fused rounding.
  PlayerState s = alive({80, 80});
  s.moved = {9.75f, 0};
  shared::step_player(s, keys(1, 0), ice_map());
  const float step = walk_step(100, false);
  // volatile makes the product get stored as a rounded float before the addition, so the test's
  // own arithmetic can't be fused either.
  volatile float product = (step - 9.75f) * 0.07f;
  const float separate = 9.75f + product;
  // One rounding of the exact sum, as a fused multiply-add gives it. Worked out in double (the
  // product of two floats is exact there), since MinGW's fmaf rounds twice.
  const float fused =
      static_cast<float>(static_cast<double>(step - 9.75f) * static_cast<double>(0.07f) + 9.75);
  // Guards the choice of numbers: if both ways gave the same float, the checks below could not
  // tell them apart.
  ASSERT_NE(separate, fused);
  EXPECT_EQ(s.pos.x, 80.0f + separate);
  EXPECT_NE(s.pos.x, 80.0f + fused);
}

// The swing counter drops by one before the attack is considered, so 0 and 1 both allow a start
// and 2 becomes 1 and refuses. A start sets the full cycle, 12 here, and takes over aim and
// facing; a refused attack leaves both alone.
TEST(StepPlayer, AttackStartsOnlyNearTheEndOfTheCycle) {
  for (const std::uint8_t swing : {0, 1, 2, 5}) {
    PlayerState s = alive();
    s.swing = swing;
    Input in = keys(0, 0);
    in.attack = true;
    in.aim = 32768;
    const bool started = shared::step_player(s, in, open_map());
    EXPECT_EQ(started, swing < 2) << int(swing);
    EXPECT_EQ(s.swing, swing < 2 ? 12 : swing - 1) << int(swing);
    EXPECT_EQ(s.aim, swing < 2 ? 32768 : 0) << int(swing);
    EXPECT_EQ(s.facing, swing < 2 ? Facing::Left : Facing::Down) << int(swing);
  }
}

// The cycle is the class's length divided by the speed factor and rounded down: 12 * 100 / 150 =
// 8. A shortened cycle begins partway in, so progress starts at (12 - 8) / 6 = 4/6. At speed 255
// the cycle is 3 and progress 9/6, past the end of the swing, so `swinging` is false at once.
TEST(StepPlayer, AttackCycleShortensWithAttackSpeed) {
  const struct {
    Class cls;
    std::uint8_t attack_speed;
    std::uint8_t cycle;
    bool swinging;
    float progress;
  } cases[] = {
      {Class::Adventurer, 0, 12, true, 0.0f},        {Class::Adventurer, 50, 8, true, 4.0f / 6.0f},
      {Class::Berserker, 20, 10, true, 2.0f / 6.0f}, {Class::Archer, 0, 14, true, 0.0f},
      {Class::Bard, 40, 10, true, 4.0f / 6.0f},      {Class::Guardian, 255, 3, false, 9.0f / 6.0f},
  };
  for (const auto& c : cases) {
    PlayerState s = alive();
    s.cls = c.cls;
    s.attack_speed = c.attack_speed;
    Input in = keys(0, 0);
    in.attack = true;
    ASSERT_TRUE(shared::step_player(s, in, open_map()));
    EXPECT_EQ(s.swing, c.cycle);
    const auto progress = s.swing_progress();
    EXPECT_EQ(progress.swinging, c.swinging) << int(c.cls) << " " << int(c.attack_speed);
    EXPECT_EQ(progress.progress, c.progress) << int(c.cls) << " " << int(c.attack_speed);
  }
}

// The down key is held throughout, yet the attack's facing wins in the starting step and the five
// after it. The seventh step turns the player to the keys again.
TEST(StepPlayer, FacingHoldsDuringTheFirstSixStepsOfAnAttack) {
  PlayerState s = alive();
  Input in = keys(0, 1);
  in.attack = true;  // aim 0 points right
  shared::step_player(s, in, open_map());
  EXPECT_EQ(s.facing, Facing::Right);
  in.attack = false;
  for (int step = 1; step < 6; ++step) {
    shared::step_player(s, in, open_map());
    EXPECT_EQ(s.facing, Facing::Right) << step;
  }
  shared::step_player(s, in, open_map());
  EXPECT_EQ(s.facing, Facing::Down);
}

TEST(StepPlayer, DashStoresHalfItsMotionAndWaitsThirtySteps) {
  PlayerState s = alive();
  s.facing = Facing::Left;
  const Input dash = dash_with(0, 0);
  shared::step_player(s, dash, open_map());
  EXPECT_EQ(s.pos, (Vec2{184, 200}));
  EXPECT_EQ(s.moved, (Vec2{-8, 0}));
  EXPECT_EQ(s.dash, 5);
  EXPECT_EQ(s.dash_cd, 30);
  // Keys, attacks and abilities are ignored while dashing.
  Input busy = keys(1, 1);
  busy.attack = true;
  busy.ability = 1;
  EXPECT_FALSE(shared::step_player(s, busy, open_map()));
  EXPECT_EQ(s.pos, (Vec2{168, 200}));
  EXPECT_EQ(s.swing, 0);
  EXPECT_EQ(s.cooldowns[0], 0);
  // The dash covers six steps in all, 6 * 16 = 96 units, and ends at 104. The stored half motion
  // does not carry the player on, as ground ignores the previous motion. The cooldown counts down
  // before it is tested, so it reads 1 at step 29 and refuses, then 0 at step 30.
  for (int step = 2; step < 29; ++step) shared::step_player(s, keys(0, 0), open_map());
  EXPECT_EQ(s.pos, (Vec2{104, 200}));
  shared::step_player(s, dash, open_map());  // 29 steps after the start
  EXPECT_EQ(s.dash, 0);
  EXPECT_EQ(s.pos, (Vec2{104, 200}));
  shared::step_player(s, dash, open_map());  // 30 steps after
  EXPECT_EQ(s.dash, 5);
  EXPECT_EQ(s.pos, (Vec2{88, 200}));
}

TEST(StepPlayer, AttackAndDashCanStartInTheSameStep) {
  PlayerState s = alive();
  Input in = dash_with(0, -1);
  in.attack = true;
  in.aim = 16384;
  EXPECT_TRUE(shared::step_player(s, in, open_map()));
  EXPECT_EQ(s.swing, 12);
  // The dash takes the keys' direction, replacing the attack's facing.
  EXPECT_EQ(s.facing, Facing::Up);
  EXPECT_EQ(s.pos, (Vec2{200, 184}));
}

TEST(StepPlayer, DeadOrSleepingPlayersAreHeldAndTheirDashCancelled) {
  for (const bool dead : {true, false}) {
    PlayerState s = alive();
    if (dead) {
      s.hp = 0;
    } else {
      s.asleep = 2;
    }
    s.dash = 3;
    s.moved = {5, 5};
    s.swing = 4;
    s.dash_cd = 10;
    s.slowed = 1;
    s.potion_wait = 7;
    // The zero entry checks that a finished cooldown stays at zero; an unsigned value counted down
    // further would wrap to 65535.
    s.cooldowns = {1, 0, 9, 2};
    Input in = dash_with(1, 0);
    in.attack = true;
    EXPECT_FALSE(shared::step_player(s, in, open_map()));
    EXPECT_EQ(s.pos, (Vec2{200, 200}));
    EXPECT_EQ(s.moved, (Vec2{}));
    EXPECT_EQ(s.dash, 0);
    EXPECT_EQ(s.asleep, dead ? 0 : 1);
    // The timers still run.
    EXPECT_EQ(s.swing, 3);
    EXPECT_EQ(s.dash_cd, 9);
    EXPECT_EQ(s.slowed, 0);
    EXPECT_EQ(s.potion_wait, 6);
    EXPECT_EQ(s.cooldowns, (std::array<std::uint16_t, 4>{0, 0, 8, 1}));
  }
  PlayerState woken = alive();
  // The step that counts `asleep` from 1 to 0 still holds the player; movement returns one step
  // later.
  woken.asleep = 1;
  shared::step_player(woken, keys(1, 0), open_map());
  EXPECT_EQ(woken.pos.x, 200.0f);
  shared::step_player(woken, keys(1, 0), open_map());
  EXPECT_EQ(woken.pos.x, 200.0f + walk_step(100, false));
}

// Slots are numbered from 1 in the input and from 0 in `cooldowns`. The cooldown counts down
// first, so a remaining 1 reaches 0 and the ability fires, while 2 becomes 1 and refuses.
TEST(StepPlayer, AbilityStartsItsSlotCooldownAndCopiesTheAim) {
  const struct {
    const char* name;
    Class cls;
    std::uint8_t big;
    std::uint8_t slot;
    std::uint16_t running;  // the slot's cooldown before the step
    std::uint16_t expected;
  } cases[] = {
      {"first slot", Class::Guardian, 0, 1, 0, 300},
      {"second slot", Class::Cleric, 0, 2, 0, 150},
      {"slot just recharged", Class::Archer, 0, 2, 1, 180},
      {"slot still recharging", Class::Archer, 0, 2, 2, 1},
      {"locked third slot", Class::Wizard, 2, 3, 0, 0},
      {"unlocked third slot", Class::Wizard, 1, 3, 0, 240},
      {"unlocked fourth slot", Class::Berserker, 2, 4, 0, 240},
      {"adventurer", Class::Adventurer, 3, 1, 0, 0},
  };
  for (const auto& c : cases) {
    PlayerState s = alive();
    s.cls = c.cls;
    s.big_abilities = c.big;
    s.cooldowns[c.slot - 1] = c.running;
    Input in = keys(0, 0);
    in.ability = c.slot;
    in.aim = 1234;
    in.aim_dist = 99;
    shared::step_player(s, in, open_map());
    EXPECT_EQ(s.cooldowns[c.slot - 1], c.expected) << c.name;
    // An expected value of 0 or 1 is what a refused use leaves behind, so anything larger means
    // the ability fired and the aim was copied.
    const bool used = c.expected > 1;
    EXPECT_EQ(s.aim, used ? 1234 : 0) << c.name;
    EXPECT_EQ(s.aim_dist, used ? 99 : 0) << c.name;
  }
  PlayerState s = alive();
  Input none = keys(0, 0);
  // One past the last slot: the request has to be ignored without touching a cooldown.
  none.ability = 5;
  shared::step_player(s, none, open_map());
  EXPECT_EQ(s.cooldowns, (std::array<std::uint16_t, 4>{}));
}

}  // namespace
