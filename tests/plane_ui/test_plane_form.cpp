// The plane network window offscreen: the chooser, the editor and its aids, "=>" with the
// filters, the station tree, the grade and ellipsoid presets, the adjustment through the
// shell's command with its report and grids, the project saved and opened again, a damaged
// project, the network result file refused without a run, the screen map and the CAD drawing,
// and the settings under "XY/options".
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QGroupBox>
#include <sys/wait.h>

#include <array>
#include <map>
#include <cstdlib>
#include <cmath>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCursor>
#include <QDir>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRadioButton>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "../office/handover_check.h"
#include "deform/deform_drawing.h"
#include "foundations/angles.h"
#include "foundations/geometry.h"
#include "foundations/numtext.h"
#include "foundations/text_file.h"
#include "graphics/cad_sink.h"
#include "graphics/screen_map.h"
#include "graphics/ui/map_form.h"
#include "plane/ui/plane_form.h"
#include "shell/module_kinds.h"
#include "shell/ui/chooser.h"
#include "shell/ui/main_form.h"
#include "shell/ui/table_grid.h"

using namespace kvt;
using kvt::plane::Tpmainform;
using kvt::shell::TMainForm;

namespace {
std::string lastReportText(const Tpmainform* f) { return f->lastReport().join('\n').toStdString(); }
}  // namespace

namespace {

class PlaneFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    main = std::make_unique<TMainForm>(kvt::shell::TShellPaths{
        dir.filePath(QStringLiteral("kvt.ini")), dir.filePath(QStringLiteral("data"))});
    main->hooks().questionHook = [this](const QString& q) {
      questions << q;
      return static_cast<int>(TMainForm::answerNo);
    };
    main->hooks().messageHook = [this](const QString& m) { messages << m; };
    main->hooks().fileDialogHook = [this](const QString&, const QString& proposal, const QString&,
                                          bool, int*) {
      dialogProposal = proposal;
      return dialogFile;
    };
    main->setOfficeDir(dir.filePath(QStringLiteral("office")));
    main->hooks().documentOpener = [this](const QString& file) {
      opened << file;
      return true;
    };
    main->registerModule(kvt::shell::kindPlane, [](TMainForm* m) { return new Tpmainform(m); });
    main->registerModule(kvt::shell::kindMap,
                         [](TMainForm* m) { return new kvt::graphics::TveyermapFrm(m); });
    main->resize(1280, 800);
    main->show();
  }
  void TearDown() override {
    main->close();
    main.reset();
  }
  Tpmainform* newWindow() {
    main->openItems(kvt::shell::kindPlane, {});
    auto* f = qobject_cast<Tpmainform*>(main->activeForm());
    if (f) QApplication::processEvents();
    return f;
  }
  Tpmainform* open(const QString& file) {
    main->openItemPrj(file);
    auto* f = qobject_cast<Tpmainform*>(main->activeForm());
    if (f) QApplication::processEvents();
    return f;
  }
  // A window holding the example network, adjusted.
  Tpmainform* adjusted() {
    Tpmainform* f = newWindow();
    if (!f) return nullptr;
    f->netEdit()->setPlainText(kvt::plane::planeExampleNet().join(QLatin1Char('\n')));
    run(QStringLiteral("proc.adjust"));
    return f;
  }
  QString pane() const { return main->runInfo()->toPlainText(); }
  void run(const QString& id) {
    const kvt::shell::TCommand* c = main->activeForm()->commandTable().find(id);
    ASSERT_NE(c, nullptr) << id.toStdString();
    c->handler();
    QApplication::processEvents();
  }
  bool enabled(const QString& id) {
    const kvt::shell::TCommand* c = main->activeForm()->commandTable().find(id);
    return c && c->enabled();
  }

  QTemporaryDir dir;
  std::unique_ptr<TMainForm> main;
  QString dialogFile;
  QString dialogProposal;  // what the last file dialog offered
  QStringList opened, questions, messages;
};

}  // namespace

TEST_F(PlaneFormTest, ChooserButtonOpensTheWindow) {
  main->showChooser();
  ASSERT_NE(main->chooser(), nullptr);
  EXPECT_TRUE(main->chooser()->kindButton(kvt::shell::kindPlane)->isEnabled());
  Tpmainform* f = newWindow();
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->windowTitle().startsWith(QStringLiteral("平面网边角平差-边角网平差")))
      << f->windowTitle().toStdString();
  // Without "启动时打开例子网数据" the editor starts empty.
  EXPECT_TRUE(f->netEdit()->toPlainText().isEmpty());
}

TEST_F(PlaneFormTest, AdjustmentFillsReportAndGrids) {
  Tpmainform* f = adjusted();
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(pane().contains(QStringLiteral("平差完成!"))) << pane().toStdString();
  EXPECT_EQ(f->pointGrid()->model()->rowCount(), 7);
  EXPECT_TRUE(f->reportBox()->toPlainText().startsWith(QStringLiteral("控制网平差综合信息：")));
  EXPECT_EQ(f->pages()->currentIndex(), 6);
  EXPECT_TRUE(questions.isEmpty());
  EXPECT_TRUE(enabled(QStringLiteral("net.saveResult")));
  // The find box moves the point table.
  f->findBox()->setText(QStringLiteral("导3"));
  EXPECT_EQ(f->dm().point.text("name"), "导3");
}

TEST_F(PlaneFormTest, ReportBoxEndsWithTheStatisticsOfTheObservations) {
  Tpmainform* f = adjusted();
  ASSERT_NE(f, nullptr);
  const QString report = f->reportBox()->toPlainText();
  EXPECT_TRUE(report.startsWith(QStringLiteral("控制网平差综合信息：")));
  const qsizetype at = report.indexOf(QStringLiteral("观测值统计检验"));
  ASSERT_GT(at, 0) << report.toStdString();
  EXPECT_TRUE(report.indexOf(QStringLiteral("多余观测分量之和Σr="), at) > at);
  // The direction table carries the columns.
  const kvt::Table& d = f->dm().Direction;
  ASSERT_GT(d.storedRowCount(), 0);
  EXPECT_FALSE(kvt::isNull(d.storedValue(0, d.fieldIndex("r"))));
}

TEST_F(PlaneFormTest, CancelledAdjustmentKeepsTheTables) {
  Tpmainform* f = newWindow();
  ASSERT_NE(f, nullptr);
  f->netEdit()->setPlainText(kvt::plane::planeExampleNet().join(QLatin1Char('\n')));
  int told = 0;
  f->progressHook = [&](double, const QString&) { return ++told > 1; };  // "取消" at once
  run(QStringLiteral("proc.adjust"));
  EXPECT_EQ(told, 1);
  EXPECT_TRUE(pane().contains(QStringLiteral("平差已中止。")));
  EXPECT_EQ(f->pointGrid()->model()->rowCount(), 0);
  EXPECT_FALSE(enabled(QStringLiteral("net.saveResult")));
}

TEST_F(PlaneFormTest, ExampleProjectOpensWithResults) {
  Tpmainform* f =
      open(QStringLiteral(KVT_SOURCE_DIR) + QStringLiteral("/examples/plane/traverse.pxy"));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->pointGrid()->model()->rowCount(), 8);
  EXPECT_GT(f->dm().DA.storedRowCount(), 0);
  EXPECT_TRUE(f->netEdit()->toPlainText().startsWith(QStringLiteral("1.8,2,2")));
  EXPECT_EQ(f->pages()->currentIndex(), 7);
  // The re-survey table's along/across columns stay hidden until the split is asked for.
  const kvt::Table& fr = f->dm().free;
  EXPECT_FALSE(fr.field(fr.fieldIndex("T")).visible);
  EXPECT_FALSE(fr.field(fr.fieldIndex("N")).visible);
  // The station list comes from the observation table; the stations are checked against the
  // approximate coordinates of the project.
  f->textToTable();
  f->fillCheckStations();
  ASSERT_EQ(f->checkStationList()->count(), 6);
  EXPECT_EQ(f->checkStationList()->item(0)->text(), QStringLiteral("K2"));
  f->checkListedStations();
  // Every observation row with a distance and a direction (K2-K1 and K3-K4 have no distance),
  // a blank row between the rows of two stations.
  const kvt::Table& t = f->dm().distAngle;
  int observed = 0, blank = 0;
  for (int r = 0; r < t.storedRowCount(); ++r)
    (kvt::isNull(t.storedValue(r, t.fieldIndex("测站"))) ? blank : observed) += 1;
  EXPECT_EQ(observed, 10);
  EXPECT_EQ(blank, 5);
  EXPECT_FALSE(kvt::isNull(t.storedValue(0, t.fieldIndex("测站"))));
}

TEST_F(PlaneFormTest, TextToTableWithFilters) {
  Tpmainform* f = newWindow();
  ASSERT_NE(f, nullptr);
  f->netEdit()->setPlainText(QStringLiteral("1,1,1\nA',0,0\nA'\nB,L,0\nB,S,10\nC,L,1\nB\nA',L,0"));
  f->textToTable();
  EXPECT_EQ(f->rawGrid()->model()->rowCount(), 5);
  EXPECT_EQ(f->stationFilter()->count(), 3);  // 全部, A', B
  EXPECT_EQ(f->stationFilter()->itemText(1), QStringLiteral("A'"));
  f->setStationFilter(QStringLiteral("A'"));
  EXPECT_EQ(f->rawGrid()->model()->rowCount(), 3);
  f->setStationFilter(QStringLiteral("全部"));
  EXPECT_EQ(f->rawGrid()->model()->rowCount(), 5);
  // The table of the current grid rounded to its column specification ("dist:4").
  kvt::Table& raw = f->dm().Raw;
  raw.setStoredValue(2, raw.fieldIndex("dist"), Value(10.123456));
  main->setCurrentDBGrid(f->rawGrid(), true, true);
  f->cutDataDec();
  EXPECT_EQ(raw.storedValue(2, raw.fieldIndex("dist")), Value(10.1235));
  raw.setStoredValue(2, raw.fieldIndex("dist"), Value(10.0));
  // A changed cell updates the filter lists.
  raw.setStoredValue(4, raw.fieldIndex("stn"), Value(std::string("Z")));
  QApplication::processEvents();
  EXPECT_EQ(f->stationFilter()->itemText(2), QStringLiteral("Z"));
  raw.setStoredValue(4, raw.fieldIndex("stn"), Value(std::string("B")));
  // "<=" writes the table back; the old text goes to the pane.
  f->tableToText();
  EXPECT_TRUE(pane().contains(QStringLiteral("以下是修改前的观测数据：")));
  EXPECT_TRUE(f->netEdit()->toPlainText().contains(QStringLiteral("B,S,10.0000")));
}

