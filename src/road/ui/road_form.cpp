#include "road/ui/road_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>
#include <set>

#include "foundations/angles.h"
#include "foundations/numtext.h"
#include "graphics/ui/map_form.h"
#include "shell/module_kinds.h"
#include "shell/ui/module_host.h"
#include "shell/ui/settings.h"
#include "shell/ui/table_grid.h"
#include "storage/file_io.h"

namespace kvt::road {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }
QString num(int decimals, double v) { return qs(fmtNum(1, decimals, v)); }

// A number typed into a box; no result for an empty box or a text that is not a number.
std::optional<double> boxNumber(const QLineEdit* e) {
  double v = 0;
  const std::string t = trim(e->text().toStdString());
  if (t.empty() || !tryTxtToFloat(t, v) || !std::isfinite(v)) return std::nullopt;
  return v;
}

// An angle typed as d.ms; no result when it cannot be read.
std::optional<double> boxDms(const QLineEdit* e) {
  const std::string t = trim(e->text().toStdString());
  if (t.empty()) return std::nullopt;
  try {
    const double v = txt2dms(t);
    if (std::isfinite(v)) return v;
  } catch (const std::exception&) {}
  return std::nullopt;
}

// Grid cells drawn by a rule of the window: red rows of the stake grid, the grade shown by
// the option "坡度显示".
class TcellRule : public QStyledItemDelegate {
 public:
  using Rule = std::function<void(QStyleOptionViewItem*, const QModelIndex&)>;
  TcellRule(Rule rule, QObject* parent) : QStyledItemDelegate(parent), rule_(std::move(rule)) {}

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    rule_(option, index);
  }

 private:
  Rule rule_;
};

// The small picture of the detail tab: the forward direction in black, the target's in red,
// north up.
class TdirectionPicture : public QWidget {
 public:
  explicit TdirectionPicture(QWidget* parent) : QWidget(parent) { setFixedSize(90, 90); }
  void set(std::optional<double> forwardDeg, std::optional<double> targetDeg) {
    forward_ = forwardDeg;
    target_ = targetDeg;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::white);
    const QPointF c(width() / 2.0, height() / 2.0);
    const double r = width() / 2.0 - 6;
    auto ray = [&](std::optional<double> deg, const QColor& colour) {
      if (!deg) return;
      const double a = *deg * kPi / 180.0;
      p.setPen(QPen(colour, 2));
      p.drawLine(c, c + QPointF(r * std::sin(a), -r * std::cos(a)));
    };
    ray(forward_, Qt::black);
    ray(target_, Qt::red);
  }

 private:
  std::optional<double> forward_, target_;
};

const char* kPageJd = "交点法";
const char* kPageHwjd = "公路交点法";
const char* kPageElm = "积木法";
const char* kPageBreaks = "里程";
const char* kPageProfile = "纵坡";
const char* kPageCalc = "计算";
const char* kPageDraw = "图示";

}  // namespace

TroadForm::TroadForm(kvt::shell::TModuleHost* main, QWidget* parent) : TVeyerForm(main, parent) {
  setWindowTitle(QString::fromUtf8(kRoadCaption));
  QString program;
  if (host()) program = qs(host()->options().cadProgram).trimmed();
  sink_ = std::make_unique<TDxfCadSink>(program.isEmpty() ? std::string(kDefaultCadProgram)
                                                          : program.toStdString());
  auto* lay = new QVBoxLayout(this);
  pages_ = new QTabWidget(this);
  pages_->addTab(buildJdPage(), QString::fromUtf8(kPageJd));
  pages_->addTab(buildHwjdPage(), QString::fromUtf8(kPageHwjd));
  pages_->addTab(buildElementPage(), QString::fromUtf8(kPageElm));
  pages_->addTab(buildBreakPage(), QString::fromUtf8(kPageBreaks));
  pages_->addTab(buildProfilePage(), QString::fromUtf8(kPageProfile));
  pages_->addTab(buildCalcPage(), QString::fromUtf8(kPageCalc));
  pages_->addTab(buildDrawPage(), QString::fromUtf8(kPageDraw));
  // "线路管理": the road projects of the current project's folder.
  auto* split = new QSplitter(Qt::Horizontal, this);
  auto* manage = new QGroupBox(QStringLiteral("线路管理"), split);
  auto* mv = new QVBoxLayout(manage);
  roads_ = new QListWidget(manage);
  roads_->setToolTip(QStringLiteral("双击选择线路"));
  mv->addWidget(roads_);
  connect(roads_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* it) {
    if (host() && it) host()->openItemPrj(QDir(rdpath_).filePath(it->text()));
  });
  manage->setMinimumWidth(110);
  split->addWidget(manage);
  split->addWidget(pages_);
  split->setStretchFactor(1, 1);
  split->setSizes({130, 1100});
  lay->addWidget(split, 1);
  hint_ = new QLabel(this);
  hint_->setTextFormat(Qt::PlainText);
  lay->addWidget(hint_);
  readOptions();
  applyGradeDisplay();
  // A chainage typed without a chain name gets the default one when its box loses focus.
  for (const char* box : {"从里程：", "到里程：", "里程", "断链里程"}) {
    QLineEdit* e = edits_[QString::fromUtf8(box)];
    connect(e, &QLineEdit::editingFinished, this, [this, e] {
      const TnoChainMode mode = noChain_->currentIndex() == 1   ? TnoChainMode::beforeBreak
                                : noChain_->currentIndex() == 2 ? TnoChainMode::afterBreak
                                                                : TnoChainMode::appendDefault;
      const std::string t = withDefaultChain(e->text().toStdString(), dm_.options.defaultDK, mode);
      if (qs(t) != e->text()) e->setText(qs(t));
    });
  }
}

TroadForm::~TroadForm() = default;

int TroadForm::moduleKind() const { return kvt::shell::kindRoad; }

// ---- building the pages ----

kvt::shell::TDBGrid* TroadForm::makeGrid(kvt::Table& table, const QString& page) {
  auto* g = new kvt::shell::TDBGrid(this);
  g->setTable(&table);
  grids_[page] = g;
  g->setItemDelegate(new TcellRule(
      [this, g](QStyleOptionViewItem* o, const QModelIndex& idx) { styleCell(g, o, idx); }, g));
  connect(g, &QTableView::clicked, this,
          [this, g](const QModelIndex& i) { hint_->setText(cellHint(g, i.row(), i.column())); });
  connect(g->tableModel(), &QAbstractItemModel::dataChanged, this, [this] { changed(); });
  connect(g, &QTableView::doubleClicked, this, [this, page] {
    if (page == QString::fromUtf8(kPageProfile)) calcProfile();
    if (page == QString::fromUtf8(kPageCalc)) calDetailPntCoor();
  });
  return g;
}

