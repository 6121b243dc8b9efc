// The section drawing: layers, entities and texts, read back by ezdxf; the arrangement of
// several sections.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "../scratch_dir.h"
#include "foundations/numtext.h"
#include "foundations/text_file.h"
#include "tunnel/tp_drawing.h"

namespace kvt {
namespace {

std::string python() {
  return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

// Reads the example horseshoe project and its survey text through decomposeSurvey; the tests below
// rely on it giving four compared sections, the third measured anticlockwise.
std::vector<TsectionResult> exampleSections() {
  Ttpdm dm;
  dm.openProject(std::string(KVT_SOURCE_DIR) + "/examples/tunnel/horseshoe.tp");
  TinputErrors errors;
  auto r = dm.decomposeSurvey(
      readTextLines(std::string(KVT_SOURCE_DIR) + "/examples/tunnel/horseshoe.txt"), {}, errors);
  // EXPECT rather than ASSERT, because gtest's fatal assertions only compile in functions
  // returning void.
  EXPECT_TRUE(errors.empty());
  return r;
}

TEST(SectionDrawing, ArrangementRunsAlongRowsThenDown) {
  TtpOutputOptions o;
  o.eachOnes = 3;
  TtpArrangement a;
  std::vector<std::pair<double, double>> seen;
  // With eachOnes 3 and the default row grouping, each advance moves dS 20 to the right until
  // three sections fill a row, then resets dS to 0 and steps dH 20 down: (0,0), (20,0), (40,0),
  // (0,-20).
  for (int k = 0; k < 5; ++k) {
    seen.push_back({a.dS, a.dH});
    a.advance(o);
  }
  const std::vector<std::pair<double, double>> rows{{0, 0}, {20, 0}, {40, 0}, {0, -20}, {20, -20}};
  EXPECT_EQ(seen, rows);
  // Column grouping swaps the roles: three sections go down 20 apart, then the next column starts
  // 20 to the right at dH 0.
  o.groupType = false;
  TtpArrangement c;
  seen.clear();
  for (int k = 0; k < 4; ++k) {
    seen.push_back({c.dS, c.dH});
    c.advance(o);
  }
  const std::vector<std::pair<double, double>> cols{{0, 0}, {0, -20}, {0, -40}, {20, 0}};
  EXPECT_EQ(seen, cols);
}

TEST(SectionDrawing, SeveralSectionsReadBackByEzdxf) {
  const std::vector<TsectionResult> sections = exampleSections();
  ASSERT_EQ(sections.size(), 4u);
  for (const auto& s : sections) ASSERT_TRUE(s.compared) << s.name;
  TtpOutputOptions o;
  o.eachOnes = 2;
  o.SurveyGroup = "第一测量队";
  const TDxfDrawing d = sectionsDrawing(sections, o);
  test::ScratchDir dir;
  const std::string dxf = dir.file("sections.dxf"), want = dir.file("want.txt");
  // Binary mode, so the DXF bytes reach the file without newline translation.
  std::ofstream(dxf, std::ios::binary) << d.fileBytes();
  {
    // The Python script checks the written DXF against these lines: layer names, entity counts per
    // layer and kind, exact texts, arc midpoints and the first polyline vertex.
    std::ofstream w(want);
    w << "layers,实测线,设计线,超欠值,图框\n";
    w << "count,实测线,POLYLINE,4\n";
    w << "count,设计线,LINE,8\n";  // two walls a section
    w << "count,设计线,ARC,4\n";
    w << "count,图框,LINE,16\n";
    w << "text,超欠值,断面里程:DK5+650\n";
    w << "text,超欠值,隧道断面测量\n";
    w << "text,超欠值,超挖面积:" << fmtNum(20, 4, sections[0].areas.over) << "平方米\n";
    w << "text,图框,测量单位:第一测量队\n";
    // The arcs' middles at the crown, 7.5 m above the design elevation, in the arrangement:
    // two a row, 20 m apart, rows 20 m down.
    w << "arcmid,0,7.5\narcmid,20,7.5\narcmid,0,-12.5\narcmid,20,-12.5\n";
    // The third section (DK5+750) was measured anticlockwise: drawn from its left wall foot.
    TsurveyPoints p = sections[2].points;
    // Sorting by num puts point 1 first, the point the polyline is expected to start from.
    sortByNum(p);
    // The third section is the first of the second row, so its vertex is its H above the design
    // elevation, shifted 20 down, with S unshifted.
    w << "polyline," << p.size() << "," << fmtNum(20, 6, p.front().S) << ","
      << fmtNum(20, 6, p.front().H - *sections[2].elevation - 20) << "\n";
  }
  // The stored first point lies left of the axis, the side an anticlockwise survey starts from.
  EXPECT_LT(sections[2].points.front().S, 0);
  // Skips rather than fails when the shell cannot find the interpreter.
  if (std::system(("command -v " + python() + " >/dev/null 2>&1").c_str()) != 0)
    GTEST_SKIP() << "no python3";
  const int rc = std::system((python() + " '" + std::string(KVT_SOURCE_DIR) +
                              "/tests/tunnel/dxf_readback.py' '" + dxf + "' '" + want + "'")
                                 .c_str());
  // std::system returns a wait status; on POSIX the script's exit code 77, its report that ezdxf
  // is missing, shows up as 77 * 256.
  if (rc == 77 * 256) GTEST_SKIP() << "ezdxf not installed";
  EXPECT_EQ(rc, 0);
}

TEST(SectionDrawing, ValueTextsAtTheExtremesAndEveryKthPoint) {
  const std::vector<TsectionResult> sections = exampleSections();
  TtpOutputOptions o;
  // Every fifth point by num gets a value text, besides the extremes.
  o.seperate = 5;
  TDxfDrawing d;
  addSectionLayers(d, o);
  addSectionDrawing(d, sections[0], o, {});
  TsurveyPoints p = sections[0].points;
  sortByNum(p);
  std::vector<std::string> want;
  double lo = 1e9, hi = -1e9;
  for (const auto& q : p) {
    lo = std::min(lo, *q.a);
    hi = std::max(hi, *q.a);
  }
  int values = 0;
  for (const auto& e : d.entities)
    if (e.kind == TDxfEntity::kText && e.layer == kLayerValues && e.rotation != 0) ++values;
  int expected = 0;
  bool sawLo = false, sawHi = false;
  for (std::size_t i = 0; i < p.size(); ++i) {
    // Only the first point reaching each extreme counts, so ties add no labels; a point that is
    // both an extreme and a fifth point counts once.
    const bool isLo = !sawLo && *p[i].a == lo, isHi = !sawHi && *p[i].a == hi;
    sawLo = sawLo || isLo;
    sawHi = sawHi || isHi;
    if (isLo || isHi || (i + 1) % 5 == 0) ++expected;
  }
  EXPECT_EQ(values, expected);
}

TEST(SectionDrawing, LineTypesFromTheChosenFileOrBuiltIn) {
  TtpOutputOptions o;
  o.surveyLinetypeCAD = "border";  // a name read from a line-type file, any letter case
  o.designLinetypeCAD = "实线";
  // Each definition is a "*NAME,description" header followed by an "A," element line; the BORDER
  // pattern has six elements.
  o.lineTypeFile = {";; a line-type file", "*BORDER,Border __ __ . __ __ .",
                    "A,.5,-.25,.5,-.25,0,-.25", "*CONTINUOUS,Solid from the file", "A,"};
  TDxfDrawing d;
  addSectionLayers(d, o);
  auto find = [&](const std::string& name) {
    for (const TDxfLtype& l : d.ltypes)
      if (l.name == name) return l;
    return TDxfLtype{};
  };
  // The record keeps the name as the setting spells it, lower case, though the file's header is
  // upper case.
  EXPECT_EQ(find("border").description, "Border __ __ . __ __ .");
  EXPECT_EQ(find("border").elements.size(), 6u);
  // The solid design line "实线" maps to Continuous, whose description comes from the file when the
  // file defines it.
  EXPECT_EQ(find("Continuous").description, "Solid from the file");
  // Without the file the built-in definitions serve; a name they lack gets no record.
  o.lineTypeFile.clear();
  o.surveyLinetypeCAD = "点线";
  TDxfDrawing b;
  addSectionLayers(b, o);
  // Two records: the design line's first, then "DOT" for the survey line's "点线".
  ASSERT_EQ(b.ltypes.size(), 2u);
  EXPECT_EQ(b.ltypes[1].name, "DOT");
}

}  // namespace
}  // namespace kvt