TEST_F(PlaneFormTest, EditorAidsAndPresets) {
  Tpmainform* f = newWindow();
  ASSERT_NE(f, nullptr);
  f->netEdit()->setPlainText(QStringLiteral("2.5,2,2\nA,0,0\nA\nB,L,0"));
  QTextCursor c = f->netEdit()->textCursor();
  c.movePosition(QTextCursor::End);
  f->netEdit()->setTextCursor(c);
  f->autoInputBox()->setChecked(true);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  QApplication::sendEvent(f->netEdit(), &enter);
  EXPECT_TRUE(f->netEdit()->toPlainText().endsWith(QStringLiteral("B,L,0\nB,S,")));
  EXPECT_EQ(f->lineLabel()->text(), QStringLiteral("行：行5"));

  // The grade fills the limits and the direction error of the precision line.
  f->gradeBox()->setCurrentText(QStringLiteral("二等(1.0\")"));
  EXPECT_EQ(f->distRelativeBox()->text(), QStringLiteral("250000"));
  EXPECT_EQ(f->closureRelativeBox()->text(), QStringLiteral("100000"));
  EXPECT_TRUE(f->netEdit()->toPlainText().startsWith(QStringLiteral("1,2,2\n")));
  // The ellipsoid fills a and 1/f; "自定义椭球" leaves them.
  f->ellipsoidBox()->setCurrentIndex(0);
  EXPECT_EQ(f->semiMajorBox()->text(), QStringLiteral("6378245.00000000"));
  EXPECT_EQ(f->flatteningBox()->text(), QStringLiteral("298.3000000000"));
  f->ellipsoidBox()->setCurrentIndex(5);
  EXPECT_EQ(f->semiMajorBox()->text(), QStringLiteral("6378245.00000000"));

  // "一点一方向" on a text without known points.
  f->netEdit()->setPlainText(QStringLiteral("P1\nP2,L,0\nP2,S,100"));
  f->addOnePointOneDirection();
  EXPECT_EQ(f->netEdit()->toPlainText(),
            QStringLiteral("1,1,1\nP2,0,0\nP1\nP2,L,0\nP2,A,0,0\nP2,S,100"));
}

TEST_F(PlaneFormTest, ClosureSearchAndATypedLoop) {
  Tpmainform* f = newWindow();
  ASSERT_NE(f, nullptr);
  f->netEdit()->setPlainText(
      QStringLiteral("1,1,1\nA,0,0\nB,100,0\nA\nB,L,0\nC,L,90.0002\nB,S,100\nC,S,100\nB\nA,L,0\n"
                     "C,L,315.0000\nC,S,141.4214\nC\nA,L,0\nB,L,45.0000"));
  run(QStringLiteral("proc.loopClosure"));
  EXPECT_EQ(f->pages()->currentIndex(), 5);
  const int found = f->dm().closure.storedRowCount();
  f->addManualLoop({"A", "B", "C", "A"});
  EXPECT_EQ(f->dm().closure.storedRowCount(), found + 1) << lastReportText(f);
  EXPECT_FALSE(f->dm().closureLines.empty());
}

TEST_F(PlaneFormTest, ReductionsRewriteTheNetwork) {
  Tpmainform* f = newWindow();
  ASSERT_NE(f, nullptr);
  f->netEdit()->setPlainText(kvt::plane::planeExampleNet().join(QLatin1Char('\n')));
  f->computeApproxCoords();
  EXPECT_EQ(f->dm().approx.storedRowCount(), 7);
  auto click = [&](const QString& caption) {
    for (QPushButton* b : f->findChildren<QPushButton*>())
      if (b->text() == caption) {
        b->click();
        QApplication::processEvents();
        return true;
      }
    return false;
  };
  ASSERT_TRUE(click(QStringLiteral("载入方向观测值")));
  EXPECT_EQ(f->dm().L.storedRowCount(), 10);
  ASSERT_TRUE(click(QStringLiteral("(曲改直)方向改化")));
  const kvt::Table& L = f->dm().L;
  EXPECT_FALSE(isNull(L.storedValue(1, L.fieldIndex("vcrt"))));
  const QString before = f->netEdit()->toPlainText();
  ASSERT_TRUE(click(QStringLiteral("修改方向观测值")));
  EXPECT_TRUE(pane().contains(QStringLiteral("修改方向观测值10个。")));
  EXPECT_NE(f->netEdit()->toPlainText(), before);
  EXPECT_TRUE(f->netEdit()->toPlainText().startsWith(QStringLiteral("1.8,2,2\nK1,")));
  // The distances reduced and written back.
  f->chkPairs();
  EXPECT_GT(f->dm().distance.storedRowCount(), 0);
  ASSERT_TRUE(click(QStringLiteral("修改观测距离")));
  EXPECT_TRUE(f->netEdit()->toPlainText().contains(QStringLiteral(",S,")));
}

// Every button of the pages is made from a row of the window's command table, named by the
// row's id and showing its caption; a button that repeats a menu item is made from that row.
// The buttons of a run's arrays are disabled until a run, and act through their row.
TEST_F(PlaneFormTest, PageButtonsAreMadeFromCommandRows) {
  Tpmainform* f = newWindow();
  ASSERT_NE(f, nullptr);
  const kvt::shell::TCommandTable& table = f->commandTable();
  std::map<QString, int> seen;
  for (QPushButton* b : f->findChildren<QPushButton*>()) {
    const kvt::shell::TCommand* row = table.find(b->objectName());
    ASSERT_NE(row, nullptr) << b->text().toStdString();
    EXPECT_EQ(b->text(), row->caption) << row->id.toStdString();
    ++seen[row->id];
  }
  for (const char* id : {"plane.textToTable", "plane.checkLines", "plane.connectionMap",
                         "proc.adjust", "proc.report", "net.saveResult"})
    EXPECT_EQ(seen[QString::fromLatin1(id)], 1) << id;
  const kvt::shell::TCommand* menuRow = table.find(QStringLiteral("plane.textToTable"));
  EXPECT_FALSE(menuRow->menu.isEmpty());
  auto* split = f->findChild<QCheckBox*>(QStringLiteral("plane.splitFree"));
  ASSERT_NE(split, nullptr);
  EXPECT_EQ(split->text(), QStringLiteral("较差分解到纵横向"));

  auto* query = f->findChild<QPushButton*>(QStringLiteral("plane.queryAngle"));
  auto* save = f->findChild<QPushButton*>(QStringLiteral("net.saveResult"));
  ASSERT_TRUE(query && save);
  EXPECT_FALSE(query->isEnabled());
  EXPECT_FALSE(save->isEnabled());
  f->netEdit()->setPlainText(kvt::plane::planeExampleNet().join(QLatin1Char('\n')));
  f->findChild<QPushButton*>(QStringLiteral("proc.adjust"))->click();
  EXPECT_TRUE(query->isEnabled());
  EXPECT_TRUE(save->isEnabled());
  f->angleNameBox(0)->setText(QStringLiteral("导1"));
  f->angleNameBox(1)->setText(QStringLiteral("K2"));
  f->angleNameBox(2)->setText(QStringLiteral("导2"));
  query->click();
  EXPECT_FALSE(f->angleField(4)->text().isEmpty());
}

TEST_F(PlaneFormTest, StationTreeZeroesToADirection) {
  Tpmainform* f = newWindow();
  ASSERT_NE(f, nullptr);
  f->netEdit()->setPlainText(
      QStringLiteral("1,2,2\nA,0,0\nS\nA,L,45.0000\nB,L,90.0000\nB,S,100\nT\nS,L,0"));
  f->importTree();
  QTreeWidget* t = f->stationTree();
  ASSERT_EQ(t->topLevelItemCount(), 2);
  QTreeWidgetItem* b = t->topLevelItem(0)->child(1);
  ASSERT_EQ(b->text(0), QStringLiteral("B"));
  ASSERT_EQ(b->childCount(), 2);
  EXPECT_EQ(b->child(0)->text(0), QStringLiteral("L 90.000000"));
  EXPECT_EQ(b->child(0)->child(0)->text(0), QStringLiteral("1.00"));  // the default error
  // A distance node is refused with the message.
  t->setCurrentItem(b->child(1));
  EXPECT_FALSE(f->zeroTreeStation());
  EXPECT_TRUE(messages.contains(QStringLiteral("请选择含有方向值L的行！")));
  t->setCurrentItem(b->child(0));
  ASSERT_TRUE(f->zeroTreeStation());
  EXPECT_EQ(t->topLevelItem(0)->child(0)->child(0)->text(0), QStringLiteral("L 315.000000"));
  // Moving the second station to the first place.
  t->setCurrentItem(t->topLevelItem(1));
  f->moveTreeStation(0);
  EXPECT_EQ(t->topLevelItem(0)->text(0), QStringLiteral("T"));
}

