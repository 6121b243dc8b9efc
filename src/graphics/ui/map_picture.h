// The picture of the map window: paints a TVeyMap, pans with the left or middle button,
// zooms with the right button, the wheel and the arrow keys, and reports the cursor.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QWidget>
#include <functional>

#include "graphics/map_measure.h"
#include "graphics/screen_map.h"

namespace kvt::graphics {

class TMapPicture : public QWidget {
  Q_OBJECT
 public:
  explicit TMapPicture(TVeyMap& map, QWidget* parent = nullptr);

  // Fits the drawing into the picture and repaints.
  void fit();
  // Zoom by per cent about the picture centre, and pan by pixels.
  void zoom(double times);
  void pan(double dx, double dy);
  // The whole picture as an image (what the screen shows).
  QImage render();

  double stepPercent = 20;               // ↑ / ↓ (the shell's ScrMapScale)
  const TMapMeasure* measure = nullptr;  // lines of a measurement under way, drawn over the map

 signals:
  void problems(const QStringList& lines);  // lines that could not be drawn (once each)
  void scaleChanged(bool fitted);           // after a fit, a zoom or a wheel step
  void cursorMoved(double x, double y);     // world position of the cursor
  void clicked(double x, double y);         // left click (not a drag)
  void keyTaken(int key);                   // Enter, Space and Esc, for measuring

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void paintOn(QPainter& p);
  bool showsWholeDrawing(QSize size) const;

  TVeyMap& map_;
  bool navigated_ = false;  // until the user pans or zooms, a resize fits the drawing again
  Qt::MouseButton dragButton_ = Qt::NoButton;
  QPoint pressAt_, lastAt_;
  bool dragged_ = false;
};

}  // namespace kvt::graphics
