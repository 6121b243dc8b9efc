#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "foundations/angles.h"
#include "foundations/geometry.h"
#include "road/centre_line.h"
#include "road/element_table.h"
#include "road_test_util.h"

using namespace kvt;

namespace {

TelmRow row(const char* type, const char* lr, std::optional<double> r, std::optional<double> s) {
  TelmRow e;
  e.linetype = type;
  e.LR = lr;
  e.R = r;
  e.S = s;
  return e;
}

// A typed element table: entry and exit transitions, arcs turning both ways, transitions
// between 300 m and 1000 m in both directions, and straights.
struct Segment {
  const char* type;
  const char* lr;
  std::optional<double> r;
  double s;
  double k1, k2;  // curvature at the start and end, signed (right positive)
};
const std::vector<Segment>& segments() {
  static const std::vector<Segment> s = {
      {"直线", "", 0.0, 150, 0, 0},
      {"缓曲", "右", 0.0, 100, 0, 1 / 300.0},
      {"圆曲", "右", 300.0, 120, 1 / 300.0, 1 / 300.0},
      {"缓曲", "右", 300.0, 100, 1 / 300.0, 1 / 1000.0},
      {"圆曲", "右", 1000.0, 200, 1 / 1000.0, 1 / 1000.0},
      {"缓曲", "右", 1000.0, 100, 1 / 1000.0, 1 / 300.0},
      {"圆曲", "右", 300.0, 80, 1 / 300.0, 1 / 300.0},
      {"缓曲", "右", std::nullopt, 100, 1 / 300.0, 0},  // R from the arc before
      {"直线", "", 0.0, 200, 0, 0},
      {"缓曲", "左", std::nullopt, 90, 0, -1 / 500.0},  // R 0 after a straight
      {"圆曲", "左", 500.0, 150, -1 / 500.0, -1 / 500.0},
      {"缓曲", "", std::nullopt, 90, -1 / 500.0, 0},  // turn as the row before
      {"直线", "", 0.0, 100, 0, 0},
  };
  return s;
}

const tPointBear kStart{3512000.0, 498000.0, roadtest::deg(57.5)};
const double kStartChainage = 12000.0;

TelmRows typedLine() {
  TelmRows rows;
  int num = 1;
  for (const Segment& s : segments()) {
    TelmRow e = row(s.type, s.lr, s.r, s.s);
    e.num = num++;
    rows.push_back(e);
  }
  rows[0].X = kStart.x;
  rows[0].Y = kStart.y;
  rows[0].b = rad2dms(kStart.b);
  rows[0].Chainage = kStartChainage;
  closeElementChain(rows);
  const TroadRun run = recalcElementChain(rows, true, true);
  EXPECT_TRUE(run.ok);
  return rows;
}

// The same line by integrating its curvature, written independently of the element code.
roadtest::Pose integratedPose(double chainage) {
  double c = chainage - kStartChainage;
  roadtest::Pose p{kStart.x, kStart.y, kStart.b};
  for (const Segment& s : segments()) {
    const double len = std::min(c, s.s);
    if (len <= 0) break;
    const double b0 = p.b;
    p = roadtest::integratePath(
        p, len, [&](double u) { return b0 + s.k1 * u + (s.k2 - s.k1) * u * u / (2 * s.s); });
    c -= len;
  }
  return p;
}

}  // namespace

TEST(ElementTable, LineAgreesWithIntegratedCurvature) {
  const TelmRows rows = typedLine();
  const auto range = elementRange(rows);
  ASSERT_TRUE(range);
  double total = 0;
  for (const Segment& s : segments()) total += s.s;
  EXPECT_NEAR(range->last - range->first, total, 1e-9);
  for (double c = range->first; c <= range->last; c += 23.3) {
    const auto p = chainPoint(rows, c, 0);
    ASSERT_TRUE(p);
    const roadtest::Pose ref = integratedPose(c);
    SCOPED_TRACE("chainage " + std::to_string(c));
    EXPECT_NEAR(p->x, ref.x, 3e-5);
    EXPECT_NEAR(p->y, ref.y, 3e-5);
    EXPECT_NEAR(std::remainder(p->b - ref.b, 2 * roadtest::kPi), 0, 1e-9);
  }
}