TEST_F(PlaneFormTest, ProjectSavedAndOpenedAgain) {
  Tpmainform* f = adjusted();
  ASSERT_NE(f, nullptr);
  const QString path = dir.filePath(QStringLiteral("net.pxy"));
  f->saveContent(path);
  EXPECT_TRUE(f->contentSaved);
  EXPECT_TRUE(QFile::exists(path));
  // (A copy: the same file again would bring its open window forward.)
  const QString copy = dir.filePath(QStringLiteral("net-copy.pxy"));
  ASSERT_TRUE(QFile::copy(path, copy));
  Tpmainform* g = open(copy);
  ASSERT_NE(g, nullptr);
  ASSERT_NE(g, f);
  EXPECT_EQ(g->netEdit()->toPlainText(), f->netEdit()->toPlainText());
  EXPECT_EQ(g->pointGrid()->model()->rowCount(), 7);
  // Reopened without a run: no covariance, the result file is refused; the operations on the
  // arrays of a run are disabled.
  EXPECT_FALSE(enabled(QStringLiteral("net.saveResult")));
  int disabled = 0;
  for (QPushButton* b : g->findChildren<QPushButton*>()) {
    const QString t = b->text();
    if (t == QStringLiteral("保存控制网数据") || t == QStringLiteral("载入方向边")) {
      EXPECT_FALSE(b->isEnabled()) << t.toStdString();
      ++disabled;
    }
  }
  EXPECT_EQ(disabled, 2);
  dialogFile = dir.filePath(QStringLiteral("net.dat"));
  g->saveNetResult();
  EXPECT_TRUE(pane().contains(QString::fromUtf8(kNoCovariance)));
  EXPECT_FALSE(QFile::exists(dialogFile));
  // After a run it is written.
  run(QStringLiteral("proc.adjust"));
  g->saveNetResult();
  EXPECT_TRUE(QFile::exists(dialogFile));

  // A damaged project changes nothing.
  QFile::copy(path, dir.filePath(QStringLiteral("cut.pxy")));
  QFile cut(dir.filePath(QStringLiteral("cut.pxy")));
  ASSERT_TRUE(cut.resize(cut.size() / 2));
  EXPECT_FALSE(g->openPrjFile(cut.fileName()));
  EXPECT_TRUE(pane().contains(QStringLiteral("打开平面网平差项目文件出现异常！")));
  EXPECT_EQ(g->pointGrid()->model()->rowCount(), 7);
}

TEST_F(PlaneFormTest, DrawingsGoToTheMapAndTheCadSink) {
  Tpmainform* f = adjusted();
  ASSERT_NE(f, nullptr);
  // The coordinate system of the window goes with the drawing (values unlike the map's own
  // defaults 107.3 / 500 / 0).
  f->ellipsoidBox()->setCurrentText(QStringLiteral("西安1980椭球"));
  f->centralMeridianBox()->setText(QStringLiteral("114.3"));
  f->yConstantBox()->setText(QStringLiteral("300"));
  f->projectionHeightBox()->setText(QStringLiteral("125.5"));
  run(QStringLiteral("proc.draw"));
  auto* map = qobject_cast<kvt::graphics::TveyermapFrm*>(main->activeForm());
  ASSERT_NE(map, nullptr);
  EXPECT_TRUE(map->windowTitle().startsWith(QStringLiteral("边角网图：")));
  EXPECT_EQ(map->pointTable().storedRowCount(), 7);
  EXPECT_EQ(map->ellipsoidBox()->currentText(), QStringLiteral("西安1980椭球"));
  EXPECT_EQ(map->meridianBox()->text(), QStringLiteral("114.3"));
  EXPECT_EQ(map->yOffsetBox()->text(), QStringLiteral("300"));
  EXPECT_EQ(map->projectionHeightBox()->text(), QStringLiteral("125.5"));

  auto sink = std::make_unique<TRecordingCadSink>();
  TRecordingCadSink* rec = sink.get();
  f->setCadSink(std::move(sink));
  f->drawOutCadMap({});
  ASSERT_EQ(rec->shown.size(), 1u);
  EXPECT_EQ(rec->shown[0].drawing.layers.size(), 4u);
  EXPECT_FALSE(rec->shown[0].drawing.entities.empty());

  // The report goes where the user chooses (nothing when the dialog is cancelled), is opened
  // and the pane names it; a name without an extension gets the document's.
  dialogFile.clear();
  f->OutReport();
  EXPECT_TRUE(opened.isEmpty());
  dialogFile = dir.filePath(QStringLiteral("平差报告"));
  f->OutReport();
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened[0], dialogFile + QStringLiteral(".docx"));
  EXPECT_TRUE(QFile::exists(opened[0]));
  EXPECT_TRUE(pane().contains(QStringLiteral("报告已保存，正在打开：") + opened[0]));
}

// "输出报告" writes the document `kvtc plane net --report` writes for the same network and
// settings (the network named after the file, the variance test on as kvtc runs it); the
// dialog offers the project's folder and name.
TEST_F(PlaneFormTest, ReportIsTheOneKvtcWrites) {
#ifndef KVT_KVTC
  GTEST_SKIP() << "kvtc is not built";
#else
  const QString in2 = dir.filePath(QStringLiteral("traverse.in2"));
  ASSERT_TRUE(QFile::copy(
      QStringLiteral(KVT_SOURCE_DIR) + QStringLiteral("/examples/plane/traverse.in2"), in2));
  Tpmainform* f = open(in2);
  ASSERT_NE(f, nullptr);
  f->netNameBox()->setText(QStringLiteral("traverse"));
  f->chiTestBox()->setChecked(true);
  run(QStringLiteral("proc.adjust"));
  // The grids show the captions the report shows.
  const QStringList pointHead{QStringLiteral("点名"), QStringLiteral("X(m)"),
                              QStringLiteral("Y(m)")};
  for (int c = 0; c < pointHead.size(); ++c)
    EXPECT_EQ(f->pointGrid()->model()->headerData(c, Qt::Horizontal).toString(), pointHead[c]);
  // The grid menu's export of the point table: its decimals, its captions.
  {
    using namespace kvt::office::test;
    TcolumnRules rules;
    addColumns(rules, f->dm().point, f->columnDecimals(f->dm().point));
    dialogFile = dir.filePath(QStringLiteral("点.xlsx"));
    main->exportGridToExcel(f->pointGrid());
    const auto sheets = xlsxTables(dialogFile.toStdString());
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].rows[0][1], "X(m)");
    EXPECT_EQ(sheets[0].formatDecimals[1][1], 4);
    EXPECT_EQ(handoverFaults(sheets, rules), std::vector<std::string>{});
  }
  for (const bool excel : {false, true}) {
    const QString ext = excel ? QStringLiteral(".xlsx") : QStringLiteral(".docx");
    f->reportToExcelButton()->setChecked(excel);
    dialogFile = dir.filePath(QStringLiteral("window") + ext);
    f->OutReport();
    // Not saved as a project yet: offered under the network's name.
    EXPECT_TRUE(dialogProposal.endsWith(QStringLiteral("/traverse") + ext))
        << dialogProposal.toStdString();
    ASSERT_TRUE(QFile::exists(dialogFile));
    const QString batch = dir.filePath(QStringLiteral("kvtc") + ext);
    QProcess kvtc;
    kvtc.start(QStringLiteral(KVT_KVTC), {QStringLiteral("plane"), QStringLiteral("net"),
                                          QStringLiteral("--report"), batch, in2});
    ASSERT_TRUE(kvtc.waitForFinished(60000));
    ASSERT_EQ(kvtc.exitCode(), 0) << kvtc.readAllStandardError().toStdString();
    const std::string a = dialogFile.toStdString(), b = batch.toStdString();
    if (excel) {
      const auto wa = kvt::office::test::xlsxTables(a), wb = kvt::office::test::xlsxTables(b);
      ASSERT_EQ(wa.size(), wb.size());
      ASSERT_GE(wa.size(), 4u);
      for (std::size_t i = 0; i < wa.size(); ++i) {
        EXPECT_EQ(wa[i].where, wb[i].where);
        EXPECT_EQ(wa[i].rows, wb[i].rows) << wa[i].where;
        EXPECT_EQ(wa[i].formatDecimals, wb[i].formatDecimals) << wa[i].where;
      }
    } else {
      using kvt::office::test::zipEntries;
      EXPECT_EQ(zipEntries(a).at("word/document.xml"), zipEntries(b).at("word/document.xml"));
      EXPECT_GE(kvt::office::test::docxTables(a).size(), 4u);
    }
  }
#endif
}

TEST_F(PlaneFormTest, SettingsLiveUnderXYOptions) {
  Tpmainform* f = newWindow();
  ASSERT_NE(f, nullptr);
  f->gradeBox()->setCurrentText(QStringLiteral("三等(1.8\")"));
  f->autoInputBox()->setChecked(true);
  f->close();
  QApplication::processEvents();
  QSettings ini(dir.filePath(QStringLiteral("kvt.ini")), QSettings::IniFormat);
  const QStringList keys = ini.allKeys();
  auto key = [&](const QString& name) {
    for (const QString& k : keys)
      if (k.compare(QStringLiteral("XY/options/") + name, Qt::CaseInsensitive) == 0) return k;
    return QString();
  };
  for (const char* name : {"OpenWithExample", "timesOfCoordIteration", "ellipseName", "cadPntName",
                           "scnLineColor", "srchLoop", "MsOfficeServer"})
    EXPECT_FALSE(key(QString::fromUtf8(name)).isEmpty()) << name;
  EXPECT_EQ(ini.value(key(QStringLiteral("prePrecision"))).toString(),
            QStringLiteral("三等(1.8\")"));
  EXPECT_EQ(ini.value(key(QStringLiteral("autoFillMeasLine"))).toString(), QStringLiteral("1"));
  // A new window takes them back (and, with "OpenWithExample", the example network).
  ini.setValue(key(QStringLiteral("OpenWithExample")), QStringLiteral("1"));
  ini.sync();
  main->settings().setValue(QStringLiteral("XY/options"), QStringLiteral("OpenWithExample"),
                            QStringLiteral("1"));
  Tpmainform* g = newWindow();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->gradeBox()->currentText(), QStringLiteral("三等(1.8\")"));
  EXPECT_TRUE(g->autoInputBox()->isChecked());
  EXPECT_TRUE(g->netEdit()->toPlainText().startsWith(QStringLiteral("1.8,2,2")));
}

