// The plane window's page "复测比较": the re-survey comparison of two coordinate sets (free
// network fits, the along/across split), the comparison of stations, the station checks and
// the deformation analysis of two campaigns' network result files.
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundations/numtext.h"
#include "office/table_office.h"
#include "deform/deform_drawing.h"
#include "deform/deform_table.h"
#include "plane/ui/plane_form.h"
#include "plane/ui/plane_form_parts.h"
#include "shell/ui/module_host.h"
#include "shell/ui/widget_kit.h"

namespace kvt::plane {

using namespace parts;

QWidget* Tpmainform::buildComparePage() {
  const kvt::shell::TWidgetKit kit(this);
  auto* w = new QWidget;
  auto* lay = new QHBoxLayout(w);
  auto* left = new QVBoxLayout;
  auto* hl = new QHBoxLayout;
  toGiven_ = new QCheckBox(QStringLiteral("作为原坐标"));
  hl->addWidget(toGiven_);
  hl->addWidget(kit.button(QStringLiteral("plane.copyToFree")));
  stableFirst_ = new QCheckBox(QStringLiteral("先自由变换"));
  hl->addWidget(stableFirst_);
  hl->addWidget(kit.button(QStringLiteral("plane.compareStable")));
  adoptButton_ = kit.button(QStringLiteral("plane.adoptFit"));
  adoptButton_->setVisible(false);
  connect(stableFirst_, &QCheckBox::toggled, adoptButton_, &QWidget::setVisible);
  hl->addWidget(adoptButton_);
  scaleFit_ = new QCheckBox(QStringLiteral("缩放 "));
  hl->addWidget(scaleFit_);
  hl->addWidget(kit.button(QStringLiteral("plane.compareScaled")));
  hl->addStretch(1);
  left->addLayout(hl);
  auto* sl = new QHBoxLayout;
  splitTyped_ = new QCheckBox(QStringLiteral("纵向方位："));
  splitAzimuth_ = new QLineEdit(QStringLiteral("0"));
  splitAzimuth_->setToolTip(QStringLiteral("纵向的方位角(d.ms)；不选则按各点新坐标连线的切线方向"));
  sl->addWidget(kit.checkBox(QStringLiteral("plane.splitFree")));
  sl->addWidget(splitTyped_);
  sl->addWidget(splitAzimuth_);
  sl->addStretch(1);
  left->addLayout(sl);
  left->addWidget(makeGrid(&dm_->free), 1);
  showSplitColumns(false);
  lay->addLayout(left, 2);
  auto* right = new QVBoxLayout;
  right->addWidget(kit.button(QStringLiteral("plane.stationList")));
  right->addWidget(kit.button(QStringLiteral("plane.resetStations")));
  stationList_ = new QListWidget;
  stationList_->setToolTip(QStringLiteral("双击选择测站"));
  stationList_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  connect(stationList_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* it) {
    lastStationBox_ = lastStationBox_ == 0 ? 1 : 0;
    stationBoxes_[lastStationBox_]->setText(it->text());
  });
  right->addWidget(stationList_, 1);
  for (auto*& b : stationBoxes_) {
    b = new QLineEdit;
    right->addWidget(b);
  }
  cp3Limit_ = new QLineEdit(QStringLiteral("1"));
  auto* ll = new QHBoxLayout;
  ll->addWidget(new QLabel(QStringLiteral("限差(mm):")));
  ll->addWidget(cp3Limit_);
  right->addLayout(ll);
  allNeighbours_ = new QCheckBox(QStringLiteral("全部相邻测站"));
  allNeighbours_->setToolTip(QStringLiteral("依次比较测站列表中每两个相邻的测站"));
  right->addWidget(allNeighbours_);
  right->addWidget(kit.button(QStringLiteral("plane.compareStations")));
  right->addWidget(makeGrid(&dm_->Cp3), 1);
  auto* kl = new QGridLayout;
  checkKind_ = new QComboBox;
  checkKind_->addItems({QStringLiteral("全站仪检测GNSS"), QStringLiteral("GNSS复测GNSS"),
                        QStringLiteral("全站仪复测全站仪")});
  checkA_ = new QLineEdit(QStringLiteral("5"));
  checkB_ = new QLineEdit(QStringLiteral("1"));
  kl->addWidget(checkKind_, 0, 0, 1, 2);
  kl->addWidget(new QLabel(QStringLiteral("A(mm)")), 1, 0);
  kl->addWidget(checkA_, 1, 1);
  kl->addWidget(new QLabel(QStringLiteral("B(ppm)")), 2, 0);
  kl->addWidget(checkB_, 2, 1);
  kl->addWidget(kit.button(QStringLiteral("plane.checkStations")), 3, 0, 1, 2);
  right->addLayout(kl);
  left->addWidget(makeGrid(&dm_->distAngle), 1);
  // "变形分析": two campaigns' network result files.
  auto* dl = new QHBoxLayout;
  for (int i = 0; i < 2; ++i) {
    dl->addWidget(new QLabel(i == 0 ? QStringLiteral("第一期：") : QStringLiteral("第二期：")));
    deformFiles_[i] = new QLineEdit;
    deformFiles_[i]->setToolTip(
        QStringLiteral("控制网数据文件（保存控制网数据或 --save-net 所写）"));
    dl->addWidget(deformFiles_[i], 1);
    dl->addWidget(kit.button(i == 0 ? QStringLiteral("plane.deformEarlier")
                                    : QStringLiteral("plane.deformLater")));
  }
  dl->addWidget(new QLabel(QStringLiteral("α:")));
  deformAlpha_ = new QLineEdit(QStringLiteral("0.05"));
  deformAlpha_->setMaximumWidth(60);
  dl->addWidget(deformAlpha_);
  dl->addWidget(kit.button(QStringLiteral("plane.deform")));
  dl->addWidget(kit.button(QStringLiteral("plane.deformOutput")));
  dl->addWidget(kit.button(QStringLiteral("plane.deformDraw")));
  left->addLayout(dl);
  left->addWidget(makeGrid(&dm_->deform), 1);
  lay->addLayout(right, 1);
  return w;
}

