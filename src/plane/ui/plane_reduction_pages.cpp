// The plane window's pages "近似坐标" (approximate coordinates, distance reduction and the
// distance constants) and "方向改化" (arc-to-chord reduction of the directions, deflection of
// the vertical, gyro azimuths).
#include <QPushButton>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>

#include "foundations/angles.h"
#include "foundations/fields.h"
#include "foundations/text_file.h"
#include "plane/reduction.h"
#include "plane/ui/plane_form.h"
#include "plane/ui/plane_form_parts.h"
#include "plane/work_net.h"
#include "shell/ui/module_host.h"
#include "shell/ui/widget_kit.h"

namespace kvt::plane {

using namespace parts;

// The approximate-coordinate page has a command row, the approximate-coordinate grid, a row of
// projection options, a row of instrument constants and the distance grid. Both grids take stretch
// 1, so they share the spare height evenly. The check boxes and boxes are kept as members because
// reductionSettings and computeApproxCoords read them on every run, not when the page is built.
QWidget* Tpmainform::buildApproxPage() {
  const kvt::shell::TWidgetKit kit(this);
  auto* w = new QWidget;
  auto* lay = new QVBoxLayout(w);
  auto* hl = new QHBoxLayout;
  hl->addWidget(kit.button(QStringLiteral("plane.approx")));
  // computeApproxCoords reads this box and passes it to computeApprox, which then adds a
  // step-by-step trace to the report.
  showTrace_ = new QCheckBox(QStringLiteral("显示处理过程"));
  hl->addWidget(showTrace_);
  hl->addWidget(kit.button(QStringLiteral("plane.loadHeights")));
  hl->addWidget(kit.button(QStringLiteral("plane.loadAdjusted")));
  hl->addStretch(1);
  lay->addLayout(hl);
  lay->addWidget(makeGrid(&dm_->approx), 1);
  auto* rl = new QHBoxLayout;
  heightProjection_ = new QCheckBox(QStringLiteral("高程投影"));
  gaussProjection_ = new QCheckBox(QStringLiteral("高斯投影"));
  // This one radius box feeds both the distance reduction (d.R) and the arc-to-chord reduction
  // (r.R) in reductionSettings.
  earthRadius_ = new QLineEdit(QStringLiteral("6371000"));
  earthRadius_->setMaximumWidth(100);
  rl->addWidget(heightProjection_);
  rl->addWidget(gaussProjection_);
  forwardIsMean_ = new QCheckBox(QStringLiteral("往测距离是往返距离均值"));
  forwardIsMean_->setToolTip(QStringLiteral("高程投影时往测距离用两端点的平均高程改化"));
  rl->addWidget(forwardIsMean_);
  rl->addWidget(new QLabel(QStringLiteral("平均地球曲率半径(m):")));
  rl->addWidget(earthRadius_);
  rl->addWidget(kit.button(QStringLiteral("proc.pairs")));
  rl->addWidget(kit.button(QStringLiteral("plane.reducedNet")));
  // Only showReduction reads this box. The distances go back to the observation table only when it
  // is ticked and the step either wrote distances or rewrote the text.
  updateRaw_ = new QCheckBox(QStringLiteral("更新到测网观测表"));
  rl->addWidget(updateRaw_);
  rl->addStretch(1);
  lay->addLayout(rl);
  auto* cl = new QHBoxLayout;
  // These are millimetres and ppm, read as C and ppm by reductionSettings. Text that does not
  // parse counts as 0.
  addConstant_ = new QLineEdit(QStringLiteral("0"));
  mulConstant_ = new QLineEdit(QStringLiteral("0"));
  addConstant_->setMaximumWidth(80);
  mulConstant_->setMaximumWidth(80);
  slopeConstant_ = new QCheckBox(QStringLiteral("改正斜距"));
  cl->addWidget(new QLabel(QStringLiteral("加常数(mm)")));
  cl->addWidget(addConstant_);
  cl->addWidget(new QLabel(QStringLiteral("乘常数(ppm)")));
  cl->addWidget(mulConstant_);
  cl->addWidget(slopeConstant_);
  cl->addWidget(kit.button(QStringLiteral("plane.constants")));
  cl->addWidget(kit.button(QStringLiteral("plane.reduceAll")));
  cl->addStretch(1);
  lay->addLayout(cl);
  lay->addWidget(makeGrid(&dm_->distance), 1);
  return w;
}

// The direction page has a command row, then a vertical splitter with the direction table L above
// and a tab widget of deflection, GNSS-levelling and gyro tools below.
QWidget* Tpmainform::buildDirectionPage() {
  const kvt::shell::TWidgetKit kit(this);
  auto* w = new QWidget;
  auto* lay = new QVBoxLayout(w);
  auto* hl = new QHBoxLayout;
  hl->addWidget(kit.button(QStringLiteral("plane.loadDirections")));
  sphericalReduction_ = new QCheckBox(QStringLiteral("近似计算"));
  hl->addWidget(sphericalReduction_);
  hl->addWidget(kit.button(QStringLiteral("plane.arcToChord")));
  hl->addWidget(kit.button(QStringLiteral("plane.storeDirections")));
  hl->addStretch(1);
  lay->addLayout(hl);
  auto* split = new QSplitter(Qt::Vertical);
  split->addWidget(makeGrid(&dm_->L));
  // Below the direction table, one tab each: the deflection of the vertical (the
  // astro-geodetic table and the single-line calculator), the GNSS-levelling deflection and the
  // gyro azimuths, so that the direction table keeps most of the page.
  auto* tools = new QTabWidget;
  auto* dw = new QWidget;
  auto* dl = new QVBoxLayout(dw);
  dl->setContentsMargins(0, 0, 0, 0);
  auto* db = new QHBoxLayout;
  db->addWidget(kit.button(QStringLiteral("plane.deflections")));
  db->addWidget(kit.button(QStringLiteral("plane.deflectionCorrect")));
  // Both boxes hold d.ms values. deflectionCalculator converts them with dms2rad and falls back to
  // 0 and 90 when the text does not parse.
  calcAzimuth_ = new QLineEdit(QStringLiteral("0"));
  calcZenith_ = new QLineEdit(QStringLiteral("90"));
  // This box is output only: deflectionCalculator writes the correction here with two decimals.
  calcResult_ = new QLineEdit;
  calcResult_->setReadOnly(true);
  db->addWidget(new QLabel(QStringLiteral("方位A(d.ms)")));
  db->addWidget(calcAzimuth_);
  db->addWidget(new QLabel(QStringLiteral("天顶距z(d.ms)")));
  db->addWidget(calcZenith_);
  db->addWidget(kit.button(QStringLiteral("plane.deflectionOne")));
  db->addWidget(calcResult_);
  db->addStretch(1);
  dl->addLayout(db);
  // The grid bound to DFLV is kept as a member so it can be reached after the page is built.
  deflectionGrid_ = makeGrid(&dm_->DFLV);
  dl->addWidget(deflectionGrid_, 1);
  tools->addTab(dw, QStringLiteral("垂线偏差"));
  auto* nw = new QWidget;
  auto* gnss = new QHBoxLayout(nw);
  gnss->setContentsMargins(0, 0, 0, 0);
  gnss->addWidget(makeGrid(&dm_->GLflct), 3);
  auto* gnssSide = new QVBoxLayout;
  gnssStation_ = new QComboBox;
  gnssPoints_ = new QListWidget;
  // gnssDeflection takes the first two ticked items in list order and ignores any further ticks.
  gnssPoints_->setToolTip(QStringLiteral("勾选两个已知点"));
  // The names button and the station on one row, the list short: the tab stays low enough
  // for the direction table above to show most of its rows.
  auto* gnssTop = new QHBoxLayout;
  gnssTop->addWidget(kit.button(QStringLiteral("plane.gnssNames")));
  gnssTop->addWidget(new QLabel(QStringLiteral("测站")));
  gnssTop->addWidget(gnssStation_, 1);
  gnssSide->addLayout(gnssTop);
  gnssPoints_->setMinimumHeight(44);
  gnssSide->addWidget(gnssPoints_, 1);
  gnssSide->addWidget(kit.button(QStringLiteral("plane.gnssDeflection")));
  gnss->addWidget(group(QStringLiteral("GNSS几何水准法测定垂线偏差"), gnssSide), 1);
  tools->addTab(nw, QStringLiteral("GNSS几何水准"));
  // Gyro azimuths.
  auto* gw = new QWidget;
  auto* gl = new QVBoxLayout(gw);
  gl->setContentsMargins(0, 0, 0, 0);
  auto* gb = new QHBoxLayout;
  gb->addWidget(new QLabel(QStringLiteral("陀螺方位")));
  gb->addWidget(kit.button(QStringLiteral("plane.gyro")));
  gb->addStretch(1);
  gl->addLayout(gb);
  gl->addWidget(makeGrid(&dm_->tolodata), 1);
  tools->addTab(gw, QStringLiteral("陀螺方位"));
  split->addWidget(tools);
  // The 3:2 stretch shares out later resizes. setSizes gives the first layout 750:250, so the
  // direction table starts with three quarters of the height.
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 2);
  split->setSizes({750, 250});
  lay->addWidget(split, 1);
  return w;
}

