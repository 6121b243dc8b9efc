// The workbench's main window: a multi-document window whose children are the module
// windows, with the project chooser, commands, recent-project history, options and the
// information pane every module reports in. This file and main_form.cpp are the window's
// structure; its command table is in main_form_commands.cpp, the table and clipboard commands
// in main_form_tables.cpp, dialogs in main_form_dialogs.cpp and the update check in
// main_form_update.cpp.
#pragma once

#include <QColor>
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <array>
#include <functional>
#include <memory>

#include "shell/ui/qt_table.h"  // before any other use of the table header
#include "office/table_office.h"
#include "shell/app_options.h"
#include "shell/history.h"
#include "shell/ui/command_table.h"
#include "shell/ui/module_host.h"
#include "shell/ui/settings.h"

class QAction;
class QDockWidget;
class QLabel;
class QLineEdit;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QPlainTextEdit;
class QToolBar;

namespace kvt {
class Table;
}

namespace kvt::shell {

class TVeyerForm;
class TnetAdjustForm;
class TKVTItems;
class TDBGrid;
class TRecordNavigator;
class TNetAccess;

// Where the workbench keeps its files; empty members take the user's default folders.
struct TShellPaths {
  QString settingsFile;  // INI file instead of the user's settings
  QString dataDir;       // folder of the history file
};

// Replacements of the dialogs and of the platform's programs (tests, batch runs): when set
// they answer instead.
struct TShellHooks {
  std::function<int(const QString& question)> questionHook;
  std::function<QString(const QString& title, const QString& suggested, const QString& ext,
                        bool save, int* entry)>
      fileDialogHook;
  std::function<void(const QString& text)> messageHook;
  // Reading and writing one table in the table file form; a loader fills `into` and returns
  // false with a reason when the file cannot be read.
  std::function<bool(const QString& file, kvt::Table& into, QString* why)> tableLoader;
  std::function<bool(const QString& file, const kvt::Table& table, QString* why)> tableSaver;
  // Table exchange commands (clipboard export and import, office export) on the current grid;
  // tableExchangeCmd unless replaced.
  std::function<void(const QString& command, TDBGrid* grid)> tableExchangeHandler;
  // Opens an exported file with the desktop's default program; false when none opened it.
  std::function<bool(const QString& file)> documentOpener;
};

class TMainForm : public QMainWindow, public TModuleHost {
  Q_OBJECT
 public:
  using ModuleFactory = std::function<TVeyerForm*(TMainForm*)>;

  explicit TMainForm(const TShellPaths& paths = {}, QWidget* parent = nullptr);
  ~TMainForm() override;

  // The main window of this run (the last one created), or null.
  static TMainForm* instance();

  // Module windows other folders provide; the tools window is built in.
  void registerModule(int kind, ModuleFactory factory);

  // Start-up after construction: opens `file` by its extension or shows the chooser.
  void start(const QString& file);

  // ---- the host of the module windows (module_host.h) ----
  void showinfo(const QString& text, const QColor& colour = Qt::black, bool beep = false) override;
  void showinfo(const QStringList& lines, const QColor& colour = Qt::black,
                bool beep = false) override;
  QPlainTextEdit* runInfo() const override { return pane_; }
  void showStatus(const QString& text) override;
  void setCurrentDBGrid(TDBGrid* grid, bool connect, bool ownMenu) override;
  TDBGrid* currentGrid() const override;
  const TappOptions& options() const override { return appOptions_; }
  TKvtSettings& settings() override { return *settings_; }
  QString tempPath() const override { return tempPath_; }
  void addTempFile(const QString& file) override { tempfilenames_ << file; }
  bool isTempFile(const QString& file) const override { return tempfilenames_.contains(file); }
  QString getSaveFilename(const QString& title, const QString& suggested, const QString& defaultExt,
                          int preselect = 0) override;
  QString getOpenFilename(const QString& title, const QString& suggested,
                          const QString& defaultExt) override;
  int askYesNoCancel(const QString& question) override;
  bool askYesNo(const QString& question) override;
  void showMessage(const QString& text) override;  // a dialog with an OK button
  bool hasModule(int kind) const override;
  // Opens a file in the window its extension picks; a file already open activates its
  // window. The window, or null when no window took the file (the pane then says so).
  TVeyerForm* openItemPrj(const QString& fileName) override;
  TVeyerForm* openItems(int kind, const QString& fileName) override;
  QList<TVeyerForm*> moduleForms() const override;
  void formChanged(TVeyerForm* form) override;
  void minusForm(TVeyerForm* closing, const QString& fileName) override;
  bool openDocument(const QString& file) override;
  bool loadTable(const QString& file, kvt::Table& into, QString* why) override;
  kvt::office::TOfficeSession& officeSession() override;
  void exportGridToExcel(TDBGrid* grid) override;
  void exportGridToWord(TDBGrid* grid) override;
  bool linesToWord(const QStringList& lines, bool pageBreak) override;

