// The coordinate pages' commands, checked against GeographicLib (geocentric conversion on a
// raised ellipsoid, exact transverse Mercator) and against their own inverses.
#include <GeographicLib/Geocentric.hpp>
#include <GeographicLib/TransverseMercatorExact.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "foundations/angles.h"
#include "gnss/gps_coords.h"
#include "gnss/gps_dm.h"

namespace kvt {
namespace {

// One test point as geodetic latitude and longitude in decimal degrees and ellipsoidal height in
// metres; fill turns it into geocentric XYZ, and the tests compare the plain WGS84 table against
// these values.
struct Pt {
  const char* name;
  double lat, lon, h;  // degrees, m
};

// Points up to 3° either side of 114°E.
const std::vector<Pt> kPts{{"G1", 30.5, 114.3, 50.0},
                           {"G2", 31.2, 111.05, 120.0},
                           {"G3", 29.8, 116.95, 8.0},
                           {"g4", 45.1, 113.2, 1500.0}};

// std::get throws if the stored cell is null or not a double, so this is only used on cells the
// conversions are expected to have filled.
double num(const Table& t, int row, const char* f) {
  const Value& v = t.storedValue(row, t.fieldIndex(f));
  return std::get<double>(v);
}
// Linear scan over stored rows for the first exact text match, so "G1" and "g1" are different
// names here; returns -1 when absent.
int rowOf(const Table& t, const std::string& name, const char* field = "pntName") {
  for (int r = 0; r < t.storedRowCount(); ++r)
    if (valueToText(t.storedValue(r, t.fieldIndex(field))) == name) return r;
  return -1;
}

// A project on WGS84 with meridian 114°, projection height `h0` and Y constant 500 km, its
// geocentric table holding the points.
void fill(TGPSDM& dm, double h0 = 0.0) {
  dm.newProjectParams(114.0, h0, 500000.0);
  const auto& geo = GeographicLib::Geocentric::WGS84();
  // Rows are numbered from 1 in kPts order, so stored row i holds kPts[i]; the tests that delete
  // rows by position (G3 at index 2, G2 at index 1) rely on this order.
  int n = 0;
  for (const Pt& p : kPts) {
    double X, Y, Z;
    // The XYZ are computed on WGS84 itself, not on the raised ellipsoid, so the WGS84 table must
    // give back p.lat, p.lon and p.h whatever h0 is.
    geo.Forward(p.lat, p.lon, p.h, X, Y, Z);
    dm.ADO_XYZ.appendStoredRow({static_cast<std::int64_t>(++n), std::string(p.name), X, Y, Z});
  }
}

// A missing name is flagged without stopping the test; the value-initialised coor_3 returned then
// makes the following comparisons fail instead of reading row -1.
coor_3 xyzOf(const TGPSDM& dm, const std::string& name) {
  const int r = rowOf(dm.ADO_XYZ, name);
  EXPECT_GE(r, 0) << name;
  if (r < 0) return {};
  return {num(dm.ADO_XYZ, r, "X"), num(dm.ADO_XYZ, r, "Y"), num(dm.ADO_XYZ, r, "Z")};
}

// Runs once with no projection height and once with 850 m, so the project table and the WGS84
// table give different latitudes and heights in the second pass.
TEST(GpsCoords, GeocentricToGeodeticOnTheRaisedEllipsoidAndOnWgs84) {
  for (const double h0 : {0.0, 850.0}) {
    TGPSDM dm;
    fill(dm, h0);
    TGPScoords c(dm);
    const TcoordResult r = c.xyzToBlh();
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.rows, 4);
    // The project ellipsoid is WGS84 with a raised by the projection height.
    const GeographicLib::Geocentric raised(GeographicLib::Constants::WGS84_a() + h0,
                                           GeographicLib::Constants::WGS84_f());
    for (const Pt& p : kPts) {
      SCOPED_TRACE(std::string(p.name) + " h0=" + std::to_string(h0));
      const coor_3 X = xyzOf(dm, p.name);
      double lat, lon, h;
      raised.Reverse(X.x, X.y, X.z, lat, lon, h);
      const int b = rowOf(dm.ADO_BLH, p.name);
      ASSERT_GE(b, 0);
      // B and L are stored as d.mmss and turned to decimal degrees first; 1e-9° is about 0.1 mm on
      // the ground.
      EXPECT_NEAR(dms2degC(num(dm.ADO_BLH, b, "B")), lat, 1e-9);
      EXPECT_NEAR(dms2degC(num(dm.ADO_BLH, b, "L")), lon, 1e-9);
      EXPECT_NEAR(num(dm.ADO_BLH, b, "H"), h, 1e-4);
      // The WGS84 table keys its points by the "name" field rather than "pntName".
      const int w = rowOf(dm.mt_wgs84BLH, p.name, "name");
      ASSERT_GE(w, 0);
      EXPECT_NEAR(dms2degC(num(dm.mt_wgs84BLH, w, "B")), p.lat, 1e-9);
      EXPECT_NEAR(dms2degC(num(dm.mt_wgs84BLH, w, "L")), p.lon, 1e-9);
      EXPECT_NEAR(num(dm.mt_wgs84BLH, w, "H"), p.h, 1e-4);
    }
    // Whole minutes are written as such (30.5° is 30.3, not 30.2959999…).
    const double packed[4][2] = {{30.3, 114.18}, {31.12, 111.03}, {29.48, 116.57}, {45.06, 113.12}};
    // EXPECT_DOUBLE_EQ allows only a few ulps, so the d.mmss packing has to land on the literal:
    // 30.5° is 30°30' and is written 30.3, 111.05° is 111°03' and is written 111.03, and 116.95°
    // is 116°57' and is written 116.57.
    for (int i = 0; i < 4; ++i) {
      EXPECT_DOUBLE_EQ(num(dm.mt_wgs84BLH, i, "B"), packed[i][0]);
      EXPECT_DOUBLE_EQ(num(dm.mt_wgs84BLH, i, "L"), packed[i][1]);
    }
  }
}

TEST(GpsCoords, GeodeticBackToGeocentricMatchesByNameAndAppendsMissingRows) {
  TGPSDM dm;
  fill(dm, 300.0);
  TGPScoords c(dm);
  ASSERT_TRUE(c.xyzToBlh().ok);
  std::vector<coor_3> before;
  for (const Pt& p : kPts) before.push_back(xyzOf(dm, p.name));
  // G3 is gone from the geocentric table, G1 is kept under another letter case and with
  // wrong coordinates, its error columns set.
  dm.ADO_XYZ.moveTo(2);
  dm.ADO_XYZ.deleteRow();
  const int g1 = rowOf(dm.ADO_XYZ, "G1");
  // Field 1 is the name and field 2 is X (the appendStoredRow order in fill). The name in the
  // geodetic table still reads "G1", so this row is only rewritten if names are matched without
  // regard to case.
  dm.ADO_XYZ.setStoredValue(g1, 1, std::string("g1"));
  dm.ADO_XYZ.setStoredValue(g1, 2, 0.0);
  dm.ADO_XYZ.setStoredValue(g1, dm.ADO_XYZ.fieldIndex("mx"), 4.5);
  // A geodetic row without H is left out and named.
  const int extra = dm.ADO_BLH.appendStoredRow({std::int64_t{9}, std::string("P9"), 30.0, 114.0});
  (void)extra;
  const TcoordResult r = c.blhToXyz();
  ASSERT_TRUE(r.ok);
  // Four rows are converted (G1, G2, G3 and g4), and P9 appears only in the report. The table
  // again holds four rows: three that were kept and G3 appended.
  EXPECT_EQ(r.rows, 4);
  ASSERT_EQ(r.report.size(), 1u);
  EXPECT_NE(r.report[0].find("P9"), std::string::npos);
  EXPECT_EQ(dm.ADO_XYZ.storedRowCount(), 4);
  EXPECT_EQ(rowOf(dm.ADO_XYZ, "P9"), -1);
  // The error column is left as it was; only the coordinates are rewritten.
  EXPECT_DOUBLE_EQ(num(dm.ADO_XYZ, rowOf(dm.ADO_XYZ, "g1"), "mx"), 4.5);
  for (std::size_t i = 0; i < kPts.size(); ++i) {
    const std::string n = i == 0 ? "g1" : kPts[i].name;
    const coor_3 X = xyzOf(dm, n);
    // The 0.1 mm tolerance covers the trip through d.mmss on an ellipsoid raised by 300 m.
    EXPECT_NEAR(X.x, before[i].x, 1e-4) << n;
    EXPECT_NEAR(X.y, before[i].y, 1e-4) << n;
    EXPECT_NEAR(X.z, before[i].z, 1e-4) << n;
  }
}

TEST(GpsCoords, GaussGridAgreesWithExactTransverseMercatorAndInverts) {
  TGPSDM dm;
  fill(dm);
  TGPScoords c(dm);
  ASSERT_TRUE(c.xyzToBlh().ok);
  const TcoordResult r = c.blhToGauss();
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.rows, 4);
  // Scale 1.0 means no reduction on the central meridian. The projection height is 0, so plain
  // WGS84 applies.
  const GeographicLib::TransverseMercatorExact tm(GeographicLib::Constants::WGS84_a(),
                                                  GeographicLib::Constants::WGS84_f(), 1.0);
  for (const Pt& p : kPts) {
    SCOPED_TRACE(p.name);
    double e, n;
    tm.Forward(114.0, p.lat, p.lon, e, n);
    const int g = rowOf(dm.ado_gxy, p.name);
    ASSERT_GE(g, 0);
    // x is the northing and y the easting plus the 500 km constant, each within 1 mm.
    EXPECT_NEAR(num(dm.ado_gxy, g, "x"), n, 0.001);
    EXPECT_NEAR(num(dm.ado_gxy, g, "y"), e + 500000.0, 0.001);
  }
  // "<┛" back: the geodetic table's B, L again; H stays.
  Table saved(dm.ADO_BLH);
  for (int r2 = 0; r2 < dm.ADO_BLH.storedRowCount(); ++r2) {
    dm.ADO_BLH.setStoredValue(r2, dm.ADO_BLH.fieldIndex("B"), 0.0);
    dm.ADO_BLH.setStoredValue(r2, dm.ADO_BLH.fieldIndex("L"), 0.0);
  }
  ASSERT_TRUE(c.gaussToBlh().ok);
  for (int r2 = 0; r2 < saved.storedRowCount(); ++r2) {
    EXPECT_NEAR(dms2degC(num(dm.ADO_BLH, r2, "B")), dms2degC(num(saved, r2, "B")), 1e-9);
    EXPECT_NEAR(dms2degC(num(dm.ADO_BLH, r2, "L")), dms2degC(num(saved, r2, "L")), 1e-9);
    EXPECT_DOUBLE_EQ(num(dm.ADO_BLH, r2, "H"), num(saved, r2, "H"));
  }
}

