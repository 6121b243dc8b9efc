/*
 * The window of the tunnel breakthrough estimate. It has four pages of named line edits kept in
 * `edits_`, four combo boxes for the portal and backsight points, radio buttons for the method and
 * the content, and a grid over `dm_.ADO_GT`. Each command reads the boxes as typed, hands the
 * numbers to `dm_` or to the estimate functions, and writes the results back into the boxes as
 * text. `boxes()` gathers every box into a `TTTEboxes` for saving and for both reports, and
 * `showProject` puts a loaded project back. Two flags coordinate this: `filling_` stops the boxes'
 * own reactions while code writes them, and `opening_` keeps a project being loaded from counting
 * as unsaved work.
 */
#include "breakthrough/ui/tte_form.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>
#include <functional>
#include <utility>

#include "foundations/angles.h"
#include "foundations/numtext.h"
#include "shell/module_kinds.h"
#include "storage/net_result_file.h"
#include "shell/ui/module_host.h"
#include "shell/ui/table_grid.h"
#include "shell/ui/widget_kit.h"

namespace kvt::breakthrough {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }
std::string ss(const QString& s) { return s.toStdString(); }
// Formats `v` through `fmtNum` with `decimals` places; every number the window writes into a box
// or a grid cell goes through here.
QString num(int decimals, double v) { return qs(fmtNum(24, decimals, v)); }

// Wraps a page in a frameless scroll area that resizes the page with it, so a long page of boxes
// scrolls instead of being squeezed.
QWidget* scrolled(QWidget* w) {
  auto* a = new QScrollArea;
  a->setWidget(w);
  a->setWidgetResizable(true);
  a->setFrameShape(QFrame::NoFrame);
  return a;
}

// Plain text, so file names and error messages are shown exactly as they are and are never read as
// rich text.
QLabel* plainLabel(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  return l;
}

// Prefixes of the per-side box keys: index 0 is the entrance and 1 is the exit. For example, "进口"
// + "到贯通点距离" is the key `boxes()` reads for `distA`.
const char* kPortalSide[2] = {"进口", "出口"};

// Cells of the traverse grid: coordinates and lengths with 3 decimals, left angles (d.mmss)
// with 6.
class TgtCells : public QStyledItemDelegate {
 public:
  // `angles` is asked again at every paint, so switching the content radio buttons changes the
  // decimals without replacing the delegate.
  TgtCells(kvt::shell::TDBGrid* grid, std::function<bool()> angles)
      : QStyledItemDelegate(grid), grid_(grid), angles_(std::move(angles)) {}

 protected:
  // Only double cells are reformatted; a column with no field, a row beyond the table, or a
  // non-double value keeps the default text. The field "L" gets 6 decimals while angles are the
  // content (a left angle 123.456789 d.mmss shows in full), and every other double gets 3
  // (1234.56789 shows as 1234.568).
  void initStyleOption(QStyleOptionViewItem* o, const QModelIndex& idx) const override {
    QStyledItemDelegate::initStyleOption(o, idx);
    const kvt::Table* t = grid_->table();
    const int f = grid_->tableModel()->fieldOfColumn(idx.column());
    if (!t || f < 0 || idx.row() >= t->rowCount()) return;
    const Value& v = t->cell(idx.row(), f);
    const double* d = std::get_if<double>(&v);
    if (!d) return;
    o->text = num(t->field(f).name == "L" && angles_() ? 6 : 3, *d);
  }

 private:
  kvt::shell::TDBGrid* grid_;
  std::function<bool()> angles_;
};

}  // namespace

// The pages are built first because they create `edits_`, `choices_`, `method_`, `content_` and
// `grid_`. Only after that can `setHeadings` label the grid and `updateSight` fill the read-only
// sight box from the default texts.
TTTEform::TTTEform(kvt::shell::TModuleHost* main, QWidget* parent) : TVeyerForm(main, parent) {
  setWindowTitle(QString::fromUtf8(kTTECaption));
  auto* v = new QVBoxLayout(this);
  pages_ = new QTabWidget(this);
  // Tab order matters: `buildReport` switches to index 3, the report page. The inside page is a
  // splitter that scrolls its own left side.
  pages_->addTab(scrolled(buildPlacePage()), QStringLiteral("隧道位置"));
  pages_->addTab(scrolled(buildOutsidePage()), QStringLiteral("洞外估算"));
  pages_->addTab(buildInsidePage(), QStringLiteral("洞内设计"));
  pages_->addTab(buildReportPage(), QStringLiteral("报告"));
  v->addWidget(pages_, 1);
  message_ = plainLabel(QString(), this);
  message_->setWordWrap(true);
  v->addWidget(message_);
  setHeadings();
  updateSight();
  // Whatever changes a box, a choice or the traverse is unsaved work of the project.
  for (QLineEdit* e : std::as_const(edits_))
    connect(e, &QLineEdit::textChanged, this, [this] { changed(); });
  for (QComboBox* c : choices_)
    connect(c, &QComboBox::currentTextChanged, this, [this] { changed(); });
  for (QRadioButton* r : method_) connect(r, &QRadioButton::toggled, this, [this] { changed(); });
  for (QRadioButton* r : content_) connect(r, &QRadioButton::toggled, this, [this] { changed(); });
  // The token is kept for the destructor. A move of the current row changes no data, so it does
  // not count as unsaved work.
  gtWatch_ = dm_.ADO_GT.subscribe([this](const kvt::TableEvent& e) {
    if (e.kind != kvt::TableEvent::CurrentChanged) changed();
  });
  // A new form starts as saved work; only a later edit marks it otherwise.
  contentSaved = true;
}

// Ends the subscription, so the traverse table no longer calls `changed()` on a form that is being
// destroyed.
TTTEform::~TTTEform() { dm_.ADO_GT.unsubscribe(gtWatch_); }

int TTTEform::moduleKind() const { return kvt::shell::kindBreakthrough; }

// An empty name leaves the fresh form with its default boxes.
void TTTEform::initialForm(const QString& fileName) {
  if (!fileName.isEmpty()) openPrjFile(fileName);
}

// While a project is loading, `opening_` keeps `contentSaved` as it was. The command states are
// refreshed only when the estimate's presence flips, not on every keystroke.
void TTTEform::changed() {
  if (!opening_) contentSaved = false;
  // 输出报告 follows whether an estimate stands in the boxes, also when one is typed or cleared.
  const bool estimate = kvt::hasBreakthroughEstimate(boxes());
  if (estimate != estimateShown_) {
    estimateShown_ = estimate;
    commandsChanged();
  }
}

