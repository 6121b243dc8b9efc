// Geometry of horizontal alignment elements: the point and tangent azimuth at a distance along a
// straight, a circular arc or a clothoid transition (also a transition between two finite
// radii). The road module builds its elements and curves on these; the screen map draws them.
//
// Conventions: x north, y east, metres; azimuths in radians clockwise from +x; turn direction
// +1 right (the azimuth grows along the line), -1 left; a radius of 0 stands for an infinite
// radius (the straight end of a transition).
//
// Straights and arcs are closed forms. A transition is placed from the clothoid's local
// coordinates, the Fresnel series summed to full precision (see clothoidLocal); its azimuth is
// exact.
#pragma once

#include "foundations/survey_types.h"

namespace kvt {

// s is the distance from the element's start.
tPointBear linePoint(const tPointBear& start, double s);
tPointBear arcPoint(const tPointBear& start, int k, double s, double r);

// Local coordinates of the clothoid with A² = ls·r at distance l from its origin: x along the
// axis, y to the right of it, and the tangent angle. Past ls the line continues as the arc of
// radius r; before the origin (l < 0) as the straight along the axis.
//
// Accuracy: x and y are the series in τ = l²/(2A²) summed until the terms fall below 1e-12 of l;
// with the rounding of the alternating sum each is within 1e-11·l of the Fresnel integrals for
// τ up to π (3 nm for 300 m), more than any survey needs. tau is exact.
struct TclothoidLocal {
  double x = 0.0;
  double y = 0.0;
  double tau = 0.0;
};
TclothoidLocal clothoidLocal(double l, double ls, double r);

// Point and azimuth at s on a transition of length len whose radius runs from r1 at its start
// to r2 at its end (0 = infinite). With k = ±3 the routine returns the clothoid's origin (with
// the azimuth of its axis) for the turn direction ±1. Past the end of a transition towards a
// finite radius the line continues as that arc; past the origin of a transition towards the
// straight it continues as the straight. Two equal radii are an arc and two infinite radii a
// straight; the point is computed as such (the element chain refuses such rows).
//
// Accuracy on the transition: the clothoid's origin and the point each carry one error of
// clothoidLocal, and neither comes from farther along the clothoid than the sharper end
// (l = A²/R of the smaller radius); so x and y are each within 2e-11·l of that l, plus the
// rounding of the coordinates themselves (1e-9 m for coordinates of a few km). The azimuth is
// exact.
tPointBear spiralPoint(const tPointBear& start, int k, double s, double len, double r1, double r2);

// Radius of curvature at s on that transition (0 = infinite).
double spiralRadiusAt(double s, double len, double r2, double r1);

// Angle turned by a transition of length len between radii r1 and r2 (0 = infinite).
double spiralAngle(double len, double r1, double r2);

}  // namespace kvt
