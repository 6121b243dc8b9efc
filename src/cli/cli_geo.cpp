// kvtc geo: coordinate conversions and the seven-parameter fit.
//
//   kvtc geo xyz2blh|blh2xyz [--ellipsoid Y] [FILE]
//   kvtc geo bl2xy|xy2bl [--ellipsoid Y] --cm D.MMSS [--height H] [--yoffset KM] [--utm] [FILE]
//   kvtc geo fit7 [--table] SOURCE TARGET
//
// Conversions read one point per line "name,a,b[,c]" (FILE, or standard input when FILE is
// "-" or missing) and print "name,..." with 4 decimals for metres and latitude/longitude as
// d.mmss with 6 decimals. bl2xy and xy2bl carry a third value (a height) through unchanged.
// --ellipsoid Y chooses the reference ellipsoid by its year: 1954, 1980, 1984, 1990 or 2000
// (the default).
#include <cmath>
#include <initializer_list>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "cli/cli_common.h"
#include "cli/cli_verbs.h"
#include "foundations/angles.h"
#include "foundations/fields.h"
#include "foundations/numtext.h"
#include "foundations/utf8.h"
#include "geodesy/coord_trans.h"
#include "geodesy/ellipsoid.h"

namespace kvt::cli {

namespace {

struct GeoPoint {
  std::string name;
  double v[3] = {0, 0, 0};
  int count = 0;  // numbers on the line (2 or 3)
  int line = 0;
};

// Lines "name,a,b[,c]"; blank lines are skipped. minNumbers: 2 or 3.
std::vector<GeoPoint> readPoints(const std::string& file, int minNumbers) {
  std::vector<GeoPoint> pts;
  const std::vector<std::string> lines = readInputLines(file);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int lineNo = static_cast<int>(i) + 1;
    if (trim(lines[i]).empty()) continue;
    const TStrings f = splitStr(lines[i], ",");
    if (f.size() < static_cast<std::size_t>(minNumbers) + 1 || f.size() > 4)
      badInput(file, lineNo, minNumbers == 3 ? "expected name,a,b,c" : "expected name,a,b[,c]");
    GeoPoint p;
    p.name = trim(f[0]);
    p.line = lineNo;
    if (p.name.empty()) badInput(file, lineNo, "empty point name");
    for (std::size_t k = 1; k < f.size(); ++k) {
      double x = 0;
      const std::string t = trim(f[k]);
      if (t.empty() || !tryTxtToFloat(t, x) || !std::isfinite(x))
        badInput(file, lineNo, "not a number: \"" + t + "\"");
      p.v[k - 1] = x;
    }
    p.count = static_cast<int>(f.size()) - 1;
    pts.push_back(p);
  }
  if (pts.empty()) noData(file);
  return pts;
}

// Latitude or longitude (radians) as d.mmss rounded to hundredths of a second, with the
// seconds and minutes carried (never 60 seconds).
std::string dmsText(double rad) {
  const double deg = rad * 180.0 / kPi;
  const double hundredths = std::nearbyint(std::fabs(deg) * 360000.0);
  const double d = std::floor(hundredths / 360000.0);
  const double rest = hundredths - d * 360000.0;
  const double m = std::floor(rest / 6000.0);
  const double s = rest - m * 6000.0;  // hundredths of a second
  const double packed = d + m / 100.0 + s / 1e6;
  return fmtNum(24, 6, deg < 0 && hundredths > 0 ? -packed : packed);
}

std::string metres(double x) { return fmtNum(24, 4, x); }

// Refuses a result that is not finite (an option or a point beyond what the formulas carry).
void checkFinite(const std::string& file, const GeoPoint& p, std::initializer_list<double> values) {
  for (double v : values)
    if (!std::isfinite(v))
      badInput(file, p.line, "point " + p.name + ": the result is not a finite number");
}

// Latitude/longitude typed as d.mmss.
double dmsValue(const std::string& file, const GeoPoint& p, int k, bool latitude) {
  const double r = dms2rad(p.v[k]);
  if (latitude ? std::fabs(r) > kPi / 2 + 1e-12 : std::fabs(r) > 2 * kPi)
    badInput(
        file, p.line,
        (latitude ? "latitude out of range: " : "longitude out of range: ") + fmtExact(p.v[k]));
  return r;
}

// The grid series hold to a fraction of a millimetre within 6 degrees of the central meridian;
// farther out they drift quickly, so such points are refused rather than printed wrongly.
constexpr double kMaxGridLongitude = 6.0 * kPi / 180.0;

double fromCentralMeridian(double lon, double cm) {
  double d = std::fmod(lon - cm, 2 * kPi);
  if (d > kPi) d -= 2 * kPi;
  if (d < -kPi) d += 2 * kPi;
  return d;
}

void checkGridPoint(const std::string& file, const GeoPoint& p, double lat, double lon, double cm) {
  const double dl = fromCentralMeridian(lon, cm);
  if (!std::isfinite(lat) || !std::isfinite(lon) || std::fabs(lat) > kPi / 2 ||
      std::fabs(dl) > kMaxGridLongitude + 1e-12)
    badInput(file, p.line,
             "point " + p.name +
                 " lies more than 6 degrees from the central meridian (or off the ellipsoid); "
                 "choose the zone's central meridian with --cm");
}

TEllipse ellipsoidOf(const Args& a) {
  const int year = a.integer("ellipsoid");
  if (year != 1954 && year != 1980 && year != 1984 && year != 1990 && year != 2000)
    throw UsageError("--ellipsoid: one of 1954, 1980, 1984, 1990, 2000");
  return TEllipse(year);
}

struct Grid {
  TEllipse e;
  double cm = 0;
  double yoffset = 500000;
};

Grid gridOf(const Args& a) {
  Grid g{ellipsoidOf(a)};
  if (!a.has("cm")) throw UsageError("--cm D.MMSS (the central meridian) is required");
  g.cm = dms2rad(a.number("cm", 0));
  if (std::fabs(g.cm) > 2 * kPi) throw UsageError("--cm: not a longitude");
  const double h = a.number("height");
  if (std::fabs(h) > 20000)
    throw UsageError("--height: a projection surface between -20000 and 20000 m");
  if (h != 0) g.e.changeA(h, 0);
  g.yoffset = a.number("yoffset") * 1000.0;
  if (!std::isfinite(g.yoffset)) throw UsageError("--yoffset: not a finite number of kilometres");
  if (a.has("utm")) g.e.planeprojectType = 1;
  return g;
}

std::string inputFile(const Args& a) {
  if (a.positional.size() > 1) throw UsageError("one input file at most");
  return a.positional.empty() ? std::string("-") : a.positional[0];
}

}  // namespace

