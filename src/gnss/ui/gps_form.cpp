#include "gnss/ui/gps_form.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "foundations/angles.h"
#include "foundations/fields.h"
#include "foundations/numtext.h"
#include "foundations/text_file.h"
#include "foundations/utf8.h"
#include "gnss/gps_stats.h"
#include "gnss/gps_vector.h"
#include "gnss/ui/gps_chart_page.h"
#include "gnss/ui/gps_coord_pages.h"
#include "gnss/ui/gps_dialogs.h"
#include "gnss/ui/gps_form_bl.h"
#include "gnss/gps_bl_net.h"
#include "office/office_sink.h"
#include "graphics/cad_sink.h"
#include "graphics/ui/map_form.h"
#include "shell/clipboard_text.h"
#include "shell/module_kinds.h"
#include "shell/table_exchange.h"
#include "shell/ui/module_host.h"
#include "shell/ui/settings.h"
#include "shell/ui/table_grid.h"
#include "shell/ui/tool_form.h"
#include "storage/file_io.h"
#include "storage/rounding.h"

namespace kvt::gnss {

using kvt::shell::TDBGrid;

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }
std::string ss(const QString& s) { return s.toStdString(); }

const QString kSettingsGroup = QStringLiteral("GPS/options");

QStringList toQ(const std::vector<std::string>& lines) {
  QStringList l;
  for (const std::string& s : lines) l << qs(s);
  return l;
}

std::vector<std::string> toS(const QStringList& lines) {
  std::vector<std::string> l;
  for (const QString& s : lines) l.push_back(ss(s));
  return l;
}

QStringList editLines(const QPlainTextEdit* e) {
  QStringList l = e->toPlainText().split(QLatin1Char('\n'));
  while (!l.isEmpty() && l.last().trimmed().isEmpty()) l.removeLast();
  return l;
}

double number(const QLineEdit* e, double def) {
  double v = def;
  return tryTxtToFloat(ss(e->text().trimmed()), v) && std::isfinite(v) ? v : def;
}

QGroupBox* group(const QString& title, QLayout* layout) {
  auto* g = new QGroupBox(title);
  g->setLayout(layout);
  return g;
}

QPushButton* button(const QString& text, QWidget* owner, std::function<void()> act) {
  auto* b = new QPushButton(text);
  QObject::connect(b, &QPushButton::clicked, owner, std::move(act));
  return b;
}

QLineEdit* lineEdit(const QString& text, int width = 0) {
  auto* e = new QLineEdit(text);
  if (width > 0) e->setMaximumWidth(width);
  return e;
}

QHBoxLayout* row(std::initializer_list<QWidget*> widgets, bool stretch = true) {
  auto* l = new QHBoxLayout;
  for (QWidget* w : widgets) l->addWidget(w);
  if (stretch) l->addStretch(1);
  return l;
}

QLabel* label(const QString& text) {
  auto* l = new QLabel(text);
  l->setTextFormat(Qt::PlainText);
  return l;
}

QString nowText() {
  return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QColor colourOf(TrunColour c) {
  switch (c) {
    case TrunColour::red: return Qt::red;
    case TrunColour::green: return QColor(0, 128, 0);
    default: return Qt::black;
  }
}

// Reals of the grids with the decimals of their table's rounding specification; the parameter
// grid's name column offers the record's pick list.
class TgpsCellDelegate : public QStyledItemDelegate {
 public:
  TgpsCellDelegate(std::function<std::vector<std::string>(int row)> pick, QObject* parent)
      : QStyledItemDelegate(parent), pick_(std::move(pick)) {}

  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    const auto* model = qobject_cast<const kvt::shell::TTableModel*>(index.model());
    if (!model || !model->table()) return;
    const kvt::Table* t = model->table();
    const int f = model->fieldOfColumn(index.column());
    if (f < 0 || index.row() >= t->rowCount()) return;
    const std::string& name = t->field(f).name;
    if (const auto* d = std::get_if<double>(&t->cell(index.row(), f))) {
      // Reals without a rounding of their table show every significant digit, never in
      // scientific notation.
      option->text = qs(fmtNumTrim(*d));
      if (const auto dec = roundingDecimalsOf(gpsRoundingSpec(t->name()), name))
        option->text = qs(fmtNum(30, std::max(*dec, 0), *d));
    }
    const std::string text = valueToText(t->cell(index.row(), f));
    if ((sameText(name, "tor") || sameText(name, "v3") || sameText(name, "cx")) &&
        (text == "×" || text == "超限" || text.find('x') != std::string::npos ||
         text.find('X') != std::string::npos || text.find('S') != std::string::npos))
      option->backgroundBrush = QBrush(QColor(255, 120, 120));
  }

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override {
    const auto* model = qobject_cast<const kvt::shell::TTableModel*>(index.model());
    const int f = model ? model->fieldOfColumn(index.column()) : -1;
    if (pick_ && model && model->table() && f >= 0 &&
        sameText(model->table()->field(f).name, "pName")) {
      const std::vector<std::string> items = pick_(index.row());
      if (!items.empty()) {
        auto* c = new QComboBox(parent);
        c->setEditable(true);
        for (const std::string& s : items) c->addItem(qs(s));
        return c;
      }
    }
    return QStyledItemDelegate::createEditor(parent, option, index);
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    if (auto* c = qobject_cast<QComboBox*>(editor))
      c->setCurrentText(index.data(Qt::EditRole).toString());
    else
      QStyledItemDelegate::setEditorData(editor, index);
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override {
    if (auto* c = qobject_cast<QComboBox*>(editor))
      model->setData(index, c->currentText(), Qt::EditRole);
    else
      QStyledItemDelegate::setModelData(editor, model, index);
  }

 private:
  std::function<std::vector<std::string>(int row)> pick_;
};

const char* const kReportKinds[] = {"Pinnacle", "LGO", "TGO", "CosaGPS"};
const char* const kRobustSchemes[] = {"等价方差-协方差", "丹麦法", "Huber函数", "IGG方案"};

}  // namespace

// ---- construction ----

TGPSmainForm::TGPSmainForm(kvt::shell::TModuleHost* main, QWidget* parent)
    : TnetAdjustForm(main, parent),
      dm_(std::make_unique<TGPSDM>()),
      runs_(std::make_unique<TGPSRuns>(*dm_)),
      report_(std::make_unique<TgnssReport>()) {
  setWindowTitle(QString::fromUtf8(kGpsCaption));
  QString program;
  if (host()) program = qs(host()->options().cadProgram).trimmed();
  sink_ = std::make_unique<TDxfCadSink>(program.isEmpty() ? std::string(kDefaultCadProgram)
                                                          : ss(program));
  pages_ = new QTabWidget;
  // A page wider than a restored window scrolls instead of widening the window.
  auto scrolled = [](QWidget* page) {
    auto* area = new QScrollArea;
    area->setWidget(page);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    return area;
  };
  pages_->addTab(scrolled(buildKnownPage()), QStringLiteral("&k已知参数"));
  pages_->addTab(scrolled(buildVectorPage()), QStringLiteral("&v基线向量"));
  pages_->addTab(scrolled(buildCoordPage()), QStringLiteral("&c坐标"));
  pages_->addTab(scrolled(buildChartPage()), QStringLiteral("&m图表"));
  hint_ = label(QString());
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(2, 2, 2, 2);
  lay->addWidget(pages_, 1);
  lay->addWidget(hint_);
  // Set up in this order: data module (above), settings, tables (the data module's), then the
  // project given to initialForm.
  // The grids of the embedded pages show their reals as the window's grids do.
  for (QWidget* page : {static_cast<QWidget*>(coordPages_), static_cast<QWidget*>(chartPage_)})
    for (TDBGrid* g : page->findChildren<TDBGrid*>()) {
      g->setItemDelegate(new TgpsCellDelegate({}, g));
      grids_.push_back(g);
    }
  controlsFromSettings(TGPSsettings{});
  loadSettings();
  showCoordSys();
}

TGPSmainForm::~TGPSmainForm() = default;

int TGPSmainForm::moduleKind() const { return kvt::shell::kindGPS; }

TDBGrid* TGPSmainForm::makeGrid(kvt::Table* t) {
  auto* g = new TDBGrid;
  g->setTable(t);
  grids_.push_back(g);
  TGPSDM* dm = dm_.get();
  std::function<std::vector<std::string>(int)> pick;
  if (t == &dm_->ADO_knwnpnt)
    pick = [dm](int row) {
      if (row < 0 || row >= dm->ADO_knwnpnt.rowCount()) return std::vector<std::string>{};
      return paramPickList(dm->ADO_knwnpnt.cellText(row, dm->ADO_knwnpnt.fieldIndex("descr")),
                           TGPSDM::allPnts(dm->ADO_vct));
    };
  g->setItemDelegate(new TgpsCellDelegate(pick, g));
  g->horizontalHeader()->setDefaultSectionSize(80);
  g->horizontalHeader()->setSectionsClickable(true);
  connect(g->horizontalHeader(), &QHeaderView::sectionClicked, this, [g](int col) {
    kvt::Table* table = g->table();
    const int f = table ? g->tableModel()->fieldOfColumn(col) : -1;
    if (f >= 0) kvt::shell::sortByTitle(*table, f);
  });
  connect(g, &QAbstractItemView::clicked, this,
          [this, g](const QModelIndex& index) { showCellHint(g, index); });
  connect(g->model(), &QAbstractItemModel::dataChanged, this, [this] { changed(); });
  connect(g->model(), &QAbstractItemModel::rowsInserted, this, [this] { changed(); });
  connect(g->model(), &QAbstractItemModel::rowsRemoved, this, [this] { changed(); });
  return g;
}

TDBGrid* TGPSmainForm::makeStatsGrid(kvt::Table* t) {
  auto* g = new TDBGrid;
  g->setTable(t);
  g->setEditTriggers(QAbstractItemView::NoEditTriggers);
  g->setToolTip(QStringLiteral("观测值统计检验：多余观测分量r、w检验、τ检验、MDB、外部可靠性"));
  g->horizontalHeader()->setDefaultSectionSize(80);
  grids_.push_back(g);
  return g;
}

