// The levelling window's batch report and table exports as a client receives them: every
// document and workbook read back shows Chinese captions and every number at its column's
// decimals (the window's decimal settings).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../office/handover_check.h"
#include "../scratch_dir.h"
#include "levelling/level_dm.h"
#include "levelling/level_report.h"
#include "office/table_office.h"

using namespace kvt;
using namespace kvt::office::test;

namespace {

std::vector<const Table*> allTables(const THDM& dm) {
  return {&dm.D, &dm.WF, &dm.H, &dm.dhr, &dm.hr, &dm.P};
}

TcolumnRules levelRules(const THDM& dm) {
  TcolumnRules rules;
  for (const Table* t : allTables(dm)) addColumns(rules, *t, levelColumnDecimals(dm, *t));
  return rules;
}

class LevelHandover : public ::testing::Test {
 protected:
  void SetUp() override {
    dm.openProject(std::string(KVT_SOURCE_DIR) + "/examples/level/benchmark_loops.htr");
    dm.chkClosures();
    ASSERT_TRUE(dm.adjust());
    dm.copyHeightsToCompare(false);
    dm.compareHeights(false);
    dm.compareSections();
  }
  THDM dm;
  test::ScratchDir dir;
};

}  // namespace

// Every kind the window writes: the batch report as a document and as a workbook, and each
// table exported to both as the grid menu does; with the window's default decimals and with
// others, since the report follows the settings.
TEST_F(LevelHandover, ReportsAndExportsAreReadyToHandOver) {
  struct Decimals {
    int h, dh, mh;
  };
  for (const Decimals d : {Decimals{5, 5, 2}, Decimals{3, 4, 1}}) {
    dm.opt.hDec = d.h;
    dm.opt.dhDec = d.dh;
    dm.opt.MhDec = d.mh;
    const TcolumnRules rules = levelRules(dm);
    for (const bool excel : {false, true}) {
      const std::string file = dir.file(excel ? "批量报表.xlsx" : "批量报表.docx");
      const TofficeRun run =
          writeBatchReport(batchReportParts(dm, TbatchReportParts{}), excel, file);
      ASSERT_TRUE(run.ok) << run.error;
      EXPECT_EQ(run.file, file);
      const auto tables = excel ? xlsxTables(file) : docxTables(file);
      EXPECT_GE(tables.size(), 6u);
      EXPECT_EQ(handoverFaults(tables, rules), std::vector<std::string>{}) << file;
    }
    for (const Table* t : allTables(dm)) {
      office::tableToDocxFile(*t, dir.file(t->name() + ".docx"), levelColumnDecimals(dm, *t));
      office::tableToXlsxFile(*t, dir.file(t->name() + ".xlsx"), levelColumnDecimals(dm, *t));
      EXPECT_EQ(handoverFaults(docxTables(dir.file(t->name() + ".docx")), rules),
                std::vector<std::string>{})
          << t->name();
      EXPECT_EQ(handoverFaults(xlsxTables(dir.file(t->name() + ".xlsx")), rules),
                std::vector<std::string>{})
          << t->name();
    }
  }
}

// The values the report once showed unrounded: heights, errors and the known-point flag.
TEST_F(LevelHandover, HeightsErrorsAndFlagsAsTheGridShowsThem) {
  const std::string file = dir.file("r.docx");
  ASSERT_TRUE(writeBatchReport(batchReportParts(dm, TbatchReportParts{}), false, file).ok);
  const std::vector<TreadTable> tables = docxTables(file);
  const TreadTable* heights = nullptr;
  for (const TreadTable& t : tables)
    if (!t.rows.empty() && t.rows[0].size() >= 5 && t.rows[0][0] == "点名" &&
        t.rows[0][1] == "高程" && !heights)
      heights = &t;  // the table 高程表 (最弱点 follows with one row)
  ASSERT_NE(heights, nullptr);
  ASSERT_EQ(heights->rows.size(), static_cast<std::size_t>(dm.H.rowCount()) + 1);
  for (int r = 0; r < dm.H.rowCount(); ++r) {
    const auto& row = heights->rows[static_cast<std::size_t>(r) + 1];
    EXPECT_EQ(row[1], fmtNum(1, 5, std::get<double>(dm.H.cell(r, "H"))));
    const Value& known = dm.H.cell(r, "known");
    EXPECT_EQ(row[4], std::get<bool>(known) ? "是" : "否");
  }
}
