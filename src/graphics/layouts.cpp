#include "graphics/layouts.h"

#include <cmath>

#include "foundations/angles.h"
#include "foundations/fields.h"
#include "foundations/numtext.h"

namespace kvt {

namespace {

std::string m4(double v) { return fmtNum(1, 4, v); }
std::string colourText(std::int64_t c) { return fmtNum(1, 0, static_cast<double>(c)); }

coor_2 along(const coor_2& p, double azimuth, double d) {
  return {p.x + d * std::cos(azimuth), p.y + d * std::sin(azimuth)};
}

std::string pointDef(const TlayoutPoint& p) {
  std::string s = "0," + p.name + "," + m4(p.x) + "," + m4(p.y);
  if (p.hasHeight) s += "," + m4(p.h);
  return s;
}

std::string bLine(const TlayoutPoint& a, const TlayoutPoint& b, std::int64_t colour) {
  return "B," + m4(a.x) + "," + m4(a.y) + "," + m4(b.x) + "," + m4(b.y) + "," + colourText(colour);
}

std::string tLine(const TlayoutPoint& p, const TmapFont& f) {
  return "T," + m4(p.x) + "," + m4(p.y) + "," + p.name + "," + fmtNumTrim(f.height) + "," +
         colourText(f.colour) + "," + f.name;
}

bool finitePoint(const TlayoutPoint& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.h);
}

TlayoutResult failed(std::string why) {
  TlayoutResult r;
  r.error = std::move(why);
  return r;
}

bool placementOk(const tPointBear& p, double angle) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.b) && std::isfinite(angle);
}

}  // namespace

bool drawingNameOk(std::string_view name) {
  return name.find_first_of(",\r\n") == std::string_view::npos;
}

TlayoutResult pileCapLayout(const TpileCap& cap, const tPointBear& placement, double angle) {
  if (!drawingNameOk(cap.name)) return failed("承台号中不能有逗号或换行：" + cap.name);
  if (!(std::isfinite(cap.L) && std::isfinite(cap.W) && cap.L > 0 && cap.W > 0))
    return failed("承台的长度和宽度须为正数");
  if (!placementOk(placement, angle)) return failed("承台位置不是有效的数值");
  const double a = placement.b + angle;
  const coor_2 c{placement.x, placement.y};
  struct Corner {
    const char* name;
    double forward, right;
  };
  const Corner corners[4] = {{"左前", cap.L / 2, -cap.W / 2},
                             {"右前", cap.L / 2, cap.W / 2},
                             {"左后", -cap.L / 2, -cap.W / 2},
                             {"右后", -cap.L / 2, cap.W / 2}};
  TlayoutResult r;
  for (const Corner& k : corners) {
    const coor_2 p = along(along(c, a, k.forward), a + kPi / 2, k.right);
    r.points.push_back({cap.name + "-" + k.name, p.x, p.y});
  }
  for (const TlayoutPoint& p : r.points) r.lines.push_back(pointDef(p));
  for (const TlayoutPoint& p : r.points) {
    r.lines.push_back("P," + m4(p.x) + "," + m4(p.y) + ",R,3,0");
    // The label at the drawing's default text height: a height of 0 would not be shown.
    r.lines.push_back("T," + m4(p.x) + "," + m4(p.y) + "," + p.name + "," +
                      fmtNumTrim(kCapLabelHeight) + ",0");
  }
  const auto& q = r.points;
  r.lines.push_back(bLine(q[0], q[1], 0));  // front
  r.lines.push_back(bLine(q[0], q[2], 0));  // left
  r.lines.push_back(bLine(q[1], q[3], 0));  // right
  r.lines.push_back(bLine(q[2], q[3], 0));  // rear
  return r;
}

