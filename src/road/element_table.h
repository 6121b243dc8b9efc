// The element table: the one stored form of a horizontal alignment, one row per straight,
// circular arc or transition in the order of the line, and the queries over it: the element
// that contains a chainage, the point at a chainage and offset, and the chainage and offset of
// a plane point. The functions work on rows already in `num` order.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "foundations/survey_types.h"
#include "road/element.h"

namespace kvt {

// Line type and turn texts of the element table.
inline constexpr const char* kLineStraight = "直线";
inline constexpr const char* kLineArc = "圆曲";
inline constexpr const char* kLineSpiral = "缓曲";
inline constexpr const char* kTurnLeft = "左";
inline constexpr const char* kTurnRight = "右";

// One row of `ado_elm`. Empty optionals are empty cells; azimuths and angles are d.mmss.
struct TelmRow {
  int num = 0;
  std::string crvname;
  std::string Tp;
  std::optional<double> X, Y;
  std::optional<double> b;         // tangent azimuth at the start, d.mmss
  std::optional<double> R;         // radius at the start (0 on a straight)
  std::optional<double> S;         // length
  std::string chnOuter;            // printed chainage of the start
  std::string linetype;            // "直线", "圆曲" or "缓曲"
  std::string LR;                  // "左", "右" or empty (as the row before)
  std::optional<double> angle;     // angle turned by the element, d.mmss
  std::optional<double> Chainage;  // continuous chainage of the start
};
using TelmRows = std::vector<TelmRow>;

Tcurvetype lineTypeOf(const std::string& linetype);
// +1 for "右", -1 for "左", 0 for an empty or other text.
int turnOf(const std::string& lr);

// The element of row i: its start point, kind, radii, length, chainage and turn direction
// (an empty LR repeats the nearest earlier given one, +1 when there is none).
TCurveUnit readCurveUnit(const TelmRows& rows, std::size_t i);

// The row of the element that contains the chainage: the first row when the chainage is at or
// before its start, the last row when at or beyond the last start, otherwise the row with the
// largest start chainage strictly below it (a chainage exactly at an element's start belongs
// to the end of the element before). No result for an empty table.
std::optional<std::size_t> locateElement(const TelmRows& rows, double chainage);
std::optional<TCurveUnit> unitAtChainage(const TelmRows& rows, double chainage);

// First and last continuous chainage of the line (start of the first row, end of the last).
struct TchainageRange {
  double first = 0.0;
  double last = 0.0;
};
std::optional<TchainageRange> elementRange(const TelmRows& rows);
// -1 below the first row, 1 beyond the end of the last, 0 inside.
int chnValid(const TelmRows& rows, double chainage);

// Point at a continuous chainage, moved by e (right positive) along the right normal turned
// clockwise by theta; the azimuth is the centre-line tangent. A chainage before the start or
// past the end of the line is computed on the first or the last element, extrapolated (a
// straight runs on, an arc goes round its circle, a transition continues as its clothoid does:
// into the arc of its end radius or along the straight of its origin). No result for an empty
// table or a chainage that is not a number. chainReverse still takes no point off the line.
std::optional<tPointBear> chainPoint(const TelmRows& rows, double chainage, double e,
                                     double theta = 0.0);

// Continuous chainage, absolute offset and side (-1 left, +1 right, 0 on the line).
struct Tstation {
  double chainage = 0.0;
  double offset = 0.0;
  int side = 0;
  double signedOffset() const { return side * offset; }
};
// What the inverse query found on each row (the table's scratch columns Schn, Se, Side).
struct TreverseScratch {
  std::optional<double> Schn;  // distance along the element; empty when not a candidate
  std::optional<double> Se;    // absolute offset
  std::string Side;            // "L" or "R"
};
// The chainage and offset of a plane point: among the elements whose start normal and end
// normal enclose the point, the one with the smallest absolute offset. No result when no
// element takes the point. With scratch, one entry per row is written.
std::optional<Tstation> chainReverse(const TelmRows& rows, const coor_2& p,
                                     std::vector<TreverseScratch>* scratch = nullptr);

// Decimals the element table's values are shown with: chainages, coordinates and lengths to
// 0.1 mm, azimuths and angles (d.mmss) to 0.01″.
struct TelmDecimals {
  static constexpr int chainage = 4;
  static constexpr int coordinate = 4;
  static constexpr int length = 4;  // S and R
  static constexpr int angle = 6;   // b and angle, d.mmss
};
// v rounded to `decimals`, trailing zeros and then a trailing point removed ("33.4124").
std::string elementValueText(double v, int decimals);

// The element table as text lines (header line first), each value as the table shows it
// (TelmDecimals); no lines for an empty table.
std::vector<std::string> elem2Txt(const TelmRows& rows);
inline constexpr const char* kElemTxtHeader =
    "num,curvename,chn(里程),x,y,b(切线方位dms),s(长度),line(线型:直线/圆曲/缓曲,B/R/H),"
    "turn（转向:左/右,L/R）,半径R,终点半径R2,转角(rad)";

}  // namespace kvt
