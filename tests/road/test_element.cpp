#include <gtest/gtest.h>

#include <cmath>

#include "road/element.h"
#include "road_test_util.h"

using namespace kvt;
using roadtest::deg;

namespace {

double angleDiff(double a, double b) { return std::remainder(a - b, 2.0 * roadtest::kPi); }

}  // namespace

// A transition's spiral constant A² = R1·R2·L/|R1 − R2|, or R·L from the straight.
TEST(Curve, TransitionSpiralConstant) {
  const TCurve c = TCurve::create(600, 300, 80, {0, 0, 0}, 1, 0);
  EXPECT_NEAR(c.spiralConstant, 600.0 * 300.0 * 80.0 / 300.0, 1e-9);
  EXPECT_NEAR(TCurve::create(0, 300, 80, {0, 0, 0}, 1, 0).spiralConstant, 300.0 * 80.0, 1e-9);
}

TEST(Unit, StraightEdgeCases) {
  TCurveUnit u;
  u.curvetype = Tcurvetype::beeline;
  u.s0 = 100;
  u.startpnt = {1000, 2000, 0};
  const tPointBear p = unitPoint(u, 0, 3, 0);
  EXPECT_NEAR(p.x, 1000, 1e-12);
  EXPECT_NEAR(p.y, 2003, 1e-12);
  const TunitStation st = unitReverse(u, {1000, 2003}, 0.0005);
  EXPECT_NEAR(st.along, 0, 1e-12);
  EXPECT_NEAR(st.offset, 3, 1e-12);
  EXPECT_EQ(st.side, 1);
  EXPECT_EQ(unitReverse(u, {1050, 2000}, 0.0005).side, 0);
  // The offset angle turns the normal clockwise: 90° lays the offset along the tangent.
  const tPointBear q = unitPoint(u, roadtest::kPi / 2, 5, 10);
  EXPECT_NEAR(q.x, 1010 - 5, 1e-12);  // right normal (east) turned clockwise points south
  EXPECT_NEAR(q.y, 2000, 1e-12);
}

// unitReverse(unitPoint(s, e)) = (s, |e|, side) on every kind of element and both turns.
TEST(Unit, ReverseOfPointOnEveryElementKind) {
  struct Case {
    Tcurvetype type;
    double r1, r2, len;
  };
  const Case cases[] = {{Tcurvetype::beeline, 0, 0, 200},     {Tcurvetype::arc, 300, 0, 250},
                        {Tcurvetype::spiral, 0, 300, 120},    {Tcurvetype::spiral, 300, 0, 120},
                        {Tcurvetype::spiral, 300, 1000, 100}, {Tcurvetype::spiral, 1000, 300, 100},
                        {Tcurvetype::arc, 60, 0, 250}};
  for (const Case& c : cases) {
    for (int k : {1, -1}) {
      TCurveUnit u;
      u.curvetype = c.type;
      u.r1 = c.r1;
      u.r2 = c.r2;
      u.s0 = c.len;
      u.kLR = k;
      u.startpnt = {3000, 4000, 5.9};
      for (double s = 0; s <= c.len + 1e-9; s += c.len / 7) {
        for (double e : {-7.5, -0.01, 0.0, 7.5}) {
          const tPointBear p = unitPoint(u, 0, e, s);
          const TunitStation st = unitReverse(u, {p.x, p.y}, 0.0005);
          SCOPED_TRACE("type=" + std::to_string(int(c.type)) + " R1=" + std::to_string(c.r1) +
                       " R2=" + std::to_string(c.r2) + " k=" + std::to_string(k) +
                       " s=" + std::to_string(s) + " e=" + std::to_string(e));
          EXPECT_NEAR(st.along, s, 1e-6);
          EXPECT_NEAR(st.offset, std::abs(e), 1e-6);
          // On the line the side is whatever the rounding gives; the queries over the table
          // call offsets below 0.01 mm "on the line".
          if (e != 0) {
            EXPECT_EQ(st.side, e > 0 ? 1 : -1);
          }
        }
      }
    }
  }
}

