/*
 * Tests the DXF text built from screen map lines. A small reader in this file splits the text into
 * group-code/value pairs, sections and records, and the tests check the header, tables, entity
 * codes, coordinates, colour numbers, line types, arcs, refused values, GBK bytes and a golden
 * file. When dxflib is available, the same file is also read back through that library's
 * callbacks. The CAD sink tests check that the drawing is written before the launcher gets the
 * program and arguments, and that launchProgram hands its arguments over without a shell.
 */
#include <gtest/gtest.h>

#include <limits>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "foundations/text_file.h"
#include "graphics/cad_map.h"
#include "graphics/cad_sink.h"
#include "graphics/colour.h"
#include "foundations/gbk_text.h"
#include "graphics/line_types.h"
#include "graphics/program_launch.h"

#ifdef KVT_HAVE_DXFLIB
#include <dl_creationadapter.h>
#include <dl_dxf.h>
#endif

using namespace kvt;
namespace fs = std::filesystem;

namespace {

// A small reader of our own DXF text: group code / value pairs, sections and their records.
struct Record {
  // type is the value of the code 0 pair that opened the record. items holds the pairs that follow
  // it, in file order.
  std::string type;
  std::vector<std::pair<int, std::string>> items;
  std::string get(int code, int nth = 0) const {
    for (const auto& [c, v] : items)
      if (c == code && nth-- == 0) return v;
    return "<none>";
  }
  std::vector<int> codes() const {
    std::vector<int> out;
    for (const auto& i : items) out.push_back(i.first);
    return out;
  }
};
// sections lists the section names in file order. records groups the records under their section
// name.
struct Parsed {
  std::vector<std::string> sections;
  std::map<std::string, std::vector<Record>> records;  // by section name
  bool eof = false;
};

// Reads two lines at a time. A code 0 pair starts a new record, other pairs join the current
// record, and a pair with no current record becomes a record of its own named "(header)". This is
// how the HEADER's variable names and values each become one record.
Parsed parse(const std::string& text) {
  const std::vector<std::string> lines = splitLines(text);
  // An odd count means a code without its value.
  EXPECT_EQ(lines.size() % 2, 0u) << "every item is two lines";
  Parsed p;
  std::string section;
  Record* cur = nullptr;
  for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
    const int code = std::stoi(lines[i]);
    const std::string& v = lines[i + 1];
    if (code == 0 && v == "SECTION") {
      // SECTION is followed by a code 2 pair naming it. That pair is consumed here, so it never
      // becomes a record.
      EXPECT_EQ(lines[i + 2], "2");
      section = lines[i + 3];
      p.sections.push_back(section);
      i += 2;
      cur = nullptr;
    } else if (code == 0 && v == "ENDSEC") {
      section.clear();
      cur = nullptr;
    } else if (code == 0 && v == "EOF") {
      p.eof = true;
      // EOF must be the last pair in the text.
      EXPECT_EQ(i + 2, lines.size()) << "nothing after EOF";
    } else if (code == 0) {
      p.records[section].push_back({v, {}});
      cur = &p.records[section].back();
    } else if (cur) {
      cur->items.emplace_back(code, v);
    } else {
      p.records[section].push_back({"(header)", {{code, v}}});
    }
  }
  return p;
}

// Keeps the records of one type from one section, in file order. at() throws if the section is
// absent.
std::vector<Record> ofType(const Parsed& p, const std::string& section, const std::string& type) {
  std::vector<Record> out;
  for (const Record& r : p.records.at(section))
    if (r.type == type) out.push_back(r);
  return out;
}

}  // namespace

