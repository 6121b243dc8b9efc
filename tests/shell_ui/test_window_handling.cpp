// Window handling of the workbench: the window on screen owns the commands and the caption,
// the 窗口 list and cycling, tiling that fits, a file open once, the record bar in its place,
// and file dialogs that start in the project's folder and add the format's extension.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTest>
#include <QToolBar>

#include <QCheckBox>
#include <QDialog>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>

#include "shell/ui/project_save.h"
#include "shell/ui/table_grid.h"
#include "shell/ui/widget_kit.h"
#include "shell_fixture.h"

using namespace kvt::shell;
using namespace kvt::shell::test;

namespace {

// A window whose layout wants more room than a tile of three gives.
class BigForm : public TestNetForm {
 public:
  BigForm(TMainForm* m, int kind) : TestNetForm(m, kind) { setMinimumSize(900, 600); }
};

QStringList windowEntries(TMainForm* main, QString* checked = nullptr) {
  QStringList out;
  QMenu* win = nullptr;
  for (QAction* a : main->menuBar()->actions())
    if (a->text() == QStringLiteral("&W窗口")) win = a->menu();
  if (!win) return out;
  emit win->aboutToShow();
  for (QAction* a : win->actions())
    if (a->property("kvtWindowEntry").toBool()) {
      out << a->text();
      if (checked && a->isChecked()) *checked = a->text();
    }
  return out;
}

}  // namespace

TEST_F(ShellTest, CommandsActOnTheWindowOnScreenAfterCloseTileAndMinimise) {
  registerTestKinds();
  const QString tp = writeFile(QStringLiteral("horseshoe.tp"), "x\n");
  ASSERT_TRUE(main->runCommand(QStringLiteral("window.tile")));
  auto* section = dynamic_cast<TestNetForm*>(main->openItemPrj(tp));
  ASSERT_NE(section, nullptr);
  main->openItemPrj(tp);  // the same file again
  main->showChooser();
  auto* gnss = dynamic_cast<TestNetForm*>(main->openItems(kindGPS, QString()));
  ASSERT_NE(gnss, nullptr);
  main->closeChooser();
  settle();
  ASSERT_EQ(main->activeForm(), gnss);
  QPointer<TestNetForm> closed(gnss);
  ASSERT_TRUE(main->runCommand(QStringLiteral("window.close")));
  settle();
  EXPECT_TRUE(closed.isNull());  // gone, not hidden
  // The window on screen is the section window: it owns the caption and the commands.
  ASSERT_EQ(main->activeForm(), section);
  EXPECT_TRUE(main->windowTitle().contains(QStringLiteral("horseshoe.tp")))
      << main->windowTitle().toStdString();
  ASSERT_TRUE(main->runCommand(QStringLiteral("proc.adjust")));
  EXPECT_EQ(section->adjustCalls, 1);

  // A minimised window takes no command; the next window on screen does.
  auto* level = dynamic_cast<TestNetForm*>(main->openItems(kindLevel, QString()));
  ASSERT_NE(level, nullptr);
  ASSERT_TRUE(main->runCommand(QStringLiteral("window.minimize")));
  settle();
  EXPECT_EQ(main->activeForm(), section);
  ASSERT_TRUE(main->runCommand(QStringLiteral("proc.adjust")));
  EXPECT_EQ(section->adjustCalls, 2);
  EXPECT_EQ(level->adjustCalls, 0);
  // With every window minimised no window command can act.
  ASSERT_TRUE(main->runCommand(QStringLiteral("window.minimize")));
  settle();
  EXPECT_EQ(main->activeForm(), nullptr);
  EXPECT_FALSE(main->runCommand(QStringLiteral("proc.adjust")));
  EXPECT_EQ(section->adjustCalls + level->adjustCalls, 2);
}

TEST_F(ShellTest, TheCaptionFollowsTheActiveWindowOnly) {
  registerTestKinds();
  const QString rd = writeFile(QStringLiteral("two_curves.rd"), "x\n");
  const QString tp = writeFile(QStringLiteral("horseshoe.tp"), "x\n");
  auto* road = dynamic_cast<TestNetForm*>(main->openItemPrj(rd));
  auto* section = dynamic_cast<TestNetForm*>(main->openItemPrj(tp));
  ASSERT_TRUE(road && section);
  EXPECT_TRUE(main->windowTitle().contains(QStringLiteral("horseshoe.tp")));
  // A window in the background that saves under a new name does not take the caption.
  road->saveContent(dir.filePath(QStringLiteral("renamed.rd")));
  EXPECT_TRUE(main->windowTitle().contains(QStringLiteral("horseshoe.tp")))
      << main->windowTitle().toStdString();
  main->mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(road->parentWidget()));
  settle();
  EXPECT_TRUE(main->windowTitle().contains(QStringLiteral("renamed.rd")))
      << main->windowTitle().toStdString();
}

