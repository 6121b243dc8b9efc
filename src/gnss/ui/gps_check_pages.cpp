// The GNSS window's check pages "&R重复边" (repeat baselines) and "&U闭合差" (loop closures):
// the checks, their summary and detail grids, deletion and the details to a workbook or
// document.
#include "gnss/ui/gps_form.h"

#include <QPushButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QSpinBox>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "gnss/gps_vector.h"
#include "gnss/ui/gps_form_util.h"
#include "office/office_sink.h"
#include "shell/ui/module_host.h"
#include "shell/ui/table_grid.h"

namespace kvt::gnss {

using kvt::shell::TDBGrid;
using namespace gpsui;

// Builds the "&R重复边" page: a row with the check button and its option boxes, the repeat-line grid
// above its detail grid in a vertical splitter, the workbook and document export buttons, and a
// statistics label that chkPairs fills with the check's summary line.
QWidget* TGPSmainForm::buildRepeatPage() {
  auto* w = new QWidget;
  auto* lay = new QVBoxLayout(w);
  researchRpt_ = new QCheckBox(QStringLiteral("重新搜索重复边"));
  researchRpt_->setChecked(true);
  showBranch_ = new QCheckBox(QStringLiteral("显示分量"));
  showBranch_->setChecked(true);
  showSessions_ = new QCheckBox(QStringLiteral("显示时段号"));
  showSessions_->setChecked(true);
  showOver_ = new QCheckBox(QStringLiteral("显示超限"));
  diagnose_ = new QCheckBox(QStringLiteral("诊断"));
  rptDetailOn_ = new QCheckBox(QStringLiteral("显示重复测边详细数据"));
  rptDetailOn_->setChecked(true);
  lay->addLayout(row({kit_.button(QStringLiteral("gps.repeat.check")), researchRpt_, showBranch_,
                      showSessions_, showOver_, diagnose_, rptDetailOn_}));
  rptLineGrid_ = makeGrid(&dm_->ADO_rptLine);
  rptDetailGrid_ = makeGrid(&dm_->ADO_rptDetail);
  // Clicking a repeat line shows that line's detail rows through showRepeatDetailRow, which does
  // nothing while "显示重复测边详细数据" is unticked.
  connect(rptLineGrid_, &QAbstractItemView::clicked, this,
          [this](const QModelIndex& i) { showRepeatDetailRow(i.row()); });
  // Only these two boxes act at once: toggling either changes which check columns are shown and
  // marks the window changed.
  for (QCheckBox* c : {showBranch_, showSessions_})
    connect(c, &QCheckBox::toggled, this, [this] {
      showCheckColumns();
      changed();
    });
  rptStats_ = label(QString());
  auto* split = new QSplitter(Qt::Vertical);
  split->addWidget(rptLineGrid_);
  split->addWidget(rptDetailGrid_);
  lay->addWidget(split, 1);
  lay->addLayout(row({kit_.button(QStringLiteral("gps.repeat.excel")),
                      kit_.button(QStringLiteral("gps.repeat.word"))}));
  lay->addLayout(row({rptStats_, kit_.button(QStringLiteral("gps.repeat.copy"))}));
  return w;
}

// Builds the "&U闭合差" page: the loop-check options, the two tolerance factors K, sorting and
// display choices, and the deletion and export buttons, over three grids for the closures, the
// details of one closure and the statistics.
QWidget* TGPSmainForm::buildClosurePage() {
  auto* w = new QWidget;
  auto* lay = new QVBoxLayout(w);
  chkSync_ = new QCheckBox(QStringLiteral("同步环"));
  chkAsync_ = new QCheckBox(QStringLiteral("异步环"));
  chkSync_->setChecked(true);
  chkAsync_->setChecked(true);
  loopCount_ = new QSpinBox;
  // A closing loop has 3 to 6 sides, and 3 is the default.
  loopCount_->setRange(3, 6);
  loopCount_->setValue(3);
  syncK_ = lineEdit(QStringLiteral("5"), 50);
  asyncK_ = lineEdit(QStringLiteral("2"), 50);
  researchLoops_ = new QCheckBox(QStringLiteral("重新搜索环线"));
  researchLoops_->setChecked(true);
  loopSort_ = new QComboBox;
  loopSort_->addItems(
      {QStringLiteral("Wx"), QStringLiteral("Wy"), QStringLiteral("Wz"), QStringLiteral("Ws")});
  // Index 3 makes "Ws" the default sort key.
  loopSort_->setCurrentIndex(3);
  loopDesc_ = new QCheckBox(QStringLiteral("降序"));
  loopDetailOn_ = new QCheckBox(QStringLiteral("显示详细计算"));
  loopDetailOn_->setChecked(true);
  clearStats_ = new QCheckBox(QStringLiteral("清除上次统计结果"));
  clearStats_->setChecked(true);
  lay->addLayout(row({kit_.button(QStringLiteral("gps.loops.check")), chkSync_, chkAsync_,
                      label(QStringLiteral("闭合环边数")), loopCount_, researchLoops_}));
  // The labels give the limits as the check states them. With the default factors, N = 3 and σ =
  // 10, the synchronous limit is √3 × 10 ÷ 5 ≈ 3.46 and the asynchronous one is √3 × 10 × 2 ≈
  // 34.6.
  lay->addLayout(row({label(QStringLiteral("同步环限差：Δ=(√N)×σ÷K,K=")), syncK_,
                      label(QStringLiteral("异步环限差：Δ=(√N)×σ×K,K=")), asyncK_}));
  loopQualified_ = new QComboBox;
  loopQualified_->addItems({QStringLiteral("合格项"), QStringLiteral("不合格项")});
  showOk_ = new QCheckBox(QStringLiteral("显示合限"));
  lay->addLayout(row(
      {label(QStringLiteral("排序")), loopSort_, loopDesc_, loopDetailOn_, showOk_, clearStats_}));
  lay->addLayout(row({label(QStringLiteral("结果中的")), loopQualified_,
                      kit_.button(QStringLiteral("gps.loops.delete")),
                      kit_.button(QStringLiteral("gps.loops.excel")),
                      kit_.button(QStringLiteral("gps.loops.word"))}));
  closureGrid_ = makeGrid(&dm_->ADO_closure);
  cloDetailGrid_ = makeGrid(&dm_->ADO_cloDetail);
  closstaticGrid_ = makeGrid(&dm_->ADO_closstatic);
  connect(closureGrid_, &QAbstractItemView::clicked, this,
          [this](const QModelIndex& i) { showLoopDetailRow(i.row()); });
  // The number of loop sides changes which check columns are shown, so the columns are laid out
  // again and the window is marked changed.
  connect(loopCount_, &QSpinBox::valueChanged, this, [this] {
    showCheckColumns();
    changed();
  });
  sideVector_ = label(QString());
  auto* split = new QSplitter(Qt::Vertical);
  split->addWidget(closureGrid_);
  split->addWidget(cloDetailGrid_);
  split->addWidget(closstaticGrid_);
  // Resizing shares space 3:2:1 among the closures, the details and the statistics, and the first
  // layout uses 280, 160 and 130 pixels.
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 2);
  split->setStretchFactor(2, 1);
  split->setSizes({280, 160, 130});
  lay->addWidget(split, 1);
  lay->addWidget(sideVector_);
  return w;
}

