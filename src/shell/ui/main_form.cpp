#include "shell/ui/main_form.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QScopedValueRollback>
#include <QUrl>
#include <cmath>

#include "shell/module_kinds.h"
#include "shell/ui/chooser.h"
#include "shell/ui/table_grid.h"
#include "shell/ui/tool_form.h"
#include "shell/ui/veyer_form.h"
#include "shell/ui/qt_table.h"
#ifdef HAVE_KVT_STORAGE
#include "storage/table_xml.h"
#include "storage/xml_helper.h"
#endif

namespace kvt::shell {

namespace {
TMainForm* g_instance = nullptr;
QString qs(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

TMainForm* TMainForm::instance() { return g_instance; }

QString TMainForm::mainCaption() { return QStringLiteral("工程测量通用软件KVT"); }

TMainForm::TMainForm(const TShellPaths& paths, QWidget* parent)
    : QMainWindow(parent), paths_(paths) {
  g_instance = this;
  settings_ = paths.settingsFile.isEmpty() ? std::make_unique<TKvtSettings>()
                                           : std::make_unique<TKvtSettings>(paths.settingsFile);
  setAppTitle(QString());
  tempPath_ = tempDir_.isValid() ? tempDir_.path() : QDir::tempPath();
  factories_[kindTools] = [](TMainForm* m) -> TVeyerForm* { return new Ttoolform(m); };
#ifdef HAVE_KVT_STORAGE
  hooks_.tableLoader = [](const QString& file, kvt::Table& into, QString* why) {
    try {
      kvt::loadTableFile(file.toStdString(), into);
      return true;
    } catch (const kvt::XmlError& e) {
      // The parser's own words (after the file name it repeats) follow in brackets.
      QString detail = QString::fromUtf8(e.what());
      const QString prefix = file + QStringLiteral(": ");
      if (detail.startsWith(prefix)) detail = detail.mid(prefix.size());
      if (why)
        *why =
            QStringLiteral("这个文件不是表格文件，或者已经损坏；请选择用本程序“保存”的表格文件") +
            libraryReason(detail);
      return false;
    } catch (const std::exception& e) {
      if (why)
        *why = QFileInfo(file).isReadable()
                   ? QString::fromUtf8(e.what())
                   : QStringLiteral("文件不存在或没有读取权限，请检查文件名");
      return false;
    }
  };
  hooks_.tableSaver = [](const QString& file, const kvt::Table& table, QString* why) {
    try {
      kvt::saveTableFile(table, file.toStdString());
      return true;
    } catch (const std::exception& e) {
      if (why) *why = QString::fromUtf8(e.what());
      return false;
    }
  };
#endif
  hooks_.tableExchangeHandler = [this](const QString& command, TDBGrid* grid) {
    tableExchangeCmd(command, grid);
  };
#ifdef Q_OS_WIN
  hooks_.documentOpener = [](const QString& file) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(file));
  };
#else
  // xdg-open starts whenever it is installed, also when no program opens the file; it says so
  // by its exit code, which arrives after the pane has said the file is being opened
  // ("已保存，正在打开："). A failure is then added in red, naming the file, which stays saved.
  hooks_.documentOpener = [this](const QString& file) {
    auto* p = new QProcess(this);
    p->setProgram(QStringLiteral("xdg-open"));
    p->setArguments({file});
    p->setStandardOutputFile(QProcess::nullDevice());
    p->setStandardErrorFile(QProcess::nullDevice());
    connect(p, &QProcess::finished, this, [this, p, file](int code, QProcess::ExitStatus how) {
      p->deleteLater();
      if (how == QProcess::NormalExit && code == 0) return;
      showinfo(QStringLiteral("没有能打开 %1 的程序（xdg-open 退出码 %2），文件已保存。")
                   .arg(QDir::toNativeSeparators(file))
                   .arg(code),
               Qt::red, true);
    });
    p->start();
    if (p->waitForStarted(5000)) return true;
    p->deleteLater();
    return false;
  };
#endif
  {
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    officeDir_ = (docs.isEmpty() ? QDir::homePath() : docs) + QStringLiteral("/KVT");
  }

  mdi_ = new QMdiArea(this);
  mdi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  mdi_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Activating a window never maximises it and restores the one that was maximised before:
  // each window keeps the state it was given (the chooser its own small size).
  mdi_->setOption(QMdiArea::DontMaximizeSubWindowOnActivation);
  setCentralWidget(mdi_);
  // Whichever way a window becomes active (a click, the 窗口 list, Ctrl+Tab, closing the one
  // before), the caption, menus and tool bar follow it in updateCommands.
  connect(mdi_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sub) {
    if (sub && isShownWindow(sub)) lastActive_ = sub;
    updateCommands();
  });

