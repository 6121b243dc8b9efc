// The GNSS network drawing: the screen map's text-graphics lines, the points placed before and
// after a run, and the CAD drawing read back by ezdxf.
#include <gtest/gtest.h>

#include <GeographicLib/Geocentric.hpp>
#include <GeographicLib/TransverseMercatorExact.hpp>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../scratch_dir.h"
#include "foundations/angles.h"
#include "gnss/gps_dm.h"
#include "gnss/gps_drawing.h"
#include "gnss/gps_runs.h"
#include "graphics/cad_map.h"
#include "gps_small_net.h"

namespace kvt {
namespace {

const Value kNull{};

// Grid table rows (A and C with error values, C's My empty, B a known grid point, D without
// coordinates, so C is the fourth record) and baselines: A-B twice and as B-A, A-C, C-B, and C-D
// whose end has no coordinates.
void fillGrid(TGPSDM& dm) {
  dm.ADO_knwnpnt.appendStoredRow({std::string(kFixed2D), std::string("b"), 3100.5, 500250.25});
  Table& g = dm.ado_gxy;
  g.appendStoredRow(
      {std::int64_t{1}, std::string("A"), 3000.0, 500100.0, 1.2, 0.8, 1.44, 1.3, 0.7, 45.3});
  g.appendStoredRow({std::int64_t{2}, std::string("B"), 3100.5, 500250.25, kNull, kNull, kNull,
                     kNull, kNull, kNull});
  g.appendStoredRow({std::int64_t{3}, std::string("D"), kNull, 500400.0});
  g.appendStoredRow(
      {std::int64_t{4}, std::string("C"), 2950.0, 500300.0, 2.0, kNull, 2.5, 2.1, 1.1, 120.15});
  const char* pairs[][2] = {{"A", "B"}, {"B", "a"}, {"A", "B"}, {"A", "C"}, {"C", "B"}, {"C", "D"}};
  for (const auto& p : pairs) {
    TvctRow r;
    r.this_ = p[0];
    r.that = p[1];
    r.d[0] = 100;
    r.sessn = "S1";
    dm.appendVct(r);
  }
}

TEST(GpsDrawing, ScreenLinesOfTheGridTable) {
  TGPSDM dm;
  fillGrid(dm);
  const TGPSfigure f = gpsFigureFromTable(dm, TGPSdrawData::gauss);
  const std::vector<std::string> want = {
      "1,A,3000.0000,500100.0000,1.2,0.8,1.44,1.3,0.7,45.3",
      "2,B,3100.5000,500250.2500,,,,,,",
      "4,C,2950.0000,500300.0000,2,,2.5,2.1,1.1,120.15",
      "PN,C,R,8,255",
      "TN,C,12,0",
      "PN,B,T,8,16711680",
      "TN,B,12,0",
      "PN,A,R,8,255",
      "TN,A,12,0",
      "BN,A,B,32768",
      "BN,A,C,32768",
      "BN,C,B,32768",
  };
  EXPECT_EQ(gpsScreenMapLines(f, {}), want);
  // The map's own converter finds every named point: a point and a name per point, a line
  // per pair, B drawn in the known colour (blue, 5).
  std::vector<TMapProblem> problems;
  const TDxfDrawing map = mapToDxf(want, kDefaultMapLayer, &problems);
  EXPECT_TRUE(problems.empty());
  int points = 0, lines = 0, texts = 0;
  for (const TDxfEntity& e : map.entities) {
    points += e.kind == TDxfEntity::kPoint;
    lines += e.kind == TDxfEntity::kLine;
    texts += e.kind == TDxfEntity::kText;
    if (e.kind == TDxfEntity::kPoint && e.p1.X == 500250.25) {
      EXPECT_EQ(e.colour, 5);
    }
  }
  EXPECT_EQ(points, 3);
  EXPECT_EQ(lines, 3);
  EXPECT_EQ(texts, 3);

  // Options: sizes and colours pass through; unticked groups leave their lines out.
  TGPSscreenOptions o;
  o.nameSize = 9.5;
  o.nameColour = 255;
  o.symbols = false;
  o.lines = false;
  o.errors = false;
  const std::vector<std::string> names = {"1,A,3000.0000,500100.0000",
                                          "2,B,3100.5000,500250.2500",
                                          "4,C,2950.0000,500300.0000",
                                          "TN,C,9.5,255",
                                          "TN,B,9.5,255",
                                          "TN,A,9.5,255"};
  EXPECT_EQ(gpsScreenMapLines(f, o), names);

  // Each "坐标数据" takes its own table; geodetic points in degrees (from d.mmss).
  TGPSDM other;
  other.ADO_BLH.appendStoredRow({std::int64_t{1}, std::string("G1"), 30.3, 114.18, 50.0});
  other.ADO_cxy.appendStoredRow({std::int64_t{1}, std::string("K1"), 1000.0, 2000.0});
  const TGPSscreenOptions bare = [] {
    TGPSscreenOptions b;
    b.names = b.symbols = b.lines = false;
    return b;
  }();
  struct Case {
    TGPSdrawData data;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {TGPSdrawData::geodetic, {"1,G1,30.500000000,114.300000000"}},
      {TGPSdrawData::gauss, {}},
      {TGPSdrawData::independent, {"1,K1,1000.0000,2000.0000,,,,,,"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(gpsScreenMapLines(gpsFigureFromTable(other, c.data), bare), c.lines);
  EXPECT_EQ(drawDataOfNetMethod(0), TGPSdrawData::gauss);
  EXPECT_EQ(drawDataOfNetMethod(1), TGPSdrawData::independent);

  EXPECT_EQ(gpsMapTitle("/data/工程/北环线.GA"), "GPS网图：北环线.GA");
  EXPECT_EQ(gpsMapTitle("D:\\jobs\\net.GA"), "GPS网图：net.GA");
}

// Before any run, without known points, the first baseline's start stands at the fallback
// geocentric position and the others follow the baselines; the geodetic and grid figures are
// those positions on the project ellipsoid (GeographicLib is the reference), the meridian the
// mean of the points'. With a known point the network hangs from it instead.
TEST(GpsDrawing, PointsBeforeAnyRun) {
  TGPSDM src;
  gps_test::fillSmallNet(src);
  TGPSDM fresh;  // the baselines alone
  for (int r = 0; r < src.ADO_vct.storedRowCount(); ++r)
    fresh.appendVct(TGPSDM::readVct(src.ADO_vct, r));
  TGPSRuns runs(fresh);
  const TGPSfigure geo = gpsFigureFromRun(fresh, runs, TGPSdrawData::geodetic);
  ASSERT_EQ(geo.points.size(), 4u);
  EXPECT_EQ(geo.points[0].name, "G1");
  EXPECT_EQ(geo.lines.size(), 6u);
  const TEllipse e = fresh.projectEllipse();
  const GeographicLib::Geocentric earth(e.a(), e.f());
  double lat = 0, lon = 0, h = 0;
  earth.Reverse(kGpsFallbackXYZ[0], kGpsFallbackXYZ[1], kGpsFallbackXYZ[2], lat, lon, h);
  EXPECT_NEAR(geo.points[0].x, lat, 1e-9);
  EXPECT_NEAR(geo.points[0].y, lon, 1e-9);
  // G2 is G1 moved by the baseline G1-G2.
  const TvctRow b = TGPSDM::readVct(fresh.ADO_vct, 0);
  ASSERT_EQ(b.that, "G2");
  earth.Reverse(kGpsFallbackXYZ[0] + b.d[0], kGpsFallbackXYZ[1] + b.d[1],
                kGpsFallbackXYZ[2] + b.d[2], lat, lon, h);
  EXPECT_NEAR(geo.points[1].x, lat, 1e-9);
  EXPECT_NEAR(geo.points[1].y, lon, 1e-9);

  const TGPSfigure grid = gpsFigureFromRun(fresh, runs, TGPSdrawData::gauss);
  ASSERT_EQ(grid.points.size(), 4u);
  double meanLon = 0;
  for (const auto& p : geo.points) meanLon += p.y / 4;
  const GeographicLib::TransverseMercatorExact tm(e.a(), e.f(), 1.0);
  for (std::size_t i = 0; i < 4; ++i) {
    double x = 0, y = 0;
    tm.Forward(meanLon, geo.points[i].x, geo.points[i].y, y, x);
    EXPECT_NEAR(grid.points[i].x, x, 1e-3) << i;
    EXPECT_NEAR(grid.points[i].y, y + fresh.gridY0, 1e-3) << i;
    EXPECT_FALSE(grid.points[i].known);
  }

  // With G1 known the figure stands at G1 (30.50°N, 114.30°E), G1 drawn as known, G3 where
  // the baseline G1-G3 puts it (its planted error is millimetres).
  TGPSRuns heldRuns(src);
  const TGPSfigure held = gpsFigureFromRun(src, heldRuns, TGPSdrawData::geodetic);
  ASSERT_EQ(held.points.size(), 4u);
  EXPECT_EQ(held.points[0].name, "G1");
  EXPECT_TRUE(held.points[0].known);
  EXPECT_NEAR(held.points[0].x, 30.50, 1e-8);
  EXPECT_NEAR(held.points[0].y, 114.30, 1e-8);
  for (const auto& p : held.points)
    if (p.name == "G3") {
      EXPECT_NEAR(p.x, 30.48, 1e-6);
      EXPECT_NEAR(p.y, 114.36, 1e-6);
      EXPECT_FALSE(p.known);
    }
}

// After a run the run's figure is its result table: the Gauss grid of a three-dimensional run
// carried to the grid, the independent grid of a two-dimensional one. The points the run held
// are drawn as known: G1, the known geocentric point, in the three-dimensional run; G4, held as
// the datum of the two-dimensional run without known grid points.
TEST(GpsDrawing, PointsOfTheLastRunAreTheResultTable) {
  struct Case {
    bool threeD;
    TGPSdrawData data;
    const char* held;
  };
  for (const Case c :
       {Case{true, TGPSdrawData::gauss, "G1"}, Case{false, TGPSdrawData::independent, "G4"}}) {
    SCOPED_TRACE(c.threeD ? "3D" : "2D");
    TGPSDM dm;
    gps_test::fillSmallNet(dm);
    TGPSRuns runs(dm);
    TGPSRunOptions o;
    o.threeD = c.threeD;
    o.toGauss = true;
    ASSERT_TRUE(runs.adjust(o));
    const TGPSfigure run = gpsFigureFromRun(dm, runs, c.data);
    const TGPSfigure table = gpsFigureFromTable(dm, c.data);
    ASSERT_EQ(run.points.size(), 4u);
    ASSERT_EQ(table.points.size(), 4u);
    for (const auto& p : run.points) {
      bool found = false;
      for (const auto& q : table.points)
        if (q.name == p.name) {
          found = true;
          EXPECT_NEAR(p.x, q.x, 1e-3) << p.name;
          EXPECT_NEAR(p.y, q.y, 1e-3) << p.name;
        }
      EXPECT_TRUE(found) << p.name;
      EXPECT_EQ(p.known, p.name == c.held) << p.name;
    }
    EXPECT_EQ(run.lines.size(), 6u);
  }
}

// Debian's python, which has ezdxf, when it is there.
std::string python() {
  return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

// The CAD drawing: one line per pair, a circle and a name at every point on a baseline (not at
// D, which has no coordinates, nor at a point on no baseline), names placed right and up or
// down by the text height, all on the layer "GNSS网形" with its line type and colour; read
// back by ezdxf.
TEST(GpsDrawing, CadDrawingReadBackByEzdxf) {
  TGPSDM dm;
  fillGrid(dm);
  dm.ado_gxy.appendStoredRow({std::int64_t{5}, std::string("E"), 2000.0, 500000.0});
  const TGPSfigure f = gpsFigureFromTable(dm, TGPSdrawData::gauss);
  ASSERT_EQ(f.points.size(), 4u);
  cadMapData opt;
  EXPECT_EQ(opt.nameSize, 50);
  EXPECT_EQ(opt.pntsize, 8);
  EXPECT_EQ(opt.newLayerName, "GNSS网形");
  EXPECT_EQ(opt.lineType, 0);   // "实线"
  EXPECT_EQ(opt.lineColor, 7);  // "黑"
  const TDxfDrawing d = gpsCadDrawing(gpsCadMapData(f, opt));
  int lines = 0, arcs = 0, texts = 0;
  for (const TDxfEntity& e : d.entities) {
    EXPECT_EQ(e.layer, "GNSS网形");
    lines += e.kind == TDxfEntity::kLine;
    arcs += e.kind == TDxfEntity::kArc;
    if (e.kind == TDxfEntity::kText) {
      ++texts;
      EXPECT_EQ(e.height, 50);
      if (e.text == "A") {  // A at x 3000, y 500100: drawing (500100, 3000) moved right and up
        EXPECT_DOUBLE_EQ(e.p1.X, 500150);
        EXPECT_DOUBLE_EQ(e.p1.Y, 3050);
      }
    }
    if (e.kind == TDxfEntity::kArc) {
      EXPECT_EQ(e.radius, 8);
    }
  }
  EXPECT_EQ(lines, 3);
  EXPECT_EQ(arcs, 3);
  EXPECT_EQ(texts, 3);
  ASSERT_EQ(d.layers.size(), 2u);
  EXPECT_EQ(d.layers[1].name, "GNSS网形");
  EXPECT_EQ(d.layers[1].colour, 7);
  EXPECT_EQ(d.layers[1].ltype, "Continuous");

  // Dashed, red, names below right.
  opt.lineType = 1;
  opt.lineColor = 1;
  opt.nameCorner = 1;
  opt.nameSize = 20;
  const TDxfDrawing dashed = gpsCadDrawing(gpsCadMapData(f, opt));
  EXPECT_EQ(dashed.layers[1].ltype, "DASHED");
  EXPECT_EQ(dashed.layers[1].colour, 1);
  bool hasDashed = false;
  for (const TDxfLtype& l : dashed.ltypes) hasDashed |= l.name == "DASHED";
  EXPECT_TRUE(hasDashed);
  for (const TDxfEntity& e : dashed.entities)
    if (e.kind == TDxfEntity::kText && e.text == "A") {
      EXPECT_DOUBLE_EQ(e.p1.X, 500120);
      EXPECT_DOUBLE_EQ(e.p1.Y, 2980);
    }

  kvt::test::ScratchDir dir;
  const std::string dxf = dir.file("gnss.dxf"), want = dir.file("want.txt");
  std::ofstream(dxf, std::ios::binary) << dashed.fileBytes();
  {
    std::ofstream w(want, std::ios::binary);
    w << "layers,GNSS网形\ncount,GNSS网形,LINE,3\ncount,GNSS网形,ARC,3\n"
         "count,GNSS网形,TEXT,3\ntext,GNSS网形,A\ntext,GNSS网形,B\ntext,GNSS网形,C\n";
  }
  if (std::system(("command -v " + python() + " >/dev/null 2>&1").c_str()) != 0)
    GTEST_SKIP() << "no python3";
  const int rc = std::system((python() + " '" + std::string(KVT_SOURCE_DIR) +
                              "/tests/road/dxf_readback.py' '" + dxf + "' '" + want + "'")
                                 .c_str());
  if (rc == 77 * 256) GTEST_SKIP() << "ezdxf not installed";
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace kvt