// Cancelling the dialog gives an empty name, and nothing happens. The count returned by
// loadHeights is reported, then refreshReductions asks for the reductions already run on the
// editor text to be redone. A read or parse failure is caught and shown as an error pane instead
// of leaving the slot.
void Tpmainform::loadHeights() {
  if (!host()) return;
  const QString f =
      host()->getOpenFilename(QStringLiteral("载入高程"), QString(), QStringLiteral(".txt"));
  if (f.isEmpty()) return;
  try {
    const int n = dm_->loadHeights(readTextLines(ss(f)));
    report(QStringList{QStringLiteral("载入高程%1个。").arg(n)});
    refreshReductions();
  } catch (const std::exception& e) {
    report(QStringList{qs(e.what())}, true);
  }
}

// Gathers the controls into one settings value for reductionSteps_. When a box does not parse,
// number falls back to its second argument: 0 for the constants and projection height, 500 km for
// the false easting, and the struct's own defaults for the radius and the ellipsoid's a and 1/f.
// distanceReduction is set true whichever projection boxes are ticked.
kvt::reductionStepSettings Tpmainform::reductionSettings() const {
  kvt::reductionStepSettings s;
  s.C = number(addConstant_, 0.0);
  s.ppm = number(mulConstant_, 0.0);
  s.slope = slopeConstant_->isChecked();
  distanceReductionSettings& d = s.distance;
  d.R = number(earthRadius_, d.R);
  d.H0 = number(projHeight_, 0);
  d.falseEastingKm = number(constY_, 500);
  d.heightProjection = heightProjection_->isChecked();
  d.gaussProjection = gaussProjection_->isChecked();
  d.forwardIsMean = forwardIsMean_->isChecked();
  d.distanceReduction = true;
  directionReductionSettings& r = s.direction;
  r.spherical = sphericalReduction_->isChecked();
  r.R = number(earthRadius_, r.R);
  r.falseEastingKm = number(constY_, 500);
  r.a = number(ellA_, r.a);
  r.invF = number(ellF_, r.invF);
  r.H0 = number(projHeight_, 0);
  return s;
}