// A sharp curve: a 10 m straight northwards from (0, 0), a 100 m transition to R = 50 (it turns
// τ = 1 rad), 40 m of arc, a 150 m transition back to the straight (τ = 1.5 rad) and 30 m of
// straight. Every point, on the transitions and on the elements after them, against the
// integrated curvature.
TEST(ElementTable, SharpTransitionsAgainstIntegratedCurvature) {
  TelmRows rows{row("直线", "", 0.0, 10.0), row("缓曲", "右", 0.0, 100.0),
                row("圆曲", "右", 50.0, 40.0), row("缓曲", "右", 50.0, 150.0),
                row("直线", "", 0.0, 30.0)};
  rows[0].X = 0;
  rows[0].Y = 0;
  rows[0].b = 0;
  rows[0].Chainage = 0;
  closeElementChain(rows);
  ASSERT_TRUE(recalcElementChain(rows, true, true).ok);
  struct Piece {
    double len, k1, k2;
  };
  const Piece pieces[] = {
      {10, 0, 0}, {100, 0, 1 / 50.0}, {40, 1 / 50.0, 1 / 50.0}, {150, 1 / 50.0, 0}, {30, 0, 0}};
  auto integrated = [&](double c) {
    roadtest::Pose p{0, 0, 0};
    for (const Piece& q : pieces) {
      const double len = std::min(c, q.len);
      if (len <= 0) break;
      const double b0 = p.b;
      p = roadtest::integratePath(
          p, len, [&](double u) { return b0 + q.k1 * u + (q.k2 - q.k1) * u * u / (2 * q.len); });
      c -= len;
    }
    return p;
  };
  const auto at110 = chainPoint(rows, 110, 0);
  ASSERT_TRUE(at110);
  EXPECT_NEAR(at110->x, 100.4524, 1e-4);
  EXPECT_NEAR(at110->y, 31.0268, 1e-4);
  for (double c = 5; c <= 330; c += 12.5) {
    const auto p = chainPoint(rows, c, 0);
    ASSERT_TRUE(p);
    const roadtest::Pose ref = integrated(c);
    SCOPED_TRACE("chainage " + std::to_string(c));
    EXPECT_NEAR(p->x, ref.x, 1e-8);
    EXPECT_NEAR(p->y, ref.y, 1e-8);
  }
}

// Position and azimuth are continuous at every joint, and the radii join as recomputed.
TEST(ElementTable, ContinuousAtEveryJoint) {
  const TelmRows rows = typedLine();
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const TCurveUnit prev = readCurveUnit(rows, i - 1);
    const tPointBear end = unitPoint(prev, 0, 0, prev.s0);
    SCOPED_TRACE("joint before row " + std::to_string(i));
    EXPECT_NEAR(end.x, *rows[i].X, 1e-8);
    EXPECT_NEAR(end.y, *rows[i].Y, 1e-8);
    EXPECT_NEAR(std::remainder(end.b - dms2radC(*rows[i].b), 2 * roadtest::kPi), 0,
                1e-11);  // d.mmss keeps ~1e-12 rad
    // Chainages run on without gaps.
    EXPECT_NEAR(*rows[i].Chainage, *rows[i - 1].Chainage + *rows[i - 1].S, 1e-9);
  }
  EXPECT_EQ(*rows[7].R, 300);  // an exit transition takes the radius of the arc before
  EXPECT_EQ(*rows[9].R, 0);    // an entry transition after a straight starts at 0
  EXPECT_EQ(*rows[11].R, 500);
}

// chainReverse(chainPoint(c, e)) = (c, e) along the whole line, on both sides.
TEST(ElementTable, ReverseOfChainPointRoundTrip) {
  const TelmRows rows = typedLine();
  const auto range = elementRange(rows);
  for (double c = range->first; c <= range->last; c += 3.7) {
    for (double e : {-7.5, -1.25, 0.0, 1.25, 7.5}) {
      const auto p = chainPoint(rows, c, e);
      ASSERT_TRUE(p);
      const auto st = chainReverse(rows, {p->x, p->y});
      SCOPED_TRACE("chainage " + std::to_string(c) + " offset " + std::to_string(e));
      ASSERT_TRUE(st);
      EXPECT_NEAR(st->chainage, c, 1e-6);
      EXPECT_NEAR(st->signedOffset(), e, 1e-6);
    }
  }
}

TEST(ElementTable, LocateElement) {
  const TelmRows rows = typedLine();
  EXPECT_EQ(*locateElement(rows, kStartChainage - 50), 0u);
  EXPECT_EQ(*locateElement(rows, kStartChainage + 10), 0u);
  // Exactly at the start of row 2 (chainage 12250): the end of row 1, the same point.
  EXPECT_EQ(*locateElement(rows, 12250.0), 1u);
  EXPECT_EQ(*locateElement(rows, 12250.5), 2u);
  EXPECT_EQ(*locateElement(rows, 1e9), rows.size() - 1);
  EXPECT_FALSE(locateElement({}, 0));
  const auto a = chainPoint(rows, 12250.0, 2.0);
  const tPointBear b = unitPoint(readCurveUnit(rows, 2), 0, 2.0, 0);
  EXPECT_NEAR(a->x, b.x, 1e-8);
  EXPECT_NEAR(a->y, b.y, 1e-8);
}

