// Chinese texts render with a real font (not as boxes), and the windows and dialogs draw.
// With KVT_GRAB_DIR set the pictures are kept there for a look.
#include <QDir>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QTabWidget>

#include "shell/ui/about_box.h"
#include "shell/ui/options_dialog.h"
#include "shell/ui/tool_form.h"
#include "shell_fixture.h"

using namespace kvt::shell;
using namespace kvt::shell::test;

namespace {

// Draws the text centred in black on a white 48x48 image at 32 px in the application font, so two
// results can be compared pixel for pixel.
QImage glyph(const QString& text) {
  QImage img(48, 48, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  QFont f = QApplication::font();
  f.setPixelSize(32);
  p.setFont(f);
  p.setPen(Qt::black);
  p.drawText(img.rect(), Qt::AlignCenter, text);
  return img;
}

// Saves the image under KVT_GRAB_DIR only when that variable is set. A failed save is ignored.
void keep(const QImage& img, const QString& name) {
  const QString dir = qEnvironmentVariable("KVT_GRAB_DIR");
  if (!dir.isEmpty()) img.save(QDir(dir).filePath(name));
}

}  // namespace

TEST(Render, ChineseCharactersHaveGlyphs) {
  // At least one installed font family must cover Simplified Chinese.
  EXPECT_FALSE(QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty());
  // A raw font made from the application font for Chinese script must claim each sample character.
  const QRawFont raw = QRawFont::fromFont(QApplication::font(), QFontDatabase::SimplifiedChinese);
  ASSERT_TRUE(raw.isValid());
  for (char32_t c : {U'测', U'量', U'栏'})
    EXPECT_TRUE(raw.supportsCharacter(c)) << static_cast<unsigned>(c);
  // Missing glyphs draw the same box for every character; real ones differ.
  EXPECT_NE(glyph(QStringLiteral("测")), glyph(QStringLiteral("量")));
  // A Chinese glyph that also differs from a Latin one rules out both being the same fallback
  // drawing.
  EXPECT_NE(glyph(QStringLiteral("测")), glyph(QStringLiteral("A")));
}

TEST_F(ShellTest, WindowsAndDialogsDraw) {
  // Pictures are taken of the empty window, then of each tools page after the chart is loaded.
  keep(main->grab().toImage(), QStringLiteral("empty.png"));
  auto* tools = qobject_cast<Ttoolform*>(main->openItems(kindTools, QString()));
  ASSERT_NE(tools, nullptr);
  // The first line names the columns; the tab-separated lines after it are distance and settlement
  // pairs.
  tools->loadChartText({QStringLiteral("里程:F,沉降:F"), QStringLiteral("0\t-1"),
                        QStringLiteral("10\t-2.5"), QStringLiteral("20\t-1.5")});
  tools->setChartBoxes(QStringLiteral("沉降曲线"), QStringLiteral("里程(m)"),
                       QStringLiteral("里程"), QStringLiteral("沉降"));
  tools->showChart();
  for (int i = 0; i < tools->pages()->count(); ++i) {
    tools->pages()->setCurrentIndex(i);
    const QImage img = main->grab().toImage();
    ASSERT_FALSE(img.isNull());
    keep(img, QStringLiteral("tools%1.png").arg(i));
  }
  TOptionsDialog options(main.get());
  // Sized to its hint so the grab shows the whole dialog.
  options.resize(options.sizeHint());
  keep(options.grab().toImage(), QStringLiteral("options.png"));
  TAboutBox about(main.get());
  keep(about.grab().toImage(), QStringLiteral("about.png"));
}
