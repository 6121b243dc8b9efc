// The sparse solution (rows of non-zeros, CHOLMOD factorisation, selected inversion) against
// the dense one: the same unknowns, residuals, unit-weight error, cofactors of the unknowns
// that the reports use, and redundancy numbers, on the example networks and on random ones;
// singular systems refused alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <set>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

#include "../plane/plane_sim.h"
#include "adjust/adjusting_data.h"
#include "adjust/precision.h"
#include "adjust/sparse_normal.h"
#include "foundations/fields.h"
#include "foundations/numtext.h"
#include "levelling/level_net.h"
#include "plane/plane_net.h"

namespace kvt {
namespace {

double kRel = 1e-9;

// |a − b| within kRel of the larger magnitude (and of `floor` for values near zero).
void expectClose(double a, double b, double floor, const std::string& what) {
  EXPECT_LE(std::fabs(a - b), kRel * std::max({std::fabs(a), std::fabs(b), floor}))
      << what << ": " << a << " vs " << b;
}

std::vector<std::string> fileLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  std::string l;
  while (std::getline(in, l)) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
  }
  return lines;
}

// The results both solutions must share, for every observation row and the given pairs of
// unknowns.
void expectSameSolution(const TadjustingData& d, const TadjustingData& s,
                        const std::vector<std::pair<std::size_t, std::size_t>>& pairs,
                        const std::string& what) {
  ASSERT_EQ(d.adjustStatus, s.adjustStatus) << what;
  if (d.adjustStatus <= 0) return;
  EXPECT_FALSE(d.sparseSolved) << what;
  EXPECT_TRUE(s.sparseSolved) << what;
  EXPECT_TRUE(s.Nt.empty()) << what;
  expectClose(d.postUnitWeight, s.postUnitWeight, 0.0, what + " sigma0");
  ASSERT_EQ(d.Xt.rows(), s.Xt.rows());
  double xmax = 0.0;
  for (std::size_t i = 0; i < d.Xt.rows(); ++i) xmax = std::max(xmax, std::fabs(d.Xt[i][0]));
  for (std::size_t i = 0; i < d.Xt.rows(); ++i)
    expectClose(d.Xt[i][0], s.Xt[i][0], xmax, what + " x");
  double qmax = 0.0;
  for (const auto& [i, j] : pairs) qmax = std::max(qmax, std::fabs(d.qxx(i, i)));
  for (const auto& [i, j] : pairs) expectClose(d.qxx(i, j), s.qxx(i, j), qmax, what + " qxx");
  onearray qd, rd, qs, rs;
  ASSERT_TRUE(d.residualDiagonals(qd, rd)) << what;
  ASSERT_TRUE(s.residualDiagonals(qs, rs)) << what;
  ASSERT_EQ(rd.size(), rs.size());
  for (std::size_t i = 0; i < rd.size(); ++i) {
    EXPECT_NEAR(rd[i], rs[i], 10 * kRel) << what << " redundancy " << i;
    EXPECT_GE(rs[i], -1e-9);
    EXPECT_LE(rs[i], 1.0 + 1e-9);
  }
  // Σ r_i = n − t + s (the redundancy of the whole system).
  double sum = 0.0;
  for (double r : rs) sum += r;
  EXPECT_NEAR(sum, static_cast<double>(s.freedoms), 1e-6 * kRel / 1e-9) << what;
}

// All pairs of unknowns that share a design row.
std::vector<std::pair<std::size_t, std::size_t>> rowPairs(const TadjustingData& a) {
  std::set<std::pair<std::size_t, std::size_t>> set;
  std::vector<std::pair<std::size_t, double>> nz;
  for (std::size_t i = 0; i < a.Lt.rows(); ++i) {
    a.designRow(i, nz);
    for (const auto& u : nz)
      for (const auto& v : nz) set.insert({u.first, v.first});
  }
  return {set.begin(), set.end()};
}

