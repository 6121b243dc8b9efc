// The levelling data module: reading the observation text, the forward/backward check, route
// and loop closures, the module's adjustment (against closed forms and the engine's levelling
// network class), the level-surface corrections, the re-survey comparison and the project.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "foundations/angles.h"
#include "foundations/numtext.h"
#include "levelling/level_dm.h"
#include "levelling/level_net.h"
#include "../scratch_dir.h"
#include "storage/project_file.h"

using namespace kvt;

namespace {

using Lines = std::vector<std::string>;

std::optional<double> num(const Table& t, int row, const char* f) {
  const Value& v = t.storedValue(row, t.fieldIndex(f));
  if (const auto* d = std::get_if<double>(&v)) return *d;
  if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
  return std::nullopt;
}
std::string txt(const Table& t, int row, const char* f) {
  return valueToText(t.storedValue(row, t.fieldIndex(f)));
}
int rowNamed(const Table& t, const char* key, const std::string& name) {
  for (int r = 0; r < t.storedRowCount(); ++r)
    if (txt(t, r, key) == name) return r;
  return -1;
}
double heightOf(const THDM& dm, const std::string& name) {
  return num(dm.H, rowNamed(dm.H, "pntname", name), "H").value();
}
bool contains(const Lines& lines, const std::string& text) {
  for (const auto& l : lines)
    if (l.find(text) != std::string::npos) return true;
  return false;
}

// The single loop A→B→C→A with A fixed.
const Lines kLoop{"A,100.000", "A,B,1.000,1", "B,C,2.000,2", "C,A,-3.003,3"};

void load(THDM& dm, const Lines& lines, Lines* report = nullptr) {
  Lines r;
  const TinputErrors e = dm.readDataFromIn1ToDataset(lines, report ? *report : r);
  ASSERT_TRUE(e.empty()) << (e.empty() ? "" : e[0].text);
}

}  // namespace

TEST(LevelDM, SingleLoopClosureAndAdjustment) {
  THDM dm;
  dm.opt.dataType = dataRaw;
  load(dm, kLoop);
  dm.opt.routes = false;
  const TclosureSummary s = dm.chkClosures();
  ASSERT_EQ(s.loops, 1);
  ASSERT_EQ(dm.tree.nodes.size(), 1u);
  EXPECT_NEAR(dm.tree.nodes[0].f * 1000.0, -3.0, 1e-9);
  EXPECT_NEAR(dm.tree.nodes[0].S, 6.0, 1e-12);
  // M_W = √(f²/S) = 3/√6 mm.
  EXPECT_NEAR(s.MW, 3.0 / std::sqrt(6.0), 1e-12);
  EXPECT_EQ(s.valueText(), "1.2247");
  EXPECT_EQ(s.caption(), "由1个环高差闭合差计算的高差全中误差(mm)=");

  ASSERT_TRUE(dm.adjust());
  // With 1/S weights the closure is shared in proportion to the lengths.
  const double v[] = {0.5, 1.0, 1.5};
  for (int r = 0; r < 3; ++r) EXPECT_NEAR(num(dm.D, r, "v").value() * 1000.0, v[r], 1e-9);
  EXPECT_NEAR(heightOf(dm, "B"), 101.0005, 1e-9);
  EXPECT_NEAR(heightOf(dm, "C"), 103.0015, 1e-9);
  EXPECT_NEAR(dm.mo, std::sqrt(1.5), 1e-9);
  EXPECT_TRUE(contains(dm.AdjustingInfo, "验后单位权中误差:Mo=1.2247mm/km"));
  EXPECT_TRUE(contains(dm.AdjustingInfo, "水准点数(已知/未知):1/2  观测数:3"));
  // Closed form of the errors: in a loop of length 6 a point at distances a and 6 − a from the
  // fixed point has Q = a·(6 − a)/6: Q_BB = 5/6, Q_CC = 3/2.
  EXPECT_NEAR(num(dm.H, rowNamed(dm.H, "pntname", "B"), "mh").value(),
              std::sqrt(1.5) * std::sqrt(5.0 / 6.0), 1e-9);
  EXPECT_NEAR(num(dm.H, rowNamed(dm.H, "pntname", "C"), "mh").value(),
              std::sqrt(1.5) * std::sqrt(1.5), 1e-9);
  EXPECT_EQ(num(dm.H, rowNamed(dm.H, "pntname", "A"), "mh").value(), 0.0);
}

