// What the GNSS window hands over: the batch report's tables at their columns' decimals (fixed,
// never in exponent form, 是/否 for yes/no, Chinese captions), read back from the written .docx
// and .xlsx; the project information kept in the project file; LGO covariances at the digits of
// their source.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "../office/package_reader.h"
#include "../scratch_dir.h"
#include "foundations/numtext.h"
#include "gnss/gps_batch_report.h"
#include "gnss/gps_dm.h"
#include "gnss/gps_report_xml.h"
#include "gnss/gps_vector.h"
#include "storage/project_file.h"
#include "storage/rounding.h"

using namespace kvt;

namespace {

// Decimals of a number's text, nullopt when it is not a plain decimal number (an exponent, a
// word).
std::optional<int> plainDecimals(const std::string& t) {
  // Group 2 holds the fraction digits, so its length is the decimal count, or 0 when there is no
  // point: "-12.340" gives 3, "80124" gives 0, and "1E-07" and "是" give nullopt.
  static const std::regex plain(R"(^-?[0-9]+(\.([0-9]+))?$)");
  std::smatch m;
  if (!std::regex_match(t, m, plain)) return std::nullopt;
  return static_cast<int>(m[2].length());
}

// Accepts digits and points with an optional sign and exponent, and requires at least one digit so
// a lone "." or "-" does not count; "1.1E-06" and "0.00" pass, "是" and "JD01" do not.
bool looksNumeric(const std::string& t) {
  static const std::regex number(R"(^[-+]?[0-9.]+([eE][-+]?[0-9]+)?$)");
  return std::regex_match(t, number) && t.find_first_of("0123456789") != std::string::npos;
}

// The tables of a .docx, each a list of rows of cell texts.
using DocTable = std::vector<std::vector<std::string>>;
// Reads word/document.xml straight from the zip and returns no tables when that part does not
// parse; each w:tbl, in document order, becomes one table and each of its w:tr one row.
std::vector<DocTable> docxTables(const std::string& path) {
  const auto entries = office::test::zipEntries(path);
  office::test::Part doc;
  if (!office::test::parsePart(entries, "word/document.xml", doc)) return {};
  std::vector<DocTable> out;
  for (const pugi::xpath_node& tbl : doc.doc.select_nodes("//w:tbl")) {
    DocTable t;
    for (pugi::xml_node tr : tbl.node().children("w:tr")) {
      std::vector<std::string> row;
      for (pugi::xml_node tc : tr.children("w:tc")) {
        std::string text;
        // A cell's text can be split over several w:t runs, so all of them are joined to get the
        // text as shown.
        for (const pugi::xpath_node& w : tc.select_nodes(".//w:t")) text += w.node().text().get();
        row.push_back(text);
      }
      t.push_back(row);
    }
    out.push_back(t);
  }
  return out;
}

// A project with noisy results in the tables the batch report takes.
void fill(TGPSDM& dm) {
  // The values carry digits beyond their columns' decimals, so any unrounded output shows up;
  // JD02's last value, 0.00001, checks that small numbers are not written in exponent form.
  dm.ADO_XYZ.appendStoredRow({std::int64_t{1}, std::string("JD01"), -2070921.123456789,
                              5125710.987654321, 3170373.5, 1.23456, 2.5, 3.75,
                              10.428986997905136});
  dm.ADO_XYZ.appendStoredRow({std::int64_t{2}, std::string("JD02"), -2071921.0, 5126710.0,
                              3171373.0, 0.1, 0.2, 0.3, 0.00001});
  Table& c = dm.ADO_compare;
  // The row starts with one default Value per field and only the named fields are set, by index,
  // so the test does not depend on the column order.
  std::vector<Value> row(static_cast<std::size_t>(c.fieldCount()));
  row[static_cast<std::size_t>(c.fieldIndex("name"))] = std::string("P1");
  row[static_cast<std::size_t>(c.fieldIndex("XD"))] = 1000.000049999;
  row[static_cast<std::size_t>(c.fieldIndex("pf"))] = true;
  // Unrounded, 1.2345e-7 would print in exponent form.
  row[static_cast<std::size_t>(c.fieldIndex("dx"))] = 1.2345e-7;
  row[static_cast<std::size_t>(c.fieldIndex("relpre"))] = 80123.6;
  c.appendStoredRow(row);
  // The second row reuses the first, so P2 keeps P1's XD, dx and relpre and differs only in its
  // name and a false pf, giving the report both 是 and 否.
  row[static_cast<std::size_t>(c.fieldIndex("name"))] = std::string("P2");
  row[static_cast<std::size_t>(c.fieldIndex("pf"))] = false;
  c.appendStoredRow(row);
  Table& g = dm.ADO_gDA;
  g.appendStoredRow({std::int64_t{1}, std::string("JD01"), std::string("JD02"), 1234.56789012,
                     0.123456, 45.1234567891, 0.987654, 123456.7, 0.000012345});
}

// The table of `dm` whose visible captions are `head`.
const Table* tableWithCaptions(TGPSDM& dm, const std::vector<std::string>& head) {
  // Compares the ordered visible captions with a read-back header row and returns the first table
  // that matches; nullptr when no project table has exactly these captions in this order.
  for (auto& [name, t] : dm.projectTables()) {
    std::vector<std::string> caps;
    for (const Field& f : t->fields())
      if (f.visible) caps.push_back(f.caption());
    if (caps == head) return t;
  }
  return nullptr;
}

}  // namespace