// A random sparse system: t unknowns, each row 1 … 4 of them, a chain making N regular, s
// conditions.
TadjustingData randomSystem(std::mt19937& rng, std::size_t t, std::size_t n, std::size_t s) {
  std::uniform_real_distribution<double> val(-2.0, 2.0), w(0.2, 5.0);
  std::uniform_int_distribution<std::size_t> col(0, t - 1), cnt(1, 4);
  TadjustingData a;
  a.Bt = twoarray(n, t);
  a.Lt = twoarray(n, 1);
  a.Pt = twoarray(n, 1);
  for (std::size_t i = 0; i < n; ++i) {
    if (i < t) a.Bt[i][i] = 1.0 + std::fabs(val(rng));
    const std::size_t k = cnt(rng);
    for (std::size_t e = 0; e < k; ++e) a.Bt[i][col(rng)] += val(rng);
    a.Lt[i][0] = val(rng);
    a.Pt[i][0] = w(rng);
  }
  if (s > 0) {
    a.At = twoarray(s, t);
    a.Wa = twoarray(s, 1);
    for (std::size_t c = 0; c < s; ++c) {
      for (std::size_t e = 0; e < 3; ++e) a.At[c][col(rng)] += val(rng);
      a.Wa[c][0] = val(rng);
    }
  }
  a.priorUnitWeight = 1.0;
  return a;
}

TEST(SparsePaths, RandomSystemsWithAndWithoutConditions) {
  std::mt19937 rng(20261213);
  for (const auto& [t, n, s] : std::vector<std::tuple<std::size_t, std::size_t, std::size_t>>{
           {5, 9, 0}, {30, 70, 0}, {30, 70, 2}, {120, 300, 0}, {120, 300, 4}, {200, 260, 1}}) {
    TadjustingData d = randomSystem(rng, t, n, s);
    TadjustingData sp = d;
    d.solverChoice = solverPath::dense;
    sp.solverChoice = solverPath::sparse;
    d.adjustData();
    sp.adjustData();
    const std::string what = "t=" + std::to_string(t) + " s=" + std::to_string(s);
    expectSameSolution(d, sp, rowPairs(d), what);
    // The whole Qxx on request agrees everywhere, not only on the pattern.
    twoarray qd, qs;
    ASSERT_TRUE(d.Qtxx(qd));
    ASSERT_TRUE(sp.Qtxx(qs));
    ASSERT_EQ(qd.rows(), qs.rows());
    double qmax = 0.0;
    for (std::size_t i = 0; i < t; ++i) qmax = std::max(qmax, std::fabs(qd[i][i]));
    for (std::size_t i = 0; i < t; ++i)
      for (std::size_t j = 0; j < t; ++j) expectClose(qd[i][j], qs[i][j], qmax, what + " Qtxx");
    // Entry by entry as well, on the factor's pattern or off it (a column solution), in an
    // order that leaves and re-enters cached columns.
    for (std::size_t j = 0; j < t; j += 3)
      for (std::size_t i = 0; i < t; i += 2) {
        expectClose(qd[i][j], sp.qxx(i, j), qmax, what + " qxx");
        expectClose(qd[j][i], sp.qxx(j, i), qmax, what + " qxx transposed");
      }
    // The design given as rows of non-zeros solves the same (the network kinds' form).
    TadjustingData rows = d;
    rows.Bsparse = TsparseRows::fromDense(d.Bt);
    rows.Bt = twoarray();
    if (s > 0) {
      rows.Asparse = TsparseRows::fromDense(d.At);
      rows.At = twoarray();
    }
    rows.solverChoice = solverPath::automatic;
    rows.adjustData();
    expectSameSolution(d, rows, rowPairs(d), what + " rows");
  }
}

