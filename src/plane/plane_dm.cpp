/*
 * Keeps a plane control network's tables in one data module and moves their contents between
 * editor text, tables, adjustment runs, project files, reports and drawings. ADO_Raw is filled
 * from the observation text by textToRaw and written back by rawToText; the filter, distance and
 * height helpers edit it or the approximate-coordinate table in place. adjustNet runs TplaneAdjust
 * on netText, fills the result tables and keeps the run in lastRun; hasCovariance, saveNetResult
 * and adoptFreeFit read that run, and adoptFreeFit uses the lastFit that compareFree(1) stores.
 * The free functions at the end reshape observation text and station lists without touching the
 * module.
 */
#include "plane/plane_dm.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <numbers>
#include <set>
#include <utility>

#include "deform/deform_table.h"
#include "foundations/files.h"
#include "foundations/angles.h"
#include "foundations/fields.h"
#include "foundations/numtext.h"
#include "foundations/text_file.h"
#include "foundations/utf8.h"
#include "geodesy/ellipsoid.h"
#include "office/table_office.h"
#include "plane/plane_net.h"
#include "deform/deform_table.h"
#include "plane/plane_net_text.h"
#include "plane/plane_result_tables.h"
#include "plane/work_approx.h"
#include "plane/work_net.h"
#include "plane/work_tables.h"
#include "storage/net_result_file.h"
#include "storage/project_file.h"
#include "storage/rounding.h"

