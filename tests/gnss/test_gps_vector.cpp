// The report readers on fixtures written from the record layouts (expected lines worked out by
// hand), the antenna correction against its closed form, and the reductions against
// GeographicLib with their covariance propagation against finite-difference Jacobians.
#include <GeographicLib/Geocentric.hpp>
#include <GeographicLib/TransverseMercatorExact.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "foundations/angles.h"
#include "foundations/fields.h"
#include "foundations/numtext.h"
#include "foundations/text_file.h"
#include "gnss/gps_vector.h"

namespace kvt {
namespace {

// Degrees of a packed d.mmss value, with all its digits.
double unpack(double x) {
  // Whole degrees d, then r holds minutes with the seconds as its fraction: 30.3012 gives d = 30,
  // r ≈ 30.12, m = 30. The 1e-9 nudge stops a remainder such as 29.9999999998 from being cut to
  // one minute less.
  const double a = std::abs(x), d = std::trunc(a), r = (a - d) * 100, m = std::trunc(r + 1e-9);
  // Seconds are (r − m)·100, so 30.3012 gives 30 + 30/60 + 12/3600 ≈ 30.503333°. The sign of x
  // applies to the whole sum, so −30.3012 unpacks to exactly the negative of that.
  return (x < 0 ? -1 : 1) * (d + m / 60 + (r - m) * 100 / 3600);
}

// Every fixture path is this directory followed by a bare file name, so the trailing slash is
// required.
const std::string kData = std::string(KVT_SOURCE_DIR) + "/tests/gnss/data/";

TextractResult extract(TreportKind kind, const std::vector<std::string>& files,
                       double unit = 10000.0) {
  TextractParam p;
  p.unitFactor = unit;
  // Because this switch is on, TGO lines from this helper end in the session label, for example
  // "JD010105A".
  p.tgo.vctSession = true;
  TextractResult r;
  std::vector<std::string> paths;
  // Files are passed as full paths, so messages and error records name them with the kData prefix,
  // and the tests compare against that.
  for (const auto& f : files) paths.push_back(kData + f);
  extractReports(kind, paths, p, r);
  return r;
}

// The match is on the whole string, so callers must give the full message with its file prefix.
bool hasMessage(const TextractResult& r, const std::string& text) {
  for (const auto& m : r.messages)
    if (m == text) return true;
  return false;
}

TEST(PinnacleReader, BlocksScreeningAndPageHeaders) {
  const TextractResult r = extract(TreportKind::pinnacle, {"pinnacle_two.txt"});
  ASSERT_EQ(r.lines.size(), 3u);
  // σ 2, 3, 4 mm: 0.04, 0.09, 0.16 cm²; covariances √(v1·v2)·ρ.
  EXPECT_EQ(r.lines[0],
            "JD01,JD02,-1234.5678,2345.6789,345.6789,0.04000000000,0.09000000000,0.1600000000,"
            "0.006000000000,-0.01600000000,0.06000000000,e_two,3,30.301234567,114.203012345,"
            "45.1234");
  // The block after the "Program: PINNACLE," page line, latitude with degree signs.
  EXPECT_EQ(r.lines[1],
            "JD02,JD03,100.0000,200.0000,300.0000,0.01000000000,0.01000000000,0.01000000000,"
            "0.000000000,0.000000000,0.000000000,e_two,3,30.310000000,114.210000000,50.0000");
  // Each screening message is the full file path, then a colon, then the message text.
  const std::string f = kData + "pinnacle_two.txt";
  // A failed check only adds a message here: the line count is three both with the defaults and
  // with every switch off in the next test.
  EXPECT_TRUE(hasMessage(r, f + ":数据超标：ratio超限"));
  // PARTIAL and RDOP are replaced by the failed MS check.
  EXPECT_TRUE(hasMessage(r, f + ":数据超标：MS超限"));
  // The count in this message is the number of lines kept from the file, the same three as above.
  EXPECT_TRUE(hasMessage(r, f + ":共提取到3条基线。"));
  // The unreadable fourth block is skipped with a record naming its lines.
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0].line, 39);
  EXPECT_EQ(r.errors[0].severity, inputSeverity::warning);
}

