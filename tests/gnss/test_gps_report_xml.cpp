// The result XML report: its skeleton and structure against a golden outline, replacing by
// name and key attributes, element names from user text, byte-identical saves, xmllint, and
// tables read back through node2DAC; the batch report's parts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <initializer_list>
#include <vector>

#include "../scratch_dir.h"
#include "adjust/adjusting_data.h"
#include "adjust/net_adjust.h"
#include "foundations/numtext.h"
#include "gnss/gps_report_xml.h"
#include "gps_small_net.h"
#include "office/office_sink.h"

namespace kvt {
namespace {

// Writes one cell by field name, so the fills below read as name/value pairs. The row must already
// exist, as the index returned by appendStoredRow.
void set(Table& t, int row, const char* f, const Value& v) {
  t.setStoredValue(row, t.fieldIndex(f), v);
}

// Opening in binary mode keeps the bytes exactly as written, so the save comparisons below see
// every difference. A file that cannot be opened yields an empty string, which is why the golden
// outline is asserted non-empty before it is compared.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The element outline: one line an element, indented by depth; a dataset shows as its name
// with "[dataset]" and no inside.
void outline(pugi::xml_node n, int depth, std::string& out) {
  // Text, comment and other non-element nodes are skipped, so only the element structure reaches
  // the outline.
  for (pugi::xml_node c : n.children()) {
    if (c.type() != pugi::node_element) continue;
    // Two spaces per level: at depth 2 this gives four spaces, as in "    平差信息" of the skeleton
    // below.
    out += std::string(static_cast<std::size_t>(2 * depth), ' ') + c.name();
    // A dataset's rows change with the project's values, so the outline stops at its name. That
    // keeps the golden outline independent of the numbers.
    if (std::string_view(c.attribute("datatype").value()) == "dataset") {
      out += " [dataset]\n";
      continue;
    }
    out += "\n";
    outline(c, depth + 1, out);
  }
}
// The root is written unindented and its children start at depth 1.
std::string outlineOf(const TgnssReport& r) {
  std::string s = std::string(r.root().name()) + "\n";
  outline(r.root(), 1, s);
  return s;
}

// A small project with every result table filled.
void fillProject(TGPSDM& dm) {
  dm.chooseGrade(1);
  const char* pts[] = {"G1", "G2", "G3"};
  const double xs[] = {3400000, 3400800, 3400300}, ys[] = {500000, 500200, 500900};
  for (int i = 0; i < 3; ++i) {
    // appendStoredRow({}) returns the new row's index, which the set calls below fill by field
    // name.
    int r = dm.ado_gxy.appendStoredRow({});
    set(dm.ado_gxy, r, "num", std::int64_t{i + 1});
    set(dm.ado_gxy, r, "pntName", std::string(pts[i]));
    set(dm.ado_gxy, r, "x", xs[i]);
    set(dm.ado_gxy, r, "y", ys[i]);
    set(dm.ado_gxy, r, "Mx", 1.0 + i);
    set(dm.ado_gxy, r, "My", 1.5);
    set(dm.ado_gxy, r, "Mp", 2.0 + i);
    // The same three point names go into every table, so the report's sections can match rows by
    // name.
    r = dm.ADO_XYZ.appendStoredRow({});
    set(dm.ADO_XYZ, r, "pntName", std::string(pts[i]));
    set(dm.ADO_XYZ, r, "X", -2148744.3 + 100 * i);
    set(dm.ADO_XYZ, r, "Y", 4426641.2);
    set(dm.ADO_XYZ, r, "Z", 4044655.9);
    set(dm.ADO_XYZ, r, "mp", 3.0 - i);
    // XF/YF drift from XD/YD by i·8 mm and −i·10 mm. For G3 (i = 2) that is 16 mm in x and −20 mm
    // in y, the largest differences of the three points.
    r = dm.ADO_compare.appendStoredRow({});
    set(dm.ADO_compare, r, "name", std::string(pts[i]));
    set(dm.ADO_compare, r, "XD", xs[i]);
    set(dm.ADO_compare, r, "YD", ys[i]);
    set(dm.ADO_compare, r, "XF", xs[i] + 0.008 * i);
    set(dm.ADO_compare, r, "YF", ys[i] - 0.010 * i);
    set(dm.ADO_compare, r, "pf", true);
  }
  // ppm is 10⁶/K: about 3.76 for G1-G2, 3.50 for G2-G3 and 13.33 for G1-G3. The batch test relies
  // on G1-G3 having the largest value.
  for (auto [a, b, dist, derr, aerr, K] : {std::tuple{"G1", "G2", 824.6, 3.1, 0.8, 266000.0},
                                           {"G2", "G3", 860.2, 3.0, 1.2, 286000.0},
                                           {"G1", "G3", 316.2, 4.2, 2.8, 75000.0}}) {
    const int r = dm.ADO_gDA.appendStoredRow({});
    set(dm.ADO_gDA, r, "this", std::string(a));
    set(dm.ADO_gDA, r, "that", std::string(b));
    set(dm.ADO_gDA, r, "dist", dist);
    set(dm.ADO_gDA, r, "derr", derr);
    set(dm.ADO_gDA, r, "aerr", aerr);
    set(dm.ADO_gDA, r, "K", K);
    set(dm.ADO_gDA, r, "ppm", 1e6 / K);
  }
  // Called only after all three comparison rows are in, so whatever it derives covers every point.
  compareCoordinates(dm.ADO_compare, TcompareOptions{});
}

TEST(GpsReportXml, SkeletonOfANewReport) {
  // A default-constructed report already carries the whole skeleton; no build is needed for its
  // outline.
  const TgnssReport r;
  EXPECT_EQ(outlineOf(r),
            "GNSS项目\n"
            "  项目信息\n"
            "  三维平差\n"
            "    平差信息\n"
            "    无约束平差\n"
            "    约束平差\n"
            "    地心坐标\n"
            "      已知坐标\n"
            "  二维平差\n"
            "  复测网分析\n"
            "  基线数据\n"
            "    基线向量\n"
            "    重复基线检查\n"
            "    闭合环检查\n");
  // The Version attribute is written on the root even before anything is built.
  EXPECT_EQ(std::string(r.root().attribute("Version").value()), "1.1");
}

TEST(GpsReportXml, BuiltReportMatchesTheGoldenOutlineAndSavesTheSameBytes) {
  TGPSDM dm;
  fillProject(dm);
  TgnssReportInfo info;
  info.projectName = "测试网";
  info.unitName = "测量队";
  // The first line is split at full-width commas into name, title and post. An empty line is
  // included. One name starts with a digit and one holds angle brackets; both are invalid element
  // names and are checked at the end of this test.
  info.surveyorLines = {"张三，高级工程师，技术负责", "", "1号 员 记录", "李<四> 工程师 计算"};
  info.createdTime = "2026-01-02 03:04:05";
  TgnssReport rep;
  rep.build(dm, info);
  const std::string golden =
      readAll(std::string(KVT_SOURCE_DIR) + "/tests/gnss/data/report_outline.txt");
  // An empty string here means the golden file could not be read, not that the outline is empty.
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(outlineOf(rep), golden);

  test::ScratchDir dir;
  const std::string a = dir.file("a.XML"), b = dir.file("b.XML"), c = dir.file("c.XML");
  // Two saves of the same document must match byte for byte, so nothing in the output may vary
  // between calls.
  rep.save(a);
  rep.save(b);
  EXPECT_EQ(readAll(a), readAll(b));
  // Building again over the same document leaves it as it was (every piece replaced).
  rep.build(dm, info);
  rep.save(c);
  EXPECT_EQ(readAll(a), readAll(c));
  // It reads back and saves to the same bytes.
  const TXmlHelper back = TXmlHelper::fromFile(a);
  back.saveToFile(c);
  EXPECT_EQ(readAll(a), readAll(c));
  // The shell's command -v returns 0 only when xmllint is on the PATH. Without it, the
  // well-formedness check is skipped rather than failed.
  if (std::system("command -v xmllint >/dev/null 2>&1") == 0) {
    // --noout only parses, and stderr is discarded; exit status 0 means xmllint accepted the file.
    EXPECT_EQ(std::system(("xmllint --noout " + a + " 2>/dev/null").c_str()), 0);
  }

  // Surveyors: valid names kept, invalid ones made valid with the text kept beside.
  pugi::xml_node people = rep.root().child("项目信息").child("测量机构").child("测量人员");
  EXPECT_EQ(std::string(people.child("张三").attribute("职务职称").value()), "高级工程师");
  EXPECT_EQ(std::string(people.child("张三").attribute("岗位").value()), "技术负责");
  // The element name gets a leading underscore; the surveyor's original text survives only in the
  // 名称 attribute.
  EXPECT_EQ(rep.doc().attr(people.child("_1号"), "名称"), "1号");
  EXPECT_EQ(rep.doc().attr(people.child("李_四_"), "名称"), "李<四>");
  // The verdict of the Gauss grid: 一等, the short side's 4.2 mm within 5 mm, the weakest
  // azimuth 1.2″ beyond 1.0″.
  pugi::xml_node weak = rep.root().child("三维平差").child("高斯平面").child("最弱边统计");
  EXPECT_EQ(std::string(weak.child_value("达标状态")), "未达到规范精度标准");
  EXPECT_EQ(std::string(weak.child("最弱方位").child_value("合限状态")), "超限");
  EXPECT_EQ(std::string(weak.child("最弱距离精度").child_value("合限状态")), "合限");
  // Mp is 2.0 + i in fillProject, so G3 (4.0) has the largest value and is reported as the weakest
  // point.
  EXPECT_EQ(
      std::string(
          rep.root().child("三维平差").child("高斯平面").child("最弱点统计").child_value("点名")),
      "G3");
}

TEST(GpsReportXml, ResurveyReplacedByBlockMarkAndOrderAndReadBack) {
  TGPSDM dm;
  fillProject(dm);
  // Both the compact and the expanded forms must give the same structure and read back the same
  // values.
  for (bool compact : {true, false}) {
    TgnssReport rep;
    rep.compact = compact;
    TresurveySave s;
    // The first save uses the default block and order; it yields the element 片区1 and run order "1"
    // checked below.
    rep.saveResurvey(dm.ADO_compare, s);
    s.order = "2";
    rep.saveResurvey(dm.ADO_compare, s);
    s.order = "1";
    rep.saveResurvey(dm.ADO_compare, s);  // replaces the first
    // From here on the order stays "1"; only the block changes.
    s.block = "片区 A&B";                 // not a name: made one, the text kept
    rep.saveResurvey(dm.ADO_compare, s);
    s.block = "片区_A_B";  // the same element name, another block
    rep.saveResurvey(dm.ADO_compare, s);
    pugi::xml_node analysis = rep.root().child("复测网分析");
    // Only element children are counted. The three blocks are 片区1 and two elements both named
    // 片区_A_B, told apart by their 名称 attribute.
    int blocks = 0;
    for (pugi::xml_node b : analysis.children()) blocks += b.type() == pugi::node_element;
    EXPECT_EQ(blocks, 3);
    pugi::xml_node first = analysis.child("片区1");
    int runs = 0;
    // Orders "1" and "2" give two runs in the first block, because the second save with order "1"
    // replaced the first rather than adding one.
    for (pugi::xml_node r = first.child("单次复测"); r; r = r.next_sibling("单次复测")) ++runs;
    EXPECT_EQ(runs, 2);
    // child() returns the first element of that name, the one created from "片区 A&B".
    EXPECT_EQ(rep.doc().attr(analysis.child("片区_A_B"), "名称"), "片区 A&B");

    // The table reads back through node2DAC with its values.
    const std::string text = rep.text();
    // Reparsing the serialised text makes the read-back go through the XML form, not through the
    // in-memory tree.
    const TXmlHelper back = TXmlHelper::fromText(text);
    pugi::xml_node one = back.root().child("复测网分析").child("片区1").child("单次复测");
    EXPECT_EQ(back.attr(one, "复测次序"), "1");
    EXPECT_EQ(std::string(one.child("fieldList").child("dx").attribute("含义").value()),
              "坐标较差X");
    Table t = makeCompareTable();
    // node2DAC returns the number of rows it loaded: one per compared point.
    ASSERT_EQ(back.node2DAC(one, t, false), 3);
    // Values are compared as text, so the test does not depend on which Value alternative node2DAC
    // stores.
    for (int r = 0; r < 3; ++r)
      for (const char* f : {"name", "XD", "YF", "dx", "dy", "relpre", "pf"})
        EXPECT_EQ(valueToText(t.storedValue(r, t.fieldIndex(f))),
                  valueToText(dm.ADO_compare.storedValue(r, dm.ADO_compare.fieldIndex(f))))
            << f << compact;
    // Over-limit statistics: G3 moved 20 mm in y.
    pugi::xml_node stat = one.child("超限统计");
    EXPECT_EQ(back.attr(stat, "坐标分量超限"), "1");
    EXPECT_EQ(back.attr(stat, "相对精度计算方式"), "弦长较差");
  }
}

TEST(GpsReportXml, ElementNamesFromUserText) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"张三", "张三"}, {"片区1", "片区1"}, {"1号", "_1号"},      {"a b", "a_b"},    {"x:y", "x_y"},
      {"", "_"},        {"-q", "_-q"},      {"李<四>", "李_四_"}, {"\xff\xfe", "__"}};
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(xmlElementName(in), out) << in;
    EXPECT_TRUE(isValidXmlName(xmlElementName(in))) << in;
  }
  const TgnssSurveyor s = splitSurveyor(" 王五、工程师、外业 观测 ");
  EXPECT_EQ(s.name, "王五");
  EXPECT_EQ(s.title, "工程师");
  EXPECT_EQ(s.post, "外业 观测");
}

