// The GNSS window's coordinate and chart pages, offscreen: the buttons run the module's
// operations on a small project and the grids show the results.
#include <gtest/gtest.h>

#include <QApplication>
#include <cmath>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

#include "foundations/angles.h"
#include "gnss/gps_report_xml.h"
#include "gnss/ui/gps_chart_page.h"
#include "gnss/ui/gps_coord_pages.h"
#include "shell/ui/table_grid.h"
#include "shell/ui/veyer_form.h"

namespace kvt::gnss {
namespace {

using kvt::shell::TDBGrid;

// Three points near 114°E on WGS84, meridian 114, Y constant 500 km.
void fill(TGPSDM& dm) {
  // The arguments are the central meridian in degrees, then a value left at zero, then the Y
  // constant of 500 km that is added to every Gauss y.
  dm.newProjectParams(114.0, 0.0, 500000.0);
  const TEllipse wgs;
  // Each row holds latitude and longitude in degrees and then the height in metres. Only the
  // degree values are turned into radians before they are passed to BLH2XYZ.
  const double pts[3][3] = {{30.5, 114.3, 50.0}, {30.53, 114.33, 60.0}, {30.48, 114.36, 45.0}};
  const char* names[3] = {"G1", "G2", "G3"};
  for (int i = 0; i < 3; ++i) {
    const coor_3 X = wgs.BLH2XYZ({pts[i][0] * kPi / 180, pts[i][1] * kPi / 180, pts[i][2]});
    // Ids start at 1 while the loop index starts at 0. The rows give G1, G2 and G3 in that order,
    // so later code can reach G1 as row 0.
    dm.ADO_XYZ.appendStoredRow({std::int64_t{i + 1}, std::string(names[i]), X.x, X.y, X.z});
  }
}

// The three points with G1 fixed in three dimensions, the precision row, and the three baselines
// G1-G2, G2-G3, G1-G3 that miss closing by a few millimetres, all with one covariance.
void fillTriangle(TGPSDM& dm) {
  fill(dm);
  // The precision row goes into the known-point table before the fixed row, so the fixed G1 sits
  // in the second row.
  dm.ADO_knwnpnt.appendStoredRow({std::string(kParamPrecision)});
  auto xyzOf = [&](int r) {
    return coor_3{std::get<double>(dm.ADO_XYZ.cell(r, "X")),
                  std::get<double>(dm.ADO_XYZ.cell(r, "Y")),
                  std::get<double>(dm.ADO_XYZ.cell(r, "Z"))};
  };
  const coor_3 g1 = xyzOf(0);
  // G1 is fixed at exactly its own computed XYZ, so the adjustment has nothing to pull at that
  // point.
  dm.ADO_knwnpnt.appendStoredRow({std::string(kFixed3D), std::string("G1"), g1.x, g1.y, g1.z});
  const int ends[3][2] = {{0, 1}, {1, 2}, {0, 2}};
  for (int j = 0; j < 3; ++j) {
    const coor_3 A = xyzOf(ends[j][0]), B = xyzOf(ends[j][1]);
    TvctRow v;
    v.this_ = "G" + std::to_string(ends[j][0] + 1);
    v.that = "G" + std::to_string(ends[j][1] + 1);
    // The offsets depend on j. For j=0 they are dx −2, dy 0, dz +1 mm; for j=1 they are 0, −1, +1
    // mm; for j=2 they are +2, −2, +1 mm. G1-G2 plus G2-G3 minus G1-G3 therefore misses by −4, +1
    // and +1 mm.
    v.d[0] = B.x - A.x + 0.002 * (j - 1);
    v.d[1] = B.y - A.y - 0.001 * j;
    v.d[2] = B.z - A.z + 0.001;
    // The same six covariance numbers are copied into every baseline, so no baseline is weighted
    // above another.
    const double c6[6] = {0.04, 0.05, 0.06, 0.01, -0.005, 0.012};
    for (int k = 0; k < 6; ++k) v.c[k] = c6[k];
    dm.appendVct(v);
  }
}

// A button made from the command row `id`.
QPushButton* byId(QWidget* root, const char* id) {
  // findChild looks through all descendants by objectName and returns nullptr when no button
  // carries that command id.
  return root->findChild<QPushButton*>(QString::fromUtf8(id));
}

// A window holding only the coordinate pages: their buttons are made from its command rows.
class TpagesForm : public kvt::shell::TVeyerForm {
 public:
  // The form has no parent. The pages take the form as their Qt parent, so the form deletes them.
  TpagesForm(TGPSDM& dm, TGPSRuns& runs, TgpsPageHooks hooks) : TVeyerForm(nullptr) {
    pages = new TGPScoordPages(*this, dm, runs, std::move(hooks), this);
    // pages is assigned before refreshControls runs, so the command lambda below returns the real
    // pages and not nullptr when the buttons are built.
    refreshControls();
  }
  int moduleKind() const override { return 0; }
  void initialForm(const QString&) override {}

