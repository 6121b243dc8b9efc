/*
 * Turns text-graphics lines into a DXF drawing whose entities all sit on one layer, with the line
 * type "Continuous" and the layer declared first. Each line is split into fields, and its command
 * in field 0 decides which entity is added. When field 0 begins with a number, fields 2 and 3 give
 * a point that is stored under the name in field 1. Later PN, BN, BU, BD and TN lines look that
 * point up by name, and the same point is the start `at` of the RB, RA, RS and TA cases.
 * Unreadable values or non-finite results drop the line's entities and, when a list is given,
 * report the line; the view is fitted once at the end.
 */
#include "graphics/cad_map.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "foundations/angles.h"
#include "foundations/geometry.h"
#include "foundations/numtext.h"
#include "graphics/colour.h"
#include "graphics/line_types.h"
#include "graphics/screen_map.h"
#include "graphics/text_graphics.h"

namespace kvt {

namespace {

// Every entity position passes through here: the coordinate's x becomes the drawing's second axis
// and y its first, and transitionVertices swaps the same way.
TDxfPoint drawingPoint(const coor_2& p) { return {p.y, p.x}; }

// Vertices of a transition: at most 1 m apart and at least 16 pieces, at most 4096.
std::vector<TDxfPoint> transitionVertices(const tPointBear& start, double length, double r1,
                                          double r2) {
  // For example, length 37.2 gives ceil = 38 pieces of about 0.98 m, and length 5 is raised to 16
  // pieces. Length 10000 is capped at 4096 pieces of about 2.44 m, so the cap wins over the 1 m
  // spacing.
  const int n = static_cast<int>(std::clamp(std::ceil(length), 16.0, 4096.0));
  std::vector<TDxfPoint> v;
  v.reserve(static_cast<std::size_t>(n) + 1);
  for (int i = 0; i <= n; ++i) {
    // The last vertex takes `length` itself rather than length·n/n, so the polyline ends exactly
    // where the element ends.
    const double s = i == n ? length : length * i / n;
    const tPointBear p = elementPoint(TgCommand::RS, start, s, length, r1, r2);
    v.push_back({p.y, p.x});
  }
  return v;
}

}  // namespace

TDxfDrawing mapToDxf(const std::vector<std::string>& lines, const std::string& layerName,
                     std::vector<TMapProblem>* problems) {
  TDxfDrawing d;
  // An empty layer name falls back to kDefaultMapLayer, so the layer row and every entity always
  // share a non-empty name.
  const std::string layer = layerName.empty() ? std::string(kDefaultMapLayer) : layerName;
  if (auto lt = lineTypeRecord("Continuous")) d.ltypes.push_back(*lt);
  d.layers.push_back({layer, 7, "Continuous"});
  TNamedPoints ps;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Lines with fewer than 4 fields are skipped silently and are never reported as problems.
    const TStrings f = splitGraphicsLine(lines[i], 9);
    if (f.size() < 4) continue;
    std::string bad;
    // Only the first failing field is kept in `bad`. tryTxtToFloat tells "out of range" from "not
    // a number", and k is the 0-based field index, so a bad fifth field reads "第4项…".
    auto num = [&](std::size_t k, double& v) {
      if (auto r = graphicsNumber(f, k)) {
        v = *r;
        return true;
      }
      double read = 0.0;
      if (bad.empty())
        bad = "第" + fmtNum(1, 0, static_cast<double>(k)) +
              (tryTxtToFloat(f[k], read) ? "项超出范围：" : "项不是数值：") + f[k];
      return false;
    };
    auto colour = [&](std::size_t k, int& out) {
      std::int64_t c = 0;
      if (!colourOfField(f[k], c)) {
        if (bad.empty()) bad = "颜色不是数值：" + f[k];
        return false;
      }
      out = cadColourNumber(c);
      return true;
    };
    const TgCommand cmd = graphicsCommand(f[0]);
    bool ok = true;
    coor_2 at;
    if (beginsWithNumber(f[0])) {
      ok = num(2, at.x) && num(3, at.y);
      if (ok) ps.add(f[1], at);
    }
    // Colour number 7 is the default; every case that draws sets `c` from its colour field first.
    int c = 7;
    // v is indexed by field number (v[4] holds field 4), so most slots stay unused.
    double v[8] = {};
    // The count before this line lets the finiteness check below remove exactly the entities this
    // line added.
    const std::size_t entitiesBefore = d.entities.size();
    // If the point definition failed, no entity is attempted and the line is reported.
    if (ok) switch (cmd) {
        case TgCommand::P:
          // The assignment inside the condition records failure, and && stops at the first bad
          // field, so `bad` names that field.
          if ((ok = num(1, v[1]) && num(2, v[2]) && colour(5, c)))
            d.addPoint(layer, drawingPoint({v[1], v[2]}), c);
          break;
        case TgCommand::PN:
          // An unknown point name leaves ok true: nothing is drawn and nothing is reported. The
          // same holds for BN, BU and BD when either end is missing.
          if ((ok = colour(4, c)))
            if (auto p = ps.find(f[1])) d.addPoint(layer, drawingPoint(*p), c);
          break;
        case TgCommand::B:
          if ((ok = num(1, v[1]) && num(2, v[2]) && num(3, v[3]) && num(4, v[4]) && colour(5, c)))
            d.addLine(layer, drawingPoint({v[1], v[2]}), drawingPoint({v[3], v[4]}), c);
          break;
        case TgCommand::BN:
        case TgCommand::BU:
        case TgCommand::BD: {
          double shift = 0.0;
          // BN takes no shift. BU moves both ends by +shift along the coordinate x, and BD by
          // −shift; a shift of 0.5 gives x + 0.5 or x − 0.5.
          if (cmd != TgCommand::BN) ok = num(5, shift);
          if (ok && (ok = colour(3, c))) {
            auto a = ps.find(f[1]), b = ps.find(f[2]);
            if (a && b) {
              const double dx = cmd == TgCommand::BD ? -shift : shift;
              d.addLine(layer, drawingPoint({a->x + dx, a->y}), drawingPoint({b->x + dx, b->y}), c);
            }
          }
          break;
        }
        case TgCommand::T:
          if ((ok = num(1, v[1]) && num(2, v[2]) && num(4, v[4]) && num(7, v[7]) && colour(5, c)))
            d.addLabel(layer, drawingPoint({v[1], v[2]}), v[4], f[3], v[7], c);
          break;
        case TgCommand::TN:
          if ((ok = num(2, v[2]) && num(5, v[5]) && colour(3, c)))
            if (auto p = ps.find(f[1])) d.addLabel(layer, drawingPoint(*p), v[2], f[1], v[5], c);
          break;
        case TgCommand::RB:
        case TgCommand::RA:
        case TgCommand::RS: {
          // RB needs an azimuth and a length, RA also r1 in field 6, and RS also r2 in field 7.
          // The azimuth is read in degrees-minutes-seconds and turned into radians.
          double az = 0, len = 0, r1 = 0, r2 = 0;
          ok = num(4, az) && num(5, len) && (cmd == TgCommand::RB || num(6, r1)) &&
               (cmd != TgCommand::RS || num(7, r2)) && colour(8, c);
          if (!ok) break;
          const tPointBear start{at.x, at.y, dms2rad(az)};
          if (cmd == TgCommand::RB) {
            d.addLine(layer, drawingPoint(at), drawingPoint(polarCoor(at, len, start.b)), c);
          } else if (cmd == TgCommand::RS) {
            // RA with r1 = 0 or len ≤ 0 falls through here and draws nothing without a problem.
            if (len > 0.0) d.addPolyline(layer, transitionVertices(start, len, r1, r2), c);
          } else if (r1 != 0.0 && len > 0.0) {
            // The arc runs through increasing azimuths (seen from its centre) on a right turn.
            const int k = r1 < 0.0 ? -1 : 1;
            const double r = std::fabs(r1);
            // With start azimuth 0 and r1 = 100, k = 1 puts the centre 100 m away at azimuth 90°.
            const coor_2 centre = polarCoor(at, r, start.b + k * std::numbers::pi / 2.0);
            const tPointBear end = elementPoint(cmd, start, len, len, r1, 0.0);
            const double aStart = inverseCoor(centre, at).azimuth,
                         aEnd = inverseCoor(centre, {end.x, end.y}).azimuth;
            // The ends are swapped by k because drawing arcs run counter-clockwise: a right turn
            // from aStart to aEnd is drawn from aEnd back to aStart.
            double from = azimuthToDrawingDegrees(k > 0 ? aEnd : aStart);
            double to = azimuthToDrawingDegrees(k > 0 ? aStart : aEnd);
            // With r = 10, any len of 62.83 m (2πr) or more draws the whole circle.
            if (len >= 2.0 * std::numbers::pi * r) {
              from = 0.0;
              to = 360.0;
            }
            d.addArc(layer, drawingPoint(centre), r, from, to, c);
          }
          break;
        }
        case TgCommand::TA: {
          coor_2 s;
          double sweep = 0;
          // The arc takes the colour of field 7, as on the screen.
          ok = num(4, s.x) && num(5, s.y) && num(6, sweep) && colour(7, c);
          if (!ok) break;
          const tdistance_azimuth da = inverseCoor(at, s);
          const double sw = dms2rad(sweep);
          // The negated comparison also stops a NaN distance. A zero radius or zero sweep draws
          // nothing and is not reported.
          if (!(da.distance > 0.0) || sw == 0.0) break;
          // Drawing arcs run counter-clockwise, i.e. towards decreasing azimuths: the arc from
          // the start through increasing azimuths begins at its far end.
          double from = azimuthToDrawingDegrees(sw > 0 ? da.azimuth + sw : da.azimuth);
          double to = azimuthToDrawingDegrees(sw > 0 ? da.azimuth : da.azimuth + sw);
          if (std::fabs(sw) >= 2.0 * std::numbers::pi) {
            from = 0.0;
            to = 360.0;
          }
          d.addArc(layer, drawingPoint(at), da.distance, from, to, c);
          break;
        }
        default: break;
      }
    // A line whose new entities hold any non-finite value loses all of them. Its message then
    // replaces any earlier one.
    if (!std::all_of(d.entities.begin() + static_cast<std::ptrdiff_t>(entitiesBefore),
                     d.entities.end(), isFiniteEntity)) {
      d.entities.resize(entitiesBefore);
      ok = false;
      bad = "数值超出范围，结果不是有限数";
    }
    // The problem keeps the 0-based index i, while the text counts lines from 1.
    if (!ok && problems)
      problems->push_back({i, "图形第" + fmtNum(1, 0, static_cast<double>(i + 1)) + "行不能转换（" +
                                  bad + "），已跳过：" + lines[i]});
  }
  // The view is fitted once, after all lines, so it covers every kept entity.
  d.fitView();
  return d;
}

}  // namespace kvt
