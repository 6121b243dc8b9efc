/*
 * Builds the road window's stake page: the stake grid beside five tabs for adding stake series,
 * single-point and pile-cap queries, chained polar detail points, setting out from a station, and
 * batch reports. The tabs' buttons are made by id through the widget kit, so their captions, hints
 * and handlers come from the table calcCommands fills. Handlers that edit stakes read the whole
 * stake table into rows, let the road library's stake routines work on them, write the rows back
 * and call changed(). Problems are reported through say.
 */
#include "road/ui/road_form.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>

#include "graphics/ui/map_form.h"
#include "road/ui/road_form_parts.h"
#include "shell/ui/table_grid.h"
#include "shell/ui/widget_kit.h"

namespace kvt::road {

namespace {

// The small picture of the detail tab: the forward direction in black, the target's in red,
// north up.
class TdirectionPicture : public QWidget {
 public:
  explicit TdirectionPicture(QWidget* parent) : QWidget(parent) { setFixedSize(90, 90); }
  void set(std::optional<double> forwardDeg, std::optional<double> targetDeg) {
    forward_ = forwardDeg;
    target_ = targetDeg;
    update();
  }

 protected:
  // Azimuths are degrees clockwise from north, and screen y grows downward, so direction a ends at
  // (sin a, −cos a); for example, 90° draws a ray straight to the right. The radius leaves a
  // 6-pixel margin.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::white);
    const QPointF c(width() / 2.0, height() / 2.0);
    const double r = width() / 2.0 - 6;
    auto ray = [&](std::optional<double> deg, const QColor& colour) {
      // An unknown direction draws no ray, so either ray may be missing.
      if (!deg) return;
      const double a = *deg * kPi / 180.0;
      p.setPen(QPen(colour, 2));
      p.drawLine(c, c + QPointF(r * std::sin(a), -r * std::cos(a)));
    };
    ray(forward_, Qt::black);
    ray(target_, Qt::red);
  }

 private:
  std::optional<double> forward_, target_;
};

// A tab's boxes in a scroll area, so the window fits a small screen.
QWidget* scrolled(QWidget* w) {
  // A resizable widget widens with the area and scrolls only when the area is smaller than its
  // boxes.
  auto* a = new QScrollArea;
  a->setWidget(w);
  a->setWidgetResizable(true);
  a->setFrameShape(QFrame::NoFrame);
  return a;
}

}  // namespace

