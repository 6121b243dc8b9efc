// The main window: opening by extension, the chooser's keys, history, pane positions,
// stored options, closing module windows, dropped files.
#include <QAction>
#include <QDockWidget>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTextBlock>
#include <QDir>
#include <QTest>
#include <QTextDocument>
#include <QTest>
#include <QToolBar>
#include <QUrl>

#include "shell/ui/chooser.h"
#include "shell/ui/options_dialog.h"
#include "shell/ui/table_grid.h"
#include "shell/ui/tool_form.h"
#include "shell_fixture.h"

using namespace kvt::shell;
using namespace kvt::shell::test;

namespace {

// A module window as the modules build them: its table a member, its grid a child widget.
class TableForm : public TVeyerForm {
 public:
  // The grid is a child widget of the form, so it is deleted with the form's sub-window, while the
  // table lives as a member. The last test in this file uses both to check that the record bar
  // lets go of the table however the window goes.
  explicit TableForm(TMainForm* m) : TVeyerForm(m), grid(new TDBGrid(this)) {
    // data is declared before grid, so it is constructed first and its address is valid by the
    // time the constructor body runs.
    grid->setTable(&data);
  }
  int moduleKind() const override { return kindLevel; }
  // Ignores the file name: the tests create these windows without a file.
  void initialForm(const QString&) override {}
  kvt::Table data{"ADO_point", {kvt::stringField("name", 20, "点名")}};
  TDBGrid* grid;
};

}  // namespace

// Each case writes a one-line file, opens it, and checks the active window's kind and the exact
// path the test form recorded. Mixed-case extensions such as .Xy, .tP and .In1 map the same way as
// lower case.
TEST_F(ShellTest, OpeningByExtensionPicksTheKindInAnyLetterCase) {
  registerTestKinds();
  const struct {
    const char* name;
    int kind;
  } cases[] = {{"net.in2", kindPlane}, {"NET.IN2", kindPlane}, {"p.Xy", kindPlane},
               {"a.ga", kindGPS},      {"b.Rd", kindRoad},     {"s.tP", kindSection},
               {"m.tm", kindMap},      {"M.TM", kindMap},      {"l.In1", kindLevel}};
  for (const auto& c : cases) {
    const QString path = writeFile(QString::fromUtf8(c.name), "x\n");
    main->openItemPrj(path);
    TVeyerForm* f = main->activeForm();
    ASSERT_NE(f, nullptr) << c.name;
    EXPECT_EQ(f->moduleKind(), c.kind) << c.name;
    // The cast must succeed for every case, and the form's opened field must hold the same path it
    // was given.
    auto* t = dynamic_cast<TestNetForm*>(f);
    ASSERT_NE(t, nullptr) << c.name;
    EXPECT_EQ(t->opened, path);
  }
  // Nine cases leave nine windows, so no open reused an existing window.
  EXPECT_EQ(main->moduleForms().size(), static_cast<qsizetype>(std::size(cases)));
  // A path of blanks opens nothing, so the count stays at nine.
  main->openItemPrj(QStringLiteral("   "));
  EXPECT_EQ(main->moduleForms().size(), static_cast<qsizetype>(std::size(cases)));
}

// Line ends are normalised: "点名,X,Y\r\nA,1,2\r\n" comes back as two lines joined by a single LF,
// with no empty third line from the trailing break.
TEST_F(ShellTest, TextFilesOpenInTheToolsWindowWithTheirText) {
  const QString path = writeFile(QStringLiteral("坐标.TXT"), "点名,X,Y\r\nA,1,2\r\n");
  const QString gbk =
      writeFile(QStringLiteral("old.dat"), QByteArray("\xb5\xe3\xc3\xfb,1\n"));  // "点名,1" in GBK
  main->openItemPrj(path);
  auto* tools = qobject_cast<Ttoolform*>(main->activeForm());
  ASSERT_NE(tools, nullptr);
  EXPECT_EQ(tools->textEdit()->toPlainText(), QStringLiteral("点名,X,Y\nA,1,2"));
  // The text page becomes current, and its tab is named by the file name alone while the caption
  // carries the full path.
  EXPECT_EQ(tools->pages()->currentWidget(), tools->textEdit());
  EXPECT_EQ(tools->pages()->tabText(tools->pages()->currentIndex()), QStringLiteral("坐标.TXT"));
  EXPECT_EQ(tools->windowTitle(), QStringLiteral("文本文件-") + path);
  // A freshly loaded text starts out marked saved.
  EXPECT_TRUE(tools->contentSaved);

  // A file that is not valid UTF-8 is shown decoded as GBK in the active tools window.
  main->openItemPrj(gbk);
  auto* second = qobject_cast<Ttoolform*>(main->activeForm());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->textEdit()->toPlainText(), QStringLiteral("点名,1"));
}

