/*
 * These tests check the map window as the shell opens it: a .tm file becomes point and element
 * tables and a fitted picture. Saving, DXF export, measuring, tracking, keyboard pan and zoom,
 * chainage hints, layout pages, chain-break tables, closing and grid focus are all driven through
 * the main form. The fixture makes each main form in a fresh temporary directory, answers every
 * question No and returns dialogFile from every file dialog. Map windows get the road module's
 * centre line unless a test registers another builder. Two canvas tests draw a TVeyMap straight
 * into a QImage with no window at all.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

#include "road/ui/map_centre_line_road.h"
#include "foundations/text_file.h"
#include "graphics/cad_sink.h"
#include "graphics/labels.h"
#include "graphics/ui/map_form.h"
#include "graphics/ui/map_layout_pages.h"
#include "graphics/ui/map_picture.h"
#include "graphics/ui/qt_canvas.h"
#include "shell/module_kinds.h"
#include "shell/ui/main_form.h"
#include "shell/ui/table_grid.h"

using namespace kvt;
using namespace kvt::graphics;
using kvt::shell::TMainForm;

namespace {

// Same setup as the drafting tests except for the centre line, so chainages come from the road
// module's own code.
class MapFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    main = std::make_unique<TMainForm>(kvt::shell::TShellPaths{
        dir.filePath(QStringLiteral("kvt.ini")), dir.filePath(QStringLiteral("data"))});
    main->hooks().questionHook = [](const QString&) {
      return static_cast<int>(TMainForm::answerNo);
    };
    main->hooks().fileDialogHook = [this](const QString&, const QString&, const QString&, bool,
                                          int*) { return dialogFile; };
    // The map window as the program registers it: with the road module's centre line.
    main->registerModule(kvt::shell::kindMap, [](TMainForm* m) {
      return new TveyermapFrm(m, std::make_shared<const kvt::road::TRoadCentreLine>());
    });
    main->resize(1000, 700);
    main->show();
  }
  void TearDown() override {
    main->close();
    main.reset();
  }
  // Returns null when the opened file did not produce a map window; events run only for a real
  // window so the picture gets its size before checks.
  TveyermapFrm* open(const QString& file) {
    main->openItemPrj(file);
    auto* f = qobject_cast<TveyermapFrm*>(main->activeForm());
    if (f) QApplication::processEvents();
    return f;
  }
  QString write(const QString& name, const std::string& text) {
    const QString path = dir.filePath(name);
    writeFileAtomic(path.toStdString(), text);
    return path;
  }
  QString pane() const { return main->runInfo()->toPlainText(); }

  QTemporaryDir dir;
  std::unique_ptr<TMainForm> main;
  QString dialogFile;
};

// Loose limits because antialiased outlines blend with the white ground; (230, 40, 40) still
// counts as red.
bool isRed(QRgb c) { return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60; }

}  // namespace

TEST(QtCanvas, ColoursAreBlueGreenRedIntegers) {
  // Colour integers are blue-green-red: 255 is red, 16711680 (0xFF0000) is blue and 32768 (0x8000)
  // is green 128.
  EXPECT_EQ(qColour(255), QColor(255, 0, 0));
  EXPECT_EQ(qColour(16711680), QColor(0, 0, 255));
  EXPECT_EQ(qColour(32768), QColor(0, 128, 0));
}

TEST(QtCanvas, RedSixPixelCircleIsRed) {
  TVeyMap m;
  // The extent line and two points let FitDisplay scale the drawing; A gets a red circle (255) and
  // B a blue one (16711680).
  m.setMapData(
      {"MAXVALUVES,120,120,-20,-20", "1,A,0,0", "2,B,100,100", "PN,A,R,6,255", "PN,B,R,6,16711680"},
      false);
  QImage img(200, 200, QImage::Format_RGB32);
  img.fill(Qt::white);
  m.FitDisplay(img.width(), img.height(), true);
  {
    QPainter p(&img);
    TQtCanvas c(p);
    m.drawmap(c);
  }
  // A's screen position, rounded to the pixel whose neighbourhood is scanned.
  const TScreenPointF a = m.xy_scrnXy({0, 0});
  const int cx = static_cast<int>(std::lround(a.x)), cy = static_cast<int>(std::lround(a.y));
  int red = 0, other = 0;
  for (int y = cy - 5; y <= cy + 5; ++y)
    for (int x = cx - 5; x <= cx + 5; ++x) {
      // Pixels off the image are skipped, in case the fit put A near an edge.
      if (x < 0 || y < 0 || x >= img.width() || y >= img.height()) continue;
      const QRgb c = img.pixel(x, y);
      // In the 11×11 square round A every pixel must be white or red; any other colour means stray
      // ink or the wrong colour.
      if (isRed(c))
        ++red;
      else if (c != qRgb(255, 255, 255))
        ++other;
    }
  EXPECT_GE(red, 8);  // the outline of a 6-pixel circle
  EXPECT_EQ(other, 0);
  EXPECT_EQ(img.pixel(cx, cy), qRgb(255, 255, 255));  // outline only
  // Its ring passes 3 pixels from the centre.
  EXPECT_TRUE(isRed(img.pixel(cx + 3, cy)) || isRed(img.pixel(cx + 4, cy)) ||
              isRed(img.pixel(cx + 2, cy)));
  const TScreenPointF b = m.xy_scrnXy({100, 100});
  bool blue = false;
  for (int dx = -4; dx <= 4; ++dx)
    for (int dy = -4; dy <= 4; ++dy) {
      const int x = static_cast<int>(std::lround(b.x)) + dx,
                y = static_cast<int>(std::lround(b.y)) + dy;
      // Blue is found within 4 pixels of B, proving the integer was read as blue-green-red and not
      // red-green-blue.
      if (x >= 0 && y >= 0 && x < img.width() && y < img.height() && qBlue(img.pixel(x, y)) > 200 &&
          qRed(img.pixel(x, y)) < 60)
        blue = true;
    }
  EXPECT_TRUE(blue);
}

TEST_F(MapFormTest, OpensATmFileFitsAndFillsTheTables) {
  // Two points, a red BN line between them, a circle mark and two elements: a straight and an arc,
  // which fill the element table.
  const QString f = write(QStringLiteral("a.tm"),
                          "1,GP1,100,200,12\n2,GP2,200,300\nBN,GP1,GP2,255\nPN,GP1,R,6,255\n"
                          "0RB,0,100,200,45,100,,,0\n0RA,100,170.7107,270.7107,45,50,-300,,0\n");
  TveyermapFrm* w = open(f);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->savingName, f);
  EXPECT_EQ(w->pointTable().rowCount(), 2);
  EXPECT_EQ(w->elementTable().rowCount(), 2);
  // Fitted: the whole extent inside the picture, the scale label without decimals.
  const QSize pic = w->picture()->size();
  // The test takes (200, 200) as the extent's top-left and (100, 300) as its bottom-right corner;
  // half a pixel of rounding is allowed.
  const TScreenPointF tl = w->map().xy_scrnXy({200, 200}), br = w->map().xy_scrnXy({100, 300});
  EXPECT_GE(tl.x, -0.5);
  EXPECT_LE(br.x, pic.width() + 0.5);
  EXPECT_LE(br.y, pic.height() + 0.5);
  EXPECT_TRUE(w->scaleLabel()->text().endsWith(QStringLiteral("m")));
  EXPECT_FALSE(w->scaleLabel()->text().contains(QLatin1Char('.')));
  // The map window takes the drawing commands, not the network ones.
  EXPECT_FALSE(main->commandAction(QStringLiteral("proc.adjust"))->isEnabled());
  EXPECT_TRUE(main->commandAction(QStringLiteral("proc.draw"))->isEnabled());
  // Zooming by a factor makes the scale fractional, so the label now shows decimals.
  ASSERT_TRUE(main->runCommand(QStringLiteral("map.zoomIn")));
  EXPECT_TRUE(w->scaleLabel()->text().contains(QLatin1Char('.')));
  // The picture shows the red line.
  const QImage img = w->picture()->render();
  int red = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) red += isRed(img.pixel(x, y));
  EXPECT_GT(red, 20);
}

// "全图显示" shows the whole drawing with the names at its edge points whole: nothing is drawn
// on the picture's outer pixels (a cut name would reach them), and the names are not shrunk.
TEST_F(MapFormTest, TheWholeDrawingIsShownWithItsNamesInsideThePicture) {
  // Points at the four corners carry names, one of them wide with Chinese characters, plus a
  // chainage text, so a fit that ignored label widths would push ink to the border.
  const QString f = write(QStringLiteral("edges.tm"),
                          "1,GP01,0,0\n2,GP02,1000,0\n3,边角网GP03,1000,2000\n"
                          "4,GP04,0,2000\nPN,GP01,T,10,255\nPN,GP04,B,10,255\n"
                          "TN,GP01,14,0\nTN,GP02,14,0\nTN,边角网GP03,14,0\nTN,GP04,14,0\n"
                          "BN,GP01,边角网GP03,0\nT,500,1000,DK1+234.5678,14,255,,2.5\n");
  TveyermapFrm* w = open(f);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(main->runCommand(QStringLiteral("proc.draw")));
  const QImage img = w->picture()->render();
  // Ink within 3 pixels of any edge counts as a cut or crowded name.
  const int edge = 3;
  int inkAtEdge = 0, ink = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      if (img.pixel(x, y) == qRgb(255, 255, 255)) continue;
      ++ink;
      if (x < edge || y < edge || x >= img.width() - edge || y >= img.height() - edge) ++inkAtEdge;
    }
  EXPECT_GT(ink, 200);
  EXPECT_EQ(inkAtEdge, 0);
  // The estimate the fit keeps room by holds the names as the picture's font draws them.
  for (const char* text : {"GP01", "边角网GP03", "DK1+234.5678", "交点1", "K12+345"})
    for (const char* family : {"宋体", "黑体"})
      for (int h : {8, 12, 14, 20}) {
        QFont font(QString::fromUtf8(family));
        font.setPixelSize(h);
        EXPECT_LE(QFontMetricsF(font).horizontalAdvance(QString::fromUtf8(text)),
                  estimatedTextWidth(text, h) + 1.0)
            << text << " " << family << " " << h;
      }
}

TEST_F(MapFormTest, UnreadableFileOpensEmptyWithTheMessage) {
  // The path names a file that does not exist.
  TveyermapFrm* w = open(dir.filePath(QStringLiteral("missing.tm")));
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(pane().contains(QStringLiteral("打开图形项目文件出现异常！")));
  EXPECT_TRUE(w->map().drawCmdTxts.empty());
  EXPECT_TRUE(w->savingName.isEmpty());  // bound to no file it could not read
}

TEST_F(MapFormTest, BadLinesAreReportedOnceAndTheRestIsDrawn) {
  // The third line has "zz" where a number belongs; the other lines still draw.
  TveyermapFrm* w =
      open(write(QStringLiteral("b.tm"), "1,A,0,0\n2,B,10,10\nB,1,zz,3,4,0\nBN,A,B,255\n"));
  ASSERT_NE(w, nullptr);
  // Rendering twice must still name the bad line only once in the pane.
  w->picture()->render();
  w->picture()->render();
  EXPECT_EQ(pane().count(QStringLiteral("B,1,zz,3,4,0")), 1);
}

TEST_F(MapFormTest, SavesTheLinesAsTmAndFontStepsChangeThem) {
  TveyermapFrm* w = open(write(QStringLiteral("c.tm"), "1,A,0,0\n2,B,10,10\nT,5,5,文字,10,0,,0\n"));
  ASSERT_NE(w, nullptr);
  // One step up turns the text height 10 into 12.000 and marks the drawing unsaved.
  w->changeFontSize(1);
  EXPECT_FALSE(w->contentSaved);
  const QString out = dir.filePath(QStringLiteral("d.txt"));
  // The requested name ends in .txt but the file is written as d.tm, so the check reads d.tm.
  w->saveContent(out);
  const std::vector<std::string> lines =
      readTextLines(dir.filePath(QStringLiteral("d.tm")).toStdString());
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], "T,5,5,文字,12.000,0,,0");
  EXPECT_TRUE(w->contentSaved);
}

TEST_F(MapFormTest, DxfExportToTheCadSinkUsesATemporaryFile) {
  // One BN line, so the exported drawing has exactly one entity.
  TveyermapFrm* w = open(write(QStringLiteral("e.tm"), "1,A,0,0\n2,B,10,10\nBN,A,B,255\n"));
  ASSERT_NE(w, nullptr);
  auto sink = std::make_unique<TRecordingCadSink>();
  TRecordingCadSink* rec = sink.get();
  // The recording sink notes every drawing it is asked to show instead of starting a CAD program.
  w->setCadSink(std::move(sink));
  w->toCadBox()->setChecked(true);
  w->exportDxfCommand();
  ASSERT_EQ(rec->shown.size(), 1u);
  EXPECT_EQ(rec->shown[0].drawing.entities.size(), 1u);
  const QString file = QString::fromStdString(rec->shown[0].fileName);
  // The temporary file's name starts with '~' and ends in .dxf, and the main form lists it for
  // deletion.
  EXPECT_TRUE(QFileInfo(file).fileName().startsWith(QLatin1Char('~')));
  EXPECT_TRUE(file.endsWith(QStringLiteral(".dxf")));
  EXPECT_TRUE(main->tempFiles().contains(file));
  // Without the box: a chosen file, written directly.
  w->toCadBox()->setChecked(false);
  dialogFile = dir.filePath(QStringLiteral("out.dxf"));
  // With the box off, the file goes where the dialog says and the sink is not called again.
  w->exportDxfCommand();
  EXPECT_TRUE(QFile::exists(dialogFile));
  EXPECT_EQ(rec->shown.size(), 1u);
}

TEST_F(MapFormTest, MeasuringDistanceAndAngle) {
  TveyermapFrm* w = open(write(QStringLiteral("f.tm"), "1,S,0,0\n2,F,0,100\n3,Q,100,0\n"));
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(main->runCommand(QStringLiteral("map.distance")));
  // Untracked picks measure on the drawing: (0, 0) to (30, 40) is 50 m.
  w->measurePoint(0, 0);
  w->measurePoint(30, 40);
  EXPECT_TRUE(pane().contains(QStringLiteral("图上量取距离为:50.000m")));
  // Tracked points: exact distance and azimuth.
  w->measurePoint(0, 0, QStringLiteral("S"));
  w->measurePoint(0, 100, QStringLiteral("F"));
  EXPECT_TRUE(pane().contains(QStringLiteral("测量起点:S")));
  EXPECT_TRUE(pane().contains(QStringLiteral("点间准确距离为:100.0000m,  方位为(d.ms):90.000000")));
  // Angle: backsight north, foresight east: 90° to set out.
  ASSERT_TRUE(main->runCommand(QStringLiteral("map.angle")));
  // Station S, backsight Q at (100, 0) due north (azimuth 0), foresight F due east: 90° to set
  // out.
  w->measurePoint(0, 0, QStringLiteral("S"));
  w->measurePoint(100, 0, QStringLiteral("Q"));
  w->measurePoint(0, 100, QStringLiteral("F"));
  EXPECT_TRUE(pane().contains(QStringLiteral("测站坐标:0.0000,0.0000")));
  EXPECT_TRUE(
      pane().contains(QStringLiteral(" 测站到后视点距离为:100.0000m,  方位为(d.ms):0.000000")));
  EXPECT_TRUE(pane().contains(QStringLiteral(", 放样角度(d.ms):90.00000")));
  // Escape on the picture ends measuring.
  QTest::keyClick(w->picture(), Qt::Key_Escape);
  EXPECT_EQ(w->measure().mode(), TMapMeasure::none);
}

TEST_F(MapFormTest, TrackingPicksTheNearestPointAndTheHintShowsCoordinates) {
  TveyermapFrm* w = open(write(QStringLiteral("g.tm"), "1,A,0,0\n2,B,100,100\n3,C,50,60\n"));
  ASSERT_NE(w, nullptr);
  w->trackBox()->setChecked(true);
  // The mouse goes near (52, 58); C at (50, 60) is the closest point, so tracking moves the point
  // table's current row to C.
  const TScreenPointF s = w->map().xy_scrnXy({52, 58});
  QTest::mouseMove(w->picture(), QPoint(int(s.x), int(s.y)));
  QApplication::processEvents();
  ASSERT_GE(w->pointTable().recNo(), 0);
  EXPECT_EQ(w->pointTable().text("pntname"), "C");
  // The hint shows coordinates to four decimals, here without chainage.
  EXPECT_EQ(w->cursorHint(1.5, 2.25), QStringLiteral("1.5000,2.2500"));
}

TEST_F(MapFormTest, KeysPanAndZoom) {
  TveyermapFrm* w = open(write(QStringLiteral("h.tm"), "1,A,0,0\n2,B,100,100\n"));
  ASSERT_NE(w, nullptr);
  // Scale and origin before the keys, so each step is measured against them.
  const double s0 = w->map().scale1;
  const TScreenPointF o0 = w->map().dispOrient;
  QTest::keyClick(w->picture(), Qt::Key_Left);
  // Left pans the origin x by a fifth of the picture width.
  EXPECT_NEAR(w->map().dispOrient.x - o0.x, w->picture()->width() / 5.0, 1e-9);
  QTest::keyClick(w->picture(), Qt::Key_PageUp);
  // PageUp pans y by a fifth of the width as well, not of the height.
  EXPECT_NEAR(w->map().dispOrient.y - o0.y, w->picture()->width() / 5.0, 1e-9);
  QTest::keyClick(w->picture(), Qt::Key_Up);
  // Up zooms by 1.2 and Down by 0.8, leaving 0.96 of the first scale.
  EXPECT_NEAR(w->map().scale1, s0 * 1.2, 1e-12);
  QTest::keyClick(w->picture(), Qt::Key_Down);
  EXPECT_NEAR(w->map().scale1, s0 * 1.2 * 0.8, 1e-12);
}

TEST_F(MapFormTest, ChainageHintAlongTheCentreLine) {
  TveyermapFrm* w =
      open(write(QStringLiteral("k.tm"), "0RB,0,0,0,0,100,,,0\n0RB,100,100,0,0,100,,,0\n"));
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->elementTable().rowCount(), 2);
  // The road module chained the elements and printed their chainages.
  EXPECT_EQ(w->elementTable().cellText(1, w->elementTable().fieldIndex("chnOuter")), "DK100.0000");
  w->chainageBox()->setChecked(true);
  ASSERT_TRUE(w->chainageBox()->isChecked());
  // At (150, 3) the cursor is 50 m into the second straight and 3 m to its right.
  const QString right = w->cursorHint(150, 3);
  EXPECT_TRUE(right.startsWith(QStringLiteral("150.0000,3.0000 里程:"))) << right.toStdString();
  EXPECT_TRUE(right.endsWith(QStringLiteral("  右侧3.0000"))) << right.toStdString();
  // The search shows in the element table's working columns.
  EXPECT_EQ(w->elementTable().cellText(1, w->elementTable().fieldIndex("Side")), "R");
  // Without a centre line the option cannot be set.
  TveyermapFrm* plain = open(write(QStringLiteral("l.tm"), "1,A,0,0\n"));
  ASSERT_NE(plain, nullptr);
  // A drawing without line elements turns the chainage option back off.
  plain->chainageBox()->setChecked(true);
  EXPECT_FALSE(plain->chainageBox()->isChecked());
}

TEST_F(MapFormTest, LayoutPagesPlaceStructuresOnTheRoadsCentreLine) {
  // A straight running north (+x) from (1000, 2000), 500 m long.
  TveyermapFrm* w = open(write(QStringLiteral("c.tm"), "0RB,0,1000,2000,0,500,,,0\n"));
  ASSERT_NE(w, nullptr);
  TcapPage* cap = w->capPage();
  cap->place.chainage->setText(QStringLiteral("DK0+100"));
  cap->width->setText(QStringLiteral("6"));
  ASSERT_TRUE(w->addCap()) << pane().toStdString();
  auto has = [w](const std::string& line) {
    for (const std::string& l : w->map().drawCmdTxts)
      if (l == line) return true;
    return false;
  };
  // Corners lie 5 m ahead of and behind DK0+100 (1100, 2000) and 3 m to either side: left is -y,
  // right is +y.
  EXPECT_TRUE(has("0,1#墩-左前,1105.0000,1997.0000"));
  EXPECT_TRUE(has("0,1#墩-右后,1095.0000,2003.0000"));
  // The chain name of the typed chainage need not be the line's.
  cap->place.chainage->setText(QStringLiteral("K0+200"));
  // "K0+200" is accepted on a line whose chainages are printed with DK.
  EXPECT_TRUE(w->addCap()) << pane().toStdString();
  // Past the end of the line nothing is placed, and the pane says why.
  cap->place.chainage->setText(QStringLiteral("DK0+600"));
  EXPECT_FALSE(w->addCap());
  EXPECT_TRUE(pane().contains(QStringLiteral("线路中线上找不到里程：DK0+600")))
      << pane().toStdString();
}

TEST_F(MapFormTest, WithoutACentreLineTheElementsAreListedWithoutChainages) {
  // Replaces the builder so windows opened from here on get no centre line.
  main->registerModule(kvt::shell::kindMap, [](TMainForm* m) { return new TveyermapFrm(m); });
  TveyermapFrm* w =
      open(write(QStringLiteral("n.tm"), "0RB,0,0,0,0,100,,,0\n0RA,100,100,0,0,100,-300,,0\n"));
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->elementTable().rowCount(), 2);
  // The element table still describes each element: the arc is 圆曲, and its negative radius -300
  // reads as left.
  EXPECT_EQ(w->elementTable().cellText(1, w->elementTable().fieldIndex("linetype")), "圆曲");
  EXPECT_EQ(w->elementTable().cellText(1, w->elementTable().fieldIndex("LR")), "左");
  w->chainageBox()->setChecked(true);
  EXPECT_FALSE(w->chainageBox()->isChecked());
  // Without a centre line the hint is coordinates only.
  EXPECT_EQ(w->cursorHint(150, 3), QStringLiteral("150.0000,3.0000"));
}

TEST_F(MapFormTest, DrawingOutputNeverOverwritesTheChosenDrawing) {
  TveyermapFrm* w = open(write(QStringLiteral("m.tm"), "1,A,0,0\n2,B,10,10\nBN,A,B,255\n"));
  ASSERT_NE(w, nullptr);
  auto sink = std::make_unique<TRecordingCadSink>();
  TRecordingCadSink* rec = sink.get();
  w->setCadSink(std::move(sink));
  const QString existing = write(QStringLiteral("existing.dxf"), "0\nEOF\n");
  // The options say to draw into an existing drawing: the user chooses one.
  main->mutableOptions().out2ExistsFile = true;
  dialogFile = existing;
  EXPECT_TRUE(main->runCommand(QStringLiteral("proc.cadOut")));
  ASSERT_EQ(rec->shown.size(), 1u);
  // The sink received a different file name than the one chosen.
  EXPECT_NE(QString::fromStdString(rec->shown[0].fileName), existing);
  EXPECT_EQ(readTextLines(existing.toStdString()), (std::vector<std::string>{"0", "EOF"}));
}

// Without the CAD program the drawing of a project is written beside it (never over a file
// there), the drawing of a window without a file stays in its temporary file; the pane names
// the file and says how to choose a CAD program in 设置 → 输出.
TEST_F(MapFormTest, AMissingCadProgramIsExplainedInChineseAndTheDxfIsKept) {
  const QString project = write(QStringLiteral("p.tm"), "1,A,0,0\n2,B,10,10\nBN,A,B,255\n");
  // An existing p.dxf beside the project makes the export choose p-2.dxf instead.
  write(QStringLiteral("p.dxf"), "0\nEOF\n");  // already there: not written over
  TveyermapFrm* w = open(project);
  ASSERT_NE(w, nullptr);
  // The program named in the options, not one fixed when the window was made.
  main->mutableOptions().cadProgram = "kvt-no-such-cad-program";
  w->toCadBox()->setChecked(true);
  w->exportDxfCommand();
  const QString kept = dir.filePath(QStringLiteral("p-2.dxf"));
  const QString shown = pane();
  EXPECT_TRUE(
      shown.contains(QStringLiteral("不能启动绘图程序 kvt-no-such-cad-program 打开DXF文件 ") +
                     kept + QStringLiteral("（图形已保存在这个文件中）")))
      << shown.toStdString();
  EXPECT_TRUE(
      shown.contains(QStringLiteral("在“设置”的“输出”页中选择已安装的绘图程序（“绘图程序”一栏）")))
      << shown.toStdString();
  // The system's words only in brackets, never after "：" as the sentence itself.
  EXPECT_FALSE(shown.contains(QStringLiteral("：No such"))) << shown.toStdString();
  EXPECT_EQ(readTextLines(dir.filePath(QStringLiteral("p.dxf")).toStdString()),
            (std::vector<std::string>{"0", "EOF"}));
  // The kept file is a whole DXF, ending in EOF.
  const std::vector<std::string> dxf = readTextLines(kept.toStdString());
  ASSERT_FALSE(dxf.empty());
  EXPECT_EQ(dxf.back(), "EOF");
}

TEST_F(MapFormTest, ADrawingWithoutAFileStaysInItsTemporaryDxf) {
  TveyermapFrm* w = open(write(QStringLiteral("q.tm"), "1,A,0,0\n2,B,10,10\nBN,A,B,255\n"));
  ASSERT_NE(w, nullptr);
  // With no file name there is nowhere to write beside, so the drawing stays in the temporary
  // file.
  w->savingName.clear();  // as a drawing handed over by another window
  main->mutableOptions().cadProgram = "kvt-no-such-cad-program";
  w->toCadBox()->setChecked(true);
  w->exportDxfCommand();
  const QString shown = pane();
  EXPECT_TRUE(shown.contains(QStringLiteral("临时文件，退出程序时删除"))) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QStringLiteral("“设置”的“输出”页"))) << shown.toStdString();
  // Exactly one temporary file, and its path is named in the pane.
  ASSERT_EQ(main->tempFiles().size(), 1);
  EXPECT_TRUE(QFile::exists(main->tempFiles().first()));
  EXPECT_TRUE(shown.contains(main->tempFiles().first()));
  // Nothing is written next to q.tm.
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("q.dxf"))));
}

TEST_F(MapFormTest, TheShippedChainBreakTextLoads) {
  // A straight starting at chainage 5000 for 2600 m, so the sample breaks fall on the line.
  TveyermapFrm* w = open(write(QStringLiteral("q.tm"), "0RB,5000,0,0,0,2600,,,0\n"));
  ASSERT_NE(w, nullptr);
  // KVT_SOURCE_DIR must be defined by the build to point at the source tree holding the example
  // file.
  w->loadChainBreaks(QStringLiteral(KVT_SOURCE_DIR "/examples/road/breaks.txt"));
  EXPECT_FALSE(pane().contains(QString::fromUtf8(kChainBreakLoadFailed))) << pane().toStdString();
  kvt::Table& t = w->chainBreakTable();
  // Three break rows: the first carries the chain name DK and 5000, and the third is numbered 3.
  ASSERT_EQ(t.storedRowCount(), 3);
  EXPECT_EQ(t.cellText(0, t.fieldIndex("K2C")), "DK");
  EXPECT_EQ(t.cell(0, "K2"), kvt::Value(5000.0));
  EXPECT_EQ(t.cell(1, "K1"), kvt::Value(5600.0));
  EXPECT_EQ(t.cell(1, "K2"), kvt::Value(5550.0));
  EXPECT_EQ(t.cell(2, "K1"), kvt::Value(7510.2409));
  EXPECT_EQ(t.cell(2, "num"), kvt::Value(std::int64_t{3}));

  // The same breaks without the title line, tab-separated and in GBK-free plain ASCII; and a
  // table saved by the workbench still loads.
  w->loadChainBreaks(write(QStringLiteral("breaks2.txt"), ",DK,5000,5000\n5600\tDK\t5550\n"));
  EXPECT_EQ(t.storedRowCount(), 2);
  EXPECT_EQ(t.cell(1, "K2"), kvt::Value(5550.0));
  const QString xml = dir.filePath(QStringLiteral("breaks.xml"));
  // The table is saved as XML through the main form's saver, emptied, and loaded back from that
  // file.
  ASSERT_TRUE(main->hooks().tableSaver(xml, t, nullptr));
  t.emptyTable();
  w->loadChainBreaks(xml);
  EXPECT_EQ(t.storedRowCount(), 2);

  // A file of something else leaves the table empty with the message.
  w->loadChainBreaks(write(QStringLiteral("bad.txt"), "\n\n"));
  EXPECT_EQ(t.storedRowCount(), 0);
  EXPECT_TRUE(pane().contains(QString::fromUtf8(kChainBreakLoadFailed)));
}

TEST_F(MapFormTest, ClosesWithoutAskingWhenTheOptionSaysSo) {
  int asked = 0;
  // Counts questions and answers Cancel, so any question asked would keep the window open.
  main->hooks().questionHook = [&](const QString&) {
    ++asked;
    return static_cast<int>(TMainForm::answerCancel);
  };
  TveyermapFrm* w = open(write(QStringLiteral("r.tm"), "1,A,0,0\nT,5,5,文字,10,0,,0\n"));
  ASSERT_NE(w, nullptr);
  // The option is on by default, so an unsaved window closes without asking.
  ASSERT_TRUE(main->options().closeNotNotify);  // the default
  w->changeFontSize(1);
  ASSERT_FALSE(w->contentSaved);
  EXPECT_EQ(w->chkSave(), kvt::shell::TVeyerForm::CloseAction::Close);
  EXPECT_EQ(asked, 0);
  // With the option off the question comes, and Cancel keeps the window.
  main->mutableOptions().closeNotNotify = false;
  // With the option off, the question comes and Cancel keeps the window.
  EXPECT_EQ(w->chkSave(), kvt::shell::TVeyerForm::CloseAction::Keep);
  EXPECT_EQ(asked, 1);
  main->mutableOptions().closeNotNotify = true;
  // The guard turns null once the window is deleted, which happens only after the deferred-delete
  // events are sent.
  QPointer<TveyermapFrm> gone(w);
  EXPECT_TRUE(main->runCommand(QStringLiteral("window.close")));
  QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(gone.isNull());
}

TEST_F(MapFormTest, ItsGridsBecomeTheCurrentTableOnFocus) {
  TveyermapFrm* w =
      open(write(QStringLiteral("s.tm"), "1,A,0,0\n2,B,10,10\n0RB,0,0,0,0,100,,,0\n"));
  ASSERT_NE(w, nullptr);
  main->activateWindow();
  // The window must be active before focus changes reach the main form.
  ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
  EXPECT_EQ(main->currentGrid(), nullptr);
  EXPECT_FALSE(main->commandAction(QStringLiteral("table.empty"))->isEnabled());
  // Page 1 holds the point grid; focusing it makes it the main form's current grid and navigator
  // table.
  w->pages()->setCurrentIndex(1);
  w->pointGrid()->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(main->currentGrid(), w->pointGrid());
  EXPECT_EQ(main->navigator()->table(), &w->pointTable());
  EXPECT_TRUE(main->commandAction(QStringLiteral("table.empty"))->isEnabled());
  EXPECT_EQ(w->pointGrid()->contextMenuPolicy(), Qt::CustomContextMenu);  // the grid menu
  // The table commands now act on the focused grid's table.
  EXPECT_TRUE(main->runCommand(QStringLiteral("table.empty")));
  EXPECT_EQ(w->pointTable().rowCount(), 0);

  // Page 2 holds the element grid, which takes over as current grid on focus.
  w->pages()->setCurrentIndex(2);
  w->elementGrid()->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(main->currentGrid(), w->elementGrid());
  EXPECT_EQ(main->navigator()->table(), &w->elementTable());

  // Closing the window lets go of its grid.
  w->parentWidget()->close();
  QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(main->currentGrid(), nullptr);
  EXPECT_FALSE(main->commandAction(QStringLiteral("table.empty"))->isEnabled());
}

TEST_F(MapFormTest, ThePictureFitsAgainWhenResizedWhileShowingTheWholeDrawing) {
  TveyermapFrm* w = open(write(QStringLiteral("t.tm"), "1,A,0,0\n2,B,100,100\n"));
  ASSERT_NE(w, nullptr);
  TMapPicture* p = w->picture();
  p->resize(400, 300);
  // Zoomed out: the whole drawing is still in view, so a larger picture fits it again.
  p->zoom(-20);
  p->resize(800, 600);
  // 600 pixels less the margins for 100 m, the drawing in the middle of the picture.
  EXPECT_NEAR(w->map().scale1, (600 - 2 * TVeyMap::kFitMargin) / 100, 1e-9);
  const TScreenPointF mid = w->map().xy_scrnXy({50, 50});
  EXPECT_NEAR(mid.x, 400, 0.5);
  EXPECT_NEAR(mid.y, 300, 0.5);
  // Zoomed in on a part: a resize keeps the scale.
  p->zoom(100);
  const double zoomed = w->map().scale1;
  p->resize(700, 500);
  EXPECT_EQ(w->map().scale1, zoomed);
}

TEST_F(MapFormTest, TheSidePanelShowsThePointCoordinates) {
  TveyermapFrm* w = open(
      write(QStringLiteral("u.tm"), "1,P1234,3001234.5678,502345.6789\n2,P2,3001300.1,502400.2\n"));
  ASSERT_NE(w, nullptr);
  w->pages()->setCurrentIndex(1);
  QApplication::processEvents();
  kvt::shell::TDBGrid* g = w->pointGrid();
  // The model's column of field y; a negative value would mean the column is not shown.
  const int ycol = g->tableModel()->columnOfField(w->pointTable().fieldIndex("y"));
  ASSERT_GE(ycol, 0);
  // The y column ends inside the grid's viewport: nothing to scroll to.
  EXPECT_LE(g->columnViewportPosition(ycol) + g->columnWidth(ycol), g->viewport()->width());
  EXPECT_GE(g->columnViewportPosition(ycol), 0);
}