// Start-up without a file: the example network opens only when "OpenWithExample" is set.
TEST_F(PlaneFormTest, StartOpensTheExampleOnlyWhenSet) {
  struct Case {
    const char* stored;  // nullptr: no value stored
    bool opens;
  };
  for (const Case c : {Case{nullptr, false}, Case{"0", false}, Case{"1", true}}) {
    SCOPED_TRACE(c.stored ? c.stored : "(none)");
    if (c.stored)
      main->settings().setValue(QStringLiteral("XY/options"), QStringLiteral("OpenWithExample"),
                                QString::fromUtf8(c.stored));
    main->start(QString());
    const qsizetype before = main->moduleForms().size();
    Tpmainform* f = kvt::plane::openPlaneExampleAtStart(*main);
    QApplication::processEvents();
    EXPECT_EQ(f != nullptr, c.opens);
    EXPECT_EQ(main->moduleForms().size(), before + (c.opens ? 1 : 0));
    if (!f) continue;
    EXPECT_EQ(main->activeForm(), f);
    EXPECT_EQ(f->netEdit()->toPlainText(), kvt::plane::planeExampleNet().join(QLatin1Char('\n')));
    // The example adjusts as it stands.
    run(QStringLiteral("proc.adjust"));
    EXPECT_TRUE(pane().contains(QStringLiteral("平差完成!"))) << pane().toStdString();
  }
}

// "↓角度误差": names checked in order; the lines and the angle agree with the adjusted
// coordinates of the point table, the line errors with the relative-precision computation.
TEST_F(PlaneFormTest, AngleQueryOnTheAdjustedNetwork) {
  Tpmainform* f = adjusted();
  ASSERT_NE(f, nullptr);
  ASSERT_NE(f->dm().lastRun, nullptr);
  auto ask = [&](const char* s, const char* b, const char* fo) {
    f->angleNameBox(0)->setText(QString::fromUtf8(s));
    f->angleNameBox(1)->setText(QString::fromUtf8(b));
    f->angleNameBox(2)->setText(QString::fromUtf8(fo));
    f->queryAngle();
  };
  struct Bad {
    const char *s, *b, *fo, *text;
  };
  for (const Bad& c :
       {Bad{"X", "K2", "导2", "测站点名不正确"}, Bad{"导1", "X", "导2", "后视点名不正确"},
        Bad{"导1", "K2", "X", "前视点名不正确"}, Bad{"X", "Y", "Z", "测站点名不正确"}}) {
    ask(c.s, c.b, c.fo);
    EXPECT_EQ(f->angleField(4)->text(), QString::fromUtf8(c.text)) << c.s << c.b << c.fo;
    EXPECT_TRUE(f->angleField(0)->text().isEmpty());
  }
  // Coordinates of the point table.
  auto xy = [&](const char* name) {
    kvt::Table& p = f->dm().point;
    const int r = p.find("name", kvt::Value{std::string(name)});
    EXPECT_GE(r, 0) << name;
    return std::array<double, 2>{std::get<double>(p.cell(r, "X")),
                                 std::get<double>(p.cell(r, "Y"))};
  };
  auto num = [&](int i) { return f->angleField(i)->text().toDouble(); };
  auto dms2deg = [](double dms) {
    const double d = std::floor(dms + 1e-12), m = std::floor((dms - d) * 100 + 1e-9);
    return d + m / 60 + ((dms - d) * 100 - m) * 100 / 3600;
  };
  ask("导1", "K2", "导2");
  const auto s = xy("导1"), b = xy("K2"), fo = xy("导2");
  const double dF = std::hypot(fo[0] - s[0], fo[1] - s[1]);
  const double dB = std::hypot(b[0] - s[0], b[1] - s[1]);
  EXPECT_NEAR(num(0), dF, 2e-4);
  EXPECT_NEAR(num(2), dB, 2e-4);
  const double aF = std::atan2(fo[1] - s[1], fo[0] - s[0]) * 180 / M_PI;
  const double aB = std::atan2(b[1] - s[1], b[0] - s[0]) * 180 / M_PI;
  const double angle = std::fmod(aF - aB + 720.0, 360.0);
  EXPECT_NEAR(dms2deg(num(4)), angle, 1.0 / 3600);
  EXPECT_NEAR(std::fmod(dms2deg(num(1)) - dms2deg(num(3)) + 720.0, 360.0), angle, 1.0 / 3600);
  // The fore line's errors as the relative-precision table computes them another way.
  std::vector<kvt::planeDARow> rows(1);
  rows[0].station = "导1";
  rows[0].target = "导2";
  f->dm().lastRun->computeLines(rows);
  EXPECT_GT(num(5), 0.0);
  EXPECT_NEAR(num(5), rows[0].MS, 0.011);
  EXPECT_NEAR(num(6), rows[0].Ma, 0.011);
  EXPECT_GT(num(9), 0.0);
  // An angle between a line and itself is exactly known.
  ask("导1", "导2", "导2");
  EXPECT_NEAR(num(4), 0.0, 1e-9);
  EXPECT_NEAR(num(9), 0.0, 0.005);
}

// The point error in a direction of the current point row, and "定位到方向边".
TEST_F(PlaneFormTest, PointErrorInADirectionAndLocatingTheLine) {
  Tpmainform* f = adjusted();
  ASSERT_NE(f, nullptr);
  kvt::Table& p = f->dm().point;
  ASSERT_TRUE(p.locate("name", kvt::Value{std::string("导2")}));
  const double mx = p.asFloat("Mx"), my = p.asFloat("My");
  ASSERT_GT(mx, 0.0);
  struct Case {
    const char* beta;
    double along, right;
  };
  const double h = std::sqrt(0.5);
  for (const Case& c : {Case{"0", mx, my}, Case{"90", my, -mx},
                        Case{"45", h * (mx + my), h * (my - mx)}, Case{"180", -mx, -my}}) {
    f->errorAzimuthBox()->setText(QString::fromUtf8(c.beta));
    f->queryPointError();
    EXPECT_NEAR(f->pointErrorField(0)->text().toDouble(), c.along, 0.006) << c.beta;
    EXPECT_NEAR(f->pointErrorField(1)->text().toDouble(), c.right, 0.006) << c.beta;
  }
  EXPECT_EQ(f->pointErrorGroup()->title(), QStringLiteral("导2 任意方向的点位误差"));
  // A known point has no errors.
  ASSERT_TRUE(p.locate("name", kvt::Value{std::string("K1")}));
  f->queryPointError();
  EXPECT_EQ(f->pointErrorField(0)->text().toDouble(), 0.0);

  // A click in the direction table moves the distance table only with the box ticked.
  kvt::Table& d = f->dm().Direction;
  kvt::Table& da = f->dm().distazim;
  const int row =
      d.find("station;aim", std::vector<kvt::Value>{std::string("导1"), std::string("导2")});
  ASSERT_GE(row, 0);
  const QModelIndex at = f->directionGrid()->model()->index(row, 0);
  da.moveTo(0);
  f->locateDistAzimBox()->setChecked(false);
  emit f->directionGrid()->clicked(at);
  EXPECT_EQ(da.recNo(), 0);
  f->locateDistAzimBox()->setChecked(true);
  emit f->directionGrid()->clicked(at);
  EXPECT_EQ(da.text("this"), "导1");
  EXPECT_EQ(da.text("that"), "导2");
  // A direction without a measured line leaves the table where it is.
  const int noLine =
      d.find("station;aim", std::vector<kvt::Value>{std::string("K2"), std::string("K1")});
  if (noLine >= 0) {
    const int before = da.recNo();
    EXPECT_FALSE(f->locateDirectionLine(noLine));
    EXPECT_EQ(da.recNo(), before);
  }
}

namespace {
template <class W>
W* childWithText(QWidget* parent, const QString& text) {
  for (W* w : parent->findChildren<W*>())
    if (w->text() == text) return w;
  return nullptr;
}
}  // namespace

// The re-survey page: "采用变换结果" only with "先自由变换", adopting the fit; the along/across
// split with a typed azimuth, its columns shown and hidden.
TEST_F(PlaneFormTest, ResurveyAdoptAndSplit) {
  Tpmainform* f = adjusted();
  ASSERT_NE(f, nullptr);
  f->pages()->setCurrentIndex(9);
  QApplication::processEvents();
  auto* stable = childWithText<QCheckBox>(f, QStringLiteral("先自由变换"));
  auto* split = childWithText<QCheckBox>(f, QStringLiteral("较差分解到纵横向"));
  ASSERT_NE(stable, nullptr);
  ASSERT_NE(split, nullptr);
  EXPECT_FALSE(f->adoptButton()->isVisible());
  stable->setChecked(true);
  EXPECT_TRUE(f->adoptButton()->isVisible());
  // Nothing fitted yet: refused with the reason.
  f->adoptButton()->click();
  EXPECT_TRUE(lastReportText(f).find("没有自由网变换结果") != std::string::npos)
      << lastReportText(f);
  // Both surveys the adjusted points, the new one 3 mm north at 导2.
  f->dm().copyPointsToFree(true);
  f->dm().copyPointsToFree(false);
  kvt::Table& t = f->dm().free;
  const int r = t.find("name", kvt::Value{std::string("导2")});
  ASSERT_GE(r, 0);
  t.setStoredValue(t.storedIndex(r), t.fieldIndex("xf"),
                   kvt::Value{std::get<double>(t.cell(r, "xf")) + 0.003});
  f->dm().compareFree(0, false);
  // dx = 3, dy = 0 split along β: T = cos β·dx + sin β·dy, N = −sin β·dx + cos β·dy.
  struct Case {
    const char* beta;
    double T, N;
  };
  const int tField = t.fieldIndex("T");
  for (const Case& c : {Case{"0", 3.0, 0.0}, Case{"90", 0.0, -3.0}, Case{"180", -3.0, 0.0}}) {
    if (split->isChecked()) split->click();
    EXPECT_FALSE(split->isChecked());
    EXPECT_FALSE(t.field(tField).visible);
    f->splitTypedBox()->setChecked(true);
    f->splitAzimuthBox()->setText(QString::fromUtf8(c.beta));
    split->click();
    EXPECT_TRUE(split->isChecked());
    EXPECT_TRUE(t.field(tField).visible);
    EXPECT_TRUE(pane().contains(QStringLiteral("已将坐标差异投影到纵横向。")));
    EXPECT_NEAR(std::get<double>(t.cell(r, "T")), c.T, 0.01) << c.beta;
    EXPECT_NEAR(std::get<double>(t.cell(r, "N")), c.N, 0.01) << c.beta;
  }
  // Adopting the stable fit (all points stable) moves the adjusted points onto the fit.
  run(QStringLiteral("proc.adjust"));
  f->dm().compareFree(1, false);
  f->adoptButton()->click();
  EXPECT_TRUE(lastReportText(f).find("已采用自由网变换结果") != std::string::npos)
      << lastReportText(f);
  kvt::Table& p = f->dm().point;
  ASSERT_TRUE(p.locate("name", kvt::Value{std::string("导2")}));
  EXPECT_NEAR(p.asFloat("X"), std::get<double>(t.cell(r, "x")), 1e-4);
}

