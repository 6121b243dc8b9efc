/*
 * Builds the tables of a GNSS network project and keeps its baselines and parameter records. The
 * `make…Table` functions fix each table's fields, the grade and ellipsoid helpers turn the
 * parameter records into precisions and ellipsoids, and `TGPSDM` loads, edits, exchanges and
 * exports the baseline rows. Point names, sessions and baseline keys are compared through one
 * trimmed, folded key. Commands that reduce baselines need `readProjection` to have set the
 * central meridian, projection height, Y constant and mean latitude before `projectEllipse` is
 * called. Project files carry the tables of `projectTables` in that list's order, followed by the
 * settings and project info texts, so saving and opening must use the same list.
 */
#include "gnss/gps_dm.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>

#include "adjust/point_names.h"
#include "deform/deform_table.h"
#include "foundations/files.h"
#include "foundations/angles.h"
#include "foundations/numtext.h"
#include "foundations/text_file.h"
#include "foundations/utf8.h"
#include "gnss/gps_vector.h"
#include "storage/file_io.h"
#include "storage/project_file.h"

namespace kvt {

namespace {

// Short wrappers that keep the table layouts below compact; the label defaults to empty.
Field realF(const char* n, const char* label = "") { return realField(n, label); }
Field textF(const char* n, int size, const char* label = "") { return stringField(n, size, label); }

// The comparison key of a name: trimmed, then folded by foldPointName, so names that differ only
// in surrounding blanks or in what foldPointName folds share one key.
std::string key(std::string_view s) { return foldPointName(trim(s)); }
bool sameName(std::string_view a, std::string_view b) { return key(a) == key(b); }
// One key for a baseline's (this, that, sessn); names compared as points.
std::string baselineKey(std::string_view a, std::string_view b, std::string_view s) {
  // The newline between the parts keeps, for example, ("ab", "c") apart from ("a", "bc"), which
  // plain joining would merge.
  return key(a) + '\n' + key(b) + '\n' + key(s);
}

// Text of a stored cell, trimmed.
std::string cellText(const Table& t, int row, std::string_view field) {
  return trim(valueToText(t.storedValue(row, t.fieldIndex(field))));
}
// Reads a stored cell as a number: doubles as they are, integers widened, text parsed. Null, blank
// or unreadable text and non-finite parse results give 0, and `present` tells such a 0 from a
// stored zero, so callers can tell an empty cell from a real value.
double cellNum(const Table& t, int row, std::string_view field, bool* present = nullptr) {
  const Value& v = t.storedValue(row, t.fieldIndex(field));
  if (present) *present = !isNull(v) && !trim(valueToText(v)).empty();
  if (isNull(v)) return 0.0;
  if (const double* d = std::get_if<double>(&v)) return *d;
  if (const std::int64_t* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
  double out = 0;
  // Text cells such as "12.5" are parsed here; a text that does not read as a finite number clears
  // the `present` set just above.
  if (tryTxtToFloat(valueToText(v), out) && std::isfinite(out)) return out;
  if (present) *present = false;
  return 0.0;
}
void setCell(Table& t, int row, std::string_view field, const Value& v) {
  t.setStoredValue(row, t.fieldIndex(field), v);
}

// Deletes the stored rows the predicate picks, whatever the filter; returns the count.
int deleteRows(Table& t, const std::function<bool(int storedRow)>& pick) {
  const bool wasFiltered = t.filtered();
  Table::UpdateGuard guard(t);
  // The filter is switched off so that every stored row is visited and can be deleted, and it is
  // switched back on at the end; the predicate receives stored indices, not view positions.
  t.setFiltered(false);
  int count = 0;
  // Walks backwards so that deleting row r leaves the positions of the rows not yet visited (those
  // before r) unchanged.
  for (int r = t.rowCount() - 1; r >= 0; --r) {
    if (!pick(t.storedIndex(r))) continue;
    t.moveTo(r);
    t.deleteRow();
    ++count;
  }
  if (wasFiltered) t.setFiltered(true);
  return count;
}

// A line's fields: commas when it has one, blanks (and tabs) otherwise.
TStrings commaOrBlank(std::string_view line) {
  TStrings f;
  // With a comma present, the line is split on commas and each field is trimmed, so empty fields
  // are kept ("A,,1" gives three fields). Otherwise runs of blanks and tabs count as one
  // separator, so "A  B\t1" gives A, B and 1.
  if (line.find(',') != std::string_view::npos) {
    f = splitStr(line, ",");
    for (auto& s : f) s = trim(s);
  } else {
    for (const std::string& s : splitStr(trim(line), " "))
      for (const std::string& t : splitStr(s, "\t"))
        if (!t.empty()) f.push_back(t);
  }
  return f;
}

// Reads `count` fields starting at `from` into `out`. On the first empty, unreadable, non-finite
// or out-of-range field it stops, names that field by its 1-based place in the line and returns
// false; e.g. from 2 with k 1 names field 4.
bool readNumbers(const TStrings& f, std::size_t from, std::size_t count, double* out,
                 std::string& problem) {
  for (std::size_t k = 0; k < count; ++k) {
    const std::string& s = f[from + k];
    double v = 0;
    if (s.empty() || !tryTxtToFloat(s, v) || !std::isfinite(v)) {
      problem = "第" + fmtNum(1, 0, static_cast<double>(from + k + 1)) + "个字段不是有效的数：" + s;
      return false;
    }
    // Components and covariances no survey has: every later sum of them overflows.
    if (!withinSurveyRange(v)) {
      problem = "第" + fmtNum(1, 0, static_cast<double>(from + k + 1)) + "个字段超出范围：" + s;
      return false;
    }
    out[k] = v;
  }
  return true;
}

// A baseline from the fields this, that, 3 components, 6 covariances [, sessn [, status]].
bool rowFromFields(const TStrings& f, TvctRow& r, std::string& problem) {
  // Layout: this, that, DX, DY, DZ, the six covariances, then optional session and status, so at
  // least eleven fields.
  if (f.size() < 11) {
    problem = "基线行的字段少于11个";
    return false;
  }
  // Resets the row so that a session and status missing from a short line are empty rather than
  // left over from an earlier use of `r`.
  r = TvctRow{};
  r.this_ = trim(f[0]);
  r.that = trim(f[1]);
  if (r.this_.empty() || r.that.empty()) {
    problem = "基线的起点或终点名为空";
    return false;
  }
  // Components come from fields 3 to 5 and covariances from fields 6 to 11 (1-based), in the order
  // of kVctCovFields.
  if (!readNumbers(f, 2, 3, r.d, problem) || !readNumbers(f, 5, 6, r.c, problem)) return false;
  if (f.size() > 11) r.sessn = trim(f[11]);
  if (f.size() > 12) r.status = trim(f[12]);
  return true;
}

// Field names in the order of TvctRow::d and TvctRow::c. readVct, writeRow and exchangeVctLib all
// index through these arrays, so reordering them changes which cell receives which value.
const char* const kVctDataFields[] = {"DX", "DY", "DZ"};
const char* const kVctCovFields[] = {"Dxx", "Dyy", "Dzz", "Dxy", "Dxz", "Dyz"};

// Writes the names, components, covariances and session of `r` into an existing row. Status is
// written only where the table has that field (vctLib has none), and num is left to the caller.
void writeRow(Table& t, int row, const TvctRow& r) {
  setCell(t, row, "this", r.this_);
  setCell(t, row, "that", r.that);
  for (int k = 0; k < 3; ++k) setCell(t, row, kVctDataFields[k], r.d[k]);
  for (int k = 0; k < 6; ++k) setCell(t, row, kVctCovFields[k], r.c[k]);
  setCell(t, row, "sessn", r.sessn);
  if (t.hasField("status")) setCell(t, row, "status", r.status);
}

// The shortest fixed-point text that reads back as the same number (no exponent: other
// programs read these files).
std::string exact(double v) { return fmtNumTrim(v); }

}  // namespace

// ---------------------------------------------------------------- tables

Table makeKnwnpntTable() {
  // Parameter and fixed-point records: descr tells what a row is, pName holds its name, and X, Y,
  // Z its numbers.
  return Table("knwnpnt", {textF("descr", 20, "参数"), textF("pName", 40, "名称"),
                           realF("X", "X值"), realF("Y", "Y值"), realF("Z", "Z值")});
}

// Baseline table: components in metres, covariances labelled cm² and residuals in mm, followed by
// result columns (v3, S, ms, rlp, ppm, Tv).
Table makeVctTable() {
  return Table("vct", {integerField("num", "序"),
                       textF("this", 40, "起点"),
                       textF("that", 40, "终点"),
                       realF("DX", "DX(m)"),
                       realF("DY", "DY(m)"),
                       realF("DZ", "DZ(m)"),
                       realF("Dxx", "X方差(cm²)"),
                       realF("Dyy", "Y方差(cm²)"),
                       realF("Dzz", "Z方差(cm²)"),
                       realF("Dxy", "XY协方差(cm²)"),
                       realF("Dxz", "XZ协方差(cm²)"),
                       realF("Dyz", "YZ协方差(cm²)"),
                       textF("sessn", 20, "时段"),
                       realF("Vdx", "Vdx(mm)"),
                       realF("Vdy", "Vdy(mm)"),
                       realF("Vdz", "Vdz(mm)"),
                       textF("v3", 10, "合限"),
                       textF("status", 20, "状态"),
                       realF("S", "弦长"),
                       textF("ms", 20, "弦长误差"),
                       textF("rlp", 20, "相对精度"),
                       textF("ppm", 20, "ppm(mm/km)"),
                       realF("Tv", "限差(mm)")});
}

Table makeVct2dTable() {
  return Table(
      "vct2d",
      {integerField("num", "序"), textF("this", 40, "起点"), textF("that", 40, "终点"),
       realF("DX", "DX(m)"), realF("DY", "DY(m)"), realF("S", "长度"), realF("Dxx", "X方差(cm²)"),
       realF("Dyy", "Y方差(cm²)"), realF("Dxy", "XY协方差(cm²)"), textF("sessn", 20, "时段"),
       textF("status", 20, "状态"), realF("Vdx", "Vdx(mm)"), realF("Vdy", "Vdy(mm)")});
}

Table makeXYZTable() {
  return Table("XYZ", {integerField("num", "序"), textF("pntName", 40, "点名"), realF("X", "X(m)"),
                       realF("Y", "Y(m)"), realF("Z", "Z(m)"), realF("mx", "mx(mm)"),
                       realF("my", "my(mm)"), realF("mz", "mz(mm)"), realF("mp", "mp(mm)")});
}

Table makeBLHTable() {
  return Table("BLH", {integerField("num", "序"), textF("pntName", 40, "点名"),
                       realF("B", "B(d.mmss)"), realF("L", "L(d.mmss)"), realF("H", "H(m)")});
}

Table makeWgs84BLHTable() {
  return Table("wgs84BLH", {textF("name", 40, "点名"), realF("B"), realF("L"), realF("H")});
}

// One layout serves both the Gauss grid table (gxy) and the independent grid table (cxy).
Table makeGxyTable(const std::string& name) {
  return Table(name, {integerField("num", "序"), textF("pntName", 40, "点名"), realF("x", "x(m)"),
                      realF("y", "y(m)"), realF("Mx", "Mx(mm)"), realF("My", "My(mm)"),
                      realF("Mp", "Mp(mm)"), realF("E", "E(mm)"), realF("F", "F(mm)"),
                      realF("T", "T(d.ms)")});
}

Table makeDATable(const std::string& name) {
  return Table(name,
               {integerField("num", "序"), textF("this", 40, "起点"), textF("that", 40, "终点"),
                realF("dist", "距离(m)"), realF("derr", "Ms(mm)"), realF("azim", "方位(d.ms)"),
                realF("aerr", "Ma(\")"), realF("K", "相对精度(1/K)"), realF("ppm", "ppm(mm/km)")});
}

Table makeAngleTable() {
  return Table("angle",
               {textF("back", 40, "后视"), textF("stn", 40, "测站"), textF("fore", 40, "前视"),
                realF("angle", "角度(dms)"), realF("ma", "精度(\")")});
}

namespace {
// Appends `n` text fields of 40 characters named prefix1..prefixn and labelled labelPrefix1..;
// e.g. "s", "时段", 6 adds s1 to s6.
std::vector<Field> numbered(std::vector<Field> f, const char* prefix, const char* labelPrefix,
                            int n) {
  for (int i = 1; i <= n; ++i) {
    const std::string s = fmtNum(1, 0, i);
    f.push_back(stringField(prefix + s, 40, labelPrefix + s));
  }
  return f;
}
}  // namespace

Table makeRptLineTable() {
  return Table("rptLine",
               numbered({integerField("num", "序"), textF("p1", 40, "起点"),
                         textF("p2", 40, "终点"), realF("ws", "较差(mm)"), realF("ds", "限差(mm)"),
                         textF("tor", 10, "合限"), realF("s", "长度"), realF("wx", "wx(mm)"),
                         realF("wy", "wy(mm)"), realF("wz", "wz(mm)"), realF("dx", "分量限差(mm)")},
                        "s", "时段", 6));
}

Table makeRptDetailTable() {
  return Table("rptDetail",
               {integerField("num", "序"), textF("p1", 40, "起点"), textF("p2", 40, "终点"),
                realF("dx", "DX(m)"), realF("dy", "DY(m)"), realF("dz", "DZ(m)"),
                realF("S", "弦长"), textF("health", 20, "状态")});
}

// ppm is pushed after the numbered fields, so it comes after p1..p6.
Table makeClosureTable() {
  std::vector<Field> f =
      numbered({integerField("num", "序"), realF("wx", "wx(mm)"), realF("wy", "wy(mm)"),
                realF("wz", "wz(mm)"), realF("ws", "ws(mm)"), realF("dx", "分量限差(mm)"),
                realF("ds", "弦长限差(mm)"), textF("tor", 10, "合格"), realF("s", "环长")},
               "p", "环点", 6);
  f.push_back(realF("ppm", "ppm(mm/km)"));
  return Table("closure", f);
}

Table makeCloDetailTable() {
  std::vector<Field> f =
      numbered({integerField("num", "序"), realF("wx", "wx(mm)"), realF("wy", "wy(mm)"),
                realF("wz", "wz(mm)"), realF("ws", "ws(mm)"), realF("s", "环长"),
                textF("tor", 10, "合限状态")},
               "s", "时段", 6);
  f.push_back(textF("LoopType", 20, "环类型"));
  return Table("cloDetail", f);
}

Table makeClosstaticTable() {
  return Table("closstatic", {textF("w", 40), textF("0≤w≤σ", 40), textF("σ<w≤2σ", 40),
                              textF("2σ<w≤3σ", 40), textF(">3σ", 40)});
}

Table makeCompareTable() {
  return Table(
      "compare",
      {textF("name", 40, "点名"), realF("XD", "原X"), realF("YD", "原Y"), realF("XF", "复测X"),
       realF("YF", "复测Y"), textF("cx", 10, "合限"), boolField("pf", "拟稳点"),
       realF("dx", "Δx(mm)"), realF("dy", "Δy(mm)"), realF("X", "复X"), realF("Y", "复Y"),
       realF("T", "纵向差(mm)"), realF("N", "横向差(mm)"), realF("Sd", "原测距离"),
       realF("ddx", "ΔΔx(mm)"), realF("ddy", "ΔΔy(mm)"), realF("relpre", "相对精度(1/K)")});
}

Table makeCompDATable() {
  return Table(
      "compDA",
      {textF("this", 40, "起点"), textF("that", 40, "终点"), realF("Sd", "原测距离"),
       realF("Sc", "复测距离"), realF("ds", "距离较差(mm)"), realF("Ad", "原测方位"),
       realF("Ac", "复测方位"), realF("da", "方位较差(\")"), realF("relpre", "相对精度(1/K)"),
       realF("dxd", "原△X"), realF("dyd", "原△Y"), realF("dxc", "复△X"), realF("dyc", "复△Y"),
       realF("ddx", "d△x"), realF("ddy", "d△y"), textF("cx", 10, "合限")});
}

Table makeCoordTranverseTable() {
  return Table(
      "coordTranverse",
      {integerField("num", "序"), textF("pname", 40, "点名"), boolField("cyd", "采样点"),
       realF("X1", "X1(m)"), realF("Y1", "Y1(m)"), realF("Z1", "Z1(m)"), realF("X2", "X2(m)"),
       realF("Y2", "Y2(m)"), realF("Z2", "Z2(m)"), realF("X", "X(m)"), realF("Y", "Y(m)"),
       realF("Z", "Z(m)"), realF("dx", "dx(mm)"), realF("dy", "dy(mm)"), realF("dz", "dz(mm)")});
}

Table makeGPSHTable() {
  return Table("GPSH",
               {integerField("num", "序"), textF("pname", 40, "点名"), boolField("cyd", "采样点"),
                realF("H", "大地高"), realF("x"), realF("y"), realF("H1", "正常高"),
                realF("dh", "残差(mm)"), realF("S"), realF("H2", "拟合高程")});
}

Table makeVctLibTable() {
  return Table("vctLib", {integerField("num"), textF("this", 40), textF("that", 40), realF("DX"),
                          realF("DY"), realF("DZ"), realF("Dxx"), realF("Dyy"), realF("Dzz"),
                          realF("Dxy"), realF("Dxz"), realF("Dyz"), textF("sessn", 20)});
}

// The library table's fields plus residual, check and status columns, under the name BLHvct.
Table makeBLHvctTable() {
  Table t = makeVctLibTable();
  t.setName("BLHvct");
  t.addField(realF("Vdx", "Vdx(mm)"));
  t.addField(realF("Vdy", "Vdy(mm)"));
  t.addField(realF("Vdz", "Vdz(mm)"));
  t.addField(textF("v3", 10, "合限"));
  t.addField(textF("status", 20));
  return t;
}

// ---------------------------------------------------------------- grades and ellipsoids

TgradeErr railGradeOf(std::string_view name) {
  // Unknown names, an empty one included, give a default TgradeErr.
  static const std::pair<const char*, TgradeErr> kList[] = {
      {"铁路一等", {5, 1}}, {"铁路二等", {5, 2}},  {"铁路三等", {5, 3}},
      {"铁路四等", {6, 4}}, {"铁路五等", {10, 5}}, {"铁路特等", {5, 0.5}}};
  const std::string n = trim(name);
  for (const auto& [k, v] : kList)
    if (n == k) return v;
  return {};
}

const std::vector<std::string>& gradeNameList() {
  static const std::vector<std::string> l{"国家B级",  "国家C级",   "国家D级",  "国家E级",
                                          "铁路一等", "铁路二等",  "铁路三等", "铁路四等",
                                          "铁路五等", "自定义等级"};
  return l;
}
const std::vector<std::string>& ellipseNameList() {
  static const std::vector<std::string> l{"WGS84", "BJ54",         "GDZ80",
                                          "ITRF",  "2000国家大地", "自定义"};
  return l;
}
const std::vector<std::string>& gridNameList() {
  static const std::vector<std::string> l{"国家3度带坐标系", "国家6度带坐标系", "独立坐标系"};
  return l;
}

const std::array<TRailGNSSnetPrecision, 6>& railGNSSnetPrecisions() {
  static const std::array<TRailGNSSnetPrecision, 6> t{{
      {"特等", 5, 0.5, 0, 2000000, 0, 0, 0, 0, 0, 0, 0, 0},
      {"一等", 5, 1, 1, 250000, 5, 0.6, 500000, 20, 0, 160000, 120000, 100000},
      {"二等", 5, 2, 1.3, 180000, 5, 1, 250000, 20, 0, 130000, 100000, 80000},
      {"三等", 5, 3, 1.7, 100000, 5, 1.3, 180000, 20, 15, 80000, 60000, 50000},
      {"四等", 6, 4, 2, 70000, 7.5, 1.7, 100000, 25, 15, 50000, 40000, 30000},
      {"五等", 10, 5, 3, 40000, 10, 2, 70000, 0, 20, 30000, 25000, 20000},
  }};
  return t;
}

// Same grade order as railGNSSnetPrecisions, so one index serves both arrays.
const std::array<std::string, 6>& railGNSSgradeTexts() {
  static const std::array<std::string, 6> t{
      "特等：5mm+0.5ppm,—,边长精度1/200万",         "一等：5mm+1ppm,方位精度1.0″,边长精度1/25万",
      "二等：5mm+2ppm,方位精度1.3″,边长精度1/18万", "三等：5mm+3ppm,方位精度1.7″,边长精度1/10万",
      "四等：6mm+4ppm,方位精度2.0″,边长精度1/7万",  "五等：10mm+5ppm,方位精度3.0″,边长精度1/4万"};
  return t;
}

// Picks the first row of railGNSSnetPrecisions whose grade text ends the name, so "铁路三等" finds
// "三等" (index 3). Its index is returned when the fixed and scale errors agree within 1e-9,
// otherwise kCustomGradeIndex; e.g. "铁路三等" with 5 and 2 gives kCustomGradeIndex. An empty name
// gives -1, and a name that no grade text ends gives kCustomGradeIndex.
int gradeListIndex(std::string_view name, double a, double b) {
  const std::string n = trim(name);
  if (n.empty()) return -1;
  const auto& list = railGNSSnetPrecisions();
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string& g = list[i].grade;
    // Suffix test: the row is skipped when the name is shorter than the grade text or its tail
    // differs.
    if (n.size() < g.size() || n.compare(n.size() - g.size(), g.size(), g) != 0) continue;
    const bool same =
        std::fabs(a - list[i].fixErr) < 1e-9 && std::fabs(b - list[i].scaleErr) < 1e-9;
    return same ? static_cast<int>(i) : kCustomGradeIndex;
  }
  return kCustomGradeIndex;
}

// Names are matched after trimming and ASCII upper-casing, so "bj54" equals "BJ54". Other names
// need a finite positive semi-major axis and an inverse flattening above 1; otherwise a default
// TEllipse is returned with the reason in `problem`.
TEllipse ellipseOfName(std::string_view name, double a, double invF, std::string* problem) {
  const std::string n = upperAscii(trim(name));
  if (n == "1954" || n == "BJ54") return TEllipse(1954);
  if (n == "1980" || n == "GDZ80") return TEllipse(1980);
  if (n == "2000" || n == "2000国家大地") return TEllipse(2000);
  if (n == "1984" || n == "WGS84") return TEllipse(1984);
  if (n == "1990" || n == "ITRF") return TEllipse(1990);
  if (!(std::isfinite(a) && a > 0) || !(std::isfinite(invF) && invF > 1.0)) {
    if (problem)
      *problem = "椭球“" + std::string(trim(name)) + "”的长半轴或扁率分母无效（长半轴" +
                 fmtNumTrim(a) + "，扁率分母" + fmtNumTrim(invF) + "，应大于1），按WGS84椭球计算";
    return TEllipse();
  }
  return TEllipse::fromInverseFlattening(a, invF);
}

// Substrings are checked in a fixed order, so a name holding both "84" and "2000" gets the
// constants of the first test. The result serves only as a hint beside the ellipsoid fields.
std::optional<EllipsoidConstants> ellipseHintOf(std::string_view name) {
  const std::string n = upperAscii(name);
  if (n.find("84") != std::string::npos) return EllipsoidConstants{6378137, 298.257223563};
  if (n.find("54") != std::string::npos) return EllipsoidConstants{6378245, 298.3};
  if (n.find("80") != std::string::npos) return EllipsoidConstants{6378140, 298.257};
  if (n.find("ITRF") != std::string::npos) return EllipsoidConstants{6378136.49, 298.256};
  if (n.find("2000") != std::string::npos) return EllipsoidConstants{6378137, 298.257222101};
  return std::nullopt;
}

// Hint text for a cell of the parameter table, beginning with "|", chosen by the record's descr
// and the field name; an unknown field gives an empty string.
std::string paramHint(std::string_view descr, std::string_view fieldName, std::string_view pName) {
  const std::string f = upperAscii(trim(fieldName));
  const std::string d = trim(descr);
  if (d == kParamPrecision) {
    if (f == "DESCR") return "|网精度";
    if (f == "PNAME") return "|GPS网精度等级";
    if (f == "X") return "|GPS网弦长固定误差(mm)";
    if (f == "Y") return "|GPS网弦长比例误差(ppm)";
    if (f == "Z") return "|指定先验单位权中误差(mm),可以不填";
    return {};
  }
  if (d == kParamEllipse) {
    if (f == "DESCR") return "|椭球参数";
    if (f == "PNAME") return "|椭球名称";
    const std::optional<EllipsoidConstants> c = ellipseHintOf(pName);
    if (f == "X") return "|长半轴a:" + (c ? fmtNumTrim(c->a) : std::string());
    if (f == "Y") return "|扁率分母:" + (c ? fmtNumTrim(c->invF) : std::string());
    if (f == "Z") return "|平均纬度(d.mmss)，不填表示取平均值";
    return {};
  }
  if (d == kParamGrid) {
    if (f == "DESCR") return "|平面坐标系参数";
    if (f == "PNAME") return "|平面坐标系名称";
    if (f == "X") return "|中央子午线经度(d.mmss)，不填表示自动取平均值";
    if (f == "Y") return "|投影面大地高(m)";
    if (f == "Z") return "|Y(东西)坐标加常数(m)";
    return {};
  }
  if (d == kParamAdjust) return f == "DESCR" ? "|平差参数" : "";
  // Any descr not matched above is treated as a fixed-point record; only the 3D kind takes three
  // values.
  if (f == "DESCR") return "|三位地心固定坐标或二维平面固定坐标";
  if (f == "PNAME") return "|点名";
  const bool g3 = d == kFixed3D;
  if (f == "X") return g3 ? "|X坐标/纬度/N/B" : "|X坐标";
  if (f == "Y") return g3 ? "|Y坐标/经度/E/L" : "|Y坐标";
  if (f == "Z") return g3 ? "|Z坐标/大地高" : "|不需填";
  return {};
}

// Fixed-point records pick from the given point names; the adjustment record offers no list.
std::vector<std::string> paramPickList(std::string_view descr,
                                       const std::vector<std::string>& allPnts) {
  const std::string d = trim(descr);
  if (d == kParamPrecision) return gradeNameList();
  if (d == kParamEllipse) return ellipseNameList();
  if (d == kParamGrid) return gridNameList();
  if (d == kParamAdjust) return {};
  return allPnts;
}

// Decimal specs per table. The table name is compared with sameText, and a table that is not
// listed gets an empty spec.
std::string gpsRoundingSpec(std::string_view tableName) {
  static const std::pair<const char*, const char*> kSpecs[] = {
      {"vct", "dx:4;dy:4;dz:4;vdx:2;vdy:2;vdz:2"},
      {"vct2d", "dx:4;dy:4;S:4;vdx:2;vdy:2"},
      {"XYZ", "x:4;y:4;z:4;mx:2;my:2;mz:2;mp:2"},
      {"BLH", "B:8;L:8;H:4"},
      {"gxy", "x:4;y:4;mx:2;my:2;Mp:2;E:2;F:2;T:4"},
      {"cxy", "x:4;y:4;mx:2;my:2;Mp:2;E:2;F:2;T:4"},
      {"compare", "xd:4;yd:4;XF:4;Yf:4;dx:1;dy:1;x:4;y:4;N:1;T:1;Sd:4;ddx:1;ddy:1"},
      {"gDA", "dist:4;derr:1;azim:6;aerr:2;k:-3;ppm:2"},
      {"cDA", "dist:4;derr:1;azim:6;aerr:2;k:-3;ppm:2"},
      {"rptLine", "ws:1;ds:2;s:4;wx:1;wy:1;wz:1;dx:2"},
      {"closure", "wx:1;wy:1;wz:1;ws:1;dx:2;ds:2;s:4"},
      {"rptDetail", "dx:4;dy:4;dz:4;s:4"},
      {"cloDetail", "wx:1;wy:1;wz:1;wz:1;ws:1;s:4"}};
  for (const auto& [name, spec] : kSpecs)
    if (sameText(name, tableName)) return spec;
  return {};
}

// Lists the names that were not replaced, five to a line, each padded to the widest display width;
// e.g. seven names give the count line followed by lines of five and two names.
std::vector<std::string> TrenameResult::report() const {
  if (notReplaced.empty()) return {"点名替换完成!"};
  std::vector<std::string> out{"有" + fmtNum(1, 0, static_cast<double>(notReplaced.size())) +
                               "个点名没有被替换："};
  int w = 0;
  for (const auto& n : notReplaced) w = std::max(w, displayWidth(n));
  std::string line;
  for (std::size_t i = 0; i < notReplaced.size(); ++i) {
    // A blank goes between names but not before the first name of a line.
    if (i % 5 != 0) line += ' ';
    line += padStr(notReplaced[i], w);
    if (i % 5 == 4 || i + 1 == notReplaced.size()) {
      out.push_back(line);
      line.clear();
    }
  }
  return out;
}

// ---------------------------------------------------------------- TGPSDM

TGPSDM::TGPSDM()
    : ADO_knwnpnt(makeKnwnpntTable()),
      ADO_vct(makeVctTable()),
      ado_vct2d(makeVct2dTable()),
      ADO_XYZ(makeXYZTable()),
      ADO_BLH(makeBLHTable()),
      mt_wgs84BLH(makeWgs84BLHTable()),
      ado_gxy(makeGxyTable("gxy")),
      ADO_cxy(makeGxyTable("cxy")),
      ADO_gDA(makeDATable("gDA")),
      ADO_cDA(makeDATable("cDA")),
      ADO_angle(makeAngleTable()),
      ADO_rptLine(makeRptLineTable()),
      ADO_rptDetail(makeRptDetailTable()),
      ADO_closure(makeClosureTable()),
      ADO_cloDetail(makeCloDetailTable()),
      ADO_closstatic(makeClosstaticTable()),
      ADO_compare(makeCompareTable()),
      ADO_compDA(makeCompDATable()),
      ADO_coordTranverse(makeCoordTranverseTable()),
      ADO_GPSH(makeGPSHTable()),
      ADO_vctLib(makeVctLibTable()),
      ADO_BLHvct(makeBLHvctTable()),
      ADO_deform(makeDeformTable()) {
  // Seeds the parameter records, so a fresh project already has every record that paramRow looks
  // for.
  newProjectParams();
}

// Replaces every parameter and fixed-point record with the defaults: the grade with 5 mm and 3
// ppm, the WGS84 axis and inverse flattening, an independent grid whose central meridian stays
// empty when none is given, the adjustment record, and one empty fixed-point record of each kind.
void TGPSDM::newProjectParams(std::optional<double> centralMeridianDms, double prjHeight,
                              double yConst) {
  ADO_knwnpnt.emptyTable();
  ADO_knwnpnt.appendStoredRow(
      {std::string(kParamPrecision), std::string("铁路三等"), 5.0, 3.0, {}});
  ADO_knwnpnt.appendStoredRow(
      {std::string(kParamEllipse), std::string("WGS84"), 6378137.0, 298.257223563, {}});
  ADO_knwnpnt.appendStoredRow({std::string(kParamGrid), std::string("独立坐标系"),
                               centralMeridianDms ? Value{*centralMeridianDms} : Value{}, prjHeight,
                               yConst});
  ADO_knwnpnt.appendStoredRow({std::string(kParamAdjust), std::string("3RGB")});
  ADO_knwnpnt.appendStoredRow({std::string(kFixed3D)});
  ADO_knwnpnt.appendStoredRow({std::string(kFixed2D)});
}

// The first stored row whose trimmed descr equals `descr` exactly; -1 when there is none.
int TGPSDM::paramRow(std::string_view descr) const {
  for (int r = 0; r < ADO_knwnpnt.storedRowCount(); ++r)
    if (cellText(ADO_knwnpnt, r, "descr") == descr) return r;
  return -1;
}

// Rows out of range are ignored. The grade record also takes the fixed and scale errors of a
// railway grade name (a default TgradeErr for other names). The ellipsoid record takes a and 1/f
// only for the ten known names, so a custom name keeps its typed values.
void TGPSDM::setParamName(int row, std::string_view name) {
  Table& t = ADO_knwnpnt;
  if (row < 0 || row >= t.storedRowCount()) return;
  setCell(t, row, "pName", std::string(trim(name)));
  const std::string d = cellText(t, row, "descr");
  if (d == kParamPrecision) {
    const TgradeErr g = railGradeOf(name);
    setCell(t, row, "X", g.a);
    setCell(t, row, "Y", g.b);
  } else if (d == kParamEllipse) {
    const std::string n = upperAscii(trim(name));
    static const char* const kKnown[] = {"1954",         "BJ54", "1980",  "GDZ80", "2000",
                                         "2000国家大地", "1984", "WGS84", "1990",  "ITRF"};
    if (std::find(std::begin(kKnown), std::end(kKnown), n) == std::end(kKnown)) return;
    // The name is one of the known ones at this point, so the zero axis and flattening are never
    // used.
    const TEllipse e = ellipseOfName(n, 0, 0);
    setCell(t, row, "X", e.a());
    setCell(t, row, "Y", 1.0 / e.f());
  }
}

// The index counts into railGNSSnetPrecisions, with 0 the special grade; other values are ignored.
// The precision record is appended if it is missing.
void TGPSDM::chooseGrade(int index) {
  if (index < 0 || index >= 6) return;
  const TRailGNSSnetPrecision& g = railGNSSnetPrecisions()[static_cast<std::size_t>(index)];
  int row = paramRow(kParamPrecision);
  if (row < 0) row = ADO_knwnpnt.appendStoredRow({std::string(kParamPrecision)});
  setCell(ADO_knwnpnt, row, "pName", g.grade);
  setCell(ADO_knwnpnt, row, "X", g.fixErr);
  setCell(ADO_knwnpnt, row, "Y", g.scaleErr);
}

// A missing record or a non-positive value falls back to 5 mm, 1 ppm and m0 = sqrt(a² + b²); e.g.
// a 5, b 3 and an empty Z give m0 = sqrt(34) ≈ 5.831.
TnetPrecisionInUse TGPSDM::netPrecision() const {
  TnetPrecisionInUse p;
  // The record the window's grade box shows: "1网精度", wherever it stands.
  const int row = paramRow(kParamPrecision);
  if (row >= 0) {
    p.grade = cellText(ADO_knwnpnt, row, "pName");
    p.a = cellNum(ADO_knwnpnt, row, "X");
    p.b = cellNum(ADO_knwnpnt, row, "Y");
    p.m0 = cellNum(ADO_knwnpnt, row, "Z");
  } else {
    p.a = p.b = p.m0 = 0;
  }
  if (p.a <= 0) p.a = 5;
  if (p.b <= 0) p.b = 1;
  if (p.m0 <= 0) p.m0 = std::sqrt(p.a * p.a + p.b * p.b);
  p.logLine = "GNSS网精度为 " + p.grade + ":弦长精度为" + fmtNumTrim(p.a) + "mm + " +
              fmtNumTrim(p.b) + "ppm, " + "先验精度为" + fmtNum(1, 3, p.m0) + "mm/km";
  return p;
}

TEllipse TGPSDM::paramEllipse(std::string* problem) const {
  const int r = paramRow(kParamEllipse);
  if (r < 0) {
    if (problem) *problem = "没有椭球参数记录，按WGS84椭球计算";
    return TEllipse();
  }
  // Cells left empty are passed as 0, which ellipseOfName rejects for a name it does not know, so
  // such a record falls back with a message.
  bool hasA = false, hasF = false;
  const double a = cellNum(ADO_knwnpnt, r, "X", &hasA);
  const double f = cellNum(ADO_knwnpnt, r, "Y", &hasF);
  return ellipseOfName(cellText(ADO_knwnpnt, r, "pName"), hasA ? a : 0.0, hasF ? f : 0.0, problem);
}

// Fills centerLongitude, gridHeight0, gridY0 and averageLantitude from the grid and ellipsoid
// records. projectEllipse and the 2D and BLH imports read these members, so this must run first.
void TGPSDM::readProjection(bool askMean) {
  double meanB = 0, meanL = 0;
  int n = 0;
  // Means are taken over the WGS84 latitudes and longitudes (in radians) of the rows that have all
  // of X, Y and Z; a row missing one is left out.
  if (askMean) {
    const TEllipse wgs;
    for (int r = 0; r < ADO_XYZ.storedRowCount(); ++r) {
      bool px = false, py = false, pz = false;
      const coor_3 X{cellNum(ADO_XYZ, r, "X", &px), cellNum(ADO_XYZ, r, "Y", &py),
                     cellNum(ADO_XYZ, r, "Z", &pz)};
      if (!px || !py || !pz) continue;
      const coor_3 B = wgs.XYZ2BLH(X);
      meanB += B.x;
      meanL += B.y;
      ++n;
    }
    if (n > 0) {
      meanB /= n;
      meanL /= n;
    }
  }
  const int g = paramRow(kParamGrid);
  bool hasL = false;
  const double L = g >= 0 ? cellNum(ADO_knwnpnt, g, "X", &hasL) : 0.0;
  // Central meridian, in this order: the grid record's X (d.mmss converted to radians), then the
  // mean longitude when asked and at least one point was read, else 112°.
  if (hasL)
    centerLongitude = dms2rad(L);
  else if (askMean && n > 0)
    centerLongitude = meanL;
  else
    centerLongitude = 112.0 * kPi / 180.0;
  gridHeight0 = g >= 0 ? cellNum(ADO_knwnpnt, g, "Y") : 0.0;
  gridY0 = g >= 0 ? cellNum(ADO_knwnpnt, g, "Z") : 0.0;
  const int e = paramRow(kParamEllipse);
  const double B0 = e >= 0 ? cellNum(ADO_knwnpnt, e, "Z") : 0.0;
  // A nonzero Z of the ellipsoid record is taken as the mean latitude in d.mmss; otherwise the
  // points' mean converted to d.mmss is used, or 0.
  if (B0 != 0.0)
    averageLantitude = B0;
  else
    averageLantitude = askMean && n > 0 ? rad2dms(meanB) : 0.0;
}

// Raises the semi-major axis for the projection height gridHeight0, passing the mean latitude only
// when EllipseAMethod is 0, and carries planeProjectType into the ellipsoid.
TEllipse TGPSDM::projectEllipse(std::string* problem) const {
  TEllipse e = paramEllipse(problem);
  e.changeA(gridHeight0, EllipseAMethod == 0 ? averageLantitude : 0.0);
  e.planeprojectType = static_cast<std::uint8_t>(planeProjectType);
  return e;
}

// ---------------------------------------------------------------- baselines

TvctRow TGPSDM::readVct(const Table& t, int row) {
  // Empty numeric cells read as 0; status is read only where the table has that field.
  TvctRow r;
  r.this_ = cellText(t, row, "this");
  r.that = cellText(t, row, "that");
  for (int k = 0; k < 3; ++k) r.d[k] = cellNum(t, row, kVctDataFields[k]);
  for (int k = 0; k < 6; ++k) r.c[k] = cellNum(t, row, kVctCovFields[k]);
  r.sessn = cellText(t, row, "sessn");
  if (t.hasField("status")) r.status = cellText(t, row, "status");
  return r;
}

// The num of the last stored row, or the row count when that cell is empty; e.g. three rows with
// an empty last num give 3, so the next baseline gets 4.
int TGPSDM::lastVctNum() const {
  const int n = ADO_vct.storedRowCount();
  if (n == 0) return 0;
  bool present = false;
  const double v = cellNum(ADO_vct, n - 1, "num", &present);
  return present ? static_cast<int>(v) : n;
}

void TGPSDM::appendVct(const TvctRow& r) {
  const int num = lastVctNum() + 1;
  const int row = ADO_vct.appendStoredRow({static_cast<std::int64_t>(num)});
  writeRow(ADO_vct, row, r);
}

// Lines are split with commaOrBlank. Blank lines and lines of ten or fewer fields are skipped
// without a report; each other line either becomes a baseline or is reported by its 1-based line
// number with the reason.
int TGPSDM::loadVectorFromTXT(const TStrings& lines, TinputErrors& errors) {
  int added = 0;
  Table::UpdateGuard guard(ADO_vct);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (trim(lines[i]).empty()) continue;
    const TStrings f = commaOrBlank(lines[i]);
    if (f.size() <= 10) continue;
    TvctRow r;
    std::string problem;
    if (!rowFromFields(f, r, problem)) {
      errors.push_back({static_cast<int>(i + 1), problem + "，此行跳过"});
      continue;
    }
    appendVct(r);
    ++added;
  }
  return added;
}

