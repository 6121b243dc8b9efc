// The plane window's page "复测比较": the re-survey comparison of two coordinate sets (free
// network fits, the along/across split), the comparison of stations, the station checks and
// the deformation analysis of two campaigns' network result files.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include "foundations/numtext.h"
#include "office/table_office.h"
#include "deform/deform_drawing.h"
#include "deform/deform_table.h"
#include "plane/plane_result_tables.h"
#include "plane/resurvey.h"
#include "plane/ui/plane_form.h"
#include "plane/ui/plane_form_parts.h"
#include "shell/ui/module_host.h"
#include "shell/ui/settings.h"
#include "shell/ui/table_grid.h"
#include "shell/ui/tool_form.h"
#include "shell/ui/widget_kit.h"

namespace kvt::plane {

using namespace parts;

namespace {

// A caption before a box in a row.
void labelled(QHBoxLayout* row, const QString& caption, QWidget* editor) {
  // setBuddy lets the caption's shortcut move focus to the box.
  auto* l = new QLabel(caption);
  l->setBuddy(editor);
  row->addWidget(l);
  row->addWidget(editor);
}

// The cells of the page's grids: "拟稳点" as a check box toggled by a click or the space bar,
// "合限" of the station comparison empty within the limit and "※" beyond it, and the angle and
// distance differences of the observation check in red beyond their row's limit.
class TresurveyCellDelegate : public TplaneCellDelegate {
 public:
  using TplaneCellDelegate::TplaneCellDelegate;

  // Finds the table and field under the cell and changes only three cases, told apart by table and
  // field name. For ADO_free's pf the text gives way to a centred check mark. For ADO_Cp3's cx, a
  // null or true value shows nothing and any other value, false for example, shows ※. In
  // FDMemTableDistAngle a difference turns red, also when selected, if it and the same row's limit
  // are both doubles and its magnitude exceeds the limit: -3.1 against 2.8 is red, 2.5 is not.
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    TplaneCellDelegate::initStyleOption(option, index);
    const kvt::Table* t = nullptr;
    const int f = fieldAt(index, t);
    if (f < 0) return;
    const std::string& name = t->field(f).name;
    const kvt::Value& v = t->cell(index.row(), f);
    if (t->name() == "ADO_free" && name == "pf") {
      option->features |= QStyleOptionViewItem::HasCheckIndicator;
      option->checkState = isSet(v) ? Qt::Checked : Qt::Unchecked;
      option->text.clear();
      option->displayAlignment = Qt::AlignCenter;
    } else if (t->name() == "ADO_Cp3" && name == "cx") {
      option->text = kvt::isNull(v) ? QString() : isSet(v) ? QString() : QStringLiteral("※");
    } else if (t->name() == "FDMemTableDistAngle" && (name == "角度较差" || name == "距离较差")) {
      const int limit = t->fieldIndex(name == "角度较差" ? "角度限差" : "距离限差");
      const auto* d = std::get_if<double>(&v);
      const auto* l = std::get_if<double>(&t->cell(index.row(), limit));
      if (d && l && std::fabs(*d) > *l) {
        option->palette.setColor(QPalette::Text, Qt::red);
        option->palette.setColor(QPalette::HighlightedText, Qt::red);
      }
    }
  }

  // The pf column gets no text editor; its value changes only through editorEvent.
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override {
    if (isStableFlag(index)) return nullptr;
    return TplaneCellDelegate::createEditor(parent, option, index);
  }

  // For a pf cell, a left-button release or the space bar writes the opposite of the stored value
  // through the model, as the text "True" or "False". Double-clicks are swallowed so no editor
  // opens, and any other event is left unhandled. Every other cell goes to the base delegate.
  bool editorEvent(QEvent* e, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
    if (!isStableFlag(index)) return TplaneCellDelegate::editorEvent(e, model, option, index);
    const bool click = e->type() == QEvent::MouseButtonRelease &&
                       static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton;
    const bool key =
        e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Space;
    if (!click && !key) return e->type() == QEvent::MouseButtonDblClick;
    const kvt::Table* t = nullptr;
    const int f = fieldAt(index, t);
    const bool on = isSet(t->cell(index.row(), f));
    return model->setData(index, on ? QStringLiteral("False") : QStringLiteral("True"),
                          Qt::EditRole);
  }

