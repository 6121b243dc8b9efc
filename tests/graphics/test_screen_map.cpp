#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>

#include "foundations/angles.h"
#include "graphics/screen_map.h"
#include "graphics/text_graphics.h"
#include "recording_canvas.h"
#include "road/road_dm.h"

using namespace kvt;
using kvt::test::Op;
using kvt::test::RecordingCanvas;

namespace {

// A map fitted to a picture of the given size.
TVeyMap fitted(const std::vector<std::string>& lines, int w = 400, int h = 400) {
  TVeyMap m;
  m.setMapData(lines, false);
  m.FitDisplay(w, h, true);
  return m;
}

}  // namespace

TEST(TextGraphics, LinesOfMoreThanThreeFieldsArePaddedToTen) {
  struct Case {
    const char* line;
    std::size_t fields;
    const char* last;
  } cases[] = {
      {"BN,A,B", 3, "B"},        // three fields stay as they are
      {"TN,A,10,255", 10, "0"},  // four fields: padded with "0"
      {"T,1,2,a b,10,255,,0", 10, "0"},
      {"0,p,1,2,3,4,5,6,7,8,9,10", 12, "10"},  // longer lines keep their fields
      {"B,1,2,3,4,255\r", 10, "0"},            // a carriage return is not part of the last field
  };
  for (const Case& c : cases) {
    const TStrings f = splitGraphicsLine(c.line);
    EXPECT_EQ(f.size(), c.fields) << c.line;
    EXPECT_EQ(f.back(), c.last) << c.line;
  }
  EXPECT_EQ(splitGraphicsLine("B,1,2,3,4,255")[5], "255");
}

TEST(TextGraphics, CommandsAndPointDefinitions) {
  struct Case {
    const char* field0;
    TgCommand cmd;
  } cases[] = {
      {"pn", TgCommand::PN},       {"0ra", TgCommand::RA},   {"0RS", TgCommand::RS},
      {"0TA", TgCommand::TA},      {"0RB", TgCommand::RB},   {"17", TgCommand::point},
      {".5", TgCommand::point},    {"0", TgCommand::point},  {"maxvaluves", TgCommand::maxValues},
      {"XYZ", TgCommand::unknown}, {"", TgCommand::unknown}, {"bu", TgCommand::BU}};
  for (const Case& c : cases) EXPECT_EQ(graphicsCommand(c.field0), c.cmd) << c.field0;
  EXPECT_TRUE(beginsWithNumber("0RA"));
  EXPECT_FALSE(beginsWithNumber("PN"));
}

TEST(TextGraphics, NamedPointsMatchWithoutRegardToLetterCase) {
  TNamedPoints ps;
  EXPECT_TRUE(ps.add("Gps01", {1, 2}));
  EXPECT_FALSE(ps.add("GPS01", {9, 9}));  // the first definition wins
  EXPECT_TRUE(ps.add("隧道进口", {3, 4}));
  EXPECT_TRUE(ps.add(" A", {5, 6}));  // blanks are part of the name
  EXPECT_TRUE(ps.add("A", {7, 8}));
  EXPECT_TRUE(ps.add("", {0, 1}));
  struct caseT {
    const char* name;
    std::optional<coor_2> at;
  };
  for (const caseT& c :
       {caseT{"gps01", coor_2{1, 2}}, caseT{"GPS01", coor_2{1, 2}}, caseT{"隧道进口", coor_2{3, 4}},
        caseT{"a", coor_2{7, 8}}, caseT{" a", coor_2{5, 6}}, caseT{"A ", std::nullopt},
        caseT{"", coor_2{0, 1}}, caseT{"GPS", std::nullopt}, caseT{"GPS011", std::nullopt}}) {
    const auto found = ps.find(c.name);
    ASSERT_EQ(found.has_value(), c.at.has_value()) << c.name;
    if (found) {
      EXPECT_EQ(found->x, c.at->x) << c.name;
      EXPECT_EQ(found->y, c.at->y) << c.name;
    }
  }
  EXPECT_EQ(ps.names(), (std::vector<std::string>{"Gps01", "隧道进口", " A", "A", ""}));
  EXPECT_EQ(ps.size(), 5u);
  ps.clear();
  EXPECT_FALSE(ps.find("A"));
  EXPECT_TRUE(ps.add("a", {1, 1}));

  // Many points: every name is found with its own coordinates, in definition order.
  TNamedPoints many;
  const int n = 20000;
  for (int i = 0; i < n; ++i)
    ASSERT_TRUE(many.add("p" + std::to_string(i), {double(i), -double(i)}));
  for (int i = 0; i < n; i += 7) {
    const auto p = many.find("P" + std::to_string(i));
    ASSERT_TRUE(p) << i;
    EXPECT_EQ(p->x, double(i));
  }
  EXPECT_FALSE(many.find("P" + std::to_string(n)));
  EXPECT_EQ(many.names()[12345], "p12345");
  EXPECT_EQ(many.coords()[12345].y, -12345.0);
}

