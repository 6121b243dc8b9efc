#include "levelling/ui/level_form.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

#include "foundations/fields.h"
#include "foundations/numtext.h"
#include "foundations/text_file.h"
#include "foundations/utf8.h"
#include "office/office_sink.h"
#include "graphics/ui/map_form.h"
#include "levelling/field_book.h"
#include "levelling/level_net.h"
#include "levelling/level_records.h"
#include "levelling/level_text.h"
#include "shell/app_options.h"
#include "shell/module_kinds.h"
#include "shell/ui/module_host.h"
#include "shell/ui/settings.h"
#include "shell/ui/table_grid.h"

namespace kvt::levelling {

using kvt::shell::TDBGrid;

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }
std::string ss(const QString& s) { return s.toStdString(); }

const QString kSettingsGroup = QStringLiteral("heightor/options");

// Numbers of the grids with the decimals of the window (read when a cell is drawn), and the
// red cells of failed checks.
class TlevelCellDelegate : public QStyledItemDelegate {
 public:
  using Decimals = std::function<int(const std::string& field)>;  // -1: as stored
  TlevelCellDelegate(Decimals decimals, QObject* parent)
      : QStyledItemDelegate(parent), decimals_(std::move(decimals)) {}

  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    const auto* model = qobject_cast<const kvt::shell::TTableModel*>(index.model());
    if (!model || !model->table()) return;
    const kvt::Table* t = model->table();
    const int f = model->fieldOfColumn(index.column());
    if (f < 0 || index.row() >= t->rowCount()) return;
    const std::string& name = t->field(f).name;
    const kvt::Value& v = t->cell(index.row(), f);
    if (const auto* d = std::get_if<double>(&v)) {
      const int dec = decimals_(name);
      if (dec >= 0) option->text = qs(fmtNum(30, dec, *d));
    }
    if (name == "cx") {
      const std::string text = valueToText(v);
      if (text == "×" || text == "超限") {
        option->backgroundBrush = QBrush(QColor(255, 80, 80));
        option->features |= QStyleOptionViewItem::HasDisplay;
      }
    }
  }

 private:
  Decimals decimals_;
};

QGroupBox* group(const QString& title, QLayout* layout) {
  auto* g = new QGroupBox(title);
  g->setLayout(layout);
  return g;
}

QPushButton* button(const QString& text, QWidget* parent, std::function<void()> act) {
  auto* b = new QPushButton(text, parent);
  QObject::connect(b, &QPushButton::clicked, parent, std::move(act));
  return b;
}

}  // namespace

THtform::THtform(kvt::shell::TModuleHost* main, QWidget* parent)
    : TnetAdjustForm(main, parent), dm_(std::make_unique<THDM>()) {
  setWindowTitle(QString::fromUtf8(kLevelCaption));
  auto* split = new QSplitter(Qt::Horizontal, this);
  auto* settings = new QScrollArea;
  settings->setWidget(buildSettings());
  settings->setWidgetResizable(true);
  settings->setMinimumWidth(250);
  settings->setMaximumWidth(340);
  pages_ = new QTabWidget;
  pages_->addTab(buildObsPage(), QStringLiteral("观测值&I"));
  pages_->addTab(buildImportPage(), QStringLiteral("观测数据"));
  pages_->addTab(buildPairsPage(), QStringLiteral("往返高差&F"));
  pages_->addTab(buildClosurePage(), QStringLiteral("闭合差&C"));
  pages_->addTab(buildRunsPage(), QStringLiteral("单程高差&J"));
  pages_->addTab(buildHeightsPage(), QStringLiteral("高程&H"));
  pages_->addTab(buildComparePage(), QStringLiteral("复测比较"));
  pages_->addTab(buildOutputPage(), QStringLiteral("图表输出"));
  split->addWidget(settings);
  split->addWidget(pages_);
  split->setStretchFactor(1, 1);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(2, 2, 2, 2);
  lay->addWidget(split);
  loadSettings();
  controlsFromOptions();
}

THtform::~THtform() = default;

int THtform::moduleKind() const { return kvt::shell::kindLevel; }

// ---- building ----

TDBGrid* THtform::makeGrid(kvt::Table* t) {
  auto* g = new TDBGrid;
  g->setTable(t);
  // The comparison tables hold their differences in mm.
  const bool mmDiff = t == &dm_->hr || t == &dm_->dhr;
  g->setItemDelegate(new TlevelCellDelegate(
      [this, mmDiff, t](const std::string& f) {
        const THoptions& o = dm_->opt;
        if (f == "H" || f == "H0" || f == "H1" || f == "hr") return o.hDec;
        if (f == "dh") return mmDiff ? 2 : o.dhDec;
        if (f == "fore" || f == "back" || f == "dh0" || f == "dh1") return o.dhDec;
        if (f == "dh_") return o.dhAdjDec;
        if (f == "mh" || f == "mh_" || f == "diff" || f == "xa" || f == "tor") return o.MhDec;
        if (f == "s") return o.distKmDec;
        if (f == "v") return o.Vdhdec;
        // r: normal gravity of the gravity points, the redundancy number of an observation.
        if (f == "r") return t == &dm_->D || t == &dm_->WF ? 3 : 5;
        if (f == "ab") return 5;
        if (f == "w" || f == "tau" || f == "mdb" || f == "ext") return 2;
        return -1;
      },
      g));
  g->horizontalHeader()->setDefaultSectionSize(86);
  // Typing in a grid is a change of the project.
  connect(g->model(), &QAbstractItemModel::dataChanged, this, [this] { changed(); });
  connect(g->model(), &QAbstractItemModel::rowsInserted, this, [this] { changed(); });
  connect(g->model(), &QAbstractItemModel::rowsRemoved, this, [this] { changed(); });
  return g;
}

QWidget* THtform::buildSettings() {
  auto* w = new QWidget;
  auto* lay = new QVBoxLayout(w);

  auto* gl = new QGridLayout;
  grade_ = new QComboBox;
  for (const TlevelGrade& g : levelGrades()) grade_->addItem(QString::fromUtf8(g.name));
  mBox_ = new QLineEdit;
  precisionText_ = new QLabel;
  gl->addWidget(new QLabel(QStringLiteral("等级")), 0, 0);
  gl->addWidget(grade_, 0, 1);
  auto* mLabel = new QLabel(QStringLiteral("每千米水准测量的偶然中误差M(mm)"));
  mLabel->setWordWrap(true);
  gl->addWidget(mLabel, 1, 0);
  gl->addWidget(mBox_, 1, 1);
  gl->addWidget(precisionText_, 2, 0, 1, 2);
  lay->addWidget(group(QStringLiteral("水准网等级"), gl));
  connect(grade_, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (loading_) return;
    const auto m = gradeM(ss(grade_->itemText(i)));
    dm_->opt.grade = ss(grade_->itemText(i));
    if (m) setM(*m, true);
  });
  connect(mBox_, &QLineEdit::editingFinished, this, [this] {
    double m = 0.0;
    if (tryTxtToFloat(ss(mBox_->text()), m) && m > 0.0) setM(m, false);
  });

  auto radios = [&](const QString& title, QRadioButton** out, const QStringList& texts) {
    auto* v = new QVBoxLayout;
    auto* bg = new QButtonGroup(w);
    for (int i = 0; i < texts.size(); ++i) {
      out[i] = new QRadioButton(texts[i]);
      bg->addButton(out[i], i);
      v->addWidget(out[i]);
      connect(out[i], &QRadioButton::toggled, this, [this](bool on) {
        if (on && !loading_) optionsFromControls();
      });
    }
    auto* g = group(title, v);
    lay->addWidget(g);
    return g;
  };
  radios(QStringLiteral("定权方式"), weight_,
         {QStringLiteral("p=1/n(n为测站数,仅供几何水准选用)"), QStringLiteral("p=1/S(S为距离)"),
          QStringLiteral("p=1/SS(S为距离)")});
  radios(QStringLiteral("平差数据"), data_,
         {QStringLiteral("原始单程高差数据"), QStringLiteral("往返高差先取加权平均值"),
          QStringLiteral("往返高差取算术平均值")});
  distanceGroup_ = radios(
      QStringLiteral("加权高差的距离"), distance_,
      {QStringLiteral("加权高差对应"), QStringLiteral("往返平均距离"), QStringLiteral("往测距离")});
  radios(QStringLiteral("控制网类型"), netType_,
         {QStringLiteral("几何水准网"), QStringLiteral("三角高程网")});
  // A change to a merging choice runs the forward/backward check.
  for (QRadioButton* b : {data_[1], data_[2], distance_[0], distance_[1], distance_[2]})
    connect(b, &QRadioButton::toggled, this, [this](bool on) {
      if (on && !loading_ && dm_->D.storedRowCount() > 0) chkPairs();
    });
  overwrite_ = new QCheckBox(QStringLiteral("覆盖相同测段观测值"));
  lay->addWidget(overwrite_);
  connect(overwrite_, &QCheckBox::toggled, this, [this] { optionsFromControls(); });

  auto* dl = new QGridLayout;
  const std::pair<const char*, int THoptions::*> decs[] = {{"高程值(m)", &THoptions::hDec},
                                                           {"高差观测值(m)", &THoptions::dhDec},
                                                           {"高差平差值(m)", &THoptions::dhAdjDec},
                                                           {"测段距离(km)", &THoptions::distKmDec},
                                                           {"高差改正数(m)", &THoptions::Vdhdec}};
  for (int i = 0; i < 5; ++i) {
    auto* sb = new QSpinBox;
    decBoxes_[i] = sb;
    sb->setRange(0, 8);
    sb->setValue(dm_->opt.*(decs[i].second));
    const auto member = decs[i].second;
    connect(sb, &QSpinBox::valueChanged, this, [this, member](int v) {
      dm_->opt.*member = v;
      for (TDBGrid* g : {wfGrid_, dGrid_, hGrid_, pGrid_, dhrGrid_, hrGrid_})
        if (g) g->viewport()->update();
    });
    dl->addWidget(new QLabel(QString::fromUtf8(decs[i].first)), i, 0);
    dl->addWidget(sb, i, 1);
  }
  lay->addWidget(group(QStringLiteral("小数位数"), dl));

  auto* rl = new QGridLayout;
  robust_ = new QCheckBox(QStringLiteral("稳健估计"));
  blunder_ = new QLineEdit(QStringLiteral("1.9"));
  converge_ = new QLineEdit(QStringLiteral("0.1"));
  scheme_ = new QComboBox;
  scheme_->addItems({QStringLiteral("等价权"), QStringLiteral("丹麦法"), QStringLiteral("Huber"),
                     QStringLiteral("IGG"), QStringLiteral("L1")});
  rl->addWidget(robust_, 0, 0, 1, 2);
  rl->addWidget(new QLabel(QStringLiteral("粗差阀值")), 1, 0);
  rl->addWidget(blunder_, 1, 1);
  rl->addWidget(new QLabel(QStringLiteral("坐标收敛阀值(mm)")), 2, 0);
  rl->addWidget(converge_, 2, 1);
  rl->addWidget(new QLabel(QStringLiteral("方案")), 3, 0);
  rl->addWidget(scheme_, 3, 1);
  rl->addWidget(button(QStringLiteral("平差"), this, [this] { robustAdjust(); }), 4, 0, 1, 2);
  lay->addWidget(group(QStringLiteral("稳健估计"), rl));
  lay->addStretch(1);
  return w;
}