TEST(PinnacleReader, SwitchesOffGiveNoMessages) {
  TextractParam p;
  // All four screening switches are off, so no over-limit message may appear, while the extracted
  // lines stay the same three.
  p.pinnacle.ratioCheck = p.pinnacle.rdopCheck = p.pinnacle.sdCheck = p.pinnacle.fixedOnly = false;
  TextractResult r;
  extractReports(TreportKind::pinnacle, {kData + "pinnacle_two.txt"}, p, r);
  EXPECT_EQ(r.lines.size(), 3u);
  for (const auto& m : r.messages) EXPECT_EQ(m.find("数据超标"), std::string::npos) << m;
}

TEST(PinnacleReader, SessionPromptAnswersForTheFile) {
  TextractParam p;
  std::string asked;
  // The callback receives the prompt text and the default answer. Its return value replaces the
  // session label of every line from that file.
  p.prompt = [&](const std::string& prompt, const std::string& def) {
    asked = prompt + "|" + def;
    return std::string("S7");
  };
  TextractResult r;
  extractReports(TreportKind::pinnacle, {kData + "pinnacle_two.txt"}, p, r);
  // The default offered is the label the file's lines get without a prompt, the "e_two" seen in
  // the first test.
  EXPECT_EQ(asked, "输入时段号:" + kData + "pinnacle_two.txt|e_two");
  ASSERT_FALSE(r.lines.empty());
  // Field 11, the twelfth, is the session column.
  EXPECT_EQ(splitStr(r.lines[0], ",")[11], "S7");
}

// A misplaced "PROCESSED VECTORS" ends its own file only: the lines of the other files stay
// and the record names the file that stopped.
TEST(PinnacleReader, MisplacedHeaderKeepsWhatWasExtracted) {
  const TextractResult r = extract(
      TreportKind::pinnacle, {"pinnacle_two.txt", "pinnacle_misplaced.txt", "pinnacle_two.txt"});
  // Six lines means both good copies gave their three, so the file after the misplaced one is
  // still read.
  EXPECT_EQ(r.lines.size(), 6u);
  // stopped is set even though reading goes on with the next file.
  EXPECT_TRUE(r.stopped);
  bool named = false;
  for (const auto& e : r.errors)
    if (e.file == kData + "pinnacle_misplaced.txt" && e.line == 1) named = true;
  EXPECT_TRUE(named);
}

TEST(LgoReader, TriplesCofactorsAndPosition) {
  const TextractResult cm = extract(TreportKind::lgo, {"lgo_two.txt"});
  ASSERT_EQ(cm.lines.size(), 2u);  // the last triple ends on the last line of the file
  // 16 fields: two names, three components, six covariances, session, the "3" field, then
  // latitude, longitude and height.
  const TStrings f = splitStr(cm.lines[0], ",");
  ASSERT_EQ(f.size(), 16u);
  // m0 = 2: each cofactor × 4 × 10000 (cm²), in the order xx, yy, zz, xy, xz, yz.
  EXPECT_EQ(joinStr(TStrings(f.begin(), f.begin() + 13), ","),
            "JD01,JD02,-1234.5678,2345.6789,345.6789,0.04000000000,0.08000000000,0.1200000000,"
            "0.008000000000,-0.01200000000,0.01600000000,,3");
  double lat, lon, h;
  // Expected geodetic position from these geocentric coordinates on WGS84. The reader writes
  // packed d.mmss values, which dms2deg turns back into degrees; 3e-9° is about 0.3 mm on the
  // ground.
  GeographicLib::Geocentric::WGS84().Reverse(-2148744.3970, 4426641.2560, 4044655.8550, lat, lon,
                                             h);
  EXPECT_NEAR(dms2deg(txtToFloat(f[13])), lat, 3e-9);
  EXPECT_NEAR(dms2deg(txtToFloat(f[14])), lon, 3e-9);
  EXPECT_NEAR(txtToFloat(f[15]), h, 0.00005);
  // "时段号自动按文件添加": the file's session for every baseline; otherwise none.
  TextractParam withSession;
  // With this switch each baseline takes the file's session. Without it field 11 stays empty, as
  // in the ",,3" of the line checked above.
  withSession.lgo.fileSession = true;
  TextractResult s;
  extractReports(TreportKind::lgo, {kData + "lgo_two.txt"}, withSession, s);
  ASSERT_EQ(s.lines.size(), 2u);
  EXPECT_EQ(splitStr(s.lines[1], ",")[11], "o_two");
  // m²: a cofactor of one millionth with m0 = 2 is four millionths.
  const TextractResult m = extract(TreportKind::lgo, {"lgo_two.txt"}, 1.0);
  // 1e-6 × 2² = 4e-6 m², written with ten significant digits.
  EXPECT_EQ(splitStr(m.lines[0], ",")[5], "0.000004000000000");
}