TEST(GpsCoords, ZoneChangeAndBackReturnsTheGeocentricCoordinates) {
  struct Case {
    double meridian, height;
  };
  // To other meridians (d.mmss) and projection heights; every point within 3° of both.
  for (const Case z : {Case{115.0, 0.0}, Case{114.3, 420.0}, Case{113.4530, -35.5}}) {
    SCOPED_TRACE(z.meridian);
    TGPSDM dm;
    fill(dm, 0.0);
    // Keep the points within 3° of every meridian used.
    dm.ADO_XYZ.moveTo(2);
    dm.ADO_XYZ.deleteRow();
    dm.ADO_XYZ.moveTo(1);
    dm.ADO_XYZ.deleteRow();
    TGPScoords c(dm);
    ASSERT_TRUE(c.xyzToBlh().ok);
    ASSERT_TRUE(c.blhToGauss().ok);
    const coor_3 g1 = xyzOf(dm, "G1"), g4 = xyzOf(dm, "g4");
    // The geocentric table is rebuilt from the grid, so spoil it first.
    dm.ADO_XYZ.setStoredValue(0, dm.ADO_XYZ.fieldIndex("X"), 1.0);

    TcoordResult r = c.changeZone(z.meridian, z.height);
    ASSERT_TRUE(r.ok) << (r.report.empty() ? "" : r.report[0]);
    // In the known-point table, the grid parameter row holds the meridian in X and the projection
    // height in Y.
    const int g = dm.paramRow(kParamGrid);
    EXPECT_DOUBLE_EQ(num(dm.ADO_knwnpnt, g, "X"), z.meridian);
    EXPECT_DOUBLE_EQ(num(dm.ADO_knwnpnt, g, "Y"), z.height);
    // The grid is now the exact projection on the new meridian, on WGS84 raised by the height.
    const GeographicLib::TransverseMercatorExact tm(GeographicLib::Constants::WGS84_a() + z.height,
                                                    GeographicLib::Constants::WGS84_f(), 1.0);
    const GeographicLib::Geocentric raised(GeographicLib::Constants::WGS84_a() + z.height,
                                           GeographicLib::Constants::WGS84_f());
    for (const char* n : {"G1", "g4"}) {
      const coor_3 X = xyzOf(dm, n);
      double lat, lon, h, e, nn;
      raised.Reverse(X.x, X.y, X.z, lat, lon, h);
      tm.Forward(dms2degC(z.meridian), lat, lon, e, nn);
      const int gr = rowOf(dm.ado_gxy, n);
      EXPECT_NEAR(num(dm.ado_gxy, gr, "x"), nn, 0.001) << n;
      EXPECT_NEAR(num(dm.ado_gxy, gr, "y"), e + 500000.0, 0.001) << n;
    }
    dm.ADO_XYZ.setStoredValue(0, dm.ADO_XYZ.fieldIndex("X"), 1.0);
    // Changing back to 114° and 0 m must restore the geocentric coordinates captured before the
    // first change, within 1 mm.
    r = c.changeZone(114.0, 0.0);
    ASSERT_TRUE(r.ok);
    for (const auto& [n, X0] : {std::pair{"G1", g1}, std::pair{"g4", g4}}) {
      const coor_3 X = xyzOf(dm, n);
      EXPECT_NEAR(X.x, X0.x, 0.001) << n;
      EXPECT_NEAR(X.y, X0.y, 0.001) << n;
      EXPECT_NEAR(X.z, X0.z, 0.001) << n;
    }
  }
}

