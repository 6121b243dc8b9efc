// The GNSS window's hand-over, offscreen inside the main window: "项目信息" kept in the project
// and shown again on open, "输出报告" and "保存" of "项目成果数据(XML)" writing the result XML
// where the user chose (disabled before a run), "批量报表" asking where to write and the very
// document `kvtc gnss adjust --report` writes for the same project.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <pugixml.hpp>
#include <regex>

#include "../office/package_reader.h"
#include "foundations/numtext.h"
#include "gnss/ui/gps_chart_page.h"
#include "gnss/ui/gps_form.h"
#include "graphics/ui/map_form.h"
#include "shell/module_kinds.h"
#include "shell/ui/main_form.h"

using namespace kvt;
using kvt::gnss::TGPSmainForm;
using kvt::shell::TMainForm;

namespace {

// The known coordinates of point A. triangle() writes them as one "A,x,y,z" line through fmtExact,
// so the project holds exactly these doubles.
constexpr double kA[3] = {-2070921.0, 5125710.0, 3170373.0};
// A closed triangle: the A-C components are the sums of A-B and B-C. For example, 1000.1234 +
// (-1300.3734) = -300.25, and likewise -500.5678 + 1701.3178 = 1200.75 and 800.9012 + (-1401.4012)
// = -600.5.
const char* const kVctLines[] = {
    "A,B,1000.1234,-500.5678,800.9012,0.01,0.01,0.01,0,0,0,S1",
    "B,C,-1300.3734,1701.3178,-1401.4012,0.01,0.01,0.01,0,0,0,S1",
    "A,C,-300.25,1200.75,-600.5,0.01,0.01,0.01,0,0,0,S1",
};

// Each test gets its own temporary folder and its own main window. Every question, message,
// document opening and file dialog is answered by a hook, so no test ever waits on a user.
class GpsReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // The settings file and the data folder both lie inside the temporary folder, so a run leaves
    // nothing behind once dir is removed.
    main = std::make_unique<TMainForm>(kvt::shell::TShellPaths{
        dir.filePath(QStringLiteral("kvt.ini")), dir.filePath(QStringLiteral("data"))});
    main->hooks().questionHook = [](const QString&) {
      return static_cast<int>(TMainForm::answerNo);
    };
    main->hooks().messageHook = [](const QString&) {};
    main->hooks().documentOpener = [](const QString&) { return true; };
    // The file dialog hook records each title and proposed path and returns dialogFile. A test
    // sets dialogFile before the action that asks for a file, and checks titles.last() and
    // proposals.last() afterwards.
    main->hooks().fileDialogHook = [this](const QString& title, const QString& proposal,
                                          const QString&, bool, int*) {
      titles << title;
      proposals << proposal;
      return dialogFile;
    };
    // Only the GNSS and map kinds get a factory. openItemPrj can therefore only create these two
    // forms.
    main->registerModule(kvt::shell::kindGPS, [](TMainForm* m) { return new TGPSmainForm(m); });
    main->registerModule(kvt::shell::kindMap,
                         [](TMainForm* m) { return new kvt::graphics::TveyermapFrm(m); });
    main->resize(1280, 800);
    main->show();
  }
  void TearDown() override {
    main->close();
    main.reset();
  }
  // Returns the active form if it is a GNSS window, otherwise nullptr. Pending events are
  // processed only when a GNSS form was found.
  TGPSmainForm* open(const QString& file) {
    main->openItemPrj(file);
    auto* f = qobject_cast<TGPSmainForm*>(main->activeForm());
    if (f) QApplication::processEvents();
    return f;
  }
  // The triangle A-B-C with the known point A, saved as a project.
  TGPSmainForm* triangle() {
    const QString vct = dir.filePath(QStringLiteral("tri.VCT"));
    QFile f(vct);
    // EXPECT rather than ASSERT, because an ASSERT macro cannot be used in a function that returns
    // a pointer.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    for (const char* l : kVctLines) f.write(QByteArray(l) + "\n");
    f.close();
    TGPSmainForm* w = open(vct);
    if (!w) return nullptr;
    // Point A is loaded after the VCT is opened, then the project is saved as tri.GA. From then on
    // savingName names that file, which the tests reopen and hand to kvtc.
    w->dm().loadTxtKnwnCoor(
        {"A," + fmtExact(kA[0]) + "," + fmtExact(kA[1]) + "," + fmtExact(kA[2])});
    w->saveContent(dir.filePath(QStringLiteral("tri.GA")));
    return w;
  }
  // True only when the command exists and either has no enabledWhen predicate or its predicate
  // returns true. An unknown id gives false.
  bool can(const char* id) {
    const kvt::shell::TCommand* c = main->activeForm()->commandTable().find(QString::fromUtf8(id));
    return c && (!c->enabledWhen || c->enabledWhen());
  }
  // The command must be found and run, or the test stops and reports the id. Events are then
  // processed so that output reaches the run pane before it is read.
  void run(const char* id) {
    ASSERT_TRUE(main->activeForm()->runOwnCommand(QString::fromUtf8(id))) << id;
    QApplication::processEvents();
  }
  QString pane() const { return main->runInfo()->toPlainText(); }

  // Declared before main, so the temporary folder is destroyed after the window even when TearDown
  // did not run.
  QTemporaryDir dir;
  std::unique_ptr<TMainForm> main;
  QString dialogFile;
  QStringList titles, proposals;
};

