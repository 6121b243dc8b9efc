// The breakthrough estimate window inside the main window, on the example tunnel.
// KVT_GRAB_DIR=folder saves pictures of its pages there.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPointer>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <pugixml.hpp>
#include <QProcess>

#include "../office/package_reader.h"

#include "breakthrough/ui/tte_form.h"
#include "shell/module_kinds.h"
#include "shell/ui/chooser.h"
#include "shell/ui/main_form.h"
#include "shell/ui/table_grid.h"
#include "storage/net_result_file.h"

using namespace kvt;
using namespace kvt::breakthrough;
using kvt::shell::TMainForm;

namespace {

const QString kEx = QStringLiteral(KVT_SOURCE_DIR) + QStringLiteral("/examples/");

class TTEFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    main = std::make_unique<TMainForm>(kvt::shell::TShellPaths{
        dir.filePath(QStringLiteral("kvt.ini")), dir.filePath(QStringLiteral("data"))});
    main->hooks().questionHook = [](const QString&) {
      return static_cast<int>(TMainForm::answerNo);
    };
    main->hooks().fileDialogHook = [this](const QString& title, const QString&, const QString&,
                                          bool, int*) {
      titles << title;
      return dialogFile;
    };
    main->registerModule(kvt::shell::kindBreakthrough,
                         [](TMainForm* m) { return new TTTEform(m); });
    main->resize(1280, 800);
    main->show();
    form = dynamic_cast<TTTEform*>(main->openItems(kvt::shell::kindBreakthrough, QString()));
    ASSERT_NE(form, nullptr);
    QApplication::processEvents();
  }
  void TearDown() override {
    main->close();
    main.reset();
  }
  QString text(const char* key) const { return form->box(QString::fromUtf8(key))->text(); }
  void set(const char* key, const QString& v) { form->box(QString::fromUtf8(key))->setText(v); }
  double value(const char* key) const { return text(key).toDouble(); }
  void grab(const QString& name) {
    const QByteArray d = qgetenv("KVT_GRAB_DIR");
    if (!d.isEmpty()) main->grab().save(QString::fromLocal8Bit(d) + QLatin1Char('/') + name);
  }
  // The example tunnel: road, chainages, query, network, portal choices.
  void loadExample() {
    ASSERT_TRUE(form->chooseRoad(kEx + QStringLiteral("road/two_curves.rd")));
    set("进口里程", QStringLiteral("DK5+178.6422"));
    set("出口里程", QStringLiteral("DK6+905.7107"));
    set("贯通点里程", QStringLiteral("DK6+100"));
    form->queryPoint();
    ASSERT_TRUE(form->getNet(kEx + QStringLiteral("breakthrough/tunnel_net.bin")));
    const char* names[4] = {"A", "A2", "B", "B2"};
    for (int r = 0; r < 4; ++r) form->choice(r)->setCurrentText(QString::fromUtf8(names[r]));
  }

  QTemporaryDir dir;
  std::unique_ptr<TMainForm> main;
  TTTEform* form = nullptr;
  QString dialogFile;
  QStringList titles;
};