int TGPSDM::loadVectorFromFile(const std::string& path, TinputErrors& errors) {
  TStrings lines;
  try {
    lines = readTextLines(path);
  } catch (const std::exception& e) {
    errors.push_back({path, 0, std::string("不能读取基线文件（") + e.what() + "）"});
    return 0;
  }
  TinputErrors own;
  const int n = loadVectorFromTXT(lines, own);
  setInputFile(own, path);
  errors.insert(errors.end(), own.begin(), own.end());
  return n;
}

// Each point appears once, by its folded key, keeping the spelling met first; the list is then
// sorted with pointNameLess.
std::vector<std::string> TGPSDM::allPnts(const Table& t) {
  std::vector<std::string> names;
  std::set<std::string> seen;
  for (int r = 0; r < t.storedRowCount(); ++r)
    for (const char* f : {"this", "that"}) {
      const std::string n = cellText(t, r, f);
      if (!n.empty() && seen.insert(key(n)).second) names.push_back(n);
    }
  std::sort(names.begin(), names.end(), pointNameLess{});
  return names;
}

// Sessions in the order they first appear, one entry per folded key; an empty session also counts
// as one entry.
std::vector<std::string> TGPSDM::sessnSet(const Table& t) {
  std::vector<std::string> list;
  std::set<std::string> seen;
  for (int r = 0; r < t.storedRowCount(); ++r) {
    const std::string s = cellText(t, r, "sessn");
    if (seen.insert(key(s)).second) list.push_back(s);
  }
  return list;
}

