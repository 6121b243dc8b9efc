// The map window's command line, layout pages and point exports, offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <cmath>
#include <fstream>
#include <sstream>

#include "foundations/angles.h"
#include "foundations/numtext.h"
#include "foundations/text_file.h"
#include "graphics/ui/font_sample.h"
#include "graphics/ui/map_form.h"
#include "graphics/ui/map_layout_pages.h"
#include "graphics/ui/web_map_form.h"
#include "shell/module_kinds.h"
#include "shell/ui/main_form.h"

using namespace kvt;
using namespace kvt::graphics;
using kvt::shell::TMainForm;

namespace {

// A straight centre line running north from (1000, 2000) at chainage 0: "DKa+b" is a·1000 + b.
class NorthLine : public TMapCentreLine {
 public:
  // Reads the chainage from the text after its first K or k, so any prefix such as "D" is skipped.
  // It ignores both tables and returns no point when there is no K or a number does not parse.
  // Chainage c runs along +x from 1000, and the offset is turned by π/2 plus angle. At angle 0 the
  // offset goes to +y: "DK0+100" with offset 3 gives about (1100, 2003). The third value is always
  // 0.
  std::optional<tPointBear> placeAt(Table&, const Table&, const std::string& chainage,
                                    double offset, double angle) const override {
    // Both "DK0+200" and "K0+200" land on the same K, so the chain name before it is never
    // checked.
    const std::size_t k = chainage.find_first_of("Kk");
    if (k == std::string::npos) return std::nullopt;
    std::string rest = chainage.substr(k + 1);
    double km = 0, m = 0;
    const std::size_t plus = rest.find('+');
    // Without a '+' the whole rest is metres, so "K250" is 250; with one, both halves must parse
    // or the placement fails.
    if (plus == std::string::npos
            ? !tryTxtToFloat(rest, m)
            : !tryTxtToFloat(rest.substr(0, plus), km) || !tryTxtToFloat(rest.substr(plus + 1), m))
      return std::nullopt;
    // The offset is measured from a direction a quarter turn past the line's own +x direction, so
    // a nonzero angle swings it off the perpendicular.
    const double c = km * 1000 + m, dir = kPi / 2 + angle;
    return tPointBear{1000 + c + offset * std::cos(dir), 2000 + offset * std::sin(dir), 0.0};
  }
};

// Reads the file as raw bytes so the checks see exactly what the exporter wrote, with no newline
// translation.
std::string readTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each test gets a fresh temporary directory holding the ini file and data folder, so settings and
// drawings never leak between tests.
class MapDrafting : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    main = std::make_unique<TMainForm>(kvt::shell::TShellPaths{
        dir.filePath(QStringLiteral("kvt.ini")), dir.filePath(QStringLiteral("data"))});
    // Every question is answered No by default, so an unsaved-drawing prompt never blocks an
    // offscreen run; tests that care swap in their own hook.
    main->hooks().questionHook = [](const QString&) {
      return static_cast<int>(TMainForm::answerNo);
    };
    // Every file dialog returns whatever dialogFile holds at that moment; an empty string plays
    // the user cancelling.
    main->hooks().fileDialogHook = [this](const QString&, const QString&, const QString&, bool,
                                          int*) { return dialogFile; };
    // Map windows are built with NorthLine, so the layout pages place structures on a known
    // straight line instead of the road module's.
    main->registerModule(kvt::shell::kindMap, [](TMainForm* m) {
      return new TveyermapFrm(m, std::make_shared<NorthLine>());
    });
    // The hook is static and captures this, so TearDown must clear it before the fixture dies; it
    // records the URL instead of starting a browser and reports success.
    TwebMapForm::openUrlHook = [this](const QUrl& u) {
      opened << u;
      return true;
    };
    main->resize(1200, 800);
    main->show();
  }
  // Both static hooks outlive the fixture and would reach the next test, so they are cleared
  // before the window goes.
  void TearDown() override {
    TwebMapForm::openUrlHook = nullptr;
    TfontSample::chooseHook = nullptr;
    main->close();
    main.reset();
  }
  // Returns the full path inside the test directory so it can be handed straight to openItemPrj or
  // used as dialogFile.
  QString write(const QString& name, const std::string& text) {
    const QString path = dir.filePath(name);
    writeFileAtomic(path.toStdString(), text);
    return path;
  }
  // A drawing with a north-going straight element, so the layout pages can place structures.
  TveyermapFrm* openLine() {
    main->openItemPrj(write(QStringLiteral("line.tm"),
                            "0RB,0,1000,2000,0,500,,,0\n"
                            "1,A&B,1100,2050\n"
                            "2,<x>,1200,1950\n"));
    auto* f = qobject_cast<TveyermapFrm*>(main->activeForm());
    if (f) QApplication::processEvents();
    return f;
  }
  QString pane() const { return main->runInfo()->toPlainText(); }
  // The pane's last line and whether it is red.
  QString lastLine() const { return main->runInfo()->document()->lastBlock().text(); }
  // Only the first fragment's colour is checked; an invalid or empty last block counts as not red.
  bool lastLineRed() const {
    const QTextBlock b = main->runInfo()->document()->lastBlock();
    return b.isValid() && b.begin() != b.end() &&
           b.begin().fragment().charFormat().foreground().color() == QColor(Qt::red);
  }
  // Matches whole drawing lines exactly, so a coordinate rounded differently fails.
  bool drawingHas(TveyermapFrm* f, const std::string& line) const {
    for (const std::string& l : f->map().drawCmdTxts)
      if (l == line) return true;
    return false;
  }

  QTemporaryDir dir;
  std::unique_ptr<TMainForm> main;
  // What the file dialog hook hands back; tests set it just before a command that asks for a file.
  QString dialogFile;
  // URLs the web map tried to open, in order.
  QList<QUrl> opened;
};

}  // namespace

