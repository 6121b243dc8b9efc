#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "foundations/angles.h"
#include "foundations/numtext.h"
#include "graphics/layouts.h"
#include "graphics/screen_map.h"

using namespace kvt;

namespace {

double rad(double degrees) { return degrees * kPi / 180.0; }

const TlayoutPoint& named(const TlayoutResult& r, const std::string& name) {
  for (const TlayoutPoint& p : r.points)
    if (p.name == name) return p;
  ADD_FAILURE() << "no point " << name;
  static TlayoutPoint none;
  return none;
}

double dist(const TlayoutPoint& a, const TlayoutPoint& b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

}  // namespace

TEST(Culvert, SegmentsAreCountedUntilTheRestFitsAStandardSegment) {
  struct Case {
    double left, right, leftCast, std, joint;
    int sum;
    double rightCast;
  } cases[] = {
      {6, 6, 2, 5, 0.02, 3, 4.96},  // 12 m: 2 + 5 + 4.96 with two joints
      {2, 2, 1, 5, 0.02, 1, 4},     // shorter than a standard segment: one segment
      {5, 5, 5, 5, 0, 2, 5},        // 10 m in two standard segments
      {10, 10, 3, 5, 0, 5, 2},      // no joints
      {50, 50, 3, 4, 0.01, 26, 100 - 3 - 24 * 4 - 25 * 0.01},
  };
  for (const Case& k : cases) {
    Tculvert c;
    c.leftLen = k.left;
    c.rightLen = k.right;
    c.leftCastlen = k.leftCast;
    c.stdCastlen = k.std;
    c.dlmlen = k.joint;
    ASSERT_TRUE(culvertSegments(c)) << k.left + k.right;
    EXPECT_EQ(c.castSum, k.sum);
    EXPECT_NEAR(c.rightCastlen, k.rightCast, 1e-9);
    // The segments and joints fill the axis.
    const double filled = c.castSum == 1 ? c.rightCastlen
                                         : c.leftCastlen + (c.castSum - 2) * c.stdCastlen +
                                               c.rightCastlen + (c.castSum - 1) * c.dlmlen;
    EXPECT_NEAR(filled, k.left + k.right, 1e-9);
  }
}

// Lengths that would never end the count, or end it with a segment of no length, are refused.
TEST(Culvert, LengthsThatCannotBeCutAreRefused) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double left, right, leftCast, std, joint;
  } cases[] = {
      {6, 6, 2, 0, 0},         // a standard segment of 0 with joint 0 would never end
      {6, 6, 2, -5, 0.02},     // a negative segment grows the rest
      {6, 6, -2, 5, 0.02},     // negative end segment
      {6, 6, 0, 5, 0.02},      // an end segment of no length
      {6, 6, 2, 5, -0.02},     // negative joint
      {-6, 6, 2, 5, 0.02},     // negative axis length
      {0, 0, 2, 5, 0.02},      // no axis
      {6, 6, 20, 5, 0.02},     // the end segment is longer than the culvert
      {6, 6, 11.98, 5, 0.02},  // nothing left for the right end segment
      {500, 500, 1, 1e-6, 0},  // far too many segments
      {nan, 6, 2, 5, 0.02},
  };
  for (const Case& k : cases) {
    Tculvert c;
    c.leftLen = k.left;
    c.rightLen = k.right;
    c.leftCastlen = k.leftCast;
    c.stdCastlen = k.std;
    c.dlmlen = k.joint;
    std::string why;
    EXPECT_FALSE(culvertSegments(c, &why)) << k.left << " " << k.std;
    EXPECT_FALSE(why.empty());
    c.chainage = "DK1+000";
    const TlayoutResult r = culvertLayout(c, {0, 0, 0});
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.lines.empty());
  }
}

TEST(Culvert, LabelIsTheChainageAfterK) {
  struct Case {
    const char* text;
    bool ok;
    long long label;
  } cases[] = {
      {"DK5+650.4", true, 5650}, {"dk123.6", true, 124}, {"K0+000", true, 0},
      {"AK12+5", true, 12005},   {"DK 88 ", true, 88},   {"DK", false, 0},
      {"5650", false, 0},        {"DKx", false, 0},      {"DK5+", false, 0},
  };
  for (const Case& c : cases) {
    long long label = -1;
    EXPECT_EQ(culvertLabel(c.text, label), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(label, c.label) << c.text;
    }
  }
}

