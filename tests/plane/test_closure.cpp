// Traverse and loop closures on error-free networks, with one angle disturbed by a known amount,
// and their limits against an independent propagation of the a-priori errors.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundations/angles.h"
#include "foundations/geometry.h"
#include "foundations/numtext.h"
#include "foundations/text_file.h"
#include "plane/closure.h"
#include "plane/work_net.h"
#include "plane_sim.h"

using namespace kvt;
using kvt::test::simNet;

namespace {

constexpr double rho = 206265.0;

// Adds `seconds` to the direction STATION->TARGET of the text.
void shiftDirection(std::vector<std::string>& text, const std::string& station,
                    const std::string& target, double seconds) {
  std::string current;
  for (auto& l : text) {
    if (l.find(',') == std::string::npos) {
      current = l;
      continue;
    }
    if (current != station || l.rfind(target + ",L,", 0) != 0) continue;
    const double v = txtToFloat(l.substr(target.size() + 3));
    l = target + ",L," + fmtNum(20, 9, rad2dms(dms2rad(v) + seconds / kSecondsPerRadian));
    return;
  }
  FAIL() << "no direction " << station << "->" << target;
}

// An attached traverse K1/K2 - T1 - T2 - T3 - K3/K4 with directions (error 1.5") and distances
// measured from both ends (error 2 mm).
simNet traverseNet() {
  simNet n;
  n.precision = "1.5,2,0";
  n.truth = {{"K1", {1000.0, 1000.0}}, {"K2", {1400.0, 1300.0}}, {"T1", {1550.0, 1800.0}},
             {"T2", {1500.0, 2350.0}}, {"T3", {1700.0, 2800.0}}, {"K3", {1650.0, 3300.0}},
             {"K4", {1200.0, 3700.0}}};
  n.known = {"K1", "K2", "K3", "K4"};
  const std::vector<std::string> r{"K1", "K2", "T1", "T2", "T3", "K3", "K4"};
  for (std::size_t i = 1; i + 1 < r.size(); ++i) {
    kvt::test::simBlock b{r[i], {{r[i - 1]}, {r[i + 1]}}, 0.1 * static_cast<double>(i)};
    if (i > 1) b.obs.push_back({r[i - 1], 'S'});
    if (i + 2 < r.size()) b.obs.push_back({r[i + 1], 'S'});
    n.blocks.push_back(b);
  }
  return n;
}

TplaneWorkNet readNet(const std::vector<std::string>& text) {
  TplaneWorkNet w;
  workNetOptions o;
  o.mergeForwardBackward = true;
  EXPECT_TRUE(w.read(text, o));
  return w;
}

std::vector<int> indices(const TplaneWorkNet& w, const std::vector<std::string>& names) {
  std::vector<int> v;
  for (const auto& n : names) v.push_back(w.indexOf(n));
  return v;
}

// The closure fx, fy of the traverse by plain polar steps, for a numerical propagation.
coor_2 closureByPolarSteps(const std::vector<coor_2>& pts, const std::vector<double>& angles,
                           const std::vector<double>& dists) {
  double az = inverseCoor(pts[0], pts[1]).azimuth;
  coor_2 p = pts[1];
  for (std::size_t i = 0; i < dists.size(); ++i) {
    az = az + kPi + angles[i];
    p = polarCoor(p, dists[i], az);
  }
  return {p.x - pts[pts.size() - 2].x, p.y - pts[pts.size() - 2].y};
}

TEST(Closure, ExactConnectingTraverseClosesAndOneAngleShowsInFa) {
  simNet n = traverseNet();
  const std::vector<std::string> route{"K1", "K2", "T1", "T2", "T3", "K3", "K4"};
  {
    TplaneWorkNet w = readNet(n.text());
    TplaneClosure c(w, closureSettings{});
    ASSERT_TRUE(c.connectingTraverse(indices(w, route)));
    const tLoopClosureResult& r = c.results.at(0);
    EXPECT_NEAR(r.fx, 0.0, 1e-6);
    EXPECT_NEAR(r.fy, 0.0, 1e-6);
    EXPECT_NEAR(r.fa, 0.0, 1e-4);
    EXPECT_EQ(r.sum, 5);
    EXPECT_TRUE(r.ok);
    // Equal direction errors: t_a = 2·√2·ml·√(n − 2).
    EXPECT_NEAR(r.ta, 2.0 * std::sqrt(2.0) * 1.5 * std::sqrt(5.0), 1e-9);
    // The coordinate limits against a numerical propagation of the angle and distance errors.
    std::vector<coor_2> pts;
    for (const auto& p : route) pts.push_back(n.truth[p]);
    std::vector<double> angles, dists;
    for (std::size_t i = 1; i + 1 < pts.size(); ++i)
      angles.push_back(normRadC(inverseCoor(pts[i], pts[i + 1]).azimuth -
                                inverseCoor(pts[i], pts[i - 1]).azimuth));
    for (std::size_t i = 1; i + 2 < pts.size(); ++i) dists.push_back(pointDist(pts[i], pts[i + 1]));
    const double mb = std::sqrt(2.0) * 1.5 / rho, ms = 2.0 / std::sqrt(2.0) / 1000.0;
    double vx = 0.0, vy = 0.0;
    const double h = 1e-7;
    for (std::size_t i = 0; i + 1 < angles.size(); ++i) {  // the last angle turns only the end
      std::vector<double> a = angles;
      a[i] += h;
      const coor_2 d = closureByPolarSteps(pts, a, dists);
      vx += std::pow(d.x / h * mb, 2);
      vy += std::pow(d.y / h * mb, 2);
    }
    for (std::size_t i = 0; i < dists.size(); ++i) {
      std::vector<double> s = dists;
      s[i] += h;
      const coor_2 d0 = closureByPolarSteps(pts, angles, dists);
      const coor_2 d = closureByPolarSteps(pts, angles, s);
      vx += std::pow((d.x - d0.x) / h * ms, 2);
      vy += std::pow((d.y - d0.y) / h * ms, 2);
    }
    EXPECT_NEAR(r.tx, 2.0 * std::sqrt(vx), 1e-5);
    EXPECT_NEAR(r.ty, 2.0 * std::sqrt(vy), 1e-5);
    EXPECT_NEAR(r.routeLength, dists[0] + dists[1] + dists[2] + dists[3], 1e-6);
  }
  // +10" on the angle at T2.
  std::vector<std::string> text = n.text();
  shiftDirection(text, "T2", "T3", 10.0);
  TplaneWorkNet w = readNet(text);
  TplaneClosure c(w, closureSettings{});
  ASSERT_TRUE(c.connectingTraverse(indices(w, route)));
  const tLoopClosureResult& r = c.results.at(0);
  EXPECT_NEAR(r.fa, 10.0, 1e-3);
  EXPECT_GT(std::hypot(r.fx, r.fy), 0.001);
  // With the angular closure distributed over the five angles, the coordinates close better.
  closureSettings d;
  d.distribute = true;
  TplaneClosure cd(w, d);
  ASSERT_TRUE(cd.connectingTraverse(indices(w, route)));
  EXPECT_NEAR(cd.results[0].fa, 10.0, 1e-3);
  EXPECT_LT(std::hypot(cd.results[0].fx, cd.results[0].fy), std::hypot(r.fx, r.fy));
}

TEST(Closure, SearchFindsTheTraverseAndItsTableRow) {
  simNet n = traverseNet();
  TplaneWorkNet w = readNet(n.text());
  TplaneClosure c(w, closureSettings{});
  c.search();
  int traverses = 0;
  for (const auto& r : c.results)
    if (r.loopType == "附合导线") {
      ++traverses;
      EXPECT_NEAR(r.fa, 0.0, 1e-4);
      EXPECT_NEAR(std::hypot(r.fx, r.fy), 0.0, 1e-6);
    }
  // One result for the route, though it is found from both of its ends.
  EXPECT_EQ(traverses, 1);
  EXPECT_EQ(c.ADOClosure.rowCount(), static_cast<int>(c.results.size()));
  EXPECT_EQ(c.ADOClosure.cellText(0, c.ADOClosure.fieldIndex("looptype")), "附合导线(5)");
  EXPECT_EQ(c.ADOClosure.cellText(0, c.ADOClosure.fieldIndex("tora")), " < ");
  ASSERT_GE(c.runInfo.size(), 3u);
  EXPECT_EQ(c.runInfo[0], "闭合环角度超限：0个;");
  EXPECT_EQ(c.runInfo[1], "附合路线方位超限：0个;");
  EXPECT_EQ(c.runInfo[2], "闭合环搜索完毕,闭合差计算完成!");
}

// The example attached traverse: its one route is listed once, in the table and the text
// output alike, and the angular precision comes from its one azimuth closure.
TEST(Closure, SearchListsTheExampleTraverseOnce) {
  const std::vector<std::string> text =
      readTextLines(std::string(KVT_SOURCE_DIR) + "/examples/plane/traverse.in2");
  TplaneWorkNet w = readNet(text);
  TplaneClosure c(w, closureSettings{});
  c.search();
  ASSERT_EQ(c.results.size(), 1u);
  const tLoopClosureResult& r = c.results[0];
  EXPECT_EQ(r.loopType, "附合导线");
  EXPECT_EQ(r.sum, 6);
  const std::string forward = "K1,K2,T1,T2,T3,T4,K3,K4", backward = "K4,K3,T4,T3,T2,T1,K2,K1";
  EXPECT_TRUE(r.route == forward || r.route == backward) << r.route;
  EXPECT_EQ(c.ADOClosure.rowCount(), 1);
  const std::vector<std::string> out = c.textOutput();
  ASSERT_EQ(out.size(), 4u);  // the row, its route, an empty line, the precision
  std::string caption;
  const double m = c.angularPrecision(&caption);
  EXPECT_EQ(caption, "由1个附合方位闭合差计算的测角中误差(\")=");
  EXPECT_NEAR(m, std::fabs(r.fa) / std::sqrt(6.0), 1e-9);
}

// A quadrilateral Q1..Q4 and a triangle Q1, Q2, Q5 sharing the side Q1-Q2, every side
// measured with directions (1") and distances.
simNet loopNet() {
  simNet n;
  n.precision = "1,2,0";
  n.truth = {{"Q1", {0.0, 0.0}},    {"Q2", {400.0, 100.0}},  {"Q3", {500.0, 600.0}},
             {"Q4", {50.0, 550.0}}, {"Q5", {300.0, -350.0}}, {"K", {-500.0, -500.0}}};
  n.known = {"K"};
  n.blocks = {{"Q1", {{"Q4"}, {"Q2"}, {"Q5"}, {"Q2", 'S'}, {"Q4", 'S'}, {"Q5", 'S'}}, 0.3},
              {"Q2", {{"Q1"}, {"Q5"}, {"Q3"}, {"Q3", 'S'}, {"Q5", 'S'}}, 0.1},
              {"Q3", {{"Q2"}, {"Q4"}, {"Q4", 'S'}}, 0.7},
              {"Q4", {{"Q3"}, {"Q1"}}, 1.3},
              {"Q5", {{"Q1"}, {"Q2"}}, 2.1}};
  return n;
}

TEST(Closure, LoopsFullAngularAndCoordinateOnly) {
  simNet n = loopNet();
  std::vector<std::string> text = n.text();
  shiftDirection(text, "Q3", "Q4", 6.0);  // +6" on the angle at Q3 (quadrilateral only)
  TplaneWorkNet w = readNet(text);
  closureSettings s;
  s.minClosure = true;
  TplaneClosure c(w, s);
  ASSERT_TRUE(c.loopClosure(indices(w, {"Q1", "Q2", "Q3", "Q4"})));
  // The largest and the smallest coordinate closure over the rotations are listed.
  ASSERT_EQ(c.results.size(), 2u);
  for (const auto& r : c.results) {
    EXPECT_EQ(r.loopType, "闭合环");
    EXPECT_EQ(r.sum, 4);
    EXPECT_NEAR(r.fa, 6.0, 1e-3);
    EXPECT_NEAR(r.ta, 2.0 * std::sqrt(2.0) * 1.0 * 2.0, 1e-9);
  }
  EXPECT_GE(std::hypot(c.results[0].fx, c.results[0].fy),
            std::hypot(c.results[1].fx, c.results[1].fy));
  // The triangle is exact; A,B,C,A typed by hand is a triangle.
  ASSERT_TRUE(c.manualLoop({"Q1", "Q2", "Q5", "q1", "Q3"}));
  const tLoopClosureResult& tri = c.results.back();
  EXPECT_EQ(tri.sum, 3);
  EXPECT_EQ(tri.route, "Q1,Q2,Q5,Q1,Q2");
  EXPECT_NEAR(tri.fa, 0.0, 1e-4);
  EXPECT_NEAR(std::hypot(tri.fx, tri.fy), 0.0, 1e-6);
  // A name that is not a point ends the reading with a message.
  EXPECT_FALSE(c.manualLoop({"Q1", "X9", "Q2", "Q3"}));
  EXPECT_EQ(c.runInfo.back(), "环点名错误:  X9");
  EXPECT_FALSE(c.manualLoop({"Q1", "Q2", "Q1"}));

  // Q4 measured no distance: the quadrilateral has Q4-Q1 only from Q1; drop it from Q1's side
  // too and only the angular closure is left.
  std::vector<std::string> noDist;
  for (const auto& l : text)
    if (l.rfind("Q4,S,", 0) != 0) noDist.push_back(l);
  TplaneWorkNet w2 = readNet(noDist);
  TplaneClosure c2(w2, closureSettings{});
  ASSERT_TRUE(c2.loopClosure(indices(w2, {"Q1", "Q2", "Q3", "Q4"})));
  EXPECT_EQ(c2.results.back().loopType, "闭合角度");
  EXPECT_NEAR(c2.results.back().fa, 6.0, 1e-3);
  EXPECT_FALSE(c2.results.back().hasXY);

  // Q5 observed nothing: the triangle lacks the angle at Q5 and closes on it in coordinates.
  std::vector<std::string> noQ5;
  bool inQ5 = false;
  for (const auto& l : text) {
    if (l.find(',') == std::string::npos) inQ5 = l == "Q5";
    if (!inQ5) noQ5.push_back(l);
  }
  TplaneWorkNet w3 = readNet(noQ5);
  TplaneClosure c3(w3, closureSettings{});
  ASSERT_TRUE(c3.loopClosure(indices(w3, {"Q1", "Q2", "Q5"})));
  const tLoopClosureResult& cp = c3.results.back();
  EXPECT_EQ(cp.loopType, "闭合点");
  EXPECT_EQ(cp.route, "Q5,Q1,Q2,Q5");
  EXPECT_NEAR(std::hypot(cp.fx, cp.fy), 0.0, 1e-6);
  EXPECT_FALSE(cp.hasA);
  // Two angles missing: nothing to compute.
  EXPECT_FALSE(c3.loopClosure(indices(w3, {"Q1", "Q5", "Q2", "Q3"})));
}

TEST(Closure, DistributedAngularClosureOfATriangle) {
  // +6" on one angle of the triangle Q1, Q2, Q5: with distribution each of its three angles
  // gets −2" before the coordinates are carried round.
  simNet n = loopNet();
  std::vector<std::string> text = n.text();
  shiftDirection(text, "Q5", "Q2", -6.0);
  TplaneWorkNet w = readNet(text);
  closureSettings s;
  s.distribute = true;
  TplaneClosure c(w, s);
  ASSERT_TRUE(c.manualLoop({"Q1", "Q2", "Q5", "Q1"}));
  const tLoopClosureResult& r = c.results.at(0);
  EXPECT_NEAR(r.fa, 6.0, 1e-3);
  // The walk round the loop from the listed start with the corrected angles.
  std::vector<std::string> names;
  for (std::size_t a = 0, b = r.route.find(','); a != std::string::npos;
       a = b == std::string::npos ? b : b + 1, b = r.route.find(',', a))
    names.push_back(r.route.substr(a, b == std::string::npos ? b : b - a));
  ASSERT_EQ(names.size(), 5u);
  std::vector<double> angles;
  for (int i = 1; i <= 3; ++i) {
    const coor_2 p = n.truth[names[i]];
    angles.push_back(normRadC(inverseCoor(p, n.truth[names[i + 1]]).azimuth -
                              inverseCoor(p, n.truth[names[i - 1]]).azimuth));
  }
  if (names[1] == "Q5") angles[0] += 6.0 / kSecondsPerRadian;  // the disturbed angle
  if (names[2] == "Q5") angles[1] += 6.0 / kSecondsPerRadian;
  if (names[3] == "Q5") angles[2] += 6.0 / kSecondsPerRadian;
  const double correction = -r.fa / rho / 3.0;
  coor_2 p{pointDist(n.truth[names[0]], n.truth[names[1]]), 0.0};
  double az = 0.0;
  for (int i = 1; i <= 2; ++i) {
    az += kPi + angles[i - 1] + correction;
    p = polarCoor(p, pointDist(n.truth[names[i]], n.truth[names[i + 1]]), az);
  }
  EXPECT_NEAR(r.fx, p.x, 1e-6);
  EXPECT_NEAR(r.fy, p.y, 1e-6);
}

TEST(Closure, SearchFindsEachLoopOnce) {
  simNet n = loopNet();
  TplaneWorkNet w = readNet(n.text());
  TplaneClosure c(w, closureSettings{});
  c.search();
  int quads = 0, triangles = 0;
  for (const auto& r : c.results) {
    EXPECT_EQ(r.loopType, "闭合环");
    quads += r.sum == 4;
    triangles += r.sum == 3;
    EXPECT_NEAR(r.fa, 0.0, 1e-4);
  }
  EXPECT_EQ(triangles, 1);
  EXPECT_GE(quads, 1);
  // With neither the largest nor the smallest closure asked for, loops are computed, not listed.
  closureSettings none;
  none.maxClosure = false;
  TplaneClosure c0(w, none);
  c0.search();
  EXPECT_TRUE(c0.results.empty());
}

TEST(Closure, AngularPrecisionFromTwoHandLoops) {
  simNet n = loopNet();
  std::vector<std::string> text = n.text();
  shiftDirection(text, "Q3", "Q4", 6.0);   // quadrilateral: +6"
  shiftDirection(text, "Q5", "Q2", -3.0);  // triangle: the angle Q2-Q5-Q1 +3"
  TplaneWorkNet w = readNet(text);
  TplaneClosure c(w, closureSettings{});
  ASSERT_TRUE(c.manualLoop({"Q1", "Q2", "Q3", "Q4", "Q1"}));
  ASSERT_TRUE(c.manualLoop({"Q1", "Q2", "Q5", "Q1"}));
  ASSERT_EQ(c.results.size(), 2u);
  EXPECT_NEAR(c.results[0].fa, 6.0, 1e-3);
  EXPECT_NEAR(c.results[1].fa, 3.0, 1e-3);
  std::string caption, comparison;
  const double m = c.angularPrecision(&caption, &comparison);
  EXPECT_NEAR(m, std::sqrt((36.0 / 4 + 9.0 / 3) / 2), 1e-3);
  EXPECT_EQ(caption, "由2个闭合环角度闭合差计算的测角中误差(\")=");
  EXPECT_EQ(comparison, ">1.80");
}

TEST(Closure, TextOutputGivesMillimetresUnderTheMillimetreLabels) {
  tLoopClosureResult r;
  r.loopType = "附合导线";
  r.sum = 5;
  r.fx = 0.0123;
  r.tx = 0.0456;
  r.fy = -0.0201;
  r.ty = 0.0150;
  r.fa = 10.0;
  r.ta = 9.49;
  r.routeLength = 1234.5678;
  r.fk = 51234.4;
  r.tk = 40000;
  r.hasXY = r.hasA = r.hasK = true;
  r.ok = false;
  r.route = "K1,K2,T1,K3,K4";
  EXPECT_EQ(r.text(3),
            "3  附合导线(5) ×: Fx(mm)=12.3 < 45.6, Fy(mm)=-20.1 > 15.0, Fa(\")=10.00 > 9.49, "
            "距离(m)=1234.568, 相对精度K=1/51234 < 1/40000\n环线:  K1,K2,T1,K3,K4");
  const std::vector<std::string> cols = r.columns();
  EXPECT_EQ(cols[1], "0.0123 < 0.0456");
}

TEST(Closure, TraverseToAPointAndAzimuthConnection) {
  simNet n = traverseNet();
  // K3 keeps no station block: the traverse ends on it without orientation.
  n.blocks.pop_back();
  n.blocks.back().obs.push_back({"K3", 'S'});
  TplaneWorkNet w = readNet(n.text());
  TplaneClosure c(w, closureSettings{});
  ASSERT_TRUE(c.traverseToPoint(indices(w, {"K1", "K2", "T1", "T2", "T3", "K3"})));
  EXPECT_EQ(c.results[0].loopType, "附合点");
  EXPECT_NEAR(std::hypot(c.results[0].fx, c.results[0].fy), 0.0, 1e-6);
  c.search();
  bool found = false;
  for (const auto& r : c.results) found = found || r.loopType == "附合点";
  EXPECT_TRUE(found);

  // Directions only, with a +4" angle: the azimuth connection.
  simNet d = traverseNet();
  for (auto& b : d.blocks) {
    std::vector<kvt::test::simObs> only;
    for (const auto& o : b.obs)
      if (o.code == 'L') only.push_back(o);
    b.obs = only;
  }
  std::vector<std::string> text = d.text();
  shiftDirection(text, "T1", "T2", 4.0);
  TplaneWorkNet wd = readNet(text);
  TplaneClosure cd(wd, closureSettings{});
  cd.search();
  // Found from both ends, listed once.
  ASSERT_EQ(cd.results.size(), 1u);
  for (const auto& r : cd.results) {
    EXPECT_EQ(r.loopType, "附合方位");
    EXPECT_NEAR(std::fabs(r.fa), 4.0, 1e-3);
    EXPECT_NEAR(r.ta, 2.0 * std::sqrt(2.0) * 1.5 * std::sqrt(5.0), 1e-9);
  }
}

TEST(Closure, GradesByName) {
  double s = 0.0;
  EXPECT_TRUE(angleGradeSeconds("三等", s));
  EXPECT_DOUBLE_EQ(s, 1.8);
  EXPECT_TRUE(angleGradeSeconds("7.5\"级", s));
  EXPECT_DOUBLE_EQ(s, 7.5);
  EXPECT_TRUE(angleGradeSeconds("二等(1.0\")", s));
  EXPECT_DOUBLE_EQ(s, 1.0);
  EXPECT_FALSE(angleGradeSeconds("六等", s));
}

}  // namespace

