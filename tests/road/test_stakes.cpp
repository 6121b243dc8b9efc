#include <gtest/gtest.h>

#include <cmath>

#include "foundations/angles.h"
#include "road/road_dm.h"
#include "road/stakes.h"
#include "road_test_rows.h"

using namespace kvt;

namespace {

// The two-curve line of the examples with the break DK5+600 = DK5+550 and a crest profile.
TroadGeometry exampleRoad(TroadDM& dm) {
  writeRoadJDRows(dm.ado_RoadJD, roadtest::twoCurves());
  TchnRow a, b, c;
  a.num = 1;
  a.K2C = "DK";
  a.K2 = 5000;
  b.num = 2;
  b.K1 = 5600;
  b.K2C = "DK";
  b.K2 = 5550;
  c.num = 3;
  c.K1 = 7800;
  writeChnRows(dm.ADO_CHNdef, {a, b, c});
  TprofileRow p0, p1, p2;
  p0.chnOuter = "DK5+000";
  p0.Height = 100;
  p1.chnOuter = "DK5+950";
  p1.Height = 110;
  p1.R = 10000;
  p2.chnOuter = "DK6+950";
  p2.Height = 100;
  writeProfileRows(dm.ADO_i, {p0, p1, p2});
  EXPECT_TRUE(dm.transform_elmDef(TroadPage::jd).ok);
  EXPECT_TRUE(dm.chnStack().ok);
  EXPECT_TRUE(dm.calcProfile().ok);
  return dm.geometry();
}

TaddStakes series(const char* from, const char* to, double step, double offset) {
  TaddStakes in;
  in.from = from;
  in.to = to;
  in.step = step;
  in.offset = offset;
  return in;
}

}  // namespace

TEST(Stakes, SeriesOfChainages) {
  std::string why;
  EXPECT_EQ(*stakeChainages(0, 100, 25, why), (std::vector<double>{0, 25, 50, 75, 100}));
  // Stepping by multiples does not drift past the end: 0.1 · 3 reaches 0.3.
  EXPECT_EQ(stakeChainages(0, 0.3, 0.1, why)->size(), 4u);
  EXPECT_EQ(*stakeChainages(10, 20, 0, why), std::vector<double>{10});
  EXPECT_TRUE(stakeChainages(20, 10, 5, why)->empty());
  EXPECT_EQ(stakeChainages(0, 10, 4, why)->back(), 8);
}

// A step below zero never reaches the end, and a tiny one makes more rows than anybody wants:
// both are refused with a reason instead of running away.
TEST(Stakes, StepsThatNeverEndAreRefused) {
  struct Case {
    double step;
    const char* says;
  };
  for (const Case& c : {Case{-5, "不能为负"}, Case{1e-9, "超过"}, Case{std::nan(""), "不是数"},
                        Case{INFINITY, "不是数"}}) {
    std::string why;
    EXPECT_FALSE(stakeChainages(0, 1000, c.step, why)) << c.step;
    EXPECT_NE(why.find(c.says), std::string::npos) << why;
  }
  TroadDM dm;
  const TroadGeometry g = exampleRoad(dm);
  TstakeRows rows(1);
  for (double step : {-20.0, 1e-4}) {
    const TaddStakesResult r = addStakes(g, rows, series("DK5+000", "DK6+000", step, 0));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(rows.size(), 1u) << "nothing added on refusal";
  }
}

// Centre and side stakes over the whole line, then the inverse of their coordinates: the
// chainage and signed offset come back.
TEST(Stakes, ReverseOfStakeTableRoundTrip) {
  TroadDM dm;
  const TroadGeometry g = exampleRoad(dm);
  TstakeRows rows;
  TaddStakes in = series("DK5+000", "DK7+500", 12.5, 7.5);
  in.side = in.both = true;
  const TaddStakesResult r = addStakes(g, rows, in);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.headingH, kHeadingAzimuth);
  ASSERT_EQ(rows.size(), r.added);
  EXPECT_GT(rows.size(), 3u * 190);
  const TstakeRows before = rows;
  ASSERT_TRUE(reverseStakes(g, rows).ok);
  for (std::size_t k = 0; k < rows.size(); ++k) {
    SCOPED_TRACE(before[k].chainage + " e " + std::to_string(*before[k].e));
    ASSERT_TRUE(rows[k].chnIner);
    EXPECT_NEAR(*rows[k].chnIner, *before[k].chnIner, 1e-6);
    EXPECT_NEAR(*rows[k].e, *before[k].e, 1e-6);
    EXPECT_EQ(rows[k].chainage, before[k].chainage);
    EXPECT_EQ(rows[k].memo, before[k].chainage);
  }
  // The coordinates of the same table again from its printed chainages. Each stake keeps its
  // continuous chainage, also in the long chain of the break (continuous 5600 to 5650, printed
  // DK5+550 to DK5+600 a second time), where the printed text alone names two places.
  TstakeRows again = before;
  for (TstakeRow& s : again) s.X = s.Y = std::nullopt;
  ASSERT_TRUE(calDetailPntCoor(g, again, false, false).ok);
  for (std::size_t k = 0; k < again.size(); ++k) {
    EXPECT_EQ(*again[k].chnIner, *before[k].chnIner) << k;
    EXPECT_NEAR(*again[k].X, *before[k].X, 1e-4);
    EXPECT_NEAR(*again[k].Y, *before[k].Y, 1e-4);
  }
}

