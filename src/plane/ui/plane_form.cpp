#include "plane/ui/plane_form.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QDropEvent>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>

#include "foundations/angles.h"
#include "foundations/fields.h"
#include "foundations/numtext.h"
#include "foundations/text_file.h"
#include "foundations/utf8.h"
#include "graphics/cad_sink.h"
#include "graphics/screen_map.h"
#include "graphics/ui/map_form.h"
#include "office/office_sink.h"
#include "office/table_office.h"
#include "plane/closure.h"
#include "plane/plane_net_text.h"
#include "plane/plane_result_tables.h"
#include "plane/record_convert.h"
#include "plane/reduction.h"
#include "plane/work_net.h"
#include "shell/module_kinds.h"
#include "shell/ui/module_host.h"
#include "shell/ui/settings.h"
#include "shell/ui/table_grid.h"
#include "storage/file_io.h"
#include "storage/rounding.h"

namespace kvt::plane {

using kvt::shell::TDBGrid;

namespace {

constexpr const char* kClosureRowsMime = "application/x-kvt-plane-closure-rows";

QString qs(const std::string& s) { return QString::fromStdString(s); }
std::string ss(const QString& s) { return s.toStdString(); }

const QString kSettingsGroup = QStringLiteral("XY/options");

// Reals of the grids shown with the decimals of their table's rounding specification.
class TplaneCellDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    const auto* model = qobject_cast<const kvt::shell::TTableModel*>(index.model());
    if (!model || !model->table()) return;
    const kvt::Table* t = model->table();
    const int f = model->fieldOfColumn(index.column());
    if (f < 0 || index.row() >= t->rowCount()) return;
    const auto* d = std::get_if<double>(&t->cell(index.row(), f));
    if (!d) return;
    if (const auto dec = roundingDecimalsOf(planeRoundingSpec(t->name()), t->field(f).name))
      option->text = qs(fmtNum(30, std::max(*dec, 0), *d));
  }
};

// The station and target columns of ADO_Raw offer the names of the table as choices.
class TrawNameDelegate : public TplaneCellDelegate {
 public:
  TrawNameDelegate(std::function<QStringList()> names, QObject* parent)
      : TplaneCellDelegate(parent), names_(std::move(names)) {}
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override {
    const auto* model = qobject_cast<const kvt::shell::TTableModel*>(index.model());
    const int f = model ? model->fieldOfColumn(index.column()) : -1;
    if (!model || !model->table() || f < 0 ||
        (!sameText(model->table()->field(f).name, "stn") &&
         !sameText(model->table()->field(f).name, "aim")))
      return TplaneCellDelegate::createEditor(parent, option, index);
    auto* c = new QComboBox(parent);
    c->setEditable(true);
    c->addItems(names_());
    return c;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    if (auto* c = qobject_cast<QComboBox*>(editor))
      c->setCurrentText(index.data(Qt::EditRole).toString());
    else
      TplaneCellDelegate::setEditorData(editor, index);
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override {
    if (auto* c = qobject_cast<QComboBox*>(editor))
      model->setData(index, c->currentText(), Qt::EditRole);
    else
      TplaneCellDelegate::setModelData(editor, model, index);
  }

 private:
  std::function<QStringList()> names_;
};

QGroupBox* group(const QString& title, QLayout* layout) {
  auto* g = new QGroupBox(title);
  g->setLayout(layout);
  return g;
}

QPushButton* button(const QString& text, QWidget* parent, std::function<void()> act,
                    const QString& hint = {}) {
  auto* b = new QPushButton(text, parent);
  if (!hint.isEmpty()) b->setToolTip(hint);
  QObject::connect(b, &QPushButton::clicked, parent, std::move(act));
  return b;
}

double number(const QLineEdit* e, double def) {
  double v = def;
  return tryTxtToFloat(ss(e->text()), v) && std::isfinite(v) ? v : def;
}

QStringList toQ(const std::vector<std::string>& l) {
  QStringList out;
  for (const auto& s : l) out << qs(s);
  return out;
}

std::vector<std::string> toStd(const QStringList& l) {
  std::vector<std::string> out;
  for (const auto& s : l) out.push_back(ss(s));
  return out;
}

// The closure result list: selected rows are dragged as their text, marked with the window
// they come from, so that only that window writes them into the information pane.
class TclosureList : public QListWidget {
 public:
  explicit TclosureList(const void* owner) : owner_(owner) {
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
  }

 protected:
  QStringList mimeTypes() const override {
    return {QString::fromLatin1(kClosureRowsMime), QStringLiteral("text/plain")};
  }
  QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override {
    QList<QListWidgetItem*> rows = items;
    std::sort(rows.begin(), rows.end(),
              [this](QListWidgetItem* a, QListWidgetItem* b) { return row(a) < row(b); });
    QStringList text;
    for (QListWidgetItem* it : rows) text << it->text();
    auto* m = new QMimeData;
    m->setText(text.join(QLatin1Char('\n')));
    m->setData(QString::fromLatin1(kClosureRowsMime),
               QByteArray::number(reinterpret_cast<quintptr>(owner_)));
    return m;
  }

 private:
  const void* owner_;
};

}  // namespace

const QStringList& planeExampleNet() {
  static const QStringList net{QStringLiteral("1.8,2,2"),
                               QStringLiteral("K1,3500.000,4800.000"),
                               QStringLiteral("K2,3200.000,5000.000"),
                               QStringLiteral("K3,3240.330,6210.447"),
                               QStringLiteral("K4,3560.000,6400.000"),
                               QStringLiteral("K2"),
                               QStringLiteral("K1,L,0.000000"),
                               QStringLiteral("导1,L,112.392427"),
                               QStringLiteral("导1,S,316.1830"),
                               QStringLiteral("导1"),
                               QStringLiteral("K2,L,0.000000"),
                               QStringLiteral("导2,L,205.314030"),
                               QStringLiteral("K2,S,316.1795"),
                               QStringLiteral("导2,S,320.7821"),
                               QStringLiteral("导2"),
                               QStringLiteral("导1,L,0.000000"),
                               QStringLiteral("导3,L,143.235339"),
                               QStringLiteral("导1,S,320.7799"),
                               QStringLiteral("导3,S,306.7607"),
                               QStringLiteral("导3"),
                               QStringLiteral("导2,L,0.000000"),
                               QStringLiteral("K3,L,212.225149"),
                               QStringLiteral("导2,S,306.7616"),
                               QStringLiteral("K3,S,310.3058"),
                               QStringLiteral("K3"),
                               QStringLiteral("导3,L,0.000000"),
                               QStringLiteral("K4,L,110.233478"),
                               QStringLiteral("导3,S,310.3088")};
  return net;
}

Tpmainform* openPlaneExampleAtStart(kvt::shell::TModuleHost& main) {
  const QString flag =
      main.settings().value(kSettingsGroup, QStringLiteral("OpenWithExample")).toString().trimmed();
  if (flag != QStringLiteral("1") || !main.hasModule(kvt::shell::kindPlane)) return nullptr;
  auto* f = qobject_cast<Tpmainform*>(main.openItems(kvt::shell::kindPlane, QString()));
  if (!f) return nullptr;
  // The window itself fills its editor from the same setting; an editor left empty (a stored
  // value the window reads otherwise) still shows the example the start-up promised.
  if (f->netEdit()->toPlainText().trimmed().isEmpty())
    f->netEdit()->setPlainText(planeExampleNet().join(QLatin1Char('\n')));
  return f;
}

Tpmainform::Tpmainform(kvt::shell::TModuleHost* main, QWidget* parent)
    : TnetAdjustForm(main, parent), dm_(std::make_unique<TPDM>()) {
  setWindowTitle(QString::fromUtf8(kPlaneCaption));
  QString program;
  if (host()) program = qs(host()->options().cadProgram).trimmed();
  sink_ = std::make_unique<TDxfCadSink>(program.isEmpty() ? std::string(kDefaultCadProgram)
                                                          : program.toStdString());
  auto* split = new QSplitter(Qt::Horizontal, this);
  auto* settings = new QScrollArea;
  settingsArea_ = settings;
  QWidget* inner = buildSettings();
  // The ellipsoid's values are shown whole ("6378137.00000000", "298.257222101"); the panel
  // is as wide as its contents plus the vertical scroll bar, so nothing is cut on the right.
  const int valueWidth =
      ellA_->fontMetrics().horizontalAdvance(QStringLiteral("6378137.000000000")) + 12;
  for (QLineEdit* e : {ellA_, ellF_, centralMeridian_, projHeight_, constY_})
    e->setMinimumWidth(valueWidth);
  settings->setWidget(inner);
  settings->setWidgetResizable(true);
  settings->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  const int panelWidth = inner->minimumSizeHint().width() +
                         settings->verticalScrollBar()->sizeHint().width() +
                         2 * settings->frameWidth() + 2;
  settings->setMinimumWidth(std::max(250, panelWidth));
  settings->setMaximumWidth(std::max(330, panelWidth));
  pages_ = new QTabWidget;
  pages_->addTab(buildNetPage(), QStringLiteral("网形数据&N"));
  pages_->addTab(buildTreePage(), QStringLiteral("测站&T"));
  pages_->addTab(buildConvertPage(), QStringLiteral("测站数据"));
  pages_->addTab(buildApproxPage(), QStringLiteral("近似坐标&A"));
  pages_->addTab(buildDirectionPage(), QStringLiteral("方向改化"));
  pages_->addTab(buildClosurePage(), QStringLiteral("闭合差&C"));
  pages_->addTab(buildAdjustPage(), QStringLiteral("平差&J"));
  pages_->addTab(buildResultPage(), QStringLiteral("坐标&P"));
  pages_->addTab(buildRelativePage(), QStringLiteral("边长方位&D"));
  pages_->addTab(buildComparePage(), QStringLiteral("复测比较"));
  pages_->addTab(buildOutputPage(), QStringLiteral("输出&O"));
  split->addWidget(settings);
  split->addWidget(pages_);
  split->setStretchFactor(1, 1);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(2, 2, 2, 2);
  lay->addWidget(split);
  loadSettings();
  updateRunButtons();
  // Without "启动时打开例子网数据" the editor starts empty.
  if (openExample_->isChecked()) netEdit_->setPlainText(planeExampleNet().join(QLatin1Char('\n')));
}

Tpmainform::~Tpmainform() = default;

int Tpmainform::moduleKind() const { return kvt::shell::kindPlane; }

void Tpmainform::setCadSink(std::unique_ptr<kvt::TCadSink> sink) { sink_ = std::move(sink); }

// ---- building ----

TDBGrid* Tpmainform::makeGrid(kvt::Table* t) {
  auto* g = new TDBGrid;
  g->setTable(t);
  g->setItemDelegate(new TplaneCellDelegate(g));
  g->horizontalHeader()->setDefaultSectionSize(86);
  // A click on a column title sorts by that column.
  g->horizontalHeader()->setSectionsClickable(true);
  connect(g->horizontalHeader(), &QHeaderView::sectionClicked, this, [g](int col) {
    kvt::Table* table = g->table();
    if (!table) return;
    const int f = g->tableModel()->fieldOfColumn(col);
    if (f < 0) return;
    const std::string name = table->field(f).name;
    const std::string asc = name + " ASC";
    table->setSort(table->sort() == asc ? name + " DESC" : asc);
  });
  connect(g->model(), &QAbstractItemModel::dataChanged, this, [this] { changed(); });
  connect(g->model(), &QAbstractItemModel::rowsInserted, this, [this] { changed(); });
  connect(g->model(), &QAbstractItemModel::rowsRemoved, this, [this] { changed(); });
  return g;
}

