// The levelling window offscreen: opening a project and an observation text, the pages'
// grids and tree, the commands routed from the main window, saving and a damaged project.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "../office/handover_check.h"
#include "foundations/numtext.h"
#include "foundations/text_file.h"
#include "graphics/ui/map_form.h"
#include "levelling/ui/level_form.h"
#include "shell/module_kinds.h"
#include "shell/ui/chooser.h"
#include "shell/ui/main_form.h"
#include "shell/ui/table_grid.h"

using namespace kvt;
using kvt::levelling::THtform;
using kvt::shell::TMainForm;

namespace {

// The example project that several tests open. They rely on its contents: 6 heights, 7 rows in WF,
// 14 rows in D and 3 closure loops.
const QString kExample =
    QStringLiteral(KVT_SOURCE_DIR) + QStringLiteral("/examples/level/benchmark_loops.htr");

// Builds a main window in a temporary folder and replaces its question, file dialog and document
// opener with hooks, so the tests run offscreen without any modal dialog.
class LevelFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // The ini file and the data folder both lie in the temporary folder;
    // OptionsAreKeptForTheNextWindow reads that kvt.ini back.
    main = std::make_unique<TMainForm>(kvt::shell::TShellPaths{
        dir.filePath(QStringLiteral("kvt.ini")), dir.filePath(QStringLiteral("data"))});
    // Every question is answered No, so no prompt waits for a user.
    main->hooks().questionHook = [](const QString&) {
      return static_cast<int>(TMainForm::answerNo);
    };
    // Every file dialog records what it offered and returns dialogFile. The tests clear dialogFile
    // to act as a cancelled dialog.
    main->hooks().fileDialogHook = [this](const QString&, const QString& proposal, const QString&,
                                          bool, int*) {
      dialogProposal = proposal;
      return dialogFile;
    };
    // Office files go to the test's folder and are not opened.
    main->setOfficeDir(dir.filePath(QStringLiteral("office")));
    // Files that would be opened after an office export are only recorded, and the hook reports
    // success.
    main->hooks().documentOpener = [this](const QString& file) {
      opened << file;
      return true;
    };
    // Level windows are made for the level kind. The map window is registered as well because
    // drawRouteMap opens one.
    main->registerModule(kvt::shell::kindLevel, [](TMainForm* m) { return new THtform(m); });
    main->registerModule(kvt::shell::kindMap,
                         [](TMainForm* m) { return new kvt::graphics::TveyermapFrm(m); });
    // Shows the window at a fixed size so the grids are laid out and painted; hasRed samples those
    // pixels.
    main->resize(1280, 800);
    main->show();
  }
  void TearDown() override {
    // Closes the main window before it is destroyed, so its child windows close too.
    main->close();
    main.reset();
  }
  // Opens a project or text through the main window and returns the active form as a level window,
  // or null when the active form is not one. Pending events are processed before the test looks at
  // the grids.
  THtform* open(const QString& file) {
    main->openItemPrj(file);
    auto* f = qobject_cast<THtform*>(main->activeForm());
    if (f) QApplication::processEvents();
    return f;
  }
  // Writes the text into the temporary folder and returns the full path, ready to be opened.
  QString write(const QString& name, const std::string& text) {
    const QString path = dir.filePath(name);
    writeFileAtomic(path.toStdString(), text);
    return path;
  }
  // The main window's run-information pane, where the level window writes its messages.
  QString pane() const { return main->runInfo()->toPlainText(); }
  // Finds the command by id in the active form's table, runs its handler directly and then lets
  // queued events run. A failed ASSERT here ends only this helper, not the calling test.
  void run(const QString& id) {
    const kvt::shell::TCommand* c = main->activeForm()->commandTable().find(id);
    ASSERT_NE(c, nullptr) << id.toStdString();
    c->handler();
    QApplication::processEvents();
  }

  QTemporaryDir dir;
  std::unique_ptr<TMainForm> main;
  // Empty means cancelled; an export test sets it to the file it expects to be written.
  QString dialogFile;
  QString dialogProposal;  // what the last file dialog offered
  // Every file the document opener was asked to open, in order.
  QStringList opened;
};

