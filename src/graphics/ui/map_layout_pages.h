// The structure layout pages of the map window: "承台" (pile caps), "桩基" (piles) and "涵洞"
// (box culverts). Each page holds its boxes and turns them into the records of
// graphics/layouts.h; the window places the structures on its centre line and draws them.
// A page's buttons are made by the window's kit from its command rows ("map.cap.add",
// "map.cap.piles", "map.piles.add", "map.culvert.add").
#pragma once

#include <QString>
#include <QWidget>
#include <optional>

#include "graphics/layouts.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace kvt::shell {
class TWidgetKit;
}

namespace kvt::graphics {

class TfontSample;

// Where a structure stands: printed chainage, offset (right positive) and the angle turned
// clockwise from the line normal (radians).
struct TplaceInput {
  QString chainage;
  double offset = 0.0;
  double angle = 0.0;
};

// The boxes "里程", "偏距(m)" and "与法向顺时针方向的夹角:" of a page.
struct TplaceBoxes {
  QLineEdit* chainage = nullptr;
  QLineEdit* offset = nullptr;
  QLineEdit* angle = nullptr;
  // The values; nothing (with the box's caption in `why`) when a box is not a number.
  std::optional<TplaceInput> read(QString* why) const;
};

class TcapPage : public QWidget {
  Q_OBJECT
 public:
  explicit TcapPage(const kvt::shell::TWidgetKit& kit, QWidget* parent = nullptr);
  std::optional<TpileCap> cap(QString* why) const;

  TplaceBoxes place;
  QLineEdit *length = nullptr, *width = nullptr, *name = nullptr;
  QCheckBox* toTable = nullptr;
  QPushButton *add = nullptr, *piles = nullptr;
};

class TpilePage : public QWidget {
  Q_OBJECT
 public:
  explicit TpilePage(const kvt::shell::TWidgetKit& kit, QWidget* parent = nullptr);
  std::optional<TpileLayout> piles(QString* why) const;

  TplaceBoxes place;
  QLineEdit *prefix = nullptr, *diameter = nullptr;
  TfontSample* font = nullptr;
  QPlainTextEdit* memo = nullptr;
  QCheckBox* toTable = nullptr;
  QPushButton* add = nullptr;
};

class TculvertPage : public QWidget {
  Q_OBJECT
 public:
  explicit TculvertPage(const kvt::shell::TWidgetKit& kit, QWidget* parent = nullptr);
  // The record from the boxes (segments not yet counted).
  std::optional<Tculvert> culvert(QString* why) const;
  // Counts the segments and shows "总节数:" and "长度" (the right end segment).
  void showSegments();

  QLineEdit *chainage = nullptr, *crossAngle = nullptr, *leftLen = nullptr, *rightLen = nullptr,
            *stdLen = nullptr, *joint = nullptr, *width = nullptr, *leftCast = nullptr,
            *baseHeight = nullptr, *slope = nullptr;
  QLabel *rightCast = nullptr, *castSum = nullptr;
  QCheckBox *skew = nullptr, *axisPoints = nullptr, *toTable = nullptr;
  TfontSample* font = nullptr;
  QPushButton* add = nullptr;
};

}  // namespace kvt::graphics