 private:
  // Only a stored bool true counts as set; null, text and numbers all read as off.
  static bool isSet(const kvt::Value& v) {
    return std::holds_alternative<bool>(v) && std::get<bool>(v);
  }
  // Works only for cells of a TTableModel. It returns -1, with a null table, when the model is
  // another kind or the row lies beyond the table, so callers reach the table only after a
  // non-negative field.
  static int fieldAt(const QModelIndex& index, const kvt::Table*& t) {
    const auto* model = qobject_cast<const kvt::shell::TTableModel*>(index.model());
    t = model ? model->table() : nullptr;
    if (!t || index.row() >= t->rowCount()) return -1;
    return model->fieldOfColumn(index.column());
  }
  static bool isStableFlag(const QModelIndex& index) {
    const kvt::Table* t = nullptr;
    const int f = fieldAt(index, t);
    return f >= 0 && t->name() == "ADO_free" && t->field(f).name == "pf";
  }
};

// Runs `action` when the pointer enters the watched widget.
class TfillWhenEntered : public QObject {
 public:
  // The filter never consumes the event. After running the action it returns the base
  // implementation's answer, so the widget still receives every enter.
  TfillWhenEntered(QObject* parent, std::function<void()> action)
      : QObject(parent), action_(std::move(action)) {}
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Enter) action_();
    return QObject::eventFilter(o, e);
  }

 private:
  std::function<void()> action_;
};

}  // namespace

// Registers the page's commands under the ids its kit.button calls use. Each row gives a caption,
// where & marks the shortcut letter, plus a hint and a handler.
void Tpmainform::addResurveyCommands(kvt::shell::TCommandTable& t) {
  auto row = [&t](const char* id, const char* caption, std::function<void()> handler,
                  const char* hint = "") {
    t.add({.id = QString::fromLatin1(id),
           .caption = QString::fromUtf8(caption),
           .hint = QString::fromUtf8(hint),
           .handler = std::move(handler)});
  };
  row(
      "plane.loadFree", "载入坐标", [this] { loadFreeCoordinates(); },
      "从系统剪贴板中载入数据(请先输入数据内容的格式)");
  row(
      "plane.copyToFree", "&Y拷贝坐标", [this] { copyPointsToFree(); }, "拷贝平差后的坐标");
  row(
      "plane.cleanFree", "清理点", [this] { cleanFreePoints(); },
      "删除缺少原坐标或新坐标的点(选“仅无效点”时只删除两者都缺的点)");
  row(
      "plane.compareStable", "&P比较", [this] { compareStable(); },
      "自由网拟稳变换方法(适用小角度旋转)");
  row(
      "plane.adoptFit", "采用变换结果", [this] { adoptFreeFit(); },
      "平差坐标及其协方差采用拟稳变换的结果");
  row(
      "plane.compareScaled", "比较", [this] { compareScaled(); }, "适用于任意角度旋转");
  // This is registered as a checkable command: its checked state reads splitOn_ and its handler
  // flips it, so every control bound to it follows one flag.
  t.add({.id = QStringLiteral("plane.splitFree"),
         .caption = QStringLiteral("较差分解到纵横向"),
         .checked = [this] { return splitOn_; },
         .handler = [this] { splitFree(!splitOn_); }});
  row(
      "plane.freeChart", "图", [this] { drawFreeChart(); }, "比较图(以原X或原Y为横坐标轴)");
  row("plane.stationList", "选择测站点比较", [this] { fillCheckStations(); });
  row(
      "plane.checkStations", "比较", [this] { checkListedStations(); }, "与已知坐标比较距离和角度");
  row("plane.resetStations", "重置测站", [this] { resetStationList(); });
  row("plane.compareStations", "比较相邻测站", [this] { compareTwoStations(); });
}

