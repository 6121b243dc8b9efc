#include "shell/ui/tool_form.h"

#include <QApplication>
#include <cmath>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include "foundations/numtext.h"
#include "foundations/text_file.h"
#include "table/chart_data.h"
#include "shell/clipboard_text.h"
#include "shell/module_kinds.h"
#include "shell/ui/chart_view.h"
#include "shell/text_document.h"
#include "shell/ui/module_host.h"
#include "shell/ui/widget_kit.h"
#include "shell/ui/table_grid.h"

namespace kvt::shell {

static QString qs(const std::string& s) { return QString::fromStdString(s); }

static std::vector<std::string> toLines(const QString& text) {
  return kvt::splitLines(text.toStdString());
}

static QString fromLines(const std::vector<std::string>& lines) {
  QStringList out;
  for (const auto& l : lines) out << qs(l);
  return out.join(QLatin1Char('\n'));
}

Ttoolform::Ttoolform(TModuleHost* main, QWidget* parent) : TVeyerForm(main, parent) {
  setWindowTitle(QStringLiteral("工具"));
  tabs_ = new QTabWidget(this);
  tabs_->addTab(separatorPage(), QStringLiteral("数据分隔"));
  tabs_->addTab(textPage(), QStringLiteral("文本"));
  tabs_->addTab(chartPage(), QStringLiteral("图表"));
  tabs_->addTab(extractPage(), QStringLiteral("提取坐标"));
  tabs_->addTab(calcPage(), QStringLiteral("计算"));
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(2, 2, 2, 2);
  lay->addWidget(tabs_);
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int) {
    if (!host()) return;
    const bool chartShown = tabs_->currentWidget() == chartPage_;
    host()->setCurrentDBGrid(chartGrid_, chartShown, chartShown);
  });
}

Ttoolform::~Ttoolform() {
  if (host() && host()->currentGrid() == chartGrid_)
    host()->setCurrentDBGrid(chartGrid_, false, false);
  chartGrid_->setTable(nullptr);  // the grid is deleted after the table it shows
}

int Ttoolform::moduleKind() const { return kindTools; }

TCommandTable Ttoolform::commands() {
  // The pages' buttons: shown only where the pages place them.
  return {
      {.id = QStringLiteral("tools.changeSeparator"),
       .caption = QStringLiteral("修改"),
       .hint = QStringLiteral("把剪贴板中数据的原分隔符换成新分隔符"),
       .handler = [this] { changeSeparator(); }},
      {.id = QStringLiteral("tools.showChart"),
       .caption = QStringLiteral("显示图表"),
       .hint = QStringLiteral("按所选的X轴列和系列画出图表（双击图表也可）"),
       .handler = [this] { showChart(); }},
      {.id = QStringLiteral("tools.chartFromClipboard"),
       .caption = QStringLiteral("剪贴板中导入"),
       .hint = QStringLiteral(
           "第一行为列标题（以逗号分隔，可带类型 :F :I :B），其后每行一条记录，以制表符分隔"),
       .handler =
           [this] {
             loadChartText(QApplication::clipboard()->text().split(
                 QRegularExpression(QStringLiteral("\r\n|\n|\r"))));
           }},
      {.id = QStringLiteral("tools.extractCoordinates"),
       .caption = QStringLiteral("提取坐标"),
       .hint = QStringLiteral("从左边的坐标中提取右边列出的点"),
       .handler = [this] { extractCoordinates(); }},
  };
}

// ---- pages ---------------------------------------------------------------------------

QWidget* Ttoolform::separatorPage() {
  auto* w = new QWidget(this);
  auto* g = new QGridLayout(w);
  QStringList names;
  for (const auto& n : separatorNames()) names << qs(n);
  oldSep_ = new QComboBox(w);
  oldSep_->addItems(names);
  oldSep_->setCurrentText(QStringLiteral(","));
  newSep_ = new QComboBox(w);
  newSep_->addItems(names);
  newSep_->setCurrentText(QStringLiteral("制表符"));
  QPushButton* run = TWidgetKit(this).button(QStringLiteral("tools.changeSeparator"), w);
  auto label = [w](const QString& t) {
    auto* l = new QLabel(t, w);
    l->setTextFormat(Qt::PlainText);
    return l;
  };
  g->addWidget(label(QStringLiteral("剪贴板中数据的原分隔符")), 0, 0);
  g->addWidget(oldSep_, 0, 1);
  g->addWidget(label(QStringLiteral("新分隔符")), 1, 0);
  g->addWidget(newSep_, 1, 1);
  g->addWidget(run, 2, 1);
  g->setRowStretch(3, 1);
  g->setColumnStretch(2, 1);
  return w;
}