TEST(TgoReader, SeparatorSectionOrderAndSessions) {
  // This helper turns sessions on, so each line ends in its label.
  const TextractResult r = extract(TreportKind::tgo, {"tgo_two.txt"});
  // The 12-field line ends the vectors: the line after it is not read.
  ASSERT_EQ(r.lines.size(), 2u);
  // With factor 10000: 0.0004 m² becomes 4 cm² and 0.00001 m² becomes 0.1 cm².
  EXPECT_EQ(r.lines[0],
            "JD01,JD02,-1234.5678,2345.6789,345.6789,4.000000000,9.000000000,16.000000000,"
            "0.1000000000,-0.2000000000,0.3000000000,JD010105A");
  // Factor 1: the covariance texts are copied.
  const TextractResult m = extract(TreportKind::tgo, {"tgo_two.txt"}, 1.0);
  // The texts stay exactly as read ("0.0004", "0.00001"), not reformatted.
  EXPECT_EQ(m.lines[0],
            "JD01,JD02,-1234.5678,2345.6789,345.6789,0.0004,0.0009,0.0016,0.00001,-0.00002,"
            "0.00003,JD010105A");
}

TEST(TgoReader, ShortLineWithSessionsKeepsTheVectorWithoutALabel) {
  TGOGPSVctParam p;
  p.vctSession = true;
  TextractResult r;
  // 13 fields and no label field, so sessions are on but there is nothing to give the line.
  readTGO("t.txt", {"Separator=SPACE", "[GPS]", "1 V1 A B 1 2 3 1 0 0 1 0 1"}, p, r);
  ASSERT_EQ(r.lines.size(), 1u);
  // The covariance comes from "1 0 0 1 0 1"; here the diagonal is the first, fourth and sixth
  // numbers. The session field is left empty, and that still leaves the trailing comma.
  EXPECT_EQ(r.lines[0], "A,B,1,2,3,1,1,1,0,0,0,");
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0].line, 3);
}

TEST(TgoReader, SeparatorForms) {
  const TGOGPSVctParam p;
  // Covers the word SPACE, a literal space, a tab and a semicolon.
  for (const char* sepLine : {"Separator=SPACE", "Separator= ", "Separator=\t", "Separator=;"}) {
    // substr(10) drops "Separator=", which is ten characters.
    const std::string sep = std::string(sepLine).substr(10);
    const char c = sep == "SPACE" ? ' ' : sep[0];
    std::string line = "1";
    for (const char* f : {"V1", "A", "B", "1", "2", "3", "1", "0", "0", "1", "0", "1"})
      line += std::string(c == ' ' ? "  " : std::string(1, c)) + f;
    TextractResult r;
    readTGO("t.txt", {sepLine, "[GPS]", line}, p, r);
    ASSERT_EQ(r.lines.size(), 1u) << sepLine;
    // No trailing comma: the default parameters have sessions off.
    EXPECT_EQ(r.lines[0], "A,B,1,2,3,1,1,1,0,0,0") << sepLine;
  }
  // An empty separator is named, not taken as "every character a field".
  TextractResult r;
  readTGO("t.txt", {"x", "Separator=", "[GPS]", "1,V1,A,B,1,2,3,1,0,0,1,0,1"}, p, r);
  EXPECT_TRUE(r.lines.empty());
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0].line, 2);
}

TEST(CosaReader, HeadersOpenSessionsAndIndependentOnly) {
  const TextractResult r = extract(TreportKind::cosa, {"demo.3DGPSVector"});
  ASSERT_EQ(r.lines.size(), 3u);
  EXPECT_EQ(r.lines[0],
            "JD01,JD02,-1234.5678,2345.6789,345.6789,0.04,0.09,0.16,0.006,-0.016,0.06,s1");
  // Zero covariances appear as "0", the text as read, not reformatted.
  EXPECT_EQ(r.lines[1], "JD02,JD03,100.0000,200.0000,300.0000,0.01,0.01,0.01,0,0,0,s1");
  EXPECT_EQ(r.lines[2], "JD03,JD01,1134.5678,-2545.6789,-645.6789,0.02,0.02,0.02,0,0,0,s2");
  // Session labels count over all files; "1" lines go with "仅独立基线向量".
  TextractParam p;
  // With this switch only vectors marked by "1" lines are kept.
  p.cosa.independentOnly = true;
  TextractResult two;
  extractReports(TreportKind::cosa, {kData + "demo.3DGPSVector", kData + "demo.3DGPSVector"}, p,
                 two);
  // A line of 10 fields or fewer is a header too: each file opens three sessions.
  ASSERT_EQ(two.lines.size(), 4u);
  // The session counter runs on across files, so the second copy's sessions are s4 to s6, and its
  // last independent vector falls in s5.
  EXPECT_EQ(splitStr(two.lines[3], ",").back(), "s5");
}