  TGPScoordPages* pages = nullptr;

 protected:
  kvt::shell::TCommandTable commands() override {
    // The lambda reads pages only when it is called, so the command rows can be declared before
    // the pages exist.
    return TGPScoordPages::commands([this] { return pages; });
  }
};

// The grid is matched by the address of the table it shows, not by name. The result is nullptr
// when no grid under root shows t.
TDBGrid* gridOf(QWidget* root, const Table& t) {
  for (TDBGrid* g : root->findChildren<TDBGrid*>())
    if (g->table() == &t) return g;
  return nullptr;
}

QString shown(TDBGrid* g, int row, const char* field) {
  // The field name becomes the table's field index, and that index becomes the model column. Grid
  // columns need not follow table field order.
  const int col = g->tableModel()->columnOfField(g->table()->fieldIndex(field));
  // DisplayRole gives the text the user sees, rounded to the column's decimals and in the current
  // angle unit.
  return g->model()->data(g->model()->index(row, col), Qt::DisplayRole).toString();
}

// Pane collects the info and error hooks' messages in order. The hooks capture this, so each test
// declares its Pane before the form that uses it.
struct Pane {
  QStringList info, errors;
  TgpsPageHooks hooks() {
    TgpsPageHooks h;
    h.info = [this](const QString& s) { info << s; };
    h.error = [this](const QString& s) { errors << s; };
    return h;
  }
};

TEST(GpsCoordPages, ConversionButtonsFillTheGridsAndUnitsToggle) {
  TGPSDM dm;
  fill(dm);
  TGPSRuns runs(dm);
  Pane pane;
  TpagesForm form(dm, runs, pane.hooks());
  TGPScoordPages& pages = *form.pages;
  pages.resize(1200, 800);
  QTabWidget* tabs = pages.tabs();
  // The seven tabs in order: geocentric, Gauss, independent grid, resurvey comparison, and three
  // converter tabs.
  ASSERT_EQ(tabs->count(), 7);
  const QStringList captions{"&D地心坐标",       "&G高斯坐标", "&A独立坐标", "&F复测比较",
                             "空间直角坐标转换", "角度",       "高程"};
  for (int i = 0; i < tabs->count(); ++i) EXPECT_EQ(tabs->tabText(i), captions[i]);
  QWidget* geo = tabs->widget(0);

  QPushButton* toBlh = byId(geo, "gnss.coord.xyzToBlh");
  ASSERT_NE(toBlh, nullptr);
  // xyzToBlh fills both ADO_BLH and mt_wgs84BLH from the three XYZ rows and reports the point
  // count through info.
  toBlh->click();
  TDBGrid* blh = gridOf(geo, dm.ADO_BLH);
  TDBGrid* w84 = gridOf(geo, dm.mt_wgs84BLH);
  ASSERT_NE(blh, nullptr);
  ASSERT_NE(w84, nullptr);
  EXPECT_EQ(blh->model()->rowCount(), 3);
  EXPECT_EQ(w84->model()->rowCount(), 3);
  EXPECT_EQ(shown(blh, 0, "pntName"), "G1");
  // Latitude starts out shown as d.mmss. 30.5° is 30°30', shown as 30.3000, and dms2degC brings it
  // back to 30.5.
  EXPECT_NEAR(dms2degC(shown(w84, 0, "B").toDouble()), 30.5, 1e-9);
  ASSERT_FALSE(pane.info.isEmpty());
  EXPECT_TRUE(pane.info.back().contains(QStringLiteral("3个点")));

  byId(geo, "gnss.coord.blhToGauss")->click();
  TDBGrid* gxy = gridOf(tabs->widget(1), dm.ado_gxy);
  ASSERT_NE(gxy, nullptr);
  // blhToGauss writes ado_gxy, whose grid sits on the Gauss tab and not on the geocentric tab.
  EXPECT_EQ(gxy->model()->rowCount(), 3);
  // G1 lies 0.3° east of the meridian: y a little under 528.7 km.
  EXPECT_NEAR(shown(gxy, 0, "y").toDouble(), 528760.0, 200.0);

  auto* dmsDeg = byId(geo, "gnss.coord.unitDmsDeg");
  auto* degRad = byId(geo, "gnss.coord.unitDegRad");
  ASSERT_TRUE(dmsDeg && degRad);
  EXPECT_EQ(dmsDeg->text(), "→");
  // At first the unit is d.mmss. The degree-to-radian button stays disabled until the angles are
  // in decimal degrees.
  EXPECT_FALSE(degRad->isEnabled());
  dmsDeg->click();
  EXPECT_EQ(dmsDeg->text(), "←");
  EXPECT_TRUE(degRad->isEnabled());
  // After one "→" click the latitude shows plainly as 30.5, the arrow flips to "←", and the radian
  // step becomes available.
  EXPECT_NEAR(shown(blh, 0, "B").toDouble(), 30.5, 1e-9);
  degRad->click();
  // In radians the d.mmss step is locked, so the units can only go back the way they came.
  EXPECT_FALSE(dmsDeg->isEnabled());
  // The grid shows the column's decimals; the stored value is exact.
  EXPECT_NEAR(blh->model()
                  ->index(0, blh->tableModel()->columnOfField(blh->table()->fieldIndex("L")))
                  .data(Qt::EditRole)
                  .toDouble(),
              114.3 * kPi / 180, 1e-12);
  // A run writes d.mmss again: the buttons follow, and the side table gets its statistics.
  for (const auto& [a, b] : {std::pair{"G1", "G2"}, std::pair{"G2", "G3"}, std::pair{"G1", "G3"}}) {
    // The lookup is by point name and not by row, so it does not depend on the table's order.
    const auto X = [&](const char* n) {
      const int r = dm.ADO_XYZ.find("pntName", Value{std::string(n)});
      return coor_3{std::get<double>(dm.ADO_XYZ.cell(r, "X")),
                    std::get<double>(dm.ADO_XYZ.cell(r, "Y")),
                    std::get<double>(dm.ADO_XYZ.cell(r, "Z"))};
    };
    TvctRow v;
    v.this_ = a;
    v.that = b;
    // Every baseline is shifted +2 mm in x and −1 mm in y. Going around the triangle, x misses by
    // +2 mm and y by −1 mm, which gives residuals to compute statistics from.
    v.d[0] = X(b).x - X(a).x + 0.002;
    v.d[1] = X(b).y - X(a).y - 0.001;
    v.d[2] = X(b).z - X(a).z;
    // Only the first three covariance entries are set. The rest keep their default values.
    v.c[0] = v.c[1] = v.c[2] = 0.04;
    v.sessn = "S1";
    dm.appendVct(v);
  }
  const int g1 = dm.ADO_XYZ.find("pntName", Value{std::string("G1")});
  dm.ADO_knwnpnt.appendStoredRow(
      {std::string(kFixed3D), std::string("G1"), std::get<double>(dm.ADO_XYZ.cell(g1, "X")),
       std::get<double>(dm.ADO_XYZ.cell(g1, "Y")), std::get<double>(dm.ADO_XYZ.cell(g1, "Z"))});
  // A default-option run needs the baselines above and at least the fixed G1 as a datum.
  ASSERT_TRUE(runs.adjust({}));
  // runFinished must be called by hand here because the run did not start from a button. It resets
  // the unit buttons and fills the side table ADO_gDA.
  pages.runFinished();
  EXPECT_EQ(dm.ADO_gDA.storedRowCount(), 3);
  EXPECT_FALSE(isNull(dm.ADO_gDA.cell(0, "dist")));
  EXPECT_FALSE(isNull(dm.ADO_gDA.cell(0, "derr")));
  // After the run the angles are d.mmss again, so the toggles return to their starting state even
  // though the user had switched to radians.
  EXPECT_EQ(dmsDeg->text(), "→");
  EXPECT_TRUE(dmsDeg->isEnabled());
  EXPECT_FALSE(degRad->isEnabled());
}

TEST(GpsCoordPages, ZoneChangeFromTheBoxesReportsOrRefuses) {
  TGPSDM dm;
  fill(dm);
  TGPSRuns runs(dm);
  Pane pane;
  TpagesForm form(dm, runs, pane.hooks());
  TGPScoordPages& pages = *form.pages;
  QWidget* geo = pages.tabs()->widget(0);
  byId(geo, "gnss.coord.xyzToBlh")->click();
  byId(geo, "gnss.coord.blhToGauss")->click();
  QPushButton* zone = byId(geo, "gnss.coord.changeZone");
  ASSERT_NE(zone, nullptr);

  // An empty meridian box is refused with one error that names the meridian field, and no
  // projection is changed.
  pages.setZoneTexts(QString(), QStringLiteral("0"));
  zone->click();
  ASSERT_EQ(pane.errors.size(), 1);
  EXPECT_TRUE(pane.errors[0].contains(QStringLiteral("中央经线(dms)")));

  pages.setZoneTexts(QStringLiteral("115"), QStringLiteral("300"));
  EXPECT_EQ(pages.zoneMeridianText(), "115");
  // With 115 and height 300 the zone change succeeds and adds no error. The info line names the
  // old meridian 114, then the new meridian and the height.
  zone->click();
  EXPECT_EQ(pane.errors.size(), 1);
  ASSERT_FALSE(pane.info.isEmpty());
  EXPECT_TRUE(
      pane.info.back().startsWith(QStringLiteral("投影换带完成，原中央子午线经度(dms):114")));
  EXPECT_TRUE(
      pane.info.back().endsWith(QStringLiteral("中央子午线经度(dms):115,  投影面大地高(m):300.")));
  // G1 is now 0.7° west of the meridian.
  TDBGrid* gxy = gridOf(pages.tabs()->widget(1), dm.ado_gxy);
  // G1 at 114.3° lies west of 115°, so its y falls below the 500 km constant.
  EXPECT_LT(shown(gxy, 0, "y").toDouble(), 500000.0);
}

TEST(GpsCoordPages, GridPageQueryCopyAndRename) {
  TGPSDM dm;
  fill(dm);
  TGPSRuns runs(dm);
  Pane pane;
  int changes = 0;
  TgpsPageHooks h = pane.hooks();
  // changed is counted to show that the conversions report data edits through the hook.
  h.changed = [&] { ++changes; };
  TpagesForm form(dm, runs, h);
  TGPScoordPages& pages = *form.pages;
  QWidget* geo = pages.tabs()->widget(0);
  byId(geo, "gnss.coord.xyzToBlh")->click();
  byId(geo, "gnss.coord.blhToGauss")->click();
  EXPECT_GT(changes, 0);
  QWidget* page = pages.tabs()->widget(1);

  page->findChild<QLineEdit*>(QStringLiteral("queryText"))->setText(QStringLiteral("g3"));
  // The query ignores letter case: "g3" finds G3, which is in row 2 because recNo counts from 0.
  byId(page, "gnss.coord.gauss.query")->click();
  EXPECT_EQ(dm.ado_gxy.recNo(), 2);

  byId(page, "gnss.coord.gauss.copy")->click();
  // The copy is one "name,x,y" line per row, each ending in a newline. Three rows split into four
  // parts, and the last part is empty.
  const QStringList lines = QApplication::clipboard()->text().split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 4);  // three rows and the empty end
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("G1,")));
  EXPECT_EQ(lines[0].count(QLatin1Char(',')), 2);

  auto* box = page->findChild<QPlainTextEdit*>(QStringLiteral("pointBox"));
  // Each line is "new,old". "CP1,g1" renames G1 with case ignored; "CP9,X9" matches nothing. The
  // two names left out of the list, G2 and G3, are counted as not replaced.
  box->setPlainText(QStringLiteral("CP1,g1\nCP9,X9"));
  byId(page, "gnss.coord.gauss.rename")->click();
  EXPECT_EQ(valueToText(dm.ado_gxy.storedValue(0, dm.ado_gxy.fieldIndex("pntName"))), "CP1");
  ASSERT_FALSE(pane.info.isEmpty());
  // G2 and G3 were not in the list.
  EXPECT_TRUE(pane.info.back().contains(QStringLiteral("有2个点名没有被替换")));

  // "→" of the side table: the sides of the baselines with their grid distances.
  TvctRow v;
  v.this_ = "CP1";
  v.that = "G2";
  // The new baseline carries only its end names. The sides button uses just those names and the
  // Gauss coordinates.
  dm.appendVct(v);
  byId(page, "gnss.coord.gauss.sides")->click();
  ASSERT_EQ(dm.ADO_gDA.storedRowCount(), 1);
  const double dx =
      std::get<double>(dm.ado_gxy.cell(1, "x")) - std::get<double>(dm.ado_gxy.cell(0, "x"));
  const double dy =
      std::get<double>(dm.ado_gxy.cell(1, "y")) - std::get<double>(dm.ado_gxy.cell(0, "y"));
  // At this point row 0 is CP1 and row 1 is G2, so the side length is their plane distance.
  EXPECT_NEAR(std::get<double>(dm.ADO_gDA.cell(0, "dist")), std::hypot(dx, dy), 1e-4);
  // Without an adjustment there is no distance error to fill in.
  EXPECT_TRUE(isNull(dm.ADO_gDA.cell(0, "derr")));

  box->setPlainText(QStringLiteral("G3\nCP1"));
  for (QCheckBox* c : page->findChildren<QCheckBox*>())
    if (c->text() == QStringLiteral("仅下列点")) c->setChecked(false);
  // With "仅下列点" cleared, the listed points come first in list order (G3, CP1) and the rest follow
  // (G2).
  byId(page, "gnss.coord.gauss.reorder")->click();
  TDBGrid* g = gridOf(page, dm.ado_gxy);
  EXPECT_EQ(shown(g, 0, "pntName"), "G3");
  EXPECT_EQ(shown(g, 1, "pntName"), "CP1");
  EXPECT_EQ(shown(g, 2, "pntName"), "G2");
}

