// The plane window's settings of the closures, the adjustment, the reductions and the CPIII
// check offscreen: each control reaches the option its computation reads and changes that
// computation's result; the settings come back in the next window; the manual route builder
// of the closure page and the name table file of the renaming.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTemporaryDir>
#include <cmath>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "../plane/plane_sim.h"
#include "plane/ui/plane_form.h"
#include "plane_window_fixture.h"
#include "shell/ui/command_table.h"
#include "shell/module_kinds.h"
#include "shell/ui/main_form.h"
#include "shell/ui/table_grid.h"

using namespace kvt;
using kvt::plane::Tpmainform;
using kvt::shell::TMainForm;

namespace {

QString joined(const std::vector<std::string>& lines) {
  QStringList l;
  for (const auto& s : lines) l << QString::fromStdString(s);
  return l.join(QLatin1Char('\n'));
}

// A quadrilateral A-B-C-D with A and B known, every station observing its two neighbours by
// direction and distance, and the direction C->D turned by 10": a loop with an angular closure.
QString loopNet() {
  kvt::test::simNet n;
  n.precision = "1.8,2,2";
  n.truth = {{"A", {1000.0, 1000.0}},
             {"B", {1000.0, 1500.0}},
             {"C", {1400.0, 1600.0}},
             {"D", {1450.0, 1050.0}}};
  n.known = {"A", "B"};
  const char* ring[] = {"A", "B", "C", "D"};
  for (int i = 0; i < 4; ++i) {
    const std::string prev = ring[(i + 3) % 4], next = ring[(i + 1) % 4];
    n.blocks.push_back({ring[i], {{prev}, {next}, {prev, 'S'}, {next, 'S'}}, 0.0});
  }
  std::vector<std::string> text = n.text();
  std::string station;
  for (auto& l : text) {
    if (l.find(',') == std::string::npos) {
      station = l;
      continue;
    }
    if (station == "C" && l.rfind("D,L,", 0) == 0)
      l = "D,L," +
          fmtNum(20, 9, rad2dms(dms2rad(txtToFloat(l.substr(4))) + 10.0 / kSecondsPerRadian));
  }
  return joined(text);
}

// P fixed only by its distances from the two known points A and B: the solver leaves it
// without coordinates (two circles, no third distance and no B line to choose).
const char* kTwoDistanceNet = "1,2,2\nA,1000,1000\nB,1000,1100\nA\nP,S,70.7107\nB\nP,S,70.7107";

class PlaneOptionsTest : public kvt::plane::test::PlaneWindowTest {
 protected:
  void SetUp() override {
    PlaneWindowTest::SetUp();
    if (HasFatalFailure()) return;
    main->hooks().fileDialogHook = [this](const QString& title, const QString&, const QString&,
                                          bool, int*) {
      dialogTitles << title;
      return dialogFile;
    };
  }
  // A new window (its settings as the last closed window stored them).
  Tpmainform* newWindow(const QString& net) {
    main->openItems(kvt::shell::kindPlane, {});
    auto* f = qobject_cast<Tpmainform*>(main->activeForm());
    if (!f) return nullptr;
    QApplication::processEvents();
    f->netEdit()->setPlainText(net);
    return f;
  }
  static QCheckBox* box(Tpmainform* f, const QString& caption) {
    for (QCheckBox* c : f->findChildren<QCheckBox*>())
      if (c->text() == caption) return c;
    ADD_FAILURE() << "no check box " << caption.toStdString();
    static QCheckBox none;
    return &none;
  }
  static void run(Tpmainform* f, const char* id) {
    const kvt::shell::TCommand* c = f->commandTable().find(QString::fromLatin1(id));
    ASSERT_NE(c, nullptr) << id;
    c->handler();
    QApplication::processEvents();
  }
  static QString listText(const QListWidget* l) {
    QStringList rows;
    for (int i = 0; i < l->count(); ++i) rows << l->item(i)->text();
    return rows.join(QLatin1Char('\n'));
  }

