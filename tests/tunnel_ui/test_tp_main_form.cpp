// The tunnel window inside the main window, offscreen, on a copy of the example project.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QSettings>
#include <QKeyEvent>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

#include "graphics/cad_sink.h"
#include "shell/module_kinds.h"
#include "shell/ui/chooser.h"
#include "shell/ui/main_form.h"
#include "shell/ui/settings.h"
#include "shell/ui/table_grid.h"
#include "storage/table_xml.h"
#include "tunnel/tp_files.h"
#include "tunnel/ui/tp_main_form.h"

using namespace kvt;
using namespace kvt::tunnel;
using kvt::shell::TMainForm;

namespace {

const QString kExamples = QStringLiteral(KVT_SOURCE_DIR) + QStringLiteral("/examples/tunnel/");

class TpFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    for (const char* f : {"horseshoe.tp", "horseshoe.DES", "horseshoe.txt"})
      ASSERT_TRUE(
          QFile::copy(kExamples + QString::fromUtf8(f), dir.filePath(QString::fromUtf8(f))));
    main = std::make_unique<TMainForm>(kvt::shell::TShellPaths{
        dir.filePath(QStringLiteral("kvt.ini")), dir.filePath(QStringLiteral("data"))});
    main->hooks().questionHook = [](const QString&) {
      return static_cast<int>(TMainForm::answerNo);
    };
    main->registerModule(kvt::shell::kindSection, [](TMainForm* m) { return new Ttpmainform(m); });
    main->resize(1280, 800);
    main->show();
  }
  void TearDown() override {
    main->close();
    main.reset();
  }
  Ttpmainform* open() {
    main->openItemPrj(dir.filePath(QStringLiteral("horseshoe.tp")));
    auto* f = dynamic_cast<Ttpmainform*>(main->activeForm());
    if (f) {
      auto sink = std::make_unique<TRecordingCadSink>();
      cad = sink.get();
      f->setCadSink(std::move(sink));
      QApplication::processEvents();
    }
    return f;
  }
  QString pane() const { return main->runInfo()->toPlainText(); }

  QTemporaryDir dir;
  std::unique_ptr<TMainForm> main;
  TRecordingCadSink* cad = nullptr;
};

}  // namespace

TEST_F(TpFormTest, ChooserButtonOpensATunnelWindow) {
  kvt::shell::TKVTItems* chooser = main->showChooser();
  ASSERT_TRUE(chooser);
  QPushButton* b = chooser->kindButton(kvt::shell::kindSection);
  EXPECT_EQ(b->text(), QStringLiteral("隧道断面分析&Tp"));
  EXPECT_TRUE(b->isEnabled());
  b->click();
  QApplication::processEvents();
  auto* f = dynamic_cast<Ttpmainform*>(main->activeForm());
  ASSERT_TRUE(f);
  const QStringList pages{"设置", "浏览", "断面编辑", "设计断面", "分析", "散点"};
  ASSERT_EQ(f->pages()->count(), pages.size());
  for (int i = 0; i < pages.size(); ++i) EXPECT_EQ(f->pages()->tabText(i), pages[i]);
  // The page buttons of a new window: captions and hints of their rows; "分解" waits for a
  // section text, the analysed section's "输出到CAD" for an analysed section.
  auto button = [f](const char* id) { return f->findChild<QPushButton*>(QString::fromUtf8(id)); };
  ASSERT_TRUE(button("tp.decompose"));
  EXPECT_EQ(button("tp.decompose")->text(), QStringLiteral("分解"));
  EXPECT_EQ(button("tp.designCad")->text(), QStringLiteral("输出到CAD"));
  EXPECT_EQ(button("tp.designCad")->toolTip(), QStringLiteral("将设计断面输出到AutoCAD"));
  EXPECT_FALSE(button("tp.designAccept")->isVisibleTo(f));
  EXPECT_FALSE(button("tp.decompose")->isEnabled());
  EXPECT_FALSE(button("tp.analyseCad")->isEnabled());
  EXPECT_TRUE(button("tp.editCad")->isEnabled());
  f->browseText()->setPlainText(QStringLiteral("1,3565.9634,1410.2462,110.1711"));
  EXPECT_TRUE(button("tp.decompose")->isEnabled());
  f->browseText()->clear();
  EXPECT_FALSE(button("tp.decompose")->isEnabled());
}