QWidget* Tpmainform::buildSettings() {
  auto* w = new QWidget;
  auto* lay = new QVBoxLayout(w);
  loadLast_ = new QCheckBox(QStringLiteral("启动程序时使用上次的设置。"));
  openExample_ = new QCheckBox(QStringLiteral("启动时打开例子网数据"));
  loadLast_->setChecked(true);
  lay->addWidget(loadLast_);
  lay->addWidget(openExample_);

  auto* gl = new QGridLayout;
  grade_ = new QComboBox;
  for (const planeGrade& g : planeGrades()) grade_->addItem(QString::fromUtf8(g.caption));
  grade_->setCurrentText(QStringLiteral("四等(2.5\")"));
  distRel_ = new QLineEdit(QStringLiteral("100000"));
  closureRel_ = new QLineEdit(QStringLiteral("40000"));
  gl->addWidget(new QLabel(QStringLiteral("测角精度等级")), 0, 0);
  gl->addWidget(grade_, 0, 1);
  gl->addWidget(new QLabel(QStringLiteral("测距相对中误差1/")), 1, 0);
  gl->addWidget(distRel_, 1, 1);
  gl->addWidget(new QLabel(QStringLiteral("全长相对闭合差1/")), 2, 0);
  gl->addWidget(closureRel_, 2, 1);
  lay->addWidget(group(QStringLiteral("精度等级"), gl));
  connect(grade_, &QComboBox::currentTextChanged, this, [this](const QString& t) {
    if (!loading_) setGrade(t);
  });

  auto* cl = new QGridLayout;
  coordOut_ = new QCheckBox(QStringLiteral("输出"));
  coordName_ = new QLineEdit(QStringLiteral("工程独立坐标系"));
  ellipsoid_ = new QComboBox;
  for (const auto& n : planeEllipsoidNames()) ellipsoid_->addItem(qs(n));
  ellipsoid_->setCurrentIndex(4);
  ellA_ = new QLineEdit(QStringLiteral("6378137"));
  ellF_ = new QLineEdit(QStringLiteral("298.257222101"));
  centralMeridian_ = new QLineEdit(QStringLiteral("112"));
  projHeight_ = new QLineEdit(QStringLiteral("0"));
  constY_ = new QLineEdit(QStringLiteral("500"));
  int r = 0;
  cl->addWidget(coordOut_, r++, 0, 1, 2);
  for (const auto& [label, edit] : std::vector<std::pair<QString, QWidget*>>{
           {QStringLiteral("坐标系名称"), coordName_},
           {QStringLiteral("基础椭球"), ellipsoid_},
           {QStringLiteral("长半轴(m)"), ellA_},
           {QStringLiteral("扁率(分母)"), ellF_},
           {QStringLiteral("中央子午线经度(d.ms)"), centralMeridian_},
           {QStringLiteral("投影面高程(m)"), projHeight_},
           {QStringLiteral("Y坐标加常数(km)"), constY_}}) {
    cl->addWidget(new QLabel(label), r, 0);
    cl->addWidget(edit, r++, 1);
  }
  lay->addWidget(group(QStringLiteral("坐标系"), cl));
  connect(ellipsoid_, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (!loading_) setEllipsoid(i);
  });

  auto* ol = new QGridLayout;
  orgOut_ = new QCheckBox(QStringLiteral("输出"));
  ol->addWidget(orgOut_, 0, 0, 1, 2);
  const char* orgLabels[] = {"测量单位：", "测量时间：", "测量人员："};
  for (int i = 0; i < 3; ++i) {
    orgFields_[i] = new QLineEdit;
    ol->addWidget(new QLabel(QString::fromUtf8(orgLabels[i])), i + 1, 0);
    ol->addWidget(orgFields_[i], i + 1, 1);
  }
  lay->addWidget(group(QStringLiteral("测量单位"), ol));

  auto* al = new QGridLayout;
  helmert_ = new QCheckBox(QStringLiteral("进行赫尔默特方差匹配迭代"));
  coordLimit_ = new QLineEdit(QStringLiteral("2"));
  coordRounds_ = new QSpinBox;
  coordRounds_->setRange(1, 1000);
  coordRounds_->setValue(20);
  distModel_ = new QComboBox;
  distModel_->addItems({QStringLiteral("Ms=√[A*A+B*B*S*S]"), QStringLiteral("Ms=A+B*S")});
  posterior_ = new QRadioButton(QStringLiteral("验后精度"));
  prior_ = new QRadioButton(QStringLiteral("验前精度"));
  auto* pg = new QButtonGroup(w);
  pg->addButton(posterior_);
  pg->addButton(prior_);
  posterior_->setChecked(true);
  mergeBackForth_ = new QCheckBox(QStringLiteral("往返距离观测先平差"));
  mergeBackForth_->setChecked(true);
  chiTest_ = new QCheckBox(QStringLiteral("平差验后方差置信检验"));
  autoRelative_ = new QCheckBox(QStringLiteral("自动添加测边"));
  switchPage_ = new QCheckBox(QStringLiteral("平差完成后自动切换到此页"));
  switchPage_->setChecked(true);
  capRelative_ = new QCheckBox(QStringLiteral("精度超过1/100万按1/100万显示"));
  capRelative_->setChecked(true);
  r = 0;
  al->addWidget(helmert_, r++, 0, 1, 2);
  al->addWidget(new QLabel(QStringLiteral("坐标迭代限值(mm): ")), r, 0);
  al->addWidget(coordLimit_, r++, 1);
  al->addWidget(new QLabel(QStringLiteral("坐标迭代次数:")), r, 0);
  al->addWidget(coordRounds_, r++, 1);
  al->addWidget(new QLabel(QStringLiteral("距离误差计算方式")), r, 0);
  al->addWidget(distModel_, r++, 1);
  al->addWidget(new QLabel(QStringLiteral("精度评定使用")), r, 0);
  auto* pr = new QHBoxLayout;
  pr->addWidget(posterior_);
  pr->addWidget(prior_);
  al->addLayout(pr, r++, 1);
  for (QCheckBox* b : {mergeBackForth_, chiTest_, autoRelative_, switchPage_, capRelative_})
    al->addWidget(b, r++, 0, 1, 2);
  lay->addWidget(group(QStringLiteral("平差设置"), al));

  auto* nl = new QGridLayout;
  netName_ = new QLineEdit(QStringLiteral("导线网1"));
  sameFileName_ = new QCheckBox(QStringLiteral("同文件名"));
  nl->addWidget(new QLabel(QStringLiteral("测量网名称")), 0, 0);
  nl->addWidget(netName_, 0, 1);
  nl->addWidget(sameFileName_, 1, 0, 1, 2);
  lay->addWidget(group(QStringLiteral("网名"), nl));
  lay->addStretch(1);
  return w;
}

QWidget* Tpmainform::buildNetPage() {
  auto* split = new QSplitter(Qt::Horizontal);
  auto* left = new QWidget;
  auto* ll = new QVBoxLayout(left);
  auto* tools = new QGridLayout;
  tools->addWidget(button(QStringLiteral("打开观测值文件"), this,
                          [this] {
                            if (!host()) return;
                            const QString f =
                                host()->getOpenFilename(QStringLiteral("打开平面边角网观测数据"),
                                                        QString(), QStringLiteral(".in2"));
                            if (f.isEmpty()) return;
                            try {
                              setEditorLines(readTextLines(ss(f)));
                              changed();
                            } catch (const std::exception& e) {
                              report(QStringList{qs(e.what())}, true);
                            }
                          }),
                   0, 0);
  tools->addWidget(button(QStringLiteral("保存观测值文件"), this,
                          [this] {
                            if (!host()) return;
                            const QString f =
                                host()->getSaveFilename(QStringLiteral("保存平面边角网观测数据"),
                                                        QString(), QStringLiteral(".in2"));
                            if (f.isEmpty()) return;
                            try {
                              std::string text;
                              for (const auto& l : editorLines()) text += l + "\r\n";
                              writeFileAtomic(ss(f), text);
                            } catch (const std::exception& e) {
                              report(QStringList{qs(e.what())}, true);
                            }
                          }),
                   0, 1);
  tools->addWidget(button(QStringLiteral("从剪贴板中拷贝数据"), this,
                          [this] {
                            const QString t = QApplication::clipboard()->text();
                            if (t.isEmpty()) return;
                            netEdit_->appendPlainText(t);
                            changed();
                          }),
                   0, 2);
  tools->addWidget(button(QStringLiteral("数据行检查"), this, [this] { checkDataLines(); }), 1, 0);
  tools->addWidget(button(
                       QStringLiteral("一点一方向"), this, [this] { addOnePointOneDirection(); },
                       QStringLiteral("自动添加一点一方向")),
                   1, 1);
  autoInput_ = new QCheckBox(QStringLiteral("自动输入"));
  tools->addWidget(autoInput_, 1, 2);
  tools->addWidget(button(
                       QStringLiteral("单导线转换"), this, [this] { convertTraverse(); },
                       QStringLiteral("每行一条导线边：点名,距离,角度[,距离误差,角度误差]")),
                   2, 0);
  ll->addLayout(tools);
  netEdit_ = new QPlainTextEdit;
  netEdit_->setPlaceholderText(QStringLiteral("网形文件可以直接编辑、打开、保存"));
  netEdit_->setToolTip(QStringLiteral("网形文件可以直接编辑、打开、保存"));
  netEdit_->setLineWrapMode(QPlainTextEdit::NoWrap);
  netEdit_->installEventFilter(this);
  connect(netEdit_, &QPlainTextEdit::textChanged, this, [this] { changed(); });
  connect(netEdit_, &QPlainTextEdit::cursorPositionChanged, this, [this] {
    lineLabel_->setText(QStringLiteral("行：行%1").arg(netEdit_->textCursor().blockNumber() + 1));
  });
  ll->addWidget(netEdit_, 1);
  lineLabel_ = new QLabel(QStringLiteral("行："));
  ll->addWidget(lineLabel_);
  split->addWidget(left);

  auto* mid = new QWidget;
  auto* ml = new QVBoxLayout(mid);
  ml->addStretch(1);
  ml->addWidget(button(
      QStringLiteral("=>"), this, [this] { textToTable(); },
      QStringLiteral("文本格式导入到表格(注意不支持边侧观测值类型)")));
  ml->addWidget(button(
      QStringLiteral("<="), this, [this] { tableToText(); },
      QStringLiteral("表格数据转换为文本格式")));
  ml->addStretch(1);
  mid->setMaximumWidth(60);
  split->addWidget(mid);

  auto* right = new QWidget;
  auto* rl = new QVBoxLayout(right);
  auto* fl = new QHBoxLayout;
  stnFilter_ = new QComboBox;
  aimFilter_ = new QComboBox;
  stnFilter_->addItem(QString::fromUtf8(kAllRows));
  aimFilter_->addItem(QString::fromUtf8(kAllRows));
  scrollTo_ = new QCheckBox(QStringLiteral("滚动到"));
  fl->addWidget(new QLabel(QStringLiteral("测站")));
  fl->addWidget(stnFilter_, 1);
  fl->addWidget(new QLabel(QStringLiteral("方向点")));
  fl->addWidget(aimFilter_, 1);
  fl->addWidget(scrollTo_);
  fl->addWidget(button(
      QStringLiteral("导入距离"), this,
      [this] {
        std::vector<std::string> lines;
        for (const auto& l :
             QApplication::clipboard()->text().split(QRegularExpression(QStringLiteral("[\r\n]+"))))
          if (!l.trimmed().isEmpty()) lines.push_back(ss(l));
        const int n = dm_->importDistances(lines);
        fillFilters(dm_->rawNames());
        report(QStringList{QStringLiteral("导入距离观测值%1个。").arg(n)});
      },
      QStringLiteral("导入距离观测值")));
  rl->addLayout(fl);
  connect(stnFilter_, &QComboBox::activated, this,
          [this](int i) { setStationFilter(stnFilter_->itemText(i)); });
  connect(aimFilter_, &QComboBox::activated, this,
          [this](int i) { setTargetFilter(aimFilter_->itemText(i)); });
  rawGrid_ = makeGrid(&dm_->Raw);
  rawGrid_->setItemDelegate(new TrawNameDelegate(
      [this] {
        const rawFilterNames n = dm_->rawNames();
        QStringList all = toQ(n.stations) + toQ(n.targets);
        all.removeDuplicates();
        all.sort(Qt::CaseInsensitive);
        return all;
      },
      rawGrid_));
  // After every change the filter lists follow the table.
  connect(rawGrid_->model(), &QAbstractItemModel::dataChanged, this, [this] {
    const QString s = stnFilter_->currentText(), a = aimFilter_->currentText();
    fillFilters(dm_->rawNames());
    stnFilter_->setCurrentText(s);
    aimFilter_->setCurrentText(a);
  });
  rl->addWidget(rawGrid_, 1);
  split->addWidget(right);
  split->setStretchFactor(0, 1);
  split->setStretchFactor(2, 1);
  return split;
}