TlayoutResult pileLayout(const TpileLayout& piles, const tPointBear& placement, double angle,
                         const std::vector<std::string>& memoLines) {
  if (!drawingNameOk(piles.prefix)) return failed("桩号前缀中不能有逗号或换行：" + piles.prefix);
  if (!drawingNameOk(piles.font.name)) return failed("桩号字体名中不能有逗号");
  if (!(std::isfinite(piles.diameter) && piles.diameter > 0)) return failed("桩直径须为正数");
  if (!placementOk(placement, angle)) return failed("桩基位置不是有效的数值");
  const double yAxis = placement.b + angle;  // forward
  const double xAxis = yAxis - kPi / 2;      // left of the line
  const coor_2 c{placement.x, placement.y};
  TlayoutResult r;
  for (std::size_t i = 0; i < memoLines.size(); ++i) {
    const std::string line = trim(replaceAll(memoLines[i], "，", ","));
    if (line.empty()) continue;
    TStrings f = splitAuto(line);
    for (std::string& s : f) s = trim(s);
    double x = 0, y = 0;
    const std::string where = "桩位第" + fmtNum(1, 0, static_cast<double>(i + 1)) + "行";
    if (f.size() < 3 || f[1].empty() || f[2].empty() || !tryTxtToFloat(f[1], x) ||
        !tryTxtToFloat(f[2], y) || !std::isfinite(x) || !std::isfinite(y))
      return failed(where + "缺少桩中心的x、y（序号，x，y），没有添加桩：" + memoLines[i]);
    if (!drawingNameOk(f[0])) return failed(where + "的序号中不能有逗号：" + memoLines[i]);
    const coor_2 p = along(along(c, xAxis, x), yAxis, y);
    r.points.push_back({piles.prefix + "-" + f[0], p.x, p.y});
  }
  for (const TlayoutPoint& p : r.points) r.lines.push_back(pointDef(p));
  for (const TlayoutPoint& p : r.points) {
    r.lines.push_back("P," + m4(p.x) + "," + m4(p.y) + ",0," + fmtNumTrim(piles.diameter) + "," +
                      colourText(piles.font.colour));
    r.lines.push_back(tLine(p, piles.font));
  }
  return r;
}

bool culvertSegments(Tculvert& c, std::string* why) {
  auto no = [why](const char* text) {
    if (why) *why = text;
    return false;
  };
  const double lens[] = {c.leftLen, c.rightLen, c.stdCastlen, c.dlmlen, c.leftCastlen};
  for (double v : lens)
    if (!std::isfinite(v) || v < 0) return no("涵洞的各项长度须为不小于0的数值");
  if (!(c.stdCastlen > 0)) return no("标准节段长度须大于0");
  double T = c.leftLen + c.rightLen;
  if (!(T > 0)) return no("涵洞轴线长度须大于0");
  if (T / c.stdCastlen > kMaxCulvertSegments) return no("涵洞节段太多，请检查标准节段长度");
  if (T > c.stdCastlen && !(c.leftCastlen > 0)) return no("端头节段长度须大于0");
  int sum = 0;
  while (T > c.stdCastlen) {
    T -= sum == 0 ? c.leftCastlen : c.stdCastlen;
    T -= c.dlmlen;
    ++sum;
    if (sum > kMaxCulvertSegments) return no("涵洞节段太多，请检查标准节段长度");
  }
  ++sum;
  if (!(T > 0)) return no("端头节段和伸缩缝已超过涵洞轴线长度，右端节段长度不大于0");
  c.castSum = sum;
  c.rightCastlen = T;
  return true;
}

bool culvertLabel(std::string_view chainage, long long& label) {
  std::size_t k = chainage.find_first_of("Kk");
  if (k == std::string_view::npos) return false;
  const std::string rest = trim(chainage.substr(k + 1));
  if (rest.empty()) return false;
  double value = 0;
  const std::size_t plus = rest.find('+');
  if (plus == std::string::npos) {
    if (!tryTxtToFloat(rest, value)) return false;
  } else {
    double km = 0, m = 0;
    if (!tryTxtToFloat(rest.substr(0, plus), km) || !tryTxtToFloat(rest.substr(plus + 1), m) ||
        trim(rest.substr(0, plus)).empty() || trim(rest.substr(plus + 1)).empty())
      return false;
    value = km * 1000.0 + (km < 0 ? -m : m);
  }
  if (!std::isfinite(value) || std::fabs(value) > 1e15) return false;
  label = static_cast<long long>(std::nearbyint(value));
  return true;
}