TEST(CosaReader, LinesWithoutNumbersAreSkippedWithTheirLine) {
  const TStrings lines = {"session 1", "0 A B 1 2 3 0.01 0.01 0.01 0 0 0",
                          "0 A C 1 2 3 0.01 Inf 0.01 0 0 0", "0 B C 1 x 3 0.01 0.01 0.01 0 0 0",
                          "0 C A 1 2 3 0.01 0.01 0.01 0 0 nan"};
  // The counter is shared by every call in a run. Starting at 0, the first header opens s1.
  int counter = 0;
  TextractResult r;
  readCosa("f.3DGPSVector", lines, {}, counter, r);
  ASSERT_EQ(r.lines.size(), 1u);
  // Only the clean line survives. The Inf, the x and the nan each make their line unreadable.
  EXPECT_EQ(r.lines[0], "A,B,1,2,3,0.01,0.01,0.01,0,0,0,s1");
  ASSERT_EQ(r.errors.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(r.errors[i].file, "f.3DGPSVector");
    // The first bad vector is the third input line, so the lines are i + 3: 3, 4 and 5.
    EXPECT_EQ(r.errors[i].line, static_cast<int>(i) + 3);
  }
}

TEST(Readers, ProgressCanStopBetweenFiles) {
  TextractParam p;
  std::vector<double> seen;
  // The callback gets the fraction of files already done before each file. It returns whether to
  // go on.
  p.progress = [&](double f, const std::string&) {
    seen.push_back(f);
    // It returns true on the first call and false on the second, so reading stops before the
    // second file.
    return seen.size() < 2;
  };
  TextractResult r;
  extractReports(TreportKind::lgo,
                 {kData + "lgo_two.txt", kData + "lgo_two.txt", kData + "lgo_two.txt"}, p, r);
  // 0 before the first file, then 1/3 after one of three.
  EXPECT_EQ(seen, (std::vector<double>{0.0, 1.0 / 3.0}));
  // Only the first file's two lines are kept.
  EXPECT_EQ(r.lines.size(), 2u);
  EXPECT_TRUE(r.stopped);
}

TEST(Readers, MissingFileIsNamedAndSkipped) {
  const TextractResult r = extract(TreportKind::lgo, {"no_such.txt", "lgo_two.txt"});
  // The missing file is recorded and skipped. The next file still gives its two lines.
  EXPECT_EQ(r.lines.size(), 2u);
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0].file, kData + "no_such.txt");
}

TEST(Readers, SaveOneFileAsVct) {
  const std::string dir = ::testing::TempDir();
  // Keeps the base name, changes the extension to .vct and puts the file in the output directory.
  EXPECT_EQ(vctFileFor("/data/day1/pin_0105A.txt", "/out"), "/out/pin_0105A.vct");
  // Returns the path it wrote, which is read back line by line.
  const std::string path = saveVctFile("x/rep.3DGPSVector", dir, {"A,B,1,2,3,1,1,1,0,0,0,s1"});
  EXPECT_EQ(readTextLines(path), (TStrings{"A,B,1,2,3,1,1,1,0,0,0,s1"}));
  std::remove(path.c_str());
}