QWidget* THtform::buildObsPage() {
  auto* w = new QWidget;
  auto* lay = new QVBoxLayout(w);
  obsEdit_ = new QPlainTextEdit;
  obsEdit_->setLineWrapMode(QPlainTextEdit::NoWrap);
  obsEdit_->setToolTip(QStringLiteral("起点,终点,高差,距离km,测站数"));
  connect(obsEdit_, &QPlainTextEdit::textChanged, this, [this] {
    if (!loading_) changed();
  });

  auto* row1 = new QHBoxLayout;
  row1->addWidget(button(QStringLiteral("打开观测文件"), this, [this] {
    const QString f =
        QFileDialog::getOpenFileName(this, QStringLiteral("打开观测文件"), {},
                                     QStringLiteral("水准观测值(*.in1 *.txt);;所有文件(*)"));
    if (f.isEmpty()) return;
    try {
      setTextLines(obsEdit_, readTextLines(ss(f)));
    } catch (const std::exception& e) {
      report(QStringList{qs(e.what())}, true);
    }
  }));
  row1->addWidget(button(QStringLiteral("保存观测文件"), this, [this] {
    const QString f = QFileDialog::getSaveFileName(this, QStringLiteral("保存观测文件"), {},
                                                   QStringLiteral("水准观测值(*.in1)"));
    if (f.isEmpty()) return;
    try {
      std::vector<std::string> lines;
      for (const QString& l : textLines(obsEdit_)) lines.push_back(ss(l));
      std::string bytes;
      for (const std::string& l : lines) bytes += l + "\r\n";
      writeFileAtomic(ss(f), bytes);
      report(QStringList{QStringLiteral("观测值已保存到:") + f});
    } catch (const std::exception& e) {
      report(QStringList{qs(e.what())}, true);
    }
  }));
  row1->addWidget(button(QStringLiteral("清空"), this, [this] { obsEdit_->clear(); }));
  row1->addWidget(button(QStringLiteral("拷贝"), this,
                         [this] { QApplication::clipboard()->setText(obsEdit_->toPlainText()); }));
  auto selectedLines = [this](bool on) {
    QTextCursor c = obsEdit_->textCursor();
    const int first = obsEdit_->document()->findBlock(c.selectionStart()).blockNumber();
    const int last = obsEdit_->document()->findBlock(c.selectionEnd()).blockNumber();
    std::vector<std::string> lines;
    for (const QString& l : textLines(obsEdit_)) lines.push_back(ss(l));
    commentLines(lines, first, last, on);
    setTextLines(obsEdit_, lines);
  };
  row1->addWidget(button(QStringLiteral("//"), this, [selectedLines] { selectedLines(true); }));
  row1->addWidget(
      button(QStringLiteral("清除注释"), this, [selectedLines] { selectedLines(false); }));
  row1->addWidget(button(QStringLiteral("格式整理"), this, [this] {
    std::vector<std::string> lines;
    for (const QString& l : textLines(obsEdit_)) lines.push_back(ss(l));
    setTextLines(obsEdit_, tidyLevelText(lines));
  }));
  auto* clean = button(QStringLiteral("清理点名"), this, [this] {
    std::vector<std::string> lines;
    for (const QString& l : textLines(obsEdit_)) lines.push_back(ss(l));
    setTextLines(obsEdit_, cleanKnownPoints(lines));
  });
  clean->setToolTip(QStringLiteral("将多余已知点名清除"));
  row1->addWidget(clean);
  row1->addWidget(button(QStringLiteral("导入到项目"), this, [this] { importText(); }));
  row1->addStretch(1);

  auto* row2 = new QHBoxLayout;
  findText_ = new QLineEdit;
  replaceText_ = new QLineEdit;
  auto find = [this] {
    if (findText_->text().isEmpty()) return;
    if (!obsEdit_->find(findText_->text())) {
      obsEdit_->moveCursor(QTextCursor::Start);
      obsEdit_->find(findText_->text());
    }
  };
  row2->addWidget(findText_);
  row2->addWidget(button(QStringLiteral("查找"), this, [this, find] {
    obsEdit_->moveCursor(QTextCursor::Start);
    find();
  }));
  row2->addWidget(button(QStringLiteral("下一个"), this, find));
  row2->addWidget(replaceText_);
  row2->addWidget(button(QStringLiteral("替换"), this, [this, find] {
    QTextCursor c = obsEdit_->textCursor();
    if (c.hasSelection() && c.selectedText() == findText_->text())
      c.insertText(replaceText_->text());
    find();
  }));
  row2->addSpacing(12);
  oldName_ = new QLineEdit;
  newName_ = new QLineEdit;
  similar_ = new QCheckBox(QStringLiteral("类似"));
  row2->addWidget(new QLabel(QStringLiteral("测段点名修改")));
  row2->addWidget(oldName_);
  row2->addWidget(button(QStringLiteral("修改为"), this, [this] {
    std::vector<std::string> lines;
    for (const QString& l : textLines(obsEdit_)) lines.push_back(ss(l));
    const int n = renameLevelPoint(lines, ss(oldName_->text().trimmed()),
                                   ss(newName_->text().trimmed()), similar_->isChecked());
    setTextLines(obsEdit_, lines);
    report(QStringList{QStringLiteral("共修改了 %1 个点名。").arg(n)});
  }));
  row2->addWidget(newName_);
  row2->addWidget(similar_);

  lay->addLayout(row1);
  lay->addLayout(row2);
  lay->addWidget(obsEdit_, 1);
  return w;
}