  // Files dropped on the window: each opens by its extension; then the chooser closes when
  // more than one child window is open.
  void openDroppedFiles(const QStringList& files);
  // The application title: `title` (the active project's file name), or startTitle() when it
  // is empty; the caption reads mainCaption() + " - " + that title.
  void setAppTitle(const QString& title);
  static QString startTitle();  // "工程测量数据处理"
  // Shows the window at its stored geometry, maximised when none is stored; the geometry is
  // stored when the window closes.
  void showAtStart();
  void saveWindowGeometry();
  // "层叠": the windows two thirds of the area each, one title bar apart.
  void cascadeWindows();
  // The workbench's name: the main window's caption and the title of its message boxes.
  static QString mainCaption();

  // ---- state ----
  // The options in force; the mutable form is for the options dialog and tests (applyOptions
  // and saveOptions are the way to change them for good).
  TappOptions& mutableOptions() { return appOptions_; }
  THistory& history() { return HistoryFiles_; }
  const QStringList& tempFiles() const { return tempfilenames_; }
  void setHideInfo(bool hide) { hideInfo_ = hide; }
  // Folder of exported workbooks and documents that the user did not name.
  QString officeDir() const override { return officeDir_; }
  void setOfficeDir(const QString& dir) { officeDir_ = dir; }
  // The office output as it stands (documents made so far), without starting anew.
  kvt::office::TOfficeSession& office() { return office_; }
  TShellHooks& hooks() { return hooks_; }
  // The folder file dialogs start in: the active project's, else the last one used.
  QString dialogFolder() const;
  // The name a save dialog suggests when the caller gives none: the active project's name.
  QString suggestedName() const;

  // ---- parts ----
  QMdiArea* mdiArea() const { return mdi_; }
  QLabel* panePanel() const { return panePanel_; }
  QLabel* versionLabel() const { return versionLabel_; }
  TRecordNavigator* navigator() const { return navigator_; }
  TKVTItems* chooser() const;
  QMdiSubWindow* chooserWindow() const;
  TKVTItems* showChooser();
  void closeChooser();
  // The module window on screen that the commands act on: the active one, or when the
  // workbench itself is not active (a dialog, a menu), the one that was active last; never a
  // hidden or minimised window.
  TVeyerForm* activeForm() const;
  // "窗口": the open windows in the order they were opened (the chooser not among them).
  QList<QMdiSubWindow*> windowList() const;
  // Ctrl+Tab and Ctrl+Shift+Tab: the next (previous) window of windowList becomes active.
  void cycleWindows(bool forward);
  // "平铺": the windows side by side, filling the area without scroll bars.
  void tileWindows();

  // ---- commands ----
  // The main window's own commands. Menus and the tool bar are built from them and from the
  // active window's commands (TVeyerForm::commandTable); actions are routed by id.
  const TCommandTable& shellCommands() const { return shellTable_; }
  // The action of the command with this id (the main window's, or the active window's own),
  // or null.
  QAction* commandAction(const QString& id) const;
  // The action whose caption is `caption`, or null.
  QAction* command(const QString& caption) const;
  // Runs the command with this id as its action does; false when there is no such command or
  // it cannot act now.
  bool runCommand(const QString& id);
  // Looks again at which commands can act (and which window's commands show).
  void updateCommands();
  QMenu* fileMenu() const { return fileMenu_; }
  QString historyFile() const;

  int panePos() const { return panePos_; }
  void setPanePos(int pos);
  void cyclePanePos();

  // Options: read from the settings (written with the defaults when missing), applied.
  void loadOptions();
  void applyOptions(const TappOptions& o);
  void saveOptions(const TappOptions& o);

  void rebuildHistoryMenu();
  void chooseHistoryEntry(const QString& path);

