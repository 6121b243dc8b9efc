// What the window and the map show of a section: the screen line types and colours the settings
// give, and a section as text-graphics lines, read back through the map's own DXF conversion.
#include <gtest/gtest.h>

#include <cmath>

#include "foundations/numtext.h"
#include "foundations/text_file.h"
#include "graphics/cad_map.h"
#include "tunnel/tp_tables.h"

namespace kvt {
namespace {

// Each setting of the page "设置" and what the section pictures use of it: the line-type
// positions "实线", "虚线", "点线", "点划线", "双点划线" and the screen colours the list "红",
// "黄", "绿", "青", "蓝", "品红", "黑" gives (255, 65535, 32768, 8388608, 16711680, 16711935, 0).
TEST(ScreenLines, EachSettingReachesThePicture) {
  const TscreenLines d = screenLines(TtpSettings{});
  EXPECT_EQ(d.designLinetype, 0);  // 实线
  EXPECT_EQ(d.surveyLinetype, 2);  // 点线
  EXPECT_EQ(d.designColour, 255u);
  EXPECT_EQ(d.surveyColour, 0u);
  struct Row {
    int TtpSettings::*field;
    int value;
    int TscreenLines::*type;
    std::uint32_t TscreenLines::*colour;
    std::int64_t expected;
  };
  const Row rows[] = {
      {&TtpSettings::designLinetype, 3, &TscreenLines::designLinetype, nullptr, 3},
      {&TtpSettings::designLinetype, 4, &TscreenLines::designLinetype, nullptr, 4},
      {&TtpSettings::surveyLinetype, 1, &TscreenLines::surveyLinetype, nullptr, 1},
      {&TtpSettings::surveyLinetype, 9, &TscreenLines::surveyLinetype, nullptr, 2},  // default
      {&TtpSettings::designLineColor, 1, nullptr, &TscreenLines::designColour, 65535},
      {&TtpSettings::designLineColor, 2, nullptr, &TscreenLines::designColour, 32768},
      {&TtpSettings::designLineColor, 3, nullptr, &TscreenLines::designColour, 8388608},
      {&TtpSettings::designLineColor, 7, nullptr, &TscreenLines::designColour, 255},  // default
      {&TtpSettings::surveyLineColor, 4, nullptr, &TscreenLines::surveyColour, 16711680},
      {&TtpSettings::surveyLineColor, 5, nullptr, &TscreenLines::surveyColour, 16711935},
      {&TtpSettings::surveyLineColor, 0, nullptr, &TscreenLines::surveyColour, 255},
      {&TtpSettings::surveyLineColor, -1, nullptr, &TscreenLines::surveyColour, 0},  // default
  };
  for (const Row& r : rows) {
    TtpSettings s;
    s.*r.field = r.value;
    const TscreenLines l = screenLines(s);
    const std::int64_t got = r.type ? l.*r.type : static_cast<std::int64_t>(l.*r.colour);
    EXPECT_EQ(got, r.expected) << "value " << r.value;
  }
}

// The arc of a DXF drawing passes direction `deg` (counter-clockwise from its start angle).
bool arcPasses(const TDxfEntity& e, double deg) {
  auto norm = [](double a) { return a - 360 * std::floor(a / 360); };
  return norm(deg - e.startAngle) <= norm(e.endAngle - e.startAngle) + 1e-9;
}

TEST(SectionMapLines, ASemicircleAndItsPointsReadBackAsTheyAreInTheSection) {
  // A semicircle of R 5 about (H 0, S 0) from S −5 over the crown to S 5, and three measured
  // points outside it.
  TsectionResult r;
  r.name = "DK5+100";
  r.design = {{1, "P", 0, -5}, {2, "R", 0, 0, 0, 180}};
  buildDesignSection(r.design, kNoElevation);
  r.points = {{1, 0, 0, 0, -5.2, -0.2}, {2, 0, 0, 5.1, 0, -0.1}, {3, 0, 0, 0, 5.3, -0.3}};
  r.elevation = 0.0;
  TscreenLines look;
  look.designColour = 16711680;  // blue
  const std::vector<std::string> lines = sectionMapLines(r, look, 5);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "MAXVALUVES,5.1000,5.3000,0.0000,-5.2000");
  const TDxfDrawing d = mapToDxf(lines);
  int arcs = 0, surveyLines = 0, redLines = 0, values = 0;
  for (const TDxfEntity& e : d.entities) {
    if (e.kind == TDxfEntity::kArc) {
      ++arcs;
      // Drawing X = S, Y = H: centre, radius, and the arc over the crown (90°), not under it.
      EXPECT_NEAR(e.p1.X, 0, 1e-9);
      EXPECT_NEAR(e.p1.Y, 0, 1e-9);
      EXPECT_NEAR(e.radius, 5, 1e-9);
      EXPECT_TRUE(arcPasses(e, 90));
      EXPECT_FALSE(arcPasses(e, 270));
      EXPECT_EQ(e.colour, 5);  // blue
    } else if (e.kind == TDxfEntity::kLine && e.colour == 8) {
      // The measured line, black, from point to point in `num` order.
      const TsurveyPoint& a = r.points[static_cast<std::size_t>(surveyLines)];
      const TsurveyPoint& b = r.points[static_cast<std::size_t>(surveyLines) + 1];
      EXPECT_NEAR(e.p1.X, a.S, 1e-9);
      EXPECT_NEAR(e.p1.Y, a.H, 1e-9);
      EXPECT_NEAR(e.p2.X, b.S, 1e-9);
      EXPECT_NEAR(e.p2.Y, b.H, 1e-9);
      ++surveyLines;
    } else if (e.kind == TDxfEntity::kLine && e.colour == 1) {
      ++redLines;  // the axes
    } else if (e.kind == TDxfEntity::kText && (e.text == "-0.300" || e.text == "-0.100")) {
      ++values;
    } else if (e.kind == TDxfEntity::kText) {
      EXPECT_EQ(e.text, "断面里程:DK5+100");
    }
  }
  EXPECT_EQ(arcs, 1);
  EXPECT_EQ(surveyLines, 2);
  EXPECT_EQ(redLines, 2);
  EXPECT_EQ(values, 2);  // the smallest and the largest value, none of every fifth
  // The design alone (the design page) has no axes and no values.
  TsectionResult alone;
  alone.design = r.design;
  const TDxfDrawing da = mapToDxf(sectionMapLines(alone, look));
  ASSERT_EQ(da.entities.size(), 1u);
  EXPECT_EQ(da.entities[0].kind, TDxfEntity::kArc);
  EXPECT_TRUE(sectionMapLines(TsectionResult{}, look).empty());
}

TEST(SectionSummary, TheRowsOfTheExampleAreWhatTheWindowAndKvtcShow) {
  Ttpdm dm;
  dm.openProject(std::string(KVT_SOURCE_DIR) + "/examples/tunnel/horseshoe.tp");
  TinputErrors errors;
  std::vector<TsectionResult> sections = dm.decomposeSurvey(
      readTextLines(std::string(KVT_SOURCE_DIR) + "/examples/tunnel/horseshoe.txt"), {}, errors);
  ASSERT_EQ(sections.size(), 4u);
  // An unplaced section has no row; a section without areas has empty area fields.
  sections[1].compared = false;
  sections[2].areas.computed = false;
  Table t = makeSummaryTable();
  writeSummaryRows(t, sections);
  ASSERT_EQ(t.rowCount(), 3);
  EXPECT_EQ(t.cellText(0, 0), "DK5+650");
  EXPECT_NEAR(std::get<double>(t.cell(0, t.fieldIndex("under"))), sections[0].areas.under, 0);
  EXPECT_TRUE(isNull(t.cell(1, t.fieldIndex("over"))));
  const std::vector<std::string> f = summaryFields(sectionSummary(sections[2]));
  EXPECT_EQ(f[0], sections[2].name);
  EXPECT_EQ(f[1], "");
  EXPECT_EQ(f[3], fmtNum(20, 3, sections[2].values.maxOver));
  EXPECT_EQ(summaryFields(sectionSummary(sections[0]))[2], "1.2004");
}

}  // namespace
}  // namespace kvt