TEST_F(TTEFormTest, ChooserButtonIsEnabledAndThePagesAreThere) {
  main->showChooser();
  ASSERT_NE(main->chooser(), nullptr);
  EXPECT_TRUE(main->chooser()->kindButton(kvt::shell::kindBreakthrough)->isEnabled());
  EXPECT_EQ(form->windowTitle(), QStringLiteral("隧道测量贯通误差预计"));
  const QStringList pages{QStringLiteral("隧道位置"), QStringLiteral("洞外估算"),
                          QStringLiteral("洞内设计"), QStringLiteral("报告")};
  ASSERT_EQ(form->pages()->count(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(form->pages()->tabText(i), pages[i]);
  // Defaults, and the longest sight that follows them.
  EXPECT_EQ(text("隧道宽度"), QStringLiteral("8"));
  EXPECT_EQ(text("总误差Mq"), QStringLiteral("65"));
  EXPECT_EQ(text("采用测距精度"), QStringLiteral("20000"));
  EXPECT_EQ(text("洞内曲线最大通视距离"), QStringLiteral("246.577"));
  set("测量视线侧离隧道壁最小", QStringLiteral("5"));
  EXPECT_TRUE(text("洞内曲线最大通视距离").isEmpty());
  EXPECT_TRUE(form->methodButton(1)->isChecked());
  EXPECT_FALSE(form->box(QStringLiteral("纵向Mx"))->isEnabled());
  // A file that is no breakthrough project is refused.
  EXPECT_FALSE(form->openPrjFile(kEx + QStringLiteral("road/two_curves.rd")));
}

TEST_F(TTEFormTest, TheWholeEstimateOnTheExample) {
  loadExample();
  EXPECT_EQ(form->roadLabel()->text(),
            QStringLiteral("中线数据：") + kEx + QStringLiteral("road/two_curves.rd"));
  EXPECT_EQ(text("X"), QStringLiteral("3765.0141"));
  EXPECT_EQ(text("Y"), QStringLiteral("1812.5352"));
  EXPECT_EQ(text("α"), QStringLiteral("158.11549"));
  // The long chain of 50 m at DK5+600 counts in the length.
  EXPECT_EQ(text("贯通总长度"), QStringLiteral("1777.068"));
  EXPECT_EQ(form->choice(0)->count(), 7);
  EXPECT_EQ(text("进口到贯通点距离"), QStringLiteral("943.7266"));
  EXPECT_EQ(text("出口方位误差"), QStringLiteral("0.512"));
  EXPECT_EQ(text("进口后视长度"), QStringLiteral("380.766"));
  grab(QStringLiteral("tte_place.png"));
  form->pages()->setCurrentIndex(1);
  QApplication::processEvents();
  grab(QStringLiteral("tte_outside.png"));

  form->estimateOutside();
  EXPECT_EQ(text("横向My"), QStringLiteral("20.79"));
  form->methodButton(0)->setChecked(true);
  EXPECT_TRUE(form->box(QStringLiteral("纵向Mx"))->isEnabled());
  form->estimateOutside();
  EXPECT_EQ(text("横向My"), QStringLiteral("2.741"));
  EXPECT_EQ(text("纵向Mx"), QStringLiteral("1.613"));

  form->takeOutside();
  EXPECT_EQ(text("洞外使用值Mo"), QStringLiteral("2.741"));
  EXPECT_EQ(text("洞内剩余值Mi"), QStringLiteral("64.94"));
  // Mo above Mq: the remainder is cleared and the reason shown in red.
  set("洞外使用值Mo", QStringLiteral("70"));
  EXPECT_TRUE(text("洞内剩余值Mi").isEmpty());
  EXPECT_TRUE(form->messageLabel()->text().contains(QStringLiteral("大于总误差Mq")));
  EXPECT_TRUE(form->messageLabel()->styleSheet().contains(QStringLiteral("red")));
  set("洞外使用值Mo", QStringLiteral("40"));
  EXPECT_EQ(text("洞内剩余值Mi"), QStringLiteral("51.23"));
  // The later success clears the earlier red message.
  EXPECT_FALSE(form->messageLabel()->styleSheet().contains(QStringLiteral("red")));
  EXPECT_TRUE(form->messageLabel()->text().isEmpty());

  // The simulated traverse twice: the same table and the same sums.
  form->simulateTraverse();
  const int rows = form->dm().ADO_GT.storedRowCount();
  EXPECT_EQ(rows, 10);
  form->calcTable();
  const QString rx = text("∑Rx");
  form->simulateTraverse();
  form->calcTable();
  EXPECT_EQ(form->dm().ADO_GT.storedRowCount(), rows);
  EXPECT_EQ(text("∑Rx"), rx);
  // kvtc gives 3589391.8 with the unrounded point and azimuth; the window uses the boxes.
  EXPECT_NEAR(rx.toDouble(), 3589391.8, 1.0);
  form->estimateInside();
  EXPECT_FALSE(text("测角精度").isEmpty());
  EXPECT_NEAR(value("采用双导线的精度"), value("测角精度") * std::sqrt(2.0), 0.011);
  form->pages()->setCurrentIndex(2);
  QApplication::processEvents();
  grab(QStringLiteral("tte_inside.png"));

  // A leg of 0 is refused at once.
  set("直线段", QStringLiteral("0"));
  form->simulateTraverse();
  EXPECT_TRUE(form->messageLabel()->text().contains(QStringLiteral("大于0")));
  EXPECT_EQ(form->dm().ADO_GT.storedRowCount(), 0);
  // A command that succeeds after one that failed clears the red message.
  ASSERT_TRUE(form->messageLabel()->styleSheet().contains(QStringLiteral("red")));
  ASSERT_TRUE(form->runOwnCommand(QStringLiteral("tte.takeOutside")));
  EXPECT_FALSE(form->messageLabel()->styleSheet().contains(QStringLiteral("red")));
  set("直线段", QStringLiteral("400"));
  form->simulateTraverse();

  // Left angles: the headings follow the choice.
  form->contentButton(1)->setChecked(true);
  form->calcTable();
  EXPECT_EQ(form->traverseGrid()->tableModel()->headerData(4, Qt::Horizontal, Qt::DisplayRole),
            QStringLiteral("L(左角dms)"));

  // The report: the tree, the file, and the tree's edits saved by "保存XML结果".
  set("隧道名称", QStringLiteral("示例<隧道>"));
  dialogFile = dir.filePath(QStringLiteral("r.xml"));
  form->buildReport();
  EXPECT_TRUE(titles.contains(QStringLiteral("选择一个文件名")));
  ASSERT_EQ(form->reportTree()->topLevelItemCount(), 1);
  EXPECT_EQ(form->reportTree()->topLevelItem(0)->text(0), QStringLiteral("KVT隧道贯通预计"));
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(dialogFile.toStdString().c_str()));
  EXPECT_STREQ(
      doc.document_element().first_element_by_path("隧道概况/工程概况/隧道名称").text().get(),
      "示例<隧道>");
  EXPECT_STREQ(doc.document_element()
                   .first_element_by_path("洞外误差估算/贯通误差")
                   .attribute("计算方式")
                   .value(),
               "严密估算");
  const auto found = form->reportTree()->findItems(QStringLiteral("隧道名称"),
                                                   Qt::MatchExactly | Qt::MatchRecursive);
  ASSERT_EQ(found.size(), 1);
  found[0]->setText(1, QStringLiteral("改名隧道"));
  dialogFile = dir.filePath(QStringLiteral("t.xml"));
  form->saveTreeXml();
  pugi::xml_document edited;
  ASSERT_TRUE(edited.load_file(dialogFile.toStdString().c_str()));
  const pugi::xml_node root = edited.document_element();
  EXPECT_STREQ(root.first_element_by_path("隧道概况/工程概况/隧道名称").text().get(), "改名隧道");
  EXPECT_STREQ(root.attribute("version").value(), "1.0");
  EXPECT_EQ(std::distance(root.first_element_by_path("洞内导线测量设计/洞内导线/洞内贯通路线/data")
                              .children("rec")
                              .begin(),
                          root.first_element_by_path("洞内导线测量设计/洞内导线/洞内贯通路线/data")
                              .children("rec")
                              .end()),
            rows);
  // Cancelling the dialog saves nothing.
  dialogFile.clear();
  QFile::remove(dir.filePath(QStringLiteral("t.xml")));
  form->saveTreeXml();
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("t.xml"))));
  form->pages()->setCurrentIndex(3);
  QApplication::processEvents();
  grab(QStringLiteral("tte_report.png"));
}

