// Breakthrough error estimation of a tunnel driven from two portals: the longest sight on a
// curve, the outside estimate from the surface network (approximate, and rigorous through the
// 2×8 Jacobian of the breakthrough discrepancy), the allocation of the allowed lateral error
// between outside and inside, the simulated inside traverse along the centre line, its
// influence sums and left angles, and the inside angle precision.
//
// Units: coordinates and lengths in m, errors in mm, azimuths in radians (grid, from +x
// clockwise), azimuth and angle errors in arc seconds. The face azimuth α is the direction of
// the breakthrough face: the tunnel axis plus 90°.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "foundations/matrix.h"
#include "foundations/survey_types.h"
#include "road/chainage.h"
#include "road/element_table.h"
#include "table/table.h"

namespace kvt {

// The boxes' defaults.
struct TTTEdefaults {
  static constexpr double width = 8.0;         // 隧道宽度 W
  static constexpr double clearance = 0.2;     // 测量视线侧离隧道壁最小 c
  static constexpr double radius = 1000.0;     // 曲线半径 R
  static constexpr double adoptedError = 1.0;  // 取用值 (″), per portal
  static constexpr double coordError = 20.0;   // 洞外测量坐标误差取值 (mm)
  static constexpr double Mq = 65.0;           // 总误差Mq (mm)
  static constexpr double straightLeg = 400.0;
  static constexpr double curveLeg = 300.0;
  static constexpr double K = 20000.0;  // 采用测距精度 1/K
};

// Longest sight on a curve of radius R in a tunnel of width W when a sight must keep the
// clearance c from the wall: 2·√(R_o² − R_i²) with R_o = R + W/2 − c, R_i = R − W/2 + c.
// No result when the sight has no room (c ≥ W/2, or the inner radius is negative) or an input
// is not a finite number.
std::optional<double> longestSight(double W, double c, double R);

// Approximate outside estimate (mm): the lateral error from the orientation errors mA, mB (″)
// at the two portals over the distances LA, LB (m) to the breakthrough point in the azimuths
// thetaA, thetaB, and the coordinate error mc (mm), for the face azimuth alpha.
double approxLateralError(double LA, double thetaA, double LB, double thetaB, double alpha,
                          double mA, double mB, double mc);

// The four portal points: entrance portal A, its backsight A2, exit portal B, its backsight B2.
struct TportalPoints {
  coor_2 A, A2, B, B2;
};

// Breakthrough position as carried from each portal: the measured distance and angle at the
// portal are held fixed while the network points move. `reference` gives the distances and
// angles; `moved` the points. Returns (P from the exit) − (P from the entrance).
coor_2 breakthroughDiscrepancy(const TportalPoints& reference, const TportalPoints& moved,
                               const coor_2& P);

// The 2×8 matrix T of the discrepancy (Δx, Δy) against the coordinates in the column order
// x_A, y_A, x_A2, y_A2, x_B, y_B, x_B2, y_B2. Empty when a portal coincides with its
// backsight.
twoarray breakthroughJacobian(const TportalPoints& pts, const coor_2& P);

// The 8×8 block of the coordinates of the points a, a2, b, b2 (indexes into the point list;
// point i owns rows 2i, 2i + 1 of Q). Empty when an index is outside Q.
twoarray portalCovariance(const twoarray& Q, int a, int a2, int b, int b2);

struct TrigorousResult {
  twoarray D;       // 2×2 covariance of the discrepancy, m²
  double My = 0.0;  // lateral (across the face direction... along α), mm
  double Mx = 0.0;  // longitudinal, mm
};
// D = T·Q·Tᵀ; My = 1000·√(u·D·uᵀ) with u = (cos α, sin α), Mx the same with α − π/2.
// No result when T is not 2×8 or Q not 8×8.
std::optional<TrigorousResult> rigorousErrors(const twoarray& T, const twoarray& Q8, double alpha);

// Mi = √(Mq² − Mo²). No result when Mo exceeds Mq (or a value is not finite or negative).
std::optional<double> insideRemainder(double Mq, double Mo);

// Inside angle precision (″): m_β = ρ·√((Mi²/10⁶ − Σdy²/K²)/ΣRx²) and √2·m_β for a double
// traverse. No result when ΣRx² is not above 0, K is not above 0, or the radicand is negative
// (Mi too small for the distance precision).
struct TanglePrecision {
  double single = 0.0;
  double twin = 0.0;
};
std::optional<TanglePrecision> insideAnglePrecision(double Mi, double K, double sumRx2,
                                                    double sumDy2);

// The lateral error (mm) the inside traverse causes with the angle precision mBeta (″) and
// the distance precision 1/K: 1000·√((mβ/ρ)²·ΣRx² + Σdy²/K²). With m_β from
// insideAnglePrecision this gives Mi back.
double insideLateralError(double mBeta, double K, double sumRx2, double sumDy2);

// The total lateral breakthrough error (mm) of independent outside and inside shares (mm):
// √(m_outside² + m_inside²).
double totalLateralError(double outside, double inside);

// ---- the simulated inside traverse (table ADO_GT) ----

struct TgtRow {
  int num = 0;
  std::string name;
  double X = 0.0, Y = 0.0;
  std::optional<double> L, D;
};
using TgtRows = std::vector<TgtRow>;

// Field captions of L and D for the two kinds of "计算".
inline constexpr const char* kGtHeadL1 = "dy(在贯通面上的投影长度)";
inline constexpr const char* kGtHeadD1 = "Rx(到贯通面的距离)";
inline constexpr const char* kGtHeadL2 = "L(左角dms)";
inline constexpr const char* kGtHeadD2 = "D(前视距离)";

Table makeTraverseTable();  // ADO_GT: num, name, X, Y, L, D
// Rows in num order, then name.
TgtRows readGtRows(const Table& t);
// Replaces the whole content of the table by the rows.
void writeGtRows(Table& t, const TgtRows& rows);
void sortGtRows(TgtRows& rows);

struct TportalMark {
  std::string name;
  coor_2 at;
};
struct TsimulateInput {
  double entrance = 0.0;  // continuous chainages
  double breakthrough = 0.0;
  double exit = 0.0;
  double straightLeg = TTTEdefaults::straightLeg;
  double curveLeg = TTTEdefaults::curveLeg;
  std::optional<TportalMark> entrancePortal, exitPortal;
};
// The most points a simulated traverse may have.
inline constexpr std::size_t kMaxTraversePoints = 100000;

// The traverse along the centre line from the entrance to the breakthrough point and from the
// exit back to it (legs of curveLeg on curves, straightLeg on straights), with the portals.
// Rows come back in num order. False with the reason in `error` when a leg is not a positive
// number, the centre line is empty or the traverse would have more than kMaxTraversePoints.
bool simulateTraverse(const TelmRows& elm, const TchnRows& chn, const TsimulateInput& in,
                      TgtRows& rows, std::string& error);

struct TinfluenceSums {
  double sumRx2 = 0.0;  // Σ D²
  double sumDy2 = 0.0;  // Σ L²
};
// Rows in num order: D = distance of the point from the face line through P with azimuth
// alpha, L = the leg's projection onto the face (0 on the first row); the two sums.
TinfluenceSums traverseInfluence(TgtRows& rows, const coor_2& P, double alpha);
// Rows in num order: D = forward leg length (the last row's D is left as it was), L = the left
// angle (d.mmss) between the incoming and the outgoing leg; empty on the first and last row.
void traverseAngles(TgtRows& rows);

}  // namespace kvt
