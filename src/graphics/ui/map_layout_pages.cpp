/*
 * Builds the three structure pages as vertical stacks of form rows, group boxes and command
 * buttons, and reads their boxes back into records. A shared helper adds the chainage, offset and
 * angle rows to the cap and pile pages. TplaceBoxes::read turns those rows into a TplaceInput with
 * the angle in radians. Every number goes through numberOf, so a box that is not a finite number
 * stops the read and leaves its caption and text in `why`. The culvert page recounts its segments
 * whenever its length, joint, height or slope boxes are edited, and shows the right end segment
 * and the total.
 */
#include "graphics/ui/map_layout_pages.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "foundations/angles.h"
#include "foundations/numtext.h"
#include "graphics/ui/font_sample.h"
#include "shell/ui/widget_kit.h"

namespace kvt::graphics {

namespace {

// Labels use plain text format, so a caption is never read as rich text.
QLabel* plainLabel(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  return l;
}

// A number box: its value, or nothing with "caption不是数值" in why.
std::optional<double> numberOf(const QLineEdit* box, const QString& caption, QString* why) {
  double v = 0;
  // The text is trimmed before parsing, and a parsed value that is infinite or NaN is refused like
  // bad text. `why` may be null; then only the empty result reports the failure.
  if (tryTxtToFloat(box->text().trimmed().toStdString(), v) && std::isfinite(v)) return v;
  if (why) *why = caption + QStringLiteral("不是数值：") + box->text();
  return std::nullopt;
}

// Every box gets a minimum width of 80 pixels, so short defaults such as "0" do not shrink it.
QLineEdit* box(const QString& text, QWidget* parent) {
  auto* b = new QLineEdit(text, parent);
  b->setMinimumWidth(80);
  return b;
}

// Fills the three TplaceBoxes pointers, so `place.read` works only after this has run in a page
// constructor. The defaults read as chainage DK0, offset 0 and angle 0.
void addPlaceRows(QFormLayout* form, TplaceBoxes& place, QWidget* parent) {
  place.chainage = box(QStringLiteral("DK0"), parent);
  place.offset = box(QStringLiteral("0"), parent);
  place.offset->setToolTip(QStringLiteral("右侧为正，左侧为负"));
  place.angle = box(QStringLiteral("0"), parent);
  place.angle->setToolTip(QStringLiteral("由法线方向顺时针转的角度(d.ms)"));
  form->addRow(plainLabel(QStringLiteral("里程"), parent), place.chainage);
  form->addRow(plainLabel(QStringLiteral("偏距(m)"), parent), place.offset);
  form->addRow(plainLabel(QStringLiteral("与法向顺时针方向的夹角:"), parent), place.angle);
}

}  // namespace

std::optional<TplaceInput> TplaceBoxes::read(QString* why) const {
  // Both boxes are parsed before the check. When both fail, `why` holds the angle's message,
  // because it was written last.
  const auto off = numberOf(offset, QStringLiteral("偏距"), why);
  const auto ang = numberOf(angle, QStringLiteral("夹角"), why);
  if (!off || !ang) return std::nullopt;
  // The angle box holds degrees in d.ms form and is converted to radians here. The chainage is
  // passed on as trimmed text without any check.
  return TplaceInput{chainage->text().trimmed(), *off, dms2rad(*ang)};
}

// The page's public fields are its boxes, which the window reads through `place.read` and `cap`.
// The buttons come from the kit's rows, and no connection is made to them here.
TcapPage::TcapPage(const kvt::shell::TWidgetKit& kit, QWidget* parent) : QWidget(parent) {
  auto* v = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  addPlaceRows(form, place, this);
  v->addLayout(form);
  auto* group = new QGroupBox(QStringLiteral("矩形承台角点坐标"), this);
  auto* gf = new QFormLayout(group);
  length = box(QStringLiteral("10"), group);
  width = box(QStringLiteral("10"), group);
  name = box(QStringLiteral("1#墩"), group);
  gf->addRow(plainLabel(QStringLiteral("承台纵向长度(m):"), group), length);
  gf->addRow(plainLabel(QStringLiteral("承台横向宽度(m):"), group), width);
  gf->addRow(plainLabel(QStringLiteral("承台号"), group), name);
  toTable = new QCheckBox(QStringLiteral("承台坐标添加到表格中"), group);
  gf->addRow(toTable);
  v->addWidget(group);
  auto* buttons = new QHBoxLayout;
  add = kit.button(QStringLiteral("map.cap.add"), this);
  piles = kit.button(QStringLiteral("map.cap.piles"), this);
  buttons->addWidget(add);
  buttons->addWidget(piles);
  buttons->addStretch();
  v->addLayout(buttons);
  v->addStretch();
}

// Only length and width are checked; the name is taken trimmed as typed, even when it is empty.
std::optional<TpileCap> TcapPage::cap(QString* why) const {
  const auto L = numberOf(length, QStringLiteral("承台纵向长度"), why);
  const auto W = numberOf(width, QStringLiteral("承台横向宽度"), why);
  if (!L || !W) return std::nullopt;
  return TpileCap{*L, *W, name->text().trimmed().toStdString()};
}

TpilePage::TpilePage(const kvt::shell::TWidgetKit& kit, QWidget* parent) : QWidget(parent) {
  auto* v = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  addPlaceRows(form, place, this);
  v->addLayout(form);
  auto* group = new QGroupBox(QStringLiteral("桩基位置和尺寸定义"), this);
  auto* gv = new QVBoxLayout(group);
  auto* gf = new QFormLayout;
  prefix = box(QStringLiteral("1#墩"), group);
  diameter = box(QStringLiteral("3"), group);
  font = new TfontSample(QStringLiteral("桩号字体"), TmapFont{12, 0, "宋体"}, group);
  gf->addRow(plainLabel(QStringLiteral("桩号前缀:"), group), prefix);
  gf->addRow(plainLabel(QStringLiteral("桩直径(m):"), group), diameter);
  gf->addRow(font);
  gv->addLayout(gf);
  for (const char* line :
       {"承台局部坐标系说明：", "以承台中心为原点；", "以承台横向轴线为X轴(线路左侧为正)",
        "以承台纵向轴线为Y轴(线路前向为正)", "按上述坐标系定义输入桩中心位置：", "序号，x，y"})
    gv->addWidget(plainLabel(QString::fromUtf8(line), group));
  memo = new QPlainTextEdit(group);
  // The default lists four piles at (±3, ±3) m, one in each quadrant of the cap's local axes
  // described by the note above.
  memo->setPlainText(QStringLiteral("1,-3,3\n2,3,3\n3,-3,-3\n4,3,-3"));
  // Stretch factor 1 lets the memo take the group's spare height, and the group in turn takes the
  // page's spare height.
  gv->addWidget(memo, 1);
  toTable = new QCheckBox(QStringLiteral("桩坐标添加到表格中"), group);
  gv->addWidget(toTable);
  v->addWidget(group, 1);
  add = kit.button(QStringLiteral("map.piles.add"), this);
  v->addWidget(add, 0, Qt::AlignLeft);
}

// Only the diameter is checked. The memo's rows are not part of the returned layout.
std::optional<TpileLayout> TpilePage::piles(QString* why) const {
  const auto d = numberOf(diameter, QStringLiteral("桩直径"), why);
  if (!d) return std::nullopt;
  TpileLayout p;
  p.prefix = prefix->text().trimmed().toStdString();
  p.diameter = *d;
  p.font = font->mapFont();
  return p;
}

TculvertPage::TculvertPage(const kvt::shell::TWidgetKit& kit, QWidget* parent) : QWidget(parent) {
  auto* v = new QVBoxLayout(this);
  auto* group = new QGroupBox(QStringLiteral("涵洞定位尺寸"), this);
  auto* gf = new QFormLayout(group);
  // The long captions put their box on the next line, so the page fits a narrow side panel.
  gf->setRowWrapPolicy(QFormLayout::WrapLongRows);
  chainage = box(QStringLiteral("DK"), group);
  crossAngle = box(QStringLiteral("0"), group);
  leftLen = box(QString(), group);
  rightLen = box(QString(), group);
  stdLen = box(QStringLiteral("5"), group);
  joint = box(QStringLiteral("0.02"), group);
  width = box(QStringLiteral("4"), group);
  leftCast = box(QString(), group);
  baseHeight = box(QString(), group);
  slope = box(QStringLiteral("2"), group);
  // The right end segment and the total are labels rather than boxes, because showSegments
  // computes them.
  rightCast = plainLabel(QString(), group);
  castSum = plainLabel(QString(), group);
  castSum->setWordWrap(true);
  skew = new QCheckBox(QStringLiteral("斜洞口"), group);
  gf->addRow(plainLabel(QStringLiteral("中心里程"), group), chainage);
  gf->addRow(plainLabel(QStringLiteral("涵洞轴顺转到线路法线的角度(dms)"), group), crossAngle);
  gf->addRow(skew);
  gf->addRow(plainLabel(QStringLiteral("洞身左侧轴线长度(m)"), group), leftLen);
  gf->addRow(plainLabel(QStringLiteral("洞身右侧轴线长度(m)"), group), rightLen);
  gf->addRow(plainLabel(QStringLiteral("标准节段长度(m)"), group), stdLen);
  gf->addRow(plainLabel(QStringLiteral("节段间伸缩缝长度(m)"), group), joint);
  gf->addRow(plainLabel(QStringLiteral("洞身宽度(m)"), group), width);
  gf->addRow(plainLabel(QStringLiteral("端头节段(轴线)长度(m)"), group), leftCast);
  gf->addRow(plainLabel(QStringLiteral("长度"), group), rightCast);
  gf->addRow(plainLabel(QStringLiteral("涵洞中心底标高(m)"), group), baseHeight);
  gf->addRow(plainLabel(QStringLiteral("涵洞底面流水坡率%(线路左侧向右侧）"), group), slope);
  gf->addRow(plainLabel(QStringLiteral("总节数:"), group), castSum);
  v->addWidget(group);
  font = new TfontSample(QStringLiteral("角点字体"), TmapFont{12, 255, "宋体"}, this);
  v->addWidget(font);
  axisPoints = new QCheckBox(QStringLiteral("包含轴线点"), this);
  toTable = new QCheckBox(QStringLiteral("角点坐标添加到表格"), this);
  v->addWidget(axisPoints);
  v->addWidget(toTable);
  add = kit.button(QStringLiteral("map.culvert.add"), this);
  v->addWidget(add, 0, Qt::AlignLeft);
  v->addStretch();
  // Each listed box recounts on every keystroke. Chainage, angle, width and the check boxes are
  // not connected, and both labels stay empty until a listed box is edited.
  for (QLineEdit* b : {leftLen, rightLen, stdLen, joint, leftCast, baseHeight, slope})
    connect(b, &QLineEdit::textChanged, this, &TculvertPage::showSegments);
}

std::optional<Tculvert> TculvertPage::culvert(QString* why) const {
  Tculvert c;
  c.chainage = chainage->text().trimmed().toStdString();
  // Each entry ties a box to its caption and to the record field it fills. One loop then parses
  // all nine numbers and stops at the first that fails, leaving that caption in `why`.
  struct Num {
    QLineEdit* box;
    const char* caption;
    double* into;
  } nums[] = {{crossAngle, "涵洞轴顺转到线路法线的角度", &c.crossAngle},
              {leftLen, "洞身左侧轴线长度", &c.leftLen},
              {rightLen, "洞身右侧轴线长度", &c.rightLen},
              {stdLen, "标准节段长度", &c.stdCastlen},
              {joint, "节段间伸缩缝长度", &c.dlmlen},
              {width, "洞身宽度", &c.cvtwidth},
              {leftCast, "端头节段长度", &c.leftCastlen},
              {baseHeight, "涵洞中心底标高", &c.centerBaseHeight},
              {slope, "涵洞底面流水坡率", &c.waterSlope}};
  for (const Num& n : nums) {
    const auto v = numberOf(n.box, QString::fromUtf8(n.caption), why);
    if (!v) return std::nullopt;
    *n.into = *v;
  }
  // The conversions run after the loop. The angle box holds d.ms degrees and becomes radians, and
  // the slope is typed in per cent, so 2 becomes 0.02.
  c.crossAngle = dms2rad(c.crossAngle);
  c.waterSlope /= 100.0;
  c.skewPortal = skew->isChecked();
  c.axisPoints = axisPoints->isChecked();
  c.cornerPntnameFont = font->mapFont();
  return c;
}

// With the default boxes, leftLen, rightLen and baseHeight are empty. culvert therefore fails at
// the left length, the first empty box in its list, and "总节数:" shows that message.
void TculvertPage::showSegments() {
  QString why;
  std::optional<Tculvert> c = culvert(&why);
  std::string reason;
  // On success culvertSegments fills rightCastlen and castSum. On failure its reason is shown, and
  // the parse message is used only when the boxes themselves did not parse.
  if (c && culvertSegments(*c, &reason)) {
    // The right end segment is formatted through fmtNum(1, 3, …) and followed by the unit m.
    rightCast->setText(QString::fromStdString(fmtNum(1, 3, c->rightCastlen)) + QStringLiteral("m"));
    castSum->setText(QString::number(c->castSum));
    return;
  }
  rightCast->setText(QString());
  castSum->setText(c ? QString::fromStdString(reason) : why);
}

}  // namespace kvt::graphics
