// The least-squares core: invariants of the solution, statuses and report lines, the chi-square
// interval and the precision helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <string>

#include "adjust/adjusting_data.h"
#include "adjust/precision.h"
#include "foundations/angles.h"

using namespace kvt;

namespace {

// Portable pseudo-random numbers in [-1, 1) from the raw engine output.
struct Rand {
  std::mt19937 gen;
  explicit Rand(unsigned seed) : gen(seed) {}
  double operator()() { return (static_cast<double>(gen()) / 4294967296.0) * 2.0 - 1.0; }
};

twoarray randomMatrix(std::size_t r, std::size_t c, Rand& rnd) {
  twoarray m(r, c);
  for (std::size_t i = 0; i < r; ++i)
    for (std::size_t j = 0; j < c; ++j) m[i][j] = rnd();
  return m;
}

twoarray randomDiagWeights(std::size_t n, Rand& rnd) {
  twoarray p(n, n);
  for (std::size_t i = 0; i < n; ++i) p[i][i] = 0.5 + std::fabs(rnd()) * 3.0;
  return p;
}

// A symmetric positive definite full weight matrix.
twoarray randomFullWeights(std::size_t n, Rand& rnd) {
  const twoarray g = randomMatrix(n, n, rnd);
  twoarray p = mul_matrix1(g, matrixT(g));
  for (std::size_t i = 0; i < n; ++i) p[i][i] += static_cast<double>(n);
  return p;
}

double maxAbs(const twoarray& m) {
  double r = 0;
  for (std::size_t i = 0; i < m.rows(); ++i)
    for (std::size_t j = 0; j < m.cols(); ++j) r = std::max(r, std::fabs(m[i][j]));
  return r;
}

double vtpv(const TadjustingData& a) {
  const twoarray pv = mul_matrix1(a.Pt, a.Vt);
  double s = 0;
  for (std::size_t i = 0; i < pv.rows(); ++i) s += a.Vt[i][0] * pv[i][0];
  return s;
}

}  // namespace

TEST(AdjustingData, SolutionInvariantsWithAndWithoutConditions) {
  struct Case {
    std::size_t n, t, s;
    bool fullP;
  } cases[] = {{12, 4, 0, false}, {12, 4, 0, true}, {15, 5, 2, false}, {9, 6, 3, true}};
  unsigned seed = 11;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "n=" << c.n << " t=" << c.t << " s=" << c.s << " full=" << c.fullP);
    Rand rnd(seed++);
    TadjustingData a(randomMatrix(c.n, c.t, rnd), randomMatrix(c.n, 1, rnd));
    a.Pt = c.fullP ? randomFullWeights(c.n, rnd) : randomDiagWeights(c.n, rnd);
    if (c.s > 0) {
      a.At = randomMatrix(c.s, c.t, rnd);
      a.Wa = randomMatrix(c.s, 1, rnd);
    }
    a.priorUnitWeight = 1.0;
    a.adjustData();
    ASSERT_EQ(a.adjustStatus, 1);
    const int r = static_cast<int>(c.n + c.s - c.t);
    EXPECT_EQ(a.freedoms, r);
    EXPECT_EQ(a.surveySum, static_cast<int>(c.n));
    EXPECT_EQ(a.conditionSum, static_cast<int>(c.s));
    // VᵀPV = σ̂0²·r.
    EXPECT_NEAR(vtpv(a), a.postUnitWeight * a.postUnitWeight * r, 1e-12);
    // Trace of the redundancy matrix = n + s − t.
    twoarray qrr;
    ASSERT_TRUE(a.Qtrr(qrr));
    EXPECT_NEAR(trace(qrr), r, 1e-10);
    onearray dvv, drr;
    ASSERT_TRUE(a.residualDiagonals(dvv, drr));
    for (std::size_t i = 0; i < c.n; ++i) EXPECT_NEAR(drr[i], qrr[i][i], 1e-12);
    // V = B·X − L.
    EXPECT_LT(maxAbs(addMat(addMat(mul_matrix1(a.Bt, a.Xt), a.Lt, false), a.Vt, false)), 1e-12);
    if (c.s == 0) {
      // The residuals are orthogonal to the design in the metric P: BᵀPV = 0.
      EXPECT_LT(maxAbs(mul_matrix1(mul_matrix1(matrixT(a.Bt), a.Pt), a.Vt)), 1e-12);
    } else {
      // The conditions hold exactly: A·X = W.
      EXPECT_LT(maxAbs(addMat(mul_matrix1(a.At, a.Xt), a.Wa, false)), 1e-12);
      // Without them VᵀPV would be smaller: the constrained solution cannot beat the free one.
      TadjustingData f(a.Bt, a.Lt);
      f.Pt = a.Pt;
      f.adjustData();
      ASSERT_EQ(f.adjustStatus, 1);
      EXPECT_LE(vtpv(f), vtpv(a) + 1e-12);
    }
    // Qvv = P⁻¹ − B·Nt·Bᵀ is symmetric and Qxx is the cofactor matrix of the unknowns:
    // the cofactor of a function F·x is F·Qxx·Fᵀ.
    twoarray qvv, qxx, qff;
    ASSERT_TRUE(a.Qtvv(qvv));
    for (std::size_t i = 0; i < c.n; ++i) EXPECT_NEAR(dvv[i], qvv[i][i], 1e-12);
    ASSERT_TRUE(a.Qtxx(qxx));
    EXPECT_LT(maxAbs(addMat(qvv, matrixT(qvv), false)), 1e-12);
    const twoarray f = randomMatrix(2, c.t, rnd);
    ASSERT_TRUE(a.Qtff(f, qff));
    EXPECT_LT(maxAbs(addMat(qff, mul_matrix1(mul_matrix1(f, qxx), matrixT(f)), false)), 1e-12);
  }
}

