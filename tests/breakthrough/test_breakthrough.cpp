// The computations of the breakthrough estimate.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "breakthrough/breakthrough.h"
#include "foundations/angles.h"
#include "foundations/geometry.h"
#include "test_rows.h"

using namespace kvt;

namespace {

const double kDeg = kPi / 180.0;

// Published figures of the window's defaults and of worked allocations.
TEST(Breakthrough, FiguresOfTheWorkedExamples) {
  ASSERT_TRUE(longestSight(8, 0.2, 1000));
  EXPECT_NEAR(*longestSight(8, 0.2, 1000), 246.577, 0.0005);
  EXPECT_NEAR(approxLateralError(1000, 90 * kDeg, 1000, 270 * kDeg, 0, 1.0, 1.0, 20), 21.14, 0.005);
  ASSERT_TRUE(insideRemainder(65, 40));
  EXPECT_NEAR(*insideRemainder(65, 40), 51.23, 0.005);
  const auto p = insideAnglePrecision(50, 20000, 1e6, 100);
  ASSERT_TRUE(p);
  EXPECT_NEAR(p->single, 10.31, 0.005);
  EXPECT_NEAR(p->twin, 14.58, 0.005);
  // The adopted precision gives back the remaining inside error.
  EXPECT_NEAR(insideLateralError(p->single, 20000, 1e6, 100), 50.0, 1e-9);
}

// Independent outside and inside shares add in squares: a 3-4-5 triangle, one share alone,
// and a share far below the other (no loss of the small one's square).
TEST(Breakthrough, TotalLateralErrorAddsTheSharesInSquares) {
  struct Case {
    double outside, inside, total;
  } cases[] = {{3, 4, 5}, {0, 61.59, 61.59}, {2.741, 0, 2.741},
               {0, 0, 0}, {20, 21, 29},      {1e-3, 65, 65.0000000076923}};
  for (const Case& c : cases) {
    EXPECT_NEAR(totalLateralError(c.outside, c.inside), c.total, 1e-9)
        << c.outside << "," << c.inside;
    EXPECT_DOUBLE_EQ(totalLateralError(c.outside, c.inside),
                     totalLateralError(c.inside, c.outside));
  }
}

TEST(Breakthrough, ImpossibleInputsGiveNoResult) {
  // No room for a sight: clearance of half the width or more.
  EXPECT_FALSE(longestSight(8, 4, 1000));
  EXPECT_FALSE(longestSight(8, 0.2, std::nan("")));
  // Mo above Mq: nothing rather than the root of a negative number.
  EXPECT_FALSE(insideRemainder(65, 70));
  EXPECT_TRUE(insideRemainder(65, 65));
  EXPECT_DOUBLE_EQ(*insideRemainder(65, 65), 0.0);
  // Mi too small for the distance precision, no traverse, no distance precision.
  EXPECT_FALSE(insideAnglePrecision(0.1, 20000, 1e6, 1e6));
  EXPECT_FALSE(insideAnglePrecision(50, 20000, 0, 100));
  EXPECT_FALSE(insideAnglePrecision(50, 0, 1e6, 100));
}

const TportalPoints kPortals{{0, 0}, {-500, 300}, {3000, 800}, {3500, 1200}};
const coor_2 kP{1500, 300};

TportalPoints moved(TportalPoints p, int k, double d) {
  double* v[8] = {&p.A.x, &p.A.y, &p.A2.x, &p.A2.y, &p.B.x, &p.B.y, &p.B2.x, &p.B2.y};
  *v[k] += d;
  return p;
}

TEST(Breakthrough, JacobianIsTheDerivativeOfTheDiscrepancy) {
  const coor_2 zero = breakthroughDiscrepancy(kPortals, kPortals, kP);
  EXPECT_NEAR(zero.x, 0.0, 1e-9);
  EXPECT_NEAR(zero.y, 0.0, 1e-9);
  for (const coor_2& P : {kP, coor_2{200, -900}, coor_2{2500, 2500}}) {
    const twoarray T = breakthroughJacobian(kPortals, P);
    ASSERT_EQ(T.rows(), 2u);
    ASSERT_EQ(T.cols(), 8u);
    const double h = 1e-4;
    for (int k = 0; k < 8; ++k) {
      const coor_2 up = breakthroughDiscrepancy(kPortals, moved(kPortals, k, h), P);
      const coor_2 dn = breakthroughDiscrepancy(kPortals, moved(kPortals, k, -h), P);
      EXPECT_NEAR(T[0][k], (up.x - dn.x) / (2 * h), 1e-6) << "column " << k;
      EXPECT_NEAR(T[1][k], (up.y - dn.y) / (2 * h), 1e-6) << "column " << k;
    }
  }
  // A portal on its own backsight has no orientation.
  EXPECT_TRUE(breakthroughJacobian({{0, 0}, {0, 0}, {1, 1}, {2, 2}}, kP).empty());
}

// A positive definite 8×8 matrix L·Lᵀ with entries of L of a few millimetres.
twoarray cholFactor() {
  std::mt19937_64 gen(7);
  std::uniform_real_distribution<double> u(-0.004, 0.004);
  twoarray L(8, 8);
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j <= i; ++j) L[i][j] = i == j ? 0.003 + std::fabs(u(gen)) : u(gen);
  return L;
}