// "全部相邻测站" compares every neighbouring pair of the station list, the boxes otherwise.
TEST_F(PlaneFormTest, AllNeighbouringStations) {
  Tpmainform* f = newWindow();
  ASSERT_NE(f, nullptr);
  // Four targets seen from three free stations; S3's distance to P2 is 10 mm long.
  const std::vector<std::pair<std::string, kvt::coor_2>> targets{
      {"P1", {0, 0}}, {"P2", {60, 5}}, {"P3", {10, 70}}, {"P4", {80, 90}}};
  const std::vector<std::pair<std::string, kvt::coor_2>> stations{
      {"S1", {30, 40}}, {"S2", {45, 35}}, {"S3", {50, 50}}};
  QStringList text{QStringLiteral("1,1,1"), QStringLiteral("P1,0,0")};
  for (const auto& [st, sc] : stations) {
    text << QString::fromStdString(st);
    for (const auto& [pt, pc] : targets) {
      const kvt::tdistance_azimuth da = kvt::inverseCoor(sc, pc);
      const double d = da.distance + (st == "S3" && pt == "P2" ? 0.010 : 0.0);
      text << QString::fromStdString(pt + ",L," +
                                     kvt::fmtNum(14, 6, kvt::rad2dms(kvt::normRad(da.azimuth))));
      text << QString::fromStdString(pt + ",S," + kvt::fmtNum(14, 4, d));
    }
  }
  f->netEdit()->setPlainText(text.join(QLatin1Char('\n')));
  f->textToTable();
  f->resetStationList();
  ASSERT_EQ(f->stationList()->count(), 3);
  const QString over = QStringLiteral("个超限点");
  // The boxes: S1 and S2 agree.
  f->stationBox(0)->setText(QStringLiteral("S1"));
  f->stationBox(1)->setText(QStringLiteral("S2"));
  f->compareTwoStations();
  EXPECT_EQ(f->dm().Cp3.storedRowCount(), 4);
  EXPECT_FALSE(pane().contains(over));
  // Every neighbouring pair: S2 and S3 disagree at P2; the table keeps that last pair.
  f->allNeighboursBox()->setChecked(true);
  f->compareTwoStations();
  EXPECT_TRUE(pane().contains(QStringLiteral("测站 S2 与 S3 比较，有"))) << pane().toStdString();
  EXPECT_FALSE(pane().contains(QStringLiteral("测站 S1 与 S2 比较")));
  ASSERT_EQ(f->dm().Cp3.storedRowCount(), 4);
  const kvt::Table& cp = f->dm().Cp3;
  const int p2 = cp.find("pntname", kvt::Value{std::string("P2")});
  ASSERT_GE(p2, 0);
  EXPECT_FALSE(std::get<bool>(cp.cell(p2, "cx")));
}

// "常数改正" corrects the distance table from the observed distances (new constants replace the
// old ones), "投影改化" then reduces the corrected values, "修改观测距离" with "更新到测网观测表"
// carries the reduced distances into the observation table.
TEST_F(PlaneFormTest, ConstantCorrectionAndUpdatingTheObservationTable) {
  Tpmainform* f = newWindow();
  ASSERT_NE(f, nullptr);
  f->netEdit()->setPlainText(kvt::plane::planeExampleNet().join(QLatin1Char('\n')));
  f->textToTable();
  f->chkPairs();
  kvt::Table& d = f->dm().distance;
  ASSERT_GT(d.storedRowCount(), 0);
  auto cellOf = [](const kvt::Table& t, int r, const char* field) {
    const kvt::Value& v = t.storedValue(r, t.fieldIndex(field));
    return std::holds_alternative<double>(v) ? std::get<double>(v) : std::nan("");
  };
  const double D = cellOf(d, 0, "forward");
  const std::string a = kvt::valueToText(d.storedValue(0, d.fieldIndex("this")));
  const std::string b = kvt::valueToText(d.storedValue(0, d.fieldIndex("that")));
  struct Case {
    const char *c, *ppm;
    double expected;
  };
  double previous = D;
  for (const Case& c :
       {Case{"0", "0", D}, Case{"5", "10", 0.005 + D * (1 + 10e-6)}, Case{"-3", "0", D - 0.003}}) {
    f->chkPairs();
    f->chkPairs();  // the constants stand; nothing is corrected twice
    ASSERT_NEAR(cellOf(d, 0, "forward"), previous, 6e-5);
    previous = c.expected;
    f->addConstantBox()->setText(QString::fromUtf8(c.c));
    f->mulConstantBox()->setText(QString::fromUtf8(c.ppm));
    f->constantCorrect();
    EXPECT_TRUE(pane().contains(QStringLiteral("进行距离加乘常数改正计算")));
    EXPECT_NEAR(cellOf(d, 0, "forward"), c.expected, 6e-5) << c.c << " " << c.ppm;
    // The reduction works on the corrected values (no height or Gauss reduction here).
    f->chkPairs();
    EXPECT_NEAR(cellOf(d, 0, "forward_"), c.expected, 6e-5) << c.c << " " << c.ppm;
  }
  // Without "更新到测网观测表" the observation table keeps its distances.
  const kvt::Table& raw = f->dm().Raw;
  auto rawDist = [&](const std::string& stn, const std::string& aim) {
    for (int i = 0; i < raw.storedRowCount(); ++i)
      if (kvt::valueToText(raw.storedValue(i, raw.fieldIndex("stn"))) == stn &&
          kvt::valueToText(raw.storedValue(i, raw.fieldIndex("aim"))) == aim)
        return cellOf(raw, i, "dist");
    return std::nan("");
  };
  const double before = rawDist(a, b);
  ASSERT_TRUE(std::isfinite(before)) << a << "-" << b;
  f->updateRawBox()->setChecked(false);
  f->writeReducedNet();
  EXPECT_EQ(rawDist(a, b), before);
  f->updateRawBox()->setChecked(true);
  f->writeReducedNet();
  EXPECT_NEAR(rawDist(a, b), cellOf(d, 0, "forward_"), 1e-9);
  EXPECT_NEAR(rawDist(a, b), D - 0.003, 6e-5);
}

// The deflection of the vertical and the gyro azimuths on the direction page.
TEST_F(PlaneFormTest, DeflectionAndGyroComputations) {
  Tpmainform* f = newWindow();
  ASSERT_NE(f, nullptr);
  // ξ = 10" north, η = cos 30°·10" east.
  kvt::Table& dv = f->dm().DFLV;
  dv.appendStoredRow({std::int64_t{1}, std::string("A"), 112.0010, 30.0010, 112.0, 30.0});
  f->computeDeflectionValues();
  const double xi = std::get<double>(dv.storedValue(0, dv.fieldIndex("csi")));
  const double eta = std::get<double>(dv.storedValue(0, dv.fieldIndex("yita")));
  EXPECT_NEAR(xi, 10.0, 0.006);
  EXPECT_NEAR(eta, 10.0 * std::cos(M_PI / 6), 0.006);
  // The single-line calculator: −(ξ·sin A − η·cos A)·cot z.
  dv.moveTo(0);
  struct Calc {
    const char *A, *z;
    double expected;
  };
  const double cot80 = 1.0 / std::tan(80.0 * M_PI / 180);
  for (const Calc& c :
       {Calc{"0", "80", eta * cot80}, Calc{"90", "80", -xi * cot80}, Calc{"45", "90", 0.0}}) {
    f->calcAzimuthBox()->setText(QString::fromUtf8(c.A));
    f->calcZenithBox()->setText(QString::fromUtf8(c.z));
    f->deflectionCalculator();
    EXPECT_NEAR(f->calcResultBox()->text().toDouble(), c.expected, 0.006) << c.A << " " << c.z;
  }
  // "垂线偏差改正": the direction A→B rises 10 m over 100 m due north (α = 0).
  f->dm().approx.appendStoredRow({std::string("A"), 0.0, 0.0, 0.0});
  f->dm().approx.appendStoredRow({std::string("B"), 100.0, 0.0, 10.0});
  kvt::Table& L = f->dm().L;
  L.appendStoredRow({std::int64_t{1}, std::string("A"), std::string("B"), 0.0});
  L.appendStoredRow({std::int64_t{2}, std::string("A"), std::string("X"), 10.0});
  f->correctForDeflection();
  const double v = std::get<double>(L.storedValue(0, L.fieldIndex("vdflv")));
  EXPECT_NEAR(v, eta * 0.1, 0.006);
  EXPECT_TRUE(kvt::isNull(L.storedValue(1, L.fieldIndex("vdflv"))));
  // Gyro: the known line (Y 1000 m, gyro 10°, latitude 30°, grid 10°01′30″), then a line at
  // Y 3000 m with gyro 45°: r = tan 30°·32.3·(1000 − 3000)/1000″, A = 45° + 1′30″ + r.
  kvt::Table& g = f->dm().tolodata;
  g.appendStoredRow({std::string("G1"), 1000.0, std::string("T1"), 10.0, 30.0, 10.0130});
  g.appendStoredRow({std::string("G2"), 3000.0, std::string("T2"), 45.0});
  f->computeGyro();
  const double r = std::tan(M_PI / 6) * 32.3 * (1000.0 - 3000.0) / 1000.0;
  EXPECT_NEAR(std::get<double>(g.storedValue(1, g.fieldIndex("r"))), r, 0.01);
  const double secs = 90.0 + r;  // beyond 45°
  const double expectedDms = 45.0 + std::floor(secs / 60) / 100 + std::fmod(secs, 60.0) / 10000;
  EXPECT_NEAR(std::get<double>(g.storedValue(1, g.fieldIndex("A"))), expectedDms, 2e-6);
}