// On the left, a vertical splitter holds three panes: the free-network comparison table with its
// loading, fitting and splitting rows, the station check against known coordinates, and the
// deformation analysis. On the right is the comparison of neighbouring stations, taking a quarter
// of the width through the 3:1 stretch.
QWidget* Tpmainform::buildComparePage() {
  const kvt::shell::TWidgetKit kit(this);
  auto* w = new QWidget;
  auto* lay = new QHBoxLayout(w);
  lay->setContentsMargins(2, 2, 2, 2);
  // The left side in panes the surveyor may resize: the comparison table, the observation
  // check, the deformation analysis.
  auto* panes = new QSplitter(Qt::Vertical);
  panes->setChildrenCollapsible(false);
  lay->addWidget(panes, 3);
  auto* freePane = new QWidget;
  auto* left = new QVBoxLayout(freePane);
  left->setContentsMargins(0, 0, 0, 0);
  panes->addWidget(freePane);
  // Loading and tidying the table.
  auto* hl = new QHBoxLayout;
  hl->addWidget(kit.button(QStringLiteral("plane.loadFree")));
  // Starts with kFreeFieldList. Its minimum width fits a sample field list so the text stays
  // readable.
  freeFields_ = new QLineEdit(QString::fromUtf8(kFreeFieldList));
  freeFields_->setToolTip(QStringLiteral("数据行中的数据内容同下表中的字段名称"));
  freeFields_->setMinimumWidth(
      freeFields_->fontMetrics().horizontalAdvance(QStringLiteral(",name,pf,xd,yd")) + 12);
  hl->addWidget(freeFields_, 1);
  freeOverwrite_ = new QCheckBox(QStringLiteral("覆盖同名点"));
  freeOverwrite_->setChecked(true);
  freeOverwrite_->setToolTip(QStringLiteral(
      "勾选时表中已有的点更新其坐标，再次载入不会增加重复的点；不勾选则全部添加为新行"));
  hl->addWidget(freeOverwrite_);
  hl->addWidget(kit.button(QStringLiteral("plane.copyToFree")));
  hl->addWidget(kit.button(QStringLiteral("plane.cleanFree")));
  onlyInvalid_ = new QCheckBox(QStringLiteral("仅无效点"));
  hl->addWidget(onlyInvalid_);
  left->addLayout(hl);
  // The fits, the points shown and the chart.
  auto* fl = new QHBoxLayout;
  stableFirst_ = new QCheckBox(QStringLiteral("先自由变换"));
  fl->addWidget(stableFirst_);
  fl->addWidget(kit.button(QStringLiteral("plane.compareStable")));
  // Hidden until "先自由变换" is ticked, and the toggled connection keeps it in step. Because
  // loadResurveySettings runs after this connection, a stored tick also shows the button.
  adoptButton_ = kit.button(QStringLiteral("plane.adoptFit"));
  adoptButton_->setVisible(false);
  connect(stableFirst_, &QCheckBox::toggled, adoptButton_, &QWidget::setVisible);
  fl->addWidget(adoptButton_);
  scaleFit_ = new QCheckBox(QStringLiteral("缩放 "));
  fl->addWidget(scaleFit_);
  fl->addWidget(kit.button(QStringLiteral("plane.compareScaled")));
  fl->addStretch(1);
  showPoints_ = new QComboBox;
  showPoints_->addItems(
      {QStringLiteral("全部"), QStringLiteral("奇数点(左侧)"), QStringLiteral("偶数点(右侧)")});
  labelled(fl, QStringLiteral("显示点"), showPoints_);
  // showFreePoints sets the combo only when its index differs, so this connection does not loop
  // back on itself.
  connect(showPoints_, &QComboBox::currentIndexChanged, this, [this](int i) { showFreePoints(i); });
  fl->addWidget(kit.button(QStringLiteral("plane.freeChart")));
  left->addLayout(fl);
  // The along/across split.
  auto* sl = new QHBoxLayout;
  splitTyped_ = new QCheckBox(QStringLiteral("纵向方位："));
  splitAzimuth_ = new QLineEdit(QStringLiteral("0"));
  splitAzimuth_->setToolTip(QStringLiteral("纵向的方位角(d.ms)；不选则按各点新坐标连线的切线方向"));
  splitAzimuth_->setMaximumWidth(90);
  // Bound to the checkable plane.splitFree command, not to a slot.
  sl->addWidget(kit.checkBox(QStringLiteral("plane.splitFree")));
  sl->addWidget(splitTyped_);
  sl->addWidget(splitAzimuth_);
  sl->addStretch(1);
  left->addLayout(sl);
  freeGrid_ = makeGrid(&dm_->free);
  // Each of the page's three grids gets its own TresurveyCellDelegate.
  freeGrid_->setItemDelegate(new TresurveyCellDelegate(freeGrid_));
  freeGrid_->resizeColumnsToContents();  // with its own delegate
  freeGrid_->setMinimumHeight(80);
  left->addWidget(freeGrid_, 1);
  // The T and N columns stay hidden until the split is switched on.
  showSplitColumns(false);

  // "与已知坐标比较距离和角度": the ticked stations against the approximate coordinates.
  auto* checkPane = new QWidget;
  auto* cl = new QHBoxLayout(checkPane);
  cl->setContentsMargins(0, 0, 0, 0);
  auto* cll = new QVBoxLayout;
  QPushButton* fillChecks = kit.button(QStringLiteral("plane.stationList"));
  cll->addWidget(fillChecks);
  checkList_ = new QListWidget;
  // The list is no wider than its button plus a margin.
  checkList_->setMaximumWidth(fillChecks->sizeHint().width() + 24);
  checkList_->setToolTip(QStringLiteral("勾选要比较的测站(都不勾选时比较全部测站)"));
  checkList_->setMinimumHeight(50);
  cll->addWidget(checkList_, 1);
  cl->addLayout(cll);
  auto* crl = new QVBoxLayout;
  auto* kl = new QHBoxLayout;
  checkKind_ = new QComboBox;
  checkKind_->addItems({QStringLiteral("全站仪检测GNSS"), QStringLiteral("GNSS复测GNSS"),
                        QStringLiteral("全站仪复测全站仪")});
  kl->addWidget(checkKind_);
  kl->addWidget(kit.button(QStringLiteral("plane.checkStations")));
  kl->addStretch(1);
  crl->addLayout(kl);
  auto* ml = new QHBoxLayout;
  angleLimit_ = new QLineEdit(QStringLiteral("2.8"));
  distFactor_ = new QLineEdit(QStringLiteral("2.83"));
  checkA_ = new QLineEdit(QStringLiteral("5"));
  checkB_ = new QLineEdit(QStringLiteral("1"));
  // One width serves all the small limit boxes: the advance of "00.000" plus room around it.
  const int boxWidth = angleLimit_->fontMetrics().horizontalAdvance(QStringLiteral("00.000")) + 12;
  for (QLineEdit* e : {angleLimit_, distFactor_, checkA_, checkB_}) e->setMaximumWidth(boxWidth);
  labelled(ml, QStringLiteral("角度限差(\")"), angleLimit_);
  labelled(ml, QStringLiteral("距离系数"), distFactor_);
  distFactor_->setToolTip(QStringLiteral("距离限差 = 系数×测距中误差"));
  labelled(ml, QStringLiteral("A(mm)"), checkA_);
  labelled(ml, QStringLiteral("B(ppm)"), checkB_);
  checkA_->setToolTip(QStringLiteral("测距固定误差(全站仪复测全站仪时用观测值的误差)"));
  checkB_->setToolTip(QStringLiteral("测距比例误差(全站仪复测全站仪时用观测值的误差)"));
  ml->addStretch(1);
  crl->addLayout(ml);
  // Choosing the kind sets the distance factor and the angle limit of the grade.
  connect(checkKind_, &QComboBox::currentIndexChanged, this, [this](int kind) {
    stationCheckSettings s;
    s.kind = static_cast<stationCheckKind>(kind);
    stationCheckDefaults(s, ss(grade_->currentText().section(QLatin1Char('('), 0, 0)));
    angleLimit_->setText(qs(fmtNum(12, 2, s.angleLimit)));
    distFactor_->setText(qs(fmtNum(12, 2, s.distanceFactor)));
  });
  auto* daGrid = makeGrid(&dm_->distAngle);
  daGrid->setItemDelegate(new TresurveyCellDelegate(daGrid));
  daGrid->resizeColumnsToContents();
  daGrid->setMinimumHeight(60);
  crl->addWidget(daGrid, 1);
  cl->addLayout(crl, 1);
  panes->addWidget(checkPane);

  // "比较相邻测站": two free stations through their common targets.
  auto* right = new QVBoxLayout;
  auto* nl = new QVBoxLayout;
  nl->addWidget(kit.button(QStringLiteral("plane.resetStations")));
  stationList_ = new QListWidget;
  stationList_->setToolTip(QStringLiteral("双击选择测站"));
  stationList_->setMinimumHeight(50);
  // lastStationBox_ flips before each write, so successive double-clicks fill the two boxes in
  // turn, and a third replaces the older choice.
  connect(stationList_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* it) {
    lastStationBox_ = lastStationBox_ == 0 ? 1 : 0;
    stationBoxes_[lastStationBox_]->setText(it->text());
  });
  // Moving the pointer over the empty list fills it.
  stationList_->viewport()->installEventFilter(new TfillWhenEntered(stationList_, [this] {
    if (stationList_->count() == 0) resetStationList();
  }));
  nl->addWidget(stationList_, 1);
  auto* bl = new QHBoxLayout;
  // The loop uses a reference so each new box is written into stationBoxes_ itself.
  for (auto*& b : stationBoxes_) {
    b = new QLineEdit;
    bl->addWidget(b);
  }
  nl->addLayout(bl);
  cp3Limit_ = new QLineEdit(QStringLiteral("1"));
  cp3Limit_->setMaximumWidth(boxWidth);
  auto* ll = new QHBoxLayout;
  labelled(ll, QStringLiteral("限差(mm):"), cp3Limit_);
  allNeighbours_ = new QCheckBox(QStringLiteral("全部相邻测站"));
  allNeighbours_->setToolTip(QStringLiteral("依次比较测站列表中每两个相邻的测站"));
  ll->addWidget(allNeighbours_);
  ll->addStretch(1);
  nl->addLayout(ll);
  nl->addWidget(kit.button(QStringLiteral("plane.compareStations")));
  auto* cp3Grid = makeGrid(&dm_->Cp3);
  cp3Grid->setItemDelegate(new TresurveyCellDelegate(cp3Grid));
  cp3Grid->resizeColumnsToContents();
  cp3Grid->setMinimumHeight(60);
  nl->addWidget(cp3Grid, 2);
  right->addWidget(group(QStringLiteral("比较相邻测站"), nl), 1);
  // Loaded once every box exists and before the save connections below, so filling the boxes from
  // storage does not write them straight back.
  loadResurveySettings();
  // Every change of a setting is kept at once.
  const auto keep = [this] { saveResurveySettings(); };
  for (QCheckBox* c :
       {freeOverwrite_, onlyInvalid_, stableFirst_, scaleFit_, splitTyped_, allNeighbours_})
    connect(c, &QCheckBox::toggled, this, keep);
  for (QLineEdit* e :
       {freeFields_, splitAzimuth_, angleLimit_, distFactor_, checkA_, checkB_, cp3Limit_})
    connect(e, &QLineEdit::editingFinished, this, keep);
  // Connected after the defaults handler above, and Qt calls slots in connection order, so the
  // limits saved on a kind change are already the kind's new defaults.
  connect(checkKind_, &QComboBox::currentIndexChanged, this, keep);
  auto* deformPane = new QWidget;
  left = new QVBoxLayout(deformPane);
  left->setContentsMargins(0, 0, 0, 0);
  panes->addWidget(deformPane);
  // Later resizes are shared 3:2:1 between the comparison, check and deformation panes.
  panes->setStretchFactor(0, 3);
  panes->setStretchFactor(1, 2);
  panes->setStretchFactor(2, 1);
  // The comparison table first: at 1280×800 it shows seven rows instead of five.
  panes->setSizes({300, 120, 140});
  // "变形分析": two campaigns' network result files, one row each so that the file boxes keep
  // a readable width; α and the commands on the rows' right.
  auto* dl = new QGridLayout;
  // Row i holds the earlier (0) or later (1) campaign's file box and browse button; only the file
  // column stretches.
  for (int i = 0; i < 2; ++i) {
    dl->addWidget(new QLabel(i == 0 ? QStringLiteral("第一期：") : QStringLiteral("第二期：")), i,
                  0);
    deformFiles_[i] = new QLineEdit;
    deformFiles_[i]->setToolTip(
        QStringLiteral("控制网数据文件（保存控制网数据或 --save-net 所写）"));
    deformFiles_[i]->setMinimumWidth(160);
    dl->addWidget(deformFiles_[i], i, 1);
    dl->addWidget(kit.button(i == 0 ? QStringLiteral("plane.deformEarlier")
                                    : QStringLiteral("plane.deformLater")),
                  i, 2);
  }
  dl->setColumnStretch(1, 1);
  auto* alpha = new QHBoxLayout;
  alpha->addWidget(new QLabel(QStringLiteral("α:")));
  deformAlpha_ = new QLineEdit(QStringLiteral("0.05"));
  deformAlpha_->setMaximumWidth(60);
  alpha->addWidget(deformAlpha_);
  alpha->addWidget(kit.button(QStringLiteral("plane.deform")));
  // α and the analysis command sit at the right of row 0, and output and drawing at the right of
  // row 1.
  dl->addLayout(alpha, 0, 3);
  auto* outs = new QHBoxLayout;
  outs->addWidget(kit.button(QStringLiteral("plane.deformOutput")));
  outs->addWidget(kit.button(QStringLiteral("plane.deformDraw")));
  dl->addLayout(outs, 1, 3);
  left->addLayout(dl);
  auto* deformGrid = makeGrid(&dm_->deform);
  deformGrid->setMinimumHeight(60);  // a row or two visible without dragging the splitter
  left->addWidget(deformGrid, 1);
  lay->addLayout(right, 1);
  return w;
}

