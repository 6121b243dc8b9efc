// Over/under-break values and areas against closed forms and against Shapely.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>

#include "../scratch_dir.h"
#include "foundations/numtext.h"
#include "tunnel/tp_analyze.h"

namespace kvt {
namespace {

constexpr double kPi = std::numbers::pi;

TdesignRow row(int num, const char* type, double H, double S, double R = 0, double a = 0) {
  TdesignRow r;
  r.num = num;
  r.type = type;
  r.H = H;
  r.S = S;
  r.R = R;
  r.a = a;
  return r;
}

TdesignRows semicircle(double R) {
  TdesignRows d{row(1, "P", 0, -R), row(2, "R", 0, 0, 0, 180)};
  buildDesignSection(d, kNoElevation);
  return d;
}

TsurveyPoints polar(const std::vector<double>& radii, double stepDeg) {
  TsurveyPoints pts;
  for (std::size_t k = 0; k < radii.size(); ++k) {
    const double az = (270.0 + stepDeg * static_cast<double>(k)) * kPi / 180;
    TsurveyPoint p;
    p.num = static_cast<int>(k) + 1;
    // Rounded to 1e-12 m, so that the ends meet the design's ends exactly.
    p.H = std::round(radii[k] * std::cos(az) * 1e12) / 1e12;
    p.S = std::round(radii[k] * std::sin(az) * 1e12) / 1e12;
    pts.push_back(p);
  }
  return pts;
}

// The areas of a section given in any orientation, as the analysis runs it: turned clockwise
// first.
TareaResult areasOf(TsurveyPoints pts, const TdesignRows& d) {
  if (sectionSignedArea(pts) < 0) reverseSection(pts, false);
  return overUnderAreas(pts, d, true);
}

TEST(OverUnder, PointValuesOnACircle) {
  TdesignRows d{row(1, "P", 5, -5), row(2, "R", 5, 0, 0, 360)};
  buildDesignSection(d, kNoElevation);
  struct Case {
    double H, S, value;
  } cases[] = {{10.2, 0, -0.2}, {9.9, 0, 0.1}, {5, 5.5, -0.5}, {0.5, 0, 0.5}};
  for (const Case& c : cases) {
    const auto n = nearestDesignElement(d, {c.H, c.S});
    ASSERT_TRUE(n);
    EXPECT_NEAR(n->value, c.value, 1e-12) << c.H << "," << c.S;
    EXPECT_EQ(n->num, 2);
  }
}

TEST(OverUnder, JunctionGoesToTheLowerElementAndAveragesCountAllPoints) {
  TdesignRows d{row(1, "P", 0, -5), row(2, "L", 0, 0), row(3, "L", 0, 5)};
  buildDesignSection(d, kNoElevation);
  EXPECT_EQ(nearestDesignElement(d, {0, 0})->num, 2);
  EXPECT_EQ(nearestDesignElement(d, {1, 0})->num, 2);
  TsurveyPoints pts;
  const double H[] = {0.3, -0.1, -0.1, -0.1};
  for (int k = 0; k < 4; ++k) {
    TsurveyPoint p;
    p.num = k + 1;
    p.H = H[k];
    p.S = -3 + 2 * k;
    pts.push_back(p);
  }
  const TvalueSummary s = overUnderValues(pts, d);
  EXPECT_DOUBLE_EQ(*pts[0].a, -0.3);
  EXPECT_DOUBLE_EQ(*pts[1].a, 0.1);
  EXPECT_NEAR(s.meanOver, -0.075, 1e-12);
  EXPECT_NEAR(s.meanUnder, 0.075, 1e-12);
  EXPECT_DOUBLE_EQ(s.maxOver, -0.3);
  EXPECT_DOUBLE_EQ(s.maxUnder, 0.1);
}

TEST(OverUnder, PolygonOutsideASemicircleGivesTheClosedForm) {
  const TdesignRows d = semicircle(5);
  const TsurveyPoints pts = polar(std::vector<double>(37, 5.2), 5);
  const double expected = -(18 * 5.2 * 5.2 * std::sin(5 * kPi / 180) - 12.5 * kPi);
  EXPECT_NEAR(expected, -3.150535, 1e-6);
  const TareaResult r = overUnderAreas(pts, d, true);
  ASSERT_TRUE(r.computed);
  EXPECT_NEAR(r.over, expected, 1e-9);
  EXPECT_DOUBLE_EQ(r.under, 0.0);
  // An anticlockwise copy gives the same areas and, renumbered, the same point values.
  TsurveyPoints ccw = pts;
  for (TsurveyPoint& p : ccw) p.num = 38 - p.num;
  const TareaResult back = areasOf(ccw, d);
  EXPECT_NEAR(back.over, expected, 1e-9);
  EXPECT_DOUBLE_EQ(back.under, 0.0);
  TsurveyPoints a = pts, b = ccw;
  sortByNum(b);
  if (sectionSignedArea(b) < 0) reverseSection(b, false);
  overUnderValues(a, d);
  overUnderValues(b, d);
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].num, b[i].num);
    EXPECT_DOUBLE_EQ(*a[i].a, *b[i].a);
  }
  // Without the feet of the end points the line never crosses: no areas.
  EXPECT_FALSE(overUnderAreas(pts, d, false).computed);
}