// A two-dimensional run too large for the whole Qxx2 keeps its cofactors in the sparse solution;
// the independent grid's angle precisions still come from it.
TEST(GpsCoordPages, GridPrecisionsAfterATwoDimensionalRunWithoutTheWholeQxx2) {
  TGPSDM dm;
  fillTriangle(dm);
  TGPSRuns runs(dm);
  TGPSRunOptions o;
  // wholeCofactorsUpTo 0 stops the run from forming the whole Qxx2 at any size. The cofactors stay
  // only in the sparse solution, which cofactors2ByEntry confirms.
  o.threeD = false;
  o.solver = solverPath::sparse;
  o.wholeCofactorsUpTo = 0;
  ASSERT_TRUE(runs.adjust(o));
  ASSERT_TRUE(runs.cofactors2ByEntry());
  Pane pane;
  TgpsPageHooks h = pane.hooks();
  // threeD false makes the angle command read the two-dimensional run's cofactors.
  h.threeD = [] { return false; };
  TpagesForm form(dm, runs, h);
  // The search starts at the form, so the button is found on whichever tab holds it.
  byId(&form, "gnss.coord.angles")->click();
  EXPECT_TRUE(pane.errors.isEmpty()) << pane.errors.join(QLatin1Char('\n')).toStdString();
}

