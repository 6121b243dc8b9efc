/*
 * Builds and runs the GNSS network adjustment window. The constructor lays out four tabbed pages
 * around a data module (dm_), a run object (runs_) and a report object, then loads the settings.
 * Controls are turned into settings and run options when needed and back again; the settings go to
 * the host's store (or a private one) and into the project file as a text piece. Grids made here
 * share one cell delegate and mark the project unsaved when edited. Runs read the controls, call
 * runs_ or dm_, print to the host's info pane and refresh the grids and commands.
 */
#include "gnss/ui/gps_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QProgressDialog>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "foundations/fields.h"
#include "foundations/numtext.h"
#include "foundations/utf8.h"
#include "deform/deform_table.h"
#include "gnss/gps_batch_report.h"
#include "gnss/gps_stats.h"
#include "gnss/gps_vector.h"
#include "gnss/ui/gps_chart_page.h"
#include "gnss/ui/gps_coord_pages.h"
#include "gnss/ui/gps_dialogs.h"
#include "gnss/ui/gps_form_util.h"
#include "gnss/ui/gps_form_bl.h"
#include "gnss/gps_bl_net.h"
#include "graphics/cad_sink.h"
#include "office/table_office.h"
#include "shell/clipboard_text.h"
#include "shell/module_kinds.h"
#include "table/table_exchange.h"
#include "shell/ui/module_host.h"
#include "shell/ui/project_save.h"
#include "shell/ui/settings.h"
#include "shell/ui/table_grid.h"
#include "shell/ui/tool_form.h"
#include "storage/rounding.h"

namespace kvt::gnss {

using kvt::shell::TDBGrid;
using namespace gpsui;

namespace {

// Red and green have their own colours; any other value, black included, is drawn black.
QColor colourOf(TrunColour c) {
  switch (c) {
    case TrunColour::red: return Qt::red;
    case TrunColour::green: return QColor(0, 128, 0);
    default: return Qt::black;
  }
}

// Reals of the grids with the decimals the reports write them with; the parameter
// grid's name column offers the record's pick list.
class TgpsCellDelegate : public QStyledItemDelegate {
 public:
  // The pick function is empty for every grid except the known-parameter grid, and an empty
  // function never opens a combo editor.
  TgpsCellDelegate(std::function<std::vector<std::string>(int row)> pick, QObject* parent)
      : QStyledItemDelegate(parent), pick_(std::move(pick)) {}

  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    const auto* model = qobject_cast<const kvt::shell::TTableModel*>(index.model());
    if (!model || !model->table()) return;
    const kvt::Table* t = model->table();
    const int f = model->fieldOfColumn(index.column());
    // Returns for rows past the table's last row and for columns that map to no field, leaving
    // Qt's default display.
    if (f < 0 || index.row() >= t->rowCount()) return;
    const std::string& name = t->field(f).name;
    if (const auto* d = std::get_if<double>(&t->cell(index.row(), f))) {
      // Reals without a rounding of their table show every significant digit, never in
      // scientific notation.
      // The window's column decimals (those the reports write) first, then the table's
      // rounding specification.
      option->text = qs(fmtNumTrim(*d));
      // std::max keeps a negative decimals count at 0.
      if (const auto dec = model->decimalsOfColumn(index.column()))
        option->text = qs(fmtNum(30, std::max(*dec, 0), *d));
      else if (const auto r = roundingDecimalsOf(gpsRoundingSpec(t->name()), name))
        option->text = qs(fmtNum(30, std::max(*r, 0), *d));
    }
    // The check columns tor, v3 and cx turn red when their text is "×" or "超限", or when it
    // contains x, X or S.
    const std::string text = valueToText(t->cell(index.row(), f));
    if ((sameText(name, "tor") || sameText(name, "v3") || sameText(name, "cx")) &&
        (text == "×" || text == "超限" || text.find('x') != std::string::npos ||
         text.find('X') != std::string::npos || text.find('S') != std::string::npos))
      option->backgroundBrush = QBrush(QColor(255, 120, 120));
  }

