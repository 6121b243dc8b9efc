// The plane window's page "输出": the combined report, the screen drawings and the CAD
// drawing of the network, and the network result file.
#include <QComboBox>
#include <QPushButton>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "foundations/text_file.h"
#include "graphics/cad_sink.h"
#include "graphics/screen_map.h"
#include "graphics/ui/font_sample.h"
#include "graphics/ui/map_form.h"
#include "office/office_sink.h"
#include "plane/ui/plane_form.h"
#include "plane/ui/plane_form_parts.h"
#include "shell/module_kinds.h"
#include "shell/ui/module_host.h"
#include "shell/ui/table_grid.h"
#include "shell/ui/widget_kit.h"
#include "storage/file_io.h"

namespace kvt::plane {

using namespace parts;

QWidget* Tpmainform::buildOutputPage() {
  const kvt::shell::TWidgetKit kit(this);
  auto* w = new QWidget;
  auto* lay = new QHBoxLayout(w);
  auto* rl = new QVBoxLayout;
  const char* parts[] = {"原始观测数据表", "近似坐标表",     "距离改化表", "闭合差",
                         "网平差信息",     "坐标成果表",     "最弱点",     "方向观测值表",
                         "距离观测值表",   "测边距离方位表", "最弱边",     "自网变换表"};
  for (const char* p : parts) {
    auto* b = new QCheckBox(QString::fromUtf8(p));
    b->setChecked(true);
    reportParts_.push_back(b);
    rl->addWidget(b);
  }
  toWord_ = new QRadioButton(QStringLiteral("Ms Word"));
  toExcel_ = new QRadioButton(QStringLiteral("Ms Excel"));
  toWord_->setChecked(true);
  auto* tl = new QHBoxLayout;
  tl->addWidget(new QLabel(QStringLiteral("输出到")));
  tl->addWidget(toWord_);
  tl->addWidget(toExcel_);
  rl->addLayout(tl);
  rl->addWidget(kit.button(QStringLiteral("proc.report")));
  rl->addStretch(1);
  lay->addWidget(group(QStringLiteral("输出报告"), rl));

  auto* sl = new QGridLayout;
  auto edit = [](const char* v) { return new QLineEdit(QString::fromUtf8(v)); };
  scnNameSize_ = edit("14");
  scnNameSize_->setToolTip(QStringLiteral("点名字高(像素)"));
  scnNameColour_ = edit("0");
  scnPointSize_ = edit("8");
  scnPointColour_ = edit("255");
  scnKnownColour_ = edit("16711680");
  scnLineColour_ = edit("32768");
  const std::pair<const char*, std::pair<QLineEdit*, QLineEdit*>> srows[] = {
      {"控制点", {scnNameSize_, scnNameColour_}},
      {"△○", {scnPointSize_, scnPointColour_}},
      {"已知点", {nullptr, scnKnownColour_}},
      {"───", {nullptr, scnLineColour_}}};
  int r = 0;
  sl->addWidget(new QLabel(QStringLiteral("大小")), r, 1);
  sl->addWidget(new QLabel(QStringLiteral("颜色")), r++, 2);
  for (const auto& [label, e] : srows) {
    sl->addWidget(new QLabel(QString::fromUtf8(label)), r, 0);
    if (e.first) sl->addWidget(e.first, r, 1);
    // The colour is shown as a sample a click chooses; the hidden box keeps the number the
    // settings store and the drawing reads.
    QLineEdit* box = e.second;
    box->setVisible(false);
    auto* sample = new kvt::graphics::TcolourSample(box->text().toUInt());
    sample->setToolTip(QStringLiteral("单击选择颜色"));
    connect(sample, &kvt::graphics::TcolourSample::colourChanged, box,
            [box, sample] { box->setText(QString::number(sample->colour())); });
    connect(box, &QLineEdit::textChanged, sample, [sample](const QString& t) {
      bool ok = false;
      const unsigned v = t.trimmed().toUInt(&ok);
      if (ok && v != sample->colour()) sample->setColour(v);
    });
    sl->addWidget(box, r, 2);
    sl->addWidget(sample, r++, 2);
  }
  sl->addWidget(kit.button(QStringLiteral("proc.draw")), r, 0);
  sl->addWidget(kit.button(QStringLiteral("plane.connectionMap")), r++, 1);
  auto* sg = group(QStringLiteral("屏幕图形"), sl);

  auto* cl = new QGridLayout;
  cadNames_ = new QCheckBox(QStringLiteral("点名,字高:"));
  cadNameHeight_ = edit("8");
  cadLines_ = new QCheckBox(QStringLiteral("点与线,点尺寸:"));
  cadPointSize_ = edit("8");
  cadDirections_ = new QCheckBox(QStringLiteral("注方向观测值,字高："));
  cadValueHeight_ = edit("8");
  cadDistances_ = new QCheckBox(QStringLiteral("注距离观测值"));
  cadA_ = edit("10");
  cadB_ = edit("2");
  cadRecompute_ = new QCheckBox(QStringLiteral("重新计算近似坐标"));
  for (QCheckBox* b : {cadNames_, cadLines_, cadDirections_, cadDistances_, cadRecompute_})
    b->setChecked(true);
  r = 0;
  cl->addWidget(cadNames_, r, 0);
  cl->addWidget(cadNameHeight_, r++, 1);
  cl->addWidget(cadLines_, r, 0);
  cl->addWidget(cadPointSize_, r++, 1);
  cl->addWidget(cadDirections_, r, 0);
  cl->addWidget(cadValueHeight_, r++, 1);
  cl->addWidget(cadDistances_, r++, 0, 1, 2);
  cl->addWidget(new QLabel(QStringLiteral("a=")), r, 0);
  cl->addWidget(cadA_, r++, 1);
  cl->addWidget(new QLabel(QStringLiteral("b=")), r, 0);
  cl->addWidget(cadB_, r++, 1);
  cl->addWidget(cadRecompute_, r++, 0, 1, 2);
  cl->addWidget(kit.button(QStringLiteral("plane.cadMap")), r++, 0, 1, 2);
  auto* cg = group(QStringLiteral("AutoCAD图形"), cl);
  // The two drawing groups side by side: stacked they need more height than a 1280×800
  // screen leaves the page.
  auto* screen = new QVBoxLayout;
  screen->addWidget(sg);
  screen->addStretch(1);
  lay->addLayout(screen);
  auto* cad = new QVBoxLayout;
  cad->addWidget(cg);
  cad->addStretch(1);
  lay->addLayout(cad);
  lay->addStretch(1);
  return w;
}

QStringList Tpmainform::openMap(const QStringList& lines, const QString& title) {
  if (!host() || !host()->hasModule(kvt::shell::kindMap)) return lines;
  // With "屏幕图形叠加图形" the network is drawn over a chosen existing drawing; a drawing
  // that cannot be read is named in the pane and the network is drawn alone.
  QString under;
  if (host()->options().TxtImgAppend2ExistsFile) {
    under = host()->getOpenFilename(QStringLiteral("选择要叠加的图形文件"), QString(),
                                    QStringLiteral(".tm"));
    if (!under.isEmpty()) {
      try {
        (void)kvt::readTmFile(ss(under));
      } catch (const std::exception& e) {
        report(QStringList{qs(e.what())}, true);
        under.clear();
      }
    }
  }
  auto* map =
      qobject_cast<kvt::graphics::TveyermapFrm*>(host()->openItems(kvt::shell::kindMap, {}));
  if (map) {
    map->newData(lines, under);
    map->setWindowTitle(title);
    // The coordinate system of the window goes with the drawing.
    const int e = map->ellipsoidBox()->findText(ellipsoid_->currentText());
    if (e >= 0) map->ellipsoidBox()->setCurrentIndex(e);
    map->meridianBox()->setText(centralMeridian_->text());
    map->yOffsetBox()->setText(constY_->text());
    map->projectionHeightBox()->setText(projHeight_->text());
  }
  return lines;
}

void Tpmainform::drawScreenMap() {
  optionsFromControls();
  const QStringList lines = toQ(dm_->screenMapLines(screenSettings()));
  openMap(lines, QStringLiteral("边角网图：") + projectName());
}

QStringList Tpmainform::drawConnectionMap() {
  const QStringList lines = toQ(dm_->connectionMapLines(screenSettings()));
  return openMap(lines, QStringLiteral("连线图：") + projectName());
}

void Tpmainform::drawOutCadMap(const QString& fileName) {
  (void)fileName;  // the drawing goes to a new DXF file that the CAD program opens
  optionsFromControls();
  TDxfDrawing d;
  std::string error;
  if (!dm_->cadDrawing(cadSettings(), d, error)) {
    report(QStringList{qs(error)}, true);
    return;
  }
  std::string name;
  try {
    const QString dir =
        host() && !host()->tempPath().isEmpty() ? host()->tempPath() : QDir::tempPath();
    name = createTempFile(ss(dir), "~", "dxf");
  } catch (const std::exception& e) {
    report(QStringList{qs(e.what())}, true);
    return;
  }
  if (host()) host()->addTempFile(qs(name));
  if (sink_->showDrawing(d, name, error)) {
    report(QStringList{QStringLiteral("DXF文件：") + qs(name)});
    return;
  }
  // No CAD program: the drawing is kept beside the project, and the pane says where it is and
  // how to choose a CAD program.
  report(QStringList{qs(keepDrawingWithoutCad(d, *sink_, ss(savingName), name)) +
                     kvt::shell::TModuleHost::libraryReason(qs(error))},
         true);
}

void Tpmainform::OutReport() {
  optionsFromControls();
  planeReportParts p;
  bool* flags[] = {&p.rawData,     &p.approx,   &p.distance,    &p.closure,
                   &p.generalInfo, &p.coord,    &p.maxErrPoint, &p.direction,
                   &p.dist,        &p.distBear, &p.maxErrDist,  &p.freeNet};
  for (std::size_t i = 0; i < reportParts_.size(); ++i) *flags[i] = reportParts_[i]->isChecked();
  const bool excel = toExcel_->isChecked();
  if (!host()) return;
  // Where the report goes: the user chooses (the project's folder and name by default).
  const QString ext = excel ? QStringLiteral(".xlsx") : QStringLiteral(".docx");
  // A network not saved as a project yet is offered under its network name.
  const QString suggested = savingName.isEmpty() && !netName_->text().trimmed().isEmpty()
                                ? netName_->text().trimmed() + ext
                                : QString();
  const QString chosen = host()->getSaveFilename(QStringLiteral("保存平差报告"), suggested, ext);
  if (chosen.isEmpty()) return;
  QString file;
  try {
    file = qs(dm_->writeReport(p, excel, ss(chosen)));
  } catch (const std::exception& e) {
    report(QStringList{QStringLiteral("不能输出报告：") + qs(e.what())}, true);
    return;
  }
  if (host()->openDocument(file))
    report(QStringList{QStringLiteral("报告已保存，正在打开：") + file});
  else
    report(QStringList{QStringLiteral("报告已保存到 %1").arg(file)});
}

void Tpmainform::saveNetResult() {
  // Refused before the dialog when no run since opening gave the covariance of the points.
  if (!dm_->hasCovariance()) {
    report(QStringList{qs(dm_->covarianceMissingText())}, true);
    return;
  }
  if (!host()) return;
  const QString f = host()->getSaveFilename(QStringLiteral("保存网平差结果坐标与协方差数据"),
                                            QString(), QStringLiteral(".dat"));
  if (f.isEmpty()) return;
  std::string error;
  if (dm_->saveNetResult(ss(f), error))
    report(QStringList{QStringLiteral("控制网数据已保存到:") + f});
  else
    report(QStringList{qs(error)}, true);
}

}  // namespace kvt::plane