TEST_F(TTEFormTest, AFaultyNetworkFileKeepsWhatWasThere) {
  loadExample();
  QFile in(kEx + QStringLiteral("breakthrough/tunnel_net.bin"));
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  const QByteArray bytes = in.readAll();
  const QString bad = dir.filePath(QStringLiteral("short.bin"));
  QFile out(bad);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(bytes.left(bytes.size() - 9));
  out.close();
  EXPECT_FALSE(form->getNet(bad));
  EXPECT_EQ(form->netLabel()->text(), QStringLiteral("网形数据读取错误！"));
  EXPECT_EQ(form->choice(0)->count(), 7);
  EXPECT_TRUE(form->dm().iCoor0 && form->dm().jCoor1);
  // A good file again: the choices start empty, nothing is taken from before.
  EXPECT_TRUE(form->getNet(kEx + QStringLiteral("breakthrough/tunnel_net.bin")));
  EXPECT_EQ(form->choice(0)->currentIndex(), -1);
  EXPECT_FALSE(form->dm().iCoor0 || form->dm().iCoor1 || form->dm().jCoor0 || form->dm().jCoor1);
  // A road project that cannot be read.
  EXPECT_FALSE(form->chooseRoad(dir.filePath(QStringLiteral("none.rd"))));
  EXPECT_EQ(form->roadLabel()->text(), QStringLiteral("没有载入数据"));
  EXPECT_FALSE(form->dm().hasRoad());
}

}  // namespace

