// TGPSDM: parameter records, grades and ellipsoids, the baseline operations, the text forms and
// the ".GA" project.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundations/numtext.h"
#include "gnss/gps_dm.h"
#include "storage/file_io.h"
#include "storage/table_xml.h"

namespace kvt {
namespace {

namespace fs = std::filesystem;

// Gives each test its own empty scratch folder under the system temp directory, named from the
// run's random seed and the current test's name, so tests that save files never share output; the
// folder is removed when the object goes out of scope.
struct TempDir {
  fs::path path;
  TempDir() {
    path = fs::temp_directory_path() /
           ("kvt_gnss_dm_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears anything left by an earlier run with the same seed and test name before recreating
    // the folder, so the file counts in the project tests start from nothing.
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() {
    // The error_code overload keeps the destructor from throwing if the folder cannot be removed.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  // Joins a bare file name onto the scratch folder and returns it as a string for the calls that
  // take paths.
  std::string file(const std::string& name) const { return (path / name).string(); }
};

// The lines mix the comma form (with session and a trailing field) and the blank-separated
// 11-field form; four load and the 10-field line is skipped, which is why load expects exactly 4.
const TStrings kLines{
    "JD01,JD02,-1234.5678,2345.6789,345.6789,0.04,0.09,0.16,0.006,-0.016,0.06,S1,3",
    "JD02,JD03,100.25,200.5,300.125,0.01,0.02,0.03,0.001,0.002,0.003,S1,3",
    "JD03,JD01,1134.3178,-2546.1789,-645.8039,0.05,0.06,0.07,0,0,0,S2,3",
    "JD03 P04 10 20 30 1 1 1 0 0 0",  // 11 fields, blanks: an empty session
    "JD03,P05,10,20,30,1,1,1,0,0",    // 10 fields: skipped
};

// Fails the test unless exactly four rows load with no errors; a failed ASSERT returns only from
// this helper, so the calling test goes on.
void load(TGPSDM& dm, const TStrings& lines = kLines) {
  TinputErrors errors;
  ASSERT_EQ(dm.loadVectorFromTXT(lines, errors), 4);
  ASSERT_TRUE(errors.empty());
}

// Looks the field up by name and trims the text form, so empty and numeric cells compare as
// strings.
std::string text(const Table& t, int row, const char* f) {
  return trim(valueToText(t.storedValue(row, t.fieldIndex(f))));
}
// std::get throws if the cell does not hold a double, so this also checks the stored type.
double num(const Table& t, int row, const char* f) {
  return std::get<double>(t.storedValue(row, t.fieldIndex(f)));
}

TEST(GpsDmParams, NewProjectRecords) {
  TGPSDM dm;
  const Table& k = dm.ADO_knwnpnt;
  // Row 0 carries the grade, with X and Y as its constant and ppm parts; row 1 the ellipsoid, with
  // X as the semi-major axis.
  ASSERT_EQ(k.storedRowCount(), 6);
  EXPECT_EQ(text(k, 0, "descr"), "1网精度");
  EXPECT_EQ(text(k, 0, "pName"), "铁路三等");
  // The railway grade's own numbers: 三等 is 5 mm + 3 ppm.
  EXPECT_EQ(num(k, 0, "X"), 5.0);
  EXPECT_EQ(num(k, 0, "Y"), 3.0);
  EXPECT_EQ(gradeListIndex("铁路三等", 5, 3), 3);
  EXPECT_EQ(text(k, 1, "pName"), "WGS84");
  EXPECT_EQ(num(k, 1, "X"), 6378137.0);
  EXPECT_EQ(text(k, 3, "pName"), "3RGB");
  EXPECT_EQ(text(k, 5, "descr"), "6二维平面固定坐标");
  EXPECT_EQ(dm.EllipseAMethod, 1);
  EXPECT_EQ(dm.planeProjectType, 0);
  EXPECT_TRUE(dm.deleteSame3DVct);
}

TEST(GpsDmParams, GradesAndPrecisionInUse) {
  struct Case {
    const char* name;
    double a, b;
  } cases[] = {{"铁路特等", 5, 0.5},
               {"铁路四等", 6, 4},
               {"铁路五等", 10, 5},
               {"铁路3等", 5, 1},
               {"国家B级", 5, 1}};
  TGPSDM dm;
  // Writing a grade name into row 0 rewrites its X and Y with that grade's pair, checked name by
  // name.
  for (const Case& c : cases) {
    dm.setParamName(0, c.name);
    EXPECT_EQ(num(dm.ADO_knwnpnt, 0, "X"), c.a) << c.name;
    EXPECT_EQ(num(dm.ADO_knwnpnt, 0, "Y"), c.b) << c.name;
  }
  dm.chooseGrade(3);
  const TnetPrecisionInUse p = dm.netPrecision();
  EXPECT_EQ(p.grade, "三等");
  // m0 is sqrt(5² + 3²) = sqrt(34) ≈ 5.831, the prior precision printed in the log line.
  EXPECT_EQ(p.m0, std::sqrt(34.0));
  EXPECT_EQ(p.logLine, "GNSS网精度为 三等:弦长精度为5mm + 3ppm, 先验精度为5.831mm/km");
  EXPECT_EQ(railGNSSnetPrecisions()[4].distErrOfLess500m, 7.5);
}

TEST(GpsDmParams, EllipsoidByName) {
  TGPSDM dm;
  // A known ellipsoid name fills X with the semi-major axis and Y with the inverse flattening.
  dm.setParamName(1, "BJ54");
  EXPECT_EQ(num(dm.ADO_knwnpnt, 1, "X"), 6378245.0);
  EXPECT_NEAR(num(dm.ADO_knwnpnt, 1, "Y"), 298.3, 1e-9);
  EXPECT_EQ(dm.paramEllipse().a(), 6378245.0);
  // An unknown name takes X and 1/Y.
  dm.ADO_knwnpnt.setStoredValue(1, 1, std::string("工程椭球"));
  dm.ADO_knwnpnt.setStoredValue(1, 2, 6378500.0);
  dm.ADO_knwnpnt.setStoredValue(1, 3, 300.0);
  EXPECT_EQ(dm.paramEllipse().a(), 6378500.0);
  EXPECT_NEAR(dm.paramEllipse().f(), 1.0 / 300.0, 1e-18);
  // An inverse flattening of 0, 1 or none is refused: WGS84 and the reason.
  for (const Value& bad : {Value{0.0}, Value{1.0}, Value{}}) {
    dm.ADO_knwnpnt.setStoredValue(1, 3, bad);
    std::string problem;
    const TEllipse e = dm.paramEllipse(&problem);
    EXPECT_EQ(e.a(), 6378137.0);
    EXPECT_TRUE(std::isfinite(e.e2()));
    EXPECT_NE(problem.find("扁率分母"), std::string::npos);
  }
  // ellipseHintOf returns nothing for an unknown name; paramHint's third argument picks the
  // ellipsoid whose value is shown, and the field match ignores case ("y").
  EXPECT_EQ(ellipseHintOf("GDZ80")->a, 6378140.0);
  EXPECT_FALSE(ellipseHintOf("工程").has_value());
  EXPECT_EQ(paramHint("2椭球参数", "Z"), "|平均纬度(d.mmss)，不填表示取平均值");
  EXPECT_EQ(paramHint("2椭球参数", "X", "BJ54"), "|长半轴a:6378245");
  EXPECT_EQ(paramHint("2椭球参数", "y", "CGCS2000"), "|扁率分母:298.257222101");
  EXPECT_EQ(paramHint("5三维地心固定坐标", "X"), "|X坐标/纬度/N/B");
  EXPECT_EQ(paramPickList("1网精度", {}).back(), "自定义等级");
  EXPECT_EQ(paramPickList("6二维平面固定坐标", {"A", "B"}).size(), 2u);
  // A key with no rounding spec yields an empty string.
  EXPECT_EQ(gpsRoundingSpec("gDA"), "dist:4;derr:1;azim:6;aerr:2;k:-3;ppm:2");
  EXPECT_EQ(gpsRoundingSpec("angle"), "");
}

TEST(GpsDmParams, ProjectionStateAndEllipsoid) {
  TGPSDM dm;
  // 114.3 read as d.mmss is 114°30′, so readProjection gives a central meridian of 114.5°.
  dm.newProjectParams(114.3, 500.0, 1000.0);
  dm.readProjection(false);
  EXPECT_NEAR(dm.centerLongitude, 114.5 * 3.14159265358979323846 / 180.0, 1e-15);
  EXPECT_EQ(dm.gridHeight0, 500.0);
  EXPECT_EQ(dm.gridY0, 1000.0);
  // The projection ellipsoid's axis is WGS84's 6378137 plus the 500 m grid height.
  EXPECT_EQ(dm.projectEllipse().a(), 6378637.0);
  // A new project leaves the central meridian empty: the mean longitude of the points.
  TGPSDM fresh;
  // Two geocentric points with no meridian set; readProjection(true) takes the mean of their
  // longitudes.
  fresh.ADO_XYZ.appendStoredRow(
      {std::int64_t{1}, std::string("A"), -2267050.6211, 5011232.7467, 3218605.0194});
  fresh.ADO_XYZ.appendStoredRow(
      {std::int64_t{2}, std::string("B"), -2271852.2106, 5010207.2489, 3216814.7171});
  fresh.readProjection(true);
  // JD01 114°20'30.12345" and JD03 114°23'30" of the example triangle.
  const double meanL = (114 + 20 / 60.0 + 30.12345 / 3600 + 114 + 23 / 60.0 + 30 / 3600.0) / 2;
  EXPECT_NEAR(fresh.centerLongitude * 180 / 3.14159265358979323846, meanL, 1e-8);
  // Without a central meridian: 112° when no mean is asked for.
  dm.ADO_knwnpnt.setStoredValue(2, 2, Value{});
  dm.readProjection(false);
  EXPECT_NEAR(dm.centerLongitude, 112.0 * 3.14159265358979323846 / 180.0, 1e-15);
}

TEST(GpsDmVct, LoadTextLines) {
  TGPSDM dm;
  load(dm);
  const Table& v = dm.ADO_vct;
  ASSERT_EQ(v.storedRowCount(), 4);
  // The blank-separated line has no session field, so its session is empty; its number continues
  // to 4.
  EXPECT_EQ(text(v, 3, "sessn"), "");
  EXPECT_EQ(text(v, 3, "num"), "4");
  EXPECT_EQ(num(v, 1, "DZ"), 300.125);
  // num continues; a line whose number does not read is named and skipped.
  TinputErrors errors;
  EXPECT_EQ(dm.loadVectorFromTXT({"A,B,1,2,x3,1,1,1,0,0,0", "A,B,1,2,3,1,1,1,0,0,0"}, errors), 1);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].line, 1);
  EXPECT_EQ(text(v, 4, "num"), "5");
}

TEST(GpsDmVct, PointsSessionsAndFillBlank) {
  TGPSDM dm;
  load(dm);
  // Both lists keep first-seen order without duplicates; the empty session is listed where it was
  // first met.
  EXPECT_EQ(TGPSDM::allPnts(dm.ADO_vct), (std::vector<std::string>{"JD01", "JD02", "JD03", "P04"}));
  EXPECT_EQ(TGPSDM::sessnSet(dm.ADO_vct), (std::vector<std::string>{"S1", "S2", ""}));
  // "S1" and "S3" in use: the empty sessions become S2, then S4.
  TGPSDM d2;
  load(d2, {"A,B,1,2,3,1,1,1,0,0,0,S1", "A,C,1,2,3,1,1,1,0,0,0", "B,C,1,2,3,1,1,1,0,0,0,S3",
            "C,D,1,2,3,1,1,1,0,0,0,"});
  // Blank sessions take the lowest unused Sn names: with S1 and S3 taken, the two blanks become S2
  // and S4, and the trailing comma of the last line still counts as blank.
  EXPECT_EQ(TGPSDM::fillBlanckSessn(d2.ADO_vct), 2);
  EXPECT_EQ(text(d2.ADO_vct, 1, "sessn"), "S2");
  EXPECT_EQ(text(d2.ADO_vct, 3, "sessn"), "S4");
}

TEST(GpsDmVct, TurnRoundKeepsCovariances) {
  TGPSDM dm;
  load(dm);
  // Orders each baseline's ends by the given point list; only the JD03→JD01 row is turned round,
  // so the count is 1.
  EXPECT_EQ(dm.sortVctPnts({"JD01", "JD02", "JD03", "P04"}, false, true), 1);
  const TvctRow r = TGPSDM::readVct(dm.ADO_vct, 2);
  EXPECT_EQ(r.this_, "JD01");
  EXPECT_EQ(r.that, "JD03");
  // Turning a row round negates the three components (1134.3178 becomes -1134.3178) but leaves the
  // covariance terms unchanged.
  EXPECT_EQ(r.d[0], -1134.3178);
  EXPECT_EQ(r.d[2], 645.8039);
  EXPECT_EQ(r.c[0], 0.05);
  EXPECT_EQ(r.c[3], 0.0);
  // QueryDxy finds either direction, case folded.
  const auto q = dm.QueryDxy("jd02", "JD01", true, " s1 ");
  ASSERT_TRUE(q.has_value());
  EXPECT_EQ(q->x, 1234.5678);
  EXPECT_FALSE(dm.QueryDxy("JD01", "JD02", true, "S9").has_value());
}

TEST(GpsDmVct, RenameAndDelete) {
  TGPSDM dm;
  load(dm);
  // JD03 is an end of three rows; the second call, with partial matching, replaces the GP prefix
  // in those three ends.
  EXPECT_EQ(dm.replaceVctPntName("jd03", "GP03", false), 3);
  EXPECT_EQ(dm.replaceVctPntName("GP", "K", true), 3);
  EXPECT_EQ(text(dm.ADO_vct, 3, "this"), "K03");
  // "s1" matches S1 on two rows after case folding.
  EXPECT_EQ(dm.replaceSsnName("s1", "T1", false), 2);
  EXPECT_EQ(dm.deleteVct("P04", false, false), 3);  // keeps only the baselines touching P04
  EXPECT_EQ(dm.ADO_vct.storedRowCount(), 1);
  TGPSDM d2;
  load(d2);
  // A blank name deletes nothing; with prefix matching, "JD0" reaches all four rows.
  EXPECT_EQ(d2.deleteVct(" ", true, true), 0);
  EXPECT_EQ(d2.deleteVct("JD0", true, true), 4);
  TGPSDM d3;
  load(d3);
  // Rows 0 and 2 are about 2.6 to 2.9 km long; the JD02-JD03 row is about 390 m and the P04 row
  // about 37 m.
  EXPECT_EQ(d3.deleteVctByLength(true, 1000.0), 2);  // the two long ones
  // Deletes by both ends and session, leaving the P04 row alone.
  EXPECT_TRUE(d3.deleteVCT("JD02", "JD03", "S1"));
  EXPECT_EQ(d3.ADO_vct.storedRowCount(), 1);
}

TEST(GpsDmVct, DeletesReachRowsHiddenByFilterAndSort) {
  TGPSDM dm;
  load(dm);
  // Sort and filter change only the visible rows; the delete works on stored rows, so it reaches
  // rows the filter hides, and the filter is still set afterwards.
  dm.ADO_vct.setSort("this DESC");
  dm.ADO_vct.setFilter("S1", [](const RowRef& r) { return r.text("sessn") == "S1"; });
  EXPECT_EQ(dm.deleteVct("JD03", true, false), 3);  // two of them hidden by the filter
  ASSERT_EQ(dm.ADO_vct.storedRowCount(), 1);
  EXPECT_EQ(TGPSDM::readVct(dm.ADO_vct, 0).that, "JD02");
  EXPECT_TRUE(dm.ADO_vct.filtered());
  EXPECT_EQ(dm.ADO_vct.rowCount(), 1);
}

TEST(GpsDmVct, DeleteOfA2dRowTakesIts3dTwin) {
  TGPSDM dm;
  load(dm);
  // A 2D row with the same ends and session as a stored baseline; deleting it also removes that 3D
  // row, so three remain.
  dm.ado_vct2d.appendStoredRow({std::int64_t{1}, std::string("JD02"), std::string("JD03"), 1.0, 2.0,
                                2.2, 1.0, 1.0, 0.0, std::string("S1")});
  dm.deleteVct2dRow(0);
  EXPECT_EQ(dm.ado_vct2d.storedRowCount(), 0);
  EXPECT_EQ(dm.ADO_vct.storedRowCount(), 3);
  EXPECT_FALSE(dm.QueryDxy("JD02", "JD03", true, "S1").has_value());
}

TEST(GpsDmVct, OrderNumLiftsTheFilter) {
  TGPSDM dm;
  load(dm);
  dm.ADO_vct.setFilter("sessn='S1'", [](const RowRef& r) { return r.text("sessn") == "S1"; });
  // Row 0's number is set to 9; renumbering covers all four stored rows despite the filter, which
  // is then back in place with two rows visible.
  dm.ADO_vct.setStoredValue(0, 0, std::int64_t{9});
  dm.orderVctNum();
  for (int r = 0; r < 4; ++r) EXPECT_EQ(text(dm.ADO_vct, r, "num"), std::to_string(r + 1));
  EXPECT_TRUE(dm.ADO_vct.filtered());
  EXPECT_EQ(dm.ADO_vct.rowCount(), 2);
}

TEST(GpsDmVct, LibraryRowStoredReversedUpdatesWithNegatedComponents) {
  TGPSDM dm;
  load(dm);
  TinputErrors errors;
  // The first line is the table's JD01-JD02 row stored reversed with new values, the second equals
  // a table row, the third matches nothing.
  const TStrings lib{"JD02,JD01,1234.6,-2345.7,-345.7,0.5,0.6,0.7,0.1,0.2,0.3,S1",
                     "JD02,JD03,100.25,200.5,300.125,0.01,0.02,0.03,0.001,0.002,0.003,S1",
                     "X,Y,1,2,3,1,1,1,0,0,0,S1"};
  // With false, library values flow into the table, and only the changed row counts.
  EXPECT_EQ(dm.exchangeVctLib(lib, false, nullptr, errors), 1);  // the second is equal
  const TvctRow r = TGPSDM::readVct(dm.ADO_vct, 0);
  EXPECT_EQ(r.d[0], -1234.6);
  EXPECT_EQ(r.d[1], 2345.7);
  EXPECT_EQ(r.d[2], 345.7);
  EXPECT_EQ(r.c[0], 0.5);
  EXPECT_EQ(r.c[3], 0.1);  // covariances unchanged in sign
  // To the library: the table's values go back, negated for the reversed row.
  dm.ADO_vct.setStoredValue(0, dm.ADO_vct.fieldIndex("DX"), -1234.5);
  TStrings out;
  EXPECT_EQ(dm.exchangeVctLib(lib, true, &out, errors), 1);
  EXPECT_EQ(out[0], "JD02,JD01,1234.5,-2345.7,-345.7,0.5,0.6,0.7,0.1,0.2,0.3,S1");
  EXPECT_EQ(out.size(), 3u);
  EXPECT_TRUE(errors.empty());
}

TEST(GpsDmVct, LibraryFileIsRewrittenWhole) {
  TempDir dir;
  const std::string lib = dir.file("lib.txt");
  // updateVctLib(true) rewrites the whole file from the table: components negated for the reversed
  // line, covariances as stored, lines ending in CRLF.
  std::ofstream(lib) << "JD02,JD01,1,2,3,0.5,0.6,0.7,0.1,0.2,0.3,S1\n";
  TGPSDM dm;
  load(dm);
  TinputErrors errors;
  EXPECT_EQ(dm.updateVctLib(lib, true, errors), 1);
  EXPECT_EQ(readFileBytes(lib),
            "JD02,JD01,1234.5678,-2345.6789,-345.6789,0.04,0.09,0.16,0.006,-0.016,0.06,S1\r\n");
  // A missing file updates nothing and records one error naming that file.
  EXPECT_EQ(dm.updateVctLib(dir.file("none.txt"), false, errors), 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].file, dir.file("none.txt"));
}

TEST(GpsDmText, ExportImportIsIdentical) {
  TGPSDM dm;
  load(dm);
  // Form 0 is comma-separated with session, form 1 blank-separated without it, and form 2 gives
  // the same six variance numbers in the other order shown.
  const TStrings kvt = dm.vctOut(0);
  EXPECT_EQ(kvt[0], "JD01,JD02,-1234.5678,2345.6789,345.6789,0.04,0.09,0.16,0.006,-0.016,0.06,S1");
  EXPECT_EQ(dm.vctOut(1)[0],
            "JD01 JD02 -1234.5678 2345.6789 345.6789 0.04 0.09 0.16 0.006 -0.016 0.06");
  EXPECT_EQ(dm.vctOut(2)[0],
            "JD01 JD02 -1234.5678 2345.6789 345.6789 0.04 0.006 -0.016 0.09 0.06 0.16");
  TGPSDM back;
  TinputErrors errors;
  ASSERT_EQ(back.loadVectorFromTXT(kvt, errors), 4);
  EXPECT_EQ(back.vctOut(0), kvt);
  // Small covariances in fixed notation, as other programs read them, and still exact.
  TGPSDM small;
  // 1e-7 is written back as 0.0000001, not in exponent form.
  ASSERT_EQ(small.loadVectorFromTXT({"A,B,1,2,3,0.0004,0.00001,1e-7,0,0,0,S1"}, errors), 1);
  EXPECT_EQ(small.vctOut(0)[0], "A,B,1,2,3,0.0004,0.00001,0.0000001,0,0,0,S1");
  TGPSDM back1;
  ASSERT_EQ(back1.loadVectorFromTXT(dm.vctOut(1), errors), 4);
  EXPECT_EQ(back1.vctOut(1), dm.vctOut(1));

  // The project text: parameter rows, then the baselines with their status.
  const TStrings project = dm.projectText();
  TGPSDM other;
  // Emptying the parameter rows first means the loaded text is their only source, so the round
  // trip must reproduce it exactly.
  other.ADO_knwnpnt.emptyTable();
  ASSERT_TRUE(other.loadProjectText(project, errors));
  EXPECT_EQ(other.projectText(), project);
}

TEST(GpsDmText, KnownPointsAsText) {
  TGPSDM dm;
  // "bad" and the five-field line are refused; comma and blank separators both load.
  EXPECT_EQ(dm.loadTxtKnwnCoor({"JD01,-2148744.397,4426641.256,4044655.855",
                                "K1 3380000.5 500000.25", "bad", "a,b,c,d,e"}),
            2);
  const TStrings t = dm.knwn2Txt();
  // The two loaded points follow four parameter lines, all written with commas.
  ASSERT_EQ(t.size(), 6u);
  EXPECT_EQ(t[0], "铁路三等,5,3,");
  EXPECT_EQ(t[1], "WGS84,6378137");
  EXPECT_EQ(t[4], "JD01,-2148744.397,4426641.256,4044655.855");
  EXPECT_EQ(t[5], "K1,3380000.5,500000.25");
}

TEST(GpsDmText, RenameByNameTable) {
  TGPSDM dm;
  load(dm);
  // Each table line maps a new name to an old one, matched case-folded; "only" has one field and
  // maps nothing; an unmatched name is listed once per occurrence, so JD03 appears twice.
  const TrenameResult r =
      TGPSDM::renameByTable(dm.ADO_vct, "this", {"G01,jd01", "G02 JD02", "only"});
  EXPECT_EQ(r.replaced, 2);
  EXPECT_EQ(text(dm.ADO_vct, 0, "this"), "G01");
  EXPECT_EQ(r.notReplaced, (std::vector<std::string>{"JD03", "JD03"}));
  EXPECT_EQ(r.report(), (std::vector<std::string>{"有2个点名没有被替换：", "JD03 JD03"}));
}

TEST(GpsDmLines, ExtractedLinesIntoTheTables) {
  TGPSDM dm;
  dm.newProjectParams(114.0, 0.0, 0.0);
  dm.readProjection(false);
  const TStrings lines{
      "JD01,JD02,-1234.5678,2345.6789,345.6789,0.04,0.09,0.16,0.006,-0.016,0.06,S1,3,30.30,114.20,"
      "45",
      "JD02,JD03,100,200,300,0.01,0.01,0.01,0,0,0,S1",  // TGO/CosaGPS: no position
  };
  TinputErrors errors;
  // Importing again with true overwrites the matching rows instead of appending, so two rows
  // remain.
  EXPECT_EQ(dm.importLines3D(lines, false, errors), 2);
  EXPECT_EQ(dm.importLines3D(lines, true, errors), 2);  // overwritten, not added
  EXPECT_EQ(dm.ADO_vct.storedRowCount(), 2);
  EXPECT_EQ(dm.importLines2D(lines, errors), 1);
  EXPECT_EQ(dm.importLinesBLH(lines, errors), 1);
  ASSERT_EQ(errors.size(), 2u);  // the line without a position, named twice
  EXPECT_EQ(errors[0].line, 2);
  // S is the horizontal length from the 2D row's DX and DY.
  EXPECT_NEAR(num(dm.ado_vct2d, 0, "S"),
              std::hypot(num(dm.ado_vct2d, 0, "DX"), num(dm.ado_vct2d, 0, "DY")), 1e-9);
  // The update line is stored reversed, so its components are negated: DX becomes -1.
  EXPECT_EQ(dm.updateFromLines({"JD02,JD01,1,2,3,0.5,0.5,0.5,0,0,0,S1"}, errors), 1);
  EXPECT_EQ(TGPSDM::readVct(dm.ADO_vct, 0).d[0], -1.0);
}

// ---------------------------------------------------------------- project file

void fill(TGPSDM& dm) {
  // Puts at least one row in each project table named here, plus settings lines, so a save and
  // reopen covers them all.
  load(dm);
  dm.ADO_XYZ.appendStoredRow({std::int64_t{1}, std::string("JD01"), -2148744.397, 4426641.256,
                              4044655.855, 1.5, 1.25, 2.0, 2.8});
  dm.ado_gxy.appendStoredRow({std::int64_t{1}, std::string("JD01"), 3380000.1, 500000.2});
  dm.ADO_compare.appendStoredRow(
      {std::string("JD01"), 1.0, 2.0, 1.001, 2.002, std::string("合限"), true});
  dm.ado_vct2d.appendStoredRow({std::int64_t{1}, std::string("JD01"), std::string("JD02"), 1.0, 2.0,
                                2.2, 1.0, 1.0, 0.0, std::string("S1")});
  dm.ADO_closure.appendStoredRow({std::int64_t{1}, 1.0, 2.0, 3.0});
  dm.settingsText = {"[GPS]", "unit=cm*cm"};
}

// Takes every project table as XML under its name, then the settings lines, so two projects can be
// compared whole.
std::vector<std::string> snapshot(TGPSDM& dm) {
  std::vector<std::string> s;
  for (auto& [name, t] : dm.projectTables()) s.push_back(name + "\n" + tableToXml(*t));
  for (const auto& l : dm.settingsText) s.push_back(l);
  return s;
}

TEST(GpsDmProject, SaveAndReopenGivesEveryTable) {
  TempDir dir;
  TGPSDM dm;
  fill(dm);
  dm.ADO_vct.setFilter("S1", [](const RowRef& r) { return r.text("sessn") == "S1"; });
  // A foreign extension is replaced with .GA; the lowercase .ga below is kept as given.
  EXPECT_EQ(dm.saveProject(dir.file("other.vct")), dir.file("other.GA"));
  const std::string path = dm.saveProject(dir.file("net.ga"));
  EXPECT_EQ(path, dir.file("net.ga"));
  // With the other project gone, net.ga should be the only regular file, so the count below also
  // shows no temporary file is left.
  fs::remove(dir.path / "other.GA");
  TGPSDM back;
  std::string message;
  ASSERT_TRUE(back.openProject(path, message)) << message;
  // The filter is cleared on the original only for comparison; the saved file already held all
  // four rows.
  dm.ADO_vct.clearFilter();
  EXPECT_EQ(snapshot(back), snapshot(dm));
  EXPECT_EQ(back.ADO_vct.storedRowCount(), 4);  // saved with the filter off
  // No temporary file is left beside it.
  int files = 0;
  for (const auto& e : fs::directory_iterator(dir.path)) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST(GpsDmProject, DamagedFileChangesNothing) {
  TempDir dir;
  TGPSDM dm;
  fill(dm);
  const std::string path = dm.saveProject(dir.file("net.GA"));
  const std::string bytes = readFileBytes(path);
  const std::string cut = dir.file("cut.GA"), junk = dir.file("junk.GA");
  // Half of a valid file, text that is no project, and a missing path must each fail with the
  // message prefix and leave the loaded project unchanged.
  std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  std::ofstream(junk, std::ios::binary) << "not a project at all";
  TGPSDM other;
  load(other, {"A,B,1,2,3,1,1,1,0,0,0,S9", "A,C,1,2,3,1,1,1,0,0,0", "B,C,1,2,3,1,1,1,0,0,0",
               "C,D,1,2,3,1,1,1,0,0,0"});
  const std::vector<std::string> before = snapshot(other);
  for (const std::string& f : {cut, junk, dir.file("missing.GA")}) {
    std::string message;
    EXPECT_FALSE(other.openProject(f, message));
    EXPECT_EQ(message.rfind("打开GPS项目文件出现异常！", 0), 0u) << message;
    EXPECT_EQ(snapshot(other), before);
  }
}

TEST(GpsDmProject, FailedSaveLeavesTheOldFile) {
  TempDir dir;
  TGPSDM dm;
  fill(dm);
  const std::string path = dm.saveProject(dir.file("net.GA"));
  const std::string bytes = readFileBytes(path);
  // A folder at the target path makes the save throw; the earlier file's bytes must stay intact.
  fs::create_directories(dir.path / "sub.GA");  // a folder where the file should go
  EXPECT_ANY_THROW(dm.saveProject(dir.file("sub.GA")));
  EXPECT_EQ(readFileBytes(path), bytes);
}

TEST(GpsDmProject, VctFileIsAppended) {
  TempDir dir;
  const std::string f = dir.file("a.VCT");
  // Opening a .VCT file appends its baselines, in both comma and blank forms, instead of reading a
  // project.
  std::ofstream(f) << "A,B,1,2,3,1,1,1,0,0,0,S1\nA C 1 2 3 1 1 1 0 0 0\n";
  TGPSDM dm;
  std::string message;
  ASSERT_TRUE(dm.openProject(f, message));
  EXPECT_EQ(dm.ADO_vct.storedRowCount(), 2);
}

}  // namespace
}  // namespace kvt
