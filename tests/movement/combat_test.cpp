/*
 * Pins down monster lookup and the geometry of attack telegraphs. A Telegraph joins a shape with
 * an origin and a direction, and hits() tells whether a round target touches it, while fan_dirs()
 * gives the blade directions that a fan is tested along. The numbers sit right at the edges, so
 * changing a comparison from strict to inclusive, or the reverse, shows up here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "shared/combat.hpp"

using shared::MonsterKind;
using shared::Telegraph;
using shared::Vec2;
namespace shape = shared::shape;

namespace {

TEST(MonsterKind, FromKeyMatchesExactly) {
  EXPECT_EQ(MonsterKind::from_key("troll"), MonsterKind::Troll);
  EXPECT_EQ(MonsterKind::from_key("frost_crystal"), MonsterKind::FrostCrystal);
  EXPECT_EQ(MonsterKind::from_key("slime"), MonsterKind::Slime);
  EXPECT_EQ(MonsterKind::from_key("Troll"), std::nullopt);
  EXPECT_EQ(MonsterKind::from_key("troll "), std::nullopt);
  EXPECT_EQ(MonsterKind::from_key(""), std::nullopt);
}

TEST(MonsterKind, OnlyTheThreeBossesAreBossesAndTheCrystalHasNoLetter) {
  for (std::uint32_t i = 0; i < MonsterKind::count; ++i) {
    const MonsterKind kind(static_cast<MonsterKind::Value>(i));
    const bool boss = kind == MonsterKind::Troll || kind == MonsterKind::BoneDragon ||
                      kind == MonsterKind::FrostGiant;
    EXPECT_EQ(kind.is_boss(), boss) << kind.key();
    // Each key must lead back to its own kind, which also catches two kinds sharing a key.
    EXPECT_EQ(MonsterKind::from_key(kind.key()), kind);
  }
  EXPECT_EQ(MonsterKind::from_letter('T'), MonsterKind::Troll);
  // The crystal stores '\0' to mean no letter, so looking that character up must find nothing and
  // not the crystal.
  EXPECT_EQ(MonsterKind::from_letter('\0'), std::nullopt);
  EXPECT_EQ(monster_info(MonsterKind::FrostCrystal).letter, '\0');
  EXPECT_TRUE(MonsterKind(MonsterKind::FrostCrystal).attacks().empty());
  EXPECT_EQ(MonsterKind(MonsterKind::FrostGiant).attacks().back(), "Avalanche");
}

// With the origin at zero and the direction along +x, x is the distance ahead and y the distance
// to the side, which keeps the expected edges easy to work out.
Telegraph along_x(shared::AttackShape s) { return {s, {0, 0}, {1, 0}, 0.0f}; }

// The target is a circle with centre p and radius r.
struct HitCase {
  const char* name;
  Telegraph t;
  Vec2 p;
  float r;
  bool hit;
};

TEST(Telegraph, HitsUseTheExactComparisons) {
  const auto circle = along_x(shape::Circle{50});
  const auto line = along_x(shape::Line{100, 8});
  const auto cone = along_x(shape::Cone{100, 0.5f});
  const auto ring = along_x(shape::Ring{40, 80});
  const Telegraph cone_up{shape::Cone{100, 0.1f}, {10, 10}, {0, -1}, 0.0f};
  // The target's radius widens the shape, and merely touching the outer edge is a miss: a circle
  // of 50 against a radius of 10 hits at 59.9 and misses at 60. The line reaches 8 + 10 = 18 to
  // the side. At distance 50 the radius adds about 0.2 to the cone's half angle of 0.5, so 0.61
  // hits and 0.785 misses. A target covering the apex is hit even from behind, and there touching
  // counts: distance 10, radius 10.
  const HitCase cases[] = {
      {"circle just inside", circle, {59.9f, 0}, 10, true},
      {"circle at the edge", circle, {0, 60}, 10, false},
      {"circle from a moved origin",
       {shape::Circle{5}, {100, 100}, {1, 0}, 0},
       {104, 104},
       0,
       false},
      {"line behind the start", line, {-9.9f, 0}, 10, true},
      {"line at the start's edge", line, {-10, 0}, 10, false},
      {"line beside", line, {50, 17.9f}, 10, true},
      {"line at the side's edge", line, {50, -18}, 10, false},
      {"line beyond the end", line, {110, 0}, 10, false},
      {"line just before the end", line, {109.9f, 0}, 10, true},
      {"cone ahead", cone, {50, 0}, 10, true},
      {"cone at 35 degrees", cone, {50 * std::cos(0.61f), 50 * std::sin(0.61f)}, 10, true},
      {"cone at 45 degrees", cone, {50 * std::cos(0.785f), 50 * std::sin(0.785f)}, 10, false},
      {"cone out of reach", cone, {110, 0}, 10, false},
      {"cone behind", cone, {-50, 0}, 10, false},
      {"cone over the apex", cone_up, {10, 20}, 10, true},
      {"cone apex inside the target", cone_up, {15, 15}, 8, true},
      {"ring hole", ring, {25, 0}, 10, false},
      {"ring inner edge", ring, {0, 35}, 10, true},
      {"ring outer edge", ring, {-90, 0}, 10, false},
      {"ring touching outside", ring, {-89.9f, 0}, 10, true},
  };
  for (const auto& c : cases) EXPECT_EQ(c.t.hits(c.p.x, c.p.y, c.r), c.hit) << c.name;
}

void expect_dirs(const std::vector<Vec2>& got, const std::vector<Vec2>& expected) {
  // Stops before the loop if the sizes differ, since the loop indexes both lists by the length of
  // one.
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].x, expected[i].x, 1e-6f) << i;
    EXPECT_NEAR(got[i].y, expected[i].y, 1e-6f) << i;
  }
}

TEST(Telegraph, FanBladesSpreadEvenly) {
  const float h = std::numbers::sqrt2_v<float> / 2;
  const float pi = std::numbers::pi_v<float>;
  // Three blades over a quarter turn stand at -45, 0 and 45 degrees, with both ends of the spread
  // used.
  expect_dirs(along_x(shape::Fan{100, 8, 3, pi / 2}).fan_dirs(), {{h, -h}, {1, 0}, {h, h}});
  // A full turn is divided by the number of blades, 360 / 4 = 90 degrees, starting at dir. Using
  // both ends as above would lay the first and last blade on top of each other.
  expect_dirs(along_x(shape::Fan{100, 8, 4, 2 * pi}).fan_dirs(),
              {{1, 0}, {0, 1}, {-1, 0}, {0, -1}});
  // One blade, or none asked for, points along `dir` whatever the spread.
  const Telegraph one{shape::Fan{100, 8, 0, 1.0f}, {}, {0.6f, 0.8f}, 0};
  EXPECT_EQ(one.fan_dirs(), (std::vector<Vec2>{{0.6f, 0.8f}}));
  // A shape without blades gives its plain direction.
  EXPECT_EQ(along_x(shape::Ring{1, 2}).fan_dirs(), (std::vector<Vec2>{{1, 0}}));
  // The first blade turns by exactly -spread / 2.
  const float spread = 1.3f;
  const Vec2 first = along_x(shape::Fan{100, 8, 5, spread}).fan_dirs().front();
  // Compared exactly, unlike the directions above, so the angle has to be computed in float in
  // this same way.
  EXPECT_EQ(first.x, std::cos(spread * -0.5f));
  EXPECT_EQ(first.y, std::sin(spread * -0.5f));
}

TEST(Telegraph, FanHitsAlongAnyBladeOnly) {
  const float pi = std::numbers::pi_v<float>;
  // A blade reaches 5 + 1 = 6 to the side for this target. (40, 40) lies on the 45-degree blade,
  // while (50, 22) is 22 from the middle blade and about 20 from the upper one, so it falls
  // between them.
  const auto fan = along_x(shape::Fan{100, 5, 3, pi / 2});
  EXPECT_TRUE(fan.hits(50, 0, 1));
  EXPECT_TRUE(fan.hits(40, 40, 1));
  EXPECT_TRUE(fan.hits(40, -40, 1));
  EXPECT_FALSE(fan.hits(50, 22, 1));
  EXPECT_FALSE(fan.hits(-40, 0, 1));
  const auto star = along_x(shape::Fan{60, 4, 4, 2 * pi});
  EXPECT_TRUE(star.hits(-50, 0, 1));
  EXPECT_TRUE(star.hits(0, 50, 1));
  // Between two blades of the star, 30 away from both, where 4 + 1 = 5 is the limit.
  EXPECT_FALSE(star.hits(30, 30, 1));
}

TEST(Telegraph, SweepIsAConeOfHalfItsAngle) {
  // The sweep's angle of 1.0 is the full width and the cone's 0.5 is the half, so both cover the
  // same area. The remaining sweep number, 30, must not affect hits().
  const Telegraph sweep{shape::Sweep{120, 30, 1.0f}, {5, -5}, {0.6f, 0.8f}, 0.5f};
  const Telegraph cone{shape::Cone{120, 0.5f}, {5, -5}, {0.6f, 0.8f}, 0.5f};
  int hits = 0;
  for (float x = -140; x <= 140; x += 7) {
    for (float y = -140; y <= 140; y += 7) {
      EXPECT_EQ(sweep.hits(x, y, 6), cone.hits(x, y, 6)) << x << "," << y;
      hits += sweep.hits(x, y, 6);
    }
  }
  // Two shapes that never hit would agree everywhere, so some of the 41 x 41 grid points must be
  // real hits.
  EXPECT_GT(hits, 50);
}

}  // namespace
