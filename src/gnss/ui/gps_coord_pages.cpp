/*
 * Builds the GNSS coordinate pages as seven tabs: geocentric, Gauss grid, independent grid,
 * re-survey comparison, spatial transformation, angles and heights. Each page binds grids to
 * tables of the data module `dm`. Its buttons come from the window's command rows by id, and the
 * static commands() makes those rows, each calling an Impl method on whatever pages its provider
 * returns. Impl holds the widgets, the data module, the runs and the hooks. Messages go to the
 * hooks' info or error callback, and saves into the project report need the report hook. The
 * constructor fills Impl before the page builders run, because the builders use the widget kit,
 * the tables and the hooks.
 */
#include "gnss/ui/gps_coord_pages.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QVBoxLayout>
#include <array>

#include "foundations/angles.h"
#include "foundations/numtext.h"
#include "foundations/utf8.h"
#include "gnss/gps_report_xml.h"
#include "gnss/gps_stats.h"
#include "table/table_exchange.h"
#include "shell/ui/table_grid.h"
#include "shell/ui/veyer_form.h"
#include "shell/ui/widget_kit.h"

namespace kvt::gnss {

using kvt::shell::TDBGrid;

namespace {

// Both directions use UTF-8, as QString::fromStdString and toStdString do.
QString qs(const std::string& s) { return QString::fromStdString(s); }
std::string ss(const QString& s) { return s.toStdString(); }

// Plain text keeps captions with "<" or "&" from being read as rich text.
QLabel* label(const QString& text) {
  auto* l = new QLabel(text);
  l->setTextFormat(Qt::PlainText);
  return l;
}

// Gives one string per line of the box, keeping empty lines: an empty box gives one empty string,
// and a trailing newline gives an empty last line.
std::vector<std::string> boxLines(const QPlainTextEdit* box) {
  std::vector<std::string> lines;
  for (const QString& l : box->toPlainText().split(QLatin1Char('\n'))) lines.push_back(ss(l));
  return lines;
}

// Gives `fallback` when the text is not a number or parses to an infinite or NaN value. For
// example, "abc" with fallback 15 gives 15.
double boxNumber(const QLineEdit* e, double fallback) {
  double v = 0;
  return kvt::tryTxtToFloat(ss(e->text()), v) && std::isfinite(v) ? v : fallback;
}

// Cells of the GNSS grids: the sample and stable-point marks (pf, cyd) read "√" or nothing, and
// a verdict cell (cx) holding "×" or "超限" is drawn on red.
class TcoordCellDelegate : public QStyledItemDelegate {
 public:
  // `tenThousand` (shared with the re-survey page's "以10000为单位"): the relative precision
  // column is shown in units of 10 000.
  TcoordCellDelegate(std::shared_ptr<const bool> tenThousand, QObject* parent)
      : QStyledItemDelegate(parent), tenThousand_(std::move(tenThousand)) {}
  // Acts only on cells of a TTableModel that has a table and a field for the column. Field names
  // are compared in upper case, so "pf" and "Pf" both match "PF".
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    const auto* model = qobject_cast<const kvt::shell::TTableModel*>(index.model());
    if (!model || !model->table()) return;
    const kvt::Table* t = model->table();
    const int f = model->fieldOfColumn(index.column());
    if (f < 0 || index.row() >= t->rowCount()) return;
    const std::string name = kvt::upperAscii(t->field(f).name);
    const kvt::Value& v = t->cell(index.row(), f);
    // A true bool cell shows "√". A false cell, or one that is not a bool, shows nothing.
    if (name == "PF" || name == "CYD") {
      const bool* b = std::get_if<bool>(&v);
      option->text = b && *b ? QStringLiteral("√") : QString();
    } else if (name == "CX") {
      const std::string text = kvt::trim(kvt::valueToText(v));
      // The verdict is trimmed first, so " 超限 " is also drawn white on red.
      if (text == "×" || text == "超限") {
        option->backgroundBrush = QBrush(QColor(255, 96, 96));
        option->palette.setColor(QPalette::Text, Qt::white);
      }
    } else if (name == "RELPRE" && tenThousand_ && *tenThousand_) {
      if (const double* d = std::get_if<double>(&v))
        option->text = qs(kvt::fmtNumTrim(kvt::roundTo(1, *d / 10000.0)));
    }
  }

 private:
  // This is the same flag the "以10000为单位" box writes through Impl::tenThousand, so every delegate
  // follows the box without being created again.
  std::shared_ptr<const bool> tenThousand_;
};

// Local date and time, stored with each save into the project report.
QString nowText() {
  return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

}  // namespace

// ------------------------------------------------------------------------------------ Impl

struct TGPScoordPages::Impl {
  // Back pointer to the pages. It gives access to coords_, to findChildren, and serves as the
  // context object of the connections.
  TGPScoordPages* self = nullptr;
  kvt::TGPSDM* dm = nullptr;
  kvt::TGPSRuns* runs = nullptr;
  TgpsPageHooks hooks;
  // Held so that updateUnitButtons can ask the window to refresh whether the rows can act.
  kvt::shell::TVeyerForm* form = nullptr;  // the window: its command rows make the buttons
  // Starts without a form. The constructor replaces it with one bound to `form` before any page is
  // built, because kit.button looks rows up there.
  kvt::shell::TWidgetKit kit{nullptr};

  // geocentric page
  QLineEdit *zoneL = nullptr, *zoneH = nullptr;
  // Their captions are set by updateUnitButtons from the geodetic table's current unit.
  QPushButton *unitDmsDeg = nullptr, *unitDegRad = nullptr;
  // grid pages: [0] Gauss, [1] independent
  std::array<QRadioButton*, 2> relEllipse{};  // "点位相对误差"
  std::array<QLineEdit*, 2> queryText{};      // beside "查询点"
  std::array<QPlainTextEdit*, 2> pointBox{};  // the point list of the side panel
  std::array<QCheckBox*, 2> onlyListed{};     // "仅下列点"
  // re-survey page
  QCheckBox *fitFirst = nullptr, *showOver = nullptr, *showOk = nullptr, *capMillion = nullptr;
  // Limit in mm, 15 by default. compareOptions reads it, and saveResurvey stores it.
  QLineEdit* limit = nullptr;
  // compareMethod's index is passed on as dsMethod. compareK is editable, so its line edit always
  // exists for compareOptions.
  QComboBox *compareMethod = nullptr, *compareK = nullptr;
  QPlainTextEdit* compareOrder = nullptr;  // "左侧表格按下列点序"
  QCheckBox* compareOnlyListed = nullptr;
  // Trimmed and stored by saveResurvey as the block, the mark and the number of the re-survey.
  QLineEdit *block = nullptr, *mark = nullptr, *order = nullptr;
  // The left column's comparison grid above what other parts add below it (the deformation
  // analysis), split so that the surveyor can give either more height.
  QSplitter* compareLeft = nullptr;
  // transformation page
  QRadioButton *seven = nullptr, *bursa = nullptr;
  QCheckBox* givenParams = nullptr;
  // Ten boxes in the order dk, εX, εY, εZ, △X, △Y, △Z, Xr, Yr, Zr. transform reads them and writes
  // fitted values back.
  std::array<QLineEdit*, 10> params{};
  // height page
  QCheckBox *freeShift = nullptr, *tilt = nullptr;
  QComboBox* heightModel = nullptr;
  // Only the "以10000为单位" box in comparePage writes this flag. makeGrid gives it to each delegate.
  std::shared_ptr<bool> tenThousand = std::make_shared<bool>(false);  // "以10000为单位"