TEST_F(ShellTest, TheWindowMenuListsTheWindowsAndCtrlTabCyclesThroughAll) {
  registerTestKinds();
  QList<TVeyerForm*> forms;
  for (const char* name : {"a.in2", "b.htr", "c.rd"})
    forms << main->openItemPrj(writeFile(QString::fromUtf8(name), "x\n"));
  ASSERT_EQ(forms.size(), 3);
  QString checked;
  const QStringList entries = windowEntries(main.get(), &checked);
  ASSERT_EQ(entries.size(), 3) << entries.join(u'|').toStdString();
  EXPECT_TRUE(entries[0].startsWith(QStringLiteral("&1 ")));
  EXPECT_TRUE(entries[2].startsWith(QStringLiteral("&3 ")));
  EXPECT_EQ(checked, entries[2]);  // the last opened is active

  main->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
  auto cycle = [&](bool forward) {
    // (Shift+Tab arrives as Backtab.)
    QTest::keyClick(main.get(), forward ? Qt::Key_Tab : Qt::Key_Backtab,
                    forward ? Qt::ControlModifier : Qt::ControlModifier | Qt::ShiftModifier);
    settle();
    return main->activeForm();
  };
  // Forwards through all three (not only the last two), then backwards.
  EXPECT_EQ(cycle(true), forms[0]);
  EXPECT_EQ(cycle(true), forms[1]);
  EXPECT_EQ(cycle(true), forms[2]);
  EXPECT_EQ(cycle(false), forms[1]);
  EXPECT_EQ(cycle(false), forms[0]);
  windowEntries(main.get(), &checked);
  EXPECT_TRUE(checked.startsWith(QStringLiteral("&1 "))) << checked.toStdString();
  // Choosing an entry activates its window.
  for (QAction* a : main->menuBar()->actions())
    if (a->text() == QStringLiteral("&W窗口"))
      for (QAction* e : a->menu()->actions())
        if (e->property("kvtWindowEntry").toBool() && e->text().startsWith(u"&3 ")) e->trigger();
  settle();
  EXPECT_EQ(main->activeForm(), forms[2]);
}

TEST_F(ShellTest, TileAndCascadeFitTheArea) {
  for (int k : {kindGPS, kindPlane, kindLevel})
    main->registerModule(k, [k](TMainForm* m) { return new BigForm(m, k); });
  for (int k : {kindGPS, kindPlane, kindLevel}) main->openItems(k, QString());
  for (const char* id : {"window.tile", "window.cascade"}) {
    ASSERT_TRUE(main->runCommand(QString::fromLatin1(id)));
    settle();
    const QRect area = main->mdiArea()->viewport()->rect();
    for (QMdiSubWindow* sub : main->windowList()) EXPECT_TRUE(area.contains(sub->geometry())) << id;
    EXPECT_FALSE(main->mdiArea()->horizontalScrollBar()->isVisible()) << id;
    EXPECT_FALSE(main->mdiArea()->verticalScrollBar()->isVisible()) << id;
  }
}

TEST_F(ShellTest, OpeningAFileAlreadyOpenActivatesItsWindow) {
  registerTestKinds();
  const QString a = writeFile(QStringLiteral("a.htr"), "x\n");
  TVeyerForm* first = main->openItemPrj(a);
  main->openItems(kindPlane, QString());
  ASSERT_NE(main->activeForm(), first);
  // Also under another spelling of the same path.
  EXPECT_EQ(main->openItemPrj(dir.path() + QStringLiteral("/./a.htr")), first);
  EXPECT_EQ(main->activeForm(), first);
  EXPECT_EQ(main->windowList().size(), 2);
}