TEST_F(TpFormTest, OpeningTheProjectShowsItsFirstSectionAnalysed) {
  Ttpmainform* f = open();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->pages()->tabText(f->pages()->currentIndex()), QStringLiteral("分析"));
  EXPECT_TRUE(f->findChild<QPushButton*>(QStringLiteral("tp.analyseCad"))->isEnabled());
  // The values kvtc tunnel analyse prints for DK5+650.
  EXPECT_EQ(f->sectionChainageEdit()->text(), QStringLiteral("DK5+650"));
  EXPECT_EQ(f->designLevelEdit()->text(), QStringLiteral("109.8711"));
  EXPECT_EQ(f->overAreaEdit()->text(), QStringLiteral("-0.4038"));
  EXPECT_EQ(f->underAreaEdit()->text(), QStringLiteral("1.2004"));
  EXPECT_EQ(f->dm().ADO_SCal.storedRowCount(), 25);
  // "处理" again on the section shown gives the same values: the box "设计标高" shows the
  // elevation with 4 decimals, the analysis keeps using the exact one.
  main->runCommand(QStringLiteral("proc.adjust"));
  EXPECT_EQ(f->designLevelEdit()->text(), QStringLiteral("109.8711"));
  EXPECT_EQ(f->overAreaEdit()->text(), QStringLiteral("-0.4038"));
  EXPECT_EQ(f->underAreaEdit()->text(), QStringLiteral("1.2004"));
  // A typed elevation is taken as typed: 0.1 m higher moves the design line up.
  f->designLevelEdit()->setText(QStringLiteral("109.9711"));
  main->runCommand(QStringLiteral("proc.adjust"));
  EXPECT_NE(f->underAreaEdit()->text(), QStringLiteral("1.2004"));
  EXPECT_EQ(f->designLevelEdit()->text(), QStringLiteral("109.9711"));
  // The pointer over the picture: S and H in the status bar.
  TsectionView* v = f->view(QStringLiteral("分析"));
  ASSERT_TRUE(v);
  const auto at = v->sectionAt(QPointF(v->width() / 2.0, v->height() / 2.0));
  ASSERT_TRUE(at);
  QTest::mouseMove(v, QPoint(v->width() / 2, v->height() / 2));
  QApplication::processEvents();
  EXPECT_TRUE(main->statusBar()->currentMessage().startsWith(QStringLiteral("S=")))
      << main->statusBar()->currentMessage().toStdString();
}

TEST_F(TpFormTest, DecomposeMakesIconsBackedByPicturesAndSkipsUnplacedSections) {
  Ttpmainform* f = open();
  ASSERT_TRUE(f);
  // An unplaced section at the front and a second one of the same chainage at the end.
  QString text = f->browseText()->toPlainText();
  const QString first = text.section(QLatin1Char('\n'), 0, 25);
  text = QStringLiteral(
             "0,0,0,0,CHA-DK9+000\n1,3565.9634,1410.2462,110.1711\n"
             "2,3566.0354,1410.1858,110.8711\n") +
         text + first + QStringLiteral("\n");
  f->browseText()->setPlainText(text);
  f->decomposeSurvey();
  ASSERT_EQ(f->icons()->count(), 5);
  EXPECT_TRUE(pane().contains(QStringLiteral("断面 DK9+000 的里程不在线路中线上，未计算")));
  EXPECT_EQ(f->icons()->item(0)->text(), QStringLiteral("DK5+650"));
  // Two sections of one chainage do not overwrite each other's picture.
  EXPECT_NE(f->iconFile(0), f->iconFile(4));
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(QFileInfo(f->iconFile(i)).absolutePath() ==
                QFileInfo(dir.path()).absoluteFilePath());
    Table t = makeSurveyTable();
    loadJpgFile(f->iconFile(i).toStdString(), t);
    EXPECT_EQ(t.storedRowCount(), 25);
    QImage img;
    EXPECT_TRUE(img.load(f->iconFile(i), "JPG"));  // still a picture for other programs
  }
  // "断面分析" from the icon menu, then all checked icons into one drawing.
  f->iconAction(QStringLiteral("断面分析"), 1);
  EXPECT_EQ(f->sectionChainageEdit()->text(), QStringLiteral("DK5+700"));
  f->iconAction(QStringLiteral("全部输出到CAD"), -1);
  ASSERT_EQ(cad->shown.size(), 1u);
  int polylines = 0;
  for (const auto& e : cad->shown[0].drawing.entities)
    if (e.kind == TDxfEntity::kPolyline && e.layer == "实测线") ++polylines;
  EXPECT_EQ(polylines, 5);
  // "全选" unchecks all when all are checked; "清除图标" then removes none.
  f->iconAction(QStringLiteral("全选"), -1);
  f->iconAction(QStringLiteral("清除图标"), -1);
  EXPECT_EQ(f->icons()->count(), 5);
  f->iconAction(QStringLiteral("删除图标"), 0);
  EXPECT_EQ(f->icons()->count(), 4);
}

TEST_F(TpFormTest, ACameraPictureIsRefusedAndTheSectionKept) {
  Ttpmainform* f = open();
  ASSERT_TRUE(f);
  const QString camera = dir.filePath(QStringLiteral("photo.JPG"));
  QImage img(32, 32, QImage::Format_RGB32);
  img.fill(Qt::green);
  ASSERT_TRUE(img.save(camera, "JPG"));
  f->pages()->setCurrentIndex(0);  // the file list follows the page
  f->pages()->setCurrentIndex(4);
  const int before = f->dm().ADO_SCal.storedRowCount();
  auto* list = f->files();
  const auto found = list->findItems(QStringLiteral("photo.JPG"), Qt::MatchExactly);
  ASSERT_EQ(found.size(), 1);
  emit list->itemDoubleClicked(found[0]);
  EXPECT_TRUE(pane().contains(QStringLiteral("载入了错误格式的文件！")));
  EXPECT_EQ(f->dm().ADO_SCal.storedRowCount(), before);
}

