// The plane window's re-survey page offscreen: earlier coordinates loaded from the clipboard by
// the field list (a second load updates, it adds no rows), the adjusted points copied as the
// new survey, cleaning, odd/even points and the chart; "拟稳点" ticked with the mouse; the
// observation check of the ticked stations with the limits of the chosen kind.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <map>

#include "foundations/numtext.h"
#include "plane/ui/plane_form.h"
#include "plane_window_fixture.h"
#include "shell/module_kinds.h"
#include "shell/ui/chart_view.h"
#include "shell/ui/main_form.h"
#include "shell/ui/table_grid.h"
#include "shell/ui/tool_form.h"

using kvt::plane::Tpmainform;
using kvt::shell::TMainForm;

namespace {

class PlaneResurveyTest : public kvt::plane::test::PlaneWindowTest {
 protected:
  // A window with the example network adjusted, showing the re-survey page.
  Tpmainform* adjusted() {
    main->openItems(kvt::shell::kindPlane, {});
    auto* f = qobject_cast<Tpmainform*>(main->activeForm());
    if (!f) return nullptr;
    f->netEdit()->setPlainText(kvt::plane::planeExampleNet().join(QLatin1Char('\n')));
    f->commandTable().find(QStringLiteral("proc.adjust"))->handler();
    for (int i = 0; i < f->pages()->count(); ++i)
      if (f->pages()->tabText(i) == QStringLiteral("复测比较")) f->pages()->setCurrentIndex(i);
    QApplication::processEvents();
    return f;
  }
  static void click(Tpmainform* f, const char* id) {
    auto* b = f->findChild<QPushButton*>(QString::fromLatin1(id));
    ASSERT_NE(b, nullptr) << id;
    ASSERT_TRUE(b->isEnabled()) << id;
    b->click();
    QApplication::processEvents();
  }
  QString pane() const { return main->runInfo()->toPlainText(); }
  // name → (X, Y) of the adjusted point table.
  static std::map<std::string, std::pair<double, double>> adjustedPoints(Tpmainform* f) {
    std::map<std::string, std::pair<double, double>> out;
    const kvt::Table& p = f->dm().point;
    for (int r = 0; r < p.storedRowCount(); ++r)
      out[kvt::valueToText(p.storedValue(r, p.fieldIndex("name")))] = {
          std::get<double>(p.storedValue(r, p.fieldIndex("X"))),
          std::get<double>(p.storedValue(r, p.fieldIndex("Y")))};
    return out;
  }
  static double cell(const kvt::Table& t, const std::string& name, const char* field) {
    const int r = t.find("name", kvt::Value{name});
    if (r < 0) return NAN;
    const kvt::Value& v = t.cell(r, field);
    return std::holds_alternative<double>(v) ? std::get<double>(v) : NAN;
  }
};

TEST_F(PlaneResurveyTest, LoadCopyCompareCleanShowAndChart) {
  Tpmainform* f = adjusted();
  ASSERT_NE(f, nullptr);
  const auto points = adjustedPoints(f);
  ASSERT_EQ(points.size(), 7u);
  // The earlier survey: every point 2 mm south and 3 mm west of the adjusted one, with a
  // sequence number before the name and tabs between the fields, as a spreadsheet copies.
  QString earlier;
  int seq = 0;
  for (const auto& [name, xy] : points)
    earlier += QString::number(++seq) + QLatin1Char('\t') + QString::fromStdString(name) +
               QLatin1Char('\t') + QString::fromStdString(kvt::fmtNum(14, 4, xy.first - 0.002)) +
               QLatin1Char('\t') + QString::fromStdString(kvt::fmtNum(14, 4, xy.second - 0.003)) +
               QLatin1Char('\n');
  QApplication::clipboard()->setText(earlier);
  f->freeFieldsBox()->setText(QStringLiteral(",name,xd,yd"));
  ASSERT_TRUE(f->freeOverwriteBox()->isChecked());
  click(f, "plane.loadFree");
  kvt::Table& t = f->dm().free;
  EXPECT_EQ(t.storedRowCount(), 7);
  // A second load of the same points updates their rows.
  click(f, "plane.loadFree");
  EXPECT_EQ(t.storedRowCount(), 7);
  EXPECT_EQ(f->freeGrid()->model()->rowCount(), 7);
  EXPECT_TRUE(pane().contains(QStringLiteral("载入坐标：新增0点，更新7点")))
      << pane().toStdString();
  // The adjusted points as the new survey: the field list names xf, yf.
  f->freeFieldsBox()->setText(QStringLiteral("name,xf,yf"));
  click(f, "plane.copyToFree");
  EXPECT_EQ(t.storedRowCount(), 7);
  for (const auto& [name, xy] : points) {
    EXPECT_NEAR(cell(t, name, "xf"), xy.first, 1e-4) << name;
    EXPECT_NEAR(cell(t, name, "xd"), xy.first - 0.002, 1e-4) << name;
  }
  // The direct comparison: new − earlier.
  click(f, "plane.compareStable");
  for (const auto& [name, xy] : points) {
    EXPECT_NEAR(cell(t, name, "dx"), 2.0, 0.011) << name;
    EXPECT_NEAR(cell(t, name, "dy"), 3.0, 0.011) << name;
  }

  // A name without coordinates, and one with only earlier coordinates.
  QApplication::clipboard()->setText(QStringLiteral("Z9\nZ8 100 200\n"));
  f->freeFieldsBox()->setText(QStringLiteral("name,xd,yd"));
  click(f, "plane.loadFree");
  EXPECT_EQ(t.storedRowCount(), 9);
  f->onlyInvalidBox()->setChecked(true);
  click(f, "plane.cleanFree");
  EXPECT_EQ(t.storedRowCount(), 8);
  EXPECT_GE(t.find("name", kvt::Value{std::string("Z8")}), 0);
  f->onlyInvalidBox()->setChecked(false);
  click(f, "plane.cleanFree");
  EXPECT_EQ(t.storedRowCount(), 7);
  EXPECT_LT(t.find("name", kvt::Value{std::string("Z8")}), 0);

  // Odd and even names: K1, K3, 导1, 导3 and K2, K4, 导2.
  f->showPointsBox()->setCurrentIndex(1);
  QApplication::processEvents();
  EXPECT_EQ(f->freeGrid()->model()->rowCount(), 4);
  f->showPointsBox()->setCurrentIndex(2);
  QApplication::processEvents();
  EXPECT_EQ(f->freeGrid()->model()->rowCount(), 3);

  // The chart of the even points in a new tools window: dx and dy against the earlier Y (the
  // example runs east-west).
  click(f, "plane.freeChart");
  auto* tools = qobject_cast<kvt::shell::Ttoolform*>(main->activeForm());
  ASSERT_NE(tools, nullptr);
  const auto& s1 = tools->chart()->series(0);
  const auto& s2 = tools->chart()->series(1);
  ASSERT_EQ(s1.points.size(), 3u);
  ASSERT_EQ(s2.points.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(s1.points[i].y, 2.0, 0.011);
    EXPECT_NEAR(s2.points[i].y, 3.0, 0.011);
    EXPECT_GT(s1.points[i].x, 4000.0);  // an earlier Y, not a row number
  }
  f->showPointsBox()->setCurrentIndex(0);
  QApplication::processEvents();
  EXPECT_EQ(f->freeGrid()->model()->rowCount(), 7);

  // Loading without overwriting adds the rows again.
  QApplication::clipboard()->setText(earlier);
  f->freeFieldsBox()->setText(QStringLiteral(",name,xd,yd"));
  f->freeOverwriteBox()->setChecked(false);
  click(f, "plane.loadFree");
  EXPECT_EQ(t.storedRowCount(), 14);

  // A field list naming no column of the table loads nothing and says why.
  f->freeFieldsBox()->setText(QStringLiteral("name,east,north"));
  click(f, "plane.loadFree");
  EXPECT_EQ(t.storedRowCount(), 14);
  EXPECT_TRUE(pane().contains(QStringLiteral("“east”不是比较表的字段"))) << pane().toStdString();
}

// "拟稳点" is a check box: a click ticks it, a second click clears it; the stable-point fit
// then takes only the ticked points.
TEST_F(PlaneResurveyTest, StablePointTickedWithTheMouse) {
  Tpmainform* f = adjusted();
  ASSERT_NE(f, nullptr);
  f->freeFieldsBox()->setText(QStringLiteral("name,xd,yd"));
  click(f, "plane.copyToFree");
  kvt::Table& t = f->dm().free;
  ASSERT_EQ(t.storedRowCount(), 7);
  kvt::shell::TDBGrid* g = f->freeGrid();
  const int col = g->tableModel()->columnOfField(t.fieldIndex("pf"));
  ASSERT_GE(col, 0);
  const QModelIndex idx = g->model()->index(2, col);
  const QRect r = g->visualRect(idx);
  ASSERT_FALSE(r.isEmpty());
  auto pf = [&] {
    const kvt::Value& v = t.cell(2, "pf");
    return std::holds_alternative<bool>(v) && std::get<bool>(v);
  };
  EXPECT_FALSE(pf());
  QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, r.center());
  QApplication::processEvents();
  EXPECT_TRUE(pf());
  EXPECT_EQ(t.storedRowCount(), 7);
  QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, r.center());
  QApplication::processEvents();
  EXPECT_FALSE(pf());
  // The space bar on the current cell.
  g->setCurrentIndex(idx);
  QTest::keyClick(g, Qt::Key_Space);
  QApplication::processEvents();
  EXPECT_TRUE(pf());
  // Never a text editor on the flag.
  QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, r.center());
  QApplication::processEvents();
  EXPECT_EQ(g->findChild<QLineEdit*>(), nullptr);
}

