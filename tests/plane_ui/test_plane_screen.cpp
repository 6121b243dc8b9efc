// The plane window on a 1280×800 screen: every page fits the maximised window without scroll
// bars, and the number boxes of the settings refuse values outside their range with a message.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QFontMetrics>
#include <QStyleOptionViewItem>
#include <QLineEdit>
#include <QMdiArea>
#include <QScrollArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>

#include "graphics/ui/font_sample.h"
#include "plane/plane_dm.h"
#include "plane/plane_settings.h"
#include "plane/ui/plane_form.h"
#include "plane_window_fixture.h"
#include "shell/module_kinds.h"
#include "shell/ui/command_table.h"
#include "shell/ui/table_grid.h"
#include "shell/ui/main_form.h"

using namespace kvt;
using kvt::plane::Tpmainform;
using kvt::shell::TMainForm;

namespace {

using PlaneScreenTest = kvt::plane::test::PlaneWindowTest;

// A page that needs more room than the maximised window gives it makes the whole window larger
// than the work area, and the work area shows scroll bars on every page.
TEST_F(PlaneScreenTest, EveryPageFitsTheMaximisedWindowAt1280x800) {
  Tpmainform* f = newWindow();
  ASSERT_NE(f, nullptr);
  QMdiSubWindow* sub = main->mdiArea()->activeSubWindow();
  ASSERT_NE(sub, nullptr);
  sub->showMaximized();
  QApplication::processEvents();
  // The window's least size is that of its largest page: it must fit the work area.
  const QSize area = main->mdiArea()->viewport()->size();
  QTabWidget* pages = f->pages();
  QStringList needs;
  for (int i = 0; i < pages->count(); ++i) {
    const QSize need = pages->widget(i)->minimumSizeHint();
    needs << QStringLiteral("%1 %2×%3").arg(pages->tabText(i)).arg(need.width()).arg(need.height());
  }
  EXPECT_LE(sub->minimumSizeHint().width(), area.width()) << needs.join(u'\n').toStdString();
  EXPECT_LE(sub->minimumSizeHint().height(), area.height()) << needs.join(u'\n').toStdString();
  // The settings panel and the pages meet at the splitter's handle, no blank strip between.
  const int panelRight = f->settingsArea()->mapTo(f, QPoint(f->settingsArea()->width(), 0)).x();
  EXPECT_LE(pages->mapTo(f, QPoint(0, 0)).x() - panelRight, 12);
  for (int i = 0; i < pages->count(); ++i) {
    pages->setCurrentIndex(i);
    QApplication::processEvents();
    EXPECT_FALSE(main->mdiArea()->horizontalScrollBar()->isVisible())
        << pages->tabText(i).toStdString();
    EXPECT_FALSE(main->mdiArea()->verticalScrollBar()->isVisible())
        << pages->tabText(i).toStdString();
  }
}

// After an adjustment and the loading of the directions every grid of the window shows its
// values whole: each column at least as wide as the text its delegate draws (a direction
// reading of 9 decimals was cut to "149.40460…").
TEST_F(PlaneScreenTest, GridColumnsHoldTheirValuesWhole) {
  Tpmainform* f = newWindow();
  ASSERT_NE(f, nullptr);
  // A font as large as a surveyor's screen may have (the offscreen one is small).
  QFont big = f->font();
  big.setPixelSize(16);
  f->setFont(big);
  f->netEdit()->setPlainText(kvt::plane::planeExampleNet().join(QLatin1Char('\n')));
  for (const char* id : {"proc.adjust", "plane.loadDirections"}) {
    const kvt::shell::TCommand* c = f->commandTable().find(QString::fromLatin1(id));
    ASSERT_NE(c, nullptr) << id;
    c->handler();
  }
  QApplication::processEvents();
  QApplication::processEvents();
  int checked = 0;
  for (kvt::shell::TDBGrid* g : f->findChildren<kvt::shell::TDBGrid*>()) {
    QAbstractItemModel* m = g->model();
    QStyleOptionViewItem opt;
    opt.font = g->font();
    opt.fontMetrics = QFontMetrics(g->font());
    for (int r = 0; r < std::min(m->rowCount(), 20); ++r)
      for (int c = 0; c < m->columnCount(); ++c) {
        if (g->isColumnHidden(c)) continue;
        const QModelIndex i = m->index(r, c);
        const int need = g->itemDelegate()->sizeHint(opt, i).width();
        EXPECT_GE(g->columnWidth(c) + 1, need)
            << g->table()->name() << " "
            << m->headerData(c, Qt::Horizontal).toString().toStdString() << " row " << r << ": "
            << m->data(i).toString().toStdString();
        ++checked;
      }
  }
  EXPECT_GT(checked, 100);  // the result grids and the direction table have rows
}

// Typed and ended with Return as a user does: a value outside the box's range is refused with
// a message naming the box, the box shows the value it held before; a value inside is kept and
// is then the value a later refusal returns to.
TEST_F(PlaneScreenTest, RangedNumberBoxesRefuseValuesOutsideTheirRange) {
  Tpmainform* f = newWindow();
  ASSERT_NE(f, nullptr);
  struct Case {
    planeNumberBox box;
    const char* bad;
    const char* good;
  };
  const Case cases[] = {
      {planeNumberBox::helmertLimit, "-1", "0.5"},
      {planeNumberBox::helmertLimit, "0", "100"},
      {planeNumberBox::helmertLimit, "101", "0.05"},
      {planeNumberBox::coordLimit, "-2", "1"},
      {planeNumberBox::distRelative, "0", "200000"},
      {planeNumberBox::closureRelative, "-40000", "80000"},
      {planeNumberBox::closureRelative, "40000m", "35000"},
      {planeNumberBox::cp3PointLimit, "0", "3"},
      {planeNumberBox::cp3RelativeLimit, "-1", "1.5"},
      {planeNumberBox::cp3ControlDirection, "", "5"},
      {planeNumberBox::cp3ControlDistance, "-4", "6"},
      {planeNumberBox::cp3Direction, "0", "2.5"},
      {planeNumberBox::cp3Distance, "1e9", "1.5"},
      {planeNumberBox::cp3FreeDirection, "-3", "3.5"},
      {planeNumberBox::cp3FreeDistance, "nan", "2.5"},
      {planeNumberBox::screenNameSize, "0", "16"},
      {planeNumberBox::screenPointSize, "-8", "10"},
  };
  const auto type = [](QLineEdit* e, const QString& text) {
    e->setFocus();
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Delete);
    QTest::keyClicks(e, text);
    QTest::keyClick(e, Qt::Key_Return);
    QApplication::processEvents();
  };
  for (const Case& c : cases) {
    QLineEdit* e = f->numberBox(c.box);
    const std::string caption = planeNumberRangeOf(c.box).caption;
    SCOPED_TRACE(caption + " " + c.bad);
    const QString before = e->text();
    messages.clear();
    type(e, QString::fromUtf8(c.bad));
    EXPECT_EQ(e->text(), before);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QString::fromStdString(caption)));
    type(e, QString::fromUtf8(c.good));
    EXPECT_EQ(e->text(), QString::fromUtf8(c.good));
    EXPECT_TRUE(messages.size() == 1);
    type(e, QString::fromUtf8(c.bad));
    EXPECT_EQ(e->text(), QString::fromUtf8(c.good));
  }
  EXPECT_EQ(messages.back(), QStringLiteral("△○大小：“-8”不能使用，应为不小于1且不大于200的数。"));
}

}  // namespace

