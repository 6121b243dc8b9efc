// The GNSS network window offscreen: the chooser button, a baseline text opened into the
// baseline table, the run method showing and hiding its controls, the 3D and 2D runs filling
// the result grids, the settings piece of the project and the registry settings, the
// comparison run's confirmation and the session prompt of the baseline import.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QInputDialog>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QStyleOptionViewItem>
#include <QAbstractItemDelegate>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cmath>

#include "foundations/angles.h"
#include "foundations/numtext.h"
#include "foundations/text_file.h"
#include "geodesy/ellipsoid.h"
#include "gnss/gps_dm.h"
#include "gnss/gps_drawing.h"
#include "gnss/gps_settings.h"
#include "gnss/gps_vector.h"
#include "gnss/ui/gps_dialogs.h"
#include "gnss/ui/gps_coord_pages.h"
#include "gnss/ui/gps_form.h"
#include "graphics/cad_sink.h"
#include "graphics/ui/map_form.h"
#include "shell/module_kinds.h"
#include "shell/ui/chooser.h"
#include "shell/ui/main_form.h"
#include "shell/ui/table_grid.h"

using namespace kvt;
using kvt::gnss::TGPSmainForm;
using kvt::shell::TMainForm;

namespace {

std::string ss(const QString& s) { return s.toStdString(); }

// A triangle A-B-C whose baselines close exactly; A is the known geocentric point.
constexpr double kA[3] = {-2070921.0, 5125710.0, 3170373.0};
constexpr double kAB[3] = {1000.1234, -500.5678, 800.9012};
constexpr double kBC[3] = {-1300.3734, 1701.3178, -1401.4012};
const char* const kVctLines[] = {
    "A,B,1000.1234,-500.5678,800.9012,0.01,0.01,0.01,0,0,0,S1",
    "B,C,-1300.3734,1701.3178,-1401.4012,0.01,0.01,0.01,0,0,0,S1",
    "A,C,-300.25,1200.75,-600.5,0.01,0.01,0.01,0,0,0,S1",
};

class GpsFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ini = dir.filePath(QStringLiteral("kvt.ini"));
    makeMain();
  }
  void TearDown() override {
    main->close();
    main.reset();
  }
  void makeMain() {
    main = std::make_unique<TMainForm>(
        kvt::shell::TShellPaths{ini, dir.filePath(QStringLiteral("data"))});
    main->hooks().questionHook = [this](const QString& q) {
      questions << q;
      return static_cast<int>(answer);
    };
    main->hooks().messageHook = [](const QString&) {};
    main->setOfficeDir(dir.filePath(QStringLiteral("office")));
    main->hooks().documentOpener = [this](const QString& file) {
      opened << file;
      return true;
    };
    main->hooks().fileDialogHook = [this](const QString&, const QString&, const QString&, bool,
                                          int*) { return dialogFile; };
    main->registerModule(kvt::shell::kindGPS, [](TMainForm* m) { return new TGPSmainForm(m); });
    main->registerModule(kvt::shell::kindMap,
                         [](TMainForm* m) { return new kvt::graphics::TveyermapFrm(m); });
    main->resize(1280, 800);
    main->show();
  }
  TGPSmainForm* newWindow() {
    main->openItems(kvt::shell::kindGPS, {});
    auto* f = qobject_cast<TGPSmainForm*>(main->activeForm());
    if (f) QApplication::processEvents();
    return f;
  }
  TGPSmainForm* open(const QString& file) {
    main->openItemPrj(file);
    auto* f = qobject_cast<TGPSmainForm*>(main->activeForm());
    if (f) QApplication::processEvents();
    return f;
  }
  QString writeVct(const QString& name) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    for (const char* l : kVctLines) f.write(QByteArray(l) + "\n");
    return path;
  }
  // A window with the triangle and the known point A.
  TGPSmainForm* triangle() {
    TGPSmainForm* f = open(writeVct(QStringLiteral("tri.VCT")));
    if (!f) return nullptr;
    f->dm().loadTxtKnwnCoor(
        {"A," + fmtExact(kA[0]) + "," + fmtExact(kA[1]) + "," + fmtExact(kA[2])});
    return f;
  }
  void run(const QString& id) {
    const kvt::shell::TCommand* c = main->activeForm()->commandTable().find(id);
    ASSERT_NE(c, nullptr) << id.toStdString();
    c->handler();
    QApplication::processEvents();
  }
  QString pane() const { return main->runInfo()->toPlainText(); }
  static int rowOf(const Table& t, const char* field, const std::string& name) {
    for (int r = 0; r < t.rowCount(); ++r)
      if (trim(t.cellText(r, t.fieldIndex(field))) == name) return r;
    return -1;
  }
  static double cell(const Table& t, int row, const char* field) {
    return txtToFloat(t.cellText(row, t.fieldIndex(field)));
  }

  QTemporaryDir dir;
  QString ini;
  std::unique_ptr<TMainForm> main;
  QString dialogFile;
  QStringList questions, opened;
  TMainForm::Answer answer = TMainForm::answerNo;
};

}  // namespace

TEST_F(GpsFormTest, ChooserButtonIsEnabledAndOpensTheWindow) {
  main->showChooser();
  ASSERT_NE(main->chooser(), nullptr);
  EXPECT_TRUE(main->chooser()->kindButton(kvt::shell::kindGPS)->isEnabled());
  TGPSmainForm* f = newWindow();
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->windowTitle().contains(QStringLiteral("GPS网平差")))
      << f->windowTitle().toStdString();
  EXPECT_EQ(f->defaultFileExtname(), QStringLiteral(".GA"));
  // The page captions with their accelerators, in order.
  const QStringList pages{QStringLiteral("&k已知参数"), QStringLiteral("&v基线向量"),
                          QStringLiteral("&c坐标"), QStringLiteral("&m图表")};
  ASSERT_GE(f->pages()->count(), pages.size());
  for (int i = 0; i < pages.size(); ++i) EXPECT_EQ(f->pages()->tabText(i), pages[i]);
  // A new project holds the parameter records of a new project.
  EXPECT_GE(f->dm().paramRow(kParamPrecision), 0);
}

// Every button of the pages is made from one of the window's command rows: its caption and
// hint, and enabled while the row can act; a button and a menu item doing the same are one row.
TEST_F(GpsFormTest, PageButtonsAreMadeFromTheCommandRows) {
  TGPSmainForm* f = triangle();
  ASSERT_NE(f, nullptr);
  const kvt::shell::TCommandTable& rows = f->commandTable();
  for (QPushButton* b : f->pages()->findChildren<QPushButton*>()) {
    const kvt::shell::TCommand* row = rows.find(b->objectName());
    ASSERT_NE(row, nullptr) << ss(b->text()) << " " << ss(b->objectName());
    // The unit buttons of the geodetic table show the unit they turn to.
    if (!b->objectName().contains(QStringLiteral("unit"))) {
      EXPECT_EQ(b->text(), row->caption);
    }
    EXPECT_EQ(b->toolTip().left(row->hint.size()), row->hint) << ss(b->objectName());
  }
  for (const char* id : {"gps.draw", "gps.cadOut", "gps.saveAs"}) {
    EXPECT_NE(f->pages()->findChild<QPushButton*>(QString::fromUtf8(id)), nullptr) << id;
    EXPECT_EQ(rows.find(QString::fromUtf8(id))->menu, QStringLiteral("控制网")) << id;
  }
  // "删除" of the 2D baselines cannot act before a 2D run left some.
  auto* del2d = f->pages()->findChild<QPushButton*>(QStringLiteral("gps.vct2d.delete"));
  ASSERT_NE(del2d, nullptr);
  EXPECT_FALSE(del2d->isEnabled());
  // The 2D run takes its baselines from the 3D run.
  f->threeDButton()->click();
  run(QStringLiteral("gps.adjust"));
  f->twoDButton()->click();
  run(QStringLiteral("gps.adjust"));
  ASSERT_FALSE(f->dm().ado_vct2d.isEmpty());
  EXPECT_TRUE(del2d->isEnabled());
  const int before = f->dm().ado_vct2d.rowCount();
  f->dm().ado_vct2d.moveTo(0);
  del2d->click();
  EXPECT_LT(f->dm().ado_vct2d.rowCount(), before);
}

