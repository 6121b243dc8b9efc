// Total-station record conversion: hand-made records written from the record layouts, with
// expected values worked out from the reduction formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "plane/plane_net.h"
#include "plane/plane_net_text.h"
#include "foundations/angles.h"
#include "foundations/fields.h"
#include "foundations/numtext.h"
#include "foundations/text_file.h"
#include "plane/record_convert.h"

namespace kvt {
namespace {

// Reads a record file from the plane folder of the directory KVT_TEST_DATA names.
TStrings fixture(const std::string& name) {
  return readTextLines(std::string(KVT_TEST_DATA) + "/plane/" + name);
}

// The line number of the error thrown by f, or -1 when none is thrown.
template <class F>
int errorLine(F f, std::string* text = nullptr) {
  try {
    f();
  } catch (const TrecordError& e) {
    if (text) *text = e.text();
    return e.line();
  }
  return -1;
}

// The converted block, headed by a precision line and known points, reads and adjusts.
int adjustStatusOf(const TStrings& head, const TStrings& blocks) {
  // The converted lines follow the head, and the text must read without errors. askUser answers no
  // to every question, so the adjustment runs without input. Callers expect a status above 0.
  TStrings text = head;
  text.insert(text.end(), blocks.begin(), blocks.end());
  EXPECT_TRUE(readPlaneNetText(text).errors.empty());
  TplaneNetAdjust net(text);
  net.askUser = [](planeQuestion, const std::string&) { return false; };
  net.adjust();
  return net.adjustStatus;
}

TEST(DmsText, SecondsAreRoundedAndCarried) {
  struct caseT {
    double deg;
    int decimals;
    const char* text;
  };
  // d.mmss text with the given decimals: 45.505555° is 45°30′19.998″, rounded to 20.00″, hence
  // 45.302000. Seconds that reach 60 carry into minutes and degrees, and 360 wraps to 0. A
  // negative angle keeps its sign rather than being wrapped.
  for (const caseT& c :
       {caseT{45.505555, 6, "45.302000"}, caseT{359.99999999, 6, "0.000000"},
        caseT{12.9999999, 6, "13.000000"}, caseT{0.5, 4, "0.3000"}, caseT{-120.5, 6, "-120.300000"},
        caseT{1.0 / 3600.0 * 0.004, 6, "0.000000"}, caseT{239.5, 6, "239.300000"}})
    EXPECT_EQ(dmsText(c.deg, c.decimals), c.text) << c.deg;
}

// ------------------------------------------------------------------ FSDI

TEST(FSDI, DecodingOfEncodedFields) {
  struct caseT {
    const char* field;
    const char* text;
  };
  // An empty field decodes to an empty text.
  for (const caseT& c : {caseT{"34273429", "5.50"}, caseT{"3928", "10**"}, caseT{"2829", "**0"},
                         caseT{"39", "10"}, caseT{"99", "70"}, caseT{"", ""}})
    EXPECT_EQ(decodeFSDIField(c.field), c.text) << c.field;
  // A field of odd length or with a non-digit throws std::invalid_argument, not TrecordError.
  EXPECT_THROW(decodeFSDIField("345"), std::invalid_argument);
  EXPECT_THROW(decodeFSDIField("3a"), std::invalid_argument);
}

// The expected block is the station S1 with directions in 6 decimals of d.mmss, horizontal
// distances in 4 decimals, and H lines holding a height difference and a fourth field.
const TStrings kFsdiExpected = {"S1",
                                "A,L,0.000000",
                                "A,S,100.0010",
                                "A,H,0.00078,0.1000",
                                "B,L,45.302050",
                                "B,S,199.8792",
                                "B,H,6.98307,0.1999",
                                "C,L,120.150850",
                                "C,S,299.8182",
                                "C,H,-10.46283,0.2998"};

TEST(FSDI, PlainAndEncodedRecordsGiveTheSameStationBlock) {
  // The first target is read at 359°59′59″ and 0°00′01″ in the first set: its mean is north,
  // not south; the record's lower-case "fsdi" marks the encoded form.
  EXPECT_EQ(convertFSDI(fixture("fsdi_plain.txt"), true), kFsdiExpected);
  EXPECT_EQ(convertFSDI(fixture("fsdi_encoded.txt"), true), kFsdiExpected);
  // With false, the same block comes out without its H lines, with nothing else changed.
  TStrings plane;
  for (const auto& l : kFsdiExpected)
    if (l.find(",H,") == std::string::npos) plane.push_back(l);
  EXPECT_EQ(convertFSDI(fixture("fsdi_plain.txt"), false), plane);
  // With S1 and A known, the plane block has enough to adjust.
  EXPECT_GT(adjustStatusOf({"1.8,5,5", "S1,0,0", "A,100,0"}, plane), 0);
}

TEST(FSDI, FaceMeansAcrossNorth) {
  // One set, two targets, not closing: face left 359°59′59″, face right 180°00′01″.
  const TStrings r = {"P,1,2",
                      "START",
                      "1",
                      "A,359.5959,90,50,0",
                      "B,90.0000,90,60,0",
                      "B,270.0000,270,60,0",
                      "A,180.0001,270,50,0"};
  // Face right minus 180° is 0°00′01″; averaged with 359°59′59″ across north, the mean is 0°, so A
  // heads the set with 0 and B follows at 90°. With zenith 90° the distances stay as recorded.
  EXPECT_EQ(convertFSDI(r, false),
            (TStrings{"P", "A,L,0.000000", "A,S,50.0000", "B,L,90.000000", "B,S,60.0000"}));
}

TEST(FSDI, BadRecordsNameTheLine) {
  const TStrings good = fixture("fsdi_plain.txt");
  struct caseT {
    TStrings record;
    int line;
    const char* part;
  };
  TStrings truncated(good.begin(), good.end() - 3);
  TStrings noStart = good;
  noStart[1] = "BEGIN";
  TStrings badNumber = good;
  badNumber[4] = "B,45.30x0,88.0000,200.000,1";
  TStrings badCount = good;
  badCount[0] = "S1,two,3";
  TStrings shortLine = good;
  shortLine[5] = "C,120.1510";
  TStrings otherTarget = good;
  otherTarget[14] = "X,10.0000,90.0000,100.002,1";
  TStrings badCode = fixture("fsdi_encoded.txt");
  badCode[4] = "B,3334273,1,1,1";
  const caseT cases[] = {
      {truncated, static_cast<int>(truncated.size()), "少于"},
      {noStart, static_cast<int>(good.size()), "START"},
      {badNumber, 5, "方向值不是数字"},
      {badCount, 1, "测回数不是整数"},
      {shortLine, 6, "字段不足"},
      {otherTarget, 15, "不一致"},
      {badCode, 5, "偶数"},
      {{}, 0, "记录为空"},
      {{"S1,99999999,3", "START"}, 2, "少于"},
  };
  for (const caseT& c : cases) {
    std::string text;
    // Both the line and a part of the message text are checked.
    EXPECT_EQ(errorLine([&] { convertFSDI(c.record, true); }, &text), c.line) << c.part;
    EXPECT_NE(text.find(c.part), std::string::npos) << text;
  }
}

// ------------------------------------------------------------------ TCAS

TEST(TCAS, PlaneAndHeightOutput) {
  // Default options give the plane text headed by its precision line.
  const TStrings r = fixture("tcas.pg0");
  // S2's blocks carry validity 0: its station line only. C has a distance but no zenith.
  EXPECT_EQ(convertTCAS(r, {}), (TStrings{"1.00,2,2", "S1", "A,L,0.000000", "A,S,100.0040",
                                          "B,L,45.302000", "B,S,199.9329", "S2"}));
  tcasOptions h;
  h.heights = true;
  // With heights, only height lines come out, one per target with a distance, and there is no
  // precision line.
  EXPECT_EQ(convertTCAS(r, h), (TStrings{"S1,A,0.2001,0.1000", "S1,B,5.2359,0.1999"}));
  tcasOptions e;
  e.fixedError = 255;
  e.ppmError = 0;
  // fixedError and ppmError become the second and third fields of the precision line.
  EXPECT_EQ(convertTCAS(r, e)[0], "1.00,255,0");
}

TEST(TCAS, ErrorsAreOneByteAndNotWrapped) {
  struct caseT {
    const char* text;
    bool ok;
    int value;
  };
  // An error must be a whole number from 0 to 255, with blanks around it allowed. Fractions,
  // negatives, empty text and larger numbers are refused. v is checked only where the text is
  // accepted.
  for (const caseT& c : {caseT{"0", true, 0}, caseT{" 255 ", true, 255}, caseT{"256", false, 0},
                         caseT{"300", false, 0}, caseT{"-1", false, 0}, caseT{"2.5", false, 0},
                         caseT{"", false, 0}, caseT{"1000", false, 0}}) {
    int v = -7;
    EXPECT_EQ(readTcasError(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value);
    }
  }
  tcasOptions o;
  o.fixedError = 256;
  // A fixedError out of range throws std::invalid_argument, not a TrecordError naming a line.
  EXPECT_THROW(convertTCAS(fixture("tcas.pg0"), o), std::invalid_argument);
}

TEST(TCAS, BadRecordsNameTheLine) {
  const TStrings good = fixture("tcas.pg0");
  TStrings oneChar = good;
  oneChar[12] = "@,S1,1.500,5,0";
  TStrings badDist = good;
  badDist[13] = "-,A,1013.220,1OO.0,0";
  TStrings badHeader = good;
  badHeader[1] = "INST,TC2003,0,3.0";
  TStrings noRadius = good;
  noRadius[8] = "REFR,0,0,0,0";
  tcasOptions h;
  h.heights = true;
  // Each fault at index i is reported on line i + 1.
  EXPECT_EQ(errorLine([&] { convertTCAS(oneChar, {}); }), 13);
  EXPECT_EQ(errorLine([&] { convertTCAS(badDist, {}); }), 14);
  EXPECT_EQ(errorLine([&] { convertTCAS(badHeader, {}); }), 2);
  // A record cut after 8 lines fails at its last line.
  EXPECT_EQ(errorLine([&] { convertTCAS(TStrings(good.begin(), good.begin() + 8), {}); }), 8);
  // The missing radius is an error only when heights are written.
  EXPECT_EQ(errorLine([&] { convertTCAS(noRadius, h); }), 9);
  EXPECT_EQ(errorLine([&] { convertTCAS(noRadius, {}); }), -1);  // plane text needs no R
}

// ------------------------------------------------------------------ South

TEST(South, PlaneData) {
  // The precision line takes MO, MS and MR in that order; known points and station blocks follow
  // it.
  const TStrings out = convertSouth(fixture("south.txt"), {});
  EXPECT_EQ(out, (TStrings{"1.5,3,2", "A,1000.000,2000.000", "B,1100.000,2100.000", "A", "B,L,0",
                           "C,L,45.0001", "D,L,135.0000", "B,S,141.4214", "C,S,200.001", "B",
                           "A,L,0", "C,L,270.0000", "A,S,141.4214", "C", "A,L,0", "B,L,45.0000",
                           "A,S,200.000", "D", "A,S,50.000"}));
  EXPECT_TRUE(readPlaneNetText(out).errors.empty());
  // Without the station or observation section: the precision line only.
  EXPECT_EQ(convertSouth({"[PARA]", "MO:1", "MS:2", "MR:3", "[OBSER]", "A,B,0,1"}, {}),
            (TStrings{"1,2,3"}));
  EXPECT_EQ(errorLine([] { convertSouth({"[PARA]", "MO:1", "MR:3"}, {}); }), 0);
  EXPECT_EQ(
      errorLine([] {
        convertSouth({"[PARA]", "MO:1", "MS:2", "MR:3", "[STATION]", "[OBSER]", "A,B,x,1"}, {});
      }),
      7);
}

TEST(South, DirectionsAreReducedToTheFirstOfTheSet) {
  // Angles between directions stay what was observed, whatever the first reading.
  const TStrings head = {"[PARA]", "MO:1", "MS:2", "MR:3", "[STATION]", "[OBSER]"};
  struct caseT {
    TStrings obs;
    TStrings block;  // the station block written
  };
  // Each set is turned so its first reading is 0. 10° and 55° become 0 and 45°. 350° followed by
  // 20°30′ gives 30°30′, and 349°59′59.5″ gives 359°59′59.5″. A distance on a reading line follows
  // the directions. 0°00′01″ with 90°00′01.5″ gives 90°00′00.5″, written 90.000050.
  const caseT cases[] = {
      {{"A,B,10.0000,", "A,C,55.0000,"}, {"A", "B,L,0", "C,L,45.000000"}},
      // Across north: 350° then 20°30' and 349°59'59.5".
      {{"A,B,350.0000,100", "A,C,20.3000,", "A,D,349.59595,"},
       {"A", "B,L,0", "C,L,30.300000", "D,L,359.595950", "B,S,100"}},
      {{"A,B,0.0001,", "A,C,90.00015,"}, {"A", "B,L,0", "C,L,90.000050"}},
      // A set that starts at 0 keeps the texts as recorded.
      {{"A,B,0,", "A,C,45.0001,"}, {"A", "B,L,0", "C,L,45.0001"}},
  };
  for (const caseT& c : cases) {
    TStrings in = head;
    in.insert(in.end(), c.obs.begin(), c.obs.end());
    TStrings expected = {"1,2,3"};
    expected.insert(expected.end(), c.block.begin(), c.block.end());
    EXPECT_EQ(convertSouth(in, {}), expected) << c.obs[0];
  }
  // Every angle of the set against the readings as recorded.
  const TStrings out = convertSouth({"[PARA]", "MO:1", "MS:2", "MR:3", "[STATION]", "[OBSER]",
                                     "P,Q,123.4512,", "P,R,200.1003,", "P,S,15.0759,"},
                                    {});
  const double first = dms2deg(123.4512);
  const double recorded[] = {200.1003, 15.0759};
  for (std::size_t k = 0; k < 2; ++k) {
    // out[0] is the precision line, out[1] the station P and out[2] its first direction, so out[3]
    // and out[4] hold R and S.
    const double written = dms2deg(txtToFloat(splitStr(out[3 + k], ",")[2]));
    // Adding 720 keeps the difference positive before the remainder: 15.0759 lies before 123.4512
    // and must still give an angle below 360°.
    double angle = std::fmod(dms2deg(recorded[k]) - first + 720.0, 360.0);
    EXPECT_NEAR(written, angle, 0.005 / 3600.0) << out[3 + k];
  }
}

TEST(South, HeightData) {
  southOptions o;
  o.heights = true;
  // With heights, the output is height lines only: here one known height, then the pair's
  // difference in both directions with opposite signs.
  EXPECT_EQ(convertSouth(fixture("south.txt"), o),
            (TStrings{"B,50.000", "A,B,1.234,0.141", "B,A,-1.234,0.141"}));
  o.stationCount = true;
  const TStrings r = {"[STATION]", "A,01,0,0,12.5", "[OBSER]", "A,B,0,8,1.234", "B,C,0,x,1"};
  EXPECT_EQ(errorLine([&] { convertSouth(r, o); }), 5);
  // Without that line, stationCount writes the fourth field, 8, after an empty field.
  EXPECT_EQ(convertSouth(TStrings(r.begin(), r.end() - 1), o),
            (TStrings{"A,12.5", "A,B,1.234,,8"}));
}

// ------------------------------------------------------------------ SUC

TEST(SUC, StationObservedInTwoBlocksGivesOneMergedBlock) {
  const TStrings out = convertSUC(fixture("suc_two_blocks.txt"), false);
  // Each station gives one block: its directions first, then the distance and H lines of each
  // target.
  EXPECT_EQ(out, (TStrings{"S1", "A,L,0.000000", "B,L,60.001000", "A,S,100.0000", "A,H,0.0008",
                           "B,S,149.9782", "B,H,2.6196", "S2", "A,L,0.000000", "B,L,90.000000",
                           "A,S,80.0000", "A,H,0.1005", "B,S,119.9817", "B,H,-1.9932"}));
  TStrings plane;
  for (const auto& l : out)
    if (l.find(",H,") == std::string::npos) plane.push_back(l);
  // With true, the output is the same lines without the H lines.
  EXPECT_EQ(convertSUC(fixture("suc_two_blocks.txt"), true), plane);
}

TEST(SUC, BadRecordsNameTheLine) {
  const TStrings good = fixture("suc_two_blocks.txt");
  // The first 15 lines are closed by an early End line, so the fault is at that line, 16.
  TStrings cut(good.begin(), good.begin() + 15);
  cut.push_back("End,S1");
  TStrings noEnd(good.begin(), good.end() - 1);
  TStrings badZenith = good;
  badZenith[4] = "B,60.001000,8g,150.000,1.500";
  TStrings swapped = good;
  swapped[7] = "A,240.001000,271.000000,150.000,1.500";
  EXPECT_EQ(errorLine([&] { convertSUC(cut, false); }), 16);
  // With no End line, the fault is at the last line.
  EXPECT_EQ(errorLine([&] { convertSUC(noEnd, false); }), static_cast<int>(noEnd.size()));
  EXPECT_EQ(errorLine([&] { convertSUC(badZenith, false); }), 5);
  EXPECT_EQ(errorLine([&] { convertSUC(swapped, false); }), 8);
  // A short block gives no lines and throws nothing.
  EXPECT_TRUE(convertSUC({"x", "End,"}, false).empty());  // a block of at most four lines
}

// ------------------------------------------------------------------ text tools

const TStrings kBlock = {"S1",           "A,L,0",
                         "A,S,100.0000", "A,H,0.0008,0.1000",
                         "B,L,60.001",   "B,S,149.9782 // second target",
                         "B,H,2.6196",   "S2",
                         "A,L,0"};

TEST(TextTools, HeightLines) {
  // For each station, each H line gives station, target, height difference in 5 decimals and
  // distance in km in 3 decimals: 100.0000 m gives 0.100 and 149.9782 m gives 0.150. The comment
  // after the B distance does not stop its reading.
  EXPECT_EQ(extractTrigHeights(kBlock, false),
            (TStrings{"S1,A,0.00080,0.100,", "S1,B,2.61960,0.150,"}));
  // With true, the two targets of S1 join into one line from A to B: 2.6196 − 0.0008 = 2.6188 over
  // 0.100 + 0.150 = 0.250 km.
  EXPECT_EQ(extractTrigHeights(kBlock, true), (TStrings{"A,B,2.61880,0.250,"}));
  EXPECT_EQ(splitStationHeights(kBlock), (TStrings{"A,B,2.61880,0.1000"}));
  // The comment on the B distance line is kept as typed.
  EXPECT_EQ(removeHLines(kBlock), (TStrings{"S1", "A,L,0", "A,S,100.0000", "B,L,60.001",
                                            "B,S,149.9782 // second target", "S2", "A,L,0"}));
  EXPECT_EQ(removeHLines({"X,H,1", "A,h,2"}), (TStrings{"X,H,1"}));
  EXPECT_EQ(errorLine([] { splitStationHeights({"S", "A,H,x"}); }), 2);
}

TEST(SingleTraverse, LegsToStationBlocks) {
  TStrings info;
  // Each leg line holds a point, a distance, an angle, and optional distance and angle errors.
  // Blank lines and semicolons are accepted.
  const TStrings out = convertSingleTraverse(
      {"P0,150.000,0,3", "P1;200.000;120.3000;2;5", "", "P2,180.000,-120.3000", "P3"}, &info);
  // A right angle of −120°30′ is the direction 239°30′ (added in degrees, not to the packed value).
  EXPECT_EQ(out,
            (TStrings{"P1", "P0,L,0,3.54", "P0,S,150.0000,3.00", "P2,L,120.300000,3.54",
                      "P2,S,200.0000,2.00", "P2", "P1,L,0", "P3,L,239.300000", "P3,S,180.0000"}));
  ASSERT_EQ(info.size(), 5u);
  EXPECT_EQ(info[0], "单导线数据转换完成，这是输入的单导线数据:");
  // A station needs a leg on each side, so two legs give no station.
  EXPECT_TRUE(convertSingleTraverse({"A,1,0", "B,1,0"}).empty());  // two legs: no station
  EXPECT_EQ(errorLine([] { convertSingleTraverse({"A,1,0", "B,x,0", "C"}); }), 2);
  // An error that is given must be positive (0 was dropped and read as not given, a negative
  // one written); an empty field is not given.
  for (const char* bad : {"B,1,0,0", "B,1,0,-2", "B;1;0;3;0", "B,1,0,,-1"})
    EXPECT_EQ(errorLine([&] { convertSingleTraverse({"A,1,0", bad, "C,1,0", "D"}); }), 2) << bad;
  // Trailing empty fields give the same output as none.
  EXPECT_EQ(convertSingleTraverse({"A,1,0", "B,1,0,,", "C,1,0", "D"}),
            convertSingleTraverse({"A,1,0", "B,1,0", "C,1,0", "D"}));
  // With P0 and P1 known, the converted traverse adjusts.
  EXPECT_GT(adjustStatusOf({"1.8,5,5", "P0,0,0", "P1,150,0"}, out), 0);
}

}  // namespace
}  // namespace kvt

