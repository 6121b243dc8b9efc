/*
 * Reads typed text into a table and takes chart points from two of its columns. chartTableFromText
 * builds the fields from the header line, fills a fresh table with the rows and only then assigns
 * it to the caller's table. chartSeries finds both columns by their labels through fieldByLabel
 * and reads every cell through cellNumber. Before collecting any point it scans the x column once
 * to decide whether x comes from the cells or from the row positions.
 */
#include "table/chart_data.h"

#include <algorithm>
#include <cmath>

#include "foundations/fields.h"
#include "foundations/numtext.h"
#include "foundations/utf8.h"

namespace kvt {

std::vector<std::string> chartTableFromText(const std::vector<std::string>& lines,
                                            kvt::Table& table, std::vector<std::string>* problems) {
  std::vector<std::string> titles;
  std::vector<kvt::Field> fields;
  if (!lines.empty()) {
    // The last colon splits an entry into title and suffix, and the suffix is trimmed and
    // upper-cased, so "Depth:f" gives a real field. A suffix other than I, F or B is read as a
    // text size, and negative sizes become 0.
    for (const std::string& entry : kvt::splitStr(lines[0], ",")) {
      const std::size_t colon = entry.rfind(':');
      std::string title = colon == std::string::npos ? entry : entry.substr(0, colon);
      const std::string suffix = colon == std::string::npos
                                     ? std::string()
                                     : kvt::upperAscii(kvt::trim(entry.substr(colon + 1)));
      title = kvt::trim(title);
      // Field names follow the entry's position and ignore the title: the third entry is always
      // "F3".
      const std::string name = "F" + std::to_string(fields.size() + 1);
      kvt::Field f;
      if (suffix == "I")
        f = kvt::integerField(name, title);
      else if (suffix == "F")
        f = kvt::realField(name, title);
      else if (suffix == "B")
        f = kvt::boolField(name, title);
      else
        f = kvt::stringField(name, std::max(0, kvt::txtToInt(suffix)), title);
      fields.push_back(f);
      titles.push_back(title);
    }
  }
  // A header that ends with "," has no last column.
  if (!fields.empty() && titles.back().empty()) {
    fields.pop_back();
    titles.pop_back();
  }
  // Rows go into a separate table that is copied in with a single assign at the end, so the
  // caller's table changes in one reset.
  kvt::Table fresh(table.name(), fields);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (kvt::trim(lines[i]).empty()) continue;
    const kvt::TStrings cells = kvt::splitStr(lines[i], "\t", static_cast<int>(fields.size()));
    std::vector<kvt::Value> row(fields.size());
    for (std::size_t c = 0; c < fields.size(); ++c) {
      try {
        row[c] = kvt::valueFromText(fields[c].type, cells[c], fields[c].size);
      } catch (const std::exception& e) {
        if (problems)
          problems->push_back("第" + std::to_string(i + 1) + "行第" + std::to_string(c + 1) +
                              "列: " + e.what());
      }
    }
    // A cell whose conversion threw keeps its default (empty) Value in the row.
    fresh.appendStoredRow(row);
  }
  table.assign(fresh);
  return titles;
}

// The first field whose trimmed caption equals the trimmed title, ignoring case, or -1 when there
// is none.
static int fieldByLabel(const kvt::Table& t, std::string_view title) {
  const std::string want = kvt::trim(title);
  for (int i = 0; i < t.fieldCount(); ++i)
    if (kvt::sameText(kvt::trim(t.field(i).caption()), want)) return i;
  return -1;
}

// Doubles and integers are read directly, other values through their text. Null, text that does
// not parse, NaN and infinities all give false.
static bool cellNumber(const kvt::Table& t, int row, int field, double& out) {
  const kvt::Value& v = t.cell(row, field);
  if (kvt::isNull(v)) return false;
  if (const auto* d = std::get_if<double>(&v))
    out = *d;
  else if (const auto* i = std::get_if<std::int64_t>(&v))
    out = static_cast<double>(*i);
  else if (!kvt::tryTxtToFloat(kvt::valueToText(v), out))
    return false;
  return std::isfinite(out);
}

std::vector<ChartPoint> chartSeries(const kvt::Table& table, std::string_view xTitle,
                                    std::string_view yTitle) {
  std::vector<ChartPoint> pts;
  const int fx = fieldByLabel(table, xTitle);
  const int fy = fieldByLabel(table, yTitle);
  if (fx < 0 || fy < 0) return pts;
  // A single numeric x cell anywhere switches the whole series to numeric x. Rows whose x is then
  // not numeric are dropped, not numbered: with x cells "a", "2", "b", only the second row is
  // kept, with x = 2.
  bool anyNumericX = false;
  for (int r = 0; r < table.rowCount() && !anyNumericX; ++r) {
    double d;
    anyNumericX = cellNumber(table, r, fx, d);
  }
  for (int r = 0; r < table.rowCount(); ++r) {
    ChartPoint p;
    if (!cellNumber(table, r, fy, p.y)) continue;
    p.xText = table.cellText(r, fx);
    if (anyNumericX) {
      if (!cellNumber(table, r, fx, p.x)) continue;
    } else {
      // Positions come from the view row index and not from the point count, so skipped rows leave
      // gaps: if row 2 has no numeric y, the points get x = 1 and x = 3.
      p.x = r + 1;
    }
    pts.push_back(std::move(p));
  }
  return pts;
}

}  // namespace kvt