namespace kvt {

namespace {

using Lines = std::vector<std::string>;

// Reads a stored cell whatever the active filter: a double as is, an integer widened, and text
// only when it is not blank and parses as a number. Any other value, or unparsable text, gives no
// value rather than zero.
std::optional<double> real(const Table& t, int row, std::string_view f) {
  const Value& v = t.storedValue(row, t.fieldIndex(f));
  if (const double* d = std::get_if<double>(&v)) return *d;
  if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
  if (const auto* s = std::get_if<std::string>(&v)) {
    double x = 0;
    if (!trim(*s).empty() && tryTxtToFloat(*s, x)) return x;
  }
  return std::nullopt;
}

std::string text(const Table& t, int row, std::string_view f) {
  return valueToText(t.storedValue(row, t.fieldIndex(f)));
}

void put(Table& t, int row, std::string_view f, const Value& v) {
  t.setStoredValue(row, t.fieldIndex(f), v);
}

// The caller passes trimmed text, so only a leading "//" marks a comment; rfind from position 0
// tests just the prefix.
bool isComment(const std::string& trimmed) { return trimmed.rfind("//", 0) == 0; }

// The fields of an editor line (automatic separator), trimmed, trailing empty ones dropped.
Lines fieldsOf(const std::string& line) {
  // Trailing empty fields are dropped so that a line ending in separators has the same field count
  // as one without them. Empty fields in the middle are kept.
  Lines f = splitAuto(line);
  for (auto& x : f) x = trim(x);
  while (!f.empty() && f.back().empty()) f.pop_back();
  return f;
}

// Directions (L) and azimuths (A) get six decimals, as their dd.mmss text needs; every other type,
// such as distances, gets four.
std::string valueText(const stationObservation& o) {
  return (o.type == 'L' || o.type == 'A') ? fmtNum(12, 6, o.value) : fmtNum(12, 4, o.value);
}

// The stored row of ADO_Raw for (station, target), or −1.
int rawRow(const Table& raw, const std::string& stn, const std::string& aim) {
  // The match is exact and case-sensitive, and it runs over stored rows, so a filtered-out row is
  // still found. The first matching row wins.
  for (int i = 0; i < raw.storedRowCount(); ++i)
    if (text(raw, i, "stn") == stn && text(raw, i, "aim") == aim) return i;
  return -1;
}

// The "num" column is rewritten 1-based in stored order, so it reflects row order after rows have
// been added or merged.
void numberRows(Table& raw) {
  for (int i = 0; i < raw.storedRowCount(); ++i)
    put(raw, i, "num", static_cast<std::int64_t>(i + 1));
}

// Keeps the order in which names are first seen, which later decides the order of stations in the
// text written out.
void addUnique(Lines& list, const std::string& name) {
  if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
}

// The table with its rounding specification applied, all rows shown.
Table rounded(const Table& t, std::string_view spec, const std::string& sort = {}) {
  // Works on a copy, so the module's own table keeps its filter and sort. Rounding is applied only
  // to the copy that goes into a report.
  Table c(t);
  c.clearFilter();
  c.setSort(sort);
  applyRounding(c, spec);
  return c;
}

// Each specification is a semicolon-separated list of field:number entries for one table, passed
// to applyRounding and looked up again by planeRoundingSpec.
constexpr const char* kPointSpec = "x:4;y:4;mx:1;my:1;mp:1;e:1;f:1";
constexpr const char* kDirectionSpec = "L:6;ml:1;pl:1;Vl:2;value:6;accurace:2";
constexpr const char* kDASpec = "distance:4;ms:1;mk:-2;azimuth:6;ma:1;ppm:2";
constexpr const char* kDistanceSpec = "forward:4;backward:4;forward_:4;backward_:4;ds:2";
constexpr const char* kRawSpec = "dist:4;direction:6;azim:6;ml:2;md:1;ma:1";
constexpr const char* kDistAzimSpec =
    "distance:4;azimuth:6;ms:1;ps:1;vs:1;value:6;accuracy:2;relative_accuracy:-2";
constexpr const char* kFreeSpec = "xd:4;yd:4;xf:4;yf:4;x:4;y:4;dx:2;dy:2;N:2;T:2";
constexpr const char* kApproxSpec = "X:4;Y:4;H:4";

// One report section: caption, table, specification, sort, first row only.
struct reportTable {
  bool on;
  const char* caption;
  const Table* table;
  const char* spec;
  const char* sort;
  bool firstOnly;
};

}  // namespace

// The table name is matched case-insensitively against the list. An unknown name gives an empty
// specification.
std::string planeRoundingSpec(const std::string& tableName) {
  const std::pair<const char*, const char*> specs[] = {{"ADO_point", kPointSpec},
                                                       {"ADO_Direction", kDirectionSpec},
                                                       {"ADO_DA", kDASpec},
                                                       {"ADO_distance", kDistanceSpec},
                                                       {"ADO_Raw", kRawSpec},
                                                       {"ADO_distazim", kDistAzimSpec},
                                                       {"ADO_free", kFreeSpec},
                                                       {"ADO_approxiatecoor", kApproxSpec},
                                                       {"ADO_L", "direction:7;Vcrt:2;vdflv:2;L:7"}};
  for (const auto& [name, spec] : specs)
    if (sameText(name, tableName)) return spec;
  return {};
}

std::string planeShownDecimals(const std::string& tableName) {
  // Statistics of the observations (redundancy 3, tests and bounds 2).
  constexpr const char* kStats = ";r:3;w:2;tau:2;mdb:2;ext:2";
  const std::pair<const char*, std::string> more[] = {
      {"ADO_point", ";T:4"},
      {"ADO_Direction", kStats},
      {"ADO_distazim", kStats},
      {"ADO_Raw", ";num:0"},
      {"ADO_L", ";num:0"},
      {"ADO_Cp3", "num:0;dx:2;dy:2;dp:2"},
      {"ADO_deform", deformDecimalsSpec()},
      {"ADODFLV", "LongAstro:6;latAstro:6;long:6;lat:6;csi:2;yita:2"},
      {"FDMemTableGLflct", "X:4;Y:4;正常高:4;大地高:4;cosi:2;yita:2"},
      {"ADO_tolodata", "Y:4;T:6;r:6;A:6"},
      {"ADOClosure", "num:0;fx:4;tx:4;fy:4;ty:4;fa:2;ta:2;s:3;ppmk:0;tk:0"},
      {"FDMemTableDistAngle",
       "测量距离:4;测量方向:6;原测距离:4;原测方向:6;距离较差:1;角度较差:1;距离限差:1;"
       "角度限差:1"}};
  // The shown-decimals specification is the rounding specification followed by the extra entries
  // for that table. A table with no rounding specification, such as ADO_Cp3, gets only its extra
  // entries.
  std::string spec = planeRoundingSpec(tableName);
  for (const auto& [name, extra] : more)
    if (sameText(name, tableName)) spec += extra;
  return spec;
}

// ---- grades and ellipsoids ----------------------------------------------------------------

const std::vector<planeGrade>& planeGrades() {
  // Built once, on first use. planeGradeOf returns pointers into this static vector, so those
  // pointers stay valid for the rest of the program.
  static const std::vector<planeGrade> g{
      {"二等(1.0\")", 1.0, 250000, 100000}, {"三等(1.8\")", 1.8, 150000, 55000},
      {"四等(2.5\")", 2.5, 100000, 40000},  {"五等(4.0\")", 4.0, 50000, 20000},
      {"5\"级", 5, 40000, 20000},           {"7.5\"级", 7.5, 25000, 10000},
      {"10\"级", 10, 20000, 10000}};
  return g;
}

// Only an exact, case-sensitive caption match counts; any other text gives nullptr.
const planeGrade* planeGradeOf(const std::string& caption) {
  for (const auto& g : planeGrades())
    if (caption == g.caption) return &g;
  return nullptr;
}

const std::vector<std::string>& planeEllipsoidNames() {
  static const Lines n{"北京1954椭球", "西安1980椭球", "WGS-84椭球",
                       "ITRS国际地球", "国家2000椭球", "自定义椭球"};
  return n;
}

std::optional<std::pair<std::string, std::string>> planeEllipsoidValues(int index) {
  // Only indices 0 to 4 have built-in constants. Index 5, the last entry of planeEllipsoidNames,
  // gives no values, and so does any out-of-range index. The semi-major axis is formatted with 8
  // decimals and the inverse flattening with 10.
  if (index < 0 || index > 4) return std::nullopt;
  const EllipsoidConstants c = ellipsoidOfYear(index);
  return std::make_pair(fmtNum(20, 8, c.a), fmtNum(20, 10, c.invF));
}

Table makeRawTable() {
  // Directions and azimuths are stored in dd.mmss, as their captions say; stationObservations
  // converts them to radians on reading. A row with empty stn and aim holds the three default
  // errors.
  return Table("ADO_Raw", {integerField("num", "序"), stringField("stn", 40, "测站名"),
                           stringField("aim", 40, "方向点"), realField("dist", "距离(m)"),
                           realField("direction", "方向值(dd.mmss)"),
                           realField("azim", "方位(dd.mmss)"), realField("Ml", "方向误差(\")"),
                           realField("Md", "距离误差(mm)"), realField("Ma", "方位误差(\")")});
}

// ---- the data module ----------------------------------------------------------------------

TPDM::TPDM()
    : point(makePointResultTable()),
      Direction(makeDirectionResultTable()),
      distazim(makeDistAzimResultTable()),
      DA(makeRelativeTable()),
      approx(makeApproxCoorTable()),
      free(makeFreeTable()),
      tolodata(makeGyroTable()),
      Raw(makeRawTable()),
      distance(makeDistanceTable()),
      L(makeDirectionTable()),
      closure(makePlaneClosureTable()),
      Cp3(makeCp3Table()),
      distAngle(makeDistAngleTable()),
      deform(makeDeformTable()),
      DFLV(makeDeflectionTable()),
      GLflct(makeGnssLevelDeflectionTable()) {}

// Rebuilds ADO_Raw from editor lines and returns the station and target names it met. Only the
// first parse error is reported, through `error`, with the 1-based line number of the bad line.
// The rows read before that line are kept.
rawFilterNames TPDM::textToRaw(const Lines& lines, std::optional<TinputError>* error) {
  rawFilterNames names;
  Table::UpdateGuard guard(Raw);
  // The filter is cleared before the table is emptied, so the rows read afterwards are all shown.
  Raw.clearFilter();
  Raw.emptyTable();
  // (line number, fields) of the lines taken.
  std::vector<std::pair<int, Lines>> ls;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string t = trim(lines[i]);
    if (t.empty() || isComment(t)) continue;
    ls.emplace_back(static_cast<int>(i) + 1, fieldsOf(t));
  }
  // With only blank or comment lines the table stays empty and no names are returned.
  if (ls.empty()) return names;
  // A first line holding a single name is a station header with no precision line in front of it.
  // Defaults "1,1,1" and "<station>,0,0" are inserted before it, both with line number 0. After
  // the two inserts the order is the defaults, then the zero line, then the header.
  if (ls[0].second.size() == 1) {
    ls.insert(ls.begin(), {0, {ls[0].second[0], "0", "0"}});
    ls.insert(ls.begin(), {0, {"1", "1", "1"}});
  }
  // A missing or empty field is accepted and leaves the value unset. Text that is not a finite
  // number fails and records the error with the joined fields of its line.
  auto number = [&](const std::pair<int, Lines>& l, std::size_t k, std::optional<double>& out) {
    out.reset();
    if (k >= l.second.size() || l.second[k].empty()) return true;
    double x = 0;
    if (!tryTxtToFloat(l.second[k], x) || !std::isfinite(x)) {
      if (error)
        *error =
            TinputError(l.first, "\"" + l.second[k] + "\" 不是数值：" + joinStr(l.second, ","));
      return false;
    }
    out = x;
    return true;
  };
  auto setReal = [&](int row, const char* f, const std::optional<double>& v) {
    if (v) put(Raw, row, f, *v);
  };
  std::size_t idx = 0;
  std::optional<double> a, b, c;
  // A first line with three or more fields is the precision line. Its first three numbers become
  // the Ml, Md and Ma of a row with no station or target. A line with only two fields is not taken
  // as precision and is read as a leading line instead.
  if (ls[0].second.size() > 2) {
    if (!number(ls[0], 0, a) || !number(ls[0], 1, b) || !number(ls[0], 2, c)) return names;
    const int r = Raw.appendStoredRow({});
    setReal(r, "Ml", a);
    setReal(r, "Md", b);
    setReal(r, "Ma", c);
    idx = 1;
  }
  // Leading lines of the form "name,value,value" become rows with a station but no target. The
  // loop stops at the first single-field line, and it never takes the last line.
  for (; idx < ls.size() && ls[idx].second.size() >= 2 && ls.size() - idx > 1; ++idx) {
    if (!number(ls[idx], 1, a) || !number(ls[idx], 2, b)) {
      numberRows(Raw);
      return names;
    }
    const int r = Raw.appendStoredRow({});
    put(Raw, r, "stn", ls[idx].second[0]);
    setReal(r, "dist", a);
    setReal(r, "direction", b);
  }
  std::string station;
  for (; idx < ls.size(); ++idx) {
    const Lines& f = ls[idx].second;
    if (f.size() == 1) {
      station = f[0];
      addUnique(names.stations, station);
      continue;
    }
    // Observation lines before the first station header, and lines with fewer than three fields,
    // are skipped. Type codes are case-insensitive, and codes other than A, L and S are ignored.
    if (station.empty() || f.size() < 3 || f[1].empty()) continue;
    const char type = asciiUpper(f[1][0]);
    if (type != 'A' && type != 'L' && type != 'S') continue;
    // A bad value or error stops reading altogether. The rows already read are kept and numbered.
    if (!number(ls[idx], 2, a) || !number(ls[idx], 3, b)) break;
    // Every observation of one station to the same target merges into a single row. A later
    // observation of the same type overwrites the earlier value and error.
    int r = rawRow(Raw, station, f[0]);
    if (r < 0) {
      r = Raw.appendStoredRow({});
      put(Raw, r, "stn", station);
      put(Raw, r, "aim", f[0]);
    }
    addUnique(names.targets, f[0]);
    const char* value = type == 'A' ? "azim" : type == 'L' ? "direction" : "dist";
    const char* err = type == 'A' ? "Ma" : type == 'L' ? "Ml" : "Md";
    setReal(r, value, a);
    setReal(r, err, b);
  }
  numberRows(Raw);
  return names;
}

