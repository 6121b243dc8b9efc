// Simulated GNSS baseline networks for the tests: true positions, baselines with planted
// errors, the input lines of both baseline network kinds, and an independent geodetic
// conversion on the 2000 ellipsoid (closed form one way, fixed-point iteration back).
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "foundations/numtext.h"

namespace kvt::gps_test {

constexpr double kA = 6378137.0;
constexpr double kF = 1.0 / 298.257222101;
constexpr double kE2 = kF * (2.0 - kF);
constexpr double kPiT = 3.14159265358979323846;
constexpr double kDeg = kPiT / 180.0;

using vec3 = std::array<double, 3>;
using mat3 = std::array<vec3, 3>;

inline vec3 add(const vec3& a, const vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline vec3 sub(const vec3& a, const vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

// Some line of `lines` contains `text`.
inline bool hasLine(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

inline vec3 blhToXyz(double Bdeg, double Ldeg, double H) {
  const double B = Bdeg * kDeg, L = Ldeg * kDeg;
  const double N = kA / std::sqrt(1.0 - kE2 * std::sin(B) * std::sin(B));
  return {(N + H) * std::cos(B) * std::cos(L), (N + H) * std::cos(B) * std::sin(L),
          (N * (1.0 - kE2) + H) * std::sin(B)};
}

// Latitude, longitude in degrees and height by fixed-point iteration of
// tan B = (Z + e²·N·sin B)/p, 30 rounds (converges to rounding well before).
inline vec3 xyzToBlh(const vec3& x) {
  const double p = std::hypot(x[0], x[1]);
  const double L = std::atan2(x[1], x[0]);
  double B = std::atan2(x[2], p * (1.0 - kE2));
  double N = kA;
  for (int i = 0; i < 30; ++i) {
    N = kA / std::sqrt(1.0 - kE2 * std::sin(B) * std::sin(B));
    B = std::atan2(x[2] + kE2 * N * std::sin(B), p);
  }
  N = kA / std::sqrt(1.0 - kE2 * std::sin(B) * std::sin(B));
  const double H = p / std::cos(B) - N;
  return {B / kDeg, L / kDeg, H};
}

// Columns: north, east, up unit vectors at (B, L) in degrees, as rows of the returned matrix
// (row k is the k-th local axis in geocentric components).
inline mat3 localAxes(double Bdeg, double Ldeg) {
  const double B = Bdeg * kDeg, L = Ldeg * kDeg;
  const double sb = std::sin(B), cb = std::cos(B), sl = std::sin(L), cl = std::cos(L);
  return {vec3{-sb * cl, -sb * sl, cb}, vec3{-sl, cl, 0.0}, vec3{cb * cl, cb * sl, sb}};
}

// ∂(B, L)/∂(X, Y, Z) in degrees per metre at the geocentric position x.
inline std::array<vec3, 2> blJacobian(const vec3& x) {
  const vec3 blh = xyzToBlh(x);
  const double B = blh[0] * kDeg, L = blh[1] * kDeg, H = blh[2];
  const double w2 = 1.0 - kE2 * std::sin(B) * std::sin(B);
  const double N = kA / std::sqrt(w2), M = kA * (1.0 - kE2) / (w2 * std::sqrt(w2));
  const double sb = std::sin(B), cb = std::cos(B), sl = std::sin(L), cl = std::cos(L);
  std::array<vec3, 2> j;
  j[0] = {-sb * cl / (M + H) / kDeg, -sb * sl / (M + H) / kDeg, cb / (M + H) / kDeg};
  j[1] = {-sl / ((N + H) * cb) / kDeg, cl / ((N + H) * cb) / kDeg, 0.0};
  return j;
}

// A repeatable planted error in [-1, 1].
inline double wobble(int i) { return std::sin(12.9898 * i + 78.233 * std::cos(0.7 * i)); }

inline std::string num(double x, int decimals = 6) { return fmtNum(1, decimals, x); }

// Header lines of the three-dimensional baseline text: precision, free text, "R,S", free text.
inline std::vector<std::string> header3d(const std::string& precision, const std::string& rs) {
  return {precision, "椭球参数", "平面坐标系参数", rs, "1,1", "自由文本"};
}

// Header lines of the two-dimensional baseline text.
inline std::vector<std::string> header2d(const std::string& precision, const std::string& rs) {
  return {precision, "椭球参数", "平面坐标系参数", rs};
}

// One three-dimensional baseline line with covariance (cm²) and session.
inline std::string line3d(const std::string& from, const std::string& to, const vec3& d,
                          const mat3& c, const std::string& session = "S1") {
  return from + "," + to + "," + num(d[0]) + "," + num(d[1]) + "," + num(d[2]) + "," +
         fmtExact(c[0][0]) + "," + fmtExact(c[1][1]) + "," + fmtExact(c[2][2]) + "," +
         fmtExact(c[0][1]) + "," + fmtExact(c[0][2]) + "," + fmtExact(c[1][2]) + "," + session;
}

inline std::string known3d(const std::string& name, const vec3& x) {
  return name + "," + num(x[0]) + "," + num(x[1]) + "," + num(x[2]);
}

}  // namespace kvt::gps_test