TEST(SparsePaths, SingularSystemsRefusedAlike) {
  // An unknown no observation reaches, and differences without a datum (exact in integers).
  const std::vector<TadjustingData> cases{
      TadjustingData({{1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{1}, {2}, {3}}),
      TadjustingData({{1, -1, 0}, {0, 1, -1}, {-1, 0, 1}, {1, -1, 0}}, {{1}, {2}, {-3}, {1}})};
  for (const auto& c : cases) {
    TadjustingData d = c, s = c;
    d.solverChoice = solverPath::dense;
    s.solverChoice = solverPath::sparse;
    d.adjustData();
    s.adjustData();
    EXPECT_EQ(d.adjustStatus, adjustComputeError);
    EXPECT_EQ(s.adjustStatus, d.adjustStatus);
    ASSERT_FALSE(s.runInfo.empty());
    EXPECT_EQ(s.runInfo.back(), d.runInfo.back());
    EXPECT_TRUE(std::isnan(s.qxx(0, 0)));
  }
}

TEST(SparsePaths, WholeQxxRefusedAboveTheLimitButEntriesGiven) {
  EXPECT_NE(fullQxxTooLargeText(40000).find("40000"), std::string::npos);
  // A chain of kFullQxxMaxUnknowns + 1 unknowns: the point blocks are there, the whole matrix
  // is not.
  const std::size_t t = kFullQxxMaxUnknowns + 1;
  TadjustingData a;
  a.Bsparse.clear(t);
  a.Lt = twoarray(t, 1);
  a.Pt = twoarray(t, 1, 1.0);
  for (std::size_t i = 0; i < t; ++i) {
    a.Bsparse.startRow();
    a.Bsparse.add(i, 1.0);
    if (i > 0) a.Bsparse.add(i - 1, -1.0);
    a.Lt[i][0] = 1.0;
  }
  a.priorUnitWeight = 1.0;
  a.adjustData();
  ASSERT_GT(a.adjustStatus, 0);
  EXPECT_FALSE(a.fullQxxAvailable());
  twoarray q;
  EXPECT_FALSE(a.Qtxx(q));
  // x_k = k + 1 with exact data; Qxx[k][k] = k + 1 (a sum of k + 1 unit variances).
  EXPECT_NEAR(a.Xt[t - 1][0], static_cast<double>(t), 1e-6);
  // Cov(x_i, x_j) = min(i, j) + 1, on the pattern and far off it.
  for (const auto& [i, j] : std::vector<std::pair<std::size_t, std::size_t>>{
           {10, 10}, {10, 11}, {10, 500}, {500, 10}, {7000, 20}, {t - 1, t - 1}, {3, t - 1}})
    EXPECT_NEAR(a.qxx(i, j), static_cast<double>(std::min(i, j) + 1), 1e-9 * (std::min(i, j) + 1))
        << i << "," << j;
  EXPECT_TRUE(std::isnan(a.qxx(t, 0)));
}

// ---- levelling -------------------------------------------------------------------------------

void compareLevelling(const std::vector<std::string>& lines, const std::string& what,
                      bool solvable = true) {
  TlevelNetAdjust d(lines), s(lines);
  d.solverChoice = solverPath::dense;
  s.solverChoice = solverPath::sparse;
  d.adjust();
  s.adjust();
  ASSERT_EQ(d.adjustStatus, s.adjustStatus) << what;
  EXPECT_EQ(d.adjustStatus > 0, solvable) << what;
  if (d.adjustStatus <= 0) return;
  for (int i = 0; i < d.pntSum; ++i) {
    expectClose(d.approximateCoor[i][0], s.approximateCoor[i][0], 1.0, what + " height");
    expectClose(d.heightError(i), s.heightError(i), 0.0, what + " height error");
  }
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  for (std::size_t i = 0; i < static_cast<std::size_t>(d.unknwnsum); ++i) pairs.push_back({i, i});
  expectSameSolution(d, s, pairs, what);
}

TEST(SparsePaths, LevellingExamplesAndRandomNetworks) {
  // (benchmark_loops.in1 is the levelling module's own text, with comments: not this reader's.)
  for (const char* f : {"textbook_net.in1", "forward_backward.in1", "loop_two_benchmarks.in1"})
    compareLevelling(fileLines(std::string(KVT_SOURCE_DIR) + "/examples/level/" + f), f);

  std::mt19937 rng(33);
  std::normal_distribution<double> noise(0.0, 0.002);
  std::uniform_real_distribution<double> len(0.3, 3.0), h(10.0, 200.0);
  for (int round = 0; round < 4; ++round) {
    const int m = 40 + 30 * round;
    std::vector<double> H(m);
    for (double& x : H) x = h(rng);
    std::vector<std::string> lines;
    for (int k = 0; k < 2 + round % 2; ++k)
      lines.push_back("P" + std::to_string(k) + "," + fmtNum(12, 4, H[k]));
    std::uniform_int_distribution<int> pick(0, m - 1);
    auto section = [&](int a, int b) {
      lines.push_back("P" + std::to_string(a) + ",P" + std::to_string(b) + "," +
                      fmtNum(12, 5, H[b] - H[a] + noise(rng)) + "," + fmtNum(12, 3, len(rng)));
    };
    for (int i = 1; i < m; ++i) section(i - 1, i);
    for (int e = 0; e < m; ++e) {
      const int a = pick(rng), b = pick(rng);
      if (a != b) section(a, b);
    }
    compareLevelling(lines, "random levelling " + std::to_string(round));
  }
  // Without a known height both refuse alike (no datum).
  compareLevelling({"A,B,1.0,1", "B,C,1.0,1", "C,A,-2.0,1"}, "no datum", false);
  TlevelNetAdjust none({"A,B,1.0,1", "B,C,1.0,1", "C,A,-2.0,1"});
  none.solverChoice = solverPath::sparse;
  none.adjust();
  EXPECT_EQ(none.adjustStatus, adjustDataInsufficient);
}

// ---- plane direction-distance networks ---------------------------------------------------------

void comparePlane(const std::vector<std::string>& lines, const std::string& what) {
  TplaneNetAdjust d(lines), s(lines);
  d.solverChoice = solverPath::dense;
  s.solverChoice = solverPath::sparse;
  d.adjust();
  s.adjust();
  ASSERT_EQ(d.adjustStatus, s.adjustStatus) << what;
  EXPECT_GT(d.adjustStatus, 0) << what;
  if (d.adjustStatus <= 0) return;
  const std::size_t u = static_cast<std::size_t>(d.sumunknownpoint);
  for (std::size_t i = 0; i < 2 * static_cast<std::size_t>(d.pntSum); ++i)
    expectClose(d.approximateCoor[i][0], s.approximateCoor[i][0], 1.0, what + " coordinate");
  std::vector<std::pair<std::size_t, std::size_t>> pairs = rowPairs(d);
  expectSameSolution(d, s, pairs, what);
  // Point ellipses and the relative ellipses of observed pairs.
  auto q = [](const TadjustingData& a, std::size_t i, std::size_t j) { return a.qxx(i, j); };
  for (std::size_t p = 0; p < u; ++p) {
    const ellipseAxes ed = errorEllipse(d.postUnitWeight, q(d, 2 * p, 2 * p),
                                        q(d, 2 * p + 1, 2 * p + 1), q(d, 2 * p, 2 * p + 1));
    const ellipseAxes es = errorEllipse(s.postUnitWeight, q(s, 2 * p, 2 * p),
                                        q(s, 2 * p + 1, 2 * p + 1), q(s, 2 * p, 2 * p + 1));
    expectClose(ed.E, es.E, 0.0, what + " E");
    expectClose(ed.F * ed.F, es.F * es.F, ed.E * ed.E, what + " F²");
    EXPECT_NEAR(ed.phi, es.phi, 100 * kRel) << what;
  }
  for (const auto& line : d.distanceData.distLines) {
    const auto a = static_cast<std::size_t>(line.this_), b = static_cast<std::size_t>(line.that);
    if (a >= u || b >= u) continue;
    auto rel = [&](const TadjustingData& n) {
      const double qxx = q(n, 2 * a, 2 * a) + q(n, 2 * b, 2 * b) - 2 * q(n, 2 * a, 2 * b);
      const double qyy =
          q(n, 2 * a + 1, 2 * a + 1) + q(n, 2 * b + 1, 2 * b + 1) - 2 * q(n, 2 * a + 1, 2 * b + 1);
      const double qxy = q(n, 2 * a, 2 * a + 1) - q(n, 2 * b, 2 * a + 1) - q(n, 2 * a, 2 * b + 1) +
                         q(n, 2 * b, 2 * b + 1);
      return errorEllipse(1.0, qxx, qyy, qxy);
    };
    const ellipseAxes rd = rel(d), rs = rel(s);
    expectClose(rd.E, rs.E, 0.0, what + " relative E");
    // F² (a fixed distance makes F the root of rounding noise).
    expectClose(rd.F * rd.F, rs.F * rs.F, rd.E * rd.E, what + " relative F²");
  }
}

// A jittered grid: each point observes directions and distances to its right, lower and
// diagonal neighbours; two or three known points; observations with noise.
std::vector<std::string> gridNetwork(std::mt19937& rng, int rows, int cols, bool conditions) {
  std::uniform_real_distribution<double> jitter(-30.0, 30.0);
  test::simNet net;
  auto name = [](int r, int c) { return "G" + std::to_string(r) + "_" + std::to_string(c); };
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      net.truth[name(r, c)] = {1000.0 + 400.0 * r + jitter(rng), 5000.0 + 400.0 * c + jitter(rng)};
  net.known = {name(0, 0), name(rows - 1, cols - 1)};
  if (rows * cols > 20) net.known.push_back(name(0, cols - 1));
  bool fixedDone = false;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      test::simBlock b;
      b.station = name(r, c);
      b.firstReading = 0.3;
      for (const auto& [dr, dc] : {std::pair{0, 1}, {1, 0}, {1, 1}, {0, -1}, {-1, 0}}) {
        const int rr = r + dr, cc = c + dc;
        if (rr < 0 || rr >= rows || cc < 0 || cc >= cols) continue;
        b.obs.push_back({name(rr, cc), 'L'});
        if (dr >= 0 && (dr > 0 || dc > 0)) {
          test::simObs s{name(rr, cc), 'S'};
          if (conditions && !fixedDone && r == 1 && c == 1) {
            s.error = "0";  // a fixed distance: a condition
            fixedDone = true;
          }
          b.obs.push_back(s);
        }
      }
      if (conditions && r == rows / 2 && c == cols / 2 && c + 1 < cols)
        b.obs.push_back({name(r, c + 1), 'A', "0"});  // a fixed azimuth
      if (b.obs.size() > 1) net.blocks.push_back(b);
    }
  std::vector<std::string> lines = net.text();
  // Noise on the readings (d.mmss: the sixth decimal is 0.01") and the distances.
  std::uniform_real_distribution<double> dn(-0.00008, 0.00008), sn(-0.003, 0.003);
  for (auto& l : lines) {
    const auto f = splitStr(l, ",");
    if (f.size() != 3 || (f[1] != "L" && f[1] != "S")) continue;
    const double v = txtToFloat(f[2]) + (f[1] == "L" ? dn(rng) : sn(rng));
    l = f[0] + "," + f[1] + "," + fmtNum(20, 9, v);
  }
  return lines;
}

