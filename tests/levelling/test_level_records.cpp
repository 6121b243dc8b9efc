// Digital-level records: hand-made DiNi M5 and GSI records written from the record layouts.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "levelling/level_net.h"
#include "foundations/text_file.h"
#include "levelling/level_records.h"

namespace kvt {
namespace {

// Reads a data file under KVT_TEST_DATA/levelling as text lines. Several tests then edit or append
// lines before parsing, so message line numbers refer to the edited list.
TStrings fixture(const std::string& name) {
  return readTextLines(std::string(KVT_TEST_DATA) + "/levelling/" + name);
}

bool hasMessage(const levelReadResult& r, int line, const std::string& part) {
  for (const auto& m : r.messages)
    if (m.line == line && m.text.find(part) != std::string::npos) return true;
  return false;
}

// The per-line output adjusts as a levelling network once a start height is given.
void expectAdjusts(const TStrings& known, const TStrings& out, const std::string& point,
                   double height) {
  // Known-height lines go before the reader's output so that the network has a datum, as in the
  // text format read by TlevelNetAdjust.
  TStrings text = known;
  text.insert(text.end(), out.begin(), out.end());
  TlevelNetAdjust net(text);
  net.adjust();
  // A status above 0 means the adjustment ran. The index is checked before it is used, and the
  // first column of approximateCoor then holds the adjusted height.
  ASSERT_GT(net.adjustStatus, 0) << "status " << net.adjustStatus;
  const int i = net.pntIndex(point);
  ASSERT_GE(i, 0);
  EXPECT_NEAR(net.approximateCoor[static_cast<std::size_t>(i)][0], height, 1e-9);
}

// ------------------------------------------------------------------ DiNi

TEST(DiniM5, SingleReadingLineKeepsOnlyTheSecondAttemptAndCountsOnlyItsStations) {
  const levelReadResult r = readDiniM5(fixture("dini_bf.dat"));
  // The streamed messages[0] is evaluated only when the expectation fails, and then the vector is
  // not empty.
  EXPECT_TRUE(r.messages.empty()) << r.messages[0].text;
  ASSERT_EQ(r.lines.size(), 1u);
  const TlevelLine& l = r.lines[0];
  EXPECT_EQ(l.svyMethod, "BF");
  EXPECT_EQ(l.lineName, "7");
  EXPECT_EQ(l.startName, "A");
  EXPECT_EQ(l.endName, "B");
  ASSERT_EQ(l.stndata.size(), 3u);  // the interrupted attempt's back sight on A at 1.9 is gone
  EXPECT_DOUBLE_EQ(l.stndata[0].readBack, 1.5);
  EXPECT_TRUE(l.stndata[1].ofBranchLine);
  // Three records but two stations: the side sight at index 1, flagged ofBranchLine, is not
  // counted.
  EXPECT_EQ(lineStationCount(l), 2);

  // Each output line has from, to, height difference, distance and station count. The per-line
  // record sums only the stations: 0.3 − 0.2 = 0.1 and 0.042 + 0.049 = 0.091 km, leaving out the
  // side sight's 0.3 and 0.040.
  EXPECT_EQ(diniOutput(r.lines, levelOutMode::perStation),
            (TStrings{"A,1,0.30000,0.04200,1", "1,S,0.30000,0.04000,1", "1,B,-0.20000,0.04900,1"}));
  // The side sight is not a station of the line.
  EXPECT_EQ(diniOutput(r.lines, levelOutMode::perLine), (TStrings{"A,B,0.10000,0.09100,2"}));
}

// Heights recorded by the instrument ("Z") against the running height of the reader.
TEST(DiniM5, RunningHeightEqualsEveryRecordedHeight) {
  // recorded lists every Z, including the side sight's. The last entry must also equal startHeight
  // + sumDh.
  struct caseT {
    const char* file;
    std::vector<double> recorded;  // Z of each record (stations and side sights) in order
  };
  for (const caseT& c : {caseT{"dini_bf.dat", {100.3, 100.6, 100.1}},
                         caseT{"dini_bffb.dat", {50.5, 50.60005, 50.0}}}) {
    const levelReadResult r = readDiniM5(fixture(c.file));
    ASSERT_EQ(r.lines.size(), 1u) << c.file;
    const auto& st = r.lines[0].stndata;
    ASSERT_EQ(st.size(), c.recorded.size()) << c.file;
    for (std::size_t i = 0; i < st.size(); ++i)
      EXPECT_NEAR(st[i].altitute, c.recorded[i], 1e-9) << c.file << " record " << i;
    // In dini_bffb the side sight records 50.60005, yet the line still closes at 50.0. The side
    // sight therefore does not move the running height.
    EXPECT_NEAR(r.lines[0].startHeight + r.lines[0].sumDh, c.recorded.back(), 1e-9) << c.file;
  }
}

TEST(DiniM5, FourReadingLineWithSideSightAndEndPointFromTheLastLine) {
  const levelReadResult r = readDiniM5(fixture("dini_bffb.dat"));
  EXPECT_TRUE(r.messages.empty());
  ASSERT_EQ(r.lines.size(), 1u);
  const TlevelLine& l = r.lines[0];
  EXPECT_EQ(l.endName, "BM2");  // the line before the end line names the end point
  const tlevelStation& side = l.stndata[1];
  EXPECT_TRUE(side.ofBranchLine);
  EXPECT_EQ(side.backName, "A");
  EXPECT_DOUBLE_EQ(side.readfore2, 0.9);
  EXPECT_DOUBLE_EQ(side.distback, 30.0);
  // Per line: 0.5 − 0.5 = 0 and 0.061 + 0.041 = 0.102 km over 2 stations; the A,S side sight is
  // left out.
  EXPECT_EQ(
      diniOutput(r.lines, levelOutMode::perStation),
      (TStrings{"A,1,0.50000,0.06100,1", "A,S,0.60005,0.04000,1", "1,BM2,-0.50000,0.04100,1"}));
  EXPECT_EQ(diniOutput(r.lines, levelOutMode::perLine), (TStrings{"A,BM2,0.00000,0.10200,2"}));
  // With A at 50, BM2 adjusts back to 50.0. S hangs on its own section A,S and adds no redundancy
  // that could shift BM2.
  expectAdjusts({"A,50"}, diniOutput(r.lines, levelOutMode::perStation), "BM2", 50.0);
}

// Builds a synthetic M5 record. The address is right-aligned in 5 characters and the point name in
// 9 characters after "KD1". Fields 3 to 5 follow, each closed by "|".
std::string m5(int adr, const std::string& pt, const std::string& f3, const std::string& f4 = "",
               const std::string& f5 = "") {
  std::string adrText = std::to_string(adr);
  std::string info = "KD1" + std::string(9 - pt.size(), ' ') + pt;
  return "For M5|Adr " + std::string(5 - adrText.size(), ' ') + adrText + "|" + info + "|" + f3 +
         "|" + f4 + "|" + f5 + "|";
}

TEST(DiniM5, StationReadInAnyOrderGivesTheSameRecord) {
  // One BFFB line: start height Z 10 on A, the four readings of a single station in the given
  // order, end height Z 10.5 on point 1, then End-Line.
  auto record = [](const std::vector<int>& order) {
    const std::vector<std::string> reading = {
        m5(3, "A", "Rb 1.50000 m", "HD 30.000 m"), m5(4, "1", "Rf 1.00000 m", "HD 31.000 m"),
        m5(5, "1", "Rf 1.00010 m", "HD 31.500 m"), m5(6, "A", "Rb 1.50010 m", "HD 30.500 m")};
    TStrings t{"For M5|Adr     1|TO  Start-Line   BFFB   9|||", m5(2, "A", "", "", "Z 10.00000 m")};
    for (int i : order) t.push_back(reading[static_cast<std::size_t>(i)]);
    t.push_back(m5(7, "1", "", "", "Z 10.50000 m"));
    t.push_back("For M5|Adr     8|TO  End-Line|||");
    return readDiniM5(t);
  };
  const levelReadResult bffb = record({0, 1, 2, 3});
  // Order 1,0,3,2 records fore, back, back, fore instead of back, fore, fore, back. The reader
  // must still put each reading into the right back or fore, first or second slot.
  const levelReadResult fbbf = record({1, 0, 3, 2});
  ASSERT_EQ(bffb.lines.size(), 1u);
  ASSERT_EQ(fbbf.lines.size(), 1u);
  const tlevelStation& a = bffb.lines[0].stndata.at(0);
  const tlevelStation& b = fbbf.lines[0].stndata.at(0);
  EXPECT_EQ(a.backName, b.backName);
  EXPECT_EQ(a.foreName, b.foreName);
  for (auto f : {&tlevelStation::readBack, &tlevelStation::readBack2, &tlevelStation::readFore,
                 &tlevelStation::readfore2, &tlevelStation::distback, &tlevelStation::distBack2,
                 &tlevelStation::distfore, &tlevelStation::distFore2, &tlevelStation::diffH})
    EXPECT_DOUBLE_EQ(a.*f, b.*f);
  // Worked through: back mean (1.5 + 1.5001)/2 = 1.50005, fore mean (1.0 + 1.0001)/2 = 1.00005, so
  // diffH = 0.5. This matches the end Z 10.5 − 10.0.
  EXPECT_DOUBLE_EQ(a.diffH, 0.5);
}

TEST(DiniM5, BadAndTruncatedRecordsNameTheLineAndKeepWhatWasRead) {
  TStrings t = fixture("dini_bf.dat");
  // A garbage reading, then the record cut off inside a second line.
  t[5] = m5(6, "A", "Rb 1.5x0 m", "HD 20.000 m");
  // start2 is the 1-based number of the first appended line. A missing End-Line is reported there,
  // the garbage at start2 + 1, and the half-read station at its first reading, start2 + 2.
  const int start2 = static_cast<int>(t.size()) + 1;
  t.push_back("For M5|Adr    20|TO  Start-Line         BFFB     8|||");
  t.push_back("garbage");
  t.push_back(m5(21, "B", "Rb 1.10000 m", "HD 10.000 m"));
  t.push_back(m5(22, "C", "Rf 1.00000 m", "HD 10.000 m"));
  const levelReadResult r = readDiniM5(t);
  EXPECT_TRUE(hasMessage(r, 6, "标尺读数不是数字")) << r.messages.size();
  EXPECT_TRUE(hasMessage(r, start2, "没有结束行"));
  EXPECT_TRUE(hasMessage(r, start2 + 1, "不是M5记录行"));
  EXPECT_TRUE(hasMessage(r, start2 + 2, "测站中途结束"));
  ASSERT_EQ(r.lines.size(), 1u);  // the first line stays; the cut-off one had no whole station
  EXPECT_EQ(r.lines[0].stndata.size(), 3u);

  const levelReadResult none = readDiniM5({"hello", "world"});
  EXPECT_TRUE(none.lines.empty());
  EXPECT_TRUE(hasMessage(none, 0, "Start-Line"));
  EXPECT_TRUE(readDiniM5({}).lines.empty());
}

TEST(DiniM5, RepeatAndErrorMarkersAreDroppedAndTheReadingsAroundThemKept) {
  const TStrings base = fixture("dini_bf.dat");
  const TStrings expected = diniOutput(readDiniM5(base).lines, levelOutMode::perStation);
  for (const char* marker : {"TO  Station repeated", "TO  Measurement repeated", "TO  Reading E"}) {
    TStrings t = base;
    // The marker goes in before the eighth fixture line. Output that matches the unmarked read
    // shows that no neighbouring reading was lost or duplicated.
    t.insert(t.begin() + 7, std::string("For M5|Adr    99|") + marker + "   123|||");
    const levelReadResult r = readDiniM5(t);
    EXPECT_TRUE(r.messages.empty()) << marker;
    EXPECT_EQ(diniOutput(r.lines, levelOutMode::perStation), expected) << marker;
  }
}

TEST(DiniM5, UnknownMethodIsPassedOverWithAMessage) {
  TStrings t = fixture("dini_bf.dat");
  t.insert(t.begin(), {"For M5|Adr     1|TO  Start-Line   XYZ   3|||", m5(2, "A", "Rb 1.0 m"),
                       "For M5|Adr     3|TO  End-Line|||"});
  const levelReadResult r = readDiniM5(t);
  EXPECT_TRUE(hasMessage(r, 1, "未知的观测方法"));
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_EQ(r.lines[0].lineName, "7");
}

// ------------------------------------------------------------------ GSI

TEST(LeicaGSI, ValueWordUnits) {
  struct caseT {
    const char* word;
    bool ok;
    double metres;
  };
  // Per these cases, the digit after the dots picks the scale: 00 gives 12345 → 12.345, 06 gives
  // 1.2345 and 08 gives 0.12345, with the sign applied. Codes 01 and 07, a non-digit, missing
  // digits or a short word are refused with an error text.
  for (const caseT& c :
       {caseT{"83..00+00012345", true, 12.345}, caseT{"83..06+00012345", true, 1.2345},
        caseT{"83..08+00012345", true, 0.12345}, caseT{"83..08-00012345", true, -0.12345},
        caseT{"32...8+0000000000012345", true, 0.12345}, caseT{"83..01+00012345", false, 0.0},
        caseT{"83..07+00012345", false, 0.0}, caseT{"83..08+0001x345", false, 0.0},
        caseT{"83..08+", false, 0.0}, caseT{"83", false, 0.0}}) {
    // The starting −1 is only there to be overwritten; v is compared only when the call succeeds.
    double v = -1.0;
    std::string error;
    EXPECT_EQ(gsiValue(c.word, v, error), c.ok) << c.word;
    if (c.ok) {
      EXPECT_NEAR(v, c.metres, 1e-12) << c.word;
    } else {
      EXPECT_FALSE(error.empty()) << c.word;
    }
  }
  double v = 0.0;
  std::string error;
  // Unit code 01 is refused, and its error text names feet (英尺) rather than a generic fault.
  gsiValue("83..01+00012345", v, error);
  EXPECT_NE(error.find("英尺"), std::string::npos);
}

TEST(LeicaGSI, SingleReadingLineOfThreeStations) {
  const levelReadResult r = readLeicaGSI(fixture("gsi8_bf.gsi"));
  EXPECT_TRUE(r.messages.empty()) << r.messages[0].text;
  ASSERT_EQ(r.lines.size(), 1u);
  const TlevelLine& l = r.lines[0];
  EXPECT_EQ(l.svyMethod, "BF");
  EXPECT_EQ(l.lineName, "A - B");
  EXPECT_DOUBLE_EQ(l.startHeight, 100.0);
  ASSERT_EQ(l.stndata.size(), 3u);
  EXPECT_EQ(l.stndata[2].stnSerial, 3);
  // The station height differences sum to the last recorded height minus the start height.
  double sum = 0.0;
  for (const auto& s : l.stndata) sum += s.diffH;
  // The station diffH values telescope: their sum equals the last recorded height minus
  // startHeight, 0.3 − 0.2 + 0.05 = 0.15.
  EXPECT_NEAR(sum, l.stndata.back().altitute - l.startHeight, 1e-12);
  EXPECT_NEAR(l.sumDh, 0.15, 1e-12);
  EXPECT_NEAR(l.sumDb, 75.0, 1e-9);  // (D + d)/2 with D = 151, d = −1
  EXPECT_NEAR(l.sumDf, 76.0, 1e-9);
  // The 571 form of the station line (words 3 to 5) reads like the 573 form (words 1 to 3).
  EXPECT_NEAR(l.stndata[1].altitute, 100.1, 1e-12);
  EXPECT_NEAR(l.stndata[1].distSum, 91.0, 1e-12);

  EXPECT_EQ(gsiOutput(r.lines, levelOutMode::perStation),
            (TStrings{"A,P,0.30000,0.04200,1", "P,Q,-0.20000,0.04900,1", "Q,B,0.05000,0.06000,1"}));
  // 0.042 + 0.049 + 0.060 = 0.151 km, which is also sumDb + sumDf = 75 + 76 m.
  EXPECT_EQ(gsiOutput(r.lines, levelOutMode::perLine), (TStrings{"A,B,0.15000,0.15100,3"}));
  // B adjusts to 100 + 0.15 = 100.15 because the single section gives no redundancy.
  expectAdjusts({"A,100"}, gsiOutput(r.lines, levelOutMode::perLine), "B", 100.15);
}

TEST(LeicaGSI, SideSightCutsTheLineIntoSections) {
  const levelReadResult r = readLeicaGSI(fixture("gsi16_side.gsi"));
  EXPECT_TRUE(r.messages.empty()) << r.messages[0].text;
  ASSERT_EQ(r.lines.size(), 1u);
  const TlevelLine& l = r.lines[0];
  EXPECT_EQ(l.startName, "A");
  EXPECT_EQ(l.endName, "C");  // the side point is not the line's end
  ASSERT_EQ(l.stndata.size(), 3u);
  EXPECT_TRUE(l.stndata[1].ofBranchLine);
  EXPECT_EQ(l.stndata[1].stnSerial, 2);
  EXPECT_EQ(l.stndata[2].stnSerial, 2);  // the second back sight
  EXPECT_NEAR(l.sumDh, 0.1, 1e-12);
  const TStrings perStation = {"A,B,0.30000,0.04200,1", "B,S,0.30000,0.04000,1",
                               "B,C,-0.20000,0.04900,1"};
  EXPECT_EQ(gsiOutput(r.lines, levelOutMode::perStation), perStation);
  // A,B ends at the side sight's station; B,C is a section of its own.
  EXPECT_EQ(gsiOutput(r.lines, levelOutMode::perLine), perStation);
  // S = 100 + 0.3 (A→B) + 0.3 (B→S) = 100.6.
  expectAdjusts({"A,100"}, gsiOutput(r.lines, levelOutMode::perLine), "S", 100.6);
}

TEST(LeicaGSI, TwoReadingStationDistanceIsTheMeanOfBothReadings) {
  const TStrings t = {"410001+?......2",
                      "110001+0000000A 83...8+10000000",
                      "110002+0000000A 32...0+00020000 331.08+00150000",
                      "110003+0000000P 32...0+00022000 332.08+00120000",
                      "110004+0000000P 32...0+00022000 336.08+00120020",
                      "110005+0000000A 32...0+00020000 335.08+00150020",
                      "110006+0000000P 573..0-00004000 574..0+00084000 83...8+10030000"};
  const levelReadResult r = readLeicaGSI(t);
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_EQ(r.lines[0].svyMethod, "BFFB");
  // Both readings are averaged: back (1.5 + 1.5002)/2 = 1.5001, fore (1.2 + 1.2002)/2 = 1.2001, so
  // dh = 0.3. The distance is 20 + 22 m = 0.042 km.
  EXPECT_EQ(gsiOutput(r.lines, levelOutMode::perStation), (TStrings{"A,P,0.30000,0.04200,1"}));
  // As in the three-station case, (D + d)/2 = (84 − 4)/2 = 40 and (D − d)/2 = 44, taken from the
  // closing record's two words.
  EXPECT_NEAR(r.lines[0].sumDb, 40.0, 1e-9);
  EXPECT_NEAR(r.lines[0].sumDf, 44.0, 1e-9);
}

TEST(LeicaGSI, FeetGarbageAndTruncationAreReportedAndEarlierLinesKept) {
  TStrings t = fixture("gsi8_bf.gsi");
  // second is the 1-based number of the first appended line. The feet reading is the third
  // appended line, and the garbage and the cut-off station are the sixth and seventh.
  const int second = static_cast<int>(t.size()) + 1;
  t.push_back("410011+?......1");  // a second line recorded in feet
  t.push_back("110012+0000000B 83...8+10015000");
  t.push_back("110013+0000000B 32...1+00020000 331.01+00150000");
  t.push_back("410014+?......1");  // a third line: garbage, then cut off inside a station
  t.push_back("110015+0000000B 83...8+10015000");
  t.push_back("%%%% not a record");
  t.push_back("110017+0000000B 32...0+00020000 331.08+00150000");
  const levelReadResult r = readLeicaGSI(t);
  EXPECT_TRUE(hasMessage(r, second + 2, "英尺"));
  EXPECT_TRUE(hasMessage(r, second + 5, "不是GSI记录行"));
  EXPECT_TRUE(hasMessage(r, second + 6, "测站中途结束"));
  // Only the fixture line survives: the feet line and the truncated line both add nothing.
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_EQ(r.lines[0].lineName, "A - B");

  EXPECT_TRUE(hasMessage(readLeicaGSI({"garbage", "more"}), 0, "41"));
  EXPECT_TRUE(readLeicaGSI({"", "*"}).lines.empty());
  EXPECT_TRUE(hasMessage(readLeicaGSI({"410001+?......9"}), 1, "未知的观测方法代码"));
}

}  // namespace
}  // namespace kvt

namespace kvt {
namespace {

TEST(LevelImport, FilesOfAListInOrderWithMessagesNamingFileAndLine) {
  const std::string d = std::string(KVT_TEST_DATA) + "/levelling/";
  // The list mixes a blank entry, a missing-looking entry and a feet file between two good files.
  const levelImportRun run = importLevelFiles(
      {d + "gsi8_bf.gsi", "  ", d + "missing.gsi", d + "feet.gsi", d + "gsi16_side.gsi"},
      levelRecordKind::gsi, levelOutMode::perLine);
  // Per-line records follow list order: gsi8_bf's single line, then gsi16_side's three sections.
  // The blank and missing entries add neither lines nor messages.
  EXPECT_EQ(run.lines, (TStrings{"A,B,0.15000,0.15100,3", "A,B,0.30000,0.04200,1",
                                 "B,S,0.30000,0.04000,1", "B,C,-0.20000,0.04900,1"}));
  ASSERT_EQ(run.messages.size(), 1u);
  // The only message comes from feet.gsi, prefixed with its full path and 第3行.
  EXPECT_EQ(run.messages[0].rfind(d + "feet.gsi 第3行: ", 0), 0u) << run.messages[0];
}

}  // namespace
}  // namespace kvt