  // Joins the lines with newlines into one message. An empty list says nothing at all.
  void say(const std::vector<std::string>& lines, bool failed = false) const {
    QStringList l;
    for (const std::string& s : lines) l << qs(s);
    if (l.isEmpty()) return;
    say(l.join(QLatin1Char('\n')), failed);
  }
  // A failure goes to the error hook when there is one, and otherwise to the info hook like any
  // other message. With neither hook set, the text is dropped.
  void say(const QString& text, bool failed = false) const {
    if (failed && hooks.error)
      hooks.error(text);
    else if (hooks.info)
      hooks.info(text);
  }
  // Counts as three-dimensional when no hook is set. threeD picks the Gauss grid, and a
  // two-dimensional run picks the independent one.
  bool threeD() const { return !hooks.threeD || hooks.threeD(); }
  // Null when there is no hook, or when the hook returns none. The save methods then do nothing.
  kvt::TgnssReport* report() const { return hooks.report ? hooks.report() : nullptr; }

  // Makes a grid on table `t` with 96-pixel columns and the shared cell delegate, which the grid
  // owns. When hooks.changed is set, any cell change, row insertion, row removal or reset of the
  // model calls it. Because `self` is the context, these connections end with the pages.
  TDBGrid* makeGrid(kvt::Table* t) {
    auto* g = new TDBGrid;
    g->setTable(t);
    g->horizontalHeader()->setDefaultSectionSize(96);
    g->setItemDelegate(new TcoordCellDelegate(tenThousand, g));
    if (hooks.changed) {
      auto tell = [f = hooks.changed] { f(); };
      QAbstractItemModel* m = g->model();
      QObject::connect(m, &QAbstractItemModel::dataChanged, self, tell);
      QObject::connect(m, &QAbstractItemModel::rowsInserted, self, tell);
      QObject::connect(m, &QAbstractItemModel::rowsRemoved, self, tell);
      QObject::connect(m, &QAbstractItemModel::modelReset, self, tell);
    }
    return g;
  }

  // The unit buttons' captions follow the geodetic table's unit; whether they can act is their
  // rows' (the window keeps it).
  void updateUnitButtons() {
    // Captions come from coords_, and enabled states from the command rows, so the window is asked
    // to refresh its controls.
    const kvt::TGPScoords& c = self->coords_;
    unitDmsDeg->setText(qs(c.dmsDegCaption()));
    unitDegRad->setText(qs(c.degRadCaption()));
    if (form) form->refreshControls();
  }

  // On success, shows the done text with the row count, for example "…共12个点。". The conversion's
  // own report lines follow, as an error when it failed.
  void conversion(const kvt::TcoordResult& r, const QString& done) {
    if (r.ok) say(done + QString::number(r.rows) + QStringLiteral("个点。"));
    say(r.report, !r.ok);
    fitColumns();
  }
  // The coordinate grids' columns wide enough for their values.
  void fitColumns() {
    // Searches every TDBGrid under the pages, but resizes only those showing one of the four
    // coordinate tables.
    for (TDBGrid* g : self->findChildren<TDBGrid*>())
      if (g->table() == &dm->ADO_XYZ || g->table() == &dm->ADO_BLH ||
          g->table() == &dm->mt_wgs84BLH || g->table() == &dm->ado_gxy)
        g->resizeColumnsToContents();
  }

  QWidget* geocentricPage();
  QWidget* gridPage(bool gauss);
  QWidget* comparePage();
  QWidget* transformPage();
  QWidget* anglePage();
  QWidget* heightPage();

  // ---- what the buttons do ----
  kvt::Table& grid(bool gauss) const { return gauss ? dm->ado_gxy : dm->ADO_cxy; }
  // The side-pair tables matching grid(): ADO_gDA for Gauss, ADO_cDA for independent.
  kvt::Table& gridSides(bool gauss) const { return gauss ? dm->ADO_gDA : dm->ADO_cDA; }
  void changeZone();
  void saveGeocentric();
  void queryPoint(bool gauss);
  // The side pairs' distances and azimuths, with their errors when `errors` and a run left them.
  void sideStats(bool gauss, bool errors);
  void reorderGrid(bool gauss);
  void copyListed(bool gauss);
  void renameListed(bool gauss);
  void copyGrid(bool gauss);
  void saveGrid(bool gauss);
  kvt::TcompareOptions compareOptions() const;
  void loadSurveyed();
  void copyAdjusted();
  void compareBySimilarity();
  void cleanCompare();
  void reorderCompare();
  void importPairs();
  void saveResurvey();
  void transform();
  void computeAngles();
  void compareHeights();
  void fitHeights();