// The listing boxes: both extremes clear the distribution; the distribution clears the
// smallest and keeps it disabled; a stored contradiction is resolved the same way.
TEST(Closure, ListingBoxesFollowTheirRules) {
  struct Case {
    bool max, min, dist;
    closureCheck changed;
    bool wantMax, wantMin, wantDist, minEnabled;
  };
  const Case cases[] = {
      {true, true, false, closureCheck::minClosure, true, true, false, true},
      {true, true, true, closureCheck::minClosure, true, true, false, true},
      {true, true, true, closureCheck::distribute, true, false, true, false},
      {false, true, true, closureCheck::distribute, false, false, true, false},
      {true, false, true, closureCheck::maxClosure, true, false, true, false},
      {true, false, false, closureCheck::distribute, true, false, false, true},
      {false, false, false, closureCheck::maxClosure, false, false, false, true},
  };
  for (const Case& c : cases) {
    closureSettings s;
    s.maxClosure = c.max;
    s.minClosure = c.min;
    s.distribute = c.dist;
    applyClosureChecks(s, c.changed);
    const std::string what = std::to_string(c.max) + std::to_string(c.min) +
                             std::to_string(c.dist) + " " +
                             std::to_string(static_cast<int>(c.changed));
    EXPECT_EQ(s.maxClosure, c.wantMax) << what;
    EXPECT_EQ(s.minClosure, c.wantMin) << what;
    EXPECT_EQ(s.distribute, c.wantDist) << what;
    EXPECT_EQ(minClosureEnabled(s), c.minEnabled) << what;
  }
}

