// Plane geometry on grid coordinates (x north, y east; azimuths in radians from +x clockwise).
#pragma once

#include <vector>

#include "foundations/survey_types.h"

namespace kvt {

// Distance and azimuth from p1 to p2; the azimuth lies in [0, 2π) and is 0 for equal points.
tdistance_azimuth inverseCoor(const coor_2& p1, const coor_2& p2);
// The point at distance s in azimuth a from p.
coor_2 polarCoor(const coor_2& p, double s, double a);
double pointDist(const coor_2& p1, const coor_2& p2);
// (x·cos θ + y·sin θ, −x·sin θ + y·cos θ).
coor_2 rotateXY(double theta, double x, double y);
// Lengths of the vector p1→p2 along and across the direction beta (both not negative).
double alongDist(const coor_2& p1, const coor_2& p2, double beta);
double acrossDist(const coor_2& p1, const coor_2& p2, double beta);
// Signed distance of p from the line a→b: positive to the right.
double offsetFromLine(const coor_2& a, const coor_2& b, const coor_2& p);
// Half the shoelace sum over the closed polygon: positive when it runs clockwise on the map
// (north up, east right), negative anticlockwise.
double polygonArea(const std::vector<coor_2>& points);
// True when the 3-D vector is shorter than 6371000 m.
bool insideEarth(const coor_3& v);
// Precision of a distance of s metres in mm from A mm and B mm/km: A + B·s/1000 when linear,
// else √(A² + (B·s/1000)²).
double distPrecision(bool linear, double a, double b, double s);

// Intersection of two lines, each given by a point and an azimuth (x, y, b). False when the
// lines are parallel: their directions differ by less than 1e-9 rad (or by π within 1e-9).
bool lineIntersect(const tPointBear& l1, const tPointBear& l2, coor_2& p);

// Circle through three points: false when two points coincide or the three lie on one line
// (the sine of the angle at p2 between p1 and p3 below `tolerance`).
bool circle3Points(const coor_2& p1, const coor_2& p2, const coor_2& p3, coor_2& centre,
                   double& radius, double tolerance = 1e-6);
// Forward azimuth at `pnt` of the circle through prev, pnt and next; the azimuth prev→next
// when the three lie on one line (within `tolerance` as above).
double threePointTangent(const coor_2& prev, const coor_2& pnt, const coor_2& next,
                         double tolerance = 1e-6);

// Points at distance da from a and db from b. Returns the number of distinct solutions:
// 2 (plus to the right of a→b seen from a, i.e. at azimuth α_ab + θ, minus at α_ab − θ),
// 1 when da or db is 0 (the point is a or b; plus and minus both hold it), or 0 when the
// circles do not cut (touching circles, equal centres, negative distances).
int distanceIntersect(const coor_2& a, double da, const coor_2& b, double db, coor_2& plus,
                      coor_2& minus);

// Resection: the station P that sees a, b and c under the direction differences
// angleAB = L(b) − L(a) and angleBC = L(c) − L(b) (radians, clockwise). False when sin of
// either angle is 0, points coincide, or P lies on the circle through a, b and c (no unique
// solution).
bool resection(const coor_2& a, const coor_2& b, const coor_2& c, double angleAB, double angleBC,
               coor_2& p);

// Foot of p on the line through `start` with azimuth `azimuth`: distance along the line from
// start (negative behind it), signed offset (positive to the right) and the foot point.
struct TlineFoot {
  double along = 0.0;
  double offset = 0.0;
  coor_2 foot;
};
TlineFoot footOnLine(const tPointBear& line, const coor_2& p);

}  // namespace kvt
