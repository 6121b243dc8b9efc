// The plane network window: its pages put together, the grids, the editor's keys, the drops
// from the closure list, the files of a project. The pages are built in plane_*_page(s).cpp,
// the command rows in plane_commands.cpp, the settings panel in plane_settings_panel.cpp.
#include "plane/ui/plane_form.h"

#include <QCheckBox>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>
#include <algorithm>

#include "foundations/fields.h"
#include "foundations/text_file.h"
#include "foundations/utf8.h"
#include "graphics/cad_sink.h"
#include "plane/ui/plane_form_parts.h"
#include "shell/module_kinds.h"
#include "shell/ui/module_host.h"
#include "shell/ui/settings.h"
#include "shell/ui/table_grid.h"
#include "storage/rounding.h"

namespace kvt::plane {

using namespace parts;
using kvt::shell::TDBGrid;

// Built once on the first call as a function-local static and shared by every caller; callers join
// the lines with '\n' to fill the editor.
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

// A plane window is opened only when the stored setting reads exactly "1" and the host has the
// plane module registered. It returns null in every other case, including when the opened item is
// not a Tpmainform.
Tpmainform* openPlaneExampleAtStart(kvt::shell::TModuleHost& main) {
  const QString flag =
      main.settings()
          .value(QString::fromUtf8(kPlaneSettingsGroup), QStringLiteral("OpenWithExample"))
          .toString()
          .trimmed();
  // The value is trimmed but otherwise compared literally: " 1 " counts as on, while "true", "yes"
  // or an empty value count as off.
  if (flag != QStringLiteral("1") || !main.hasModule(kvt::shell::kindPlane)) return nullptr;
  // The empty name asks the host for a new, unnamed window. qobject_cast yields null when the
  // returned object is some other form.
  auto* f = qobject_cast<Tpmainform*>(main.openItems(kvt::shell::kindPlane, QString()));
  if (!f) return nullptr;
  // The window itself fills its editor from the same setting; an editor left empty (a stored
  // value the window reads otherwise) still shows the example the start-up promised.
  if (f->netEdit()->toPlainText().trimmed().isEmpty())
    f->netEdit()->setPlainText(planeExampleNet().join(QLatin1Char('\n')));
  return f;
}

// Order matters: buildSettings() must run before the ellipsoid boxes are measured, and
// loadSettings() must run before openExample_ is read at the end. Otherwise the example check
// would see the check box's default state rather than the stored one.
Tpmainform::Tpmainform(kvt::shell::TModuleHost* main, QWidget* parent)
    : TnetAdjustForm(main, parent), dm_(std::make_unique<TPDM>()) {
  setWindowTitle(QString::fromUtf8(kPlaneCaption));
  QString program;
  if (host()) program = qs(host()->options().cadProgram).trimmed();
  // A missing host or an empty or blank CAD program option falls back to kDefaultCadProgram.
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
  // The minimum width of the contents, plus the vertical scroll bar, plus the frame on both sides,
  // plus 2. Because horizontal scrolling is off, anything narrower would clip the boxes.
  const int panelWidth = inner->minimumSizeHint().width() +
                         settings->verticalScrollBar()->sizeHint().width() +
                         2 * settings->frameWidth() + 2;
  // With panelWidth 300 the panel ranges from 300 to 330. With 200 it ranges from 250 to 330. With
  // 360 both limits become 360, so the panel has a fixed width.
  settings->setMinimumWidth(std::max(250, panelWidth));
  settings->setMaximumWidth(std::max(330, panelWidth));
  // The tab order fixes the page indices: openPrjFile() selects index 7, which is the "坐标&P" page.
  // Inserting or moving a tab ahead of it changes which page that call shows.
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
  // Only the pages take extra width when the window grows; the settings panel keeps its size.
  split->setStretchFactor(0, 0);
  split->setStretchFactor(1, 1);
  // The panel no wider than it may grow: a larger first share left a blank strip beside it.
  split->setSizes({settings->maximumWidth(), QWIDGETSIZE_MAX / 2});
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(2, 2, 2, 2);
  lay->addWidget(split);
  guardNumberBoxes();
  loadSettings();
  updateRunButtons();
  // Without "启动时打开例子网数据" the editor starts empty.
  if (openExample_->isChecked()) netEdit_->setPlainText(planeExampleNet().join(QLatin1Char('\n')));
}

// Defined here rather than in the header so that the unique_ptr members are destroyed where TPDM
// and TCadSink are complete types. The header only forward-declares TCadSink.
Tpmainform::~Tpmainform() = default;

int Tpmainform::moduleKind() const { return kvt::shell::kindPlane; }

// Replaces the sink made in the constructor; the previous sink is destroyed at this point.
void Tpmainform::setCadSink(std::unique_ptr<kvt::TCadSink> sink) { sink_ = std::move(sink); }

TDBGrid* Tpmainform::makeGrid(kvt::Table* t) {
  auto* g = new TDBGrid;
  g->setTable(t);
  g->setItemDelegate(new TplaneCellDelegate(g));
  g->horizontalHeader()->setDefaultSectionSize(86);
  // A click on a column title sorts by that column.
  g->horizontalHeader()->setSectionsClickable(true);
  // The lambda captures only the grid, so it reads the grid's current table on each click. A grid
  // with no table, or a column with no field, is ignored.
  connect(g->horizontalHeader(), &QHeaderView::sectionClicked, this, [g](int col) {
    kvt::Table* table = g->table();
    if (!table) return;
    const int f = g->tableModel()->fieldOfColumn(col);
    if (f < 0) return;
    const std::string name = table->field(f).name;
    const std::string asc = name + " ASC";
    // Toggles only when the sort is exactly "NAME ASC", which gives "NAME DESC". Any other state,
    // such as another column or an existing DESC, yields "NAME ASC".
    table->setSort(table->sort() == asc ? name + " DESC" : asc);
  });
  fitColumnsToContents(g);
  // Edits, inserted rows and removed rows all mark the project unsaved through changed(), which
  // ignores them while loading_ is set.
  connect(g->model(), &QAbstractItemModel::dataChanged, this, [this] { changed(); });
  connect(g->model(), &QAbstractItemModel::rowsInserted, this, [this] { changed(); });
  connect(g->model(), &QAbstractItemModel::rowsRemoved, this, [this] { changed(); });
  return g;
}

// One trailing empty line is dropped, so "a\nb\n" gives {"a","b"} rather than three records, and
// an empty editor gives an empty vector instead of {""}.
std::vector<std::string> Tpmainform::editorLines() const {
  QStringList l = netEdit_->toPlainText().split(QLatin1Char('\n'));
  if (!l.isEmpty() && l.last().isEmpty()) l.removeLast();
  return toStd(l);
}

void Tpmainform::setEditorLines(const std::vector<std::string>& lines) {
  netEdit_->setPlainText(toQ(lines).join(QLatin1Char('\n')));
}

// lastReport_ is replaced even by an empty list. The pane is only written when there is a host and
// at least one line; failures are shown in red and flagged to the host.
void Tpmainform::report(const QStringList& lines, bool failed) {
  lastReport_ = lines;
  if (host() && !lines.isEmpty())
    host()->showinfo(lines, failed ? QColor(Qt::red) : QColor(Qt::black), failed);
}

void Tpmainform::report(const std::vector<std::string>& lines, bool failed) {
  report(toQ(lines), failed);
}

// During programmatic fills (loading_) the saved state is left as it was, so opening a file does
// not immediately count as a change.
void Tpmainform::changed() {
  if (loading_) return;
  contentSaved = false;
}

// With no saved name the window title is used. Otherwise the file name without its last suffix or
// folder is used: "/data/net.v2.pxy" gives "net.v2".
QString Tpmainform::projectName() const {
  return savingName.isEmpty() ? windowTitle() : QFileInfo(savingName).completeBaseName();
}

// The buttons of the operations on a run's arrays follow their rows (commands()).
void Tpmainform::updateRunButtons() { commandsChanged(); }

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
    // DragEnter and DragMove have to be accepted as well; otherwise the pane never receives the
    // Drop.
    d->setDropAction(Qt::CopyAction);
    d->accept();
    if (e->type() == QEvent::Drop) {
      // Each dropped text line becomes one report line, shown as a normal (not failed) report.
      const QStringList rows = m->text().split(QLatin1Char('\n'));
      report(rows);
    }
    return true;
  }
  // A double-click in the loop box is "添加".
  if (loopNames_ && o == loopNames_->viewport() && e->type() == QEvent::MouseButtonDblClick) {
    runOwnCommand(QStringLiteral("plane.addLoop"));
    return true;
  }
  if (o == netEdit_ && e->type() == QEvent::KeyPress) {
    const auto* k = static_cast<QKeyEvent*>(e);
    // The label shows the cursor's 1-based block number as it was before this key is processed.
    lineLabel_->setText(QStringLiteral("行：行%1").arg(netEdit_->textCursor().blockNumber() + 1));
    if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && autoInput_->isChecked()) {
      QTextCursor c = netEdit_->textCursor();
      const std::string line = ss(c.block().text());
      // "导1,L,112.392427" followed by Enter gives a new line starting "导1,S,". "导1,S,316.1830" or
      // a lone "K2" (fewer than two fields) gets only the newline. Fields are split on commas and
      // compared after trimming and ASCII upper-casing.
      const TStrings f = splitStr(line, ",");
      c.insertText(QStringLiteral("\n"));
      // A direction line is followed by the distance line of the same target.
      if (f.size() >= 2 && upperAscii(trim(f[1])) != "S" && !trim(f[0]).empty())
        c.insertText(qs(trim(f[0]) + ",S,"));
      netEdit_->setTextCursor(c);
      // Consuming the event stops the editor from inserting a second newline of its own.
      return true;
    }
  }
  return TnetAdjustForm::eventFilter(o, e);
}