// Screen colours keep red in the low byte, as colourOfRgb(1,2,3) == 0x030201 shows. So 255 is red
// and maps to 1, and 16711680 is blue and maps to 5. Colours outside the table, such as 12345 or
// -1, map to 7. listColour(i) for 1 to 7 returns the screen colours in list order.
TEST(Colour, ScreenColoursToDrawingNumbers) {
  const std::pair<std::int64_t, int> cases[] = {
      {0, 8},        {255, 1},      {65535, 2},   {32768, 3}, {32896, 4},
      {16711680, 5}, {16711935, 6}, {8388608, 7}, {12345, 7}, {-1, 7}};
  for (const auto& [screen, number] : cases) EXPECT_EQ(cadColourNumber(screen), number) << screen;
  const TRgb red = rgbOfColour(255), blue = rgbOfColour(16711680);
  EXPECT_EQ(red.r, 255);
  EXPECT_EQ(red.b, 0);
  EXPECT_EQ(blue.b, 255);
  EXPECT_EQ(colourOfRgb(1, 2, 3), 0x030201u);
  const std::uint32_t list[] = {255, 65535, 32768, 8388608, 16711680, 16711935, 0};
  for (int i = 1; i <= 7; ++i) EXPECT_EQ(listColour(i), list[i - 1]);
}

TEST(Dxf, FileLayoutHeaderTablesEntities) {
  const Parsed p = parse(mapToDxf({"B,10,20,30,40,255"}).text());
  EXPECT_EQ(p.sections, (std::vector<std::string>{"HEADER", "TABLES", "ENTITIES"}));
  EXPECT_TRUE(p.eof);
  // The header names the version and the Chinese code page.
  std::vector<std::string> header;
  // Each header variable name and value is its own record, so the first item of each, in order,
  // gives name, value, name, value.
  for (const Record& r : p.records.at("HEADER")) header.push_back(r.items[0].second);
  EXPECT_EQ(header, (std::vector<std::string>{"$ACADVER", "AC1009", "$DWGCODEPAGE", "ANSI_936"}));
  std::vector<std::string> tables;
  for (const Record& r : ofType(p, "TABLES", "TABLE")) tables.push_back(r.get(2));
  EXPECT_EQ(tables, (std::vector<std::string>{"VPORT", "LTYPE", "LAYER"}));
}

TEST(Dxf, OneLineOnTheDefaultLayer) {
  const Parsed p = parse(mapToDxf({"B,10,20,30,40,255"}).text());
  const auto lines = ofType(p, "ENTITIES", "LINE");
  ASSERT_EQ(lines.size(), 1u);
  const Record& l = lines[0];
  // Code order is layer, colour, 48, then start X/Y/Z and end X/Y/Z. The input line is survey
  // x1=10, y1=20, x2=30, y2=40 with screen colour 255, which becomes colour number 1.
  EXPECT_EQ(l.codes(), (std::vector<int>{8, 62, 48, 10, 20, 30, 11, 21, 31}));
  EXPECT_EQ(l.get(8), "MyLayer99");
  EXPECT_EQ(l.get(62), "1");
  // Drawing X is the survey y, drawing Y the survey x.
  EXPECT_EQ(l.get(10), "20.0000");
  EXPECT_EQ(l.get(20), "10.0000");
  EXPECT_EQ(l.get(11), "40.0000");
  EXPECT_EQ(l.get(21), "30.0000");
  const auto layers = ofType(p, "TABLES", "LAYER");
  ASSERT_EQ(layers.size(), 1u);
  EXPECT_EQ(layers[0].get(2), "MyLayer99");
  // The layer itself carries colour 7 and the Continuous line type, while the line carries its own
  // colour 1.
  EXPECT_EQ(layers[0].get(62), "7");
  EXPECT_EQ(layers[0].get(6), "Continuous");
}