  // A combo editor appears only in the pName column and only when the pick list has items. It is
  // editable, so a name outside the list can still be typed.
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
  // Both overrides handle the combo editor themselves and leave every other editor to the base
  // delegate.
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

}  // namespace

// ---- construction ----

TGPSmainForm::TGPSmainForm(kvt::shell::TModuleHost* workbench, QWidget* parent)
    : TnetAdjustForm(workbench, parent),
      dm_(std::make_unique<TGPSDM>()),
      runs_(std::make_unique<TGPSRuns>(*dm_)),
      report_(std::make_unique<TgnssReport>()) {
  setWindowTitle(QString::fromUtf8(kGpsCaption));
  QString program;
  // A blank CAD program name in the host options falls back to the default program.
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
  // Tab order matters: index 1 (baselines) and index 2 (coordinates) are selected by number in
  // openPrjFile and adjustNet.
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
      // These grids are built by the embedded page classes, not by makeGrid. They get the delegate
      // without a pick list and join grids_ for resizing, but they are not connected to changed().
      g->setItemDelegate(new TgpsCellDelegate({}, g));
      grids_.push_back(g);
    }
  // Must come after buildCoordPage, since the deformation group goes onto its compare page. Its
  // grid comes from makeGrid, so it joins grids_.
  coordPages_->addToComparePage(buildDeformGroup());
  // The defaults are set on the controls first; loadSettings starts from them, so settings that
  // were never stored keep these values.
  controlsFromSettings(TGPSsettings{});
  loadSettings();
  showCoordSys();
  // The rows of the coordinate and chart pages act once the pages are there.
  refreshControls();
}

TGPSmainForm::~TGPSmainForm() = default;

int TGPSmainForm::moduleKind() const { return kvt::shell::kindGPS; }

// Every grid made here joins grids_, so gridsChanged resizes it. Its model's edit, insert and
// remove signals go to changed(), which does nothing while loading_ is set.
TDBGrid* TGPSmainForm::makeGrid(kvt::Table* t) {
  auto* g = new TDBGrid;
  g->setTable(t);
  grids_.push_back(g);
  TGPSDM* dm = dm_.get();
  std::function<std::vector<std::string>(int)> pick;
  // Only the known-parameter grid gets a pick list, built from the row's descr cell and all points
  // of the 3D baselines. A row out of range gives an empty list, so the plain editor is used.
  if (t == &dm_->ADO_knwnpnt)
    pick = [dm](int row) {
      if (row < 0 || row >= dm->ADO_knwnpnt.rowCount()) return std::vector<std::string>{};
      return paramPickList(dm->ADO_knwnpnt.cellText(row, dm->ADO_knwnpnt.fieldIndex("descr")),
                           TGPSDM::allPnts(dm->ADO_vct));
    };
  g->setItemDelegate(new TgpsCellDelegate(pick, g));
  g->horizontalHeader()->setDefaultSectionSize(80);
  // (A click on a column title sorts through the grid itself, once.)
  connect(g, &QAbstractItemView::clicked, this,
          [this, g](const QModelIndex& index) { showCellHint(g, index); });
  connect(g->model(), &QAbstractItemModel::dataChanged, this, [this] { changed(); });
  connect(g->model(), &QAbstractItemModel::rowsInserted, this, [this] { changed(); });
  connect(g->model(), &QAbstractItemModel::rowsRemoved, this, [this] { changed(); });
  return g;
}

// This grid is read-only and not connected to changed(), because only runs fill it.
TDBGrid* TGPSmainForm::makeStatsGrid(kvt::Table* t) {
  auto* g = new TDBGrid;
  g->setTable(t);
  g->setEditTriggers(QAbstractItemView::NoEditTriggers);
  g->setToolTip(QStringLiteral("观测值统计检验：多余观测分量r、w检验、τ检验、MDB、外部可靠性"));
  g->horizontalHeader()->setDefaultSectionSize(80);
  grids_.push_back(g);
  return g;
}

// Callbacks handed to the embedded pages. Information splits on newlines into report lines.
// saveFileName is set only when a host exists at build time, and it checks the host again when
// called.
TgpsPageHooks TGPSmainForm::pageHooks() {
  TgpsPageHooks h;
  h.info = [this](const QString& t) { report(t.split(QLatin1Char('\n'))); };
  h.error = [this](const QString& t) { report(t.split(QLatin1Char('\n')), true); };
  h.openChart = [this](const kvt::ChartRequest& r) {
    if (host()) kvt::shell::Ttoolform::openChart(host(), r);
  };
  // Reads the checkbox each time it is called, so the pages always see the current 3D/2D choice.
  h.threeD = [this] { return threeD_->isChecked(); };
  h.report = [this] { return report_.get(); };
  if (host())
    h.saveFileName = [this](const QString& title, const QString& ext) {
      return host() ? host()->getSaveFilename(title, QString(), ext) : QString();
    };
  return h;
}

