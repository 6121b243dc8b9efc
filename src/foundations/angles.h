// Angles in their four forms: radians (inside computations), decimal degrees, packed
// sexagesimal d.mmss reals (12.345678 is 12°34'56.78", the form users type and all text
// formats hold) and text ("12-34-56.78" or 12°34'56.78"). All functions are pure.
#pragma once

#include <string>
#include <string_view>

namespace kvt {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
constexpr double kSecondsPerRadian = 206264.80624709635515;

// d.mmss -> degrees. Minutes or seconds of 60 and more are accepted as they stand
// (12.7000 is 12 + 70/60). The C form reads one more decimal of the packed value.
double dms2deg(double x);
double dms2degC(double x);
double dms2rad(double x);
double dms2radC(double x);

// Degrees -> d.mmss without carrying: seconds are not rounded, so a value just below a whole
// minute keeps seconds such as 59.99999. An exact 360 becomes 0.
double deg2dms(double x);
// Degrees -> d.mmss with carry: a value within 1e-9° below a whole degree or minute gives that
// whole degree or minute (10.999999999999 -> 11.0000). The seconds keep the 1e-9° added
// against truncation (3.6e-10 in packed units).
double deg2dmsC(double x);
double rad2dms(double x);
// Radians -> d.mmss with carry; with `normalise` the angle is first taken into [0, 2π).
// A result below 1e-8 in magnitude is 0.
double rad2dmsC(double x, bool normalise);

// fmtNum(12, decimals, rad2dms(x)).
std::string rad2dmsTxt(double x, int decimals);
// Degrees -> "D-M-S.ss" with seconds rounded to two decimals and carried ("11-0-00.00" for
// 10.99999999). The sign is written once in front; an angle that rounds to zero has none.
std::string deg2dmsTxt(double x);
// Text -> d.mmss. Reads the sign, then one of: D°M'S.ss" (also with ′ ″), D-M-S.ss as written
// by deg2dmsTxt, or D.M.S.F (three or four fields split at "."). A text with one point is a
// packed d.mmss number and is read as it stands, its fraction by its digits whatever their
// count, as dms2deg reads the number: "12.5" is 12°50′, "12.05" 12°05′, "12.345" 12°34′50″.
// Empty fields count as 0. Throws std::invalid_argument when a field is not a number.
double txt2dms(std::string_view text);

// Degrees into [0, 360) for x >= 0 and into (0, 360] for x < 0 (-360 gives 360).
double normDeg(double x);
// Radians into (0, 2π] for x <= 0 (0 gives 2π) and into [0, 2π) for x > 0.
double normRad(double x);
// Radians into [0, 2π).
double normRadC(double x);
// Angle into (-180°, 180°] (or (-π, π]); `isDegrees` tells the unit of x and of the result.
double normSigned(bool isDegrees, double x);

double rad2sec(double x);

// Mean direction of a and b in radians, normRad(b + d/2) with d = a - b taken into (-π, π]
// so that directions on either side of north average to north. kind 0: a and b are d.mmss,
// kind 1: degrees, otherwise radians.
double angleMean(int kind, double a, double b);
// True when the directions b and c are equal or opposite within `tolerance` radians.
bool sameDirection(double tolerance, double b, double c);
// Mathematical angle (from +y counter-clockwise towards +x) -> azimuth: π/2 - x, plus 2π when
// negative (an angle within one turn gives [0, 2π)).
double mathToAzimuth(double x);

}  // namespace kvt