TEST_F(GpsFormTest, OpeningABaselineTextAppendsItsLines) {
  const QString file = writeVct(QStringLiteral("net.VCT"));
  TGPSmainForm* f = open(file);
  ASSERT_NE(f, nullptr);
  const Table& vct = f->dm().ADO_vct;
  ASSERT_EQ(vct.rowCount(), 3);
  EXPECT_EQ(trim(vct.cellText(0, vct.fieldIndex("this"))), "A");
  EXPECT_EQ(trim(vct.cellText(1, vct.fieldIndex("that"))), "C");
  EXPECT_DOUBLE_EQ(cell(vct, 0, "DX"), 1000.1234);
  EXPECT_EQ(trim(vct.cellText(2, vct.fieldIndex("sessn"))), "S1");
  // A text is no project: saving asks for a name.
  EXPECT_TRUE(f->savingName.isEmpty());
  // Opened once more into the same window, the lines are appended, numbered on.
  ASSERT_TRUE(f->openPrjFile(file));
  ASSERT_EQ(vct.rowCount(), 6);
  EXPECT_EQ(txtToInt(vct.cellText(5, vct.fieldIndex("num"))), 6);
  // The filters offer the points.
  EXPECT_GE(f->filterBox(0)->findText(QStringLiteral("B")), 0);
  f->filterVct(0, QStringLiteral("B"));
  EXPECT_EQ(vct.rowCount(), 2);
  f->filterVct(0, QStringLiteral("全部"));
  EXPECT_EQ(vct.rowCount(), 6);
}

TEST_F(GpsFormTest, OneClickOnAColumnTitleSortsOnceTheNextReverses) {
  TGPSmainForm* f = open(writeVct(QStringLiteral("net.VCT")));
  ASSERT_NE(f, nullptr);
  kvt::shell::TDBGrid* g = f->vctGrid();
  const Table& vct = f->dm().ADO_vct;
  int col = -1;
  for (int c = 0; c < g->tableModel()->columnCount(); ++c)
    if (g->tableModel()->fieldOfColumn(c) == vct.fieldIndex("that")) col = c;
  ASSERT_GE(col, 0);
  emit g->horizontalHeader()->sectionClicked(col);
  EXPECT_EQ(vct.sort(), "that ASC");
  emit g->horizontalHeader()->sectionClicked(col);
  EXPECT_EQ(vct.sort(), "that DESC");
}

TEST_F(GpsFormTest, MethodChoiceShowsItsControls) {
  TGPSmainForm* f = newWindow();
  ASSERT_NE(f, nullptr);
  struct Case {
    bool threeD, gauss, hModel, direct;
  };
  for (const Case c : {Case{false, false, true, true}, Case{true, true, false, false}}) {
    (c.threeD ? f->threeDButton() : f->twoDButton())->click();
    QApplication::processEvents();
    EXPECT_EQ(!f->toGaussBox()->isHidden(), c.gauss) << c.threeD;
    EXPECT_EQ(!f->hModelBox()->isHidden(), c.hModel) << c.threeD;
    EXPECT_EQ(!f->direct2DBox()->isHidden(), c.direct) << c.threeD;
    EXPECT_EQ(f->runOptions().threeD, c.threeD);
    // The drawing takes the grid of the run: Gauss after 3D, independent after 2D.
    EXPECT_EQ(f->coordDataBox()->currentIndex(), c.threeD ? 1 : 2);
    EXPECT_EQ(f->checkSettings().planeMode, !c.threeD);
  }
}

TEST_F(GpsFormTest, RunsFillTheResultGrids) {
  TGPSmainForm* f = triangle();
  ASSERT_NE(f, nullptr);
  // Before a run there is no network result to save.
  EXPECT_FALSE(
      main->activeForm()->commandTable().find(QStringLiteral("net.saveResult"))->enabled());
  f->threeDButton()->click();
  f->toGaussBox()->setChecked(true);
  run(QStringLiteral("gps.adjust"));
  // Closing baselines: the adjusted points are the known point plus the components.
  const Table& xyz = f->dm().ADO_XYZ;
  const int b = rowOf(xyz, "pntName", "B"), c = rowOf(xyz, "pntName", "C");
  ASSERT_GE(b, 0) << pane().toStdString();
  ASSERT_GE(c, 0);
  for (int k = 0; k < 3; ++k) {
    const char* axis[] = {"X", "Y", "Z"};
    EXPECT_NEAR(cell(xyz, b, axis[k]), kA[k] + kAB[k], 1e-6);
    EXPECT_NEAR(cell(xyz, c, axis[k]), kA[k] + kAB[k] + kBC[k], 1e-6);
  }
  EXPECT_GT(cell(xyz, b, "mx"), 0.0);
  // Carried to the grid, with the side statistics of the run's baselines.
  EXPECT_EQ(f->dm().ado_gxy.rowCount(), 3);
  EXPECT_EQ(f->dm().ADO_gDA.rowCount(), 3);
  EXPECT_FALSE(f->dm().ADO_gDA.cellText(0, f->dm().ADO_gDA.fieldIndex("dist")).empty());
  EXPECT_TRUE(pane().contains(QString::fromUtf8(kRun3DDone)));
  EXPECT_EQ(f->pages()->currentIndex(), 2);
  // Closing baselines have no blunders; the check reports only its own lines.
  f->checkBlunder();
  ASSERT_EQ(f->lastReport().size(), 1);
  EXPECT_TRUE(f->lastReport()[0].contains(QStringLiteral("没有发现粗差！")));
  EXPECT_TRUE(main->activeForm()->commandTable().find(QStringLiteral("net.saveResult"))->enabled());
  dialogFile = dir.filePath(QStringLiteral("net.dat"));
  run(QStringLiteral("net.saveResult"));
  EXPECT_TRUE(QFile::exists(dialogFile)) << f->lastReport().join('\n').toStdString();
  // The robust run through the network class ends with "name,X,Y,Z" per point.
  f->robustBox()->setChecked(true);
  f->robustAdjust();
  bool found = false;
  for (const QString& l : f->lastReport()) {
    const QStringList p = l.split(QLatin1Char(','));
    if (p.size() == 4 && p[0] == QStringLiteral("C")) {
      found = true;
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k + 1].toDouble(), kA[k] + kAB[k] + kBC[k], 1e-3);
    }
  }
  EXPECT_TRUE(found) << f->lastReport().join('\n').toStdString();
  EXPECT_TRUE(f->lastReport().join('\n').contains(QStringLiteral("多余观测分量之和Σr=")));
  // The two-dimensional run derived from the 3D data fills the independent grid.
  f->twoDButton()->click();
  run(QStringLiteral("proc.adjust"));
  EXPECT_EQ(f->dm().ADO_cxy.rowCount(), 3) << pane().toStdString();
  EXPECT_EQ(f->dm().ado_vct2d.rowCount(), 3);
  EXPECT_TRUE(pane().contains(QString::fromUtf8(kRun2DDone)));
  // Deleting a 2D baseline deletes its 3D twin too.
  Table& v2 = f->dm().ado_vct2d;
  ASSERT_TRUE(v2.moveTo(1));
  const std::string from = trim(v2.text("this")), to = trim(v2.text("that"));
  f->deleteVct2dCurrent();
  EXPECT_EQ(v2.rowCount(), 2);
  EXPECT_EQ(f->dm().ADO_vct.rowCount(), 2);
  EXPECT_FALSE(f->dm().QueryDxy(from, to, true, "S1").has_value());
}