TEST_F(MapDrafting, EnterRunsTheCommandAndListsThePoint) {
  TveyermapFrm* f = openLine();
  ASSERT_TRUE(f);
  QLineEdit* box = f->commandBox();
  box->setFocus();
  // Lower-case "ra" already shows the RA hint, so the hint lookup does not depend on case.
  QTest::keyClicks(box, QStringLiteral("ra"));
  EXPECT_EQ(f->commandHintLabel()->text(),
            QStringLiteral("顺转圆弧:半径(左转输负)，顺转角度(dms)"));
  box->clear();
  // From base point (0, 0), azimuth 90° for 10 m gives x 0, y 10: x runs north and y east.
  QTest::keyClicks(box, QStringLiteral("AD,90,10"));
  const std::size_t before = f->map().drawCmdTxts.size();
  QTest::keyClick(box, Qt::Key_Return);
  EXPECT_EQ(box->text(), QString());
  EXPECT_EQ(f->commandHintLabel()->text(), QStringLiteral("输入命令:"));
  EXPECT_EQ(f->resultBox()->toPlainText(), QStringLiteral("1:\nx:0.0000\ny:10.0000\nA:90.00000"));
  ASSERT_EQ(f->map().drawCmdTxts.size(), before + 1);
  EXPECT_EQ(f->map().drawCmdTxts.back(), "B,0.0000,0.0000,0.0000,10.0000,00,0");
  // A drafted line marks the drawing unsaved.
  EXPECT_FALSE(f->contentSaved);
  // F3 brings the last command back.
  QTest::keyClick(box, Qt::Key_F3);
  EXPECT_EQ(box->text(), QStringLiteral("AD,90,10"));
  // One line per point with "横排", earlier results kept with "保留结果".
  f->horizontalBox()->setChecked(true);
  f->keepResultsBox()->setChecked(true);
  box->clear();
  QTest::keyClicks(box, QStringLiteral("L,3"));
  QTest::keyClick(box, Qt::Key_Return);
  EXPECT_TRUE(f->resultBox()->toPlainText().endsWith(
      QStringLiteral("A:90.00000\n2,3.0000 ,10.0000,90.00000")))
      << f->resultBox()->toPlainText().toStdString();
  // An unknown command and an arc of radius 0 change nothing.
  const std::size_t lines = f->map().drawCmdTxts.size();
  // Called directly rather than typed, so these lines go through the same path as Return.
  f->executeCommand(QStringLiteral("QQ,1"));
  EXPECT_EQ(f->commandHintLabel()->text(), QStringLiteral("未知命令"));
  f->executeCommand(QStringLiteral("RA,0,90"));
  EXPECT_EQ(f->map().drawCmdTxts.size(), lines);
  // The base point still holds the point made by L,3, proving the two failed commands did not move
  // it.
  EXPECT_NEAR(f->drafter().baseP.x, 3, 1e-12);
  EXPECT_NEAR(f->drafter().baseP.y, 10, 1e-12);
}

