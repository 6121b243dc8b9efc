/*
 * Builds a three-tab page: a grid of check boxes choosing the parts of the batch report and Word
 * or Excel output, a form of project information, and a tree showing the report's XML. The page
 * keeps pointers to the data model, runs and report it is given, and reaches the host only through
 * hooks (file names, messages, change notices). The form is read back into a TgnssReportInfo on
 * top of the fields it keeps hidden, and updateProjectInfo writes that into the report before the
 * tree is shown or the XML is saved. The command table finds the page through a callback and calls
 * its public methods.
 */
#include "gnss/ui/gps_chart_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <array>

#include "foundations/numtext.h"
#include "gnss/gps_batch_report.h"
#include "office/table_office.h"
#include "shell/ui/widget_kit.h"

namespace kvt::gnss {

namespace {

// Conversions between the model's std::string and Qt's QString, used for every text that crosses
// between them.
QString qs(const std::string& s) { return QString::fromStdString(s); }
std::string ss(const QString& s) { return s.toStdString(); }

// The parts of "批量报表" in their order, with their captions.
struct PartBox {
  // A pointer to a bool member of TbatchParts, so output, batchParts and setBatchParts can set or
  // read the member for box i through `p.*flag`.
  bool kvt::TbatchParts::*flag;
  const char* caption;
  // Compared by tick: the 三维 box changes group 3 and the 二维 box group 2, while groups 0 and 1
  // change only through 全选 or one box at a time.
  int group;  // 0 checks and parameters, 3 three-dimensional run, 2 two-dimensional, 1 re-survey
};
// The array order is also the order of `parts` and of the grid, so index i ties a check box to its
// flag; the size 19 must match the `parts` array in Impl.
const std::array<PartBox, 19>& partBoxes() {
  using P = kvt::TbatchParts;
  static const std::array<PartBox, 19> boxes{{
      {&P::repeat, "重复向量检核表", 0},
      {&P::loops, "向量闭合差检核表", 0},
      {&P::runInfo, "网平差信息", 0},
      {&P::known, "已知参数表", 0},
      {&P::vct3, "三维基线向量表", 3},
      {&P::vct2, "二维基线向量表", 2},
      {&P::xyz, "地心坐标表", 3},
      {&P::xyzWeakest, "地心最弱点", 3},
      {&P::blh, "大地坐标表", 3},
      {&P::gauss, "高斯平面坐标表", 3},
      {&P::gaussWeakest, "高斯最弱点", 3},
      {&P::gaussSides, "高斯平面距离方位表", 3},
      {&P::gaussWeakSide, "高斯最弱边", 3},
      {&P::independent, "独立坐标表", 2},
      {&P::independentWeakest, "独立最弱点", 2},
      {&P::independentSides, "独立系平面距离方位表", 2},
      {&P::independentWeakSide, "独立最弱边", 2},
      {&P::compare, "复测坐标比较表", 1},
      {&P::compareSides, "复测距离方位比较表", 1},
  }};
  return boxes;
}

// One tree item per element: its name; attributes and text in the second column.
void addElement(QTreeWidgetItem* parent, const pugi::xml_node& n, int depth) {
  QStringList values;
  for (const pugi::xml_attribute& a : n.attributes())
    values << QString::fromUtf8(a.name()) + QLatin1Char('=') + QString::fromUtf8(a.value());
  const QString text = QString::fromUtf8(n.child_value()).trimmed();
  if (!text.isEmpty()) values.prepend(text);
  auto* item =
      new QTreeWidgetItem(parent, {QString::fromUtf8(n.name()), values.join(QStringLiteral("; "))});
  // Deeper than any report piece nests: the rest is left out rather than recursing on.
  if (depth >= 64) return;
  for (const pugi::xml_node& c : n.children())
    if (c.type() == pugi::node_element) addElement(item, c, depth + 1);
}

}  // namespace

// The four model pointers come from the constructor's references and are not deleted here, so
// those objects must outlive the page.
struct TGPSchartPage::Impl {
  kvt::TGPSDM* dm = nullptr;
  kvt::TGPSRuns* runs = nullptr;
  kvt::TgnssReport* report = nullptr;
  TgpsPageHooks hooks;
  kvt::office::TOfficeSession* session = nullptr;
  std::function<QString()> projectFile;
  // Replaced in the constructor with a kit on the window's form, before batchPage and xmlPage ask
  // it for buttons.
  kvt::shell::TWidgetKit kit{nullptr};  // the buttons from the window's rows