TEST(SparsePaths, PlaneExamplesAndRandomNetworks) {
  for (const char* f : {"trinet.in2", "traverse.in2", "grid_traverse.in2", "reference.in2"})
    comparePlane(fileLines(std::string(KVT_SOURCE_DIR) + "/examples/plane/" + f), f);
  // This network's datum comes from its fixed azimuth alone: the normal matrix without the
  // condition is singular (the bordered matrix is then inverted with row exchanges).
  comparePlane(fileLines(std::string(KVT_SOURCE_DIR) + "/examples/plane/azimuth.in2"),
               "azimuth.in2");
  std::mt19937 rng(2026);
  comparePlane(gridNetwork(rng, 4, 5, false), "grid 4x5");
  comparePlane(gridNetwork(rng, 6, 7, true), "grid 6x7 with a fixed distance and azimuth");
  comparePlane(gridNetwork(rng, 9, 8, false), "grid 9x8");
}

}  // namespace
}  // namespace kvt

namespace kvt {
namespace {

TEST(SparsePaths, OutOfMemorySaysSo) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer stops a too large allocation itself";
#endif
  // One observation of 400 000 unknowns: the dense normal matrix alone would take 1.3 TB.
  TadjustingData a(twoarray(1, 400000, 1.0), twoarray{{1.0}});
  a.solverChoice = solverPath::dense;
  a.priorUnitWeight = 1.0;
  a.adjustData();
  EXPECT_EQ(a.adjustStatus, adjustComputeError);
  ASSERT_FALSE(a.runInfo.empty());
  EXPECT_EQ(a.runInfo.back(), kLineOutOfMemory);
  EXPECT_EQ(a.runInfo.back().rfind("内存不足", 0), 0u);
}

}  // namespace
}  // namespace kvt