TEST_F(GpsFormTest, RunsEndWithTheObservationStatisticsInThePaneAndTheirGrid) {
  TGPSmainForm* f = triangle();
  ASSERT_NE(f, nullptr);
  // Stopped in the progress dialog: the run says so and leaves no result.
  int told = 0;
  f->progressHook = [&told](double, const QString&) { return ++told < 2; };
  f->threeDButton()->click();
  f->toGaussBox()->setChecked(true);
  run(QStringLiteral("gps.adjust"));
  EXPECT_EQ(told, 2);
  EXPECT_TRUE(pane().contains(QString::fromUtf8(kRunCancelled))) << pane().toStdString();
  EXPECT_EQ(f->dm().ADO_XYZ.rowCount(), 0);
  EXPECT_EQ(f->runs().lastRun, 0);
  EXPECT_EQ(f->obsStats3dGrid()->table()->rowCount(), 0);
  // Let through: 3D, then 2D; each fills the grid of its page, Σr = f.
  f->progressHook = [](double, const QString&) { return true; };
  struct Case {
    bool threeD;
    const char* command;
    int rows;
  };
  for (const Case& c : {Case{true, "gps.adjust", 9}, Case{false, "proc.adjust", 6}}) {
    SCOPED_TRACE(c.command);
    (c.threeD ? f->threeDButton() : f->twoDButton())->click();
    run(QString::fromUtf8(c.command));
    ASSERT_EQ(f->runs().lastRun, c.threeD ? 3 : 2) << pane().toStdString();
    EXPECT_TRUE(f->lastReport().join('\n').contains(QStringLiteral("多余观测分量之和Σr=")))
        << f->lastReport().join('\n').toStdString();
    EXPECT_TRUE(pane().contains(QStringLiteral("多余观测分量之和Σr=")));
    const Table& t = *(c.threeD ? f->obsStats3dGrid() : f->obsStats2dGrid())->table();
    const Table& other = *(c.threeD ? f->obsStats2dGrid() : f->obsStats3dGrid())->table();
    EXPECT_EQ(other.rowCount(), 0);
    ASSERT_EQ(t.rowCount(), c.rows);
    double sumR = 0;
    for (int r = 0; r < t.rowCount(); ++r) sumR += cell(t, r, "r");
    EXPECT_GT(f->runs().redundancy, 0);
    EXPECT_NEAR(sumR, f->runs().redundancy, 0.0005 * c.rows);
    for (const char* field : {"r", "w", "tau", "mdb", "ext", "flag"})
      EXPECT_GE(t.fieldIndex(field), 0) << field;
    EXPECT_EQ(f->obsStats3dGrid()->editTriggers(), QAbstractItemView::NoEditTriggers);
  }
}

TEST_F(GpsFormTest, ComparisonRunAsksFirst) {
  TGPSmainForm* f = triangle();
  ASSERT_NE(f, nullptr);
  run(QStringLiteral("gps.adjust"));
  const Table& vct = f->dm().ADO_vct;
  answer = TMainForm::answerNo;
  EXPECT_EQ(f->compareWithFree(), -1);
  ASSERT_EQ(questions.size(), 1);
  EXPECT_EQ(questions[0], QString::fromUtf8(kCompareConfirm));
  EXPECT_EQ(vct.field("Vdx").caption(), "Vdx(mm)");
  answer = TMainForm::answerYes;
  // One known point: the constrained and the free runs agree.
  EXPECT_EQ(f->compareWithFree(), 0);
  EXPECT_EQ(vct.field("Vdx").caption(), "dVdx(mm)");
  EXPECT_TRUE(f->lastReport().join('\n').contains(QStringLiteral("没有超限!")))
      << f->lastReport().join('\n').toStdString();
}

TEST_F(GpsFormTest, SettingsPieceGoesWithTheProject) {
  TGPSmainForm* f = newWindow();
  ASSERT_NE(f, nullptr);
  f->syncBox()->setChecked(true);
  f->asyncBox()->setChecked(true);
  f->researchLoopsBox()->setChecked(true);
  f->loopCountBox()->setValue(4);
  f->syncKBox()->setText(QStringLiteral("5"));
  f->asyncKBox()->setText(QStringLiteral("2"));
  f->twoDButton()->click();
  f->robustBox()->setChecked(true);
  f->blunderTimesBox()->setText(QStringLiteral("2.5"));
  // A computed mean meridian with more digits than five decimals of d.mmss hold.
  const double meridian = dms2rad(113.5512345678);
  f->dm().centerLongitude = meridian;
  f->dm().gridHeight0 = 123.456;
  const QString file = dir.filePath(QStringLiteral("p.GA"));
  f->saveContent(file);
  ASSERT_TRUE(QFile::exists(file)) << f->lastReport().join('\n').toStdString();

  // Read back by the data module alone.
  TGPSDM dm;
  std::string message;
  ASSERT_TRUE(dm.openProject(file.toStdString(), message)) << message;
  ASSERT_EQ(dm.settingsText.size(), 9u);
  EXPECT_EQ(dm.settingsText[5], "1,1,4,5,2,1");
  EXPECT_EQ(dm.settingsText[1].substr(0, 6), "1,2.5,");

  // Another window with other settings takes the project's.
  TGPSmainForm* g = newWindow();
  ASSERT_NE(g, nullptr);
  g->loopCountBox()->setValue(3);
  g->researchLoopsBox()->setChecked(false);
  g->threeDButton()->click();
  g->robustBox()->setChecked(false);
  ASSERT_TRUE(g->openPrjFile(file));
  EXPECT_EQ(g->loopCountBox()->value(), 4);
  // The loop columns follow the four sides, the repeat columns "显示分量".
  const Table& clo = g->dm().ADO_closure;
  EXPECT_TRUE(clo.field("p4").visible);
  EXPECT_FALSE(clo.field("p5").visible);
  const Table& rpt = g->dm().ADO_rptLine;
  EXPECT_EQ(rpt.field("wx").visible, g->showBranchBox()->isChecked());
  EXPECT_TRUE(g->researchLoopsBox()->isChecked());
  EXPECT_TRUE(g->syncBox()->isChecked());
  EXPECT_TRUE(g->asyncBox()->isChecked());
  EXPECT_TRUE(g->twoDButton()->isChecked());
  EXPECT_TRUE(g->toGaussBox()->isHidden());
  EXPECT_TRUE(g->robustBox()->isChecked());
  EXPECT_EQ(g->blunderTimesBox()->text(), QStringLiteral("2.5"));
  // The projection state comes back whole: five decimals of d.mmss would move it by up to
  // 0.05″ (2.4e-7 rad).
  EXPECT_NEAR(g->dm().centerLongitude, meridian, 1e-13);
  EXPECT_DOUBLE_EQ(g->dm().gridHeight0, 123.456);
}

TEST_F(GpsFormTest, RegistrySettingsDefaultsAndErrors) {
  // First start: the key is missing, the defaults are written and no error is shown.
  TGPSmainForm* f = newWindow();
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(pane().contains(QString::fromUtf8(kvt::kGpsSettingsReadFailed)));
  {
    QSettings s(ini, QSettings::IniFormat);
    EXPECT_EQ(s.value(QStringLiteral("GPS/options/LoopCount")).toString(), QStringLiteral("3"));
    EXPECT_EQ(s.value(QStringLiteral("GPS/options/blunderTime")).toString(), QStringLiteral("1.9"));
    EXPECT_EQ(s.value(QStringLiteral("GPS/options/synchroLoopErrtime")).toString(),
              QStringLiteral("5"));
  }
  // Written on close, read by the next window.
  f->loopCountBox()->setValue(5);
  f->maxBlunderBox()->setText(QStringLiteral("2.5"));
  f->contentSaved = true;
  f->close();
  QApplication::processEvents();
  TGPSmainForm* g = newWindow();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->loopCountBox()->value(), 5);
  EXPECT_EQ(g->maxBlunderBox()->text(), QStringLiteral("2.5"));
  g->contentSaved = true;
  g->close();
  main->close();
  main.reset();
  // A value that is there but cannot be read: the message, the other values still read.
  {
    QSettings s(ini, QSettings::IniFormat);
    s.setValue(QStringLiteral("GPS/options/LoopCount"), QStringLiteral("abc"));
    s.setValue(QStringLiteral("GPS/options/asynchroLoopErrtime"), QStringLiteral("3"));
    s.setValue(QStringLiteral("GPS/options/lastCenterLongitude"), QStringLiteral("114.3"));
  }
  makeMain();
  TGPSmainForm* h = newWindow();
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(pane().contains(QString::fromUtf8(kvt::kGpsSettingsReadFailed)));
  EXPECT_EQ(h->loopCountBox()->value(), 3);
  EXPECT_EQ(h->asyncKBox()->text(), QStringLiteral("3"));
  EXPECT_EQ(h->maxBlunderBox()->text(), QStringLiteral("2.5"));
  // A new project takes the last central meridian.
  const Table& kp = h->dm().ADO_knwnpnt;
  EXPECT_DOUBLE_EQ(cell(kp, rowOf(kp, "descr", kParamGrid), "X"), 114.3);
}