  // The grid and its covariance for the statistics, when the last run left one.
  std::optional<kvt::TgridCov> gridCov(bool gauss) const {
    // The whole matrix of a small network, the blocks of the sparse solution of a large one.
    if (gauss) {
      // Empty when the last run left no cofactors. sideStats and computeAngles handle that case
      // themselves.
      if (!runs->gaussCofactors()) return {};
      return kvt::gaussGridCov(*dm, *runs);
    }
    if (!runs->independentCofactors()) return {};
    return kvt::independentGridCov(*dm, *runs);
  }
};

// ------------------------------------------------------------------------ geocentric page

QWidget* TGPScoordPages::Impl::geocentricPage() {
  // Builds the geocentric page: the four conversion buttons, the zone-change group, the unit
  // buttons with their scale labels, and the save button. Below them are the geocentric grid and,
  // side by side, the geodetic grids of the project ellipsoid and of WGS84.
  auto* w = new QWidget;
  auto* lay = new QVBoxLayout(w);
  auto* row = new QHBoxLayout;
  for (const char* id : {"gnss.coord.xyzToBlh", "gnss.coord.blhToXyz", "gnss.coord.blhToGauss",
                         "gnss.coord.gaussToBlh"})
    row->addWidget(kit.button(QString::fromUtf8(id)));
  auto* zone = new QGroupBox(QStringLiteral("同椭球投影换带:转换到新投影带"));
  auto* zl = new QHBoxLayout(zone);
  zoneL = new QLineEdit;
  zoneH = new QLineEdit;
  zoneL->setObjectName(QStringLiteral("zoneMeridian"));
  zoneH->setObjectName(QStringLiteral("zoneHeight"));
  zl->addWidget(label(QStringLiteral("中央经线(dms)")));
  zl->addWidget(zoneL);
  zl->addWidget(label(QStringLiteral("投影大地高(m)")));
  zl->addWidget(zoneH);
  zl->addWidget(kit.button(QStringLiteral("gnss.coord.changeZone")));
  row->addWidget(zone);
  row->addStretch(1);
  lay->addLayout(row);

  auto* units = new QHBoxLayout;
  unitDmsDeg = kit.button(QStringLiteral("gnss.coord.unitDmsDeg"));
  unitDegRad = kit.button(QStringLiteral("gnss.coord.unitDegRad"));
  units->addWidget(label(QStringLiteral("dd.mmss(度.分秒)")));
  units->addWidget(unitDmsDeg);
  units->addWidget(label(QStringLiteral("deg(度)")));
  units->addWidget(unitDegRad);
  units->addWidget(label(QStringLiteral("rad(弧度)")));
  units->addStretch(1);
  units->addWidget(kit.button(QStringLiteral("gnss.coord.saveGeocentric")));
  lay->addLayout(units);
  // This must run after unitDmsDeg and unitDegRad exist, because it sets their captions.
  updateUnitButtons();

  auto* split = new QSplitter(Qt::Vertical);
  split->addWidget(makeGrid(&dm->ADO_XYZ));
  auto* lower = new QSplitter(Qt::Horizontal);
  lower->addWidget(makeGrid(&dm->ADO_BLH));
  lower->addWidget(makeGrid(&dm->mt_wgs84BLH));
  split->addWidget(lower);
  lay->addWidget(split, 1);
  return w;
}

void TGPScoordPages::Impl::changeZone() {
  const kvt::TcoordResult r = self->coords_.changeZone(ss(zoneL->text()), ss(zoneH->text()));
  say(r.report, !r.ok);
  fitColumns();
}

// Stores the geocentric table in the project report, stamped with the current time. It does
// nothing, and shows no message, when there is no report.
void TGPScoordPages::Impl::saveGeocentric() {
  if (kvt::TgnssReport* r = report()) {
    r->saveGeocentric(*dm, ss(nowText()));
    say(QStringLiteral("地心坐标已保存到项目成果数据(XML)。"));
  }
}

// ------------------------------------------------------------------------------ grid pages

QWidget* TGPScoordPages::Impl::gridPage(bool gauss) {
  // k picks the page's slot in the per-page arrays, and `id` is the prefix of the row ids
  // commands() makes for this page.
  const int k = gauss ? 0 : 1;
  // The rows of the two grid pages differ in their middle part.
  const QString id =
      gauss ? QStringLiteral("gnss.coord.gauss.") : QStringLiteral("gnss.coord.grid.");
  auto* w = new QWidget;
  auto* outer = new QHBoxLayout(w);
  auto* split = new QSplitter(Qt::Horizontal);
  outer->addWidget(split);

  auto* left = new QWidget;
  auto* lay = new QVBoxLayout(left);
  auto* q = new QHBoxLayout;
  queryText[k] = new QLineEdit;
  queryText[k]->setObjectName(QStringLiteral("queryText"));
  q->addWidget(kit.button(id + QStringLiteral("query")));
  q->addWidget(queryText[k], 1);
  lay->addLayout(q);
  auto* vs = new QSplitter(Qt::Vertical);
  vs->addWidget(makeGrid(&grid(gauss)));

  auto* sides = new QWidget;
  auto* sl = new QVBoxLayout(sides);
  sl->setContentsMargins(0, 0, 0, 0);
  auto* sr = new QHBoxLayout;
  auto* distAzim = new QRadioButton(QStringLiteral("距离方位误差"));
  auto* rel = new QRadioButton(QStringLiteral("点位相对误差"));
  relEllipse[k] = rel;
  distAzim->setChecked(true);
  auto* group = new QButtonGroup(sides);
  group->addButton(distAzim);
  group->addButton(rel);
  // Only `rel` is connected, but it emits toggled both when it is checked and when it is
  // unchecked. So switching either way recomputes the sides, with their errors, in the new mode.
  connect(rel, &QRadioButton::toggled, self, [this, gauss] { sideStats(gauss, true); });
  sr->addWidget(distAzim);
  sr->addWidget(rel);
  sr->addWidget(kit.button(id + QStringLiteral("sides")));
  auto* showKnown = new QCheckBox(QStringLiteral("显示起算点"));
  showKnown->setChecked(true);
  kvt::Table* da = &gridSides(gauss);
  // The table lives in the data module, so the lambda can keep its address.
  connect(showKnown, &QCheckBox::toggled, self, [da](bool on) { kvt::showKnownSides(*da, on); });
  sr->addWidget(showKnown);
  sr->addStretch(1);
  sl->addLayout(sr);
  sl->addWidget(makeGrid(da), 1);
  vs->addWidget(sides);
  lay->addWidget(vs, 1);
  split->addWidget(left);

  auto* side = new QWidget;
  side->setMinimumWidth(170);
  auto* pl = new QVBoxLayout(side);
  pointBox[k] = new QPlainTextEdit;
  pointBox[k]->setObjectName(QStringLiteral("pointBox"));
  // For "替换", each line holds a new name and an old name separated by a comma, as renameListed
  // passes them on.
  pointBox[k]->setToolTip(QStringLiteral("每行一个点名；“替换”时每行：新点名,旧点名"));
  onlyListed[k] = new QCheckBox(QStringLiteral("仅下列点"));
  pl->addWidget(kit.button(id + QStringLiteral("reorder")));
  pl->addWidget(onlyListed[k]);
  pl->addWidget(pointBox[k], 1);
  // Gives ids such as "gnss.coord.gauss.copyListed", which must match the rows made in commands().
  for (const char* tail : {"copyListed", "rename", "copy", "save"})
    pl->addWidget(kit.button(id + QString::fromUtf8(tail)));
  split->addWidget(side);
  split->setStretchFactor(0, 4);
  split->setStretchFactor(1, 1);
  return w;
}

// A negative row means no point name contains the text. The grid then stays where it is, and the
// message quotes the trimmed text.
void TGPScoordPages::Impl::queryPoint(bool gauss) {
  kvt::Table& t = grid(gauss);
  const QLineEdit* text = queryText[gauss ? 0 : 1];
  const int r = kvt::queryPoint(t, ss(text->text()));
  if (r >= 0)
    t.moveTo(r);
  else
    say(QStringLiteral("没有找到点名含“") + text->text().trimmed() + QStringLiteral("”的点。"));
}

// Fills an empty side table with pairs from the vectors first: ADO_vct for Gauss and ado_vct2d for
// independent. With a covariance, the distances and azimuths are computed with or without errors
// as asked. Without one, an empty matrix, no points and a factor of 1.0 give only the distances
// and azimuths.
void TGPScoordPages::Impl::sideStats(bool gauss, bool errors) {
  kvt::Table& da = gridSides(gauss);
  if (da.storedRowCount() == 0) kvt::fillSidePairs(da, gauss ? dm->ADO_vct : dm->ado_vct2d);
  const std::optional<kvt::TgridCov> g = gridCov(gauss);
  const QRadioButton* rel = relEllipse[gauss ? 0 : 1];
  const kvt::TsideErrMode mode =
      rel->isChecked() ? kvt::TsideErrMode::relEllipse : kvt::TsideErrMode::distAzim;
  if (g) {
    kvt::sideStatistics(da, *g, mode, errors);
    return;
  }
  // Without a run only the distances and azimuths of the grid.
  const kvt::twoarray none;
  const std::vector<std::string> noPnts;
  kvt::sideStatistics(da, kvt::TgridCov{&grid(gauss), &none, &noPnts, 1.0}, mode, false);
  if (errors) say(QStringLiteral("还没有平差结果，只计算了距离和方位。"));
}

// Orders the grid by the point names listed in the box. With "仅下列点" ticked, only the listed points
// are kept. Problems are shown as errors only when the reordering was not done.
void TGPScoordPages::Impl::reorderGrid(bool gauss) {
  const int k = gauss ? 0 : 1;
  const kvt::TReorderResult r =
      kvt::reorderByKeys(grid(gauss), "pntName", boxLines(pointBox[k]), onlyListed[k]->isChecked());
  say(r.problems, !r.done);
}

// Copies only the points listed in the box, one name per line, to the clipboard.
void TGPScoordPages::Impl::copyListed(bool gauss) {
  QApplication::clipboard()->setText(
      qs(kvt::copyGridPoints(grid(gauss), boxLines(pointBox[gauss ? 0 : 1]))));
}

// Each box line "new,old" renames point `old` in the grid's pntName field, and the result's report
// is shown.
void TGPScoordPages::Impl::renameListed(bool gauss) {
  say(kvt::TGPSDM::renameByTable(grid(gauss), "pntName", boxLines(pointBox[gauss ? 0 : 1]))
          .report());
}

void TGPScoordPages::Impl::copyGrid(bool gauss) {
  QApplication::clipboard()->setText(qs(kvt::copyGridTable(grid(gauss))));
  say(QStringLiteral("坐标已复制到系统剪贴板！"));
}

// A Gauss save needs the geodetic B and L in d.mmss and refuses otherwise. An independent save has
// no such check. Both store the project grade and the current time.
void TGPScoordPages::Impl::saveGrid(bool gauss) {
  kvt::TgnssReport* r = report();
  if (!r) return;
  if (gauss && self->coords_.blhUnit() != kvt::TblhUnit::dms) {
    say(QStringLiteral("大地坐标表的B、L现在不是dd.mmss(度.分秒)，请先换回再保存。"), true);
    return;
  }
  if (gauss)
    r->saveGaussGrid(*dm, kvt::projectGrade(*dm), ss(nowText()));
  else
    r->saveIndependentGrid(*dm, kvt::projectGrade(*dm), ss(nowText()));
  say(QStringLiteral("坐标已保存到项目成果数据(XML)。"));
}

// ------------------------------------------------------------------------ re-survey page

QWidget* TGPScoordPages::Impl::comparePage() {
  // Builds the re-survey page. The left side holds the point comparison table, its options and a
  // hidden point-order panel. The right side holds the pair table with its buttons, method, K and
  // display options, and the save row. The "关联显示" box links the current rows of the two tables.
  kvt::Table* cmp = &dm->ADO_compare;
  kvt::Table* cda = &dm->ADO_compDA;
  auto* w = new QWidget;
  auto* outer = new QHBoxLayout(w);
  auto* split = new QSplitter(Qt::Horizontal);
  outer->addWidget(split);

  auto* left = new QWidget;
  auto* lay = new QVBoxLayout(left);
  fitFirst = new QCheckBox(QStringLiteral("先变换"));
  limit = new QLineEdit(QStringLiteral("15"));
  limit->setMaximumWidth(60);
  showOver = new QCheckBox(QStringLiteral("显示坐标分量“超限”(mm)"));
  showOver->setChecked(true);
  compareMethod = new QComboBox;
  compareMethod->addItems({QStringLiteral("弦长较差"), QStringLiteral("坐标增量弦长较差")});
  compareK = new QComboBox;
  compareK->setEditable(true);
  compareK->addItems({QStringLiteral("250000"), QStringLiteral("200000"), QStringLiteral("130000"),
                      QStringLiteral("100000"), QStringLiteral("80000"), QStringLiteral("50000")});
  compareK->setCurrentText(QStringLiteral("80000"));
  showOk = new QCheckBox(QStringLiteral("显示“合限”"));
  showOk->setChecked(true);
  capMillion = new QCheckBox(QStringLiteral("精度超过1/100万按1/100万显示"));
  capMillion->setChecked(true);

  auto* r1 = new QHBoxLayout;
  r1->addWidget(kit.button(QStringLiteral("gnss.coord.compare.loadSurveyed")));
  QPushButton* copy = kit.button(QStringLiteral("gnss.coord.compare.copyAdjusted"));
  copy->setWhatsThis(QStringLiteral("三维平差拷贝高斯坐标，二维平差拷贝独立坐标"));
  r1->addWidget(copy);
  r1->addWidget(fitFirst);
  r1->addWidget(kit.button(QStringLiteral("gnss.coord.compare.points")));
  r1->addWidget(limit);
  r1->addWidget(showOver);
  r1->addStretch(1);
  lay->addLayout(r1);

  auto* r2 = new QHBoxLayout;
  auto* split2 = new QCheckBox(QStringLiteral("较差分解到纵横向"));
  auto* typed = new QCheckBox(QStringLiteral("纵向方位："));
  auto* beta = new QLineEdit(QStringLiteral("0"));
  beta->setMaximumWidth(90);
  // The along and across components (T, N) stay hidden until "较差分解到纵横向" is ticked.
  auto showTN = [cmp](bool on) {
    for (const char* f : {"T", "N"}) cmp->setFieldVisible(cmp->fieldIndex(f), on);
  };
  showTN(false);
  // Ticking parses the azimuth as d.mmss. An angle that cannot be read gives an error and returns
  // before the columns are shown. Unticking only hides them.
  connect(split2, &QCheckBox::toggled, self, [this, cmp, typed, beta, showTN](bool on) {
    if (on) {
      double b = 0;
      try {
        b = kvt::txt2dms(ss(beta->text()));
      } catch (const std::exception&) {
        say(QStringLiteral("纵向方位不是有效的角度(d.mmss)。"), true);
        return;
      }
      say(qs(kvt::splitAlongAcross(*cmp, typed->isChecked(), b)));
    }
    showTN(on);
  });
  r2->addWidget(split2);
  r2->addWidget(typed);
  r2->addWidget(beta);
  for (const char* id :
       {"gnss.coord.compare.similarity", "gnss.coord.compare.chart", "gnss.coord.compare.clean"})
    r2->addWidget(kit.button(QString::fromUtf8(id)));
  auto* all = new QCheckBox(QStringLiteral("全选"));
  // Ticking "全选" marks every point as stable, and unticking unmarks them all.
  connect(all, &QCheckBox::toggled, self, [cmp](bool on) { kvt::markStable(*cmp, on); });
  r2->addWidget(all);
  auto* linked = new QCheckBox(QStringLiteral("关联显示"));
  r2->addWidget(linked);
  auto* byOrder = new QCheckBox(QStringLiteral("按点序"));
  r2->addWidget(byOrder);
  r2->addStretch(1);
  lay->addLayout(r2);

  auto* bodyWidget = new QWidget;
  auto* body = new QHBoxLayout(bodyWidget);
  body->setContentsMargins(0, 0, 0, 0);
  TDBGrid* cmpGrid = makeGrid(cmp);
  body->addWidget(cmpGrid, 1);
  auto* orderPanel = new QWidget;
  orderPanel->setMinimumWidth(150);
  auto* ol = new QVBoxLayout(orderPanel);
  compareOrder = new QPlainTextEdit;
  compareOnlyListed = new QCheckBox(QStringLiteral("仅下列点"));
  ol->addWidget(kit.button(QStringLiteral("gnss.coord.compare.reorder")));
  ol->addWidget(compareOnlyListed);
  ol->addWidget(compareOrder, 1);
  // The order panel stays hidden until "按点序" is ticked.
  orderPanel->setVisible(false);
  connect(byOrder, &QCheckBox::toggled, orderPanel, &QWidget::setVisible);
  body->addWidget(orderPanel);
  compareLeft = new QSplitter(Qt::Vertical);
  compareLeft->setChildrenCollapsible(false);
  compareLeft->addWidget(bodyWidget);
  compareLeft->setStretchFactor(0, 1);
  lay->addWidget(compareLeft, 1);
  // "先变换" shows the stable-point column.
  const int pf = cmp->fieldIndex("pf");
  cmp->setFieldVisible(pf, false);
  connect(fitFirst, &QCheckBox::toggled, self,
          [cmp, pf](bool on) { cmp->setFieldVisible(pf, on); });
  split->addWidget(left);

  auto* right = new QWidget;
  auto* rl = new QVBoxLayout(right);
  auto* r3 = new QHBoxLayout;
  for (const char* id : {"gnss.coord.compare.importPairs", "gnss.coord.compare.consecutivePairs",
                         "gnss.coord.compare.sides"})
    r3->addWidget(kit.button(QString::fromUtf8(id)));
  r3->addStretch(1);
  rl->addLayout(r3);
  auto* r4 = new QHBoxLayout;
  r4->addWidget(label(QStringLiteral("弦长比较方式")));
  r4->addWidget(compareMethod);
  r4->addWidget(label(QStringLiteral("K")));
  r4->addWidget(compareK);
  r4->addStretch(1);
  rl->addLayout(r4);
  auto* r5 = new QHBoxLayout;
  r5->addWidget(showOk);
  r5->addWidget(capMillion);
  auto* units = new QCheckBox(QStringLiteral("以10000为单位"));
  // Sets the flag the delegates read, then repaints only the two comparison grids. The tables
  // themselves are not touched.
  connect(units, &QCheckBox::toggled, self, [this, cmp, cda](bool on) {
    *tenThousand = on;
    // Only the display changes: the grids are drawn again.
    for (TDBGrid* g : self->findChildren<TDBGrid*>())
      if (g->table() == cmp || g->table() == cda) g->viewport()->update();
  });
  r5->addWidget(units);
  r5->addStretch(1);
  rl->addLayout(r5);
  TDBGrid* cdaGrid = makeGrid(cda);
  rl->addWidget(cdaGrid, 1);
  // "关联显示": the current row of either table moves the other to the matching row.
  auto busy = std::make_shared<bool>(false);
  auto follow = [busy, linked](kvt::Table* from, const char* fromField, kvt::Table* to,
                               const char* toField) {
    if (!linked->isChecked() || *busy || from->recNo() < 0) return;
    *busy = true;
    const std::string name = kvt::trim(from->text(fromField));
    kvt::LocateOptions o;
    o.caseInsensitive = true;
    if (!name.empty()) to->locate(toField, kvt::Value{name}, o);
    *busy = false;
  };
  // A point's "name" in the comparison table matches "this" in the pair table, and the other
  // direction uses the same mapping.
  connect(cmpGrid->tableModel(), &kvt::shell::TTableModel::currentRowChanged, self,
          [follow, cmp, cda] { follow(cmp, "name", cda, "this"); });
  connect(cdaGrid->tableModel(), &kvt::shell::TTableModel::currentRowChanged, self,
          [follow, cmp, cda] { follow(cda, "this", cmp, "name"); });
  auto* r6 = new QHBoxLayout;
  block = new QLineEdit(QStringLiteral("片区1"));
  mark = new QLineEdit(QStringLiteral("CPI"));
  order = new QLineEdit(QStringLiteral("1"));
  order->setToolTip(QStringLiteral("第几次复测"));
  r6->addWidget(label(QStringLiteral("片区")));
  r6->addWidget(block);
  r6->addWidget(label(QStringLiteral("标记")));
  r6->addWidget(mark);
  r6->addWidget(order);
  r6->addWidget(kit.button(QStringLiteral("gnss.coord.compare.save")));
  rl->addLayout(r6);
  split->addWidget(right);
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 2);
  return w;
}