TEST(Dxf, EntitiesWithValuesThatAreNotFiniteAreNeverWritten) {
  TDxfDrawing d;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Only this line is finite. The NaN end, the infinite radius, the NaN text angle and the
  // infinite polyline vertex are each dropped, and fitView must not bring "nan" or "inf" into the
  // text either.
  d.addLine("L", {0, 0}, {1, 1}, 1);
  d.addLine("L", {0, 0}, {nan, 1}, 1);
  d.addArc("L", {0, 0}, inf, 0, 90, 1);
  d.addText("L", {0, 0}, 2.5, "t", -nan, 1);
  d.addPolyline("L", {{0, 0}, {1, -inf}}, 1);
  d.fitView();
  const std::string text = d.text();
  EXPECT_EQ(text.find("nan"), std::string::npos);
  EXPECT_EQ(text.find("inf"), std::string::npos);
  const Parsed p = parse(text);
  EXPECT_EQ(ofType(p, "ENTITIES", "LINE").size(), 1u);
  EXPECT_EQ(ofType(p, "ENTITIES", "ARC").size(), 0u);
  EXPECT_EQ(ofType(p, "ENTITIES", "TEXT").size(), 0u);
}

// A radius far below a millimetre makes a curvature that overflows: the line is skipped with
// a problem. A number beyond any survey is refused as it is read.
TEST(Dxf, AMapLineWhoseValuesOverflowIsSkippedWithAProblem) {
  std::vector<TMapProblem> problems;
  // Problem lines count from 0, so 2 and 3 are the two 0RS lines. 4e-324 is a radius so small that
  // its curvature overflows, and 1e308 in the fourth field is refused while reading. Only the B
  // line becomes an entity.
  const TDxfDrawing d = mapToDxf({"1,A,3000.0000,5000.0000,1", "B,10,20,30,40,255",
                                  "0RS,150.0000,3129.9038,5075.0000,30.0000,80.0000,0,4e-324,"
                                  "16711680",
                                  "0RS,150.0000,3129.9038,5075.0000,1e308,80.0000,0,400,16711680"},
                                 "", &problems);
  EXPECT_EQ(d.entities.size(), 1u);
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[0].line, 2u);
  EXPECT_NE(problems[0].text.find("不是有限数"), std::string::npos) << problems[0].text;
  EXPECT_EQ(problems[1].line, 3u);
  EXPECT_NE(problems[1].text.find("第4项超出范围：1e308"), std::string::npos) << problems[1].text;
}

TEST(Dxf, TextColourGoesThroughTheColourTable) {
  // 16711680 is blue and becomes 5. 12345678 is not in the table and becomes 7. The height is
  // written with 4 decimals, and the angle 0.5 rad becomes 0.5 × 180 / π = 28.64788976 degrees.
  const Parsed p =
      parse(mapToDxf({"T,1,2,蓝色文字,3.5,16711680,,0.5", "T,1,2,x,1,12345678,,0"}).text());
  const auto texts = ofType(p, "ENTITIES", "TEXT");
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].get(62), "5");
  EXPECT_EQ(texts[1].get(62), "7");
  EXPECT_EQ(texts[0].get(1), "蓝色文字");
  EXPECT_EQ(texts[0].get(40), "3.5000");
  EXPECT_EQ(texts[0].get(50), "28.64788976");  // 0.5 rad in degrees
}