QWidget* TGPSmainForm::buildKnownPage() {
  auto* left = new QWidget;
  auto* l = new QVBoxLayout(left);
  grade_ = new QComboBox;
  for (const std::string& s : railGNSSgradeTexts()) grade_->addItem(qs(s));
  grade_->setCurrentIndex(-1);
  connect(grade_, &QComboBox::activated, this, [this](int i) { chooseGrade(i); });
  auto* gl = new QVBoxLayout;
  gl->addWidget(grade_);
  l->addWidget(group(QStringLiteral("执行技术标准名称和控制网等级"), gl));
  paramGrid_ = makeGrid(&dm_->ADO_knwnpnt);
  // A new name of a parameter record sets its values (grade, ellipsoid).
  connect(paramGrid_->model(), &QAbstractItemModel::dataChanged, this,
          [this](const QModelIndex& tl, const QModelIndex& br) {
            if (loading_) return;
            kvt::Table& t = dm_->ADO_knwnpnt;
            const int f = t.fieldIndex("pName");
            const int col = paramGrid_->tableModel()->columnOfField(f);
            if (col < tl.column() || col > br.column()) return;
            for (int r = tl.row(); r <= br.row() && r < t.rowCount(); ++r) {
              const std::string d = trim(t.cellText(r, t.fieldIndex("descr")));
              if (d != kParamPrecision && d != kParamEllipse) continue;
              loading_ = true;
              dm_->setParamName(t.storedIndex(r), t.cellText(r, f));
              loading_ = false;
            }
            showCoordSys();
          });
  l->addWidget(paramGrid_, 1);
  auto* fromFile = button(QStringLiteral("文件导入坐标 "), this, [this] {
    for (const QString& f : chooseFiles(QStringLiteral("导入已知点坐标"))) {
      try {
        importKnownText(toQ(readTextLines(ss(f))));
      } catch (const std::exception& e) {
        report(QStringList{qs(e.what())}, true);
      }
    }
  });
  auto* fromClip = button(QStringLiteral("剪贴板导入坐标 "), this, [this] {
    importKnownText(toQ(kvt::shell::clipboardLines(ss(QApplication::clipboard()->text()))));
  });
  fromFile->setToolTip(QStringLiteral("格式:点名，X，Y[，Z]"));
  fromClip->setToolTip(QStringLiteral("格式:点名，X，Y[，Z]"));
  auto* exportKnownB = button(QStringLiteral("导出"), this, [this] { exportKnown(); });
  auto* exportPrj = button(QStringLiteral("导出项目"), this, [this] { exportProjectText(); });
  auto* importPrj = button(QStringLiteral("导入项目"), this, [this] {
    for (const QString& f : chooseFiles(QStringLiteral("导入项目"))) {
      try {
        importProjectText(toQ(readTextLines(ss(f))));
      } catch (const std::exception& e) {
        report(QStringList{qs(e.what())}, true);
      }
    }
  });
  l->addLayout(row({fromFile, fromClip, exportKnownB, exportPrj, importPrj}));
  coordSys_ = label(QString());
  l->addWidget(coordSys_);

  auto* panel = new QScrollArea;
  QWidget* inner = buildSettingsPanel();
  panel->setWidget(inner);
  panel->setWidgetResizable(true);
  panel->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  const int width = inner->minimumSizeHint().width() +
                    panel->verticalScrollBar()->sizeHint().width() + 2 * panel->frameWidth() + 2;
  panel->setMinimumWidth(std::max(260, width));
  auto* split = new QSplitter(Qt::Horizontal);
  split->addWidget(left);
  split->addWidget(panel);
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
  auto* methods = new QButtonGroup(w);
  methods->addButton(threeD_, 0);
  methods->addButton(twoD_, 1);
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
  rl->addRow(robustOn_, button(QStringLiteral("平差"), this, [this] { robustAdjust(); }));
  rl->addRow(label(QString()), button(QStringLiteral("BL平差"), this, [this] { blAdjust(); }));
  rl->addRow(label(QStringLiteral("粗差阀值")), blunderTimes_);
  rl->addRow(label(QStringLiteral("坐标收敛阀值(mm)")), converge_);
  rl->addRow(label(QStringLiteral("方案")), scheme_);
  box->addWidget(group(QStringLiteral("稳健估计"), rl));
  box->addWidget(buildDrawingPanel());
  for (QCheckBox* c : {toGauss_, scaleRot_, hModel_, direct2D_, chiTest_, robustOn_})
    connect(c, &QCheckBox::toggled, this, [this] { changed(); });
  lay->addWidget(group(QStringLiteral("设置"), box));
  lay->addStretch(1);
  return w;
}

QWidget* TGPSmainForm::buildVectorPage() {
  vctPages_ = new QTabWidget;
  vctPages_->addTab(buildExtractPage(), QStringLiteral("拉取向量"));
  vctPages_->addTab(buildAntennaPage(), QStringLiteral("天线高度"));
  vctPages_->addTab(buildVct3dPage(), QStringLiteral("&3维向量"));
  vctPages_->addTab(buildRepeatPage(), QStringLiteral("&R重复边"));
  vctPages_->addTab(buildClosurePage(), QStringLiteral("&U闭合差"));
  vctPages_->addTab(buildVct2dPage(), QStringLiteral("&2维基线"));
  return vctPages_;
}

QWidget* TGPSmainForm::buildExtractPage() {
  auto* w = new QWidget;
  auto* lay = new QVBoxLayout(w);
  reportKind_ = new QComboBox;
  for (const char* k : kReportKinds) reportKind_->addItem(QString::fromUtf8(k));
  covUnit_ = new QComboBox;
  covUnit_->addItems({QStringLiteral("m*m"), QStringLiteral("cm*cm")});
  covUnit_->setCurrentIndex(1);
  lgoSession_ = new QCheckBox(QStringLiteral("时段号自动按文件添加"));
  perFile_ = new QCheckBox(QStringLiteral("按单个文件保存"));
  updateTable_ = new QCheckBox(QStringLiteral("更新到表格"));
  lay->addLayout(
      row({label(QStringLiteral("基线报告")), reportKind_, label(QStringLiteral("协方差单位")),
           covUnit_, lgoSession_, perFile_, updateTable_}));
  // The settings of each report kind, shown for the kind chosen.
  auto* kinds = new QStackedWidget;
  pinFixed_ = new QCheckBox(QStringLiteral("固定解(Fixed)"));
  pinRatio_ = new QCheckBox(QStringLiteral("Ratio >90%"));
  pinSd_ = new QCheckBox(QStringLiteral("基线标准差"));
  pinRdop_ = new QCheckBox(QStringLiteral("RDOP <0.4"));
  for (QCheckBox* c : {pinFixed_, pinRatio_, pinSd_, pinRdop_}) c->setChecked(true);
  pinA_ = lineEdit(QStringLiteral("3"), 50);
  pinB_ = lineEdit(QStringLiteral("1"), 50);
  auto* pin = new QWidget;
  pin->setLayout(row({pinFixed_, pinRatio_, pinSd_, pinRdop_, label(QStringLiteral("a(mm)=")),
                      pinA_, label(QStringLiteral("b(ppm)=")), pinB_}));
  auto* lgo = new QWidget;
  lgo->setLayout(row({lgoSession_}));
  tgoMark_ = lineEdit(QStringLiteral("[GPS]"), 90);
  tgoSession_ = new QCheckBox(QStringLiteral("区分时段"));
  tgoMinutes_ = new QSpinBox;
  tgoMinutes_->setRange(0, 1440);
  tgoMinutes_->setValue(10);
  auto* tgo = new QWidget;
  tgo->setLayout(row({label(QStringLiteral("向量标记行")), tgoMark_, tgoSession_,
                      label(QStringLiteral("同步时间(分钟)")), tgoMinutes_}));
  cosaSession_ = new QCheckBox(QStringLiteral("自动添加时段号(s1,s2...)"));
  cosaSession_->setChecked(true);
  cosaIndependent_ = new QCheckBox(QStringLiteral("仅独立基线向量"));
  auto* cosa = new QWidget;
  cosa->setLayout(row({cosaSession_, cosaIndependent_}));
  for (QWidget* k : {pin, lgo, tgo, cosa}) {
    k->layout()->setContentsMargins(0, 0, 0, 0);
    kinds->addWidget(k);
  }
  connect(reportKind_, &QComboBox::currentIndexChanged, kinds, &QStackedWidget::setCurrentIndex);
  kinds->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  lay->addWidget(kinds);
  savePath_ = lineEdit(QStringLiteral("单击这里选择路径"));
  savePath_->setReadOnly(true);
  auto* choosePath = button(QStringLiteral("..."), this, [this] {
    const QString d = QFileDialog::getExistingDirectory(this, QStringLiteral("保存基线文件"));
    if (!d.isEmpty()) savePath_->setText(d);
  });
  lay->addLayout(
      row({label(QStringLiteral("基线文件保存路径(单击选择)：")), savePath_, choosePath}, false));
  reportFiles_ = new QPlainTextEdit;
  reportFiles_->setPlaceholderText(QStringLiteral("基线报告文件，每行一个"));
  auto* chooseReports = button(QStringLiteral("选择文件"), this, [this] {
    const QStringList files = chooseFiles(QStringLiteral("选择基线报告文件"));
    for (const QString& f : files) reportFiles_->appendPlainText(f);
    if (!files.isEmpty()) reportPath_ = QFileInfo(files.first()).absolutePath();
  });
  auto* extract = button(QStringLiteral("提取"), this, [this] { extractVectors(); });
  extractResult_ = new QPlainTextEdit;
  extractResult_->setLineWrapMode(QPlainTextEdit::NoWrap);
  auto* split = new QSplitter(Qt::Vertical);
  split->addWidget(reportFiles_);
  auto* res = new QWidget;
  auto* rl = new QVBoxLayout(res);
  rl->setContentsMargins(0, 0, 0, 0);
  rl->addWidget(label(QStringLiteral("提取结果")));
  rl->addWidget(extractResult_, 1);
  split->addWidget(res);
  split->setStretchFactor(1, 2);
  lay->addLayout(row({chooseReports, extract}));
  lay->addWidget(split, 1);
  store3D_ = new QRadioButton(QStringLiteral("3维"));
  store2D_ = new QRadioButton(QStringLiteral("2维"));
  auto* storeBLH = new QRadioButton(QStringLiteral("BLH"));
  store3D_->setChecked(true);
  auto* sg = new QButtonGroup(w);
  sg->addButton(store3D_);
  sg->addButton(store2D_);
  sg->addButton(storeBLH);
  storeOverwrite_ = new QCheckBox(QStringLiteral("覆盖"));
  lay->addLayout(row({label(QStringLiteral("将提取到的基线结果：")), store3D_, store2D_, storeBLH,
                      storeOverwrite_,
                      button(QStringLiteral("更新到表"), this, [this] { storeExtracted(true); }),
                      button(QStringLiteral("导入到表"), this, [this] { storeExtracted(false); }),
                      button(QStringLiteral("全选+拷贝"), this,
                             [this] {
                               extractResult_->selectAll();
                               extractResult_->copy();
                             }),
                      button(QStringLiteral("清空"), this, [this] { extractResult_->clear(); }),
                      button(QStringLiteral("保存&W"), this, [this] { saveContentAs(); })}));
  keyUpdate3D_ = new QCheckBox(QStringLiteral("更新基线到3维基线表"));
  keyRepeat_ = new QCheckBox(QStringLiteral("检查重复基线边"));
  keyLoops_ = new QCheckBox(QStringLiteral("检查闭合环闭合差"));
  keyAdjust_ = new QCheckBox(QStringLiteral("平差"));
  for (QCheckBox* c : {keyUpdate3D_, keyRepeat_, keyLoops_, keyAdjust_}) c->setChecked(true);
  lay->addLayout(row({button(QStringLiteral("一键更新"), this, [this] { oneKeyUpdate(); }),
                      keyUpdate3D_, keyRepeat_, keyLoops_, keyAdjust_}));
  return w;
}