  QTreeWidget* tree = nullptr;
  QLineEdit *netName = nullptr, *unitName = nullptr;
  QCheckBox* same = nullptr;
  QPlainTextEdit* surveyors = nullptr;
  QComboBox* standard = nullptr;
  // setReportInfo stores the whole info here and reportInfo starts from it, overwriting only the
  // shown fields, so the other fields survive a round trip.
  kvt::TgnssReportInfo hidden;  // what the page does not show (chord form, version, time)
  std::array<QCheckBox*, 19> parts{};
  QRadioButton* word = nullptr;
  // Needed for the surveyor and standard boxes, whose change signals also fire on programmatic
  // sets. The line edits use textEdited and the 同项目名 box uses clicked, which setText and
  // setChecked do not emit.
  bool settingInfo = false;  // the boxes are being set from a project, not typed in

  // A failure goes to the error hook when there is one, and otherwise to the info hook; with
  // neither hook the message is dropped.
  void say(const QString& text, bool failed = false) const {
    if (failed && hooks.error)
      hooks.error(text);
    else if (hooks.info)
      hooks.info(text);
  }

  QWidget* batchPage(TGPSchartPage* self);
  QWidget* infoPage();
  QWidget* xmlPage(TGPSchartPage* self);
  QString output();
  QString saveXml(TGPSchartPage* self);
};

// The three group boxes do not follow the state of the parts. All parts start checked while 全选
// starts unchecked, so the first click on 全选 changes nothing visible and the second clears every
// part.
QWidget* TGPSchartPage::Impl::batchPage(TGPSchartPage* self) {
  auto* w = new QWidget;
  auto* lay = new QVBoxLayout(w);
  auto* groups = new QHBoxLayout;
  auto* three = new QCheckBox(QStringLiteral("三维"));
  auto* two = new QCheckBox(QStringLiteral("二维"));
  auto* all = new QCheckBox(QStringLiteral("全选"));
  groups->addWidget(three);
  groups->addWidget(two);
  groups->addWidget(all);
  groups->addStretch(1);
  lay->addLayout(groups);
  auto* grid = new QGridLayout;
  const auto& boxes = partBoxes();
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    parts[i] = new QCheckBox(QString::fromUtf8(boxes[i].caption));
    parts[i]->setChecked(true);
    // Four boxes per row: 19 boxes make five rows, and the last row holds indices 16 to 18.
    grid->addWidget(parts[i], static_cast<int>(i) / 4, static_cast<int>(i) % 4);
  }
  lay->addLayout(grid);
  auto tick = [this](int group, bool on) {
    const auto& b = partBoxes();
    for (std::size_t i = 0; i < b.size(); ++i)
      if (group < 0 || b[i].group == group) parts[i]->setChecked(on);
  };
  connect(three, &QCheckBox::toggled, self, [tick](bool on) { tick(3, on); });
  connect(two, &QCheckBox::toggled, self, [tick](bool on) { tick(2, on); });
  connect(all, &QCheckBox::toggled, self, [tick](bool on) { tick(-1, on); });
  auto* out = new QGroupBox(QStringLiteral("输出到"));
  auto* ol = new QHBoxLayout(out);
  word = new QRadioButton(QStringLiteral("Ms Word"));
  auto* excel = new QRadioButton(QStringLiteral("Ms Excel"));
  word->setChecked(true);
  ol->addWidget(word);
  ol->addWidget(excel);
  // The button comes from the window's command table, so its enabling follows the command's
  // enabledWhen.
  ol->addWidget(kit.button(QStringLiteral("gnss.chart.output")));
  ol->addStretch(1);
  lay->addWidget(out);
  lay->addStretch(1);
  return w;
}