// A failed outcome shows its pane as an error and returns false without touching anything else. On
// success the outcome's lines come first, then the caller's summary. If the step rewrote the
// observation text, the editor is replaced and the old lines are appended, so the report keeps
// what was overwritten. changed() is called only on success.
bool Tpmainform::showReduction(const kvt::reductionOutcome& o, const QStringList& done,
                               bool distancesWritten) {
  if (!o.done) {
    report(o.pane, true);
    return false;
  }
  QStringList pane = toQ(o.pane) + done;
  if (o.textChanged) {
    pane << QStringLiteral("观测数据已按改化结果重写，以下是修改前的观测数据：")
         << toQ(o.textBefore);
    setEditorLines(o.text);
  }
  // Copying to the raw table needs both the tick and something to copy, either new text or written
  // distances.
  if ((o.textChanged || distancesWritten) && updateRaw_->isChecked())
    pane << QStringLiteral("更新观测表距离%1个。").arg(dm_->distancesToRaw());
  report(pane);
  changed();
  return true;
}

// optionsFromControls runs first so the form's options are current before the step reads the
// editor lines and the three tables. The summary counts are read after the run: loadDirections and
// arcToChord report how many rows L now holds, and storeDirections reports the outcome's
// directionsStored. Only writeDistances tells showReduction that distances were written.
bool Tpmainform::reductionStep(kvt::reductionStep step) {
  optionsFromControls();
  const kvt::reductionOutcome o = reductionSteps_.run(
      step, editorLines(), kvt::reductionTables{dm_->distance, dm_->L, dm_->approx},
      reductionSettings());
  QStringList done;
  if (step == kvt::reductionStep::loadDirections)
    done << QStringLiteral("载入方向观测值%1个。").arg(dm_->L.storedRowCount());
  if (step == kvt::reductionStep::arcToChord)
    done << QStringLiteral("方向改化%1个。").arg(dm_->L.storedRowCount());
  if (step == kvt::reductionStep::storeDirections)
    done << QStringLiteral("修改方向观测值%1个。").arg(o.directionsStored);
  return showReduction(o, done, step == kvt::reductionStep::writeDistances);
}