QWidget* TGPSmainForm::buildAntennaPage() {
  auto* w = new QWidget;
  auto* lay = new QVBoxLayout(w);
  antHeights_ = new QPlainTextEdit(toQ(antHeightTemplate()).join(QLatin1Char('\n')));
  antLib_ = new QPlainTextEdit(toQ(antLibTemplate()).join(QLatin1Char('\n')));
  auto* split = new QSplitter(Qt::Horizontal);
  split->addWidget(antHeights_);
  split->addWidget(antLib_);
  lay->addWidget(split, 1);
  lay->addLayout(row({button(QStringLiteral("计入天线高度"), this, [this] { correctAntenna(); })}));
  return w;
}

QWidget* TGPSmainForm::buildVct3dPage() {
  auto* w = new QWidget;
  auto* lay = new QVBoxLayout(w);
  const char* const filterTitles[] = {"过滤，选择起点", "过滤，选择终点", "过滤，选择时段"};
  auto* fl = new QHBoxLayout;
  for (int i = 0; i < 3; ++i) {
    filters_[i] = new QComboBox;
    filters_[i]->setMinimumWidth(100);
    filters_[i]->setToolTip(QString::fromUtf8(filterTitles[i]));
    connect(filters_[i], &QComboBox::activated, this,
            [this, i](int k) { filterVct(i, filters_[i]->itemText(k)); });
    fl->addWidget(label(QString::fromUtf8(filterTitles[i])));
    fl->addWidget(filters_[i]);
    refillFilter(i);
  }
  fl->addWidget(button(QStringLiteral("全部"), this, [this] { clearVctFilter(); }));
  fl->addStretch(1);
  lay->addLayout(fl);
  vctGrid_ = makeGrid(&dm_->ADO_vct);
  vctGrid_->setToolTip(
      QStringLiteral("文本格式：起点,终点,DX(m),DY,DZ,Dxx(cm×cm),Dyy,Dzz,Dxy,Dxz,Dyz,时段"));

  auto* side = new QWidget;
  auto* sl = new QVBoxLayout(side);
  overwrite_ = new QCheckBox(QStringLiteral("覆盖"));
  sl->addLayout(
      row({button(QStringLiteral("从文件添加"), this,
                  [this] { addVectorFiles(chooseFiles(QStringLiteral("添加基线文件"))); }),
           button(QStringLiteral("从剪贴板添加"), this, [this] { addVectorsFromClipboard(); }),
           overwrite_, button(QStringLiteral("添加序号"), this, [this] { numberVectors(); })}));
  sl->addLayout(
      row({button(QStringLiteral("从提取添加"), this, [this] { storeExtracted(false); })}));
  libFile_ = lineEdit(QString());
  libFile_->setPlaceholderText(QStringLiteral("基线向量库文件"));
  libFile_->setToolTip(QStringLiteral("基线向量库文件"));
  fromLib_ = new QRadioButton(QStringLiteral("从库"));
  auto* toLib = new QRadioButton(QStringLiteral("到库"));
  fromLib_->setChecked(true);
  auto* lg = new QButtonGroup(side);
  lg->addButton(fromLib_);
  lg->addButton(toLib);
  auto* syl = new QVBoxLayout;
  syl->addLayout(row({libFile_, button(QStringLiteral("..."), this,
                                       [this] {
                                         const QStringList f =
                                             chooseFiles(QStringLiteral("基线向量库文件"));
                                         if (!f.isEmpty()) libFile_->setText(f.first());
                                       })},
                     false));
  syl->addLayout(
      row({fromLib_, toLib, button(QStringLiteral("更新"), this, [this] { syncLibrary(); })}));
  sl->addWidget(group(QStringLiteral("同步数据"), syl));
  exportFormat_ = new QComboBox;
  exportFormat_->addItems(
      {QStringLiteral("KVT格式"), QStringLiteral("科傻格式"), QStringLiteral("EYGPS格式")});
  exportToFile_ = new QCheckBox(QStringLiteral("到文件"));
  auto* exl = new QVBoxLayout;
  exl->addLayout(row({exportFormat_, exportToFile_,
                      button(QStringLiteral("导出"), this, [this] { exportVectors(); })}));
  sl->addWidget(group(QStringLiteral("导出基线数据"), exl));
  sepName_ = lineEdit(QString(), 90);
  sepInclude_ = new QRadioButton(QStringLiteral("含"));
  auto* sepExclude = new QRadioButton(QStringLiteral("不含"));
  sepInclude_->setChecked(true);
  auto* seg = new QButtonGroup(side);
  seg->addButton(sepInclude_);
  seg->addButton(sepExclude);
  sepPartial_ = new QCheckBox(QStringLiteral("类似"));
  sepShorter_ = new QRadioButton(QStringLiteral("短于"));
  auto* sepLonger = new QRadioButton(QStringLiteral("长于"));
  sepLonger->setChecked(true);
  auto* lgg = new QButtonGroup(side);
  lgg->addButton(sepShorter_);
  lgg->addButton(sepLonger);
  sepLength_ = lineEdit(QString(), 90);
  auto* spl = new QVBoxLayout;
  spl->addLayout(
      row({label(QStringLiteral("点名：")), sepName_, sepInclude_, sepExclude, sepPartial_,
           button(QStringLiteral("删除基线"), this, [this] { separateByName(); })}));
  spl->addLayout(row({label(QStringLiteral("长度")), sepShorter_, sepLonger, sepLength_,
                      label(QStringLiteral("m")),
                      button(QStringLiteral("删除基线"), this, [this] { separateByLength(); })}));
  sl->addWidget(group(QStringLiteral("基线分离"), spl));
  oldName_ = lineEdit(QString(), 90);
  oldName_->setPlaceholderText(QStringLiteral("旧点名"));
  newName_ = lineEdit(QString(), 90);
  newName_->setPlaceholderText(QStringLiteral("新点名"));
  namePartial_ = new QCheckBox(QStringLiteral("类似"));
  useNameFile_ = new QCheckBox(QStringLiteral("点名对照文件"));
  nameFile_ = lineEdit(QString());
  nameFile_->setToolTip(QStringLiteral("文件格式：新点名，旧点名"));
  auto* rnl = new QVBoxLayout;
  rnl->addLayout(row({label(QStringLiteral("旧点名")), oldName_, newName_, namePartial_}));
  rnl->addLayout(row({useNameFile_, nameFile_,
                      button(QStringLiteral("点名对照文件名"), this,
                             [this] {
                               const QStringList f = chooseFiles(QStringLiteral("点名对照文件名"));
                               if (!f.isEmpty()) nameFile_->setText(f.first());
                             })},
                     false));
  rnl->addLayout(row({button(QStringLiteral("修改为新点名"), this, [this] { renamePoints(); })}));
  sl->addWidget(group(QStringLiteral("修改点名"), rnl));
  oldSessn_ = lineEdit(QString(), 90);
  newSessn_ = lineEdit(QString(), 90);
  sessnPartial_ = new QCheckBox(QStringLiteral("类似"));
  auto* ssl = new QVBoxLayout;
  ssl->addLayout(row({oldSessn_, newSessn_, sessnPartial_}));
  ssl->addLayout(row({button(QStringLiteral("改为新时段名"), this, [this] { renameSessions(); })}));
  sl->addWidget(group(QStringLiteral("修改时段"), ssl));
  blunderCheck_ = new QCheckBox(QStringLiteral("无约束平差按"));
  blunderCheck_->setToolTip(QStringLiteral("选中则在无约束平差后自动检查改正数粗差"));
  maxBlunder_ = lineEdit(QStringLiteral("3"), 50);
  auto* bl = new QVBoxLayout;
  bl->addLayout(row({blunderCheck_, maxBlunder_, label(QStringLiteral("倍中误差")),
                     button(QStringLiteral("检查粗差"), this, [this] { checkBlunder(); })}));
  bl->addLayout(row({button(QStringLiteral("约束平差比较无约束平差同名基线"), this,
                            [this] { compareWithFree(); })}));
  sl->addWidget(group(QStringLiteral("粗差"), bl));
  sl->addStretch(1);
  auto* sideScroll = new QScrollArea;
  sideScroll->setWidget(side);
  sideScroll->setWidgetResizable(true);
  sideScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  sideScroll->setMinimumWidth(side->minimumSizeHint().width() +
                              sideScroll->verticalScrollBar()->sizeHint().width() + 4);
  // Below the baselines: the statistics of their components after a 3D run.
  obsStats3dGrid_ = makeStatsGrid(&obsStats3d_);
  auto* grids = new QSplitter(Qt::Vertical);
  grids->addWidget(vctGrid_);
  grids->addWidget(obsStats3dGrid_);
  grids->setStretchFactor(0, 3);
  grids->setStretchFactor(1, 1);
  auto* split = new QSplitter(Qt::Horizontal);
  split->addWidget(grids);
  split->addWidget(sideScroll);
  split->setStretchFactor(0, 1);
  split->setChildrenCollapsible(false);
  lay->addWidget(split, 1);
  return w;
}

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
  lay->addLayout(row({button(QStringLiteral("检查"), this, [this] { chkPairs(); }), researchRpt_,
                      showBranch_, showSessions_, showOver_, diagnose_, rptDetailOn_}));
  rptLineGrid_ = makeGrid(&dm_->ADO_rptLine);
  rptDetailGrid_ = makeGrid(&dm_->ADO_rptDetail);
  connect(rptLineGrid_, &QAbstractItemView::clicked, this,
          [this](const QModelIndex& i) { showRepeatDetailRow(i.row()); });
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
  auto* rptXls = button(QStringLiteral("Excel"), this, [this] { exportDetails(false, true); });
  auto* rptDoc = button(QStringLiteral("Word"), this, [this] { exportDetails(false, false); });
  rptXls->setToolTip(QStringLiteral("全部重复边详细数据输出到Excel"));
  rptDoc->setToolTip(QStringLiteral("全部重复边详细数据输出到Word"));
  lay->addLayout(row({rptXls, rptDoc}));
  lay->addLayout(row({rptStats_, button(QStringLiteral("复制结果"), this, [this] {
                        QApplication::clipboard()->setText(QStringLiteral("重复边") +
                                                           rptStats_->text());
                      })}));
  return w;
}