// Samples every second pixel in both directions (a quarter of the image) and returns true at the
// first clearly red one: red above 200, green and blue below 120.
bool hasRed(const QImage& img) {
  for (int y = 0; y < img.height(); y += 2)
    for (int x = 0; x < img.width(); x += 2) {
      const QRgb c = img.pixel(x, y);
      if (qRed(c) > 200 && qGreen(c) < 120 && qBlue(c) < 120) return true;
    }
  return false;
}

}  // namespace

// Writes the first half of the example's bytes as cut.htr. Opening it reports an exception and
// leaves savingName empty, so a save must ask for a name. With the dialog cancelled, the file
// keeps exactly the cut bytes.
TEST_F(LevelFormTest, ADamagedProjectIsNeverWrittenOver) {
  QFile example(kExample);
  ASSERT_TRUE(example.open(QIODevice::ReadOnly));
  const QByteArray whole = example.readAll();
  const QByteArray cut = whole.left(whole.size() / 2);
  const QString path = dir.filePath(QStringLiteral("cut.htr"));
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(cut);
  }
  THtform* f = open(path);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(pane().contains(QStringLiteral("打开水准平差项目出现异常"))) << pane().toStdString();
  // No saving name means the window is not bound to the damaged file.
  EXPECT_TRUE(f->savingName.isEmpty());
  // Ctrl+S asks for a name (cancelled): the damaged file keeps its bytes.
  dialogFile.clear();
  // runCommand returns true here: the command exists and runs, even though the dialog is
  // cancelled.
  ASSERT_TRUE(main->runCommand(QStringLiteral("file.save")));
  QFile again(path);
  ASSERT_TRUE(again.open(QIODevice::ReadOnly));
  EXPECT_EQ(again.readAll(), cut);
}

// openItems with an empty name gives an empty level window. The closure check then only reports
// that there is no data, sets no closure text and leaves the window marked as saved.
TEST_F(LevelFormTest, AnEmptyProjectOffersNoClosurePassAndNoResultFile) {
  ASSERT_NE(main->openItems(kvt::shell::kindLevel, QString()), nullptr);
  auto* f = qobject_cast<THtform*>(main->activeForm());
  ASSERT_NE(f, nullptr);
  run(QStringLiteral("proc.loopClosure"));
  EXPECT_TRUE(pane().contains(QStringLiteral("没有观测数据，不能计算闭合差。")))
      << pane().toStdString();
  EXPECT_TRUE(f->closureLabel()->text().isEmpty());
  EXPECT_FALSE(f->closureCompareLabel()->styleSheet().contains(QStringLiteral("green")));
  EXPECT_TRUE(f->contentSaved);  // nothing changed
  // A height network writes no coordinate result file: the command is not offered.
  EXPECT_FALSE(main->runCommand(QStringLiteral("net.saveResult")));
  ASSERT_NE(main->commandAction(QStringLiteral("net.saveResult")), nullptr);
  EXPECT_FALSE(main->commandAction(QStringLiteral("net.saveResult"))->isEnabled());
}

// The chooser's button for the level kind is enabled, so level projects can be opened from it.
TEST_F(LevelFormTest, ChooserButtonIsEnabled) {
  main->showChooser();
  ASSERT_NE(main->chooser(), nullptr);
  EXPECT_TRUE(main->chooser()->kindButton(kvt::shell::kindLevel)->isEnabled());
}