QWidget* Tpmainform::buildTreePage() {
  auto* w = new QWidget;
  auto* lay = new QHBoxLayout(w);
  tree_ = new QTreeWidget;
  tree_->setHeaderLabel(QStringLiteral("测站"));
  lay->addWidget(tree_, 1);
  auto* side = new QVBoxLayout;
  side->addWidget(button(
      QStringLiteral("导入"), this, [this] { importTree(); },
      QStringLiteral("从测网观测文件导入")));
  const char* moves[] = {"|←", "↑", "↓", "→|"};
  auto* ml = new QHBoxLayout;
  for (int i = 0; i < 4; ++i)
    ml->addWidget(button(QString::fromUtf8(moves[i]), this, [this, i] { moveTreeStation(i); }));
  side->addLayout(ml);
  side->addWidget(new QLabel(QStringLiteral("指定归零方向的方向值(dms)")));
  zeroStart_ = new QLineEdit(QStringLiteral("0"));
  side->addWidget(zeroStart_);
  side->addWidget(button(
      QStringLiteral("归零到该方向"), this, [this] { zeroTreeStation(); },
      QStringLiteral("将该测站的方向归零到所选的方向点")));
  withErrors_ = new QCheckBox(QStringLiteral("含观测误差"));
  side->addWidget(withErrors_);
  side->addWidget(button(
      QStringLiteral("导出"), this, [this] { exportTree(); }, QStringLiteral("导出测站数据")));
  side->addStretch(1);
  lay->addLayout(side);
  return w;
}

QWidget* Tpmainform::buildConvertPage() {
  auto* w = new QWidget;
  auto* lay = new QVBoxLayout(w);
  convertTabs_ = new QTabWidget;
  auto tab = [this](const char* caption, const std::vector<QWidget*>& controls) {
    auto* page = new QWidget;
    auto* pl = new QHBoxLayout(page);
    for (QWidget* c : controls) pl->addWidget(c);
    pl->addStretch(1);
    convertTabs_->addTab(page, QString::fromUtf8(caption));
  };
  // FSDI: heights, and the field-check limits it shows (no converter reads them).
  fsdiHeights_ = new QCheckBox(QStringLiteral("带高程"));
  std::vector<QWidget*> fsdi{fsdiHeights_};
  for (const auto& [label, value] :
       std::vector<std::pair<const char*, const char*>>{{"半测回归零差(\")", "6"},
                                                        {"方向2C互差(\")", "9"},
                                                        {"各测回归零后方向差(\")", "6"},
                                                        {"半测回间距离较差(mm)", "1"},
                                                        {"测回间距离较差(mm)", "1"}}) {
    fsdi.push_back(new QLabel(QString::fromUtf8(label)));
    auto* e = new QLineEdit(QString::fromUtf8(value));
    e->setMaximumWidth(40);
    fsdi.push_back(e);
  }
  fsdiHeightLines_ = new QPlainTextEdit;
  fsdiHeightLines_->setMaximumHeight(60);
  fsdi.push_back(button(QStringLiteral("分离高差数据"), this, [this] { splitResultHeights(); }));
  fsdi.push_back(fsdiHeightLines_);
  tab("FSDI", fsdi);
  // TCAS: plane or height data, the two distance errors of the precision line.
  tcasPlane_ = new QRadioButton(QStringLiteral("平面观测数据"));
  auto* tcasHeights = new QRadioButton(QStringLiteral("高差观测数据"));
  tcasPlane_->setChecked(true);
  auto* tcasGroup = new QButtonGroup(w);
  tcasGroup->addButton(tcasPlane_);
  tcasGroup->addButton(tcasHeights);
  tcasFixed_ = new QLineEdit(QStringLiteral("2"));
  tcasPpm_ = new QLineEdit(QStringLiteral("2"));
  tab("TCAS", {new QLabel(QStringLiteral("转换数据")), tcasHeights, tcasPlane_,
               new QLabel(QStringLiteral("固定误差(mm)")), tcasFixed_,
               new QLabel(QStringLiteral("比例误差(ppm)")), tcasPpm_});
  // South: plane or height data; the fourth height column as a distance or a set-up count.
  southPlane_ = new QRadioButton(QStringLiteral("平面数据"));
  auto* southHeights = new QRadioButton(QStringLiteral("高程数据"));
  southPlane_->setChecked(true);
  auto* southGroup = new QButtonGroup(w);
  southGroup->addButton(southPlane_);
  southGroup->addButton(southHeights);
  southDistance_ = new QRadioButton(QStringLiteral("距离"));
  auto* southCount = new QRadioButton(QStringLiteral("测站数"));
  southDistance_->setChecked(true);
  auto* countGroup = new QButtonGroup(w);
  countGroup->addButton(southDistance_);
  countGroup->addButton(southCount);
  tab("南方平差易", {southPlane_, southHeights, new QLabel(QStringLiteral("观测边长:")),
                     southDistance_, southCount});
  sucDropHeights_ = new QCheckBox(QStringLiteral("不取高差数据"));
  tab("SUC", {sucDropHeights_});
  convertTabs_->setMaximumHeight(100);
  lay->addWidget(convertTabs_);
  auto* hl = new QHBoxLayout;
  hl->addWidget(button(QStringLiteral("选择文件"), this, [this] { chooseRecordFiles(); }));
  hl->addWidget(button(
      QStringLiteral("查看原始数据"), this, [this] { viewRecordFile(); },
      QStringLiteral("显示光标所在行的文件内容，以便查看和修改")));
  convertDirect_ = new QCheckBox(QStringLiteral("直接提取"));
  hl->addWidget(convertDirect_);
  hl->addWidget(button(
      QStringLiteral("→"), this, [this] { convertRecords(); },
      QStringLiteral("转换为KVT的观测数据格式")));
  hl->addWidget(button(QStringLiteral("全选+拷贝"), this, [this] {
    QApplication::clipboard()->setText(convertResult_->toPlainText());
  }));
  betweenTargets_ = new QCheckBox(QStringLiteral("提取方向点间的高差"));
  betweenTargets_->setToolTip(QStringLiteral("距离取前后视距离之和"));
  hl->addWidget(button(QStringLiteral("提取高差"), this, [this] { extractResultHeights(); }));
  hl->addWidget(betweenTargets_);
  hl->addWidget(button(QStringLiteral("删H"), this, [this] { removeResultHLines(); }));
  hl->addStretch(1);
  lay->addLayout(hl);
  auto* split = new QSplitter(Qt::Horizontal);
  convertSource_ = new QPlainTextEdit;
  convertSource_->setPlaceholderText(
      QStringLiteral("每行一个记录文件名，或勾选“直接提取”后粘贴记录"));
  convertResult_ = new QPlainTextEdit;
  split->addWidget(convertSource_);
  split->addWidget(convertResult_);
  lay->addWidget(split, 1);
  return w;
}

namespace {
std::vector<std::string> linesOf(const QPlainTextEdit* e) {
  std::vector<std::string> out;
  for (const QString& l : e->toPlainText().split(QLatin1Char('\n'))) out.push_back(ss(l));
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}
}  // namespace

// The text tools on a box's lines: a line they cannot read is reported with its number and the
// box is left as it was.
bool Tpmainform::runTextTool(const QString& what, const std::function<void()>& tool) {
  try {
    tool();
    return true;
  } catch (const TrecordError& e) {
    report(QStringList{what + QStringLiteral("：第%1行：").arg(e.line()) + qs(e.text())}, true);
  } catch (const std::exception& e) {
    report(QStringList{what + QStringLiteral("：") + qs(e.what())}, true);
  }
  return false;
}

void Tpmainform::splitResultHeights() {
  runTextTool(QStringLiteral("分离高差数据"), [this] {
    fsdiHeightLines_->setPlainText(
        toQ(splitStationHeights(linesOf(convertResult_))).join(QLatin1Char('\n')));
  });
}

void Tpmainform::extractResultHeights() {
  runTextTool(QStringLiteral("提取高差"), [this] {
    convertResult_->setPlainText(
        toQ(extractTrigHeights(linesOf(convertResult_), betweenTargets_->isChecked()))
            .join(QLatin1Char('\n')));
  });
}

void Tpmainform::removeResultHLines() {
  runTextTool(QStringLiteral("删H"), [this] {
    convertResult_->setPlainText(
        toQ(removeHLines(linesOf(convertResult_))).join(QLatin1Char('\n')));
  });
}

void Tpmainform::convertTraverse() {
  runTextTool(QStringLiteral("单导线转换"), [this] {
    std::vector<std::string> info;
    const std::vector<std::string> blocks = convertSingleTraverse(editorLines(), &info);
    report(info);
    setEditorLines(blocks);
    changed();
  });
}

void Tpmainform::chooseRecordFiles() {
  const QStringList files = chooseFilesHook ? chooseFilesHook(recordFolder_)
                                            : QFileDialog::getOpenFileNames(
                                                  this, QStringLiteral("选择文件"), recordFolder_);
  if (files.isEmpty()) return;
  recordFolder_ = QFileInfo(files.back()).absolutePath();
  for (const QString& f : files) convertSource_->appendPlainText(QDir::toNativeSeparators(f));
}

bool Tpmainform::viewRecordFile() {
  const QString name = convertSource_->textCursor().block().text().trimmed();
  const QFileInfo info(name);
  if (name.isEmpty() || !info.isFile()) {
    report(QStringList{QStringLiteral("请将光标放在一个记录文件名所在的行上！")}, true);
    return false;
  }
  // The box is an editor: a record too large to edit there is not loaded into it.
  constexpr qint64 kMaxView = 16 * 1024 * 1024;
  if (info.size() > kMaxView) {
    report(QStringList{QStringLiteral("文件太大，不能在此查看：") + name}, true);
    return false;
  }
  try {
    const std::vector<std::string> lines = readTextLines(ss(name));
    convertSource_->setPlainText(toQ(lines).join(QLatin1Char('\n')));
  } catch (const std::exception& e) {
    report(QStringList{qs(e.what())}, true);
    return false;
  }
  recordFolder_ = info.absolutePath();
  return true;
}

QWidget* Tpmainform::buildApproxPage() {
  auto* w = new QWidget;
  auto* lay = new QVBoxLayout(w);
  auto* hl = new QHBoxLayout;
  hl->addWidget(button(QStringLiteral("计算近似坐标"), this, [this] { computeApproxCoords(); }));
  hl->addWidget(button(
      QStringLiteral("载入高程"), this,
      [this] {
        if (!host()) return;
        const QString f =
            host()->getOpenFilename(QStringLiteral("载入高程"), QString(), QStringLiteral(".txt"));
        if (f.isEmpty()) return;
        try {
          const int n = dm_->loadHeights(readTextLines(ss(f)));
          report(QStringList{QStringLiteral("载入高程%1个。").arg(n)});
        } catch (const std::exception& e) {
          report(QStringList{qs(e.what())}, true);
        }
      },
      QStringLiteral("格式：序,点名,高程   或以空格间隔")));
  hl->addWidget(button(
      QStringLiteral("载入平差坐标"), this, [this] { dm_->loadAdjustedCoordinates(); },
      QStringLiteral("将平差好的坐标成果载入")));
  hl->addStretch(1);
  lay->addLayout(hl);
  lay->addWidget(makeGrid(&dm_->approx), 1);
  auto* rl = new QHBoxLayout;
  heightProjection_ = new QCheckBox(QStringLiteral("高程投影"));
  gaussProjection_ = new QCheckBox(QStringLiteral("高斯投影"));
  earthRadius_ = new QLineEdit(QStringLiteral("6371000"));
  rl->addWidget(heightProjection_);
  rl->addWidget(gaussProjection_);
  rl->addWidget(new QLabel(QStringLiteral("平均地球曲率半径(m):")));
  rl->addWidget(earthRadius_);
  rl->addWidget(button(QStringLiteral("投影改化"), this, [this] { chkPairs(); }));
  rl->addWidget(button(QStringLiteral("修改观测距离"), this, [this] { writeReducedNet(); }));
  updateRaw_ = new QCheckBox(QStringLiteral("更新到测网观测表"));
  rl->addWidget(updateRaw_);
  rl->addStretch(1);
  lay->addLayout(rl);
  auto* cl = new QHBoxLayout;
  addConstant_ = new QLineEdit(QStringLiteral("0"));
  mulConstant_ = new QLineEdit(QStringLiteral("0"));
  slopeConstant_ = new QCheckBox(QStringLiteral("改正斜距"));
  cl->addWidget(new QLabel(QStringLiteral("加常数(mm)")));
  cl->addWidget(addConstant_);
  cl->addWidget(new QLabel(QStringLiteral("乘常数(ppm)")));
  cl->addWidget(mulConstant_);
  cl->addWidget(slopeConstant_);
  cl->addWidget(button(
      QStringLiteral("常数改正"), this, [this] { constantCorrect(); },
      QStringLiteral("距离加乘常数改正，会修改表中的往测、返测距离")));
  cl->addStretch(1);
  lay->addLayout(cl);
  lay->addWidget(makeGrid(&dm_->distance), 1);
  return w;
}