QWidget* THtform::buildImportPage() {
  auto* w = new QWidget;
  auto* lay = new QHBoxLayout(w);
  auto* left = new QVBoxLayout;
  fileList_ = new QPlainTextEdit;
  fileList_->setLineWrapMode(QPlainTextEdit::NoWrap);
  // The drive/folder/file browser beside the list: a double click appends the file.
  auto* fsModel = new QFileSystemModel(w);
  fsModel->setRootPath(QDir::rootPath());
  browser_ = new QTreeView;
  browser_->setModel(fsModel);
  for (int c = 1; c < fsModel->columnCount(); ++c) browser_->hideColumn(c);
  browser_->setHeaderHidden(true);
  browser_->setCurrentIndex(fsModel->index(QDir::homePath()));
  connect(browser_, &QTreeView::doubleClicked, this, [this, fsModel](const QModelIndex& i) {
    if (!fsModel->isDir(i)) fileList_->appendPlainText(fsModel->filePath(i));
  });
  auto* fl = new QHBoxLayout;
  fl->addWidget(button(QStringLiteral("选择文件"), this, [this, fsModel] {
    const QStringList files = QFileDialog::getOpenFileNames(this, QStringLiteral("选择文件"));
    for (const QString& f : files) fileList_->appendPlainText(f);
    if (!files.isEmpty()) {
      const QModelIndex dirIndex = fsModel->index(QFileInfo(files.first()).absolutePath());
      browser_->setCurrentIndex(dirIndex);
      browser_->scrollTo(dirIndex);
    }
  }));
  fl->addWidget(button(QStringLiteral("查看原始数据"), this, [this, fsModel] {
    // The file selected in the browser, for viewing and correcting.
    const QModelIndex i = browser_->currentIndex();
    if (!i.isValid() || fsModel->isDir(i)) return;
    try {
      setTextLines(fileList_, readTextLines(ss(fsModel->filePath(i))));
    } catch (const std::exception& e) {
      report(QStringList{qs(e.what())}, true);
    }
  }));
  fl->addWidget(button(QStringLiteral("保存"), this, [this] {
    if (!host()) return;
    const QString f = host()->getSaveFilename(QStringLiteral("保存原始数据"), QString(), QString());
    if (f.isEmpty()) return;
    if (host()->askYesNoCancel(QStringLiteral("真的要用修改后的数据覆盖原始数据吗？")) !=
        kvt::shell::TModuleHost::answerYes)
      return;
    try {
      std::string bytes;
      for (const QString& l : textLines(fileList_)) bytes += ss(l) + "\r\n";
      writeFileAtomic(ss(f), bytes);
      report(QStringList{QStringLiteral("原始数据已保存到:") + f});
    } catch (const std::exception& e) {
      report(QStringList{qs(e.what())}, true);
    }
  }));
  fl->addWidget(button(QStringLiteral("清空"), this, [this] { fileList_->clear(); }));
  left->addLayout(fl);
  auto* files = new QSplitter(Qt::Horizontal);
  files->addWidget(fileList_);
  files->addWidget(browser_);
  left->addWidget(files, 1);
  auto* inst = new QVBoxLayout;
  instDini_ = new QRadioButton(QStringLiteral("天宝Trimble Dini（M5）数据"));
  instGsi_ = new QRadioButton(QStringLiteral("徕卡Leica DA/DNA（GSI）数据"));
  instDini_->setChecked(true);
  inst->addWidget(instDini_);
  inst->addWidget(instGsi_);
  auto* kinds = new QHBoxLayout;
  kinds->addWidget(group(QStringLiteral("仪器数据类型"), inst));
  auto* mode = new QVBoxLayout;
  perStation_ = new QRadioButton(QStringLiteral("逐站测量高差"));
  perLine_ = new QRadioButton(QStringLiteral("测线（段）高差"));
  perLine_->setChecked(true);
  mode->addWidget(perStation_);
  mode->addWidget(perLine_);
  kinds->addWidget(group(QStringLiteral("提取的数据为"), mode));
  left->addLayout(kinds);
  auto* book = new QGridLayout;
  const char* const labels[] = {"项目名称：", "测量单位：", "测量人员：", "测量仪器：",
                                "天气：",     "成像：",     "道路："};
  const levelOutParam defaults;
  const std::string values[] = {defaults.projectName, defaults.svyAgent, defaults.svyors,
                                defaults.instrument,  defaults.whether,  defaults.imaging,
                                defaults.road};
  for (int i = 0; i < 7; ++i) {
    bookFields_[i] = new QLineEdit(qs(values[i]));
    book->addWidget(new QLabel(QString::fromUtf8(labels[i])), i / 2, (i % 2) * 2);
    book->addWidget(bookFields_[i], i / 2, (i % 2) * 2 + 1);
  }
  bookPerPage_ = new QSpinBox;
  bookPerPage_->setRange(0, 999);
  bookPerPage_->setValue(defaults.stnsumPerpage);
  auto* per = new QHBoxLayout;
  per->addWidget(new QLabel(QStringLiteral("每页")));
  per->addWidget(bookPerPage_);
  per->addWidget(new QLabel(QStringLiteral("站原始数据")));
  bookWord_ = new QRadioButton(QStringLiteral("WORD"));
  bookExcel_ = new QRadioButton(QStringLiteral("EXCEL"));
  bookExcel_->setChecked(true);
  per->addWidget(bookWord_);
  per->addWidget(bookExcel_);
  per->addWidget(button(QStringLiteral("输出"), this, [this] { outputFieldBook(); }));
  book->addLayout(per, 4, 0, 1, 4);
  left->addWidget(group(QStringLiteral("水准测量记录表格输出到MS Office"), book));

  auto* mid = new QVBoxLayout;
  mid->addStretch(1);
  mid->addWidget(button(QStringLiteral("→"), this, [this] { readRecordFiles(); }));
  mergeNumeric_ = new QCheckBox;
  mergeNumeric_->setToolTip(QStringLiteral("忽略数字转点号的测段"));
  mid->addWidget(mergeNumeric_);
  mid->addStretch(1);

  auto* right = new QVBoxLayout;
  resultText_ = new QPlainTextEdit;
  resultText_->setLineWrapMode(QPlainTextEdit::NoWrap);
  auto* rb = new QHBoxLayout;
  rb->addWidget(button(QStringLiteral("全选+拷贝"), this, [this] {
    resultText_->selectAll();
    QApplication::clipboard()->setText(resultText_->toPlainText());
  }));
  rb->addWidget(button(QStringLiteral("追加到观测值"), this,
                       [this] { obsEdit_->appendPlainText(resultText_->toPlainText()); }));
  rb->addStretch(1);
  right->addLayout(rb);
  right->addWidget(resultText_, 1);
  auto* tools = new QGridLayout;
  auto merge = [this](const std::function<bool(const std::string&)>& temporary) {
    std::vector<std::string> messages;
    TStrings lines;
    for (const QString& l : textLines(resultText_)) lines.push_back(ss(l));
    setTextLines(resultText_, mergeTurningPoints(lines, temporary, &messages));
    if (!messages.empty()) report(messages, true);
  };
  tools->addWidget(button(QStringLiteral("忽略数字转点号的测段"), this,
                          [merge] { merge(isNumericTurningPoint); }),
                   0, 0, 1, 3);
  tempPrefix_ = new QLineEdit(QStringLiteral("0"));
  tools->addWidget(button(QStringLiteral("忽略以"), this,
                          [this, merge] { merge(prefixTurningPoint(ss(tempPrefix_->text()))); }),
                   1, 0);
  tools->addWidget(tempPrefix_, 1, 1);
  tools->addWidget(new QLabel(QStringLiteral("开头的临时转点号")), 1, 2);
  impOld_ = new QLineEdit;
  impNew_ = new QLineEdit;
  impSimilar_ = new QCheckBox(QStringLiteral("类似"));
  tools->addWidget(impOld_, 2, 0);
  tools->addWidget(button(QStringLiteral("修改为"), this,
                          [this] {
                            TStrings lines;
                            for (const QString& l : textLines(resultText_)) lines.push_back(ss(l));
                            renameLevelPoint(lines, ss(impOld_->text().trimmed()),
                                             ss(impNew_->text().trimmed()),
                                             impSimilar_->isChecked());
                            setTextLines(resultText_, lines);
                          }),
                   2, 1);
  tools->addWidget(impNew_, 2, 2);
  tools->addWidget(impSimilar_, 2, 3);
  right->addLayout(tools);

  lay->addLayout(left, 1);
  lay->addLayout(mid);
  lay->addLayout(right, 1);
  return w;
}

QWidget* THtform::buildPairsPage() {
  auto* w = new QWidget;
  auto* lay = new QVBoxLayout(w);
  auto* top = new QHBoxLayout;
  top->addWidget(button(QStringLiteral("检查"), this, [this] { chkPairs(); }));
  auto* cap =
      new QLabel(QStringLiteral("由测段的往返测高差不符值计算的每千米水准测量的偶然中误差(mm)："));
  top->addWidget(cap);
  modhValue_ = new QLabel;
  modhCompare_ = new QLabel;
  top->addWidget(modhValue_);
  top->addWidget(modhCompare_);
  top->addStretch(1);
  auto* second = new QHBoxLayout;
  useModh_ = new QCheckBox(QStringLiteral("评定精度时使用"));
  second->addWidget(useModh_);
  modhUse_ = new QLabel(QStringLiteral("0.00"));
  second->addWidget(modhUse_);
  second->addWidget(new QLabel(QStringLiteral("mm作为单位权中误差.")));
  second->addStretch(1);
  connect(useModh_, &QCheckBox::toggled, this, [this] { optionsFromControls(); });
  wfGrid_ = makeGrid(&dm_->WF);
  lay->addLayout(top);
  lay->addLayout(second);
  lay->addWidget(wfGrid_, 1);
  return w;
}