// Reads the options from the boxes. A limit or K that is not a number falls back to 15 and 80000.
kvt::TcompareOptions TGPScoordPages::Impl::compareOptions() const {
  kvt::TcompareOptions o;
  o.fitFirst = fitFirst->isChecked();
  o.limitMm = boxNumber(limit, 15.0);
  o.showOver = showOver->isChecked();
  o.dsMethod = compareMethod->currentIndex();
  o.K = boxNumber(compareK->lineEdit(), 80000.0);
  o.showOk = showOk->isChecked();
  o.capMillion = capMillion->isChecked();
  return o;
}

// Reads name, xd and yd columns from the clipboard text into the comparison table and reports the
// points added and updated. Row problems and any error follow as errors.
void TGPScoordPages::Impl::loadSurveyed() {
  const kvt::TImportResult r = kvt::importFromClipboard(dm->ADO_compare, "name,xd,yd", true, "",
                                                        ss(QApplication::clipboard()->text()));
  say(QStringLiteral("载入原测坐标：新增") + QString::number(r.appended) +
      QStringLiteral("点，更新") + QString::number(r.updated) + QStringLiteral("点。"));
  say(r.problems, true);
  if (!r.error.empty()) say(qs(r.error), true);
}

// A three-dimensional run copies the Gauss grid, and a two-dimensional run copies the independent
// one.
void TGPScoordPages::Impl::copyAdjusted() {
  const int n = kvt::copyToCompare(dm->ADO_compare, grid(threeD()));
  say(QStringLiteral("已拷贝") + QString::number(n) + QStringLiteral("个点的平差坐标。"));
}

