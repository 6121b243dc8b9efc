/*
 * Keeps a drawing as comma-split text-graphics lines and maps it between world coordinates and
 * picture pixels. setMapData stores each line twice, as text and as fields, and works out the
 * extent lt/rb. The fit methods turn that extent, or the places the lines reach, into scale1 and
 * dispOrient, which xy_scrnXy and scrnXY_xy then use. drawmap replays every line in order through
 * an anonymous Painter that defines named points as it goes and clips geometry to the visible
 * world rectangle before rounding to pixels. Panning, zooming and text resizing edit that state;
 * table export and .tm reading and writing work on the same lines.
 */
#include "graphics/screen_map.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <tuple>

#include "foundations/alignment_geometry.h"
#include "foundations/angles.h"
#include "foundations/fields.h"
#include "foundations/geometry.h"
#include "foundations/numtext.h"
#include "foundations/text_file.h"
#include "foundations/utf8.h"
#include "graphics/colour.h"
#include "graphics/labels.h"

namespace kvt {

namespace {

// Bounds on scale1 in every fit and zoom; they keep scale1 positive, so scrnXY_xy and distance
// never divide by zero.
constexpr double kMinScale = 1e-6;  // pixels per metre
constexpr double kMaxScale = 1e6;
// Points one curve may contribute to one painting; a bound, never reached by a real drawing.
constexpr std::size_t kMaxCurvePoints = 4'000'000;

// Picture pixel of a coordinate, rounded to nearest with halves to even. Callers clip first;
// the clamp only keeps the conversion defined.
int pixelOf(double v) {
  // Written as a negated comparison so that NaN also falls here; values beyond ±1e9 are held there
  // so the int conversion stays within range.
  if (!(v > -1e9)) return -1000000000;
  if (v > 1e9) return 1000000000;
  // In the default rounding mode, halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
  return static_cast<int>(std::nearbyint(v));
}

// World rectangle in coor_2 terms (x north, y east), used as the visible area for clipping and
// culling.
struct WorldRect {
  double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  // Callers pass a pixel count times px_ (metres per pixel), which turns a pixel margin into
  // metres.
  WorldRect expanded(double d) const { return {xmin - d, xmax + d, ymin - d, ymax + d}; }
  bool contains(const coor_2& p) const {
    return p.x >= xmin && p.x <= xmax && p.y >= ymin && p.y <= ymax;
  }
  // Closed overlap test on both axes; boxes that only touch at an edge count as meeting.
  bool meetsBox(double bxmin, double bxmax, double bymin, double bymax) const {
    return bxmin <= xmax && bxmax >= xmin && bymin <= ymax && bymax >= ymin;
  }
};

// Liang-Barsky: the part of the segment inside the rectangle.
bool clipSegment(coor_2& a, coor_2& b, const WorldRect& r) {
  // [t0, t1] is the kept range of a + t·(b − a); each of the four edges can only narrow it.
  double t0 = 0.0, t1 = 1.0;
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x - r.xmin, r.xmax - a.x, a.y - r.ymin, r.ymax - a.y};
  for (int i = 0; i < 4; ++i) {
    // A zero p means the segment runs parallel to that edge, so it is wholly outside when q < 0
    // and the edge sets no bound otherwise.
    if (p[i] == 0.0) {
      if (q[i] < 0.0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    // Negative p is an entering edge and raises t0; positive p is a leaving edge and lowers t1.
    // Once t0 passes t1, nothing is inside. Example: a=(−1,5), b=(11,5) in 0..10 × 0..10 gives
    // t0=1/12 and t1=11/12, so the result is (0,5)–(10,5).
    if (p[i] < 0.0) {
      if (t > t1) return false;
      t0 = std::max(t0, t);
    } else {
      if (t < t0) return false;
      t1 = std::min(t1, t);
    }
  }
  // The copy is needed because a is overwritten before b is computed from the original start.
  const coor_2 a0 = a;
  a = {a0.x + t0 * dx, a0.y + t0 * dy};
  b = {a0.x + t1 * dx, a0.y + t1 * dy};
  return true;
}

// Does the outline of the circle pass through the rectangle?
bool circleOutlineMeets(const coor_2& c, double radius, const WorldRect& r) {
  // The nearest point of the rectangle to the centre; when it lies farther than the radius, the
  // whole rectangle is outside the circle.
  const double nx = std::clamp(c.x, r.xmin, r.xmax), ny = std::clamp(c.y, r.ymin, r.ymax);
  if (std::hypot(nx - c.x, ny - c.y) > radius) return false;
  // The farthest corner; when even it lies inside the radius, the rectangle sits within the disc
  // and the outline misses it. Example: centre (0,0) and r=100 against 0..1 × 0..1 give a farthest
  // distance of about 1.41, so the result is false.
  const double fx = std::max(std::fabs(c.x - r.xmin), std::fabs(c.x - r.xmax));
  const double fy = std::max(std::fabs(c.y - r.ymin), std::fabs(c.y - r.ymax));
  return std::hypot(fx, fy) >= radius;
}

// Index 0 is reported as 1.
std::string lineNumberText(std::size_t i) { return fmtNum(1, 0, static_cast<double>(i + 1)); }

// One painting pass: it reads each line's fields through f_, records named points in the map's
// table, and culls against view_ with px_ as metres per pixel.
class Painter {
 public:
  Painter(const TVeyMap& map, TMapCanvas& canvas, TNamedPoints& ps)
      : map_(map), c_(canvas), ps_(ps) {
    // The picture spans screen (0,0) to twice dispCenter. Taking the min and max of the two
    // corners is needed because screen y runs south while world x runs north.
    const coor_2 a = map.scrnXY_xy(0.0, 0.0);
    const coor_2 b = map.scrnXY_xy(2.0 * map.dispCenter.x, 2.0 * map.dispCenter.y);
    view_ = {std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y)};
    px_ = 1.0 / map.scale1;
  }

  // Draws one padded line; returns the reason when it cannot be drawn.
  std::string draw(const TStrings& f) {
    // Kept only for this call; field, num and pen all read through it.
    f_ = &f;
    const TgCommand cmd = graphicsCommand(f.empty() ? std::string() : f[0]);
    switch (cmd) {
      // A point line with four fields or fewer is passed over without a report; a longer one
      // defines a named point.
      case TgCommand::point:
        if (f.size() > 3 && !definePoint()) return bad_;
        return {};
      case TgCommand::P: return drawP(false);
      case TgCommand::PN: return drawP(true);
      case TgCommand::B: return drawB();
      case TgCommand::BN: return drawBN(0.0);
      // The shift is in pixels and is added to screen y, which grows downward, so BU negates it to
      // move the line up.
      case TgCommand::BU:
      case TgCommand::BD: {
        double shift = 0;
        if (!num(5, shift)) return bad_;
        return drawBN(cmd == TgCommand::BU ? -shift : shift);
      }
      case TgCommand::T: return drawT(false);
      case TgCommand::TN: return drawT(true);
      // An element line also defines its start as a named point (fields 1–3) before anything is
      // drawn.
      case TgCommand::RB:
      case TgCommand::RA:
      case TgCommand::RS:
        if (!definePoint()) return bad_;
        return drawElement(cmd);
      case TgCommand::TA:
        if (!definePoint()) return bad_;
        return drawTA();
      // Any other command draws nothing and reports nothing.
      default: return {};
    }
  }

 private:
  const std::string& field(std::size_t i) const {
    static const std::string empty;
    // A missing field reads as a static empty string, so lookups past the end never throw.
    return i < f_->size() ? (*f_)[i] : empty;
  }
  // A field that graphicsNumber accepts is used. Otherwise bad_ gets one of three messages: one
  // for a missing field, and, for a present field, one chosen by whether tryTxtToFloat could still
  // read the text. Items are numbered from 1 in the message.
  bool num(std::size_t i, double& v) {
    if (auto r = graphicsNumber(*f_, i)) {
      v = *r;
      return true;
    }
    double read = 0.0;
    const bool tooLarge = i < f_->size() && tryTxtToFloat((*f_)[i], read);
    bad_ = i < f_->size()
               ? "第" + lineNumberText(i) + (tooLarge ? "项超出范围：" : "项不是数值：") + (*f_)[i]
               : "缺少第" + lineNumberText(i) + "项";
    return false;
  }
  // When the colour is missing or unreadable, bad_ is set and the canvas pen is left as it was.
  bool pen(std::size_t i) {
    std::int64_t colour = 0;
    if (i >= f_->size() || !colourOfField((*f_)[i], colour)) {
      bad_ = i < f_->size() ? "颜色不是数值：" + (*f_)[i] : "缺少颜色项";
      return false;
    }
    c_.setPen(static_cast<std::uint32_t>(colour));
    return true;
  }
  // Field 1 is the name and fields 2 and 3 are x and y; the point goes into ps_ only when both
  // numbers read.
  bool definePoint() {
    double x = 0, y = 0;
    if (f_->size() < 4) {
      bad_ = "点定义少于四项";
      return false;
    }
    if (!num(2, x) || !num(3, y)) return false;
    ps_.add(field(1), {x, y});
    return true;
  }
  // The shift is applied to screen y only, after the world-to-screen transform.
  TPixel pixel(const coor_2& p, double shiftPx = 0.0) const {
    const TScreenPointF s = map_.xy_scrnXy(p);
    return {pixelOf(s.x), pixelOf(s.y + shiftPx)};
  }

  // Layout for P: x 1, y 2, symbol 3, size 4, colour 5. For PN: name 1, symbol 2, size 3, colour
  // 4. For PN the size field is checked before the name lookup, so a bad size is reported even
  // when the name is unknown; an unknown name is skipped silently.
  std::string drawP(bool named) {
    coor_2 p;
    std::size_t k = 0;  // index of the symbol field
    if (named) {
      const auto at = ps_.find(field(1));
      double dummy;
      if (!num(3, dummy)) return bad_;
      if (!at) return {};
      p = *at;
      k = 2;
    } else {
      if (!num(1, p.x) || !num(2, p.y)) return bad_;
      k = 3;
    }
    double size = 0;
    if (!num(k + 1, size)) return bad_;
    if (!pen(k + 2)) return bad_;
    const std::string symbol = upperAscii(trim(field(k)));
    size = std::fabs(size);
    // Symbol "0" is a circle whose size is a world diameter in metres. Every other symbol is
    // measured in pixels and capped at 4096.
    if (symbol != "0") size = std::min(size, 4096.0);  // pixels
    if (symbol == "0") {
      const double r = size / 2.0;
      // The circle is culled against the view grown by one pixel; rp is its radius in pixels.
      if (!circleOutlineMeets(p, r, view_.expanded(px_))) return {};
      const TScreenPointF s = map_.xy_scrnXy(p);
      const double rp = r * map_.scale1;
      // Example: r = 1000 m at scale1 = 10 gives rp = 10000 px, so only a curve of length 2πr is
      // traced, and only where it is visible.
      if (rp > 4096.0) {
        // A circle larger than any picture: only its visible part, as a curve.
        curve(2.0 * std::numbers::pi * r, [&](double len) {
          const double a = len / r;
          return coor_2{p.x + r * std::cos(a), p.y + r * std::sin(a)};
        });
        return {};
      }
      c_.ellipse(pixelOf(s.x - rp), pixelOf(s.y - rp), pixelOf(s.x + rp), pixelOf(s.y + rp));
      return {};
    }
    // Pixel symbols are skipped once their point lies more than size + 2 pixels outside the view.
    if (!view_.expanded((size + 2.0) * px_).contains(p)) return {};
    const TScreenPointF s = map_.xy_scrnXy(p);
    if (symbol == "T") {
      // An equilateral triangle around the point: the apex is size pixels up and the base size/2
      // down, with a half-width of size·cos 30°. Example: size 10 gives a half-width of about
      // 8.66.
      const double half = size * std::cos(std::numbers::pi / 6.0);
      const TPixel apex{pixelOf(s.x), pixelOf(s.y - size)};
      const TPixel left{pixelOf(s.x - half), pixelOf(s.y + size / 2.0)};
      const TPixel right{pixelOf(s.x + half), pixelOf(s.y + size / 2.0)};
      c_.line(apex, left);
      c_.line(left, right);
      c_.line(right, apex);
      return {};
    }
    // Every other symbol is a circle of diameter size pixels; "B" also gets a cross at 45° inside
    // it.
    const double r = size / 2.0;
    c_.ellipse(pixelOf(s.x - r), pixelOf(s.y - r), pixelOf(s.x + r), pixelOf(s.y + r));
    if (symbol == "B") {
      const double d = r * std::cos(std::numbers::pi / 4.0);
      c_.line({pixelOf(s.x - d), pixelOf(s.y - d)}, {pixelOf(s.x + d), pixelOf(s.y + d)});
      c_.line({pixelOf(s.x + d), pixelOf(s.y - d)}, {pixelOf(s.x - d), pixelOf(s.y + d)});
    }
    return {};
  }

  void segment(coor_2 a, coor_2 b, double shiftPx = 0.0) {
    // Clipping in world units before converting to pixels keeps the pixel values small. The extra
    // 2 px plus the shift lets shifted lines still reach the picture edges.
    if (!clipSegment(a, b, view_.expanded((2.0 + std::fabs(shiftPx)) * px_))) return;
    c_.line(pixel(a, shiftPx), pixel(b, shiftPx));
  }

  // Fields 1–4 are the two end points and field 5 the colour.
  std::string drawB() {
    coor_2 a, b;
    if (!num(1, a.x) || !num(2, a.y) || !num(3, b.x) || !num(4, b.y)) return bad_;
    if (!pen(5)) return bad_;
    segment(a, b);
    return {};
  }

  // The colour field is checked as a number before the names are looked up, so a bad colour is
  // reported even when a point is unknown. Unknown points draw nothing.
  std::string drawBN(double shiftPx) {
    double dummy;
    if (!num(3, dummy)) return bad_;
    const auto a = ps_.find(field(1));
    const auto b = ps_.find(field(2));
    if (!a || !b) return {};
    if (!pen(3)) return bad_;
    segment(*a, *b, shiftPx);
    return {};
  }

  // Layout for T: x 1, y 2, text 3, height 4, colour 5, font 6, angle 7. For TN the name in field
  // 1 is also the text, with height 2, colour 3, font 4, angle 5. The angle is read only when its
  // field is present, so it defaults to 0.
  std::string drawT(bool named) {
    coor_2 p;
    std::string text;
    double height = 0, angle = 0;
    std::size_t k = 0;  // index of the height field
    if (named) {
      if (!num(2, height)) return bad_;
      const auto at = ps_.find(field(1));
      if (!at) return {};
      p = *at;
      text = field(1);
      k = 2;
    } else {
      if (!num(1, p.x) || !num(2, p.y) || !num(4, height)) return bad_;
      text = field(3);
      k = 4;
    }
    if (!pen(k + 1)) return bad_;
    if (k + 3 < f_->size() && !num(k + 3, angle)) return bad_;
    std::string font = trim(field(k + 2));
    if (font.empty()) font = kDefaultMapFont;
    // A rough pixel reach for culling. Example: height 12 and display width 4 give 12·5 + 2 = 62
    // px, converted to metres through px_.
    const double reach = std::fabs(height) * (displayWidth(text) + 1.0) + 2.0;
    if (!view_.expanded(reach * px_).contains(p)) return {};
    // Never upside down: a text that would read from right to left is turned in its place.
    const TuprightLabel u = uprightLabel(angle, estimatedTextWidth(text, height), std::fabs(height),
                                         TlabelAnchor::topLeft);
    const TScreenPointF s = map_.xy_scrnXy(p);
    // u.dy is subtracted because screen y grows downward.
    c_.text({pixelOf(s.x + u.dx), pixelOf(s.y - u.dy)}, text, height, font, u.angle);
    return {};
  }

  // Polyline runs along a curve, one pixel apart, only where the curve can be seen.
  void curve(double length, const std::function<coor_2(double)>& at) {
    // Lengths that are not positive, NaN or infinite draw nothing. step is one pixel in metres.
    if (!(length > 0.0) || !std::isfinite(length)) return;
    const double step = px_;
    const WorldRect view = view_.expanded(2.0 * px_);
    std::vector<std::pair<double, double>> spans;
    // Splits the length range in halves, drops pieces whose padded box misses the view, and keeps
    // pieces of at most 256 pixels (or at depth 60) as spans. A span that follows on from the
    // previous one is merged into it.
    std::function<void(double, coor_2, double, coor_2, int)> visit =
        [&](double s0, coor_2 p0, double s1, coor_2 p1, int depth) {
          // Every point of a piece of length l lies within l/2 of one of its ends.
          const double h = (s1 - s0) / 2.0;
          if (!view.meetsBox(std::min(p0.x, p1.x) - h, std::max(p0.x, p1.x) + h,
                             std::min(p0.y, p1.y) - h, std::max(p0.y, p1.y) + h))
            return;
          // The depth limit bounds the recursion even when step is tiny next to the length.
          if (s1 - s0 <= 256.0 * step || depth >= 60) {
            if (!spans.empty() && spans.back().second == s0)
              spans.back().second = s1;
            else
              spans.emplace_back(s0, s1);
            return;
          }
          const double sm = s0 + h;
          const coor_2 pm = at(sm);
          visit(s0, p0, sm, pm, depth + 1);
          visit(sm, pm, s1, p1, depth + 1);
        };
    visit(0.0, at(0.0), length, at(length), 0);
    std::size_t budget = kMaxCurvePoints;
    for (const auto& [a, b] : spans) {
      std::vector<TPixel> pts;
      // Samples run over whole multiples of step, the last one clamped to the length, and repeated
      // pixels are dropped. Example: step 0.1 and span [0.25, 0.73] give k from 2 to 8.
      const double k0 = std::floor(a / step), k1 = std::ceil(b / step);
      for (double k = k0; k <= k1 && budget > 0; k += 1.0, --budget) {
        const double s = std::min(k * step, length);
        const TPixel p = pixel(at(s));
        if (pts.empty() || !(pts.back() == p)) pts.push_back(p);
        if (s >= length) break;
      }
      // A run that collapsed to one pixel is doubled so the polyline still gets two points and
      // shows as a dot.
      if (pts.size() == 1) pts.push_back(pts.front());
      if (!pts.empty()) c_.polyline(pts);
      // The budget is shared by all spans; once it is used up, the remaining spans are not drawn.
      if (budget == 0) break;
    }
  }

  // Field 4 is the azimuth in degrees-minutes-seconds, field 5 the length, fields 6 and 7 the
  // radii and field 8 the colour. RB needs no radius, RA one and RS two.
  std::string drawElement(TgCommand cmd) {
    double az = 0, length = 0, r1 = 0, r2 = 0;
    if (!num(4, az) || !num(5, length)) return bad_;
    if (cmd != TgCommand::RB && !num(6, r1)) return bad_;
    if (cmd == TgCommand::RS && !num(7, r2)) return bad_;
    if (!pen(8)) return bad_;
    double x = 0, y = 0;
    if (!num(2, x) || !num(3, y)) return bad_;
    const tPointBear s0{x, y, dms2rad(az)};
    if (cmd == TgCommand::RB) {
      segment({x, y}, polarCoor({x, y}, length, s0.b));
      return {};
    }
    // An arc of radius 0 has no points.
    if (cmd == TgCommand::RA && r1 == 0.0) return {};
    curve(length, [&](double s) {
      const tPointBear p = elementPoint(cmd, s0, s, length, r1, r2);
      return coor_2{p.x, p.y};
    });
    return {};
  }

  // Fields 2–3 are the centre, 4–5 the start point, 6 the sweep in degrees-minutes-seconds and 7
  // the colour. The radius and start angle come from centre to start, and a positive sweep
  // increases the angle along an arc of length r·|sweep|.
  std::string drawTA() {
    coor_2 c, s;
    double sweep = 0;
    if (!num(2, c.x) || !num(3, c.y) || !num(4, s.x) || !num(5, s.y) || !num(6, sweep)) return bad_;
    if (!pen(7)) return bad_;
    const tdistance_azimuth da = inverseCoor(c, s);
    const double sw = dms2rad(sweep);
    // A zero radius, a NaN distance or a zero sweep draws nothing.
    if (!(da.distance > 0.0) || sw == 0.0) return {};
    const double r = da.distance;
    curve(r * std::fabs(sw), [&](double len) {
      const double a = da.azimuth + (sw > 0 ? len : -len) / r;
      return coor_2{c.x + r * std::cos(a), c.y + r * std::sin(a)};
    });
    return {};
  }

  const TVeyMap& map_;
  TMapCanvas& c_;
  TNamedPoints& ps_;
  WorldRect view_;
  double px_ = 1.0;
  // Points at the line being drawn, and only during draw.
  const TStrings* f_ = nullptr;
  // The reason for the last failed read.
  std::string bad_;
};

}  // namespace

// drawCmdTxts and drawDatas stay parallel, one entry per line. reported_ is cleared only when the
// lines are replaced, so appended lines do not bring back earlier reports.
void TVeyMap::setMapData(const std::vector<std::string>& lines, bool appendData) {
  if (!appendData) {
    drawCmdTxts.clear();
    drawDatas.clear();
    reported_.clear();
  }
  for (const std::string& l : lines) {
    drawCmdTxts.push_back(l);
    drawDatas.push_back(splitGraphicsLine(l));
  }
  // Extent.
  if (!drawDatas.empty() && drawDatas.front().size() > 4 &&
      graphicsCommand(drawDatas.front()[0]) == TgCommand::maxValues) {
    const TStrings& f = drawDatas.front();
    const auto top = graphicsNumber(f, 1), right = graphicsNumber(f, 2),
               bottom = graphicsNumber(f, 3), left = graphicsNumber(f, 4);
    if (top && right && bottom && left) {
      lt = {*left, *top};
      rb = {*right, *bottom};
      return;
    }
  }
  double xmin = std::numeric_limits<double>::infinity(), xmax = -xmin, ymin = xmin, ymax = -xmin;
  for (const TStrings& f : drawDatas) {
    // Only lines whose first field begins with a number are scanned, using fields 2 and 3 as x and
    // y.
    if (f.size() <= 3 || !beginsWithNumber(f[0])) continue;
    const auto x = graphicsNumber(f, 2), y = graphicsNumber(f, 3);
    if (!x || !y) continue;
    xmin = std::min(xmin, *x);
    xmax = std::max(xmax, *x);
    ymin = std::min(ymin, *y);
    ymax = std::max(ymax, *y);
  }
  // lt holds (smallest y, largest x). Example: points (x=100, y=200) and (x=150, y=180) give
  // lt=(180,150) and rb=(200,100), so the width is 20 and the height 50.
  if (xmin <= xmax) {
    lt = {ymin, xmax};
    rb = {ymax, xmin};
  } else {
    // With no usable point, the extent falls back to 0..10.
    lt = {0.0, 0.0};
    rb = {10.0, 10.0};
  }
}

// East (p.y) becomes screen x and north (p.x) becomes screen y, running downward from lt; the
// offsets are in metres. Example: lt=(180,150), scale1=2 and dispOrient (0,0) put (x=100, y=200)
// at (40,100).
TScreenPointF TVeyMap::xy_scrnXy(const coor_2& p, double ewoffset, double nsOffset) const {
  return {dispOrient.x + (p.y - lt.x + ewoffset) * scale1,
          dispOrient.y + (lt.y - p.x + nsOffset) * scale1};
}

coor_2 TVeyMap::scrnXY_xy(double sx, double sy) const {
  // The exact inverse: (40,100) gives x = 150 − 50 = 100 and y = 20 + 180 = 200.
  return {lt.y - (sy - dispOrient.y) / scale1, (sx - dispOrient.x) / scale1 + lt.x};
}

double TVeyMap::distance(const TScreenPointF& p1, const TScreenPointF& p2) const {
  return std::hypot(p2.x - p1.x, p2.y - p1.y) / scale1;
}

// An extent with zero width or height is fitted on the other axis only. Example: 800×600 against a
// 20×50 extent gives min(600/50, 800/20) = 12.
void TVeyMap::FitDisplay(int width, int height, bool fix) {
  if (!fix || width <= 0 || height <= 0) return;
  double s = std::numeric_limits<double>::infinity();
  if (NetHeight() > 0.0) s = std::min(s, height / NetHeight());
  if (NetWidth() > 0.0) s = std::min(s, width / NetWidth());
  if (!std::isfinite(s)) s = 1.0;
  scale1 = std::clamp(s, kMinScale, kMaxScale);
  scale0 = scale1;
  dispOrient = {0.0, 0.0};
  dispCenter = {width / 2.0, height / 2.0};
}

namespace {

// A place the fit keeps in view: a world point and how far the drawing reaches beyond it in
// pixels on the screen.
struct FitItem {
  coor_2 p;
  // The reach is in pixels to the left, right, up and down of p.
  TlabelReach reach;
};

// The places of every line that can be read; lines that cannot are left to the painting.
std::vector<FitItem> fitItems(const std::vector<TStrings>& lines) {
  std::vector<FitItem> out;
  TNamedPoints ps;
  auto at = [](const TStrings& f, std::size_t i, std::size_t j) -> std::optional<coor_2> {
    const auto x = graphicsNumber(f, i), y = graphicsNumber(f, j);
    if (!x || !y) return std::nullopt;
    return coor_2{*x, *y};
  };
  auto add = [&](const coor_2& p, double l = 0, double r = 0, double u = 0, double d = 0) {
    if (std::isfinite(p.x) && std::isfinite(p.y)) out.push_back({p, {l, r, u, d}});
  };
  // Keeps 33 evenly spaced points, both ends included.
  auto along = [&](double length, const std::function<coor_2(double)>& point) {
    if (!(length > 0.0) || !std::isfinite(length)) return;
    constexpr int n = 32;
    for (int k = 0; k <= n; ++k) add(point(length * k / n));
  };
  for (const TStrings& f : lines) {
    if (f.empty()) continue;
    const TgCommand cmd = graphicsCommand(f[0]);
    auto num = [&](std::size_t i) { return graphicsNumber(f, i).value_or(0.0); };
    // A numeric-first line is itself a point. RB adds its end point, RS and RA (with a non-zero
    // r1) add samples along the element, and TA adds samples along its arc.
    if (beginsWithNumber(f[0]) && f.size() > 3)
      if (auto p = at(f, 2, 3)) {
        ps.add(f[1], *p);
        add(*p);
        const tPointBear s0{p->x, p->y, dms2rad(num(4))};
        const double length = num(5), r1 = num(6), r2 = num(7);
        if (cmd == TgCommand::RB) add(polarCoor(*p, length, s0.b));
        if (cmd == TgCommand::RS || (cmd == TgCommand::RA && r1 != 0.0))
          along(length, [&](double s) {
            const tPointBear q = elementPoint(cmd, s0, s, length, r1, r2);
            return coor_2{q.x, q.y};
          });
        if (cmd == TgCommand::TA)
          if (auto st = at(f, 4, 5)) {
            const tdistance_azimuth da = inverseCoor(*p, *st);
            const double sw = dms2rad(num(6)), r = da.distance;
            if (r > 0.0 && sw != 0.0)
              along(r * std::fabs(sw), [&](double len) {
                const double a = da.azimuth + (sw > 0 ? len : -len) / r;
                return coor_2{p->x + r * std::cos(a), p->y + r * std::sin(a)};
              });
          }
      }
    switch (cmd) {
      case TgCommand::P:
      case TgCommand::PN: {
        const bool named = cmd == TgCommand::PN;
        const auto p = named ? ps.find(f.size() > 1 ? f[1] : std::string()) : at(f, 1, 2);
        if (!p) break;
        const std::size_t k = named ? 2 : 3;
        const std::string symbol = k < f.size() ? upperAscii(trim(f[k])) : std::string();
        const double size = std::min(std::fabs(num(k + 1)), 4096.0);
        if (symbol == "0") {
          // A "0" circle has a world diameter, so its four extreme points are added instead of a
          // pixel reach.
          for (const coor_2& d : {coor_2{1, 0}, coor_2{-1, 0}, coor_2{0, 1}, coor_2{0, -1}})
            add({p->x + d.x * size / 2.0, p->y + d.y * size / 2.0});
        } else {
          add(*p, size, size, size, size);  // the triangle's apex stands `size` above
        }
        break;
      }
      case TgCommand::B:
        if (auto a = at(f, 1, 2)) add(*a);
        if (auto b = at(f, 3, 4)) add(*b);
        break;
      case TgCommand::BN:
      case TgCommand::BU:
      case TgCommand::BD: {
        // A shifted line reaches |shift| pixels up and down from its named ends.
        const double shift = cmd == TgCommand::BN ? 0.0 : std::fabs(num(5));
        for (std::size_t i : {std::size_t{1}, std::size_t{2}})
          if (i < f.size())
            if (auto p = ps.find(f[i])) add(*p, 0, 0, shift, shift);
        break;
      }
      case TgCommand::T:
      case TgCommand::TN: {
        const bool named = cmd == TgCommand::TN;
        const auto p = named ? ps.find(f.size() > 1 ? f[1] : std::string()) : at(f, 1, 2);
        if (!p) break;
        const std::size_t k = named ? 2 : 4;
        // For TN the text is the point name in field 1.
        const std::string text = named ? f[1] : (f.size() > 3 ? f[3] : std::string());
        const double height = std::min(std::fabs(num(k)), 10000.0);
        const TlabelReach r = screenLabelReach(text, height, num(k + 3));
        add(*p, r.left, r.right, r.up, r.down);
        break;
      }
      default: break;
    }
  }
  return out;
}

// One axis of the fit: item i stands at o + a_i·s and reaches lo_i before and hi_i after it.
struct AxisItem {
  // a is the world offset from lt along this screen axis; lo and hi are pixel reaches.
  double a, lo, hi;
};

// Room left at scale s (negative: the items do not fit), and the offsets between which they fit.
struct AxisRoom {
  double first, last;
  double room() const { return last - first; }
};
// Each item needs margin + lo ≤ o + a·s and o + a·s + hi ≤ size − margin, which bounds the offset
// o from both sides. Example: size 100, margin 10, a = 0 and 10 with no reach, s = 5 give first
// 10, last 40 and room 30.
AxisRoom axisRoom(const std::vector<AxisItem>& items, double size, double margin, double s) {
  AxisRoom r{-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
  for (const AxisItem& i : items) {
    r.first = std::max(r.first, margin + i.lo - i.a * s);
    r.last = std::min(r.last, size - margin - i.hi - i.a * s);
  }
  return r;
}

// The largest scale at which the items fit (infinite when they all stand at one place); -1 when
// they do not fit at any scale.
double axisScale(const std::vector<AxisItem>& items, double size, double margin) {
  // When there is no room even at scale 0, the reaches alone exceed the picture.
  if (axisRoom(items, size, margin, 0.0).room() < 0.0) return -1.0;
  double amin = std::numeric_limits<double>::infinity(), amax = -amin;
  for (const AxisItem& i : items) {
    amin = std::min(amin, i.a);
    amax = std::max(amax, i.a);
  }
  // With all items at one offset, or none, no scale limits the fit.
  if (!(amax > amin)) return std::numeric_limits<double>::infinity();
  // The room shrinks linearly with the scale's part and is concave: bisect its last zero.
  double lo = 0.0, hi = std::max(size - 2.0 * margin, 1.0) / (amax - amin);
  if (axisRoom(items, size, margin, hi).room() >= 0.0) return hi;
  // lo always fits and hi does not; the loop stops after 200 halvings or at a relative width of
  // 1e-12.
  for (int k = 0; k < 200 && hi - lo > 1e-12 * hi; ++k) {
    const double mid = (lo + hi) / 2.0;
    (axisRoom(items, size, margin, mid).room() >= 0.0 ? lo : hi) = mid;
  }
  return lo;
}

}  // namespace

void TVeyMap::fitWithMargin(int width, int height, double margin) {
  if (width <= 0 || height <= 0) return;
  // Example: a 400×300 picture limits the margin to 75.
  margin = std::clamp(margin, 0.0, std::min(width, height) / 4.0);
  std::vector<FitItem> items;
  const bool fixed = !drawDatas.empty() && drawDatas.front().size() > 4 &&
                     graphicsCommand(drawDatas.front()[0]) == TgCommand::maxValues;
  if (!fixed) items = fitItems(drawDatas);
  // The extent corners go back to world order (x north = lt.y) to serve as the items.
  if (items.empty()) items = {{{lt.y, lt.x}, {}}, {{rb.y, rb.x}, {}}};
  auto axes = [&](bool withReach) {
    std::pair<std::vector<AxisItem>, std::vector<AxisItem>> out;
    for (const FitItem& i : items) {
      const TlabelReach r = withReach ? i.reach : TlabelReach{};
      // The offsets follow xy_scrnXy: screen x from p.y − lt.x and screen y from lt.y − p.x.
      out.first.push_back({i.p.y - lt.x, r.left, r.right});
      out.second.push_back({lt.y - i.p.x, r.up, r.down});
    }
    return out;
  };
  auto [ax, ay] = axes(true);
  double sx = axisScale(ax, width, margin), sy = axisScale(ay, height, margin);
  if (sx < 0.0 || sy < 0.0) {
    // Labels larger than the picture: the points alone, with the margin.
    std::tie(ax, ay) = axes(false);
    sx = axisScale(ax, width, margin);
    sy = axisScale(ay, height, margin);
  }
  double s = std::min(sx, sy);
  // A single place gives an infinite scale on both axes, so 1 is used.
  if (!std::isfinite(s) || !(s > 0.0)) s = 1.0;
  scale1 = std::clamp(s, kMinScale, kMaxScale);
  scale0 = scale1;
  const AxisRoom rx = axisRoom(ax, width, margin, scale1),
                 ry = axisRoom(ay, height, margin, scale1);
  // The offset goes to the middle of the range where everything fits, rounded to a whole pixel,
  // which centres the drawing.
  dispOrient = {std::nearbyint((rx.first + rx.last) / 2.0),
                std::nearbyint((ry.first + ry.last) / 2.0)};
  dispCenter = {width / 2.0, height / 2.0};
}

std::vector<TMapProblem> TVeyMap::drawmap(TMapCanvas& canvas) {
  // Named points are cleared so every pass defines them again in line order; a PN that comes
  // before its defining line finds nothing.
  ps.clear();
  std::vector<TMapProblem> out;
  Painter painter(*this, canvas, ps);
  for (std::size_t i = 0; i < drawDatas.size(); ++i) {
    data = drawDatas[i];
    const std::string why = painter.draw(drawDatas[i]);
    // reported_ keeps each line index to one report until the lines are replaced.
    if (!why.empty() && reported_.insert(i).second)
      out.push_back({i, "图形第" + lineNumberText(i) + "行不能绘制（" + why + "），已跳过：" +
                            drawCmdTxts[i]});
  }
  return out;
}

// dx and dy are picture pixels.
void TVeyMap::moveMap(double dx, double dy) {
  dispOrient.x += dx;
  dispOrient.y += dy;
}

// Keeps the world point under dispCenter in place as the scale changes from scale0 to scale1, then
// syncs scale0. Example: centre 400, orient 0, scale0 1 and scale1 2 give orient −400.
void TVeyMap::recentre() {
  dispOrient.x = dispCenter.x - std::nearbyint((dispCenter.x - dispOrient.x) / scale0 * scale1);
  dispOrient.y = dispCenter.y - std::nearbyint((dispCenter.y - dispOrient.y) / scale0 * scale1);
  scale0 = scale1;
}

double TVeyMap::scaleMap(double times) {
  // scale0 is set first so recentre sees the old scale. Example: times 10 gives ×1.1; times −100
  // gives 0, which is refused, and then recentre has nothing to move.
  scale0 = scale1;
  const double s = scale1 * (1.0 + times / 100.0);
  if (s > 0.0 && std::isfinite(s)) scale1 = std::clamp(s, kMinScale, kMaxScale);
  recentre();
  return scale1;
}

double TVeyMap::scaleMap(double dy, double width, double height) {
  (void)width;
  scale0 = scale1;
  if (dy != 0.0 && height > 0.0) {
    // Example: dy = −height/2 gives ×1.5, and dy = height gives 0, which is refused.
    const double s = scale1 * (1.0 - dy / height);
    if (s > 0.0 && std::isfinite(s)) scale1 = std::clamp(s, kMinScale, kMaxScale);
  }
  recentre();
  return scale1;
}

// Example: Mscale 20 gives a factor of 1.2, so height 10 becomes 12. Heights that are missing,
// unreadable or not finite are left alone.
void TVeyMap::modifyFontSize(double Mscale) {
  if (Mscale == 0.0) return;
  const double factor = 1.0 + Mscale / 100.0;
  const long n = static_cast<long>(drawDatas.size());
#pragma omp parallel for schedule(static)
  // Each iteration writes only element i of drawDatas and drawCmdTxts.
  for (long i = 0; i < n; ++i) {
    TStrings& f = drawDatas[static_cast<std::size_t>(i)];
    if (f.empty()) continue;
    const TgCommand cmd = graphicsCommand(f[0]);
    std::size_t k = 0;
    if (cmd == TgCommand::T)
      k = 4;
    else if (cmd == TgCommand::TN)
      k = 2;
    else
      continue;
    double v = 0;
    if (k >= f.size() || !tryTxtToFloat(f[k], v) || !std::isfinite(v)) continue;
    const double h = v * factor;
    f[k] = fmtNum(1, 1, h);
    std::string& txt = drawCmdTxts[static_cast<std::size_t>(i)];
    // The stored text is split again and rejoined only when it holds field k, so the fields and
    // the text get the new height separately.
    TStrings raw = splitStr(txt, ",");
    if (k < raw.size()) {
      raw[k] = fmtNum(1, 3, h);
      txt = joinStr(raw, ",");
    }
  }
}

Table makePointTable() {
  return Table("ADO_p", {integerField("num", "序"), stringField("pntname", 30, "点名"),
                         realField("x", "X"), realField("y", "Y"), realField("H", "高程"),
                         stringField("description", 60, "说明"), realField("s", "距离")});
}

void TVeyMap::putADOPoint(Table& table) const {
  // The table is emptied and refilled with one row per numeric-first line, element lines left out.
  // Fields the table lacks have negative indexes and are skipped by put.
  Table::UpdateGuard guard(table);
  table.emptyTable();
  const int iNum = table.fieldIndex("num"), iName = table.fieldIndex("pntname"),
            iX = table.fieldIndex("x"), iY = table.fieldIndex("y"), iH = table.fieldIndex("H");
  for (std::size_t i = 0; i < drawDatas.size(); ++i) {
    const TStrings& f = drawDatas[i];
    if (f.empty() || !beginsWithNumber(f[0])) continue;
    const TgCommand cmd = graphicsCommand(f[0]);
    if (cmd == TgCommand::RB || cmd == TgCommand::RA || cmd == TgCommand::RS) continue;
    std::vector<Value> row(static_cast<std::size_t>(table.fieldCount()));
    auto put = [&](int field, Value v) {
      if (field >= 0) row[static_cast<std::size_t>(field)] = std::move(v);
    };
    // Counting stored rows numbers the rows from 1, since the table was emptied above.
    put(iNum, static_cast<std::int64_t>(table.storedRowCount() + 1));
    if (f.size() > 3) {
      // The field count of the raw text is used, so a height is taken only when the line itself
      // wrote a fifth field.
      const std::size_t written = splitStr(drawCmdTxts[i], ",").size();
      put(iName, f[1]);
      if (auto x = graphicsNumber(f, 2)) put(iX, *x);
      if (auto y = graphicsNumber(f, 3)) put(iY, *y);
      if (written >= 5)
        if (auto h = graphicsNumber(f, 4)) put(iH, *h);
    }
    table.appendStoredRow(row);
  }
}

// Only RB, RA and RS lines become rows; fields 1–5 go to Chainage, X, Y, b and S in that order.
void TVeyMap::putADOElm(Table& table) const {
  Table::UpdateGuard guard(table);
  table.emptyTable();
  const int iNum = table.fieldIndex("num"), iChn = table.fieldIndex("Chainage"),
            iX = table.fieldIndex("X"), iY = table.fieldIndex("Y"), iB = table.fieldIndex("b"),
            iS = table.fieldIndex("S"), iR = table.fieldIndex("R"), iLR = table.fieldIndex("LR"),
            iType = table.fieldIndex("linetype");
  for (const TStrings& f : drawDatas) {
    if (f.empty()) continue;
    const TgCommand cmd = graphicsCommand(f[0]);
    if (cmd != TgCommand::RB && cmd != TgCommand::RA && cmd != TgCommand::RS) continue;
    std::vector<Value> row(static_cast<std::size_t>(table.fieldCount()));
    auto put = [&](int field, Value v) {
      if (field >= 0) row[static_cast<std::size_t>(field)] = std::move(v);
    };
    put(iNum, static_cast<std::int64_t>(table.storedRowCount() + 1));
    const int fields[] = {iChn, iX, iY, iB, iS};
    for (std::size_t k = 0; k < 5; ++k)
      if (auto v = graphicsNumber(f, k + 1)) put(fields[k], *v);
    const double r1 = graphicsNumber(f, 6).value_or(0.0), r2 = graphicsNumber(f, 7).value_or(0.0);
    put(iR, std::fabs(r1));
    // A transition turns left when either radius is negative (its start radius may be 0).
    const bool second = cmd != TgCommand::RB;
    // RA is also checked for a negative r2. A line whose radii give neither side, such as RB with
    // radius 0, gets no LR value.
    if (r1 < 0.0 || (second && r2 < 0.0))
      put(iLR, std::string("左"));
    else if (r1 > 0.0 || (cmd == TgCommand::RS && r2 > 0.0))
      put(iLR, std::string("右"));
    put(iType, std::string(cmd == TgCommand::RB ? "直线" : cmd == TgCommand::RA ? "圆曲" : "缓曲"));
    table.appendStoredRow(row);
  }
}

std::vector<std::string> readTmFile(const std::string& path) { return readTextLines(path); }

// Every line is checked before anything is written, so a throw leaves the file as it was. Items in
// the message are numbered from 1.
void writeTmFile(const std::string& path, const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Numbers are whole fields. Outside the element lines ("0RB", ...) the second field names a
    // point, and a text line's fourth field is its text: either may read "inf".
    const TStrings f = splitStr(lines[i], ",");
    const std::string head = f.empty() ? std::string() : upperAscii(trim(f[0]));
    const bool element = !head.empty() && head[0] == '0', textLine = head == "T";
    for (std::size_t k = 0; k < f.size(); ++k)
      if ((k != 1 || element) && !(textLine && k == 3) && isNonFiniteText(trim(f[k])))
        throw std::runtime_error(path + ":" + lineNumberText(i) + ": 第" + lineNumberText(k) +
                                 "项不是有限数（" + trim(f[k]) + "），文件没有写入");
    text += lines[i];
    text += '\n';
  }
  writeFileAtomic(path, text);
}

tPointBear elementPoint(TgCommand cmd, const tPointBear& start, double s, double length, double r1,
                        double r2) {
  // The sign of the radius (for RS, either radius) picks the turning direction, and only the
  // magnitudes are passed on; any other command is a straight line along the start bearing.
  if (cmd == TgCommand::RA) return arcPoint(start, r1 < 0.0 ? -1 : 1, s, std::fabs(r1));
  if (cmd == TgCommand::RS)
    return spiralPoint(start, (r1 < 0.0 || r2 < 0.0) ? -1 : 1, s, length, std::fabs(r1),
                       std::fabs(r2));
  return linePoint(start, s);
}

}  // namespace kvt