QWidget* TGPSmainForm::buildClosurePage() {
  auto* w = new QWidget;
  auto* lay = new QVBoxLayout(w);
  chkSync_ = new QCheckBox(QStringLiteral("同步环"));
  chkAsync_ = new QCheckBox(QStringLiteral("异步环"));
  chkSync_->setChecked(true);
  chkAsync_->setChecked(true);
  loopCount_ = new QSpinBox;
  loopCount_->setRange(3, 6);
  loopCount_->setValue(3);
  syncK_ = lineEdit(QStringLiteral("5"), 50);
  asyncK_ = lineEdit(QStringLiteral("2"), 50);
  researchLoops_ = new QCheckBox(QStringLiteral("重新搜索环线"));
  researchLoops_->setChecked(true);
  loopSort_ = new QComboBox;
  loopSort_->addItems(
      {QStringLiteral("Wx"), QStringLiteral("Wy"), QStringLiteral("Wz"), QStringLiteral("Ws")});
  loopSort_->setCurrentIndex(3);
  loopDesc_ = new QCheckBox(QStringLiteral("降序"));
  loopDetailOn_ = new QCheckBox(QStringLiteral("显示详细计算"));
  loopDetailOn_->setChecked(true);
  clearStats_ = new QCheckBox(QStringLiteral("清除上次统计结果"));
  clearStats_->setChecked(true);
  lay->addLayout(row({button(QStringLiteral("检查"), this, [this] { chkLoopClosure(); }), chkSync_,
                      chkAsync_, label(QStringLiteral("闭合环边数")), loopCount_, researchLoops_}));
  lay->addLayout(row({label(QStringLiteral("同步环限差：Δ=(√N)×σ÷K,K=")), syncK_,
                      label(QStringLiteral("异步环限差：Δ=(√N)×σ×K,K=")), asyncK_}));
  auto* qualified = new QComboBox;
  qualified->addItems({QStringLiteral("合格项"), QStringLiteral("不合格项")});
  auto* loopXls = button(QStringLiteral("Excel"), this, [this] { exportDetails(true, true); });
  auto* loopDoc = button(QStringLiteral("Word"), this, [this] { exportDetails(true, false); });
  loopXls->setToolTip(QStringLiteral("全部闭合环详细数据输出到Excel"));
  loopDoc->setToolTip(QStringLiteral("全部闭合环详细数据输出到Word"));
  showOk_ = new QCheckBox(QStringLiteral("显示合限"));
  lay->addLayout(row(
      {label(QStringLiteral("排序")), loopSort_, loopDesc_, loopDetailOn_, showOk_, clearStats_}));
  lay->addLayout(row({label(QStringLiteral("结果中的")), qualified,
                      button(QStringLiteral("删除"), this,
                             [this, qualified] { deleteClosures(qualified->currentIndex() == 0); }),
                      loopXls, loopDoc}));
  closureGrid_ = makeGrid(&dm_->ADO_closure);
  cloDetailGrid_ = makeGrid(&dm_->ADO_cloDetail);
  closstaticGrid_ = makeGrid(&dm_->ADO_closstatic);
  connect(closureGrid_, &QAbstractItemView::clicked, this,
          [this](const QModelIndex& i) { showLoopDetailRow(i.row()); });
  connect(loopCount_, &QSpinBox::valueChanged, this, [this] {
    showCheckColumns();
    changed();
  });
  sideVector_ = label(QString());
  auto* split = new QSplitter(Qt::Vertical);
  split->addWidget(closureGrid_);
  split->addWidget(cloDetailGrid_);
  split->addWidget(closstaticGrid_);
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 2);
  split->setStretchFactor(2, 1);
  split->setSizes({280, 160, 130});
  lay->addWidget(split, 1);
  lay->addWidget(sideVector_);
  return w;
}

QWidget* TGPSmainForm::buildVct2dPage() {
  auto* w = new QWidget;
  auto* lay = new QVBoxLayout(w);
  vct2dGrid_ = makeGrid(&dm_->ado_vct2d);
  // Below: the baselines reduced to latitude and longitude ("BLH"), the input of "BL平差".
  auto* blh = new QWidget;
  auto* bl = new QVBoxLayout(blh);
  bl->setContentsMargins(0, 0, 0, 0);
  bl->addWidget(label(QStringLiteral("经纬度基线(BL平差)")));
  bl->addWidget(makeGrid(&dm_->ADO_BLHvct), 1);
  obsStats2dGrid_ = makeStatsGrid(&obsStats2d_);
  auto* split = new QSplitter(Qt::Vertical);
  split->addWidget(vct2dGrid_);
  split->addWidget(obsStats2dGrid_);
  split->addWidget(blh);
  split->setStretchFactor(0, 2);
  split->setStretchFactor(1, 1);
  split->setStretchFactor(2, 1);
  lay->addWidget(split, 1);
  lay->addLayout(row({button(QStringLiteral("删除"), this, [this] { deleteVct2dCurrent(); }),
                      button(QStringLiteral("保存"), this, [this] { saveVct2dReport(); })}));
  return w;
}

TgpsPageHooks TGPSmainForm::pageHooks() {
  TgpsPageHooks h;
  h.info = [this](const QString& t) { report(t.split(QLatin1Char('\n'))); };
  h.error = [this](const QString& t) { report(t.split(QLatin1Char('\n')), true); };
  h.openChart = [this](const kvt::shell::ChartRequest& r) {
    if (host()) kvt::shell::Ttoolform::openChart(host(), r);
  };
  h.threeD = [this] { return threeD_->isChecked(); };
  h.report = [this] { return report_.get(); };
  return h;
}

QWidget* TGPSmainForm::buildCoordPage() {
  coordPages_ = new TGPScoordPages(*dm_, *runs_, pageHooks());
  return coordPages_;
}

QWidget* TGPSmainForm::buildChartPage() {
  chartPage_ =
      new TGPSchartPage(*dm_, *runs_, *report_, pageHooks(),
                        host() ? &host()->officeSession() : nullptr, [this] { return savingName; });
  return chartPage_;
}

QWidget* TGPSmainForm::buildDrawingPanel() {
  auto* box = new QVBoxLayout;
  coordData_ = new QComboBox;
  coordData_->addItems(
      {QStringLiteral("大地坐标"), QStringLiteral("高斯坐标"), QStringLiteral("独立坐标")});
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
  box->addWidget(button(QStringLiteral("显示图形"), this, [this] { drawScreenMap(); }));
  cadNameCorner_ = new QComboBox;
  cadNameCorner_->addItems({QStringLiteral("右上"), QStringLiteral("右下")});
  cadNames_ = new QCheckBox(QStringLiteral("点名,字高:"));
  cadNameSize_ = lineEdit(QStringLiteral("50"), 70);
  cadPoints_ = new QCheckBox(QStringLiteral("点与线,点尺寸:"));
  cadPointSize_ = lineEdit(QStringLiteral("8"), 70);
  cadNewLayer_ = new QCheckBox(QStringLiteral("新建层,层名:"));
  cadLayer_ = lineEdit(QString::fromUtf8(kGpsCadLayer), 110);
  for (QCheckBox* c : {cadNames_, cadPoints_, cadNewLayer_}) c->setChecked(true);
  cadLineType_ = new QComboBox;
  cadLineType_->addItems({QStringLiteral("实线"), QStringLiteral("虚线"), QStringLiteral("点线"),
                          QStringLiteral("点划线"), QStringLiteral("双点划线")});
  cadColour_ = new QComboBox;
  cadColour_->addItems({QStringLiteral("红"), QStringLiteral("黄"), QStringLiteral("绿"),
                        QStringLiteral("青"), QStringLiteral("蓝"), QStringLiteral("品红"),
                        QStringLiteral("黑")});
  cadColour_->setCurrentIndex(6);
  box->addLayout(row({label(QStringLiteral("点名标注位置")), cadNameCorner_}));
  box->addLayout(row({cadNames_, cadNameSize_}));
  box->addLayout(row({cadPoints_, cadPointSize_}));
  box->addLayout(row({cadNewLayer_, cadLayer_}));
  box->addLayout(row({cadLineType_, cadColour_}));
  box->addWidget(button(QStringLiteral("输出图形到AutoCAD"), this, [this] {
    QString target;
    if (chooseCadTarget(target)) drawOutCadMap(target);
  }));
  return group(QStringLiteral("图形"), box);
}

// ---- settings ----

TGPSsettings TGPSmainForm::settingsFromControls() const {
  TGPSsettings s;
  s.netmethod = twoD_->isChecked() ? 1 : 0;
  s.toGausCoordinate = toGauss_->isChecked();
  s.figureScaleResolutionParam = scaleRot_->isChecked();
  s.useHMode = hModel_->isChecked();
  s.ellipselongRadius = ellByLat_->isChecked() ? 0 : 1;
  s.steadyAdjust = robustOn_->isChecked();
  s.blunderTime = number(blunderTimes_, 1.9);
  s.convergentValue = number(converge_, 0.1);
  s.blunderMethod = std::max(0, scheme_->currentIndex());
  s.blunderCheck = blunderCheck_->isChecked();
  s.maxBlunder = number(maxBlunder_, 3.0);
  s.fixedError = number(fixedError_, 5.0);
  s.scaleError = number(scaleError_, 1.0);
  s.vectorSavePath = ss(savePath_->text());
  s.vectorReportPath = ss(reportPath_);
  s.researchRptLines = researchRpt_->isChecked();
  s.chkVctorBranch = showBranch_->isChecked();
  s.chksynchro = chkSync_->isChecked();
  s.chkasynchro = chkAsync_->isChecked();
  s.LoopCount = loopCount_->value();
  s.synchroLoopErrtime = number(syncK_, 5.0);
  s.asynchroLoopErrtime = number(asyncK_, 2.0);
  s.reseaerchLoops = researchLoops_->isChecked();
  if (coordPages_) {
    s.centerlongtitude = ss(coordPages_->zoneMeridianText());
    s.projectHeight = ss(coordPages_->zoneHeightText());
    s.relaticeErrCompMethod = coordPages_->compareMethod();
    s.GPSHeithMethod = coordPages_->heightModel();
  }
  // The projection state is the project's (the ellipsoid choice included).
  const int method = dm_->EllipseAMethod;
  dm_->EllipseAMethod = s.ellipselongRadius;
  s.takeProjection(*dm_);
  dm_->EllipseAMethod = method;
  return s;
}

