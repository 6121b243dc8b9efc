// Grids over the in-memory tables: the model adapter, the grid view and the record navigator.
#pragma once

#include <QAbstractTableModel>
#include <QTableView>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "shell/ui/qt_table.h"

class QToolButton;

namespace kvt::shell {

// Shows the visible fields of a kvt::Table, in field order, and follows its changes. Numbers
// are shown at their column's decimals (trailing zeros kept, as every export writes them) or,
// without decimals, with their own digits without the binary noise of a computation; colour
// columns (an integer field named ...Color/...Colour/...Clr or titled ...颜色) show a swatch.
// Editing shows the stored value. Edits go through the table's conversion; a value that does not
// convert is refused and `editRefused` tells why. The table may be destroyed before the model: the
// model then shows nothing and table() is null.
class TTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit TTableModel(kvt::Table* table = nullptr, QObject* parent = nullptr);
  ~TTableModel() override;

  void setTable(kvt::Table* table);
  kvt::Table* table() const { return sub_.table(); }
  // The decimals of the number columns by field name; none: the numbers' own digits.
  using ColumnDecimals = std::function<std::optional<int>(const std::string& field)>;
  void setColumnDecimals(ColumnDecimals decimals);
  std::optional<int> decimalsOfColumn(int column) const;
  bool isColourColumn(int column) const;
  // Field index of a column, or -1.
  int fieldOfColumn(int column) const;
  int columnOfField(int field) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

 signals:
  void editRefused(const QString& why);
  void currentRowChanged(int row);

 private:
  void onEvent(const kvt::TableEvent& e);
  void rebuildColumns();

  kvt::TableSubscription sub_;
  std::vector<int> columns_;  // visible field indexes
  ColumnDecimals decimalsOf_;
  std::vector<std::optional<int>> decimals_;  // per column
  std::vector<bool> colour_;                  // per column
};

// Is the field a colour (0x00BBGGRR integer) by its name or title?
bool isColourField(const kvt::Field& field);

// A grid bound to a table: the view selection follows the table's current row and back.
// Columns are as wide as their title and the values they show (a colour column as its
// swatch), up to a limit; they are sized again when the table is filled or rows are added,
// until the window or the user sizes a column: then the grid keeps those widths.
// The decimals come from setColumnDecimals or else from the module window the grid sits in.
class TDBGrid : public QTableView {
  Q_OBJECT
 public:
  explicit TDBGrid(QWidget* parent = nullptr);
  void setTable(kvt::Table* table);
  void setColumnDecimals(TTableModel::ColumnDecimals decimals);
  // Sizes every column to its title and shown values now (also after the window sized them).
  void fitColumns();
  kvt::Table* table() const { return model_->table(); }
  TTableModel* tableModel() const { return model_; }
  // Field names of the columns in grid order, and the selected column (-1 none).
  std::vector<std::string> columnNames() const;
  int selectedColumn() const;
  int selectedRow() const;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void scheduleFit();
  TTableModel* model_;
  bool ownDecimals_ = false;  // set by setColumnDecimals, not taken from the window
  bool fitPending_ = false;
  bool fitting_ = false;    // the widths being set are the fit's own
  bool resetting_ = false;  // the model is being reset (the header lays its sections out anew)
  bool ownWidths_ = false;  // the window or the user sized the columns: no more fitting
};

// First / prior / next / last / append / delete / post / cancel on a table's current row.
// Like the model it lets go of a table that is destroyed.
class TRecordNavigator : public QWidget {
  Q_OBJECT
 public:
  explicit TRecordNavigator(QWidget* parent = nullptr);
  ~TRecordNavigator() override;
  void setTable(kvt::Table* table);
  kvt::Table* table() const { return sub_.table(); }

 signals:
  void failed(const QString& why);

 private:
  void updateButtons();
  void run(const std::function<void(kvt::Table&)>& op);

  kvt::TableSubscription sub_;
  QToolButton *first_, *prior_, *next_, *last_, *append_, *delete_, *post_, *cancel_;
};

}  // namespace kvt::shell
