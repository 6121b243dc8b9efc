/*
 * Runs the road window: seven tab pages of grids and controls over the data model dm_, a list of
 * the .rd files in the project folder, and a hint line under them. makeGrid registers each grid
 * under its page name in grids_, and styleCell and cellHint find grids again by that name to
 * choose number formats and hints. Options travel one way at start and back at close: readOptions
 * fills dm_.options from the settings and pushes them into the widgets, and saveOptions reads the
 * widgets back into dm_.options and writes them out. Page buttons carry command ids that
 * commands() maps to handlers. Each handler calls a dm_ operation, shows its run messages through
 * say, then marks the content changed.
 */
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
#include "shell/ui/project_save.h"
#include "shell/ui/settings.h"
#include "shell/ui/table_grid.h"
#include "storage/file_io.h"
#include "road/ui/road_form_parts.h"
#include "shell/ui/widget_kit.h"

namespace kvt::road {

namespace {

// Grid cells drawn by a rule of the window: red rows of the stake grid, the grade shown by
// the option "坡度显示".
class TcellRule : public QStyledItemDelegate {
 public:
  using Rule = std::function<void(QStyleOptionViewItem*, const QModelIndex&)>;
  // The rule is called for every cell the grid paints, so it should stay cheap.
  TcellRule(Rule rule, QObject* parent) : QStyledItemDelegate(parent), rule_(std::move(rule)) {}

 protected:
  // The base fills the option from the model first, so the rule sees the model's text and may
  // replace it or the background.
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    rule_(option, index);
  }

 private:
  Rule rule_;
};

}  // namespace

// Order matters here. The CAD sink is built first, from the host's CAD program option or the
// default when there is no host or the option is blank. The pages are built before readOptions
// because it writes into their widgets. applyGradeDisplay comes after it so the grade heading
// matches the stored slope type.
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
  // The item text is a bare file name, so it is joined to rdpath_, the folder listRoads last read.
  connect(roads_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* it) {
    if (host() && it) host()->openItemPrj(QDir(rdpath_).filePath(it->text()));
  });
  manage->setMinimumWidth(110);
  split->addWidget(manage);
  split->addWidget(pages_);
  split->setStretchFactor(1, 1);
  // The stretch factor sends extra width to the pages; these sizes only set the starting split.
  split->setSizes({130, 1100});
  lay->addWidget(split, 1);
  hint_ = new QLabel(this);
  hint_->setTextFormat(Qt::PlainText);
  lay->addWidget(hint_);
  readOptions();
  applyGradeDisplay();
  // A chainage typed without a chain name gets the default one when its box loses focus.
  for (QLineEdit* e : {fromChainageEdit_, toChainageEdit_, queryChainageEdit_, printedEdit_}) {
    connect(e, &QLineEdit::editingFinished, this, [this, e] {
      // Combo index 1 or 2 picks a break mode; index 0, or -1 with nothing selected, appends
      // dm_.options.defaultDK.
      const TnoChainMode mode = noChain_->currentIndex() == 1   ? TnoChainMode::beforeBreak
                                : noChain_->currentIndex() == 2 ? TnoChainMode::afterBreak
                                                                : TnoChainMode::appendDefault;
      const std::string t = withDefaultChain(e->text().toStdString(), dm_.options.defaultDK, mode);
      // The box is rewritten only when the text changed, so an untouched box keeps its cursor and
      // undo history.
      if (qs(t) != e->text()) e->setText(qs(t));
    });
  }
}

TroadForm::~TroadForm() = default;

int TroadForm::moduleKind() const { return kvt::shell::kindRoad; }

// ---- building the pages ----

