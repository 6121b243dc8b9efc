// Long levelling work that can be stopped (the module adjustment, the robust run, the import of
// record files, the office output), and the batch report and field book sent through the
// office session, read back with openpyxl and python-docx.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../scratch_dir.h"
#include "foundations/text_file.h"
#include "levelling/field_book.h"
#include "levelling/level_dm.h"
#include "levelling/level_net.h"
#include "levelling/level_records.h"
#include "levelling/level_report.h"

using namespace kvt;

namespace {

using Lines = std::vector<std::string>;

// Two benchmarks, sections run forward and backward, a loop.
const Lines kNet{"1",
                 "A,100.000",
                 "D,103.000",
                 "A,B,1.0012,1.0,10",
                 "B,A,-1.0004,1.1,10",
                 "B,C,0.9983,1.2,12",
                 "C,B,-0.9991,1.2,12",
                 "C,D,1.0021,0.8,8",
                 "D,C,-1.0017,0.9,8",
                 "A,C,1.9990,1.5,15",
                 "B,D,2.0010,1.7,16"};

void load(THDM& dm) {
  Lines report;
  ASSERT_TRUE(dm.readDataFromIn1ToDataset(kNet, report).empty());
}

// Every stored value of the project's tables and the module's results, as text.
Lines snapshot(const THDM& dm) {
  Lines out;
  for (const Table* t : {&dm.D, &dm.WF, &dm.H, &dm.dhr, &dm.hr, &dm.P}) {
    out.push_back("#" + t->name() + " " + std::to_string(t->storedRowCount()));
    for (int r = 0; r < t->storedRowCount(); ++r) {
      std::string row;
      for (int f = 0; f < t->fieldCount(); ++f) row += valueToText(t->storedValue(r, f)) + "|";
      out.push_back(row);
    }
  }
  out.push_back("modh " + std::to_string(dm.modh) + " mo " + std::to_string(dm.mo));
  out.push_back("NN " + std::to_string(dm.NN.rows()) + " vv " + std::to_string(dm.vv.size()));
  return out;
}

// Progress that counts its calls and stops at call `stopAt` (from 0; -1 never).
struct Counter {
  int calls = 0;
  int stopAt = -1;
  std::vector<double> fractions;
  TlevelProgress fn() {
    return [this](double f, const std::string& text) {
      EXPECT_FALSE(text.empty());
      fractions.push_back(f);
      return calls++ != stopAt;
    };
  }
};

// The office file dumped by office_dump.py; skips the test when the modules are missing.
Lines dumpOffice(const std::string& file, const test::ScratchDir& dir, bool* missing) {
  const std::string out = dir.file("dump.txt");
  // Debian's python3 holds the modules (a python3 of another installation may come first).
  const std::string py =
      std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  const std::string cmd = py + " '" + std::string(KVT_LEVEL_TEST_DIR) + "/office_dump.py' '" +
                          file + "' '" + out + "' >/dev/null";
  const int rc = std::system(cmd.c_str());
  *missing = WIFEXITED(rc) && WEXITSTATUS(rc) == 77;
  if (rc != 0) return {};
  return readTextLines(out);
}

Lines startingWith(const Lines& lines, char tag) {
  Lines out;
  for (const auto& l : lines)
    if (!l.empty() && l[0] == tag) out.push_back(l.substr(2));
  return out;
}

}  // namespace

TEST(LevelProgress, AdjustmentStoppedAtAnyStageLeavesTheProjectAsItWas) {
  for (const bool wfEmpty : {false, true}) {
    for (const int dataType : {dataRaw, dataWeighted}) {
      SCOPED_TRACE("WF empty " + std::to_string(wfEmpty) + " data " + std::to_string(dataType));
      // A run to the end: the stages in order, ending at 1.
      Counter all;
      {
        THDM dm;
        load(dm);
        dm.opt.dataType = dataType;
        if (wfEmpty) dm.WF.emptyTable();
        ASSERT_TRUE(dm.adjust(all.fn()));
      }
      ASSERT_GE(all.calls, 4);
      EXPECT_EQ(all.fractions.front(), 0.0);
      EXPECT_EQ(all.fractions.back(), 1.0);
      for (std::size_t i = 1; i < all.fractions.size(); ++i)
        EXPECT_LE(all.fractions[i - 1], all.fractions[i]);
      // A stop at every call but the last (which comes after the results are written), both on
      // a fresh project and on one holding an earlier adjustment.
      for (const bool adjustedBefore : {false, true}) {
        for (int stop = 0; stop + 1 < all.calls; ++stop) {
          THDM dm;
          load(dm);
          dm.opt.dataType = dataType;
          if (adjustedBefore) {
            ASSERT_TRUE(dm.adjust());
          }
          if (wfEmpty) dm.WF.emptyTable();
          const Lines before = snapshot(dm);
          Counter c;
          c.stopAt = stop;
          EXPECT_FALSE(dm.adjust(c.fn())) << stop;
          EXPECT_EQ(c.calls, stop + 1);
          ASSERT_FALSE(dm.AdjustingInfo.empty());
          EXPECT_EQ(dm.AdjustingInfo.back(), kLevelStopped);
          EXPECT_EQ(snapshot(dm), before) << "stopped at call " << stop;
        }
      }
    }
  }
}