TEST_F(GpsReportTest, ProjectInformationIsKeptInTheProject) {
  TGPSmainForm* f = triangle();
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->contentSaved);
  // Tab 1 of the chart page holds the project information edits. The test types into the second
  // one it finds, and the check after reportInfo() shows it lands in unitName.
  QWidget* info = f->chartPage()->tabs()->widget(1);
  const QList<QLineEdit*> edits = info->findChildren<QLineEdit*>();
  ASSERT_GE(edits.size(), 2);
  // Typed as a user types: the project has unsaved work.
  QTest::keyClicks(edits[1], QStringLiteral("Survey"));
  EXPECT_FALSE(f->contentSaved);
  kvt::TgnssReportInfo typed = f->chartPage()->reportInfo();
  EXPECT_EQ(typed.unitName, "Survey");
  // The remaining fields are set through setReportInfo, which a save must also keep. standardName
  // is left as it was, so it must survive the round trip unchanged.
  typed.unitName = "某某测绘院";
  typed.projectName = "线路A控制网";
  typed.surveyorLines = {"张三，高级工程师，技术负责", "李四，工程师，观测"};
  f->chartPage()->setReportInfo(typed);
  f->saveContent(dir.filePath(QStringLiteral("tri.GA")));
  EXPECT_TRUE(f->contentSaved);
  const QString path = f->savingName;
  f->close();
  QApplication::processEvents();

  // The form is reopened from savingName, so every value below comes back from the saved .GA file
  // rather than from the closed form.
  TGPSmainForm* back = open(path);
  ASSERT_NE(back, nullptr);
  const kvt::TgnssReportInfo got = back->chartPage()->reportInfo();
  EXPECT_EQ(got.projectName, "线路A控制网");
  EXPECT_EQ(got.unitName, "某某测绘院");
  EXPECT_EQ(got.surveyorLines, typed.surveyorLines);
  EXPECT_EQ(got.standardName, typed.standardName);
  // A freshly opened project starts with no unsaved work, even though the reports page was filled
  // while loading.
  EXPECT_TRUE(back->contentSaved);
}

TEST_F(GpsReportTest, OutReportWritesTheResultXmlOnceARunFilledIt) {
  TGPSmainForm* f = triangle();
  ASSERT_NE(f, nullptr);
  // Before a run there is nothing to hand over: the tool bar's command cannot act.
  EXPECT_FALSE(can("proc.report"));
  // The adjustment fills the results that proc.report hands over. This is what enables the
  // command.
  run("gps.adjust");
  ASSERT_TRUE(can("proc.report"));
  kvt::TgnssReportInfo info;
  info.unitName = "测绘院";
  f->chartPage()->setReportInfo(info);
  // Cancelled: nothing written, nothing said.
  dialogFile.clear();
  // With dialogFile cleared, the dialog still opens, so its title and proposal are recorded even
  // though nothing is written.
  run("proc.report");
  EXPECT_EQ(titles.last(), QStringLiteral("保存项目成果数据(XML)"));
  // The dialog proposes the project's folder and name with ".XML".
  EXPECT_EQ(proposals.last(), dir.filePath(QStringLiteral("tri.XML")));
  // Second run, now with a file chosen. The file must exist afterwards, and its path must appear
  // in the run pane.
  dialogFile = dir.filePath(QStringLiteral("成果.XML"));
  run("proc.report");
  ASSERT_TRUE(QFile::exists(dialogFile));
  EXPECT_TRUE(pane().contains(dialogFile));
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(dialogFile.toStdString().c_str()));
  const pugi::xml_node root = doc.document_element();
  EXPECT_STREQ(root.name(), "GNSS项目");
  EXPECT_STREQ(root.first_element_by_path("项目信息/测量机构/单位名称").text().get(), "测绘院");
  const pugi::xml_node xyz = root.first_element_by_path("三维平差/地心坐标/空间直角坐标");
  ASSERT_TRUE(xyz);
  // The tables' values at their columns' decimals, fixed; nowhere an exponent or True/False.
  int values = 0;
  // Each rec under the Cartesian coordinates gives mp and X, read either as an attribute or as a
  // child element. The count of decimals is taken after the dot: "1234.5678" has its dot at 4 and
  // size 9, so 9 - 4 - 1 = 4 places for X, and mp must have 2.
  for (const pugi::xpath_node& rec : xyz.select_nodes(".//rec")) {
    for (const char* field : {"mp", "X"}) {
      const pugi::xml_attribute a = rec.node().attribute(field);
      const std::string v = a ? a.value() : rec.node().child(field).text().get();
      if (v.empty()) continue;  // a known point has no errors
      const std::size_t dot = v.find('.');
      ASSERT_NE(dot, std::string::npos) << v;
      EXPECT_EQ(v.size() - dot - 1, std::string(field) == "mp" ? 2u : 4u) << field << " " << v;
      ++values;
    }
  }
  // At least one value must be checked, so an empty table cannot pass.
  EXPECT_GT(values, 0);
  // Matches a whole value written with an exponent, such as "1.5e-07". Every element text and
  // every attribute in the document is tested against it and against "True".
  const std::regex exponent(R"(^[-+]?[0-9.]+[eE][-+]?[0-9]+$)");
  for (const pugi::xpath_node& n : root.select_nodes("//*")) {
    const std::string text = n.node().text().get();
    EXPECT_FALSE(std::regex_match(text, exponent)) << n.node().name() << " " << text;
    EXPECT_NE(text, "True");
    for (const pugi::xml_attribute a : n.node().attributes()) {
      EXPECT_FALSE(std::regex_match(std::string(a.value()), exponent))
          << n.node().name() << "@" << a.name() << " " << a.value();
      EXPECT_STRNE(a.value(), "True");
    }
  }
  // The page's own "保存" writes the same document.
  dialogFile = dir.filePath(QStringLiteral("页.XML"));
  // Tab 2 is the result data page. Its save button is found by object name and must already be
  // enabled, since the adjustment has run.
  QPushButton* save = f->chartPage()->tabs()->widget(2)->findChild<QPushButton*>(
      QStringLiteral("gnss.chart.saveXml"));
  ASSERT_NE(save, nullptr);
  EXPECT_TRUE(save->isEnabled());
  save->click();
  EXPECT_TRUE(QFile::exists(dialogFile));
}

