#include "tunnel/ui/tp_form_parts.h"
#include "tunnel/ui/tp_main_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QVBoxLayout>
#include <tuple>

#include "foundations/text_file.h"
#include "graphics/line_types.h"
#include "shell/ui/settings.h"
#include "shell/ui/widget_kit.h"

namespace kvt::tunnel {

// The CAD program's own line-type file: on Windows from its registry entries
// (CurVer, its CurVer, RoamableRootFolder, then Support\acad.lin or Support\acadiso.lin);
// elsewhere there is none to find.
namespace {

QString findCadLineTypeFile() {
#ifdef Q_OS_WIN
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
  if (!root.endsWith(QLatin1Char('\\'))) root += QLatin1Char('\\');
  for (const char* f : {"Support\\acad.lin", "Support\\acadiso.lin"})
    if (QFileInfo::exists(root + QString::fromUtf8(f))) return root + QString::fromUtf8(f);
#endif
  return {};
}

}  // namespace

QWidget* Ttpmainform::buildSetPage() {
  const kvt::shell::TWidgetKit kit(this);
  auto* w = new QWidget;
  auto* v = new QVBoxLayout(w);
  auto* road = new QHBoxLayout;
  road->addWidget(kit.button(QStringLiteral("tp.loadRoad")));
  roadLabel_ = new QLabel(w);
  roadLabel_->setTextFormat(Qt::PlainText);
  road->addWidget(roadLabel_, 1);
  v->addLayout(road);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("默认路径:"), addEdit(QStringLiteral("默认路径:")));
  form->addRow(QStringLiteral("图形尺寸："),
               addEdit(QStringLiteral("图形尺寸："), QStringLiteral("100")));
  form->addRow(QStringLiteral("标题"),
               addEdit(QStringLiteral("标题"), QStringLiteral("隧道断面测量")));
  form->addRow(QStringLiteral("每行列数"),
               addEdit(QStringLiteral("每行列数"), QStringLiteral("10")));
  form->addRow(QStringLiteral("行间间距"),
               addEdit(QStringLiteral("行间间距"), QStringLiteral("-20")));
  form->addRow(QStringLiteral("列间间距"),
               addEdit(QStringLiteral("列间间距"), QStringLiteral("20")));
  form->addRow(QStringLiteral("注记密度"),
               addEdit(QStringLiteral("注记密度"), QStringLiteral("3"),
                       QStringLiteral("AutoCAD图形输出超欠值注记密度")));
  form->addRow(QStringLiteral("测量单位:"), addEdit(QStringLiteral("测量单位:")));
  form->addRow(QStringLiteral("测量人员:"), addEdit(QStringLiteral("测量人员:")));
  form->addRow(QStringLiteral("测量时间:"),
               addEdit(QStringLiteral("测量时间:"), {}, QStringLiteral("双击为今天")));
  // The CAD output.
  form->addRow(QStringLiteral("输出到"),
               addCombo(QStringLiteral("输出到"),
                        {QStringLiteral("服务器创建图形"), QStringLiteral("DXF图形交换文件")}, 0));
  form->addRow(QStringLiteral("设计线线型"), addCombo(QStringLiteral("设计线线型"), kLineTypes, 0));
  form->addRow(QStringLiteral("实测线线型"), addCombo(QStringLiteral("实测线线型"), kLineTypes, 2));
  form->addRow(QStringLiteral("设计线CAD线型"),
               addCombo(QStringLiteral("设计线CAD线型"), kLineTypes, 0,
                        QStringLiteral("选择设计线的AutoCAD线型")));
  form->addRow(QStringLiteral("实测线CAD线型"),
               addCombo(QStringLiteral("实测线CAD线型"), kLineTypes, 2,
                        QStringLiteral("选择实测断面线的AutoCAD线型")));
  form->addRow(QStringLiteral("设计线颜色"), addCombo(QStringLiteral("设计线颜色"), kColours, 0));
  form->addRow(QStringLiteral("实测线颜色"), addCombo(QStringLiteral("实测线颜色"), kColours, 6));
  auto* lin = new QHBoxLayout;
  lin->addWidget(kit.button(QStringLiteral("tp.loadLineTypes")));
  lineTypeLabel_ = new QLabel(w);
  lineTypeLabel_->setTextFormat(Qt::PlainText);
  lin->addWidget(lineTypeLabel_, 1);
  form->addRow(QString(), lin);
  const QString borderHint = QStringLiteral("输入0表示自动确定钍图框宽、高");
  const QString bandHint = QStringLiteral("图形到图框的空白距离");
  for (auto [caption, def, hint] :
       {std::tuple{"宽:", "0", borderHint}, std::tuple{"高:", "0", borderHint},
        std::tuple{"左空:", "1", bandHint}, std::tuple{"上空:", "1", bandHint},
        std::tuple{"标题字高", "0.3", QString()}, std::tuple{"超欠值字高", "0.18", QString()},
        std::tuple{"里程字高", "0.2", QString()}, std::tuple{"面积字高", "0.2", QString()},
        std::tuple{"单位字高", "0.2", QString()}, std::tuple{"人员字高", "0.2", QString()},
        std::tuple{"时间字高", "0.2", QString()}})
    form->addRow(QString::fromUtf8(caption),
                 addEdit(QString::fromUtf8(caption), QString::fromUtf8(def), hint));
  v->addLayout(form);
  for (auto [caption, on, hint] :
       {std::tuple{"自动转为顺时针方向", true, ""},
        std::tuple{"首末点按就近设计线", true,
                   "第一个和最后一个实测断面点取最近设计断面线参与计算超欠挖面积"},
        std::tuple{"按行排列", true, ""}, std::tuple{"绘制图框", true, ""},
        std::tuple{"超欠挖面积,", true, ""}, std::tuple{"绘制边距", false, ""},
        std::tuple{"绘制图例", false, ""}, std::tuple{"屏幕图形适时更新", false, ""},
        std::tuple{"自动隐藏路径文件区", false, ""}})
    v->addWidget(addCheck(QString::fromUtf8(caption), on, QString::fromUtf8(hint)));
  v->addStretch(1);
  auto* a = new QScrollArea;
  a->setWidget(w);
  a->setWidgetResizable(true);
  return a;
}

