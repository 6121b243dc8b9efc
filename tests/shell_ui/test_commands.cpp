// Commands as rows: a window's rows show in the menus and on the tool bar while the window is
// active and reach their handlers; the main window's slots follow the active window.
#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

#include "shell/ui/table_grid.h"
#include "shell/ui/tool_form.h"
#include "shell_fixture.h"

using namespace kvt::shell;
using namespace kvt::shell::test;

namespace {

// A window with commands of its own, one in the processing menu and one slot of the main
// window ("处理").
class CommandForm : public TVeyerForm {
 public:
  explicit CommandForm(TMainForm* m) : TVeyerForm(m) {}
  int moduleKind() const override { return kindSection; }
  void initialForm(const QString&) override {}
  // The flag is read by the enabledWhen of section.check. commandsChanged() tells the main window
  // to look at the rows again. Without that call the action stays disabled after setReady(true),
  // which the first test checks.
  void setReady(bool r) {
    ready = r;
    commandsChanged();
  }
  QStringList calls;
  bool ready = false;

 protected:
  // Four rows. Two go to the window's own menu, "隧道断面". One is added to the shared "&P处理" menu.
  // The last has only an id and a handler: with no caption or menu it takes over the main window's
  // existing "proc.adjust" slot, so triggering "处理" reaches this window. The check row adds a
  // separator before it, sits on the tool bar and is enabled only while ready is true.
  TCommandTable commands() override {
    // Builds one handler per row. Each handler appends its word to calls, so a test can see which
    // rows were reached and in what order.
    auto log = [this](const QString& what) { return [this, what] { calls << what; }; };
    return {
        {.id = QStringLiteral("section.read"),
         .caption = QStringLiteral("读取断面"),
         .hint = QStringLiteral("读取断面数据"),
         .menu = QStringLiteral("隧道断面"),
         .handler = log(QStringLiteral("read"))},
        {.id = QStringLiteral("section.check"),
         .caption = QStringLiteral("检查断面"),
         .menu = QStringLiteral("隧道断面"),
         .separatorBefore = true,
         .toolBar = true,
         .enabledWhen = [this] { return ready; },
         .handler = log(QStringLiteral("check"))},
        {.id = QStringLiteral("section.report"),
         .caption = QStringLiteral("断面报告"),
         .menu = QStringLiteral("&P处理"),
         .handler = log(QStringLiteral("report"))},
        {.id = QStringLiteral("proc.adjust"), .handler = log(QStringLiteral("adjust"))},
    };
  }
};

// Returns the first visible top-level menu whose text matches exactly, mnemonic "&" included, or
// null. A hidden menu counts as absent, so the menu of an inactive window reads as gone.
QMenu* menuTitled(QMenuBar* bar, const QString& title) {
  for (QAction* a : bar->actions())
    if (a->menu() && a->isVisible() && a->text() == title) return a->menu();
  return nullptr;
}

// Texts of a menu's or tool bar's entries, "|" for a separator.
QStringList texts(const QList<QAction*>& actions) {
  QStringList out;
  // Hidden entries are skipped, so rows withdrawn from an inactive window don't appear in the
  // lists.
  for (QAction* a : actions)
    if (a->isVisible()) out << (a->isSeparator() ? QStringLiteral("|") : a->text());
  return out;
}

class CommandTest : public ShellTest {
 protected:
  // The section kind is registered after registerTestKinds(), so openItems(kindSection, ...)
  // builds a CommandForm. The tool bar is found by its object name, and the ASSERT stops the setup
  // if it is missing.
  void SetUp() override {
    ShellTest::SetUp();
    registerTestKinds();
    main->registerModule(kindSection, [](TMainForm* m) { return new CommandForm(m); });
    toolBar = main->findChild<QToolBar*>(QStringLiteral("mainToolBar"));
    ASSERT_NE(toolBar, nullptr);
  }
  // A form's parent widget is its MDI sub-window. The ASSERT checks that the main window's idea of
  // the active form followed the change. It returns only from this helper, not from the calling
  // test.
  void activate(TVeyerForm* f) {
    main->mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(f->parentWidget()));
    ASSERT_EQ(main->activeForm(), f);
  }
  QToolBar* toolBar = nullptr;
};

}  // namespace

