/*
 * Holds a levelling network's data in six tables and runs the work on them. Input text is read
 * into D (sections) and H (points and benchmarks). chkPairs pairs the forward and backward runs of
 * D into WF and derives the per-km error modh. buildPnt orders the points with the unknowns first
 * and the benchmarks last, an order every later index relies on. Closures, re-survey comparisons
 * (hr, dhr), the least-squares adjust (read, approximate, form, solve, check, write) and gravity
 * corrections (P) build on these tables, and the project file stores them in a fixed order.
 */
#include "levelling/level_dm.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>

#include "adjust/adjusting_data.h"
#include "foundations/files.h"
#include "foundations/angles.h"
#include "foundations/fields.h"
#include "foundations/matrix.h"
#include "foundations/numtext.h"
#include "foundations/utf8.h"
#include "storage/project_file.h"

namespace kvt {

namespace {

// Width of every point-name column in the tables.
constexpr int kNameSize = 40;

std::string intText(long long v) { return fmtNum(20, 0, static_cast<double>(v)); }

int fi(const Table& t, const char* name) { return t.fieldIndex(name); }

// Reads a number from a stored real, integer or text cell. A missing field, an empty or unreadable
// text, or a non-finite value gives nullopt, which callers treat as not given.
std::optional<double> real(const Table& t, int row, const char* field) {
  const int f = t.fieldIndex(field);
  if (f < 0) return std::nullopt;
  const Value& v = t.storedValue(row, f);
  if (const auto* d = std::get_if<double>(&v))
    return std::isfinite(*d) ? std::optional(*d) : std::nullopt;
  if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
  if (const auto* s = std::get_if<std::string>(&v)) {
    double x = 0.0;
    if (!trim(*s).empty() && tryTxtToFloat(*s, x) && std::isfinite(x)) return x;
  }
  return std::nullopt;
}

std::string text(const Table& t, int row, const char* field) {
  const int f = t.fieldIndex(field);
  return f < 0 ? std::string() : valueToText(t.storedValue(row, f));
}

// Only a stored boolean true counts; any other value, or a missing field, reads as false.
bool flag(const Table& t, int row, const char* field) {
  const int f = t.fieldIndex(field);
  if (f < 0) return false;
  const Value& v = t.storedValue(row, f);
  if (const auto* b = std::get_if<bool>(&v)) return *b;
  return false;
}

void put(Table& t, int row, const char* field, const Value& v) {
  t.setStoredValue(row, t.fieldIndex(field), v);
}
void putReal(Table& t, int row, const char* field, std::optional<double> v) {
  put(t, row, field, v ? Value(*v) : Value());
}

// The stored row whose field `key` is `name`; -1 when none.
int rowOf(const Table& t, const char* key, const std::string& name) {
  const int f = t.fieldIndex(key);
  for (int r = 0; r < t.storedRowCount(); ++r)
    if (valueToText(t.storedValue(r, f)) == name) return r;
  return -1;
}

// A readable but infinite or NaN value counts as unreadable.
bool readNumber(const std::string& field, double& out) {
  return tryTxtToFloat(field, out) && std::isfinite(out);
}

// A station count: digits only (an optional leading "+").
bool readCount(const std::string& field, double& out) {
  std::string t = trim(field);
  if (!t.empty() && t[0] == '+') t.erase(0, 1);
  // An empty count or one longer than nine digits is refused, which keeps the count below 10^9.
  if (t.empty() || t.size() > 9) return false;
  for (char c : t)
    if (c < '0' || c > '9') return false;
  out = txtToInt(t);
  return true;
}

// The line as the module reads it: trimmed, upper case, the comment from "//" on removed.
std::string cleanLine(const std::string& line) {
  // Upper case makes point names compare without regard to case. The comment is cut after trimming
  // and the rest is trimmed again, so "a,b,1.2 // x" becomes "A,B,1.2".
  std::string l = upperAscii(trim(line));
  const auto pos = l.find("//");
  if (pos != std::string::npos) l.erase(pos);
  return trim(l);
}

std::string withHtr(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  const auto dot = path.find_last_of('.');
  // Only a dot after the last separator starts an extension: "work/net.txt" becomes
  // "work/net.htr", while "a.b/net" has none and gets ".htr" appended.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
    return path.substr(0, dot) + ".htr";
  // A device (/dev/full) is written as it is named.
  return mayAddExtension(path) ? path + ".htr" : path;
}

// Wording for the kind of data adjusted, indexed by opt.dataType clamped to 0..2 in readRun.
const char* const kDataText[] = {"原始单程高差数据", "往返高差先取加权平均值",
                                 "往返高差取算术平均值"};

}  // namespace

// ---- grades and tables ----

const std::vector<TlevelGrade>& levelGrades() {
  // M is the error per km in mm; the grade "其它" has M 0, for which gradeM gives none.
  static const std::vector<TlevelGrade> g{{"二等", 1.0}, {"城市二等", 2.0}, {"三等", 3.0},
                                          {"四等", 5.0}, {"五等", 7.5},     {"其它", 0.0}};
  return g;
}

std::optional<double> gradeM(const std::string& name) {
  // An unknown name and a grade with M 0 both give nullopt.
  for (const TlevelGrade& g : levelGrades())
    if (name == g.name && g.M > 0.0) return g.M;
  return std::nullopt;
}

// The factor k of the forward/backward tolerance k·√S mm in a trigonometric net: grade 三等 with a
// one-way length of 0.64 km gives 25 × 0.8 = 20 mm. Any other grade takes 60.
double trigTolFactor(const std::string& grade) {
  if (grade == "二等") return 10.0;
  if (grade == "城市二等") return 15.0;
  if (grade == "三等") return 25.0;
  if (grade == "四等") return 40.0;
  return 60.0;
}

namespace {

// The columns of the observations' statistics after an adjustment (added to a table read from
// a project written before they existed).
std::vector<Field> obsStatFields() {
  // These six columns come after every other column of D and WF, so storeObservation's positional
  // write of the first 8 columns leaves them alone.
  return {realField("r", "多余观测分量"),     realField("w", "w检验"),
          realField("tau", "τ检验"),          realField("mdb", "MDB(mm)"),
          realField("ext", "外部可靠性(mm)"), stringField("flag", 16, "统计检验")};
}

// "A->B dh=1.23450 S=0.850": an observation in the statistics' section and table.
std::string observationText(const std::vector<std::string>& pnt, const THobs& o) {
  // The indices are positions in pnt, which must be the same list the observation was built from.
  return pnt[static_cast<std::size_t>(o.this_)] + "->" + pnt[static_cast<std::size_t>(o.that)] +
         " dh=" + fmtNum(12, 5, o.dh) + " S=" + fmtNum(12, 3, o.s);
}

bool isObsStatField(const std::string& name) {
  for (const Field& f : obsStatFields())
    if (f.name == name) return true;
  return false;
}

std::vector<Field> withObsStatFields(std::vector<Field> f) {
  for (Field& s : obsStatFields()) f.push_back(std::move(s));
  return f;
}

}  // namespace

Table makeLevelDTable() {
  // Column order matters: readObservation builds rows of the first five columns and
  // storeObservation writes the first eight by position.
  return Table(
      "ADO_D",
      withObsStatFields(
          {stringField("this", kNameSize, "起点"), stringField("that", kNameSize, "终点"),
           realField("dh", "高差"), realField("s", "距离(km)"), integerField("n", "测站数"),
           realField("v", "改正数"), realField("dh_", "平差值"), realField("mh_", "精度(mm)")}));
}

Table makeLevelWFTable() {
  // chkPairs appends rows in this order (this, that, fore, back, dh, s, n); the later columns are
  // filled by name.
  return Table(
      "ADO_WF",
      withObsStatFields(
          {stringField("this", kNameSize, "起点"), stringField("that", kNameSize, "终点"),
           realField("fore", "往测"), realField("back", "返测"), realField("dh", "均值"),
           realField("s", "距离(km)"), integerField("n", "测站数"), realField("diff", "较差(mm)"),
           stringField("cx", 8, "合限"), realField("xa", "限差(mm)"), realField("v", "改正数"),
           realField("dh_", "平差值"), realField("mh_", "精度(mm)")}));
}

// Rows are built by position as name, H, mh, memo, known in readHeadLine, readDataFromIn1ToDataset
// and writeHeights.
Table makeLevelHTable() {
  // `known` marks the benchmarks explicitly: an adjusted point may well have an error of 0.
  return Table("ADO_H", {stringField("pntname", kNameSize, "点名"), realField("H", "高程"),
                         realField("mh", "误差mm"), stringField("memo", 60, "备注"),
                         boolField("known", "已知点")});
}

// chkClosures appends rows in this column order: this, that, s, dh0, dh1, dh, tor, cx, n.
Table makeLevelDhrTable() {
  return Table("ADO_dhr", {stringField("this", kNameSize, "起点"),
                           stringField("that", kNameSize, "终点"), realField("s", "距离(km)"),
                           realField("dh0", "原测高差"), realField("dh1", "复测高差"),
                           realField("dh", "dh(mm)"), realField("tor", "限差(mm)"),
                           stringField("cx", 8, "合限"), integerField("n", "测站数")});
}

// copyHeightsToCompare appends num, name, pf, H0, H1 in this order, so a height copied from H
// lands in H1.
Table makeLevelHrTable() {
  return Table("ADO_hr",
               {integerField("num", "序"), stringField("pntname", kNameSize, "点名"),
                boolField("pf", "拟稳点"), realField("H0", "原测高程"), realField("H1", "复测高程"),
                realField("dh", "较差(mm)"), realField("hr", "变换高程"),
                realField("tor", "限差(mm)"), stringField("cx", 8, "合限")});
}

// B and L hold latitude and longitude as dms numbers until convertPLatLon turns them into degrees;
// gravity values are in mGal.
Table makeLevelPTable() {
  return Table("ADO_P", {stringField("pname", kNameSize, "点名"), realField("B", "纬度(dms)"),
                         realField("L", "经度(dms)"), realField("H", "H85(m)"),
                         realField("g", "实测重力(mGal)"), realField("r", "椭球面正常重力(mGal)"),
                         realField("ab", "空间重力异常(mGal)")});
}

// Normal gravity in mGal at latitude B (radians) and height h (metres). It is the equatorial value
// times (1 + k1·sin²B − k2·sin²2B), less a free-air term of about 0.3086 mGal per metre, plus a
// second-order term in h². B = 0 and h = 0 give ge; the flag picks one of two sets of constants.
double normalGravity(double B, double h, bool cgcs2000) {
  const double ge = cgcs2000 ? 978032.53361 : 978032.0;
  const double k1 = cgcs2000 ? 0.00530244 : 0.0053024;
  const double k2 = cgcs2000 ? 0.00000582 : 0.0000058;
  const double s = std::sin(B), s2 = std::sin(2.0 * B);
  return ge * (1.0 + k1 * s * s - k2 * s2 * s2) - 0.3086 * (1.0 + 0.0007 * std::cos(2.0 * B)) * h +
         0.72e-7 * h * h;
}

// Each table starts empty, with its full set of columns.
THDM::THDM()
    : D(makeLevelDTable()),
      WF(makeLevelWFTable()),
      H(makeLevelHTable()),
      dhr(makeLevelDhrTable()),
      hr(makeLevelHrTable()),
      P(makeLevelPTable()) {}

// ---- reading ----

namespace {

// A line before the observations with one field (the error per km M, mm, into preMh1km) or two
// (a benchmark's name and height, into H; a name given twice: the later value counts). The
// reason when it cannot be read, else empty.
std::string readHeadLine(const TStrings& f, const std::string& line, Table& H, double& preMh1km) {
  if (f.size() == 1) {
    double m = 0.0;
    // Zero and negative values are refused, as well as unreadable ones.
    if (!readNumber(f[0], m) || !(m > 0.0)) return "每千米偶然中误差M不是正数: " + line;
    // M is in millimetres: the bound of every standard deviation, 10^6 m.
    if (!withinSurveyRange(m, kMaxSurveySigma * 1000.0))
      return "每千米偶然中误差M超出范围: " + line;
    preMh1km = m;
    return {};
  }
  const std::string name = trim(f[0]);
  double h = 0.0;
  if (name.empty() || trim(f[1]).empty() || !readNumber(f[1], h))
    return "已知点行应为 点名,高程: " + line;
  if (!withinSurveyRange(h)) return "高程超出范围: " + line;
  // Head lines are read only before the first observation, when H holds only benchmarks from
  // earlier head lines. A match here is therefore a repeated name, and its row is overwritten.
  const int r = rowOf(H, "pntname", name);
  if (r >= 0) {
    putReal(H, r, "H", h);
    putReal(H, r, "mh", 0.0);
    put(H, r, "known", true);
  } else {
    H.appendStoredRow({name, h, 0.0, Value(), true});
  }
  return {};
}

// An observation line "start,end,dh,S[,n]" as a row of D. The reason when it cannot be read,
// else empty.
std::string readObservation(const TStrings& f, const std::string& line, std::vector<Value>& row) {
  // The caller passes at least four fields: lines of three are skipped, and lines of one or two
  // are head lines.
  const std::string a = trim(f[0]), b = trim(f[1]);
  double dh = 0.0, s = 0.0, n = 0.0;
  if (a.empty() || b.empty()) return "测段的点名为空: " + line;
  // A blank height difference is refused, as well as an unreadable one.
  if (!readNumber(f[2], dh) || trim(f[2]).empty()) return "高差不是有效数字: " + line;
  if (!readNumber(f[3], s)) return "距离不是有效数字: " + line;
  if (!withinSurveyRange(dh) || !withinSurveyRange(s)) return "高差或距离超出范围: " + line;
  // An empty station count (a line ending in ",") is not given, never 0 stations.
  const bool hasN = f.size() >= 5 && !trim(f[4]).empty();
  if (hasN && !readCount(f[4], n)) return "测站数不是整数: " + line;
  // Fields after the fifth, such as a remark, are not read: "A,B,1.2345,0.850,12" gives {A, B,
  // 1.2345, 0.85, 12}.
  row = {a, b, dh, s, hasN ? Value(static_cast<std::int64_t>(n)) : Value()};
  return {};
}

// The row into D: over the first row of the same start and end when `overwrite`, else
// appended.
void storeObservation(Table& D, const std::vector<Value>& row, bool overwrite) {
  const int fThis = fi(D, "this"), fThat = fi(D, "that");
  const std::string a = valueToText(row[0]), b = valueToText(row[1]);
  int target = -1;
  // Only a row in the same direction is overwritten; a run from b to a stays a separate row, which
  // chkPairs pairs with this one.
  if (overwrite)
    for (int r = 0; r < D.storedRowCount() && target < 0; ++r)
      if (valueToText(D.storedValue(r, fThis)) == a && valueToText(D.storedValue(r, fThat)) == b)
        target = r;
  if (target < 0) {
    D.appendStoredRow(row);
    return;
  }
  // The first eight columns are this, that, dh, s, n, v, dh_, mh_. The read values fill the first
  // five and the last three are cleared, dropping that row's old adjustment values.
  for (int k = 0; k < 8; ++k)
    D.setStoredValue(target, k,
                     k < static_cast<int>(row.size()) ? row[static_cast<std::size_t>(k)] : Value());
}

}  // namespace

TinputErrors THDM::readDataFromIn1ToDataset(const std::vector<std::string>& lines,
                                            std::vector<std::string>& report) {
  TinputErrors errors;
  Table::UpdateGuard gd(D), gh(H);
  // Benchmarks are cleared too: every reading starts from the text alone.
  D.emptyTable();
  H.emptyTable();
  // Once an observation has been read, later lines of one or two fields are passed over, so
  // benchmarks and M must come before the sections.
  bool seenObs = false;
  // Adds a row for an unknown point only when the name has none, so a benchmark's row keeps its
  // height and flag.
  auto addPoint = [&](const std::string& name) {
    if (rowOf(H, "pntname", name) < 0) H.appendStoredRow({name, Value(), Value(), Value(), false});
  };
  for (std::size_t li = 0; li < lines.size(); ++li) {
    const int lineNo = static_cast<int>(li) + 1;
    const std::string l = cleanLine(lines[li]);
    if (l.empty()) continue;
    const TStrings f = splitStr(l, ",");
    if (f.size() == 3) continue;  // neither a benchmark nor an observation
    if (f.size() <= 2) {
      if (seenObs) continue;
      // opt.preMh1km takes the last valid M line; a line that fails to read leaves it as it was.
      if (const std::string e = readHeadLine(f, lines[li], H, opt.preMh1km); !e.empty())
        errors.push_back({lineNo, e});
      continue;
    }
    std::vector<Value> row;
    if (const std::string e = readObservation(f, lines[li], row); !e.empty()) {
      errors.push_back({lineNo, e});
      continue;
    }
    // Set only by a readable observation, so an unreadable section line does not end the head.
    seenObs = true;
    storeObservation(D, row, opt.overwriteData);
    addPoint(trim(f[0]));
    addPoint(trim(f[1]));
  }
  // The report gives 1-based line numbers, each followed by its reason.
  for (TinputError& e : errors) report.push_back("第" + intText(e.line) + "行" + e.text);
  buildPnt(&report);
  std::vector<std::string> self;
  // Sections from a point to itself stay in D but are listed here by their 1-based D row;
  // buildPnt, chkPairs and observations pass them over.
  for (int r = 0; r < D.storedRowCount(); ++r)
    if (text(D, r, "this") == text(D, r, "that"))
      self.push_back(intText(r + 1) + " " + text(D, r, "this") + "," + text(D, r, "that"));
  if (!self.empty()) {
    report.push_back("发现错误数据:");
    report.insert(report.end(), self.begin(), self.end());
  }
  // Rebuilds WF and modh from the new D, so the report's last line shows the new per-km error.
  chkPairs();
  report.push_back(modhLine());
  return errors;
}

bool THDM::isKnown(const std::string& name) const {
  const int r = rowOf(H, "pntname", name);
  return r >= 0 && flag(H, r, "known");
}

// pnt lists the non-benchmarks in their first appearance in D, then the benchmarks in H's order;
// indices below sumpnt − sumknwnpnt are the unknowns. Rows A→B and B→BM1 with BM1 known give pnt
// A, B, BM1, sumpnt 3 and sumknwnpnt 1. Benchmarks count even when no section uses them, and the
// report names those.
void THDM::buildPnt(std::vector<std::string>* report) {
  std::vector<std::string> known, others;
  std::set<std::string> knownSet, seen;
  for (int r = 0; r < H.storedRowCount(); ++r)
    if (flag(H, r, "known")) {
      const std::string name = text(H, r, "pntname");
      // A benchmark named twice in H is listed once.
      if (knownSet.insert(name).second) known.push_back(name);
    }
  std::set<std::string> used;
  for (int r = 0; r < D.storedRowCount(); ++r) {
    // A section from a point to itself is no section: its point is not brought in by it.
    if (text(D, r, "this") == text(D, r, "that")) continue;
    for (const char* f : {"this", "that"}) {
      const std::string name = text(D, r, f);
      if (name.empty()) continue;
      used.insert(name);
      if (!knownSet.count(name) && seen.insert(name).second) others.push_back(name);
    }
  }
  pnt = others;
  pnt.insert(pnt.end(), known.begin(), known.end());
  sumpnt = static_cast<int>(pnt.size());
  sumknwnpnt = static_cast<int>(known.size());
  if (report)
    for (const std::string& k : known)
      if (!used.count(k)) report->push_back("已知点" + k + "不在测段中");
}

// A linear search; -1 when the name is not in pnt, which callers treat as outside the network.
int THDM::pntIndex(const std::string& name) const {
  for (std::size_t i = 0; i < pnt.size(); ++i)
    if (pnt[i] == name) return static_cast<int>(i);
  return -1;
}

// ---- forward/backward check ----

double THDM::chkPairs() {
  // WF is rebuilt from D on every call, so its edits and adjustment values are lost. oneWayLength
  // gets one entry per WF row, in row order.
  Table::UpdateGuard g(WF);
  WF.emptyTable();
  const double M = opt.preMh1km;
  std::map<std::pair<std::string, std::string>, int> rows;
  oneWayLength.clear();
  double sum = 0.0;
  int count = 0;
  for (int r = 0; r < D.storedRowCount(); ++r) {
    const std::string a = text(D, r, "this"), b = text(D, r, "that");
    const auto dh = real(D, r, "dh");
    if (a.empty() || b.empty() || a == b || !dh) continue;  // no section
    const double s = real(D, r, "s").value_or(0.0);
    const auto n = real(D, r, "n");
    // A WF row is keyed by its forward direction. A later D row running the opposite way finds it
    // by the turned pair and becomes its backward run. A repeat in the same direction gets a row
    // of its own, and emplace keeps the first row as the partner for opposite runs.
    const auto back = rows.find({b, a});
    if (back == rows.end()) {
      const int w = WF.appendStoredRow(
          {a, b, *dh, Value(), Value(), s, n ? Value(static_cast<std::int64_t>(*n)) : Value()});
      rows.emplace(std::make_pair(a, b), w);
      oneWayLength.push_back(s);
      continue;
    }
    const int w = back->second;
    const double fore = real(WF, w, "fore").value_or(0.0);
    const double sf = real(WF, w, "s").value_or(0.0), sb = s;
    // The backward dh has the opposite sign, so the sum is the discrepancy: fore 1.2345 and back
    // −1.2331 give 1.4 mm.
    const double diff = (fore + *dh) * 1000.0;
    putReal(WF, w, "back", *dh);
    putReal(WF, w, "diff", diff);
    // The one-way length of the section: what the tolerance and M_Δ go by.
    double oneWay = sf;
    if (opt.dataType == dataWeighted) {
      if (sf > 0.0 && sb > 0.0) {
        // A weighted mean with weights 1/S, the backward run turned: fore 1.2345 over 1 km and
        // back −1.2331 over 0.5 km give (1.2345 + 2.4662)/3 = 1.23357.
        putReal(WF, w, "dh", (fore / sf - *dh / sb) / (1.0 / sb + 1.0 / sf));
        if (opt.distanceType == distWeighted) {
          putReal(WF, w, "s", 1.0 / (1.0 / sf + 1.0 / sb) + sb / 1000.0);
          oneWay = (sf + sb) / 2.0;
        } else if (opt.distanceType == distMean) {
          putReal(WF, w, "s", (sf + sb) / 2.0);
          oneWay = (sf + sb) / 2.0;
        }
      } else {
        // A run without length has no weight: the plain mean.
        putReal(WF, w, "dh", (fore - *dh) / 2.0);
      }
    } else if (opt.dataType == dataMean) {
      putReal(WF, w, "dh", (fore - *dh) / 2.0);
    }
    // Tolerance in mm. A trigonometric net uses its grade's factor; otherwise it is 0.8·M·√n when
    // weighted by stations, else 4·M·√S. M = 1 mm and S = 0.64 km give 3.2 mm.
    double xa = 0.0;
    if (opt.trigNet)
      xa = trigTolFactor(opt.grade) * std::sqrt(std::max(0.0, oneWay));
    else if (opt.Qtype == qStations)
      xa = 0.8 * M * std::sqrt(std::max(0.0, real(WF, w, "n").value_or(0.0)));
    else
      xa = 4.0 * M * std::sqrt(std::max(0.0, oneWay));
    // Stored by WF row, so the graph edges built later use the same length as the tolerance.
    oneWayLength[static_cast<std::size_t>(w)] = oneWay;
    putReal(WF, w, "xa", xa);
    put(WF, w, "cx", std::fabs(diff) > xa ? std::string("×") : std::string());
    // Only pairs with a positive length enter the error, and the finite check keeps an overflowing
    // term out.
    if (oneWay > 0.0 && std::isfinite(diff * diff / oneWay)) {
      sum += diff * diff / oneWay;
      ++count;
    }
  }
  // The per-km random error in mm from the discrepancies, √(Σ Δ²/S / (4·count)): one pair of 2 mm
  // over 1 km gives √(4/4) = 1 mm. With no pair it is 0.
  modh = count > 0 ? std::sqrt(sum / (4.0 * count)) : 0.0;
  if (!std::isfinite(modh)) modh = 0.0;  // sums beyond the range of reals
  return modh;
}

double THDM::refreshModh() {
  // Keeps WF as stored, with its edits and results, while modh and oneWayLength are recomputed
  // from D.
  Table kept(WF);
  chkPairs();
  if (kept.storedRowCount() != WF.storedRowCount()) oneWayLength.clear();  // not this D's sections
  // WF gets its stored rows back; with oneWayLength cleared, wfEdges takes the stored s column.
  WF.assign(kept);
  return modh;
}

std::string THDM::modhLabel() const {
  // ">" when the error from the pairs exceeds the preset M, else "<", followed by M: modh 1.3
  // against M 1.0 gives ">1.00mm".
  return (modh > opt.preMh1km ? ">" : "<") + fmtNum(12, 2, opt.preMh1km) + "mm";
}

std::string THDM::modhLine() const {
  return "由测段的往返测高差不符值计算的每千米水准测量的偶然中误差(mm)：" + fmtNum(6, 2, modh) +
         " " + modhLabel();
}

// ---- closures ----

namespace {

// The sections of WF as graph edges (mean dh of a section measured both ways).
std::vector<TclosureEdge> wfEdges(const Table& WF, const std::vector<std::string>& pnt,
                                  const std::vector<double>& oneWay) {
  // Point names map to their index in pnt; sections with an end outside pnt, or without a forward
  // value, are left out.
  std::map<std::string, int> index;
  for (std::size_t i = 0; i < pnt.size(); ++i) index.emplace(pnt[i], static_cast<int>(i));
  std::vector<TclosureEdge> edges;
  for (int r = 0; r < WF.storedRowCount(); ++r) {
    const auto a = index.find(text(WF, r, "this")), b = index.find(text(WF, r, "that"));
    const auto fore = real(WF, r, "fore");
    if (a == index.end() || b == index.end() || !fore) continue;
    const auto back = real(WF, r, "back");
    TclosureEdge e;
    e.a = a->second;
    e.b = b->second;
    // back has the opposite sign, so (fore − back)/2 is the mean in the forward direction; a
    // section run one way uses fore.
    e.dh = back ? (*fore - *back) / 2.0 : *fore;
    // oneWay is used only while it matches WF row for row; otherwise the stored s is taken.
    e.s = static_cast<int>(oneWay.size()) == WF.storedRowCount()
              ? oneWay[static_cast<std::size_t>(r)]
              : real(WF, r, "s").value_or(0.0);
    // A missing station count counts as one station.
    e.n = real(WF, r, "n").value_or(1.0);
    edges.push_back(e);
  }
  return edges;
}

}  // namespace

TclosureSummary THDM::chkClosures() {
  // Both rebuild from D first, so WF's edits are replaced and the graph matches pnt's current
  // indices.
  chkPairs();
  buildPnt();
  const TlevelGraph graph(sumpnt, wfEdges(WF, pnt, oneWayLength));
  // Without clearTree, new closures are appended to those already in the list.
  if (opt.clearTree) tree.clear();
  TclosureSummary sum;
  sum.M = opt.preMh1km;
  const double M = opt.preMh1km;
  const bool byN = opt.Qtype == qStations;
  // Closure tolerance in mm: 0.6·M·√n by stations, else 4·M·√S; M = 2 mm and S = 2.25 km give 12
  // mm.
  auto tolerance = [&](const TlevelPath& p) {
    return byN ? 0.6 * M * std::sqrt(std::max(0.0, p.n)) : 4.0 * M * std::sqrt(std::max(0.0, p.s));
  };
  auto add = [&](TclosureNode node, double f, const TlevelPath& p) {
    // A closure with a non-finite value is neither listed nor counted, and the caller gets false.
    if (!std::isfinite(f) || !std::isfinite(p.s) || !std::isfinite(p.n)) return false;
    node.f = f;
    node.S = p.s;
    node.n = p.n;
    node.byStations = byN;
    // Only closures with a positive length enter Σf²/S, but every listed closure counts in the
    // mean below.
    if (p.s > 0.0 && std::isfinite(f * f / p.s)) sum.sum += f * f / p.s;
    tree.nodes.push_back(std::move(node));
    return true;
  };
  // A point without a height row or height value gives 0.
  auto heightOf = [&](int i) {
    const int r = rowOf(H, "pntname", pnt[static_cast<std::size_t>(i)]);
    return r >= 0 ? real(H, r, "H").value_or(0.0) : 0.0;
  };
  if (opt.routes) {
    // Routes run only between benchmarks, which buildPnt puts at the end of pnt. With 10 points, 3
    // of them benchmarks, and no span limit, the pairs are (7,8), (7,9) and (8,9); routeSpan 1
    // leaves (7,8) and (8,9).
    const int first = sumpnt - sumknwnpnt;
    for (int a = first; a + 1 < sumpnt; ++a) {
      const int last = opt.routeSpan <= 0 ? sumpnt - 1 : std::min(sumpnt - 1, a + opt.routeSpan);
      for (int b = a + 1; b <= last; ++b) {
        const TlevelPath p = graph.shortestPath(a, b);
        if (!p.found()) continue;
        const double dH = heightOf(b) - heightOf(a);
        // The closure is the observed difference along the path less the known one: 1.234 observed
        // against heights 100.000 and 101.230 gives f = 0.004 m.
        const double f = p.dh - dH;
        TclosureNode node;
        for (int i : p.points) node.points.push_back(pnt[static_cast<std::size_t>(i)]);
        node.tol = tolerance(p);
        if (!add(std::move(node), f, p)) continue;  // beyond the range of reals
        ++sum.routes;
        // The route also goes into the section comparison, with the known difference as dh0, the
        // observed one as dh1, and the closure in mm.
        if (opt.addToCompare)
          dhr.appendStoredRow({pnt[static_cast<std::size_t>(a)], pnt[static_cast<std::size_t>(b)],
                               p.s, dH, p.dh, f * 1000.0, Value(), Value(),
                               static_cast<std::int64_t>(std::llround(p.n))});
      }
    }
  }
  if (opt.loops) {
    // A loop is kept once per set of points, whichever point and section found it first.
    std::set<std::set<int>> seen;
    for (int P = 0; P < sumpnt; ++P) {
      for (const TlevelGraph::Step& st : graph.steps(P)) {
        const int Q = st.edge.b;
        const TlevelPath back = graph.shortestPath(Q, P, true);
        // An empty path, where Q has no way back to P except the direct section, gives no loop.
        if (back.points.size() <= 2) continue;
        const std::set<int> key(back.points.begin(), back.points.end());
        if (!seen.insert(key).second) continue;
        // Around the loop P→Q→…→P: the step P→Q, then the way back.
        TlevelPath loop;
        loop.points.push_back(P);
        loop.points.insert(loop.points.end(), back.points.begin(), back.points.end());
        // The loop's closure is the step's dh from P to Q plus the way back, which is 0 for
        // error-free data.
        loop.dh = st.edge.dh + back.dh;
        loop.s = st.edge.s + back.s;
        loop.n = st.edge.n + back.n;
        if (!st.along) {
          // Found against the section Q→P: the loop runs the other way round, P→…→Q→P.
          std::reverse(loop.points.begin(), loop.points.end());
          loop.dh = -loop.dh;
        }
        TclosureNode node;
        node.loop = true;
        for (int i : loop.points) node.points.push_back(pnt[static_cast<std::size_t>(i)]);
        // A given loop tolerance replaces the computed one.
        node.tol = opt.loopTolGiven ? opt.loopTol : tolerance(loop);
        if (add(std::move(node), loop.dh, loop)) ++sum.loops;
      }
    }
  }
  // M_W in mm from Σf²/S (m²/km) over the number of closures: one closure of 3 mm over 1 km gives
  // 3 mm. With no closure it is 0.
  sum.MW = sum.count() > 0 ? 1000.0 * std::sqrt(sum.sum / sum.count()) : 0.0;
  if (!std::isfinite(sum.MW)) sum.MW = 0.0;
  return sum;
}

// ---- re-survey comparison ----

void THDM::compareSections() {
  const double M = opt.preMh1km;
  const bool byN = opt.Qtype == qStations;
  // K is the factor for station counts or for lengths, matching the weighting.
  const double K = byN ? opt.jcValueN : opt.jcValueL;
  Table::UpdateGuard g(dhr);
  for (int r = 0; r < dhr.storedRowCount(); ++r) {
    const auto d0 = real(dhr, r, "dh0"), d1 = real(dhr, r, "dh1");
    if (!d0 || !d1) continue;
    // The change from the first to the second survey in mm, tested against K·M·√q: K = 4, M = 1 mm
    // and S = 4 km give 8 mm.
    const double dh = (*d1 - *d0) * 1000.0;
    const double q = byN ? real(dhr, r, "n").value_or(0.0) : real(dhr, r, "s").value_or(0.0);
    const double tor = K * M * std::sqrt(std::max(0.0, q));
    putReal(dhr, r, "dh", dh);
    putReal(dhr, r, "tor", tor);
    // 超限 beyond the tolerance; within it 合限, or blank when hideOkMark is set.
    put(dhr, r, "cx",
        std::fabs(dh) > tor ? std::string("超限")
        : opt.hideOkMark    ? std::string()
                            : std::string("合限"));
  }
}

void THDM::consecutiveSections() {
  // Without points, chkClosures builds them; it also rebuilds WF and may add to the closure list
  // and to dhr.
  if (pnt.empty()) chkClosures();
  const TlevelGraph graph(sumpnt, wfEdges(WF, pnt, oneWayLength));
  Table::UpdateGuard g(dhr);
  // One dhr row per pair of consecutive hr rows, in hr's order: n rows give n − 1 sections,
  // appended after any rows already there.
  for (int r = 1; r < hr.storedRowCount(); ++r) {
    const std::string a = text(hr, r - 1, "pntname"), b = text(hr, r, "pntname");
    const auto a0 = real(hr, r - 1, "H0"), b0 = real(hr, r, "H0");
    const auto a1 = real(hr, r - 1, "H1"), b1 = real(hr, r, "H1");
    std::optional<double> dh0, dh1, s;
    std::optional<std::int64_t> n;
    // dh0 and dh1 come from the heights of the two surveys. When both points are in the network
    // and joined, dh1, S and n are taken from the shortest path instead.
    if (a0 && b0) dh0 = *b0 - *a0;
    if (a1 && b1) dh1 = *b1 - *a1;
    const int ia = pntIndex(a), ib = pntIndex(b);
    if (ia >= 0 && ib >= 0) {
      const TlevelPath p = graph.shortestPath(ia, ib);
      if (p.found()) {
        dh1 = p.dh;
        s = p.s;
        n = std::llround(p.n);
      }
    }
    dhr.appendStoredRow({a, b, s ? Value(*s) : Value(), dh0 ? Value(*dh0) : Value(),
                         dh1 ? Value(*dh1) : Value(), Value(), Value(), Value(),
                         n ? Value(*n) : Value()});
  }
  compareSections();
}

void THDM::compareHeights(bool transformFirst) {
  Table::UpdateGuard g(hr);
  double shift = 0.0;
  // The shift is a common height change of the second survey. Differences of 0.004 and 0.006 at
  // the stable points give 0.005, and a point that changed by 0.009 then gets dh 4.00 mm and hr =
  // H0 + 0.004.
  if (transformFirst) {
    double sw = 0.0, swd = 0.0, sa = 0.0, sad = 0.0;
    for (int r = 0; r < hr.storedRowCount(); ++r) {
      const auto h0 = real(hr, r, "H0"), h1 = real(hr, r, "H1");
      if (!h0 || !h1) continue;
      const double d = *h1 - *h0;
      sa += 1.0;
      sad += d;
      if (flag(hr, r, "pf")) {
        sw += 1.0;
        swd += d;
      }
    }
    // Weight 1 for the stable points; all weigh 1 when none is marked.
    shift = sw > 0.0 ? swd / sw : sa > 0.0 ? sad / sa : 0.0;
  }
  for (int r = 0; r < hr.storedRowCount(); ++r) {
    const auto h0 = real(hr, r, "H0"), h1 = real(hr, r, "H1");
    if (!h0 || !h1) continue;
    // Without the transformation, the second height is taken as it is.
    if (!transformFirst) {
      putReal(hr, r, "hr", *h1);
      putReal(hr, r, "dh", (*h1 - *h0) * 1000.0);
    } else {
      const double dh = roundTo(2, (*h1 - *h0 - shift) * 1000.0);
      putReal(hr, r, "dh", dh);
      putReal(hr, r, "hr", roundTo(4, *h0 + dh / 1000.0));
    }
  }
}

void THDM::copyHeightsToCompare(bool onlyListed) {
  Table::UpdateGuard g(hr);
  // Each H row's height goes into H1 of the hr row with the same name. Unless onlyListed is set,
  // points not yet in hr are appended with the next number and no first height.
  for (int r = 0; r < H.storedRowCount(); ++r) {
    const std::string name = text(H, r, "pntname");
    const auto h = real(H, r, "H");
    const int t = rowOf(hr, "pntname", name);
    if (t >= 0)
      putReal(hr, t, "H1", h);
    else if (!onlyListed)
      hr.appendStoredRow({static_cast<std::int64_t>(hr.storedRowCount() + 1), name, false, Value(),
                          h ? Value(*h) : Value()});
  }
}

void THDM::tidyCompare() {
  Table::UpdateGuard g(hr);
  // Goes through the shown rows backwards so that deleting one does not move the rows still to be
  // visited; a row missing either height is removed.
  for (int r = hr.rowCount() - 1; r >= 0; --r) {
    if (!isNull(hr.cell(r, "H0")) && !isNull(hr.cell(r, "H1"))) continue;
    hr.moveTo(r);
    hr.deleteRow();
  }
}

// ---- adjustment ----

std::vector<THobs> THDM::observations(std::vector<std::string>* selfSections) const {
  std::vector<THobs> out;
  // Raw data uses every D row. Otherwise WF is used: the stored mean of a pair, or (fore − back)/2
  // when the mean is empty, and fore for a section run one way.
  const bool raw = opt.dataType == dataRaw;
  const Table& t = raw ? D : WF;
  for (int r = 0; r < t.storedRowCount(); ++r) {
    const std::string a = text(t, r, "this"), b = text(t, r, "that");
    if (a.empty() || b.empty()) continue;
    if (a == b) {
      if (selfSections) selfSections->push_back(intText(r + 1) + " " + a + "," + b);
      continue;
    }
    std::optional<double> dh;
    if (raw) {
      dh = real(t, r, "dh");
    } else {
      const auto fore = real(t, r, "fore"), back = real(t, r, "back"), mean = real(t, r, "dh");
      if (back && fore)
        dh = mean ? *mean : (*fore - *back) / 2.0;
      else
        dh = fore;
    }
    const int ia = pntIndex(a), ib = pntIndex(b);
    // Sections with a name outside pnt, or without a height difference, are left out; row keeps
    // the table row so results go back to it.
    if (!dh || ia < 0 || ib < 0) continue;
    THobs o;
    o.this_ = ia;
    o.that = ib;
    o.dh = *dh;
    o.s = real(t, r, "s").value_or(0.0);
    o.n = real(t, r, "n");
    o.row = r;
    out.push_back(o);
  }
  return out;
}

// The state of one levelling run, passed between its steps.
struct THDM::TlevelRun {
  // Set from opt.Qtype in readRun.
  bool byN = false;  // weights by station counts
  std::vector<THobs> obs;
  // u = p − k: the benchmarks take the last k indices and have no unknown.
  int p = 0, k = 0, u = 0, m = 0;  // points, benchmarks, unknowns, observations
  // Approximate heights by pnt index, all of them set once approximateHeights succeeds.
  std::vector<std::optional<double>> approx;
  // A large network keeps B as rows of non-zeros and is solved by the sparse path of the
  // least-squares core (no m × u and u × u matrices).
  bool sparse = false;
  // B and Ninv stay 0×0 in the sparse case, where the core holds the cofactors.
  twoarray B, Ninv;
  TsparseRows Bs;
  onearray L, Pw, x, V;
  TadjustingData core;
  int redundancy = 0;
  // mo is the a-posteriori error and sigma the error used for the precisions, both in mm.
  double mo = 0.0, sigma = 0.0;
  // Cofactor of unknowns i and j (the pairs of one section and each point's own).
  double qxx(std::size_t i, std::size_t j) const { return sparse ? core.qxx(i, j) : Ninv[i][j]; }
};

bool THDM::adjust(const TlevelProgress& progress) {
  // AdjustingInfo gathers the run's messages; a step that fails adds its reason and the run ends
  // with false.
  AdjustingInfo.clear();
  auto& info = AdjustingInfo;
  // A stop leaves the tables as they were: the check this run makes (when WF is empty) is
  // undone.
  std::optional<Table> wfBefore;
  const double modhBefore = modh;
  const std::vector<double> oneWayBefore = oneWayLength;
  auto stopped = [&] {
    if (wfBefore) {
      WF.assign(*wfBefore);
      modh = modhBefore;
      oneWayLength = oneWayBefore;
    }
    info.push_back(kLevelStopped);
    return false;
  };
  // Each goOn reports progress and may ask for a stop; a stop returns false through stopped.
  if (!goOn(progress, 0.0, "水准网平差：读取观测值")) return stopped();
  TlevelRun run;
  if (!readRun(run, wfBefore)) return false;
  if (!goOn(progress, 0.05, "水准网平差：计算近似高程")) return stopped();
  if (!approximateHeights(run)) return false;
  if (!formEquations(run, progress)) return stopped();
  if (!goOn(progress, 0.3, "水准网平差：组成并解算法方程")) return stopped();
  if (!solveRun(run)) return false;
  // The last point at which the run can stop: nothing has been written yet.
  if (!goOn(progress, 0.9, "水准网平差：写入平差结果")) return stopped();
  if (!checkResult(run)) return false;
  writeHeights(run);
  writeObservations(run);
  // The gravity corrections reuse dh_ and mh_ under other labels, so the adjustment's labels are
  // set back here.
  D.setFieldLabel(fi(D, "dh_"), "平差值");
  D.setFieldLabel(fi(D, "mh_"), "精度(mm)");
  const int p = run.p, u = run.u;
  // NN is empty after a sparse solution.
  NN = std::move(run.Ninv);
  vv = std::move(run.V);
  // hh holds the final height of every pnt index: the approximate height plus the correction for
  // unknowns.
  hh.assign(static_cast<std::size_t>(p), 0.0);
  for (int i = 0; i < p; ++i)
    hh[static_cast<std::size_t>(i)] = *run.approx[static_cast<std::size_t>(i)] +
                                      (i < u ? run.x[static_cast<std::size_t>(i)] : 0.0);
  hdata = std::move(run.obs);
  sumdh = run.m;
  goOn(progress, 1.0, "水准网平差完成");
  return true;
}

bool THDM::readRun(TlevelRun& run, std::optional<Table>& wfBefore) {
  auto& info = AdjustingInfo;
  // Station counts give weights 1/n; otherwise the weights are 1/S² or 1/S.
  const bool byN = run.byN = opt.Qtype == qStations;
  info.push_back("水准网等级：" + opt.grade);
  info.push_back(std::string("水准网类型：") + (opt.trigNet ? "三角高程网" : "几何水准网"));
  info.push_back(std::string("定权方式：") + (byN                     ? "1/n"
                                              : opt.Qtype == qLength2 ? "1/S/S"
                                                                      : "1/S"));
  info.push_back(std::string("平差数据采用") + kDataText[std::clamp(opt.dataType, 0, 2)]);
  // Adjusting means needs WF. When it is empty it is built here, and the previous copy is kept for
  // a stop.
  if (opt.dataType != dataRaw && WF.storedRowCount() == 0) {
    wfBefore.emplace(WF);
    chkPairs();
  }
  // The points are rebuilt with the run's own report, which names benchmarks that no section uses.
  buildPnt(&info);
  std::vector<std::string> self;
  run.obs = observations(&self);
  if (!self.empty()) {
    info.push_back("发现错误数据:");
    info.insert(info.end(), self.begin(), self.end());
  }
  if (run.obs.empty()) {
    info.push_back("没有高差观测数据，无法平差。");
    return false;
  }
  run.p = sumpnt;
  run.k = sumknwnpnt;
  // The unknowns are the points that are not benchmarks, the first u of pnt.
  run.u = run.p - run.k;
  run.m = static_cast<int>(run.obs.size());
  return true;
}

bool THDM::approximateHeights(TlevelRun& run) {
  auto& info = AdjustingInfo;
  const int p = run.p, u = run.u;
  const std::vector<THobs>& obs = run.obs;
  std::vector<std::optional<double>>& approx = run.approx;
  // Approximate heights: the benchmarks' heights, then along the sections.
  approx.assign(static_cast<std::size_t>(p), std::nullopt);
  // Benchmarks sit at indices u..p−1 and start from their heights in H; a benchmark row without a
  // height stays unset.
  for (int i = u; i < p; ++i) {
    const int r = rowOf(H, "pntname", pnt[static_cast<std::size_t>(i)]);
    approx[static_cast<std::size_t>(i)] = r >= 0 ? real(H, r, "H") : std::nullopt;
  }
  // Each pass carries heights across sections with one end known: BM1 = 100 and BM1→A dh 1.5 give
  // A = 101.5, then B→A dh 0.5 gives B = 101.0. A pass without gain ends the loop, and each
  // continuing pass sets at least one of the p heights.
  for (int pass = 0; pass <= p; ++pass) {  // every pass that goes on gives a height
    bool gained = false;
    for (const THobs& o : obs) {
      auto& a = approx[static_cast<std::size_t>(o.this_)];
      auto& b = approx[static_cast<std::size_t>(o.that)];
      if (a && !b) {
        b = *a + o.dh;
        gained = true;
      } else if (b && !a) {
        a = *b - o.dh;
        gained = true;
      }
    }
    if (!gained) break;
  }
  std::vector<std::string> missing;
  for (int i = 0; i < p; ++i)
    if (!approx[static_cast<std::size_t>(i)]) missing.push_back(pnt[static_cast<std::size_t>(i)]);
  // Points not joined to any benchmark stay unset and are listed five to a line, and the run ends.
  if (!missing.empty()) {
    info.push_back("近似高程尚未计算完:");
    for (std::size_t i = 0; i < missing.size(); i += 5) {
      TStrings part(missing.begin() + static_cast<long>(i),
                    missing.begin() + static_cast<long>(std::min(missing.size(), i + 5)));
      info.push_back(joinStr(part, ","));
    }
    return false;
  }
  return true;
}

bool THDM::formEquations(TlevelRun& run, const TlevelProgress& progress) {
  auto& info = AdjustingInfo;
  const int u = run.u, m = run.m;
  const bool byN = run.byN;
  const std::vector<THobs>& obs = run.obs;
  const std::vector<std::optional<double>>& approx = run.approx;
  // From kSparseMinUnknowns unknowns on, B is kept as sparse rows and the dense matrices stay
  // empty.
  const bool sparse = run.sparse = static_cast<std::size_t>(u) >= kSparseMinUnknowns;
  run.B =
      twoarray(sparse ? 0 : static_cast<std::size_t>(m), sparse ? 0 : static_cast<std::size_t>(u));
  run.Bs = TsparseRows(static_cast<std::size_t>(u));
  run.L = onearray(static_cast<std::size_t>(m));
  run.Pw = onearray(static_cast<std::size_t>(m));
  twoarray& B = run.B;
  TsparseRows& Bs = run.Bs;
  onearray &L = run.L, &Pw = run.Pw;
  bool zeroN = false, zeroS = false;
  for (int i = 0; i < m; ++i) {
    // Reports progress, and checks for a stop, every 512 rows, spread over 0.1 to 0.3.
    if (i % 512 == 0 && !goOn(progress, 0.1 + 0.2 * i / m, "水准网平差：组成误差方程"))
      return false;
    const THobs& o = obs[static_cast<std::size_t>(i)];
    const auto ii = static_cast<std::size_t>(i);
    if (sparse) {
      // As the dense row: the end point's +1 stands when both ends are the same point.
      Bs.startRow();
      if (o.this_ < u && o.this_ != o.that) Bs.add(static_cast<std::size_t>(o.this_), -1.0);
      if (o.that < u) Bs.add(static_cast<std::size_t>(o.that), 1.0);
    } else {
      // Benchmark ends (index ≥ u) have no column because their heights are fixed.
      if (o.this_ < u) B[ii][o.this_] = -1.0;
      if (o.that < u) B[ii][o.that] = 1.0;
    }
    // Observed minus approximate difference: A = 101.5, B = 101.0 and A→B observed as −0.497 give
    // L = 0.003.
    L[ii] = o.dh - (*approx[static_cast<std::size_t>(o.that)] -
                    *approx[static_cast<std::size_t>(o.this_)]);
    // A station count that is not given counts as one station.
    const double q = byN ? o.n.value_or(1.0) : opt.Qtype == qLength2 ? o.s * o.s : o.s;
    // A zero or negative station count or length gets weight 1 and an error line, and the run goes
    // on.
    if (q > 0.0) {
      Pw[ii] = 1.0 / q;
    } else {
      Pw[ii] = 1.0;
      (byN ? zeroN : zeroS) = true;
    }
  }
  if (zeroN) info.push_back("错误:测站数为零,但要求以测站数定权!");
  if (zeroS) info.push_back("错误:距离为零,但要求以距离定权!");
  return true;
}

bool THDM::solveRun(TlevelRun& run) {
  auto& info = AdjustingInfo;
  const int u = run.u, m = run.m;
  const bool sparse = run.sparse;
  run.Ninv =
      twoarray(sparse ? 0 : static_cast<std::size_t>(u), sparse ? 0 : static_cast<std::size_t>(u));
  run.x = onearray(static_cast<std::size_t>(u), 0.0);
  run.V = onearray(static_cast<std::size_t>(m));
  TadjustingData& core = run.core;
  const twoarray& B = run.B;
  TsparseRows& Bs = run.Bs;
  const onearray &L = run.L, &Pw = run.Pw;
  twoarray& Ninv = run.Ninv;
  onearray &x = run.x, &V = run.V;
  // In the sparse case the core solves from the sparse rows, weights and terms, with a prior unit
  // weight of 1.
  if (sparse) {
    core.Bsparse = std::move(Bs);
    core.Lt = twoarray::column(L);
    core.Pt = twoarray::column(Pw);
    core.priorUnitWeight = 1.0;
    core.adjustData();
    if (core.adjustStatus <= 0) {
      // An out-of-memory line as the core's last message is passed on; any other failure is
      // reported as a failed inversion.
      const bool memory = !core.runInfo.empty() && core.runInfo.back() == kLineOutOfMemory;
      info.push_back(memory ? std::string(kLineOutOfMemory) : std::string("矩阵求逆失败!"));
      return false;
    }
    x = core.Xt.col(0);
    V = core.Vt.col(0);
  } else {
    // Dense normal equations: N = BᵀPB and x = N⁻¹BᵀPL. With no unknowns nothing is solved and V =
    // −L.
    if (u > 0) {
      const twoarray N = BTPB(B, Pw);
      if (!matrix_1(N, Ninv)) {
        info.push_back("矩阵求逆失败!");
        return false;
      }
      x = mul_matrix1(Ninv, BTPL(B, Pw, L));
    }
    for (int i = 0; i < m; ++i) {
      double bx = 0.0;
      for (int j = 0; j < u; ++j)
        bx += B[static_cast<std::size_t>(i)][j] * x[static_cast<std::size_t>(j)];
      // Residuals V = Bx − L, so that dh + V is the difference of the adjusted heights.
      V[static_cast<std::size_t>(i)] = bx - L[static_cast<std::size_t>(i)];
    }
  }

  return true;
}

bool THDM::checkResult(TlevelRun& run) {
  auto& info = AdjustingInfo;
  const int p = run.p, k = run.k, u = run.u, m = run.m;
  // The redundancy is m − u, written here as m + k − p.
  const int redundancy = run.redundancy = m + k - p;
  // Mo in mm is 1000·√(vᵀPv / r): vᵀPv = 8e-6 with r = 2 gives 2 mm. Without redundancy, mo takes
  // modh.
  mo = run.mo = redundancy > 0 ? 1000.0 * std::sqrt(vTPv(run.V, run.Pw) / redundancy) : modh;
  // Numbers beyond the range of reals (heights or height differences far too large) give no
  // result at all rather than a wrong one.
  bool finite = std::isfinite(mo);
  for (double xi : run.x) finite = finite && std::isfinite(xi);
  for (double vi : run.V) finite = finite && std::isfinite(vi);
  // Every approximate height is set here, since approximateHeights succeeded.
  for (const auto& a : run.approx) finite = finite && std::isfinite(*a);
  if (!finite) {
    info.push_back("平差结果超出数值范围(高程或高差数值过大)，平差未完成!");
    return false;
  }
  info.push_back("水准平差完成!");
  info.push_back("水准点数(已知/未知):" + intText(k) + "/" + intText(u) + "  观测数:" + intText(m));
  info.push_back("验后单位权中误差:Mo=" + fmtNum(12, 4, mo) + "mm/" + (run.byN ? "站" : "km"));
  // The error used for the precisions: a given sigma, else modh when useModh is set and modh is
  // positive, else mo.
  run.sigma = opt.sigmaGiven ? *opt.sigmaGiven : opt.useModh && modh > 0.0 ? modh : mo;
  return true;
}

void THDM::writeHeights(const TlevelRun& run) {
  const int p = run.p, u = run.u;
  const double sigma = run.sigma;
  const std::vector<std::optional<double>>& approx = run.approx;
  const onearray& x = run.x;
  auto qxx = [&run](std::size_t i, std::size_t j) { return run.qxx(i, j); };
  // Heights: only the benchmarks stay, then every point with its adjusted height.
  {
    Table::UpdateGuard g(H);
    // Goes backwards through the shown rows, reading the flag through the stored index, and
    // removes every row but the benchmarks.
    for (int r = H.rowCount() - 1; r >= 0; --r) {
      if (flag(H, H.storedIndex(r), "known")) continue;
      H.moveTo(r);
      H.deleteRow();
    }
    for (int i = 0; i < p; ++i) {
      const std::string& name = pnt[static_cast<std::size_t>(i)];
      int r = rowOf(H, "pntname", name);
      // A point whose row was removed gets a new one.
      if (r < 0) r = H.appendStoredRow({name, Value(), Value(), Value(), false});
      const double corr = i < u ? x[static_cast<std::size_t>(i)] : 0.0;
      putReal(H, r, "H", *approx[static_cast<std::size_t>(i)] + corr);
      if (i < u) {
        const auto ii = static_cast<std::size_t>(i);
        // Height error in mm, sigma·√Qii; benchmarks keep 0 and their flag.
        putReal(H, r, "mh", sigma * std::sqrt(std::max(0.0, qxx(ii, ii))));
        put(H, r, "known", false);
      } else {
        putReal(H, r, "mh", 0.0);
      }
    }
  }
}

void THDM::writeObservations(TlevelRun& run) {
  const int u = run.u, m = run.m;
  const double sigma = run.sigma;
  const std::vector<THobs>& obs = run.obs;
  const onearray& V = run.V;
  auto qxx = [&run](std::size_t i, std::size_t j) { return run.qxx(i, j); };
  // Observations: residual, adjusted value and its error; rows not adjusted are left empty.
  bnb.assign(static_cast<std::size_t>(m), 0.0);
  // Results go into the table the observations came from: D for raw data, else WF.
  Table& t = opt.dataType == dataRaw ? D : WF;
  Table::UpdateGuard g(t);
  // An earlier run's results are cleared from every row first, so rows left out of this run show
  // none.
  for (int r = 0; r < t.storedRowCount(); ++r)
    for (const char* f : {"v", "dh_", "mh_", "r", "w", "tau", "mdb", "ext", "flag"})
      put(t, r, f, Value());
  for (int i = 0; i < m; ++i) {
    const THobs& o = obs[static_cast<std::size_t>(i)];
    const double v = V[static_cast<std::size_t>(i)];
    // B·N⁻¹·Bᵀ on the diagonal: the cofactor of the adjusted observation. A row of B holds
    // at most −1 at the start point and +1 at the end point.
    double q = 0.0;
    const bool a = o.this_ < u, b = o.that < u;
    const auto ia = static_cast<std::size_t>(o.this_), ib = static_cast<std::size_t>(o.that);
    if (a) q += qxx(ia, ia);
    if (b) q += qxx(ib, ib);
    // The cofactor Qaa + Qbb − 2Qab of the adjusted difference; a benchmark end adds nothing.
    if (a && b) q -= 2.0 * qxx(ia, ib);
    bnb[static_cast<std::size_t>(i)] = q;
    putReal(t, o.row, "v", v);
    // The adjusted value dh + v, equal to the difference of the adjusted heights.
    putReal(t, o.row, "dh_", o.dh + v);
    // Precision in mm, with 2 decimals.
    putReal(t, o.row, "mh_", roundTo(2, sigma * std::sqrt(std::max(0.0, q))));
  }
  observationStatistics(run, t);
}

void THDM::observationStatistics(TlevelRun& run, Table& t) {
  const int u = run.u, m = run.m;
  const std::vector<THobs>& obs = run.obs;
  TadjustingData& core = run.core;
  // Statistics of the observations, from the same solution: the core holds the sparse one;
  // the dense one is handed over (B, weights, terms, N⁻¹, residuals).
  if (!run.sparse) {
    // In the dense case the core gets B, the terms, weights, N⁻¹, x and V and is marked solved, so
    // the statistics need no second solution.
    core.Bt = run.B;
    core.Lt = twoarray::column(run.L);
    core.Pt = twoarray::column(run.Pw);
    core.Nt = run.Ninv;
    core.Xt = twoarray::column(run.x);
    core.Vt = twoarray::column(run.V);
    core.adjustStatus = adjustDone;
  }
  core.freedoms = run.redundancy;
  core.surveySum = m;
  // Unit weights go in metres, from the mm values; observations and unknowns are scaled by 1000 to
  // report in mm.
  core.priorUnitWeight = run.sigma / 1000.0;
  core.postUnitWeight = run.mo / 1000.0;
  TobsLayout layout;
  layout.obsScale = [](std::size_t) { return 1000.0; };
  layout.obsUnit = [](std::size_t) { return std::string("mm"); };
  layout.pointUnknowns = static_cast<std::size_t>(u);
  layout.unknownScale = [](std::size_t) { return 1000.0; };
  layout.extUnit = "mm";
  obsStats = TobsStats();
  obsStatsInfo.clear();
  // Results are written only when one statistic came back per observation, each into its own row;
  // uncontrolled observations get only r and the flag.
  if (obsStatistics(core, layout, obsStats) && obsStats.obs.size() == obs.size()) {
    for (int i = 0; i < m; ++i) {
      const TobsStat& st = obsStats.obs[static_cast<std::size_t>(i)];
      const int row = obs[static_cast<std::size_t>(i)].row;
      putReal(t, row, "r", roundTo(3, st.r));
      if (!st.uncontrolled) {
        putReal(t, row, "w", roundTo(2, st.w));
        // τ is written only when its critical value is finite, and the external reliability only
        // when it is finite.
        if (std::isfinite(obsStats.tauCritical)) putReal(t, row, "tau", roundTo(2, st.tau));
        putReal(t, row, "mdb", roundTo(2, st.mdb));
        if (std::isfinite(st.ext)) putReal(t, row, "ext", roundTo(2, st.ext));
      }
      put(t, row, "flag", obsFlagText(st));
    }
    obsStatsInfo = obsStatsLines(obsStats, layout,
                                 [&](std::size_t i) { return observationText(pnt, obs[i]); });
  } else {
    obsStatsInfo.push_back("观测值统计检验无法计算(残差的协因数无法求得)。");
  }
}

// ---- corrections ----

void THDM::calcGravityAnomaly() {
  Table::UpdateGuard g(P);
  for (int r = 0; r < P.storedRowCount(); ++r) {
    const auto B = real(P, r, "B");
    // A row without a latitude has its computed values cleared.
    if (!B) {
      putReal(P, r, "r", std::nullopt);
      putReal(P, r, "ab", std::nullopt);
      continue;
    }
    const double lat = dms2rad(*B);
    const double h = real(P, r, "H").value_or(0.0);
    // r is the normal gravity on the ellipsoid (h = 0). ab is the measured g less the normal
    // gravity at the point's height H, taking H as 0 when it is missing.
    putReal(P, r, "r", normalGravity(lat, 0.0, opt.cgcs2000));
    const auto gm = real(P, r, "g");
    putReal(P, r, "ab",
            gm ? std::optional(*gm - normalGravity(lat, h, opt.cgcs2000)) : std::nullopt);
  }
}

int THDM::levelSurfaceCorrection() {
  struct Grav {
    std::optional<double> r, ab, h;
  };
  std::map<std::string, Grav> grav;
  for (int r = 0; r < P.storedRowCount(); ++r) {
    Grav gv;
    gv.r = real(P, r, "r");
    const auto B = real(P, r, "B");
    // A row without a stored r but with a latitude gets r computed.
    if (!gv.r && B) gv.r = normalGravity(dms2rad(*B), 0.0, opt.cgcs2000);
    gv.ab = real(P, r, "ab");
    gv.h = real(P, r, "H");
    // Keyed by the trimmed upper-case name, which D's names match when read through
    // readDataFromIn1ToDataset; a repeated name keeps its first row.
    grav.emplace(upperAscii(trim(text(P, r, "pname"))), gv);
  }
  Table::UpdateGuard g(D);
  int done = 0;
  for (int r = 0; r < D.storedRowCount(); ++r) {
    // The adjustment's values in these columns must not flow into v and dh.
    for (const char* f : {"dh_", "mh_", "v"}) put(D, r, f, Value());
    const auto A = grav.find(text(D, r, "this")), Bp = grav.find(text(D, r, "that"));
    const auto dh = real(D, r, "dh");
    // Both ends need gravity data and the section needs a height difference.
    if (A == grav.end() || Bp == grav.end() || !dh || !A->second.r || !Bp->second.r) continue;
    const double rA = *A->second.r, rB = *Bp->second.r, rm = (rA + rB) / 2.0;
    std::optional<double> normal, anomaly;
    // Normal correction in mm, −(γB − γA)·Hm/γm: a 1 mGal rise from A to B at a mean height of 500
    // m with γm ≈ 979800 mGal gives −0.51 mm.
    if (opt.corrNormal && A->second.h && Bp->second.h)
      normal = roundTo(2, -(rB - rA) * (*A->second.h + *Bp->second.h) / 2.0 / rm * 1000.0);
    // Anomaly correction in mm: the mean free-air anomaly × dh / γm.
    if (opt.corrAnomaly && A->second.ab && Bp->second.ab)
      anomaly = roundTo(2, (*A->second.ab + *Bp->second.ab) / 2.0 * *dh / rm * 1000.0);
    if (!normal && !anomaly) continue;
    // dh_ and mh_ hold the two corrections (relabelled below) and v holds their sum; corrApply
    // adds v to dh, rounded to 5 decimals.
    putReal(D, r, "dh_", normal);
    putReal(D, r, "mh_", anomaly);
    const double v = roundTo(2, normal.value_or(0.0) + anomaly.value_or(0.0));
    putReal(D, r, "v", v);
    if (opt.corrApply) putReal(D, r, "dh", roundTo(5, *dh + v / 1000.0));
    ++done;
  }
  D.setFieldLabel(fi(D, "dh_"), "正常位水准面不平行改正(mm)");
  D.setFieldLabel(fi(D, "mh_"), "重力异常改正(mm)");
  // The number of sections that were given a correction.
  return done;
}

std::vector<std::string> THDM::correctedObservations() const {
  std::vector<std::string> out{"经改正后的高差观测值："};
  for (int r = 0; r < D.storedRowCount(); ++r) {
    const auto n = real(D, r, "n");
    // One input line per D row, start,end,dh,S,n, with n blank when it was not given.
    out.push_back(text(D, r, "this") + "," + text(D, r, "that") + "," +
                  fmtNum(20, 5, real(D, r, "dh").value_or(0.0)) + "," +
                  fmtNum(20, 5, real(D, r, "s").value_or(0.0)) + "," +
                  (n ? fmtNum(20, 0, *n) : ""));
  }
  return out;
}

void THDM::convertPLatLon(bool toDegrees) {
  Table::UpdateGuard g(P);
  for (int r = 0; r < P.storedRowCount(); ++r)
    for (const char* f : {"B", "L"}) {
      const auto v = real(P, r, f);
      // Converts between dms numbers and decimal degrees; the labels show the current form.
      if (v) putReal(P, r, f, toDegrees ? dms2deg(*v) : deg2dms(*v));
    }
  P.setFieldLabel(fi(P, "B"), toDegrees ? "纬度(deg)" : "纬度(dms)");
  P.setFieldLabel(fi(P, "L"), toDegrees ? "经度(deg)" : "经度(dms)");
}

// ---- drawing and report ----

namespace {

using TmapPositions = std::map<std::string, std::pair<double, double>>;

// The positions typed as "name,x,y" lines (names in capitals); lines that do not read are
// passed over.
TmapPositions typedPositions(const std::vector<std::string>& coordLines) {
  TmapPositions typed;
  for (const std::string& l : coordLines) {
    // Names are upper-cased to match pnt; lines with fewer than three fields or unreadable numbers
    // are passed over.
    const TStrings f = splitAuto(trim(l));
    double x = 0.0, y = 0.0;
    if (f.size() < 3 || trim(f[0]).empty() || !readNumber(f[1], x) || !readNumber(f[2], y))
      continue;
    typed[upperAscii(trim(f[0]))] = {x, y};
  }
  return typed;
}

// The positions of the gravity points with latitude and longitude: metres on a sphere of the
// earth's mean radius, about the first such point.
TmapPositions geographicPositions(const Table& P) {
  TmapPositions typed;
  bool first = true;
  double b0 = 0.0, l0 = 0.0;
  for (int r = 0; r < P.storedRowCount(); ++r) {
    const auto B = real(P, r, "B"), L = real(P, r, "L");
    const std::string name = upperAscii(trim(text(P, r, "pname")));
    if (!B || !L || name.empty()) continue;
    const double b = dms2rad(*B), l = dms2rad(*L);
    if (first) {
      b0 = b;
      l0 = l;
      first = false;
    }
    // x north and y east in metres from the first point, R·ΔB and R·cos B0·ΔL: 1″ of latitude
    // gives about 30.9 m.
    typed[name] = {6371000.0 * (b - b0), 6371000.0 * std::cos(b0) * (l - l0)};
  }
  return typed;
}

// The points in the order of a walk along the sections, from the benchmarks (the last `known`
// points) first, then from the others: a loop comes out in its order round the ring.
std::vector<int> walkOrder(const TlevelGraph& graph, int sumpnt, int known) {
  std::vector<int> order;
  std::vector<bool> seen(static_cast<std::size_t>(sumpnt), false);
  std::vector<int> starts;
  // Benchmarks first, then the other points, each as a start; points already reached from an
  // earlier start are passed over, so every point appears once.
  for (int i = sumpnt - known; i < sumpnt; ++i) starts.push_back(i);
  for (int i = 0; i < sumpnt - known; ++i) starts.push_back(i);
  for (int s0 : starts) {
    std::vector<int> stack{s0};
    // Each point is taken once: at most sumpnt steps that add to the order.
    while (!stack.empty()) {
      const int p = stack.back();
      stack.pop_back();
      if (seen[static_cast<std::size_t>(p)]) continue;
      seen[static_cast<std::size_t>(p)] = true;
      order.push_back(p);
      const std::vector<TlevelGraph::Step> st = graph.steps(p);
      // Pushed in reverse so that a point's first section is followed first.
      for (auto it = st.rbegin(); it != st.rend(); ++it)
        if (!seen[static_cast<std::size_t>(it->edge.b)]) stack.push_back(it->edge.b);
    }
  }
  return order;
}

// Every point's position: typed, or on a circle around the typed ones (radius 1000 m about the
// origin without any) in the walk's order.
TmapPositions placePoints(const TmapPositions& typed, const std::vector<int>& order,
                          const std::vector<std::string>& pnt) {
  double cx = 0.0, cy = 0.0, radius = 1000.0;
  if (!typed.empty()) {
    double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
    for (const auto& [n, p] : typed) {
      minX = std::min(minX, p.first);
      maxX = std::max(maxX, p.first);
      minY = std::min(minY, p.second);
      maxY = std::max(maxY, p.second);
    }
    cx = (minX + maxX) / 2.0;
    cy = (minY + maxY) / 2.0;
    // The centre of the typed extent, and 1.2 times the larger half-extent with at least 100: x
    // from 0 to 400 and y from 0 to 100 give centre (200, 50) and radius 240.
    radius = std::max({(maxX - minX) / 2.0, (maxY - minY) / 2.0, 100.0}) * 1.2;
  }
  int missing = 0;
  for (const std::string& name : pnt) missing += typed.count(name) ? 0 : 1;
  TmapPositions at;
  int k = 0;
  for (const int i : order) {
    const std::string& name = pnt[static_cast<std::size_t>(i)];
    const auto t = typed.find(name);
    if (t != typed.end()) {
      at[name] = t->second;
      continue;
    }
    // Points without a position are spread evenly round the circle in walk order.
    const double a = 2.0 * M_PI * k++ / std::max(1, missing);
    at[name] = {cx + radius * std::cos(a), cy + radius * std::sin(a)};
  }
  return at;
}

// The sections of WF between placed points: forward and backward lines, and the height
// difference at the middle when asked for.
void sectionMapLines(const Table& WF, TmapPositions& at, const TrouteMapParam& param,
                     std::vector<std::string>& out) {
  const std::string colour = fmtNum(20, 0, param.lineColour);
  for (int r = 0; r < WF.storedRowCount(); ++r) {
    const std::string a = text(WF, r, "this"), b = text(WF, r, "that");
    if (!at.count(a) || !at.count(b)) continue;
    const auto fore = real(WF, r, "fore"), back = real(WF, r, "back");
    const std::string fText = param.showDh && fore ? fmtNum(20, 5, *fore) : "";
    // BU draws the forward run and BD the backward run, each with the dh text when showDh is set.
    out.push_back("BU," + a + "," + b + "," + colour + "," + fText + ",2");
    if (back) {
      const std::string bText = param.showDh ? fmtNum(20, 5, *back) : "";
      out.push_back("BD," + a + "," + b + "," + colour + "," + bText + ",2");
    }
    if (param.showDh && fore) {
      // The height difference written at the middle of the section.
      const double mx = (at[a].first + at[b].first) / 2.0, my = (at[a].second + at[b].second) / 2.0;
      out.push_back("T," + fmtNum(30, 4, mx) + "," + fmtNum(30, 4, my) + "," +
                    fmtNum(20, 5, back ? (*fore - *back) / 2.0 : *fore) + "," +
                    fmtNum(20, 1, param.nameHeight * 0.8) + "," + colour + ",宋体");
    }
  }
}

}  // namespace

std::vector<std::string> THDM::routeMapLines(const std::vector<std::string>& coordLines,
                                             const TrouteMapParam& param) {
  // Rebuilds pnt from D and H so that indices match the graph built below.
  buildPnt();
  TmapPositions typed = typedPositions(coordLines);
  // Without typed coordinates a gravity point's latitude and longitude give the position.
  if (typed.empty()) typed = geographicPositions(P);
  // Points still without a position: on a circle around the others, in the order of a walk
  // along the sections from the first benchmark, so that a loop is drawn as a ring.
  const std::vector<int> order =
      walkOrder(TlevelGraph(sumpnt, wfEdges(WF, pnt, oneWayLength)), sumpnt, sumknwnpnt);
  TmapPositions at = placePoints(typed, order, pnt);
  std::vector<std::string> out;
  const std::string colour = fmtNum(20, 0, param.lineColour);
  for (std::size_t i = 0; i < pnt.size(); ++i) {
    const auto& p = at[pnt[i]];
    // First a position line for every point, then a marker and a name for every point, then the
    // sections.
    out.push_back("0," + pnt[i] + "," + fmtNum(30, 4, p.first) + "," + fmtNum(30, 4, p.second));
  }
  for (std::size_t i = 0; i < pnt.size(); ++i) {
    const auto& p = at[pnt[i]];
    // Benchmarks, the last sumknwnpnt entries of pnt, get the B marker at full size; the other
    // points get R at half size in the line colour.
    const bool known = static_cast<int>(i) >= sumpnt - sumknwnpnt;
    out.push_back("P," + fmtNum(30, 4, p.first) + "," + fmtNum(30, 4, p.second) + "," +
                  (known ? "B," + fmtNum(20, 1, param.pointSize) + ",255"
                         : "R," + fmtNum(20, 1, param.pointSize / 2.0) + "," + colour));
    out.push_back("TN," + pnt[i] + "," + fmtNum(20, 1, param.nameHeight) + "," +
                  fmtNum(20, 0, param.nameColour) + ",宋体");
  }
  sectionMapLines(WF, at, param, out);
  return out;
}

namespace {

// A table as lines: the captions of its visible fields, then its rows, comma-separated.
void tableLines(const Table& t, std::vector<std::string>& out) {
  // The columns of the observations' statistics stay out: the report's tables keep their
  // columns (the statistics have their own section).
  auto shown = [&t](int f) { return t.field(f).visible && !isObsStatField(t.field(f).name); };
  // A header of the visible field captions, then every stored row as text, both comma-separated.
  TStrings head;
  for (int f = 0; f < t.fieldCount(); ++f)
    if (shown(f)) head.push_back(t.field(f).caption());
  out.push_back(joinStr(head, ","));
  for (int r = 0; r < t.storedRowCount(); ++r) {
    TStrings row;
    for (int f = 0; f < t.fieldCount(); ++f)
      if (shown(f)) row.push_back(valueToText(t.storedValue(r, f)));
    out.push_back(joinStr(row, ","));
  }
}

// The row with the largest value of `field` ("最弱"), as a line; empty when there is none.
std::string weakestLine(const Table& t, const char* field) {
  int best = -1;
  double worst = -1.0;
  for (int r = 0; r < t.storedRowCount(); ++r) {
    const auto v = real(t, r, field);
    // Strictly larger, so on a tie the first row stays.
    if (v && *v > worst) {
      worst = *v;
      best = r;
    }
  }
  if (best < 0) return {};
  TStrings row;
  for (int f = 0; f < t.fieldCount(); ++f)
    if (t.field(f).visible) row.push_back(valueToText(t.storedValue(best, f)));
  return joinStr(row, ",");
}

}  // namespace

std::vector<std::string> THDM::batchReportLines(const TbatchReportParts& parts) {
  std::vector<std::string> out;
  // Adds the weakest row under its caption, or nothing when no row has a value.
  auto weakest = [&](const Table& t, const char* field, const char* caption) {
    const std::string l = weakestLine(t, field);
    if (!l.empty()) out.push_back(std::string(caption) + l);
  };
  // The sections follow a fixed order, each only when asked for.
  if (parts.modh) out.push_back(modhLine());
  if (parts.wf) {
    out.push_back("往返差表");
    tableLines(WF, out);
    if (parts.wfWeakest) weakest(WF, "mh_", "最弱高差段:");
  }
  if (parts.d) {
    out.push_back("高差平差表");
    tableLines(D, out);
    if (parts.dWeakest) weakest(D, "mh_", "最弱高差段:");
  }
  if (parts.info) {
    out.push_back("平差信息");
    out.insert(out.end(), AdjustingInfo.begin(), AdjustingInfo.end());
  }
  if (parts.h) {
    out.push_back("高程表");
    tableLines(H, out);
    if (parts.hWeakest) weakest(H, "mh", "最弱点:");
  }
  if (parts.hr) {
    out.push_back("复测高程比较表");
    tableLines(hr, out);
  }
  if (parts.dhr) {
    out.push_back("复测高差比较表");
    tableLines(dhr, out);
  }
  if (parts.closures) {
    out.push_back("闭合差");
    const std::vector<std::string> c = tree.exportAll();
    out.insert(out.end(), c.begin(), c.end());
  }
  return out;
}

// ---- project ----

std::string THDM::saveProject(const std::string& path) {
  // The parts are written in the order H, D, WF, hr, dhr, text, closure list, P, which openProject
  // reads in the same order. Returns the path that was written.
  const std::string p = withHtr(path);
  std::vector<std::string> treeLines = tree.toLines();
  kvt::saveProject(p, {{&H, nullptr},
                       {&D, nullptr},
                       {&WF, nullptr},
                       {&hr, nullptr},
                       {&dhr, nullptr},
                       {nullptr, &obsText},
                       {nullptr, &treeLines},
                       {&P, nullptr}});
  return p;
}

std::string THDM::readableObservation(std::size_t i) const {
  // Empty for an index beyond the last adjusted observation.
  if (i >= hdata.size()) return {};
  return observationText(pnt, hdata[i]);
}

void THDM::openProject(const std::string& path) {
  // Reads into fresh tables; the project's own tables change only after every check has passed, so
  // a failed open leaves the current project as it was.
  Table h = makeLevelHTable(), d = makeLevelDTable(), wf = makeLevelWFTable(),
        r = makeLevelHrTable(), dr = makeLevelDhrTable(), p = makeLevelPTable();
  std::vector<std::string> text, treeLines;
  kvt::openProject(path, {{&h, nullptr},
                          {&d, nullptr},
                          {&wf, nullptr},
                          {&r, nullptr},
                          {&dr, nullptr},
                          {nullptr, &text},
                          {nullptr, &treeLines},
                          {&p, nullptr}});
  // Every table must have the columns the module works with.
  const std::pair<Table*, Table> shapes[] = {{&h, makeLevelHTable()},    {&d, makeLevelDTable()},
                                             {&wf, makeLevelWFTable()},  {&r, makeLevelHrTable()},
                                             {&dr, makeLevelDhrTable()}, {&p, makeLevelPTable()}};
  // Missing statistics columns of D and WF are added empty and a missing known flag is derived;
  // any other missing column stops the open with ProjectError.
  for (const auto& [t, shape] : shapes)
    for (const Field& f : shape.fields()) {
      if (t->hasField(f.name)) continue;
      if ((t == &d || t == &wf) && isObsStatField(f.name)) {
        t->addField(f);  // empty until the next adjustment
        continue;
      }
      if (t == &h && f.name == "known") {
        // A file without the known flag: benchmarks are the rows with an error of exactly 0.
        t->addField(f);
        for (int i = 0; i < t->storedRowCount(); ++i) {
          const auto mh = real(*t, i, "mh");
          put(*t, i, "known", mh && *mh == 0.0);
        }
        continue;
      }
      throw ProjectError(path + ": 表格 " + t->name() + " 缺少字段 " + f.name + "，项目未打开");
    }
  TclosureTree t;
  // An unreadable closure list also stops the open.
  if (!t.fromLines(treeLines)) throw ProjectError(path + ": 闭合差列表部分无法读取，项目未打开");
  H.assign(h);
  D.assign(d);
  WF.assign(wf);
  hr.assign(r);
  dhr.assign(dr);
  P.assign(p);
  obsText = std::move(text);
  tree = std::move(t);
  // Results of an earlier adjustment belong to the old data and are dropped.
  pnt.clear();
  sumpnt = sumknwnpnt = sumdh = 0;
  hdata.clear();
  buildPnt();
  // modh is recomputed, keeping WF as stored.
  refreshModh();
}

// ---- text tools ----

std::vector<std::string> tidyLevelText(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& l : lines) {
    const std::string t = trim(l);
    // Blank and comment lines are kept unchanged; other lines have every field trimmed, so " A , B
    // ,1.2" becomes "A,B,1.2".
    if (t.empty() || t.rfind("//", 0) == 0) {
      out.push_back(l);
      continue;
    }
    TStrings f = splitStr(l, ",");
    for (std::string& x : f) x = trim(x);
    out.push_back(joinStr(f, ","));
  }
  return out;
}

