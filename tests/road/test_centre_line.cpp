#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundations/angles.h"
#include "foundations/geometry.h"
#include "road/centre_line.h"
#include "road_test_rows.h"
#include "road_test_util.h"

using namespace kvt;
using roadtest::deg;
using roadtest::jd;
using roadtest::twoCurves;

namespace {

ThwjdRow hw(int num, const char* name, double x, double y, std::optional<double> r = {},
            std::optional<double> ls1 = {}, std::optional<double> ls2 = {},
            std::optional<double> a1 = {}) {
  ThwjdRow h;
  h.num = num;
  h.JDname = name;
  h.JDX = x;
  h.JDY = y;
  h.R = r;
  h.LS1 = ls1;
  h.LS2 = ls2;
  h.A1 = a1;
  return h;
}

TelmRow el(const char* type, const char* lr, std::optional<double> r, std::optional<double> s,
           std::optional<double> angle = {}) {
  TelmRow e;
  e.linetype = type;
  e.LR = lr;
  e.R = r;
  e.S = s;
  e.angle = angle;
  return e;
}

TelmRows typed(std::vector<TelmRow> rows) {
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i].num = static_cast<int>(i);
  rows[0].X = 1000;
  rows[0].Y = 2000;
  rows[0].b = 30.0;
  rows[0].Chainage = 0;
  return rows;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

coor_2 xy(const TelmRow& r) { return {*r.X, *r.Y}; }

}  // namespace

TEST(RoadJD, CurveTableAndElements) {
  TroadTables t;
  t.roadJD = twoCurves();
  const TtransformResult r = transform_elmDef(t, TroadPage::jd, false);
  ASSERT_TRUE(r.ok) << joined(r.runInfo);
  EXPECT_EQ(r.CenterLineDefType, defRoadJD);
  // Curve table: one row per curve, right turn then left turn.
  ASSERT_EQ(t.roadcal.size(), 2u);
  const double d1 = std::atan2(400.0, 600.0), d2 = std::atan2(1000.0, 400.0),
               d3 = std::atan2(200.0, 800.0);
  EXPECT_NEAR(dms2radC(*t.roadcal[0].direction), d1, 1e-11);
  EXPECT_NEAR(dms2radC(*t.roadcal[0].angle), d2 - d1, 1e-11);
  EXPECT_NEAR(dms2radC(*t.roadcal[1].angle), d3 - d2, 1e-11);
  EXPECT_EQ(*t.roadcal[0].L2, 100);  // an empty second transition is as long as the first
  const auto e2 = calcJDElements(d3 - d2, 600, 120, 80);
  EXPECT_NEAR(*t.roadcal[1].T, e2->T1, 1e-9);
  EXPECT_NEAR(*t.roadcal[1].T2, e2->T2, 1e-9);
  EXPECT_NEAR(*t.roadcal[0].zhC, 10000, 1e-9);
  EXPECT_NEAR(*t.roadcal[0].hzC - *t.roadcal[0].zhC, *t.roadcal[0].L, 1e-9);
  const double straight = pointDist({3600, 1400}, {4000, 2400}) - *t.roadcal[0].T2 - e2->T1;
  EXPECT_NEAR(*t.roadcal[1].zhC - *t.roadcal[0].hzC, straight, 1e-9);

  // Elements: straight, then transition, arc, transition and straight for each curve, and the
  // empty straight that carries the end point.
  const std::vector<std::string> types = {"直线", "缓曲", "圆曲", "缓曲", "直线",
                                          "缓曲", "圆曲", "缓曲", "直线", "直线"};
  ASSERT_EQ(t.elm.size(), types.size());
  for (std::size_t i = 0; i < types.size(); ++i) EXPECT_EQ(t.elm[i].linetype, types[i]);
  EXPECT_EQ(t.elm[2].LR, "右");
  EXPECT_EQ(t.elm[6].LR, "左");
  EXPECT_EQ(t.elm[6].crvname, "JD2");
  EXPECT_EQ(t.elm[1].Tp, "ZH");
  EXPECT_EQ(t.elm[2].Tp, "HY");
  EXPECT_EQ(t.elm[3].Tp, "YH");
  EXPECT_EQ(t.elm[4].Tp, "HZ");
  EXPECT_EQ(*t.elm[0].Chainage, 5000);
  // The curves start at the closed-form ZH points and end at the HZ points; the last curve
  // ends on the line to the end point, and the line ends at it.
  EXPECT_NEAR(pointDist(xy(t.elm[1]), {*t.roadcal[0].zhX, *t.roadcal[0].zhY}), 0, 1e-9);
  EXPECT_NEAR(pointDist(xy(t.elm[4]), {*t.roadcal[0].hzX, *t.roadcal[0].hzY}), 0, 1e-4);
  EXPECT_NEAR(pointDist(xy(t.elm[8]), {*t.roadcal[1].hzX, *t.roadcal[1].hzY}), 0, 1e-4);
  const TlineFoot f = footOnLine({4000, 2400, d3}, xy(t.elm[8]));
  EXPECT_NEAR(f.offset, 0, 1e-4);
  EXPECT_NEAR(std::remainder(dms2radC(*t.elm[8].b) - d3, 2 * roadtest::kPi), 0, 1e-11);
  EXPECT_NEAR(pointDist(xy(t.elm[9]), {4800, 2600}), 0, 1e-4);
  // The arcs keep the turning the transitions leave.
  EXPECT_NEAR(*t.elm[6].S, 600 * (std::abs(d3 - d2) - 120.0 / 1200 - 80.0 / 1200), 1e-6);
  EXPECT_NEAR(r.calFirstPnt.x, 3000, 1e-12);
  EXPECT_NEAR(r.callastPnt.b, d3, 1e-12);
}

