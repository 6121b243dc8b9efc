// The plane window's pages "闭合差" (the loop and traverse closures) and "平差" (the
// adjustment, the robust estimation and the report box).
#include <QPushButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "foundations/fields.h"
#include "foundations/numtext.h"
#include "office/table_office.h"
#include "plane/closure.h"
#include "plane/station_text.h"
#include "plane/ui/plane_form.h"
#include "plane/ui/plane_form_parts.h"
#include "plane/work_net.h"
#include "shell/ui/module_host.h"
#include "shell/ui/table_grid.h"
#include "shell/ui/widget_kit.h"

namespace kvt::plane {

using namespace parts;
using kvt::shell::TDBGrid;

namespace {

// The closure result list: selected rows are dragged as their text, marked with the window
// they come from, so that only that window writes them into the information pane.
class TclosureList : public QListWidget {
 public:
  // The owner pointer is kept only to be written into the drag data as a number. ExtendedSelection
  // lets several rows be dragged at once. DragOnly stops the list from taking drops of its own.
  explicit TclosureList(const void* owner) : owner_(owner) {
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
  }

 protected:
  QStringList mimeTypes() const override {
    return {QString::fromLatin1(kClosureRowsMime), QStringLiteral("text/plain")};
  }
  // Qt hands over the items in selection order, so they are sorted by row before their text is
  // joined. For example, selecting row 3 and then row 1 still gives "row1\nrow3". The custom
  // format carries the owner's address as decimal text, and text/plain carries the same rows for
  // any other target. The returned object is passed to Qt's drag, which takes ownership of it.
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
  // Used only as an identity value in the drag data; it is never dereferenced here.
  const void* owner_;
};

}  // namespace

// Builds the closure page from top to bottom: the search options and the search button, then the
// precision caption and the output button. After those come the hidden manual loop group, and
// finally a splitter with the result list above the closure table.
QWidget* Tpmainform::buildClosurePage() {
  const kvt::shell::TWidgetKit kit(this);
  auto* w = new QWidget;
  auto* lay = new QVBoxLayout(w);
  auto* hl = new QHBoxLayout;
  searchLoops_ = new QCheckBox(QStringLiteral("闭合环"));
  searchTraverses_ = new QCheckBox(QStringLiteral("附合导线"));
  searchLoops_->setChecked(true);
  searchTraverses_->setChecked(true);
  maxClosure_ = new QCheckBox(QStringLiteral("最大闭合差"));
  maxClosure_->setChecked(true);
  minClosure_ = new QCheckBox(QStringLiteral("最小闭合差"));
  distribute_ = new QCheckBox(QStringLiteral("分配角度闭合差后再计算坐标闭合差"));
  // These three boxes depend on each other, so every toggle goes through closureCheckChanged with
  // the box that moved. The loading_ flag keeps the boxes that closureCheckChanged sets itself
  // from starting another round.
  const std::pair<QCheckBox*, closureCheck> checks[] = {{maxClosure_, closureCheck::maxClosure},
                                                        {minClosure_, closureCheck::minClosure},
                                                        {distribute_, closureCheck::distribute}};
  for (const auto& [box, which] : checks) {
    // A structured binding cannot be captured by a lambda before C++20, so the enum is first
    // copied into a plain local.
    const closureCheck c = which;
    connect(box, &QCheckBox::toggled, this, [this, c] {
      if (!loading_) closureCheckChanged(c);
    });
  }
  for (QCheckBox* b : {searchLoops_, searchTraverses_, maxClosure_, minClosure_, distribute_})
    hl->addWidget(b);
  hl->addWidget(kit.button(QStringLiteral("proc.loopClosure")));
  hl->addStretch(1);
  lay->addLayout(hl);

  auto* tl = new QHBoxLayout;
  manualLoops_ = new QCheckBox(QStringLiteral("手动组环"));
  showRoute_ = new QCheckBox(QStringLiteral("显示路线"));
  showRoute_->setToolTip(QStringLiteral("选中结果行时，把它的路线点名填入手动组环的点名框"));
  tl->addWidget(manualLoops_);
  tl->addWidget(showRoute_);
  // The precision from the closures: a long caption that must not widen the page.
  closurePrecision_ = new QLabel;
  // With an Ignored horizontal policy, the label's size hint no longer widens the row.
  // chkLoopClosure puts the full text in the tooltip.
  closurePrecision_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  tl->addWidget(closurePrecision_, 1);
  tl->addWidget(kit.button(QStringLiteral("plane.outputClosures")));
  lay->addLayout(tl);

  // The manual loop group: the point list (a double-click appends the point and lists its
  // neighbours), the names typed or collected one a line, and what to do with them.
  auto* ml = new QHBoxLayout;
  auto* pl = new QVBoxLayout;
  auto* kl = new QHBoxLayout;
  kl->addWidget(new QLabel(QStringLiteral("类型")));
  loopKind_ = new QComboBox;
  loopKind_->addItems({QStringLiteral("闭合环"), QStringLiteral("闭合到点")});
  loopKind_->setToolTip(
      QStringLiteral("闭合环：首点重复结束(如A,B,C,A)；闭合到点：定向点,起点,…,已知终点"));
  kl->addWidget(loopKind_, 1);
  kl->addWidget(kit.button(QStringLiteral("plane.resetRoutePoints")));
  pl->addLayout(kl);
  routePoints_ = new QListWidget;
  routePoints_->setToolTip(QStringLiteral("双击点名加入路线"));
  connect(routePoints_, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* it) { appendRoutePoint(it->text()); });
  pl->addWidget(routePoints_, 1);
  auto* plw = new QWidget;
  plw->setLayout(pl);
  plw->setMaximumWidth(280);
  pl->setContentsMargins(0, 0, 0, 0);
  ml->addWidget(plw, 1);
  loopNames_ = new QPlainTextEdit;
  loopNames_->setPlaceholderText(QStringLiteral("每行一个点名，首点重复结束(如A,B,C,A)"));
  loopNames_->viewport()->installEventFilter(this);
  // Any edit re-evaluates the commands. This keeps "添加" up to date, since it is enabled only while
  // the box holds more than three non-blank lines.
  connect(loopNames_, &QPlainTextEdit::textChanged, this, [this] { commandsChanged(); });
  loopNames_->setMaximumWidth(240);
  ml->addWidget(loopNames_, 1);
  auto* bl = new QVBoxLayout;
  bl->addWidget(kit.button(QStringLiteral("plane.addLoop")));
  bl->addWidget(kit.button(QStringLiteral("plane.extractRoute")));
  singleTraverse_ = new QCheckBox(QStringLiteral("仅单导线"));
  bl->addWidget(singleTraverse_);
  bl->addStretch(1);
  ml->addLayout(bl);
  ml->addStretch(1);
  manualGroup_ = group(QStringLiteral("手动组环"), ml);
  manualGroup_->setMaximumHeight(170);
  manualGroup_->setVisible(false);
  // The point list is filled lazily, the first time the group is shown while the list is empty.
  // Later shows keep whatever a double-click left there.
  connect(manualLoops_, &QCheckBox::toggled, this, [this](bool on) {
    manualGroup_->setVisible(on);
    if (on && routePoints_->count() == 0) resetRoutePoints();
  });
  lay->addWidget(manualGroup_);
  auto* split = new QSplitter(Qt::Vertical);
  closureList_ = new TclosureList(this);
  closureList_->setToolTip(QStringLiteral("|选中拖拉到信息提示栏输出"));
  // The list's menu: clear it, delete the selected rows, write every row to the pane.
  closureList_->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* clearRows = new QAction(QStringLiteral("清除"), closureList_);
  connect(clearRows, &QAction::triggered, this, [this] { closureList_->clear(); });
  auto* deleteRows = new QAction(QStringLiteral("删除"), closureList_);
  connect(deleteRows, &QAction::triggered, this, [this] {
    // The loop runs over the list that selectedItems() returned, not over the widget. Deleting a
    // QListWidgetItem takes it out of the list.
    for (QListWidgetItem* it : closureList_->selectedItems()) delete it;
  });
  auto* writeRows = new QAction(QStringLiteral("输出"), closureList_);
  connect(writeRows, &QAction::triggered, this, [this] {
    QStringList rows;
    for (int i = 0; i < closureList_->count(); ++i) rows << closureList_->item(i)->text();
    // An empty list writes nothing. Otherwise a blank line and the precision caption follow the
    // rows.
    if (rows.isEmpty()) return;
    rows << QString() << closurePrecision_->text();
    report(rows);
  });
  closureList_->addActions({clearRows, deleteRows, writeRows});
  connect(closureList_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* it) {
    if (!it || !showRoute_->isChecked()) return;
    // The route's names up to the first that comes again (a loop closes on its first point).
    QStringList names;
    // The route is stored under Qt::UserRole as comma-separated names. For example, "A,B,C,A,D"
    // fills the box with A, B, C, A and stops after the first repeat. Repeats are found
    // case-insensitively and blank entries are skipped.
    for (const QString& n : it->data(Qt::UserRole).toString().split(QLatin1Char(','))) {
      if (n.trimmed().isEmpty()) continue;
      const bool again = names.contains(n.trimmed(), Qt::CaseInsensitive);
      names << n.trimmed();
      if (again) break;
    }
    if (!names.isEmpty()) loopNames_->setPlainText(names.join(QLatin1Char('\n')));
  });
  // Rows dragged from the list are written into the information pane (which is read-only
  // and takes no other drops).
  if (host() && host()->runInfo()) {
    QPlainTextEdit* pane = host()->runInfo();
    pane->viewport()->setAcceptDrops(true);
    pane->viewport()->installEventFilter(this);
  }
  split->addWidget(closureList_);
  // The lower half of the splitter is a grid on dm_->closure, which the searches fill.
  split->addWidget(makeGrid(&dm_->closure));
  lay->addWidget(split, 1);
  return w;
}

