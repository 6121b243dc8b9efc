#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <set>

#include "foundations/angles.h"
#include "foundations/numtext.h"
#include "graphics/cad_map.h"
#include "graphics/screen_map.h"
#include "road/road_dm.h"
#include "road/road_drawing.h"
#include "graphics/colour.h"
#include "graphics/labels.h"
#include "road_test_rows.h"

#include "../graphics/recording_canvas.h"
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
  EXPECT_EQ(lines[0].substr(lines[0].size() - 11), ",,,16711680") << lines[0];  // blue
  EXPECT_TRUE(has(lines, "0RA,6536.12597983")) << "arc of JD2";
  EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                         [](const std::string& l) {
                           return l.rfind("0RA,6536.", 0) == 0 &&
                                  l.find(",-600,,16711680") != l.npos;
                         }),
            lines.end());
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.rfind("0RS,7003.", 0) == 0 && l.find(",-600,-0,16711680") != l.npos;
  }));
  // Intersection points, their tangents and names; stakes with their labels; kilometre posts.
  EXPECT_TRUE(has(lines, "2,交点1,3600,1400"));
  EXPECT_TRUE(has(lines, "BN,交点1,交点2,0"));
  EXPECT_TRUE(has(lines, "TN,交点2,12,255"));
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
  w << "text,交点,交点1\ntext,交点,终点\ntext,曲控点,HY\ncount,里程,TEXT,0\n";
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

  // The same line typed as elements: chainages along the line, no intersection points.
  TroadDrawInput typed = in;
  typed.CenterLineDefType = defElements;
  const TDxfDrawing e = roadCadDrawing(typed, TroadCadParam{});
  std::ofstream(dxf, std::ios::binary | std::ios::trunc) << e.fileBytes();
  std::ofstream w2(want, std::ios::binary | std::ios::trunc);
  w2 << "text,里程,ZH DK5+422.4832\ntext,里程,HZ DK7+033.3128\ncount,交点,ARC,0\n";
  w2.close();
  EXPECT_EQ(std::system((python() + " '" + std::string(KVT_SOURCE_DIR) +
                         "/tests/road/dxf_readback.py' '" + dxf + "' '" + want + "'")
                            .c_str()),
            0);
}

// The example drawing is what the road window draws for the example project ("绘图").
TEST(RoadDrawing, ExampleDrawingIsTheRoadsScreenDrawing) {
  const std::string ex = std::string(KVT_SOURCE_DIR) + "/examples/road/";
  TroadDM dm;
  ASSERT_TRUE(dm.openProject(ex + "two_curves_profile.rd").ok);
  TroadDrawInput in;
  in.elm = readElmRows(dm.ado_elm);
  in.chn = readChnRows(dm.ADO_CHNdef);
  in.roadJD = readRoadJDRows(dm.ado_RoadJD);
  in.hwjd = readHwjdRows(dm.ADO_hwjd);
  in.stakes = readStakeRows(dm.ADO_Roadtl);
  in.CenterLineDefType = dm.CenterLineDefType;
  EXPECT_EQ(displayMapData(in, TrdDrawParam{}), readTmFile(ex + "two_curves_profile.tm"));
}

namespace {

// A line whose legs run north-east, south-east, south-west and north-west, a right turn of
// 90° with R 200 at each intersection point, from continuous chainage 0 ("K").
TroadDrawInput fourQuadrants(TroadDM& dm) {
  using roadtest::jd;
  const TroadJDRows rows{jd(1, "QD", 0, 0, 0.0), jd(2, "JD1", 1000, 1000, 200.0),
                         jd(3, "JD2", 0, 2000, 200.0), jd(4, "JD3", -1000, 1000, 200.0),
                         jd(5, "ZD", -500, 500)};
  writeRoadJDRows(dm.ado_RoadJD, rows);
  TchnRow a;
  a.num = 1;
  a.K2C = "K";
  a.K2 = 0;
  writeChnRows(dm.ADO_CHNdef, {a});
  EXPECT_TRUE(dm.transform_elmDef(TroadPage::jd).ok);
  EXPECT_TRUE(dm.chnStack().ok);
  TroadDrawInput d;
  d.elm = readElmRows(dm.ado_elm);
  d.chn = readChnRows(dm.ADO_CHNdef);
  d.roadJD = rows;
  d.CenterLineDefType = dm.CenterLineDefType;
  return d;
}

std::vector<TDxfEntity> entitiesOf(const TDxfDrawing& d, TDxfEntity::Kind kind,
                                   const std::string& layer = {}) {
  std::vector<TDxfEntity> out;
  for (const TDxfEntity& e : d.entities)
    if (e.kind == kind && (layer.empty() || e.layer == layer)) out.push_back(e);
  return out;
}

}  // namespace