// ---- GNSS baseline networks (correlated components in 3 × 3 and 2 × 2 blocks) -----------------

#include "../gnss/gps_test_nets.h"
#include "gnss/gps_bl_net.h"
#include "gnss/gps_net.h"

namespace kvt {
namespace {

// Both paths of one network kind, plain and robust: coordinates, σ̂0, every point's own block
// of cofactors and the redundancy numbers.
template <class Net>
void compareGnss(const std::vector<std::string>& lines, int dim, bool robust,
                 const std::string& what) {
  Net d(lines), s(lines);
  d.solverChoice = solverPath::dense;
  s.solverChoice = solverPath::sparse;
  if (robust) {
    d.adjustRobust(2.0, 0);
    s.adjustRobust(2.0, 0);
  } else {
    d.adjust();
    s.adjust();
  }
  ASSERT_EQ(d.adjustStatus, s.adjustStatus) << what;
  ASSERT_GT(d.adjustStatus, 0) << what;
  EXPECT_EQ(d.weightBlock, 0u);
  EXPECT_EQ(s.weightBlock, static_cast<std::size_t>(dim)) << what;
  EXPECT_EQ(s.Dt.cols(), static_cast<std::size_t>(dim)) << what << ": no n × n covariance";
  EXPECT_EQ(d.robustRounds, s.robustRounds) << what;
  for (std::size_t i = 0; i < d.approximateCoor.rows(); ++i)
    expectClose(d.approximateCoor[i][0], s.approximateCoor[i][0], 1.0, what + " coordinate");
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  for (int p = 0; p < d.unknownPointSum; ++p)
    for (int a = 0; a < dim; ++a)
      for (int c = 0; c < dim; ++c) pairs.push_back({dim * p + a, dim * p + c});
  expectSameSolution(d, s, pairs, what);
}

TEST(SparsePaths, GnssNetworksRandomPlainAndRobust) {
  using namespace gps_test;
  // 3D: a chain of 40 points with cross baselines, two known points, correlated covariances,
  // noise of a few millimetres and one blunder for the robust run.
  std::mt19937 rng(7);
  std::normal_distribution<double> noise(0.0, 0.004);
  std::vector<vec3> X;
  for (int i = 0; i < 40; ++i)
    X.push_back({-2267890.0 + 900.0 * i + 300.0 * wobble(i), 5009876.0 + 500.0 * wobble(i + 3),
                 3221234.0 + 700.0 * i});
  for (const auto& [rs, robust] :
       {std::pair{"0,0", false}, std::pair{"1,1", false}, std::pair{"0,0", true}}) {
    auto lines = header3d("5,1", rs);
    lines.push_back(known3d("P0", X[0]));
    lines.push_back(known3d("P39", X[39]));
    lines.push_back(known3d("P20", X[20]));
    int e = 0;
    auto base = [&](int a, int b) {
      vec3 d = sub(X[b], X[a]);
      for (double& v : d) v += noise(rng);
      if (++e == 17) d[0] += 0.2;  // a blunder
      lines.push_back(
          line3d("P" + std::to_string(a), "P" + std::to_string(b), d,
                 mat3{vec3{0.3 + 0.1 * std::fabs(wobble(e)), 0.02 * wobble(e + 1), 0.01},
                      vec3{0.02 * wobble(e + 1), 0.4, 0.03 * wobble(e + 2)},
                      vec3{0.01, 0.03 * wobble(e + 2), 0.5 + 0.1 * std::fabs(wobble(e + 3))}}));
    };
    for (int i = 1; i < 40; ++i) base(i - 1, i);
    for (int i = 2; i < 40; i += 3) base(i - 2, i);
    compareGnss<TGPSNetAdjust>(lines, 3, robust,
                               std::string("3D ") + rs + (robust ? " robust" : ""));
  }
  // 2D: latitude and longitude differences in degrees, 2 × 2 covariances in square degrees.
  auto lines = header2d("5,1", "0,0");
  lines.push_back("Q0,30.3000000000,114.2000000000");
  lines.push_back("Q29,30.5900000000,114.4900000000");
  std::normal_distribution<double> dnoise(0.0, 4e-8);
  for (int i = 1; i < 30; ++i) {
    for (int back : {1, 3}) {
      if (i - back < 0) continue;
      const double dB = 0.01 * back + dnoise(rng), dL = 0.01 * back + dnoise(rng);
      lines.push_back("Q" + std::to_string(i - back) + ",Q" + std::to_string(i) + "," +
                      fmtNum(1, 10, dB) + "," + fmtNum(1, 10, dL) + ",1.6e-15,2.2e-15," +
                      (i % 2 ? "3e-16" : "-2e-16"));
    }
  }
  compareGnss<TGPSBLNetAdjust>(lines, 2, false, "2D");
  compareGnss<TGPSBLNetAdjust>(lines, 2, true, "2D robust");
}

}  // namespace
}  // namespace kvt