TEST(Stakes, CentreStakesCarryTheTangentAzimuth) {
  TroadDM dm;
  const TroadGeometry g = exampleRoad(dm);
  TstakeRows rows;
  ASSERT_TRUE(addStakes(g, rows, series("DK5+000", "DK5+000", 0, 0)).ok);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].chainage, "DK5000.0000");
  // The first straight runs from (3000, 1000) towards (3600, 1400): atan2(400, 600).
  EXPECT_NEAR(*rows[0].X, 3000, 1e-9);
  EXPECT_NEAR(*rows[0].Y, 1000, 1e-9);
  EXPECT_NEAR(dms2deg(*rows[0].H), std::atan2(400.0, 600.0) * 180 / kPi, 1e-8);
}

TEST(Stakes, StepZeroAndTheSideChoices) {
  TroadDM dm;
  const TroadGeometry g = exampleRoad(dm);
  TstakeRows rows;
  TaddStakes in = series("DK5+100", "DK5+300", 0, 7.5);
  in.centre = false;
  in.both = true;  // "两侧" without "边桩坐标": the left stakes only
  ASSERT_TRUE(addStakes(g, rows, in).ok);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(*rows[0].e, -7.5);
  EXPECT_NEAR(*rows[0].chnIner, 5100, 1e-9);
  const auto p = g.point(5100, -7.5);
  EXPECT_NEAR(*rows[0].X, p->x, 1e-9);
}

TEST(Stakes, ElevationsAndTrimmedChainages) {
  TroadDM dm;
  const TroadGeometry g = exampleRoad(dm);
  TstakeRows rows;
  TaddStakes in = series("DK5+850", "DK5+950", 50, 0);
  in.heightH = true;
  in.trimZeros = true;
  const TaddStakesResult r = addStakes(g, rows, in);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.headingH, kHeadingHeight);
  // Continuous 5900..6000 (the chain of DK5+550 on); the crest lies at continuous 6000.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].chainage, "DK5850");
  EXPECT_EQ(rows[2].chainage, "DK5950");
  EXPECT_NEAR(*rows[2].H, 109.500012, 5e-7);
  EXPECT_NEAR(*rows[0].H, *dm.profileHeight(false, 5900), 1e-12);
  EXPECT_EQ(trimChainageZeros("DK1200.5000"), "DK1200.5");
  EXPECT_EQ(trimChainageZeros("DK1200.0000"), "DK1200");
  EXPECT_EQ(trimChainageZeros("DK1200"), "DK1200");
  EXPECT_EQ(trimChainageZeros("1号承台-左前"), "1号承台-左前");
}

// A printed chainage that no chainage break takes is not computed at a made-up chainage: its
// row keeps no coordinates and says why; rows named otherwise keep theirs.
TEST(Stakes, UnplacedChainagesAreMarkedNotComputed) {
  TroadDM dm;
  const TroadGeometry g = exampleRoad(dm);
  TstakeRows rows(4);
  rows[0].chainage = "DK5+100";
  rows[1].chainage = "AK5+100";  // wrong chain name
  rows[1].X = rows[1].Y = 1.0;
  rows[2].chainage = "DK9+000";  // beyond the last break
  rows[3].chainage = "1号承台-左前";
  rows[3].X = 10;
  rows[3].Y = 20;
  const TroadRun r = calDetailPntCoor(g, rows, true, false);
  EXPECT_TRUE(r.ok);
  ASSERT_EQ(r.runInfo.size(), 2u);
  EXPECT_NE(r.runInfo[0].find("第 2 行"), std::string::npos);
  EXPECT_NE(r.runInfo[1].find("第 3 行"), std::string::npos);
  EXPECT_TRUE(rows[0].X && rows[0].H);
  for (int k : {1, 2}) {
    EXPECT_FALSE(rows[k].X || rows[k].Y || rows[k].chnIner || rows[k].H) << k;
    EXPECT_NE(rows[k].memo.find("里程不在断链表内"), std::string::npos);
  }
  EXPECT_EQ(*rows[3].X, 10);
  // Once marked, the remark is not repeated.
  calDetailPntCoor(g, rows, true, false);
  EXPECT_EQ(rows[1].memo, "里程不在断链表内");
  // With the chain name ignored the first of them is placed.
  calDetailPntCoor(g, rows, true, true);
  EXPECT_TRUE(rows[1].X);

  // The inverse of a point far from the line writes no chainage.
  TstakeRows far(1);
  far[0].chainage = "DK5+100";
  far[0].X = 0;
  far[0].Y = 0;
  const TroadRun rr = reverseStakes(g, far);
  ASSERT_EQ(rr.runInfo.size(), 1u);
  EXPECT_FALSE(far[0].chnIner);
  EXPECT_TRUE(far[0].chainage.empty());
  EXPECT_NE(far[0].memo.find("DK5+100"), std::string::npos);
  EXPECT_NE(far[0].memo.find("点不在线路上"), std::string::npos);
}