// The observation check compares only the ticked stations, with the angle limit and distance
// factor the chosen kind sets for the grade.
TEST_F(PlaneResurveyTest, ObservationCheckOfTickedStations) {
  Tpmainform* f = adjusted();
  ASSERT_NE(f, nullptr);
  f->textToTable();
  f->computeApproxCoords();  // the known coordinates of the check
  click(f, "plane.stationList");
  QListWidget* list = f->checkStationList();
  ASSERT_EQ(list->count(), 5);                // K2, 导1, 导2, 导3, K3
  list->item(1)->setCheckState(Qt::Checked);  // 导1
  const QString station = list->item(1)->text();
  // "四等" with "GNSS复测GNSS": factor 2.82, angle limit 7.
  f->checkKindBox()->setCurrentIndex(1);
  EXPECT_DOUBLE_EQ(f->distanceFactorBox()->text().toDouble(), 2.82);
  EXPECT_DOUBLE_EQ(f->angleLimitBox()->text().toDouble(), 7.0);
  f->angleLimitBox()->setText(QStringLiteral("1.5"));  // typed limits are the ones used
  click(f, "plane.checkStations");
  const kvt::Table& da = f->dm().distAngle;
  ASSERT_GT(da.storedRowCount(), 0);
  for (int r = 0; r < da.storedRowCount(); ++r) {
    EXPECT_EQ(kvt::valueToText(da.storedValue(r, da.fieldIndex("测站"))), station.toStdString());
    const kvt::Value& lim = da.storedValue(r, da.fieldIndex("角度限差"));
    if (std::holds_alternative<double>(lim)) {
      EXPECT_DOUBLE_EQ(std::get<double>(lim), 1.5);
    }
  }
  // An angle difference beyond its row's limit is painted red, one within it is not.
  // 导2 given 5 cm off: its direction from 导1 disagrees, the orienting one (K2) does not.
  kvt::Table& approx = f->dm().approx;
  const int p2 = approx.find("name", kvt::Value{std::string("导2")});
  ASSERT_GE(p2, 0);
  approx.setCell(p2, approx.fieldIndex("Y"),
                 kvt::Value{std::get<double>(approx.cell(p2, "Y")) + 0.05});
  f->angleLimitBox()->setText(QStringLiteral("0.5"));
  click(f, "plane.checkStations");
  kvt::shell::TDBGrid* grid = nullptr;
  for (auto* g : f->findChildren<kvt::shell::TDBGrid*>())
    if (g->table() == &da) grid = g;
  ASSERT_NE(grid, nullptr);
  const int col = grid->tableModel()->columnOfField(da.fieldIndex("角度较差"));
  ASSERT_GE(col, 0);
  grid->scrollTo(grid->model()->index(0, col));
  grid->clearSelection();
  QApplication::processEvents();
  const QImage shot = grid->viewport()->grab().toImage();
  auto redIn = [&](int row) {
    const QRect r = grid->visualRect(grid->model()->index(row, col));
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) {
        const QColor c = shot.pixelColor(x, y);
        if (c.red() > 180 && c.green() < 90 && c.blue() < 90) return true;
      }
    return false;
  };
  int beyond = -1, within = -1;
  for (int r = 0; r < da.rowCount(); ++r) {
    const kvt::Value& v = da.cell(r, "角度较差");
    if (!std::holds_alternative<double>(v)) continue;
    (std::fabs(std::get<double>(v)) > 0.5 ? beyond : within) = r;
  }
  ASSERT_GE(beyond, 0);
  ASSERT_GE(within, 0);  // the orienting direction: no difference
  EXPECT_TRUE(redIn(beyond));
  EXPECT_FALSE(redIn(within));
}

}  // namespace

