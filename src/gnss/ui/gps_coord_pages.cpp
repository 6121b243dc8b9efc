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
#include "shell/table_exchange.h"
#include "shell/ui/table_grid.h"

namespace kvt::gnss {

using kvt::shell::TDBGrid;

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }
std::string ss(const QString& s) { return s.toStdString(); }

QPushButton* button(const QString& caption, QObject* ctx, std::function<void()> f,
                    const QString& hint = {}) {
  auto* b = new QPushButton(caption);
  if (!hint.isEmpty()) b->setToolTip(hint);
  QObject::connect(b, &QPushButton::clicked, ctx, [f = std::move(f)] { f(); });
  return b;
}

QLabel* label(const QString& text) {
  auto* l = new QLabel(text);
  l->setTextFormat(Qt::PlainText);
  return l;
}

std::vector<std::string> boxLines(const QPlainTextEdit* box) {
  std::vector<std::string> lines;
  for (const QString& l : box->toPlainText().split(QLatin1Char('\n'))) lines.push_back(ss(l));
  return lines;
}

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
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    const auto* model = qobject_cast<const kvt::shell::TTableModel*>(index.model());
    if (!model || !model->table()) return;
    const kvt::Table* t = model->table();
    const int f = model->fieldOfColumn(index.column());
    if (f < 0 || index.row() >= t->rowCount()) return;
    const std::string name = kvt::upperAscii(t->field(f).name);
    const kvt::Value& v = t->cell(index.row(), f);
    if (name == "PF" || name == "CYD") {
      const bool* b = std::get_if<bool>(&v);
      option->text = b && *b ? QStringLiteral("√") : QString();
    } else if (name == "CX") {
      const std::string text = kvt::trim(kvt::valueToText(v));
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
  std::shared_ptr<const bool> tenThousand_;
};

TgpsPageHooks infoOnly(std::function<void(const QString&)> info) {
  TgpsPageHooks h;
  h.info = std::move(info);
  return h;
}

QString nowText() {
  return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

}  // namespace

// ------------------------------------------------------------------------------------ Impl

struct TGPScoordPages::Impl {
  TGPScoordPages* self = nullptr;
  kvt::TGPSDM* dm = nullptr;
  kvt::TGPSRuns* runs = nullptr;
  TgpsPageHooks hooks;

  QLineEdit *zoneL = nullptr, *zoneH = nullptr;
  QPushButton *unitDmsDeg = nullptr, *unitDegRad = nullptr;
  QComboBox *compareMethod = nullptr, *heightModel = nullptr;
  std::array<QRadioButton*, 2> relEllipse{};  // "点位相对误差" of the Gauss and independent pages
  std::shared_ptr<bool> tenThousand = std::make_shared<bool>(false);  // "以10000为单位"

  void say(const std::vector<std::string>& lines, bool failed = false) const {
    QStringList l;
    for (const std::string& s : lines) l << qs(s);
    if (l.isEmpty()) return;
    say(l.join(QLatin1Char('\n')), failed);
  }
  void say(const QString& text, bool failed = false) const {
    if (failed && hooks.error)
      hooks.error(text);
    else if (hooks.info)
      hooks.info(text);
  }
  bool threeD() const { return !hooks.threeD || hooks.threeD(); }
  kvt::TgnssReport* report() const { return hooks.report ? hooks.report() : nullptr; }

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

  void updateUnitButtons() {
    const kvt::TGPScoords& c = self->coords_;
    unitDmsDeg->setText(qs(c.dmsDegCaption()));
    unitDegRad->setText(qs(c.degRadCaption()));
    unitDmsDeg->setEnabled(c.dmsDegEnabled());
    unitDegRad->setEnabled(c.degRadEnabled());
  }