  // Clipboard tools on the current grid and on the clipboard text.
  void copyCoordinatesCmd();
  void pasteCoordinatesCmd();
  void swapClipboardSeparator(bool tabToComma);
  void extractPointsCmd(Qt::KeyboardModifiers mods);

  // Table commands on the current grid.
  void tableOpenCmd(const QString& file);
  void tableSaveCmd(const QString& file);
  void tableEmptyCmd();
  void tableRecreateCmd();
  // "导出到剪贴板", "剪贴板中导入", "剪贴板中导入数据", "导出到Excel", "导出到Word" on a grid.
  void tableExchangeCmd(const QString& command, TDBGrid* grid);

  TNetAccess* netAccess();
  // The version label's click: with a newer published version, asks and downloads the update
  // archive to a file the user names.
  void downloadUpdate();
  void showOptionsDialog();
  void showAbout();

 protected:
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  TCommandTable shellCommandTable();
  void createActions();
  void createPane();
  void createStatusBar();
  QAction* makeAction(const TCommand& row);
  QMenu* shellMenu(const QString& title) const;
  void showWindowCommands(TVeyerForm* f);
  const TCommand* windowRow(const QString& id) const;
  bool canRun(const TCommand& row) const;
  bool hasGridTable() const;
  void gridFocused(QWidget* now);
  void startVersionCheck();
  void helpSearch(const QString& text);
  void openGuide();
  TnetAdjustForm* activeNetForm() const;
  // A window on screen that commands may act on: not minimised, not hidden, not closing.
  bool isShownWindow(QMdiSubWindow* sub) const;
  QMdiSubWindow* shownSubWindow() const;
  void activateSubWindow(QMdiSubWindow* sub);
  void rebuildWindowList();
  QMdiSubWindow* windowOf(const QString& fileName) const;
  QString chooseOfficeFile(const QString& title, const QString& ext, const QString& filter);
  bool finishOfficeExport(const kvt::office::TExportResult& r, const QString& what);

  TappOptions appOptions_;
  THistory HistoryFiles_;
  QString tempPath_;  // this run's temporary folder, removed at exit
  QStringList tempfilenames_;
  QPointer<TDBGrid> CurrentDBGRid;
  bool hideInfo_ = false;
  QString officeDir_;
  QString lastFolder_;  // of the last file dialog
  TShellHooks hooks_;
  std::unique_ptr<TKvtSettings> settings_;
  kvt::office::TOfficeSession office_;
  TShellPaths paths_;
  QTemporaryDir tempDir_;
  std::array<ModuleFactory, 8> factories_{};
  QMdiArea* mdi_ = nullptr;
  QDockWidget* paneDock_ = nullptr;
  QPlainTextEdit* pane_ = nullptr;
  QLabel* panePanel_ = nullptr;
  QLabel* versionLabel_ = nullptr;
  long versionTag_ = 0;
  QToolBar* toolBar_ = nullptr;
  QAction* toolBarEnd_ = nullptr;  // a window's own tool bar buttons go before it
  QToolBar* gridBar_ = nullptr;
  TRecordNavigator* navigator_ = nullptr;
  QLineEdit* helpBox_ = nullptr;
  QMenu* fileMenu_ = nullptr;
  QAction* setupMenuAction_ = nullptr;  // a window's own menus go before it
  QList<QPointer<QAction>> moduleMenuActions_;
  QList<QAction*> historyActions_;
  QAction* historyEnd_ = nullptr;
  // The commands: the main window's rows and actions, and those of the active window's own
  // rows (created while it is active).
  TCommandTable shellTable_;
  QHash<QString, QAction*> shellActions_;
  QList<QPair<QString, QMenu*>> shellMenus_;  // by title, in menu bar order
  QPointer<TVeyerForm> commandsOwner_;
  QPointer<QMdiSubWindow> lastActive_;
  QList<QAction*> windowListActions_;  // the numbered open windows in 窗口
  QStringList windowListKey_;          // what they were made from
  QMenu* windowMenu_ = nullptr;
  bool commandsShown_ = false;
  QList<QAction*> windowActions_;
  QList<QMenu*> windowMenus_;
  QPointer<TKVTItems> chooser_;
  TNetAccess* net_ = nullptr;
  int panePos_ = 0;
  bool closingApp_ = false;
  bool updating_ = false;
  QString caption_;  // the workbench's caption, kept against the MDI area's additions
};

}  // namespace kvt::shell