// Gives each row with an empty session the next label "S<n>" not already in use; e.g. with S1 and
// S3 taken, two blank rows get S2 and S4.
int TGPSDM::fillBlanckSessn(Table& t) {
  std::set<std::string> used;
  for (int r = 0; r < t.storedRowCount(); ++r) used.insert(key(cellText(t, r, "sessn")));
  int counter = 1, filled = 0;
  for (int r = 0; r < t.storedRowCount(); ++r) {
    if (!cellText(t, r, "sessn").empty()) continue;
    std::string label;
    for (;; ++counter) {
      label = "S" + fmtNum(1, 0, counter);
      if (!used.count(key(label))) break;
    }
    ++counter;
    used.insert(key(label));
    setCell(t, r, "sessn", label);
    ++filled;
  }
  return filled;
}

// Turns each baseline whose 'this' comes later in `order` than its 'that', swapping the names and
// negating the components that are present; e.g. with order [A, B], B->A with DX 1.5 becomes A->B
// with DX -1.5. Rows with a name missing from `order` stay as they are. Returns the number of rows
// turned.
int TGPSDM::sortVctPnts(const std::vector<std::string>& order, bool fillSessn, bool is3D) {
  Table& t = is3D ? ADO_vct : ado_vct2d;
  std::map<std::string, int> position;  // the first place of each name
  // emplace keeps the first position of a name that is listed twice.
  for (std::size_t i = 0; i < order.size(); ++i)
    position.emplace(key(order[i]), static_cast<int>(i));
  auto pos = [&](const std::string& n) {
    const auto it = position.find(key(n));
    return it == position.end() ? -1 : it->second;
  };
  int turned = 0;
  for (int r = 0; r < t.storedRowCount(); ++r) {
    const std::string a = cellText(t, r, "this"), b = cellText(t, r, "that");
    const int pa = pos(a), pb = pos(b);
    // Covariances are left unchanged, since negating a vector leaves its covariance matrix the
    // same.
    if (pa < 0 || pb < 0 || pa <= pb) continue;
    setCell(t, r, "this", b);
    setCell(t, r, "that", a);
    for (const char* f : {"DX", "DY", "DZ"})
      if (t.hasField(f)) {
        bool present = false;
        const double v = cellNum(t, r, f, &present);
        if (present) setCell(t, r, f, -v);
      }
    ++turned;
  }
  if (fillSessn) fillBlanckSessn(t);
  return turned;
}