// Reads the resurvey group of the settings store into TresurveySettings and from there into the
// controls. Keys missing from the store yield nullopt to readRegistry. own keeps alive whatever
// settingsStore puts in it until the function returns.
void Tpmainform::loadResurveySettings() {
  std::unique_ptr<kvt::shell::TKvtSettings> own;
  kvt::shell::TKvtSettings& st = settingsStore(own);
  const QString group = QString::fromUtf8(kResurveySettingsGroup);
  TresurveySettings s;
  s.readRegistry([&](const std::string& name) -> std::optional<std::string> {
    if (!st.contains(group, qs(name))) return std::nullopt;
    return ss(st.value(group, qs(name)).toString());
  });
  freeFields_->setText(qs(s.fieldList));
  freeOverwrite_->setChecked(s.overwrite);
  onlyInvalid_->setChecked(s.onlyInvalid);
  stableFirst_->setChecked(s.stableFirst);
  scaleFit_->setChecked(s.freeScale);
  splitTyped_->setChecked(s.splitTyped);
  splitAzimuth_->setText(qs(s.splitAzimuth));
  {
    // The stored limits, not the kind's defaults.
    const QSignalBlocker quiet(checkKind_);
    checkKind_->setCurrentIndex(s.checkKind);
  }
  angleLimit_->setText(qs(s.angleLimit));
  distFactor_->setText(qs(s.distanceFactor));
  checkA_->setText(qs(s.distanceA));
  checkB_->setText(qs(s.distanceB));
  cp3Limit_->setText(qs(s.cp3Limit));
  allNeighbours_->setChecked(s.allNeighbours);
}