// A three-dimensional run solved sparsely forms no whole Qxy: the Gauss grid page's angle
// precisions come from the blocks of the sparse solution; before a run there are none.
TEST(GpsCoordPages, GaussGridAnglePrecisionsFromASparseRun) {
  TGPSDM dm;
  fillTriangle(dm);
  // One angle at G1, from back sight G2 to fore sight G3. Its "ma" cell is empty until the angles
  // are computed.
  dm.ADO_angle.appendStoredRow({});
  dm.ADO_angle.setStoredValue(0, dm.ADO_angle.fieldIndex("back"), std::string("G2"));
  dm.ADO_angle.setStoredValue(0, dm.ADO_angle.fieldIndex("stn"), std::string("G1"));
  dm.ADO_angle.setStoredValue(0, dm.ADO_angle.fieldIndex("fore"), std::string("G3"));
  TGPSRuns runs(dm);
  Pane pane;
  TgpsPageHooks h = pane.hooks();
  h.threeD = [] { return true; };
  TpagesForm form(dm, runs, h);
  byId(&form, "gnss.coord.angles")->click();
  // Before any run there are no cofactors, so the command reports exactly one error.
  EXPECT_EQ(pane.errors.size(), 1) << "no run yet";
  pane.errors.clear();
  TGPSRunOptions o;
  o.solver = solverPath::sparse;
  ASSERT_TRUE(runs.adjust(o));
  ASSERT_TRUE(runs.cofactorsByEntry() && runs.gaussCofactors());
  // An empty Qxy shows that the precisions below can only come from the sparse blocks.
  EXPECT_TRUE(runs.Qxy.empty());
  byId(&form, "gnss.coord.angles")->click();
  EXPECT_TRUE(pane.errors.isEmpty()) << pane.errors.join(QLatin1Char('\n')).toStdString();
  const Value ma = dm.ADO_angle.storedValue(0, dm.ADO_angle.fieldIndex("ma"));
  ASSERT_TRUE(std::holds_alternative<double>(ma));
  // A positive double in "ma" shows the angle precision was computed and written back to the row.
  EXPECT_GT(std::get<double>(ma), 0.0);
}