// Damaged copies of the fixtures (characters dropped, digits turned into letters, lines cut or
// repeated): every reader ends, and every line it gives reads back as an extracted line with
// finite numbers.
TEST(Readers, DamagedReportsGiveOnlyReadableLines) {
  struct Fixture {
    TreportKind kind;
    const char* file;
  } fixtures[] = {{TreportKind::pinnacle, "pinnacle_two.txt"},
                  {TreportKind::lgo, "lgo_two.txt"},
                  {TreportKind::tgo, "tgo_two.txt"},
                  {TreportKind::cosa, "demo.3DGPSVector"}};
  // A fixed seed makes the same damage every run, so a failure can be reproduced.
  unsigned seed = 12345;
  auto rnd = [&](std::size_t n) {
    // Linear congruential step on unsigned arithmetic, which wraps modulo 2³².
    seed = seed * 1103515245u + 12345u;
    // The low 8 bits are dropped before the modulo. n must not be zero: every fixture has lines,
    // and the string cases check for empty first.
    return static_cast<std::size_t>((seed >> 8) % n);
  };
  for (const Fixture& f : fixtures) {
    const TStrings original = readTextLines(kData + f.file);
    for (int round = 0; round < 200; ++round) {
      TStrings lines = original;
      for (int k = 0; k < 3; ++k) {
        std::string& l = lines[rnd(lines.size())];
        switch (rnd(4)) {
          case 0:
            if (!l.empty()) l.erase(rnd(l.size()), 1);
            break;
          case 1:
            // Each replacement character can break a number, add a field or split one: a letter,
            // dot, minus, comma, e, space or 9.
            if (!l.empty()) l[rnd(l.size())] = "x.-,e 9"[rnd(7)];
            break;
          // Cuts the line to a random prefix, possibly empty.
          case 2: l = l.substr(0, l.empty() ? 0 : rnd(l.size())); break;
          // Inserts a copy of the chosen line at a random position, giving repeated lines.
          default: lines.insert(lines.begin() + static_cast<long>(rnd(lines.size())), l); break;
        }
      }
      TextractResult r;
      int counter = 0;
      switch (f.kind) {
        // The readers are called directly with default parameters, so no prompt or progress
        // callback takes part.
        case TreportKind::pinnacle: readPinnacle("f", lines, {}, {}, r); break;
        case TreportKind::lgo: readLGO("f", lines, {}, {}, r); break;
        case TreportKind::tgo: readTGO("f", lines, {}, r); break;
        case TreportKind::cosa: readCosa("f", lines, {}, counter, r); break;
      }
      for (const std::string& l : r.lines) {
        tvectordata v;
        std::string problem;
        // A COSA line may be copied text that the vector parser refuses. Such lines are skipped
        // here, while every line from the other readers must parse.
        if (f.kind == TreportKind::cosa && !readVectorLine(l, v, problem)) continue;  // copied
        ASSERT_TRUE(readVectorLine(l, v, problem)) << f.file << ": " << l << " " << problem;
        // Only lowercase forms are searched in the written line.
        EXPECT_EQ(l.find("nan"), std::string::npos) << l;
        EXPECT_EQ(l.find("inf"), std::string::npos) << l;
        Tvct2d d;
        // Reduction on the default ellipsoid with the central meridian at 114° in radians. The
        // finite check applies only when the reduction succeeds.
        if (vct2d(v, TEllipse(), 114 * kPi / 180, 500000, d)) {
          EXPECT_TRUE(std::isfinite(d.Dxx));
        }
      }
    }
  }
}

// ---------------------------------------------------------------- extracted line

TEST(ExtractedLine, NorthernGeocentricStartStaysGeocentric) {
  // 40°N on the ground: the norm is about 6369 km, below 6371 km.
  double X, Y, Z;
  GeographicLib::Geocentric::WGS84().Forward(40.0, 116.0, 50.0, X, Y, Z);
  // Asserted so this case keeps a geocentric start whose norm is below 6371 km.
  ASSERT_LT(std::sqrt(X * X + Y * Y + Z * Z), 6371000.0);
  tvectordata v;
  std::string problem;
  // Position fields are X, Y, Z with four decimals, after the "3" field.
  ASSERT_TRUE(readVectorLine("A,B,1,2,3,1,1,1,0,0,0,S1,3," + fmtNum(1, 4, X) + "," +
                                 fmtNum(1, 4, Y) + "," + fmtNum(1, 4, Z),
                             v, problem));
  EXPECT_FALSE(positionIsGeodetic(v));
  const coor_3 P = startXYZ(v, TEllipse());
  // startXYZ must give back the geocentric start to 0.1 mm.
  EXPECT_NEAR(P.x, X, 1e-4);
  // The same line with small values in the position fields is read as latitude, longitude and
  // height.
  ASSERT_TRUE(readVectorLine("A,B,1,2,3,1,1,1,0,0,0,S1,3,40.0,116.0,50.0", v, problem));
  EXPECT_TRUE(positionIsGeodetic(v));
}

TEST(ExtractedLine, CovarianceTextKeepsTenSignificantDigits) {
  // Values over several magnitudes, one negative, including ten-digit mantissas.
  for (double c : {4e-6, 1.234567891e-7, -3.3333333333e-5, 0.04, 12.5}) {
    const double back = txtToFloat(covText(c));
    // Relative tolerance 1e-9, so every written significant digit must come back.
    EXPECT_NEAR(back, c, std::abs(c) * 1e-9) << covText(c);
  }
  // Zero is written with nine decimals.
  EXPECT_EQ(covText(0.0), "0.000000000");
}