// A name without a suffix gets ".tte" ("a" becomes "a.tte", while "a.bak" is kept as it is). The
// saving status is set only after the write succeeded; a failure is shown and leaves the status as
// it was.
void TTTEform::saveContent(const QString& fileName) {
  QString file = fileName;
  if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".tte");
  kvt::TTTEproject p;
  p.boxes = boxes();
  p.anglesContent = content_[1]->isChecked();
  p.roadFile = ss(roadFile_);
  p.netFile = ss(netFile_);
  try {
    kvt::saveTTEproject(ss(file), p, dm_);
  } catch (const std::exception& e) {
    say(QStringLiteral("隧道贯通项目未能保存：") + qs(e.what()), true);
    return;
  }
  putSavingStatus(file, QString::fromUtf8(kTTECaption), true);
  say(QStringLiteral("隧道贯通项目已保存到:") + file, false);
}

// Offers the current saving name; a cancelled dialog saves nothing.
void TTTEform::saveContentAs() {
  if (!host()) return;
  const QString f = host()->getSaveFilename(QStringLiteral("保存隧道贯通项目"), savingName,
                                            QStringLiteral(".tte"));
  if (!f.isEmpty()) saveContent(f);
}

// `opening_` covers both reading and showing, so neither marks the work unsaved. When reading
// fails, `openTTEproject` leaves `p` and `dm_` unchanged and the boxes are not touched. On
// success, `commandsChanged` refreshes commands such as query and simulate that depend on the
// loaded road.
bool TTTEform::openPrjFile(const QString& fileName) {
  kvt::TTTEproject p;
  std::string error;
  opening_ = true;
  const bool ok = kvt::openTTEproject(ss(fileName), p, dm_, error);
  if (ok) showProject(p);
  opening_ = false;
  if (!ok) {
    say(QStringLiteral("打开隧道贯通项目出现异常！") + qs(error), true);
    return false;
  }
  putSavingStatus(fileName, QString::fromUtf8(kTTECaption), true);
  commandsChanged();
  return true;
}

// Puts a loaded project into the widgets. `filling_` keeps `choiceChanged`, `updateBreakthrough`
// and `computeInside` from reacting to texts that come from the file.
void TTTEform::showProject(const kvt::TTTEproject& p) {
  filling_ = true;
  const kvt::TTTEboxes& b = p.boxes;
  const std::pair<const char*, const std::string*> texts[] = {
      {"隧道名称", &b.tunnelName},
      {"进口里程", &b.entranceChn},
      {"出口里程", &b.exitChn},
      {"贯通点里程", &b.breakthroughChn},
      {"进口到贯通面长度", &b.lenEntrance},
      {"出口到贯通面长度", &b.lenExit},
      {"贯通总长度", &b.lenTotal},
      {"X", &b.X},
      {"Y", &b.Y},
      {"α", &b.alpha},
      {"隧道宽度", &b.width},
      {"测量视线侧离隧道壁最小", &b.clearance},
      {"曲线半径", &b.radius},
      {"洞内曲线最大通视距离", &b.longestSight},
      {"进口到贯通点距离", &b.distA},
      {"进口到贯通点的方位", &b.azA},
      {"进口后视长度", &b.backLenA},
      {"进口方位误差", &b.orientErrA},
      {"进口取用值", &b.adoptedA},
      {"出口到贯通点距离", &b.distB},
      {"出口到贯通点的方位", &b.azB},
      {"出口后视长度", &b.backLenB},
      {"出口方位误差", &b.orientErrB},
      {"出口取用值", &b.adoptedB},
      {"洞外测量坐标误差取值", &b.coordError},
      {"横向My", &b.My},
      {"纵向Mx", &b.Mx},
      {"总误差Mq", &b.Mq},
      {"洞外使用值Mo", &b.Mo},
      {"洞内剩余值Mi", &b.Mi},
      {"直线段", &b.straightLeg},
      {"曲线段", &b.curveLeg},
      {"∑Rx", &b.sumRx},
      {"∑dy", &b.sumDy},
      {"采用测距精度", &b.K},
      {"测角精度", &b.angleSingle},
      {"采用双导线的精度", &b.angleTwin},
      {"采用精度值", &b.angleAdopted},
  };
  // The boxes' own updates (the longest sight, Mi from Mo) would overwrite the texts saved.
  for (const auto& [key, text] : texts)
    if (QLineEdit* e = edits_.value(QString::fromUtf8(key))) {
      // Blocking this edit's signals also keeps `updateSight` and the Mo→Mi recomputation from
      // replacing the saved longest sight and Mi.
      const QSignalBlocker quiet(e);
      e->setText(qs(*text));
    }
  // The combo lists come from the points of the network that `openTTEproject` loaded into `dm_`.
  QStringList names;
  for (const std::string& n : dm_.outerPnts) names << qs(n);
  const std::string* chosen[4] = {&b.portalA, &b.backA, &b.portalB, &b.backB};
  for (int r = 0; r < 4; ++r) {
    QComboBox* c = choices_[r];
    c->clear();
    c->addItems(names);
    // A saved name that is not among the network's points gives index -1, which clears the
    // selection; a non-empty name is then put back as the edit text.
    const int i = c->findText(qs(*chosen[r]));
    c->setCurrentIndex(i);
    if (i < 0 && !chosen[r]->empty()) c->setEditText(qs(*chosen[r]));
  }
  // Checking the rigorous button also enables the Mx box through its toggled connection; checking
  // the angles content relabels the grid.
  method_[b.rigorous ? 0 : 1]->setChecked(true);
  content_[p.anglesContent ? 1 : 0]->setChecked(true);
  filling_ = false;
  roadFile_ = qs(p.roadFile);
  netFile_ = qs(p.netFile);
  // The road label names the file only when `dm_` actually holds a road; the network label always
  // shows the saved name.
  roadLabel_->setText(dm_.hasRoad() ? QString::fromUtf8(kRoadLabel) + roadFile_
                                    : QString::fromUtf8(kRoadLabel));
  netLabel_->setText(QString::fromUtf8(kNetLabel) + netFile_);
  setHeadings();
  // A report tree built before belongs to the previous project, so it is cleared.
  tree_->clear();
}

// ---- building ----

QLineEdit* TTTEform::addBox(const QString& key, const QString& text, bool readOnly) {
  auto* e = new QLineEdit(text, this);
  e->setReadOnly(readOnly);
  e->setObjectName(key);
  edits_[key] = e;
  return e;
}

