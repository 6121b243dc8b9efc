// Small helpers shared by the GNSS window's page sources (gps_form*.cpp, gps_*_pages.cpp):
// conversions between Qt and standard strings and the plain widgets the pages are laid out of.
#pragma once

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QDateTime>
#include <QStringList>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "foundations/numtext.h"

namespace kvt::gnss::gpsui {

inline QString qs(const std::string& s) { return QString::fromStdString(s); }
inline std::string ss(const QString& s) { return s.toStdString(); }
inline QStringList toQ(const std::vector<std::string>& lines) {
  QStringList l;
  for (const std::string& s : lines) l << qs(s);
  return l;
}
inline std::vector<std::string> toS(const QStringList& lines) {
  std::vector<std::string> l;
  for (const QString& s : lines) l.push_back(ss(s));
  return l;
}
// Only trailing blank or whitespace-only lines are dropped, and blank lines in the middle stay; an
// empty editor yields an empty list, since the single empty string from split is removed.
inline QStringList editLines(const QPlainTextEdit* e) {
  QStringList l = e->toPlainText().split(QLatin1Char('\n'));
  while (!l.isEmpty() && l.last().trimmed().isEmpty()) l.removeLast();
  return l;
}
// Returns def when the trimmed text does not parse or gives infinity or NaN; for example "abc"
// with def 50 gives 50.
inline double number(const QLineEdit* e, double def) {
  double v = def;
  return tryTxtToFloat(ss(e->text().trimmed()), v) && std::isfinite(v) ? v : def;
}
// The box takes over the layout but gets no parent, so the caller must add it to a layout or
// widget.
inline QGroupBox* group(const QString& title, QLayout* layout) {
  auto* g = new QGroupBox(title);
  g->setLayout(layout);
  return g;
}
inline QLineEdit* lineEdit(const QString& text, int width = 0) {
  auto* e = new QLineEdit(text);
  if (width > 0) e->setMaximumWidth(width);
  return e;
}
// The trailing stretch keeps the widgets packed to the left; pass false to let them fill the row.
inline QHBoxLayout* row(std::initializer_list<QWidget*> widgets, bool stretch = true) {
  auto* l = new QHBoxLayout;
  for (QWidget* w : widgets) l->addWidget(w);
  if (stretch) l->addStretch(1);
  return l;
}
inline QLabel* label(const QString& text) {
  auto* l = new QLabel(text);
  // Plain text, so a name is never taken as rich-text markup.
  l->setTextFormat(Qt::PlainText);
  return l;
}
inline QString nowText() {
  return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

}  // namespace kvt::gnss::gpsui
