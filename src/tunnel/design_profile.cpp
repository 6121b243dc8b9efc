/*
 * Builds, edits and stores the design cross-section. Rows of P, L, DL, R and TR elements are
 * sorted by num, then buildDesignSection chains them: each row's start (H_, S_) becomes the end of
 * the row before it, and the derived values (DL ends, R radii, TR centres) are filled in. The
 * first row carries the shift applied to the whole section. mirrorDesignSection and surveyToDesign
 * produce rows that go through the same build. Rows travel to and from tables and
 * "num,type,H,S,R,a" text, and findDesignSection picks the section file that applies at a chainage
 * from an ADO_g range table.
 */
#include "tunnel/design_profile.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>

#include "foundations/angles.h"
#include "foundations/fields.h"
#include "foundations/numtext.h"

namespace kvt {

namespace {

// Changes only a–z, so any other bytes, including multibyte text, pass through unchanged.
std::string upperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace

bool isAbsoluteName(const std::string& name) {
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
    return true;
  return !name.empty() && (name[0] == '/' || name[0] == '\\');
}

TdesignType designTypeOf(const std::string& text) {
  // The comparison is on exactly the first two characters after trimming and upper-casing, e.g. "
  // dl3 " → "DL" → DL and "tr" → TR.
  const std::string t = upperAscii(trim(text)).substr(0, 2);
  if (t == "P") return TdesignType::P;
  if (t == "L") return TdesignType::L;
  if (t == "DL") return TdesignType::DL;
  if (t == "R") return TdesignType::R;
  if (t == "TR") return TdesignType::TR;
  return TdesignType::none;
}

std::string nextDesignType(const std::string& text) {
  switch (designTypeOf(text)) {
    case TdesignType::L: return "DL";
    case TdesignType::DL: return "R";
    case TdesignType::R: return "TR";
    case TdesignType::TR: return "P";
    case TdesignType::P:
    case TdesignType::none: break;
  }
  return "L";
}

bool isArc(TdesignType t) { return t == TdesignType::R || t == TdesignType::TR; }

double sectionAzimuth(const TsecPoint& a, const TsecPoint& b) {
  // H takes the x role and S the y role, so atan2(dS, dH) measures from the upward vertical
  // clockwise towards +S; b directly right of a gives π/2.
  const double dH = b.H - a.H, dS = b.S - a.S;
  if (dH == 0.0 && dS == 0.0) return 0.0;
  double az = std::atan2(dS, dH);
  if (az < 0) az += 2 * std::numbers::pi;
  return az;
}

double sectionDistance(const TsecPoint& a, const TsecPoint& b) {
  return std::hypot(b.H - a.H, b.S - a.S);
}

TsecPoint elementEnd(const TdesignRow& row) {
  if (!isArc(row.kind())) return {row.H, row.S};
  const TsecPoint c{row.H, row.S};
  // For an arc, (H, S) is the centre and (H_, S_) the start, so the end lies on the circle at the
  // start's azimuth plus the sweep. Example: centre (0, 0), start (H 5, S 0), sweep 90° gives θ =
  // π/2 and end (H 0, S 5).
  const double theta = sectionAzimuth(c, {row.H_, row.S_}) + dms2rad(row.a);
  return {row.H + row.R * std::cos(theta), row.S + row.R * std::sin(theta)};
}

void sortDesignRows(TdesignRows& rows) {
  // Stable, so rows with equal num keep their relative order, which buildDesignSection then uses
  // as the chaining order.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const TdesignRow& a, const TdesignRow& b) { return a.num < b.num; });
}

void shiftDesignSection(TdesignRows& rows, bool replace, double dS, double dH) {
  if (rows.empty()) return;
  sortDesignRows(rows);
  if (replace) {
    // rows[0].R and .a hold the height and offset shift recorded last; subtracting them returns
    // every point to the unshifted section before the new shift is applied.
    const double oldH = rows[0].R, oldS = rows[0].a;
    for (TdesignRow& r : rows) {
      r.S -= oldS;
      r.H -= oldH;
      r.S_ -= oldS;
      r.H_ -= oldH;
    }
    rows[0].R = 0.0;
    rows[0].a = 0.0;
  }
  // Arc centres, DL end points and all start points move together, so the chained geometry stays
  // consistent without a rebuild.
  for (TdesignRow& r : rows) {
    r.S += dS;
    r.H += dH;
    r.S_ += dS;
    r.H_ += dH;
  }
  // The recorded shift is the latest (dS, dH), not a running total: without replace, shifting by 1
  // then by 2 moves the points by 3 but records 2. With replace, a recorded dH of 2 and a new dH
  // of 5 move the points by +3 and record 5.
  rows[0].R = dH;
  rows[0].a = dS;
}

void buildDesignSection(TdesignRows& rows, double elevation) {
  sortDesignRows(rows);
  // replace with dS 0 places the section so that its recorded height shift equals the elevation,
  // whatever shift it had before.
  if (elevation < kNoElevation) shiftDesignSection(rows, true, 0.0, elevation);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    TdesignRow& r = rows[i];
    // P rows keep their own point and their hasStart flag; the row after a P starts from the P
    // point, because elementEnd returns (H, S) for it.
    if (r.kind() == TdesignType::P) continue;
    // The first row has nothing to start from. A row of unknown type is left unchained, but
    // elementEnd still treats it as a straight ending at its (H, S) for the row after it.
    if (i == 0 || r.kind() == TdesignType::none) {
      r.hasStart = false;
      continue;
    }
    // The previous row was already finished in this loop, so its end is final (for an arc, from
    // its just-set start and its sweep); this is why the rows must be in order.
    const TsecPoint start = elementEnd(rows[i - 1]);
    r.H_ = start.H;
    r.S_ = start.S;
    r.hasStart = true;
    switch (r.kind()) {
      case TdesignType::DL:
        // DL stores increments, R as dS and a as dH: start (H 2, S 1) with R 3 and a −1 gives end
        // (H 1, S 4).
        r.S = r.S_ + r.R;
        r.H = r.H_ + r.a;
        break;
      // The given centre is kept and the radius is whatever distance reaches the start, so the arc
      // always passes through the start.
      case TdesignType::R: r.R = sectionDistance({r.H, r.S}, start); break;
      case TdesignType::TR: {
        const TdesignRow& p = rows[i - 1];
        // For a previous arc, φ is the azimuth from its centre to its end. The new centre lies on
        // that radius, R back from the joint, so both arcs share the tangent there. Example:
        // previous centre (0, 0), start (H 5, S 0), sweep 90° gives φ = π/2 and joint (H 0, S 5);
        // a TR with R 2 gets centre (H 0, S 3).
        const double phi = sectionAzimuth({p.H, p.S}, {p.H_, p.S_}) + dms2rad(p.a);
        r.H = r.H_ - r.R * std::cos(phi);
        r.S = r.S_ - r.R * std::sin(phi);
        break;
      }
      default: break;
    }
  }
}

TdesignRows mirrorDesignSection(TdesignRows half) {
  buildDesignSection(half, kNoElevation);
  if (half.empty()) return half;
  // The axis is the S of the half's first row, its starting P; mirror reflects an offset across
  // it.
  const double s0 = half.front().S;
  auto mirror = [s0](double s) { return 2 * s0 - s; };
  const TsecPoint end = elementEnd(half.back());
  int digits = 1;
  // step is the power of ten just above the last number's digits: last num 7 gives 10, 42 gives
  // 100. The copied right half is renumbered by adding it.
  for (int n = std::abs(half.back().num); n >= 10; n /= 10) ++digits;
  int step = 1;
  for (int k = 0; k < digits; ++k) step *= 10;
  TdesignRows left;
  // The left half starts at the mirror of the half's end and runs back towards the axis.
  TdesignRow p;
  p.num = 1;
  p.type = "P";
  p.H = end.H;
  p.S = mirror(end.S);
  left.push_back(p);
  // Walks the half from its last row down to row 1, so each mirrored element ends where the
  // original one starts. Reflection and reversed travel both flip the turning sense, so an arc
  // keeps its sweep a, and a TR becomes an R around its computed centre. A P row is mirrored like
  // a straight and then ends the walk.
  for (std::size_t i = half.size(); i-- > 1;) {
    const TdesignRow& r = half[i];
    TdesignRow m;
    m.num = static_cast<int>(left.size()) + 1;
    if (isArc(r.kind())) {
      m.type = "R";
      m.H = r.H;
      m.S = mirror(r.S);
      m.R = r.R;
      m.a = r.a;
    } else {
      m.type = "L";
      // A straight ends at the original row's start, which buildDesignSection computed above.
      m.H = r.H_;
      m.S = mirror(r.S_);
    }
    left.push_back(m);
    if (r.kind() == TdesignType::P) break;
  }
  // Row 0, the P on the axis, is not copied, because the left half already ends there. Example: a
  // half numbered 1–7 gives left rows 1–7 and right rows 12–17.
  for (std::size_t i = 1; i < half.size(); ++i) {
    TdesignRow r = half[i];
    r.num += step;
    left.push_back(r);
  }
  buildDesignSection(left, kNoElevation);
  return left;
}

TdesignRows surveyToDesign(const std::vector<TsecPoint>& points) {
  TdesignRows rows;
  for (std::size_t i = 0; i < points.size(); ++i) {
    TdesignRow r;
    r.num = static_cast<int>(i) + 1;
    // The first point becomes a P and every later point an L, so the design follows the measured
    // polyline point by point.
    r.type = i == 0 ? "P" : "L";
    r.H = points[i].H;
    r.S = points[i].S;
    rows.push_back(r);
  }
  buildDesignSection(rows, kNoElevation);
  return rows;
}

Table makeDesignTable(const std::string& name) {
  return Table(
      name, {integerField("num", "序"), stringField("type", 4, "类型"), realField("H"),
             realField("S"), realField("R"), realField("a", "α"), realField("H_"), realField("S_"),
             realField("T1"), realField("T2"), realField("Z1"), realField("Z2")});
}

TdesignRows readDesignRows(const Table& t) {
  TdesignRows rows;
  const int fNum = t.fieldIndex("num"), fType = t.fieldIndex("type"), fH = t.fieldIndex("H"),
            fS = t.fieldIndex("S"), fR = t.fieldIndex("R"), fA = t.fieldIndex("a"),
            fH_ = t.fieldIndex("H_"), fS_ = t.fieldIndex("S_");
  // A missing column or an unparsable value reads as 0; num goes through double and then int.
  auto num = [&](int row, int f) -> double {
    if (f < 0) return 0.0;
    double v = 0.0;
    return tryTxtToFloat(valueToText(t.storedValue(row, f)), v) ? v : 0.0;
  };
  for (int i = 0; i < t.storedRowCount(); ++i) {
    TdesignRow r;
    r.num = static_cast<int>(num(i, fNum));
    if (fType >= 0) r.type = valueToText(t.storedValue(i, fType));
    r.H = num(i, fH);
    r.S = num(i, fS);
    r.R = num(i, fR);
    r.a = num(i, fA);
    r.H_ = num(i, fH_);
    r.S_ = num(i, fS_);
    // hasStart is restored from whether H_ holds a value, matching writeDesignRows, which writes
    // H_ and S_ only for chained rows.
    r.hasStart = fH_ >= 0 && !isNull(t.storedValue(i, fH_));
    rows.push_back(r);
  }
  sortDesignRows(rows);
  return rows;
}

void writeDesignRows(Table& t, const TdesignRows& rows) {
  // The guard spans the whole rewrite; the table is emptied first, so the rows replace the old
  // contents rather than add to them.
  Table::UpdateGuard guard(t);
  t.emptyTable();
  for (const TdesignRow& r : rows) {
    // Columns not set below keep a default-constructed Value.
    std::vector<Value> v(static_cast<std::size_t>(t.fieldCount()));
    auto put = [&](const char* name, Value x) {
      const int f = t.fieldIndex(name);
      if (f >= 0) v[static_cast<std::size_t>(f)] = std::move(x);
    };
    put("num", Value(static_cast<std::int64_t>(r.num)));
    put("type", Value(r.type));
    put("H", Value(r.H));
    put("S", Value(r.S));
    put("R", Value(r.R));
    put("a", Value(r.a));
    if (r.hasStart) {
      put("H_", Value(r.H_));
      put("S_", Value(r.S_));
    }
    t.appendStoredRow(v);
  }
}

Table makeRangeTable() {
  return Table("ADO_g", {stringField("mile", 30, "里程"), stringField("filename", 255, "文件名")});
}

TrangeRows readRangeRows(const Table& t) {
  TrangeRows rows;
  const int fm = t.fieldIndex("mile"), ff = t.fieldIndex("filename");
  // Both columns are required; a table lacking either yields no rows.
  if (fm < 0 || ff < 0) return rows;
  for (int i = 0; i < t.storedRowCount(); ++i)
    rows.push_back({valueToText(t.storedValue(i, fm)), valueToText(t.storedValue(i, ff))});
  return rows;
}

void writeRangeRows(Table& t, const TrangeRows& rows) {
  Table::UpdateGuard guard(t);
  t.emptyTable();
  // Values are positional, in the column order of makeRangeTable.
  for (const TrangeRow& r : rows) t.appendStoredRow({Value(r.mile), Value(r.filename)});
}

std::optional<std::string> findDesignSection(const TrangeRows& ranges, const TchnRows& breaks,
                                             double chainage, const std::string& folder,
                                             std::string* wanted) {
  if (ranges.empty()) return std::nullopt;
  std::size_t pick = 0;
  // Rows are searched from the end in table order, not sorted by chainage, and a row whose mile
  // cannot be converted is passed over. If no row qualifies, the first row (pick 0) is used.
  for (std::size_t i = ranges.size(); i-- > 0;) {
    const auto c = chainageIner(breaks, trim(ranges[i].mile), false);
    if (c && *c <= chainage) {
      pick = i;
      break;
    }
  }
  const std::string name = trim(ranges[pick].filename);
  // An empty file name gives no result without setting wanted.
  if (name.empty()) return std::nullopt;
  const std::string path =
      isAbsoluteName(name) ? name : (std::filesystem::path(folder) / name).string();
  // The error_code overload does not throw; a failed check counts as a missing file, and wanted
  // receives the path.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(std::filesystem::path(path), ec)) {
    if (wanted) *wanted = path;
    return std::nullopt;
  }
  return path;
}

