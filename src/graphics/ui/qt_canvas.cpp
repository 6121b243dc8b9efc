/*
 * Implements the map canvas on a QPainter, where each call draws at once with the current pen.
 * Colours arrive as 0x00BBGGRR values and are converted through qColour.
 */
#include "graphics/ui/qt_canvas.h"

#include <QFont>
#include <QPolygon>
#include <cmath>
#include <numbers>

#include "graphics/colour.h"

namespace kvt::graphics {

QColor qColour(std::uint32_t bbggrr) {
  const TRgb c = rgbOfColour(bbggrr);
  return QColor(c.r, c.g, c.b);
}

TQtCanvas::TQtCanvas(QPainter& p, int penWidth) : p_(p), penWidth_(penWidth), colour_(Qt::black) {
  p_.setPen(QPen(colour_, penWidth_));
  // There is no brush, so ellipses are drawn as outlines only.
  p_.setBrush(Qt::NoBrush);
}

void TQtCanvas::setPen(std::uint32_t colour) {
  colour_ = qColour(colour);
  // The pen width set at construction is kept across colour changes.
  p_.setPen(QPen(colour_, penWidth_));
}

void TQtCanvas::line(TPixel a, TPixel b) { p_.drawLine(a.x, a.y, b.x, b.y); }

void TQtCanvas::polyline(const std::vector<TPixel>& points) {
  QPolygon poly;
  poly.reserve(static_cast<int>(points.size()));
  for (const TPixel& p : points) poly << QPoint(p.x, p.y);
  p_.drawPolyline(poly);
}

void TQtCanvas::ellipse(int left, int top, int right, int bottom) {
  p_.drawEllipse(QRect(QPoint(left, top), QPoint(right, bottom)));
}

void TQtCanvas::text(TPixel at, std::string_view text, double height, std::string_view font,
                     double angle) {
  // The negated test also returns on a NaN height.
  if (!(height > 0.0)) return;
  QFont f(QString::fromUtf8(font.data(), static_cast<int>(font.size())));
  // The rounded height is clamped to 1 to 10000 pixels, so a height of 0.3 draws at 1 pixel.
  f.setPixelSize(std::max(1, static_cast<int>(std::lround(std::min(height, 10000.0)))));
  // save and restore undo the font, translation and rotation, so later calls see the painter as it
  // was.
  p_.save();
  p_.setFont(f);
  p_.translate(at.x, at.y);
  // Counter-clockwise on the screen; the text's top-left corner at the reference point.
  if (angle != 0.0) p_.rotate(-angle * 180.0 / std::numbers::pi);
  // Drawing at y = ascent puts the baseline below the reference point, which leaves the top of the
  // text at that point.
  p_.drawText(QPointF(0, QFontMetricsF(f).ascent()),
              QString::fromUtf8(text.data(), static_cast<int>(text.size())));
  p_.restore();
}

}  // namespace kvt::graphics
