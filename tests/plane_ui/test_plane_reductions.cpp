// The plane window's reduction steps offscreen: the grid traverse reduced by the window's
// buttons in every order (or by "全部改化") gives the network text that kvtc plane reduce
// --cm 114 --constant 2,3 gives, and a step without its input says why in red.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBlock>
#include <algorithm>
#include <cmath>
#include <map>

#include "foundations/angles.h"
#include "foundations/text_file.h"
#include "plane/ui/plane_form.h"
#include "plane/work_net.h"
#include "shell/module_kinds.h"
#include "shell/ui/main_form.h"

using namespace kvt;
using kvt::plane::Tpmainform;
using kvt::shell::TMainForm;

namespace {

// kvtc plane reduce --cm 114 --constant 2,3 examples/plane/grid_traverse.in2: the distances
// (m) and directions (d.mmss) it writes.
const std::map<std::string, double> kKvtcDistances{
    {"T1-K2", 1443.0869}, {"T1-T2", 1411.5593}, {"T2-T1", 1411.5593}, {"T2-T3", 1486.6069},
    {"T3-T2", 1486.6069}, {"T3-T4", 1456.0220}, {"T4-T3", 1456.0220}, {"T4-K3", 1392.8388},
    {"K2-T1", 1443.0869}, {"K3-T4", 1392.8388}};
const std::map<std::string, double> kKvtcDirections{
    {"T1-K2", 0.000012},   {"T1-T2", 216.580615}, {"T2-T1", 359.595982}, {"T2-T3", 137.245049},
    {"T3-T2", 0.000017},   {"T3-T4", 215.355737}, {"T4-T3", 359.595986}, {"T4-K3", 143.010140},
    {"K2-K1", 359.595960}, {"K2-T1", 106.131230}, {"K3-T4", 0.000017},   {"K3-K4", 144.433945}};

class PlaneReductionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    main = std::make_unique<TMainForm>(kvt::shell::TShellPaths{
        dir.filePath(QStringLiteral("kvt.ini")), dir.filePath(QStringLiteral("data"))});
    main->hooks().questionHook = [](const QString&) {
      return static_cast<int>(TMainForm::answerNo);
    };
    main->hooks().messageHook = [](const QString&) {};
    main->registerModule(kvt::shell::kindPlane, [](TMainForm* m) { return new Tpmainform(m); });
    main->show();
  }
  void TearDown() override {
    main->close();
    main.reset();
  }
  // A window holding the grid traverse, central meridian 114°, constants 2 mm and 3 ppm, the
  // Gauss projection ticked and the approximate coordinates computed.
  Tpmainform* gridWindow() {
    main->openItems(kvt::shell::kindPlane, {});
    auto* f = qobject_cast<Tpmainform*>(main->activeForm());
    if (!f) return nullptr;
    QApplication::processEvents();
    const auto lines =
        readTextLines(std::string(KVT_SOURCE_DIR) + "/examples/plane/grid_traverse.in2");
    QStringList q;
    for (const auto& l : lines) q << QString::fromStdString(l);
    f->netEdit()->setPlainText(q.join(QLatin1Char('\n')));
    f->centralMeridianBox()->setText(QStringLiteral("114"));
    f->addConstantBox()->setText(QStringLiteral("2"));
    f->mulConstantBox()->setText(QStringLiteral("3"));
    for (QCheckBox* c : f->findChildren<QCheckBox*>())
      if (c->text() == QStringLiteral("高斯投影")) c->setChecked(true);
    return f;
  }
  bool click(Tpmainform* f, const QString& caption) {
    for (QPushButton* b : f->findChildren<QPushButton*>())
      if (b->text() == caption) {
        b->click();
        QApplication::processEvents();
        return true;
      }
    ADD_FAILURE() << "no button " << caption.toStdString();
    return false;
  }
  // Whether the pane's last line is red.
  bool lastLineRed() const {
    const QTextBlock b = main->runInfo()->document()->lastBlock();
    return b.isValid() && b.begin() != b.end() &&
           b.begin().fragment().charFormat().foreground().color() == QColor(Qt::red);
  }
  QString pane() const { return main->runInfo()->toPlainText(); }

  QTemporaryDir dir;
  std::unique_ptr<TMainForm> main;
};

// The editor's network against kvtc's: every distance within 0.1 mm, every direction within
// 0.1".
void expectKvtcNetwork(const Tpmainform* f, const std::string& what) {
  std::vector<std::string> lines;
  for (const QString& l : f->netEdit()->toPlainText().split(QLatin1Char('\n')))
    lines.push_back(l.toStdString());
  TplaneWorkNet w;
  ASSERT_TRUE(w.read(lines)) << what;
  int distances = 0, directions = 0;
  for (int i = 0; i < w.sumpoint; ++i) {
    const tstation& st = w.Net[i];
    for (std::size_t k = 0; k < st.aim.size(); ++k) {
      if (!st.hasDistance(static_cast<int>(k))) continue;
      const std::string key = w.netpoint[i] + "-" + w.netpoint[st.aim[k]];
      ASSERT_TRUE(kKvtcDistances.count(key)) << what << " " << key;
      EXPECT_NEAR(st.lines[k].distance, kKvtcDistances.at(key), 1e-4) << what << " " << key;
      ++distances;
    }
    for (std::size_t k = 0; k < st.aim_L.size(); ++k) {
      const std::string key = w.netpoint[i] + "-" + w.netpoint[st.aim_L[k]];
      ASSERT_TRUE(kKvtcDirections.count(key)) << what << " " << key;
      const double d = std::remainder(st.L[k] - dms2rad(kKvtcDirections.at(key)), 2 * kPi);
      EXPECT_NEAR(d * kSecondsPerRadian, 0.0, 0.1) << what << " " << key;
      ++directions;
    }
  }
  EXPECT_EQ(distances, static_cast<int>(kKvtcDistances.size())) << what;
  EXPECT_EQ(directions, static_cast<int>(kKvtcDirections.size())) << what;
}

}  // namespace