TEST(LevelProgress, AdjustmentWithProgressGivesTheSameResults) {
  THDM a, b;
  load(a);
  load(b);
  ASSERT_TRUE(a.adjust());
  Counter c;
  ASSERT_TRUE(b.adjust(c.fn()));
  EXPECT_EQ(snapshot(a), snapshot(b));
}

TEST(LevelProgress, RobustRunStopsBetweenRounds) {
  // A small net whose section P2->P3 carries a 15 mm blunder: the robust run takes rounds.
  const Lines net{"BM1,100.000",       "BM2,103.000",       "BM1,P1,0.5004,1.0", "P1,P2,0.7497,1.1",
                  "P2,P3,0.2652,1.8",  "P3,BM2,1.4998,1.2", "BM1,P2,1.2498,1.6", "P1,P3,1.0006,1.4",
                  "P2,BM2,1.7496,1.3", "BM1,P3,1.5001,2.0"};
  auto run = [&](Counter& c) {
    auto n = std::make_unique<TlevelNetAdjust>(net);
    n->priorUnitWeight = 0.001;
    n->blunderType = 3;
    n->progress = c.fn();
    n->adjustRobust(0, 0);
    return n;
  };
  Counter all;
  const auto full = run(all);
  ASSERT_EQ(full->adjustStatus, 1);
  ASSERT_GE(full->robustRounds, 3);
  EXPECT_EQ(all.calls, full->robustRounds);
  for (double f : all.fractions) EXPECT_TRUE(f >= 0.0 && f < 1.0) << f;

  Counter stop;
  stop.stopAt = 2;
  const auto stopped = run(stop);
  EXPECT_EQ(stopped->adjustStatus, adjustStoppedByUser);
  EXPECT_EQ(stop.calls, 3);
  bool said = false;
  for (const auto& l : stopped->runInfo) said = said || l.find(kLevelStopped) != std::string::npos;
  EXPECT_TRUE(said);

  // A plain run is asked once.
  Counter once;
  TlevelNetAdjust plain(net);
  plain.priorUnitWeight = 0.001;
  plain.progress = once.fn();
  plain.adjust();
  EXPECT_EQ(plain.adjustStatus, 1);
  EXPECT_EQ(once.calls, 1);
}

TEST(LevelProgress, ImportOfRecordFilesStopsWithNothingKept) {
  const std::string d = std::string(KVT_TEST_DATA) + "/levelling/";
  const TStrings files{d + "gsi8_bf.gsi", d + "gsi16_side.gsi"};
  const levelImportRun plain = importLevelFiles(files, levelRecordKind::gsi, levelOutMode::perLine);
  Counter all;
  const levelImportRun told =
      importLevelFiles(files, levelRecordKind::gsi, levelOutMode::perLine, all.fn());
  EXPECT_EQ(told.lines, plain.lines);
  EXPECT_FALSE(told.stopped);
  EXPECT_EQ(all.fractions, (std::vector<double>{0.0, 0.5}));
  for (int stopAt : {0, 1}) {
    Counter c;
    c.stopAt = stopAt;
    const levelImportRun r =
        importLevelFiles(files, levelRecordKind::gsi, levelOutMode::perLine, c.fn());
    EXPECT_TRUE(r.stopped);
    EXPECT_TRUE(r.lines.empty());
    EXPECT_TRUE(r.messages.empty());
  }
}

class LevelBatchReport : public ::testing::Test {
 protected:
  void SetUp() override {
    load(dm);
    // The closure check refills WF: it comes first, then the adjustment fills WF's errors.
    dm.chkClosures();
    ASSERT_TRUE(dm.adjust());
    dm.copyHeightsToCompare(false);
    session.outputDir = dir.str();
  }
  THDM dm;
  test::ScratchDir dir;
  office::TOfficeSession session;
};