TEST(GpsCoords, ZoneChangeReportLines) {
  TGPSDM dm;
  fill(dm, 0.0);
  TGPScoords c(dm);
  ASSERT_TRUE(c.xyzToBlh().ok);
  ASSERT_TRUE(c.blhToGauss().ok);
  // The string overload takes the values as typed. The report quotes the old meridian and height
  // in the first line and the new ones, unchanged, in the last.
  const TcoordResult r = c.changeZone("114.3", "420.5");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.report,
            (std::vector<std::string>{"投影换带完成，原中央子午线经度(dms):114,  投影面大地高(m):0",
                                      "转换后大地坐标表、高斯坐标表中的坐标属于以下坐标系：",
                                      "中央子午线经度(dms):114.3,  投影面大地高(m):420.5."}));
}

TEST(GpsCoords, ZoneChangeRefusalsChangeNothing) {
  struct Case {
    const char* meridian;
    const char* height;
    bool dropHeight;  // one grid point without H in the geodetic table
    const char* says;
  };
  // The cases are an empty or non-numeric meridian, an empty height, a meridian outside -180 to
  // 360, and a grid point without H, which must be named in the message.
  const Case cases[] = {
      {"", "0", false, "中央经线(dms)"},
      {"abc", "0", false, "中央经线(dms)"},
      {"115", "", false, "投影大地高(m)"},
      {"400", "0", false, "-180至360"},
      {"115", "0", true, "G2"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.meridian) + "/" + k.height);
    TGPSDM dm;
    fill(dm, 0.0);
    TGPScoords c(dm);
    ASSERT_TRUE(c.xyzToBlh().ok);
    ASSERT_TRUE(c.blhToGauss().ok);
    if (k.dropHeight)
      dm.ADO_BLH.setStoredValue(rowOf(dm.ADO_BLH, "G2"), dm.ADO_BLH.fieldIndex("H"), Value{});
    // The copies are taken before the refused call. Afterwards every coordinate must be exactly
    // unchanged and the grid meridian still 114.
    const Table xyz(dm.ADO_XYZ), gxy(dm.ado_gxy), kp(dm.ADO_knwnpnt);
    const TcoordResult r = c.changeZone(k.meridian, k.height);
    EXPECT_FALSE(r.ok);
    ASSERT_FALSE(r.report.empty());
    EXPECT_NE(r.report[0].find(k.says), std::string::npos) << r.report[0];
    for (int row = 0; row < xyz.storedRowCount(); ++row)
      for (const char* f : {"X", "Y", "Z"}) EXPECT_EQ(num(dm.ADO_XYZ, row, f), num(xyz, row, f));
    for (int row = 0; row < gxy.storedRowCount(); ++row)
      for (const char* f : {"x", "y"}) EXPECT_EQ(num(dm.ado_gxy, row, f), num(gxy, row, f));
    EXPECT_EQ(num(dm.ADO_knwnpnt, dm.paramRow(kParamGrid), "X"), 114.0);
  }
}