  void conversion(const kvt::TcoordResult& r, const QString& done) {
    if (r.ok) say(done + QString::number(r.rows) + QStringLiteral("个点。"));
    say(r.report, !r.ok);
    fitColumns();
  }
  // The coordinate grids' columns wide enough for their values.
  void fitColumns() {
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

  // The grid and its covariance for the statistics, when the last run left one.
  std::optional<kvt::TgridCov> gridCov(bool gauss) const {
    if (gauss) {
      if (runs->Qxy.empty() || runs->Qxy.rows() != 2 * runs->GPS3Dpnts.size()) return {};
      return kvt::TgridCov{&dm->ado_gxy, &runs->Qxy, &runs->GPS3Dpnts, 1.0};
    }
    if (runs->Qxx2.empty() || runs->Qxx2.rows() != 2 * runs->GPS2dpnts.size()) return {};
    return kvt::TgridCov{&dm->ADO_cxy, &runs->Qxx2, &runs->GPS2dpnts, 1e-6};
  }
};

// ------------------------------------------------------------------------ geocentric page

QWidget* TGPScoordPages::Impl::geocentricPage() {
  auto* w = new QWidget;
  auto* lay = new QVBoxLayout(w);
  auto* row = new QHBoxLayout;
  kvt::TGPScoords& c = self->coords_;
  row->addWidget(button(
      QStringLiteral("→"), self,
      [this, &c] { conversion(c.xyzToBlh(), QStringLiteral("地心坐标已转换为大地坐标，共")); },
      QStringLiteral("地心坐标转换为大地坐标(工程椭球和WGS84椭球)")));
  row->addWidget(button(
      QStringLiteral("←"), self,
      [this, &c] { conversion(c.blhToXyz(), QStringLiteral("大地坐标已转换为地心坐标，共")); },
      QStringLiteral("大地坐标转换为地心坐标")));
  row->addWidget(button(
      QStringLiteral("┗>"), self,
      [this, &c] { conversion(c.blhToGauss(), QStringLiteral("大地坐标已投影为高斯坐标，共")); },
      QStringLiteral("大地坐标投影为高斯平面坐标")));
  row->addWidget(button(
      QStringLiteral("<┛"), self,
      [this, &c] { conversion(c.gaussToBlh(), QStringLiteral("高斯坐标已反算为大地坐标，共")); },
      QStringLiteral("高斯平面坐标反算为大地坐标")));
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
  zl->addWidget(button(QStringLiteral("换带"), self, [this, &c] {
    const kvt::TcoordResult r = c.changeZone(ss(zoneL->text()), ss(zoneH->text()));
    say(r.report, !r.ok);
    fitColumns();
  }));
  row->addWidget(zone);
  row->addStretch(1);
  lay->addLayout(row);

  auto* units = new QHBoxLayout;
  unitDmsDeg = button(QStringLiteral("→"), self, [this, &c] {
    c.toggleDmsDeg();
    updateUnitButtons();
  });
  unitDegRad = button(QStringLiteral("→"), self, [this, &c] {
    c.toggleDegRad();
    updateUnitButtons();
  });
  unitDmsDeg->setObjectName(QStringLiteral("unitDmsDeg"));
  unitDegRad->setObjectName(QStringLiteral("unitDegRad"));
  units->addWidget(label(QStringLiteral("dd.mmss(度.分秒)")));
  units->addWidget(unitDmsDeg);
  units->addWidget(label(QStringLiteral("deg(度)")));
  units->addWidget(unitDegRad);
  units->addWidget(label(QStringLiteral("rad(弧度)")));
  units->addStretch(1);
  auto* save = button(
      QStringLiteral("保存"), self,
      [this] {
        if (kvt::TgnssReport* r = report()) {
          r->saveGeocentric(*dm, ss(nowText()));
          say(QStringLiteral("地心坐标已保存到项目成果数据(XML)。"));
        }
      },
      QStringLiteral("保存地心坐标到项目成果数据(XML)"));
  save->setEnabled(static_cast<bool>(hooks.report));
  units->addWidget(save);
  lay->addLayout(units);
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

// ------------------------------------------------------------------------------ grid pages

QWidget* TGPScoordPages::Impl::gridPage(bool gauss) {
  kvt::Table* t = gauss ? &dm->ado_gxy : &dm->ADO_cxy;
  kvt::Table* da = gauss ? &dm->ADO_gDA : &dm->ADO_cDA;
  auto* w = new QWidget;
  auto* outer = new QHBoxLayout(w);
  auto* split = new QSplitter(Qt::Horizontal);
  outer->addWidget(split);

  auto* left = new QWidget;
  auto* lay = new QVBoxLayout(left);
  auto* q = new QHBoxLayout;
  auto* queryText = new QLineEdit;
  queryText->setObjectName(QStringLiteral("queryText"));
  q->addWidget(button(QStringLiteral("查询点"), self, [this, t, queryText] {
    const int r = kvt::queryPoint(*t, ss(queryText->text()));
    if (r >= 0)
      t->moveTo(r);
    else
      say(QStringLiteral("没有找到点名含“") + queryText->text().trimmed() +
          QStringLiteral("”的点。"));
  }));
  q->addWidget(queryText, 1);
  lay->addLayout(q);
  auto* vs = new QSplitter(Qt::Vertical);
  vs->addWidget(makeGrid(t));

  auto* sides = new QWidget;
  auto* sl = new QVBoxLayout(sides);
  sl->setContentsMargins(0, 0, 0, 0);
  auto* sr = new QHBoxLayout;
  auto* distAzim = new QRadioButton(QStringLiteral("距离方位误差"));
  auto* rel = new QRadioButton(QStringLiteral("点位相对误差"));
  relEllipse[gauss ? 0 : 1] = rel;
  distAzim->setChecked(true);
  auto* group = new QButtonGroup(sides);
  group->addButton(distAzim);
  group->addButton(rel);
  auto stats = [this, gauss, da, rel](bool errors) {
    if (da->storedRowCount() == 0) kvt::fillSidePairs(*da, gauss ? dm->ADO_vct : dm->ado_vct2d);
    const std::optional<kvt::TgridCov> g = gridCov(gauss);
    const kvt::TsideErrMode mode =
        rel->isChecked() ? kvt::TsideErrMode::relEllipse : kvt::TsideErrMode::distAzim;
    if (g) {
      kvt::sideStatistics(*da, *g, mode, errors);
      return;
    }
    // Without a run only the distances and azimuths of the grid.
    const kvt::twoarray none;
    const std::vector<std::string> noPnts;
    kvt::sideStatistics(
        *da, kvt::TgridCov{gauss ? &dm->ado_gxy : &dm->ADO_cxy, &none, &noPnts, 1.0}, mode, false);
    if (errors) say(QStringLiteral("还没有平差结果，只计算了距离和方位。"));
  };
  connect(rel, &QRadioButton::toggled, self, [stats] { stats(true); });
  sr->addWidget(distAzim);
  sr->addWidget(rel);
  sr->addWidget(button(
      QStringLiteral("→"), self, [stats] { stats(false); }, QStringLiteral("计算距离方位")));
  auto* showKnown = new QCheckBox(QStringLiteral("显示起算点"));
  showKnown->setChecked(true);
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
  auto* box = new QPlainTextEdit;
  box->setObjectName(QStringLiteral("pointBox"));
  box->setToolTip(QStringLiteral("每行一个点名；“替换”时每行：新点名,旧点名"));
  auto* only = new QCheckBox(QStringLiteral("仅下列点"));
  pl->addWidget(button(QStringLiteral("按下列点序"), self, [this, t, box, only] {
    const kvt::shell::TReorderResult r =
        kvt::shell::reorderByKeys(*t, "pntName", boxLines(box), only->isChecked());
    say(r.problems, !r.done);
  }));
  pl->addWidget(only);
  pl->addWidget(box, 1);
  pl->addWidget(button(
      QStringLiteral("拷贝坐标"), self,
      [t, box] { QApplication::clipboard()->setText(qs(kvt::copyGridPoints(*t, boxLines(box)))); },
      QStringLiteral("拷贝下列点的点名和坐标到剪贴板")));
  pl->addWidget(button(
      QStringLiteral("替换"), self,
      [this, t, box] { say(kvt::TGPSDM::renameByTable(*t, "pntName", boxLines(box)).report()); },
      QStringLiteral("按下列“新点名,旧点名”替换点名")));
  pl->addWidget(button(
      QStringLiteral("复制坐标"), self,
      [this, t] {
        QApplication::clipboard()->setText(qs(kvt::copyGridTable(*t)));
        say(QStringLiteral("坐标已复制到系统剪贴板！"));
      },
      QStringLiteral("复制点名和坐标(pntname,x,y)到剪贴板")));
  auto* save = button(QStringLiteral("保存"), self, [this, gauss] {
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
  });
  save->setEnabled(static_cast<bool>(hooks.report));
  pl->addWidget(save);
  split->addWidget(side);
  split->setStretchFactor(0, 4);
  split->setStretchFactor(1, 1);
  return w;
}

// ------------------------------------------------------------------------ re-survey page

QWidget* TGPScoordPages::Impl::comparePage() {
  kvt::Table* cmp = &dm->ADO_compare;
  kvt::Table* cda = &dm->ADO_compDA;
  auto* w = new QWidget;
  auto* outer = new QHBoxLayout(w);
  auto* split = new QSplitter(Qt::Horizontal);
  outer->addWidget(split);

  auto* left = new QWidget;
  auto* lay = new QVBoxLayout(left);
  auto* fitFirst = new QCheckBox(QStringLiteral("先变换"));
  auto* limit = new QLineEdit(QStringLiteral("15"));
  limit->setMaximumWidth(60);
  auto* showOver = new QCheckBox(QStringLiteral("显示坐标分量“超限”(mm)"));
  showOver->setChecked(true);
  compareMethod = new QComboBox;
  compareMethod->addItems({QStringLiteral("弦长较差"), QStringLiteral("坐标增量弦长较差")});
  auto* K = new QComboBox;
  K->setEditable(true);
  K->addItems({QStringLiteral("250000"), QStringLiteral("200000"), QStringLiteral("130000"),
               QStringLiteral("100000"), QStringLiteral("80000"), QStringLiteral("50000")});
  K->setCurrentText(QStringLiteral("80000"));
  auto* showOk = new QCheckBox(QStringLiteral("显示“合限”"));
  showOk->setChecked(true);
  auto* cap = new QCheckBox(QStringLiteral("精度超过1/100万按1/100万显示"));
  cap->setChecked(true);
  auto options = [=, this] {
    kvt::TcompareOptions o;
    o.fitFirst = fitFirst->isChecked();
    o.limitMm = boxNumber(limit, 15.0);
    o.showOver = showOver->isChecked();
    o.dsMethod = compareMethod->currentIndex();
    o.K = boxNumber(K->lineEdit(), 80000.0);
    o.showOk = showOk->isChecked();
    o.capMillion = cap->isChecked();
    return o;
  };

  auto* r1 = new QHBoxLayout;
  r1->addWidget(button(QStringLiteral("载入原测坐标"), self, [this, cmp] {
    const kvt::shell::TImportResult r = kvt::shell::importFromClipboard(
        *cmp, "name,xd,yd", true, "", ss(QApplication::clipboard()->text()));
    say(QStringLiteral("载入原测坐标：新增") + QString::number(r.appended) +
        QStringLiteral("点，更新") + QString::number(r.updated) + QStringLiteral("点。"));
    say(r.problems, true);
    if (!r.error.empty()) say(qs(r.error), true);
  }));
  auto* copy = button(
      QStringLiteral("&Y拷贝坐标"), self,
      [this, cmp] {
        const int n = kvt::copyToCompare(*cmp, threeD() ? dm->ado_gxy : dm->ADO_cxy);
        say(QStringLiteral("已拷贝") + QString::number(n) + QStringLiteral("个点的平差坐标。"));
      },
      QStringLiteral("拷贝平差后的坐标"));
  copy->setWhatsThis(QStringLiteral("三维平差拷贝高斯坐标，二维平差拷贝独立坐标"));
  r1->addWidget(copy);
  r1->addWidget(fitFirst);
  r1->addWidget(button(QStringLiteral("&P比较"), self,
                       [this, cmp, options] { say(kvt::compareCoordinates(*cmp, options())); }));
  r1->addWidget(limit);
  r1->addWidget(showOver);
  r1->addStretch(1);
  lay->addLayout(r1);

  auto* r2 = new QHBoxLayout;
  auto* split2 = new QCheckBox(QStringLiteral("较差分解到纵横向"));
  auto* typed = new QCheckBox(QStringLiteral("纵向方位："));
  auto* beta = new QLineEdit(QStringLiteral("0"));
  beta->setMaximumWidth(90);
  auto showTN = [cmp](bool on) {
    for (const char* f : {"T", "N"}) cmp->setFieldVisible(cmp->fieldIndex(f), on);
  };
  showTN(false);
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
  r2->addWidget(button(
      QStringLiteral("比较"), self,
      [this, cmp] {
        bool done = false;
        const std::vector<std::string> lines = kvt::compareBySimilarity(*cmp, done);
        if (!done)
          say(QStringLiteral("标记为拟稳点的点少于2个，不能求变换参数。"), true);
        else
          say(lines);
      },
      QStringLiteral("可含大旋转角的平差计算参数比较")));
  auto* chart = button(
      QStringLiteral("图"), self,
      [this, cmp] {
        if (hooks.openChart) hooks.openChart(kvt::compareChart(*cmp));
      },
      QStringLiteral("比较图(以原X或原Y为横坐标轴)"));
  chart->setEnabled(static_cast<bool>(hooks.openChart));
  r2->addWidget(chart);
  r2->addWidget(button(
      QStringLiteral("清理点"), self,
      [this, cmp] {
        say(QStringLiteral("删除了") + QString::number(kvt::cleanCompare(*cmp)) +
            QStringLiteral("个没有坐标值的点。"));
      },
      QStringLiteral("删除没有坐标值的点")));
  auto* all = new QCheckBox(QStringLiteral("全选"));
  connect(all, &QCheckBox::toggled, self, [cmp](bool on) { kvt::markStable(*cmp, on); });
  r2->addWidget(all);
  auto* linked = new QCheckBox(QStringLiteral("关联显示"));
  r2->addWidget(linked);
  auto* byOrder = new QCheckBox(QStringLiteral("按点序"));
  r2->addWidget(byOrder);
  r2->addStretch(1);
  lay->addLayout(r2);

  auto* body = new QHBoxLayout;
  TDBGrid* cmpGrid = makeGrid(cmp);
  body->addWidget(cmpGrid, 1);
  auto* orderPanel = new QWidget;
  orderPanel->setMinimumWidth(150);
  auto* ol = new QVBoxLayout(orderPanel);
  auto* orderBox = new QPlainTextEdit;
  auto* onlyListed = new QCheckBox(QStringLiteral("仅下列点"));
  ol->addWidget(
      button(QStringLiteral("左侧表格按下列点序"), self, [this, cmp, orderBox, onlyListed] {
        const kvt::shell::TReorderResult r =
            kvt::shell::reorderByKeys(*cmp, "name", boxLines(orderBox), onlyListed->isChecked());
        say(r.problems, !r.done);
      }));
  ol->addWidget(onlyListed);
  ol->addWidget(orderBox, 1);
  orderPanel->setVisible(false);
  connect(byOrder, &QCheckBox::toggled, orderPanel, &QWidget::setVisible);
  body->addWidget(orderPanel);
  lay->addLayout(body, 1);
  // "先变换" shows the stable-point column.
  const int pf = cmp->fieldIndex("pf");
  cmp->setFieldVisible(pf, false);
  connect(fitFirst, &QCheckBox::toggled, self,
          [cmp, pf](bool on) { cmp->setFieldVisible(pf, on); });
  split->addWidget(left);

  auto* right = new QWidget;
  auto* rl = new QVBoxLayout(right);
  auto* r3 = new QHBoxLayout;
  r3->addWidget(button(QStringLiteral("导入点对"), self, [this, cmp, cda, options] {
    const kvt::shell::TImportResult r = kvt::shell::importFromClipboard(
        *cda, "this,that", false, "", ss(QApplication::clipboard()->text()));
    say(r.problems, true);
    if (!r.error.empty()) say(qs(r.error), true);
    kvt::TcompareOptions o = options();
    o.dsMethod = 0;
    o.capMillion = true;
    o.showOk = false;
    o.K = 80000;
    kvt::compareSides(*cda, *cmp, o);
  }));
  r3->addWidget(button(QStringLiteral("连续点对"), self, [cmp, cda, options] {
    kvt::consecutivePairs(*cda, *cmp);
    kvt::compareSides(*cda, *cmp, options());
  }));
  r3->addWidget(button(QStringLiteral("&R比较"), self,
                       [cmp, cda, options] { kvt::compareSides(*cda, *cmp, options()); }));
  r3->addStretch(1);
  rl->addLayout(r3);
  auto* r4 = new QHBoxLayout;
  r4->addWidget(label(QStringLiteral("弦长比较方式")));
  r4->addWidget(compareMethod);
  r4->addWidget(label(QStringLiteral("K")));
  r4->addWidget(K);
  r4->addStretch(1);
  rl->addLayout(r4);
  auto* r5 = new QHBoxLayout;
  r5->addWidget(showOk);
  r5->addWidget(cap);
  auto* units = new QCheckBox(QStringLiteral("以10000为单位"));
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
  connect(cmpGrid->tableModel(), &kvt::shell::TTableModel::currentRowChanged, self,
          [follow, cmp, cda] { follow(cmp, "name", cda, "this"); });
  connect(cdaGrid->tableModel(), &kvt::shell::TTableModel::currentRowChanged, self,
          [follow, cmp, cda] { follow(cda, "this", cmp, "name"); });
  auto* r6 = new QHBoxLayout;
  auto* block = new QLineEdit(QStringLiteral("片区1"));
  auto* mark = new QLineEdit(QStringLiteral("CPI"));
  auto* order = new QLineEdit(QStringLiteral("1"));
  order->setToolTip(QStringLiteral("第几次复测"));
  r6->addWidget(label(QStringLiteral("片区")));
  r6->addWidget(block);
  r6->addWidget(label(QStringLiteral("标记")));
  r6->addWidget(mark);
  r6->addWidget(order);
  auto* save = button(QStringLiteral("保存"), self, [=, this] {
    kvt::TgnssReport* r = report();
    if (!r) return;
    kvt::TresurveySave s;
    s.block = ss(block->text().trimmed());
    s.mark = ss(mark->text().trimmed());
    s.order = ss(order->text().trimmed());
    const kvt::TcompareOptions o = options();
    s.limitMm = o.limitMm;
    s.K = o.K;
    s.dsMethod = o.dsMethod;
    s.gauss = threeD();
    dm->readProjection(true);
    const int e = dm->paramRow(kvt::kParamEllipse);
    if (e >= 0)
      s.ellipsoidName = kvt::trim(
          valueToText(dm->ADO_knwnpnt.storedValue(e, dm->ADO_knwnpnt.fieldIndex("pName"))));
    s.centralMeridianDms = kvt::rad2dms(dm->centerLongitude);
    s.projectionHeight = dm->gridHeight0;
    const int g = dm->paramRow(kvt::kParamGrid);
    if (g >= 0)
      s.independentName = kvt::trim(
          valueToText(dm->ADO_knwnpnt.storedValue(g, dm->ADO_knwnpnt.fieldIndex("pName"))));
    r->saveResurvey(*cmp, s);
    say(QStringLiteral("复测比较结果已保存到项目成果数据(XML)。"));
  });
  save->setEnabled(static_cast<bool>(hooks.report));
  r6->addWidget(save);
  rl->addLayout(r6);
  split->addWidget(right);
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 2);
  return w;
}

// ------------------------------------------------------------------- transformation page

QWidget* TGPScoordPages::Impl::transformPage() {
  kvt::Table* t = &dm->ADO_coordTranverse;
  auto* w = new QWidget;
  auto* lay = new QVBoxLayout(w);
  auto* top = new QHBoxLayout;
  auto* pg = new QGroupBox(QStringLiteral("转换参数"));
  auto* pgl = new QHBoxLayout(pg);
  auto* seven = new QRadioButton(QStringLiteral("&7参数"));
  auto* four = new QRadioButton(QStringLiteral("&4参数"));
  seven->setChecked(true);
  pgl->addWidget(seven);
  pgl->addWidget(four);
  auto* mg = new QGroupBox(QStringLiteral("转换模型"));
  auto* mgl = new QHBoxLayout(mg);
  auto* bursa = new QRadioButton(QStringLiteral("布尔莎(&Bursa)"));
  auto* molo = new QRadioButton(QStringLiteral("莫洛金斯基(&Molodensky)"));
  bursa->setChecked(true);
  mgl->addWidget(bursa);
  mgl->addWidget(molo);
  auto* given = new QCheckBox(QStringLiteral("使用下列参数转换坐标"));
  top->addWidget(pg);
  top->addWidget(mg);
  top->addWidget(given);
  lay->addLayout(top);
  auto* pl = new QGridLayout;
  const char* names[10] = {"dk", "εX", "εY", "εZ", "△X", "△Y", "△Z", "Xr", "Yr", "Zr"};
  auto params = std::make_shared<std::array<QLineEdit*, 10>>();
  for (int i = 0; i < 10; ++i) {
    (*params)[i] = new QLineEdit;
    pl->addWidget(label(QString::fromUtf8(names[i])), i / 5 * 2, i % 5);
    pl->addWidget((*params)[i], i / 5 * 2 + 1, i % 5);
  }
  lay->addLayout(pl);
  auto* run = button(QStringLiteral("转换"), self, [=, this] {
    kvt::TtransOptions o;
    o.seven = seven->isChecked();
    o.model = bursa->isChecked() ? 'B' : 'M';
    o.useGiven = given->isChecked();
    for (int i = 0; i < 10; ++i) o.params[i] = boxNumber((*params)[i], 0.0);
    std::vector<std::string> report;
    const bool ok = kvt::coordTransform(*t, o, report);
    say(report, !ok);
    if (ok && !o.useGiven)
      for (int i = 0; i < 10; ++i) (*params)[i]->setText(qs(kvt::fmtNum(30, 9, o.params[i])));
  });
  auto* rr = new QHBoxLayout;
  rr->addWidget(run);
  rr->addStretch(1);
  lay->addLayout(rr);
  lay->addWidget(makeGrid(t), 1);
  return w;
}

// ------------------------------------------------------------------ angles and heights

QWidget* TGPScoordPages::Impl::anglePage() {
  auto* w = new QWidget;
  auto* lay = new QVBoxLayout(w);
  auto* row = new QHBoxLayout;
  row->addWidget(button(
      QStringLiteral("计算"), self,
      [this] {
        const std::optional<kvt::TgridCov> g = gridCov(threeD());
        if (!g) {
          say(QStringLiteral("还没有平差结果，不能计算角度及其精度。"), true);
          return;
        }
        kvt::angleStatistics(dm->ADO_angle, *g);
      },
      QStringLiteral("按平差后的坐标计算角度及其精度")));
  row->addStretch(1);
  lay->addLayout(row);
  lay->addWidget(makeGrid(&dm->ADO_angle), 1);
  return w;
}

QWidget* TGPScoordPages::Impl::heightPage() {
  kvt::Table* t = &dm->ADO_GPSH;
  auto* w = new QWidget;
  auto* lay = new QVBoxLayout(w);
  auto* row = new QHBoxLayout;
  auto* freeShift = new QCheckBox(QStringLiteral("自由变换"));
  auto* tilt = new QCheckBox(QStringLiteral("增强"));
  row->addWidget(freeShift);
  row->addWidget(tilt);
  row->addWidget(button(QStringLiteral("复测比较"), self, [this, t, freeShift, tilt] {
    std::vector<std::string> report;
    const bool ok = kvt::heightCompare(*t, {freeShift->isChecked(), tilt->isChecked()}, report);
    say(report, !ok);
  }));
  row->addWidget(label(QStringLiteral("拟合模型")));
  heightModel = new QComboBox;
  for (int m = 0; m < 3; ++m)
    heightModel->addItem(
        QString::fromUtf8(kvt::heightModelName(static_cast<kvt::THeightModel>(m))));
  row->addWidget(heightModel);
  row->addWidget(button(QStringLiteral("拟合"), self, [this, t] {
    std::vector<std::string> report;
    const bool ok =
        kvt::heightFit(*t, static_cast<kvt::THeightModel>(heightModel->currentIndex()), report);
    say(report, !ok);
  }));
  row->addStretch(1);
  lay->addLayout(row);
  lay->addWidget(makeGrid(t), 1);
  return w;
}

// ------------------------------------------------------------------------------ the page

TGPScoordPages::TGPScoordPages(kvt::TGPSDM& dm, kvt::TGPSRuns& runs, TgpsPageHooks hooks,
                               QWidget* parent)
    : QWidget(parent), d_(std::make_unique<Impl>()), coords_(dm) {
  d_->self = this;
  d_->dm = &dm;
  d_->runs = &runs;
  d_->hooks = std::move(hooks);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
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

TGPScoordPages::TGPScoordPages(kvt::TGPSDM& dm, kvt::TGPSRuns& runs,
                               std::function<void(const QString&)> info, QWidget* parent)
    : TGPScoordPages(dm, runs, infoOnly(std::move(info)), parent) {}

TGPScoordPages::~TGPScoordPages() = default;

kvt::shell::TCommandTable TGPScoordPages::commands() { return {}; }

QString TGPScoordPages::zoneMeridianText() const { return d_->zoneL->text(); }
QString TGPScoordPages::zoneHeightText() const { return d_->zoneH->text(); }
void TGPScoordPages::setZoneTexts(const QString& meridian, const QString& height) {
  d_->zoneL->setText(meridian);
  d_->zoneH->setText(height);
}
int TGPScoordPages::compareMethod() const { return d_->compareMethod->currentIndex(); }
void TGPScoordPages::setCompareMethod(int item) {
  if (item >= 0 && item < d_->compareMethod->count()) d_->compareMethod->setCurrentIndex(item);
}
int TGPScoordPages::heightModel() const { return d_->heightModel->currentIndex(); }
void TGPScoordPages::setHeightModel(int item) {
  if (item >= 0 && item < d_->heightModel->count()) d_->heightModel->setCurrentIndex(item);
}

void TGPScoordPages::projectLoaded() {
  coords_.resetBlhUnit();
  d_->updateUnitButtons();
}

void TGPScoordPages::runFinished() {
  // A run writes the geodetic table in d.mmss.
  coords_.resetBlhUnit();
  d_->updateUnitButtons();
  const int page = d_->runs->lastRun == 2 ? 1 : 0;
  const kvt::TsideErrMode mode = d_->relEllipse[page] && d_->relEllipse[page]->isChecked()
                                     ? kvt::TsideErrMode::relEllipse
                                     : kvt::TsideErrMode::distAzim;
  kvt::statisticsAfterRun(*d_->dm, *d_->runs, mode);
  d_->fitColumns();
}

}  // namespace kvt::gnss