namespace {
// The name with `oldName` replaced: whole name (exact) or inside it (partial), case folded.
bool renamed(const std::string& name, std::string_view oldName, std::string_view newName,
             bool partial, std::string& out) {
  if (!partial) {
    if (!sameName(name, oldName)) return false;
    out = std::string(trim(newName));
    return true;
  }
  const std::string o = trim(oldName);
  // An empty old part would be found in every name, so it matches nothing.
  if (o.empty() || foldPointName(name).find(foldPointName(o)) == std::string::npos) return false;
  out = replaceAll(name, o, trim(newName), true);
  return true;
}
}  // namespace

// Counts changed cells, not rows, so a baseline with both ends renamed counts twice.
int TGPSDM::replaceVctPntName(std::string_view oldName, std::string_view newName, bool partial) {
  int changed = 0;
  for (int r = 0; r < ADO_vct.storedRowCount(); ++r)
    for (const char* f : {"this", "that"}) {
      std::string out;
      if (renamed(cellText(ADO_vct, r, f), oldName, newName, partial, out)) {
        setCell(ADO_vct, r, f, out);
        ++changed;
      }
    }
  return changed;
}

int TGPSDM::replaceSsnName(std::string_view oldName, std::string_view newName, bool partial) {
  int changed = 0;
  for (int r = 0; r < ADO_vct.storedRowCount(); ++r) {
    std::string out;
    if (renamed(cellText(ADO_vct, r, "sessn"), oldName, newName, partial, out)) {
      setCell(ADO_vct, r, "sessn", out);
      ++changed;
    }
  }
  return changed;
}

