/*
 * Sample widgets for a drawing's fonts and colours. Each shows its value, runs a choice on a click
 * (or a double click for the font), checks the result, stores it and emits a change signal. The
 * choice goes through the class's static chooseHook when one is set, otherwise through Qt's font
 * and colour dialogs. Colours are held as 0x00BBGGRR values and converted to and from QColor by
 * the shell's helpers, keeping only the low 24 bits.
 */
#include "graphics/ui/font_sample.h"

#include <QColorDialog>
#include <QFontDialog>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "shell/ui/options_dialog.h"

namespace kvt::graphics {

// Static, so one hook serves every sample of the class; while empty, the dialogs are used.
std::function<bool(TmapFont&)> TfontSample::chooseHook;
std::function<bool(std::uint32_t&)> TcolourSample::chooseHook;

TfontSample::TfontSample(const QString& text, const TmapFont& font, QWidget* parent)
    : QLabel(text, parent), font_(font) {
  setTextFormat(Qt::PlainText);
  setToolTip(QStringLiteral("双击设置字体、大小、颜色"));
  setFrameShape(QFrame::StyledPanel);
  showFont();
}

void TfontSample::setMapFont(const TmapFont& font) {
  font_ = font;
  showFont();
}

void TfontSample::showFont() {
  QFont f(QString::fromStdString(font_.name));
  // The label shows the height up to a size that fits a page; the drawing keeps the value.
  f.setPixelSize(std::clamp(static_cast<int>(std::lround(font_.height)), 6, 40));
  setFont(f);
  QPalette p = palette();
  p.setColor(QPalette::WindowText,
             kvt::shell::colourFromBgr(static_cast<int>(font_.colour & 0xFFFFFF)));
  setPalette(p);
}

bool TfontSample::choose() {
  TmapFont chosen = font_;
  if (chooseHook) {
    // The hook edits the copy; a false return leaves font_ as it was and emits nothing.
    if (!chooseHook(chosen)) return false;
  } else {
    QFont start(QString::fromStdString(font_.name));
    // At least 1 pixel, so a height that rounds to 0 still gives the dialog a usable start size.
    start.setPixelSize(std::max(1, static_cast<int>(std::lround(font_.height))));
    bool ok = false;
    const QFont f = QFontDialog::getFont(&ok, start, this, QStringLiteral("字体"));
    if (!ok) return false;
    chosen.name = f.family().toStdString();
    // A font chosen in points is converted to pixels at the widget's vertical DPI: 12 pt at 96 dpi
    // gives 16.
    if (f.pixelSize() > 0)
      chosen.height = f.pixelSize();
    else
      chosen.height = std::round(f.pointSizeF() * logicalDpiY() / 72.0);
    const QColor c =
        QColorDialog::getColor(kvt::shell::colourFromBgr(static_cast<int>(font_.colour & 0xFFFFFF)),
                               this, QStringLiteral("颜色"));
    // A cancelled colour dialog returns an invalid colour, which keeps the old colour while the
    // chosen typeface and height still apply.
    if (c.isValid()) chosen.colour = kvt::shell::bgrFromColour(c);
  }
  // A typeface name with a comma would cut the drawing line it is written into.
  if (!drawingNameOk(chosen.name) || !std::isfinite(chosen.height) || chosen.height <= 0)
    return false;
  // Stored only after the checks, so a choice that gets here always has an accepted name and a
  // positive, finite height.
  setMapFont(chosen);
  emit fontChanged();
  return true;
}

void TfontSample::mouseDoubleClickEvent(QMouseEvent* e) {
  choose();
  e->accept();
}

}  // namespace kvt::graphics

namespace kvt::graphics {

void TfontSample::mouseReleaseEvent(QMouseEvent* e) {
  // Acts only when enabled by setChooseOnClick, and only for a left button released inside the
  // widget; other releases go on to QLabel.
  if (chooseOnClick_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
    choose();
    e->accept();
    return;
  }
  QLabel::mouseReleaseEvent(e);
}

TcolourSample::TcolourSample(std::uint32_t colour, QWidget* parent)
    : QWidget(parent), colour_(colour & 0xFFFFFF) {
  setMinimumSize(40, 14);
  setCursor(Qt::PointingHandCursor);
  setToolTip(QStringLiteral("单击选择颜色"));
}

void TcolourSample::setColour(std::uint32_t colour) {
  colour_ = colour & 0xFFFFFF;
  update();
}

bool TcolourSample::choose() {
  std::uint32_t chosen = colour_;
  if (chooseHook) {
    if (!chooseHook(chosen)) return false;
  } else {
    const QColor c = QColorDialog::getColor(kvt::shell::colourFromBgr(static_cast<int>(colour_)),
                                            this, QStringLiteral("颜色"));
    if (!c.isValid()) return false;
    chosen = static_cast<std::uint32_t>(kvt::shell::bgrFromColour(c));
  }
  chosen &= 0xFFFFFF;
  // Choosing the current colour counts as no change: false is returned and no signal is emitted,
  // so listeners see only real changes.
  if (chosen == colour_) return false;
  setColour(chosen);
  emit colourChanged();
  return true;
}

void TcolourSample::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(QPen(kvt::shell::colourFromBgr(static_cast<int>(colour_)), 3));
  const int y = height() / 2;
  // A 3-pixel line across the middle, 4 pixels in from each side.
  p.drawLine(4, y, width() - 4, y);
}

void TcolourSample::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
    choose();
    e->accept();
    return;
  }
  QWidget::mouseReleaseEvent(e);
}

}  // namespace kvt::graphics