QWidget* Tpmainform::buildDirectionPage() {
  auto* w = new QWidget;
  auto* lay = new QVBoxLayout(w);
  auto* hl = new QHBoxLayout;
  hl->addWidget(button(QStringLiteral("载入方向观测值"), this, [this] {
    optionsFromControls();
    auto net = std::make_unique<TplaneWorkNet>();
    if (!net->read(dm_->netText)) {
      TStrings l;
      for (const auto& e : net->errors) l.push_back(inputErrorText(e));
      report(l, true);
      return;
    }
    loadDirections(*net, dm_->L);
    reduced_ = std::move(net);
  }));
  sphericalReduction_ = new QCheckBox(QStringLiteral("近似计算"));
  hl->addWidget(sphericalReduction_);
  hl->addWidget(button(QStringLiteral("(曲改直)方向改化"), this, [this] {
    directionReductionSettings s;
    s.spherical = sphericalReduction_->isChecked();
    s.R = number(earthRadius_, s.R);
    s.falseEastingKm = number(constY_, 500);
    s.a = number(ellA_, s.a);
    s.invF = number(ellF_, s.invF);
    s.H0 = number(projHeight_, 0);
    arcToChordReduction(dm_->L, dm_->approx, s);
  }));
  hl->addWidget(button(QStringLiteral("修改方向观测值"), this, [this] {
    if (!reduced_) {
      report(QStringList{QStringLiteral("请先载入方向观测值！")}, true);
      return;
    }
    const int n = storeDirections(dm_->L, *reduced_);
    report(QStringList{QStringLiteral("修改方向观测值%1个。").arg(n)});
    writeReducedNet();
  }));
  hl->addStretch(1);
  lay->addLayout(hl);
  auto* split = new QSplitter(Qt::Vertical);
  split->addWidget(makeGrid(&dm_->L));
  // The deflection of the vertical: the astro-geodetic table, the GNSS-levelling table and the
  // single-line calculator.
  auto* dw = new QWidget;
  auto* dl = new QVBoxLayout(dw);
  dl->setContentsMargins(0, 0, 0, 0);
  auto* db = new QHBoxLayout;
  db->addWidget(
      button(QStringLiteral("计算垂线偏差"), this, [this] { computeDeflectionValues(); }));
  db->addWidget(button(QStringLiteral("垂线偏差改正"), this, [this] { correctForDeflection(); }));
  calcAzimuth_ = new QLineEdit(QStringLiteral("0"));
  calcZenith_ = new QLineEdit(QStringLiteral("90"));
  calcResult_ = new QLineEdit;
  calcResult_->setReadOnly(true);
  db->addWidget(new QLabel(QStringLiteral("方位A(d.ms)")));
  db->addWidget(calcAzimuth_);
  db->addWidget(new QLabel(QStringLiteral("天顶距z(d.ms)")));
  db->addWidget(calcZenith_);
  db->addWidget(button(QStringLiteral("改正数(\")"), this, [this] { deflectionCalculator(); }));
  db->addWidget(calcResult_);
  db->addStretch(1);
  dl->addLayout(db);
  deflectionGrid_ = makeGrid(&dm_->DFLV);
  dl->addWidget(deflectionGrid_, 1);
  auto* gnss = new QHBoxLayout;
  gnss->addWidget(makeGrid(&dm_->GLflct), 3);
  auto* gnssSide = new QVBoxLayout;
  gnssStation_ = new QComboBox;
  gnssPoints_ = new QListWidget;
  gnssPoints_->setToolTip(QStringLiteral("勾选两个已知点"));
  gnssSide->addWidget(button(QStringLiteral("载入点名"), this, [this] { fillGnssPoints(); }));
  gnssSide->addWidget(new QLabel(QStringLiteral("测站")));
  gnssSide->addWidget(gnssStation_);
  gnssSide->addWidget(gnssPoints_, 1);
  gnssSide->addWidget(button(QStringLiteral("计算"), this, [this] { gnssDeflection(); }));
  gnss->addWidget(group(QStringLiteral("GNSS几何水准法测定垂线偏差"), gnssSide), 1);
  dl->addLayout(gnss, 1);
  split->addWidget(dw);
  // Gyro azimuths.
  auto* gw = new QWidget;
  auto* gl = new QVBoxLayout(gw);
  gl->setContentsMargins(0, 0, 0, 0);
  auto* gb = new QHBoxLayout;
  gb->addWidget(new QLabel(QStringLiteral("陀螺方位")));
  gb->addWidget(button(
      QStringLiteral("计算"), this, [this] { computeGyro(); },
      QStringLiteral("第一行为起始已知边")));
  gb->addStretch(1);
  gl->addLayout(gb);
  gl->addWidget(makeGrid(&dm_->tolodata), 1);
  split->addWidget(gw);
  lay->addWidget(split, 1);
  return w;
}

void Tpmainform::constantCorrect() {
  report(constantCorrection(dm_->distance, dm_->approx, number(addConstant_, 0.0),
                            number(mulConstant_, 0.0), slopeConstant_->isChecked()));
  constantsApplied_ = true;
}

void Tpmainform::computeDeflectionValues() {
  computeDeflections(dm_->DFLV);
  changed();
}

void Tpmainform::correctForDeflection() {
  deflectionCorrection(dm_->L, dm_->DFLV, dm_->GLflct, dm_->approx);
}

void Tpmainform::deflectionCalculator() {
  calcResult_->clear();
  kvt::Table& t = dm_->DFLV;
  if (t.isEmpty() || t.recNo() < 0 || t.isNull("csi") || t.isNull("yita")) return;
  const double v = deflectionCorrectionSeconds(t.asFloat("csi"), t.asFloat("yita"),
                                               dms2rad(number(calcAzimuth_, 0.0)),
                                               dms2rad(number(calcZenith_, 90.0)));
  if (std::isfinite(v)) calcResult_->setText(qs(fmtNum(12, 2, v)));
}

void Tpmainform::fillGnssPoints() {
  const QString station = gnssStation_->currentText();
  gnssStation_->clear();
  gnssPoints_->clear();
  const kvt::Table& t = dm_->GLflct;
  for (int i = 0; i < t.storedRowCount(); ++i) {
    const QString name = qs(valueToText(t.storedValue(i, t.fieldIndex("点名"))));
    if (name.trimmed().isEmpty()) continue;
    gnssStation_->addItem(name);
    auto* it = new QListWidgetItem(name, gnssPoints_);
    it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
    it->setCheckState(Qt::Unchecked);
  }
  if (!station.isEmpty()) gnssStation_->setCurrentText(station);
}

bool Tpmainform::gnssDeflection() {
  QStringList checked;
  for (int i = 0; i < gnssPoints_->count() && checked.size() < 2; ++i)
    if (gnssPoints_->item(i)->checkState() == Qt::Checked) checked << gnssPoints_->item(i)->text();
  if (gnssStation_->currentText().isEmpty() || checked.size() < 2) {
    report(QStringList{QStringLiteral("请选择测站并勾选两个点！")}, true);
    return false;
  }
  std::vector<std::string> pane;
  const bool ok = gnssLevelDeflection(dm_->GLflct, ss(gnssStation_->currentText()), ss(checked[0]),
                                      ss(checked[1]), pane);
  if (!pane.empty()) report(pane, !ok);
  if (ok) changed();
  return ok;
}

void Tpmainform::computeGyro() {
  gyroReduction(dm_->tolodata);
  changed();
}

void Tpmainform::writeReducedNet() {
  if (!reduced_) {
    report(QStringList{QStringLiteral("请先进行投影改化！")}, true);
    return;
  }
  const std::vector<std::string> old = editorLines();
  report(QStringList{QStringLiteral("以下是修改前的观测数据：")} + toQ(old));
  setEditorLines(netTextFromNet(old, *reduced_));
  if (updateRaw_->isChecked())
    report(QStringList{QStringLiteral("更新观测表距离%1个。").arg(dm_->distancesToRaw())});
  changed();
}

QWidget* Tpmainform::buildClosurePage() {
  auto* w = new QWidget;
  auto* lay = new QVBoxLayout(w);
  auto* hl = new QHBoxLayout;
  searchLoops_ = new QCheckBox(QStringLiteral("闭合环"));
  searchTraverses_ = new QCheckBox(QStringLiteral("附合导线"));
  searchLoops_->setChecked(true);
  searchTraverses_->setChecked(true);
  hl->addWidget(searchLoops_);
  hl->addWidget(searchTraverses_);
  hl->addWidget(button(
      QStringLiteral("&R搜索"), this, [this] { chkLoopClosure(); },
      QStringLiteral("自动搜索环路")));
  closurePrecision_ = new QLabel;
  hl->addWidget(closurePrecision_, 1);
  lay->addLayout(hl);
  auto* split = new QSplitter(Qt::Vertical);
  auto* ml = new QHBoxLayout;
  auto* loopNames = new QPlainTextEdit;
  loopNames->setPlaceholderText(QStringLiteral("每行一个点名，首点重复结束(如A,B,C,A)"));
  loopNames->setMaximumHeight(60);
  ml->addWidget(loopNames, 1);
  ml->addWidget(button(QStringLiteral("添加"), this, [this, loopNames] {
    std::vector<std::string> names;
    for (const QString& l :
         loopNames->toPlainText().split(QRegularExpression(QStringLiteral("[\\s,]+"))))
      if (!l.trimmed().isEmpty()) names.push_back(ss(l.trimmed()));
    addManualLoop(names);
  }));
  ml->addWidget(button(
      QStringLiteral("输出"), this, [this] { outputClosures(); },
      QStringLiteral("将闭合差计算结果输出到Word")));
  lay->addLayout(ml);
  closureList_ = new TclosureList(this);
  closureList_->setToolTip(QStringLiteral("|选中拖拉到信息提示栏输出"));
  // The list's menu: clear it, delete the selected rows, write every row to the pane.
  closureList_->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* clearRows = new QAction(QStringLiteral("清除"), closureList_);
  connect(clearRows, &QAction::triggered, this, [this] { closureList_->clear(); });
  auto* deleteRows = new QAction(QStringLiteral("删除"), closureList_);
  connect(deleteRows, &QAction::triggered, this, [this] {
    for (QListWidgetItem* it : closureList_->selectedItems()) delete it;
  });
  auto* writeRows = new QAction(QStringLiteral("输出"), closureList_);
  connect(writeRows, &QAction::triggered, this, [this] {
    QStringList rows;
    for (int i = 0; i < closureList_->count(); ++i) rows << closureList_->item(i)->text();
    if (rows.isEmpty()) return;
    rows << QString() << closurePrecision_->text();
    report(rows);
  });
  closureList_->addActions({clearRows, deleteRows, writeRows});
  // Rows dragged from the list are written into the information pane (which is read-only
  // and takes no other drops).
  if (host() && host()->runInfo()) {
    QPlainTextEdit* pane = host()->runInfo();
    pane->viewport()->setAcceptDrops(true);
    pane->viewport()->installEventFilter(this);
  }
  split->addWidget(closureList_);
  split->addWidget(makeGrid(&dm_->closure));
  lay->addWidget(split, 1);
  return w;
}

QWidget* Tpmainform::buildAdjustPage() {
  auto* w = new QWidget;
  auto* lay = new QHBoxLayout(w);
  auto* left = new QVBoxLayout;
  left->addWidget(button(QStringLiteral("平差"), this, [this] { adjustNet(); }));
  auto* rl = new QGridLayout;
  robustScheme_ = new QComboBox;
  robustScheme_->addItems({QStringLiteral("等价方差-协方差"), QStringLiteral("丹麦法"),
                           QStringLiteral("Huber函数"), QStringLiteral("IGG方案")});
  robustScheme_->setCurrentIndex(2);
  blunderTimes_ = new QLineEdit(QStringLiteral("1.9"));
  robustLimit_ = new QLineEdit(QStringLiteral("0.1"));
  robustOn_ = new QCheckBox(QStringLiteral("稳健估计"));
  robustOn_->setChecked(true);
  rl->addWidget(robustOn_, 0, 0, 1, 2);
  rl->addWidget(new QLabel(QStringLiteral("方案")), 1, 0);
  rl->addWidget(robustScheme_, 1, 1);
  rl->addWidget(new QLabel(QStringLiteral("粗差阀值")), 2, 0);
  rl->addWidget(blunderTimes_, 2, 1);
  rl->addWidget(new QLabel(QStringLiteral("坐标收敛阀值(mm)")), 3, 0);
  rl->addWidget(robustLimit_, 3, 1);
  rl->addWidget(button(QStringLiteral("平差"), this, [this] { robustAdjust(); }), 4, 0, 1, 2);
  left->addWidget(group(QStringLiteral("稳健估计"), rl));
  left->addStretch(1);
  lay->addLayout(left);
  auto* right = new QVBoxLayout;
  right->addWidget(new QLabel(QStringLiteral("控制网平差综合信息")));
  reportBox_ = new QPlainTextEdit;
  reportBox_->setReadOnly(true);
  right->addWidget(reportBox_, 1);
  lay->addLayout(right, 1);
  return w;
}