void Tpmainform::chooseDeformFile(int i) {
  if (!host()) return;
  const QString f = host()->getOpenFilename(QStringLiteral("选择控制网数据文件"),
                                            deformFiles_[i]->text(), QStringLiteral(".dat"));
  if (!f.isEmpty()) deformFiles_[i]->setText(f);
}

void Tpmainform::deformAnalysis() {
  TdeformOptions o;
  if (!tryTxtToFloat(ss(deformAlpha_->text().trimmed()), o.alpha) ||
      !(o.alpha > 0.0 && o.alpha < 1.0)) {
    report(QStringList{QStringLiteral("显著性水平α应在0与1之间")}, true);
    return;
  }
  bool ok = false;
  const std::vector<std::string> lines =
      runDeformAnalysis(ss(deformFiles_[0]->text().trimmed()),
                        ss(deformFiles_[1]->text().trimmed()), o, dm_->deform, ok);
  dm_->deformLines = ok ? lines : std::vector<std::string>{};
  report(lines, !ok);
}

bool Tpmainform::outputDeformation() {
  if (dm_->deformLines.empty()) {
    report(QStringList{QStringLiteral("没有变形分析结果可输出！")}, true);
    return false;
  }
  kvt::shell::TModuleHost* mf = host();
  if (!mf) return false;
  const kvt::office::TExportResult r = mf->officeSession().exportLines(dm_->deformLines);
  if (!r.notes.empty()) report(r.notes);
  if (!r.ok) {
    report(QStringList{QStringLiteral("不能输出变形分析结果：") + qs(r.error)}, true);
    return false;
  }
  const QString file = qs(r.file);
  if (mf->openDocument(file))
    report(QStringList{QStringLiteral("变形分析结果已输出到Word并打开：") + file});
  else
    report(QStringList{QStringLiteral("变形分析结果已保存到 %1，但没有能打开它的程序").arg(file)},
           true);
  return true;
}