void TGPSmainForm::controlsFromSettings(const TGPSsettings& s) {
  const bool was = loading_;
  loading_ = true;
  (s.netmethod == 1 ? twoD_ : threeD_)->setChecked(true);
  toGauss_->setChecked(s.toGausCoordinate);
  scaleRot_->setChecked(s.figureScaleResolutionParam);
  hModel_->setChecked(s.useHMode);
  (s.ellipselongRadius == 0 ? ellByLat_ : ellByHeight_)->setChecked(true);
  robustOn_->setChecked(s.steadyAdjust);
  blunderTimes_->setText(qs(fmtNumTrim(s.blunderTime)));
  converge_->setText(qs(fmtNumTrim(s.convergentValue)));
  if (s.blunderMethod >= 0 && s.blunderMethod < scheme_->count())
    scheme_->setCurrentIndex(s.blunderMethod);
  blunderCheck_->setChecked(s.blunderCheck);
  maxBlunder_->setText(qs(fmtNumTrim(s.maxBlunder)));
  fixedError_->setText(qs(fmtNumTrim(s.fixedError)));
  scaleError_->setText(qs(fmtNumTrim(s.scaleError)));
  savePath_->setText(s.vectorSavePath.empty() ? QString::fromUtf8(kGpsVectorPathPrompt)
                                              : qs(s.vectorSavePath));
  reportPath_ = qs(s.vectorReportPath);
  researchRpt_->setChecked(s.researchRptLines);
  showBranch_->setChecked(s.chkVctorBranch);
  chkSync_->setChecked(s.chksynchro);
  chkAsync_->setChecked(s.chkasynchro);
  loopCount_->setValue(std::clamp(s.LoopCount, loopCount_->minimum(), loopCount_->maximum()));
  syncK_->setText(qs(fmtNumTrim(s.synchroLoopErrtime)));
  asyncK_->setText(qs(fmtNumTrim(s.asynchroLoopErrtime)));
  researchLoops_->setChecked(s.reseaerchLoops);
  if (coordPages_) {
    coordPages_->setZoneTexts(qs(s.centerlongtitude), qs(s.projectHeight));
    coordPages_->setCompareMethod(s.relaticeErrCompMethod);
    coordPages_->setHeightModel(s.GPSHeithMethod);
  }
  loading_ = was;
  updateMethodControls();
  showCheckColumns();
}

kvt::shell::TKvtSettings& TGPSmainForm::store(
    std::unique_ptr<kvt::shell::TKvtSettings>& own) const {
  if (host()) return host()->settings();
  own = std::make_unique<kvt::shell::TKvtSettings>();
  return *own;
}

void TGPSmainForm::loadSettings() {
  std::unique_ptr<kvt::shell::TKvtSettings> own;
  kvt::shell::TKvtSettings& st = store(own);
  const QString group = QString::fromUtf8(kGpsSettingsGroup);
  TGPSsettings s = settingsFromControls();
  std::vector<std::string> unreadable;
  // A missing value is written with its default; only a value that is there but cannot be read
  // is an error (the values read so far stay, the rest keep the defaults).
  const bool ok = s.readRegistry(
      [&](const std::string& name) -> std::optional<std::string> {
        if (!st.contains(group, qs(name))) return std::nullopt;
        return ss(st.value(group, qs(name)).toString());
      },
      [&](const std::string& name, const std::string& value) {
        st.setValue(group, qs(name), qs(value));
      },
      &unreadable);
  st.sync();
  controlsFromSettings(s);
  // A new project takes the last projection state.
  s.giveProjection(*dm_);
  if (s.lastCenterLongitude != 0.0)
    dm_->newProjectParams(s.lastCenterLongitude, s.lastGridHeight0, s.lastGridY0);
  if (!ok) {
    QStringList names;
    for (const std::string& n : unreadable) names << qs(n);
    report(QStringList{QString::fromUtf8(kGpsSettingsReadFailed) + QStringLiteral("(") +
                       names.join(QStringLiteral(",")) + QStringLiteral(")")},
           true);
  }
}

void TGPSmainForm::saveSettings() {
  std::unique_ptr<kvt::shell::TKvtSettings> own;
  kvt::shell::TKvtSettings& st = store(own);
  const QString group = QString::fromUtf8(kGpsSettingsGroup);
  settingsFromControls().writeRegistry([&](const std::string& name, const std::string& value) {
    st.setValue(group, qs(name), qs(value));
  });
  st.sync();
}

std::vector<std::string> TGPSmainForm::settingsPiece() const {
  return settingsFromControls().writeSettingsPiece();
}

void TGPSmainForm::applySettingsPiece(const std::vector<std::string>& lines) {
  TGPSsettings s = settingsFromControls();
  TinputErrors errors;
  s.readSettingsPiece(lines, errors);
  controlsFromSettings(s);
  s.giveProjection(*dm_);
  setInputFile(errors, ss(savingName));
  reportInput(errors);
}

void TGPSmainForm::formClosing() { saveSettings(); }

// ---- state of the controls ----

void TGPSmainForm::updateMethodControls() {
  const bool three = threeD_->isChecked();
  toGauss_->setVisible(three);
  hModel_->setVisible(!three);
  direct2D_->setVisible(!three);
  // The drawing follows: the Gauss grid after a 3D run, the independent grid after a 2D run.
  coordData_->setCurrentIndex(static_cast<int>(drawDataOfNetMethod(three ? 0 : 1)));
}

void TGPSmainForm::showCheckColumns() {
  kvt::Table& t = dm_->ADO_rptLine;
  for (const char* f : {"wx", "wy", "wz", "dx"})
    t.setFieldVisible(t.fieldIndex(f), showBranch_->isChecked());
  for (const char* f : {"s1", "s2", "s3", "s4", "s5", "s6"})
    t.setFieldVisible(t.fieldIndex(f), showSessions_->isChecked());
  // Columns p4..p6 and s4..s6 of the loops follow the number of loop sides.
  const int n = loopCount_->value();
  for (kvt::Table* l : {&dm_->ADO_closure, &dm_->ADO_cloDetail})
    for (int k = 4; k <= 6; ++k)
      for (const char* prefix : {"p", "s"}) {
        const int f = l->fieldIndex(std::string(prefix) + std::to_string(k));
        if (f >= 0) l->setFieldVisible(f, n >= k);
      }
}

void TGPSmainForm::setThreeD(bool on) {
  (on ? threeD_ : twoD_)->setChecked(true);
  updateMethodControls();
}

void TGPSmainForm::projectionFromControls() {
  dm_->EllipseAMethod = ellByLat_->isChecked() ? 0 : 1;
  dm_->planeProjectType = projection_->currentIndex() == 1 ? 1 : 0;
}

TGPSRunOptions TGPSmainForm::runOptions() const {
  TGPSRunOptions o;
  o.threeD = threeD_->isChecked();
  o.scale = o.rotation = scaleRot_->isChecked();
  o.chiTest = chiTest_->isChecked();
  o.toGauss = toGauss_->isChecked();
  o.direct2D = direct2D_->isChecked();
  o.hModel = hModel_->isChecked();
  o.blunderCheck = blunderCheck_->isChecked();
  o.blunderTimes = number(maxBlunder_, 3.0);
  o.chordA = number(fixedError_, 5.0);
  o.chordB = number(scaleError_, 1.0);
  o.chordRss = chordForm_->currentIndex() == 0;
  return o;
}

TcheckSettings TGPSmainForm::checkSettings() const {
  TcheckSettings s;
  s.a = number(fixedError_, 5.0);
  s.b = number(scaleError_, 1.0);
  s.chordForm = chordForm_->currentIndex() == 1 ? 1 : 0;
  s.kSync = number(syncK_, 5.0);
  s.kAsync = number(asyncK_, 2.0);
  s.loopSides = loopCount_->value();
  s.keepSync = chkSync_->isChecked();
  s.keepAsync = chkAsync_->isChecked();
  s.showOk = showOk_->isChecked();
  s.showOver = showOver_->isChecked();
  s.diagnose = diagnose_->isChecked();
  s.sortColumn = loopSort_->currentIndex();
  s.descending = loopDesc_->isChecked();
  s.planeMode = twoD_->isChecked();
  s.searchRepeats = researchRpt_->isChecked();
  s.searchLoops = researchLoops_->isChecked();
  return s;
}

void TGPSmainForm::showCoordSys() {
  const kvt::Table& t = dm_->ADO_knwnpnt;
  // The grade list shows the project's grade ("铁路三等" is "三等").
  const int pr = dm_->paramRow(kParamPrecision);
  const std::string grade =
      pr >= 0 ? trim(valueToText(t.storedValue(pr, t.fieldIndex("pName")))) : std::string();
  int gi = -1;
  for (int i = 0; i < 6 && !grade.empty(); ++i) {
    const std::string& g = railGNSSnetPrecisions()[static_cast<std::size_t>(i)].grade;
    if (grade.size() >= g.size() && grade.compare(grade.size() - g.size(), g.size(), g) == 0)
      gi = i;
  }
  grade_->setCurrentIndex(gi);
  const int r = dm_->paramRow(kParamGrid);
  if (r < 0) {
    coordSys_->clear();
    return;
  }
  auto cell = [&](const char* f) { return qs(valueToText(t.storedValue(r, t.fieldIndex(f)))); };
  coordSys_->setText(cell("pName") + QStringLiteral(",Lo=") + cell("X") + QStringLiteral(",Hm=") +
                     cell("Y"));
}

// ---- helpers ----

void TGPSmainForm::report(const QStringList& lines, bool failed) {
  lastReport_ = lines;
  if (host() && !lines.isEmpty())
    host()->showinfo(lines, failed ? QColor(Qt::red) : QColor(Qt::black), failed);
}

void TGPSmainForm::report(const std::vector<std::string>& lines, bool failed) {
  report(toQ(lines), failed);
}

void TGPSmainForm::reportInput(const TinputErrors& errors) {
  QStringList l;
  for (const TinputError& e : errors) l << qs(inputErrorText(e));
  if (!l.isEmpty()) report(l, hasInputErrors(errors));
}

void TGPSmainForm::showRunLines(const std::vector<TrunLine>& lines) {
  lastReport_.clear();
  for (const TrunLine& l : lines) {
    lastReport_ << qs(l.text);
    if (host()) host()->showinfo(qs(l.text), colourOf(l.colour));
  }
}

void TGPSmainForm::changed() {
  if (loading_) return;
  contentSaved = false;
}

void TGPSmainForm::gridsChanged() {
  for (TDBGrid* g : grids_) g->resizeColumnsToContents();
  changed();
}

QStringList TGPSmainForm::chooseFiles(const QString& title) {
  if (openFilesHook) return openFilesHook(title);
  return QFileDialog::getOpenFileNames(this, title, reportPath_);
}

std::string TGPSmainForm::askSession(const std::string& prompt, const std::string& def) {
  if (sessionHook) return sessionHook(prompt, def);
  return askSessionDialog(this, prompt, def);
}

std::function<bool(double, const std::string&)> TGPSmainForm::longWork(
    const QString& title, std::unique_ptr<QObject>& holder) {
  if (progressHook)
    return [this](double f, const std::string& text) { return progressHook(f, qs(text)); };
  std::unique_ptr<QProgressDialog> dialog;
  auto progress = progressDialog(title, dialog);
  holder.reset(dialog.release());
  return progress;
}

std::vector<std::string> TGPSmainForm::extractedLines() const {
  std::vector<std::string> l;
  for (const QString& s : editLines(extractResult_))
    if (!s.trimmed().isEmpty()) l.push_back(ss(s.trimmed()));
  return l;
}

