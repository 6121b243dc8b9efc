// Horizontal alignment elements: straights, circular arcs and clothoid transitions (also
// transitions between two finite radii), the point at a distance and offset along one element,
// the projection of a plane point back onto an element, and the curve fitted into one
// intersection point (JD) with two tangents, an arc and two possibly unequal transitions.
// The points on the bare elements (linePoint, arcPoint, spiralPoint, clothoidLocal, ...) and
// their accuracy are in foundations/alignment_geometry.h.
//
// Conventions: x north, y east, metres; azimuths in radians clockwise from +x; turn direction
// +1 right (the azimuth grows along the line), -1 left; a radius of 0 stands for an infinite
// radius (the straight end of a transition).
#pragma once

#include <optional>
#include <string>

#include "foundations/alignment_geometry.h"
#include "foundations/survey_types.h"

namespace kvt {

enum class Tcurvetype { beeline = 0, arc = 1, spiral = 2 };

// One element as the element-table queries use it.
struct TCurveUnit {
  Tcurvetype curvetype = Tcurvetype::beeline;
  double r1 = 0.0;  // radius at the start (arc: its radius); 0 = infinite
  double r2 = 0.0;  // radius at the end (transitions only); 0 = infinite
  double s0 = 0.0;  // length of the element
  tPointBear startpnt;
  double startchainage = 0.0;
  int kLR = 1;  // -1 or +1
};

// Point at s, moved by e (right positive) along the right normal turned clockwise by theta;
// the azimuth returned is the centre-line tangent.
tPointBear unitPoint(const TCurveUnit& unit, double theta, double e, double s);

// Projection of a plane point onto one element: distance along the element from its start,
// absolute offset, and side (+1 right, -1 left, 0 on the line).
struct TunitStation {
  double along = 0.0;
  double offset = 0.0;
  int side = 0;
};
// Iterates until the correction is below tol (at most 2001 steps).
TunitStation unitReverse(const TCurveUnit& unit, const coor_2& p, double tol);

// ---- one element as an object ----

class TCurve {
 public:
  double R1 = 0.0;
  double r2 = 0.0;
  double startChainage = 0.0;
  double unitLength = 0.0;
  double spiralConstant = 0.0;  // A² of a transition
  int KLR = 0;
  tPointBear startPnt;
  Tcurvetype curveType = Tcurvetype::beeline;
  std::string curvename;

  // A straight.
  static TCurve create(const tPointBear& startpnt_, double length_, double startChainage_,
                       const std::string& name = {});
  // An arc of radius r_.
  static TCurve create(double r_, const tPointBear& startpnt_, double length_, int klr_,
                       double startChainage_, const std::string& name = {});
  // A transition from radius r1_ to r2_.
  static TCurve create(double r1_, double r2_, double length_, const tPointBear& startpnt_,
                       int klr_, double startChainage_, const std::string& name = {});

  // Point at chainage s (a distance from the start when byLength). The offset e is laid off
  // along b - t·π/2 + offsetAngle with t = KLR (1 when KLR is 0): a positive e lies on the
  // outer side of a curve and to the left of a straight.
  tPointBear coordinate(double s, double e, bool byLength, double offsetAngle = 0.0) const;
  // (chainage, absolute offset, side) of a plane point; maxds is the iteration tolerance.
  coor_3 reverse(const coor_2& coor, double maxds) const;

  TCurveUnit unit() const;
  tPointBear endPoint() const { return coordinate(unitLength, 0.0, true); }
};

// ---- the curve at one intersection point ----

class TJDCurve {
 public:
  double turningAngle = 0.0;  // α, not negative
  double Radius = 0.0;
  double SPL1 = 0.0;
  double SPL2 = 0.0;
  double radiusA = 0.0;  // radius at the start of the entry transition; 0 = infinite
  double radiusD = 0.0;  // radius at the end of the exit transition; 0 = infinite
  coor_2 JDCoor;
  std::string JDName;
  double JDChainage = 0.0;
  double azimA = 0.0;  // azimuth of the incoming tangent
  int KLR = 0;
  double T1 = 0.0;
  double T2 = 0.0;
  double bear1 = 0.0;
  double bear = 0.0;
  double bear2 = 0.0;
  double curveLength = 0.0;
  double ARCLength = 0.0;
  bool haveError = false;
  std::string errorText;  // why haveError was set
  tPointBear pntD;
  TCurve curveAB, curveBC, curveCD;

  // a: signed turning angle (its sign gives KLR); rA, rD: outer radii (0 = complete
  // transitions); azim0: incoming tangent; chainage: the JD's continuous chainage.
  static TJDCurve create(const coor_2& JDCoor_, double a, double r, double l1, double l2, double rA,
                         double rD, double azim0, double chainage, const std::string& name);
  // From the azimuths of the incoming (A0) and outgoing (A1) tangents, complete transitions.
  static TJDCurve create(const coor_2& JDCoor_, double r, double l1, double l2, double A0,
                         double A1, double jdCHN, const std::string& jdname_);
  // From a complete set of tabulated curve values: main points B and C with their azimuths,
  // transition parameters A1 and A2 (0 = complete), the outgoing azimuth, the signed angle,
  // the JD chainage, the tangents and the arc length.
  static TJDCurve create(const coor_2& JDCoor_, const coor_2& CoorB, const coor_2& coorC, double r,
                         double l1, double l2, double A1, double A2, double azimuth, double angle,
                         double JDC, double T1_, double T2_, double BearB, double bearC, double arc,
                         const std::string& name);

  // Point at chainage s (a distance from A when byLength); offset e as TCurve::coordinate.
  tPointBear coordinate(double s, double e, bool byLength) const;
  // (chainage, absolute offset, side) on the element nearest to the point.
  coor_3 reverse(const coor_2& coor, double maxds) const;

  double startChainage() const { return JDChainage - T1; }

 private:
  void build();
};

// Closed-form curve elements of an intersection point: turning angle alpha (its magnitude is
// used), radius r, transition lengths ls1 and ls2. No result for r = 0 or a turning angle of 0.
struct TJDElements {
  double p1 = 0.0, q1 = 0.0, p2 = 0.0, q2 = 0.0;
  double T1 = 0.0, T2 = 0.0, L = 0.0;
};
std::optional<TJDElements> calcJDElements(double alpha, double r, double ls1, double ls2);

}  // namespace kvt