  QString dialogFile;
  QStringList dialogTitles;
};

// Each control in turn: a window with the defaults and one with the control changed run the
// same computation; the option its computation reads follows the control and the result
// changes as the setting says.
TEST_F(PlaneOptionsTest, EachSettingReachesItsComputation) {
  using Fn = std::function<void(Tpmainform*)>;
  using Read = std::function<QString(Tpmainform*)>;
  struct Case {
    const char* control;
    QString net;
    Fn prepare;   // both windows
    Fn change;    // the control changed
    Read option;  // the option as the computation got it ("" where it has none of its own)
    Read result;  // runs the computation and gives its result
    std::function<void(const QString& before, const QString& after)> check;
  };
  const QString example = kvt::plane::planeExampleNet().join(QLatin1Char('\n'));
  const Fn nothing = [](Tpmainform*) {};
  const Read noOption = [](Tpmainform*) { return QString(); };
  const Read closures = [this](Tpmainform* f) {
    run(f, "proc.loopClosure");
    return listText(f->closureList());
  };
  const Read adjusted = [this](Tpmainform* f) {
    run(f, "proc.adjust");
    return f->lastReport().join(QLatin1Char('\n'));
  };
  const auto settings = [](Tpmainform* f) -> const planeAdjustSettings& {
    return f->dm().adjustSettings;
  };
  // The residual (") of the first direction of every station.
  const Read firstResiduals = [this](Tpmainform* f) {
    run(f, "proc.adjust");
    const Table& d = f->dm().Direction;
    QStringList v;
    std::string last;
    for (int r = 0; r < d.storedRowCount(); ++r) {
      const std::string station = valueToText(d.storedValue(r, d.fieldIndex("station")));
      if (station == last) continue;
      last = station;
      v << QString::fromStdString(valueToText(d.storedValue(r, d.fieldIndex("VL"))));
    }
    return v.join(QLatin1Char(','));
  };
  // The closure rows (each ends with its route line).
  const auto rows = [](const QString& s) {
    return static_cast<int>(s.count(QStringLiteral("环线:")));
  };
  // Limits of the check set wide so that only the control under test decides.
  const Fn adjustThenCheck = [](Tpmainform* f) {
    for (int i = 1; i < 9; ++i) f->cp3Field(i)->setText(QStringLiteral("100"));
  };
  const Read checked = [this](Tpmainform* f) {
    run(f, "proc.adjust");
    run(f, "plane.checkResults");
    return f->lastReport().join(QLatin1Char('\n'));
  };

  const Case cases[] = {
      {"分配角度闭合差后再计算坐标闭合差", loopNet(), nothing,
       [](Tpmainform* f) {
         box(f, QStringLiteral("分配角度闭合差后再计算坐标闭合差"))->setChecked(true);
       },
       noOption, closures,
       [&](const QString& before, const QString& after) {
         // One loop either way, the same angular closure, another coordinate closure.
         EXPECT_EQ(rows(before), 1);
         EXPECT_EQ(rows(after), 1);
         EXPECT_TRUE(before.contains(QStringLiteral("闭合环(4)")));
         // The angle turned by 10" at C, shared out over the four angles, leaves less of a
         // coordinate closure.
         const auto closureOf = [](const QString& t) {
           const QRegularExpression re(
               QStringLiteral("Fx\\(mm\\)=(-?[0-9.]+).*Fy\\(mm\\)=(-?[0-9.]+)"));
           const QRegularExpressionMatch m = re.match(t);
           EXPECT_TRUE(m.hasMatch()) << t.toStdString();
           return std::hypot(m.captured(1).toDouble(), m.captured(2).toDouble());
         };
         EXPECT_LT(closureOf(after), 0.6 * closureOf(before));
         EXPECT_TRUE(after.contains(QStringLiteral("Fa(\")=10.00")));
       }},
      {"最小闭合差", loopNet(), nothing,
       [](Tpmainform* f) { box(f, QStringLiteral("最小闭合差"))->setChecked(true); }, noOption,
       closures,
       [&](const QString& before, const QString& after) {
         // The rotation with the largest and the one with the smallest closure.
         EXPECT_EQ(rows(before), 1);
         EXPECT_EQ(rows(after), 2);
       }},
      {"最大闭合差", loopNet(), nothing,
       [](Tpmainform* f) { box(f, QStringLiteral("最大闭合差"))->setChecked(false); }, noOption,
       closures,
       [&](const QString& before, const QString& after) {
         // Neither extreme: the loop is searched but not listed.
         EXPECT_EQ(rows(before), 1);
         EXPECT_EQ(rows(after), 0);
       }},
      {"边角方差之差限值(%)：", example,
       [](Tpmainform* f) { box(f, QStringLiteral("进行赫尔默特方差匹配迭代"))->setChecked(true); },
       [](Tpmainform* f) { f->helmertLimitBox()->setText(QStringLiteral("90")); },
       [&](Tpmainform* f) { return QString::number(settings(f).helmertLimit); },
       [this](Tpmainform* f) {
         run(f, "proc.adjust");
         return QString::number(f->dm().lastRun ? f->dm().lastRun->helmertRoundsDone : -1);
       },
       [](const QString& before, const QString& after) {
         // A wide limit ends the weight rounds sooner.
         EXPECT_GT(before.toInt(), after.toInt());
         EXPECT_GE(after.toInt(), 1);
       }},
      {"迭代次数:", example,
       [](Tpmainform* f) {
         box(f, QStringLiteral("进行赫尔默特方差匹配迭代"))->setChecked(true);
         f->helmertLimitBox()->setText(QStringLiteral("0.0000001"));
       },
       [](Tpmainform* f) { f->helmertRoundsBox()->setValue(2); },
       [&](Tpmainform* f) { return QString::number(settings(f).helmertRounds); },
       [this](Tpmainform* f) {
         run(f, "proc.adjust");
         return f->questions().join(QLatin1Char('\n'));
       },
       [](const QString&, const QString& after) {
         EXPECT_EQ(after, QStringLiteral("边角权匹配次数已超过2次，是否继续迭代？"));
       }},
      {"零方向定向未知数条件式", example, nothing,
       [](Tpmainform* f) { box(f, QStringLiteral("零方向定向未知数条件式"))->setChecked(true); },
       [&](Tpmainform* f) { return QString::number(settings(f).zeroDirectionConditions); },
       firstResiduals,
       [](const QString& before, const QString& after) {
         // Every set reads 0 on its first direction: its residual becomes 0.
         EXPECT_NE(before, after);
         for (const QString& v : after.split(QLatin1Char(',')))
           EXPECT_NEAR(v.toDouble(), 0.0, 0.005) << v.toStdString();
       }},
      {"输入平面近似坐标", QString::fromLatin1(kTwoDistanceNet),
       [](Tpmainform* f) {
         // Typed into the approximate-coordinate grid: a new row (the navigator's "+"), then
         // the name, X and Y cells.
         bool typed = false;
         for (auto* g : f->findChildren<kvt::shell::TDBGrid*>()) {
           if (g->table() != &f->dm().approx) continue;
           g->table()->append();
           const int row = g->table()->recNo();
           const QStringList values{QStringLiteral("P"), QStringLiteral("1049"),
                                    QStringLiteral("1051")};
           for (int c = 0; c < 3; ++c)
             EXPECT_TRUE(g->model()->setData(g->model()->index(row, c), values[c]));
           g->table()->post();
           typed = true;
         }
         EXPECT_TRUE(typed);
         EXPECT_EQ(f->dm().approx.storedRowCount(), 1);
       },
       [](Tpmainform* f) { box(f, QStringLiteral("输入平面近似坐标"))->setChecked(true); },
       [&](Tpmainform* f) { return QString::number(settings(f).inputApprox); }, adjusted,
       [](const QString& before, const QString& after) {
         EXPECT_TRUE(before.contains(QStringLiteral("近似坐标计算未完成！")));
         EXPECT_TRUE(before.contains(QStringLiteral("平差失败！")));
         EXPECT_TRUE(after.contains(QStringLiteral("读取输入近似坐标...")));
         EXPECT_TRUE(after.contains(QStringLiteral("平差完成!")));
       }},
      {"显示处理过程", example, nothing,
       [](Tpmainform* f) { box(f, QStringLiteral("显示处理过程"))->setChecked(true); },
       [&](Tpmainform* f) { return QString::number(settings(f).showTrace); },
       [this](Tpmainform* f) {
         run(f, "plane.approx");
         return f->lastReport().join(QLatin1Char('\n'));
       },
       [](const QString& before, const QString& after) {
         EXPECT_FALSE(before.contains(QStringLiteral("网点:")));
         EXPECT_TRUE(after.startsWith(QStringLiteral("网点:导1,导2,导3,K1,K2,K3,K4")));
         EXPECT_TRUE(after.contains(QStringLiteral("近似坐标计算完成！")));
       }},
      {"显示处理过程(平差)", example, nothing,
       [](Tpmainform* f) { box(f, QStringLiteral("显示处理过程"))->setChecked(true); },
       [&](Tpmainform* f) { return QString::number(settings(f).showTrace); }, adjusted,
       [](const QString& before, const QString& after) {
         // The adjustment's own solver writes its trace between "平差......" and the result.
         EXPECT_TRUE(before.startsWith(QStringLiteral("平差......\n")));
         EXPECT_TRUE(after.startsWith(QStringLiteral("平差......\n网点:导1,导2,导3,K1,K2,K3,K4")));
         EXPECT_TRUE(after.contains(QStringLiteral("平差完成!")));
       }},
      {"往测距离是往返距离均值", example,
       [this](Tpmainform* f) {
         run(f, "plane.approx");
         // Heights 100 m apart from point to point.
         Table& a = f->dm().approx;
         for (int r = 0; r < a.storedRowCount(); ++r)
           a.setStoredValue(r, a.fieldIndex("H"), Value{100.0 * (r + 1)});
         box(f, QStringLiteral("高程投影"))->setChecked(true);
       },
       [](Tpmainform* f) { box(f, QStringLiteral("往测距离是往返距离均值"))->setChecked(true); },
       noOption,
       [this](Tpmainform* f) {
         run(f, "proc.pairs");
         const Table& d = f->dm().distance;
         QStringList v;
         for (int r = 0; r < d.storedRowCount(); ++r)
           v << QString::fromStdString(valueToText(d.storedValue(r, d.fieldIndex("forward_"))));
         return v.join(QLatin1Char(','));
       },
       [](const QString& before, const QString& after) {
         // The first line 导1->K2 (316.1795 m) at the height of K2 (500 m), or at the mean of
         // both ends (导1 100 m): D/((H − 0)/R + 1).
         const double d = 316.1795, R = 6371000.0;
         EXPECT_NEAR(before.split(QLatin1Char(','))[0].toDouble(), d / (500.0 / R + 1.0), 1e-4);
         EXPECT_NEAR(after.split(QLatin1Char(','))[0].toDouble(), d / (300.0 / R + 1.0), 1e-4);
       }},
      {"与CPIII联测边 方向", example, adjustThenCheck,
       [](Tpmainform* f) { f->cp3Field(5)->setText(QStringLiteral("0.0001")); }, noOption, checked,
       [](const QString& before, const QString& after) {
         EXPECT_EQ(before, QStringLiteral("没有发现超限值！"));
         // Every station's directions, in the order of the direction table.
         EXPECT_TRUE(after.startsWith(QStringLiteral("测站 导1 方向观测值改正数超限：")));
         for (const char* st : {"导2", "导3", "K2", "K3"})
           EXPECT_TRUE(after.contains(
               QStringLiteral("测站 %1 方向观测值改正数超限：").arg(QString::fromUtf8(st))))
               << st;
       }},
      {"已知控制点前缀", example,
       [&](Tpmainform* f) {
         adjustThenCheck(f);
         f->cp3Field(3)->setText(QStringLiteral("0.0001"));
       },
       [](Tpmainform* f) { f->cp3Field(0)->setText(QStringLiteral("K")); }, noOption, checked,
       [](const QString& before, const QString& after) {
         // Only lines at K points take the limits of the lines to CPI/CPII.
         EXPECT_EQ(before, QStringLiteral("没有发现超限值！"));
         EXPECT_TRUE(
             after.startsWith(QStringLiteral("测站 导1 方向观测值改正数超限：\n    方向K2 V=")));
         EXPECT_FALSE(after.contains(QStringLiteral("方向导2")));
         EXPECT_FALSE(after.contains(QStringLiteral("测站 导2")));
       }},
      {"点位精度(mm)", example, adjustThenCheck,
       [](Tpmainform* f) { f->cp3Field(1)->setText(QStringLiteral("0.0001")); }, noOption, checked,
       [](const QString& before, const QString& after) {
         EXPECT_EQ(before, QStringLiteral("没有发现超限值！"));
         EXPECT_TRUE(after.contains(QStringLiteral("点位误差超限：导1")));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    Tpmainform* a = newWindow(c.net);
    Tpmainform* b = newWindow(c.net);
    ASSERT_TRUE(a && b);
    c.prepare(a);
    c.prepare(b);
    c.change(b);
    const QString before = c.result(a), after = c.result(b);
    EXPECT_NE(before, after);
    const QString optionBefore = c.option(a), optionAfter = c.option(b);
    if (!optionBefore.isEmpty()) {
      EXPECT_NE(optionBefore, optionAfter);
    }
    c.check(before, after);
    if (::testing::Test::HasFailure())
      std::cerr << "before:\n"
                << before.toStdString() << "\nafter:\n"
                << after.toStdString() << "\n";
  }
}

// The new settings are written when the window closes and read by the next one; the three
// listing boxes keep their rules on screen.
TEST_F(PlaneOptionsTest, SettingsComeBackInTheNextWindow) {
  Tpmainform* f = newWindow(QString());
  ASSERT_NE(f, nullptr);
  QCheckBox* distribute = box(f, QStringLiteral("分配角度闭合差后再计算坐标闭合差"));
  QCheckBox* minimum = box(f, QStringLiteral("最小闭合差"));
  minimum->setChecked(true);
  distribute->setChecked(true);
  EXPECT_FALSE(minimum->isChecked());
  EXPECT_FALSE(minimum->isEnabled());
  distribute->setChecked(false);
  EXPECT_TRUE(minimum->isEnabled());
  distribute->setChecked(true);
  minimum->setChecked(true);  // both extremes (set while disabled): the distribution goes off
  EXPECT_FALSE(distribute->isChecked());
  EXPECT_TRUE(minimum->isEnabled());

  const QStringList boxes{QStringLiteral("零方向定向未知数条件式"),
                          QStringLiteral("输入平面近似坐标"),
                          QStringLiteral("往测距离是往返距离均值"), QStringLiteral("显示处理过程")};
  for (const QString& b : boxes) box(f, b)->setChecked(true);
  box(f, QStringLiteral("最大闭合差"))->setChecked(false);
  f->helmertLimitBox()->setText(QStringLiteral("0.5"));
  f->helmertRoundsBox()->setValue(7);
  // The prefix as typed, the limits as numbers of their range.
  const auto cp3Text = [](int i) {
    return i == 0 ? QStringLiteral("P0") : QString::number(i + 0.25);
  };
  for (int i = 0; i < 9; ++i) f->cp3Field(i)->setText(cp3Text(i));
  f->close();
  QApplication::processEvents();

  Tpmainform* g = newWindow(QString());
  ASSERT_NE(g, nullptr);
  for (const QString& b : boxes) EXPECT_TRUE(box(g, b)->isChecked()) << b.toStdString();
  EXPECT_FALSE(box(g, QStringLiteral("最大闭合差"))->isChecked());
  EXPECT_TRUE(box(g, QStringLiteral("最小闭合差"))->isChecked());
  EXPECT_FALSE(box(g, QStringLiteral("分配角度闭合差后再计算坐标闭合差"))->isChecked());
  EXPECT_EQ(g->helmertLimitBox()->text(), QStringLiteral("0.5"));
  EXPECT_EQ(g->helmertRoundsBox()->value(), 7);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(g->cp3Field(i)->text(), cp3Text(i));
  // The stored names are those the settings always had.
  QSettings ini(dir.filePath(QStringLiteral("kvt.ini")), QSettings::IniFormat);
  const QStringList keys = ini.allKeys();
  for (const char* name : {"toleranceOfMatchForDistAndAngle", "timesOfMatching", "maxClosure",
                           "minClosure", "preDistrAngle"}) {
    bool found = false;
    for (const QString& k : keys) found = found || k.endsWith(QString::fromLatin1(name));
    EXPECT_TRUE(found) << name;
  }
}

// The route builder: the point list, a double-click appends the point and lists its
// neighbours; "添加" acts from four names; "闭合到点" computes a traverse to a point; "提取网形"
// writes the named stations' blocks; "显示路线" puts a result's route into the box.
TEST_F(PlaneOptionsTest, ManualRouteBuilder) {
  Tpmainform* f = newWindow(kvt::plane::planeExampleNet().join(QLatin1Char('\n')));
  ASSERT_NE(f, nullptr);
  QCheckBox* manual = box(f, QStringLiteral("手动组环"));
  manual->setChecked(true);
  EXPECT_EQ(listText(f->routePointList()), QStringLiteral("导1\n导2\n导3\nK1\nK2\nK3\nK4"));
  // A double-click on a name in the list (on the page as shown).
  f->pages()->setCurrentIndex(5);
  QApplication::processEvents();
  QListWidget* points = f->routePointList();
  ASSERT_TRUE(points->isVisible());
  const QList<QListWidgetItem*> k1 = points->findItems(QStringLiteral("K1"), Qt::MatchExactly);
  ASSERT_EQ(k1.size(), 1);
  const QPoint at = points->visualItemRect(k1[0]).center();
  QTest::mouseClick(points->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(points->viewport(), Qt::LeftButton, {}, at);
  EXPECT_EQ(f->loopNamesBox()->toPlainText(), QStringLiteral("K1"));
  EXPECT_EQ(listText(points), QStringLiteral("K2"));
  f->appendRoutePoint(QStringLiteral("K2"));
  EXPECT_EQ(f->loopNamesBox()->toPlainText(), QStringLiteral("K1\nK2"));
  EXPECT_EQ(listText(f->routePointList()), QStringLiteral("导1\nK1"));
  f->appendRoutePoint(QStringLiteral("导1"));
  EXPECT_FALSE(f->commandTable().find(QStringLiteral("plane.addLoop"))->enabled());
  for (const char* n : {"导2", "导3", "K3"}) f->appendRoutePoint(QString::fromUtf8(n));
  EXPECT_EQ(f->loopNamesBox()->toPlainText(), QStringLiteral("K1\nK2\n导1\n导2\n导3\nK3"));
  EXPECT_TRUE(f->commandTable().find(QStringLiteral("plane.addLoop"))->enabled());
  f->loopKindBox()->setCurrentIndex(1);  // "闭合到点"
  run(f, "plane.addLoop");
  ASSERT_EQ(f->closureList()->count(), 1);
  EXPECT_TRUE(f->closureList()->item(0)->text().contains(QStringLiteral("附合点(4)")));
  // A double-click in the name box adds the route again; "重置" lists every point again.
  QTest::mouseDClick(f->loopNamesBox()->viewport(), Qt::LeftButton);
  EXPECT_EQ(f->closureList()->count(), 2);
  run(f, "plane.resetRoutePoints");
  EXPECT_EQ(f->routePointList()->count(), 7);

  // The single traverse keeps, at the inner stations, only the lines along the route.
  box(f, QStringLiteral("仅单导线"))->setChecked(true);
  f->loopNamesBox()->setPlainText(QStringLiteral("K2\n导1\n导2"));
  run(f, "plane.extractRoute");
  EXPECT_EQ(f->lastReport().join(QLatin1Char('|')),
            QStringLiteral("提取指定路线测站观测数据：|K2|K1,L,0.000000|导1,L,112.392427|"
                           "导1,S,316.1830|导1|K2,L,0.000000|K2,S,316.1795|导2,L,205.314030|"
                           "导2,S,320.7821|导2|导1,L,0.000000|导1,S,320.7799|导3,L,143.235339|"
                           "导3,S,306.7607"));

  // "显示路线": the route of the selected result into the box.
  run(f, "proc.loopClosure");
  ASSERT_GT(f->closureList()->count(), 0);
  box(f, QStringLiteral("显示路线"))->setChecked(true);
  f->loopNamesBox()->clear();
  f->closureList()->setCurrentRow(0);
  const QString route = f->loopNamesBox()->toPlainText();
  EXPECT_TRUE(route.startsWith(QStringLiteral("K1\nK2\n")) ||
              route.startsWith(QStringLiteral("K4\nK3\n")))
      << route.toStdString();
  EXPECT_GE(route.count(QLatin1Char('\n')), 5);
}

// "新点名，旧点名" loads the chosen name table file into the box that "替换" reads.
TEST_F(PlaneOptionsTest, NameTableFileForRenaming) {
  Tpmainform* f = newWindow(kvt::plane::planeExampleNet().join(QLatin1Char('\n')));
  ASSERT_NE(f, nullptr);
  const QString file = dir.filePath(QStringLiteral("names.txt"));
  QFile out(file);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(QStringLiteral("CP1,K1\nCP2 K2\n").toUtf8());
  out.close();
  dialogFile = file;
  run(f, "plane.renameFile");
  EXPECT_EQ(dialogTitles.value(0), QStringLiteral("选择点名对照文件"));
  EXPECT_EQ(f->renameLinesBox()->toPlainText(), QStringLiteral("CP1,K1\nCP2 K2"));
  run(f, "proc.adjust");
  run(f, "plane.renamePoints");
  const Table& p = f->dm().point;
  QStringList names;
  for (int r = 0; r < p.storedRowCount(); ++r)
    names << QString::fromStdString(valueToText(p.storedValue(r, p.fieldIndex("name"))));
  EXPECT_TRUE(names.contains(QStringLiteral("CP1")));
  EXPECT_TRUE(names.contains(QStringLiteral("CP2")));
  EXPECT_FALSE(names.contains(QStringLiteral("K1")));
  // A file that cannot be read leaves the box as it was and says so.
  dialogFile = dir.filePath(QStringLiteral("missing.txt"));
  run(f, "plane.renameFile");
  EXPECT_EQ(f->renameLinesBox()->toPlainText(), QStringLiteral("CP1,K1\nCP2 K2"));
  EXPECT_TRUE(f->lastReport().join(QString()).contains(QStringLiteral("missing.txt")));
}

}  // namespace