TEST_F(TpFormTest, MirrorAndUndo) {
  Ttpmainform* f = open();
  ASSERT_TRUE(f);
  // A right half: crown on the axis, quarter circle, wall.
  TdesignRows half(3);
  half[0] = {1, "P", 7.5, 0};
  half[1] = {2, "R", 2, 0, 0, 90};
  half[2] = {3, "L", 0, 5.5};
  writeDesignRows(f->dm().ADO_designprofile, half);
  QPushButton* b = f->findChild<QPushButton*>(QStringLiteral("tp.designMirror"));
  b->click();
  EXPECT_EQ(b->text(), QStringLiteral("取消对称"));
  EXPECT_EQ(f->dm().ADO_designprofile.storedRowCount(), 5);
  const TdesignRows full = readDesignRows(f->dm().ADO_designprofile);
  EXPECT_NEAR(full.front().S, -5.5, 1e-9);
  b->click();
  EXPECT_EQ(b->text(), QStringLiteral("左侧对称"));
  EXPECT_EQ(f->dm().ADO_designprofile.storedRowCount(), 3);
}

TEST_F(TpFormTest, EditPageTextRoundTripStationOrderAndSectionFiles) {
  Ttpmainform* f = open();
  ASSERT_TRUE(f);
  ASSERT_TRUE(f->importText(dir.filePath(QStringLiteral("horseshoe.txt"))));
  EXPECT_EQ(f->chainageEdit()->text(), QStringLiteral("DK5+650"));
  EXPECT_EQ(f->dm().ADO_surveyProfile.storedRowCount(), 25);
  // Export and import again: the same points and header.
  const QString out = dir.filePath(QStringLiteral("out.txt"));
  ASSERT_TRUE(f->exportText(out));
  const TsurveyPoints before = readSurveyRows(f->dm().ADO_surveyProfile);
  ASSERT_TRUE(f->importText(out));
  const TsurveyPoints after = readSurveyRows(f->dm().ADO_surveyProfile);
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i) EXPECT_NEAR(after[i].X, before[i].X, 1e-9);
  EXPECT_EQ(f->stationHEdit()->text(), QStringLiteral("111.3711"));
  // Offsets from the centre line, then the points shuffled and ordered from the station.
  f->threeDToTwoD();
  TsurveyPoints pts = readSurveyRows(f->dm().ADO_surveyProfile);
  EXPECT_NEAR(pts.front().S, -5.47, 1e-3);
  EXPECT_NEAR(pts.back().S, 5.47, 0.2);
  std::reverse(pts.begin(), pts.end());
  for (std::size_t i = 0; i < pts.size(); ++i) pts[i].num = static_cast<int>(i) + 1;
  std::swap(pts[3], pts[17]);
  std::swap(pts[3].num, pts[17].num);
  writeSurveyRows(f->dm().ADO_surveyProfile, pts);
  f->sortEdited();  // the station (XYH) lies on the axis, 1.5 m above the design elevation
  const TsurveyPoints sorted = readSurveyRows(f->dm().ADO_surveyProfile);
  for (std::size_t i = 1; i + 1 < sorted.size(); ++i)
    EXPECT_LT(sorted[i - 1].S - 1e-9, sorted[i].S + 0.2) << i;  // left wall first
  // ".SVY" with its chainage, appended to itself.
  const QString svy = dir.filePath(QStringLiteral("DK5+650.svy"));
  ASSERT_TRUE(f->saveSvy(svy));
  std::optional<double> c;
  EXPECT_EQ(loadSvyFile(svy.toStdString(), &c).size(), 25u);
  ASSERT_TRUE(c);
  EXPECT_NEAR(*c, 5700.0, 1e-9);
  // "保存图形数据" always writes a ".jpg" that "导入图形数据" reads back.
  ASSERT_TRUE(f->savePicture(dir.filePath(QStringLiteral("edited.png"))));
  Table pic = makeSurveyTable();
  loadJpgFile(dir.filePath(QStringLiteral("edited.jpg")).toStdString(), pic);
  EXPECT_EQ(pic.storedRowCount(), 25);
  ASSERT_TRUE(f->appendSvy(svy));
  EXPECT_EQ(f->dm().ADO_surveyProfile.storedRowCount(), 50);
  EXPECT_FALSE(f->appendSvy(dir.filePath(QStringLiteral("horseshoe.txt"))));
  EXPECT_EQ(f->dm().ADO_surveyProfile.storedRowCount(), 50);
  // Queries down and up along the centre line.
  f->offsetEdit()->setText(QStringLiteral("-5.2"));
  f->queryDown();
  EXPECT_EQ(f->queryXEdit()->text(), QStringLiteral("3565.7566"));
  f->queryUp();
  EXPECT_EQ(f->offsetEdit()->text(), QStringLiteral("-5.200"));
}