twoarray times(const twoarray& L) {
  twoarray Q(8, 8);
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j)
      for (int k = 0; k < 8; ++k) Q[i][j] += L[i][k] * L[j][k];
  return Q;
}

TEST(Breakthrough, FaceAzimuthZeroReadsTheDiagonal) {
  const twoarray Q = times(cholFactor());
  const auto r = rigorousErrors(breakthroughJacobian(kPortals, kP), Q, 0.0);
  ASSERT_TRUE(r);
  EXPECT_NEAR(r->My, 1000 * std::sqrt(r->D[0][0]), 1e-9);
  EXPECT_NEAR(r->Mx, 1000 * std::sqrt(r->D[1][1]), 1e-9);
  const auto q = rigorousErrors(breakthroughJacobian(kPortals, kP), Q, kPi / 2);
  EXPECT_NEAR(q->My, 1000 * std::sqrt(r->D[1][1]), 1e-9);
  EXPECT_NEAR(q->Mx, 1000 * std::sqrt(r->D[0][0]), 1e-9);
  // The total does not depend on the face direction.
  const auto s = rigorousErrors(breakthroughJacobian(kPortals, kP), Q, 0.7);
  EXPECT_NEAR(s->My * s->My + s->Mx * s->Mx, r->My * r->My + r->Mx * r->Mx, 1e-9);
  EXPECT_FALSE(rigorousErrors(twoarray(2, 7), Q, 0.0));
}

TEST(Breakthrough, MonteCarloAgreesWithThePropagatedCovariance) {
  const twoarray L = cholFactor();
  const twoarray Q = times(L);
  const auto r = rigorousErrors(breakthroughJacobian(kPortals, kP), Q, 0.0);
  ASSERT_TRUE(r);
  const twoarray& D = r->D;
  std::mt19937_64 gen(12345);
  std::normal_distribution<double> z(0.0, 1.0);
  const int N = 40000;
  double sxx = 0, syy = 0, sxy = 0;
  for (int n = 0; n < N; ++n) {
    double zz[8];
    for (double& v : zz) v = z(gen);
    TportalPoints p = kPortals;
    for (int i = 0; i < 8; ++i) {
      double d = 0;
      for (int k = 0; k <= i; ++k) d += L[i][k] * zz[k];
      p = moved(p, i, d);
    }
    const coor_2 e = breakthroughDiscrepancy(kPortals, p, kP);
    sxx += e.x * e.x;
    syy += e.y * e.y;
    sxy += e.x * e.y;
  }
  sxx /= N;
  syy /= N;
  sxy /= N;
  // Four standard errors of the sample (co)variances of a normal pair.
  EXPECT_NEAR(sxx, D[0][0], 4 * std::sqrt(2.0 / N) * D[0][0]);
  EXPECT_NEAR(syy, D[1][1], 4 * std::sqrt(2.0 / N) * D[1][1]);
  EXPECT_NEAR(sxy, D[0][1], 4 * std::sqrt((D[0][0] * D[1][1] + D[0][1] * D[0][1]) / N));
  EXPECT_NEAR(D[0][1], D[1][0], 1e-15);
}

TEST(Breakthrough, PortalCovarianceTakesTheFourPointsInOrder) {
  twoarray Q(10, 10);
  for (int i = 0; i < 10; ++i)
    for (int j = 0; j < 10; ++j) Q[i][j] = 100 * i + j;
  const twoarray Q8 = portalCovariance(Q, 3, 0, 4, 1);
  ASSERT_EQ(Q8.rows(), 8u);
  const int rows[8] = {6, 7, 0, 1, 8, 9, 2, 3};
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j) EXPECT_EQ(Q8[i][j], Q[rows[i]][rows[j]]);
  EXPECT_TRUE(portalCovariance(Q, 5, 0, 1, 2).empty());
  EXPECT_TRUE(portalCovariance(Q, -1, 0, 1, 2).empty());
}

// ---- the simulated traverse ----

TsimulateInput input(double e, double c, double x, double sl = 400, double sc = 300) {
  TsimulateInput in;
  in.entrance = e;
  in.breakthrough = c;
  in.exit = x;
  in.straightLeg = sl;
  in.curveLeg = sc;
  return in;
}

