#include "gnss/gps_coords.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <map>
#include <utility>

#include "adjust/point_names.h"
#include "foundations/angles.h"
#include "foundations/numtext.h"
#include "table/table_exchange.h"

namespace kvt {

namespace {

std::string key(std::string_view s) { return foldPointName(trim(s)); }

std::string cellText(const Table& t, int row, std::string_view field) {
  return trim(valueToText(t.storedValue(row, t.fieldIndex(field))));
}
// The number of a stored cell; false when it is empty or not a finite number.
bool cellNum(const Table& t, int row, std::string_view field, double& out) {
  const Value& v = t.storedValue(row, t.fieldIndex(field));
  if (isNull(v)) return false;
  double x = 0;
  if (const double* d = std::get_if<double>(&v))
    x = *d;
  else if (const std::int64_t* i = std::get_if<std::int64_t>(&v))
    x = static_cast<double>(*i);
  else if (!tryTxtToFloat(valueToText(v), x) || trim(valueToText(v)).empty())
    return false;
  if (!std::isfinite(x)) return false;
  out = x;
  return true;
}
void setCell(Table& t, int row, std::string_view field, const Value& v) {
  t.setStoredValue(row, t.fieldIndex(field), v);
}

// The stored rows of a table by point name (the first row of a name).
std::map<std::string, int> rowsByName(const Table& t, std::string_view nameField) {
  std::map<std::string, int> m;
  for (int r = 0; r < t.storedRowCount(); ++r) {
    const std::string k = key(cellText(t, r, nameField));
    if (!k.empty()) m.emplace(k, r);
  }
  return m;
}

// The row of `name` in a result table, appended (num = its row number, the name) when missing.
int rowFor(Table& t, std::map<std::string, int>& rows, const std::string& name,
           std::string_view nameField) {
  const std::string k = key(name);
  if (const auto it = rows.find(k); it != rows.end()) return it->second;
  const int r = t.appendStoredRow({});
  if (t.hasField("num")) setCell(t, r, "num", static_cast<std::int64_t>(r + 1));
  setCell(t, r, nameField, name);
  rows.emplace(k, r);
  return r;
}

// Degrees as d.mmss with the seconds rounded to 1e-6″ and carried into minutes and degrees, so
// 30.5° is 30.3 (not 30.2959999…) and the value reads back within 1e-6″.
double degToDms(double deg) {
  if (!std::isfinite(deg)) return deg;
  const double sign = deg < 0 ? -1.0 : 1.0;
  double s = roundTo(6, std::abs(deg) * 3600.0);
  const double d = std::floor(s / 3600.0);
  s -= d * 3600.0;
  const double m = std::floor(s / 60.0);
  s -= m * 60.0;
  return sign * roundTo(10, d + m / 100.0 + s / 10000.0);
}
double radToDms(double rad) { return degToDms(rad * 180.0 / kPi); }

// A d.mmss value as the report writes it: up to 13 decimals, no trailing zeros.
std::string dmsText(double v) { return fmtNumAll(0, 13, v); }

void missingLine(std::vector<std::string>& report, const std::vector<std::string>& names,
                 const std::string& what) {
  if (names.empty()) return;
  std::string s = "以下" + std::to_string(names.size()) + "个点" + what + "，未转换：";
  for (std::size_t i = 0; i < names.size(); ++i) s += (i ? "," : "") + names[i];
  report.push_back(s);
}

}  // namespace

// ---------------------------------------------------------------- angle units

// d.mmss values are read with ten decimals of the packed value (1e-6″, 0.03 mm on the ground),
// so a conversion and its inverse return the coordinates well within 0.1 mm.

double TGPScoords::blhToRad(double v) const {
  switch (unit_) {
    case TblhUnit::dms: return dms2radC(v);
    case TblhUnit::deg: return v * kPi / 180.0;
    case TblhUnit::rad: break;
  }
  return v;
}

double TGPScoords::radToBlh(double v) const {
  switch (unit_) {
    case TblhUnit::dms: return radToDms(v);
    case TblhUnit::deg: return v * 180.0 / kPi;
    case TblhUnit::rad: break;
  }
  return v;
}

bool TGPScoords::convertBlh(TblhUnit to) {
  Table& t = dm_->ADO_BLH;
  Table::UpdateGuard guard(t);
  for (int r = 0; r < t.storedRowCount(); ++r)
    for (const char* f : {"B", "L"}) {
      double v = 0;
      if (!cellNum(t, r, f, v)) continue;
      double out = v;
      if (unit_ == TblhUnit::dms && to == TblhUnit::deg) out = dms2degC(v);
      if (unit_ == TblhUnit::deg && to == TblhUnit::dms) out = degToDms(v);
      if (unit_ == TblhUnit::deg && to == TblhUnit::rad) out = v * kPi / 180.0;
      if (unit_ == TblhUnit::rad && to == TblhUnit::deg) out = v * 180.0 / kPi;
      setCell(t, r, f, out);
    }
  unit_ = to;
  return true;
}

bool TGPScoords::toggleDmsDeg() {
  if (unit_ == TblhUnit::dms) return convertBlh(TblhUnit::deg);
  if (unit_ == TblhUnit::deg) return convertBlh(TblhUnit::dms);
  return false;
}

bool TGPScoords::toggleDegRad() {
  if (unit_ == TblhUnit::deg) return convertBlh(TblhUnit::rad);
  if (unit_ == TblhUnit::rad) return convertBlh(TblhUnit::deg);
  return false;
}

// ---------------------------------------------------------------- conversions

namespace {

// The project's ellipsoid after reading the projection; a problem with it goes to the report.
TEllipse projectEllipse(TGPSDM& dm, TcoordResult& res) {
  dm.readProjection(true);
  std::string problem;
  const TEllipse el = dm.projectEllipse(&problem);
  if (!problem.empty()) res.report.push_back(problem);
  return el;
}

// The table a conversion writes to: the row of a name (by `key`) is found or appended.
struct TconversionTarget {
  Table& table;
  const char* key;
  std::map<std::string, int> rows;
  TconversionTarget(Table& t, const char* k) : table(t), key(k), rows(rowsByName(t, k)) {}
  void write(const std::string& name, std::initializer_list<std::pair<const char*, double>> cells) {
    const int r = rowFor(table, rows, name, key);
    for (const auto& [field, v] : cells) setCell(table, r, field, v);
  }
};

// One table-to-table conversion: every named row of `from` whose `fields` all read as numbers
// goes to `convert` with those numbers; the names of the others are reported after
// `missingText`.
template <class Convert>
void convertRows(TcoordResult& res, const Table& from, std::initializer_list<const char*> fields,
                 const char* missingText, Convert&& convert) {
  std::vector<std::string> missing;
  std::vector<double> v(fields.size());
  for (int r = 0; r < from.storedRowCount(); ++r) {
    const std::string name = cellText(from, r, "pntName");
    if (name.empty()) continue;
    const bool all = std::ranges::all_of(fields, [&, i = std::size_t{0}](const char* f) mutable {
      return cellNum(from, r, f, v[i++]);
    });
    if (!all) {
      missing.push_back(name);
      continue;
    }
    convert(name, v);
    ++res.rows;
  }
  missingLine(res.report, missing, missingText);
  res.ok = true;
}

}  // namespace

TcoordResult TGPScoords::xyzToBlh() {
  TcoordResult res;
  const TEllipse el = projectEllipse(*dm_, res);
  const TEllipse wgs;
  TconversionTarget blh(dm_->ADO_BLH, "pntName"), w84(dm_->mt_wgs84BLH, "name");
  Table::UpdateGuard g1(blh.table), g2(w84.table);
  convertRows(res, dm_->ADO_XYZ, {"X", "Y", "Z"}, "缺少X、Y、Z坐标",
              [&](const std::string& name, const std::vector<double>& v) {
                const coor_3 X{v[0], v[1], v[2]};
                const coor_3 b = el.XYZ2BLH(X);
                blh.write(name, {{"B", radToBlh(b.x)}, {"L", radToBlh(b.y)}, {"H", b.z}});
                const coor_3 w = wgs.XYZ2BLH(X);
                w84.write(name, {{"B", radToDms(w.x)}, {"L", radToDms(w.y)}, {"H", w.z}});
              });
  return res;
}

TcoordResult TGPScoords::blhToXyz() {
  TcoordResult res;
  const TEllipse el = projectEllipse(*dm_, res);
  TconversionTarget xyz(dm_->ADO_XYZ, "pntName");
  Table::UpdateGuard guard(xyz.table);
  convertRows(res, dm_->ADO_BLH, {"B", "L", "H"}, "缺少B、L、H",
              [&](const std::string& name, const std::vector<double>& v) {
                const coor_3 X = el.BLH2XYZ({blhToRad(v[0]), blhToRad(v[1]), v[2]});
                xyz.write(name, {{"X", X.x}, {"Y", X.y}, {"Z", X.z}});
              });
  return res;
}

TcoordResult TGPScoords::blhToGauss() {
  TcoordResult res;
  const TEllipse el = projectEllipse(*dm_, res);
  const double Lo = dm_->centerLongitude, Y0 = dm_->gridY0;
  TconversionTarget gxy(dm_->ado_gxy, "pntName");
  Table::UpdateGuard guard(gxy.table);
  convertRows(res, dm_->ADO_BLH, {"B", "L"}, "缺少B、L",
              [&](const std::string& name, const std::vector<double>& v) {
                const coor_2 xy = el.BL2xy({blhToRad(v[0]), blhToRad(v[1])}, Lo, Y0);
                gxy.write(name, {{"x", xy.x}, {"y", xy.y}});
              });
  return res;
}

TcoordResult TGPScoords::gaussToBlh() {
  TcoordResult res;
  const TEllipse el = projectEllipse(*dm_, res);
  const double Lo = dm_->centerLongitude, Y0 = dm_->gridY0;
  TconversionTarget blh(dm_->ADO_BLH, "pntName");
  Table::UpdateGuard guard(blh.table);
  convertRows(res, dm_->ado_gxy, {"x", "y"}, "缺少x、y",
              [&](const std::string& name, const std::vector<double>& v) {
                const coor_2 b = el.xy2BL({v[0], v[1]}, Lo, Y0);
                blh.write(name, {{"B", radToBlh(b.x)}, {"L", radToBlh(b.y)}});
              });
  return res;
}

// ---------------------------------------------------------------- zone change

TcoordResult TGPScoords::changeZone(std::string_view meridianText, std::string_view heightText) {
  TcoordResult res;
  double L = 0, H = 0;
  if (trim(meridianText).empty() || !tryTxtToFloat(meridianText, L)) {
    res.report.push_back("换带：请在“中央经线(dms)”中填写新的中央子午线经度(d.mmss)。");
    return res;
  }
  if (trim(heightText).empty() || !tryTxtToFloat(heightText, H)) {
    res.report.push_back("换带：请在“投影大地高(m)”中填写新的投影面大地高(m)。");
    return res;
  }
  return changeZone(L, H);
}

namespace {

// A grid point carried to geocentric coordinates.
struct TzonePoint {
  std::string name;
  coor_3 X;
};

// The grid points with their heights (from the geodetic table) as geocentric coordinates
// through the old zone (ellipsoid el, meridian Lo, false easting Y0). Returns the names of the
// grid points without a height; then `pts` is not complete.
std::vector<std::string> zonePoints(const Table& gxy, const Table& blh, const TEllipse& el,
                                    double Lo, double Y0, std::vector<TzonePoint>& pts) {
  std::vector<std::string> noHeight;
  const std::map<std::string, int> blhRows = rowsByName(blh, "pntName");
  for (int r = 0; r < gxy.storedRowCount(); ++r) {
    const std::string name = cellText(gxy, r, "pntName");
    coor_2 xy;
    if (name.empty() || !cellNum(gxy, r, "x", xy.x) || !cellNum(gxy, r, "y", xy.y)) continue;
    double h = 0;
    const auto it = blhRows.find(key(name));
    if (it == blhRows.end() || !cellNum(blh, it->second, "H", h)) {
      noHeight.push_back(name);
      continue;
    }
    const coor_2 b = el.xy2BL(xy, Lo, Y0);
    pts.push_back({name, el.BLH2XYZ({b.x, b.y, h})});
  }
  return noHeight;
}

// The new meridian and projection height into the grid record (made when there is none).
// Returns the old meridian's text as the record held it (a computed meridian as computed).
std::string setZoneRecord(TGPSDM& dm, double oldLo, double newMeridianDms, double newHeight) {
  int g = dm.paramRow(kParamGrid);
  std::string oldLText = dmsText(radToDms(oldLo));
  if (g >= 0 && !cellText(dm.ADO_knwnpnt, g, "X").empty())
    oldLText = cellText(dm.ADO_knwnpnt, g, "X");
  if (g < 0) {
    g = dm.ADO_knwnpnt.appendStoredRow({});
    setCell(dm.ADO_knwnpnt, g, "descr", std::string(kParamGrid));
    setCell(dm.ADO_knwnpnt, g, "pName", std::string("独立坐标系"));
  }
  setCell(dm.ADO_knwnpnt, g, "X", newMeridianDms);
  setCell(dm.ADO_knwnpnt, g, "Y", newHeight);
  return oldLText;
}

// The geodetic and grid tables from every geocentric point in the zone (el, Lo, Y0), latitude
// and longitude written as toBlh gives them from radians; returns the number of points.
int zoneTables(const Table& xyz, Table& blh, Table& grid, const TEllipse& el, double Lo, double Y0,
               const auto& toBlh) {
  int rows = 0;
  Table::UpdateGuard g1(blh), g2(grid);
  std::map<std::string, int> bRows = rowsByName(blh, "pntName");
  std::map<std::string, int> gRows = rowsByName(grid, "pntName");
  for (int r = 0; r < xyz.storedRowCount(); ++r) {
    const std::string name = cellText(xyz, r, "pntName");
    coor_3 X;
    if (name.empty() || !cellNum(xyz, r, "X", X.x) || !cellNum(xyz, r, "Y", X.y) ||
        !cellNum(xyz, r, "Z", X.z))
      continue;
    const coor_3 b = el.XYZ2BLH(X);
    const int br = rowFor(blh, bRows, name, "pntName");
    setCell(blh, br, "B", toBlh(b.x));
    setCell(blh, br, "L", toBlh(b.y));
    setCell(blh, br, "H", b.z);
    const coor_2 xy = el.BL2xy({b.x, b.y}, Lo, Y0);
    const int gr = rowFor(grid, gRows, name, "pntName");
    setCell(grid, gr, "x", xy.x);
    setCell(grid, gr, "y", xy.y);
    ++rows;
  }
  return rows;
}

}  // namespace

TcoordResult TGPScoords::changeZone(double newMeridianDms, double newHeight) {
  TcoordResult res;
  if (!std::isfinite(newMeridianDms) || newMeridianDms < -180.0 || newMeridianDms > 360.0) {
    res.report.push_back("换带：中央子午线经度应在-180至360度之间，未换带。");
    return res;
  }
  if (!std::isfinite(newHeight)) {
    res.report.push_back("换带：投影面大地高不是有效数值，未换带。");
    return res;
  }
  dm_->readProjection(true);
  std::string problem;
  const TEllipse oldEl = dm_->projectEllipse(&problem);
  if (!problem.empty()) res.report.push_back(problem);
  const double oldLo = dm_->centerLongitude, oldH = dm_->gridHeight0, Y0 = dm_->gridY0;
  // The grid points with their heights, in memory first: nothing changes when one cannot go.
  std::vector<TzonePoint> pts;
  const std::vector<std::string> noHeight =
      zonePoints(dm_->ado_gxy, dm_->ADO_BLH, oldEl, oldLo, Y0, pts);
  if (!noHeight.empty()) {
    std::string s = "换带：以下点在大地坐标表中没有大地高H，未换带：";
    for (std::size_t i = 0; i < noHeight.size(); ++i) s += (i ? "," : "") + noHeight[i];
    res.report.push_back(s);
    return res;
  }
  // The geocentric table from the grid (through the old zone's geodetic coordinates).
  {
    Table& xyz = dm_->ADO_XYZ;
    Table::UpdateGuard guard(xyz);
    std::map<std::string, int> rows = rowsByName(xyz, "pntName");
    for (const TzonePoint& p : pts) {
      const int r = rowFor(xyz, rows, p.name, "pntName");
      setCell(xyz, r, "X", p.X.x);
      setCell(xyz, r, "Y", p.X.y);
      setCell(xyz, r, "Z", p.X.z);
    }
  }
  const std::string oldLText = setZoneRecord(*dm_, oldLo, newMeridianDms, newHeight);
  const std::string oldHText = fmtNumTrim(oldH);
  // The geodetic and grid tables in the new zone, from every geocentric point.
  dm_->readProjection(true);
  res.rows =
      zoneTables(dm_->ADO_XYZ, dm_->ADO_BLH, dm_->ado_gxy, dm_->projectEllipse(),
                 dm_->centerLongitude, dm_->gridY0, [this](double v) { return radToBlh(v); });
  res.report.push_back(kZoneDoneOld + oldLText + kZoneHeight + oldHText);
  res.report.push_back(kZoneNewHead);
  res.report.push_back(kZoneNewMeridian + dmsText(newMeridianDms) + kZoneHeight +
                       fmtNumTrim(newHeight) + ".");
  res.ok = true;
  return res;
}

// ---------------------------------------------------------------- grid pages

int queryPoint(const Table& grid, std::string_view text) {
  const std::string k = foldPointName(trim(text));
  const int f = grid.fieldIndex("pntName");
  if (k.empty() || f < 0) return -1;
  for (int r = 0; r < grid.rowCount(); ++r)
    if (foldPointName(grid.cellText(r, f)).find(k) != std::string::npos) return r;
  return -1;
}

std::string copyGridPoints(const Table& grid, const std::vector<std::string>& nameLines) {
  return kvt::copyNamedRows(nameLines, {"pntName", "x", "y"}, grid);
}

std::string copyGridTable(const Table& grid) {
  return kvt::exportToClipboard(grid, "pntname,x,y", ",");
}

// ---------------------------------------------------------------- re-survey page

int copyToCompare(Table& compare, const Table& grid) {
  Table::UpdateGuard guard(compare);
  std::map<std::string, int> rows = rowsByName(compare, "name");
  int n = 0;
  for (int r = 0; r < grid.storedRowCount(); ++r) {
    const std::string name = cellText(grid, r, "pntName");
    coor_2 xy;
    if (name.empty() || !cellNum(grid, r, "x", xy.x) || !cellNum(grid, r, "y", xy.y)) continue;
    const int c = rowFor(compare, rows, name, "name");
    setCell(compare, c, "name", name);
    setCell(compare, c, "XF", xy.x);
    setCell(compare, c, "YF", xy.y);
    ++n;
  }
  return n;
}

int cleanCompare(Table& compare) {
  auto empty = [&](int r, const char* f) { return cellText(compare, r, f).empty(); };
  std::vector<int> gone;
  for (int r = compare.storedRowCount() - 1; r >= 0; --r)
    if ((empty(r, "XD") && empty(r, "YD")) || (empty(r, "XF") && empty(r, "YF"))) gone.push_back(r);
  if (gone.empty()) return 0;
  // Rebuilt without them (whatever the filter and the sort), values kept exactly.
  Table kept = compare.cloneStructure();
  std::size_t g = gone.size();
  for (int r = 0; r < compare.storedRowCount(); ++r) {
    if (g > 0 && gone[g - 1] == r) {
      --g;
      continue;
    }
    std::vector<Value> v;
    for (int f = 0; f < compare.fieldCount(); ++f) v.push_back(compare.storedValue(r, f));
    kept.appendStoredRow(v);
  }
  compare.assign(kept);
  return static_cast<int>(gone.size());
}

int markStable(Table& compare, bool on) {
  Table::UpdateGuard guard(compare);
  int n = 0;
  for (int r = 0; r < compare.storedRowCount(); ++r) {
    if (cellText(compare, r, "XD").empty()) continue;
    setCell(compare, r, "pf", on);
    ++n;
  }
  return n;
}

}  // namespace kvt