TanalyseOptions Ttpmainform::analyseOptions() const {
  TanalyseOptions o;
  o.independent = checks_.value(QStringLiteral("独立断面"))->isChecked();
  o.autoClockWise = checks_.value(QStringLiteral("自动转为顺时针方向"))->isChecked();
  o.firstLastPointToNearestLine = checks_.value(QStringLiteral("首末点按就近设计线"))->isChecked();
  o.directDesign = checks_.value(QStringLiteral("直接使用"))->isChecked();
  return o;
}

TtpOutputOptions Ttpmainform::outputOptions() const {
  TtpOutputOptions o;
  auto number = [this](const char* box, double def) {
    return boxNumber(edits_.value(QString::fromUtf8(box))).value_or(def);
  };
  o.outputTitle = edits_.value(QStringLiteral("标题"))->text().toStdString();
  o.eachOnes = static_cast<int>(number("每行列数", 10));
  o.rowSpace = number("行间间距", -20);
  o.columnSpace = number("列间间距", 20);
  o.seperate = static_cast<int>(number("注记密度", 3));
  o.groupType = checks_.value(QStringLiteral("按行排列"))->isChecked();
  o.drawBorderline = checks_.value(QStringLiteral("绘制图框"))->isChecked();
  o.markCqArea = checks_.value(QStringLiteral("超欠挖面积,"))->isChecked();
  o.SurveyGroup = edits_.value(QStringLiteral("测量单位:"))->text().toStdString();
  o.Surveyors = edits_.value(QStringLiteral("测量人员:"))->text().toStdString();
  o.SurveyDate = edits_.value(QStringLiteral("测量时间:"))->text().toStdString();
  o.borderWidth = number("宽:", 0);
  o.borderHeight = number("高:", 0);
  o.borderLeftBand = number("左空:", 1);
  o.borderTopBand = number("上空:", 1);
  o.titleFontsize = number("标题字高", 0.3);
  o.cqFontsize = number("超欠值字高", 0.18);
  o.chainageFontsize = number("里程字高", 0.2);
  o.cqAreaFontsize = number("面积字高", 0.2);
  o.cqSurveyGroupFontsize = number("单位字高", 0.2);
  o.cqSurveyorFontsize = number("人员字高", 0.2);
  o.cqSurveyDateFontsize = number("时间字高", 0.2);
  o.designLinetypeCAD = combos_.value(QStringLiteral("设计线CAD线型"))->currentText().toStdString();
  o.surveyLinetypeCAD = combos_.value(QStringLiteral("实测线CAD线型"))->currentText().toStdString();
  o.designLineColor = combos_.value(QStringLiteral("设计线颜色"))->currentIndex() + 1;
  o.surveyLineColor = combos_.value(QStringLiteral("实测线颜色"))->currentIndex() + 1;
  o.lineTypeFile = lineTypeLines_;
  return o;
}