QWidget* THtform::buildClosurePage() {
  auto* w = new QWidget;
  auto* lay = new QHBoxLayout(w);
  auto* opts = new QVBoxLayout;
  routes_ = new QCheckBox(QStringLiteral("附合水准路线"));
  routeSpan_ = new QSpinBox;
  routeSpan_->setRange(0, 999);
  routeSpan_->setToolTip(QStringLiteral("0表示检查所有点组合，1表示仅相邻点，2表示跨点...."));
  loops_ = new QCheckBox(QStringLiteral("闭合环"));
  loopTolGiven_ = new QCheckBox(QStringLiteral("指定闭合差限差(mm):"));
  loopTol_ = new QLineEdit(QStringLiteral("1"));
  addToCompare_ = new QCheckBox(QStringLiteral("添加到复测比较表格"));
  clearTree_ = new QCheckBox(QStringLiteral("清除以前结果"));
  opts->addWidget(routes_);
  auto* span = new QHBoxLayout;
  span->addWidget(new QLabel(QStringLiteral("检查相邻水准点数：")));
  span->addWidget(routeSpan_);
  opts->addLayout(span);
  opts->addWidget(loops_);
  opts->addWidget(loopTolGiven_);
  opts->addWidget(loopTol_);
  opts->addWidget(addToCompare_);
  opts->addWidget(clearTree_);
  {
    // Kept with the window's options; no computation reads it.
    auto* cp = new QGridLayout;
    cp3_ = new QCheckBox;
    cp3Closure_ = new QLineEdit(QStringLiteral("1"));
    cp3Err_ = new QLineEdit(QStringLiteral("0.5"));
    cp->addWidget(cp3_, 0, 0);
    cp->addWidget(new QLabel(QStringLiteral("相邻CPIII点闭合环闭合差")), 1, 0);
    cp->addWidget(cp3Closure_, 1, 1);
    cp->addWidget(new QLabel(QStringLiteral("mm")), 1, 2);
    cp->addWidget(new QLabel(QStringLiteral("相邻CPIII点高差中误差")), 2, 0);
    cp->addWidget(cp3Err_, 2, 1);
    cp->addWidget(new QLabel(QStringLiteral("mm")), 2, 2);
    opts->addWidget(group(QStringLiteral("  CPIII网高程限差参数"), cp));
  }
  opts->addWidget(button(QStringLiteral("检查"), this, [this] { chkLoopClosure(); }));
  opts->addWidget(button(QStringLiteral("全部导出到信息栏"), this, [this] {
    QStringList l;
    for (const std::string& s : dm_->tree.exportAll()) l << qs(s);
    report(l);
  }));
  opts->addWidget(button(QStringLiteral("导出环线"), this, [this] {
    QStringList l;
    for (const std::string& s : dm_->tree.exportLoops()) l << qs(s);
    report(l);
  }));
  opts->addWidget(button(QStringLiteral("输出结果"), this, [this] {
    QStringList l;
    for (const std::string& s : dm_->tree.exportAll()) l << qs(s);
    l << QString() << closureCaption_->text() + closureValue_->text() + closureCompare_->text();
    if (host() && !host()->linesToWord(l, false))
      report(QStringList{QStringLiteral("闭合差列表未能输出到文档。")}, true);
  }));
  opts->addStretch(1);
  for (QCheckBox* c : {routes_, loops_, loopTolGiven_, addToCompare_, clearTree_})
    connect(c, &QCheckBox::toggled, this, [this] { optionsFromControls(); });

  auto* right = new QVBoxLayout;
  tree_ = new QTreeWidget;
  tree_->setHeaderHidden(true);
  tree_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(tree_, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    QMenu menu(tree_);
    menu.addAction(QStringLiteral("导出当前环到信息栏 "), this, [this] {
      QTreeWidgetItem* it = tree_->currentItem();
      while (it && it->parent()) it = it->parent();
      if (it) report(QStringList{qs(dm_->tree.exportOne(tree_->indexOfTopLevelItem(it)))});
    });
    menu.addAction(QStringLiteral("删除节点&D"), this, [this] {
      QTreeWidgetItem* it = tree_->currentItem();
      while (it && it->parent()) it = it->parent();
      if (!it) return;
      const int i = tree_->indexOfTopLevelItem(it);
      dm_->tree.nodes.erase(dm_->tree.nodes.begin() + i);
      fillTree();
      changed();
    });
    menu.addAction(QStringLiteral("清除全部节点&L"), this, [this] {
      dm_->tree.clear();
      fillTree();
      changed();
    });
    menu.exec(tree_->viewport()->mapToGlobal(p));
  });
  auto* sum = new QHBoxLayout;
  closureCaption_ = new QLabel;
  closureValue_ = new QLabel;
  closureCompare_ = new QLabel;
  sum->addWidget(closureCaption_);
  sum->addWidget(closureValue_);
  sum->addWidget(closureCompare_);
  sum->addStretch(1);
  right->addLayout(sum);
  right->addWidget(tree_, 1);
  lay->addLayout(opts);
  lay->addLayout(right, 1);
  return w;
}

QWidget* THtform::buildRunsPage() {
  auto* w = new QWidget;
  auto* split = new QSplitter(Qt::Vertical, w);
  dGrid_ = makeGrid(&dm_->D);
  split->addWidget(dGrid_);
  auto* bottom = new QWidget;
  auto* bl = new QHBoxLayout(bottom);
  auto* c = new QVBoxLayout;
  corrNormal_ = new QCheckBox(QStringLiteral("正常位水准面不平行"));
  corrAnomaly_ = new QCheckBox(QStringLiteral("重力异常"));
  corrApply_ = new QCheckBox(QStringLiteral("修改高差值"));
  cgcs_ = new QCheckBox(QStringLiteral("CGCS2000椭球"));
  for (QCheckBox* b : {corrNormal_, corrAnomaly_, corrApply_, cgcs_}) {
    connect(b, &QCheckBox::toggled, this, [this] { optionsFromControls(); });
  }
  c->addWidget(button(QStringLiteral("计算空间重力异常"), this, [this] {
    dm_->calcGravityAnomaly();
    changed();
  }));
  c->addWidget(cgcs_);
  c->addWidget(corrNormal_);
  c->addWidget(corrAnomaly_);
  c->addWidget(corrApply_);
  c->addWidget(button(QStringLiteral("高差水准面不平行改正"), this, [this] {
    const int n = dm_->levelSurfaceCorrection();
    report(QStringList{QStringLiteral("改正了 %1 个高差观测值。").arg(n)});
    changed();
  }));
  auto* conv = new QHBoxLayout;
  conv->addWidget(button(QStringLiteral("dms→deg"), this, [this] { dm_->convertPLatLon(true); }));
  conv->addWidget(button(QStringLiteral("deg→dms"), this, [this] { dm_->convertPLatLon(false); }));
  c->addLayout(conv);
  c->addWidget(button(QStringLiteral("导出高差观测值"), this,
                      [this] { report(dm_->correctedObservations()); }));
  c->addStretch(1);
  pGrid_ = makeGrid(&dm_->P);
  bl->addLayout(c);
  bl->addWidget(pGrid_, 1);
  split->addWidget(bottom);
  auto* lay = new QVBoxLayout(w);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(split);
  return w;
}

QWidget* THtform::buildHeightsPage() {
  auto* w = new QWidget;
  auto* lay = new QHBoxLayout(w);
  hGrid_ = makeGrid(&dm_->H);
  auto* side = new QVBoxLayout;
  findPoint_ = new QLineEdit;
  connect(findPoint_, &QLineEdit::textChanged, this, [this](const QString& t) {
    if (t.isEmpty()) return;
    const std::string key = ss(t);
    int row = dm_->H.find("pntname", kvt::Value(key), {true, true});
    if (row < 0) {
      const std::string up = upperAscii(key);
      for (int r = 0; r < dm_->H.rowCount() && row < 0; ++r)
        if (upperAscii(dm_->H.cellText(r, dm_->H.fieldIndex("pntname"))).find(up) !=
            std::string::npos)
          row = r;
    }
    if (row >= 0) dm_->H.moveTo(row);
  });
  side->addWidget(new QLabel(QStringLiteral("查询点名")));
  side->addWidget(findPoint_);
  pointBox_ = new QPlainTextEdit;
  onlyListed_ = new QCheckBox(QStringLiteral("仅下列点"));
  side->addWidget(button(QStringLiteral("左侧表格按下列点序"), this, [this] {
    // The listed points first, in the order of the box; the others after them (or dropped
    // with "仅下列点").
    const QStringList names = textLines(pointBox_);
    kvt::Table& h = dm_->H;
    kvt::Table sorted = h.cloneStructure();
    std::vector<bool> used(static_cast<std::size_t>(h.storedRowCount()), false);
    const int nf = h.fieldIndex("pntname");
    for (const QString& n : names) {
      const std::string key = upperAscii(ss(n.trimmed()));
      for (int r = 0; r < h.storedRowCount(); ++r)
        if (!used[static_cast<std::size_t>(r)] &&
            upperAscii(valueToText(h.storedValue(r, nf))) == key) {
          std::vector<kvt::Value> v;
          for (int f = 0; f < h.fieldCount(); ++f) v.push_back(h.storedValue(r, f));
          sorted.appendStoredRow(v);
          used[static_cast<std::size_t>(r)] = true;
        }
    }
    if (!onlyListed_->isChecked())
      for (int r = 0; r < h.storedRowCount(); ++r)
        if (!used[static_cast<std::size_t>(r)]) {
          std::vector<kvt::Value> v;
          for (int f = 0; f < h.fieldCount(); ++f) v.push_back(h.storedValue(r, f));
          sorted.appendStoredRow(v);
        }
    h.assign(sorted);
    changed();
  }));
  side->addWidget(onlyListed_);
  side->addWidget(pointBox_, 1);
  auto* copy = button(QStringLiteral("拷贝高程"), this, [this] {
    const QStringList names = textLines(pointBox_);
    const std::string sep = host()
                                ? kvt::shell::effectiveSeparator(host()->options().outTextSpaceStr)
                                : std::string(",");
    QStringList out;
    const kvt::Table& h = dm_->H;
    auto line = [&](int r) {
      out << qs(valueToText(h.storedValue(r, h.fieldIndex("pntname"))) + sep +
                valueToText(h.storedValue(r, h.fieldIndex("H"))));
    };
    bool any = false;
    for (const QString& n : names) {
      if (n.trimmed().isEmpty()) continue;
      any = true;
      for (int r = 0; r < h.storedRowCount(); ++r)
        if (sameText(valueToText(h.storedValue(r, h.fieldIndex("pntname"))), ss(n.trimmed())))
          line(r);
    }
    if (!any)
      for (int r = 0; r < h.storedRowCount(); ++r) line(r);
    QApplication::clipboard()->setText(out.join(QLatin1Char('\n')));
  });
  copy->setToolTip(QStringLiteral("提取高程"));
  side->addWidget(copy);
  lay->addWidget(hGrid_, 1);
  lay->addLayout(side);
  return w;
}

