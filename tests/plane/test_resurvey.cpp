// Re-survey comparison: the two fits against a known similarity, the residual projector and the
// covariance it carries, adopting a fit, the along/across split and the station checks.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundations/angles.h"
#include "foundations/geometry.h"
#include "foundations/numtext.h"
#include "plane/plane_adjust.h"
#include "plane/resurvey.h"

namespace kvt {
namespace {

constexpr double kTheta = 2.0 / 60.0 * kPi / 180.0;  // 2′
constexpr double kScale = 1.0 + 5e-6;
constexpr double kTx = 12.345, kTy = -6.789;

coor_2 similar(const coor_2& p) {
  return {kTx + kScale * (std::cos(kTheta) * p.x - std::sin(kTheta) * p.y),
          kTy + kScale * (std::sin(kTheta) * p.x + std::cos(kTheta) * p.y)};
}

const std::vector<coor_2> kPoints = {
    {1000.0, 2000.0}, {1500.0, 2600.0}, {900.0, 3100.0}, {1700.0, 3500.0}, {1200.0, 4000.0}};

// New coordinates = the points, earlier ones = their similar images (or the other way round).
std::vector<freeRow> table(bool newIsImage) {
  std::vector<freeRow> rows;
  for (std::size_t i = 0; i < kPoints.size(); ++i) {
    freeRow r;
    r.name = "P" + std::to_string(i + 1);
    const coor_2 a = kPoints[i], b = similar(kPoints[i]);
    const coor_2 n = newIsImage ? b : a, o = newIsImage ? a : b;
    r.xf = n.x;
    r.yf = n.y;
    r.xd = o.x;
    r.yd = o.y;
    rows.push_back(r);
  }
  return rows;
}

TEST(Resurvey, BothFitsRecoverAKnownSimilarity) {
  // The similarity fit maps the new coordinates onto the earlier ones.
  std::vector<freeRow> rows = table(false);
  for (auto& r : rows) r.pf = true;
  onearray p;
  const auto pane = compareSimilarity(rows, true, p);
  ASSERT_EQ(p.size(), 5u);
  EXPECT_NEAR(p[0], kTx, 1e-9);
  EXPECT_NEAR(p[1], kTy, 1e-9);
  EXPECT_NEAR(p[2], kTheta, 1e-9);
  EXPECT_NEAR(p[3], 5.0, 1e-9 * 1e6);
  for (const auto& r : rows) {
    EXPECT_NEAR(r.dx, 0.0, 1e-6);
    EXPECT_NEAR(r.dy, 0.0, 1e-6);
  }
  EXPECT_EQ(pane.front(), "变换参数：");

  // The stable-point fit: free − given = (dx − θ·yg + k·xg, dy + θ·xg + k·yg) is exactly the
  // similarity with θ = s·sin 2′ and k = s·cos 2′ − 1.
  rows = table(true);
  TfreeFit fit;
  const auto lines = compareStable(rows, {}, fit);
  ASSERT_TRUE(fit.ok);
  EXPECT_NEAR(fit.params[0], kTx, 1e-9);
  EXPECT_NEAR(fit.params[1], kTy, 1e-9);
  EXPECT_NEAR(fit.params[2], kScale * std::sin(kTheta), 1e-12);
  EXPECT_NEAR(fit.params[3], kScale * std::cos(kTheta) - 1.0, 1e-12);
  for (const auto& r : rows) EXPECT_NEAR(std::hypot(r.dx, r.dy), 0.0, 1e-6);
  EXPECT_EQ(lines.front(), "复测网比较的变换参数：");
}

TEST(Resurvey, ProjectorIsIdempotentAndAnnihilatesTheModel) {
  std::vector<freeRow> rows = table(true);
  rows[0].pf = rows[2].pf = rows[3].pf = true;  // unequal weights: H is not symmetric
  TfreeFit fit;
  compareStable(rows, {}, fit);
  ASSERT_TRUE(fit.ok);
  const twoarray& H = fit.freeH;
  const std::size_t n = H.rows();
  const twoarray HH = mul_matrix1(H, H);
  double asym = 0.0;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) {
      EXPECT_NEAR(HH[i][j], H[i][j], 1e-9);
      asym = std::max(asym, std::fabs(H[i][j] - H[j][i]));
    }
  EXPECT_GT(asym, 1e-3);
  // B of the model (shift, rotation, scale) about the given coordinates.
  twoarray B(n, 4);
  for (std::size_t i = 0; i < kPoints.size(); ++i) {
    const double xg = rows[i].xd, yg = rows[i].yd;
    B[2 * i][0] = 1;
    B[2 * i][2] = -yg;
    B[2 * i][3] = xg;
    B[2 * i + 1][1] = 1;
    B[2 * i + 1][2] = xg;
    B[2 * i + 1][3] = yg;
  }
  const twoarray HB = mul_matrix1(H, B);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < 4; ++j) EXPECT_NEAR(HB[i][j], 0.0, 1e-8);
}