QLineEdit* TroadForm::addEdit(QFormLayout* form, const QString& caption, const QString& text,
                              const QString& hint) {
  auto* e = new QLineEdit(text, this);
  e->setToolTip(hint);
  form->addRow(caption, e);
  edits_[caption] = e;
  return e;
}

QCheckBox* TroadForm::addCheck(const QString& caption, bool on) {
  auto* c = new QCheckBox(caption, this);
  c->setChecked(on);
  checks_[caption] = c;
  return c;
}

namespace {

QPushButton* button(QWidget* parent, const QString& caption, const QString& hint,
                    std::function<void()> act) {
  auto* b = new QPushButton(caption, parent);
  b->setToolTip(hint);
  QObject::connect(b, &QPushButton::clicked, parent, std::move(act));
  return b;
}

// A tab's boxes in a scroll area, so the window fits a small screen.
QWidget* scrolled(QWidget* w) {
  auto* a = new QScrollArea;
  a->setWidget(w);
  a->setWidgetResizable(true);
  a->setFrameShape(QFrame::NoFrame);
  return a;
}

QWidget* pageWith(QWidget* parent, const QList<QWidget*>& buttons, QWidget* body) {
  auto* w = new QWidget(parent);
  auto* v = new QVBoxLayout(w);
  auto* h = new QHBoxLayout;
  for (QWidget* b : buttons) h->addWidget(b);
  h->addStretch(1);
  v->addLayout(h);
  v->addWidget(body, 1);
  return w;
}

}  // namespace

QWidget* TroadForm::buildJdPage() {
  auto* split = new QSplitter(Qt::Vertical, this);
  split->addWidget(makeGrid(dm_.ado_RoadJD, QString::fromUtf8(kPageJd)));
  split->addWidget(makeGrid(dm_.ado_roadcal, QStringLiteral("曲线表")));
  auto* redo = addCheck(QStringLiteral("交点数据重算"), true);
  return pageWith(this,
                  {button(this, QStringLiteral("转换"), QStringLiteral("本页定义转换到元素法定义"),
                          [this] { transformElmDef(); }),
                   redo},
                  split);
}

QWidget* TroadForm::buildHwjdPage() {
  return pageWith(this,
                  {button(this, QStringLiteral("转换"), QStringLiteral("本页定义转换到元素法定义"),
                          [this] { transformElmDef(); })},
                  makeGrid(dm_.ADO_hwjd, QString::fromUtf8(kPageHwjd)));
}

QWidget* TroadForm::buildElementPage() {
  return pageWith(
      this,
      {button(this, QStringLiteral("转换"), QStringLiteral("本页定义转换到元素法定义"),
              [this] { transformElmDef(); }),
       button(this, QStringLiteral("重新计算积木中线"),
              QStringLiteral("重新计算积木中线的转角、里程"), [this] { recalcElementChain(); }),
       button(this, QStringLiteral("导出LandXML"),
              QStringLiteral("线路中线、断链和纵坡导出为LandXML 1.2"),
              [this] {
                if (!host()) return;
                const QString f = host()->getSaveFilename(QStringLiteral("导出LandXML"),
                                                          QFileInfo(savingName).completeBaseName(),
                                                          QStringLiteral(".xml"));
                if (!f.isEmpty()) exportLandXml(f);
              }),
       button(this, QStringLiteral("导入LandXML"), QStringLiteral("从LandXML 1.2文件导入线路"),
              [this] {
                if (!host()) return;
                const QString f = host()->getOpenFilename(QStringLiteral("导入LandXML"), QString(),
                                                          QStringLiteral(".xml"));
                if (!f.isEmpty()) importLandXml(f);
              })},
      makeGrid(dm_.ado_elm, QString::fromUtf8(kPageElm)));
}

QWidget* TroadForm::buildBreakPage() {
  auto* side = new QWidget(this);
  auto* form = new QFormLayout(side);
  auto* printed = addEdit(form, QStringLiteral("断链里程"), {}, qs(kHintPrintedBox));
  auto* continuous = addEdit(form, QStringLiteral("连续里程"), {}, qs(kHintContinuousBox));
  form->addRow(button(this, QStringLiteral("断链里程"), qs(kHintQueryPrinted),
                      [this, printed, continuous] {
                        const auto c = boxNumber(continuous);
                        const auto t = c ? dm_.chainageOuter(*c) : std::nullopt;
                        printed->setText(t ? qs(*t) : QString());
                      }),
               button(this, QStringLiteral("连续里程"), qs(kHintQueryContinuous),
                      [this, printed, continuous] {
                        const auto c = dm_.chainageIner(printed->text().toStdString());
                        continuous->setText(c ? num(4, *c) : QString());
                      }));
  form->addRow(addCheck(QStringLiteral("忽略断后链名")));
  noChain_ = new QComboBox(this);
  noChain_->addItems({QStringLiteral("附加默认的链名："), QStringLiteral("取断链前的里程"),
                      QStringLiteral("取断链后的里程")});
  form->addRow(QStringLiteral("当里程值不带链名时"), noChain_);
  auto* dk = addEdit(form, QStringLiteral("附加默认的链名："), QStringLiteral("DK"));
  connect(dk, &QLineEdit::editingFinished, this,
          [this, dk] { dm_.options.defaultDK = trim(dk->text().toStdString()); });
  connect(checks_[QStringLiteral("忽略断后链名")], &QCheckBox::toggled, this,
          [this](bool on) { dm_.options.ignoreDKPrix = on; });
  auto* split = new QSplitter(Qt::Horizontal, this);
  split->addWidget(makeGrid(dm_.ADO_CHNdef, QString::fromUtf8(kPageBreaks)));
  split->addWidget(side);
  split->setStretchFactor(0, 3);
  return pageWith(
      this, {button(this, QStringLiteral("断链推算"), QString(), [this] { chnStack(); })}, split);
}

QWidget* TroadForm::buildProfilePage() {
  slopeType_ = new QComboBox(this);
  slopeType_->addItems(
      {QStringLiteral("实数"), QStringLiteral("百分数"), QStringLiteral("千分数")});
  connect(slopeType_, &QComboBox::currentIndexChanged, this, [this](int i) {
    dm_.options.slopeType = i;
    applyGradeDisplay();
  });
  auto* g = makeGrid(dm_.ADO_i, QString::fromUtf8(kPageProfile));
  g->setToolTip(QStringLiteral("双击重新计算"));
  return pageWith(this,
                  {button(this, QStringLiteral("计算高程"), QString(), [this] { calcProfile(); }),
                   new QLabel(QStringLiteral("坡度显示"), this), slopeType_},
                  g);
}

