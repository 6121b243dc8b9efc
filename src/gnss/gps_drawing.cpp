/*
 * Builds the network figure of a GNSS project (named points with geodetic or plane coordinates, a
 * known flag, optional error columns, and the distinct baselines between them as pairs of point
 * indices) and turns it into screen map lines or a drawing. gpsFigureFromTable reads the points
 * from a result table. gpsFigureFromRun takes them from the last 3D or 2D run, or else carries the
 * baselines from the fixed geocentric points. Both fill the points before calling addLines,
 * because lines are stored as indices into the points. gpsCadMapData keeps those indices in the
 * same order as pntname and coor, which gpsCadDrawing then reads.
 */
#include "gnss/gps_drawing.h"

#include <cmath>
#include <cstddef>
#include <map>
#include <set>

#include "adjust/point_names.h"
#include "foundations/angles.h"
#include "foundations/numtext.h"
#include "gnss/gps_dm.h"
#include "gnss/gps_runs.h"
#include "graphics/line_types.h"

namespace kvt {

namespace {

// The lookup key for every point name in this file: trimmed, then folded by the project's point
// name rule, so " a1" and "A1" find the same point.
std::string key(std::string_view s) { return foldPointName(trim(s)); }

// A field the table lacks reads as an empty cell.
std::string cellText(const Table& t, int row, std::string_view field) {
  const int f = t.fieldIndex(field);
  if (f < 0) return {};
  return trim(valueToText(t.storedValue(row, f)));
}

// Null cells, missing fields, non-finite doubles and text that does not parse all give nullopt.
// Integers are widened, and any other value goes through its text, so a text cell " 12.5 " gives
// 12.5.
std::optional<double> cellNum(const Table& t, int row, std::string_view field) {
  const int f = t.fieldIndex(field);
  if (f < 0) return std::nullopt;
  const Value& v = t.storedValue(row, f);
  if (isNull(v)) return std::nullopt;
  if (const double* d = std::get_if<double>(&v)) {
    if (std::isfinite(*d)) return *d;
    return std::nullopt;
  }
  if (const std::int64_t* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
  double out = 0;
  const std::string s = trim(valueToText(v));
  if (!s.empty() && tryTxtToFloat(s, out) && std::isfinite(out)) return out;
  return std::nullopt;
}

// The names of the project's fixed points (3D: geocentric records, 2D: grid records).
std::set<std::string> knownNames(const TGPSDM& dm, bool threeD, bool twoD) {
  std::set<std::string> out;
  for (int r = 0; r < dm.ADO_knwnpnt.storedRowCount(); ++r) {
    // descr is compared as trimmed exact text, not folded like point names.
    const std::string d = cellText(dm.ADO_knwnpnt, r, "descr");
    if ((threeD && d == kFixed3D) || (twoD && d == kFixed2D))
      out.insert(key(cellText(dm.ADO_knwnpnt, r, "pName")));
  }
  return out;
}

// The distinct pairs of baseline ends of the table that are both among the points.
void addLines(const Table& t, TGPSfigure& f) {
  // emplace keeps the first entry, so when two points share a key every line goes to the first of
  // them.
  std::map<std::string, int> index;
  for (std::size_t i = 0; i < f.points.size(); ++i)
    index.emplace(key(f.points[i].name), static_cast<int>(i));
  std::set<std::pair<int, int>> seen;
  for (int r = 0; r < t.storedRowCount(); ++r) {
    const auto a = index.find(key(cellText(t, r, "this")));
    const auto b = index.find(key(cellText(t, r, "that")));
    // Baselines with an end that is not a figure point, or with both ends on the same point, add
    // no line.
    if (a == index.end() || b == index.end() || a->second == b->second) continue;
    // The pair is stored as (smaller, larger), so A–B and B–A count once; the line keeps the
    // direction of the first baseline seen.
    const std::pair<int, int> k{std::min(a->second, b->second), std::max(a->second, b->second)};
    if (!seen.insert(k).second) continue;
    f.lines.emplace_back(a->second, b->second);
  }
}

// ado_vct2d is used only when ADO_vct has no rows at all.
const Table& baselineTable(const TGPSDM& dm) {
  return dm.ADO_vct.storedRowCount() > 0 ? dm.ADO_vct : dm.ado_vct2d;
}

// Geocentric coordinates of the points reached by carrying the baselines of ADO_vct from the
// known geocentric points or, without any, from the first baseline's start at the fallback
// position. Each baseline is looked at a bounded number of times (once per sweep, at most one
// sweep per point).
std::vector<std::pair<std::string, coor_3>> carriedXYZ(const TGPSDM& dm,
                                                       std::set<std::string>& known) {
  std::vector<std::pair<std::string, coor_3>> pts;
  std::map<std::string, std::size_t> index;
  known.clear();
  for (int r = 0; r < dm.ADO_knwnpnt.storedRowCount(); ++r) {
    if (cellText(dm.ADO_knwnpnt, r, "descr") != kFixed3D) continue;
    const std::string name = cellText(dm.ADO_knwnpnt, r, "pName");
    const auto X = cellNum(dm.ADO_knwnpnt, r, "X"), Y = cellNum(dm.ADO_knwnpnt, r, "Y"),
               Z = cellNum(dm.ADO_knwnpnt, r, "Z");
    // Records without a name or with a missing coordinate are skipped, and the first record of a
    // repeated name wins.
    if (name.empty() || !X || !Y || !Z || index.count(key(name))) continue;
    index[key(name)] = pts.size();
    pts.push_back({name, {*X, *Y, *Z}});
    known.insert(key(name));
  }
  const Table& v = dm.ADO_vct;
  struct Tb {
    std::string a, b;
    coor_3 d;
  };
  std::vector<Tb> bs;
  for (int r = 0; r < v.storedRowCount(); ++r) {
    const auto dx = cellNum(v, r, "DX"), dy = cellNum(v, r, "DY"), dz = cellNum(v, r, "DZ");
    const std::string a = cellText(v, r, "this"), b = cellText(v, r, "that");
    if (!dx || !dy || !dz || a.empty() || b.empty()) continue;
    bs.push_back({a, b, {*dx, *dy, *dz}});
  }
  // Nothing reaches a network whose known points are on none of its baselines: start it at
  // the fallback position then.
  bool anchored = false;
  for (const Tb& b : bs)
    if (index.count(key(b.a)) || index.count(key(b.b))) anchored = true;
  // With no baselines nothing is placed. When some baselines touch a known point, parts of the
  // network that touch none get no coordinates.
  if (!anchored && !bs.empty()) {
    index[key(bs.front().a)] = pts.size();
    pts.push_back({bs.front().a, {kGpsFallbackXYZ[0], kGpsFallbackXYZ[1], kGpsFallbackXYZ[2]}});
  }
  // Example with bs = [B–C, A–B] and A known: sweep 1 skips B–C and places B = A + d. Sweep 2
  // places C = B + d. Sweep 3 adds nothing and the loop stops.
  const std::size_t sweeps = bs.size() + 1;
  for (std::size_t sweep = 0; sweep < sweeps; ++sweep) {
    bool added = false;
    for (const Tb& b : bs) {
      const auto ia = index.find(key(b.a)), ib = index.find(key(b.b));
      // Only a baseline with exactly one placed end is used: that = this + d, or this = that − d.
      // A baseline whose ends are both placed neither checks nor moves them.
      if (ia != index.end() && ib == index.end()) {
        const coor_3 p = pts[ia->second].second;
        index[key(b.b)] = pts.size();
        pts.push_back({b.b, {p.x + b.d.x, p.y + b.d.y, p.z + b.d.z}});
        added = true;
      } else if (ia == index.end() && ib != index.end()) {
        const coor_3 p = pts[ib->second].second;
        index[key(b.a)] = pts.size();
        pts.push_back({b.a, {p.x - b.d.x, p.y - b.d.y, p.z - b.d.z}});
        added = true;
      }
    }
    if (!added) break;
  }
  return pts;
}

// Summing sines and cosines averages across ±180°: 179° and −179° give 180°, not 0. An empty list
// gives atan2(0, 0) = 0.
double meanLongitude(const TEllipse& e, const std::vector<coor_3>& xyz) {
  double s = 0, c = 0;
  for (const coor_3& p : xyz) {
    const double L = e.XYZ2BLH(p).y;
    s += std::sin(L);
    c += std::cos(L);
  }
  return std::atan2(s, c);
}

// Geocentric points into the figure's coordinates.
void placeXYZ(const TGPSDM& dm, const std::vector<std::string>& names,
              const std::vector<coor_3>& xyz, const std::set<std::string>& known, TGPSdrawData data,
              TGPSfigure& f) {
  const TEllipse e = dm.projectEllipse();
  // A zero central meridian in the projection state stands for "not set", and the points' mean
  // longitude is used instead.
  const double L0 = dm.centerLongitude != 0 ? dm.centerLongitude : meanLongitude(e, xyz);
  for (std::size_t i = 0; i < names.size() && i < xyz.size(); ++i) {
    TGPSdrawPoint p;
    p.name = names[i];
    p.known = known.count(key(names[i])) > 0;
    // For geodetic data x is the latitude and y the longitude, both in degrees. Otherwise the grid
    // coordinates use the east constant gridY0.
    if (data == TGPSdrawData::geodetic) {
      const coor_3 blh = e.XYZ2BLH(xyz[i]);
      p.x = blh.x * 180 / kPi;
      p.y = blh.y * 180 / kPi;
    } else {
      const coor_2 g = e.XYZ2xy(xyz[i], L0, dm.gridY0);
      p.x = g.x;
      p.y = g.y;
    }
    // Points with non-finite coordinates are dropped. addLines indexes f.points, so the dropped
    // points simply get no lines.
    if (std::isfinite(p.x) && std::isfinite(p.y)) f.points.push_back(p);
  }
}

// Degrees are written with 9 decimals and metres with 4.
std::string coordText(TGPSdrawData data, double v) {
  return data == TGPSdrawData::geodetic ? fmtNum(20, 9, v) : fmtNum(20, 4, v);
}

}  // namespace

// netmethod 1 selects the independent grid (ADO_cxy); any other value selects Gauss (ado_gxy).
TGPSdrawData drawDataOfNetMethod(int netmethod) {
  return netmethod == 1 ? TGPSdrawData::independent : TGPSdrawData::gauss;
}

TGPSfigure gpsFigureFromTable(const TGPSDM& dm, TGPSdrawData data) {
  TGPSfigure f;
  f.data = data;
  const bool geo = data == TGPSdrawData::geodetic;
  // ADO_BLH holds B and L in d.mmss, which are converted to degrees below. The grid tables are
  // used as they are.
  const Table& t = geo ? dm.ADO_BLH : data == TGPSdrawData::gauss ? dm.ado_gxy : dm.ADO_cxy;
  const std::set<std::string> known = knownNames(dm, true, true);
  const char* xs = geo ? "B" : "x";
  const char* ys = geo ? "L" : "y";
  const char* errs[6] = {"Mx", "My", "Mp", "E", "F", "T"};
  // The six error columns are read only when the table has Mx, and each of them may be empty on
  // its own.
  const bool hasErrors = t.hasField("Mx");
  for (int r = 0; r < t.storedRowCount(); ++r) {
    const auto x = cellNum(t, r, xs), y = cellNum(t, r, ys);
    const std::string name = cellText(t, r, "pntName");
    if (!x || !y || name.empty()) continue;
    TGPSdrawPoint p;
    // num is the stored row + 1, so skipped rows leave gaps in the numbering.
    p.num = r + 1;
    p.name = name;
    p.x = geo ? dms2deg(*x) : *x;
    p.y = geo ? dms2deg(*y) : *y;
    p.known = known.count(key(name)) > 0;
    if (hasErrors) {
      p.errors.emplace();
      for (int k = 0; k < 6; ++k) (*p.errors)[static_cast<std::size_t>(k)] = cellNum(t, r, errs[k]);
    }
    f.points.push_back(p);
  }
  addLines(baselineTable(dm), f);
  return f;
}

TGPSfigure gpsFigureFromRun(const TGPSDM& dm, const TGPSRuns& runs, TGPSdrawData data) {
  TGPSfigure f;
  f.data = data;
  // The last 3D run is used when it produced coordinates, then the last 2D run, and otherwise
  // positions carried through ADO_vct.
  if (runs.lastRun == 3 && !runs.GPS3dXYZ.empty()) {
    std::set<std::string> known;
    for (const std::string& n : runs.GPS3dknwnPnts) known.insert(key(n));
    placeXYZ(dm, runs.GPS3Dpnts, runs.GPS3dXYZ, known, data, f);
    addLines(dm.ADO_vct, f);
    return f;
  }
  if (runs.lastRun == 2 && !runs.GPS2dXY.empty()) {
    const TEllipse e = dm.projectEllipse();
    for (std::size_t i = 0; i < runs.GPS2dpnts.size() && i < runs.GPS2dXY.size(); ++i) {
      TGPSdrawPoint p;
      p.name = runs.GPS2dpnts[i];
      for (const std::string& n : runs.gps2dknwnpnts)
        if (key(n) == key(p.name)) p.known = true;
      const coor_2 g = runs.GPS2dXY[i];
      if (data == TGPSdrawData::geodetic) {
        // Unlike placeXYZ, this path uses centerLongitude as it stands, even when it is zero.
        const coor_2 bl = e.xy2BL(g, dm.centerLongitude, dm.gridY0);
        p.x = bl.x * 180 / kPi;
        p.y = bl.y * 180 / kPi;
      } else {
        p.x = g.x;
        p.y = g.y;
      }
      if (std::isfinite(p.x) && std::isfinite(p.y)) f.points.push_back(p);
    }
    addLines(baselineTable(dm), f);
    return f;
  }
  std::set<std::string> known;
  const auto pts = carriedXYZ(dm, known);
  std::vector<std::string> names;
  std::vector<coor_3> xyz;
  for (const auto& [n, p] : pts) {
    names.push_back(n);
    xyz.push_back(p);
  }
  placeXYZ(dm, names, xyz, known, data, f);
  addLines(dm.ADO_vct, f);
  return f;
}

// The output holds one "num,name,x,y[,errors]" line per point, with num falling back to the
// position + 1. After those come the PN and TN lines, and then a "BN,a,b,colour" line per
// baseline.
std::vector<std::string> gpsScreenMapLines(const TGPSfigure& f, const TGPSscreenOptions& o) {
  const TGPSdrawData data = f.data;
  std::vector<std::string> out;
  for (std::size_t i = 0; i < f.points.size(); ++i) {
    const TGPSdrawPoint& p = f.points[i];
    std::string l = std::to_string(p.num > 0 ? p.num : static_cast<int>(i) + 1) + "," + p.name +
                    "," + coordText(data, p.x) + "," + coordText(data, p.y);
    if (o.errors && p.errors)
      for (const std::optional<double>& v : *p.errors) l += "," + (v ? fmtNumTrim(*v) : "");
    out.push_back(l);
  }
  const std::string ns = fmtNumTrim(o.nameSize), ps = fmtNumTrim(o.pointSize);
  // Runs in reverse point order and stops at once on an empty figure. Known points get symbol T,
  // the others R.
  for (std::size_t i = f.points.size(); i-- > 0;) {
    const TGPSdrawPoint& p = f.points[i];
    if (o.symbols)
      out.push_back("PN," + p.name + (p.known ? ",T," : ",R,") + ps + "," +
                    std::to_string(p.known ? o.knownColour : o.pointColour));
    if (o.names) out.push_back("TN," + p.name + "," + ns + "," + std::to_string(o.nameColour));
  }
  if (o.lines)
    for (const auto& [a, b] : f.lines)
      out.push_back("BN," + f.points[static_cast<std::size_t>(a)].name + "," +
                    f.points[static_cast<std::size_t>(b)].name + "," +
                    std::to_string(o.lineColour));
  return out;
}

std::string gpsMapTitle(const std::string& projectPath) {
  const auto cut = projectPath.find_last_of("/\\");
  // The title is kGpsMapTitle followed by the file name after the last '/' or '\'.
  return std::string(kGpsMapTitle) +
         (cut == std::string::npos ? projectPath : projectPath.substr(cut + 1));
}

cadMapData gpsCadMapData(const TGPSfigure& f, cadMapData options) {
  // Only the names, coordinates and lines are replaced; every other drawing option passed in is
  // kept.
  options.pntname.clear();
  options.coor.clear();
  for (const TGPSdrawPoint& p : f.points) {
    options.pntname.push_back(p.name);
    options.coor.push_back({p.x, p.y});
  }
  options.lines = f.lines;
  return options;
}

TDxfDrawing gpsCadDrawing(const cadMapData& d, const std::vector<std::string>* lineTypeFile) {
  TDxfDrawing dw;
  const auto& builtin = builtinLineTypes();
  // A line type index outside the built-in list falls back to 0.
  const int lt = d.lineType >= 0 && d.lineType < static_cast<int>(builtin.size()) ? d.lineType : 0;
  const std::string ltName = drawingLineTypeName(builtin[static_cast<std::size_t>(lt)].windowName);
  // "Continuous" always comes first, taken from the line type file when that file has it and from
  // the built-in record otherwise. The chosen type follows unless it is "Continuous" itself.
  if (auto rec = lineTypeRecord("Continuous", lineTypeFile))
    dw.ltypes.push_back(*rec);
  else if (auto b = lineTypeRecord("Continuous"))
    dw.ltypes.push_back(*b);
  if (ltName != "Continuous") {
    if (auto rec = lineTypeRecord(ltName, lineTypeFile))
      dw.ltypes.push_back(*rec);
    else if (auto b = lineTypeRecord(ltName))
      dw.ltypes.push_back(*b);
  }
  std::string layer = "0";
  dw.layers.push_back({"0", 7, "Continuous"});
  // Layer "0" is always present. A second layer is made only for a non-blank name other than "0",
  // and a colour outside 1..255 becomes 0.
  if (d.newlayer && !trim(d.newLayerName).empty() && trim(d.newLayerName) != "0") {
    layer = trim(d.newLayerName);
    const int colour = d.lineColor >= 1 && d.lineColor <= 255 ? d.lineColor : 0;
    dw.layers.push_back({layer, colour, ltName});
  }
  const std::size_t n = std::min(d.pntname.size(), d.coor.size());
  std::set<std::string> drawnLines, writtenNames;
  // When nameCorner is 1 the name is placed h below the point, otherwise h above it, and in both
  // cases h to the right.
  const double r = d.pntsize, h = d.nameSize, up = d.nameCorner == 1 ? -h : h;
  // Drawing X is taken from the figure's y and drawing Y from its x.
  auto at = [&](std::size_t i) { return TDxfPoint{d.coor[i].y, d.coor[i].x}; };
  auto pointAndName = [&](std::size_t i) {
    const std::string& name = d.pntname[i];
    // Each name is drawn once, and only for points that end a valid line, so a point with no line
    // does not appear.
    if (writtenNames.count(name)) return;
    const TDxfPoint p = at(i);
    if (d.pntType == 0) dw.addArc(layer, p, r, 0, 360, std::nullopt);
    dw.addText(layer, {p.X + h, p.Y + up}, h, name, 0, std::nullopt);
    writtenNames.insert(name);
  };
  for (const auto& [ia, ib] : d.lines) {
    if (ia < 0 || ib < 0 || static_cast<std::size_t>(ia) >= n || static_cast<std::size_t>(ib) >= n)
      continue;
    const std::size_t i = static_cast<std::size_t>(ia), j = static_cast<std::size_t>(ib);
    if (d.drawLine) {
      // The name pair is checked in both orders, so a repeated or reversed baseline is drawn once.
      const std::string ij = d.pntname[i] + "-" + d.pntname[j];
      const std::string ji = d.pntname[j] + "-" + d.pntname[i];
      if (!drawnLines.count(ij) && !drawnLines.count(ji)) {
        dw.addLine(layer, at(i), at(j), std::nullopt);
        drawnLines.insert(ij);
      }
    }
    if (d.drawPnt) {
      pointAndName(i);
      pointAndName(j);
    }
  }
  // The view is fitted only after every entity has been added.
  dw.fitView();
  return dw;
}

}  // namespace kvt