TEST_F(TpFormTest, DropsHintsAndPointerSync) {
  Ttpmainform* f = open();
  ASSERT_TRUE(f);
  // A ".DES" dropped on the range grid adds a row; on the design grid it loads the section.
  const int ranges = f->dm().ADO_g.storedRowCount();
  f->dropFile(f->grid(QStringLiteral("设计断面应用")),
              dir.filePath(QStringLiteral("horseshoe.DES")));
  EXPECT_EQ(f->dm().ADO_g.storedRowCount(), ranges + 1);
  f->dropFile(f->grid(QStringLiteral("设计断面")), dir.filePath(QStringLiteral("horseshoe.txt")));
  EXPECT_EQ(f->dm().ADO_designprofile.storedRowCount(), 4);  // not a ".DES": ignored
  // Hints by the row's type.
  EXPECT_EQ(f->designHint(QStringLiteral("设计断面"), 2, 4),
            QStringLiteral("R、a:R字段不用输入，在a字段中输入顺时针幅角(度.分秒)"));
  EXPECT_EQ(f->designHint(QStringLiteral("设计断面"), 1, 2),
            QStringLiteral("S、H：输入直线终点坐标"));
  EXPECT_EQ(f->designHint(QStringLiteral("设计断面应用"), 0, 0), QStringLiteral("输入里程"));
  // The pointer near a measured point: distances in Y, the point current and marked.
  f->syncCheck()->setChecked(true);
  f->trackPointCheck()->setChecked(true);
  const TsurveyPoints pts = readSurveyRows(f->dm().ADO_SCal);
  f->pointerOnAnalysis(pts[4].S + 0.1, pts[4].H);
  EXPECT_EQ(f->dm().ADO_SCal.storedIndex(f->dm().ADO_SCal.recNo()), 4);
  ASSERT_TRUE(f->view(QStringLiteral("分析"))->mark());
  EXPECT_DOUBLE_EQ(f->view(QStringLiteral("分析"))->mark()->S, pts[4].S);
  f->pointerOnAnalysis(pts[4].S + 2, pts[4].H - 2);
  EXPECT_FALSE(f->view(QStringLiteral("分析"))->mark());
}

TEST_F(TpFormTest, EditedSectionsAndModulePicturesGiveTheSameAnalysis) {
  Ttpmainform* f = open();
  ASSERT_TRUE(f);
  ASSERT_TRUE(f->importText(dir.filePath(QStringLiteral("horseshoe.txt"))));
  f->threeDToTwoD();
  f->analyseEdited();
  EXPECT_EQ(f->overAreaEdit()->text(), QStringLiteral("-0.4038"));
  EXPECT_EQ(f->underAreaEdit()->text(), QStringLiteral("1.2004"));
  // The grid's X holds the nearest design element: walls 2 and 4, the arc 3.
  const TsurveyPoints shown = readSurveyRows(f->dm().ADO_SCal);
  EXPECT_DOUBLE_EQ(shown.front().X, 2);
  EXPECT_DOUBLE_EQ(shown[12].X, 3);
  EXPECT_DOUBLE_EQ(shown.back().X, 4);
  // "刷新图形" keeps the values.
  f->compareProfile();
  EXPECT_EQ(f->overAreaEdit()->text(), QStringLiteral("-0.4038"));
  // A module picture opened from the file list on the page "分析".
  f->decomposeSurvey();
  f->pages()->setCurrentIndex(0);
  f->pages()->setCurrentIndex(4);
  const auto found = f->files()->findItems(QStringLiteral("DK5+700.jpg"), Qt::MatchExactly);
  ASSERT_EQ(found.size(), 1);
  emit f->files()->itemDoubleClicked(found[0]);
  EXPECT_EQ(f->sectionChainageEdit()->text(), QStringLiteral("DK5+700"));
  EXPECT_EQ(f->designLevelEdit()->text(), QStringLiteral("110.4324"));
  // The elevation now comes from the box, to 0.1 mm: the area moves by less than 0.2 dm².
  EXPECT_NEAR(f->overAreaEdit()->text().toDouble(), -0.3770, 2e-4);
}