// A drawing text is saved whole or not at all: a number field that is not finite refuses it,
// while a point or a text may be called "inf".
TEST(ScreenMap, DrawingTextWithANumberThatIsNotFiniteIsNotSaved) {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("kvt_tm_" + std::to_string(std::random_device{}())))
                               .string();
  writeTmFile(path, {"1,inf,3000.0000,5000.0000,1", "T,3000,5000,nan,3.5,255,,0"});
  EXPECT_EQ(readTmFile(path).size(), 2u);
  try {
    writeTmFile(path, {"1,A,3000.0000,5000.0000,1", "0RB,0.0000,3000.0000,-nan,30.0,150.0"});
    FAIL() << "saved";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(":2: 第4项不是有限数（-nan）"), std::string::npos)
        << e.what();
  }
  EXPECT_EQ(readTmFile(path).size(), 2u);
  std::filesystem::remove(path);
}

TEST(ScreenMap, ExtentFromPointDefinitionsAndElementsOnly) {
  TVeyMap m;
  m.setMapData({"1,A,100,200", "P,5000,5000,R,6,255", "B,-9,-9,9000,9000,0", "T,7000,7000,x,10,0",
                "0RB,0,50,300,0,10,,,0", "2,B"},
               false);
  // lt = (smallest y, largest x), rb = (largest y, smallest x).
  EXPECT_DOUBLE_EQ(m.lt.x, 200);
  EXPECT_DOUBLE_EQ(m.lt.y, 100);
  EXPECT_DOUBLE_EQ(m.rb.x, 300);
  EXPECT_DOUBLE_EQ(m.rb.y, 50);
  EXPECT_DOUBLE_EQ(m.NetWidth(), 100);
  EXPECT_DOUBLE_EQ(m.NetHeight(), 50);
}

TEST(ScreenMap, MaxValuesOnTheFirstLineFixesTheExtent) {
  TVeyMap m;
  m.setMapData({"MAXVALUVES,1000,500,0,0", "1,A,5000,-300", "2,B,-70,9000"}, false);
  EXPECT_DOUBLE_EQ(m.lt.y, 1000);  // largest x
  EXPECT_DOUBLE_EQ(m.rb.x, 500);   // largest y
  EXPECT_DOUBLE_EQ(m.rb.y, 0);
  EXPECT_DOUBLE_EQ(m.lt.x, 0);
  // Only on the first line.
  m.setMapData({"1,A,5,6", "MAXVALUVES,1000,500,0,0"}, false);
  EXPECT_DOUBLE_EQ(m.NetHeight(), 0);
}

TEST(ScreenMap, AppendingKeepsTheLinesAndWidensTheExtent) {
  TVeyMap m;
  m.setMapData({"1,A,0,0"}, false);
  m.setMapData({"2,B,10,20"}, true);
  EXPECT_EQ(m.drawCmdTxts.size(), 2u);
  EXPECT_DOUBLE_EQ(m.NetWidth(), 20);
  m.setMapData({"3,C,1,1"}, false);
  EXPECT_EQ(m.drawCmdTxts.size(), 1u);
}