// The colours and fonts of the page "图示" reach the entities of the DXF file the map window
// writes of the road's drawing, and the CAD sizes reach the CAD drawing, each on its layer.
TEST(RoadDrawing, SettingsReachTheDxfEntities) {
  TroadDM dm;
  const TroadDrawInput in = exampleDrawing(dm);
  std::size_t straights = 0, arcs = 0, transitions = 0;
  for (const TelmRow& r : in.elm) {
    if (!r.S || *r.S <= 0) continue;
    straights += r.linetype == kLineStraight;
    arcs += r.linetype == kLineArc;
    transitions += r.linetype != kLineStraight && r.linetype != kLineArc;
  }
  struct Case {
    const char* what;
    TrdDrawParam p;
    int centreNumber, crossNumber;
  };
  TrdDrawParam chosen;
  chosen.centerLineColor = kClGreen;
  chosen.crosslineColor = kClMagenta;
  chosen.jdnamefont = {18, static_cast<int>(kClYellow), "黑体"};
  chosen.kmFont = {25, static_cast<int>(kClBlue), "宋体"};
  chosen.dtlpNameFont = {9, static_cast<int>(kClRed), "宋体"};
  chosen.crvcpNameFont = {7, static_cast<int>(kClOlive), "宋体"};
  const Case cases[] = {{"defaults: a blue centre line, black tangents", TrdDrawParam{}, 5, 8},
                        {"chosen", chosen, 3, 6}};
  for (const Case& c : cases) {
    const TDxfDrawing d = mapToDxf(displayMapData(in, c.p));
    auto count = [&](TDxfEntity::Kind kind, int colour) {
      return std::count_if(d.entities.begin(), d.entities.end(), [&](const TDxfEntity& e) {
        return e.kind == kind && e.colour == colour;
      });
    };
    EXPECT_EQ(count(TDxfEntity::kArc, c.centreNumber), static_cast<long>(arcs)) << c.what;
    EXPECT_EQ(count(TDxfEntity::kPolyline, c.centreNumber), static_cast<long>(transitions))
        << c.what;
    const long crossLines = static_cast<long>(in.roadJD.size()) - 1;
    EXPECT_EQ(count(TDxfEntity::kLine, c.crossNumber) -
                  (c.crossNumber == c.centreNumber ? static_cast<long>(straights) : 0),
              crossLines)
        << c.what;
    // Every text has its font's height and colour.
    int seen = 0;
    for (const TDxfEntity& t : entitiesOf(d, TDxfEntity::kText)) {
      const TdrawFont* f = nullptr;
      if (t.text == "交点1" || t.text == "终点") f = &c.p.jdnamefont;
      if (t.text == "DK6" || t.text == "DK5600=DK5550") f = &c.p.kmFont;
      if (t.text.rfind("DK5100.0000_", 0) == 0) f = &c.p.dtlpNameFont;
      if (t.text == "HY") f = &c.p.crvcpNameFont;
      if (!f) continue;
      ++seen;
      EXPECT_EQ(t.height, f->size) << c.what << ": " << t.text;
      EXPECT_EQ(t.colour, cadColourNumber(f->colour)) << c.what << ": " << t.text;
    }
    EXPECT_GE(seen, 7) << c.what;
  }

  // The CAD drawing: circles and names of the main points and the intersection points, the
  // point size of the stakes and the chainages, at the sizes chosen.
  TroadCadParam p;
  p.ctrlDiameter = 3;
  p.ctrlTextHeight = 1.5;
  p.crossDiameter = 4;
  p.crossTextHeight = 2.5;
  p.detailSize = 0.7;
  p.chainageTextHeight = 1.25;
  for (const TroadCadParam& q : {TroadCadParam{}, p}) {
    const TDxfDrawing jdDrawing = roadCadDrawing(in, q);
    for (const TDxfEntity& e : entitiesOf(jdDrawing, TDxfEntity::kArc, "曲控点")) {
      EXPECT_EQ(e.radius, q.ctrlDiameter / 2);
    }
    for (const TDxfEntity& e : entitiesOf(jdDrawing, TDxfEntity::kText, "曲控点")) {
      EXPECT_EQ(e.height, q.ctrlTextHeight);
    }
    EXPECT_EQ(entitiesOf(jdDrawing, TDxfEntity::kArc, "交点").size(), in.roadJD.size());
    for (const TDxfEntity& e : entitiesOf(jdDrawing, TDxfEntity::kArc, "交点")) {
      EXPECT_EQ(e.radius, q.crossDiameter / 2);
    }
    const auto names = entitiesOf(jdDrawing, TDxfEntity::kText, "交点");
    ASSERT_EQ(names.size(), in.roadJD.size());
    // A name stands one diameter beside its point (drawing X east, Y north).
    EXPECT_EQ(names[1].height, q.crossTextHeight);
    EXPECT_NEAR(names[1].p1.X, *in.roadJD[1].Y + q.crossDiameter, 1e-9);
    EXPECT_NEAR(names[1].p1.Y, *in.roadJD[1].X + q.crossDiameter, 1e-9);
    EXPECT_NE(jdDrawing.text().find("$PDSIZE\n40\n" + fmtNum(1, 4, q.detailSize) + "\n"),
              std::string::npos);
    TroadDrawInput typed = in;
    typed.CenterLineDefType = defElements;
    const auto chainages = entitiesOf(roadCadDrawing(typed, q), TDxfEntity::kText, "里程");
    ASSERT_FALSE(chainages.empty());
    for (const TDxfEntity& e : chainages) {
      EXPECT_EQ(e.height, q.chainageTextHeight);
    }
  }
}

