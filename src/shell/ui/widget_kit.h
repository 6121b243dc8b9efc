// A page's controls made from its window's command rows: a row's caption, hint, shortcut,
// enabled-when, check mark and handler are written once, in the window's command table, and
// a button or check box on a page is made from the row by its id. The window keeps the
// controls' enabled and checked states up to date (TVeyerForm::refreshControls), as the
// main window does for its menus and tool bar.
#pragma once

#include <QString>

class QAbstractButton;
class QCheckBox;
class QFormLayout;
class QGridLayout;
class QLabel;
class QPushButton;
class QToolButton;
class QWidget;

namespace kvt::shell {

class TVeyerForm;

class TWidgetKit {
 public:
  explicit TWidgetKit(TVeyerForm* form) : form_(form) {}

  // A push button for the row `id`: the row's caption and hint (with its shortcut), enabled
  // while the row can act; a click runs the row's handler. A row that is not in the table
  // is a programming error: the button says so in its caption and stays disabled.
  QPushButton* button(const QString& id, QWidget* parent = nullptr) const;
  // The same as a tool button (for tool strips above grids and drawings).
  QToolButton* toolButton(const QString& id, QWidget* parent = nullptr) const;
  // A check box for a row with a check mark: checked as the row's `checked` says; a click
  // runs the handler (which toggles).
  QCheckBox* checkBox(const QString& id, QWidget* parent = nullptr) const;

  // A field with its caption: a label (buddy of `editor`) and the editor with `hint` as its
  // tool tip, added as one row of `form`.
  static QLabel* field(QFormLayout* form, const QString& caption, QWidget* editor,
                       const QString& hint = {});
  // The same in a grid: the label at (row, column), the editor beside it.
  static QLabel* field(QGridLayout* grid, int row, int column, const QString& caption,
                       QWidget* editor, const QString& hint = {});

 private:
  void bind(QAbstractButton* b, const QString& id) const;

  TVeyerForm* form_;
};

}  // namespace kvt::shell
