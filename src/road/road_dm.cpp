/*
 * Moves data between the road project's tables and typed row structs, and runs the road data
 * module's operations on those rows. Each row type has one eachField list that names its stored
 * cells: CellReader uses it to fill members from a stored row, and CellWriter uses it to build a
 * new stored row. Writing a table empties it and appends every row under one update guard. TroadDM
 * methods read rows out of their tables, pass them to kvt functions for conversion, chainage
 * breaks, profile and geometry, and write results back, mostly only when the run succeeds. Opening
 * a project and importing LandXML both run the element conversion, then chnStack, then
 * calcProfile, in that order.
 */
#include "road/road_dm.h"

#include <algorithm>
#include <cmath>
#include <concepts>
#include <numeric>

#include "foundations/files.h"
#include "foundations/numtext.h"
#include "foundations/geometry.h"
#include "storage/file_io.h"
#include "storage/project_file.h"
#include "storage/table_xml.h"
#include "foundations/text_file.h"

namespace kvt {

namespace {

// Shorthands for the column lists below; text also takes the maximum string size of its column.
Field real(const char* name, const char* label = "") { return realField(name, label); }
Field text(const char* name, int size, const char* label = "") {
  return stringField(name, size, label);
}

// A double is returned as it is and an integer is widened. Text is parsed only when it is not
// blank after trimming. Null, bool, blank and unparseable values all give no number.
std::optional<double> optNum(const Value& v) {
  if (const double* d = std::get_if<double>(&v)) return *d;
  if (const std::int64_t* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
  if (const std::string* s = std::get_if<std::string>(&v)) {
    double d = 0.0;
    if (!trim(*s).empty() && tryTxtToFloat(*s, d)) return d;
  }
  return std::nullopt;
}

// Reads one stored row by field name; a missing field reads as empty.
class RowReader {
 public:
  RowReader(const Table& t, int row) : t_(t), row_(row) {}
  // A field name the table lacks reads as no number, the same as a null cell.
  std::optional<double> d(std::string_view name) const {
    const int f = t_.fieldIndex(name);
    return f < 0 ? std::nullopt : optNum(t_.storedValue(row_, f));
  }
  // Null and missing cells both read as an empty string, so a member cannot tell them apart.
  std::string s(std::string_view name) const {
    const int f = t_.fieldIndex(name);
    if (f < 0) return {};
    const Value& v = t_.storedValue(row_, f);
    return isNull(v) ? std::string() : trim(valueToText(v));
  }
  // Rounds to the nearest integer, with halves going away from zero: 2.5 gives 3 and -2.5 gives
  // -3. Missing, null and non-finite values give 0.
  int i(std::string_view name) const {
    const auto v = d(name);
    return v && std::isfinite(*v) ? static_cast<int>(std::llround(*v)) : 0;
  }
  // Only a stored bool counts; an integer 1 or the text "true" reads as no value.
  std::optional<bool> b(std::string_view name) const {
    const int f = t_.fieldIndex(name);
    if (f < 0) return std::nullopt;
    const Value& v = t_.storedValue(row_, f);
    if (const bool* x = std::get_if<bool>(&v)) return *x;
    return std::nullopt;
  }

 private:
  const Table& t_;
  int row_;
};

// Builds the cells of one new row, one per table field, in field order. Names the table does not
// have are ignored, so a row may carry members the table lacks.
class RowWriter {
 public:
  explicit RowWriter(const Table& t) : t_(t), values_(t.fieldCount()) {}
  // No value leaves the cell null rather than writing 0.
  void set(std::string_view name, const std::optional<double>& v) {
    if (Value* c = slot(name); c && v) *c = *v;
  }
  // An empty string leaves the cell null, which RowReader::s reads back as an empty string.
  void set(std::string_view name, const std::string& v) {
    if (Value* c = slot(name); c && !v.empty()) *c = v;
  }
  // Always writes, so an integer member of 0 is stored as 0 and never as null.
  void setInt(std::string_view name, int v) {
    if (Value* c = slot(name)) *c = static_cast<std::int64_t>(v);
  }
  void setBool(std::string_view name, const std::optional<bool>& v) {
    if (Value* c = slot(name); c && v) *c = *v;
  }
  const std::vector<Value>& values() const { return values_; }

 private:
  // Points into values_, which is sized once in the constructor and never resized, so the pointer
  // stays valid.
  Value* slot(std::string_view name) {
    const int f = t_.fieldIndex(name);
    return f >= 0 ? &values_[f] : nullptr;
  }
  const Table& t_;
  std::vector<Value> values_;  // all null to begin with
};

// A value for one cell: the number, or null.
Value numberOrNull(const std::optional<double>& v) {
  Value out;
  if (v) out = *v;
  return out;
}

// Stored rows in the order they are stored.
std::vector<int> storedOrder(const Table& t) {
  std::vector<int> idx(t.storedRowCount());
  std::iota(idx.begin(), idx.end(), 0);
  return idx;
}

// Stored rows in `num` order; rows without a number after the numbered ones.
std::vector<int> numOrder(const Table& t) {
  std::vector<int> idx = storedOrder(t);
  const int f = t.fieldIndex("num");
  if (f < 0) return idx;
  // Numbered rows come before unnumbered ones, and stable_sort keeps ties in stored order. For
  // example, stored nums 3, null, 1, 3 give the order 2, 0, 3, 1.
  std::stable_sort(idx.begin(), idx.end(), [&](int a, int b) {
    const auto na = optNum(t.storedValue(a, f)), nb = optNum(t.storedValue(b, f));
    // Two unnumbered rows compare equal, which keeps the comparison a strict weak ordering.
    if (!na || !nb) return na.has_value() && !nb.has_value();
    return *na < *nb;
  });
  return idx;
}

}  // namespace

// ---- table structures ----

Table makeProfileTable() {
  // The table and field names here are the ones eachField and the TroadDM methods look up by name.
  // If a name here differs from the lookup, that cell reads as empty and is silently left
  // unwritten.
  return Table("ADO_i",
               {text("chnOuter", 30, "里程"), real("Chainage", "连续里程"), real("Height", "高程"),
                real("R", "竖曲线半径"), real("i", "坡度"), real("slope", "坡长"), real("di"),
                real("CS"), real("CE"), real("Hc"), real("Cc"), real("ds")});
}

Table makeRoadJDTable() {
  return Table("ado_RoadJD", {integerField("num", "序"), text("jdName", 30, "交点名"),
                              real("X", "交点X"), real("Y", "交点Y"), real("R", "曲线半径"),
                              real("L1", "缓曲"), real("L2", "第二缓曲"), real("ds")});
}

Table makeRoadCalTable() {
  return Table("ado_roadcal",
               {text("jdName", 30, "交点名"), real("X", "交点X"), real("Y", "交点Y"),
                real("direction", "首切方位"), real("angle", "转角"), real("R", "曲线半径"),
                real("L1", "缓曲"), real("T", "切线长"), real("L", "曲线长"),
                real("L2", "第二缓曲"), real("T2", "第二切线长"), real("zhX"), real("zhY"),
                real("hzX"), real("hzY"), real("zhC", "ZH内链"), real("hzC", "HZ内链")});
}

// The eachField list for TelmRow leaves out Schn, Se and Side. Only chainReverse writes these
// columns, and every writeElmRows call resets them to null.
Table makeElementTable() {
  return Table("ado_elm",
               {integerField("num", "序"), text("crvname", 30, "曲线名称"),
                text("Tp", 10, "曲控点"), real("X"), real("Y"), real("b", "切线方位"),
                real("R", "半径"), real("S", "曲线长度"), text("chnOuter", 30, "里程"),
                text("linetype", 10, "线形"), text("LR", 4, "转向"), real("angle", "转角"),
                real("Schn"), real("Se"), text("Side", 2), real("Chainage", "连续里程")});
}

// RightE is the only bool column in the project, and RowReader::b reads it.
Table makeHwjdTable() {
  return Table("ADO_hwjd", {integerField("num", "序"),
                            text("JDname", 30, "交点号"),
                            real("JDX", "交点坐标X(N)"),
                            real("JDY", "交点坐标Y(E)"),
                            text("JDCOuter", 30, "交点桩号K"),
                            real("angle", "转角"),
                            real("R", "半径R"),
                            real("LS1", "缓曲Ls1"),
                            real("LS2", "缓曲Ls2"),
                            real("A1", "缓曲参数A1"),
                            real("A2", "缓曲参数A2"),
                            real("T1", "切线长T1"),
                            real("T2", "切线长T2"),
                            real("L", "曲线长L"),
                            real("BL", "夹直线长度"),
                            real("TS", "第一缓曲起点T.S."),
                            real("SC", "缓终或圆起S.C."),
                            real("CS", "第二缓曲起点C.S."),
                            real("ST", "第二缓曲终点S.T."),
                            real("JDL", "交点间距"),
                            real("azimuth", "计算方位角"),
                            real("Xa", "ZHx"),
                            real("Ya", "ZHy"),
                            real("Xb", "HYx"),
                            real("Yb", "HYy"),
                            real("AzimB", "HY方位"),
                            real("Xc", "YHx"),
                            real("Yc", "YHy"),
                            real("azimC", "YH方位"),
                            real("Xd", "HZx"),
                            real("Yd", "HZy"),
                            real("Schn", "里程"),
                            real("Se", "偏距"),
                            boolField("RightE", "左右侧"),
                            real("JDC", "交点连续桩号K")});
}

Table makeStakeTable() {
  return Table("ADO_Roadtl", {text("chainage", 30, "里程"), real("e", "偏距"), real("X"), real("Y"),
                              real("H"), real("chnIner", "连续里程"), text("memo", 100, "备注")});
}

// The chainage-break table that prepairCHNDef completes and that chainageIner and chainageOuter
// convert through.
Table makeChainBreakTable() {
  return Table("ADO_CHNdef",
               {integerField("num", "断链桩"), real("K1", "断前里程"), text("K2C", 10, "断后链名"),
                real("K2", "断后里程"), real("dk", "断链长度"), real("kin", "连续里程"),
                real("length", "后链长度")});
}

// ---- rows ----

namespace {

// The cells of each kind of row, listed once for reading and for writing: cell(name, member)
// for every member kept in the table (the row is const when it is written).
template <class R, class T>
concept rowOf = std::same_as<std::remove_const_t<R>, T>;

// Cells are matched by name, so the order of this list does not matter. A column left out of a
// list is dropped whenever its rows are read and written back.
void eachField(rowOf<TelmRow> auto& e, auto&& cell) {
  cell("num", e.num);
  cell("crvname", e.crvname);
  cell("Tp", e.Tp);
  cell("X", e.X);
  cell("Y", e.Y);
  cell("b", e.b);
  cell("R", e.R);
  cell("S", e.S);
  cell("chnOuter", e.chnOuter);
  cell("linetype", e.linetype);
  cell("LR", e.LR);
  cell("angle", e.angle);
  cell("Chainage", e.Chainage);
}

// Every column of ado_RoadJD is listed, so a read and write round trip keeps all of it.
void eachField(rowOf<TroadJDRow> auto& j, auto&& cell) {
  cell("num", j.num);
  cell("jdName", j.jdName);
  cell("X", j.X);
  cell("Y", j.Y);
  cell("R", j.R);
  cell("L1", j.L1);
  cell("L2", j.L2);
  cell("ds", j.ds);
}

// ado_roadcal has no num column, so its rows are read in stored order.
void eachField(rowOf<TroadCalRow> auto& c, auto&& cell) {
  cell("jdName", c.jdName);
  cell("X", c.X);
  cell("Y", c.Y);
  cell("direction", c.direction);
  cell("angle", c.angle);
  cell("R", c.R);
  cell("L1", c.L1);
  cell("T", c.T);
  cell("L", c.L);
  cell("L2", c.L2);
  cell("T2", c.T2);
  cell("zhX", c.zhX);
  cell("zhY", c.zhY);
  cell("hzX", c.hzX);
  cell("hzY", c.hzY);
  cell("zhC", c.zhC);
  cell("hzC", c.hzC);
}

// Lists every column of ADO_hwjd, including the computed coordinates and azimuths that
// transform_elmDef fills.
void eachField(rowOf<ThwjdRow> auto& h, auto&& cell) {
  cell("num", h.num);
  cell("JDname", h.JDname);
  cell("JDX", h.JDX);
  cell("JDY", h.JDY);
  cell("JDCOuter", h.JDCOuter);
  cell("angle", h.angle);
  cell("R", h.R);
  cell("LS1", h.LS1);
  cell("LS2", h.LS2);
  cell("A1", h.A1);
  cell("A2", h.A2);
  cell("T1", h.T1);
  cell("T2", h.T2);
  cell("L", h.L);
  cell("BL", h.BL);
  cell("TS", h.TS);
  cell("SC", h.SC);
  cell("CS", h.CS);
  cell("ST", h.ST);
  cell("JDL", h.JDL);
  cell("azimuth", h.azimuth);
  cell("Xa", h.Xa);
  cell("Ya", h.Ya);
  cell("Xb", h.Xb);
  cell("Yb", h.Yb);
  cell("AzimB", h.AzimB);
  cell("Xc", h.Xc);
  cell("Yc", h.Yc);
  cell("azimC", h.azimC);
  cell("Xd", h.Xd);
  cell("Yd", h.Yd);
  cell("Schn", h.Schn);
  cell("Se", h.Se);
  cell("RightE", h.RightE);
  cell("JDC", h.JDC);
}

// ADO_i also has no num column, so numOrder falls back to stored order for the profile.
void eachField(rowOf<TprofileRow> auto& p, auto&& cell) {
  cell("chnOuter", p.chnOuter);
  cell("Chainage", p.Chainage);
  cell("Height", p.Height);
  cell("R", p.R);
  cell("i", p.i);
  cell("slope", p.slope);
  cell("di", p.di);
  cell("CS", p.CS);
  cell("CE", p.CE);
  cell("Hc", p.Hc);
  cell("Cc", p.Cc);
  cell("ds", p.ds);
}

// The stake table is only read and written through this list in this file.
void eachField(rowOf<TstakeRow> auto& r, auto&& cell) {
  cell("chainage", r.chainage);
  cell("e", r.e);
  cell("X", r.X);
  cell("Y", r.Y);
  cell("H", r.H);
  cell("chnIner", r.chnIner);
  cell("memo", r.memo);
}

// num is an integer member, so a break without a number is read as 0 and then written back as 0.
void eachField(rowOf<TchnRow> auto& c, auto&& cell) {
  cell("num", c.num);
  cell("K1", c.K1);
  cell("K2C", c.K2C);
  cell("K2", c.K2);
  cell("dk", c.dk);
  cell("kin", c.kin);
  cell("length", c.length);
}

// Sets the members of a row from one stored row.
struct CellReader {
  // The overload is chosen by member type; a member of any other type fails to compile.
  const RowReader& r;
  void operator()(std::string_view name, int& x) const { x = r.i(name); }
  void operator()(std::string_view name, std::string& x) const { x = r.s(name); }
  void operator()(std::string_view name, std::optional<double>& x) const { x = r.d(name); }
  void operator()(std::string_view name, std::optional<bool>& x) const { x = r.b(name); }
};

// Puts the members of a row into the cells of a new stored row.
struct CellWriter {
  // Takes members by value or const reference, so eachField can run on a const row.
  RowWriter& w;
  void operator()(std::string_view name, int x) const { w.setInt(name, x); }
  void operator()(std::string_view name, const std::string& x) const { w.set(name, x); }
  void operator()(std::string_view name, const std::optional<double>& x) const { w.set(name, x); }
  void operator()(std::string_view name, const std::optional<bool>& x) const { w.setBool(name, x); }
};

// `order` holds stored row indices, and rows come out in that order.
template <class Row>
std::vector<Row> readRows(const Table& t, const std::vector<int>& order) {
  std::vector<Row> rows;
  for (int i : order) {
    const RowReader r(t, i);
    Row row;
    eachField(row, CellReader{r});
    rows.push_back(std::move(row));
  }
  return rows;
}

// Replaces the rows of the table by `rows`.
template <class Rows>
void writeRows(Table& t, const Rows& rows) {
  // The guard groups the clear and all appends. An empty `rows` leaves the table empty.
  Table::UpdateGuard guard(t);
  t.emptyTable();
  for (const auto& row : rows) {
    RowWriter w(t);
    eachField(row, CellWriter{w});
    t.appendStoredRow(w.values());
  }
}

}  // namespace

// Reads in num order but writes in vector order.
TelmRows readElmRows(const Table& t) { return readRows<TelmRow>(t, numOrder(t)); }

void writeElmRows(Table& t, const TelmRows& rows) { writeRows(t, rows); }

TroadJDRows readRoadJDRows(const Table& t) { return readRows<TroadJDRow>(t, numOrder(t)); }

void writeRoadJDRows(Table& t, const TroadJDRows& rows) { writeRows(t, rows); }

// Stored order, because the curve table has no num column to sort by.
TroadCalRows readRoadCalRows(const Table& t) { return readRows<TroadCalRow>(t, storedOrder(t)); }

void writeRoadCalRows(Table& t, const TroadCalRows& rows) { writeRows(t, rows); }

ThwjdRows readHwjdRows(const Table& t) { return readRows<ThwjdRow>(t, numOrder(t)); }

void writeHwjdRows(Table& t, const ThwjdRows& rows) { writeRows(t, rows); }

TchnRows readChnRows(const Table& t) { return readRows<TchnRow>(t, numOrder(t)); }

void writeChnRows(Table& t, const TchnRows& rows) { writeRows(t, rows); }

TprofileRows readProfileRows(const Table& t) { return readRows<TprofileRow>(t, storedOrder(t)); }

void writeProfileRows(Table& t, const TprofileRows& rows) { writeRows(t, rows); }

TstakeRows readStakeRows(const Table& t) { return readRows<TstakeRow>(t, storedOrder(t)); }

void writeStakeRows(Table& t, const TstakeRows& rows) { writeRows(t, rows); }

// The rows are read out and computed separately, so the table passed in is never changed.
std::optional<double> queryRoadHeight(const Table& ADO_i, double chainage) {
  return kvt::profileHeight(readProfileRows(ADO_i), chainage, true);
}

// ---- the data module ----

TroadDM::TroadDM()
    : ADO_i(makeProfileTable()),
      ado_RoadJD(makeRoadJDTable()),
      ado_roadcal(makeRoadCalTable()),
      ado_elm(makeElementTable()),
      ADO_hwjd(makeHwjdTable()),
      ADO_Roadtl(makeStakeTable()),
      ADO_CHNdef(makeChainBreakTable()) {}

// Each table needs at least two rows to be chosen. For example, one intersection row and five
// element rows select elements.
TroadPage TroadDM::definitionPage() const {
  if (ado_RoadJD.storedRowCount() >= 2) return TroadPage::jd;
  if (ado_elm.storedRowCount() >= 2) return TroadPage::elements;
  if (ADO_hwjd.storedRowCount() >= 2) return TroadPage::hwjd;
  return TroadPage::jd;
}

// The profile and stake tables are not read here.
TroadTables TroadDM::tables() const {
  TroadTables t;
  t.roadJD = readRoadJDRows(ado_RoadJD);
  t.roadcal = readRoadCalRows(ado_roadcal);
  t.hwjd = readHwjdRows(ADO_hwjd);
  t.elm = readElmRows(ado_elm);
  t.chn = readChnRows(ADO_CHNdef);
  return t;
}

// Every one of the five tables is replaced, including those whose rows in `t` are empty.
// importLandXml relies on this to empty the intersection tables.
void TroadDM::setTables(const TroadTables& t) {
  writeRoadJDRows(ado_RoadJD, t.roadJD);
  writeRoadCalRows(ado_roadcal, t.roadcal);
  writeHwjdRows(ADO_hwjd, t.hwjd);
  writeElmRows(ado_elm, t.elm);
  writeChnRows(ADO_CHNdef, t.chn);
}

TtransformResult TroadDM::transform_elmDef(TroadPage page) {
  TroadTables t = tables();
  // The highway table's start chainage goes through the breaks: complete them first.
  if (!t.chn.empty() && prepairCHNDef(t.chn, t.elm, newBreaksChain()))
    writeChnRows(ADO_CHNdef, t.chn);
  // Changes the rows of `t` in place; what gets written back below depends on r.ok.
  const TtransformResult r = kvt::transform_elmDef(t, page, options.ignoreDKPrix);
  // The curve table and the highway table's computed columns are written also when the
  // conversion stops, so the user sees how far it got; the element table only on success.
  if (r.ok && page != TroadPage::other) {
    // Also records the definition type and the chain's end points, which recalcElementChain and
    // newBreaksChain read later.
    writeElmRows(ado_elm, t.elm);
    CenterLineDefType = r.CenterLineDefType;
    elemented = true;
    calFirstPnt = r.calFirstPnt;
    callastPnt = r.callastPnt;
  }
  // Written on failure too, as the comment above explains.
  writeRoadCalRows(ado_roadcal, t.roadcal);
  writeHwjdRows(ADO_hwjd, t.hwjd);
  return r;
}

// The last argument is true only when the elements came from a conversion of another definition
// rather than from the element page.
TroadRun TroadDM::recalcElementChain(bool recomputeCoords, bool writeAngles) {
  TelmRows rows = readElmRows(ado_elm);
  TroadRun r = kvt::recalcElementChain(rows, recomputeCoords, writeAngles,
                                       elemented && CenterLineDefType != defElements);
  if (r.ok) {
    // Printed chainages are filled from the current breaks before the write, so they match the
    // recomputed chain.
    fillElementChnOuter(rows, readChnRows(ADO_CHNdef));
    writeElmRows(ado_elm, rows);
  }
  return r;
}

std::string TroadDM::newBreaksChain() const {
  if (CenterLineDefType == defHwjd) {
    const ThwjdRows hw = readHwjdRows(ADO_hwjd);
    // Only the first highway row counts. A typed start without a chain name falls back to
    // options.defaultDK.
    if (!hw.empty())
      if (const auto start = parsePrintedChainage(trim(hw.front().JDCOuter));
          start && !start->chain.empty())
        return start->chain;
  }
  return options.defaultDK;
}

TroadRun TroadDM::chnStack() {
  TroadRun run;
  TchnRows chn = readChnRows(ADO_CHNdef);
  TelmRows elm = readElmRows(ado_elm);
  std::string err;
  // Completes the breaks from the elements and returns the continuous chainage range.
  const auto range = prepairCHNDef(chn, elm, newBreaksChain(), &err);
  if (!range) {
    // When both tables are empty there is nothing to complete, so the run stays without an error
    // and nothing is written.
    if (!chn.empty() || !elm.empty()) run.error(err);
    return run;
  }
  inerChainageRange = *range;
  writeChnRows(ADO_CHNdef, chn);
  // Profile: printed -> continuous, the chain name required.
  const int fOuter = ADO_i.fieldIndex("chnOuter"), fChn = ADO_i.fieldIndex("Chainage");
  // Works on the table cells directly, so the other profile columns are left untouched. ignorCap
  // is false here, so chain names must match regardless of the options.
  if (fOuter >= 0 && fChn >= 0) {
    Table::UpdateGuard guard(ADO_i);
    for (int i = 0; i < ADO_i.storedRowCount(); ++i) {
      const std::string t = trim(valueToText(ADO_i.storedValue(i, fOuter)));
      if (t.empty()) continue;
      const auto c = kvt::chainageIner(chn, t, false);
      // A chainage that cannot be converted clears the cell and adds a note, but does not fail the
      // run.
      ADO_i.setStoredValue(i, fChn, numberOrNull(c));
      if (!c) run.runInfo.push_back("纵坡表里程 " + t + " 不在断链表的任何一链内");
    }
  }
  fillElementChnOuter(elm, chn);
  writeElmRows(ado_elm, elm);
  return run;
}

// Each call reads the break rows afresh, so edits to the table take effect immediately.
std::optional<double> TroadDM::chainageIner(std::string_view text, bool ignorCap) const {
  return kvt::chainageIner(readChnRows(ADO_CHNdef), text, ignorCap);
}

std::optional<std::string> TroadDM::chainageOuter(double chainage) const {
  return kvt::chainageOuter(readChnRows(ADO_CHNdef), chainage);
}

// For the profile, the range runs from the first row's Chainage to the last row's Chainage plus
// its slope length. For example, 100 to 900 with a slope of 250 gives 1150, so 1150 returns 0 and
// 1150.1 returns 1. A missing value counts as 0.
int TroadDM::chnValid(double chainage, bool plane) const {
  if (plane) return kvt::chnValid(readElmRows(ado_elm), chainage);
  // The profile: its first grade point to the end of its last grade.
  const std::vector<int> order = numOrder(ADO_i);
  const int fc = ADO_i.fieldIndex("Chainage"), fs = ADO_i.fieldIndex("slope");
  // An empty profile, or one without a Chainage column, reads every chainage as before the start.
  if (order.empty() || fc < 0) return -1;
  const double c0 = optNum(ADO_i.storedValue(order.front(), fc)).value_or(0.0);
  const double c1 = optNum(ADO_i.storedValue(order.back(), fc)).value_or(0.0) +
                    (fs >= 0 ? optNum(ADO_i.storedValue(order.back(), fs)).value_or(0.0) : 0.0);
  if (chainage < c0) return -1;
  if (chainage > c1) return 1;
  return 0;
}

std::optional<tPointBear> TroadDM::chainPoint(double chainage, double e, double theta) const {
  return kvt::chainPoint(readElmRows(ado_elm), chainage, e, theta);
}

std::optional<Tstation> TroadDM::chainReverse(const coor_2& p) {
  // The same order readElmRows uses, so scratch[k] belongs to stored row order[k].
  const std::vector<int> order = numOrder(ado_elm);
  TelmRows rows = readElmRows(ado_elm);
  std::vector<TreverseScratch> scratch;
  const auto r = kvt::chainReverse(rows, p, &scratch);
  const int fS = ado_elm.fieldIndex("Schn"), fE = ado_elm.fieldIndex("Se"),
            fD = ado_elm.fieldIndex("Side");
  if (fS >= 0 && fE >= 0 && fD >= 0) {
    Table::UpdateGuard guard(ado_elm);
    // Stops at the shorter of the two lists; rows beyond it keep their old scratch values.
    for (std::size_t k = 0; k < order.size() && k < scratch.size(); ++k) {
      const TreverseScratch& s = scratch[k];
      // A missing Schn is stored as -1, a missing Se as null, and an empty Side as null.
      ado_elm.setStoredValue(order[k], fS, numberOrNull(s.Schn ? s.Schn : -1.0));
      ado_elm.setStoredValue(order[k], fE, numberOrNull(s.Se));
      Value side;
      if (!s.Side.empty()) side = s.Side;
      ado_elm.setStoredValue(order[k], fD, side);
    }
  }
  return r;
}

std::vector<std::string> TroadDM::elem2Txt() const { return kvt::elem2Txt(readElmRows(ado_elm)); }

TroadRun TroadDM::calcProfile() {
  TroadRun run;
  TprofileRows rows = readProfileRows(ADO_i);
  TchnRows chn = readChnRows(ADO_CHNdef);
  // Fails only when there are breaks and they cannot be completed.
  if (!chn.empty() && !prepairCHNDef(chn, readElmRows(ado_elm), newBreaksChain())) {
    run.error("断链表不完整，不能换算纵坡表的里程");
    return run;
  }
  // Rows with a blank printed chainage keep the Chainage they already have.
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const std::string t = trim(rows[k].chnOuter);
    if (t.empty()) continue;
    const auto c = kvt::chainageIner(chn, t, options.ignoreDKPrix);
    if (!c) {
      // The message gives a 1-based row number, and the first failing row stops the run.
      run.error("纵坡表第 " + std::to_string(k + 1) + " 行里程 " + t + " 不在断链表的任何一链内");
      return run;
    }
    rows[k].Chainage = *c;
  }
  // Vertical curves are computed on the rows; the table is written only when the whole profile
  // computes.
  const TroadRun r = kvt::calcProfile(rows);
  if (r.ok) writeProfileRows(ADO_i, rows);
  return r;
}

std::optional<double> TroadDM::profileHeight(bool recompute, double chainage) const {
  return kvt::profileHeight(readProfileRows(ADO_i), chainage, recompute);
}

namespace {

// LandXML writes an infinite radius as "INF" (upper case, as the format has it); any other
// number that is not finite (number formatting writes them in lower case) refuses the file.
void refuseNonFiniteLandXml(std::string_view text, const std::string& path) {
  // Scans line by line, counting lines from 1 for the message.
  std::size_t lineStart = 0;
  int line = 1;
  while (lineStart < text.size()) {
    std::size_t lineEnd = text.find('\n', lineStart);
    if (lineEnd == std::string_view::npos) lineEnd = text.size();
    std::string_view rest = text.substr(lineStart, lineEnd - lineStart);
    // Every non-finite word on the line is checked in turn. For example, "INF inf" skips INF and
    // then throws on inf.
    for (std::string_view word = findNonFiniteWord(rest); !word.empty();
         word = findNonFiniteWord(rest)) {
      if (word != "INF")
        throw std::runtime_error(path + ":" + fmtNum(1, 0, line) + ": 数值不是有限数（" +
                                 std::string(word) + "），文件没有写入");
      // Skips past the accepted word: its offset within rest plus its length.
      rest.remove_prefix(static_cast<std::size_t>(word.data() - rest.data()) + word.size());
    }
    // When the last line has no newline, lineStart becomes size + 1 and the loop ends.
    lineStart = lineEnd + 1;
    ++line;
  }
}

}  // namespace

TroadRun TroadDM::exportLandXml(const std::string& path, const std::string& name,
                                const TlandXmlStamp& stamp) const {
  TroadRun run;
  std::string text, error;
  const TroadGeometry g = geometry();
  if (!landXmlText(g.elm, g.chn, g.profile, name, text, error, stamp)) {
    run.error(error);
    return run;
  }
  // Checked before writing, so a refused text never reaches the file.
  refuseNonFiniteLandXml(text, path);
  writeFileReplacing(path, text);
  return run;
}

TroadRun TroadDM::importLandXml(const std::string& path) {
  TroadRun run;
  std::string bytes;
  try {
    // Files over 256 << 20 bytes (256 MiB) are not read, and any read exception becomes the report
    // line.
    bytes = readFileBytes(path, std::size_t{256} << 20);
  } catch (const std::exception& e) {
    run.error(std::string("不能读取 LandXML 文件: ") + e.what());
    return run;
  }
  const TlandXmlRoad x = readLandXml(bytes, path);
  run.runInfo = x.runInfo;
  if (!x.ok) {
    run.ok = false;
    return run;
  }
  // Snapshots the five definition tables, the profile and the two state members, so a failed
  // import can put them back. The stake table and the options are not touched.
  const TroadTables before = tables();
  const TprofileRows profileBefore = readProfileRows(ADO_i);
  const int defBefore = CenterLineDefType;
  const bool elementedBefore = elemented;
  auto restore = [&] {
    setTables(before);
    writeProfileRows(ADO_i, profileBefore);
    CenterLineDefType = defBefore;
    elemented = elementedBefore;
  };
  // Only the elements and breaks are set, so the intersection, curve and highway tables are
  // emptied by setTables.
  TroadTables t;
  t.elm = x.elm;
  t.chn = x.chn;
  setTables(t);
  writeProfileRows(ADO_i, x.profile);
  const TtransformResult tr = transform_elmDef(TroadPage::elements);
  for (const std::string& l : tr.runInfo) run.runInfo.push_back(l);
  TroadRun c;
  // Each step runs only after the previous one succeeded, and every step's report lines are kept.
  if (tr.ok) c = chnStack();
  for (const std::string& l : c.runInfo) run.runInfo.push_back(l);
  TroadRun p;
  if (tr.ok && c.ok && !x.profile.empty()) p = calcProfile();
  for (const std::string& l : p.runInfo) run.runInfo.push_back(l);
  // Any failed step puts back all of the snapshot before reporting.
  if (!tr.ok || !c.ok || !p.ok) {
    restore();
    run.error(path + ": 导入的线路不能计算，原有数据未改变");
    return run;
  }
  // The chain is recomputed from its first point: the file's own start points must agree.
  const TelmRows rows = readElmRows(ado_elm);
  // Compares each file start point with the recomputed element start. A gap over 1 mm, or a NaN,
  // adds a note without failing the import; for example 0.0015 is reported.
  for (std::size_t i = 0; i < x.fileStarts.size() && i < rows.size(); ++i) {
    const double d = pointDist(x.fileStarts[i], {rows[i].X.value_or(0), rows[i].Y.value_or(0)});
    if (!(d <= 0.001))
      run.runInfo.push_back(path + ": 第 " + std::to_string(i + 1) + " 个线元的起点与文件相差 " +
                            fmtNum(24, 4, d) + " m");
  }
  return run;
}

TroadGeometry TroadDM::geometry() const {
  TroadGeometry g;
  g.elm = readElmRows(ado_elm);
  g.chn = readChnRows(ADO_CHNdef);
  g.profile = readProfileRows(ADO_i);
  // A profile that does not compute is dropped, so stake computations get no heights rather than
  // wrong ones.
  if (!kvt::calcProfile(g.profile).ok) g.profile.clear();
  return g;
}

// Only a dot after the last slash or backslash counts as an extension. "x.txt" gives "x.rd", while
// "a.b/road" gets ".rd" appended only when mayAddExtension allows it.
std::string withExtension(const std::string& path, const std::string& ext) {
  const auto slash = path.find_last_of("/\\");
  const auto dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return mayAddExtension(path) ? path + ext : path;
  return path.substr(0, dot) + ext;
}

// Saves the scratch columns Schn, Se and Side as they currently stand.
std::string TroadDM::saveElem(const std::string& path) const {
  const std::string p = withExtension(path, ".elm");
  saveTableFile(ado_elm, p);
  return p;
}

std::string TroadDM::saveSlope(const std::string& path) const {
  const std::string p = withExtension(path, ".i");
  saveTableFile(ADO_i, p);
  return p;
}

std::string TroadDM::saveProject(const std::string& path) {
  const std::string p = roadProjectPath(path);
  // ado_roadcal is not in the list, so it is recomputed on open rather than stored.
  kvt::saveProject(p, {{&ADO_i, nullptr},
                       {&ado_RoadJD, nullptr},
                       {&ado_elm, nullptr},
                       {&ADO_hwjd, nullptr},
                       {&ADO_Roadtl, nullptr},
                       {&ADO_CHNdef, nullptr}});
  return p;
}

TroadRun TroadDM::openProject(const std::string& path) {
  kvt::openProject(path, {{&ADO_i, nullptr},
                          {&ado_RoadJD, nullptr},
                          {&ado_elm, nullptr},
                          {&ADO_hwjd, nullptr},
                          {&ADO_Roadtl, nullptr},
                          {&ADO_CHNdef, nullptr}});
  TroadRun run;
  // Cleared before the conversion, which sets it again only on success.
  elemented = false;
  const TtransformResult t = transform_elmDef(definitionPage());
  run.runInfo = t.runInfo;
  run.ok = t.ok;
  // chnStack runs even when the conversion failed, and its result is combined into run.ok.
  const TroadRun c = chnStack();
  for (const std::string& l : c.runInfo) run.runInfo.push_back(l);
  run.ok = run.ok && c.ok;
  // The profile is computed as it was stored; a profile that does not compute gives no
  // heights and says why, without failing the open.
  if (ADO_i.storedRowCount() > 0) {
    // A profile failure adds report lines but never changes run.ok.
    const TroadRun p = calcProfile();
    for (const std::string& l : p.runInfo) run.runInfo.push_back(l);
  }
  return run;
}

}  // namespace kvt