int TGPSDM::deleteVct(std::string_view name, bool include, bool partial) {
  const std::string k = key(name);
  if (k.empty()) return 0;  // no name: nothing touches it (and an empty part would be in all)
  auto touches = [&](const std::string& n) {
    return partial ? key(n).find(k) != std::string::npos : key(n) == k;
  };
  // With `include` the baselines touching the name are deleted, otherwise all the others;
  // `partial` matches the folded name as a substring.
  return deleteRows(ADO_vct, [&](int r) {
    const bool t = touches(cellText(ADO_vct, r, "this")) || touches(cellText(ADO_vct, r, "that"));
    return include ? t : !t;
  });
}

// Length is the chord sqrt(DX² + DY² + DZ²); a baseline exactly `length` long stays in either
// mode.
int TGPSDM::deleteVctByLength(bool longer, double length) {
  return deleteRows(ADO_vct, [&](int r) {
    const TvctRow v = readVct(ADO_vct, r);
    const double s = std::sqrt(v.d[0] * v.d[0] + v.d[1] * v.d[1] + v.d[2] * v.d[2]);
    return longer ? s > length : s < length;
  });
}

// Deletes at most one baseline with these names, in this direction, and this session. Because
// deleteRows walks from the last view row, the row deleted is the last match in view order.
bool TGPSDM::deleteVCT(std::string_view a, std::string_view b, std::string_view s) {
  bool done = false;
  deleteRows(ADO_vct, [&](int r) {
    if (done) return false;
    done = sameName(cellText(ADO_vct, r, "this"), a) && sameName(cellText(ADO_vct, r, "that"), b) &&
           sameName(cellText(ADO_vct, r, "sessn"), s);
    return done;
  });
  return done;
}