// Writes every control back under the same group, with texts trimmed. registryValues supplies the
// key names, so saving and loading share one naming through TresurveySettings.
void Tpmainform::saveResurveySettings() {
  TresurveySettings s;
  s.fieldList = ss(freeFields_->text().trimmed());
  s.overwrite = freeOverwrite_->isChecked();
  s.onlyInvalid = onlyInvalid_->isChecked();
  s.stableFirst = stableFirst_->isChecked();
  s.freeScale = scaleFit_->isChecked();
  s.splitTyped = splitTyped_->isChecked();
  s.splitAzimuth = ss(splitAzimuth_->text().trimmed());
  s.checkKind = checkKind_->currentIndex();
  s.angleLimit = ss(angleLimit_->text().trimmed());
  s.distanceFactor = ss(distFactor_->text().trimmed());
  s.distanceA = ss(checkA_->text().trimmed());
  s.distanceB = ss(checkB_->text().trimmed());
  s.cp3Limit = ss(cp3Limit_->text().trimmed());
  s.allNeighbours = allNeighbours_->isChecked();
  std::unique_ptr<kvt::shell::TKvtSettings> own;
  kvt::shell::TKvtSettings& st = settingsStore(own);
  const QString group = QString::fromUtf8(kResurveySettingsGroup);
  for (const auto& [name, value] : s.registryValues()) st.setValue(group, qs(name), qs(value));
}