TEST(Resurvey, AdoptingAFitCarriesTheCofactorsAsHQHt) {
  // A network of the five points (two known), adjusted from error-free observations.
  std::vector<std::string> text = {"1.8,2,2", "P4,1700,3500", "P5,1200,4000"};
  const char* names[] = {"P1", "P2", "P3", "P4", "P5"};
  for (int s = 0; s < 5; ++s) {
    text.push_back(names[s]);
    double z0 = 0.0;
    bool first = true;
    for (int t = 0; t < 5; ++t) {
      if (t == s) continue;
      const tdistance_azimuth da = inverseCoor(kPoints[s], kPoints[t]);
      if (first) z0 = da.azimuth;
      first = false;
      text.push_back(std::string(names[t]) + ",L," +
                     fmtNum(20, 9, rad2dms(normRadC(da.azimuth - z0))));
      text.push_back(std::string(names[t]) + ",S," + fmtNum(20, 7, da.distance));
    }
  }
  TplaneAdjust a;
  ASSERT_TRUE(a.adjustNet(text));
  const std::vector<planePointRow> points = a.pointTable();

  std::vector<freeRow> rows;
  copyAdjustedPoints(rows, points, false);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const int k = static_cast<int>(i);
    const coor_2 g = similar(a.coor(k));
    rows[i].xd = g.x;
    rows[i].yd = g.y;
  }
  rows[0].pf = rows[1].pf = rows[2].pf = true;
  TfreeFit fit;
  compareStable(rows, a.w.netpoint, fit);
  ASSERT_TRUE(fit.ok);
  ASSERT_TRUE(fit.netOrder);
  const twoarray Q = a.Qxx;
  std::string why;
  ASSERT_TRUE(adoptFreeFit(a, fit, why));
  const twoarray& H = fit.freeH;
  const std::size_t n = Q.rows();
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) {
      double e = 0.0;
      for (std::size_t k = 0; k < n; ++k)
        for (std::size_t l = 0; l < n; ++l) e += H[i][k] * Q[k][l] * H[j][l];
      EXPECT_NEAR(a.Qxx[i][j], e, 1e-12);
    }
  for (int i = 0; i < a.w.sumpoint; ++i) {
    EXPECT_NEAR(a.coor(i).x, rows[static_cast<std::size_t>(i)].x, 1e-9);
  }

  // A table that is not the network's points one to one is not adopted.
  std::vector<freeRow> partial(rows.begin(), rows.begin() + 4);
  TfreeFit f2;
  compareStable(partial, a.w.netpoint, f2);
  EXPECT_TRUE(f2.ok);
  EXPECT_FALSE(f2.netOrder);
  EXPECT_FALSE(adoptFreeFit(a, f2, why));
  // Nor one with an incomplete row.
  std::vector<freeRow> holes = rows;
  holes[4].xd = holes[4].yd = std::nan("");
  TfreeFit f3;
  compareStable(holes, a.w.netpoint, f3);
  EXPECT_FALSE(adoptFreeFit(a, f3, why));
}