TEST(AdjustingData, WeightsFromVariancesAndCovariances) {
  TadjustingData a;
  // Uncorrelated variances, as a matrix or as the column of its diagonal, give the column of
  // the weights (no n × n matrix for a large network).
  for (const twoarray& d : {twoarray{{4, 0}, {0, 0.25}}, twoarray{{4}, {0.25}}}) {
    a.Dt = d;
    ASSERT_TRUE(a.buildWeights(2.0));
    EXPECT_EQ(a.Pt, (twoarray{{1.0}, {16.0}}));
    EXPECT_TRUE(a.diagonalWeights());
    EXPECT_DOUBLE_EQ(a.weight(1), 16.0);
  }
  a.relativeD = true;
  a.Dt = twoarray{{2, 1}, {1, 2}};
  ASSERT_TRUE(a.buildWeights(1.0));
  // (1/3)·[[2, −1], [−1, 2]]
  EXPECT_NEAR(a.Pt[0][0], 2.0 / 3.0, 1e-15);
  EXPECT_NEAR(a.Pt[0][1], -1.0 / 3.0, 1e-15);
  EXPECT_FALSE(a.diagonalWeights());
}

TEST(AdjustingData, ReportLinesOfAnAdjustmentWithoutRedundancy) {
  // One observation of one unknown: r = 0, σ̂0 = σ0, the interval collapses to 0 … 0.
  TadjustingData a(twoarray{{1}}, twoarray{{2}});
  a.priorUnitWeight = 1.0;
  a.ErrUnit = "m";
  a.adjustData();
  ASSERT_EQ(a.adjustStatus, 1);
  EXPECT_DOUBLE_EQ(a.Xt[0][0], 2.0);
  EXPECT_EQ(a.postUnitWeight, 1.0);
  EXPECT_EQ(a.MoL, 0.0);
  EXPECT_EQ(a.MoR, 0.0);
  a.outinfo();
  const std::vector<std::string> expected = {
      "观测值总数:1 - 未知数总数:1 + 条件总数:0 = 自由度:0",
      "平差后[pvv]=0.0000",
      "验前/验后单位权中误差：1.0000 / 1.0000(m)",
      "验后单位权中误差落在置信水平为95%的置信区间(0.000,0.000)外。",
  };
  EXPECT_EQ(a.runInfo, expected);

  // σ0 = 0 lies inside the collapsed interval.
  TadjustingData z(twoarray{{1}}, twoarray{{2}});
  z.adjustData();
  z.outinfo();
  EXPECT_EQ(z.runInfo.back(), "验后单位权中误差落在置信水平为95%的置信区间(0.000,0.000)内。");
}