// ---- seven-parameter fit ---------------------------------------------------------------------

#include "geodesy/coord_trans.h"

namespace kvt {
namespace {

TEST(SparsePaths, SevenParameterFitOfTenThousandPointsWithoutAnNByNMatrix) {
  // 30 000 observations: the former 3n × 3n weight matrix alone would take 7.2 GB. Targets made
  // with bursaApply from known parameters (ppm, rotations in seconds, shifts in m) come back.
  const onearray truth{2.5, 1.2, -0.8, 3.1, 12.0, -7.5, 4.25};
  coor_3s source, target;
  for (int i = 0; i < 10000; ++i) {
    const coor_3 p{-2267890.0 + 37.0 * i, 5009876.0 + 1000.0 * std::sin(0.01 * i),
                   3221234.0 - 23.0 * i};
    source.push_back(p);
    target.push_back(bursaApply(p, truth));
  }
  onearray params;
  ASSERT_TRUE(sevenParamsUnit(source, target, 'B', params));
  ASSERT_GE(params.size(), 8u);
  // Scale and rotations to 1e-6 ppm and seconds; the shifts, correlated with them at earth
  // radius distances, to 0.1 mm.
  for (std::size_t k = 0; k < 7; ++k) EXPECT_NEAR(params[k], truth[k], k < 4 ? 1e-6 : 1e-4) << k;
  // With each point's own covariance block (3n × 3 instead of 3n × 3n).
  twoarray qs(30000, 3), qt(30000, 3);
  for (std::size_t i = 0; i < 30000; ++i) {
    qs[i][i % 3] = 1e-4 * (1.0 + static_cast<double>(i % 7));
    qt[i][i % 3] = 2e-4;
  }
  for (std::size_t i0 = 0; i0 < 30000; i0 += 3)
    for (std::size_t a = 0; a < 3; ++a)
      for (std::size_t c = 0; c < 3; ++c)
        if (a != c) qt[i0 + a][c] = 0.5e-4;
  onearray blocks;
  ASSERT_TRUE(sevenParamsBlocks(source, target, qs, qt, 'B', blocks));
  for (std::size_t k = 0; k < 7; ++k) EXPECT_NEAR(blocks[k], truth[k], k < 4 ? 1e-6 : 1e-4) << k;
}

}  // namespace
}  // namespace kvt