QWidget* TroadForm::buildCalcPage() {
  auto* g = makeGrid(dm_.ADO_Roadtl, QString::fromUtf8(kPageCalc));
  g->setToolTip(QStringLiteral("双击重新计算坐标"));
  calcTabs_ = new QTabWidget(this);

  // "添加计算"
  auto* add = new QWidget(this);
  auto* f1 = new QFormLayout(add);
  addEdit(f1, QStringLiteral("从里程："));
  addEdit(f1, QStringLiteral("到里程："));
  addEdit(f1, QStringLiteral("间距(m):"), QStringLiteral("20"));
  addEdit(f1, QStringLiteral("偏距(m):"), QStringLiteral("0"),
          QStringLiteral("|距离线路中心的距离，右侧为正,左侧为负"));
  f1->addRow(addCheck(QStringLiteral("中桩坐标"), true));
  f1->addRow(addCheck(QStringLiteral("边桩坐标")));
  f1->addRow(addCheck(QStringLiteral("两侧")));
  f1->addRow(addCheck(QStringLiteral("切线方位(dms)"), true),
             addCheck(QStringLiteral("中桩高程H")));
  f1->addRow(addCheck(QStringLiteral("里程不保留小数点后的零")));
  // "中桩高程H" and "切线方位(dms)" exclude each other; the H column's heading follows.
  QCheckBox* height = checks_[QStringLiteral("中桩高程H")];
  QCheckBox* azimuth = checks_[QStringLiteral("切线方位(dms)")];
  connect(height, &QCheckBox::toggled, this, [this, azimuth](bool on) {
    azimuth->setChecked(!on);
    setHeadingH(on ? kHeadingHeight : kHeadingAzimuth);
  });
  connect(azimuth, &QCheckBox::toggled, this, [height](bool on) { height->setChecked(!on); });
  f1->addRow(button(this, QStringLiteral("添加计算"),
                    QStringLiteral("按指定步距添加里程，并计算细部点坐标"),
                    [this] { addStakes(); }));
  calcTabs_->addTab(scrolled(add), QStringLiteral("添加计算"));

  // "单点查询"
  auto* q = new QWidget(this);
  auto* f2 = new QFormLayout(q);
  auto* chn = addEdit(f2, QStringLiteral("里程"), {}, QStringLiteral("断链里程"));
  auto* se = addEdit(f2, QStringLiteral("偏距"), QStringLiteral("0"),
                     QStringLiteral("右侧为正，左侧为负"));
  addEdit(f2, QStringLiteral("与法向顺时针方向的夹角:"), QStringLiteral("0"),
          QStringLiteral("由法线方向顺时针转的角度(d.ms)"));
  connect(chn, &QLineEdit::returnPressed, se, [se] { se->setFocus(); });
  connect(se, &QLineEdit::returnPressed, this, [this] { queryDown(); });
  f2->addRow(button(this, QStringLiteral("↓"), QStringLiteral("|计算中桩或边桩坐标"),
                    [this] { queryDown(); }),
             button(this, QStringLiteral("↑"), QStringLiteral("|根据坐标反算里程和边距"),
                    [this] { queryUp(); }));
  addEdit(f2, QStringLiteral("X"));
  addEdit(f2, QStringLiteral("Y"));
  addEdit(f2, QStringLiteral("切向"), {}, QStringLiteral("中线点处的向前切线方位"));
  addEdit(f2, QStringLiteral("H"));
  auto copyTo = [this](const QString& x, const QString& y) {
    edits_[x]->setText(edits_[QStringLiteral("X")]->text());
    edits_[y]->setText(edits_[QStringLiteral("Y")]->text());
  };
  f2->addRow(button(this, QStringLiteral("作测站坐标"), QString(),
                    [copyTo] { copyTo(QStringLiteral("测站X"), QStringLiteral("测站Y")); }),
             button(this, QStringLiteral("作后视坐标"), QString(),
                    [copyTo] { copyTo(QStringLiteral("后视X"), QStringLiteral("后视Y")); }));
  f2->addRow(button(this, QStringLiteral("作前视坐标"), QString(),
                    [copyTo] { copyTo(QStringLiteral("前视X"), QStringLiteral("前视Y")); }),
             button(this, QStringLiteral("拷贝到表格"), QString(), [this] {
               edits_[QStringLiteral("当前X")]->setText(edits_[QStringLiteral("X")]->text());
               edits_[QStringLiteral("当前Y")]->setText(edits_[QStringLiteral("Y")]->text());
               edits_[QStringLiteral("方位")]->setText(edits_[QStringLiteral("切向")]->text());
               calcTabs_->setCurrentIndex(2);
             }));
  addEdit(f2, QStringLiteral("承台纵向长度(m):"), QStringLiteral("10"));
  addEdit(f2, QStringLiteral("承台横向宽度(m):"), QStringLiteral("10"));
  addEdit(f2, QStringLiteral("承台号"), QStringLiteral("1号承台"));
  f2->addRow(button(this, QStringLiteral("作承台中心"), QStringLiteral("计算承台角点坐标"),
                    [this] { pileCap(); }));
  calcTabs_->addTab(scrolled(q), QStringLiteral("单点查询"));

  // "细部坐标"
  auto* d = new QWidget(this);
  auto* f3 = new QFormLayout(d);
  addEdit(f3, QStringLiteral("点名"), QStringLiteral("A"));
  addEdit(f3, QStringLiteral("当前X"));
  addEdit(f3, QStringLiteral("当前Y"));
  addEdit(f3, QStringLiteral("方位"));
  addEdit(f3, QStringLiteral("前方顺转角度(d.ms)"), QStringLiteral("90.0000"));
  addEdit(f3, QStringLiteral("前方距离"));
  addEdit(f3, QStringLiteral("目标X"));
  addEdit(f3, QStringLiteral("目标Y"));
  addEdit(f3, QStringLiteral("目标方位"));
  f3->addRow(addCheck(QStringLiteral("自动增号"), true), addCheck(QStringLiteral("图示")));
  directions_ = new TdirectionPicture(d);
  f3->addRow(directions_);
  f3->addRow(button(this, QStringLiteral("计算"), QString(), [this] { detailCompute(); }),
             button(this, QStringLiteral("↑"),
                    QStringLiteral("|拷贝目标点的坐标作为继续进行计算的起点(当前位置)"),
                    [this] { detailAdvance(); }));
  f3->addRow(button(this, QStringLiteral("→"), QStringLiteral("添加计算结果到表格中"),
                    [this] { detailAppend(); }));
  calcTabs_->addTab(scrolled(d), QStringLiteral("细部坐标"));

  // "放样"
  auto* s = new QWidget(this);
  auto* f4 = new QFormLayout(s);
  for (const char* n : {"测站X", "测站Y", "后视X", "后视Y", "前视X", "前视Y"})
    addEdit(f4, QString::fromUtf8(n));
  f4->addRow(addCheck(QStringLiteral("使用用表格坐标")));
  f4->addRow(button(this, QStringLiteral("&F→"),
                    QStringLiteral("计算放样角度与距离|放样资料计算后，表格中的e前视距离，"
                                   "H表示顺转角度(d.ms)"),
                    [this] {
                      if (checks_[QStringLiteral("使用用表格坐标")]->isChecked())
                        setOutRows(false);
                      else
                        setOutNew();
                    }),
             button(this, QStringLiteral("全部"), QString(), [this] { setOutRows(true); }));
  calcTabs_->addTab(scrolled(s), QStringLiteral("放样"));

  // "批量报表"
  auto* r = new QWidget(this);
  auto* f5 = new QFormLayout(r);
  for (const char* n : {"交点法定义表", "公路交点法定义表", "积木法定义表", "纵坡表", "逐桩表"})
    f5->addRow(addCheck(QString::fromUtf8(n), std::string_view(n) == "逐桩表"));
  toWord_ = new QRadioButton(QStringLiteral("Ms Word"), this);
  auto* toExcel = new QRadioButton(QStringLiteral("Ms Excel"), this);
  toExcel->setChecked(true);
  auto* to = new QHBoxLayout;
  to->addWidget(toWord_);
  to->addWidget(toExcel);
  f5->addRow(QStringLiteral("输出到"), to);
  f5->addRow(button(this, QStringLiteral("输出"), QString(), [this] { batchReport(); }));
  calcTabs_->addTab(scrolled(r), QStringLiteral("批量报表"));

  auto* split = new QSplitter(Qt::Horizontal, this);
  split->addWidget(g);
  split->addWidget(calcTabs_);
  calcTabs_->setMinimumWidth(400);
  split->setStretchFactor(0, 3);
  return pageWith(this,
                  {button(this, QStringLiteral("计算坐标"), QStringLiteral("双击重新计算坐标"),
                          [this] { calDetailPntCoor(); }),
                   button(this, QStringLiteral("反算"), QString(), [this] { reverseStakes(); }),
                   button(this, QStringLiteral("清空"), QString(),
                          [this] {
                            writeStakeRows(dm_.ADO_Roadtl, {});
                            changed();
                          })},
                  split);
}

