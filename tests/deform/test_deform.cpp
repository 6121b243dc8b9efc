// Deformation analysis: the χ² quantile against published tables, the eigen-decomposition
// against its defining identities, the congruence test and the localisation on simulated
// campaigns (against numpy), the S-transformation's invariance under a datum change, and the
// refusal of faulty files.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "deform/chi_square.h"
#include "deform/congruence.h"
#include "deform/sym_eigen.h"
#include "foundations/numtext.h"
#include "storage/net_result_file.h"

using namespace kvt;

namespace {

// ---------------------------------------------------------------------------------------------
// χ²

TEST(ChiSquare, QuantilesAgreeWithPublishedTables) {
  struct Row {
    double p, dof, x;
  };
  // Percentage points of χ² (standard statistical tables, six decimals).
  const Row rows[] = {
      {0.95, 1, 3.841459},  {0.95, 2, 5.991465},   {0.95, 3, 7.814728},   {0.95, 5, 11.070498},
      {0.95, 9, 16.918978}, {0.95, 10, 18.307038}, {0.95, 12, 21.026070}, {0.95, 30, 43.772972},
      {0.99, 1, 6.634897},  {0.99, 10, 23.209251}, {0.90, 4, 7.779440},   {0.05, 10, 3.940299},
      {0.50, 2, 1.386294},  {0.975, 1, 5.023886},  {0.025, 1, 0.000982},  {0.95, 100, 124.342113},
  };
  // The tolerance is 2e-6 absolute below 1 and relative above, e.g. about 2.5e-4 for 124.342113.
  for (const Row& r : rows)
    EXPECT_NEAR(chiSquareQuantile(r.p, r.dof), r.x, 2e-6 * std::max(1.0, r.x))
        << "p " << r.p << " dof " << r.dof;
}

// The tolerance grows with 1 + x; p = 1 − 1e-9 gives x ≈ 41.4.
TEST(ChiSquare, TwoDegreesOfFreedomHaveAClosedForm) {
  // With two degrees of freedom the distribution is exponential: x = −2·ln(1 − p).
  for (double p : {1e-6, 0.01, 0.3, 0.95, 0.999, 1 - 1e-9})
    EXPECT_NEAR(chiSquareQuantile(p, 2), -2.0 * std::log1p(-p), 1e-9 * (1 - 2.0 * std::log1p(-p)));
}

// Round trips through the distribution function, including fractional and large degrees of
// freedom, must land within 1e-11 in probability.
TEST(ChiSquare, QuantileInvertsTheDistributionFunction) {
  for (double dof : {0.5, 1.0, 3.0, 7.5, 24.0, 151.0, 800.0})
    for (double p : {0.001, 0.05, 0.5, 0.95, 0.999}) {
      const double x = chiSquareQuantile(p, dof);
      ASSERT_TRUE(std::isfinite(x)) << dof << " " << p;
      EXPECT_NEAR(chiSquareCdf(x, dof), p, 1e-11) << dof << " " << p;
    }
}

// The probabilities 0 and 1 and zero degrees of freedom have no quantile and give NaN; the
// distribution function at 0 is exactly 0.
TEST(ChiSquare, ArgumentsOutsideGiveNan) {
  EXPECT_TRUE(std::isnan(chiSquareQuantile(0.0, 3)));
  EXPECT_TRUE(std::isnan(chiSquareQuantile(1.0, 3)));
  EXPECT_TRUE(std::isnan(chiSquareQuantile(0.5, 0)));
  EXPECT_TRUE(std::isnan(regularisedGammaP(-1.0, 1.0)));
  EXPECT_EQ(chiSquareCdf(0.0, 4), 0.0);
}

// ---------------------------------------------------------------------------------------------
// Symmetric eigen-decomposition

// A fixed pseudo-random stream (64-bit LCG) and normal numbers from it (Box–Muller).
struct Tstream {
  std::uint64_t s;
  // The multiply-add wraps modulo 2^64; the top 53 bits plus a half over 2^53 give a value
  // strictly inside (0, 1), so log(u) in normal() stays finite.
  double uniform() {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return (static_cast<double>(s >> 11) + 0.5) / 9007199254740992.0;
  }
  // Only the cosine branch of Box–Muller is used, so every normal number consumes two uniforms.
  double normal() {
    const double u = uniform(), v = uniform();
    return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * 3.14159265358979323846 * v);
  }
};

