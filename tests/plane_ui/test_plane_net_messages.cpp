// The plane window's messages about a faulty network text offscreen: the adjustment run, the
// closure page and 数据行检查 name a faulty line in the network check's words, quoting it as typed
// (the window builds its working network from the check's reading), and an ".XY" file opens as a
// network text only when the check finds no faulty line in it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <memory>

#include "plane/ui/plane_form.h"
#include "plane_window_fixture.h"
#include "shell/module_kinds.h"
#include "shell/ui/command_table.h"
#include "shell/ui/main_form.h"

using kvt::plane::Tpmainform;
using kvt::shell::TMainForm;

namespace {

class PlaneNetMessagesTest : public kvt::plane::test::PlaneWindowTest {
 protected:
  void run(const QString& id) {
    const kvt::shell::TCommand* c = main->activeForm()->commandTable().find(id);
    ASSERT_NE(c, nullptr) << id.toStdString();
    c->handler();
    QApplication::processEvents();
  }
  QString pane() const { return main->runInfo()->toPlainText(); }
  QString writeFile(const QString& name, const QString& text) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    return path;
  }
};

TEST_F(PlaneNetMessagesTest, TheRunAndTheClosurePageNameFaultsAsTheNetworkCheck) {
  struct faultCase {
    const char* text;
    const char* fault;  // the check's line
  };
  const faultCase cases[] = {
      {"1.8,2\nA,0,0\nB,100,0\nP\nA,L,0\nB,L,90", "1行,先验精度参数行中参数不足:1.8,2"},
      {"0,2,2\nA,0,0\nB,100,0\nP\nA,L,0\nB,L,90",
       "1行,先验精度参数无效(方向中误差须大于0,测距精度不能为负):0,2,2"},
      // Once taken as fixed distances with a note; now refused with the line.
      {"1.8,0,0\nA,0,0\nB,100,0\nP\nA,L,0\nB,L,90\nA,S,70\nB,S,71",
       "7行,距离没有给出中误差而测距精度参数均为0:A,S,70"},
      // Once read as a point without a name.
      {"1.8,2,2\nA,0,0\nB,100,0\nP\nA,L,0\nB,L,90\n,S,70", "7行,点名为空:,S,70"},
  };
  for (const faultCase& c : cases) {
    Tpmainform* f = newWindow();
    ASSERT_NE(f, nullptr);
    f->netEdit()->setPlainText(QString::fromUtf8(c.text));
    main->runInfo()->clear();
    run(QStringLiteral("proc.adjust"));
    const QString fault = QString::fromUtf8(c.fault);
    EXPECT_TRUE(pane().contains(fault)) << pane().toStdString();
    EXPECT_FALSE(pane().contains(QStringLiteral("平差完成!"))) << c.fault;
    // The closure page shows the same fault with its line.
    run(QStringLiteral("proc.loopClosure"));
    const QString shown = f->lastReport().join(u'\n');
    EXPECT_TRUE(shown.contains(fault.mid(fault.indexOf(u',') + 1))) << shown.toStdString();
  }
}

// 数据行检查 quotes a faulty line as it stands in the editor, in the case it was typed in, so
// that the surveyor finds it there; the robust run names it the same way.
TEST_F(PlaneNetMessagesTest, TheDataLineCheckQuotesAFaultyLineAsTyped) {
  Tpmainform* f = newWindow();
  ASSERT_NE(f, nullptr);
  f->netEdit()->setPlainText(
      QStringLiteral("1.8,2,2\nA,0,0\nB,100,0\nP\nA,L,0\nB,L,90\nQ\nH,L,51.1x161\nP,L,0"));
  const QString fault = QStringLiteral("8行,观测值不是有效数值:H,L,51.1x161");
  main->runInfo()->clear();
  run(QStringLiteral("plane.checkLines"));
  EXPECT_TRUE(f->lastReport().contains(fault)) << f->lastReport().join(u'\n').toStdString();
  EXPECT_TRUE(pane().contains(fault)) << pane().toStdString();
  main->runInfo()->clear();
  run(QStringLiteral("plane.robust"));
  EXPECT_TRUE(pane().contains(fault)) << pane().toStdString();
}

TEST_F(PlaneNetMessagesTest, AnXYFileOpensAsANetworkTextOnlyWhenTheCheckPassesIt) {
  const QString good = QStringLiteral("1.8,2,2\nA,0,0,12.5\nB,100,0\nP\nA,L,0\nB,L,90");
  main->openItemPrj(writeFile(QStringLiteral("good.XY"), good));
  QApplication::processEvents();
  auto* f = qobject_cast<Tpmainform*>(main->activeForm());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->netEdit()->toPlainText(), good);

  // A known point's height that is not a number is a faulty line: not a network text to open.
  main->openItemPrj(
      writeFile(QStringLiteral("bad.XY"), QStringLiteral("1.8,2,2\nA,0,0,X\nB,100,0\nP\nA,L,0")));
  QApplication::processEvents();
  f = qobject_cast<Tpmainform*>(main->activeForm());
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->netEdit()->toPlainText().isEmpty());
  EXPECT_TRUE(
      f->lastReport().join(u'\n').contains(QStringLiteral("打开平面网平差项目文件出现异常！")))
      << f->lastReport().join(u'\n').toStdString();
}

}  // namespace