// No result for an empty table and for points no element takes; chainages beyond either end
// are computed on the end elements, extrapolated.
TEST(ElementTable, NoResultOutsideTheLine) {
  const TelmRows rows = typedLine();
  const auto range = elementRange(rows);
  EXPECT_TRUE(chainPoint(rows, range->last, 0));
  EXPECT_FALSE(chainPoint(rows, std::nan(""), 0));
  EXPECT_EQ(chnValid(rows, range->first - 1), -1);
  EXPECT_EQ(chnValid(rows, range->last + 1), 1);
  EXPECT_EQ(chnValid(rows, range->last), 0);
  EXPECT_FALSE(chainPoint({}, 0, 0));
  EXPECT_FALSE(chainReverse({}, {0, 0}));
  // A point behind the start of the line.
  const tPointBear behind = linePoint(kStart, -20);
  EXPECT_FALSE(chainReverse(rows, {behind.x, behind.y}));
}

// Beyond either end the first and the last element run on: a straight stays straight, an arc
// goes on round its circle; the inverse does not take the extrapolated points.
TEST(ElementTable, ChainagesBeyondEitherEndExtrapolateTheEndElements) {
  const TelmRows straightEnds = typedLine();
  const auto range = elementRange(straightEnds);
  const TCurveUnit last = readCurveUnit(straightEnds, straightEnds.size() - 1);
  struct Case {
    double chainage;
    tPointBear expected;
    bool offTheLine;  // no element takes the point (far behind the start an arc's sector may)
  };
  const Case cases[] = {{range->first - 1, linePoint(kStart, -1), true},
                        {range->first - 250, linePoint(kStart, -250), true},
                        {range->last + 1, linePoint(last.startpnt, 1), true},
                        {range->last + 400, linePoint(last.startpnt, 400), true},
                        {-1, linePoint(kStart, -1 - kStartChainage), false}};
  for (const Case& r : cases) {
    SCOPED_TRACE(r.chainage);
    const auto p = chainPoint(straightEnds, r.chainage, 0);
    ASSERT_TRUE(p);
    EXPECT_NEAR(p->x, r.expected.x, 1e-6);
    EXPECT_NEAR(p->y, r.expected.y, 1e-6);
    EXPECT_NEAR(std::remainder(p->b - r.expected.b, 2 * roadtest::kPi), 0, 1e-11);
    if (r.offTheLine) {
      EXPECT_FALSE(chainReverse(straightEnds, {p->x, p->y}));
    }
  }
  // A line that starts on an arc of 200 m to the right: before its start it stays on the
  // circle, its azimuth falling with the distance back; 3 m to the right is 3 m inside.
  TelmRows arcFirst{row("圆曲", "右", 200.0, 100.0), row("直线", "", 0.0, 50.0)};
  arcFirst[0].X = 0;
  arcFirst[0].Y = 0;
  arcFirst[0].b = 0;
  arcFirst[0].Chainage = 1000;
  closeElementChain(arcFirst);
  ASSERT_TRUE(recalcElementChain(arcFirst, true, true).ok);
  const coor_2 centre{0, 200};
  for (double back : {5.0, 60.0}) {
    const auto p = chainPoint(arcFirst, 1000 - back, 3.0);
    ASSERT_TRUE(p);
    EXPECT_NEAR(pointDist({p->x, p->y}, centre), 197.0, 1e-9);
    EXPECT_NEAR(std::remainder(p->b + back / 200.0, 2 * roadtest::kPi), 0, 1e-12);
  }
}

// The ends of a line belong to it whatever its direction, the start and end points included.
TEST(ElementTable, EndPointsOfLinesInEveryDirection) {
  for (double az : {0.0, 90.0, 180.0, 270.0, 135.0}) {
    TelmRows rows{row("直线", "", 0.0, 100.0)};
    rows[0].X = 100;
    rows[0].Y = 200;
    rows[0].b = rad2dms(roadtest::deg(az));
    rows[0].Chainage = 500;
    closeElementChain(rows);
    ASSERT_TRUE(recalcElementChain(rows, true, true).ok);
    SCOPED_TRACE("azimuth " + std::to_string(az));
    const auto s = chainReverse(rows, {100, 200});
    ASSERT_TRUE(s);
    EXPECT_NEAR(s->chainage, 500, 1e-9);
    EXPECT_EQ(s->side, 0);
    const auto endPnt = chainPoint(rows, 600, 0);
    const auto e = chainReverse(rows, {endPnt->x, endPnt->y});
    ASSERT_TRUE(e);
    EXPECT_NEAR(e->chainage, 600, 1e-9);
    EXPECT_EQ(e->side, 0);
  }
}

