// Helpers shared by the record converters (internal to the plane module).
#pragma once

#include <cmath>
#include <string>
#include <string_view>

#include "foundations/angles.h"
#include "foundations/fields.h"
#include "foundations/numtext.h"
#include "plane/record_convert.h"

namespace kvt::rec {

inline constexpr double kEarthRadius = 6371000.0;

inline std::string lineText(int line) { return fmtNum(12, 0, line); }

// The largest magnitude a record field may have: far beyond any survey value, and small enough
// that the computations on it stay finite.
inline constexpr double kMaxRecordValue = 1e12;

// A number field: empty reads as 0; anything else that is not a finite number throws, and so
// does a number beyond kMaxRecordValue.
inline double number(const std::string& field, int line, std::string_view what) {
  double v = 0.0;
  if (!tryTxtToFloat(field, v) || !std::isfinite(v))
    throw TrecordError(line, std::string(what) + "不是数字:\"" + trim(field) + "\"");
  if (std::fabs(v) > kMaxRecordValue)
    throw TrecordError(line, std::string(what) + "超出范围:\"" + trim(field) + "\"");
  return v;
}

// A count or code: trimmed digits only, at most 9 of them.
inline int integer(const std::string& field, int line, std::string_view what) {
  const std::string t = trim(field);
  if (t.empty() || t.size() > 9 || t.find_first_not_of("0123456789") != std::string::npos)
    throw TrecordError(line, std::string(what) + "不是整数:\"" + t + "\"");
  return txtToInt(t);
}

inline std::string field(const TStrings& f, std::size_t i, int line, std::string_view what) {
  if (i >= f.size()) throw TrecordError(line, "缺少" + std::string(what) + "字段");
  return f[i];
}

inline std::string upper(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

inline double rad(double deg) { return deg * kPi / 180.0; }
inline double deg(double r) { return r * 180.0 / kPi; }

// Degrees into [0, 360).
inline double norm360(double d) {
  double r = std::fmod(d, 360.0);
  if (r < 0) r += 360.0;
  if (r >= 360.0) r -= 360.0;
  return r;
}

// The signed difference b − a folded into [−90°, 90°] the way the direction means need it:
// asin(sin(b − a)).
inline double foldedDiff(double a, double b) { return deg(std::asin(std::sin(rad(b - a)))); }

// Mean of two readings of one direction: a + ½·asin(sin(b − a)), in [0, 360). Readings on
// either side of north average to north.
inline double directionMean(double a, double b) { return norm360(a + 0.5 * foldedDiff(a, b)); }

inline std::string f4(double x) { return fmtNum(24, 4, x); }
inline std::string f5(double x) { return fmtNum(24, 5, x); }

}  // namespace kvt::rec