// The pages' buttons are the window's command rows: "选择中线数据" runs its row with the file
// chosen, "查询" acts only once there is a centre line (as its menu item), and the outside
// page's "估算" is the menu's "洞外估算".
TEST_F(TTEFormTest, PageButtonsAreTheCommandRows) {
  auto* choose = form->findChild<QPushButton*>(QStringLiteral("tte.chooseRoad"));
  auto* query = form->findChild<QPushButton*>(QStringLiteral("tte.query"));
  auto* outside = form->findChild<QPushButton*>(QStringLiteral("tte.outside"));
  ASSERT_NE(choose, nullptr);
  ASSERT_NE(query, nullptr);
  ASSERT_NE(outside, nullptr);
  EXPECT_EQ(outside->text(), QStringLiteral("估算"));
  EXPECT_EQ(outside->toolTip(),
            QStringLiteral("根据输入的数据和平差数据进行估算洞外测量引起的贯通误差"));
  EXPECT_FALSE(query->isEnabled());
  dialogFile = kEx + QStringLiteral("road/two_curves.rd");
  choose->click();
  EXPECT_TRUE(form->roadLabel()->text().endsWith(dialogFile));
  EXPECT_TRUE(query->isEnabled());
  set("进口里程", QStringLiteral("DK5+178.6422"));
  set("出口里程", QStringLiteral("DK6+905.7107"));
  set("贯通点里程", QStringLiteral("DK6+100"));
  query->click();
  EXPECT_FALSE(text("X").isEmpty());
  // "保存XML结果" has nothing to save before a report was made.
  auto* saveXml = form->findChild<QPushButton*>(QStringLiteral("tte.saveXml"));
  ASSERT_NE(saveXml, nullptr);
  EXPECT_FALSE(saveXml->isEnabled());
  dialogFile.clear();
  form->buildReport();
  form->refreshControls();
  EXPECT_TRUE(saveXml->isEnabled());
}

