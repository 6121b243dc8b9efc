// Measured tunnel sections: the section text ("CHA-" blocks of 3D points), the offsets of the
// points in the section plane, their order and reversal.
//
// Section text, one record a line, fields split automatically:
//   header  0: free; 1, 2, 3: station X, Y, H; 4: "CHA-" and the printed chainage
//   point   0: point number (not read); 1, 2, 3: X, Y, H
// A line holding "CHA-" (any letter case) starts a section; a text whose first line has none
// reads as if it began with "1,,,,CHA-*" ("*": the chainage is found from the points).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "foundations/input_error.h"
#include "foundations/survey_types.h"
#include "tunnel/design_profile.h"

namespace kvt {

// One row of `ADO_surveyProfile` / `ADO_SCal`.
struct TsurveyPoint {
  int num = 0;
  double X = 0.0, Y = 0.0, H = 0.0;
  double S = 0.0;
  std::optional<double> a;  // over/under value once analysed
};
using TsurveyPoints = std::vector<TsurveyPoint>;

inline constexpr const char* kIndependentSection = "独立断面";

struct TsectionText {
  std::optional<double> stationX, stationY, stationH;
  std::string chainageText;  // the printed chainage after "CHA-" ("*": from the points)
  std::string name;          // chainageText, or "独立断面" and it for an independent section
  TsurveyPoints points;      // num = line index within the block (the header is 0)
  int firstLine = 1;         // line of the input where the block starts (1-based)
};

// True when the line holds "CHA-" in any letter case.
bool isSectionHeader(const std::string& line);
// The blocks of a text: a new block at every "CHA-" line; blank lines skipped; a text whose
// first non-blank line is no header gets the header "1,,,,CHA-*". Blocks are [first, last)
// index ranges into `lines`.
struct TsectionBlock {
  std::size_t first = 0, last = 0;
  bool implicitHeader = false;
};
std::vector<TsectionBlock> splitSections(const std::vector<std::string>& lines);

// Reads one section. Bad numbers in a point line are reported (1-based lines of `lines`,
// counted from `lineOffset` + 1) and the line is skipped.
TsectionText readSectionText(const std::vector<std::string>& lines, const TsectionBlock& block,
                             bool independent, TinputErrors& errors);
// The text of an edited section: header and one line per point.
std::vector<std::string> writeSectionText(const TsectionText& section);

// Reference of the section plane: a point and the azimuth of the centre line there.
struct TsectionRef {
  double x = 0.0, y = 0.0;
  double b = 0.0;  // S is positive to the right of this azimuth
};

// The reference of an independent section from its own points: their centroid, and as the
// trace the principal axis of the points (½·atan2(2Sxy, Sxx − Syy)), oriented from the first
// point towards the last in `num` order (for a closed trace: towards the point farthest from
// the first); the reference azimuth is the trace's minus π/2. No result for fewer than one
// point.
std::optional<TsectionRef> independentReference(const TsurveyPoints& points);

// S of every point: its horizontal distance from the reference, signed by the side of the
// reference azimuth (right positive). Returns the signed area Σ(H_i·S_{i+1} − S_i·H_{i+1})/2
// over the closed polygon in `num` order: positive when the points run clockwise in the
// picture (S right, H up).
double sectionToOffsets(TsurveyPoints& points, const TsectionRef& ref);
double sectionSignedArea(const TsurveyPoints& points);

// num ← count − num + 1 (the order reversed); with flip, S ← −S. Rows end in `num` order.
void reverseSection(TsurveyPoints& points, bool flip);
void sortByNum(TsurveyPoints& points);
// Orders the points by the direction from each point to the station (H, S) and renumbers them.
void sortByStationAngle(TsurveyPoints& points, double stationH, double stationS);

// ---- tables ----
Table makeSurveyTable(const std::string& name = "ADO_surveyProfile");
TsurveyPoints readSurveyRows(const Table& t);
void writeSurveyRows(Table& t, const TsurveyPoints& points);

}  // namespace kvt
