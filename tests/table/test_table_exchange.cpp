// Table exchange rules: title sorting, clipboard export and import with key matching,
// reordering by keys, copying named rows and the typed text of a grid.
#include <gtest/gtest.h>

#include <cstring>

#include "table/chart_data.h"
#include "table/table_exchange.h"

using namespace kvt;

namespace {

// Builds a two-field table, a string field "name" of width 20 and a real field "H", and stores the
// given rows in order; with no rows it gives an empty table of the same structure.
kvt::Table pointTable(const std::vector<std::pair<std::string, double>>& rows = {}) {
  kvt::Table t("point", {kvt::stringField("name", 20, "点名"), kvt::realField("H", "高程")});
  for (const auto& [n, h] : rows) t.appendStoredRow({kvt::Value(n), kvt::Value(h)});
  return t;
}

// "name=H" for every view row.
std::vector<std::string> rowsOf(const kvt::Table& t) {
  std::vector<std::string> out;
  // Reads the view rows, so any sort or filter applies. Cell text prints a real briefly (1.5, -2),
  // and an empty value prints nothing, giving "A=".
  for (int r = 0; r < t.rowCount(); ++r) out.push_back(t.cellText(r, 0) + "=" + t.cellText(r, 1));
  return out;
}

}  // namespace

// The field list names target fields by column position and ends with a comma; an empty entry
// skips a column, as the leading 9 in ",name,H," is skipped. An empty separator splits on commas,
// tabs and spaces, while "\t" splits only on tabs. Blank lines cost nothing, but a keyless line, a
// bad value or an unknown field each count one problem. With overwrite on, a line whose key exists
// edits that row (B becomes 7), and a short line leaves the missing fields as they were.
TEST(TableExchange, ImportFromClipboardCases) {
  const struct {
    const char* what;
    std::vector<std::pair<std::string, double>> before;
    const char* fields;
    bool overwrite;
    const char* sep;
    const char* clip;
    std::vector<std::string> after;
    std::size_t problems;
  } cases[] = {
      {"comma and blank lines", {}, "name,H,", false, "", "A,1.5\nB 2.5\n", {"A=1.5", "B=2.5"}, 0},
      {"overwrite off appends", {{"A", 1}}, "name,H,", false, "", "A,3", {"A=1", "A=3"}, 0},
      {"overwrite on edits",
       {{"A", 1}, {"B", 2}},
       "name,H,",
       true,
       "",
       "B,7\nC,8",
       {"A=1", "B=7", "C=8"},
       0},
      {"tabs count as commas", {}, "name,H,", false, "", "A\t1.5\r\nB\t-2", {"A=1.5", "B=-2"}, 0},
      {"tab separator keeps its fields",
       {},
       "name,H,",
       false,
       "\t",
       "C D\t2\nE,F\t3",
       {"C D=2", "E,F=3"},
       0},
      {"key later in the list", {}, ",name,H,", false, "", "9,A,4.5", {"A=4.5"}, 0},
      {"empty lines and lines without key",
       {},
       "name,H,",
       false,
       "",
       "\n  \nA,1\n,5\n",
       {"A=1"},
       1},
      {"a bad value leaves its field", {}, "name,H,", false, "", "A,abc\nB,2", {"A=", "B=2"}, 1},
      {"unknown field is skipped", {}, "name,Zzz,H,", false, "", "A,x,2", {"A=2"}, 1},
      {"short line fills what it has", {{"A", 1}}, "name,H,", true, "", "A", {"A=1"}, 0},
  };
  // Each case starts from a fresh table, and the import must leave no pending edit behind.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    kvt::Table t = pointTable(c.before);
    const TImportResult r = importFromClipboard(t, c.fields, c.overwrite, c.sep, c.clip);
    EXPECT_TRUE(r.error.empty()) << r.error;
    EXPECT_EQ(rowsOf(t), c.after);
    EXPECT_EQ(r.problems.size(), c.problems);
    EXPECT_EQ(t.state(), kvt::Table::State::Browse);
  }
}

// The first named field is the key. An unknown key name, or a list naming no field at all, is an
// error reported before any row is touched.
TEST(TableExchange, ImportStopsAtAnUnknownKeyFieldAndKeepsTheTable) {
  kvt::Table t = pointTable({{"A", 1}});
  TImportResult r = importFromClipboard(t, "nope,H,", false, "", "B,2");
  EXPECT_FALSE(r.error.empty());
  EXPECT_EQ(rowsOf(t), (std::vector<std::string>{"A=1"}));
  r = importFromClipboard(t, ",,", false, "", "B,2");
  EXPECT_FALSE(r.error.empty());
  EXPECT_EQ(t.rowCount(), 1);
}