// ---------------------------------------------------------------- antenna heights

TEST(Antenna, HeightFromSlantAndOffsets) {
  // Plane offset 0.1 m and height 0.05 m above the antenna reference point, as in the library
  // header below.
  const Tantlib ant{"R1", "ANT", 0.1, 0.05};
  double h = 0;
  ASSERT_TRUE(antennaHeight(1.5, ant, h));
  // √(2.25 − 0.01) − 0.05 = 1.496663 − 0.05 ≈ 1.446663 m.
  EXPECT_NEAR(h, std::sqrt(1.5 * 1.5 - 0.01) - 0.05, 1e-12);
  ASSERT_TRUE(antennaHeight(-1.5, ant, h));
  // A negative slant gives the same height with a negative sign.
  EXPECT_NEAR(h, -(std::sqrt(1.5 * 1.5 - 0.01) - 0.05), 1e-12);
  // A slant height below the antenna radius has no height (the root would be NaN).
  EXPECT_FALSE(antennaHeight(0.05, ant, h));
}

TEST(Antenna, LinesAreLoweredAlongTheNormals) {
  // The first line is a header, so the library has one entry.
  const std::vector<Tantlib> lib = readAntLib(
      {"仪器号 天线名称 斜高量取点平面偏移  斜高量取点高出天线参考点距离", "R1 ANT 0.1 0.05"});
  ASSERT_EQ(lib.size(), 1u);
  // "S1" and "S2" lines open sessions. Each station line gives a slant height and an instrument,
  // three heights in all.
  const std::vector<TantData> heights =
      readAntHeights({"S1", "JD01 1.5 R1", "JD02 1.2 R1", "S2", "JD01 0.05 R1"});
  ASSERT_EQ(heights.size(), 3u);
  TStrings lines{
      "JD01,JD02,-1234.5678,2345.6789,345.6789,0.000004,0.000009,0.000016,0.0000006,"
      "-0.0000016,0.000006,S1,3,30.301234567,114.203012345,45.1234",
      "JD01,JD03,1,2,3,1,1,1,0,0,0,S3,3,30.30,114.20,45",   // JD03 and S3: no heights
      "JD02,JD01,1,2,3,1,1,1,0,0,0,S1",                     // no position
      "JD01,JD02,1,2,3,1,1,1,0,0,0,S2,3,30.30,114.20,45"};  // slant below the radius
  TStrings messages;
  TinputErrors errors;
  // Lines are edited in place. The no-position and below-radius lines are removed with an error
  // each, while the JD03/S3 line stays uncorrected and is listed.
  antennaCorrect(lines, heights, lib, messages, errors, "x.vct");
  ASSERT_EQ(lines.size(), 2u);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].line, 3);
  EXPECT_EQ(errors[1].line, 4);
  EXPECT_EQ(messages.front(), "计入天线高度，已修改提取的向量！");
  // The last message names session, start and end of the line that had no heights.
  EXPECT_EQ(messages.back(), "S3,JD01,JD03");

  // Closed form: the new vector is the old one + hs·n1 − he·n2 (n the ellipsoid normals).
  const double hs = std::sqrt(2.25 - 0.01) - 0.05, he = std::sqrt(1.44 - 0.01) - 0.05;
  const GeographicLib::Geocentric& g = GeographicLib::Geocentric::WGS84();
  // Positions in the line are packed d.mmss, so they are unpacked before use.
  const double lat1 = dms2deg(30.301234567), lon1 = dms2deg(114.203012345);
  double X1, Y1, Z1, lat2, lon2, h2;
  g.Forward(lat1, lon1, 45.1234, X1, Y1, Z1);
  // End point = start + vector, then its latitude and longitude give the end normal.
  g.Reverse(X1 - 1234.5678, Y1 + 2345.6789, Z1 + 345.6789, lat2, lon2, h2);
  auto n = [](double lat, double lon) {
    // The unit ellipsoid normal in geocentric axes from geodetic latitude and longitude.
    const double b = lat * kPi / 180, l = lon * kPi / 180;
    return coor_3{std::cos(b) * std::cos(l), std::cos(b) * std::sin(l), std::sin(b)};
  };
  const coor_3 n1 = n(lat1, lon1), n2 = n(lat2, lon2);
  const TStrings f = splitStr(lines[0], ",");
  EXPECT_NEAR(txtToFloat(f[2]), -1234.5678 + hs * n1.x - he * n2.x, 0.00006);
  EXPECT_NEAR(txtToFloat(f[3]), 2345.6789 + hs * n1.y - he * n2.y, 0.00006);
  EXPECT_NEAR(txtToFloat(f[4]), 345.6789 + hs * n1.z - he * n2.z, 0.00006);
  // The start height drops by the instrument height hs.
  EXPECT_NEAR(txtToFloat(f[15]), 45.1234 - hs, 0.00006);
  // Covariances in m² keep their digits (not 7 decimals, which would leave 0.0000040).
  EXPECT_NEAR(txtToFloat(f[5]), 0.000004, 1e-15);
  EXPECT_NEAR(txtToFloat(f[8]), 0.0000006, 1e-16);
}