TEST(LevelDM, NormalGravity) {
  EXPECT_NEAR(normalGravity(0.0, 0.0, true), 978032.53361, 1e-6);
  EXPECT_NEAR(normalGravity(0.0, 0.0, false), 978032.0, 1e-6);
  EXPECT_NEAR(normalGravity(M_PI / 4.0, 1000.0, true), 980311.2929, 5e-5);
}

TEST(LevelDM, ReaderCommentsThreeFieldLinesAndStations) {
  THDM dm;
  Lines report;
  const TinputErrors e = dm.readDataFromIn1ToDataset(
      {"2.5", "// the benchmarks", "bm1 , 10.000 // first", "A,B,1.0", "BM1,p1,1.2345,0.85,",
       "p1,p2,0.5,1.0,8", "BM9,12.0", "p2,BM1,x,1", "p1,p1,0.1,1,1"},
      report);
  EXPECT_EQ(dm.opt.preMh1km, 2.5);
  ASSERT_EQ(e.size(), 1u);  // "x" is no number
  EXPECT_EQ(e[0].line, 8);
  // The three-field line and the benchmark after the first observation are ignored; names
  // in upper case.
  ASSERT_EQ(dm.D.storedRowCount(), 3);
  EXPECT_EQ(txt(dm.D, 0, "this"), "BM1");
  EXPECT_EQ(txt(dm.D, 0, "that"), "P1");
  // A line ending in "," gives no station count, never 0.
  EXPECT_FALSE(num(dm.D, 0, "n").has_value());
  EXPECT_EQ(num(dm.D, 1, "n").value(), 8.0);
  EXPECT_EQ(rowNamed(dm.H, "pntname", "BM9"), -1);
  EXPECT_TRUE(dm.isKnown("BM1"));
  // The section from a point to itself is listed.
  EXPECT_TRUE(contains(report, "发现错误数据:"));
  EXPECT_TRUE(contains(report, "3 P1,P1"));
  // Point list: unknown points first.
  EXPECT_EQ(dm.pnt, (Lines{"P1", "P2", "BM1"}));
}

TEST(LevelDM, ReaderOverwritesRepeatedSection) {
  THDM dm;
  load(dm, {"A,1", "A,B,1.0,1,2", "A,B,1.1,2,3"});
  ASSERT_EQ(dm.D.storedRowCount(), 1);
  EXPECT_EQ(num(dm.D, 0, "dh").value(), 1.1);
  dm.opt.overwriteData = false;
  load(dm, {"A,1", "A,B,1.0,1,2", "A,B,1.1,2,3"});
  EXPECT_EQ(dm.D.storedRowCount(), 2);
}

TEST(LevelDM, UnusedBenchmarkIsReported) {
  THDM dm;
  Lines report;
  load(dm, {"A,1", "Z,5", "A,B,1.0,1"}, &report);
  EXPECT_TRUE(contains(report, "已知点Z不在测段中"));
  EXPECT_EQ(dm.pnt, (Lines{"B", "A", "Z"}));
}

