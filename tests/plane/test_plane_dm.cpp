// The plane data module: network text <-> observation table, the station tree's operations,
// "一点一方向", "数据行检查", the grades, the table filters, the project file, the network result
// file, the combined report (read back by python-docx), the screen-map lines and the network
// drawing (read back by ezdxf).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "../scratch_dir.h"
#include "foundations/angles.h"
#include "foundations/geometry.h"
#include "foundations/numtext.h"
#include "foundations/text_file.h"
#include "office/office_sink.h"
#include "plane/plane_dm.h"
#include "plane/plane_net_text.h"
#include "plane/work_net.h"
#include "storage/net_result_file.h"
#include "storage/project_file.h"

using namespace kvt;

namespace {

using Lines = std::vector<std::string>;

// A traverse from K1-K2 through 导1, 导2, 导3 to K3-K4, directions with noise of about 1",
// distances measured both ways with noise of about 2 mm.
const Lines kTraverse{"1.8,2,2",
                      "K1,3500.000,4800.000",
                      "K2,3200.000,5000.000",
                      "K3,3240.330,6210.447",
                      "K4,3560.000,6400.000",
                      "K2",
                      "K1,L,0.000000",
                      "导1,L,112.392427",
                      "导1,S,316.1830",
                      "导1",
                      "K2,L,0.000000",
                      "导2,L,205.314030",
                      "K2,S,316.1795",
                      "导2,S,320.7821",
                      "导2",
                      "导1,L,0.000000",
                      "导3,L,143.235339",
                      "导1,S,320.7799",
                      "导3,S,306.7607",
                      "导3",
                      "导2,L,0.000000",
                      "K3,L,212.225149",
                      "导2,S,306.7616",
                      "K3,S,310.3058",
                      "K3",
                      "导3,L,0.000000",
                      "K4,L,110.233478",
                      "导3,S,310.3088"};

std::string python() {
  return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

// Runs a read-back script; 77 when its module is missing.
int runScript(const std::string& script, const std::string& in, const std::string& out) {
  const int rc = std::system((python() + " '" + std::string(KVT_SOURCE_DIR) + "/tests/plane/" +
                              script + "' '" + in + "' '" + out + "'")
                                 .c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// What a network text says, independent of order and number formatting: precision, known
// points and (station, target, code) -> (value, error or NaN) for L, S and A lines.
struct netContent {
  std::tuple<double, double, double> precision{};
  std::map<std::string, std::pair<double, double>> known;
  std::map<std::tuple<std::string, std::string, char>, std::pair<double, double>> obs;
  bool operator==(const netContent&) const = default;
};
netContent contentOf(const Lines& text) {
  const planeNetText n = readPlaneNetText(text);
  EXPECT_TRUE(n.errors.empty());
  netContent c;
  c.precision = {n.ma, n.msa, n.msb};
  for (const auto& k : n.known) c.known[k.name] = {k.x, k.y};
  for (const auto& b : n.blocks)
    for (const auto& o : b.obs)
      if (o.code == 'L' || o.code == 'S' || o.code == 'A')
        c.obs[{b.station, o.target, o.code}] = {o.value, o.hasError ? o.error : -1.0};
  return c;
}

// Every stored value of a table, as text.
Lines dump(const Table& t) {
  Lines out{t.name() + " " + std::to_string(t.storedRowCount())};
  for (int r = 0; r < t.storedRowCount(); ++r) {
    std::string row;
    for (int f = 0; f < t.fieldCount(); ++f) row += valueToText(t.storedValue(r, f)) + "|";
    out.push_back(row);
  }
  return out;
}
Lines projectDump(const TPDM& dm) {
  Lines out;
  for (const Table* t :
       {&dm.point, &dm.Direction, &dm.distazim, &dm.DA, &dm.approx, &dm.free, &dm.tolodata}) {
    const Lines d = dump(*t);
    out.insert(out.end(), d.begin(), d.end());
  }
  out.insert(out.end(), dm.netText.begin(), dm.netText.end());
  return out;
}

void adjusted(TPDM& dm) {
  dm.netText = kTraverse;
  std::vector<planePaneLine> pane;
  ASSERT_TRUE(dm.adjustNet({}, pane, true));
}

}  // namespace

// ---- text <-> table ------------------------------------------------------------------------

TEST(PlaneDm, TextToTableAndBackLosesOnlyBLinesAndFormatting) {
  Lines text = kTraverse;
  // Errors on some lines, an azimuth, a B line and a comment.
  text[7] = "导1,L,112.392427,1.2";
  text[8] = "导1,S,316.1830,3";
  text.insert(text.begin() + 9, "导1,A,112.100000,0.5");
  text.insert(text.begin() + 10, "导1,B,K1");
  text.insert(text.begin() + 5, "// a remark");
  TPDM dm;
  std::optional<TinputError> err;
  const rawFilterNames names = dm.textToRaw(text, &err);
  EXPECT_FALSE(err);
  EXPECT_EQ(names.stations, (Lines{"K2", "导1", "导2", "导3", "K3"}));
  EXPECT_EQ(names.targets, (Lines{"K1", "导1", "K2", "导2", "导3", "K3", "K4"}));
  // Precision row, four known points, one row per (station, target).
  EXPECT_EQ(dm.Raw.storedRowCount(), 1 + 4 + 10);
  EXPECT_EQ(dm.Raw.storedValue(0, dm.Raw.fieldIndex("Ml")), Value(1.8));
  EXPECT_EQ(dm.Raw.storedValue(14, dm.Raw.fieldIndex("num")), Value(std::int64_t{15}));

  std::vector<planePaneLine> pane;
  const Lines back = dm.rawToText(text, pane);
  ASSERT_FALSE(pane.empty());
  EXPECT_EQ(pane.front().text, "以下是修改前的观测数据：");
  Lines withoutB = text;
  std::erase(withoutB, std::string("导1,B,K1"));
  EXPECT_EQ(contentOf(back), contentOf(withoutB));
  EXPECT_TRUE(std::none_of(back.begin(), back.end(), [](const std::string& l) {
    return l.find(",B,") != std::string::npos;
  }));
}

TEST(PlaneDm, TextStartingWithAStationGetsADefaultDatum) {
  TPDM dm;
  dm.textToRaw({"P1", "P2,L,0", "P2,S,100.5"});
  ASSERT_EQ(dm.Raw.storedRowCount(), 3);
  const Table& r = dm.Raw;
  EXPECT_EQ(r.storedValue(0, r.fieldIndex("Ml")), Value(1.0));
  EXPECT_EQ(r.storedValue(0, r.fieldIndex("Md")), Value(1.0));
  EXPECT_EQ(r.storedValue(0, r.fieldIndex("Ma")), Value(1.0));
  EXPECT_EQ(r.storedValue(1, r.fieldIndex("stn")), Value(std::string("P1")));
  EXPECT_EQ(r.storedValue(1, r.fieldIndex("dist")), Value(0.0));
  EXPECT_EQ(r.storedValue(2, r.fieldIndex("dist")), Value(100.5));

  // "<=" of a table without a precision row says so.
  dm.Raw.emptyTable();
  dm.Raw.appendStoredRow({std::int64_t{1}, std::string("A"), std::string("B"), 10.0});
  std::vector<planePaneLine> pane;
  const Lines back = dm.rawToText({}, pane);
  ASSERT_FALSE(pane.empty());
  EXPECT_EQ(pane.front().text, kNoErrorRow);
  EXPECT_TRUE(pane.front().red);
  EXPECT_EQ(back, (Lines{"A", "B,S,10.0000"}));
}

TEST(PlaneDm, AValueThatIsNoNumberStopsTheConversionNamingItsLine) {
  TPDM dm;
  std::optional<TinputError> err;
  dm.textToRaw({"1,2,2", "A,0,0", "A", "B,L,0", "C,L,1x.5", "C,S,10"}, &err);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->line, 5);
  EXPECT_NE(err->text.find("1x.5"), std::string::npos);
  EXPECT_EQ(dm.Raw.storedRowCount(), 3);  // precision, A, A→B
}

// ---- filters -------------------------------------------------------------------------------

TEST(PlaneDm, FiltersCompareNamesAsValuesApostrophesIncluded) {
  TPDM dm;
  dm.textToRaw({"1,1,1", "A',0,0", "A'", "B,L,0", "B,S,10", "C,L,1", "B", "A',L,0", "C,L,2"});
  dm.filterRawByStation("A'");
  EXPECT_EQ(dm.Raw.rowCount(), 3);  // the known point and its two observation rows
  dm.filterRawByTarget("A'");
  ASSERT_EQ(dm.Raw.rowCount(), 1);
  EXPECT_EQ(dm.Raw.text("stn"), "B");
  dm.filterRawByStation("x' OR '1'='1");
  EXPECT_EQ(dm.Raw.rowCount(), 0);
  dm.filterRawByStation(kAllRows);
  EXPECT_EQ(dm.Raw.rowCount(), dm.Raw.storedRowCount());

  const rawFilterNames n = dm.rawNames();
  EXPECT_EQ(n.stations, (Lines{"A'", "B"}));
  EXPECT_EQ(n.targets, (Lines{"B", "C", "A'"}));
  // The station's observations for the station checks.
  const std::vector<rawObs> obs = dm.stationObservations("A'");
  ASSERT_EQ(obs.size(), 1u);
  EXPECT_EQ(obs[0].target, "B");
  EXPECT_DOUBLE_EQ(obs[0].distance, 10.0);

  // The editor block of a station (for "滚动到").
  const Lines text{"1,1,1", "A',0,0", "A'", "B,L,0", "", "B", "A',L,0"};
  EXPECT_EQ(TPDM::stationBlock(text, "A'"), std::make_pair(2, 5));
  EXPECT_EQ(TPDM::stationBlock(text, "B"), std::make_pair(5, 7));
  EXPECT_FALSE(TPDM::stationBlock(text, "Z"));
}

TEST(PlaneDm, StationCheckAgainstKnownCoordinates) {
  TPDM dm;
  dm.textToRaw({"1,1,1", "A,0,0", "A", "B,L,0", "B,S,100.002", "C,L,90.0010", "C,S,100", "D",
                "A,L,0", "A,S,50"});
  for (const auto& [n, x, y] : std::vector<std::tuple<std::string, double, double>>{
           {"A", 0, 0}, {"B", 100, 0}, {"C", 0, 100}})
    dm.approx.appendStoredRow({n, x, y});
  stationCheckSettings s;
  const Lines pane = dm.checkStations({"A", "D"}, s);
  ASSERT_EQ(pane.size(), 1u);
  EXPECT_EQ(pane[0], "D 没有已知坐标");
  ASSERT_EQ(dm.distAngle.storedRowCount(), 2);
  // B: 2 mm longer than the coordinates; C: 10" more than the coordinates give.
  const Table& t = dm.distAngle;
  auto v = [&](int r, const char* f) { return valueToText(t.storedValue(r, t.fieldIndex(f))); };
  EXPECT_EQ(v(0, "距离较差"), "2");
  EXPECT_EQ(v(0, "距离合限"), "");
  EXPECT_EQ(v(1, "角度较差"), "10");
  EXPECT_EQ(v(1, "角度合限"), "否");
}

TEST(PlaneDm, DistancesHeightsAndAdjustedCoordinatesLoad) {
  TPDM dm;
  dm.textToRaw({"1,1,1", "A,0,0", "A", "B,L,0"});
  EXPECT_EQ(dm.importDistances({"A\tB\t12.5", "A,C,7", "bad"}), 2);
  EXPECT_EQ(dm.Raw.storedValue(2, dm.Raw.fieldIndex("dist")), Value(12.5));
  EXPECT_EQ(dm.Raw.storedValue(3, dm.Raw.fieldIndex("aim")), Value(std::string("C")));

  adjusted(dm);
  dm.loadAdjustedCoordinates();
  EXPECT_EQ(dm.approx.storedRowCount(), dm.point.storedRowCount());
  EXPECT_EQ(dm.loadHeights({"1,导1,12.5", "2 导2  13.25", "3,nix,1"}), 2);
  const int r = dm.approx.find("name", Value(std::string("导2")));
  EXPECT_EQ(dm.approx.cell(r, "H"), Value(13.25));
}

// ---- presets -------------------------------------------------------------------------------

TEST(PlaneDm, GradePresets) {
  struct row {
    const char* caption;
    double m;
    int dist, closure;
  };
  const row want[] = {{"二等(1.0\")", 1.0, 250000, 100000}, {"三等(1.8\")", 1.8, 150000, 55000},
                      {"四等(2.5\")", 2.5, 100000, 40000},  {"五等(4.0\")", 4.0, 50000, 20000},
                      {"5\"级", 5, 40000, 20000},           {"7.5\"级", 7.5, 25000, 10000},
                      {"10\"级", 10, 20000, 10000}};
  ASSERT_EQ(planeGrades().size(), std::size(want));
  for (const row& w : want) {
    const planeGrade* g = planeGradeOf(w.caption);
    ASSERT_NE(g, nullptr) << w.caption;
    EXPECT_EQ(g->mBeta, w.m);
    EXPECT_EQ(g->distRelative, w.dist);
    EXPECT_EQ(g->closureRelative, w.closure);
  }
  EXPECT_EQ(planeGradeOf("六等"), nullptr);
  // The ellipsoid list: the constants of the first five, nothing for "自定义椭球".
  ASSERT_EQ(planeEllipsoidNames().size(), 6u);
  EXPECT_EQ(planeEllipsoidValues(0)->first, "6378245.00000000");
  EXPECT_EQ(planeEllipsoidValues(4)->second, "298.2572221010");
  EXPECT_EQ(planeEllipsoidValues(2)->second, "298.2572235630");
  EXPECT_FALSE(planeEllipsoidValues(5));
}

// ---- station tree and editor operations ---------------------------------------------------

TEST(PlaneDm, ZeroToDirectionTurnsTheStationsDirections) {
  stationNet net = readStationNet(
      {"1,2,2", "A,0,0", "S", "A,L,45.0000", "B,L,90.0000", "B,S,100", "C,L,300.3000"});
  ASSERT_EQ(net.stations.size(), 1u);
  stationEntry& st = net.stations[0];
  std::vector<std::string> pane;
  std::string error;
  ASSERT_FALSE(zeroToDirection(st, 2, 0, pane, error));  // the S node
  EXPECT_EQ(error, kNotDirectionNode);
  ASSERT_TRUE(zeroToDirection(st, 1, 0, pane, error));
  EXPECT_EQ(pane.front(), "S");
  EXPECT_EQ(fmtNum(12, 6, st.obs[0].value), "315.000000");
  EXPECT_EQ(fmtNum(12, 6, st.obs[1].value), "0.000000");
  EXPECT_EQ(fmtNum(12, 6, st.obs[3].value), "210.300000");
  EXPECT_EQ(st.obs[2].value, 100);  // distances keep their value
  // A start value other than 0: the chosen direction reads it.
  ASSERT_TRUE(zeroToDirection(st, 0, 10.3015, pane, error));
  EXPECT_EQ(fmtNum(12, 6, st.obs[0].value), "10.301500");
  EXPECT_EQ(fmtNum(12, 6, st.obs[1].value), "55.301500");

  const Lines out = exportStations(net, true);
  EXPECT_EQ(out[0], "导出网形数据：");
  EXPECT_EQ(out[1], "S");
  // Errors not given take the defaults: the direction error, √(A² + (B·S)²).
  EXPECT_EQ(out[2], "A,L,10.301500,1.00");
  EXPECT_EQ(out[4], "B,S,100.0000,2.01");
  EXPECT_EQ(observationNodeText(st.obs[2]), "S 100.0000");
}

TEST(PlaneDm, MoveStation) {
  stationNet net;
  for (const char* n : {"A", "B", "C", "D"}) net.stations.push_back({n, {}});
  auto names = [&] {
    std::string s;
    for (const auto& e : net.stations) s += e.name;
    return s;
  };
  EXPECT_EQ(moveStation(net, 2, 0), 0);
  EXPECT_EQ(names(), "CABD");
  EXPECT_EQ(moveStation(net, 0, 3), 3);
  EXPECT_EQ(names(), "ABDC");
  EXPECT_EQ(moveStation(net, 0, 1), 0);
  EXPECT_EQ(moveStation(net, 1, 2), 2);
  EXPECT_EQ(names(), "ADBC");
}

TEST(PlaneDm, OnePointOneDirectionAddsAFixedAzimuth) {
  // No precision line, no known point.
  const Lines bare{"P1", "P2,L,0", "P2,S,100", "P3,L,60",  "P3,S,100",
                   "P2", "P1,L,0", "P3,L,300", "P1,S,100", "P3,S,100"};
  const Lines a = onePointOneDirection(bare);
  ASSERT_EQ(a.size(), bare.size() + 3);
  EXPECT_EQ(a[0], "1,1,1");
  EXPECT_EQ(a[1], "P2,0,0");
  EXPECT_EQ(a[4], "P2,A,0,0");
  // A precision line only.
  Lines withPrecision = bare;
  withPrecision.insert(withPrecision.begin(), "1.8,2,2");
  const Lines b = onePointOneDirection(withPrecision);
  EXPECT_EQ(b[1], "P2,0,0");
  EXPECT_EQ(b[4], "P2,A,0,0");
  // Known points already there: unchanged.
  EXPECT_EQ(onePointOneDirection(kTraverse), kTraverse);

  // The module reads the added azimuth as fixed (a datum), not as an observation.
  TplaneWorkNet w;
  ASSERT_TRUE(w.read(b));
  const int p1 = w.indexOf("P1"), p2 = w.indexOf("P2");
  const int k = w.Net[p1].findAim(p2);
  ASSERT_GE(k, 0);
  EXPECT_EQ(w.Net[p1].mz[k], 0.0);
  TplaneAdjust run;
  ASSERT_TRUE(run.adjustNet(b));
  EXPECT_EQ(run.sumknownazim, 1);
  EXPECT_EQ(run.sumazimuth, 0);
}

TEST(PlaneDm, DataLineCheckTidiesAndReports) {
  struct tcase {
    Lines text;
    Lines tidied;
    std::vector<std::string> firstMessages;  // what the messages begin with
  };
  const tcase cases[] = {
      {{"1.8，2 ,2", " A , 0,0", "A", "B , L，0", "B,S,10", "// x ,y"},
       {"1.8,2,2", "A,0,0", "A", "B,L,0", "B,S,10", "// x ,y"},
       {}},
      {{"1,1,1", "A,0,0", "A", "B,L,0", "h , l，51.1x161"},
       {"1,1,1", "A,0,0", "A", "B,L,0", "h,l,51.1x161"},
       {"观测值文件中发现错误的数据行："}},
      {{"1,1,1", "A,0,0", "A", "B,L,0", "B,S,10", "B", "A,L,0", "A", "B,L,0"},
       {"1,1,1", "A,0,0", "A", "B,L,0", "B,S,10", "B", "A,L,0", "A", "B,L,0"},
       {kRepeatedStations}},
  };
  for (const tcase& c : cases) {
    Lines messages;
    EXPECT_EQ(tidyDataLines(c.text, messages), c.tidied);
    if (c.firstMessages.empty()) {
      EXPECT_TRUE(messages.empty());
      continue;
    }
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[0], c.firstMessages[0]);
  }
  // The broken line is named with its number and quoted as it now stands in the text, in the
  // case it was typed in, so that it can be found there.
  Lines messages;
  tidyDataLines(cases[1].text, messages);
  EXPECT_EQ(messages[1], "5行,观测值不是有效数值:h,l,51.1x161");
}

// ---- adjustment, project, result file ------------------------------------------------------

TEST(PlaneDm, ProjectSavesAndReopensEveryTable) {
  test::ScratchDir dir;
  TPDM dm;
  adjusted(dm);
  dm.computeApprox();
  dm.free.appendStoredRow({std::string("导1"), std::string("1")});
  dm.tolodata.appendStoredRow({std::string("K2"), 1.5, std::string("导1")});
  ASSERT_EQ(dm.point.storedRowCount(), 7);
  ASSERT_GT(dm.DA.storedRowCount(), 0);
  const std::string path = dm.saveProject(dir.file("net.txt"));
  EXPECT_EQ(path, dir.file("net.pxy"));

  TPDM again;
  again.openProject(path);
  EXPECT_EQ(projectDump(again), projectDump(dm));

  // A damaged file changes nothing.
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  for (std::size_t cut : {bytes.size() - 1, bytes.size() / 2, std::size_t{3}}) {
    std::ofstream(dir.file("bad.pxy"), std::ios::binary) << bytes.substr(0, cut);
    EXPECT_THROW(again.openProject(dir.file("bad.pxy")), ProjectError);
    EXPECT_EQ(projectDump(again), projectDump(dm));
  }
  // A project of another module is refused.
  EXPECT_THROW(again.openProject(dir.file("missing.pxy")), ProjectError);
}

TEST(PlaneDm, NetResultFileNeedsTheCovarianceOfARun) {
  test::ScratchDir dir;
  TPDM dm;
  adjusted(dm);
  const std::string path = dm.saveProject(dir.file("net.pxy"));
  std::string error;
  ASSERT_TRUE(dm.saveNetResult(dir.file("net.dat"), error)) << error;
  TnetResultData data;
  TinputError ierr;
  ASSERT_TRUE(readNetResultFile(dir.file("net.dat"), data, ierr));
  ASSERT_EQ(data.names, dm.lastRun->w.netpoint);
  const double scale = dm.lastRun->Mo * dm.lastRun->Mo / 1e6;
  for (std::size_t i = 0; i < data.names.size(); ++i) {
    const int r = dm.point.find("name", Value(data.names[i]));
    EXPECT_NEAR(data.coords[i].x, std::get<double>(dm.point.cell(r, "X")), 1e-4);
    EXPECT_NEAR(data.Q[2 * i][2 * i], dm.lastRun->Qxx[2 * i][2 * i] * scale, 1e-15);
  }
  // An unknown point's variance agrees with its Mx in the point table.
  const int r = dm.point.find("name", Value(std::string("导2")));
  const std::size_t i = static_cast<std::size_t>(
      std::find(data.names.begin(), data.names.end(), "导2") - data.names.begin());
  EXPECT_NEAR(std::sqrt(data.Q[2 * i][2 * i]) * 1000, std::get<double>(dm.point.cell(r, "Mx")),
              0.01);

  // Reopened without a run: refused, nothing written.
  TPDM reopened;
  reopened.openProject(path);
  EXPECT_FALSE(reopened.saveNetResult(dir.file("again.dat"), error));
  EXPECT_EQ(error, kNoCovariance);
  EXPECT_FALSE(std::filesystem::exists(dir.file("again.dat")));
  // A renamed point keeps its covariance and goes with its new name.
  EXPECT_EQ(dm.renamePointTable({"新导2,导2"}).rfind("有6个点名没有被替换：", 0), 0u);
  EXPECT_EQ(dm.point.storedValue(r, dm.point.fieldIndex("name")), Value(std::string("新导2")));
  ASSERT_TRUE(dm.saveNetResult(dir.file("renamed.dat"), error)) << error;
  ASSERT_TRUE(readNetResultFile(dir.file("renamed.dat"), data, ierr));
  EXPECT_EQ(data.names[i], "新导2");
  // A point table that no longer holds the run's points is refused.
  dm.point.setStoredValue(r, dm.point.fieldIndex("X"), Value(1.0));
  EXPECT_FALSE(dm.saveNetResult(dir.file("again.dat"), error));
  EXPECT_FALSE(std::filesystem::exists(dir.file("again.dat")));
}

// A run keeps the faulty lines of its text (kvtc names them with the file without reading the
// text again); a later run of a sound text clears them.
TEST(PlaneDm, ARunKeepsTheFaultyLinesOfItsText) {
  TPDM dm;
  std::vector<planePaneLine> pane;
  dm.netText = {"1.8,2,2", "A,0,0", "B,100,0", "A", "B,L,0", "P,L,X"};
  EXPECT_FALSE(dm.adjustNet({}, pane, true));
  ASSERT_EQ(dm.netTextErrors.size(), 1u);
  EXPECT_EQ(dm.netTextErrors[0].line, 6);
  EXPECT_NE(dm.netTextErrors[0].text.find("观测值不是有效数值"), std::string::npos);
  adjusted(dm);
  EXPECT_TRUE(dm.netTextErrors.empty());
}

TEST(PlaneDm, AStoppedRunLeavesTheResultsAsTheyWere) {
  TPDM dm;
  adjusted(dm);
  const Lines before = projectDump(dm);
  const TplaneAdjust* run = dm.lastRun.get();
  dm.netText[1] = "K1,3500.100,4800.000";  // a changed network
  std::vector<planePaneLine> pane;
  int told = 0;
  EXPECT_FALSE(dm.adjustNet({}, pane, true, [&](double f, const std::string& text) {
    EXPECT_GE(f, 0.0);
    EXPECT_LT(f, 1.0);
    EXPECT_EQ(text.rfind("坐标迭代第", 0), 0u);
    return ++told < 2;
  }));
  EXPECT_EQ(told, 2);
  EXPECT_EQ(pane.back().text, "平差已中止。");
  EXPECT_EQ(dm.lastRun.get(), run);
  dm.netText = kTraverse;
  EXPECT_EQ(projectDump(dm), before);
}

TEST(PlaneDm, ResurveyComparisonThroughTheFreeTable) {
  TPDM dm;
  adjusted(dm);
  dm.copyPointsToFree(true);
  dm.copyPointsToFree(false);
  ASSERT_EQ(dm.free.storedRowCount(), 7);
  // A new survey 3 mm north at 导2.
  const int r = dm.free.find("name", Value(std::string("导2")));
  const double xf = std::get<double>(dm.free.cell(r, "xf"));
  dm.free.setStoredValue(dm.free.storedIndex(r), dm.free.fieldIndex("xf"), Value(xf + 0.003));
  EXPECT_TRUE(dm.compareFree(0, false).empty());
  EXPECT_NEAR(std::get<double>(dm.free.cell(r, "dx")), 3.0, 1e-6);
  EXPECT_NEAR(std::get<double>(dm.free.cell(r, "dy")), 0.0, 1e-6);
  // Without two stable points the similarity fit says so (it used to do nothing silently).
  EXPECT_EQ(dm.compareFree(2, false), Lines{kTooFewStablePoints});
  // The similarity fit on all points as stable points reports its parameters.
  for (int i = 0; i < dm.free.storedRowCount(); ++i)
    dm.free.setStoredValue(i, dm.free.fieldIndex("pf"), Value(true));
  const Lines pane = dm.compareFree(2, false);
  ASSERT_FALSE(pane.empty());
  EXPECT_EQ(pane[0], "变换参数：");
}

// ---- report --------------------------------------------------------------------------------

TEST(PlaneDm, CombinedReportReadBackByPythonDocx) {
  test::ScratchDir dir;
  TPDM dm;
  adjusted(dm);
  dm.textToRaw(kTraverse);
  dm.computeApprox();
  dm.netName = "导线网1";
  dm.closureLines = {"闭合环1: 合限"};
  office::TDocument doc;
  dm.outReport(doc, planeReportParts{});
  office::writeDocx(doc, dir.file("r.docx"));
  const int rc = runScript("plane_docx_dump.py", dir.file("r.docx"), dir.file("r.txt"));
  if (rc == 77) GTEST_SKIP() << "python3-docx missing";
  ASSERT_EQ(rc, 0);
  const Lines got = readTextLines(dir.file("r.txt"));
  auto has = [&](const std::string& s) {
    return std::find(got.begin(), got.end(), s) != got.end();
  };
  for (const char* caption : {"原始观测数据表", "近似坐标表", "坐标成果表", "最弱点",
                              "方向观测值表", "距离观测值表", "测边距离方位表", "最弱边"})
    EXPECT_TRUE(has(std::string("P\t") + caption)) << caption;
  EXPECT_TRUE(has("P\t测量网名称：:导线网1"));
  EXPECT_TRUE(has("P\t闭合环1: 合限"));
  EXPECT_TRUE(has("P\t控制网平差综合信息："));
  // The weakest point: one row under the titles, the largest Mp of the table.
  const auto it = std::find(got.begin(), got.end(), "P\t最弱点");
  ASSERT_NE(it + 1, got.end());
  EXPECT_EQ((it + 1)->rfind("T\t2\t", 0), 0u) << *(it + 1);
  const auto coord = std::find(got.begin(), got.end(), "P\t坐标成果表");
  EXPECT_EQ((coord + 1)->rfind("T\t8\t", 0), 0u) << *(coord + 1);

  // The workbook gets one sheet per table.
  office::TWorkbook book;
  dm.outReport(book, planeReportParts{});
  EXPECT_EQ(book.sheetCount(), 8);
  EXPECT_EQ(book.sheets()[2].name, "坐标成果表");
}

// ---- drawings ------------------------------------------------------------------------------

TEST(PlaneDm, ScreenMapLines) {
  TPDM dm;
  dm.netText = kTraverse;
  planeScreenSettings s;
  // Without results the approximate coordinates are computed first.
  Lines l = dm.screenMapLines(s);
  EXPECT_EQ(dm.approx.storedRowCount(), 7);
  EXPECT_EQ(std::count_if(l.begin(), l.end(),
                          [](const std::string& x) { return x.rfind("PN,", 0) == 0; }),
            7);
  adjusted(dm);
  l = dm.screenMapLines(s);
  auto has = [&](const std::string& x) { return std::find(l.begin(), l.end(), x) != l.end(); };
  EXPECT_TRUE(has("PN,K1,T,8,16711680"));
  EXPECT_TRUE(has("TN,K1,14,16711680"));
  EXPECT_TRUE(has("PN,导2,R,8,255"));
  EXPECT_TRUE(has("DR,K2,K1,0"));
  EXPECT_TRUE(has("DO,K2,K1"));
  EXPECT_TRUE(has("DS,导1,导2,0"));
  // One line per pair, whichever end observed it first.
  EXPECT_EQ(std::count_if(l.begin(), l.end(),
                          [](const std::string& x) { return x.rfind("BN,", 0) == 0; }),
            6);
  // The first point definition carries the errors.
  EXPECT_EQ(std::count(l.front().begin(), l.front().end(), ','), 9);

  const Lines c = dm.connectionMapLines(s);
  EXPECT_EQ(c.size(), 7u + 7 * 2 + 6);
  EXPECT_EQ(std::count_if(c.begin(), c.end(),
                          [](const std::string& x) { return x.rfind("BN,", 0) == 0; }),
            6);
}

TEST(PlaneDm, NetworkDrawingReadBackByEzdxf) {
  test::ScratchDir dir;
  TPDM dm;
  dm.netText = kTraverse;
  TDxfDrawing d;
  std::string error;
  ASSERT_TRUE(dm.cadDrawing(planeCadSettings{}, d, error)) << error;
  {
    std::ofstream out(dir.file("net.dxf"), std::ios::binary);
    out << d.fileBytes();
  }
  const int rc = runScript("plane_dxf_check.py", dir.file("net.dxf"), dir.file("net.txt"));
  if (rc == 77) GTEST_SKIP() << "python3-ezdxf missing";
  ASSERT_EQ(rc, 0);
  const Lines got = readTextLines(dir.file("net.txt"));
  auto has = [&](const std::string& s) {
    return std::find(got.begin(), got.end(), s) != got.end();
  };
  std::string all;
  for (const auto& x : got) all += x + "\n";
  for (const char* layer : {"点与线", "点名", "观测值类型", "观测值"})
    EXPECT_TRUE(has(std::string("L\t") + layer)) << layer;
  // 3 unknown points as circles, 4 known as triangles, every name.
  EXPECT_TRUE(has("E\tARC\t点与线\t3")) << all;
  EXPECT_TRUE(has("E\tPOLYLINE\t点与线\t4"));
  EXPECT_TRUE(has("E\tTEXT\t点名\t7"));
  EXPECT_TRUE(has("T\t点名\t导1"));
  // Lines: 10 directions and 8 distances; ticks for the distances, arrowheads for the
  // directions.
  EXPECT_TRUE(has("E\tLINE\t点与线\t18"));
  EXPECT_TRUE(has("E\tLINE\t观测值类型\t8"));
  EXPECT_TRUE(has("E\tPOLYLINE\t观测值类型\t10"));
  // The values beside 导1: a direction with its distance on one line.
  EXPECT_TRUE(has("T\t观测值\t导2:205-31-40.30 320.7821")) << all;
}

// ---- re-survey page ------------------------------------------------------------------------

TEST(PlaneDm, StationCheckSeparatesStationsByABlankRow) {
  TPDM dm;
  // A at the origin, B 100 m north, C 100 m east; B sees A at 180° and C at 135°.
  dm.textToRaw({"1,1,1", "A,0,0", "A", "B,L,0", "B,S,100.002", "C,L,90.0010", "C,S,100", "B",
                "A,L,0", "A,S,100", "C,L,315", "C,S,141.4214", "D", "A,L,0", "A,S,50"});
  for (const auto& [n, x, y] : std::vector<std::tuple<std::string, double, double>>{
           {"A", 0, 0}, {"B", 100, 0}, {"C", 0, 100}})
    dm.approx.appendStoredRow({n, x, y});
  stationCheckSettings s;
  const Table& t = dm.distAngle;
  auto v = [&](int r, const char* f) { return valueToText(t.storedValue(r, t.fieldIndex(f))); };
  struct Case {
    Lines stations;
    Lines column;  // 测站 of each row, "" for the blank row
  };
  for (const Case& c : {Case{{"A"}, {"A", "A"}}, Case{{"D", "A", "B"}, {"A", "A", "", "B", "B"}},
                        Case{{"B", "D", "A"}, {"B", "B", "", "A", "A"}}}) {
    dm.checkStations(c.stations, s);
    Lines got;
    for (int r = 0; r < t.storedRowCount(); ++r) got.push_back(v(r, "测站"));
    EXPECT_EQ(got, c.column) << c.stations.size();
    // The blank row is blank in every field.
    for (int r = 0; r < t.storedRowCount(); ++r)
      if (got[static_cast<std::size_t>(r)].empty()) {
        for (int f = 0; f < t.fieldCount(); ++f)
          EXPECT_TRUE(isNull(t.storedValue(r, f))) << r << " " << f;
      }
  }
  // B's two lines agree with the coordinates.
  dm.checkStations({"B"}, s);
  ASSERT_EQ(t.storedRowCount(), 2);
  EXPECT_EQ(v(1, "角度较差"), "0");
  EXPECT_EQ(v(1, "距离较差"), "0");
}

TEST(PlaneDm, AdoptingTheStableFit) {
  TPDM dm;
  std::string why;
  EXPECT_FALSE(dm.adoptFreeFit(why));
  EXPECT_EQ(why, "请先平差！");
  adjusted(dm);
  EXPECT_FALSE(dm.adoptFreeFit(why));
  EXPECT_EQ(why, "没有自由网变换结果");
  // The re-survey: the same network shifted by (+20 mm, −10 mm); the fit takes the shift out.
  dm.copyPointsToFree(true);
  dm.copyPointsToFree(false);
  Table& f = dm.free;
  for (int i = 0; i < f.storedRowCount(); ++i) {
    f.setStoredValue(i, f.fieldIndex("xf"),
                     Value(std::get<double>(f.storedValue(i, f.fieldIndex("xf"))) + 0.02));
    f.setStoredValue(i, f.fieldIndex("yf"),
                     Value(std::get<double>(f.storedValue(i, f.fieldIndex("yf"))) - 0.01));
  }
  const Lines pane = dm.compareFree(1, false);
  ASSERT_FALSE(pane.empty());
  EXPECT_EQ(pane[0], "复测网比较的变换参数：");
  ASSERT_TRUE(dm.lastFit.ok);
  const Lines pointsBefore = dump(dm.point);
  double mp2Before = 0;
  for (const planePointRow& r : dm.pointRows()) mp2Before += r.Mp * r.Mp;
  ASSERT_TRUE(dm.adoptFreeFit(why)) << why;
  // The coordinates are the fitted ones (the earlier ones here); the free-net cofactors H·Q·Hᵀ
  // of the orthogonal projector H carry no more variance than Q.
  const std::vector<planePointRow> after = dm.pointRows();
  ASSERT_EQ(after.size(), 7u);
  double mp2After = 0;
  for (const planePointRow& r : after) {
    const int row = f.find("name", Value(r.name));
    ASSERT_GE(row, 0) << r.name;
    EXPECT_NEAR(r.X, std::get<double>(f.cell(row, "xd")), 1e-4) << r.name;
    EXPECT_NEAR(r.Y, std::get<double>(f.cell(row, "yd")), 1e-4) << r.name;
    mp2After += r.Mp * r.Mp;
  }
  EXPECT_LE(mp2After, mp2Before + 1e-6);
  EXPECT_NE(dump(dm.point), pointsBefore);
  // ADO_DA recomputed with the new cofactors: every line has its distance and an error.
  ASSERT_GT(dm.DA.storedRowCount(), 0);
  for (int i = 0; i < dm.DA.storedRowCount(); ++i)
    EXPECT_FALSE(isNull(dm.DA.storedValue(i, dm.DA.fieldIndex("distance")))) << i;
  // H is a projector: adopting the same fit again changes nothing.
  const Lines once = dump(dm.point);
  ASSERT_TRUE(dm.adoptFreeFit(why));
  EXPECT_EQ(dump(dm.point), once);
  // A new run drops the fit of the earlier one.
  {
    std::vector<planePaneLine> pane2;
    ASSERT_TRUE(dm.adjustNet({}, pane2, true));
    EXPECT_FALSE(dm.adoptFreeFit(why));
    EXPECT_EQ(why, "没有自由网变换结果");
    dm.compareFree(1, false);
    ASSERT_TRUE(dm.adoptFreeFit(why)) << why;
  }
  // A table that is not the network's points one to one is refused, nothing changed.
  f.moveTo(0);
  f.deleteRow();
  dm.compareFree(1, false);
  EXPECT_FALSE(dm.adoptFreeFit(why));
  EXPECT_NE(why.find("不能采用变换结果"), std::string::npos) << why;
  EXPECT_EQ(dump(dm.point), once);
}

TEST(PlaneDm, NeighbouringStationPairs) {
  // Four targets seen from three free stations; S3's distance to P2 is 10 mm long.
  const std::vector<std::pair<std::string, coor_2>> targets{
      {"P1", {0, 0}}, {"P2", {60, 5}}, {"P3", {10, 70}}, {"P4", {80, 90}}};
  const std::vector<std::pair<std::string, coor_2>> stations{
      {"S1", {30, 40}}, {"S2", {45, 35}}, {"S3", {50, 50}}};
  Lines text{"1,1,1", "P1,0,0"};
  for (const auto& [s, sc] : stations) {
    text.push_back(s);
    for (const auto& [p, pc] : targets) {
      const tdistance_azimuth da = inverseCoor(sc, pc);
      const double d = da.distance + (s == "S3" && p == "P2" ? 0.010 : 0.0);
      text.push_back(p + ",L," + fmtNum(14, 6, rad2dms(normRad(da.azimuth))));
      text.push_back(p + ",S," + fmtNum(14, 4, d));
    }
  }
  TPDM dm;
  dm.textToRaw(text);
  ASSERT_EQ(dm.stationObservations("S1").size(), 4u);
  struct Case {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::size_t paneLines;
  };
  for (const Case& c : {Case{{{"S1", "S2"}}, 0}, Case{{{"S1", "S2"}, {"S2", "S3"}}, 1},
                        Case{{{"S2", "S3"}, {"S1", "S2"}}, 1}}) {
    const Lines pane = dm.compareStationPairs(c.pairs, 1.0);
    ASSERT_EQ(pane.size(), c.paneLines);
    if (!pane.empty()) {
      EXPECT_EQ(pane[0].rfind("测站 S2 与 S3 比较，有", 0), 0u) << pane[0];
    }
    // The table holds the last pair's targets.
    ASSERT_EQ(dm.Cp3.storedRowCount(), 4);
    bool anyOver = false;
    for (int i = 0; i < 4; ++i)
      anyOver |= !std::get<bool>(dm.Cp3.storedValue(i, dm.Cp3.fieldIndex("cx")));
    EXPECT_EQ(anyOver, c.pairs.back().second == "S3");
  }
}

TEST(PlaneDm, ReducedDistancesIntoTheObservationTable) {
  TPDM dm;
  dm.textToRaw({"1,1,1", "a,0,0", "a", "b,L,0", "b,S,100", "b", "a,L,0", "a,S,100.01", "c,L,10"});
  // The network reader upper-cases the names; forward_ goes to (this, that), backward_ to
  // (that, this); a pair without a row and an empty value are passed over.
  dm.distance.appendStoredRow({std::string("A"), std::string("B"), 100.0, 100.01, 99.99, 100.004});
  dm.distance.appendStoredRow({std::string("A"), std::string("Q"), 50.0, Value{}, 49.9, Value{}});
  dm.distance.appendStoredRow({std::string("B"), std::string("C"), 10.0, Value{}, Value{}, 9.9});
  EXPECT_EQ(dm.distancesToRaw(), 2);
  auto dist = [&](const char* stn, const char* aim) {
    for (int i = 0; i < dm.Raw.storedRowCount(); ++i)
      if (valueToText(dm.Raw.storedValue(i, dm.Raw.fieldIndex("stn"))) == stn &&
          valueToText(dm.Raw.storedValue(i, dm.Raw.fieldIndex("aim"))) == aim)
        return valueToText(dm.Raw.storedValue(i, dm.Raw.fieldIndex("dist")));
    return std::string("(none)");
  };
  EXPECT_EQ(dist("a", "b"), "99.99");
  EXPECT_EQ(dist("b", "a"), "100.004");
  EXPECT_EQ(dist("b", "c"), "");  // the row (c, b) does not exist
}