// Random symmetric matrices of sizes 1 to 30 are checked three ways: the eigenvectors (column i of
// vectors) are orthonormal, V·Λ·Vᵀ rebuilds the matrix, and the values come out ascending.
TEST(SymmetricEigen, ReconstructsTheMatrixWithOrthonormalVectors) {
  Tstream r{7};
  for (std::size_t n : {1u, 2u, 5u, 12u, 30u}) {
    twoarray a(n, n);
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j <= i; ++j) a[i][j] = a[j][i] = r.normal();
    TsymEigen e;
    ASSERT_TRUE(symmetricEigen(a, e));
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < n; ++j) {
        double vtv = 0.0, vlv = 0.0;
        for (std::size_t k = 0; k < n; ++k) {
          vtv += e.vectors[k][i] * e.vectors[k][j];
          // This sums to entry (i, j) of V·Λ·Vᵀ.
          vlv += e.vectors[i][k] * e.values[k] * e.vectors[j][k];
        }
        EXPECT_NEAR(vtv, i == j ? 1.0 : 0.0, 1e-12);
        // The tolerance grows with n, since each entry is a sum of n products.
        EXPECT_NEAR(vlv, a[i][j], 1e-12 * n);
      }
    for (std::size_t k = 1; k < n; ++k) EXPECT_LE(e.values[k - 1], e.values[k]);
  }
}

TEST(SymmetricEigen, RankAndPseudoInverseOfASingularMatrix) {
  // A = B·Bᵀ with B 8 × 5: rank 5; for d = A·y the form dᵀA⁺d is yᵀA y, whatever y.
  Tstream r{11};
  twoarray B(8, 5);
  for (std::size_t i = 0; i < 8; ++i)
    for (std::size_t j = 0; j < 5; ++j) B[i][j] = r.normal() * 1e-3;
  const twoarray A = mul_matrix1(B, matrixT(B));
  std::vector<double> y(8);
  for (double& v : y) v = r.normal();
  const std::vector<double> d = mul_matrix1(A, y);
  double yAy = 0.0;
  for (std::size_t i = 0; i < 8; ++i) yAy += y[i] * d[i];
  TsymEigen e;
  ASSERT_TRUE(symmetricEigen(A, e));
  EXPECT_EQ(eigenRank(e), 5u);
  // d lies in the range of A, so the pseudo-inverse form must give back yᵀA·y exactly up to
  // rounding.
  EXPECT_NEAR(pseudoInverseForm(e, d), yAy, 1e-9 * yAy);
}

// ---------------------------------------------------------------------------------------------
// Simulated campaigns

// Eight points about 400 m apart, K1 and K2 known; every pair closer than 1300 m measured as a
// distance. The coordinates' covariance is σ²(AᵀA)⁻¹ of that distance network.
struct Tcampaign {
  // Index i in names and xy matches covariance rows 2i and 2i+1; K1 and K2 are indices 0 and 1.
  std::vector<std::string> names{"K1", "K2", "P1", "P2", "P3", "P4", "P5", "P6"};
  std::vector<coor_2> xy;
  // Rows and columns 0 to 3 of K1 and K2 stay zero, so those points carry no error.
  twoarray C;  // 16 × 16, m²
};