TEST_F(LevelBatchReport, PartsInTheReportsOrderWithTheirWeakestRows) {
  const std::vector<TbatchPart> parts = batchReportParts(dm, TbatchReportParts{});
  Lines titles;
  for (const auto& p : parts) titles.push_back(p.title);
  // The adjustment used WF (merged sections): D has no errors and so no weakest row.
  EXPECT_EQ(titles, (Lines{kModhPartTitle, "往返差表", "最弱高差段", "高差平差表", "平差信息",
                           "高程表", "最弱点", "复测高程比较表", "复测高差比较表", "闭合差"}));
  // The weakest point is the unknown point with the largest error.
  const TbatchPart& weakest = parts[6];
  ASSERT_EQ(weakest.table, &dm.H);
  const int mh = dm.H.fieldIndex("mh");
  for (int r = 0; r < dm.H.rowCount(); ++r)
    EXPECT_LE(std::get<double>(dm.H.cell(r, mh)), std::get<double>(dm.H.cell(weakest.row, mh)));
  EXPECT_EQ(parts[4].lines, dm.AdjustingInfo);
  EXPECT_EQ(parts[9].lines, dm.tree.exportAll());

  // Unticked parts are left out; a table without errors has no weakest row.
  TbatchReportParts few;
  few = {false, false, false, false, false, true, false, false, false, false, false};
  ASSERT_EQ(batchReportParts(dm, few).size(), 1u);
  THDM fresh;
  load(fresh);
  TbatchReportParts wf{false, true, true, false, false, false, false, false, false, false, false};
  EXPECT_EQ(batchReportParts(fresh, wf).size(), 1u);
}

TEST_F(LevelBatchReport, WorkbookHasOneSheetPerPartWithTheReportLines) {
  const std::vector<TbatchPart> parts = batchReportParts(dm, TbatchReportParts{});
  const TofficeRun run = batchReportToOffice(session, parts, true, dir.file("report.xlsx"));
  ASSERT_TRUE(run.ok) << run.error;
  EXPECT_EQ(run.parts, static_cast<int>(parts.size()));
  EXPECT_EQ(run.file, dir.file("report.xlsx"));
  bool missing = false;
  const Lines dump = dumpOffice(run.file, dir, &missing);
  if (missing) GTEST_SKIP() << "python3-openpyxl missing";
  ASSERT_FALSE(dump.empty());
  EXPECT_EQ(startingWith(dump, 'S'),
            (Lines{kModhPartTitle, "往返差表", "最弱高差段", "高差平差表", "平差信息", "高程表",
                   "最弱点", "复测高程比较表", "复测高差比较表", "闭合差"}));
  // The sheets in order: the report-line sheets hold their title and then every line.
  auto sheet = [&](const std::string& name) {
    Lines rows;
    bool in = false;
    for (const auto& l : dump) {
      if (l[0] == 'S')
        in = l.substr(2) == name;
      else if (in && l[0] == 'R')
        rows.push_back(l.substr(2));
    }
    return rows;
  };
  Lines info{"平差信息"};
  info.insert(info.end(), dm.AdjustingInfo.begin(), dm.AdjustingInfo.end());
  EXPECT_EQ(sheet("平差信息"), info);
  EXPECT_EQ(sheet(kModhPartTitle), (Lines{kModhPartTitle, dm.modhLine()}));
  Lines closures{"闭合差"};
  for (const auto& l : dm.tree.exportAll()) closures.push_back(l);
  EXPECT_EQ(sheet("闭合差"), closures);
  ASSERT_GT(dm.tree.nodes.size(), 0u);
  // Tables: titles and one row per table row; a weakest part holds one row.
  EXPECT_EQ(sheet("高程表").size(), static_cast<std::size_t>(dm.H.rowCount()) + 1);
  EXPECT_EQ(sheet("高程表")[0].rfind("点名\t高程", 0), 0u) << sheet("高程表")[0];
  EXPECT_EQ(sheet("最弱点").size(), 2u);
  EXPECT_EQ(sheet("高差平差表").size(), static_cast<std::size_t>(dm.D.rowCount()) + 1);
}

