// The levelling window's check pages: "往返高差&F" (the forward/backward check and M_Δ),
// "闭合差&C" (route and loop closures in a tree) and "单程高差&J" (the single runs and the
// level-surface corrections of their gravity points).
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "levelling/ui/level_form.h"
#include "levelling/ui/level_form_parts.h"
#include "shell/ui/module_host.h"
#include "shell/ui/table_grid.h"
#include "shell/ui/widget_kit.h"

namespace kvt::levelling {

using namespace Qt::StringLiterals;
using kvt::shell::TCommandTable;
using ui_parts::group;
using ui_parts::qs;

// ---- "往返高差&F" ----

QWidget* THtform::buildPairsPage() {
  // Each kit.button takes a command id. "proc.pairs" is one of the ids that commands() gives the
  // page caption 检查, so this button runs the forward/backward check.
  const kvt::shell::TWidgetKit kit(this);
  auto* w = new QWidget;
  auto* lay = new QVBoxLayout(w);
  auto* top = new QHBoxLayout;
  top->addWidget(kit.button(u"proc.pairs"_s));
  auto* cap = new QLabel(u"由测段的往返测高差不符值计算的每千米水准测量的偶然中误差(mm)："_s);
  top->addWidget(cap);
  // modhValue_ and modhCompare_ stay empty until showModh runs. showModh writes M_Δ with two
  // decimals and colours the comparison red when M_Δ is above opt.preMh1km, and green otherwise.
  modhValue_ = new QLabel;
  modhCompare_ = new QLabel;
  top->addWidget(modhValue_);
  top->addWidget(modhCompare_);
  top->addStretch(1);
  auto* second = new QHBoxLayout;
  // modhUse_ shows the same M_Δ as modhValue_ once showModh has run, so the "0.00" is only the
  // text shown before any check.
  useModh_ = new QCheckBox(u"评定精度时使用"_s);
  second->addWidget(useModh_);
  modhUse_ = new QLabel(u"0.00"_s);
  second->addWidget(modhUse_);
  second->addWidget(new QLabel(u"mm作为单位权中误差."_s));
  second->addStretch(1);
  // optionsFromControls returns at once while loading_ is set, so controlsFromOptions can set this
  // box without writing the value back half-way.
  connect(useModh_, &QCheckBox::toggled, this, [this] { optionsFromControls(); });
  // The grid shows dm_->WF. makeGrid's connections mark the project changed on any edit, and the
  // stretch of 1 gives the grid the height the two rows leave.
  wfGrid_ = makeGrid(&dm_->WF);
  lay->addLayout(top);
  lay->addLayout(second);
  lay->addWidget(wfGrid_, 1);
  return w;
}

// ---- "闭合差&C" ----

TCommandTable THtform::closurePageCommands() {
  // All three tree commands share this test. fillTree calls commandsChanged after each rebuild, so
  // they turn on and off as the tree gains or loses nodes.
  auto hasNodes = [this] { return !dm_->tree.nodes.empty(); };
  return {
      {.id = u"level.closure.exportAll"_s,
       .caption = u"全部导出到信息栏"_s,
       .enabledWhen = hasNodes,
       .handler =
           [this] {
             // The lines come from dm_->tree, not from the widget, so the export holds whatever
             // the tree has whether or not its items are expanded.
             QStringList l;
             for (const std::string& s : dm_->tree.exportAll()) l << qs(s);
             report(l);
           }},
      {.id = u"level.closure.exportLoops"_s,
       .caption = u"导出环线"_s,
       .enabledWhen = hasNodes,
       .handler =
           [this] {
             QStringList l;
             for (const std::string& s : dm_->tree.exportLoops()) l << qs(s);
             report(l);
           }},
      {.id = u"level.closure.toWord"_s,
       .caption = u"输出结果"_s,
       .enabledWhen = hasNodes,
       .handler =
           [this] {
             // The document gets the whole tree, a blank line, and then the three summary labels
             // joined. That last line is the same text chkLoopClosure writes to the information
             // pane.
             QStringList l;
             for (const std::string& s : dm_->tree.exportAll()) l << qs(s);
             l << QString()
               << closureCaption_->text() + closureValue_->text() + closureCompare_->text();
             // Without a host nothing is sent and nothing is reported. A failed send is reported
             // as an error.
             if (host() && !host()->linesToWord(l, false))
               report(QStringList{u"闭合差列表未能输出到文档。"_s}, true);
           }},
  };
}

// Builds the closure page with an options column on the left and, on the right, the summary labels
// above the closure tree.
QWidget* THtform::buildClosurePage() {
  const kvt::shell::TWidgetKit kit(this);
  auto* w = new QWidget;
  auto* lay = new QHBoxLayout(w);
  auto* opts = new QVBoxLayout;
  routes_ = new QCheckBox(u"附合水准路线"_s);
  routeSpan_ = new QSpinBox;
  // Per the tooltip, 0 checks every combination of points, 1 only neighbours, and 2 one point
  // across.
  routeSpan_->setRange(0, 999);
  routeSpan_->setToolTip(u"0表示检查所有点组合，1表示仅相邻点，2表示跨点...."_s);
  loops_ = new QCheckBox(u"闭合环"_s);
  loopTolGiven_ = new QCheckBox(u"指定闭合差限差(mm):"_s);
  // No signal is connected to this field. Its value is read only when optionsFromControls next
  // runs, and only a readable number above zero replaces opt.loopTol.
  loopTol_ = new QLineEdit(u"1"_s);
  addToCompare_ = new QCheckBox(u"添加到复测比较表格"_s);
  clearTree_ = new QCheckBox(u"清除以前结果"_s);
  opts->addWidget(routes_);
  auto* span = new QHBoxLayout;
  span->addWidget(new QLabel(u"检查相邻水准点数："_s));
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
    // These three controls are saved and restored as they stand through settingsFromControls and
    // controlsFromSettings. The two fields are kept as text and never parsed.
    cp3_ = new QCheckBox;
    cp3Closure_ = new QLineEdit(u"1"_s);
    cp3Err_ = new QLineEdit(u"0.5"_s);
    cp->addWidget(cp3_, 0, 0);
    cp->addWidget(new QLabel(u"相邻CPIII点闭合环闭合差"_s), 1, 0);
    cp->addWidget(cp3Closure_, 1, 1);
    cp->addWidget(new QLabel(u"mm"_s), 1, 2);
    cp->addWidget(new QLabel(u"相邻CPIII点高差中误差"_s), 2, 0);
    cp->addWidget(cp3Err_, 2, 1);
    cp->addWidget(new QLabel(u"mm"_s), 2, 2);
    opts->addWidget(group(u"  CPIII网高程限差参数"_s, cp));
  }
  // "proc.loopClosure" comes from the workbench table. The other three ids come from
  // closurePageCommands, so the buttons share their captions and enabled state with the menus.
  for (const char* id : {"proc.loopClosure", "level.closure.exportAll", "level.closure.exportLoops",
                         "level.closure.toWord"})
    opts->addWidget(kit.button(QString::fromLatin1(id)));
  opts->addStretch(1);
  // Only these toggles push the options at once. routeSpan_ and loopTol_ are picked up by the next
  // call to optionsFromControls, such as the one at the start of chkLoopClosure.
  for (QCheckBox* c : {routes_, loops_, loopTolGiven_, addToCompare_, clearTree_})
    connect(c, &QCheckBox::toggled, this, [this] { optionsFromControls(); });

