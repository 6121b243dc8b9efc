/*
 * Checks GNSS baselines for repeat measurements and loop closures, using the vector tables held by
 * TGPSDM and the limits in TcheckSettings. repeatCheck finds each start–end pair measured more
 * than once (pairsOf, repeatGroup). It may diagnose the group, writes one summary row per group,
 * and fills the detail table with the first group. loopCheck finds or reuses loops, computes every
 * kept session combination per loop (loopClosure), and writes one summary row per loop plus
 * interval statistics. showRepeatDetail and showLoopDetail rebuild the single shared detail table
 * for one summary row, and the export functions call them row by row, so each detail must be
 * emitted before the next row overwrites it. repeatXml and loopXml turn finished results into
 * report nodes.
 */
#include "gnss/gps_checks.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>

#include "adjust/point_names.h"
#include "foundations/numtext.h"
#include "foundations/utf8.h"
#include "office/office_sink.h"
#include "office/table_office.h"
#include "storage/xml_helper.h"

namespace kvt {

namespace {

// √2 scales the error of a difference of two measurements; √3 combines three equal components into
// a chord.
const double kSqrt2 = std::sqrt(2.0);
const double kSqrt3 = std::sqrt(3.0);

// Names are compared, and used as set and map keys, by their trimmed and folded form, so spellings
// that foldPointName treats as equal count as one point.
std::string key(std::string_view s) { return foldPointName(trim(s)); }
bool sameName(std::string_view a, std::string_view b) { return key(a) == key(b); }

// A table without the field gives empty text rather than an error.
std::string cellText(const Table& t, int row, std::string_view field) {
  const int f = t.fieldIndex(field);
  return f < 0 ? std::string() : trim(valueToText(t.storedValue(row, f)));
}
// Doubles and integers are read directly and text is parsed. A missing field, a null, unparsable
// text or a non-finite number all give 0, so a 2D table lacking DZ reads as DZ = 0.
double cellNum(const Table& t, int row, std::string_view field) {
  const int f = t.fieldIndex(field);
  if (f < 0) return 0.0;
  const Value& v = t.storedValue(row, f);
  if (const double* d = std::get_if<double>(&v)) return *d;
  if (const std::int64_t* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
  double out = 0;
  if (!isNull(v) && tryTxtToFloat(valueToText(v), out) && std::isfinite(out)) return out;
  return 0.0;
}

// Number of characters (code points) of a UTF-8 text.
int charCount(std::string_view s) {
  // Counts code points, not bytes, so padding lines up text with CJK marks: "最短" counts as 2, and
  // padTo("最短", 5) appends three spaces.
  int n = 0;
  for (std::size_t pos = 0; pos < s.size(); ++n) utf8Next(s, pos);
  return n;
}
std::string padTo(std::string s, int chars) {
  for (int n = charCount(s); n < chars; ++n) s += ' ';
  return s;
}
// Only trailing spaces are removed; padTo's own padding is what this strips again.
std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string num(double v, int decimals) { return fmtNum(1, decimals, v); }
std::string count(int v) { return fmtNum(1, 0, v); }
// A zero whole gives 0.0 instead of dividing by zero; 3 of 8 gives 37.5.
std::string percent(int part, int whole) {
  return fmtNum(1, 1, whole > 0 ? 100.0 * part / whole : 0.0);
}

std::string points(const std::vector<std::string>& pnts) {
  std::string s;
  for (const std::string& p : pnts) s += (s.empty() ? "" : "-") + p;
  return s;
}

// Sets a field of the current row when the table has it.
void put(Table& t, std::string_view field, const Value& v) {
  // Writing is skipped when the column is absent, which lets the same code fill 2D tables that
  // have no "wz" or "dz" column.
  if (t.hasField(field)) t.setValue(field, v);
}

}  // namespace

// lengthM is in metres, so lengthM/1000 is km and b·km is in mm when b is ppm. Form 1 adds a and
// b·S; any other form takes their root sum square. Example: a = 5, b = 1, S = 10000 m gives d =
// 10, so 15 mm linear or √125 ≈ 11.18 mm squared.
double chordError(const TcheckSettings& s, double lengthM) {
  const double d = s.b * lengthM / 1000.0;
  return s.chordForm == 1 ? s.a + d : std::sqrt(s.a * s.a + d * d);
}

// ---- repeat baselines -------------------------------------------------------------------

bool TrptGroup::hasDeviation() const {
  for (const TrptRepeat& r : reps)
    for (bool d : r.deviates)
      if (d) return true;
  return false;
}

// Only rows running p1→p2 in that direction join the group; B→A rows are not repeats of A→B. σ
// comes from the first repeat's length. The component tolerance √2·K·σ depends on kAsync, but the
// chord tolerance 2√2·σ does not. Example: σ = 11.18 mm and K = 3 give compTol ≈ 47.4 mm and
// chordTol ≈ 31.6 mm.
std::optional<TrptGroup> repeatGroup(const Table& vct, const std::string& p1, const std::string& p2,
                                     bool is3D, const TcheckSettings& s) {
  TrptGroup g;
  g.p1 = p1;
  g.p2 = p2;
  g.is3D = is3D;
  for (int r = 0; r < vct.storedRowCount(); ++r) {
    if (!sameName(cellText(vct, r, "this"), p1) || !sameName(cellText(vct, r, "that"), p2))
      continue;
    TrptRepeat x;
    x.sessn = cellText(vct, r, "sessn");
    x.d[0] = cellNum(vct, r, "DX");
    x.d[1] = cellNum(vct, r, "DY");
    x.d[2] = is3D ? cellNum(vct, r, "DZ") : 0.0;
    // The components are metres, as the later ×1000 to mm shows; in 2D the chord uses only dx and
    // dy.
    x.S = std::sqrt(x.d[0] * x.d[0] + x.d[1] * x.d[1] + x.d[2] * x.d[2]);
    g.reps.push_back(x);
  }
  const int n = static_cast<int>(g.reps.size());
  // A pair measured once yields no group, which callers treat as "no repeat".
  if (n < 2) return std::nullopt;
  const double K = s.kAsync;
  g.sigma = chordError(s, g.reps[0].S);
  g.compTol = kSqrt2 * K * g.sigma;
  g.chordTol = 2.0 * kSqrt2 * g.sigma;
  // The group's length shown is the first repeat's, not the mean; repeatXml computes the mean
  // separately.
  g.s = g.reps[0].S;

  // The first repeat with the smallest value and the last with the largest: two different
  // repeats whenever there are two.
  auto extremes = [&](auto value, int& lo, int& hi) {
    lo = hi = 0;
    for (int i = 1; i < n; ++i) {
      if (value(i) < value(lo)) lo = i;
      if (value(i) >= value(hi)) hi = i;
    }
  };
  const int comps = is3D ? 3 : 2;
  for (int c = 0; c < comps; ++c) {
    int lo = 0, hi = 0;
    extremes([&](int i) { return g.reps[static_cast<std::size_t>(i)].d[c]; }, lo, hi);
    // lo and hi differ because n ≥ 2, so the −1 and +1 marks never land on the same repeat for one
    // component.
    g.reps[static_cast<std::size_t>(lo)].extreme[c] = -1;
    g.reps[static_cast<std::size_t>(hi)].extreme[c] = 1;
    // Spread of the component, max minus min, converted from m to mm.
    g.w[c] =
        (g.reps[static_cast<std::size_t>(hi)].d[c] - g.reps[static_cast<std::size_t>(lo)].d[c]) *
        1000.0;
  }
  int lo = 0, hi = 0;
  extremes([&](int i) { return g.reps[static_cast<std::size_t>(i)].S; }, lo, hi);
  g.reps[static_cast<std::size_t>(lo)].lengthMark = -1;
  g.reps[static_cast<std::size_t>(hi)].lengthMark = 1;
  // The chord-length spread in mm; repeatStats and the summary line compare this value with
  // chordTol.
  g.ws = (g.reps[static_cast<std::size_t>(hi)].S - g.reps[static_cast<std::size_t>(lo)].S) * 1000.0;

  // Deviations from the mean by more than K·σ (σ in m).
  double mean[4] = {0, 0, 0, 0};
  for (const TrptRepeat& r : g.reps) {
    for (int c = 0; c < 3; ++c) mean[c] += r.d[c] / n;
    mean[3] += r.S / n;
  }
  // σ is in mm, so the limit is divided by 1000 to compare with the metre values.
  const double limit = K * g.sigma / 1000.0;
  for (TrptRepeat& r : g.reps) {
    for (int c = 0; c < comps; ++c) r.deviates[c] = std::fabs(r.d[c] - mean[c]) > limit;
    r.deviates[3] = std::fabs(r.S - mean[3]) > limit;
  }
  return g;
}

// For every component whose spread exceeds compTol, each repeat farther than half the tolerance
// from the median gets that component's letter appended to health. Example: tol 30 mm and values
// 0.000, 0.005, 0.040 m give a spread of 40 > 30 and a median of 0.005. Only the third repeat (35
// mm off, more than 15) is marked.
void diagnoseRepeat(TrptGroup& g) {
  const int comps = g.is3D ? 3 : 2;
  const double tol = g.compTol / 1000.0;  // m
  static const char* const kMark[3] = {"X", "Y", "Z"};
  for (int c = 0; c < comps; ++c) {
    std::vector<double> v;
    for (const TrptRepeat& r : g.reps) v.push_back(r.d[c]);
    // No repeats means nothing to diagnose; repeatGroup never returns such a group, but a direct
    // caller could.
    if (v.empty()) return;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    // An even count takes the mean of the two middle values as the median.
    const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
    // A component within tolerance gets no marks even if single repeats sit far from its median.
    if (v.back() - v.front() <= tol) continue;
    for (TrptRepeat& r : g.reps)
      if (std::fabs(r.d[c] - median) > tol / 2.0) r.health += kMark[c];
  }
}

// Pads the session to 5 characters, then adds one column per component: a lower-case letter at the
// minimum, upper case at the maximum, and a space otherwise. Example: session "101" with extreme
// {−1, +1, 0} gives "101  xY". A repeat with no marks shows just its session.
std::string rptSessnText(const TrptRepeat& r) {
  static const char kLo[3] = {'x', 'y', 'z'}, kHi[3] = {'X', 'Y', 'Z'};
  std::string marks;
  for (int c = 0; c < 3; ++c) marks += r.extreme[c] < 0 ? kLo[c] : r.extreme[c] > 0 ? kHi[c] : ' ';
  if (rtrim(marks).empty()) return r.sessn;
  return rtrim(padTo(r.sessn, 5) + marks);
}

// Shows "最短"/"最长" for the length extremes, padded to 5, then x, y, z, s for components and length
// that deviate from the mean by more than K·σ.
std::string rptMarkText(const TrptRepeat& r) {
  static const char kDev[4] = {'x', 'y', 'z', 's'};
  std::string text = r.lengthMark < 0 ? "最短" : r.lengthMark > 0 ? "最长" : "";
  std::string marks;
  for (int c = 0; c < 4; ++c) marks += r.deviates[c] ? kDev[c] : ' ';
  if (rtrim(marks).empty()) return text;
  return rtrim(padTo(text, 5) + marks);
}

// An exceeded group shows "超限" or "×" depending on showOver. A group within limits shows "合限" only
// with showOver, and otherwise "?" when diagnosis is on and some repeat deviates.
std::string rptTorText(const TrptGroup& g, const TcheckSettings& s) {
  if (g.exceeded()) return s.showOver ? "超限" : "×";
  if (s.showOver) return "合限";
  if (s.diagnose && g.hasDeviation()) return "?";
  return {};
}

// At most six session cells; when there are more, the sixth cell carries the total, e.g. 8 repeats
// give "s6(共8条)".
std::vector<std::string> rptSessnCells(const TrptGroup& g) {
  std::vector<std::string> cells;
  for (std::size_t i = 0; i < g.reps.size() && i < 6; ++i) cells.push_back(g.reps[i].sessn);
  if (g.reps.size() > 6) cells[5] += "(共" + count(static_cast<int>(g.reps.size())) + "条)";
  return cells;
}

// The first row is a header without num that carries the two tolerances in the dy and S columns
// (as rptDetailHint describes). One row per repeat follows, numbered from 1, with its marks in p1
// and its session in p2.
void fillRptDetail(Table& t, const TrptGroup& g) {
  Table::UpdateGuard guard(t);
  t.setSort("");
  t.emptyTable();
  t.append();
  put(t, "p1", g.p1);
  put(t, "p2", g.p2);
  put(t, "dy", g.compTol);
  put(t, "S", g.chordTol);
  t.post();
  for (std::size_t i = 0; i < g.reps.size(); ++i) {
    const TrptRepeat& r = g.reps[i];
    t.append();
    put(t, "num", static_cast<std::int64_t>(i + 1));
    put(t, "p1", rptMarkText(r));
    put(t, "p2", rptSessnText(r));
    put(t, "dx", r.d[0]);
    put(t, "dy", r.d[1]);
    if (g.is3D) put(t, "dz", r.d[2]);
    put(t, "S", r.S);
    if (!r.health.empty()) put(t, "health", r.health);
    t.post();
  }
  t.first();
}

std::string TrptStats::line() const {
  std::string s = "共有" + count(n) + "条,其中 ";
  s += count(inner) + "条,占" + percent(inner, n) + "%,";
  s += count(middle) + "条,占" + percent(middle, n) + "%,";
  // With no exceeded group the sentence ends with the all-within text instead of the exceeded
  // count.
  s +=
      over == 0 ? std::string("全部合限") : "超限" + count(over) + "条,占" + percent(over, n) + "%";
  return s;
}

// Classes each group by its chord spread alone. Up to half of chordTol is inner, up to chordTol is
// middle, and beyond is over. Example with chordTol 31.6 mm: ws 10 is inner, 20 is middle and 40
// is over.
TrptStats repeatStats(const std::vector<TrptGroup>& groups) {
  TrptStats st;
  for (const TrptGroup& g : groups) {
    ++st.n;
    if (g.ws <= g.chordTol / 2.0)
      ++st.inner;
    else if (g.ws <= g.chordTol)
      ++st.middle;
    else
      ++st.over;
  }
  return st;
}

namespace {

// The dx column holds the component tolerance and ds the chord tolerance; sessions go into s1…s6.
void writeRptLine(Table& t, int number, const TrptGroup& g, const TcheckSettings& s) {
  t.append();
  put(t, "num", static_cast<std::int64_t>(number));
  put(t, "p1", g.p1);
  put(t, "p2", g.p2);
  put(t, "ws", g.ws);
  put(t, "ds", g.chordTol);
  put(t, "tor", rptTorText(g, s));
  put(t, "s", g.s);
  put(t, "wx", g.w[0]);
  put(t, "wy", g.w[1]);
  if (g.is3D) put(t, "wz", g.w[2]);
  put(t, "dx", g.compTol);
  const std::vector<std::string> cells = rptSessnCells(g);
  for (std::size_t i = 0; i < cells.size(); ++i)
    put(t, "s" + count(static_cast<int>(i + 1)), cells[i]);
  t.post();
}

// Distinct (start, end) pairs of the table in order of start and end name.
std::vector<std::pair<std::string, std::string>> pairsOf(const Table& vct) {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::set<std::string> seen;
  for (int r = 0; r < vct.storedRowCount(); ++r) {
    const std::string a = cellText(vct, r, "this"), b = cellText(vct, r, "that");
    // Rows without a start or end name cannot form a pair.
    if (a.empty() || b.empty()) continue;
    if (seen.insert(key(a) + '\n' + key(b)).second) pairs.emplace_back(a, b);
  }
  std::stable_sort(pairs.begin(), pairs.end(), [](const auto& x, const auto& y) {
    const int c = comparePointNames(x.first, y.first);
    return c != 0 ? c < 0 : comparePointNames(x.second, y.second) < 0;
  });
  return pairs;
}

}  // namespace

// 3D uses ADO_vct and plane mode uses ado_vct2d. Pairs are searched anew when asked or when the
// summary table is empty; otherwise the p1/p2 of its current rows are checked again. The table is
// then rebuilt, so rows whose pair no longer has two repeats disappear, and numbering counts only
// written groups.
TrptResult repeatCheck(TGPSDM& dm, const TcheckSettings& s) {
  const bool is3D = !s.planeMode;
  Table& vct = is3D ? dm.ADO_vct : dm.ado_vct2d;
  Table& line = dm.ADO_rptLine;
  std::vector<std::pair<std::string, std::string>> pairs;
  // Blank sessions are filled and the vector table sorted before the pairs are read from it.
  if (s.searchRepeats || line.storedRowCount() == 0) {
    TGPSDM::fillBlanckSessn(vct);
    dm.sortVctPnts(TGPSDM::allPnts(vct), true, is3D);
    pairs = pairsOf(vct);
  } else {
    for (int r = 0; r < line.rowCount(); ++r)
      pairs.emplace_back(trim(line.cellText(r, line.fieldIndex("p1"))),
                         trim(line.cellText(r, line.fieldIndex("p2"))));
  }
  TrptResult res;
  {
    Table::UpdateGuard guard(line);
    line.setSort("");
    line.emptyTable();
    for (const auto& [a, b] : pairs) {
      std::optional<TrptGroup> g = repeatGroup(vct, a, b, is3D, s);
      if (!g) continue;  // a pair measured once is no repeat
      if (s.diagnose) diagnoseRepeat(*g);
      res.groups.push_back(*g);
      writeRptLine(line, static_cast<int>(res.groups.size()), *g, s);
    }
    line.first();
  }
  // The detail table shows the first group, or is emptied so it does not keep a previous run's
  // rows.
  if (res.groups.empty())
    dm.ADO_rptDetail.emptyTable();
  else
    fillRptDetail(dm.ADO_rptDetail, res.groups.front());
  res.stats = repeatStats(res.groups);
  for (const TrptGroup& g : res.groups) {
    std::string l = "重复边 " + g.p1 + "-" + g.p2 + " " + count(static_cast<int>(g.reps.size())) +
                    "条 较差" + num(g.ws, 1) + "mm 限差" + num(g.chordTol, 2) + "mm";
    const std::string tor = rptTorText(g, s);
    if (!tor.empty()) l += " " + tor;
    res.report.push_back(l);
  }
  res.report.push_back(res.stats.line());
  // The red warning follows the chord-spread classification of repeatStats.
  if (res.stats.over > 0) res.red.push_back("重复边有超限！");
  return res;
}

// Header-row hints name the tolerance columns that fillRptDetail puts there; on repeat rows only
// p2 gets a hint, because it holds the session.
std::string rptDetailHint(bool headerRow, std::string_view field) {
  if (headerRow) {
    if (sameText(field, "dy")) return "|分量较差限差(mm)";
    if (sameText(field, "S")) return "|弦长较差限差(mm)";
    return {};
  }
  return sameText(field, "p2") ? "|时段" : "";
}

// Recomputes the group of one summary row from the vector table rather than reading stored values.
// from3D forces the 3D table whatever planeMode says. A row out of range returns false and leaves
// the detail table as it is; a pair without repeats empties it.
bool showRepeatDetail(TGPSDM& dm, int row, const TcheckSettings& s, bool from3D) {
  const Table& line = dm.ADO_rptLine;
  if (row < 0 || row >= line.rowCount()) return false;
  const bool is3D = from3D || !s.planeMode;
  const std::string p1 = trim(line.cellText(row, line.fieldIndex("p1")));
  const std::string p2 = trim(line.cellText(row, line.fieldIndex("p2")));
  std::optional<TrptGroup> g = repeatGroup(is3D ? dm.ADO_vct : dm.ado_vct2d, p1, p2, is3D, s);
  if (!g) {
    dm.ADO_rptDetail.emptyTable();
    return false;
  }
  if (s.diagnose) diagnoseRepeat(*g);
  fillRptDetail(dm.ADO_rptDetail, *g);
  return true;
}

// ---- loops ------------------------------------------------------------------------------

std::vector<std::vector<int>> searchLoopIndexes(int P, int n,
                                                const std::vector<std::vector<bool>>& joined) {
  // Finds cycles of n points as index sequences that strictly increase. Each point is joined to
  // the next and the last is joined back to the first, so a cycle is found only when its points,
  // taken in increasing order, are joined in that order. Example: edges 0-1, 1-2 and 0-2 give
  // [0,1,2] once.
  std::vector<std::vector<int>> loops;
  // Fewer than 3 sides, or fewer points than sides, gives no loop.
  if (n < 3 || P < n) return loops;
  auto isJoined = [&](int i, int j) {
    // joined is filled only for i < j, so the pair is ordered before the lookup.
    if (i > j) std::swap(i, j);
    return joined[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
  };
  std::vector<int> path;
  // Depth-first over increasing indexes; at most n deep, each level scanning forward only.
  std::function<void()> extend = [&]() {
    if (static_cast<int>(path.size()) == n) {
      if (isJoined(path.back(), path.front())) loops.push_back(path);
      return;
    }
    const int need = n - static_cast<int>(path.size());
    // Leaves room for the points still needed. Example: P = 5, n = 3 and path [0] need 2 more, so
    // j runs from 1 to 3.
    for (int j = path.back() + 1; j <= P - need; ++j) {
      if (!isJoined(path.back(), j)) continue;
      path.push_back(j);
      extend();
      path.pop_back();
    }
  };
  for (int i = 0; i <= P - n; ++i) {
    path.assign(1, i);
    extend();
  }
  return loops;
}

// Points are indexed by folded name. Rows whose ends are unknown or equal are ignored, and
// direction is dropped by storing each edge once in the upper triangle. The index loops are then
// turned back into names in allPnts order.
std::vector<std::vector<std::string>> searchLoops(const Table& vct, int n) {
  const std::vector<std::string> pnts = TGPSDM::allPnts(vct);
  std::map<std::string, int> index;
  for (std::size_t i = 0; i < pnts.size(); ++i) index.emplace(key(pnts[i]), static_cast<int>(i));
  const std::size_t P = pnts.size();
  std::vector<std::vector<bool>> joined(P, std::vector<bool>(P, false));
  for (int r = 0; r < vct.storedRowCount(); ++r) {
    const auto a = index.find(key(cellText(vct, r, "this")));
    const auto b = index.find(key(cellText(vct, r, "that")));
    if (a == index.end() || b == index.end() || a->second == b->second) continue;
    const int i = std::min(a->second, b->second), j = std::max(a->second, b->second);
    joined[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = true;
  }
  std::vector<std::vector<std::string>> loops;
  for (const std::vector<int>& l : searchLoopIndexes(static_cast<int>(P), n, joined)) {
    std::vector<std::string> names;
    for (int i : l) names.push_back(pnts[static_cast<std::size_t>(i)]);
    loops.push_back(names);
  }
  return loops;
}

// "x" when a kept combination exceeds a component limit and "X" when one exceeds the length limit;
// both can appear.
std::string TloopClosure::headerTor() const {
  std::string t;
  if (compOver) t += "x";
  if (lenOver) t += "X";
  return t;
}

const char* loopTypeText(bool sync) { return sync ? "同步环" : "异步环"; }

// Four fixed columns x, y, z, S, each showing its letter only when exceeded; y and S over give "(
// y S)".
std::string comboTor(const TloopCombo& c) {
  std::string flag = "    ";
  static const char kFlag[4] = {'x', 'y', 'z', 'S'};
  for (int i = 0; i < 4; ++i)
    if (c.over[i]) flag[static_cast<std::size_t>(i)] = kFlag[i];
  return "(" + flag + ")";
}

namespace {
// Columns 0–2 sort by the signed component closure and column 3 or above by the closure length.
double sortValue(const TloopCombo& c, int column) { return column >= 3 ? c.ws : c.w[column]; }
}  // namespace

namespace {

// The sessions of every side of the loop, in table order, from the three-dimensional table;
// empty when a side has none.
std::vector<std::vector<std::string>> sideSessions(const Table& v3,
                                                   const std::vector<std::string>& pnts) {
  // Side i runs from point i to point i+1, wrapping to the first. Rows count in either direction,
  // and sessions are deduplicated by folded name. One side without any session empties the whole
  // result, which makes loopClosure skip the loop. The 3D table is read even in plane mode.
  const std::size_t N = pnts.size();
  std::vector<std::vector<std::string>> sessns(N);
  for (std::size_t i = 0; i < N; ++i) {
    const std::string& a = pnts[i];
    const std::string& b = pnts[(i + 1) % N];
    std::set<std::string> seen;
    for (int r = 0; r < v3.storedRowCount(); ++r) {
      const std::string t = cellText(v3, r, "this"), u = cellText(v3, r, "that");
      if (!((sameName(t, a) && sameName(u, b)) || (sameName(t, b) && sameName(u, a)))) continue;
      const std::string ss = cellText(v3, r, "sessn");
      if (seen.insert(key(ss)).second) sessns[i].push_back(ss);
    }
    if (sessns[i].empty()) return {};
  }
  return sessns;
}

double lengthOf(const coor_3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// The vector of side i of the loop in session ss.
std::optional<coor_3> sideVector(const TGPSDM& dm, const TloopClosure& c, std::size_t i,
                                 const std::string& ss) {
  // The side's vector comes from QueryDxy for the chosen dimension and session; nullopt means no
  // such baseline.
  return dm.QueryDxy(c.pnts[i], c.pnts[(i + 1) % c.pnts.size()], c.is3D, ss);
}

// The loop's length, its error σ and the four limits, from the first session of each side whose
// vector is found.
void loopLimits(const TGPSDM& dm, const std::vector<std::vector<std::string>>& sessns,
                const TcheckSettings& s, TloopClosure& c) {
  // σ is the root sum square of the chord errors of each side, taken from the first session whose
  // vector exists. The loop length is the sum of those sides. Example with three sides of σ 10 mm:
  // σ ≈ 17.32; kSync = 5 gives 3.46 and 6.0 mm; kAsync = 2 gives 34.6 and 60.0 mm.
  double sum2 = 0;
  for (std::size_t i = 0; i < sessns.size(); ++i)
    for (const std::string& ss : sessns[i])
      if (const auto v = sideVector(dm, c, i, ss)) {
        const double len = lengthOf(*v);
        const double si = chordError(s, len);
        sum2 += si * si;
        c.s += len;
        // Only one session per side feeds the limits.
        break;
      }
  c.sigma = std::sqrt(sum2);
  c.tol[0] = c.sigma / s.kSync;
  c.tol[1] = kSqrt3 * c.sigma / s.kSync;
  c.tol[2] = s.kAsync * c.sigma;
  c.tol[3] = kSqrt3 * s.kAsync * c.sigma;
}

// The closure of the combination k (its sessions set) against the loop's limits; false when a
// side's vector is missing.
bool comboClosure(const TGPSDM& dm, const TcheckSettings& s, TloopClosure& c, TloopCombo& k) {
  // Sums the side vectors in metres and stores closures in mm. A missing side returns false early,
  // leaving k half filled; the caller then counts it as incomplete and does not keep it. Exceeded
  // flags are also raised on the loop itself.
  double w[3] = {0, 0, 0};
  for (std::size_t i = 0; i < c.pnts.size(); ++i) {
    const auto v = sideVector(dm, c, i, k.sessns[i]);
    if (!v) return false;
    w[0] += v->x;
    w[1] += v->y;
    w[2] += v->z;
    k.s += lengthOf(*v);
  }
  for (int j = 0; j < 3; ++j) k.w[j] = w[j] * 1000.0;
  k.ws = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]) * 1000.0;
  // Synchronous combinations use σ/kSync and asynchronous ones K·σ, the same factors as tol[0..3].
  const double f = k.sync ? 1.0 / s.kSync : s.kAsync;
  for (int j = 0; j < 3; ++j) k.over[j] = std::fabs(k.w[j]) > f * c.sigma;
  k.over[3] = std::fabs(k.ws) > kSqrt3 * f * c.sigma;
  if (k.over[0] || k.over[1] || k.over[2]) c.compOver = true;
  if (k.over[3]) c.lenOver = true;
  return true;
}

}  // namespace

TloopClosure loopClosure(const TGPSDM& dm, const std::vector<std::string>& pnts,
                         const TcheckSettings& s) {
  // The loop comes back without combinations when it has fewer than 3 points, when a side has no
  // session, or when there are too many combinations (tooMany set). The count is a product in
  // double, so a large product does not overflow before it is compared with maxCombinations.
  TloopClosure c;
  c.pnts = pnts;
  c.is3D = !s.planeMode;
  const std::size_t N = pnts.size();
  if (N < 3) return c;
  const std::vector<std::vector<std::string>> sessns = sideSessions(dm.ADO_vct, pnts);
  if (sessns.empty()) return c;
  loopLimits(dm, sessns, s, c);
  c.combinations = 1;
  for (const auto& list : sessns) c.combinations *= static_cast<double>(list.size());
  if (c.combinations > s.maxCombinations) {
    c.tooMany = true;
    return c;
  }
  // Every combination, the last side changing fastest.
  std::vector<std::size_t> idx(N, 0);
  for (bool more = true; more;) {
    TloopCombo k;
    for (std::size_t i = 0; i < N; ++i) k.sessns.push_back(sessns[i][idx[i]]);
    // A combination is synchronous when every side uses the same session name.
    k.sync = std::all_of(k.sessns.begin(), k.sessns.end(),
                         [&](const std::string& x) { return sameName(x, k.sessns.front()); });
    // Combinations of a type not kept are skipped entirely and are not counted as incomplete.
    if (k.sync ? s.keepSync : s.keepAsync) {
      if (comboClosure(dm, s, c, k))
        c.combos.push_back(k);
      else
        ++c.incomplete;
    }
    more = false;
    // Steps the last index; on wrapping it resets it and carries to the side before. When the
    // first side wraps, more stays false and the loop ends.
    for (std::size_t i = N; i-- > 0;) {
      if (++idx[i] < sessns[i].size()) {
        more = true;
        break;
      }
      idx[i] = 0;
    }
  }
  // The sort is stable, so equal values keep their enumeration order.
  const int col = std::clamp(s.sortColumn, 0, 3);
  std::stable_sort(c.combos.begin(), c.combos.end(), [&](const TloopCombo& x, const TloopCombo& y) {
    return s.descending ? sortValue(x, col) > sortValue(y, col)
                        : sortValue(x, col) < sortValue(y, col);
  });
  return c;
}

// The header row has num 0, the four loop tolerances in wx…ws (see cloDetailHint), the loop length
// and the loop's points in s1…s6. Each combination row puts its sessions in s1…s6, at most six.
void fillCloDetail(Table& t, const TloopClosure& c, const TcheckSettings& s) {
  static const char* const kCols[4] = {"wx", "wy", "wz", "ws"};
  Table::UpdateGuard guard(t);
  t.setSort("");
  t.emptyTable();
  t.append();
  put(t, "num", std::int64_t{0});
  for (int j = 0; j < 4; ++j) put(t, kCols[j], c.tol[j]);
  put(t, "s", c.s);
  put(t, "tor", c.headerTor());
  for (std::size_t i = 0; i < c.pnts.size() && i < 6; ++i)
    put(t, "s" + count(static_cast<int>(i + 1)), c.pnts[i]);
  t.post();
  for (const TloopCombo& k : c.combos) {
    t.append();
    put(t, "wx", k.w[0]);
    put(t, "wy", k.w[1]);
    if (c.is3D) put(t, "wz", k.w[2]);
    put(t, "ws", k.ws);
    put(t, "s", k.s);
    put(t, "tor", comboTor(k));
    for (std::size_t i = 0; i < k.sessns.size() && i < 6; ++i)
      put(t, "s" + count(static_cast<int>(i + 1)), k.sessns[i]);
    put(t, "LoopType", std::string(loopTypeText(k.sync)));
    t.post();
  }
  // The header's num 0 stands before the combinations' empty num in descending order.
  t.setSort(std::string("num DESC,") + kCols[std::clamp(s.sortColumn, 0, 3)] +
            (s.descending ? " DESC" : " ASC"));
  t.first();
}

std::string cloDetailHint(bool headerRow, std::string_view field) {
  if (!headerRow)
    return sameText(field, "tor") ? "|括号中的四个字符代表wx,wy,wz和ws的超限情况，为'x'时表示超限"
                                  : "";
  // Header-row wx…ws hold the four tolerances, not closures, so the hints name them in tol order.
  if (sameText(field, "wx")) return "|同步环坐标增量分量闭合差限差(mm)";
  if (sameText(field, "wy")) return "|同步环弦长闭合差限差(mm)";
  if (sameText(field, "wz")) return "|异步环坐标增量分量闭合差限差(mm)";
  if (sameText(field, "ws")) return "|异步环弦长闭合差限差(mm)";
  if (sameText(field, "tor")) return "|有'x'时表示有坐标增量超限，有'X'时表示环长闭合差超限";
  return {};
}

// Reads p1…p6 in order, skipping missing columns and empty cells.
std::vector<std::string> closureRowPoints(const Table& clo, int row) {
  std::vector<std::string> l;
  if (row < 0 || row >= clo.rowCount()) return l;
  for (int i = 1; i <= 6; ++i) {
    const int f = clo.fieldIndex("p" + count(i));
    if (f < 0) continue;
    const std::string p = trim(clo.cellText(row, f));
    if (!p.empty()) l.push_back(p);
  }
  return l;
}

// A row with fewer than 3 points is not a loop and leaves the detail table unchanged.
bool showLoopDetail(TGPSDM& dm, int row, const TcheckSettings& s) {
  const std::vector<std::string> l = closureRowPoints(dm.ADO_closure, row);
  if (l.size() < 3) return false;
  fillCloDetail(dm.ADO_cloDetail, loopClosure(dm, l, s), s);
  return true;
}

// The side wraps from the last point to the first; an index outside the points gives nullopt.
std::optional<coor_3> loopSideVector(const TGPSDM& dm, const std::vector<std::string>& pnts,
                                     int side, const std::string& sessn, bool is3D) {
  const int n = static_cast<int>(pnts.size());
  if (side < 0 || side >= n) return std::nullopt;
  return dm.QueryDxy(pnts[static_cast<std::size_t>(side)],
                     pnts[static_cast<std::size_t>((side + 1) % n)], is3D, sessn);
}

// qualified = true deletes the rows within limits, false the rows exceeded. The walk goes
// backwards so deleting does not shift rows not yet visited. The filter is lifted meanwhile so
// every row is seen, then restored.
int deleteClosureRows(Table& clo, bool qualified) {
  const bool wasFiltered = clo.filtered();
  Table::UpdateGuard guard(clo);
  clo.setFiltered(false);
  int n = 0;
  const int f = clo.fieldIndex("tor");
  for (int r = clo.rowCount() - 1; r >= 0; --r) {
    const std::string tor = trim(clo.cellText(r, f));
    // A row within its limits shows nothing, or "合限" when "显示合限" is set.
    const bool ok = tor.empty() || tor == "合限";
    if (ok != qualified) continue;
    clo.moveTo(r);
    clo.deleteRow();
    ++n;
  }
  if (wasFiltered) clo.setFiltered(true);
  return n;
}

// The tolerances shown follow keepAsync: asynchronous limits when kept, synchronous ones
// otherwise. The summarised combination is one end of the sorted list: the first, unless the order
// is ascending and the last has the larger absolute value. ppm = ws (mm) / s (m) × 1000, so 12 mm
// over 8000 m is 1.5 ppm.
TloopSummary loopSummary(const TloopClosure& c, const TcheckSettings& s) {
  TloopSummary m;
  m.tor = c.headerTor();
  if (m.tor.empty() && s.showOk) m.tor = "合限";
  m.dx = s.keepAsync ? c.tol[2] : c.tol[0];
  m.ds = s.keepAsync ? c.tol[3] : c.tol[1];
  if (c.combos.empty()) return m;
  const int col = std::clamp(s.sortColumn, 0, 3);
  m.combo = 0;
  const int last = static_cast<int>(c.combos.size()) - 1;
  if (!s.descending &&
      std::fabs(sortValue(c.combos.back(), col)) > std::fabs(sortValue(c.combos.front(), col)))
    m.combo = last;
  const TloopCombo& k = c.combos[static_cast<std::size_t>(m.combo)];
  for (int j = 0; j < 3; ++j) m.w[j] = k.w[j];
  m.ws = k.ws;
  m.s = k.s;
  m.ppm = k.s > 0 ? roundTo(1, k.ws / k.s * 1000.0) : 0.0;
  return m;
}

// One row per quantity: its name, then four "count(percent%)" cells for the σ intervals; Wz is
// left out in 2D.
std::vector<std::vector<std::string>> TloopStats::rows(bool is3D) const {
  static const char* const kNames[4] = {"Wx", "Wy", "Wz", "Ws"};
  std::vector<std::vector<std::string>> out;
  for (int q = 0; q < 4; ++q) {
    if (q == 2 && !is3D) continue;
    std::vector<std::string> row{kNames[q]};
    for (int i = 0; i < 4; ++i)
      row.push_back(count(counts[q][i]) + "(" + percent(counts[q][i], n) + "%)");
    out.push_back(row);
  }
  return out;
}

// Tolerances are recovered to σ by the same factor loopSummary chose, so dx gives σ and ds gives
// √3·σ for the length. Example: dx = 34.64 with K = 2 gives σ = 17.32, and a closure of 30 mm
// falls into interval 1.
TloopStats loopStats(const std::vector<TloopSummary>& rows, const TcheckSettings& s) {
  TloopStats st;
  // σ: the tolerance divided by the factor it was made with.
  const double factor = s.keepAsync ? s.kAsync : 1.0 / s.kSync;
  auto interval = [](double w, double sigma) {
    const double a = std::fabs(w);
    // Intervals: up to σ is 0, up to 2σ is 1, up to 3σ is 2, and beyond is 3.
    return a <= sigma ? 0 : a <= 2 * sigma ? 1 : a <= 3 * sigma ? 2 : 3;
  };
  for (const TloopSummary& m : rows) {
    ++st.n;
    const double sc = m.dx / factor, ss = m.ds / factor;
    for (int q = 0; q < 3; ++q) ++st.counts[q][interval(m.w[q], sc)];
    ++st.counts[3][interval(m.ws, ss)];
    // Exceeded rows are those whose tor is neither empty nor "合限", i.e. showing x or X.
    if (!m.tor.empty() && m.tor != "合限") ++st.over;
  }
  return st;
}

namespace {

// The loops to check: searched anew (or when there are none yet), else the loops of the
// closure table's rows.
std::vector<std::vector<std::string>> loopsToCheck(TGPSDM& dm, const TcheckSettings& s) {
  const Table& clo = dm.ADO_closure;
  // Searching anew happens on request or when the closure table is empty; otherwise the loops come
  // from the current rows' points.
  if (s.searchLoops || clo.storedRowCount() == 0) return searchLoops(dm.ADO_vct, s.loopSides);
  std::vector<std::vector<std::string>> loops;
  for (int r = 0; r < clo.rowCount(); ++r) {
    std::vector<std::string> l = closureRowPoints(clo, r);
    if (l.size() >= 3) loops.push_back(l);
  }
  return loops;
}

// The closure table anew: one row a loop with a kept combination (its summary); the loops
// into `res`.
void fillClosureTable(TGPSDM& dm, const std::vector<std::vector<std::string>>& loops,
                      const TcheckSettings& s, TloopResult& res) {
  // Rebuilds the closure table, one row per loop with a kept combination, numbered by kept loops
  // only. res.loops and res.summaries stay parallel, with index i describing row i+1.
  Table& clo = dm.ADO_closure;
  Table::UpdateGuard guard(clo);
  clo.setSort("");
  clo.emptyTable();
  for (const auto& l : loops) {
    TloopClosure c = loopClosure(dm, l, s);
    res.incomplete += c.incomplete;
    if (c.tooMany)
      res.report.push_back("闭合环 " + points(l) + " 的时段组合有" + fmtNum(1, 0, c.combinations) +
                           "个，超过" + fmtNum(1, 0, s.maxCombinations) + "个，未计算");
    if (c.combos.empty()) continue;  // no combination kept: the loop goes
    const TloopSummary m = loopSummary(c, s);
    clo.append();
    put(clo, "num", static_cast<std::int64_t>(res.loops.size() + 1));
    put(clo, "wx", m.w[0]);
    put(clo, "wy", m.w[1]);
    if (c.is3D) put(clo, "wz", m.w[2]);
    put(clo, "ws", m.ws);
    put(clo, "dx", m.dx);
    put(clo, "ds", m.ds);
    put(clo, "tor", m.tor);
    put(clo, "s", m.s);
    for (std::size_t i = 0; i < l.size() && i < 6; ++i)
      put(clo, "p" + count(static_cast<int>(i + 1)), l[i]);
    put(clo, "ppm", m.ppm);
    clo.post();
    res.loops.push_back(std::move(c));
    res.summaries.push_back(m);
  }
  clo.first();
}

// Report lines: every loop with its tolerances, then every combination, exceeded values
// followed by " (x)" or " (X)".
void loopReportLines(TloopResult& res) {
  static const char* const kW[4] = {"wx=", "wy=", "wz=", "ws="};
  for (std::size_t n = 0; n < res.loops.size(); ++n) {
    const TloopClosure& c = res.loops[n];
    std::string pts;
    for (const std::string& p : c.pnts) pts += (pts.empty() ? "" : "-") + p;
    res.report.push_back("闭合环" + count(static_cast<int>(n + 1)) + " " + pts + " 环长" +
                         num(c.s, 3) + "m 同步环分量限差" + num(c.tol[0], 1) + "mm 同步环环长限差" +
                         num(c.tol[1], 1) + "mm 异步环分量限差" + num(c.tol[2], 1) +
                         "mm 异步环环长限差" + num(c.tol[3], 1) + "mm");
    for (const TloopCombo& k : c.combos) {
      std::string ss;
      for (const std::string& x : k.sessns) ss += (ss.empty() ? "" : ",") + x;
      std::string l = std::string("  ") + loopTypeText(k.sync) + " " + ss;
      for (int j = 0; j < 4; ++j) {
        if (j == 2 && !c.is3D) continue;
        l += " " + std::string(kW[j]) + num(j == 3 ? k.ws : k.w[j], 1);
        if (k.over[j]) l += j == 3 ? " (X)" : " (x)";
      }
      res.report.push_back(l);
    }
  }
}

}  // namespace

// The side count is clamped to 3–6, matching the six point columns. The 3D table is always
// prepared because sideSessions reads it, and the 2D table too in plane mode. Statistics rows are
// appended to ADO_closstatic, which is emptied only when clearStats is set, so repeated runs can
// accumulate rows.
TloopResult loopCheck(TGPSDM& dm, const TcheckSettings& settings, bool clearStats) {
  TcheckSettings s = settings;
  s.loopSides = std::clamp(s.loopSides, 3, 6);
  TloopResult res;
  TGPSDM::fillBlanckSessn(dm.ADO_vct);
  dm.sortVctPnts(TGPSDM::allPnts(dm.ADO_vct), true, true);
  if (s.planeMode) {
    TGPSDM::fillBlanckSessn(dm.ado_vct2d);
    dm.sortVctPnts(TGPSDM::allPnts(dm.ado_vct2d), true, false);
  }
  fillClosureTable(dm, loopsToCheck(dm, s), s, res);
  if (res.loops.empty())
    dm.ADO_cloDetail.emptyTable();
  else
    fillCloDetail(dm.ADO_cloDetail, res.loops.front(), s);

  res.stats = loopStats(res.summaries, s);
  Table& st = dm.ADO_closstatic;
  {
    Table::UpdateGuard guard(st);
    if (clearStats) st.emptyTable();
    for (const auto& row : res.stats.rows(!s.planeMode)) {
      st.append();
      // Cells are set by column position: name first, then the four interval counts.
      for (std::size_t i = 0; i < row.size(); ++i) st.setValue(static_cast<int>(i), row[i]);
      st.post();
    }
  }
  loopReportLines(res);
  if (res.incomplete > 0)
    res.report.push_back("有" + count(res.incomplete) + "个时段组合缺少平面基线，未计算闭合差");
  if (res.stats.over > 0) res.red.push_back("闭合环分量或全长超限" + count(res.stats.over) + "个");
  return res;
}

// ---- report fragments -------------------------------------------------------------------------

void repeatXml(TXmlHelper& x, pugi::xml_node parent, const TrptResult& r) {
  // Counts come from the chord-spread statistics. The compliance text of each group comes from
  // exceeded(), and its diagnosis joins the deviation letters with the median-based health marks.
  pugi::xml_node root = x.addNode(parent, "重复基线检查");
  x.addNode(root, "重复边数量", count(r.stats.n));
  x.addNode(root, "合限数量", count(r.stats.n - r.stats.over));
  x.addNode(root, "超限数量", count(r.stats.over));
  for (std::size_t i = 0; i < r.groups.size(); ++i) {
    const TrptGroup& g = r.groups[i];
    pugi::xml_node n = x.addNode(root, "重复边");
    x.addNode(n, "起点", g.p1);
    x.addNode(n, "终点", g.p2);
    x.addNode(n, "num", count(static_cast<int>(i + 1)));
    double mean = 0;
    // The mean chord length, unlike the group's s, which is the first repeat's length.
    for (const TrptRepeat& p : g.reps) mean += p.S / static_cast<double>(g.reps.size());
    x.addNode(n, "平均弦长", num(mean, 4));
    x.addNode(n, "最大弦长较差mm", num(g.ws, 1));
    x.addNode(n, "限差mm", num(g.chordTol, 2));
    x.addNode(n, "合限状态", g.exceeded() ? "超限" : "合限");
    pugi::xml_node t = x.addNode(n, "限差mm");
    x.addNode(t, "分量限差", num(g.compTol, 2));
    x.addNode(t, "弦长限差", num(g.chordTol, 2));
    for (const TrptRepeat& p : g.reps) {
      pugi::xml_node rec = x.addNode(n, "rec");
      x.addNode(rec, "时段", p.sessn);
      x.addNode(rec, "dx", num(p.d[0], 4));
      x.addNode(rec, "dy", num(p.d[1], 4));
      if (g.is3D) x.addNode(rec, "dz", num(p.d[2], 4));
      x.addNode(rec, "弦长", num(p.S, 4));
      std::string diag;
      static const char kDev[4] = {'x', 'y', 'z', 's'};
      for (int c = 0; c < 4; ++c)
        if (p.deviates[c]) diag += kDev[c];
      diag += p.health;
      x.addNode(rec, "诊断", diag);
      if (p.lengthMark != 0) x.addNode(rec, "长短", p.lengthMark < 0 ? "最短" : "最长");
    }
  }
}

// Writes one detail record per loop from its summary, then every loop's four tolerances and its
// kept combinations. A synchronous combination shows its single session and an asynchronous one
// all its sessions. The interval distribution follows, without wz in plane mode.
void loopXml(TXmlHelper& x, pugi::xml_node parent, const TloopResult& r, const TcheckSettings& s) {
  pugi::xml_node root = x.addNode(parent, "闭合环检查");
  pugi::xml_node detail = x.addNode(root, "闭合环检查详情");
  for (std::size_t i = 0; i < r.loops.size(); ++i) {
    const TloopClosure& c = r.loops[i];
    const TloopSummary& m = r.summaries[i];
    std::string pts;
    for (const std::string& p : c.pnts) pts += (pts.empty() ? "" : "-") + p;
    pugi::xml_node rec = x.addNode(detail, "rec");
    x.addNode(rec, "num", count(static_cast<int>(i + 1)));
    x.addNode(rec, "环线点", pts);
    x.addNode(rec, "wx", num(m.w[0], 1));
    x.addNode(rec, "wy", num(m.w[1], 1));
    if (c.is3D) x.addNode(rec, "wz", num(m.w[2], 1));
    x.addNode(rec, "ws", num(m.ws, 1));
    x.addNode(rec, "环长m", num(m.s, 4));
    x.addNode(rec, "分量限差mm", num(m.dx, 2));
    x.addNode(rec, "环长限差mm", num(m.ds, 2));
    x.addNode(rec, "合限状态", c.headerTor().empty() ? "合限" : "超限");
  }
  for (const TloopClosure& c : r.loops) {
    pugi::xml_node loop = x.addNode(root, "环");
    pugi::xml_node tol = x.addNode(loop, "限差");
    x.addNode(tol, "同步环分量限差", num(c.tol[0], 2));
    x.addNode(tol, "同步环环长限差", num(c.tol[1], 2));
    x.addNode(tol, "异步环分量限差", num(c.tol[2], 2));
    x.addNode(tol, "异步环环长限差", num(c.tol[3], 2));
    x.addNode(tol, "单位", "mm");
    for (const TloopCombo& k : c.combos) {
      pugi::xml_node n = x.addNode(loop, loopTypeText(k.sync));
      std::string ss;
      if (k.sync)
        ss = k.sessns.front();
      else
        for (const std::string& e : k.sessns) ss += (ss.empty() ? "" : ",") + e;
      x.addNode(n, k.sync ? "时段" : "时段组合", ss);
      x.addNode(n, "wx", num(k.w[0], 1));
      x.addNode(n, "wy", num(k.w[1], 1));
      if (c.is3D) x.addNode(n, "wz", num(k.w[2], 1));
      x.addNode(n, "ws", num(k.ws, 1));
      const bool over = k.over[0] || k.over[1] || k.over[2] || k.over[3];
      x.addNode(n, "合限状态", over ? "超限" : "合限");
    }
  }
  x.addNode(root, "分量或全长超限数量", count(r.stats.over));
  pugi::xml_node st = x.addNode(root, "闭合差统计");
  pugi::xml_node iv = x.addNode(st, "闭合差区间");
  static const char* const kIntervals[4] = {"0≤w≤1σ", "1σ<w≤2σ", "2σ<w≤3σ", "w≥3σ"};
  for (int i = 0; i < 4; ++i) x.addNode(iv, "区间" + count(i + 1), kIntervals[i]);
  static const char* const kDist[4] = {"wx分布", "wy分布", "wz分布", "ws分布"};
  for (int q = 0; q < 4; ++q) {
    if (q == 2 && s.planeMode) continue;
    pugi::xml_node d = x.addNode(st, kDist[q]);
    for (int i = 0; i < 4; ++i)
      x.addNode(
          d, "区间" + count(i + 1),
          count(r.stats.counts[q][i]) + "(" + percent(r.stats.counts[q][i], r.stats.n) + "%)");
  }
}

// ---- all details ----------------------------------------------------------------------------

namespace {

// For each summary row, the detail is rebuilt in 3D and handed to emit, named "p1-p2", before the
// next row overwrites the shared table. Rows without repeats are skipped and not counted.
template <class Emit>
int eachRepeatDetail(TGPSDM& dm, const TcheckSettings& s, Emit emit) {
  int n = 0;
  const Table& line = dm.ADO_rptLine;
  for (int r = 0; r < line.rowCount(); ++r) {
    if (!showRepeatDetail(dm, r, s, true)) continue;
    emit(dm.ADO_rptDetail, trim(line.cellText(r, line.fieldIndex("p1"))) + "-" +
                               trim(line.cellText(r, line.fieldIndex("p2"))));
    ++n;
  }
  return n;
}

// Same pattern for loops: rows with fewer than 3 points are skipped, and each loop's detail is
// emitted under its dash-joined points.
template <class Emit>
int eachLoopDetail(TGPSDM& dm, const TcheckSettings& s, Emit emit) {
  int n = 0;
  const Table& clo = dm.ADO_closure;
  for (int r = 0; r < clo.rowCount(); ++r) {
    const std::vector<std::string> l = closureRowPoints(clo, r);
    if (!showLoopDetail(dm, r, s)) continue;
    std::string pts;
    for (const std::string& p : l) pts += (pts.empty() ? "" : "-") + p;
    emit(dm.ADO_cloDetail, pts);
    ++n;
  }
  return n;
}

}  // namespace

// Spreadsheet output gets one sheet per detail, named after its points.
int exportRepeatDetails(TGPSDM& dm, const TcheckSettings& s, office::TSpreadsheetSink& sink) {
  return eachRepeatDetail(dm, s, [&](const Table& t, const std::string& name) {
    sink.addSheet(name);
    office::tableToSheet(sink, t);
  });
}
// Document output appends the detail tables one after another; the name is not used.
int exportRepeatDetails(TGPSDM& dm, const TcheckSettings& s, office::TDocumentSink& sink) {
  return eachRepeatDetail(dm, s, [&](const Table& t, const std::string&) {
    office::tableToDocument(sink, t, {}, false);
  });
}
int exportLoopDetails(TGPSDM& dm, const TcheckSettings& s, office::TSpreadsheetSink& sink) {
  return eachLoopDetail(dm, s, [&](const Table& t, const std::string& name) {
    sink.addSheet(name);
    office::tableToSheet(sink, t);
  });
}
int exportLoopDetails(TGPSDM& dm, const TcheckSettings& s, office::TDocumentSink& sink) {
  return eachLoopDetail(dm, s, [&](const Table& t, const std::string&) {
    office::tableToDocument(sink, t, {}, false);
  });
}

}  // namespace kvt