  // A grid of a module window that gets the focus becomes the current table of the table
  // commands and the record bar, whichever window it belongs to.
  connect(qApp, &QApplication::focusChanged, this,
          [this](QWidget*, QWidget* now) { gridFocused(now); });

  createPane();
  createActions();
  createStatusBar();
  setAcceptDrops(true);
  // The size the window takes when it is restored from maximised without a stored geometry.
  resize(1100, 760);

  loadOptions();
  if (appOptions_.recordHistFile) {
    try {
      HistoryFiles_.load(historyFile().toStdString());
    } catch (const std::exception&) {
      // A history that cannot be read is started afresh.
    }
  }
  rebuildHistoryMenu();
  if (appOptions_.autochkUpdate) QTimer::singleShot(0, this, [this] { startVersionCheck(); });
  updateCommands();
}

TMainForm::~TMainForm() {
  // Module windows go first, while the main window they report to still exists.
  closingApp_ = true;
  setProperty("kvtClosing", true);
  const QList<QMdiSubWindow*> subs = mdi_->subWindowList();
  for (QMdiSubWindow* sub : subs) delete sub;
  // What QWidget's destructor still does (closing the window moves the focus, the MDI area
  // goes with the children) must not reach this half-destroyed window's handlers.
  disconnect(qApp, nullptr, this, nullptr);
  disconnect(mdi_, nullptr, this, nullptr);
  if (g_instance == this) g_instance = nullptr;
}

void TMainForm::registerModule(int kind, ModuleFactory factory) {
  if (kind < 0 || kind >= moduleKindCount) return;
  factories_[static_cast<std::size_t>(kind)] = std::move(factory);
  if (chooser_)
    chooser_->kindButton(kind)->setEnabled(
        static_cast<bool>(factories_[static_cast<std::size_t>(kind)]));
}

bool TMainForm::hasModule(int kind) const {
  return kind >= 0 && kind < moduleKindCount &&
         static_cast<bool>(factories_[static_cast<std::size_t>(kind)]);
}

void TMainForm::start(const QString& file) {
  const QString f = file.trimmed();
  showChooser();
  if (!f.isEmpty()) {
    try {
      openItemPrj(f);
    } catch (const std::exception& e) {
      showinfo(QStringLiteral("打开文件出现异常：") + f + QStringLiteral("：") +
                   QString::fromUtf8(e.what()),
               Qt::red);
    }
    if (!moduleForms().isEmpty()) closeChooser();
  }
}

// ---- information pane ----------------------------------------------------------------

void TMainForm::createPane() {
  pane_ = new QPlainTextEdit(this);
  pane_->setReadOnly(true);
  pane_->setMaximumBlockCount(20000);
  pane_->setObjectName(QStringLiteral("runInfo"));
  paneDock_ = new QDockWidget(QStringLiteral("信息栏"), this);
  paneDock_->setObjectName(QStringLiteral("infoDock"));
  paneDock_->setFeatures(QDockWidget::NoDockWidgetFeatures);
  paneDock_->setWidget(pane_);
  addDockWidget(Qt::BottomDockWidgetArea, paneDock_);
}

void TMainForm::showinfo(const QString& text, const QColor& colour, bool beep) {
  if (hideInfo_) return;
  QTextCharFormat fmt;
  fmt.setForeground(colour);
  QTextCursor c(pane_->document());
  c.movePosition(QTextCursor::End);
  if (!pane_->document()->isEmpty()) c.insertBlock();
  c.insertText(text, fmt);
  pane_->setTextCursor(c);
  pane_->ensureCursorVisible();
  if (beep) QApplication::beep();
}

void TMainForm::showinfo(const QStringList& lines, const QColor& colour, bool beep) {
  if (hideInfo_) return;
  for (const QString& l : lines) showinfo(l, colour, false);
  if (beep) QApplication::beep();
}

void TMainForm::showAtStart() {
  const QByteArray g =
      settings_->value(QStringLiteral("window"), QStringLiteral("geometry")).toByteArray();
  if (!g.isEmpty() && restoreGeometry(g)) {
    show();
    return;
  }
  showMaximized();
}

void TMainForm::saveWindowGeometry() {
  settings_->setValue(QStringLiteral("window"), QStringLiteral("geometry"), saveGeometry());
}