kvt::shell::TDBGrid* TroadForm::makeGrid(kvt::Table& table, const QString& page) {
  // The page string is the key for the later lookups in grid(). A grid registered under another
  // name, such as the curve table, gets no hint from cellHint.
  auto* g = new kvt::shell::TDBGrid(this);
  g->setTable(&table);
  grids_[page] = g;
  // The delegate is parented to its grid, so it is deleted with the grid.
  g->setItemDelegate(new TcellRule(
      [this, g](QStyleOptionViewItem* o, const QModelIndex& idx) { styleCell(g, o, idx); }, g));
  connect(g, &QTableView::clicked, this,
          [this, g](const QModelIndex& i) { hint_->setText(cellHint(g, i.row(), i.column())); });
  // Any edit in a grid's model marks the window unsaved and refreshes the command states.
  connect(g->tableModel(), &QAbstractItemModel::dataChanged, this, [this] { changed(); });
  // Only the profile and calc grids recalculate on double click; on the other pages a double click
  // does nothing here.
  connect(g, &QTableView::doubleClicked, this, [this, page] {
    if (page == QString::fromUtf8(kPageProfile)) calcProfile();
    if (page == QString::fromUtf8(kPageCalc)) calDetailPntCoor();
  });
  return g;
}

QLineEdit* TroadForm::makeEdit(const QString& text) { return new QLineEdit(text, this); }

QCheckBox* TroadForm::makeCheck(const QString& caption, bool on) {
  auto* c = new QCheckBox(caption, this);
  c->setChecked(on);
  return c;
}

// Puts the buttons in a row on top, pushed left by the stretch, and gives the body all the
// remaining height.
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

QWidget* TroadForm::buildJdPage() {
  const kvt::shell::TWidgetKit kit(this);
  auto* split = new QSplitter(Qt::Vertical, this);
  split->addWidget(makeGrid(dm_.ado_RoadJD, QString::fromUtf8(kPageJd)));
  split->addWidget(makeGrid(dm_.ado_roadcal, QStringLiteral("曲线表")));
  // The box starts checked; nothing in this window reads or writes it back later.
  recalcJdCheck_ = makeCheck(QStringLiteral("交点数据重算"), true);
  return pageWith(this, {kit.button(QStringLiteral("road.transform")), recalcJdCheck_}, split);
}

QWidget* TroadForm::buildHwjdPage() {
  const kvt::shell::TWidgetKit kit(this);
  return pageWith(this, {kit.button(QStringLiteral("road.transform"))},
                  makeGrid(dm_.ADO_hwjd, QString::fromUtf8(kPageHwjd)));
}

QWidget* TroadForm::buildElementPage() {
  const kvt::shell::TWidgetKit kit(this);
  QList<QWidget*> buttons;
  for (const char* id :
       {"road.transform", "road.recalc", "road.landxmlExport", "road.landxmlImport"})
    buttons << kit.button(QString::fromUtf8(id));
  return pageWith(this, buttons, makeGrid(dm_.ado_elm, QString::fromUtf8(kPageElm)));
}

QWidget* TroadForm::buildBreakPage() {
  using Kit = kvt::shell::TWidgetKit;
  const Kit kit(this);
  auto* side = new QWidget(this);
  auto* form = new QFormLayout(side);
  // printedEdit_ is assigned inside the call, so the field and the member are the same box.
  Kit::field(form, QStringLiteral("断链里程"), printedEdit_ = makeEdit(), qs(kHintPrintedBox));
  Kit::field(form, QStringLiteral("连续里程"), continuousEdit_ = makeEdit(),
             qs(kHintContinuousBox));
  form->addRow(kit.button(QStringLiteral("road.printedOf")),
               kit.button(QStringLiteral("road.continuousOf")));
  form->addRow(ignoreChainCheck_ = makeCheck(QStringLiteral("忽略断后链名")));
  noChain_ = new QComboBox(this);
  noChain_->addItems({QStringLiteral("附加默认的链名："), QStringLiteral("取断链前的里程"),
                      QStringLiteral("取断链后的里程")});
  form->addRow(QStringLiteral("当里程值不带链名时"), noChain_);
  Kit::field(form, QStringLiteral("附加默认的链名："),
             defaultChainEdit_ = makeEdit(QStringLiteral("DK")));
  // The trimmed chain name is stored at once, and the chainage boxes in the constructor add it
  // when they lose focus.
  connect(defaultChainEdit_, &QLineEdit::editingFinished, this,
          [this] { dm_.options.defaultDK = trim(defaultChainEdit_->text().toStdString()); });
  connect(ignoreChainCheck_, &QCheckBox::toggled, this,
          [this](bool on) { dm_.options.ignoreDKPrix = on; });
  auto* split = new QSplitter(Qt::Horizontal, this);
  split->addWidget(makeGrid(dm_.ADO_CHNdef, QString::fromUtf8(kPageBreaks)));
  split->addWidget(side);
  split->setStretchFactor(0, 3);
  return pageWith(this, {kit.button(QStringLiteral("road.chnStack"))}, split);
}

