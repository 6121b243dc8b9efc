/*
 * Converts angles among radians, degrees, packed d.mmss and text. The packed reader and the
 * non-carrying writers split values through fixed-decimal text from fmtNum, so digits fall as they
 * would print. The carrying writer instead adds 1e-9 before truncating. txt2dms picks its parser
 * by the first marker it finds: a degree sign, then a hyphen, then points.
 */
#include "foundations/angles.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>

#include "foundations/numtext.h"

namespace kvt {

namespace {

// Value of a run of decimal digits (with an optional point); empty gives 0.
double digitsValue(std::string_view s) {
  if (s.empty()) return 0.0;
  double v = 0.0;
  auto res = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
  // A parse that fails or stops short of the end gives 0, as an empty run does.
  if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return 0.0;
  return v;
}

// Degrees of a packed value formatted with `decimals` decimals: the text before the point is
// the degrees, then two digits of minutes, two of whole seconds and the fraction of seconds.
double packedToDegrees(double x, int decimals) {
  // Non-finite input is returned unchanged.
  if (!std::isfinite(x)) return x;
  const double sign = x < 0 ? -1.0 : 1.0;
  // dms2deg(12.3456), 9 decimals: text "12.345600000", degrees 12, minutes "34", seconds "56" +
  // "." + "00000", giving 12 + 34/60 + 56/3600.
  const std::string t = fmtNum(12, decimals, std::abs(x));
  const auto point = t.find('.');
  const std::string_view v(t);
  const double deg = digitsValue(v.substr(0, point));
  const double min = digitsValue(v.substr(point + 1, 2));
  const std::string sec = t.substr(point + 3, 2) + "." + t.substr(point + 5);
  return sign * (deg + min / 60.0 + digitsValue(sec) / 3600.0);
}

// Integer part of the text of a formatted with 12 decimals.
double intPartOf12(double a) {
  // The integer part as the 12-decimal text shows it, so it follows fmtNum's formatting at the
  // twelfth decimal rather than std::trunc.
  const std::string t = fmtNum(15, 12, a);
  const auto point = t.find('.');
  std::string_view head = std::string_view(t).substr(0, point);
  double sign = 1.0;
  if (!head.empty() && head[0] == '-') {
    sign = -1.0;
    head.remove_prefix(1);
  }
  return sign * digitsValue(head);
}

// Part of a formatted number before its point.
std::string beforePoint(const std::string& t) { return t.substr(0, t.find('.')); }

// "0." followed by the digits after the point of t.
double fractionOf(const std::string& t) {
  const auto point = t.find('.');
  if (point == std::string::npos) return 0.0;
  return digitsValue("0." + t.substr(point + 1));
}

[[noreturn]] void badAngle(std::string_view whole) {
  throw std::invalid_argument("角度格式错误：\"" + std::string(whole) + "\"");
}

// A field of an angle text: digits, and for seconds one decimal point; empty gives 0.
double fieldValue(std::string_view field, bool allowPoint, std::string_view whole) {
  const std::string f = trim(field);
  if (f.empty()) return 0.0;
  const auto points = static_cast<int>(std::count(f.begin(), f.end(), '.'));
  if (f.find_first_not_of("0123456789.") != std::string::npos || f == "." ||
      points > (allowPoint ? 1 : 0)) {
    badAngle(whole);
  }
  return digitsValue(f);
}

}  // namespace

double dms2deg(double x) { return packedToDegrees(x, 9); }
double dms2degC(double x) { return packedToDegrees(x, 10); }
double dms2rad(double x) { return dms2deg(x) * kPi / 180.0; }
double dms2radC(double x) { return dms2degC(x) * kPi / 180.0; }

double deg2dms(double x) {
  if (!std::isfinite(x)) return x;
  const double a = std::abs(x);
  const double c = intPartOf12(a);
  // m is the leftover in minutes and e its whole minutes. 12.5° gives c 12, m 30, e 30 and r
  // 12.30.
  const double m = (a - c) * 60.0;
  const double e = intPartOf12(m);
  double r = (x < 0 ? -1.0 : 1.0) * (c + e / 100.0 + (m - e) * 60.0 / 10000.0);
  // Only an exact ±360 wraps, not 359.99999… values.
  if (std::abs(r) == 360.0) r = 0.0;
  return r;
}

double deg2dmsC(double x) {
  if (!std::isfinite(x)) return x;
  const double a = std::abs(x);
  // The 1e-9 lets truncation reach a whole degree just below it. 10.999999999999 gives c 11, e 0,
  // g 0 and about 11.0000.
  const double d = a + 1e-9;
  double c = std::trunc(d);
  double e = std::trunc((a - c) * 60.0 + 1e-9);
  const double g = std::trunc((a - c - e / 60.0) * 3600.0);
  // Seconds that truncate to 60 carry into the minute, or from 59 minutes into the degree, and 360
  // wraps to 0.
  if (g == 60.0) {
    if (e == 59.0) {
      c += 1.0;
      e = 0.0;
    } else {
      e += 1.0;
    }
    if (c == 360.0) c = 0.0;
  }
  return (x < 0 ? -1.0 : 1.0) * (c + e / 100.0 + (d - c - e / 60.0) * 3600.0 / 10000.0);
}

double rad2dms(double x) { return deg2dms(x * 180.0 / kPi); }

double rad2dmsC(double x, bool normalise) {
  if (normalise) x = normRadC(x);
  const double r = deg2dmsC(x * 180.0 / kPi);
  // Results below 1e-8 become exactly 0, dropping the carry residue and negative zero.
  return std::abs(r) < 1e-8 ? 0.0 : r;
}

std::string rad2dmsTxt(double x, int decimals) { return fmtNum(12, decimals, rad2dms(x)); }

std::string deg2dmsTxt(double x) {
  if (!std::isfinite(x)) return fmtNum(12, 0, x);
  // Degrees come from 9-decimal text and minutes from its fraction. Seconds are rounded to 2
  // decimals, then "60.00" carries into minutes and degrees.
  const std::string dt = fmtNum(15, 9, std::abs(x));
  double deg = digitsValue(beforePoint(dt));
  const std::string mt = fmtNum(12, 9, fractionOf(dt) * 60.0);
  int min = static_cast<int>(digitsValue(beforePoint(mt)));
  std::string sec = fmtNum(6, 2, fractionOf(mt) * 60.0);
  if (sec == "60.00") {
    sec = "00.00";
    if (++min == 60) {
      min = 0;
      deg += 1.0;
    }
  }
  // An angle that prints as all zeros gets no minus sign.
  const bool zero = deg == 0 && min == 0 && sec.find_first_not_of("0.") == std::string::npos;
  // Built by appending: "literal" + std::string&& trips a false -Wrestrict in GCC 12 at -O3.
  std::string out = x < 0 && !zero ? "-" : "";
  out += fmtNum(1, 0, deg);
  out += '-';
  out += std::to_string(min);
  out += '-';
  out += sec;
  return out;
}

double txt2dms(std::string_view text) {
  std::string t = trim(text);
  double sign = 1.0;
  // The sign is taken off first, so every parser below sees unsigned fields.
  if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
    sign = t[0] == '-' ? -1.0 : 1.0;
    t = trim(std::string_view(t).substr(1));
  }
  // Degrees, minutes and seconds fields; degrees and minutes are whole numbers.
  std::string_view fd, fm, fs;
  std::string frac;
  const std::string_view v(t);
  const std::string_view degSign = "°";
  if (const auto p = v.find(degSign); p != std::string_view::npos) {
    fd = v.substr(0, p);
    std::string rest(v.substr(p + degSign.size()));
    // Typographic marks read like the plain ones.
    for (auto [from, to] : {std::pair<std::string_view, std::string_view>{"′", "'"},
                            std::pair<std::string_view, std::string_view>{"″", "\""}}) {
      for (auto q = rest.find(from); q != std::string::npos; q = rest.find(from)) {
        rest.replace(q, from.size(), to);
      }
    }
    rest = trim(rest);
    // A trailing second mark is dropped. Without a minute mark the whole rest is minutes and
    // seconds are 0.
    if (!rest.empty() && rest.back() == '"') rest.pop_back();
    const auto q = rest.find('\'');
    const std::string minText = rest.substr(0, q);
    const std::string secText = q == std::string::npos ? std::string() : rest.substr(q + 1);
    const double d = fieldValue(fd, false, text);
    const double m = fieldValue(minText, false, text);
    const double s = fieldValue(secText, true, text);
    // Fields are packed, not converted: 12°34'56.78" gives 12.345678.
    return sign * (d + m / 100.0 + s / 10000.0);
  }
  if (const auto p1 = v.find('-'); p1 != std::string_view::npos) {
    // D-M-S.ss as written by deg2dmsTxt.
    const auto p2 = v.find('-', p1 + 1);
    // A third hyphen throws. "12-34" is read as degrees and minutes with seconds 0.
    if (p2 != std::string_view::npos && v.find('-', p2 + 1) != std::string_view::npos) {
      badAngle(text);
    }
    fd = v.substr(0, p1);
    fm = p2 == std::string_view::npos ? v.substr(p1 + 1) : v.substr(p1 + 1, p2 - p1 - 1);
    if (p2 != std::string_view::npos) fs = v.substr(p2 + 1);
    return sign * (fieldValue(fd, false, text) + fieldValue(fm, false, text) / 100.0 +
                   fieldValue(fs, true, text) / 10000.0);
  }
  // D.M.S.F: four fields split at ".".
  std::string_view fields[4];
  std::string_view rest = v;
  int n = 0;
  while (n < 3) {
    const auto p = rest.find('.');
    if (p == std::string_view::npos) break;
    fields[n++] = rest.substr(0, p);
    rest.remove_prefix(p + 1);
  }
  fields[n++] = rest;
  if (n == 2) {
    // One point: a packed d.mmss number, its fraction read by its digits whatever their count
    // ("12.5" is 12°50′ as the number 12.5 is, "12.05" 12°05′).
    return sign * fieldValue(v, true, text);
  }
  const double d = fieldValue(fields[0], false, text);
  const double m = fieldValue(fields[1], false, text);
  const double s = fieldValue(fields[2], false, text);
  const std::string f = trim(fields[3]);
  // The fourth field is the seconds' fraction: 78 becomes 0.78 seconds.
  const double sf = f.empty() ? 0.0 : fieldValue("0." + f, true, text);
  return sign * (d + m / 100.0 + (s + sf) / 10000.0);
}