// Lays out the adjustment button and the robust estimation options on the left, and the read-only
// report box on the right. showReportBox fills that box after a successful adjustment.
QWidget* Tpmainform::buildAdjustPage() {
  const kvt::shell::TWidgetKit kit(this);
  auto* w = new QWidget;
  auto* lay = new QHBoxLayout(w);
  auto* left = new QVBoxLayout;
  left->addWidget(kit.button(QStringLiteral("proc.adjust")));
  auto* rl = new QGridLayout;
  robustScheme_ = new QComboBox;
  robustScheme_->addItems({QStringLiteral("等价方差-协方差"), QStringLiteral("丹麦法"),
                           QStringLiteral("Huber函数"), QStringLiteral("IGG方案")});
  // Index 2 is "Huber函数". robustAdjust passes the index as blunderType, so the order of the four
  // items matters.
  robustScheme_->setCurrentIndex(2);
  // These texts match the fallback values that robustAdjust gives to number() for the same boxes.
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
  rl->addWidget(kit.button(QStringLiteral("plane.robust")), 4, 0, 1, 2);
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

void Tpmainform::showReportBox() {
  // The report, then the section of the observations' statistics.
  QStringList lines = toQ(dm_->generalInfo);
  // A blank separator line is added only when both parts have text, so a lone part has no stray
  // empty line.
  if (!dm_->generalInfo.empty() && !dm_->obsStatsInfo.empty()) lines << QString();
  lines << toQ(dm_->obsStatsInfo);
  reportBox_->setPlainText(lines.join(QLatin1Char('\n')));
}

// Reads the network text. If it cannot be read, the read errors are reported in red and the
// previous results are kept.
void Tpmainform::chkLoopClosure() {
  optionsFromControls();
  TplaneWorkNet w;
  if (!w.read(dm_->netText)) {
    TStrings l;
    for (const auto& e : w.errors) l.push_back(inputErrorText(e, inputTextPlace::pane));
    report(l, true);
    return;
  }
  // On success the search replaces the closure table, the list, the precision caption and
  // closureLines as a whole, then moves to page index 5.
  TplaneClosure c(w, closureSettingsFromControls());
  c.search();
  dm_->closure.assign(c.ADOClosure);
  closureList_->clear();
  for (std::size_t i = 0; i < c.results.size(); ++i) {
    // Rows are numbered from 1 in search order. A row whose ok flag is false is shown in red.
    auto* it = new QListWidgetItem(qs(c.results[i].text(static_cast<int>(i) + 1)), closureList_);
    it->setData(Qt::UserRole, qs(c.results[i].route));
    if (!c.results[i].ok) it->setForeground(Qt::red);
  }
  std::string caption, comparison;
  // angularPrecision returns the value and fills in the caption and the comparison text. The value
  // is formatted between them.
  const double m = c.angularPrecision(&caption, &comparison);
  closurePrecision_->setText(qs(caption + fmtNum(8, 2, m) + " " + comparison));
  closurePrecision_->setToolTip(closurePrecision_->text());
  // Replaced here, while addManualLoop appends to it. The Word output therefore holds the last
  // search plus any loops added after it.
  dm_->closureLines = c.textOutput();
  report(c.runInfo);
  pages_->setCurrentIndex(5);
}

bool Tpmainform::outputClosures() {
  return outputLinesToWord(dm_->closureLines, QStringLiteral("闭合差"),
                           QStringLiteral("没有闭合差计算结果可输出！"));
}

void Tpmainform::addTypedLoop() {
  std::vector<std::string> names;
  // The separators are whitespace and commas, so "A,B C" gives A, B and C. Blank pieces are
  // dropped.
  for (const QString& l :
       loopNames_->toPlainText().split(QRegularExpression(QStringLiteral("[\\s,]+"))))
    if (!l.trimmed().isEmpty()) names.push_back(ss(l.trimmed()));
  addManualLoop(names);
}

// Computes one named loop or route and appends it to the existing list and table, without clearing
// either. It reads the network the same way as chkLoopClosure.
void Tpmainform::addManualLoop(const std::vector<std::string>& names) {
  optionsFromControls();
  TplaneWorkNet w;
  if (!w.read(dm_->netText)) {
    TStrings l;
    for (const auto& e : w.errors) l.push_back(inputErrorText(e, inputTextPlace::pane));
    report(l, true);
    return;
  }
  closureSettings s = closureSettingsFromControls();
  // A loop asked for by name is listed even with neither "最大闭合差" nor "最小闭合差" set.
  if (!s.maxClosure && !s.minClosure) s.maxClosure = true;
  TplaneClosure c(w, s);
  // Index 1 of loopKind_ is "闭合到点", which uses the traverse-to-point search. Any other index runs
  // the closed-loop search.
  const bool toPoint = loopKind_->currentIndex() == 1;
  if (!(toPoint ? c.manualTraverseToPoint(names) : c.manualLoop(names))) {
    // A failed run with no run info of its own still gets a fixed message, shown in red.
    report(c.runInfo.empty() ? QStringList{QStringLiteral("没有计算出闭合差。")} : toQ(c.runInfo),
           true);
    return;
  }
  for (const auto& r : c.results) {
    // The number is taken before the item joins the list. Because the item is created with the
    // list as its parent, count() on the next use already includes it. For example, with 4 rows
    // both the new row and its closureLines entry get number 5.
    auto* it = new QListWidgetItem(qs(r.text(closureList_->count() + 1)), closureList_);
    it->setData(Qt::UserRole, qs(r.route));
    if (!r.ok) it->setForeground(Qt::red);
    dm_->closureLines.push_back(r.text(closureList_->count()));
  }
  // Rows are copied one at a time and appended, because assign would replace the rows of earlier
  // searches.
  for (int i = 0; i < c.ADOClosure.storedRowCount(); ++i) {
    std::vector<kvt::Value> row;
    for (int f = 0; f < c.ADOClosure.fieldCount(); ++f)
      row.push_back(c.ADOClosure.storedValue(i, f));
    dm_->closure.appendStoredRow(row);
  }
  report(c.runInfo);
}

closureSettings Tpmainform::closureSettingsFromControls() const {
  closureSettings s;
  // planeNumberOr falls back to the default limitK already in s. gradeSeconds changes only when
  // the grade text names a known grade.
  s.limitK = planeNumberOr(planeNumberBox::closureRelative, ss(closureRel_->text()), s.limitK);
  if (const planeGrade* g = planeGradeOf(ss(grade_->currentText()))) s.gradeSeconds = g->mBeta;
  s.loops = searchLoops_->isChecked();
  s.traverses = searchTraverses_->isChecked();
  s.maxClosure = maxClosure_->isChecked();
  s.minClosure = minClosure_->isChecked();
  s.distribute = distribute_->isChecked();
  return s;
}

void Tpmainform::closureCheckChanged(closureCheck which) {
  closureSettings s = closureSettingsFromControls();
  applyClosureChecks(s, which);
  // loading_ stays true while the boxes are set, so their toggled handlers do nothing. minClosure_
  // is enabled or disabled from the adjusted settings.
  loading_ = true;
  maxClosure_->setChecked(s.maxClosure);
  minClosure_->setChecked(s.minClosure);
  distribute_->setChecked(s.distribute);
  minClosure_->setEnabled(minClosureEnabled(s));
  loading_ = false;
}

void Tpmainform::resetRoutePoints() {
  routePoints_->clear();
  TplaneWorkNet w;
  // The editor text is read here, not dm_->netText. If the read fails, the list stays empty.
  if (!w.read(editorLines())) return;
  for (const std::string& n : w.netpoint) routePoints_->addItem(qs(n));
}

void Tpmainform::appendRoutePoint(const QString& name) {
  QString text = loopNames_->toPlainText();
  // A newline is added only when the box has text that does not already end in one, so each name
  // lands on its own line.
  if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n'))) text += QLatin1Char('\n');
  loopNames_->setPlainText(text + name.trimmed());
  // The list is replaced by the neighbours of the point just added, so each double-click follows a
  // connected route. If the network cannot be read, the list stays empty.
  routePoints_->clear();
  TplaneWorkNet w;
  if (!w.read(editorLines())) return;
  for (const std::string& n : routeNeighbours(w, ss(name))) routePoints_->addItem(qs(n));
}

void Tpmainform::extractLoopRoute() {
  std::vector<std::string> names;
  // Unlike addTypedLoop, only line breaks separate names here, so "A,B" on one line counts as a
  // single name.
  for (const QString& l : loopNames_->toPlainText().split(QLatin1Char('\n')))
    if (!l.trimmed().isEmpty()) names.push_back(ss(l.trimmed()));
  if (names.empty()) {
    report(QStringList{QStringLiteral("请在点名框中每行输入一个测站名！")}, true);
    return;
  }
  report(extractRoute(readStationNet(editorLines()), names, singleTraverse_->isChecked()));
}

void Tpmainform::adjustNet() {
  optionsFromControls();
  // questions_ collects the text of every question asked in this run. Without a host, every
  // question is answered no.
  questions_.clear();
  std::vector<planePaneLine> pane;
  // The questions of the iteration are asked as yes/no dialogs.
  const planeAskFn ask = [this](planeQuestion, const std::string& text) {
    questions_ << qs(text);
    return host() ? host()->askYesNo(qs(text)) : false;
  };
  std::function<bool(double, const std::string&)> progress;
  std::unique_ptr<QProgressDialog> dialog;
  // When progressHook is set it takes the progress reports. Otherwise a dialog is made and owned
  // by the unique_ptr.
  if (progressHook) {
    progress = [this](double f, const std::string& text) { return progressHook(f, qs(text)); };
  } else {
    progress = progressDialog(QStringLiteral("边角网平差"), dialog);
  }
  const bool ok = dm_->adjustNet(ask, pane, autoRelative_->isChecked(), progress);
  // The dialog is destroyed before the report is written.
  dialog.reset();
  QStringList lines;
  bool red = false;
  for (const auto& p : pane) {
    lines << qs(p.text);
    red = red || p.red;
  }
  // The report is red when the run failed or when any pane line is marked red. Only a successful
  // run goes on to fill the report box and refresh the window.
  report(lines, !ok || red);
  if (!ok) return;
  showReportBox();
  for (TDBGrid* g : {pointGrid_}) g->resizeColumnsToContents();
  // Moving to page index 6 is optional and depends on switchPage_.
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
  // The second argument to each number() call matches the default text of the box it reads.
  s.robustLimit = number(robustLimit_, 0.1);
  bool ok = false;
  // The wait cursor covers the synchronous planeRobustRun call and is restored before the output
  // is reported.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const std::vector<std::string> out = planeRobustRun(dm_->netText, s, ok);
  QApplication::restoreOverrideCursor();
  report(out, !ok);
}

}  // namespace kvt::plane