// The counts follow from the example project; the window opens marked as saved.
TEST_F(LevelFormTest, ProjectFillsThePages) {
  THtform* f = open(kExample);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->windowTitle().left(4), QStringLiteral("水准平差"));
  EXPECT_EQ(f->hGrid()->model()->rowCount(), 6);
  EXPECT_EQ(f->wfGrid()->model()->rowCount(), 7);
  EXPECT_EQ(f->dGrid()->model()->rowCount(), 14);
  EXPECT_GT(f->pGrid()->model()->rowCount(), 0);
  EXPECT_GT(f->hrGrid()->model()->rowCount(), 0);
  EXPECT_EQ(f->closureTree()->topLevelItemCount(), 3);
  EXPECT_TRUE(f->obsEdit()->toPlainText().contains(QStringLiteral("BM1,N1,1.20310")));
  EXPECT_FALSE(f->modhLabel()->text().isEmpty());
  // Opened as saved; typing in a grid is a change.
  EXPECT_TRUE(f->contentSaved);
  QAbstractItemModel* d = f->dGrid()->model();
  // Editing one cell of D (row 0, column 2) through the model is enough to mark the window
  // unsaved.
  ASSERT_TRUE(d->setData(d->index(0, 2), QStringLiteral("1.2032"), Qt::EditRole));
  EXPECT_FALSE(f->contentSaved);
}

TEST_F(LevelFormTest, ObservationTextAdjustedThroughTheCommands) {
  const QString in1 = write(QStringLiteral("loop.IN1"),
                            "// the single loop\nA,100.000\nA,B,1.000,1\nB,C,2.000,2\n"
                            "C,A,-3.003,3\n");
  // The comment line is skipped, so D holds the three sections. An observation text leaves
  // savingName empty.
  THtform* f = open(in1);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->dm().D.storedRowCount(), 3);
  EXPECT_TRUE(f->savingName.isEmpty());  // an observation text is no project
  f->dataButton(0)->setChecked(true);
  run(QStringLiteral("proc.loopClosure"));
  EXPECT_EQ(f->closureTree()->topLevelItemCount(), 1);
  // The loop closes to 1+2-3.003 = -0.003 m, and 3 mm over 6 km gives 3/√6 = 1.2247.
  EXPECT_EQ(f->closureLabel()->text(), QStringLiteral("1.2247"));
  run(QStringLiteral("proc.adjust"));
  EXPECT_TRUE(pane().contains(QStringLiteral("水准平差完成!")));
  // With one redundant observation and weights 1/S, pvv = 3²/6 = 1.5 and Mo = √1.5 = 1.2247.
  EXPECT_TRUE(pane().contains(QStringLiteral("验后单位权中误差:Mo=1.2247mm/km")));
  EXPECT_EQ(f->pages()->currentIndex(), 5);
  EXPECT_EQ(f->hGrid()->model()->rowCount(), 3);

  // Saved as a project and opened again in a new window: the same tables and text.
  const QString path = dir.filePath(QStringLiteral("loop.htr"));
  // Saving binds the window to the project file and marks it saved; the copy opened below must
  // show the same text, heights and loop.
  f->saveContent(path);
  EXPECT_TRUE(pane().contains(QStringLiteral("水准项目已保存到:")));
  EXPECT_TRUE(f->contentSaved);
  // (A copy: the same file again would bring its open window forward.)
  const QString copy = dir.filePath(QStringLiteral("loop-copy.htr"));
  ASSERT_TRUE(QFile::copy(path, copy));
  THtform* g = open(copy);
  ASSERT_NE(g, nullptr);
  // A different window, because the copy has a different path.
  ASSERT_NE(g, f);
  EXPECT_EQ(g->obsEdit()->toPlainText(), f->obsEdit()->toPlainText());
  EXPECT_EQ(g->dm().H.storedRowCount(), 3);
  EXPECT_EQ(g->closureTree()->topLevelItemCount(), 1);
}