void TMainForm::cascadeWindows() {
  // Each window two thirds of the area, the next one a title bar lower and to the right.
  const QSize area = mdi_->viewport()->size();
  const QSize size(std::max(area.width() * 2 / 3, 320), std::max(area.height() * 2 / 3, 240));
  const int step = std::max(24, style()->pixelMetric(QStyle::PM_TitleBarHeight) + 4);
  int n = 0;
  QMdiSubWindow* active = shownSubWindow();
  for (QMdiSubWindow* sub : mdi_->subWindowList(QMdiArea::StackingOrder)) {
    if (sub->isHidden() || sub->isMinimized()) continue;
    if (sub->isMaximized()) sub->showNormal();
    // The chooser keeps its own size; a window's layout may not stop it fitting the area.
    const QSize own = (sub == chooserWindow() ? sub->sizeHint() : size).boundedTo(area);
    sub->setMinimumSize(QSize(std::min(160, own.width()), std::min(120, own.height())));
    int offset = n * step;
    if (offset + own.width() > area.width() || offset + own.height() > area.height()) {
      n = 0;
      offset = 0;
    }
    sub->setGeometry(QRect(QPoint(offset, offset), own));
    sub->raise();
    ++n;
  }
  if (active) activateSubWindow(active);
}

void TMainForm::setPanePos(int pos) {
  if (pos != paneLeft && pos != paneRight) pos = paneBottom;
  panePos_ = pos;
  const Qt::DockWidgetArea area = pos == paneLeft    ? Qt::LeftDockWidgetArea
                                  : pos == paneRight ? Qt::RightDockWidgetArea
                                                     : Qt::BottomDockWidgetArea;
  const bool visible = paneDock_->isVisibleTo(this) || !isVisible();
  removeDockWidget(paneDock_);
  addDockWidget(area, paneDock_);
  paneDock_->setVisible(visible);
  if (pos == paneBottom)
    resizeDocks({paneDock_}, {150}, Qt::Vertical);
  else
    resizeDocks({paneDock_}, {320}, Qt::Horizontal);
  if (panePanel_) panePanel_->setText(qs(panePanelText(pos)));
}

void TMainForm::cyclePanePos() { setPanePos(nextPanePos(panePos_)); }

// ---- commands ------------------------------------------------------------------------

void TMainForm::createActions() {
  toolBar_ = addToolBar(QStringLiteral("工具栏"));
  toolBar_->setObjectName(QStringLiteral("mainToolBar"));
  shellTable_ = shellCommandTable();
  for (const TCommand& row : shellTable_) {
    QAction* a = makeAction(row);
    shellActions_.insert(row.id, a);
    if (!row.menu.isEmpty()) {
      QMenu* m = shellMenu(row.menu);
      if (!m) {
        m = menuBar()->addMenu(row.menu);
        connect(m, &QMenu::aboutToShow, this, &TMainForm::updateCommands);
        shellMenus_.push_back({row.menu, m});
      }
      if (row.separatorBefore) m->addSeparator();
      m->addAction(a);
    }
    if (row.toolBar) {
      if (row.toolBarSeparatorBefore) toolBar_->addSeparator();
      toolBar_->addAction(a);
    }
  }

  // The history entries go between the separator before "退出" and one more.
  QAction* exit = shellActions_.value(QStringLiteral("file.exit"));
  fileMenu_ = shellMenu(shellTable_.find(QStringLiteral("file.exit"))->menu);
  windowMenu_ = shellMenu(shellTable_.find(QStringLiteral("window.close"))->menu);
  historyEnd_ = fileMenu_->insertSeparator(exit);
  // A window's own menus go before the setup menu, its own buttons before the help box.
  setupMenuAction_ =
      shellMenu(shellTable_.find(QStringLiteral("setup.options"))->menu)->menuAction();
  toolBarEnd_ = toolBar_->addSeparator();
  helpBox_ = new QLineEdit(toolBar_);
  helpBox_->setPlaceholderText(QStringLiteral("键入需要帮助的问题后回车"));
  helpBox_->setMaximumWidth(220);
  connect(helpBox_, &QLineEdit::returnPressed, this, [this] { helpSearch(helpBox_->text()); });
  toolBar_->addWidget(helpBox_);

  // The record bar gets a row of its own, so it never pushes buttons of the main tool bar
  // into the overflow menu.
  addToolBarBreak();
  gridBar_ = addToolBar(QStringLiteral("记录"));
  gridBar_->setObjectName(QStringLiteral("gridBar"));
  navigator_ = new TRecordNavigator(gridBar_);
  gridBar_->addWidget(navigator_);
  gridBar_->addAction(shellActions_.value(QStringLiteral("table.toExcel")));
  gridBar_->addAction(shellActions_.value(QStringLiteral("table.toWord")));
  // Always shown (its buttons disabled without a current table): a bar that appeared on the
  // first click into a grid would move the windows under the mouse.
  navigator_->setEnabled(false);
  connect(navigator_, &TRecordNavigator::failed, this,
          [this](const QString& why) { showinfo(why, Qt::red); });
}