TEST(GpsCoordPages, ResurveyChartGoesToTheHook) {
  TGPSDM dm;
  TGPSRuns runs(dm);
  Pane pane;
  std::vector<kvt::ChartRequest> charts;
  TgpsPageHooks h = pane.hooks();
  h.openChart = [&](const kvt::ChartRequest& r) { charts.push_back(r); };
  TpagesForm form(dm, runs, h);
  TGPScoordPages& pages = *form.pages;
  // The resurvey row for point A differs by 1 mm and 2 mm in its two coordinate pairs, which gives
  // the chart something to plot.
  dm.ADO_compare.appendStoredRow({std::string("A"), 1.0, 2.0, 1.001, 2.002});
  byId(pages.tabs()->widget(3), "gnss.coord.compare.chart")->click();
  // The chart button opens nothing itself. It hands exactly one request to the openChart hook.
  ASSERT_EQ(charts.size(), 1u);
  EXPECT_EQ(charts[0].xLabel, "点名");
  EXPECT_EQ(charts[0].series1, "Δx(mm)");
}

// The save buttons act only with a project report to write to, "图" only with a chart to open;
// every button shows its row's caption and hint.
TEST(GpsCoordPages, ButtonsFollowTheirRowsAndTheHooksGiven) {
  TGPSDM dm;
  TGPSRuns runs(dm);
  TgnssReport report;
  const char* needHooks[] = {"gnss.coord.saveGeocentric", "gnss.coord.gauss.save",
                             "gnss.coord.grid.save", "gnss.coord.compare.save",
                             "gnss.coord.compare.chart"};
  // Each pass builds a fresh Pane and form, so button states from one pass cannot carry over to
  // the next. The report is shared because nothing writes to it here.
  for (const bool withHooks : {false, true}) {
    SCOPED_TRACE(withHooks ? "with report and chart" : "information only");
    Pane pane;
    TgpsPageHooks h = pane.hooks();
    if (withHooks) {
      h.report = [&] { return &report; };
      h.openChart = [](const kvt::ChartRequest&) {};
    }
    TpagesForm form(dm, runs, h);
    for (const char* id : needHooks) {
      QPushButton* b = byId(&form, id);
      ASSERT_NE(b, nullptr) << id;
      // These five buttons follow the hooks: enabled only when a report getter, or a chart opener,
      // was given.
      EXPECT_EQ(b->isEnabled(), withHooks) << id;
    }
    const kvt::shell::TCommandTable& rows = form.commandTable();
    for (QPushButton* b : form.findChildren<QPushButton*>()) {
      const kvt::shell::TCommand* row = rows.find(b->objectName());
      // Every button on the form must come from a command row; a button without a row fails here.
      ASSERT_NE(row, nullptr) << b->text().toStdString();
      EXPECT_EQ(b->toolTip(), row->hint);
      // The unit buttons' text changes to arrows at runtime, so only their hint is compared with
      // the row.
      if (!b->objectName().contains(QStringLiteral("unit"))) {
        EXPECT_EQ(b->text(), row->caption);
      }
    }
    // The query does not depend on the hooks and is enabled in both passes.
    EXPECT_TRUE(byId(&form, "gnss.coord.grid.query")->isEnabled());
  }
}