namespace {

// The page's settings come back in the next window.
TEST_F(PlaneResurveyTest, SettingsKeptForTheNextWindow) {
  Tpmainform* f = adjusted();
  ASSERT_NE(f, nullptr);
  f->freeFieldsBox()->setText(QStringLiteral(",name,xf,yf"));
  emit f->freeFieldsBox()->editingFinished();
  f->freeOverwriteBox()->setChecked(false);
  f->checkKindBox()->setCurrentIndex(2);  // "全站仪复测全站仪", "四等": 7
  f->angleLimitBox()->setText(QStringLiteral("6.5"));
  emit f->angleLimitBox()->editingFinished();
  main->openItems(kvt::shell::kindPlane, {});
  auto* g = qobject_cast<Tpmainform*>(main->activeForm());
  ASSERT_NE(g, nullptr);
  ASSERT_NE(g, f);
  EXPECT_EQ(g->freeFieldsBox()->text(), QStringLiteral(",name,xf,yf"));
  EXPECT_FALSE(g->freeOverwriteBox()->isChecked());
  EXPECT_EQ(g->checkKindBox()->currentIndex(), 2);
  EXPECT_EQ(g->angleLimitBox()->text(), QStringLiteral("6.5"));  // not the kind's default
  EXPECT_DOUBLE_EQ(g->distanceFactorBox()->text().toDouble(), 2.0);
}

}  // namespace