// A culvert square to a north-going line at (0, 0): the axis runs east from y = -6 to y = 6.
TEST(Culvert, CornersElevationsAndNames) {
  Tculvert c;
  c.chainage = "DK5+650.4";
  c.leftLen = 6;
  c.rightLen = 6;
  c.leftCastlen = 2;
  c.stdCastlen = 5;
  c.dlmlen = 0.02;
  c.cvtwidth = 4;
  c.centerBaseHeight = 100;
  c.waterSlope = 0.02;
  c.axisPoints = true;
  c.cornerPntnameFont = {10, 255, "黑体"};
  const TlayoutResult r = culvertLayout(c, {0, 0, 0});
  ASSERT_TRUE(r.ok()) << r.error;
  ASSERT_EQ(c.castSum, 3);
  EXPECT_EQ(r.points.size(), 18u);  // 3 segments of 4 corners and 2 axis points
  struct Expect {
    const char* name;
    double x, y, h;
  } expected[] = {
      {"5650-F1", 2, -6, 99.88},
      {"5650-B1", -2, -6, 99.88},
      {"5650-F2", 2, -4, 99.92},
      {"5650-B2", -2, -4, 99.92},
      {"5650-C1", 0, -6, 99.88},
      {"5650-F3", 2, -3.98, 99.88 + 2.02 * 0.02},
      {"5650-B4", -2, 1.02, 99.88 + 7.02 * 0.02},
      {"5650-F6", 2, 6, 100.12},
      {"5650-C6", 0, 6, 100.12},
  };
  for (const Expect& e : expected) {
    const TlayoutPoint& p = named(r, e.name);
    EXPECT_NEAR(p.x, e.x, 1e-9) << e.name;
    EXPECT_NEAR(p.y, e.y, 1e-9) << e.name;
    EXPECT_NEAR(p.h, e.h, 1e-9) << e.name;
  }
  EXPECT_EQ(r.lines.front(), "0,5650-F1,2.0000,-6.0000,99.8800");
  // Every segment: its definitions, its labels in the corner font, its four outline lines.
  EXPECT_EQ(r.lines[6], "T,2.0000,-6.0000,5650-F1,10,255,黑体");
  EXPECT_EQ(r.lines[12], "B,2.0000,-6.0000,-2.0000,-6.0000,255");
  EXPECT_EQ(r.lines.size(), 3u * (6 + 6 + 4));
}

TEST(Culvert, SkewedPortalShiftsTheEndCornersAlongTheLine) {
  Tculvert c;
  c.chainage = "K1";
  c.leftLen = c.rightLen = 3;
  c.leftCastlen = 2;
  c.stdCastlen = 5;
  c.dlmlen = 0;
  c.cvtwidth = 4;
  c.crossAngle = rad(30);
  c.skewPortal = true;
  c.axisPoints = true;
  const TlayoutResult r = culvertLayout(c, {0, 0, 0});
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_NEAR(c.skewlen, 2 * std::tan(rad(30)), 1e-12);
  // The corners and the axis point of each portal lie on a line parallel to the centre line
  // (north): they share their y.
  for (const char* n : {"1-F1", "1-B1"}) EXPECT_NEAR(named(r, n).y, named(r, "1-C1").y, 1e-9) << n;
  for (const char* n : {"1-F4", "1-B4"}) EXPECT_NEAR(named(r, n).y, named(r, "1-C4").y, 1e-9) << n;
  EXPECT_NEAR(named(r, "1-C1").y, -3 * std::sin(kPi / 2 + rad(30)), 1e-9);
}