// Before registerTestKinds only the tools kind is enabled. Opening a .GA file therefore creates
// nothing, and the pane names the missing module.
TEST_F(ShellTest, UnbuiltKindsAreDisabledAndSayWhy) {
  TKVTItems* ch = main->showChooser();
  EXPECT_TRUE(ch->kindButton(kindTools)->isEnabled());
  EXPECT_FALSE(ch->kindButton(kindGPS)->isEnabled());
  main->openItemPrj(writeFile(QStringLiteral("a.GA"), "x"));
  EXPECT_TRUE(main->moduleForms().isEmpty());
  EXPECT_TRUE(paneText().contains(QStringLiteral("GPS网平差")));
  // Registering the builders enables the button on the chooser that is already shown, without
  // reopening it.
  registerTestKinds();
  EXPECT_TRUE(ch->kindButton(kindGPS)->isEnabled());
}

TEST_F(ShellTest, ChooserEnterCreatesTheChosenKindAndSpaceOpensAFile) {
  TKVTItems* ch = main->showChooser();
  // Return on the chosen kind's button creates a window of that kind and stores the kind as the
  // last item in the settings.
  ch->setChosenKind(kindTools);
  QTest::keyClick(ch->kindButton(kindTools), Qt::Key_Return);
  settle();
  ASSERT_EQ(main->moduleForms().size(), 1);
  EXPECT_NE(qobject_cast<Ttoolform*>(main->moduleForms().first()), nullptr);
  EXPECT_EQ(main->chooser(), nullptr);  // closed and released: another window exists
  EXPECT_EQ(main->settings().lastItem(), kindTools);

  // Space: "打开&O" opens the chosen file in the window its extension picks, whichever kind
  // button had the focus.
  registerTestKinds();
  // The chooser was released when the first window opened, so it is shown anew and must be fetched
  // again.
  ch = main->showChooser();
  ch->setChosenKind(kindMap);
  dialogFile = writeFile(QStringLiteral("field.in2"), "data\n");
  // The .in2 extension picks the plane window even though the chosen and focused kind is map.
  QTest::keyClick(ch->kindButton(kindMap), Qt::Key_Space);
  settle();
  ASSERT_EQ(main->moduleForms().size(), 2);
  auto* plane = dynamic_cast<TestNetForm*>(main->activeForm());
  ASSERT_NE(plane, nullptr);
  EXPECT_EQ(plane->moduleKind(), kindPlane);
  EXPECT_EQ(plane->opened, dialogFile);

  // Enter with a kind whose window is not built does nothing.
  TMainForm fresh({dir.filePath(QStringLiteral("other.ini")), dir.filePath(QStringLiteral("d2"))});
  TKVTItems* c2 = fresh.showChooser();
  c2->setChosenKind(kindGPS);
  // The key is sent to the chooser itself rather than to a kind button.
  QTest::keyClick(c2, Qt::Key_Enter);
  EXPECT_TRUE(fresh.moduleForms().isEmpty());
}