TEST_F(ShellTest, TheRecordBarNeverMovesTheWindows) {
  class GridForm : public TestNetForm {
   public:
    explicit GridForm(TMainForm* m) : TestNetForm(m, kindLevel), grid(new TDBGrid(this)) {
      grid->setTable(&data);
    }
    kvt::Table data{"ADO_point", {kvt::stringField("name", 20, "点名")}};
    TDBGrid* grid;
  };
  main->registerModule(kindLevel, [](TMainForm* m) { return new GridForm(m); });
  auto* f = dynamic_cast<GridForm*>(main->openItems(kindLevel, QString()));
  ASSERT_NE(f, nullptr);
  settle();
  main->setCurrentDBGrid(f->grid, false, false);
  const QRect before = main->mdiArea()->geometry();
  auto* bar = main->findChild<QToolBar*>(QStringLiteral("gridBar"));
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->isVisible());
  EXPECT_FALSE(main->navigator()->isEnabled());
  main->setCurrentDBGrid(f->grid, true, true);
  settle();
  EXPECT_TRUE(main->navigator()->isEnabled());
  EXPECT_EQ(main->mdiArea()->geometry(), before);
  main->setCurrentDBGrid(f->grid, false, false);
  settle();
  EXPECT_EQ(main->mdiArea()->geometry(), before);
}

TEST_F(ShellTest, SaveDialogsStartInTheProjectFolderAndAddTheFormatsExtension) {
  registerTestKinds();
  QDir(dir.path()).mkpath(QStringLiteral("site"));
  const QString project = writeFile(QStringLiteral("site/tunnel.tp"), "x\n");
  main->openItemPrj(project);
  QString offered, offeredExt;
  main->hooks().fileDialogHook = [&](const QString&, const QString& suggested, const QString& ext,
                                     bool, int*) {
    offered = suggested;
    offeredExt = ext;
    return dialogFile;
  };
  const QString site = dir.filePath(QStringLiteral("site"));
  const struct {
    const char* ext;
    const char* typed;
    const char* saved;
  } cases[] = {
      {".dxf", "plan", "plan.dxf"},
      {".gpx", "points", "points.gpx"},
      {".xml", "alignment", "alignment.xml"},
      {".xml", "alignment.landxml", "alignment.landxml"},
      {".dxf", "plan.DXF", "plan.DXF"},
      {".docx", "report", "report.docx"},
      {".tp", "copy", "copy.tp"},
  };
  for (const auto& c : cases) {
    dialogFile = QDir(site).filePath(QString::fromUtf8(c.typed));
    const QString got =
        main->getSaveFilename(QStringLiteral("保存"), QString(), QString::fromUtf8(c.ext));
    EXPECT_EQ(got, QDir(site).filePath(QString::fromUtf8(c.saved))) << c.ext << " " << c.typed;
    // The suggestion: the project's name with the format's extension, in its folder.
    EXPECT_EQ(offered, QDir(site).filePath(QStringLiteral("tunnel") + QString::fromUtf8(c.ext)))
        << c.ext;
  }
  // A folder given as the suggestion is where the dialog starts, with the project's name.
  main->getSaveFilename(QStringLiteral("保存"), dir.path(), QStringLiteral(".dxf"));
  EXPECT_EQ(offered, QDir(dir.path()).filePath(QStringLiteral("tunnel.dxf")));
  // A name the caller suggests stays, in the project's folder.
  dialogFile.clear();
  main->getSaveFilename(QStringLiteral("保存"), QStringLiteral("breakthrough.xml"),
                        QStringLiteral(".xml"));
  EXPECT_EQ(offered, QDir(site).filePath(QStringLiteral("breakthrough.xml")));
}

