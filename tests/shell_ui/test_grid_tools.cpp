// The grid adapter, the clipboard tools on the current grid, the table commands and the
// text tools window.
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QHeaderView>
#include <QStyle>
#include <QToolButton>
#include <QTest>
#include <cstring>

#include "shell/ui/chart_view.h"
#include "shell/ui/table_grid.h"
#include "shell/ui/tool_form.h"
#include "shell/ui/veyer_form.h"
#include "shell_fixture.h"

using namespace kvt::shell;
using namespace kvt::shell::test;

namespace {

// Two points, P1 and P2. They have a titled name field 20 wide and real X, Y and H. Both the model
// tests and GridShellTest use this table.
kvt::Table pointTable() {
  kvt::Table t("ADO_point", {kvt::stringField("name", 20, "点名"), kvt::realField("X"),
                             kvt::realField("Y"), kvt::realField("H")});
  t.appendStoredRow({std::string("P1"), 3001.25, 502.5, 12.75});
  t.appendStoredRow({std::string("P2"), 3010.0, 510.0, 13.1});
  return t;
}

}  // namespace

// Survey coordinates with unrounded digits, colours and a long name.
kvt::Table surveyTable() {
  // The X and mx fields have titles with units. lineColor and c2 hold colours, and n is a plain
  // integer. The second row leaves c2 empty and has a long name, so column fitting is tested with
  // both a wide text and an empty cell.
  kvt::Table t("ADO_point", {kvt::stringField("name", 40, "点名"), kvt::realField("X", "X(m)"),
                             kvt::realField("mx", "mx(mm)"), kvt::integerField("lineColor"),
                             kvt::integerField("c2", "连线颜色"), kvt::integerField("n", "测回")});
  t.appendStoredRow({std::string("GPS01"), 3512001.23456789012, 0.600000000000156,
                     std::int64_t{255}, std::int64_t{16711680}, std::int64_t{12}});
  t.appendStoredRow({std::string("很长的点名用来检查列宽是否够用"), -3512001.5, 1.25,
                     std::int64_t{0}, kvt::Value(), std::int64_t{3}});
  return t;
}

// A module window whose tables give X three decimals.
class DecimalsForm : public TVeyerForm {
 public:
  // The form has no main window. It exists only so that a grid inside it can ask it for column
  // decimals.
  DecimalsForm() : TVeyerForm(nullptr) {}
  int moduleKind() const override { return 3; }
  void initialForm(const QString&) override {}
  std::function<std::optional<int>(const std::string&)> columnDecimals(
      const kvt::Table&) const override {
    // Returns 3 decimals for X and nullopt for every other field, which leaves that field's
    // formatting to the grid.
    return [](const std::string& f) { return f == "X" ? std::optional<int>(3) : std::nullopt; };
  }
};

// Is every cell of the column shown whole (its text and margins within the column)?
void expectWhole(TDBGrid& g, int column) {
  // The margin counts the style's focus-frame horizontal margin plus one pixel, on each side. The
  // header title is measured with the header's font and each cell with the grid's font. A column
  // passes only if it is wider than its title and every cell in it.
  const QFontMetrics fm(g.font());
  const int margins = 2 * (g.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &g) + 1);
  const QString title = g.model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
  EXPECT_GE(g.columnWidth(column),
            QFontMetrics(g.horizontalHeader()->font()).horizontalAdvance(title) + margins)
      << title.toStdString();
  for (int r = 0; r < g.model()->rowCount(); ++r) {
    const QString text = g.model()->index(r, column).data(Qt::DisplayRole).toString();
    EXPECT_GE(g.columnWidth(column), fm.horizontalAdvance(text) + margins) << text.toStdString();
  }
}