// The forward/backward check: the tolerance and M_Δ go by the one-way length, the weighted
// section length only by the choice of "加权高差的距离".
TEST(LevelDM, ForwardBackwardCheck) {
  struct Case {
    int distanceType;
    double sb;
    double s;       // the section's length afterwards
    double oneWay;  // the length of the tolerance
  } cases[] = {
      {distWeighted, 1.0, 0.5 + 0.001, 1.0},
      {distWeighted, 1.2, 1.0 / (1.0 / 1.0 + 1.0 / 1.2) + 0.0012, 1.1},
      {distMean, 1.2, 1.1, 1.1},
      {distForward, 1.2, 1.0, 1.0},
  };
  for (const Case& c : cases) {
    THDM dm;
    dm.opt.distanceType = c.distanceType;
    load(dm, {"1", "A,10", "A,B,1.2345,1", "B,A,-1.2331," + fmtExact(c.sb)});
    SCOPED_TRACE(c.distanceType);
    ASSERT_EQ(dm.WF.storedRowCount(), 1);
    EXPECT_NEAR(num(dm.WF, 0, "diff").value(), 1.4, 1e-9);
    EXPECT_NEAR(num(dm.WF, 0, "s").value(), c.s, 1e-12);
    EXPECT_NEAR(num(dm.WF, 0, "xa").value(), 4.0 * std::sqrt(c.oneWay), 1e-12);
    EXPECT_EQ(txt(dm.WF, 0, "cx"), "");
    EXPECT_NEAR(dm.modh, std::sqrt(1.4 * 1.4 / c.oneWay / 4.0), 1e-9);
    // Weighted mean of +1.2345 and +1.2331 by 1/S.
    const double sf = 1.0, sb = c.sb;
    EXPECT_NEAR(num(dm.WF, 0, "dh").value(), (1.2345 / sf + 1.2331 / sb) / (1 / sf + 1 / sb),
                1e-12);
  }
}

TEST(LevelDM, ForwardBackwardToleranceKinds) {
  THDM dm;
  dm.opt.dataType = dataMean;
  dm.opt.Qtype = qStations;
  dm.opt.preMh1km = 2.0;
  dm.obsText = {"A,10", "A,B,1.000,1,9", "B,A,-1.006,1,9"};
  Lines r;
  dm.importText(r);
  EXPECT_NEAR(num(dm.WF, 0, "dh").value(), 1.003, 1e-12);
  EXPECT_NEAR(num(dm.WF, 0, "xa").value(), 0.8 * 2.0 * 3.0, 1e-12);
  EXPECT_EQ(txt(dm.WF, 0, "cx"), "×");  // 6 mm > 4.8 mm
  EXPECT_EQ(dm.modhLabel(), ">2.00mm");
  dm.opt.trigNet = true;
  dm.opt.grade = "四等";
  dm.chkPairs();
  EXPECT_NEAR(num(dm.WF, 0, "xa").value(), 40.0, 1e-12);
  EXPECT_EQ(txt(dm.WF, 0, "cx"), "");
}

TEST(LevelDM, RoutesTakeTheShortestPathAndLoopsAreKeptOnce) {
  THDM dm;
  dm.opt.dataType = dataRaw;
  // BM1 and BM2 joined directly over P and round over Q, R; the triangle P, Q, R.
  load(dm, {"BM1,10.000", "BM2,13.000", "BM1,P,1.001,1", "P,BM2,2.002,1", "BM1,Q,0.5,1",
            "Q,R,1.0,1", "R,BM2,1.5,1", "P,Q,-0.501,1", "Q,P,0.500,1"});
  const TclosureSummary s = dm.chkClosures();
  EXPECT_EQ(s.routes, 1);
  ASSERT_FALSE(dm.tree.nodes.empty());
  const TclosureNode& route = dm.tree.nodes[0];
  EXPECT_FALSE(route.loop);
  EXPECT_EQ(route.points, (Lines{"BM1", "P", "BM2"}));
  EXPECT_NEAR(route.f * 1000.0, 3.0, 1e-9);
  EXPECT_NEAR(route.tol, 4.0 * std::sqrt(2.0), 1e-12);
  EXPECT_EQ(route.caption(), "BM1 →BM2,点数=3 S=2.000km  fh=3.00mm  <   限差:5.66mm  合限 √");
  // Loops: every loop of the network once, whichever point found it first.
  std::set<std::set<std::string>> loops;
  for (const auto& n : dm.tree.nodes)
    if (n.loop) {
      EXPECT_EQ(n.points.front(), n.points.back());
      EXPECT_TRUE(loops.insert(std::set<std::string>(n.points.begin(), n.points.end())).second);
    }
  EXPECT_EQ(s.loops, static_cast<int>(loops.size()));
  EXPECT_TRUE(loops.count({"BM1", "P", "Q"}));  // the two runs P–Q are one section
  EXPECT_EQ(s.caption().substr(0, 3), "由");
}