TEST(GpsReportTable, ValuesAtTheirColumnsDecimals) {
  struct Case {
    Table (*make)();
    const char* field;
    Value value;
    const char* text;
  };
  // Each case sets one field of an otherwise empty row: mp keeps 2 decimals (10.428986997905136 to
  // "10.43"), K rounds to thousands (123456.7 to "123000"), relpre to a whole number, and booleans
  // become 是 or 否.
  const Case cases[] = {
      {makeXYZTable, "mp", 10.428986997905136, "10.43"},
      {makeXYZTable, "X", -2070921.123456789, "-2070921.1235"},
      {makeXYZTable, "mx", 2.5, "2.50"},  // trailing zeros kept
      {makeBLHTable, "B", 30.123456789012, "30.12345679"},
      {[] { return makeDATable("gDA"); }, "K", 123456.7, "123000"},
      {[] { return makeDATable("gDA"); }, "ppm", 0.000012345, "0.00"},
      {makeVctTable, "Dxx", 0.07839999994, "0.078400"},
      {makeCompareTable, "pf", true, "是"},
      {makeCompareTable, "pf", false, "否"},
      {makeCompareTable, "relpre", 80123.6, "80124"},
      // A column without decimals of its own: every significant digit, never an exponent.
      {makeKnwnpntTable, "X", 1e-7, "0.0000001"},
  };
  for (const Case& c : cases) {
    Table t = c.make();
    SCOPED_TRACE(t.name() + "." + c.field);
    std::vector<Value> row(static_cast<std::size_t>(t.fieldCount()));
    row[static_cast<std::size_t>(t.fieldIndex(c.field))] = c.value;
    t.appendStoredRow(row);
    // true gives the document form, with cells as text at the column's decimals; false, below,
    // gives the workbook form.
    const Table doc = gpsReportTable(t, true);
    EXPECT_EQ(doc.cellText(0, doc.fieldIndex(c.field)), c.text);
    // The workbook keeps numbers as numbers, rounded the same way.
    const Table book = gpsReportTable(t, false);
    const Value& v = book.cell(0, book.fieldIndex(c.field));
    // A numeric workbook cell must equal the expected text read as a number, e.g. 10.43 rather
    // than 10.428986997905136; other values, such as the booleans, are compared as text.
    if (const double* d = std::get_if<double>(&v))
      EXPECT_EQ(*d, txtToFloat(c.text));
    else
      EXPECT_EQ(valueToText(v), c.text);
  }
}

TEST(GpsReportTable, EveryColumnOfTheReportedTablesHasACaptionOfItsOwn) {
  TGPSDM dm;
  for (auto& [name, t] : dm.projectTables())
    for (const Field& f : t->fields())
      if (f.visible) {
        // A caption equal to the field name means the column has no caption of its own.
        EXPECT_NE(f.caption(), f.name) << t->name() << "." << f.name;
      }
}