TEST(GpsReportXml, GridSectionsReplacedByTheirKeys) {
  TGPSDM dm;
  fillProject(dm);
  TgnssReport rep;
  // The first two saves have the same project and precision and differ only in creation time, so
  // the second replaces the first. The time is not part of the key.
  rep.saveGaussGrid(dm, railGNSSnetPrecisions()[1], "t1");
  rep.saveGaussGrid(dm, railGNSSnetPrecisions()[1], "t2");
  // A different projection height makes a new key, so the third save adds a second 高斯平面 beside the
  // first.
  dm.gridHeight0 = 300;
  rep.saveGaussGrid(dm, railGNSSnetPrecisions()[1], "t3");
  int n = 0;
  for (pugi::xml_node c : rep.root().child("三维平差").children("高斯平面")) {
    ++n;
    EXPECT_NE(std::string(c.attribute("创建时间").value()), "t1");
  }
  EXPECT_EQ(n, 2);
  rep.saveIndependentGrid(dm, railGNSSnetPrecisions()[1], "t", "工地坐标系");
  // Saving the same named independent grid twice still leaves a single 独立平面.
  rep.saveIndependentGrid(dm, railGNSSnetPrecisions()[1], "t", "工地坐标系");
  n = 0;
  for (pugi::xml_node c : rep.root().child("二维平差").children("独立平面")) n += c ? 1 : 0;
  EXPECT_EQ(n, 1);
}

