// The group "变形分析" of the GNSS window's re-survey page: the deformation analysis of two
// campaigns' network result files ("保存控制网数据"), its table, the report in the pane and in
// Word, and the displacement vectors with their ellipses in the map window. The analysis, the
// table and the drawing are the deformation module's (deform/), shared with the plane window.
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "deform/deform_drawing.h"
#include "deform/deform_table.h"
#include "gnss/ui/gps_form.h"
#include "gnss/ui/gps_form_util.h"
#include "graphics/ui/map_form.h"
#include "shell/module_kinds.h"
#include "shell/ui/module_host.h"
#include "shell/ui/table_grid.h"

namespace kvt::gnss {

using namespace gpsui;

QWidget* TGPSmainForm::buildDeformGroup() {
  auto* lay = new QVBoxLayout;
  auto* files = new QHBoxLayout;
  for (int i = 0; i < 2; ++i) {
    files->addWidget(label(i == 0 ? QStringLiteral("第一期：") : QStringLiteral("第二期：")));
    deformFiles_[i] = new QLineEdit;
    deformFiles_[i]->setToolTip(
        QStringLiteral("控制网数据文件（保存控制网数据或 --save-net 所写）"));
    deformFiles_[i]->setMinimumWidth(120);
    files->addWidget(deformFiles_[i], 1);
    QPushButton* choose = kit_.button(i == 0 ? QStringLiteral("gps.deform.earlier")
                                             : QStringLiteral("gps.deform.later"));
    choose->setMaximumWidth(36);
    files->addWidget(choose);
  }
  lay->addLayout(files);
  // The level and the commands on a line of their own: the page stays within 1280 pixels.
  auto* run = new QHBoxLayout;
  run->addWidget(label(QStringLiteral("α:")));
  deformAlpha_ = lineEdit(QStringLiteral("0.05"), 60);
  deformAlpha_->setMinimumWidth(50);
  run->addWidget(deformAlpha_);
  for (const char* id : {"gps.deform.run", "gps.deform.output", "gps.deform.draw"})
    run->addWidget(kit_.button(QString::fromUtf8(id)));
  run->addStretch(1);
  lay->addLayout(run);
  lay->addWidget(makeGrid(&dm_->ADO_deform), 1);
  auto* g = group(QStringLiteral("变形分析"), lay);
  g->setMinimumHeight(160);
  return g;
}

void TGPSmainForm::chooseDeformFile(int i) {
  chooseFileInto(deformFiles_[i], "选择控制网数据文件");
}

void TGPSmainForm::deformAnalysis() {
  TdeformOptions o;
  if (!tryTxtToFloat(ss(deformAlpha_->text().trimmed()), o.alpha) ||
      !(o.alpha > 0.0 && o.alpha < 1.0)) {
    report(QStringList{QStringLiteral("显著性水平α应在0与1之间")}, true);
    return;
  }
  bool ok = false;
  const std::vector<std::string> lines =
      runDeformAnalysis(ss(deformFiles_[0]->text().trimmed()),
                        ss(deformFiles_[1]->text().trimmed()), o, dm_->ADO_deform, ok);
  dm_->deformLines = ok ? lines : std::vector<std::string>{};
  gridsChanged();
  report(lines, !ok);
}

bool TGPSmainForm::outputDeformation() {
  return outputLinesToWord(dm_->deformLines, QStringLiteral("变形分析结果"),
                           QStringLiteral("没有变形分析结果可输出！"));
}

QStringList TGPSmainForm::drawDeformation() {
  const QStringList lines = toQ(deformDrawingLines(deformDrawing(dm_->ADO_deform)));
  if (lines.isEmpty()) {
    report(QStringList{QStringLiteral("没有变形分析结果可绘图，请先作变形分析。")}, true);
    return lines;
  }
  if (!host() || !host()->hasModule(kvt::shell::kindMap)) return lines;
  auto* map =
      qobject_cast<kvt::graphics::TveyermapFrm*>(host()->openItems(kvt::shell::kindMap, {}));
  if (!map) return lines;
  map->newData(lines);
  map->setWindowTitle(QStringLiteral("变形图：") +
                      QFileInfo(savingName.isEmpty() ? windowTitle() : savingName).fileName());
  return lines;
}

}  // namespace kvt::gnss