TEST_F(CommandTest, WindowRowsShowWhileTheWindowIsActiveAndReachTheirHandlers) {
  // The window just opened becomes the active one, so its rows are already in the menus here.
  auto* f = dynamic_cast<CommandForm*>(main->openItems(kindSection, QString()));
  ASSERT_NE(f, nullptr);
  QMenu* own = menuTitled(main->menuBar(), QStringLiteral("隧道断面"));
  ASSERT_NE(own, nullptr);
  // The "|" comes from the separatorBefore flag of the check row. The check row still shows while
  // it is disabled.
  EXPECT_EQ(texts(own->actions()), (QStringList{QStringLiteral("读取断面"), QStringLiteral("|"),
                                                QStringLiteral("检查断面")}));
  // A row's hint becomes the tooltip of its action.
  EXPECT_EQ(own->actions().first()->toolTip(), QStringLiteral("读取断面数据"));
  // The window's menus come before "设置".
  const QStringList bar = texts(main->menuBar()->actions());
  // Index plus one: the window's own menu sits directly before "设置", with nothing in between.
  EXPECT_EQ(bar.indexOf(QStringLiteral("隧道断面")) + 1, bar.indexOf(QStringLiteral("设置")));
  QMenu* proc = menuTitled(main->menuBar(), QStringLiteral("&P处理"));
  ASSERT_NE(proc, nullptr);
  // A row whose menu is an existing one is appended at the end of that menu.
  EXPECT_EQ(proc->actions().last()->text(), QStringLiteral("断面报告"));
  EXPECT_TRUE(texts(toolBar->actions()).contains(QStringLiteral("检查断面")));

  // The three calls reach the handlers three ways: through the window's own menu, through the
  // shared menu, and through the main window's slot.
  own->actions().first()->trigger();
  proc->actions().last()->trigger();
  main->command(QStringLiteral("处理"))->trigger();  // the main window's slot, done by the window
  EXPECT_EQ(f->calls, (QStringList{QStringLiteral("read"), QStringLiteral("report"),
                                   QStringLiteral("adjust")}));

  // A row that cannot act is disabled until the window says its state changed.
  QAction* check = main->commandAction(QStringLiteral("section.check"));
  ASSERT_NE(check, nullptr);
  // ready starts false, so enabledWhen keeps the action disabled.
  EXPECT_FALSE(check->isEnabled());
  EXPECT_FALSE(main->runCommand(QStringLiteral("section.check")));
  // Triggering a disabled QAction does nothing. The count of 1 below shows that this call never
  // reached the handler.
  check->trigger();
  f->setReady(true);
  EXPECT_TRUE(check->isEnabled());
  check->trigger();
  EXPECT_EQ(f->calls.last(), QStringLiteral("check"));
  EXPECT_EQ(f->calls.count(QStringLiteral("check")), 1);

  // Another window: the rows go, and come back with the window.
  auto* tools = main->openItems(kindTools, QString());
  ASSERT_NE(tools, nullptr);
  EXPECT_EQ(menuTitled(main->menuBar(), QStringLiteral("隧道断面")), nullptr);
  EXPECT_FALSE(texts(proc->actions()).contains(QStringLiteral("断面报告")));
  EXPECT_FALSE(texts(toolBar->actions()).contains(QStringLiteral("检查断面")));
  // Rows of an inactive window have no action at all, unlike the main window's slots, which stay
  // and are only disabled.
  EXPECT_EQ(main->commandAction(QStringLiteral("section.read")), nullptr);
  EXPECT_FALSE(main->runCommand(QStringLiteral("section.read")));
  // Bringing the window back restores its menu and makes its rows runnable by id again.
  activate(f);
  ASSERT_NE(menuTitled(main->menuBar(), QStringLiteral("隧道断面")), nullptr);
  EXPECT_TRUE(main->runCommand(QStringLiteral("section.read")));
  EXPECT_EQ(f->calls.last(), QStringLiteral("read"));
}