TEST_F(TpFormTest, TheEditAndDesignPagesDrawTheirSectionAlone) {
  Ttpmainform* f = open();
  ASSERT_TRUE(f);
  ASSERT_TRUE(f->importText(dir.filePath(QStringLiteral("horseshoe.txt"))));
  f->threeDToTwoD();
  auto count = [](const TDxfDrawing& d, const char* layer) {
    return std::count_if(d.entities.begin(), d.entities.end(),
                         [&](const TDxfEntity& e) { return e.layer == layer; });
  };
  for (const char* hint : {"将实测断面输出到AutoCAD", "将设计断面输出到AutoCAD"}) {
    QPushButton* b = nullptr;
    for (QPushButton* p : f->findChildren<QPushButton*>())
      if (p->toolTip() == QString::fromUtf8(hint)) b = p;
    ASSERT_TRUE(b) << hint;
    b->click();
  }
  ASSERT_EQ(cad->shown.size(), 2u);
  EXPECT_EQ(count(cad->shown[0].drawing, "实测线"), 1);
  EXPECT_EQ(count(cad->shown[0].drawing, "设计线"), 0);
  EXPECT_EQ(count(cad->shown[0].drawing, "超欠值"), 0);
  EXPECT_EQ(count(cad->shown[1].drawing, "实测线"), 0);
  EXPECT_EQ(count(cad->shown[1].drawing, "设计线"), 3);  // two walls and the arc
  // The shell's drawing output does the same for the page in use, and on "分析" draws the
  // analysed section with both lines and its values.
  for (int page : {2, 3, 4}) {
    f->pages()->setCurrentIndex(page);
    EXPECT_TRUE(main->runCommand(QStringLiteral("proc.cadOut"))) << page;
  }
  ASSERT_EQ(cad->shown.size(), 5u);
  EXPECT_EQ(count(cad->shown[2].drawing, "设计线"), 0);
  EXPECT_EQ(count(cad->shown[3].drawing, "实测线"), 0);
  EXPECT_EQ(count(cad->shown[4].drawing, "实测线"), 1);
  EXPECT_EQ(count(cad->shown[4].drawing, "设计线"), 3);
  EXPECT_GT(count(cad->shown[4].drawing, "超欠值"), 0);
}

TEST_F(TpFormTest, ScatteredPointsAreEvaluatedOneByOne) {
  Ttpmainform* f = open();
  ASSERT_TRUE(f);
  ASSERT_TRUE(f->importText(dir.filePath(QStringLiteral("horseshoe.txt"))));
  f->findChild<QPushButton*>(QStringLiteral("tp.scatter"))->click();
  const Table& t = f->dm().ADO_scattered;
  ASSERT_EQ(t.storedRowCount(), 25);
  // The first section's wave: point k moved outwards by 0.12·sin(0.9·k) − 0.03 m.
  for (int k = 0; k < 25; ++k) {
    const double d = 0.12 * std::sin(0.9 * k) - 0.03;
    EXPECT_NEAR(std::get<double>(t.storedValue(k, t.fieldIndex("a"))), -d, 1.5e-3) << k;
    EXPECT_EQ(valueToText(t.storedValue(k, t.fieldIndex("chn"))).substr(0, 3), "DK5");
  }
  f->findChild<QPushButton*>(QStringLiteral("tp.scatterTake"))->click();
  const TsurveyPoints pts = readSurveyRows(f->dm().ADO_SCal);
  ASSERT_EQ(pts.size(), 25u);
  EXPECT_NEAR(pts.front().S, -5.47, 1e-3);
  EXPECT_NEAR(*pts[1].a, -(0.12 * std::sin(0.9) - 0.03), 1.5e-3);
}

TEST_F(TpFormTest, AChosenDesignSectionReplacesTheRangeTable) {
  // A semicircle of R 20 about the centre line at the design elevation holds every point well
  // inside: only under-break.
  Table big = makeDesignTable();
  writeDesignRows(big, {{1, "P", 0, -20}, {2, "R", 0, 0, 0, 180}});
  saveTableFile(big, dir.filePath(QStringLiteral("big.DES")).toStdString());
  ASSERT_TRUE(QFile::copy(dir.filePath(QStringLiteral("horseshoe.txt")),
                          dir.filePath(QStringLiteral("bad.DES"))));
  Ttpmainform* f = open();
  ASSERT_TRUE(f);
  f->chooseDesignCheck()->setChecked(true);
  QStringList listed;
  for (int i = 0; i < f->designChoices()->count(); ++i)
    listed << f->designChoices()->item(i)->text();
  EXPECT_EQ(listed, (QStringList{"bad.DES", "big.DES", "horseshoe.DES"}));
  ASSERT_TRUE(f->chooseDesign(dir.filePath(QStringLiteral("big.DES"))));
  EXPECT_EQ(f->overAreaEdit()->text().toDouble(), 0.0);
  EXPECT_GT(f->maxUnderEdit()->text().toDouble(), 10.0);
  EXPECT_EQ(readDesignRows(f->dm().ADO_DCal).size(), 2u);
  // "刷新图形" keeps the chosen section; the one the range table gives brings the values back.
  f->compareProfile();
  EXPECT_GT(f->maxUnderEdit()->text().toDouble(), 10.0);
  const auto found =
      f->designChoices()->findItems(QStringLiteral("horseshoe.DES"), Qt::MatchExactly);
  ASSERT_EQ(found.size(), 1);
  emit f->designChoices()->itemDoubleClicked(found[0]);
  // (placed at the box's elevation, to 0.1 mm)
  EXPECT_NEAR(f->overAreaEdit()->text().toDouble(), -0.4038, 2e-4);
  EXPECT_NEAR(f->underAreaEdit()->text().toDouble(), 1.2004, 2e-4);
  // A file that is no design section is refused and the choice dropped.
  EXPECT_FALSE(f->chooseDesign(dir.filePath(QStringLiteral("bad.DES"))));
  EXPECT_TRUE(f->chosenDesign().isEmpty());
  EXPECT_TRUE(pane().contains(QStringLiteral("载入了错误格式的文件！")));
  // Unchecked, the range table decides again even with a choice made.
  ASSERT_TRUE(f->chooseDesign(dir.filePath(QStringLiteral("big.DES"))));
  f->chooseDesignCheck()->setChecked(false);
  f->compareProfile();
  EXPECT_EQ(f->overAreaEdit()->text(), QStringLiteral("-0.4038"));
}

