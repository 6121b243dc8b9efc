// The plane window's run on its two solution paths: small networks give the same results
// dense and sparse (coordinates, unit-weight errors, Helmert weights, cofactors, tables,
// queries); the redundancy-number variance estimate reaches the rigorous one's balance; a
// large grid runs sparsely without the whole cofactor matrix and its results keep the
// invariants of a least-squares solution.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "adjust/adjusting_data.h"
#include "foundations/fields.h"
#include "foundations/numtext.h"
#include "plane/plane_adjust.h"
#include "plane/resurvey.h"
#include "plane_sim.h"

namespace kvt {
namespace {

std::vector<std::string> exampleLines(const std::string& name) {
  std::ifstream f(std::string(KVT_SOURCE_DIR) + "/examples/plane/" + name);
  std::vector<std::string> lines;
  for (std::string l; std::getline(f, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
  }
  return lines;
}

// A jittered grid of rows × cols points: each observes directions to its right, lower,
// diagonal, left and upper neighbours and distances to the first three; two or three known
// points; normal noise of 1" and 2 mm. With `conditions` one distance and one azimuth are fixed
// and one azimuth observed.
std::vector<std::string> gridText(unsigned seed, int rows, int cols, bool conditions) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> jitter(-40.0, 40.0);
  test::simNet net;
  net.precision = "1.0,2,2";
  auto name = [](int r, int c) { return "G" + std::to_string(r) + "_" + std::to_string(c); };
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      net.truth[name(r, c)] = {3000.0 + 350.0 * r + jitter(rng), 8000.0 + 350.0 * c + jitter(rng)};
  net.known = {name(0, 0), name(rows - 1, cols - 1)};
  if (rows * cols > 20) net.known.push_back(name(0, cols - 1));
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      test::simBlock b;
      b.station = name(r, c);
      b.firstReading = 0.7;
      for (const auto& [dr, dc] : {std::pair{0, 1}, {1, 0}, {1, 1}, {0, -1}, {-1, 0}}) {
        const int rr = r + dr, cc = c + dc;
        if (rr < 0 || rr >= rows || cc < 0 || cc >= cols) continue;
        b.obs.push_back({name(rr, cc), 'L'});
        if (dr >= 0 && (dr > 0 || dc > 0)) {
          test::simObs s{name(rr, cc), 'S'};
          if (conditions && r == 1 && c == 1 && dr == 0) s.error = "0";
          b.obs.push_back(s);
        }
      }
      if (conditions && r == rows / 2 && c == cols / 2 && c + 1 < cols)
        b.obs.push_back({name(r, c + 1), 'A', "0"});
      if (conditions && r == 1 && c == 0) b.obs.push_back({name(r + 1, c), 'A', "1.5"});
      if (b.obs.size() > 1) net.blocks.push_back(b);
    }
  std::vector<std::string> lines = net.text();
  std::normal_distribution<double> z(0.0, 1.0);
  for (auto& l : lines) {
    const auto f = splitStr(l, ",");
    if (f.size() != 3 || (f[1] != "L" && f[1] != "S" && f[1] != "A")) continue;
    double v = txtToFloat(f[2]);
    if (f[1] == "S")
      v += 0.002 * z(rng);
    else
      v = rad2dms(dms2rad(v) + 1.0 * z(rng) / kSecondsPerRadian);
    l = f[0] + "," + f[1] + "," + fmtNum(20, 9, v);
  }
  return lines;
}

planeAdjustSettings settingsFor(bool helmert, bool zeroDirections) {
  planeAdjustSettings s;
  s.helmert = helmert;
  s.helmertLimit = 0.001;
  s.helmertRounds = 200;
  s.coordLimit = 1e-6;
  s.coordRounds = 50;
  s.zeroDirectionConditions = zeroDirections;
  return s;
}

void expectRel(double a, double b, double scale, double rel, const std::string& what) {
  EXPECT_LE(std::fabs(a - b), rel * std::max({std::fabs(a), std::fabs(b), scale}))
      << what << ": " << a << " vs " << b;
}

struct pathCase {
  std::string what;
  std::vector<std::string> text;
  bool helmert = false;
  bool zeroDirections = false;
};

TEST(PlaneAdjustPaths, SmallNetworksAgreeDenseAndSparse) {
  const std::vector<pathCase> cases = {
      {"trinet.in2", exampleLines("trinet.in2"), true},
      {"traverse.in2", exampleLines("traverse.in2"), false},
      {"grid_traverse.in2", exampleLines("grid_traverse.in2"), true},
      {"reference.in2", exampleLines("reference.in2"), true},
      {"azimuth.in2", exampleLines("azimuth.in2"), false},
      {"grid with conditions, Helmert", gridText(7, 5, 6, true), true},
      {"grid with zero-direction conditions", gridText(8, 4, 5, false), true, true},
      {"grid 8x9", gridText(9, 8, 9, false), true},
  };
  for (const pathCase& c : cases) {
    TplaneAdjust d, s;
    d.settings = s.settings = settingsFor(c.helmert, c.zeroDirections);
    d.solverChoice = solverPath::dense;
    s.solverChoice = solverPath::sparse;
    const bool okD = d.adjustNet(c.text), okS = s.adjustNet(c.text);
    ASSERT_EQ(okD, okS) << c.what;
    ASSERT_TRUE(okD) << c.what;
    EXPECT_FALSE(d.sparseSolved) << c.what;
    EXPECT_TRUE(s.sparseSolved) << c.what;
    EXPECT_TRUE(s.Q.empty() && s.B.empty()) << c.what << ": no dense matrices on the sparse path";
    EXPECT_FALSE(s.helmertByRedundancy) << c.what << ": small networks keep the rigorous estimate";
    EXPECT_EQ(d.coordinateRoundsDone, s.coordinateRoundsDone) << c.what;
    EXPECT_EQ(d.helmertRoundsDone, s.helmertRoundsDone) << c.what;
    constexpr double rel = 1e-9;
    expectRel(d.k, s.k, 0.0, rel, c.what + " k");
    expectRel(d.Mop, s.Mop, 0.0, rel, c.what + " Mo");
    expectRel(d.segma_L, s.segma_L, 0.0, rel, c.what + " segma_L");
    expectRel(d.segma_S, s.segma_S, 0.0, rel, c.what + " segma_S");
    for (int i = 0; i < d.w.sumpoint; ++i) {
      EXPECT_NEAR(d.coor(i).x, s.coor(i).x, 1e-9 * 1e4) << c.what;
      EXPECT_NEAR(d.coor(i).y, s.coor(i).y, 1e-9 * 1e4) << c.what;
    }
    ASSERT_EQ(d.VV.size(), s.VV.size());
    double vmax = 0.0;
    for (double v : d.VV) vmax = std::max(vmax, std::fabs(v));
    for (std::size_t i = 0; i < d.VV.size(); ++i)
      expectRel(d.VV[i], s.VV[i], vmax, 1e-8, c.what + " v");
    ASSERT_EQ(d.Qll.size(), s.Qll.size());
    for (std::size_t i = 0; i < d.Qll.size(); ++i)
      expectRel(d.Qll[i], s.Qll[i], 1.0 / d.PP[i], rel, c.what + " Qll");
    // Small networks publish the whole matrix on both paths, and it is the same; the sparse
    // run forms it only when it is read.
    ASSERT_TRUE(d.fullQxxAvailable() && s.fullQxxAvailable()) << c.what;
    EXPECT_FALSE(s.Qxx.formed()) << c.what;
    double qmax = 0.0;
    for (std::size_t i = 0; i < d.Qxx.rows(); ++i) qmax = std::max(qmax, d.Qxx[i][i]);
    for (std::size_t i = 0; i < d.Qxx.rows(); ++i)
      for (std::size_t j = 0; j < d.Qxx.cols(); ++j)
        expectRel(d.Qxx[i][j], s.Qxx[i][j], qmax, rel, c.what + " Qxx");
    const auto pd = d.pointTable(), ps = s.pointTable();
    ASSERT_EQ(pd.size(), ps.size());
    for (std::size_t i = 0; i < pd.size(); ++i) {
      expectRel(pd[i].Mx, ps[i].Mx, 0.0, rel, c.what + " Mx");
      expectRel(pd[i].E, ps[i].E, 0.0, rel, c.what + " E");
      expectRel(pd[i].F, ps[i].F, pd[i].E, rel, c.what + " F");
    }
    const auto rd = d.relativeTable(), rs = s.relativeTable();
    ASSERT_EQ(rd.size(), rs.size());
    // (A fixed line's precision is rounding noise: against the table's largest.)
    double msMax = 0.0, maMax = 0.0;
    for (const auto& r : rd) {
      msMax = std::max(msMax, r.MS);
      maMax = std::max(maMax, r.Ma);
    }
    // (Squares: the root of a fixed line's rounding noise is far larger than the noise.)
    for (std::size_t i = 0; i < rd.size(); ++i) {
      expectRel(rd[i].MS * rd[i].MS, rs[i].MS * rs[i].MS, msMax * msMax, rel, c.what + " MS²");
      expectRel(rd[i].Ma * rd[i].Ma, rs[i].Ma * rs[i].Ma, maMax * maMax, rel, c.what + " Ma²");
    }
  }
}

TEST(PlaneAdjustPaths, RigorousEstimateIsTheTextbookOne) {
  // The variance components of the last round recomputed from the run's dense B, P, V and Q by
  // the textbook formulas with the t × t products: S·σ² = W with S₁₁ = n₁ − 2tr(QN₁) +
  // tr(QN₁QN₁), S₁₂ = tr(QN₁QN₂), S₂₂ likewise, Wᵢ = VᵢᵀPᵢVᵢ, Nᵢ = BᵢᵀPᵢBᵢ.
  for (const pathCase& c :
       {pathCase{"trinet.in2", exampleLines("trinet.in2"), true},
        pathCase{"grid with conditions", gridText(7, 5, 6, true), true},
        pathCase{"grid with zero-direction conditions", gridText(8, 4, 5, false), true, true}}) {
    TplaneAdjust d;
    d.settings = settingsFor(true, c.zeroDirections);
    d.settings.helmertRounds = 3;  // stops early: the last round's estimate is not yet balanced
    d.solverChoice = solverPath::dense;
    ASSERT_TRUE(d.adjustNet(c.text)) << c.what;
    ASSERT_GE(d.helmertRoundsDone, 1) << c.what;
    const std::size_t nL = d.dirObs.size(), nS = d.distObs.size(), t = d.Q.rows();
    ASSERT_EQ(d.B.cols(), t);
    auto normal = [&](std::size_t from, std::size_t count) {
      twoarray n(t, t);
      for (std::size_t i = from; i < from + count; ++i)
        for (std::size_t a = 0; a < t; ++a)
          for (std::size_t b = 0; b < t; ++b) n[a][b] += d.PP[i] * d.B[i][a] * d.B[i][b];
      return n;
    };
    const twoarray QL = mul_matrix1(d.Q, normal(0, nL)), QS = mul_matrix1(d.Q, normal(nL, nS));
    const double s11 = double(nL) - 2.0 * trace(QL) + trace(mul_matrix1(QL, QL));
    const double s12 = trace(mul_matrix1(QL, QS));
    const double s22 = double(nS) - 2.0 * trace(QS) + trace(mul_matrix1(QS, QS));
    double w1 = 0.0, w2 = 0.0;
    for (std::size_t i = 0; i < nL + nS; ++i) (i < nL ? w1 : w2) += d.PP[i] * d.VV[i] * d.VV[i];
    const double det = s11 * s22 - s12 * s12;
    expectRel(d.segma_L, (s22 * w1 - s12 * w2) / det, 0.0, 1e-9, c.what + " σ²L");
    expectRel(d.segma_S, (s11 * w2 - s12 * w1) / det, 0.0, 1e-9, c.what + " σ²S");
  }
}

TEST(PlaneAdjustPaths, RedundancyEstimateReachesTheRigorousBalance) {
  // Without observed azimuths both estimates stop where σ²_L = σ²_S, i.e. where
  // VᵀPV of each group over its redundancy is the same: with a tight limit the weights and
  // coordinates agree, after different numbers of rounds.
  for (const auto& [what, text] :
       {std::pair{std::string("grid 6x7"), gridText(21, 6, 7, false)},
        std::pair{std::string("trinet.in2"), exampleLines("trinet.in2")}}) {
    TplaneAdjust r, f;
    r.settings = f.settings = settingsFor(true, false);
    r.settings.helmertLimit = f.settings.helmertLimit = 1e-7;
    r.helmertChoice = TplaneAdjust::helmertEstimate::rigorous;
    f.helmertChoice = TplaneAdjust::helmertEstimate::redundancy;
    ASSERT_TRUE(r.adjustNet(text)) << what;
    ASSERT_TRUE(f.adjustNet(text)) << what;
    EXPECT_TRUE(f.helmertByRedundancy);
    EXPECT_FALSE(r.helmertByRedundancy);
    EXPECT_GT(f.helmertRoundsDone, 1) << what;
    EXPECT_NEAR(r.k / f.k, 1.0, 1e-7) << what;
    EXPECT_NEAR(r.Mop / f.Mop, 1.0, 1e-7) << what;
    for (int i = 0; i < r.w.sumpoint; ++i) {
      EXPECT_NEAR(r.coor(i).x, f.coor(i).x, 1e-7) << what;
      EXPECT_NEAR(r.coor(i).y, f.coor(i).y, 1e-7) << what;
    }
  }
}

TEST(PlaneAdjustPaths, LargeGridRunsSparselyWithoutTheWholeCofactorMatrix) {
  // 19 × 18 points with orientation unknowns: over kSparseMinUnknowns unknowns, and over a
  // lowered limit of the whole Qxx (the limit of kFullQxxMaxUnknowns itself needs a network
  // of thousands of points).
  const std::vector<std::string> text = gridText(33, 19, 18, true);
  TplaneAdjust a;
  a.fullQxxMaxUnknowns = 600;
  a.settings = settingsFor(true, false);
  a.settings.helmertLimit = 0.1;
  a.settings.coordLimit = 0.01;
  const bool ok = a.adjustNet(text);
  std::string pane;
  for (const auto& l : a.pane) pane += l.text + "\n";
  ASSERT_TRUE(ok) << pane;
  const std::size_t u = static_cast<std::size_t>(a.unknowns());
  const std::size_t t = 2 * u + static_cast<std::size_t>(a.sumbear);
  ASSERT_GE(t, kSparseMinUnknowns);
  EXPECT_TRUE(a.sparseSolved);
  EXPECT_TRUE(a.helmertByRedundancy);
  EXPECT_GE(a.helmertRoundsDone, 1);
  EXPECT_FALSE(a.fullQxxAvailable());
  EXPECT_TRUE(a.Qxx.empty() && a.Q.empty() && a.B.empty());
  bool said = false;
  for (const auto& l : a.pane) said = said || l.text == fullQxxTooLargeText(t);
  EXPECT_TRUE(said) << "the pane says why there is no whole Qxx";

  // The redundancy numbers 1 − pᵢ·qllᵢ from the selected inverse add up to the redundancy.
  double sum = 0.0;
  for (std::size_t i = 0; i < a.Qll.size(); ++i) {
    const double r = 1.0 - a.PP[i] * a.Qll[i];
    EXPECT_GT(r, -1e-9);
    EXPECT_LT(r, 1.0 + 1e-9);
    sum += r;
  }
  EXPECT_NEAR(sum, static_cast<double>(a.freedom), 1e-6 * a.freedom);
  // The balanced variance factors are equal within the limit.
  EXPECT_LE(std::fabs(a.segma_L - a.segma_S) / a.segma_L, 0.1 / 100.0);

  // Point precisions for every unknown point; a pair far apart (not on the factor's pattern)
  // is a proper covariance.
  const auto points = a.pointTable();
  for (std::size_t i = 0; i < u; ++i) {
    ASSERT_TRUE(points[i].unknown);
    EXPECT_TRUE(std::isfinite(points[i].E) && points[i].E > 0.0) << points[i].name;
    EXPECT_LE(points[i].F, points[i].E);
  }
  const double qaa = a.qxx(0, 0), qbb = a.qxx(2 * u - 2, 2 * u - 2), qab = a.qxx(0, 2 * u - 2);
  ASSERT_TRUE(std::isfinite(qab));
  EXPECT_LE(qab * qab, qaa * qbb);
  EXPECT_EQ(a.qxx(0, 2 * u), 0.0) << "known points have no cofactors";
  const TplaneAdjust::angleQuery q =
      a.queryAngle(a.w.netpoint[0], a.w.netpoint[u - 1], a.w.netpoint[u / 2]);
  EXPECT_TRUE(q.error.empty());
  EXPECT_GT(q.mAngle, 0.0);

  // Adopting a free-network fit needs the whole matrix: refused with the reason.
  TfreeFit fit;
  fit.ok = true;
  std::string why;
  EXPECT_FALSE(adoptFreeFit(a, fit, why));
  EXPECT_EQ(why, a.fullQxxMissingText());
}

TEST(PlaneAdjustPaths, SparseRunFormsTheWholeCofactorMatrixOnlyWhenRead) {
  // Over kSparseMinUnknowns and under the limit of the whole matrix: the run leaves it unformed
  // (a run of thousands of points would otherwise hold t² numbers), and reading it (the
  // network result file, adopting a fit) forms it from the factorisation, equal to the entries
  // the selected inverse and the column solutions give.
  const std::vector<std::string> text = gridText(34, 19, 18, true);
  TplaneAdjust a;
  a.settings = settingsFor(false, false);
  ASSERT_TRUE(a.adjustNet(text));
  const std::size_t u2 = 2 * static_cast<std::size_t>(a.unknowns());
  const std::size_t n2 = 2 * static_cast<std::size_t>(a.w.sumpoint);
  ASSERT_TRUE(a.sparseSolved);
  ASSERT_TRUE(a.fullQxxAvailable());
  EXPECT_FALSE(a.Qxx.formed());
  EXPECT_EQ(a.Qxx.rows(), n2);
  // Entries before: a point's own block (on the pattern) and pairs far apart (solutions).
  const std::vector<std::pair<std::size_t, std::size_t>> pairs = {
      {0, 0}, {0, 1}, {1, 1}, {u2 - 1, u2 - 1}, {0, u2 - 1}, {u2 / 2, 3}, {7, u2 - 8}};
  std::vector<double> before;
  for (const auto& [i, j] : pairs) before.push_back(a.qxx(i, j));
  const twoarray q = a.Qxx;
  EXPECT_TRUE(a.Qxx.formed());
  ASSERT_EQ(q.rows(), n2);
  ASSERT_EQ(q.cols(), n2);
  double qmax = 0.0;
  for (std::size_t i = 0; i < u2; ++i) qmax = std::max(qmax, q[i][i]);
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    const auto [i, j] = pairs[k];
    EXPECT_NEAR(q[i][j], before[k], 1e-10 * qmax) << i << "," << j;
    EXPECT_NEAR(q[j][i], before[k], 1e-10 * qmax) << j << "," << i;
  }
  for (std::size_t i = u2; i < n2; ++i)
    for (std::size_t j = 0; j < n2; ++j) EXPECT_EQ(q[i][j], 0.0) << "known points";
  // The point table reads the same numbers after forming.
  const auto points = a.pointTable();
  EXPECT_NEAR(points[0].Mx, a.Mo * std::sqrt(before[0]), 1e-12);
}

}  // namespace
}  // namespace kvt
