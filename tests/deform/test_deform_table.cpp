// "变形分析" of the re-survey page: the example campaigns as the table of the grid and the
// report; a file that cannot be read leaves the table empty and names the file.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <variant>

#include "deform/deform_table.h"

using namespace kvt;

namespace {

// Both example campaign files are read from this folder under the source tree.
const std::string kExamples = std::string(KVT_SOURCE_DIR) + "/examples/deform/";

// Each line gets a trailing newline, so a search for "移动的点：P3\n" only matches a line that ends
// right after P3.
std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

// Scans the stored rows by their pntname text and returns -1 when the name is absent; the callers'
// ASSERT_GE stops before a -1 is used as a row.
int rowOf(const Table& t, const std::string& name) {
  for (int r = 0; r < t.storedRowCount(); ++r)
    if (valueToText(t.storedValue(r, t.fieldIndex("pntname"))) == name) return r;
  return -1;
}

TEST(DeformTable, ExampleCampaignsFillTheTableAndTheReport) {
  Table t = makeDeformTable();
  bool ok = false;
  const auto lines =
      runDeformAnalysis(kExamples + "campaign2015.bin", kExamples + "campaign2019.bin", {}, t, ok);
  ASSERT_TRUE(ok) << joined(lines);
  EXPECT_NE(joined(lines).find("移动的点：P3\n"), std::string::npos) << joined(lines);
  ASSERT_EQ(t.storedRowCount(), 8);
  const int p3 = rowOf(t, "P3"), k1 = rowOf(t, "K1"), p1 = rowOf(t, "P1");
  ASSERT_GE(p3, 0);
  ASSERT_GE(k1, 0);
  ASSERT_GE(p1, 0);
  EXPECT_EQ(valueToText(t.storedValue(p3, t.fieldIndex("state"))), "移动");
  // A moved point carries an integer order, while the stable P1 and the known K1 leave order and E
  // empty (monostate).
  EXPECT_EQ(std::get<std::int64_t>(t.storedValue(p3, t.fieldIndex("order"))), 1);
  // P3 moved 12 mm north and 9 mm west: 15 mm, within the campaigns' errors.
  EXPECT_NEAR(std::get<double>(t.storedValue(p3, t.fieldIndex("dp"))), 15.0, 1.0);
  EXPECT_EQ(valueToText(t.storedValue(p1, t.fieldIndex("state"))), "稳定");
  EXPECT_TRUE(std::holds_alternative<std::monostate>(t.storedValue(p1, t.fieldIndex("order"))));
  EXPECT_EQ(valueToText(t.storedValue(k1, t.fieldIndex("state"))), "已知");
  EXPECT_TRUE(std::holds_alternative<std::monostate>(t.storedValue(k1, t.fieldIndex("E"))));
}

TEST(DeformTable, AFileThatCannotBeReadEmptiesTheTableAndIsNamed) {
  Table t = makeDeformTable();
  bool ok = false;
  runDeformAnalysis(kExamples + "campaign2015.bin", kExamples + "campaign2019.bin", {}, t, ok);
  // The first, successful run has to fill rows here; otherwise an empty table after the failing
  // run would prove nothing.
  ASSERT_GT(t.storedRowCount(), 0);
  const std::string missing = kExamples + "no_such_campaign.bin";
  auto lines = runDeformAnalysis(kExamples + "campaign2015.bin", missing, {}, t, ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(t.storedRowCount(), 0);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(missing), std::string::npos) << lines[0];
  // An empty first path yields only the prompt line, not a line naming a file.
  lines = runDeformAnalysis("", missing, {}, t, ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(lines, std::vector<std::string>{"请选择两期的控制网数据文件"});
}

}  // namespace