QWidget* THtform::buildComparePage() {
  auto* w = new QWidget;
  auto* lay = new QVBoxLayout(w);
  auto* top = new QHBoxLayout;
  jcL_ = new QLineEdit(QStringLiteral("6"));
  jcN_ = new QLineEdit(QStringLiteral("8"));
  jcL_->setMaximumWidth(50);
  jcN_->setMaximumWidth(50);
  hideOk_ = new QCheckBox(QStringLiteral("不显示\"合限\"标记"));
  top->addWidget(new QLabel(QStringLiteral("测段高差较差:≤")));
  top->addWidget(jcL_);
  top->addWidget(new QLabel(QStringLiteral("×M√L 或")));
  top->addWidget(jcN_);
  top->addWidget(new QLabel(QStringLiteral("×M√n ")));
  top->addWidget(hideOk_);
  top->addWidget(button(QStringLiteral("比较"), this, [this] {
    optionsFromControls();
    dm_->compareSections();
    changed();
  }));
  top->addWidget(button(QStringLiteral("连续高差"), this, [this] {
    optionsFromControls();
    dm_->consecutiveSections();
    changed();
  }));
  top->addStretch(1);
  dhrGrid_ = makeGrid(&dm_->dhr);
  auto* mid = new QHBoxLayout;
  transformFirst_ = new QCheckBox(QStringLiteral("先变换"));
  onlyInTable_ = new QCheckBox(QStringLiteral("仅表中各点"));
  mid->addWidget(new QLabel(QStringLiteral("高程比较")));
  mid->addWidget(transformFirst_);
  mid->addWidget(button(QStringLiteral("&P比较"), this, [this] {
    dm_->compareHeights(transformFirst_->isChecked());
    changed();
  }));
  mid->addWidget(button(QStringLiteral("载入高程"), this, [this] {
    // Lines "name,H0" (any separator) from the clipboard; names already in the table are
    // overwritten.
    const QStringList lines = QApplication::clipboard()->text().split(QLatin1Char('\n'));
    kvt::Table& t = dm_->hr;
    int bad = 0;
    for (const QString& l : lines) {
      const TStrings f = splitAuto(ss(l.trimmed()));
      if (f.size() < 2 || trim(f[0]).empty()) continue;
      double h = 0.0;
      if (!tryTxtToFloat(f[1], h)) {
        ++bad;
        continue;
      }
      const std::string name = upperAscii(trim(f[0]));
      const int r = t.find("pntname", kvt::Value(name));
      if (r >= 0)
        t.setStoredValue(t.storedIndex(r), t.fieldIndex("H0"), h);
      else
        t.appendStoredRow({static_cast<std::int64_t>(t.storedRowCount() + 1), name, false, h});
    }
    if (bad > 0) report(QStringList{QStringLiteral("%1 行高程不是数字，未载入。").arg(bad)}, true);
    changed();
  }));
  mid->addWidget(button(QStringLiteral("&Y拷贝高程"), this, [this] {
    dm_->copyHeightsToCompare(onlyInTable_->isChecked());
    changed();
  }));
  mid->addWidget(onlyInTable_);
  auto* tidy = button(QStringLiteral("整理点"), this, [this] {
    dm_->tidyCompare();
    changed();
  });
  tidy->setToolTip(QStringLiteral("删除无法比较的点，保留同时有复测、原测高程的点。"));
  mid->addWidget(tidy);
  mid->addWidget(button(QStringLiteral("全选"), this, [this] {
    kvt::Table& t = dm_->hr;
    bool anyOff = false;
    for (int r = 0; r < t.storedRowCount(); ++r)
      if (!isNull(t.storedValue(r, t.fieldIndex("H0"))) &&
          !(std::get_if<bool>(&t.storedValue(r, t.fieldIndex("pf"))) &&
            std::get<bool>(t.storedValue(r, t.fieldIndex("pf")))))
        anyOff = true;
    for (int r = 0; r < t.storedRowCount(); ++r)
      if (!isNull(t.storedValue(r, t.fieldIndex("H0"))))
        t.setStoredValue(r, t.fieldIndex("pf"), anyOff);
    changed();
  }));
  mid->addStretch(1);
  hrGrid_ = makeGrid(&dm_->hr);
  hrGrid_->installEventFilter(this);
  auto* split = new QSplitter(Qt::Vertical);
  auto* upper = new QWidget;
  auto* ul = new QVBoxLayout(upper);
  ul->addLayout(top);
  ul->addWidget(dhrGrid_, 1);
  auto* lower = new QWidget;
  auto* ll = new QVBoxLayout(lower);
  ll->addLayout(mid);
  ll->addWidget(hrGrid_, 1);
  split->addWidget(upper);
  split->addWidget(lower);
  lay->addWidget(split);
  return w;
}

QWidget* THtform::buildOutputPage() {
  auto* w = new QWidget;
  auto* lay = new QHBoxLayout(w);
  auto* map = new QGridLayout;
  mapPointSize_ = new QSpinBox;
  mapPointSize_->setRange(2, 40);
  mapPointSize_->setValue(8);
  mapLineColour_ = new QLineEdit(QStringLiteral("16711680"));
  mapLineColour_->setToolTip(QStringLiteral("连线颜色 (0x00BBGGRR)"));
  mapShowDh_ = new QCheckBox(QStringLiteral("显示高差"));
  mapCoords_ = new QPlainTextEdit;
  map->addWidget(new QLabel(QStringLiteral("点大小")), 0, 0);
  map->addWidget(mapPointSize_, 0, 1);
  map->addWidget(new QLabel(QStringLiteral("连线颜色")), 1, 0);
  map->addWidget(mapLineColour_, 1, 1);
  map->addWidget(mapShowDh_, 2, 0, 1, 2);
  map->addWidget(new QLabel(QStringLiteral("水准点平面坐标:点名，X，Y")), 3, 0, 1, 2);
  map->addWidget(mapCoords_, 4, 0, 1, 2);
  map->addWidget(button(QStringLiteral("水准路线图"), this, [this] { drawRouteMap(); }), 5, 0, 1,
                 2);
  lay->addWidget(group(QStringLiteral("水准路线图"), map), 1);

  auto* rep = new QVBoxLayout;
  const QStringList parts{QStringLiteral("每千米偶然中误差"),
                          QStringLiteral("往返差表"),
                          QStringLiteral("最弱高差段(往返)"),
                          QStringLiteral("高差平差表"),
                          QStringLiteral("最弱高差段"),
                          QStringLiteral("平差信息"),
                          QStringLiteral("高程表"),
                          QStringLiteral("最弱点"),
                          QStringLiteral("复测高程比较表"),
                          QStringLiteral("复测高差比较表"),
                          QStringLiteral("闭合差")};
  for (const QString& p : parts) {
    auto* c = new QCheckBox(p);
    c->setChecked(true);
    reportParts_.push_back(c);
    rep->addWidget(c);
  }
  rep->addWidget(button(QStringLiteral("全选"), this, [this] {
    for (QCheckBox* c : reportParts_) c->setChecked(true);
  }));
  auto* to = new QHBoxLayout;
  toWord_ = new QRadioButton(QStringLiteral("Ms Word"));
  toExcel_ = new QRadioButton(QStringLiteral("Ms Excel"));
  toWord_->setChecked(true);
  to->addWidget(new QLabel(QStringLiteral("输出到")));
  to->addWidget(toWord_);
  to->addWidget(toExcel_);
  rep->addLayout(to);
  rep->addWidget(button(QStringLiteral("批量报表"), this, [this] { batchReport(); }));
  rep->addStretch(1);
  lay->addWidget(group(QStringLiteral("批量报表"), rep));
  return w;
}