// `done` is false when fewer than two points are marked stable, because then no transformation
// parameters can be found.
void TGPScoordPages::Impl::compareBySimilarity() {
  bool done = false;
  const std::vector<std::string> lines = kvt::compareBySimilarity(dm->ADO_compare, done);
  if (!done)
    say(QStringLiteral("标记为拟稳点的点少于2个，不能求变换参数。"), true);
  else
    say(lines);
}

// Removes the points that have no coordinate values and reports how many went.
void TGPScoordPages::Impl::cleanCompare() {
  say(QStringLiteral("删除了") + QString::number(kvt::cleanCompare(dm->ADO_compare)) +
      QStringLiteral("个没有坐标值的点。"));
}

void TGPScoordPages::Impl::reorderCompare() {
  const kvt::TReorderResult r = kvt::reorderByKeys(dm->ADO_compare, "name", boxLines(compareOrder),
                                                   compareOnlyListed->isChecked());
  say(r.problems, !r.done);
}

// Imports "this,that" point pairs from the clipboard and compares their sides at once. For that
// comparison, the method, the cap, the "合限" display and K are fixed to 0, on, off and 80000,
// whatever the boxes show. The limit, "先变换" and "超限" still come from the boxes.
void TGPScoordPages::Impl::importPairs() {
  const kvt::TImportResult r = kvt::importFromClipboard(dm->ADO_compDA, "this,that", false, "",
                                                        ss(QApplication::clipboard()->text()));
  say(r.problems, true);
  if (!r.error.empty()) say(qs(r.error), true);
  kvt::TcompareOptions o = compareOptions();
  o.dsMethod = 0;
  o.capMillion = true;
  o.showOk = false;
  o.K = 80000;
  kvt::compareSides(dm->ADO_compDA, dm->ADO_compare, o);
}