TEST(LevelDM, TriangleGivesOneLoop) {
  THDM dm;
  load(dm, {"A,1", "A,B,1,1", "B,C,1,1", "C,A,-2.004,1"});
  const TclosureSummary s = dm.chkClosures();
  EXPECT_EQ(s.loops, 1);
  EXPECT_EQ(s.routes, 0);
  EXPECT_NEAR(dm.tree.nodes[0].f, -0.004, 1e-12);
  // Found from B (unknown points come first), it runs the way of the sections.
  EXPECT_EQ(dm.tree.nodes[0].caption().substr(0, 1), "B");
  EXPECT_EQ(dm.tree.nodes[0].childLines(), (Lines{"B  C  A  B"}));
}

TEST(LevelDM, ClosureTreeExportsAndLines) {
  THDM dm;
  load(dm, kLoop);
  dm.chkClosures();
  const auto lines = dm.tree.toLines();
  TclosureTree back;
  ASSERT_TRUE(back.fromLines(lines));
  ASSERT_EQ(back.nodes.size(), dm.tree.nodes.size());
  EXPECT_EQ(back.exportAll(), dm.tree.exportAll());
  EXPECT_EQ(dm.tree.exportLoops(), (Lines{"1,DBX", "B", "C", "A", ""}));
  EXPECT_FALSE(back.fromLines({"not a tree"}));
  EXPECT_EQ(back.nodes.size(), dm.tree.nodes.size());  // unchanged
}

// A point is known by its flag, not by an error of 0.
TEST(LevelDM, KnownFlagSurvivesAZeroError) {
  THDM dm;
  dm.opt.dataType = dataRaw;
  load(dm, {"A,100", "A,B,1.000,1"});
  ASSERT_TRUE(dm.adjust());  // no redundancy, no M_Δ: mo = 0, so B gets mh = 0
  EXPECT_EQ(num(dm.H, rowNamed(dm.H, "pntname", "B"), "mh").value(), 0.0);
  EXPECT_FALSE(dm.isKnown("B"));
  dm.D.setStoredValue(0, dm.D.fieldIndex("dh"), 2.0);
  ASSERT_TRUE(dm.adjust());
  EXPECT_NEAR(heightOf(dm, "B"), 102.0, 1e-12);  // B was adjusted again, not held fixed
  EXPECT_EQ(dm.sumknwnpnt, 1);
}

TEST(LevelDM, SelfSectionIsLeftOutOfTheAdjustment) {
  THDM dm;
  dm.opt.dataType = dataRaw;
  load(dm, {"A,100.000", "A,B,1.000,1", "B,C,2.000,2", "B,B,0.5,1", "C,A,-3.003,3"});
  ASSERT_TRUE(dm.adjust());
  EXPECT_TRUE(contains(dm.AdjustingInfo, "发现错误数据:"));
  EXPECT_TRUE(contains(dm.AdjustingInfo, "3 B,B"));
  EXPECT_NEAR(heightOf(dm, "B"), 101.0005, 1e-9);
  EXPECT_FALSE(num(dm.D, 2, "v").has_value());
  // A point named only by such a section does not stop the run.
  load(dm, {"A,100.000", "A,B,1.000,1", "Z,Z,0.5,1"});
  EXPECT_TRUE(dm.adjust());
  EXPECT_EQ(dm.pnt, (Lines{"B", "A"}));
}

TEST(LevelDM, UnconnectedPointsStopTheRun) {
  THDM dm;
  dm.opt.dataType = dataRaw;
  load(dm, {"A,100", "A,B,1,1", "X,Y,1,1"});
  EXPECT_FALSE(dm.adjust());
  EXPECT_TRUE(contains(dm.AdjustingInfo, "近似高程尚未计算完:"));
  EXPECT_TRUE(contains(dm.AdjustingInfo, "X,Y"));
}