TEST(TableExchange, ReorderByKeys) {
  // 0.1 + 0.2 gives 0.30000000000000004, so a reorder that went through short decimal text would
  // change the bits.
  const double third = 0.1 + 0.2;  // not a short decimal: must survive bit for bit
  const struct {
    std::vector<std::string> keys;
    bool onlyListed;
    std::vector<std::string> after;
  } cases[] = {
      {{"b", "A"}, false, {"B=2", "a=" + kvt::valueToText(third), "c=3"}},
      {{"b", "A"}, true, {"B=2", "a=" + kvt::valueToText(third)}},
      {{"C 99", "", "d,5", "a"}, true, {"c=3", "d=", "a=" + kvt::valueToText(third)}},
      {{}, false, {"a=" + kvt::valueToText(third), "B=2", "c=3"}},
  };
  for (const auto& c : cases) {
    kvt::Table t = pointTable({{"a", third}, {"B", 2}, {"c", 3}});
    // The key field "NAME" matches "name" regardless of case, and so do the keys: "b" finds B and
    // "A" finds a. A key is cut at its first space or comma, so "C 99" finds c. An unmatched key
    // such as "d,5" appends a row holding only that key, and an empty key is passed over. Unlisted
    // rows follow the listed ones unless onlyListed drops them.
    const TReorderResult r = reorderByKeys(t, "NAME", c.keys, c.onlyListed);
    EXPECT_TRUE(r.done);
    EXPECT_EQ(rowsOf(t), c.after);
    // Compares raw bytes, because EXPECT_EQ on doubles cannot tell a bit-exact copy from an equal
    // value.
    for (int row = 0; row < t.rowCount(); ++row)
      if (t.cellText(row, 0) == "a") {
        const double v = std::get<double>(t.cell(row, 1));
        EXPECT_EQ(std::memcmp(&v, &third, sizeof v), 0);
      }
  }
}

TEST(TableExchange, ReorderLosesNothing) {
  // No such key field: the table stays as it was.
  kvt::Table t = pointTable({{"a", 1}, {"b", 2}});
  EXPECT_FALSE(reorderByKeys(t, "code", {"b"}, true).done);
  EXPECT_EQ(rowsOf(t), (std::vector<std::string>{"a=1", "b=2"}));
  // A key the key field cannot hold is reported, the stored rows all stay.
  kvt::Table n("n", {kvt::integerField("id"), kvt::stringField("s", 0)});
  n.appendStoredRow({kvt::Value(std::int64_t{1}), kvt::Value(std::string("x"))});
  n.appendStoredRow({kvt::Value(std::int64_t{2}), kvt::Value(std::string("y"))});
  // "zz" cannot be held by an integer field, so it is one problem, not a failure. Row 2 moves
  // first and row 1 follows.
  const TReorderResult r = reorderByKeys(n, "id", {"zz", "2"}, false);
  EXPECT_EQ(r.problems.size(), 1u);
  ASSERT_EQ(n.rowCount(), 2);
  EXPECT_EQ(n.cellText(0, 1), "y");
  EXPECT_EQ(n.cellText(1, 1), "x");
  // Rows the filter hides and rows with an empty key are kept too; the sort is removed.
  kvt::Table h = pointTable({{"a", 1}, {"", 5}, {"b", 2}});
  h.setSort("H DESC");
  h.setFilter("H<2", [](const kvt::RowRef& r) { return r.value(1) != kvt::Value(2.0); });
  // The hidden row b still moves first. The other rows keep the order the H DESC sort showed, H 5
  // before H 1, even though the sort itself is cleared.
  EXPECT_TRUE(reorderByKeys(h, "name", {"b"}, false).done);
  EXPECT_EQ(h.sort(), "");
  h.setFiltered(false);
  EXPECT_EQ(rowsOf(h), (std::vector<std::string>{"b=2", "=5", "a=1"}));
}

// Each click flips the direction of the current sort whatever its field. That is why clicking name
// after "H ASC" gives "name DESC". Direction words are read regardless of case, and no current
// sort starts ASC.
TEST(TableExchange, TitleClicksAlternateTheDirection) {
  kvt::Table t = pointTable({{"b", 1}, {"a", 3}, {"c", 2}});
  const struct {
    int field;
    const char* sort;
    std::vector<std::string> rows;
  } clicks[] = {
      {0, "name ASC", {"a=3", "b=1", "c=2"}},
      {0, "name DESC", {"c=2", "b=1", "a=3"}},
      {1, "H ASC", {"b=1", "c=2", "a=3"}},
      {0, "name DESC", {"c=2", "b=1", "a=3"}},
  };
  for (const auto& c : clicks) {
    sortByTitle(t, c.field);
    EXPECT_EQ(t.sort(), c.sort);
    EXPECT_EQ(rowsOf(t), c.rows);
  }
  EXPECT_EQ(sortForTitleClick("x asc", "y"), "y DESC");
  EXPECT_EQ(sortForTitleClick("x DESC", "y"), "y ASC");
  EXPECT_EQ(sortForTitleClick("", "y"), "y ASC");
  // A pending edit is posted before sorting.
  t.moveTo(0);
  // Puts the table into editing on row c, the first row under "name DESC".
  t.setText("H", "9");
  // The edit is posted before the sort from "name DESC" to "H ASC". So c, now holding 9, sorts
  // last and b=1 comes first.
  sortByTitle(t, 1);
  EXPECT_EQ(t.state(), kvt::Table::State::Browse);
  EXPECT_EQ(rowsOf(t).front(), "b=1");
}

