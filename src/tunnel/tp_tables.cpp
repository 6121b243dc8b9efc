/*
 * Turns analysed sections into what the tunnel window shows. It gives column decimals for the
 * grids, builds summary rows, derives the screen line look from the settings, and writes a section
 * as map lines. The summary flows from sectionSummary into summaryFields or writeSummaryRows.
 * screenLines supplies the colours that sectionMapLines writes into each line. sectionExtent, from
 * the drawing code, sets the map's bounds.
 */
#include "tunnel/tp_tables.h"

#include <algorithm>
#include <cmath>

#include "foundations/angles.h"
#include "foundations/numtext.h"
#include "graphics/colour.h"
#include "tunnel/tp_drawing.h"

namespace kvt {

int tpColumnDecimals(const std::string& table, const std::string& field) {
  // These counter fields are whole numbers in every table.
  if (field == "num" || field == "M_n" || field == "D_belt") return -1;  // whole numbers
  if (table == "ADO_summary") {
    if (field == "over" || field == "under") return 4;
    if (field == "maxOver" || field == "maxUnder") return 3;
    return -1;
  }
  if (table == "ADO_scattered") {
    if (field == "s" || field == "a") return 3;
    if (field == "X" || field == "Y" || field == "H") return 4;
    return -1;
  }
  if (table == "ADO_surveyProfile" || table == "ADO_SCal") {
    // An ADO_SCal X holds an element number, so it is shown with no decimals.
    if (field == "a") return table == "ADO_SCal" ? 3 : 4;  // the edited first row: a chainage
    // After the analysis X holds the nearest design element and Y the direction (d.mmss) to
    // its foot, or the distance from the pointer: the element as a whole number.
    if (field == "X") return table == "ADO_SCal" ? 0 : 4;
    if (field == "Y" || field == "H" || field == "S") return 4;
    return -1;
  }
  if (table == "ADO_designprofile" || table == "ADO_DCal" || table == "ADO_secJD") {
    if (field == "type") return -1;
    return 4;
  }
  return -1;
}

TsectionSummary sectionSummary(const TsectionResult& r) {
  TsectionSummary s;
  // "*" marks an independent section, whose shown name is its printed chainage.
  s.chainage = r.name == "*" ? r.printed : r.name;
  // Areas stay nullopt when not computed, so the summary shows a blank rather than 0.
  if (r.areas.computed) {
    s.over = r.areas.over;
    s.under = r.areas.under;
  }
  s.maxOver = r.values.maxOver;
  s.maxUnder = r.values.maxUnder;
  return s;
}

std::vector<std::string> summaryFields(const TsectionSummary& s) {
  return {s.chainage, s.over ? fmtNum(20, 4, *s.over) : std::string(),
          s.under ? fmtNum(20, 4, *s.under) : std::string(), fmtNum(20, 3, s.maxOver),
          fmtNum(20, 3, s.maxUnder)};
}

Table makeSummaryTable() {
  return Table("ADO_summary",
               {stringField("chainage", 40, "里程"), realField("over", "超挖面积(平米)"),
                realField("under", "欠挖面积(平米)"), realField("maxOver", "最大超挖(m)"),
                realField("maxUnder", "最大欠挖(m)")});
}

void writeSummaryRows(Table& t, const std::vector<TsectionResult>& sections) {
  // The guard brackets the clearing and all the appends as one update.
  Table::UpdateGuard guard(t);
  t.emptyTable();
  auto opt = [](const std::optional<double>& v) { return v ? Value(*v) : Value(); };
  for (const TsectionResult& r : sections) {
    // Sections not compared with a design produce no row.
    if (!r.compared) continue;
    const TsectionSummary s = sectionSummary(r);
    t.appendStoredRow(
        {Value(s.chainage), opt(s.over), opt(s.under), Value(s.maxOver), Value(s.maxUnder)});
  }
}

TscreenLines screenLines(const TtpSettings& s) {
  TscreenLines l;
  // Positions outside their lists keep the TscreenLines defaults. Colour positions are 0-based
  // while listColour takes 1..7, so designLineColor 0 maps to listColour(1), red.
  auto type = [](int i, int def) { return i >= 0 && i < 5 ? i : def; };
  auto colour = [](int i, std::uint32_t def) { return i >= 0 && i < 7 ? listColour(i + 1) : def; };
  l.designLinetype = type(s.designLinetype, l.designLinetype);
  l.surveyLinetype = type(s.surveyLinetype, l.surveyLinetype);
  l.designColour = colour(s.designLineColor, l.designColour);
  l.surveyColour = colour(s.surveyLineColor, l.surveyColour);
  return l;
}

namespace {

std::string n4(double v) { return fmtNum(20, 4, v); }

std::string joined(const std::vector<std::string>& f) {
  std::string s;
  for (std::size_t i = 0; i < f.size(); ++i) s += (i ? "," : "") + f[i];
  return s;
}

}  // namespace

std::vector<std::string> sectionMapLines(const TsectionResult& r, const TscreenLines& look,
                                         int valueEvery) {
  std::vector<std::string> out;
  TsurveyPoints pts = r.points;
  sortByNum(pts);
  std::vector<std::string> design;
  const std::string dc = std::to_string(look.designColour);
  // Row 0 is skipped. Elements without a start, and kinds none and P, draw nothing.
  for (std::size_t i = 1; i < r.design.size(); ++i) {
    const TdesignRow& e = r.design[i];
    if (!e.hasStart || e.kind() == TdesignType::none || e.kind() == TdesignType::P) continue;
    const TsecPoint end = elementEnd(e);
    if (!isArc(e.kind())) {
      // A "B" line lists the start H and S, then the end H and S, then the colour.
      design.push_back(joined({"B", n4(e.H_), n4(e.S_), n4(end.H), n4(end.S), dc}));
      continue;
    }
    // The section's directions are azimuths (from up, clockwise towards +S) and the design's
    // sweep is clockwise: the map's arc by centre, start and sweep as it stands.
    design.push_back(joined({"0TA", "圆心" + std::to_string(e.num), n4(e.H), n4(e.S), n4(e.H_),
                             n4(e.S_), fmtNum(20, 6, e.a), dc}));
  }
  const TsectionExtent ext = sectionExtent(r);
  // With an empty extent, even the design lines already collected are dropped.
  if (ext.empty()) return out;  // nothing to draw
  const double sMin = ext.sMin, sMax = ext.sMax, hMin = ext.hMin, hMax = ext.hMax;
  // A tenth of the larger range around it: room for the values and the name, and the lines
  // clear of the window's edges.
  const double margin = std::max(0.1 * std::max(sMax - sMin, hMax - hMin), 0.5);
  // The bounds are written as top H, right S, bottom H, left S, each widened by the margin.
  out.push_back(joined(
      {"MAXVALUVES", n4(hMax + margin), n4(sMax + margin), n4(hMin - margin), n4(sMin - margin)}));
  out.insert(out.end(), design.begin(), design.end());
  const std::string sc = std::to_string(look.surveyColour);
  for (const TsurveyPoint& p : pts)
    out.push_back(joined({std::to_string(p.num), std::to_string(p.num), n4(p.H), n4(p.S)}));
  for (std::size_t i = 1; i < pts.size(); ++i)
    out.push_back(joined({"BN", std::to_string(pts[i - 1].num), std::to_string(pts[i].num), sc}));
  for (const TsurveyPoint& p : pts)
    out.push_back(joined({"PN", std::to_string(p.num), "R", "4", sc}));
  const bool both = !pts.empty() && r.design.size() > 1;
  if (both) {
    const std::string red = std::to_string(listColour(1));
    const double elev = r.elevation.value_or(0.0);
    // The horizontal axis runs at the design elevation (0 when there is none) across the full S
    // range. The vertical axis runs at S = 0 across the full H range.
    out.push_back(joined({"B", n4(elev), n4(sMin), n4(elev), n4(sMax), red}));
    out.push_back(joined({"B", n4(hMin), "0.0000", n4(hMax), "0.0000", red}));
    // The values: the smallest and the largest always, then every k-th point.
    int iMin = -1, iMax = -1;
    // Only points with a value count, and on a tie the first index is kept.
    for (std::size_t i = 0; i < pts.size(); ++i) {
      if (!pts[i].a) continue;
      if (iMin < 0 || *pts[i].a < *pts[static_cast<std::size_t>(iMin)].a)
        iMin = static_cast<int>(i);
      if (iMax < 0 || *pts[i].a > *pts[static_cast<std::size_t>(iMax)].a)
        iMax = static_cast<int>(i);
    }
    const int k = std::max(1, valueEvery);
    for (std::size_t i = 0; i < pts.size(); ++i) {
      const int ii = static_cast<int>(i);
      // With k = 3, the points at indices 2, 5, 8… (the 3rd, 6th, 9th) are labelled besides the
      // extremes. A valueEvery of 0 or less labels every point.
      if (!pts[i].a || (ii != iMin && ii != iMax && (ii + 1) % k != 0)) continue;
      out.push_back(
          joined({"T", n4(pts[i].H), n4(pts[i].S), fmtNum(20, 3, *pts[i].a), "12", sc, "", "0"}));
    }
  }
  // An empty name or "*" falls back to the printed chainage.
  std::string name = r.name.empty() || r.name == "*" ? r.printed : r.name;
  std::replace(name.begin(), name.end(), ',', ' ');  // a field of its own
  if (!name.empty())
    out.push_back(joined({"T", n4(hMax + 0.8 * margin), n4(sMin - margin), "断面里程:" + name, "14",
                          std::to_string(look.surveyColour), "", "0"}));
  return out;
}

}  // namespace kvt
