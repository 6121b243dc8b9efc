#include "graphics/labels.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "foundations/utf8.h"

namespace kvt {

TuprightLabel uprightLabel(double angle, double width, double height, TlabelAnchor anchor) {
  constexpr double pi = std::numbers::pi;
  TuprightLabel out;
  if (!std::isfinite(angle)) return out;
  // Into (-π, π].
  double a = std::remainder(angle, 2.0 * pi);
  if (a <= -pi) a += 2.0 * pi;
  // Reading direction d and the text's up direction u (y upwards).
  const bool upright = a > -pi / 2.0 && a <= pi / 2.0;
  if (upright) {
    out.angle = a;
    return out;
  }
  const double dx = std::cos(a), dy = std::sin(a), ux = -dy, uy = dx;
  // Turned about the middle of the box: the new reference point is the opposite corner of the
  // same side, across the box's width and height.
  const double side = anchor == TlabelAnchor::topLeft ? -1.0 : 1.0;
  out.dx = width * dx + side * height * ux;
  out.dy = width * dy + side * height * uy;
  out.angle = a > 0.0 ? a - pi : a + pi;
  out.turned = true;
  return out;
}

double estimatedTextWidth(std::string_view text, double height) {
  double columns = 0.0;
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = utf8Next(text, pos);
    columns += charWidth(c) == 2 ? 1.0 : 0.7;
  }
  return columns * std::fabs(height);
}

TlabelReach screenLabelReach(std::string_view text, double height, double angle) {
  const double h = std::fabs(height), w = estimatedTextWidth(text, h);
  const TuprightLabel t = uprightLabel(angle, w, h, TlabelAnchor::topLeft);
  // Corners in a y-up frame relative to the (shifted) reference point, then to the screen.
  const double dx = std::cos(t.angle), dy = std::sin(t.angle), ux = -dy, uy = dx;
  double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  for (const double s : {0.0, w})
    for (const double k : {0.0, h}) {
      const double x = t.dx + s * dx - k * ux, y = t.dy + s * dy - k * uy;
      xmin = std::min(xmin, x);
      xmax = std::max(xmax, x);
      ymin = std::min(ymin, y);
      ymax = std::max(ymax, y);
    }
  return {-xmin, xmax, ymax, -ymin};
}

}  // namespace kvt
