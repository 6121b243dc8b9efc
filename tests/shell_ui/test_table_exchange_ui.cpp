// The table exchange commands on the current grid: clipboard export and import, sorting by a
// click on a column title, and export to a workbook or a document that is then opened.
#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QTest>
#include <QTextBlock>

#include <zip.h>

#include "office/office_sink.h"
#include "shell/ui/table_grid.h"
#include "shell_fixture.h"

using namespace kvt::shell;
using namespace kvt::shell::test;

namespace {

// The main part of the .docx at `path` (empty when it cannot be read).
std::string documentBody(const QString& path) {
  // Opens the archive read-only and returns the exact bytes of word/document.xml. A short read
  // clears the result, so callers see an empty body rather than a partial one.
  int err = 0;
  zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
  if (!z) return {};
  std::string out;
  zip_stat_t st;
  if (zip_stat(z, "word/document.xml", 0, &st) == 0) {
    if (zip_file_t* f = zip_fopen(z, "word/document.xml", 0)) {
      out.resize(static_cast<std::size_t>(st.size));
      if (zip_fread(f, out.data(), st.size) != static_cast<zip_int64_t>(st.size)) out.clear();
      zip_fclose(f);
    }
  }
  // Closes the archive without writing anything back.
  zip_discard(z);
  return out;
}

// Each test gets a point table with rows P2 then P1 in a grid on the main window, made the current
// grid, with office output under 导出 and the document opener replaced by a recorder.
class ExchangeTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // P2 is stored first so the sorting test can see the order change.
    table.appendStoredRow({std::string("P2"), 3010.0, 510.0, 13.1});
    table.appendStoredRow({std::string("P1"), 3001.25, 502.5, 12.75});
    grid = new TDBGrid(main.get());
    grid->setTable(&table);
    grid->setGeometry(10, 60, 500, 200);
    grid->show();
    main->setCurrentDBGrid(grid, true, true);
    main->setOfficeDir(dir.filePath(QStringLiteral("导出")));
    // Records each file the export asks to open and answers with openerWorks, so a test can make
    // opening fail.
    main->hooks().documentOpener = [this](const QString& f) {
      opened.push_back(f);
      return openerWorks;
    };
  }
  // Triggers the shell command with this caption; a missing command fails the test.
  void run(const QString& caption) {
    QAction* a = main->command(caption);
    ASSERT_NE(a, nullptr) << caption.toStdString();
    a->trigger();
  }
  // Each row as "name=X" from the first two columns, in the table's current order.
  std::vector<std::string> rows() const {
    std::vector<std::string> out;
    for (int r = 0; r < table.rowCount(); ++r)
      out.push_back(table.cellText(r, 0) + "=" + table.cellText(r, 1));
    return out;
  }
  // Text and colour of the pane's last line.
  std::pair<QString, QColor> lastPaneLine() const {
    const QTextBlock b = main->runInfo()->document()->lastBlock();
    return {b.text(), b.begin().fragment().charFormat().foreground().color()};
  }
  // Clicks the middle of the column's header section.
  void clickTitle(int column) {
    QHeaderView* h = grid->horizontalHeader();
    QTest::mouseClick(
        h->viewport(), Qt::LeftButton, {},
        QPoint(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2));
  }

  kvt::Table table{"ADO_point",
                   {kvt::stringField("name", 20, "点名"), kvt::realField("X"), kvt::realField("Y"),
                    kvt::realField("H")}};
  TDBGrid* grid = nullptr;
  std::vector<QString> opened;
  bool openerWorks = true;
};

}  // namespace

TEST_F(ExchangeTest, ClipboardExportUsesTheSeparatorOption) {
  run(QStringLiteral("表格导出到剪贴板"));
  // The default separator is a tab, and values print without trailing zeros: 3010.0 becomes 3010,
  // while 12.75 is kept.
  EXPECT_EQ(QApplication::clipboard()->text(),
            QStringLiteral("P2\t3010\t510\t13.1\nP1\t3001.25\t502.5\t12.75\n"));
  // An empty separator gives commas, and the hidden Y column is left out.
  main->mutableOptions().outTextSpaceStr.clear();
  table.setFieldVisible(2, false);
  run(QStringLiteral("表格导出到剪贴板"));
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("P2,3010,13.1\nP1,3001.25,12.75\n"));
}