QWidget* TroadForm::buildProfilePage() {
  slopeType_ = new QComboBox(this);
  slopeType_->addItems(
      {QStringLiteral("实数"), QStringLiteral("百分数"), QStringLiteral("千分数")});
  // The index is stored in the options and the display reapplied at once, so the grade heading and
  // numbers change as soon as the choice does.
  connect(slopeType_, &QComboBox::currentIndexChanged, this, [this](int i) {
    dm_.options.slopeType = i;
    applyGradeDisplay();
  });
  auto* g = makeGrid(dm_.ADO_i, QString::fromUtf8(kPageProfile));
  g->setToolTip(QStringLiteral("双击重新计算"));
  const kvt::shell::TWidgetKit kit(this);
  return pageWith(this,
                  {kit.button(QStringLiteral("road.calcProfile")),
                   new QLabel(QStringLiteral("坡度显示"), this), slopeType_},
                  g);
}

// ---- parts ----

kvt::shell::TDBGrid* TroadForm::grid(const QString& page) const { return grids_.value(page); }

// Returns early with the model's own text when the grid has no table, the column maps to no field
// (f < 0), or the row is past the table's rows. Only Real fields that hold a double are
// reformatted; text and empty cells pass through as the model gives them.
void TroadForm::styleCell(kvt::shell::TDBGrid* g, QStyleOptionViewItem* o,
                          const QModelIndex& idx) const {
  const kvt::Table* t = g->table();
  const int f = g->tableModel()->fieldOfColumn(idx.column());
  if (!t || f < 0 || idx.row() >= t->rowCount()) return;
  // Calc-grid row numbers are used as rows of ADO_Roadtl, so that grid must show that table's rows
  // in the same order.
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
  // The default is 4 decimals. Angle fields and H get 6. The profile grid's i column takes both
  // its decimals and its scale factor from the slope type, and the stored value is multiplied by
  // that factor before it is formatted.
  int decimals = 4;
  double factor = 1.0;
  if (angles.count(field.name)) decimals = 6;
  // H counts as an angle unless setHeadingH gave it the kHeadingHeight caption. The heading
  // therefore decides whether H shows 4 or 6 decimals.
  if (field.name == "H" && field.caption() != kHeadingHeight) decimals = 6;
  if (field.name == "i" && g == grid(QString::fromUtf8(kPageProfile))) {
    const TgradeDisplay gd = gradeDisplay(dm_.options.slopeType);
    decimals = gd.decimals;
    factor = gd.factor;
  }
  o->text = num(decimals, *d * factor);
}

// A row is red when its memo text contains "不在". A row out of range is never red.
bool TroadForm::isRedStakeRow(int row) const {
  const kvt::Table& t = dm_.ADO_Roadtl;
  if (row < 0 || row >= t.rowCount()) return false;
  const std::string memo = valueToText(t.cell(row, "memo"));
  return memo.find("不在") != std::string::npos;
}

// The grid's identity chooses the hint source. The profile grid asks with "坡度" for its i column,
// because that heading changes with the option. The calc grid asks with "H" for H, whose heading
// setHeadingH can change. Any grid not registered under a known page returns an empty hint.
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

// ---- state ----

void TroadForm::say(const std::vector<std::string>& lines, bool failed) {
  // Without a host, or with nothing to say, this does nothing. A failed run is shown in red and
  // passed on with the failure flag.
  if (!host() || lines.empty()) return;
  QStringList l;
  for (const std::string& s : lines) l << qs(s);
  host()->showinfo(l, failed ? Qt::red : Qt::black, failed);
}

// The unsaved status is set only on the change from saved, so repeated edits don't reset it each
// time.
void TroadForm::changed() {
  if (contentSaved) putSavingStatus(savingName, QString::fromUtf8(kRoadCaption), false);
  commandsChanged();
}

