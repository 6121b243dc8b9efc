// The levelling window's result pages: "高程&H" (the adjusted heights, sorted by a list of
// points and copied), "复测比较" (the re-survey comparison of sections and heights) and
// "图表输出" (the route map and the batch report).
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSplitter>
#include <QVBoxLayout>

#include "foundations/fields.h"
#include "foundations/numtext.h"
#include "foundations/utf8.h"
#include "levelling/ui/level_form.h"
#include "levelling/ui/level_form_parts.h"
#include "shell/app_options.h"
#include "shell/ui/module_host.h"
#include "shell/ui/table_grid.h"
#include "shell/ui/widget_kit.h"

namespace kvt::levelling {

using namespace Qt::StringLiterals;
using kvt::shell::TCommandTable;
using ui_parts::group;
using ui_parts::qs;
using ui_parts::ss;

// ---- "高程&H" ----

TCommandTable THtform::heightsPageCommands() {
  // Each entry ties a command id to a caption and a handler; buildHeightsPage asks kit.button for
  // its buttons by these same ids, so an id changed here must be changed there too.
  return {
      {.id = u"level.heights.sortByList"_s,
       .caption = u"左侧表格按下列点序"_s,
       .handler =
           [this] {
             // The listed points first, in the order of the box; the others after them (or
             // dropped with "仅下列点").
             const QStringList names = textLines(pointBox_);
             // The rows are gathered into `sorted` and put back into H by one assign at the end,
             // so H is never altered while it is still being scanned.
             kvt::Table& h = dm_->H;
             kvt::Table sorted = h.cloneStructure();
             // `used` marks every stored row once it has been taken. A name listed twice, or as
             // "bm1" and "BM1", therefore adds its rows only once.
             std::vector<bool> used(static_cast<std::size_t>(h.storedRowCount()), false);
             const int nf = h.fieldIndex("pntname");
             // Copies every field of stored row r, in field order, into a new row of `sorted`.
             auto append = [&](int r) {
               std::vector<kvt::Value> v;
               for (int f = 0; f < h.fieldCount(); ++f) v.push_back(h.storedValue(r, f));
               sorted.appendStoredRow(v);
             };
             // For each listed name in turn, every row whose pntname equals it ignoring ASCII case
             // is taken, in table order; a name with no match adds nothing.
             for (const QString& n : names) {
               const std::string key = upperAscii(ss(n.trimmed()));
               for (int r = 0; r < h.storedRowCount(); ++r)
                 if (!used[static_cast<std::size_t>(r)] &&
                     upperAscii(valueToText(h.storedValue(r, nf))) == key) {
                   append(r);
                   used[static_cast<std::size_t>(r)] = true;
                 }
             }
             // The rows not listed keep their old relative order after the listed ones, or are
             // dropped from H when "仅下列点" is checked. Example: rows A, B, C with the box "C", "A"
             // give C, A, B, or only C, A when checked.
             if (!onlyListed_->isChecked())
               for (int r = 0; r < h.storedRowCount(); ++r)
                 if (!used[static_cast<std::size_t>(r)]) append(r);
             // Replaces H's content with the reordered rows, so rows left out of `sorted` are gone
             // from H.
             h.assign(sorted);
             changed();
           }},
      {.id = u"level.heights.copy"_s,
       .caption = u"拷贝高程"_s,
       .hint = u"提取高程"_s,
       .handler =
           [this] {
             const QStringList names = textLines(pointBox_);
             // The separator comes from the host's text-output option when there is a host, and is
             // a comma otherwise.
             const std::string sep =
                 host() ? kvt::shell::effectiveSeparator(host()->options().outTextSpaceStr)
                        : std::string(",");
             QStringList out;
             const kvt::Table& h = dm_->H;
             // Adds one "name<sep>H" line for stored row r.
             auto line = [&](int r) {
               out << qs(valueToText(h.storedValue(r, h.fieldIndex("pntname"))) + sep +
                         valueToText(h.storedValue(r, h.fieldIndex("H"))));
             };
             // The listed points are used only if the box has at least one line that is not blank.
             bool any = false;
             for (const QString& n : names) {
               if (n.trimmed().isEmpty()) continue;
               any = true;
               // Every row that matches is written and nothing is marked as used, so a name listed
               // twice is copied twice.
               for (int r = 0; r < h.storedRowCount(); ++r)
                 if (sameText(valueToText(h.storedValue(r, h.fieldIndex("pntname"))),
                              ss(n.trimmed())))
                   line(r);
             }
             // With an empty or all-blank box, every stored row of H is copied in stored order.
             if (!any)
               for (int r = 0; r < h.storedRowCount(); ++r) line(r);
             // The lines are joined with '\n', with none after the last, and replace the
             // clipboard's text.
             QApplication::clipboard()->setText(out.join(QLatin1Char('\n')));
           }},
  };
}

QWidget* THtform::buildHeightsPage() {
  const kvt::shell::TWidgetKit kit(this);
  auto* w = new QWidget;
  auto* lay = new QHBoxLayout(w);
  hGrid_ = makeGrid(&dm_->H);
  auto* side = new QVBoxLayout;
  findPoint_ = new QLineEdit;
  // Search as you type: an exact lookup through H.find comes first, then the first row whose
  // pntname contains the typed text ignoring ASCII case. Example: "bm" with no exact match finds
  // "BM12".
  connect(findPoint_, &QLineEdit::textChanged, this, [this](const QString& t) {
    // Clearing the box leaves the current row where it is.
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
    // When nothing matches, the current row stays as it was.
    if (row >= 0) dm_->H.moveTo(row);
  });
  side->addWidget(new QLabel(u"查询点名"_s));
  side->addWidget(findPoint_);
  // The two command handlers read pointBox_ and onlyListed_, so these widgets must exist before
  // either command runs.
  pointBox_ = new QPlainTextEdit;
  onlyListed_ = new QCheckBox(u"仅下列点"_s);
  side->addWidget(kit.button(u"level.heights.sortByList"_s));
  side->addWidget(onlyListed_);
  side->addWidget(pointBox_, 1);
  side->addWidget(kit.button(u"level.heights.copy"_s));
  lay->addWidget(hGrid_, 1);
  lay->addLayout(side);
  return w;
}

// ---- "复测比较" ----

TCommandTable THtform::comparePageCommands() {
  return {
      {.id = u"level.compare.sections"_s,
       .caption = u"比较"_s,
       .handler =
           [this] {
             // Both section commands call optionsFromControls before computing; the height
             // commands below do not.
             optionsFromControls();
             dm_->compareSections();
             changed();
           }},
      {.id = u"level.compare.consecutive"_s,
       .caption = u"连续高差"_s,
       .handler =
           [this] {
             optionsFromControls();
             dm_->consecutiveSections();
             changed();
           }},
      {.id = u"level.compare.heights"_s,
       .caption = u"&P比较"_s,
       .handler =
           [this] {
             // The "先变换" box decides the flag passed to compareHeights.
             dm_->compareHeights(transformFirst_->isChecked());
             changed();
           }},
      {.id = u"level.compare.loadHeights"_s,
       .caption = u"载入高程"_s,
       .handler = [this] { loadCompareHeights(); }},
      {.id = u"level.compare.copyHeights"_s,
       .caption = u"&Y拷贝高程"_s,
       .handler =
           [this] {
             dm_->copyHeightsToCompare(onlyInTable_->isChecked());
             changed();
           }},
      {.id = u"level.compare.tidy"_s,
       .caption = u"整理点"_s,
       .hint = u"删除无法比较的点，保留同时有复测、原测高程的点。"_s,
       .handler =
           [this] {
             dm_->tidyCompare();
             changed();
           }},
      {.id = u"level.compare.markAll"_s,
       .caption = u"全选"_s,
       .handler =
           [this] {
             // Works as a toggle over the rows that have an H0. If any such row's pf is not true
             // (false, empty or not a bool), all of them are set to true; otherwise all are set to
             // false. Rows without H0 are never touched.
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
           }},
  };
}

void THtform::loadCompareHeights() {
  // Lines "name,H0" (any separator) from the clipboard; names already in the table are
  // overwritten.
  const QStringList lines = QApplication::clipboard()->text().split(QLatin1Char('\n'));
  kvt::Table& t = dm_->hr;
  int bad = 0;
  for (const QString& l : lines) {
    // Lines with fewer than two fields or with a blank name are skipped silently and are not
    // counted as bad.
    const TStrings f = splitAuto(ss(l.trimmed()));
    if (f.size() < 2 || trim(f[0]).empty()) continue;
    double h = 0.0;
    // A height that does not parse is counted and its line skipped; the other lines are still
    // loaded.
    if (!tryTxtToFloat(f[1], h)) {
      ++bad;
      continue;
    }
    // Names are upper-cased before lookup and storage, so "bm1" and "BM1" are the same point.
    const std::string name = upperAscii(trim(f[0]));
    const int r = t.find("pntname", kvt::Value(name));
    // find's row goes through storedIndex first, because setStoredValue takes a stored index.
    if (r >= 0)
      t.setStoredValue(t.storedIndex(r), t.fieldIndex("H0"), h);
    else
      t.appendStoredRow({static_cast<std::int64_t>(t.storedRowCount() + 1), name, false, h});
  }
  // One message reports how many lines were rejected.
  if (bad > 0) report(QStringList{u"%1 行高程不是数字，未载入。"_s.arg(bad)}, true);
  changed();
}

QWidget* THtform::buildComparePage() {
  const kvt::shell::TWidgetKit kit(this);
  auto* w = new QWidget;
  auto* lay = new QVBoxLayout(w);
  auto* top = new QHBoxLayout;
  // The two limit factors start at 6 and 8, for the ×M√L and ×M√n limits named by the labels.
  jcL_ = new QLineEdit(u"6"_s);
  jcN_ = new QLineEdit(u"8"_s);
  jcL_->setMaximumWidth(50);
  jcN_->setMaximumWidth(50);
  hideOk_ = new QCheckBox(u"不显示\"合限\"标记"_s);
  top->addWidget(new QLabel(u"测段高差较差:≤"_s));
  top->addWidget(jcL_);
  top->addWidget(new QLabel(u"×M√L 或"_s));
  top->addWidget(jcN_);
  top->addWidget(new QLabel(u"×M√n "_s));
  top->addWidget(hideOk_);
  top->addWidget(kit.button(u"level.compare.sections"_s));
  top->addWidget(kit.button(u"level.compare.consecutive"_s));
  top->addStretch(1);
  dhrGrid_ = makeGrid(&dm_->dhr);
  auto* mid = new QHBoxLayout;
  transformFirst_ = new QCheckBox(u"先变换"_s);
  onlyInTable_ = new QCheckBox(u"仅表中各点"_s);
  mid->addWidget(new QLabel(u"高程比较"_s));
  mid->addWidget(transformFirst_);
  mid->addWidget(kit.button(u"level.compare.heights"_s));
  mid->addWidget(kit.button(u"level.compare.loadHeights"_s));
  mid->addWidget(kit.button(u"level.compare.copyHeights"_s));
  mid->addWidget(onlyInTable_);
  mid->addWidget(kit.button(u"level.compare.tidy"_s));
  mid->addWidget(kit.button(u"level.compare.markAll"_s));
  mid->addStretch(1);
  hrGrid_ = makeGrid(&dm_->hr);
  // The form's own eventFilter receives the events of the hr grid.
  hrGrid_->installEventFilter(this);
  // The section comparison sits above and the height comparison below, with a divider the user can
  // drag.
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

// ---- "图表输出" ----

TCommandTable THtform::outputPageCommands() {
  return {{.id = u"level.report.all"_s, .caption = u"全选"_s, .handler = [this] {
             // Only turns every part on; nothing turns them all off. Before buildOutputPage has
             // run, reportParts_ is empty and this does nothing.
             for (QCheckBox* c : reportParts_) c->setChecked(true);
           }}};
}

QWidget* THtform::buildOutputPage() {
  const kvt::shell::TWidgetKit kit(this);
  auto* w = new QWidget;
  auto* lay = new QHBoxLayout(w);
  auto* map = new QGridLayout;
  mapPointSize_ = new QSpinBox;
  // Point size runs from 2 to 40 and starts at 8.
  mapPointSize_->setRange(2, 40);
  mapPointSize_->setValue(8);
  // The colour is decimal text in the 0x00BBGGRR layout of the tooltip: 16711680 is 0xFF0000, so
  // BB is FF and GG and RR are 0.
  mapLineColour_ = new QLineEdit(u"16711680"_s);
  mapLineColour_->setToolTip(u"连线颜色 (0x00BBGGRR)"_s);
  mapShowDh_ = new QCheckBox(u"显示高差"_s);
  mapCoords_ = new QPlainTextEdit;
  map->addWidget(new QLabel(u"点大小"_s), 0, 0);
  map->addWidget(mapPointSize_, 0, 1);
  map->addWidget(new QLabel(u"连线颜色"_s), 1, 0);
  map->addWidget(mapLineColour_, 1, 1);
  map->addWidget(mapShowDh_, 2, 0, 1, 2);
  map->addWidget(new QLabel(u"水准点平面坐标:点名，X，Y"_s), 3, 0, 1, 2);
  map->addWidget(mapCoords_, 4, 0, 1, 2);
  map->addWidget(kit.button(u"proc.draw"_s), 5, 0, 1, 2);
  lay->addWidget(group(u"水准路线图"_s, map), 1);

  auto* rep = new QVBoxLayout;
  const QStringList parts{u"每千米偶然中误差"_s, u"往返差表"_s,   u"最弱高差段(往返)"_s,
                          u"高差平差表"_s,       u"最弱高差段"_s, u"平差信息"_s,
                          u"高程表"_s,           u"最弱点"_s,     u"复测高程比较表"_s,
                          u"复测高差比较表"_s,   u"闭合差"_s};
  // Every part starts checked, and reportParts_ keeps the order of this list.
  for (const QString& p : parts) {
    auto* c = new QCheckBox(p);
    c->setChecked(true);
    reportParts_.push_back(c);
    rep->addWidget(c);
  }
  rep->addWidget(kit.button(u"level.report.all"_s));
  auto* to = new QHBoxLayout;
  toWord_ = new QRadioButton(u"Ms Word"_s);
  toExcel_ = new QRadioButton(u"Ms Excel"_s);
  // Word is the default output.
  toWord_->setChecked(true);
  to->addWidget(new QLabel(u"输出到"_s));
  to->addWidget(toWord_);
  to->addWidget(toExcel_);
  rep->addLayout(to);
  rep->addWidget(kit.button(u"proc.report"_s));
  rep->addStretch(1);
  lay->addWidget(group(u"批量报表"_s, rep));
  return w;
}

}  // namespace kvt::levelling