// The pages' buttons are the window's command rows: named by their row, enabled as the row
// says, and a click runs the row (here the closure page's "检查", the processing command).
TEST_F(LevelFormTest, PageButtonsRunTheirCommandRows) {
  // Every button that has an object name must match a command row of that name and show the row's
  // caption; at least 40 such buttons exist.
  THtform* f = open(
      write(QStringLiteral("rows.IN1"), "A,100.000\nA,B,1.000,1\nB,C,2.000,2\nC,A,-3.003,3\n"));
  ASSERT_NE(f, nullptr);
  int made = 0;
  for (const QPushButton* b : f->findChildren<QPushButton*>()) {
    if (b->objectName().isEmpty()) continue;
    ++made;
    const kvt::shell::TCommand* row = f->commandTable().find(b->objectName());
    ASSERT_NE(row, nullptr) << b->objectName().toStdString();
    EXPECT_EQ(b->text(), row->caption) << b->objectName().toStdString();
  }
  EXPECT_GE(made, 40);
  // The tree's exports act while the tree has nodes.
  auto* exportAll = f->findChild<QPushButton*>(QStringLiteral("level.closure.exportAll"));
  auto* check = f->findChild<QPushButton*>(QStringLiteral("proc.loopClosure"));
  ASSERT_NE(exportAll, nullptr);
  ASSERT_NE(check, nullptr);
  EXPECT_EQ(check->text(), QStringLiteral("检查"));
  // exportAll is disabled while the tree is empty. Clicking "检查" fills the tree with one loop and
  // turns to page 3, which enables it; its report then has one line per exported tree line.
  EXPECT_FALSE(exportAll->isEnabled());
  check->click();
  EXPECT_EQ(f->closureTree()->topLevelItemCount(), 1);
  EXPECT_EQ(f->pages()->currentIndex(), 3);
  EXPECT_TRUE(exportAll->isEnabled());
  exportAll->click();
  const std::vector<std::string> all = f->dm().tree.exportAll();
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(f->lastReport().size(), static_cast<qsizetype>(all.size()));
}

// After a run the observation table shows the statistics of each section and the report ends
// with their section (a single loop: r = S/ΣS).
TEST_F(LevelFormTest, AdjustmentShowsTheStatisticsOfTheObservations) {
  // The weights are 1/S with S = 1, 2 and 3 km, so each redundancy number is r = S/ΣS: 1/6, 2/6
  // and 3/6, which sum to Σr = 1 = f.
  THtform* f = open(
      write(QStringLiteral("stats.IN1"), "A,100.000\nA,B,1.000,1\nB,C,2.000,2\nC,A,-3.003,3\n"));
  ASSERT_NE(f, nullptr);
  f->dataButton(0)->setChecked(true);
  run(QStringLiteral("proc.adjust"));
  EXPECT_TRUE(pane().contains(QStringLiteral("多余观测分量之和Σr=1.000,自由度f=1")))
      << pane().toStdString();
  EXPECT_TRUE(pane().contains(QStringLiteral("w检验超限的观测值:0个"))) << pane().toStdString();
  QAbstractItemModel* m = f->dGrid()->model();
  int rCol = -1, flagCol = -1;
  for (int c = 0; c < m->columnCount(); ++c) {
    const QString h = m->headerData(c, Qt::Horizontal).toString();
    if (h == QStringLiteral("多余观测分量")) rCol = c;
    if (h == QStringLiteral("统计检验")) flagCol = c;
  }
  ASSERT_GE(rCol, 0);
  ASSERT_GE(flagCol, 0);
  ASSERT_EQ(m->rowCount(), 3);
  const double expected[] = {1.0 / 6.0, 2.0 / 6.0, 3.0 / 6.0};
  for (int r = 0; r < 3; ++r)
    EXPECT_NEAR(m->data(m->index(r, rCol), Qt::EditRole).toDouble(), expected[r], 0.0005) << r;
}