QWidget* TGPSmainForm::buildCoordPage() {
  coordPages_ = new TGPScoordPages(*this, *dm_, *runs_, pageHooks());
  return coordPages_;
}

QWidget* TGPSmainForm::buildChartPage() {
  TgpsPageHooks hooks = pageHooks();
  // Typing in "项目信息" is unsaved work of the project.
  hooks.changed = [this] {
    if (!loading_) changed();
  };
  chartPage_ =
      new TGPSchartPage(*this, *dm_, *runs_, *report_, std::move(hooks),
                        host() ? &host()->officeSession() : nullptr, [this] { return savingName; });
  return chartPage_;
}

// ---- settings ----

TGPSsettings TGPSmainForm::settingsFromControls() const {
  TGPSsettings s;
  // netmethod 1 means 2D and 0 means 3D; controlsFromSettings reads it the same way.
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
  // The zone, compare and height settings are read only once the coordinate pages exist.
  if (coordPages_) {
    s.centerlongtitude = ss(coordPages_->zoneMeridianText());
    s.projectHeight = ss(coordPages_->zoneHeightText());
    s.relaticeErrCompMethod = coordPages_->compareMethod();
    s.GPSHeithMethod = coordPages_->heightModel();
  }
  // The projection state is the project's (the ellipsoid choice included).
  const int method = dm_->EllipseAMethod;
  // EllipseAMethod is set to the control's choice only while takeProjection copies the projection
  // state, then put back, so reading settings leaves the project's choice unchanged.
  dm_->EllipseAMethod = s.ellipselongRadius;
  s.takeProjection(*dm_);
  dm_->EllipseAMethod = method;
  return s;
}

void TGPSmainForm::controlsFromSettings(const TGPSsettings& s) {
  // The previous loading_ value is restored at the end, so a call made while loading (as from
  // openPrjFile) keeps the outer state; in between, changed() ignores the control toggles.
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
  // A scheme index outside the combo box range leaves the current choice as it is.
  if (s.blunderMethod >= 0 && s.blunderMethod < scheme_->count())
    scheme_->setCurrentIndex(s.blunderMethod);
  blunderCheck_->setChecked(s.blunderCheck);
  maxBlunder_->setText(qs(fmtNumTrim(s.maxBlunder)));
  fixedError_->setText(qs(fmtNumTrim(s.fixedError)));
  scaleError_->setText(qs(fmtNumTrim(s.scaleError)));
  // An empty stored path shows the prompt text, which is not a folder.
  savePath_->setText(s.vectorSavePath.empty() ? QString::fromUtf8(kGpsVectorPathPrompt)
                                              : qs(s.vectorSavePath));
  reportPath_ = qs(s.vectorReportPath);
  researchRpt_->setChecked(s.researchRptLines);
  showBranch_->setChecked(s.chkVctorBranch);
  chkSync_->setChecked(s.chksynchro);
  chkAsync_->setChecked(s.chkasynchro);
  // The stored loop count is clamped into the spin box range.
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
  // Uses the host's store when there is one; otherwise a fresh store owned by the caller's own
  // pointer, so the reference is valid only while that pointer lives.
  if (host()) return host()->settings();
  own = std::make_unique<kvt::shell::TKvtSettings>();
  return *own;
}

