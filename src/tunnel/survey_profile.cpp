/*
 * Turns measured section text into point lists and places them in the section plane. splitSections
 * cuts the lines into "CHA-" blocks, readSectionText reads one block into station coordinates, a
 * chainage text and numbered points, and writeSectionText writes it back. For a section without a
 * given centre line, independentReference derives the reference from the points. sectionToOffsets
 * then gives each point its signed offset S and returns the signed area, which sectionSignedArea
 * computes in num order. reverseSection and sortByStationAngle reorder and renumber the points,
 * and the remaining functions move points to and from tables.
 */
#include "tunnel/survey_profile.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "foundations/fields.h"
#include "foundations/numtext.h"

namespace kvt {

namespace {

std::string upperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Empty, unparsable or non-finite text gives no value, so callers can tell a missing field from a
// zero.
std::optional<double> optNumber(const std::string& text) {
  const std::string t = trim(text);
  if (t.empty()) return std::nullopt;
  double v = 0.0;
  if (!tryTxtToFloat(t, v) || !std::isfinite(v)) return std::nullopt;
  return v;
}

// A coordinate no survey has (beyond 10^9 m): sums and squares of it overflow in the analysis.
bool outOfRange(const std::optional<double>& v) { return v && !withinSurveyRange(*v); }

// dx is the first axis, the same convention as sectionAzimuth; when both differences are zero the
// result is 0.
double azimuthXY(double dx, double dy) {
  if (dx == 0.0 && dy == 0.0) return 0.0;
  double a = std::atan2(dy, dx);
  if (a < 0) a += 2 * std::numbers::pi;
  return a;
}

}  // namespace

bool isSectionHeader(const std::string& line) {
  // The marker may appear anywhere in the line and in any case, e.g. "0,,,,cha-K1+200".
  return upperAscii(line).find("CHA-") != std::string::npos;
}

std::vector<TsectionBlock> splitSections(const std::vector<std::string>& lines) {
  std::vector<TsectionBlock> blocks;
  bool first = true;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Blank lines never start a block and leave first unchanged; blank lines inside a block stay
    // in its range and are skipped when it is read.
    if (trim(lines[i]).empty()) continue;
    if (isSectionHeader(lines[i])) {
      // A block ends where the next header starts; the last block runs to the end of lines.
      if (!blocks.empty()) blocks.back().last = i;
      blocks.push_back({i, lines.size(), false});
    } else if (first) {
      blocks.push_back({i, lines.size(), true});
    }
    first = false;
  }
  return blocks;
}

TsectionText readSectionText(const std::vector<std::string>& lines, const TsectionBlock& block,
                             bool independent, TinputErrors& errors) {
  TsectionText s;
  s.firstLine = static_cast<int>(block.first) + 1;
  std::size_t i = block.first;
  std::string header = "1,,,,CHA-*";
  // An implicit header consumes no line, so the block's first line is read as a point; the bound
  // also stops an empty block from reading past its end.
  if (!block.implicitHeader && i < block.last) header = lines[i++];
  const TStrings h = splitAuto(header, 5);
  s.stationX = optNumber(h[1]);
  s.stationY = optNumber(h[2]);
  s.stationH = optNumber(h[3]);
  // One coordinate out of range clears all three station values, so the station is used either
  // whole or not at all.
  if (outOfRange(s.stationX) || outOfRange(s.stationY) || outOfRange(s.stationH)) {
    errors.push_back({static_cast<int>(block.first) + 1,
                      "测站坐标超出范围（绝对值大于 1000000000）: " + trim(header)});
    s.stationX = s.stationY = s.stationH = std::nullopt;
  }
  std::string cha;
  // The last field holding "CHA-" wins, so the marker need not be in field 4; field 4 is used as
  // it stands only when no field holds it.
  for (const std::string& f : h)
    if (isSectionHeader(f)) cha = f;
  if (cha.empty()) cha = h[4];
  const std::size_t dash = cha.find('-');
  // Keeps the text after the first '-': "CHA-K12+345" gives "K12+345", and the implicit header
  // gives "*".
  s.chainageText = trim(dash == std::string::npos ? cha : cha.substr(dash + 1));
  s.name = independent ? std::string(kIndependentSection) + s.chainageText : s.chainageText;
  int index = 0;
  for (; i < block.last; ++i) {
    const std::string line = trim(lines[i]);
    if (line.empty()) continue;
    // index counts accepted point lines only; a rejected line undoes its increment, so nums run 1,
    // 2, 3… without gaps.
    ++index;
    const TStrings f = splitAuto(line, 4);
    TsurveyPoint p;
    p.num = index;
    const auto x = optNumber(f[1]), y = optNumber(f[2]), z = optNumber(f[3]);
    if (!x || !y || !z) {
      // Reported line numbers are 1-based positions in lines.
      errors.push_back({static_cast<int>(i) + 1, "实测断面点的坐标不对: " + line});
      --index;
      continue;
    }
    if (outOfRange(x) || outOfRange(y) || outOfRange(z)) {
      errors.push_back(
          {static_cast<int>(i) + 1, "实测断面点的坐标超出范围（绝对值大于 1000000000）: " + line});
      --index;
      continue;
    }
    p.X = *x;
    p.Y = *y;
    p.H = *z;
    s.points.push_back(p);
  }
  return s;
}