TEST(GpsCoordPages, LinkedDisplayFollowsTheOtherTable) {
  TGPSDM dm;
  TGPSRuns runs(dm);
  Pane pane;
  TpagesForm form(dm, runs, pane.hooks());
  TGPScoordPages& pages = *form.pages;
  QWidget* page = pages.tabs()->widget(3);
  // The compare rows are A, B and C. The compDA rows start with "a" and "C", so matching must
  // ignore letter case.
  for (const char* n : {"A", "B", "C"}) dm.ADO_compare.appendStoredRow({std::string(n)});
  dm.ADO_compDA.appendStoredRow({std::string("a"), std::string("B")});
  dm.ADO_compDA.appendStoredRow({std::string("C"), std::string("A")});
  dm.ADO_compare.moveTo(0);
  dm.ADO_compDA.moveTo(0);
  // Unticked: nothing follows.
  dm.ADO_compare.moveTo(2);
  // The box is still unticked, so moving the compare table leaves compDA where it was.
  EXPECT_EQ(dm.ADO_compDA.recNo(), 0);
  for (QCheckBox* c : page->findChildren<QCheckBox*>())
    if (c->text() == QStringLiteral("关联显示")) c->setChecked(true);
  dm.ADO_compare.moveTo(0);  // "A" finds "a", letter case ignored
  EXPECT_EQ(dm.ADO_compDA.recNo(), 0);
  dm.ADO_compare.moveTo(2);
  // Compare row 2 is "C", which leads to compDA row 1, the row that starts with "C".
  EXPECT_EQ(dm.ADO_compDA.recNo(), 1);
  dm.ADO_compDA.moveTo(0);
  // The link works both ways: moving compDA to its "a" row brings the compare table back to "A".
  EXPECT_EQ(dm.ADO_compare.recNo(), 0);
}

