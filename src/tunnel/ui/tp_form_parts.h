// What the tunnel window's sources share: the page captions, the line-type and colour lists of
// the page "设置" and reading a number from a box.
#pragma once

#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>

#include "foundations/numtext.h"

namespace kvt::tunnel {

inline QString qs(const std::string& s) { return QString::fromStdString(s); }

inline constexpr const char* kPageSet = "设置";
inline constexpr const char* kPageBrowse = "浏览";
inline constexpr const char* kPageEdit = "断面编辑";
inline constexpr const char* kPageDesign = "设计断面";
inline constexpr const char* kPageAnalyse = "分析";
inline constexpr const char* kPageScatter = "散点";

// The window's line types (the screen pictures and, with the names of a line-type file, the
// CAD drawings) and the drawing colours 1..7.
inline const QStringList kLineTypes{QStringLiteral("实线"), QStringLiteral("虚线"),
                                    QStringLiteral("点线"), QStringLiteral("点划线"),
                                    QStringLiteral("双点划线")};
inline const QStringList kColours{
    QStringLiteral("红"), QStringLiteral("黄"),   QStringLiteral("绿"), QStringLiteral("青"),
    QStringLiteral("蓝"), QStringLiteral("品红"), QStringLiteral("黑")};

// The number typed into a box; none for an empty box or a text that is not a number.
inline std::optional<double> boxNumber(const QLineEdit* e) {
  if (!e) return std::nullopt;
  double v = 0;
  const std::string t = e->text().trimmed().toStdString();
  if (t.empty() || !tryTxtToFloat(t, v)) return std::nullopt;
  return v;
}

}  // namespace kvt::tunnel
