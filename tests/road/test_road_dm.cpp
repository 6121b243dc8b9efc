/*
 * Tests the road data module from end to end. An intersection-point project is converted to an
 * element chain, queried for printed and continuous chainages and points, saved, reopened, and
 * queried again with the same results. A highway definition without break rows gets breaks named
 * after the chain of its typed start chainage. A project file that is cut short or missing throws
 * and leaves the existing tables unchanged. Further checks cover table captions, the project file
 * extension rule, and the element and profile files written beside a project.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "road/road_dm.h"
#include "storage/file_io.h"
#include "storage/table_xml.h"

#include "../scratch_dir.h"
#include "road_test_rows.h"

using namespace kvt;
using roadtest::jd;
using roadtest::twoCurves;

namespace {

// Three break rows: the chain starts at DK 5000, 5600 continues as DK 5550, and the line ends at
// 7800.
void fillProject(TroadDM& dm) {
  writeRoadJDRows(dm.ado_RoadJD, twoCurves());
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
}

}  // namespace

TEST(RoadDM, ConvertSaveAndOpen) {
  kvt::test::ScratchDir dir;
  TroadDM dm;
  fillProject(dm);
  EXPECT_EQ(dm.definitionPage(), TroadPage::jd);
  // The conversion must run on the page the data reports as its definition, here the
  // intersection-point page.
  const TtransformResult t = dm.transform_elmDef(dm.definitionPage());
  ASSERT_TRUE(t.ok);
  EXPECT_TRUE(dm.elemented);
  EXPECT_TRUE(dm.roadCanQuery());
  EXPECT_EQ(dm.ado_elm.storedRowCount(), 10);
  EXPECT_EQ(dm.ado_roadcal.storedRowCount(), 2);
  ASSERT_TRUE(dm.chnStack().ok);
  // The continuous range starts at K2 of the first break row.
  EXPECT_EQ(dm.inerChainageRange.first, 5000);
  // After the break at DK0+600 → DK0+550 the printed chainage runs 50 m behind.
  EXPECT_EQ(*dm.chainageOuter(5700), "DK5650.0000");
  // "5+650" means 5·1000 + 650 = 5650 printed, plus the 50 m shift after the break, giving 5700
  // continuous.
  EXPECT_NEAR(*dm.chainageIner("DK5+650"), 5700, 1e-9);
  const auto p = dm.chainPoint(5700, -2.5);
  ASSERT_TRUE(p);

  const std::string saved = dm.saveProject(dir.file("line.txt"));
  // The given .txt extension is replaced by .rd.
  EXPECT_EQ(saved, dir.file("line.rd"));
  TroadDM back;
  const TroadRun r = back.openProject(saved);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(back.CenterLineDefType, defRoadJD);
  EXPECT_EQ(back.ado_elm.storedRowCount(), 10);
  EXPECT_EQ(back.ado_roadcal.storedRowCount(), 2);
  const auto q = back.chainPoint(5700, -2.5);
  ASSERT_TRUE(q);
  // Exact equality: the reopened project must give bit-identical points.
  EXPECT_EQ(p->x, q->x);
  EXPECT_EQ(p->y, q->y);
  const TelmRows elm = readElmRows(back.ado_elm);
  // The printed chainage stored in the element row equals the one recomputed from the reopened
  // break rows.
  EXPECT_EQ(elm[4].chnOuter, chainageOuter(readChnRows(back.ADO_CHNdef), *elm[4].Chainage));
  // The inverse writes the scratch columns of the element table.
  const auto st = back.chainReverse({q->x, q->y});
  ASSERT_TRUE(st);
  EXPECT_NEAR(st->chainage, 5700, 1e-6);
  EXPECT_NEAR(st->signedOffset(), -2.5, 1e-6);
  bool someCandidate = false;
  // At least one element row must have its Se column filled by the reverse search.
  for (int i = 0; i < back.ado_elm.storedRowCount(); ++i) {
    const Value& se = back.ado_elm.storedValue(i, back.ado_elm.fieldIndex("Se"));
    if (!isNull(se)) someCandidate = true;
  }
  EXPECT_TRUE(someCandidate);
}

// A highway project without a break table: the breaks made for it carry the chain of the start
// chainage as typed, so the project opens again and printed chainages of that chain are found.
TEST(RoadDM, HighwayStartChainNamesTheBreaksMadeForIt) {
  for (const char* start : {"K10+000", "AK10+000", "DK10+000"}) {
    SCOPED_TRACE(start);
    // The chain is the text before the first '1', for example "AK10+000" gives "AK"; this relies
    // on every start here beginning its number with 1.
    const std::string chain = std::string(start).substr(0, std::string(start).find('1'));
    kvt::test::ScratchDir dir;
    TroadDM dm;
    // Start point, one curve of R 500 with 80 m transitions on both sides, and end point.
    ThwjdRows hw(3);
    const double xy[3][2] = {{0, 0}, {1000, 0}, {1500, 800}};
    for (int i = 0; i < 3; ++i) {
      hw[i].num = i + 1;
      hw[i].JDname = i == 0 ? "QD" : i == 1 ? "JD1" : "ZD";
      hw[i].JDX = xy[i][0];
      hw[i].JDY = xy[i][1];
    }
    hw[0].JDCOuter = start;
    hw[1].R = 500.0;
    hw[1].LS1 = hw[1].LS2 = 80.0;
    writeHwjdRows(dm.ADO_hwjd, hw);
    ASSERT_EQ(dm.definitionPage(), TroadPage::hwjd);
    ASSERT_TRUE(dm.transform_elmDef(dm.definitionPage()).ok);
    ASSERT_TRUE(dm.chnStack().ok);
    const TchnRows chn = readChnRows(dm.ADO_CHNdef);
    // The breaks made for the line are exactly two rows, and both carry the typed chain.
    ASSERT_EQ(chn.size(), 2u);
    EXPECT_EQ(chn[0].K2C, chain);
    EXPECT_EQ(chn[1].K2C, chain);
    EXPECT_EQ(*dm.chainageOuter(10100), chain + "10100.0000");
    TroadDM back;
    const TroadRun r = back.openProject(dm.saveProject(dir.file("hw.rd")));
    EXPECT_TRUE(r.ok) << (r.runInfo.empty() ? "" : r.runInfo[0]);
    // "10+100" means 10·1000 + 100 = 10100, the continuous chainage, since no break shifts it.
    const auto c = back.chainageIner(chain + "10+100");
    ASSERT_TRUE(c);
    EXPECT_NEAR(*c, 10100, 1e-9);
    EXPECT_TRUE(back.chainPoint(*c, 0));
  }
}

TEST(RoadDM, DamagedProjectLeavesTheTablesAsTheyWere) {
  kvt::test::ScratchDir dir;
  TroadDM dm;
  fillProject(dm);
  const std::string path = dm.saveProject(dir.file("a.rd"));
  const std::string bytes = readFileBytes(path);
  {
    std::ofstream f(dir.file("cut.rd"), std::ios::binary);
    // Half of the saved bytes, so the file ends in the middle of its content.
    f << bytes.substr(0, bytes.size() / 2);
  }
  TroadDM other;
  writeRoadJDRows(other.ado_RoadJD, {jd(1, "A", 0, 0), jd(2, "B", 100, 0)});
  // A damaged file throws rather than returning a failed run, and the two rows written before must
  // survive.
  EXPECT_ANY_THROW(other.openProject(dir.file("cut.rd")));
  EXPECT_EQ(other.ado_RoadJD.storedRowCount(), 2);
  EXPECT_ANY_THROW(other.openProject(dir.file("missing.rd")));
  EXPECT_EQ(other.ado_RoadJD.storedRowCount(), 2);
}

TEST(RoadDM, TablesHaveTheirHeadings) {
  TroadDM dm;
  EXPECT_EQ(dm.ado_elm.field("chainage").caption(), "连续里程");  // names without regard to case
  EXPECT_EQ(dm.ado_elm.field("b").caption(), "切线方位");
  EXPECT_EQ(dm.ADO_hwjd.field("TS").caption(), "第一缓曲起点T.S.");
  EXPECT_EQ(dm.ADO_CHNdef.field("num").caption(), "断链桩");
  EXPECT_EQ(dm.ado_RoadJD.field("L2").caption(), "第二缓曲");
  // The dot in the directory "b.c" is not an extension, so .rd is appended; an existing .RD is
  // written in lower case.
  EXPECT_EQ(roadProjectPath("a/b.c/line"), "a/b.c/line.rd");
  EXPECT_EQ(roadProjectPath("line.RD"), "line.rd");
}

TEST(RoadDM, ElementAndProfileFiles) {
  kvt::test::ScratchDir dir;
  TroadDM dm;
  fillProject(dm);
  ASSERT_TRUE(dm.transform_elmDef(TroadPage::jd).ok);
  const std::string p = dm.saveElem(dir.file("line"));
  EXPECT_EQ(p, dir.file("line.elm"));
  Table back = makeElementTable();
  // Loads into a fresh element table, so the comparison reads only what the .elm file holds.
  loadTableFile(p, back);
  EXPECT_EQ(back.storedRowCount(), dm.ado_elm.storedRowCount());
  const TelmRows a = readElmRows(dm.ado_elm), b = readElmRows(back);
  EXPECT_EQ(*a[5].X, *b[5].X);
  EXPECT_EQ(a[5].linetype, b[5].linetype);
  // saveSlope replaces the .xyz extension with .i.
  EXPECT_EQ(dm.saveSlope(dir.file("line.xyz")), dir.file("line.i"));
}