TEST_F(CommandTest, SlotsAreEnabledOnlyForAWindowThatHasThem) {
  // Three windows are opened and the last one is active. Each case below switches between them.
  auto* net = main->openItems(kindPlane, QString());
  auto* tools = main->openItems(kindTools, QString());
  auto* own = main->openItems(kindSection, QString());
  ASSERT_TRUE(net && tools && own);
  // The slots the plane window handles. The map slots are checked as well and stay disabled in
  // every case.
  const QStringList netRows = {QStringLiteral("proc.adjust"),   QStringLiteral("proc.loopClosure"),
                               QStringLiteral("proc.pairs"),    QStringLiteral("proc.report"),
                               QStringLiteral("proc.cadOut"),   QStringLiteral("proc.draw"),
                               QStringLiteral("net.saveResult")};
  const QStringList mapRows = {QStringLiteral("map.zoomIn"), QStringLiteral("map.zoomOut"),
                               QStringLiteral("map.distance"), QStringLiteral("map.angle")};
  // For each window: which slots it enables and whether the "控制网" menu shows. The section window
  // enables only proc.adjust, through its own row. The tools window enables none.
  const struct {
    TVeyerForm* form;
    QStringList enabled;
    bool netMenu;
  } cases[] = {
      {net, netRows, true},
      {tools, {}, false},
      {own, {QStringLiteral("proc.adjust")}, false},
      {net, netRows, true},  // and back
  };
  for (const auto& c : cases) {
    activate(c.form);
    // Every slot is checked in every case, so a slot left enabled by the window before is caught.
    // The last case returns to the plane window to check that its state comes back.
    for (const QString& id : netRows + mapRows) {
      QAction* a = main->commandAction(id);
      ASSERT_NE(a, nullptr) << id.toStdString();
      EXPECT_EQ(a->isEnabled(), c.enabled.contains(id))
          << id.toStdString() << " in " << c.form->moduleKind();
    }
    // The "控制网" menu shows only while the plane window is active.
    EXPECT_EQ(menuTitled(main->menuBar(), QStringLiteral("控制网")) != nullptr, c.netMenu);
  }
  // No module window: every slot is disabled, and so are the commands on a window.
  main->mdiArea()->closeAllSubWindows();
  settle();
  for (const QString& id :
       netRows + mapRows + QStringList{QStringLiteral("file.save"), QStringLiteral("window.close")})
    EXPECT_FALSE(main->commandAction(id)->isEnabled()) << id.toStdString();
  // runCommand reports false when the slot it names is disabled.
  EXPECT_FALSE(main->runCommand(QStringLiteral("proc.adjust")));
}

TEST_F(CommandTest, MenusAndToolBarAreBuiltInTheirPlaces) {
  // The menu bar with no module window open. Near the end of the tool bar's list, the help box has
  // empty text, so the joined text ends in "| ".
  EXPECT_EQ(
      texts(main->menuBar()->actions()),
      (QStringList{QStringLiteral("&F文件"), QStringLiteral("&P处理"), QStringLiteral("&G表格"),
                   QStringLiteral("&T工具"), QStringLiteral("&W窗口"), QStringLiteral("&V查看"),
                   QStringLiteral("设置"), QStringLiteral("&H帮助")}));
  // The last entry is the help box.
  EXPECT_EQ(texts(toolBar->actions()).join(QLatin1Char(' ')),
            QStringLiteral("选择项目 打开 保存 另存为 | 处理 闭合差 重复检查 输出报告 导出图形 "
                           "绘图 放大 缩小 量距 量角 | "
                           "复制坐标 粘贴坐标 提取点名 | "));
  QMenu* proc = menuTitled(main->menuBar(), QStringLiteral("&P处理"));
  ASSERT_NE(proc, nullptr);
  // In the processing menu the processing slots come first, then a separator, then the map
  // commands.
  EXPECT_EQ(texts(proc->actions()).join(QLatin1Char(' ')),
            QStringLiteral("处理 闭合差 重复检查 输出报告 导出图形 绘图 | 放大 缩小 量距 量角"));
}