TEST(TableExchange, ExportToClipboard) {
  kvt::Table t = pointTable({{"A", 1.5}, {"B", -2}});
  // The hidden third field drops out of the field list, which keeps its trailing comma.
  t.addField(kvt::stringField("code", 4));
  t.setFieldVisible(2, false);
  EXPECT_EQ(fieldListText(t), "name,H,");
  EXPECT_EQ(exportToClipboard(t, fieldListText(t), ""), "A,1.5\nB,-2\n");
  EXPECT_EQ(exportToClipboard(t, fieldListText(t), "\t"), "A\t1.5\nB\t-2\n");
  // Unknown fields are left out of each line; a list with only unknown fields exports the empty
  // string.
  EXPECT_EQ(exportToClipboard(t, "H,nope,name,", ";"), "1.5;A\n-2;B\n");
  EXPECT_EQ(exportToClipboard(t, "nope,", ","), "");
  // What is exported imports back into an empty copy.
  kvt::Table back = t.cloneStructure();
  importFromClipboard(back, fieldListText(t), false, "",
                      exportToClipboard(t, fieldListText(t), "\t"));
  EXPECT_EQ(rowsOf(back), rowsOf(t));
}

TEST(TableExchange, CopyNamedRows) {
  kvt::Table t("xy", {kvt::stringField("name", 10), kvt::realField("X"), kvt::realField("Y")});
  t.appendStoredRow({kvt::Value(std::string("P1")), kvt::Value(10.5), kvt::Value(20.25)});
  t.appendStoredRow({kvt::Value(std::string("P2")), kvt::Value(11.0), kvt::Value(21.0)});
  // Names are matched regardless of case and outer spaces, but each line starts with the name as
  // given ("p2", trimmed "P1"). An unknown name yields just itself, an empty name no line, and an
  // unknown field an empty last column.
  EXPECT_EQ(copyNamedRows({"p2", "", "Q", " P1 "}, {"name", "X", "Y"}, t),
            "p2,11,21\nQ\nP1,10.5,20.25\n");
  EXPECT_EQ(copyNamedRows({"P1"}, {"name", "Y", "nope"}, t), "P1,20.25,\n");
}

TEST(TableExchange, TypedTextRoundTrip) {
  kvt::Table t("mix", {kvt::stringField("name", 12, "点名"), kvt::integerField("n", "次数"),
                       kvt::realField("h", "高差"), kvt::boolField("ok", "合格"),
                       kvt::stringField("note", 0, "备注")});
  t.appendStoredRow({kvt::Value(std::string("A")), kvt::Value(std::int64_t{3}), kvt::Value(0.1),
                     kvt::Value(true), kvt::Value(std::string("x"))});
  t.appendStoredRow({kvt::Value(std::string("B")), kvt::Value(std::int64_t{-4}), kvt::Value(1e-7),
                     kvt::Value(false), kvt::Value()});
  t.setFieldVisible(4, false);
  const std::vector<std::string> all = gridToTypedText(t, false);
  EXPECT_EQ(all[0], "点名:12,次数:I,高差:F,合格:B,备注:0");
  const std::vector<std::string> shown = gridToTypedText(t, true);
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0], "点名:12,次数:I,高差:F,合格:B");
  EXPECT_EQ(shown[1], "A\t3\t0.1\tTrue");
  kvt::Table chart;
  // Rebuilding from the header and tab-separated lines must restore the captions, field types and
  // cell values exactly, including 1e-7.
  EXPECT_EQ(chartTableFromText(shown, chart),
            (std::vector<std::string>{"点名", "次数", "高差", "合格"}));
  ASSERT_EQ(chart.rowCount(), 2);
  for (int f = 0; f < 4; ++f) {
    EXPECT_EQ(chart.field(f).type, t.field(f).type);
    for (int r = 0; r < 2; ++r) EXPECT_EQ(chart.cell(r, f), t.cell(r, f));
  }
}