std::vector<std::string> writeSectionText(const TsectionText& s) {
  auto opt = [](const std::optional<double>& v) { return v ? fmtNum(20, 4, *v) : std::string(); };
  std::vector<std::string> lines;
  // A missing station coordinate becomes an empty field, which optNumber reads back as no value.
  lines.push_back("0," + opt(s.stationX) + "," + opt(s.stationY) + "," + opt(s.stationH) + ",CHA-" +
                  s.chainageText);
  int n = 0;
  for (const TsurveyPoint& p : s.points)
    lines.push_back(std::to_string(++n) + "," + fmtNum(20, 4, p.X) + "," + fmtNum(20, 4, p.Y) +
                    "," + fmtNum(20, 4, p.H));
  return lines;
}

void sortByNum(TsurveyPoints& points) {
  std::stable_sort(points.begin(), points.end(),
                   [](const TsurveyPoint& a, const TsurveyPoint& b) { return a.num < b.num; });
}

std::optional<TsectionRef> independentReference(const TsurveyPoints& input) {
  if (input.empty()) return std::nullopt;
  TsurveyPoints points = input;
  sortByNum(points);
  // Each coordinate is divided by n before summing, which keeps the partial sums at the scale of
  // the coordinates.
  const double n = static_cast<double>(points.size());
  double mx = 0.0, my = 0.0;
  for (const TsurveyPoint& p : points) {
    mx += p.X / n;
    my += p.Y / n;
  }
  double sxx = 0.0, syy = 0.0, sxy = 0.0;
  for (const TsurveyPoint& p : points) {
    sxx += (p.X - mx) * (p.X - mx);
    syy += (p.Y - my) * (p.Y - my);
    sxy += (p.X - mx) * (p.Y - my);
  }
  // The direction of the principal axis as an azimuth (x north first, clockwise to y east).
  double trace = 0.5 * std::atan2(2 * sxy, sxx - syy);
  // Orientation: towards the last point (or, for a closed trace, the farthest from the first).
  const TsurveyPoint& a = points.front();
  // Example: points (X 0, Y 0) and (X 0, Y 10) give centroid (0, 5), Sxx 0, Syy 50 and Sxy 0, so
  // the trace is ½·atan2(0, −50) = π/2 (east). The last point lies along it, so ref is 0 (north),
  // and sectionToOffsets gives the points S −5 and +5.
  const TsurveyPoint* b = &points.back();
  double d = std::hypot(b->X - a.X, b->Y - a.Y);
  // A last point within 1e-9 of the first, as for a closed trace, gives no direction, so the point
  // farthest from the first is used instead.
  if (d < 1e-9) {
    for (const TsurveyPoint& p : points) {
      const double dp = std::hypot(p.X - a.X, p.Y - a.Y);
      if (dp > d) {
        d = dp;
        b = &p;
      }
    }
  }
  const double along = (b->X - a.X) * std::cos(trace) + (b->Y - a.Y) * std::sin(trace);
  // atan2 fixes the axis only up to a half-turn; this flip makes it point from the first point
  // towards the chosen one.
  if (along < 0) trace += std::numbers::pi;
  // The reference azimuth is a quarter turn anticlockwise of the trace, so points ahead along the
  // trace have sin(az − ref) > 0 and therefore positive S.
  double ref = trace - std::numbers::pi / 2;
  while (ref < 0) ref += 2 * std::numbers::pi;
  while (ref >= 2 * std::numbers::pi) ref -= 2 * std::numbers::pi;
  return TsectionRef{mx, my, ref};
}