// A curve without transitions between two straights keeps its whole turning in the arc; the
// straights next to it take nothing from it.
TEST(RoadJD, ArcBetweenStraightsKeepsTheWholeTurn) {
  const double t = 500 * std::tan(deg(15));
  const coor_2 j{t + 200, 0};
  const coor_2 e = polarCoor(j, t + 300, deg(30));
  TroadTables tables;
  tables.roadJD = {jd(1, "QD", 0, 0, 0.0), jd(2, "JD1", j.x, j.y, 500.0), jd(3, "ZD", e.x, e.y)};
  const TtransformResult r = transform_elmDef(tables, TroadPage::jd, false);
  ASSERT_TRUE(r.ok) << joined(r.runInfo);
  ASSERT_EQ(tables.elm.size(), 4u);
  EXPECT_NEAR(*tables.elm[0].S, 200, 1e-9);
  EXPECT_NEAR(*tables.elm[1].S, 500 * deg(30), 1e-9);  // 261.80 m
  EXPECT_NEAR(*tables.elm[2].S, 300, 1e-9);
  EXPECT_NEAR(pointDist(xy(tables.elm[3]), e), 0, 1e-9);
}

TEST(RoadJD, RefusedConversionsNameTheCurvesAndKeepTheElements) {
  struct Case {
    TroadJDRows rows;
    std::vector<std::string> words;
  };
  const std::vector<Case> cases = {
      // The tangents of JD1 and JD2 overlap between the two points.
      {{jd(1, "QD", 0, 0, 0.0), jd(2, "JD1", 400, 0, 800.0, 50.0), jd(3, "JD2", 500, 100, 800.0),
        jd(4, "ZD", 500, 1000)},
       {"JD1", "JD2", "重叠"}},
      // The first curve begins behind the start point.
      {{jd(1, "QD", 0, 0, 0.0), jd(2, "JD1", 100, 0, 2000.0), jd(3, "ZD", 100, 1000)},
       {"QD", "JD1", "重叠"}},
      {{jd(1, "QD", 0, 0, 0.0), jd(2, "JD1", 400, 0, 0.0), jd(3, "ZD", 400, 1000)},
       {"JD1", "半径"}},
      {{jd(1, "QD", 0, 0, 0.0), jd(2, "JD1", 400, 0, 500.0), jd(3, "ZD", 800, 0)},
       {"JD1", "转角为0"}},
      {{jd(1, "QD", 0, 0, 0.0), jd(2, "JD1", 0, 0, 500.0), jd(3, "ZD", 800, 0)}, {"JD1", "重合"}},
      // The two transitions of JD7 turn 2·120/(2·300) = 0.4 rad, more than its 10°: the
      // refusal names the intersection point, not a row of the converted element table.
      {{jd(1, "QD", 0, 0, 0.0), jd(2, "JD7", 1000, 0, 300.0, 120.0),
        jd(3, "ZD", 1000 + 1000 * std::cos(0.17453292519943295),
           1000 * std::sin(0.17453292519943295))},
       {"交点 JD7", "转角之和大于"}},
  };
  for (const Case& c : cases) {
    TroadTables t;
    t.roadJD = c.rows;
    t.elm = typed({el("直线", "", 0.0, 10.0)});
    const TtransformResult r = transform_elmDef(t, TroadPage::jd, false);
    const std::string text = joined(r.runInfo);
    SCOPED_TRACE(text);
    EXPECT_FALSE(r.ok);
    for (const std::string& w : c.words) EXPECT_NE(text.find(w), std::string::npos) << w;
    EXPECT_EQ(text.find("元素表"), std::string::npos);
    ASSERT_EQ(t.elm.size(), 1u);  // the element table as it was
    EXPECT_EQ(*t.elm[0].S, 10.0);
  }
}