TEST(Dxf, LineTypePatterns) {
  struct Case {
    const char* window;
    const char* drawing;
    const char* count;
    const char* total;
    std::vector<std::string> elements;
  } cases[] = {
      {"实线", "Continuous", "0", "0.00", {}},
      {"虚线", "DASHED", "2", "0.75", {".5", "-.25"}},
      {"点划线", "DASHDOT", "4", "1.00", {".5", "-.25", "0", "-.25"}},
      {"双点划线", "DIVIDE", "6", "1.25", {".5", "-.25", "0", "-.25", "0", "-.25"}},
  };
  // Code 72 is always 65 and 73 is the element count. 40 is the sum of the elements' absolute
  // values: for the dashed line .5 + .25 = 0.75, for the dash-dot line .5 + .25 + 0 + .25 = 1.00.
  for (const Case& c : cases) {
    const std::string name = drawingLineTypeName(c.window);
    EXPECT_EQ(name, c.drawing);
    TDxfDrawing d;
    d.ltypes.push_back(*lineTypeRecord(name));
    d.layers.push_back({"L", 7, name});
    const auto lt = ofType(parse(d.text()), "TABLES", "LTYPE");
    ASSERT_EQ(lt.size(), 1u);
    EXPECT_EQ(lt[0].get(2), c.drawing);
    EXPECT_EQ(lt[0].get(72), "65");
    EXPECT_EQ(lt[0].get(73), c.count) << c.window;
    EXPECT_EQ(lt[0].get(40), c.total) << c.window;
    for (std::size_t i = 0; i < c.elements.size(); ++i)
      EXPECT_EQ(lt[0].get(49, int(i)), c.elements[i]);
  }
  // A name from a line-type file reaches LAYER and LTYPE unchanged.
  EXPECT_EQ(drawingLineTypeName("BORDER2"), "BORDER2");
  // In a line-type file, ";;" lines are ignored, "*NAME,description" opens a definition and the
  // next "A,..." line gives its pattern.
  const std::vector<std::string> file = {";; line types", "*BORDER2,Border (.5x) __.__.__",
                                         "A,.25,-.125,0,-.125", "*hidden,Hidden", "A,.25,-.125"};
  const auto rec = lineTypeRecord("BORDER2", &file);
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->elements.size(), 4u);
  // The lookup ignores letter case and returns the name upper-cased, while lineTypeNames keeps
  // each name as the file writes it.
  EXPECT_EQ(lineTypeRecord("HIDDEN", &file)->name, "HIDDEN");
  EXPECT_FALSE(lineTypeRecord("DASHED", &file));  // with a file, only its definitions count
  EXPECT_EQ(lineTypeNames(file), (std::vector<std::string>{"BORDER2", "hidden"}));
  EXPECT_TRUE(lineTypeNames({"no definitions", "A,1"}).empty());
  // A pattern with an element that is not a number yields no line type.
  EXPECT_FALSE(ltypeFromLines("*BAD,x", "A,1,zz"));
}

TEST(Dxf, ArcsShowTheSameArcAsTheScreen) {
  struct Case {
    const char* line;
    double cx, cy, r, from, to;  // drawing coordinates and angles
  } cases[] = {
      // Centre (0,0), start north, sweep +90° through increasing azimuths: north to east.
      {"0TA,c,0,0,100,0,90,0,255", 0, 0, 100, 0, 90},
      // Sweep -90°: north to west.
      {"0TA,c,0,0,100,0,-90,0,255", 0, 0, 100, 90, 180},
      // Right-turning quarter arc heading north from (0,0): centre east at survey (0,100).
      {"0RA,0,0,0,0,157.0796327,100,,255", 100, 0, 100, 90, 180},
      // Left-turning quarter arc heading north: centre west.
      {"0RA,0,0,0,0,157.0796327,-100,,255", -100, 0, 100, 0, 90},
  };
  // DXF angles run counter-clockwise from drawing X (east), so survey azimuth 0 (north) is drawing
  // 90°. Sweeping +90° from north to east gives 0 to 90. Sweeping -90° from north to west gives 90
  // to 180. 157.0796327 is 100 × π/2, a quarter circle of radius 100.
  for (const Case& c : cases) {
    const auto arcs = ofType(parse(mapToDxf({c.line}).text()), "ENTITIES", "ARC");
    ASSERT_EQ(arcs.size(), 1u) << c.line;
    EXPECT_NEAR(std::stod(arcs[0].get(10)), c.cx, 1e-4) << c.line;
    EXPECT_NEAR(std::stod(arcs[0].get(20)), c.cy, 1e-4) << c.line;
    EXPECT_NEAR(std::stod(arcs[0].get(40)), c.r, 1e-4) << c.line;
    EXPECT_NEAR(std::stod(arcs[0].get(50)), c.from, 1e-6) << c.line;
    EXPECT_NEAR(std::stod(arcs[0].get(51)), c.to, 1e-6) << c.line;
  }
  // The arc by centre takes the screen's colour field (7).
  EXPECT_EQ(
      ofType(parse(mapToDxf({"0TA,c,0,0,100,0,90,255"}).text()), "ENTITIES", "ARC")[0].get(62),
      "1");
  // Radius 0 has no arc.
  EXPECT_TRUE(parse(mapToDxf({"0RA,0,0,0,0,10,0,,255", "0TA,c,0,0,0,0,90,255"}).text())
                  .records["ENTITIES"]
                  .empty());
}