TEST(GpsReportXml, RunPiecesAfterAThreeDimensionalRunWithItsStatistics) {
  TGPSDM dm;
  gps_test::fillSmallNet(dm);
  TGPSRuns run(dm);
  TGPSRunOptions o;
  o.chiTest = true;
  ASSERT_TRUE(run.adjust(o));
  ASSERT_TRUE(statisticsAfterRun(dm, run, TsideErrMode::distAzim));
  TgnssReport rep;
  rep.saveRun(dm, run, o, "2026-01-02 03:04:05");
  const std::string once = rep.text();
  // A second save with the same creation time must give identical text; any piece appended rather
  // than replaced would show up here.
  rep.saveRun(dm, run, o, "2026-01-02 03:04:05");
  EXPECT_EQ(rep.text(), once);  // every piece replaced, nothing doubled
  pugi::xml_node d3 = rep.root().child("三维平差");
  pugi::xml_node info = d3.child("平差信息");
  EXPECT_EQ(
      std::string(
          info.child("平差结果信息").child("网形总体信息").child("控制点数").child_value("总数")),
      "4");
  EXPECT_EQ(std::string(info.child("平差参数").child("旋转缩放").attribute("施加").value()), "否");
  const std::string verdict =
      info.child("平差结果信息").child("精度评定").child("置信检验").child_value("检验结果");
  // Whether the chi-square test passes depends on the data. Only that one of the two wordings is
  // written is checked.
  EXPECT_TRUE(verdict == "通过" || verdict == "未通过");
  // One known point: the free baseline result; its table reads back with every baseline, the
  // components at their column's 4 decimals.
  pugi::xml_node free = d3.child("无约束平差");
  ASSERT_TRUE(free.child("基线向量"));
  Table t = makeVctTable();
  EXPECT_EQ(rep.doc().node2DAC(free.child("基线向量"), t, false), 6);
  // In the compact form the row's values are attributes, in the expanded form they are child
  // elements; both are accepted.
  const std::string dx =
      free.child("基线向量").child("data").first_child().attribute("DX")
          ? free.child("基线向量").child("data").first_child().attribute("DX").value()
          : free.child("基线向量").child("data").first_child().child_value("DX");
  // This counts the digits after the point. For "123.4567" it is 8 − 3 − 1 = 4.
  EXPECT_EQ(dx.size() - dx.find('.') - 1, 4u) << dx;
  // The table read back holds the project's DX rounded to the 4 decimals of its column.
  EXPECT_EQ(
      txtToFloat(valueToText(t.storedValue(0, t.fieldIndex("DX")))),
      roundTo(4, txtToFloat(valueToText(dm.ADO_vct.storedValue(0, dm.ADO_vct.fieldIndex("DX"))))));
  // The Gauss grid with its side table and a verdict.
  pugi::xml_node g = d3.child("高斯平面");
  ASSERT_TRUE(g);
  Table da = makeDATable("gDA");
  EXPECT_EQ(rep.doc().node2DAC(g.child("距离方位"), da, false), 6);
  EXPECT_FALSE(std::string(g.child("最弱边统计").child_value("达标状态")).empty());
  // The central meridian is written with six decimals.
  EXPECT_EQ(std::string(g.attribute("中央经度dms").value()), "114.000000");
  if (std::system("command -v xmllint >/dev/null 2>&1") == 0) {
    test::ScratchDir dir;
    // With compact off, saving again replaces the pieces in the expanded form, and that form is
    // what xmllint parses and what is read back.
    rep.compact = false;
    rep.saveRun(dm, run, o, "2026-01-02 03:04:05");
    rep.save(dir.file("run.XML"));
    EXPECT_EQ(std::system(("xmllint --noout " + dir.file("run.XML") + " 2>/dev/null").c_str()), 0);
    // The expanded form reads back the same table.
    Table again = makeDATable("gDA");
    EXPECT_EQ(rep.doc().node2DAC(rep.root().child("三维平差").child("高斯平面").child("距离方位"),
                                 again, false),
              6);
    // The table read from the expanded form is checked against the one read earlier from the
    // compact form, row by row on derr.
    for (int r = 0; r < 6; ++r)
      EXPECT_EQ(valueToText(again.storedValue(r, again.fieldIndex("derr"))),
                valueToText(da.storedValue(r, da.fieldIndex("derr"))));
  }
}