// Closed form of the simple curve: T = R·tan(α/2), L = R·α, and both constructions agree.
TEST(JDCurve, CircularCurveClosedForm) {
  for (double a : {deg(12), deg(30), deg(95), deg(150)}) {
    const double r = 800;
    const auto e = calcJDElements(a, r, 0, 0);
    ASSERT_TRUE(e);
    EXPECT_NEAR(e->T1, r * std::tan(a / 2), 1e-9);
    EXPECT_NEAR(e->T2, r * std::tan(a / 2), 1e-9);
    EXPECT_NEAR(e->L, r * a, 1e-9);
    const TJDCurve c = TJDCurve::create({0, 0}, -a, r, 0, 0, 0, 0, deg(40), 5000, "JD1");
    EXPECT_FALSE(c.haveError);
    EXPECT_EQ(c.KLR, -1);
    EXPECT_NEAR(c.T1, r * std::tan(a / 2), 1e-8);
    EXPECT_NEAR(c.T2, r * std::tan(a / 2), 1e-8);
    EXPECT_NEAR(c.curveLength, r * a, 1e-9);
    // External distance E = R(sec(α/2) − 1): the mid-point of the arc from the JD.
    const tPointBear mid = c.curveBC.coordinate(c.ARCLength / 2, 0, true);
    EXPECT_NEAR(std::hypot(mid.x, mid.y), r * (1 / std::cos(a / 2) - 1), 1e-8);
  }
  EXPECT_FALSE(calcJDElements(deg(30), 0, 50, 50));
  EXPECT_FALSE(calcJDElements(0, 500, 50, 50));
}

// Published example: Δ = 60°, R = 500 m, transitions of 150 m.
TEST(JDCurve, PublishedTangentLengthWithTransitions) {
  const TJDCurve c = TJDCurve::create({0, 0}, deg(60), 500, 150, 150, 0, 0, 0, 10000, "JD");
  EXPECT_FALSE(c.haveError);
  EXPECT_NEAR(c.T1, 364.700582, 1e-6);
  EXPECT_NEAR(c.T2, 364.700582, 1e-6);
  EXPECT_NEAR(c.curveLength, 150 + 500 * deg(60), 1e-9);
  // The closed form with its two-term shift and tangent-offset series is within 0.05 mm.
  const auto e = calcJDElements(deg(60), 500, 150, 150);
  ASSERT_TRUE(e);
  EXPECT_NEAR(e->T1, 364.700582, 5e-5);
  EXPECT_NEAR(e->L, 150 + 500 * deg(60), 1e-9);
}

// Unequal transitions: D lies on the outgoing tangent at T2, the elements join smoothly, and
// the closed-form tangents agree with the constructed curve.
TEST(JDCurve, UnequalTransitions) {
  struct Case {
    double a, r, l1, l2;
  };
  const Case cases[] = {{deg(48), 600, 120, 60},
                        {-deg(48), 600, 120, 60},
                        {deg(25), 1200, 0, 150},
                        {-deg(75), 400, 90, 0}};
  for (const Case& k : cases) {
    const coor_2 jd{3000, 5000};
    const double az0 = deg(200);
    const TJDCurve c = TJDCurve::create(jd, k.a, k.r, k.l1, k.l2, 0, 0, az0, 8000, "JD");
    ASSERT_FALSE(c.haveError);
    const auto e = calcJDElements(k.a, k.r, k.l1, k.l2);
    ASSERT_TRUE(e);
    EXPECT_NEAR(c.T1, e->T1, 1e-4);
    EXPECT_NEAR(c.T2, e->T2, 1e-4);
    EXPECT_NEAR(c.curveLength, e->L, 1e-9);
    const tPointBear d = c.curveCD.endPoint();
    EXPECT_NEAR(d.x, c.pntD.x, 1e-8);
    EXPECT_NEAR(d.y, c.pntD.y, 1e-8);
    EXPECT_NEAR(angleDiff(d.b, az0 + k.a), 0, 1e-12);
    const tPointBear b = c.curveAB.endPoint(), cc = c.curveBC.endPoint();
    EXPECT_NEAR(b.x, c.curveBC.startPnt.x, 1e-12);
    EXPECT_NEAR(angleDiff(b.b, c.curveBC.startPnt.b), 0, 1e-12);
    EXPECT_NEAR(cc.y, c.curveCD.startPnt.y, 1e-12);
    EXPECT_NEAR(angleDiff(cc.b, c.curveCD.startPnt.b), 0, 1e-12);
  }
}