void TGPSmainForm::showCellHint(TDBGrid* g, const QModelIndex& index) {
  kvt::Table* t = g->table();
  const int f = t ? g->tableModel()->fieldOfColumn(index.column()) : -1;
  if (f < 0 || index.row() >= t->rowCount()) return;
  const std::string field = t->field(f).name;
  std::string hint;
  if (t == &dm_->ADO_knwnpnt) {
    hint = paramHint(t->cellText(index.row(), t->fieldIndex("descr")), field,
                     t->cellText(index.row(), t->fieldIndex("pName")));
  } else if (t == &dm_->ADO_rptDetail) {
    // The header row is the one without a repeat number.
    hint = rptDetailHint(t->cellText(index.row(), t->fieldIndex("num")).empty(), field);
  } else if (t == &dm_->ADO_cloDetail) {
    const bool header = t->cellText(index.row(), t->fieldIndex("num")) == "0";
    hint = cloDetailHint(header, field);
    // A session cell of a combination shows the side's baseline in that session.
    if (!header && field.size() == 2 && (field[0] == 's' || field[0] == 'S') && field[1] >= '1' &&
        field[1] <= '6') {
      std::vector<std::string> pnts;
      int head = -1;
      for (int r = 0; r < t->rowCount(); ++r)
        if (t->cellText(r, t->fieldIndex("num")) == "0") head = r;
      if (head >= 0)
        for (int k = 1; k <= 6; ++k) {
          const std::string p = trim(t->cellText(head, t->fieldIndex("s" + std::to_string(k))));
          if (!p.empty()) pnts.push_back(p);
        }
      const int side = field[1] - '1';
      if (side < static_cast<int>(pnts.size())) {
        const auto v = loopSideVector(*dm_, pnts, side, trim(t->cellText(index.row(), f)),
                                      !twoD_->isChecked());
        const std::string& a = pnts[static_cast<std::size_t>(side)];
        const std::string& b = pnts[(static_cast<std::size_t>(side) + 1) % pnts.size()];
        sideVector_->setText(v ? qs(a + "-" + b + ": dx=" + fmtNum(14, 4, v->x) +
                                    " dy=" + fmtNum(14, 4, v->y) + " dz=" + fmtNum(14, 4, v->z))
                               : qs(a + "-" + b + ": —"));
      }
    }
  }
  hint_->setText(qs(hint));
}

// ---- known parameters ----

void TGPSmainForm::chooseGrade(int index) {
  if (index < 0 || index >= 6) return;
  // The grade's own values: the name written is no railway grade name to look up again.
  loading_ = true;
  dm_->chooseGrade(index);
  loading_ = false;
  showCoordSys();
  changed();
}

void TGPSmainForm::importKnownText(const QStringList& lines) {
  const int n = dm_->loadTxtKnwnCoor(toS(lines));
  report(QStringList{QStringLiteral("导入已知点") + QString::number(n) + QStringLiteral("个。")});
  changed();
}

void TGPSmainForm::exportKnown() {
  if (!host()) return;
  const QString f =
      host()->getSaveFilename(QStringLiteral("导出已知参数"), QString(), QStringLiteral(".txt"));
  if (f.isEmpty()) return;
  std::string text;
  for (const std::string& l : dm_->knwn2Txt()) text += l + "\n";
  try {
    writeFileAtomic(ss(f), text);
    report(QStringList{QStringLiteral("已知参数已导出到:") + f});
  } catch (const std::exception& e) {
    report(QStringList{qs(e.what())}, true);
  }
}

void TGPSmainForm::exportProjectText() {
  const std::string sep =
      host() ? kvt::shell::exportSeparator(host()->options().outTextSpaceStr) : ",";
  std::string text;
  for (const std::string& l : dm_->projectText(sep)) text += l + "\n";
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
  std::string sep = host() ? kvt::shell::exportSeparator(host()->options().outTextSpaceStr) : ",";
  if (std::none_of(lines.begin(), lines.end(),
                   [&](const QString& l) { return l.contains(qs(sep)); }))
    sep = ",";
  TinputErrors errors;
  // Nothing is replaced unless every line was read.
  const bool ok = dm_->loadProjectText(toS(lines), errors, sep);
  reportInput(errors);
  if (!ok) return false;
  for (int i = 0; i < 3; ++i) refillFilter(i);
  showCoordSys();
  gridsChanged();
  return true;
}

QString TGPSmainForm::exportDetails(bool loops, bool excel) {
  const TcheckSettings s = checkSettings();
  QString dir = host() ? host()->officeDir() : QString();
  if (dir.isEmpty()) dir = QDir::tempPath();
  QDir().mkpath(dir);
  const QString base = loops ? QStringLiteral("闭合环详细数据") : QStringLiteral("重复边详细数据");
  QString file;
  for (int i = 1; i < 10000; ++i) {
    file = QDir(dir).filePath(base + (i > 1 ? QStringLiteral("-%1").arg(i) : QString()) +
                              (excel ? QStringLiteral(".xlsx") : QStringLiteral(".docx")));
    if (!QFileInfo::exists(file)) break;
  }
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
  if (host() && host()->openDocument(file))
    report(QStringList{QStringLiteral("已保存并打开：") + file});
  else
    report(QStringList{QStringLiteral("已保存到 ") + file});
  return file;
}

void TGPSmainForm::saveVct2dReport() {
  report_->saveVct2d(*dm_, sameAsGauss_->isChecked(), ss(gridName_->text().trimmed()));
  report(QStringList{QStringLiteral("二维基线向量平差改正数已保存到项目成果数据。")});
}

void TGPSmainForm::deleteVct2dCurrent() {
  kvt::Table& t = dm_->ado_vct2d;
  if (t.recNo() < 0) return;
  dm_->deleteVct2dRow(t.storedIndex(t.recNo()));
  gridsChanged();
}

// ---- baselines ----

void TGPSmainForm::addVectorFiles(const QStringList& files) {
  int added = 0;
  TinputErrors errors;
  for (const QString& f : files) added += dm_->loadVectorFromFile(ss(f), errors);
  reportInput(errors);
  report(
      QStringList{QStringLiteral("共添加基线") + QString::number(added) + QStringLiteral("条。")},
      false);
  for (int i = 0; i < 3; ++i) refillFilter(i);
  gridsChanged();
}

void TGPSmainForm::openTxtFile(const QStringList& lines) {
  TinputErrors errors;
  const int n = dm_->loadVectorFromTXT(toS(lines), errors);
  reportInput(errors);
  if (n > 0) gridsChanged();
  for (int i = 0; i < 3; ++i) refillFilter(i);
}

void TGPSmainForm::addVectorsFromClipboard() {
  const std::string text = ss(QApplication::clipboard()->text());
  const kvt::shell::TImportResult r = kvt::shell::importFromClipboard(
      dm_->ADO_vct, kVctFieldList, overwrite_->isChecked(), "", text);
  QStringList lines{QStringLiteral("从剪贴板添加基线") + QString::number(r.appended) +
                    QStringLiteral("条，更新") + QString::number(r.updated) +
                    QStringLiteral("条。")};
  for (const std::string& p : r.problems) lines << qs(p);
  if (!r.error.empty()) lines << qs(r.error);
  report(lines, !r.error.empty() || !r.problems.empty());
  for (int i = 0; i < 3; ++i) refillFilter(i);
  gridsChanged();
}

void TGPSmainForm::refillFilter(int which) {
  QComboBox* box = filters_[which];
  if (!box) return;
  const std::vector<std::string> items =
      which == 2 ? TGPSDM::sessnSet(dm_->ADO_vct) : TGPSDM::allPnts(dm_->ADO_vct);
  box->clear();
  box->addItem(QStringLiteral("全部"));
  box->addItem(which == 2 ? QStringLiteral("更新") : QStringLiteral("更新点名"));
  for (const std::string& s : items) box->addItem(qs(s));
}

void TGPSmainForm::filterVct(int which, const QString& entry) {
  const QString e = entry.trimmed();
  if (e == QStringLiteral("全部") || e == QStringLiteral("*")) {
    clearVctFilter();
    return;
  }
  if (e == QStringLiteral("更新点名") || e == QStringLiteral("更新")) {
    refillFilter(which);
    return;
  }
  const char* const fields[] = {"this", "that", "sessn"};
  const std::string field = fields[which];
  const std::string key = upperAscii(trim(ss(e)));
  dm_->ADO_vct.setFilter(field + "='" + ss(e) + "'", [field, key](const kvt::RowRef& r) {
    return upperAscii(trim(r.text(field))) == key;
  });
}

void TGPSmainForm::clearVctFilter() { dm_->ADO_vct.clearFilter(); }

void TGPSmainForm::syncLibrary() {
  const QString file = libFile_->text().trimmed();
  if (file.isEmpty()) {
    report(QStringList{QStringLiteral("请先选择基线向量库文件。")}, true);
    return;
  }
  TinputErrors errors;
  const bool toLib = !fromLib_->isChecked();
  try {
    const int n = dm_->updateVctLib(ss(file), toLib, errors);
    reportInput(errors);
    report(QStringList{toLib ? QStringLiteral("共更新基线") + QString::number(n) +
                                   QStringLiteral("条到基线库") + file
                             : QStringLiteral("从基线库") + file + QStringLiteral("中取出") +
                                   QString::number(n) + QStringLiteral("条基线更新。")});
    if (!toLib) changed();
  } catch (const std::exception& e) {
    report(QStringList{qs(e.what())}, true);
  }
}

void TGPSmainForm::exportVectors() {
  const std::string sep =
      host() ? kvt::shell::exportSeparator(host()->options().outTextSpaceStr) : ",";
  const std::vector<std::string> lines = dm_->vctOut(exportFormat_->currentIndex(), sep);
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  if (!exportToFile_->isChecked()) {
    QApplication::clipboard()->setText(qs(text));
    report(QStringList{QStringLiteral("基线向量数据已导出到系统剪贴板！")});
    return;
  }
  if (!host()) return;
  const QString f =
      host()->getSaveFilename(QStringLiteral("导出基线数据"), QString(), QStringLiteral(".txt"));
  if (f.isEmpty()) return;
  try {
    writeFileAtomic(ss(f), text);
    report(QStringList{QStringLiteral("基线向量数据已导出到:") + f});
  } catch (const std::exception& e) {
    report(QStringList{qs(e.what())}, true);
  }
}

void TGPSmainForm::separateByName() {
  const QString name = sepName_->text().trimmed();
  if (name.isEmpty()) return;
  const bool include = sepInclude_->isChecked();
  const int n = dm_->deleteVct(ss(name), include, sepPartial_->isChecked());
  report(QStringList{QStringLiteral("共删除") + QString::number(n) + QStringLiteral("条") +
                     (include ? QStringLiteral("含") : QStringLiteral("不含")) + name +
                     QStringLiteral("的基线。")});
  gridsChanged();
}