double sectionSignedArea(const TsurveyPoints& input) {
  TsurveyPoints points = input;
  sortByNum(points);
  double sum = 0.0;
  // The polygon closes from the last point back to the first; with no points the loop is skipped
  // and the area is 0.
  for (std::size_t i = 0; i < points.size(); ++i) {
    const TsurveyPoint& p = points[i];
    const TsurveyPoint& q = points[(i + 1) % points.size()];
    sum += p.H * q.S - p.S * q.H;
  }
  return sum / 2;
}

double sectionToOffsets(TsurveyPoints& points, const TsectionRef& ref) {
  for (TsurveyPoint& p : points) {
    const double dx = p.X - ref.x, dy = p.Y - ref.y;
    const double dist = std::hypot(dx, dy);
    // The sign comes from the sine of the angle from ref.b to the point's azimuth: positive means
    // clockwise of the reference azimuth, to its right. A point exactly on the reference line or
    // its reverse gets S 0.
    const double side = std::sin(azimuthXY(dx, dy) - ref.b);
    p.S = side > 0 ? dist : (side < 0 ? -dist : 0.0);
  }
  // Offsets change in place, but the points are not reordered; the area is taken from a sorted
  // copy.
  return sectionSignedArea(points);
}

void reverseSection(TsurveyPoints& points, bool flip) {
  const int count = static_cast<int>(points.size());
  for (TsurveyPoint& p : points) {
    // With 5 points, num 1 and 5 swap and 3 stays 3; with flip, S changes sign as well.
    p.num = count - p.num + 1;
    if (flip) p.S = -p.S;
  }
  sortByNum(points);
}

void sortByStationAngle(TsurveyPoints& points, double stationH, double stationS) {
  std::vector<std::pair<double, std::size_t>> key;
  for (std::size_t i = 0; i < points.size(); ++i)
    key.push_back({azimuthXY(stationH - points[i].H, stationS - points[i].S), i});
  std::stable_sort(key.begin(), key.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  TsurveyPoints sorted;
  for (const auto& k : key) {
    sorted.push_back(points[k.second]);
    sorted.back().num = static_cast<int>(sorted.size());
  }
  points.swap(sorted);
}

Table makeSurveyTable(const std::string& name) {
  return Table(name, {integerField("num", "序"), realField("X"), realField("Y"), realField("H"),
                      realField("S"), realField("a")});
}

TsurveyPoints readSurveyRows(const Table& t) {
  TsurveyPoints out;
  const int f[6] = {t.fieldIndex("num"), t.fieldIndex("X"), t.fieldIndex("Y"),
                    t.fieldIndex("H"),   t.fieldIndex("S"), t.fieldIndex("a")};
  auto num = [&](int row, int k) -> std::optional<double> {
    if (f[k] < 0) return std::nullopt;
    return optNumber(valueToText(t.storedValue(row, f[k])));
  };
  for (int i = 0; i < t.storedRowCount(); ++i) {
    TsurveyPoint p;
    // A missing or unparsable num falls back to the 1-based row position; missing coordinates
    // become 0, and a missing a stays empty.
    p.num = static_cast<int>(num(i, 0).value_or(i + 1));
    p.X = num(i, 1).value_or(0.0);
    p.Y = num(i, 2).value_or(0.0);
    p.H = num(i, 3).value_or(0.0);
    p.S = num(i, 4).value_or(0.0);
    p.a = num(i, 5);
    out.push_back(p);
  }
  sortByNum(out);
  return out;
}

void writeSurveyRows(Table& t, const TsurveyPoints& points) {
  Table::UpdateGuard guard(t);
  t.emptyTable();
  for (const TsurveyPoint& p : points)
    t.appendStoredRow({Value(static_cast<std::int64_t>(p.num)), Value(p.X), Value(p.Y), Value(p.H),
                       Value(p.S), p.a ? Value(*p.a) : Value()});
}

}  // namespace kvt