QWidget* Ttoolform::textPage() {
  text_ = new QPlainTextEdit(this);
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  connect(text_, &QPlainTextEdit::textChanged, this, [this] {
    if (!loading_) contentSaved = false;
  });
  return text_;
}

QWidget* Ttoolform::chartPage() {
  auto* w = new QWidget(this);
  chartPage_ = w;
  auto* split = new QSplitter(Qt::Horizontal, w);
  auto* left = new QWidget(split);
  auto* ll = new QVBoxLayout(left);
  ll->setContentsMargins(0, 0, 0, 0);
  chartGrid_ = new TDBGrid(left);
  chartGrid_->setTable(&chartTable_);
  ll->addWidget(chartGrid_, 1);
  auto* boxes = new QGridLayout;
  chartTitle_ = new QLineEdit(left);
  chartTitle_->setPlaceholderText(QStringLiteral("请输入图名"));
  xLabel_ = new QLineEdit(left);
  xLabel_->setPlaceholderText(QStringLiteral("X轴名称"));
  auto combo = [left] {
    auto* c = new QComboBox(left);
    c->setEditable(true);
    return c;
  };
  xColumn_ = combo();
  series1_ = combo();
  series2_ = combo();
  useSeries2_ = new QCheckBox(QStringLiteral("系列2"), left);
  legend_ = new QCheckBox(QStringLiteral("图例"), left);
  legend_->setChecked(true);
  marks_ = new QCheckBox(QStringLiteral("标注值"), left);
  const TWidgetKit kit(this);
  QPushButton* show = kit.button(QStringLiteral("tools.showChart"), left);
  QPushButton* paste = kit.button(QStringLiteral("tools.chartFromClipboard"), left);
  auto label = [left](const QString& t) {
    auto* l = new QLabel(t, left);
    l->setTextFormat(Qt::PlainText);
    return l;
  };
  boxes->addWidget(label(QStringLiteral("图名")), 0, 0);
  boxes->addWidget(chartTitle_, 0, 1, 1, 3);
  boxes->addWidget(label(QStringLiteral("X轴名称")), 1, 0);
  boxes->addWidget(xLabel_, 1, 1);
  boxes->addWidget(label(QStringLiteral("X轴列")), 1, 2);
  boxes->addWidget(xColumn_, 1, 3);
  boxes->addWidget(label(QStringLiteral("系列1")), 2, 0);
  boxes->addWidget(series1_, 2, 1);
  boxes->addWidget(useSeries2_, 2, 2);
  boxes->addWidget(series2_, 2, 3);
  boxes->addWidget(legend_, 3, 0);
  boxes->addWidget(marks_, 3, 1);
  boxes->addWidget(paste, 3, 2);
  boxes->addWidget(show, 3, 3);
  ll->addLayout(boxes);
  chart_ = new TChartView(split);
  split->addWidget(left);
  split->addWidget(chart_);
  split->setStretchFactor(1, 1);
  auto* lay = new QVBoxLayout(w);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(split);
  connect(chart_, &TChartView::doubleClicked, this, [this] { showChart(); });
  connect(legend_, &QCheckBox::toggled, chart_, &TChartView::setLegend);
  connect(marks_, &QCheckBox::toggled, chart_, &TChartView::setValueMarks);
  return w;
}

QWidget* Ttoolform::extractPage() {
  auto* w = new QWidget(this);
  auto* lay = new QVBoxLayout(w);
  auto* lists = new QHBoxLayout;
  source_ = new QPlainTextEdit(QStringLiteral("点名,X,Y,"), w);
  names_ = new QPlainTextEdit(QStringLiteral("点名,每行一个点"), w);
  source_->setLineWrapMode(QPlainTextEdit::NoWrap);
  names_->setLineWrapMode(QPlainTextEdit::NoWrap);
  lists->addWidget(source_, 2);
  lists->addWidget(names_, 1);
  lay->addLayout(lists, 1);
  auto* row = new QHBoxLayout;
  toClipboard_ = new QCheckBox(QStringLiteral("提取后拷贝到剪贴板中"), w);
  toClipboard_->setChecked(true);
  coordsOnly_ = new QCheckBox(QStringLiteral("仅返回坐标"), w);
  coordsOnly_->setToolTip(QStringLiteral("选中表示不返回点名,仅返回坐标"));
  QPushButton* run = TWidgetKit(this).button(QStringLiteral("tools.extractCoordinates"), w);
  row->addWidget(toClipboard_);
  row->addWidget(coordsOnly_);
  row->addStretch(1);
  row->addWidget(run);
  lay->addLayout(row);
  return w;
}

