// "变形分析" of the plane and GNSS windows' re-survey pages: the deformation analysis of two
// network result files (deform/congruence.h) as a table for the grid and report lines for the
// pane.
#pragma once

#include <string>
#include <vector>

#include "deform/congruence.h"
#include "table/table.h"

namespace kvt {

// "ADO_deform": 点名, dx, dy, dp, E, F (mm), T (d.mmss), 次序, 状态, and x, y (m) of the point in
// the earlier campaign (for the drawing); one row a common point.
Table makeDeformTable();
// The decimals the table's columns are shown and exported with ("field:decimals;..."): the
// millimetres with 2, the azimuth (d.mmss) with 4, the coordinates with 4.
std::string deformDecimalsSpec();

// Reads the earlier and the later campaign's files, runs the analysis and fills `table`
// (emptied first). Returns the report; when a file is refused or the analysis cannot be made,
// one line naming the file and the reason, with `ok` false and the table left empty.
std::vector<std::string> runDeformAnalysis(const std::string& earlier, const std::string& later,
                                           const TdeformOptions& options, Table& table, bool& ok);

}  // namespace kvt
