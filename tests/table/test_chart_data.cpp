#include "table/chart_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kvt;

TEST(ChartData, TypedTextBuildsTheTableAndSeriesFollowTheTitles) {
  kvt::Table t("chart");
  std::vector<std::string> problems;
  const auto titles = chartTableFromText({"点号:10,里程:F,沉降:F,次数:I,", "A\t10\t-1.5\t1", "",
                                          "B\t20\tx\t2", "C\t30\t2.5\t3", "D\t\t4\t4"},
                                         t, &problems);
  EXPECT_EQ(titles, (std::vector<std::string>{"点号", "里程", "沉降", "次数"}));
  ASSERT_EQ(t.fieldCount(), 4);
  EXPECT_EQ(t.field(1).name, "F2");
  EXPECT_EQ(t.field(1).type, kvt::FieldType::Real);
  EXPECT_EQ(t.field(3).type, kvt::FieldType::Integer);
  EXPECT_EQ(t.field(0).size, 10);
  EXPECT_EQ(t.rowCount(), 4);
  EXPECT_EQ(problems.size(), 1u);  // "x" is not a real

  const auto s = chartSeries(t, "里程", "沉降");  // rows B (no y) and D (no x) are left out
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].x, 10);
  EXPECT_EQ(s[0].y, -1.5);
  EXPECT_EQ(s[1].x, 30);
  // A text x column gives row positions; titles match without letter case.
  const auto byName = chartSeries(t, "点号", "次数");
  ASSERT_EQ(byName.size(), 4u);
  EXPECT_EQ(byName[3].x, 4);
  EXPECT_EQ(byName[3].xText, "D");
  EXPECT_TRUE(chartSeries(t, "nothing", "沉降").empty());
}