TlevelProgress THtform::longWork(const QString& title, std::unique_ptr<QObject>& dialog) {
  if (progressHook)
    return [this](double f, const std::string& text) { return progressHook(f, qs(text)); };
  std::unique_ptr<QProgressDialog> holder;
  TlevelProgress progress = progressDialog(title, holder);
  dialog.reset(holder.release());
  return progress;
}

int THtform::toOffice(
    bool excel, const QString& what,
    const std::function<TofficeRun(kvt::office::TOfficeSession&, const std::string&,
                                   const TlevelProgress&)>& send) {
  kvt::shell::TModuleHost* mf = host();
  if (!mf) return 0;
  cutDataDec();
  QString target;
  if (mf->options().out2ExistsFile) {
    target = mf->getSaveFilename(
        excel ? QStringLiteral("选择Excel工作簿") : QStringLiteral("选择Word文档"), QString(),
        excel ? QStringLiteral(".xlsx") : QStringLiteral(".docx"));
    if (target.isEmpty()) return 0;
  }
  kvt::office::TOfficeSession& session = mf->officeSession();
  std::unique_ptr<QObject> dialog;
  const TofficeRun run = send(session, ss(target), longWork(what, dialog));
  dialog.reset();
  QStringList notes;
  for (const std::string& n : run.notes) notes << qs(n);
  if (!notes.isEmpty()) report(notes);
  if (!run.ok) {
    report(QStringList{QStringLiteral("不能输出%1：").arg(what) + qs(run.error)}, true);
    return run.parts;
  }
  if (run.stopped)
    report(QStringList{QStringLiteral("%1的输出已中止，已输出%2部分。").arg(what).arg(run.parts)},
           true);
  if (run.parts == 0) return 0;
  const QString file = qs(run.file);
  if (mf->openDocument(file))
    report(QStringList{QStringLiteral("%1已保存并打开：").arg(what) + file});
  else
    report(QStringList{QStringLiteral("%1已保存到 %2，但没有能打开它的程序").arg(what, file)},
           true);
  return run.parts;
}

int THtform::outputFieldBook() {
  levelOutParam p;
  std::string* fields[] = {&p.projectName, &p.svyAgent, &p.svyors, &p.instrument,
                           &p.whether,     &p.imaging,  &p.road};
  for (int i = 0; i < 7; ++i) *fields[i] = ss(bookFields_[i]->text());
  p.stnsumPerpage = bookPerPage_->value();
  const bool word = bookWord_->isChecked();
  std::vector<TfieldBookSheet> sheets;
  QStringList problems;
  for (const QString& l : textLines(fileList_)) {
    const QString name = l.trimmed();
    if (name.isEmpty() || !QFileInfo(name).isFile()) continue;  // not a file: passed over
    try {
      const std::vector<std::string> record = readTextLines(ss(name));
      const levelReadResult r = instGsi_->isChecked() ? readLeicaGSI(record) : readDiniM5(record);
      for (const TinputError& e : r.messages) {
        TinputError named = e;
        if (named.file.empty()) named.file = ss(name);
        problems << qs(inputErrorText(named));
      }
      for (TfieldBookSheet& sh : buildFieldBook(r.lines, p, word)) sheets.push_back(std::move(sh));
    } catch (const std::exception& e) {
      problems << qs(e.what());
    }
  }
  if (!problems.isEmpty()) report(problems, true);
  if (sheets.empty()) {
    report(QStringList{QStringLiteral("没有可输出的水准测量记录。")}, true);
    return 0;
  }
  return toOffice(
      !word, QStringLiteral("水准测量记录表格"),
      [&](kvt::office::TOfficeSession& s, const std::string& file, const TlevelProgress& progress) {
        return fieldBookToOffice(s, sheets, !word, file, progress);
      });
}

QStringList THtform::drawRouteMap() {
  TrouteMapParam p;
  p.pointSize = mapPointSize_->value();
  double colour = 0.0;
  if (tryTxtToFloat(ss(mapLineColour_->text()), colour)) p.lineColour = static_cast<int>(colour);
  p.showDh = mapShowDh_->isChecked();
  std::vector<std::string> coords;
  for (const QString& l : textLines(mapCoords_)) coords.push_back(ss(l));
  QStringList lines;
  for (const std::string& l : dm_->routeMapLines(coords, p)) lines << qs(l);
  if (!host() || !host()->hasModule(kvt::shell::kindMap)) return lines;
  auto* map =
      qobject_cast<kvt::graphics::TveyermapFrm*>(host()->openItems(kvt::shell::kindMap, {}));
  if (map) {
    map->newData(lines);
    map->setWindowTitle(QStringLiteral("水准网图"));
  }
  return lines;
}

int THtform::batchReport() {
  TbatchReportParts parts;
  bool* flags[] = {&parts.modh,     &parts.wf,   &parts.wfWeakest, &parts.d,
                   &parts.dWeakest, &parts.info, &parts.h,         &parts.hWeakest,
                   &parts.hr,       &parts.dhr,  &parts.closures};
  for (std::size_t i = 0; i < reportParts_.size() && i < std::size(flags); ++i)
    *flags[i] = reportParts_[i]->isChecked();
  const bool excel = toExcel_->isChecked();
  // Decimals first (cutDataDec in toOffice), then the parts over the rounded tables.
  return toOffice(
      excel, QStringLiteral("批量报表"),
      [&](kvt::office::TOfficeSession& s, const std::string& file, const TlevelProgress& progress) {
        return batchReportToOffice(s, batchReportParts(*dm_, parts), excel, file, progress);
      });
}

bool THtform::eventFilter(QObject* o, QEvent* e) {
  // While the "拟稳点" column is shown, a printable key typed in the height comparison grid
  // toggles the stable-point mark of the current row.
  if (o == hrGrid_ && e->type() == QEvent::KeyPress) {
    const auto* k = static_cast<QKeyEvent*>(e);
    kvt::Table& t = dm_->hr;
    const int pf = t.fieldIndex("pf");
    if (!k->text().isEmpty() && k->text().at(0).isPrint() && pf >= 0 && t.field(pf).visible) {
      const int row = hrGrid_->currentIndex().isValid() ? hrGrid_->currentIndex().row() : t.recNo();
      if (row >= 0 && row < t.rowCount()) {
        const kvt::Value& v = t.cell(row, pf);
        const bool on = std::holds_alternative<bool>(v) && std::get<bool>(v);
        t.setCell(row, pf, !on);
        changed();
        return true;
      }
    }
  }
  return TnetAdjustForm::eventFilter(o, e);
}

// ---- options ----

void THtform::setM(double m, bool fromGrade) {
  dm_->opt.preMh1km = m;
  if (!fromGrade) {
    // A typed M that is no grade's M makes the grade "其它".
    const auto g = gradeM(dm_->opt.grade);
    if (!g || *g != m) {
      dm_->opt.grade = "其它";
      loading_ = true;
      grade_->setCurrentIndex(grade_->findText(QStringLiteral("其它")));
      loading_ = false;
    }
  }
  loading_ = true;
  mBox_->setText(qs(fmtNumTrim(m)));
  // The first line of the observation text holds M: replaced when it is M, inserted otherwise.
  std::vector<std::string> lines;
  for (const QString& l : textLines(obsEdit_)) lines.push_back(ss(l));
  const std::string mLine = fmtNumTrim(m);
  if (!lines.empty() && lines[0].find(',') == std::string::npos)
    lines[0] = mLine;
  else
    lines.insert(lines.begin(), mLine);
  setTextLines(obsEdit_, lines);
  loading_ = false;
  showPrecisionText();
  changed();
}

void THtform::showPrecisionText() {
  const double m = dm_->opt.preMh1km;
  precisionText_->setText(qs(fmtNum(12, 1, 4.0 * m) + "√L    " + fmtNumTrim(0.8 * m) + "√n    "));
}

void THtform::optionsFromControls() {
  if (loading_) return;
  THoptions& o = dm_->opt;
  for (int i = 0; i < 3; ++i) {
    if (weight_[i]->isChecked()) o.Qtype = i + 1;
    if (data_[i]->isChecked()) o.dataType = i;
    if (distance_[i]->isChecked()) o.distanceType = i;
  }
  distanceGroup_->setVisible(o.dataType == dataWeighted);
  o.trigNet = netType_[1]->isChecked();
  o.overwriteData = overwrite_->isChecked();
  o.useModh = useModh_->isChecked();
  o.routes = routes_->isChecked();
  o.routeSpan = routeSpan_->value();
  o.loops = loops_->isChecked();
  o.loopTolGiven = loopTolGiven_->isChecked();
  double v = 0.0;
  if (tryTxtToFloat(ss(loopTol_->text()), v) && v > 0.0) o.loopTol = v;
  o.addToCompare = addToCompare_->isChecked();
  o.clearTree = clearTree_->isChecked();
  if (tryTxtToFloat(ss(jcL_->text()), v) && v > 0.0) o.jcValueL = v;
  if (tryTxtToFloat(ss(jcN_->text()), v) && v > 0.0) o.jcValueN = v;
  o.hideOkMark = hideOk_->isChecked();
  o.corrNormal = corrNormal_->isChecked();
  o.corrAnomaly = corrAnomaly_->isChecked();
  o.corrApply = corrApply_->isChecked();
  o.cgcs2000 = cgcs_->isChecked();
}