TEST(TableGrid, NumbersAtTheirColumnsDecimalsColoursAsSwatchesColumnsFitted) {
  kvt::Table t = surveyTable();
  DecimalsForm form;
  // The grid is a child of the form.
  auto* g = new TDBGrid(&form);
  g->setTable(&t);
  // Showing the form at a real size, and waiting until it is exposed, lets the columns be fitted
  // against real fonts before the checks.
  form.resize(1280, 800);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QApplication::processEvents();
  TTableModel* m = g->tableModel();
  auto shown = [&](int r, int c) { return m->index(r, c).data(Qt::DisplayRole).toString(); };
  // X at the window's 3 decimals; mx without decimals: its own digits without the noise.
  const std::vector<std::tuple<int, int, QString>> cases = {{0, 1, QStringLiteral("3512001.235")},
                                                            {1, 1, QStringLiteral("-3512001.500")},
                                                            {0, 2, QStringLiteral("0.6")},
                                                            {1, 2, QStringLiteral("1.25")},
                                                            {0, 5, QStringLiteral("12")},
                                                            {0, 3, QString()},
                                                            {0, 4, QString()}};
  // X gets 3 decimals, so 3512001.23456789012 shows as "3512001.235" and -3512001.5 as
  // "-3512001.500". mx has no decimals set and drops the trailing noise: 0.600000000000156 shows
  // as "0.6". The colour columns show no text.
  for (const auto& [r, c, want] : cases) EXPECT_EQ(shown(r, c), want) << r << "," << c;
  // Editing starts from the stored value.
  EXPECT_EQ(m->index(0, 1).data(Qt::EditRole).toString(), QStringLiteral("3512001.23456789"));
  EXPECT_EQ(m->index(0, 3).data(Qt::EditRole).toString(), QStringLiteral("255"));
  // Colours (0x00BBGGRR) as swatches: 255 red, 16711680 blue; an empty colour shows nothing.
  EXPECT_EQ(m->index(0, 3).data(Qt::DecorationRole).value<QColor>(), QColor(255, 0, 0));
  EXPECT_EQ(m->index(0, 4).data(Qt::DecorationRole).value<QColor>(), QColor(0, 0, 255));
  EXPECT_FALSE(m->index(1, 4).data(Qt::DecorationRole).isValid());
  EXPECT_TRUE(m->index(0, 4).data(Qt::ToolTipRole).toString().contains(QStringLiteral("16711680")));
  // n is an integer field, yet it is not treated as a colour column.
  EXPECT_FALSE(m->isColourColumn(5));
  for (int c = 0; c < m->columnCount(); ++c) expectWhole(*g, c);

  // Rows added later widen the columns again.
  t.append();
  t.setText("name", "第三个点名比前面两个都要长得多得多得多");
  t.setText("X", "43512001.1");
  t.post();
  QApplication::processEvents();
  EXPECT_EQ(shown(2, 1), QStringLiteral("43512001.100"));
  for (int c = 0; c < m->columnCount(); ++c) expectWhole(*g, c);
  // Decimals given to the grid itself win over the window's.
  g->setColumnDecimals(
      [](const std::string& f) { return f == "mx" ? std::optional<int>(1) : std::nullopt; });
  EXPECT_EQ(shown(0, 2), QStringLiteral("0.6"));
  EXPECT_EQ(shown(1, 2), QStringLiteral("1.2"));
  EXPECT_EQ(shown(0, 1), QStringLiteral("3512001.23456789"));
  // A table filled anew (a reset) is fitted again too.
  t.setSort("name DESC");
  QApplication::processEvents();
  for (int c = 0; c < m->columnCount(); ++c) expectWhole(*g, c);
  // A column the window sizes itself keeps its width from then on.
  g->setColumnWidth(0, 30);
  t.append();
  t.setText("name", "再加一个很长很长很长很长很长的点名");
  t.post();
  QApplication::processEvents();
  EXPECT_EQ(g->columnWidth(0), 30);
  g->fitColumns();
  expectWhole(*g, 0);
}

TEST(TableGrid, ModelFollowsTheTableAndRefusesBadValues) {
  kvt::Table t = pointTable();
  TTableModel m(&t);
  EXPECT_EQ(m.rowCount(), 2);
  EXPECT_EQ(m.columnCount(), 4);
  // The header shows the field's title rather than its name.
  EXPECT_EQ(m.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("点名"));
  EXPECT_EQ(m.data(m.index(0, 1), Qt::DisplayRole).toString(), QStringLiteral("3001.25"));

  int inserted = 0;
  // One append followed by post must produce exactly one rowsInserted.
  QObject::connect(&m, &QAbstractItemModel::rowsInserted, [&] { ++inserted; });
  t.append();
  t.setText("name", "P3");
  t.post();
  EXPECT_EQ(inserted, 1);
  EXPECT_EQ(m.rowCount(), 3);

  QString refused;
  QObject::connect(&m, &TTableModel::editRefused, [&](const QString& w) { refused = w; });
  // A value that isn't a number is refused. editRefused carries a non-empty reason and the stored
  // cell keeps its old text.
  EXPECT_FALSE(m.setData(m.index(0, 1), QStringLiteral("abc"), Qt::EditRole));
  EXPECT_FALSE(refused.isEmpty());
  EXPECT_EQ(t.cellText(0, 1), "3001.25");
  EXPECT_TRUE(m.setData(m.index(0, 1), QStringLiteral("1.5"), Qt::EditRole));
  EXPECT_EQ(t.cell(0, 1), kvt::Value(1.5));

  // Hiding field 0 removes a column, and fieldOfColumn maps view column 0 to table field 1.
  t.setFieldVisible(0, false);
  EXPECT_EQ(m.columnCount(), 3);
  EXPECT_EQ(m.fieldOfColumn(0), 1);
  t.emptyTable();
  EXPECT_EQ(m.rowCount(), 0);
}

