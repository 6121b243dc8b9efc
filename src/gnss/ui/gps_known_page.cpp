// The GNSS window's page "&k已知参数": the parameter and known-point grid with its import and
// export, the settings panel (method, ellipsoid, projection, chord precision, independent grid,
// robust estimation) and the drawing panel with the screen and CAD drawings.
#include "gnss/ui/gps_form.h"

#include <QPushButton>
#include <QClipboard>
#include <QScrollBar>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QRadioButton>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "foundations/angles.h"
#include "foundations/fields.h"
#include "foundations/numtext.h"
#include "foundations/text_file.h"
#include "foundations/utf8.h"
#include "gnss/gps_vector.h"
#include "gnss/ui/gps_form_util.h"
#include "graphics/cad_sink.h"
#include "graphics/ui/map_form.h"
#include "shell/module_kinds.h"
#include "table/table_exchange.h"
#include "shell/ui/module_host.h"
#include "shell/ui/table_grid.h"
#include "storage/file_io.h"

namespace kvt::gnss {

using kvt::shell::TDBGrid;
using namespace gpsui;

namespace {

const char* const kRobustSchemes[] = {"等价方差-协方差", "丹麦法", "Huber函数", "IGG方案"};

}  // namespace

QWidget* TGPSmainForm::buildKnownPage() {
  auto* left = new QWidget;
  auto* l = new QVBoxLayout(left);
  grade_ = new QComboBox;
  for (const std::string& s : railGNSSgradeTexts()) grade_->addItem(qs(s));
  // The custom entry comes after the rail grades; setCurrentIndex(-1) shows no grade until one is
  // chosen.
  grade_->addItem(QStringLiteral("自定义"));  // the record's own numbers (kCustomGradeIndex)
  grade_->setCurrentIndex(-1);
  // activated is emitted only when the user picks an entry, not on setCurrentIndex, so a
  // programmatic change never rewrites the records.
  connect(grade_, &QComboBox::activated, this, [this](int i) { chooseGrade(i); });
  auto* gl = new QVBoxLayout;
  gl->addWidget(grade_);
  l->addWidget(group(QStringLiteral("执行技术标准名称和控制网等级"), gl));
  paramGrid_ = makeGrid(&dm_->ADO_knwnpnt);
  // A new name of a parameter record sets its values (grade, ellipsoid).
  connect(paramGrid_->model(), &QAbstractItemModel::dataChanged, this,
          [this](const QModelIndex& tl, const QModelIndex& br) {
            // loading_ keeps this handler out while the form or chooseGrade writes the table
            // itself, including the setParamName call below, which edits the same table.
            if (loading_) return;
            kvt::Table& t = dm_->ADO_knwnpnt;
            const int f = t.fieldIndex("pName");
            const int col = paramGrid_->tableModel()->columnOfField(f);
            // Only edits whose range covers the pName column are handled; for example, a change
            // over columns 2..4 is handled when pName shows in column 3.
            if (col < tl.column() || col > br.column()) return;
            // tl and br are grid rows; storedIndex maps each one to its stored row before
            // setParamName. The check against rowCount stops at the table's end.
            for (int r = tl.row(); r <= br.row() && r < t.rowCount(); ++r) {
              const std::string d = trim(t.cellText(r, t.fieldIndex("descr")));
              // Only the precision and ellipsoid records take values from their name.
              if (d != kParamPrecision && d != kParamEllipse) continue;
              loading_ = true;
              dm_->setParamName(t.storedIndex(r), t.cellText(r, f));
              loading_ = false;
            }
            showCoordSys();
          });
  l->addWidget(paramGrid_, 1);
  l->addLayout(row({kit_.button(QStringLiteral("gps.known.fromFile")),
                    kit_.button(QStringLiteral("gps.known.fromClipboard")),
                    kit_.button(QStringLiteral("gps.known.export")),
                    kit_.button(QStringLiteral("gps.project.export")),
                    kit_.button(QStringLiteral("gps.project.import"))}));
  coordSys_ = label(QString());
  l->addWidget(coordSys_);

  auto* panel = new QScrollArea;
  QWidget* inner = buildSettingsPanel();
  panel->setWidget(inner);
  panel->setWidgetResizable(true);
  panel->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Minimum width is the content's width, plus the vertical scroll bar, plus both frames, plus 2
  // pixels, so the settings fit without horizontal scrolling; for example 240+16+2×1+2 = 260,
  // which is also the floor.
  const int width = inner->minimumSizeHint().width() +
                    panel->verticalScrollBar()->sizeHint().width() + 2 * panel->frameWidth() + 2;
  panel->setMinimumWidth(std::max(260, width));
  auto* split = new QSplitter(Qt::Horizontal);
  split->addWidget(left);
  split->addWidget(panel);
  // Only the grid side grows when the window widens, and neither side can be collapsed to nothing.
  split->setStretchFactor(0, 1);
  split->setChildrenCollapsible(false);
  return split;
}

QWidget* TGPSmainForm::buildSettingsPanel() {
  auto* w = new QWidget;
  auto* lay = new QVBoxLayout(w);
  auto* box = new QVBoxLayout;
  // "GPS网平差方式"
  threeD_ = new QRadioButton(QStringLiteral("&3维基线平差"));
  twoD_ = new QRadioButton(QStringLiteral("平面&2维基线平差"));
  threeD_->setChecked(true);
  // The group is parented to the panel widget, so it lives as long as the panel; the ids 0 and 1
  // stand for 3D and 2D.
  auto* methods = new QButtonGroup(w);
  methods->addButton(threeD_, 0);
  methods->addButton(twoD_, 1);
  // Only threeD_ is connected: in the exclusive group, choosing either button toggles threeD_, so
  // this one signal covers both choices.
  connect(threeD_, &QRadioButton::toggled, this, [this] {
    updateMethodControls();
    changed();
  });
  auto* ml = new QVBoxLayout;
  ml->addWidget(threeD_);
  ml->addWidget(twoD_);
  box->addWidget(group(QStringLiteral("GPS网平差方式"), ml));
  toGauss_ = new QCheckBox(QStringLiteral("转换到高斯平面&G"));
  toGauss_->setChecked(true);
  scaleRot_ = new QCheckBox(QStringLiteral("计算缩放与旋转参数&R"));
  hModel_ = new QCheckBox(QStringLiteral("&H模型"));
  direct2D_ = new QCheckBox(QStringLiteral("直接使用二维基线"));
  for (QCheckBox* c : {toGauss_, scaleRot_, hModel_, direct2D_}) box->addWidget(c);
  ellByLat_ = new QRadioButton(QStringLiteral("由平均纬度计算"));
  ellByHeight_ = new QRadioButton(QStringLiteral("直接外加投影面高程"));
  ellByHeight_->setChecked(true);
  auto* el = new QVBoxLayout;
  el->addWidget(ellByLat_);
  el->addWidget(ellByHeight_);
  box->addWidget(group(QStringLiteral("工程椭球长半轴定义"), el));
  projection_ = new QComboBox;
  projection_->addItems({QStringLiteral("高斯投影"), QStringLiteral("UTM投影(0.9996)")});
  auto* pl = new QVBoxLayout;
  pl->addWidget(projection_);
  box->addWidget(group(QStringLiteral("平面投影方式"), pl));
  fixedError_ = lineEdit(QStringLiteral("5"), 70);
  scaleError_ = lineEdit(QStringLiteral("1"), 70);
  chordForm_ = new QComboBox;
  chordForm_->addItems({QStringLiteral("σ=√(a×a + bD×bD)"), QStringLiteral("σ=a + bD")});
  auto* cl = new QVBoxLayout;
  cl->addLayout(row({label(QStringLiteral("a(mm)=")), fixedError_, label(QStringLiteral("b(ppm)=")),
                     scaleError_}));
  cl->addWidget(label(QStringLiteral("弦长精度计算方式")));
  cl->addWidget(chordForm_);
  box->addWidget(group(QStringLiteral("GNSS弦长精度"), cl));
  sameAsGauss_ = new QRadioButton(QStringLiteral("同高斯平面坐标系参数"));
  anyGrid_ = new QRadioButton(QStringLiteral("任意平面坐标系"));
  sameAsGauss_->setChecked(true);
  gridName_ = lineEdit(QStringLiteral("工程独立坐标系"));
  auto* il = new QVBoxLayout;
  il->addWidget(sameAsGauss_);
  il->addLayout(row({anyGrid_, gridName_}, false));
  box->addWidget(group(QStringLiteral("独立坐标系参数"), il));
  chiTest_ = new QCheckBox(QStringLiteral("平差验后方差置信检验"));
  box->addWidget(chiTest_);
  // "稳健估计": the unlabelled box switches robust estimation on.
  robustOn_ = new QCheckBox;
  robustOn_->setToolTip(QStringLiteral("选中则采用稳健估计"));
  blunderTimes_ = lineEdit(QStringLiteral("1.9"), 70);
  converge_ = lineEdit(QStringLiteral("0.1"), 70);
  scheme_ = new QComboBox;
  for (const char* s : kRobustSchemes) scheme_->addItem(QString::fromUtf8(s));
  auto* rl = new QFormLayout;
  rl->addRow(robustOn_, kit_.button(QStringLiteral("gps.robust.run")));
  rl->addRow(label(QString()), kit_.button(QStringLiteral("gps.bl.adjust")));
  rl->addRow(label(QStringLiteral("粗差阀值")), blunderTimes_);
  rl->addRow(label(QStringLiteral("坐标收敛阀值(mm)")), converge_);
  rl->addRow(label(QStringLiteral("方案")), scheme_);
  box->addWidget(group(QStringLiteral("稳健估计"), rl));
  box->addWidget(buildDrawingPanel());
  // These six boxes mark the project changed whenever they are toggled.
  for (QCheckBox* c : {toGauss_, scaleRot_, hModel_, direct2D_, chiTest_, robustOn_})
    connect(c, &QCheckBox::toggled, this, [this] { changed(); });
  lay->addWidget(group(QStringLiteral("设置"), box));
  lay->addStretch(1);
  return w;
}

QWidget* TGPSmainForm::buildDrawingPanel() {
  auto* box = new QVBoxLayout;
  coordData_ = new QComboBox;
  coordData_->addItems(
      {QStringLiteral("大地坐标"), QStringLiteral("高斯坐标"), QStringLiteral("独立坐标")});
  // Gauss coordinates are the default drawing data (index 1 of geodetic, Gauss, independent).
  coordData_->setCurrentIndex(1);
  tableCoords_ = new QCheckBox(QStringLiteral("采用表格坐标"));
  tableCoords_->setChecked(true);
  box->addLayout(row({label(QStringLiteral("坐标数据")), coordData_}));
  box->addWidget(tableCoords_);
  scnNames_ = new QCheckBox(QStringLiteral("点名"));
  scnSymbols_ = new QCheckBox(QStringLiteral("点位符号"));
  scnLines_ = new QCheckBox(QStringLiteral("连线"));
  scnErrors_ = new QCheckBox(QStringLiteral("点位误差椭圆"));
  for (QCheckBox* c : {scnNames_, scnSymbols_, scnLines_, scnErrors_}) c->setChecked(true);
  box->addLayout(row({scnNames_, scnSymbols_}));
  box->addLayout(row({scnLines_, scnErrors_}));
  box->addWidget(kit_.button(QStringLiteral("gps.draw")));
  cadNameCorner_ = new QComboBox;
  cadNameCorner_->addItems({QStringLiteral("右上"), QStringLiteral("右下")});
  cadNames_ = new QCheckBox(QStringLiteral("点名,字高:"));
  cadNameSize_ = lineEdit(QStringLiteral("50"), 70);
  cadPoints_ = new QCheckBox(QStringLiteral("点与线,点尺寸:"));
  cadPointSize_ = lineEdit(QStringLiteral("8"), 70);
  cadNewLayer_ = new QCheckBox(QStringLiteral("新建层,层名:"));
  // The layer name starts as kGpsCadLayer, which cadData also uses when the box is left blank.
  cadLayer_ = lineEdit(QString::fromUtf8(kGpsCadLayer), 110);
  for (QCheckBox* c : {cadNames_, cadPoints_, cadNewLayer_}) c->setChecked(true);
  cadLineType_ = new QComboBox;
  cadLineType_->addItems({QStringLiteral("实线"), QStringLiteral("虚线"), QStringLiteral("点线"),
                          QStringLiteral("点划线"), QStringLiteral("双点划线")});
  cadColour_ = new QComboBox;
  cadColour_->addItems({QStringLiteral("红"), QStringLiteral("黄"), QStringLiteral("绿"),
                        QStringLiteral("青"), QStringLiteral("蓝"), QStringLiteral("品红"),
                        QStringLiteral("黑")});
  // Black, the last entry; cadData adds 1, so this index goes out as colour 7.
  cadColour_->setCurrentIndex(6);
  box->addLayout(row({label(QStringLiteral("点名标注位置")), cadNameCorner_}));
  box->addLayout(row({cadNames_, cadNameSize_}));
  box->addLayout(row({cadPoints_, cadPointSize_}));
  box->addLayout(row({cadNewLayer_, cadLayer_}));
  box->addLayout(row({cadLineType_, cadColour_}));
  box->addWidget(kit_.button(QStringLiteral("gps.cadOut")));
  return group(QStringLiteral("图形"), box);
}

void TGPSmainForm::chooseGrade(int index) {
  // Indices outside 0..5 are ignored, including -1 when nothing is selected.
  if (index < 0 || index >= 6) return;
  // The grade's own values: the name written is no railway grade name to look up again.
  loading_ = true;
  dm_->chooseGrade(index);
  loading_ = false;
  showCoordSys();
  changed();
}

void TGPSmainForm::importKnownText(const QStringList& lines) {
  // loadTxtKnwnCoor returns the number of points read, and that count is what gets reported.
  const int n = dm_->loadTxtKnwnCoor(toS(lines));
  report(QStringList{QStringLiteral("导入已知点") + QString::number(n) + QStringLiteral("个。")});
  changed();
}

void TGPSmainForm::exportKnown() {
  // Export needs the host's save dialog; without a host nothing happens.
  if (!host()) return;
  const QString f =
      host()->getSaveFilename(QStringLiteral("导出已知参数"), QString(), QStringLiteral(".txt"));
  if (f.isEmpty()) return;
  std::string text;
  for (const std::string& l : dm_->knwn2Txt()) text += l + "\n";
  // A failed write is reported in the pane as an error, and the earlier file is not touched by a
  // partial write.
  try {
    writeFileAtomic(ss(f), text);
    report(QStringList{QStringLiteral("已知参数已导出到:") + f});
  } catch (const std::exception& e) {
    report(QStringList{qs(e.what())}, true);
  }
}

void TGPSmainForm::exportProjectText() {
  // The separator comes from the host's output option; without a host, a comma is used.
  const std::string sep = host() ? kvt::exportSeparator(host()->options().outTextSpaceStr) : ",";
  std::string text;
  for (const std::string& l : dm_->projectText(sep)) text += l + "\n";
  // The clipboard is filled before the host check, so the text is copied even when no file can be
  // chosen.
  QApplication::clipboard()->setText(qs(text));
  if (!host()) return;
  const QString f =
      host()->getSaveFilename(QStringLiteral("导出项目"), QString(), QStringLiteral(".txt"));
  if (f.isEmpty()) return;
  try {
    writeFileAtomic(ss(f), text);
    report(QStringList{QStringLiteral("项目数据已导出到:") + f});
  } catch (const std::exception& e) {
    report(QStringList{qs(e.what())}, true);
  }
}

bool TGPSmainForm::importProjectText(const QStringList& lines) {
  // The text is split by the output separator it was exported with; a text without it (typed
  // or exported with another setting) by commas.
  std::string sep = host() ? kvt::exportSeparator(host()->options().outTextSpaceStr) : ",";
  // Example: with a tab separator and no line holding a tab, the lines are split by commas.
  if (std::none_of(lines.begin(), lines.end(),
                   [&](const QString& l) { return l.contains(qs(sep)); }))
    sep = ",";
  TinputErrors errors;
  // Nothing is replaced unless every line was read.
  const bool ok = dm_->loadProjectText(toS(lines), errors, sep);
  // Read errors are shown whether or not the load succeeded.
  reportInput(errors);
  if (!ok) return false;
  // The three filters, the coordinate label and the grids are refreshed only after a successful
  // load.
  for (int i = 0; i < 3; ++i) refillFilter(i);
  showCoordSys();
  gridsChanged();
  return true;
}

TGPSfigure TGPSmainForm::figure() const {
  // The clamp turns -1 (no selection) into 0, the geodetic data.
  const auto data = static_cast<TGPSdrawData>(std::clamp(coordData_->currentIndex(), 0, 2));
  // With 采用表格坐标 checked the figure uses the table's coordinates; otherwise it uses the results
  // held in runs_.
  return tableCoords_->isChecked() ? gpsFigureFromTable(*dm_, data)
                                   : gpsFigureFromRun(*dm_, *runs_, data);
}

QStringList TGPSmainForm::screenMapLines() const {
  TGPSscreenOptions o;
  o.names = scnNames_->isChecked();
  o.symbols = scnSymbols_->isChecked();
  o.lines = scnLines_->isChecked();
  o.errors = scnErrors_->isChecked();
  return toQ(gpsScreenMapLines(figure(), o));
}

cadMapData TGPSmainForm::cadData() const {
  cadMapData o;
  o.nameSize = number(cadNameSize_, 50.0);
  // Only the second entry ("右下") gives corner 1; anything else gives 0.
  o.nameCorner = cadNameCorner_->currentIndex() == 1 ? 1 : 0;
  o.pntsize = number(cadPointSize_, 8.0);
  o.drawPnt = cadNames_->isChecked();
  o.drawLine = cadPoints_->isChecked();
  o.newlayer = cadNewLayer_->isChecked();
  // max keeps -1 (no selection) at the first line type.
  o.lineType = std::max(0, cadLineType_->currentIndex());
  // Colours are numbered from 1: red is 1 and black is 7.
  o.lineColor = std::max(0, cadColour_->currentIndex()) + 1;
  o.newLayerName = ss(cadLayer_->text().trimmed());
  // A blank layer name falls back to kGpsCadLayer.
  if (o.newLayerName.empty()) o.newLayerName = kGpsCadLayer;
  return gpsCadMapData(figure(), o);
}

void TGPSmainForm::setCadSink(std::unique_ptr<kvt::TCadSink> sink) { sink_ = std::move(sink); }

void TGPSmainForm::drawScreenMap() {
  const QStringList lines = screenMapLines();
  // The lines are kept in lastReport_ even when empty, so lastReport_ always holds the last
  // drawing attempt.
  lastReport_ = lines;
  if (lines.isEmpty()) {
    report(QStringList{QStringLiteral("没有可以绘制的点。")}, true);
    return;
  }
  // Without a map module the lines are only kept in lastReport_.
  if (!host() || !host()->hasModule(kvt::shell::kindMap)) return;
  auto* map =
      qobject_cast<kvt::graphics::TveyermapFrm*>(host()->openItems(kvt::shell::kindMap, {}));
  if (!map) return;
  map->newData(lines);
  map->setWindowTitle(qs(gpsMapTitle(ss(savingName.isEmpty() ? windowTitle() : savingName))));
  // The coordinate system of the project goes with the drawing.
  projectionFromControls();
  // The controls are written into the project first, so the centre longitude, Y offset and height
  // read below are current.
  dm_->readProjection(true);
  const kvt::Table& kp = dm_->ADO_knwnpnt;
  const int er = dm_->paramRow(kParamEllipse);
  const std::string ell =
      er >= 0 ? upperAscii(trim(valueToText(kp.storedValue(er, kp.fieldIndex("pName"))))) : "";
  // Ellipsoid names that match none of these leave the map's own choice unchanged.
  int item = -1;  // the map's list: 1954, 1980, WGS-84, 2000
  if (ell == "1954" || ell == "BJ54") item = 0;
  if (ell == "1980" || ell == "GDZ80") item = 1;
  if (ell == "1984" || ell == "WGS84") item = 2;
  if (ell == "2000" || ell == "2000国家大地") item = 3;
  // The index is set only when the map's list is long enough to hold it.
  if (item >= 0 && item < map->ellipsoidBox()->count()) map->ellipsoidBox()->setCurrentIndex(item);
  // The meridian is shown in d.mmss; gridY0 is divided by 1000, so 500000 shows as 500.
  map->meridianBox()->setText(qs(fmtNumTrim(roundTo(10, rad2dms(dm_->centerLongitude)))));
  map->yOffsetBox()->setText(qs(fmtNumTrim(dm_->gridY0 / 1000.0)));
  map->projectionHeightBox()->setText(qs(fmtNumTrim(dm_->gridHeight0)));
}

void TGPSmainForm::drawOutCadMap(const QString& fileName) {
  (void)fileName;  // the drawing goes to a new DXF file that the CAD program opens
  const cadMapData d = cadData();
  // An empty point-name list means the figure has no points, so no file is made.
  if (d.pntname.empty()) {
    report(QStringList{QStringLiteral("没有可以绘制的点。")}, true);
    return;
  }
  const TDxfDrawing drawing = gpsCadDrawing(d);
  std::string name;
  try {
    const QString dir =
        host() && !host()->tempPath().isEmpty() ? host()->tempPath() : QDir::tempPath();
    // The temporary file goes in the host's temp path when it has one, otherwise in the system
    // temp directory; if it cannot be created, nothing is drawn.
    name = createTempFile(ss(dir), "~", "dxf");
  } catch (const std::exception& e) {
    report(QStringList{qs(e.what())}, true);
    return;
  }
  // The file is registered with the host before it is handed to the sink.
  if (host()) host()->addTempFile(qs(name));
  std::string error;
  // On success the pane shows the DXF file's path.
  if (sink_->showDrawing(drawing, name, error)) {
    report(QStringList{QStringLiteral("DXF文件：") + qs(name)});
    return;
  }
  // No CAD program: the drawing is kept beside the project, and the pane says where it is and
  // how to choose a CAD program.
  report(QStringList{qs(keepDrawingWithoutCad(drawing, *sink_, ss(savingName), name)) +
                     kvt::shell::TModuleHost::libraryReason(qs(error))},
         true);
}

void TGPSmainForm::importKnownFiles() {
  // Each chosen file is read on its own; a read failure is reported and the next file is still
  // imported.
  for (const QString& f : chooseFiles(QStringLiteral("导入已知点坐标"))) {
    try {
      importKnownText(toQ(readTextLines(ss(f))));
    } catch (const std::exception& e) {
      report(QStringList{qs(e.what())}, true);
    }
  }
}

void TGPSmainForm::importProjectFiles() {
  // As with known points, a failing file is reported and the remaining files are still read.
  for (const QString& f : chooseFiles(QStringLiteral("导入项目"))) {
    try {
      importProjectText(toQ(readTextLines(ss(f))));
    } catch (const std::exception& e) {
      report(QStringList{qs(e.what())}, true);
    }
  }
}

}  // namespace kvt::gnss