QWidget* Tpmainform::buildResultPage() {
  auto* w = new QWidget;
  auto* lay = new QVBoxLayout(w);
  auto* hl = new QHBoxLayout;
  findPoint_ = new QLineEdit;
  findPoint_->setToolTip(QStringLiteral("输入点名，表格自动定位"));
  findPoint_->setPlaceholderText(QStringLiteral("输入点名，表格自动定位"));
  connect(findPoint_, &QLineEdit::textChanged, this, [this](const QString& t) {
    if (t.isEmpty()) return;
    kvt::Table& p = dm_->point;
    const std::string key = upperAscii(ss(t));
    for (int r = 0; r < p.rowCount(); ++r)
      if (upperAscii(p.cellText(r, p.fieldIndex("name"))).find(key) != std::string::npos) {
        p.moveTo(r);
        break;
      }
  });
  hl->addWidget(findPoint_);
  needRun_.push_back(button(QStringLiteral("检查"), this, [this] { checkResults(); }));
  hl->addWidget(needRun_.back());
  saveResultButton_ = button(QStringLiteral("保存控制网数据"), this, [this] { saveNetResult(); });
  hl->addWidget(saveResultButton_);
  auto* names = new QPlainTextEdit;
  names->setPlaceholderText(QStringLiteral("新点名，旧点名"));
  names->setMaximumHeight(48);
  hl->addWidget(names, 1);
  hl->addWidget(button(
      QStringLiteral("替换"), this,
      [this, names] {
        QString text = names->toPlainText();
        if (text.trimmed().isEmpty()) text = QApplication::clipboard()->text();
        std::vector<std::string> lines;
        for (const QString& l : text.split(QRegularExpression(QStringLiteral("[\r\n]+"))))
          if (!l.trimmed().isEmpty()) lines.push_back(ss(l));
        const std::string pane = dm_->renamePointTable(lines);
        report(QStringList{qs(pane)});
        changed();
        updateRunButtons();
      },
      QStringLiteral("按下表或剪贴板数据替换表格中的点名")));
  hl->addStretch(1);
  lay->addLayout(hl);
  // The angle query: station, back and fore point by name; the fields of the two lines and the
  // angle below them.
  auto* ag = new QGridLayout;
  const char* angleCaptions[3] = {"测站", "后视", "前视"};
  for (int i = 0; i < 3; ++i) {
    angleNames_[i] = new QLineEdit;
    ag->addWidget(new QLabel(QString::fromUtf8(angleCaptions[i])), 0, 2 * i);
    ag->addWidget(angleNames_[i], 0, 2 * i + 1);
  }
  needRun_.push_back(button(
      QStringLiteral("↓角度误差"), this, [this] { queryAngle(); },
      QStringLiteral("计算测站至前视、后视的边长方位及其误差和夹角误差")));
  ag->addWidget(needRun_.back(), 0, 6);
  const char* fieldCaptions[kAngleFields] = {
      "前视边长",         "前视方位",     "后视边长",         "后视方位",     "夹角",
      "前视边长误差(mm)", "前视方位误差", "后视边长误差(mm)", "后视方位误差", "夹角误差"};
  for (int i = 0; i < kAngleFields; ++i) {
    angleFields_[i] = new QLineEdit;
    angleFields_[i]->setReadOnly(true);
    angleFields_[i]->setToolTip(QString::fromUtf8(fieldCaptions[i]));
    angleFields_[i]->setPlaceholderText(QString::fromUtf8(fieldCaptions[i]));
    ag->addWidget(angleFields_[i], 1 + i / 5, i % 5);
  }
  // The point error in a direction of the current point row: a click on either caption.
  auto* pg = new QHBoxLayout;
  pointErrorGroup_ = new QGroupBox(QStringLiteral("任意方向的点位误差"));
  pointErrorGroup_->setLayout(pg);
  pg->addWidget(new QLabel(QStringLiteral("方位(d.ms):")));
  errorAzimuth_ = new QLineEdit(QStringLiteral("0"));
  pg->addWidget(errorAzimuth_);
  const char* errorCaptions[2] = {"切向误差(mm)", "右法向误差(mm)"};
  for (int i = 0; i < 2; ++i) {
    auto* b = button(QString::fromUtf8(errorCaptions[i]), this, [this] { queryPointError(); });
    b->setFlat(true);
    pg->addWidget(b);
    pointErrorFields_[i] = new QLineEdit;
    pointErrorFields_[i]->setReadOnly(true);
    pg->addWidget(pointErrorFields_[i]);
  }
  locateDistAzim_ = new QCheckBox(QStringLiteral("定位到方向边"));
  auto* queries = new QHBoxLayout;
  queries->addLayout(ag, 3);
  queries->addWidget(pointErrorGroup_, 2);
  queries->addWidget(locateDistAzim_);
  lay->addLayout(queries);
  auto* split = new QSplitter(Qt::Vertical);
  pointGrid_ = makeGrid(&dm_->point);
  split->addWidget(pointGrid_);
  directionGrid_ = makeGrid(&dm_->Direction);
  connect(directionGrid_, &QAbstractItemView::clicked, this, [this](const QModelIndex& i) {
    if (locateDistAzim_->isChecked()) locateDirectionLine(i.row());
  });
  split->addWidget(directionGrid_);
  split->addWidget(makeGrid(&dm_->distazim));
  lay->addWidget(split, 1);
  return w;
}

void Tpmainform::queryAngle() {
  for (QLineEdit* e : angleFields_) e->clear();
  if (!dm_->lastRun) return;
  const TplaneAdjust::angleQuery a = dm_->lastRun->queryAngle(ss(angleNames_[0]->text().trimmed()),
                                                              ss(angleNames_[1]->text().trimmed()),
                                                              ss(angleNames_[2]->text().trimmed()));
  if (!a.error.empty()) {
    angleFields_[4]->setText(qs(a.error));
    return;
  }
  const std::string texts[kAngleFields] = {fmtNum(12, 4, a.distFore), fmtNum(12, 6, a.azFore),
                                           fmtNum(12, 4, a.distBack), fmtNum(12, 6, a.azBack),
                                           fmtNum(12, 6, a.angle),    fmtNum(12, 2, a.msFore),
                                           fmtNum(12, 2, a.maFore),   fmtNum(12, 2, a.msBack),
                                           fmtNum(12, 2, a.maBack),   fmtNum(12, 2, a.mAngle)};
  for (int i = 0; i < kAngleFields; ++i) angleFields_[i]->setText(qs(texts[i]));
}

void Tpmainform::queryPointError() {
  for (QLineEdit* e : pointErrorFields_) e->clear();
  kvt::Table& p = dm_->point;
  if (p.isEmpty() || p.recNo() < 0) {
    pointErrorGroup_->setTitle(QStringLiteral("任意方向的点位误差"));
    return;
  }
  // The current row as shown (a known point has no precision: its errors read 0).
  planePointRow row;
  row.name = p.text("name");
  row.Mx = p.isNull("Mx") ? 0.0 : p.asFloat("Mx");
  row.My = p.isNull("My") ? 0.0 : p.asFloat("My");
  pointErrorGroup_->setTitle(qs(row.name) + QStringLiteral(" 任意方向的点位误差"));
  const std::array<double, 2> e =
      TplaneAdjust::pointErrorInDirection(row, number(errorAzimuth_, 0.0));
  for (int i = 0; i < 2; ++i) pointErrorFields_[i]->setText(qs(fmtNum(12, 2, e[i])));
}

bool Tpmainform::locateDirectionLine(int row) {
  kvt::Table& d = dm_->Direction;
  if (row < 0 || row >= d.rowCount()) return false;
  const std::string station = d.cellText(row, d.fieldIndex("station"));
  const std::string aim = d.cellText(row, d.fieldIndex("aim"));
  return dm_->distazim.locate("this;that", std::vector<kvt::Value>{station, aim});
}

QWidget* Tpmainform::buildRelativePage() {
  auto* w = new QWidget;
  auto* lay = new QVBoxLayout(w);
  auto* hl = new QHBoxLayout;
  needRun_.push_back(
      button(QStringLiteral("载入方向边"), this, [this] { loadRelativeLines(true); }));
  hl->addWidget(needRun_.back());
  needRun_.push_back(
      button(QStringLiteral("载入距离边"), this, [this] { loadRelativeLines(false); }));
  hl->addWidget(needRun_.back());
  hl->addWidget(button(QStringLiteral("整理"), this, [this] { tidyRelative(); }));
  needRun_.push_back(button(QStringLiteral("计算"), this, [this] { computeRelative(); }));
  hl->addWidget(needRun_.back());
  hl->addStretch(1);
  lay->addLayout(hl);
  lay->addWidget(makeGrid(&dm_->DA), 1);
  return w;
}

QWidget* Tpmainform::buildComparePage() {
  auto* w = new QWidget;
  auto* lay = new QHBoxLayout(w);
  auto* left = new QVBoxLayout;
  auto* hl = new QHBoxLayout;
  auto* toGiven = new QCheckBox(QStringLiteral("作为原坐标"));
  hl->addWidget(toGiven);
  hl->addWidget(button(
      QStringLiteral("&Y拷贝坐标"), this,
      [this, toGiven] {
        dm_->copyPointsToFree(toGiven->isChecked());
        changed();
      },
      QStringLiteral("拷贝平差后的坐标")));
  auto* stableFirst = new QCheckBox(QStringLiteral("先自由变换"));
  hl->addWidget(stableFirst);
  hl->addWidget(button(
      QStringLiteral("&P比较"), this,
      [this, stableFirst] {
        report(dm_->compareFree(stableFirst->isChecked() ? 1 : 0, false));
        changed();
      },
      QStringLiteral("自由网拟稳变换方法(适用小角度旋转)")));
  adoptButton_ = button(
      QStringLiteral("采用变换结果"), this, [this] { adoptFreeFit(); },
      QStringLiteral("平差坐标及其协方差采用拟稳变换的结果"));
  adoptButton_->setVisible(false);
  connect(stableFirst, &QCheckBox::toggled, adoptButton_, &QWidget::setVisible);
  hl->addWidget(adoptButton_);
  auto* scale = new QCheckBox(QStringLiteral("缩放 "));
  hl->addWidget(scale);
  hl->addWidget(button(QStringLiteral("比较"), this, [this, scale] {
    report(dm_->compareFree(2, scale->isChecked()));
    changed();
  }));
  hl->addStretch(1);
  left->addLayout(hl);
  auto* sl = new QHBoxLayout;
  splitBox_ = new QCheckBox(QStringLiteral("较差分解到纵横向"));
  splitTyped_ = new QCheckBox(QStringLiteral("纵向方位："));
  splitAzimuth_ = new QLineEdit(QStringLiteral("0"));
  splitAzimuth_->setToolTip(QStringLiteral("纵向的方位角(d.ms)；不选则按各点新坐标连线的切线方向"));
  connect(splitBox_, &QCheckBox::toggled, this, [this](bool on) { splitFree(on); });
  sl->addWidget(splitBox_);
  sl->addWidget(splitTyped_);
  sl->addWidget(splitAzimuth_);
  sl->addStretch(1);
  left->addLayout(sl);
  left->addWidget(makeGrid(&dm_->free), 1);
  showSplitColumns(false);
  lay->addLayout(left, 2);
  auto* right = new QVBoxLayout;
  right->addWidget(button(QStringLiteral("选择测站点比较"), this, [this] { resetStationList(); }));
  right->addWidget(button(QStringLiteral("重置测站"), this, [this] { resetStationList(); }));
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
  right->addWidget(button(QStringLiteral("比较"), this, [this] { compareTwoStations(); }));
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
  kl->addWidget(button(QStringLiteral("测站检查"), this, [this] { checkListedStations(); }), 3, 0,
                1, 2);
  right->addLayout(kl);
  left->addWidget(makeGrid(&dm_->distAngle), 1);
  lay->addLayout(right, 1);
  return w;
}

QWidget* Tpmainform::buildOutputPage() {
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
  rl->addWidget(button(QStringLiteral("输出"), this, [this] { OutReport(); }));
  rl->addStretch(1);
  lay->addWidget(group(QStringLiteral("输出报告"), rl));

  auto* sl = new QGridLayout;
  auto edit = [](const char* v) { return new QLineEdit(QString::fromUtf8(v)); };
  scnNameSize_ = edit("10");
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
    sl->addWidget(e.second, r++, 2);
  }
  sl->addWidget(button(QStringLiteral("绘图"), this, [this] { drawScreenMap(); }), r, 0);
  sl->addWidget(button(QStringLiteral("连线图"), this, [this] { drawConnectionMap(); }), r++, 1);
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
  cl->addWidget(button(QStringLiteral("C&AD网图"), this, [this] { drawOutCadMap({}); }), r++, 0, 1,
                2);
  auto* cg = group(QStringLiteral("AutoCAD图形"), cl);
  auto* right = new QVBoxLayout;
  right->addWidget(sg);
  right->addWidget(cg);
  right->addStretch(1);
  lay->addLayout(right);
  lay->addStretch(1);
  return w;
}