TEST(ElementChain, TransitionRadiiFromTheirNeighbours) {
  TelmRows rows =
      typed({el("直线", "", 0.0, 100.0), el("缓曲", "右", {}, 50.0), el("圆曲", "右", 400.0, 100.0),
             el("缓曲", "右", {}, 50.0), el("直线", "", 0.0, 50.0), el("圆曲", "左", 400.0, 100.0),
             el("缓曲", "右", {}, 50.0), el("圆曲", "右", 300.0, 50.0), el("缓曲", "", {}, 50.0),
             el("直线", "", 0.0, 10.0)});
  const TroadRun r = recalcElementChain(rows, true, true);
  ASSERT_TRUE(r.ok) << joined(r.runInfo);
  EXPECT_EQ(*rows[1].R, 0);    // after a straight
  EXPECT_EQ(*rows[3].R, 400);  // after an arc of the same turn
  EXPECT_EQ(*rows[6].R, 0);    // after an arc of the other turn
  EXPECT_EQ(*rows[8].R, 300);  // an empty turn is the turn of the row before
  const std::vector<std::string> tp = {"ZZ", "ZH", "HY", "YH", "HZ", "ZY", "YH", "HY", "YH", "HZ"};
  for (std::size_t i = 0; i < tp.size(); ++i) EXPECT_EQ(rows[i].Tp, tp[i]);
  // The transition angles: L/2R for complete ones.
  EXPECT_NEAR(dms2radC(*rows[1].angle), 50.0 / 800.0, 1e-11);
}

TEST(ElementChain, ArcLengthsAndAngles) {
  // An arc given by the total turning of the curve (negative angle) between complete
  // transitions of 60 m at R 500 keeps 30° − 2·60/1000 rad.
  TelmRows rows = typed({el("直线", "", 0.0, 100.0), el("缓曲", "右", 0.0, 60.0),
                         el("圆曲", "右", 500.0, {}, -30.0), el("缓曲", "右", {}, 60.0),
                         el("直线", "", 0.0, 100.0)});
  ASSERT_TRUE(recalcElementChain(rows, true, true).ok);
  EXPECT_NEAR(*rows[2].S, 500 * (deg(30) - 0.12), 1e-9);
  EXPECT_NEAR(dms2radC(*rows[4].b) - dms2radC(*rows[0].b), deg(30), 1e-11);
  // A given length wins over a given angle, and the angle is rewritten.
  TelmRows both = typed({el("直线", "", 0.0, 100.0), el("圆曲", "左", 500.0, 100.0, 10.0),
                         el("直线", "", 0.0, 10.0)});
  ASSERT_TRUE(recalcElementChain(both, true, true).ok);
  EXPECT_EQ(*both[1].S, 100);
  EXPECT_NEAR(dms2radC(*both[1].angle), 0.2, 1e-11);
  // A transition given by its angle gets its length.
  TelmRows byAngle = typed({el("直线", "", 0.0, 100.0), el("缓曲", "右", 0.0, {}, 2.0),
                            el("圆曲", "右", 500.0, 50.0), el("直线", "", 0.0, 10.0)});
  ASSERT_TRUE(recalcElementChain(byAngle, true, true).ok);
  EXPECT_NEAR(*byAngle[1].S, 2 * 500 * deg(2), 1e-9);
  // With coordinates kept, the typed start points stay.
  TelmRows kept = typed({el("直线", "", 0.0, 100.0), el("直线", "", 0.0, 100.0)});
  kept[1].X = 5;
  kept[1].Y = 6;
  ASSERT_TRUE(recalcElementChain(kept, false, true).ok);
  EXPECT_EQ(*kept[1].X, 5);
  EXPECT_EQ(*kept[1].Chainage, 100);
}