// The whole estimate done, saved as a project, the window closed; the project opened again (by
// its extension, as 打开 does) shows every box, the choices and the traverse, and computes the
// same again without the road or network files.
TEST_F(TTEFormTest, AProjectKeepsEveryBoxTheChoicesAndTheTraverse) {
  loadExample();
  set("隧道名称", QStringLiteral("示例隧道"));
  form->methodButton(0)->setChecked(true);
  form->estimateOutside();
  form->takeOutside();
  form->simulateTraverse();
  form->calcTable();
  form->estimateInside();
  set("采用精度值", QStringLiteral("1.8"));
  ASSERT_FALSE(text("测角精度").isEmpty());
  EXPECT_FALSE(form->contentSaved);
  const TTTEboxes before = form->boxes();
  std::vector<std::string> rows;
  const Table& gt = form->dm().ADO_GT;
  for (int r = 0; r < gt.rowCount(); ++r)
    for (int f = 0; f < gt.fieldCount(); ++f) rows.push_back(gt.cellText(r, f));
  ASSERT_FALSE(rows.empty());

  // 另存为 asks for the name (".tte"); the caption then names the file.
  dialogFile = dir.filePath(QStringLiteral("示例.tte"));
  form->saveContentAs();
  EXPECT_TRUE(titles.contains(QStringLiteral("保存隧道贯通项目")));
  ASSERT_TRUE(QFile::exists(dialogFile));
  EXPECT_TRUE(form->contentSaved);
  EXPECT_EQ(form->savingName, dialogFile);
  form->close();
  QApplication::processEvents();

  auto* again = dynamic_cast<TTTEform*>(main->openItemPrj(dialogFile));
  ASSERT_NE(again, nullptr);
  form = again;
  QApplication::processEvents();
  EXPECT_TRUE(form->contentSaved);
  const TTTEboxes after = form->boxes();
  const std::pair<const char*, std::string TTTEboxes::*> all[] = {
      {"隧道名称", &TTTEboxes::tunnelName},
      {"进口里程", &TTTEboxes::entranceChn},
      {"出口里程", &TTTEboxes::exitChn},
      {"贯通点里程", &TTTEboxes::breakthroughChn},
      {"进口长度", &TTTEboxes::lenEntrance},
      {"出口长度", &TTTEboxes::lenExit},
      {"总长度", &TTTEboxes::lenTotal},
      {"X", &TTTEboxes::X},
      {"Y", &TTTEboxes::Y},
      {"α", &TTTEboxes::alpha},
      {"宽度", &TTTEboxes::width},
      {"视线", &TTTEboxes::clearance},
      {"半径", &TTTEboxes::radius},
      {"通视", &TTTEboxes::longestSight},
      {"进口进洞点", &TTTEboxes::portalA},
      {"进口后视", &TTTEboxes::backA},
      {"出口进洞点", &TTTEboxes::portalB},
      {"出口后视", &TTTEboxes::backB},
      {"进口距离", &TTTEboxes::distA},
      {"进口方位", &TTTEboxes::azA},
      {"进口后视长", &TTTEboxes::backLenA},
      {"进口方位误差", &TTTEboxes::orientErrA},
      {"进口取用", &TTTEboxes::adoptedA},
      {"出口距离", &TTTEboxes::distB},
      {"出口方位", &TTTEboxes::azB},
      {"出口后视长", &TTTEboxes::backLenB},
      {"出口方位误差", &TTTEboxes::orientErrB},
      {"出口取用", &TTTEboxes::adoptedB},
      {"坐标误差", &TTTEboxes::coordError},
      {"My", &TTTEboxes::My},
      {"Mx", &TTTEboxes::Mx},
      {"Mq", &TTTEboxes::Mq},
      {"Mo", &TTTEboxes::Mo},
      {"Mi", &TTTEboxes::Mi},
      {"直线段", &TTTEboxes::straightLeg},
      {"曲线段", &TTTEboxes::curveLeg},
      {"∑Rx", &TTTEboxes::sumRx},
      {"∑dy", &TTTEboxes::sumDy},
      {"K", &TTTEboxes::K},
      {"单导线", &TTTEboxes::angleSingle},
      {"双导线", &TTTEboxes::angleTwin},
      {"取用精度", &TTTEboxes::angleAdopted},
  };
  for (const auto& [what, member] : all) EXPECT_EQ(after.*member, before.*member) << what;
  EXPECT_TRUE(after.rigorous);
  std::vector<std::string> rowsAfter;
  const Table& gt2 = form->dm().ADO_GT;
  for (int r = 0; r < gt2.rowCount(); ++r)
    for (int f = 0; f < gt2.fieldCount(); ++f) rowsAfter.push_back(gt2.cellText(r, f));
  EXPECT_EQ(rowsAfter, rows);
  EXPECT_TRUE(form->roadLabel()->text().endsWith(QStringLiteral("road/two_curves.rd")));
  EXPECT_TRUE(form->netLabel()->text().endsWith(QStringLiteral("breakthrough/tunnel_net.bin")));
  // The network and the centre line came with the project: the commands compute as before.
  EXPECT_TRUE(form->dm().rigorousReady());
  set("横向My", QString());
  form->estimateOutside();
  EXPECT_EQ(text("横向My"), QString::fromStdString(before.My));
  form->queryPoint();
  EXPECT_EQ(text("X"), QString::fromStdString(before.X));
  EXPECT_EQ(form->choice(0)->count(), 7);
}