// Labels along the left normal of the line (main points, kilometre posts) and the CAD
// chainages read upright on legs running into all four quadrants, on the screen and in the DXF.
TEST(RoadDrawing, LabelsOnLegsOfAllFourQuadrantsReadUpright) {
  TroadDM dm;
  const TroadDrawInput in = fourQuadrants(dm);
  std::set<int> quadrants;
  for (const TelmRow& r : in.elm)
    if (r.b && r.S && *r.S > 0) quadrants.insert(static_cast<int>(dms2rad(*r.b) / (kPi / 2)));
  EXPECT_EQ(quadrants, (std::set<int>{0, 1, 2, 3}));
  const std::vector<std::string> lines = displayMapData(in, TrdDrawParam{});
  TVeyMap m;
  m.setMapData(lines, false);
  m.fitWithMargin(1000, 1000);
  kvt::test::RecordingCanvas c;
  EXPECT_TRUE(m.drawmap(c).empty());
  int turned = 0, texts = 0;
  for (const std::string& l : lines) {
    const TStrings f = splitGraphicsLine(l);
    if (f[0] != "T" || f[7] == "0") continue;
    ++texts;
    turned += uprightLabel(*graphicsNumber(f, 7), 1, 1, TlabelAnchor::topLeft).turned;
  }
  EXPECT_GT(turned, 0);  // the drawing's lines hold labels that would read upside down
  EXPECT_GT(texts, turned);
  for (const kvt::test::Op& o : c.ops) {
    if (o.kind == kvt::test::Op::text_) {
      EXPECT_TRUE(o.angle > -kPi / 2 && o.angle <= kPi / 2 + 1e-12) << o.text << " " << o.angle;
    }
  }
  for (const TDxfEntity& e : entitiesOf(mapToDxf(lines), TDxfEntity::kText)) {
    EXPECT_TRUE(e.rotation <= 90 + 1e-9 || e.rotation > 270) << e.text << " " << e.rotation;
  }
  for (bool right : {true, false}) {
    TroadCadParam p;
    p.chainageRight = right;
    TroadDrawInput typed = in;
    typed.CenterLineDefType = defElements;
    for (const TDxfEntity& e : entitiesOf(roadCadDrawing(typed, p), TDxfEntity::kText, "里程")) {
      EXPECT_TRUE(e.rotation <= 90 + 1e-9 || e.rotation > 270) << e.text << " " << e.rotation;
    }
  }
}