// ---------------------------------------------------------------- reductions

struct Reduction {
  const char* what;
  double lat, lon, h;  // start, degrees
  double dx, dy, dz;
  // Central meridian in degrees. dx, dy and dz form the geocentric vector in metres.
  double lon0;
};

class Reductions : public ::testing::TestWithParam<Reduction> {};

// The 2000 ellipsoid raised by a projection height of 500 m.
TEllipse raised() {
  TEllipse e(2000);
  e.changeA(500.0, 0.0);
  return e;
}

TEST_P(Reductions, GridAgainstGeographicLib) {
  const Reduction c = GetParam();
  const TEllipse e = raised();
  // GeographicLib uses the same semi-major axis and flattening, so both sides work on the raised
  // ellipsoid.
  const GeographicLib::Geocentric g(e.a(), e.f());
  // Scale 1 at the meridian. The 500000 false easting given to vct2d cancels in differences.
  const GeographicLib::TransverseMercatorExact tm(e.a(), e.f(), 1.0);
  double X1, Y1, Z1;
  g.Forward(c.lat, c.lon, c.h, X1, Y1, Z1);
  double lat2, lon2, h2;
  g.Reverse(X1 + c.dx, Y1 + c.dy, Z1 + c.dz, lat2, lon2, h2);
  double E1, N1, E2, N2;
  // Grid coordinates of both ends: DX is compared to the north difference, DY to the east one.
  tm.Forward(c.lon0, c.lat, c.lon, E1, N1);
  tm.Forward(c.lon0, lat2, lon2, E2, N2);

  // Order xx, yy, zz, xy, xz, yz in m².
  const double cov[6] = {0.04, 0.09, 0.16, 0.006, -0.016, 0.06};
  // The same case twice: start position as packed latitude and longitude, then as geocentric X, Y,
  // Z.
  for (int geocentric = 0; geocentric < 2; ++geocentric) {
    std::string pos = fmtNum(1, 12, deg2dms(c.lat)) + "," + fmtNum(1, 12, deg2dms(c.lon)) + "," +
                      fmtNum(1, 6, c.h);
    if (geocentric) pos = fmtNum(1, 6, X1) + "," + fmtNum(1, 6, Y1) + "," + fmtNum(1, 6, Z1);
    std::string line =
        "A,B," + fmtNum(1, 6, c.dx) + "," + fmtNum(1, 6, c.dy) + "," + fmtNum(1, 6, c.dz);
    for (double v : cov) line += "," + fmtNum(1, 6, v);
    line += ",S1,3," + pos;
    tvectordata v;
    std::string problem;
    ASSERT_TRUE(readVectorLine(line, v, problem)) << problem;
    Tvct2d d;
    ASSERT_TRUE(vct2d(v, e, c.lon0 * kPi / 180, 500000.0, d));
    EXPECT_NEAR(d.DX, N2 - N1, 1e-4) << c.what;
    EXPECT_NEAR(d.DY, E2 - E1, 1e-4) << c.what;
    EXPECT_NEAR(d.S, std::hypot(N2 - N1, E2 - E1), 1e-4);

    // Finite-difference Jacobian of (north, east) of the end point by its X, Y, Z.
    double J[2][3];
    // A 1 m central difference. Its error grows with step², far below the tolerances for baselines
    // of kilometres.
    const double step = 1.0;
    for (int k = 0; k < 3; ++k) {
      // Both rows start at the end point; one is moved +step and the other −step along axis k.
      double P[2][3] = {{X1 + c.dx, Y1 + c.dy, Z1 + c.dz}, {X1 + c.dx, Y1 + c.dy, Z1 + c.dz}};
      P[0][k] += step;
      P[1][k] -= step;
      double ne[2][2];
      for (int s = 0; s < 2; ++s) {
        double la, lo, hh, EE, NN;
        g.Reverse(P[s][0], P[s][1], P[s][2], la, lo, hh);
        tm.Forward(c.lon0, la, lo, EE, NN);
        ne[s][0] = NN;
        ne[s][1] = EE;
      }
      for (int r = 0; r < 2; ++r) J[r][k] = (ne[0][r] - ne[1][r]) / (2 * step);
    }
    // The symmetric 3×3 matrix built from the six stored values.
    const double C[3][3] = {
        {cov[0], cov[3], cov[4]}, {cov[3], cov[1], cov[5]}, {cov[4], cov[5], cov[2]}};
    double C2[2][2] = {};
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j)
        for (int a = 0; a < 3; ++a)
          for (int b = 0; b < 3; ++b) C2[i][j] += J[i][a] * C[a][b] * J[j][b];
    EXPECT_NEAR(d.Dxx, C2[0][0], 1e-8);
    EXPECT_NEAR(d.Dyy, C2[1][1], 1e-8);
    EXPECT_NEAR(d.Dxy, C2[0][1], 1e-8);

    TBLHvct b;
    ASSERT_TRUE(BLHvct(v, e, b));
    EXPECT_NEAR(unpack(b.dB), lat2 - c.lat, 1e-10);  // 1e-10° is 0.01 mm
    EXPECT_NEAR(unpack(b.dL), lon2 - c.lon, 1e-10);
    EXPECT_NEAR(b.dH, h2 - c.h, 1e-4);
    // ∂(B, L, H)/∂(X, Y, Z) by finite differences, then F C Fᵀ.
    double F[3][3];
    for (int k = 0; k < 3; ++k) {
      double P[2][3] = {{X1 + c.dx, Y1 + c.dy, Z1 + c.dz}, {X1 + c.dx, Y1 + c.dy, Z1 + c.dz}};
      P[0][k] += step;
      P[1][k] -= step;
      double blh[2][3];
      for (int s = 0; s < 2; ++s) {
        g.Reverse(P[s][0], P[s][1], P[s][2], blh[s][0], blh[s][1], blh[s][2]);
        // Latitude and longitude in radians, so their variances are in rad² while height stays in
        // m².
        blh[s][0] *= kPi / 180;
        blh[s][1] *= kPi / 180;
      }
      for (int r = 0; r < 3; ++r) F[r][k] = (blh[0][r] - blh[1][r]) / (2 * step);
    }
    double CB[3][3] = {};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        for (int a = 0; a < 3; ++a)
          for (int bb = 0; bb < 3; ++bb) CB[i][j] += F[i][a] * C[a][bb] * F[j][bb];
    const double expect[6] = {CB[0][0], CB[1][1], CB[2][2], CB[0][1], CB[0][2], CB[1][2]};
    // Tolerances follow the units: rad² terms are tiny, the height variance is in m², and the
    // mixed terms lie between.
    const double scale[6] = {1e-14, 1e-14, 1e-8, 1e-14, 1e-11, 1e-11};
    // b.c is checked in the order BB, LL, HH, BL, BH, LH.
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(b.c[k], expect[k], scale[k]) << k;
  }
}

// A start near the meridian, one west of it, and a southern start 1.5° from its meridian.
INSTANTIATE_TEST_SUITE_P(Points, Reductions,
                         ::testing::Values(Reduction{"central zone, 30°N", 30.5, 114.3, 45.0,
                                                     -1234.5678, 2345.6789, 345.6789, 114.0},
                                           Reduction{"40°N, west of the meridian", 40.0, 116.0,
                                                     50.0, 3000.0, -2000.0, 1500.0, 117.0},
                                           Reduction{"southern, 1.5° off", -33.9, 151.2, 10.0,
                                                     500.0, 800.0, -300.0, 149.7}));

TEST(Reductions, LineWithoutPositionIsRefused) {
  tvectordata v;
  std::string problem;
  // Twelve fields only, so the line has no start position.
  ASSERT_TRUE(readVectorLine("A,B,1,2,3,1,1,1,0,0,0,S1", v, problem));
  Tvct2d d;
  TBLHvct b;
  // Both reductions need the start position, so both must refuse the line.
  EXPECT_FALSE(vct2d(v, TEllipse(), 0, 500000, d));
  EXPECT_FALSE(BLHvct(v, TEllipse(), b));
}

}  // namespace
}  // namespace kvt