TEST(LevelDM, ZeroLengthGetsWeightOneAndAMessage) {
  THDM dm;
  dm.opt.dataType = dataRaw;
  load(dm, {"A,100", "B,101", "A,P,0.5,0", "P,B,0.5,1"});
  ASSERT_TRUE(dm.adjust());
  EXPECT_TRUE(contains(dm.AdjustingInfo, "错误:距离为零,但要求以距离定权!"));
  EXPECT_NEAR(heightOf(dm, "P"), 100.5, 1e-12);
}

TEST(LevelDM, NoRedundancyReportsTheForwardBackwardEstimate) {
  THDM dm;  // weighted mean of the runs: one section, one unknown
  load(dm, {"1", "A,100", "A,B,1.000,1", "B,A,-1.002,1"});
  ASSERT_GT(dm.modh, 0.0);
  ASSERT_TRUE(dm.adjust());
  EXPECT_EQ(dm.mo, dm.modh);
  EXPECT_NEAR(heightOf(dm, "B"), 101.001, 1e-12);
}

// The module's adjustment and the engine's levelling network class agree on a network that
// has no comments, three-field lines or merged runs.
TEST(LevelDM, AgreesWithTheEngine) {
  const Lines text{"BM1,45.312",        "BM2,47.886",         "BM1,N1,1.2031,1.2",
                   "N1,N2,0.8122,0.9",  "N2,BM2,0.5601,1.4",  "BM2,N3,-1.1032,1.1",
                   "N3,N4,-0.7214,0.7", "N4,BM1,-0.7511,1.3", "N1,N4,-2.6738,2.1"};
  for (int q : {qStations, qLength, qLength2}) {
    THDM dm;
    dm.opt.dataType = dataRaw;
    dm.opt.Qtype = q;
    load(dm, text);
    ASSERT_TRUE(dm.adjust());
    TlevelNetAdjust net(text);
    net.useDataType = 0;
    net.weightType = q - 1;
    net.priorUnitWeight = 0.001;
    net.adjust();
    ASSERT_GT(net.adjustStatus, 0);
    SCOPED_TRACE(q);
    EXPECT_NEAR(dm.mo, net.postUnitWeight * 1000.0, 1e-9);
    for (int i = 0; i < net.pntSum; ++i) {
      const std::string& name = net.netPnts[i];
      EXPECT_NEAR(heightOf(dm, name), net.approximateCoor[i][0], 1e-9) << name;
      EXPECT_NEAR(num(dm.H, rowNamed(dm.H, "pntname", name), "mh").value(),
                  net.heightError(i) * 1000.0, 1e-9)
          << name;
    }
  }
}

TEST(LevelDM, CorrectionsClearTheAdjustmentsColumns) {
  THDM dm;
  dm.opt.dataType = dataRaw;
  load(dm, kLoop);
  ASSERT_TRUE(dm.adjust());  // fills v, dh_ and mh_ of D
  dm.P.appendStoredRow({"A", 30.0, 114.0, 100.0, Value(), Value(), Value()});
  dm.P.appendStoredRow({"B", 30.3, 114.0, 101.0, 979300.0, Value(), Value()});
  dm.calcGravityAnomaly();
  EXPECT_NEAR(num(dm.P, 0, "r").value(), normalGravity(30.0 * M_PI / 180.0, 0, true), 1e-6);
  EXPECT_FALSE(num(dm.P, 0, "ab").has_value());
  EXPECT_NEAR(num(dm.P, 1, "ab").value(), 979300.0 - normalGravity(dms2rad(30.3), 101.0, true),
              1e-6);
  dm.opt.corrNormal = true;
  dm.opt.corrAnomaly = false;
  EXPECT_EQ(dm.levelSurfaceCorrection(), 1);
  const double rA = num(dm.P, 0, "r").value(), rB = num(dm.P, 1, "r").value();
  const double expected =
      roundTo(2, -(rB - rA) * (100.0 + 101.0) / 2.0 / ((rA + rB) / 2.0) * 1000.0);
  EXPECT_EQ(num(dm.D, 0, "dh_").value(), expected);
  EXPECT_FALSE(num(dm.D, 0, "mh_").has_value());  // not the adjustment's error
  EXPECT_EQ(num(dm.D, 0, "v").value(), expected);
  EXPECT_FALSE(num(dm.D, 1, "dh_").has_value());  // C has no gravity point
  EXPECT_FALSE(num(dm.D, 1, "v").has_value());
  // "修改高差值" twice applies the correction twice.
  dm.opt.corrApply = true;
  dm.levelSurfaceCorrection();
  dm.levelSurfaceCorrection();
  EXPECT_NEAR(num(dm.D, 0, "dh").value(),
              roundTo(5, roundTo(5, 1.0 + expected / 1000) + expected / 1000), 1e-12);
  EXPECT_EQ(dm.correctedObservations()[0], "经改正后的高差观测值：");
}

