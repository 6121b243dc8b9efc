/*
 * Shows a TVeyMap in a widget and turns mouse, wheel and key input into the map's pan and zoom
 * calls, repainting after each. Painting draws the map through a TQtCanvas, then any measurement
 * line on top, and passes drawing problems on as a signal. The navigated_ flag starts false, is
 * set by every pan or zoom and is cleared by fit. It decides whether a resize refits the drawing
 * or only moves the display centre. A press records the button and position, a move past a small
 * threshold turns it into a drag, and the release zooms, reports a click or does nothing.
 */
#include "graphics/ui/map_picture.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>
#include <cmath>

#include "foundations/numtext.h"
#include "graphics/ui/qt_canvas.h"

namespace kvt::graphics {

TMapPicture::TMapPicture(TVeyMap& map, QWidget* parent) : QWidget(parent), map_(map) {
  setMouseTracking(true);
  // Strong focus lets the picture take the arrow and page keys after a click or a tab.
  setFocusPolicy(Qt::StrongFocus);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  setMinimumSize(200, 150);
}

void TMapPicture::fit() {
  map_.fitWithMargin(width(), height());
  // Clearing the flag makes later resizes refit as well, until the user pans or zooms again.
  navigated_ = false;
  update();
  emit scaleChanged(true);
}

void TMapPicture::zoom(double times) {
  map_.scaleMap(times);
  navigated_ = true;
  update();
  emit scaleChanged(false);
}

void TMapPicture::pan(double dx, double dy) {
  map_.moveMap(dx, dy);
  navigated_ = true;
  update();
}

QImage TMapPicture::render() {
  // The image has the widget's size and is filled white to match the window palette, so it looks
  // like the screen.
  QImage img(size(), QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  paintOn(p);
  return img;
}

void TMapPicture::paintOn(QPainter& p) {
  TQtCanvas canvas(p);
  // The map draws first, and the measurement line is then painted with the same painter, so it
  // lies above the map.
  const std::vector<TMapProblem> found = map_.drawmap(canvas);
  if (measure && !measure->points().empty()) {
    const auto& pts = measure->points();
    // Converts a world point to screen pixels through the map's current scale and position.
    auto px = [&](const coor_2& w) {
      const TScreenPointF s = map_.xy_scrnXy(w);
      return QPointF(s.x, s.y);
    };
    // Only the first two points are joined, in red for a distance and in blue for an angle; a
    // single point draws nothing.
    if (measure->mode() == TMapMeasure::distance && pts.size() >= 2) {
      p.setPen(QPen(Qt::red, 1));
      p.drawLine(px(pts[0]), px(pts[1]));
    } else if (measure->mode() == TMapMeasure::angle && pts.size() >= 2) {
      p.setPen(QPen(Qt::blue, 1));
      p.drawLine(px(pts[0]), px(pts[1]));
    }
  }
  // An empty list is never emitted.
  if (!found.empty()) {
    QStringList lines;
    for (const TMapProblem& pr : found) lines << QString::fromStdString(pr.text);
    emit problems(lines);
  }
}

void TMapPicture::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintOn(p);
}

bool TMapPicture::showsWholeDrawing(QSize size) const {
  // The extent's top-left corner is at dispOrient; the drawing is shown whole when its far
  // corner lies inside the picture too (half a pixel of rounding allowed).
  const double left = map_.dispOrient.x, top = map_.dispOrient.y;
  // For example, a net width of 100 at a scale1 of 4, starting at x = 10, ends at 410, which fits
  // a picture at least 410 pixels wide.
  const double right = left + map_.NetWidth() * map_.scale1;
  const double bottom = top + map_.NetHeight() * map_.scale1;
  return left >= -0.5 && top >= -0.5 && right <= size.width() + 0.5 &&
         bottom <= size.height() + 0.5;
}

void TMapPicture::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // A picture that showed the whole drawing (or was never moved) fits it again.
  const QSize before = e->oldSize();
  // The old size is invalid on the first resize, so a newly shown picture always fits the drawing.
  if (!navigated_ || !before.isValid() || showsWholeDrawing(before)) {
    fit();
    return;
  }
  // Otherwise the scale is kept and the display centre moves to the middle of the new size.
  map_.dispCenter = {width() / 2.0, height() / 2.0};
}