TEST_F(ShellTest, ChooserOpenGoesByTheFileExtensionNotByTheFocusedButton) {
  // Only the map window is built: a levelling text has no window to go to.
  main->registerModule(kindMap, [](TMainForm* m) { return new TestNetForm(m, kindMap); });
  TKVTItems* ch = main->showChooser();
  ch->setChosenKind(kindMap);
  ch->kindButton(kindMap)->setFocus();
  dialogFile = writeFile(QStringLiteral("loop.in1"), "A,B,1.0,1.0\n");
  // The open button goes by extension and ignores the focused map button.
  ch->openButton()->click();
  settle();
  EXPECT_TRUE(main->moduleForms().isEmpty());
  ASSERT_NE(main->chooser(), nullptr);  // nothing opened: the chooser stays
  // The pane gets both the path that failed and the name of the module that is missing.
  EXPECT_TRUE(paneText().contains(QStringLiteral("不能打开文件 ") + dialogFile));
  EXPECT_TRUE(paneText().contains(QStringLiteral("水准平差")));

  // A drawing opens in the map window, a text of another kind in the tools window.
  dialogFile = writeFile(QStringLiteral("plan.TM"), "0,A,1,2\n");
  // The chosen kind is tools, but the .TM extension still opens the map window, and opening it
  // closes the chooser.
  ch->setChosenKind(kindTools);
  ch->openButton()->click();
  settle();
  ASSERT_EQ(main->moduleForms().size(), 1);
  EXPECT_EQ(main->activeForm()->moduleKind(), kindMap);
  EXPECT_EQ(main->chooser(), nullptr);

  ch = main->showChooser();
  ch->setChosenKind(kindMap);
  // notes.txt goes to the tools window even with map chosen; the tools kind needs no registration.
  dialogFile = writeFile(QStringLiteral("notes.txt"), "text\n");
  ch->openButton()->click();
  settle();
  ASSERT_EQ(main->moduleForms().size(), 2);
  EXPECT_NE(qobject_cast<Ttoolform*>(main->activeForm()), nullptr);
}

TEST_F(ShellTest, ChooserComesBackWhenTheLastWindowCloses) {
  // newProject creates a tools window directly, which closes the chooser.
  main->showChooser()->newProject(kindTools);
  settle();
  ASSERT_EQ(main->chooser(), nullptr);
  // Closing every child leaves no module window, and the shell brings the chooser back.
  main->mdiArea()->closeAllSubWindows();
  settle();
  EXPECT_TRUE(main->moduleForms().isEmpty());
  ASSERT_NE(main->chooser(), nullptr);
  // Closing the chooser as the only child keeps it as a minimised child.
  main->closeChooser();
  settle();
  ASSERT_NE(main->chooser(), nullptr);
  EXPECT_TRUE(main->chooserWindow()->isMinimized());
}

TEST_F(ShellTest, DeletedHistoryEntryDisappearsWhenChosen) {
  const QString kept = writeFile(QStringLiteral("kept.txt"), "a\n");
  // gone.txt is never written, so its history entry points to a missing file.
  const QString gone = dir.filePath(QStringLiteral("gone.txt"));
  // The entries are set in the order gone, kept, and the menu keeps that order.
  main->history().setEntries({gone.toStdString(), kept.toStdString()});
  main->rebuildHistoryMenu();
  // Only history actions carry a path in their data, so this collects exactly the history entries
  // in menu order.
  auto menuPaths = [&] {
    QStringList out;
    for (QAction* a : main->fileMenu()->actions())
      if (a->data().isValid()) out << a->data().toString();
    return out;
  };
  ASSERT_EQ(menuPaths(), (QStringList{gone, kept}));
  // The history items follow the first six entries of the file menu.
  EXPECT_EQ(main->fileMenu()->actions().indexOf(main->fileMenu()->actions().at(6)), 6);
  EXPECT_EQ(main->fileMenu()->actions().at(6)->data().toString(), gone);
  // The menu text is the file name only; the full path is in the action's data.
  EXPECT_EQ(main->fileMenu()->actions().at(6)->text(), QStringLiteral("gone.txt"));

  // Triggering the missing file's entry opens nothing and removes it from both the menu and the
  // stored history.
  for (QAction* a : main->fileMenu()->actions())
    if (a->data().toString() == gone) a->trigger();
  settle();
  EXPECT_EQ(menuPaths(), (QStringList{kept}));
  EXPECT_EQ(main->history().entries(), (std::vector<std::string>{kept.toStdString()}));
  EXPECT_TRUE(main->moduleForms().isEmpty());

  // The existing file's entry opens a window.
  for (QAction* a : main->fileMenu()->actions())
    if (a->data().toString() == kept) a->trigger();
  settle();
  EXPECT_EQ(main->moduleForms().size(), 1);
}