TEST(LevelDM, HeightComparison) {
  THDM dm;
  const double h0[] = {10.0, 20.0, 30.0}, h1[] = {10.003, 20.005, 30.004};
  for (int i = 0; i < 3; ++i)
    dm.hr.appendStoredRow(
        {static_cast<std::int64_t>(i + 1), "P" + std::to_string(i), false, h0[i], h1[i]});
  dm.compareHeights(true);  // no stable point: the mean 4 mm is removed
  EXPECT_NEAR(num(dm.hr, 0, "dh").value(), -1.0, 1e-9);
  EXPECT_NEAR(num(dm.hr, 1, "dh").value(), 1.0, 1e-9);
  EXPECT_NEAR(num(dm.hr, 0, "hr").value(), 9.999, 1e-9);
  dm.hr.setStoredValue(1, dm.hr.fieldIndex("pf"), true);
  dm.compareHeights(true);  // P1 stable: its difference becomes 0
  EXPECT_NEAR(num(dm.hr, 1, "dh").value(), 0.0, 1e-9);
  EXPECT_NEAR(num(dm.hr, 0, "dh").value(), -2.0, 1e-9);
  dm.compareHeights(false);
  EXPECT_NEAR(num(dm.hr, 2, "dh").value(), 4.0, 1e-9);
  EXPECT_EQ(num(dm.hr, 2, "hr").value(), 30.004);
}

TEST(LevelDM, SectionComparisonAndConsecutiveHeights) {
  THDM dm;
  load(dm, {"A,10", "A,B,1.004,4", "B,C,2.0,1"});
  dm.hr.appendStoredRow({std::int64_t{1}, "A", false, 10.0, Value()});
  dm.hr.appendStoredRow({std::int64_t{2}, "B", false, 11.0, Value()});
  dm.hr.appendStoredRow({std::int64_t{3}, "X", false, 12.0, 12.1});
  dm.consecutiveSections();
  ASSERT_EQ(dm.dhr.storedRowCount(), 2);
  // A–B: both in the network, so the levelled difference and length.
  EXPECT_NEAR(num(dm.dhr, 0, "dh1").value(), 1.004, 1e-12);
  EXPECT_NEAR(num(dm.dhr, 0, "dh").value(), 4.0, 1e-9);
  EXPECT_NEAR(num(dm.dhr, 0, "tor").value(), 6.0 * 1.0 * 2.0, 1e-12);
  EXPECT_EQ(txt(dm.dhr, 0, "cx"), "合限");
  // B–X: X is not in the network and B has no H1: no comparison.
  EXPECT_FALSE(num(dm.dhr, 1, "dh").has_value());
  dm.tidyCompare();
  EXPECT_EQ(dm.hr.storedRowCount(), 1);
}