TEST(Dxf, NamedPointsTransitionsAndProblems) {
  std::vector<TMapProblem> problems;
  const TDxfDrawing d =
      mapToDxf({"PN,A,R,6,255", "1,A,100,200", "2,b,300,400", "PN,A,R,6,255", "BN,a,B,0",
                "BU,A,B,0,0,2", "TN,A,2.5,32768", "B,1,x,3,4,0", "0RS,0,0,0,0,80,0,-400,0", "xx,1"},
               kDefaultMapLayer, &problems);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].line, 7u);
  const Parsed p = parse(d.text());
  ASSERT_EQ(ofType(p, "ENTITIES", "POINT").size(), 1u);  // the first PN comes before A exists
  const auto lines = ofType(p, "ENTITIES", "LINE");
  // BN finds A through "a", so point names are matched regardless of letter case. The B line with
  // the bad field is the one missing.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].get(20), "102.0000");  // "BU" moves both ends 2 m north
  EXPECT_EQ(ofType(p, "ENTITIES", "TEXT")[0].get(62), "3");
  const auto poly = ofType(p, "ENTITIES", "POLYLINE");
  ASSERT_EQ(poly.size(), 1u);
  const auto vertices = ofType(p, "ENTITIES", "VERTEX");
  // The transition is written as a polyline of vertices, and its last vertex is compared with
  // elementPoint's end, swapping survey x and y into drawing Y and X.
  ASSERT_GE(vertices.size(), 17u);
  // The last vertex is the transition's end; a left turn lies west (negative drawing X).
  const tPointBear end = elementPoint(TgCommand::RS, {0, 0, 0}, 80, 80, 0, -400);
  EXPECT_NEAR(std::stod(vertices.back().get(10)), end.y, 1e-4);
  EXPECT_NEAR(std::stod(vertices.back().get(20)), end.x, 1e-4);
  EXPECT_LT(end.y, 0);
  // The view holds every entity.
  EXPECT_GE(d.viewHeight, 200);
}

TEST(Dxf, ChineseNamesAndTextsInTheCodePage) {
  // "中线" in GBK is D6 D0 CF DF; a character GBK cannot hold becomes its escape.
  EXPECT_EQ(utf8ToGbk("中线"), "\xD6\xD0\xCF\xDF");
  EXPECT_EQ(utf8ToGbk("K0+100"), "K0+100");
  // A three-byte UTF-8 character that GBK cannot hold is written as "\U+" with its code point, as
  // the expected text shows.
  EXPECT_EQ(utf8ToGbk("a\xE0\xB8\x81"
                      "b"),
            "a\\U+0E01b");
  const TDxfDrawing d = mapToDxf({"T,1,2,中线,3,0,,0"}, "中线层");
  const std::string bytes = d.fileBytes();
  EXPECT_NE(bytes.find("\n\xD6\xD0\xCF\xDF\n"), std::string::npos);
  // Both the text and the layer name are stored in GBK, and no UTF-8 byte sequence of the same
  // characters remains.
  EXPECT_NE(bytes.find("\n\xD6\xD0\xCF\xDF\xB2\xE3\n"), std::string::npos);  // 中线层
  EXPECT_EQ(bytes.find("中"), std::string::npos);
}