// Writes ADO_Raw back as editor text in the order textToRaw reads it: precision line, leading
// lines, then one block per station. The old text goes to the pane for comparison.
Lines TPDM::rawToText(const Lines& oldText, std::vector<planePaneLine>& pane) const {
  Lines out;
  auto opt = [](const std::optional<double>& v) { return v ? fmtNumTrim(*v) : std::string(); };
  bool precision = false;
  // Only the first row with neither station nor target is written as the precision line. Missing
  // errors become empty fields.
  for (int i = 0; i < Raw.storedRowCount() && !precision; ++i)
    if (text(Raw, i, "stn").empty() && text(Raw, i, "aim").empty()) {
      out.push_back(opt(real(Raw, i, "Ml")) + "," + opt(real(Raw, i, "Md")) + "," +
                    opt(real(Raw, i, "Ma")));
      precision = true;
    }
  // Without a precision row the output lacks that line, and the pane gets the kNoErrorRow line
  // with its first flag set.
  if (!precision) pane.push_back({kNoErrorRow, true, false});
  // Leading rows are written with four decimals for both values, where observation lines use six
  // for directions.
  for (int i = 0; i < Raw.storedRowCount(); ++i)
    if (!text(Raw, i, "stn").empty() && text(Raw, i, "aim").empty()) {
      const auto x = real(Raw, i, "dist"), y = real(Raw, i, "direction");
      out.push_back(text(Raw, i, "stn") + "," + (x ? fmtNum(12, 4, *x) : "") + "," +
                    (y ? fmtNum(12, 4, *y) : ""));
    }
  Lines stations;
  // Stations come in the order of their first row that has a target. Rows with only a station are
  // written as leading lines and open no block.
  for (int i = 0; i < Raw.storedRowCount(); ++i)
    if (!text(Raw, i, "stn").empty() && !text(Raw, i, "aim").empty())
      addUnique(stations, text(Raw, i, "stn"));
  for (const std::string& s : stations) {
    out.push_back(s);
    for (int i = 0; i < Raw.storedRowCount(); ++i) {
      if (text(Raw, i, "stn") != s || text(Raw, i, "aim").empty()) continue;
      const std::string t = text(Raw, i, "aim");
      // For each target the order is L, S, then A. A value that is missing drops its whole line,
      // and an error that is missing drops only the last field.
      auto line = [&](const char* value, const char* code, int dec, const char* err) {
        const auto v = real(Raw, i, value);
        if (!v) return;
        std::string l = t + "," + code + "," + fmtNum(12, dec, *v);
        if (const auto e = real(Raw, i, err)) l += "," + fmtNumTrim(*e);
        out.push_back(l);
      };
      line("direction", "L", 6, "Ml");
      line("dist", "S", 4, "Md");
      line("azim", "A", 6, "Ma");
    }
  }
  pane.push_back({"以下是修改前的观测数据：", false, false});
  for (const auto& l : oldText) pane.push_back({l, false, false});
  return out;
}

// Only rows with both a station and a target count, so the precision and leading rows add no
// names.
rawFilterNames TPDM::rawNames() const {
  rawFilterNames n;
  for (int i = 0; i < Raw.storedRowCount(); ++i) {
    const std::string s = text(Raw, i, "stn"), a = text(Raw, i, "aim");
    if (s.empty() || a.empty()) continue;
    addUnique(n.stations, s);
    addUnique(n.targets, a);
  }
  return n;
}

void TPDM::filterRawByStation(const std::string& name) {
  // An empty name or kAllRows clears the filter. Otherwise only rows whose stn matches exactly,
  // with case, are shown.
  if (name.empty() || name == kAllRows) return Raw.clearFilter();
  Raw.setFilter("stn=" + name, [name](const RowRef& r) { return r.text("stn") == name; });
}

void TPDM::filterRawByTarget(const std::string& name) {
  if (name.empty() || name == kAllRows) return Raw.clearFilter();
  Raw.setFilter("aim=" + name, [name](const RowRef& r) { return r.text("aim") == name; });
}

std::optional<std::pair<int, int>> TPDM::stationBlock(const Lines& lines,
                                                      const std::string& station) {
  auto single = [&](std::size_t i) {
    const std::string t = trim(lines[i]);
    if (t.empty() || isComment(t)) return std::string();
    const Lines f = fieldsOf(t);
    return f.size() == 1 ? f[0] : std::string();
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!sameText(single(i), station)) continue;
    std::size_t j = i + 1;
    while (j < lines.size() && single(j).empty()) ++j;
    return std::make_pair(static_cast<int>(i), static_cast<int>(j));
  }
  return std::nullopt;
}

// Only rows that have both a distance and a direction are returned, with the direction turned from
// dd.mmss into radians. The precision and leading rows have no target and are left out.
std::vector<rawObs> TPDM::stationObservations(const std::string& station) const {
  std::vector<rawObs> out;
  for (int i = 0; i < Raw.storedRowCount(); ++i) {
    if (text(Raw, i, "stn") != station || text(Raw, i, "aim").empty()) continue;
    const auto d = real(Raw, i, "dist"), l = real(Raw, i, "direction");
    if (!d || !l) continue;
    out.push_back({text(Raw, i, "aim"), *d, dms2rad(*l)});
  }
  return out;
}

// Rows of the approximate table without both X and Y take no part as known points. Each station's
// message line goes to the returned pane, and every station's rows go into one distAngle table.
std::vector<std::string> TPDM::checkStations(const Lines& stations, const stationCheckSettings& s) {
  std::vector<std::pair<std::string, coor_2>> known;
  for (int i = 0; i < approx.storedRowCount(); ++i) {
    const auto x = real(approx, i, "X"), y = real(approx, i, "Y");
    if (x && y) known.push_back({text(approx, i, "name"), coor_2{*x, *y}});
  }
  Lines pane;
  std::vector<distAngleRow> rows;
  for (const auto& st : stations) {
    std::string line;
    const std::vector<distAngleRow> r = checkStation(st, stationObservations(st), known, s, line);
    if (!line.empty()) pane.push_back(line);
    if (r.empty()) continue;
    if (!rows.empty()) rows.push_back(distAngleRow{});  // the blank row between stations
    rows.insert(rows.end(), r.begin(), r.end());
  }
  fillDistAngleTable(distAngle, rows);
  return pane;
}

int TPDM::distancesToRaw() {
  // Unlike rawRow, this match ignores case.
  auto rowOf = [this](const std::string& stn, const std::string& aim) {
    for (int i = 0; i < Raw.storedRowCount(); ++i)
      if (sameText(text(Raw, i, "stn"), stn) && sameText(text(Raw, i, "aim"), aim)) return i;
    return -1;
  };
  int n = 0;
  Table::UpdateGuard guard(Raw);
  // forward_ is the distance measured from "this" to "that" and goes into that station's row.
  // backward_ goes into the reverse row. Each write is counted, so one distance row can add 0, 1
  // or 2 to the count. Missing Raw rows are not created here.
  for (int i = 0; i < distance.storedRowCount(); ++i) {
    const std::string a = text(distance, i, "this"), b = text(distance, i, "that");
    const std::pair<const char*, std::pair<std::string, std::string>> sides[] = {
        {"forward_", {a, b}}, {"backward_", {b, a}}};
    for (const auto& [field, ends] : sides) {
      const auto d = real(distance, i, field);
      const int r = rowOf(ends.first, ends.second);
      if (!d || r < 0) continue;
      put(Raw, r, "dist", *d);
      ++n;
    }
  }
  return n;
}

