// Reductions of plane network observations before the adjustment: distances to the projection
// height and to the Gauss plane, the addition and multiplication constants, the arc-to-chord
// reduction of directions, the deflection of the vertical, gyro azimuths, and the network text
// rebuilt from the reduced network.
//
// The operations work on the plane window's tables (work_tables.h) and on the working network's
// `Net`; heights H and grid coordinates x, y of the points come from ADO_approxiatecoor by name
// (letter case ignored). Angles in the tables are d.mmss; corrections are in seconds.
#pragma once

#include <string>
#include <vector>

#include "foundations/survey_types.h"
#include "plane/work_net.h"
#include "table/table.h"

namespace kvt {

inline constexpr double kGyroSecondsPerRadian = 206265.0;

// ---- distances ----

struct distanceReductionSettings {
  double R = 6371000.0;            // "平均地球曲率半径(m):"
  double H0 = 0.0;                 // "投影面高程(m)"
  double falseEastingKm = 500.0;   // "Y坐标加常数(km):"
  bool heightProjection = false;   // "高程投影"
  bool gaussProjection = false;    // "高斯投影"
  bool forwardIsMean = false;      // "往测距离是往返距离均值"
  bool distanceReduction = false;  // "距离改化": the difference ds from the reduced values
  // The radius of the Gauss line scale (√(M·N) at the network's latitude); 0: R.
  double gaussR = 0.0;
};

// A distance measured at height H reduced to the surface of height H0: D/((H − H0)/R + 1).
double heightReduced(double D, double H, double H0, double R);
// Scale of a line on the Gauss plane between eastings y1 and y2 measured from the central
// meridian: 1 + ym²/(2R²) + Δy²/(24R²) + ym⁴/(24R⁴).
double gaussLineScale(double y1, double y2, double R);

// √(M·N) of the ellipsoid (a, 1/f) at the latitude of the mean grid x of ADO_approxiatecoor;
// 0 without coordinates.
double meanGaussRadius(const Table& ADO_approxiatecoor, double a, double invF);

// "距离改化": ADO_distance emptied and filled from the known distances of `Net`: one row a
// line, the distance from the other end as `backward`.
void buildDistanceTable(const TplaneWorkNet& w, Table& ADO_distance);
// "投影改化": forward_ and backward_ reduced (4 decimals), ds in mm, and the reduced distances
// stored in `Net`. Returns the information pane's lines.
std::vector<std::string> reduceDistances(Table& ADO_distance, const Table& ADO_approxiatecoor,
                                         const distanceReductionSettings& s, TplaneWorkNet& w);
// "常数改正": every forward and backward value D becomes cos(atan(dh/D))·C/1000 + D·(1 + ppm/10⁶)
// (C in mm; dh the height difference of the ends with `slope`, else 0). Returns the pane's lines.
std::vector<std::string> constantCorrection(Table& ADO_distance, const Table& ADO_approxiatecoor,
                                            double C, double ppm, bool slope);

// "修改观测距离": the network text rebuilt from `Net`: the precision line and the known points
// as they stand, then one block a point with observations (directions, distances, azimuths;
// B and H lines are not carried over).
std::vector<std::string> netTextFromNet(const std::vector<std::string>& lines,
                                        const TplaneWorkNet& w);

// ---- directions ----

struct directionReductionSettings {
  bool spherical = false;  // "近似计算"
  double R = 6371000.0;    // the spherical form's radius
  double falseEastingKm = 500.0;
  double a = 6378137.0;         // "长半轴(m)"
  double invF = 298.257223563;  // "扁率(分母)"
  double H0 = 0.0;              // projection height: raises the ellipsoid
};

// The arc-to-chord reduction δ (radians) of the direction from grid point p1 to p2.
double arcToChordDelta(const coor_2& p1, const coor_2& p2, const directionReductionSettings& s);

// "载入方向观测值": ADO_L emptied and filled with the directions of `Net` (stn, aim, direction).
void loadDirections(const TplaneWorkNet& w, Table& ADO_L);
// "修改方向观测值": the reduced directions L of ADO_L stored back into `Net` (rows with an empty
// L or with names that are not a station's direction are passed over). Returns the rows stored.
int storeDirections(const Table& ADO_L, TplaneWorkNet& w);
// "(曲改直)方向改化": vcrt (", 3 decimals) and L for every row whose points have coordinates.
void arcToChordReduction(Table& ADO_L, const Table& ADO_approxiatecoor,
                         const directionReductionSettings& s);
// L = direction + (vcrt + vdflv)/ρ for every row (empty fields count 0).
void recomputeReducedDirections(Table& ADO_L);

// ---- deflection of the vertical ----

// "计算垂线偏差": csi = (latAstro − lat)·ρ, yita = cos(lat)·(LongAstro − long)·ρ (").
void computeDeflections(Table& ADODFLV);
// "垂线偏差改正": vdflv of the directions of every station with a deflection, then L.
void deflectionCorrection(Table& ADO_L, const Table& ADODFLV, const Table& FDMemTableGLflct,
                          const Table& ADO_approxiatecoor);
// The single-line calculator: −(ξ·sin A − η·cos A)·cot z, ξ and η in ", A and z in radians.
double deflectionCorrectionSeconds(double xi, double eta, double A, double z);
// "GNSS几何水准法测定垂线偏差": ξ and η (") at `station` from the height anomalies of it and two
// other points of FDMemTableGLflct, written into its cosi and yita. False (with the pane's line)
// when a point is missing or the three lie on one line.
bool gnssLevelDeflection(Table& FDMemTableGLflct, const std::string& station,
                         const std::string& other1, const std::string& other2,
                         std::vector<std::string>& pane);

// ---- gyro azimuths ----

// "计算": r and A of every row after the first (the known line).
void gyroReduction(Table& ADO_tolodata);
// The hint of a cell of ADO_tolodata (row 0 is the known line).
std::string gyroColumnHint(int row, const std::string& field);

}  // namespace kvt