const coor_2 kTrue[8] = {{3378000.0, 502000.0}, {3378900.0, 502700.0}, {3378400.0, 502100.0},
                         {3378050.0, 502450.0}, {3378500.0, 502550.0}, {3378300.0, 502900.0},
                         {3378800.0, 502250.0}, {3378650.0, 502950.0}};

// Lower-triangular factor of a positive semidefinite matrix (zero columns where the pivot is 0).
twoarray cholesky(const twoarray& a) {
  const std::size_t n = a.rows();
  twoarray L(n, n);
  for (std::size_t j = 0; j < n; ++j) {
    double s = a[j][j];
    for (std::size_t k = 0; k < j; ++k) s -= L[j][k] * L[j][k];
    // A zero pivot leaves its column zero. For K1 and K2 this means no noise is added, so they
    // keep their true coordinates.
    if (s <= 1e-30) continue;
    L[j][j] = std::sqrt(s);
    for (std::size_t i = j + 1; i < n; ++i) {
      double t = a[i][j];
      for (std::size_t k = 0; k < j; ++k) t -= L[i][k] * L[j][k];
      L[i][j] = t / L[j][j];
    }
  }
  return L;
}

// One campaign: the true points, moved by `moves` (point index, dx, dy in m), plus noise drawn
// from the campaign's own covariance with seed `seed`.
Tcampaign campaign(double sigma, std::uint64_t seed,
                   const std::vector<std::array<double, 3>>& moves = {}) {
  Tcampaign c;
  // The twelve unknowns are x and y of the six points P1 to P6.
  const std::size_t n = 8, u = 12;  // points 2..7 unknown
  twoarray N(u, u);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j) {
      const double dx = kTrue[j].x - kTrue[i].x, dy = kTrue[j].y - kTrue[i].y;
      const double s = std::hypot(dx, dy);
      if (s > 1300.0) continue;
      // row holds the derivatives of the distance with respect to all 16 coordinates; only entries
      // from 4 onwards, the unknowns, enter N = AᵀA/σ².
      double row[16] = {};
      row[2 * i] = -dx / s;
      row[2 * i + 1] = -dy / s;
      row[2 * j] = dx / s;
      row[2 * j + 1] = dy / s;
      for (std::size_t a = 0; a < u; ++a)
        for (std::size_t b = 0; b < u; ++b) N[a][b] += row[4 + a] * row[4 + b] / (sigma * sigma);
    }
  // Q = N⁻¹ fills the 12 × 12 block from row 4, leaving the known points' rows zero.
  const twoarray Q = inverse(N);
  c.C = twoarray(16, 16);
  for (std::size_t a = 0; a < u; ++a)
    for (std::size_t b = 0; b < u; ++b) c.C[4 + a][4 + b] = Q[a][b];
  const twoarray L = cholesky(c.C);
  Tstream r{seed};
  std::vector<double> z(16);
  // Since L·Lᵀ = C, adding L·z with standard normal z gives noise with the campaign's own
  // covariance.
  for (double& v : z) v = r.normal();
  for (std::size_t i = 0; i < n; ++i) {
    coor_2 p = kTrue[i];
    for (std::size_t k = 0; k < 16; ++k) {
      p.x += L[2 * i][k] * z[k];
      p.y += L[2 * i + 1][k] * z[k];
    }
    c.xy.push_back(p);
  }
  // Movements are added after the noise. m[0] is the point index, e.g. 4 for P3.
  for (const auto& m : moves) {
    c.xy[static_cast<std::size_t>(m[0])].x += m[1];
    c.xy[static_cast<std::size_t>(m[0])].y += m[2];
  }
  return c;
}

TnetResultData data(const Tcampaign& c) { return {c.names, c.xy, c.C}; }

// The result is returned even after an unexpected fault, which only fails the expectation.
TdeformResult analyse(const Tcampaign& a, const Tcampaign& b, const TdeformOptions& o = {}) {
  TdeformResult r;
  TinputError e;
  const TdeformFault f = deformAnalysis(data(a), "old.bin", data(b), "new.bin", o, r, e);
  EXPECT_EQ(f, TdeformFault::none) << e.text;
  return r;
}