TEST(LevelDM, ProjectSavesAndReopensIdentically) {
  test::ScratchDir dir;
  THDM dm;
  dm.obsText = {"1",           "// loop",      "A,100.000",   "A,B,1.000,1",
                "B,C,2.000,2", "C,A,-3.003,3", "B,A,-1.001,1"};
  Lines r;
  dm.importText(r);
  dm.chkClosures();
  ASSERT_TRUE(dm.adjust());
  dm.P.appendStoredRow({"A", 30.0, 114.0, 100.0, 979300.0, Value(), Value()});
  dm.hr.appendStoredRow({std::int64_t{1}, "A", true, 10.0, 10.001});
  const std::string path = dm.saveProject(dir.file("job.txt"));
  EXPECT_EQ(path, dir.file("job.htr"));

  THDM back;
  back.openProject(path);
  EXPECT_EQ(back.obsText, dm.obsText);
  EXPECT_EQ(back.tree.exportAll(), dm.tree.exportAll());
  const std::string again = back.saveProject(dir.file("again.htr"));
  std::ifstream a(path, std::ios::binary), b(again, std::ios::binary);
  const std::string ba((std::istreambuf_iterator<char>(a)), {}),
      bb((std::istreambuf_iterator<char>(b)), {});
  EXPECT_EQ(ba, bb);
  EXPECT_TRUE(back.isKnown("A"));
  EXPECT_FALSE(back.isKnown("B"));
  EXPECT_EQ(back.modh, dm.modh);
  // The sections keep the adjustment's columns.
  const int fv = back.WF.fieldIndex("v");
  bool anyV = false;
  for (int i = 0; i < back.WF.storedRowCount(); ++i)
    anyV = anyV || !isNull(back.WF.storedValue(i, fv));
  EXPECT_TRUE(anyV);

  // A damaged file changes nothing.
  std::filesystem::resize_file(again, std::filesystem::file_size(again) - 7);
  EXPECT_THROW(back.openProject(again), ProjectError);
  EXPECT_EQ(back.obsText, dm.obsText);
  EXPECT_EQ(back.H.storedRowCount(), dm.H.storedRowCount());
  EXPECT_EQ(back.tree.nodes.size(), dm.tree.nodes.size());
}

TEST(LevelDM, TextTools) {
  EXPECT_EQ(tidyLevelText({" a , b ,1.0 ", "// x , y", ""}), (Lines{"a,b,1.0", "// x , y", ""}));
  EXPECT_EQ(cleanKnownPoints({"A,1", "Z,2", "A,1", "A,B,1,1", "// c"}), (Lines{"A,1", "A,B,1,1"}));
  Lines l{"a", "b", "c"};
  commentLines(l, 1, 5, true);
  EXPECT_EQ(l, (Lines{"a", "//b", "//c"}));
  commentLines(l, 0, 2, false);
  EXPECT_EQ(l, (Lines{"a", "b", "c"}));
  EXPECT_EQ(engineText({"1", "a,10 // bm", "a,b,1", "a,b,1,2,", "b,c,1,2,3,x", "z,5"}),
            (Lines{"A,10", "A,B,1,2", "B,C,1,2,3"}));
}

// A route over sections measured both ways takes their one-way lengths, not the lengths of the
// weighted means.
TEST(LevelDM, RouteLengthIsTheOneWayLength) {
  THDM dm;
  load(dm, {"A,10", "B,12.002", "A,B,2.000,1", "B,A,-2.002,1"});
  EXPECT_NEAR(num(dm.WF, 0, "s").value(), 0.501, 1e-12);  // the weight's length
  const TclosureSummary s = dm.chkClosures();
  ASSERT_EQ(s.routes, 1);
  EXPECT_NEAR(dm.tree.nodes[0].S, 1.0, 1e-12);
  EXPECT_NEAR(dm.tree.nodes[0].tol, 4.0, 1e-12);
  EXPECT_NEAR(dm.tree.nodes[0].f * 1000.0, -1.0, 1e-9);
}

// The example project: its tables are what importing its own observation text and adjusting
// gives.
TEST(LevelDM, ExampleProjectMatchesItsText) {
  THDM stored;
  stored.openProject(std::string(KVT_SOURCE_DIR) + "/examples/level/benchmark_loops.htr");
  ASSERT_FALSE(stored.obsText.empty());
  EXPECT_EQ(stored.tree.nodes.size(), 3u);
  EXPECT_GT(stored.P.storedRowCount(), 0);
  THDM fresh;
  fresh.obsText = stored.obsText;
  Lines r;
  ASSERT_TRUE(fresh.importText(r).empty());
  ASSERT_TRUE(fresh.adjust());
  ASSERT_EQ(fresh.H.storedRowCount(), stored.H.storedRowCount());
  for (int i = 0; i < fresh.H.storedRowCount(); ++i) {
    const std::string name = txt(fresh.H, i, "pntname");
    EXPECT_NEAR(heightOf(fresh, name), heightOf(stored, name), 1e-9) << name;
    EXPECT_EQ(fresh.isKnown(name), stored.isKnown(name)) << name;
  }
}

