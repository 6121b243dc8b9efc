// A sample label of a drawing font: it shows its text in the font's typeface, pixel height and
// colour; a double click chooses the typeface and height, then the colour. The choice goes
// through `chooseHook` when one is set (tests), otherwise through the standard font and
// colour dialogs.
#pragma once

#include <QLabel>
#include <cstdint>
#include <functional>

#include "graphics/layouts.h"

namespace kvt::graphics {

class TfontSample : public QLabel {
  Q_OBJECT
 public:
  TfontSample(const QString& text, const TmapFont& font, QWidget* parent = nullptr);

  const TmapFont& mapFont() const { return font_; }
  void setMapFont(const TmapFont& font);
  // A single click chooses too (the road window's samples say "单击…").
  void setChooseOnClick(bool on) { chooseOnClick_ = on; }
  // Opens the choice (what a double click does). Returns true when the font changed.
  bool choose();

  // Replaces the dialogs: gets the font and returns false when the choice is cancelled.
  static std::function<bool(TmapFont&)> chooseHook;

 signals:
  void fontChanged();

 protected:
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  void showFont();
  TmapFont font_;
  bool chooseOnClick_ = false;
};

// A sample line of a drawing colour (0x00BBGGRR): a click chooses the colour, through
// `chooseHook` when one is set (tests), otherwise through the standard colour dialog.
class TcolourSample : public QWidget {
  Q_OBJECT
 public:
  explicit TcolourSample(std::uint32_t colour, QWidget* parent = nullptr);

  std::uint32_t colour() const { return colour_; }
  void setColour(std::uint32_t colour);
  // Opens the choice (what a click does). Returns true when the colour changed.
  bool choose();

  // Replaces the dialog: gets the colour and returns false when the choice is cancelled.
  static std::function<bool(std::uint32_t&)> chooseHook;

 signals:
  void colourChanged();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  QSize sizeHint() const override { return {60, 16}; }

 private:
  std::uint32_t colour_ = 0;
};

}  // namespace kvt::graphics