TEST_F(GpsFormTest, ImportAsksForTheSessionOfAReport) {
  // An LGO report of one baseline with unit cofactors of one millionth and m0 = 2.
  const QString report = dir.filePath(QStringLiteral("day12345.asc"));
  {
    QFile f(report);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(
        "@+A -2070921.0000 5125710.0000 3170373.0000\n"
        "@-B 1000.1234 -500.5678 800.9012\n"
        "@= 2 0.000001 0 0 0.000001 0 0.000001\n");
  }
  TGPSmainForm* f = newWindow();
  ASSERT_NE(f, nullptr);
  QStringList prompts;
  f->sessionHook = [&](const std::string& prompt, const std::string& def) {
    prompts << QString::fromStdString(prompt + "|" + def);
    return std::string("D1");
  };
  f->progressHook = [](double, const QString&) { return true; };
  // LGO with sessions by file.
  for (QComboBox* c : f->findChildren<QComboBox*>())
    if (c->findText(QStringLiteral("LGO")) >= 0)
      c->setCurrentIndex(c->findText(QStringLiteral("LGO")));
  for (QCheckBox* c : f->findChildren<QCheckBox*>())
    if (c->text() == QStringLiteral("时段号自动按文件添加")) c->setChecked(true);
  for (QPlainTextEdit* e : f->findChildren<QPlainTextEdit*>())
    if (e->placeholderText() == QStringLiteral("基线报告文件，每行一个")) e->setPlainText(report);
  f->extractVectors();
  ASSERT_EQ(prompts.size(), 1);
  EXPECT_TRUE(prompts[0].startsWith(QStringLiteral("输入时段号:"))) << prompts[0].toStdString();
  EXPECT_TRUE(prompts[0].endsWith(QStringLiteral("|12345"))) << prompts[0].toStdString();
  const QStringList lines = f->extractResult()->toPlainText().split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 1);
  const QStringList fields = lines[0].split(',');
  ASSERT_GE(fields.size(), 12);
  EXPECT_EQ(fields[11], QStringLiteral("D1"));
  // cm*cm: cofactor 1e-6 × 2² × 10000 = 0.04 cm².
  EXPECT_NEAR(fields[5].toDouble(), 0.04, 1e-12);
  f->storeExtracted(false);
  ASSERT_EQ(f->dm().ADO_vct.rowCount(), 1);
  EXPECT_EQ(trim(f->dm().ADO_vct.cellText(0, f->dm().ADO_vct.fieldIndex("sessn"))), "D1");
}

// A baseline block that cannot be read is passed over with a warning: the pane names the file
// and line as kvtc does, the warning itself marked in Chinese.
TEST_F(GpsFormTest, ExtractionWarningsSpeakChineseInThePane) {
  TGPSmainForm* f = newWindow();
  ASSERT_NE(f, nullptr);
  f->progressHook = [](double, const QString&) { return true; };
  f->sessionHook = [](const std::string&, const std::string& def) { return def; };
  for (QComboBox* c : f->findChildren<QComboBox*>())
    if (c->findText(QStringLiteral("Pinnacle")) >= 0)
      c->setCurrentIndex(c->findText(QStringLiteral("Pinnacle")));
  const QString report = QStringLiteral(KVT_SOURCE_DIR "/tests/gnss/data/pinnacle_two.txt");
  for (QPlainTextEdit* e : f->findChildren<QPlainTextEdit*>())
    if (e->placeholderText() == QStringLiteral("基线报告文件，每行一个")) e->setPlainText(report);
  f->extractVectors();
  EXPECT_EQ(f->extractResult()->toPlainText().split('\n', Qt::SkipEmptyParts).size(), 3);
  EXPECT_TRUE(pane().contains(report + QStringLiteral(":39: 警告：基线块的数不能读出")))
      << pane().toStdString();
  EXPECT_FALSE(pane().contains(QStringLiteral("warning"))) << pane().toStdString();
}

TEST_F(GpsFormTest, NetworkGoesToTheScreenMapAndTheCadDrawing) {
  TGPSmainForm* f = triangle();
  ASSERT_NE(f, nullptr);
  // Before a run: the table is empty, the coordinates "of the run" are carried along the
  // baselines from the known point.
  EXPECT_TRUE(f->screenMapLines().isEmpty());
  f->tableCoordsBox()->setChecked(false);
  EXPECT_EQ(f->figure().points.size(), 3u);
  f->tableCoordsBox()->setChecked(true);
  run(QStringLiteral("gps.adjust"));
  ASSERT_EQ(f->dm().ado_gxy.rowCount(), 3);
  // The Gauss table: three point definitions, a symbol and a name per point (A known), and one
  // line per pair of baseline ends.
  const QStringList lines = f->screenMapLines();
  auto count = [&](const QString& kind) {
    int n = 0;
    for (const QString& l : lines)
      if (l.section(QLatin1Char(','), 0, 0).trimmed() == kind) ++n;
    return n;
  };
  EXPECT_EQ(count(QStringLiteral("PN")), 3) << lines.join('\n').toStdString();
  EXPECT_EQ(count(QStringLiteral("TN")), 3);
  EXPECT_EQ(count(QStringLiteral("BN")), 3);
  int known = 0;
  for (const QString& l : lines)
    if (l.startsWith(QStringLiteral("PN")) && l.contains(QStringLiteral(",T"))) ++known;
  EXPECT_EQ(known, 1);
  TGPSmainForm* window = f;
  run(QStringLiteral("gps.draw"));
  auto* map = qobject_cast<kvt::graphics::TveyermapFrm*>(main->activeForm());
  ASSERT_NE(map, nullptr);
  EXPECT_TRUE(map->windowTitle().startsWith(QString::fromUtf8(kGpsMapTitle)))
      << map->windowTitle().toStdString();
  // The project's coordinate system goes with it: WGS84, the mean meridian of the points.
  EXPECT_EQ(map->ellipsoidBox()->currentText(), QStringLiteral("WGS-84椭球"));
  const double meanL =
      dms2deg(txtToFloat(ss(map->meridianBox()->text())));  // the points lie near 112°
  EXPECT_NEAR(meanL, 112.0, 0.1);
  // The CAD drawing with the default options: layer "GNSS网形", names 50 high, circles of 8.
  main->mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(window->parentWidget()));
  auto sink = std::make_unique<TRecordingCadSink>();
  TRecordingCadSink* rec = sink.get();
  window->setCadSink(std::move(sink));
  const cadMapData d = window->cadData();
  EXPECT_EQ(d.newLayerName, "GNSS网形");
  EXPECT_EQ(d.nameSize, 50.0);
  EXPECT_EQ(d.pntsize, 8.0);
  EXPECT_EQ(d.lineType, 0);
  EXPECT_EQ(d.lineColor, 7);
  window->drawOutCadMap({});
  ASSERT_EQ(rec->shown.size(), 1u);
  int circles = 0, texts = 0, segments = 0;
  for (const TDxfEntity& e : rec->shown[0].drawing.entities) {
    EXPECT_EQ(e.layer, "GNSS网形");
    circles += e.kind == TDxfEntity::kArc;
    texts += e.kind == TDxfEntity::kText;
    segments += e.kind == TDxfEntity::kLine;
  }
  EXPECT_EQ(circles, 3);
  EXPECT_EQ(texts, 3);
  EXPECT_EQ(segments, 3);
}