void TGPSmainForm::separateByLength() {
  double len = 0;
  if (!tryTxtToFloat(ss(sepLength_->text().trimmed()), len)) {
    report(QStringList{QStringLiteral("长度不是数字：") + sepLength_->text()}, true);
    return;
  }
  const bool longer = !sepShorter_->isChecked();
  const int n = dm_->deleteVctByLength(longer, len);
  report(QStringList{QStringLiteral("共删除基线长度") +
                     (longer ? QStringLiteral("长于") : QStringLiteral("短于")) +
                     sepLength_->text().trimmed() + QStringLiteral("m的") + QString::number(n) +
                     QStringLiteral("条基线")});
  gridsChanged();
}

void TGPSmainForm::renamePoints() {
  if (useNameFile_->isChecked()) {
    try {
      const std::vector<std::string> lines = readTextLines(ss(nameFile_->text().trimmed()));
      TrenameResult a = TGPSDM::renameByTable(dm_->ADO_vct, "this", lines);
      const TrenameResult b = TGPSDM::renameByTable(dm_->ADO_vct, "that", lines);
      report(a.report());
      report(b.report());
    } catch (const std::exception& e) {
      report(QStringList{qs(e.what())}, true);
      return;
    }
  } else {
    const QString o = oldName_->text().trimmed();
    if (o.isEmpty()) return;
    const int n =
        dm_->replaceVctPntName(ss(o), ss(newName_->text().trimmed()), namePartial_->isChecked());
    report(QStringList{QStringLiteral("共修改点名") + QString::number(n) + QStringLiteral("处。")});
  }
  for (int i = 0; i < 3; ++i) refillFilter(i);
  gridsChanged();
}

void TGPSmainForm::renameSessions() {
  const QString o = oldSessn_->text().trimmed();
  if (o.isEmpty()) return;
  const int n =
      dm_->replaceSsnName(ss(o), ss(newSessn_->text().trimmed()), sessnPartial_->isChecked());
  report(QStringList{QStringLiteral("共修改时段名") + QString::number(n) + QStringLiteral("处。")});
  refillFilter(2);
  gridsChanged();
}

void TGPSmainForm::numberVectors() {
  dm_->orderVctNum();
  changed();
}

// ---- import ----

void TGPSmainForm::extractVectors() {
  std::vector<std::string> paths;
  for (const QString& l : editLines(reportFiles_)) {
    QString p = l.trimmed();
    if (p.endsWith(QStringLiteral(" 文件不存在"))) p.chop(6);
    if (!p.isEmpty()) paths.push_back(ss(p.trimmed()));
  }
  if (paths.empty()) return;
  // Missing files are marked in the list and skipped.
  QStringList listed;
  std::vector<std::string> present;
  for (const std::string& p : paths) {
    if (QFileInfo::exists(qs(p))) {
      listed << qs(p);
      present.push_back(p);
    } else {
      listed << qs(p) + QStringLiteral(" 文件不存在");
    }
  }
  reportFiles_->setPlainText(listed.join(QLatin1Char('\n')));
  TextractParam p;
  p.unitFactor = covUnit_->currentIndex() == 1 ? 10000.0 : 1.0;
  p.pinnacle.unitFactor = p.lgo.unitFactor = p.tgo.DxyzUnit = p.unitFactor;
  p.lgo.fileSession = lgoSession_->isChecked();
  p.pinnacle.fixedOnly = pinFixed_->isChecked();
  p.pinnacle.ratioCheck = pinRatio_->isChecked();
  p.pinnacle.sdCheck = pinSd_->isChecked();
  p.pinnacle.rdopCheck = pinRdop_->isChecked();
  p.pinnacle.a = number(pinA_, 3.0);
  p.pinnacle.b = number(pinB_, 1.0);
  p.tgo.vectormarkLineStr = ss(tgoMark_->text().trimmed());
  if (p.tgo.vectormarkLineStr.empty()) p.tgo.vectormarkLineStr = "[GPS]";
  p.tgo.vctSession = tgoSession_->isChecked();
  p.tgo.synchroMiniutes = tgoMinutes_->value();
  p.cosa.autoSession = cosaSession_->isChecked();
  p.cosa.independentOnly = cosaIndependent_->isChecked();
  p.prompt = [this](const std::string& prompt, const std::string& def) {
    return askSession(prompt, def);
  };
  const TreportKind kind = static_cast<TreportKind>(std::clamp(reportKind_->currentIndex(), 0, 3));
  std::unique_ptr<QObject> dialog;
  p.progress = longWork(QStringLiteral("拉取向量"), dialog);
  QStringList messages;
  std::vector<std::string> all;
  TinputErrors errors;
  auto runOne = [&](const std::vector<std::string>& files) {
    TextractResult r;
    extractReports(kind, files, p, r);
    for (const std::string& m : r.messages) messages << qs(m);
    errors.insert(errors.end(), r.errors.begin(), r.errors.end());
    return r;
  };
  if (perFile_->isChecked()) {
    QString folder = savePath_->text().trimmed();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
      folder = QFileDialog::getExistingDirectory(this, QStringLiteral("保存基线文件"));
      if (folder.isEmpty()) return;
      savePath_->setText(folder);
    }
    for (const std::string& f : present) {
      const TextractResult r = runOne({f});
      if (r.stopped) break;
      try {
        messages << QStringLiteral("已保存提取的基线文件：") +
                        qs(saveVctFile(f, ss(folder), r.lines));
      } catch (const std::exception& e) {
        messages << qs(e.what());
      }
      all.insert(all.end(), r.lines.begin(), r.lines.end());
    }
  } else {
    const TextractResult r = runOne(present);
    all = r.lines;
  }
  dialog.reset();
  for (const std::string& l : all) extractResult_->appendPlainText(qs(l));
  report(messages);
  reportInput(errors);
  if (updateTable_->isChecked() && !all.empty()) storeExtracted(true);
}

int TGPSmainForm::oneKeyUpdate() {
  const bool perFile = perFile_->isChecked(), update = updateTable_->isChecked();
  // One file at a time (each saved as its ".vct" when a save folder is set), not stored yet.
  perFile_->setChecked(QFileInfo(savePath_->text().trimmed()).isDir());
  updateTable_->setChecked(false);
  const int before = static_cast<int>(extractedLines().size());
  extractVectors();
  perFile_->setChecked(perFile);
  updateTable_->setChecked(update);
  std::vector<std::string> lines = extractedLines();
  lines.erase(lines.begin(), lines.begin() + std::min<std::ptrdiff_t>(before, lines.size()));
  if (!keyUpdate3D_->isChecked() || lines.empty()) return 0;
  TinputErrors errors;
  const int n = dm_->updateFromLines(lines, errors);
  reportInput(errors);
  report(QStringList{QStringLiteral("更新") + QString::number(n) + QStringLiteral("条基线。")});
  if (n <= 0) return n;
  gridsChanged();
  if (keyRepeat_->isChecked()) chkPairs();
  if (keyLoops_->isChecked()) chkLoopClosure();
  if (keyAdjust_->isChecked()) adjustNet();
  return n;
}

void TGPSmainForm::storeExtracted(bool update) {
  const std::vector<std::string> lines = extractedLines();
  TinputErrors errors;
  if (update) {
    const int n = dm_->updateFromLines(lines, errors);
    report(QStringList{QStringLiteral("更新") + QString::number(n) + QStringLiteral("条基线。")});
  } else if (store3D_->isChecked()) {
    dm_->importLines3D(lines, storeOverwrite_->isChecked(), errors);
  } else if (store2D_->isChecked()) {
    projectionFromControls();
    dm_->readProjection(false);
    dm_->importLines2D(lines, errors);
  } else {
    projectionFromControls();
    dm_->readProjection(false);
    dm_->importLinesBLH(lines, errors);
  }
  reportInput(errors);
  for (int i = 0; i < 3; ++i) refillFilter(i);
  gridsChanged();
}

void TGPSmainForm::correctAntenna() {
  std::vector<std::string> lines = extractedLines();
  TStrings messages;
  TinputErrors errors;
  antennaCorrect(lines, readAntHeights(toS(editLines(antHeights_))),
                 readAntLib(toS(editLines(antLib_))), messages, errors);
  extractResult_->setPlainText(toQ(lines).join(QLatin1Char('\n')));
  report(messages);
  reportInput(errors);
}

// ---- checks ----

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

void TGPSmainForm::deleteClosures(bool qualified) {
  const int n = deleteClosureRows(dm_->ADO_closure, qualified);
  report(QStringList{QStringLiteral("共删除") + QString::number(n) + QStringLiteral("个闭合环。")});
  changed();
}

// ---- runs ----

void TGPSmainForm::adjustNet() {
  projectionFromControls();
  const TGPSRunOptions o = runOptions();
  std::unique_ptr<QObject> dialog;
  auto progress = longWork(QStringLiteral("GPS网平差"), dialog);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool ok = runs_->adjust(o, progress);
  QApplication::restoreOverrideCursor();
  dialog.reset();
  // A free 3D network switches the Gauss conversion off.
  if (o.threeD && o.toGauss && !runs_->gridDone && ok) toGauss_->setChecked(false);
  showRunLines(runs_->adjustingInfo);
  if (!ok) return;
  showObsStats();
  statisticsAfterRun(*dm_, *runs_, TsideErrMode::distAzim);
  report_->saveRun(*dm_, *runs_, o, ss(nowText()));
  if (coordPages_) coordPages_->runFinished();
  showCoordSys();
  pages_->setCurrentIndex(2);
  gridsChanged();
  commandsChanged();
}

void TGPSmainForm::showObsStats() {
  const bool three = runs_->lastRun == 3;
  (three ? obsStats2d_ : obsStats3d_).emptyTable();
  runs_->fillObsStatsTable(three ? obsStats3d_ : obsStats2d_);
  const std::vector<std::string> lines = runs_->obsStatsReport();
  lastReport_ << QString();
  if (host()) host()->showinfo(QString(), colourOf(TrunColour::black));
  for (const std::string& l : lines) {
    lastReport_ << qs(l);
    if (host()) host()->showinfo(qs(l), colourOf(TrunColour::black));
  }
}

void TGPSmainForm::checkBlunder() {
  // Only the check's own lines: those of the run are in the pane already.
  const std::size_t before = runs_->adjustingInfo.size();
  runs_->checkBlunder(runOptions());
  const auto& all = runs_->adjustingInfo;
  showRunLines(std::vector<TrunLine>(
      all.begin() + static_cast<std::ptrdiff_t>(before <= all.size() ? before : 0), all.end()));
  changed();
}