TEST(Stakes, SinglePointQuery) {
  TroadDM dm;
  const TroadGeometry g = exampleRoad(dm);
  const TstakeQuery q = queryStake(g, "DK5+650", -7.5, 0, false);
  ASSERT_TRUE(q.point && q.H);
  EXPECT_NEAR(*q.chainage, 5700, 1e-9);
  EXPECT_NEAR(*q.H, *dm.profileHeight(false, 5700), 1e-12);
  // Before the profile's start (DK5+000 is its first grade point) still on the line: no height.
  TroadDM dm2;
  exampleRoad(dm2);
  TprofileRows p = readProfileRows(dm2.ADO_i);
  p[0].chnOuter = "DK5+200";
  writeProfileRows(dm2.ADO_i, p);
  ASSERT_TRUE(dm2.calcProfile().ok);
  const TstakeQuery before = queryStake(dm2.geometry(), "DK5+100", 0, 0, false);
  EXPECT_TRUE(before.point);
  EXPECT_FALSE(before.H);
  // Beyond the line's end: no point.
  const TstakeQuery beyond = queryStake(g, "DK7+900", 0, 0, true);
  EXPECT_FALSE(beyond.point);
  EXPECT_FALSE(queryStake(g, "XK5+100", 0, 0, false).chainage);
}

TEST(Stakes, PileCapCorners) {
  const TstakeRows c = pileCapCorners({100, 200, 0}, 0, 10, 6, "1号承台");
  ASSERT_EQ(c.size(), 4u);
  struct Want {
    const char* name;
    double x, y;
  };
  const Want want[] = {{"1号承台-左前", 105, 197},
                       {"1号承台-右前", 105, 203},
                       {"1号承台-左后", 95, 197},
                       {"1号承台-右后", 95, 203}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(c[k].chainage, want[k].name);
    EXPECT_NEAR(*c[k].X, want[k].x, 1e-12);
    EXPECT_NEAR(*c[k].Y, want[k].y, 1e-12);
  }
  // Turned: azimuth 90° (east), "左前" lies forward east and to the north.
  const TstakeRows t = pileCapCorners({0, 0, kPi / 2}, 0, 10, 6, "P");
  EXPECT_NEAR(*t[0].X, 3, 1e-12);
  EXPECT_NEAR(*t[0].Y, 5, 1e-12);
  // The angle box turns the axis clockwise: 0 + 90° is the same cap.
  const TstakeRows u = pileCapCorners({0, 0, 0}, kPi / 2, 10, 6, "P");
  EXPECT_NEAR(*u[0].X, *t[0].X, 1e-12);
  EXPECT_NEAR(*u[0].Y, *t[0].Y, 1e-12);
}

TEST(Stakes, DetailPointsAndNames) {
  const auto t = detailPoint({100, 100}, 350.0, 20.0, 10);
  ASSERT_TRUE(t);
  EXPECT_NEAR(t->azimuthDeg, 10, 1e-12);
  EXPECT_NEAR(t->x, 100 + 10 * std::cos(10 * kPi / 180), 1e-12);
  EXPECT_NEAR(t->y, 100 + 10 * std::sin(10 * kPi / 180), 1e-12);
  EXPECT_NEAR(detailPoint({0, 0}, 10.0, -30.0, 1)->azimuthDeg, 340, 1e-12);
  EXPECT_NEAR(detailPoint({0, 0}, 45.3, 90.0, 1)->azimuthDeg, 135.5, 1e-12);
  EXPECT_FALSE(detailPoint({0, 0}, 0, 90, std::nan("")));
  EXPECT_EQ(nextPointName("A"), "B");
  EXPECT_EQ(nextPointName("P9"), "P:");
  EXPECT_EQ(nextPointName("点1"), "点2");
  EXPECT_EQ(nextPointName("甲"), "申");  // U+7532 -> U+7533
  EXPECT_EQ(nextPointName(""), "");
}

