// The data module of the breakthrough window: network file, portal choices, centre line,
// traverse table and the report.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

#include <pugixml.hpp>

#include "adjust/precision.h"
#include "breakthrough/tte_dm.h"
#include "foundations/angles.h"
#include "road/road_dm.h"
#include "storage/net_result_file.h"
#include "../scratch_dir.h"
#include "test_rows.h"

using namespace kvt;

namespace {

// At the name length limit: the refused file below sets a name length of 25, one more than this.
const std::string kLongName = "ABCDEFGHIJKLMNOPQRSTUVWX";  // 24 characters

// Five points with a diagonal-dominant covariance (m²).
std::string netBytes() {
  const std::vector<std::string> names{"A", "A2", "B", "B2", kLongName};
  const std::vector<coor_2> coords{{0, 0}, {-500, 300}, {3000, 800}, {3500, 1200}, {10, 10}};
  twoarray Q(10, 10);
  // Each diagonal term (4e-6 m² or more, about 2 mm) outweighs the sum of its row's off-diagonal
  // terms (at most 1e-7·(1/2+…+1/10) ≈ 1.9e-7), so Q is positive definite.
  for (int i = 0; i < 10; ++i)
    for (int j = 0; j < 10; ++j) Q[i][j] = i == j ? 4e-6 + 1e-7 * i : 1e-7 / (1 + i + j);
  std::string bytes, error;
  EXPECT_TRUE(netResultBytes(names, 1.0, Q, coords, bytes, error)) << error;
  return bytes;
}

TEST(TTTEdm, NetworkFileAndPortalChoices) {
  TTTEdm dm;
  TinputError err;
  ASSERT_TRUE(dm.loadNetBytes(netBytes(), "net.bin", err)) << err.text;
  ASSERT_EQ(dm.outerPnts.size(), 5u);
  EXPECT_EQ(dm.outerPnts[4], kLongName);                    // 24 characters survive
  // "a" picks the point stored as "A".
  EXPECT_TRUE(dm.choosePoint(TportalRole::entrance, "a"));  // letter case ignored
  EXPECT_TRUE(dm.choosePoint(TportalRole::entranceBack, "A2"));
  EXPECT_TRUE(dm.choosePoint(TportalRole::exit, "B"));
  EXPECT_FALSE(dm.choosePoint(TportalRole::exitBack, "nope"));
  // The refused exit backsight leaves that role unset.
  EXPECT_FALSE(dm.jCoor1);
  dm.setBreakthrough(coor_2{1500, 300});
  EXPECT_FALSE(dm.rigorous(0.0));  // needs all four points
  EXPECT_TRUE(dm.choosePoint(TportalRole::exitBack, "B2"));
  const auto r = dm.rigorous(0.0);
  ASSERT_TRUE(r);
  EXPECT_GT(r->My, 0.0);

  // From A (0, 0) to the breakthrough point (1500, 300) is √(1500² + 300²) ≈ 1529.7 m; the
  // backsight line A to A2 is √(500² + 300²) ≈ 583.1 m.
  const auto g = dm.portalGeometry(false);
  ASSERT_TRUE(g.toBreakthrough && g.backLength && g.orientError);
  EXPECT_NEAR(g.toBreakthrough->distance, std::hypot(1500.0, 300.0), 1e-9);
  EXPECT_NEAR(*g.backLength, std::hypot(500.0, 300.0), 1e-9);
  // The orientation error is the azimuth error of the line between network points 0 and 1, taken
  // from the same covariance.
  EXPECT_NEAR(*g.orientError, lineErrors(dm.outerQxx, 0, 1, 1.0, {0, 0}, {-500, 300}).azimuth,
              1e-12);
  EXPECT_GT(*g.orientError, 0.0);

  // A refused file changes nothing: points, covariance and the choices stay.
  const std::string good = netBytes();
  std::string badName = good;
  badName[4] = 25;  // a name length above 24
  std::string hugeN = good;
  hugeN[3] = 0x10;  // n far beyond the file's size
  // Four corrupt inputs: a cut-off tail, a name over the limit, a point count beyond the data, and
  // a two-byte stub.
  for (const std::string& bad :
       {good.substr(0, good.size() - 5), badName, hugeN, std::string("\x01\x00", 2)}) {
    TinputError e;
    EXPECT_FALSE(dm.loadNetBytes(bad, "bad.bin", e));
    // rfind at position 0 returns 0 only when the error text begins with kNetFileReadError.
    EXPECT_EQ(e.text.rfind(kNetFileReadError, 0), 0u) << e.text;
    EXPECT_EQ(dm.outerPnts.size(), 5u);
    // The four portal choices made above survive each refusal.
    EXPECT_TRUE(dm.iCoor0 && dm.iCoor1 && dm.jCoor0 && dm.jCoor1);
  }
  // A new network resets the choices: a point of the old network is not taken for granted.
  ASSERT_TRUE(dm.loadNetBytes(good, "net.bin", err));
  EXPECT_FALSE(dm.iCoor0 || dm.iCoor1 || dm.jCoor0 || dm.jCoor1);
  EXPECT_FALSE(dm.rigorous(0.0));
  EXPECT_TRUE(dm.gtCoor);  // the typed breakthrough point stays
}

TEST(TTTEdm, NetworkFileFromDiskAndMissingFile) {
  test::ScratchDir dir;
  std::string error;
  TTTEdm dm;
  TinputError err;
  // A missing file reports the same error prefix as a corrupt one.
  EXPECT_FALSE(dm.loadNet(dir.file("none.bin"), err));
  EXPECT_EQ(err.text.rfind(kNetFileReadError, 0), 0u);
  // The temporary stream is flushed and closed at the end of this statement, before loadNet reads
  // the file.
  std::ofstream(dir.file("net.bin"), std::ios::binary) << netBytes();
  ASSERT_TRUE(dm.loadNet(dir.file("net.bin"), err)) << err.text;
  // Index 3 is B2 at (3500, 1200).
  EXPECT_EQ(dm.outerCoors[3].x, 3500);
}

// Saves the test centre line as a road project; the returned string is used as the project's path
// by loadRoad.
std::string saveRoad(const test::ScratchDir& dir) {
  TroadDM road;
  TroadTables t = road.tables();
  t.elm = brktest::line();
  road.setTables(t);
  return road.saveProject(dir.file("line.rd"));
}

TEST(TTTEdm, CentreLineQueryAndTraverse) {
  test::ScratchDir dir;
  const std::string rd = saveRoad(dir);
  TTTEdm dm;
  std::string error;
  ASSERT_TRUE(dm.loadRoad(rd, error)) << error;
  // Arguments are breakthrough, entrance, exit chainages; the lengths follow as 1200 − 0 = 1200,
  // 2600 − 1200 = 1400 and 2600 − 0 = 2600.
  const auto q = dm.query("1200", "0", "2600", error);
  ASSERT_TRUE(q) << error;
  const auto c = chainPoint(brktest::line(), 1200, 0);
  EXPECT_NEAR(q->P.x, c->x, 1e-6);
  EXPECT_NEAR(q->P.y, c->y, 1e-6);
  EXPECT_NEAR(q->P.b, c->b + kPi / 2, 1e-9);  // the face across the tangent
  EXPECT_NEAR(*q->lenEntrance, 1200, 1e-9);
  EXPECT_NEAR(*q->lenExit, 1400, 1e-9);
  EXPECT_NEAR(*q->lenTotal, 2600, 1e-9);
  EXPECT_FALSE(dm.query("nonsense", "0", "2600", error));

  dm.setBreakthrough(coor_2{q->P.x, q->P.y});
  // Argument order here is entrance, breakthrough, exit, then the straight and curve leg lengths,
  // unlike query's order above.
  ASSERT_TRUE(dm.simulate("0", "1200", "2600", 400, 300, error)) << error;
  const int n = dm.ADO_GT.storedRowCount();
  const TinfluenceSums first = dm.influence(q->P.b);
  // Running it again starts from an empty table: the sums do not grow.
  ASSERT_TRUE(dm.simulate("0", "1200", "2600", 400, 300, error));
  EXPECT_EQ(dm.ADO_GT.storedRowCount(), n);
  const TinfluenceSums second = dm.influence(q->P.b);
  EXPECT_DOUBLE_EQ(first.sumRx2, second.sumRx2);
  EXPECT_DOUBLE_EQ(first.sumDy2, second.sumDy2);
  EXPECT_GT(first.sumRx2, 0.0);
  // A step of 0 is refused; the table is then empty rather than half filled.
  EXPECT_FALSE(dm.simulate("0", "1200", "2600", 0, 300, error));
  EXPECT_EQ(dm.ADO_GT.storedRowCount(), 0);

  // A project that cannot be read empties the centre line.
  EXPECT_FALSE(dm.loadRoad(dir.file("missing.rd"), error));
  EXPECT_FALSE(dm.hasRoad());
  EXPECT_FALSE(error.empty());
}

TEST(TTTEreport, ElementsAndTextsReadBack) {
  TTTEboxes b;
  // Markup characters and non-ASCII text test that the report escapes them and reads them back
  // unchanged.
  b.tunnelName = "新关<隧道>&\"1\"";
  b.entranceChn = "K0+000";
  b.X = "1234.5";
  b.alpha = "90.0";
  b.portalA = "A";
  b.backB = "B2";
  b.orientErrA = "0.812";
  b.My = "21.14";
  b.Mo = "21.14";
  b.Mi = "61.47";
  TTTEdm dm;
  // Rows are num, name, X, Y, L, D; the second row's D of 7 is checked after reading back.
  writeGtRows(dm.ADO_GT, {{1, "K0+000", 1, 2, 0.0, 3.0}, {2, "P", 4, 5, 6.0, 7.0}});
  test::ScratchDir dir;
  reportCN(b, dm.ADO_GT).saveToFile(dir.file("r.xml"));

  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(dir.file("r.xml").c_str()));
  const pugi::xml_node root = doc.document_element();
  EXPECT_STREQ(root.name(), "KVT隧道贯通预计");
  EXPECT_STREQ(root.attribute("version").value(), "1.0");
  auto text = [&](const char* path) {
    return std::string(root.first_element_by_path(path).text().get());
  };
  EXPECT_EQ(text("隧道概况/工程概况/隧道名称"), b.tunnelName);  // user text kept exactly
  EXPECT_EQ(text("隧道概况/隧道位置/进口里程"), "K0+000");
  EXPECT_EQ(text("隧道概况/贯通点/坐标/X"), "1234.5");
  // Width, length error, coordinate error, total allowance, straight leg and distance precision
  // are not set on b, so these checks read the values the report writes on its own.
  EXPECT_EQ(text("隧道概况/隧道结构概况/隧道宽度"), "8");
  EXPECT_STREQ(root.first_element_by_path("隧道概况/贯通点/贯通面方位").attribute("单位").value(),
               "dms");
  EXPECT_TRUE(root.child("线路中线"));
  EXPECT_EQ(text("洞外误差估算/进口端/引测点/点名"), "A");
  EXPECT_EQ(text("洞外误差估算/出口端/后视定向/定向点名"), "B2");
  EXPECT_EQ(text("洞外误差估算/进口端/相对关系/后视方位误差"), "0.812");
  EXPECT_EQ(text("洞外误差估算/进口端/相对关系/长度误差"), "0");
  EXPECT_TRUE(root.first_element_by_path("洞外误差估算/进口端/相对关系/后视与贯通点的角度"));
  EXPECT_TRUE(root.first_element_by_path("洞外误差估算/出口端/相对关系/后视与贯通点角度"));
  EXPECT_TRUE(root.first_element_by_path("洞外误差估算/出口端/引测点/坐标/坐标协方差XY"));
  const pugi::xml_node err = root.first_element_by_path("洞外误差估算/贯通误差");
  // With b.rigorous left false the report names the conventional method and writes the coordinate
  // positioning error.
  EXPECT_STREQ(err.attribute("计算方式").value(), "传统估算");
  EXPECT_EQ(std::string(err.child("坐标定位误差").text().get()), "20");
  EXPECT_EQ(text("洞内导线测量设计/贯通误差分配/总允许误差"), "65");
  EXPECT_EQ(text("洞内导线测量设计/贯通误差分配/扣除洞外影响后洞内剩余误差值"), "61.47");
  EXPECT_EQ(text("洞内导线测量设计/洞内导线/导线边长度/直线段"), "400");
  EXPECT_TRUE(root.first_element_by_path("洞内导线测量设计/洞内导线/总影响因素/ΣRxRx"));
  EXPECT_EQ(text("洞内导线测量设计/洞内导线/精度设计/测边精度"), "20000");
  EXPECT_TRUE(root.first_element_by_path(
      "洞内导线测量设计/洞内导线/精度设计/测角精度/洞内导线测角精度取用值"));
  // The traverse as a dataset read back into a table.
  TXmlHelper th = TXmlHelper::fromFile(dir.file("r.xml"));
  Table back = makeTraverseTable();
  // node2DAC returns the number of rows read, here both traverse rows.
  EXPECT_EQ(th.node2DAC(th.root().first_element_by_path("洞内导线测量设计/洞内导线/洞内贯通路线"),
                        back, false),
            2);
  EXPECT_EQ(readGtRows(back)[1].name, "P");
  EXPECT_EQ(*readGtRows(back)[1].D, 7.0);

  // The rigorous method names its figures.
  b.rigorous = true;
  b.Mx = "5.5";
  TXmlHelper r = reportCN(b, dm.ADO_GT);
  const pugi::xml_node e2 = r.root().first_element_by_path("洞外误差估算/贯通误差");
  EXPECT_EQ(r.attr(e2, "计算方式"), "严密估算");
  EXPECT_EQ(std::string(e2.child("纵向误差").text().get()), "5.5");
  // The rigorous report writes the longitudinal error instead of the coordinate positioning error.
  EXPECT_FALSE(e2.child("坐标定位误差"));

  // An independent parser accepts the file.
  if (std::system("command -v xmllint >/dev/null 2>&1") == 0) {
    EXPECT_EQ(std::system(("xmllint --noout '" + dir.file("r.xml") + "'").c_str()), 0);
  }
}

}  // namespace