TEST(ElementChain, RefusedRows) {
  struct Case {
    TelmRows rows;
    std::string words;
  };
  TelmRows noStart = typed({el("直线", "", 0.0, 100.0)});
  noStart[0].X.reset();
  const std::vector<Case> cases = {
      {typed({el("直线", "", 0.0, 100.0), el("圆曲", "右", 500.0, 50.0), el("缓曲", "右", {}, 50.0),
              el("圆曲", "右", 500.0, 50.0)}),
       "两端半径相等"},
      {typed({el("直线", "", 0.0, 100.0), el("缓曲", "右", {}, 50.0), el("直线", "", 0.0, 9.0)}),
       "两端都接直线"},
      {typed({el("直线", "", 0.0, 100.0), el("缓曲", "右", 0.0, 60.0),
              el("圆曲", "右", 500.0, {}, -5.0), el("缓曲", "右", {}, 60.0),
              el("直线", "", 0.0, 100.0)}),
       "转角之和大于"},
      {typed({el("直线", "", 0.0, 100.0), el("圆曲", "右", 0.0, 50.0)}), "半径必须大于0"},
      {noStart, "起点坐标"},
  };
  for (const Case& c : cases) {
    TelmRows rows = c.rows;
    const TelmRows before = rows;
    const TroadRun r = recalcElementChain(rows, true, true);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(joined(r.runInfo).find(c.words), std::string::npos) << joined(r.runInfo);
    EXPECT_EQ(rows.size(), before.size());
    EXPECT_EQ(rows[0].Tp, before[0].Tp);  // nothing written
  }
}

// The highway method gives the same line as the intersection-point method for complete
// transitions, and its table carries the main points and chainages of each curve.
TEST(Hwjd, SameLineAsTheIntersectionPointMethod) {
  TroadTables a;
  a.roadJD = twoCurves();
  ASSERT_TRUE(transform_elmDef(a, TroadPage::jd, false).ok);
  TroadTables b;
  b.hwjd = {hw(1, "QD", 3000, 1000), hw(2, "JD1", 3600, 1400, 800.0, 100.0, 100.0),
            hw(3, "JD2", 4000, 2400, 600.0, 120.0, 80.0), hw(4, "ZD", 4800, 2600)};
  b.hwjd[0].JDCOuter = "K5+000";
  const TtransformResult r = transform_elmDef(b, TroadPage::hwjd, false);
  ASSERT_TRUE(r.ok) << joined(r.runInfo);
  EXPECT_EQ(r.CenterLineDefType, defHwjd);
  EXPECT_EQ(b.elm[0].Tp, "起点");
  const double end = *a.elm.back().Chainage;
  EXPECT_NEAR(*b.elm.back().Chainage, end, 1e-4);
  for (double c = 5000; c <= end; c += 17.0) {
    const auto p = chainPoint(a.elm, c, 3.0), q = chainPoint(b.elm, c, 3.0);
    ASSERT_TRUE(p && q);
    EXPECT_NEAR(p->x, q->x, 1e-4);
    EXPECT_NEAR(p->y, q->y, 1e-4);
  }
  const ThwjdRow& j2 = b.hwjd[2];
  const TJDCurve c = TJDCurve::create({4000, 2400}, dms2radC(*j2.angle), 600, 120, 80, 0, 0,
                                      dms2radC(*b.hwjd[1].azimuth), *j2.JDC, "JD2");
  EXPECT_NEAR(*j2.T1, c.T1, 1e-9);
  EXPECT_NEAR(*j2.T2, c.T2, 1e-9);
  EXPECT_NEAR(*j2.TS, *j2.JDC - c.T1, 1e-9);
  EXPECT_NEAR(*j2.ST - *j2.TS, *j2.L, 1e-9);
  EXPECT_NEAR(*j2.SC - *j2.TS, 120, 1e-9);
  EXPECT_NEAR(*b.hwjd[0].BL, *b.hwjd[1].TS - 5000, 1e-9);
  EXPECT_NEAR(*b.hwjd[3].JDC, end, 1e-4);
  EXPECT_NEAR(pointDist({*j2.Xa, *j2.Ya}, xy(b.elm[5])), 0, 1e-8);
}