namespace {

// The grid menu's paste: its tick item sets whether rows of a key already in the table are
// updated; with it ticked a second paste adds no rows.
TEST_F(PlaneResurveyTest, GridMenuPasteTwiceWithOverwriteTicked) {
  Tpmainform* f = adjusted();
  ASSERT_NE(f, nullptr);
  kvt::shell::TDBGrid* g = f->freeGrid();
  main->setCurrentDBGrid(g, true, true);
  // Runs the menu item `text` of the grid's menu.
  auto choose = [&](const QString& text) {
    bool found = false;
    QTimer::singleShot(0, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (menu) {
        for (QAction* a : menu->actions())
          if (a->text() == text) {
            found = true;
            a->trigger();
          }
        menu->close();
      }
    });
    emit g->customContextMenuRequested(QPoint(5, 5));
    QApplication::processEvents();
    return found;
  };
  // The grid's columns: name, pf, xd, yd, ...
  QApplication::clipboard()->setText(QStringLiteral("P1\tFalse\t100\t200\nP2\tFalse\t110\t210\n"));
  ASSERT_TRUE(choose(QStringLiteral("导入时覆盖关键字相同的记录")));
  ASSERT_TRUE(choose(QStringLiteral("剪贴板中导入数据")));
  ASSERT_TRUE(choose(QStringLiteral("剪贴板中导入数据")));
  const kvt::Table& t = f->dm().free;
  EXPECT_EQ(t.storedRowCount(), 2);
  EXPECT_DOUBLE_EQ(cell(t, "P2", "yd"), 210.0);
  // A point hidden by "显示点" is found all the same: P2 is not added again.
  f->showPointsBox()->setCurrentIndex(1);
  QApplication::clipboard()->setText(QStringLiteral("P2\tFalse\t111\t211\n"));
  ASSERT_TRUE(choose(QStringLiteral("剪贴板中导入数据")));
  EXPECT_EQ(t.storedRowCount(), 2);
  EXPECT_EQ(f->freeGrid()->model()->rowCount(), 1);
  f->showPointsBox()->setCurrentIndex(0);
  EXPECT_DOUBLE_EQ(cell(t, "P2", "yd"), 211.0);
  QApplication::clipboard()->setText(QStringLiteral("P1\tFalse\t100\t200\nP2\tFalse\t110\t210\n"));
  // Unticked again: the paste adds the rows.
  ASSERT_TRUE(choose(QStringLiteral("导入时覆盖关键字相同的记录")));
  ASSERT_TRUE(choose(QStringLiteral("剪贴板中导入数据")));
  EXPECT_EQ(t.storedRowCount(), 4);
}

}  // namespace

namespace {

// A 7-digit northing is shown whole: the column widens to its value at the column's decimals.
TEST_F(PlaneResurveyTest, ColumnsWidenToSevenDigitNorthings) {
  Tpmainform* f = adjusted();
  ASSERT_NE(f, nullptr);
  kvt::shell::TDBGrid* g = f->freeGrid();
  const int col = g->tableModel()->columnOfField(f->dm().free.fieldIndex("xd"));
  QApplication::clipboard()->setText(QStringLiteral("CP1 3512001.23456 512001.2\n"));
  f->freeFieldsBox()->setText(QStringLiteral("name,xd,yd"));
  click(f, "plane.loadFree");
  QApplication::processEvents();
  const int needed = g->fontMetrics().horizontalAdvance(QStringLiteral("3512001.2346"));
  EXPECT_GT(g->columnWidth(col), needed);
}

}  // namespace
