/*
 * Checks rounding by a specification of "field:decimals" items separated by semicolons.
 * parseRoundingSpec keeps only well-formed items, and roundingDecimalsOf looks up one field
 * regardless of letter case. applyRounding rounds halves to the even neighbour and takes negative
 * decimals as tens, hundreds and so on. roundInteger rounds 64-bit integers exactly.
 */
#include <gtest/gtest.h>

#include "storage/rounding.h"

using namespace kvt;

namespace {

Table sides() {
  return Table("ADO_DA", {realField("distance"), realField("ms"), integerField("mk"),
                          realField("k"), stringField("ppm", 12), boolField("ok")});
}

}  // namespace

TEST(Rounding, SpecificationItems) {
  const std::vector<RoundingItem> items =
      parseRoundingSpec(" x:4; mk:-2 ;bad;:3;y:;z:1.5;w:+2;v:99;;u : 1");
  std::vector<std::string> got;
  for (const RoundingItem& i : items) got.push_back(i.field + "=" + std::to_string(i.decimals));
  EXPECT_EQ(got, (std::vector<std::string>{"x=4", "mk=-2", "w=2", "u=1"}));
  // One field's decimals: names ignore letter case; negative decimals are kept, a field the
  // specification does not name has none.
  EXPECT_EQ(roundingDecimalsOf("x:4;MK:-2", "X"), 4);
  EXPECT_EQ(roundingDecimalsOf("x:4;MK:-2", "mk"), -2);
  EXPECT_EQ(roundingDecimalsOf("x:4;MK:-2", "y"), std::nullopt);
}

TEST(Rounding, HalvesToEvenAndNegativeDecimals) {
  // Real and integer fields, halves to the even neighbour (0.125, 0.375, 2.5 are exact halves).
  struct Case {
    const char* spec;
    Value in;
    const char* field;
    const char* out;
  };
  const Case cases[] = {
      {"mk:-2", std::int64_t{12345}, "mk", "12300"},
      {"k:-3", 12345.0, "k", "12000"},
      {"distance:2", 0.125, "distance", "0.12"},
      {"distance:2", 0.375, "distance", "0.38"},
      {"distance:2", -0.125, "distance", "-0.12"},
      {"distance:0", 2.5, "distance", "2"},
      {"distance:0", 3.5, "distance", "4"},
      {"mk:-2", std::int64_t{12350}, "mk", "12400"},
      {"mk:-2", std::int64_t{12250}, "mk", "12200"},
      {"mk:-2", std::int64_t{-12350}, "mk", "-12400"},
      {"mk:-1", std::int64_t{-15}, "mk", "-20"},
      {"mk:3", std::int64_t{7}, "mk", "7"},
      {"k:-1", 25.0, "k", "20"},
      {"k:-1", 35.0, "k", "40"},
      {"ms:4", 4495.123456789, "ms", "4495.1235"},
      {"ppm:1", std::string("2.25"), "ppm", "2.2"},  // a number held as text
      {"ppm:1", std::string("1/5000"), "ppm", "1/5000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.spec) + " " + valueToText(c.in));
    Table t = sides();
    t.append();
    t.setValue(c.field, c.in);
    t.post();
    applyRounding(t, c.spec);
    EXPECT_EQ(t.text(c.field), c.out);
  }
}

TEST(Rounding, IntegerRoundingIsExactEverywhere) {
  // Rounding up to the next ten would pass the largest int64, so the value is left unchanged.
  EXPECT_EQ(roundInteger(9223372036854775807LL, -1),
            9223372036854775807LL);  // would overflow: kept
  // Above 2^53, where a double could not hold the value, so the result proves integer arithmetic.
  EXPECT_EQ(roundInteger(4611686018427387905LL, -1), 4611686018427387900LL);
  EXPECT_EQ(roundInteger(500000000000000000LL, -18), 0);  // half of 10^18 to even: 0
  EXPECT_EQ(roundInteger(1500000000000000000LL, -18), 2000000000000000000LL);
  // Decimals far beyond int64's digits round everything to 0.
  EXPECT_EQ(roundInteger(123, -30), 0);
}

TEST(Rounding, UnknownFieldsAreSkippedAndTheRestApplies) {
  Table t = sides();
  t.append();
  t.setValue("distance", 1234.56789);
  t.setValue("ms", 1.26);
  t.post();
  // The unknown name is skipped while the others still apply, DISTANCE matching distance
  // regardless of letter case.
  applyRounding(t, "nonexistent:2;DISTANCE:3;ms:1;ok:0");
  EXPECT_EQ(t.text("distance"), "1234.568");
  EXPECT_EQ(t.text("ms"), "1.3");
}

TEST(Rounding, NullsStayNullAndEveryStoredRowIsRoundedInOneUpdate) {
  Table t = sides();
  for (double d : {1.234, 5.678, 9.999}) {
    t.append();
    t.setValue("distance", d);
    t.post();
  }
  // Filter and sort change only the view; all three stored rows must still be rounded, so 9.999
  // becomes 10.
  t.setFilter("d<5", [](const RowRef& r) { return std::get<double>(r.value("distance")) < 5; });
  t.setSort("distance DESC");
  int resets = 0, others = 0;
  t.subscribe([&](const TableEvent& e) {
    if (e.kind == TableEvent::EndReset)
      ++resets;
    else if (e.kind != TableEvent::BeginReset && e.kind != TableEvent::CurrentChanged)
      ++others;
  });
  applyRounding(t, "distance:1;ms:2");
  // One reset for the whole table and no per-cell change events.
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(others, 0);
  std::vector<std::string> all;
  for (int r = 0; r < t.storedRowCount(); ++r) all.push_back(valueToText(t.storedValue(r, 0)));
  EXPECT_EQ(all, (std::vector<std::string>{"1.2", "5.7", "10"}));
  // ms was never set; rounding leaves the null as null instead of writing 0.
  EXPECT_TRUE(isNull(t.storedValue(0, 1)));
}

TEST(Rounding, EmptyTableIsUntouched) {
  Table t = sides();
  int events = 0;
  t.subscribe([&](const TableEvent&) { ++events; });
  applyRounding(t, "distance:2");
  // With no rows, not even a reset is sent.
  EXPECT_EQ(events, 0);
}