TEST(Resurvey, StablePointsRotationTextAndDisplay) {
  // One stable point: the pure shift onto it.
  std::vector<freeRow> rows = table(true);
  rows[1].pf = true;
  TfreeFit fit;
  compareStable(rows, {}, fit);
  ASSERT_TRUE(fit.ok);
  EXPECT_NEAR(rows[1].dx, 0.0, 1e-9);
  EXPECT_NEAR(rows[1].dy, 0.0, 1e-9);
  // Rotation of 0.5″: seconds with three decimals; of 2′: d.mmss with eight.
  std::vector<freeRow> small;
  for (const auto& p : kPoints) {
    freeRow r;
    r.name = "X";
    const double t = 0.5 / kSecondsPerRadian;
    r.xd = std::cos(t) * p.x - std::sin(t) * p.y;
    r.yd = std::sin(t) * p.x + std::cos(t) * p.y;
    r.xf = p.x;
    r.yf = p.y;
    r.pf = true;
    small.push_back(r);
  }
  onearray p;
  auto lines = compareSimilarity(small, false, p);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[2], "旋转参数:0.500\"");
  rows = table(false);
  for (auto& r : rows) r.pf = true;
  lines = compareSimilarity(rows, true, p);
  EXPECT_EQ(lines[2], "旋转参数:0.02000000(d.ms)");
  // Fewer than two stable points: nothing.
  rows = table(false);
  rows[0].pf = true;
  EXPECT_TRUE(compareSimilarity(rows, true, p).empty());
  EXPECT_TRUE(p.empty());

  freeRow a, b, c;
  a.name = "CP5";
  b.name = "CP6";
  c.name = "CPA";
  EXPECT_TRUE(showFreeRow(a, 1));
  EXPECT_FALSE(showFreeRow(a, 2));
  EXPECT_TRUE(showFreeRow(b, 2));
  EXPECT_FALSE(showFreeRow(c, 1));
  EXPECT_FALSE(showFreeRow(c, 2));
  EXPECT_TRUE(showFreeRow(c, 0));

  // Cleaning: only rows missing both pairs, or either.
  std::vector<freeRow> mixed(3);
  mixed[0].xd = mixed[0].yd = 1.0;  // new missing
  mixed[2].xd = mixed[2].yd = mixed[2].xf = mixed[2].yf = 1.0;
  std::vector<freeRow> m1 = mixed;
  cleanFreeRows(m1, true);
  EXPECT_EQ(m1.size(), 2u);
  cleanFreeRows(mixed, false);
  EXPECT_EQ(mixed.size(), 1u);
}

TEST(Resurvey, AlongAcrossSplit) {
  // A straight line of four points: the along direction of every point is the line's.
  std::vector<freeRow> rows(4);
  const double az = 0.7;
  for (int i = 0; i < 4; ++i) {
    rows[i].xf = 100.0 * i * std::cos(az);
    rows[i].yf = 100.0 * i * std::sin(az);
    rows[i].dx = std::cos(az) * 3.0 - std::sin(az) * 1.0;  // 3 mm along, 1 mm to the right
    rows[i].dy = std::sin(az) * 3.0 + std::cos(az) * 1.0;
  }
  EXPECT_EQ(splitAlongAcross(rows, false, 0.0), "已将坐标差异投影到纵横向。");
  for (const auto& r : rows) {
    EXPECT_NEAR(r.T, 3.0, 1e-9);
    EXPECT_NEAR(r.N, 1.0, 1e-9);
  }
  // Points on a circle, clockwise: the inner point's along direction is the tangent.
  std::vector<freeRow> arc(3);
  for (int i = 0; i < 3; ++i) {
    const double t = 0.2 * i;  // azimuth from the centre
    arc[i].xf = 500.0 * std::cos(t);
    arc[i].yf = 500.0 * std::sin(t);
    arc[i].dx = 1.0;
    arc[i].dy = 0.0;
  }
  splitAlongAcross(arc, false, 0.0);
  const double beta = 0.2 + kPi / 2;  // tangent of a clockwise circle
  EXPECT_NEAR(arc[1].T, std::cos(beta), 1e-9);
  EXPECT_NEAR(arc[1].N, -std::sin(beta), 1e-9);
  // A typed azimuth for every row.
  splitAlongAcross(arc, true, 90.0);
  EXPECT_NEAR(arc[0].T, 0.0, 1e-12);
  EXPECT_NEAR(arc[0].N, -1.0, 1e-12);
}

