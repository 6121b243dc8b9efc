// The GNSS module's adjustment runs on a project: a simulated network near 30.5° N, 114.3° E
// (within 3° of the central meridian 114°), checked against closed forms, invariants of least
// squares, an independent Eigen solution and GeographicLib.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <GeographicLib/Geocentric.hpp>
#include <GeographicLib/TransverseMercatorExact.hpp>
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "../scratch_dir.h"
#include "foundations/angles.h"
#include "foundations/numtext.h"
#include "gnss/gps_net.h"
#include "gnss/gps_runs.h"
#include "storage/net_result_file.h"

namespace kvt {
namespace {

constexpr double kRhoT = 206264.80624709635515;

struct TruePoint {
  std::string name;
  double lat, lon, h;
};

// Six points, 3–12 km apart, and eleven baselines with loops.
const std::vector<TruePoint> kPoints = {{"G01", 30.50, 114.30, 40.0}, {"G02", 30.55, 114.36, 55.0},
                                        {"G03", 30.47, 114.41, 35.0}, {"G04", 30.58, 114.24, 80.0},
                                        {"G05", 30.52, 114.47, 30.0}, {"G06", 30.44, 114.26, 25.0}};
const std::vector<std::pair<int, int>> kLinks = {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {3, 1}, {1, 4},
                                                 {4, 2}, {2, 5}, {5, 0}, {3, 4}, {5, 3}};

coor_3 trueXYZ(int i) {
  coor_3 X;
  const TruePoint& p = kPoints[static_cast<std::size_t>(i)];
  GeographicLib::Geocentric::WGS84().Forward(p.lat, p.lon, p.h, X.x, X.y, X.z);
  return X;
}

// A positive definite baseline covariance (cm²) that differs from baseline to baseline.
std::array<double, 6> covOf(int j) {
  const double s = 0.04 + 0.01 * (j % 4);
  return {s, s * 1.3, s * 1.7, 0.2 * s, -0.1 * s, 0.3 * s};  // Dxx, Dyy, Dzz, Dxy, Dxz, Dyz
}

double noise(int i) { return 0.004 * std::sin(12.9898 * i + 78.233 * std::cos(0.7 * i)); }

// A project: WGS84, central meridian 114°, Y constant 500 km, projection height 0, the
// baselines (with noise in metres when `noisy`) and the named known geocentric points.
void fill(TGPSDM& dm, bool noisy, const std::vector<int>& known) {
  dm.newProjectParams(114.0, 0.0, 500000.0);
  dm.ADO_knwnpnt.appendStoredRow({std::string(kParamPrecision)});
  for (int i : known) {
    const coor_3 X = trueXYZ(i);
    dm.ADO_knwnpnt.appendStoredRow(
        {std::string(kFixed3D), kPoints[static_cast<std::size_t>(i)].name, X.x, X.y, X.z});
  }
  for (std::size_t j = 0; j < kLinks.size(); ++j) {
    const coor_3 A = trueXYZ(kLinks[j].first), B = trueXYZ(kLinks[j].second);
    TvctRow r;
    r.this_ = kPoints[static_cast<std::size_t>(kLinks[j].first)].name;
    r.that = kPoints[static_cast<std::size_t>(kLinks[j].second)].name;
    const int n = static_cast<int>(3 * j);
    r.d[0] = B.x - A.x + (noisy ? noise(n) : 0.0);
    r.d[1] = B.y - A.y + (noisy ? noise(n + 1) : 0.0);
    r.d[2] = B.z - A.z + (noisy ? noise(n + 2) : 0.0);
    const auto c = covOf(static_cast<int>(j));
    for (int k = 0; k < 6; ++k) r.c[k] = c[static_cast<std::size_t>(k)];
    r.sessn = "S" + std::to_string(j % 3 + 1);
    dm.appendVct(r);
  }
}

int indexIn(const std::vector<std::string>& names, const std::string& n) {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == n) return static_cast<int>(i);
  return -1;
}

coor_3 adjusted(const TGPSRuns& run, const std::string& name) {
  const int i = indexIn(run.GPS3Dpnts, name);
  EXPECT_GE(i, 0) << name;
  return i < 0 ? coor_3{} : run.GPS3dXYZ[static_cast<std::size_t>(i)];
}

bool reported(const TGPSRuns& run, const std::string& text, TrunColour c) {
  for (const TrunLine& l : run.adjustingInfo)
    if (l.text.find(text) != std::string::npos && l.colour == c) return true;
  return false;
}

std::string dump(const TGPSRuns& run) {
  std::string s;
  for (const TrunLine& l : run.adjustingInfo) s += l.text + "\n";
  return s;
}

// ---------------------------------------------------------------- 3D

TEST(GpsRuns3D, ExactNetworkGivesZeroResidualsAndItsCoordinates) {
  TGPSDM dm;
  fill(dm, false, {0, 2, 4});
  TGPSRuns run(dm);
  TGPSRunOptions o;
  ASSERT_TRUE(run.adjust(o));
  EXPECT_EQ(run.GPS3dknwnPnts.size(), 3u);
  EXPECT_EQ(run.redundancy, 3 * (11 + 3 - 6));
  for (double v : run.lastV) EXPECT_NEAR(v, 0.0, 1e-6);  // cm
  EXPECT_NEAR(run.sigmaHat, 0.0, 1e-7);
  for (int i = 0; i < 6; ++i) {
    const coor_3 X = adjusted(run, kPoints[static_cast<std::size_t>(i)].name), T = trueXYZ(i);
    EXPECT_NEAR(X.x, T.x, 1e-7);
    EXPECT_NEAR(X.y, T.y, 1e-7);
    EXPECT_NEAR(X.z, T.z, 1e-7);
  }
  EXPECT_TRUE(reported(run, kRun3DDone, TrunColour::black));
  EXPECT_TRUE(reported(run, "控制点数：6个,已知/未知:3/3", TrunColour::black));
  EXPECT_TRUE(reported(run, "基线观测数量:11", TrunColour::black));
  // The geocentric table: known points first (with their record numbers), then the unknown.
  ASSERT_EQ(dm.ADO_XYZ.storedRowCount(), 6);
  EXPECT_EQ(valueToText(dm.ADO_XYZ.storedValue(0, 1)), "G01");
  EXPECT_EQ(valueToText(dm.ADO_XYZ.storedValue(3, 0)), "4");
}

TEST(GpsRuns3D, NoisyNetworkIsALeastSquaresSolutionThatClosesEveryLoop) {
  TGPSDM dm;
  fill(dm, true, {0, 3});
  TGPSRuns run(dm);
  ASSERT_TRUE(run.adjust({}));
  // Bᵀ·P·V = 0.
  const twoarray& B = run.lastB;
  for (std::size_t c = 0; c < B.cols(); ++c) {
    double s = 0, scale = 0;
    for (std::size_t r = 0; r < B.rows(); ++r) {
      double pv = 0;
      const std::size_t r0 = r / 3 * 3;
      for (std::size_t t = 0; t < 3; ++t) pv += run.lastP[r][t] * run.lastV[r0 + t];
      s += B[r][c] * pv;
      scale += std::fabs(B[r][c] * pv);
    }
    EXPECT_LE(std::fabs(s), 1e-9 * std::max(scale, 1.0)) << "column " << c;
  }
  EXPECT_GT(run.sigmaHat, 0.0);
  // Adjusted baselines d + V are the differences of the adjusted coordinates, so every loop
  // closes; and the table holds the residuals in mm.
  for (std::size_t j = 0; j < run.GPS3Dvcts.size(); ++j) {
    const GPS3Dvector& g = run.GPS3Dvcts[j];
    const coor_3 a = run.GPS3dXYZ[static_cast<std::size_t>(g.this_)],
                 b = run.GPS3dXYZ[static_cast<std::size_t>(g.that)];
    const double d[3] = {g.dx, g.dy, g.dz}, D[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
    for (std::size_t c = 0; c < 3; ++c) EXPECT_NEAR(d[c] + run.lastV[3 * j + c] / 100, D[c], 1e-9);
    const Value& vdx = dm.ADO_vct.storedValue(g.storedRow, dm.ADO_vct.fieldIndex("Vdx"));
    EXPECT_NEAR(std::get<double>(vdx), 10 * run.lastV[3 * j], 0.005 + 1e-12);
  }
  // Loop G01 -> G02 -> G03 -> G01 over the first three baselines, each adjusted baseline
  // taken in the loop's direction (the run may have turned it round).
  coor_3 sum;
  for (std::size_t j = 0; j < 3; ++j) {
    const GPS3Dvector& g = run.GPS3Dvcts[j];
    const double sign = run.GPS3Dpnts[static_cast<std::size_t>(g.this_)] ==
                                kPoints[static_cast<std::size_t>(kLinks[j].first)].name
                            ? 1.0
                            : -1.0;
    sum.x += sign * (g.dx + run.lastV[3 * j] / 100);
    sum.y += sign * (g.dy + run.lastV[3 * j + 1] / 100);
    sum.z += sign * (g.dz + run.lastV[3 * j + 2] / 100);
  }
  EXPECT_NEAR(std::hypot(sum.x, sum.y, sum.z), 0.0, 1e-9);
}

TEST(GpsRuns3D, FreeAndOneDatumRunsDifferByTheDatumOnly) {
  TGPSDM dmFree, dmOne, dmGiven;
  fill(dmFree, true, {0, 3, 5});
  fill(dmOne, true, {0, 3, 5});
  fill(dmGiven, true, {0});
  TGPSRuns freeRun(dmFree), one(dmOne), given(dmGiven);
  TGPSRunOptions o;
  o.datum = Tdatum3D::free;
  ASSERT_TRUE(freeRun.adjust(o));
  EXPECT_FALSE(freeRun.gridDone);  // no geocentric known point: no grid
  o.datum = Tdatum3D::one;
  o.datumName = "g01";
  ASSERT_TRUE(one.adjust(o));
  ASSERT_TRUE(given.adjust({}));
  EXPECT_TRUE(one.gridDone);
  const coor_3 shift = trueXYZ(0);  // the free run holds G01 (start of the first baseline) at 0
  for (const TruePoint& p : kPoints) {
    const coor_3 f = adjusted(freeRun, p.name), a = adjusted(one, p.name),
                 g = adjusted(given, p.name);
    EXPECT_NEAR(a.x - f.x, shift.x, 1e-6);
    EXPECT_NEAR(a.y - f.y, shift.y, 1e-6);
    EXPECT_NEAR(a.z - f.z, shift.z, 1e-6);
    EXPECT_NEAR(a.x, g.x, 1e-9);
  }
  ASSERT_EQ(freeRun.lastV.size(), one.lastV.size());
  for (std::size_t i = 0; i < freeRun.lastV.size(); ++i)
    EXPECT_NEAR(freeRun.lastV[i], one.lastV[i], 1e-9);
  EXPECT_NEAR(freeRun.sigmaHat, one.sigmaHat, 1e-9 * one.sigmaHat);
  ASSERT_EQ(freeRun.Qxx3.rows(), one.Qxx3.rows());
  for (std::size_t a = 0; a < one.Qxx3.rows(); ++a)
    for (std::size_t b = 0; b < one.Qxx3.cols(); ++b)
      EXPECT_NEAR(freeRun.Qxx3[a][b], one.Qxx3[a][b], 1e-9 * one.Qxx3[0][0]);
  // An unknown datum name is refused in red.
  TGPSDM dmBad;
  fill(dmBad, true, {0});
  TGPSRuns bad(dmBad);
  o.datumName = "NOPE";
  EXPECT_FALSE(bad.adjust(o));
  EXPECT_TRUE(reported(bad, "NOPE", TrunColour::red));
}

// Independent solution with Eigen: unknown coordinates (m) of G02, G04, G06 and, with three
// known points, scale (ppm) and rotations (″), from the same baselines and weights.
TEST(GpsRuns3D, AgreesWithAnIndependentEigenSolution) {
  for (const bool extras : {false, true}) {
    TGPSDM dm;
    fill(dm, true, {0, 2, 4});
    TGPSRuns run(dm);
    TGPSRunOptions o;
    o.scale = o.rotation = extras;
    ASSERT_TRUE(run.adjust(o));
    const std::vector<int> unknown = {1, 3, 5};
    const int nu = 9 + (extras ? 4 : 0);
    const int m = static_cast<int>(kLinks.size());
    Eigen::MatrixXd A = Eigen::MatrixXd::Zero(3 * m, nu), W = Eigen::MatrixXd::Zero(3 * m, 3 * m);
    Eigen::VectorXd l(3 * m);
    for (int j = 0; j < m; ++j) {
      const TvctRow v = TGPSDM::readVct(dm.ADO_vct, j);
      const int a = indexIn({"G01", "G02", "G03", "G04", "G05", "G06"}, v.this_);
      const int b = indexIn({"G01", "G02", "G03", "G04", "G05", "G06"}, v.that);
      Eigen::Vector3d d(v.d[0], v.d[1], v.d[2]), rhs = d;
      for (int c = 0; c < 3; ++c) {
        for (std::size_t u = 0; u < unknown.size(); ++u) {
          if (unknown[u] == a) A(3 * j + c, 3 * static_cast<int>(u) + c) = -1;
          if (unknown[u] == b) A(3 * j + c, 3 * static_cast<int>(u) + c) = 1;
        }
      }
      const coor_3 Ka = trueXYZ(a), Kb = trueXYZ(b);
      if (indexIn({"G01", "G03", "G05"}, v.this_) >= 0) rhs += Eigen::Vector3d(Ka.x, Ka.y, Ka.z);
      if (indexIn({"G01", "G03", "G05"}, v.that) >= 0) rhs -= Eigen::Vector3d(Kb.x, Kb.y, Kb.z);
      if (extras) {
        // d + v = ΔX + k·10⁻⁶·d + (ε/ρ) × … in the position-vector sense of the class.
        A.block(3 * j, 9, 3, 1) = d / 1e6;
        Eigen::Matrix3d R;
        R << 0, -d.z(), d.y(), d.z(), 0, -d.x(), -d.y(), d.x(), 0;
        A.block(3 * j, 10, 3, 3) = R / kRhoT;
      }
      l.segment(3 * j, 3) = rhs;
      Eigen::Matrix3d C;
      C << v.c[0], v.c[3], v.c[4], v.c[3], v.c[1], v.c[5], v.c[4], v.c[5], v.c[2];
      W.block(3 * j, 3 * j, 3, 3) = (C / 1e4).inverse();
    }
    const Eigen::VectorXd x = (A.transpose() * W * A).ldlt().solve(A.transpose() * W * l);
    for (std::size_t u = 0; u < unknown.size(); ++u) {
      const coor_3 X = adjusted(run, kPoints[static_cast<std::size_t>(unknown[u])].name);
      EXPECT_NEAR(X.x, x(3 * static_cast<int>(u)), 1e-5);
      EXPECT_NEAR(X.y, x(3 * static_cast<int>(u) + 1), 1e-5);
      EXPECT_NEAR(X.z, x(3 * static_cast<int>(u) + 2), 1e-5);
    }
    const Eigen::VectorXd v = A * x - l;
    const double s0 = run.sigma0;                // cm
    const double vtpv = v.dot(W * v) * s0 * s0;  // V in m, W in 1/m² -> cm-scaled
    EXPECT_NEAR(run.vtpv, vtpv, 1e-6 * vtpv);
    if (extras) {
      ASSERT_TRUE(run.scaleK && run.rotation3);
      EXPECT_NEAR(*run.scaleK, x(9), 1e-4);
      EXPECT_NEAR(run.rotation3->x, x(10), 1e-4);
      EXPECT_NEAR(run.rotation3->y, x(11), 1e-4);
      EXPECT_NEAR(run.rotation3->z, x(12), 1e-4);
      EXPECT_EQ(run.redundancy, 3 * (11 + 3 - 6) - 4);
      EXPECT_TRUE(reported(run, "尺度缩放k=", TrunColour::black));
    } else {
      EXPECT_EQ(run.redundancy, 3 * (11 + 3 - 6));  // three known points, no extras: not reduced
    }
  }
}

TEST(GpsRuns3D, GridAgreesWithGeographicLibAndQxyWithFiniteDifferences) {
  TGPSDM dm;
  fill(dm, true, {0, 3});
  TGPSRuns run(dm);
  ASSERT_TRUE(run.adjust({}));
  ASSERT_TRUE(run.gridDone);
  const GeographicLib::TransverseMercatorExact tm(GeographicLib::Constants::WGS84_a(),
                                                  GeographicLib::Constants::WGS84_f(), 1.0);
  const auto& geo = GeographicLib::Geocentric::WGS84();
  auto grid = [&](const coor_3& X) {
    double lat, lon, h, e, n;
    geo.Reverse(X.x, X.y, X.z, lat, lon, h);
    tm.Forward(114.0, lat, lon, e, n);
    return coor_2{n, e + 500000.0};
  };
  const std::size_t p = run.GPS3Dpnts.size();
  for (std::size_t i = 0; i < p; ++i) {
    const coor_2 g = grid(run.GPS3dXYZ[i]);
    EXPECT_NEAR(run.GPSXY[i].x, g.x, 1e-4) << run.GPS3Dpnts[i];
    EXPECT_NEAR(run.GPSXY[i].y, g.y, 1e-4) << run.GPS3Dpnts[i];
  }
  // The grid table by name, rounded to 4 decimals, known points first without precision.
  const Table& t = dm.ado_gxy;
  ASSERT_EQ(t.storedRowCount(), 6);
  for (int r = 0; r < t.storedRowCount(); ++r) {
    const std::string name = valueToText(t.storedValue(r, t.fieldIndex("pntName")));
    const auto i = static_cast<std::size_t>(indexIn(run.GPS3Dpnts, name));
    EXPECT_NEAR(std::get<double>(t.storedValue(r, t.fieldIndex("x"))), run.GPSXY[i].x, 5.1e-5);
    const bool known = r < 2;
    EXPECT_EQ(isNull(t.storedValue(r, t.fieldIndex("Mx"))), known) << name;
    if (!known) {
      EXPECT_NEAR(std::get<double>(t.storedValue(r, t.fieldIndex("Mx"))),
                  1000 * std::sqrt(run.Qxy[2 * i][2 * i]), 1e-12);
    }
  }
  // Qxy = J·Qxx3·Jᵀ with J by central differences of GeographicLib's chain.
  Eigen::MatrixXd J =
      Eigen::MatrixXd::Zero(static_cast<Eigen::Index>(2 * p), static_cast<Eigen::Index>(3 * p));
  const double h = 0.01;
  for (std::size_t i = 0; i < p; ++i)
    for (int c = 0; c < 3; ++c) {
      coor_3 a = run.GPS3dXYZ[i], b = a;
      (c == 0 ? a.x : c == 1 ? a.y : a.z) += h;
      (c == 0 ? b.x : c == 1 ? b.y : b.z) -= h;
      const coor_2 ga = grid(a), gb = grid(b);
      J(static_cast<Eigen::Index>(2 * i), static_cast<Eigen::Index>(3 * i) + c) =
          (ga.x - gb.x) / (2 * h);
      J(static_cast<Eigen::Index>(2 * i + 1), static_cast<Eigen::Index>(3 * i) + c) =
          (ga.y - gb.y) / (2 * h);
    }
  Eigen::MatrixXd Q(static_cast<Eigen::Index>(3 * p), static_cast<Eigen::Index>(3 * p));
  for (std::size_t a = 0; a < 3 * p; ++a)
    for (std::size_t b = 0; b < 3 * p; ++b)
      Q(static_cast<Eigen::Index>(a), static_cast<Eigen::Index>(b)) = run.Qxx3[a][b];
  const Eigen::MatrixXd Qfd = J * Q * J.transpose();
  const double big = Qfd.cwiseAbs().maxCoeff();
  ASSERT_GT(big, 0.0);
  for (std::size_t a = 0; a < 2 * p; ++a)
    for (std::size_t b = 0; b < 2 * p; ++b)
      EXPECT_NEAR(run.Qxy[a][b], Qfd(static_cast<Eigen::Index>(a), static_cast<Eigen::Index>(b)),
                  1e-6 * big);
}

TEST(GpsRuns3D, EdgeCasesOfTheDatumAndTheRedundancy) {
  // Two points, one baseline, one known point: r = 0 is reported, the second point is the
  // known point plus the components, and its precision follows the prior σ0.
  {
    TGPSDM dm;
    dm.newProjectParams(114.0, 0.0, 500000.0);
    const coor_3 K = trueXYZ(0);
    dm.ADO_knwnpnt.appendStoredRow({std::string(kFixed3D), std::string("a1"), K.x, K.y, K.z});
    TvctRow r;
    r.this_ = "A1";
    r.that = "B1";
    r.d[0] = 100.5;
    r.d[1] = -20.25;
    r.d[2] = 3.125;
    r.c[0] = r.c[1] = r.c[2] = 0.09;
    dm.appendVct(r);
    TGPSRuns run(dm);
    ASSERT_TRUE(run.adjust({}));
    EXPECT_TRUE(reported(run, kRunTooFew, TrunColour::red));
    const coor_3 B = adjusted(run, "B1");
    EXPECT_NEAR(B.x, K.x + 100.5, 1e-9);
    EXPECT_NEAR(B.z, K.z + 3.125, 1e-9);
    const double mx = std::get<double>(dm.ADO_XYZ.storedValue(1, dm.ADO_XYZ.fieldIndex("mx")));
    EXPECT_NEAR(mx, 10 * std::sqrt(0.09), 1e-9);  // σ of the baseline, not 0
  }
  // A known point typed as latitude/longitude (d.mmss) and height is used on WGS84.
  {
    TGPSDM dm;
    dm.newProjectParams(114.0, 0.0, 500000.0);
    dm.ADO_knwnpnt.appendStoredRow({std::string(kFixed3D), std::string("K"), 30.3, 114.2, 12.0});
    TvctRow r;
    r.this_ = "K";
    r.that = "Q";
    r.d[0] = 10;
    r.c[0] = r.c[1] = r.c[2] = 0.01;
    dm.appendVct(r);
    TGPSRuns run(dm);
    ASSERT_TRUE(run.adjust({}));
    double X, Y, Z;
    GeographicLib::Geocentric::WGS84().Forward(30.5, 114 + 1.0 / 3, 12.0, X, Y, Z);
    EXPECT_NEAR(adjusted(run, "K").x, X, 1e-6);
    EXPECT_NEAR(adjusted(run, "Q").x, X + 10, 1e-6);
  }
  // Two known points with scale and rotation asked for: no extra unknowns, r not reduced.
  {
    TGPSDM dm;
    fill(dm, true, {0, 3});
    TGPSRuns run(dm);
    TGPSRunOptions o;
    o.scale = o.rotation = true;
    ASSERT_TRUE(run.adjust(o));
    EXPECT_EQ(run.redundancy, 3 * (11 + 2 - 6));
    EXPECT_FALSE(run.scaleK.has_value());
  }
  // A network in two parts: the points that cannot be reached are listed and the run stops.
  {
    TGPSDM dm;
    fill(dm, true, {0});
    TvctRow r;
    r.this_ = "X1";
    r.that = "X2";
    r.d[0] = 5;
    r.c[0] = r.c[1] = r.c[2] = 0.01;
    dm.appendVct(r);
    TGPSRuns run(dm);
    EXPECT_FALSE(run.adjust({}));
    EXPECT_TRUE(reported(run, kRunIncomplete, TrunColour::red));
    EXPECT_TRUE(reported(run, "X1,X2", TrunColour::red));
  }
  // A singular baseline covariance ends the run.
  {
    TGPSDM dm;
    fill(dm, true, {0});
    dm.ADO_vct.setStoredValue(2, dm.ADO_vct.fieldIndex("Dzz"), 0.0);
    dm.ADO_vct.setStoredValue(2, dm.ADO_vct.fieldIndex("Dxz"), 0.0);
    dm.ADO_vct.setStoredValue(2, dm.ADO_vct.fieldIndex("Dyz"), 0.0);
    TGPSRuns run(dm);
    EXPECT_FALSE(run.adjust({}));
    EXPECT_TRUE(reported(run, "不能求逆", TrunColour::red));
    EXPECT_EQ(run.lastRun, 0);
  }
}

TEST(GpsRuns3D, ChiSquareTestPassesForTheNoiseOfTheWeights) {
  TGPSDM dm;
  fill(dm, false, {0, 3});
  TGPSRuns run(dm);
  TGPSRunOptions o;
  o.chiTest = true;
  ASSERT_TRUE(run.adjust(o));
  // σ̂0 = 0 lies below any interval of a positive σ0.
  EXPECT_TRUE(reported(run, "检验未通过！", TrunColour::red));
  EXPECT_TRUE(reported(run, "单位权中误差Mo:验前／验后=", TrunColour::black));
}

// ---------------------------------------------------------------- 2D

// The 2D known points: the projected true positions of G01 and G04 turned by `deg` about G01
// and enlarged by `ppm`.
void known2D(TGPSDM& dm, double deg, double ppm) {
  TEllipse e;
  const double Lo = 114.0 * kPi / 180;
  const coor_2 c = e.XYZ2xy(trueXYZ(0), Lo, 0);
  for (int i : {0, 3}) {
    const coor_2 p = e.XYZ2xy(trueXYZ(i), Lo, 0);
    const double a = deg * kPi / 180, s = 1 + ppm * 1e-6;
    const double dx = p.x - c.x, dy = p.y - c.y;
    dm.ADO_knwnpnt.appendStoredRow({std::string(kFixed2D),
                                    kPoints[static_cast<std::size_t>(i)].name,
                                    c.x + s * (std::cos(a) * dx - std::sin(a) * dy) + 1000,
                                    c.y + s * (std::sin(a) * dx + std::cos(a) * dy) - 2000});
  }
}

TEST(GpsRuns2D, DerivedRunBringsBackAOneDegreeRotationAndTenPpm) {
  TGPSDM dm;
  fill(dm, false, {0});
  known2D(dm, 1.0, 10.0);
  TGPSRuns run(dm);
  TGPSRunOptions o;
  o.threeD = false;
  o.scale = o.rotation = true;
  ASSERT_TRUE(run.adjust(o)) << run.adjustingInfo.back().text;
  ASSERT_TRUE(run.scaleK && run.rotation2);
  // A frame larger by s ppm gives k = −s (adjusted baseline = difference + k·10⁻⁶·baseline).
  EXPECT_NEAR(*run.scaleK, -10.0, 1e-3);
  const double total = run.alpha2D + *run.rotation2 / kRhoT;
  EXPECT_NEAR(total * 180 / kPi * 3600, 3600.0, 1e-3);
  for (double v : run.lastV) EXPECT_NEAR(v, 0.0, 1e-4);  // cm
  EXPECT_TRUE(reported(run, "尺度缩放dk=", TrunColour::black));
  EXPECT_TRUE(reported(run, "(d.ms)=1.00000000", TrunColour::black)) << dump(run);
  // Two known points without scale and rotation: nothing is taken off the redundancy.
  TGPSRuns plain(dm);
  o.scale = o.rotation = false;
  ASSERT_TRUE(plain.adjust(o));
  EXPECT_EQ(plain.redundancy, 2 * (11 + 2 - 6));
  EXPECT_FALSE(plain.scaleK.has_value());
}

TEST(GpsRuns2D, DerivedRunWithoutKnownGeocentricPointSaysSo) {
  TGPSDM dm;
  fill(dm, false, {});
  TGPSRuns run(dm);
  TGPSRunOptions o;
  o.threeD = false;
  EXPECT_FALSE(run.adjust(o));
  EXPECT_TRUE(reported(run, kRunNo3DKnown, TrunColour::red));
}

TEST(GpsRuns2D, DirectRunRecoversSmallRotationAndScaleAndFixesTheLastPointWithoutKnown) {
  // Grid baselines between six points, the known frame turned by 5″ and enlarged by 10 ppm.
  const std::vector<coor_2> P = {{0, 0},       {1200, 300},  {900, 2100},
                                 {-400, 1500}, {2500, 1800}, {-800, -600}};
  const std::vector<std::string> names = {"A", "B", "C", "D", "E", "F"};
  for (const bool withKnown : {true, false}) {
    TGPSDM dm;
    dm.newProjectParams(114.0, 0.0, 0.0);
    const double th = 5.0 / kRhoT, s = 1 + 10e-6;
    if (withKnown)
      for (int i : {0, 4}) {
        const coor_2 p = P[static_cast<std::size_t>(i)];
        dm.ADO_knwnpnt.appendStoredRow({std::string(kFixed2D), names[static_cast<std::size_t>(i)],
                                        s * (std::cos(th) * p.x - std::sin(th) * p.y),
                                        s * (std::sin(th) * p.x + std::cos(th) * p.y)});
      }
    int n = 0;
    for (const auto& [a, b] : kLinks) {
      const coor_2 pa = P[static_cast<std::size_t>(a)], pb = P[static_cast<std::size_t>(b)];
      dm.ado_vct2d.appendStoredRow(
          {static_cast<std::int64_t>(++n), names[static_cast<std::size_t>(a)],
           names[static_cast<std::size_t>(b)], pb.x - pa.x, pb.y - pa.y, 0.0, 0.04, 0.05, 0.01});
    }
    TGPSRuns run(dm);
    TGPSRunOptions o;
    o.threeD = false;
    o.direct2D = true;
    o.scale = o.rotation = true;
    ASSERT_TRUE(run.adjust(o));
    if (withKnown) {
      ASSERT_TRUE(run.scaleK && run.rotation2);
      EXPECT_NEAR(*run.scaleK, -10.0, 1e-3);
      EXPECT_NEAR(*run.rotation2, 5.0, 1e-3);
      EXPECT_EQ(run.redundancy, 2 * (11 + 2 - 6) - 2);
      EXPECT_TRUE(reported(run, "旋转角dα=5.0", TrunColour::black));
    } else {
      EXPECT_EQ(run.gps2dknwnpnts, std::vector<std::string>{"F"});
      EXPECT_EQ(run.GPS2dXY.back().x, 0.0);
      EXPECT_FALSE(run.scaleK.has_value());
      EXPECT_EQ(run.redundancy, 2 * (11 + 1 - 6));
      const int a = indexIn(run.GPS2dpnts, "A");
      EXPECT_NEAR(run.GPS2dXY[static_cast<std::size_t>(a)].x, 800, 1e-4);
      EXPECT_NEAR(run.GPS2dXY[static_cast<std::size_t>(a)].y, 600, 1e-4);
      // The independent-grid table: known first, then the unknown with precision in mm.
      EXPECT_EQ(valueToText(dm.ADO_cxy.storedValue(0, 1)), "F");
      EXPECT_FALSE(isNull(dm.ADO_cxy.storedValue(1, dm.ADO_cxy.fieldIndex("Mx"))));
    }
  }
}

// ---------------------------------------------------------------- checks and the result file

TEST(GpsRunsChecks, BlunderCheckMarksResidualsBeyondNSigma) {
  TGPSDM dm;
  fill(dm, true, {0});
  TGPSRuns run(dm);
  TGPSRunOptions o;
  o.datum = Tdatum3D::free;
  ASSERT_TRUE(run.adjust(o));
  Table& t = dm.ADO_vct;
  // Baseline 4 (G01-G04, about 9 km): σ = √(5² + 9²) mm; 3σ about 31 mm.
  t.setStoredValue(3, t.fieldIndex("Vdy"), -40.0);
  o.blunderCheck = true;
  EXPECT_EQ(run.checkBlunder(o), 1);
  const double S = std::get<double>(t.storedValue(3, t.fieldIndex("S")));
  EXPECT_NEAR(std::get<double>(t.storedValue(3, t.fieldIndex("Tv"))),
              3 * std::sqrt(25 + S / 1000 * S / 1000), 0.006);
  EXPECT_EQ(valueToText(t.storedValue(3, t.fieldIndex("v3"))), "×");
  EXPECT_TRUE(isNull(t.storedValue(0, t.fieldIndex("v3"))));
  EXPECT_TRUE(reported(run, "共有1条基线向量的改正数超出3倍中误差,有粗差存在！", TrunColour::red));
  EXPECT_TRUE(reported(run, "1 G04 , G01 , S1", TrunColour::red));
  t.setStoredValue(3, t.fieldIndex("Vdy"), 0.0);
  EXPECT_EQ(run.checkBlunder(o), 0);
  EXPECT_TRUE(
      reported(run, "基线向量的改正数都没有超出3倍中误差,没有发现粗差！", TrunColour::green));
}

TEST(GpsRunsChecks, RobustInputConvertsLatitudeLongitudeRecordsAndMatchesTheRun) {
  TGPSDM dm;
  fill(dm, true, {3});
  dm.ADO_knwnpnt.appendStoredRow({std::string(kFixed3D), std::string("G01"), 30.30, 114.18, 40.0});
  dm.ADO_knwnpnt.appendStoredRow({std::string(kFixed2D), std::string("G02"), 1.0, 2.0});
  TGPSRuns run(dm);
  const TStrings in = run.robustInput({});
  ASSERT_GE(in.size(), 6u + 2 + 11);
  EXPECT_EQ(in[3], "0,0");
  EXPECT_EQ(in[5], "1,1");
  EXPECT_EQ(in[6].substr(0, 4), "G04,");
  ASSERT_EQ(in[7].substr(0, 4), "G01,");
  const TStrings f = splitStr(in[7], ",");
  double X = 0;
  ASSERT_TRUE(tryTxtToFloat(f[1], X));
  EXPECT_NEAR(X, trueXYZ(0).x, 1e-6);     // 30°30′, 114°18′ = G01 in metres
  EXPECT_EQ(in[8].substr(0, 4), "G01,");  // the baselines follow; no 2D record
  // The class's plain run gives the module's coordinates.
  ASSERT_TRUE(run.adjust({}));
  TStrings report;
  ASSERT_TRUE(run.runRobust({}, false, report));
  int found = 0;
  for (const std::string& l : report) {
    const TStrings g = splitStr(l, ",");
    if (g.size() != 4 || indexIn(run.GPS3Dpnts, g[0]) < 0) continue;
    double x = 0;
    ASSERT_TRUE(tryTxtToFloat(g[1], x));
    EXPECT_NEAR(x, adjusted(run, g[0]).x, 2e-4) << g[0];
    ++found;
  }
  EXPECT_EQ(found, 6);
  TStrings robust;
  EXPECT_TRUE(run.runRobust({}, true, robust));
  // "坐标收敛阀值(mm)" reaches the class, whose corrections are in cm, as cm.
  TGPSNetAdjust net;
  TGPSRobustOptions ro;
  ro.convergenceMm = 0.1;
  ro.blunderTimes = 2.5;
  ro.blunderType = 3;
  TGPSRuns::configureRobust(net, ro);
  EXPECT_DOUBLE_EQ(net.maxBLDVdiff, 0.01);
  EXPECT_EQ(net.blunderTimes, 2.5);
  EXPECT_EQ(net.blunderType, 3);
}

// The summary the report keeps of the class's run: with three known points and scale and
// rotation asked for, the class estimates the same four extra unknowns as the module's run.
TEST(GpsRunsChecks, RobustSummaryCarriesTheClasssScaleAndRotations) {
  TGPSDM dm;
  fill(dm, true, {0, 2, 4});
  TGPSRuns run(dm);
  TGPSRunOptions o;
  o.scale = o.rotation = true;
  ASSERT_TRUE(run.adjust(o));
  ASSERT_TRUE(run.scaleK && run.rotation3);
  TGPSRobustOptions ro;
  ro.scaleRotation = true;
  TStrings report;
  TGPSRobustSummary m;
  ASSERT_TRUE(run.runRobust(ro, false, report, &m));
  EXPECT_GT(m.status, 0);
  EXPECT_EQ(m.known, 3);
  EXPECT_EQ(m.total, run.GPS3DpntSum);
  ASSERT_TRUE(m.scale && m.rotation);
  EXPECT_NEAR(*m.scale, *run.scaleK, 1e-6);
  EXPECT_NEAR(m.rotation->x, run.rotation3->x, 1e-6);
  EXPECT_NEAR(m.rotation->y, run.rotation3->y, 1e-6);
  EXPECT_NEAR(m.rotation->z, run.rotation3->z, 1e-6);
  EXPECT_NEAR(m.sigmaHat, run.sigmaHat, 1e-9);
  EXPECT_LE(m.lo, m.hi);
  // The plain run through the class checks the observations as the window's run does.
  auto sumLine = [](const std::vector<std::string>& lines) {
    for (const std::string& l : lines)
      if (l.find("多余观测分量之和Σr=") != std::string::npos) return l;
    return std::string("none");
  };
  EXPECT_NE(sumLine(m.obsStats), "none");
  EXPECT_EQ(sumLine(m.obsStats), sumLine(run.obsStatsReport()));
  ASSERT_FALSE(m.obsStats.empty());
  EXPECT_NE(m.obsStats.front().find(kObsStatsHead), std::string::npos) << m.obsStats.front();
  // Without the extra unknowns asked for, none are reported.
  ASSERT_TRUE(run.runRobust(TGPSRobustOptions{}, false, report, &m));
  EXPECT_FALSE(m.scale);
  EXPECT_FALSE(m.rotation);
}

TEST(GpsRunsChecks, ComparisonWithTheFreeRunRestoresTheRunOnEveryPath) {
  TGPSDM dm;
  fill(dm, true, {0, 2, 4});
  TGPSRuns run(dm);
  TGPSRunOptions o;
  ASSERT_TRUE(run.adjust(o));
  const std::vector<std::string> pnts = run.GPS3Dpnts;
  const twoarray qxy = run.Qxy;
  const int infoLines = static_cast<int>(run.adjustingInfo.size());
  const Table xyz(dm.ADO_XYZ), knwn(dm.ADO_knwnpnt);
  std::vector<double> cons;
  for (int r = 0; r < dm.ADO_vct.storedRowCount(); ++r)
    cons.push_back(std::get<double>(dm.ADO_vct.storedValue(r, dm.ADO_vct.fieldIndex("Vdx"))));
  // Declined: nothing happens.
  EXPECT_EQ(run.compareWithFree(o, [](const std::string&) { return false; }), -1);
  std::string asked;
  const int over = run.compareWithFree(o, [&](const std::string& q) {
    asked = q;
    return true;
  });
  EXPECT_EQ(asked, kCompareConfirm);
  EXPECT_GE(over, 0);
  EXPECT_EQ(run.GPS3Dpnts, pnts);
  EXPECT_EQ(run.Qxy, qxy);
  EXPECT_EQ(run.lastRun, 3);
  EXPECT_EQ(dm.ADO_XYZ.storedRowCount(), xyz.storedRowCount());
  EXPECT_EQ(dm.ADO_knwnpnt.storedRowCount(), knwn.storedRowCount());
  EXPECT_GT(static_cast<int>(run.adjustingInfo.size()), infoLines);
  EXPECT_EQ(dm.ADO_vct.field("Vdx").caption(), "dVdx(mm)");
  // The differences: constrained minus free, against a free run of our own.
  TGPSDM dmFree;
  fill(dmFree, true, {0, 2, 4});
  TGPSRuns freeRun(dmFree);
  TGPSRunOptions f;
  f.datum = Tdatum3D::free;
  ASSERT_TRUE(freeRun.adjust(f));
  for (int r = 0; r < dm.ADO_vct.storedRowCount(); ++r) {
    const double d = std::get<double>(dm.ADO_vct.storedValue(r, dm.ADO_vct.fieldIndex("Vdx")));
    const double sign =
        valueToText(dmFree.ADO_vct.storedValue(r, 1)) == valueToText(dm.ADO_vct.storedValue(r, 1))
            ? 1.0
            : -1.0;
    const double fv =
        sign * std::get<double>(dmFree.ADO_vct.storedValue(r, dmFree.ADO_vct.fieldIndex("Vdx")));
    EXPECT_NEAR(d, cons[static_cast<std::size_t>(r)] - fv, 0.011) << r;
  }
  // A free run that cannot finish (two parts, each with a known point) restores too.
  TGPSDM dm2;
  fill(dm2, true, {0});
  const coor_3 K = trueXYZ(5);
  dm2.ADO_knwnpnt.appendStoredRow({std::string(kFixed3D), std::string("Z1"), K.x + 50, K.y, K.z});
  TvctRow r;
  r.this_ = "Z1";
  r.that = "Z2";
  r.d[0] = 5;
  r.c[0] = r.c[1] = r.c[2] = 0.01;
  dm2.appendVct(r);
  TGPSRuns run2(dm2);
  ASSERT_TRUE(run2.adjust(o));
  const std::vector<std::string> pnts2 = run2.GPS3Dpnts;
  const double vdx = std::get<double>(dm2.ADO_vct.storedValue(0, dm2.ADO_vct.fieldIndex("Vdx")));
  EXPECT_EQ(run2.compareWithFree(o, nullptr), -1);
  EXPECT_EQ(run2.GPS3Dpnts, pnts2);
  EXPECT_EQ(run2.lastRun, 3);
  EXPECT_EQ(std::get<double>(dm2.ADO_vct.storedValue(0, dm2.ADO_vct.fieldIndex("Vdx"))), vdx);
  EXPECT_EQ(dm2.ADO_XYZ.storedRowCount(), 8);
  EXPECT_TRUE(reported(run2, "不能比较", TrunColour::red));
}

TEST(GpsRunsChecks, NetworkResultFileOfTheLastRun) {
  test::ScratchDir dir;
  TGPSDM dm;
  fill(dm, true, {0, 3});
  TGPSRuns run(dm);
  std::string msg;
  EXPECT_FALSE(run.saveNetResult(dir.file("none.dat"), msg));
  EXPECT_EQ(msg, kRunNoResult);
  TGPSRunOptions o;
  o.toGauss = false;
  ASSERT_TRUE(run.adjust(o));
  EXPECT_FALSE(run.saveNetResult(dir.file("stale.dat"), msg));  // no grid: Qxy would be stale
  EXPECT_EQ(msg, kRunNoGrid);
  o.toGauss = true;
  ASSERT_TRUE(run.adjust(o));
  EXPECT_EQ(run.saveNetTitle(), "保存网平差结果坐标与协方差数据(高斯坐标系)");
  ASSERT_TRUE(run.saveNetResult(dir.file("g.dat"), msg)) << msg;
  TnetResultData d;
  TinputError e;
  ASSERT_TRUE(readNetResultFile(dir.file("g.dat"), d, e)) << e.text;
  EXPECT_EQ(d.names, run.GPS3Dpnts);
  EXPECT_EQ(d.Q, run.Qxy);
  EXPECT_EQ(d.coords[2].y, run.GPSXY[2].y);
  // The two-dimensional result: Qxx2 in mm² written in m².
  known2D(dm, 0.0, 0.0);
  o.threeD = false;
  ASSERT_TRUE(run.adjust(o));
  ASSERT_TRUE(run.saveNetResult(dir.file("c.dat"), msg)) << msg;
  EXPECT_EQ(run.saveNetTitle(), "保存网平差结果坐标与协方差数据(独立坐标系)");
  ASSERT_TRUE(readNetResultFile(dir.file("c.dat"), d, e));
  EXPECT_EQ(d.names, run.GPS2dpnts);
  EXPECT_DOUBLE_EQ(d.Q[0][0], run.Qxx2[0][0] * 1e-6);
}

// ---------------------------------------------------------------- statistics grid, progress

std::string tableText(const Table& t) {
  std::string s;
  for (int r = 0; r < t.storedRowCount(); ++r) {
    for (int f = 0; f < t.fieldCount(); ++f) s += valueToText(t.storedValue(r, f)) + ",";
    s += "\n";
  }
  return s;
}

TEST(GpsRunsStats, GridHoldsOneRowAComponentAndItsRedundancyNumbersSumToF) {
  for (const bool threeD : {true, false}) {
    SCOPED_TRACE(threeD ? "3D" : "2D");
    TGPSDM dm;
    fill(dm, true, {0});
    known2D(dm, 0.0, 0.0);
    TGPSRuns run(dm);
    Table t = TGPSRuns::makeObsStatsTable();
    t.appendStoredRow({std::string("old")});
    EXPECT_FALSE(run.fillObsStatsTable(t));  // no run yet: emptied
    EXPECT_EQ(t.storedRowCount(), 0);
    TGPSRunOptions o;
    o.threeD = threeD;
    ASSERT_TRUE(run.adjust(o)) << dump(run);
    ASSERT_TRUE(run.fillObsStatsTable(t));
    const std::size_t k = threeD ? 3 : 2;
    ASSERT_EQ(static_cast<std::size_t>(t.storedRowCount()), k * kLinks.size());
    ASSERT_EQ(run.lastV.size(), k * kLinks.size());
    double sumR = 0;
    for (int r = 0; r < t.storedRowCount(); ++r) {
      const auto i = static_cast<std::size_t>(r);
      EXPECT_EQ(valueToText(t.storedValue(r, t.fieldIndex("obs"))), run.readableObservation(i));
      // The residual of the run itself (cm) in mm.
      EXPECT_NEAR(txtToFloat(valueToText(t.storedValue(r, t.fieldIndex("v")))), 10 * run.lastV[i],
                  0.006);
      const double ri = txtToFloat(valueToText(t.storedValue(r, t.fieldIndex("r"))));
      EXPECT_GE(ri, 0.0);
      EXPECT_LE(ri, 1.0);
      sumR += ri;
    }
    EXPECT_GT(run.redundancy, 0);
    EXPECT_NEAR(sumR, run.redundancy, 0.0005 * static_cast<double>(t.storedRowCount()));
  }
}

TEST(GpsRunsProgress, CallbackIsToldEveryStepAndStoppingLeavesTheTablesAsTheyWere) {
  TGPSDM dm;
  fill(dm, true, {0, 2});
  TGPSRuns run(dm);
  TGPSRunOptions o;
  ASSERT_TRUE(run.adjust(o));
  // Another baseline value: a finished run would move the points.
  Table& vct = dm.ADO_vct;
  vct.setStoredValue(0, vct.fieldIndex("DX"),
                     txtToFloat(valueToText(vct.storedValue(0, vct.fieldIndex("DX")))) + 0.05);
  auto results = [&dm] {
    return tableText(dm.ADO_XYZ) + tableText(dm.ADO_BLH) + tableText(dm.ado_gxy) +
           tableText(dm.ADO_vct) + tableText(dm.ADO_knwnpnt);
  };
  const std::string before = results();
  const std::vector<double> lastX = run.lastX;
  // A full run tells the steps in order, from 0 to 1.
  std::vector<double> told;
  {
    TGPSDM copy;
    fill(copy, true, {0, 2});
    TGPSRuns full(copy);
    ASSERT_TRUE(full.adjust(o, [&told](double f, const std::string&) {
      told.push_back(f);
      return true;
    }));
  }
  ASSERT_GE(told.size(), 3u);
  EXPECT_EQ(told.front(), 0.0);
  EXPECT_EQ(told.back(), 1.0);
  EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
  // Stopped at every step in turn: no result changes, the run says it was stopped.
  for (std::size_t stop = 0; stop < told.size(); ++stop) {
    SCOPED_TRACE(stop);
    std::size_t calls = 0;
    EXPECT_FALSE(run.adjust(o, [&](double, const std::string&) { return calls++ < stop; }));
    EXPECT_EQ(calls, stop + 1);
    EXPECT_EQ(results(), before);
    EXPECT_EQ(run.lastRun, 3);
    EXPECT_EQ(run.lastX, lastX);
    ASSERT_FALSE(run.adjustingInfo.empty());
    EXPECT_EQ(run.adjustingInfo.back().text, kRunCancelled);
    EXPECT_EQ(run.adjustingInfo.back().colour, TrunColour::red);
  }
  // Let through, the same run moves the points.
  EXPECT_TRUE(run.adjust(o, [](double, const std::string&) { return true; }));
  EXPECT_NE(results(), before);
}

}  // namespace
}  // namespace kvt