void THtform::controlsFromOptions() {
  loading_ = true;
  const THoptions& o = dm_->opt;
  grade_->setCurrentIndex(std::max(0, grade_->findText(qs(o.grade))));
  mBox_->setText(qs(fmtNumTrim(o.preMh1km)));
  weight_[std::clamp(o.Qtype - 1, 0, 2)]->setChecked(true);
  data_[std::clamp(o.dataType, 0, 2)]->setChecked(true);
  distance_[std::clamp(o.distanceType, 0, 2)]->setChecked(true);
  distanceGroup_->setVisible(o.dataType == dataWeighted);
  netType_[o.trigNet ? 1 : 0]->setChecked(true);
  overwrite_->setChecked(o.overwriteData);
  useModh_->setChecked(o.useModh);
  routes_->setChecked(o.routes);
  routeSpan_->setValue(o.routeSpan);
  loops_->setChecked(o.loops);
  loopTolGiven_->setChecked(o.loopTolGiven);
  loopTol_->setText(qs(fmtNumTrim(o.loopTol)));
  addToCompare_->setChecked(o.addToCompare);
  clearTree_->setChecked(o.clearTree);
  jcL_->setText(qs(fmtNumTrim(o.jcValueL)));
  jcN_->setText(qs(fmtNumTrim(o.jcValueN)));
  hideOk_->setChecked(o.hideOkMark);
  corrNormal_->setChecked(o.corrNormal);
  corrAnomaly_->setChecked(o.corrAnomaly);
  corrApply_->setChecked(o.corrApply);
  cgcs_->setChecked(o.cgcs2000);
  const int decs[] = {o.hDec, o.dhDec, o.dhAdjDec, o.distKmDec, o.Vdhdec};
  for (int i = 0; i < 5; ++i)
    if (decBoxes_[i]) decBoxes_[i]->setValue(decs[i]);
  showPrecisionText();
  loading_ = false;
}

std::vector<THtform::SettingEntry> THtform::settingEntries() {
  THoptions& o = dm_->opt;
  auto number = [](double v) { return qs(fmtNumTrim(v)); };
  auto toNumber = [](const QString& t, double def) {
    double v = def;
    return tryTxtToFloat(ss(t), v) && std::isfinite(v) ? v : def;
  };
  auto intOption = [&](const char* name, int* field, int lo, int hi, int shift = 0) {
    return SettingEntry{
        name, [field, shift, number] { return number(*field - shift); },
        [field, lo, hi, shift, toNumber](const QString& t) {
          *field = std::clamp(static_cast<int>(toNumber(t, *field - shift)), lo, hi) + shift;
        }};
  };
  auto boolOption = [&](const char* name, bool* field) {
    return SettingEntry{name,
                        [field] { return *field ? QStringLiteral("1") : QStringLiteral("0"); },
                        [field, toNumber](const QString& t) { *field = toNumber(t, *field) != 0; }};
  };
  auto text = [](const char* name, QLineEdit* e) {
    return SettingEntry{name, [e] { return e->text(); }, [e](const QString& t) { e->setText(t); }};
  };
  auto choice = [](const char* name, QRadioButton* second) {
    return SettingEntry{
        name, [second] { return second->isChecked() ? QStringLiteral("1") : QStringLiteral("0"); },
        [second](const QString& t) { second->setChecked(t.trimmed() == QStringLiteral("1")); }};
  };
  std::vector<SettingEntry> e{
      intOption("methodOfWeight", &o.Qtype, 0, 2, 1),
      intOption("adjustDataType", &o.dataType, 0, 2),
      intOption("distanceType", &o.distanceType, 0, 2),
      boolOption("netType", &o.trigNet),
      {"netGrade", [&o] { return qs(o.grade); },
       [this, &o](const QString& t) {
         if (grade_->findText(t) >= 0) o.grade = ss(t);
       }},
      boolOption("overwriteData", &o.overwriteData),
      {"GradePrecision", [&o, number] { return number(o.preMh1km); },
       [&o, toNumber](const QString& t) {
         const double m = toNumber(t, o.preMh1km);
         if (m > 0.0) o.preMh1km = m;
       }},
      intOption("Heightfrac", &o.hDec, 0, 8),
      intOption("diffHfrac", &o.dhDec, 0, 8),
      intOption("diffHadjustedfrac", &o.dhAdjDec, 0, 8),
      intOption("distancefrac", &o.distKmDec, 0, 8),
      intOption("dhvfrac", &o.Vdhdec, 0, 8),
      {"Cp3H", [this] { return cp3_->isChecked() ? QStringLiteral("1") : QStringLiteral("0"); },
       [this](const QString& t) { cp3_->setChecked(t.trimmed() == QStringLiteral("1")); }},
      text("cp3ClosureMaxvalue", cp3Closure_),
      text("cp3HErr", cp3Err_),
      {"fhCLosure", [&o, number] { return number(o.loopTol); },
       [&o, toNumber](const QString& t) {
         const double v = toNumber(t, o.loopTol);
         if (v > 0.0) o.loopTol = v;
       }},
      intOption("nearestPnt", &o.routeSpan, 0, 999),
      boolOption("closure", &o.loops),
      boolOption("copyTocompare", &o.addToCompare),
      {"jcValueL", [&o, number] { return number(o.jcValueL); },
       [&o, toNumber](const QString& t) { o.jcValueL = toNumber(t, o.jcValueL); }},
      {"jcValueN", [&o, number] { return number(o.jcValueN); },
       [&o, toNumber](const QString& t) { o.jcValueN = toNumber(t, o.jcValueN); }},
      choice("instType", instGsi_),
      choice("drawDatatype", perLine_),
      text("prjname", bookFields_[0]),
      text("surveyCompany", bookFields_[1]),
      text("surveyors", bookFields_[2]),
      text("instName", bookFields_[3]),
      text("weather", bookFields_[4]),
      text("imaging", bookFields_[5]),
      text("roading", bookFields_[6]),
      {"stnCountperpage", [this, number] { return number(bookPerPage_->value()); },
       [this, toNumber](const QString& t) {
         bookPerPage_->setValue(static_cast<int>(toNumber(t, bookPerPage_->value())));
       }},
      choice("outputType", bookExcel_),
  };
  return e;
}

void THtform::loadSettings() {
  std::unique_ptr<kvt::shell::TKvtSettings> own;
  if (!host()) own = std::make_unique<kvt::shell::TKvtSettings>();
  kvt::shell::TKvtSettings& s = host() ? host()->settings() : *own;
  bool missing = false;
  for (const SettingEntry& e : settingEntries()) {
    const QString name = QString::fromUtf8(e.name);
    if (s.contains(kSettingsGroup, name))
      e.set(s.value(kSettingsGroup, name).toString());
    else
      missing = true;
  }
  // The two radio pairs stored by their second button: the first one otherwise.
  if (!instGsi_->isChecked()) instDini_->setChecked(true);
  if (!perLine_->isChecked()) perStation_->setChecked(true);
  if (!bookExcel_->isChecked()) bookWord_->setChecked(true);
  if (missing) saveSettings();  // defaults are written where a value is missing
}

void THtform::saveSettings() {
  std::unique_ptr<kvt::shell::TKvtSettings> own;
  if (!host()) own = std::make_unique<kvt::shell::TKvtSettings>();
  kvt::shell::TKvtSettings& s = host() ? host()->settings() : *own;
  for (const SettingEntry& e : settingEntries())
    s.setValue(kSettingsGroup, QString::fromUtf8(e.name), e.get());
  s.sync();
}

void THtform::formClosing() {
  optionsFromControls();
  saveSettings();
}

// ---- helpers ----

QStringList THtform::textLines(QPlainTextEdit* e) const {
  QStringList l = e->toPlainText().split(QLatin1Char('\n'));
  if (!l.isEmpty() && l.last().isEmpty()) l.removeLast();
  return l;
}

void THtform::setTextLines(QPlainTextEdit* e, const std::vector<std::string>& lines) {
  QStringList l;
  for (const std::string& s : lines) l << qs(s);
  e->setPlainText(l.join(QLatin1Char('\n')));
}

void THtform::report(const QStringList& lines, bool failed) {
  lastReport_ = lines;
  if (host() && !lines.isEmpty())
    host()->showinfo(lines, failed ? QColor(Qt::red) : QColor(Qt::black), failed);
}

