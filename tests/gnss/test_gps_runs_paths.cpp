// The GNSS module's own 3D and 2D runs on their two solution paths: the dense one and the
// sparse factorisation give the same coordinates, residuals, unit-weight error and cofactors
// (geocentric, geodetic, grid; whole matrices on the dense path, entries and blocks read from the
// sparse solution); a network over the size limit goes sparse by itself; the network result
// file from the sparse solution is byte for byte the one its whole matrices give.
#include <gtest/gtest.h>

#include <GeographicLib/Geocentric.hpp>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "adjust/adjusting_data.h"
#include "gnss/gps_runs.h"
#include "gnss/gps_stats.h"
#include "foundations/numtext.h"
#include "storage/file_io.h"
#include "storage/net_result_file.h"
#include "table/table.h"

namespace kvt {
namespace {

// rows × cols points about 2 km apart near 30.5° N, 114.3° E; baselines to the right, lower
// and lower-right neighbours with correlated covariances (uncorrelated components with
// `correlated` false) and a few millimetres of noise; the named points known.
void fillGrid(TGPSDM& dm, int rows, int cols, const std::vector<std::pair<int, int>>& known,
              bool correlated = true) {
  dm.newProjectParams(114.0, 0.0, 500000.0);
  dm.ADO_knwnpnt.appendStoredRow({std::string(kParamPrecision)});
  auto name = [](int r, int c) { return "N" + std::to_string(r) + "_" + std::to_string(c); };
  auto xyz = [](int r, int c) {
    coor_3 X;
    GeographicLib::Geocentric::WGS84().Forward(30.3 + 0.018 * r + 0.001 * std::sin(c),
                                               114.1 + 0.021 * c + 0.001 * std::cos(r),
                                               40.0 + 5.0 * std::sin(0.3 * r + c), X.x, X.y, X.z);
    return X;
  };
  for (const auto& [r, c] : known) {
    const coor_3 X = xyz(r, c);
    dm.ADO_knwnpnt.appendStoredRow({std::string(kFixed3D), name(r, c), X.x, X.y, X.z});
  }
  int j = 0;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      for (const auto& [dr, dc] : {std::pair{0, 1}, {1, 0}, {1, 1}}) {
        if (r + dr >= rows || c + dc >= cols) continue;
        const coor_3 A = xyz(r, c), B = xyz(r + dr, c + dc);
        TvctRow v;
        v.this_ = name(r, c);
        v.that = name(r + dr, c + dc);
        const double e = 0.003;
        v.d[0] = B.x - A.x + e * std::sin(1.3 * j);
        v.d[1] = B.y - A.y + e * std::sin(2.1 * j + 1);
        v.d[2] = B.z - A.z + e * std::sin(0.7 * j + 2);
        const double s = 0.04 + 0.01 * (j % 4);
        const double r = correlated ? 1.0 : 0.0;
        const double c6[6] = {s, s * 1.3, s * 1.7, 0.2 * s * r, -0.1 * s * r, 0.3 * s * r};
        for (int k = 0; k < 6; ++k) v.c[k] = c6[k];
        v.sessn = "S" + std::to_string(j % 3 + 1);
        dm.appendVct(v);
        ++j;
      }
}

void expectSame(const twoarray& a, const twoarray& b, const std::string& what) {
  ASSERT_EQ(a.rows(), b.rows()) << what;
  ASSERT_EQ(a.cols(), b.cols()) << what;
  double m = 0.0;
  for (std::size_t i = 0; i < a.rows(); ++i) m = std::max(m, std::fabs(a[i][i]));
  for (std::size_t i = 0; i < a.rows(); ++i)
    for (std::size_t k = 0; k < a.cols(); ++k)
      ASSERT_LE(std::fabs(a[i][k] - b[i][k]), 1e-9 * m) << what << " " << i << "," << k;
}

// Every entry of the whole matrix a against the entries read from a sparse solution.
void expectSame(const twoarray& a, const std::function<double(std::size_t, std::size_t)>& b,
                const std::string& what) {
  ASSERT_GT(a.rows(), 0u) << what;
  double m = 0.0;
  for (std::size_t i = 0; i < a.rows(); ++i) m = std::max(m, std::fabs(a[i][i]));
  for (std::size_t i = 0; i < a.rows(); ++i)
    for (std::size_t k = 0; k < a.cols(); ++k)
      ASSERT_LE(std::fabs(a[i][k] - b(i, k)), 1e-9 * m) << what << " " << i << "," << k;
  EXPECT_TRUE(std::isnan(b(a.rows(), 0))) << what << ": out of range";
}

struct runCase {
  std::string what;
  int rows, cols;
  std::vector<std::pair<int, int>> known;
  bool threeD, scaleRotation;
  bool correlated = true;