TEST(TableGrid, BooleansShowInChineseAndKeepTheirStoredText) {
  kvt::Table t("H", {kvt::stringField("name", 20), kvt::boolField("known")});
  t.appendStoredRow({std::string("BM1"), true});
  t.appendStoredRow({std::string("N1"), false});
  t.appendStoredRow({std::string("N2"), kvt::Value()});
  TTableModel m(&t);
  // True, false and an empty value show as "是", "否" and nothing. The edit text is "True", and
  // setData accepts that same text back.
  EXPECT_EQ(m.data(m.index(0, 1), Qt::DisplayRole).toString(), QStringLiteral("是"));
  EXPECT_EQ(m.data(m.index(1, 1), Qt::DisplayRole).toString(), QStringLiteral("否"));
  EXPECT_EQ(m.data(m.index(2, 1), Qt::DisplayRole).toString(), QString());
  EXPECT_EQ(m.data(m.index(0, 1), Qt::EditRole).toString(), QStringLiteral("True"));
  EXPECT_TRUE(m.setData(m.index(1, 1), QStringLiteral("True"), Qt::EditRole));
  EXPECT_EQ(t.cell(1, 1), kvt::Value(true));
}

TEST(TableGrid, NavigatorMovesTheCurrentRow) {
  kvt::Table t = pointTable();
  TRecordNavigator nav;
  nav.setTable(&t);
  t.first();
  EXPECT_EQ(t.recNo(), 0);
  // The navigator has eight buttons, taken in the order findChildren returns them. The code below
  // uses 0 as first, 2 as next, 4 as append and 7 as cancel.
  auto buttons = nav.findChildren<QToolButton*>();
  ASSERT_EQ(buttons.size(), 8);
  EXPECT_FALSE(buttons[0]->isEnabled());  // already at the first row
  buttons[2]->click();                    // next
  EXPECT_EQ(t.recNo(), 1);
  buttons[4]->click();  // append
  EXPECT_EQ(t.state(), kvt::Table::State::Insert);
  EXPECT_TRUE(buttons[7]->isEnabled());
  // Cancelling the insert discards the new row, so the count stays at 2.
  buttons[7]->click();  // cancel
  EXPECT_EQ(t.rowCount(), 2);
}

TEST(TableGrid, GridAndNavigatorLetGoOfATableDestroyedBeforeThem) {
  // A window's member tables die before its child grids.
  auto t = std::make_unique<kvt::Table>(pointTable());
  auto grid = std::make_unique<TDBGrid>();
  TRecordNavigator nav;
  grid->setTable(t.get());
  nav.setTable(t.get());
  kvt::Table other = pointTable();
  TTableModel follows(&other);
  // Destroying the table first makes the grid and the navigator drop their pointers, and the
  // grid's model then reports no rows.
  t.reset();
  EXPECT_EQ(grid->table(), nullptr);
  EXPECT_EQ(grid->model()->rowCount(), 0);
  EXPECT_EQ(nav.table(), nullptr);
  nav.setTable(nullptr);
  grid.reset();
  // A table that lives on keeps its listeners.
  other.appendStoredRow({std::string("P3")});
  EXPECT_EQ(follows.rowCount(), 3);
}

class GridShellTest : public ShellTest {
 protected:
  // The grid is owned by the main window. The table is a fixture member, filled before SetUp runs.
  // It is made the current grid with both flags true.
  void SetUp() override {
    ShellTest::SetUp();
    grid = new TDBGrid(main.get());
    grid->setTable(&table);
    main->setCurrentDBGrid(grid, true, true);
  }
  void select(int row, int col) { grid->setCurrentIndex(grid->model()->index(row, col)); }

