// The page "图示" of the road window: what the screen drawing and the CAD drawing hold, the
// colours of the lines, the fonts of the points and labels, and the CAD sizes. The settings are
// kept with the window's options and read by drawParam() and cadParam().
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "graphics/ui/font_sample.h"
#include "road/ui/road_form.h"
#include "shell/ui/widget_kit.h"

namespace kvt::road {

namespace {

using kvt::graphics::TcolourSample;
using kvt::graphics::TfontSample;

// Tooltips for the font samples: kHintSymbol goes on the point symbol samples, and kHintFont on
// the label samples.
constexpr const char* kHintFont = "单击设置字体、大小、颜色";
constexpr const char* kHintSymbol = "单击选择颜色和大小";

// Copies size, colour and name into the TmapFont that the font sample widgets use; drawFontOf
// converts it back.
TmapFont mapFontOf(const TdrawFont& f) {
  TmapFont m;
  m.height = f.size;
  m.colour = f.colour;
  m.name = f.name;
  return m;
}

TdrawFont drawFontOf(const TmapFont& m) {
  // Only the low 24 bits of the colour are kept, so a colour of 0x01FF0000 comes back as 0xFF0000.
  return {m.height, static_cast<int>(m.colour & 0xFFFFFF), m.name};
}

}  // namespace

// The widgets start from default TrdDrawParam and TroadCadParam values, and showDrawOptions
// overwrites them later with the stored options. Every member assigned here is read by drawParam,
// cadParam and showDrawOptions, so all of them must exist before those run.
QWidget* TroadForm::buildDrawPage() {
  const kvt::shell::TWidgetKit kit(this);
  const TrdDrawParam d;
  const TroadCadParam c;
  auto* w = new QWidget(this);
  auto* h = new QHBoxLayout(w);

  // The screen drawing: each group with its sample line or labels.
  auto* screen = new QGroupBox(QStringLiteral("屏幕图形"), w);
  auto* g1 = new QGridLayout(screen);
  // The lambdas capture row by reference. Each one places its widget on the current row, and the
  // caller moves to the next row with ++row.
  int row = 0;
  auto check = [&](QCheckBox*& box, const char* caption, const char* name, bool on) {
    box = makeCheck(QString::fromUtf8(caption), on);
    box->setObjectName(QString::fromUtf8(name));
    g1->addWidget(box, row, 0);
  };
  auto colour = [&](TcolourSample*& s, const char* name, int value) {
    s = new TcolourSample(static_cast<std::uint32_t>(value), screen);
    s->setObjectName(QString::fromUtf8(name));
    g1->addWidget(s, row, 1);
  };
  // The caller chooses the column: 1 for a point symbol and 2 for its label. A click opens the
  // chooser for font or colour.
  auto font = [&](TfontSample*& s, const char* sample, const char* name, const TdrawFont& f,
                  int column, bool symbol) {
    s = new TfontSample(QString::fromUtf8(sample), mapFontOf(f), screen);
    s->setObjectName(QString::fromUtf8(name));
    s->setChooseOnClick(true);
    s->setToolTip(QString::fromUtf8(symbol ? kHintSymbol : kHintFont));
    g1->addWidget(s, row, column);
  };
  check(drawCentreCheck_, "线路中心线", "drawCenterLine", d.centerLine);
  colour(centerLineColor_, "centerLineColor", d.centerLineColor);
  ++row;
  check(drawJdLinesCheck_, "交点连线", "drawCrossLine", d.crossLine);
  colour(crosslineColor_, "crosslineColor", d.crosslineColor);
  ++row;
  check(drawJdNamesCheck_, "交点", "drawJdName", d.jdName);
  font(jdPntFont_, "○", "jdPntFont", d.jdPntFont, 1, true);
  font(jdnamefont_, "JD1", "jdnamefont", d.jdnamefont, 2, false);
  ++row;
  check(drawCurvePointsCheck_, "曲控点", "drawCrvCtrlPnt", d.crvCtrlPnt);
  drawCurvePointsCheck_->setToolTip(QStringLiteral("曲线类型分界点"));
  font(crvcpFont_, "○", "crvcpFont", d.crvcpFont, 1, true);
  font(crvcpNameFont_, "ZH", "crvcpNameFont", d.crvcpNameFont, 2, false);
  ++row;
  check(drawDetailCheck_, "细部点", "drawDetailPnt", d.detailPnt);
  font(dtlpFont_, "○", "dtlpFont", d.dtlpFont, 1, true);
  font(dtlpNameFont_, "DK1+100", "dtlpNameFont", d.dtlpNameFont, 2, false);
  ++row;
  check(drawKmCheck_, "公里桩", "drawKmPnt", d.kmPnt);
  drawKmCheck_->setToolTip(QStringLiteral("公里桩号"));
  // The kilometre row has only a label font, in column 2, and column 1 stays empty.
  font(kmFont_, "DK1", "kmFont", d.kmFont, 2, false);
  ++row;
  // The button spans three columns. row++ puts the stretch on the empty row below it, which keeps
  // the rows above at the top.
  g1->addWidget(kit.button(QStringLiteral("proc.draw")), row++, 0, 1, 3);
  g1->setRowStretch(row, 1);
  // The stretch in column 3 keeps columns 0 to 2 at their natural width.
  g1->setColumnStretch(3, 1);

  // The CAD drawing: each part with its sizes in drawing units.
  auto* cad = new QGroupBox(QStringLiteral("绘制AutoCAD图形"), w);
  auto* g2 = new QGridLayout(cad);
  // row is reset for the CAD grid; cadCheck and size capture the same variable.
  row = 0;
  auto cadCheck = [&](QCheckBox*& box, const char* caption, const char* name, bool on) {
    box = makeCheck(QString::fromUtf8(caption), on);
    box->setObjectName(QString::fromUtf8(name));
    g2->addWidget(box, row, 0);
  };
  // The label goes in the given column and the box in the next one, so columns 1 and 3 give the
  // pairs 1–2 and 3–4. This is why the rows below span 5 columns.
  auto size = [&](QDoubleSpinBox*& box, const char* caption, const char* name, double value,
                  int column) {
    box = new QDoubleSpinBox(cad);
    box->setObjectName(QString::fromUtf8(name));
    // setValue clamps to this range, so a stored size of 0 shows as 0.01 and cadParam reads 0.01
    // back.
    box->setRange(0.01, 1000.0);
    box->setDecimals(2);
    box->setValue(value);
    g2->addWidget(new QLabel(QString::fromUtf8(caption), cad), row, column);
    g2->addWidget(box, row, column + 1);
  };
  cadCheck(cadCentreCheck_, "CAD中线", "caddrawCentre", c.centre);
  cadCentreCheck_->setToolTip(QStringLiteral("连续的线路中心线"));
  ++row;
  cadCheck(cadCurvePointsCheck_, "CAD曲控点", "caddrawCrvctrlpnt", c.ctrlPnt);
  size(cadCtrlDiameter_, "直径", "cadCrvctrlDiameter", c.ctrlDiameter, 1);
  size(cadCtrlTextHeight_, "字号", "cadCrvctrlTextHeight", c.ctrlTextHeight, 3);
  ++row;
  cadCheck(cadTangentCheck_, "CAD切线", "caddrawTan", c.tangent);
  cadTangentCheck_->setToolTip(QStringLiteral("交点法或公路交点法定义的交点连线"));
  ++row;
  cadCheck(cadJdCheck_, "CAD交点", "caddrawCross", c.cross);
  size(cadCrossDiameter_, "直径", "cadCrossDiameter", c.crossDiameter, 1);
  size(cadCrossTextHeight_, "字号", "cadCrossTextHeight", c.crossTextHeight, 3);
  ++row;
  cadCheck(cadDetailCheck_, "CAD细部点", "caddrawdetailpnt", c.detail);
  size(cadDetailSize_, "直径", "cadDetailSize", c.detailSize, 1);
  ++row;
  cadCheck(cadChainageCheck_, "里程注记", "cadDrawchainage", c.chainage);
  size(cadChainageTextHeight_, "字号", "cadChainageTextHeight", c.chainageTextHeight, 3);
  ++row;
  // Only the right button is kept as a member. Both buttons share the group box, so Qt keeps
  // exactly one of them checked, and left always means the right button is not checked.
  auto* side = new QGroupBox(QStringLiteral("里程标注"), cad);
  side->setToolTip(QStringLiteral("里程标注在中线的边侧位置"));
  auto* sv = new QHBoxLayout(side);
  chainageRight_ = new QRadioButton(QStringLiteral("右侧"), side);
  chainageRight_->setObjectName(QStringLiteral("cadChainageRight"));
  chainageRight_->setChecked(c.chainageRight);
  auto* left = new QRadioButton(QStringLiteral("左侧"), side);
  left->setChecked(!c.chainageRight);
  sv->addWidget(chainageRight_);
  sv->addWidget(left);
  g2->addWidget(side, row++, 0, 1, 5);
  g2->addWidget(kit.button(QStringLiteral("proc.cadOut")), row++, 0, 1, 5);
  g2->setRowStretch(row, 1);

  h->addWidget(screen);
  h->addWidget(cad);
  h->addStretch(1);
  return w;
}

// Builds the options from what the widgets show now. Colours are cast from unsigned to int, and
// fonts go through drawFontOf.
TrdDrawParam TroadForm::drawParam() const {
  TrdDrawParam p;
  p.centerLine = drawCentreCheck_->isChecked();
  p.centerLineColor = static_cast<int>(centerLineColor_->colour());
  p.crossLine = drawJdLinesCheck_->isChecked();
  p.crosslineColor = static_cast<int>(crosslineColor_->colour());
  p.jdName = drawJdNamesCheck_->isChecked();
  p.jdPntFont = drawFontOf(jdPntFont_->mapFont());
  p.jdnamefont = drawFontOf(jdnamefont_->mapFont());
  p.crvCtrlPnt = drawCurvePointsCheck_->isChecked();
  p.crvcpFont = drawFontOf(crvcpFont_->mapFont());
  p.crvcpNameFont = drawFontOf(crvcpNameFont_->mapFont());
  p.detailPnt = drawDetailCheck_->isChecked();
  p.dtlpFont = drawFontOf(dtlpFont_->mapFont());
  p.dtlpNameFont = drawFontOf(dtlpNameFont_->mapFont());
  p.kmPnt = drawKmCheck_->isChecked();
  p.kmFont = drawFontOf(kmFont_->mapFont());
  return p;
}

// chainageRight is read from the right button alone; the left button is its complement.
TroadCadParam TroadForm::cadParam() const {
  TroadCadParam p;
  p.centre = cadCentreCheck_->isChecked();
  p.ctrlPnt = cadCurvePointsCheck_->isChecked();
  p.tangent = cadTangentCheck_->isChecked();
  p.cross = cadJdCheck_->isChecked();
  p.detail = cadDetailCheck_->isChecked();
  p.chainage = cadChainageCheck_->isChecked();
  p.ctrlDiameter = cadCtrlDiameter_->value();
  p.ctrlTextHeight = cadCtrlTextHeight_->value();
  p.crossDiameter = cadCrossDiameter_->value();
  p.crossTextHeight = cadCrossTextHeight_->value();
  p.detailSize = cadDetailSize_->value();
  p.chainageTextHeight = cadChainageTextHeight_->value();
  p.chainageRight = chainageRight_->isChecked();
  return p;
}

// Does the reverse of drawParam and cadParam. saveOptions reads the widgets back, so what this
// sets is also what gets saved unless the user changes it.
void TroadForm::showDrawOptions() {
  const TrdDrawParam& d = dm_.options.draw;
  drawCentreCheck_->setChecked(d.centerLine);
  centerLineColor_->setColour(static_cast<std::uint32_t>(d.centerLineColor));
  drawJdLinesCheck_->setChecked(d.crossLine);
  crosslineColor_->setColour(static_cast<std::uint32_t>(d.crosslineColor));
  drawJdNamesCheck_->setChecked(d.jdName);
  jdPntFont_->setMapFont(mapFontOf(d.jdPntFont));
  jdnamefont_->setMapFont(mapFontOf(d.jdnamefont));
  drawCurvePointsCheck_->setChecked(d.crvCtrlPnt);
  crvcpFont_->setMapFont(mapFontOf(d.crvcpFont));
  crvcpNameFont_->setMapFont(mapFontOf(d.crvcpNameFont));
  drawDetailCheck_->setChecked(d.detailPnt);
  dtlpFont_->setMapFont(mapFontOf(d.dtlpFont));
  dtlpNameFont_->setMapFont(mapFontOf(d.dtlpNameFont));
  drawKmCheck_->setChecked(d.kmPnt);
  kmFont_->setMapFont(mapFontOf(d.kmFont));
  const TroadCadParam& c = dm_.options.cad;
  cadCentreCheck_->setChecked(c.centre);
  cadCurvePointsCheck_->setChecked(c.ctrlPnt);
  cadTangentCheck_->setChecked(c.tangent);
  cadJdCheck_->setChecked(c.cross);
  cadDetailCheck_->setChecked(c.detail);
  cadChainageCheck_->setChecked(c.chainage);
  cadCtrlDiameter_->setValue(c.ctrlDiameter);
  cadCtrlTextHeight_->setValue(c.ctrlTextHeight);
  cadCrossDiameter_->setValue(c.crossDiameter);
  cadCrossTextHeight_->setValue(c.crossTextHeight);
  cadDetailSize_->setValue(c.detailSize);
  cadChainageTextHeight_->setValue(c.chainageTextHeight);
  // Qt ignores setChecked(false) on the checked button of an auto-exclusive set. Checking the left
  // button below is what actually moves the choice to it.
  chainageRight_->setChecked(c.chainageRight);
  // The other radio button of the group follows.
  if (!c.chainageRight)
    for (QRadioButton* r : chainageRight_->parentWidget()->findChildren<QRadioButton*>())
      if (r != chainageRight_) r->setChecked(true);
}

}  // namespace kvt::road