// With deleteSame3DVct set, the 3D baseline with the same names and session is deleted too; `seen`
// keeps the 2D deletion to one row.
void TGPSDM::deleteVct2dRow(int storedRow) {
  if (storedRow < 0 || storedRow >= ado_vct2d.storedRowCount()) return;
  if (deleteSame3DVct)
    deleteVCT(cellText(ado_vct2d, storedRow, "this"), cellText(ado_vct2d, storedRow, "that"),
              cellText(ado_vct2d, storedRow, "sessn"));
  int seen = 0;
  deleteRows(ado_vct2d, [&](int r) { return r == storedRow && seen++ == 0; });
}

// Numbers every stored row 1, 2, … in view order with the filter off, so hidden rows get numbers
// as well.
void TGPSDM::orderVctNum() {
  const bool wasFiltered = ADO_vct.filtered();
  Table::UpdateGuard guard(ADO_vct);
  ADO_vct.setFiltered(false);
  std::vector<int> rows;
  for (int r = 0; r < ADO_vct.rowCount(); ++r) rows.push_back(ADO_vct.storedIndex(r));
  for (std::size_t i = 0; i < rows.size(); ++i)
    setCell(ADO_vct, rows[i], "num", static_cast<std::int64_t>(i + 1));
  if (wasFiltered) ADO_vct.setFiltered(true);
}

// Looks for (a, b) first, then for (b, a) with the components negated; the session must match as
// well. 2D rows give DZ 0, and nullopt means neither direction was found.
std::optional<coor_3> TGPSDM::QueryDxy(std::string_view a, std::string_view b, bool is3D,
                                       std::string_view s) const {
  const Table& t = is3D ? ADO_vct : ado_vct2d;
  for (int pass = 0; pass < 2; ++pass)
    for (int r = 0; r < t.storedRowCount(); ++r) {
      const std::string_view x = pass == 0 ? a : b, y = pass == 0 ? b : a;
      if (!sameName(cellText(t, r, "this"), x) || !sameName(cellText(t, r, "that"), y) ||
          !sameName(cellText(t, r, "sessn"), s))
        continue;
      const double f = pass == 0 ? 1.0 : -1.0;
      return coor_3{f * cellNum(t, r, "DX"), f * cellNum(t, r, "DY"),
                    is3D ? f * cellNum(t, r, "DZ") : 0.0};
    }
  return std::nullopt;
}

// Loads the comma-separated library lines into ADO_vctLib, then matches each project baseline to
// the first library row with the same key, in either direction. `toLib` copies project values into
// the library, otherwise library values go into the project. Components take the sign of the
// direction, covariances do not. Returns the number of baselines whose values differed; with
// `toLib` and `libOut` set, the whole library is written out as text lines.
int TGPSDM::exchangeVctLib(const TStrings& libLines, bool toLib, TStrings* libOut,
                           TinputErrors& errors) {
  // The library table is rebuilt from the lines on every call.
  ADO_vctLib.emptyTable();
  for (std::size_t i = 0; i < libLines.size(); ++i) {
    if (trim(libLines[i]).empty()) continue;
    TStrings f = splitStr(libLines[i], ",");
    for (auto& s : f) s = trim(s);
    TvctRow r;
    std::string problem;
    if (!rowFromFields(f, r, problem)) {
      errors.push_back({static_cast<int>(i + 1), problem + "，此行跳过"});
      continue;
    }
    // Status is not kept in the library.
    r.status.clear();
    const int row =
        ADO_vctLib.appendStoredRow({static_cast<std::int64_t>(ADO_vctLib.storedRowCount() + 1)});
    writeRow(ADO_vctLib, row, r);
  }
  // The first library row of each (this, that, sessn).
  std::map<std::string, int> libRows;
  for (int l = 0; l < ADO_vctLib.storedRowCount(); ++l)
    libRows.emplace(baselineKey(cellText(ADO_vctLib, l, "this"), cellText(ADO_vctLib, l, "that"),
                                cellText(ADO_vctLib, l, "sessn")),
                    l);
  int changed = 0;
  for (int r = 0; r < ADO_vct.storedRowCount(); ++r) {
    const std::string a = cellText(ADO_vct, r, "this"), b = cellText(ADO_vct, r, "that"),
                      s = cellText(ADO_vct, r, "sessn");
    int lib = -1;
    double sign = 1.0;
    // The library holds this baseline reversed (b->a), so the components change sign in either
    // direction of copying.
    if (const auto it = libRows.find(baselineKey(a, b, s)); it != libRows.end()) {
      lib = it->second;
    } else if (const auto rev = libRows.find(baselineKey(b, a, s)); rev != libRows.end()) {
      lib = rev->second;
      sign = -1.0;
    }
    if (lib < 0) continue;
    Table& from = toLib ? ADO_vct : ADO_vctLib;
    Table& to = toLib ? ADO_vctLib : ADO_vct;
    const int fr = toLib ? r : lib, tr = toLib ? lib : r;
    bool any = false;
    for (const char* f : kVctDataFields) {
      const double v = sign * cellNum(from, fr, f);
      // Only differing values are written, so `changed` counts the baselines that really changed.
      if (cellNum(to, tr, f) != v) {
        setCell(to, tr, f, v);
        any = true;
      }
    }
    for (const char* f : kVctCovFields) {
      const double v = cellNum(from, fr, f);
      if (cellNum(to, tr, f) != v) {
        setCell(to, tr, f, v);
        any = true;
      }
    }
    if (any) ++changed;
  }
  if (toLib && libOut) {
    libOut->clear();
    for (int l = 0; l < ADO_vctLib.storedRowCount(); ++l) {
      const TvctRow v = readVct(ADO_vctLib, l);
      // Library line: this, that, three components, six covariances and the session, twelve fields
      // in all, which rowFromFields reads back.
      std::string line = v.this_ + "," + v.that;
      for (double d : v.d) line += "," + exact(d);
      for (double c : v.c) line += "," + exact(c);
      libOut->push_back(line + "," + v.sessn);
    }
  }
  return changed;
}