// A command line that cannot act says why in red in the pane, naming the line and the field,
// and changes neither the drawing nor the base point.
TEST_F(MapDrafting, MalformedCommandLinesSayWhyInRed) {
  TveyermapFrm* f = openLine();
  ASSERT_TRUE(f);
  // The base is set to the origin first, so a failed command that moved it would show in the x
  // check below.
  f->executeCommand(QStringLiteral("BP,0,0,0"));
  struct Case {
    const char* line;
    const char* reason;
  };
  const Case cases[] = {
      {"AD,abc,10", "AD 的角度(dms)“ABC”不是数"},
      {"AD,90,1e999", "AD 的距离“1E999”不是数"},
      {"FR,1,x", "FR 的右距“X”不是数"},
      {"L,?", "L 的距离“?”不是数"},
      {"RA,0,90", "RA 的半径不能为 0"},
      {"RA,10,q", "RA 的圆心角(dms)“Q”不是数"},
      {"BP,1,2,z", "BP 的方位角(dms)“Z”不是数"},
      {"PN", "PN 没有给出点名"},
      {"QQ,1", "未知命令“QQ”"},
  };
  // Snapshot of the drawing; no case may change it.
  const std::vector<std::string> drawing = f->map().drawCmdTxts;
  for (const Case& c : cases) {
    f->executeCommand(QString::fromUtf8(c.line));
    EXPECT_TRUE(lastLineRed()) << c.line;
    // The echo is compared case-insensitively because the reasons quote fields upper-cased ("ABC"
    // for "abc").
    EXPECT_TRUE(lastLine().contains(QString::fromUtf8(c.line), Qt::CaseInsensitive)) << c.line;
    EXPECT_TRUE(lastLine().contains(QString::fromUtf8(c.reason)))
        << c.line << ": " << lastLine().toStdString();
    EXPECT_EQ(f->map().drawCmdTxts, drawing) << c.line;
    EXPECT_EQ(f->drafter().baseP.x, 0.0) << c.line;
  }
}

// 添加涵洞 replaces the drawing: an edited drawing is offered for saving first ("是否保存"),
// and a cancel keeps it.
TEST_F(MapDrafting, CulvertAsksBeforeReplacingAnEditedDrawing) {
  // The three answers to the save question and what each must leave behind.
  struct Case {
    int answer;
    bool replaced;
    bool saved;  // the file holds the edited drawing
  };
  const Case cases[] = {{TMainForm::answerCancel, false, false},
                        {TMainForm::answerNo, true, false},
                        {TMainForm::answerYes, true, true}};
  for (const Case& c : cases) {
    // Each round rewrites line.tm and opens it again, so a drawing saved in an earlier round does
    // not carry over.
    TveyermapFrm* f = openLine();
    ASSERT_TRUE(f);
    TculvertPage* cp = f->culvertPage();
    cp->chainage->setText(QStringLiteral("DK0+200"));
    cp->leftLen->setText(QStringLiteral("6"));
    cp->rightLen->setText(QStringLiteral("6"));
    cp->leftCast->setText(QStringLiteral("2"));
    cp->baseHeight->setText(QStringLiteral("100"));
    cp->stdLen->setText(QStringLiteral("5"));
    cp->joint->setText(QStringLiteral("0.02"));
    // Editing through the command line is what makes the culvert ask; an unchanged drawing would
    // be replaced silently.
    f->executeCommand(QStringLiteral("AD,90,10"));  // the drawing is edited
    ASSERT_FALSE(f->contentSaved);
    const std::vector<std::string> edited = f->map().drawCmdTxts;
    QStringList asked;
    main->hooks().questionHook = [&](const QString& q) {
      asked << q;
      return c.answer;
    };
    // Cancel must return false, and No or Yes must let the culvert replace the drawing.
    EXPECT_EQ(f->addCulvert(), c.replaced) << c.answer << " " << pane().toStdString();
    ASSERT_EQ(asked.size(), 1) << c.answer;
    EXPECT_TRUE(asked[0].contains(QStringLiteral("是否保存")));
    EXPECT_EQ(f->map().drawCmdTxts != edited, c.replaced) << c.answer;
    std::string file;
    // The saved file is read back line by line; the edited drawing's last line is in it only when
    // Yes saved it before the replacement.
    for (const std::string& l : readTextLines(f->savingName.toStdString())) file += l + "\n";
    EXPECT_EQ(file.find(edited.back()) != std::string::npos, c.saved) << c.answer;
    // Not edited since: no question.
    asked.clear();
    // Once the drawing counts as saved, a second culvert replaces it without a question.
    if (c.replaced) {
      f->contentSaved = true;
      EXPECT_TRUE(f->addCulvert());
      EXPECT_TRUE(asked.isEmpty());
    }
    // The hook captured asked and c by reference, and both die with this round, so the default
    // hook comes back before the loop moves on.
    main->hooks().questionHook = [](const QString&) {
      return static_cast<int>(TMainForm::answerNo);
    };
    // Closing and processing events removes this round's window before the next one opens the same
    // file.
    f->close();
    QApplication::processEvents();
  }
}

