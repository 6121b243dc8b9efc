// Small pieces shared by the levelling window's sources (level_form.cpp and its pages).
#pragma once

#include <QGroupBox>
#include <QLayout>
#include <QString>
#include <string>

namespace kvt::levelling::ui_parts {

inline QString qs(const std::string& s) { return QString::fromStdString(s); }
inline std::string ss(const QString& s) { return s.toStdString(); }

// A titled frame around `layout`.
inline QGroupBox* group(const QString& title, QLayout* layout) {
  auto* g = new QGroupBox(title);
  g->setLayout(layout);
  return g;
}

}  // namespace kvt::levelling::ui_parts
