// Over-break and under-break of a measured section against its design section. A point
// outside the design line (towards the rock) has a negative value (超挖, over-break), a point
// inside a positive one (欠挖, under-break); the over-break area is negative likewise.
//
// The measured points must run clockwise in the picture (S right, H up) in `num` order and the
// design section must be computed (buildDesignSection) at the elevation of the measured heights.
#pragma once

#include <optional>
#include <vector>

#include "tunnel/design_profile.h"
#include "tunnel/survey_profile.h"

namespace kvt {

struct TnearestElement {
  double value = 0.0;  // signed distance (inside positive)
  int element = -1;    // index into the design rows (-1: none)
  int num = 0;         // that row's `num`
  TsecPoint foot;      // the nearest point on the element
};

// The nearest design element of a point and its signed distance: over the rows after the
// first that are not "P", the smallest distance, equal distances going to the lower `num`.
std::optional<TnearestElement> nearestDesignElement(const TdesignRows& design, TsecPoint p);

struct TvalueSummary {
  double maxOver = 0.0;   // the smallest value (0 when it is positive)
  double maxUnder = 0.0;  // the largest value (0 when negative)
  double meanOver = 0.0;  // sum of the negative values / number of all points
  double meanUnder = 0.0;
};
// Writes every point's `a` (rounded to 4 decimals); per point the element and the azimuth from
// the point to its foot go to `elements` and `footAzimuths` when given.
TvalueSummary overUnderValues(TsurveyPoints& points, const TdesignRows& design,
                              std::vector<int>* elements = nullptr,
                              std::vector<double>* footAzimuths = nullptr);

// A crossing of the measured line with the design line (a row of `ADO_secJD`).
struct Tcrossing {
  TsecPoint p;
  int M_n = 0;      // the measured point (1-based position) after which it lies
  int D_belt = 0;   // `num` of the design row it lies on
  int element = 0;  // index of that row
  double t = 0.0;   // position along the row (fraction, or sweep angle for arcs)
};

struct TareaResult {
  std::vector<Tcrossing> crossings;
  double over = 0.0;   // sum of the regions of area ≤ 0
  double under = 0.0;  // sum of the others
  bool computed = false;
};

// Crossings of the measured line with the design line and the areas between them. With
// nearestEnds, the feet of the first and the last point on their nearest elements are the
// first and the last crossing. Each measured segment is tested against every design element
// in the whole range between the nearest elements of its two ends.
TareaResult overUnderAreas(const TsurveyPoints& points, const TdesignRows& design,
                           bool nearestEnds);

}  // namespace kvt