TEST_F(ShellTest, HistoryIsWrittenAtExitAndReadAtStart) {
  registerTestKinds();
  const QString a = writeFile(QStringLiteral("a.GA"), "x");
  main->openItemPrj(a);
  main->close();  // the window has its file: no question; its name goes to the history
  // Destroying and rebuilding the main window makes the new one read the history back from the
  // data folder.
  main.reset();
  main = makeMain();
  ASSERT_FALSE(main->history().entries().empty());
  EXPECT_EQ(main->history().entries().front(), a.toStdString());
  EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("data/HISTORYFILES.TXT"))));
}

// Each double-click on the pane label moves the dock one step, bottom to left to right and back to
// bottom, and the label text follows.
TEST_F(ShellTest, PaneCyclesBottomLeftRightBottomOnDoubleClick) {
  auto* dock = main->findChild<QDockWidget*>(QStringLiteral("infoDock"));
  ASSERT_NE(dock, nullptr);
  EXPECT_EQ(main->dockWidgetArea(dock), Qt::BottomDockWidgetArea);
  EXPECT_EQ(main->panePanel()->text(), QStringLiteral("信息栏:底"));
  const struct {
    const char* text;
    Qt::DockWidgetArea area;
  } steps[] = {{"信息栏:左", Qt::LeftDockWidgetArea},
               {"信息栏:右", Qt::RightDockWidgetArea},
               {"信息栏:底", Qt::BottomDockWidgetArea}};
  for (const auto& s : steps) {
    QTest::mouseDClick(main->panePanel(), Qt::LeftButton);
    EXPECT_EQ(main->panePanel()->text(), QString::fromUtf8(s.text));
    EXPECT_EQ(main->dockWidgetArea(dock), s.area);
  }
}

TEST_F(ShellTest, InformationPaneKeepsTextPlainAndColoured) {
  // The bold tags must appear verbatim in the pane text, so text is inserted as plain text. Each
  // item of a string list becomes its own line.
  main->showinfo(QStringLiteral("<b>不是粗体</b>"), Qt::red);
  main->showinfo(QStringList{QStringLiteral("行1"), QStringLiteral("行2")}, Qt::darkGreen);
  EXPECT_EQ(paneText(), QStringLiteral("<b>不是粗体</b>\n行1\n行2"));
  const QTextBlock first = main->runInfo()->document()->firstBlock();
  // The first line's first fragment keeps the red foreground it was written with.
  EXPECT_EQ(first.begin().fragment().charFormat().foreground().color(), QColor(Qt::red));
  // With hiding on, further lines are not added to the pane.
  main->setHideInfo(true);
  main->showinfo(QStringLiteral("hidden"));
  EXPECT_FALSE(paneText().contains(QStringLiteral("hidden")));
}