TEST(ScreenMap, WorldAndScreenRoundTrip) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> coord(-1e6, 1e6), sc(1e-4, 1e3), px(-5000, 5000);
  for (int i = 0; i < 200; ++i) {
    TVeyMap m;
    m.lt = {coord(rng), coord(rng)};
    m.scale1 = sc(rng);
    m.dispOrient = {std::round(px(rng)), std::round(px(rng))};
    const coor_2 p{coord(rng), coord(rng)};
    const TScreenPointF s = m.xy_scrnXy(p);
    const coor_2 back = m.scrnXY_xy(s.x, s.y);
    EXPECT_NEAR(back.x, p.x, 1e-9 * (1 + std::fabs(p.x) + std::fabs(m.lt.y)));
    EXPECT_NEAR(back.y, p.y, 1e-9 * (1 + std::fabs(p.y) + std::fabs(m.lt.x)));
    // North is up and east is right.
    const TScreenPointF n = m.xy_scrnXy({p.x + 1, p.y}), e = m.xy_scrnXy({p.x, p.y + 1});
    EXPECT_LT(n.y, s.y);
    EXPECT_GT(e.x, s.x);
  }
}

TEST(ScreenMap, FitShowsTheWholeExtent) {
  TVeyMap m = fitted({"1,A,1000,2000", "2,B,1100,2400"}, 800, 300);
  // Width 400 m into 800 px, height 100 m into 300 px: the smaller scale wins.
  EXPECT_DOUBLE_EQ(m.scale1, 2.0);
  const TScreenPointF tl = m.xy_scrnXy({1100, 2000}), br = m.xy_scrnXy({1000, 2400});
  EXPECT_DOUBLE_EQ(tl.x, 0);
  EXPECT_DOUBLE_EQ(tl.y, 0);
  EXPECT_DOUBLE_EQ(br.x, 800);
  EXPECT_LE(br.y, 300);
  // One point cannot be measured: scale 1.
  EXPECT_DOUBLE_EQ(fitted({"1,A,5,5"}).scale1, 1.0);
  // No change for a picture without size.
  TVeyMap k = m;
  k.FitDisplay(0, 300, true);
  EXPECT_DOUBLE_EQ(k.scale1, 2.0);
}

TEST(ScreenMap, ZoomKeepsThePictureCentre) {
  TVeyMap m = fitted({"1,A,0,0", "2,B,100,100"}, 500, 500);
  const coor_2 before = m.scrnXY_xy(m.dispCenter.x, m.dispCenter.y);
  for (double times : {20.0, -20.0, 1.2, 300.0}) {
    const double s0 = m.scale1;
    EXPECT_DOUBLE_EQ(m.scaleMap(times), s0 * (1 + times / 100));
    const coor_2 after = m.scrnXY_xy(m.dispCenter.x, m.dispCenter.y);
    // The origin moves by whole pixels: the centre stays within a pixel.
    EXPECT_LT(std::hypot(after.x - before.x, after.y - before.y), 1.0 / m.scale1);
  }
  const double s = m.scale1;
  m.scaleMap(50.0, 500.0, 500.0);  // dragging down by a tenth of the height
  EXPECT_DOUBLE_EQ(m.scale1, s * 0.9);
  m.scaleMap(0.0, 500.0, 500.0);
  EXPECT_DOUBLE_EQ(m.scale1, s * 0.9);
  m.moveMap(10, -5);
  EXPECT_DOUBLE_EQ(m.distance({0, 0}, {3 * m.scale1, 4 * m.scale1}), 5.0);
}

TEST(ScreenMap, NamedPointSymbolOnlyAfterItsDefinition) {
  // Before the definition: nothing. After it: a red circle of 6 pixels around the point.
  TVeyMap m = fitted({"PN,A,R,6,255", "1,A,50,50", "2,B,0,0", "3,C,100,100", "PN,a,R,6,255"});
  RecordingCanvas c;
  EXPECT_TRUE(m.drawmap(c).empty());
  ASSERT_EQ(c.ops.size(), 1u);
  const Op& o = c.ops[0];
  EXPECT_EQ(o.kind, Op::ellipse);
  EXPECT_EQ(o.pen, 255u);
  const TScreenPointF s = m.xy_scrnXy({50, 50});
  EXPECT_EQ(o.pts[0], (TPixel{int(s.x) - 3, int(s.y) - 3}));
  EXPECT_EQ(o.pts[1], (TPixel{int(s.x) + 3, int(s.y) + 3}));
}