// Without the CAD program the drawing is written beside the project (numbered past a drawing
// already there) and the pane says where, and how to choose a CAD program.
TEST_F(GpsFormTest, MissingCadProgramKeepsTheDrawingBesideTheProject) {
  TGPSmainForm* f = triangle();
  ASSERT_NE(f, nullptr);
  run(QStringLiteral("gps.adjust"));
  ASSERT_EQ(f->dm().ado_gxy.rowCount(), 3);
  const QString project = dir.filePath(QStringLiteral("net.GA"));
  f->saveContent(project);
  ASSERT_TRUE(QFile::exists(project)) << f->lastReport().join('\n').toStdString();
  writeFileAtomic(dir.filePath(QStringLiteral("net.dxf")).toStdString(), "0\nEOF\n");
  auto sink = std::make_unique<TDxfCadSink>("kvt-no-such-cad-program");
  sink->launcher = [](const std::string&, const std::vector<std::string>&, std::string& error) {
    error = "kvt-no-such-cad-program: No such file or directory";
    return false;
  };
  f->setCadSink(std::move(sink));
  f->drawOutCadMap({});
  const QString kept = dir.filePath(QStringLiteral("net-2.dxf"));
  EXPECT_TRUE(pane().contains(kept)) << pane().toStdString();
  EXPECT_TRUE(pane().contains(QStringLiteral("“设置”的“输出”页"))) << pane().toStdString();
  EXPECT_FALSE(pane().contains(QStringLiteral("AutoCAD"))) << pane().toStdString();
  const std::vector<std::string> dxf = readTextLines(kept.toStdString());
  ASSERT_FALSE(dxf.empty());
  EXPECT_EQ(dxf.back(), "EOF");
  EXPECT_EQ(readTextLines(dir.filePath(QStringLiteral("net.dxf")).toStdString()),
            (std::vector<std::string>{"0", "EOF"}));
}

TEST_F(GpsFormTest, ChecksFillTheirGridsAndExplainTheCells) {
  TGPSmainForm* f = triangle();
  ASSERT_NE(f, nullptr);
  // A second session of A-B, 1 mm off in every component.
  f->openTxtFile({QStringLiteral("A,B,1000.1244,-500.5668,800.9002,0.01,0.01,0.01,0,0,0,S2")});
  run(QStringLiteral("proc.pairs"));
  const Table& rpt = f->dm().ADO_rptLine;
  ASSERT_EQ(rpt.rowCount(), 1);
  EXPECT_EQ(trim(rpt.cellText(0, rpt.fieldIndex("p1"))), "A");
  const Table& detail = f->dm().ADO_rptDetail;
  ASSERT_EQ(detail.rowCount(), 3);
  run(QStringLiteral("proc.loopClosure"));
  const Table& clo = f->dm().ADO_closure;
  ASSERT_EQ(clo.rowCount(), 1);
  const Table& cd = f->dm().ADO_cloDetail;
  ASSERT_EQ(cd.rowCount(), 3);  // the header and the combinations S1-S1-S1, S2-S1-S1
  int async = -1, header = -1;
  for (int r = 0; r < cd.rowCount(); ++r) {
    if (cd.cellText(r, cd.fieldIndex("LoopType")) == "异步环") async = r;
    if (cd.cellText(r, cd.fieldIndex("num")) == "0") header = r;
  }
  ASSERT_GE(async, 0);
  ASSERT_GE(header, 0);
  // The asynchronous loop closes by the 1 mm of the second session in each component.
  EXPECT_NEAR(std::abs(cell(cd, async, "wx")), 1.0, 1e-6);
  EXPECT_NEAR(std::abs(cell(cd, async, "ws")), std::sqrt(3.0), 1e-6);

  // Cell hints: table of (grid, row, field, hint).
  struct Case {
    kvt::shell::TDBGrid* grid;
    int row;
    const char* field;
    const char* hint;
  };
  const Table& kp = f->dm().ADO_knwnpnt;
  int detailHeader = -1;
  for (int r = 0; r < detail.rowCount(); ++r)
    if (trim(detail.cellText(r, detail.fieldIndex("p1"))) == "A") detailHeader = r;
  ASSERT_GE(detailHeader, 0);
  const Case cases[] = {
      {f->paramGrid(), rowOf(kp, "descr", kParamPrecision), "pName", "|GPS网精度等级"},
      {f->paramGrid(), rowOf(kp, "descr", kParamGrid), "Y", "|投影面大地高(m)"},
      {f->rptDetailGrid(), detailHeader, "dy", "|分量较差限差(mm)"},
      {f->rptDetailGrid(), detailHeader, "S", "|弦长较差限差(mm)"},
      {f->rptDetailGrid(), detailHeader == 0 ? 1 : 0, "p2", "|时段"},
      {f->cloDetailGrid(), header, "tor", "|有'x'时表示有坐标增量超限，有'X'时表示环长闭合差超限"},
      {f->cloDetailGrid(), header, "ws", "|异步环弦长闭合差限差(mm)"},
  };
  for (const Case& c : cases) {
    ASSERT_GE(c.row, 0) << c.hint;
    const int col = c.grid->tableModel()->columnOfField(c.grid->table()->fieldIndex(c.field));
    ASSERT_GE(col, 0) << c.field;
    emit c.grid->clicked(c.grid->model()->index(c.row, col));
    EXPECT_EQ(f->hintLabel()->text().toStdString(), c.hint);
  }
  // The name column of the grade record offers the grades, of a fixed point the points.
  struct Pick {
    const char* descr;
    const char* first;
  };
  for (const Pick& p :
       {Pick{kParamPrecision, "国家B级"}, Pick{kParamEllipse, "WGS84"}, Pick{kFixed3D, "A"}}) {
    const int row = rowOf(kp, "descr", p.descr);
    const int col = f->paramGrid()->tableModel()->columnOfField(kp.fieldIndex("pName"));
    QStyleOptionViewItem option;
    std::unique_ptr<QWidget> editor(f->paramGrid()->itemDelegate()->createEditor(
        f->paramGrid()->viewport(), option, f->paramGrid()->model()->index(row, col)));
    auto* box = qobject_cast<QComboBox*>(editor.get());
    ASSERT_NE(box, nullptr) << p.descr;
    EXPECT_EQ(box->itemText(0).toStdString(), p.first);
  }
  // A session cell of the asynchronous combination shows that side's baseline in its session.
  const int s1 = f->cloDetailGrid()->tableModel()->columnOfField(cd.fieldIndex("s1"));
  emit f->cloDetailGrid()->clicked(f->cloDetailGrid()->model()->index(async, s1));
  EXPECT_TRUE(f->sideVectorLabel()->text().contains(QStringLiteral("1000.1244")))
      << f->sideVectorLabel()->text().toStdString();
}