  kvt::Table table = pointTable();
  TDBGrid* grid = nullptr;
};

TEST_F(GridShellTest, CopyAndPasteCoordinatesWithNameXYH) {
  EXPECT_FALSE(main->navigator()->parentWidget()->isHidden());
  EXPECT_EQ(main->navigator()->table(), &table);
  // Copy takes X and Y of the current row, tab-separated, and leaves H out.
  select(0, 1);
  main->command(QStringLiteral("复制坐标"))->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("3001.25\t502.5"));

  // Only the first line is used. Its first two values go to X and Y, and the third value and the
  // second line are dropped.
  QApplication::clipboard()->setText(QStringLiteral("100.5\t200.25\t9\nignored"));
  select(1, 1);
  main->command(QStringLiteral("粘贴坐标"))->trigger();
  EXPECT_EQ(table.cell(1, "X"), kvt::Value(100.5));
  EXPECT_EQ(table.cell(1, "Y"), kvt::Value(200.25));
  EXPECT_EQ(table.cell(1, "H"), kvt::Value(13.1));  // H is never taken

  // A text that does not fit a field is ignored; the others are still set.
  QApplication::clipboard()->setText(QStringLiteral("x1,7"));
  main->command(QStringLiteral("粘贴坐标"))->trigger();
  EXPECT_EQ(table.cell(1, "X"), kvt::Value(100.5));
  EXPECT_EQ(table.cell(1, "Y"), kvt::Value(7.0));

  // With both flags false the navigator is disabled and unbound, and the paste below finds no
  // current grid.
  main->setCurrentDBGrid(grid, false, false);
  EXPECT_FALSE(main->navigator()->isEnabled());
  EXPECT_EQ(main->navigator()->table(), nullptr);
  QApplication::clipboard()->setText(QStringLiteral("1,2"));
  main->command(QStringLiteral("粘贴坐标"))->trigger();  // no current grid: nothing happens
  EXPECT_EQ(table.cell(1, "Y"), kvt::Value(7.0));
}

TEST_F(GridShellTest, ClipboardSeparatorAndPointExtractionCommands) {
  QApplication::clipboard()->setText(QStringLiteral("a\tb\n1\t2"));
  main->command(QStringLiteral("剪贴板中制表符替换为逗号"))->trigger();
  // Both conversions end the text with a newline.
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("a,b\n1,2\n"));
  main->command(QStringLiteral("剪贴板中逗号替换为制表符"))->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("a\tb\n1\t2\n"));

  const struct {
    Qt::KeyboardModifiers mods;
    const char* in;
    const char* out;
  } cases[] = {{Qt::NoModifier, "1 A 100.5", "A,100.5\n"},
               {Qt::ShiftModifier, "1 A 10 20 30", "A,10,20\n"},
               {Qt::ControlModifier, "1 A 10 20 30", "A,10,20,30\n"},
               {Qt::AltModifier, "A 100.5", "A,100.5\n"}};
  for (const auto& c : cases) {
    QApplication::clipboard()->setText(QString::fromUtf8(c.in));
    main->extractPointsCmd(c.mods);
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8(c.out)) << c.in;
  }
}

TEST_F(GridShellTest, TableThatCannotBeLoadedStaysAsItWas) {
  // The loader hook fails and writes its reason. The table keeps its 2 rows and 4 fields, and the
  // pane shows both the reason and the path.
  main->hooks().tableLoader = [](const QString&, kvt::Table&, QString* why) {
    *why = QStringLiteral("第3行: 不是表格文件");
    return false;
  };
  main->tableOpenCmd(QStringLiteral("/no/such.xml"));
  EXPECT_EQ(table.rowCount(), 2);
  EXPECT_EQ(table.fieldCount(), 4);
  EXPECT_TRUE(paneText().contains(QStringLiteral("第3行: 不是表格文件")));
  EXPECT_TRUE(paneText().contains(QStringLiteral("/no/such.xml")));

  // A loader that succeeds replaces both the fields and the rows, and the grid's model follows
  // with 1 column.
  main->hooks().tableLoader = [](const QString&, kvt::Table& into, QString*) {
    into.setFields({kvt::stringField("name", 10)});
    into.appendStoredRow({std::string("Q")});
    return true;
  };
  main->tableOpenCmd(QStringLiteral("ok.xml"));
  EXPECT_EQ(table.rowCount(), 1);
  EXPECT_EQ(grid->model()->columnCount(), 1);

  // Recreating clears the rows but keeps the single field.
  main->tableRecreateCmd();
  EXPECT_EQ(table.rowCount(), 0);
  EXPECT_EQ(table.fieldCount(), 1);
}