TEST(JDCurve, TransitionsTurningMoreThanTheAngleAreAnError) {
  const TJDCurve c = TJDCurve::create({0, 0}, deg(10), 300, 100, 100, 0, 0, 0, 0, "JD");
  EXPECT_TRUE(c.haveError);
  EXPECT_LT(c.bear, 0);
  EXPECT_TRUE(TJDCurve::create({0, 0}, 0.0, 300, 0, 0, 0, 0, 0, 0, "JD").haveError);
}

// The curve from the tangent azimuths takes the turn across north correctly.
TEST(JDCurve, FromTangentAzimuthsAcrossNorth) {
  const TJDCurve c = TJDCurve::create({0, 0}, 500, 60, 60, deg(350), deg(20), 1000, "JD");
  EXPECT_EQ(c.KLR, 1);
  EXPECT_NEAR(c.turningAngle, deg(30), 1e-12);
  EXPECT_FALSE(c.haveError);
}

// Whole-curve queries: chainage and offset round trip before, on and after the curve; a
// positive offset stays on the outer side along the tangents too.
TEST(JDCurve, CoordinateAndReverseRoundTrip) {
  for (double a : {deg(40), -deg(40)}) {
    const TJDCurve c = TJDCurve::create({500, 500}, a, 450, 80, 50, 0, 0, deg(30), 2000, "JD");
    ASSERT_FALSE(c.haveError);
    const double a0 = c.startChainage();
    for (double chn = a0 - 60; chn <= a0 + c.curveLength + 60; chn += 9.7) {
      for (double e : {-7.5, 0.0, 7.5}) {
        const tPointBear p = c.coordinate(chn, e, false);
        const coor_3 r = c.reverse({p.x, p.y}, 1e-7);
        SCOPED_TRACE("a=" + std::to_string(a) + " chn=" + std::to_string(chn) +
                     " e=" + std::to_string(e));
        EXPECT_NEAR(r.x, chn, 1e-5);
        EXPECT_NEAR(r.y, std::abs(e), 1e-5);
        // Positive e lies outside the bend: left (-1) of a right turn, right of a left turn.
        if (e != 0) {
          EXPECT_EQ(static_cast<int>(r.z), (e > 0 ? -1 : 1) * c.KLR);
        }
      }
    }
  }
}

TEST(JDCurve, TabulatedValuesRebuildTheSameElements) {
  const TJDCurve ref =
      TJDCurve::create({100, 100}, deg(35), 700, 100, 70, 0, 0, deg(80), 3000, "JD5");
  const tPointBear b = ref.curveBC.startPnt, c = ref.curveCD.startPnt;
  const double azOut = deg(80) + deg(35);
  const TJDCurve t =
      TJDCurve::create({100, 100}, {b.x, b.y}, {c.x, c.y}, 700, 100, 70, 0, 0, azOut, deg(35), 3000,
                       ref.T1, ref.T2, b.b, c.b, ref.ARCLength, "JD5");
  EXPECT_FALSE(t.haveError);
  EXPECT_NEAR(t.azimA, deg(80), 1e-12);
  EXPECT_NEAR(t.bear1, 100.0 / 1400.0, 1e-12);
  EXPECT_NEAR(t.bear2, 70.0 / 1400.0, 1e-12);
  for (double s = 0; s <= ref.curveLength; s += 13.1) {
    const tPointBear p = ref.coordinate(s, 2.0, true), q = t.coordinate(s, 2.0, true);
    EXPECT_NEAR(p.x, q.x, 1e-8);
    EXPECT_NEAR(p.y, q.y, 1e-8);
  }
  // An incomplete transition: A² = 90000 with R = 600 over 100 m starts at R 1800.
  const TJDCurve inc = TJDCurve::create({0, 0}, {0, 0}, {0, 0}, 600, 100, 0, 300, 0, 0, deg(20), 0,
                                        1, 1, 0, 0, 10, "JD");
  EXPECT_NEAR(inc.radiusA, 1800, 1e-9);
}