// Returns the written path, or empty when no file-name hook is set, the dialog is cancelled,
// writing fails, or nothing was written. The extension follows the radio buttons, and the
// adjustment run lines are passed as plain text.
QString TGPSchartPage::Impl::output() {
  if (!hooks.saveFileName) return {};
  const bool toWord = word->isChecked();
  const QString file = hooks.saveFileName(
      QStringLiteral("保存批量报表"), toWord ? QStringLiteral(".docx") : QStringLiteral(".xlsx"));
  if (file.isEmpty()) return {};
  kvt::TbatchParts p;
  const auto& b = partBoxes();
  for (std::size_t i = 0; i < b.size(); ++i) p.*(b[i].flag) = parts[i]->isChecked();
  std::vector<std::string> runLines;
  for (const kvt::TrunLine& l : runs->adjustingInfo) runLines.push_back(l.text);
  const kvt::office::TExportResult r = kvt::writeBatchReportFile(*dm, p, runLines, ss(file));
  if (!r.ok) {
    say(QStringLiteral("批量报表未能写入 ") + file + QStringLiteral("：") + qs(r.error), true);
    return {};
  }
  // A successful write with no file means every chosen table was empty.
  if (r.file.empty()) {
    say(QStringLiteral("选中的表格都没有数据，没有输出。"));
    return {};
  }
  say(QStringLiteral("批量报表已输出到 ") + qs(r.file));
  return qs(r.file);
}

QString TGPSchartPage::Impl::saveXml(TGPSchartPage* self) {
  if (!hooks.saveFileName) return {};
  // Runs before the dialog, so the report takes the form's values even when the save is then
  // cancelled.
  self->updateProjectInfo();
  const QString file =
      hooks.saveFileName(QStringLiteral("保存项目成果数据(XML)"), QStringLiteral(".XML"));
  if (file.isEmpty()) return {};
  // A save that throws is reported through the error hook and yields an empty path instead of
  // passing the exception on.
  try {
    report->save(ss(file));
  } catch (const std::exception& e) {
    say(QStringLiteral("项目成果数据未能保存到 ") + file + QStringLiteral("：") + qs(e.what()),
        true);
    return {};
  }
  say(QStringLiteral("项目成果数据已保存到 ") + file);
  return file;
}

QWidget* TGPSchartPage::Impl::infoPage() {
  auto* w = new QWidget;
  auto* form = new QFormLayout(w);
  auto* nameRow = new QHBoxLayout;
  netName = new QLineEdit;
  same = new QCheckBox(QStringLiteral("同项目名"));
  nameRow->addWidget(netName, 1);
  nameRow->addWidget(same);
  form->addRow(QStringLiteral("控制网名:"), nameRow);
  unitName = new QLineEdit;
  form->addRow(QStringLiteral("单位名称"), unitName);
  surveyors = new QPlainTextEdit;
  form->addRow(QStringLiteral("测量人员(姓名，职称职务，岗位):"), surveyors);
  standard = new QComboBox;
  standard->setEditable(true);
  // The editable list starts with the standard name of a default-constructed TgnssReportInfo;
  // other text can be typed.
  standard->addItem(qs(kvt::TgnssReportInfo{}.standardName));
  form->addRow(QStringLiteral("执行标准名称"), standard);
  // The change hook is connected only if it is set when the page is built; setting it later has no
  // effect on these boxes.
  if (hooks.changed) {
    // Captures a copy of the hook, so the connections do not read `hooks` when they fire.
    auto tell = [f = hooks.changed] { f(); };
    QObject::connect(netName, &QLineEdit::textEdited, netName, tell);
    QObject::connect(unitName, &QLineEdit::textEdited, unitName, tell);
    QObject::connect(surveyors, &QPlainTextEdit::textChanged, surveyors, [this, tell] {
      if (!settingInfo) tell();
    });
    QObject::connect(standard, &QComboBox::currentTextChanged, standard, [this, tell] {
      if (!settingInfo) tell();
    });
    QObject::connect(same, &QCheckBox::clicked, same, tell);
  }
  return w;
}