TEST(Dxf, GoldenFileOfASmallDrawing) {
  const std::string dir = std::string(KVT_TEST_DATA) + "/graphics/";
  const TDxfDrawing d = mapToDxf(readTextLines(dir + "small.tm"));
  std::ifstream f(dir + "small.dxf", std::ios::binary);
  ASSERT_TRUE(f) << "missing golden file";
  const std::string golden((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // A byte-for-byte comparison, so any change in layout, number format or encoding means small.dxf
  // must change with it.
  EXPECT_EQ(d.fileBytes(), golden);
}

#ifdef KVT_HAVE_DXFLIB
namespace {

// Collects what dxflib reports. ent() takes the layer and colour from the attributes current at
// the callback, and a and b are the first point's drawing X and Y.
struct DxflibReader : DL_CreationAdapter {
  std::map<std::string, std::string> variables;
  struct Layer {
    std::string name, ltype;
    int colour;
  };
  std::vector<Layer> layers;
  std::vector<std::string> ltypes;
  struct Ent {
    std::string kind, layer, text;
    int colour;
    double a = 0, b = 0, c = 0, d = 0, e = 0;
  };
  std::vector<Ent> ents;
  int vertices = 0;

  void setVariableString(const std::string& key, const std::string& value, int) override {
    variables[key] = value;
  }
  void addLayer(const DL_LayerData& l) override {
    layers.push_back({l.name, getAttributes().getLinetype(), getAttributes().getColor()});
  }
  void addLinetype(const DL_LinetypeData& l) override { ltypes.push_back(l.name); }
  void addPoint(const DL_PointData& p) override { ents.push_back(ent("POINT", p.x, p.y)); }
  void addLine(const DL_LineData& l) override {
    Ent e = ent("LINE", l.x1, l.y1);
    e.c = l.x2;
    e.d = l.y2;
    ents.push_back(e);
  }
  void addArc(const DL_ArcData& a) override {
    Ent e = ent("ARC", a.cx, a.cy);
    e.c = a.radius;
    e.d = a.angle1;
    e.e = a.angle2;
    ents.push_back(e);
  }
  void addText(const DL_TextData& t) override {
    Ent e = ent("TEXT", t.ipx, t.ipy);
    e.text = t.text;
    e.c = t.height;
    ents.push_back(e);
  }
  void addPolyline(const DL_PolylineData&) override { ents.push_back(ent("POLYLINE", 0, 0)); }
  void addVertex(const DL_VertexData&) override { ++vertices; }

  Ent ent(const char* kind, double a, double b) {
    return {kind, getAttributes().getLayer(), {}, getAttributes().getColor(), a, b};
  }
};

}  // namespace

TEST(Dxf, DxflibReadsLayersEntitiesColoursAndChineseText) {
  const fs::path file = fs::temp_directory_path() / "kvt_graphics_dxflib.dxf";
  const TDxfDrawing d = mapToDxf({"1,A,100,200", "2,B,300,400", "BN,A,B,255", "PN,B,R,6,16711680",
                                  "T,10,20,断面里程,2.5,32768,,0", "0TA,c,0,0,100,0,90,65535",
                                  "0RS,0,0,0,0,80,0,400,16711935"},
                                 "中线");
  writeFileAtomic(file.string(), d.fileBytes());
  DxflibReader r;
  DL_Dxf dxf;
  ASSERT_TRUE(dxf.in(file.string(), &r));
  fs::remove(file);
  EXPECT_EQ(r.variables["$DWGCODEPAGE"], "ANSI_936");
  EXPECT_EQ(r.variables["$ACADVER"], "AC1009");
  ASSERT_EQ(r.layers.size(), 1u);
  EXPECT_EQ(r.layers[0].name, "\xD6\xD0\xCF\xDF");
  EXPECT_EQ(r.layers[0].colour, 7);
  EXPECT_EQ(r.ltypes, (std::vector<std::string>{"Continuous"}));
  // Named points give no entity of their own. The order follows the input: the BN line, the PN
  // point, the text, the arc by centre and the transition's polyline. The screen colours 255,
  // 16711680, 32768, 65535 and 16711935 become 1, 5, 3, 2 and 6.
  ASSERT_EQ(r.ents.size(), 5u);
  const char* kinds[] = {"LINE", "POINT", "TEXT", "ARC", "POLYLINE"};
  const int colours[] = {1, 5, 3, 2, 6};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(r.ents[i].kind, kinds[i]);
    EXPECT_EQ(r.ents[i].colour, colours[i]) << kinds[i];
    EXPECT_EQ(r.ents[i].layer, "\xD6\xD0\xCF\xDF");
  }
  EXPECT_DOUBLE_EQ(r.ents[0].a, 200);  // drawing X = survey y
  EXPECT_DOUBLE_EQ(r.ents[0].b, 100);
  EXPECT_EQ(r.ents[2].text, utf8ToGbk("断面里程"));
  EXPECT_EQ(r.ents[2].text, "\xB6\xCF\xC3\xE6\xC0\xEF\xB3\xCC");
  EXPECT_DOUBLE_EQ(r.ents[3].d, 0);
  EXPECT_DOUBLE_EQ(r.ents[3].e, 90);
  EXPECT_EQ(r.vertices, 81);
}
#endif

TEST(CadSink, DxfSinkWritesTheFileThenStartsTheProgramWithArguments) {
  // A name with a space, a semicolon and "$(x)" must still reach the launcher as one argument.
  const fs::path file = fs::temp_directory_path() / "kvt sink test; $(x).dxf";
  TDxfCadSink sink("librecad", {"--no-splash"});
  std::string program;
  std::vector<std::string> args;
  // The launcher is replaced, so no program starts. It only records the program and arguments it
  // receives.
  sink.launcher = [&](const std::string& p, const std::vector<std::string>& a, std::string&) {
    program = p;
    args = a;
    return true;
  };
  std::string error;
  ASSERT_TRUE(sink.showDrawing(mapToDxf({"B,0,0,1,1,0"}), file.string(), error)) << error;
  EXPECT_EQ(program, "librecad");
  // The sink's own arguments come first and the written file's path comes last. The file starts
  // with the "0" of its first pair, so it was written before the launch.
  EXPECT_EQ(args, (std::vector<std::string>{"--no-splash", file.string()}));
  std::ifstream f(file, std::ios::binary);
  std::string first;
  std::getline(f, first);
  EXPECT_EQ(first, "0");
  fs::remove(file);
  // An empty drawing with an empty path fails.
  EXPECT_FALSE(sink.showDrawing(TDxfDrawing{}, "", error));
}

TEST(CadSink, RecordingSinkKeepsWhatItIsGiven) {
  // Keeps every drawing it is given. Setting failWith makes showDrawing fail and report that text
  // as the error.
  TRecordingCadSink sink;
  std::string error;
  EXPECT_TRUE(sink.showDrawing(mapToDxf({"B,0,0,1,1,0"}), "a.dxf", error));
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0].drawing.entities.size(), 1u);
  sink.failWith = "no CAD";
  EXPECT_FALSE(sink.showDrawing(TDxfDrawing{}, "b.dxf", error));
  EXPECT_EQ(error, "no CAD");
}

TEST(CadSink, ProgramArgumentsAreNeverParsedByAShell) {
  // touch creates exactly the file named by its argument; a shell would split or expand it.
  const fs::path dir = fs::temp_directory_path() / "kvt_launch_test";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path target = dir / "a b;touch x $(echo y)";
  std::string error;
  ASSERT_TRUE(launchProgram("touch", {target.string()}, error)) << error;
  // Polls for up to 500 × 10 ms = 5 s, since launchProgram returns before the started program has
  // finished.
  for (int i = 0; i < 500 && !fs::exists(target); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(fs::exists(target));
  // Exactly one entry: no file named x or y appeared, so nothing in the name was split or
  // expanded.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  fs::remove_all(dir);
  // A program that cannot be found fails with a message.
  EXPECT_FALSE(launchProgram("kvt-no-such-program-here", {}, error));
  EXPECT_FALSE(error.empty());
}