// "闭合到点" typed by name: K2 oriented on K1, through T1..T3 to the fixed K3 without its
// orientation. The closure equals the one of plain polar steps with the disturbed angle.
TEST(Closure, TypedTraverseToAPoint) {
  simNet n = traverseNet();
  std::vector<std::string> text = n.text();
  shiftDirection(text, "T2", "T3", 10.0);
  TplaneWorkNet w = readNet(text);
  TplaneClosure c(w, closureSettings{});
  ASSERT_TRUE(c.manualTraverseToPoint({"K1", "k2", " T1", "T2", "T3", "K3", "K1"}));
  ASSERT_EQ(c.results.size(), 1u);
  const tLoopClosureResult& r = c.results[0];
  EXPECT_EQ(r.loopType, "附合点");
  EXPECT_EQ(r.sum, 4);
  EXPECT_EQ(r.route, "K1,K2,T1,T2,T3,K3");

  const std::vector<std::string> route{"K1", "K2", "T1", "T2", "T3", "K3", "K4"};
  std::vector<coor_2> pts;
  for (const auto& p : route) pts.push_back(n.truth[p]);
  std::vector<double> angles, dists;
  for (std::size_t i = 1; i + 2 < pts.size(); ++i) {
    angles.push_back(normRadC(inverseCoor(pts[i], pts[i + 1]).azimuth -
                              inverseCoor(pts[i], pts[i - 1]).azimuth));
    dists.push_back(pointDist(pts[i], pts[i + 1]));
  }
  angles[2] += 10.0 / kSecondsPerRadian;
  const coor_2 f = closureByPolarSteps(pts, angles, dists);
  EXPECT_NEAR(r.fx, f.x, 2e-6);
  EXPECT_NEAR(r.fy, f.y, 2e-6);
  EXPECT_GT(std::hypot(r.fx, r.fy), 0.005);

  // Routes it cannot compute say why and list nothing.
  struct Bad {
    std::vector<std::string> names;
    const char* message;
  };
  const Bad bad[] = {
      {{"K1", "K2", "X9", "T2"}, "路线点名错误:  X9"},
      {{"K1", "K2"}, "闭合到点的路线至少要有三个点：定向点、起点和终点。"},
      {{"K2", "T1", "T2", "T3", "K3"},
       "闭合到点的路线须从两个已知点(定向点、起点)开始，到已知点结束：K2,T1,T2,T3,K3"},
      {{"K1", "K2", "T1", "T2", "T3"},
       "闭合到点的路线须从两个已知点(定向点、起点)开始，到已知点结束：K1,K2,T1,T2,T3"},
      // T3 observed no angle towards K4: the route lacks its angle.
      {{"K1", "K2", "T1", "T3", "K3"}, "路线缺少角度或距离观测值，不能计算：K1,K2,T1,T3,K3"},
  };
  for (const Bad& b : bad) {
    TplaneClosure d(w, closureSettings{});
    EXPECT_FALSE(d.manualTraverseToPoint(b.names)) << b.message;
    EXPECT_TRUE(d.results.empty()) << b.message;
    ASSERT_EQ(d.runInfo.size(), 1u) << b.message;
    EXPECT_EQ(d.runInfo[0], b.message);
  }
}

// The route builder's neighbours: joined by a distance or a direction either way round, the
// point's own entries first, each name once.
TEST(Closure, RouteNeighboursOfAPoint) {
  // Read as the window reads it, without merging the distances of both ends.
  TplaneWorkNet w;
  ASSERT_TRUE(w.read(traverseNet().text()));
  EXPECT_EQ(routeNeighbours(w, "t2"), (std::vector<std::string>{"T1", "T3"}));
  EXPECT_EQ(routeNeighbours(w, "K2"), (std::vector<std::string>{"T1", "K1"}));
  // K1 has no station of its own: only K2 observed it.
  EXPECT_EQ(routeNeighbours(w, "K1"), (std::vector<std::string>{"K2"}));
  EXPECT_TRUE(routeNeighbours(w, "NOPE").empty());
}