// The robust run hands the text to the engine's levelling network class: comments and the
// M line do not reach it.
TEST_F(LevelFormTest, RobustRunOfTheObservationText) {
  // The first line "2 // M" and the trailing comment must be stripped before the text reaches the
  // engine. The -3 mm misclosure is spread over the sections by distance, +0.5 mm per km: B = 100
  // + 1.0005 = 101.0005 and C = B + 2.001 = 103.0015.
  THtform* f = open(write(QStringLiteral("r.in1"),
                          "2 // M\nA,100.000\nA,B,1.000,1 // first\nB,C,2.000,2\nC,A,-3.003,3\n"));
  ASSERT_NE(f, nullptr);
  f->dataButton(0)->setChecked(true);
  f->robustAdjust();
  const QStringList& r = f->lastReport();
  ASSERT_FALSE(r.isEmpty());
  EXPECT_EQ(r.first(), QStringLiteral("坐标:"));
  EXPECT_TRUE(r.contains(QStringLiteral("B:101.0005")));
  EXPECT_TRUE(r.contains(QStringLiteral("C:103.0015")));
}

// Choosing a grade sets the M box and preMh1km (三等 gives 3) and rewrites the text's first line. 四等
// then gives 5.
TEST_F(LevelFormTest, GradeSetsMAndTheFirstLine) {
  THtform* f = open(write(QStringLiteral("a.in1"), "A,10\nA,B,1,1\n"));
  ASSERT_NE(f, nullptr);
  f->gradeBox()->setCurrentIndex(f->gradeBox()->findText(QStringLiteral("三等")));
  EXPECT_EQ(f->mBox()->text(), QStringLiteral("3"));
  EXPECT_EQ(f->dm().opt.preMh1km, 3.0);
  EXPECT_TRUE(f->obsEdit()->toPlainText().startsWith(QStringLiteral("3\nA,10")));
  f->gradeBox()->setCurrentIndex(f->gradeBox()->findText(QStringLiteral("四等")));
  EXPECT_TRUE(f->obsEdit()->toPlainText().startsWith(QStringLiteral("5\nA,10")));
}

TEST_F(LevelFormTest, SectionBeyondItsToleranceIsRed) {
  // The forward and backward runs differ by 10 mm over 1 km. The pairs command marks the section
  // with "×" in WF, turns to page 2, and the grid paints that row red.
  THtform* f = open(write(QStringLiteral("bad.in1"), "A,10\nA,B,1.000,1\nB,A,-1.010,1\n"));
  ASSERT_NE(f, nullptr);
  run(QStringLiteral("proc.pairs"));
  EXPECT_EQ(f->pages()->currentIndex(), 2);
  EXPECT_EQ(valueToText(f->dm().WF.storedValue(0, f->dm().WF.fieldIndex("cx"))), "×");
  QApplication::processEvents();
  EXPECT_TRUE(hasRed(f->wfGrid()->grab().toImage()));
}

// A copy of the example cut to 3000 bytes. openPrjFile fails and reports the exception, while the
// window still shows the example's text and its six heights.
TEST_F(LevelFormTest, DamagedProjectChangesNothing) {
  THtform* f = open(kExample);
  ASSERT_NE(f, nullptr);
  const QString text = f->obsEdit()->toPlainText();
  QFile::copy(kExample, dir.filePath(QStringLiteral("cut.htr")));
  QFile cut(dir.filePath(QStringLiteral("cut.htr")));
  ASSERT_TRUE(cut.resize(3000));
  EXPECT_FALSE(f->openPrjFile(cut.fileName()));
  EXPECT_TRUE(pane().contains(QStringLiteral("打开水准平差项目出现异常！")));
  EXPECT_EQ(f->obsEdit()->toPlainText(), text);
  EXPECT_EQ(f->dm().H.storedRowCount(), 6);
}

// drawRouteMap makes the map window active with the six points. The returned lines hold seven BU
// lines and seven BD lines.
TEST_F(LevelFormTest, RouteMapOpensInTheMapWindow) {
  THtform* f = open(kExample);
  ASSERT_NE(f, nullptr);
  const QStringList lines = f->drawRouteMap();
  auto* map = qobject_cast<kvt::graphics::TveyermapFrm*>(main->activeForm());
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->windowTitle(), QStringLiteral("水准网图"));
  EXPECT_EQ(map->pointTable().storedRowCount(), 6);
  EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^BU,"))).size(), 7);
  EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^BD,"))).size(), 7);
}