  auto* right = new QVBoxLayout;
  tree_ = new QTreeWidget;
  tree_->setHeaderHidden(true);
  tree_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(tree_, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    QMenu menu(tree_);
    menu.addAction(u"导出当前环到信息栏 "_s, this, [this] {
      // Each top-level item stands for one entry of dm_->tree.nodes, in the order fillTree made
      // them. Climbing from a child line to its top item therefore gives the index of the node.
      QTreeWidgetItem* it = tree_->currentItem();
      while (it && it->parent()) it = it->parent();
      // With no current item nothing is exported.
      if (it) report(QStringList{qs(dm_->tree.exportOne(tree_->indexOfTopLevelItem(it)))});
    });
    menu.addAction(u"删除节点&D"_s, this, [this] {
      QTreeWidgetItem* it = tree_->currentItem();
      while (it && it->parent()) it = it->parent();
      if (!it) return;
      const int i = tree_->indexOfTopLevelItem(it);
      // Erasing by the top-level index only holds while the widget matches the nodes. That is why
      // fillTree rebuilds the tree straight after, and changed marks the project unsaved.
      dm_->tree.nodes.erase(dm_->tree.nodes.begin() + i);
      fillTree();
      changed();
    });
    menu.addAction(u"清除全部节点&L"_s, this, [this] {
      dm_->tree.clear();
      fillTree();
      changed();
    });
    // The click point is in viewport coordinates, so it is mapped to the screen. exec blocks until
    // the menu closes, so the stack QMenu outlives its actions.
    menu.exec(tree_->viewport()->mapToGlobal(p));
  });
  auto* sum = new QHBoxLayout;
  // chkLoopClosure fills these three labels, or clears the first two and writes "没有闭合差" when
  // nothing closes.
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