// The decimals come from the spec registered for the table's name; the table's contents are not
// consulted.
std::function<std::optional<int>(const std::string&)> Tpmainform::columnDecimals(
    const kvt::Table& table) const {
  return kvt::office::decimalsOfSpec(planeShownDecimals(table.name()));
}

// Rounding acts on whichever grid the host reports as current, which may belong to any page.
// Tables with no rounding spec are left untouched.
void Tpmainform::cutDataDec() {
  if (!host() || !host()->currentGrid()) return;
  kvt::Table* t = host()->currentGrid()->table();
  if (!t) return;
  const std::string spec = planeRoundingSpec(t->name());
  if (!spec.empty()) applyRounding(*t, spec);
}

// A new window gets the caption plus the host's count of module forms and starts out saved. ".IN2"
// files fill the editor only, while any other extension goes through openPrjFile(), whose result
// is ignored here.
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
      // loading_ is cleared on both paths, so a failed read does not leave later edits unrecorded.
      loading_ = true;
      setEditorLines(readTextLines(ss(fileName)));
      loading_ = false;
      putSavingStatus(fileName, QString::fromUtf8(kPlaneSavingPrefix), false);
      // savingName stays empty, so projectName() keeps using the window title.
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

// If the project cannot be opened, only an ".XY" file that reads as network text gets a second
// chance. Any other failure, or an unreadable ".XY", is reported in red with the project error and
// returns false.
bool Tpmainform::openPrjFile(const QString& fileName) {
  // An ".XY" file that is a network text (not a project container) goes into the editor.
  try {
    dm_->openProject(ss(fileName));
  } catch (const std::exception& e) {
    if (kvt::shell::upperExtension(ss(fileName)) == "XY") {
      if (const auto lines = readableNetTextFile(ss(fileName))) {
        openTxtFile(toQ(*lines));
        putSavingStatus(fileName, QString::fromUtf8(kPlaneSavingPrefix), false);
        savingName.clear();
        return true;
      }
    }
    report(QStringList{QString::fromUtf8(kPlaneOpenFailed) + qs(e.what())}, true);
    return false;
  }
  loading_ = true;
  // On success the editor is refilled from the project's net text, the old report is cleared, and
  // the "坐标&P" page is shown with the status marked saved.
  setEditorLines(dm_->netText);
  loading_ = false;
  reportBox_->clear();
  showSplitColumns(splitOn_);  // the opened table shows every column
  updateRunButtons();
  for (TDBGrid* g : {pointGrid_}) g->resizeColumnsToContents();
  pages_->setCurrentIndex(7);
  putSavingStatus(fileName, QString::fromUtf8(kPlaneSavingPrefix), true);
  return true;
}

void Tpmainform::saveContent(const QString& fileName) {
  // Controls are copied into the options first, so the saved project holds what the panel
  // currently shows.
  optionsFromControls();
  if (sameFileName_->isChecked()) {
    netName_->setText(QFileInfo(fileName).completeBaseName());
    dm_->netName = ss(netName_->text());
  }
  try {
    // Both the status and the message use the path that saveProject returns, not the name that was
    // passed in.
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
  // An empty answer from the dialog, such as a cancel, saves nothing; the same happens when there
  // is no host.
  if (!f.isEmpty()) saveContent(f);
}

}  // namespace kvt::plane
