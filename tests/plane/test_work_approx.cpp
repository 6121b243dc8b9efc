// The working network's reader and its eight-construction approximate-coordinate solver: each
// construction on a small error-free network where it is the one that places the points,
// checked against the true coordinates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "foundations/angles.h"
#include "foundations/geometry.h"
#include "foundations/numtext.h"
#include "plane/plane_net.h"
#include "plane/plane_net_text.h"
#include "plane/work_approx.h"
#include "plane/work_net.h"
#include "plane/work_tables.h"
#include "plane_sim.h"

using namespace kvt;
using kvt::test::simBlock;
using kvt::test::simNet;
using kvt::test::simObs;

namespace {

// ---------------------------------------------------------------- the reader

TEST(WorkNetRead, PointListStationsAndTheModulesOwnRules) {
  const std::vector<std::string> text{
      "1.5,2,3",    "k1,100,200", "K2,300,400,55.5", "",
      "P2",         "K1,L,0",     "p1,L,45.3",       "P1,L,45.30",
      "P1,S,100.5", "P1,A,12.3",  "K2,A,10,0",       "K2,B,P1",
      "p1,H,1.2",   "P1",         "P2,L,0",          "P2,S,100.5,3"};
  TplaneWorkNet w;
  ASSERT_TRUE(w.read(text)) << inputErrorText(w.errors.at(0));
  // Unknown points in order of first appearance, then the known points in their line order.
  ASSERT_EQ(w.netpoint, (std::vector<std::string>{"P2", "P1", "K1", "K2"}));
  EXPECT_EQ(w.sumunknownpoint, 2);
  EXPECT_EQ(w.knownpoint, (std::vector<int>{2, 3}));
  EXPECT_EQ(w.unknownpoint, (std::vector<int>{0, 1}));
  EXPECT_DOUBLE_EQ(w.netheight[3], 55.5);
  EXPECT_TRUE(std::isnan(w.netheight[2]));
  const tstation& p2 = w.Net[0];
  // A repeated station/target/type replaces the earlier value.
  ASSERT_EQ(p2.aim_L, (std::vector<int>{2, 1}));
  EXPECT_NEAR(p2.L[1], dms2rad(45.30), 1e-15);
  EXPECT_DOUBLE_EQ(p2.ml[1], 1.5);
  const int toP1 = p2.findAim(1), toK2 = p2.findAim(3);
  ASSERT_GE(toP1, 0);
  ASSERT_GE(toK2, 0);
  // An A line without an error is an observed azimuth with the direction error; 0 fixes it.
  EXPECT_DOUBLE_EQ(p2.mz[toP1], 1.5);
  EXPECT_DOUBLE_EQ(p2.mz[toK2], 0.0);
  EXPECT_DOUBLE_EQ(p2.ms[toP1], std::sqrt(4.0 + std::pow(3.0 * 100.5 / 1000.0, 2)));
  // A single direction is kept as a set.
  ASSERT_EQ(w.Net[1].aim_L, (std::vector<int>{0}));
  EXPECT_DOUBLE_EQ(w.Net[1].ms[0], 3.0);
  ASSERT_EQ(w.linebeside.size(), 1u);
  EXPECT_EQ(w.linebeside[0], (std::array<int, 3>{0, 3, 1}));
  EXPECT_TRUE(isUnknownValue(p2.lines[toK2].distance));
}

TEST(WorkNetRead, LinearDistanceErrorModel) {
  TplaneWorkNet w;
  workNetOptions o;
  o.distError = distErrorModel::linearSum;
  ASSERT_TRUE(w.read({"1,2,3", "A,0,0", "B", "A,S,1000"}, o));
  EXPECT_DOUBLE_EQ(w.Net[0].ms[0], 5.0);
}

TEST(WorkNetRead, FaultyLinesAreNamedAndNothingIsRead) {
  struct badCase {
    std::vector<std::string> text;
    int line;
    const char* message;
  };
  const std::vector<badCase> cases{
      {{"1.8,2", "A,0,0"}, 1, "先验精度参数行中参数不足"},
      {{"0,2,2", "A,0,0"}, 1, "先验精度参数无效"},
      {{"1.8,2,2", "A,0"}, 2, "已知坐标数据不足"},
      {{"1.8,2,2", "A,0,X"}, 2, "已知坐标不是有效数值"},
      {{"1.8,2,2", "A,0,0", "A,1,1"}, 3, "已知点重复"},
      {{"1.8,2,2", "A,0,0", "", "P", "A,L,0", "Q", "P,L,0", "P", "A,S,1"}, 8, "重复设站"},
      {{"1.8,2,2", "A,0,0", "P", "A,Q,1"}, 4, "观测值类型未知"},
      {{"1.8,2,2", "A,0,0", "P", "A,L,X"}, 4, "观测值不是有效数值"},
      {{"1.8,2,2", "A,0,0", "P", "A,S,-3"}, 4, "距离观测值必须大于0"},
      {{"1.8,2,2", "A,0,0", "P", "A,L,0,0"}, 4, "方向观测值的中误差必须大于0"},
      {{"1.8,2,2", "A,0,0", "P", "A,S,10,-1"}, 4, "观测值的中误差不能为负数"},
      {{"1.8,2,2", "A,0,0", "P", "P,L,0"}, 4, "照准点与测站点相同"},
      {{"1.8,2,2", "A,0,0", "P", "A,L"}, 4, "观测值数据不足"},
      {{"1.8,2,2", "A,0,0", "P", "A,L,nan"}, 4, "观测值不是有效数值"},
  };
  for (const auto& c : cases) {
    TplaneWorkNet w;
    EXPECT_FALSE(w.read(c.text)) << c.message;
    ASSERT_FALSE(w.errors.empty()) << c.message;
    EXPECT_EQ(w.errors[0].line, c.line) << c.message;
    EXPECT_NE(w.errors[0].text.find(c.message), std::string::npos) << w.errors[0].text;
    EXPECT_EQ(w.sumpoint, 0);
    EXPECT_TRUE(w.Net.empty());
  }
}

// The working network is built from the network check's reading: a text is refused by both or
// by neither, line by line in the same words. The texts below are those the two once read
// differently.
TEST(WorkNetRead, FaultsAreTheNetworkChecksInItsWords) {
  struct faultCase {
    const char* what;
    std::vector<std::string> text;
    std::vector<std::string> faults;  // as the check lists them
  };
  const std::vector<faultCase> cases{
      {"short precision line",
       {"1.8,2", "A,0,0", "P", "A,L,0"},
       {"1行,先验精度参数行中参数不足:1.8,2"}},
      {"no direction error",
       {"0,2,2", "A,0,0", "P", "A,L,0"},
       {"1行,先验精度参数无效(方向中误差须大于0,测距精度不能为负):0,2,2"}},
      {"known point without a name", {"1.8,2,2", ",0,0", "P", "A,L,0"}, {"2行,点名为空:,0,0"}},
      {"target without a name", {"1.8,2,2", "A,0,0", "P", ",S,10"}, {"4行,点名为空:,S,10"}},
      {"height not a number",
       {"1.8,2,2", "A,0,0,X", "P", "A,L,0"},
       {"2行,已知坐标不是有效数值:A,0,0,X"}},
      {"height out of range",
       {"1.8,2,2", "A,0,0,1e12", "P", "A,L,0"},
       {"2行,已知坐标超出范围(绝对值大于1000000000m):A,0,0,1E12"}},
      {"height line aimed at its station",
       {"1.8,2,2", "A,0,0", "P", "P,H,1.5"},
       {"4行,照准点与测站点相同:P,H,1.5"}},
      {"distance without error, A = B = 0",
       {"1.8,0,0", "A,0,0", "P", "A,S,100", "A,S,100,0"},
       {"4行,距离没有给出中误差而测距精度参数均为0:A,S,100"}},
      {"negative direction error",
       {"1.8,2,2", "A,0,0", "P", "A,L,0,-1"},
       {"4行,方向观测值的中误差必须大于0:A,L,0,-1"}},
      {"no line at all", {"", "// only a comment"}, {"没有观测数据"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TplaneNetAdjust::checkNetText(c.text), c.faults) << c.what;
    TplaneWorkNet w;
    EXPECT_FALSE(w.read(c.text)) << c.what;
    std::vector<std::string> got;
    for (const auto& e : w.errors) got.push_back(planeNetErrorLine(e));
    EXPECT_EQ(got, c.faults) << c.what;
  }
  // What both take: a known point's height, and a height line between two points.
  TplaneWorkNet w;
  ASSERT_TRUE(w.read({"1.8,2,2", "A,0,0,12.5", "B,10,0", "P", "A,L,0", "B,L,90", "A,H,1.5"}));
  EXPECT_DOUBLE_EQ(w.netheight[w.indexOf("A")], 12.5);
  EXPECT_TRUE(std::isnan(w.netheight[w.indexOf("B")]));
  EXPECT_TRUE(TplaneNetAdjust::checkNetText(
                  {"1.8,2,2", "A,0,0,12.5", "B,10,0", "P", "A,L,0", "B,L,90", "A,H,1.5"})
                  .empty());
}

// The plane window's run reads its text once: the working network's reading names the
// repeated stations exactly as the network check does, also among faulty lines.
TEST(WorkNetRead, RepeatedStationsAsTheNetworkCheckNamesThem) {
  const std::vector<std::vector<std::string>> texts{
      {"1.8,2,2", "A,0,0", "P", "A,L,0", "Q", "P,L,0", "P", "A,S,1"},
      {"1.8,2,2", "A,0,0", "P", "A,L,X", "Q", "P,L,0", "Q", "A,S,1", "P", "A,S,2", "P"},
      {"0,2,2", "A,0,0", "P", "A,Q,1", "p", "A,S,1"},
      {"1.8,2,2", "A,0,0", "P", "A,L,0", "Q", "P,L,0", "A,L,10"},
  };
  for (const auto& text : texts) {
    TplaneWorkNet w;
    w.read(text);
    std::vector<std::string> got, want;
    for (const auto& e : w.notes) got.push_back(planeNetErrorLine(e));
    for (const auto& e : readPlaneNetText(text).notes) want.push_back(planeNetErrorLine(e));
    EXPECT_EQ(got, want) << text[2];
    EXPECT_EQ(want.empty(), &text == &texts.back()) << text[2];  // the last has none
  }
}

TEST(WorkNetRead, ForwardAndBackwardDistancesMergeInNetOnly) {
  struct mergeCase {
    const char* back;  // the T->S line
    double value, error;
  };
  const std::vector<mergeCase> cases{
      {"B,S,100.006,2", 100.003, std::sqrt(2.0)},  // equal errors: the mean, error / √2
      {"B,S,100.006,0", 100.006, 0.0},             // a fixed backward distance wins
      {"B,S,100.006,6", (36 * 100.0 + 4 * 100.006) / 40, 2 * 6 / std::sqrt(40.0)},
  };
  for (const auto& c : cases) {
    TplaneWorkNet w;
    workNetOptions o;
    o.mergeForwardBackward = true;
    ASSERT_TRUE(w.read({"1,1,1", "A,0,0", "B", "A,S,100.000,2", "A", c.back}, o));
    const int b = w.indexOf("B"), a = w.indexOf("A");
    EXPECT_NEAR(w.Net[b].lines[0].distance, c.value, 1e-12) << c.back;
    EXPECT_NEAR(w.Net[b].ms[0], c.error, 1e-12) << c.back;
    EXPECT_TRUE(isUnknownValue(w.Net[a].lines[0].distance));
    // The working network keeps both.
    EXPECT_DOUBLE_EQ(w.net[b].lines[0].distance, 100.0);
    EXPECT_DOUBLE_EQ(w.net[a].lines[0].distance, 100.006);
  }
  // A fixed forward distance stays as it is.
  TplaneWorkNet w;
  workNetOptions o;
  o.mergeForwardBackward = true;
  ASSERT_TRUE(w.read({"1,1,1", "A,0,0", "B", "A,S,100.000,0", "A", "B,S,100.006,2"}, o));
  EXPECT_DOUBLE_EQ(w.Net[0].lines[0].distance, 100.0);
  EXPECT_DOUBLE_EQ(w.Net[0].ms[0], 0.0);
}

TEST(WorkNetRead, CleaningUpperCasesAndDropsBlankLines) {
  EXPECT_EQ(cleanNetText({"1,2,3", "  ", "", "a,l,0"}),
            (std::vector<std::string>{"1,2,3", "A,L,0"}));
}

// ---------------------------------------------------------------- the solver

struct solved {
  TplaneWorkNet w;
  std::vector<approxHow> how;
  int left = 0;
  std::vector<std::string> trace;
};

solved solve(const std::vector<std::string>& text) {
  solved s;
  EXPECT_TRUE(s.w.read(text)) << (s.w.errors.empty() ? "" : inputErrorText(s.w.errors[0]));
  TworkApprox a(s.w);
  a.showTrace = true;
  s.left = a.run();
  s.how = a.how;
  s.trace = a.runInfo;
  return s;
}

// Every unknown point is at its true place and was placed by `how`.
void expectPlaced(const simNet& net, const std::vector<std::string>& text, approxHow how,
                  const char* what) {
  const solved s = solve(text);
  EXPECT_EQ(s.left, 0) << what;
  for (int i = 0; i < s.w.sumpoint; ++i) {
    const std::string& n = s.w.netpoint[i];
    const coor_2 t = net.truth.at(n);
    EXPECT_NEAR(s.w.approxiatecoor[i].x, t.x, 1e-6) << what << " " << n;
    EXPECT_NEAR(s.w.approxiatecoor[i].y, t.y, 1e-6) << what << " " << n;
    if (i < s.w.sumunknownpoint)
      EXPECT_EQ(s.how[i], how) << what << " " << n << " placed by " << approxHowName(s.how[i]);
    else
      EXPECT_EQ(s.how[i], approxHow::known);
  }
  // The solver never touches Net.
  for (int i = 0; i < s.w.sumpoint; ++i) EXPECT_TRUE(s.w.Net[i].how.empty());
}

simNet baseNet() {
  simNet n;
  n.precision = "1.0,1,1";
  n.truth = {{"K1", {5000.0, 3000.0}}, {"K2", {5600.0, 3900.0}}, {"K3", {4200.0, 4300.0}},
             {"P1", {4700.0, 3500.0}}, {"P2", {5150.0, 4100.0}}, {"P3", {5900.0, 4700.0}},
             {"P4", {4400.0, 3850.0}}};
  return n;
}

TEST(WorkApprox, PolarPointsFromOrientedKnownStations) {
  simNet n = baseNet();
  n.known = {"K1", "K2"};
  n.blocks = {{"K1", {{"K2"}, {"P1"}, {"P1", 'S'}, {"P2"}, {"P2", 'S'}}, 0.3},
              {"K2", {{"K1"}, {"P3"}, {"P3", 'S'}}, 1.1}};
  expectPlaced(n, n.text(), approxHow::polar, "polar");
}

TEST(WorkApprox, LocalTriangulationOfAFreeSet) {
  simNet n = baseNet();
  n.known = {"K1", "K2"};
  n.blocks = {{"P1", {{"K1"}, {"K1", 'S'}, {"K2"}, {"K2", 'S'}, {"P2"}, {"P2", 'S'}}, 0.4}};
  expectPlaced(n, n.text(), approxHow::triangulation, "triangulation");
}

TEST(WorkApprox, FarAzimuthAlongAChain) {
  simNet n = baseNet();
  // K1 and K3 observed only their own orientation points: only the chain K1-P1-P4-K3
  // relates the orientation of P1 and P4 to the azimuth K1->K3.
  n.truth["K4"] = {3800.0, 4600.0};
  n.known = {"K1", "K2", "K3", "K4"};
  n.blocks = {{"P1", {{"K1"}, {"K1", 'S'}, {"P4"}}, 0.9},
              {"P4", {{"P1"}, {"P1", 'S'}, {"K3"}, {"K3", 'S'}}, 2.0},
              {"K1", {{"K2"}}, 0.1},
              {"K3", {{"K4"}}, 0.2}};
  const solved s = solve(n.text());
  bool chainTraced = false;
  for (const auto& l : s.trace) chainTraced = chainTraced || l.rfind("远方位计算:", 0) == 0;
  EXPECT_TRUE(chainTraced);
  expectPlaced(n, n.text(), approxHow::farAzimuth, "far azimuth");
}

TEST(WorkApprox, RayIntersectionOfTwoAzimuths) {
  simNet n = baseNet();
  n.known = {"K1", "K2"};
  n.blocks = {{"K1", {{"P1", 'A'}}}, {"K2", {{"P1", 'A', "2"}}}};
  expectPlaced(n, n.text(), approxHow::ray, "ray");
}

TEST(WorkApprox, DistanceIntersectionSideFromTheBLine) {
  // P2 lies to the right of K1->K2 and P1 to its left: "K2,B,P2" at K1 says P2 is on the
  // right (station, first, second point in clockwise order), "K1,B,P1" at K2 the same of K2->K1.
  simNet n = baseNet();
  n.truth["P1"] = {5700.0, 3000.0};
  n.known = {"K1", "K2"};
  ASSERT_GT(offsetFromLine(n.truth["K1"], n.truth["K2"], n.truth["P2"]), 0.0);
  ASSERT_LT(offsetFromLine(n.truth["K1"], n.truth["K2"], n.truth["P1"]), 0.0);
  n.blocks = {{"K1", {{"P2", 'S'}, {"P1", 'S'}}}, {"K2", {{"P2", 'S'}, {"P1", 'S'}}}};
  std::vector<std::string> text = n.text();
  text.insert(text.begin() + 4, "K2,B,P2");
  text.push_back("K1,B,P1");
  expectPlaced(n, text, approxHow::distance, "distance");

  // Without a B line two distances leave the point unknown; a third one decides.
  simNet two = baseNet();
  two.known = {"K1", "K2"};
  two.blocks = {{"K1", {{"P2", 'S'}}}, {"K2", {{"P2", 'S'}}}};
  const solved s = solve(two.text());
  EXPECT_EQ(s.left, 1);
  EXPECT_EQ(s.how[0], approxHow::none);
  two.known = {"K1", "K2", "K3"};
  two.blocks.push_back({"K3", {{"P2", 'S'}}});
  expectPlaced(two, two.text(), approxHow::distance, "distance with a third");
}

TEST(WorkApprox, DistanceIntersectionWithCoincidingFixedPointsGivesNoPoint) {
  // Two known points at one place: no intersection, never P at A.
  const std::vector<std::string> text{"1,1,1",   "A,0,0", "B,0,0", "C,500,500", "A",
                                      "P,S,300", "C,B,P", "B",     "P,S,400"};
  const solved s = solve(text);
  EXPECT_EQ(s.left, 1);
  EXPECT_FALSE(s.w.isFixed(s.w.indexOf("P")));
}

TEST(WorkApprox, FreeStationByAngleAndDistance) {
  simNet n = baseNet();
  n.known = {"K1", "K2"};
  n.blocks = {{"P1", {{"K1"}, {"K1", 'S'}, {"K2"}}, 0.5}};
  expectPlaced(n, n.text(), approxHow::freeStation, "free station, beta > 0");
  // The mirror: the second target counter-clockwise of the first.
  n.blocks = {{"P1", {{"K2"}, {"K2", 'S'}, {"K1"}}, 0.5}};
  expectPlaced(n, n.text(), approxHow::freeStation, "free station, beta < 0");
}

TEST(WorkApprox, FreeStationWithTwoMirrorSolutions) {
  // d1 = |P B1| > D = |B1 B2| and an acute angle at P: the sine rule has two triangles, the
  // true one with an obtuse angle at B2. Alone the two cannot be told apart: P stays unplaced
  // rather than being put at the wrong one.
  simNet n;
  n.truth = {
      {"B1", {0.0, 0.0}}, {"B2", {100.0, 0.0}}, {"B3", {-50.0, 200.0}}, {"P", {120.0, 30.0}}};
  n.known = {"B1", "B2"};
  n.blocks = {{"P", {{"B1"}, {"B1", 'S'}, {"B2"}}, 0.3}};
  const solved s = solve(n.text());
  EXPECT_EQ(s.left, 1);
  EXPECT_EQ(s.how[0], approxHow::none);
  // A direction to a third fixed point picks the right one.
  n.known = {"B1", "B2", "B3"};
  n.blocks = {{"P", {{"B1"}, {"B1", 'S'}, {"B2"}, {"B3"}}, 0.3}};
  expectPlaced(n, n.text(), approxHow::freeStation, "free station, mirror decided");
}

TEST(WorkApprox, ResectionFromThreeKnownDirections) {
  simNet n = baseNet();
  n.known = {"K1", "K2", "K3"};
  n.blocks = {{"P2", {{"K1"}, {"K2"}, {"K3"}}, 1.7}};
  expectPlaced(n, n.text(), approxHow::resection, "resection");
}

TEST(WorkApprox, KnownPointsNoObservationNamesStayOutOfTheNetwork) {
  simNet n = baseNet();
  n.known = {"K1", "K2"};
  n.blocks = {{"K1", {{"K2"}, {"P1"}, {"P1", 'S'}}, 0.3}};
  std::vector<std::string> text = n.text();
  for (int i = 0; i < 300; ++i)
    text.insert(text.begin() + 3, "U" + std::to_string(i) + "," + std::to_string(i) + ",7");
  const solved s = solve(text);
  EXPECT_EQ(s.left, 0);
  for (int i = 0; i < s.w.sumpoint; ++i) {
    if (s.w.netpoint[i][0] == 'U') {
      EXPECT_TRUE(s.w.net[i].aim.empty()) << s.w.netpoint[i];
    }
  }
  EXPECT_EQ(s.w.net[s.w.indexOf("K1")].aim.size(), 2u);  // P1 and K2
}

TEST(WorkApprox, TraceTextsOfTheSteps) {
  simNet n = baseNet();
  n.known = {"K1", "K2"};
  n.blocks = {{"K1", {{"K2"}, {"P1"}, {"P1", 'S'}, {"P2", 'A'}}, 0.3},
              {"K2", {{"K1"}, {"P2", 'A'}}, 1.1}};
  const solved s = solve(n.text());
  ASSERT_EQ(s.left, 0);
  auto has = [&](const std::string& line) {
    return std::find(s.trace.begin(), s.trace.end(), line) != s.trace.end();
  };
  EXPECT_EQ(s.trace.at(0), "网点:P1,P2,K1,K2");
  EXPECT_EQ(s.trace.at(1), "扫描后的已知点：序号2,3");
  EXPECT_TRUE(has("计算已知点间方位,已知点：(2,3)"));
  EXPECT_TRUE(has("填写已知点间方位2-3"));
  EXPECT_TRUE(has("填写反方位：3-2"));
  EXPECT_TRUE(has("站内求方位：2-0"));
  EXPECT_TRUE(has("近方位=1"));
  EXPECT_TRUE(has("方位距离计算点：P1"));
  EXPECT_TRUE(has("远方位="));
  EXPECT_TRUE(has("方位交会="));
  EXPECT_TRUE(has("方向交会点:P2"));
  EXPECT_EQ(s.how[1], approxHow::ray);
  // Without "显示处理过程" the solver is silent.
  TplaneWorkNet w;
  ASSERT_TRUE(w.read(n.text()));
  TworkApprox quiet(w);
  EXPECT_EQ(quiet.run(), 0);
  EXPECT_TRUE(quiet.runInfo.empty());
}

TEST(WorkApprox, ExampleNetworksAreSolvedCompletely) {
  for (const char* f : {"traverse.in2", "trinet.in2", "reference.in2"}) {
    std::vector<std::string> lines;
    std::FILE* fp = std::fopen((std::string(KVT_SOURCE_DIR) + "/examples/plane/" + f).c_str(), "r");
    ASSERT_NE(fp, nullptr);
    char buf[512];
    while (std::fgets(buf, sizeof buf, fp)) {
      std::string l(buf);
      while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
      lines.push_back(l);
    }
    std::fclose(fp);
    const solved s = solve(lines);
    EXPECT_EQ(s.left, 0) << f;
  }
}

TEST(WorkApprox, UnplacedPointsLeaveEmptyCellsAndAreNotReadBackAsZero) {
  // Q is linked by one distance only: it cannot be placed.
  simNet n = baseNet();
  n.truth["Q"] = {4000.0, 2000.0};
  n.known = {"K1", "K2"};
  n.blocks = {{"K1", {{"K2"}, {"P1"}, {"P1", 'S'}, {"Q", 'S'}}}};
  solved s = solve(n.text());
  ASSERT_EQ(s.left, 1);
  const int q = s.w.indexOf("Q");
  Table t = makeApproxCoorTable();
  fillApproxTable(s.w, t);
  ASSERT_EQ(t.rowCount(), s.w.sumpoint);
  const int row = t.find("name", Value{std::string("Q")});
  ASSERT_GE(row, 0);
  EXPECT_TRUE(isNull(t.cell(row, "X")));
  EXPECT_TRUE(isNull(t.cell(row, "Y")));
  const int p1 = t.find("name", Value{std::string("P1")});
  EXPECT_NEAR(std::get<double>(t.cell(p1, "X")), n.truth["P1"].x, 1e-4);
  const std::vector<std::string> lines = approxResultLines(s.w, s.left);
  EXPECT_EQ(lines[0], "近似坐标计算未完成！");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Q"), lines.end());

  // Reading back: the empty cells are skipped and Q stays without coordinates.
  std::vector<std::string> pane;
  EXPECT_EQ(completeFromApproxTable(s.w, t, pane), 1);
  EXPECT_FALSE(s.w.isFixed(q));
  EXPECT_EQ(pane.back(), "还有测点的近似坐标没有获得!");
  // A row typed by the user completes it (letter case of the name ignored).
  t.appendStoredRow({Value{std::string("q")}, Value{4000.5}, Value{2000.5}, Value{}});
  pane.clear();
  std::vector<approxHow> how = s.how;
  EXPECT_EQ(completeFromApproxTable(s.w, t, pane, &how), 0);
  EXPECT_DOUBLE_EQ(s.w.approxiatecoor[q].x, 4000.5);
  EXPECT_EQ(how[q], approxHow::input);
}

}  // namespace