// Reads the library file and exchanges the values. Only when `toLib` is set is the file rewritten,
// with CRLF line ends, after refuseNonFiniteText has checked the text.
int TGPSDM::updateVctLib(const std::string& path, bool toLib, TinputErrors& errors) {
  TStrings lines;
  try {
    lines = readTextLines(path);
  } catch (const std::exception& e) {
    errors.push_back({path, 0, std::string("不能读取基线库文件（") + e.what() + "）"});
    return 0;
  }
  TinputErrors own;
  TStrings out;
  const int n = exchangeVctLib(lines, toLib, &out, own);
  setInputFile(own, path);
  errors.insert(errors.end(), own.begin(), own.end());
  if (toLib) {
    std::string text;
    for (const std::string& l : out) text += l + "\r\n";
    refuseNonFiniteText(text, path);
    writeFileReplacing(path, text);
  }
  return n;
}

// Format 0 joins the fields with `sep` and ends with the session; formats 1 and 2 use a blank and
// leave the session out. Format 2 orders the covariances Dxx, Dxy, Dxz, Dyy, Dyz, Dzz (indices 0,
// 3, 4, 1, 5, 2). Other format values are clamped into 0..2.
TStrings TGPSDM::vctOut(int format, std::string_view sep) const {
  TStrings out;
  static const int kOrder[3][6] = {{0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}, {0, 3, 4, 1, 5, 2}};
  const int fm = std::clamp(format, 0, 2);
  const std::string s = fm == 0 ? std::string(sep) : " ";
  for (int r = 0; r < ADO_vct.storedRowCount(); ++r) {
    const TvctRow v = readVct(ADO_vct, r);
    std::string line = v.this_ + s + v.that;
    for (double d : v.d) line += s + exact(d);
    for (int k : kOrder[fm]) line += s + exact(v.c[k]);
    if (fm == 0) line += s + v.sessn;
    out.push_back(line);
  }
  return out;
}

// One baseline as this, that, components, covariances, session and status, joined with `sep`;
// projectText writes its baselines through this.
std::string TGPSDM::vctTableLine(const Table& t, int row, std::string_view sep) {
  const TvctRow v = readVct(t, row);
  const std::string s(sep);
  std::string line = v.this_ + s + v.that;
  for (double d : v.d) line += s + exact(d);
  for (double c : v.c) line += s + exact(c);
  return line + s + v.sessn + s + v.status;
}

// The parameter records come first, in a fixed order, each found by descr wherever it is stored:
// name and X, plus Y and Z except for the ellipsoid record. Named fixed points follow, 3D before
// 2D. Empty numbers become empty fields.
TStrings TGPSDM::knwn2Txt() const {
  TStrings out;
  const Table& t = ADO_knwnpnt;
  auto num = [&](int r, const char* f) {
    bool present = false;
    const double v = cellNum(t, r, f, &present);
    return present ? exact(v) : std::string();
  };
  for (const char* d : {kParamPrecision, kParamEllipse, kParamGrid, kParamAdjust}) {
    const int r = paramRow(d);
    if (r < 0) continue;
    std::string line = cellText(t, r, "pName") + "," + num(r, "X");
    if (std::string_view(d) != kParamEllipse) line += "," + num(r, "Y") + "," + num(r, "Z");
    out.push_back(line);
  }
  for (const char* d : {kFixed3D, kFixed2D})
    for (int r = 0; r < t.storedRowCount(); ++r) {
      if (cellText(t, r, "descr") != d || cellText(t, r, "pName").empty()) continue;
      std::string line = cellText(t, r, "pName") + "," + num(r, "X") + "," + num(r, "Y");
      if (std::string_view(d) == kFixed3D) line += "," + num(r, "Z");
      out.push_back(line);
    }
  return out;
}

// Lines of three fields become 2D fixed points (name, X, Y) and lines of four become 3D ones
// (name, X, Y, Z). Other lines, an empty name or an invalid number are skipped without a report.
// Returns the number of points appended.
int TGPSDM::loadTxtKnwnCoor(const TStrings& lines) {
  int added = 0;
  for (const std::string& l : lines) {
    const TStrings f = commaOrBlank(l);
    if (f.size() != 3 && f.size() != 4) continue;
    double v[3] = {};
    std::string problem;
    // The number count f.size() - 1 is 2 or 3 here, so `v` has room for every number read.
    if (f[0].empty() || !readNumbers(f, 1, f.size() - 1, v, problem)) continue;
    if (f.size() == 3)
      ADO_knwnpnt.appendStoredRow({std::string(kFixed2D), f[0], v[0], v[1]});
    else
      ADO_knwnpnt.appendStoredRow({std::string(kFixed3D), f[0], v[0], v[1], v[2]});
    ++added;
  }
  return added;
}

// Every parameter record with all its fields, doubles written through exact, followed by every
// baseline through vctTableLine; loadProjectText reads this back with the same separator.
TStrings TGPSDM::projectText(std::string_view sep) const {
  TStrings out;
  const std::string s(sep);
  for (int r = 0; r < ADO_knwnpnt.storedRowCount(); ++r) {
    std::string line;
    for (int f = 0; f < ADO_knwnpnt.fieldCount(); ++f) {
      const Value& v = ADO_knwnpnt.storedValue(r, f);
      const double* d = std::get_if<double>(&v);
      line += (f ? s : "") + (d ? exact(*d) : valueToText(v));
    }
    out.push_back(line);
  }
  for (int r = 0; r < ADO_vct.storedRowCount(); ++r) out.push_back(vctTableLine(ADO_vct, r, sep));
  return out;
}

// Up to the first line with more than six fields, lines are parameter records; from that line on,
// every line is a baseline. On any error it returns false and both tables stay as they were.
// Otherwise the parameter table is replaced and the baselines are renumbered from 1.
bool TGPSDM::loadProjectText(const TStrings& lines, TinputErrors& errors, std::string_view sep) {
  Table knwn = ADO_knwnpnt.cloneStructure();
  std::vector<TvctRow> rows;
  bool inVct = false;
  const std::size_t before = errors.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (trim(lines[i]).empty()) continue;
    TStrings f = splitStr(lines[i], sep);
    for (auto& x : f) x = trim(x);
    if (!inVct && f.size() <= 6) {
      std::vector<Value> vals;
      try {
        // Fields beyond the table's field count are ignored, and a short line leaves the later
        // fields out.
        for (int k = 0; k < knwn.fieldCount() && k < static_cast<int>(f.size()); ++k)
          vals.push_back(valueFromText(knwn.field(k).type, f[static_cast<std::size_t>(k)]));
      } catch (const std::exception&) {
        errors.push_back({static_cast<int>(i + 1), "参数或已知点行的数不能读出"});
        continue;
      }
      knwn.appendStoredRow(vals);
      continue;
    }
    inVct = true;
    TvctRow r;
    std::string problem;
    if (!rowFromFields(f, r, problem)) {
      errors.push_back({static_cast<int>(i + 1), problem});
      continue;
    }
    rows.push_back(r);
  }
  if (errors.size() != before) return false;
  ADO_knwnpnt.assign(knwn);
  ADO_vct.emptyTable();
  for (const TvctRow& r : rows) appendVct(r);
  return true;
}

// ---------------------------------------------------------------- extracted lines

namespace {
// Reads one extracted line; a failure is reported at its 1-based line number and gives false.
bool lineRecord(const std::string& line, std::size_t i, tvectordata& v, TinputErrors& errors) {
  std::string problem;
  if (readVectorLine(line, v, problem)) return true;
  errors.push_back({static_cast<int>(i + 1), problem + "，此行跳过"});
  return false;
}
TvctRow rowOf(const tvectordata& v) {
  TvctRow r;
  r.this_ = v.this_;
  r.that = v.that;
  r.d[0] = v.dx;
  r.d[1] = v.dy;
  r.d[2] = v.dz;
  const double c[6] = {v.dxx, v.dyy, v.dzz, v.dxy, v.dxz, v.dyz};
  std::copy(c, c + 6, r.c);
  r.sessn = v.session;
  r.status = v.status;
  return r;
}
}  // namespace

