#include "graphics/ui/font_sample.h"

#include <QColorDialog>
#include <QFontDialog>
#include <QMouseEvent>
#include <cmath>

#include "shell/ui/options_dialog.h"

namespace kvt::graphics {

std::function<bool(TmapFont&)> TfontSample::chooseHook;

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
    if (!chooseHook(chosen)) return false;
  } else {
    QFont start(QString::fromStdString(font_.name));
    start.setPixelSize(std::max(1, static_cast<int>(std::lround(font_.height))));
    bool ok = false;
    const QFont f = QFontDialog::getFont(&ok, start, this, QStringLiteral("字体"));
    if (!ok) return false;
    chosen.name = f.family().toStdString();
    if (f.pixelSize() > 0)
      chosen.height = f.pixelSize();
    else
      chosen.height = std::round(f.pointSizeF() * logicalDpiY() / 72.0);
    const QColor c =
        QColorDialog::getColor(kvt::shell::colourFromBgr(static_cast<int>(font_.colour & 0xFFFFFF)),
                               this, QStringLiteral("颜色"));
    if (c.isValid()) chosen.colour = kvt::shell::bgrFromColour(c);
  }
  // A typeface name with a comma would cut the drawing line it is written into.
  if (!drawingNameOk(chosen.name) || !std::isfinite(chosen.height) || chosen.height <= 0)
    return false;
  setMapFont(chosen);
  emit fontChanged();
  return true;
}

void TfontSample::mouseDoubleClickEvent(QMouseEvent* e) {
  choose();
  e->accept();
}

}  // namespace kvt::graphics
