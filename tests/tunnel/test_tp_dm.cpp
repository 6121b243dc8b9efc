// The tunnel data module on the example project: placing sections on the centre line, the
// design section by chainage, the project file.
#include <gtest/gtest.h>

#include <cmath>

#include "../scratch_dir.h"
#include "foundations/text_file.h"
#include "storage/project_file.h"
#include "storage/table_xml.h"
#include "tunnel/tp_dm.h"

namespace kvt {
namespace {

const std::string kExamples = std::string(KVT_SOURCE_DIR) + "/examples/tunnel/";

std::vector<std::string> exampleLines() { return readTextLines(kExamples + "horseshoe.txt"); }

TEST(TunnelDataModule, SectionsArePlacedByTheirChainageOrTheirPoints) {
  Ttpdm dm;
  dm.openProject(kExamples + "horseshoe.tp");
  const std::vector<std::string> lines = exampleLines();
  TinputErrors errors;
  const auto all = dm.decomposeSurvey(lines, {}, errors);
  ASSERT_EQ(all.size(), 4u);
  EXPECT_NEAR(all[0].chainage, 5700.0, 1e-9);  // DK5+650 after the break DK5+600 = DK5+550
  // The same points without their header: the chainage from their mean position.
  std::vector<std::string> bare(lines.begin() + 1, lines.begin() + 26);
  const auto star = dm.decomposeSurvey(bare, {}, errors);
  ASSERT_EQ(star.size(), 1u);
  ASSERT_TRUE(star[0].compared) << star[0].message;
  EXPECT_NEAR(star[0].chainage, 5700.0, 0.05);
  EXPECT_NEAR(star[0].areas.over, all[0].areas.over, 2e-3);
  EXPECT_TRUE(errors.empty());
}

TEST(TunnelDataModule, ValuesAreTheWaveTheExampleWasMadeWith) {
  // make_sections.py moved the k-th design point of section i outwards by
  // d = 0.12·sin(0.9·k + i) − 0.03 m and wrote coordinates to 0.1 mm; DK5+750 anticlockwise.
  Ttpdm dm;
  dm.openProject(kExamples + "horseshoe.tp");
  TinputErrors errors;
  const auto all = dm.decomposeSurvey(exampleLines(), {}, errors);
  ASSERT_EQ(all.size(), 4u);
  for (std::size_t i = 0; i < all.size(); ++i) {
    ASSERT_TRUE(all[i].compared) << all[i].name;
    EXPECT_EQ(all[i].turned, i == 2) << all[i].name;
    TsurveyPoints p = all[i].points;
    sortByNum(p);
    ASSERT_EQ(p.size(), 25u);
    for (std::size_t k = 0; k < p.size(); ++k) {
      const double d =
          0.12 * std::sin(0.9 * static_cast<double>(k) + static_cast<double>(i)) - 0.03;
      EXPECT_NEAR(*p[k].a, -d, 2e-4) << all[i].name << " point " << k + 1;
    }
    EXPECT_LT(all[i].areas.over, 0);
    EXPECT_GT(all[i].areas.under, 0);
  }
}

TEST(TunnelDataModule, UnplacedSectionsAreMarkedNotComputed) {
  Ttpdm dm;
  dm.openProject(kExamples + "horseshoe.tp");
  std::vector<std::string> lines = exampleLines();
  struct Case {
    const char* header;
  } cases[] = {{"0,0,0,0,CHA-DK9+000"},   // beyond the end of the line
               {"0,0,0,0,CHA-DK4+000"},   // before its start
               {"0,0,0,0,CHA-XK5+650"},   // a chain the road does not have
               {"0,0,0,0,CHA-rubbish"}};  // not a chainage
  for (const Case& c : cases) {
    lines[0] = c.header;
    TinputErrors errors;
    const auto r = dm.decomposeSurvey({lines.begin(), lines.begin() + 26}, {}, errors);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_FALSE(r[0].placed) << c.header;
    EXPECT_FALSE(r[0].compared) << c.header;
    EXPECT_NE(r[0].message.find("不在线路中线上"), std::string::npos) << c.header;
  }
  // Points far from the line have no chainage either.
  std::vector<std::string> far{"1,0,0,100", "2,1,1,105", "3,2,2,100"};
  TinputErrors errors;
  const auto r = dm.decomposeSurvey(far, {}, errors);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_FALSE(r[0].compared);
}

TEST(TunnelDataModule, IndependentSectionsNeedNoCentreLine) {
  Ttpdm dm;
  dm.openProject(kExamples + "horseshoe.tp");
  TanalyseOptions o;
  o.independent = true;
  o.directDesign = true;
  // A measured half circle of R 5.2 in its own plane; the design section placed at 0.
  std::vector<std::string> lines{"0,,,,CHA-A1"};
  for (int k = 0; k <= 18; ++k) {
    const double az = (270 + 10.0 * k) * std::acos(-1.0) / 180;
    lines.push_back(std::to_string(k + 1) + "," + std::to_string(100.0) + "," +
                    std::to_string(200.0 + 5.2 * std::sin(az)) + "," +
                    std::to_string(2 + 5.2 * std::cos(az)));
  }
  TinputErrors errors;
  const auto r = dm.decomposeSurvey(lines, o, errors);
  ASSERT_EQ(r.size(), 1u);
  ASSERT_TRUE(r[0].compared) << r[0].message;
  EXPECT_EQ(r[0].name, "独立断面A1");
  EXPECT_DOUBLE_EQ(r[0].chainage, -1.0);
  // Every point 0.3 m inside the arc of R 5.5 about (2, 0): under-break.
  for (const TsurveyPoint& p : r[0].points) EXPECT_NEAR(*p.a, 0.3, 1e-3);
}

TEST(TunnelDataModule, ProjectRoundTripAndFailedOpenKeepsTheTables) {
  test::ScratchDir dir;
  Ttpdm dm;
  dm.openProject(kExamples + "horseshoe.tp");
  const std::string path = dm.saveProject(dir.file("copy"));
  EXPECT_EQ(path, dir.file("copy.tp"));
  Ttpdm back;
  back.openProject(path);
  EXPECT_EQ(back.ado_elm.storedRowCount(), dm.ado_elm.storedRowCount());
  EXPECT_EQ(back.ADO_designprofile.storedRowCount(), 4);
  EXPECT_EQ(readRangeRows(back.ADO_g).at(0).filename, "horseshoe.DES");
  // A road project is not a tunnel project: refused, nothing changed.
  EXPECT_THROW(back.openProject(std::string(KVT_SOURCE_DIR) + "/examples/road/two_curves.rd"),
               ProjectError);
  EXPECT_EQ(back.ADO_designprofile.storedRowCount(), 4);
}

TEST(TunnelDataModule, ChosenDesignSectionReplacesTheRangeTable) {
  // "指定设计断面": a semicircle of R 5 about (H 0, S 0) saved beside the project is used for a
  // section whatever its chainage, placed at the elevation given.
  test::ScratchDir dir;
  TdesignRows circle{{1, "P", 0, -5}, {2, "R", 0, 0, 0, 180}};
  Table t = makeDesignTable();
  writeDesignRows(t, circle);
  saveTableFile(t, dir.file("circle.DES"));
  writeFileAtomic(dir.file("notes.DES"), "this is not a table\n");
  Ttpdm dm;
  dm.openProject(kExamples + "horseshoe.tp");
  dm.despath = dir.str();
  const double elevation = 100.0;
  // Points on rays from the centre at the radius r: value 5 − r.
  struct P {
    double deg, r;
  } pts[] = {{-80, 5.1}, {-30, 4.9}, {0, 5.2}, {45, 5.0}, {80, 4.75}};
  TsurveyPoints points;
  int num = 0;
  for (const P& p : pts) {
    const double az = p.deg * std::acos(-1.0) / 180;
    TsurveyPoint q;
    q.num = ++num;
    q.S = p.r * std::sin(az);
    q.H = elevation + p.r * std::cos(az);
    points.push_back(q);
  }
  TanalyseOptions o;
  const auto ranged = dm.compareProfile(points, "DK5+650", elevation, o);
  ASSERT_TRUE(ranged.compared) << ranged.message;
  o.chosenDesign = "circle.DES";
  for (const char* name : {"DK5+650", "rubbish"}) {  // placed or not: the chosen file decides
    const auto r = dm.compareProfile(points, name, elevation, o);
    ASSERT_TRUE(r.compared) << name << ": " << r.message;
    EXPECT_EQ(r.designFile, dir.file("circle.DES"));
    ASSERT_EQ(r.points.size(), std::size(pts));
    for (std::size_t k = 0; k < r.points.size(); ++k)
      EXPECT_NEAR(*r.points[k].a, 5 - pts[k].r, 1e-4) << name << " point " << k + 1;
    EXPECT_NEAR(r.values.maxOver, -0.2, 1e-4);
    EXPECT_NE(r.values.maxOver, ranged.values.maxOver);
  }
  // An absolute name is taken as it is; a missing file or one that is no design table leaves
  // the section uncompared with "没找到设计断面".
  o.chosenDesign = dir.file("circle.DES");
  EXPECT_TRUE(dm.compareProfile(points, "rubbish", elevation, o).compared);
  for (const char* bad : {"missing.DES", "notes.DES", "   "}) {
    o.chosenDesign = bad;
    const auto r = dm.compareProfile(points, "DK5+650", elevation, o);
    EXPECT_FALSE(r.compared) << bad;
    EXPECT_EQ(r.message, kNoDesignSection) << bad;
  }
}

}  // namespace
}  // namespace kvt
