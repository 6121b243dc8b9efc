/*
 * Draws a measured section over its design section at one uniform scale, either into an image or
 * in a widget. pictureScale fits the extent of the points and the design into the pixel size, with
 * a 5-pixel margin. paintSection, sectionAt and paintEvent each recompute that scale from the same
 * picture and size, so the drawing, the pointer readout and the mark agree. The widget repaints
 * whenever its picture, style or mark is set.
 */
#include "tunnel/ui/tp_section_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "foundations/angles.h"
#include "tunnel/tp_drawing.h"

namespace kvt::tunnel {

TpictureScale pictureScale(const TsectionPicture& p, int width, int height) {
  TpictureScale s;
  const TsectionExtent e = sectionExtent(p.points, p.design);
  if (e.empty()) return s;
  s.empty = false;
  const double rs = e.sMax - e.sMin, rh = e.hMax - e.hMin;
  // k is the smaller pixels-per-metre ratio, so both ranges fit; a zero range borrows the other
  // axis's ratio. Example: 210×110 pixels with S over 20 m and H over 5 m gives ks = 200/20 = 10
  // and kh = 100/5 = 20, so k = 10. A size under 10 pixels makes k non-positive, and it falls back
  // to 1.
  const double ks = rs > 0 ? (width - 10) / rs : 1.0, kh = rh > 0 ? (height - 10) / rh : 1.0;
  s.k = rs > 0 || rh > 0 ? std::min(rs > 0 ? ks : kh, rh > 0 ? kh : ks) : 1.0;
  if (!(s.k > 0)) s.k = 1.0;
  s.sMin = e.sMin;
  s.hMax = e.hMax;
  return s;
}

namespace {

void paintSection(QPainter& g, const TsectionPicture& p, const TpictureStyle& style, int width,
                  int height) {
  g.fillRect(0, 0, width, height, Qt::white);
  const TpictureScale sc = pictureScale(p, width, height);
  if (sc.empty) return;
  auto at = [&](double S, double H) {
    // S grows rightward from sMin and H grows upward from hMax, each shifted by the 5-pixel
    // margin.
    return QPointF((S - sc.sMin) * sc.k + 5, (sc.hMax - H) * sc.k + 5);
  };
  g.setRenderHint(QPainter::Antialiasing);
  if (p.axes) {
    g.setPen(QPen(Qt::red, 1));
    const QPointF o = at(p.axisS, p.elevation);
    g.drawLine(QPointF(o.x(), 0), QPointF(o.x(), height));
    g.drawLine(QPointF(0, o.y()), QPointF(width, o.y()));
  }
  // The design line (solid red unless chosen otherwise); arcs as arcs.
  g.setPen(QPen(style.designColour, 1.5, style.design));
  for (std::size_t i = 1; i < p.design.size(); ++i) {
    const TdesignRow& r = p.design[i];
    // design[0] is never drawn, nor rows without a start or of kind none or P.
    if (!r.hasStart || r.kind() == TdesignType::none || r.kind() == TdesignType::P) continue;
    const TsecPoint end = elementEnd(r);
    if (!isArc(r.kind())) {
      g.drawLine(at(r.S_, r.H_), at(end.S, end.H));
      continue;
    }
    QPainterPath path(at(r.S_, r.H_));
    // The arc is traced around the centre (S, H): the radius runs from the centre to the start
    // (S_, H_), the azimuth is measured from the H axis towards S, and the sweep is a passed
    // through dms2rad.
    const double R = sectionDistance({r.H, r.S}, {r.H_, r.S_});
    const double az = sectionAzimuth({r.H, r.S}, {r.H_, r.S_}), sweep = dms2rad(r.a);
    // A bounded number of chords, whatever sweep was typed.
    const int n = static_cast<int>(std::clamp(std::fabs(sweep) * 40, 8.0, 2000.0));
    for (int k = 1; k <= n; ++k) {
      const double th = az + sweep * k / n;
      path.lineTo(at(r.S + R * std::sin(th), r.H + R * std::cos(th)));
    }
    g.drawPath(path);
  }
  // The measured line, dotted black, and its points.
  TsurveyPoints pts = p.points;
  // The points are sorted in a copy, so the dotted line joins them in number order without
  // reordering the caller's data.
  sortByNum(pts);
  g.setPen(QPen(style.surveyColour, 1, style.survey));
  for (std::size_t i = 1; i < pts.size(); ++i)
    g.drawLine(at(pts[i - 1].S, pts[i - 1].H), at(pts[i].S, pts[i].H));
  g.setPen(QPen(style.surveyColour, 1));
  for (const TsurveyPoint& q : pts) g.drawEllipse(at(q.S, q.H), 1.5, 1.5);
}

}  // namespace

TsectionPicture pictureOf(const TsectionResult& r) {
  TsectionPicture p;
  p.points = r.points;
  p.design = r.design;
  p.axes = true;
  p.elevation = r.elevation.value_or(0.0);
  return p;
}

QImage sectionImage(const TsectionPicture& p, int width, int height, const TpictureStyle& style) {
  // A zero or negative size still yields a 1×1 image.
  QImage img(std::max(1, width), std::max(1, height), QImage::Format_RGB32);
  QPainter g(&img);
  paintSection(g, p, style, img.width(), img.height());
  return img;
}

// ---- the picture widget ----

TsectionView::TsectionView(QWidget* parent) : QWidget(parent) {
  // Tracking makes mouseMoveEvent fire without a pressed button.
  setMouseTracking(true);
  setMinimumSize(160, 120);
}

void TsectionView::setPicture(TsectionPicture p) {
  pic_ = std::move(p);
  update();
}

std::optional<TsecPoint> TsectionView::sectionAt(QPointF pos) const {
  const TpictureScale sc = pictureScale(pic_, width(), height());
  if (sc.empty) return std::nullopt;
  // This inverts the mapping of paintSection; TsecPoint takes H first. With k = 10, sMin = -3 and
  // hMax = 8, position (55, 25) gives S = 2 and H = 6.
  return TsecPoint{sc.hMax - (pos.y() - 5) / sc.k, (pos.x() - 5) / sc.k + sc.sMin};
}

void TsectionView::paintEvent(QPaintEvent*) {
  QPainter g(this);
  paintSection(g, pic_, style_, width(), height());
  if (mark_) {
    const TpictureScale sc = pictureScale(pic_, width(), height());
    if (!sc.empty) {
      g.setPen(QPen(Qt::red, 1));
      g.setBrush(Qt::NoBrush);
      g.drawEllipse(QPointF((mark_->S - sc.sMin) * sc.k + 5, (sc.hMax - mark_->H) * sc.k + 5), 5,
                    5);
    }
  }
}

void TsectionView::setStyle(const TpictureStyle& s) {
  style_ = s;
  update();
}

void TsectionView::setMark(std::optional<TsecPoint> p) {
  mark_ = p;
  update();
}

void TsectionView::mouseMoveEvent(QMouseEvent* e) {
  // Nothing is emitted while the picture has no extent.
  if (const auto p = sectionAt(e->position())) emit pointerAt(p->S, p->H);
}

void TsectionView::mouseDoubleClickEvent(QMouseEvent*) { emit doubleClicked(); }

}  // namespace kvt::tunnel