// The dialog starts from the box's current path, and cancelling keeps it.
void Tpmainform::chooseDeformFile(int i) {
  if (!host()) return;
  const QString f = host()->getOpenFilename(QStringLiteral("选择控制网数据文件"),
                                            deformFiles_[i]->text(), QStringLiteral(".dat"));
  if (!f.isEmpty()) deformFiles_[i]->setText(f);
}

// α must parse and lie strictly between 0 and 1: 0.05 passes, while 0 and 1 are refused before any
// file is read. The result lines are reported either way, as an error on failure. They are kept in
// deformLines only on success, so a failed analysis leaves outputDeformation nothing to write.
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
  return outputLinesToWord(dm_->deformLines, QStringLiteral("变形分析结果"),
                           QStringLiteral("没有变形分析结果可输出！"));
}

// The drawing is built from the deform table. With no lines an error is shown and no map opens;
// the lines are returned in both cases.
QStringList Tpmainform::drawDeformation() {
  const QStringList lines = toQ(deformDrawingLines(deformDrawing(dm_->deform)));
  if (lines.isEmpty())
    report(QStringList{QStringLiteral("没有变形分析结果可绘图，请先作变形分析。")}, true);
  else
    openMap(lines, QStringLiteral("变形图：") + projectName());
  return lines;
}