TEST(GpsCoordPages, SaveButtonsWriteTheReportAndRefuseGeodeticInDegrees) {
  TGPSDM dm;
  fill(dm);
  TGPSRuns runs(dm);
  TgnssReport report;
  Pane pane;
  TgpsPageHooks h = pane.hooks();
  h.report = [&] { return &report; };
  TpagesForm form(dm, runs, h);
  TGPScoordPages& pages = *form.pages;
  QWidget* geo = pages.tabs()->widget(0);
  QWidget* gauss = pages.tabs()->widget(1);
  byId(geo, "gnss.coord.xyzToBlh")->click();
  byId(geo, "gnss.coord.blhToGauss")->click();
  // The conversions have already created the 三维平差 node. The handle stays valid while children are
  // added beneath it.
  const pugi::xml_node run3 = report.root().child("三维平差");
  ASSERT_TRUE(run3);

  byId(geo, "gnss.coord.saveGeocentric")->click();
  EXPECT_TRUE(run3.child("地心坐标").child("空间直角坐标"));

  // This switches latitude and longitude to decimal degrees, the state in which the Gauss save
  // refuses to write.
  byId(geo, "gnss.coord.unitDmsDeg")->click();
  byId(gauss, "gnss.coord.gauss.save")->click();
  EXPECT_FALSE(run3.child("高斯平面"));
  ASSERT_EQ(pane.errors.size(), 1);
  // The refusal leaves the report untouched and names the unit it needs, dd.mmss.
  EXPECT_TRUE(pane.errors[0].contains(QStringLiteral("dd.mmss")));

  // A second click turns "←" back to d.mmss, and the same save now succeeds.
  byId(geo, "gnss.coord.unitDmsDeg")->click();
  byId(gauss, "gnss.coord.gauss.save")->click();
  const pugi::xml_node grid = run3.child("高斯平面");
  ASSERT_TRUE(grid);
  // The meridian 114 is written with six decimals.
  EXPECT_STREQ(grid.attribute("中央经度dms").value(), "114.000000");
}

// A window holding only the chart page (without an office session).
class TchartForm : public kvt::shell::TVeyerForm {
 public:
  // projectFile is optional. When it is left empty the page has no project file name to use.
  TchartForm(TGPSDM& dm, TGPSRuns& runs, TgnssReport& report, TgpsPageHooks hooks,
             std::function<QString()> projectFile = {})
      : TVeyerForm(nullptr) {
    // The chart page, like the coordinate pages, is parented to the form, so the form deletes it.
    page = new TGPSchartPage(*this, dm, runs, report, std::move(hooks), nullptr,
                             std::move(projectFile), this);
    refreshControls();
  }
  int moduleKind() const override { return 0; }
  void initialForm(const QString&) override {}

