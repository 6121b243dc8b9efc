#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "foundations/angles.h"
#include "foundations/geometry.h"

using namespace kvt;

namespace {

// Smallest difference between two azimuths, in radians.
double azimuthGap(double a, double b) { return std::abs(std::remainder(a - b, kTwoPi)); }

// Distance of p from the line through l (point and azimuth), by the cross product.
double distFromLine(const tPointBear& l, const coor_2& p) {
  return std::abs(-(p.x - l.x) * std::sin(l.b) + (p.y - l.y) * std::cos(l.b));
}

TEST(Geometry, InverseCoor) {
  struct Case {
    coor_2 to;
    double s, a;
  } cases[] = {
      {{0, 0}, 0.0, 0.0},  // equal points
      {{1, 0}, 1.0, 0.0},
      {{0, 1}, 1.0, kPi / 2},
      {{-1, 0}, 1.0, kPi},
      {{0, -1}, 1.0, 1.5 * kPi},
      {{1, 1}, std::sqrt(2.0), kPi / 4},
      {{-3, -4}, 5.0, kPi + std::atan2(4.0, 3.0)},
  };
  for (const auto& c : cases) {
    const tdistance_azimuth r = inverseCoor({0, 0}, c.to);
    EXPECT_NEAR(r.distance, c.s, 1e-15) << c.to.x << "," << c.to.y;
    EXPECT_NEAR(r.azimuth, c.a, 1e-15) << c.to.x << "," << c.to.y;
  }
  // A hair's breadth west of north stays inside [0, 2π).
  for (double dy : {-1e-300, -1e-17, -0.0}) {
    const double a = inverseCoor({0, 0}, {1, dy}).azimuth;
    EXPECT_GE(a, 0.0);
    EXPECT_LT(a, kTwoPi);
    EXPECT_FALSE(std::signbit(a));
  }
}

TEST(Geometry, PolarInverseRoundTrip) {
  const coor_2 p{3512345.678, 512345.678};  // grid-sized coordinates
  for (int i = 0; i < 72; ++i) {
    const double a = i * kTwoPi / 72 + 0.001;
    for (double s : {0.01, 1.0, 1234.567, 25000.0}) {
      const coor_2 q = polarCoor(p, s, a);
      const tdistance_azimuth r = inverseCoor(p, q);
      EXPECT_NEAR(r.distance, s, 1e-9);
      EXPECT_NEAR(azimuthGap(r.azimuth, a), 0.0, 1e-9 / s + 1e-12);
      EXPECT_NEAR(pointDist(p, q), s, 1e-9);
    }
  }
}

TEST(Geometry, RotateAlongAcrossOffset) {
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> u(-1000, 1000), ang(0, kTwoPi);
  for (int i = 0; i < 200; ++i) {
    const coor_2 a{u(gen), u(gen)}, b{u(gen), u(gen)}, p{u(gen), u(gen)};
    const double theta = ang(gen);
    // Rotation keeps length and is undone by the opposite rotation.
    const coor_2 r = rotateXY(theta, p.x, p.y);
    const coor_2 back = rotateXY(-theta, r.x, r.y);
    EXPECT_NEAR(std::hypot(r.x, r.y), std::hypot(p.x, p.y), 1e-9);
    EXPECT_NEAR(back.x, p.x, 1e-9);
    EXPECT_NEAR(back.y, p.y, 1e-9);
    // Along and across are the legs of a right triangle over a→p.
    const double along = alongDist(a, p, theta), across = acrossDist(a, p, theta);
    EXPECT_GE(along, 0.0);
    EXPECT_GE(across, 0.0);
    EXPECT_NEAR(along * along + across * across, std::pow(pointDist(a, p), 2), 1e-6);
    // The signed offset agrees with the foot on the line a→b.
    const double ab = inverseCoor(a, b).azimuth;
    const TlineFoot f = footOnLine({a.x, a.y, ab}, p);
    EXPECT_NEAR(offsetFromLine(a, b, p), f.offset, 1e-8);
    EXPECT_NEAR(std::abs(f.offset), acrossDist(a, p, ab), 1e-8);
    EXPECT_NEAR(distFromLine({a.x, a.y, ab}, f.foot), 0.0, 1e-8);
    EXPECT_NEAR(pointDist(f.foot, p), std::abs(f.offset), 1e-8);
    EXPECT_NEAR(pointDist(a, f.foot), std::abs(f.along), 1e-8);
  }
  // Right of the direction of travel is positive: heading north, east is right.
  EXPECT_NEAR(offsetFromLine({0, 0}, {10, 0}, {5, 3}), 3.0, 1e-12);
  EXPECT_NEAR(offsetFromLine({0, 0}, {10, 0}, {5, -3}), -3.0, 1e-12);
  EXPECT_NEAR(footOnLine({0, 0, 0}, {-2, 3}).along, -2.0, 1e-12);
}

TEST(Geometry, PolygonAreaAndMore) {
  // North, east, south, back: clockwise on the map.
  const std::vector<coor_2> square = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  EXPECT_NEAR(polygonArea(square), 1.0, 1e-15);
  EXPECT_NEAR(polygonArea({square.rbegin(), square.rend()}), -1.0, 1e-15);
  // A triangle at grid-sized coordinates: ½·base·height exactly.
  const double x0 = 3512345.123, y0 = 512345.456;
  EXPECT_NEAR(polygonArea({{x0, y0}, {x0 + 300, y0}, {x0 + 120, y0 + 50}}), 7500.0, 1e-6);
  EXPECT_EQ(polygonArea({{0, 0}, {1, 1}}), 0.0);

  EXPECT_TRUE(insideEarth({6370999.0, 0, 0}));
  EXPECT_FALSE(insideEarth({6371000.0, 0, 0}));
  EXPECT_FALSE(insideEarth({4000000.0, 4000000.0, 4000000.0}));

  EXPECT_NEAR(distPrecision(true, 5, 5, 1000), 10.0, 1e-12);
  EXPECT_NEAR(distPrecision(false, 3, 4, 1000), 5.0, 1e-12);
  EXPECT_NEAR(distPrecision(false, 2, 1, 0), 2.0, 1e-12);
}

TEST(Geometry, LineIntersectionLiesOnBothLines) {
  std::mt19937 gen(11);
  std::uniform_real_distribution<double> u(-5000, 5000), ang(0, kTwoPi);
  std::vector<double> azimuths = {0.0, kPi / 2, kPi, 1.5 * kPi, kPi / 2 + 1e-10, 0.3};
  for (int i = 0; i < 30; ++i) azimuths.push_back(ang(gen));
  for (double b1 : azimuths) {
    for (double b2 : azimuths) {
      const tPointBear l1{u(gen), u(gen), b1}, l2{u(gen), u(gen), b2};
      coor_2 p;
      const bool parallel = std::abs(std::sin(b2 - b1)) < 1e-9;
      ASSERT_EQ(lineIntersect(l1, l2, p), !parallel) << b1 << " " << b2;
      if (parallel) continue;
      // Tolerance grows as the lines become glancing.
      const double tol = 1e-9 * 1e4 / std::abs(std::sin(b2 - b1));
      EXPECT_NEAR(distFromLine(l1, p), 0.0, tol);
      EXPECT_NEAR(distFromLine(l2, p), 0.0, tol);
    }
  }
  // Textbook case: from (0,0) at 45° and from (0,10) at 135° meet at (5,5).
  coor_2 p;
  ASSERT_TRUE(lineIntersect({0, 0, kPi / 4}, {0, 10, 0.75 * kPi}, p));
  EXPECT_NEAR(p.x, 5.0, 1e-12);
  EXPECT_NEAR(p.y, 5.0, 1e-12);
  // Due east from one point, due north from another.
  ASSERT_TRUE(lineIntersect({2, 0, kPi / 2}, {0, 7, 0.0}, p));
  EXPECT_NEAR(p.x, 2.0, 1e-12);
  EXPECT_NEAR(p.y, 7.0, 1e-12);
  EXPECT_FALSE(lineIntersect({0, 0, 0.3}, {5, 5, 0.3 + kPi}, p));
  EXPECT_FALSE(lineIntersect({0, 0, 0.3}, {5, 5, 0.3 + 1e-10}, p));
}

TEST(Geometry, CircleThroughThreePoints) {
  const coor_2 c{3512000.0, 512000.0};
  const double r = 850.0;
  const auto on = [&](double a) { return polarCoor(c, r, a); };
  coor_2 centre;
  double radius = 0;
  ASSERT_TRUE(circle3Points(on(0.1), on(0.2), on(0.25), centre, radius));
  EXPECT_NEAR(centre.x, c.x, 1e-5);
  EXPECT_NEAR(centre.y, c.y, 1e-5);
  EXPECT_NEAR(radius, r, 1e-5);
  EXPECT_FALSE(circle3Points({0, 0}, {1, 1}, {2, 2}, centre, radius));
  EXPECT_FALSE(circle3Points({0, 0}, {0, 0}, {2, 1}, centre, radius));
  EXPECT_FALSE(circle3Points({0, 0}, {500, 0.0001}, {1000, 0}, centre, radius));

  // Tangent: clockwise travel (azimuth from the centre growing) heads H + π/2.
  for (double a : {0.0, 1.0, 3.0, 5.5}) {
    EXPECT_NEAR(azimuthGap(threePointTangent(on(a - 0.1), on(a), on(a + 0.2)), a + kPi / 2), 0.0,
                1e-9);
    EXPECT_NEAR(azimuthGap(threePointTangent(on(a + 0.1), on(a), on(a - 0.2)), a - kPi / 2), 0.0,
                1e-9);
  }
  EXPECT_NEAR(threePointTangent({0, 0}, {1, 1}, {2, 2}), kPi / 4, 1e-15);
}

TEST(Geometry, DistanceIntersection) {
  const coor_2 a{1000, 2000}, b{1300, 2400};
  for (const coor_2& p : {coor_2{1500, 2100}, coor_2{900, 2600}, coor_2{1150, 2200.5}}) {
    const double da = pointDist(a, p), db = pointDist(b, p);
    coor_2 plus, minus;
    ASSERT_EQ(distanceIntersect(a, da, b, db, plus, minus), 2);
    for (const coor_2& q : {plus, minus}) {
      EXPECT_NEAR(pointDist(a, q), da, 1e-8);
      EXPECT_NEAR(pointDist(b, q), db, 1e-8);
    }
    EXPECT_GT(offsetFromLine(a, b, plus), 0.0);  // plus lies right of a→b
    EXPECT_LT(offsetFromLine(a, b, minus), 0.0);
    const coor_2& hit = offsetFromLine(a, b, p) > 0 ? plus : minus;
    EXPECT_NEAR(hit.x, p.x, 1e-7);
    EXPECT_NEAR(hit.y, p.y, 1e-7);
  }
  coor_2 plus, minus;
  EXPECT_EQ(distanceIntersect(a, 100, b, 100, plus, minus), 0);   // too far apart
  EXPECT_EQ(distanceIntersect(a, 1000, b, 100, plus, minus), 0);  // one inside the other
  EXPECT_EQ(distanceIntersect(a, 250, b, 250, plus, minus), 0);   // touching circles
  EXPECT_EQ(distanceIntersect(a, 10, a, 10, plus, minus), 0);     // same centre
  EXPECT_EQ(distanceIntersect(a, -10, b, 600, plus, minus), 0);
  ASSERT_EQ(distanceIntersect(a, 0, b, 500, plus, minus), 1);
  EXPECT_EQ(plus.x, a.x);
  ASSERT_EQ(distanceIntersect(a, 500, b, 0, plus, minus), 1);
  EXPECT_EQ(minus.y, b.y);
}

TEST(Geometry, ResectionFindsTheStation) {
  const coor_2 a{5000, 1000}, b{5600, 2200}, c{4700, 3100};
  const std::vector<coor_2> stations = {
      {4200, 2000}, {5100, 2000}, {6500, 3500}, {3000, 500}, {5300, 1900}};
  for (const coor_2& p : stations) {
    // Readings of a theodolite with an arbitrary orientation.
    for (double orient : {0.0, 1.234, 5.9}) {
      const auto reading = [&](const coor_2& t) {
        return normRadC(inverseCoor(p, t).azimuth - orient);
      };
      const double angleAB = reading(b) - reading(a);
      const double angleBC = reading(c) - reading(b);
      coor_2 q;
      ASSERT_TRUE(resection(a, b, c, angleAB, angleBC, q)) << p.x << "," << p.y;
      EXPECT_NEAR(q.x, p.x, 1e-6);
      EXPECT_NEAR(q.y, p.y, 1e-6);
    }
  }
  // A station on the circle through the three targets has no unique solution.
  coor_2 centre;
  double radius = 0;
  ASSERT_TRUE(circle3Points(a, b, c, centre, radius));
  const coor_2 onCircle = polarCoor(centre, radius, 4.0);
  const auto dir = [&](const coor_2& t) { return inverseCoor(onCircle, t).azimuth; };
  coor_2 q;
  EXPECT_FALSE(resection(a, b, c, dir(b) - dir(a), dir(c) - dir(b), q));
  // Zero or straight angles between targets.
  EXPECT_FALSE(resection(a, b, c, 0.0, 1.0, q));
  EXPECT_FALSE(resection(a, b, c, 1.0, kPi, q));
}

}  // namespace