TEST_F(ExchangeTest, ClipboardImportMatchesKeys) {
  // With overwrite on, P1 replaces its row by key and P3 is appended. Commas and spaces both
  // separate the values.
  main->mutableOptions().dbgridOverWrite = true;
  QApplication::clipboard()->setText(QStringLiteral("P1,1.5,2,3\nP3 4.5 5 6\n"));
  run(QStringLiteral("剪贴板中导入"));
  EXPECT_EQ(rows(), (std::vector<std::string>{"P2=3010", "P1=1.5", "P3=4.5"}));
  main->mutableOptions().dbgridOverWrite = false;
  // With overwrite off, the matching key P1 is appended again instead. The handler is called
  // directly with its longer caption.
  QApplication::clipboard()->setText(QStringLiteral("P1\t7\t8\tx"));
  main->hooks().tableExchangeHandler(QStringLiteral("剪贴板中导入数据"), grid);
  EXPECT_EQ(rows(), (std::vector<std::string>{"P2=3010", "P1=1.5", "P3=4.5", "P1=7"}));
  // The value that did not convert is named in red.
  EXPECT_TRUE(paneText().contains(QStringLiteral("剪贴板导入：第1行第4项")));
}

TEST_F(ExchangeTest, TitleClicksSortAscendingThenDescending) {
  // Sorting by name ascending puts P1 first. The click on H gives "H DESC", which puts P2 (13.1)
  // first.
  clickTitle(0);
  EXPECT_EQ(table.sort(), "name ASC");
  EXPECT_EQ(rows().front(), "P1=3001.25");
  clickTitle(3);
  EXPECT_EQ(table.sort(), "H DESC");
  EXPECT_EQ(rows().front(), "P2=3010");
}

TEST_F(ExchangeTest, ExportsAreSavedWhereTheUserChoosesAndOpened) {
  // Cancelled in the dialog: nothing written.
  run(QStringLiteral("导出到Excel"));
  EXPECT_TRUE(opened.empty());
  // Even when cancelled, the dialog was offered a name ending in .xlsx.
  EXPECT_TRUE(dialogProposal.endsWith(QStringLiteral(".xlsx"))) << dialogProposal.toStdString();
  dialogFile = dir.filePath(QStringLiteral("成果.xlsx"));
  run(QStringLiteral("导出到Excel"));
  // The next export offers the workbook of this run and adds a sheet to it.
  run(QStringLiteral("导出到Excel"));
  EXPECT_EQ(dialogProposal, dialogFile);
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], dialogFile);
  EXPECT_EQ(opened[1], dialogFile);
  // Two exports into one workbook give two sheets in this session.
  EXPECT_EQ(main->officeSession().sheetCounter, 2);
  EXPECT_TRUE(main->office().excelCreated);
  dialogFile = dir.filePath(QStringLiteral("成果.docx"));
  run(QStringLiteral("导出到Word"));
  ASSERT_EQ(opened.size(), 3u);
  EXPECT_EQ(opened[2], dialogFile);
  // The Word file is written non-empty before it is opened.
  EXPECT_TRUE(QFileInfo(opened[2]).size() > 0);
  // The pane's last line reports the save and the path being opened.
  EXPECT_EQ(lastPaneLine().first, QStringLiteral("文档已保存，正在打开：") + opened[2]);

  // With no program to open it, the pane says where the file is, in red.
  openerWorks = false;
  run(QStringLiteral("导出到Word"));
  const auto [text, colour] = lastPaneLine();
  EXPECT_TRUE(text.contains(opened[2])) << text.toStdString();
  EXPECT_EQ(colour, QColor(Qt::red));
}