// "批量报表" asks where to write (the project's folder and name, .docx or .xlsx), names the file
// written, and writes what kvtc writes for the same project.
TEST_F(GpsReportTest, BatchReportIsWrittenWhereChosenAndIsKvtcsDocument) {
  TGPSmainForm* f = triangle();
  ASSERT_NE(f, nullptr);
  run("gps.adjust");
  // Saved after the adjustment, so the project file that kvtc reads below is the same one the
  // window reports on.
  f->saveContent(f->savingName);
  QWidget* batch = f->chartPage()->tabs()->widget(0);
  QPushButton* out = batch->findChild<QPushButton*>(QStringLiteral("gnss.chart.output"));
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(out->isEnabled());
  // Each format is chosen by checking the radio button whose label names it, then the output
  // button is clicked with a different dialogFile.
  for (const char* ext : {".docx", ".xlsx"}) {
    SCOPED_TRACE(ext);
    for (QRadioButton* r : batch->findChildren<QRadioButton*>())
      if (r->text() == (QString::fromUtf8(ext) == QStringLiteral(".docx")
                            ? QStringLiteral("Ms Word")
                            : QStringLiteral("Ms Excel")))
        r->setChecked(true);
    dialogFile = dir.filePath(QStringLiteral("window") + QString::fromUtf8(ext));
    out->click();
    QApplication::processEvents();
    EXPECT_EQ(titles.last(), QStringLiteral("保存批量报表"));
    // The proposal is the project's folder and base name with the chosen extension, for example
    // tri.docx.
    EXPECT_EQ(proposals.last(), dir.filePath(QStringLiteral("tri") + QString::fromUtf8(ext)));
    ASSERT_TRUE(QFile::exists(dialogFile));
    EXPECT_TRUE(pane().contains(QStringLiteral("批量报表已输出到 ") + dialogFile));

    const QString cli = dir.filePath(QStringLiteral("kvtc") + QString::fromUtf8(ext));
    QProcess p;
    // kvtc adjusts the saved project itself and writes its own report. The wait is at most 60 s,
    // and a non-zero exit prints kvtc's standard error.
    p.start(QStringLiteral(KVTC_PATH), {QStringLiteral("gnss"), QStringLiteral("adjust"),
                                        f->savingName, QStringLiteral("--report"), cli});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // Both outputs are opened as zip archives. They must hold the same entry names, and every
    // entry outside docProps/ must be byte for byte equal.
    const auto mine = kvt::office::test::zipEntries(dialogFile.toStdString());
    const auto theirs = kvt::office::test::zipEntries(cli.toStdString());
    ASSERT_FALSE(mine.empty());
    ASSERT_EQ(mine.size(), theirs.size());
    for (const auto& [name, data] : mine) {
      ASSERT_TRUE(theirs.count(name)) << name;
      if (name.starts_with("docProps/")) continue;
      EXPECT_EQ(data, theirs.at(name)) << name;
    }
  }
}

}  // namespace