constexpr Option kGeocentricOptions[] = {kEllipsoidYearOption};
const Options geoXyz2blhOptions{kGeocentricOptions};
const Options geoBlh2xyzOptions{kGeocentricOptions};

constexpr Option kGridOptions[] = {
    kEllipsoidYearOption,
    kCentralMeridianOption,
    kSurfaceHeightOption,
    kFalseEastingOption,
    {"utm", "", "", "", "UTM scale on the central meridian (default Gauss-Krueger, scale 1)"},
};
const Options geoBl2xyOptions{kGridOptions};
const Options geoXy2blOptions{kGridOptions};

constexpr Option kFit7Options[] = {{"table", "", "", "", "print only the parameter table"}};
const Options geoFit7Options{kFit7Options};

// The conversions check every point first, so that bad input stops them before anything is
// printed, and then write each result as it is computed.

int geoXyz2blh(const std::vector<std::string>& args) {
  const Args a = parseArgs(args, geoXyz2blhOptions);
  const TEllipse e = ellipsoidOf(a);
  const std::string file = inputFile(a);
  for (const GeoPoint& p : readPoints(file, 3)) {
    const coor_3 blh = e.XYZ2BLH({p.v[0], p.v[1], p.v[2]});
    checkFinite(file, p, {blh.x, blh.y, blh.z});
    std::cout << p.name << ',' << dmsText(blh.x) << ',' << dmsText(blh.y) << ',' << metres(blh.z)
              << '\n';
  }
  return exitOk;
}

int geoBlh2xyz(const std::vector<std::string>& args) {
  const Args a = parseArgs(args, geoBlh2xyzOptions);
  const TEllipse e = ellipsoidOf(a);
  const std::string file = inputFile(a);
  const std::vector<GeoPoint> pts = readPoints(file, 2);
  for (const GeoPoint& p : pts) dmsValue(file, p, 0, true), dmsValue(file, p, 1, false);
  for (const GeoPoint& p : pts) {
    const coor_3 xyz = e.BLH2XYZ({dmsValue(file, p, 0, true), dmsValue(file, p, 1, false), p.v[2]});
    checkFinite(file, p, {xyz.x, xyz.y, xyz.z});
    std::cout << p.name << ',' << metres(xyz.x) << ',' << metres(xyz.y) << ',' << metres(xyz.z)
              << '\n';
  }
  return exitOk;
}