// Unsaved edits are not dropped without a question; Cancel keeps the window.
TEST_F(TTEFormTest, ClosingWithUnsavedEditsAsks) {
  EXPECT_TRUE(form->contentSaved);
  QStringList questions;
  int answer = TMainForm::answerCancel;
  main->hooks().questionHook = [&](const QString& q) {
    questions << q;
    return answer;
  };
  form->box(QStringLiteral("隧道名称"))->setText(QStringLiteral("新隧道"));
  EXPECT_FALSE(form->contentSaved);
  QPointer<TTTEform> kept(form);
  form->close();
  QApplication::processEvents();
  ASSERT_EQ(questions.size(), 1);
  ASSERT_FALSE(kept.isNull());
  // Yes saves under the name chosen, then the window closes.
  answer = TMainForm::answerYes;
  dialogFile = dir.filePath(QStringLiteral("新隧道.tte"));
  form->close();
  QApplication::processEvents();
  EXPECT_TRUE(QFile::exists(dialogFile));
  main->hooks().questionHook = [](const QString&) { return static_cast<int>(TMainForm::answerNo); };
}

// A file that is no breakthrough project, or a damaged one, leaves the window as it was.
TEST_F(TTEFormTest, AFileThatIsNoProjectChangesNothing) {
  loadExample();
  const QString bad = dir.filePath(QStringLiteral("bad.tte"));
  for (const char* content :
       {"not xml",
        "<KVT隧道贯通项目><网形数据><点 名=\"A\" x=\"1\" y=\"2\"/></网形数据></KVT隧道贯通项目>",
        "<其它/>"}) {
    SCOPED_TRACE(content);
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
    f.close();
    EXPECT_FALSE(form->openPrjFile(bad));
    EXPECT_EQ(form->dm().outerPnts.size(), 7u);
    EXPECT_EQ(text("贯通点里程"), QStringLiteral("DK6+100"));
    EXPECT_TRUE(form->messageLabel()->styleSheet().contains(QStringLiteral("red")));
  }
}

// "输出报告" writes the very document kvtc writes for the same input and settings, as a
// document and as a workbook; the values stand at the decimals of their boxes.
TEST_F(TTEFormTest, TheReportIsTheOneKvtcWrites) {
  loadExample();
  set("隧道名称", QStringLiteral("示例隧道"));
  // Before any estimate there is nothing to report: the command is refused and nothing written.
  dialogFile = dir.filePath(QStringLiteral("early.docx"));
  EXPECT_FALSE(form->runOwnCommand(QStringLiteral("proc.report")));
  EXPECT_FALSE(QFile::exists(dialogFile));
  form->methodButton(0)->setChecked(true);
  form->estimateOutside();
  form->takeOutside();
  form->simulateTraverse();
  form->calcTable();
  form->estimateInside();
  set("采用精度值", text("测角精度"));
  for (const char* ext : {".docx", ".xlsx"}) {
    SCOPED_TRACE(ext);
    dialogFile = dir.filePath(QStringLiteral("window") + QString::fromUtf8(ext));
    ASSERT_TRUE(form->runOwnCommand(QStringLiteral("proc.report")));
    ASSERT_TRUE(QFile::exists(dialogFile));
    EXPECT_TRUE(form->messageLabel()->text().contains(dialogFile));
    const QString cli = dir.filePath(QStringLiteral("kvtc") + QString::fromUtf8(ext));
    QProcess p;
    p.start(
        QStringLiteral(KVTC_PATH),
        {QStringLiteral("tunnel"), QStringLiteral("breakthrough"), QStringLiteral("--road"),
         kEx + QStringLiteral("road/two_curves.rd"), QStringLiteral("--net"),
         kEx + QStringLiteral("breakthrough/tunnel_net.bin"), QStringLiteral("--chainage"),
         QStringLiteral("DK6+100"), QStringLiteral("--entrance"), QStringLiteral("DK5+178.6422"),
         QStringLiteral("--exit"), QStringLiteral("DK6+905.7107"), QStringLiteral("--portals"),
         QStringLiteral("A,A2,B,B2"), QStringLiteral("--name"), QStringLiteral("示例隧道"),
         QStringLiteral("--report"), cli});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const auto mine = kvt::office::test::zipEntries(dialogFile.toStdString());
    const auto theirs = kvt::office::test::zipEntries(cli.toStdString());
    ASSERT_FALSE(mine.empty());
    // The packages' parts are the same, whatever time the zip entries and the document
    // properties carry.
    ASSERT_EQ(mine.size(), theirs.size());
    for (const auto& [name, data] : mine) {
      ASSERT_TRUE(theirs.count(name)) << name;
      if (name.starts_with("docProps/")) continue;
      EXPECT_EQ(data, theirs.at(name)) << name;
    }
  }
}
