// A chart handed over by another window opens a new tools window with the chart drawn.
#include <QTabWidget>

#include "shell/ui/chart_view.h"
#include "shell/ui/tool_form.h"
#include "shell_fixture.h"

namespace kvt::shell::test {
namespace {

TEST_F(ShellTest, ChartHandedOverOpensANewToolsWindowWithTheChartShown) {
  ChartRequest r;
  r.lines = {"点名:40,原X:F,原Y:F,Δx(mm):F,Δy(mm):F", "A\t100\t100\t12.3\t-19.5",
             "B\t200\t300\t30\t0", "C\t250\t450\t\t"};
  r.xLabel = "点名";
  r.xColumn = "原Y";
  r.series1 = "Δx(mm)";
  r.series2 = "Δy(mm)";
  Ttoolform* first = Ttoolform::openChart(main.get(), r);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->pages()->tabText(first->pages()->currentIndex()), QStringLiteral("图表"));
  const auto& s1 = first->chart()->series(0);
  EXPECT_EQ(s1.title, QStringLiteral("Δx(mm)"));
  ASSERT_EQ(s1.points.size(), 2u);  // the row without differences has no point
  EXPECT_EQ(s1.points[1].x, 300);
  EXPECT_EQ(s1.points[1].y, 30);
  const auto& s2 = first->chart()->series(1);
  EXPECT_EQ(s2.title, QStringLiteral("Δy(mm)"));
  ASSERT_EQ(s2.points.size(), 2u);
  EXPECT_EQ(s2.points[0].y, -19.5);
  EXPECT_EQ(first->chartTable().rowCount(), 3);

  // Every hand-over gets a window of its own; without series 2 only one series is drawn.
  r.series2.clear();
  Ttoolform* second = Ttoolform::openChart(main.get(), r);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_TRUE(second->chart()->series(1).points.empty());
  EXPECT_EQ(first->chart()->series(1).points.size(), 2u);
  EXPECT_EQ(Ttoolform::openChart(nullptr, r), nullptr);
  EXPECT_FALSE(second->chart()->grab().toImage().isNull());
}

}  // namespace
}  // namespace kvt::shell::test
