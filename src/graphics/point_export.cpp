#include "graphics/point_export.h"

#include <cmath>

#include "foundations/angles.h"
#include "foundations/fields.h"
#include "foundations/numtext.h"
#include "foundations/utf8.h"
#include "geodesy/ellipsoid.h"

namespace kvt {

namespace {

// The grid series serve within 6° of the central meridian (see geodesy/ellipsoid.h).
constexpr double kMaxFromMeridian = 6.0 * kPi / 180.0;

std::string deg6(double v) { return fmtNum(1, 6, v); }

}  // namespace

std::vector<TgridPoint> tablePoints(const Table& points, std::vector<int>* skipped) {
  std::vector<TgridPoint> out;
  const int iName = points.fieldIndex("pntname"), iX = points.fieldIndex("x"),
            iY = points.fieldIndex("y");
  for (int v = 0; v < points.rowCount(); ++v) {
    const int r = points.storedIndex(v);
    const Value* x = iX >= 0 ? &points.storedValue(r, iX) : nullptr;
    const Value* y = iY >= 0 ? &points.storedValue(r, iY) : nullptr;
    if (!x || !y || !std::holds_alternative<double>(*x) || !std::holds_alternative<double>(*y)) {
      if (skipped) skipped->push_back(v + 1);
      continue;
    }
    const Value* name = iName >= 0 ? &points.storedValue(r, iName) : nullptr;
    out.push_back({name && std::holds_alternative<std::string>(*name) ? std::get<std::string>(*name)
                                                                      : std::string(),
                   std::get<double>(*x), std::get<double>(*y)});
  }
  return out;
}

bool gridToGeographic(const std::vector<TgridPoint>& points, const TexportCoordSys& sys,
                      std::vector<TgeoPoint>& out, std::string* why) {
  auto no = [why](std::string text) {
    if (why) *why = std::move(text);
    return false;
  };
  if (!std::isfinite(sys.centralMeridian) || !std::isfinite(sys.yOffsetKm) ||
      !std::isfinite(sys.prjHeight) || std::fabs(sys.prjHeight) > 20000.0)
    return no("坐标系统的中央经度、Y坐标加常数或投影高程面不是有效的数值");
  const double cm = dms2rad(sys.centralMeridian);
  if (std::fabs(cm) > kTwoPi) return no("中央经度不是有效的经度");
  const TengEllipse base(sys.ellipsoid, cm, 0.0, sys.yOffsetKm * 1000.0);
  if (!base.warning.empty()) return no(base.warning);
  const TengEllipse surface(sys.ellipsoid, cm, sys.prjHeight, sys.yOffsetKm * 1000.0);
  std::vector<TgeoPoint> result;
  result.reserve(points.size());
  for (const TgridPoint& p : points) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y))
      return no("点" + p.name + "的坐标不是有效的数值");
    const coor_2 BL = surface.xy2BL(p.x, p.y);
    double dl = std::remainder(BL.y - cm, kTwoPi);
    if (!std::isfinite(BL.x) || !std::isfinite(BL.y) || std::fabs(BL.x) > kPi / 2 ||
        std::fabs(dl) > kMaxFromMeridian)
      return no("点" + p.name + "离中央子午线超过6度，请检查中央经度和Y坐标加常数");
    const coor_3 XYZ = surface.BLH2XYZ({BL.x, BL.y, 0.0});
    const coor_3 BLH = base.XYZ2BLH(XYZ);
    result.push_back({p.name, BLH.x * 180.0 / kPi, BLH.y * 180.0 / kPi});
  }
  out = std::move(result);
  return true;
}

std::string xmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const char32_t c = utf8Next(text, pos);
    switch (c) {
      case U'&': out += "&amp;"; break;
      case U'<': out += "&lt;"; break;
      case U'>': out += "&gt;"; break;
      case U'"': out += "&quot;"; break;
      case U'\'': out += "&apos;"; break;
      default:
        if ((c < 0x20 && c != U'\t' && c != U'\n' && c != U'\r') || c == 0xFFFE || c == 0xFFFF)
          break;  // not allowed in XML 1.0
        if (c == U'\uFFFD' && text.substr(start, pos - start) != "\xEF\xBF\xBD") {
          out += "\xEF\xBF\xBD";  // a byte that is not UTF-8
          break;
        }
        out.append(text.substr(start, pos - start));
    }
  }
  return out;
}

std::string gpxText(const std::vector<TgeoPoint>& points) {
  std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>\n<gpx>\n";
  for (const TgeoPoint& p : points)
    s += "<wpt lat=\"" + deg6(p.lat) + "\" lon=\"" + deg6(p.lon) + "\"><name>" + xmlEscape(p.name) +
         "</name><sym>Waypoint</sym></wpt>\n";
  s += "</gpx>\n";
  return s;
}

std::string oviText(const std::vector<TgeoPoint>& points) {
  std::string s;
  for (const TgeoPoint& p : points) {
    // A line break inside a name would start a new point line.
    const std::string name = replaceAll(replaceAll(p.name, "\r", " "), "\n", " ");
    s += name + " " + deg6(p.lon) + " " + deg6(p.lat) + " 0  2 1 \n";
  }
  return s;
}

}  // namespace kvt