namespace {
std::string python() {
  return QFile::exists(QStringLiteral("/usr/bin/python3")) ? "/usr/bin/python3" : "python3";
}
}  // namespace

// "输出" on the closure page: the closure text goes into the session's document, read back by
// python-docx; a second output adds to the same document.
TEST_F(PlaneFormTest, ClosureOutputToTheDocument) {
  Tpmainform* f = newWindow();
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(f->outputClosures());
  EXPECT_TRUE(lastReportText(f).find("没有闭合差计算结果可输出") != std::string::npos);
  EXPECT_TRUE(opened.isEmpty());
  f->netEdit()->setPlainText(kvt::plane::planeExampleNet().join(QLatin1Char('\n')));
  f->chkLoopClosure();
  const std::vector<std::string> lines = f->dm().closureLines;
  ASSERT_FALSE(lines.empty());
  ASSERT_TRUE(f->outputClosures());
  ASSERT_EQ(opened.size(), 1);
  ASSERT_TRUE(f->outputClosures());
  ASSERT_EQ(opened.size(), 2);
  EXPECT_EQ(opened[0], opened[1]);
  const QString out = dir.filePath(QStringLiteral("closure.txt"));
  const int rc = std::system((python() + " '" + std::string(KVT_SOURCE_DIR) +
                              "/tests/plane/plane_docx_dump.py' '" + opened[0].toStdString() +
                              "' '" + out.toStdString() + "'")
                                 .c_str());
  if (WIFEXITED(rc) && WEXITSTATUS(rc) == 77) GTEST_SKIP() << "python-docx missing";
  ASSERT_EQ(rc, 0);
  std::vector<std::string> expected;
  for (int twice = 0; twice < 2; ++twice)
    for (const std::string& l : lines)
      if (l.find_first_not_of(" \t") != std::string::npos) expected.push_back("P\t" + l);
  std::vector<std::string> got;
  for (const std::string& l : kvt::readTextLines(out.toStdString()))
    if (!l.empty()) got.push_back(l);
  EXPECT_EQ(got, expected);
}

// The conversion page: "选择文件" fills the source box, each tab's options reach its converter,
// "查看原始数据" shows the record of the line under the cursor.
TEST_F(PlaneFormTest, ConversionPageOptionsAndFiles) {
  Tpmainform* f = newWindow();
  ASSERT_NE(f, nullptr);
  const QString data = QStringLiteral(KVT_TEST_DATA) + QStringLiteral("/plane/");
  QString askedFolder = QStringLiteral("(not asked)");
  QStringList chosen;
  f->chooseFilesHook = [&](const QString& folder) {
    askedFolder = folder;
    return chosen;
  };
  struct Case {
    int tab;
    const char* file;
    std::function<void()> options;
    const char* firstLine;  // of the result
    bool hasHeights;        // ",H," lines in the result
  };
  const std::vector<Case> cases{
      {0, "fsdi_plain.txt", [&] { f->fsdiHeightsBox()->setChecked(false); }, "S1", false},
      {0, "fsdi_encoded.txt", [&] { f->fsdiHeightsBox()->setChecked(true); }, "S1", true},
      {1, "tcas.pg0", [&] { f->tcasFixedBox()->setText(QStringLiteral("255")); }, "1.00,255,2",
       false},
      {1, "tcas.pg0",
       [&] { childWithText<QRadioButton>(f, QStringLiteral("高差观测数据"))->setChecked(true); },
       "S1,A,0.2001,0.1000", false},
      {2, "south.txt", [&] {}, "1.5,3,2", false},
      {2, "south.txt",
       [&] { childWithText<QRadioButton>(f, QStringLiteral("高程数据"))->setChecked(true); },
       "B,50.000", false},
      {3, "suc_two_blocks.txt", [&] {}, "S1", true},
      {3, "suc_two_blocks.txt", [&] { f->sucDropHeightsBox()->setChecked(true); }, "S1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    f->convertSource()->clear();
    f->convertResult()->clear();
    chosen = QStringList{data + QString::fromUtf8(c.file)};
    f->chooseRecordFiles();
    EXPECT_EQ(f->convertSource()->toPlainText().trimmed(), QDir::toNativeSeparators(chosen[0]));
    f->convertTabs()->setCurrentIndex(c.tab);
    c.options();
    f->convertRecords();
    const QStringList out = f->convertResult()->toPlainText().split(QLatin1Char('\n'));
    ASSERT_FALSE(out.isEmpty());
    EXPECT_EQ(out[0], QString::fromUtf8(c.firstLine));
    EXPECT_EQ(out.filter(QStringLiteral(",H,")).isEmpty(), !c.hasHeights);
  }
  // The dialog starts in the folder of the last chosen file.
  EXPECT_EQ(QDir(askedFolder), QDir(data));
  // A TCAS error that does not fit one byte is refused, nothing converted.
  f->convertResult()->clear();
  f->convertTabs()->setCurrentIndex(1);
  f->tcasFixedBox()->setText(QStringLiteral("300"));
  f->convertRecords();
  EXPECT_TRUE(f->convertResult()->toPlainText().isEmpty());
  EXPECT_TRUE(lastReportText(f).find("0到255") != std::string::npos) << lastReportText(f);

  // "查看原始数据": the line under the cursor names the file shown.
  f->convertSource()->setPlainText(QStringLiteral("no such file\n") + data +
                                   QStringLiteral("south.txt"));
  QTextCursor cur = f->convertSource()->textCursor();
  cur.movePosition(QTextCursor::Start);
  f->convertSource()->setTextCursor(cur);
  EXPECT_FALSE(f->viewRecordFile());
  EXPECT_TRUE(f->convertSource()->toPlainText().startsWith(QStringLiteral("no such file")));
  cur.movePosition(QTextCursor::Down);
  f->convertSource()->setTextCursor(cur);
  ASSERT_TRUE(f->viewRecordFile());
  const std::vector<std::string> record = kvt::readTextLines((data + "south.txt").toStdString());
  QStringList shown;
  for (const std::string& l : record) shown << QString::fromStdString(l);
  EXPECT_EQ(f->convertSource()->toPlainText(), shown.join(QLatin1Char('\n')));
  // The shown record converts directly.
  f->convertResult()->clear();
  f->convertTabs()->setCurrentIndex(2);
  f->southPlaneButton()->setChecked(true);
  f->convertDirectBox()->setChecked(true);
  f->convertRecords();
  EXPECT_TRUE(f->convertResult()->toPlainText().startsWith(QStringLiteral("1.5,3,2")));
}

// "GNSS几何水准法测定垂线偏差": the slope of the height anomaly through the station and the first
// two ticked points.
TEST_F(PlaneFormTest, GnssLevellingDeflection) {
  Tpmainform* f = newWindow();
  ASSERT_NE(f, nullptr);
  const double rho = 206264.80624709635515;
  // ζ = −(10·x + 5·y)/ρ: ξ = 10", η = 5".
  kvt::Table& g = f->dm().GLflct;
  struct P {
    const char* name;
    double x, y;
  };
  for (const P& p : {P{"G1", 0, 0}, P{"G2", 1000, 0}, P{"G3", 0, 1000}, P{"G4", 2000, 0}}) {
    const double zeta = -(10 * p.x + 5 * p.y) / rho;
    g.appendStoredRow({std::string(p.name), p.x, p.y, 100.0 - zeta, 100.0});
  }
  g.appendStoredRow({std::string("G5"), 5.0, 5.0});  // no heights
  f->fillGnssPoints();
  ASSERT_EQ(f->gnssPointList()->count(), 5);
  auto tick = [&](std::initializer_list<int> rows) {
    for (int i = 0; i < f->gnssPointList()->count(); ++i)
      f->gnssPointList()->item(i)->setCheckState(Qt::Unchecked);
    for (int r : rows) f->gnssPointList()->item(r)->setCheckState(Qt::Checked);
  };
  struct Case {
    int station;
    std::initializer_list<int> ticked;
    bool ok;
    const char* message;
  };
  for (const Case& c :
       {Case{0, {1}, false, "请选择测站并勾选两个点"}, Case{0, {1, 4}, false, "没有坐标：G5"},
        Case{0, {1, 3}, false, "三点共线"}, Case{0, {1, 2, 3}, true, ""}}) {
    f->gnssStationBox()->setCurrentIndex(c.station);
    tick(c.ticked);
    EXPECT_EQ(f->gnssDeflection(), c.ok) << c.message;
    if (!c.ok) {
      EXPECT_TRUE(lastReportText(f).find(c.message) != std::string::npos) << lastReportText(f);
      EXPECT_TRUE(kvt::isNull(g.storedValue(0, g.fieldIndex("cosi"))));
    }
  }
  EXPECT_NEAR(std::get<double>(g.storedValue(0, g.fieldIndex("cosi"))), 10.0, 0.011);
  EXPECT_NEAR(std::get<double>(g.storedValue(0, g.fieldIndex("yita"))), 5.0, 0.011);
}

// The text tools on the converted text and "单导线转换" on the editor; a line they cannot read
// is named and the text stays.
TEST_F(PlaneFormTest, TextToolsAndSingleTraverse) {
  Tpmainform* f = newWindow();
  ASSERT_NE(f, nullptr);
  const QString block = QStringLiteral(
      "S1\nA,L,0\nA,S,100.0000\nA,H,0.0008,0.1000\nB,L,60.001\nB,S,149.9782\nB,H,2.6196\nS2\n"
      "A,L,0");
  struct Case {
    std::function<void()> tool;
    const QPlainTextEdit* box;
    const char* expected;
  };
  const std::vector<Case> cases{
      {[&] { f->splitResultHeights(); }, f->fsdiHeightLinesBox(), "A,B,2.61880,0.1000"},
      {[&] {
         f->betweenTargetsBox()->setChecked(false);
         f->extractResultHeights();
       },
       f->convertResult(), "S1,A,0.00080,0.100,\nS1,B,2.61960,0.150,"},
      {[&] {
         f->betweenTargetsBox()->setChecked(true);
         f->extractResultHeights();
       },
       f->convertResult(), "A,B,2.61880,0.250,"},
      {[&] { f->removeResultHLines(); }, f->convertResult(),
       "S1\nA,L,0\nA,S,100.0000\nB,L,60.001\nB,S,149.9782\nS2\nA,L,0"},
  };
  for (const Case& c : cases) {
    f->convertResult()->setPlainText(block);
    c.tool();
    EXPECT_EQ(c.box->toPlainText(), QString::fromUtf8(c.expected));
  }
  // A height that is no number: named by its line, the boxes unchanged.
  f->convertResult()->setPlainText(QStringLiteral("S\nA,H,x"));
  f->fsdiHeightLinesBox()->setPlainText(QStringLiteral("kept"));
  f->splitResultHeights();
  EXPECT_EQ(f->fsdiHeightLinesBox()->toPlainText(), QStringLiteral("kept"));
  EXPECT_TRUE(lastReportText(f).find("第2行") != std::string::npos) << lastReportText(f);

  // "单导线转换": four legs give two stations that replace the editor's text.
  f->netEdit()->setPlainText(
      QStringLiteral("P0,150.000,0\nP1,200.000,120.3000\nP2,180.000,-120.3000\nP3"));
  f->convertTraverse();
  EXPECT_EQ(f->netEdit()->toPlainText(),
            QStringLiteral("P1\nP0,L,0\nP0,S,150.0000\nP2,L,120.300000\nP2,S,200.0000\nP2\nP1,L,0\n"
                           "P3,L,239.300000\nP3,S,180.0000"));
  f->netEdit()->setPlainText(QStringLiteral("A,1,0\nB,x,0\nC"));
  f->convertTraverse();
  EXPECT_EQ(f->netEdit()->toPlainText(), QStringLiteral("A,1,0\nB,x,0\nC"));
  EXPECT_TRUE(lastReportText(f).find("第2行") != std::string::npos) << lastReportText(f);
}

namespace {
QPushButton* buttonNamed(QWidget* w, const QString& text) {
  for (QPushButton* b : w->findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}
}  // namespace

TEST_F(PlaneFormTest, SidePanelShowsTheEllipsoidValuesWhole) {
  Tpmainform* f =
      open(QStringLiteral(KVT_SOURCE_DIR) + QStringLiteral("/examples/plane/traverse.pxy"));
  ASSERT_NE(f, nullptr);
  QScrollArea* area = f->settingsArea();
  ASSERT_NE(area, nullptr);
  // The longest values of the coordinate-system group, as the presets write them.
  f->ellipsoidBox()->setCurrentIndex(0);
  f->flatteningBox()->setText(QStringLiteral("298.257222101"));
  QApplication::processEvents();
  for (QLineEdit* e : {f->semiMajorBox(), f->flatteningBox()}) {
    const int need = e->fontMetrics().horizontalAdvance(e->text());
    EXPECT_GE(e->width(), need) << e->text().toStdString();
    const QPoint right = e->mapTo(area->viewport(), QPoint(e->width(), 0));
    EXPECT_LE(right.x(), area->viewport()->width()) << e->text().toStdString();
  }
  EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0);
}

TEST_F(PlaneFormTest, ObservationFileOpenSaveAndClipboard) {
  Tpmainform* f = newWindow();
  ASSERT_NE(f, nullptr);
  QPushButton* openButton = buttonNamed(f, QStringLiteral("打开观测值文件"));
  QPushButton* saveButton = buttonNamed(f, QStringLiteral("保存观测值文件"));
  QPushButton* pasteButton = buttonNamed(f, QStringLiteral("从剪贴板中拷贝数据"));
  ASSERT_TRUE(openButton && saveButton && pasteButton);

  // Opening replaces the editor's text (CRLF file, Chinese names kept).
  const QString in = dir.filePath(QStringLiteral("net.in2"));
  {
    QFile file(in);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("1,1,1\r\n甲,100,200\r\n甲\r\n乙,L,0\r\n乙,S,120.5\r\n").toUtf8());
  }
  f->netEdit()->setPlainText(QStringLiteral("old text"));
  dialogFile = in;
  openButton->click();
  EXPECT_EQ(f->netEdit()->toPlainText(),
            QStringLiteral("1,1,1\n甲,100,200\n甲\n乙,L,0\n乙,S,120.5"));

  // Saving writes the editor's lines, each ended by CRLF; opening the saved file gives the
  // same text back.
  f->netEdit()->appendPlainText(QStringLiteral("丙,L,90"));
  const QString expected = f->netEdit()->toPlainText();
  const QString out = dir.filePath(QStringLiteral("saved.in2"));
  dialogFile = out;
  saveButton->click();
  QFile saved(out);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(saved.readAll()),
            QStringLiteral("1,1,1\r\n甲,100,200\r\n甲\r\n乙,L,0\r\n乙,S,120.5\r\n丙,L,90\r\n"));
  f->netEdit()->clear();
  openButton->click();
  EXPECT_EQ(f->netEdit()->toPlainText(), expected);

  // A cancelled dialog changes nothing; a missing file is reported and the text stays.
  dialogFile.clear();
  openButton->click();
  saveButton->click();
  EXPECT_EQ(f->netEdit()->toPlainText(), expected);
  dialogFile = dir.filePath(QStringLiteral("missing.in2"));
  openButton->click();
  EXPECT_EQ(f->netEdit()->toPlainText(), expected);
  EXPECT_FALSE(lastReportText(f).empty());

  // The clipboard's text is appended; an empty clipboard leaves the editor.
  QApplication::clipboard()->setText(QStringLiteral("丁\n甲,L,0"));
  pasteButton->click();
  EXPECT_EQ(f->netEdit()->toPlainText(), expected + QStringLiteral("\n丁\n甲,L,0"));
  QApplication::clipboard()->clear();
  pasteButton->click();
  EXPECT_EQ(f->netEdit()->toPlainText(), expected + QStringLiteral("\n丁\n甲,L,0"));
}