TEST_F(LevelFormTest, RecordFilesReadAndFieldBookWritten) {
  // The file list holds one readable record file and one path that does not exist; reading still
  // fills the result text.
  THtform* f = open(write(QStringLiteral("empty.in1"), ""));
  ASSERT_NE(f, nullptr);
  const QString record = QStringLiteral(KVT_TEST_DATA) + QStringLiteral("/levelling/dini_bffb.dat");
  f->fileList()->setPlainText(record + QStringLiteral("\n/no/such/file.dat"));
  f->readRecordFiles();
  EXPECT_FALSE(f->resultText()->toPlainText().trimmed().isEmpty());
  // Cancelled in the file dialog: nothing written.
  dialogFile.clear();
  // The dialog is cancelled, so outputFieldBook returns 0 and nothing is opened.
  EXPECT_EQ(f->outputFieldBook(), 0);
  EXPECT_TRUE(opened.isEmpty());
  // Through the main window's office session: the workbook the user chose, opened.
  dialogFile = dir.filePath(QStringLiteral("记录.xlsx"));
  // With a file chosen, the workbook is written through the main window's office session, which
  // then holds that file name, and it is opened once.
  EXPECT_GT(f->outputFieldBook(), 0);
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened[0], dialogFile);
  EXPECT_EQ(QString::fromStdString(main->officeSession().workbookFile()), opened[0]);
  EXPECT_GT(QFileInfo(opened[0]).size(), 0);
  EXPECT_TRUE(main->office().excelCreated);
  EXPECT_TRUE(pane().contains(QStringLiteral("水准测量记录表格已保存，正在打开：")));

  // A stopped import leaves the result text as it was.
  const QString before = f->resultText()->toPlainText();
  // A progress hook that always answers false stops the import, and the result text keeps what the
  // earlier read left.
  f->progressHook = [](double, const QString&) { return false; };
  f->readRecordFiles();
  EXPECT_EQ(f->resultText()->toPlainText(), before);
}

TEST_F(LevelFormTest, BatchReportAndStoppedAdjustment) {
  THtform* f = open(kExample);
  ASSERT_NE(f, nullptr);
  run(QStringLiteral("proc.adjust"));
  // Every part, to the file the user chose; the dialog offers the project's folder and name.
  dialogFile = dir.filePath(QStringLiteral("报表.docx"));
  // After an adjustment, the batch report writes its parts to the chosen file. The dialog proposes
  // the project's folder and base name with .docx.
  const int parts = f->batchReport();
  EXPECT_GE(parts, 8);
  EXPECT_EQ(dialogProposal,
            QFileInfo(kExample).absolutePath() + QStringLiteral("/benchmark_loops.docx"));
  ASSERT_EQ(opened, QStringList{dialogFile});
  EXPECT_TRUE(pane().contains(QStringLiteral("批量报表已保存，正在打开：") + dialogFile));

  // An adjustment stopped through the progress leaves the heights as they were.
  std::vector<std::string> heights;
  for (int r = 0; r < f->dm().H.storedRowCount(); ++r)
    heights.push_back(valueToText(f->dm().H.storedValue(r, f->dm().H.fieldIndex("H"))));
  int asked = 0;
  // Answers true to calls 1 and 2 and false to call 3 (++asked gives 3, and 3 < 3 fails), so the
  // run stops at its third call.
  f->progressHook = [&](double, const QString&) { return ++asked < 3; };
  f->dm().opt.preMh1km = 3.0;
  f->adjustNet();
  EXPECT_EQ(asked, 3);
  std::vector<std::string> after;
  for (int r = 0; r < f->dm().H.storedRowCount(); ++r)
    after.push_back(valueToText(f->dm().H.storedValue(r, f->dm().H.fieldIndex("H"))));
  EXPECT_EQ(after, heights);
  EXPECT_TRUE(f->lastReport().contains(QString::fromUtf8(kLevelStopped)));
}