std::vector<std::string> cleanKnownPoints(const std::vector<std::string>& lines) {
  std::set<std::string> used;
  for (const std::string& l : lines) {
    // First pass: every name used in a line of three or more fields.
    const TStrings f = splitStr(cleanLine(l), ",");
    if (f.size() >= 3) {
      used.insert(trim(f[0]));
      used.insert(trim(f[1]));
    }
  }
  std::vector<std::string> known, obs;
  std::set<std::string> kept;
  for (const std::string& l : lines) {
    const std::string c = cleanLine(l);
    if (c.empty()) continue;
    const TStrings f = splitStr(c, ",");
    // A head line is kept once, and only when a section uses its name, so a one-field M line stays
    // only if a point has that name. Kept head lines come first, then every other line; blank and
    // comment-only lines are dropped.
    if (f.size() <= 2) {
      const std::string name = trim(f[0]);
      if (used.count(name) && kept.insert(name).second) known.push_back(l);
    } else {
      obs.push_back(l);
    }
  }
  known.insert(known.end(), obs.begin(), obs.end());
  return known;
}

void commentLines(std::vector<std::string>& lines, int first, int last, bool on) {
  // The range is clamped to the lines there are; an empty or reversed range changes nothing.
  first = std::max(first, 0);
  last = std::min(last, static_cast<int>(lines.size()) - 1);
  for (int i = first; i <= last; ++i) {
    std::string& l = lines[static_cast<std::size_t>(i)];
    // Commenting puts // before the line as it stands; uncommenting removes the first // after
    // leading blanks and tabs.
    if (on) {
      l = "//" + l;
    } else {
      const auto start = l.find_first_not_of(" \t");
      if (start != std::string::npos && l.compare(start, 2, "//") == 0) l.erase(start, 2);
    }
  }
}

std::vector<std::string> engineText(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  bool seenObs = false;
  for (const std::string& l : lines) {
    const std::string c = cleanLine(l);
    if (c.empty()) continue;
    TStrings f = splitStr(c, ",");
    for (std::string& x : f) x = trim(x);
    // Keeps two-field benchmark lines before the first observation and drops one- and three-field
    // lines; every line comes out upper case and without its comment.
    if (f.size() == 2 && !seenObs) out.push_back(joinStr(f, ","));
    if (f.size() >= 4) {
      seenObs = true;
      if (f.size() > 5) f.resize(5);                   // a remark is not read
      if (f.size() == 5 && f[4].empty()) f.resize(4);  // an empty station count: not given
      out.push_back(joinStr(f, ","));
    }
  }
  return out;
}

}  // namespace kvt