// fieldListNamesGiven on the field list box decides whether the coordinates go into the given (xd,
// yd) or the new (xf, yf) columns. The count reported is the number of adjusted points.
void Tpmainform::copyPointsToFree() {
  if (dm_->point.storedRowCount() == 0) {
    report(QStringList{QStringLiteral("没有平差坐标可拷贝，请先平差")}, true);
    return;
  }
  const bool toGiven = fieldListNamesGiven(ss(freeFields_->text()));
  dm_->copyPointsToFree(toGiven);
  report(QStringList{(toGiven ? QStringLiteral("平差坐标已拷贝到原坐标(xd,yd)：%1点")
                              : QStringLiteral("平差坐标已拷贝到新坐标(xf,yf)：%1点"))
                         .arg(dm_->point.storedRowCount())});
  changed();
}

// Works on a copy of the table's rows, so a load error leaves the table untouched. Otherwise the
// table is refilled from the merged rows. Reported problems do not stop the load: they are shown
// as an error, and the summary of appended and updated points follows.
void Tpmainform::loadFreeCoordinates() {
  const QString text = QApplication::clipboard()->text();
  if (text.trimmed().isEmpty()) {
    report(QStringList{QStringLiteral("剪贴板中没有坐标数据")}, true);
    return;
  }
  std::vector<freeRow> rows = dm_->freeRows();
  const TfreeLoadResult r =
      loadFreeRows(rows, ss(freeFields_->text()), freeOverwrite_->isChecked(), ss(text));
  if (!r.error.empty()) {
    report(QStringList{qs(r.error)}, true);
    return;
  }
  fillFreeTable(dm_->free, rows);
  if (!r.problems.empty()) report(r.problems, true);
  report(
      QStringList{QStringLiteral("载入坐标：新增%1点，更新%2点").arg(r.appended).arg(r.updated)});
  changed();
}

// The number removed is the drop in row count, and changed() follows only when a row was removed.
void Tpmainform::cleanFreePoints() {
  std::vector<freeRow> rows = dm_->freeRows();
  const std::size_t before = rows.size();
  cleanFreeRows(rows, onlyInvalid_->isChecked());
  fillFreeTable(dm_->free, rows);
  report(QStringList{QStringLiteral("清理点：删除%1点").arg(before - rows.size())});
  if (rows.size() != before) changed();
}

// Called both from the combo and directly. The index check stops the combo's signal from calling
// back endlessly, and showFreeRows then shows the rows the combo's three items name.
void Tpmainform::showFreePoints(int which) {
  if (showPoints_->currentIndex() != which) showPoints_->setCurrentIndex(which);  // calls back
  showFreeRows(dm_->free, which);
}