// Each line is read as "station,target,distance". Lines with fewer fields, an empty name or a
// non-numeric distance are skipped. A missing (station, target) row, matched with case, is
// appended with num set to the row count plus one. The return value counts the lines taken.
int TPDM::importDistances(const Lines& lines) {
  int n = 0;
  Table::UpdateGuard guard(Raw);
  for (const auto& line : lines) {
    const Lines f = fieldsOf(trim(line));
    double d = 0;
    if (f.size() < 3 || f[0].empty() || f[1].empty() || !tryTxtToFloat(f[2], d)) continue;
    int r = rawRow(Raw, f[0], f[1]);
    if (r < 0) {
      r = Raw.appendStoredRow({static_cast<std::int64_t>(Raw.storedRowCount() + 1), f[0], f[1]});
    }
    put(Raw, r, "dist", d);
    ++n;
  }
  return n;
}

int TPDM::loadHeights(const Lines& lines) {
  int n = 0;
  for (const auto& line : lines) {
    const std::string t = trim(line);
    if (t.empty()) continue;
    // A line containing any space is split on runs of spaces; otherwise it is split on commas. The
    // second field is the point name and the third the height.
    Lines f =
        t.find(' ') == std::string::npos ? splitStr(t, ",") : splitStr(collapseSpaces(t), " ");
    for (auto& x : f) x = trim(x);
    double h = 0;
    if (f.size() <= 2 || !tryTxtToFloat(f[2], h)) continue;
    // Only the first approximate row with exactly that name gets the height. Names not in the
    // table are skipped and not counted.
    for (int i = 0; i < approx.storedRowCount(); ++i)
      if (text(approx, i, "name") == f[1]) {
        put(approx, i, "H", h);
        ++n;
        break;
      }
  }
  return n;
}

// Replaces the approximate coordinates with the adjusted ones, taking name, X and Y from the point
// table in its stored order. H is left empty.
void TPDM::loadAdjustedCoordinates() {
  Table::UpdateGuard guard(approx);
  approx.emptyTable();
  for (int i = 0; i < point.storedRowCount(); ++i)
    approx.appendStoredRow({text(point, i, "name"), point.storedValue(i, point.fieldIndex("X")),
                            point.storedValue(i, point.fieldIndex("Y"))});
}

// ---- adjustment ---------------------------------------------------------------------------

bool TPDM::adjustNet(const planeAskFn& ask, std::vector<planePaneLine>& pane, bool fillRelative,
                     const std::function<bool(double, const std::string&)>& progress) {
  // A new run is made for every call. lastRun is replaced only when the adjustment succeeds, so
  // after a failure the tables and covariance still belong to the previous successful run.
  auto run = std::make_unique<TplaneAdjust>();
  run->settings = adjustSettings;
  run->askUser = ask;
  run->progress = progress;
  if (adjustSettings.inputApprox) run->approxTable = &approx;
  const bool ok = run->adjustNet(netText);
  // Input errors and pane lines are taken before the success check, so the caller sees them even
  // when adjustNet returns false.
  netTextErrors = run->w.errors;
  pane.insert(pane.end(), run->pane.begin(), run->pane.end());
  if (!ok) return false;
  // The result tables are padded to the longest point name plus 4.
  const int w = run->maxpointlength + 4;
  fillPointTable(point, run->pointTable(), w);
  fillDirectionTable(Direction, run->directionTable(), w);
  fillDistAzimTable(distazim, run->distAzimTable(), w);
  if (fillRelative) fillRelativeTable(DA, run->relativeTable());
  generalInfo = run->report();
  // The statistics of the observations: columns of the two observation tables and a report
  // section of their own.
  TobsStats stats;
  if (run->observationStats(stats)) fillObsStatColumns(Direction, distazim, stats);
  obsStatsInfo = run->obsStatsReport();
  // The free-net fit is reset together with lastRun, because adoptFreeFit applies the fit to
  // whatever run is current.
  lastRun = std::move(run);
  lastFit = TfreeFit{};  // a fit belongs to the run whose points it compared
  return true;
}

// Requires a successful run (status > 0) whose Qxx is 2n×2n for its n points. The point table must
// still hold those n points in the same order at the same coordinates.
bool TPDM::hasCovariance() const {
  if (!lastRun || lastRun->status <= 0) return false;
  const std::size_t n = lastRun->w.netpoint.size();
  if (n == 0 || lastRun->Qxx.rows() != 2 * n || lastRun->Qxx.cols() != 2 * n) return false;
  // The points of the table are the run's points, row by row, at the run's coordinates (a
  // renamed point keeps its place; a moved, added or removed one does not).
  if (static_cast<std::size_t>(point.storedRowCount()) != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    const int r = static_cast<int>(i);
    const auto x = real(point, r, "X"), y = real(point, r, "Y");
    const coor_2 c = lastRun->coor(r);
    // The tolerance is 0.001 in coordinate units. A point edited from X = 1000.000 to 1000.002
    // makes the covariance unusable; a change of 0.0005 does not.
    if (!x || !y || std::fabs(*x - c.x) > 1e-3 || std::fabs(*y - c.y) > 1e-3) return false;
    if (text(point, r, "name").empty()) return false;
  }
  return true;
}

// True only when a successful run exists whose full Qxx was not kept. covarianceMissingText then
// gives the run's own message instead of kNoCovariance.
bool TPDM::covarianceTooLarge() const {
  return lastRun && lastRun->status > 0 && !lastRun->fullQxxAvailable();
}

std::string TPDM::covarianceMissingText() const {
  return covarianceTooLarge() ? lastRun->fullQxxMissingText() : std::string(kNoCovariance);
}

// Point names come from the table and not from the run, so a renamed point is saved under its new
// name. hasCovariance has already checked that the row count matches and that no name is empty.
bool TPDM::saveNetResult(const std::string& path, std::string& error) const {
  if (!hasCovariance()) {
    error = covarianceMissingText();
    return false;
  }
  std::vector<std::string> names;
  for (std::size_t i = 0; i < lastRun->w.netpoint.size(); ++i)
    names.push_back(text(point, static_cast<int>(i), "name"));
  return lastRun->saveNetResult(path, names, error);
}

// A missing coordinate or accuracy value becomes 0.
std::vector<planePointRow> TPDM::pointRows() const {
  std::vector<planePointRow> rows;
  for (int i = 0; i < point.storedRowCount(); ++i) {
    planePointRow r;
    r.name = text(point, i, "name");
    r.X = real(point, i, "X").value_or(0);
    r.Y = real(point, i, "Y").value_or(0);
    const auto mx = real(point, i, "Mx");
    // A point counts as unknown when its Mx cell holds a value. Known points are stored without
    // one.
    r.unknown = mx.has_value();
    r.Mx = mx.value_or(0);
    r.My = real(point, i, "My").value_or(0);
    r.Mp = real(point, i, "Mp").value_or(0);
    r.E = real(point, i, "E").value_or(0);
    r.F = real(point, i, "F").value_or(0);
    r.T = real(point, i, "T").value_or(0);
    rows.push_back(r);
  }
  return rows;
}

// The width is the longest name in bytes plus 4. A name in multi-byte UTF-8 counts every byte.
std::string TPDM::renamePointTable(const Lines& lines) {
  std::vector<planePointRow> rows = pointRows();
  const std::string pane = renamePoints(rows, lines);
  std::size_t width = 0;
  for (const auto& r : rows) width = std::max(width, r.name.size());
  fillPointTable(point, rows, static_cast<int>(width) + 4);
  return pane;
}