// There are three cases. An outcome that is not done and has an empty pane is passed over
// silently. One that is not done but has lines is shown as an error under a heading saying the
// values cannot be recomputed. A done outcome is shown like any step, with a line saying the
// values were recomputed.
void Tpmainform::refreshReductions() {
  const kvt::reductionOutcome o = reductionSteps_.refresh(
      editorLines(), kvt::reductionTables{dm_->distance, dm_->L, dm_->approx});
  if (!o.done && o.pane.empty()) return;  // no step has run on this text
  if (!o.done) {
    report(QStringList{QStringLiteral("近似坐标已改变，改化值不能重新计算：")} + toQ(o.pane), true);
    return;
  }
  showReduction(o, QStringList{QStringLiteral("近似坐标已改变，改化值已重新计算。")});
}

void Tpmainform::loadDirectionObservations() { reductionStep(kvt::reductionStep::loadDirections); }

void Tpmainform::reduceArcToChord() { reductionStep(kvt::reductionStep::arcToChord); }

void Tpmainform::storeReducedDirections() { reductionStep(kvt::reductionStep::storeDirections); }

void Tpmainform::constantCorrect() { reductionStep(kvt::reductionStep::constants); }

// Runs every step at once. If that fails and Gauss projection is ticked, approximate coordinates
// are computed and the whole run is tried once more, but only when computeApprox returns 0 or
// more; a negative return keeps the first failure. The trace of that computation goes before the
// report whether the run then fails or succeeds.
void Tpmainform::reduceAll() {
  optionsFromControls();
  const kvt::reductionStepSettings s = reductionSettings();
  const kvt::reductionTables tables{dm_->distance, dm_->L, dm_->approx};
  kvt::reductionOutcome o = reductionSteps_.runAll(editorLines(), tables, s);
  QStringList before;
  if (!o.done && s.distance.gaussProjection) {
    // Points without approximate coordinates get them first.
    std::vector<std::string> pane;
    const int left = dm_->computeApprox(&pane);
    before << QStringLiteral("先计算近似坐标：") << toQ(pane);
    if (left >= 0) o = reductionSteps_.runAll(editorLines(), tables, s);
  }
  if (!o.done) {
    report(before + toQ(o.pane), true);
    return;
  }
  // The direction part of the summary appears only when reductionSteps_ reports arc-to-chord
  // reduction applied, and it carries the number of directions stored.
  const QString directions =
      reductionSteps_.arcToChordApplied()
          ? QStringLiteral("、方向改化(修改方向观测值%1个)").arg(o.directionsStored)
          : QString();
  // This passes true because the full run writes distances, so a ticked updateRaw_ copies them to
  // the raw table.
  showReduction(
      o,
      before +
          QStringList{
              QStringLiteral("全部改化完成：常数改正、投影改化、修改观测距离%1。").arg(directions)},
      true);
}

