#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "foundations/numtext.h"
#include "graphics/cad_map.h"
#include "graphics/screen_map.h"
#include "road/road_dm.h"
#include "road/road_drawing.h"
#include "road_test_rows.h"

#include "../scratch_dir.h"

using namespace kvt;

namespace {

// Debian's python, which has the packages the checks need, when it is there.
std::string python() {
  return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

// The two-curve line with Chinese point names, its break and a few stakes.
TroadDrawInput exampleDrawing(TroadDM& dm) {
  TroadJDRows jd = roadtest::twoCurves();
  jd[0].jdName = "起点";
  jd[1].jdName = "交点1";
  jd[2].jdName = "交点2";
  jd[3].jdName = "终点";
  writeRoadJDRows(dm.ado_RoadJD, jd);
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
  EXPECT_TRUE(dm.transform_elmDef(TroadPage::jd).ok);
  EXPECT_TRUE(dm.chnStack().ok);
  TstakeRows stakes;
  TaddStakes in;
  in.from = "DK5+100";
  in.to = "DK5+200";
  in.step = 100;
  in.offset = 7.5;
  in.side = true;
  EXPECT_TRUE(addStakes(dm.geometry(), stakes, in).ok);
  TroadDrawInput d;
  d.elm = readElmRows(dm.ado_elm);
  d.chn = readChnRows(dm.ADO_CHNdef);
  d.roadJD = jd;
  d.stakes = stakes;
  d.CenterLineDefType = dm.CenterLineDefType;
  return d;
}

bool has(const std::vector<std::string>& lines, const std::string& start) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.rfind(start, 0) == 0; });
}

}  // namespace

TEST(RoadDrawing, KilometresPlusMetres) {
  EXPECT_EQ(kmPlusText("DK5422.4832"), "DK5+422.4832");
  EXPECT_EQ(kmPlusText("DK50.5000"), "DK0+050.5");
  EXPECT_EQ(kmPlusText("DK1000.0000"), "DK1+000");
  EXPECT_EQ(kmPlusText("K12345.6789"), "K12+345.6789");
  EXPECT_EQ(kmPlusText("1号承台"), "1号承台");
}

TEST(RoadDrawing, ScreenLines) {
  TroadDM dm;
  const TroadDrawInput in = exampleDrawing(dm);
  const std::vector<std::string> lines = displayMapData(in, TrdDrawParam{});
  // The first straight from its start point, the left arc of JD2 with a negative radius, the
  // exit transition of JD2 from 600 to the straight, turning left.
  EXPECT_EQ(lines[0].rfind("0RB,5000,3000,1000,33.41242430", 0), 0u) << lines[0];
  EXPECT_EQ(lines[0].substr(lines[0].size() - 6), ",,,255") << lines[0];
  EXPECT_TRUE(has(lines, "0RA,6536.12597983")) << "arc of JD2";
  EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                         [](const std::string& l) {
                           return l.rfind("0RA,6536.", 0) == 0 && l.find(",-600,,255") != l.npos;
                         }),
            lines.end());
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.rfind("0RS,7003.", 0) == 0 && l.find(",-600,-0,255") != l.npos;
  }));
  // Intersection points, their tangents and names; stakes with their labels; kilometre posts.
  EXPECT_TRUE(has(lines, "2,交点1,3600,1400"));
  EXPECT_TRUE(has(lines, "BN,交点1,交点2,32768"));
  EXPECT_TRUE(has(lines, "TN,交点2,14,16711680"));
  EXPECT_TRUE(has(lines, "0,DK5100.0000_右7.5000,"));
  EXPECT_TRUE(has(lines, "T,") && has(lines, "P,"));
  int posts = 0;
  for (const std::string& l : lines)
    for (const char* label : {",DK5000,", ",DK5600=DK5550,", ",DK6,", ",DK7,"})
      if (l.rfind("T,", 0) == 0 && l.find(label) != l.npos) ++posts;
  EXPECT_EQ(posts, 4);
  // The map's own readers take every line and give back the element chain.
  std::vector<TMapProblem> problems;
  mapToDxf(lines, "x", &problems);
  EXPECT_TRUE(problems.empty());
  TVeyMap map;
  map.setMapData(lines, false);
  Table elm = makeElementTable();
  map.putADOElm(elm);
  const TelmRows back = readElmRows(elm);
  ASSERT_EQ(back.size(), in.elm.size());
  for (std::size_t i = 0; i < back.size(); ++i) {
    EXPECT_EQ(back[i].linetype, in.elm[i].linetype);
    EXPECT_NEAR(*back[i].X, *in.elm[i].X, 1e-9);
    EXPECT_NEAR(back[i].R.value_or(0), in.elm[i].R.value_or(0), 1e-9);
    if (back[i].linetype != kLineStraight) {
      EXPECT_EQ(turnOf(back[i].LR), readCurveUnit(in.elm, i).kLR);
    }
  }
}

// The CAD drawing read back by ezdxf: the layers with their Chinese names, the arcs turning the
// way the line turns, the names and chainages, a point at every stake.
TEST(RoadDrawing, CadDrawingReadBackByEzdxf) {
  TroadDM dm;
  const TroadDrawInput in = exampleDrawing(dm);
  const TDxfDrawing d = roadCadDrawing(in, TroadCadParam{});
  ASSERT_EQ(d.layers.size(), 8u);
  EXPECT_EQ(d.layers[0].name, "中线");
  kvt::test::ScratchDir dir;
  const std::string dxf = dir.file("road.dxf"), want = dir.file("want.txt");
  std::ofstream(dxf, std::ios::binary) << d.fileBytes();
  std::ofstream w(want, std::ios::binary);
  w << "layers,中线,切线,交点,曲控点,细部点,里程,曲线资料,控制点\n";
  w << "count,中线,ARC,2\ncount,中线,LINE,3\ncount,中线,POLYLINE,4\n";
  w << "count,切线,POLYLINE,1\ncount,交点,ARC,4\ncount,细部点,POINT,4\n";
  w << "text,交点,交点1\ntext,交点,终点\ntext,曲控点,HY\ntext,里程,ZH DK5+422.4832\n";
  // The middle of each arc on the centre line (drawing X east, Y north): one turns right, one
  // left; an arc drawn the wrong way round has its middle on the other side of its circle.
  for (std::size_t i = 0; i < in.elm.size(); ++i) {
    if (in.elm[i].linetype != kLineArc) continue;
    const auto p = chainPoint(in.elm, *in.elm[i].Chainage + *in.elm[i].S / 2, 0);
    w << "arcmid," << fmtExact(p->y) << "," << fmtExact(p->x) << "\n";
  }
  w.close();
  if (std::system(("command -v " + python() + " >/dev/null 2>&1").c_str()) != 0)
    GTEST_SKIP() << "no python3";
  const int rc = std::system((python() + " '" + std::string(KVT_SOURCE_DIR) +
                              "/tests/road/dxf_readback.py' '" + dxf + "' '" + want + "'")
                                 .c_str());
  if (rc == 77 * 256) GTEST_SKIP() << "ezdxf not installed";
  EXPECT_EQ(rc, 0);
}