TEST_F(LevelBatchReport, DocumentHasTitledTablesAndTitledLines) {
  const std::vector<TbatchPart> parts = batchReportParts(dm, TbatchReportParts{});
  const TofficeRun run = batchReportToOffice(session, parts, false, dir.file("report.docx"));
  ASSERT_TRUE(run.ok) << run.error;
  bool missing = false;
  const Lines dump = dumpOffice(run.file, dir, &missing);
  if (missing) GTEST_SKIP() << "python3-docx missing";
  ASSERT_FALSE(dump.empty());
  // Every part's title in bold, in order; a table after each table part's title.
  Lines bold, expectBold;
  for (const auto& l : dump)
    if (l.rfind("P\t1\t", 0) == 0) bold.push_back(l.substr(4));
  for (const auto& p : parts) expectBold.push_back(p.title);
  EXPECT_EQ(bold, expectBold);
  int tables = 0;
  for (const auto& p : parts) tables += p.table ? 1 : 0;
  EXPECT_EQ(static_cast<int>(startingWith(dump, 'T').size()), tables);
  // The report lines follow their title as paragraphs.
  Lines plain;
  for (const auto& l : dump)
    if (l.rfind("P\t0\t", 0) == 0) plain.push_back(l.substr(4));
  for (const auto& l : dm.AdjustingInfo)
    if (!l.empty()) {
      EXPECT_NE(std::find(plain.begin(), plain.end(), l), plain.end()) << l;
    }
  EXPECT_NE(std::find(plain.begin(), plain.end(), dm.modhLine()), plain.end());
}

TEST_F(LevelBatchReport, StoppedReportKeepsThePartsWrittenBefore) {
  const std::vector<TbatchPart> parts = batchReportParts(dm, TbatchReportParts{});
  const Lines before = snapshot(dm);
  Counter c;
  c.stopAt = 3;
  const TofficeRun run =
      batchReportToOffice(session, parts, true, dir.file("stopped.xlsx"), c.fn());
  EXPECT_TRUE(run.stopped);
  EXPECT_TRUE(run.ok);
  EXPECT_EQ(run.parts, 3);
  EXPECT_EQ(snapshot(dm), before);
  bool missing = false;
  const Lines dump = dumpOffice(run.file, dir, &missing);
  if (missing) GTEST_SKIP() << "python3-openpyxl missing";
  EXPECT_EQ(startingWith(dump, 'S').size(), 3u);
}

TEST_F(LevelBatchReport, FieldBookPagesThroughTheSession) {
  // One line of 10 stations, 7 to a page: two pages, start~end_0 and start~end_1.
  TlevelLine line;
  line.startName = "S";
  line.endName = "E";
  for (int i = 0; i < 10; ++i) {
    tlevelStation s;
    s.stnSerial = i + 1;
    s.backName = i == 0 ? "S" : std::to_string(i);
    s.foreName = i == 9 ? "E" : std::to_string(i + 1);
    s.readBack = 1.5;
    s.readFore = 1.2;
    s.distback = 20;
    s.distfore = 21;
    s.diffH = 0.3;
    line.stndata.push_back(s);
  }
  const std::vector<TfieldBookSheet> sheets = buildFieldBook({line}, levelOutParam{});
  ASSERT_EQ(sheets.size(), 2u);
  const TofficeRun xl = fieldBookToOffice(session, sheets, true, dir.file("book.xlsx"));
  ASSERT_TRUE(xl.ok) << xl.error;
  bool missing = false;
  const Lines book = dumpOffice(xl.file, dir, &missing);
  if (missing) GTEST_SKIP() << "python3-openpyxl missing";
  EXPECT_EQ(startingWith(book, 'S'), (Lines{"S~E_0", "S~E_1"}));
  // The page's cells where the field book puts them: row 1 the header, row 5 the column heads,
  // the first station from row 9.
  const Lines rows = startingWith(book, 'R');
  ASSERT_GE(rows.size(), 9u);
  EXPECT_EQ(rows[0].rfind("项目名称:\t水准测量", 0), 0u) << rows[0];
  EXPECT_EQ(rows[4].rfind("测站号\t后距1\t后距2", 0), 0u) << rows[4];
  EXPECT_EQ(rows[8].rfind("1\t", 0), 0u) << rows[8];
  EXPECT_EQ(static_cast<int>(rows.size()), sheets[0].rows + sheets[1].rows);
  // The page's headings stay merged, as the field book lays them out.
  ASSERT_FALSE(sheets[0].merged.empty());
  EXPECT_EQ(startingWith(book, 'M').size(), sheets[0].merged.size() + sheets[1].merged.size());

  const std::vector<TfieldBookSheet> docSheets = buildFieldBook({line}, levelOutParam{}, true);
  const TofficeRun wd = fieldBookToOffice(session, docSheets, false, dir.file("book.docx"));
  ASSERT_TRUE(wd.ok) << wd.error;
  const Lines doc = dumpOffice(wd.file, dir, &missing);
  EXPECT_EQ(startingWith(doc, 'T'), (Lines{"" + std::to_string(docSheets[0].rows) + "\t8",
                                           std::to_string(docSheets[1].rows) + "\t8"}));
  EXPECT_EQ(std::count(doc.begin(), doc.end(), "B"), 1);
}
