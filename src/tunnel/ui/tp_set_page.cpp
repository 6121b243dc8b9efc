/*
 * Builds the tunnel window's settings page and turns its controls into the option records for
 * analysis and CAD output. eachSettingBox is the single list pairing every stored setting with its
 * control. settingsFromControls and controlsFromSettings walk that list in opposite directions,
 * and readOptions and saveOptions move the settings between the host's store and the controls.
 * Road and line-type files are loaded here too: a failed road load empties the road tables, and a
 * line-type file adds its names to both CAD line-type lists and keeps its lines for output.
 */
#include "tunnel/ui/tp_form_parts.h"
#include "tunnel/ui/tp_main_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QVBoxLayout>
#include <tuple>

#include "foundations/text_file.h"
#include "graphics/colour.h"
#include "graphics/line_types.h"
#include "graphics/ui/qt_canvas.h"
#include "shell/ui/settings.h"
#include "shell/ui/widget_kit.h"
#include "tunnel/tp_tables.h"

namespace kvt::tunnel {

// The CAD program's own line-type file: on Windows from its registry entries
// (CurVer, its CurVer, RoamableRootFolder, then Support\acad.lin or Support\acadiso.lin);
// elsewhere there is none to find.
namespace {

QString findCadLineTypeFile() {
#ifdef Q_OS_WIN
  // Each of the two steps reads CurVer under the current key and appends it; an empty value at
  // either step means no file.
  QString key = QStringLiteral("HKEY_CURRENT_USER\\Software\\Autodesk\\AutoCAD");
  for (int level = 0; level < 2; ++level) {
    const QString cur =
        QSettings(key, QSettings::NativeFormat).value(QStringLiteral("CurVer")).toString();
    if (cur.isEmpty()) return {};
    key += QStringLiteral("\\") + cur;
  }
  QString root = QSettings(key, QSettings::NativeFormat)
                     .value(QStringLiteral("RoamableRootFolder"))
                     .toString();
  if (root.isEmpty()) return {};
  // The trailing backslash makes root plus the Support path one valid path.
  if (!root.endsWith(QLatin1Char('\\'))) root += QLatin1Char('\\');
  // acad.lin is preferred when both files exist.
  for (const char* f : {"Support\\acad.lin", "Support\\acadiso.lin"})
    if (QFileInfo::exists(root + QString::fromUtf8(f))) return root + QString::fromUtf8(f);
#endif
  return {};
}

}  // namespace

// Each editor is stored in its member pointer as it is made, because outputOptions and
// eachSettingBox read those members later. The edit defaults here match the fallbacks in
// outputOptions, so a box for which boxNumber yields nothing gives the same number as a fresh
// page; keep the two in step.
QWidget* Ttpmainform::buildSetPage() {
  const kvt::shell::TWidgetKit kit(this);
  auto* w = new QWidget;
  auto* v = new QVBoxLayout(w);
  auto* road = new QHBoxLayout;
  road->addWidget(kit.button(QStringLiteral("tp.loadRoad")));
  roadLabel_ = new QLabel(w);
  // Plain text, so a file path is shown as typed and never read as markup.
  roadLabel_->setTextFormat(Qt::PlainText);
  road->addWidget(roadLabel_, 1);
  v->addLayout(road);
  auto* form = new QFormLayout;
  using Kit = kvt::shell::TWidgetKit;
  // Adds a caption, an editor and an optional hint as one form row through the widget kit.
  auto field = [form](const QString& caption, QWidget* editor, const QString& hint = {}) {
    Kit::field(form, caption, editor, hint);
  };
  field(QStringLiteral("默认路径:"), defaultPathEdit_ = makeEdit());
  field(QStringLiteral("图形尺寸："), pictureSizeEdit_ = makeEdit(QStringLiteral("100")));
  field(QStringLiteral("标题"), titleEdit_ = makeEdit(QStringLiteral("隧道断面测量")));
  field(QStringLiteral("每行列数"), columnsPerRowEdit_ = makeEdit(QStringLiteral("10")));
  field(QStringLiteral("行间间距"), rowSpaceEdit_ = makeEdit(QStringLiteral("-20")));
  field(QStringLiteral("列间间距"), columnSpaceEdit_ = makeEdit(QStringLiteral("20")));
  field(QStringLiteral("注记密度"), labelDensityEdit_ = makeEdit(QStringLiteral("3")),
        QStringLiteral("AutoCAD图形输出超欠值注记密度"));
  field(QStringLiteral("测量单位:"), surveyGroupEdit_ = makeEdit());
  field(QStringLiteral("测量人员:"), surveyorsEdit_ = makeEdit());
  field(QStringLiteral("测量时间:"), surveyDateEdit_ = makeEdit(), QStringLiteral("双击为今天"));
  // The CAD output.
  field(QStringLiteral("输出到"),
        outputToCombo_ =
            makeCombo({QStringLiteral("服务器创建图形"), QStringLiteral("DXF图形交换文件")}, 0));
  // The section pictures' screen line types and colours.
  auto* screenTypes = new QHBoxLayout;
  screenTypes->addWidget(new QLabel(QStringLiteral("设计线"), w));
  // Design lines start at entry 0 of kLineTypes and measured lines at entry 2.
  screenTypes->addWidget(designLineCombo_ = makeCombo(kLineTypes, 0));
  screenTypes->addWidget(new QLabel(QStringLiteral("实测线"), w));
  screenTypes->addWidget(surveyLineCombo_ = makeCombo(kLineTypes, 2));
  screenTypes->addStretch(1);
  form->addRow(QStringLiteral("选择屏幕线型"), screenTypes);
  field(QStringLiteral("选择设计线条颜色"), designColourCombo_ = makeColourCombo(0));
  field(QStringLiteral("选择实测线条颜色"), surveyColourCombo_ = makeColourCombo(6));
  field(QStringLiteral("设计线CAD线型"), designCadLineCombo_ = makeCombo(kLineTypes, 0),
        QStringLiteral("选择设计线的AutoCAD线型"));
  field(QStringLiteral("实测线CAD线型"), surveyCadLineCombo_ = makeCombo(kLineTypes, 2),
        QStringLiteral("选择实测断面线的AutoCAD线型"));
  auto* lin = new QHBoxLayout;
  lin->addWidget(kit.button(QStringLiteral("tp.loadLineTypes")));
  lineTypeLabel_ = new QLabel(w);
  lineTypeLabel_->setTextFormat(Qt::PlainText);
  lin->addWidget(lineTypeLabel_, 1);
  // The empty caption puts the load button and file label under the CAD line-type rows.
  form->addRow(QString(), lin);
  const QString borderHint = QStringLiteral("输入0表示自动确定钍图框宽、高");
  const QString bandHint = QStringLiteral("图形到图框的空白距离");
  field(QStringLiteral("宽:"), borderWidthEdit_ = makeEdit(QStringLiteral("0")), borderHint);
  field(QStringLiteral("高:"), borderHeightEdit_ = makeEdit(QStringLiteral("0")), borderHint);
  field(QStringLiteral("左空:"), leftBandEdit_ = makeEdit(QStringLiteral("1")), bandHint);
  field(QStringLiteral("上空:"), topBandEdit_ = makeEdit(QStringLiteral("1")), bandHint);
  field(QStringLiteral("标题字高"), titleHeightEdit_ = makeEdit(QStringLiteral("0.3")));
  field(QStringLiteral("超欠值字高"), valueHeightEdit_ = makeEdit(QStringLiteral("0.18")));
  field(QStringLiteral("里程字高"), chainageHeightEdit_ = makeEdit(QStringLiteral("0.2")));
  field(QStringLiteral("面积字高"), areaHeightEdit_ = makeEdit(QStringLiteral("0.2")));
  field(QStringLiteral("单位字高"), groupHeightEdit_ = makeEdit(QStringLiteral("0.2")));
  field(QStringLiteral("人员字高"), surveyorHeightEdit_ = makeEdit(QStringLiteral("0.2")));
  field(QStringLiteral("时间字高"), dateHeightEdit_ = makeEdit(QStringLiteral("0.2")));
  v->addLayout(form);
  v->addWidget(clockwiseCheck_ = makeCheck(QStringLiteral("自动转为顺时针方向"), true));
  v->addWidget(nearestEndsCheck_ = makeCheck(
                   QStringLiteral("首末点按就近设计线"), true,
                   QStringLiteral("第一个和最后一个实测断面点取最近设计断面线参与计算超欠挖面积")));
  v->addWidget(byRowsCheck_ = makeCheck(QStringLiteral("按行排列"), true));
  v->addWidget(borderCheck_ = makeCheck(QStringLiteral("绘制图框"), true));
  v->addWidget(areaNoteCheck_ = makeCheck(QStringLiteral("超欠挖面积,"), true));
  v->addWidget(marginCheck_ = makeCheck(QStringLiteral("绘制边距")));
  v->addWidget(legendCheck_ = makeCheck(QStringLiteral("绘制图例")));
  v->addWidget(liveRefreshCheck_ = makeCheck(QStringLiteral("屏幕图形适时更新")));
  v->addWidget(autoHideFilesCheck_ = makeCheck(QStringLiteral("自动隐藏路径文件区")));
  v->addStretch(1);
  // The page sits in a resizable scroll area, so the long form scrolls instead of forcing the
  // window taller.
  auto* a = new QScrollArea;
  a->setWidget(w);
  a->setWidgetResizable(true);
  return a;
}

TanalyseOptions Ttpmainform::analyseOptions() const {
  TanalyseOptions o;
  o.independent = independentCheck_->isChecked();
  o.autoClockWise = clockwiseCheck_->isChecked();
  o.firstLastPointToNearestLine = nearestEndsCheck_->isChecked();
  o.directDesign = directDesignCheck_->isChecked();
  return o;
}

TtpOutputOptions Ttpmainform::outputOptions() const {
  TtpOutputOptions o;
  // The lambda returns boxNumber's result, or the given default when boxNumber yields nothing.
  auto number = [](const QLineEdit* box, double def) { return boxNumber(box).value_or(def); };
  o.outputTitle = titleEdit_->text().toStdString();
  // Counts are cut to int, so 10.7 becomes 10.
  o.eachOnes = static_cast<int>(number(columnsPerRowEdit_, 10));
  o.rowSpace = number(rowSpaceEdit_, -20);
  o.columnSpace = number(columnSpaceEdit_, 20);
  o.seperate = static_cast<int>(number(labelDensityEdit_, 3));
  o.groupType = byRowsCheck_->isChecked();
  o.drawBorderline = borderCheck_->isChecked();
  o.markCqArea = areaNoteCheck_->isChecked();
  o.SurveyGroup = surveyGroupEdit_->text().toStdString();
  o.Surveyors = surveyorsEdit_->text().toStdString();
  o.SurveyDate = surveyDateEdit_->text().toStdString();
  o.borderWidth = number(borderWidthEdit_, 0);
  o.borderHeight = number(borderHeightEdit_, 0);
  o.borderLeftBand = number(leftBandEdit_, 1);
  o.borderTopBand = number(topBandEdit_, 1);
  o.titleFontsize = number(titleHeightEdit_, 0.3);
  o.cqFontsize = number(valueHeightEdit_, 0.18);
  o.chainageFontsize = number(chainageHeightEdit_, 0.2);
  o.cqAreaFontsize = number(areaHeightEdit_, 0.2);
  o.cqSurveyGroupFontsize = number(groupHeightEdit_, 0.2);
  o.cqSurveyorFontsize = number(surveyorHeightEdit_, 0.2);
  o.cqSurveyDateFontsize = number(dateHeightEdit_, 0.2);
  o.designLinetypeCAD = designCadLineCombo_->currentText().toStdString();
  o.surveyLinetypeCAD = surveyCadLineCombo_->currentText().toStdString();
  // The combos are 0-based while the colour numbers are 1-based, as in makeColourCombo's swatches:
  // item 0 is colour 1.
  o.designLineColor = designColourCombo_->currentIndex() + 1;
  o.surveyLineColor = surveyColourCombo_->currentIndex() + 1;
  // These are the lines of the last line-type file loaded, and they stay empty until loadLineTypes
  // succeeds.
  o.lineTypeFile = lineTypeLines_;
  return o;
}

namespace {

// A visitor of its arguments' overloads.
template <class... F>
struct Toverloads : F... {
  using F::operator()...;
};

}  // namespace

// Each setting is paired with its control in one list, so adding a setting takes one line here.
// Settings may be const or not, so the same list serves both directions. Each pair must match a
// visitor overload by field type and control type, so every field paired with a QLineEdit, numbers
// included, must be a std::string for the visitors below.
template <class Settings, class Visit>
void Ttpmainform::eachSettingBox(Settings& s, Visit&& visit) const {
  visit(s.seperate, labelDensityEdit_);
  visit(s.eachOnes, columnsPerRowEdit_);
  visit(s.rowSpace, rowSpaceEdit_);
  visit(s.columnSpace, columnSpaceEdit_);
  visit(s.borderWidth, borderWidthEdit_);
  visit(s.borderHeight, borderHeightEdit_);
  visit(s.borderLeftBand, leftBandEdit_);
  visit(s.borderTopBand, topBandEdit_);
  visit(s.outputTitle, titleEdit_);
  visit(s.titleFontsize, titleHeightEdit_);
  visit(s.cqFontsize, valueHeightEdit_);
  visit(s.chainageFontsize, chainageHeightEdit_);
  visit(s.cqAreaFontsize, areaHeightEdit_);
  visit(s.SurveyGroup, surveyGroupEdit_);
  visit(s.Surveyors, surveyorsEdit_);
  visit(s.SurveyDate, surveyDateEdit_);
  visit(s.cqSurveyGroupFontsize, groupHeightEdit_);
  visit(s.cqSurveyorFontsize, surveyorHeightEdit_);
  visit(s.cqSurveyDateFontsize, dateHeightEdit_);
  visit(s.imgSize, pictureSizeEdit_);
  visit(s.despath, defaultPathEdit_);
  visit(s.drawMargin, marginCheck_);
  visit(s.drawLegen, legendCheck_);
  visit(s.justRefresh, liveRefreshCheck_);
  visit(s.autoHidepathfile, autoHideFilesCheck_);
  visit(s.groupType, byRowsCheck_);
  visit(s.drawBorderline, borderCheck_);
  visit(s.markCqArea, areaNoteCheck_);
  visit(s.firstLastPointToNearestLine, nearestEndsCheck_);
  visit(s.autoClockWise, clockwiseCheck_);
  visit(s.designLinetype, designLineCombo_);
  visit(s.designLinetypeCAD, designCadLineCombo_);
  visit(s.surveyLinetype, surveyLineCombo_);
  visit(s.surveyLinetypeCAD, surveyCadLineCombo_);
  visit(s.designLineColor, designColourCombo_);
  visit(s.surveyLineColor, surveyColourCombo_);
  visit(s.cadOutputType, outputToCombo_);
}

TtpSettings Ttpmainform::settingsFromControls() const {
  TtpSettings s;
  // Combos store their index, not their text, so a saved index names whatever item sits at that
  // position when it is read back.
  eachSettingBox(s, Toverloads{
                        [](std::string& v, const QLineEdit* e) { v = e->text().toStdString(); },
                        [](bool& v, const QCheckBox* c) { v = c->isChecked(); },
                        [](int& v, const QComboBox* c) { v = c->currentIndex(); },
                    });
  return s;
}

void Ttpmainform::controlsFromSettings(const TtpSettings& s) {
  eachSettingBox(s, Toverloads{
                        [](const std::string& v, QLineEdit* e) { e->setText(qs(v)); },
                        [](bool v, QCheckBox* c) { c->setChecked(v); },
                        // A position beyond the list (names of a line-type file not loaded
                        // now) keeps the list's choice.
                        [](int v, QComboBox* c) {
                          if (v >= 0 && v < c->count()) c->setCurrentIndex(v);
                        },
                    });
}

void Ttpmainform::readOptions() {
  if (!host()) return;  // a window on its own (tests) keeps its defaults
  kvt::shell::TKvtSettings& store = host()->settings();
  const QString group = QString::fromUtf8(kTpSettingsGroup);
  // Starting from the controls' current values means any setting readRegistry does not replace
  // keeps what the page shows.
  TtpSettings s = settingsFromControls();
  s.readRegistry([&](const std::string& name) -> std::optional<std::string> {
    // The lookup returns nothing for a name the store lacks.
    if (!store.contains(group, qs(name))) return std::nullopt;
    return store.value(group, qs(name)).toString().toStdString();
  });
  controlsFromSettings(s);
}

QComboBox* Ttpmainform::makeColourCombo(int current) {
  QComboBox* c = makeCombo(kColours, current);
  // Each colour with its swatch.
  for (int i = 0; i < c->count(); ++i) {
    QPixmap swatch(16, 12);
    // Swatches use listColour(i + 1), the same 1-based numbering that outputOptions sends.
    swatch.fill(kvt::graphics::qColour(listColour(i + 1)));
    c->setItemIcon(i, QIcon(swatch));
  }
  return c;
}

TpictureStyle Ttpmainform::pictureStyle() const {
  static const Qt::PenStyle pens[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                      Qt::DashDotDotLine};
  const TscreenLines l = screenLines(settingsFromControls());
  TpictureStyle st;
  // pens has five entries, so the indices from screenLines must lie in 0..4.
  st.design = pens[l.designLinetype];
  st.survey = pens[l.surveyLinetype];
  st.designColour = kvt::graphics::qColour(l.designColour);
  st.surveyColour = kvt::graphics::qColour(l.surveyColour);
  return st;
}

void Ttpmainform::applyPictureStyle() {
  const TpictureStyle st = pictureStyle();
  // Every listed view takes the new style and repaints.
  for (TsectionView* v : views_) v->setStyle(st);
}

void Ttpmainform::saveOptions() {
  if (!host()) return;
  kvt::shell::TKvtSettings& store = host()->settings();
  const QString group = QString::fromUtf8(kTpSettingsGroup);
  // Every setting is written as a string under the tunnel group; without a host nothing is saved.
  for (const auto& [name, value] : settingsFromControls().registryValues())
    store.setValue(group, qs(name), qs(value));
}

// Closing the form saves the settings.
void Ttpmainform::formClosing() { saveOptions(); }

bool Ttpmainform::loadRoad(const QString& file) {
  try {
    dm_.loadRoad(file.toStdString());
  } catch (const std::exception& e) {
    // On failure the three road tables are emptied, so nothing from the failed load stays, and
    // roadFile_ keeps its previous value.
    dm_.ado_elm.emptyTable();
    dm_.ADO_i.emptyTable();
    dm_.ADO_CHNdef.emptyTable();
    roadLabel_->setText(QStringLiteral("载入错误!"));
    say(qs(e.what()), true);
    return false;
  }
  // Only a successful load records the file, shows its path and calls changed().
  roadFile_ = file;
  roadLabel_->setText(file);
  changed();
  return true;
}

bool Ttpmainform::loadLineTypes(const QString& file) {
  QString path = file;
  // An empty name starts the search for the CAD program's own file; if none is found, lines stays
  // empty.
  if (path.isEmpty()) {
    say(QStringLiteral("自动寻找AutoCAD线型文件。"));
    path = findCadLineTypeFile();
  }
  std::vector<std::string> lines;
  if (!path.isEmpty()) {
    try {
      lines = readTextLines(path.toStdString());
    } catch (const std::exception& e) {
      say(qs(e.what()), true);
      // A read error returns before either list or the stored lines change.
      return false;
    }
  }
  const std::vector<std::string> names = lineTypeNames(lines);
  if (names.empty()) {
    say(QString::fromUtf8(kNoLineTypes), true);
    return false;
  }
  for (QComboBox* c : {designCadLineCombo_, surveyCadLineCombo_}) {
    // Names already listed are not added again, and items from earlier files stay, so saved
    // indices keep their positions.
    for (const std::string& n : names)
      if (c->findText(qs(n)) < 0) c->addItem(qs(n));
  }
  // These lines are kept for outputOptions, which passes them on as the line-type file.
  lineTypeLines_ = lines;
  lineTypeLabel_->setText(path);
  lineTypeLabel_->setToolTip(QStringLiteral("当前AutoCAD线型文件：") + path);
  return true;
}

}  // namespace kvt::tunnel