namespace {

using S = TtpSettings;

// The controls of the settings, by the caption they are found under.
struct TtextBox {
  std::string S::*value;
  const char* box;
};
const TtextBox kTextBoxes[] = {
    {&S::seperate, "注记密度"},
    {&S::eachOnes, "每行列数"},
    {&S::rowSpace, "行间间距"},
    {&S::columnSpace, "列间间距"},
    {&S::borderWidth, "宽:"},
    {&S::borderHeight, "高:"},
    {&S::borderLeftBand, "左空:"},
    {&S::borderTopBand, "上空:"},
    {&S::outputTitle, "标题"},
    {&S::titleFontsize, "标题字高"},
    {&S::cqFontsize, "超欠值字高"},
    {&S::chainageFontsize, "里程字高"},
    {&S::cqAreaFontsize, "面积字高"},
    {&S::SurveyGroup, "测量单位:"},
    {&S::Surveyors, "测量人员:"},
    {&S::SurveyDate, "测量时间:"},
    {&S::cqSurveyGroupFontsize, "单位字高"},
    {&S::cqSurveyorFontsize, "人员字高"},
    {&S::cqSurveyDateFontsize, "时间字高"},
    {&S::imgSize, "图形尺寸："},
    {&S::despath, "默认路径:"},
};
struct TflagBox {
  bool S::*value;
  const char* box;
};
const TflagBox kFlagBoxes[] = {
    {&S::drawMargin, "绘制边距"},
    {&S::drawLegen, "绘制图例"},
    {&S::justRefresh, "屏幕图形适时更新"},
    {&S::autoHidepathfile, "自动隐藏路径文件区"},
    {&S::groupType, "按行排列"},
    {&S::drawBorderline, "绘制图框"},
    {&S::markCqArea, "超欠挖面积,"},
    {&S::firstLastPointToNearestLine, "首末点按就近设计线"},
    {&S::autoClockWise, "自动转为顺时针方向"},
};
struct TlistBox {
  int S::*value;
  const char* box;
};
const TlistBox kListBoxes[] = {
    {&S::designLinetype, "设计线线型"},  {&S::designLinetypeCAD, "设计线CAD线型"},
    {&S::surveyLinetype, "实测线线型"},  {&S::surveyLinetypeCAD, "实测线CAD线型"},
    {&S::designLineColor, "设计线颜色"}, {&S::surveyLineColor, "实测线颜色"},
    {&S::cadOutputType, "输出到"},
};

}  // namespace

TtpSettings Ttpmainform::settingsFromControls() const {
  TtpSettings s;
  for (const TtextBox& b : kTextBoxes)
    s.*b.value = edits_.value(QString::fromUtf8(b.box))->text().toStdString();
  for (const TflagBox& b : kFlagBoxes)
    s.*b.value = checks_.value(QString::fromUtf8(b.box))->isChecked();
  for (const TlistBox& b : kListBoxes)
    s.*b.value = combos_.value(QString::fromUtf8(b.box))->currentIndex();
  return s;
}