QWidget* TroadForm::buildCalcPage() {
  using Kit = kvt::shell::TWidgetKit;
  const Kit kit(this);
  auto* g = makeGrid(dm_.ADO_Roadtl, QString::fromUtf8(kPageCalc));
  g->setToolTip(QStringLiteral("双击重新计算坐标"));
  calcTabs_ = new QTabWidget(this);

  // "添加计算"
  auto* add = new QWidget(this);
  auto* f1 = new QFormLayout(add);
  Kit::field(f1, QStringLiteral("从里程："), fromChainageEdit_ = makeEdit());
  Kit::field(f1, QStringLiteral("到里程："), toChainageEdit_ = makeEdit());
  Kit::field(f1, QStringLiteral("间距(m):"), stepEdit_ = makeEdit(QStringLiteral("20")));
  Kit::field(f1, QStringLiteral("偏距(m):"), sideOffsetEdit_ = makeEdit(QStringLiteral("0")),
             QStringLiteral("|距离线路中心的距离，右侧为正,左侧为负"));
  f1->addRow(centreStakeCheck_ = makeCheck(QStringLiteral("中桩坐标"), true));
  f1->addRow(sideStakeCheck_ = makeCheck(QStringLiteral("边桩坐标")));
  f1->addRow(bothSidesCheck_ = makeCheck(QStringLiteral("两侧")));
  // Azimuth starts checked and height unchecked, matching the default heading of TaddStakesResult.
  f1->addRow(azimuthCheck_ = makeCheck(QStringLiteral("切线方位(dms)"), true),
             heightCheck_ = makeCheck(QStringLiteral("中桩高程H")));
  f1->addRow(trimZerosCheck_ = makeCheck(QStringLiteral("里程不保留小数点后的零")));
  // "中桩高程H" and "切线方位(dms)" exclude each other; the H column's heading and the values
  // of the stakes under it follow.
  connect(heightCheck_, &QCheckBox::toggled, this, [this](bool on) {
    // Unchecking the azimuth box fires its own handler, which sets heightCheck_ to on again; it
    // already is, so no signal follows. Only this handler restates the column: turning azimuth on
    // unchecks height, and height's toggled(false) restates the column as azimuths.
    azimuthCheck_->setChecked(!on);
    restateHeightColumn(on);
  });
  connect(azimuthCheck_, &QCheckBox::toggled, this,
          [this](bool on) { heightCheck_->setChecked(!on); });
  f1->addRow(kit.button(QStringLiteral("road.addStakes")));
  calcTabs_->addTab(scrolled(add), QStringLiteral("添加计算"));

  // "单点查询"
  auto* q = new QWidget(this);
  auto* f2 = new QFormLayout(q);
  Kit::field(f2, QStringLiteral("里程"), queryChainageEdit_ = makeEdit(),
             QStringLiteral("断链里程"));
  Kit::field(f2, QStringLiteral("偏距"), queryOffsetEdit_ = makeEdit(QStringLiteral("0")),
             QStringLiteral("右侧为正，左侧为负"));
  Kit::field(f2, QStringLiteral("与法向顺时针方向的夹角:"),
             queryAngleEdit_ = makeEdit(QStringLiteral("0")),
             QStringLiteral("由法线方向顺时针转的角度(d.ms)"));
  // Enter in the chainage box moves to the offset box, and Enter there runs the query.
  connect(queryChainageEdit_, &QLineEdit::returnPressed, queryOffsetEdit_,
          [this] { queryOffsetEdit_->setFocus(); });
  connect(queryOffsetEdit_, &QLineEdit::returnPressed, this, [this] { queryDown(); });
  f2->addRow(kit.button(QStringLiteral("road.queryDown")),
             kit.button(QStringLiteral("road.queryUp")));
  Kit::field(f2, QStringLiteral("X"), queryXEdit_ = makeEdit());
  Kit::field(f2, QStringLiteral("Y"), queryYEdit_ = makeEdit());
  Kit::field(f2, QStringLiteral("切向"), queryAzimuthEdit_ = makeEdit(),
             QStringLiteral("中线点处的向前切线方位"));
  Kit::field(f2, QStringLiteral("H"), queryHEdit_ = makeEdit());
  f2->addRow(kit.button(QStringLiteral("road.toStation")),
             kit.button(QStringLiteral("road.toBacksight")));
  f2->addRow(kit.button(QStringLiteral("road.toForesight")),
             kit.button(QStringLiteral("road.toDetail")));
  Kit::field(f2, QStringLiteral("承台纵向长度(m):"),
             capLengthEdit_ = makeEdit(QStringLiteral("10")));
  Kit::field(f2, QStringLiteral("承台横向宽度(m):"),
             capWidthEdit_ = makeEdit(QStringLiteral("10")));
  Kit::field(f2, QStringLiteral("承台号"), capNameEdit_ = makeEdit(QStringLiteral("1号承台")));
  f2->addRow(kit.button(QStringLiteral("road.pileCap")));
  calcTabs_->addTab(scrolled(q), QStringLiteral("单点查询"));

  // "细部坐标"
  auto* d = new QWidget(this);
  auto* f3 = new QFormLayout(d);
  // The name starts at "A" and is advanced by detailAdvance when auto numbering is on.
  Kit::field(f3, QStringLiteral("点名"), detailNameEdit_ = makeEdit(QStringLiteral("A")));
  Kit::field(f3, QStringLiteral("当前X"), detailXEdit_ = makeEdit());
  Kit::field(f3, QStringLiteral("当前Y"), detailYEdit_ = makeEdit());
  Kit::field(f3, QStringLiteral("方位"), detailAzimuthEdit_ = makeEdit());
  Kit::field(f3, QStringLiteral("前方顺转角度(d.ms)"),
             detailTurnEdit_ = makeEdit(QStringLiteral("90.0000")));
  Kit::field(f3, QStringLiteral("前方距离"), detailDistanceEdit_ = makeEdit());
  Kit::field(f3, QStringLiteral("目标X"), targetXEdit_ = makeEdit());
  Kit::field(f3, QStringLiteral("目标Y"), targetYEdit_ = makeEdit());
  Kit::field(f3, QStringLiteral("目标方位"), targetAzimuthEdit_ = makeEdit());
  f3->addRow(autoNumberCheck_ = makeCheck(QStringLiteral("自动增号"), true),
             showDetailCheck_ = makeCheck(QStringLiteral("图示")));
  directions_ = new TdirectionPicture(d);
  f3->addRow(directions_);
  f3->addRow(kit.button(QStringLiteral("road.detailCompute")),
             kit.button(QStringLiteral("road.detailAdvance")));
  f3->addRow(kit.button(QStringLiteral("road.detailAppend")));
  calcTabs_->addTab(scrolled(d), QStringLiteral("细部坐标"));

  // "放样"
  auto* s = new QWidget(this);
  auto* f4 = new QFormLayout(s);
  Kit::field(f4, QStringLiteral("测站X"), stationXEdit_ = makeEdit());
  Kit::field(f4, QStringLiteral("测站Y"), stationYEdit_ = makeEdit());
  Kit::field(f4, QStringLiteral("后视X"), backsightXEdit_ = makeEdit());
  Kit::field(f4, QStringLiteral("后视Y"), backsightYEdit_ = makeEdit());
  Kit::field(f4, QStringLiteral("前视X"), foresightXEdit_ = makeEdit());
  Kit::field(f4, QStringLiteral("前视Y"), foresightYEdit_ = makeEdit());
  // This box decides what the set-out button does: with it, the current table row; without it, a
  // new row from the foresight boxes.
  f4->addRow(useTableCheck_ = makeCheck(QStringLiteral("使用用表格坐标")));
  f4->addRow(kit.button(QStringLiteral("road.setOut")),
             kit.button(QStringLiteral("road.setOutAll")));
  calcTabs_->addTab(scrolled(s), QStringLiteral("放样"));

  // "批量报表"
  auto* r = new QWidget(this);
  auto* f5 = new QFormLayout(r);
  f5->addRow(reportJdCheck_ = makeCheck(QStringLiteral("交点法定义表")));
  f5->addRow(reportHwjdCheck_ = makeCheck(QStringLiteral("公路交点法定义表")));
  f5->addRow(reportElmCheck_ = makeCheck(QStringLiteral("积木法定义表")));
  f5->addRow(reportProfileCheck_ = makeCheck(QStringLiteral("纵坡表")));
  f5->addRow(reportStakesCheck_ = makeCheck(QStringLiteral("逐桩表"), true));
  // Only the Word button is kept because batchReport asks just that one; Excel is the default.
  toWord_ = new QRadioButton(QStringLiteral("Ms Word"), this);
  auto* toExcel = new QRadioButton(QStringLiteral("Ms Excel"), this);
  toExcel->setChecked(true);
  auto* to = new QHBoxLayout;
  to->addWidget(toWord_);
  to->addWidget(toExcel);
  f5->addRow(QStringLiteral("输出到"), to);
  f5->addRow(kit.button(QStringLiteral("road.batchReport")));
  calcTabs_->addTab(scrolled(r), QStringLiteral("批量报表"));

  auto* split = new QSplitter(Qt::Horizontal, this);
  split->addWidget(g);
  split->addWidget(calcTabs_);
  calcTabs_->setMinimumWidth(400);
  // The grid gets three parts of any extra width and the tabs none.
  split->setStretchFactor(0, 3);
  QList<QWidget*> buttons;
  for (const char* id : {"road.calcCoor", "road.reverse", "road.clearStakes"})
    buttons << kit.button(QString::fromUtf8(id));
  return pageWith(this, buttons, split);
}

