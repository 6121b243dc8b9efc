// The screen map's canvas on a QPainter, and the one conversion of 0x00BBGGRR colours to Qt.
#pragma once

#include <QColor>
#include <QPainter>

#include "graphics/map_canvas.h"

namespace kvt::graphics {

QColor qColour(std::uint32_t bbggrr);

class TQtCanvas : public TMapCanvas {
 public:
  explicit TQtCanvas(QPainter& p, int penWidth = 1);
  void setPen(std::uint32_t colour) override;
  void line(TPixel from, TPixel to) override;
  void polyline(const std::vector<TPixel>& points) override;
  void ellipse(int left, int top, int right, int bottom) override;
  void text(TPixel at, std::string_view text, double height, std::string_view font,
            double angle) override;

 private:
  QPainter& p_;
  int penWidth_;
  QColor colour_;
};

}  // namespace kvt::graphics