// Missing cells become NaN rather than 0, so the comparison helpers can tell an empty cell from a
// zero.
std::vector<freeRow> TPDM::freeRows() const {
  std::vector<freeRow> rows;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (int i = 0; i < free.storedRowCount(); ++i) {
    freeRow r;
    r.name = text(free, i, "name");
    const Value& pf = free.storedValue(i, free.fieldIndex("pf"));
    // The flag is set only when the cell holds a bool true. Text or numbers count as false.
    r.pf = std::holds_alternative<bool>(pf) && std::get<bool>(pf);
    r.xd = real(free, i, "xd").value_or(nan);
    r.yd = real(free, i, "yd").value_or(nan);
    r.xf = real(free, i, "xf").value_or(nan);
    r.yf = real(free, i, "yf").value_or(nan);
    r.x = real(free, i, "x").value_or(nan);
    r.y = real(free, i, "y").value_or(nan);
    r.dx = real(free, i, "dx").value_or(nan);
    r.dy = real(free, i, "dy").value_or(nan);
    r.T = real(free, i, "T").value_or(nan);
    r.N = real(free, i, "N").value_or(nan);
    rows.push_back(r);
  }
  return rows;
}

void TPDM::copyPointsToFree(bool toGiven) {
  std::vector<freeRow> rows = freeRows();
  copyAdjustedPoints(rows, pointRows(), toGiven);
  fillFreeTable(free, rows);
}

// `how` chooses the comparison: 0 is direct; 1 is stable points, with the fit kept in lastFit;
// anything else is a similarity fit, with or without scale. The free table is refilled in every
// case.
Lines TPDM::compareFree(int how, bool freeScale) {
  std::vector<freeRow> rows = freeRows();
  Lines pane;
  if (how == 0) {
    compareDirect(rows);
  } else if (how == 1) {
    lastFit = TfreeFit{};
    pane = compareStable(rows, lastRun ? lastRun->w.netpoint : Lines{}, lastFit);
  } else {
    onearray params;
    pane = compareSimilarity(rows, freeScale, params);
    // When the similarity fit returns neither lines nor parameters, the pane reports too few
    // stable points.
    if (pane.empty() && params.empty()) pane = {kTooFewStablePoints};
  }
  fillFreeTable(free, rows);
  return pane;
}

// Needs a successful run. After the fit is applied, the point table is refilled and every relative
// row's station–target pair is recomputed from the moved points.
bool TPDM::adoptFreeFit(std::string& why) {
  if (!lastRun || lastRun->status <= 0) {
    why = "请先平差！";
    return false;
  }
  if (!kvt::adoptFreeFit(*lastRun, lastFit, why)) return false;
  fillPointTable(point, lastRun->pointTable(), lastRun->maxpointlength + 4);
  std::vector<planeDARow> rows = relativeRows();
  const std::vector<planePointRow> points = lastRun->pointTable();
  lastRun->computeLines(rows, &points);
  fillRelativeTable(DA, rows);
  return true;
}

std::vector<planeDARow> TPDM::relativeRows() const {
  std::vector<planeDARow> rows;
  for (int i = 0; i < DA.storedRowCount(); ++i) {
    planeDARow r;
    r.station = text(DA, i, "station");
    r.target = text(DA, i, "target");
    rows.push_back(r);
  }
  return rows;
}

std::string TPDM::splitFreeAlongAcross(bool typed, double betaDms) {
  std::vector<freeRow> rows = freeRows();
  const std::string line = splitAlongAcross(rows, typed, betaDms);
  fillFreeTable(free, rows);
  return line;
}

// Each pair compares the two stations' distance and direction rows against limitMm, and the Cp3
// table is filled once per pair. Only non-empty message lines go to the pane.
Lines TPDM::compareStationPairs(const std::vector<std::pair<std::string, std::string>>& pairs,
                                double limitMm) {
  Lines pane;
  for (const auto& [a, b] : pairs) {
    int over = 0;
    std::string line;
    const std::vector<cp3Row> rows =
        compareStations(a, stationObservations(a), b, stationObservations(b), limitMm, over, line);
    fillCp3Table(Cp3, rows);
    if (!line.empty()) pane.push_back(line);
  }
  return pane;
}

// ---- project ------------------------------------------------------------------------------

std::string TPDM::saveProject(const std::string& path) {
  // Any extension after the last path separator is replaced by ".pxy": "net.txt" becomes
  // "net.pxy", while in "dir.v1/net" the dot lies before the slash and does not count. A name
  // without an extension gets ".pxy" only when mayAddExtension allows it.
  std::string p = path;
  const auto slash = p.find_last_of("/\\");
  const auto dot = p.find_last_of('.');
  const bool hasDot = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  // A device (/dev/full) is written as it is named.
  if (hasDot) p.erase(dot);
  if (hasDot || mayAddExtension(p)) p += ".pxy";
  // This order of tables and text is the file layout; openProject reads them back in the same
  // order.
  kvt::saveProject(p, {{&point, nullptr},
                       {&Direction, nullptr},
                       {&distazim, nullptr},
                       {&DA, nullptr},
                       {&approx, nullptr},
                       {&free, nullptr},
                       {&tolodata, nullptr},
                       {nullptr, &netText}});
  return p;
}

// Reads into fresh tables first, so a failed read or shape check leaves the module's current
// tables untouched.
void TPDM::openProject(const std::string& path) {
  Table p = makePointResultTable(), d = makeDirectionResultTable(), s = makeDistAzimResultTable(),
        da = makeRelativeTable(), ap = makeApproxCoorTable(), f = makeFreeTable(),
        g = makeGyroTable();
  Lines text;
  kvt::openProject(path, {{&p, nullptr},
                          {&d, nullptr},
                          {&s, nullptr},
                          {&da, nullptr},
                          {&ap, nullptr},
                          {&f, nullptr},
                          {&g, nullptr},
                          {nullptr, &text}});
  // Every table must have the columns the module works with.
  const std::pair<Table*, Table> shapes[] = {{&p, makePointResultTable()},
                                             {&d, makeDirectionResultTable()},
                                             {&s, makeDistAzimResultTable()},
                                             {&da, makeRelativeTable()},
                                             {&ap, makeApproxCoorTable()},
                                             {&f, makeFreeTable()},
                                             {&g, makeGyroTable()}};
  // A result column missing from the direction or observation tables is added empty, since it
  // appears only once a new run fills it. Any other missing column throws ProjectError, and
  // nothing is assigned.
  for (const auto& [t, shape] : shapes)
    for (const Field& fld : shape.fields()) {
      if (t->hasField(fld.name)) continue;
      if ((t == &d || t == &s) && isObsStatResultField(fld.name)) {
        t->addField(fld);  // written before the statistics' columns: empty until a new run
        continue;
      }
      throw ProjectError(path + ": 表格 " + t->name() + " 缺少字段 " + fld.name + "，项目未打开");
    }
  // Only the seven saved tables and the net text are replaced. Raw, distance and the other working
  // tables keep their contents.
  point.assign(p);
  Direction.assign(d);
  distazim.assign(s);
  DA.assign(da);
  approx.assign(ap);
  free.assign(f);
  tolodata.assign(g);
  netText = std::move(text);
  // The run, fit and report texts belonged to the previous project and are dropped.
  lastRun.reset();
  lastFit = TfreeFit{};
  generalInfo.clear();
  obsStatsInfo.clear();
}

// ---- report -------------------------------------------------------------------------------