TEST_F(GpsFormTest, GradeAndDamagedProject) {
  TGPSmainForm* f = newWindow();
  ASSERT_NE(f, nullptr);
  // The project's "铁路三等" shows as "三等"; choosing "四等" writes 6 mm + 4 ppm.
  EXPECT_EQ(f->gradeBox()->currentIndex(), 3);
  f->chooseGrade(4);
  const Table& kp = f->dm().ADO_knwnpnt;
  const int r = rowOf(kp, "descr", kParamPrecision);
  ASSERT_GE(r, 0);
  EXPECT_EQ(cell(kp, r, "X"), 6.0);
  EXPECT_EQ(cell(kp, r, "Y"), 4.0);
  // A name typed in the grid sets the values of that railway grade or ellipsoid.
  struct Typed {
    const char* descr;
    const char* name;
    double x, y;
  };
  for (const Typed& t :
       {Typed{kParamPrecision, "铁路五等", 10, 5}, Typed{kParamEllipse, "BJ54", 6378245, 298.3}}) {
    const int row = rowOf(kp, "descr", t.descr);
    const int col = f->paramGrid()->tableModel()->columnOfField(kp.fieldIndex("pName"));
    ASSERT_TRUE(f->paramGrid()->model()->setData(f->paramGrid()->model()->index(row, col),
                                                 QString::fromUtf8(t.name), Qt::EditRole));
    EXPECT_DOUBLE_EQ(cell(kp, row, "X"), t.x) << t.name;
    EXPECT_DOUBLE_EQ(cell(kp, row, "Y"), t.y) << t.name;
  }
  f->chooseGrade(4);
  // A damaged project leaves the window as it was and says so in red.
  const QString bad = dir.filePath(QStringLiteral("bad.GA"));
  {
    QFile file(bad);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a project");
  }
  f->openTxtFile({QString::fromUtf8(kVctLines[0])});
  EXPECT_FALSE(f->openPrjFile(bad));
  EXPECT_TRUE(pane().contains(QString::fromUtf8(kGpsOpenFailed))) << pane().toStdString();
  EXPECT_EQ(f->dm().ADO_vct.rowCount(), 1);
  EXPECT_EQ(cell(kp, r, "X"), 6.0);
}

// The grade box and the run read one precision record. A new project is "铁路三等" with the
// grade's own 5 mm + 3 ppm; a stored record whose numbers are not its grade's (the 5 mm + 1 ppm
// of older projects) is read as stored and the box shows "自定义" with its numbers.
TEST_F(GpsFormTest, GradeBoxShowsThePrecisionRecordTheRunUses) {
  TGPSmainForm* f = newWindow();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->gradeBox()->currentIndex(), 3);
  EXPECT_TRUE(f->gradeBox()->currentText().startsWith(QStringLiteral("三等：5mm+3ppm")));
  EXPECT_EQ(f->dm().netPrecision().a, 5.0);
  EXPECT_EQ(f->dm().netPrecision().b, 3.0);
  struct Case {
    const char* name;
    double a, b;
    int index;
    const char* text;  // the start of the box's text
  };
  const Case cases[] = {
      {"铁路三等", 5, 1, kCustomGradeIndex, "自定义：5mm+1ppm"},
      {"铁路三等", 5, 3, 3, "三等：5mm+3ppm"},
      {"四等", 6, 4, 4, "四等：6mm+4ppm"},
      {"铁路一等", 5, 2, kCustomGradeIndex, "自定义：5mm+2ppm"},
      {"自定义等级", 3, 2, kCustomGradeIndex, "自定义：3mm+2ppm"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const QString file = dir.filePath(QStringLiteral("grade%1.GA").arg(++n));
    // A project stored with this record (written without the window).
    TGPSDM stored;
    Table& kp = stored.ADO_knwnpnt;
    const int r = stored.paramRow(kParamPrecision);
    ASSERT_GE(r, 0);
    kp.setStoredValue(r, kp.fieldIndex("pName"), std::string(c.name));
    kp.setStoredValue(r, kp.fieldIndex("X"), c.a);
    kp.setStoredValue(r, kp.fieldIndex("Y"), c.b);
    stored.saveProject(file.toStdString());
    ASSERT_TRUE(f->openPrjFile(file)) << c.name;
    EXPECT_EQ(f->gradeBox()->currentIndex(), c.index) << c.name << " " << c.b;
    EXPECT_TRUE(f->gradeBox()->currentText().startsWith(QString::fromUtf8(c.text)))
        << c.name << ": " << f->gradeBox()->currentText().toStdString();
    // The run reads the same record.
    EXPECT_EQ(f->dm().netPrecision().a, c.a) << c.name;
    EXPECT_EQ(f->dm().netPrecision().b, c.b) << c.name;
  }
}

TEST_F(GpsFormTest, OneKeyUpdateRunsTheChecksAndTheAdjustment) {
  TGPSmainForm* f = triangle();
  ASSERT_NE(f, nullptr);
  const QString report = dir.filePath(QStringLiteral("ab.asc"));
  {
    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        "@+A -2070921.0000 5125710.0000 3170373.0000\n"
        "@-B 1000.1254 -500.5678 800.9012\n"
        "@= 1 0.000001 0 0 0.000001 0 0.000001\n");
  }
  f->sessionHook = [](const std::string&, const std::string&) { return std::string("S1"); };
  f->progressHook = [](double, const QString&) { return true; };
  f->reportKindBox()->setCurrentIndex(f->reportKindBox()->findText(QStringLiteral("LGO")));
  for (QCheckBox* c : f->findChildren<QCheckBox*>())
    if (c->text() == QStringLiteral("时段号自动按文件添加")) c->setChecked(true);
  f->reportFilesBox()->setPlainText(report);
  EXPECT_EQ(f->oneKeyUpdate(), 1);
  const Table& vct = f->dm().ADO_vct;
  const auto ab = f->dm().QueryDxy("A", "B", true, "S1");
  ASSERT_TRUE(ab.has_value());
  EXPECT_DOUBLE_EQ(ab->x, 1000.1254);
  // The checks and the run followed: the loop misclosure is the 2 mm in x, spread by the run.
  EXPECT_EQ(f->dm().ADO_closure.rowCount(), 1);
  EXPECT_EQ(f->dm().ADO_XYZ.rowCount(), 3);
  EXPECT_GT(std::abs(cell(vct, 0, "Vdx")), 0.1);
}

TEST_F(GpsFormTest, ProjectTextAndDetailExports) {
  TGPSmainForm* f = triangle();
  ASSERT_NE(f, nullptr);
  f->openTxtFile({QStringLiteral("A,B,1000.1244,-500.5668,800.9002,0.01,0.01,0.01,0,0,0,S2")});
  // "导出项目" to the clipboard, "导入项目" into another window: the same tables.
  dialogFile.clear();
  f->exportProjectText();
  const QStringList text = QApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
  TGPSmainForm* g = newWindow();
  ASSERT_NE(g, nullptr);
  ASSERT_TRUE(g->importProjectText(text)) << g->lastReport().join('\n').toStdString();
  for (auto table : {&TGPSDM::ADO_knwnpnt, &TGPSDM::ADO_vct}) {
    const Table& a = f->dm().*table;
    const Table& b = g->dm().*table;
    ASSERT_EQ(a.rowCount(), b.rowCount()) << a.name();
    for (int r = 0; r < a.rowCount(); ++r)
      for (const char* field : {"pName", "this", "DX", "Dzz", "sessn", "X"}) {
        if (!a.hasField(field)) continue;
        EXPECT_EQ(a.cellText(r, a.fieldIndex(field)), b.cellText(r, b.fieldIndex(field)))
            << a.name() << " " << r << " " << field;
      }
  }
  // A text with a bad number replaces nothing.
  EXPECT_FALSE(g->importProjectText({QStringLiteral("A,B,x,1,1,1,1,1,1,1,1,S1,3")}));
  EXPECT_EQ(g->dm().ADO_vct.rowCount(), 4);

  // The details of every repeat group and loop go to a new workbook or document.
  main->mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(f->parentWidget()));
  EXPECT_TRUE(f->exportDetails(false, true).isEmpty());  // no check run yet
  f->chkPairs();
  f->chkLoopClosure();
  for (const bool loops : {false, true})
    for (const bool excel : {true, false}) {
      const QString file = f->exportDetails(loops, excel);
      ASSERT_FALSE(file.isEmpty()) << loops << excel;
      EXPECT_TRUE(QFile::exists(file));
      EXPECT_EQ(opened.last(), file);
      EXPECT_EQ(f->lastReport(), QStringList{QStringLiteral("已保存，正在打开：") + file});
    }
  // Without a program to open it, the file is named in red, as every window does.
  main->hooks().documentOpener = [](const QString&) { return false; };
  const QString kept = f->exportDetails(true, false);
  ASSERT_FALSE(kept.isEmpty());
  EXPECT_EQ(f->lastReport(),
            QStringList{QStringLiteral("已保存到 %1，但没有能打开它的程序").arg(kept)});
}