// Writes the detail data of the loops, or of the repeat lines, to a new workbook or document. The
// file goes to the host's office folder, or to the temporary folder when there is none, and is
// then opened. It returns the file written, or an empty string when nothing was written.
QString TGPSmainForm::exportDetails(bool loops, bool excel) {
  const TcheckSettings s = checkSettings();
  QString dir = host() ? host()->officeDir() : QString();
  if (dir.isEmpty()) dir = QDir::tempPath();
  QDir().mkpath(dir);
  const QString base = loops ? QStringLiteral("闭合环详细数据") : QStringLiteral("重复边详细数据");
  QString file;
  // Picks the first name not yet on disk. For example, if "重复边详细数据.xlsx" exists but
  // "重复边详细数据-2.xlsx" does not, the second name is used.
  for (int i = 1; i < 10000; ++i) {
    file = QDir(dir).filePath(base + (i > 1 ? QStringLiteral("-%1").arg(i) : QString()) +
                              (excel ? QStringLiteral(".xlsx") : QStringLiteral(".docx")));
    if (!QFileInfo::exists(file)) break;
  }
  // n is the count the export reports. A file is written only when n > 0, so an empty check leaves
  // nothing on disk.
  int n = 0;
  try {
    if (excel) {
      office::TWorkbook book;
      n = loops ? exportLoopDetails(*dm_, s, book) : exportRepeatDetails(*dm_, s, book);
      if (n > 0) office::writeXlsx(book, ss(file));
    } else {
      office::TDocument doc;
      n = loops ? exportLoopDetails(*dm_, s, doc) : exportRepeatDetails(*dm_, s, doc);
      if (n > 0) office::writeDocx(doc, ss(file));
    }
  } catch (const std::exception& e) {
    report(QStringList{QStringLiteral("不能输出：") + qs(e.what())}, true);
    return {};
  }
  if (n == 0) {
    report(QStringList{loops ? QStringLiteral("没有闭合环，请先检查闭合差。")
                             : QStringLiteral("没有重复边，请先检查重复边。")},
           true);
    return {};
  }
  // The file is saved even when no host or program can open it, so its name is still returned and
  // the message gives its path.
  if (host() && host()->openDocument(file))
    report(QStringList{QStringLiteral("已保存，正在打开：") + file});
  else
    report(QStringList{QStringLiteral("已保存到 %1，但没有能打开它的程序").arg(file)}, true);
  return file;
}