QWidget* TTTEform::buildPlacePage() {
  const kvt::shell::TWidgetKit kit(this);
  auto* w = new QWidget(this);
  w->setMaximumWidth(760);
  auto* v = new QVBoxLayout(w);
  auto* top = new QHBoxLayout;
  top->addWidget(kit.button(QStringLiteral("tte.chooseRoad"), w));
  roadLabel_ = plainLabel(QString::fromUtf8(kRoadLabel), w);
  top->addWidget(roadLabel_, 1);
  v->addLayout(top);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("隧道名称"), addBox(QStringLiteral("隧道名称")));
  form->addRow(QStringLiteral("进口里程"), addBox(QStringLiteral("进口里程")));
  form->addRow(QStringLiteral("出口里程"), addBox(QStringLiteral("出口里程")));
  auto* bkRow = new QHBoxLayout;
  bkRow->addWidget(addBox(QStringLiteral("贯通点里程")), 1);
  bkRow->addWidget(kit.button(QStringLiteral("tte.query"), w));
  form->addRow(QStringLiteral("贯通点里程"), bkRow);
  form->addRow(QStringLiteral("进口到贯通面长度"), addBox(QStringLiteral("进口到贯通面长度")));
  form->addRow(QStringLiteral("出口到贯通面长度"), addBox(QStringLiteral("出口到贯通面长度")));
  form->addRow(QStringLiteral("贯通总长度"), addBox(QStringLiteral("贯通总长度")));
  v->addLayout(form);

  auto* face = new QGroupBox(QStringLiteral("贯通面参数"), w);
  auto* ff = new QFormLayout(face);
  ff->addRow(QStringLiteral("X"), addBox(QStringLiteral("X")));
  ff->addRow(QStringLiteral("Y"), addBox(QStringLiteral("Y")));
  ff->addRow(QStringLiteral("α"), addBox(QStringLiteral("α")));
  v->addWidget(face);
  // X, Y and α push the breakthrough point into `dm_` as they are typed. While `queryPoint` writes
  // all three, `filling_` holds this back and the point is pushed once afterwards.
  for (const char* k : {"X", "Y", "α"})
    connect(edits_[QString::fromUtf8(k)], &QLineEdit::textChanged, this, [this] {
      if (!filling_) updateBreakthrough();
    });

  auto* geo = new QFormLayout;
  geo->addRow(QStringLiteral("隧道宽度"), addBox(QStringLiteral("隧道宽度"), QStringLiteral("8")));
  geo->addRow(QStringLiteral("测量视线侧离隧道壁最小"),
              addBox(QStringLiteral("测量视线侧离隧道壁最小"), QStringLiteral("0.2")));
  geo->addRow(QStringLiteral("曲线半径"),
              addBox(QStringLiteral("曲线半径"), QStringLiteral("1000")));
  geo->addRow(QStringLiteral("洞内曲线最大通视距离(m):"),
              addBox(QStringLiteral("洞内曲线最大通视距离"), {}, true));
  v->addLayout(geo);
  // Any change of width, clearance or radius recomputes the longest sight at once.
  for (const char* k : {"隧道宽度", "测量视线侧离隧道壁最小", "曲线半径"})
    connect(edits_[QString::fromUtf8(k)], &QLineEdit::textChanged, this, [this] { updateSight(); });
  v->addStretch(1);
  return w;
}

QWidget* TTTEform::buildOutsidePage() {
  const kvt::shell::TWidgetKit kit(this);
  auto* w = new QWidget(this);
  w->setMaximumWidth(900);
  auto* v = new QVBoxLayout(w);
  auto* top = new QHBoxLayout;
  top->addWidget(kit.button(QStringLiteral("tte.getNet"), w));
  netLabel_ = plainLabel(QString::fromUtf8(kNetLabel), w);
  top->addWidget(netLabel_, 1);
  v->addLayout(top);

  auto* sides = new QHBoxLayout;
  const char* choiceCaptions[4] = {"进口进洞点：", "进口后视：", "出口进洞点：", "出口后视："};
  for (int side = 0; side < 2; ++side) {
    const QString p = QString::fromUtf8(kPortalSide[side]);
    auto* g = new QGroupBox(p + QStringLiteral("端"), w);
    auto* f = new QFormLayout(g);
    for (int k = 0; k < 2; ++k) {
      // The role numbers the combos 0 entrance portal, 1 entrance backsight, 2 exit portal and 3
      // exit backsight. This is the order of `TportalRole` in `choiceChanged` and of the `chosen`
      // arrays in `showProject` and `boxes()`.
      const int role = 2 * side + k;
      auto* c = new QComboBox(g);
      c->setMinimumContentsLength(10);
      choices_[role] = c;
      f->addRow(QString::fromUtf8(choiceCaptions[role]), c);
      // `role` is captured by value, so each combo reports its own role.
      connect(c, &QComboBox::currentTextChanged, this, [this, role] {
        if (!filling_) choiceChanged(role);
      });
    }
    // The key is the side prefix plus the suffix, for example "出口到贯通点距离", matching the keys
    // `boxes()` and `estimateOutside` read.
    f->addRow(QStringLiteral("到贯通点距离(m):"), addBox(p + QStringLiteral("到贯通点距离")));
    f->addRow(QStringLiteral("到贯通点的方位(d.ms):"),
              addBox(p + QStringLiteral("到贯通点的方位")));
    // Back length and orientation error are read-only: `updatePortals` fills them from `dm_`'s
    // portal geometry.
    f->addRow(QStringLiteral("后视长度(m):"), addBox(p + QStringLiteral("后视长度"), {}, true));
    f->addRow(QStringLiteral("方位误差(\"):"), addBox(p + QStringLiteral("方位误差"), {}, true));
    f->addRow(QStringLiteral("取用值(“)："),
              addBox(p + QStringLiteral("取用值"), QStringLiteral("1.0")));
    sides->addWidget(g);
  }
  v->addLayout(sides);

  auto* f = new QFormLayout;
  f->addRow(QStringLiteral("洞外测量坐标误差取值(mm)"),
            addBox(QStringLiteral("洞外测量坐标误差取值"), QStringLiteral("20")));
  v->addLayout(f);
  auto* m = new QGroupBox(QStringLiteral("估算方法"), w);
  auto* mv = new QVBoxLayout(m);
  method_[0] = new QRadioButton(QStringLiteral("严密：按贯通路线点的坐标协方差"), m);
  method_[1] = new QRadioButton(QStringLiteral("近似：按坐标、方位误差"), m);
  // Approximate is the default method.
  method_[1]->setChecked(true);
  for (QRadioButton* r : method_) mv->addWidget(r);
  v->addWidget(m);
  // The page's button of "洞外估算", under the page's shorter caption.
  auto* outside = kit.button(QStringLiteral("tte.outside"), w);
  outside->setText(QStringLiteral("估算"));
  v->addWidget(outside, 0, Qt::AlignLeft);
  auto* r = new QGroupBox(QStringLiteral("洞外测量引起的贯通误差(mm)"), w);
  auto* rf = new QFormLayout(r);
  rf->addRow(QStringLiteral("横向My"), addBox(QStringLiteral("横向My")));
  rf->addRow(QStringLiteral("纵向Mx"), addBox(QStringLiteral("纵向Mx")));
  v->addWidget(r);
  // Only the rigorous estimate yields Mx, so the box is enabled just while that method is chosen.
  // It starts disabled to match the approximate default.
  edits_[QStringLiteral("纵向Mx")]->setEnabled(false);
  connect(method_[0], &QRadioButton::toggled, this,
          [this](bool on) { edits_[QStringLiteral("纵向Mx")]->setEnabled(on); });
  v->addStretch(1);
  return w;
}