TEST(Hwjd, OuterRadiiFromTransitionParameters) {
  // A1² / R = 150 differs from Ls1 = 100: the transition starts at the previous row's radius.
  TroadTables t;
  t.hwjd = {hw(1, "QD", 0, 0), hw(2, "JD1", 1000, 0, 1500.0),
            hw(3, "JD2", 3000, 4000, 600.0, 100.0, 0.0, 300.0), hw(4, "ZD", 6000, 4500)};
  t.hwjd[0].JDCOuter = "0";
  TtransformResult r = transform_elmDef(t, TroadPage::hwjd, false);
  ASSERT_TRUE(r.ok) << joined(r.runInfo);
  const TelmRow* entry = nullptr;
  for (const TelmRow& e : t.elm) {
    if (e.crvname == "JD2" && e.linetype == "缓曲") entry = &e;
  }
  ASSERT_TRUE(entry);
  EXPECT_EQ(*entry->R, 1500);
  // A1² / R within 0.01 of Ls1: a complete transition from the straight.
  t.hwjd[2].A1 = std::sqrt(60000.0);
  r = transform_elmDef(t, TroadPage::hwjd, false);
  ASSERT_TRUE(r.ok) << joined(r.runInfo);
  for (const TelmRow& e : t.elm) {
    if (e.crvname == "JD2" && e.linetype == "缓曲") {
      EXPECT_EQ(*e.R, 0);
    }
  }
}

TEST(Hwjd, LastCurveEndingAtTheEndPointGetsAShortStraight) {
  const TJDCurve c = TJDCurve::create({1000, 0}, deg(40), 500, 80, 80, 0, 0, 0, 0, "JD1");
  TroadTables t;
  t.hwjd = {hw(1, "QD", 0, 0), hw(2, "JD1", 1000, 0, 500.0, 80.0, 80.0),
            hw(3, "ZD", c.pntD.x, c.pntD.y)};
  t.hwjd[0].JDCOuter = "DK0+000";
  const TtransformResult r = transform_elmDef(t, TroadPage::hwjd, false);
  ASSERT_TRUE(r.ok) << joined(r.runInfo);
  const TelmRow& last = t.elm[t.elm.size() - 2];
  EXPECT_EQ(last.linetype, "直线");
  EXPECT_GT(*last.S, 0);
  EXPECT_LE(*last.S, 0.0001 + 1e-9);
}

TEST(Hwjd, StartChainageOutsideEveryChainIsRefused) {
  TroadTables t;
  t.hwjd = {hw(1, "QD", 0, 0), hw(2, "JD1", 1000, 0, 500.0, 80.0, 80.0), hw(3, "ZD", 1500, 800)};
  t.hwjd[0].JDCOuter = "DK5+000";
  TchnRow a, b;
  a.num = 1;
  a.K1 = a.K2 = a.kin = 0;
  a.K2C = "DK";
  b.num = 2;
  b.K1 = b.K2 = 2000;
  b.K2C = "DK";
  t.chn = {a, b};
  prepairCHNDef(t.chn, {}, "DK");
  TtransformResult r = transform_elmDef(t, TroadPage::hwjd, false);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(joined(r.runInfo).find("DK5+000"), std::string::npos);
  EXPECT_TRUE(t.elm.empty());
  // Inside the chain, and with no breaks at all, the printed chainage is the continuous one.
  t.hwjd[0].JDCOuter = "DK1+000";
  r = transform_elmDef(t, TroadPage::hwjd, false);
  ASSERT_TRUE(r.ok) << joined(r.runInfo);
  EXPECT_EQ(*t.elm[0].Chainage, 1000);
  t.chn.clear();
  t.hwjd[0].JDCOuter = "DK5+000";
  ASSERT_TRUE(transform_elmDef(t, TroadPage::hwjd, false).ok);
  EXPECT_EQ(*t.elm[0].Chainage, 5000);
  EXPECT_EQ(t.elm[0].chnOuter, "5000.0000");
}