TEST_F(MapDrafting, TkRunsACommandFile) {
  TveyermapFrm* f = openLine();
  ASSERT_TRUE(f);
  dialogFile = write(QStringLiteral("cmds.txt"), "PN,P9\nBP,0,0,0\nFR,10,5\nXX\nRA,-10,90\n");
  f->horizontalBox()->setChecked(true);
  // TK takes its file from the dialog hook. PN names the next point P9, and FR from the origin
  // gives P9 at (10, 5). RA,-10,90 then gives P10 at (20, 15).
  f->executeCommand(QStringLiteral("TK"));
  EXPECT_EQ(f->resultBox()->toPlainText(),
            QStringLiteral("P9,10.0000 ,5.0000,90.00000\nP10,20.0000 ,15.0000,0.00000"));
  EXPECT_TRUE(pane().contains(QStringLiteral("cmds.txt:4")));
  // With no file chosen nothing runs, so the next point name stays P11, the one after P10.
  dialogFile.clear();  // a cancelled choice runs nothing
  f->executeCommand(QStringLiteral("TK"));
  EXPECT_EQ(f->drafter().pNum, "P11");
}

TEST_F(MapDrafting, PileCapAndPilesOnTheCentreLine) {
  TveyermapFrm* f = openLine();
  ASSERT_TRUE(f);
  TcapPage* cap = f->capPage();
  cap->place.chainage->setText(QStringLiteral("DK0+100"));
  cap->width->setText(QStringLiteral("6"));
  // Row count before the cap, so rows added by the page can be told apart.
  const int rows = f->pointTable().storedRowCount();
  ASSERT_TRUE(f->addCap());
  // The cap centre DK0+100 lies at (1100, 2000); the corners shown sit 5 m ahead and behind it and
  // 3 m to one side, half the width of 6.
  EXPECT_TRUE(drawingHas(f, "0,1#墩-左前,1105.0000,1997.0000"));
  EXPECT_TRUE(drawingHas(f, "0,1#墩-左后,1095.0000,1997.0000"));
  EXPECT_EQ(f->pointTable().storedRowCount(), rows);  // not asked for the table
  cap->toTable->setChecked(true);
  ASSERT_TRUE(f->addCap());
  // With "to table" checked, each of the four corners also becomes a point table row.
  EXPECT_EQ(f->pointTable().storedRowCount(), rows + 4);
  // "桩基" takes the cap's place and name to the pile page.
  cap->name->setText(QStringLiteral("7#墩"));
  f->capToPiles();
  EXPECT_EQ(f->pages()->tabText(f->pages()->currentIndex()), QStringLiteral("桩基"));
  TpilePage* piles = f->pilePage();
  EXPECT_EQ(piles->place.chainage->text(), QStringLiteral("DK0+100"));
  EXPECT_EQ(piles->prefix->text(), QStringLiteral("7#墩"));
  piles->memo->setPlainText(QStringLiteral("1,2,3"));
  ASSERT_TRUE(f->addPiles());
  EXPECT_TRUE(drawingHas(f, "0,7#墩-1,1103.0000,1998.0000"));
  // Pile 1 at (1103, 1998) gets both a named point and a P line with the pile's other values.
  EXPECT_TRUE(drawingHas(f, "P,1103.0000,1998.0000,0,3,0"));
  // A pile line without coordinates draws no pile of the run.
  const std::size_t lines = f->map().drawCmdTxts.size();
  // The second pile line has only two fields, so the whole run is refused and not even pile 1 is
  // drawn again.
  piles->memo->setPlainText(QStringLiteral("1,2,3\n2,4"));
  EXPECT_FALSE(f->addPiles());
  EXPECT_EQ(f->map().drawCmdTxts.size(), lines);
  EXPECT_TRUE(pane().contains(QStringLiteral("桩位第2行")));
}