TlayoutResult culvertLayout(Tculvert& c, const tPointBear& centre) {
  long long label = 0;
  if (!culvertLabel(c.chainage, label)) return failed("中心里程不是有效的里程：" + c.chainage);
  if (!drawingNameOk(c.cornerPntnameFont.name)) return failed("角点字体名中不能有逗号");
  if (!std::isfinite(c.cvtwidth) || c.cvtwidth <= 0) return failed("洞身宽度须为正数");
  if (!std::isfinite(c.crossAngle) || !std::isfinite(c.centerBaseHeight) ||
      !std::isfinite(c.waterSlope) || !placementOk(centre, 0.0))
    return failed("涵洞的角度、标高或坡率不是有效的数值");
  std::string why;
  if (!culvertSegments(c, &why)) return failed(why);
  const double w = c.cvtwidth / 2;
  // A skewed portal runs parallel to the centre line: its corners, w beside the axis, lie
  // w·tan(crossAngle) along it from the axis point.
  if (c.skewPortal && !(std::cos(c.crossAngle) > 0.01))
    return failed("斜洞口的涵洞轴与线路法线的夹角须小于89度");
  c.skewlen = c.skewPortal ? std::tan(c.crossAngle) * w : 0.0;
  const double axis = centre.b + kPi / 2 + c.crossAngle;
  const coor_2 start = along({centre.x, centre.y}, axis, -c.leftLen);
  const double HL = c.centerBaseHeight - c.waterSlope * c.leftLen;
  const std::string L = std::to_string(label);
  auto at = [&](double a, double side, double hAt, const std::string& name) {
    const coor_2 p = along(along(start, axis, a), axis + kPi / 2, side);
    return TlayoutPoint{name, p.x, p.y, HL + hAt * c.waterSlope, true};
  };
  auto nText = [](int n) { return std::to_string(n); };

  TlayoutResult r;
  double t = 0.0;
  for (int i = 0; i < c.castSum; ++i) {
    const bool first = i == 0, last = i == c.castSum - 1;
    const double len = last ? c.rightCastlen : first ? c.leftCastlen : c.stdCastlen;
    const double te = t + len;
    const int ns = 2 * i + 1, ne = 2 * i + 2;
    const double hs = first ? -c.skewlen : t, he = last ? te - c.skewlen : te;
    std::vector<TlayoutPoint> seg = {
        at(first ? -c.skewlen : t, -w, hs, L + "-F" + nText(ns)),
        at(first ? c.skewlen : t, w, hs, L + "-B" + nText(ns)),
        at(last ? te + c.skewlen : te, w, he, L + "-B" + nText(ne)),
        at(last ? te - c.skewlen : te, -w, he, L + "-F" + nText(ne)),
    };
    if (c.axisPoints) {
      seg.push_back(at(t, 0, t, L + "-C" + nText(ns)));
      seg.push_back(at(te, 0, te, L + "-C" + nText(ne)));
    }
    for (const TlayoutPoint& p : seg)
      if (!finitePoint(p)) return failed("涵洞的点不是有效的数值");
    for (const TlayoutPoint& p : seg) r.lines.push_back(pointDef(p));
    for (const TlayoutPoint& p : seg) r.lines.push_back(tLine(p, c.cornerPntnameFont));
    for (int k = 0; k < 4; ++k)
      r.lines.push_back(bLine(seg[k], seg[(k + 1) % 4], c.cornerPntnameFont.colour));
    r.points.insert(r.points.end(), seg.begin(), seg.end());
    t = te + c.dlmlen;
  }
  return r;
}

}  // namespace kvt