// Saves the comparison table with its block, mark, number, limit, K and method, and whether the
// Gauss grid was compared. The projection is read first, so the central meridian and projection
// height are current. The ellipsoid and independent-grid names come from their parameter rows in
// ADO_knwnpnt and stay unset when those rows are missing.
void TGPScoordPages::Impl::saveResurvey() {
  kvt::TgnssReport* r = report();
  if (!r) return;
  kvt::TresurveySave s;
  s.block = ss(block->text().trimmed());
  s.mark = ss(mark->text().trimmed());
  s.order = ss(order->text().trimmed());
  const kvt::TcompareOptions o = compareOptions();
  s.limitMm = o.limitMm;
  s.K = o.K;
  s.dsMethod = o.dsMethod;
  s.gauss = threeD();
  dm->readProjection(true);
  const int e = dm->paramRow(kvt::kParamEllipse);
  if (e >= 0)
    s.ellipsoidName =
        kvt::trim(valueToText(dm->ADO_knwnpnt.storedValue(e, dm->ADO_knwnpnt.fieldIndex("pName"))));
  s.centralMeridianDms = kvt::rad2dms(dm->centerLongitude);
  s.projectionHeight = dm->gridHeight0;
  const int g = dm->paramRow(kvt::kParamGrid);
  if (g >= 0)
    s.independentName =
        kvt::trim(valueToText(dm->ADO_knwnpnt.storedValue(g, dm->ADO_knwnpnt.fieldIndex("pName"))));
  r->saveResurvey(dm->ADO_compare, s);
  say(QStringLiteral("复测比较结果已保存到项目成果数据(XML)。"));
}

// ------------------------------------------------------------------- transformation page

QWidget* TGPScoordPages::Impl::transformPage() {
  auto* w = new QWidget;
  auto* lay = new QVBoxLayout(w);
  auto* top = new QHBoxLayout;
  auto* pg = new QGroupBox(QStringLiteral("转换参数"));
  auto* pgl = new QHBoxLayout(pg);
  seven = new QRadioButton(QStringLiteral("&7参数"));
  auto* four = new QRadioButton(QStringLiteral("&4参数"));
  seven->setChecked(true);
  pgl->addWidget(seven);
  pgl->addWidget(four);
  auto* mg = new QGroupBox(QStringLiteral("转换模型"));
  auto* mgl = new QHBoxLayout(mg);
  bursa = new QRadioButton(QStringLiteral("布尔莎(&Bursa)"));
  auto* molo = new QRadioButton(QStringLiteral("莫洛金斯基(&Molodensky)"));
  bursa->setChecked(true);
  mgl->addWidget(bursa);
  mgl->addWidget(molo);
  givenParams = new QCheckBox(QStringLiteral("使用下列参数转换坐标"));
  top->addWidget(pg);
  top->addWidget(mg);
  top->addWidget(givenParams);
  lay->addLayout(top);
  auto* pl = new QGridLayout;
  // Parameter i gets its label in row i / 5 × 2 and its box in the row below, in column i % 5. For
  // example, "Xr" (i = 7) has its label at row 2, column 2 and its box at row 3, column 2.
  const char* names[10] = {"dk", "εX", "εY", "εZ", "△X", "△Y", "△Z", "Xr", "Yr", "Zr"};
  for (int i = 0; i < 10; ++i) {
    params[i] = new QLineEdit;
    pl->addWidget(label(QString::fromUtf8(names[i])), i / 5 * 2, i % 5);
    pl->addWidget(params[i], i / 5 * 2 + 1, i % 5);
  }
  lay->addLayout(pl);
  auto* rr = new QHBoxLayout;
  rr->addWidget(kit.button(QStringLiteral("gnss.coord.transform")));
  rr->addStretch(1);
  lay->addLayout(rr);
  lay->addWidget(makeGrid(&dm->ADO_coordTranverse), 1);
  return w;
}

// Reads the kind (seven or four parameters), the model ('B' for Bursa, 'M' for Molodensky) and the
// boxes, where empty or bad text counts as 0. When the parameters are fitted rather than given,
// the fitted values are written back into the boxes after a success.
void TGPScoordPages::Impl::transform() {
  kvt::TtransOptions o;
  o.seven = seven->isChecked();
  o.model = bursa->isChecked() ? 'B' : 'M';
  o.useGiven = givenParams->isChecked();
  for (int i = 0; i < 10; ++i) o.params[i] = boxNumber(params[i], 0.0);
  std::vector<std::string> lines;
  const bool ok = kvt::coordTransform(dm->ADO_coordTranverse, o, lines);
  say(lines, !ok);
  if (ok && !o.useGiven)
    for (int i = 0; i < 10; ++i) params[i]->setText(qs(kvt::fmtNum(30, 9, o.params[i])));
}

