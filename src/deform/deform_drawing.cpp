/*
 * Turns a table of analysis results into a displacement drawing and then into drawing text lines.
 * deformDrawing reads each row's point, state, displacement and ellipse (the table holds mm; the
 * drawing works in m), picks an enlargement, places each vector tip and ellipse, and widens the
 * bounds to hold them and a legend band above. deformDrawingLines then writes the bounds, one
 * block per point, the vectors with arrow heads and ellipse polygons for points that are not
 * known, and the title and scale bar.
 */
#include "deform/deform_drawing.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <variant>

#include "foundations/angles.h"
#include "foundations/numtext.h"

namespace kvt {

namespace {

constexpr int kRed = 255;        // 0x00BBGGRR
constexpr int kBlue = 16711680;  // 0x00BBGGRR
constexpr int kBlack = 0;

// 1, 2 or 5 times a power of ten, not above x (x > 0).
double niceFloor(double x) {
  // Example: x = 37 gives p = 10 and f = 3.7, so the result is 20; x = 0.008 gives p = 0.001 and f
  // = 8, so 0.005.
  const double p = std::pow(10.0, std::floor(std::log10(x)));
  const double f = x / p;
  // A quotient a hair below 10 or 2 from the logarithm's rounding counts as reached.
  if (f >= 5.0 - 1e-9) return (f >= 10.0 - 1e-9 ? 10.0 : 5.0) * p;
  if (f >= 2.0 - 1e-9) return 2.0 * p;
  return p;
}

// Empty when the field is absent or the value is neither a double nor an integer; deformDrawing
// skips rows without a numeric x or y.
std::optional<double> number(const Table& t, int row, const char* field) {
  const int f = t.fieldIndex(field);
  if (f < 0) return {};
  const Value& v = t.storedValue(row, f);
  if (const double* d = std::get_if<double>(&v)) return *d;
  if (const std::int64_t* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
  return {};
}

std::string num(double v) { return fmtNum(1, 4, v); }

// A name as a field of a drawing line (the separator would cut it).
std::string fieldText(std::string s) {
  std::replace(s.begin(), s.end(), ',', ' ');
  return s;
}

std::string lineB(const coor_2& p, const coor_2& q, int colour) {
  return "B," + num(p.x) + "," + num(p.y) + "," + num(q.x) + "," + num(q.y) + "," +
         std::to_string(colour);
}

}  // namespace

double deformAutoScale(double extent, double largestDisplacement) {
  // A zero, negative, NaN or infinite largest displacement falls back to an enlargement of 1000.
  if (!(largestDisplacement > 0.0) || !std::isfinite(largestDisplacement)) return 1000.0;
  if (!(extent > 0.0) || !std::isfinite(extent)) extent = 1.0;
  // The largest vector plus its semi-axis is drawn at about a fifth of the network's extent:
  // extent 500 m and largest 0.01 m give 10000.
  return niceFloor(0.2 * extent / largestDisplacement);
}

TdeformDrawing deformDrawing(const Table& table, double scale) {
  TdeformDrawing d;
  double largest = 0.0;
  struct Row {
    TdeformFigure f;
    double dx = 0, dy = 0, E = 0, F = 0;
  };
  std::vector<Row> rows;
  const int nameField = table.fieldIndex("pntname"), stateField = table.fieldIndex("state");
  for (int r = 0; r < table.storedRowCount(); ++r) {
    const auto x = number(table, r, "x"), y = number(table, r, "y");
    if (!x || !y) continue;
    Row row;
    row.f.name = nameField >= 0 ? valueToText(table.storedValue(r, nameField)) : std::string();
    const std::string state =
        stateField >= 0 ? valueToText(table.storedValue(r, stateField)) : std::string();
    // Any state text other than the known and moved texts, including an empty one, is drawn as
    // stable.
    row.f.state = state == deformStateText(TdeformState::known)   ? TdeformState::known
                  : state == deformStateText(TdeformState::moved) ? TdeformState::moved
                                                                  : TdeformState::stable;
    row.f.at = {*x, *y};
    row.dx = number(table, r, "dx").value_or(0.0) / 1000.0;
    row.dy = number(table, r, "dy").value_or(0.0) / 1000.0;
    row.E = number(table, r, "E").value_or(0.0) / 1000.0;
    row.F = number(table, r, "F").value_or(0.0) / 1000.0;
    // T goes through dms2rad before use as an angle.
    row.f.azimuth = dms2rad(number(table, r, "T").value_or(0.0));
    // Known points do not count toward the largest displacement, so they do not affect the
    // automatic enlargement or the scale bar.
    if (row.f.state != TdeformState::known)
      largest = std::max(largest, std::hypot(row.dx, row.dy) + row.E);
    rows.push_back(row);
  }
  if (rows.empty()) return d;
  double top = rows[0].f.at.x, bottom = top, left = rows[0].f.at.y, right = left;
  for (const Row& r : rows) {
    top = std::max(top, r.f.at.x);
    bottom = std::min(bottom, r.f.at.x);
    left = std::min(left, r.f.at.y);
    right = std::max(right, r.f.at.y);
  }
  // Floored at 1 m, so a single point or coincident points still give a positive size.
  const double extent = std::max({top - bottom, right - left, 1.0});
  // A scale of zero or less asks for the automatic enlargement.
  d.scale = scale > 0.0 ? scale : deformAutoScale(extent, largest);
  for (Row& r : rows) {
    r.f.tip = {r.f.at.x + d.scale * r.dx, r.f.at.y + d.scale * r.dy};
    // Known points get no ellipse axes from this code.
    if (r.f.state != TdeformState::known) {
      r.f.a = d.scale * r.E;
      r.f.b = d.scale * r.F;
    }
    // Tips and ellipses widen the extent.
    const double reach = std::max(r.f.a, r.f.b);
    top = std::max(top, r.f.tip.x + reach);
    bottom = std::min(bottom, r.f.tip.x - reach);
    left = std::min(left, r.f.tip.y - reach);
    right = std::max(right, r.f.tip.y + reach);
    d.figures.push_back(r.f);
  }
  // The bar shows a round value not above the largest reach, with a minimum of 1 mm: a largest of
  // 0.0137 m gives 0.01 m. When nothing counts, it shows 10 mm.
  d.barDisplacement = largest > 0.0 ? std::max(niceFloor(largest), 0.001) : 0.01;
  // The legend sits above the points; the scale bar must fit beside it.
  const double size = std::max({top - bottom, right - left, d.scale * d.barDisplacement, 1.0});
  // The top fifth is kept free for the title and bar, with 5 % margins on the other sides. The
  // right edge also leaves room for 1.3 bar lengths from the left edge.
  d.band = 0.2 * size;
  d.top = top + d.band;
  d.bottom = bottom - 0.05 * size;
  d.left = left - 0.05 * size;
  d.right = std::max(right, left + 1.3 * d.scale * d.barDisplacement) + 0.05 * size;
  return d;
}

std::vector<coor_2> deformEllipsePolygon(const TdeformFigure& f, int segments) {
  std::vector<coor_2> p;
  // At least 8 segments. Point i = segments uses the angle of point 0, so the polygon closes on
  // exactly the first point.
  segments = std::max(segments, 8);
  const double c = std::cos(f.azimuth), s = std::sin(f.azimuth);
  for (int i = 0; i <= segments; ++i) {
    const double t = 2.0 * std::numbers::pi * (i % segments) / segments;
    // Along the major axis (azimuth T: (cos T, sin T) in x, y) and across it.
    const double u = f.a * std::cos(t), v = f.b * std::sin(t);
    p.push_back({f.tip.x + u * c - v * s, f.tip.y + u * s + v * c});
  }
  return p;
}

std::vector<std::string> deformDrawingLines(const TdeformDrawing& d) {
  std::vector<std::string> out;
  if (d.figures.empty()) return out;
  out.push_back("MAXVALUVES," + num(d.top) + "," + num(d.right) + "," + num(d.bottom) + "," +
                num(d.left));
  // The legend band is left out, so arrow heads scale with the points' area only.
  const double size = std::max(d.top - d.bottom - d.band, d.right - d.left);
  int k = 0;
  for (const TdeformFigure& f : d.figures) {
    const std::string name = fieldText(f.name);
    // Points are numbered from 1 in table order, and each is followed by its PN and TN lines.
    // Known points get "T" and the others "R".
    out.push_back(std::to_string(++k) + "," + name + "," + num(f.at.x) + "," + num(f.at.y));
    out.push_back("PN," + name + "," + (f.state == TdeformState::known ? "T" : "R") + ",8," +
                  std::to_string(kBlack));
    out.push_back("TN," + name + ",12," + std::to_string(kBlack));
  }
  for (const TdeformFigure& f : d.figures) {
    if (f.state == TdeformState::known) continue;
    const int colour = f.state == TdeformState::moved ? kRed : kBlue;
    const double len = std::hypot(f.tip.x - f.at.x, f.tip.y - f.at.y);
    // A zero displacement draws no vector and no arrow head, only the ellipse.
    if (len > 0.0) {
      out.push_back(lineB(f.at, f.tip, colour));
      // The arrow head: two strokes back from the tip at ±20° of the vector.
      const double back = std::atan2(f.at.y - f.tip.y, f.at.x - f.tip.x);
      // The head is at most a quarter of the vector, so short vectors keep a visible shaft.
      const double h = std::min(0.25 * len, 0.03 * size);
      for (const double turn : {-20.0, 20.0}) {
        const double az = back + turn * std::numbers::pi / 180.0;
        out.push_back(
            lineB(f.tip, {f.tip.x + h * std::cos(az), f.tip.y + h * std::sin(az)}, colour));
      }
    }
    if (f.a > 0.0) {
      const std::vector<coor_2> p = deformEllipsePolygon(f);
      for (std::size_t i = 1; i < p.size(); ++i) out.push_back(lineB(p[i - 1], p[i], colour));
    }
  }
  // The legend above the points: the title, then the scale bar and what it stands for.
  const double unit = d.band;
  // x grows upward here, so the title sits just under the top edge near the left one.
  const coor_2 title{d.top - 0.05 * unit, d.left + 0.05 * unit};
  out.push_back("T," + num(title.x) + "," + num(title.y) +
                ",变形分析：位移向量及95%误差椭圆（红色为移动的点，蓝色为稳定的点）,14," +
                std::to_string(kBlack));
  const double barX = d.top - 0.6 * unit;
  // The bar runs along y, its length being the enlarged bar displacement. Each end gets a short
  // tick across it.
  const coor_2 b0{barX, title.y}, b1{barX, title.y + d.scale * d.barDisplacement};
  out.push_back(lineB(b0, b1, kBlack));
  for (const coor_2& e : {b0, b1})
    out.push_back(lineB({e.x - 0.08 * unit, e.y}, {e.x + 0.08 * unit, e.y}, kBlack));
  // The label gives the bar value in mm and the enlargement factor.
  out.push_back("T," + num(barX + 0.1 * unit) + "," + num(b1.y + 0.1 * unit) + ",位移比例尺：" +
                fmtNumTrim(roundTo(3, d.barDisplacement * 1000.0)) + "mm（位移和误差椭圆放大" +
                fmtNumTrim(roundTo(6, d.scale)) + "倍）,12," + std::to_string(kBlack));
  return out;
}

}  // namespace kvt