// ---- settings ----

std::vector<Tpmainform::SettingEntry> Tpmainform::settingEntries() {
  auto boolEntry = [](const char* name, QCheckBox* b) {
    return SettingEntry{name,
                        [b] { return b->isChecked() ? QStringLiteral("1") : QStringLiteral("0"); },
                        [b](const QString& t) {
                          const QString v = t.trimmed().toLower();
                          b->setChecked(v == QStringLiteral("1") || v == QStringLiteral("true"));
                        }};
  };
  auto text = [](const char* name, QLineEdit* e) {
    return SettingEntry{name, [e] { return e->text(); }, [e](const QString& t) { e->setText(t); }};
  };
  auto combo = [](const char* name, QComboBox* c) {
    return SettingEntry{name, [c] { return c->currentText(); },
                        [c](const QString& t) {
                          const int i = c->findText(t);
                          if (i >= 0) c->setCurrentIndex(i);
                        }};
  };
  // Stored as integers.
  auto spin = [](const char* name, QSpinBox* s) {
    return SettingEntry{name, [s] { return QString::number(s->value()); },
                        [s](const QString& t) {
                          bool ok = false;
                          const int v = t.trimmed().toInt(&ok);
                          if (ok) s->setValue(v);
                        }};
  };
  return {
      boolEntry("LoadLastOptions", loadLast_),
      boolEntry("OpenWithExample", openExample_),
      text("toleranceOfCoordIteration", coordLimit_),
      spin("timesOfCoordIteration", coordRounds_),
      boolEntry("matching", helmert_),
      {"methodOfErrorForDist", [this] { return QString::number(distModel_->currentIndex()); },
       [this](const QString& t) {
         distModel_->setCurrentIndex(t.trimmed() == QStringLiteral("1") ? 1 : 0);
       }},
      boolEntry("preAdjustDistOfBackForth", mergeBackForth_),
      {"postOrPastError",
       [this] { return prior_->isChecked() ? QStringLiteral("1") : QStringLiteral("0"); },
       [this](const QString& t) {
         (t.trimmed() == QStringLiteral("1") ? prior_ : posterior_)->setChecked(true);
       }},
      combo("prePrecision", grade_),
      text("DistRelativePrecision", distRel_),
      text("DistPrecision", closureRel_),
      boolEntry("outputcoordSysINfo", coordOut_),
      text("coordSysname", coordName_),
      combo("ellipseName", ellipsoid_),
      text("ellipseA", ellA_),
      text("ellipseE", ellF_),
      text("centerLongitude", centralMeridian_),
      text("ConstY", constY_),
      text("projectHeight", projHeight_),
      boolEntry("outputCompany", orgOut_),
      text("surveryGroup", orgFields_[0]),
      text("surveryTime", orgFields_[1]),
      text("surveryors", orgFields_[2]),
      text("radiusOfEarth", earthRadius_),
      boolEntry("outputRawData", reportParts_[0]),
      boolEntry("outputsimpleCoord", reportParts_[1]),
      boolEntry("outputdistPredeal", reportParts_[2]),
      boolEntry("outputRltOfClosure", reportParts_[3]),
      boolEntry("outputGeneralInfo", reportParts_[4]),
      boolEntry("outputRltOfCoord", reportParts_[5]),
      boolEntry("outputMaxErrPnt", reportParts_[6]),
      boolEntry("outputRltOfAngle", reportParts_[7]),
      boolEntry("outputRltOfDist", reportParts_[8]),
      boolEntry("outputRltOfDistBear", reportParts_[9]),
      boolEntry("outputMaxErrDist", reportParts_[10]),
      boolEntry("outputfreeNet", reportParts_[11]),
      boolEntry("autoFillMeasLine", autoInput_),
      boolEntry("cadPntName", cadNames_),
      text("cadFontHeightOfPoint", cadNameHeight_),
      boolEntry("cadPointAndLine", cadLines_),
      boolEntry("cadRecalProxiateCoord", cadRecompute_),
      boolEntry("cadValueOfAngle", cadDirections_),
      text("cadFontHeightOfAngle", cadValueHeight_),
      boolEntry("cadValueOfDist", cadDistances_),
      text("cadMarkTypeOfValue", cadA_),
      text("cadValueOfA", cadB_),
      text("scnpntNameSize", scnNameSize_),
      text("scnpntNameColor", scnNameColour_),
      text("scnpntSize", scnPointSize_),
      text("scnpntColor", scnPointColour_),
      text("scnLineColor", scnLineColour_),
      boolEntry("srchLoop", searchLoops_),
      boolEntry("srchConnection", searchTraverses_),
  };
}

void Tpmainform::loadSettings() {
  std::unique_ptr<kvt::shell::TKvtSettings> own;
  if (!host()) own = std::make_unique<kvt::shell::TKvtSettings>();
  kvt::shell::TKvtSettings& s = host() ? host()->settings() : *own;
  loading_ = true;
  bool missing = false;
  // "LoadLastOptions" off: the defaults of the controls stay, except the flag itself and
  // "OpenWithExample".
  const bool useLast =
      !s.contains(kSettingsGroup, QStringLiteral("LoadLastOptions")) ||
      s.value(kSettingsGroup, QStringLiteral("LoadLastOptions")).toString().trimmed() !=
          QStringLiteral("0");
  for (const SettingEntry& e : settingEntries()) {
    const QString name = QString::fromUtf8(e.name);
    if (!s.contains(kSettingsGroup, name)) {
      missing = true;
      continue;
    }
    if (useLast || name == QStringLiteral("LoadLastOptions") ||
        name == QStringLiteral("OpenWithExample"))
      e.set(s.value(kSettingsGroup, name).toString());
  }
  // Values kept with the others without a control of their own.
  for (const char* name : {"leavelOfProject", "MsOfficeServer", "scnDrwPntName", "scnDrwPntPos",
                           "scnpntColor2", "scnDrwLine", "scnDrwPntErr", "scnGridCoor",
                           "scnDrwDataType", "toleranceOfMatchForDistAndAngle", "timesOfMatching",
                           "maxClosure", "minClosure", "preDistrAngle"}) {
    const QString n = QString::fromUtf8(name);
    if (n == QStringLiteral("scnpntColor2")) continue;
    if (s.contains(kSettingsGroup, n))
      keptSettings_[n] = s.value(kSettingsGroup, n).toString();
    else
      missing = true;
  }
  loading_ = false;
  if (missing) saveSettings();  // defaults are written where a value is missing
}

void Tpmainform::saveSettings() {
  std::unique_ptr<kvt::shell::TKvtSettings> own;
  if (!host()) own = std::make_unique<kvt::shell::TKvtSettings>();
  kvt::shell::TKvtSettings& s = host() ? host()->settings() : *own;
  for (const SettingEntry& e : settingEntries())
    s.setValue(kSettingsGroup, QString::fromUtf8(e.name), e.get());
  const std::pair<const char*, const char*> defaults[] = {
      {"leavelOfProject", "0"},
      {"MsOfficeServer", "0"},
      {"scnDrwPntName", "1"},
      {"scnDrwPntPos", "1"},
      {"scnDrwLine", "1"},
      {"scnDrwPntErr", "0"},
      {"scnGridCoor", "0"},
      {"scnDrwDataType", "0"},
      {"toleranceOfMatchForDistAndAngle", "0.1"},
      {"timesOfMatching", "20"},
      {"maxClosure", "1"},
      {"minClosure", "0"},
      {"preDistrAngle", "0"}};
  for (const auto& [name, def] : defaults) {
    const QString n = QString::fromUtf8(name);
    const auto it = keptSettings_.find(n);
    s.setValue(kSettingsGroup, n, it != keptSettings_.end() ? it->second : QString::fromUtf8(def));
  }
  s.sync();
}

void Tpmainform::formClosing() { saveSettings(); }

void Tpmainform::optionsFromControls() {
  planeAdjustSettings& a = dm_->adjustSettings;
  a.helmert = helmert_->isChecked();
  a.coordLimit = number(coordLimit_, 2.0);
  a.coordRounds = coordRounds_->value();
  a.distError =
      distModel_->currentIndex() == 1 ? distErrorModel::linearSum : distErrorModel::rootSumSquares;
  a.posterior = posterior_->isChecked();
  a.mergeForwardBackward = mergeBackForth_->isChecked();
  a.chiTest = chiTest_->isChecked();
  a.capRelative = capRelative_->isChecked();
  a.gradeCaption = ss(grade_->currentText());
  a.coordSystemOutput = coordOut_->isChecked();
  a.coordSystemName = ss(coordName_->text());
  a.ellipsoidName = ss(ellipsoid_->currentText());
  a.semiMajor = ss(ellA_->text());
  a.flatteningDenominator = ss(ellF_->text());
  a.centralMeridian = ss(centralMeridian_->text());
  a.projectionHeight = ss(projHeight_->text());
  a.yOffsetKm = ss(constY_->text());
  a.organisationOutput = orgOut_->isChecked();
  a.surveyUnit = ss(orgFields_[0]->text());
  a.surveyTime = ss(orgFields_[1]->text());
  a.surveyPeople = ss(orgFields_[2]->text());
  dm_->netText = editorLines();
  dm_->netName = ss(netName_->text());
}

void Tpmainform::setGrade(const QString& caption) {
  const planeGrade* g = planeGradeOf(ss(caption));
  if (!g) return;
  distRel_->setText(QString::number(g->distRelative));
  closureRel_->setText(QString::number(g->closureRelative));
  if (grade_->currentText() != caption) {
    loading_ = true;
    grade_->setCurrentText(caption);
    loading_ = false;
  }
  // The direction error of the precision line.
  std::vector<std::string> lines = editorLines();
  for (auto& l : lines) {
    const std::string t = trim(l);
    if (t.empty() || t.rfind("//", 0) == 0) continue;
    TStrings f = splitAuto(t);
    if (f.size() >= 3) {
      f[0] = fmtNumTrim(g->mBeta);
      l = joinStr(f, std::string(1, detectSep(t)));
      setEditorLines(lines);
    }
    break;
  }
  dm_->adjustSettings.gradeCaption = ss(caption);
}

void Tpmainform::setEllipsoid(int index) {
  const auto v = planeEllipsoidValues(index);
  if (!v) return;
  ellA_->setText(qs(v->first));
  ellF_->setText(qs(v->second));
}

planeScreenSettings Tpmainform::screenSettings() const {
  planeScreenSettings s;
  s.nameSize = number(scnNameSize_, s.nameSize);
  s.nameColour = static_cast<int>(number(scnNameColour_, s.nameColour));
  s.pointSize = number(scnPointSize_, s.pointSize);
  s.pointColour = static_cast<int>(number(scnPointColour_, s.pointColour));
  s.knownColour = static_cast<int>(number(scnKnownColour_, s.knownColour));
  s.lineColour = static_cast<int>(number(scnLineColour_, s.lineColour));
  return s;
}

planeCadSettings Tpmainform::cadSettings() const {
  planeCadSettings s;
  s.pointNames = cadNames_->isChecked();
  s.nameHeight = number(cadNameHeight_, 8);
  s.pointsAndLines = cadLines_->isChecked();
  s.pointSize = number(cadPointSize_, 8);
  s.directionValues = cadDirections_->isChecked();
  s.valueHeight = number(cadValueHeight_, 8);
  s.distanceValues = cadDistances_->isChecked();
  s.a = number(cadA_, 10);
  s.b = number(cadB_, 2);
  if (s.b == 0) s.b = 2;
  s.recomputeApprox = cadRecompute_->isChecked();
  return s;
}

// ---- helpers ----

std::vector<std::string> Tpmainform::editorLines() const {
  QStringList l = netEdit_->toPlainText().split(QLatin1Char('\n'));
  if (!l.isEmpty() && l.last().isEmpty()) l.removeLast();
  return toStd(l);
}

void Tpmainform::setEditorLines(const std::vector<std::string>& lines) {
  netEdit_->setPlainText(toQ(lines).join(QLatin1Char('\n')));
}