// The run through the network class gets a "平差信息" of its own beside the module's run,
// one per kind of run however often it is saved.
TEST(GpsReportXml, RobustRunInformationBesideTheModulesRun) {
  TGPSDM dm;
  gps_test::fillSmallNet(dm);
  TGPSRuns run(dm);
  TGPSRunOptions o;
  o.chiTest = true;
  ASSERT_TRUE(run.adjust(o));
  TgnssReport rep;
  rep.saveRun(dm, run, o, "2026-01-02 03:04:05");
  TGPSRobustOptions ro;
  ro.blunderType = 2;
  ro.blunderTimes = 2.5;
  TStrings report;
  TGPSRobustSummary robust, plain;
  // The same options run once with robust estimation and once plain. Each fills its own summary.
  ASSERT_TRUE(run.runRobust(ro, true, report, &robust));
  ASSERT_TRUE(run.runRobust(ro, false, report, &plain));
  EXPECT_TRUE(robust.robust);
  EXPECT_GE(robust.rounds, 1);
  EXPECT_EQ(plain.rounds, 0);
  // Each kind of run is keyed by its 平差方式, so saving both again further down must leave the text
  // unchanged.
  rep.saveRobustRun(robust, o);
  rep.saveRobustRun(plain, o);
  const std::string once = rep.text();
  rep.saveRobustRun(robust, o);
  rep.saveRobustRun(plain, o);
  EXPECT_EQ(rep.text(), once);

  pugi::xml_node d3 = rep.root().child("三维平差");
  std::vector<std::string> kinds;
  for (pugi::xml_node n : d3.children("平差信息")) kinds.push_back(n.attribute("平差方式").value());
  // The module's run has no 平差方式 attribute, so its value reads as empty. The other two follow in
  // the order they were first saved.
  EXPECT_EQ(kinds, (std::vector<std::string>{"", "稳健估计", "网平差"}));
  // child() returns the first 平差信息, which is the module's.
  pugi::xml_node module = d3.child("平差信息");
  pugi::xml_node r = d3.find_child_by_attribute("平差信息", "平差方式", "稳健估计");
  pugi::xml_node p = d3.find_child_by_attribute("平差信息", "平差方式", "网平差");
  ASSERT_TRUE(r);
  ASSERT_TRUE(p);
  // Walks a path of child names. A missing step gives pugixml's null node, whose child_value is
  // "", so a broken path fails the comparison instead of crashing.
  auto at = [](pugi::xml_node n, std::initializer_list<const char*> path) {
    for (const char* c : path) n = n.child(c);
    return std::string(n.child_value());
  };
  // The class's plain run is the module's run: the same network and the same estimate.
  for (auto path :
       {std::initializer_list<const char*>{"平差结果信息", "网形总体信息", "控制点数", "总数"},
        {"平差结果信息", "网形总体信息", "控制点数", "已知点数"},
        {"平差结果信息", "网形总体信息", "基线", "基线数"},
        {"平差结果信息", "精度评定", "单位权中误差", "验前"},
        {"平差结果信息", "精度评定", "单位权中误差", "验后"},
        {"平差结果信息", "精度评定", "置信检验", "左"}})
    EXPECT_EQ(at(p, path), at(module, path)) << *(path.end() - 1);
  EXPECT_EQ(at(p, {"平差结果信息", "网形总体信息", "控制点数", "总数"}), "4");
  EXPECT_EQ(std::string(p.child("平差参数").child("稳健估计").attribute("施加").value()), "否");
  EXPECT_FALSE(p.child("平差结果信息").child("稳健迭代"));
  pugi::xml_node rr = r.child("平差参数").child("稳健估计");
  EXPECT_EQ(std::string(rr.attribute("施加").value()), "是");
  EXPECT_EQ(std::string(rr.child_value("方案")), robustSchemeName(2));
  EXPECT_EQ(std::string(rr.child_value("粗差阀值")), "2.5");
  EXPECT_EQ(std::string(rr.child("坐标收敛阀值").attribute("单位").value()), "mm");
  EXPECT_EQ(at(r, {"平差结果信息", "稳健迭代", "迭代次数"}), fmtNum(1, 0, robust.rounds));
  EXPECT_EQ(at(r, {"平差结果信息", "平差状态"}), adjustStatusText(robust.status));
  if (std::system("command -v xmllint >/dev/null 2>&1") == 0) {
    test::ScratchDir dir;
    rep.save(dir.file("robust.XML"));
    EXPECT_EQ(std::system(("xmllint --noout " + dir.file("robust.XML") + " 2>/dev/null").c_str()),
              0);
  }
}