int TGPSmainForm::compareWithFree() {
  projectionFromControls();
  const int n = runs_->compareWithFree(
      runOptions(), [this](const std::string& q) { return confirmCompareDialog(host(), q); });
  if (n < 0) return n;
  dm_->ADO_vct.setFieldLabel(dm_->ADO_vct.fieldIndex("Vdx"), "dVdx(mm)");
  dm_->ADO_vct.setFieldLabel(dm_->ADO_vct.fieldIndex("Vdy"), "dVdy(mm)");
  dm_->ADO_vct.setFieldLabel(dm_->ADO_vct.fieldIndex("Vdz"), "dVdz(mm)");
  showRunLines(runs_->adjustingInfo);
  changed();
  return n;
}

void TGPSmainForm::robustAdjust() {
  projectionFromControls();
  TGPSRobustOptions o;
  o.scaleRotation = scaleRot_->isChecked();
  o.blunderTimes = number(blunderTimes_, 1.9);
  o.convergenceMm = number(converge_, 0.1);
  o.blunderType = scheme_->currentIndex();
  TStrings out;
  TGPSRobustSummary summary;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool ok = runs_->runRobust(o, robustOn_->isChecked(), out, &summary);
  QApplication::restoreOverrideCursor();
  // After the points: the statistics of the observations.
  QStringList lines = toQ(out);
  if (ok && !summary.obsStats.empty()) lines << QString() << toQ(summary.obsStats);
  report(lines, !ok);
  if (ok) report_->saveRobustRun(summary, runOptions());
}

bool TGPSmainForm::blAdjust() {
  projectionFromControls();
  dm_->readProjection(false);
  const TStrings lines = blNetInput(*dm_);
  if (lines.empty()) {
    report(QStringList{QStringLiteral("没有归算到经纬度的基线：拉取向量后选择\"BLH\"导入到表。")},
           true);
    return false;
  }
  TGPSBLNetAdjust net(lines);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  net.adjust();
  QApplication::restoreOverrideCursor();
  QStringList out;
  for (const TinputError& e : net.inputErrors) out << qs(inputErrorText(e));
  net.outinfo();
  for (const std::string& l : net.runInfo) out << qs(l);
  const bool ok = net.adjustStatus > 0 && net.inputErrors.empty();
  if (ok) {
    const int n = blNetToTable(*dm_, net);
    out << QStringLiteral("平差后的经纬度已写入大地坐标表：") + QString::number(n) +
               QStringLiteral("个点。");
    gridsChanged();
  }
  report(out, !ok);
  return ok;
}

void TGPSmainForm::saveNetResult() {
  if (runs_->lastRun == 0) {
    report(QStringList{QString::fromUtf8(kRunNoResult)}, true);
    return;
  }
  if (!host()) return;
  const QString f =
      host()->getSaveFilename(qs(runs_->saveNetTitle()), QString(), QStringLiteral(".dat"));
  if (f.isEmpty()) return;
  std::string message;
  if (runs_->saveNetResult(ss(f), message))
    report(QStringList{QStringLiteral("控制网数据已保存到:") + f});
  else
    report(QStringList{qs(message)}, true);
}

void TGPSmainForm::cutDataDec() {
  if (!host() || !host()->currentGrid()) return;
  kvt::Table* t = host()->currentGrid()->table();
  if (!t) return;
  const std::string spec = gpsRoundingSpec(t->name());
  if (!spec.empty()) applyRounding(*t, spec);
}

// ---- drawing ----

TGPSfigure TGPSmainForm::figure() const {
  const auto data = static_cast<TGPSdrawData>(std::clamp(coordData_->currentIndex(), 0, 2));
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
  o.nameCorner = cadNameCorner_->currentIndex() == 1 ? 1 : 0;
  o.pntsize = number(cadPointSize_, 8.0);
  o.drawPnt = cadNames_->isChecked();
  o.drawLine = cadPoints_->isChecked();
  o.newlayer = cadNewLayer_->isChecked();
  o.lineType = std::max(0, cadLineType_->currentIndex());
  o.lineColor = std::max(0, cadColour_->currentIndex()) + 1;
  o.newLayerName = ss(cadLayer_->text().trimmed());
  if (o.newLayerName.empty()) o.newLayerName = kGpsCadLayer;
  return gpsCadMapData(figure(), o);
}

void TGPSmainForm::setCadSink(std::unique_ptr<kvt::TCadSink> sink) { sink_ = std::move(sink); }

void TGPSmainForm::drawScreenMap() {
  const QStringList lines = screenMapLines();
  lastReport_ = lines;
  if (lines.isEmpty()) {
    report(QStringList{QStringLiteral("没有可以绘制的点。")}, true);
    return;
  }
  if (!host() || !host()->hasModule(kvt::shell::kindMap)) return;
  auto* map =
      qobject_cast<kvt::graphics::TveyermapFrm*>(host()->openItems(kvt::shell::kindMap, {}));
  if (!map) return;
  map->newData(lines);
  map->setWindowTitle(qs(gpsMapTitle(ss(savingName.isEmpty() ? windowTitle() : savingName))));
  // The coordinate system of the project goes with the drawing.
  projectionFromControls();
  dm_->readProjection(true);
  const kvt::Table& kp = dm_->ADO_knwnpnt;
  const int er = dm_->paramRow(kParamEllipse);
  const std::string ell =
      er >= 0 ? upperAscii(trim(valueToText(kp.storedValue(er, kp.fieldIndex("pName"))))) : "";
  int item = -1;  // the map's list: 1954, 1980, WGS-84, 2000
  if (ell == "1954" || ell == "BJ54") item = 0;
  if (ell == "1980" || ell == "GDZ80") item = 1;
  if (ell == "1984" || ell == "WGS84") item = 2;
  if (ell == "2000" || ell == "2000国家大地") item = 3;
  if (item >= 0 && item < map->ellipsoidBox()->count()) map->ellipsoidBox()->setCurrentIndex(item);
  map->meridianBox()->setText(qs(fmtNumTrim(roundTo(10, rad2dms(dm_->centerLongitude)))));
  map->yOffsetBox()->setText(qs(fmtNumTrim(dm_->gridY0 / 1000.0)));
  map->projectionHeightBox()->setText(qs(fmtNumTrim(dm_->gridHeight0)));
}

void TGPSmainForm::drawOutCadMap(const QString& fileName) {
  (void)fileName;  // the drawing goes to a new DXF file that the CAD program opens
  const cadMapData d = cadData();
  if (d.pntname.empty()) {
    report(QStringList{QStringLiteral("没有可以绘制的点。")}, true);
    return;
  }
  const TDxfDrawing drawing = gpsCadDrawing(d);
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
  std::string error;
  if (sink_->showDrawing(drawing, name, error))
    report(QStringList{QStringLiteral("DXF文件：") + qs(name)});
  else
    report(QStringList{QStringLiteral("抱歉，启动AutoCAD失败！程序不能继续绘图。") + qs(error)},
           true);
}

// ---- files ----

void TGPSmainForm::initialForm(const QString& fileName) {
  if (fileName.isEmpty()) {
    putSavingStatus(windowTitle(), QString::fromUtf8(kGpsCaption), false);
    savingName.clear();
    contentSaved = true;
    return;
  }
  openPrjFile(fileName);
}

bool TGPSmainForm::openPrjFile(const QString& fileName) {
  const bool vct = kvt::shell::upperExtension(ss(fileName)) == "VCT";
  std::string message;
  loading_ = true;
  const bool ok = dm_->openProject(ss(fileName), message);
  loading_ = false;
  if (!ok) {
    report(QStringList{qs(message)}, true);
    return false;
  }
  for (int i = 0; i < 3; ++i) refillFilter(i);
  if (vct) {
    // A baseline text is no project: saving asks for a project name.
    if (!message.empty()) report(QStringList{qs(message)});
    putSavingStatus(fileName, QString::fromUtf8(kGpsCaption), false);
    savingName.clear();
    pages_->setCurrentIndex(1);
    vctPages_->setCurrentIndex(2);
    gridsChanged();
    return true;
  }
  if (!dm_->settingsText.empty()) applySettingsPiece(dm_->settingsText);
  if (coordPages_) coordPages_->projectLoaded();
  showCheckColumns();
  showCoordSys();
  gridsChanged();
  pages_->setCurrentIndex(dm_->ADO_XYZ.isEmpty() ? 1 : 2);
  if (dm_->ADO_XYZ.isEmpty()) vctPages_->setCurrentIndex(2);
  putSavingStatus(fileName, QString::fromUtf8(kGpsCaption), true);
  return true;
}

void TGPSmainForm::saveContent(const QString& fileName) {
  if (chartPage_) chartPage_->updateProjectInfo();
  dm_->settingsText = settingsPiece();
  saveSettings();
  try {
    const std::string path = dm_->saveProject(ss(fileName));
    putSavingStatus(qs(path), QString::fromUtf8(kGpsCaption), true);
    report(QStringList{QStringLiteral("GPS项目已保存到:") + qs(path)});
  } catch (const std::exception& e) {
    report(QStringList{QStringLiteral("GPS项目未能保存:") + qs(e.what())}, true);
  }
}

void TGPSmainForm::saveContentAs() {
  if (!host()) return;
  const QString f =
      host()->getSaveFilename(QStringLiteral("保存GPS网平差项目"), savingName,
                              QStringLiteral(".GA"), kvt::shell::filterEntryForExtension("GA"));
  if (!f.isEmpty()) saveContent(f);
}

kvt::shell::TCommandTable TGPSmainForm::commands() {
  kvt::shell::TCommandTable t = TnetAdjustForm::commands();
  if (kvt::shell::TCommand* c = t.find(QStringLiteral("net.saveResult")))
    c->enabledWhen = [this] { return runs_->lastRun != 0; };
  t.add({.id = QStringLiteral("gps.adjust"),
         .caption = QStringLiteral("&R平差"),
         .hint = QStringLiteral("GPS网平差"),
         .menu = QStringLiteral("控制网"),
         .toolBar = true,
         .handler = [this] { adjustNet(); }});
  t.add({.id = QStringLiteral("gps.robust"),
         .caption = QStringLiteral("稳健估计平差"),
         .menu = QStringLiteral("控制网"),
         .handler = [this] { robustAdjust(); }});
  t.add({.id = QStringLiteral("gps.saveAs"),
         .caption = QStringLiteral("保存&W"),
         .menu = QStringLiteral("控制网"),
         .handler = [this] { saveContentAs(); }});
  t.add({.id = QStringLiteral("gps.draw"),
         .caption = QStringLiteral("显示图形"),
         .menu = QStringLiteral("控制网"),
         .separatorBefore = true,
         .handler = [this] { drawScreenMap(); }});
  t.add({.id = QStringLiteral("gps.cadOut"),
         .caption = QStringLiteral("输出图形到AutoCAD"),
         .menu = QStringLiteral("控制网"),
         .handler = [this] {
           QString target;
           if (chooseCadTarget(target)) drawOutCadMap(target);
         }});
  if (coordPages_) t.append(coordPages_->commands());
  if (chartPage_) t.append(chartPage_->commands());
  return t;
}

}  // namespace kvt::gnss