const TdeformPoint& pointOf(const TdeformResult& r, const std::string& name) {
  for (const TdeformPoint& p : r.points)
    if (p.name == name) return p;
  throw std::runtime_error("no point " + name);
}

// Returns the first interpreter that can import numpy, or an empty string when none can. The probe
// redirects to /dev/null and so assumes a POSIX shell.
std::string pythonWithNumpy() {
  for (const char* p : {"/usr/bin/python3", "python3"}) {
    const std::string cmd = std::string(p) + " -c \"import numpy\" >/dev/null 2>&1";
    if (std::system(cmd.c_str()) == 0) return p;
  }
  return {};
}

struct Tscenario {
  const char* title;
  std::vector<std::array<double, 3>> moves;  // of the later campaign
  TdeformOptions options;
  std::vector<std::string> expectMoved;  // in the order of removal
};

// Indices 3, 4 and 6 are P2, P3 and P5. P3's move of (12, −9) mm is 15 mm long. The stable list
// spells p3 in lower case, so names are matched without regard to case.
std::vector<Tscenario> scenarios() {
  TdeformOptions stable;
  stable.stable = {"P1", "p3", "P4", "P6"};
  TdeformOptions scaled;
  scaled.scale = true;
  return {
      {"none moved", {}, {}, {}},
      {"P3 moved 15 mm", {{4, 0.012, -0.009}}, {}, {"P3"}},
      {"P2 and P5 moved", {{3, -0.015, 0.0}, {6, 0.010, 0.020}}, {}, {"P2", "P5"}},
      {"P3 moved, S-transformation onto P1,P3,P4,P6", {{4, 0.012, -0.009}}, stable, {"P3"}},
      {"P3 moved, S-transformation with scale", {{4, 0.012, -0.009}}, scaled, {"P3"}},
  };
}

// The earlier campaign has σ = 2 mm and seed 1, the later one 2.5 mm and seed 2. The first test is
// the global one, each later test removes one point, and the last must pass, which gives one test
// per moved point plus one.
TEST(Deform, SimulatedCampaignsFindTheMovedPoints) {
  const Tcampaign first = campaign(0.002, 1);
  for (const Tscenario& s : scenarios()) {
    SCOPED_TRACE(s.title);
    const TdeformResult r = analyse(first, campaign(0.0025, 2, s.moves), s.options);
    ASSERT_FALSE(r.tests.empty());
    EXPECT_EQ(r.tests.front().congruent, s.expectMoved.empty());
    EXPECT_TRUE(r.tests.back().congruent);
    EXPECT_EQ(r.tests.size(), s.expectMoved.size() + 1);
    for (std::size_t k = 0; k < s.expectMoved.size() && k + 1 < r.tests.size(); ++k)
      EXPECT_EQ(r.tests[k + 1].removed, s.expectMoved[k]);
    // Held at the same known points, the test has 2·6 degrees of freedom; the S-transformation
    // takes 3 (4 with the scale).
    const int h = s.options.stable.empty() && !s.options.scale ? 12 : s.options.scale ? 8 : 9;
    EXPECT_EQ(r.tests.front().h, h);
    EXPECT_EQ(pointOf(r, "K1").state, TdeformState::known);
    EXPECT_EQ(pointOf(r, "K2").state, TdeformState::known);
  }
}