// The rows of the page's buttons.
kvt::shell::TCommandTable TroadForm::calcCommands() {
  using kvt::shell::TCommand;
  kvt::shell::TCommandTable t;
  // Each call adds one command; the page's buttons are found by these ids.
  auto button = [&t](const char* id, const QString& caption, const QString& hint,
                     std::function<void()> handler) {
    t.add({.id = QString::fromUtf8(id),
           .caption = caption,
           .hint = hint,
           .handler = std::move(handler)});
  };
  button("road.reverse", QStringLiteral("反算"), {}, [this] { reverseStakes(); });
  button("road.clearStakes", QStringLiteral("清空"), {}, [this] {
    // Clearing writes an empty row list, which removes every stake.
    writeStakeRows(dm_.ADO_Roadtl, {});
    changed();
  });
  // "添加计算"
  button("road.addStakes", QStringLiteral("添加计算"),
         QStringLiteral("按指定步距添加里程，并计算细部点坐标"), [this] { addStakes(); });
  // "单点查询"
  button("road.queryDown", QStringLiteral("↓"), QStringLiteral("|计算中桩或边桩坐标"),
         [this] { queryDown(); });
  button("road.queryUp", QStringLiteral("↑"), QStringLiteral("|根据坐标反算里程和边距"),
         [this] { queryUp(); });
  // Copies the queried point into a pair of set-out boxes.
  auto copyTo = [this](QLineEdit* x, QLineEdit* y) {
    x->setText(queryXEdit_->text());
    y->setText(queryYEdit_->text());
  };
  button("road.toStation", QStringLiteral("作测站坐标"), {},
         [this, copyTo] { copyTo(stationXEdit_, stationYEdit_); });
  button("road.toBacksight", QStringLiteral("作后视坐标"), {},
         [this, copyTo] { copyTo(backsightXEdit_, backsightYEdit_); });
  button("road.toForesight", QStringLiteral("作前视坐标"), {},
         [this, copyTo] { copyTo(foresightXEdit_, foresightYEdit_); });
  button("road.toDetail", QStringLiteral("拷贝到表格"), {}, [this] {
    detailXEdit_->setText(queryXEdit_->text());
    detailYEdit_->setText(queryYEdit_->text());
    detailAzimuthEdit_->setText(queryAzimuthEdit_->text());
    // Index 2 is the detail tab, the third one added in buildCalcPage; reordering the tabs would
    // change it.
    calcTabs_->setCurrentIndex(2);
  });
  button("road.pileCap", QStringLiteral("作承台中心"), QStringLiteral("计算承台角点坐标"),
         [this] { pileCap(); });
  // "细部坐标"
  button("road.detailCompute", QStringLiteral("计算"), {}, [this] { detailCompute(); });
  button("road.detailAdvance", QStringLiteral("↑"),
         QStringLiteral("|拷贝目标点的坐标作为继续进行计算的起点(当前位置)"),
         [this] { detailAdvance(); });
  button("road.detailAppend", QStringLiteral("→"), QStringLiteral("添加计算结果到表格中"),
         [this] { detailAppend(); });
  // "放样"
  button("road.setOut", QStringLiteral("&F→"),
         QStringLiteral("计算放样角度与距离|放样资料计算后，表格中的e前视距离，"
                        "H表示顺转角度(d.ms)"),
         [this] {
           if (useTableCheck_->isChecked())
             setOutRows(false);
           else
             setOutNew();
         });
  button("road.setOutAll", QStringLiteral("全部"), {}, [this] { setOutRows(true); });
  // "批量报表"
  button("road.batchReport", QStringLiteral("输出"), {}, [this] { batchReport(); });
  return t;
}

