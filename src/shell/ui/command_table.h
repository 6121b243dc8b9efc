// Commands as rows: what a command is called, where it shows and what it does. The main window
// declares its own commands as one table, every module window declares its commands as
// another; menus and tool bars are built from the tables and a triggered command is routed to
// its row by id.
#pragma once

#include <QKeySequence>
#include <QString>
#include <functional>
#include <vector>

namespace kvt::shell {

struct TCommand {
  // Stable ASCII identifier ("proc.adjust", "map.zoomIn"): what routing and tests go by.
  QString id = {};
  QString caption = {};  // menu and button text, with its accelerator ("&O打开...")
  QString hint = {};     // tool tip and status-bar text
  QKeySequence shortcut = {};

  // ---- where it shows ----
  QString menu = {};             // title of the menu it is listed in; empty: in no menu
  bool separatorBefore = false;  // a separator before it in that menu
  bool toolBar = false;          // also a button of the tool bar
  bool toolBarSeparatorBefore = false;
  // Shown only while it can act (a menu with nothing shown is hidden too).
  bool hiddenWhenDisabled = false;

  // ---- what it does ----
  // Whether the command can act now; empty: always (for a window's row: while the window is
  // the active one). A command that cannot act is disabled.
  std::function<bool()> enabledWhen = {};
  // A check mark: the command is checkable and shows checked() (the handler toggles).
  std::function<bool()> checked = {};
  // A main-window row whose work the active window does, by its row with the same id. The
  // command is disabled while the active window has no such row.
  bool windowSlot = false;
  std::function<void()> handler = {};  // empty in a window slot

  bool enabled() const { return !enabledWhen || enabledWhen(); }
};

// The commands of one window, in the order they show in menus and on the tool bar.
class TCommandTable {
 public:
  TCommandTable() = default;
  TCommandTable(std::initializer_list<TCommand> rows) {
    for (const TCommand& r : rows) add(r);
  }

  // Adds a row; a row with an id already in the table replaces that row in its place.
  TCommand& add(TCommand row) {
    if (TCommand* old = find(row.id)) return *old = std::move(row);
    rows_.push_back(std::move(row));
    return rows_.back();
  }
  void append(const TCommandTable& other) {
    for (const TCommand& r : other.rows_) add(r);
  }
  TCommand* find(const QString& id) {
    for (TCommand& r : rows_)
      if (r.id == id) return &r;
    return nullptr;
  }
  const TCommand* find(const QString& id) const {
    return const_cast<TCommandTable*>(this)->find(id);
  }
  bool contains(const QString& id) const { return find(id) != nullptr; }

  const std::vector<TCommand>& rows() const { return rows_; }
  std::vector<TCommand>::const_iterator begin() const { return rows_.begin(); }
  std::vector<TCommand>::const_iterator end() const { return rows_.end(); }
  bool empty() const { return rows_.empty(); }
  int size() const { return static_cast<int>(rows_.size()); }

 private:
  std::vector<TCommand> rows_;
};

}  // namespace kvt::shell