TEST(GpsCoords, AngleUnitsRoundTripAndConversionsFollowTheUnit) {
  TGPSDM dm;
  fill(dm, 0.0);
  TGPScoords c(dm);
  ASSERT_TRUE(c.xyzToBlh().ok);
  const Table dms(dm.ADO_BLH);
  // Buttons and captions in each unit.
  EXPECT_EQ(c.blhUnit(), TblhUnit::dms);
  EXPECT_TRUE(c.dmsDegEnabled());
  EXPECT_FALSE(c.degRadEnabled());
  EXPECT_FALSE(c.toggleDegRad());  // d.mmss values are not degrees
  EXPECT_EQ(c.dmsDegCaption(), "→");
  ASSERT_TRUE(c.toggleDmsDeg());
  EXPECT_EQ(c.blhUnit(), TblhUnit::deg);
  EXPECT_EQ(c.dmsDegCaption(), "←");
  EXPECT_EQ(c.degRadCaption(), "→");
  for (int r = 0; r < dms.storedRowCount(); ++r)
    EXPECT_NEAR(num(dm.ADO_BLH, r, "B"), dms2degC(num(dms, r, "B")), 1e-12);
  ASSERT_TRUE(c.toggleDegRad());
  EXPECT_EQ(c.blhUnit(), TblhUnit::rad);
  EXPECT_FALSE(c.dmsDegEnabled());
  EXPECT_FALSE(c.toggleDmsDeg());
  EXPECT_EQ(c.degRadCaption(), "←");
  for (int r = 0; r < dms.storedRowCount(); ++r)
    EXPECT_NEAR(num(dm.ADO_BLH, r, "L"), dms2radC(num(dms, r, "L")), 1e-14);

  // In radians the grid and the way back give what d.mmss gives.
  ASSERT_TRUE(c.blhToGauss().ok);
  // This grid, computed from radians, is compared at the end with the one computed again from
  // d.mmss.
  const Table gridRad(dm.ado_gxy);
  const coor_3 g1 = xyzOf(dm, "G1");
  ASSERT_TRUE(c.blhToXyz().ok);
  EXPECT_NEAR(xyzOf(dm, "G1").x, g1.x, 1e-4);
  ASSERT_TRUE(c.gaussToBlh().ok);  // written back in radians
  EXPECT_NEAR(num(dm.ADO_BLH, 0, "B"), dms2radC(num(dms, 0, "B")), 1e-12);

  ASSERT_TRUE(c.toggleDegRad());
  ASSERT_TRUE(c.toggleDmsDeg());
  EXPECT_EQ(c.blhUnit(), TblhUnit::dms);
  for (int r = 0; r < dms.storedRowCount(); ++r)
    for (const char* f : {"B", "L"})
      EXPECT_NEAR(dms2degC(num(dm.ADO_BLH, r, f)), dms2degC(num(dms, r, f)), 1e-9);
  ASSERT_TRUE(c.blhToGauss().ok);
  for (int r = 0; r < gridRad.storedRowCount(); ++r)
    EXPECT_NEAR(num(dm.ado_gxy, r, "x"), num(gridRad, r, "x"), 1e-4);
}

