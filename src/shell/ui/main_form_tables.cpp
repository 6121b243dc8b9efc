// The main window's work on the current grid: the grid bar and the grid's own menu, the table
// commands, table exchange with the clipboard and office files, and the clipboard tools.
#include <QClipboard>
#include <QGroupBox>
#include <QGuiApplication>
#include <QMenu>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolBar>

#include "shell/clipboard_text.h"
#include "table/table_exchange.h"
#include "shell/ui/main_form.h"
#include "shell/ui/table_grid.h"
#include "shell/ui/veyer_form.h"

namespace kvt::shell {

namespace {
// Converts with QString::fromStdString, which reads the bytes as UTF-8.
QString qs(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

// ---- current grid and table commands -------------------------------------------------

void TMainForm::setCurrentDBGrid(TDBGrid* grid, bool connect, bool ownMenu) {
  // A null grid is ignored outright, and updateCommands is not called.
  if (!grid) return;
  if (connect) {
    // Before a different grid takes over, the previous one is released by the same method, which
    // resets its menu policy and navigator. That inner call also runs updateCommands once.
    if (CurrentDBGRid && CurrentDBGRid != grid) setCurrentDBGrid(CurrentDBGRid, false, false);
    CurrentDBGRid = grid;
    navigator_->setTable(grid->table());
    navigator_->setEnabled(true);
    // Any earlier menu connection from this grid is dropped first. Connecting the same grid twice
    // therefore does not add a second handler that would open two menus.
    QObject::disconnect(grid, &QWidget::customContextMenuRequested, this, nullptr);
    if (ownMenu) {
      grid->setContextMenuPolicy(Qt::CustomContextMenu);
      QObject::connect(
          grid, &QWidget::customContextMenuRequested, this, [this, grid](const QPoint& at) {
            // The menu is built anew on each request from the grid's table at that moment; without
            // a table no menu opens.
            kvt::Table* t = grid->table();
            if (!t) return;
            QMenu menu(grid);
            menu.addAction(QStringLiteral("清空记录"), [t] { t->emptyTable(); });
            QAction* imp = menu.addAction(QStringLiteral("剪贴板中导入数据"), [this, grid] {
              if (hooks_.tableExchangeHandler)
                hooks_.tableExchangeHandler(QStringLiteral("剪贴板中导入数据"), grid);
            });
            imp->setCheckable(true);
            imp->setChecked(appOptions_.dbgridOverWrite);
            // The import entry is enabled only when the hook is set; its tick mirrors
            // dbgridOverWrite.
            imp->setEnabled(static_cast<bool>(hooks_.tableExchangeHandler));
            // The tick of the import is set here: rows whose key is in the table already are
            // updated (no duplicate rows from a second paste) or added again.
            QAction* over = menu.addAction(QStringLiteral("导入时覆盖关键字相同的记录"));
            over->setCheckable(true);
            over->setChecked(appOptions_.dbgridOverWrite);
            // Toggling the overwrite entry stores and saves the options at once. The next menu
            // reads the new value because the menu is rebuilt on every request.
            QObject::connect(over, &QAction::toggled, this, [this](bool on) {
              appOptions_.dbgridOverWrite = on;
              settings_->saveOptions(appOptions_);
            });
            menu.addSeparator();
            // One checkable entry per field. Each entry flips that field's visibility, with t and
            // i captured for when it is triggered.
            for (int i = 0; i < t->fieldCount(); ++i) {
              QAction* a = menu.addAction(qs(t->field(i).caption()),
                                          [t, i] { t->setFieldVisible(i, !t->field(i).visible); });
              a->setCheckable(true);
              a->setChecked(t->field(i).visible);
            }
            // For a scroll-area grid the signal's point is in viewport coordinates, so it is
            // mapped through the viewport.
            menu.exec(grid->viewport()->mapToGlobal(at));
          });
    }
  } else if (CurrentDBGRid == grid) {
    CurrentDBGRid = nullptr;
    navigator_->setTable(nullptr);
    navigator_->setEnabled(false);
    grid->setContextMenuPolicy(Qt::DefaultContextMenu);
    QObject::disconnect(grid, &QWidget::customContextMenuRequested, this, nullptr);
  }
  // Rows gated by hasGrid depend on CurrentDBGRid, so their states are recomputed here.
  updateCommands();
}

TDBGrid* TMainForm::currentGrid() const { return CurrentDBGRid; }

bool TMainForm::hasGridTable() const { return CurrentDBGRid && CurrentDBGRid->table(); }

// ---- clipboard tools -----------------------------------------------------------------

static std::vector<std::string> rowTexts(TDBGrid* g, int row) {
  // Collects the row's texts in the model's column order. Each column is mapped to its table field
  // through fieldOfColumn, so column 0 reads field fieldOfColumn(0), which need not be field 0.
  std::vector<std::string> v;
  kvt::Table* t = g->table();
  for (int c = 0; c < g->tableModel()->columnCount(); ++c)
    v.push_back(t->cellText(row, g->tableModel()->fieldOfColumn(c)));
  return v;
}

void TMainForm::copyCoordinatesCmd() {
  TDBGrid* g = CurrentDBGRid;
  if (!g || !g->table()) return;
  const int row = g->selectedRow(), col = g->selectedColumn();
  // A selected row and column are required, and the row must lie inside the table; otherwise
  // nothing is copied.
  if (row < 0 || col < 0 || row >= g->table()->rowCount()) return;
  // copyCoordinates receives the column names, the row's texts and the selected column; its text
  // replaces the clipboard.
  const std::string text = copyCoordinates(g->columnNames(), rowTexts(g, row), col);
  QGuiApplication::clipboard()->setText(qs(text));
}

void TMainForm::pasteCoordinatesCmd() {
  TDBGrid* g = CurrentDBGRid;
  if (!g || !g->table()) return;
  const int row = g->selectedRow(), col = g->selectedColumn();
  if (row < 0 || col < 0 || row >= g->table()->rowCount()) return;
  const std::string clip = QGuiApplication::clipboard()->text().toStdString();
  // Every cell text produced from the clipboard is written into the selected row at its own
  // column, mapped to the field as in rowTexts.
  for (const CellText& c : pasteCoordinates(clip, g->columnNames(), col)) {
    // A failure on one cell does not stop the others from being written.
    try {
      g->table()->setCellText(row, g->tableModel()->fieldOfColumn(c.column), c.text);
    } catch (const std::exception&) {
      // A field that does not take the text is left as it was.
    }
  }
}

void TMainForm::swapClipboardSeparator(bool tabToComma) {
  QClipboard* cb = QGuiApplication::clipboard();
  const std::string text = cb->text().toStdString();
  cb->setText(qs(tabToComma ? swapSeparator(text, "\t", ",") : swapSeparator(text, ",", "\t")));
}

void TMainForm::extractPointsCmd(Qt::KeyboardModifiers mods) {
  QClipboard* cb = QGuiApplication::clipboard();
  // Each modifier is turned into a flag and the three flags pick the extraction mode. The
  // clipboard text is then replaced by the extracted text.
  const ExtractMode m =
      extractModeFor(mods & Qt::ShiftModifier, mods & Qt::ControlModifier, mods & Qt::AltModifier);
  cb->setText(qs(extractPoints(cb->text().toStdString(), m)));
}

// ---- table exchange ------------------------------------------------------------------

void TMainForm::tableExchangeCmd(const QString& command, TDBGrid* grid) {
  // Without a grid table nothing happens; a command text matching no branch below is ignored.
  if (!grid || !grid->table()) return;
  kvt::Table& t = *grid->table();
  QClipboard* cb = QGuiApplication::clipboard();
  if (command == QStringLiteral("导出到剪贴板")) {
    // The export uses the table's field list and the spacing string from the options, then reports
    // the row count.
    cb->setText(qs(exportToClipboard(t, fieldListText(t), appOptions_.outTextSpaceStr)));
    showinfo(QStringLiteral("表格已导出到剪贴板：%1行").arg(t.rowCount()));
  } else if (command == QStringLiteral("剪贴板中导入") ||
             command == QStringLiteral("剪贴板中导入数据")) {
    const QString text = cb->text();
    if (text.isEmpty()) {
      showinfo(QStringLiteral("剪贴板中没有文本"), Qt::red);
      return;
    }
    // Rows are updated or appended according to dbgridOverWrite. Each problem is shown, then an
    // error if any. The counts are shown even after an error, so a partial import can be seen.
    const TImportResult r = importFromClipboard(t, fieldListText(t), appOptions_.dbgridOverWrite,
                                                "", text.toStdString());
    for (const std::string& p : r.problems)
      showinfo(QStringLiteral("剪贴板导入：") + qs(p), Qt::red);
    if (!r.error.empty()) showinfo(QStringLiteral("剪贴板导入中止：") + qs(r.error), Qt::red, true);
    showinfo(QStringLiteral("剪贴板导入：新增%1条，更新%2条").arg(r.appended).arg(r.updated));
  } else if (command == QStringLiteral("导出到Excel")) {
    exportGridToExcel(grid);
  } else if (command == QStringLiteral("导出到Word")) {
    exportGridToWord(grid);
  }
}

// Notes are shown first. The result is false only when the export failed; a saved file that no
// program could open still returns true.
bool TMainForm::finishOfficeExport(const kvt::office::TExportResult& r, const QString& what) {
  for (const std::string& n : r.notes) showinfo(qs(n), Qt::blue);
  if (!r.ok) {
    showinfo(QStringLiteral("不能输出%1：").arg(what) + qs(r.error), Qt::red, true);
    return false;
  }
  const QString file = qs(r.file);
  if (hooks_.documentOpener && hooks_.documentOpener(file)) {
    showinfo(QStringLiteral("%1已保存，正在打开：").arg(what) + file);
    return true;
  }
  showinfo(QStringLiteral("%1已保存到 %2，但没有能打开它的程序").arg(what, file), Qt::red);
  return true;
}

kvt::office::TOfficeSession& TMainForm::officeSession() {
  // Every call copies the current options into the session. While restartMsOffice is set, both
  // created flags are cleared each time.
  if (appOptions_.restartMsOffice) office_.excelCreated = office_.wordCreated = false;
  office_.appendToWorkbooks = appOptions_.out2ExistsFile;
  office_.appendToDocuments = appOptions_.out2ExistsFile;
  office_.outputDir = officeDir_.toStdString();
  return office_;
}

bool TMainForm::openDocument(const QString& file) {
  return hooks_.documentOpener && hooks_.documentOpener(file);
}

// Without a loader hook the call fails and why explains it, when a why pointer is given.
bool TMainForm::loadTable(const QString& file, kvt::Table& into, QString* why) {
  if (!hooks_.tableLoader) {
    if (why) *why = QStringLiteral("本程序没有表格文件读取功能");
    return false;
  }
  return hooks_.tableLoader(file, into, why);
}

void TMainForm::exportGridToExcel(TDBGrid* grid) {
  if (!grid || !grid->table()) return;
  // When the active window is a network form, cutDataDec runs before the workbook is chosen.
  if (TnetAdjustForm* n = activeNetForm()) n->cutDataDec();
  const QString target =
      chooseOfficeFile(QStringLiteral("选择Excel工作簿"), QStringLiteral(".xlsx"),
                       QStringLiteral("Excel工作簿 (*.xlsx)"));
  if (target.isEmpty()) return;
  TVeyerForm* f = activeForm();
  // Column decimals come from the active form when there is one, else an empty default.
  const kvt::office::TExportResult r = officeSession().exportSheet(
      *grid->table(), target.toStdString(), {}, {},
      f ? f->columnDecimals(*grid->table()) : kvt::office::TcolumnDecimals{});
  finishOfficeExport(r, QStringLiteral("电子表格"));
}

namespace {

// The caption of a grid's table in a document: the grid's own title, else the title of the
// group or the tab page it stands in, as the surveyor sees it (accelerator marks taken out);
// the table's internal name only for a grid standing nowhere named.
QString documentCaption(const TDBGrid* grid) {
  if (!grid->windowTitle().isEmpty()) return grid->windowTitle();
  // The walk goes up from the grid and stops at the first window. At each level it checks for a
  // titled group box, then for a tab page.
  for (const QWidget* w = grid; w && !w->isWindow(); w = w->parentWidget()) {
    const QWidget* parent = w->parentWidget();
    if (const auto* g = qobject_cast<const QGroupBox*>(w); g && !g->title().isEmpty())
      return g->title();
    // A QTabWidget keeps its pages in an internal QStackedWidget. A page is found when its parent
    // is a stack whose own parent is the tab widget, and the page's index gives the tab text.
    if (const auto* stack = qobject_cast<const QStackedWidget*>(parent))
      if (const auto* tabs = qobject_cast<const QTabWidget*>(stack->parentWidget())) {
        const int i = tabs->indexOf(const_cast<QWidget*>(w));
        if (i >= 0 && !tabs->tabText(i).isEmpty()) return QString(tabs->tabText(i)).remove('&');
      }
  }
  // The table's internal name is used only when no title was found on the way up.
  return qs(grid->table()->name());
}

}  // namespace

void TMainForm::exportGridToWord(TDBGrid* grid) {
  if (!grid || !grid->table()) return;
  if (TnetAdjustForm* n = activeNetForm()) n->cutDataDec();
  const QString target = chooseOfficeFile(QStringLiteral("选择Word文档"), QStringLiteral(".docx"),
                                          QStringLiteral("Word文档 (*.docx)"));
  if (target.isEmpty()) return;
  const QString caption = documentCaption(grid);
  TVeyerForm* f = activeForm();
  const kvt::office::TExportResult r = officeSession().exportDocument(
      *grid->table(), caption.toStdString(), target.toStdString(), false, {},
      f ? f->columnDecimals(*grid->table()) : kvt::office::TcolumnDecimals{});
  finishOfficeExport(r, QStringLiteral("文档"));
}

// Returns true only when the lines were written; a cancelled file choice returns false before
// anything is exported.
bool TMainForm::linesToWord(const QStringList& lines, bool pageBreak) {
  const QString target = chooseOfficeFile(QStringLiteral("选择Word文档"), QStringLiteral(".docx"),
                                          QStringLiteral("Word文档 (*.docx)"));
  if (target.isEmpty()) return false;
  std::vector<std::string> v;
  for (const QString& l : lines) v.push_back(l.toStdString());
  const kvt::office::TExportResult r =
      officeSession().exportLines(v, target.toStdString(), pageBreak);
  return finishOfficeExport(r, QStringLiteral("文档")) && r.ok;
}

void TMainForm::tableOpenCmd(const QString& file) {
  if (!CurrentDBGRid || !CurrentDBGRid->table()) return;
  kvt::Table* t = CurrentDBGRid->table();
  if (!hooks_.tableLoader) {
    showinfo(QStringLiteral("不能读取表格文件：本程序没有表格文件读取功能"), Qt::red);
    return;
  }
  // Read into a copy; the grid's table changes only when the whole file was read.
  kvt::Table fresh(*t);
  QString why;
  bool ok = false;
  try {
    ok = hooks_.tableLoader(file, fresh, &why);
  } catch (const std::exception& e) {
    why = QString::fromUtf8(e.what());
  }
  if (!ok) {
    // The table keeps what it held.
    showinfo(QStringLiteral("不能读取表格文件 ") + file + QStringLiteral("：") + why, Qt::red,
             true);
    return;
  }
  // Only a complete load replaces the grid's table content.
  t->assign(fresh);
  showinfo(QStringLiteral("已读取表格文件：") + file, Qt::darkGreen);
}

void TMainForm::tableSaveCmd(const QString& file) {
  if (!CurrentDBGRid || !CurrentDBGRid->table()) return;
  QString why;
  bool ok = false;
  // A missing saver hook or an exception both end in the red message with its reason.
  if (hooks_.tableSaver) {
    try {
      ok = hooks_.tableSaver(file, *CurrentDBGRid->table(), &why);
    } catch (const std::exception& e) {
      why = QString::fromUtf8(e.what());
    }
  } else {
    why = QStringLiteral("本程序没有表格文件保存功能");
  }
  if (!ok)
    showinfo(QStringLiteral("不能保存表格文件") + file + QStringLiteral("：") + why, Qt::red, true);
  else
    showinfo(QStringLiteral("表格已保存到：") + file, Qt::darkGreen);
}

void TMainForm::tableEmptyCmd() {
  if (CurrentDBGRid && CurrentDBGRid->table()) CurrentDBGRid->table()->emptyTable();
}

void TMainForm::tableRecreateCmd() {
  if (!CurrentDBGRid || !CurrentDBGRid->table()) return;
  kvt::Table* t = CurrentDBGRid->table();
  // The new table keeps only the old name and field list, so assign drops all records and whatever
  // else the old table held.
  kvt::Table fresh(t->name(), t->fields());
  t->assign(fresh);
}

}  // namespace kvt::shell