TEST(PileCap, CornersOnANorthGoingLine) {
  const TpileCap cap{10, 6, "2#墩"};
  const TlayoutResult r = pileCapLayout(cap, {100, 200, 0}, 0);
  ASSERT_TRUE(r.ok());
  struct Expect {
    const char* name;
    double x, y;
  } expected[] = {{"2#墩-左前", 105, 197},
                  {"2#墩-右前", 105, 203},
                  {"2#墩-左后", 95, 197},
                  {"2#墩-右后", 95, 203}};
  for (const Expect& e : expected) {
    const TlayoutPoint& p = named(r, e.name);
    EXPECT_NEAR(p.x, e.x, 1e-9) << e.name;
    EXPECT_NEAR(p.y, e.y, 1e-9) << e.name;
  }
  ASSERT_EQ(r.lines.size(), 4u + 8u + 4u);
  EXPECT_EQ(r.lines[0], "0,2#墩-左前,105.0000,197.0000");
  EXPECT_EQ(r.lines[4], "P,105.0000,197.0000,R,3,0");
  EXPECT_EQ(r.lines[5], "T,105.0000,197.0000,2#墩-左前,12,0");        // a label that shows
  EXPECT_EQ(r.lines[12], "B,105.0000,197.0000,105.0000,203.0000,0");  // front
}

TEST(PileCap, TurnedCapStaysARectangleAroundItsCentre) {
  const TpileCap cap{12, 7, "A"};
  const TlayoutResult r = pileCapLayout(cap, {3000.5, 4000.25, rad(37)}, rad(12));
  ASSERT_TRUE(r.ok());
  const auto &lf = named(r, "A-左前"), &rf = named(r, "A-右前"), &lb = named(r, "A-左后"),
             &rb = named(r, "A-右后");
  EXPECT_NEAR(dist(lf, rf), 7, 1e-9);
  EXPECT_NEAR(dist(lf, lb), 12, 1e-9);
  EXPECT_NEAR(dist(lf, rb), std::hypot(12.0, 7.0), 1e-9);
  EXPECT_NEAR((lf.x + rb.x) / 2, 3000.5, 1e-9);
  EXPECT_NEAR((lf.y + rb.y) / 2, 4000.25, 1e-9);
  // The long side points along b + angle = 49°.
  EXPECT_NEAR(std::atan2(lf.y - lb.y, lf.x - lb.x), rad(49), 1e-12);
  EXPECT_FALSE(pileCapLayout({10, 6, "a,b"}, {0, 0, 0}, 0).ok());  // would split the line
  EXPECT_FALSE(pileCapLayout({0, 6, "a"}, {0, 0, 0}, 0).ok());
}

TEST(Piles, LocalAxesLeftAndForward) {
  TpileLayout piles;
  piles.font = {9, 255, "宋体"};
  // X to the left of a north-going line is west, Y forward is north.
  TlayoutResult r = pileLayout(piles, {100, 200, 0}, 0, {"1，2，3", "", "2, -2, 3", "3\t0\t0"});
  ASSERT_TRUE(r.ok()) << r.error;
  ASSERT_EQ(r.points.size(), 3u);
  EXPECT_EQ(r.points[0].name, "1#墩-1");
  EXPECT_NEAR(r.points[0].x, 103, 1e-9);
  EXPECT_NEAR(r.points[0].y, 198, 1e-9);
  EXPECT_NEAR(r.points[1].y, 202, 1e-9);
  EXPECT_EQ(r.lines[3], "P,103.0000,198.0000,0,3,255");
  EXPECT_EQ(r.lines[4], "T,103.0000,198.0000,1#墩-1,9,255,宋体");
  // Turned 90° clockwise: Y points east and X north.
  r = pileLayout(piles, {100, 200, 0}, rad(90), {"1,2,3"});
  ASSERT_TRUE(r.ok());
  EXPECT_NEAR(r.points[0].x, 102, 1e-9);
  EXPECT_NEAR(r.points[0].y, 203, 1e-9);
}

TEST(Piles, ALineWithoutCoordinatesStopsTheRun) {
  const TpileLayout piles;
  for (const std::vector<std::string>& memo :
       {std::vector<std::string>{"1,2,3", "2,5"}, {"1,2,3", "2,,1"}, {"1,a,b"}}) {
    const TlayoutResult r = pileLayout(piles, {0, 0, 0}, 0, memo);
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.lines.empty());
    EXPECT_TRUE(r.points.empty());
    EXPECT_NE(r.error.find("桩位第"), std::string::npos);
  }
}
