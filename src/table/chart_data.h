// The chart page's data: a table read from typed text and the series taken from its columns.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "table/table.h"

namespace kvt {

// Typed text: line 1 lists the columns separated by ",", each a title with a type suffix
// (":I" integer, ":F" real, ":B" boolean, ":" + size a text field of that size, none a text
// field); every further non-blank line is one row with its values separated by tabs.
// `table` is re-created with the fields "F1", "F2", ... labelled with the titles. A value that
// does not convert leaves its cell empty and is reported as "第n行第m列..." in `problems`.
// Returns the titles.
std::vector<std::string> chartTableFromText(const std::vector<std::string>& lines,
                                            kvt::Table& table,
                                            std::vector<std::string>* problems = nullptr);

struct ChartPoint {
  double x = 0;
  double y = 0;
  std::string xText;  // the x cell as text (its label on the axis)
};
// The rows whose x and y cells (the fields whose display labels equal the titles, letter
// case ignored) both read as numbers. When the x column holds no numbers at all the row's
// position (1, 2, ...) is its x. Empty when either column is missing.
std::vector<ChartPoint> chartSeries(const kvt::Table& table, std::string_view xTitle,
                                    std::string_view yTitle);

// What another window hands to a new tools window's chart page: the typed text of the table
// (as chartTableFromText reads it), the chart title, the x-axis label, the titles of the
// x-axis column and of the series (series 2 empty: "系列2" unticked). The tools window loads
// the table, fills the boxes and shows the chart at once.
struct ChartRequest {
  std::vector<std::string> lines;
  std::string title, xLabel, xColumn, series1, series2;
};

}  // namespace kvt
