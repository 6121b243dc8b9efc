// The observations' statistics of large random networks on the sparse path against the dense
// path's: the external reliability formed from the columns of Qxx (the unknowns numbered in no
// useful order, a scale and a rotation shared by every observation, correlated baseline
// components, a weight of its own per levelling section), by one solution per observation, and
// by a mix of the two when the columns may not all be kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "adjust/adjusting_data.h"
#include "adjust/obs_stats.h"

namespace kvt {
namespace {

struct randomNet {
  TadjustingData sparse, dense;
  TobsLayout layout;
};

// Both paths of one system: the design as rows of non-zeros, and the same made dense.
void finish(randomNet& r, TsparseRows&& B, const onearray& L, const twoarray& P,
            std::size_t block) {
  for (TadjustingData* a : {&r.sparse, &r.dense}) {
    a->Lt = twoarray::column(L);
    a->Pt = P;
    a->weightBlock = block;
    a->priorUnitWeight = 1.0;
  }
  r.dense.Bt = B.toDense();
  r.dense.solverChoice = solverPath::dense;
  r.sparse.Bsparse = std::move(B);
  r.sparse.solverChoice = solverPath::sparse;
  r.sparse.adjustData();
  r.dense.adjustData();
}

// `points` points on a jittered grid, the first and the last held; baselines (dx, dy) to up to
// three of the next points in the grid with correlated 2 × 2 weights and millimetres of noise; the
// points' unknowns numbered at random, with `scaleRotation` a scale and a rotation after them.
randomNet baselineNet(int points, bool scaleRotation, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const int side = static_cast<int>(std::ceil(std::sqrt(points)));
  std::vector<double> x(points), y(points);
  for (int p = 0; p < points; ++p) {
    x[p] = 2.0 * (p % side) + 0.3 * u(rng);
    y[p] = 2.0 * (p / side) + 0.3 * u(rng);
  }
  std::vector<int> number(points - 2);
  std::iota(number.begin(), number.end(), 0);
  std::shuffle(number.begin(), number.end(), rng);
  const std::size_t pu = 2 * static_cast<std::size_t>(points - 2);
  const std::size_t t = pu + (scaleRotation ? 2 : 0);
  TsparseRows B(t);
  onearray L;
  std::vector<std::array<double, 2>> P;
  for (int a = 0; a < points; ++a)
    for (int step : {1, side, side + 1}) {
      const int b = a + step;
      if (b >= points || (step == 1 && b % side == 0) || u(rng) < -0.8) continue;
      const double dx = x[b] - x[a], dy = y[b] - y[a];
      for (int comp = 0; comp < 2; ++comp) {
        B.startRow();
        if (a > 0) B.add(2 * static_cast<std::size_t>(number[a - 1]) + comp, -1.0);
        if (b < points - 1) B.add(2 * static_cast<std::size_t>(number[b - 1]) + comp, 1.0);
        if (scaleRotation) {
          B.add(pu, comp == 0 ? dx : dy);
          B.add(pu + 1, comp == 0 ? -dy : dx);
        }
        L.push_back(0.004 * u(rng));
      }
      // The inverse of the covariance [[s, c], [c, s·q]].
      const double s = 1.0 + 0.5 * u(rng), q = 1.2 + 0.3 * u(rng), c = 0.4 * s * u(rng);
      const double det = s * s * q - c * c;
      P.push_back({s * q / det, -c / det});
      P.push_back({-c / det, s / det});
    }
  twoarray Pt(P.size(), 2);
  for (std::size_t i = 0; i < P.size(); ++i) Pt[i][0] = P[i][0], Pt[i][1] = P[i][1];
  randomNet r;
  finish(r, std::move(B), L, Pt, 2);
  r.layout.pointUnknowns = pu;
  r.layout.perPoint = 2;
  r.layout.obsScale = [](std::size_t) { return 1000.0; };
  r.layout.unknownScale = [](std::size_t) { return 1000.0; };
  return r;
}

// A levelling network: `points` benchmarks in a jittered chain with cross links, heights
// numbered at random, diagonal weights 1/S.
randomNet levellingNet(int points, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<int> number(points - 1);
  std::iota(number.begin(), number.end(), 0);
  std::shuffle(number.begin(), number.end(), rng);
  TsparseRows B(static_cast<std::size_t>(points - 1));
  onearray L, p;
  for (int a = 0; a < points; ++a)
    for (int step : {1, 2, 7}) {
      const int b = a + step;
      if (b >= points || (step != 1 && u(rng) < 0.4)) continue;
      B.startRow();
      if (a > 0) B.add(static_cast<std::size_t>(number[a - 1]), -1.0);
      B.add(static_cast<std::size_t>(number[b - 1]), 1.0);
      L.push_back(0.003 * (u(rng) - 0.5));
      p.push_back(1.0 / (0.3 + step * u(rng)));
    }
  randomNet r;
  finish(r, std::move(B), L, twoarray::column(p), 0);
  r.layout.pointUnknowns = static_cast<std::size_t>(points - 1);
  return r;
}

// Every value of two sets of statistics alike: r, w, τ, MDB to rounding, the external
// reliability to 1e-9 of the largest.
void expectSame(const TobsStats& a, const TobsStats& b, const std::string& what) {
  ASSERT_EQ(a.obs.size(), b.obs.size()) << what;
  EXPECT_TRUE(a.extComputed) << what;
  EXPECT_TRUE(b.extComputed) << what;
  double extMax = 0.0;
  for (const TobsStat& o : a.obs)
    if (std::isfinite(o.ext)) extMax = std::max(extMax, o.ext);
  ASSERT_GT(extMax, 0.0) << what;
  int tested = 0;
  for (std::size_t i = 0; i < a.obs.size(); ++i) {
    const TobsStat &x = a.obs[i], &y = b.obs[i];
    EXPECT_NEAR(x.r, y.r, 1e-9) << what << " r " << i;
    EXPECT_EQ(x.flag(), y.flag()) << what << " " << i;
    if (x.uncontrolled) {
      EXPECT_TRUE(std::isnan(x.ext) && std::isnan(y.ext)) << what << " " << i;
      continue;
    }
    ++tested;
    EXPECT_NEAR(x.w, y.w, 1e-8 * std::max(1.0, std::fabs(x.w))) << what << " w " << i;
    EXPECT_NEAR(x.tau, y.tau, 1e-8 * std::max(1.0, std::fabs(x.tau))) << what << " tau " << i;
    EXPECT_NEAR(x.mdb, y.mdb, 1e-9 * x.mdb) << what << " mdb " << i;
    EXPECT_NEAR(x.ext, y.ext, 1e-9 * extMax) << what << " ext " << i;
  }
  EXPECT_GT(tested, 0) << what;
}

TEST(ObsStatsExt, SparseStatisticsOfLargeRandomNetworksAsTheDensePathGivesThem) {
  struct netCase {
    std::string what;
    randomNet net;
  };
  std::vector<netCase> cases;
  cases.push_back({"baselines", baselineNet(560, false, 7)});
  cases.push_back({"baselines, scale and rotation", baselineNet(540, true, 11)});
  cases.push_back({"levelling", levellingNet(1300, 5)});
  for (netCase& c : cases) {
    const randomNet& r = c.net;
    ASSERT_EQ(r.sparse.adjustStatus, adjustDone) << c.what;
    ASSERT_EQ(r.dense.adjustStatus, adjustDone) << c.what;
    ASSERT_TRUE(r.sparse.sparseSolved) << c.what;
    ASSERT_FALSE(r.dense.sparseSolved) << c.what;
    const std::size_t t = r.sparse.designCols();
    ASSERT_GE(t, kSparseMinUnknowns) << c.what;
    ASSERT_LE(t, kObsExtMaxUnknowns) << c.what;
    TobsStats d, s;
    ASSERT_TRUE(obsStatistics(r.dense, r.layout, d)) << c.what;
    ASSERT_TRUE(obsStatistics(r.sparse, r.layout, s)) << c.what;
    EXPECT_NEAR(s.sumR, r.sparse.freedoms, 1e-7 * r.sparse.freedoms) << c.what;
    expectSame(d, s, c.what + ", sparse against dense");
    // One solution per observation, and the columns kept only within one block of each other
    // (the observations reaching further take a solution each).
    for (long window : {-1L, 0L}) {
      TobsStats w;
      ASSERT_TRUE(obs_detail::obsStatistics(r.sparse, r.layout, w, window)) << c.what;
      expectSame(d, w, c.what + ", window " + std::to_string(window));
    }
  }
}

}  // namespace
}  // namespace kvt