// The grid menu's exports of the window's tables: the columns at the window's decimals, the
// benchmark flag as 是/否, under the grid's captions, in the file the user chose.
TEST_F(LevelFormTest, GridExportsWriteTheWindowsDecimals) {
  // Each grid's table is exported to Excel and to Word under a file named after the table. Both
  // files are checked against rules built from the table's columns and the window's decimals.
  THtform* f = open(kExample);
  ASSERT_NE(f, nullptr);
  run(QStringLiteral("proc.adjust"));
  using namespace kvt::office::test;
  for (kvt::shell::TDBGrid* g : {f->hGrid(), f->wfGrid(), f->dGrid()}) {
    TcolumnRules rules;
    addColumns(rules, *g->table(), f->columnDecimals(*g->table()));
    dialogFile = dir.filePath(QString::fromStdString(g->table()->name()) + QStringLiteral(".xlsx"));
    main->exportGridToExcel(g);
    EXPECT_EQ(handoverFaults(xlsxTables(dialogFile.toStdString()), rules),
              std::vector<std::string>{});
    dialogFile = dir.filePath(QString::fromStdString(g->table()->name()) + QStringLiteral(".docx"));
    main->exportGridToWord(g);
    EXPECT_EQ(handoverFaults(docxTables(dialogFile.toStdString()), rules),
              std::vector<std::string>{});
  }
  // ADO_H.docx is the Word export of H: its header starts with 点名, its heights use hDec decimals,
  // and its benchmark column reads 是 or 否.
  const auto heights = docxTables(dir.filePath(QStringLiteral("ADO_H.docx")).toStdString());
  ASSERT_EQ(heights.size(), 1u);
  ASSERT_GE(heights[0].rows.size(), 2u);
  EXPECT_EQ(heights[0].rows[0][0], "点名");
  EXPECT_EQ(heights[0].rows[1][1],
            kvt::fmtNum(1, f->dm().opt.hDec, std::get<double>(f->dm().H.cell(0, "H"))));
  EXPECT_TRUE(heights[0].rows[1][4] == "是" || heights[0].rows[1][4] == "否");
}

// The report of "批量报表" is the one `kvtc level net --report` writes for the same project:
// the same document body, the same sheets cell by cell.
TEST_F(LevelFormTest, BatchReportIsTheOneKvtcWrites) {
#ifndef KVT_KVTC
  // Compares only when kvtc is built.
  GTEST_SKIP() << "kvtc is not built";
#else
  THtform* f = open(kExample);
  ASSERT_NE(f, nullptr);
  run(QStringLiteral("proc.adjust"));
  // Writes both formats from the window and from kvtc for the same project. Workbooks must match
  // sheet by sheet in place, cells and number formats, and the documents in word/document.xml byte
  // for byte.
  for (const bool excel : {false, true}) {
    const QString ext = excel ? QStringLiteral(".xlsx") : QStringLiteral(".docx");
    // This button selects the report's format, Excel when checked, Word otherwise.
    f->reportToExcelButton()->setChecked(excel);
    dialogFile = dir.filePath(QStringLiteral("window") + ext);
    EXPECT_GE(f->batchReport(), 8);
    const QString batch = dir.filePath(QStringLiteral("kvtc") + ext);
    QProcess kvtc;
    kvtc.start(QStringLiteral(KVT_KVTC), {QStringLiteral("level"), QStringLiteral("net"),
                                          QStringLiteral("--report"), batch, kExample});
    // kvtc has up to 60 seconds to finish; a non-zero exit shows its error output.
    ASSERT_TRUE(kvtc.waitForFinished(60000));
    ASSERT_EQ(kvtc.exitCode(), 0) << kvtc.readAllStandardError().toStdString();
    const std::string a = dialogFile.toStdString(), b = batch.toStdString();
    if (excel) {
      const auto wa = kvt::office::test::xlsxTables(a), wb = kvt::office::test::xlsxTables(b);
      ASSERT_EQ(wa.size(), wb.size());
      ASSERT_GE(wa.size(), 8u);
      for (std::size_t i = 0; i < wa.size(); ++i) {
        EXPECT_EQ(wa[i].where, wb[i].where);
        EXPECT_EQ(wa[i].rows, wb[i].rows) << wa[i].where;
        EXPECT_EQ(wa[i].formatDecimals, wb[i].formatDecimals) << wa[i].where;
      }
    } else {
      using kvt::office::test::zipEntries;
      EXPECT_EQ(zipEntries(a).at("word/document.xml"), zipEntries(b).at("word/document.xml"));
      EXPECT_GE(kvt::office::test::docxTables(a).size(), 5u);
    }
  }
#endif
}