QWidget* TTTEform::buildInsidePage() {
  const kvt::shell::TWidgetKit kit(this);
  auto* split = new QSplitter(Qt::Horizontal, this);
  auto* left = new QWidget(split);
  left->setMinimumWidth(460);
  auto* v = new QVBoxLayout(left);

  auto* alloc = new QGridLayout;
  alloc->addWidget(plainLabel(QStringLiteral("总误差Mq"), left), 0, 0);
  alloc->addWidget(addBox(QStringLiteral("总误差Mq"), QStringLiteral("65")), 0, 1);
  alloc->addWidget(plainLabel(QStringLiteral("洞外使用值Mo"), left), 1, 0);
  alloc->addWidget(addBox(QStringLiteral("洞外使用值Mo")), 1, 1);
  alloc->addWidget(kit.button(QStringLiteral("tte.takeOutside"), left), 1, 2);
  alloc->addWidget(plainLabel(QStringLiteral("洞内剩余值Mi"), left), 2, 0);
  alloc->addWidget(addBox(QStringLiteral("洞内剩余值Mi")), 2, 1);
  alloc->addWidget(kit.button(QStringLiteral("tte.computeInside"), left), 2, 2);
  edits_[QStringLiteral("洞内剩余值Mi")]->setToolTip(QStringLiteral("根据需要可以修改"));
  v->addLayout(alloc);
  // A new Mo, typed or taken with "取", recomputes Mi at once unless boxes are being filled.
  connect(edits_[QStringLiteral("洞外使用值Mo")], &QLineEdit::textChanged, this, [this] {
    if (!filling_) computeInside();
  });

  auto* legs = new QGroupBox(QStringLiteral("洞内(单)导线边长(m)"), left);
  auto* lf = new QFormLayout(legs);
  lf->addRow(QStringLiteral("直线段"), addBox(QStringLiteral("直线段"), QStringLiteral("400")));
  lf->addRow(QStringLiteral("曲线段"), addBox(QStringLiteral("曲线段"), QStringLiteral("300")));
  lf->addRow(plainLabel(QStringLiteral("最长距离<600m"), legs));
  v->addWidget(legs);
  v->addWidget(kit.button(QStringLiteral("tte.simulate"), left), 0, Qt::AlignLeft);

  auto* content = new QGroupBox(QStringLiteral("计算内容"), left);
  auto* cv = new QVBoxLayout(content);
  content_[0] = new QRadioButton(QStringLiteral("计算到贯通面投影、距离"), content);
  content_[1] = new QRadioButton(QStringLiteral("计算导线(左)角度、距离"), content);
  content_[0]->setChecked(true);
  for (QRadioButton* r : content_) cv->addWidget(r);
  v->addWidget(content);
  // The two content buttons share a parent and exclude each other, so toggling the first fires on
  // every switch and relabels L and D either way.
  connect(content_[0], &QRadioButton::toggled, this, [this] { setHeadings(); });
  v->addWidget(kit.button(QStringLiteral("tte.calcTable"), left), 0, Qt::AlignLeft);

  auto* sums = new QGroupBox(QStringLiteral("导线影响参数"), left);
  auto* sf = new QFormLayout(sums);
  sf->addRow(QStringLiteral("∑Rx\""), addBox(QStringLiteral("∑Rx")));
  sf->addRow(QStringLiteral("∑dy\""), addBox(QStringLiteral("∑dy")));
  v->addWidget(sums);

  auto* prec = new QFormLayout;
  prec->addRow(QStringLiteral("采用测距精度(1/K):"),
               addBox(QStringLiteral("采用测距精度"), QStringLiteral("20000")));
  prec->addRow(QStringLiteral("测角精度(\"):"), addBox(QStringLiteral("测角精度")));
  prec->addRow(QStringLiteral("采用双导线的精度(\")："),
               addBox(QStringLiteral("采用双导线的精度")));
  prec->addRow(QStringLiteral("采用精度值(\"):"), addBox(QStringLiteral("采用精度值")));
  v->addLayout(prec);
  v->addWidget(kit.button(QStringLiteral("tte.inside"), left), 0, Qt::AlignLeft);
  v->addStretch(1);

  auto* right = new QGroupBox(QStringLiteral("洞内导线"), split);
  auto* rv = new QVBoxLayout(right);
  grid_ = new kvt::shell::TDBGrid(right);
  // The grid shows `dm_.ADO_GT` itself, so `simulate` and `angles` in `dm_` appear in the grid
  // without copying.
  grid_->setTable(&dm_.ADO_GT);
  grid_->setItemDelegate(
      new TgtCells(grid_, [this] { return content_[1] && content_[1]->isChecked(); }));
  rv->addWidget(grid_);
  split->addWidget(scrolled(left));
  split->addWidget(right);
  split->setStretchFactor(1, 1);
  // Starting widths of the input side and the traverse side.
  split->setSizes({480, 800});
  return split;
}

QWidget* TTTEform::buildReportPage() {
  const kvt::shell::TWidgetKit kit(this);
  auto* w = new QWidget(this);
  auto* v = new QVBoxLayout(w);
  auto* h = new QHBoxLayout;
  h->addWidget(kit.button(QStringLiteral("tte.report"), w));
  h->addWidget(kit.button(QStringLiteral("tte.saveXml"), w));
  h->addWidget(kit.button(QStringLiteral("proc.report"), w));
  h->addStretch(1);
  v->addLayout(h);
  tree_ = new QTreeWidget(w);
  tree_->setColumnCount(2);
  tree_->setHeaderLabels({QStringLiteral("节点"), QStringLiteral("值")});
  tree_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  v->addWidget(tree_, 1);
  return w;
}