QAction* TMainForm::makeAction(const TCommand& row) {
  auto* a = new QAction(row.caption, this);
  a->setProperty("kvtCommand", row.id);
  if (!row.hint.isEmpty()) {
    a->setToolTip(row.hint);
    a->setStatusTip(row.hint);
  }
  if (!row.shortcut.isEmpty()) a->setShortcut(row.shortcut);
  a->setCheckable(static_cast<bool>(row.checked));
  const QString id = row.id;
  connect(a, &QAction::triggered, this, [this, id] { runCommand(id); });
  addAction(a);  // shortcuts work while the menu bar is hidden
  return a;
}

QMenu* TMainForm::shellMenu(const QString& title) const {
  for (const auto& [t, m] : shellMenus_)
    if (t == title) return m;
  return nullptr;
}

const TCommand* TMainForm::windowRow(const QString& id) const {
  TVeyerForm* f = activeForm();
  return f ? f->commandTable().find(id) : nullptr;
}

bool TMainForm::canRun(const TCommand& row) const {
  const TCommand* doer = row.windowSlot ? windowRow(row.id) : &row;
  return doer && doer->handler && doer->enabled();
}

bool TMainForm::runCommand(const QString& id) {
  const TCommand* row = shellTable_.find(id);
  if (!row || row->windowSlot) row = windowRow(id);
  if (!row || !canRun(*row)) {
    updateCommands();
    return false;
  }
  const std::function<void()> handler = row->handler;  // the row may go with its window
  handler();
  updateCommands();
  return true;
}

QAction* TMainForm::commandAction(const QString& id) const {
  if (QAction* a = shellActions_.value(id)) return a;
  for (QAction* a : windowActions_)
    if (a->property("kvtCommand").toString() == id) return a;
  return nullptr;
}

QAction* TMainForm::command(const QString& caption) const {
  for (const TCommand& row : shellTable_)
    if (row.caption == caption) return shellActions_.value(row.id);
  for (QAction* a : windowActions_)
    if (!a->isSeparator() && a->text() == caption) return a;
  return nullptr;
}

bool TMainForm::isShownWindow(QMdiSubWindow* sub) const {
  if (!sub || sub->property("kvtClosing").toBool() || sub->isMinimized()) return false;
  // Before the workbench is first shown every window is hidden; afterwards a hidden window is
  // one on its way out.
  return isVisible() ? sub->isVisible() : !sub->isHidden();
}

QMdiSubWindow* TMainForm::shownSubWindow() const {
  // The MDI area's own idea (its current window is the last active one while a dialog or a
  // menu has the focus), as long as that window is on screen; else the top window on screen.
  QMdiSubWindow* sub = mdi_->currentSubWindow();
  if (isShownWindow(sub)) return sub;
  if (isShownWindow(lastActive_)) return lastActive_;
  const QList<QMdiSubWindow*> stack = mdi_->subWindowList(QMdiArea::StackingOrder);
  for (auto it = stack.rbegin(); it != stack.rend(); ++it)
    if (isShownWindow(*it)) return *it;
  return nullptr;
}

TVeyerForm* TMainForm::activeForm() const {
  QMdiSubWindow* sub = shownSubWindow();
  return sub ? qobject_cast<TVeyerForm*>(sub->widget()) : nullptr;
}

QList<QMdiSubWindow*> TMainForm::windowList() const {
  QList<QMdiSubWindow*> out;
  for (QMdiSubWindow* sub : mdi_->subWindowList(QMdiArea::CreationOrder))
    if (qobject_cast<TVeyerForm*>(sub->widget()) && !sub->property("kvtClosing").toBool())
      out.push_back(sub);
  return out;
}

void TMainForm::activateSubWindow(QMdiSubWindow* sub) {
  if (!sub) return;
  if (sub->isMinimized()) sub->showNormal();
  if (!sub->isVisible() && isVisible()) sub->show();
  mdi_->setActiveSubWindow(sub);
  sub->raise();
  lastActive_ = sub;
  if (sub->widget()) sub->widget()->setFocus();
  updateCommands();
}

void TMainForm::cycleWindows(bool forward) {
  const QList<QMdiSubWindow*> list = windowList();
  if (list.isEmpty()) return;
  const int at = static_cast<int>(list.indexOf(shownSubWindow()));
  const int n = static_cast<int>(list.size());
  const int next = at < 0 ? 0 : (at + (forward ? 1 : n - 1)) % n;
  activateSubWindow(list[next]);
}