namespace kvt {
namespace {

TEST(RecordSources, FailingFileIsNamedAndTheOthersConverted) {
  const std::string d = std::string(KVT_TEST_DATA) + "/plane/";
  // The sources are two SUC files, a missing file, an FSDI record the SUC converter refuses, and
  // an empty path.
  const recordRun run =
      convertSources({d + "suc_two_blocks.txt", d + "no_such_file.txt", d + "fsdi_plain.txt", "",
                      d + "suc_two_blocks.txt"},
                     false, [](const TStrings& r) { return convertSUC(r, true); });
  // The 20 lines are the 10 plane lines of each SUC file; the missing file and the empty path add
  // no lines.
  EXPECT_EQ(run.lines.size(), 20u);  // both SUC files
  ASSERT_EQ(run.messages.size(), 1u);
  // The one message begins with the FSDI file's path, so the refused file is the one named.
  EXPECT_EQ(run.messages[0].rfind("无法提取：" + d + "fsdi_plain.txt 第", 0), 0u)
      << run.messages[0];

  // With true, the strings are the record itself. An FSDI record that ends after START gives no
  // lines and one message, without throwing.
  const recordRun direct = convertSources({"P,1,2", "START"}, true,
                                          [](const TStrings& r) { return convertFSDI(r, false); });
  EXPECT_TRUE(direct.lines.empty());
  ASSERT_EQ(direct.messages.size(), 1u);
}

}  // namespace
}  // namespace kvt

namespace kvt {
namespace {

TEST(RecordSources, GbkRecordReadsAsChinese) {
  // A record stored in GBK reads with its Chinese names intact.
  const recordRun run = convertSources({std::string(KVT_TEST_DATA) + "/plane/south_gbk.txt"}, false,
                                       [](const TStrings& r) { return convertSouth(r, {}); });
  EXPECT_TRUE(run.messages.empty());
  EXPECT_EQ(run.lines, (TStrings{"1.5,3,2", "甲,1000.000,2000.000", "乙,1100.000,2100.000", "甲",
                                 "乙,L,0", "丙,L,90.0000", "乙,S,141.4214", "丙,S,100.000"}));
}

}  // namespace
}  // namespace kvt