// ------------------------------------------------------------------ angles and heights

QWidget* TGPScoordPages::Impl::anglePage() {
  auto* w = new QWidget;
  auto* lay = new QVBoxLayout(w);
  auto* row = new QHBoxLayout;
  row->addWidget(kit.button(QStringLiteral("gnss.coord.angles")));
  row->addStretch(1);
  lay->addLayout(row);
  lay->addWidget(makeGrid(&dm->ADO_angle), 1);
  return w;
}

// Angle precisions need the covariance of the grid of the last run's kind. Without it nothing is
// computed, and an error is shown.
void TGPScoordPages::Impl::computeAngles() {
  const std::optional<kvt::TgridCov> g = gridCov(threeD());
  if (!g) {
    say(QStringLiteral("还没有平差结果，不能计算角度及其精度。"), true);
    return;
  }
  kvt::angleStatistics(dm->ADO_angle, *g);
}

QWidget* TGPScoordPages::Impl::heightPage() {
  auto* w = new QWidget;
  auto* lay = new QVBoxLayout(w);
  auto* row = new QHBoxLayout;
  freeShift = new QCheckBox(QStringLiteral("自由变换"));
  tilt = new QCheckBox(QStringLiteral("增强"));
  row->addWidget(freeShift);
  row->addWidget(tilt);
  row->addWidget(kit.button(QStringLiteral("gnss.coord.heights.compare")));
  row->addWidget(label(QStringLiteral("拟合模型")));
  heightModel = new QComboBox;
  // The model names are added in enum order 0 to 2. fitHeights turns the current index back into a
  // THeightModel, so the two orders must agree.
  for (int m = 0; m < 3; ++m)
    heightModel->addItem(
        QString::fromUtf8(kvt::heightModelName(static_cast<kvt::THeightModel>(m))));
  row->addWidget(heightModel);
  row->addWidget(kit.button(QStringLiteral("gnss.coord.heights.fit")));
  row->addStretch(1);
  lay->addLayout(row);
  lay->addWidget(makeGrid(&dm->ADO_GPSH), 1);
  return w;
}

// Compares the GNSS heights in ADO_GPSH using the "自由变换" and "增强" choices. The messages are shown
// as errors when the comparison fails.
void TGPScoordPages::Impl::compareHeights() {
  std::vector<std::string> lines;
  const bool ok =
      kvt::heightCompare(dm->ADO_GPSH, {freeShift->isChecked(), tilt->isChecked()}, lines);
  say(lines, !ok);
}

void TGPScoordPages::Impl::fitHeights() {
  std::vector<std::string> lines;
  const bool ok = kvt::heightFit(
      dm->ADO_GPSH, static_cast<kvt::THeightModel>(heightModel->currentIndex()), lines);
  say(lines, !ok);
}

// ------------------------------------------------------------------------------ the page

TGPScoordPages::TGPScoordPages(kvt::shell::TVeyerForm& form, kvt::TGPSDM& dm, kvt::TGPSRuns& runs,
                               TgpsPageHooks hooks, QWidget* parent)
    : QWidget(parent), d_(std::make_unique<Impl>()), coords_(dm) {
  // Impl is filled before any page is built, because the builders use self, the kit, the tables
  // and the hooks.
  d_->self = this;
  d_->form = &form;
  d_->kit = kvt::shell::TWidgetKit(&form);
  d_->dm = &dm;
  d_->runs = &runs;
  d_->hooks = std::move(hooks);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  // The tab order fixes the indices 0 to 6 that callers of tabs() see.
  tabs_ = new QTabWidget(this);
  tabs_->addTab(d_->geocentricPage(), QStringLiteral("&D地心坐标"));
  tabs_->addTab(d_->gridPage(true), QStringLiteral("&G高斯坐标"));
  tabs_->addTab(d_->gridPage(false), QStringLiteral("&A独立坐标"));
  tabs_->addTab(d_->comparePage(), QStringLiteral("&F复测比较"));
  tabs_->addTab(d_->transformPage(), QStringLiteral("空间直角坐标转换"));
  tabs_->addTab(d_->anglePage(), QStringLiteral("角度"));
  tabs_->addTab(d_->heightPage(), QStringLiteral("高程"));
  lay->addWidget(tabs_);
}

TGPScoordPages::~TGPScoordPages() = default;