TEST(GpsCoords, GridPointTools) {
  Table t = makeGxyTable("gxy");
  t.appendStoredRow({std::int64_t{1}, std::string("CPI-101"), 3380000.125, 528000.5});
  t.appendStoredRow({std::int64_t{2}, std::string("cpi-102"), 3381000.0, 529000.25});
  t.appendStoredRow({std::int64_t{3}, std::string("GPS7"), 3382000.0, 530000.0});
  struct Q {
    const char* text;
    int row;
  };
  // Judging by these cases, matching ignores case and surrounding blanks and accepts a substring
  // ("102" finds cpi-102), taking the first match ("CPI" and "Cpi-10" both give row 0). No match,
  // or empty text, gives -1.
  for (const Q q :
       {Q{"102", 1}, Q{"CPI", 0}, Q{"  gps7 ", 2}, Q{"Cpi-10", 0}, Q{"X", -1}, Q{"", -1}})
    EXPECT_EQ(queryPoint(t, q.text), q.row) << q.text;
  // One "name,x,y" line per row, with numbers in shortest form (3381000, not 3381000.0).
  EXPECT_EQ(copyGridTable(t),
            "CPI-101,3380000.125,528000.5\ncpi-102,3381000,529000.25\nGPS7,3382000,530000\n");
  // The requested spelling and order are kept. A name that is not found is written alone.
  EXPECT_EQ(copyGridPoints(t, {"gps7", "CPI-102", "P0"}),
            "gps7,3382000,530000\nCPI-102,3381000,529000.25\nP0\n");
}