// Runs the Shapely oracle on a measured line and a densified design line.
bool shapelyAreas(const TsurveyPoints& m, const std::vector<TsecPoint>& design, double& over,
                  double& under, const std::vector<TsecPoint>& closing = {}) {
  test::ScratchDir dir;
  const std::string in = dir.file("lines.txt"), out = dir.file("out.txt");
  {
    std::ofstream f(in);
    for (const TsurveyPoint& p : m) f << "M," << fmtExact(p.H) << "," << fmtExact(p.S) << "\n";
    for (const TsecPoint& p : design) f << "D," << fmtExact(p.H) << "," << fmtExact(p.S) << "\n";
    for (const TsecPoint& p : closing) f << "I," << fmtExact(p.H) << "," << fmtExact(p.S) << "\n";
  }
  const std::string py =
      std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  const std::string cmd = py + " '" + std::string(KVT_SOURCE_DIR) +
                          "/tests/tunnel/area_oracle.py' '" + in + "' > '" + out + "'";
  const int rc = std::system(cmd.c_str());
  if (rc != 0) return false;
  std::ifstream f(out);
  std::string a, b;
  f >> a >> b;
  over = txtToFloat(a);
  under = txtToFloat(b);
  return true;
}

std::vector<TsecPoint> densify(const TdesignRows& d, int n) {
  std::vector<TsecPoint> out{{d[0].H, d[0].S}};
  for (std::size_t i = 1; i < d.size(); ++i) {
    const TdesignRow& r = d[i];
    if (!isArc(r.kind())) {
      out.push_back({r.H, r.S});
      continue;
    }
    const double az0 = sectionAzimuth({r.H, r.S}, {r.H_, r.S_});
    const double sweep = r.a * kPi / 180;  // whole degrees here
    for (int k = 1; k <= n; ++k) {
      const double th = az0 + sweep * k / n;
      out.push_back({std::round((r.H + r.R * std::cos(th)) * 1e12) / 1e12,
                     std::round((r.S + r.R * std::sin(th)) * 1e12) / 1e12});
    }
  }
  return out;
}

TEST(OverUnder, AreasAgreeWithShapely) {
  struct Case {
    const char* what;
    TdesignRows design;
    TsurveyPoints measured;
  };
  std::vector<Case> cases;
  {
    // A wavy line around a semicircle, crossing it several times, its ends on the design ends.
    std::vector<double> radii;
    for (int k = 0; k <= 36; ++k) radii.push_back(5 + 0.25 * std::sin(k * kPi / 7.2));
    cases.push_back({"wavy semicircle", semicircle(5), polar(radii, 5)});
  }
  {
    // Walls, a tangent arc pair and a floor-to-crown line crossing at junctions.
    TdesignRows d{row(1, "P", 0, -5), row(2, "L", 2, -5), row(3, "R", 2, 0, 0, 90),
                  row(4, "TR", 0, 0, 5, 90), row(5, "L", 0, 5)};
    buildDesignSection(d, kNoElevation);
    TsurveyPoints m;
    const double pts[][2] = {{0, -5},  {1.5, -5.2}, {2.5, -4.7}, {5.5, -2}, {7.4, 0.3},
                             {6.5, 3}, {3, 4.95},   {1, 5.1},    {0, 5}};
    int k = 0;
    for (const auto& p : pts) {
      TsurveyPoint q;
      q.num = ++k;
      q.H = p[0];
      q.S = p[1];
      m.push_back(q);
    }
    cases.push_back({"walls and arcs", d, m});
  }
  for (const Case& c : cases) {
    const TareaResult r = areasOf(c.measured, c.design);
    ASSERT_TRUE(r.computed) << c.what;
    double over = 0, under = 0;
    if (!shapelyAreas(c.measured, densify(c.design, 10000), over, under)) {
      GTEST_SKIP() << "python3-shapely not available";
    }
    EXPECT_NEAR(r.over, over, 1e-5) << c.what;
    EXPECT_NEAR(r.under, under, 1e-5) << c.what;
    EXPECT_LT(r.over, 0) << c.what;
    EXPECT_GT(r.under, 0) << c.what;
    // The anticlockwise copy gives the same areas.
    TsurveyPoints ccw = c.measured;
    for (TsurveyPoint& p : ccw) p.num = static_cast<int>(ccw.size()) + 1 - p.num;
    const TareaResult back = areasOf(ccw, c.design);
    EXPECT_NEAR(back.over, r.over, 1e-9) << c.what;
    EXPECT_NEAR(back.under, r.under, 1e-9) << c.what;
  }
}