TEST_F(CommandTest, ViewCommandsShowAndHideThePartsWithTheirCheckMarks) {
  // Each view command is paired with the widget it shows and hides. The info pane is found by its
  // object name.
  const struct {
    const char* id;
    QWidget* part;
  } cases[] = {{"view.toolBar", toolBar},
               {"view.infoPane", main->findChild<QWidget*>(QStringLiteral("infoDock"))},
               {"view.menuBar", main->menuBar()},
               {"view.statusBar", main->statusBar()}};
  for (const auto& c : cases) {
    QAction* a = main->commandAction(QString::fromLatin1(c.id));
    ASSERT_NE(a, nullptr) << c.id;
    ASSERT_NE(c.part, nullptr) << c.id;
    // All parts start visible, so every command starts checked.
    EXPECT_TRUE(a->isCheckable() && a->isChecked()) << c.id;
    a->trigger();
    // isVisibleTo(main) asks about visibility relative to the main window, so the check holds
    // whether or not the main window is on screen.
    EXPECT_FALSE(c.part->isVisibleTo(main.get())) << c.id;
    EXPECT_FALSE(a->isChecked()) << c.id;
    // The second trigger shows the part again, so each case leaves the window as it found it.
    a->trigger();
    EXPECT_TRUE(c.part->isVisibleTo(main.get())) << c.id;
    EXPECT_TRUE(a->isChecked()) << c.id;
  }
}

TEST_F(CommandTest, TableCommandsActOnlyOnACurrentTable) {
  // The table commands, plus the two coordinate tools that also need a current grid with a table.
  const QStringList tableRows = {QStringLiteral("table.open"),
                                 QStringLiteral("table.save"),
                                 QStringLiteral("table.empty"),
                                 QStringLiteral("table.recreate"),
                                 QStringLiteral("table.toClipboard"),
                                 QStringLiteral("table.fromClipboard"),
                                 QStringLiteral("table.toExcel"),
                                 QStringLiteral("table.toWord"),
                                 QStringLiteral("tools.copyCoordinates"),
                                 QStringLiteral("tools.pasteCoordinates")};
  // Calls updateCommands() before each reading, so the enabled state reflects the grid and table
  // as they are at that moment.
  auto expectAll = [&](bool enabled, const char* when) {
    main->updateCommands();
    for (const QString& id : tableRows) {
      QAction* a = main->commandAction(id);
      ASSERT_NE(a, nullptr) << id.toStdString();
      EXPECT_EQ(a->isEnabled(), enabled) << id.toStdString() << " " << when;
    }
  };
  // A module window open, but no table chosen.
  auto* net = main->openItems(kindPlane, QString());
  ASSERT_NE(net, nullptr);
  expectAll(false, "without a table");
  EXPECT_FALSE(main->runCommand(QStringLiteral("table.empty")));

  // The table is held in a unique_ptr so that it can be destroyed while its grid lives on, at the
  // end of the test.
  auto table = std::make_unique<kvt::Table>(
      "ADO_point", std::vector<kvt::Field>{kvt::stringField("name", 20, "点名")});
  table->appendStoredRow({std::string("A")});
  // The grid is a child of the plane window, so it goes when that window goes.
  auto* grid = new TDBGrid(net);
  grid->setTable(table.get());
  main->setCurrentDBGrid(grid, true, true);
  expectAll(true, "with a table");
  // Emptying the only row takes the count from 1 to 0.
  EXPECT_TRUE(main->runCommand(QStringLiteral("table.empty")));
  EXPECT_EQ(table->rowCount(), 0);

  // The table goes away under its grid: nothing to act on.
  table.reset();
  // Once its table is gone the grid has nothing to act on, so every table command is disabled
  // again.
  expectAll(false, "after the table went");
  EXPECT_FALSE(main->runCommand(QStringLiteral("table.recreate")));
}