void TGPSmainForm::loadSettings() {
  std::unique_ptr<kvt::shell::TKvtSettings> own;
  kvt::shell::TKvtSettings& st = store(own);
  const QString group = QString::fromUtf8(kGpsSettingsGroup);
  // Starts from the current controls, so any name the registry lacks keeps the value already
  // shown.
  TGPSsettings s = settingsFromControls();
  std::vector<std::string> unreadable;
  // A missing value is written with its default; only a value that is there but cannot be read
  // is an error (the values read so far stay, the rest keep the defaults).
  const bool ok = s.readRegistry(
      [&](const std::string& name) -> std::optional<std::string> {
        // A name that is absent returns nullopt; the second callback then writes the default under
        // that name.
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
  // A stored central longitude of 0 leaves the new-project parameters unset.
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

// Starts from the current controls, so names missing from the piece keep their values. Input
// errors are labelled with the project's file name.
void TGPSmainForm::applySettingsPiece(const std::vector<std::string>& lines) {
  TGPSsettings s = settingsFromControls();
  TinputErrors errors;
  s.readSettingsPiece(lines, errors);
  controlsFromSettings(s);
  s.giveProjection(*dm_);
  setInputFile(errors, ss(savingName));
  reportInput(errors);
}

// Settings are written whenever the form closes, saved or not.
void TGPSmainForm::formClosing() { saveSettings(); }

// ---- state of the controls ----

void TGPSmainForm::updateMethodControls() {
  // In 3D the Gauss conversion is offered; in 2D the height model and direct 2D options are
  // offered instead.
  const bool three = threeD_->isChecked();
  toGauss_->setVisible(three);
  hModel_->setVisible(!three);
  direct2D_->setVisible(!three);
  // The drawing follows: the Gauss grid after a 3D run, the independent grid after a 2D run.
  coordData_->setCurrentIndex(static_cast<int>(drawDataOfNetMethod(three ? 0 : 1)));
}

// Branch columns follow showBranch_, and the session columns s1 to s6 of the repeat table follow
// showSessions_.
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
  // Must run before each adjustment or import that projects: it writes the ellipsoid choice and
  // projection type into the data module. Projection index 1 gives 1, and any other index gives 0.
  dm_->EllipseAMethod = ellByLat_->isChecked() ? 0 : 1;
  dm_->planeProjectType = projection_->currentIndex() == 1 ? 1 : 0;
}

TGPSRunOptions TGPSmainForm::runOptions() const {
  TGPSRunOptions o;
  o.threeD = threeD_->isChecked();
  // Scale and rotation parameters are switched on and off together by one checkbox.
  o.scale = o.rotation = scaleRot_->isChecked();
  o.chiTest = chiTest_->isChecked();
  o.toGauss = toGauss_->isChecked();
  o.direct2D = direct2D_->isChecked();
  o.hModel = hModel_->isChecked();
  o.blunderCheck = blunderCheck_->isChecked();
  o.blunderTimes = number(maxBlunder_, 3.0);
  o.chordA = number(fixedError_, 5.0);
  o.chordB = number(scaleError_, 1.0);
  // Chord form index 0 means the root-sum-square form here, while checkSettings passes index 1 on
  // as 1.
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
  // The grade list shows the project's precision record: its grade ("铁路三等" is "三等"), or
  // "自定义" with the record's numbers when they are not that grade's.
  const int pr = dm_->paramRow(kParamPrecision);
  const TnetPrecisionInUse np = dm_->netPrecision();
  // With no precision record, the index is -1 and the grade list shows no choice.
  const int gi = pr >= 0 ? gradeListIndex(np.grade, np.a, np.b) : -1;
  // The custom item shows the record's numbers only when they match no grade: a=5, b=1 gives
  // "自定义：5mm+1ppm".
  grade_->setItemText(
      kCustomGradeIndex,
      gi == kCustomGradeIndex
          ? QStringLiteral("自定义：%1mm+%2ppm").arg(qs(fmtNumTrim(np.a)), qs(fmtNumTrim(np.b)))
          : QStringLiteral("自定义"));
  grade_->setCurrentIndex(gi);
  const int r = dm_->paramRow(kParamGrid);
  // Without a grid record, the coordinate-system text is cleared.
  if (r < 0) {
    coordSys_->clear();
    return;
  }
  auto cell = [&](const char* f) { return qs(valueToText(t.storedValue(r, t.fieldIndex(f)))); };
  // Built from the grid record's pName, X and Y cells, as "name,Lo=X,Hm=Y".
  coordSys_->setText(cell("pName") + QStringLiteral(",Lo=") + cell("X") + QStringLiteral(",Hm=") +
                     cell("Y"));
}

// ---- helpers ----

void TGPSmainForm::reportInput(const TinputErrors& errors) {
  QStringList l;
  for (const TinputError& e : errors) l << qs(inputErrorText(e, inputTextPlace::pane));
  // Nothing is reported for an empty list. The pane marks the lines as an error only when
  // hasInputErrors finds a real error among them.
  if (!l.isEmpty()) report(l, hasInputErrors(errors));
}

void TGPSmainForm::showRunLines(const std::vector<TrunLine>& lines) {
  // lastReport_ is replaced by this run's lines; showObsStats appends to it afterwards.
  lastReport_.clear();
  for (const TrunLine& l : lines) {
    lastReport_ << qs(l.text);
    if (host()) host()->showinfo(qs(l.text), colourOf(l.colour));
  }
}

void TGPSmainForm::changed() {
  // Edits made while loading leave contentSaved as it is.
  if (loading_) return;
  contentSaved = false;
}

void TGPSmainForm::gridsChanged() {
  // Every registered grid is resized, the project is marked unsaved and the controls are
  // refreshed, in that order.
  for (TDBGrid* g : grids_) g->resizeColumnsToContents();
  changed();
  refreshControls();
}

QStringList TGPSmainForm::chooseFiles(const QString& title) {
  // openFilesHook, when set, answers in place of the file dialog; the dialog opens in reportPath_.
  if (openFilesHook) return openFilesHook(title);
  return QFileDialog::getOpenFileNames(this, title, reportPath_);
}

std::string TGPSmainForm::askSession(const std::string& prompt, const std::string& def) {
  if (sessionHook) return sessionHook(prompt, def);
  return askSessionDialog(this, prompt, def);
}

std::function<bool(double, const std::string&)> TGPSmainForm::longWork(
    const QString& title, std::unique_ptr<QObject>& holder) {
  // With progressHook set, no dialog is made and holder stays empty. Otherwise ownership of the
  // dialog moves to holder, and resetting holder closes it.
  if (progressHook)
    return [this](double f, const std::string& text) { return progressHook(f, qs(text)); };
  std::unique_ptr<QProgressDialog> dialog;
  auto progress = progressDialog(title, dialog);
  holder.reset(dialog.release());
  return progress;
}

std::vector<std::string> TGPSmainForm::extractedLines() const {
  std::vector<std::string> l;
  // Result lines are trimmed and blank ones dropped, so line counts match what was extracted.
  for (const QString& s : editLines(extractResult_))
    if (!s.trimmed().isEmpty()) l.push_back(ss(s.trimmed()));
  return l;
}

void TGPSmainForm::showCellHint(TDBGrid* g, const QModelIndex& index) {
  kvt::Table* t = g->table();
  const int f = t ? g->tableModel()->fieldOfColumn(index.column()) : -1;
  // f is -1 when there is no table, so the short-circuit return comes before t is used.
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
    // In the loop detail table, the header row of a loop has "0" in num.
    const bool header = t->cellText(index.row(), t->fieldIndex("num")) == "0";
    hint = cloDetailHint(header, field);
    // A session cell of a combination shows the side's baseline in that session.
    if (!header && field.size() == 2 && (field[0] == 's' || field[0] == 'S') && field[1] >= '1' &&
        field[1] <= '6') {
      std::vector<std::string> pnts;
      int head = -1;
      // head ends as the last row with num "0" anywhere in the table; its s cells list the loop's
      // points.
      for (int r = 0; r < t->rowCount(); ++r)
        if (t->cellText(r, t->fieldIndex("num")) == "0") head = r;
      if (head >= 0)
        for (int k = 1; k <= 6; ++k) {
          const std::string p = trim(t->cellText(head, t->fieldIndex("s" + std::to_string(k))));
          if (!p.empty()) pnts.push_back(p);
        }
      const int side = field[1] - '1';
      if (side < static_cast<int>(pnts.size())) {
        // The side vector is worked out in 3D unless the 2D method is checked.
        const auto v = loopSideVector(*dm_, pnts, side, trim(t->cellText(index.row(), f)),
                                      !twoD_->isChecked());
        const std::string& a = pnts[static_cast<std::size_t>(side)];
        // The last side wraps to the first point: with points A, B, C, side 2 is C-A.
        const std::string& b = pnts[(static_cast<std::size_t>(side) + 1) % pnts.size()];
        sideVector_->setText(v ? qs(a + "-" + b + ": dx=" + fmtNum(14, 4, v->x) +
                                    " dy=" + fmtNum(14, 4, v->y) + " dz=" + fmtNum(14, 4, v->z))
                               : qs(a + "-" + b + ": —"));
      }
    }
  }
  hint_->setText(qs(hint));
}

// ---- runs ----

void TGPSmainForm::adjustNet() {
  // The projection is taken from the controls before the options, so the run uses the current
  // ellipsoid choice.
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
  // Observation statistics, the report record and the page updates follow only a successful run.
  showObsStats();
  statisticsAfterRun(*dm_, *runs_, TsideErrMode::distAzim);
  report_->saveRun(*dm_, *runs_, o, ss(nowText()));
  if (coordPages_) coordPages_->runFinished();
  showCoordSys();
  // After a run, the coordinate tab (index 2) is shown.
  pages_->setCurrentIndex(2);
  gridsChanged();
  // Refreshes command states, such as net.saveResult, which depends on lastRun.
  commandsChanged();
}

void TGPSmainForm::showObsStats() {
  // lastRun 3 means a 3D run: the 2D statistics table is emptied and the 3D one filled, and the
  // other way round after a 2D run.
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
  // The robust checkbox is passed as a flag, so the same call also runs when robust estimation is
  // switched off.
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
  // The projection is read into the data module before blNetInput, which builds input from
  // baselines reduced to latitude and longitude.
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
  for (const TinputError& e : net.inputErrors) out << qs(inputErrorText(e, inputTextPlace::pane));
  net.outinfo();
  for (const std::string& l : net.runInfo) out << qs(l);
  // The adjusted coordinates reach the geodetic table only when the status is positive and there
  // were no input errors.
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
  // A lastRun of 0 means no run yet. Without a host there is no save dialog, so nothing is saved.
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

void TGPSmainForm::OutReport() {
  if (chartPage_) chartPage_->saveResultXml();
}

void TGPSmainForm::cutDataDec() {
  if (!host() || !host()->currentGrid()) return;
  kvt::Table* t = host()->currentGrid()->table();
  if (!t) return;
  // Tables without a rounding specification are left unchanged.
  const std::string spec = gpsRoundingSpec(t->name());
  if (!spec.empty()) applyRounding(*t, spec);
}

// ---- files ----

std::function<std::optional<int>(const std::string&)> TGPSmainForm::columnDecimals(
    const kvt::Table& table) const {
  // The deformation table uses the deformation module's decimals; every other table uses the GNSS
  // report specification for its name.
  if (kvt::sameText(table.name(), "ADO_deform"))
    return kvt::office::decimalsOfSpec(kvt::deformDecimalsSpec());
  return kvt::office::decimalsOfSpec(kvt::gpsReportSpec(table.name()));
}

void TGPSmainForm::initialForm(const QString& fileName) {
  // An empty name starts a new, unnamed project that counts as saved.
  if (fileName.isEmpty()) {
    putSavingStatus(windowTitle(), QString::fromUtf8(kGpsCaption), false);
    savingName.clear();
    contentSaved = true;
    return;
  }
  openPrjFile(fileName);
}

bool TGPSmainForm::openPrjFile(const QString& fileName) {
  // The extension is checked before opening; a .VCT baseline file opens into the tables but is not
  // taken as the project.
  const bool vct = kvt::shell::upperExtension(ss(fileName)) == "VCT";
  std::string message;
  // loading_ stays set while the project opens, so the grid signals do not mark the project
  // unsaved.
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
    // The baseline file is shown in the title but marked unsaved and left without a saving name.
    putSavingStatus(fileName, QString::fromUtf8(kGpsCaption), false);
    savingName.clear();
    pages_->setCurrentIndex(1);
    vctPages_->setCurrentIndex(2);
    gridsChanged();
    return true;
  }
  // Settings stored in the project take over the controls and the projection state.
  if (!dm_->settingsText.empty()) applySettingsPiece(dm_->settingsText);
  if (chartPage_) {
    // A project saved before its information was kept shows the boxes empty.
    kvt::TgnssReportInfo info;
    bool same = false;
    projectInfoFromLines(dm_->projectInfoText, info, same);
    chartPage_->setReportInfo(info);
    chartPage_->setSameAsProject(same);
  }
  if (coordPages_) coordPages_->projectLoaded();
  showCheckColumns();
  showCoordSys();
  gridsChanged();
  // A project without XYZ results opens on the baseline page; one with results opens on the
  // coordinate page.
  pages_->setCurrentIndex(dm_->ADO_XYZ.isEmpty() ? 1 : 2);
  if (dm_->ADO_XYZ.isEmpty()) vctPages_->setCurrentIndex(2);
  putSavingStatus(fileName, QString::fromUtf8(kGpsCaption), true);
  return true;
}

void TGPSmainForm::saveContent(const QString& fileName) {
  if (chartPage_) {
    // Project information and settings are copied into the data module before saving, so the file
    // carries them. The settings also go to the store.
    chartPage_->updateProjectInfo();
    dm_->projectInfoText = projectInfoLines(chartPage_->reportInfo(), chartPage_->sameAsProject());
  }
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
  kvt::shell::saveProjectAs(*this, QStringLiteral("保存GPS网平差项目"));
}

// ---- commands ----

kvt::shell::TCommandTable TGPSmainForm::commands() {
  kvt::shell::TCommandTable t = TnetAdjustForm::commands();
  // Saving the network result is enabled only after a run.
  if (kvt::shell::TCommand* c = t.find(QStringLiteral("net.saveResult")))
    c->enabledWhen = [this] { return runs_->lastRun != 0; };
  // "输出报告": the project's result XML, once a run has filled it.
  if (kvt::shell::TCommand* c = t.find(QStringLiteral("proc.report")))
    c->enabledWhen = [this] { return runs_->lastRun != 0 && host() && chartPage_; };
  // Only the adjustment gets a tool bar button.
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
           // The CAD drawing is made only when a target was chosen.
           if (chooseCadTarget(target)) drawOutCadMap(target);
         }});
  t.append(pageCommands());
  // The page classes are given getters, not pointers, so their commands find the pages when they
  // run.
  t.append(TGPScoordPages::commands([this] { return coordPages_; }));
  t.append(TGPSchartPage::commands([this] { return chartPage_; }));
  return t;
}