// ---- "单程高差&J" ----

TCommandTable THtform::runsPageCommands() {
  return {
      {.id = u"level.runs.gravityAnomaly"_s,
       .caption = u"计算空间重力异常"_s,
       .handler =
           [this] {
             dm_->calcGravityAnomaly();
             changed();
           }},
      {.id = u"level.runs.surfaceCorrection"_s,
       .caption = u"高差水准面不平行改正"_s,
       .handler =
           [this] {
             // The count returned is the number of height differences corrected, and it is shown
             // in the information pane.
             const int n = dm_->levelSurfaceCorrection();
             report(QStringList{u"改正了 %1 个高差观测值。"_s.arg(n)});
             changed();
           }},
      {.id = u"level.runs.dmsToDeg"_s,
       .caption = u"dms→deg"_s,
       .handler = [this] { dm_->convertPLatLon(true); }},
      {.id = u"level.runs.degToDms"_s,
       .caption = u"deg→dms"_s,
       .handler = [this] { dm_->convertPLatLon(false); }},
      {.id = u"level.runs.export"_s,
       .caption = u"导出高差观测值"_s,
       .handler = [this] { report(dm_->correctedObservations()); }},
  };
}

// Splits the page vertically: the D grid above, and below it the correction controls beside the P
// grid.
QWidget* THtform::buildRunsPage() {
  const kvt::shell::TWidgetKit kit(this);
  auto* w = new QWidget;
  auto* split = new QSplitter(Qt::Vertical, w);
  dGrid_ = makeGrid(&dm_->D);
  split->addWidget(dGrid_);
  auto* bottom = new QWidget;
  auto* bl = new QHBoxLayout(bottom);
  auto* c = new QVBoxLayout;
  corrNormal_ = new QCheckBox(u"正常位水准面不平行"_s);
  corrAnomaly_ = new QCheckBox(u"重力异常"_s);
  corrApply_ = new QCheckBox(u"修改高差值"_s);
  cgcs_ = new QCheckBox(u"CGCS2000椭球"_s);
  // Each of the four boxes writes opt.corrNormal, corrAnomaly, corrApply or cgcs2000 as soon as it
  // is toggled.
  for (QCheckBox* b : {corrNormal_, corrAnomaly_, corrApply_, cgcs_}) {
    connect(b, &QCheckBox::toggled, this, [this] { optionsFromControls(); });
  }
  c->addWidget(kit.button(u"level.runs.gravityAnomaly"_s));
  c->addWidget(cgcs_);
  c->addWidget(corrNormal_);
  c->addWidget(corrAnomaly_);
  c->addWidget(corrApply_);
  c->addWidget(kit.button(u"level.runs.surfaceCorrection"_s));
  auto* conv = new QHBoxLayout;
  conv->addWidget(kit.button(u"level.runs.dmsToDeg"_s));
  conv->addWidget(kit.button(u"level.runs.degToDms"_s));
  c->addLayout(conv);
  c->addWidget(kit.button(u"level.runs.export"_s));
  c->addStretch(1);
  pGrid_ = makeGrid(&dm_->P);
  bl->addLayout(c);
  bl->addWidget(pGrid_, 1);
  split->addWidget(bottom);
  // The layout is made after the splitter so that it wraps it. Zero margins let the splitter fill
  // the whole tab.
  auto* lay = new QVBoxLayout(w);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(split);
  return w;
}

}  // namespace kvt::levelling