// Builds the window's commands: each row gives an id used by the page buttons, a caption, and
// optionally a hint, a menu, an enabled condition and a handler.
kvt::shell::TCommandTable TTTEform::commands() {
  // Rows with a menu are also in "贯通预计"; the others are the pages' own buttons.
  const QString menu = QStringLiteral("贯通预计");
  kvt::shell::TCommandTable t{
      {.id = QStringLiteral("tte.chooseRoad"),
       .caption = QStringLiteral("选择中线数据"),
       .hint = QStringLiteral("选择中线项目文件(*.rd)"),
       .enabledWhen = [this] { return host() != nullptr; },
       .handler =
           [this] {
             // The host is checked again, since the handler can run whatever the enabled state
             // showed.
             if (!host()) return;
             const QString f =
                 host()->getOpenFilename(QStringLiteral("选择中线项目文件(*.rd)用于隧道误差估算:"),
                                         QString(), QStringLiteral(".rd"));
             if (!f.isEmpty()) chooseRoad(f);
           }},
      {.id = QStringLiteral("tte.query"),
       .caption = QStringLiteral("查询"),
       .hint = QStringLiteral("自动查询贯通点坐标和贯通面方位"),
       .menu = menu,
       .enabledWhen = [this] { return dm_.hasRoad(); },
       .handler = [this] { queryPoint(); }},
      {.id = QStringLiteral("tte.getNet"),
       .caption = QStringLiteral("获取"),
       .hint = QStringLiteral("导入“保存平差数据”文件"),
       .enabledWhen = [this] { return host() != nullptr; },
       .handler =
           [this] {
             if (!host()) return;
             const QString f = host()->getOpenFilename(QStringLiteral("选择控制网平差结果数据"),
                                                       QString(), QString());
             if (!f.isEmpty()) getNet(f);
           }},
      {.id = QStringLiteral("tte.outside"),
       .caption = QStringLiteral("洞外估算"),
       .hint = QStringLiteral("根据输入的数据和平差数据进行估算洞外测量引起的贯通误差"),
       .menu = menu,
       .handler = [this] { estimateOutside(); }},
      {.id = QStringLiteral("tte.takeOutside"),
       .caption = QStringLiteral("取"),
       .hint = QStringLiteral("取用洞外估算结果"),
       .handler = [this] { takeOutside(); }},
      {.id = QStringLiteral("tte.computeInside"),
       .caption = QStringLiteral("算"),
       .hint = QStringLiteral("从总贯通误差中扣除洞外误差"),
       .handler = [this] { computeInside(); }},
      {.id = QStringLiteral("tte.simulate"),
       .caption = QStringLiteral("模拟导线"),
       .hint = QStringLiteral("模拟洞内导线数据（从进口测点～贯通面～出口测点）"),
       .menu = menu,
       .enabledWhen = [this] { return dm_.hasRoad(); },
       .handler = [this] { simulateTraverse(); }},
      {.id = QStringLiteral("tte.calcTable"),
       .caption = QStringLiteral("计算"),
       .hint = QStringLiteral("表格计算（洞内导线影响参数或洞内单导线点间的距离角度）"),
       .handler = [this] { calcTable(); }},
      {.id = QStringLiteral("tte.inside"),
       .caption = QStringLiteral("估算"),
       .hint = QStringLiteral("洞内测量精度设计"),
       .handler = [this] { estimateInside(); }},
      {.id = QStringLiteral("tte.report"),
       .caption = QStringLiteral("生成报告XML"),
       .hint = QStringLiteral("生成预计结果数据XML文档供输出"),
       .menu = menu,
       .separatorBefore = true,
       .handler = [this] { buildReport(); }},
      {.id = QStringLiteral("tte.saveXml"),
       .caption = QStringLiteral("保存XML结果"),
       .enabledWhen = [this] { return host() && tree_ && tree_->topLevelItemCount() > 0; },
       .handler = [this] { saveTreeXml(); }},
      {.id = QStringLiteral("proc.report"),
       .caption = QStringLiteral("输出报告"),
       .hint = QStringLiteral("贯通误差预计报告写入Word文档(.docx)或Excel工作簿(.xlsx)"),
       .enabledWhen = [this] { return host() != nullptr && kvt::hasBreakthroughEstimate(boxes()); },
       .handler = [this] { officeReport(); }},
  };
  // Every command starts with a clean message line: a later success no longer stands under an
  // earlier failure's red text (a failing command says its own).
  for (const kvt::shell::TCommand& row : kvt::shell::TCommandTable(t)) {
    // The loop reads a copy of the table so that rows of `t` can be changed through `find` while
    // iterating. Rows without a handler keep having none.
    kvt::shell::TCommand* r = t.find(row.id);
    if (!r->handler) continue;
    // The original handler is captured by value and runs after the message line is cleared.
    r->handler = [this, h = r->handler] {
      message_->clear();
      message_->setStyleSheet(QString());
      h();
    };
  }
  return t;
}

// ---- helpers ----