TEST(Transform, ElementPageUsesTheTablesInOrder) {
  TroadTables t;
  t.elm = typed({el("直线", "", 0.0, 100.0)});
  TtransformResult r = transform_elmDef(t, TroadPage::elements, false);
  ASSERT_TRUE(r.ok) << joined(r.runInfo);
  EXPECT_EQ(r.CenterLineDefType, defElements);
  ASSERT_EQ(t.elm.size(), 2u);  // closed by the empty straight
  EXPECT_EQ(*t.elm[1].S, 0);
  EXPECT_EQ(t.elm[1].num, 1);
  t.roadJD = twoCurves();
  r = transform_elmDef(t, TroadPage::elements, false);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.CenterLineDefType, defRoadJD);
  EXPECT_EQ(t.elm.size(), 10u);
}

TEST(Hwjd, OverlappingCurvesAreRefused) {
  TroadTables t;
  t.hwjd = {hw(1, "QD", 0, 0), hw(2, "JD1", 400, 0, 800.0, 50.0, 50.0),
            hw(3, "JD2", 500, 100, 800.0), hw(4, "ZD", 500, 1000)};
  t.hwjd[0].JDCOuter = "K0+000";
  const TtransformResult r = transform_elmDef(t, TroadPage::hwjd, false);
  EXPECT_FALSE(r.ok);
  const std::string text = joined(r.runInfo);
  EXPECT_NE(text.find("JD1"), std::string::npos) << text;
  EXPECT_NE(text.find("JD2"), std::string::npos) << text;
  EXPECT_NE(text.find("重叠"), std::string::npos) << text;
  EXPECT_TRUE(t.elm.empty());
}

// A transition ends at the radius of the next element row: an incomplete exit transition
// followed by a straight ends in an arc of length 0 with its end radius, so the element chain
// follows the curve to its HZ point and on along the tangent.
TEST(Hwjd, IncompleteExitTransitionKeepsItsEndRadius) {
  TroadTables t;
  t.hwjd = {hw(1, "QD", 0, 0), hw(2, "JD1", 1000, 0, 600.0, 0.0, 100.0),
            hw(3, "JD2", 3000, 4000, 1500.0), hw(4, "ZD", 6000, 4500)};
  t.hwjd[1].A2 = 300.0;  // A² / R = 150 ≠ 100: the transition runs from 600 to 1500
  t.hwjd[0].JDCOuter = "0";
  const TtransformResult r = transform_elmDef(t, TroadPage::hwjd, false);
  ASSERT_TRUE(r.ok) << joined(r.runInfo);
  EXPECT_EQ(joined(r.runInfo).find("相差"), std::string::npos) << joined(r.runInfo);
  std::size_t k = 0;
  while (k < t.elm.size() && !(t.elm[k].crvname == "JD1" && t.elm[k].linetype == "缓曲")) ++k;
  ASSERT_LT(k + 2, t.elm.size());
  EXPECT_EQ(*t.elm[k].R, 600);
  EXPECT_EQ(t.elm[k + 1].linetype, "圆曲");
  EXPECT_EQ(*t.elm[k + 1].R, 1500);
  EXPECT_EQ(*t.elm[k + 1].S, 0);
  EXPECT_NEAR(pointDist(xy(t.elm[k + 2]), {*t.hwjd[1].Xd, *t.hwjd[1].Yd}), 0, 1e-8);
  // The next curve starts where the table says.
  const auto zh2 = chainPoint(t.elm, *t.hwjd[2].TS, 0);
  EXPECT_NEAR(pointDist({zh2->x, zh2->y}, {*t.hwjd[2].Xa, *t.hwjd[2].Ya}), 0, 1e-8);
}