// In the example, row 1 of hr starts with pf unset. Each "x" typed into the grid flips pf, first
// to true and then back to false.
TEST_F(LevelFormTest, TypingInTheHeightComparisonTogglesTheStablePoint) {
  THtform* f = open(kExample);
  ASSERT_NE(f, nullptr);
  kvt::Table& hr = f->dm().hr;
  const int pf = hr.fieldIndex("pf");
  ASSERT_GE(hr.rowCount(), 2);
  f->hrGrid()->setCurrentIndex(f->hrGrid()->model()->index(1, 0));
  QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
  QApplication::sendEvent(f->hrGrid(), &key);
  EXPECT_EQ(hr.cell(1, pf), kvt::Value(true));
  QApplication::sendEvent(f->hrGrid(), &key);
  EXPECT_EQ(hr.cell(1, pf), kvt::Value(false));
}

// Closing the window writes its options to kvt.ini, with the weighting stored from 0. The next
// window reads them back, and preMh1km is 5 because of the grade 四等.
TEST_F(LevelFormTest, OptionsAreKeptForTheNextWindow) {
  THtform* f = open(write(QStringLiteral("a.in1"), "A,10\nA,B,1,1\n"));
  ASSERT_NE(f, nullptr);
  f->weightButton(0)->setChecked(true);
  f->dataButton(2)->setChecked(true);
  f->gradeBox()->setCurrentIndex(f->gradeBox()->findText(QStringLiteral("四等")));
  f->close();
  QApplication::processEvents();
  QFile ini(dir.filePath(QStringLiteral("kvt.ini")));
  ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
  const QString stored = QString::fromUtf8(ini.readAll());
  EXPECT_TRUE(stored.contains(QStringLiteral("methodOfWeight=0"))) << stored.toStdString();
  THtform* g = open(write(QStringLiteral("b.in1"), "A,10\nA,B,1,1\n"));
  ASSERT_NE(g, nullptr);
  EXPECT_TRUE(g->weightButton(0)->isChecked());
  EXPECT_TRUE(g->dataButton(2)->isChecked());
  EXPECT_EQ(g->gradeBox()->currentText(), QStringLiteral("四等"));
  EXPECT_EQ(g->dm().opt.preMh1km, 5.0);
}

// Pictures of every page of the example project, for looking at the window:
//   KVT_GRAB_DIR=/tmp/pages test_levelling_ui --gtest_also_run_disabled_tests
//     --gtest_filter='*GrabPages'   (one command line)
TEST_F(LevelFormTest, DISABLED_GrabPages) {
  // Runs only with KVT_GRAB_DIR set. The closure check fills the tree first, then each page and
  // the route map are saved as pictures.
  const QString out = qEnvironmentVariable("KVT_GRAB_DIR");
  if (out.isEmpty()) GTEST_SKIP();
  THtform* f = open(kExample);
  ASSERT_NE(f, nullptr);
  f->chkLoopClosure();
  for (int i = 0; i < f->pages()->count(); ++i) {
    f->pages()->setCurrentIndex(i);
    QApplication::processEvents();
    main->grab().save(out + QStringLiteral("/page%1.png").arg(i));
  }
  f->drawRouteMap();
  QApplication::processEvents();
  main->grab().save(out + QStringLiteral("/routemap.png"));
}
