// The main window's command table: file, processing, network, table, tools, windows, view,
// setup and help. Rows marked windowSlot are done by the active window's row with the same id
// (see TnetAdjustForm::commands and the map window); they are disabled while it has none.
#include <QDockWidget>
#include <QFontDialog>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QToolBar>

#include "shell/ui/chooser.h"
#include "shell/ui/main_form.h"
#include "shell/ui/table_grid.h"
#include "shell/ui/veyer_form.h"

namespace kvt::shell {

using namespace Qt::StringLiterals;

// Builds the whole command table in one pass. Each row names its menu by one of the caption
// strings below. Its enabledWhen predicate and handler are lambdas that capture this, so they read
// the window's state each time they run rather than when the table is built.
TCommandTable TMainForm::shellCommandTable() {
  // In the captions, the letter after & is the menu's accelerator; net and setup have none.
  const QString file = u"&F文件"_s, proc = u"&P处理"_s, net = u"控制网"_s, table = u"&G表格"_s,
                tools = u"&T工具"_s, win = u"&W窗口"_s, view = u"&V查看"_s, setup = u"设置"_s,
                help = u"&H帮助"_s;
  // Used as enabledWhen by the save, save-as and close rows, whose handlers dereference
  // activeForm() without a null check and rely on this predicate having disabled them.
  auto hasForm = [this] { return activeForm() != nullptr; };
  auto hasSubWindow = [this] { return shownSubWindow() != nullptr; };
  // hasGridTable requires both a current grid and a table behind it, so every row gated by this
  // may dereference CurrentDBGRid->table().
  auto hasGrid = [this] { return hasGridTable(); };
  // Shared by the menu row and the toolbar button. An empty name means the dialog was cancelled.
  // The chooser is closed only when opening left at least one module form.
  auto openProject = [this] {
    const QString f = getOpenFilename(u"打开KVT项目"_s, QString(), QString());
    if (f.isEmpty()) return;
    openItemPrj(f);
    if (!moduleForms().isEmpty()) closeChooser();
  };
  // Returns a handler bound to one command text. The texts passed in are the ones
  // TMainForm::tableExchangeCmd compares against, so a hook that forwards to it needs them
  // unchanged.
  auto exchange = [this](const QString& command) {
    return [this, command] {
      // The row is already disabled without a grid table, but the handler checks again because the
      // grid pointer is handed on as it stands.
      if (!CurrentDBGRid) return;
      if (hooks_.tableExchangeHandler)
        hooks_.tableExchangeHandler(command, CurrentDBGRid);
      else
        showinfo(u"表格交换功能尚未提供："_s + command, Qt::red);
    };
  };
  TCommandTable t;
  // ---- file: the history entries go between the separators before "退出" ----
  t.add({.id = u"file.choose"_s,
         .caption = u"选择项目"_s,
         .hint = u"选择工作项目"_s,
         .toolBar = true,
         .handler = [this] { showChooser(); }});
  // Same action as file.choose, but as a menu row with Ctrl+N; file.choose has no menu and shows
  // only on the toolbar.
  t.add({.id = u"file.new"_s,
         .caption = u"新建&N"_s,
         .shortcut = QKeySequence(Qt::CTRL | Qt::Key_N),
         .menu = file,
         .handler = [this] { showChooser(); }});
  t.add({.id = u"file.newLast"_s,
         .caption = u"新建上次项目"_s,
         .hint = u"新建上次类型的项目"_s,
         .menu = file,
         .handler = [this] {
           // The kind comes from the open chooser's current choice, else the last item kind kept
           // in the settings. The chooser is closed only if openItems succeeds.
           const int kind = chooser_ ? chooser_->chosenKind() : settings_->lastItem();
           if (openItems(kind, QString())) closeChooser();
         }});
  // file.open and file.openButton run the same openProject lambda; only the menu row carries
  // Ctrl+O.
  t.add({.id = u"file.open"_s,
         .caption = u"&O打开..."_s,
         .shortcut = QKeySequence(Qt::CTRL | Qt::Key_O),
         .menu = file,
         .handler = openProject});
  t.add({.id = u"file.openButton"_s,
         .caption = u"打开"_s,
         .hint = u"打开KVT项目文件"_s,
         .toolBar = true,
         .handler = openProject});
  t.add({.id = u"file.save"_s,
         .caption = u"保存"_s,
         .hint = u"保存当前项目文件"_s,
         .shortcut = QKeySequence(Qt::CTRL | Qt::Key_S),
         .menu = file,
         .toolBar = true,
         .enabledWhen = hasForm,
         .handler = [this] {
           // If the form has never been saved (empty savingName), saving falls back to save-as so
           // the user picks a name.
           TVeyerForm* f = activeForm();
           if (!f->savingName.isEmpty())
             f->saveContent(f->savingName);
           else
             f->saveContentAs();
         }});
  t.add({.id = u"file.saveAs"_s,
         .caption = u"另存为"_s,
         .hint = u"当前项目文件换名存盘"_s,
         .menu = file,
         .toolBar = true,
         .enabledWhen = hasForm,
         .handler = [this] { activeForm()->saveContentAs(); }});
  t.add({.id = u"file.exit"_s,
         .caption = u"退出"_s,
         .menu = file,
         .separatorBefore = true,
         .handler = [this] { close(); }});

  // ---- processing: the active window does the work ----
  auto slot = [&](const QString& id, const QString& caption, const QString& hint,
                  bool menuSep = false, bool barSep = false) {
    // Processing rows carry no handler: windowSlot hands them to the active window's row of the
    // same id. All of them go into the processing menu and the toolbar, and menuSep and barSep add
    // the separators. For example, proc.adjust opens a toolbar group and map.zoomIn opens a menu
    // group.
    t.add({.id = id,
           .caption = caption,
           .hint = hint,
           .menu = proc,
           .separatorBefore = menuSep,
           .toolBar = true,
           .toolBarSeparatorBefore = barSep,
           .windowSlot = true});
  };
  slot(u"proc.adjust"_s, u"处理"_s, u"根据当前窗体进行网平差、计算与分析"_s, false, true);
  slot(u"proc.loopClosure"_s, u"闭合差"_s, u"检查闭合差"_s);
  slot(u"proc.pairs"_s, u"重复检查"_s, u"检查往返观测、重复观测"_s);
  slot(u"proc.report"_s, u"输出报告"_s, QString());
  slot(u"proc.cadOut"_s, u"导出图形"_s, u"输出图形到AutoCAD"_s);
  slot(u"proc.draw"_s, u"绘图"_s, u"自动适应绘图形"_s);
  // The map tools sit in the processing menu too, after a menu separator.
  slot(u"map.zoomIn"_s, u"放大"_s, u"屏幕图形放大"_s, true);
  slot(u"map.zoomOut"_s, u"缩小"_s, u"屏幕图形缩小"_s);
  slot(u"map.distance"_s, u"量距"_s, u"量取图上两点距离"_s);
  slot(u"map.angle"_s, u"量角"_s, u"量取图上的角度"_s);
  // The network menu shows only while the active window has its command.
  t.add({.id = u"net.saveResult"_s,
         .caption = u"保存控制网数据"_s,
         .menu = net,
         .hiddenWhenDisabled = true,
         .windowSlot = true});

  // ---- table: the current grid's table ----
  t.add({.id = u"table.open"_s,
         .caption = u"打开"_s,
         .menu = table,
         .enabledWhen = hasGrid,
         .handler = [this] {
           // The ".xml" default extension selects the matching filter entry; an empty result means
           // the dialog was cancelled.
           const QString f = getOpenFilename(u"打开表格文件"_s, QString(), u".xml"_s);
           if (!f.isEmpty()) tableOpenCmd(f);
         }});
  t.add({.id = u"table.save"_s,
         .caption = u"保存"_s,
         .menu = table,
         .enabledWhen = hasGrid,
         .handler = [this] {
           // The table's name is offered as the file name. A positive last argument makes
           // getSaveFilename use it directly as the filter entry instead of looking it up from the
           // extension.
           const QString f = getSaveFilename(u"保存表格文件"_s,
                                             QString::fromStdString(CurrentDBGRid->table()->name()),
                                             u".xml"_s, 8);
           if (!f.isEmpty()) tableSaveCmd(f);
         }});
  // Empties the current table's records.
  t.add({.id = u"table.empty"_s,
         .caption = u"清空记录"_s,
         .menu = table,
         .enabledWhen = hasGrid,
         .handler = [this] { tableEmptyCmd(); }});
  // Rebuilds the table from its name and fields alone; see tableRecreateCmd.
  t.add({.id = u"table.recreate"_s,
         .caption = u"重建表格"_s,
         .menu = table,
         .enabledWhen = hasGrid,
         .handler = [this] { tableRecreateCmd(); }});
  // The exchange rows start a new group in the table menu.
  t.add({.id = u"table.toClipboard"_s,
         .caption = u"表格导出到剪贴板"_s,
         .menu = table,
         .separatorBefore = true,
         .enabledWhen = hasGrid,
         .handler = exchange(u"导出到剪贴板"_s)});
  t.add({.id = u"table.fromClipboard"_s,
         .caption = u"剪贴板中导入"_s,
         .menu = table,
         .enabledWhen = hasGrid,
         .handler = exchange(u"剪贴板中导入"_s)});
  t.add({.id = u"table.toExcel"_s,
         .caption = u"导出到Excel"_s,
         .hint = u"将当前表格导出到Ms Excel中"_s,
         .menu = table,
         .enabledWhen = hasGrid,
         .handler = exchange(u"导出到Excel"_s)});
  t.add({.id = u"table.toWord"_s,
         .caption = u"导出到Word"_s,
         .hint = u"将当前表格导出到Ms Word"_s,
         .menu = table,
         .enabledWhen = hasGrid,
         .handler = exchange(u"导出到Word"_s)});

  // ---- clipboard tools ----
  t.add({.id = u"tools.copyCoordinates"_s,
         .caption = u"复制坐标"_s,
         .menu = tools,
         .toolBar = true,
         .toolBarSeparatorBefore = true,
         .enabledWhen = hasGrid,
         .handler = [this] { copyCoordinatesCmd(); }});
  // Needs a selected cell in the current grid; pasteCoordinatesCmd writes into that row.
  t.add({.id = u"tools.pasteCoordinates"_s,
         .caption = u"粘贴坐标"_s,
         .menu = tools,
         .toolBar = true,
         .enabledWhen = hasGrid,
         .handler = [this] { pasteCoordinatesCmd(); }});
  // One function serves both directions: true swaps tabs for commas, false swaps commas for tabs.
  t.add({.id = u"tools.tabToComma"_s,
         .caption = u"剪贴板中制表符替换为逗号"_s,
         .menu = tools,
         .handler = [this] { swapClipboardSeparator(true); }});
  t.add({.id = u"tools.commaToTab"_s,
         .caption = u"剪贴板中逗号替换为制表符"_s,
         .menu = tools,
         .handler = [this] { swapClipboardSeparator(false); }});
  // The modifiers are queried when the handler runs, not taken from the triggering event. Holding
  // Shift, Ctrl or Alt while clicking therefore picks the extraction mode described in the hint.
  t.add(
      {.id = u"tools.extractPoints"_s,
       .caption = u"提取点名"_s,
       .hint =
           u"在剪贴板中提取序号后的点名高程，同时按住左Shift提取点名XY，同时按住左Ctrl则提取点名XYZ，同时按住Alt表示没有序号"_s,
       .menu = tools,
       .toolBar = true,
       .handler = [this] { extractPointsCmd(QGuiApplication::queryKeyboardModifiers()); }});

  // ---- windows ----
  t.add({.id = u"window.close"_s,
         .caption = u"关闭窗体"_s,
         .menu = win,
         .enabledWhen = hasForm,
         .handler = [this] {
           TVeyerForm* f = activeForm();
           // If the user chose to keep the window open at the save question, nothing else happens.
           if (f->chkSave() == TVeyerForm::CloseAction::Keep) return;
           // The closed file moves to the top of the history. rebuildHistoryMenu below then shows
           // the new order.
           HistoryFiles_.moveToTop(f->savingName.toStdString());
           // chkSave has already settled the unsaved content, so the form is marked saved before
           // it is closed.
           f->contentSaved = true;
           // A form inside the MDI area is closed through its subwindow so the frame goes too;
           // otherwise the form itself is closed.
           if (auto* sub = qobject_cast<QMdiSubWindow*>(f->parentWidget()))
             sub->close();
           else
             f->close();
           rebuildHistoryMenu();
         }});
  t.add({.id = u"window.restore"_s,
         .caption = u"还原窗体尺寸"_s,
         .menu = win,
         .enabledWhen = hasSubWindow,
         .handler = [this] { shownSubWindow()->showNormal(); }});
  t.add({.id = u"window.minimize"_s,
         .caption = u"最小化窗体"_s,
         .menu = win,
         .enabledWhen = hasSubWindow,
         .handler = [this] {
           shownSubWindow()->showMinimized();
           // The next window on screen takes over the commands.
           if (QMdiSubWindow* next = shownSubWindow()) activateSubWindow(next);
           // Minimizing may change which window is active, so the enabled states of all rows are
           // worked out again.
           updateCommands();
         }});
  t.add({.id = u"window.cascade"_s,
         .caption = u"层叠"_s,
         .menu = win,
         .separatorBefore = true,
         .handler = [this] { cascadeWindows(); }});
  // Cascade and tile have no enabledWhen, so they stay available even with no windows.
  t.add({.id = u"window.tile"_s, .caption = u"平铺"_s, .menu = win, .handler = [this] {
           tileWindows();
         }});
  // Next and previous are enabled only with at least two windows in windowList.
  auto severalWindows = [this] { return windowList().size() > 1; };
  t.add({.id = u"window.next"_s,
         .caption = u"下一个窗口"_s,
         .shortcut = QKeySequence(Qt::CTRL | Qt::Key_Tab),
         .menu = win,
         .separatorBefore = true,
         .enabledWhen = severalWindows,
         .handler = [this] { cycleWindows(true); }});
  t.add({.id = u"window.previous"_s,
         .caption = u"上一个窗口"_s,
         .shortcut = QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
         .menu = win,
         .enabledWhen = severalWindows,
         .handler = [this] { cycleWindows(false); }});

  // ---- view: check marks that show and switch parts of the window ----
  auto part = [&](const QString& id, const QString& caption, std::function<QWidget*()> w,
                  QKeySequence key = {}) {
    // Each view row is a check mark. w is called each time instead of being captured once, so the
    // current widget is used. isVisibleTo(this) reports the part's own state even while the main
    // window itself is hidden. The handler flips that state.
    t.add({.id = id,
           .caption = caption,
           .shortcut = key,
           .menu = view,
           .checked = [this, w] { return w()->isVisibleTo(this); },
           .handler = [this, w] { w()->setVisible(!w()->isVisibleTo(this)); }});
  };
  part(u"view.toolBar"_s, u"工具栏"_s, [this] { return toolBar_; });
  part(u"view.infoPane"_s, u"信息栏"_s, [this] { return paneDock_; });
  // The menu bar is the only part with a shortcut, Ctrl+F10.
  part(
      u"view.menuBar"_s, u"菜单"_s, [this] { return menuBar(); },
      QKeySequence(Qt::CTRL | Qt::Key_F10));
  part(u"view.statusBar"_s, u"状态栏"_s, [this] { return statusBar(); });
  t.add({.id = u"view.font"_s, .caption = u"字体"_s, .menu = view, .handler = [this] {
           bool ok = false;
           // The dialog starts from the info pane's current font; the new font is applied only if
           // the dialog was accepted.
           const QFont f = QFontDialog::getFont(&ok, pane_->font(), this, u"字体"_s);
           if (ok) pane_->setFont(f);
         }});

  t.add({.id = u"setup.options"_s, .caption = u"设置&I"_s, .menu = setup, .handler = [this] {
           showOptionsDialog();
         }});
  t.add({.id = u"help.guide"_s, .caption = u"用户指南"_s, .menu = help, .handler = [this] {
           openGuide();
         }});
  t.add({.id = u"help.about"_s, .caption = u"&A关于..."_s, .menu = help, .handler = [this] {
           showAbout();
         }});
  return t;
}

}  // namespace kvt::shell