TEST(GpsReportXml, ProjectNameFromTheNetworkNameOrTheProjectFile) {
  struct Case {
    const char* typed;
    const char* file;
    bool same;
    const char* name;
    const char* box;  // the network name box afterwards
  };
  // A typed name that is not blank is kept. A blank one gives way to the file's base name without
  // folder or extension, and the box is left as typed. With the flag set, the file's name wins
  // even over typed text and is written into the box; backslash paths are handled too. All empty
  // gives empty.
  for (const Case c :
       {Case{"京沪CPI", "/data/p/网A.GA", false, "京沪CPI", "京沪CPI"},
        Case{"  ", "/data/p/网A.GA", false, "网A", "  "},
        Case{"京沪CPI", "D:\\工程\\网B.GA", true, "网B", "网B"}, Case{"", "", true, "", ""}}) {
    std::string box = c.typed;
    EXPECT_EQ(reportProjectName(box, c.file, c.same), c.name) << c.file;
    EXPECT_EQ(box, c.box) << c.file;
  }
}

TEST(GpsReportXml, ReportOfASavedProjectCarriesItsStoredResults) {
  test::ScratchDir dir;
  {
    // The first project lives only in this block, so the report below can take its results only
    // from the saved file.
    TGPSDM dm;
    gps_test::fillSmallNet(dm);
    TGPSRuns run(dm);
    ASSERT_TRUE(run.adjust({}));
    ASSERT_TRUE(statisticsAfterRun(dm, run, TsideErrMode::distAzim));
    dm.saveProject(dir.file("net.GA"));
  }
  TGPSDM dm;
  std::string message;
  // On failure the message explains why the project did not open.
  ASSERT_TRUE(dm.openProject(dir.file("net.GA"), message)) << message;
  TgnssReport rep;
  TgnssReportInfo info;
  info.createdTime = "2026-01-02 03:04:05";
  rep.build(dm, info);
  pugi::xml_node g = rep.root().child("三维平差").child("高斯平面");
  ASSERT_TRUE(g);
  Table da = makeDATable("gDA");
  EXPECT_EQ(rep.doc().node2DAC(g.child("距离方位"), da, false), 6);
  EXPECT_TRUE(rep.root().child("基线数据").child("闭合环检查").child("闭合环检查详情"));
  Table vct = makeVctTable();
  EXPECT_EQ(rep.doc().node2DAC(rep.root().child("基线数据").child("基线向量"), vct, false), 6);
  rep.save(dir.file("net.XML"));
  if (std::system("command -v xmllint >/dev/null 2>&1") == 0) {
    EXPECT_EQ(std::system(("xmllint --noout " + dir.file("net.XML") + " 2>/dev/null").c_str()), 0);
  }
}

