// What the tunnel window's grids and the screen map show of the module's tables: each column's
// decimals, the per-section summary (the same numbers `kvtc tunnel analyse --table` prints), the
// screen line types and colours of the section pictures, and a section as text-graphics lines
// for the map window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "table/table.h"
#include "tunnel/tp_dm.h"
#include "tunnel/tp_settings.h"

namespace kvt {

// The decimals a column of the module's tables is shown with (-1: as stored). Coordinates,
// heights, offsets S and design numbers 4; over/under values 3 (stored with 4); the scattered
// points' offset 3; the summary's areas 4 and largest values 3; the nearest design element of
// an analysed point 0.
int tpColumnDecimals(const std::string& table, const std::string& field);

// One row of the per-section summary: the section's name (its printed chainage, or the
// independent section's name), the over- and under-break areas (none when they could not be
// computed) and the largest over- and under-break, rounded as they are shown and printed.
struct TsectionSummary {
  std::string chainage;
  std::optional<double> over, under;
  double maxOver = 0.0, maxUnder = 0.0;
};
TsectionSummary sectionSummary(const TsectionResult& r);
// The summary as text fields: chainage, over_m2, under_m2, max_over_m, max_under_m (areas empty
// when not computed).
std::vector<std::string> summaryFields(const TsectionSummary& s);

// The summary table `ADO_summary` ("里程", "超挖面积(平米)", "欠挖面积(平米)", "最大超挖(m)",
// "最大欠挖(m)") and its rows for the compared sections.
Table makeSummaryTable();
void writeSummaryRows(Table& t, const std::vector<TsectionResult>& sections);

// The screen look of the section pictures from the settings: line types as positions of
// "实线", "虚线", "点线", "点划线", "双点划线" and colours as 0x00BBGGRR values of the list "红",
// "黄", "绿", "青", "蓝", "品红", "黑". A position outside its list gives the default (design:
// solid red, measured: dotted black).
struct TscreenLines {
  int designLinetype = 0, surveyLinetype = 2;
  std::uint32_t designColour = 255, surveyColour = 0;
};
TscreenLines screenLines(const TtpSettings& s);

// A section as text-graphics lines for the map window (x = H up, y = S right): the extent, the
// measured points (named by their `num`) joined in `num` order with their symbols, the design
// elements (straights as lines, arcs by centre, start and sweep), the two red axes at S = 0 and
// at the design elevation when both lines are there, the over/under values at the smallest and
// largest value and every `valueEvery`-th point, and the section's name above it.
std::vector<std::string> sectionMapLines(const TsectionResult& r, const TscreenLines& look,
                                         int valueEvery = 3);

}  // namespace kvt