void TMainForm::tileWindows() {
  QList<QMdiSubWindow*> subs;
  for (QMdiSubWindow* sub : windowList())
    if (!sub->isMinimized()) subs.push_back(sub);
  // The chooser keeps its own size and place, unless it is all there is.
  if (QMdiSubWindow* c = chooserWindow(); subs.isEmpty() && c && !c->isMinimized())
    subs.push_back(c);
  if (subs.isEmpty()) return;
  // Columns and rows as near a square as the count allows; the last row's tiles share its width.
  const int n = static_cast<int>(subs.size());
  const int cols = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
  const int rows = (n + cols - 1) / cols;
  const QRect area = mdi_->viewport()->rect();
  QMdiSubWindow* active = shownSubWindow();
  int i = 0;
  for (int r = 0; r < rows; ++r) {
    const int inRow = std::min(cols, n - r * cols);
    const int y0 = area.top() + area.height() * r / rows;
    const int y1 = area.top() + area.height() * (r + 1) / rows;
    for (int c = 0; c < inRow; ++c, ++i) {
      QMdiSubWindow* sub = subs[i];
      if (sub->isMaximized()) sub->showNormal();
      const int x0 = area.left() + area.width() * c / inRow;
      const int x1 = area.left() + area.width() * (c + 1) / inRow;
      // A tile may be smaller than the window's layout would like: the window takes the
      // tile and its contents are cut, so the area never needs scroll bars.
      sub->setMinimumSize(QSize(std::min(160, x1 - x0), std::min(120, y1 - y0)));
      sub->setGeometry(QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1)));
    }
  }
  if (active) activateSubWindow(active);
}

TnetAdjustForm* TMainForm::activeNetForm() const {
  return qobject_cast<TnetAdjustForm*>(activeForm());
}

QList<TVeyerForm*> TMainForm::moduleForms() const {
  QList<TVeyerForm*> out;
  for (QMdiSubWindow* sub : mdi_->subWindowList())
    if (auto* f = qobject_cast<TVeyerForm*>(sub->widget())) out.push_back(f);
  return out;
}

void TMainForm::updateCommands() {
  if (!toolBar_ || closingApp_ || updating_) return;
  const QScopedValueRollback<bool> guard(updating_, true);
  TVeyerForm* f = activeForm();
  // The window the commands act on is the one the MDI area shows as active.
  if (QMdiSubWindow* sub = shownSubWindow(); sub && mdi_->currentSubWindow() != sub)
    mdi_->setActiveSubWindow(sub);
  setAppTitle(f ? QFileInfo(f->savingName).fileName() : QString());
  rebuildWindowList();
  if (f != commandsOwner_.data() || (commandsShown_ && !commandsOwner_)) showWindowCommands(f);
  auto show = [](QAction* a, const TCommand& row, bool enabled) {
    a->setEnabled(enabled);
    if (row.hiddenWhenDisabled) a->setVisible(enabled);
    if (row.checked) a->setChecked(row.checked());
  };
  for (const TCommand& row : shellTable_) show(shellActions_.value(row.id), row, canRun(row));
  for (QAction* a : windowActions_)
    if (const TCommand* row = windowRow(a->property("kvtCommand").toString()))
      show(a, *row, canRun(*row));
  if (f) f->refreshControls();
  // A menu with nothing to show is hidden.
  for (const auto& [title, m] : shellMenus_) {
    bool any = false;
    for (QAction* a : m->actions()) any = any || (!a->isSeparator() && a->isVisible());
    m->menuAction()->setVisible(any);
  }
}

// The active window's own commands (rows whose id the main window does not declare) get
// actions in the menus they name and on the tool bar while it is active; its own menus
// (moduleMenus) are shown too.
void TMainForm::showWindowCommands(TVeyerForm* f) {
  for (QAction* a : std::as_const(windowActions_)) {
    for (QObject* o : a->associatedObjects())
      if (auto* w = qobject_cast<QWidget*>(o)) w->removeAction(a);
    a->deleteLater();  // it may be the one being triggered
  }
  windowActions_.clear();
  for (QMenu* m : std::as_const(windowMenus_)) {
    menuBar()->removeAction(m->menuAction());
    m->deleteLater();
  }
  windowMenus_.clear();
  for (const QPointer<QAction>& a : std::as_const(moduleMenuActions_))
    if (a) menuBar()->removeAction(a);
  moduleMenuActions_.clear();

  commandsOwner_ = f;
  commandsShown_ = f != nullptr;
  if (!f) return;
  for (const TCommand& row : f->commandTable()) {
    if (shellTable_.contains(row.id)) continue;  // done through the main window's command
    QAction* a = makeAction(row);
    windowActions_.push_back(a);
    if (!row.menu.isEmpty()) {
      QMenu* m = shellMenu(row.menu);
      for (QMenu* own : std::as_const(windowMenus_))
        if (!m && own->title() == row.menu) m = own;
      if (!m) {
        m = new QMenu(row.menu, this);
        connect(m, &QMenu::aboutToShow, this, &TMainForm::updateCommands);
        menuBar()->insertMenu(setupMenuAction_, m);
        windowMenus_.push_back(m);
      }
      if (row.separatorBefore) windowActions_.push_back(m->addSeparator());
      m->addAction(a);
    }
    if (row.toolBar) {
      if (row.toolBarSeparatorBefore)
        windowActions_.push_back(toolBar_->insertSeparator(toolBarEnd_));
      toolBar_->insertAction(toolBarEnd_, a);
    }
  }
  for (QMenu* m : f->moduleMenus())
    if (m) moduleMenuActions_.push_back(menuBar()->insertMenu(setupMenuAction_, m));
}