TEST(AdjustingData, ReportLinesWithRedundancy) {
  // Ten equal-weight measurements of one quantity: σ̂0 is their sample standard deviation.
  const double obs[10] = {10.2, 9.9, 10.1, 10.0, 9.8, 10.3, 10.0, 9.7, 10.1, 9.9};
  twoarray b(10, 1, 1.0), l(10, 1);
  double mean = 0;
  for (int i = 0; i < 10; ++i) mean += (l[i][0] = obs[i]) / 10;
  double ss = 0;
  for (double o : obs) ss += (o - mean) * (o - mean);
  TadjustingData a(b, l);
  a.priorUnitWeight = 0.2;
  a.ErrUnit = "mm";
  a.adjustData();
  ASSERT_EQ(a.adjustStatus, 1);
  EXPECT_NEAR(a.Xt[0][0], mean, 1e-12);
  EXPECT_NEAR(a.postUnitWeight, std::sqrt(ss / 9), 1e-12);
  // r = 9: 0.2·√(2.7/9) … 0.2·√(19.023/9).
  EXPECT_NEAR(a.MoL, 0.2 * std::sqrt(2.7 / 9), 1e-15);
  EXPECT_NEAR(a.MoR, 0.2 * std::sqrt(19.023 / 9), 1e-15);
  a.outinfo();
  ASSERT_EQ(a.runInfo.size(), 4u);
  EXPECT_EQ(a.runInfo[0], "观测值总数:10 - 未知数总数:1 + 条件总数:0 = 自由度:9");
  EXPECT_EQ(a.runInfo[1], "平差后[pvv]=0.3000");  // Σ(o − mean)² = 0.30
  EXPECT_EQ(a.runInfo[2], "验前/验后单位权中误差：0.2000 / 0.1826(mm)");
  EXPECT_EQ(a.runInfo[3], "验后单位权中误差落在置信水平为95%的置信区间(0.110,0.291)内。");
}

TEST(AdjustingData, StatusTexts) {
  const std::pair<int, const char*> cases[] = {{0, "未平差"},      {1, "平差成功"},
                                               {100, "平差成功"},  {-1, "平差计算错误"},
                                               {-2, "平差时中断"}, {-3, "数据不足无法计算"}};
  for (const auto& [status, text] : cases) EXPECT_EQ(adjustStatusText(status), text);
}