TEST_F(TpFormTest, OutputOptionsAreStoredWhateverTheirLetterCase) {
  // Written by hand in other letter cases; a list position beyond its list keeps the default.
  auto& s = main->settings();
  s.setValue(QStringLiteral("tp/OPTIONS"), QStringLiteral("CADOUTPUTTYPE"), 1);
  s.setValue(QStringLiteral("tp/OPTIONS"), QStringLiteral("designlinecolor"), 2);
  s.setValue(QStringLiteral("tp/OPTIONS"), QStringLiteral("surveyLinetypeCAD"), 99);
  s.setValue(QStringLiteral("tp/OPTIONS"), QStringLiteral("AutoHidePathFile"), true);
  s.setValue(QStringLiteral("tp/OPTIONS"), QStringLiteral("borderwidth"), QStringLiteral("30"));
  s.setValue(QStringLiteral("tp/OPTIONS"), QStringLiteral("TITLEFONTSIZE"), QStringLiteral("0.5"));
  Ttpmainform* f = open();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->outputToCombo()->currentText(), QStringLiteral("DXF图形交换文件"));
  EXPECT_EQ(f->designColourCombo()->currentText(), QStringLiteral("绿"));
  EXPECT_EQ(f->surveyCadLineCombo()->currentText(), QStringLiteral("点线"));
  EXPECT_TRUE(f->autoHideFilesCheck()->isChecked());
  const TtpOutputOptions o = f->outputOptions();
  EXPECT_EQ(o.borderWidth, 30.0);
  EXPECT_EQ(o.titleFontsize, 0.5);
  EXPECT_EQ(o.designLineColor, 3);
  EXPECT_EQ(o.surveyLinetypeCAD, "点线");
  // Changed and closed: written back under the stored spellings, the rest under their names.
  f->surveyColourCombo()->setCurrentIndex(4);
  f->chainageHeightEdit()->setText(QStringLiteral("0.25"));
  f->legendCheck()->setChecked(true);
  f->outputToCombo()->setCurrentIndex(0);
  f->close();
  QApplication::processEvents();
  const QString g = QStringLiteral("TP/options");
  s.sync();
  QSettings raw(s.fileName(), QSettings::IniFormat);
  raw.beginGroup(QStringLiteral("tp/OPTIONS"));
  const QStringList keys = raw.childKeys();
  EXPECT_TRUE(keys.contains(QStringLiteral("CADOUTPUTTYPE")));
  EXPECT_FALSE(keys.contains(QStringLiteral("cadOutputType")));
  EXPECT_EQ(keys.filter(QStringLiteral("cadoutputtype"), Qt::CaseInsensitive).size(), 1);
  EXPECT_EQ(s.value(g, QStringLiteral("cadoutputtype")).toString(), QStringLiteral("0"));
  EXPECT_EQ(s.value(g, QStringLiteral("surveyLineColor")).toString(), QStringLiteral("4"));
  EXPECT_EQ(s.value(g, QStringLiteral("chainageFontsize")).toString(), QStringLiteral("0.25"));
  EXPECT_TRUE(s.value(g, QStringLiteral("drawLegen")).toBool());
  EXPECT_TRUE(s.contains(g, QStringLiteral("cqSurveyDateFontsize")));
  EXPECT_TRUE(s.contains(g, QStringLiteral("justRefresh")));
}