// The screen drawing's colours on the output page are samples, not numbers: a click chooses
// the colour the settings store, and a stored number shows as its colour.
TEST_F(PlaneScreenTest, ScreenColoursAreSamplesThatChooseTheStoredNumber) {
  Tpmainform* f = newWindow();
  ASSERT_NE(f, nullptr);
  const auto samples = f->findChildren<kvt::graphics::TcolourSample*>();
  ASSERT_EQ(samples.size(), 4);
  for (QLineEdit* e : f->findChildren<QLineEdit*>()) {
    if (e->text() == QStringLiteral("16711680")) {
      EXPECT_FALSE(e->isVisibleTo(f));
    }
  }
  const bool blueShown =
      std::any_of(samples.begin(), samples.end(), [](auto* s) { return s->colour() == 16711680u; });
  EXPECT_TRUE(blueShown);
  kvt::graphics::TcolourSample::chooseHook = [](std::uint32_t& c) {
    c = 0x00FF00;
    return true;
  };
  QTest::mouseClick(samples[0], Qt::LeftButton);
  kvt::graphics::TcolourSample::chooseHook = nullptr;
  EXPECT_EQ(samples[0]->colour(), 0x00FF00u);
  bool stored = false;
  for (QLineEdit* e : f->findChildren<QLineEdit*>())
    stored = stored || e->text() == QString::number(0x00FF00);
  EXPECT_TRUE(stored);
}