  void fill(TGPSDM& dm) const { fillGrid(dm, rows, cols, known, correlated); }
  // The run's options for this case; the solver settings are left to the test.
  TGPSRunOptions options() const {
    TGPSRunOptions o;
    o.threeD = threeD;
    o.scale = o.rotation = scaleRotation;
    return o;
  }
};

// The observations' statistics of the two paths alike, the external reliability included.
void expectSameStats(const TobsStats& d, const TobsStats& s, const std::string& what) {
  ASSERT_EQ(d.obs.size(), s.obs.size()) << what;
  EXPECT_NEAR(d.sumR, s.sumR, 1e-9 * std::max(1.0, d.sumR)) << what;
  EXPECT_TRUE(d.extComputed && s.extComputed) << what;
  for (std::size_t i = 0; i < d.obs.size(); ++i) {
    const TobsStat &a = d.obs[i], &b = s.obs[i];
    EXPECT_NEAR(a.r, b.r, 1e-9) << what << " r " << i;
    EXPECT_NEAR(a.w, b.w, 1e-7 * std::max(1.0, std::fabs(a.w))) << what << " w " << i;
    EXPECT_NEAR(a.tau, b.tau, 1e-7 * std::max(1.0, std::fabs(a.tau))) << what << " tau " << i;
    EXPECT_EQ(a.flag(), b.flag()) << what << " " << i;
    if (a.uncontrolled) continue;
    EXPECT_NEAR(a.mdb, b.mdb, 1e-9 * a.mdb) << what << " mdb " << i;
    EXPECT_NEAR(a.ext, b.ext, 1e-7 * std::max(1.0, a.ext)) << what << " ext " << i;
  }
}

TEST(GpsRunsPaths, DenseAndSparseAgree) {
  const std::vector<runCase> cases = {
      {"3D free-ish, two known", 4, 5, {{0, 0}, {3, 4}}, true, false},
      {"3D with scale and rotations", 4, 5, {{0, 0}, {3, 4}, {0, 4}, {3, 0}}, true, true},
      {"2D derived, scale and rotation", 5, 4, {{0, 0}, {4, 3}}, false, true},
      // Uncorrelated components: x, y and z apart in N, joined only by scale and rotations.
      {"3D uncorrelated components", 4, 5, {{0, 0}, {3, 4}}, true, false, false},
      {"3D uncorrelated, scale and rotations",
       4,
       5,
       {{0, 0}, {3, 4}, {0, 4}, {3, 0}},
       true,
       true,
       false},
  };
  for (const runCase& c : cases) {
    TGPSDM dd, ds;
    c.fill(dd);
    c.fill(ds);
    TGPSRuns d(dd), s(ds);
    TGPSRunOptions o = c.options();
    o.solver = solverPath::dense;
    ASSERT_TRUE(d.adjust(o)) << c.what;
    o.solver = solverPath::sparse;
    ASSERT_TRUE(s.adjust(o)) << c.what;
    EXPECT_FALSE(d.lastB.empty());
    EXPECT_TRUE(s.lastB.empty()) << c.what << ": no dense design on the sparse path";
    EXPECT_NEAR(d.sigmaHat, s.sigmaHat, 1e-9 * d.sigmaHat) << c.what;
    ASSERT_EQ(d.lastX.size(), s.lastX.size());
    for (std::size_t i = 0; i < d.lastX.size(); ++i)
      EXPECT_NEAR(d.lastX[i], s.lastX[i], 1e-9 * std::max(1.0, std::fabs(d.lastX[i]))) << c.what;
    for (std::size_t i = 0; i < d.lastV.size(); ++i)
      EXPECT_NEAR(d.lastV[i], s.lastV[i], 1e-9) << c.what;
    // The observations' statistics from the design kept as rows of non-zeros.
    TobsStats od, os;
    ASSERT_TRUE(d.observationStats(od)) << c.what;
    ASSERT_TRUE(s.observationStats(os)) << c.what;
    ASSERT_EQ(od.obs.size(), os.obs.size()) << c.what;
    EXPECT_NEAR(od.sumR, os.sumR, 1e-9) << c.what;
    expectSameStats(od, os, c.what);
    // The sparse path never forms the whole matrices: its entries against the dense path's.
    using namespace std::placeholders;
    if (c.threeD) {
      EXPECT_TRUE(s.Qxx3.empty() && s.QBL.empty() && s.Qxy.empty()) << c.what;
      expectSame(d.Qxx3, std::bind(&TGPSRuns::qxx3Entry, &s, _1, _2), c.what + " Qxx3");
      expectSame(d.QBL, std::bind(&TGPSRuns::qblEntry, &s, _1, _2), c.what + " QBL");
      expectSame(d.Qxy, std::bind(&TGPSRuns::qxyEntry, &s, _1, _2), c.what + " Qxy");
    } else {
      EXPECT_TRUE(s.Qxx2.empty()) << c.what;
      expectSame(d.Qxx2, std::bind(&TGPSRuns::qxx2Entry, &s, _1, _2), c.what + " Qxx2");
    }
  }
}

TEST(GpsRunsPaths, LargeNetworkGoesSparseByItself) {
  // 19 × 19 points: over kSparseMinUnknowns unknowns in 3D.
  TGPSDM dm, dd;
  fillGrid(dm, 19, 19, {{0, 0}, {18, 18}, {0, 18}});
  fillGrid(dd, 19, 19, {{0, 0}, {18, 18}, {0, 18}});
  TGPSRuns a(dm), d(dd);
  TGPSRunOptions o;
  ASSERT_TRUE(a.adjust(o));
  ASSERT_GE(a.lastX.size(), kSparseMinUnknowns);
  EXPECT_TRUE(a.lastB.empty()) << "solved sparsely";
  o.solver = solverPath::dense;
  ASSERT_TRUE(d.adjust(o));
  EXPECT_NEAR(a.sigmaHat, d.sigmaHat, 1e-9 * d.sigmaHat);
  for (std::size_t i = 0; i < a.GPS3dXYZ.size(); ++i) {
    EXPECT_NEAR(a.GPS3dXYZ[i].x, d.GPS3dXYZ[i].x, 1e-8);
    EXPECT_NEAR(a.GPS3dXYZ[i].z, d.GPS3dXYZ[i].z, 1e-8);
  }
  // The grid's point precisions (from the blocks carried through geodetic coordinates).
  EXPECT_TRUE(a.Qxy.empty());
  using namespace std::placeholders;
  expectSame(d.Qxy, std::bind(&TGPSRuns::qxyEntry, &a, _1, _2), "Qxy");
  // The observations' statistics from the run's own sparse solution, the external reliability
  // from its columns of Qxx.
  TobsStats sa, sd;
  ASSERT_TRUE(a.observationStats(sa));
  ASSERT_TRUE(d.observationStats(sd));
  ASSERT_LE(a.lastX.size(), kObsExtMaxUnknowns);
  expectSameStats(sd, sa, "19 x 19");
}

// Every cell of the two tables alike: texts equal, numbers to 1e-10 of their size (far below
// the digits the tables show).
void expectSameCells(const Table& a, const Table& b, const std::string& what) {
  ASSERT_EQ(a.storedRowCount(), b.storedRowCount()) << what;
  ASSERT_EQ(a.fieldCount(), b.fieldCount()) << what;
  for (int r = 0; r < a.storedRowCount(); ++r)
    for (int f = 0; f < a.fieldCount(); ++f) {
      const std::string x = valueToText(a.storedValue(r, f)), y = valueToText(b.storedValue(r, f));
      double u = 0, v = 0;
      if (tryTxtToFloat(x, u) && tryTxtToFloat(y, v))
        EXPECT_NEAR(u, v, 1e-10 * std::max(1.0, std::fabs(v))) << what << " " << r << "," << f;
      else
        EXPECT_EQ(x, y) << what << " " << r << "," << f;
    }
}

// The bytes of a file written by saveNetResult (empty when it was refused).
std::string savedNet(const TGPSRuns& r, const std::string& name) {
  const std::string path = (std::filesystem::temp_directory_path() / name).string();
  std::string message;
  if (!r.saveNetResult(path, message)) {
    ADD_FAILURE() << message;
    return {};
  }
  std::string bytes = readFileBytes(path);
  std::filesystem::remove(path);
  return bytes;
}

TEST(GpsRunsPaths, EntryByEntryCofactorsGiveTheWholeMatricesResults) {
  // The same sparse solution with the whole Qxx3, QBL and Qxy formed (set explicitly), and with
  // their entries and blocks read from it (as every sparse run does).
  for (const bool scaleRotation : {false, true}) {
    const std::vector<std::pair<int, int>> known = {{0, 0}, {4, 5}, {0, 5}, {4, 0}};
    TGPSDM dw, de;
    fillGrid(dw, 5, 6, known);
    fillGrid(de, 5, 6, known);
    TGPSRuns w(dw), e(de);
    TGPSRunOptions o;
    o.solver = solverPath::sparse;
    o.scale = o.rotation = scaleRotation;
    o.wholeCofactorsUpTo = kFullQxxMaxUnknowns;
    ASSERT_TRUE(w.adjust(o));
    o.wholeCofactorsUpTo = TGPSRunOptions{}.wholeCofactorsUpTo;
    ASSERT_TRUE(e.adjust(o));
    EXPECT_FALSE(w.cofactorsByEntry());
    ASSERT_TRUE(e.cofactorsByEntry());
    EXPECT_TRUE(e.Qxx3.empty() && e.QBL.empty() && e.Qxy.empty());
    const std::size_t n3 = w.Qxx3.rows(), n2 = w.Qxy.rows();
    ASSERT_EQ(n3, 3 * w.GPS3Dpnts.size());
    for (std::size_t r = 0; r < n3; ++r)
      for (std::size_t c = 0; c < n3; ++c)
        ASSERT_NEAR(e.qxx3Entry(r, c), w.Qxx3[r][c], 1e-12 * w.Qxx3[0][0]) << r << "," << c;
    for (std::size_t r = 0; r < n2; ++r)
      for (std::size_t c = 0; c < n2; ++c)
        ASSERT_NEAR(e.qxyEntry(r, c), w.Qxy[r][c], 1e-12 * w.Qxy[0][0]) << r << "," << c;
    EXPECT_TRUE(std::isnan(e.qxyEntry(n2, 0)));
    // The blocks of every pair of points both ways round (a pair without a baseline by a
    // solution for one point's columns, read back transposed for the other order).
    const std::size_t p = w.GPS3Dpnts.size();
    for (std::size_t i = 0; i < p; ++i)
      for (std::size_t j = i; j < p; ++j)
        for (const auto& [a, b] : {std::pair{i, j}, std::pair{j, i}}) {
          const std::array<double, 9> q3 = e.qxx3Block(a, b);
          const std::array<double, 4> bl = e.qblBlock(a, b), xy = e.qxyBlock(a, b);
          for (std::size_t u = 0; u < 3; ++u)
            for (std::size_t v = 0; v < 3; ++v)
              ASSERT_NEAR(q3[3 * u + v], w.Qxx3[3 * a + u][3 * b + v], 1e-12 * w.Qxx3[0][0])
                  << a << "," << b;
          for (std::size_t u = 0; u < 2; ++u)
            for (std::size_t v = 0; v < 2; ++v) {
              ASSERT_NEAR(bl[2 * u + v], w.QBL[2 * a + u][2 * b + v], 1e-12 * w.QBL[0][0]);
              ASSERT_NEAR(xy[2 * u + v], w.Qxy[2 * a + u][2 * b + v], 1e-12 * w.Qxy[0][0]);
            }
        }
    ASSERT_TRUE(statisticsAfterRun(dw, w, TsideErrMode::distAzim));
    ASSERT_TRUE(statisticsAfterRun(de, e, TsideErrMode::distAzim));
    EXPECT_GT(dw.ADO_gDA.storedRowCount(), 0);
    expectSameCells(de.ADO_XYZ, dw.ADO_XYZ, "XYZ");
    expectSameCells(de.ado_gxy, dw.ado_gxy, "grid");
    expectSameCells(de.ADO_gDA, dw.ADO_gDA, "sides");
    expectSameCells(de.ADO_angle, dw.ADO_angle, "angles");
    ASSERT_TRUE(statisticsAfterRun(dw, w, TsideErrMode::relEllipse));
    ASSERT_TRUE(statisticsAfterRun(de, e, TsideErrMode::relEllipse));
    expectSameCells(de.ADO_gDA, dw.ADO_gDA, "relative ellipses");
    // The network result file: the whole matrix formed column by column, the same bytes.
    const std::string fw = savedNet(w, "kvt_net_whole3.dat"),
                      fe = savedNet(e, "kvt_net_entries3.dat");
    EXPECT_EQ(fw.size(), 8 + 41 * p + 32 * p * p);
    EXPECT_TRUE(fw == fe) << "the files differ";
  }
}

TEST(GpsRunsPaths, TwoDimensionalRunWithoutTheWholeMatrixGivesTheSameTables) {
  // The 2D run with the whole Qxx2 and with its entries from the sparse solution (as a network
  // too large for the whole matrix is run; before, such a run stopped): every entry, the grid
  // table, the residuals, the sides, angles and relative ellipses, the observations'
  // statistics. Derived from the 3D baselines and given directly, with and without scale and
  // rotation, one known point (the run's own datum) and several.
  struct twoDCase {
    std::string what;
    std::vector<std::pair<int, int>> known;
    bool direct, scaleRotation;
  };
  const std::vector<twoDCase> cases = {
      {"derived, two known", {{0, 0}, {4, 5}}, false, false},
      {"derived, scale and rotation", {{0, 0}, {4, 5}, {0, 5}}, false, true},
      {"direct, own datum", {{0, 0}, {4, 5}}, true, false},
  };
  for (const twoDCase& c : cases) {
    TGPSDM dw, de;
    fillGrid(dw, 5, 6, c.known);
    fillGrid(de, 5, 6, c.known);
    TGPSRunOptions o;
    o.threeD = false;
    o.scale = o.rotation = c.scaleRotation;
    if (c.direct) {
      // The grid baselines of a derived run given as the direct table (no 2D known point).
      TGPSDM dp;
      fillGrid(dp, 5, 6, c.known);
      TGPSRuns prep(dp);
      ASSERT_TRUE(prep.adjust(o)) << c.what;
      dw.ado_vct2d.assign(dp.ado_vct2d);
      de.ado_vct2d.assign(dp.ado_vct2d);
      o.direct2D = true;
    }
    // The whole Qxx2 on the dense path, the entries on the sparse one.
    TGPSRuns w(dw), e(de);
    o.solver = solverPath::dense;
    ASSERT_TRUE(w.adjust(o)) << c.what;
    o.solver = solverPath::sparse;
    o.wholeCofactorsUpTo = 0;
    ASSERT_TRUE(e.adjust(o)) << c.what;
    ASSERT_EQ(w.lastRun, 2);
    ASSERT_EQ(e.lastRun, 2);
    EXPECT_FALSE(w.cofactors2ByEntry());
    ASSERT_TRUE(e.cofactors2ByEntry()) << c.what;
    EXPECT_TRUE(e.Qxx2.empty());
    const std::size_t n2 = 2 * w.GPS2dpnts.size();
    ASSERT_EQ(w.Qxx2.rows(), n2);
    for (std::size_t r = 0; r < n2; ++r)
      for (std::size_t k = 0; k < n2; ++k)
        ASSERT_NEAR(e.qxx2Entry(r, k), w.Qxx2[r][k], 1e-9 * w.Qxx2[0][0])
            << c.what << " " << r << "," << k;
    EXPECT_TRUE(std::isnan(e.qxx2Entry(n2, 0)));
    EXPECT_NEAR(e.sigmaHat, w.sigmaHat, 1e-9 * w.sigmaHat) << c.what;
    expectSameCells(de.ADO_cxy, dw.ADO_cxy, c.what + " grid");
    expectSameCells(de.ado_vct2d, dw.ado_vct2d, c.what + " baselines");
    for (const TsideErrMode mode : {TsideErrMode::distAzim, TsideErrMode::relEllipse}) {
      ASSERT_TRUE(statisticsAfterRun(dw, w, mode)) << c.what;
      ASSERT_TRUE(statisticsAfterRun(de, e, mode)) << c.what;
      EXPECT_GT(dw.ADO_cDA.storedRowCount(), 0);
      expectSameCells(de.ADO_cDA, dw.ADO_cDA, c.what + " sides");
      expectSameCells(de.ADO_angle, dw.ADO_angle, c.what + " angles");
    }
    TobsStats ow, oe;
    ASSERT_TRUE(w.observationStats(ow)) << c.what;
    ASSERT_TRUE(e.observationStats(oe)) << c.what;
    ASSERT_EQ(ow.obs.size(), oe.obs.size());
    for (std::size_t i = 0; i < ow.obs.size(); ++i) {
      EXPECT_NEAR(ow.obs[i].r, oe.obs[i].r, 1e-9) << c.what << " r " << i;
      EXPECT_NEAR(ow.obs[i].w, oe.obs[i].w, 1e-7 * std::max(1.0, std::fabs(ow.obs[i].w)))
          << c.what << " w " << i;
    }
    // The file from the sparse solution holds the dense path's matrix to rounding.
    TnetResultData fw, fe;
    TinputError err;
    ASSERT_TRUE(parseNetResult(savedNet(w, "kvt_net_dense2.dat"), "w", fw, err)) << err.text;
    ASSERT_TRUE(parseNetResult(savedNet(e, "kvt_net_sparse2.dat"), "e", fe, err)) << err.text;
    EXPECT_EQ(fw.names, fe.names);
    expectSame(fw.Q, fe.Q, c.what + " file");
  }
}

// The network result file after a sparse solution of 1 000 to 3 000 unknowns, byte for byte the
// file its whole matrices give (the same factorisation, the whole inverse formed and carried to
// the grid), in three and two dimensions, with the extra unknowns of scale and rotation.
TEST(GpsRunsPaths, NetworkResultFileFromTheSparseSolutionIsTheWholeMatricesFile) {
  const std::vector<runCase> cases = {
      {"3D, three known", 18, 20, {{0, 0}, {17, 19}, {0, 19}}, true, false},
      {"3D with scale and rotations", 16, 22, {{0, 0}, {15, 21}, {0, 21}, {15, 0}}, true, true},
      {"2D derived, scale and rotation", 24, 25, {{0, 0}, {23, 24}}, false, true},
  };
  for (const runCase& c : cases) {
    TGPSDM dw, de;
    c.fill(dw);
    c.fill(de);
    TGPSRuns w(dw), e(de);
    TGPSRunOptions o = c.options();
    o.wholeCofactorsUpTo = kFullQxxMaxUnknowns;
    ASSERT_TRUE(w.adjust(o)) << c.what;
    o.wholeCofactorsUpTo = TGPSRunOptions{}.wholeCofactorsUpTo;
    ASSERT_TRUE(e.adjust(o)) << c.what;
    ASSERT_GE(e.lastX.size(), 1000u) << c.what;
    ASSERT_LE(e.lastX.size(), 3000u) << c.what;
    ASSERT_TRUE(e.lastB.empty() && w.lastB.empty()) << c.what << ": both solved sparsely";
    ASSERT_TRUE(c.threeD ? e.cofactorsByEntry() : e.cofactors2ByEntry()) << c.what;
    ASSERT_FALSE(c.threeD ? w.cofactorsByEntry() : w.cofactors2ByEntry()) << c.what;
    const std::string fw = savedNet(w, "kvt_net_w.dat"), fe = savedNet(e, "kvt_net_e.dat");
    const std::size_t p = c.threeD ? w.GPS3Dpnts.size() : w.GPS2dpnts.size();
    ASSERT_EQ(fw.size(), 8 + 41 * p + 32 * p * p) << c.what;
    EXPECT_TRUE(fw == fe) << c.what << ": the files differ";
  }
}

// A network whose file would hold a matrix larger than any whole matrix formed (over
// kFullQxxMaxUnknowns rows) is refused with the reason, and no file is written.
TEST(GpsRunsPaths, NetworkResultFileOfAHugeNetworkIsRefused) {
  TGPSDM dm;
  fillGrid(dm, 63, 64, {{0, 0}, {62, 63}});
  TGPSRuns r(dm);
  TGPSRunOptions o;
  o.threeD = false;
  ASSERT_TRUE(r.adjust(o));
  ASSERT_GT(2 * r.GPS2dpnts.size(), kFullQxxMaxUnknowns);
  const std::string path = (std::filesystem::temp_directory_path() / "kvt_net_huge.dat").string();
  std::filesystem::remove(path);
  std::string message;
  EXPECT_FALSE(r.saveNetResult(path, message));
  EXPECT_NE(message.find("完整的协方差阵"), std::string::npos) << message;
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace kvt