void TMapPicture::mousePressEvent(QMouseEvent* e) {
  setFocus();
  dragButton_ = e->button();
  pressAt_ = lastAt_ = e->position().toPoint();
  dragged_ = false;
  // The press point goes to the map as Pdwn and the release point as Pup, both in screen pixels.
  map_.Pdwn = {e->position().x(), e->position().y()};
  if (dragButton_ == Qt::LeftButton || dragButton_ == Qt::MiddleButton)
    setToolTip(QStringLiteral("平移"));
  else if (dragButton_ == Qt::RightButton)
    setToolTip(QStringLiteral("缩放"));
}

void TMapPicture::mouseMoveEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  // A drag starts only after the cursor moves more than 2 pixels (Manhattan distance) from the
  // press, so a slightly shaky click still counts as a click.
  if (dragButton_ != Qt::NoButton && (at - pressAt_).manhattanLength() > 2) dragged_ = true;
  if (dragged_ && (dragButton_ == Qt::LeftButton || dragButton_ == Qt::MiddleButton)) {
    // Panning uses the step since the last move, not since the press, so the drawing follows the
    // cursor.
    pan(at.x() - lastAt_.x(), at.y() - lastAt_.y());
  } else if (dragged_ && dragButton_ == Qt::RightButton && height() > 0) {
    const int dy = at.y() - pressAt_.y();
    // The tooltip previews the zoom as the vertical travel over the picture height. For example,
    // 150 pixels up in a 600-pixel picture shows 放大25%.
    const long n = std::lround(std::abs(dy) / static_cast<double>(height()) * 100.0);
    QToolTip::showText(e->globalPosition().toPoint(),
                       (dy < 0 ? QStringLiteral("放大") : QStringLiteral("缩小")) +
                           QString::fromStdString(kvt::fmtNum(1, 0, static_cast<double>(n))) +
                           QStringLiteral("%"),
                       this);
  }
  lastAt_ = at;
  const coor_2 w = map_.scrnXY_xy(at.x(), at.y());
  emit cursorMoved(w.x, w.y);
}

void TMapPicture::mouseReleaseEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  map_.Pup = {e->position().x(), e->position().y()};
  if (dragButton_ == Qt::RightButton && dragged_) {
    // The zoom itself is applied once, on release, from the vertical distance between press and
    // release.
    map_.scaleMap(at.y() - pressAt_.y(), width(), height());
    navigated_ = true;
    update();
    emit scaleChanged(false);
  } else if (dragButton_ == Qt::LeftButton && !dragged_) {
    const coor_2 w = map_.scrnXY_xy(at.x(), at.y());
    emit clicked(w.x, w.y);
  }
  dragButton_ = Qt::NoButton;
  dragged_ = false;
}

void TMapPicture::wheelEvent(QWheelEvent* e) {
  const int delta = e->angleDelta().y();
  if (delta == 0) return;
  zoom(delta / 100.0);  // one notch of 120: 1.2 per cent
  e->accept();
}

void TMapPicture::keyPressEvent(QKeyEvent* e) {
  // One key step is a fifth of the width, for example 200 pixels in a 1000-pixel picture. Left
  // pans by +step and Right by -step.
  const double step = width() / 5.0;
  switch (e->key()) {
    case Qt::Key_PageUp: pan(0, step); break;
    case Qt::Key_PageDown: pan(0, -step); break;
    case Qt::Key_Left: pan(step, 0); break;
    case Qt::Key_Right: pan(-step, 0); break;
    case Qt::Key_Up: zoom(stepPercent); break;
    case Qt::Key_Down: zoom(-stepPercent); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    // These keys are only passed out as a signal for the measuring code.
    case Qt::Key_Escape: emit keyTaken(e->key()); break;
    // Other keys go to QWidget and are not accepted here, so parent widgets can handle them.
    default: QWidget::keyPressEvent(e); return;
  }
  e->accept();
}

}  // namespace kvt::graphics
