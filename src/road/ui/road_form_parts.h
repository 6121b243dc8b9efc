// What the road window's sources share: the page captions, numbers and angles read from
// boxes, and a page's layout of a button row above its body.
#pragma once

#include <QLineEdit>
#include <QList>
#include <QString>
#include <cmath>
#include <optional>
#include <string>

#include "foundations/angles.h"
#include "foundations/numtext.h"

class QWidget;

namespace kvt::road {

inline QString qs(const std::string& s) { return QString::fromStdString(s); }
inline QString num(int decimals, double v) { return qs(fmtNum(1, decimals, v)); }

// A number typed into a box; no result for an empty box or a text that is not a number.
inline std::optional<double> boxNumber(const QLineEdit* e) {
  double v = 0;
  const std::string t = trim(e->text().toStdString());
  if (t.empty() || !tryTxtToFloat(t, v) || !std::isfinite(v)) return std::nullopt;
  return v;
}

// An angle typed as d.ms; no result when it cannot be read.
inline std::optional<double> boxDms(const QLineEdit* e) {
  const std::string t = trim(e->text().toStdString());
  if (t.empty()) return std::nullopt;
  try {
    const double v = txt2dms(t);
    if (std::isfinite(v)) return v;
  } catch (const std::exception&) {}
  return std::nullopt;
}

inline constexpr const char* kPageJd = "交点法";
inline constexpr const char* kPageHwjd = "公路交点法";
inline constexpr const char* kPageElm = "积木法";
inline constexpr const char* kPageBreaks = "里程";
inline constexpr const char* kPageProfile = "纵坡";
inline constexpr const char* kPageCalc = "计算";
inline constexpr const char* kPageDraw = "图示";

// A page: its buttons (and other controls) in a row above its body.
QWidget* pageWith(QWidget* parent, const QList<QWidget*>& buttons, QWidget* body);

}  // namespace kvt::road