QWidget* TroadForm::buildDrawPage() {
  auto* w = new QWidget(this);
  auto* h = new QHBoxLayout(w);
  auto* screen = new QGroupBox(QStringLiteral("屏幕图形"), w);
  auto* v1 = new QVBoxLayout(screen);
  for (const char* n : {"中线", "曲控点", "交点连线", "交点名", "细部点", "公里桩"})
    v1->addWidget(addCheck(QString::fromUtf8(n), true));
  v1->addWidget(button(this, QStringLiteral("绘图"), QStringLiteral("自动适应绘图形"),
                       [this] { drawScreenMap(); }));
  v1->addStretch(1);
  auto* cad = new QGroupBox(QStringLiteral("绘制AutoCAD图形"), w);
  auto* v2 = new QVBoxLayout(cad);
  for (const char* n : {"CAD中线", "CAD曲控点", "CAD切线", "CAD交点", "CAD细部点", "里程注记"})
    v2->addWidget(addCheck(QString::fromUtf8(n), true));
  checks_[QStringLiteral("CAD中线")]->setToolTip(QStringLiteral("连续的线路中心线"));
  checks_[QStringLiteral("CAD切线")]->setToolTip(
      QStringLiteral("交点法或公路交点法定义的交点连线"));
  auto* side = new QGroupBox(QStringLiteral("里程标注"), cad);
  side->setToolTip(QStringLiteral("里程标注在中线的边侧位置"));
  auto* sv = new QHBoxLayout(side);
  chainageRight_ = new QRadioButton(QStringLiteral("右侧"), side);
  chainageRight_->setChecked(true);
  sv->addWidget(chainageRight_);
  sv->addWidget(new QRadioButton(QStringLiteral("左侧"), side));
  v2->addWidget(side);
  v2->addWidget(button(this, QStringLiteral("CAD绘图"), QString(), [this] { cadDraw(); }));
  v2->addStretch(1);
  h->addWidget(screen);
  h->addWidget(cad);
  h->addStretch(1);
  return w;
}

// ---- parts ----

kvt::shell::TDBGrid* TroadForm::grid(const QString& page) const { return grids_.value(page); }
QLineEdit* TroadForm::edit(const QString& name) const { return edits_.value(name); }
QCheckBox* TroadForm::check(const QString& name) const { return checks_.value(name); }

void TroadForm::styleCell(kvt::shell::TDBGrid* g, QStyleOptionViewItem* o,
                          const QModelIndex& idx) const {
  const kvt::Table* t = g->table();
  const int f = g->tableModel()->fieldOfColumn(idx.column());
  if (!t || f < 0 || idx.row() >= t->rowCount()) return;
  if (g == grid(QString::fromUtf8(kPageCalc)) && isRedStakeRow(idx.row()))
    o->backgroundBrush = QBrush(QColor(255, 190, 190));
  const kvt::Field& field = t->field(f);
  if (field.type != kvt::FieldType::Real) return;
  const Value& v = t->cell(idx.row(), f);
  const double* d = std::get_if<double>(&v);
  if (!d) return;
  // Lengths, coordinates and chainages to 0.1 mm, d.mmss angles to 0.01", grades by the option.
  static const std::set<std::string> angles = {"b",     "angle", "direction", "azimuth",
                                               "AzimB", "azimC", "di"};
  int decimals = 4;
  double factor = 1.0;
  if (angles.count(field.name)) decimals = 6;
  if (field.name == "H" && field.caption() != kHeadingHeight) decimals = 6;
  if (field.name == "i" && g == grid(QString::fromUtf8(kPageProfile))) {
    const TgradeDisplay gd = gradeDisplay(dm_.options.slopeType);
    decimals = gd.decimals;
    factor = gd.factor;
  }
  o->text = num(decimals, *d * factor);
}