TEST(AdjustingData, FailuresEndInAnErrorStatusWithAReportLine) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    twoarray b, l, p;
    int status;
  } cases[] = {
      // The second unknown enters no observation: singular normal matrix.
      {"singular", {{1, 0}, {1, 0}, {2, 0}}, {{1}, {2}, {3}}, {}, -1},
      {"nan term", {{1}, {1}}, {{1}, {nan}}, {}, -1},
      {"infinite design", {{inf}, {1}}, {{1}, {2}}, {}, -1},
      // Finite input whose normal matrix overflows.
      {"overflow", {{1e200}, {1e200}}, {{1}, {2}}, {}, -1},
      {"negative weight", {{1}, {1}}, {{1}, {2}}, {{1, 0}, {0, -1}}, -1},
      {"size mismatch", {{1}, {1}}, {{1}, {2}, {3}}, {}, -1},
      {"no observation", twoarray(0, 1), twoarray(0, 1), twoarray(0, 0), -3},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    TadjustingData a(c.b, c.l);
    if (!c.p.empty()) a.Pt = c.p;
    a.priorUnitWeight = 1;
    // Results of an earlier success stay as they were.
    a.Xt = twoarray{{42}};
    a.adjustData();
    EXPECT_EQ(a.adjustStatus, c.status);
    EXPECT_EQ(a.Xt, (twoarray{{42}}));
    ASSERT_EQ(a.runInfo.size(), 1u);
    EXPECT_EQ(a.runInfoIndexStart, 0);
    EXPECT_EQ(a.runInfoIndexEnd, 0);
    EXPECT_EQ(a.runInfoIndexLast, -1);
    twoarray q{{7}};
    EXPECT_FALSE(a.Qtvv(q));
    EXPECT_EQ(q, (twoarray{{7}}));
    a.outinfo();
    EXPECT_EQ(a.runInfo[1], adjustStatusText(c.status));
    // A failed run reports its status and counts, never an interval test it did not make.
    ASSERT_EQ(a.runInfo.size(), 3u);
    EXPECT_EQ(a.runInfo[2].rfind("观测值总数:", 0), 0u) << a.runInfo[2];
    for (const auto& line : a.runInfo) {
      EXPECT_EQ(line.find("nan"), std::string::npos) << line;
      EXPECT_EQ(line.find("inf"), std::string::npos) << line;
    }
  }
}

TEST(AdjustingData, InvalidVariancesRefuseTheWeights) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const twoarray cases[] = {{{1, 0}, {0, 0}}, {{1, 0}, {0, -2}}, {{nan, 0}, {0, 1}}, {{1}, {-2}}};
  for (const auto& d : cases) {
    TadjustingData a;
    a.Dt = d;
    a.Pt = twoarray{{5}};
    EXPECT_FALSE(a.buildWeights(1.0));
    EXPECT_EQ(a.adjustStatus, -1);
    EXPECT_EQ(a.runInfo.size(), 1u);
    EXPECT_EQ(a.Pt, (twoarray{{5}}));
  }
  TadjustingData z;
  z.Dt = twoarray{{1}};
  EXPECT_FALSE(z.buildWeights(0.0));
  EXPECT_EQ(z.adjustStatus, -1);
  // A covariance matrix that cannot be inverted.
  TadjustingData c;
  c.relativeD = true;
  c.Dt = twoarray{{1, 1}, {1, 1}};
  EXPECT_FALSE(c.buildWeights(1.0));
  EXPECT_EQ(c.adjustStatus, -1);
}

TEST(AdjustingData, ObservationsWithoutUnknownsGiveTheirMisclosures) {
  TadjustingData a(twoarray(3, 0), twoarray{{0.003}, {-0.004}, {0.0}});
  a.priorUnitWeight = 0.001;
  a.adjustData();
  ASSERT_EQ(a.adjustStatus, 1);
  EXPECT_EQ(a.freedoms, 3);
  EXPECT_DOUBLE_EQ(a.Vt[0][0], -0.003);
  EXPECT_NEAR(a.postUnitWeight, std::sqrt(0.000025 / 3), 1e-15);
  twoarray qrr;
  ASSERT_TRUE(a.Qtrr(qrr));
  EXPECT_NEAR(trace(qrr), 3.0, 1e-15);
}