TEST(GpsBatchReport, WrittenFilesReadBackAtTheColumnsDecimals) {
  test::ScratchDir dir;
  TGPSDM dm;
  fill(dm);
  const TbatchParts all;
  for (const char* name : {"report.docx", "report.xlsx"}) {
    SCOPED_TRACE(name);
    const std::string path = dir.file(name);
    // The single run-information line is written as text, not as a table, so it matches no source
    // table below.
    const office::TExportResult r = writeBatchReportFile(dm, all, {"网平差信息一行"}, path);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.file, path);
    std::vector<DocTable> tables;
    if (std::string(name).ends_with(".docx")) {
      tables = docxTables(path);
    } else {
      // One sheet per part; the cells as the rows of a table.
      const auto entries = office::test::zipEntries(path);
      office::test::Part shared;
      office::test::parsePart(entries, "xl/sharedStrings.xml", shared);
      // Sheets are numbered from 1, and the first missing sheet part ends the loop.
      for (int s = 1;; ++s) {
        office::test::Part sheet;
        if (!office::test::parsePart(entries, "xl/worksheets/sheet" + std::to_string(s) + ".xml",
                                     sheet))
          break;
        const office::test::SheetCells cells =
            office::test::readSheet(sheet.doc, shared.ok() ? &shared.doc : nullptr);
        DocTable t;
        for (int row = 1;; ++row) {
          std::vector<std::string> line;
          // Only columns A to Z are read; a missing cell adds an empty placeholder so that later
          // cells stay under the right field.
          for (char col = 'A'; col <= 'Z'; ++col) {
            const auto it = cells.text.find(std::string(1, col) + std::to_string(row));
            if (it == cells.text.end()) {
              if (line.empty() && col > 'A') break;
              line.push_back({});
              continue;
            }
            line.push_back(it->second);
          }
          while (!line.empty() && line.back().empty()) line.pop_back();
          if (line.empty()) break;
          t.push_back(line);
        }
        tables.push_back(t);
      }
    }
    // The known parameters, the geocentric table and its weakest point, the sides and the
    // weakest side, the comparison; the run lines are text.
    int matched = 0;
    for (const DocTable& t : tables) {
      // Every written table keeps at least its caption row.
      ASSERT_FALSE(t.empty());
      // The caption row identifies the source table; tables that match no project table are
      // skipped and not counted.
      const Table* source = tableWithCaptions(dm, t.front());
      if (!source) continue;
      ++matched;
      const std::string spec = gpsReportSpec(source->name());
      std::vector<Field> shown;
      for (const Field& f : source->fields())
        if (f.visible) shown.push_back(f);
      // Row 0 holds the captions, and cells beyond the visible fields are ignored.
      for (std::size_t r = 1; r < t.size(); ++r)
        for (std::size_t c = 0; c < t[r].size() && c < shown.size(); ++c) {
          const std::string& text = t[r][c];
          SCOPED_TRACE(source->name() + "." + shown[c].name + " = " + text);
          EXPECT_NE(text, "True");
          EXPECT_NE(text, "False");
          // Boolean columns must read as 是 or 否 in both formats.
          if (shown[c].type == FieldType::Boolean) {
            EXPECT_TRUE(text == "是" || text == "否");
          }
          // Names and other words are not checked for decimals.
          if (!looksNumeric(text)) continue;
          const std::optional<int> decimals = plainDecimals(text);
          // Numeric text that is not a plain decimal is in exponent form, which neither file may
          // use.
          ASSERT_TRUE(decimals.has_value()) << "exponent form";
          // Columns with negative decimals round to tens or thousands, as K does, and show no
          // fraction digits, hence the clamp to 0; the workbook stores numbers, so its text can
          // drop trailing zeros and only an upper bound holds there.
          if (const auto want = roundingDecimalsOf(spec, shown[c].name)) {
            EXPECT_LE(*decimals, std::max(*want, 0));
            // A document shows exactly the column's decimals.
            if (std::string(name).ends_with(".docx")) {
              EXPECT_EQ(*decimals, std::max(*want, 0));
            }
          }
        }
    }
    // Each file must yield all six tables; a missing or re-captioned table lowers the count.
    EXPECT_EQ(matched, 6);
  }
}

TEST(GpsBatchReport, NothingToReportWritesNoFileAndAFolderThatIsNoneSaysWhy) {
  test::ScratchDir dir;
  TGPSDM dm;
  // With the known-point table emptied and nothing else filled, there is nothing to report: the
  // result is ok, names no file, and nothing is written.
  dm.ADO_knwnpnt.emptyTable();
  const office::TExportResult none =
      writeBatchReportFile(dm, TbatchParts{}, {}, dir.file("a.docx"));
  EXPECT_TRUE(none.ok);
  EXPECT_TRUE(none.file.empty());
  EXPECT_FALSE(std::filesystem::exists(dir.file("a.docx")));
  // With data to write, a folder that does not exist must fail with an error that names the file.
  fill(dm);
  const office::TExportResult bad =
      writeBatchReportFile(dm, TbatchParts{}, {}, dir.file("no/such/folder/a.docx"));
  EXPECT_FALSE(bad.ok);
  EXPECT_NE(bad.error.find("a.docx"), std::string::npos) << bad.error;
}