TEST(ScreenMap, CircleInMetresFollowsTheZoomAndInPixelsDoesNot) {
  TVeyMap m = fitted({"1,A,0,0", "2,B,100,100", "P,50,50,0,2,0", "P,50,50,R,2,0"});
  for (int step = 0; step < 3; ++step) {
    RecordingCanvas c;
    m.drawmap(c);
    ASSERT_EQ(c.count(Op::ellipse), 2u);
    const int metres = c.ops[0].pts[1].x - c.ops[0].pts[0].x;
    const int pixels = c.ops[1].pts[1].x - c.ops[1].pts[0].x;
    EXPECT_NEAR(metres, 2 * m.scale1, 1.0);
    EXPECT_EQ(pixels, 2);
    m.scaleMap(100);
  }
}

TEST(ScreenMap, SymbolShapes) {
  TVeyMap m = fitted({"1,A,0,0", "2,B,100,100", "P,50,50,T,10,0", "P,50,50,B,10,0"});
  RecordingCanvas c;
  m.drawmap(c);
  ASSERT_EQ(c.ops.size(), 6u);  // triangle: 3 lines; crossed circle: circle and 2 lines
  const TScreenPointF s = m.xy_scrnXy({50, 50});
  const int cx = int(std::lround(s.x)), cy = int(std::lround(s.y));
  EXPECT_EQ(c.ops[0].pts[0], (TPixel{cx, cy - 10}));  // apex size pixels above
  EXPECT_EQ(c.ops[0].pts[1].y, cy + 5);               // base size/2 below
  EXPECT_EQ(c.ops[1].pts[1].x - c.ops[1].pts[0].x, 2 * int(std::lround(10 * std::cos(M_PI / 6))));
  // The cross runs along the diagonals.
  const Op& d = c.ops[4];
  EXPECT_EQ(d.pts[1].x - d.pts[0].x, d.pts[1].y - d.pts[0].y);
}

TEST(ScreenMap, TextFontsAndHeights) {
  TVeyMap m = fitted({"1,A,0,0", "2,B,100,100", "TN,A,10,255", "T,50,50,中文,14,0,,0.5"});
  RecordingCanvas c;
  m.drawmap(c);
  ASSERT_EQ(c.count(Op::text_), 2u);
  EXPECT_EQ(c.ops[0].text, "A");
  EXPECT_EQ(c.ops[0].font, "0");  // the padding of a four-field line
  EXPECT_EQ(c.ops[0].pen, 255u);
  EXPECT_EQ(c.ops[1].font, "宋体");
  EXPECT_DOUBLE_EQ(c.ops[1].height, 14);
  EXPECT_DOUBLE_EQ(c.ops[1].angle, 0.5);
}

TEST(ScreenMap, FontSizeSteps) {
  TVeyMap m;
  m.setMapData({"T,1,2,abc,10,255,,0", "TN,A,10", "TN,B,x,1,2", "B,1,2,3,4,0", "T,1,2,short"},
               false);
  m.modifyFontSize(20);
  EXPECT_EQ(m.drawCmdTxts[0], "T,1,2,abc,12.000,255,,0");
  EXPECT_EQ(m.drawDatas[0][4], "12.0");
  EXPECT_EQ(m.drawCmdTxts[1], "TN,A,12.000");  // the height is field 2 even without padding
  EXPECT_EQ(m.drawCmdTxts[2], "TN,B,x,1,2");   // not a number: left alone
  EXPECT_EQ(m.drawCmdTxts[3], "B,1,2,3,4,0");
  m.modifyFontSize(-20);
  EXPECT_EQ(m.drawCmdTxts[0], "T,1,2,abc,9.600,255,,0");
  EXPECT_EQ(m.drawDatas[0][4], "9.6");
  m.modifyFontSize(0);
  EXPECT_EQ(m.drawCmdTxts[0], "T,1,2,abc,9.600,255,,0");
}