TEST_F(TpFormTest, EachStoredOutputValueReachesItsOwnOption) {
  // Every value distinct: a box read for another value shows here.
  auto& s = main->settings();
  const QString g = QStringLiteral("tp/OPTIONS");
  const std::pair<const char*, const char*> values[] = {{"seperate", "2"},
                                                        {"eachOnes", "7"},
                                                        {"rowSpace", "-31"},
                                                        {"columnSpace", "32"},
                                                        {"borderWidth", "41"},
                                                        {"borderHeight", "42"},
                                                        {"borderLeftBand", "1.5"},
                                                        {"borderTopBand", "2.5"},
                                                        {"outputTitle", "标题X"},
                                                        {"titleFontsize", "0.51"},
                                                        {"cqFontsize", "0.52"},
                                                        {"chainageFontsize", "0.53"},
                                                        {"cqAreaFontsize", "0.54"},
                                                        {"SurveyGroup", "单位X"},
                                                        {"Surveyors", "人员X"},
                                                        {"SurveyDate", "2020-01-02"},
                                                        {"cqSurveyGroupFontsize", "0.55"},
                                                        {"cqSurveyorFontsize", "0.56"},
                                                        {"cqSurveyDateFontsize", "0.57"},
                                                        {"designLineColor", "3"},
                                                        {"surveyLineColor", "5"},
                                                        {"groupType", "false"},
                                                        {"drawBorderline", "false"},
                                                        {"markCqArea", "false"}};
  for (auto [name, value] : values)
    s.setValue(g, QString::fromUtf8(name), QString::fromUtf8(value));
  Ttpmainform* f = open();
  ASSERT_TRUE(f);
  const TtpOutputOptions o = f->outputOptions();
  EXPECT_EQ(o.seperate, 2);
  EXPECT_EQ(o.eachOnes, 7);
  EXPECT_EQ(o.rowSpace, -31.0);
  EXPECT_EQ(o.columnSpace, 32.0);
  EXPECT_EQ(o.borderWidth, 41.0);
  EXPECT_EQ(o.borderHeight, 42.0);
  EXPECT_EQ(o.borderLeftBand, 1.5);
  EXPECT_EQ(o.borderTopBand, 2.5);
  EXPECT_EQ(o.outputTitle, "标题X");
  EXPECT_EQ(o.titleFontsize, 0.51);
  EXPECT_EQ(o.cqFontsize, 0.52);
  EXPECT_EQ(o.chainageFontsize, 0.53);
  EXPECT_EQ(o.cqAreaFontsize, 0.54);
  EXPECT_EQ(o.SurveyGroup, "单位X");
  EXPECT_EQ(o.Surveyors, "人员X");
  EXPECT_EQ(o.SurveyDate, "2020-01-02");
  EXPECT_EQ(o.cqSurveyGroupFontsize, 0.55);
  EXPECT_EQ(o.cqSurveyorFontsize, 0.56);
  EXPECT_EQ(o.cqSurveyDateFontsize, 0.57);
  EXPECT_EQ(o.designLineColor, 4);
  EXPECT_EQ(o.surveyLineColor, 6);
  EXPECT_FALSE(o.groupType);
  EXPECT_FALSE(o.drawBorderline);
  EXPECT_FALSE(o.markCqArea);
}

TEST_F(TpFormTest, LineTypesFileListsAndTheDxfOutputChoice) {
  Ttpmainform* f = open();
  ASSERT_TRUE(f);
  const QString lin = dir.filePath(QStringLiteral("my.lin"));
  QFile out(lin);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(";; line types\n*BORDER,Border __ __ . __ __ .\nA,.5,-.25,.5,-.25,0,-.25\n");
  out.close();
  ASSERT_TRUE(f->loadLineTypes(lin));
  QComboBox* survey = f->surveyCadLineCombo();
  ASSERT_GE(survey->findText(QStringLiteral("BORDER")), 0);
  EXPECT_GE(f->designCadLineCombo()->findText(QStringLiteral("BORDER")), 0);
  survey->setCurrentIndex(survey->findText(QStringLiteral("BORDER")));
  // A file without definitions is refused and the lists stay.
  const QString none = dir.filePath(QStringLiteral("none.lin"));
  QFile empty(none);
  ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
  empty.close();
  EXPECT_FALSE(f->loadLineTypes(none));
  EXPECT_TRUE(pane().contains(QStringLiteral("没有找到AutoCAD的线型库!")));
  // Drawn into the CAD program: the measured line on its layer with the file's line type.
  f->iconAction(QStringLiteral("输出到CAD"), -1);  // nothing selected: nothing drawn
  EXPECT_TRUE(cad->shown.empty());
  f->findChild<QPushButton*>(QStringLiteral("tp.analyseCad"))->click();
  ASSERT_EQ(cad->shown.size(), 1u);
  const TDxfDrawing& d = cad->shown[0].drawing;
  bool border = false;
  for (const TDxfLtype& l : d.ltypes)
    border = border || (l.name == "BORDER" && l.elements.size() == 6);
  EXPECT_TRUE(border);
  for (const TDxfLayer& l : d.layers)
    if (l.name == "实测线") {
      EXPECT_EQ(l.ltype, "BORDER");
    }
  // "输出到" "DXF图形交换文件": written under the name chosen in the save dialog, not drawn; a
  // cancelled dialog writes nothing.
  QString answer;
  QString asked;
  main->hooks().fileDialogHook = [&](const QString& title, const QString&, const QString&,
                                     bool save, int*) {
    asked = title;
    return save ? answer : QString();
  };
  f->outputToCombo()->setCurrentIndex(1);
  f->findChild<QPushButton*>(QStringLiteral("tp.analyseCad"))->click();
  EXPECT_EQ(asked, QStringLiteral("选择一个文件名"));
  answer = dir.filePath(QStringLiteral("section.dxf"));
  f->findChild<QPushButton*>(QStringLiteral("tp.analyseCad"))->click();
  EXPECT_EQ(cad->shown.size(), 1u);
  QFile dxf(answer);
  ASSERT_TRUE(dxf.open(QIODevice::ReadOnly));
  const QByteArray bytes = dxf.readAll();
  EXPECT_TRUE(bytes.contains("BORDER"));
  EXPECT_TRUE(bytes.contains("LTYPE"));
  EXPECT_TRUE(bytes.contains("EOF"));
}

