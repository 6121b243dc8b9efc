// Reference ellipsoids and the transverse Mercator grid (Gauss-Krüger, UTM).
//
// `TEllipse` holds one reference ellipsoid and converts between geocentric X, Y, Z, geodetic
// B, L, H and plane grid x, y, with the Jacobians that carry covariances from one form into
// the other. `TengEllipse` is the engineering ellipsoid of a coordinate-system definition
// (`TcoordSysDef`): central meridian, false easting and projection height inside.
//
// Angles are radians unless stated; B latitude, L longitude, H ellipsoidal height, x grid
// north, y grid east.
//
// The grid is the Gauss-Krüger series in powers of l·cos B to the eighth order in x and the
// seventh in y, every term with all its powers of η²; the meridian arc runs to e¹⁰ and the
// footpoint latitude is the inverse series in the third flattening. Accuracy of BL2xy against
// an exact transverse Mercator (GeographicLib's TransverseMercatorExact), Krassovsky and
// CGCS2000, Gauss-Krüger and UTM, latitudes 89° S to 89° N:
//   within 2° of the central meridian   0.0006 mm
//   within 3°                           0.0032 mm
//   at 4.5°                             0.056 mm
//   at 6°                               0.44 mm (and quickly worse beyond 6°)
// xy2BL is the inverse series within 3° (0.001 mm against the exact projection) and is finished
// by Newton steps on BL2xy beyond; a round trip xy -> BL -> xy returns the grid point within
// 0.003 mm everywhere. XYZ2BLH agrees with a closed solution to 0.001 mm.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundations/matrix.h"
#include "foundations/survey_types.h"

namespace kvt {

// A coordinate-system definition.
struct TcoordSysDef {
  std::string coordsysname;
  std::string ellipseType;              // ellipsoid name, see ellipsoidYearByName
  double EllipsoidRadius = 6378137.0;   // semi-major axis a, m
  double elpdFlatRate = 298.257223563;  // inverse flattening 1/f, as the parameter record holds it
  double longitute = 0.0;               // central meridian, radians
  double prjHeight = 0.0;               // height of the projection surface, m
  double YOffsetkm = 500.0;             // false easting, km
  double Xoffsetkm = 0.0;               // false northing, km
  // How the engineering ellipsoid's a is raised: 0 "由平均纬度计算", 1 "直接外加投影面高程".
  std::uint8_t EllipsoidLongRadiusMethod = 0;
  // 0 "高斯-克吕格投影", 1 "UTM投影(0.9996)".
  std::uint8_t planeProjectMethod = 0;
};

// Scale on the central meridian of the UTM grid.
inline constexpr double kUtmScale = 0.9996;

// Semi-major axis and inverse flattening of the ellipsoid of a year code: 0 or 1954
// Krassovsky (Beijing 1954), 1 or 1980 IAG-75 (Xi'an 1980), 3 or 1990, 4 or 2000 CGCS2000,
// any other code WGS-84.
struct EllipsoidConstants {
  double a;
  double invF;
};
EllipsoidConstants ellipsoidOfYear(int year);

// The year code of an ellipsoid name, tested in this order: a name containing "84" gives 1984;
// "54" or "krassovsky" (any letter case) 1954; "80" 1980; "90" 1990; "2000" 2000; an empty name
// 1984. A name that matches none of these gives 1984 with `known` false.
int ellipsoidYearByName(std::string_view name, bool& known);

class TEllipse {
 public:
  // The WGS-84 ellipsoid.
  TEllipse();
  // Semi-major axis aa (m) and flattening af.
  TEllipse(double aa, double af);
  // The ellipsoid of a year code (ellipsoidOfYear).
  explicit TEllipse(int Year);
  // The ellipsoid of a year code, then changeA(H0, B0).
  TEllipse(int Year, double H0, double B0);
  // Semi-major axis and inverse flattening, as a parameter record holds them.
  static TEllipse fromInverseFlattening(double aa, double invF);

  // Raises the ellipsoid to height h0 at latitude b0 (d.mmss): a := a + h0·W(b0). With
  // b0 = 0 this adds h0 to a.
  void changeA(double h0, double b0);

  double a() const { return _a; }
  double f() const { return _f; }
  double e2() const { return _e2; }
  double e2_() const { return _e2_; }

  double W(double B) const;
  double V(double B) const;
  double N(double B) const;  // radius of curvature in the prime vertical
  double M(double B) const;  // radius of curvature in the meridian
  // Mean radius R1 = (2a + b)/3 of the ellipsoid.
  double meanRadius() const { return _a * (1.0 - _f / 3.0); }
  double yinta2(double B) const;  // η² = e'²·cos²B

  // Geocentric (X, Y, Z) -> geodetic (B, L, H), L in (-π, π]. On the polar axis L is 0.
  coor_3 XYZ2BLH(const coor_3& XYZ) const;
  // Geodetic (B, L, H) -> geocentric (X, Y, Z).
  coor_3 BLH2XYZ(const coor_3& BLH) const;