// The scenarios are written to files, read back, analysed, and the results written with fmtExact.
// The numpy script then gets the files and options and must exit with 0; its log is shown on
// failure.
TEST(Deform, SimulatedCampaignsAgreeWithNumpy) {
  const std::string py = pythonWithNumpy();
  if (py.empty()) GTEST_SKIP() << "python3 with numpy is not installed";
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "deform_numpy";
  std::filesystem::create_directories(dir);
  const std::string script = std::string(KVT_SOURCE_DIR) + "/tests/deform/deform_numpy.py";
  const Tcampaign first = campaign(0.002, 1);
  std::string error;
  const std::string oldFile = (dir / "old.bin").string();
  // 1.0 is stored with the matrix as written, so the file's covariance is C itself.
  ASSERT_TRUE(saveNetData(oldFile, first.names, 1.0, first.C, first.xy, error)) << error;
  int k = 0;
  for (const Tscenario& s : scenarios()) {
    SCOPED_TRACE(s.title);
    const Tcampaign second = campaign(0.0025, 2, s.moves);
    const std::string tag = std::to_string(k++);
    const std::string newFile = (dir / ("new" + tag + ".bin")).string();
    ASSERT_TRUE(saveNetData(newFile, second.names, 1.0, second.C, second.xy, error)) << error;
    // The analysis of the files as they were written, so both sides read the same numbers.
    TnetResultData a, b;
    TinputError e;
    ASSERT_TRUE(readNetResultFile(oldFile, a, e));
    ASSERT_TRUE(readNetResultFile(newFile, b, e));
    TdeformResult r;
    ASSERT_EQ(deformAnalysis(a, oldFile, b, newFile, s.options, r, e), TdeformFault::none);
    const std::string result = (dir / ("result" + tag + ".txt")).string();
    {
      std::ofstream out(result);
      // The result file has one line per test ("test T h"), then the removal order, then for each
      // non-known point its state and dx, dy, E, F, T.
      for (const TdeformTest& t : r.tests) out << "test " << fmtExact(t.T) << " " << t.h << "\n";
      out << "order";
      for (std::size_t i = 1; i < r.tests.size(); ++i) out << " " << r.tests[i].removed;
      out << "\n";
      for (const TdeformPoint& p : r.points) {
        if (p.state == TdeformState::known) continue;
        out << "point " << p.name << " " << (p.state == TdeformState::moved ? "moved" : "stable");
        for (double v : {p.dx, p.dy, p.E, p.F, p.T}) out << " " << fmtExact(v);
        out << "\n";
      }
    }
    std::string cmd =
        py + " \"" + script + "\" \"" + oldFile + "\" \"" + newFile + "\" \"" + result + "\"";
    if (!s.options.stable.empty()) {
      std::string list;
      for (const std::string& n : s.options.stable) list += (list.empty() ? "" : ",") + n;
      cmd += " --stable " + list;
    }
    if (s.options.scale) cmd += " --scale";
    const std::string log = (dir / ("numpy" + tag + ".log")).string();
    // Both output streams go into the log so a failing comparison shows what the script printed.
    const int rc = std::system((cmd + " >\"" + log + "\" 2>&1").c_str());
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(rc, 0) << text.str();
  }
}