void Ttpmainform::controlsFromSettings(const TtpSettings& s) {
  for (const TtextBox& b : kTextBoxes)
    edits_.value(QString::fromUtf8(b.box))->setText(qs(s.*b.value));
  for (const TflagBox& b : kFlagBoxes)
    checks_.value(QString::fromUtf8(b.box))->setChecked(s.*b.value);
  // A position beyond the list (names of a line-type file not loaded now) keeps the list's
  // choice.
  for (const TlistBox& b : kListBoxes) {
    QComboBox* c = combos_.value(QString::fromUtf8(b.box));
    if (s.*b.value >= 0 && s.*b.value < c->count()) c->setCurrentIndex(s.*b.value);
  }
}

void Ttpmainform::readOptions() {
  if (!host()) return;  // a window on its own (tests) keeps its defaults
  kvt::shell::TKvtSettings& store = host()->settings();
  const QString group = QString::fromUtf8(kTpSettingsGroup);
  TtpSettings s = settingsFromControls();
  s.readRegistry([&](const std::string& name) -> std::optional<std::string> {
    if (!store.contains(group, qs(name))) return std::nullopt;
    return store.value(group, qs(name)).toString().toStdString();
  });
  controlsFromSettings(s);
}

TpictureStyle Ttpmainform::pictureStyle() const {
  static const Qt::PenStyle pens[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                      Qt::DashDotDotLine};
  static const QColor colours[] = {Qt::red,  Qt::yellow,  Qt::green, Qt::cyan,
                                   Qt::blue, Qt::magenta, Qt::black};
  TpictureStyle st;
  auto pen = [&](const char* box, Qt::PenStyle def) {
    const int i = combos_.value(QString::fromUtf8(box))->currentIndex();
    return i >= 0 && i < 5 ? pens[i] : def;
  };
  auto colour = [&](const char* box, QColor def) {
    const int i = combos_.value(QString::fromUtf8(box))->currentIndex();
    return i >= 0 && i < 7 ? colours[i] : def;
  };
  st.design = pen("设计线线型", st.design);
  st.survey = pen("实测线线型", st.survey);
  st.designColour = colour("设计线颜色", st.designColour);
  st.surveyColour = colour("实测线颜色", st.surveyColour);
  return st;
}

void Ttpmainform::applyPictureStyle() {
  const TpictureStyle st = pictureStyle();
  for (TsectionView* v : views_) v->setStyle(st);
}

void Ttpmainform::saveOptions() {
  if (!host()) return;
  kvt::shell::TKvtSettings& store = host()->settings();
  const QString group = QString::fromUtf8(kTpSettingsGroup);
  for (const auto& [name, value] : settingsFromControls().registryValues())
    store.setValue(group, qs(name), qs(value));
}

void Ttpmainform::formClosing() { saveOptions(); }

bool Ttpmainform::loadRoad(const QString& file) {
  try {
    dm_.loadRoad(file.toStdString());
  } catch (const std::exception& e) {
    dm_.ado_elm.emptyTable();
    dm_.ADO_i.emptyTable();
    dm_.ADO_CHNdef.emptyTable();
    roadLabel_->setText(QStringLiteral("载入错误!"));
    say(qs(e.what()), true);
    return false;
  }
  roadFile_ = file;
  roadLabel_->setText(file);
  changed();
  return true;
}

bool Ttpmainform::loadLineTypes(const QString& file) {
  QString path = file;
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
      return false;
    }
  }
  const std::vector<std::string> names = lineTypeNames(lines);
  if (names.empty()) {
    say(QString::fromUtf8(kNoLineTypes), true);
    return false;
  }
  for (const char* box : {"设计线CAD线型", "实测线CAD线型"}) {
    QComboBox* c = combos_[QString::fromUtf8(box)];
    for (const std::string& n : names)
      if (c->findText(qs(n)) < 0) c->addItem(qs(n));
  }
  lineTypeLines_ = lines;
  lineTypeLabel_->setText(path);
  lineTypeLabel_->setToolTip(QStringLiteral("当前AutoCAD线型文件：") + path);
  return true;
}

}  // namespace kvt::tunnel