TEST(OverUnder, ASegmentCrossingAWideArcTwiceKeepsBothCrossings) {
  // An arc of 270° about the origin from (H 0, S -5) over the crown and down to (H -5, S 0);
  // a straight measured segment through it crosses it twice, both points on the arc.
  TdesignRows d{row(1, "P", 0, -5), row(2, "R", 0, 0, 0, 270)};
  buildDesignSection(d, kNoElevation);
  TsurveyPoints m;
  const double pts[][2] = {{0, -5}, {4, -6}, {4, 6}, {-5, 0}};
  int k = 0;
  for (const auto& p : pts) {
    TsurveyPoint q;
    q.num = ++k;
    q.H = p[0];
    q.S = p[1];
    m.push_back(q);
  }
  const TareaResult r = overUnderAreas(m, d, true);
  ASSERT_TRUE(r.computed);
  int onSegment = 0;
  for (const Tcrossing& c : r.crossings)
    if (c.M_n == 3) {
      ++onSegment;
      EXPECT_NEAR(c.p.H, 4, 1e-12);
      EXPECT_NEAR(std::fabs(c.p.S), 3, 1e-12);
    }
  EXPECT_EQ(onSegment, 2);
}

TEST(OverUnder, NoiseAtAJunctionKeepsTheCrossing) {
  // A flat roof in two elements meeting at S = 0; the measured point after the crossing lies
  // nearer the lower element than the point before it, so a walk upwards between the nearest
  // elements would find nothing.
  TdesignRows d{row(1, "P", 0, -5), row(2, "L", 0, 0), row(3, "L", 0, 5)};
  buildDesignSection(d, kNoElevation);
  TsurveyPoints m;
  const double pts[][2] = {{0, -5}, {0.5, 0.3}, {-0.1, -0.3}, {0.4, 5.0 - 1e-9}, {0, 5}};
  int k = 0;
  for (const auto& p : pts) {
    TsurveyPoint q;
    q.num = ++k;
    q.H = p[0];
    q.S = p[1];
    m.push_back(q);
  }
  ASSERT_EQ(nearestDesignElement(d, {0.5, 0.3})->num, 3);
  ASSERT_EQ(nearestDesignElement(d, {-0.1, -0.3})->num, 2);
  const TareaResult r = overUnderAreas(m, d, true);
  ASSERT_TRUE(r.computed);
  // feet of both ends, one crossing on each of the two measured segments that cross
  ASSERT_EQ(r.crossings.size(), 4u);
  EXPECT_EQ(r.crossings[1].M_n, 3);
  EXPECT_EQ(r.crossings[1].D_belt, 2);
  EXPECT_NEAR(r.crossings[1].p.S, 0.3 - 0.6 * 0.5 / 0.6, 1e-12);
  double over = 0, under = 0;
  std::vector<TsecPoint> line{{0, -5}, {0, 0}, {0, 5}};
  if (!shapelyAreas(m, line, over, under, {{-10, 5}, {-10, -5}}))
    GTEST_SKIP() << "python3-shapely not available";
  EXPECT_NEAR(r.over, over, 1e-9);
  EXPECT_NEAR(r.under, under, 1e-9);
}

}  // namespace
}  // namespace kvt