// P3 is index 4, so its coordinates are covariance rows 8 and 9.
TEST(Deform, MovedPointCarriesThePropagatedCovariance) {
  // Held at the same known points, no S-transformation: the displacement's covariance is the
  // sum of the two campaigns' blocks, and the 95 % ellipse is √χ²(2, 0.95) times its axes.
  const Tcampaign a = campaign(0.002, 1), b = campaign(0.0025, 2, {{4, 0.012, -0.009}});
  const TdeformResult r = analyse(a, b);
  const TdeformPoint& p = pointOf(r, "P3");
  EXPECT_EQ(p.state, TdeformState::moved);
  EXPECT_EQ(p.order, 1);
  EXPECT_DOUBLE_EQ(p.qxx, a.C[8][8] + b.C[8][8]);
  EXPECT_DOUBLE_EQ(p.qyy, a.C[9][9] + b.C[9][9]);
  EXPECT_DOUBLE_EQ(p.qxy, a.C[8][9] + b.C[8][9]);
  EXPECT_DOUBLE_EQ(p.dx, b.xy[4].x - a.xy[4].x);
  // −2·ln 0.05 ≈ 5.99 is χ² for 2 degrees of freedom at 0.95, from the closed form.
  const double k2 = -2.0 * std::log(0.05);
  const double tr = p.qxx + p.qyy, det = p.qxx * p.qyy - p.qxy * p.qxy;
  // With semi-axes E = √(k2·λ1) and F = √(k2·λ2), E² + F² is k2 times the trace and E·F is k2
  // times the square root of the determinant.
  EXPECT_NEAR(p.E * p.E + p.F * p.F, k2 * tr, 1e-12 * k2 * tr);
  EXPECT_NEAR(p.E * p.F, k2 * std::sqrt(det), 1e-9 * k2 * std::sqrt(det));
  // The major axis points along the eigenvector: (qxx − λ)·cos T + qxy·sin T = 0.
  const double lambda = p.E * p.E / k2;
  EXPECT_NEAR((p.qxx - lambda) * std::cos(p.T) + p.qxy * std::sin(p.T), 0.0, 1e-9 * lambda);
  // The bearing of the major axis lies in (0, π].
  EXPECT_GT(p.T, 0.0);
  EXPECT_LE(p.T, 3.14159265358979323846);
}

// The campaign in another datum: coordinates shifted, turned (linearly) and, with `scale`,
// scaled by G·t, and the covariance S-transformed onto the points `onto`.
Tcampaign changeDatum(Tcampaign c, const std::vector<std::size_t>& onto, double tx, double ty,
                      double rot, double scale) {
  const std::size_t n = c.names.size();
  twoarray G(2 * n, 3), EG(2 * n, 3);
  for (std::size_t i = 0; i < n; ++i) {
    // u and v are coordinates relative to K1's true position, in km, which keeps the rotation
    // column of the order of 1.
    const double u = (c.xy[i].x - kTrue[0].x) / 1000.0, v = (c.xy[i].y - kTrue[0].y) / 1000.0;
    const double gx[3] = {1.0, 0.0, -v}, gy[3] = {0.0, 1.0, u};
    // EG copies G only in the rows of the points in `onto`; G·EG must be invertible, so `onto`
    // needs enough points to fix shift and rotation.
    const bool in = std::find(onto.begin(), onto.end(), i) != onto.end();
    for (std::size_t k = 0; k < 3; ++k) {
      G[2 * i][k] = gx[k];
      G[2 * i + 1][k] = gy[k];
      EG[2 * i][k] = in ? gx[k] : 0.0;
      EG[2 * i + 1][k] = in ? gy[k] : 0.0;
    }
  }
  // The matrix is formed from G and EG, and then C becomes S·C·Sᵀ.
  const twoarray S =
      addMat(identity(2 * n),
             mul_matrix1(mul_matrix1(G, inverse(mul_matrix1(matrixT(G), EG))), matrixT(EG)), false);
  c.C = mul_matrix1(mul_matrix1(S, c.C), matrixT(S));
  for (std::size_t i = 0; i < n; ++i) {
    const double u = (c.xy[i].x - kTrue[0].x) / 1000.0, v = (c.xy[i].y - kTrue[0].y) / 1000.0;
    // Each point is shifted by (tx, ty), turned by the linearised rotation rot and scaled by
    // scale, all from its own u and v computed before the change.
    c.xy[i].x += tx - rot * v + scale * u;
    c.xy[i].y += ty + rot * u + scale * v;
  }
  return c;
}

