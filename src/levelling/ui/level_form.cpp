// The levelling window: its frame, its command table, the options and stored settings, and
// the work of its commands (import, checks, adjustments, record files, files and office
// output). The settings panel and the pages are built in level_input_pages.cpp,
// level_check_pages.cpp and level_result_pages.cpp, each with the rows of its buttons.
#include "levelling/ui/level_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "foundations/fields.h"
#include "foundations/numtext.h"
#include "foundations/text_file.h"
#include "office/office_sink.h"
#include "graphics/ui/map_form.h"
#include "levelling/field_book.h"
#include "levelling/level_net.h"
#include "levelling/level_records.h"
#include "levelling/level_settings.h"
#include "levelling/level_text.h"
#include "levelling/ui/level_form_parts.h"
#include "shell/app_options.h"
#include "shell/module_kinds.h"
#include "shell/ui/module_host.h"
#include "shell/ui/project_save.h"
#include "shell/ui/settings.h"
#include "shell/ui/table_grid.h"

namespace kvt::levelling {

using kvt::shell::TDBGrid;

namespace {

using ui_parts::qs;
using ui_parts::ss;

// Numbers of the grids with the decimals of their column (read when a cell is drawn), as reports
// and exports write them, and the red cells of failed checks.
class TlevelCellDelegate : public QStyledItemDelegate {
 public:
  // Takes the decimals of this table's columns by field name, from levelColumnDecimals, when the
  // grid is made.
  TlevelCellDelegate(kvt::office::TcolumnDecimals decimals, QObject* parent)
      : QStyledItemDelegate(parent), decimals_(std::move(decimals)) {}

  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    // Only views over a TTableModel with a table get the column decimals and the red marks. Any
    // other model keeps the default text.
    const auto* model = qobject_cast<const kvt::shell::TTableModel*>(index.model());
    if (!model || !model->table()) return;
    const kvt::Table* t = model->table();
    const int f = model->fieldOfColumn(index.column());
    // A column with no field (f < 0), or a row past the table's rows, is left as drawn by default.
    if (f < 0 || index.row() >= t->rowCount()) return;
    const std::string& name = t->field(f).name;
    const kvt::Value& v = t->cell(index.row(), f);
    if (std::holds_alternative<double>(v)) {
      // When the lookup gives no decimals for a field, its doubles keep the default text.
      // Otherwise the cell shows what exportText writes, so the grid matches reports and exports.
      if (const auto dec = decimals_(name)) option->text = qs(kvt::office::exportText(v, dec));
    }
    // The check column "cx" is painted red when its text is "×" or "超限", whatever its type.
    if (name == "cx") {
      const std::string text = valueToText(v);
      if (text == "×" || text == "超限") {
        option->backgroundBrush = QBrush(QColor(255, 80, 80));
        option->features |= QStyleOptionViewItem::HasDisplay;
      }
    }
  }

 private:
  kvt::office::TcolumnDecimals decimals_;
};

}  // namespace

// Builds the window. The tab order fixes the indices the commands switch to: 2 is 往返高差, 3 is 闭合差
// and 5 is 高程. loadSettings reads the controls' values as its defaults, so every page must exist
// before it runs, and controlsFromOptions then shows the loaded options.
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
  // Each grid gets a delegate with the decimals of its own table, and the grid owns the delegate.
  g->setItemDelegate(new TlevelCellDelegate(levelColumnDecimals(*dm_, *t), g));
  g->horizontalHeader()->setDefaultSectionSize(86);
  // Typing in a grid is a change of the project.
  connect(g->model(), &QAbstractItemModel::dataChanged, this, [this] { changed(); });
  connect(g->model(), &QAbstractItemModel::rowsInserted, this, [this] { changed(); });
  connect(g->model(), &QAbstractItemModel::rowsRemoved, this, [this] { changed(); });
  return g;
}