TEST_F(GridShellTest, TableFilesRoundTripAndBadFilesChangeNothing) {
  const QString file = dir.filePath(QStringLiteral("points.xml"));
  // The table is saved, then X is changed in memory. Reopening the file brings back 3001.25.
  main->tableSaveCmd(file);
  ASSERT_TRUE(QFile::exists(file)) << paneText().toStdString();
  table.setCell(0, 1, 1.0);
  main->tableOpenCmd(file);
  EXPECT_EQ(table.cell(0, "X"), kvt::Value(3001.25));
  EXPECT_EQ(table.rowCount(), 2);

  const QString bad = writeFile(QStringLiteral("bad.xml"), "<?xml version=\"1.0\"?><notadataset>");
  table.setCell(0, 1, 2.0);
  // A file that isn't a dataset leaves the in-memory change, X = 2.0, in place. The pane names the
  // file.
  main->tableOpenCmd(bad);
  EXPECT_EQ(table.cell(0, "X"), kvt::Value(2.0));
  EXPECT_EQ(table.rowCount(), 2);
  EXPECT_TRUE(paneText().contains(bad));
}

TEST_F(GridShellTest, AFileThatIsNotATableIsExplainedInChinese) {
  // A levelling text chosen by mistake, and an empty file.
  for (const char* text : {"A,B,1.0234,1.2,4\n", ""}) {
    main->runInfo()->clear();
    const QString file = writeFile(QStringLiteral("loop.in1"), text);
    main->tableOpenCmd(file);
    EXPECT_EQ(table.rowCount(), 2);
    const QString shown = paneText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("不能读取表格文件 ") + file +
                                 QStringLiteral("：这个文件不是表格文件，或者已经损坏")))
        << shown.toStdString();
    // The parser's English words only in brackets at the end.
    const qsizetype open = shown.indexOf(QStringLiteral("（"));
    ASSERT_GT(open, 0) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("）"))) << shown.toStdString();
    bool latinBefore = false;
    // The scan starts at "：", which skips the file path, since a path may hold Latin letters. It
    // ends at "（", and finds no ASCII letter in between.
    for (QChar c : shown.left(open).mid(shown.indexOf(QStringLiteral("："))))
      latinBefore = latinBefore || (c.isLetter() && c.unicode() < 0x80);
    EXPECT_FALSE(latinBefore) << shown.toStdString();
  }
}

TEST_F(GridShellTest, ModuleWindowsLoadTableFilesAndMayDeleteThem) {
  auto* form = main->openItems(kindTools, QString());
  ASSERT_NE(form, nullptr);
  const QString file = dir.filePath(QStringLiteral("part.xml"));
  main->tableSaveCmd(file);
  kvt::Table other("other", {kvt::stringField("name", 5)});
  QString why;
  // Passing true deletes the file after it has been read. The two saved rows replace what the
  // other table had.
  EXPECT_TRUE(form->loadADOFile(other, file, true, &why)) << why.toStdString();
  EXPECT_EQ(other.rowCount(), 2);
  EXPECT_FALSE(QFile::exists(file));

  const QString bad = writeFile(QStringLiteral("bad.xml"), "not xml");
  // The file is deleted even when loading fails. why is filled in and the table keeps its rows.
  EXPECT_FALSE(form->loadADOFile(other, bad, true, &why));
  EXPECT_FALSE(why.isEmpty());
  EXPECT_EQ(other.rowCount(), 2);
  EXPECT_FALSE(QFile::exists(bad));  // removed also when loading failed
}

