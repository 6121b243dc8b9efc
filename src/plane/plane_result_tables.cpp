/*
 * Builds the result tables of a plane adjustment and fills them from row records. Each make
 * function fixes a table's name and fields. Each fill function empties its table, then appends and
 * posts one row per record, storing numbers through rounded so that a cell holds what fmtNum
 * prints. The point, direction and distance-azimuth fills also set the width of their name
 * columns. The direction and distance-azimuth tables end with the shared statistics fields, which
 * fillObsStatColumns writes afterwards from one TobsStats listing the direction rows first.
 */
#include "plane/plane_result_tables.h"

#include <cmath>

#include "foundations/numtext.h"

namespace kvt {

namespace {

// A value as fmtNum(w, d) shows it; NaN stays null.
Value rounded(int w, int d, double v) {
  // NaN and infinities give a null Value, so a missing result shows as an empty cell.
  if (!std::isfinite(v)) return Value{};
  double r = 0.0;
  // The value is round-tripped through fmtNum text so the stored number equals the printed one;
  // for example, 3.14159 at (10, 2) is stored as 3.14. Text that does not parse back gives null.
  if (!tryTxtToFloat(fmtNum(w, d, v), r)) return Value{};
  return r;
}

void setNameWidth(Table& t, const char* field, int width) {
  // A table without this field is left unchanged, since fieldIndex is then negative.
  const int i = t.fieldIndex(field);
  if (i >= 0) t.setFieldWidth(i, width);
}

}  // namespace

Table makePointResultTable() {
  return Table("ADO_point",
               {stringField("name", 40, "点名"), realField("X", "X(m)"), realField("Y", "Y(m)"),
                realField("Mx", "X误差(mm)"), realField("My", "Y误差(mm)"),
                realField("Mp", "点位误差(mm)"), realField("E", "长半轴E(mm)"),
                realField("F", "短半轴F(mm)"), realField("T", "长轴方位(d.ms)")});
}

// Both observation tables append exactly these fields in this order, and fillObsStatColumns looks
// them up by these names.
std::vector<Field> obsStatResultFields() {
  return {realField("r", "多余观测分量"),     realField("w", "w检验"),
          realField("tau", "τ检验"),          realField("mdb", "MDB"),
          realField("ext", "外部可靠性(mm)"), stringField("flag", 16, "统计检验")};
}

// Tells the statistics columns apart from a table's own fields by name.
bool isObsStatResultField(const std::string& name) {
  for (const Field& f : obsStatResultFields())
    if (f.name == name) return true;
  return false;
}

Table makeDirectionResultTable() {
  std::vector<Field> f{stringField("station", 40, "测站"),
                       stringField("aim", 40, "照准点"),
                       realField("L", "方向观测值(d.ms)"),
                       realField("ML", "方向误差(\")"),
                       realField("PL", "权"),
                       realField("VL", "改正数(\")"),
                       realField("Value", "方向平差值(d.ms)"),
                       realField("accurace", "平差值中误差(\")")};
  // The statistics columns follow the eight direction fields.
  for (Field& s : obsStatResultFields()) f.push_back(std::move(s));
  return Table("ADO_Direction", std::move(f));
}

Table makeDistAzimResultTable() {
  // A row is a distance (m, errors in mm) or an azimuth (d.ms, errors in seconds).
  std::vector<Field> f{stringField("this", 40, "测站"),
                       stringField("that", 40, "照准点"),
                       realField("distance", "距离观测值(m)"),
                       realField("azimuth", "方位观测值(d.ms)"),
                       realField("Ms", "观测误差(mm/\")"),
                       realField("Ps", "权"),
                       realField("Vs", "改正数(mm/\")"),
                       realField("Value", "平差值(m/d.ms)"),
                       realField("accuracy", "平差值中误差(mm/\")"),
                       realField("Relative_accuracy", "相对精度(1/K)")};
  // Distances and azimuths share one table and therefore one set of statistics columns after their
  // own ten fields.
  for (Field& s : obsStatResultFields()) f.push_back(std::move(s));
  return Table("ADO_distazim", std::move(f));
}

void fillObsStatColumns(Table& directions, Table& distazim, const TobsStats& s) {
  const std::size_t nL = static_cast<std::size_t>(directions.storedRowCount());
  const std::size_t nS = static_cast<std::size_t>(distazim.storedRowCount());
  // If the statistics do not match the stored rows of both tables together, nothing is written, so
  // values never land in the wrong rows. With 12 directions and 5 distance-azimuth rows, 17
  // observations are needed, and observation 13 goes to distazim row 1.
  if (s.obs.size() != nL + nS) return;
  for (std::size_t i = 0; i < s.obs.size(); ++i) {
    Table& t = i < nL ? directions : distazim;
    const int row = static_cast<int>(i < nL ? i : i - nL);
    const TobsStat& o = s.obs[i];
    auto put = [&](const char* field, Value v) {
      const int f = t.fieldIndex(field);
      if (f >= 0) t.setStoredValue(row, f, std::move(v));
    };
    put("r", rounded(10, 3, o.r));
    // For an uncontrolled observation only the redundancy share and the flag are written.
    if (!o.uncontrolled) {
      put("w", rounded(10, 2, o.w));
      // τ is written only when a finite critical value exists.
      if (std::isfinite(s.tauCritical)) put("tau", rounded(10, 2, o.tau));
      put("mdb", rounded(10, 2, o.mdb));
      put("ext", rounded(10, 2, o.ext));
    }
    put("flag", obsFlagText(o));
  }
}

// Mk is an integer field holding K of the relative accuracy 1/K.
Table makeRelativeTable() {
  return Table("ADO_DA", {stringField("station", 40, "起点"), stringField("target", 40, "终点"),
                          realField("distance", "距离(m)"), realField("MS", "距离误差(mm)"),
                          integerField("Mk", "相对精度(1/K)"), realField("Azimuth", "方位(d.ms)"),
                          realField("Ma", "方位误差(\")"), realField("ppm", "相对误差(ppm)")});
}

Table makeFreeTable() {
  return Table(
      "ADO_free",
      {stringField("name", 40, "点名"), boolField("pf", "拟稳点"), realField("xd", "原X(m)"),
       realField("yd", "原Y(m)"), realField("xf", "新X(m)"), realField("yf", "新Y(m)"),
       realField("x", "变换后X(m)"), realField("y", "变换后Y(m)"), realField("dx", "dx(mm)"),
       realField("dy", "dy(mm)"), realField("T", "纵向差(mm)"), realField("N", "横向差(mm)")});
}

Table makeCp3Table() {
  return Table("ADO_Cp3", {integerField("num", "序"), stringField("pntname", 40, "点名"),
                           realField("dx", "dx(mm)"), realField("dy", "dy(mm)"),
                           realField("dp", "dp(mm)"), boolField("cx", "合限")});
}

// The field names are the captions themselves. Station names are 16 wide and the pass/fail columns
// 2 wide.
Table makeDistAngleTable() {
  return Table(
      "FDMemTableDistAngle",
      {stringField("测站", 16), stringField("方向点", 16), realField("测量距离"),
       realField("测量方向", "测量方向(dms)"), realField("原测距离"), realField("原测方向"),
       realField("距离较差"), realField("角度较差"), realField("距离限差"), realField("角度限差"),
       stringField("距离合限", 2), stringField("角度合限", 2)});
}

void fillPointTable(Table& t, const std::vector<planePointRow>& rows, int nameWidth) {
  t.emptyTable();
  setNameWidth(t, "name", nameWidth);
  for (const auto& r : rows) {
    t.append();
    t.setValue("name", r.name);
    t.setValue("X", rounded(10, 4, r.X));
    t.setValue("Y", rounded(10, 4, r.Y));
    // A known point gets only its name and coordinates. The error and ellipse columns are filled
    // only for unknown points.
    if (r.unknown) {
      t.setValue("Mx", rounded(10, 2, r.Mx));
      t.setValue("My", rounded(10, 2, r.My));
      t.setValue("Mp", rounded(10, 2, r.Mp));
      t.setValue("E", rounded(10, 2, r.E));
      t.setValue("F", rounded(10, 2, r.F));
      t.setValue("T", rounded(10, 4, r.T));
    }
    t.post();
  }
}

void fillDirectionTable(Table& t, const std::vector<planeDirectionRow>& rows, int nameWidth) {
  t.emptyTable();
  setNameWidth(t, "station", nameWidth);
  setNameWidth(t, "aim", nameWidth);
  for (const auto& r : rows) {
    t.append();
    t.setValue("station", r.station);
    t.setValue("aim", r.aim);
    t.setValue("L", rounded(10, 6, r.L));
    t.setValue("ML", rounded(10, 2, r.ML));
    t.setValue("PL", rounded(10, 2, r.PL));
    t.setValue("VL", rounded(10, 2, r.VL));
    t.setValue("Value", rounded(10, 6, r.Value));
    t.setValue("accurace", rounded(4, 2, r.accurace));
    t.post();
  }
}

void fillDistAzimTable(Table& t, const std::vector<planeDistAzimRow>& rows, int nameWidth) {
  t.emptyTable();
  setNameWidth(t, "this", nameWidth);
  setNameWidth(t, "that", nameWidth);
  for (const auto& r : rows) {
    t.append();
    t.setValue("this", r.this_);
    t.setValue("that", r.that);
    // An azimuth row leaves the distance and relative-accuracy columns empty, and a distance row
    // leaves the azimuth column empty.
    if (r.isAzimuth) {
      t.setValue("azimuth", rounded(10, 6, r.azimuth));
      t.setValue("Ms", rounded(10, 2, r.Ms));
      t.setValue("Ps", rounded(10, 2, r.Ps));
      t.setValue("Vs", rounded(10, 2, r.Vs));
      t.setValue("Value", rounded(10, 6, r.Value));
      t.setValue("accuracy", rounded(10, 2, r.accuracy));
    } else {
      t.setValue("distance", rounded(10, 4, r.distance));
      t.setValue("Ms", rounded(10, 2, r.Ms));
      // A distance weight keeps ten decimals, where an azimuth weight keeps two.
      t.setValue("Ps", rounded(10, 10, r.Ps));
      t.setValue("Vs", rounded(10, 2, r.Vs));
      t.setValue("Value", rounded(10, 4, r.Value));
      t.setValue("accuracy", rounded(10, 2, r.accuracy));
      // The relative accuracy is stored as given, without rounding.
      t.setValue("Relative_accuracy", r.Relative_accuracy);
    }
    t.post();
  }
}

void fillRelativeTable(Table& t, const std::vector<planeDARow>& rows) {
  t.emptyTable();
  for (const auto& r : rows) {
    t.append();
    t.setValue("station", r.station);
    t.setValue("target", r.target);
    // A row that was not computed keeps only its two point names.
    if (r.computed) {
      t.setValue("distance", rounded(10, 4, r.distance));
      t.setValue("Azimuth", rounded(10, 6, r.Azimuth));
      t.setValue("MS", rounded(10, 2, r.MS));
      // The count is stored as a 64-bit integer to match the integer field Mk.
      t.setValue("Mk", static_cast<std::int64_t>(r.Mk));
      t.setValue("Ma", rounded(10, 2, r.Ma));
      // A ppm of exactly zero leaves its cell empty.
      if (r.ppm != 0.0) t.setValue("ppm", r.ppm);
    }
    t.post();
  }
}

void fillFreeTable(Table& t, const std::vector<freeRow>& rows) {
  t.emptyTable();
  for (const auto& r : rows) {
    t.append();
    t.setValue("name", r.name);
    t.setValue("pf", r.pf);
    // Coordinates use width 14 with 4 decimals, and the mm differences below use width 12 with 2.
    t.setValue("xd", rounded(14, 4, r.xd));
    t.setValue("yd", rounded(14, 4, r.yd));
    t.setValue("xf", rounded(14, 4, r.xf));
    t.setValue("yf", rounded(14, 4, r.yf));
    t.setValue("x", rounded(14, 4, r.x));
    t.setValue("y", rounded(14, 4, r.y));
    t.setValue("dx", rounded(12, 2, r.dx));
    t.setValue("dy", rounded(12, 2, r.dy));
    t.setValue("T", rounded(12, 2, r.T));
    t.setValue("N", rounded(12, 2, r.N));
    t.post();
  }
}

void fillCp3Table(Table& t, const std::vector<cp3Row>& rows) {
  t.emptyTable();
  for (const auto& r : rows) {
    t.append();
    // The sequence number is stored as a 64-bit integer for its integer field.
    t.setValue("num", static_cast<std::int64_t>(r.num));
    t.setValue("pntname", r.pntname);
    t.setValue("dx", rounded(12, 2, r.dx));
    t.setValue("dy", rounded(12, 2, r.dy));
    t.setValue("dp", rounded(12, 2, r.dp));
    t.setValue("cx", r.cx);
    t.post();
  }
}

void fillDistAngleTable(Table& t, const std::vector<distAngleRow>& rows) {
  t.emptyTable();
  for (const auto& r : rows) {
    t.append();
    if (r.station.empty() && r.target.empty()) {  // a blank row between two stations
      t.post();
      continue;
    }
    t.setValue("测站", r.station);
    t.setValue("方向点", r.target);
    // The measured values are stored as given, without rounding.
    t.setValue("测量距离", r.measuredDistance);
    t.setValue("测量方向", r.measuredDirection);
    // Without a known record the comparison, limit and pass columns stay empty and only the
    // measurement appears.
    if (r.hasKnown) {
      t.setValue("原测距离", rounded(12, 4, r.knownDistance));
      t.setValue("原测方向", rounded(12, 6, r.knownDirection));
      t.setValue("距离较差", rounded(12, 1, r.distanceDiff));
      t.setValue("角度较差", rounded(4, 1, r.angleDiff));
      t.setValue("距离限差", rounded(12, 1, r.distanceLimit));
      t.setValue("角度限差", rounded(12, 1, r.angleLimit));
      t.setValue("距离合限", r.distanceOk);
      t.setValue("角度合限", r.angleOk);
    }
    t.post();
  }
}

}  // namespace kvt