// Settings are read from the group "road/options". roadOptionsFromValues returns the names it did
// not find, and any missing name causes an immediate save so they get written. showDrawOptions has
// to run before that save: saveOptions reads the draw and CAD options back from the widgets, so
// saving first would store the widgets' defaults.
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
  showDrawOptions();
  if (!missing.empty()) saveOptions();
  defaultChainEdit_->setText(qs(dm_.options.defaultDK));
  ignoreChainCheck_->setChecked(dm_.options.ignoreDKPrix);
  // A stored slope type of 5 selects index 2. The index signal then writes 2 back into the
  // options, but only when the index actually changes.
  slopeType_->setCurrentIndex(std::clamp(dm_.options.slopeType, 0, 2));
}

// The draw and CAD options are taken from the widgets at this moment, and then every option is
// written again, not just the changed ones.
void TroadForm::saveOptions() {
  if (!host()) return;
  dm_.options.draw = drawParam();
  dm_.options.cad = cadParam();
  for (const auto& [name, value] : roadOptionsToValues(dm_.options))
    host()->settings().setValue(QStringLiteral("road/options"), qs(name), qs(value));
}

void TroadForm::formClosing() { saveOptions(); }

// The paint uses the option when it runs, so a repaint is needed as well as the new heading.
void TroadForm::applyGradeDisplay() {
  const int f = dm_.ADO_i.fieldIndex("i");
  if (f >= 0) dm_.ADO_i.setFieldLabel(f, gradeDisplay(dm_.options.slopeType).heading);
  if (auto* g = grid(QString::fromUtf8(kPageProfile))) g->viewport()->update();
}

// Besides the heading, this changes the number of decimals styleCell gives the H column.
void TroadForm::setHeadingH(const std::string& heading) {
  const int f = dm_.ADO_Roadtl.fieldIndex("H");
  if (f >= 0) dm_.ADO_Roadtl.setFieldLabel(f, heading);
}

// ---- project ----