TEST_F(ShellTest, ToolsWindowCalculatorAndExtraction) {
  auto* tools = qobject_cast<Ttoolform*>(main->openItems(kindTools, QString()));
  ASSERT_NE(tools, nullptr);
  EXPECT_EQ(tools->windowTitle(), QStringLiteral("文件-"));
  QStringList pages;
  for (int i = 0; i < tools->pages()->count(); ++i) pages << tools->pages()->tabText(i);
  EXPECT_EQ(pages,
            (QStringList{QStringLiteral("数据分隔"), QStringLiteral("文本"), QStringLiteral("图表"),
                         QStringLiteral("提取坐标"), QStringLiteral("计算")}));

  // Selects all the text first, so the typed keys replace what the box held instead of adding to
  // it.
  auto type = [&](CalcField f, const char* text) {
    QLineEdit* e = tools->calcBox(f);
    e->selectAll();
    QTest::keyClicks(e, QString::fromUtf8(text));
  };
  type(calcDist, "100");
  type(calcAzim, "90");
  // Distance 100 at azimuth 90 gives dx = 100·cos 90° = 0 and dy = 100·sin 90° = 100. Added to the
  // starting point they give X2 = 0 and Y2 = 100, each to 4 decimals.
  EXPECT_EQ(tools->calcBox(calcDX)->text(), QStringLiteral("0.0000"));
  EXPECT_EQ(tools->calcBox(calcDY)->text(), QStringLiteral("100.0000"));
  EXPECT_EQ(tools->calcBox(calcX2)->text(), QStringLiteral("0.0000"));
  EXPECT_EQ(tools->calcBox(calcY2)->text(), QStringLiteral("100.0000"));
  EXPECT_EQ(tools->calcBox(calcAzim)->text(), QStringLiteral("90"));  // the typed box is left alone
  // With the increments held, typing X1 = 5 gives X2 = 5 + 0 = 5.0000.
  tools->fixedIncrements()->setChecked(true);
  type(calcX1, "5");
  EXPECT_EQ(tools->calcBox(calcX2)->text(), QStringLiteral("5.0000"));

  // Extraction: names looked up ignoring case, missing ones reported in the pane.
  tools->sourceList()->setPlainText(QStringLiteral("点名,X,Y,\nA,1,2\nB,3,4"));
  tools->nameList()->setPlainText(QStringLiteral("b\nC\n"));
  tools->coordsOnly()->setChecked(true);
  tools->extractCoordinates();
  EXPECT_EQ(tools->nameList()->toPlainText(), QStringLiteral("3,4\n"));
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("3,4\n"));
  EXPECT_TRUE(paneText().contains(QStringLiteral("有1个点没有拉取到坐标:C")));

  // Separator change from blanks to commas: runs of blanks count as one.
  QApplication::clipboard()->setText(QStringLiteral("A  1 2"));
  // With blanks as the old separator, the two spaces in "A  1 2" count as one, giving "A,1,2".
  tools->oldSeparator()->setCurrentText(QStringLiteral("空格"));
  tools->newSeparator()->setCurrentText(QStringLiteral(","));
  tools->changeSeparator();
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("A,1,2\n"));
}

TEST_F(ShellTest, ToolsWindowChartFollowsTheSeriesBoxes) {
  auto* tools = qobject_cast<Ttoolform*>(main->openItems(kindTools, QString()));
  ASSERT_NE(tools, nullptr);
  // The first line names each field with ":F". The lines after it hold the values, tab-separated.
  tools->loadChartText({QStringLiteral("里程:F,沉降:F,速率:F"), QStringLiteral("0\t-1\t0.5"),
                        QStringLiteral("10\t-2\t0.25")});
  // Given a title, an axis text, an x field and one y field, series 0 gets two points, the second
  // with y = -2. Series 1 stays empty until a second y field is given.
  tools->setChartBoxes(QStringLiteral("沉降曲线"), QStringLiteral("里程(m)"),
                       QStringLiteral("里程"), QStringLiteral("沉降"));
  tools->showChart();
  ASSERT_EQ(tools->chart()->series(0).points.size(), 2u);
  EXPECT_EQ(tools->chart()->series(0).points[1].y, -2);
  EXPECT_TRUE(tools->chart()->series(1).points.empty());
  tools->setChartBoxes(QStringLiteral("沉降曲线"), QString(), QStringLiteral("里程"),
                       QStringLiteral("沉降"), QStringLiteral("速率"));
  tools->showChart();
  EXPECT_EQ(tools->chart()->series(1).points.size(), 2u);
  // Grabbing the chart must render a non-null image.
  const QImage img = tools->chart()->grab().toImage();
  EXPECT_FALSE(img.isNull());
}