TEST_F(TpFormTest, SpaceBarCyclesTheTypeAndTheFileListHides) {
  Ttpmainform* f = open();
  ASSERT_TRUE(f);
  f->pages()->setCurrentIndex(3);
  kvt::shell::TDBGrid* g = f->grid(QStringLiteral("设计断面"));
  const int typeField = f->dm().ADO_designprofile.fieldIndex("type");
  const QModelIndex i = g->model()->index(1, g->tableModel()->columnOfField(typeField));
  const QString before = g->model()->data(i, Qt::DisplayRole).toString();
  g->setCurrentIndex(i);
  QStringList seen;
  for (int k = 0; k < 5; ++k) {
    QTest::keyClick(g, Qt::Key_Space);
    seen << g->model()->data(i, Qt::DisplayRole).toString();
  }
  EXPECT_EQ(seen.back(), before);
  EXPECT_EQ(seen.size(), 5);
  EXPECT_EQ(QSet<QString>(seen.begin(), seen.end()).size(), 5);
  // Space in another column types nothing into the type.
  g->setCurrentIndex(g->model()->index(
      1, g->tableModel()->columnOfField(f->dm().ADO_designprofile.fieldIndex("S"))));
  QTest::keyClick(g, Qt::Key_Space);
  EXPECT_EQ(g->model()->data(i, Qt::DisplayRole).toString(), before);
  // "自动隐藏路径文件区": the list hides when the pointer leaves and returns when it enters.
  QEvent leave(QEvent::Leave), enter(QEvent::Enter);
  QApplication::sendEvent(f->fileArea(), &leave);
  EXPECT_TRUE(f->files()->isVisible());
  f->autoHideFilesCheck()->setChecked(true);
  QApplication::sendEvent(f->fileArea(), &leave);
  EXPECT_FALSE(f->files()->isVisible());
  QApplication::sendEvent(f->fileArea(), &enter);
  EXPECT_TRUE(f->files()->isVisible());
}

TEST_F(TpFormTest, PictureLinesFollowTheListsAndTheDesignPictureFollowsEdits) {
  Ttpmainform* f = open();
  ASSERT_TRUE(f);
  TsectionView* design = f->view(QStringLiteral("设计断面"));
  EXPECT_EQ(design->style().design, Qt::SolidLine);
  f->designLineCombo()->setCurrentIndex(1);
  f->designColourCombo()->setCurrentIndex(4);
  EXPECT_EQ(design->style().design, Qt::DashLine);
  EXPECT_EQ(f->view(QStringLiteral("分析"))->style().designColour, QColor(Qt::blue));
  // A picture painted with a blue design line holds blue and no red.
  TsectionPicture p;
  p.design = {{1, "P", 0, -3}, {2, "R", 0, 0, 0, 180}};
  buildDesignSection(p.design, kNoElevation);
  const QImage img = sectionImage(p, 120, 80, f->pictureStyle());
  bool blue = false, red = false;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      blue = blue || (c.blue() > 200 && c.red() < 100);
      red = red || (c.red() > 200 && c.blue() < 100 && c.green() < 100);
    }
  EXPECT_TRUE(blue);
  EXPECT_FALSE(red);
  // "屏幕图形适时更新": an edit of the design table redraws its picture at once; unchecked the
  // picture waits for "刷新图形".
  f->pages()->setCurrentIndex(3);
  kvt::shell::TDBGrid* g = f->grid(QStringLiteral("设计断面"));
  const int sColumn = g->tableModel()->columnOfField(f->dm().ADO_designprofile.fieldIndex("S"));
  const int last = g->model()->rowCount() - 1;
  const double before = design->picture().design.back().S;
  g->model()->setData(g->model()->index(last, sColumn), QStringLiteral("7.5"), Qt::EditRole);
  QApplication::processEvents();
  EXPECT_EQ(design->picture().design.back().S, before);
  f->liveRefreshCheck()->setChecked(true);
  g->model()->setData(g->model()->index(last, sColumn), QStringLiteral("8.5"), Qt::EditRole);
  QApplication::processEvents();
  EXPECT_EQ(design->picture().design.back().S, 8.5);
}

TEST_F(TpFormTest, ADamagedProjectIsNeverWrittenOver) {
  QFile example(QStringLiteral(KVT_SOURCE_DIR "/examples/tunnel/horseshoe.tp"));
  ASSERT_TRUE(example.open(QIODevice::ReadOnly));
  const QByteArray cut = example.readAll().left(example.size() / 2);
  const QString path = dir.filePath(QStringLiteral("cut.tp"));
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(cut);
  }
  main->openItemPrj(path);
  kvt::shell::TVeyerForm* f = main->activeForm();
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->savingName.isEmpty()) << pane().toStdString();
  // Ctrl+S asks for a name (cancelled): the damaged file keeps its bytes.
  main->hooks().fileDialogHook = [](const QString&, const QString&, const QString&, bool, int*) {
    return QString();
  };
  main->runCommand(QStringLiteral("file.save"));
  QFile again(path);
  ASSERT_TRUE(again.open(QIODevice::ReadOnly));
  EXPECT_EQ(again.readAll(), cut);
}
