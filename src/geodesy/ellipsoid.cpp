#include "geodesy/ellipsoid.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "foundations/angles.h"

namespace kvt {

namespace {

// The bisection of XYZ2BLH stops when its bracket is narrower than this (about 0.6 µm on the
// ground); a bracket of 1e-5 seconds of arc would leave 0.15 mm.
constexpr double kLatitudeTolerance = 1e-13;
constexpr int kMaxBisections = 200;
// Within 3° of longitude from the central meridian (|y| <= 0.0524·N·cos B) the inverse series
// alone returns BL2xy's point to 0.003 mm. Farther out xy2BL refines the series result by
// Newton steps on BL2xy until a step has corrected less than kNewtonSettled metres: a step
// leaves about 2e-5 of its correction (the error of the closed-form Jacobian), so after a
// correction of 1 cm the remaining error is below 0.2 µm; out to 6° one step is enough.
constexpr double kNewtonSettled = 1e-2;
constexpr int kMaxNewtonSteps = 6;
constexpr double kSeriesOnly = 0.0524;

// Σ S[k]·sin(2(k+1)θ) = sin 2θ·Σ Q[k]·x^k with x = cos 2θ (sin nφ = sin φ·U(n−1)(cos φ)).
void toSinSeries(const double (&S)[5], double (&Q)[5]) {
  Q[0] = S[0] - S[2] + S[4];
  Q[1] = 2 * S[1] - 4 * S[3];
  Q[2] = 4 * S[2] - 12 * S[4];
  Q[3] = 8 * S[3];
  Q[4] = 16 * S[4];
}

// Σ Q[k]·x^k, in Estrin's order (short dependency chains).
inline double sinSeries(const double (&Q)[5], double x) {
  const double x2 = x * x;
  return (Q[0] + Q[1] * x) + x2 * ((Q[2] + Q[3] * x) + x2 * Q[4]);
}

// sin and cos of (β + δ) from those of β; short series for the small δ of the inverse.
void rotateSinCos(double s, double c, double d, double& so, double& co) {
  double sd, cd;
  if (std::fabs(d) < 0.02) {
    const double d2 = d * d;
    sd = d * (1 - d2 / 6 * (1 - d2 / 20 * (1 - d2 / 42)));
    cd = 1 - d2 / 2 * (1 - d2 / 12 * (1 - d2 / 30 * (1 - d2 / 56)));
  } else {
    sd = std::sin(d);
    cd = std::cos(d);
  }
  const double sn = s * cd + c * sd;
  co = c * cd - s * sd;
  so = sn;
}

bool containsText(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

std::string asciiLower(std::string_view s) {
  std::string out(s);
  for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return out;
}

}  // namespace

EllipsoidConstants ellipsoidOfYear(int year) {
  switch (year) {
    case 0:
    case 1954: return {6378245.0, 298.3};
    case 1:
    case 1980: return {6378140.0, 298.257};
    case 3:
    case 1990: return {6378136.49, 298.25645};
    case 4:
    case 2000: return {6378137.0, 298.257222101};
    default: return {6378137.0, 298.257223563};
  }
}

int ellipsoidYearByName(std::string_view name, bool& known) {
  known = true;
  if (containsText(name, "84")) return 1984;
  if (containsText(name, "54") || containsText(asciiLower(name), "krassovsky")) return 1954;
  if (containsText(name, "80")) return 1980;
  if (containsText(name, "90")) return 1990;
  if (containsText(name, "2000")) return 2000;
  known = name.empty();
  return 1984;
}

// ---------------------------------------------------------------------------------------------
// TEllipse

TEllipse::TEllipse() : TEllipse(1984) {}

TEllipse::TEllipse(double aa, double af) : _a(aa), _f(af) { setup(); }

TEllipse::TEllipse(int Year) {
  const EllipsoidConstants c = ellipsoidOfYear(Year);
  _a = c.a;
  _f = 1.0 / c.invF;
  setup();
}

TEllipse::TEllipse(int Year, double H0, double B0) : TEllipse(Year) { changeA(H0, B0); }

TEllipse TEllipse::fromInverseFlattening(double aa, double invF) {
  return TEllipse(aa, 1.0 / invF);
}

void TEllipse::setup() {
  const double g = 1.0 - _f;
  _e2 = 1.0 - g * g;
  _e2_ = 1.0 / (g * g) - 1.0;
  const double e2 = _e2, e4 = e2 * e2, e6 = e4 * e2, e8 = e6 * e2, e10 = e8 * e2;
  arcM0_ = _a * (1.0 - e2);
  invA_ = 1.0 / _a;
  // Meridian arc X(B) = a(1 - e²)·(A·B + S1·sin 2B + S2·sin 4B + ... + S5·sin 10B), the
  // expansion of ∫(1 - e²·sin²B)^(-3/2) dB to e¹⁰.
  arcA_ = 1 + 3.0 / 4 * e2 + 45.0 / 64 * e4 + 175.0 / 256 * e6 + 11025.0 / 16384 * e8 +
          43659.0 / 65536 * e10;
  arcS_[0] = -(3.0 / 8 * e2 + 15.0 / 32 * e4 + 525.0 / 1024 * e6 + 2205.0 / 4096 * e8 +
               72765.0 / 131072 * e10);
  arcS_[1] = 15.0 / 256 * e4 + 105.0 / 1024 * e6 + 2205.0 / 16384 * e8 + 10395.0 / 65536 * e10;
  arcS_[2] = -(35.0 / 3072 * e6 + 105.0 / 4096 * e8 + 10395.0 / 262144 * e10);
  arcS_[3] = 315.0 / 131072 * e8 + 3465.0 / 524288 * e10;
  arcS_[4] = -693.0 / 1310720 * e10;
  // Footpoint latitude from the rectifying latitude μ = x/(a(1 - e²)·A): the series of the
  // inverse of the meridian arc in the third flattening n, to n⁵ (good to 1e-13 rad).
  footScale_ = 1.0 / (arcM0_ * arcA_);
  const double n = _f / (2 - _f), n2 = n * n, n3 = n2 * n, n4 = n2 * n2, n5 = n4 * n;
  footJ_[0] = 3.0 / 2 * n - 27.0 / 32 * n3 + 269.0 / 512 * n5;
  footJ_[1] = 21.0 / 16 * n2 - 55.0 / 32 * n4;
  footJ_[2] = 151.0 / 96 * n3 - 417.0 / 128 * n5;
  footJ_[3] = 1097.0 / 512 * n4;
  footJ_[4] = 8011.0 / 2560 * n5;
  toSinSeries(arcS_, arcQ_);
  toSinSeries(footJ_, footQ_);
}

void TEllipse::changeA(double h0, double b0) {
  _a += h0 * W(dms2rad(b0));
  setup();
}

double TEllipse::W(double B) const {
  const double s = std::sin(B);
  return std::sqrt(1.0 - _e2 * s * s);
}

double TEllipse::V(double B) const {
  const double c = std::cos(B);
  return std::sqrt(1.0 + _e2_ * c * c);
}

double TEllipse::N(double B) const { return _a / W(B); }

double TEllipse::M(double B) const {
  const double v = V(B);
  return N(B) / (v * v);
}

double TEllipse::yinta2(double B) const {
  const double c = std::cos(B);
  return _e2_ * c * c;
}

coor_3 TEllipse::XYZ2BLH(const coor_3& XYZ) const {
  const double X = XYZ.x, Y = XYZ.y, Z = XYZ.z;
  const double r = std::hypot(X, Y);
  if (r == 0.0) {
    // On the polar axis: the longitude is undefined and taken as 0.
    const double b = _a * (1.0 - _f);
    return {Z >= 0 ? kPi / 2 : -kPi / 2, 0.0, std::fabs(Z) - b};
  }
  const double L = std::atan2(Y, X);
  // f(B) = Z/r + a·e²·sin B/(r·W(B)) - tan B decreases through its root, the geodetic latitude.
  const double zr = Z / r, ae2r = _a * _e2 / r;
  auto fB = [&](double B) {
    const double s = std::sin(B);
    return zr + ae2r * s / std::sqrt(1.0 - _e2 * s * s) - std::tan(B);
  };
  const double Bg = std::atan(zr);
  double lo, hi;  // f(lo) >= 0 > f(hi)
  if (fB(Bg) >= 0) {
    lo = Bg;
    hi = kPi / 2;
  } else {
    lo = -kPi / 2;
    hi = Bg;
  }
  for (int i = 0; i < kMaxBisections && hi - lo > kLatitudeTolerance; ++i) {
    const double mid = 0.5 * (lo + hi);
    if (mid <= lo || mid >= hi) break;  // no double left between the ends
    (fB(mid) >= 0 ? lo : hi) = mid;
  }
  const double B = 0.5 * (lo + hi);
  // H = r/cos B - N(B), in the form that stays exact near the poles.
  const double s = std::sin(B), c = std::cos(B);
  const double H = r * c + Z * s - _a * std::sqrt(1.0 - _e2 * s * s);
  return {B, L, H};
}

coor_3 TEllipse::BLH2XYZ(const coor_3& BLH) const {
  const double B = BLH.x, L = BLH.y, H = BLH.z;
  const double n = N(B), cb = std::cos(B);
  return {(n + H) * cb * std::cos(L), (n + H) * cb * std::sin(L),
          (n * (1.0 - _e2) + H) * std::sin(B)};
}

double TEllipse::meridianArc(double B) const { return arcOf(B, std::sin(B), std::cos(B)); }

double TEllipse::arcOf(double B, double s, double c) const {
  return arcM0_ * (arcA_ * B + 2 * s * c * sinSeries(arcQ_, (c - s) * (c + s)));
}

double TEllipse::footpointLatitude(double x) const {
  double B, s, c;
  footpoint(x, B, s, c);
  return B;
}

void TEllipse::footpoint(double x, double& B, double& s, double& c) const {
  // Rectifying latitude μ, then B = μ + Σ Jk·sin 2kμ (series in the third flattening).
  const double mu = x * footScale_;
  const double sm = std::sin(mu), cm = std::cos(mu);
  const double d = 2 * sm * cm * sinSeries(footQ_, (cm - sm) * (cm + sm));
  B = mu + d;
  // |d| < 0.003: sin d and cos d by their series.
  const double d2 = d * d;
  constexpr double k6 = 1.0 / 6, k12 = 1.0 / 12, k20 = 1.0 / 20;
  const double sd = d * (1 - d2 * k6 * (1 - d2 * k20)), cd = 1 - d2 * 0.5 * (1 - d2 * k12);
  s = sm * cd + cm * sd;
  c = cm * cd - sm * sd;
}

void TEllipse::gaussForward(double B, double l, double& x, double& y, double* jac) const {
  gaussForward(B, std::sin(B), std::cos(B), l, x, y, jac);
}

void TEllipse::gaussForward(double B, double s, double c, double l, double& x, double& y,
                            double* jac) const {
  constexpr double k2 = 1.0 / 2, k6 = 1.0 / 6, k12 = 1.0 / 12, k120 = 1.0 / 120, k360 = 1.0 / 360,
                   k5040 = 1.0 / 5040, k20160 = 1.0 / 20160;
  const double ic = 1.0 / c;
  const double t = s * ic, t2 = t * t, t4 = t2 * t2, t6 = t4 * t2;
  const double c2 = c * c;
  const double h = _e2_ * c2;                                     // η²
  const double p = 1 + h, p2 = p * p, p3 = p2 * p, p4 = p2 * p2;  // ψ = N/M = 1 + η²
  const double w2 = 1.0 - _e2 * s * s;
  const double n = _a / std::sqrt(w2);
  const double l2 = l * l, u = c2 * l2;
  // Series of the Gauss-Krüger projection in powers of l·cos B, to the eighth order in x and
  // the seventh in y, with every power of η² in each term (written through ψ = 1 + η²).
  const double xs = 1 + u * (k12 * (4 * p2 + p - t2) +
                             u * (k360 * (8 * p4 * (11 - 24 * t2) - 28 * p3 * (1 - 6 * t2) +
                                          p2 * (1 - 32 * t2) - 2 * p * t2 + t4) +
                                  u * k20160 * (1385 - 3111 * t2 + 543 * t4 - t6)));
  const double ys =
      1 + u * (k6 * (p - t2) +
               u * (k120 * (4 * p3 * (1 - 6 * t2) + p2 * (1 + 8 * t2) - 2 * p * t2 + t4) +
                    u * k5040 * (61 - 479 * t2 + 179 * t4 - t6)));
  x = arcOf(B, s, c) + n * s * c * l2 * k2 * xs;
  y = n * c * l * ys;
  if (jac) {
    const double s2 = s * s;
    const double iw2 = n * n / (_a * _a);  // 1/W²
    const double m1 = (1 - _e2) * iw2;
    jac[0] = n * (m1 + l2 * k2 * (_e2 * s2 * c2 * iw2 + 1 - 2 * s2));
    jac[1] = n * s * c * l * (1 + u * k6 * (p + 4 * p2 - t2));
    jac[2] = -n * s * l * (m1 + u * k6 / p * (5 + 9 * h + 4 * h * h - t2));
    jac[3] = n * c * (1 + l2 * k2 * (2 * c2 + c2 * h - 1));
  }
}

void TEllipse::gaussInverse(double x, double y, double& B, double& l) const {
  constexpr double k6 = 1.0 / 6, k12 = 1.0 / 12, k120 = 1.0 / 120, k360 = 1.0 / 360,
                   k5040 = 1.0 / 5040, k20160 = 1.0 / 20160;
  double Bf, s, c;
  footpoint(x, Bf, s, c);
  const double ic = 1.0 / c;
  const double t = s * ic, t2 = t * t, t4 = t2 * t2, t6 = t4 * t2;
  const double h = _e2_ * c * c;
  const double p = 1 + h, p2 = p * p, p3 = p2 * p, p4 = p2 * p2;  // ψ = N/M
  const double w2 = 1.0 - _e2 * s * s;
  const double yn = y * std::sqrt(w2) * invA_;  // y/N
  const double q = yn * yn;
  // B = Bf − t/(2MN)·y²·(...) with t/(2MN)·y² = t·ψ·(y/N)²/2.
  B = Bf - t * p * 0.5 * q *
               (1 - q * (k12 * (-4 * p2 + 9 * p * (1 - t2) + 12 * t2) -
                         q * (k360 * (8 * p4 * (11 - 24 * t2) - 12 * p3 * (21 - 71 * t2) +
                                      15 * p2 * (15 - 98 * t2 + 15 * t4) +
                                      180 * p * (5 * t2 - 3 * t4) + 360 * t4) -
                              q * k20160 * (1385 + 3633 * t2 + 4095 * t4 + 1575 * t6))));
  l = yn * ic *
      (1 - q * (k6 * (p + 2 * t2) -
                q * (k120 * (-4 * p3 * (1 - 6 * t2) + p2 * (9 - 68 * t2) + 72 * p * t2 + 24 * t4) -
                     q * k5040 * (61 + 662 * t2 + 1320 * t4 + 720 * t6))));
  if (std::fabs(yn * ic) <= kSeriesOnly) return;
  // Farther out, Newton steps on the forward series make the result its inverse.
  double sb, cb;
  rotateSinCos(s, c, B - Bf, sb, cb);
  for (int i = 0; i < kMaxNewtonSteps; ++i) {
    double x1, y1, j[4];
    gaussForward(B, sb, cb, l, x1, y1, j);
    const double dx = x - x1, dy = y - y1;
    const double idet = 1.0 / (j[0] * j[3] - j[1] * j[2]);
    const double dB = (j[3] * dx - j[1] * dy) * idet;
    const double dl = (j[0] * dy - j[2] * dx) * idet;
    if (!std::isfinite(dB) || !std::isfinite(dl)) break;
    B += dB;
    l += dl;
    if (std::fabs(dx) + std::fabs(dy) < kNewtonSettled) break;
    rotateSinCos(sb, cb, dB, sb, cb);
  }
}

coor_2 TEllipse::BL2xy(const coor_2& BL, double Lo, double YOffSet) const {
  double x, y;
  gaussForward(BL.x, BL.y - Lo, x, y, nullptr);
  if (planeprojectType == 1) return {kUtmScale * x, YOffSet + kUtmScale * y};
  return {x, y + YOffSet};
}

coor_2 TEllipse::BL2XY(const coor_3& BLH, double Lo, double YOffSet) const {
  return BL2xy({BLH.x, BLH.y}, Lo, YOffSet);
}

coor_2 TEllipse::xy2BL(const coor_2& xy, double Lo, double YOffSet) const {
  double x = xy.x, y = xy.y - YOffSet;
  if (planeprojectType == 1) {
    x /= kUtmScale;
    y /= kUtmScale;
  }
  double B, l;
  gaussInverse(x, y, B, l);
  return {B, Lo + l};
}

coor_2 TEllipse::XYZ2xy(const coor_3& XYZ, double Lo, double YOffSet) const {
  const coor_3 blh = XYZ2BLH(XYZ);
  return BL2xy({blh.x, blh.y}, Lo, YOffSet);
}

twoarray TEllipse::ErrFactorBL2xy(const coor_2& cBL, double Lo) const {
  double x, y, j[4];
  gaussForward(cBL.x, cBL.y - Lo, x, y, j);
  const double k = planeprojectType == 1 ? kUtmScale : 1.0;
  return twoarray{{k * j[0], k * j[1]}, {k * j[2], k * j[3]}};
}

twoarray TEllipse::ErrFactorXYZ2BLH(const coor_3& cXYZ) const {
  const coor_3 blh = XYZ2BLH(cXYZ);
  const double B = blh.x, L = blh.y, H = blh.z;
  const double sb = std::sin(B), cb = std::cos(B), sl = std::sin(L), cl = std::cos(L);
  const double mh = M(B) + H, nh = (N(B) + H) * cb;
  return twoarray{
      {-sb * cl / mh, -sb * sl / mh, cb / mh}, {-sl / nh, cl / nh, 0.0}, {cb * cl, cb * sl, sb}};
}

// ---------------------------------------------------------------------------------------------
// TengEllipse

TengEllipse::TengEllipse() : TEllipse(1984) {}

TengEllipse::TengEllipse(std::string_view namestr, double cL, double H0, double Yoff)
    : l0(cL), prjHeight(H0), Y0(Yoff) {
  bool known = true;
  const int year = ellipsoidYearByName(namestr, known);
  static_cast<TEllipse&>(*this) = TEllipse(year);
  changeA(H0, 0.0);
  if (!known) warning = "椭球名称“" + std::string(namestr) + "”无法识别，按WGS-84椭球计算";
}

TengEllipse::TengEllipse(int Year, double H0, double B0) : TEllipse(Year, H0, B0), prjHeight(H0) {}

void TengEllipse::putCoordSysParam(const TcoordSysDef& coordDef) {
  l0 = coordDef.longitute;
  prjHeight = coordDef.prjHeight;
  Y0 = coordDef.YOffsetkm * 1000.0;
}

coor_2 TengEllipse::BL2xy(double B, double L) const { return TEllipse::BL2xy({B, L}, l0, Y0); }

coor_2 TengEllipse::xy2BL(double x, double y) const { return TEllipse::xy2BL({x, y}, l0, Y0); }

// ---------------------------------------------------------------------------------------------
// Distance reductions

double reduceToSurface(double Hm, double S, double H0, double R) {
  return S / ((Hm - H0) / R + 1.0);
}

double gridScale(double dy, double R, double ym, double S) {
  const double R2 = R * R, ym2 = ym * ym;
  return S * (1.0 + ym2 / (2 * R2) + dy * dy / (24 * R2) + ym2 * ym2 / (24 * R2 * R2));
}

}  // namespace kvt