TEST(ScreenMap, LinesAreClippedToThePicture) {
  TVeyMap m = fitted({"1,A,0,0", "2,B,100,100"}, 400, 400);
  m.scaleMap(900);  // ten times: the picture shows a tenth of the drawing
  m.setMapData({"B,-1e9,-1e9,1e9,1e9,0", "B,-1e9,1e9,-1e9+1,1e9,0", "P,1e7,1e7,R,4,0"}, true);
  RecordingCanvas c;
  m.drawmap(c);
  ASSERT_EQ(c.count(Op::line), 1u);  // the diagonal through the picture, not the far line
  for (const TPixel& p : c.ops[0].pts) {
    EXPECT_GE(p.x, -10);
    EXPECT_LE(p.x, 410);
  }
}

TEST(ScreenMap, ArcsAreDrawnOnlyWhereTheyAreVisible) {
  // A right-turning arc of radius 100 from (0,0) heading north: its centre is at (0,100).
  TVeyMap m =
      fitted({"MAXVALUVES,100,200,-100,0", "0RA,0,0,0,0.0000,314.159265,100,,255"}, 400, 400);
  RecordingCanvas whole;
  m.drawmap(whole);
  ASSERT_EQ(whole.count(Op::polyline), 1u);
  for (const TPixel& p : whole.ops[0].pts) {
    const coor_2 w = m.scrnXY_xy(p.x, p.y);
    EXPECT_NEAR(std::hypot(w.x - 0, w.y - 100), 100, 1.0 / m.scale1);
  }
  // Deep zoom: the points stay about as many as the picture is wide.
  for (int i = 0; i < 30; ++i) m.scaleMap(100);
  RecordingCanvas deep;
  m.drawmap(deep);
  std::size_t n = 0;
  for (const Op& o : deep.ops) n += o.pts.size();
  EXPECT_LT(n, 5000u);
}

TEST(ScreenMap, ArcByCentreRunsThroughIncreasingAzimuths) {
  // Centre (0,0), start north at (100,0), sweep +90°: the quarter from north to east.
  TVeyMap m = fitted({"MAXVALUVES,110,110,-110,-110", "0TA,c,0,0,100,0,90,255"});
  RecordingCanvas c;
  EXPECT_TRUE(m.drawmap(c).empty());
  ASSERT_GE(c.count(Op::polyline), 1u);
  const TScreenPointF o = m.xy_scrnXy({0, 0});
  for (const Op& op : c.ops)
    for (const TPixel& p : op.pts) {
      EXPECT_GE(p.x, o.x - 1);  // east of the centre
      EXPECT_LE(p.y, o.y + 1);  // north of it
    }
  // Radius 0 and zero sweep draw nothing and report nothing.
  TVeyMap z = fitted({"1,A,0,0", "2,B,1,1", "0TA,c,0,0,0,0,90,255", "0RA,0,0,0,0,10,0,,255"});
  RecordingCanvas cz;
  EXPECT_TRUE(z.drawmap(cz).empty());
  EXPECT_EQ(cz.count(Op::polyline), 0u);
}

TEST(ScreenMap, TransitionEndsWhereTheElementEnds) {
  const tPointBear start{0, 0, 0};
  const tPointBear end = elementPoint(TgCommand::RS, start, 80, 80, 0, -400);
  TVeyMap m = fitted({"MAXVALUVES,100,10,-10,-10", "0RS,0,0,0,0,80,0,-400,0"});
  RecordingCanvas c;
  m.drawmap(c);
  ASSERT_EQ(c.count(Op::polyline), 1u);
  const TScreenPointF e = m.xy_scrnXy({end.x, end.y});
  EXPECT_EQ(c.ops[0].pts.back(), (TPixel{int(std::lround(e.x)), int(std::lround(e.y))}));
  EXPECT_LT(end.y, 0);  // turning left: west of the start tangent
}