  TGPSchartPage* page = nullptr;

 protected:
  kvt::shell::TCommandTable commands() override {
    return TGPSchartPage::commands([this] { return page; });
  }
};

TEST(GpsChartPage, ReportTreeShowsTheTopNodesAndTheProjectName) {
  TGPSDM dm;
  fill(dm);
  TGPSRuns runs(dm);
  TgnssReport report;
  Pane pane;
  // The project name is the file name without its directory and extension, here "线路A".
  TchartForm form(dm, runs, report, pane.hooks(), [] { return QStringLiteral("/data/线路A.GA"); });
  TGPSchartPage& page = *form.page;
  ASSERT_EQ(page.tabs()->count(), 3);
  EXPECT_EQ(page.tabs()->tabText(2), "项目成果数据(XML)");
  TgnssReportInfo info;
  info.unitName = "测绘院";
  info.surveyorLines = {"张三，工程师，技术负责"};
  // The unit and surveyor text are given before "显示", which builds the tree from the current
  // information.
  page.setReportInfo(info);
  QPushButton* show = byId(page.tabs()->widget(2), "gnss.chart.show");
  ASSERT_NE(show, nullptr);
  EXPECT_EQ(show->toolTip(), "显示/刷新");
  show->click();
  QTreeWidget* tree = page.reportTree();
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  QTreeWidgetItem* root = tree->topLevelItem(0);
  EXPECT_EQ(root->text(0), "GNSS项目");
  // The root row's second column carries the root's attributes, among them the version.
  EXPECT_TRUE(root->text(1).contains(QStringLiteral("Version=1.1")));
  QStringList top;
  for (int i = 0; i < root->childCount(); ++i) top << root->child(i)->text(0);
  // The five top nodes in order. They appear even though only coordinates, and no adjustment,
  // exist.
  EXPECT_EQ(top, (QStringList{"项目信息", "三维平差", "二维平差", "复测网分析", "基线数据"}));
  QTreeWidgetItem* infoNode = root->child(0);
  // The project-information node opens expanded, so its first row is visible at once.
  EXPECT_TRUE(infoNode->isExpanded());
  ASSERT_GT(infoNode->childCount(), 0);
  EXPECT_EQ(infoNode->child(0)->text(0), "项目名称");
  // No network name typed: the project file's name.
  EXPECT_EQ(infoNode->child(0)->text(1), "线路A");

  // With "同项目名" the box takes the file name; a second "显示" keeps one project node.
  page.setSameAsProject(true);
  // The second "显示" rebuilds the tree instead of adding to it, which is why the count of five is
  // checked again.
  show->click();
  EXPECT_EQ(page.reportInfo().projectName, "线路A");
  EXPECT_EQ(tree->topLevelItem(0)->childCount(), 5);
}

TEST(GpsChartPage, BatchPartsFollowTheGroupBoxes) {
  TGPSDM dm;
  TGPSRuns runs(dm);
  TgnssReport report;
  Pane pane;
  TchartForm form(dm, runs, report, pane.hooks());
  TGPSchartPage& page = *form.page;
  TbatchParts none;
  // Every part is cleared first, so the one checked box is the only thing that can turn parts on.
  none.all(false);
  page.setBatchParts(none);
  QWidget* batch = page.tabs()->widget(0);
  QCheckBox* three = nullptr;
  for (QCheckBox* c : batch->findChildren<QCheckBox*>())
    if (c->text() == QStringLiteral("三维")) three = c;
  ASSERT_NE(three, nullptr);
  three->setChecked(true);
  TbatchParts want = none;
  // threeD(true) sets the same flags that the "三维" group box should set. The other groups stay
  // off.
  want.threeD(true);
  const TbatchParts got = page.batchParts();
  // Each flag is compared on its own, so a failure names the part that differs.
  EXPECT_EQ(got.gauss, want.gauss);
  EXPECT_EQ(got.xyz, want.xyz);
  EXPECT_EQ(got.vct3, want.vct3);
  EXPECT_EQ(got.vct2, want.vct2);
  EXPECT_EQ(got.independent, want.independent);
  EXPECT_EQ(got.repeat, want.repeat);
  // Without a way to choose the file "输出" cannot act.
  EXPECT_FALSE(byId(batch, "gnss.chart.output")->isEnabled());
}

}  // namespace
}  // namespace kvt::gnss