// An empty result from freeChart is reported as a table not yet compared, and a chart window that
// cannot open is reported too.
void Tpmainform::drawFreeChart() {
  const auto chart = freeChart(dm_->free, planeRoundingSpec("ADO_free"));
  if (!chart) {
    report(QStringList{QStringLiteral("比较表中没有原坐标和较差，请先比较再作图")}, true);
    return;
  }
  if (!kvt::shell::Ttoolform::openChart(host(), *chart))
    report(QStringList{QStringLiteral("不能打开图表窗口")}, true);
}

// Lists the stations of the raw observation names, all unticked. An empty list prompts the user to
// import the network into the tables first.
void Tpmainform::fillCheckStations() {
  checkList_->clear();
  for (const auto& n : dm_->rawNames().stations) {
    auto* it = new QListWidgetItem(qs(n), checkList_);
    it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
    it->setCheckState(Qt::Unchecked);
  }
  if (checkList_->count() == 0)
    report(QStringList{QStringLiteral("观测表中没有测站，请先将网形数据导入到表格(=>)")}, true);
}

// Uses mode 1 when the free transformation comes first and 0 otherwise, never scaled; its report
// is shown as normal output.
void Tpmainform::compareStable() {
  report(dm_->compareFree(stableFirst_->isChecked() ? 1 : 0, false));
  changed();
}

// Uses mode 2, scaled only when the box is ticked. The report is shown as an error only when it is
// exactly the single line kTooFewStablePoints.
void Tpmainform::compareScaled() {
  const std::vector<std::string> pane = dm_->compareFree(2, scaleFit_->isChecked());
  report(pane, pane == std::vector<std::string>{kTooFewStablePoints});
  changed();
}

// Refills from the raw station names in their order, which is the order the all-neighbours
// comparison pairs them in.
void Tpmainform::resetStationList() {
  stationList_->clear();
  for (const auto& n : dm_->rawNames().stations) stationList_->addItem(qs(n));
}

// With all neighbours ticked the list is paired item by item: A, B, C, D give (A,B), (B,C), (C,D),
// and a list of one gives no pairs. Otherwise both boxes must hold a name, or nothing happens. The
// limit falls back to 1 mm, and any lines returned are shown as an error.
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

// On refusal the reason is shown and nothing else changes.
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

// Only columns the table actually has are touched.
void Tpmainform::showSplitColumns(bool on) {
  kvt::Table& t = dm_->free;
  for (const char* f : {"T", "N"})
    if (t.hasField(f)) t.setFieldVisible(t.fieldIndex(f), on);
}

// Turning the split on computes it, passing whether the typed azimuth is used and that azimuth, or
// 0 when it does not parse. Turning it off only hides the columns and keeps their values.
// refreshControls lets controls bound to the command show the new state.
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

// With nothing ticked, every listed station is checked, and an empty list asks for it to be filled
// first. Md and Ma come from the first raw row with a non-empty aim; later rows are not read, and
// text that does not parse leaves them 0. A and B default to 5 and 1, the angle limit to 2.8 and
// the factor to 2.83 when their boxes do not parse. The summary line follows even after an error
// report.
void Tpmainform::checkListedStations() {
  std::vector<std::string> names, all;
  for (int i = 0; i < checkList_->count(); ++i) {
    const QListWidgetItem* it = checkList_->item(i);
    all.push_back(ss(it->text()));
    if (it->checkState() == Qt::Checked) names.push_back(all.back());
  }
  if (names.empty()) names = all;
  if (names.empty()) {
    report(QStringList{QStringLiteral("请先点击“选择测站点比较”并勾选要比较的测站")}, true);
    return;
  }
  stationCheckSettings s;
  s.kind = static_cast<stationCheckKind>(checkKind_->currentIndex());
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
  s.angleLimit = number(angleLimit_, 2.8);
  s.distanceFactor = number(distFactor_, 2.83);
  s.linear = distModel_->currentIndex() == 1;
  const std::vector<std::string> pane = dm_->checkStations(names, s);
  if (!pane.empty()) report(pane, true);
  report(QStringList{QStringLiteral("已比较%1个测站的距离和角度").arg(names.size())});
}

}  // namespace kvt::plane