TEST_F(MapDrafting, CulvertReplacesTheDrawingAndRefusesEndlessSegments) {
  TveyermapFrm* f = openLine();
  ASSERT_TRUE(f);
  TculvertPage* c = f->culvertPage();
  c->chainage->setText(QStringLiteral("DK0+200"));
  c->leftLen->setText(QStringLiteral("6"));
  c->rightLen->setText(QStringLiteral("6"));
  c->leftCast->setText(QStringLiteral("2"));
  c->baseHeight->setText(QStringLiteral("100"));
  // The sum and the right-hand value are derived by the page as the fields are typed, before any
  // culvert is added.
  EXPECT_EQ(c->castSum->text(), QStringLiteral("3"));
  EXPECT_EQ(c->rightCast->text(), QStringLiteral("4.960m"));
  // A standard segment of 0 with no joint would never end: refused, the drawing stays.
  c->stdLen->setText(QStringLiteral("0"));
  c->joint->setText(QStringLiteral("0"));
  const std::vector<std::string> before = f->map().drawCmdTxts;
  EXPECT_FALSE(f->addCulvert());
  EXPECT_EQ(f->map().drawCmdTxts, before);
  EXPECT_TRUE(pane().contains(QStringLiteral("标准节段长度须大于0")));
  c->stdLen->setText(QStringLiteral("5"));
  c->joint->setText(QStringLiteral("0.02"));
  ASSERT_TRUE(f->addCulvert());
  // The culvert replaces the drawing, so its first line is now a culvert point and the line's
  // points are gone.
  EXPECT_EQ(f->map().drawCmdTxts.front(), "0,200-F1,1202.0000,1994.0000,99.8800");
  EXPECT_EQ(f->pointTable().storedRowCount(), 12);
}

TEST_F(MapDrafting, WithoutACentreLineNothingIsPlaced) {
  // Although the window was given NorthLine, a drawing with no line element has no centre line to
  // place on.
  main->openItemPrj(write(QStringLiteral("pts.tm"), "1,A,0,0\n"));
  auto* f = qobject_cast<TveyermapFrm*>(main->activeForm());
  ASSERT_TRUE(f);
  EXPECT_FALSE(f->addCap());
  // The drawing keeps its single point line.
  EXPECT_EQ(f->map().drawCmdTxts.size(), 1u);
  EXPECT_TRUE(pane().contains(QStringLiteral("没有线路中线")));
}

TEST_F(MapDrafting, GpxToAFileOrTheClipboard) {
  TveyermapFrm* f = openLine();
  ASSERT_TRUE(f);
  // Meridian 0 treats the drawing's coordinates as lying near longitude 0, so the conversion to
  // latitude and longitude succeeds.
  f->meridianBox()->setText(QStringLiteral("0"));  // the drawing lies near the equator at 0°
  dialogFile = dir.filePath(QStringLiteral("out.gpx"));
  ASSERT_TRUE(f->exportPoints(TveyermapFrm::TpointExport::gpx));
  const std::string gpx = readTextFile(dialogFile.toStdString());
  EXPECT_NE(gpx.find("<name>A&amp;B</name>"), std::string::npos);
  EXPECT_NE(gpx.find("<name>&lt;x&gt;</name>"), std::string::npos);
  // The XML is checked by xmllint only where it is installed; otherwise just the escaping checks
  // above apply.
  if (std::system("xmllint --version > /dev/null 2>&1") == 0) {
    EXPECT_EQ(std::system(("xmllint --noout '" + dialogFile.toStdString() + "'").c_str()), 0);
  }
  dialogFile.clear();
  // With no file chosen the OVI text goes to the clipboard, where names stay unescaped.
  ASSERT_TRUE(f->exportPoints(TveyermapFrm::TpointExport::ovi));
  EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("A&B ")));
  // A meridian that is not a number refuses the export.
  f->meridianBox()->setText(QStringLiteral("x"));
  EXPECT_FALSE(f->exportPoints(TveyermapFrm::TpointExport::gpx));
}