TEST(Resurvey, StationChecks) {
  const std::vector<std::pair<std::string, coor_2>> known = {
      {"S", {0.0, 0.0}}, {"A", {100.0, 0.0}}, {"B", {0.0, 200.0}}, {"C", {-150.0, -150.0}}};
  stationCheckSettings s;
  s.kind = stationCheckKind::totalStationOnTotalStation;
  stationCheckDefaults(s, "三等");
  EXPECT_DOUBLE_EQ(s.distanceFactor, 2.0);
  EXPECT_DOUBLE_EQ(s.angleLimit, 5.0);
  stationCheckSettings g;
  stationCheckErrors(g, 5.0, 1.0, 0.6, 0.0);  // GNSS kinds: the typed values
  EXPECT_DOUBLE_EQ(g.A, 5.0);
  EXPECT_DOUBLE_EQ(g.B, 1.0);
  // The first observation row's errors stay reals: 0.6 mm gives a limit, not 0.
  stationCheckErrors(s, 5.0, 1.0, 0.6, 0.0);
  EXPECT_DOUBLE_EQ(s.A, 0.6);
  EXPECT_DOUBLE_EQ(s.B, 0.0);
  const double orient = 0.3;
  std::vector<rawObs> obs = {{"A", 100.0, orient},
                             {"B", 200.0004, normRadC(kPi / 2 + orient + 3.0 / kSecondsPerRadian)},
                             {"C", 150.0 * std::sqrt(2.0) + 0.002, normRadC(kPi * 1.25 + orient)},
                             {"X", 50.0, 1.0}};
  std::string pane;
  const auto rows = checkStation("S", obs, known, s, pane);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_TRUE(pane.empty());
  EXPECT_NEAR(rows[1].distanceLimit, 1.2, 1e-12);
  EXPECT_EQ(rows[1].distanceOk, "");
  EXPECT_NEAR(rows[1].angleDiff, 3.0, 1e-6);
  EXPECT_EQ(rows[1].angleOk, "");
  EXPECT_NEAR(rows[2].distanceDiff, 2.0, 1e-6);
  EXPECT_EQ(rows[2].distanceOk, "否");
  EXPECT_FALSE(rows[3].hasKnown);
  checkStation("Q", obs, known, s, pane);
  EXPECT_EQ(pane, "Q 没有已知坐标");

  // Two free stations: the second station's local frame is rotated and shifted.
  std::vector<rawObs> a, b;
  const std::vector<coor_2> targets = {{50, 10}, {80, -40}, {120, 30}, {60, 70}};
  const coor_2 s2{30.0, 5.0};
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const std::string n = "T" + std::to_string(i);
    const tdistance_azimuth d1 = inverseCoor({0, 0}, targets[i]);
    coor_2 t2 = targets[i];
    if (i == 2) t2.x += 0.005;  // 5 mm off at the second station
    const tdistance_azimuth d2 = inverseCoor(s2, t2);
    a.push_back({n, d1.distance, d1.azimuth});
    b.push_back({n, d2.distance, normRadC(d2.azimuth + 1.0)});
  }
  int over = 0;
  const auto cp = compareStations("S1", a, "S2", b, 1.0, over, pane);
  ASSERT_EQ(cp.size(), 4u);
  EXPECT_GE(over, 1);
  EXPECT_FALSE(cp[2].cx);
  EXPECT_EQ(pane, "测站 S1 与 S2 比较，有" + std::to_string(over) + "个超限点。");
  // Two common targets are not enough.
  a.resize(2);
  EXPECT_TRUE(compareStations("S1", a, "S2", b, 1.0, over, pane).empty());
}

}  // namespace
}  // namespace kvt