QWidget* Ttoolform::calcPage() {
  auto* w = new QWidget(this);
  auto* g = new QGridLayout(w);
  const struct {
    CalcField f;
    const char* label;
    int row, col;
  } boxes[] = {
      {calcX1, "X1(m)", 0, 0},
      {calcY1, "Y1(m)", 0, 2},
      {calcX2, "X2(m)", 1, 0},
      {calcY2, "Y2(m)", 1, 2},
      {calcDX, "ΔX(m)", 2, 0},
      {calcDY, "ΔY(m)", 2, 2},
      {calcDist, "距离(m)", 3, 0},
      {calcAzim, "方位角(d.mmss)", 3, 2},
      {calcProjAzim, "投影方位角(d.mmss)", 4, 0},
      {calcAlong, "切向投影值(m)", 5, 0},
      {calcNormal, "右法向投影值(m)", 5, 2},
  };
  for (const auto& b : boxes) {
    auto* l = new QLabel(QString::fromUtf8(b.label), w);
    l->setTextFormat(Qt::PlainText);
    auto* e = new QLineEdit(qs(calc_.text(b.f)), w);
    e->setAlignment(Qt::AlignRight);
    if (b.f == calcAlong || b.f == calcNormal) e->setReadOnly(true);
    calcBoxes_[static_cast<std::size_t>(b.f)] = e;
    const CalcField f = b.f;
    connect(e, &QLineEdit::textEdited, this, [this, f] { calcEdited(f); });
    g->addWidget(l, b.row, b.col);
    g->addWidget(e, b.row, b.col + 1);
  }
  fixedCoords_ = new QRadioButton(QStringLiteral("固定坐标"), w);
  fixedIncr_ = new QRadioButton(QStringLiteral("固定增量"), w);
  fixedCoords_->setChecked(true);
  connect(fixedCoords_, &QRadioButton::toggled, this, [this](bool on) { calc_.fixedCoords = on; });
  g->addWidget(fixedCoords_, 6, 1);
  g->addWidget(fixedIncr_, 6, 3);
  g->setRowStretch(7, 1);
  g->setColumnStretch(4, 1);
  return w;
}

// ---- operations ----------------------------------------------------------------------

void Ttoolform::changeSeparator() {
  QClipboard* cb = QApplication::clipboard();
  const std::string from = separatorFromName(oldSep_->currentText().toStdString());
  const std::string to = separatorFromName(newSep_->currentText().toStdString());
  cb->setText(qs(swapSeparator(cb->text().toStdString(), from, to)));
  if (host()) host()->showinfo(QStringLiteral("剪贴板中数据的分隔符已修改"), Qt::darkGreen);
}

void Ttoolform::extractCoordinates() {
  const ExtractResult r = kvt::shell::extractCoordinates(
      toLines(source_->toPlainText()), toLines(names_->toPlainText()), coordsOnly_->isChecked());
  const QString out = fromLines(r.lines);
  names_->setPlainText(out);
  if (!r.missing.empty() && host()) host()->showinfo(qs(missingPointsMessage(r.missing)), Qt::red);
  if (toClipboard_->isChecked()) QApplication::clipboard()->setText(out);
}

void Ttoolform::calcEdited(CalcField f) {
  double v = 0;
  if (!kvt::tryTxtToFloat(calcBoxes_[static_cast<std::size_t>(f)]->text().toStdString(), v) ||
      !std::isfinite(v))
    return;  // an unfinished or wrong number changes nothing
  for (CalcField c : calc_.set(f, v))
    calcBoxes_[static_cast<std::size_t>(c)]->setText(qs(calc_.text(c)));
}

void Ttoolform::loadChartText(const QStringList& lines) {
  std::vector<std::string> l;
  for (const QString& s : lines) l.push_back(s.toStdString());
  std::vector<std::string> problems;
  const std::vector<std::string> titles = chartTableFromText(l, chartTable_, &problems);
  for (QComboBox* c : {xColumn_, series1_, series2_}) {
    const QString keep = c->currentText();
    c->clear();
    for (const auto& t : titles) c->addItem(qs(t));
    if (!keep.isEmpty()) c->setCurrentText(keep);
  }
  if (titles.size() >= 2 && series1_->currentText() == xColumn_->currentText())
    series1_->setCurrentIndex(1);
  if (host())
    for (const auto& p : problems) host()->showinfo(qs(p), Qt::red);
}

void Ttoolform::setChartBoxes(const QString& title, const QString& xLabel, const QString& xColumn,
                              const QString& series1, const QString& series2) {
  chartTitle_->setText(title);
  xLabel_->setText(xLabel);
  xColumn_->setCurrentText(xColumn);
  series1_->setCurrentText(series1);
  series2_->setCurrentText(series2);
  useSeries2_->setChecked(!series2.isEmpty());
}

