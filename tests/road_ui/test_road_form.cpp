/*
 * Drives the road window through a real main shell form whose ini file and data directory live in
 * a fresh temporary directory for each test. The fixture swaps the shell's question and file
 * dialogs for hooks that answer at once, and registers factories for the map and road modules so
 * the shell can open them. Each test opens an example project through open(), fills edits and
 * check boxes or clicks named buttons, and calls the form's slots. It then checks the data model's
 * tables, the run-info pane, the edits, the recorded CAD drawing or the map form the road window
 * opened. Settings written by one window come back in the next window of the same test through
 * that ini.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

#include "foundations/angles.h"
#include "graphics/cad_sink.h"
#include "graphics/ui/font_sample.h"
#include "graphics/ui/map_form.h"
#include "road/ui/map_centre_line_road.h"
#include "road/ui/road_form.h"
#include "shell/module_kinds.h"
#include "shell/ui/chooser.h"
#include "shell/ui/main_form.h"
#include "shell/ui/table_grid.h"

using namespace kvt;
using namespace kvt::road;
using kvt::shell::TMainForm;

namespace {

// KVT_SOURCE_DIR is a compile definition. The tests rely on this project's contents: 10 element
// rows, 4 profile rows and a height of 111.054954 at continuous chainage 5850.
const QString kExample =
    QStringLiteral(KVT_SOURCE_DIR) + QStringLiteral("/examples/road/two_curves_profile.rd");

// Each test gets its own QTemporaryDir, so per-user options and drawing settings stored by one
// test never reach another.
class RoadFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The shell paths below are built inside dir, so an invalid temporary directory stops the test
    // before any window exists.
    ASSERT_TRUE(dir.isValid());
    // The ini file and the data directory both sit in dir. Options saved by a closed window are
    // read back from this ini when the next window opens.
    main = std::make_unique<TMainForm>(kvt::shell::TShellPaths{
        dir.filePath(QStringLiteral("kvt.ini")), dir.filePath(QStringLiteral("data"))});
    // Every question the shell asks is answered No, without showing a dialog.
    main->hooks().questionHook = [](const QString&) {
      return static_cast<int>(TMainForm::answerNo);
    };
    // Every file dialog returns dialogFile, whatever its title, filter or mode. An empty
    // dialogFile is how a test cancels the dialog (see the damaged-project test).
    main->hooks().fileDialogHook = [this](const QString&, const QString&, const QString&, bool,
                                          int*) { return dialogFile; };
    // The map module gets a shared road centre line object. The drawing tests expect drawScreenMap
    // to make this TveyermapFrm the active form.
    main->registerModule(kvt::shell::kindMap, [](TMainForm* m) {
      return new kvt::graphics::TveyermapFrm(m, std::make_shared<const TRoadCentreLine>());
    });
    main->registerModule(kvt::shell::kindRoad, [](TMainForm* m) { return new TroadForm(m); });
    // The fixed size is also the size of the pictures saved under KVT_ROAD_GRAB and
    // KVT_ROAD_GRAB_DRAW.
    main->resize(1280, 800);
    main->show();
  }
  // The main form is closed while its windows still exist, then reset deletes it. This happens
  // before dir, declared earlier, is destroyed.
  void TearDown() override {
    main->close();
    main.reset();
  }
  // Returns nullptr when the project does not open as a road window, for example when a damaged
  // file leaves another form active. Events are processed only after a successful cast, so pending
  // updates have run before a test reads the widgets.
  TroadForm* open(const QString& file) {
    main->openItemPrj(file);
    auto* f = dynamic_cast<TroadForm*>(main->activeForm());
    if (f) QApplication::processEvents();
    return f;
  }
  // The pane keeps every message of the test, so contains() finds a message logged by any earlier
  // action, not only the last one.
  QString pane() const { return main->runInfo()->toPlainText(); }

  QTemporaryDir dir;
  std::unique_ptr<TMainForm> main;
  // This is the file name the dialog hook returns. It starts empty, which means cancel.
  QString dialogFile;
};

}  // namespace

TEST_F(RoadFormTest, ChooserButtonOpensANewRoadWindow) {
  kvt::shell::TKVTItems* chooser = main->showChooser();
  ASSERT_TRUE(chooser);
  QPushButton* b = chooser->kindButton(kvt::shell::kindRoad);
  EXPECT_EQ(b->text(), QStringLiteral("线路中线项目&Rd"));
  EXPECT_TRUE(b->isEnabled());
  b->click();
  QApplication::processEvents();
  auto* f = dynamic_cast<TroadForm*>(main->activeForm());
  ASSERT_TRUE(f);
  // A window opened from the chooser starts with no stored element rows.
  EXPECT_EQ(f->dm().ado_elm.storedRowCount(), 0);
  // The menu command and its page button both stay disabled while there is no centre line.
  EXPECT_FALSE(main->commandAction(QStringLiteral("road.calcCoor"))->isEnabled());
  // The page buttons are the rows: "计算坐标" is the menu's command (disabled without a centre
  // line, with the button's hint); "转换" of the three definition pages is one row.
  auto* calc = f->findChild<QPushButton*>(QStringLiteral("road.calcCoor"));
  ASSERT_TRUE(calc);
  EXPECT_EQ(calc->text(), QStringLiteral("计算坐标"));
  EXPECT_EQ(calc->toolTip(), QStringLiteral("双击重新计算坐标"));
  // This button is the same command as the menu action checked above, so it is disabled too.
  EXPECT_FALSE(calc->isEnabled());
  EXPECT_EQ(f->findChildren<QPushButton*>(QStringLiteral("road.transform")).size(), 3);
  auto* draw = f->findChild<QPushButton*>(QStringLiteral("proc.draw"));
  ASSERT_TRUE(draw);
  EXPECT_EQ(draw->text(), QStringLiteral("绘图"));
  EXPECT_EQ(draw->toolTip(), QStringLiteral("自动适应绘图形"));
  EXPECT_EQ(f->findChild<QPushButton*>(QStringLiteral("proc.cadOut"))->text(),
            QStringLiteral("CAD绘图"));
}

TEST_F(RoadFormTest, OpensTheProjectOnItsDefinitionPage) {
  EXPECT_TRUE(main->hasModule(kvt::shell::kindRoad));
  TroadForm* f = open(kExample);
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->windowTitle().contains(QStringLiteral("线路计算")));
  const QStringList want = {"交点法", "公路交点法", "积木法", "里程", "纵坡", "计算", "图示"};
  // The seven pages, in this order: three ways of defining the line, then chainage, grades,
  // computation and drawing.
  ASSERT_EQ(f->pages()->count(), want.size());
  for (int i = 0; i < want.size(); ++i) EXPECT_EQ(f->pages()->tabText(i), want[i]);
  EXPECT_EQ(f->pages()->currentIndex(), 0);  // intersection points define the line
  // The 10 element rows and 4 profile rows come from the example file. Other tests compare
  // imported or saved copies against these counts.
  EXPECT_EQ(f->dm().ado_elm.storedRowCount(), 10);
  EXPECT_EQ(f->dm().ADO_i.storedRowCount(), 4);
  // Continuous chainage 5850 lies after the break, so this height only matches if the profile is
  // computed on continuous chainages.
  EXPECT_NEAR(*f->dm().profileHeight(false, 5850), 111.054954, 5e-7);
  // Once a centre line is loaded, both the menu command and its button are enabled.
  EXPECT_TRUE(main->commandAction(QStringLiteral("road.calcCoor"))->isEnabled());
  EXPECT_TRUE(f->findChild<QPushButton*>(QStringLiteral("road.calcCoor"))->isEnabled());
  // "线路管理" lists the road projects beside it; a double click opens one.
  QStringList listed;
  for (int i = 0; i < f->roadList()->count(); ++i) listed << f->roadList()->item(i)->text();
  EXPECT_TRUE(listed.contains(QStringLiteral("elements.rd"))) << listed.join(',').toStdString();
  QListWidgetItem* other =
      f->roadList()->findItems(QStringLiteral("elements.rd"), Qt::MatchExactly)[0];
  // The signal is emitted directly, without a mouse event. It must open a second road window
  // rather than reuse f.
  emit f->roadList()->itemDoubleClicked(other);
  auto* g = dynamic_cast<TroadForm*>(main->activeForm());
  ASSERT_TRUE(g && g != f);
  EXPECT_EQ(g->pages()->currentIndex(), 2);  // the elements define that line
}

TEST_F(RoadFormTest, AQueryOffTheLineSaysWhy) {
  TroadForm* f = open(kExample);
  ASSERT_TRUE(f);
  // One chainage lies beyond the line's end and the other cannot be parsed. Both must take the
  // same path: emptied boxes and one message.
  for (const char* chainage : {"DK9+999", "abc"}) {
    f->queryChainageEdit()->setText(QString::fromUtf8(chainage));
    // X is preset so the test can see that a failed query clears it.
    f->queryXEdit()->setText(QStringLiteral("3600.0000"));
    ASSERT_TRUE(f->runOwnCommand(QStringLiteral("road.queryDown")));
    // No stale coordinates beside the new chainage, and the reason in the pane.
    EXPECT_TRUE(f->queryXEdit()->text().isEmpty()) << chainage;
    EXPECT_TRUE(pane().contains(QStringLiteral("里程“") + QString::fromUtf8(chainage) +
                                QStringLiteral("”不在线路上或无法识别")))
        << chainage;
  }
}

TEST_F(RoadFormTest, HintsOfTheGrids) {
  TroadForm* f = open(kExample);
  ASSERT_TRUE(f);
  auto* jd = f->grid(QStringLiteral("交点法"));
  // The grid column is looked up from the table's field index rather than assumed to equal it.
  const int r = jd->tableModel()->columnOfField(f->dm().ado_RoadJD.fieldIndex("R"));
  // Row 0 is the first intersection point and row 3 the last one in the example's table, so the
  // hint depends on the row as well as the column.
  EXPECT_EQ(f->cellHint(jd, 0, r), QStringLiteral("首行输入起点的里程"));
  EXPECT_EQ(f->cellHint(jd, 3, r), QStringLiteral("终点不用输入"));
  auto* p = f->grid(QStringLiteral("纵坡"));
  const int pr = p->tableModel()->columnOfField(f->dm().ADO_i.fieldIndex("R"));
  // Row 3 is the last of the example's 4 profile rows, the end point that takes no vertical curve
  // radius.
  EXPECT_EQ(f->cellHint(p, 3, pr), QStringLiteral(" 终点不用输入竖曲线半径"));
  const int pi = p->tableModel()->columnOfField(f->dm().ADO_i.fieldIndex("i"));
  EXPECT_EQ(f->cellHint(p, 1, pi), QStringLiteral("坡度、坡长、di不用输入，程序自动计算"));
  auto* s = f->grid(QStringLiteral("计算"));
  const int se = s->tableModel()->columnOfField(f->dm().ADO_Roadtl.fieldIndex("e"));
  // Only the start of the offset column's hint is checked.
  EXPECT_TRUE(f->cellHint(s, 0, se).startsWith(QStringLiteral("要计算或反算出的点距线路中心")));
}

// The series of the issue across the long chain at DK5+600: stakes with azimuths, then
// "中桩高程H" ticked and the series added again. Every row's H is then the elevation kvtc road
// stakes prints for its continuous chainage (the H column holds no azimuth under "H").
TEST_F(RoadFormTest, StakeElevationsFollowTheContinuousChainage) {
  TroadForm* f = open(kExample);
  ASSERT_TRUE(f);
  f->fromChainageEdit()->setText(QStringLiteral("DK5+500"));
  f->toChainageEdit()->setText(QStringLiteral("DK5+700"));
  f->stepEdit()->setText(QStringLiteral("50"));
  f->sideOffsetEdit()->setText(QStringLiteral("7.5"));
  f->sideStakeCheck()->setChecked(true);
  f->bothSidesCheck()->setChecked(true);
  f->addStakes();
  // Continuous chainages 5500 to 5750 at step 50 give 6 places. With side and both ticked, each
  // place gets a centre stake and two side stakes: 6 × 3 = 18 rows.
  ASSERT_EQ(f->dm().ADO_Roadtl.storedRowCount(), 18);
  f->heightCheck()->setChecked(true);
  // Adding again appends. The second 18 rows carry elevations in H, and the first 18 are restated
  // the same way.
  f->addStakes();
  const TstakeRows rows = readStakeRows(f->dm().ADO_Roadtl);
  ASSERT_EQ(rows.size(), 36u);
  const int hf = f->dm().ADO_Roadtl.fieldIndex("H");
  // With the height box ticked, the H column's caption is plain "H".
  EXPECT_EQ(f->dm().ADO_Roadtl.field(hf).caption(), "H");
  // kvtc road stakes --from DK5+500 --to DK5+700 --step 50: continuous 5500 … 5750.
  const double kvtcH[] = {107.0588, 107.7647, 108.4706, 109.1765, 109.8711, 110.4324};
  for (std::size_t k = 0; k < rows.size(); ++k) {
    ASSERT_TRUE(rows[k].H) << k;
    // k % 18 maps both batches onto the same 18 positions, and / 3 groups the three stakes of one
    // chainage. For example, k = 22 gives 4/3… more exactly (22 % 18) / 3 = 4 / 3 = 1, which is
    // continuous 5550 and 107.7647.
    EXPECT_NEAR(*rows[k].H, kvtcH[(k % 18) / 3], 5e-5) << k << " " << rows[k].chainage;
  }
}

TEST_F(RoadFormTest, StakesQueriesAndPileCap) {
  TroadForm* f = open(kExample);
  ASSERT_TRUE(f);
  f->fromChainageEdit()->setText(QStringLiteral("DK5+100"));
  f->toChainageEdit()->setText(QStringLiteral("DK5+300"));
  f->stepEdit()->setText(QStringLiteral("100"));
  f->sideOffsetEdit()->setText(QStringLiteral("7.5"));
  f->bothSidesCheck()->setChecked(true);
  f->addStakes();
  // DK5+100 to DK5+300 at step 100 gives 3 chainages. With both sides ticked but side coordinates
  // not, each chainage gets a centre stake and a left stake: 3 × 2 = 6 rows.
  ASSERT_EQ(f->dm().ADO_Roadtl.storedRowCount(), 6);
  const int hf = f->dm().ADO_Roadtl.fieldIndex("H");
  // Without the height box, the H column holds tangent azimuths in dms and its caption says so.
  EXPECT_EQ(f->dm().ADO_Roadtl.field(hf).caption(), "切线方位(dms)");
  EXPECT_FALSE(f->windowTitle().isEmpty());

  // A negative step is refused in red and adds nothing.
  f->stepEdit()->setText(QStringLiteral("-5"));
  f->addStakes();
  // The refused series leaves the table as it was, with 6 rows.
  EXPECT_EQ(f->dm().ADO_Roadtl.storedRowCount(), 6);
  EXPECT_TRUE(pane().contains(QStringLiteral("间距不能为负")));

  // A stake whose chainage no break takes: no coordinates, a red row.
  TstakeRows rows = readStakeRows(f->dm().ADO_Roadtl);
  // There is no AK chain in the break table, so this printed chainage cannot be placed.
  rows[0].chainage = "AK5+100";
  writeStakeRows(f->dm().ADO_Roadtl, rows);
  f->calDetailPntCoor();
  rows = readStakeRows(f->dm().ADO_Roadtl);
  EXPECT_FALSE(rows[0].X);
  // Only the unplaced row is marked red. Row 1 keeps its coordinates.
  EXPECT_TRUE(f->isRedStakeRow(0));
  EXPECT_FALSE(f->isRedStakeRow(1));
  EXPECT_TRUE(rows[1].X);
  // Corrected and computed again, the row is no longer red.
  rows[0].chainage = "DK5+100";
  writeStakeRows(f->dm().ADO_Roadtl, rows);
  f->calDetailPntCoor();
  EXPECT_FALSE(f->isRedStakeRow(0));
  EXPECT_TRUE(readStakeRows(f->dm().ADO_Roadtl)[0].X);
  // Row 0 is left unplaced once more before the query and pile-cap steps. The pile cap appends
  // after it, so the row count still grows from 6 to 10.
  rows[0].chainage = "AK5+100";
  writeStakeRows(f->dm().ADO_Roadtl, rows);
  f->calDetailPntCoor();
  rows = readStakeRows(f->dm().ADO_Roadtl);

  // The single-point query and its inverse.
  f->queryChainageEdit()->setText(QStringLiteral("DK5+650"));
  f->queryOffsetEdit()->setText(QStringLiteral("-7.5"));
  f->queryDown();
  // Printed DK5+650 lies after the break, at continuous 5700. Results are shown with four
  // decimals.
  EXPECT_EQ(f->queryXEdit()->text(), QStringLiteral("3567.5181"));
  EXPECT_EQ(f->queryYEdit()->text(), QStringLiteral("1408.9409"));
  EXPECT_FALSE(f->queryHEdit()->text().isEmpty());
  f->queryOffsetEdit()->clear();
  // The inverse computes offset and chainage from the X and Y boxes. That is why the offset box
  // was cleared first: it must be refilled from the coordinates.
  f->queryUp();
  EXPECT_EQ(f->queryOffsetEdit()->text(), QStringLiteral("-7.5000"));
  // The inverse prints the chainage without "+" and with four decimals.
  EXPECT_EQ(f->queryChainageEdit()->text(), QStringLiteral("DK5650.0000"));
  // Beyond the line: the boxes are emptied.
  f->queryChainageEdit()->setText(QStringLiteral("DK9+000"));
  f->queryDown();
  // A failed query empties the coordinate boxes, so no stale point is left beside the new
  // chainage.
  EXPECT_TRUE(f->queryXEdit()->text().isEmpty());

  f->queryChainageEdit()->setText(QStringLiteral("DK5+100"));
  f->queryOffsetEdit()->setText(QStringLiteral("0"));
  f->capLengthEdit()->setText(QStringLiteral("10"));
  f->capWidthEdit()->setText(QStringLiteral("6"));
  // The cap is centred on the queried point, DK5+100 at offset 0, with length 10 and width 6. Its
  // four corners are appended after the 6 stakes.
  f->pileCap();
  rows = readStakeRows(f->dm().ADO_Roadtl);
  // 6 stakes + 4 corners = 10 rows. The first corner, 左前, is row 6.
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows[6].chainage, "1号承台-左前");
  const auto c = f->dm().chainPoint(5100, 0);
  // c->b is the tangent azimuth in radians. 左前 lies half the length (5) forward along it and half
  // the width (3) to the left, at b − π/2.
  EXPECT_NEAR(*rows[6].X, c->x + 5 * std::cos(c->b) + 3 * std::cos(c->b - kPi / 2), 1e-3);
  if (const QString to = qEnvironmentVariable("KVT_ROAD_GRAB"); !to.isEmpty()) {
    // Page 5 is 计算, shown on its calculation tab 1, for the optional picture.
    f->pages()->setCurrentIndex(5);
    f->calcTabs()->setCurrentIndex(1);
    QApplication::processEvents();
    EXPECT_TRUE(main->grab().save(
        QString(to).replace(QStringLiteral(".png"), QStringLiteral("-calc.png")), "PNG"));
  }
}

TEST_F(RoadFormTest, DetailPointsAndSettingOut) {
  TroadForm* f = open(kExample);
  ASSERT_TRUE(f);
  f->detailXEdit()->setText(QStringLiteral("100"));
  f->detailYEdit()->setText(QStringLiteral("100"));
  f->detailAzimuthEdit()->setText(QStringLiteral("350"));
  f->detailTurnEdit()->setText(QStringLiteral("20"));
  f->detailDistanceEdit()->setText(QStringLiteral("10"));
  f->detailCompute();
  // The azimuth is 350 + 20 = 370, brought back to 10, and shown with six decimals.
  EXPECT_EQ(f->targetAzimuthEdit()->text(), QStringLiteral("10.000000"));
  f->detailAdvance();
  // Advancing steps the point name to the next one, here B.
  EXPECT_EQ(f->detailNameEdit()->text(), QStringLiteral("B"));
  f->detailDistanceEdit()->setText(QStringLiteral("x"));
  f->detailCompute();
  // A distance that does not parse puts an error text in the target X box instead of a number.
  EXPECT_EQ(f->targetXEdit()->text(), QStringLiteral("计算错误!"));

  f->stationXEdit()->setText(QStringLiteral("0"));
  f->stationYEdit()->setText(QStringLiteral("0"));
  f->backsightXEdit()->setText(QStringLiteral("100"));
  f->backsightYEdit()->setText(QStringLiteral("0"));
  f->foresightXEdit()->setText(QStringLiteral("0"));
  f->foresightYEdit()->setText(QStringLiteral("50"));
  // Station (0,0) with backsight (100,0) and foresight (0,50) gives distance 50 and angle 90°.
  // setOutNew appends them as a new row, with the distance in e and the angle in degrees in H.
  f->setOutNew();
  const TstakeRows rows = readStakeRows(f->dm().ADO_Roadtl);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_NEAR(*rows[0].e, 50, 1e-12);
  EXPECT_NEAR(*rows[0].H, 90, 1e-9);
}

TEST_F(RoadFormTest, QueriedPointsGoToTheBoxesTheirButtonsName) {
  TroadForm* f = open(kExample);
  ASSERT_TRUE(f);
  // An ASSERT inside the lambda only returns from the lambda, so a missing button is reported but
  // the test goes on.
  auto click = [f](const char* id) {
    QPushButton* b = f->findChild<QPushButton*>(QString::fromUtf8(id));
    ASSERT_TRUE(b);
    b->click();
  };
  // Three points of the line, each taken by another button.
  QStringList xs, ys;
  // DK5+600, DK5+650 and DK5+700 lie around the break, each queried at offset 3. Each point is
  // sent to a different target by its button.
  for (auto [chainage, id] :
       {std::pair{"DK5+600", "road.toStation"}, std::pair{"DK5+650", "road.toBacksight"},
        std::pair{"DK5+700", "road.toForesight"}}) {
    f->queryChainageEdit()->setText(QString::fromUtf8(chainage));
    f->queryOffsetEdit()->setText(QStringLiteral("3"));
    f->queryDown();
    // Each point must be on the line, or the copied boxes would compare empty with empty.
    ASSERT_FALSE(f->queryXEdit()->text().isEmpty());
    xs << f->queryXEdit()->text();
    ys << f->queryYEdit()->text();
    click(id);
  }
  EXPECT_EQ(f->stationXEdit()->text(), xs[0]);
  EXPECT_EQ(f->stationYEdit()->text(), ys[0]);
  EXPECT_EQ(f->backsightXEdit()->text(), xs[1]);
  EXPECT_EQ(f->backsightYEdit()->text(), ys[1]);
  EXPECT_EQ(f->foresightXEdit()->text(), xs[2]);
  EXPECT_EQ(f->foresightYEdit()->text(), ys[2]);
  // The last point with its tangent becomes the detail tab's current position.
  click("road.toDetail");
  // Tab 2 of the calculation tabs is the detail-point tab.
  EXPECT_EQ(f->calcTabs()->currentIndex(), 2);
  EXPECT_EQ(f->detailXEdit()->text(), xs[2]);
  EXPECT_EQ(f->detailYEdit()->text(), ys[2]);
  // The tangent azimuth is copied as text from the query's azimuth box.
  EXPECT_EQ(f->detailAzimuthEdit()->text(), f->queryAzimuthEdit()->text());
  EXPECT_FALSE(f->detailAzimuthEdit()->text().isEmpty());
}

TEST_F(RoadFormTest, DrawsOnTheMapAndIntoTheCadSink) {
  TroadForm* f = open(kExample);
  ASSERT_TRUE(f);
  auto sink = std::make_unique<TRecordingCadSink>();
  TRecordingCadSink* rec = sink.get();
  f->setCadSink(std::move(sink));
  f->cadDraw();
  // One drawing is handed to the sink per cadDraw call.
  ASSERT_EQ(rec->shown.size(), 1u);
  EXPECT_EQ(rec->shown[0].drawing.layers.size(), 8u);
  EXPECT_EQ(rec->shown[0].drawing.layers[0].name, "中线");

  f->drawScreenMap();
  auto* map = dynamic_cast<kvt::graphics::TveyermapFrm*>(main->activeForm());
  ASSERT_TRUE(map);
  // The screen map gets the drawing commands and a copy of the 10 element rows.
  EXPECT_GT(map->map().drawCmdTxts.size(), 20u);
  EXPECT_EQ(map->elementTable().storedRowCount(), 10);
  // KVT_ROAD_GRAB=FILE.png: a picture of the map the road window drew, to look at.
  if (const QString to = qEnvironmentVariable("KVT_ROAD_GRAB"); !to.isEmpty()) {
    QApplication::processEvents();
    EXPECT_TRUE(main->grab().save(to, "PNG"));
  }
}

// The page "图示": the colours of the lines, the fonts of the labels and the CAD sizes are set
// on screen (a click on a sample chooses), reach the screen drawing and the CAD drawing, and
// come back in the next window.
TEST_F(RoadFormTest, DrawingSettingsAreSetOnScreenStoredAndUsed) {
  using kvt::graphics::TcolourSample;
  using kvt::graphics::TfontSample;
  // The destructor clears both static hooks when the test leaves this scope, even after a failing
  // ASSERT returns early. Otherwise later tests would still meet the stubbed choosers.
  struct Hooks {
    ~Hooks() {
      TcolourSample::chooseHook = nullptr;
      TfontSample::chooseHook = nullptr;
    }
  } resetHooks;
  TroadForm* f = open(kExample);
  ASSERT_TRUE(f);
  auto* centre = f->findChild<TcolourSample*>(QStringLiteral("centerLineColor"));
  auto* km = f->findChild<TfontSample*>(QStringLiteral("kmFont"));
  auto* jdName = f->findChild<TfontSample*>(QStringLiteral("jdnamefont"));
  auto* ctrlDiameter = f->findChild<QDoubleSpinBox*>(QStringLiteral("cadCrvctrlDiameter"));
  auto* crossText = f->findChild<QDoubleSpinBox*>(QStringLiteral("cadCrossTextHeight"));
  auto* detail = f->findChild<QCheckBox*>(QStringLiteral("drawDetailPnt"));
  auto* kmCheck = f->findChild<QCheckBox*>(QStringLiteral("drawKmPnt"));
  ASSERT_TRUE(centre && km && jdName && ctrlDiameter && crossText && detail && kmCheck);
  // What the page shows before anything is chosen: a blue centre line, red 12-pixel names.
  EXPECT_EQ(centre->colour(), 16711680u);
  EXPECT_EQ(jdName->mapFont().colour, 255);
  EXPECT_EQ(jdName->mapFont().height, 12);
  EXPECT_EQ(km->toolTip(), QStringLiteral("单击设置字体、大小、颜色"));
  EXPECT_EQ(kmCheck->toolTip(), QStringLiteral("公里桩号"));
  EXPECT_EQ(f->findChild<TfontSample*>(QStringLiteral("crvcpFont"))->toolTip(),
            QStringLiteral("单击选择颜色和大小"));
  EXPECT_EQ(f->findChild<QCheckBox*>(QStringLiteral("drawCrvCtrlPnt"))->toolTip(),
            QStringLiteral("曲线类型分界点"));

  // The drawing page is made current and events are processed before the samples are clicked.
  f->pages()->setCurrentIndex(f->pages()->count() - 1);
  QApplication::processEvents();
  // These hooks stand in for the colour and font choosers. They set the value and return true, as
  // if the user had accepted it.
  TcolourSample::chooseHook = [](std::uint32_t& c) {
    c = 32768;  // green
    return true;
  };
  QTest::mouseClick(centre, Qt::LeftButton);
  // A font here is given as height, colour and name. Height 22 is checked right after the click
  // and the name after reopening.
  TfontSample::chooseHook = [](TmapFont& font) {
    font = {22, 16711935, "黑体"};
    return true;
  };
  QTest::mouseClick(km, Qt::LeftButton);
  EXPECT_EQ(centre->colour(), 32768u);
  EXPECT_EQ(km->mapFont().height, 22);
  ctrlDiameter->setValue(3);
  crossText->setValue(4);
  detail->setChecked(false);

  // The screen drawing: the centre line green, the kilometre posts in the chosen font, no
  // stakes.
  f->drawScreenMap();
  auto* map = dynamic_cast<kvt::graphics::TveyermapFrm*>(main->activeForm());
  ASSERT_TRUE(map);
  int centreLines = 0, posts = 0;
  for (const std::string& l : map->map().drawCmdTxts) {
    // Commands starting with "0R" are counted as centre line segments, and each must end with the
    // chosen colour.
    if (l.rfind("0R", 0) == 0) {
      ++centreLines;
      EXPECT_EQ(l.substr(l.size() - 6), ",32768") << l;
    }
    // A text command with the chosen height, colour and face counts as a kilometre post label.
    if (l.rfind("T,", 0) == 0 && l.find(",22,16711935,黑体,") != std::string::npos) ++posts;
    // Stake drawing was switched off above, so no command may start with a stake's chainage.
    EXPECT_NE(l.rfind("0,DK", 0), 0u) << "a stake is drawn: " << l;
  }
  // Ten centre line commands, one per element row of the example.
  EXPECT_EQ(centreLines, 10);
  EXPECT_GE(posts, 3);
  // The CAD drawing: circles of 3 at the main points, names of 4 at the intersection points.
  auto sink = std::make_unique<TRecordingCadSink>();
  TRecordingCadSink* rec = sink.get();
  f->setCadSink(std::move(sink));
  f->cadDraw();
  ASSERT_EQ(rec->shown.size(), 1u);
  int circles = 0, names = 0;
  for (const TDxfEntity& e : rec->shown[0].drawing.entities) {
    if (e.layer == "曲控点" && e.kind == TDxfEntity::kArc) {
      ++circles;
      // The radius is half of the diameter 3 set in the spin box.
      EXPECT_EQ(e.radius, 1.5);
    }
    if (e.layer == "交点" && e.kind == TDxfEntity::kText) {
      ++names;
      // The intersection names take the text height 4 set above.
      EXPECT_EQ(e.height, 4);
    }
  }
  EXPECT_GT(circles, 0);
  EXPECT_GT(names, 0);

  // Kept with the window's settings: the next window shows and uses them.
  const TrdDrawParam chosen = f->drawParam();
  const TroadCadParam chosenCad = f->cadParam();
  f->close();
  QApplication::processEvents();
  TroadForm* g = open(kExample);  // a new window (it may take the closed one's address)
  ASSERT_TRUE(g);
  // The new window reads its drawing and CAD settings back from the ini in dir.
  EXPECT_EQ(g->drawParam(), chosen);
  EXPECT_EQ(g->cadParam(), chosenCad);
  EXPECT_EQ(g->findChild<TcolourSample*>(QStringLiteral("centerLineColor"))->colour(), 32768u);
  EXPECT_EQ(g->findChild<TfontSample*>(QStringLiteral("kmFont"))->mapFont().name, "黑体");
  EXPECT_FALSE(g->findChild<QCheckBox*>(QStringLiteral("drawDetailPnt"))->isChecked());
  EXPECT_EQ(g->findChild<QDoubleSpinBox*>(QStringLiteral("cadCrvctrlDiameter"))->value(), 3);
  // KVT_ROAD_GRAB_DRAW=FILE.png: the page at 1280×800, to look at.
  if (const QString to = qEnvironmentVariable("KVT_ROAD_GRAB_DRAW"); !to.isEmpty()) {
    g->pages()->setCurrentIndex(g->pages()->count() - 1);
    QApplication::processEvents();
    EXPECT_TRUE(main->grab().save(to, "PNG"));
  }
}

TEST_F(RoadFormTest, LandXmlHandOverAndSave) {
  TroadForm* f = open(kExample);
  ASSERT_TRUE(f);
  const QString xml = dir.filePath(QStringLiteral("line.xml"));
  // The export must create the file before a new window imports it.
  f->exportLandXml(xml);
  ASSERT_TRUE(QFileInfo::exists(xml));
  // An empty file name opens a new, empty road window.
  main->openItems(kvt::shell::kindRoad, QString());
  auto* g = dynamic_cast<TroadForm*>(main->activeForm());
  ASSERT_TRUE(g && g != f);
  g->importLandXml(xml);
  // Imported LandXML arrives as elements, so the window shows the elements page (积木法).
  EXPECT_EQ(g->pages()->currentIndex(), 2);
  EXPECT_EQ(g->dm().ado_elm.storedRowCount(), 10);
  // The profile survives the round trip: same height at continuous 5850 as the source project.
  EXPECT_NEAR(*g->dm().profileHeight(false, 5850), 111.054954, 5e-7);
  const QString rd = dir.filePath(QStringLiteral("copy.rd"));
  g->saveContent(rd);
  EXPECT_TRUE(g->contentSaved);
  TroadDM back;
  // The saved file is read back by a bare data model without any window.
  ASSERT_TRUE(back.openProject(rd.toStdString()).ok);
  EXPECT_EQ(back.ado_elm.storedRowCount(), 10);
  // A file that is not LandXML changes nothing and says so in red.
  const QString bad = dir.filePath(QStringLiteral("bad.xml"));
  QFile b(bad);
  ASSERT_TRUE(b.open(QIODevice::WriteOnly));
  // This is well-formed XML that is not LandXML. The import must refuse it and leave the 10 rows
  // untouched.
  b.write("<root/>");
  b.close();
  g->importLandXml(bad);
  EXPECT_TRUE(pane().contains(QStringLiteral("不是 LandXML 文件")));
  EXPECT_EQ(g->dm().ado_elm.storedRowCount(), 10);
}

// The options are kept per user and come back in the next window; a chainage typed without a
// chain name gets the default one.
TEST_F(RoadFormTest, OptionsAndDefaultChain) {
  TroadForm* f = open(kExample);
  ASSERT_TRUE(f);
  f->ignoreChainCheck()->setChecked(true);
  QLineEdit* dk = f->defaultChainEdit();
  dk->setText(QStringLiteral("AK"));
  // setText does not emit editingFinished, so the signal is emitted by hand to run the form's
  // chain-name completion.
  emit dk->editingFinished();
  QLineEdit* from = f->fromChainageEdit();
  from->setText(QStringLiteral("5100"));
  emit from->editingFinished();
  // A chainage typed without a chain name gets the default chain just entered.
  EXPECT_EQ(from->text(), QStringLiteral("AK5100"));
  f->close();
  QApplication::processEvents();
  TroadForm* g = open(kExample);
  ASSERT_TRUE(g);
  // Both options were stored on close and read back by the next window's data model.
  EXPECT_TRUE(g->dm().options.ignoreDKPrix);
  EXPECT_EQ(g->dm().options.defaultDK, "AK");
  EXPECT_TRUE(g->ignoreChainCheck()->isChecked());
}

// "批量报表": each checked table goes to the office sink, titled by its check box.
TEST_F(RoadFormTest, BatchReportToTheOfficeSink) {
  TroadForm* f = open(kExample);
  ASSERT_TRUE(f);
  const QString office = dir.filePath(QStringLiteral("office"));
  QDir().mkpath(office);
  // Reports are written under this office directory. The opener hook records each document instead
  // of launching an application.
  main->setOfficeDir(office);
  QStringList opened;
  main->hooks().documentOpener = [&](const QString& file) {
    opened << file;
    return true;
  };
  f->reportProfileCheck()->setChecked(true);
  // This is the name the save dialog hook returns for the batch report.
  dialogFile = dir.filePath(QStringLiteral("office/报表.xlsx"));  // where the user saves
  f->batchReport();
  ASSERT_EQ(opened.size(), 2);  // the profile and the stakes
  for (const QString& file : opened) {
    EXPECT_TRUE(file.endsWith(QStringLiteral(".xlsx"))) << file.toStdString();
    // Each opened report must be a non-empty spreadsheet file.
    EXPECT_TRUE(QFileInfo(file).size() > 0);
  }
}

TEST_F(RoadFormTest, ADamagedProjectIsNeverWrittenOver) {
  QFile example(QStringLiteral(KVT_SOURCE_DIR "/examples/road/two_curves.rd"));
  ASSERT_TRUE(example.open(QIODevice::ReadOnly));
  // Keeping only the first half of the bytes makes a project file that cannot be read completely.
  const QByteArray cut = example.readAll().left(example.size() / 2);
  const QString path = dir.filePath(QStringLiteral("cut.rd"));
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(cut);
  }
  main->openItemPrj(path);
  kvt::shell::TVeyerForm* f = main->activeForm();
  ASSERT_NE(f, nullptr);
  // The window opened from the damaged file has no saving name, so a save cannot silently write
  // back to it. The pane text is printed to explain a failure.
  EXPECT_TRUE(f->savingName.isEmpty()) << pane().toStdString();
  // Ctrl+S asks for a name (cancelled): the damaged file keeps its bytes.
  dialogFile.clear();
  // With dialogFile empty, the save dialog is cancelled and nothing is written.
  main->runCommand(QStringLiteral("file.save"));
  QFile again(path);
  ASSERT_TRUE(again.open(QIODevice::ReadOnly));
  // The damaged file still holds exactly the half it was given.
  EXPECT_EQ(again.readAll(), cut);
}
