// The plane window's result pages "坐标" (points, directions and distance/azimuth lines of
// the last run with the angle and point-error queries) and "边长方位" (relative lines).
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QVBoxLayout>
#include <array>

#include "foundations/text_file.h"
#include "foundations/utf8.h"
#include "plane/plane_result_tables.h"
#include "plane/ui/plane_form.h"
#include "plane/ui/plane_form_parts.h"
#include "shell/ui/table_grid.h"
#include "shell/ui/widget_kit.h"

namespace kvt::plane {

using namespace parts;

// The result page has a row with the point search, checks, saving and renaming, then the angle
// query row with the point-error group, then the ten query fields. Below them a vertical splitter
// holds the point, direction and distance/azimuth grids.
QWidget* Tpmainform::buildResultPage() {
  const kvt::shell::TWidgetKit kit(this);
  auto* w = new QWidget;
  auto* lay = new QVBoxLayout(w);
  auto* hl = new QHBoxLayout;
  findPoint_ = new QLineEdit;
  findPoint_->setToolTip(QStringLiteral("输入点名，表格自动定位"));
  findPoint_->setPlaceholderText(QStringLiteral("输入点名，表格自动定位"));
  // Wide enough for its hint, which is all it says while empty.
  findPoint_->setMinimumWidth(
      findPoint_->fontMetrics().horizontalAdvance(findPoint_->placeholderText()) + 16);
  // A case-insensitive ASCII substring search over the point names moves the table to the first
  // matching row. For example, typing "a1" reaches the first name containing "A1", such as "A12".
  // Clearing the box leaves the current row where it is.
  connect(findPoint_, &QLineEdit::textChanged, this, [this](const QString& t) {
    if (t.isEmpty()) return;
    kvt::Table& p = dm_->point;
    const std::string key = upperAscii(ss(t));
    for (int r = 0; r < p.rowCount(); ++r)
      if (upperAscii(p.cellText(r, p.fieldIndex("name"))).find(key) != std::string::npos) {
        p.moveTo(r);
        break;
      }
  });
  hl->addWidget(findPoint_);
  hl->addWidget(kit.button(QStringLiteral("plane.checkResults")));
  hl->addWidget(kit.button(QStringLiteral("net.saveResult")));
  hl->addWidget(kit.button(QStringLiteral("plane.renameFile")));
  // Takes one rename pair per line. renamePoints reads this box, or the clipboard when it is
  // blank.
  renameLines_ = new QPlainTextEdit;
  renameLines_->setPlaceholderText(QStringLiteral("新点名，旧点名"));
  renameLines_->setMaximumHeight(48);
  hl->addWidget(renameLines_, 1);
  hl->addWidget(kit.button(QStringLiteral("plane.renamePoints")));
  hl->addStretch(1);
  lay->addLayout(hl);
  // The angle query: station, back and fore point by name, with the point error in a direction
  // beside them; the fields of the two lines and the angle below, across the page so that each
  // field's caption can be read while it is empty.
  auto* names = new QHBoxLayout;
  // The order station, back, fore is the order in which queryAngle passes the names to the
  // adjustment.
  const char* angleCaptions[3] = {"测站", "后视", "前视"};
  for (int i = 0; i < 3; ++i) {
    angleNames_[i] = new QLineEdit;
    angleNames_[i]->setMaximumWidth(90);
    names->addWidget(new QLabel(QString::fromUtf8(angleCaptions[i])));
    names->addWidget(angleNames_[i]);
  }
  names->addWidget(kit.button(QStringLiteral("plane.queryAngle")));
  auto* ag = new QGridLayout;
  // The ten fields are laid out five to a row, in row i/5 and column i%5; index 7, the back-sight
  // distance error, lands in row 1, column 2. queryAngle fills them by the same index, so the
  // captions here and its text list must stay in step.
  const char* fieldCaptions[kAngleFields] = {
      "前视边长",         "前视方位",     "后视边长",         "后视方位",     "夹角",
      "前视边长误差(mm)", "前视方位误差", "后视边长误差(mm)", "后视方位误差", "夹角误差"};
  for (int i = 0; i < kAngleFields; ++i) {
    angleFields_[i] = new QLineEdit;
    angleFields_[i]->setReadOnly(true);
    angleFields_[i]->setToolTip(QString::fromUtf8(fieldCaptions[i]));
    angleFields_[i]->setPlaceholderText(QString::fromUtf8(fieldCaptions[i]));
    ag->addWidget(angleFields_[i], i / 5, i % 5);
  }
  // The point error in a direction of the current point row: a click on either caption.
  auto* pg = new QHBoxLayout;
  pointErrorGroup_ = new QGroupBox(QStringLiteral("任意方向的点位误差"));
  pointErrorGroup_->setLayout(pg);
  pg->addWidget(new QLabel(QStringLiteral("方位(d.ms):")));
  errorAzimuth_ = new QLineEdit(QStringLiteral("0"));
  pg->addWidget(errorAzimuth_);
  // These flat buttons read as captions. The two result boxes follow the same order, tangent at 0
  // and normal at 1.
  const char* errorRows[2] = {"plane.tangentError", "plane.normalError"};
  for (int i = 0; i < 2; ++i) {
    QPushButton* b = kit.button(QString::fromLatin1(errorRows[i]));
    b->setFlat(true);
    pg->addWidget(b);
    pointErrorFields_[i] = new QLineEdit;
    pointErrorFields_[i]->setReadOnly(true);
    pointErrorFields_[i]->setMinimumWidth(60);  // an error such as "12.34" whole
    pg->addWidget(pointErrorFields_[i]);
  }
  locateDistAzim_ = new QCheckBox(QStringLiteral("定位到方向边"));
  names->addWidget(pointErrorGroup_, 1);
  names->addWidget(locateDistAzim_);
  lay->addLayout(names);
  lay->addLayout(ag);
  auto* split = new QSplitter(Qt::Vertical);
  pointGrid_ = makeGrid(&dm_->point);
  split->addWidget(pointGrid_);
  directionGrid_ = makeGrid(&dm_->Direction);
  // A click locates the matching distance/azimuth line only while the check box is ticked.
  connect(directionGrid_, &QAbstractItemView::clicked, this, [this](const QModelIndex& i) {
    if (locateDistAzim_->isChecked()) locateDirectionLine(i.row());
  });
  split->addWidget(directionGrid_);
  split->addWidget(makeGrid(&dm_->distazim));
  lay->addWidget(split, 1);
  return w;
}

// Splits on any run of CR and LF characters and drops blank lines, so both Windows and Unix line
// ends give one entry per pair. The report shows the text renamePointTable returns.
void Tpmainform::renamePoints() {
  QString text = renameLines_->toPlainText();
  if (text.trimmed().isEmpty()) text = QApplication::clipboard()->text();
  std::vector<std::string> lines;
  for (const QString& l : text.split(QRegularExpression(QStringLiteral("[\r\n]+"))))
    if (!l.trimmed().isEmpty()) lines.push_back(ss(l));
  const std::string pane = dm_->renamePointTable(lines);
  report(QStringList{qs(pane)});
  changed();
  updateRunButtons();
}

// All ten boxes are cleared first, and without a last run they stay empty. A query error goes into
// box 4, the angle box, and the others stay empty. Distances get four decimals, azimuths and the
// angle six, and the errors two.
void Tpmainform::queryAngle() {
  for (QLineEdit* e : angleFields_) e->clear();
  if (!dm_->lastRun) return;
  const TplaneAdjust::angleQuery a = dm_->lastRun->queryAngle(ss(angleNames_[0]->text().trimmed()),
                                                              ss(angleNames_[1]->text().trimmed()),
                                                              ss(angleNames_[2]->text().trimmed()));
  if (!a.error.empty()) {
    angleFields_[4]->setText(qs(a.error));
    return;
  }
  const std::string texts[kAngleFields] = {fmtNum(12, 4, a.distFore), fmtNum(12, 6, a.azFore),
                                           fmtNum(12, 4, a.distBack), fmtNum(12, 6, a.azBack),
                                           fmtNum(12, 6, a.angle),    fmtNum(12, 2, a.msFore),
                                           fmtNum(12, 2, a.maFore),   fmtNum(12, 2, a.msBack),
                                           fmtNum(12, 2, a.maBack),   fmtNum(12, 2, a.mAngle)};
  for (int i = 0; i < kAngleFields; ++i) angleFields_[i]->setText(qs(texts[i]));
}

// With no current point row the boxes stay empty and the group title loses its point name.
// Otherwise the title is prefixed with the point's name so the two figures can be matched to it.
// The azimuth box falls back to 0 when it does not parse.
void Tpmainform::queryPointError() {
  for (QLineEdit* e : pointErrorFields_) e->clear();
  kvt::Table& p = dm_->point;
  if (p.isEmpty() || p.recNo() < 0) {
    pointErrorGroup_->setTitle(QStringLiteral("任意方向的点位误差"));
    return;
  }
  // The current row as shown (a known point has no precision: its errors read 0).
  planePointRow row;
  row.name = p.text("name");
  row.Mx = p.isNull("Mx") ? 0.0 : p.asFloat("Mx");
  row.My = p.isNull("My") ? 0.0 : p.asFloat("My");
  pointErrorGroup_->setTitle(qs(row.name) + QStringLiteral(" 任意方向的点位误差"));
  const std::array<double, 2> e =
      TplaneAdjust::pointErrorInDirection(row, number(errorAzimuth_, 0.0));
  for (int i = 0; i < 2; ++i) pointErrorFields_[i]->setText(qs(fmtNum(12, 2, e[i])));
}

// Returns false for a row outside the direction table. Otherwise it locates the distazim row whose
// this and that fields equal the direction's station and aim.
bool Tpmainform::locateDirectionLine(int row) {
  kvt::Table& d = dm_->Direction;
  if (row < 0 || row >= d.rowCount()) return false;
  const std::string station = d.cellText(row, d.fieldIndex("station"));
  const std::string aim = d.cellText(row, d.fieldIndex("aim"));
  return dm_->distazim.locate("this;that", std::vector<kvt::Value>{station, aim});
}

QWidget* Tpmainform::buildRelativePage() {
  const kvt::shell::TWidgetKit kit(this);
  auto* w = new QWidget;
  auto* lay = new QVBoxLayout(w);
  auto* hl = new QHBoxLayout;
  for (const char* id : {"plane.loadDirectionLines", "plane.loadDistanceLines", "plane.tidyLines",
                         "plane.computeLines"})
    hl->addWidget(kit.button(QString::fromLatin1(id)));
  hl->addStretch(1);
  lay->addLayout(hl);
  lay->addWidget(makeGrid(&dm_->DA), 1);
  return w;
}

// Appends the last run's direction or distance lines to DA without emptying it first, so loading
// twice lists each line twice. The update guard is held while appending.
void Tpmainform::loadRelativeLines(bool directions) {
  if (!dm_->lastRun) {
    report(QStringList{QStringLiteral("请先平差！")}, true);
    return;
  }
  std::vector<planeDARow> rows =
      directions ? dm_->lastRun->directionLines() : dm_->lastRun->distanceLines();
  kvt::Table& t = dm_->DA;
  kvt::Table::UpdateGuard guard(t);
  for (const auto& r : rows) t.appendStoredRow({r.station, r.target});
}

// The rows of ADO_DA as records.
namespace {
// Reads every stored row of the table into station/target records, in stored order.
std::vector<planeDARow> relativeRows(const kvt::Table& t) {
  std::vector<planeDARow> rows;
  for (int i = 0; i < t.storedRowCount(); ++i) {
    planeDARow r;
    r.station = valueToText(t.storedValue(i, t.fieldIndex("station")));
    r.target = valueToText(t.storedValue(i, t.fieldIndex("target")));
    rows.push_back(r);
  }
  return rows;
}
}  // namespace

// Reads the rows, tidies them, then empties and rewrites the table under one update guard, so DA
// holds exactly the tidied list.
void Tpmainform::tidyRelative() {
  std::vector<planeDARow> rows = relativeRows(dm_->DA);
  TplaneAdjust::tidyLines(rows);
  kvt::Table::UpdateGuard guard(dm_->DA);
  dm_->DA.emptyTable();
  for (const auto& r : rows) dm_->DA.appendStoredRow({r.station, r.target});
}

// The lines are computed against the last run's point table, and DA is refilled from the updated
// records.
void Tpmainform::computeRelative() {
  if (!dm_->lastRun) {
    report(QStringList{QStringLiteral("请先平差！")}, true);
    return;
  }
  std::vector<planeDARow> rows = relativeRows(dm_->DA);
  const std::vector<planePointRow> points = dm_->lastRun->pointTable();
  dm_->lastRun->computeLines(rows, &points);
  fillRelativeTable(dm_->DA, rows);
  report(QStringList{QStringLiteral("计算距离方位完成!")});
}

// Limits that do not parse are listed in an error report, and the check still runs with the limits
// cp3Check returned.
void Tpmainform::checkResults() {
  if (!dm_->lastRun) {
    report(QStringList{QStringLiteral("请先平差！")}, true);
    return;
  }
  const TplaneAdjust& r = *dm_->lastRun;
  std::vector<std::string> bad;
  const cp3CheckSettings limits = settingsFromControls().cp3Check(&bad);
  if (!bad.empty()) {
    QStringList l{QStringLiteral("以下限差不是有效数值，按默认值检查：")};
    for (const auto& b : bad) l << qs(b);
    report(l, true);
  }
  report(TplaneAdjust::checkLimits(r.pointTable(), r.directionTable(), r.distAzimTable(),
                                   r.relativeTable(), limits));
}

// Each line of the chosen file becomes one line of the rename box. A read failure is reported with
// the file name and leaves the box as it was.
void Tpmainform::chooseRenameFile() {
  if (!host()) return;
  const QString f = host()->getOpenFilename(QStringLiteral("选择点名对照文件"), QString(),
                                            QStringLiteral(".txt"));
  if (f.isEmpty()) return;
  try {
    QStringList lines;
    for (const std::string& l : readTextLines(ss(f))) lines << qs(l);
    renameLines_->setPlainText(lines.join(QLatin1Char('\n')));
  } catch (const std::exception& e) {
    report(QStringList{QStringLiteral("不能读取点名对照文件 %1：%2").arg(f, qs(e.what()))}, true);
  }
}

}  // namespace kvt::plane