TEST(GpsProjectInfo, KeptInTheProjectAndOlderProjectsStillOpen) {
  test::ScratchDir dir;
  TgnssReportInfo info;
  info.projectName = "线路A控制网";
  info.unitName = "某某测绘院";
  info.surveyorLines = {"张三，高级工程师，技术负责", "李四 工程师 观测%记录"};
  info.standardName = "《铁路工程测量规范》TB10101-2018";
  info.chordRss = false;
  TGPSDM dm;
  // The information is held as text lines in projectInfoText, which is what the project file
  // stores.
  dm.projectInfoText = projectInfoLines(info, true);
  const std::string path = dm.saveProject(dir.file("net.GA"));

  TGPSDM back;
  std::string message;
  ASSERT_TRUE(back.openProject(path, message)) << message;
  TgnssReportInfo got;
  bool same = false;
  // same is expected to stay true for an unchanged round trip.
  projectInfoFromLines(back.projectInfoText, got, same);
  EXPECT_TRUE(same);
  EXPECT_EQ(got.projectName, info.projectName);
  EXPECT_EQ(got.unitName, info.unitName);
  EXPECT_EQ(got.surveyorLines, info.surveyorLines);
  EXPECT_EQ(got.standardName, info.standardName);
  EXPECT_FALSE(got.chordRss);

  // A project written before the information was kept: the settings piece is its last part.
  std::vector<ProjectPiece> older;
  // Pieces are laid out as in the older files: every project table, then the settings text last,
  // with no information piece.
  for (auto& [name, t] : dm.projectTables()) older.push_back({t, nullptr});
  older.push_back({nullptr, &dm.settingsText});
  saveProject(dir.file("old.GA"), older);
  ASSERT_TRUE(back.openProject(dir.file("old.GA"), message)) << message;
  // Opening such a file must succeed and leave the information empty.
  EXPECT_TRUE(back.projectInfoText.empty());
}

TEST(GpsProjectInfo, LinesOfOtherNamesAreSkippedAndBreaksSurvive) {
  TgnssReportInfo info;
  info.unitName = "第一行\n第二行";
  TgnssReportInfo got;
  got.standardName = "保留";
  bool same = true;
  std::vector<std::string> lines = projectInfoLines(info, false);
  lines.erase(lines.begin() + 3);  // no "执行标准名称"
  // These two lines, together with the removed one, make same false while the known lines are
  // still read.
  lines.push_back("未知=1");
  lines.push_back("没有等号");
  projectInfoFromLines(lines, got, same);
  EXPECT_FALSE(same);
  // The line break inside the unit name survives the round trip.
  EXPECT_EQ(got.unitName, info.unitName);
  // A field whose line is missing keeps the value it had before parsing.
  EXPECT_EQ(got.standardName, "保留");
}

TEST(LgoReader, CovariancesKeepTheDigitsOfTheirSource) {
  // m0 and the cofactors as printed: the product is m0² · q · 10000 cm² at 2·d(m0) + d(q) − 4
  // decimals.
  struct Case {
    const char* m0;
    const char* q;
    double cm2;
  };
  // Worked: 0.7² · 0.0000016 · 10000 = 0.00784 at 2·1 + 7 − 4 = 5 decimals; 2.8² · 0.000001 ·
  // 10000 = 0.0784 at 2 + 6 − 4 = 4; "1.1E-06" counts as 7 decimals, so 0.09 · 1.1e-6 · 10000 =
  // 0.00099 at 5.
  const Case cases[] = {{"0.7", "0.0000016", 0.00784},
                        {"2.8", "0.000001", 0.0784},
                        {"1.1", "0.0000003", 0.00363},
                        {"0.3", "1.1E-06", 0.00099}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.m0) + " " + c.q);
    // A station line, a target line, and an @= line with m0 and six cofactors; the cofactor in the
    // first, fourth and sixth places is the one the checks find on all three variances.
    const TStrings lines{"@+A -2148744.3970 4426641.2560 4044655.8550", "@-B 100.0 200.0 300.0",
                         std::string("@= ") + c.m0 + " " + c.q + " 0 0 " + c.q + " 0 " + c.q};
    TextractResult out;
    readLGO("lgo.txt", lines, TlgoParam{false, 10000.0}, {}, out);
    ASSERT_EQ(out.lines.size(), 1u);
    tvectordata v;
    std::string problem;
    ASSERT_TRUE(readVectorLine(out.lines[0], v, problem)) << problem;
    // Exact equality: the reader must round to the derived decimals, so no floating-point noise of
    // the product survives.
    EXPECT_EQ(v.dxx, c.cm2);
    EXPECT_EQ(v.dyy, c.cm2);
    EXPECT_EQ(v.dzz, c.cm2);
    EXPECT_EQ(fmtNumTrim(v.dxx), fmtNumTrim(c.cm2));
  }
}