// When progressHook is set it receives every progress call and no dialog is made. Otherwise a
// progress dialog is handed to the caller's dialog pointer, which keeps it alive while the
// returned callback is used and closes it when reset.
TlevelProgress THtform::longWork(const QString& title, std::unique_ptr<QObject>& dialog) {
  if (progressHook)
    return [this](double f, const std::string& text) { return progressHook(f, qs(text)); };
  std::unique_ptr<QProgressDialog> holder;
  TlevelProgress progress = progressDialog(title, holder);
  dialog.reset(holder.release());
  return progress;
}

// Runs one office output and returns the number of parts written. It is 0 when there is no host,
// the user cancels, or nothing was written; after a failure it is the parts written before the
// failure.
int THtform::toOffice(
    bool excel, const QString& what,
    const std::function<TofficeRun(kvt::office::TOfficeSession&, const std::string&,
                                   const TlevelProgress&)>& send) {
  kvt::shell::TModuleHost* mf = host();
  if (!mf) return 0;
  cutDataDec();
  // Where the output goes: the user chooses (the project's folder and name by default).
  const QString target = mf->getSaveFilename(
      excel ? QStringLiteral("保存Excel工作簿") : QStringLiteral("保存Word文档"), QString(),
      excel ? QStringLiteral(".xlsx") : QStringLiteral(".docx"));
  // An empty name means the save dialog was cancelled, so nothing is written and 0 is returned.
  if (target.isEmpty()) return 0;
  kvt::office::TOfficeSession& session = mf->officeSession();
  std::unique_ptr<QObject> dialog;
  const TofficeRun run = send(session, ss(target), longWork(what, dialog));
  dialog.reset();
  QStringList notes;
  // The notes of the run are reported whether it succeeded or not.
  for (const std::string& n : run.notes) notes << qs(n);
  if (!notes.isEmpty()) report(notes);
  if (!run.ok) {
    report(QStringList{QStringLiteral("不能输出%1：").arg(what) + qs(run.error)}, true);
    return run.parts;
  }
  // A stopped run is only warned about. When some parts were written it still goes on to open the
  // file.
  if (run.stopped)
    report(QStringList{QStringLiteral("%1的输出已中止，已输出%2部分。").arg(what).arg(run.parts)},
           true);
  if (run.parts == 0) return 0;
  const QString file = qs(run.file);
  // When no program opens the file, the file is still saved. The message says where, and is shown
  // as an error.
  if (mf->openDocument(file))
    report(QStringList{QStringLiteral("%1已保存，正在打开：").arg(what) + file});
  else
    report(QStringList{QStringLiteral("%1已保存到 %2，但没有能打开它的程序").arg(what, file)},
           true);
  return run.parts;
}