TEST_F(ExchangeTest, AFailedExportIsReportedInRed) {
  // A plain file named blocker stands where a folder is needed, so the workbook's folder cannot be
  // made.
  writeFile(QStringLiteral("blocker"), "x");
  dialogFile = dir.filePath(QStringLiteral("blocker/sub/成果.xlsx"));
  run(QStringLiteral("导出到Excel"));
  // Nothing is opened and no workbook is recorded as created.
  EXPECT_TRUE(opened.empty());
  EXPECT_FALSE(main->office().excelCreated);
  const auto [text, colour] = lastPaneLine();
  EXPECT_TRUE(text.startsWith(QStringLiteral("不能输出电子表格"))) << text.toStdString();
  EXPECT_EQ(colour, QColor(Qt::red));
}

TEST_F(ExchangeTest, ExportIntoAnExistingWorkbookFollowsTheOption) {
  // Another program's workbook: without the option it stays as it is and the table goes to a
  // file beside it; with "输出到已有文件" the table becomes one more sheet of it.
  const QString other = dir.filePath(QStringLiteral("别人的.xlsx"));
  {
    kvt::office::TWorkbook book;
    book.addSheet("外业");
    book.setText(0, 0, "原有内容");
    kvt::office::writeXlsx(book, other.toStdString());
  }
  QFile original(other);
  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  // The file's bytes are kept to show that the first export leaves it untouched.
  const QByteArray bytes = original.readAll();
  original.close();
  dialogFile = other;
  run(QStringLiteral("导出到Excel"));
  ASSERT_EQ(opened.size(), 1u);
  // Without the option, the output goes beside the workbook as 别人的_KVT.xlsx.
  EXPECT_EQ(QFileInfo(opened[0]).fileName(), QStringLiteral("别人的_KVT.xlsx"));
  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  EXPECT_EQ(original.readAll(), bytes);
  original.close();
  EXPECT_TRUE(paneText().contains(QStringLiteral("不是本程序写的")));

  main->mutableOptions().out2ExistsFile = true;
  main->office().excelCreated = false;
  run(QStringLiteral("导出到Excel"));
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[1], other);
  // With the option on, the table becomes sheet "1" after the existing "外业".
  EXPECT_EQ(kvt::office::xlsxSheetNames(other.toStdString()),
            (std::vector<std::string>{"外业", "1"}));
  EXPECT_TRUE(paneText().contains(QStringLiteral("加入工作簿")));
}

TEST_F(ExchangeTest, ExistingFileThatIsNoWorkbookIsLeftAlone) {
  main->mutableOptions().out2ExistsFile = true;
  // A file with an .xlsx name that is not a workbook.
  dialogFile = writeFile(QStringLiteral("别人的.xlsx"), "foreign");
  run(QStringLiteral("导出到Excel"));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(QFileInfo(opened[0]).fileName(), QStringLiteral("别人的_KVT.xlsx"));
  QFile f(dialogFile);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // It stays untouched even with the option on.
  EXPECT_EQ(f.readAll(), QByteArray("foreign"));
  EXPECT_TRUE(paneText().contains(QStringLiteral("不是能读懂的Excel工作簿")));
  // Cancelling the file choice exports nothing.
  dialogFile.clear();
  main->office().excelCreated = false;
  run(QStringLiteral("导出到Excel"));
  EXPECT_EQ(opened.size(), 1u);
}