QStringList Tpmainform::drawDeformation() {
  const QStringList lines = toQ(deformDrawingLines(deformDrawing(dm_->deform)));
  if (lines.isEmpty())
    report(QStringList{QStringLiteral("没有变形分析结果可绘图，请先作变形分析。")}, true);
  else
    openMap(lines, QStringLiteral("变形图：") + projectName());
  return lines;
}

void Tpmainform::copyPointsToFree() {
  dm_->copyPointsToFree(toGiven_->isChecked());
  changed();
}

void Tpmainform::compareStable() {
  report(dm_->compareFree(stableFirst_->isChecked() ? 1 : 0, false));
  changed();
}

void Tpmainform::compareScaled() {
  report(dm_->compareFree(2, scaleFit_->isChecked()));
  changed();
}

void Tpmainform::resetStationList() {
  stationList_->clear();
  for (const auto& n : dm_->rawNames().stations) stationList_->addItem(qs(n));
}

void Tpmainform::compareTwoStations() {
  std::vector<std::pair<std::string, std::string>> pairs;
  if (allNeighbours_->isChecked()) {
    for (int i = 0; i + 1 < stationList_->count(); ++i)
      pairs.emplace_back(ss(stationList_->item(i)->text()), ss(stationList_->item(i + 1)->text()));
  } else {
    const std::string a = ss(stationBoxes_[0]->text().trimmed()),
                      b = ss(stationBoxes_[1]->text().trimmed());
    if (a.empty() || b.empty()) return;
    pairs.emplace_back(a, b);
  }
  const std::vector<std::string> pane = dm_->compareStationPairs(pairs, number(cp3Limit_, 1.0));
  if (!pane.empty()) report(pane, true);
}

void Tpmainform::adoptFreeFit() {
  std::string why;
  if (!dm_->adoptFreeFit(why)) {
    report(QStringList{qs(why)}, true);
    return;
  }
  report(QStringList{QStringLiteral("已采用自由网变换结果。")});
  changed();
  updateRunButtons();
}

void Tpmainform::showSplitColumns(bool on) {
  kvt::Table& t = dm_->free;
  for (const char* f : {"T", "N"})
    if (t.hasField(f)) t.setFieldVisible(t.fieldIndex(f), on);
}

void Tpmainform::splitFree(bool on) {
  splitOn_ = on;
  if (on) {
    const std::string line =
        dm_->splitFreeAlongAcross(splitTyped_->isChecked(), number(splitAzimuth_, 0.0));
    report(QStringList{qs(line)});
    changed();
  }
  showSplitColumns(on);
  refreshControls();
}

void Tpmainform::checkListedStations() {
  std::vector<std::string> names;
  for (QListWidgetItem* it : stationList_->selectedItems()) names.push_back(ss(it->text()));
  if (names.empty())
    for (int i = 0; i < stationList_->count(); ++i)
      names.push_back(ss(stationList_->item(i)->text()));
  stationCheckSettings s;
  s.kind = static_cast<stationCheckKind>(checkKind_->currentIndex());
  const std::string grade = ss(grade_->currentText().section(QLatin1Char('('), 0, 0));
  stationCheckDefaults(s, grade);
  // "全站仪复测全站仪": the errors of the first observation row.
  double md = 0, ma = 0;
  const kvt::Table& raw = dm_->Raw;
  for (int i = 0; i < raw.storedRowCount(); ++i) {
    if (valueToText(raw.storedValue(i, raw.fieldIndex("aim"))).empty()) continue;
    tryTxtToFloat(valueToText(raw.storedValue(i, raw.fieldIndex("Md"))), md);
    tryTxtToFloat(valueToText(raw.storedValue(i, raw.fieldIndex("Ma"))), ma);
    break;
  }
  stationCheckErrors(s, number(checkA_, 5), number(checkB_, 1), md, ma);
  s.linear = distModel_->currentIndex() == 1;
  const std::vector<std::string> pane = dm_->checkStations(names, s);
  if (!pane.empty()) report(pane, true);
}

}  // namespace kvt::plane