// Runs the repeat-line check, keeps its result in the project report and shows its statistics and
// messages. Lines in `red` are reported as errors. The window then switches to the result pages
// (pages_ 1, vctPages_ 3) and the grids are told their data changed.
void TGPSmainForm::chkPairs() {
  const TcheckSettings s = checkSettings();
  const TrptResult r = repeatCheck(*dm_, s);
  report_->saveRepeatCheck(r);
  rptStats_->setText(qs(r.stats.line()));
  report(r.report);
  if (!r.red.empty()) report(r.red, true);
  pages_->setCurrentIndex(1);
  vctPages_->setCurrentIndex(3);
  gridsChanged();
}

void TGPSmainForm::showRepeatDetailRow(int row) {
  if (!rptDetailOn_->isChecked()) return;
  showRepeatDetail(*dm_, row, checkSettings());
}

// Runs the loop-closure check the same way. The "清除上次统计结果" box decides whether the last statistics
// are cleared first, and the settings are saved with the result.
void TGPSmainForm::chkLoopClosure() {
  const TcheckSettings s = checkSettings();
  const TloopResult r = loopCheck(*dm_, s, clearStats_->isChecked());
  report_->saveLoopCheck(r, s);
  report(r.report);
  if (!r.red.empty()) report(r.red, true);
  pages_->setCurrentIndex(1);
  vctPages_->setCurrentIndex(4);
  gridsChanged();
}

void TGPSmainForm::showLoopDetailRow(int row) {
  if (!loopDetailOn_->isChecked()) return;
  showLoopDetail(*dm_, row, checkSettings());
}

// Deletes the qualified closure rows when `qualified` is true and the unqualified ones otherwise,
// then reports how many went.
void TGPSmainForm::deleteClosures(bool qualified) {
  const int n = deleteClosureRows(dm_->ADO_closure, qualified);
  report(QStringList{QStringLiteral("共删除") + QString::number(n) + QStringLiteral("个闭合环。")});
  changed();
}

}  // namespace kvt::gnss
