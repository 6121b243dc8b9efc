// Helpers shared by the source files of the plane window (plane_form.h): text conversions,
// number boxes, group boxes and the grids' cell delegate.
#pragma once

#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "foundations/numtext.h"
#include "office/table_office.h"
#include "plane/plane_dm.h"
#include "shell/ui/table_grid.h"
#include "storage/rounding.h"

namespace kvt::plane::parts {

// The drag format of the closure list's rows: the text, marked with the window they come from.
inline constexpr const char* kClosureRowsMime = "application/x-kvt-plane-closure-rows";

inline QString qs(const std::string& s) { return QString::fromStdString(s); }
inline std::string ss(const QString& s) { return s.toStdString(); }

inline QStringList toQ(const std::vector<std::string>& l) {
  QStringList out;
  for (const auto& s : l) out << qs(s);
  return out;
}

inline std::vector<std::string> toStd(const QStringList& l) {
  std::vector<std::string> out;
  for (const auto& s : l) out.push_back(ss(s));
  return out;
}

// The box's number; `def` when it holds none.
inline double number(const QLineEdit* e, double def) {
  double v = def;
  return tryTxtToFloat(ss(e->text()), v) && std::isfinite(v) ? v : def;
}

// The box's lines without the empty ones at the end.
inline std::vector<std::string> linesOf(const QPlainTextEdit* e) {
  std::vector<std::string> out;
  for (const QString& l : e->toPlainText().split(QLatin1Char('\n'))) out.push_back(ss(l));
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

inline QGroupBox* group(const QString& title, QLayout* layout) {
  auto* g = new QGroupBox(title);
  g->setLayout(layout);
  return g;
}

// Numbers of the grids shown with the decimals of their column, as reports and exports show them.
class TplaneCellDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    const auto* model = qobject_cast<const kvt::shell::TTableModel*>(index.model());
    if (!model || !model->table()) return;
    const kvt::Table* t = model->table();
    const int f = model->fieldOfColumn(index.column());
    if (f < 0 || index.row() >= t->rowCount()) return;
    const kvt::Value& v = t->cell(index.row(), f);
    if (!std::holds_alternative<double>(v) && !std::holds_alternative<std::int64_t>(v)) return;
    if (const auto dec = roundingDecimalsOf(planeShownDecimals(t->name()), t->field(f).name))
      option->text = qs(kvt::office::exportText(v, dec));
  }
};

// The grid's columns as wide as their captions and their values at the column's decimals
// (a 7-digit northing whole), again whenever rows arrive; many rows at once fit once.
inline void fitColumnsToContents(kvt::shell::TDBGrid* grid) {
  auto* again = new QTimer(grid);
  again->setSingleShot(true);
  again->setInterval(0);
  QObject::connect(again, &QTimer::timeout, grid, [grid] { grid->resizeColumnsToContents(); });
  const auto later = [again] { again->start(); };
  QObject::connect(grid->model(), &QAbstractItemModel::modelReset, again, later);
  QObject::connect(grid->model(), &QAbstractItemModel::rowsInserted, again, later);
  QObject::connect(grid->model(), &QAbstractItemModel::layoutChanged, again, later);
  grid->resizeColumnsToContents();
}

}  // namespace kvt::plane::parts
