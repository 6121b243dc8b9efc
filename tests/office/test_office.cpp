// Spreadsheets and documents written by the office sink, read back with libzip and pugixml
// (and converted by LibreOffice where it is installed).
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>

#include <csignal>
#endif

#include "office/table_office.h"
#include "handover_check.h"
#include "package_reader.h"

using namespace kvt::office;
using namespace kvt::office::test;
namespace fs = std::filesystem;

namespace {

class OfficeFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    dir_ = fs::temp_directory_path() /
           ("kvt-office-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
            std::to_string(rd()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string file(const std::string& name) const {
    return (dir_ / fs::path(std::u8string(name.begin(), name.end()))).string();
  }
  fs::path dir_;
};

// Survey results with Chinese titles, a hidden column and a null cell.
kvt::Table results() {
  kvt::Table t("观测成果", {kvt::stringField("name", 20, "点名"), kvt::realField("X", "X坐标"),
                            kvt::integerField("n", "测回"), kvt::boolField("ok", "合限"),
                            kvt::stringField("memo", 0, "备注")});
  t.setFieldVisible(4, false);
  t.setFieldWidth(0, 10);
  t.setFieldWidth(1, 20);
  t.setFieldWidth(2, 5);
  t.setFieldWidth(3, 5);
  t.appendStoredRow({kvt::Value(std::string("测站A")), kvt::Value(3001.125),
                     kvt::Value(std::int64_t{3}), kvt::Value(true),
                     kvt::Value(std::string("hidden"))});
  t.appendStoredRow({kvt::Value(std::string("B<&>")), kvt::Value(-0.1), kvt::Value(),
                     kvt::Value(false), kvt::Value()});
  return t;
}

double number(const std::string& v) {
  double d = 0;
  const auto r = std::from_chars(v.data(), v.data() + v.size(), d);
  EXPECT_EQ(r.ec, std::errc()) << v;
  return d;
}

// Does the cell's style draw thin borders on all four sides?
bool thinBorders(const pugi::xml_document& styles, int xf) {
  pugi::xml_node sheet = styles.child("styleSheet");
  int i = 0;
  pugi::xml_node x;
  for (pugi::xml_node n : sheet.child("cellXfs").children("xf"))
    if (i++ == xf) x = n;
  if (!x) return false;
  const int b = x.attribute("borderId").as_int(0);
  i = 0;
  for (pugi::xml_node n : sheet.child("borders").children("border"))
    if (i++ == b) {
      for (const char* side : {"left", "right", "top", "bottom"})
        if (std::string(n.child(side).attribute("style").value()) != "thin") return false;
      return true;
    }
  return false;
}

std::vector<std::string> sheetNames(const std::map<std::string, std::string>& e) {
  Part wb;
  std::vector<std::string> names;
  if (!parsePart(e, "xl/workbook.xml", wb)) return names;
  for (pugi::xml_node s : wb.doc.child("workbook").child("sheets").children("sheet"))
    names.push_back(s.attribute("name").value());
  return names;
}

SheetCells sheetCells(const std::map<std::string, std::string>& e, int n) {
  Part sheet, shared;
  EXPECT_TRUE(parsePart(e, "xl/worksheets/sheet" + std::to_string(n) + ".xml", sheet));
  const bool hasShared = parsePart(e, "xl/sharedStrings.xml", shared);
  return readSheet(sheet.doc, hasShared ? &shared.doc : nullptr);
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

TEST_F(OfficeFiles, SpreadsheetReadsBackWithTypesTitlesAndBorders) {
  const std::string path = file("成果.xlsx");
  tableToXlsxFile(results(), path);
  const auto e = zipEntries(path);
  for (const char* part : {"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml", "xl/styles.xml",
                           "xl/sharedStrings.xml", "xl/worksheets/sheet1.xml"})
    EXPECT_TRUE(e.count(part)) << part;
  EXPECT_EQ(sheetNames(e), (std::vector<std::string>{"观测成果"}));
  const SheetCells c = sheetCells(e, 1);
  const std::map<std::string, std::pair<std::string, bool>> want = {
      {"A1", {"点名", false}}, {"B1", {"X坐标", false}}, {"C1", {"测回", false}},
      {"D1", {"合限", false}}, {"A2", {"测站A", false}}, {"C2", {"3", true}},
      {"D2", {"是", false}},   {"A3", {"B<&>", false}},  {"D3", {"否", false}},
  };
  for (const auto& [ref, tv] : want) {
    EXPECT_EQ(c.text.at(ref), tv.first) << ref;
    EXPECT_EQ(c.isNumber.at(ref), tv.second) << ref;
  }
  EXPECT_TRUE(c.isNumber.at("B2"));
  EXPECT_EQ(number(c.text.at("B2")), 3001.125);
  EXPECT_EQ(number(c.text.at("B3")), -0.1);
  // The hidden column is left out; the null cell is there, empty, with its border.
  EXPECT_FALSE(c.text.count("E1"));
  EXPECT_EQ(c.text.at("C3"), "");
  Part styles;
  ASSERT_TRUE(parsePart(e, "xl/styles.xml", styles));
  for (const char* ref : {"A1", "D1", "A3", "C3", "D3"})
    EXPECT_TRUE(thinBorders(styles.doc, c.style.at(ref))) << ref;
  EXPECT_EQ(c.text.size(), 12u);
}

// Every value handed over: the column's decimals with trailing zeros, no exponent, no "-0",
// 是/否; values without decimals of their column drop the binary noise of a computation.
TEST(ExportText, ValuesAtTheirColumnsDecimals) {
  struct Case {
    kvt::Value v;
    std::optional<int> decimals;
    const char* want;
  };
  const Case cases[] = {
      {1.2028012448132779, 4, "1.2028"},
      {46.51433551455875, 5, "46.51434"},
      {0.600000000000156, std::nullopt, "0.6"},
      {10.428986997905136, 1, "10.4"},
      {-8.5e-05, 6, "-0.000085"},
      {-8.5e-05, std::nullopt, "-0.000085"},
      {1e-12, std::nullopt, "0"},
      {1e20, std::nullopt, "100000000000000000000"},
      {0.0, 4, "0.0000"},
      {164.03531, 6, "164.035310"},
      {2555.146, 4, "2555.1460"},
      {-0.00001, 2, "0.00"},
      {0.125, 2, "0.12"},  // halves to the even neighbour
      {0.375, 2, "0.38"},
      {12345.0, -2, "12300"},
      {kvt::Value(std::int64_t{12345}), -2, "12300"},
      {kvt::Value(std::int64_t{12350}), -2, "12400"},
      {kvt::Value(std::int64_t{12250}), -2, "12200"},
      {kvt::Value(std::int64_t{7}), 2, "7.00"},
      {kvt::Value(std::int64_t{-7}), std::nullopt, "-7"},
      {true, std::nullopt, "是"},
      {false, 3, "否"},
      {kvt::Value(), 3, ""},
      {kvt::Value(std::string("1e5")), 2, "1e5"},  // a text stays as typed
  };
  for (const Case& c : cases)
    EXPECT_EQ(exportText(c.v, c.decimals), c.want)
        << kvt::valueToText(c.v) << " at " << (c.decimals ? *c.decimals : 99);
}

// A table exported with its column decimals: the document shows them, the workbook keeps
// numbers as numbers rounded to them with that number format; both pass the hand-over check.
TEST_F(OfficeFiles, ExportsWriteEveryColumnAtItsDecimals) {
  kvt::Table t("成果", {kvt::stringField("name", 20, "点名"), kvt::realField("X", "X(m)"),
                        kvt::realField("mx", "误差(mm)"), kvt::integerField("k", "相对精度"),
                        kvt::boolField("known", "已知点"), kvt::realField("free", "备注值")});
  t.appendStoredRow({kvt::Value(std::string("A")), kvt::Value(2555.146), kvt::Value(-8.5e-05),
                     kvt::Value(std::int64_t{123456}), kvt::Value(true),
                     kvt::Value(0.600000000000156)});
  t.appendStoredRow({kvt::Value(std::string("B")), kvt::Value(1.2028012448132779), kvt::Value(0.0),
                     kvt::Value(std::int64_t{99}), kvt::Value(false), kvt::Value(-8.5e-05)});
  const TcolumnDecimals dec = decimalsOfSpec("x:4;MX:1;k:-2");
  tableToDocxFile(t, file("t.docx"), dec);
  tableToXlsxFile(t, file("t.xlsx"), dec);
  const std::vector<TreadTable> doc = docxTables(file("t.docx"));
  ASSERT_EQ(doc.size(), 1u);
  EXPECT_EQ(doc[0].rows, (std::vector<std::vector<std::string>>{
                             {"点名", "X(m)", "误差(mm)", "相对精度", "已知点", "备注值"},
                             {"A", "2555.1460", "0.0", "123500", "是", "0.6"},
                             {"B", "1.2028", "0.0", "100", "否", "-0.000085"}}));
  const std::vector<TreadTable> book = xlsxTables(file("t.xlsx"));
  ASSERT_EQ(book.size(), 1u);
  EXPECT_EQ(book[0].formatDecimals[1], (std::vector<int>{-1, 4, 1, 0, -1, 1}));
  EXPECT_EQ(book[0].formatDecimals[2], (std::vector<int>{-1, 4, 1, 0, -1, 6}));
  EXPECT_EQ(book[0].rows[1][3], "123500");
  EXPECT_EQ(number(book[0].rows[2][1]), 1.2028);
  EXPECT_TRUE(book[0].isNumber[2][1]);
  EXPECT_EQ(book[0].rows[2][4], "否");

  TcolumnRules rules;
  addColumns(rules, t, dec);
  EXPECT_EQ(handoverFaults(doc, rules), std::vector<std::string>{});
  EXPECT_EQ(handoverFaults(book, rules), std::vector<std::string>{});
  // A number that is not finite is never handed over as text: the workbook is refused.
  t.appendStoredRow({kvt::Value(std::string("C")), kvt::Value(std::nan("")), kvt::Value(),
                     kvt::Value(), kvt::Value(), kvt::Value()});
  EXPECT_THROW(tableToXlsxFile(t, file("nan.xlsx"), dec), OfficeError);
  EXPECT_FALSE(fs::exists(file("nan.xlsx")));
  // The same table written as before (every value as stored) fails the check.
  TDocument raw;
  raw.table({50, 50}, {{"X(m)", "误差(mm)"}, {"1.2028012448132779", "-8.5e-05"}, {"True", "0"}});
  writeDocx(raw, file("raw.docx"));
  EXPECT_EQ(handoverFaults(docxTables(file("raw.docx")), rules).size(), 4u);
}

TEST_F(OfficeFiles, SpreadsheetLayoutOperations) {
  TWorkbook book;
  EXPECT_EQ(book.addSheet("平差[1]:成果"), "平差_1__成果");
  book.caption(0, 3, "水准测量记录");
  book.setNumber(1, 0, 1e-7);
  book.setText(1, 1,
               "a\x01"
               "b\xff");
  book.pageBreakBefore(40);
  book.setColumnWidth(2, 12);
  book.mergeCentred(2, 0, 3, 1, "合并", false);
  const std::string path = file("layout.xlsx");
  writeXlsx(book, path);
  const auto e = zipEntries(path);
  Part sheet, styles;
  ASSERT_TRUE(parsePart(e, "xl/worksheets/sheet1.xml", sheet));
  ASSERT_TRUE(parsePart(e, "xl/styles.xml", styles));
  std::vector<std::string> merges;
  for (pugi::xml_node m : sheet.doc.child("worksheet").child("mergeCells").children("mergeCell"))
    merges.push_back(m.attribute("ref").value());
  EXPECT_EQ(merges, (std::vector<std::string>{"A1:C1", "A3:B4"}));
  EXPECT_EQ(
      std::string(
          sheet.doc.child("worksheet").child("rowBreaks").child("brk").attribute("id").value()),
      "40");
  const pugi::xml_node col = sheet.doc.child("worksheet").child("cols").child("col");
  EXPECT_EQ(col.attribute("min").as_int(), 3);
  EXPECT_NEAR(col.attribute("width").as_double(), 12.0, 1.0);
  const SheetCells c = sheetCells(e, 1);
  EXPECT_EQ(c.text.at("A1"), "水准测量记录");
  EXPECT_EQ(number(c.text.at("A2")), 1e-7);
  EXPECT_EQ(c.text.at("B2"), "ab\xEF\xBF\xBD");  // control character dropped, bad byte replaced
  // The caption's style is bold and centred.
  int i = 0;
  for (pugi::xml_node xf : styles.doc.child("styleSheet").child("cellXfs").children("xf"))
    if (i++ == c.style.at("A1")) {
      EXPECT_EQ(std::string(xf.child("alignment").attribute("horizontal").value()), "center");
      int f = 0;
      for (pugi::xml_node font : styles.doc.child("styleSheet").child("fonts").children("font"))
        if (f++ == xf.attribute("fontId").as_int()) {
          EXPECT_TRUE(font.child("b"));
        }
    }
}

TEST(SheetNames, AreMadeValidAndUnique) {
  const struct {
    const char* name;
    std::vector<std::string> taken;
    const char* want;
  } cases[] = {
      {"成果", {}, "成果"},
      {"", {}, "Sheet"},
      {"history", {}, "Sheet"},
      {"'a/b*c?'", {}, "a_b_c_"},
      {"成果", {"成果"}, "成果 (2)"},
      {"Sheet", {"sheet", "Sheet (2)"}, "Sheet (3)"},
      {"0123456789012345678901234567890123", {}, "0123456789012345678901234567890"},
      {"0123456789012345678901234567890123",
       {"0123456789012345678901234567890"},
       "012345678901234567890123456 (2)"},
      {"一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三",
       {},
       "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一"},
  };
  for (const auto& c : cases) EXPECT_EQ(validSheetName(c.name, c.taken), c.want) << c.name;
}

TEST_F(OfficeFiles, SessionAddsSheetsAndNeverChangesForeignWorkbooks) {
  TOfficeSession s;
  s.outputDir = dir_.string();
  const kvt::Table t = results();
  const TExportResult a = s.exportSheet(t);
  ASSERT_TRUE(a.ok) << a.error;
  const TExportResult b = s.exportSheet(t, {}, "第二");
  ASSERT_TRUE(b.ok) << b.error;
  EXPECT_EQ(a.file, b.file);
  EXPECT_EQ(sheetNames(zipEntries(a.file)), (std::vector<std::string>{"0", "第二"}));
  // A new start with the file this run wrote adds to it.
  s.excelCreated = false;
  ASSERT_TRUE(s.exportSheet(t, a.file).ok);
  EXPECT_EQ(sheetNames(zipEntries(a.file)), (std::vector<std::string>{"0", "第二", "2"}));
  EXPECT_EQ(sheetCells(zipEntries(a.file), 3).text.at("A2"), "测站A");
  // Without the created flag and without a file: a new workbook.
  s.excelCreated = false;
  const TExportResult c = s.exportSheet(t);
  EXPECT_NE(c.file, a.file);
  EXPECT_EQ(sheetNames(zipEntries(c.file)).size(), 1u);
  // A workbook this run did not write stays as it is.
  const std::string foreign = file("foreign.xlsx");
  std::ofstream(foreign, std::ios::binary) << "someone else's workbook";
  s.excelCreated = false;
  const TExportResult d = s.exportSheet(t, foreign);
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(slurp(foreign), "someone else's workbook");
  EXPECT_EQ(fs::path(d.file).filename().string(), "foreign_KVT.xlsx");
  EXPECT_EQ(d.notes.size(), 1u);
  EXPECT_EQ(sheetNames(zipEntries(d.file)).size(), 1u);
  // Naming it again, the export goes on in the file beside it.
  const TExportResult e = s.exportSheet(t, foreign);
  EXPECT_EQ(e.file, d.file);
  s.excelCreated = false;
  EXPECT_EQ(s.exportSheet(t, foreign).file, d.file);
  EXPECT_EQ(sheetNames(zipEntries(d.file)).size(), 3u);
  EXPECT_EQ(slurp(foreign), "someone else's workbook");
  // Naming a file other than the current one starts on that file.
  const TExportResult f = s.exportSheet(t, file("新的.xlsx"));
  ASSERT_TRUE(f.ok) << f.error;
  EXPECT_EQ(f.file, file("新的.xlsx"));
  EXPECT_EQ(sheetNames(zipEntries(f.file)).size(), 1u);
  EXPECT_EQ(s.exportSheet(t, a.file).file, a.file);
  EXPECT_EQ(sheetNames(zipEntries(a.file)).size(), 4u);
}

// Runs foreign_workbook.py beside this file; 77 when openpyxl is missing.
int foreignWorkbookTool(const std::string& args) {
  // Debian's python3 holds the module (a python3 of another installation may come first).
  const std::string py = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  const std::string cmd = py + " '" + std::string(KVT_OFFICE_TEST_DIR) + "/foreign_workbook.py' " +
                          args + " >/dev/null 2>&1";
  const int rc = std::system(cmd.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

bool hasLine(const std::vector<std::string>& ls, const std::string& l) {
  return std::find(ls.begin(), ls.end(), l) != ls.end();
}

// With the option of exporting into an existing file, a workbook of another program gains one
// sheet per export and keeps everything else: its sheets' parts are the same bytes, and read
// back by another reader (openpyxl) its formula, merged range and bold title are still there.
TEST_F(OfficeFiles, ExportIntoAnotherProgramsWorkbookAddsASheetAndKeepsTheOthers) {
  const std::string foreign = file("外业记录.xlsx");
  const bool madeByOther =
      foreignWorkbookTool("make '" + foreign + "'") == 0 && fs::exists(foreign);
  if (!madeByOther) {
    // Without openpyxl: a workbook of our own writer, named as a file of another run.
    TWorkbook book;
    book.addSheet("外业");
    book.setText(0, 0, "点名");
    book.setNumber(0, 1, 12.5);
    book.mergeCentred(2, 0, 2, 2, "合并的说明", true);
    book.addSheet("备注");
    book.setText(0, 0, "第二页");
    writeXlsx(book, foreign);
  }
  const auto before = zipEntries(foreign);
  ASSERT_FALSE(before.empty());

  TOfficeSession s;
  s.outputDir = dir_.string();
  s.appendToWorkbooks = true;
  const TExportResult a = s.exportSheet(results(), foreign, {}, {}, decimalsOfSpec("X:3"));
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_EQ(a.file, foreign);
  ASSERT_EQ(a.notes.size(), 1u);
  EXPECT_NE(a.notes[0].find("加入工作簿"), std::string::npos) << a.notes[0];
  // The next export of the run goes on in the same workbook; a taken name gets a number.
  const TExportResult b = s.exportSheet(results(), foreign, "外业");
  ASSERT_TRUE(b.ok) << b.error;
  EXPECT_EQ(b.file, foreign);
  // With the option turned off the workbook is left alone again: the next export goes beside.
  s.appendToWorkbooks = false;
  const TExportResult c = s.exportSheet(results(), foreign);
  ASSERT_TRUE(c.ok) << c.error;
  EXPECT_EQ(fs::path(c.file).filename().string(), "外业记录_KVT.xlsx");

  const auto after = zipEntries(foreign);
  EXPECT_EQ(sheetNames(after), (std::vector<std::string>{"外业", "备注", "0", "外业 (2)"}));
  for (const auto& [name, data] : before) {
    if (name == "[Content_Types].xml" || name == "xl/workbook.xml" ||
        name == "xl/_rels/workbook.xml.rels" || name == "xl/styles.xml")
      continue;
    ASSERT_TRUE(after.count(name)) << name;
    EXPECT_EQ(after.at(name), data) << name << " changed";
  }
  // The new sheets hold the table: titles, values at their decimals, borders.
  Part styles;
  ASSERT_TRUE(parsePart(after, "xl/styles.xml", styles));
  for (int n : {3, 4}) {
    const SheetCells c = sheetCells(after, n);
    EXPECT_EQ(c.text.at("A1"), "点名") << n;
    EXPECT_EQ(c.text.at("B1"), "X坐标") << n;
    EXPECT_EQ(c.text.at("A2"), "测站A") << n;
    EXPECT_EQ(c.text.at("A3"), "B<&>") << n;
    EXPECT_EQ(c.text.at("D2"), "是") << n;
    EXPECT_TRUE(c.isNumber.at("B2")) << n;
    EXPECT_EQ(number(c.text.at("B2")), 3001.125) << n;
    for (const char* ref : {"A1", "B2", "C3", "D3"})
      EXPECT_TRUE(thinBorders(styles.doc, c.style.at(ref))) << n << ref;
  }

  const std::string dump = file("dump.txt");
  const int rc = foreignWorkbookTool("dump '" + foreign + "' '" + dump + "'");
  if (rc == 77)
    GTEST_SKIP() << "python3-openpyxl missing: the workbook was read back by libzip only";
  ASSERT_EQ(rc, 0);
  const auto got = lines(slurp(dump));
  EXPECT_TRUE(hasLine(got, "S\t外业"));
  EXPECT_TRUE(hasLine(got, "R\t第二页"));
  EXPECT_TRUE(hasLine(got, "M\tA3:C3"));
  if (madeByOther) {
    EXPECT_TRUE(hasLine(got, "R\t点名\t12.5\t=B1*2"));
    EXPECT_TRUE(hasLine(got, "BOLD\tA1"));
  }
  EXPECT_TRUE(hasLine(got, "S\t0"));
  EXPECT_TRUE(hasLine(got, "S\t外业 (2)"));
  EXPECT_TRUE(hasLine(got, "R\t点名\tX坐标\t测回\t合限"));
  EXPECT_TRUE(hasLine(got, "R\t测站A\t3001.125\t3\t是"));
  EXPECT_TRUE(hasLine(got, "F\tB2\t0.000"));
  EXPECT_TRUE(hasLine(got, "B\tD3"));
}

// A file that is no workbook this can read is left as it is, also with the option: the table
// goes to a file beside it and the note says why.
TEST_F(OfficeFiles, ExportIntoAFileThatIsNoWorkbookWritesBesideIt) {
  const std::string junk = file("旧表.xlsx");
  std::ofstream(junk, std::ios::binary) << "PK but not really";
  TOfficeSession s;
  s.outputDir = dir_.string();
  s.appendToWorkbooks = true;
  const TExportResult r = s.exportSheet(results(), junk);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(fs::path(r.file).filename().string(), "旧表_KVT.xlsx");
  EXPECT_EQ(slurp(junk), "PK but not really");
  ASSERT_EQ(r.notes.size(), 1u);
  EXPECT_NE(r.notes[0].find("旧表.xlsx"), std::string::npos) << r.notes[0];
  EXPECT_NE(r.notes[0].find("不是能读懂的Excel工作簿"), std::string::npos) << r.notes[0];
}

TEST_F(OfficeFiles, FailedWritesAreReportedAndLeaveNoFile) {
  const std::string blocker = file("plain-file");
  std::ofstream(blocker) << "x";
  TOfficeSession s;
  s.outputDir = blocker + "/sub";
  const TExportResult r = s.exportSheet(results());
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.error.empty());
  EXPECT_FALSE(s.excelCreated);
  const TExportResult w = s.exportDocument(results(), "成果");
  EXPECT_FALSE(w.ok);
  EXPECT_FALSE(w.error.empty());
  EXPECT_FALSE(s.wordCreated);
  // An existing good file survives a failed rewrite (a number that is not finite stops the
  // workbook half-way) and a read-only one is not replaced; neither leaves a temporary file.
  const std::string good = file("good.xlsx");
  tableToXlsxFile(results(), good);
  const std::string before = slurp(good);
  TWorkbook broken;
  broken.addSheet("成果");
  broken.setNumber(0, 0, 1.5);
  broken.setNumber(3, 2, std::numeric_limits<double>::infinity());
  try {
    writeXlsx(broken, good);
    FAIL() << "a workbook with an infinite number was written";
  } catch (const OfficeError& e) {
    EXPECT_NE(std::string(e.what()).find("第 4 行第 3 列"), std::string::npos) << e.what();
  }
  EXPECT_EQ(slurp(good), before);
  TDocument doc;
  doc.table({50, 50}, {{"点名", "X(m)"}, {"inf", "-nan"}});
  EXPECT_THROW(writeDocx(doc, file("broken.docx")), OfficeError);
  EXPECT_FALSE(fs::exists(file("broken.docx")));
#ifndef _WIN32
  fs::permissions(good, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_THROW(tableToXlsxFile(results(), good), OfficeError);
  EXPECT_EQ(slurp(good), before);
#endif
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
  for (const std::string& n : names) EXPECT_EQ(n.find(".tmp"), std::string::npos) << n;
}

#ifndef _WIN32
// A write cut off by the system (here the file size limit, as a full disk would) is one
// sentence of ours naming the file; the library's own "[ERROR]" lines never reach the user.
TEST_F(OfficeFiles, AWriteCutOffByTheSystemIsOurMessageWithoutTheLibrarysLines) {
  const std::string path = file("成果.xlsx");
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 2048;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  testing::internal::CaptureStderr();
  std::string message;
  try {
    tableToXlsxFile(results(), path);
  } catch (const OfficeError& e) {
    message = e.what();
  }
  const std::string printed = testing::internal::GetCapturedStderr();
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(printed, "");
  EXPECT_EQ(message.rfind("不能写入电子表格 " + path + "：写入中断", 0), 0u) << message;
  EXPECT_FALSE(fs::exists(path));
  for (const auto& e : fs::directory_iterator(dir_))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}
#endif

// A save cut off half-way leaves its temporary file, named after the target: the next save of
// the same file removes it, whichever writer made it.
TEST_F(OfficeFiles, TemporaryFilesOfCutOffSavesAreRemovedByTheNextSave) {
  const std::string out = file("成果.docx");
  for (const char* left : {"~成果.docx.tmp123", "~成果.docx.tmp77.Ab12Cd"})
    std::ofstream(file(left)) << "cut off";
  TDocument doc;
  doc.paragraph("成果");
  writeDocx(doc, out);
  EXPECT_TRUE(fs::exists(out));
  EXPECT_FALSE(fs::exists(file("~成果.docx.tmp123")));
  EXPECT_FALSE(fs::exists(file("~成果.docx.tmp77.Ab12Cd")));
}

TEST_F(OfficeFiles, DocumentReadsBackWithCaptionTableAndBorders) {
  TOfficeSession s;
  s.outputDir = dir_.string();
  const kvt::Table t = results();
  const TExportResult a = s.exportDocument(t, "观测成果表", {}, true);
  ASSERT_TRUE(a.ok) << a.error;
  const TExportResult b = s.exportDocument(t, "第二表", {}, true);
  ASSERT_TRUE(b.ok) << b.error;
  ASSERT_TRUE(s.exportLines({"平差报告", "  中误差 1.2"}, {}, false).ok);
  EXPECT_EQ(a.file, b.file);
  const auto e = zipEntries(a.file);
  Part types, rels, docRels, doc, styles;
  ASSERT_TRUE(parsePart(e, "[Content_Types].xml", types));
  ASSERT_TRUE(parsePart(e, "_rels/.rels", rels));
  ASSERT_TRUE(parsePart(e, "word/_rels/document.xml.rels", docRels));
  ASSERT_TRUE(parsePart(e, "word/styles.xml", styles));
  ASSERT_TRUE(parsePart(e, "word/document.xml", doc));
  EXPECT_EQ(std::string(
                rels.doc.child("Relationships").child("Relationship").attribute("Target").value()),
            "word/document.xml");
  bool mainType = false;
  for (pugi::xml_node o : types.doc.child("Types").children("Override"))
    if (std::string(o.attribute("PartName").value()) == "/word/document.xml") mainType = true;
  EXPECT_TRUE(mainType);

  pugi::xml_node body = doc.doc.child("w:document").child("w:body");
  std::vector<pugi::xml_node> blocks;
  for (pugi::xml_node n : body.children())
    if (std::string(n.name()) != "w:sectPr") blocks.push_back(n);
  // caption, table, empty paragraph, page break, caption, table, empty paragraph, 2 lines
  ASSERT_EQ(blocks.size(), 9u);
  auto text = [](pugi::xml_node n) {
    std::string s;
    for (const pugi::xpath_node& t : n.select_nodes(".//w:t")) s += t.node().text().get();
    return s;
  };
  EXPECT_EQ(text(blocks[0]), "观测成果表");
  EXPECT_EQ(std::string(blocks[0].child("w:pPr").child("w:jc").attribute("w:val").value()),
            "center");
  EXPECT_TRUE(blocks[0].child("w:r").child("w:rPr").child("w:b"));
  EXPECT_EQ(std::string(blocks[3].child("w:r").child("w:br").attribute("w:type").value()), "page");
  EXPECT_EQ(text(blocks[4]), "第二表");
  EXPECT_EQ(text(blocks[7]), "平差报告");
  EXPECT_EQ(text(blocks[8]), "  中误差 1.2");
  EXPECT_EQ(std::string(blocks[8].child("w:pPr").child("w:jc").attribute("w:val").value()), "left");

  pugi::xml_node tbl = blocks[1];
  ASSERT_EQ(std::string(tbl.name()), "w:tbl");
  for (const char* side : {"w:top", "w:left", "w:bottom", "w:right", "w:insideH", "w:insideV"})
    EXPECT_EQ(
        std::string(
            tbl.child("w:tblPr").child("w:tblBorders").child(side).attribute("w:val").value()),
        "single")
        << side;
  std::vector<std::vector<std::string>> rows;
  std::vector<int> pct;
  for (pugi::xml_node tr : tbl.children("w:tr")) {
    rows.emplace_back();
    for (pugi::xml_node tc : tr.children("w:tc")) {
      rows.back().push_back(text(tc));
      if (rows.size() == 1)
        pct.push_back(tc.child("w:tcPr").child("w:tcW").attribute("w:w").as_int());
      EXPECT_FALSE(tc.select_node(".//w:b"));  // the table's font is not bold
    }
  }
  const std::vector<std::vector<std::string>> want = {{"点名", "X坐标", "测回", "合限"},
                                                      {"测站A", "3001.125", "3", "是"},
                                                      {"B<&>", "-0.1", "", "否"}};
  EXPECT_EQ(rows, want);
  // Widths 10, 20, 5, 5 of 40: 25 %, 50 %, 12.5 %, 12.5 % in fiftieths of a per cent.
  EXPECT_EQ(pct, (std::vector<int>{1250, 2500, 625, 625}));
  int gridCols = 0;
  for ([[maybe_unused]] pugi::xml_node g : tbl.child("w:tblGrid").children("w:gridCol")) ++gridCols;
  EXPECT_EQ(gridCols, 4);
}

TEST_F(OfficeFiles, DocumentOfForeignFileIsWrittenBeside) {
  const std::string foreign = file("报告.docx");
  std::ofstream(foreign, std::ios::binary) << "not ours";
  TOfficeSession s;
  const TExportResult r = s.exportDocument(results(), "成果", foreign);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(slurp(foreign), "not ours");
  EXPECT_EQ(fs::path(r.file).filename(), fs::path(u8"报告_KVT.docx"));
  EXPECT_EQ(r.notes.size(), 1u);
  EXPECT_TRUE(zipEntries(r.file).count("word/document.xml"));
}

namespace {

// Runs soffice with a private profile and the arguments; its messages go to the file `log`.
int runSoffice(const std::string& profile, const std::string& args, const std::string& log) {
  const std::string cmd =
      "soffice -env:UserInstallation=" + profile + " --headless " + args + " >'" + log + "' 2>&1";
  return std::system(cmd.c_str());
}

// LibreOffice installed without the component for a document (the word processor, or the
// spreadsheet) says so instead of converting: it cannot load the source or has no export
// filter for the target.
bool componentMissing(const std::string& messages) {
  return messages.find("could not be loaded") != std::string::npos ||
         messages.find("no export filter") != std::string::npos;
}

}  // namespace

// LibreOffice, where installed, must read both files: the workbook converts to CSV with the
// Chinese texts and numbers intact, the document to text. A LibreOffice without its word
// processor or spreadsheet component cannot read the file of that kind: the test is skipped.
TEST_F(OfficeFiles, LibreOfficeConvertsTheFiles) {
  if (std::system("command -v soffice >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "LibreOffice is not installed";
  const std::string xlsx = file("t.xlsx"), docx = file("t.docx"), log = file("soffice.log");
  tableToXlsxFile(results(), xlsx);
  tableToDocxFile(results(), docx);
  const std::string out = dir_.string();
  const std::string profile = "file://" + out + "/profile";

  const int docxStatus =
      runSoffice(profile, "--convert-to txt --outdir '" + out + "' '" + docx + "'", log);
  if (!fs::exists(file("t.txt")) && componentMissing(slurp(log)))
    GTEST_SKIP() << "LibreOffice has no word processor (Writer) to read the document: "
                 << slurp(log);
  ASSERT_EQ(docxStatus, 0) << slurp(log);
  EXPECT_NE(slurp(file("t.txt")).find("观测成果"), std::string::npos) << slurp(log);

  const int xlsxStatus = runSoffice(profile,
                                    "--convert-to 'csv:Text - txt - csv "
                                    "(StarCalc):44,34,76,1,,0,false,true,true,false' --outdir '" +
                                        out + "' '" + xlsx + "'",
                                    log);
  if (!fs::exists(file("t.csv")) && componentMissing(slurp(log)))
    GTEST_SKIP() << "LibreOffice has no spreadsheet (Calc) to read the workbook: " << slurp(log);
  ASSERT_EQ(xlsxStatus, 0) << slurp(log);
  const std::string csv = slurp(file("t.csv"));
  EXPECT_NE(csv.find("点名,X坐标,测回,合限"), std::string::npos) << csv;
  EXPECT_NE(csv.find("测站A,3001.125,3"), std::string::npos) << csv;
}

namespace {

// A zip holding the entries given.
void writeZip(const std::string& path, const std::map<std::string, std::string>& entries) {
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(z, nullptr);
  for (const auto& [name, data] : entries) {
    zip_source_t* src = zip_source_buffer(z, data.data(), data.size(), 0);
    ASSERT_GE(zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE), 0);
  }
  ASSERT_EQ(zip_close(z), 0);
}

std::string nodeText(pugi::xml_node n) {
  std::string s;
  for (const pugi::xpath_node& t : n.select_nodes(".//*[local-name()='t']"))
    s += t.node().text().get();
  return s;
}

// The body's paragraphs and tables: a paragraph as its text, a table as "|"-joined rows of
// "\t"-joined cells, a page break as "<page>".
std::vector<std::string> bodyBlocks(const std::string& documentXml) {
  pugi::xml_document d;
  EXPECT_TRUE(d.load_buffer(documentXml.data(), documentXml.size())) << documentXml;
  std::vector<std::string> out;
  pugi::xml_node body = d.document_element().first_child();
  for (pugi::xml_node n : body.children()) {
    const std::string name = n.name();
    if (name.ends_with(":tbl")) {
      std::string rows;
      for (pugi::xml_node tr : n.children())
        if (std::string(tr.name()).ends_with(":tr")) {
          if (!rows.empty()) rows += "|";
          bool firstCell = true;
          for (pugi::xml_node tc : tr.children())
            if (std::string(tc.name()).ends_with(":tc")) {
              if (!firstCell) rows += "\t";
              firstCell = false;
              rows += nodeText(tc);
            }
        }
      out.push_back(rows);
    } else if (name.ends_with(":p")) {
      out.push_back(n.select_node(".//*[local-name()='br'][@w:type='page']") ? "<page>"
                                                                             : nodeText(n));
    }
  }
  return out;
}

}  // namespace

// With the option of exporting into an existing file, a document LibreOffice wrote takes the
// caption and the table at its end: every other part is the same bytes, the main part is the
// old text with the new content before its section properties, and LibreOffice reads the
// old paragraphs, then the caption and the cells.
TEST_F(OfficeFiles, ExportIntoAnotherProgramsDocumentAppendsAtItsEnd) {
  const std::string foreign = file("原有报告.docx");
  fs::copy_file(std::string(KVT_OFFICE_TEST_DIR) + "/fixtures/libreoffice_report.docx", foreign);
  const auto before = zipEntries(foreign);
  ASSERT_TRUE(before.count("word/document.xml"));
  const std::string oldMain = before.at("word/document.xml");
  const std::size_t sect = oldMain.find("<w:sectPr");
  ASSERT_NE(sect, std::string::npos);

  TOfficeSession s;
  s.outputDir = dir_.string();
  s.appendToDocuments = true;
  const TExportResult a = s.exportDocument(results(), "观测成果表", foreign);
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_EQ(a.file, foreign);
  ASSERT_EQ(a.notes.size(), 1u);
  EXPECT_NE(a.notes[0].find("加入文档 " + foreign), std::string::npos) << a.notes[0];
  // The run goes on in the same document; a page break comes before the next content.
  const TExportResult b = s.exportLines({"平差报告"}, foreign, true);
  ASSERT_TRUE(b.ok) << b.error;
  EXPECT_EQ(b.file, foreign);

  // With the option turned off the document is left alone again: the next export goes beside.
  s.appendToDocuments = false;
  const TExportResult c = s.exportDocument(results(), "另一表", foreign);
  ASSERT_TRUE(c.ok) << c.error;
  EXPECT_EQ(fs::path(c.file).filename().string(), "原有报告_KVT.docx");

  const auto after = zipEntries(foreign);
  ASSERT_EQ(after.size(), before.size());
  for (const auto& [name, data] : before) {
    ASSERT_TRUE(after.count(name)) << name;
    if (name != "word/document.xml") {
      EXPECT_EQ(after.at(name), data) << name << " changed";
    }
  }
  const std::string newMain = after.at("word/document.xml");
  EXPECT_EQ(newMain.substr(0, sect), oldMain.substr(0, sect));
  EXPECT_TRUE(newMain.ends_with(oldMain.substr(sect)));
  const std::vector<std::string> want = {"工程测量报告",
                                         "第一段：控制网概况。",
                                         "第二段：原有内容 两个空格。",
                                         "观测成果表",
                                         "点名\tX坐标\t测回\t合限|测站A\t3001.125\t3\t是|"
                                         "B<&>\t-0.1\t\t否",
                                         "",
                                         "<page>",
                                         "平差报告"};
  EXPECT_EQ(bodyBlocks(newMain), want);
  pugi::xml_document d;
  ASSERT_TRUE(d.load_buffer(newMain.data(), newMain.size()));
  pugi::xml_node caption = d.select_node("//w:p[.//w:t='观测成果表']").node();
  ASSERT_TRUE(caption);
  EXPECT_EQ(std::string(caption.child("w:pPr").child("w:jc").attribute("w:val").value()), "center");
  EXPECT_TRUE(caption.child("w:r").child("w:rPr").child("w:b"));
  EXPECT_EQ(std::string(d.select_node("//w:tbl/w:tblPr/w:tblBorders/w:insideV")
                            .node()
                            .attribute("w:val")
                            .value()),
            "single");

  if (std::system("command -v soffice >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "LibreOffice is not installed: the document was read back by pugixml only";
  const std::string out = dir_.string(), log = file("soffice.log");
  const int rc = runSoffice("file://" + out + "/profile",
                            "--convert-to txt:Text --outdir '" + out + "' '" + foreign + "'", log);
  const std::string txtFile = file("原有报告.txt");
  if (!fs::exists(txtFile) && componentMissing(slurp(log)))
    GTEST_SKIP() << "LibreOffice has no word processor (Writer): " << slurp(log);
  ASSERT_EQ(rc, 0) << slurp(log);
  const std::string txt = slurp(txtFile);
  std::size_t at = 0;
  for (const char* piece : {"工程测量报告", "第一段：控制网概况。", "观测成果表", "X坐标", "测站A",
                            "3001.125", "B<&>", "平差报告"}) {
    const std::size_t found = txt.find(piece, at);
    ASSERT_NE(found, std::string::npos) << piece << " missing or out of order in\n" << txt;
    at = found;
  }
}

// A file that is no Word document this can read is left as it is, also with the option: the
// content goes to a file beside it and the note names both files and says why.
TEST_F(OfficeFiles, ExportIntoAFileThatIsNoDocumentWritesBesideIt) {
  const std::string fixture =
      std::string(KVT_OFFICE_TEST_DIR) + "/fixtures/libreoffice_report.docx";
  auto withMain = [&](const std::string& main) {
    auto e = zipEntries(fixture);
    e["word/document.xml"] = main;
    return e;
  };
  struct Case {
    const char* name;
    std::map<std::string, std::string> entries;  // empty: the bytes are not a zip
    const char* why;
  };
  const std::vector<Case> cases = {
      {"不是压缩包", {}, "不是zip压缩包"},
      {"缺正文",
       {{"_rels/.rels", zipEntries(fixture).at("_rels/.rels")}, {"a.txt", "x"}},
       "缺少 word/document.xml"},
      {"坏XML", withMain("<w:document xmlns:w=\"x\"><w:body><w:p></w:body>"), "不是有效的XML"},
      {"非Word", withMain("<w:document xmlns:w=\"urn:other\"><w:body/></w:document>"),
       "不是Word文档的正文"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = file(std::string(c.name) + ".docx");
    if (c.entries.empty())
      std::ofstream(path, std::ios::binary) << "PK but not really";
    else
      writeZip(path, c.entries);
    const std::string bytes = slurp(path);
    TOfficeSession s;
    s.outputDir = dir_.string();
    s.appendToDocuments = true;
    const TExportResult r = s.exportDocument(results(), "成果", path);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(fs::path(r.file).filename().string(), std::string(c.name) + "_KVT.docx");
    EXPECT_EQ(slurp(path), bytes);
    ASSERT_EQ(r.notes.size(), 1u);
    EXPECT_NE(r.notes[0].find(path), std::string::npos) << r.notes[0];
    EXPECT_NE(r.notes[0].find(r.file), std::string::npos) << r.notes[0];
    EXPECT_NE(r.notes[0].find("不是能读懂的Word文档"), std::string::npos) << r.notes[0];
    EXPECT_NE(r.notes[0].find(c.why), std::string::npos) << r.notes[0];
    EXPECT_EQ(bodyBlocks(zipEntries(r.file).at("word/document.xml")).front(), "成果");
  }
}

// Documents of other shapes: the main part named by the package's relationships, another
// prefix for the WordprocessingML namespace and an empty self-closing body without section
// properties. The content is declared in the right namespace, and a page break asked for in
// front of the first content of the empty body is left out.
TEST_F(OfficeFiles, AppendToDocumentOfAnotherShape) {
  const std::string path = file("别的.docx");
  writeZip(path,
           {{"[Content_Types].xml",
             "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
            {"_rels/.rels",
             "<Relationships "
             "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
             "Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
             "relationships/officeDocument\" Target=\"/doc/main.xml\"/></Relationships>"},
            {"doc/main.xml",
             "<?xml version=\"1.0\"?><x:document "
             "xmlns:x=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
             "xmlns:w=\"urn:not-word\"><x:body/></x:document>"}});
  TOfficeSession s;
  s.appendToDocuments = true;
  const TExportResult r = s.exportLines({"第一行", "第二行"}, path, true);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.file, path);
  const auto e = zipEntries(path);
  EXPECT_FALSE(e.count("word/document.xml"));
  const std::string main = e.at("doc/main.xml");
  EXPECT_EQ(bodyBlocks(main), (std::vector<std::string>{"第一行", "第二行"}));
  pugi::xml_document d;
  ASSERT_TRUE(d.load_buffer(main.data(), main.size()));
  for (pugi::xml_node p : d.document_element().first_child().children())
    EXPECT_STREQ(p.attribute("xmlns:w").value(),
                 "http://schemas.openxmlformats.org/wordprocessingml/2006/main");
}