QWidget* TGPSchartPage::Impl::xmlPage(TGPSchartPage* self) {
  auto* w = new QWidget;
  auto* lay = new QVBoxLayout(w);
  auto* row = new QHBoxLayout;
  row->addWidget(kit.button(QStringLiteral("gnss.chart.show")));
  row->addWidget(kit.button(QStringLiteral("gnss.chart.saveXml")));
  row->addStretch(1);
  lay->addLayout(row);
  tree = new QTreeWidget;
  tree->setColumnCount(2);
  tree->setHeaderLabels({QStringLiteral("节点"), QStringLiteral("内容")});
  tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  lay->addWidget(tree, 1);
  return w;
}

// The kit must be set before the pages are built, because batchPage and xmlPage create their
// buttons from it.
TGPSchartPage::TGPSchartPage(kvt::shell::TVeyerForm& form, kvt::TGPSDM& dm, kvt::TGPSRuns& runs,
                             kvt::TgnssReport& report, TgpsPageHooks hooks,
                             kvt::office::TOfficeSession* session,
                             std::function<QString()> projectFile, QWidget* parent)
    : QWidget(parent), d_(std::make_unique<Impl>()) {
  d_->kit = kvt::shell::TWidgetKit(&form);
  d_->dm = &dm;
  d_->runs = &runs;
  d_->report = &report;
  d_->hooks = std::move(hooks);
  d_->session = session;
  d_->projectFile = std::move(projectFile);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  tabs_ = new QTabWidget(this);
  tabs_->addTab(d_->batchPage(this), QStringLiteral("批量报表"));
  tabs_->addTab(d_->infoPage(), QStringLiteral("项目信息"));
  tabs_->addTab(d_->xmlPage(this), QStringLiteral("项目成果数据(XML)"));
  lay->addWidget(tabs_);
}

TGPSchartPage::~TGPSchartPage() = default;

QTreeWidget* TGPSchartPage::reportTree() const { return d_->tree; }

// `page` may return null; every command then reports disabled, and its handler does nothing.
// Output and save also need the file-name hook, the same check that output and saveXml make before
// doing anything.
kvt::shell::TCommandTable TGPSchartPage::commands(std::function<TGPSchartPage*()> page) {
  return {
      {.id = QStringLiteral("gnss.chart.output"),
       .caption = QStringLiteral("输出"),
       .hint = QStringLiteral("选中的表格写入Word文档或Excel工作簿"),
       // Only where a file can be chosen.
       .enabledWhen =
           [page] {
             const TGPSchartPage* p = page();
             return p && p->d_->hooks.saveFileName;
           },
       .handler =
           [page] {
             if (TGPSchartPage* p = page()) p->outputBatch();
           }},
      {.id = QStringLiteral("gnss.chart.saveXml"),
       .caption = QStringLiteral("保存"),
       .hint = QStringLiteral("保存项目成果数据到XML文件"),
       .enabledWhen =
           [page] {
             const TGPSchartPage* p = page();
             return p && p->d_->hooks.saveFileName;
           },
       .handler =
           [page] {
             if (TGPSchartPage* p = page()) p->saveResultXml();
           }},
      {.id = QStringLiteral("gnss.chart.show"),
       .caption = QStringLiteral("显示"),
       .hint = QStringLiteral("显示/刷新"),
       .enabledWhen = [page] { return page() != nullptr; },
       .handler =
           [page] {
             if (TGPSchartPage* p = page()) p->showReport();
           }},
  };
}