void Ttoolform::showChart() {
  chart_->setTitle(chartTitle_->text());
  chart_->setXLabel(xLabel_->text());
  const std::string x = xColumn_->currentText().toStdString();
  chart_->setSeries(0, {series1_->currentText(),
                        chartSeries(chartTable_, x, series1_->currentText().toStdString())});
  if (useSeries2_->isChecked())
    chart_->setSeries(1, {series2_->currentText(),
                          chartSeries(chartTable_, x, series2_->currentText().toStdString())});
  else
    chart_->clearSeries(1);
}

void Ttoolform::showChartRequest(const ChartRequest& r) {
  QStringList lines;
  for (const auto& l : r.lines) lines << qs(l);
  loadChartText(lines);
  setChartBoxes(qs(r.title), qs(r.xLabel), qs(r.xColumn), qs(r.series1), qs(r.series2));
  tabs_->setCurrentWidget(chartPage_);
  showChart();
}

Ttoolform* Ttoolform::openChart(TModuleHost* main, const ChartRequest& r) {
  if (!main) return nullptr;
  auto* form = qobject_cast<Ttoolform*>(main->openItems(kindTools, QString()));
  if (form) form->showChartRequest(r);
  return form;
}

// ---- module window -------------------------------------------------------------------

void Ttoolform::initialForm(const QString& fileName) {
  putSavingStatus(fileName, QStringLiteral("文件"), true);
}

bool Ttoolform::openPrjFile(const QString& fileName) {
  auto fail = [&](const QString& why) {
    if (host())
      host()->showinfo(QStringLiteral("不能打开 ") + QDir::toNativeSeparators(fileName) +
                           QStringLiteral("：") + why,
                       Qt::red, true);
    return false;
  };
  // Edits of the text page are not dropped without a question.
  if (!contentSaved && chkSave() == CloseAction::Keep) return false;
  QFile file(fileName);
  constexpr qint64 maxBytes = qint64{64} << 20;
  if (!file.open(QIODevice::ReadOnly)) return fail(QStringLiteral("文件不存在或没有读取权限"));
  if (file.size() > maxBytes) return fail(QStringLiteral("文件大于64MB，不能在文本页中编辑"));
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError || bytes.size() != file.size())
    return fail(QStringLiteral("读取文件出错"));
  TtextDocument doc;
  std::string why;
  // The window stays as it was (and bound to its own file) when the file is not text.
  if (!decodeTextDocument(
          std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), doc, why))
    return fail(qs(why));
  loading_ = true;
  text_->setPlainText(qs(doc.text));
  loading_ = false;
  textForm_ = doc;
  textForm_.text.clear();
  const int page = tabs_->indexOf(text_);
  tabs_->setTabText(page, QFileInfo(fileName).fileName());
  tabs_->setTabToolTip(page, QStringLiteral("文本文件") + QFileInfo(fileName).absoluteFilePath());
  tabs_->setCurrentIndex(page);
  putSavingStatus(fileName, QStringLiteral("文本文件"), true);
  return true;
}

void Ttoolform::openTxtFile(const QStringList& lines) {
  text_->setPlainText(lines.join(QLatin1Char('\n')));
  tabs_->setCurrentWidget(text_);
}

void Ttoolform::saveContent(const QString& fileName) {
  // In the form the file was read in: its encoding, byte-order mark and line ends.
  bool toUtf8 = false;
  const std::string bytes =
      encodeTextDocument(textForm_, text_->toPlainText().toStdString(), &toUtf8);
  try {
    kvt::writeFileAtomic(fileName.toStdString(), bytes);
  } catch (const std::exception& e) {
    if (host()) host()->showinfo(QString::fromUtf8(e.what()), Qt::red, true);
    return;
  }
  if (toUtf8 && host())
    host()->showinfo(QStringLiteral("文本中有GBK编码不能表示的字符，文件已按UTF-8编码保存：") +
                         QDir::toNativeSeparators(fileName),
                     QColor(0xB0, 0x60, 0x00));
  if (toUtf8) textForm_.encoding = TtextEncoding::utf8;
  putSavingStatus(fileName, QStringLiteral("文本文件"), true);
}

void Ttoolform::saveContentAs() {
  if (!host()) return;
  QString name = host()->getSaveFilename(QStringLiteral("选择一个文件名"), savingName,
                                         QStringLiteral(".txt"), filterEntryForExtension("txt"));
  if (name.isEmpty()) return;
  const QFileInfo fi(name);
  if (fi.suffix().compare(QStringLiteral("txt"), Qt::CaseInsensitive) != 0)
    name = fi.path() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".txt");
  saveContent(name);
}

}  // namespace kvt::shell
