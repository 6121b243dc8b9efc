// Precision statistics, re-survey comparison, the transformation page and the height
// comparison. Oracles: closed forms of the error propagation, exact synthetic
// transformations, and PROJ's `cct` (+proj=helmert, coordinate-frame convention).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <tuple>
#include <string>
#include <vector>

#include "foundations/angles.h"
#include "foundations/fields.h"
#include "foundations/numtext.h"
#include "gnss/gps_dm.h"
#include "gnss/gps_runs.h"
#include "gnss/gps_stats.h"
#include "table/chart_data.h"
#include "gps_small_net.h"
#include "../scratch_dir.h"

namespace kvt {
namespace {

double cellNum(const Table& t, int row, const char* f) {
  const Value& v = t.storedValue(row, t.fieldIndex(f));
  if (isNull(v)) return std::nan("");
  return txtToFloat(valueToText(v));
}
std::string cellStr(const Table& t, int row, const char* f) {
  return valueToText(t.storedValue(row, t.fieldIndex(f)));
}
void set(Table& t, int row, const char* f, const Value& v) {
  t.setStoredValue(row, t.fieldIndex(f), v);
}

Table gridOf(const std::vector<std::tuple<std::string, double, double, double>>& pts) {
  Table g = makeGxyTable("gxy");
  for (const auto& [n, x, y, mp] : pts) {
    const int r = g.appendStoredRow({});
    set(g, r, "pntName", n);
    set(g, r, "x", x);
    set(g, r, "y", y);
    set(g, r, "Mp", mp);
    set(g, r, "Mx", mp * 0.6);
    set(g, r, "My", mp * 0.8);
  }
  return g;
}

// Two points 500 m apart on azimuth atan2(400, 300); diagonal cofactors (m²).
struct TwoPoints : ::testing::Test {
  Table grid = gridOf({{"A", 1000, 2000, 1}, {"B", 1300, 2400, 2}});
  std::vector<std::string> pnts{"A", "B"};
  twoarray Q = twoarray(4, 4);
  Table da = makeDATable("gDA");
  void SetUp() override {
    Q[0][0] = 1e-6;
    Q[1][1] = 4e-6;
    Q[2][2] = 9e-6;
    Q[3][3] = 1e-6;
    const int r = da.appendStoredRow({});
    set(da, r, "num", std::int64_t{1});
    set(da, r, "this", std::string("A"));
    set(da, r, "that", std::string("B"));
  }
};

TEST_F(TwoPoints, LineErrorsAlongAndAcrossTheLine) {
  sideStatistics(da, {&grid, &Q, &pnts, 1.0}, TsideErrMode::distAzim);
  // along u = (0.6, 0.8): σS² = 0.36·(1+9)e-6 + 0.64·(4+1)e-6; across: 0.64·10e-6 + 0.36·5e-6.
  const double sS = std::sqrt(6.8e-6), sT = std::sqrt(8.2e-6);
  EXPECT_NEAR(cellNum(da, 0, "dist"), 500.0, 1e-9);
  EXPECT_NEAR(dms2rad(cellNum(da, 0, "azim")), std::atan2(400.0, 300.0), 1e-7);
  EXPECT_NEAR(cellNum(da, 0, "derr"), sS * 1000, 0.005);
  EXPECT_NEAR(cellNum(da, 0, "aerr"), sT / 500 * kSecondsPerRadian, 0.005);
  EXPECT_NEAR(cellNum(da, 0, "K"), 500 / sS, 0.05);
  EXPECT_NEAR(cellNum(da, 0, "ppm"), sS / 500 * 1e6, 0.005);

  // The same cofactors in mm² with k = 1e-6 (the independent grid) give the same errors.
  twoarray Qmm = Q;
  for (std::size_t i = 0; i < 4; ++i)
    for (std::size_t j = 0; j < 4; ++j) Qmm[i][j] *= 1e6;
  Table da2 = Table(da);
  sideStatistics(da2, {&grid, &Qmm, &pnts, 1e-6}, TsideErrMode::distAzim);
  EXPECT_NEAR(cellNum(da2, 0, "derr"), cellNum(da, 0, "derr"), 1e-9);
}

TEST_F(TwoPoints, RelativeEllipseMode) {
  sideStatistics(da, {&grid, &Q, &pnts, 1.0}, TsideErrMode::relEllipse);
  // Q_B − … for independent points: Qrel = QA + QB = diag(10, 5)e-6: E north, F east.
  EXPECT_NEAR(cellNum(da, 0, "derr"), std::sqrt(10e-6) * 1000, 0.005);
  EXPECT_NEAR(cellNum(da, 0, "aerr"), std::sqrt(5e-6) * 1000, 0.005);
  EXPECT_TRUE(std::isnan(cellNum(da, 0, "K")));
  EXPECT_EQ(da.field("derr").label, "E(mm)");
  EXPECT_EQ(da.field("ppm").label, "T(d.m)");
}

TEST_F(TwoPoints, KnownSidesHiddenUntilAsked) {
  const int r = da.appendStoredRow({});
  set(da, r, "this", std::string("B"));
  set(da, r, "that", std::string("Z"));
  sideStatistics(da, {&grid, &Q, &pnts, 1.0}, TsideErrMode::distAzim);
  showKnownSides(da, false);
  EXPECT_EQ(da.rowCount(), 1);
  showKnownSides(da, true);
  EXPECT_EQ(da.rowCount(), 2);
}

TEST_F(TwoPoints, KnownPointsAndMissingPointsKeepEmptyErrors) {
  const std::vector<std::string> none{};
  sideStatistics(da, {&grid, &Q, &none, 1.0}, TsideErrMode::distAzim);
  EXPECT_NEAR(cellNum(da, 0, "dist"), 500.0, 1e-9);
  EXPECT_TRUE(std::isnan(cellNum(da, 0, "derr")));
  set(da, 0, "that", std::string("Z"));
  set(da, 0, "dist", Value{});
  sideStatistics(da, {&grid, &Q, &pnts, 1.0}, TsideErrMode::distAzim);
  EXPECT_TRUE(std::isnan(cellNum(da, 0, "dist")));
}

TEST(GpsStats, SidePairsAreDistinctAndNumbered) {
  Table vct = makeVctTable();
  for (auto [a, b] : {std::pair{"A", "B"}, {"B", "C"}, {"a", "b"}, {"B", "A"}}) {
    const int r = vct.appendStoredRow({});
    set(vct, r, "this", std::string(a));
    set(vct, r, "that", std::string(b));
  }
  Table da = makeDATable("gDA");
  EXPECT_EQ(fillSidePairs(da, vct), 3);
  EXPECT_EQ(cellStr(da, 2, "this"), "B");
  EXPECT_EQ(cellNum(da, 2, "num"), 3);
}

TEST(GpsStats, AngleAndItsErrorAgainstTheClosedForm) {
  // Right angle at S between B (north) and F (east), 100 m legs; only S moves, Q = σ²·I.
  Table g = gridOf({{"S", 0, 0, 1}, {"B", 100, 0, 0}, {"F", 0, 100, 0}});
  const std::vector<std::string> pnts{"S"};
  twoarray Q(2, 2);
  Q[0][0] = Q[1][1] = 1e-6;
  Table a = makeAngleTable();
  const int r = a.appendStoredRow({});
  set(a, r, "back", std::string("B"));
  set(a, r, "stn", std::string("S"));
  set(a, r, "fore", std::string("F"));
  angleStatistics(a, {&g, &Q, &pnts, 1.0});
  EXPECT_NEAR(cellNum(a, 0, "angle"), 90.0, 1e-9);
  // f = (dya/sa − dyb/sb, −dxa/sa + dxb/sb) = (0.01, 0.01): σ = √2·1e-3·0.01 rad.
  EXPECT_NEAR(cellNum(a, 0, "ma"), std::sqrt(2.0) * 1e-5 * kSecondsPerRadian, 0.005);
}

TEST(GpsStats, AfterAThreeDimensionalRunOnItsGaussGrid) {
  // Four points 2–6 km apart, six baselines, G1 held: sides to G1 carry only the other point's
  // error, so their distance error cannot exceed that point's Mp.
  TGPSDM dm;
  gps_test::fillSmallNet(dm);
  TGPSRuns run(dm);
  ASSERT_TRUE(run.adjust({}));
  ASSERT_TRUE(statisticsAfterRun(dm, run, TsideErrMode::distAzim));
  ASSERT_EQ(dm.ADO_gDA.storedRowCount(), 6);
  std::map<std::string, double> mp;
  for (int r = 0; r < dm.ado_gxy.storedRowCount(); ++r)
    mp[cellStr(dm.ado_gxy, r, "pntName")] = cellNum(dm.ado_gxy, r, "Mp");
  for (int r = 0; r < dm.ADO_gDA.storedRowCount(); ++r) {
    EXPECT_GT(cellNum(dm.ADO_gDA, r, "dist"), 2000.0);
    const double derr = cellNum(dm.ADO_gDA, r, "derr");
    ASSERT_FALSE(std::isnan(derr));
    EXPECT_GT(derr, 0.0);
    if (cellStr(dm.ADO_gDA, r, "this") == "G1") {
      EXPECT_LE(derr, mp[cellStr(dm.ADO_gDA, r, "that")] + 0.01);
    }
  }
}

// ---- weakest point and sides against the grade

Table sides(const std::vector<std::tuple<double, double, double, double>>& rows) {
  Table da = makeDATable("gDA");
  int n = 0;
  for (const auto& [dist, derr, aerr, K] : rows) {
    const int r = da.appendStoredRow({});
    set(da, r, "num", std::int64_t{++n});
    set(da, r, "this", "P" + fmtNum(1, 0, n));
    set(da, r, "that", "Q" + fmtNum(1, 0, n));
    set(da, r, "dist", dist);
    set(da, r, "derr", derr);
    set(da, r, "aerr", aerr);
    set(da, r, "K", K);
  }
  return da;
}

TEST(GpsStatsWeakest, VerdictAgainstTheGrades) {
  const Table grid = gridOf({{"A", 0, 0, 3.5}, {"B", 0, 0, 7.25}, {"C", 0, 0, 1}});
  struct Case {
    int grade;
    std::vector<std::tuple<double, double, double, double>> rows;
    bool azimOk, relOk, distOk;
  };
  const std::vector<Case> cases{
      // 一等: 1.0″, 1/250000, 5 mm. A side of exactly 500 m is a long side.
      {1, {{500, 6, 0.9, 260000}, {499.9, 4.9, 9, 1}}, true, true, true},
      {1, {{500, 2, 1.1, 260000}, {1200, 1, 0.2, 249999}, {300, 5.1, 0, 0}}, false, false, false},
      // 特等 has no azimuth or short-side limit (0): only the relative precision is judged.
      {0, {{800, 9, 50, 2100000}, {100, 90, 0, 0}}, true, true, true},
      {0, {{800, 9, 50, 1900000}}, true, false, true},
      // No long sides: nothing to fail.
      {3, {{200, 4.9, 10, 100}}, true, true, true},
  };
  for (const Case& c : cases) {
    const Table da = sides(c.rows);
    const TweakStats w = weakestStats(grid, da, railGNSSnetPrecisions()[c.grade]);
    EXPECT_EQ(w.azimOk, c.azimOk) << c.grade;
    EXPECT_EQ(w.relOk, c.relOk) << c.grade;
    EXPECT_EQ(w.distOk, c.distOk) << c.grade;
    EXPECT_EQ(w.verdict(),
              (c.azimOk && c.relOk && c.distOk) ? "达到规范精度标准" : "未达到规范精度标准");
    EXPECT_EQ(w.pointName, "B");
    EXPECT_DOUBLE_EQ(w.Mp, 7.25);
  }
  const TweakStats w = weakestStats(grid, sides(cases[1].rows), railGNSSnetPrecisions()[1]);
  EXPECT_EQ(w.azim.num, 1);
  EXPECT_EQ(w.rel.num, 2);
  EXPECT_EQ(w.dist.num, 3);
}

// ---- re-survey comparison

Table compareOf(const std::vector<std::tuple<std::string, double, double, double, double>>& pts) {
  Table c = makeCompareTable();
  for (const auto& [n, xd, yd, xf, yf] : pts) {
    const int r = c.appendStoredRow({});
    set(c, r, "name", n);
    set(c, r, "XD", xd);
    set(c, r, "YD", yd);
    set(c, r, "XF", xf);
    set(c, r, "YF", yf);
    set(c, r, "pf", true);
  }
  return c;
}

// Earlier coordinates, and the new ones = the earlier turned by θ about the origin, scaled and
// shifted (the new survey's frame); the similarity fit must take them back exactly.
Table syntheticResurvey(double theta, double scale, double sx, double sy) {
  const std::vector<std::pair<double, double>> old{{3456789.123, 512345.678},
                                                   {3457789.456, 513012.345},
                                                   {3458123.789, 511876.012},
                                                   {3456234.567, 514001.234},
                                                   {3459001.001, 512999.999}};
  std::vector<std::tuple<std::string, double, double, double, double>> pts;
  int i = 0;
  for (const auto& [x, y] : old) {
    const double xn = scale * (std::cos(theta) * x - std::sin(theta) * y) + sx;
    const double yn = scale * (std::sin(theta) * x + std::cos(theta) * y) + sy;
    pts.emplace_back("G" + fmtNum(1, 0, ++i), x, y, xn, yn);
  }
  return compareOf(pts);
}

TEST(GpsStatsResurvey, SimilarityFitGivesZeroOnStablePoints) {
  for (double theta : {0.7, -2.9, 3e-5}) {
    Table c = syntheticResurvey(theta, 1 + 12e-6, 1234.5, -987.6);
    // One point really moved: not a stable point, it keeps its movement.
    set(c, 4, "pf", false);
    set(c, 4, "XF", cellNum(c, 4, "XF") + 0.020);
    bool done = false;
    const auto report = compareBySimilarity(c, done);
    ASSERT_TRUE(done);
    for (int r = 0; r < 4; ++r) {
      EXPECT_NEAR(cellNum(c, r, "dx"), 0.0, 0.01) << theta;
      EXPECT_NEAR(cellNum(c, r, "dy"), 0.0, 0.01) << theta;
    }
    EXPECT_GT(std::hypot(cellNum(c, 4, "dx"), cellNum(c, 4, "dy")), 15.0);
    EXPECT_EQ(report.front(), "变换参数：");
  }
  Table c = syntheticResurvey(0.1, 1, 0, 0);
  for (int r = 1; r < 5; ++r) set(c, r, "pf", false);
  bool done = true;
  const auto report = compareBySimilarity(c, done);
  EXPECT_FALSE(done);
  EXPECT_TRUE(std::isnan(cellNum(c, 0, "dx")));
}

TEST(GpsStatsResurvey, StablePointFitAndDirectComparison) {
  // A small rotation (2″) and a shift: the linearised fit leaves nothing on the stable points.
  Table c = syntheticResurvey(2.0 / kSecondsPerRadian, 1 + 3e-6, 0.05, -0.03);
  // The shift about the origin is large for coordinates of 3.4e6 m: shift the frame back.
  TcompareOptions o;
  o.fitFirst = true;
  const auto report = compareCoordinates(c, o);
  ASSERT_FALSE(report.empty());
  EXPECT_EQ(report.front(), "复测网比较的变换参数：");
  for (int r = 0; r < 5; ++r) {
    EXPECT_NEAR(cellNum(c, r, "dx"), 0.0, 0.01);
    EXPECT_NEAR(cellNum(c, r, "dy"), 0.0, 0.01);
    EXPECT_EQ(cellStr(c, r, "cx"), "合限");
  }
  // Exactly one stable point: a pure shift onto it.
  Table one = compareOf({{"A", 100, 100, 100.010, 99.980}, {"B", 200, 300, 200.030, 300.000}});
  set(one, 1, "pf", false);
  compareCoordinates(one, o);
  EXPECT_NEAR(cellNum(one, 0, "dx"), 0.0, 1e-6);
  EXPECT_NEAR(cellNum(one, 1, "dx"), 20.0, 1e-6);
  EXPECT_NEAR(cellNum(one, 1, "dy"), 20.0, 1e-6);
  // Direct: new − earlier; the limit marks.
  Table d = compareOf({{"A", 100, 100, 100.010, 99.980}, {"B", 200, 300, 200.030, 300.000}});
  TcompareOptions direct;
  direct.showOver = false;
  compareCoordinates(d, direct);
  EXPECT_NEAR(cellNum(d, 0, "dx"), 10.0, 1e-6);
  EXPECT_NEAR(cellNum(d, 0, "dy"), -20.0, 1e-6);
  EXPECT_EQ(cellStr(d, 0, "cx"), "×");
  EXPECT_EQ(cellStr(d, 1, "cx"), "×");
  // Consecutive: Sd = |AB|, ddx = (30 − 10) mm, ddy = (0 − (−20)) mm; the last row has none.
  EXPECT_NEAR(cellNum(d, 0, "Sd"), std::hypot(100.0, 200.0), 1e-4);
  EXPECT_NEAR(cellNum(d, 0, "ddx"), 20.0, 1e-6);
  EXPECT_NEAR(cellNum(d, 0, "ddy"), 20.0, 1e-6);
  EXPECT_TRUE(std::isnan(cellNum(d, 1, "relpre")));
  const TcompareOver over = countOver(d, 15, 80000);
  EXPECT_EQ(over.coord, 2);
  EXPECT_EQ(over.rel, 1);  // 223.6 m / 17.9 mm ≈ 1/12500
}

// "图": the tools window reads the chart table back with the shell's own reader; the series
// are the rounded differences over the earlier Y, and hidden columns stay out.
TEST(GpsStatsResurvey, ChartOfDifferencesReadsBackAsTheToolsWindowsSeries) {
  Table c = compareOf({{"A", 100, 100, 100.01234, 99.98049},
                       {"B", 200, 300, 200.03, 300.0},
                       {"C", 250, 450, 250.0, 449.99}});
  const int extra = c.appendStoredRow({});
  set(c, extra, "name", std::string("D"));  // no coordinates: no point of either series
  compareCoordinates(c, TcompareOptions{});
  c.setFieldVisible(c.fieldIndex("T"), false);
  const kvt::ChartRequest req = compareChart(c);
  EXPECT_EQ(req.xLabel, "点名");
  EXPECT_EQ(req.xColumn, "原Y");
  EXPECT_EQ(req.series1, "Δx(mm)");
  EXPECT_EQ(req.series2, "Δy(mm)");
  ASSERT_EQ(req.lines.size(), 5u);
  Table chart("chart");
  std::vector<std::string> problems;
  const std::vector<std::string> titles = kvt::chartTableFromText(req.lines, chart, &problems);
  EXPECT_TRUE(problems.empty());
  EXPECT_EQ(std::count(titles.begin(), titles.end(), "纵向差(mm)"), 0);
  EXPECT_EQ(std::count(titles.begin(), titles.end(), "横向差(mm)"), 1);
  const auto s1 = kvt::chartSeries(chart, req.xColumn, req.series1);
  const auto s2 = kvt::chartSeries(chart, req.xColumn, req.series2);
  ASSERT_EQ(s1.size(), 3u);
  ASSERT_EQ(s2.size(), 3u);
  // Rounded to the table's specification (dx, dy to 0.1 mm).
  const double x[] = {100, 300, 450}, dx[] = {12.3, 30, 0}, dy[] = {-19.5, 0, -10};
  for (int i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(s1[i].x, x[i]);
    EXPECT_NEAR(s1[i].y, dx[i], 1e-9);
    EXPECT_NEAR(s2[i].y, dy[i], 1e-9);
  }
  EXPECT_NEAR(cellNum(c, 0, "dx"), 12.34, 1e-9);  // the table itself is not rounded
}

TEST(GpsStatsResurvey, SideComparisonWrapsAzimuthsAndTreatsNoDifferenceAsBest) {
  // A: the side to B points 1″ west of north in the earlier survey, 1″ east in the new one.
  const double e = 1000 * std::tan(1.0 / kSecondsPerRadian);
  Table c = compareOf({{"A", 0, 0, 0, 0}, {"B", 1000, -e, 1000, e}, {"C", 0, 1000, 0, 1000}});
  compareCoordinates(c, TcompareOptions{});
  Table s = makeCompDATable();
  for (auto [a, b] : {std::pair{"A", "B"}, {"A", "C"}}) {
    const int r = s.appendStoredRow({});
    set(s, r, "this", std::string(a));
    set(s, r, "that", std::string(b));
  }
  TcompareOptions o;
  compareSides(s, c, o);
  EXPECT_NEAR(cellNum(s, 0, "da"), 2.0, 0.01);
  // No difference at all: better than any K, never "超限".
  EXPECT_NEAR(cellNum(s, 1, "ds"), 0.0, 1e-12);
  EXPECT_TRUE(std::isnan(cellNum(s, 1, "relpre")));
  EXPECT_EQ(cellStr(s, 1, "cx"), "合限");
  EXPECT_NEAR(cellNum(s, 1, "dyd"), 1000.0, 1e-4);
  EXPECT_NEAR(cellNum(s, 1, "ddx"), 0.0, 1e-4);
}

TEST(GpsStatsResurvey, ConsecutivePointsMovedAlikeAreNotBeyondTheRelativeLimit) {
  // Both points moved by the same 20 mm: the side between them has not changed (ds = 0).
  Table c = compareOf({{"A", 100, 100, 100.020, 100}, {"B", 900, 700, 900.020, 700}});
  compareCoordinates(c, TcompareOptions{});
  EXPECT_NEAR(cellNum(c, 0, "ddx"), 0.0, 1e-9);
  EXPECT_TRUE(std::isnan(cellNum(c, 0, "relpre")));
  const TcompareOver over = countOver(c, 15, 80000);
  EXPECT_EQ(over.coord, 2);
  EXPECT_EQ(over.rel, 0);
}

TEST(GpsStatsResurvey, RelativePrecisionCap) {
  EXPECT_EQ(relativePrecision(1000, 0.0005, true), 1e6);
  EXPECT_EQ(relativePrecision(1000, 0.0005, false), 2e6);
  EXPECT_EQ(relativePrecision(1000, -0.02, false), 50000);
  EXPECT_FALSE(relativePrecision(1000, 0.0, true).has_value());
}

TEST(GpsStatsResurvey, AlongAcrossSplit) {
  Table c = compareOf({{"A", 0, 0, 0, 0}, {"B", 0, 100, 0, 100}, {"C", 0, 200, 0, 200}});
  for (int r = 0; r < 3; ++r) {
    set(c, r, "dx", 3.0);
    set(c, r, "dy", 4.0);
  }
  // The line runs east: along = dy, across (right positive) = −dx.
  EXPECT_EQ(splitAlongAcross(c, false, 0), "已将坐标差异投影到纵横向。");
  for (int r = 0; r < 3; ++r) {
    EXPECT_NEAR(cellNum(c, r, "T"), 4.0, 1e-9);
    EXPECT_NEAR(cellNum(c, r, "N"), -3.0, 1e-9);
  }
  // Typed azimuth 180°: T = −dx, N = −dy.
  splitAlongAcross(c, true, 180.0);
  EXPECT_NEAR(cellNum(c, 1, "T"), -3.0, 1e-9);
  EXPECT_NEAR(cellNum(c, 1, "N"), -4.0, 1e-9);
}

// ---- transformation page against PROJ cct

// cct +proj=helmert in the coordinate-frame convention; empty when cct cannot run.
std::vector<coor_3> cctHelmert(const std::vector<coor_3>& pts, const double p[7]) {
  test::ScratchDir dir;
  const std::string in = dir.file("in.txt");
  {
    std::FILE* f = std::fopen(in.c_str(), "w");
    if (!f) return {};
    for (const coor_3& q : pts) {
      const std::string line =
          fmtNum(1, 6, q.x) + " " + fmtNum(1, 6, q.y) + " " + fmtNum(1, 6, q.z) + "\n";
      std::fputs(line.c_str(), f);
    }
    std::fclose(f);
  }
  const std::string cmd =
      "cct -d 6 +proj=helmert +convention=coordinate_frame +s=" + fmtNum(1, 9, p[0]) +
      " +rx=" + fmtNum(1, 9, p[1]) + " +ry=" + fmtNum(1, 9, p[2]) + " +rz=" + fmtNum(1, 9, p[3]) +
      " +x=" + fmtNum(1, 6, p[4]) + " +y=" + fmtNum(1, 6, p[5]) + " +z=" + fmtNum(1, 6, p[6]) +
      " " + in + " 2>/dev/null";
  std::FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) return {};
  std::string out;
  char buf[512];
  while (std::fgets(buf, sizeof buf, pipe)) out += buf;
  if (pclose(pipe) != 0) return {};
  std::vector<coor_3> res;
  for (const std::string& line : splitStr(out, "\n")) {
    std::vector<double> v;
    for (const std::string& f : splitStr(trim(line), " "))
      if (!f.empty() && v.size() < 3) v.push_back(txtToFloat(f));
    if (v.size() >= 3) res.push_back({v[0], v[1], v[2]});
  }
  return res.size() == pts.size() ? res : std::vector<coor_3>{};
}

TEST(GpsStatsTransform, SevenParametersAgainstProjCct) {
  const std::vector<coor_3> src{{-2148744.301, 4426641.202, 4044655.903},
                                {-2150123.456, 4425012.345, 4045987.654},
                                {-2147001.234, 4427890.123, 4043001.987},
                                {-2149500.777, 4424100.888, 4046700.111},
                                {-2146200.555, 4428800.444, 4042100.333}};
  // PROJ applies (1 + m)·R·X, the Bursa form X + m·X + (R − I)·X: they differ by m·ε·|X|,
  // below 0.1 mm for parameters of this size (typical of datum transformations).
  const double p[7] = {2.5, 0.8, -0.6, 1.1, 110.123, -85.456, 60.789};
  const std::vector<coor_3> tgt = cctHelmert(src, p);
  if (tgt.empty()) GTEST_SKIP() << "PROJ cct is not available";
  Table t = makeCoordTranverseTable();
  for (std::size_t i = 0; i < src.size(); ++i) {
    const int r = t.appendStoredRow({});
    set(t, r, "pname", "P" + fmtNum(1, 0, static_cast<double>(i)));
    set(t, r, "cyd", i < 4);  // the last point is only transformed
    set(t, r, "X1", src[i].x);
    set(t, r, "Y1", src[i].y);
    set(t, r, "Z1", src[i].z);
    set(t, r, "X2", tgt[i].x);
    set(t, r, "Y2", tgt[i].y);
    set(t, r, "Z2", tgt[i].z);
  }
  // Typed parameters, then the estimate from four points.
  for (bool estimate : {false, true}) {
    TtransOptions o;
    o.useGiven = !estimate;
    for (int i = 0; i < 7; ++i) o.params[i] = p[i];
    std::vector<std::string> report;
    ASSERT_TRUE(coordTransform(t, o, report));
    for (int r = 0; r < 5; ++r) {
      EXPECT_NEAR(cellNum(t, r, "X"), tgt[static_cast<std::size_t>(r)].x, 5e-4) << estimate;
      EXPECT_NEAR(cellNum(t, r, "Y"), tgt[static_cast<std::size_t>(r)].y, 5e-4) << estimate;
      EXPECT_NEAR(cellNum(t, r, "Z"), tgt[static_cast<std::size_t>(r)].z, 5e-4) << estimate;
      EXPECT_LT(std::fabs(cellNum(t, r, "dx")), 0.5);
    }
    if (estimate) {
      EXPECT_EQ(report.front(), "布尔莎模型7参数转换结果：");
      EXPECT_NEAR(o.params[0], p[0], 1e-3);
      EXPECT_NEAR(o.params[3], p[3], 1e-3);
    }
  }
  // Molodensky: rotation about the centroid, the same points result.
  TtransOptions m;
  m.model = 'M';
  std::vector<std::string> report;
  ASSERT_TRUE(coordTransform(t, m, report));
  EXPECT_NEAR(cellNum(t, 4, "X"), tgt[4].x, 5e-4);
  EXPECT_EQ(report.front(), "莫洛金斯基模型7参数转换结果：");
}

TEST(GpsStatsTransform, FourParametersUseOneOriginAndTooFewPointsAreRefused) {
  // The first table row is not a common point and has no target: the parameters are
  // estimated and applied about the first marked row.
  const double m = 3e-6, ez = 2.0 / kSecondsPerRadian;
  auto map = [&](const coor_3& q) {
    return coor_3{q.x + m * q.x + ez * q.y + 100, q.y + m * q.y - ez * q.x - 50, q.z + m * q.z + 7};
  };
  const std::vector<coor_3> src{{-2148000, 4426000, 4044000},
                                {-2149000, 4425000, 4045500},
                                {-2147000, 4427500, 4043500},
                                {-2150500, 4424000, 4046000}};
  Table t = makeCoordTranverseTable();
  for (std::size_t i = 0; i < src.size(); ++i) {
    const int r = t.appendStoredRow({});
    set(t, r, "cyd", i > 0);
    set(t, r, "X1", src[i].x);
    set(t, r, "Y1", src[i].y);
    set(t, r, "Z1", src[i].z);
    if (i == 0) continue;
    const coor_3 g = map(src[i]);
    set(t, r, "X2", g.x);
    set(t, r, "Y2", g.y);
    set(t, r, "Z2", g.z);
  }
  TtransOptions o;
  o.seven = false;
  std::vector<std::string> report;
  ASSERT_TRUE(coordTransform(t, o, report));
  EXPECT_EQ(report.front(), "4参数转换结果:");
  for (int r = 0; r < 4; ++r) {
    const coor_3 g = map(src[static_cast<std::size_t>(r)]);
    EXPECT_NEAR(cellNum(t, r, "X"), g.x, 1e-4);
    EXPECT_NEAR(cellNum(t, r, "Y"), g.y, 1e-4);
    EXPECT_NEAR(cellNum(t, r, "Z"), g.z, 1e-4);
  }
  set(t, 1, "cyd", false);
  report.clear();
  EXPECT_FALSE(coordTransform(t, o, report));
  EXPECT_EQ(report.front(), "坐标转换的公共点数不足（至少需要3个）!");
}

// ---- heights

TEST(GpsStatsHeights, OneSampleIsRefusedAndALinearOffsetFitsExactly) {
  Table t = makeGPSHTable();
  for (int i = 0; i < 4; ++i) {
    const int r = t.appendStoredRow({});
    set(t, r, "H", 100.0 + i);
    // normal height = H − (0.25 + 2e-5·S) with S = 1000·row number
    set(t, r, "H1", 100.0 + i - 0.25 - 2e-5 * 1000 * (i + 1));
    set(t, r, "cyd", i == 2);
  }
  std::vector<std::string> report;
  EXPECT_FALSE(heightCompare(t, {true, true}, report));
  EXPECT_EQ(report.front(), "高程拟合至少需要两个有大地高和正常高的采样点！");
  for (int r = 0; r < 4; ++r) EXPECT_TRUE(std::isnan(cellNum(t, r, "dh")));

  set(t, 0, "cyd", true);
  set(t, 2, "cyd", false);
  set(t, 3, "cyd", true);
  report.clear();
  ASSERT_TRUE(heightCompare(t, {true, true}, report));
  for (int r = 0; r < 4; ++r) {
    EXPECT_NEAR(cellNum(t, r, "dh"), 0.0, 1e-6);
    EXPECT_NEAR(cellNum(t, r, "S"), 1000.0 * (r + 1), 1e-9);
  }
  EXPECT_TRUE(report.empty());  // errors of 0 are not reported
  // Only the shift: the tilt stays as residual, symmetric about the mean S of the samples.
  report.clear();
  ASSERT_TRUE(heightCompare(t, {true, false}, report));
  EXPECT_NEAR(cellNum(t, 0, "dh"), -cellNum(t, 3, "dh"), 1e-6);
  EXPECT_FALSE(report.empty());
}

// The fitting models reproduce an anomaly of their own degree exactly, on the samples and on
// the check rows between them; one degree too few leaves residuals; too few samples or too
// few distinct positions are refused with nothing changed.
TEST(GpsStatsHeights, FittingModelsReproduceExactPolynomialAnomalies) {
  // ζ(S) of degree 1, 2, 3 (m, S in m along a 12 km line).
  auto zeta = [](int degree, double S) {
    const double k = S / 1000.0;
    double z = 12.5 - 0.004 * k;
    if (degree >= 2) z += 3e-4 * k * k;
    if (degree >= 3) z -= 2e-5 * k * k * k;
    return z;
  };
  const double S[] = {0, 1500, 2300, 4100, 5000, 6800, 8000, 9400, 11000, 12000};
  struct Case {
    THeightModel model;
    int degree;
  };
  for (const Case c : {Case{THeightModel::line, 1}, Case{THeightModel::quadratic, 2},
                       Case{THeightModel::cubic, 3}}) {
    SCOPED_TRACE(heightModelName(c.model));
    Table t = makeGPSHTable();
    for (int i = 0; i < 10; ++i) {
      const int r = t.appendStoredRow({});
      const double H = 150.0 + 7.0 * std::sin(i);
      set(t, r, "S", S[i]);
      set(t, r, "H", H);
      set(t, r, "H1", H - zeta(c.degree, S[i]));
      set(t, r, "cyd", i % 2 == 0 || i == 9);  // rows 1, 3, 5, 7 are check rows
    }
    std::vector<std::string> report;
    ASSERT_TRUE(heightFit(t, c.model, report));
    for (int r = 0; r < 10; ++r) {
      EXPECT_NEAR(cellNum(t, r, "dh"), 0.0, 1e-6) << r;
      EXPECT_NEAR(cellNum(t, r, "H2"), cellNum(t, r, "H"), 1e-4) << r;
    }
    EXPECT_EQ(report.front(),
              std::string("高程拟合模型：") + heightModelName(c.model) + "，采样点6个");
    // The next lower model cannot follow the highest term: residuals remain.
    if (c.degree > 1) {
      report.clear();
      ASSERT_TRUE(heightFit(t, static_cast<THeightModel>(c.degree - 2), report));
      double worst = 0;
      for (int r = 0; r < 10; ++r) worst = std::max(worst, std::fabs(cellNum(t, r, "dh")));
      EXPECT_GT(worst, 1.0);
      ASSERT_EQ(report.size(), 3u);
      EXPECT_EQ(report[2].rfind("检查点中误差：", 0), 0u);
    }
  }
}

TEST(GpsStatsHeights, FittingRefusesTooFewSamplesOrPositions) {
  Table t = makeGPSHTable();
  for (int i = 0; i < 5; ++i) {
    const int r = t.appendStoredRow({});
    set(t, r, "S", 1000.0 * i);
    set(t, r, "H", 100.0);
    set(t, r, "H1", 90.0);
    set(t, r, "cyd", i < 3);
  }
  std::vector<std::string> report;
  EXPECT_FALSE(heightFit(t, THeightModel::cubic, report));
  EXPECT_EQ(report.front(), "高程拟合（三次型）至少需要4个有大地高和正常高的采样点，现有3个！");
  for (int r = 0; r < 5; ++r) EXPECT_TRUE(std::isnan(cellNum(t, r, "dh")));
  // Four samples, but two share a position: a cubic is not fixed by three positions.
  set(t, 3, "cyd", true);
  set(t, 3, "S", 2000.0);
  report.clear();
  EXPECT_FALSE(heightFit(t, THeightModel::cubic, report));
  EXPECT_EQ(report.front(), "采样点的位置S不足以确定三次型拟合的参数（不同的S至少需要4个）！");
  for (int r = 0; r < 5; ++r) EXPECT_TRUE(std::isnan(cellNum(t, r, "dh")));
  // One sample cannot carry a line.
  for (int r = 0; r < 5; ++r) set(t, r, "cyd", r == 4);
  report.clear();
  EXPECT_FALSE(heightFit(t, THeightModel::line, report));
  // The quadratic on three distinct positions fits a constant anomaly exactly.
  for (int r = 0; r < 5; ++r) set(t, r, "cyd", r != 3);
  report.clear();
  ASSERT_TRUE(heightFit(t, THeightModel::quadratic, report));
  for (int r = 0; r < 5; ++r) EXPECT_NEAR(cellNum(t, r, "dh"), 0.0, 1e-9);
}

}  // namespace
}  // namespace kvt