void TPDM::outReport(office::TDocumentSink& doc, const planeReportParts& parts) const {
  // Tables that are switched off or have no stored rows are left out. A rounded, unfiltered copy
  // is what gets written.
  auto table = [&](bool on, const char* caption, const Table& t, const char* spec,
                   const char* sort = "", bool firstOnly = false) {
    if (!on || t.storedRowCount() == 0) return;
    Table c = rounded(t, spec, sort);
    // The statistics' columns are the grids' and kvtc's; the report's tables stay as they were.
    for (int f = 0; f < c.fieldCount(); ++f)
      if (isObsStatResultField(c.field(f).name)) c.setFieldVisible(f, false);
    office::tableToDocument(doc, c, caption, false,
                            firstOnly ? office::TRowRange{0, 0} : office::TRowRange{},
                            office::decimalsOfSpec(planeShownDecimals(t.name())));
  };
  table(parts.rawData, "原始观测数据表", Raw, kRawSpec);
  table(parts.approx, "近似坐标表", approx, kApproxSpec);
  table(parts.distance, "距离改化表", distance, kDistanceSpec);
  // The closure and adjustment texts appear only in the document report; the workbook version
  // writes tables alone.
  if (parts.closure && !closureLines.empty()) {
    doc.paragraph("                        闭合差检查结果信息", true);
    office::linesToDocument(doc, closureLines, false);
  }
  if (parts.generalInfo && !generalInfo.empty()) {
    doc.paragraph("                        控制网平差信息", true);
    Lines l{"测量网名称：:" + netName};
    l.insert(l.end(), generalInfo.begin(), generalInfo.end());
    office::linesToDocument(doc, l, false);
  }
  table(parts.coord, "坐标成果表", point, kPointSpec);
  // The weakest point is the first row after sorting by Mp descending, and the weakest line works
  // the same way on ppm.
  table(parts.maxErrPoint, "最弱点", point, kPointSpec, "Mp DESC", true);
  table(parts.direction, "方向观测值表", Direction, kDirectionSpec);
  table(parts.dist, "距离观测值表", distazim, kDistAzimSpec);
  table(parts.distBear, "测边距离方位表", DA, kDASpec);
  table(parts.maxErrDist, "最弱边", DA, kDASpec, "ppm DESC", true);
  table(parts.freeNet, "自网变换表", free, kFreeSpec);
}

// One sheet per table, in the same order as the document report and under the same on and
// empty-table rules.
void TPDM::outReport(office::TSpreadsheetSink& book, const planeReportParts& parts) const {
  const reportTable tables[] = {
      {parts.rawData, "原始观测数据表", &Raw, kRawSpec, "", false},
      {parts.approx, "近似坐标表", &approx, kApproxSpec, "", false},
      {parts.distance, "距离改化表", &distance, kDistanceSpec, "", false},
      {parts.coord, "坐标成果表", &point, kPointSpec, "", false},
      {parts.maxErrPoint, "最弱点", &point, kPointSpec, "Mp DESC", true},
      {parts.direction, "方向观测值表", &Direction, kDirectionSpec, "", false},
      {parts.dist, "距离观测值表", &distazim, kDistAzimSpec, "", false},
      {parts.distBear, "测边距离方位表", &DA, kDASpec, "", false},
      {parts.maxErrDist, "最弱边", &DA, kDASpec, "ppm DESC", true},
      {parts.freeNet, "自网变换表", &free, kFreeSpec, "", false}};
  for (const auto& t : tables) {
    if (!t.on || t.table->storedRowCount() == 0) continue;
    Table c = rounded(*t.table, t.spec, t.sort);
    for (int f = 0; f < c.fieldCount(); ++f)
      if (isObsStatResultField(c.field(f).name)) c.setFieldVisible(f, false);
    book.addSheet(t.caption);
    office::tableToSheet(book, c, t.firstOnly ? office::TRowRange{0, 0} : office::TRowRange{},
                         office::decimalsOfSpec(planeShownDecimals(t.table->name())));
  }
}

std::string TPDM::writeReport(const planeReportParts& parts, bool excel,
                              const std::string& path) const {
  std::string file = path;
  const std::string ext = excel ? ".xlsx" : ".docx";
  const auto slash = file.find_last_of("/\\");
  const auto dot = file.find_last_of('.');
  // The extension is added only when the name after the last separator has no dot, so "out"
  // becomes "out.docx" while "out.v2" is written as given.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) file += ext;
  if (excel) {
    office::TWorkbook book;
    outReport(book, parts);
    office::writeXlsx(book, file);
  } else {
    office::TDocument doc;
    outReport(doc, parts);
    office::writeDocx(doc, file);
  }
  return file;
}

// ---- drawings -----------------------------------------------------------------------------

int TPDM::computeApprox(Lines* pane, bool showTrace) {
  // Returns -1 when the net text cannot be read, with the input errors in the pane. Otherwise it
  // returns the value of solver.run(). The approximate table is refilled even when some points
  // stay unplaced.
  TplaneWorkNet w;
  if (!w.read(netText)) {
    if (pane)
      for (const auto& e : w.errors) pane->push_back(inputErrorText(e));
    return -1;
  }
  TworkApprox solver(w);
  // The trace is shown only when there is a pane to receive it.
  solver.showTrace = showTrace && pane != nullptr;
  const int left = solver.run();
  fillApproxTable(w, approx);
  if (pane) {
    pane->insert(pane->end(), solver.runInfo.begin(), solver.runInfo.end());
    const Lines l = approxResultLines(w, left);
    pane->insert(pane->end(), l.begin(), l.end());
  }
  return left;
}

Lines TPDM::screenMapLines(const planeScreenSettings& s) {
  // Computes approximate coordinates first when neither table has two rows, which also refills the
  // approximate table. Adjusted points are used whenever the point table has any rows.
  if (point.storedRowCount() < 2 && approx.storedRowCount() < 2) computeApprox();
  Lines out;
  const bool fromResult = point.storedRowCount() > 0;
  const Table& t = fromResult ? point : approx;
  std::vector<int> rows;
  for (int i = 0; i < t.storedRowCount(); ++i) {
    const auto x = real(t, i, "X"), y = real(t, i, "Y");
    if (!x || !y) continue;
    rows.push_back(i);
    std::string l = std::to_string(i + 1) + "," + text(t, i, "name") + "," + fmtNum(14, 4, *x) +
                    "," + fmtNum(14, 4, *y);
    if (fromResult)
      for (const char* f : {"Mx", "My", "Mp", "E", "F", "T"}) {
        const auto v = real(t, i, f);
        l += "," + (v ? fmtNumTrim(*v) : std::string());
      }
    out.push_back(l);
  }
  const std::string ns = fmtNumTrim(s.nameSize), ps = fmtNumTrim(s.pointSize);
  // Point symbols and names are written in reverse table order, each point after the list of
  // coordinate lines.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    const int i = *it;
    const std::string name = text(t, i, "name");
    // Only adjusted points can be marked known: their Mx and My are both zero or empty. Every
    // approximate point is drawn as unknown.
    const bool known =
        fromResult && real(t, i, "Mx").value_or(0) == 0 && real(t, i, "My").value_or(0) == 0;
    if (known) {
      out.push_back("PN," + name + ",T," + ps + "," + std::to_string(s.knownColour));
      out.push_back("TN," + name + "," + ns + "," + std::to_string(s.knownColour));
    } else {
      out.push_back("PN," + name + ",R," + ps + "," + std::to_string(s.pointColour));
      out.push_back("TN," + name + "," + ns + "," + std::to_string(s.nameColour));
    }
  }
  TplaneWorkNet w;
  if (!w.read(netText)) return out;
  // Each pair of stations is joined at most once, whichever end observed the other.
  std::set<std::pair<int, int>> drawn;
  auto joint = [&](int a, int b) {
    if (drawn.count({a, b}) || drawn.count({b, a})) return;
    drawn.insert({a, b});
    out.push_back("BN," + w.netpoint[a] + "," + w.netpoint[b] + "," + std::to_string(s.lineColour));
  };
  for (int st = 0; st < static_cast<int>(w.Net.size()) && st < w.sumpoint; ++st) {
    const tstation& n = w.Net[st];
    const std::string sn = w.netpoint[st];
    for (std::size_t k = 0; k < n.aim.size(); ++k) {
      joint(st, n.aim[k]);
      out.push_back("DS," + sn + "," + w.netpoint[n.aim[k]] + ",0");
      // Every distance target gets a DS line, and a DA line follows when that target also has an
      // azimuth.
      if (n.hasAzimuth(static_cast<int>(k))) out.push_back("DA," + sn + "," + w.netpoint[n.aim[k]]);
    }
    for (std::size_t k = 0; k < n.aim_L.size(); ++k) {
      joint(st, n.aim_L[k]);
      out.push_back("DR," + sn + "," + w.netpoint[n.aim_L[k]] + ",0");
      // A DO line marks a direction whose reading is exactly 0.
      if (n.L[k] == 0) out.push_back("DO," + sn + "," + w.netpoint[n.aim_L[k]]);
    }
  }
  return out;
}