void TMainForm::rebuildWindowList() {
  if (!windowMenu_) return;
  // Made again only when the windows, their captions or the active one changed: the commands
  // are looked at after every command and every change of focus.
  const QList<QMdiSubWindow*> list = windowList();
  QMdiSubWindow* current = shownSubWindow();
  QStringList key;
  for (QMdiSubWindow* sub : list)
    key << QString::number(reinterpret_cast<quintptr>(sub), 16) + sub->widget()->windowTitle() +
               (sub == current ? QStringLiteral("*") : QString());
  if (key == windowListKey_) return;
  windowListKey_ = key;
  for (QAction* a : std::as_const(windowListActions_)) {
    windowMenu_->removeAction(a);
    a->deleteLater();
  }
  windowListActions_.clear();
  if (list.isEmpty()) return;
  windowListActions_.push_back(windowMenu_->addSeparator());
  int n = 0;
  for (QMdiSubWindow* sub : list) {
    ++n;
    auto* f = qobject_cast<TVeyerForm*>(sub->widget());
    QString title = f->windowTitle();
    if (title.isEmpty()) title = QStringLiteral("未命名");
    title.replace(QLatin1Char('&'), QStringLiteral("&&"));
    const QString caption =
        (n < 10 ? QStringLiteral("&%1 ").arg(n) : QStringLiteral("%1 ").arg(n)) + title;
    QAction* a = windowMenu_->addAction(caption);
    a->setCheckable(true);
    a->setChecked(sub == current);
    a->setProperty("kvtWindowEntry", true);
    QPointer<QMdiSubWindow> target(sub);
    connect(a, &QAction::triggered, this, [this, target] {
      if (target) activateSubWindow(target);
    });
    windowListActions_.push_back(a);
  }
}

void TMainForm::formChanged(TVeyerForm* form) {
  (void)form;  // only the active window shows; updateCommands looks at it
  updateCommands();
}

void TMainForm::showStatus(const QString& text) { statusBar()->showMessage(text); }

void TMainForm::createStatusBar() {
  panePanel_ = new QLabel(qs(panePanelText(paneBottom)), this);
  panePanel_->setTextFormat(Qt::PlainText);
  panePanel_->setToolTip(QStringLiteral("双击改变信息栏的位置"));
  panePanel_->installEventFilter(this);
  versionLabel_ = new QLabel(this);
  versionLabel_->setTextFormat(Qt::PlainText);
  versionLabel_->installEventFilter(this);
  statusBar()->addPermanentWidget(versionLabel_);
  statusBar()->addPermanentWidget(panePanel_);
}

bool TMainForm::eventFilter(QObject* o, QEvent* e) {
  if (o == panePanel_ && e->type() == QEvent::MouseButtonDblClick) {
    cyclePanePos();
    return true;
  }
  if (o == versionLabel_ && e->type() == QEvent::MouseButtonRelease) {
    downloadUpdate();
    return true;
  }
  return QMainWindow::eventFilter(o, e);
}

// ---- chooser, module windows ---------------------------------------------------------

TKVTItems* TMainForm::chooser() const { return chooser_; }

QMdiSubWindow* TMainForm::chooserWindow() const {
  return chooser_ ? qobject_cast<QMdiSubWindow*>(chooser_->parentWidget()) : nullptr;
}