// Each row's handler does nothing while `pages` returns null. Its enabledWhen is false then too,
// and is also false while the row's own `when` test fails.
kvt::shell::TCommandTable TGPScoordPages::commands(std::function<TGPScoordPages*()> pages) {
  kvt::shell::TCommandTable t;
  // A row acting on the pages once they are there; `when` (with the pages): whether it can act.
  auto add = [&t, pages](const QString& id, const char* caption, const char* hint,
                         std::function<void(Impl&)> act,
                         std::function<bool(const TGPScoordPages&)> when = {}) {
    kvt::shell::TCommand c{.id = id,
                           .caption = QString::fromUtf8(caption),
                           .hint = QString::fromUtf8(hint),
                           .handler = [pages, act] {
                             if (TGPScoordPages* p = pages()) act(*p->d_);
                           }};
    c.enabledWhen = [pages, when] {
      const TGPScoordPages* p = pages();
      return p && (!when || when(*p));
    };
    t.add(std::move(c));
  };
  // Tests only whether a report hook is set, not whether it currently returns a report.
  auto hasReport = [](const TGPScoordPages& p) { return static_cast<bool>(p.d_->hooks.report); };
  // Turns a TGPScoords conversion member into a row action that runs it on the pages' coords_ and
  // reports the result with the done text.
  auto conversion = [](kvt::TcoordResult (kvt::TGPScoords::*convert)(), const char* done) {
    return [convert, done](Impl& d) {
      d.conversion((d.self->coords_.*convert)(), QString::fromUtf8(done));
    };
  };
  const QString c = QStringLiteral("gnss.coord.");
  // geocentric page
  add(c + "xyzToBlh", "→", "地心坐标转换为大地坐标(工程椭球和WGS84椭球)",
      conversion(&kvt::TGPScoords::xyzToBlh, "地心坐标已转换为大地坐标，共"));
  add(c + "blhToXyz", "←", "大地坐标转换为地心坐标",
      conversion(&kvt::TGPScoords::blhToXyz, "大地坐标已转换为地心坐标，共"));
  add(c + "blhToGauss", "┗>", "大地坐标投影为高斯平面坐标",
      conversion(&kvt::TGPScoords::blhToGauss, "大地坐标已投影为高斯坐标，共"));
  add(c + "gaussToBlh", "<┛", "高斯平面坐标反算为大地坐标",
      conversion(&kvt::TGPScoords::gaussToBlh, "高斯坐标已反算为大地坐标，共"));
  add(c + "changeZone", "换带", "", [](Impl& d) { d.changeZone(); });
  // The unit rows act only while coords_ allows the toggle. After a toggle, the captions and
  // enabled states are refreshed.
  add(
      c + "unitDmsDeg", "→", "",
      [](Impl& d) {
        d.self->coords_.toggleDmsDeg();
        d.updateUnitButtons();
      },
      [](const TGPScoordPages& p) { return p.coords_.dmsDegEnabled(); });
  add(
      c + "unitDegRad", "→", "",
      [](Impl& d) {
        d.self->coords_.toggleDegRad();
        d.updateUnitButtons();
      },
      [](const TGPScoordPages& p) { return p.coords_.degRadEnabled(); });
  add(
      c + "saveGeocentric", "保存", "保存地心坐标到项目成果数据(XML)",
      [](Impl& d) { d.saveGeocentric(); }, hasReport);
  // the Gauss and the independent grid page
  for (const bool gauss : {true, false}) {
    // The same seven rows are made twice, once with the "gauss." prefix and once with the "grid."
    // prefix, to match the ids gridPage gives its buttons.
    const QString g = c + (gauss ? QStringLiteral("gauss.") : QStringLiteral("grid."));
    add(g + "query", "查询点", "", [gauss](Impl& d) { d.queryPoint(gauss); });
    add(g + "sides", "→", "计算距离方位", [gauss](Impl& d) { d.sideStats(gauss, false); });
    add(g + "reorder", "按下列点序", "", [gauss](Impl& d) { d.reorderGrid(gauss); });
    add(g + "copyListed", "拷贝坐标", "拷贝下列点的点名和坐标到剪贴板",
        [gauss](Impl& d) { d.copyListed(gauss); });
    add(g + "rename", "替换", "按下列“新点名,旧点名”替换点名",
        [gauss](Impl& d) { d.renameListed(gauss); });
    add(g + "copy", "复制坐标", "复制点名和坐标(pntname,x,y)到剪贴板",
        [gauss](Impl& d) { d.copyGrid(gauss); });
    add(
        g + "save", "保存", "", [gauss](Impl& d) { d.saveGrid(gauss); }, hasReport);
  }
  // re-survey page
  const QString r = c + QStringLiteral("compare.");
  add(r + "loadSurveyed", "载入原测坐标", "", [](Impl& d) { d.loadSurveyed(); });
  add(r + "copyAdjusted", "&Y拷贝坐标", "拷贝平差后的坐标", [](Impl& d) { d.copyAdjusted(); });
  add(r + "points", "&P比较", "",
      [](Impl& d) { d.say(kvt::compareCoordinates(d.dm->ADO_compare, d.compareOptions())); });
  add(r + "similarity", "比较", "可含大旋转角的平差计算参数比较",
      [](Impl& d) { d.compareBySimilarity(); });
  // Enabled only while an openChart hook is set, because the action calls the hook directly.
  add(
      r + "chart", "图", "比较图(以原X或原Y为横坐标轴)",
      [](Impl& d) { d.hooks.openChart(kvt::compareChart(d.dm->ADO_compare)); },
      [](const TGPScoordPages& p) { return static_cast<bool>(p.d_->hooks.openChart); });
  add(r + "clean", "清理点", "删除没有坐标值的点", [](Impl& d) { d.cleanCompare(); });
  add(r + "reorder", "左侧表格按下列点序", "", [](Impl& d) { d.reorderCompare(); });
  add(r + "importPairs", "导入点对", "", [](Impl& d) { d.importPairs(); });
  // Fills the pair table with consecutive pairs from the comparison table, then compares them with
  // the options from the boxes, unlike importPairs.
  add(r + "consecutivePairs", "连续点对", "", [](Impl& d) {
    kvt::consecutivePairs(d.dm->ADO_compDA, d.dm->ADO_compare);
    kvt::compareSides(d.dm->ADO_compDA, d.dm->ADO_compare, d.compareOptions());
  });
  add(r + "sides", "&R比较", "",
      [](Impl& d) { kvt::compareSides(d.dm->ADO_compDA, d.dm->ADO_compare, d.compareOptions()); });
  add(
      r + "save", "保存", "", [](Impl& d) { d.saveResurvey(); }, hasReport);
  // transformation, angles, heights
  add(c + "transform", "转换", "", [](Impl& d) { d.transform(); });
  add(c + "angles", "计算", "按平差后的坐标计算角度及其精度", [](Impl& d) { d.computeAngles(); });
  add(c + "heights.compare", "复测比较", "", [](Impl& d) { d.compareHeights(); });
  add(c + "heights.fit", "拟合", "", [](Impl& d) { d.fitHeights(); });
  return t;
}

QString TGPScoordPages::zoneMeridianText() const { return d_->zoneL->text(); }
QString TGPScoordPages::zoneHeightText() const { return d_->zoneH->text(); }
void TGPScoordPages::setZoneTexts(const QString& meridian, const QString& height) {
  d_->zoneL->setText(meridian);
  d_->zoneH->setText(height);
}
int TGPScoordPages::compareMethod() const { return d_->compareMethod->currentIndex(); }
// Indices outside the box's items are ignored, and the current choice stays.
void TGPScoordPages::setCompareMethod(int item) {
  if (item >= 0 && item < d_->compareMethod->count()) d_->compareMethod->setCurrentIndex(item);
}
int TGPScoordPages::heightModel() const { return d_->heightModel->currentIndex(); }
void TGPScoordPages::setHeightModel(int item) {
  if (item >= 0 && item < d_->heightModel->count()) d_->heightModel->setCurrentIndex(item);
}

// Does nothing before comparePage has made the splitter. Each added part gets stretch 1, the same
// as the comparison grid.
void TGPScoordPages::addToComparePage(QWidget* part) {
  if (!d_->compareLeft) return;
  // A part below the comparison grid holds its own controls above its grid: with equal
  // stretch both grids start with about as many rows.
  d_->compareLeft->addWidget(part);
  d_->compareLeft->setStretchFactor(d_->compareLeft->count() - 1, 1);
}

// A newly loaded project has its geodetic table in d.mmss again, so the unit and the buttons are
// reset.
void TGPScoordPages::projectLoaded() {
  coords_.resetBlhUnit();
  d_->updateUnitButtons();
}

void TGPScoordPages::runFinished() {
  // A run writes the geodetic table in d.mmss.
  coords_.resetBlhUnit();
  d_->updateUnitButtons();
  // When lastRun is 2, the independent page's error-mode choice is read. Otherwise the Gauss
  // page's choice is used, and the mode falls back to distances and azimuths when that page's
  // button is missing.
  const int page = d_->runs->lastRun == 2 ? 1 : 0;
  const kvt::TsideErrMode mode = d_->relEllipse[page] && d_->relEllipse[page]->isChecked()
                                     ? kvt::TsideErrMode::relEllipse
                                     : kvt::TsideErrMode::distAzim;
  kvt::statisticsAfterRun(*d_->dm, *d_->runs, mode);
  d_->fitColumns();
}

}  // namespace kvt::gnss