TEST_F(ShellTest, KitControlsFollowTheirRows) {
  // A window whose page controls are made from its rows: state changes reach the controls,
  // and a click on a control whose row cannot act does nothing.
  class KitForm : public TestNetForm {
   public:
    explicit KitForm(TMainForm* m) : TestNetForm(m, kindLevel) {
      const TWidgetKit kit(this);
      run = kit.button(QStringLiteral("k.run"), this);
      box = kit.checkBox(QStringLiteral("k.box"), this);
      missing = kit.button(QStringLiteral("k.none"), this);
    }
    TCommandTable commands() override {
      TCommandTable t = TnetAdjustForm::commands();
      t.add({.id = QStringLiteral("k.run"),
             .caption = QStringLiteral("计算"),
             .hint = QStringLiteral("计算一次"),
             .shortcut = QKeySequence(Qt::CTRL | Qt::Key_K),
             .enabledWhen = [this] { return ready; },
             .handler = [this] { ++runs; }});
      t.add({.id = QStringLiteral("k.box"),
             .caption = QStringLiteral("自动"),
             .checked = [this] { return automatic; },
             .handler = [this] { automatic = !automatic; }});
      return t;
    }
    void setReady(bool r) {
      ready = r;
      commandsChanged();
    }
    QPushButton* run = nullptr;
    QCheckBox* box = nullptr;
    QPushButton* missing = nullptr;
    bool ready = false, automatic = true;
    int runs = 0;
  };
  main->registerModule(kindLevel, [](TMainForm* m) { return new KitForm(m); });
  auto* f = dynamic_cast<KitForm*>(main->openItems(kindLevel, QString()));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->run->text(), QStringLiteral("计算"));
  EXPECT_TRUE(f->run->toolTip().startsWith(QStringLiteral("计算一次")));
  EXPECT_TRUE(f->run->toolTip().contains(QStringLiteral("K")));
  EXPECT_FALSE(f->run->isEnabled());
  f->run->click();  // disabled: nothing runs
  EXPECT_EQ(f->runs, 0);
  f->setReady(true);
  EXPECT_TRUE(f->run->isEnabled());
  QTest::mouseClick(f->run, Qt::LeftButton);
  EXPECT_EQ(f->runs, 1);
  // The window's menu entry of the same row acts the same way.
  ASSERT_TRUE(main->runCommand(QStringLiteral("k.run")));
  EXPECT_EQ(f->runs, 2);
  f->setReady(false);
  EXPECT_FALSE(f->run->isEnabled());
  EXPECT_FALSE(main->runCommand(QStringLiteral("k.run")));

  EXPECT_TRUE(f->box->isChecked());
  f->box->click();
  EXPECT_FALSE(f->automatic);
  EXPECT_FALSE(f->box->isChecked());
  f->automatic = true;  // changed elsewhere
  f->setReady(false);
  EXPECT_TRUE(f->box->isChecked());

  EXPECT_FALSE(f->missing->isEnabled());  // a row that is not in the table
}

TEST_F(ShellTest, ProgressNeverCoversAQuestion) {
  class WorkForm : public TestNetForm {
   public:
    using TestNetForm::TestNetForm;
    using TVeyerForm::progressDialog;
  };
  main->registerModule(kindGPS, [](TMainForm* m) { return new WorkForm(m, kindGPS); });
  auto* f = dynamic_cast<WorkForm*>(main->openItems(kindGPS, QString()));
  ASSERT_NE(f, nullptr);
  std::unique_ptr<QProgressDialog> holder;
  auto progress = f->progressDialog(QStringLiteral("导入"), holder);
  progress(0.1, "a");
  EXPECT_FALSE(holder->isVisible());  // quick work shows no dialog
  // The work asks a question (its dialog stays open longer than half a second): the progress
  // does not come up over it, neither by itself nor on the next step.
  QDialog question(main.get());
  question.setModal(true);
  question.show();
  QTest::qWait(700);
  EXPECT_FALSE(holder->isVisible());
  progress(0.2, "b");
  EXPECT_FALSE(holder->isVisible());
  question.hide();  // answered: the long work shows its progress
  progress(0.3, "c");
  EXPECT_TRUE(holder->isVisible());
  EXPECT_EQ(holder->value(), 300);
}

namespace {

// "另存为" of a project window: the dialog offers the window's file under the filter entry of
// its extension; the window saves to the chosen name, and nothing on Cancel.
class SavedAsForm : public TestNetForm {
 public:
  using TestNetForm::TestNetForm;
  QString defaultFileExtname() const override { return QStringLiteral(".htr"); }
  void saveContentAs() override { saveProjectAs(*this, QStringLiteral("保存水准平差项目")); }
};

TEST_F(ShellTest, SaveAsOffersTheWindowsFileUnderItsFilter) {
  auto f = std::make_unique<SavedAsForm>(main.get(), kindLevel);
  f->savingName = dir.filePath(QStringLiteral("网.htr"));
  QString title, ext;
  int entry = -1;
  main->hooks().fileDialogHook = [&](const QString& t, const QString& proposal, const QString& e,
                                     bool, int* chosen) {
    title = t;
    dialogProposal = proposal;
    ext = e;
    entry = chosen ? *chosen : -1;
    return dialogFile;
  };
  dialogFile.clear();
  f->saveContentAs();
  EXPECT_EQ(title, QStringLiteral("保存水准平差项目"));
  EXPECT_EQ(dialogProposal, dir.filePath(QStringLiteral("网.htr")));
  EXPECT_EQ(ext, QStringLiteral(".htr"));
  ASSERT_GE(entry, 1);
  EXPECT_STREQ(projectFileFilter().at(static_cast<std::size_t>(entry - 1)).pattern, "*.htr");
  EXPECT_EQ(f->saves, 0);
  dialogFile = dir.filePath(QStringLiteral("另一个.htr"));
  f->saveContentAs();
  EXPECT_EQ(f->saves, 1);
  EXPECT_EQ(f->savingName, dialogFile);
}

}  // namespace