TEST(ChiInterval, BoundsAgainstPublishedQuantiles) {
  // Quantiles χ²₀.₀₂₅(r), χ²₀.₉₇₅(r) of the standard statistical tables.
  struct Case {
    int r;
    double q025, q975, tol;
  } cases[] = {
      {1, 0.000982, 5.024, 0.0005},
      {10, 3.247, 20.483, 0.0005},
      {45, 28.366, 65.410, 0.0005},
      // Beyond the tables the normal approximation is within 2 % of the true quantile.
      {46, 29.160, 66.617, 0.02},
      {100, 74.222, 129.561, 0.02},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.r);
    EXPECT_NEAR(chiSquare025(c.r), c.q025, c.tol * std::max(1.0, c.q025));
    EXPECT_NEAR(chiSquare975(c.r), c.q975, c.tol * c.q975);
    const tPointBear iv = chiInterval(c.r, 2.0);
    EXPECT_DOUBLE_EQ(iv.x, 2.0 * std::sqrt(chiSquare975(c.r) / c.r));
    EXPECT_DOUBLE_EQ(iv.y, 2.0 * std::sqrt(chiSquare025(c.r) / c.r));
    EXPECT_LT(iv.y, 2.0);
    EXPECT_GT(iv.x, 2.0);
  }
  // r = 46 takes the approximation, not the last table entry.
  EXPECT_DOUBLE_EQ(chiSquare025(46), std::pow(std::sqrt(91.0) - 1.96, 2) / 2);
  EXPECT_DOUBLE_EQ(chiSquare975(46), std::pow(std::sqrt(91.0) + 1.96, 2) / 2);
  // r = 10, σ0 = 1: 0.570 … 1.431.
  EXPECT_NEAR(chiInterval(10, 1).y, 0.570, 0.0005);
  EXPECT_NEAR(chiInterval(10, 1).x, 1.431, 0.0005);
  for (int r : {0, -3}) {
    const tPointBear z = chiInterval(r, 1.0);
    EXPECT_EQ(z.x, 0.0);
    EXPECT_EQ(z.y, 0.0);
  }
}

TEST(ChiInterval, TheTestUsesTheSameIntervalAsTheHelper) {
  for (int r : {1, 10, 45, 46, 200}) {
    TadjustingData a;
    a.priorUnitWeight = 1.5;
    a.freedoms = r;
    a.postChiTest();
    const tPointBear iv = chiInterval(r, 1.5);
    EXPECT_DOUBLE_EQ(a.MoL, iv.y);
    EXPECT_DOUBLE_EQ(a.MoR, iv.x);
    EXPECT_LT(a.MoL, a.MoR);
    a.postUnitWeight = 1.5;
    EXPECT_TRUE(a.chiTestPassed());
  }
}

TEST(ErrorEllipse, MatchesTheEigenDecomposition) {
  const double pi = std::numbers::pi;
  struct Case {
    double qxx, qyy, qxy;
  } cases[] = {{4, 1, 0},   {1, 4, 0},    {2, 2, 1},    {2, 2, -1}, {3, 1, 0.5},
               {1, 3, 0.5}, {1, 3, -0.5}, {3, 1, -0.5}, {5, 5, 0},  {0.2, 0.1, 0.14}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.qxx << "," << c.qyy << "," << c.qxy);
    const double sigma = 1.7;
    const ellipseAxes e = errorEllipse(sigma, c.qxx, c.qyy, c.qxy);
    // Eigenvalues of [[qxx, qxy], [qxy, qyy]].
    const double m = (c.qxx + c.qyy) / 2, h = std::hypot((c.qxx - c.qyy) / 2, c.qxy);
    const double l1 = m + h, l2 = m - h;
    EXPECT_NEAR(e.E, sigma * std::sqrt(l1), 1e-12);
    EXPECT_NEAR(e.F, sigma * std::sqrt(l2), 1e-12);
    ASSERT_GT(e.phi, 0.0);
    ASSERT_LE(e.phi, pi);
    if (h == 0) continue;  // a circle has no direction
    // The major axis (cos φ, sin φ) in (x north, y east) is an eigenvector of l1.
    const double vx = std::cos(e.phi), vy = std::sin(e.phi);
    EXPECT_NEAR(c.qxx * vx + c.qxy * vy, l1 * vx, 1e-12);
    EXPECT_NEAR(c.qxy * vx + c.qyy * vy, l1 * vy, 1e-12);
  }
  EXPECT_DOUBLE_EQ(errorEllipse(1, 4, 1, 0).phi, pi);      // north–south
  EXPECT_DOUBLE_EQ(errorEllipse(1, 1, 4, 0).phi, pi / 2);  // east–west
  EXPECT_DOUBLE_EQ(errorEllipse(2, 4, 1, 0).E, 4.0);
}