double normDeg(double x) {
  // -30 gives 330, -360 gives 360, and 720 gives 0.
  if (x >= 0) return x - 360.0 * std::trunc(x / 360.0);
  return x + (1.0 - std::trunc(x / 360.0)) * 360.0;
}

// 0 falls in the negative branch and gives 2π.
double normRad(double x) {
  if (x > 0) return x - kTwoPi * std::trunc(x / kTwoPi);
  return x + (1.0 - std::trunc(x / kTwoPi)) * kTwoPi;
}

// 0 stays 0. A negative x uses the same formula as normRad.
double normRadC(double x) {
  if (x >= 0) return x - kTwoPi * std::trunc(x / kTwoPi);
  return x + (1.0 - std::trunc(x / kTwoPi)) * kTwoPi;
}

double normSigned(bool isDegrees, double x) {
  double d = normDeg(isDegrees ? x : x * 180.0 / kPi);
  // normDeg leaves d in [0, 360]: 270 becomes -90 and 360 becomes 0.
  if (d > 180.0) d -= 360.0;
  return isDegrees ? d : d * kPi / 180.0;
}

double rad2sec(double x) { return x * kSecondsPerRadian; }

double angleMean(int kind, double a, double b) {
  if (kind == 0) {
    a = dms2rad(a);
    b = dms2rad(b);
  } else if (kind == 1) {
    a = a * kPi / 180.0;
    b = b * kPi / 180.0;
  }
  // kind 1 with a = 350°, b = 10°: d is -20°, b + d/2 is 0, which normRad returns as 2π.
  double d = std::remainder(a - b, kTwoPi);  // into [-π, π]
  if (d <= -kPi) d += kTwoPi;
  return normRad(b + d / 2.0);
}

bool sameDirection(double tolerance, double b, double c) {
  // asin(sin(Δ)) maps both Δ near 0 and Δ near π to small values, so opposite directions match.
  return std::abs(std::asin(std::sin(c - b))) < tolerance;
}

double mathToAzimuth(double x) {
  // x = 0 gives π/2, and x = π gives 3π/2 after adding 2π.
  double a = kPi / 2.0 - x;
  if (a < 0) a += kTwoPi;
  return a;
}

}  // namespace kvt
