// Merging through temporary turning points, renaming, and the field-book sheets.
#include <gtest/gtest.h>

#include "foundations/numtext.h"
#include "foundations/text_file.h"
#include "levelling/field_book.h"
#include "levelling/level_records.h"
#include "levelling/level_text.h"

namespace kvt {
namespace {

TEST(TurningPoints, NumericPointsMergeIntoOneSection) {
  struct caseT {
    TStrings in;
    TStrings out;
  };
  const caseT cases[] = {
      {{"A,1,0.1,0.2,2", "1,2,0.3,0.4,3", "2,B,0.5,0.6,4"}, {"A,B,0.90000,1.20000,9"}},
      // A run broken by a line that starts elsewhere is written out alone, unmerged.
      {{"A,1,0.1,0.2,2", "C,D,0.3,0.4,3"}, {"A,1,0.10000,0.20000,2", "C,D,0.30000,0.40000,3"}},
      // Names are compared in upper case; blank lines and lines without names are left out.
      {{"a,1.5,1,1,1", "", ",x,1,1,1", "1.5 b 2 2 2"}, {"A,B,3.00000,3.00000,3"}},
      // Two runs, the second ending at the end of the text on a temporary point.
      {{"A,B,1,1,1", "B,7,1,1,1"}, {"A,B,1.00000,1.00000,1", "B,7,1.00000,1.00000,1"}},
  };
  for (const caseT& c : cases) EXPECT_EQ(mergeTurningPoints(c.in, isNumericTurningPoint), c.out);
}

TEST(TurningPoints, PrefixedPointsAndUnreadableLines) {
  const TStrings in = {"A,t1,0.1,0.2,2", "T1,Z2,0.3,0.4,3", "Z2,B,0.5,0.6,4"};
  // The prefix is compared in upper case, like the names.
  EXPECT_EQ(mergeTurningPoints(in, prefixTurningPoint(" t ")),
            (TStrings{"A,Z2,0.40000,0.60000,5", "Z2,B,0.50000,0.60000,4"}));
  EXPECT_EQ(mergeTurningPoints(in, prefixTurningPoint("")).size(), 3u);  // nothing temporary

  std::vector<std::string> messages;
  const TStrings bad = {"A,1,0.1,0.2,2", "1,2,x,0.4,3", "2,B,0.5,0.6,4"};
  const TStrings out = mergeTurningPoints(bad, isNumericTurningPoint, &messages);
  EXPECT_EQ(out, (TStrings{"A,1,0.10000,0.20000,2", "1,2,x,0.4,3", "2,B,0.50000,0.60000,4"}));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("第2行"), std::string::npos);
}

TEST(TurningPoints, LinesOfMoreThanSixFieldsAreCarriedNotMerged) {
  std::vector<std::string> messages;
  const TStrings in = {"A,1,0.1,0.2,2", "1,B,0.3,0.4,3,x,y", "B,2,0.5,0.6,4", "2,C,0.7,0.8,5"};
  EXPECT_EQ(mergeTurningPoints(in, isNumericTurningPoint, &messages),
            (TStrings{"A,1,0.10000,0.20000,2", "1,B,0.3,0.4,3,x,y", "B,C,1.20000,1.40000,9"}));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("第2行", 0), 0u) << messages[0];
  // Six fields: the sixth is a remark, the line merges.
  EXPECT_EQ(mergeTurningPoints({"A,1,0.1,0.2,2,r", "1,B,0.3,0.4,3"}, isNumericTurningPoint),
            (TStrings{"A,B,0.40000,0.60000,5"}));
}

TEST(RenamePoint, ExactAndSimilar) {
  TStrings t = {"a1,B,1,1,1", "B,A1,1,1,1", "A12,C,1,1,1", "", "single"};
  EXPECT_EQ(renameLevelPoint(t, "A1", "bm1", false), 2);
  EXPECT_EQ(t, (TStrings{"BM1,B,1,1,1", "B,BM1,1,1,1", "A12,C,1,1,1", "", "single"}));
  EXPECT_EQ(renameLevelPoint(t, "a1", "x", true), 1);
  EXPECT_EQ(t[2], "X2,C,1,1,1");
  EXPECT_EQ(renameLevelPoint(t, "", "x", true), 0);
}