bool TroadForm::isRedStakeRow(int row) const {
  const kvt::Table& t = dm_.ADO_Roadtl;
  if (row < 0 || row >= t.rowCount()) return false;
  const std::string memo = valueToText(t.cell(row, "memo"));
  return memo.find("不在") != std::string::npos;
}

QString TroadForm::cellHint(kvt::shell::TDBGrid* g, int row, int column) const {
  if (!g || !g->table()) return {};
  const kvt::Table& t = *g->table();
  const int f = g->tableModel()->fieldOfColumn(column);
  if (f < 0) return {};
  const std::string heading = t.field(f).caption();
  const int rows = t.rowCount();
  if (g == grid(QString::fromUtf8(kPageProfile))) {
    // The grade column's heading follows the display option; its hint is the computed one.
    return qs(profileGridHint(t.field(f).name == "i" ? "坡度" : heading, row, rows));
  }
  if (g == grid(QString::fromUtf8(kPageCalc)))
    return qs(stakeGridHint(t.field(f).name == "H" ? "H" : heading));
  TroadGrid which = TroadGrid::elements;
  if (g == grid(QString::fromUtf8(kPageJd)))
    which = TroadGrid::roadJD;
  else if (g == grid(QString::fromUtf8(kPageHwjd)))
    which = TroadGrid::hwjd;
  else if (g == grid(QString::fromUtf8(kPageBreaks)))
    which = TroadGrid::breaks;
  else if (g != grid(QString::fromUtf8(kPageElm)))
    return {};
  return qs(gridHint(which, heading, row, rows));
}

TrdDrawParam TroadForm::drawParam() const {
  TrdDrawParam p;
  p.centerLine = checks_[QStringLiteral("中线")]->isChecked();
  p.crvCtrlPnt = checks_[QStringLiteral("曲控点")]->isChecked();
  p.crossLine = checks_[QStringLiteral("交点连线")]->isChecked();
  p.jdName = checks_[QStringLiteral("交点名")]->isChecked();
  p.detailPnt = checks_[QStringLiteral("细部点")]->isChecked();
  p.kmPnt = checks_[QStringLiteral("公里桩")]->isChecked();
  return p;
}

TroadCadParam TroadForm::cadParam() const {
  TroadCadParam p;
  p.centre = checks_[QStringLiteral("CAD中线")]->isChecked();
  p.ctrlPnt = checks_[QStringLiteral("CAD曲控点")]->isChecked();
  p.tangent = checks_[QStringLiteral("CAD切线")]->isChecked();
  p.cross = checks_[QStringLiteral("CAD交点")]->isChecked();
  p.detail = checks_[QStringLiteral("CAD细部点")]->isChecked();
  p.chainage = checks_[QStringLiteral("里程注记")]->isChecked();
  p.chainageRight = chainageRight_->isChecked();
  return p;
}

// ---- state ----

void TroadForm::say(const std::vector<std::string>& lines, bool failed) {
  if (!host() || lines.empty()) return;
  QStringList l;
  for (const std::string& s : lines) l << qs(s);
  host()->showinfo(l, failed ? Qt::red : Qt::black, failed);
}

void TroadForm::changed() {
  if (contentSaved) putSavingStatus(savingName, QString::fromUtf8(kRoadCaption), false);
  commandsChanged();
}

void TroadForm::readOptions() {
  if (!host()) return;
  auto& s = host()->settings();
  const QString group = QStringLiteral("road/options");
  std::vector<std::string> missing = roadOptionsFromValues(
      [&](const std::string& name) -> std::optional<std::string> {
        if (!s.contains(group, qs(name))) return std::nullopt;
        return s.value(group, qs(name)).toString().toStdString();
      },
      dm_.options);
  if (!missing.empty()) saveOptions();
  edits_[QStringLiteral("附加默认的链名：")]->setText(qs(dm_.options.defaultDK));
  checks_[QStringLiteral("忽略断后链名")]->setChecked(dm_.options.ignoreDKPrix);
  slopeType_->setCurrentIndex(std::clamp(dm_.options.slopeType, 0, 2));
}

void TroadForm::saveOptions() {
  if (!host()) return;
  for (const auto& [name, value] : roadOptionsToValues(dm_.options))
    host()->settings().setValue(QStringLiteral("road/options"), qs(name), qs(value));
}

void TroadForm::formClosing() { saveOptions(); }

void TroadForm::applyGradeDisplay() {
  const int f = dm_.ADO_i.fieldIndex("i");
  if (f >= 0) dm_.ADO_i.setFieldLabel(f, gradeDisplay(dm_.options.slopeType).heading);
  if (auto* g = grid(QString::fromUtf8(kPageProfile))) g->viewport()->update();
}

void TroadForm::setHeadingH(const std::string& heading) {
  const int f = dm_.ADO_Roadtl.fieldIndex("H");
  if (f >= 0) dm_.ADO_Roadtl.setFieldLabel(f, heading);
}

// ---- project ----