TEST(LevelDM, RouteMapLines) {
  THDM dm;
  load(dm, {"A,10", "A,B,1.000,1", "B,A,-1.002,1", "B,C,1,1"});
  TrouteMapParam p;
  p.showDh = true;
  const Lines l = dm.routeMapLines({"A,100,200", "B 300 400"}, p);
  // Point definitions first, every point once; typed coordinates kept.
  EXPECT_EQ(l[0].substr(0, 2), "0,");
  EXPECT_TRUE(contains(l, "0,A,100.0000,200.0000"));
  EXPECT_TRUE(contains(l, "0,B,300.0000,400.0000"));
  EXPECT_TRUE(contains(l, "0,C,"));
  // The benchmark as a red crossed circle, the others as small circles; names in 宋体.
  EXPECT_TRUE(contains(l, "P,100.0000,200.0000,B,8.0,255"));
  EXPECT_TRUE(contains(l, "P,300.0000,400.0000,R,4.0,"));
  EXPECT_TRUE(contains(l, "TN,A,12.0,0,宋体"));
  // Forward and backward runs above and below the section line.
  EXPECT_TRUE(contains(l, "BU,A,B,16711680,1.00000,2"));
  EXPECT_TRUE(contains(l, "BD,A,B,16711680,-1.00200,2"));
  EXPECT_FALSE(contains(l, "BD,B,C"));
  // Without typed coordinates the gravity points' latitudes and longitudes place the points:
  // one minute of latitude north of A is 1853 m.
  dm.P.appendStoredRow({"A", 30.0, 114.0});
  dm.P.appendStoredRow({"B", 30.01, 114.0});
  const Lines g = dm.routeMapLines({}, p);
  EXPECT_TRUE(contains(g, "0,A,0.0000,0.0000"));
  EXPECT_TRUE(contains(g, "0,B,1853.2488,0.0000"));
}

TEST(LevelDM, BatchReportParts) {
  THDM dm;
  dm.opt.dataType = dataRaw;
  load(dm, kLoop);
  dm.chkClosures();
  ASSERT_TRUE(dm.adjust());
  TbatchReportParts parts;
  const Lines l = dm.batchReportLines(parts);
  EXPECT_TRUE(contains(l, "高程表"));
  EXPECT_TRUE(contains(l, "点名,高程,误差mm,备注,已知点"));
  EXPECT_TRUE(contains(l, "最弱点:C,"));
  EXPECT_TRUE(contains(l, "水准平差完成!"));
  parts =
      TbatchReportParts{false, false, false, false, false, false, false, false, false, false, true};
  EXPECT_EQ(dm.batchReportLines(parts)[0], "闭合差");
}

// Height differences far beyond levelling overflow the sums: no result rather than a wrong one.
// Numbers no survey has (whose sums overflow) are refused where they are read, each with its
// line; what was read before them stays out of the tables.
TEST(LevelDM, NumbersBeyondAnySurveyAreRefusedWithTheirLines) {
  THDM dm;
  dm.opt.dataType = dataRaw;
  Lines report;
  const TinputErrors e = dm.readDataFromIn1ToDataset(
      {"1e300", "A,1e10", "A,B,1e308,1", "B,C,1,1e308", "C,A,1,1"}, report);
  ASSERT_EQ(e.size(), 4u);
  const int lines[] = {1, 2, 3, 4};
  for (std::size_t k = 0; k < e.size(); ++k) {
    EXPECT_EQ(e[k].line, lines[k]) << e[k].text;
    EXPECT_NE(e[k].text.find("超出范围"), std::string::npos) << e[k].text;
  }
}
