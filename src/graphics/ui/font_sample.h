// A sample label of a drawing font: it shows its text in the font's typeface, pixel height and
// colour; a double click chooses the typeface and height, then the colour. The choice goes
// through `chooseHook` when one is set (tests), otherwise through the standard font and
// colour dialogs.
#pragma once

#include <QLabel>
#include <functional>

#include "graphics/layouts.h"

namespace kvt::graphics {

class TfontSample : public QLabel {
  Q_OBJECT
 public:
  TfontSample(const QString& text, const TmapFont& font, QWidget* parent = nullptr);

  const TmapFont& mapFont() const { return font_; }
  void setMapFont(const TmapFont& font);
  // Opens the choice (what a double click does). Returns true when the font changed.
  bool choose();

  // Replaces the dialogs: gets the font and returns false when the choice is cancelled.
  static std::function<bool(TmapFont&)> chooseHook;

 signals:
  void fontChanged();

 protected:
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  void showFont();
  TmapFont font_;
};

}  // namespace kvt::graphics