void TroadForm::listRoads() {
  roads_->clear();
  if (rdpath_.isEmpty()) return;
  const QStringList files = QDir(rdpath_).entryList(
      {QStringLiteral("*.rd"), QStringLiteral("*.RD")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
  roads_->addItems(files);
}

void TroadForm::initialForm(const QString& fileName) {
  putSavingStatus(fileName, QString::fromUtf8(kRoadCaption), true);
  if (!fileName.isEmpty()) openPrjFile(fileName);
}

void TroadForm::afterOpen(const TroadRun& r) {
  say(r.runInfo, !r.ok);
  const TroadPage page = dm_.definitionPage();
  pages_->setCurrentIndex(page == TroadPage::jd ? 0 : page == TroadPage::hwjd ? 1 : 2);
  if (dm_.ado_RoadJD.storedRowCount() < 2 && dm_.ADO_hwjd.storedRowCount() < 2 &&
      dm_.ado_elm.storedRowCount() < 2)
    pages_->setCurrentIndex(0);
}

bool TroadForm::openPrjFile(const QString& fileName) {
  try {
    const TroadRun r = dm_.openProject(fileName.toStdString());
    afterOpen(r);
    rdpath_ = QFileInfo(fileName).absolutePath();
    listRoads();
  } catch (const std::exception& e) {
    if (host()) host()->showinfo(QString::fromUtf8(kRoadOpenFailed) + qs(e.what()), Qt::red, true);
    return false;
  }
  putSavingStatus(fileName, QString::fromUtf8(kRoadCaption), true);
  return true;
}

void TroadForm::saveContent(const QString& fileName) {
  try {
    const std::string path = dm_.saveProject(fileName.toStdString());
    putSavingStatus(qs(path), QString::fromUtf8(kRoadCaption), true);
    rdpath_ = QFileInfo(qs(path)).absolutePath();
    listRoads();
  } catch (const std::exception& e) {
    if (host()) host()->showinfo(qs(e.what()), Qt::red, true);
  }
}

void TroadForm::saveContentAs() {
  if (!host()) return;
  const QString f =
      host()->getSaveFilename(QStringLiteral("保存线路项目"), savingName, QStringLiteral(".rd"),
                              kvt::shell::filterEntryForExtension("rd"));
  if (!f.isEmpty()) saveContent(f);
}

// ---- operations ----

void TroadForm::transformElmDef() {
  const int i = pages_->currentIndex();
  const TroadPage page = i == 0   ? TroadPage::jd
                         : i == 1 ? TroadPage::hwjd
                         : i == 2 ? TroadPage::elements
                                  : TroadPage::other;
  const TtransformResult r = dm_.transform_elmDef(page);
  say(r.runInfo, !r.ok);
  if (r.ok) {
    const TroadRun c = dm_.chnStack();
    say(c.runInfo, !c.ok);
    if (host())
      host()->showinfo(QStringLiteral("转换完成，线元 ") +
                       QString::number(dm_.ado_elm.storedRowCount()) + QStringLiteral(" 个"));
  }
  changed();
}

void TroadForm::recalcElementChain() {
  const TroadRun r = dm_.recalcElementChain(false, true);
  say(r.runInfo, !r.ok);
  changed();
}

void TroadForm::chnStack() {
  const TroadRun r = dm_.chnStack();
  say(r.runInfo, !r.ok);
  changed();
}

void TroadForm::calcProfile() {
  const TroadRun r = dm_.calcProfile();
  say(r.runInfo, !r.ok);
  changed();
}

void TroadForm::addStakes() {
  TaddStakes in;
  in.from = edits_[QStringLiteral("从里程：")]->text().toStdString();
  in.to = edits_[QStringLiteral("到里程：")]->text().toStdString();
  const auto step = boxNumber(edits_[QStringLiteral("间距(m):")]);
  const auto offset = boxNumber(edits_[QStringLiteral("偏距(m):")]);
  if (!step || !offset) {
    say({"间距和偏距须为数"}, true);
    return;
  }
  in.step = *step;
  in.offset = *offset;
  in.centre = checks_[QStringLiteral("中桩坐标")]->isChecked();
  in.side = checks_[QStringLiteral("边桩坐标")]->isChecked();
  in.both = checks_[QStringLiteral("两侧")]->isChecked();
  in.heightH = checks_[QStringLiteral("中桩高程H")]->isChecked();
  in.trimZeros = checks_[QStringLiteral("里程不保留小数点后的零")]->isChecked();
  TstakeRows rows = readStakeRows(dm_.ADO_Roadtl);
  const TaddStakesResult r = kvt::addStakes(dm_.geometry(), rows, in);
  say(r.runInfo, !r.ok);
  if (!r.ok) return;
  writeStakeRows(dm_.ADO_Roadtl, rows);
  setHeadingH(r.headingH);
  changed();
}

void TroadForm::calDetailPntCoor() {
  TstakeRows rows = readStakeRows(dm_.ADO_Roadtl);
  const bool heightH = checks_[QStringLiteral("中桩高程H")]->isChecked();
  const TroadRun r = kvt::calDetailPntCoor(dm_.geometry(), rows, heightH, dm_.options.ignoreDKPrix);
  writeStakeRows(dm_.ADO_Roadtl, rows);
  say(r.runInfo, !r.runInfo.empty());
  changed();
}

void TroadForm::reverseStakes() {
  TstakeRows rows = readStakeRows(dm_.ADO_Roadtl);
  const TroadRun r = kvt::reverseStakes(dm_.geometry(), rows);
  writeStakeRows(dm_.ADO_Roadtl, rows);
  say(r.runInfo, !r.runInfo.empty());
  changed();
}

void TroadForm::queryDown() {
  const auto e = boxNumber(edits_[QStringLiteral("偏距")]);
  const auto theta = boxDms(edits_[QStringLiteral("与法向顺时针方向的夹角:")]);
  const TstakeQuery q =
      queryStake(dm_.geometry(), edits_[QStringLiteral("里程")]->text().toStdString(),
                 e.value_or(0.0), dms2rad(theta.value_or(0.0)), dm_.options.ignoreDKPrix);
  edits_[QStringLiteral("X")]->setText(q.point ? num(4, q.point->x) : QString());
  edits_[QStringLiteral("Y")]->setText(q.point ? num(4, q.point->y) : QString());
  edits_[QStringLiteral("切向")]->setText(q.point ? num(6, rad2dmsC(normRadC(q.point->b), false))
                                                  : QString());
  edits_[QStringLiteral("H")]->setText(q.H ? num(4, *q.H) : QString());
}

void TroadForm::queryUp() {
  const auto x = boxNumber(edits_[QStringLiteral("X")]);
  const auto y = boxNumber(edits_[QStringLiteral("Y")]);
  if (!x || !y) return;
  const auto s = dm_.chainReverse({*x, *y});
  if (!s) {
    say({"点不在线路的任何元素上"}, true);
    return;
  }
  const auto t = dm_.chainageOuter(s->chainage);
  edits_[QStringLiteral("里程")]->setText(t ? qs(*t) : num(4, s->chainage));
  edits_[QStringLiteral("偏距")]->setText(num(4, s->signedOffset()));
}

void TroadForm::pileCap() {
  queryDown();
  const auto x = boxNumber(edits_[QStringLiteral("X")]);
  const auto y = boxNumber(edits_[QStringLiteral("Y")]);
  const auto az = boxDms(edits_[QStringLiteral("切向")]);
  const auto len = boxNumber(edits_[QStringLiteral("承台纵向长度(m):")]);
  const auto wid = boxNumber(edits_[QStringLiteral("承台横向宽度(m):")]);
  const auto theta = boxDms(edits_[QStringLiteral("与法向顺时针方向的夹角:")]);
  if (!x || !y || !az || !len || !wid) {
    say({"承台中心不在线路上或承台尺寸不是数"}, true);
    return;
  }
  TstakeRows rows = readStakeRows(dm_.ADO_Roadtl);
  for (TstakeRow& r : pileCapCorners({*x, *y, dms2rad(*az)}, dms2rad(theta.value_or(0.0)), *len,
                                     *wid, edits_[QStringLiteral("承台号")]->text().toStdString()))
    rows.push_back(std::move(r));
  writeStakeRows(dm_.ADO_Roadtl, rows);
  changed();
}

void TroadForm::detailCompute() {
  const auto x = boxNumber(edits_[QStringLiteral("当前X")]);
  const auto y = boxNumber(edits_[QStringLiteral("当前Y")]);
  const auto az = boxDms(edits_[QStringLiteral("方位")]);
  const auto turn = boxDms(edits_[QStringLiteral("前方顺转角度(d.ms)")]);
  const auto dist = boxNumber(edits_[QStringLiteral("前方距离")]);
  std::optional<TdetailTarget> t;
  if (x && y && az && turn && dist) t = detailPoint({*x, *y}, *az, *turn, *dist);
  static_cast<TdirectionPicture*>(directions_)
      ->set(az ? std::optional<double>(dms2deg(*az)) : std::nullopt,
            t ? std::optional<double>(t->azimuthDeg) : std::nullopt);
  if (!t) {
    edits_[QStringLiteral("目标X")]->setText(QString::fromUtf8(kDetailError));
    edits_[QStringLiteral("目标Y")]->clear();
    edits_[QStringLiteral("目标方位")]->clear();
    return;
  }
  edits_[QStringLiteral("目标X")]->setText(num(4, t->x));
  edits_[QStringLiteral("目标Y")]->setText(num(4, t->y));
  edits_[QStringLiteral("目标方位")]->setText(num(6, deg2dmsC(t->azimuthDeg)));
}

void TroadForm::detailAdvance() {
  detailCompute();
  if (!boxNumber(edits_[QStringLiteral("目标X")])) return;
  edits_[QStringLiteral("当前X")]->setText(edits_[QStringLiteral("目标X")]->text());
  edits_[QStringLiteral("当前Y")]->setText(edits_[QStringLiteral("目标Y")]->text());
  edits_[QStringLiteral("方位")]->setText(edits_[QStringLiteral("目标方位")]->text());
  if (checks_[QStringLiteral("自动增号")]->isChecked()) {
    QLineEdit* name = edits_[QStringLiteral("点名")];
    name->setText(qs(nextPointName(name->text().toStdString())));
  }
}

void TroadForm::detailAppend() {
  detailCompute();
  const auto x = boxNumber(edits_[QStringLiteral("目标X")]);
  const auto y = boxNumber(edits_[QStringLiteral("目标Y")]);
  if (!x || !y) return;
  TstakeRows rows = readStakeRows(dm_.ADO_Roadtl);
  TstakeRow r;
  r.chainage = edits_[QStringLiteral("点名")]->text().toStdString();
  r.X = *x;
  r.Y = *y;
  rows.push_back(r);
  writeStakeRows(dm_.ADO_Roadtl, rows);
  if (checks_[QStringLiteral("图示")]->isChecked() && host()) {
    for (kvt::shell::TVeyerForm* f : host()->moduleForms())
      if (auto* map = dynamic_cast<kvt::graphics::TveyermapFrm*>(f)) {
        const QString n = qs(r.chainage).replace(QLatin1Char(','), QStringLiteral("，"));
        map->appendDatas({QStringLiteral("0,%1,%2,%3").arg(n, num(4, *x), num(4, *y)),
                          QStringLiteral("PN,%1,R,6,255").arg(n),
                          QStringLiteral("TN,%1,12,255").arg(n)});
        break;
      }
  }
  changed();
}

void TroadForm::setOutNew() {
  const auto sx = boxNumber(edits_[QStringLiteral("测站X")]);
  const auto sy = boxNumber(edits_[QStringLiteral("测站Y")]);
  const auto bx = boxNumber(edits_[QStringLiteral("后视X")]);
  const auto by = boxNumber(edits_[QStringLiteral("后视Y")]);
  const auto px = boxNumber(edits_[QStringLiteral("前视X")]);
  const auto py = boxNumber(edits_[QStringLiteral("前视Y")]);
  std::optional<TsetOut> s;
  if (sx && sy && bx && by && px && py) s = setOut({*sx, *sy}, {*bx, *by}, {*px, *py});
  if (!s) {
    say({"测站、后视或前视坐标不全，或测站与后视点相同"}, true);
    return;
  }
  TstakeRows rows = readStakeRows(dm_.ADO_Roadtl);
  TstakeRow r;
  r.X = *px;
  r.Y = *py;
  r.e = s->distance;
  r.H = rad2dmsC(s->angle, false);
  r.memo = "放样";
  rows.push_back(r);
  writeStakeRows(dm_.ADO_Roadtl, rows);
  changed();
}

void TroadForm::setOutRows(bool all) {
  const auto sx = boxNumber(edits_[QStringLiteral("测站X")]);
  const auto sy = boxNumber(edits_[QStringLiteral("测站Y")]);
  const auto bx = boxNumber(edits_[QStringLiteral("后视X")]);
  const auto by = boxNumber(edits_[QStringLiteral("后视Y")]);
  if (!sx || !sy || !bx || !by) {
    say({"测站或后视坐标不全"}, true);
    return;
  }
  TstakeRows rows = readStakeRows(dm_.ADO_Roadtl);
  std::size_t first = 0, last = rows.size();
  if (!all) {
    const int cur = dm_.ADO_Roadtl.recNo();
    if (cur < 0) return;
    first = static_cast<std::size_t>(cur);
    last = first + 1;
  }
  const TroadRun r = setOutStakes(rows, {*sx, *sy}, {*bx, *by}, first, last);
  say(r.runInfo, !r.ok);
  if (!r.ok) return;
  writeStakeRows(dm_.ADO_Roadtl, rows);
  changed();
}

namespace {

TroadDrawInput drawInput(const TroadDM& dm) {
  TroadDrawInput in;
  in.elm = readElmRows(dm.ado_elm);
  in.chn = readChnRows(dm.ADO_CHNdef);
  in.roadJD = readRoadJDRows(dm.ado_RoadJD);
  in.hwjd = readHwjdRows(dm.ADO_hwjd);
  in.stakes = readStakeRows(dm.ADO_Roadtl);
  in.CenterLineDefType = dm.CenterLineDefType;
  return in;
}

}  // namespace

void TroadForm::drawScreenMap() {
  if (!host()) return;
  if (!dm_.roadCanQuery()) {
    say({"线路没有元素，请先转换线路定义"}, true);
    return;
  }
  QStringList lines;
  for (const std::string& l : displayMapData(drawInput(dm_), drawParam())) lines << qs(l);
  auto* map =
      dynamic_cast<kvt::graphics::TveyermapFrm*>(host()->openItems(kvt::shell::kindMap, {}));
  if (!map) return;
  map->newData(lines, {}, &dm_.ado_elm, &dm_.ADO_CHNdef);
}

void TroadForm::cadDraw() {
  if (!host()) return;
  if (!dm_.roadCanQuery()) {
    say({"线路没有元素，请先转换线路定义"}, true);
    return;
  }
  const TDxfDrawing d = roadCadDrawing(drawInput(dm_), cadParam());
  std::string name;
  try {
    const QString dir = host()->tempPath().isEmpty() ? QDir::tempPath() : host()->tempPath();
    name = createTempFile(dir.toStdString(), "~", "dxf");
  } catch (const std::exception& e) {
    host()->showinfo(qs(e.what()), Qt::red, true);
    return;
  }
  host()->addTempFile(qs(name));
  std::string error;
  if (sink_->showDrawing(d, name, error))
    host()->showinfo(QStringLiteral("DXF文件：") + qs(name));
  else
    host()->showinfo(QStringLiteral("CAD绘图没有完成：") + qs(error), Qt::red, true);
}

void TroadForm::exportLandXml(const QString& file) {
  try {
    const TroadRun r = dm_.exportLandXml(file.toStdString(),
                                         QFileInfo(savingName).completeBaseName().toStdString());
    say(r.runInfo, !r.ok);
    if (r.ok && host()) host()->showinfo(QStringLiteral("LandXML文件：") + file);
  } catch (const std::exception& e) {
    if (host()) host()->showinfo(qs(e.what()), Qt::red, true);
  }
}

void TroadForm::importLandXml(const QString& file) {
  const TroadRun r = dm_.importLandXml(file.toStdString());
  say(r.runInfo, !r.ok);
  if (!r.ok) return;
  pages_->setCurrentIndex(2);
  changed();
}

void TroadForm::batchReport() {
  if (!host()) return;
  const std::pair<const char*, const char*> parts[] = {{"交点法定义表", kPageJd},
                                                       {"公路交点法定义表", kPageHwjd},
                                                       {"积木法定义表", kPageElm},
                                                       {"纵坡表", kPageProfile},
                                                       {"逐桩表", kPageCalc}};
  for (const auto& [box, page] : parts) {
    if (!checks_[QString::fromUtf8(box)]->isChecked()) continue;
    kvt::shell::TDBGrid* g = grid(QString::fromUtf8(page));
    g->setWindowTitle(QString::fromUtf8(box));  // the document's title
    if (toWord_->isChecked())
      host()->exportGridToWord(g);
    else
      host()->exportGridToExcel(g);
  }
}

kvt::shell::TCommandTable TroadForm::commands() {
  const QString menu = QStringLiteral("线路");
  auto canQuery = [this] { return dm_.roadCanQuery(); };
  return {
      {.id = QStringLiteral("proc.draw"), .handler = [this] { drawScreenMap(); }},
      {.id = QStringLiteral("proc.cadOut"), .handler = [this] { cadDraw(); }},
      {.id = QStringLiteral("road.recalc"),
       .caption = QStringLiteral("重新计算积木中线"),
       .hint = QStringLiteral("重新计算积木中线的转角、里程"),
       .menu = menu,
       .handler = [this] { recalcElementChain(); }},
      {.id = QStringLiteral("road.chnStack"),
       .caption = QStringLiteral("断链推算"),
       .menu = menu,
       .handler = [this] { chnStack(); }},
      {.id = QStringLiteral("road.calcCoor"),
       .caption = QStringLiteral("计算坐标"),
       .menu = menu,
       .enabledWhen = canQuery,
       .handler = [this] { calDetailPntCoor(); }},
      {.id = QStringLiteral("road.saveElem"),
       .caption = QStringLiteral("保存线路平面数据"),
       .menu = menu,
       .separatorBefore = true,
       .handler =
           [this] {
             if (!host()) return;
             const QString f = host()->getSaveFilename(
                 QStringLiteral("保存线路平面(元素法定义)数据"), QString(), QStringLiteral(".elm"));
             if (f.isEmpty()) return;
             try {
               dm_.saveElem(f.toStdString());
             } catch (const std::exception& e) {
               host()->showinfo(qs(e.what()), Qt::red, true);
             }
           }},
      {.id = QStringLiteral("road.saveSlope"),
       .caption = QStringLiteral("保存线路纵坡数据"),
       .menu = menu,
       .handler =
           [this] {
             if (!host()) return;
             const QString f = host()->getSaveFilename(QStringLiteral("保存线路纵坡数据"),
                                                       QString(), QStringLiteral(".i"));
             if (f.isEmpty()) return;
             try {
               dm_.saveSlope(f.toStdString());
             } catch (const std::exception& e) {
               host()->showinfo(qs(e.what()), Qt::red, true);
             }
           }},
      {.id = QStringLiteral("road.elem2Txt"),
       .caption = QStringLiteral("积木法定义→文本"),
       .menu = menu,
       .enabledWhen = canQuery,
       .handler =
           [this] {
             if (!host()) return;
             const std::vector<std::string> lines = dm_.elem2Txt();
             if (lines.empty()) return;
             const QString f = host()->getSaveFilename(QStringLiteral("积木法定义→文本"), QString(),
                                                       QStringLiteral(".txt"));
             if (f.isEmpty()) return;
             std::string text;
             for (const std::string& l : lines) text += l + "\n";
             try {
               writeFileReplacing(f.toStdString(), text);
             } catch (const std::exception& e) {
               host()->showinfo(qs(e.what()), Qt::red, true);
             }
           }},
      {.id = QStringLiteral("road.landxmlExport"),
       .caption = QStringLiteral("导出LandXML"),
       .hint = QStringLiteral("线路中线、断链和纵坡导出为LandXML 1.2"),
       .menu = menu,
       .separatorBefore = true,
       .enabledWhen = canQuery,
       .handler =
           [this] {
             if (!host()) return;
             const QString f = host()->getSaveFilename(QStringLiteral("导出LandXML"),
                                                       QFileInfo(savingName).completeBaseName(),
                                                       QStringLiteral(".xml"));
             if (!f.isEmpty()) exportLandXml(f);
           }},
      {.id = QStringLiteral("road.landxmlImport"),
       .caption = QStringLiteral("导入LandXML"),
       .hint = QStringLiteral("从LandXML 1.2文件导入线路"),
       .menu = menu,
       .handler =
           [this] {
             if (!host()) return;
             const QString f = host()->getOpenFilename(QStringLiteral("导入LandXML"), QString(),
                                                       QStringLiteral(".xml"));
             if (!f.isEmpty()) importLandXml(f);
           }},
  };
}

}  // namespace kvt::road
