// The re-survey table from the clipboard ("载入坐标" with its field list), shown by odd or even
// point names ("显示点") and handed to the chart page ("图").
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "plane/plane_dm.h"
#include "plane/plane_result_tables.h"
#include "plane/resurvey.h"
#include "table/chart_data.h"

namespace kvt {
namespace {

const freeRow* rowNamed(const std::vector<freeRow>& rows, const std::string& name) {
  for (const auto& r : rows)
    if (r.name == name) return &r;
  return nullptr;
}

TEST(ResurveyLoad, SecondLoadUpdatesInsteadOfAddingRows) {
  const std::string first = "A,100.0,200.0\nB,110.5,210.25\n";
  const std::string again = "A\t100.003\t200.004\nB\t110.5\t210.25\n";
  std::vector<freeRow> rows;
  TfreeLoadResult r = loadFreeRows(rows, "name,xd,yd", true, first);
  EXPECT_EQ(r.appended, 2);
  r = loadFreeRows(rows, "name,xd,yd", true, again);
  EXPECT_EQ(r.appended, 0);
  EXPECT_EQ(r.updated, 2);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_DOUBLE_EQ(rowNamed(rows, "A")->xd, 100.003);
  EXPECT_DOUBLE_EQ(rowNamed(rows, "A")->yd, 200.004);
  // The new survey into the same rows: the earlier coordinates stay.
  r = loadFreeRows(rows, "name,xf,yf", true, "B 110.502  210.247\r\n");
  EXPECT_EQ(r.updated, 1);
  ASSERT_EQ(rows.size(), 2u);
  const freeRow* b = rowNamed(rows, "B");
  EXPECT_DOUBLE_EQ(b->xd, 110.5);
  EXPECT_DOUBLE_EQ(b->xf, 110.502);
  EXPECT_DOUBLE_EQ(b->yf, 210.247);
  EXPECT_TRUE(std::isnan(rowNamed(rows, "A")->xf));
  // Without overwriting a name already there gets a second row.
  r = loadFreeRows(rows, "name,xd,yd", false, first);
  EXPECT_EQ(r.appended, 2);
  EXPECT_EQ(rows.size(), 4u);
}

TEST(ResurveyLoad, FieldListsAndFaultyLines) {
  struct Case {
    const char* fields;
    const char* text;
    std::size_t rows;  // rows after the load (none before)
    std::size_t problems;
    bool error;  // the field list refused, nothing loaded
    double xd;   // of the first row, when there is one
  };
  const Case cases[] = {
      {"name,xd,yd", "P1,1.5,2.5", 1, 0, false, 1.5},
      // A sequence number before the name is passed over by an empty entry.
      {",name,xd,yd", "7,P1,1.5,2.5", 1, 0, false, 1.5},
      // Letter case of the field names does not matter; the stable mark may be typed.
      {"NAME,pf,XD,YD", "P1 √ 1.5 2.5", 1, 0, false, 1.5},
      // A title line is no data line; the points after it load.
      {"name,xd,yd", "点名,X,Y\nP1,1.5,2.5", 1, 1, false, 1.5},
      // A value that is no number is named and left out; the rest of the line loads.
      {"name,xd,yd", "P1,1.5,2x", 1, 1, false, 1.5},
      // A line without a name.
      {"name,xd,yd", ",1.5,2.5\nP1,1.5,2.5", 1, 1, false, 1.5},
      // Field lists that cannot be used.
      {"name,xd,zd", "P1,1.5,2.5", 0, 0, true, 0},
      {"xd,yd", "1.5,2.5", 0, 0, true, 0},
      {"", "P1,1.5,2.5", 0, 0, true, 0},
  };
  for (const Case& c : cases) {
    std::vector<freeRow> rows;
    const TfreeLoadResult r = loadFreeRows(rows, c.fields, true, c.text);
    EXPECT_EQ(rows.size(), c.rows) << c.fields << " | " << c.text;
    EXPECT_EQ(r.problems.size(), c.problems) << c.fields << " | " << c.text;
    EXPECT_EQ(!r.error.empty(), c.error) << c.fields << " | " << c.text;
    if (!rows.empty()) {
      EXPECT_DOUBLE_EQ(rows[0].xd, c.xd) << c.text;
    }
  }
  // The problems say which clipboard line they come from.
  std::vector<freeRow> rows;
  const TfreeLoadResult r = loadFreeRows(rows, "name,xd,yd", true, "P1,1,1\n\nP2,abc,1");
  ASSERT_EQ(r.problems.size(), 1u);
  EXPECT_NE(r.problems[0].find("剪贴板第3行"), std::string::npos) << r.problems[0];
  EXPECT_NE(r.problems[0].find("abc"), std::string::npos);
  std::vector<freeRow> marked;
  loadFreeRows(marked, "name,pf,xd,yd", true, "P1 1 1 1\nP2 0 1 1");
  EXPECT_TRUE(marked[0].pf);
  EXPECT_FALSE(marked[1].pf);
}

TEST(ResurveyLoad, FieldListChoosesTheColumnsOfCopiedCoordinates) {
  EXPECT_TRUE(fieldListNamesGiven("name,xd,yd"));
  EXPECT_TRUE(fieldListNamesGiven("NAME,XD,YD"));
  EXPECT_FALSE(fieldListNamesGiven("name,xf,yf"));
  EXPECT_FALSE(fieldListNamesGiven(""));
}

// A table of points along a line: names P1..P4, differences dx = i·1.234, dy = −i.
Table lineTable(bool northwards) {
  std::vector<freeRow> rows;
  for (int i = 1; i <= 4; ++i) {
    freeRow r;
    r.name = "P" + std::to_string(i);
    r.xd = 3512000.0 + (northwards ? 100.0 * i : 1.0 * i);
    r.yd = 512000.0 + (northwards ? 1.0 * i : 100.0 * i);
    r.xf = r.xd;
    r.yf = r.yd;
    r.dx = 1.23456 * i;
    r.dy = -1.0 * i;
    rows.push_back(r);
  }
  Table t = makeFreeTable();
  fillFreeTable(t, rows);
  return t;
}

TEST(ResurveyLoad, ChartOfTheShownRows) {
  Table t = lineTable(false);
  // The chart page reads the typed text back (the shell's reader): the x axis is the earlier
  // Y, the series the differences at the table's decimals.
  auto c = freeChart(t, planeRoundingSpec("ADO_free"));
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(c->xLabel, "点名");
  EXPECT_EQ(c->xColumn, "原Y(m)");
  EXPECT_EQ(c->series1, "dx(mm)");
  EXPECT_EQ(c->series2, "dy(mm)");
  Table chart;
  kvt::chartTableFromText(c->lines, chart);
  std::vector<kvt::ChartPoint> s1 = kvt::chartSeries(chart, c->xColumn, c->series1);
  ASSERT_EQ(s1.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(s1[i].x, 512000.0 + 100.0 * (i + 1));
    EXPECT_DOUBLE_EQ(s1[i].y, std::round(123.456 * (i + 1)) / 100.0);
  }
  EXPECT_EQ(kvt::chartSeries(chart, c->xColumn, c->series2).size(), 4u);

  // Only the odd points shown; the earlier Y hidden in the grid still feeds the axis.
  showFreeRows(t, 1);
  t.setFieldVisible(t.fieldIndex("yd"), false);
  c = freeChart(t, planeRoundingSpec("ADO_free"));
  ASSERT_TRUE(c.has_value());
  kvt::chartTableFromText(c->lines, chart);
  s1 = kvt::chartSeries(chart, c->xColumn, c->series1);
  ASSERT_EQ(s1.size(), 2u);
  EXPECT_DOUBLE_EQ(s1[1].x, 512300.0);
  EXPECT_FALSE(t.field(t.fieldIndex("yd")).visible);  // the grid's table is left as it was

  // A line running north is drawn against the earlier X.
  Table north = lineTable(true);
  c = freeChart(north, planeRoundingSpec("ADO_free"));
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(c->xColumn, "原X(m)");

  // Nothing compared yet: no chart.
  std::vector<freeRow> bare(1);
  bare[0].name = "P1";
  bare[0].xd = bare[0].yd = 1.0;
  Table empty = makeFreeTable();
  fillFreeTable(empty, bare);
  EXPECT_FALSE(freeChart(empty, planeRoundingSpec("ADO_free")).has_value());
}

TEST(ResurveyLoad, SettingsReadBackAndFaultyValuesKeepTheirDefaults) {
  TresurveySettings s;
  s.fieldList = ",name,xf,yf";
  s.overwrite = false;
  s.checkKind = 2;
  s.angleLimit = "3.6";
  s.allNeighbours = true;
  std::map<std::string, std::string> store;
  for (const auto& [n, v] : s.registryValues()) store[n] = v;
  auto reader = [&store](const std::string& n) -> std::optional<std::string> {
    const auto it = store.find(n);
    if (it == store.end()) return std::nullopt;
    return it->second;
  };
  TresurveySettings back;
  back.readRegistry(reader);
  EXPECT_EQ(back, s);
  // Values that do not read as their kind, and values not stored at all.
  store = {
      {"freeOverwrite", "yes"}, {"checkKind", "3"}, {"angleLimit", "abc"}, {"freeFields", "  "}};
  TresurveySettings d;
  d.readRegistry(reader);
  EXPECT_EQ(d, TresurveySettings{});
}

TEST(ResurveyLoad, ShowOddOrEvenPoints) {
  std::vector<freeRow> rows(4);
  const char* names[] = {"CP5", "CP6", "CPA", "导11"};
  for (int i = 0; i < 4; ++i) rows[i].name = names[i];
  Table t = makeFreeTable();
  fillFreeTable(t, rows);
  auto shown = [&t] {
    std::string s;
    for (int r = 0; r < t.rowCount(); ++r) s += t.cellText(r, t.fieldIndex("name")) + " ";
    return s;
  };
  showFreeRows(t, 1);
  EXPECT_EQ(shown(), "CP5 导11 ");
  showFreeRows(t, 2);
  EXPECT_EQ(shown(), "CP6 ");
  showFreeRows(t, 0);
  EXPECT_EQ(shown(), "CP5 CP6 CPA 导11 ");
}

}  // namespace
}  // namespace kvt