kvt::shell::TCommandTable TGPSmainForm::pageCommands() {
  // Rows shown only where the pages place them (no menu, no tool bar).
  auto page = [](const char* id, const char* caption, std::function<void()> handler,
                 const char* hint = "") {
    return kvt::shell::TCommand{.id = QString::fromUtf8(id),
                                .caption = QString::fromUtf8(caption),
                                .hint = QString::fromUtf8(hint),
                                .handler = std::move(handler)};
  };
  // One format hint is shared by both ways of importing known coordinates.
  const char* const knownFormat = "格式:点名，X，Y[，Z]";
  kvt::shell::TCommandTable t{
      // known parameters
      page(
          "gps.known.fromFile", "文件导入坐标 ", [this] { importKnownFiles(); }, knownFormat),
      page(
          "gps.known.fromClipboard", "剪贴板导入坐标 ",
          [this] {
            // The clipboard text is split into lines by the shell helper before it is imported.
            importKnownText(toQ(kvt::shell::clipboardLines(ss(QApplication::clipboard()->text()))));
          },
          knownFormat),
      page("gps.known.export", "导出", [this] { exportKnown(); }),
      page("gps.project.export", "导出项目", [this] { exportProjectText(); }),
      page("gps.project.import", "导入项目", [this] { importProjectFiles(); }),
      page("gps.robust.run", "平差", [this] { robustAdjust(); }),
      page("gps.bl.adjust", "BL平差", [this] { blAdjust(); }),
      // extraction of baseline reports
      page("gps.extract.savePath", "...", [this] { chooseSavePath(); }),
      page("gps.extract.chooseFiles", "选择文件", [this] { chooseReportFiles(); }),
      page("gps.extract.run", "提取", [this] { extractVectors(); }),
      page("gps.extract.update", "更新到表", [this] { storeExtracted(true); }),
      page("gps.extract.import", "导入到表", [this] { storeExtracted(false); }),
      page("gps.extract.copy", "全选+拷贝",
           [this] {
             extractResult_->selectAll();
             extractResult_->copy();
           }),
      page("gps.extract.clear", "清空", [this] { extractResult_->clear(); }),
      page("gps.extract.oneKey", "一键更新", [this] { oneKeyUpdate(); }),
      page(
          "gps.antenna.apply", "修改向量天线高度", [this] { correctAntenna(); },
          "将天线高度计入提取的基线向量"),
      page("gps.antenna.heightsFile", "单击选择天线高度数据文件",
           [this] { loadAntennaFile(false); }),
      page("gps.antenna.libFile", "单击选择仪器库文件", [this] { loadAntennaFile(true); }),
      // deformation analysis on the re-survey page
      page(
          "gps.deform.earlier", "…", [this] { chooseDeformFile(0); }, "选择第一期的控制网数据文件"),
      page(
          "gps.deform.later", "…", [this] { chooseDeformFile(1); }, "选择第二期的控制网数据文件"),
      page(
          "gps.deform.run", "变形分析", [this] { deformAnalysis(); },
          "两期控制网数据的整体一致性检验和移动点的定位"),
      page(
          "gps.deform.output", "输出", [this] { outputDeformation(); }, "将变形分析结果输出到Word"),
      page(
          "gps.deform.draw", "绘图", [this] { drawDeformation(); },
          "在图形窗口中绘制位移向量及其95%误差椭圆"),
      // 3D baselines
      page("gps.vct.showAll", "全部", [this] { clearVctFilter(); }),
      page("gps.vct.addFiles", "从文件添加",
           [this] { addVectorFiles(chooseFiles(QStringLiteral("添加基线文件"))); }),
      page("gps.vct.addClipboard", "从剪贴板添加", [this] { addVectorsFromClipboard(); }),
      page("gps.vct.number", "添加序号", [this] { numberVectors(); }),
      page("gps.vct.addExtracted", "从提取添加", [this] { storeExtracted(false); }),
      page("gps.vct.libFile", "...", [this] { chooseFileInto(libFile_, "基线向量库文件"); }),
      page("gps.vct.sync", "更新", [this] { syncLibrary(); }),
      page("gps.vct.export", "导出", [this] { exportVectors(); }),
      page("gps.vct.separateByName", "删除基线", [this] { separateByName(); }),
      page("gps.vct.separateByLength", "删除基线", [this] { separateByLength(); }),
      page("gps.vct.nameFile", "点名对照文件名",
           [this] { chooseFileInto(nameFile_, "点名对照文件名"); }),
      page("gps.vct.renamePoints", "修改为新点名", [this] { renamePoints(); }),
      page("gps.vct.renameSessions", "改为新时段名", [this] { renameSessions(); }),
      page("gps.vct.checkBlunder", "检查粗差", [this] { checkBlunder(); }),
      page("gps.vct.compareFree", "约束平差比较无约束平差同名基线", [this] { compareWithFree(); }),
      // repeat baselines
      page("gps.repeat.check", "检查", [this] { chkPairs(); }),
      page(
          "gps.repeat.excel", "Excel", [this] { exportDetails(false, true); },
          "全部重复边详细数据输出到Excel"),
      page(
          "gps.repeat.word", "Word", [this] { exportDetails(false, false); },
          "全部重复边详细数据输出到Word"),
      page("gps.repeat.copy", "复制结果",
           [this] {
             // The copied text starts with "重复边", followed by the statistics label's text.
             QApplication::clipboard()->setText(QStringLiteral("重复边") + rptStats_->text());
           }),
      // loops
      page("gps.loops.check", "检查", [this] { chkLoopClosure(); }),
      page("gps.loops.delete", "删除",
           [this] { deleteClosures(loopQualified_->currentIndex() == 0); }),
      page(
          "gps.loops.excel", "Excel", [this] { exportDetails(true, true); },
          "全部闭合环详细数据输出到Excel"),
      page(
          "gps.loops.word", "Word", [this] { exportDetails(true, false); },
          "全部闭合环详细数据输出到Word"),
      // 2D baselines
      page("gps.vct2d.delete", "删除", [this] { deleteVct2dCurrent(); }),
      page("gps.vct2d.save", "保存", [this] { saveVct2dReport(); }),
  };
  // Nothing to delete without a 2D baseline.
  t.find(QStringLiteral("gps.vct2d.delete"))->enabledWhen = [this] {
    return !dm_->ado_vct2d.isEmpty();
  };
  return t;
}

}  // namespace kvt::gnss