// A step or offset that is not a number stops the method before the table is read. The chainage
// texts go to the library unchecked, and it reports its own refusals. On failure the table and the
// H heading stay as they were; on success the rows and the heading the library chose are written.
void TroadForm::addStakes() {
  TaddStakes in;
  in.from = fromChainageEdit_->text().toStdString();
  in.to = toChainageEdit_->text().toStdString();
  const auto step = boxNumber(stepEdit_);
  const auto offset = boxNumber(sideOffsetEdit_);
  if (!step || !offset) {
    say({"间距和偏距须为数"}, true);
    return;
  }
  in.step = *step;
  in.offset = *offset;
  in.centre = centreStakeCheck_->isChecked();
  in.side = sideStakeCheck_->isChecked();
  in.both = bothSidesCheck_->isChecked();
  in.heightH = heightCheck_->isChecked();
  in.trimZeros = trimZerosCheck_->isChecked();
  TstakeRows rows = readStakeRows(dm_.ADO_Roadtl);
  const TaddStakesResult r = kvt::addStakes(dm_.geometry(), rows, in);
  say(r.runInfo, !r.ok);
  if (!r.ok) return;
  writeStakeRows(dm_.ADO_Roadtl, rows);
  setHeadingH(r.headingH);
  changed();
}

// The rows are written and marked changed only if some H value differs, so toggling over a table
// with nothing to restate does not mark the document changed. The heading follows the choice
// either way.
void TroadForm::restateHeightColumn(bool heightH) {
  TstakeRows rows = readStakeRows(dm_.ADO_Roadtl);
  const TstakeRows before = rows;
  restateStakeH(dm_.geometry(), rows, heightH);
  bool differs = false;
  // Compares the optional H values row by row, so a value that appears or disappears counts as a
  // change.
  for (std::size_t k = 0; k < rows.size() && !differs; ++k) differs = rows[k].H != before[k].H;
  if (differs) {
    writeStakeRows(dm_.ADO_Roadtl, rows);
    changed();
  }
  setHeadingH(heightH ? kHeadingHeight : kHeadingAzimuth);
}