TEST(Breakthrough, SimulatedTraverseFollowsTheCentreLine) {
  TsimulateInput in = input(0, 1200, 2600);
  in.entrancePortal = TportalMark{"A", {-50, 5}};
  in.exitPortal = TportalMark{"B", {2700, 2000}};
  TgtRows rows;
  std::string error;
  ASSERT_TRUE(simulateTraverse(brktest::line(), {}, in, rows, error)) << error;
  // Entrance: 0, 400 (straight, 800 ahead is still straight), 800 (1200 ahead is on the arc,
  // so a curve leg), 1100 (on the arc); then the breakthrough point 1200.
  // Exit: 2600, 2200, 1800 (straight, 1400 behind is on the arc: curve leg), 1500 (the arc's
  // start belongs to it), 1200 stops.
  // N = 5 rows + round(1400/300 = 4.67) = 5 + 2 = 12: the exit side counts down from 12.
  const std::vector<std::pair<int, std::string>> want = {
      {0, "A"},          {1, "0.0000"},     {2, "400.0000"},  {3, "800.0000"},
      {4, "1100.0000"},  {5, "1200.0000"},  {9, "1500.0000"}, {10, "1800.0000"},
      {11, "2200.0000"}, {12, "2600.0000"}, {13, "B"}};
  ASSERT_EQ(rows.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(rows[i].num, want[i].first) << i;
    EXPECT_EQ(rows[i].name, want[i].second) << i;
  }
  // Points lie on the centre line: on the first straight y = 0.
  EXPECT_NEAR(rows[2].X, 400, 1e-9);
  EXPECT_NEAR(rows[2].Y, 0, 1e-9);
  const auto c = chainPoint(brktest::line(), 1200, 0);
  EXPECT_NEAR(rows[5].X, c->x, 1e-9);
  EXPECT_NEAR(rows[5].Y, c->y, 1e-9);
}

TEST(Breakthrough, SimulatedTraverseEdges) {
  TgtRows rows;
  std::string error;
  // An entrance at or beyond the breakthrough point: no entrance-side points.
  ASSERT_TRUE(simulateTraverse(brktest::line(), {}, input(500, 500, 700), rows, error));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].name, "500.0000");
  EXPECT_EQ(rows[0].num, 1);
  // Legs of 0 or less (or not numbers) are refused instead of never ending.
  for (auto [sl, sc] :
       {std::pair{0.0, 300.0}, {400.0, 0.0}, {-1.0, 300.0}, {400.0, std::nan("")}}) {
    rows.push_back({});
    EXPECT_FALSE(simulateTraverse(brktest::line(), {}, input(0, 1200, 2600, sl, sc), rows, error));
    EXPECT_TRUE(rows.empty());
    EXPECT_FALSE(error.empty());
  }
  // Too many points for the legs, and no centre line.
  EXPECT_FALSE(
      simulateTraverse(brktest::line(), {}, input(0, 1200, 2600, 1e-5, 1e-5), rows, error));
  EXPECT_FALSE(simulateTraverse({}, {}, input(0, 1200, 2600), rows, error));
}

TEST(Breakthrough, InfluenceSumsOnAStraightTunnel) {
  // Points along the axis due north; the face runs east (α = 90°).
  TgtRows rows;
  for (int i = 0; i < 4; ++i) rows.push_back({i, "p", 400.0 * i, 0.0, {}, {}});
  rows[3].X = 1000;
  const TinfluenceSums s = traverseInfluence(rows, {1000, 0}, kPi / 2);
  EXPECT_NEAR(s.sumRx2, 1000.0 * 1000 + 600 * 600 + 200 * 200, 1e-6);
  EXPECT_NEAR(s.sumDy2, 0.0, 1e-12);
  EXPECT_NEAR(*rows[0].L, 0.0, 0);
  EXPECT_NEAR(*rows[1].D, 600, 1e-9);
  // A leg off the axis projects onto the face.
  rows[2].Y = 30;
  const TinfluenceSums t = traverseInfluence(rows, {1000, 0}, kPi / 2);
  EXPECT_NEAR(t.sumDy2, 30.0 * 30 + 30 * 30, 1e-9);
}

TEST(Breakthrough, LeftAnglesOfTheTraverse) {
  // North 100, then east 100 (a right turn: left angle 270°), then north again (90°).
  TgtRows rows = {{1, "a", 0, 0, {}, {}},
                  {2, "b", 100, 0, {}, {}},
                  {3, "c", 100, 100, {}, {}},
                  {4, "d", 200, 100, {}, 7.0}};
  traverseAngles(rows);
  EXPECT_FALSE(rows[0].L);
  EXPECT_FALSE(rows[3].L);
  EXPECT_NEAR(*rows[1].L, 270.0, 1e-9);
  EXPECT_NEAR(*rows[2].L, 90.0, 1e-9);
  EXPECT_NEAR(*rows[0].D, 100.0, 1e-9);
  EXPECT_NEAR(*rows[2].D, 100.0, 1e-9);
  EXPECT_EQ(*rows[3].D, 7.0);  // the last row keeps its D
}

}  // namespace