// ---- the levelling module's own run ----------------------------------------------------------

#include "levelling/level_dm.h"

namespace kvt {
namespace {

TEST(SparsePaths, LevellingModuleRunOfALargeLoopAgainstItsClosedForm) {
  // One loop of N = 1500 sections of 1 km from the benchmark A round to A, misclosure w: with
  // 1/S weights every residual is −w/N, Mo = |w|/√N (mm, one redundancy), and a point a km
  // from A has Q = a·(N − a)/N.
  const int N = 1500;
  const double w = 0.045;  // m
  std::vector<std::string> lines{"A,100.000"};
  auto name = [&](int i) { return i == 0 || i == N ? std::string("A") : "P" + std::to_string(i); };
  for (int i = 0; i < N; ++i)
    lines.push_back(name(i) + "," + name(i + 1) + "," + (i == 0 ? fmtNum(1, 3, w) : "0") + ",1");
  THDM dm;
  dm.opt.dataType = dataRaw;
  std::vector<std::string> report;
  ASSERT_TRUE(dm.readDataFromIn1ToDataset(lines, report).empty());
  ASSERT_TRUE(dm.adjust());
  EXPECT_TRUE(dm.NN.empty());  // solved sparsely: no u × u inverse
  EXPECT_NEAR(dm.mo, w * 1000.0 / std::sqrt(double(N)), 1e-9);
  ASSERT_EQ(dm.vv.size(), static_cast<std::size_t>(N));
  for (double v : dm.vv) EXPECT_NEAR(v, -w / N, 1e-12);
  const Table& H = dm.H;
  for (int r = 0; r < H.storedRowCount(); ++r) {
    const std::string nm = valueToText(H.storedValue(r, H.fieldIndex("pntname")));
    if (nm == "A") continue;
    const int a = std::stoi(nm.substr(1));
    const double h = std::get<double>(H.storedValue(r, H.fieldIndex("H")));
    const double mh = std::get<double>(H.storedValue(r, H.fieldIndex("mh")));
    EXPECT_NEAR(h, 100.0 + w - w * a / N, 1e-9) << nm;
    EXPECT_NEAR(mh, dm.mo * std::sqrt(double(a) * (N - a) / N), 1e-9) << nm;
  }
}

}  // namespace
}  // namespace kvt