TEST(Deform, STransformationLeavesTUnchangedUnderADatumChange) {
  // Both campaigns as free networks (their covariances referred to all points), so that no
  // point is held; then either one moved into another datum.
  const std::vector<std::size_t> all{0, 1, 2, 3, 4, 5, 6, 7};
  // Referring both covariances to all points with zero shift makes them free-network covariances
  // in which no point is held.
  const Tcampaign a = changeDatum(campaign(0.002, 1), all, 0, 0, 0, 0);
  const Tcampaign b = changeDatum(campaign(0.0025, 2, {{4, 0.012, -0.009}}), all, 0, 0, 0, 0);
  TdeformOptions stable;
  stable.stable = {"K1", "K2", "P1", "P4", "P6"};
  for (const TdeformOptions& o : {TdeformOptions{}, stable}) {
    const TdeformResult base = analyse(a, b, o);
    ASSERT_TRUE(base.sTransformed);
    // Both covariances have the range of the six unknown points, moved by the S-transformation.
    EXPECT_EQ(base.tests.front().h, 12);
    // a2 is referred to P1, P2 and P4 (indices 2, 3 and 5) and b2 to K1 and K2, each also shifted
    // and turned.
    const Tcampaign a2 = changeDatum(a, {2, 3, 5}, 0.030, -0.020, 4e-6, 0.0);
    const Tcampaign b2 = changeDatum(b, {0, 1}, -0.050, 0.015, -7e-6, 0.0);
    // Every pairing must give the same T to 1e-6 relative, the same degrees of freedom and the
    // same removal order as the base.
    for (const auto& [x, y] : {std::pair{a2, b}, std::pair{a, b2}, std::pair{a2, b2}}) {
      const TdeformResult r = analyse(x, y, o);
      ASSERT_EQ(r.tests.size(), base.tests.size());
      for (std::size_t k = 0; k < r.tests.size(); ++k) {
        EXPECT_NEAR(r.tests[k].T, base.tests[k].T, 1e-6 * base.tests[k].T);
        EXPECT_EQ(r.tests[k].h, base.tests[k].h);
        EXPECT_EQ(r.tests[k].removed, base.tests[k].removed);
      }
      EXPECT_NEAR(pointOf(r, "P3").dx, pointOf(base, "P3").dx, 1e-8);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Faulty files

TEST(Deform, FaultyFilesAreRefusedWithTheFileAndTheReason) {
  struct Row {
    const char* title;
    // Captureless lambdas in the table convert to this function pointer.
    void (*spoil)(Tcampaign& earlier, Tcampaign& later);
    TdeformFault fault;
    const char* file;  // the file named, empty for an option
    const char* says;
  };
  const Row rows[] = {
      {"covariance not symmetric", [](Tcampaign& a, Tcampaign&) { a.C[4][7] += 1e-7; },
       TdeformFault::input, "old.bin", "不对称"},
      {"covariance indefinite",
       [](Tcampaign&, Tcampaign& b) {
         // A correlation of 3 between the two coordinates makes the matrix indefinite.
         b.C[6][9] = b.C[9][6] = 3.0 * std::sqrt(b.C[6][6] * b.C[9][9]);
       },
       TdeformFault::input, "new.bin", "不是半正定"},
      {"negative variance", [](Tcampaign& a, Tcampaign&) { a.C[5][5] = -1e-6; },
       TdeformFault::input, "old.bin", "方差为负数"},
      {"a name twice, letter case ignored", [](Tcampaign&, Tcampaign& b) { b.names[5] = "p2"; },
       TdeformFault::input, "new.bin", "点名 p2 出现两次"},
      {"a point without a name", [](Tcampaign& a, Tcampaign&) { a.names[3] = " "; },
       TdeformFault::input, "old.bin", "没有点名"},
      {"no common unknown point",
       [](Tcampaign&, Tcampaign& b) {
         // The Q prefix on every name from index 2 on leaves only the known K1 and K2 in common.
         for (std::size_t i = 2; i < b.names.size(); ++i) b.names[i] = "Q" + b.names[i];
       },
       TdeformFault::input, "new.bin", "没有共同的待定点"},
      {"another frame",
       [](Tcampaign&, Tcampaign& b) {
         // Moving every y by 500 km makes the later campaign look like another coordinate frame.
         for (coor_2& p : b.xy) p.y -= 500000.0;
       },
       TdeformFault::input, "new.bin", "不是同一坐标系"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.title);
    Tcampaign a = campaign(0.002, 1), b = campaign(0.0025, 2);
    row.spoil(a, b);
    TdeformResult r;
    // The sentinel shows that a refused analysis leaves the result untouched.
    r.oldCount = -7;
    TinputError e;
    EXPECT_EQ(deformAnalysis(data(a), "old.bin", data(b), "new.bin", {}, r, e), row.fault);
    EXPECT_EQ(e.file, row.file);
    EXPECT_NE(e.text.find(row.says), std::string::npos) << e.text;
    EXPECT_EQ(r.oldCount, -7);  // the result is left as it was
  }
}

TEST(Deform, StablePointsMustBeTestedPointsOfBothCampaigns) {
  const Tcampaign a = campaign(0.002, 1), b = campaign(0.0025, 2);
  // K1 is known and therefore not tested, and P4 with p4 is a single point once case is ignored,
  // which is fewer than two.
  const std::vector<std::pair<std::vector<std::string>, const char*>> rows = {
      {{"P1", "NOPE"}, "稳定点 NOPE 不是两期共有的待定点"},
      {{"K1", "P2"}, "稳定点 K1 不是两期共有的待定点"},  // a known point is not tested
      {{"P4"}, "至少需要两个稳定点"},
      {{"P4", "p4"}, "至少需要两个稳定点"},
  };
  for (const auto& [stable, says] : rows) {
    TdeformOptions o;
    o.stable = stable;
    TdeformResult r;
    TinputError e;
    EXPECT_EQ(deformAnalysis(data(a), "old.bin", data(b), "new.bin", o, r, e),
              TdeformFault::option);
    EXPECT_NE(e.text.find(says), std::string::npos) << e.text;
  }
}

TEST(Deform, CampaignsHeldAtDifferentKnownPointsAreSTransformed) {
  // The later campaign held at K1 and P1 instead of K1 and K2: both are then tested, K1 alone
  // is known, and the differences are referred to the tested points.
  const Tcampaign a = campaign(0.002, 1);
  // The later campaign is first referred to K1 and P1 (indices 0 and 2). Zeroing rows and columns
  // 0, 1, 4 and 5 then makes it look held at those two points.
  Tcampaign b = changeDatum(campaign(0.0025, 2), {0, 2}, 0, 0, 0, 0);
  for (std::size_t k = 0; k < 16; ++k) {
    b.C[0][k] = b.C[k][0] = b.C[1][k] = b.C[k][1] = 0.0;
    b.C[4][k] = b.C[k][4] = b.C[5][k] = b.C[k][5] = 0.0;
  }
  const TdeformResult r = analyse(a, b);
  EXPECT_TRUE(r.sTransformed);
  EXPECT_NE(r.datumNote.find("已知点不同"), std::string::npos) << r.datumNote;
  EXPECT_EQ(pointOf(r, "K1").state, TdeformState::known);
  EXPECT_NE(pointOf(r, "K2").state, TdeformState::known);
  EXPECT_NE(pointOf(r, "P1").state, TdeformState::known);
  // No point was moved, so the global test passes.
  EXPECT_TRUE(r.tests.front().congruent);
}

TEST(Deform, ReportSaysTheCovariancesAreTakenAsKnown) {
  const TdeformResult r = analyse(campaign(0.002, 1), campaign(0.0025, 2, {{4, 0.012, -0.009}}));
  // The report lines are joined with newlines so each phrase can be found anywhere in the text.
  const std::vector<std::string> lines = deformReport(r);
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  EXPECT_NE(all.find("协方差阵作为已知值采用"), std::string::npos) << all;
  EXPECT_NE(all.find("移动的点：P3"), std::string::npos) << all;
  EXPECT_NE(all.find("定位第1步：去掉 P3"), std::string::npos) << all;
}

}  // namespace
