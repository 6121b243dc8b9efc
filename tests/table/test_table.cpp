/*
 * Tests the in-memory Table: typed Value conversion to and from text, the cursor and edit cycle of
 * append, post, cancel and delete, sorting, filtering and locating on the view, change events,
 * copying and field properties. Reads through rowCount, cellText and the cursor see the view,
 * which is the stored rows after the filter and the sort, while storedRowCount and storedValue
 * reach every stored row. ModelMirror subscribes to a table and rebuilds its row count from the
 * events alone, so every test using it also checks that each Begin event comes before its change
 * and each End after it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "table/table.h"

using namespace kvt;

namespace {

// The shape of the GNSS baseline table, cut down.
Table baselines() {
  // Seven fields of five types; among the reals only S has a label, and addRow never sets S, ok or
  // at, so they stay null.
  return Table("vct", {integerField("num", "序"), stringField("this", 20, "起点"),
                       stringField("that", 20, "终点"), realField("DX"), realField("S", "弦长"),
                       boolField("ok"), dateTimeField("at")});
}

// Appends, sets four fields and posts, leaving the new row current.
void addRow(Table& t, std::int64_t num, const char* from, const char* to, double dx) {
  t.append();
  t.setValue("num", num);
  t.setText("this", from);
  t.setText("that", to);
  t.setValue("DX", dx);
  t.post();
}

// Returns one field's text for each row of the view in view order, so the result follows the
// current sort and filter.
std::vector<std::string> column(const Table& t, const char* field) {
  std::vector<std::string> out;
  for (int r = 0; r < t.rowCount(); ++r) out.push_back(t.cellText(r, t.fieldIndex(field)));
  return out;
}

// A listener that keeps its own row count only from the events, as a grid model must, and
// checks that every Begin comes before the change and every End after it.
struct ModelMirror {
  // count starts from the table's current rows, so the mirror can be attached after rows already
  // exist.
  explicit ModelMirror(Table& t) : table(t), count(t.rowCount()) {
    id = t.subscribe([this](const TableEvent& e) { on(e); });
  }
  ~ModelMirror() { table.unsubscribe(id); }
  void on(const TableEvent& e) {
    switch (e.kind) {
      case TableEvent::BeginReset:
        EXPECT_FALSE(inReset);
        inReset = true;
        break;
      case TableEvent::EndReset:
        EXPECT_TRUE(inReset);
        inReset = false;
        count = table.rowCount();
        ++resets;
        break;
      case TableEvent::BeginInsert:
        // Begin must arrive while the table still has the old count; pending keeps the size of
        // first..last, for instance 3 for rows 2..4, to apply at the matching End.
        EXPECT_EQ(table.rowCount(), count) << "insert announced after the change";
        EXPECT_LE(e.first, count);
        pending = e.last - e.first + 1;
        break;
      case TableEvent::EndInsert:
        count += pending;
        EXPECT_EQ(table.rowCount(), count);
        break;
      case TableEvent::BeginRemove:
        EXPECT_EQ(table.rowCount(), count) << "removal announced after the change";
        EXPECT_LT(e.last, count);
        pending = e.last - e.first + 1;
        break;
      case TableEvent::EndRemove:
        count -= pending;
        EXPECT_EQ(table.rowCount(), count);
        break;
      case TableEvent::RowChanged:
        EXPECT_GE(e.first, 0);
        EXPECT_LT(e.first, count);
        ++changes;
        break;
      // The event's row must already be the table's current row when the event arrives.
      case TableEvent::CurrentChanged: EXPECT_EQ(e.first, table.recNo()); break;
      case TableEvent::FieldsChanged: break;
    }
  }
  Table& table;
  int id = 0;
  int count = 0;
  int pending = 0;
  int resets = 0;
  int changes = 0;
  bool inReset = false;
};

}  // namespace

// Fixes that alternative 1 of Value is std::string, which the literal test below relies on.
static_assert(std::is_same_v<std::variant_alternative_t<1, Value>, std::string>);

TEST(TableValues, TextLiteralsAndIntegersPickTheExpectedAlternative) {
  // A string literal must become text (not bool), a plain int an integer (not a real).
  Value s = "abc";
  Value i = 5;
  Value x = 2.5;
  EXPECT_TRUE(std::holds_alternative<std::string>(s));
  EXPECT_TRUE(std::holds_alternative<std::int64_t>(i));
  EXPECT_TRUE(std::holds_alternative<double>(x));
}

// valueFromText then valueToText must give the listed text: integers take whole-valued reals and
// exponent forms but refuse 3.5 and anything past the int64 maximum, reals refuse units and comma
// decimals, and date-times check month lengths, leap years and hours up to 23.
TEST(TableValues, TextConversionTable) {
  struct Case {
    FieldType type;
    const char* in;
    const char* out;  // nullptr: the text does not convert
  };
  const Case cases[] = {
      {FieldType::Integer, " 42 ", "42"},
      {FieldType::Integer, "-7", "-7"},
      {FieldType::Integer, "+8", "8"},
      {FieldType::Integer, "3.0", "3"},
      {FieldType::Integer, "1e3", "1000"},
      {FieldType::Integer, "9223372036854775807", "9223372036854775807"},
      {FieldType::Integer, "3.5", nullptr},
      {FieldType::Integer, "abc", nullptr},
      {FieldType::Integer, "9223372036854775808", nullptr},
      {FieldType::Real, "0.1", "0.1"},
      {FieldType::Real, "-12.345678", "-12.345678"},
      {FieldType::Real, "1e-7", "1e-07"},
      {FieldType::Real, " 2 ", "2"},
      {FieldType::Real, "12.5m", nullptr},
      {FieldType::Real, "1,5", nullptr},
      {FieldType::Boolean, "True", "True"},
      {FieldType::Boolean, "yes", "True"},
      {FieldType::Boolean, "√", "True"},
      {FieldType::Boolean, "0", "False"},
      {FieldType::Boolean, "FALSE", "False"},
      {FieldType::Boolean, "maybe", nullptr},
      {FieldType::DateTime, "2024-02-29", "2024-02-29 00:00:00"},
      {FieldType::DateTime, "2024/3/5 7:08", "2024-03-05 07:08:00"},
      {FieldType::DateTime, "2024-03-05T07:08:09.5", "2024-03-05 07:08:09.500"},
      {FieldType::DateTime, "1899-12-30 23:59:59", "1899-12-30 23:59:59"},
      {FieldType::DateTime, "2023-02-29", nullptr},
      {FieldType::DateTime, "2024-13-01", nullptr},
      {FieldType::DateTime, "2024-01-01 24:00", nullptr},
      {FieldType::String, "  kept as is ", "  kept as is "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    if (c.out) {
      EXPECT_EQ(valueToText(valueFromText(c.type, c.in)), c.out);
    } else {
      EXPECT_THROW(valueFromText(c.type, c.in), TableError);
    }
  }
}

// Blank text is null for every type but String, where the empty text is kept as a value.
TEST(TableValues, EmptyTextIsNullExceptForText) {
  for (FieldType t : {FieldType::Integer, FieldType::Real, FieldType::Boolean, FieldType::DateTime})
    EXPECT_TRUE(isNull(valueFromText(t, "  ")));
  const Value s = valueFromText(FieldType::String, "");
  ASSERT_TRUE(std::holds_alternative<std::string>(s));
  EXPECT_EQ(std::get<std::string>(s), "");
}

// Adds 20000 random bit patterns to the edge values, skipping non-finite ones; memcmp compares
// bits, so each value, -0.0 included, must come back from its text identical.
TEST(TableValues, RealsSurviveTheTextRoundTripBitForBit) {
  std::mt19937_64 gen(20240229);
  std::vector<double> xs = {0.1,
                            1.0 / 3.0,
                            -0.0,
                            5e-324,
                            1.7976931348623157e308,
                            4495.123456789012,
                            123456789.98765432,
                            -2.2250738585072014e-308};
  for (int i = 0; i < 20000; ++i) {
    std::uint64_t bits = gen();
    double x;
    std::memcpy(&x, &bits, sizeof x);
    if (std::isfinite(x)) xs.push_back(x);
  }
  for (double x : xs) {
    const Value back = valueFromText(FieldType::Real, valueToText(x));
    ASSERT_TRUE(std::holds_alternative<double>(back));
    const double y = std::get<double>(back);
    ASSERT_EQ(std::memcmp(&x, &y, sizeof x), 0) << valueToText(x);
  }
}

TEST(TableValues, DateTimesAgainstKnownEpochCounts) {
  // Unix time of 2000-01-01 00:00:00 is 946684800 s; of 1969-12-31 23:59:59 it is -1 s.
  EXPECT_EQ(makeDateTime(2000, 1, 1).ms, 946684800000LL);
  EXPECT_EQ(makeDateTime(1969, 12, 31, 23, 59, 59).ms, -1000LL);
  // Across the leap day the difference is exactly one day, 86400000 ms.
  EXPECT_EQ(makeDateTime(2024, 2, 29, 12).ms - makeDateTime(2024, 2, 28, 12).ms, 86400000LL);
  EXPECT_THROW(makeDateTime(2100, 2, 29), TableError);  // not a leap year
  // A 1900 date lies before the 1970 epoch, so splitting works on a negative count and must still
  // give back the millisecond.
  const DateTimeParts p = splitDateTime(makeDateTime(1900, 3, 1, 1, 2, 3, 4));
  EXPECT_EQ(p.year, 1900);
  EXPECT_EQ(p.month, 3);
  EXPECT_EQ(p.day, 1);
  EXPECT_EQ(p.millisecond, 4);
}

// Size counts characters, not bytes: three CJK characters are kept out of five, size 0 leaves the
// text whole, and a size-4 field keeps GPS plus one character.
TEST(TableValues, TextIsCutToTheFieldSizeInCharacters) {
  EXPECT_EQ(cutToSize("控制网平差", 3), "控制网");
  EXPECT_EQ(cutToSize("abc", 0), "abc");
  Table t("t", {stringField("name", 4)});
  t.append();
  t.setText("name", "GPS控制点A");
  EXPECT_EQ(t.text("name"), "GPS控");
}

// A freshly appended row holds nulls; setting 0 or empty text gives non-null values, and empty
// text set on an integer field makes it null again.
TEST(Table, NullIsDistinctFromZeroAndEmptyText) {
  Table t = baselines();
  t.append();
  EXPECT_TRUE(t.isNull("num"));
  t.setValue("num", 0);
  t.setText("this", "");
  t.post();
  EXPECT_FALSE(t.isNull("num"));
  EXPECT_FALSE(t.isNull("this"));
  EXPECT_TRUE(t.isNull("that"));
  EXPECT_TRUE(t.isNull("DX"));
  t.setText("num", "");
  t.post();
  EXPECT_TRUE(t.isNull("num"));
  EXPECT_EQ(t.asFloat("DX"), 0.0);  // reading a null as a number gives 0
}

// Lookup, the duplicate check and reads by name all ignore letter case; a blank name is refused.
TEST(Table, FieldNamesIgnoreLetterCase) {
  Table t = baselines();
  EXPECT_EQ(t.fieldIndex("dx"), t.fieldIndex("DX"));
  EXPECT_EQ(t.fieldIndex("THIS"), 1);
  EXPECT_EQ(t.fieldIndex("nothing"), -1);
  EXPECT_THROW(t.addField(realField("dx")), TableError);
  EXPECT_THROW(t.addField(realField(" ")), TableError);
  addRow(t, 1, "A", "B", 1.5);
  EXPECT_EQ(t.asFloat("dX"), 1.5);
  EXPECT_THROW(t.value("nothing"), TableError);
  // A field added later is null in the stored rows.
  t.addField(realField("Tv"));
  EXPECT_TRUE(t.isNull("tv"));
}

TEST(Table, ValuesConvertToTheFieldType) {
  Table t = baselines();
  t.append();
  t.setText("num", "12");
  t.setValue("DX", std::int64_t{3});
  t.setText("ok", "yes");
  EXPECT_THROW(t.setValue("num", 1.5), TableError);
  EXPECT_THROW(t.setText("DX", "abc"), TableError);
  t.post();
  EXPECT_EQ(std::get<std::int64_t>(t.value("num")), 12);
  EXPECT_EQ(std::get<double>(t.value("dx")), 3.0);
  EXPECT_TRUE(t.asBool("ok"));
}

// Walks the edit cycle: recNo is -1 with no rows and setValue throws, cancel discards a pending
// append or restores an edit, moving posts, and deleting the last row leaves recNo -1 with both
// bof and eof.
TEST(Table, AppendEditPostCancelDelete) {
  Table t = baselines();
  EXPECT_EQ(t.recNo(), -1);
  EXPECT_THROW(t.setValue("num", 1), TableError);  // no current row
  addRow(t, 1, "A", "B", 1);
  addRow(t, 2, "B", "C", 2);
  EXPECT_EQ(t.rowCount(), 2);
  // The appended row stays current after post, so recNo is the last index, 1.
  EXPECT_EQ(t.recNo(), 1);

  // A cancelled append leaves no row and the current row on the last one.
  t.append();
  t.setValue("num", 9);
  // A pending append already counts in rowCount before post.
  EXPECT_EQ(t.rowCount(), 3);
  t.cancel();
  EXPECT_EQ(t.rowCount(), 2);
  EXPECT_EQ(t.recNo(), 1);

  // A cancelled edit restores the values; the pending value is visible until then.
  t.first();
  t.setText("this", "X");
  EXPECT_EQ(t.cellText(0, 1), "X");
  t.cancel();
  EXPECT_EQ(t.text("this"), "A");

  // Moving posts a pending edit.
  t.setText("this", "Y");
  t.next();
  EXPECT_EQ(t.state(), Table::State::Browse);
  EXPECT_EQ(t.cellText(0, 1), "Y");

  t.first();
  t.deleteRow();
  EXPECT_EQ(column(t, "num"), (std::vector<std::string>{"2"}));
  EXPECT_EQ(t.recNo(), 0);
  t.deleteRow();
  EXPECT_TRUE(t.isEmpty());
  EXPECT_EQ(t.recNo(), -1);
  EXPECT_TRUE(t.eof() && t.bof());
}

TEST(Table, WalkingWithFirstNextAndEof) {
  Table t = baselines();
  // On an empty table first() leaves eof true, so a walk loop's body never runs.
  t.first();
  EXPECT_TRUE(t.eof());
  for (int i = 1; i <= 3; ++i) addRow(t, i, "A", "B", i);
  std::vector<std::int64_t> seen;
  for (t.first(); !t.eof(); t.next()) seen.push_back(t.asInteger("num"));
  EXPECT_EQ(seen, (std::vector<std::int64_t>{1, 2, 3}));
  seen.clear();
  for (t.last(); !t.bof(); t.prior()) seen.push_back(t.asInteger("num"));
  EXPECT_EQ(seen, (std::vector<std::int64_t>{3, 2, 1}));
}

// emptyTable also removes rows hidden by the filter: lifting the filter afterwards still shows
// none.
TEST(Table, EmptyTableDeletesEveryStoredRow) {
  Table t = baselines();
  for (int i = 1; i <= 4; ++i) addRow(t, i, "A", "B", i);
  t.setFilter("num>2", [](const RowRef& r) { return std::get<std::int64_t>(r.value("num")) > 2; });
  EXPECT_EQ(t.rowCount(), 2);
  t.emptyTable();
  EXPECT_EQ(t.storedRowCount(), 0);
  t.setFiltered(false);
  EXPECT_EQ(t.rowCount(), 0);
}

// Nulls come after values in DESC and before them in ASC, text compares without case, and equal
// keys keep table order; the two refused sort texts leave the empty sort in place.
TEST(TableSort, SortTextReadsBackAndOrdersRows) {
  Table t = baselines();
  addRow(t, 3, "b", "x", 2.0);
  addRow(t, 1, "C", "x", -1.0);
  addRow(t, 2, "a", "x", 2.0);
  t.append();
  t.setValue("num", 4);
  t.post();  // DX and this null

  t.setSort("DX DESC");
  EXPECT_EQ(t.sort(), "DX DESC");
  EXPECT_EQ(column(t, "num"),
            (std::vector<std::string>{"3", "2", "1", "4"}));  // ties in table order, null last

  t.setSort("this");
  EXPECT_EQ(column(t, "this"),
            (std::vector<std::string>{"", "a", "b", "C"}));  // null first, case ignored

  t.setSort(" num DESC , this ASC ");
  EXPECT_EQ(t.sort(), "num DESC , this ASC");
  EXPECT_EQ(column(t, "num"), (std::vector<std::string>{"4", "3", "2", "1"}));

  // DX ascending puts row 4's null first and row 1's -1 next; the tie at 2.0 between rows 3 and 2
  // is broken by num descending.
  t.setSort("dx asc, num desc");
  EXPECT_EQ(column(t, "num"), (std::vector<std::string>{"4", "1", "3", "2"}));

  t.setSort("");
  EXPECT_EQ(column(t, "num"), (std::vector<std::string>{"3", "1", "2", "4"}));  // table order again

  EXPECT_THROW(t.setSort("height ASC"), TableError);
  EXPECT_THROW(t.setSort("num UP"), TableError);
  EXPECT_EQ(t.sort(), "");
}

TEST(TableSort, ClickingTitlesAlternatesDirection) {
  // The grid's title click: " ASC" in the upper-cased sort text turns the next click to DESC.
  Table t = baselines();
  for (int i : {2, 3, 1}) addRow(t, i, "A", "B", 0);
  const auto click = [&t](const std::string& field) {
    std::string upper = t.sort();
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The first click finds no ASC in the empty sort and sorts ascending; the second finds " ASC"
    // and sorts descending.
    t.setSort(field + (upper.find(" ASC") != std::string::npos ? " DESC" : " ASC"));
  };
  click("num");
  EXPECT_EQ(column(t, "num"), (std::vector<std::string>{"1", "2", "3"}));
  click("num");
  EXPECT_EQ(column(t, "num"), (std::vector<std::string>{"3", "2", "1"}));
}

// After post the edited or appended row moves to its sorted place and stays current: 10 changed to
// 25 lands at index 1, 5 appended lands at index 0, and the mirror's count stays right from the
// events alone.
TEST(TableSort, PostedRowTakesItsPlaceAndStaysCurrent) {
  Table t = baselines();
  for (int i : {10, 20, 30}) addRow(t, i, "A", "B", 0);
  t.setSort("num ASC");
  ModelMirror mirror(t);
  t.first();
  t.setValue("num", 25);
  t.post();
  EXPECT_EQ(column(t, "num"), (std::vector<std::string>{"20", "25", "30"}));
  EXPECT_EQ(t.recNo(), 1);
  EXPECT_EQ(t.asInteger("num"), 25);
  t.append();
  t.setValue("num", 5);
  t.post();
  EXPECT_EQ(column(t, "num"), (std::vector<std::string>{"5", "20", "25", "30"}));
  EXPECT_EQ(t.recNo(), 0);
  EXPECT_EQ(mirror.count, 4);
}

TEST(TableFilter, PredicateWithLabelSwitchableOff) {
  Table t = baselines();
  addRow(t, 1, "A", "B", 0);
  addRow(t, 2, "B", "C", 0);
  addRow(t, 3, "A", "C", 0);
  t.setFilter("this='A'", [](const RowRef& r) { return r.text("this") == "A"; });
  EXPECT_EQ(t.filterText(), "this='A'");
  EXPECT_TRUE(t.filtered());
  EXPECT_EQ(column(t, "num"), (std::vector<std::string>{"1", "3"}));
  EXPECT_EQ(t.storedRowCount(), 3);

  // Renumbering with the filter lifted sees every row.
  t.setFiltered(false);
  // Each row is posted while the filter is lifted, numbering the three rows 10, 20, 30; with the
  // filter back, only rows 1 and 3 show.
  int n = 0;
  for (t.first(); !t.eof(); t.next()) {
    t.setValue("num", ++n * 10);
    t.post();
  }
  t.setFiltered(true);
  EXPECT_EQ(column(t, "num"), (std::vector<std::string>{"10", "30"}));

  // A row edited out of the filter leaves the view when posted.
  t.first();
  t.setText("this", "Z");
  t.post();
  EXPECT_EQ(column(t, "num"), (std::vector<std::string>{"30"}));
  t.clearFilter();
  EXPECT_EQ(t.filterText(), "");
  EXPECT_EQ(t.rowCount(), 3);
}

TEST(TableFilter, PredicateNamingAMissingFieldRejectsRows) {
  Table t = baselines();
  addRow(t, 1, "A", "B", 0);
  t.setFilter("loopType='异步环'", [](const RowRef& r) { return r.text("loopType") == "异步环"; });
  EXPECT_EQ(t.rowCount(), 0);
}

// The option pair is case-insensitive then prefix: {true, false} finds gps02 for GPS02, and
// {false, true} finds the first row whose text starts with the key with case kept; field lists
// split on ; or , and each key must match its field.
TEST(TableLocate, ExactCaseInsensitiveAndPrefix) {
  Table t = baselines();
  addRow(t, 1, "GPS01", "GPS02", 1.25);
  addRow(t, 2, "gps02", "GPS03", 2.5);
  addRow(t, 3, "GPS03", "GPS01", -1);
  struct Case {
    const char* fields;
    std::vector<Value> keys;
    LocateOptions opts;
    int row;
  };
  const Case cases[] = {
      {"this", {"GPS02"}, {}, -1},
      {"this", {"GPS02"}, {true, false}, 1},
      {"this", {"gps0"}, {false, true}, 1},
      {"this", {"GPS0"}, {false, true}, 0},
      {"this", {"gps0"}, {true, true}, 0},
      {"this;that", {"GPS03", "GPS01"}, {}, 2},
      {"this,that", {"GPS03", "GPS02"}, {}, -1},
      {"num", {"2"}, {}, 1},  // text key converted to the field's type
      {"num", {std::int64_t{3}}, {}, 2},
      {"num", {"two"}, {}, -1},  // does not convert: matches nothing
      {"DX", {2.5}, {}, 1},
      {"DX", {"1.2"}, {false, true}, 0},  // prefix of the value's text
      {"ok", {Value{}}, {}, 0},           // null key finds a null value
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    EXPECT_EQ(t.find(c.fields, c.keys, c.opts), c.row);
  }
  // A failed locate leaves the current row where it was; a successful one moves it to the match. A
  // key count that differs from the field count, or an unknown field, throws.
  t.last();
  EXPECT_FALSE(t.locate("this", "nowhere"));
  EXPECT_EQ(t.recNo(), 2);
  EXPECT_TRUE(t.locate("that", "gps02", {true, false}));
  EXPECT_EQ(t.recNo(), 0);
  EXPECT_THROW(t.find("this;that", std::vector<Value>{"A"}), TableError);
  EXPECT_THROW(t.find("height", "A"), TableError);
}

// Runs 2000 random steps of every mutating call, including a batch under UpdateGuard and direct
// stored writes, and after each checks the mirror's count, that no reset is left open, that the
// view size equals the even-num filter applied to the stored rows, and the DESC order.
TEST(TableEvents, MirrorFollowsEveryKindOfChange) {
  Table t = baselines();
  ModelMirror mirror(t);
  std::mt19937 gen(7);
  for (int step = 0; step < 2000; ++step) {
    switch (gen() % 9) {
      case 0:
      case 1:
        t.append();
        t.setValue("num", static_cast<std::int64_t>(gen() % 50));
        if (gen() % 4) {
          t.post();
        } else {
          t.cancel();
        }
        break;
      case 2:
        // moveTo takes a view index, so the random index is bounded by rowCount.
        if (!t.isEmpty()) t.moveTo(static_cast<int>(gen() % static_cast<unsigned>(t.rowCount())));
        if (!t.isEmpty()) t.setValue("num", static_cast<std::int64_t>(gen() % 50));
        if (!t.isEmpty()) t.post();
        break;
      case 3:
        if (!t.isEmpty()) t.deleteRow();
        break;
      case 4: t.setSort(gen() % 2 ? "num DESC" : ""); break;
      case 5:
        if (gen() % 2) {
          t.setFilter("even", [](const RowRef& r) {
            return !isNull(r.value("num")) && std::get<std::int64_t>(r.value("num")) % 2 == 0;
          });
        } else {
          t.setFiltered(false);
        }
        break;
      case 6:
        // Column 0 is num; a direct stored write must still keep the view and the mirror in step.
        if (t.storedRowCount() > 0)
          t.setStoredValue(static_cast<int>(gen() % static_cast<unsigned>(t.storedRowCount())), 0,
                           static_cast<std::int64_t>(gen() % 50));
        break;
      case 7: {
        Table::UpdateGuard g(t);
        for (int k = 0; k < 3; ++k) t.appendStoredRow({static_cast<std::int64_t>(gen() % 50)});
        break;
      }
      case 8:
        if (gen() % 20 == 0) t.emptyTable();
        break;
    }
    ASSERT_EQ(mirror.count, t.rowCount()) << "step " << step;
    ASSERT_FALSE(mirror.inReset);
    // The view is exactly the filtered, sorted stored rows.
    int visible = 0;
    for (int s = 0; s < t.storedRowCount(); ++s) {
      const Value& v = t.storedValue(s, 0);
      if (!t.filtered() || (!isNull(v) && std::get<std::int64_t>(v) % 2 == 0)) ++visible;
    }
    ASSERT_EQ(visible, t.rowCount());
    if (t.sort() == "num DESC") {
      for (int r = 1; r < t.rowCount(); ++r) {
        ASSERT_GE(t.cell(r - 1, 0), t.cell(r, 0));
      }
    }
  }
}

// Five appends inside one UpdateGuard give a single reset and no RowChanged events; the mirror
// takes the count of 5 at EndReset.
TEST(TableEvents, UpdateBatchIsOneReset) {
  Table t = baselines();
  ModelMirror mirror(t);
  {
    Table::UpdateGuard g(t);
    for (int i = 0; i < 5; ++i) addRow(t, i, "A", "B", 0);
  }
  EXPECT_EQ(mirror.resets, 1);
  EXPECT_EQ(mirror.changes, 0);
  EXPECT_EQ(mirror.count, 5);
}

// A copy takes the rows and the sort; swapContents and assign change t's rows, and t's mirror
// follows both through events alone.
TEST(TableContents, CopyAssignAndSwapKeepListenersApart) {
  Table t = baselines();
  addRow(t, 1, "A", "B", 0.5);
  t.setSort("num DESC");
  Table copy(t);
  EXPECT_EQ(copy.rowCount(), 1);
  EXPECT_EQ(copy.sort(), "num DESC");

  Table other = t.cloneStructure();
  EXPECT_EQ(other.rowCount(), 0);
  EXPECT_EQ(other.fieldCount(), t.fieldCount());
  addRow(other, 7, "C", "D", 1);
  addRow(other, 8, "C", "D", 1);

  ModelMirror mirror(t);
  t.swapContents(other);
  EXPECT_EQ(mirror.count, 2);
  EXPECT_EQ(t.rowCount(), 2);
  EXPECT_EQ(other.rowCount(), 1);
  t.assign(copy);
  EXPECT_EQ(mirror.count, 1);
  EXPECT_EQ(t.cellText(0, 0), "1");
  // A pending append is not part of a copy.
  t.append();
  Table snap(t);
  EXPECT_EQ(snap.rowCount(), 1);
}

// caption falls back to the field name when there is no label; setFieldVisible sends FieldsChanged
// with the field index as first.
TEST(TableStructure, LabelsVisibilityAndWidths) {
  Table t = baselines();
  EXPECT_EQ(t.field("S").caption(), "弦长");
  EXPECT_EQ(t.field("DX").caption(), "DX");
  int changed = -1;
  t.subscribe([&](const TableEvent& e) {
    if (e.kind == TableEvent::FieldsChanged) changed = e.first;
  });
  t.setFieldVisible(3, false);
  EXPECT_EQ(changed, 3);
  EXPECT_FALSE(t.field("dx").visible);
  t.setFieldWidth(1, 12);
  EXPECT_EQ(t.field(1).width, 12);
}