TKVTItems* TMainForm::showChooser() {
  if (!chooser_) {
    chooser_ = new TKVTItems(this);
    connect(chooser_, &TKVTItems::projectOpened, this, [this] { closeChooser(); });
    QMdiSubWindow* sub =
        mdi_->addSubWindow(chooser_, Qt::SubWindow | Qt::WindowTitleHint |
                                         Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->resize(sub->sizeHint());
  }
  QMdiSubWindow* sub = chooserWindow();
  // The chooser shows at its own size over the other windows, which keep their state (the
  // MDI area does not carry a maximised state over to the window activated next).
  sub->showNormal();
  mdi_->setActiveSubWindow(sub);
  sub->raise();
  chooser_->setChosenKind(chooser_->chosenKind());
  return chooser_;
}

void TMainForm::closeChooser() {
  if (QMdiSubWindow* sub = chooserWindow()) sub->close();
}

TVeyerForm* TMainForm::openItems(int kind, const QString& fileName) {
  if (!hasModule(kind)) {
    showinfo(QStringLiteral("此类项目窗口尚未提供：") + qs(moduleKind(kind).caption), Qt::red);
    return nullptr;
  }
  if (QMdiSubWindow* open = windowOf(fileName)) {
    activateSubWindow(open);
    showinfo(QStringLiteral("文件已经打开：") + QDir::toNativeSeparators(fileName));
    return qobject_cast<TVeyerForm*>(open->widget());
  }
  TVeyerForm* f = factories_[static_cast<std::size_t>(kind)](this);
  if (!f) return nullptr;
  QMdiSubWindow* sub = mdi_->addSubWindow(f);
  sub->setAttribute(Qt::WA_DeleteOnClose);
  if (f->windowTitle().isEmpty()) f->setWindowTitle(qs(moduleKind(kind).caption));
  if (kind == kindTools) {
    // The window is bound to an existing file only once it has read it whole; a file it
    // refuses leaves it empty and bound to none, so a save never writes over that file.
    const bool existing = !fileName.isEmpty() && QFileInfo(fileName).isFile();
    f->initialForm(existing ? QString() : fileName);
    if (existing) f->openPrjFile(fileName);
  } else {
    f->initialForm(fileName);
  }
  // Restored from maximised, a window takes two thirds of the area.
  const QSize area = mdi_->viewport()->size();
  sub->resize(std::max(area.width() * 2 / 3, 320), std::max(area.height() * 2 / 3, 240));
  sub->showMaximized();
  mdi_->setActiveSubWindow(sub);
  updateCommands();
  return f;
}

QMdiSubWindow* TMainForm::windowOf(const QString& fileName) const {
  if (fileName.trimmed().isEmpty()) return nullptr;
  const QFileInfo want(fileName.trimmed());
  if (!want.exists()) return nullptr;
  const QString path = want.canonicalFilePath();
  for (QMdiSubWindow* sub : windowList()) {
    auto* f = qobject_cast<TVeyerForm*>(sub->widget());
    if (!f || f->savingName.isEmpty()) continue;
    const QFileInfo have(f->savingName);
    if (have.exists() && have.canonicalFilePath() == path) return sub;
  }
  return nullptr;
}

TVeyerForm* TMainForm::openItemPrj(const QString& fileName) {
  const std::string name = fileName.toStdString();
  const int kind = kindForFile(name);
  if (kind < 0) return nullptr;
  if (!hasModule(kind)) {
    showinfo(QStringLiteral("不能打开文件 ") + fileName.trimmed() + QStringLiteral("：") +
                 qs(moduleKind(kind).caption) +
                 QStringLiteral("窗口尚未提供，本程序没有打开这类文件的窗口。"),
             Qt::red);
    return nullptr;
  }
  return openItems(kind, fileName.trimmed());
}

void TMainForm::minusForm(TVeyerForm* closing, const QString& fileName) {
  // From here on the window is on its way out: no command acts on it, none lists it.
  closing->setProperty("kvtClosing", true);
  if (auto* sub = qobject_cast<QMdiSubWindow*>(closing->parentWidget()))
    sub->setProperty("kvtClosing", true);
  if (!fileName.isEmpty()) {
    HistoryFiles_.moveToTop(fileName.toStdString());
    rebuildHistoryMenu();
  }
  if (CurrentDBGRid && closing->isAncestorOf(CurrentDBGRid))
    setCurrentDBGrid(CurrentDBGRid, false, false);
  // The frame goes with its window, however the window was closed.
  if (auto* sub = qobject_cast<QMdiSubWindow*>(closing->parentWidget())) sub->deleteLater();
  if (closingApp_) return;
  QPointer<TVeyerForm> gone(closing);
  QTimer::singleShot(0, this, [this, gone] {
    bool others = false;
    for (TVeyerForm* f : moduleForms())
      if (f != gone.data()) others = true;
    if (!closingApp_ && !others) showChooser();
    // The window now on top becomes the active one.
    if (!closingApp_ && !mdi_->activeSubWindow())
      if (QMdiSubWindow* next = shownSubWindow()) activateSubWindow(next);
    updateCommands();
  });
}

void TMainForm::gridFocused(QWidget* w) {
  TDBGrid* grid = nullptr;
  for (; w && !grid; w = w->parentWidget()) grid = qobject_cast<TDBGrid*>(w);
  if (!grid || grid == CurrentDBGRid || closingApp_) return;
  for (TVeyerForm* f : moduleForms())
    if (f->isAncestorOf(grid)) {
      setCurrentDBGrid(grid, true, true);
      return;
    }
}

QString TMainForm::startTitle() { return QStringLiteral("工程测量数据处理"); }

void TMainForm::setAppTitle(const QString& title) {
  // The application title names the program in the caption, and so in the task bar and the
  // window lists: the active project's file, or the program's own title while there is none.
  const QString app = title.isEmpty() ? startTitle() : title;
  caption_ = mainCaption() + QStringLiteral(" - ") + app;
  setWindowTitle(caption_);
}

void TMainForm::changeEvent(QEvent* e) {
  // A maximised module window writes its own caption into the workbench's, from the caption it
  // saw when it was maximised (which may name the window active before): the caption is the
  // workbench's, naming the active window's file only.
  if (e->type() == QEvent::WindowTitleChange && !caption_.isEmpty() && windowTitle() != caption_)
    setWindowTitle(caption_);
  QMainWindow::changeEvent(e);
}

// ---- history -------------------------------------------------------------------------

QString TMainForm::historyFile() const {
  QString dir = paths_.dataDir;
  if (dir.isEmpty()) dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  return QDir(dir).filePath(QString::fromLatin1(THistory::fileName));
}

void TMainForm::rebuildHistoryMenu() {
  for (QAction* a : historyActions_) {
    fileMenu_->removeAction(a);
    a->deleteLater();
  }
  historyActions_.clear();
  for (const std::string& p : HistoryFiles_.menuEntries(appOptions_.historyFileSum)) {
    const QString path = qs(p);
    auto* a = new QAction(qs(fileNamePart(p)), fileMenu_);
    a->setToolTip(path);
    a->setStatusTip(path);
    a->setData(path);
    connect(a, &QAction::triggered, this, [this, path] { chooseHistoryEntry(path); });
    fileMenu_->insertAction(historyEnd_, a);
    historyActions_.push_back(a);
  }
}

void TMainForm::chooseHistoryEntry(const QString& path) {
  if (QFileInfo(path).isFile()) {
    openItemPrj(path);
    if (!moduleForms().isEmpty()) closeChooser();
    return;
  }
  HistoryFiles_.remove(path.toStdString());
  QTimer::singleShot(0, this, [this] { rebuildHistoryMenu(); });
  showinfo(QStringLiteral("文件不存在，已从历史记录中删除：") + path, Qt::red);
}

// ---- options -------------------------------------------------------------------------

void TMainForm::loadOptions() {
  TappOptions o;
  settings_->loadOptions(o);
  applyOptions(o);
}

void TMainForm::applyOptions(const TappOptions& o) {
  appOptions_ = o;
  setPanePos(o.infoRicheditPos);
  if (o.restartMsOffice) office_.excelCreated = office_.wordCreated = false;
  if (fileMenu_) rebuildHistoryMenu();
}

void TMainForm::saveOptions(const TappOptions& o) {
  settings_->saveOptions(o);
  loadOptions();
}

// ---- closing, dropping ---------------------------------------------------------------

void TMainForm::closeEvent(QCloseEvent* e) {
  closingApp_ = true;
  setProperty("kvtClosing", true);
  for (QMdiSubWindow* sub : mdi_->subWindowList()) {
    if (!qobject_cast<TVeyerForm*>(sub->widget())) continue;
    if (!sub->close()) {
      // A window kept its unsaved work: the program stays.
      closingApp_ = false;
      setProperty("kvtClosing", false);
      updateCommands();
      e->ignore();
      return;
    }
  }
  closeChooser();
  saveWindowGeometry();
  if (appOptions_.recordHistFile) {
    try {
      HistoryFiles_.save(historyFile().toStdString());
    } catch (const std::exception& ex) {
      showinfo(QString::fromUtf8(ex.what()), Qt::red);
    }
  }
  for (const QString& f : tempfilenames_)
    if (QFileInfo::exists(f)) QFile::remove(f);
  e->accept();
}

void TMainForm::dragEnterEvent(QDragEnterEvent* e) {
  if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* e) {
  QStringList files;
  for (const QUrl& u : e->mimeData()->urls())
    if (u.isLocalFile()) files << u.toLocalFile();
  e->acceptProposedAction();
  openDroppedFiles(files);
}

void TMainForm::openDroppedFiles(const QStringList& files) {
  for (const QString& f : files) openItemPrj(f);
  if (mdi_->subWindowList().size() > 1) closeChooser();
}

}  // namespace kvt::shell
