// The three ways a road defines its horizontal centre line, and how each becomes element
// rows: intersection points with radii and transition lengths ("交点法"), highway
// intersection points with transition parameters, asymmetric and incomplete transitions
// ("公路交点法"), and the element table typed directly ("积木法"). The recomputation of the
// element chain fills coordinates, azimuths, angles, lengths, main-point names and chainages.
//
// Every operation here computes into fresh rows and replaces the caller's rows only when it
// succeeds; failures are named in the report lines.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "foundations/survey_types.h"
#include "road/chainage.h"
#include "road/element_table.h"

namespace kvt {

// One row of `ado_RoadJD`: the first row is the start point (its R holds the continuous
// chainage of the start), the last the end point, the rows between are curves.
struct TroadJDRow {
  int num = 0;
  std::string jdName;
  std::optional<double> X, Y;
  std::optional<double> R;
  std::optional<double> L1;  // first transition; empty = none
  std::optional<double> L2;  // second transition; empty = as L1
  std::optional<double> ds;  // kept, not used
};
using TroadJDRows = std::vector<TroadJDRow>;

// One row of `ado_roadcal`, one per curve. direction and angle are d.mmss.
struct TroadCalRow {
  std::string jdName;
  std::optional<double> X, Y, direction, angle, R, L1, T, L, L2, T2;
  std::optional<double> zhX, zhY, hzX, hzY, zhC, hzC;
};
using TroadCalRows = std::vector<TroadCalRow>;

// One row of `ADO_hwjd`. Azimuths and angles are d.mmss.
struct ThwjdRow {
  int num = 0;
  std::string JDname;
  std::optional<double> JDX, JDY;
  std::string JDCOuter;  // printed chainage, typed on the first row only
  std::optional<double> angle, R, LS1, LS2, A1, A2, T1, T2, L, BL;
  std::optional<double> TS, SC, CS, ST, JDL, azimuth;
  std::optional<double> Xa, Ya, Xb, Yb, AzimB, Xc, Yc, azimC, Xd, Yd;
  std::optional<double> Schn, Se;
  std::optional<bool> RightE;
  std::optional<double> JDC;
};
using ThwjdRows = std::vector<ThwjdRow>;

// Report of a computation: ok, and its lines (errors name the rows or curves concerned).
struct TroadRun {
  bool ok = true;
  std::vector<std::string> runInfo;
  void error(const std::string& line) {
    ok = false;
    runInfo.push_back(line);
  }
};

// ---- intersection-point method ----

// The curve table from the intersection points: directions, turning angles, the closed-form
// curve elements, main points and internal chainages. calFirstPnt and callastPnt receive the
// first and last point of the line with their azimuths (for drawing the tangents).
TroadRun calcRoadJD(const TroadJDRows& jd, TroadCalRows& cal, tPointBear* calFirstPnt = nullptr,
                    tPointBear* callastPnt = nullptr);
// Element rows from the intersection points (the curve table is computed first). Refused when
// a curve has no elements or neighbouring curves overlap.
TroadRun roadJDToElements(const TroadJDRows& jd, TroadCalRows& cal, TelmRows& elements);

// ---- highway intersection-point method ----

// Azimuths, distances, turning angles, curves, main points, chainages and the straights
// between curves; the first row's printed chainage is converted through the breaks.
TroadRun calcHwjd(ThwjdRows& rows, const TchnRows& breaks, bool ignoreDKPrix);
// Element rows from the highway table (computed first).
TroadRun hwjdToElements(ThwjdRows& rows, const TchnRows& breaks, bool ignoreDKPrix,
                        TelmRows& elements);

// ---- element chain ----

// Transition radii and angles, arc lengths and angles, then coordinates, azimuths, main-point
// names and chainages from the first row. With recomputeCoords the start points are written,
// otherwise read; with writeAngles the angles of transitions and arcs are written.
// fromIntersectionPoints: the rows were converted from an intersection-point table, so a
// refusal names the intersection point of the row's curve (its crvname, "交点 JD1") rather than
// a row of a table the user did not type.
TroadRun recalcElementChain(TelmRows& rows, bool recomputeCoords, bool writeAngles,
                            bool fromIntersectionPoints = false);
// The line ends in an empty straight that carries the end point: appended when missing.
void closeElementChain(TelmRows& rows);

// ---- conversion of the active definition ----

enum class TroadPage { jd, hwjd, elements, other };
// 0 element table, 1 intersection-point table, 2 highway intersection-point table.
enum TcenterLineDefType { defElements = 0, defRoadJD = 1, defHwjd = 2 };

struct TroadTables {
  TroadJDRows roadJD;
  TroadCalRows roadcal;
  ThwjdRows hwjd;
  TelmRows elm;
  TchnRows chn;
};

struct TtransformResult : TroadRun {
  int CenterLineDefType = defElements;
  tPointBear calFirstPnt, callastPnt;
};

// Converts the definition on the given page into the element table, closes the chain,
// recomputes it and fills the printed chainages. On failure the element table is left as it
// was.
TtransformResult transform_elmDef(TroadTables& t, TroadPage page, bool ignoreDKPrix);

// Fills the printed chainage of every element row from its continuous chainage (empty for a
// chainage no chain holds).
void fillElementChnOuter(TelmRows& rows, const TchnRows& breaks);

}  // namespace kvt
