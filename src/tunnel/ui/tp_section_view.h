// The section pictures of the tunnel window: a measured section with its design section,
// painted into an image (the section icons, ".jpg" pictures) or shown in a widget that follows
// the pointer.
#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>
#include <optional>

#include "tunnel/tp_dm.h"

namespace kvt::tunnel {

// How the lines of a section picture are drawn ("设计线线型", "实测线线型", "设计线颜色",
// "实测线颜色").
struct TpictureStyle {
  Qt::PenStyle design = Qt::SolidLine;
  Qt::PenStyle survey = Qt::DotLine;
  QColor designColour = Qt::red;
  QColor surveyColour = Qt::black;
};

// What a section picture shows.
struct TsectionPicture {
  TsurveyPoints points;
  TdesignRows design;  // computed, at the elevation of the points
  bool axes = false;   // the red lines at S = axisS and at H = elevation
  double elevation = 0.0;
  double axisS = 0.0;
};
// Extent and scale of a picture of the given size (pixels per metre; 5 pixels of margin).
struct TpictureScale {
  double sMin = 0, hMax = 0, k = 1;
  bool empty = true;
};
TpictureScale pictureScale(const TsectionPicture& p, int width, int height);
// Paints the section into an image of the given size (white background).
QImage sectionImage(const TsectionPicture& p, int width, int height,
                    const TpictureStyle& style = {});
// The picture of an analysed section: its points and design, the axes at its elevation.
TsectionPicture pictureOf(const TsectionResult& r);

// A section picture that follows the pointer: "S=" and "H=" in the status bar.
class TsectionView : public QWidget {
  Q_OBJECT
 public:
  explicit TsectionView(QWidget* parent = nullptr);
  void setPicture(TsectionPicture p);
  void setStyle(const TpictureStyle& s);
  const TpictureStyle& style() const { return style_; }
  const TsectionPicture& picture() const { return pic_; }
  // The section coordinates under a widget position (no result without a picture).
  std::optional<TsecPoint> sectionAt(QPointF pos) const;

 signals:
  void pointerAt(double S, double H);
  void doubleClicked();

 public:
  // A red circle of 5 pixels around a section point (none: no mark).
  void setMark(std::optional<TsecPoint> p);
  std::optional<TsecPoint> mark() const { return mark_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;

 private:
  TsectionPicture pic_;
  TpictureStyle style_;
  std::optional<TsecPoint> mark_;
};

}  // namespace kvt::tunnel