void TroadForm::listRoads() {
  // The filter is case-insensitive and sorted by name; with no folder yet, the list stays empty.
  roads_->clear();
  if (rdpath_.isEmpty()) return;
  const QStringList files = QDir(rdpath_).entryList(
      {QStringLiteral("*.rd"), QStringLiteral("*.RD")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
  roads_->addItems(files);
}

void TroadForm::initialForm(const QString& fileName) {
  // Bound to the file only once it has been read whole (openPrjFile binds it): a file that
  // cannot be read is never written over by a save of this window.
  putSavingStatus(QString(), QString::fromUtf8(kRoadCaption), true);
  if (!fileName.isEmpty()) openPrjFile(fileName);
}

void TroadForm::afterOpen(const TroadRun& r) {
  say(r.runInfo, !r.ok);
  // Shows the definition page the model reports: jd is tab 0, hwjd tab 1, and anything else the
  // element tab 2. When all three definition tables hold fewer than 2 stored rows, the jd tab is
  // forced. A file with a single JD row therefore opens on tab 0.
  const TroadPage page = dm_.definitionPage();
  pages_->setCurrentIndex(page == TroadPage::jd ? 0 : page == TroadPage::hwjd ? 1 : 2);
  if (dm_.ado_RoadJD.storedRowCount() < 2 && dm_.ADO_hwjd.storedRowCount() < 2 &&
      dm_.ado_elm.storedRowCount() < 2)
    pages_->setCurrentIndex(0);
  commandsChanged();  // the commands that need a centre line
}

// If the open throws, rdpath_, the road list and the saving status are left as they were and false
// is returned. The file is bound for saving only after a full read.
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

// The model may return a different path from the one asked for, so the returned path is the one
// bound and listed.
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
  kvt::shell::saveProjectAs(*this, QStringLiteral("保存线路项目"));
}

// ---- operations ----

void TroadForm::transformElmDef() {
  // Tabs 0 to 2 map to their definition pages, and any later tab maps to other. After a successful
  // transform the chain breaks are recalculated and the element count is shown. changed() runs
  // whether or not the transform worked.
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

namespace {

// The rows are read again from the five tables on each call, so a drawing always reflects the
// current grid contents.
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

// The map lines are built before the map window is opened. If the host returns a window that is
// not a map form, the lines are dropped without a message.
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
  // Draws only when the road has elements, the same check drawScreenMap uses.
  const TDxfDrawing d = roadCadDrawing(drawInput(dm_), cadParam());
  std::string name;
  try {
    // The host's temp folder is used, or the system one when it is blank. A failure to create the
    // file is reported and stops the drawing.
    const QString dir = host()->tempPath().isEmpty() ? QDir::tempPath() : host()->tempPath();
    name = createTempFile(dir.toStdString(), "~", "dxf");
  } catch (const std::exception& e) {
    host()->showinfo(qs(e.what()), Qt::red, true);
    return;
  }
  // The file is registered with the host before the sink writes it, so it is counted as a temp
  // file even when drawing fails.
  host()->addTempFile(qs(name));
  std::string error;
  if (sink_->showDrawing(d, name, error))
    host()->showinfo(QStringLiteral("DXF文件：") + qs(name));
  else
    host()->showinfo(QStringLiteral("CAD绘图没有完成：") + qs(error), Qt::red, true);
}

void TroadForm::exportLandXml(const QString& file) {
  try {
    // The base name of the current project file is passed as the name written into the export.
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
  // After a successful import the element page, tab 2, is shown; on failure the tab and the saved
  // status stay as they were.
  pages_->setCurrentIndex(2);
  changed();
}

// The ids here are the ones kit.button puts on the pages, so a button works only if its id is in
// this table. Commands with canQuery stay disabled until the road has elements; changed() and
// afterOpen refresh that state.
kvt::shell::TCommandTable TroadForm::commands() {
  const QString menu = QStringLiteral("线路");
  auto canQuery = [this] { return dm_.roadCanQuery(); };
  kvt::shell::TCommandTable t{
      // The main window's "绘图" and "导出图形", and the buttons of the page "图示".
      {.id = QStringLiteral("proc.draw"),
       .caption = QStringLiteral("绘图"),
       .hint = QStringLiteral("自动适应绘图形"),
       .handler = [this] { drawScreenMap(); }},
      {.id = QStringLiteral("proc.cadOut"),
       .caption = QStringLiteral("CAD绘图"),
       .handler = [this] { cadDraw(); }},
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
       .hint = QStringLiteral("双击重新计算坐标"),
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
             // An empty name means the dialog was cancelled, and nothing is written.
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
             // With no lines, no dialog is shown and no file is written.
             const std::vector<std::string> lines = dm_.elem2Txt();
             if (lines.empty()) return;
             const QString f = host()->getSaveFilename(QStringLiteral("积木法定义→文本"), QString(),
                                                       QStringLiteral(".txt"));
             if (f.isEmpty()) return;
             std::string text;
             // Each line gets a trailing newline, so the file also ends with one.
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
  // Buttons of the pages only.
  t.add({.id = QStringLiteral("road.transform"),
         .caption = QStringLiteral("转换"),
         .hint = QStringLiteral("本页定义转换到元素法定义"),
         .handler = [this] { transformElmDef(); }});
  t.add({.id = QStringLiteral("road.printedOf"),
         .caption = QStringLiteral("断链里程"),
         .hint = qs(kHintQueryPrinted),
         .handler = [this] {
           // Converts the continuous chainage box to a printed chainage. A box that isn't a
           // number, or a chainage the model can't place, clears the printed box.
           const auto c = boxNumber(continuousEdit_);
           const auto p = c ? dm_.chainageOuter(*c) : std::nullopt;
           printedEdit_->setText(p ? qs(*p) : QString());
         }});
  t.add({.id = QStringLiteral("road.continuousOf"),
         .caption = QStringLiteral("连续里程"),
         .hint = qs(kHintQueryContinuous),
         .handler = [this] {
           // The reverse lookup works from the printed text as typed; when it finds nothing, the
           // continuous box is cleared.
           const auto c = dm_.chainageIner(printedEdit_->text().toStdString());
           continuousEdit_->setText(c ? num(4, *c) : QString());
         }});
  t.add({.id = QStringLiteral("road.calcProfile"),
         .caption = QStringLiteral("计算高程"),
         .handler = [this] { calcProfile(); }});
  // The calc page's commands are added last, after the page buttons.
  t.append(calcCommands());
  return t;
}

}  // namespace kvt::road