// Turns the readable lines into library text and pulls their values into the matching ADO_vct
// baselines (toLib false). Lines for baselines the project lacks add nothing. Returns the number
// of baselines changed.
int TGPSDM::updateFromLines(const TStrings& lines, TinputErrors& errors) {
  TStrings lib;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    tvectordata v;
    if (trim(lines[i]).empty() || !lineRecord(lines[i], i, v, errors)) continue;
    const TvctRow r = rowOf(v);
    std::string l = r.this_ + "," + r.that;
    for (double d : r.d) l += "," + exact(d);
    for (double c : r.c) l += "," + exact(c);
    lib.push_back(l + "," + r.sessn);
  }
  // The library lines were built from records already parsed, so errors of the exchange are not
  // passed on.
  TinputErrors none;
  return exchangeVctLib(lib, false, nullptr, none);
}

// readVectorLines reports unreadable lines into `errors` itself.
int TGPSDM::importLines3D(const TStrings& lines, bool overwrite, TinputErrors& errors) {
  return importRecords3D(readVectorLines(lines, errors), overwrite);
}

// Without `overwrite` every record is appended. With it, a record whose (this, that, sessn)
// matches a stored row rewrites that row, and new keys are remembered, so a later record in the
// same batch with the same key rewrites the row just appended. Returns the number of records,
// rewritten or appended.
int TGPSDM::importRecords3D(const std::vector<tvectordata>& records, bool overwrite) {
  std::map<std::string, int> rows;  // (this, that, sessn) -> first stored row
  if (overwrite)
    for (int row = 0; row < ADO_vct.storedRowCount(); ++row)
      rows.emplace(baselineKey(cellText(ADO_vct, row, "this"), cellText(ADO_vct, row, "that"),
                               cellText(ADO_vct, row, "sessn")),
                   row);
  Table::UpdateGuard guard(ADO_vct);
  for (const tvectordata& v : records) {
    const TvctRow r = rowOf(v);
    if (overwrite) {
      const std::string k = baselineKey(r.this_, r.that, r.sessn);
      if (const auto it = rows.find(k); it != rows.end()) {
        writeRow(ADO_vct, it->second, r);
        continue;
      }
      // The row appended next takes index storedRowCount(), so the remembered key points to it.
      rows.emplace(k, ADO_vct.storedRowCount());
    }
    appendVct(r);
  }
  return static_cast<int>(records.size());
}

int TGPSDM::importLines2D(const TStrings& lines, TinputErrors& errors) {
  std::string problem;
  const TEllipse e = projectEllipse(&problem);
  if (!problem.empty()) errors.push_back({0, problem, inputSeverity::warning});
  int added = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    tvectordata v;
    if (trim(lines[i]).empty() || !lineRecord(lines[i], i, v, errors)) continue;
    Tvct2d d;
    if (!kvt::vct2d(v, e, centerLongitude, gridY0, d)) {
      errors.push_back(
          {static_cast<int>(i + 1),
           "基线" + v.this_ + "->" + v.that +
               (v.hasPosition ? "的起点位置或分量不能归算（结果不是有限数），此行跳过"
                              : "没有起点位置（第14至16个字段），不能归算到平面，此行跳过")});
      continue;
    }
    // num continues from the stored row count.
    const int n = ado_vct2d.storedRowCount();
    ado_vct2d.appendStoredRow({static_cast<std::int64_t>(n + 1), d.this_, d.that, d.DX, d.DY, d.S,
                               d.Dxx, d.Dyy, d.Dxy, d.sessn, v.status});
    ++added;
  }
  return added;
}

// Works like importLines2D but reduces to latitude, longitude and height differences into
// ADO_BLHvct, using only the ellipsoid.
int TGPSDM::importLinesBLH(const TStrings& lines, TinputErrors& errors) {
  std::string problem;
  const TEllipse e = projectEllipse(&problem);
  if (!problem.empty()) errors.push_back({0, problem, inputSeverity::warning});
  int added = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    tvectordata v;
    if (trim(lines[i]).empty() || !lineRecord(lines[i], i, v, errors)) continue;
    TBLHvct d;
    if (!kvt::BLHvct(v, e, d)) {
      errors.push_back(
          {static_cast<int>(i + 1),
           "基线" + v.this_ + "->" + v.that +
               (v.hasPosition ? "的起点位置或分量不能归算（结果不是有限数），此行跳过"
                              : "没有起点位置（第14至16个字段），不能归算到经纬度，此行跳过")});
      continue;
    }
    const int n = ADO_BLHvct.storedRowCount();
    ADO_BLHvct.appendStoredRow({static_cast<std::int64_t>(n + 1), d.this_, d.that, d.dB, d.dL, d.dH,
                                d.c[0], d.c[1], d.c[2], d.c[3], d.c[4], d.c[5], d.sessn});
    ++added;
  }
  return added;
}

// Each line gives a new name, then an old one, split by splitAuto. Each cell of `fieldName` equal
// to an old name (folded) takes the new name of the first matching pair. Cells matched by no pair,
// empty ones included, are listed in notReplaced, and a missing field gives an empty result.
TrenameResult TGPSDM::renameByTable(Table& t, std::string_view fieldName, const TStrings& lines) {
  std::vector<std::pair<std::string, std::string>> pairs;  // new, old
  for (const std::string& l : lines) {
    if (trim(l).empty()) continue;
    TStrings f = splitAuto(trim(l));
    for (auto& s : f) s = trim(s);
    if (f.size() >= 2) pairs.emplace_back(f[0], f[1]);
  }
  TrenameResult res;
  const int fi = t.fieldIndex(fieldName);
  if (fi < 0) return res;
  for (int r = 0; r < t.storedRowCount(); ++r) {
    const std::string n = trim(valueToText(t.storedValue(r, fi)));
    bool done = false;
    for (const auto& [nw, old] : pairs)
      if (sameName(n, old)) {
        t.setStoredValue(r, fi, nw);
        ++res.replaced;
        done = true;
        break;
      }
    if (!done) res.notReplaced.push_back(n);
  }
  return res;
}

// ---------------------------------------------------------------- project file

std::vector<std::pair<std::string, Table*>> TGPSDM::projectTables() {
  // Save and open both walk this list, so its order is the order of the tables in the file; a
  // table that is not listed is neither saved nor loaded.
  return {{"ADO_knwnpnt", &ADO_knwnpnt}, {"ADO_vct", &ADO_vct},     {"ADO_XYZ", &ADO_XYZ},
          {"ADO_BLH", &ADO_BLH},         {"ado_gxy", &ado_gxy},     {"ADO_gDA", &ADO_gDA},
          {"ADO_cxy", &ADO_cxy},         {"ADO_cDA", &ADO_cDA},     {"ADO_compare", &ADO_compare},
          {"ADO_compDA", &ADO_compDA},   {"ado_vct2d", &ado_vct2d}, {"ADO_rptLine", &ADO_rptLine},
          {"ADO_closure", &ADO_closure}};
}

// Appends ".GA" unless the name already ends in ".ga" in any letter case. Another extension is
// replaced, e.g. "net.txt" becomes "net.GA", and a name without a dot gets ".GA" only when
// mayAddExtension allows it. Returns the path written.
std::string TGPSDM::saveProject(const std::string& path) {
  std::string p = path;
  const std::size_t slash = p.find_last_of("/\\");
  const std::size_t dot = p.find_last_of('.');
  const bool hasDot = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  // "net.ga" stays as it is: on a file system that tells letter case apart, "net.GA" would be
  // another file.
  // A device (/dev/full) is written as it is named.
  if (!(hasDot && upperAscii(p.substr(dot)) == ".GA") && (hasDot || mayAddExtension(p))) {
    if (hasDot) p.erase(dot);
    p += ".GA";
  }
  // Tables first, then the settings and project info texts; openProject builds the same list in
  // the same order.
  std::vector<ProjectPiece> pieces;
  for (auto& [name, t] : projectTables()) pieces.push_back({t, nullptr});
  pieces.push_back({nullptr, &settingsText});
  pieces.push_back({nullptr, &projectInfoText});
  kvt::saveProject(p, pieces);
  return p;
}

// A ".vct" path, in any letter case, appends its baselines to the current project and returns
// true, with the line errors and the count in `message`. Any other path is opened as a project,
// and a failure gives false with the reason.
bool TGPSDM::openProject(const std::string& path, std::string& message) {
  message.clear();
  const std::size_t dot = path.find_last_of('.');
  if (dot != std::string::npos && upperAscii(path.substr(dot)) == ".VCT") {
    TinputErrors errors;
    const int n = loadVectorFromFile(path, errors);
    for (const TinputError& e : errors) message += inputErrorText(e) + "\n";
    message += "从" + path + "添加了" + fmtNum(1, 0, n) + "条基线。";
    return true;
  }
  std::vector<ProjectPiece> pieces;
  for (auto& [name, t] : projectTables()) pieces.push_back({t, nullptr});
  pieces.push_back({nullptr, &settingsText});
  pieces.push_back({nullptr, &projectInfoText});
  try {
    kvt::openProject(path, pieces);
  } catch (const std::exception& e) {
    message = std::string(kGpsOpenFailed) + "（" + e.what() + "）";
    return false;
  }
  return true;
}

}  // namespace kvt