// Surveyor lines are trimmed and blank lines dropped. Example: "  A\n\n B " gives ["A", "B"].
kvt::TgnssReportInfo TGPSchartPage::reportInfo() const {
  kvt::TgnssReportInfo info = d_->hidden;
  info.projectName = ss(d_->netName->text().trimmed());
  info.unitName = ss(d_->unitName->text().trimmed());
  info.surveyorLines.clear();
  for (const QString& l : d_->surveyors->toPlainText().split(QLatin1Char('\n')))
    if (!l.trimmed().isEmpty()) info.surveyorLines.push_back(ss(l.trimmed()));
  info.standardName = ss(d_->standard->currentText().trimmed());
  return info;
}

void TGPSchartPage::setReportInfo(const kvt::TgnssReportInfo& info) {
  d_->settingInfo = true;
  d_->hidden = info;
  d_->netName->setText(qs(info.projectName));
  d_->unitName->setText(qs(info.unitName));
  QStringList lines;
  for (const std::string& l : info.surveyorLines) lines << qs(l);
  d_->surveyors->setPlainText(lines.join(QLatin1Char('\n')));
  d_->standard->setCurrentText(qs(info.standardName));
  d_->settingInfo = false;
}

bool TGPSchartPage::sameAsProject() const { return d_->same->isChecked(); }
void TGPSchartPage::setSameAsProject(bool on) { d_->same->setChecked(on); }

// The report gets the name chosen by reportProjectName from the typed name, the project file
// (empty without the callback) and the 同项目名 box. The name field is set from `net` after that call,
// and setText does not emit textEdited, so the change hook is not told.
void TGPSchartPage::updateProjectInfo() {
  kvt::TgnssReportInfo info = reportInfo();
  std::string net = info.projectName;
  const std::string file = d_->projectFile ? ss(d_->projectFile()) : std::string();
  info.projectName = kvt::reportProjectName(net, file, sameAsProject());
  d_->netName->setText(qs(net));
  d_->report->saveProjectInfo(*d_->dm, info);
}

// The tree is cleared first, so an empty report root leaves it empty. The top row shows only the
// root's attributes, not its text, and the top row and its direct children start expanded.
void TGPSchartPage::showReport() {
  updateProjectInfo();
  QTreeWidget* t = d_->tree;
  t->clear();
  const pugi::xml_node root = d_->report->root();
  if (!root) return;
  auto* top = new QTreeWidgetItem(t, {QString::fromUtf8(root.name()), QString()});
  QStringList attrs;
  for (const pugi::xml_attribute& a : root.attributes())
    attrs << QString::fromUtf8(a.name()) + QLatin1Char('=') + QString::fromUtf8(a.value());
  top->setText(1, attrs.join(QStringLiteral("; ")));
  for (const pugi::xml_node& c : root.children())
    if (c.type() == pugi::node_element) addElement(top, c, 1);
  top->setExpanded(true);
  for (int i = 0; i < top->childCount(); ++i) top->child(i)->setExpanded(true);
}

QString TGPSchartPage::saveResultXml() { return d_->saveXml(this); }

QString TGPSchartPage::outputBatch() { return d_->output(); }

// Uses the same index mapping as output. setBatchParts does not change the 三维, 二维 or 全选 boxes.
kvt::TbatchParts TGPSchartPage::batchParts() const {
  kvt::TbatchParts p;
  const auto& b = partBoxes();
  for (std::size_t i = 0; i < b.size(); ++i) p.*(b[i].flag) = d_->parts[i]->isChecked();
  return p;
}

void TGPSchartPage::setBatchParts(const kvt::TbatchParts& p) {
  const auto& b = partBoxes();
  for (std::size_t i = 0; i < b.size(); ++i) d_->parts[i]->setChecked(p.*(b[i].flag));
}

}  // namespace kvt::gnss
