// The plane window's report and table exports as a client receives them: every document and
// workbook read back shows Chinese captions and every number at its column's decimals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../office/handover_check.h"
#include "../scratch_dir.h"
#include "foundations/text_file.h"
#include "office/table_office.h"
#include "plane/plane_dm.h"

using namespace kvt;
using namespace kvt::office::test;

namespace {

std::vector<const Table*> allTables(const TPDM& dm) {
  return {&dm.point,   &dm.Direction, &dm.distazim,  &dm.DA,       &dm.approx,
          &dm.free,    &dm.tolodata,  &dm.Raw,       &dm.distance, &dm.L,
          &dm.closure, &dm.Cp3,       &dm.distAngle, &dm.DFLV,     &dm.GLflct};
}

TcolumnRules planeRules(const TPDM& dm) {
  TcolumnRules rules;
  for (const Table* t : allTables(dm))
    addColumns(rules, *t, office::decimalsOfSpec(planeShownDecimals(t->name())));
  return rules;
}

// A run of the example network with every report table filled: the observation table, the
// approximate coordinates, the relative precisions and the comparison with stable points.
void filled(TPDM& dm) {
  dm.netText = readTextLines(std::string(KVT_SOURCE_DIR) + "/examples/plane/traverse.in2");
  std::vector<planePaneLine> pane;
  ASSERT_TRUE(dm.adjustNet({}, pane, true));
  dm.textToRaw(dm.netText);
  dm.computeApprox();
  dm.copyPointsToFree(true);
  dm.copyPointsToFree(false);
  dm.free.setStoredValue(0, dm.free.fieldIndex("pf"), Value(true));
  dm.compareFree(0, false);
  dm.netName = "导线网1";
}

}  // namespace

// Every kind the window writes: the report as a document and as a workbook, and each of the
// window's tables exported to both (as the grid menu's "导出到Excel"/"导出到Word" write them).
TEST(PlaneHandover, ReportsAndExportsAreReadyToHandOver) {
  test::ScratchDir dir;
  TPDM dm;
  filled(dm);
  ASSERT_GT(dm.DA.storedRowCount(), 0);
  ASSERT_GT(dm.Raw.storedRowCount(), 0);
  const TcolumnRules rules = planeRules(dm);
  struct Kind {
    const char* name;
    bool excel;
  };
  for (const Kind k : {Kind{"报告.docx", false}, Kind{"报告.xlsx", true}}) {
    const std::string file = dm.writeReport(planeReportParts{}, k.excel, dir.file(k.name));
    EXPECT_EQ(file, dir.file(k.name));
    const auto tables = k.excel ? xlsxTables(file) : docxTables(file);
    EXPECT_GE(tables.size(), 9u) << k.name;
    EXPECT_EQ(handoverFaults(tables, rules), std::vector<std::string>{}) << k.name;
  }
  for (const Table* t : allTables(dm)) {
    const office::TcolumnDecimals dec = office::decimalsOfSpec(planeShownDecimals(t->name()));
    office::tableToDocxFile(*t, dir.file(t->name() + ".docx"), dec);
    office::tableToXlsxFile(*t, dir.file(t->name() + ".xlsx"), dec);
    EXPECT_EQ(handoverFaults(docxTables(dir.file(t->name() + ".docx")), rules),
              std::vector<std::string>{})
        << t->name();
    EXPECT_EQ(handoverFaults(xlsxTables(dir.file(t->name() + ".xlsx")), rules),
              std::vector<std::string>{})
        << t->name();
  }
}

// What the report showed before: an adjusted direction of a few thousandths of a second in
// exponent notation, dropped trailing zeros, the stable-point flag as "True".
TEST(PlaneHandover, ValuesOnceShownWronglyAreWrittenAtTheirDecimals) {
  test::ScratchDir dir;
  TPDM dm;
  filled(dm);
  const int row = 0;
  dm.Direction.setStoredValue(row, dm.Direction.fieldIndex("Value"), Value(-8.5e-05));
  dm.Direction.setStoredValue(row, dm.Direction.fieldIndex("L"), Value(164.03531));
  dm.point.setStoredValue(row, dm.point.fieldIndex("X"), Value(2555.146));
  dm.point.setStoredValue(row, dm.point.fieldIndex("Mx"), Value(0.0));
  const std::string file = dm.writeReport(planeReportParts{}, false, dir.file("r.docx"));
  std::vector<std::string> cells;
  for (const TreadTable& t : docxTables(file))
    for (const auto& r : t.rows) cells.insert(cells.end(), r.begin(), r.end());
  auto has = [&](const std::string& s) {
    return std::find(cells.begin(), cells.end(), s) != cells.end();
  };
  for (const char* want : {"-0.000085", "164.035310", "2555.1460", "0.0", "是"})
    EXPECT_TRUE(has(want)) << want;
  for (const char* never : {"-8.5e-05", "164.03531", "2555.146", "True", "False"})
    EXPECT_FALSE(has(never)) << never;
  // The grids' captions are the report's.
  for (const char* caption : {"点名", "X(m)", "点位误差(mm)", "方向平差值(d.ms)", "照准点"})
    EXPECT_TRUE(has(caption)) << caption;
}