TEST(GpsDialogs, SessionPromptKeepsTheDefaultUnlessAnswered) {
  struct Case {
    const char* typed;  // nullptr: cancelled
    const char* expected;
  };
  for (const Case c : {Case{"D7", "D7"}, Case{"  ", "12345"}, Case{nullptr, "12345"}}) {
    QString prompt;
    QTimer::singleShot(0, [&] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* d = qobject_cast<QInputDialog*>(w);
        if (!d || !d->isVisible()) continue;
        prompt = d->labelText();
        EXPECT_EQ(d->textValue(), QStringLiteral("12345"));
        if (c.typed) {
          d->setTextValue(QString::fromUtf8(c.typed));
          d->accept();
        } else {
          d->reject();
        }
      }
    });
    EXPECT_EQ(kvt::gnss::askSessionDialog(nullptr, "输入时段号:day12345.asc", "12345"), c.expected);
    EXPECT_EQ(prompt, QStringLiteral("输入时段号:day12345.asc"));
  }
}

TEST_F(GpsFormTest, LatitudeLongitudeNetworkFillsTheGeodeticTable) {
  TGPSmainForm* f = newWindow();
  ASSERT_NE(f, nullptr);
  TGPSDM& dm = f->dm();
  dm.loadTxtKnwnCoor({"A," + fmtExact(kA[0]) + "," + fmtExact(kA[1]) + "," + fmtExact(kA[2])});
  EXPECT_FALSE(f->blAdjust());  // no reduced baseline yet
  dm.readProjection(false);
  const TEllipse e = dm.projectEllipse();
  // The triangle reduced to latitude and longitude differences (d.mmss) with 1 mm a component.
  const coor_3 xyz[3] = {
      {kA[0], kA[1], kA[2]},
      {kA[0] + kAB[0], kA[1] + kAB[1], kA[2] + kAB[2]},
      {kA[0] + kAB[0] + kBC[0], kA[1] + kAB[1] + kBC[1], kA[2] + kAB[2] + kBC[2]}};
  coor_3 blh[3];
  for (int i = 0; i < 3; ++i) blh[i] = e.XYZ2BLH(xyz[i]);
  const char* names[] = {"A", "B", "C"};
  const double var = std::pow(1e-3 / 6.4e6, 2) / 1e-4;  // rad² × 10⁻⁴
  for (const auto& [s, t] : {std::pair{0, 1}, std::pair{1, 2}, std::pair{0, 2}})
    dm.ADO_BLHvct.appendStoredRow(
        {static_cast<std::int64_t>(dm.ADO_BLHvct.storedRowCount() + 1), std::string(names[s]),
         std::string(names[t]), rad2dms(blh[t].x - blh[s].x), rad2dms(blh[t].y - blh[s].y),
         blh[t].z - blh[s].z, var, var, var, 0.0, 0.0, 0.0, std::string("S1")});
  ASSERT_TRUE(f->blAdjust()) << f->lastReport().join('\n').toStdString();
  // Within 5e-9° (0.5 mm on the ground) of the positions the differences were made from.
  const Table& t = dm.ADO_BLH;
  for (int i = 0; i < 3; ++i) {
    const int r = rowOf(t, "pntName", names[i]);
    ASSERT_GE(r, 0) << names[i];
    EXPECT_NEAR(dms2deg(cell(t, r, "B")), blh[i].x * 180 / M_PI, 5e-9) << names[i];
    EXPECT_NEAR(dms2deg(cell(t, r, "L")), blh[i].y * 180 / M_PI, 5e-9) << names[i];
  }
}

// "变形分析" on the re-survey page: the two campaigns' files chosen into their boxes, the
// analysis into the grid and the pane, the report into Word, and "绘图" sending the vectors and
// ellipses to the map window with the drawing's extent and the scale stated on it.
TEST_F(GpsFormTest, DeformationAnalysisOnTheResurveyPage) {
  TGPSmainForm* f = newWindow();
  ASSERT_NE(f, nullptr);
  // The group sits on the re-survey page, its buttons made from the window's rows.
  QWidget* comparePage = f->coordPages()->tabs()->widget(3);
  for (const char* id : {"gps.deform.earlier", "gps.deform.later", "gps.deform.run",
                         "gps.deform.output", "gps.deform.draw"})
    EXPECT_NE(comparePage->findChild<QPushButton*>(QString::fromUtf8(id)), nullptr) << id;
  const QString ex = QStringLiteral(KVT_SOURCE_DIR "/examples/deform/");
  QString chosen = ex + QStringLiteral("campaign2015.bin");
  f->openFilesHook = [&chosen](const QString&) {
    return chosen.isEmpty() ? QStringList{} : QStringList{chosen};
  };
  run(QStringLiteral("gps.deform.earlier"));
  EXPECT_EQ(f->deformFileBox(0)->text(), ex + QStringLiteral("campaign2015.bin"));
  chosen.clear();  // a cancelled choice keeps the box
  run(QStringLiteral("gps.deform.earlier"));
  EXPECT_EQ(f->deformFileBox(0)->text(), ex + QStringLiteral("campaign2015.bin"));
  // Nothing to put out or draw before an analysis.
  EXPECT_FALSE(f->outputDeformation());
  EXPECT_TRUE(f->drawDeformation().isEmpty());
  EXPECT_TRUE(pane().contains(QStringLiteral("没有变形分析结果可绘图")));
  f->deformFileBox(1)->setText(ex + QStringLiteral("campaign2019.bin"));
  run(QStringLiteral("gps.deform.run"));
  EXPECT_TRUE(pane().contains(QStringLiteral("移动的点：P3"))) << pane().toStdString();
  const Table& t = f->dm().ADO_deform;
  ASSERT_EQ(t.rowCount(), 8);
  const int p3 = rowOf(t, "pntname", "P3");
  ASSERT_GE(p3, 0);
  EXPECT_EQ(t.cellText(p3, t.fieldIndex("state")), "移动");
  // The grid shows the millimetres with 2 decimals and the coordinates with 4 (1.5 and 3378500
  // stood beside 1.57 and 3378400.0016).
  const auto decimals = f->columnDecimals(t);
  ASSERT_TRUE(decimals);
  EXPECT_EQ(decimals("F"), 2);
  EXPECT_EQ(decimals("x"), 4);
  EXPECT_EQ(decimals("T"), 4);
  // "输出": the report into a Word document, which the desktop is asked to open; the pane
  // says so in the plane window's words. Without a program to open it, the file is named in red.
  run(QStringLiteral("gps.deform.output"));
  ASSERT_EQ(opened.size(), 1);
  EXPECT_TRUE(opened[0].endsWith(QStringLiteral(".docx")));
  EXPECT_TRUE(QFile::exists(opened[0]));
  EXPECT_EQ(f->lastReport(),
            QStringList{QStringLiteral("变形分析结果已输出到Word，正在打开：") + opened[0]});
  main->hooks().documentOpener = [](const QString&) { return false; };
  EXPECT_TRUE(f->outputDeformation());
  ASSERT_EQ(f->lastReport().size(), 1);
  EXPECT_TRUE(f->lastReport()[0].startsWith(QStringLiteral("变形分析结果已保存到 ")));
  EXPECT_TRUE(f->lastReport()[0].endsWith(QStringLiteral("，但没有能打开它的程序")));
  // "绘图": the map window gets the drawing; P3's vector runs from the point to the point plus
  // the scaled displacement, in red, and the scale is stated.
  run(QStringLiteral("gps.deform.draw"));
  auto* map = qobject_cast<kvt::graphics::TveyermapFrm*>(main->activeForm());
  ASSERT_NE(map, nullptr);
  EXPECT_TRUE(map->windowTitle().startsWith(QStringLiteral("变形图："))) << ss(map->windowTitle());
  const std::vector<std::string>& lines = map->map().drawCmdTxts;
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].rfind("MAXVALUVES,", 0), 0u);
  const double x = cell(t, p3, "x"), y = cell(t, p3, "y");
  double scale = 0;
  bool stated = false, vector = false;
  for (const std::string& l : lines)
    if (const auto at = l.find("放大"); at != std::string::npos && l.rfind("T,", 0) == 0) {
      stated = true;
      scale = txtToFloat(l.substr(at + 6, l.find("倍") - at - 6));
    }
  ASSERT_TRUE(stated);
  ASSERT_GT(scale, 0.0);
  const std::string start = "B," + fmtNum(1, 4, x) + "," + fmtNum(1, 4, y) + ",";
  for (const std::string& l : lines)
    if (l.rfind(start, 0) == 0) {
      const QStringList v = QString::fromStdString(l).split(QLatin1Char(','));
      ASSERT_EQ(v.size(), 6);
      EXPECT_NEAR(v[3].toDouble(), x + scale * cell(t, p3, "dx") / 1000.0, 1e-3);
      EXPECT_NEAR(v[4].toDouble(), y + scale * cell(t, p3, "dy") / 1000.0, 1e-3);
      EXPECT_EQ(v[5], QStringLiteral("255"));
      vector = true;
    }
  EXPECT_TRUE(vector);
  // The extent of the map is the one the drawing states.
  EXPECT_NEAR(map->map().lt.y,
              txtToFloat(QString::fromStdString(lines[0]).section(',', 1, 1).toStdString()), 1e-3);
  // A level outside (0, 1) is refused and the table kept; a missing file is named and the
  // table emptied.
  f = qobject_cast<TGPSmainForm*>(main->moduleForms().front());
  ASSERT_NE(f, nullptr);
  main->mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(f->parentWidget()));
  f->deformAlphaBox()->setText(QStringLiteral("1.5"));
  run(QStringLiteral("gps.deform.run"));
  EXPECT_TRUE(pane().endsWith(QStringLiteral("显著性水平α应在0与1之间"))) << pane().toStdString();
  EXPECT_EQ(t.rowCount(), 8);
  f->deformAlphaBox()->setText(QStringLiteral("0.01"));
  f->deformFileBox(1)->setText(ex + QStringLiteral("not_there.bin"));
  run(QStringLiteral("gps.deform.run"));
  EXPECT_TRUE(pane().contains(QStringLiteral("not_there.bin")));
  EXPECT_EQ(t.rowCount(), 0);
  EXPECT_FALSE(f->outputDeformation());
}