TEST(ScreenMap, UnreadableLineIsSkippedAndReportedOnce) {
  TVeyMap m = fitted({"1,A,0,0", "2,B,100,100", "B,1,x,3,4,255", "BN,A,B,65535", "PN,A,R,zz,0"});
  RecordingCanvas c;
  const auto problems = m.drawmap(c);
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[0].line, 2u);
  EXPECT_NE(problems[0].text.find("B,1,x,3,4,255"), std::string::npos);
  EXPECT_EQ(c.count(Op::line), 1u);  // the lines after it are still drawn
  EXPECT_EQ(c.ops[0].pen, 65535u);
  RecordingCanvas again;
  EXPECT_TRUE(m.drawmap(again).empty());
  EXPECT_EQ(again.ops.size(), c.ops.size());
}

TEST(ScreenMap, ShiftedLinesMoveOnTheScreen) {
  TVeyMap m = fitted({"1,A,0,0", "2,B,100,100", "BN,A,B,0", "BU,A,B,0,0,5", "BD,A,B,0,0,5"});
  RecordingCanvas c;
  m.drawmap(c);
  ASSERT_EQ(c.count(Op::line), 3u);
  EXPECT_EQ(c.ops[1].pts[0].y, c.ops[0].pts[0].y - 5);
  EXPECT_EQ(c.ops[2].pts[0].y, c.ops[0].pts[0].y + 5);
}

TEST(ScreenMap, PointAndElementTables) {
  TVeyMap m;
  m.setMapData({"1,GP1,10,20,30", "0,GP2,11,21", "PN,GP1,R,6,0", "0RB,0,0,0,45,100,,,0",
                "0RA,100,70,70,45,50,-300,,0", "0RS,150,80,90,50,60,0,-300,0",
                "0RS,210,90,95,52,60,300,0,0"},
               false);
  Table p = makePointTable();
  m.putADOPoint(p);
  ASSERT_EQ(p.rowCount(), 2);
  EXPECT_EQ(valueToText(p.cell(0, "pntname")), "GP1");
  EXPECT_DOUBLE_EQ(std::get<double>(p.cell(0, "H")), 30);
  EXPECT_TRUE(isNull(p.cell(1, "H")));  // four fields: no height
  EXPECT_EQ(std::get<std::int64_t>(p.cell(1, "num")), 2);
  Table e = makeElementTable();
  m.putADOElm(e);
  ASSERT_EQ(e.rowCount(), 4);
  const char* types[] = {"直线", "圆曲", "缓曲", "缓曲"};
  const char* turns[] = {"", "左", "左", "右"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(valueToText(e.cell(i, "linetype")), types[i]);
    EXPECT_EQ(valueToText(e.cell(i, "LR")), turns[i]) << i;
  }
  EXPECT_DOUBLE_EQ(std::get<double>(e.cell(1, "R")), 300);
  EXPECT_DOUBLE_EQ(std::get<double>(e.cell(2, "Chainage")), 150);
  EXPECT_DOUBLE_EQ(std::get<double>(e.cell(3, "b")), 52);
}

TEST(ScreenMap, CircleInMetresLargerThanThePictureIsDrawnWhereItIsSeen) {
  TVeyMap m = fitted({"1,A,0,0", "2,B,100,100", "P,50,50,0,60,255"}, 400, 400);
  for (int i = 0; i < 12; ++i) m.scaleMap(100);  // 4096 times
  // The circle's northern edge in the middle of the picture.
  const TScreenPointF edge = m.xy_scrnXy({80, 50});
  m.moveMap(m.dispCenter.x - edge.x, m.dispCenter.y - edge.y);
  RecordingCanvas c;
  m.drawmap(c);
  EXPECT_EQ(c.count(Op::ellipse), 0u);
  std::size_t n = 0;
  for (const Op& o : c.ops) {
    n += o.pts.size();
    for (const TPixel& p : o.pts) {
      const coor_2 w = m.scrnXY_xy(p.x, p.y);
      EXPECT_NEAR(std::hypot(w.x - 50, w.y - 50), 30, 1.0 / m.scale1);
    }
  }
  EXPECT_GT(n, 100u);
  EXPECT_LT(n, 5000u);  // about one point per pixel of the picture
}