TEST(GpsReportXml, TwoDimensionalBaselinesUnderTheIndependentGridNode) {
  TGPSDM dm;
  // These parameters reappear in the report as 114.300000, 120 and 500000 below.
  dm.newProjectParams(114.3, 120.0, 500000.0);
  dm.readProjection(false);
  const int r = dm.ado_vct2d.appendStoredRow({});
  set(dm.ado_vct2d, r, "this", std::string("A"));
  set(dm.ado_vct2d, r, "that", std::string("B"));
  set(dm.ado_vct2d, r, "DX", 100.5);
  TgnssReport rep;
  rep.saveVct2d(dm, true);
  // The second save replaces the first: the section appears only once.
  rep.saveVct2d(dm, true);
  // Here the independent grid node sits directly under the root.
  pugi::xml_node grid = rep.root().child("独立平面");
  ASSERT_TRUE(grid);
  EXPECT_FALSE(grid.child("二维基线向量平差改正数").next_sibling("二维基线向量平差改正数"));
  pugi::xml_node sys =
      grid.child("二维基线向量平差改正数").child("附加信息").child("独立平面坐标系统");
  EXPECT_EQ(std::string(sys.child_value("中央经度")), "114.300000");
  EXPECT_EQ(std::string(sys.child_value("投影面大地高")), "120");
  EXPECT_EQ(std::string(sys.child_value("东坐标Y加常数")), "500000");
  // With false and a system name, the name is written as an attribute and the numeric parameters
  // are left out.
  rep.saveVct2d(dm, false, "工地坐标系");
  pugi::xml_node extra = grid.child("二维基线向量平差改正数").child("附加信息");
  EXPECT_EQ(rep.doc().attr(extra, "独立平面坐标系名称"), "工地坐标系");
  EXPECT_FALSE(extra.child("独立平面坐标系统").child("中央经度"));
}