// The page "天线高度": the height list and the instrument library loaded from files into their
// boxes ("单击选择天线高度数据文件", "单击选择仪器库文件"), an emptied box refilled with its
// template, and "修改向量天线高度" lowering the extracted lines by the antenna heights
// √(s² − offR²) − offH — asked first when the lines were corrected already.
TEST_F(GpsFormTest, AntennaPageLoadsItsFilesAndCorrectsTheExtractedLines) {
  TGPSmainForm* f = newWindow();
  ASSERT_NE(f, nullptr);
  QWidget* page = nullptr;
  for (int i = 0; i < f->vectorPages()->count(); ++i)
    if (f->vectorPages()->tabText(i) == QStringLiteral("天线高度"))
      page = f->vectorPages()->widget(i);
  ASSERT_NE(page, nullptr);
  for (const char* id : {"gps.antenna.heightsFile", "gps.antenna.libFile", "gps.antenna.apply"})
    EXPECT_NE(page->findChild<QPushButton*>(QString::fromUtf8(id)), nullptr) << id;
  EXPECT_EQ(page->findChild<QPushButton*>(QStringLiteral("gps.antenna.apply"))->text(),
            QStringLiteral("修改向量天线高度"));
  auto write = [this](const char* name, const QByteArray& text) {
    const QString p = dir.filePath(QString::fromUtf8(name));
    QFile file(p);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return p;
  };
  const QString heights = write("heights.txt", "S1\nJD01 1.5 R1\nJD02 1.2 R1\n");
  // The library in GBK, as older files are: 仪器号 天线名称 …
  const QString lib =
      write("lib.txt", QByteArray("\xd2\xc7\xc6\xf7\xba\xc5 ANT 0 0\n") + "R1 ANT 0.1 0.05\n");
  QString chosen;
  f->openFilesHook = [&chosen](const QString&) {
    return chosen.isEmpty() ? QStringList{} : QStringList{chosen};
  };
  chosen = heights;
  run(QStringLiteral("gps.antenna.heightsFile"));
  EXPECT_EQ(f->antennaHeightsBox()->toPlainText(), QStringLiteral("S1\nJD01 1.5 R1\nJD02 1.2 R1"));
  chosen = lib;
  run(QStringLiteral("gps.antenna.libFile"));
  EXPECT_TRUE(f->antennaLibraryBox()->toPlainText().startsWith(QStringLiteral("仪器号 ANT")))
      << ss(f->antennaLibraryBox()->toPlainText());
  // A file that cannot be read is named and the box keeps what it held.
  chosen = dir.filePath(QStringLiteral("no_such_lib.txt"));
  run(QStringLiteral("gps.antenna.libFile"));
  EXPECT_TRUE(pane().contains(chosen)) << pane().toStdString();
  EXPECT_TRUE(f->antennaLibraryBox()->toPlainText().contains(QStringLiteral("R1 ANT 0.1 0.05")));

  f->extractResult()->setPlainText(
      QStringLiteral("JD01,JD02,-1234.5678,2345.6789,345.6789,0.000004,0.000009,0.000016,0.0000006,"
                     "-0.0000016,0.000006,S1,3,30.301234567,114.203012345,45.1234"));
  run(QStringLiteral("gps.antenna.apply"));
  EXPECT_TRUE(pane().contains(QStringLiteral("计入天线高度，已修改提取的向量！")));
  const QStringList fields = f->extractResult()->toPlainText().split(QLatin1Char(','));
  ASSERT_EQ(fields.size(), 16);
  // The start is lowered by its antenna height: √(1.5² − 0.1²) − 0.05.
  EXPECT_NEAR(fields[15].toDouble(), 45.1234 - (std::sqrt(2.25 - 0.01) - 0.05), 1e-4);
  // Again on the corrected lines: asked first; "否" leaves them as they are.
  const QString once = f->extractResult()->toPlainText();
  questions.clear();
  answer = TMainForm::answerNo;
  run(QStringLiteral("gps.antenna.apply"));
  ASSERT_EQ(questions.size(), 1);
  EXPECT_EQ(f->extractResult()->toPlainText(), once);

  // A height line whose slant does not read is named by its box and line, and its point then
  // counts as one without a height.
  f->extractResult()->setPlainText(
      QStringLiteral("JD01,JD02,-1234.5678,2345.6789,345.6789,0.000004,0.000009,0.000016,0.0000006,"
                     "-0.0000016,0.000006,S1,3,30.301234567,114.203012345,45.1234"));
  f->antennaHeightsBox()->setPlainText(QStringLiteral("S1\nJD01 1.5 R1\nJD02 1,2 R1"));
  run(QStringLiteral("gps.antenna.apply"));
  EXPECT_TRUE(pane().contains(QStringLiteral("天线高度:3: ")) &&
              pane().contains(QStringLiteral("“JD02 1,2 R1”的天线斜高不是数，已跳过")))
      << pane().toStdString();
  EXPECT_TRUE(pane().endsWith(QStringLiteral("\nS1,JD01,JD02"))) << pane().toStdString();

  // A box emptied by the user gets its template back.
  f->antennaLibraryBox()->clear();
  QApplication::processEvents();
  EXPECT_EQ(f->antennaLibraryBox()->toPlainText(),
            QString::fromStdString(antLibTemplate()[0] + "\n" + antLibTemplate()[1]));
}