TEST(Stakes, SettingOut) {
  const coor_2 S{0, 0}, B{100, 0};
  struct Case {
    coor_2 P;
    double dist, angleDeg;
  };
  for (const Case& c : {Case{{0, 50}, 50, 90}, Case{{0, -50}, 50, 270}, Case{{-30, 0}, 30, 180},
                        Case{{40, 0}, 40, 360}, Case{{10, 10}, std::sqrt(200.0), 45}}) {
    const auto s = setOut(S, B, c.P);
    ASSERT_TRUE(s);
    EXPECT_NEAR(s->distance, c.dist, 1e-12);
    EXPECT_NEAR(s->angle * 180 / kPi, c.angleDeg, 1e-10);
  }
  EXPECT_FALSE(setOut(S, S, {1, 1}));
  TstakeRows rows(3);
  rows[0].X = 0;
  rows[0].Y = 50;
  rows[2].X = 10;
  rows[2].Y = 10;
  const TroadRun r = setOutStakes(rows, S, B, 0, rows.size());
  EXPECT_EQ(r.runInfo.size(), 1u);  // the row without coordinates
  EXPECT_NEAR(*rows[0].e, 50, 1e-12);
  EXPECT_NEAR(*rows[0].H, 90, 1e-9);
  EXPECT_NEAR(*rows[2].H, 45, 1e-9);
  EXPECT_FALSE(setOutStakes(rows, S, S, 0, 3).ok);
}

// Across the long chain (DK5+600 = DK5+550) a printed chainage names two stakes: every value
// of a stake is matched on its continuous chainage. The elevations of a series with centre and
// both side stakes are those of their own chainage (as kvtc road stakes prints them), "计算坐标"
// keeps a stake where it is, and the H column restated holds elevations or azimuths throughout.
TEST(Stakes, ValuesFollowTheContinuousChainageAcrossALongChain) {
  TroadDM dm;
  const TroadGeometry g = exampleRoad(dm);
  TaddStakes in = series("DK5+500", "DK5+700", 50, 7.5);
  in.side = in.both = true;
  TstakeRows azimuths;
  ASSERT_TRUE(addStakes(g, azimuths, in).ok);
  in.heightH = true;
  TstakeRows rows;
  const TaddStakesResult r = addStakes(g, rows, in);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.headingH, kHeadingHeight);
  ASSERT_EQ(rows.size(), 18u);  // continuous 5500..5750, three stakes each, no extra rows
  int twice = 0;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    ASSERT_TRUE(rows[k].chnIner && rows[k].H) << k;
    EXPECT_NEAR(*rows[k].chnIner, 5500 + 50 * static_cast<double>(k / 3), 1e-9) << k;
    EXPECT_NEAR(*rows[k].H, *g.height(*rows[k].chnIner), 1e-9) << k << " " << rows[k].chainage;
    twice += rows[k].chainage == rows[6].chainage;
  }
  EXPECT_EQ(twice, 6);  // continuous 5600 and 5650 print alike
  EXPECT_GT(std::fabs(*rows[6].H - *rows[9].H), 0.4);

  // "计算坐标" keeps each stake at its continuous chainage; an edited one is placed anew.
  TstakeRows again = rows;
  again[0].chainage = "DK5+520";
  ASSERT_TRUE(calDetailPntCoor(g, again, true, false).ok);
  EXPECT_NEAR(*again[0].chnIner, 5520, 1e-9);
  for (std::size_t k = 1; k < again.size(); ++k) {
    EXPECT_EQ(*again[k].chnIner, *rows[k].chnIner) << k;
    EXPECT_NEAR(*again[k].X, *rows[k].X, 1e-9) << k;
    EXPECT_EQ(*again[k].H, *rows[k].H) << k;
  }

  // The H column restated: elevations of the azimuth rows, azimuths of the elevation rows.
  TstakeRows restated = azimuths;
  EXPECT_EQ(restateStakeH(g, restated, true), 18u);
  for (std::size_t k = 0; k < restated.size(); ++k) EXPECT_EQ(*restated[k].H, *rows[k].H) << k;
  EXPECT_EQ(restateStakeH(g, restated, false), 18u);
  for (std::size_t k = 0; k < restated.size(); ++k)
    EXPECT_NEAR(*restated[k].H, *azimuths[k].H, 1e-12) << k;
}