  // Grid coordinates of (B, L) (x = B, y = L of the argument) for the central meridian Lo
  // (radians) and the false easting YOffSet (m). UTM (planeprojectType 1) scales both
  // coordinates by 0.9996.
  coor_2 BL2xy(const coor_2& BL, double Lo, double YOffSet) const;
  // BL2xy of (B, L); H is not used.
  coor_2 BL2XY(const coor_3& BLH, double Lo, double YOffSet) const;
  // (B, L) of grid coordinates; the inverse of BL2xy.
  coor_2 xy2BL(const coor_2& xy, double Lo, double YOffSet) const;
  // XYZ2BLH, then BL2xy.
  coor_2 XYZ2xy(const coor_3& XYZ, double Lo, double YOffSet) const;

  // ∂(x, y)/∂(B, L) at (B, L) as a 2×2 matrix (rows x, y; columns B, L), in m/rad.
  twoarray ErrFactorBL2xy(const coor_2& cBL, double Lo) const;
  // ∂(B, L, H)/∂(X, Y, Z) at a geocentric point as a 3×3 matrix.
  twoarray ErrFactorXYZ2BLH(const coor_3& cXYZ) const;

  // Length of the meridian from the equator to latitude B.
  double meridianArc(double B) const;
  // The latitude whose meridian arc is x (series, good to 1e-13 rad).
  double footpointLatitude(double x) const;

  // 0 Gauss-Krüger, 1 UTM (central scale 0.9996).
  std::uint8_t planeprojectType = 0;

 private:
  void setup();
  // Gauss-Krüger grid (scale 1, no false easting) of latitude B and longitude difference l;
  // with jac the Jacobian ∂(x, y)/∂(B, l) (row-major 2×2) as well.
  void gaussForward(double B, double l, double& x, double& y, double* jac) const;
  void gaussForward(double B, double s, double c, double l, double& x, double& y,
                    double* jac) const;
  double arcOf(double B, double s, double c) const;  // meridian arc with sin B and cos B given
  void gaussInverse(double x, double y, double& B, double& l) const;
  // Footpoint latitude of x with its sine and cosine.
  void footpoint(double x, double& B, double& s, double& c) const;

  double _a = 0, _f = 0, _e2 = 0, _e2_ = 0;
  double arcM0_ = 0;                   // a·(1 - e²)
  double invA_ = 0;                    // 1/a
  double arcA_ = 0;                    // coefficient of B in the meridian arc
  double arcS_[5] = {0, 0, 0, 0, 0};   // coefficients of sin 2B ... sin 10B
  double arcQ_[5] = {0, 0, 0, 0, 0};   // the same sum as sin 2B·polynomial in cos 2B
  double footScale_ = 0;               // 1/(a·(1 - e²)·A)
  double footJ_[5] = {0, 0, 0, 0, 0};  // coefficients of sin 2μ ... sin 10μ of the footpoint
  double footQ_[5] = {0, 0, 0, 0, 0};  // the same sum as sin 2μ·polynomial in cos 2μ
};

class TengEllipse : public TEllipse {
 public:
  // WGS-84, central meridian 0, false easting 500 km.
  TengEllipse();
  // The ellipsoid of the name (ellipsoidYearByName), raised by H0 (a := a + H0), central
  // meridian cL (radians), false easting Yoff (m). A name that matches no rule takes the
  // 1984 ellipsoid and leaves a notice in `warning`.
  TengEllipse(std::string_view namestr, double cL, double H0, double Yoff);
  // The ellipsoid of a year code, then changeA(H0, B0).
  TengEllipse(int Year, double H0, double B0);

  // l0 := longitute, prjHeight := prjHeight, Y0 := YOffsetkm·1000. The ellipsoid stays as it is.
  void putCoordSysParam(const TcoordSysDef& coordDef);

  coor_2 BL2xy(double B, double L) const;
  coor_2 xy2BL(double x, double y) const;
  using TEllipse::BL2xy;
  using TEllipse::xy2BL;

  double l0 = 0.0;         // central meridian, radians
  double prjHeight = 0.0;  // m
  double Y0 = 500000.0;    // false easting, m
  // Empty, or the notice that the ellipsoid name was not recognised.
  std::string warning;
};

// A horizontal distance S measured at the mean height Hm of its ends, reduced to the surface
// of height H0; R is the mean earth radius.
double reduceToSurface(double Hm, double S, double H0, double R);
// Grid length of a line of length S on the projection surface: ym is the mean distance of its
// ends from the central meridian, dy the difference of their y (false easting removed). With
// S = 1 it is the scale factor of the line.
double gridScale(double dy, double R, double ym, double S);

}  // namespace kvt