// The rows are written back even when some could not be placed; a non-empty report is shown as an
// error. The option ignoreDKPrix is passed as the library's ignorCap.
void TroadForm::calDetailPntCoor() {
  TstakeRows rows = readStakeRows(dm_.ADO_Roadtl);
  const bool heightH = heightCheck_->isChecked();
  // Whether H receives elevations follows the height box, not the current heading.
  const TroadRun r = kvt::calDetailPntCoor(dm_.geometry(), rows, heightH, dm_.options.ignoreDKPrix);
  writeStakeRows(dm_.ADO_Roadtl, rows);
  say(r.runInfo, !r.runInfo.empty());
  changed();
}

// As with coordinates, rows are written even when some points fall on no element, and a non-empty
// report counts as an error.
void TroadForm::reverseStakes() {
  TstakeRows rows = readStakeRows(dm_.ADO_Roadtl);
  const TroadRun r = kvt::reverseStakes(dm_.geometry(), rows);
  writeStakeRows(dm_.ADO_Roadtl, rows);
  say(r.runInfo, !r.runInfo.empty());
  changed();
}

// An offset or angle that is not a number counts as 0. The angle is entered in d.mmss and
// converted to radians. Without a point, all four result boxes are emptied; H can be empty while X
// and Y are filled, when the chainage lies outside the profile.
void TroadForm::queryDown() {
  const auto e = boxNumber(queryOffsetEdit_);
  const auto theta = boxDms(queryAngleEdit_);
  const TstakeQuery q =
      queryStake(dm_.geometry(), queryChainageEdit_->text().toStdString(), e.value_or(0.0),
                 dms2rad(theta.value_or(0.0)), dm_.options.ignoreDKPrix);
  if (!q.point)  // the boxes are emptied below; the pane says why
    say({"里程“" + queryChainageEdit_->text().trimmed().toStdString() +
         "”不在线路上或无法识别（例如 DK5+650 或 5650），没有计算坐标"},
        true);
  queryXEdit_->setText(q.point ? num(4, q.point->x) : QString());
  queryYEdit_->setText(q.point ? num(4, q.point->y) : QString());
  // The tangent azimuth is normalised, then shown as d.mmss with six decimals.
  queryAzimuthEdit_->setText(q.point ? num(6, rad2dmsC(normRadC(q.point->b), false)) : QString());
  queryHEdit_->setText(q.H ? num(4, *q.H) : QString());
}

// Does nothing, without a message, when X or Y is not a number.
void TroadForm::queryUp() {
  const auto x = boxNumber(queryXEdit_);
  const auto y = boxNumber(queryYEdit_);
  if (!x || !y) return;
  const auto s = dm_.chainReverse({*x, *y});
  if (!s) {
    say({"点不在线路的任何元素上"}, true);
    return;
  }
  const auto t = dm_.chainageOuter(s->chainage);
  // A chainage without a printed form is shown as its continuous value with four decimals.
  queryChainageEdit_->setText(t ? qs(*t) : num(4, s->chainage));
  queryOffsetEdit_->setText(num(4, s->signedOffset()));
}