void Tpmainform::computeDeflectionValues() {
  computeDeflections(dm_->DFLV);
  changed();
}

void Tpmainform::correctForDeflection() {
  deflectionCorrection(dm_->L, dm_->DFLV, dm_->GLflct, dm_->approx);
}

// Reads the csi and yita cells of DFLV's current row. With no rows, no current row, or either cell
// null, the result stays empty. The box is cleared first so an earlier result never sits beside
// new inputs. A non-finite result also leaves it empty.
void Tpmainform::deflectionCalculator() {
  calcResult_->clear();
  kvt::Table& t = dm_->DFLV;
  if (t.isEmpty() || t.recNo() < 0 || t.isNull("csi") || t.isNull("yita")) return;
  const double v = deflectionCorrectionSeconds(t.asFloat("csi"), t.asFloat("yita"),
                                               dms2rad(number(calcAzimuth_, 0.0)),
                                               dms2rad(number(calcZenith_, 90.0)));
  if (std::isfinite(v)) calcResult_->setText(qs(fmtNum(12, 2, v)));
}

// Rebuilds the station combo and the tick list from the 点名 column of GLflct, skipping blank names
// and leaving every item unticked. The station chosen before is restored by its text when a
// matching item exists.
void Tpmainform::fillGnssPoints() {
  const QString station = gnssStation_->currentText();
  gnssStation_->clear();
  gnssPoints_->clear();
  const kvt::Table& t = dm_->GLflct;
  for (int i = 0; i < t.storedRowCount(); ++i) {
    const QString name = qs(valueToText(t.storedValue(i, t.fieldIndex("点名"))));
    if (name.trimmed().isEmpty()) continue;
    gnssStation_->addItem(name);
    auto* it = new QListWidgetItem(name, gnssPoints_);
    it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
    it->setCheckState(Qt::Unchecked);
  }
  if (!station.isEmpty()) gnssStation_->setCurrentText(station);
}

// Needs a station and two ticked points. The loop stops at the second tick, so with three ticked
// only the first two in list order are used. The calculation's lines are reported whenever there
// are any, as an error when it fails. changed() follows only success.
bool Tpmainform::gnssDeflection() {
  QStringList checked;
  for (int i = 0; i < gnssPoints_->count() && checked.size() < 2; ++i)
    if (gnssPoints_->item(i)->checkState() == Qt::Checked) checked << gnssPoints_->item(i)->text();
  if (gnssStation_->currentText().isEmpty() || checked.size() < 2) {
    report(QStringList{QStringLiteral("请选择测站并勾选两个点！")}, true);
    return false;
  }
  std::vector<std::string> pane;
  const bool ok = gnssLevelDeflection(dm_->GLflct, ss(gnssStation_->currentText()), ss(checked[0]),
                                      ss(checked[1]), pane);
  if (!pane.empty()) report(pane, !ok);
  if (ok) changed();
  return ok;
}

void Tpmainform::computeGyro() {
  gyroReduction(dm_->tolodata);
  changed();
}

void Tpmainform::writeReducedNet() { reductionStep(kvt::reductionStep::writeDistances); }

// A nonzero return from computeApprox is shown as an error report. Either way refreshReductions
// follows, so reductions already run are redone with the new coordinates.
void Tpmainform::computeApproxCoords() {
  optionsFromControls();
  std::vector<std::string> pane;
  const int left = dm_->computeApprox(&pane, showTrace_->isChecked());
  report(pane, left != 0);
  refreshReductions();
}

// The page at index 3 is shown only when the projection step succeeds.
void Tpmainform::chkPairs() {
  if (reductionStep(kvt::reductionStep::projection)) pages_->setCurrentIndex(3);
}

}  // namespace kvt::plane