TEST_F(ShellTest, ToolsWindowTextIsSavedAndUnsavedTextAsksOnClose) {
  const QString path = writeFile(QStringLiteral("note.txt"), "one\n");
  // Opening a .txt file opens it in a tools window, which becomes the active form.
  main->openItemPrj(path);
  auto* tools = qobject_cast<Ttoolform*>(main->activeForm());
  ASSERT_NE(tools, nullptr);
  // The QPointer turns null once the window is deleted, which shows whether a close really
  // destroyed it.
  QPointer<Ttoolform> alive(tools);
  tools->textEdit()->appendPlainText(QStringLiteral("二"));
  EXPECT_FALSE(tools->contentSaved);
  // The answers are taken in order by the window's question. Cancel keeps the window open. Yes
  // saves the text and closes it.
  answers = {TMainForm::answerCancel};
  EXPECT_FALSE(tools->close());
  ASSERT_TRUE(alive);
  answers = {TMainForm::answerYes};
  EXPECT_TRUE(tools->close());
  // The window is checked as gone only after settle().
  settle();
  EXPECT_FALSE(alive);
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(f.readAll()), QStringLiteral("one\n二\n"));

  // Save as forces ".txt".
  auto* t2 = qobject_cast<Ttoolform*>(main->openItems(kindTools, QString()));
  t2->textEdit()->setPlainText(QStringLiteral("x"));
  // dialogFile is used as the path chosen in the save dialog. Its ".dat" is replaced by ".txt",
  // and savingName follows the new name.
  dialogFile = dir.filePath(QStringLiteral("out.dat"));
  t2->saveContentAs();
  EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("out.txt"))));
  EXPECT_EQ(t2->savingName, dir.filePath(QStringLiteral("out.txt")));
}

TEST(NetResultFile, LayoutIsCountNamesCoordinatesScaledMatrixAndEndMark) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("net.dat"));
  const std::vector<std::vector<double>> q = {
      {1, 0.5, 0, 0}, {0.5, 2, 0, 0}, {0, 0, 3, 0}, {0, 0, 0, 4}};
  ASSERT_TRUE(TnetAdjustForm::saveNetData(
      file, {QStringLiteral("A1"), QStringLiteral("一个很长的点名超过二十四个字节了")}, 2.0, q,
      {{10, 20}, {30, 40}}));
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray b = f.readAll();
  // 218 bytes in all. A 4-byte count; two 25-byte names, each a length byte plus up to 24 bytes;
  // two points of two doubles, 32 bytes; a 4×4 matrix of doubles, 128 bytes; a 4-byte end mark.
  ASSERT_EQ(b.size(), 4 + 2 * 25 + 2 * 16 + 16 * 8 + 4);
  auto i32 = [&](int at) {
    std::int32_t v;
    std::memcpy(&v, b.constData() + at, 4);
    return v;
  };
  auto f64 = [&](int at) {
    double v;
    std::memcpy(&v, b.constData() + at, 8);
    return v;
  };
  EXPECT_EQ(i32(0), 2);
  EXPECT_EQ(b[4], 2);
  EXPECT_EQ(b.mid(5, 2), QByteArray("A1"));
  // The second name starts at offset 4 + 25 = 29. It is cut to at most 24 bytes and only at whole
  // three-byte characters, so its length is a multiple of 3.
  const int len = static_cast<unsigned char>(b[29]);
  EXPECT_LE(len, 24);
  EXPECT_EQ(len % 3, 0);  // whole three-byte characters only
  // The coordinates start after the count and the names, at 4 + 50 = 54. The matrix follows them
  // at 54 + 32 = 86.
  EXPECT_EQ(f64(54), 10);
  EXPECT_EQ(f64(62), 20);
  // Each entry is scaled by the factor 2.0. The last one, q[3][3] = 4, sits at 86 + 15·8 and reads
  // 8.
  EXPECT_EQ(f64(86), 2.0);  // q[0][0] × 2
  EXPECT_EQ(f64(94), 1.0);  // q[0][1] × 2
  EXPECT_EQ(f64(86 + 15 * 8), 8.0);
  EXPECT_EQ(i32(b.size() - 4), 0);
  // One name does not match a 4×4 matrix, and the call returns false.
  EXPECT_FALSE(TnetAdjustForm::saveNetData(file, {QStringLiteral("A")}, 1, q, {{0, 0}}));
}