int THtform::outputFieldBook() {
  levelOutParam p;
  // The seven fields follow the order of bookFields_, the same order that settingsFromControls and
  // controlsFromSettings use.
  std::string* fields[] = {&p.projectName, &p.svyAgent, &p.svyors, &p.instrument,
                           &p.whether,     &p.imaging,  &p.road};
  for (int i = 0; i < 7; ++i) *fields[i] = ss(bookFields_[i]->text());
  p.stnsumPerpage = bookPerPage_->value();
  const bool word = bookWord_->isChecked();
  std::vector<TfieldBookSheet> sheets;
  QStringList problems;
  for (const QString& l : textLines(fileList_)) {
    const QString name = l.trimmed();
    // Blank lines and names that are not existing files are skipped without a message.
    if (name.isEmpty() || !QFileInfo(name).isFile()) continue;  // not a file: passed over
    try {
      const std::vector<std::string> record = readTextLines(ss(name));
      const levelReadResult r = instGsi_->isChecked() ? readLeicaGSI(record) : readDiniM5(record);
      for (const TinputError& e : r.messages) {
        // Messages that carry no file name are given the name of the file just read, so the pane
        // shows where each one came from.
        TinputError named = e;
        if (named.file.empty()) named.file = ss(name);
        problems << qs(inputErrorText(named, inputTextPlace::pane));
      }
      // Sheets from every file readable so far are gathered into one output. A file that throws
      // adds its message and the remaining files are still read.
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
  // The first argument chooses Excel, so a field book not set to Word goes to a workbook.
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
  // The colour text is read as a number and cut to an int. When it cannot be read, the parameter's
  // own default stays.
  if (tryTxtToFloat(ss(mapLineColour_->text()), colour)) p.lineColour = static_cast<int>(colour);
  p.showDh = mapShowDh_->isChecked();
  std::vector<std::string> coords;
  for (const QString& l : textLines(mapCoords_)) coords.push_back(ss(l));
  QStringList lines;
  for (const std::string& l : dm_->routeMapLines(coords, p)) lines << qs(l);
  // The map lines are returned even without a map module. A map window, when one opens, also gets
  // them as new data.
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
  // The flags follow the order of the reportParts_ boxes. The loop stops at whichever list is
  // shorter, so flags without a box keep their defaults.
  bool* flags[] = {&parts.modh,     &parts.wf,   &parts.wfWeakest, &parts.d,
                   &parts.dWeakest, &parts.info, &parts.h,         &parts.hWeakest,
                   &parts.hr,       &parts.dhr,  &parts.closures};
  for (std::size_t i = 0; i < reportParts_.size() && i < std::size(flags); ++i)
    *flags[i] = reportParts_[i]->isChecked();
  const bool excel = toExcel_->isChecked();
  // A new file each time, where the user chooses; the columns at their decimals.
  return toOffice(
      excel, QStringLiteral("批量报表"),
      [&](kvt::office::TOfficeSession&, const std::string& file, const TlevelProgress& progress) {
        // The session is not used here: writeBatchReport writes the file named by the user on its
        // own.
        return writeBatchReport(batchReportParts(*dm_, parts), excel, file, progress);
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
      // The grid's current row is used, or the table's current record when the grid has no valid
      // index.
      const int row = hrGrid_->currentIndex().isValid() ? hrGrid_->currentIndex().row() : t.recNo();
      if (row >= 0 && row < t.rowCount()) {
        const kvt::Value& v = t.cell(row, pf);
        // A cell that holds no bool counts as off, so the first key sets the mark to true.
        const bool on = std::holds_alternative<bool>(v) && std::get<bool>(v);
        t.setCell(row, pf, !on);
        changed();
        // Returning true consumes the key, so the grid does not also start editing the cell with
        // it.
        return true;
      }
    }
  }
  return TnetAdjustForm::eventFilter(o, e);
}

// ---- options ----

void THtform::setM(double m, bool fromGrade) {
  // The value is always stored. The grade switches to "其它" only when M was typed and differs from
  // the grade's M: for example, 1.5 typed under a grade whose M is 1.0.
  dm_->opt.preMh1km = m;
  if (!fromGrade) {
    // A typed M that is no grade's M makes the grade "其它".
    const auto g = gradeM(dm_->opt.grade);
    if (!g || *g != m) {
      dm_->opt.grade = "其它";
      // loading_ stops optionsFromControls and changed from reacting while the combo box moves.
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
  // A first line with no comma is taken to be the M line and replaced. A first line such as
  // "A,B,1.2,0.5,10" is an observation, so the M line is inserted above it.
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
  // With m = 2 this shows 8.0√L (4m, one decimal in a 12-wide field) and 1.6√n (0.8m, with
  // trailing zeros trimmed).
  precisionText_->setText(qs(fmtNum(12, 1, 4.0 * m) + "√L    " + fmtNumTrim(0.8 * m) + "√n    "));
}

void THtform::optionsFromControls() {
  // Skipped while controls are being filled from the options, so half-set controls never overwrite
  // them.
  if (loading_) return;
  THoptions& o = dm_->opt;
  for (int i = 0; i < 3; ++i) {
    // Qtype is stored counting from 1, and dataType and distanceType counting from 0. When no
    // button of a row is checked, its option keeps its value.
    if (weight_[i]->isChecked()) o.Qtype = i + 1;
    if (data_[i]->isChecked()) o.dataType = i;
    if (distance_[i]->isChecked()) o.distanceType = i;
  }
  // The distance choices are shown only for the weighted data type.
  distanceGroup_->setVisible(o.dataType == dataWeighted);
  o.trigNet = netType_[1]->isChecked();
  o.overwriteData = overwrite_->isChecked();
  o.useModh = useModh_->isChecked();
  o.routes = routes_->isChecked();
  o.routeSpan = routeSpan_->value();
  o.loops = loops_->isChecked();
  o.loopTolGiven = loopTolGiven_->isChecked();
  double v = 0.0;
  // Text that cannot be read, or a value of zero or below, leaves the stored limit as it was. jcL_
  // and jcN_ follow the same rule.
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
  // When the stored grade is not in the list, findText gives -1 and the first entry is shown.
  grade_->setCurrentIndex(std::max(0, grade_->findText(qs(o.grade))));
  mBox_->setText(qs(fmtNumTrim(o.preMh1km)));
  // Stored values out of range are clamped, so a button is always checked. For example, a Qtype of
  // 0 selects the first weight button.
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
  // The five decimal boxes follow hDec, dhDec, dhAdjDec, distKmDec and Vdhdec. A box that was not
  // made is passed over.
  for (int i = 0; i < 5; ++i)
    if (decBoxes_[i]) decBoxes_[i]->setValue(decs[i]);
  showPrecisionText();
  // loading_ is cleared only at the end, so the toggled signals raised above neither write the
  // options back nor mark the project changed.
  loading_ = false;
}

TlevelSettings THtform::settingsFromControls() const {
  TlevelSettings s;
  // The options come from dm_->opt, not from the option controls. formClosing therefore calls
  // optionsFromControls before saving, so that the latest edits are kept.
  s.takeOptions(dm_->opt);
  s.cp3H = cp3_->isChecked();
  s.cp3ClosureMax = ss(cp3Closure_->text());
  s.cp3HErr = ss(cp3Err_->text());
  s.gsiRecords = instGsi_->isChecked();
  s.perLineRecords = perLine_->isChecked();
  std::string* fields[] = {&s.fieldBook.projectName, &s.fieldBook.svyAgent, &s.fieldBook.svyors,
                           &s.fieldBook.instrument,  &s.fieldBook.whether,  &s.fieldBook.imaging,
                           &s.fieldBook.road};
  for (int i = 0; i < 7; ++i) *fields[i] = ss(bookFields_[i]->text());
  s.fieldBook.stnsumPerpage = bookPerPage_->value();
  s.fieldBookExcel = bookExcel_->isChecked();
  return s;
}

void THtform::controlsFromSettings(const TlevelSettings& s) {
  // Only dm_->opt and the settings-only controls are set here. The option controls show the new
  // values after controlsFromOptions runs, as the constructor does.
  s.giveOptions(dm_->opt);
  cp3_->setChecked(s.cp3H);
  cp3Closure_->setText(qs(s.cp3ClosureMax));
  cp3Err_->setText(qs(s.cp3HErr));
  (s.gsiRecords ? instGsi_ : instDini_)->setChecked(true);
  (s.perLineRecords ? perLine_ : perStation_)->setChecked(true);
  const std::string* fields[] = {
      &s.fieldBook.projectName, &s.fieldBook.svyAgent, &s.fieldBook.svyors, &s.fieldBook.instrument,
      &s.fieldBook.whether,     &s.fieldBook.imaging,  &s.fieldBook.road};
  for (int i = 0; i < 7; ++i) bookFields_[i]->setText(qs(*fields[i]));
  bookPerPage_->setValue(s.fieldBook.stnsumPerpage);
  (s.fieldBookExcel ? bookExcel_ : bookWord_)->setChecked(true);
}

kvt::shell::TKvtSettings& THtform::settingsStore(
    std::unique_ptr<kvt::shell::TKvtSettings>& own) const {
  // Without a host, a store is created and owned by the caller's pointer. That pointer must live
  // as long as the returned reference is used.
  if (host()) return host()->settings();
  own = std::make_unique<kvt::shell::TKvtSettings>();
  return *own;
}

void THtform::loadSettings() {
  std::unique_ptr<kvt::shell::TKvtSettings> own;
  kvt::shell::TKvtSettings& st = settingsStore(own);
  const QString group = QString::fromUtf8(kLevelSettingsGroup);
  // The current controls give the defaults. readRegistry replaces only the names the store holds,
  // and reports whether it found them all.
  TlevelSettings s = settingsFromControls();
  const bool complete = s.readRegistry([&](const std::string& name) -> std::optional<std::string> {
    if (!st.contains(group, qs(name))) return std::nullopt;
    return ss(st.value(group, qs(name)).toString());
  });
  controlsFromSettings(s);
  if (!complete) saveSettings();  // defaults are written where a value is missing
}

void THtform::saveSettings() {
  std::unique_ptr<kvt::shell::TKvtSettings> own;
  kvt::shell::TKvtSettings& st = settingsStore(own);
  const QString group = QString::fromUtf8(kLevelSettingsGroup);
  // Every setting is written under the levelling group, and sync flushes the store at once.
  settingsFromControls().writeRegistry([&](const std::string& name, const std::string& value) {
    st.setValue(group, qs(name), qs(value));
  });
  st.sync();
}

void THtform::formClosing() {
  optionsFromControls();
  saveSettings();
}

// ---- helpers ----

QStringList THtform::textLines(QPlainTextEdit* e) const {
  // Splitting text that ends in a newline leaves one empty last piece, which is dropped. "a\nb\n"
  // gives ["a","b"], and empty text gives no lines.
  QStringList l = e->toPlainText().split(QLatin1Char('\n'));
  if (!l.isEmpty() && l.last().isEmpty()) l.removeLast();
  return l;
}

std::vector<std::string> THtform::stdLines(QPlainTextEdit* e) const {
  std::vector<std::string> lines;
  for (const QString& l : textLines(e)) lines.push_back(ss(l));
  return lines;
}

void THtform::setTextLines(QPlainTextEdit* e, const std::vector<std::string>& lines) {
  QStringList l;
  for (const std::string& s : lines) l << qs(s);
  e->setPlainText(l.join(QLatin1Char('\n')));
}

void THtform::changed() {
  // Changes made while controls or texts are being loaded do not count as edits.
  if (loading_) return;
  contentSaved = false;
}

void THtform::showModh() {
  modhValue_->setText(qs(fmtNum(6, 2, dm_->modh)));
  modhUse_->setText(qs(fmtNum(6, 2, dm_->modh)));
  modhCompare_->setText(qs(dm_->modhLabel()));
  // M_Δ above the prior M per km is red. Equal or below is green.
  modhCompare_->setStyleSheet(dm_->modh > dm_->opt.preMh1km ? QStringLiteral("color:red")
                                                            : QStringLiteral("color:green"));
}

void THtform::fillTree() {
  tree_->clear();
  for (const TclosureNode& n : dm_->tree.nodes) {
    // The top-level items follow dm_->tree.nodes one for one. The context-menu actions rely on
    // this to find a node by its item's index.
    auto* it = new QTreeWidgetItem(tree_, {qs(n.caption())});
    if (!n.ok()) it->setForeground(0, QBrush(Qt::red));
    for (const std::string& c : n.childLines()) new QTreeWidgetItem(it, {qs(c)});
  }
  commandsChanged();  // the exports of the tree act while it has nodes
}

// ---- operations ----

void THtform::importText() {
  optionsFromControls();
  std::vector<std::string> lines;
  for (const QString& l : textLines(obsEdit_)) lines.push_back(ss(l));
  std::vector<std::string> rep;
  // M is kept from before the import so that a change made by the text's first line can be
  // noticed.
  const double before = dm_->opt.preMh1km;
  const TinputErrors errors = dm_->readDataFromIn1ToDataset(lines, rep);
  // The raw editor lines are stored with the project, so a save and reopen brings back the same
  // text.
  dm_->obsText = lines;
  if (dm_->opt.preMh1km != before) {
    // M from the text's first line: the grade whose M it is, else "其它".
    const auto g = gradeM(dm_->opt.grade);
    if (!g || *g != dm_->opt.preMh1km) {
      dm_->opt.grade = "其它";
      // Every grade is compared, and the last one whose M equals the new M gives the name.
      for (const TlevelGrade& gr : levelGrades())
        if (gr.M == dm_->opt.preMh1km) dm_->opt.grade = gr.name;
    }
    controlsFromOptions();
  }
  showModh();
  // The report is shown as an error when the import returned any input errors.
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
  // With nothing to close, the message tells an empty dataset apart from one that has no loop or
  // route.
  if (s.count() == 0) {
    // Nothing to close: no figure and no green pass, but the reason.
    closureCaption_->clear();
    closureValue_->clear();
    closureCompare_->setText(QStringLiteral("没有闭合差"));
    closureCompare_->setStyleSheet(QStringLiteral("color:red"));
    report(QStringList{dm_->D.storedRowCount() == 0
                           ? QStringLiteral("没有观测数据，不能计算闭合差。")
                           : QStringLiteral("观测中没有闭合环或附合路线，没有闭合差可算。")},
           true);
    pages_->setCurrentIndex(3);
    return;
  }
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
  // When the dataset is empty but the editor holds text, the text is imported first, so adjusting
  // right after typing works.
  if (dm_->D.storedRowCount() == 0 && !obsEdit_->toPlainText().trimmed().isEmpty()) importText();
  std::unique_ptr<QObject> dialog;
  const bool ok = dm_->adjust(longWork(QStringLiteral("水准网平差"), dialog));
  dialog.reset();
  // The report, then (after a run) the section of the observations' statistics.
  std::vector<std::string> lines = dm_->AdjustingInfo;
  if (ok) lines.insert(lines.end(), dm_->obsStatsInfo.begin(), dm_->obsStatsInfo.end());
  report(lines, !ok);
  // Only a run that succeeds moves to the heights page (index 5).
  if (ok) pages_->setCurrentIndex(5);
  changed();
}

void THtform::robustAdjust() {
  optionsFromControls();
  std::vector<std::string> lines;
  for (const QString& l : textLines(obsEdit_)) lines.push_back(ss(l));
  // The engine is built from the editor text, apart from dm_'s dataset and tables. Its results
  // only go to the information pane.
  TlevelNetAdjust net(engineText(lines));
  net.weightType = dm_->opt.Qtype - 1;
  net.useDataType = dm_->opt.dataType;
  // The prior M and the convergence value are each divided by 1000 before they reach the engine.
  net.priorUnitWeight = dm_->opt.preMh1km / 1000.0;
  net.overwriteRaw = dm_->opt.overwriteData;
  // The blunder multiple and the convergence start at 1.9 and 0.1 before the two fields are read.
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
  // Coordinates and corrections are listed only when adjustStatus is above zero. Otherwise the run
  // information is reported as an error.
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
  // The new lines are added after any text already there. With merging on, the whole result text
  // is merged, including the earlier content.
  for (const std::string& l : run.lines) resultText_->appendPlainText(qs(l));
  if (mergeNumeric_->isChecked()) {
    TStrings lines;
    for (const QString& l : textLines(resultText_)) lines.push_back(ss(l));
    // Merging here passes no message list, so unreadable lines stay as they are without a message.
    setTextLines(resultText_, mergeTurningPoints(lines, isNumericTurningPoint));
  }
  if (!run.messages.empty()) report(run.messages, true);
}

// ---- files ----

void THtform::initialForm(const QString& fileName) {
  // Bound to the file only once it has been read whole (openPrjFile): a file that cannot be
  // read is never written over by a save of this window.
  putSavingStatus(QString(), QString::fromUtf8(kLevelCaption), true);
  if (fileName.isEmpty()) return;
  // Only an .IN1 file is taken as observation text. Any other name is opened as a project.
  if (kvt::shell::upperExtension(ss(fileName)) == "IN1") {
    try {
      const std::vector<std::string> lines = readTextLines(ss(fileName));
      QStringList l;
      for (const std::string& s : lines) l << qs(s);
      openTxtFile(l);
      // An observation text is no project: saving asks for a project name.
      putSavingStatus(fileName, QString::fromUtf8(kLevelCaption), false);
      // With no saving name, the next save asks for a project file instead of writing over the
      // text file.
      savingName.clear();
    } catch (const std::exception& e) {
      report(QStringList{qs(e.what())}, true);
    }
    return;
  }
  openPrjFile(fileName);
}

void THtform::openTxtFile(const QStringList& lines) {
  // loading_ is set while the text is placed, so handlers that check it do not react. importText
  // then reads the text into the dataset.
  loading_ = true;
  obsEdit_->setPlainText(lines.join(QLatin1Char('\n')));
  loading_ = false;
  importText();
}

bool THtform::openPrjFile(const QString& fileName) {
  try {
    // When the project cannot be read, the window is not bound to the file and false is returned.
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
  // The editor text goes into obsText first, so the saved project holds the text as it is now.
  dm_->obsText = lines;
  try {
    const std::string path = dm_->saveProject(ss(fileName));
    // The status takes the path that saveProject returns, which can differ from the name it was
    // given.
    putSavingStatus(qs(path), QString::fromUtf8(kLevelCaption), true);
    report(QStringList{QString::fromUtf8(kLevelSaved) + qs(path)});
  } catch (const std::exception& e) {
    report(QStringList{QStringLiteral("水准项目未能保存:") + qs(e.what())}, true);
  }
}

void THtform::saveContentAs() {
  kvt::shell::saveProjectAs(*this, QStringLiteral("保存水准平差项目"));
}

kvt::shell::TCommandTable THtform::commands() {
  kvt::shell::TCommandTable t = TnetAdjustForm::commands();
  // A height network has no coordinate result file: 保存控制网数据 (and its menu) do not show.
  if (kvt::shell::TCommand* r = t.find(QStringLiteral("net.saveResult")))
    r->enabledWhen = [] { return false; };
  // The processing commands the pages show as buttons, with the pages' captions (the menus
  // and the tool bar show the workbench's).
  const std::pair<const char*, const char*> pageCaptions[] = {{"proc.pairs", "检查"},
                                                              {"proc.loopClosure", "检查"},
                                                              {"proc.draw", "水准路线图"},
                                                              {"proc.report", "批量报表"}};
  for (const auto& [id, caption] : pageCaptions)
    if (kvt::shell::TCommand* row = t.find(QString::fromLatin1(id)))
      row->caption = QString::fromUtf8(caption);
  // The page tables are added after the base commands, so each button on a page finds its row by
  // id.
  for (const kvt::shell::TCommandTable& page :
       {settingsCommands(), obsPageCommands(), importPageCommands(), closurePageCommands(),
        runsPageCommands(), heightsPageCommands(), comparePageCommands(), outputPageCommands()})
    t.append(page);
  return t;
}

}  // namespace kvt::levelling