void Tpmainform::report(const QStringList& lines, bool failed) {
  lastReport_ = lines;
  if (host() && !lines.isEmpty())
    host()->showinfo(lines, failed ? QColor(Qt::red) : QColor(Qt::black), failed);
}

void Tpmainform::report(const std::vector<std::string>& lines, bool failed) {
  report(toQ(lines), failed);
}

void Tpmainform::changed() {
  if (loading_) return;
  contentSaved = false;
}

QString Tpmainform::projectName() const {
  return savingName.isEmpty() ? windowTitle() : QFileInfo(savingName).completeBaseName();
}

void Tpmainform::fillFilters(const rawFilterNames& names) {
  for (auto [box, list] : {std::pair{stnFilter_, &names.stations}, {aimFilter_, &names.targets}}) {
    box->clear();
    box->addItem(QString::fromUtf8(kAllRows));
    for (const auto& n : *list) box->addItem(qs(n));
  }
}

void Tpmainform::fillTree(const stationNet& net) {
  tree_->clear();
  for (const auto& st : net.stations) {
    auto* s = new QTreeWidgetItem(tree_, {qs(st.name)});
    std::map<std::string, QTreeWidgetItem*> targets;
    for (std::size_t k = 0; k < st.obs.size(); ++k) {
      const stationObservation& o = st.obs[k];
      QTreeWidgetItem*& t = targets[o.target];
      if (!t) t = new QTreeWidgetItem(s, {qs(o.target)});
      auto* n = new QTreeWidgetItem(t, {qs(observationNodeText(o))});
      n->setData(0, Qt::UserRole, static_cast<int>(k));
      new QTreeWidgetItem(n, {qs(errorNodeText(o))});
    }
  }
  tree_->expandAll();
}

void Tpmainform::updateRunButtons() {
  // The operations on the arrays of a run act only after a run since the project was opened.
  for (QPushButton* b : needRun_) b->setEnabled(dm_->lastRun != nullptr);
  // A network too large for the whole Qxx keeps the button, which then says why it cannot save.
  saveResultButton_->setEnabled(dm_->hasCovariance() || dm_->covarianceTooLarge());
  commandsChanged();
}

void Tpmainform::showReportBox() {
  // The report, then the section of the observations' statistics.
  QStringList lines = toQ(dm_->generalInfo);
  if (!dm_->generalInfo.empty() && !dm_->obsStatsInfo.empty()) lines << QString();
  lines << toQ(dm_->obsStatsInfo);
  reportBox_->setPlainText(lines.join(QLatin1Char('\n')));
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

// ---- editor ----

bool Tpmainform::eventFilter(QObject* o, QEvent* e) {
  if (host() && host()->runInfo() && o == host()->runInfo()->viewport() &&
      (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove ||
       e->type() == QEvent::Drop)) {
    auto* d = static_cast<QDropEvent*>(e);
    const QMimeData* m = d->mimeData();
    // Only rows of this window's closure list; anything else is left to the pane.
    if (!m || m->data(QString::fromLatin1(kClosureRowsMime)) !=
                  QByteArray::number(reinterpret_cast<quintptr>(this)))
      return TnetAdjustForm::eventFilter(o, e);
    d->setDropAction(Qt::CopyAction);
    d->accept();
    if (e->type() == QEvent::Drop) {
      const QStringList rows = m->text().split(QLatin1Char('\n'));
      report(rows);
    }
    return true;
  }
  if (o == netEdit_ && e->type() == QEvent::KeyPress) {
    const auto* k = static_cast<QKeyEvent*>(e);
    lineLabel_->setText(QStringLiteral("行：行%1").arg(netEdit_->textCursor().blockNumber() + 1));
    if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && autoInput_->isChecked()) {
      QTextCursor c = netEdit_->textCursor();
      const std::string line = ss(c.block().text());
      const TStrings f = splitStr(line, ",");
      c.insertText(QStringLiteral("\n"));
      // A direction line is followed by the distance line of the same target.
      if (f.size() >= 2 && upperAscii(trim(f[1])) != "S" && !trim(f[0]).empty())
        c.insertText(qs(trim(f[0]) + ",S,"));
      netEdit_->setTextCursor(c);
      return true;
    }
  }
  return TnetAdjustForm::eventFilter(o, e);
}

// ---- operations ----

void Tpmainform::textToTable() {
  std::optional<TinputError> err;
  const rawFilterNames names = dm_->textToRaw(editorLines(), &err);
  fillFilters(names);
  if (err) report(QStringList{qs(inputErrorText(*err))}, true);
  rawGrid_->resizeColumnsToContents();
  changed();
}

void Tpmainform::tableToText() {
  std::vector<planePaneLine> pane;
  const std::vector<std::string> text = dm_->rawToText(editorLines(), pane);
  for (const auto& p : pane)
    if (host()) host()->showinfo(qs(p.text), p.red ? QColor(Qt::red) : QColor(Qt::black));
  setEditorLines(text);
  changed();
}

void Tpmainform::checkDataLines() {
  std::vector<std::string> messages;
  const std::vector<std::string> tidy = tidyDataLines(editorLines(), messages);
  setEditorLines(tidy);
  if (!messages.empty())
    report(messages, true);
  else
    report(QStringList{QStringLiteral("没有发现错误的数据行。")});
}

void Tpmainform::addOnePointOneDirection() {
  const std::vector<std::string> before = editorLines();
  const std::vector<std::string> after = onePointOneDirection(before);
  if (after != before) setEditorLines(after);
}

void Tpmainform::importTree() {
  treeNet_ = readStationNet(editorLines());
  fillTree(treeNet_);
}

void Tpmainform::moveTreeStation(int how) {
  QTreeWidgetItem* it = tree_->currentItem();
  while (it && it->parent()) it = it->parent();
  if (!it) return;
  const int to = moveStation(treeNet_, tree_->indexOfTopLevelItem(it), how);
  fillTree(treeNet_);
  tree_->setCurrentItem(tree_->topLevelItem(to));
}

bool Tpmainform::zeroTreeStation() {
  QTreeWidgetItem* it = tree_->currentItem();
  // The selected node must be an observation node (station > target > observation).
  const bool obsNode =
      it && it->parent() && it->parent()->parent() && !it->parent()->parent()->parent();
  int station = -1, obs = -1;
  if (obsNode) {
    station = tree_->indexOfTopLevelItem(it->parent()->parent());
    obs = it->data(0, Qt::UserRole).toInt();
  }
  std::string error = kNotDirectionNode;
  std::vector<std::string> pane;
  double start = 0;
  tryTxtToFloat(ss(zeroStart_->text()), start);
  if (station < 0 || !zeroToDirection(treeNet_.stations[static_cast<std::size_t>(station)], obs,
                                      start, pane, error)) {
    report(QStringList{qs(error)}, true);
    if (host()) host()->showMessage(qs(error));
    return false;
  }
  report(pane);
  fillTree(treeNet_);
  return true;
}

void Tpmainform::exportTree() { report(exportStations(treeNet_, withErrors_->isChecked())); }

void Tpmainform::setStationFilter(const QString& name) {
  dm_->filterRawByStation(ss(name));
  if (!scrollTo_->isChecked() || name == QString::fromUtf8(kAllRows)) return;
  const auto block = TPDM::stationBlock(editorLines(), ss(name));
  if (!block) return;
  QTextCursor c(netEdit_->document()->findBlockByNumber(block->first));
  const QTextBlock end = netEdit_->document()->findBlockByNumber(block->second - 1);
  c.setPosition(end.position() + end.length() - 1, QTextCursor::KeepAnchor);
  netEdit_->setTextCursor(c);
  netEdit_->ensureCursorVisible();
}

void Tpmainform::setTargetFilter(const QString& name) { dm_->filterRawByTarget(ss(name)); }

void Tpmainform::computeApproxCoords() {
  optionsFromControls();
  std::vector<std::string> pane;
  const int left = dm_->computeApprox(&pane);
  report(pane, left != 0);
}

void Tpmainform::chkPairs() {
  optionsFromControls();
  TplaneWorkNet w;
  if (!w.read(dm_->netText)) {
    TStrings l;
    for (const auto& e : w.errors) l.push_back(inputErrorText(e));
    report(l, true);
    return;
  }
  // The table is rebuilt from the network, unless it holds the distances of "常数改正".
  if (!constantsApplied_ || dm_->distance.storedRowCount() == 0)
    buildDistanceTable(w, dm_->distance);
  constantsApplied_ = false;
  distanceReductionSettings s;
  s.R = number(earthRadius_, s.R);
  s.H0 = number(projHeight_, 0);
  s.falseEastingKm = number(constY_, 500);
  s.heightProjection = heightProjection_->isChecked();
  s.gaussProjection = gaussProjection_->isChecked();
  s.distanceReduction = true;
  report(reduceDistances(dm_->distance, dm_->approx, s, w));
  reduced_ = std::make_unique<TplaneWorkNet>(std::move(w));
  pages_->setCurrentIndex(3);
}

void Tpmainform::chkLoopClosure() {
  optionsFromControls();
  TplaneWorkNet w;
  if (!w.read(dm_->netText)) {
    TStrings l;
    for (const auto& e : w.errors) l.push_back(inputErrorText(e));
    report(l, true);
    return;
  }
  closureSettings s;
  s.limitK = number(closureRel_, s.limitK);
  if (const planeGrade* g = planeGradeOf(ss(grade_->currentText()))) s.gradeSeconds = g->mBeta;
  s.loops = searchLoops_->isChecked();
  s.traverses = searchTraverses_->isChecked();
  TplaneClosure c(w, s);
  c.search();
  dm_->closure.assign(c.ADOClosure);
  closureList_->clear();
  for (std::size_t i = 0; i < c.results.size(); ++i) {
    auto* it = new QListWidgetItem(qs(c.results[i].text(static_cast<int>(i) + 1)), closureList_);
    if (!c.results[i].ok) it->setForeground(Qt::red);
  }
  std::string caption, comparison;
  const double m = c.angularPrecision(&caption, &comparison);
  closurePrecision_->setText(qs(caption + fmtNum(8, 2, m) + " " + comparison));
  dm_->closureLines = c.textOutput();
  report(c.runInfo);
  pages_->setCurrentIndex(5);
}

bool Tpmainform::outputClosures() {
  if (dm_->closureLines.empty()) {
    report(QStringList{QStringLiteral("没有闭合差计算结果可输出！")}, true);
    return false;
  }
  kvt::shell::TModuleHost* mf = host();
  if (!mf) return false;
  kvt::office::TOfficeSession& session = mf->officeSession();
  const kvt::office::TExportResult r = session.exportLines(dm_->closureLines);
  if (!r.notes.empty()) report(r.notes);
  if (!r.ok) {
    report(QStringList{QStringLiteral("不能输出闭合差：") + qs(r.error)}, true);
    return false;
  }
  const QString file = qs(r.file);
  if (mf->openDocument(file))
    report(QStringList{QStringLiteral("闭合差已输出到Word并打开：") + file});
  else
    report(QStringList{QStringLiteral("闭合差已保存到 %1，但没有能打开它的程序").arg(file)}, true);
  return true;
}

void Tpmainform::addManualLoop(const std::vector<std::string>& names) {
  optionsFromControls();
  TplaneWorkNet w;
  if (!w.read(dm_->netText)) {
    TStrings l;
    for (const auto& e : w.errors) l.push_back(inputErrorText(e));
    report(l, true);
    return;
  }
  closureSettings s;
  s.limitK = number(closureRel_, s.limitK);
  if (const planeGrade* g = planeGradeOf(ss(grade_->currentText()))) s.gradeSeconds = g->mBeta;
  TplaneClosure c(w, s);
  if (!c.manualLoop(names)) {
    report(c.runInfo.empty() ? QStringList{QStringLiteral("没有计算出闭合差。")} : toQ(c.runInfo),
           true);
    return;
  }
  for (const auto& r : c.results) {
    auto* it = new QListWidgetItem(qs(r.text(closureList_->count() + 1)), closureList_);
    if (!r.ok) it->setForeground(Qt::red);
    dm_->closureLines.push_back(r.text(closureList_->count()));
  }
  for (int i = 0; i < c.ADOClosure.storedRowCount(); ++i) {
    std::vector<kvt::Value> row;
    for (int f = 0; f < c.ADOClosure.fieldCount(); ++f)
      row.push_back(c.ADOClosure.storedValue(i, f));
    dm_->closure.appendStoredRow(row);
  }
  report(c.runInfo);
}