// Runs queryDown first so the X, Y and azimuth boxes hold the cap centre at the current chainage,
// then reads them back as text. A failed query empties those boxes and stops here, and the corners
// use coordinates rounded to the boxes' four decimals.
void TroadForm::pileCap() {
  queryDown();
  const auto x = boxNumber(queryXEdit_);
  const auto y = boxNumber(queryYEdit_);
  const auto az = boxDms(queryAzimuthEdit_);
  const auto len = boxNumber(capLengthEdit_);
  const auto wid = boxNumber(capWidthEdit_);
  const auto theta = boxDms(queryAngleEdit_);
  if (!x || !y || !az || !len || !wid) {
    say({"承台中心不在线路上或承台尺寸不是数"}, true);
    return;
  }
  TstakeRows rows = readStakeRows(dm_.ADO_Roadtl);
  // The azimuth box holds d.mmss, so it goes back to radians; an unreadable skew angle counts as
  // 0.
  for (TstakeRow& r : pileCapCorners({*x, *y, dms2rad(*az)}, dms2rad(theta.value_or(0.0)), *len,
                                     *wid, capNameEdit_->text().toStdString()))
    rows.push_back(std::move(r));
  writeStakeRows(dm_.ADO_Roadtl, rows);
  changed();
}

// Any input that is not a number leaves t empty: target X then shows kDetailError and the other
// results are cleared. The picture still draws the forward direction whenever the azimuth was
// read.
void TroadForm::detailCompute() {
  const auto x = boxNumber(detailXEdit_);
  const auto y = boxNumber(detailYEdit_);
  const auto az = boxDms(detailAzimuthEdit_);
  const auto turn = boxDms(detailTurnEdit_);
  const auto dist = boxNumber(detailDistanceEdit_);
  std::optional<TdetailTarget> t;
  if (x && y && az && turn && dist) t = detailPoint({*x, *y}, *az, *turn, *dist);
  // directions_ is created as a TdirectionPicture in buildCalcPage, which this cast relies on.
  static_cast<TdirectionPicture*>(directions_)
      ->set(az ? std::optional<double>(dms2deg(*az)) : std::nullopt,
            t ? std::optional<double>(t->azimuthDeg) : std::nullopt);
  if (!t) {
    targetXEdit_->setText(QString::fromUtf8(kDetailError));
    targetYEdit_->clear();
    targetAzimuthEdit_->clear();
    return;
  }
  targetXEdit_->setText(num(4, t->x));
  targetYEdit_->setText(num(4, t->y));
  targetAzimuthEdit_->setText(num(6, deg2dmsC(t->azimuthDeg)));
}

void TroadForm::detailAdvance() {
  detailCompute();
  // After a failure target X holds the error text rather than a number, so the current position
  // only advances after a successful computation.
  if (!boxNumber(targetXEdit_)) return;
  detailXEdit_->setText(targetXEdit_->text());
  detailYEdit_->setText(targetYEdit_->text());
  detailAzimuthEdit_->setText(targetAzimuthEdit_->text());
  if (autoNumberCheck_->isChecked()) {
    QLineEdit* name = detailNameEdit_;
    // The last character moves on by one code point, e.g. "A" becomes "B".
    name->setText(qs(nextPointName(name->text().toStdString())));
  }
}