TEST(ErrorEllipse, RelativeEllipseIsTheEllipseOfTheDifference) {
  Rand rnd(5);
  const twoarray g = randomMatrix(6, 6, rnd);
  const twoarray q = mul_matrix1(g, matrixT(g));
  // Difference of points 0 and 2: F = [I, 0, −I].
  twoarray f(2, 6);
  f[0][0] = f[1][1] = 1;
  f[0][4] = f[1][5] = -1;
  const twoarray d = mul_matrix1(mul_matrix1(f, q), matrixT(f));
  const ellipseAxes r = relativeEllipse(q, 0, 2);
  const ellipseAxes e = errorEllipse(1, d[0][0], d[1][1], d[0][1]);
  EXPECT_NEAR(r.E, e.E, 1e-12);
  EXPECT_NEAR(r.F, e.F, 1e-12);
  EXPECT_NEAR(r.phi, e.phi, 1e-12);
  const ellipseAxes self = relativeEllipse(q, 1, 1);
  EXPECT_EQ(self.E, 0.0);
  EXPECT_EQ(self.F, 0.0);
  // A fixed point (no rows in Q) contributes nothing.
  const ellipseAxes fixed = relativeEllipse(q, 1, -1);
  const ellipseAxes one = errorEllipse(1, q[2][2], q[3][3], q[2][3]);
  EXPECT_NEAR(fixed.E, one.E, 1e-12);
  EXPECT_THROW(relativeEllipse(q, 0, 3), std::out_of_range);
}

TEST(LineAndAngleErrors, MatchNumericalDifferentiation) {
  Rand rnd(9);
  const twoarray g = randomMatrix(6, 6, rnd);
  const twoarray q = mul_matrix1(mul_matrix1(g, matrixT(g)), 1e-6);
  const coor_2 pts[3] = {{1000.0, 2000.0}, {1350.0, 2410.0}, {780.0, 2600.0}};
  const double k = 2.5, h = 1e-4, rho = kSecondsPerRadian;
  auto dist = [](const coor_2* p, int i, int j) {
    return std::hypot(p[j].x - p[i].x, p[j].y - p[i].y);
  };
  auto azim = [](const coor_2* p, int i, int j) {
    return std::atan2(p[j].y - p[i].y, p[j].x - p[i].x);
  };
  // Numerical gradient of f over the six coordinates, then √(k·∇f·Q·∇fᵀ).
  auto propagate = [&](auto fn) {
    double grad[6];
    for (int c = 0; c < 6; ++c) {
      coor_2 p[3] = {pts[0], pts[1], pts[2]}, m[3] = {pts[0], pts[1], pts[2]};
      (c % 2 ? p[c / 2].y : p[c / 2].x) += h;
      (c % 2 ? m[c / 2].y : m[c / 2].x) -= h;
      grad[c] = (fn(p) - fn(m)) / (2 * h);
    }
    double s = 0;
    for (int a = 0; a < 6; ++a)
      for (int b = 0; b < 6; ++b) s += grad[a] * grad[b] * q[a][b];
    return std::sqrt(k * s);
  };
  const lineErrorPair le = lineErrors(q, 0, 1, k, pts[0], pts[1]);
  EXPECT_NEAR(le.distance, propagate([&](const coor_2* p) { return dist(p, 0, 1); }), 1e-9);
  EXPECT_NEAR(le.azimuth, rho * propagate([&](const coor_2* p) { return azim(p, 0, 1); }), 1e-5);
  // Angle at point 0 from the direction to 2 to the direction to 1.
  const double ae = angleError(q, 0, 1, 2, k, pts[0], pts[1], pts[2]);
  EXPECT_NEAR(ae, rho * propagate([&](const coor_2* p) { return azim(p, 0, 1) - azim(p, 0, 2); }),
              1e-5);
  const lineErrorPair zero = lineErrors(q, 0, 1, k, pts[0], pts[0]);
  EXPECT_EQ(zero.distance, 0.0);
  EXPECT_EQ(zero.azimuth, 0.0);
}