TEST_F(ShellTest, OptionsWrittenWithDefaultsOnFirstStartAndReadBack) {
  const QString ini = dir.filePath(QStringLiteral("kvt.ini"));
  {
    QSettings s(ini, QSettings::IniFormat);
    // On first start the ini already holds the defaults; read back from the ini they are strings,
    // hence "15" and a tab.
    EXPECT_EQ(s.value(QStringLiteral("options/historyFileSum")).toString(), QStringLiteral("15"));
    EXPECT_EQ(s.value(QStringLiteral("options/outTextSpaceStr")).toString(), QStringLiteral("\t"));
    EXPECT_EQ(s.value(QStringLiteral("options/versionPageUrl")).toString(), QString());
    EXPECT_EQ(s.childKeys().size() + s.childGroups().size(), 1);  // only the options group
  }
  // Values typed by hand in another letter case are found; values of options that nothing
  // reads any more (an older version's file) are ignored and dropped at the next save.
  main.reset();
  {
    QSettings s(ini, QSettings::IniFormat);
    // The correctly cased key is removed and an upper-case spelling written, so 35 can only be
    // found by a case-insensitive lookup.
    s.remove(QStringLiteral("options/ScrMapScale"));
    s.setValue(QStringLiteral("options/SCRMAPSCALE"), QStringLiteral("35"));
    // A value of 2 reads as paneRight, and the label shows "信息栏:右".
    s.setValue(QStringLiteral("options/INFORICHEDITPOS"), 2);
    // LASTITEM sits at the top level, outside the options group.
    s.setValue(QStringLiteral("LASTITEM"), 3);
    s.setValue(QStringLiteral("options/CoorDecNum"), QStringLiteral("x"));
    s.setValue(QStringLiteral("options/DBSavetoXML"), 1);
    s.setValue(QStringLiteral("options/pointLineColor"), 255);
  }
  // Restarting reads the hand-edited values.
  main = makeMain();
  EXPECT_EQ(main->options().ScrMapScale, 35);
  EXPECT_EQ(main->options().infoRicheditPos, paneRight);
  EXPECT_EQ(main->panePanel()->text(), QStringLiteral("信息栏:右"));
  EXPECT_EQ(main->settings().lastItem(), 3);

  {
    // The dialog reads the key, "默认值&D" puts the defaults, "应用&A" writes and reloads.
    TOptionsDialog dlg(main.get());
    // The dialog starts from the stored 35. The defaults button sets 20 in the dialog only, and
    // the main window keeps 35 until apply.
    EXPECT_EQ(dlg.values().ScrMapScale, 35);
    dlg.defaultsButton()->click();
    EXPECT_EQ(dlg.values().ScrMapScale, 20);
    EXPECT_EQ(main->options().ScrMapScale, 35);
    TappOptions o = dlg.values();
    o.historyFileSum = 4;
    o.outTextSpaceStr = ":";
    dlg.setValues(o);
    // Apply writes all the dialog's values, so the pane position returns to its default of bottom
    // along with the new history count and separator.
    dlg.applyButton()->click();
    EXPECT_EQ(main->options().historyFileSum, 4);
    EXPECT_EQ(main->options().outTextSpaceStr, ":");
    EXPECT_EQ(main->options().infoRicheditPos, paneBottom);
  }
  main.reset();
  {
    QSettings s(ini, QSettings::IniFormat);
    s.beginGroup(QStringLiteral("options"));
    // After the apply rewrote the file, no key left in the options group matches a retired name in
    // any letter case.
    for (const QString& k : s.childKeys())
      for (const std::string& retired : retiredOptionNames())
        EXPECT_NE(k.compare(QString::fromStdString(retired), Qt::CaseInsensitive), 0)
            << k.toStdString();
  }
  // The applied values survive a restart: history count 4, and the scale back at its default of
  // 20.
  main = makeMain();
  EXPECT_EQ(main->options().historyFileSum, 4);
  EXPECT_EQ(main->options().ScrMapScale, 20);
}

TEST_F(ShellTest, NetworkWindowKeepsItsWorkOnCancel) {
  registerTestKinds();
  auto* f = dynamic_cast<TestNetForm*>(
      main->openItems(kindPlane, writeFile(QStringLiteral("n.pxy"), "x")));
  ASSERT_NE(f, nullptr);
  // A QPointer turns null when the form is deleted, so it shows whether closing really destroyed
  // the window.
  QPointer<TestNetForm> alive(f);
  // Marking the content unsaved makes close ask the question.
  f->contentSaved = false;

  // Cancel keeps the window open with its closing flag cleared, and nothing is saved.
  answers = {TMainForm::answerCancel};
  EXPECT_FALSE(f->close());
  settle();
  ASSERT_TRUE(alive);
  EXPECT_FALSE(f->closing);
  EXPECT_EQ(questions.back(), QStringLiteral("项目内容已更改，是否保存？"));
  EXPECT_EQ(f->saves, 0);

  // The main window does not close either while the window keeps its work.
  answers = {TMainForm::answerCancel};
  // The main window's close asks the same window, and Cancel stops it too.
  main->close();
  settle();
  EXPECT_TRUE(main->isVisible());
  ASSERT_TRUE(alive);

  // With Yes the window is saved and deleted, and its savingName heads the history.
  answers = {TMainForm::answerYes};
  const QString name = f->savingName;
  EXPECT_TRUE(f->close());
  settle();
  EXPECT_FALSE(alive);
  EXPECT_EQ(main->history().entries().front(), name.toStdString());
  EXPECT_NE(main->chooser(), nullptr);  // the last module window closed
}