// At a kink of a typed table, a point outside the corner lies between the end normal of one
// element and the start normal of the next: no element takes it. A point both take goes to the
// smaller offset.
TEST(ElementTable, PointsAroundAKink) {
  TelmRows rows{row("直线", "", 0.0, 100.0), row("直线", "", 0.0, 100.0)};
  rows[0].X = 0;
  rows[0].Y = 0;
  rows[0].b = 0;
  rows[0].Chainage = 0;
  rows[1].X = 100;
  rows[1].Y = 0;
  rows[1].b = 90;
  rows[1].Chainage = 100;
  EXPECT_FALSE(chainReverse(rows, {110, -10}));
  const auto inside = chainReverse(rows, {97, 5});  // 5 right of the first, 3 right of the second
  ASSERT_TRUE(inside);
  EXPECT_NEAR(inside->chainage, 105, 1e-9);
  EXPECT_NEAR(inside->offset, 3, 1e-9);
  EXPECT_EQ(inside->side, 1);
  std::vector<TreverseScratch> scratch;
  chainReverse(rows, {97, 5}, &scratch);
  ASSERT_EQ(scratch.size(), 2u);
  EXPECT_NEAR(*scratch[0].Se, 5, 1e-9);
  EXPECT_EQ(scratch[0].Side, "R");
  EXPECT_EQ(scratch[1].Side, "R");
  EXPECT_NEAR(*scratch[1].Se, 3, 1e-9);
}

TEST(ElementTable, TextExport) {
  TelmRows rows{row("缓曲", "右", 0.0, 80.0), row("直线", "", 0.0, 20.0)};
  rows[0].num = 5;
  rows[0].crvname = "JD3";
  rows[0].Chainage = 10250.5;
  rows[0].X = 3521.2;
  rows[0].Y = 4410.8;
  rows[0].b = 45.3015;
  rows[0].angle = 1.0345;
  rows[1].num = 6;
  const std::vector<std::string> lines = elem2Txt(rows);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0],
            "num,curvename,chn(里程),x,y,b(切线方位dms),s(长度),line(线型:直线/圆曲/缓曲,B/R/H),"
            "turn（转向:左/右,L/R）,半径R,终点半径R2,转角(rad)");
  EXPECT_EQ(lines[1], "5,JD3,10250.5,3521.2,4410.8,45.3015,80,H,R,0,,1.0345");
  EXPECT_EQ(lines[2], "6,,,,,,20,B");
  EXPECT_TRUE(elem2Txt({}).empty());
  // Computed values come out as the table shows them, not with all their binary digits.
  rows[0].Chainage = 10283.912424309399995;
  rows[0].X = 3521.199999999999818;
  rows[0].Y = -0.000012;
  rows[0].b = 45.301512345678;
  rows[0].S = 33.412424309399995;
  rows[0].R = 1e-9;
  rows[0].angle = 1.034500000001;
  EXPECT_EQ(elem2Txt(rows)[1], "5,JD3,10283.9124,3521.2,0,45.301512,33.4124,H,R,0,,1.0345");
}

// A hairpin bend: an arc of 270° takes every point of its sector, also where the half-planes
// of its normals would not.
TEST(ElementTable, HairpinArc) {
  const double r = 40;
  TelmRows rows{row("直线", "", 0.0, 50.0), row("圆曲", "左", r, r * 1.5 * roadtest::kPi),
                row("直线", "", 0.0, 50.0)};
  rows[0].X = 0;
  rows[0].Y = 0;
  rows[0].b = 0;
  rows[0].Chainage = 0;
  closeElementChain(rows);
  ASSERT_TRUE(recalcElementChain(rows, true, true).ok);
  for (double along : {5.0, 60.0, 100.0, 150.0, 185.0}) {
    for (double e : {-6.0, 6.0}) {
      const auto p = chainPoint(rows, 50 + along, e);
      const auto st = chainReverse(rows, {p->x, p->y});
      ASSERT_TRUE(st) << along;
      EXPECT_NEAR(st->chainage, 50 + along, 1e-6);
      EXPECT_NEAR(st->signedOffset(), e, 1e-6);
    }
  }
}