std::optional<double> TTTEform::number(const QString& key) const {
  // Gives nothing for an unknown key, for text that is not a number after trimming, and for
  // infinite or NaN values. An empty box therefore reads as missing, never as zero.
  const QLineEdit* e = edits_.value(key);
  double v = 0;
  if (!e || !tryTxtToFloat(ss(e->text().trimmed()), v) || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<double> TTTEform::angleRad(const QString& key) const {
  // The box holds the angle as d.mmss; `dms2rad` turns it into radians.
  const auto v = number(key);
  if (!v) return std::nullopt;
  return dms2rad(*v);
}

void TTTEform::setNumber(const QString& key, int decimals, double v) {
  // An unknown key writes nothing.
  if (QLineEdit* e = edits_.value(key)) e->setText(num(decimals, v));
}

void TTTEform::say(const QString& text, bool failed) {
  // A failure shows red here and is also passed to the host's information line in red.
  message_->setText(text);
  message_->setStyleSheet(failed ? QStringLiteral("color: red") : QString());
  if (host()) host()->showinfo(text, failed ? Qt::red : Qt::black, failed);
}

void TTTEform::updateSight() {
  const auto W = number(QStringLiteral("隧道宽度"));
  const auto c = number(QStringLiteral("测量视线侧离隧道壁最小"));
  const auto R = number(QStringLiteral("曲线半径"));
  // The box is emptied when any of the three inputs is missing or `longestSight` gives no value.
  const auto s = W && c && R ? longestSight(*W, *c, *R) : std::nullopt;
  QLineEdit* e = edits_[QStringLiteral("洞内曲线最大通视距离")];
  e->setText(s ? num(3, *s) : QString());
}

void TTTEform::updateBreakthrough() {
  const auto x = number(QStringLiteral("X"));
  const auto y = number(QStringLiteral("Y"));
  // Both X and Y are needed; with either missing, the breakthrough point in `dm_` is cleared
  // rather than kept from before.
  dm_.setBreakthrough(x && y ? std::optional<coor_2>(coor_2{*x, *y}) : std::nullopt);
}

void TTTEform::choiceChanged(int role) {
  // The role number is cast straight to `TportalRole`. The breakthrough point is updated first so
  // the geometry below uses X and Y as typed. Distances and azimuths are rewritten only when a
  // portal point changed (roles 0 and 2); a backsight change rewrites only back lengths and
  // orientation errors.
  dm_.choosePoint(static_cast<TportalRole>(role), ss(choices_[role]->currentText()));
  updateBreakthrough();
  updatePortals(role == 0 || role == 2);
}

void TTTEform::updatePortals(bool distances) {
  for (int side = 0; side < 2; ++side) {
    const QString p = QString::fromUtf8(kPortalSide[side]);
    // Side 1 asks for the exit's geometry. A value that `dm_` cannot give leaves its box as it
    // stands.
    const TTTEdm::TportalGeometry g = dm_.portalGeometry(side == 1);
    if (distances && g.toBreakthrough) {
      setNumber(p + QStringLiteral("到贯通点距离"), 4, g.toBreakthrough->distance);
      setNumber(p + QStringLiteral("到贯通点的方位"), 6, rad2dms(g.toBreakthrough->azimuth));
    }
    if (g.backLength) setNumber(p + QStringLiteral("后视长度"), 3, *g.backLength);
    if (g.orientError) setNumber(p + QStringLiteral("方位误差"), 3, *g.orientError);
  }
}

void TTTEform::setHeadings() {
  // The first headings apply unless the angles content is checked; a missing button counts as not
  // checked.
  const bool first = !content_[1] || !content_[1]->isChecked();
  dm_.ADO_GT.setFieldLabel(dm_.ADO_GT.fieldIndex("L"), first ? kGtHeadL1 : kGtHeadL2);
  dm_.ADO_GT.setFieldLabel(dm_.ADO_GT.fieldIndex("D"), first ? kGtHeadD1 : kGtHeadD2);
  // `grid_` is checked before use, since the labels are kept on the table and the grid only shows
  // them.
  if (!grid_) return;
  grid_->setTable(&dm_.ADO_GT);
  // Room for the long headings of L and D.
  grid_->setColumnWidth(grid_->tableModel()->columnOfField(dm_.ADO_GT.fieldIndex("L")), 190);
  grid_->setColumnWidth(grid_->tableModel()->columnOfField(dm_.ADO_GT.fieldIndex("D")), 170);
}

// ---- operations ----

bool TTTEform::chooseRoad(const QString& file) {
  std::string error;
  // On failure the label says there is no road data, `roadFile_` keeps its earlier name, and the
  // command states are refreshed.
  if (!dm_.loadRoad(ss(file), error)) {
    roadLabel_->setText(QString::fromUtf8(kNoRoadData));
    say(qs(error), true);
    commandsChanged();
    return false;
  }
  roadLabel_->setText(QString::fromUtf8(kRoadLabel) + file);
  roadFile_ = file;
  changed();
  commandsChanged();
  return true;
}

void TTTEform::queryPoint() {
  std::string error;
  // `dm_.query` reads the three chainages as typed; on failure only its message is shown.
  const auto q = dm_.query(ss(edits_[QStringLiteral("贯通点里程")]->text()),
                           ss(edits_[QStringLiteral("进口里程")]->text()),
                           ss(edits_[QStringLiteral("出口里程")]->text()), error);
  if (!q) {
    say(qs(error), true);
    return;
  }
  // X and Y are written one after the other. Without `filling_`, writing X first would push X
  // together with the old Y into `dm_`, so the point is pushed once, after both are set.
  filling_ = true;
  setNumber(QStringLiteral("X"), 4, q->P.x);
  setNumber(QStringLiteral("Y"), 4, q->P.y);
  // α is written as d.mmss with 5 decimals.
  setNumber(QStringLiteral("α"), 5, rad2dms(q->P.b));
  filling_ = false;
  // Each length is written only when the query produced it; otherwise the box keeps its text.
  if (q->lenEntrance) setNumber(QStringLiteral("进口到贯通面长度"), 3, *q->lenEntrance);
  if (q->lenExit) setNumber(QStringLiteral("出口到贯通面长度"), 3, *q->lenExit);
  if (q->lenTotal) setNumber(QStringLiteral("贯通总长度"), 3, *q->lenTotal);
  updateBreakthrough();
  updatePortals(true);
}

bool TTTEform::getNet(const QString& file) {
  TinputError error;
  // On failure the label shows the read error, `netFile_` keeps its earlier name, and the combos
  // keep their lists.
  if (!dm_.loadNet(ss(file), error)) {
    netLabel_->setText(QString::fromUtf8(kNetFileReadError));
    say(qs(inputErrorText(error, inputTextPlace::pane)), true);
    return false;
  }
  netLabel_->setText(QString::fromUtf8(kNetLabel) + file);
  netFile_ = file;
  changed();
  // The choices start empty: a new network has its own points.
  filling_ = true;
  QStringList names;
  for (const std::string& n : dm_.outerPnts) names << qs(n);
  for (QComboBox* c : choices_) {
    c->clear();
    c->addItems(names);
    c->setCurrentIndex(-1);
  }
  filling_ = false;
  return true;
}

void TTTEform::estimateOutside() {
  // Both methods need α, so it is checked first.
  const auto alpha = angleRad(QStringLiteral("α"));
  if (!alpha) {
    say(QStringLiteral("贯通面方位α不是数，请先查询或输入贯通面参数"), true);
    return;
  }
  // The rigorous estimate reads the breakthrough point from `dm_`, so the typed X and Y are pushed
  // first.
  updateBreakthrough();
  if (method_[0]->isChecked()) {
    // Writes My and Mx with 3 decimals; a missing estimate means a portal or backsight point is
    // not in the network, or there is no breakthrough point.
    const auto r = dm_.rigorous(*alpha);
    if (!r) {
      say(QStringLiteral("严密估算需要进口、出口的进洞点和后视点都在网形数据中，并给出贯通点坐标"),
          true);
      return;
    }
    setNumber(QStringLiteral("横向My"), 3, r->My);
    setNumber(QStringLiteral("纵向Mx"), 3, r->Mx);
    return;
  }
  // The approximate method reads both sides' distances and azimuths, the adopted values and the
  // coordinate error from the boxes as they show them.
  const auto LA = number(QStringLiteral("进口到贯通点距离"));
  const auto tA = angleRad(QStringLiteral("进口到贯通点的方位"));
  const auto LB = number(QStringLiteral("出口到贯通点距离"));
  const auto tB = angleRad(QStringLiteral("出口到贯通点的方位"));
  const auto mA = number(QStringLiteral("进口取用值"));
  const auto mB = number(QStringLiteral("出口取用值"));
  const auto mc = number(QStringLiteral("洞外测量坐标误差取值"));
  if (!LA || !tA || !LB || !tB || !mA || !mB || !mc) {
    say(QStringLiteral("近似估算需要两端到贯通点的距离、方位，取用值和坐标误差"), true);
    return;
  }
  // Only My is written, with 2 decimals; Mx keeps whatever it held.
  setNumber(QStringLiteral("横向My"), 2,
            approxLateralError(*LA, *tA, *LB, *tB, *alpha, *mA, *mB, *mc));
}

void TTTEform::takeOutside() {
  // Copies My's text exactly as shown into Mo and then computes Mi from it.
  edits_[QStringLiteral("洞外使用值Mo")]->setText(edits_[QStringLiteral("横向My")]->text());
  computeInside();
}

void TTTEform::computeInside() {
  const auto Mq = number(QStringLiteral("总误差Mq"));
  const auto Mo = number(QStringLiteral("洞外使用值Mo"));
  QLineEdit* mi = edits_[QStringLiteral("洞内剩余值Mi")];
  // Without numbers in Mq and Mo, nothing happens and Mi keeps its text.
  if (!Mq || !Mo) return;
  const auto Mi = insideRemainder(*Mq, *Mo);
  // No remainder comes back when Mo is larger than Mq. Mi is then emptied so no earlier value
  // stands beside the refusal.
  if (!Mi) {
    mi->clear();
    say(QStringLiteral("洞外使用值Mo大于总误差Mq，洞内剩余值Mi无法计算"), true);
    return;
  }
  mi->setText(num(2, *Mi));
  // The remainder computes again: its earlier refusal no longer stands.
  if (message_->text().contains(QStringLiteral("洞内剩余值Mi无法计算"))) {
    message_->clear();
    message_->setStyleSheet(QString());
  }
}

// Builds the inside traverse in `dm_` from the three chainages and the leg lengths; a leg box that
// is not a number is passed as 0.
void TTTEform::simulateTraverse() {
  const auto sl = number(QStringLiteral("直线段"));
  const auto sc = number(QStringLiteral("曲线段"));
  std::string error;
  if (!dm_.simulate(ss(edits_[QStringLiteral("进口里程")]->text()),
                    ss(edits_[QStringLiteral("贯通点里程")]->text()),
                    ss(edits_[QStringLiteral("出口里程")]->text()), sl.value_or(0.0),
                    sc.value_or(0.0), error)) {
    say(QStringLiteral("模拟导线：") + qs(error), true);
    return;
  }
  // Reports the number of stored rows as the number of points.
  say(QStringLiteral("模拟导线：") + QString::number(dm_.ADO_GT.storedRowCount()) +
          QStringLiteral("点"),
      false);
}

void TTTEform::calcTable() {
  // The headings are set first, so the labels match the content about to be computed.
  setHeadings();
  if (content_[1]->isChecked()) {
    // Angles and distances need only the traverse, not the breakthrough point or α.
    dm_.angles();
    return;
  }
  updateBreakthrough();
  const auto alpha = angleRad(QStringLiteral("α"));
  // `gtCoor` exists only after X and Y are both numbers, which `updateBreakthrough` just checked.
  if (!dm_.gtCoor || !alpha) {
    say(QStringLiteral("需要贯通点坐标X、Y和贯通面方位α"), true);
    return;
  }
  const TinfluenceSums s = dm_.influence(*alpha);
  // The two sums are written with 1 decimal into the ∑Rx and ∑dy boxes.
  setNumber(QStringLiteral("∑Rx"), 1, s.sumRx2);
  setNumber(QStringLiteral("∑dy"), 1, s.sumDy2);
}

void TTTEform::estimateInside() {
  const auto Mi = number(QStringLiteral("洞内剩余值Mi"));
  const auto K = number(QStringLiteral("采用测距精度"));
  const auto rx = number(QStringLiteral("∑Rx"));
  const auto dy = number(QStringLiteral("∑dy"));
  // All four inputs must be numbers; otherwise, or when `insideAnglePrecision` gives nothing, no
  // precision is computed.
  const auto p = Mi && K && rx && dy ? insideAnglePrecision(*Mi, *K, *rx, *dy) : std::nullopt;
  if (!p) {
    // Both results are emptied so no earlier precision stays beside the refusal; "采用精度值" is left
    // as typed.
    edits_[QStringLiteral("测角精度")]->clear();
    edits_[QStringLiteral("采用双导线的精度")]->clear();
    say(QStringLiteral("洞内剩余值Mi对测距精度太小，或没有导线影响参数，测角精度无法计算"), true);
    return;
  }
  setNumber(QStringLiteral("测角精度"), 2, p->single);
  setNumber(QStringLiteral("采用双导线的精度"), 2, p->twin);
}

TTTEboxes TTTEform::boxes() const {
  // A key with no box reads as an empty string, so `TTTEboxes` always receives every field.
  auto t = [this](const char* key) {
    const QLineEdit* e = edits_.value(QString::fromUtf8(key));
    return e ? ss(e->text()) : std::string();
  };
  TTTEboxes b;
  b.tunnelName = t("隧道名称");
  b.entranceChn = t("进口里程");
  b.exitChn = t("出口里程");
  b.breakthroughChn = t("贯通点里程");
  b.lenEntrance = t("进口到贯通面长度");
  b.lenExit = t("出口到贯通面长度");
  b.lenTotal = t("贯通总长度");
  b.X = t("X");
  b.Y = t("Y");
  b.alpha = t("α");
  b.width = t("隧道宽度");
  b.clearance = t("测量视线侧离隧道壁最小");
  b.radius = t("曲线半径");
  b.longestSight = t("洞内曲线最大通视距离");
  // The points are the combos' current texts, so a name typed but not in the list is kept as
  // typed.
  b.portalA = ss(choices_[0]->currentText());
  b.backA = ss(choices_[1]->currentText());
  b.portalB = ss(choices_[2]->currentText());
  b.backB = ss(choices_[3]->currentText());
  b.distA = t("进口到贯通点距离");
  b.azA = t("进口到贯通点的方位");
  b.backLenA = t("进口后视长度");
  b.orientErrA = t("进口方位误差");
  b.adoptedA = t("进口取用值");
  b.distB = t("出口到贯通点距离");
  b.azB = t("出口到贯通点的方位");
  b.backLenB = t("出口后视长度");
  b.orientErrB = t("出口方位误差");
  b.adoptedB = t("出口取用值");
  b.coordError = t("洞外测量坐标误差取值");
  b.rigorous = method_[0]->isChecked();
  b.My = t("横向My");
  b.Mx = t("纵向Mx");
  b.Mq = t("总误差Mq");
  b.Mo = t("洞外使用值Mo");
  b.Mi = t("洞内剩余值Mi");
  b.straightLeg = t("直线段");
  b.curveLeg = t("曲线段");
  b.sumRx = t("∑Rx");
  b.sumDy = t("∑dy");
  b.K = t("采用测距精度");
  b.angleSingle = t("测角精度");
  b.angleTwin = t("采用双导线的精度");
  b.angleAdopted = t("采用精度值");
  return b;
}

namespace {

// Element: column 0 its name, column 1 its text; attributes are children named "@name".
void addNodeItems(QTreeWidgetItem* parent, QTreeWidget* tree, pugi::xml_node node,
                  const TXmlHelper& th) {
  // Only element children become items. Column 0 holds the name and column 1 the element's text,
  // and every item is editable.
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    QTreeWidgetItem* it = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
    it->setText(0, QString::fromUtf8(c.name()));
    it->setText(1, QString::fromUtf8(c.text().get()));
    it->setFlags(it->flags() | Qt::ItemIsEditable);
    // Attributes come before the element's children, so `nodeFromItem` sets them on the node it
    // has just made.
    for (pugi::xml_attribute a = c.first_attribute(); a; a = a.next_attribute()) {
      auto* at = new QTreeWidgetItem(it);
      at->setText(0, QStringLiteral("@") + QString::fromUtf8(a.name()));
      at->setText(1, qs(th.attr(c, a.name())));
      at->setFlags(at->flags() | Qt::ItemIsEditable);
    }
    // Recurses into the element, so the tree mirrors the XML to any depth.
    addNodeItems(it, tree, c, th);
  }
}

void nodeFromItem(TXmlHelper& th, pugi::xml_node parent, const QTreeWidgetItem* it) {
  const QString name = it->text(0);
  // An "@" item becomes an attribute of the node built for its parent item.
  if (name.startsWith(QLatin1Char('@'))) {
    th.setAttr(parent, ss(name.mid(1)), ss(it->text(1)));
    return;
  }
  // The element text goes through `xmlSafeText` before it is stored; children are then built under
  // the new node in tree order.
  pugi::xml_node n = th.addNode(parent, ss(name), xmlSafeText(ss(it->text(1))));
  for (int i = 0; i < it->childCount(); ++i) nodeFromItem(th, n, it->child(i));
}

}  // namespace

void TTTEform::showTree() {
  tree_->clear();
  // Without a document the tree stays empty, which keeps "保存XML结果" disabled.
  if (!dm_.th.hasDocument()) return;
  auto* root = new QTreeWidgetItem(tree_);
  const pugi::xml_node r = dm_.th.root();
  root->setText(0, QString::fromUtf8(r.name()));
  // The root's attributes are listed as "@" children, so `treeDocument` writes them back onto the
  // root.
  for (pugi::xml_attribute a = r.first_attribute(); a; a = a.next_attribute()) {
    auto* at = new QTreeWidgetItem(root);
    at->setText(0, QStringLiteral("@") + QString::fromUtf8(a.name()));
    at->setText(1, QString::fromUtf8(a.value()));
  }
  addNodeItems(root, tree_, r, dm_.th);
  tree_->expandAll();
  // The tree now has items, so the save command's enabled state is refreshed.
  commandsChanged();
}

TXmlHelper TTTEform::treeDocument() const {
  const QTreeWidgetItem* root = tree_->topLevelItem(0);
  // An empty tree gives a document holding only a root named `kReportRoot`.
  TXmlHelper th(root ? ss(root->text(0)) : std::string(kReportRoot));
  if (root)
    for (int i = 0; i < root->childCount(); ++i) nodeFromItem(th, th.root(), root->child(i));
  return th;
}

namespace {

void saveDocument(kvt::shell::TModuleHost* main, const TXmlHelper& th,
                  const std::function<void(const QString&, bool)>& say) {
  // Without a host, or when the dialog is cancelled, nothing is written. A write failure is passed
  // to `say` as failed.
  if (!main) return;
  const QString f =
      main->getSaveFilename(QStringLiteral("选择一个文件名"), QString(), QStringLiteral(".xml"));
  if (f.isEmpty()) return;
  try {
    th.saveToFile(ss(f));
    say(QStringLiteral("XML文件：") + f, false);
  } catch (const std::exception& e) {
    say(qs(e.what()), true);
  }
}

}  // namespace

void TTTEform::buildReport() {
  try {
    // The report document is built from the boxes as shown and from the traverse; a failure leaves
    // the previous document and tree.
    dm_.th = reportCN(boxes(), dm_.ADO_GT);
  } catch (const std::exception& e) {
    say(qs(e.what()), true);
    return;
  }
  showTree();
  // Index 3 is the report page, so the new tree is in view while the save dialog asks for a file.
  pages_->setCurrentIndex(3);
  saveDocument(host(), dm_.th, [this](const QString& t, bool f) { say(t, f); });
}

void TTTEform::saveTreeXml() {
  try {
    // The edited tree replaces `dm_.th`, so later saves write the edits rather than the generated
    // report.
    dm_.th = treeDocument();
  } catch (const std::exception& e) {
    say(qs(e.what()), true);
    return;
  }
  saveDocument(host(), dm_.th, [this](const QString& t, bool f) { say(t, f); });
}

QString TTTEform::officeReport() {
  if (!host()) return {};
  // The dialog suggests ".docx", but `writeBreakthroughReport` chooses by the name: a name ending
  // ".xlsx" gives a workbook.
  const QString f = host()->getSaveFilename(QStringLiteral("保存贯通误差预计报告"), QString(),
                                            QStringLiteral(".docx"));
  if (f.isEmpty()) return {};
  // Returns the file written, or an empty string when the dialog was cancelled or the write
  // failed.
  return writeReport(f) ? f : QString();
}

bool TTTEform::writeReport(const QString& file) {
  try {
    // The report is written from the boxes as they stand now and from the traverse; an error
    // naming the file is shown and gives false.
    kvt::writeBreakthroughReport(boxes(), dm_.ADO_GT, ss(file));
  } catch (const std::exception& e) {
    say(QStringLiteral("报告未能写入：") + qs(e.what()), true);
    return false;
  }
  say(QStringLiteral("贯通误差预计报告已写入 ") + file, false);
  return true;
}

}  // namespace kvt::breakthrough