TEST_F(ShellTest, NewProjectWithoutFileAsksAndCanBeDiscarded) {
  registerTestKinds();
  // A GPS window opened without a file.
  auto* f = dynamic_cast<TestNetForm*>(main->openItems(kindGPS, QString()));
  ASSERT_NE(f, nullptr);
  QPointer<TestNetForm> alive(f);
  f->contentSaved = false;
  answers = {TMainForm::answerYes};  // save as is cancelled in the dialog: the window stays
  EXPECT_FALSE(f->close());
  // With no file name, answering Yes goes to save-as rather than a plain save.
  EXPECT_EQ(f->saveAsCalls, 1);
  // No discards the changes, and the window closes and is deleted.
  answers = {TMainForm::answerNo};
  EXPECT_TRUE(f->close());
  settle();
  EXPECT_FALSE(alive);
}

TEST_F(ShellTest, CommandsGoToTheActiveWindowOfTheirKind) {
  registerTestKinds();
  auto* net = dynamic_cast<TestNetForm*>(main->openItems(kindLevel, QString()));
  ASSERT_NE(net, nullptr);
  // "处理" reaches the levelling window and calls its adjust once.
  main->command(QStringLiteral("处理"))->trigger();
  EXPECT_EQ(net->adjustCalls, 1);
  // Collects the captions of the menus currently visible in the menu bar.
  auto menuTitles = [&] {
    QStringList t;
    for (QAction* a : main->menuBar()->actions())
      if (a->isVisible()) t << a->text();
    return t;
  };
  EXPECT_TRUE(menuTitles().contains(QStringLiteral("线路")));
  EXPECT_TRUE(menuTitles().contains(QStringLiteral("控制网")));
  // Once a tools window is active, the levelling menus are hidden and "处理" no longer reaches the
  // net window.
  main->openItems(kindTools, QString());
  main->command(QStringLiteral("处理"))->trigger();  // the tools window has no such command
  EXPECT_EQ(net->adjustCalls, 1);
  EXPECT_FALSE(menuTitles().contains(QStringLiteral("线路")));
  EXPECT_FALSE(menuTitles().contains(QStringLiteral("控制网")));
  // Shortcuts and tool tips are checked on the shell's own commands.
  ASSERT_NE(main->command(QStringLiteral("新建&N")), nullptr);
  EXPECT_EQ(main->command(QStringLiteral("新建&N"))->shortcut(),
            QKeySequence(Qt::CTRL | Qt::Key_N));
  EXPECT_EQ(main->command(QStringLiteral("&O打开..."))->shortcut(),
            QKeySequence(Qt::CTRL | Qt::Key_O));
  EXPECT_EQ(main->command(QStringLiteral("保存"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
  EXPECT_EQ(main->command(QStringLiteral("闭合差"))->toolTip(), QStringLiteral("检查闭合差"));
}

TEST_F(ShellTest, WindowTablesMayGoBeforeTheirGridsAndTheRecordBar) {
  main->registerModule(kindLevel, [](TMainForm* m) { return new TableForm(m); });
  // Runs twice: once closing the form normally, and once deleting its sub-window outright.
  for (bool closed : {true, false}) {
    auto* f = dynamic_cast<TableForm*>(main->openItems(kindLevel, QString()));
    ASSERT_NE(f, nullptr);
    // Making the form's grid current points the record bar at the form's table.
    main->setCurrentDBGrid(f->grid, true, true);
    ASSERT_EQ(main->navigator()->table(), &f->data);
    if (closed) {
      EXPECT_TRUE(f->close());
    } else {
      // Deleted without closing (as at program exit): the record bar still shows its table.
      delete f->parentWidget();
    }
    settle();
    // Either way the record bar ends up with no table, although the table was a member of the
    // deleted form, and no module window is left.
    EXPECT_EQ(main->navigator()->table(), nullptr);
    EXPECT_TRUE(main->moduleForms().isEmpty());
  }
}

TEST_F(ShellTest, DroppedFilesOpenByExtensionAndCloseTheChooser) {
  registerTestKinds();
  main->showChooser();
  // a.txt opens in the tools window and b.HTR in the levelling window, in the order given, and the
  // chooser closes once a window exists.
  main->openDroppedFiles(
      {writeFile(QStringLiteral("a.txt"), "t"), writeFile(QStringLiteral("b.HTR"), "h")});
  settle();
  ASSERT_EQ(main->moduleForms().size(), 2);
  EXPECT_EQ(main->moduleForms().at(0)->moduleKind(), kindTools);
  EXPECT_EQ(main->moduleForms().at(1)->moduleKind(), kindLevel);
  EXPECT_EQ(main->chooser(), nullptr);
}

TEST_F(ShellTest, NoAddressNoRequestAndDownloadsFailCleanly) {
  // Defaults have no addresses: the version label stays empty and nothing is asked.
  settle();
  EXPECT_TRUE(main->versionLabel()->text().isEmpty());
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(questions.empty());

  // An address that cannot be reached: still no label, no dialog, no question.
  main.reset();
  {
    QSettings s(dir.filePath(QStringLiteral("kvt.ini")), QSettings::IniFormat);
    // A file URL to a file that does not exist is used as the address that cannot be reached.
    s.setValue(QStringLiteral("options/versionPageUrl"),
               QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing.html"))).toString());
  }
  main = makeMain();
  // Gives the failed request about 20 rounds of up to 20 ms of event processing to come back
  // before checking.
  for (int i = 0; i < 20; ++i) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  EXPECT_TRUE(main->versionLabel()->text().isEmpty());
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(questions.empty());
}

TEST_F(ShellTest, StartsMaximisedThenAtTheGeometryItClosedWith) {
  TShellPaths p{dir.filePath(QStringLiteral("geometry.ini")), dir.filePath(QStringLiteral("g"))};
  {
    TMainForm first(p);
    // With no stored geometry the first start is maximised.
    first.showAtStart();
    EXPECT_TRUE(first.isMaximized());
    first.showNormal();
    // The window is restored and sized to 900x640 before it closes, so that geometry is stored in
    // geometry.ini.
    first.setGeometry(60, 70, 900, 640);
    QApplication::processEvents();
    EXPECT_TRUE(first.close());
  }
  TMainForm second(p);
  // The second window starts from it: not maximised, and 900x640. Only the size is compared.
  second.showAtStart();
  EXPECT_FALSE(second.isMaximized());
  EXPECT_EQ(second.size(), QSize(900, 640));
}

TEST_F(ShellTest, TheRecordBarHasARowOfItsOwn) {
  auto* bar = main->findChild<QToolBar*>(QStringLiteral("gridBar"));
  ASSERT_NE(bar, nullptr);
  // toolBarBreak being true means the grid bar starts a row of its own in the top area.
  EXPECT_TRUE(main->toolBarBreak(bar));
  EXPECT_EQ(main->toolBarArea(bar), Qt::TopToolBarArea);
}

TEST_F(ShellTest, ShowingTheChooserLeavesTheOtherWindowsAsTheyAre) {
  registerTestKinds();
  TVeyerForm* f = main->openItems(kindPlane, QString());
  ASSERT_NE(f, nullptr);
  auto* sub = qobject_cast<QMdiSubWindow*>(f->parentWidget());
  // A newly opened module window starts maximised.
  ASSERT_TRUE(sub->isMaximized());
  main->showChooser();
  settle();
  EXPECT_TRUE(sub->isMaximized());
  // It still fills the viewport after the chooser appears, while the chooser, not maximised,
  // becomes the active window.
  EXPECT_EQ(sub->size(), main->mdiArea()->viewport()->size());
  ASSERT_NE(main->chooserWindow(), nullptr);
  EXPECT_FALSE(main->chooserWindow()->isMaximized());
  EXPECT_EQ(main->mdiArea()->activeSubWindow(), main->chooserWindow());
  // Restored, a module window takes two thirds of the area, not its smallest size.
  main->mdiArea()->setActiveSubWindow(sub);
  ASSERT_TRUE(main->runCommand(QStringLiteral("window.restore")));
  const QSize area = main->mdiArea()->viewport()->size();
  // Integer division truncates: a 901x600 viewport gives 600x400.
  EXPECT_EQ(sub->size(), QSize(area.width() * 2 / 3, area.height() * 2 / 3));
}

TEST_F(ShellTest, CascadeGivesWindowsTwoThirdsOfTheArea) {
  registerTestKinds();
  main->openItems(kindPlane, QString());
  main->openItems(kindLevel, QString());
  main->showChooser();
  settle();
  const QSize chooserSize = main->chooserWindow()->size();
  ASSERT_TRUE(main->runCommand(QStringLiteral("window.cascade")));
  EXPECT_EQ(main->chooserWindow()->size(), chooserSize);  // the chooser keeps its size
  const QSize area = main->mdiArea()->viewport()->size();
  QList<QPoint> corners;
  for (QMdiSubWindow* sub : main->mdiArea()->subWindowList()) {
    if (sub == main->chooserWindow()) continue;
    EXPECT_FALSE(sub->isMaximized());
    EXPECT_EQ(sub->width(), area.width() * 2 / 3);
    EXPECT_EQ(sub->height(), area.height() * 2 / 3);
    corners << sub->pos();
  }
  ASSERT_EQ(corners.size(), 2);
  // The two module windows are offset from each other rather than stacked at one corner.
  EXPECT_NE(corners[0], corners[1]);
}

TEST_F(ShellTest, TheApplicationTitleIsShownInTheCaption) {
  EXPECT_EQ(main->windowTitle(), QStringLiteral("工程测量通用软件KVT - 工程测量数据处理"));
  registerTestKinds();
  const QString file = writeFile(QStringLiteral("net.in2"), "x\n");
  // Opening a file puts its name after the application title.
  main->openItemPrj(file);
  // (A maximised child adds its own caption after it.)
  EXPECT_TRUE(main->windowTitle().startsWith(QStringLiteral("工程测量通用软件KVT - net.in2")))
      << main->windowTitle().toStdString();
  // Closing all children brings the caption back to the default subtitle.
  main->mdiArea()->closeAllSubWindows();
  settle();
  EXPECT_EQ(main->windowTitle(), QStringLiteral("工程测量通用软件KVT - 工程测量数据处理"));
}

#ifndef Q_OS_WIN
// A saved document that no program opens: the opener's failure reaches the pane in red with the
// file's name, after the save was reported.
TEST_F(ShellTest, ADocumentNoProgramOpensIsSaidInThePane) {
  const QString bin = dir.filePath(QStringLiteral("bin"));
  ASSERT_TRUE(QDir().mkpath(bin));
  QFile opener(bin + QStringLiteral("/xdg-open"));
  ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
  opener.write("#!/bin/sh\nexit 3\n");
  opener.close();
  opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", bin.toLocal8Bit() + ":" + path);
  const QString doc = dir.filePath(QStringLiteral("报告.docx"));
  const bool started = main->openDocument(doc);
  // PATH is restored right after the call, once the opener has already been started.
  qputenv("PATH", path);
  ASSERT_TRUE(started);
  // Polls up to 200 times at 25 ms, about five seconds, for the failure line to reach the pane.
  for (int i = 0; i < 200 && !paneText().contains(QStringLiteral("没有能打开")); ++i)
    QTest::qWait(25);
  EXPECT_TRUE(paneText().contains(QStringLiteral("没有能打开 ") + doc)) << paneText().toStdString();
}
#endif