// Uses only adjusted points. Each BN joins a point to the next one in table order, so the points
// form one chain; the lines are written from the last point back to the first.
Lines TPDM::connectionMapLines(const planeScreenSettings& s) const {
  Lines out;
  std::vector<int> rows;
  for (int i = 0; i < point.storedRowCount(); ++i) {
    const auto x = real(point, i, "X"), y = real(point, i, "Y");
    if (!x || !y) continue;
    rows.push_back(i);
    out.push_back(std::to_string(i + 1) + "," + text(point, i, "name") + "," + fmtNum(14, 4, *x) +
                  "," + fmtNum(14, 4, *y));
  }
  const std::string ns = fmtNumTrim(s.nameSize), ps = fmtNumTrim(s.pointSize);
  for (std::size_t k = rows.size(); k-- > 0;) {
    const std::string name = text(point, rows[k], "name");
    out.push_back("PN," + name + ",R," + ps + "," + std::to_string(s.pointColour));
    out.push_back("TN," + name + "," + ns + "," + std::to_string(s.nameColour));
    if (k + 1 < rows.size())
      out.push_back("BN," + name + "," + text(point, rows[k + 1], "name") + "," +
                    std::to_string(s.lineColour));
  }
  return out;
}

// Builds a DXF drawing on four layers: point symbols and lines, names, observation-type marks, and
// observation values. Drawing X is the survey y and drawing Y is the survey x. It returns false
// only when the net text cannot be read.
bool TPDM::cadDrawing(const planeCadSettings& s, TDxfDrawing& drawing, std::string& error) {
  TplaneWorkNet w;
  if (!w.read(netText)) {
    error = w.errors.empty() ? std::string("网形数据读取错误！") : inputErrorText(w.errors.front());
    return false;
  }
  const tnetdata Net = w.Net;
  // Known points as read (the solver fixes the points it places).
  std::vector<bool> known(static_cast<std::size_t>(w.sumpoint));
  for (int i = 0; i < w.sumpoint; ++i) known[i] = w.isFixed(i);
  std::vector<std::optional<TDxfPoint>> at(static_cast<std::size_t>(w.sumpoint));
  if (s.recomputeApprox) {
    TworkApprox solver(w);
    solver.run();
    fillApproxTable(w, approx);
    for (int i = 0; i < w.sumpoint; ++i) {
      const coor_2 c = w.approxiatecoor[static_cast<std::size_t>(i)];
      // Points the solver could not place have non-finite coordinates and are left off the
      // drawing.
      if (std::isfinite(c.x) && std::isfinite(c.y)) at[i] = TDxfPoint{c.y, c.x};
    }
  } else {
    for (int i = 0; i < w.sumpoint; ++i) {
      if (w.isFixed(i)) {
        const coor_2 c = w.netcoor[static_cast<std::size_t>(i)];
        at[i] = TDxfPoint{c.y, c.x};
        continue;
      }
      // Unknown points take their coordinates from the approximate table, matched by name without
      // case. A point with no row, or a row without X and Y, is not drawn.
      for (int r = 0; r < approx.storedRowCount(); ++r)
        if (sameText(text(approx, r, "name"), w.netpoint[i])) {
          const auto x = real(approx, r, "X"), y = real(approx, r, "Y");
          if (x && y) at[i] = TDxfPoint{*y, *x};
          break;
        }
    }
  }
  const char* kLines = "点与线";
  const char* kNames = "点名";
  const char* kTypes = "观测值类型";
  const char* kValues = "观测值";
  for (const char* l : {kLines, kNames, kTypes, kValues})
    drawing.layers.push_back({l, 7, "Continuous"});
  // r is half the point size. The 30° values place the known-point triangle on a circle of radius
  // r: with r = 1 its corners are (−0.866, −0.5), (0, 1) and (0.866, −0.5).
  const double h1 = s.nameHeight, h2 = s.valueHeight, r = s.pointSize / 2, a = s.a, b = s.b;
  const double c30 = std::cos(std::numbers::pi / 6), s30 = std::sin(std::numbers::pi / 6);
  for (int i = 0; i < w.sumpoint; ++i) {
    if (!at[i]) continue;
    const TDxfPoint p = *at[i];
    if (s.pointNames) {
      if (known[i])
        drawing.addPolyline(kLines,
                            {{p.X - r * c30, p.Y - r * s30},
                             {p.X, p.Y + r},
                             {p.X + r * c30, p.Y - r * s30},
                             {p.X - r * c30, p.Y - r * s30}},
                            std::nullopt);
      else
        drawing.addArc(kLines, p, r, 0, 360, std::nullopt);
    }
    drawing.addText(kNames, {p.X + r * c30, p.Y + r}, h1, w.netpoint[i], 0, std::nullopt);
  }
  auto polar = [](TDxfPoint o, double len, double ang) {
    return TDxfPoint{o.X + len * std::cos(ang), o.Y + len * std::sin(ang)};
  };
  for (int st = 0; st < static_cast<int>(Net.size()) && st < w.sumpoint; ++st) {
    if (!s.pointsAndLines || !at[st]) continue;
    const tstation& n = Net[st];
    const TDxfPoint p = *at[st];
    for (std::size_t k = 0; k < n.aim.size(); ++k) {
      const int t = n.aim[k];
      if (!n.hasDistance(static_cast<int>(k)) || n.lines[k].distance <= 0 || !at[t]) continue;
      const TDxfPoint q = *at[t];
      drawing.addLine(kLines, p, q, std::nullopt);
      const double th = std::atan2(q.Y - p.Y, q.X - p.X);
      // The tick crossing a distance line sits f = a(1/b + 1) along the line and a/5 to either
      // side, because tan(dl) = (a/5)/f reduces to b/(5(b+1)). With a = 5 and b = 4 that is a tick
      // 2 long, 6.25 from the station.
      const double f = (1 / b + 1) * a, d = std::hypot(f, a / 5);
      const double dl = std::atan(b / (5 * (b + 1)));
      drawing.addLine(kTypes, polar(p, d, th + dl), polar(p, d, th - dl), std::nullopt);
    }
    for (std::size_t k = 0; k < n.aim_L.size(); ++k) {
      const int t = n.aim_L[k];
      if (!at[t]) continue;
      const TDxfPoint q = *at[t];
      drawing.addLine(kLines, p, q, std::nullopt);
      const double th = std::atan2(q.Y - p.Y, q.X - p.X);
      const TDxfPoint tip = polar(p, a, th);
      // The direction arrowhead has its tip a along the line and two arms of length a/b, each
      // atan(0.25) ≈ 14.04° off the reverse direction.
      const double back = th + std::numbers::pi, arm = std::atan(0.25);
      drawing.addPolyline(kTypes,
                          {polar(tip, a / b, back + arm), tip, polar(tip, a / b, back - arm)},
                          std::nullopt);
    }
  }
  // The observation values beside every station, one text a line (the drawing has no
  // multi-line text): the first line where the block's top line would stand.
  for (int st = 0; st < static_cast<int>(Net.size()) && st < w.sumpoint; ++st) {
    if (!at[st]) continue;
    const tstation& n = Net[st];
    std::vector<std::pair<int, std::string>> rows;  // target, line
    // Directions are stored in radians and shown as d.mmss text.
    if (s.directionValues)
      for (std::size_t k = 0; k < n.aim_L.size(); ++k)
        rows.emplace_back(n.aim_L[k], w.netpoint[n.aim_L[k]] + ":" +
                                          trim(deg2dmsTxt(n.L[k] * 180 / std::numbers::pi)));
    if (s.distanceValues)
      for (std::size_t k = 0; k < n.aim.size(); ++k) {
        if (!n.hasDistance(static_cast<int>(k))) continue;
        const std::string v = fmtNum(14, 4, n.lines[k].distance);
        // A distance to a target that already has a direction line is added to that line, so each
        // target gets one text line.
        auto it = std::find_if(rows.begin(), rows.end(),
                               [&](const auto& x) { return x.first == n.aim[k]; });
        if (it != rows.end())
          it->second += " " + v;
        else
          rows.emplace_back(n.aim[k], w.netpoint[n.aim[k]] + ":" + v);
      }
    const TDxfPoint p = *at[st];
    // The values start right of the station's name: past the symbol radius, an estimated name
    // width of 0.6·h1 per display column, and a gap of 0.6·h2.
    const double x0 = p.X + r + 0.6 * h1 * displayWidth(w.netpoint[st]) + 0.6 * h2;
    double y = p.Y + 2 * h2 - h2;
    for (const auto& row : rows) {
      drawing.addText(kValues, {x0, y}, h2, row.second, 0, std::nullopt);
      // Each further line moves down 1.6 value heights.
      y -= 1.6 * h2;
    }
  }
  drawing.fitView();
  return true;
}