// Recomputes first, then appends a row with the point name in the chainage column and only X and
// Y, so later azimuth or height restatements leave it alone.
void TroadForm::detailAppend() {
  detailCompute();
  const auto x = boxNumber(targetXEdit_);
  const auto y = boxNumber(targetYEdit_);
  if (!x || !y) return;
  TstakeRows rows = readStakeRows(dm_.ADO_Roadtl);
  TstakeRow r;
  r.chainage = detailNameEdit_->text().toStdString();
  r.X = *x;
  r.Y = *y;
  rows.push_back(r);
  writeStakeRows(dm_.ADO_Roadtl, rows);
  // With the picture box checked, the point is also sent to the first open map window found among
  // the host's module forms.
  if (showDetailCheck_->isChecked() && host()) {
    for (kvt::shell::TVeyerForm* f : host()->moduleForms())
      if (auto* map = dynamic_cast<kvt::graphics::TveyermapFrm*>(f)) {
        // The records are comma-separated, so commas in the name become full-width commas that
        // cannot split a field.
        const QString n = qs(r.chainage).replace(QLatin1Char(','), QStringLiteral("，"));
        map->appendDatas({QStringLiteral("0,%1,%2,%3").arg(n, num(4, *x), num(4, *y)),
                          QStringLiteral("PN,%1,R,6,255").arg(n),
                          QStringLiteral("TN,%1,12,255").arg(n)});
        break;
      }
  }
  changed();
}

// All six coordinates must be numbers and the station must differ from the backsight. The result
// is appended as a new row: the foresight X and Y, e the distance and H the clockwise angle in
// d.mmss, remarked as set-out data.
void TroadForm::setOutNew() {
  const auto sx = boxNumber(stationXEdit_);
  const auto sy = boxNumber(stationYEdit_);
  const auto bx = boxNumber(backsightXEdit_);
  const auto by = boxNumber(backsightYEdit_);
  const auto px = boxNumber(foresightXEdit_);
  const auto py = boxNumber(foresightYEdit_);
  std::optional<TsetOut> s;
  if (sx && sy && bx && by && px && py) s = setOut({*sx, *sy}, {*bx, *by}, {*px, *py});
  if (!s) {
    say({"测站、后视或前视坐标不全，或测站与后视点相同"}, true);
    return;
  }
  TstakeRows rows = readStakeRows(dm_.ADO_Roadtl);
  TstakeRow r;
  r.X = *px;
  r.Y = *py;
  r.e = s->distance;
  r.H = rad2dmsC(s->angle, false);
  r.memo = "放样";
  rows.push_back(r);
  writeStakeRows(dm_.ADO_Roadtl, rows);
  changed();
}

// Setting out the current row needs a current record; recNo below 0 means none, and nothing
// happens. With all, the range covers every row.
void TroadForm::setOutRows(bool all) {
  const auto sx = boxNumber(stationXEdit_);
  const auto sy = boxNumber(stationYEdit_);
  const auto bx = boxNumber(backsightXEdit_);
  const auto by = boxNumber(backsightYEdit_);
  if (!sx || !sy || !bx || !by) {
    say({"测站或后视坐标不全"}, true);
    return;
  }
  TstakeRows rows = readStakeRows(dm_.ADO_Roadtl);
  std::size_t first = 0, last = rows.size();
  if (!all) {
    const int cur = dm_.ADO_Roadtl.recNo();
    if (cur < 0) return;
    first = static_cast<std::size_t>(cur);
    last = first + 1;
  }
  // The library fills only rows that have X and Y, and a refusal leaves the table unwritten.
  const TroadRun r = setOutStakes(rows, {*sx, *sy}, {*bx, *by}, first, last);
  say(r.runInfo, !r.ok);
  if (!r.ok) return;
  writeStakeRows(dm_.ADO_Roadtl, rows);
  changed();
}

// Each checked box exports the grid of its page to Word or Excel, titled with the box's caption;
// nothing is exported without a host.
void TroadForm::batchReport() {
  if (!host()) return;
  const std::pair<QCheckBox*, const char*> parts[] = {{reportJdCheck_, kPageJd},
                                                      {reportHwjdCheck_, kPageHwjd},
                                                      {reportElmCheck_, kPageElm},
                                                      {reportProfileCheck_, kPageProfile},
                                                      {reportStakesCheck_, kPageCalc}};
  for (const auto& [box, page] : parts) {
    if (!box->isChecked()) continue;
    kvt::shell::TDBGrid* g = grid(QString::fromUtf8(page));
    g->setWindowTitle(box->text());  // the document's title: the box's caption
    if (toWord_->isChecked())
      host()->exportGridToWord(g);
    else
      host()->exportGridToExcel(g);
  }
}

}  // namespace kvt::road