std::vector<std::string> designSectionLines(const TdesignRows& rows) {
  std::vector<std::string> lines;
  // Only the given columns are written; H_ and S_ can be rebuilt from them by buildDesignSection.
  for (const TdesignRow& r : rows)
    lines.push_back(std::to_string(r.num) + "," + r.type + "," + fmtNumTrim(r.H) + "," +
                    fmtNumTrim(r.S) + "," + fmtNumTrim(r.R) + "," + fmtNumTrim(r.a));
  return lines;
}

TdesignText parseDesignLines(const std::vector<std::string>& lines) {
  TdesignText out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int lineNo = static_cast<int>(i) + 1;
    const std::string line = trim(lines[i]);
    // Blank lines and lines starting with '#' are skipped as comments.
    if (line.empty() || line[0] == '#') continue;
    const TStrings f = splitAuto(line, 6);
    TdesignRow r;
    double v[5] = {0, 0, 0, 0, 0};
    bool ok = true;
    // Fields 0, 2, 3, 4 and 5 are num, H, S, R and a; field 1, the type text, is checked
    // separately.
    const int idx[5] = {0, 2, 3, 4, 5};
    for (int k = 0; k < 5; ++k)
      if (!tryTxtToFloat(trim(f[static_cast<std::size_t>(idx[k])]), v[k]) || !std::isfinite(v[k]))
        ok = false;
    if (!ok) {
      // A non-numeric line counts as a header only while no row and no error has been seen and its
      // first field is not a number. So "num,type,H,S,R,a" at the top is skipped, but the same
      // line further down is an error.
      if (out.rows.empty() && out.errors.empty() && !isNumeric(trim(f[0])))
        continue;  // a header line
      out.errors.push_back({lineNo, "设计断面行的数值不对: " + line});
      continue;
    }
    // The number is an int; heights, offsets and radii are metres, the angle degrees: beyond
    // what any section has, the drawing's sums overflow (and the number would not fit).
    if (std::fabs(v[0]) > 1e9 || !withinSurveyRange(v[1]) || !withinSurveyRange(v[2]) ||
        !withinSurveyRange(v[3]) || !withinSurveyRange(v[4], kMaxSurveyAngle)) {
      out.errors.push_back({lineNo, "设计断面行的数值超出范围: " + line});
      continue;
    }
    r.num = static_cast<int>(v[0]);
    r.type = upperAscii(trim(f[1]));
    if (designTypeOf(r.type) == TdesignType::none) {
      out.errors.push_back({lineNo, "设计断面的类型应为 P、L、DL、R 或 TR: " + line});
      continue;
    }
    r.H = v[1];
    r.S = v[2];
    r.R = v[3];
    r.a = v[4];
    out.rows.push_back(r);
  }
  // One bad line empties the result, so callers get either all rows or none, along with every
  // error.
  if (!out.errors.empty()) out.rows.clear();
  sortDesignRows(out.rows);
  return out;
}

}  // namespace kvt