TEST(GpsCoords, ResurveyPageTools) {
  Table cmp = makeCompareTable();
  cmp.appendStoredRow({std::string("A1"), 100.0, 200.0});
  cmp.appendStoredRow({std::string("b2"), 110.0, 210.0, 110.01, 210.02});
  cmp.appendStoredRow({std::string("C3")});
  Table grid = makeGxyTable("gxy");
  grid.appendStoredRow({std::int64_t{1}, std::string("a1"), 100.004, 199.997});
  grid.appendStoredRow({std::int64_t{2}, std::string("B2"), 110.002, 210.001});
  grid.appendStoredRow({std::int64_t{3}, std::string("D4"), 120.5, 220.5});
  grid.appendStoredRow({std::int64_t{4}, std::string("E5")});  // no coordinates: left out

  // a1, B2 and D4 come from the grid; E5 has no coordinates and is left out. Matched rows take the
  // grid's spelling and its XF and YF (b2's 110.01 becomes 110.002) but keep their earlier XD. D4
  // is appended without XD, and C3 is left as it was.
  EXPECT_EQ(copyToCompare(cmp, grid), 3);
  ASSERT_EQ(cmp.storedRowCount(), 4);
  struct Row {
    const char* name;
    std::optional<double> XD, XF, YF;
  };
  const Row want[] = {{"a1", 100.0, 100.004, 199.997},
                      {"B2", 110.0, 110.002, 210.001},
                      {"C3", {}, {}, {}},
                      {"D4", {}, 120.5, 220.5}};
  auto opt = [&](int r, const char* f) -> std::optional<double> {
    const Value& v = cmp.storedValue(r, cmp.fieldIndex(f));
    if (isNull(v)) return std::nullopt;
    return std::get<double>(v);
  };
  for (int r = 0; r < 4; ++r) {
    EXPECT_EQ(valueToText(cmp.storedValue(r, 0)), want[r].name);
    EXPECT_EQ(opt(r, "XD"), want[r].XD) << r;
    EXPECT_EQ(opt(r, "XF"), want[r].XF) << r;
    EXPECT_EQ(opt(r, "YF"), want[r].YF) << r;
  }
  // Two rows are marked stable. D4, which has no earlier coordinates, gets a null flag rather than
  // false.
  EXPECT_EQ(markStable(cmp, true), 2);
  EXPECT_TRUE(std::get<bool>(cmp.storedValue(0, cmp.fieldIndex("pf"))));
  EXPECT_TRUE(isNull(cmp.storedValue(3, cmp.fieldIndex("pf"))));
  // C3 has neither coordinate, D4 no earlier one.
  EXPECT_EQ(cleanCompare(cmp), 2);
  ASSERT_EQ(cmp.storedRowCount(), 2);
  EXPECT_EQ(valueToText(cmp.storedValue(1, 0)), "B2");
  EXPECT_EQ(opt(1, "YF"), 210.001);
  EXPECT_EQ(cleanCompare(cmp), 0);
}

}  // namespace
}  // namespace kvt