void Tpmainform::adjustNet() {
  optionsFromControls();
  questions_.clear();
  std::vector<planePaneLine> pane;
  // The questions of the iteration are asked as yes/no dialogs.
  const planeAskFn ask = [this](planeQuestion, const std::string& text) {
    questions_ << qs(text);
    return host() ? host()->askYesNo(qs(text)) : false;
  };
  std::function<bool(double, const std::string&)> progress;
  std::unique_ptr<QProgressDialog> dialog;
  if (progressHook) {
    progress = [this](double f, const std::string& text) { return progressHook(f, qs(text)); };
  } else {
    progress = progressDialog(QStringLiteral("边角网平差"), dialog);
  }
  const bool ok = dm_->adjustNet(ask, pane, autoRelative_->isChecked(), progress);
  dialog.reset();
  QStringList lines;
  bool red = false;
  for (const auto& p : pane) {
    lines << qs(p.text);
    red = red || p.red;
  }
  report(lines, !ok || red);
  if (!ok) return;
  showReportBox();
  for (TDBGrid* g : {pointGrid_}) g->resizeColumnsToContents();
  if (switchPage_->isChecked()) pages_->setCurrentIndex(6);
  changed();
  updateRunButtons();
}

void Tpmainform::robustAdjust() {
  optionsFromControls();
  planeRobustSettings s;
  s.helmert = helmert_->isChecked();
  s.distAverage = mergeBackForth_->isChecked();
  s.distWeightType = distModel_->currentIndex();
  s.blunderTimes = number(blunderTimes_, 1.9);
  s.blunderType = robustScheme_->currentIndex();
  s.coordLimit = number(coordLimit_, 2.0);
  s.robust = robustOn_->isChecked();
  s.robustLimit = number(robustLimit_, 0.1);
  bool ok = false;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const std::vector<std::string> out = planeRobustRun(dm_->netText, s, ok);
  QApplication::restoreOverrideCursor();
  report(out, !ok);
}

void Tpmainform::loadRelativeLines(bool directions) {
  if (!dm_->lastRun) {
    report(QStringList{QStringLiteral("请先平差！")}, true);
    return;
  }
  std::vector<planeDARow> rows =
      directions ? dm_->lastRun->directionLines() : dm_->lastRun->distanceLines();
  kvt::Table& t = dm_->DA;
  kvt::Table::UpdateGuard guard(t);
  for (const auto& r : rows) t.appendStoredRow({r.station, r.target});
}

// The rows of ADO_DA as records.
namespace {
std::vector<planeDARow> relativeRows(const kvt::Table& t) {
  std::vector<planeDARow> rows;
  for (int i = 0; i < t.storedRowCount(); ++i) {
    planeDARow r;
    r.station = valueToText(t.storedValue(i, t.fieldIndex("station")));
    r.target = valueToText(t.storedValue(i, t.fieldIndex("target")));
    rows.push_back(r);
  }
  return rows;
}
}  // namespace

void Tpmainform::tidyRelative() {
  std::vector<planeDARow> rows = relativeRows(dm_->DA);
  TplaneAdjust::tidyLines(rows);
  kvt::Table::UpdateGuard guard(dm_->DA);
  dm_->DA.emptyTable();
  for (const auto& r : rows) dm_->DA.appendStoredRow({r.station, r.target});
}

void Tpmainform::computeRelative() {
  if (!dm_->lastRun) {
    report(QStringList{QStringLiteral("请先平差！")}, true);
    return;
  }
  std::vector<planeDARow> rows = relativeRows(dm_->DA);
  const std::vector<planePointRow> points = dm_->lastRun->pointTable();
  dm_->lastRun->computeLines(rows, &points);
  fillRelativeTable(dm_->DA, rows);
  report(QStringList{QStringLiteral("计算距离方位完成!")});
}

void Tpmainform::checkResults() {
  if (!dm_->lastRun) {
    report(QStringList{QStringLiteral("请先平差！")}, true);
    return;
  }
  const TplaneAdjust& r = *dm_->lastRun;
  report(TplaneAdjust::checkLimits(r.pointTable(), r.directionTable(), r.distAzimTable(),
                                   r.relativeTable(), cp3CheckSettings{}));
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
  if (splitBox_->isChecked() != on) {
    splitBox_->setChecked(on);  // runs this again through the box
    return;
  }
  if (on) {
    const std::string line =
        dm_->splitFreeAlongAcross(splitTyped_->isChecked(), number(splitAzimuth_, 0.0));
    report(QStringList{qs(line)});
    changed();
  }
  showSplitColumns(on);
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

void Tpmainform::convertRecords() {
  TStrings sources;
  for (const auto& l : convertSource_->toPlainText().split(QLatin1Char('\n')))
    sources.push_back(ss(l));
  const int tab = convertTabs_->currentIndex();
  std::function<TStrings(const TStrings&)> convert;
  if (tab == 0) {
    const bool heights = fsdiHeights_->isChecked();
    convert = [heights](const TStrings& r) { return convertFSDI(r, heights); };
  } else if (tab == 1) {
    tcasOptions o;
    o.heights = !tcasPlane_->isChecked();
    // The two errors are held in one byte each: anything but 0..255 is refused.
    if (!readTcasError(ss(tcasFixed_->text().trimmed()), o.fixedError) ||
        !readTcasError(ss(tcasPpm_->text().trimmed()), o.ppmError)) {
      report(QStringList{QStringLiteral("固定误差和比例误差须为0到255之间的整数！")}, true);
      return;
    }
    convert = [o](const TStrings& r) { return convertTCAS(r, o); };
  } else if (tab == 2) {
    southOptions o;
    o.heights = !southPlane_->isChecked();
    o.stationCount = !southDistance_->isChecked();
    convert = [o](const TStrings& r) { return convertSouth(r, o); };
  } else {
    const bool drop = sucDropHeights_->isChecked();
    convert = [drop](const TStrings& r) { return convertSUC(r, drop); };
  }
  const recordRun run = convertSources(sources, convertDirect_->isChecked(), convert);
  for (const auto& l : run.lines) convertResult_->appendPlainText(qs(l));
  if (!run.messages.empty()) report(run.messages, true);
}

void Tpmainform::cutDataDec() {
  if (!host() || !host()->currentGrid()) return;
  kvt::Table* t = host()->currentGrid()->table();
  if (!t) return;
  const std::string spec = planeRoundingSpec(t->name());
  if (!spec.empty()) applyRounding(*t, spec);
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
  if (sink_->showDrawing(d, name, error))
    report(QStringList{QStringLiteral("DXF文件：") + qs(name)});
  else
    report(QStringList{QStringLiteral("抱歉，启动AutoCAD失败！程序不能继续绘图。") + qs(error)},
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
  QString dir = host() ? host()->officeDir() : QString();
  if (dir.isEmpty()) dir = QDir::tempPath();
  QDir().mkpath(dir);
  const QString base = QStringLiteral("边角网平差报告-") + projectName();
  QString file;
  for (int i = 1; i < 10000; ++i) {
    file = QDir(dir).filePath(base + (i > 1 ? QStringLiteral("-%1").arg(i) : QString()) +
                              (excel ? QStringLiteral(".xlsx") : QStringLiteral(".docx")));
    if (!QFileInfo::exists(file)) break;
  }
  try {
    if (excel) {
      office::TWorkbook book;
      dm_->outReport(book, p);
      office::writeXlsx(book, ss(file));
    } else {
      office::TDocument doc;
      dm_->outReport(doc, p);
      office::writeDocx(doc, ss(file));
    }
  } catch (const std::exception& e) {
    report(QStringList{QStringLiteral("不能输出报告：") + qs(e.what())}, true);
    return;
  }
  if (host() && host()->openDocument(file))
    report(QStringList{QStringLiteral("报告已保存并打开：") + file});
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

// ---- files ----

void Tpmainform::initialForm(const QString& fileName) {
  if (fileName.isEmpty()) {
    if (host())
      setWindowTitle(QString::fromUtf8(kPlaneCaption) +
                     QString::number(host()->moduleForms().size()));
    putSavingStatus(windowTitle(), QString::fromUtf8(kPlaneSavingPrefix), false);
    savingName.clear();
    contentSaved = true;
    return;
  }
  const std::string ext = kvt::shell::upperExtension(ss(fileName));
  if (ext == "IN2") {
    try {
      loading_ = true;
      setEditorLines(readTextLines(ss(fileName)));
      loading_ = false;
      putSavingStatus(fileName, QString::fromUtf8(kPlaneSavingPrefix), false);
      savingName.clear();
    } catch (const std::exception& e) {
      loading_ = false;
      report(QStringList{qs(e.what())}, true);
    }
    return;
  }
  openPrjFile(fileName);
}

void Tpmainform::openTxtFile(const QStringList& lines) {
  loading_ = true;
  netEdit_->setPlainText(lines.join(QLatin1Char('\n')));
  loading_ = false;
}

bool Tpmainform::openPrjFile(const QString& fileName) {
  // An ".XY" file that is a network text (not a project container) goes into the editor.
  try {
    dm_->openProject(ss(fileName));
  } catch (const std::exception& e) {
    if (kvt::shell::upperExtension(ss(fileName)) == "XY") {
      try {
        const auto lines = readTextLines(ss(fileName));
        if (readPlaneNetText(lines).errors.empty()) {
          openTxtFile(toQ(lines));
          putSavingStatus(fileName, QString::fromUtf8(kPlaneSavingPrefix), false);
          savingName.clear();
          return true;
        }
      } catch (const std::exception&) {}
    }
    report(QStringList{QString::fromUtf8(kPlaneOpenFailed) + qs(e.what())}, true);
    return false;
  }
  loading_ = true;
  setEditorLines(dm_->netText);
  loading_ = false;
  reportBox_->clear();
  showSplitColumns(splitBox_->isChecked());  // the opened table shows every column
  updateRunButtons();
  for (TDBGrid* g : {pointGrid_}) g->resizeColumnsToContents();
  pages_->setCurrentIndex(7);
  putSavingStatus(fileName, QString::fromUtf8(kPlaneSavingPrefix), true);
  return true;
}

void Tpmainform::saveContent(const QString& fileName) {
  optionsFromControls();
  if (sameFileName_->isChecked()) {
    netName_->setText(QFileInfo(fileName).completeBaseName());
    dm_->netName = ss(netName_->text());
  }
  try {
    const std::string path = dm_->saveProject(ss(fileName));
    putSavingStatus(qs(path), QString::fromUtf8(kPlaneSavingPrefix), true);
    report(QStringList{QStringLiteral("平面网项目已保存到:") + qs(path)});
  } catch (const std::exception& e) {
    report(QStringList{QStringLiteral("平面网项目未能保存:") + qs(e.what())}, true);
  }
}

void Tpmainform::saveContentAs() {
  if (!host()) return;
  const QString f =
      host()->getSaveFilename(QStringLiteral("保存平面网平差项目"), savingName,
                              QStringLiteral(".pxy"), kvt::shell::filterEntryForExtension("pxy"));
  if (!f.isEmpty()) saveContent(f);
}

kvt::shell::TCommandTable Tpmainform::commands() {
  kvt::shell::TCommandTable t = TnetAdjustForm::commands();
  // "保存控制网数据" acts only with the covariance of a run for the current points.
  if (kvt::shell::TCommand* c = t.find(QStringLiteral("net.saveResult")))
    c->enabledWhen = [this] { return dm_->hasCovariance() || dm_->covarianceTooLarge(); };
  t.add({.id = QStringLiteral("plane.saveAs"),
         .caption = QStringLiteral("保存&W"),
         .menu = QStringLiteral("边角网"),
         .handler = [this] { saveContentAs(); }});
  t.add({.id = QStringLiteral("plane.textToTable"),
         .caption = QStringLiteral("=>"),
         .hint = QStringLiteral("文本格式导入到表格(注意不支持边侧观测值类型)"),
         .menu = QStringLiteral("边角网"),
         .handler = [this] { textToTable(); }});
  t.add({.id = QStringLiteral("plane.tableToText"),
         .caption = QStringLiteral("<="),
         .menu = QStringLiteral("边角网"),
         .handler = [this] { tableToText(); }});
  t.add({.id = QStringLiteral("plane.checkLines"),
         .caption = QStringLiteral("数据行检查"),
         .menu = QStringLiteral("边角网"),
         .handler = [this] { checkDataLines(); }});
  t.add({.id = QStringLiteral("plane.onePoint"),
         .caption = QStringLiteral("一点一方向"),
         .hint = QStringLiteral("自动添加一点一方向"),
         .menu = QStringLiteral("边角网"),
         .handler = [this] { addOnePointOneDirection(); }});
  t.add({.id = QStringLiteral("plane.connectionMap"),
         .caption = QStringLiteral("连线图"),
         .menu = QStringLiteral("边角网"),
         .handler = [this] { drawConnectionMap(); }});
  return t;
}

}  // namespace kvt::plane