void THtform::report(const std::vector<std::string>& lines, bool failed) {
  QStringList l;
  for (const std::string& s : lines) l << qs(s);
  report(l, failed);
}

void THtform::changed() {
  if (loading_) return;
  contentSaved = false;
}

void THtform::showModh() {
  modhValue_->setText(qs(fmtNum(6, 2, dm_->modh)));
  modhUse_->setText(qs(fmtNum(6, 2, dm_->modh)));
  modhCompare_->setText(qs(dm_->modhLabel()));
  modhCompare_->setStyleSheet(dm_->modh > dm_->opt.preMh1km ? QStringLiteral("color:red")
                                                            : QStringLiteral("color:green"));
}

void THtform::fillTree() {
  tree_->clear();
  for (const TclosureNode& n : dm_->tree.nodes) {
    auto* it = new QTreeWidgetItem(tree_, {qs(n.caption())});
    if (!n.ok()) it->setForeground(0, QBrush(Qt::red));
    for (const std::string& c : n.childLines()) new QTreeWidgetItem(it, {qs(c)});
  }
}

// ---- operations ----

void THtform::importText() {
  optionsFromControls();
  std::vector<std::string> lines;
  for (const QString& l : textLines(obsEdit_)) lines.push_back(ss(l));
  std::vector<std::string> rep;
  const double before = dm_->opt.preMh1km;
  const TinputErrors errors = dm_->readDataFromIn1ToDataset(lines, rep);
  dm_->obsText = lines;
  if (dm_->opt.preMh1km != before) {
    // M from the text's first line: the grade whose M it is, else "其它".
    const auto g = gradeM(dm_->opt.grade);
    if (!g || *g != dm_->opt.preMh1km) {
      dm_->opt.grade = "其它";
      for (const TlevelGrade& gr : levelGrades())
        if (gr.M == dm_->opt.preMh1km) dm_->opt.grade = gr.name;
    }
    controlsFromOptions();
  }
  showModh();
  report(rep, !errors.empty());
  changed();
}

void THtform::chkPairs() {
  optionsFromControls();
  dm_->chkPairs();
  showModh();
  pages_->setCurrentIndex(2);
}

void THtform::chkLoopClosure() {
  optionsFromControls();
  const TclosureSummary s = dm_->chkClosures();
  fillTree();
  showModh();
  closureCaption_->setText(qs(s.caption()));
  closureValue_->setText(qs(s.valueText()));
  closureCompare_->setText(qs(s.label()));
  closureCompare_->setStyleSheet(s.ok() ? QStringLiteral("color:green")
                                        : QStringLiteral("color:red"));
  if (s.count() > 0) report(QStringList{qs(s.caption() + s.valueText() + s.label())});
  pages_->setCurrentIndex(3);
  changed();
}

void THtform::adjustNet() {
  optionsFromControls();
  if (dm_->D.storedRowCount() == 0 && !obsEdit_->toPlainText().trimmed().isEmpty()) importText();
  std::unique_ptr<QObject> dialog;
  const bool ok = dm_->adjust(longWork(QStringLiteral("水准网平差"), dialog));
  dialog.reset();
  // The report, then (after a run) the section of the observations' statistics.
  std::vector<std::string> lines = dm_->AdjustingInfo;
  if (ok) lines.insert(lines.end(), dm_->obsStatsInfo.begin(), dm_->obsStatsInfo.end());
  report(lines, !ok);
  if (ok) pages_->setCurrentIndex(5);
  changed();
}

void THtform::robustAdjust() {
  optionsFromControls();
  std::vector<std::string> lines;
  for (const QString& l : textLines(obsEdit_)) lines.push_back(ss(l));
  TlevelNetAdjust net(engineText(lines));
  net.weightType = dm_->opt.Qtype - 1;
  net.useDataType = dm_->opt.dataType;
  net.priorUnitWeight = dm_->opt.preMh1km / 1000.0;
  net.overwriteRaw = dm_->opt.overwriteData;
  double times = 1.9, conv = 0.1;
  tryTxtToFloat(ss(blunder_->text()), times);
  tryTxtToFloat(ss(converge_->text()), conv);
  net.blunderTimes = times;
  net.blunderType = scheme_->currentIndex();
  net.maxBLDVdiff = conv / 1000.0;
  std::unique_ptr<QObject> dialog;
  net.progress = longWork(
      robust_->isChecked() ? QStringLiteral("稳健估计") : QStringLiteral("水准网平差"), dialog);
  if (robust_->isChecked())
    net.adjustRobust(times, conv / 1000.0);
  else
    net.adjust();
  dialog.reset();
  net.outinfo();
  QStringList out;
  if (net.adjustStatus > 0) {
    out << QStringLiteral("坐标:");
    for (int i = 0; i < net.pntSum; ++i)
      out << qs(net.netPnts[i] + ":" + fmtNum(20, 4, net.approximateCoor[i][0]));
    out << QStringLiteral("改正数:");
    for (std::size_t i = 0; i < net.Vt.rows(); ++i) out << qs(fmtNum(20, 4, net.Vt[i][0]));
  }
  for (const std::string& l : net.runInfo) out << qs(l);
  report(out, net.adjustStatus <= 0);
}

void THtform::readRecordFiles() {
  TStrings files;
  for (const QString& l : textLines(fileList_))
    if (!l.trimmed().isEmpty()) files.push_back(ss(l.trimmed()));
  std::unique_ptr<QObject> dialog;
  const levelImportRun run =
      importLevelFiles(files, instGsi_->isChecked() ? levelRecordKind::gsi : levelRecordKind::dini,
                       perStation_->isChecked() ? levelOutMode::perStation : levelOutMode::perLine,
                       longWork(QStringLiteral("读取水准记录文件"), dialog));
  dialog.reset();
  if (run.stopped) {
    // Nothing of a stopped import is used: the result text stays as it was.
    report(QStringList{qs(kLevelStopped)}, true);
    return;
  }
  for (const std::string& l : run.lines) resultText_->appendPlainText(qs(l));
  if (mergeNumeric_->isChecked()) {
    TStrings lines;
    for (const QString& l : textLines(resultText_)) lines.push_back(ss(l));
    setTextLines(resultText_, mergeTurningPoints(lines, isNumericTurningPoint));
  }
  if (!run.messages.empty()) report(run.messages, true);
}

// ---- files ----

void THtform::initialForm(const QString& fileName) {
  putSavingStatus(fileName, QString::fromUtf8(kLevelCaption), true);
  if (fileName.isEmpty()) return;
  if (kvt::shell::upperExtension(ss(fileName)) == "IN1") {
    try {
      const std::vector<std::string> lines = readTextLines(ss(fileName));
      QStringList l;
      for (const std::string& s : lines) l << qs(s);
      openTxtFile(l);
      // An observation text is no project: saving asks for a project name.
      putSavingStatus(fileName, QString::fromUtf8(kLevelCaption), false);
      savingName.clear();
    } catch (const std::exception& e) {
      report(QStringList{qs(e.what())}, true);
    }
    return;
  }
  openPrjFile(fileName);
}

void THtform::openTxtFile(const QStringList& lines) {
  loading_ = true;
  obsEdit_->setPlainText(lines.join(QLatin1Char('\n')));
  loading_ = false;
  importText();
}

bool THtform::openPrjFile(const QString& fileName) {
  try {
    dm_->openProject(ss(fileName));
  } catch (const std::exception& e) {
    report(QStringList{QString::fromUtf8(kLevelOpenFailed) + qs(e.what())}, true);
    return false;
  }
  loading_ = true;
  setTextLines(obsEdit_, dm_->obsText);
  loading_ = false;
  fillTree();
  showModh();
  for (TDBGrid* g : {wfGrid_, dGrid_, hGrid_, pGrid_, dhrGrid_, hrGrid_})
    g->resizeColumnsToContents();
  pages_->setCurrentIndex(5);
  putSavingStatus(fileName, QString::fromUtf8(kLevelCaption), true);
  return true;
}

void THtform::saveContent(const QString& fileName) {
  std::vector<std::string> lines;
  for (const QString& l : textLines(obsEdit_)) lines.push_back(ss(l));
  dm_->obsText = lines;
  try {
    const std::string path = dm_->saveProject(ss(fileName));
    putSavingStatus(qs(path), QString::fromUtf8(kLevelCaption), true);
    report(QStringList{QString::fromUtf8(kLevelSaved) + qs(path)});
  } catch (const std::exception& e) {
    report(QStringList{QStringLiteral("水准项目未能保存:") + qs(e.what())}, true);
  }
}

void THtform::saveContentAs() {
  if (!host()) return;
  const QString f =
      host()->getSaveFilename(QStringLiteral("保存水准平差项目"), savingName,
                              QStringLiteral(".htr"), kvt::shell::filterEntryForExtension("htr"));
  if (!f.isEmpty()) saveContent(f);
}

kvt::shell::TCommandTable THtform::commands() { return TnetAdjustForm::commands(); }

}  // namespace kvt::levelling
