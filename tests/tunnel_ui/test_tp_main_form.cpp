// The tunnel window inside the main window, offscreen, on a copy of the example project.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include "graphics/cad_sink.h"
#include "shell/module_kinds.h"
#include "shell/ui/chooser.h"
#include "shell/ui/main_form.h"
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
    main->questionHook = [](const QString&) { return static_cast<int>(TMainForm::answerNo); };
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
}

TEST_F(TpFormTest, OpeningTheProjectShowsItsFirstSectionAnalysed) {
  Ttpmainform* f = open();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->pages()->tabText(f->pages()->currentIndex()), QStringLiteral("分析"));
  // The values kvtc tunnel analyse prints for DK5+650.
  EXPECT_EQ(f->edit(QStringLiteral("断面里程"))->text(), QStringLiteral("DK5+650"));
  EXPECT_EQ(f->edit(QStringLiteral("设计标高"))->text(), QStringLiteral("109.8711"));
  EXPECT_EQ(f->edit(QStringLiteral("超挖面积(平米)"))->text(), QStringLiteral("-0.4038"));
  EXPECT_EQ(f->edit(QStringLiteral("欠挖面积(平米)"))->text(), QStringLiteral("1.2004"));
  EXPECT_EQ(f->dm().ADO_SCal.storedRowCount(), 25);
  // The pointer over the picture: S and H in the status bar.
  TsectionView* v = f->view(QStringLiteral("分析"));
  ASSERT_TRUE(v);
  const auto at = v->sectionAt(QPointF(v->width() / 2.0, v->height() / 2.0));
  ASSERT_TRUE(at);
  QTest::mouseMove(v, QPoint(v->width() / 2, v->height() / 2));
  QApplication::processEvents();
  EXPECT_TRUE(main->statusBar()->currentMessage().startsWith(QStringLiteral("S=")))
      << main->statusBar()->currentMessage().toStdString();
  main->grab().save(QDir::temp().filePath(QStringLiteral("kvt-tunnel-window.png")));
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
  EXPECT_EQ(f->edit(QStringLiteral("断面里程"))->text(), QStringLiteral("DK5+700"));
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
  QPushButton* b = f->button(QStringLiteral("左侧对称"));
  b->click();
  EXPECT_EQ(b->text(), QStringLiteral("取消对称"));
  EXPECT_EQ(f->dm().ADO_designprofile.storedRowCount(), 5);
  const TdesignRows full = readDesignRows(f->dm().ADO_designprofile);
  EXPECT_NEAR(full.front().S, -5.5, 1e-9);
  b->click();
  EXPECT_EQ(b->text(), QStringLiteral("左侧对称"));
  EXPECT_EQ(f->dm().ADO_designprofile.storedRowCount(), 3);
}