TEST_F(ExchangeTest, WithTheOptionWordExportAsksForAnExistingDocumentAndAppendsToIt) {
  // The dialog is a save dialog without the option, an open dialog with it.
  std::vector<bool> saveDialogs;
  // Replaces the dialog hook so it records whether a save or an open dialog was asked for, while
  // still returning dialogFile.
  main->hooks().fileDialogHook = [&](const QString&, const QString& proposal, const QString& ext,
                                     bool save, int*) {
    EXPECT_EQ(ext, QStringLiteral(".docx"));
    dialogProposal = proposal;
    saveDialogs.push_back(save);
    return dialogFile;
  };
  const QString other = dir.filePath(QStringLiteral("别人的.docx"));
  {
    kvt::office::TDocument doc;
    doc.paragraph("原有段落");
    kvt::office::writeDocx(doc, other.toStdString());
  }
  dialogFile = other;
  run(QStringLiteral("导出到Word"));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(QFileInfo(opened[0]).fileName(), QStringLiteral("别人的_KVT.docx"));
  EXPECT_TRUE(paneText().contains(QStringLiteral("不是本程序写的")));

  main->mutableOptions().out2ExistsFile = true;
  main->office().wordCreated = false;
  run(QStringLiteral("导出到Word"));
  // The first export used a save dialog and the second, with the option on, an open dialog.
  EXPECT_EQ(saveDialogs, (std::vector<bool>{true, false}));
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[1], other);
  EXPECT_TRUE(paneText().contains(QStringLiteral("加入文档 ") + other));
  const std::string body = documentBody(other);
  // The old paragraph comes before the table caption, and the caption before the first cell, so
  // the table was appended after the existing content. With no group or tab around the grid, the
  // caption here is the table name.
  const auto old = body.find("原有段落"), caption = body.find("ADO_point"), cell = body.find("P2");
  EXPECT_NE(old, std::string::npos) << body;
  EXPECT_LT(old, caption) << body;
  EXPECT_LT(caption, cell) << body;
}

TEST_F(ExchangeTest, AWordTableIsCaptionedByTheGroupOrTabItStandsIn) {
  // The table's internal name means nothing to a surveyor: the caption is what the screen
  // names the grid by.
  struct Case {
    const char* place;
    std::function<void(QWidget* page)> put;
    QString caption;
  };
  // A grid in a tab page takes the tab's text, and a grid in a group box takes the group's title
  // even inside a tab. The "&" marks are dropped from the caption.
  const std::vector<Case> cases = {
      {"tab page",
       [this](QWidget* page) {
         auto* tabs = new QTabWidget(page);
         auto* tab = new QWidget;
         (new QVBoxLayout(tab))->addWidget(grid);
         tabs->addTab(new QWidget, QStringLiteral("&A其他"));
         tabs->addTab(tab, QStringLiteral("&3维向量"));
       },
       QStringLiteral("3维向量")},
      {"group inside a tab page",
       [this](QWidget* page) {
         auto* tabs = new QTabWidget(page);
         auto* group = new QGroupBox(QStringLiteral("变形分析"));
         (new QVBoxLayout(group))->addWidget(grid);
         tabs->addTab(group, QStringLiteral("&F复测比较"));
       },
       QStringLiteral("变形分析")},
  };
  for (const Case& c : cases) {
    auto* page = new QWidget(main.get());
    c.put(page);
    // Made current again after being moved into the page.
    main->setCurrentDBGrid(grid, true, true);
    main->office().wordCreated = false;
    dialogFile = dir.filePath(QString::fromUtf8(c.place) + QStringLiteral(".docx"));
    run(QStringLiteral("导出到Word"));
    const std::string body = documentBody(dialogFile);
    EXPECT_NE(body.find(c.caption.toStdString()), std::string::npos) << c.place << body;
    EXPECT_EQ(body.find("ADO_point"), std::string::npos) << c.place;
    EXPECT_EQ(body.find("&amp;"), std::string::npos) << c.place;
    // The grid goes back to the main window before the page is deleted, so it survives for the
    // next case.
    grid->setParent(main.get());
    delete page;
  }
}

TEST_F(ExchangeTest, NothingHappensWithoutACurrentGrid) {
  // With no current grid, every exchange command does nothing: no file is opened, and the rows and
  // clipboard stay unchanged.
  main->setCurrentDBGrid(grid, false, false);
  QApplication::clipboard()->setText(QStringLiteral("unchanged"));
  // Commands that do not exist are skipped rather than failing the test.
  for (const char* c : {"表格导出到剪贴板", "剪贴板中导入", "导出到Excel", "导出到Word"})
    if (QAction* a = main->command(QString::fromUtf8(c))) a->trigger();
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(table.rowCount(), 2);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("unchanged"));
}