// ---- free functions -----------------------------------------------------------------------

Lines onePointOneDirection(const Lines& lines) {
  // Adds a fixed azimuth to the first observed target when the text has at most one comma line
  // before its first station header. For "A" followed by "B,L,0" the output is "1,1,1", "B,0,0",
  // "A", "B,L,0", "B,A,0,0". Text with two or more leading comma lines, or with no station header,
  // comes back unchanged.
  auto used = [&](std::size_t i) {
    const std::string t = trim(lines[i]);
    return !t.empty() && !isComment(t);
  };
  std::size_t i = 0;
  int lead = 0;
  std::optional<std::size_t> precision;
  for (; i < lines.size(); ++i) {
    if (!used(i)) continue;
    if (lines[i].find(',') == std::string::npos) break;
    if (!precision) precision = i;
    ++lead;
  }
  if (lead > 1 || i >= lines.size()) return lines;
  // i: the first station line; the first observation after it.
  std::size_t obs = i + 1;
  while (obs < lines.size() && (!used(obs) || lines[obs].find(',') == std::string::npos)) ++obs;
  if (obs >= lines.size()) return lines;
  const Lines f = fieldsOf(trim(lines[obs]));
  if (f.empty() || f[0].empty()) return lines;
  const std::string T = f[0];
  Lines out;
  // With no precision line the defaults are prepended. With one, the zero line is placed right
  // after it.
  if (lead == 0) out = {"1,1,1", T + ",0,0"};
  for (std::size_t k = 0; k < lines.size(); ++k) {
    out.push_back(lines[k]);
    if (lead == 1 && precision && k == *precision) out.push_back(T + ",0,0");
    // A fixed azimuth: the error 0 makes it a condition, not an observed azimuth.
    if (k == obs) out.push_back(T + ",A,0,0");
  }
  return out;
}

// Gives the lines only when they read without errors. A file that cannot be read, or that throws,
// gives no value.
std::optional<Lines> readableNetTextFile(const std::string& path) {
  try {
    Lines lines = readTextLines(path);
    if (readPlaneNetText(lines).errors.empty()) return lines;
  } catch (const std::exception&) {}
  return std::nullopt;
}

Lines tidyDataLines(const Lines& lines, Lines& messages) {
  Lines out;
  for (const auto& line : lines) {
    const std::string t = trim(line);
    if (t.empty() || isComment(t)) {
      out.push_back(line);
      continue;
    }
    // Full-width commas become ASCII commas and every field is trimmed. Blank and comment lines
    // are kept exactly as they were.
    Lines f = splitStr(replaceAll(line, "，", ","), ",");
    for (auto& x : f) x = trim(x);
    out.push_back(joinStr(f, ","));
  }
  // Notes about repeated stations come before the error lines. The tidied text is returned even
  // when errors are found.
  const planeNetText net = readPlaneNetText(out);
  if (!net.notes.empty()) {
    messages.push_back(kRepeatedStations);
    for (const auto& e : net.notes) messages.push_back(planeNetErrorLine(e));
  }
  if (!net.errors.empty()) {
    messages.push_back("观测值文件中发现错误的数据行：");
    for (const auto& e : net.errors) messages.push_back(planeNetErrorLine(e));
  }
  return out;
}

std::string observationNodeText(const stationObservation& o) {
  return std::string(1, o.type) + " " + valueText(o);
}

std::string errorNodeText(const stationObservation& o) { return fmtNum(12, 2, o.error); }

// Writes the station list in editor form, each station name followed by "target,type,value" lines,
// with the error as a fourth field when asked. The first line is a heading.
Lines exportStations(const stationNet& net, bool withErrors) {
  Lines out{"导出网形数据："};
  for (const auto& st : net.stations) {
    out.push_back(st.name);
    for (const auto& o : st.obs) {
      std::string l = o.target + "," + std::string(1, o.type) + "," + valueText(o);
      if (withErrors) l += "," + errorNodeText(o);
      out.push_back(l);
    }
  }
  return out;
}

// Shifts every direction of the station so that the chosen one reads startDms. With the chosen
// reading at 30.0000 and a start of 0, a reading of 45.3000 becomes 15.3000. Other observation
// types are not changed, and the pane first gets the station's lines as they were.
bool zeroToDirection(stationEntry& station, int obs, double startDms, Lines& pane,
                     std::string& error) {
  if (obs < 0 || obs >= static_cast<int>(station.obs.size()) || station.obs[obs].type != 'L') {
    error = kNotDirectionNode;
    return false;
  }
  stationNet one;
  one.stations.push_back(station);
  const Lines before = exportStations(one, false);
  pane.insert(pane.end(), before.begin() + 1, before.end());
  // The shift is taken in radians, so minutes and seconds subtract correctly.
  const double shift = dms2rad(station.obs[obs].value) - dms2rad(startDms);
  for (auto& o : station.obs) {
    if (o.type != 'L') continue;
    // Each result is wrapped by normRad, turned back to dd.mmss and rounded to six decimals
    // through text.
    o.value = txtToFloat(fmtNum(12, 6, rad2dms(normRad(dms2rad(o.value) - shift))));
  }
  return true;
}

// `how` is 0 for first, 1 for one up, 2 for one down and 3 for last; any other value leaves the
// station in place. The new index is returned. Moving the first station up keeps it at 0.
int moveStation(stationNet& net, int index, int how) {
  auto& v = net.stations;
  const int n = static_cast<int>(v.size());
  // An index out of range changes nothing and is returned as given.
  if (index < 0 || index >= n) return index;
  int to = index;
  if (how == 0) to = 0;
  if (how == 1) to = std::max(0, index - 1);
  if (how == 2) to = std::min(n - 1, index + 1);
  if (how == 3) to = n - 1;
  stationEntry e = std::move(v[index]);
  v.erase(v.begin() + index);
  v.insert(v.begin() + to, std::move(e));
  return to;
}

}  // namespace kvt