TEST_F(PlaneFormTest, ScrollToSelectsTheStationsBlock) {
  Tpmainform* f = newWindow();
  ASSERT_NE(f, nullptr);
  f->netEdit()->setPlainText(
      QStringLiteral("1,1,1\nA',0,0\nA'\nB,L,0\nB,S,10\nB\n// note\nA',L,0\nC,L,1\nC"));
  f->textToTable();
  struct Case {
    const char* station;
    bool scroll;
    const char* selected;
  };
  const Case cases[] = {
      {"A'", true, "A'\nB,L,0\nB,S,10"},
      {"B", true, "B\n// note\nA',L,0\nC,L,1"},
      {"C", true, "C"},    // a last station without observations
      {"B", false, ""},    // unticked: the editor is left alone
      {"全部", true, ""},  // all rows: no block
  };
  for (const Case& c : cases) {
    QTextCursor none = f->netEdit()->textCursor();
    none.clearSelection();
    f->netEdit()->setTextCursor(none);
    f->scrollToBox()->setChecked(c.scroll);
    f->setStationFilter(QString::fromUtf8(c.station));
    EXPECT_EQ(f->netEdit()->textCursor().selectedText().replace(QChar(0x2029), QLatin1Char('\n')),
              QString::fromUtf8(c.selected))
        << c.station;
  }
  // The filter itself is by value: the apostrophe name shows its own rows.
  f->setStationFilter(QStringLiteral("A'"));
  EXPECT_EQ(f->rawGrid()->model()->rowCount(), 2);
}