TlevelLine lineOf(int stations) {
  TlevelLine l;
  l.startName = "A";
  l.endName = "B";
  for (int i = 0; i < stations; ++i) {
    tlevelStation s;
    s.stnSerial = i + 1;
    s.backName = i == 0 ? "A" : std::to_string(i);
    s.foreName = i + 1 == stations ? "B" : std::to_string(i + 1);
    s.readBack = 1.5;
    s.readFore = 1.2;
    s.readBack2 = 1.5001;
    s.readfore2 = 1.2;
    s.distback = 20.0;
    s.distfore = 21.0;
    s.distBack2 = 20.0;
    s.distFore2 = 21.0;
    s.diffH = 0.30005;
    l.stndata.push_back(s);
  }
  return l;
}

TEST(FieldBook, PagesOfStationsWithRunningSums) {
  levelOutParam p;
  p.svyors = "甲,乙";
  const auto sheets = buildFieldBook({lineOf(10)}, p);
  ASSERT_EQ(sheets.size(), 2u);
  EXPECT_EQ(sheets[0].name, "A~B_0");
  EXPECT_EQ(sheets[1].name, "A~B_1");
  EXPECT_EQ(sheets[0].rows, 8 + 4 * 7);
  EXPECT_EQ(sheets[1].rows, 8 + 4 * 3);
  const auto& s0 = sheets[0];
  EXPECT_EQ(s0.cell(1, 1), "项目名称:");
  EXPECT_EQ(s0.cell(1, 2), "水准测量");
  EXPECT_EQ(s0.cell(2, 7), "甲");
  EXPECT_EQ(s0.cell(2, 8), "乙");
  EXPECT_EQ(s0.cell(3, 7), "");
  EXPECT_EQ(s0.cell(4, 7), "仪器:Trimble Dini03");
  EXPECT_EQ(s0.cell(2, 2), "A → B");
  EXPECT_EQ(s0.cell(3, 1), "开始时间");
  EXPECT_EQ(s0.cell(5, 6), "高差之差(mm)");
  // Station 1 at rows 9–12: difference of the two height differences in mm.
  EXPECT_EQ(s0.cell(9, 1), "1");
  EXPECT_EQ(s0.cell(9, 6), "-0.10");
  EXPECT_EQ(s0.cell(11, 2), "-1.00");
  EXPECT_EQ(s0.cell(12, 7), "1");
  EXPECT_NE(std::find(s0.merged.begin(), s0.merged.end(), TsheetRange{9, 1, 12, 1}),
            s0.merged.end());
  EXPECT_NE(std::find(s0.merged.begin(), s0.merged.end(), TsheetRange{10, 7, 11, 7}),
            s0.merged.end());
  // The running sums go on across the page break: station 8 is the first of page 2.
  const auto& s1 = sheets[1];
  EXPECT_EQ(s1.cell(9, 1), "8");
  EXPECT_EQ(s1.cell(11, 3), fmtNum(16, 2, -8.0));
  EXPECT_EQ(s1.cell(12, 3), fmtNum(16, 2, 8 * 41.0));
  EXPECT_EQ(s1.cell(12, 5), fmtNum(16, 5, 8 * 0.30005));
  EXPECT_EQ(s1.bordered.size(), 1u + 3u);

  // The page counter runs over the whole input and does not grow at a new line.
  const auto two = buildFieldBook({lineOf(10), lineOf(3)}, p);
  ASSERT_EQ(two.size(), 3u);
  EXPECT_EQ(two[2].name, "A~B_1");
  // No page size: one page per line; the document wording of the time labels.
  levelOutParam whole = p;
  whole.stnsumPerpage = 0;
  const auto one = buildFieldBook({lineOf(10)}, whole, true);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].rows, 8 + 40);
  EXPECT_EQ(one[0].cell(4, 1), "结束时间:");
}

TEST(FieldBook, FromARecordedLine) {
  const levelReadResult r =
      readLeicaGSI(readTextLines(std::string(KVT_TEST_DATA) + "/levelling/gsi8_bf.gsi"));
  const auto sheets = buildFieldBook(r.lines, levelOutParam{});
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(sheets[0].cell(20, 5), fmtNum(16, 5, 0.15));   // running height difference
  EXPECT_EQ(sheets[0].cell(20, 3), fmtNum(16, 2, 151.0));  // running distance
}

}  // namespace
}  // namespace kvt
