// The vertical profile of a road: grade points (变坡点) joined by straight grades, with a
// circular vertical curve of the given radius at every inner grade point, and the design
// elevation it gives at a continuous chainage.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "road/centre_line.h"

namespace kvt {

// One row of `ADO_i`, in chainage order. Chainage, Height and R are typed (Chainage follows
// the printed chnOuter); the rest is computed by calcProfile.
struct TprofileRow {
  std::string chnOuter;
  std::optional<double> Chainage, Height, R;
  std::optional<double> i;       // grade of the segment to the next row (rise / run)
  std::optional<double> slope;   // horizontal length of that segment
  std::optional<double> di;      // grade change at this row
  std::optional<double> CS, CE;  // start and end chainage of the vertical curve
  std::optional<double> Hc, Cc;  // elevation and chainage of the curve's circle centre
  std::optional<double> ds;      // kept, not used
};
using TprofileRows = std::vector<TprofileRow>;

// Grades, grade changes and vertical curves of every row. Refused, with the rows as they were
// and a line naming the row, when a row has no chainage or height or when the chainages do not
// increase (a grade over no length is not a number). An empty profile is left as it is.
TroadRun calcProfile(TprofileRows& rows);

// The design elevation at a continuous chainage: on a grade line, on the circle of a vertical
// curve, or the height of the first or last grade point beyond either end. No height for a
// profile without rows (or with rows calcProfile has not completed). With recompute,
// calcProfile runs on a copy first.
std::optional<double> profileHeight(const TprofileRows& rows, double chainage,
                                    bool recompute = false);

// -1 before the first grade point, 1 beyond the last, 0 inside; -1 for an empty profile.
int profileValid(const TprofileRows& rows, double chainage);

// The grade as the profile grid shows it by the option "坡度显示": 0 "实数" i with 5 decimals
// under "坡度", 1 "百分数" 100·i with 4 decimals under "坡度:％", 2 "千分数" 1000·i with 3
// decimals under "坡度:‰".
struct TgradeDisplay {
  std::string heading;
  double factor = 1.0;
  int decimals = 5;
};
TgradeDisplay gradeDisplay(int slopeType);

}  // namespace kvt