TEST(GpsBatchReport, PartsInOrderToBothSinks) {
  TGPSDM dm;
  fillProject(dm);
  TbatchParts p;
  p.all(true);
  office::TDocument doc;
  // The document gets nine parts, including the run message passed in.
  const int n = batchReport(dm, p, {"GPS三维向量网平差完成！"}, doc);
  // 网平差信息, 已知参数表, 地心坐标表, 地心最弱点, 高斯平面坐标表, 高斯最弱点, 高斯平面距离方位表,
  // 高斯最弱边, 复测坐标比较表.
  EXPECT_EQ(n, 9);
  office::TWorkbook book;
  // With no messages, the workbook gets one part fewer, and its first sheet is the known-parameter
  // table.
  EXPECT_EQ(batchReport(dm, p, {}, book), 8);
  EXPECT_EQ(book.sheets().front().name, "已知参数表");
  // The weakest side is the one with the largest ppm: G1-G3.
  const auto& weakSide = book.sheets()[6];
  EXPECT_EQ(weakSide.name, "高斯最弱边");
  bool found = false;
  // Searches the cells of row 1 for the text G3, the far end of the weakest side.
  for (const auto& [at, cell] : weakSide.cells)
    found = found || (at.first == 1 && std::get_if<std::string>(&cell.value) &&
                      *std::get_if<std::string>(&cell.value) == "G3");
  EXPECT_TRUE(found);
  p.threeD(false);
  office::TWorkbook less;
  // Turning off the three-dimensional parts leaves two sheets.
  EXPECT_EQ(batchReport(dm, p, {}, less), 2);
}

TEST(GpsBatchReport, ThroughTheOfficeSessionIntoOneFileEach) {
  TGPSDM dm;
  fillProject(dm);
  TbatchParts p;
  p.all(true);
  test::ScratchDir dir;
  office::TOfficeSession session;
  session.outputDir = dir.str();
  const office::TExportResult w = batchReportToOffice(dm, p, {"平差完成"}, session, true);
  ASSERT_TRUE(w.ok) << w.error;
  // With the flag true, the export goes to the session's document file.
  EXPECT_EQ(w.file, session.documentFile());
  // More than 100 bytes shows something was written, without depending on the exact layout.
  EXPECT_GT(readAll(w.file).size(), 100u);
  // The other flag value writes a separate file whose content must also be non-trivial.
  const office::TExportResult x = batchReportToOffice(dm, p, {"平差完成"}, session, false);
  ASSERT_TRUE(x.ok) << x.error;
  EXPECT_GT(readAll(x.file).size(), 100u);
  EXPECT_EQ(readAll(x.file).substr(0, 2), "PK");  // a zip container
}

}  // namespace
}  // namespace kvt