int geoBl2xy(const std::vector<std::string>& args) {
  const Args a = parseArgs(args, geoBl2xyOptions);
  const Grid g = gridOf(a);
  const std::string file = inputFile(a);
  const std::vector<GeoPoint> pts = readPoints(file, 2);
  for (const GeoPoint& p : pts)
    checkGridPoint(file, p, dmsValue(file, p, 0, true), dmsValue(file, p, 1, false), g.cm);
  for (const GeoPoint& p : pts) {
    const double lat = dmsValue(file, p, 0, true), lon = dmsValue(file, p, 1, false);
    const coor_2 xy = g.e.BL2xy({lat, lon}, g.cm, g.yoffset);
    checkFinite(file, p, {xy.x, xy.y});
    std::cout << p.name << ',' << metres(xy.x) << ',' << metres(xy.y);
    if (p.count == 3) std::cout << ',' << metres(p.v[2]);
    std::cout << '\n';
  }
  return exitOk;
}

int geoXy2bl(const std::vector<std::string>& args) {
  const Args a = parseArgs(args, geoXy2blOptions);
  const Grid g = gridOf(a);
  const std::string file = inputFile(a);
  const std::vector<GeoPoint> pts = readPoints(file, 2);
  // Whether a point lies in the zone shows only once it is converted: the check converts it.
  auto convert = [&](const GeoPoint& p) {
    const coor_2 bl = g.e.xy2BL({p.v[0], p.v[1]}, g.cm, g.yoffset);
    checkGridPoint(file, p, bl.x, bl.y, g.cm);
    return bl;
  };
  for (const GeoPoint& p : pts) convert(p);
  for (const GeoPoint& p : pts) {
    const coor_2 bl = convert(p);
    std::cout << p.name << ',' << dmsText(bl.x) << ',' << dmsText(bl.y);
    if (p.count == 3) std::cout << ',' << metres(p.v[2]);
    std::cout << '\n';
  }
  return exitOk;
}

int geoFit7(const std::vector<std::string>& args) {
  const Args a = parseArgs(args, geoFit7Options);
  if (a.positional.size() != 2) throw UsageError("needs SOURCE and TARGET files");
  if (a.positional[0] == "-" && a.positional[1] == "-")
    throw UsageError("only one of SOURCE and TARGET can be standard input");
  auto load = [](const std::string& file) {
    std::vector<GeoPoint> pts = readPoints(file, 3);
    std::map<std::string, std::size_t> seen;
    for (std::size_t i = 0; i < pts.size(); ++i) {
      const std::string key = upperAscii(pts[i].name);
      if (!seen.emplace(key, i).second)
        badInput(file, pts[i].line, "point " + pts[i].name + " appears twice");
    }
    return std::pair{pts, seen};
  };
  const auto [src, srcIndex] = load(a.positional[0]);
  const auto [dst, dstIndex] = load(a.positional[1]);
  coor_3s source, target;
  for (const GeoPoint& p : src) {
    auto it = dstIndex.find(upperAscii(p.name));
    if (it == dstIndex.end()) continue;
    const GeoPoint& q = dst[it->second];
    source.push_back({p.v[0], p.v[1], p.v[2]});
    target.push_back({q.v[0], q.v[1], q.v[2]});
  }
  if (source.size() < 3) {
    std::cerr << "坐标转换的公共点数不足（至少需要3个）!\n";
    return exitFailed;
  }
  onearray prm;
  if (!sevenParamsUnit(source, target, 'B', prm) || prm.size() < 8) {
    std::cerr << "计算转换参数失败！\n";
    return exitFailed;
  }
  std::string out;
  if (a.has("table")) {
    out = "m(ppm),ex(s),ey(s),ez(s),dX(m),dY(m),dZ(m),sigma0(m)\n";
    for (int i = 0; i < 7; ++i) out += fmtNum(30, 9, prm[i]) + ",";
    out += fmtNum(30, 4, prm[7]) + "\n";
  } else {
    out = "布尔莎模型7参数转换结果：\n";
    out += "公共点数：" + fmtNum(20, 0, static_cast<double>(source.size())) + "\n";
    out += "尺度：" + fmtNum(30, 9, prm[0]) + "(ppm)\n";
    out += "εX：" + fmtNum(30, 9, prm[1]) + "\"\n";
    out += "εY：" + fmtNum(30, 9, prm[2]) + "\"\n";
    out += "εZ：" + fmtNum(30, 9, prm[3]) + "\"\n";
    out += "ΔX：" + fmtNum(30, 9, prm[4]) + "\n";
    out += "ΔY：" + fmtNum(30, 9, prm[5]) + "\n";
    out += "ΔZ：" + fmtNum(30, 9, prm[6]) + "\n";
    out += "单位权中误差：" + fmtNum(30, 4, prm[7]) + "m\n";
  }
  std::cout << out;
  return exitOk;
}

}  // namespace kvt::cli