// Every order of the steps by the window's buttons: the network text equals kvtc's, or a step
// refused in red (only "修改观测距离" before any distance was corrected).
TEST_F(PlaneReductionTest, EveryOrderOfTheButtonsGivesKvtcsNetwork) {
  const std::vector<std::vector<QString>> steps{
      {QStringLiteral("常数改正")},
      {QStringLiteral("投影改化")},
      {QStringLiteral("修改观测距离")},
      {QStringLiteral("载入方向观测值"), QStringLiteral("(曲改直)方向改化"),
       QStringLiteral("修改方向观测值")}};
  std::vector<int> order{0, 1, 2, 3};
  int refusedOrders = 0;
  do {
    Tpmainform* f = gridWindow();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(click(f, QStringLiteral("计算近似坐标")));
    std::string trace;
    bool refused = false;
    for (int i : order) {
      trace += std::to_string(i);
      for (const QString& caption : steps[i]) {
        const QString before = f->netEdit()->toPlainText();
        const int lines = pane().size();
        click(f, caption);
        if (lastLineRed() && pane().size() != lines) {
          refused = true;
          EXPECT_EQ(f->netEdit()->toPlainText(), before) << trace;
        }
      }
    }
    if (refused) {
      ++refusedOrders;
      const auto at = [&](int i) { return std::find(order.begin(), order.end(), i); };
      EXPECT_TRUE(at(2) < at(0) && at(2) < at(1)) << trace;
    } else {
      expectKvtcNetwork(f, "order " + trace);
    }
    f->close();
    QApplication::processEvents();
  } while (std::next_permutation(order.begin(), order.end()));
  EXPECT_EQ(refusedOrders, 8);
}

// "全部改化" without approximate coordinates computes them and gives kvtc's network; a second
// click changes nothing.
TEST_F(PlaneReductionTest, OneActionGivesKvtcsNetwork) {
  Tpmainform* f = gridWindow();
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->dm().approx.storedRowCount(), 0);
  ASSERT_TRUE(click(f, QStringLiteral("全部改化")));
  EXPECT_FALSE(lastLineRed()) << pane().toStdString();
  expectKvtcNetwork(f, "全部改化");
  const QString once = f->netEdit()->toPlainText();
  ASSERT_TRUE(click(f, QStringLiteral("全部改化")));
  EXPECT_EQ(f->netEdit()->toPlainText(), once);
  // After the constants the derived columns are those of the corrected distances.
  const kvt::Table& d = f->dm().distance;
  for (int r = 0; r < d.storedRowCount(); ++r)
    EXPECT_GT(std::get<double>(d.storedValue(r, d.fieldIndex("forward_"))) -
                  std::get<double>(d.storedValue(r, d.fieldIndex("forward"))),
              0.25)
        << r;
}

// A step without its input refuses in red and leaves the editor and the distance table as
// they were.
TEST_F(PlaneReductionTest, StepsWithoutInputRefuseInRed) {
  struct Case {
    const char* network;  // empty: the grid traverse
    const char* approxFirst;
    const char* button;
    const char* reason;
  };
  const Case cases[] = {
      {"1.5,2,2\nA,0,0\nB,100,0\nA\nB,L,0\nP,L,45", "", "常数改正", "没有距离观测值"},
      {"", "", "投影改化", "没有近似坐标"},
      {"", "计算近似坐标", "修改观测距离", "请先进行常数改正或投影改化"},
      {"", "", "(曲改直)方向改化", "请先载入方向观测值"},
      {"", "", "修改方向观测值", "请先载入方向观测值"},
  };
  for (const Case& c : cases) {
    Tpmainform* f = gridWindow();
    ASSERT_NE(f, nullptr);
    if (*c.network) f->netEdit()->setPlainText(QString::fromUtf8(c.network));
    if (*c.approxFirst) click(f, QString::fromUtf8(c.approxFirst));
    const QString before = f->netEdit()->toPlainText();
    click(f, QString::fromUtf8(c.button));
    EXPECT_TRUE(lastLineRed()) << c.button;
    EXPECT_TRUE(pane().contains(QString::fromUtf8(c.reason))) << c.button;
    EXPECT_EQ(f->netEdit()->toPlainText(), before) << c.button;
    EXPECT_EQ(f->dm().distance.storedRowCount(), 0) << c.button;
    f->close();
    QApplication::processEvents();
  }
}
