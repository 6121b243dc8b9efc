// The design cross-section of a tunnel: a chain of straight and circular elements drawn in the
// plane perpendicular to the centre line. S is the horizontal offset from the centre line
// (right positive, looking along increasing chainage), H the height, both in metres. Directions
// in the section are azimuths with H in the role of x and S in the role of y: measured from the
// upward vertical, clockwise towards +S.
//
// Element types: "P" start point, "L" straight to a point, "DL" straight by increments
// (R = dS, a = dH), "R" arc about a given centre (a = clockwise sweep, d.mmss), "TR" arc
// tangent to the arc before (R = radius, a = clockwise sweep). The first row's R and a record
// the height and offset shift applied to the whole section.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "road/chainage.h"
#include "table/table.h"

namespace kvt {

enum class TdesignType { none, P, L, DL, R, TR };

// The type of a type text: its first two characters, upper case ("dl" and "DL1" are DL).
TdesignType designTypeOf(const std::string& text);
bool isArc(TdesignType t);
// The type the space bar in the type column steps to: L -> DL -> R -> TR -> P -> L; an empty
// or unknown type starts the cycle with L.
std::string nextDesignType(const std::string& text);

// One row of `ADO_designprofile` (and `ADO_DCal`).
struct TdesignRow {
  int num = 0;
  std::string type;
  double H = 0.0, S = 0.0;
  double R = 0.0;             // radius, or dS; first row: the height shift
  double a = 0.0;             // sweep (d.mmss), or dH; first row: the offset shift
  double H_ = 0.0, S_ = 0.0;  // start point, computed
  bool hasStart = false;      // H_, S_ computed
  TdesignType kind() const { return designTypeOf(type); }
};
using TdesignRows = std::vector<TdesignRow>;

// A point of the section.
struct TsecPoint {
  double H = 0.0;
  double S = 0.0;
};

// Azimuth in the section from a to b, in [0, 2π); 0 for equal points.
double sectionAzimuth(const TsecPoint& a, const TsecPoint& b);
double sectionDistance(const TsecPoint& a, const TsecPoint& b);

// End point of one element: the row's (H, S) for P, L and DL; for R and TR the centre turned
// by the sweep from the start.
TsecPoint elementEnd(const TdesignRow& row);

// Rows in `num` order (stable for equal numbers).
void sortDesignRows(TdesignRows& rows);

// Below this elevation buildDesignSection places the section at it; at or above, not at all.
inline constexpr double kNoElevation = 10000.0;

// Places the section at the elevation (when below kNoElevation), then computes, row by row in
// `num` order, the start points, the end points of DL rows, the radii of R rows and the
// centres of TR rows.
void buildDesignSection(TdesignRows& rows, double elevation);
// Moves the whole section by (dS, dH) and records the shift in the first row; with replace the
// recorded shift is undone first.
void shiftDesignSection(TdesignRows& rows, bool replace, double dS, double dH);

// "左侧对称": the full section from a right half that starts with a "P" on the axis. The half
// is recomputed (no elevation) first; the result is numbered 1… for the left half and the
// half's numbers raised by 10^k (k digits of its last number), and is recomputed.
TdesignRows mirrorDesignSection(TdesignRows half);

// The design section of measured points: a "P" at the first, then an "L" to every other.
TdesignRows surveyToDesign(const std::vector<TsecPoint>& points);

// ---- tables ----

Table makeDesignTable(const std::string& name = "ADO_designprofile");
TdesignRows readDesignRows(const Table& t);
void writeDesignRows(Table& t, const TdesignRows& rows);

// `ADO_g`: the printed chainage from which a section file applies, and the file.
struct TrangeRow {
  std::string mile;
  std::string filename;
};
using TrangeRows = std::vector<TrangeRow>;
Table makeRangeTable();
TrangeRows readRangeRows(const Table& t);
void writeRangeRows(Table& t, const TrangeRows& rows);

// A section file name that is absolute: a drive "X:", or a leading "/" or "\".
bool isAbsoluteName(const std::string& name);

// The section file valid at a continuous chainage: the last row whose `mile` (converted with
// the chain name required) is at or before it, else the first row. A name that is absolute
// (a drive "X:", a leading "/" or "\") is used as it is, any other is taken in `folder`.
// No result when the table is empty or the file does not exist; `wanted`, when given, then
// gets the path of the missing file (empty when the table names none).
std::optional<std::string> findDesignSection(const TrangeRows& ranges, const TchnRows& breaks,
                                             double chainage, const std::string& folder,
                                             std::string* wanted = nullptr);

// The design section as lines "num,type,H,S,R,a" (no header) and back. Reading reports every
// bad line (1-based); nothing is returned when any line is bad.
std::vector<std::string> designSectionLines(const TdesignRows& rows);
struct TdesignText {
  TdesignRows rows;
  std::vector<std::pair<int, std::string>> errors;  // line, text
};
TdesignText parseDesignLines(const std::vector<std::string>& lines);

}  // namespace kvt