TEST_F(MapDrafting, WebMapPageOpensInTheBrowserFromATemporaryFile) {
  TveyermapFrm* f = openLine();
  ASSERT_TRUE(f);
  f->meridianBox()->setText(QStringLiteral("0"));
  // The Baidu export opens the web map window, which writes a page file and passes its URL to the
  // open hook.
  ASSERT_TRUE(f->exportPoints(TveyermapFrm::TpointExport::baidu));
  ASSERT_TRUE(f->webMap());
  ASSERT_EQ(opened.size(), 1);
  const QString file = f->webMap()->pageFile();
  EXPECT_EQ(opened[0], QUrl::fromLocalFile(file));
  // The page is a temporary file the main form deletes later.
  EXPECT_TRUE(main->tempFiles().contains(file));
  const std::string page = readTextFile(file.toStdString());
  // With no script address in the settings the page references no external script.
  EXPECT_EQ(page.find("src="), std::string::npos);  // no address set: nothing to fetch
  EXPECT_NE(page.find("&lt;x&gt;"), std::string::npos);
  // The settings exist, empty, for the user to fill.
  EXPECT_TRUE(main->settings().contains(QStringLiteral("webmap"), QStringLiteral("baiduKey")));
  EXPECT_EQ(main->settings().value(QStringLiteral("webmap"), QStringLiteral("baiduKey")).toString(),
            QString());
  // With an address set the page loads the script with the key.
  main->settings().setValue(QStringLiteral("webmap"), QStringLiteral("baiduScriptUrl"),
                            QStringLiteral("https://maps.example/api?ak={key}"));
  main->settings().setValue(QStringLiteral("webmap"), QStringLiteral("baiduKey"),
                            QStringLiteral("abc"));
  // The export is run again so the page is rebuilt with the new settings.
  ASSERT_TRUE(f->exportPoints(TveyermapFrm::TpointExport::baidu));
  QApplication::processEvents();
  ASSERT_TRUE(f->webMap());
  EXPECT_NE(readTextFile(f->webMap()->pageFile().toStdString())
                .find("src=\"https://maps.example/api?ak=abc\""),
            std::string::npos);
  // "刷新" on the page "HTML" shows the edited text again.
  f->webMap()->htmlBox()->setPlainText(QStringLiteral("<p>edited</p>"));
  // Page 0 is taken as the HTML page; refreshing there writes the box's text to the page file
  // unchanged.
  f->webMap()->pages()->setCurrentIndex(0);
  f->webMap()->refresh();
  EXPECT_EQ(readTextFile(f->webMap()->pageFile().toStdString()), "<p>edited</p>");
}

TEST_F(MapDrafting, FontSampleTakesTheChosenFont) {
  TveyermapFrm* f = openLine();
  ASSERT_TRUE(f);
  TfontSample* s = f->culvertPage()->font;
  // The hook stands in for the font dialog; returning true means the user accepted. The colour
  // integer is blue-green-red, so 16711680 is blue.
  TfontSample::chooseHook = [](TmapFont& font) {
    font = {16, 16711680, "黑体"};
    return true;
  };
  // A double click on the sample opens the chooser.
  QTest::mouseDClick(s, Qt::LeftButton);
  EXPECT_EQ(s->mapFont().height, 16);
  EXPECT_EQ(s->mapFont().colour, 16711680);
  EXPECT_EQ(s->mapFont().name, "黑体");
  // A typeface with a comma would cut the drawing line: refused.
  TfontSample::chooseHook = [](TmapFont& font) {
    // The comma would split the drawing line's fields, so choose returns false and the earlier
    // font stays.
    font.name = "a,b";
    return true;
  };
  EXPECT_FALSE(s->choose());
  EXPECT_EQ(s->mapFont().name, "黑体");
}