TEST_F(PlaneFormTest, ClosureRowsDraggedIntoThePane) {
  Tpmainform* f = adjusted();
  ASSERT_NE(f, nullptr);
  // The example's one traverse listed both ways: "最小闭合差" beside "最大闭合差".
  for (QCheckBox* b : f->findChildren<QCheckBox*>())
    if (b->text() == QStringLiteral("最小闭合差")) b->setChecked(true);
  run(QStringLiteral("proc.loopClosure"));
  QListWidget* list = f->closureList();
  ASSERT_GE(list->count(), 2);
  // Two rows selected (the second first): the drag carries both, in list order.
  list->clearSelection();
  list->item(1)->setSelected(true);
  list->item(0)->setSelected(true);
  QModelIndexList rows = list->selectionModel()->selectedIndexes();
  std::unique_ptr<QMimeData> mime(list->model()->mimeData(rows));
  ASSERT_NE(mime, nullptr);
  EXPECT_EQ(mime->text(), list->item(0)->text() + QLatin1Char('\n') + list->item(1)->text());

  QWidget* target = main->runInfo()->viewport();
  const QPoint at(10, 10);
  QDragEnterEvent enter(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(at), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  EXPECT_TRUE(drop.isAccepted());
  EXPECT_TRUE(pane().contains(list->item(0)->text()));
  EXPECT_TRUE(pane().contains(list->item(1)->text()));

  // Plain text from elsewhere is not written by the window (the pane stays read-only).
  const QString before = pane();
  QMimeData other;
  other.setText(QStringLiteral("外来文字"));
  QDropEvent foreign(QPointF(at), Qt::CopyAction, &other, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &foreign);
  EXPECT_EQ(pane(), before);

  // The list's menu: "输出" writes every row, "删除" the selected rows, "清除" all.
  auto action = [list](const char* text) -> QAction* {
    for (QAction* a : list->actions())
      if (a->text() == QString::fromUtf8(text)) return a;
    return nullptr;
  };
  ASSERT_TRUE(action("输出") && action("删除") && action("清除"));
  const QStringList all = [list] {
    QStringList r;
    for (int i = 0; i < list->count(); ++i) r << list->item(i)->text();
    return r;
  }();
  action("输出")->trigger();
  EXPECT_EQ(f->lastReport().mid(0, all.size()), all);
  EXPECT_EQ(f->lastReport().size(), all.size() + 2);  // an empty line and the precision
  const QString third = list->count() > 2 ? list->item(2)->text() : QString();
  list->clearSelection();
  list->item(0)->setSelected(true);
  list->item(1)->setSelected(true);
  action("删除")->trigger();
  EXPECT_EQ(list->count(), all.size() - 2);
  if (!third.isEmpty()) {
    EXPECT_EQ(list->item(0)->text(), third);
  }
  action("清除")->trigger();
  EXPECT_EQ(list->count(), 0);
}

TEST_F(PlaneFormTest, ScreenMapOverAnExistingDrawing) {
  Tpmainform* f = adjusted();
  ASSERT_NE(f, nullptr);
  int dialogs = 0;
  main->hooks().fileDialogHook = [&](const QString&, const QString&, const QString&, bool, int*) {
    ++dialogs;
    return dialogFile;
  };
  run(QStringLiteral("proc.draw"));
  EXPECT_EQ(dialogs, 0);
  auto* alone = qobject_cast<kvt::graphics::TveyermapFrm*>(main->activeForm());
  ASSERT_NE(alone, nullptr);
  const int networkPoints = alone->pointTable().storedRowCount();
  // Without the option no file is asked for; with it, the chosen drawing's points come first.
  const QString under = dir.filePath(QStringLiteral("under.tm"));
  kvt::writeTmFile(under.toStdString(), {"1,井1,100.0,200.0", "2,井2,150.0,260.0"});
  main->mutableOptions().TxtImgAppend2ExistsFile = true;
  dialogFile = under;
  f->drawScreenMap();
  QApplication::processEvents();
  auto* over = qobject_cast<kvt::graphics::TveyermapFrm*>(main->activeForm());
  ASSERT_NE(over, nullptr);
  ASSERT_EQ(over->pointTable().storedRowCount(), networkPoints + 2);
  EXPECT_EQ(
      kvt::valueToText(over->pointTable().storedValue(0, over->pointTable().fieldIndex("pntname"))),
      "井1");

  // A drawing that cannot be read is named in the pane; the network is drawn alone.
  dialogFile = dir.filePath(QStringLiteral("missing.tm"));
  f->drawScreenMap();
  QApplication::processEvents();
  auto* fallback = qobject_cast<kvt::graphics::TveyermapFrm*>(main->activeForm());
  ASSERT_NE(fallback, nullptr);
  EXPECT_EQ(fallback->pointTable().storedRowCount(), networkPoints);
  EXPECT_TRUE(lastReportText(f).find("missing.tm") != std::string::npos) << lastReportText(f);
  EXPECT_EQ(dialogs, 2);
}

TEST_F(PlaneFormTest, DeformationAnalysisOfTwoCampaignsOnTheResurveyPage) {
  Tpmainform* f = newWindow();
  ASSERT_NE(f, nullptr);
  const QString ex = QStringLiteral(KVT_SOURCE_DIR "/examples/deform/");
  // "…" puts the dialog's answer into its box; a cancelled dialog leaves the box as it was.
  dialogFile = ex + QStringLiteral("campaign2015.bin");
  f->chooseDeformFile(0);
  EXPECT_EQ(f->deformFileBox(0)->text(), dialogFile);
  dialogFile.clear();
  f->chooseDeformFile(0);
  EXPECT_EQ(f->deformFileBox(0)->text(), ex + QStringLiteral("campaign2015.bin"));
  // Nothing to put into the document before an analysis.
  EXPECT_FALSE(f->outputDeformation());
  EXPECT_TRUE(opened.isEmpty());
  EXPECT_EQ(f->lastReport(), QStringList{QStringLiteral("没有变形分析结果可输出！")});
  f->deformFileBox(1)->setText(ex + QStringLiteral("campaign2019.bin"));
  run(QStringLiteral("plane.deform"));
  EXPECT_TRUE(pane().contains(QStringLiteral("移动的点：P3"))) << pane().toStdString();
  // "输出": the report into the session's document, which the desktop is asked to open; the
  // pane says so in the GNSS window's words.
  run(QStringLiteral("plane.deformOutput"));
  ASSERT_EQ(opened.size(), 1);
  EXPECT_TRUE(opened[0].endsWith(QStringLiteral(".docx")));
  EXPECT_TRUE(QFile::exists(opened[0]));
  EXPECT_EQ(f->lastReport(),
            QStringList{QStringLiteral("变形分析结果已输出到Word，正在打开：") + opened[0]});
  {
    // Read back by python-docx: the report's lines are the document's paragraphs.
    const QString out = dir.filePath(QStringLiteral("deform.txt"));
    const int rc = std::system((python() + " '" + std::string(KVT_SOURCE_DIR) +
                                "/tests/plane/plane_docx_dump.py' '" + opened[0].toStdString() +
                                "' '" + out.toStdString() + "'")
                                   .c_str());
    if (!(WIFEXITED(rc) && WEXITSTATUS(rc) == 77)) {
      ASSERT_EQ(rc, 0);
      QFile dump(out);
      ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
      const QString text = QString::fromUtf8(dump.readAll());
      EXPECT_TRUE(text.contains(QStringLiteral("P\t移动的点：P3"))) << text.toStdString();
      EXPECT_TRUE(text.contains(QStringLiteral("协方差阵作为已知值采用"))) << text.toStdString();
    }
  }
  EXPECT_TRUE(pane().contains(QStringLiteral("协方差阵作为已知值采用")));
  const kvt::Table& t = f->dm().deform;
  ASSERT_EQ(t.storedRowCount(), 8);
  const int p3 = t.find("pntname", kvt::Value{std::string("P3")});
  ASSERT_GE(p3, 0);
  EXPECT_EQ(kvt::valueToText(t.cell(p3, "state")), "移动");
  // A level outside (0, 1) is refused and the table kept.
  f->deformAlphaBox()->setText(QStringLiteral("1.5"));
  run(QStringLiteral("plane.deform"));
  EXPECT_NE(lastReportText(f).find("显著性水平α应在0与1之间"), std::string::npos)
      << lastReportText(f);
  EXPECT_EQ(t.storedRowCount(), 8);
  // A file that is not there: named in the pane, the table emptied.
  f->deformAlphaBox()->setText(QStringLiteral("0.01"));
  f->deformFileBox(1)->setText(ex + QStringLiteral("not_there.bin"));
  run(QStringLiteral("plane.deform"));
  EXPECT_NE(lastReportText(f).find("not_there.bin"), std::string::npos) << lastReportText(f);
  EXPECT_EQ(t.storedRowCount(), 0);
  // A failed analysis leaves no report to put out.
  EXPECT_FALSE(f->outputDeformation());
  EXPECT_EQ(opened.size(), 1);
}

// "CAD网图" without the CAD program: the drawing is written beside the project (numbered past a
// drawing already there), and the pane says where and how to choose a CAD program.
TEST_F(PlaneFormTest, MissingCadProgramKeepsTheDrawingBesideTheProject) {
  Tpmainform* f = adjusted();
  ASSERT_NE(f, nullptr);
  const QString path = dir.filePath(QStringLiteral("net.pxy"));
  f->saveContent(path);
  writeFileAtomic(dir.filePath(QStringLiteral("net.dxf")).toStdString(), "0\nEOF\n");
  auto sink = std::make_unique<TDxfCadSink>("kvt-no-such-cad-program");
  sink->launcher = [](const std::string&, const std::vector<std::string>&, std::string& error) {
    error = "kvt-no-such-cad-program: No such file or directory";
    return false;
  };
  f->setCadSink(std::move(sink));
  f->drawOutCadMap({});
  const QString kept = dir.filePath(QStringLiteral("net-2.dxf"));
  EXPECT_TRUE(pane().contains(
      QStringLiteral("不能启动绘图程序 kvt-no-such-cad-program 打开DXF文件 ") + kept))
      << pane().toStdString();
  EXPECT_TRUE(pane().contains(QStringLiteral("“设置”的“输出”页"))) << pane().toStdString();
  const std::vector<std::string> dxf = readTextLines(kept.toStdString());
  ASSERT_FALSE(dxf.empty());
  EXPECT_EQ(dxf.back(), "EOF");
  EXPECT_EQ(readTextLines(dir.filePath(QStringLiteral("net.dxf")).toStdString()),
            (std::vector<std::string>{"0", "EOF"}));
}

// "绘图" of "变形分析": nothing without an analysis; after one the map window shows the
// drawing of the analysis table (the module's lines, the scale stated on it).
TEST_F(PlaneFormTest, DeformationDrawingGoesToTheMapWindow) {
  Tpmainform* f = newWindow();
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->drawDeformation().isEmpty());
  EXPECT_TRUE(pane().contains(QStringLiteral("没有变形分析结果可绘图")));
  const QString ex = QStringLiteral(KVT_SOURCE_DIR "/examples/deform/");
  f->deformFileBox(0)->setText(ex + QStringLiteral("campaign2015.bin"));
  f->deformFileBox(1)->setText(ex + QStringLiteral("campaign2019.bin"));
  run(QStringLiteral("plane.deform"));
  run(QStringLiteral("plane.deformDraw"));
  auto* map = qobject_cast<kvt::graphics::TveyermapFrm*>(main->activeForm());
  ASSERT_NE(map, nullptr);
  EXPECT_TRUE(map->windowTitle().startsWith(QStringLiteral("变形图：")));
  EXPECT_EQ(map->map().drawCmdTxts, kvt::deformDrawingLines(kvt::deformDrawing(f->dm().deform)));
}
