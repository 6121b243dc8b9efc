// Reductions of distances and directions. The arc-to-chord reduction and the Gauss line scale
// are checked against GeographicLib: geodesics on the ellipsoid and their exact transverse
// Mercator images.
#include <gtest/gtest.h>

#include <GeographicLib/Ellipsoid.hpp>
#include <GeographicLib/Geodesic.hpp>
#include <GeographicLib/TransverseMercatorExact.hpp>
#include <cmath>
#include <string>
#include <vector>

#include "foundations/angles.h"
#include "foundations/geometry.h"
#include "foundations/numtext.h"
#include "plane/plane_net_text.h"
#include "plane/reduction.h"
#include "plane/work_net.h"
#include "plane/work_tables.h"

using namespace kvt;

namespace {

// The oracle and the reduction settings share this semi-major axis and inverse flattening, so both
// work on one ellipsoid.
constexpr double kA = 6378137.0, kInvF = 298.257222101;  // CGCS2000

struct gridLine {
  coor_2 p1, p2;  // grid x north, y east with 500 km false easting
  double delta;   // chord grid azimuth − geodesic azimuth + meridian convergence, seconds
  double scale;   // grid chord length / geodesic length
  double R;       // √(M·N) at the mean latitude
};

// A 10 km geodesic from the grid point (3 300 km north, `east` from the central meridian) in
// direction `azimuth` (degrees), and what GeographicLib says of its image.
gridLine oracleLine(double east, double azimuth) {
  using namespace GeographicLib;
  // Central meridian 114° and scale factor 1, so grid and oracle lengths compare without a zone
  // factor.
  const double f = 1.0 / kInvF, lon0 = 114.0;
  const TransverseMercatorExact tm(kA, f, 1.0);
  const Geodesic g(kA, f);
  double lat1 = 0, lon1 = 0, lat2 = 0, lon2 = 0, gamma = 0, k = 0;
  // The start point is found from its grid position, with the easting relative to the central
  // meridian.
  tm.Reverse(lon0, east, 3300000.0, lat1, lon1);
  g.Direct(lat1, lon1, azimuth, 10000.0, lat2, lon2);
  double e1 = 0, n1 = 0, e2 = 0, n2 = 0, gamma2 = 0;
  // gamma is the meridian convergence at the start point and goes into delta; k is overwritten and
  // not used.
  tm.Forward(lon0, lat1, lon1, e1, n1, gamma, k);
  tm.Forward(lon0, lat2, lon2, e2, n2, gamma2, k);
  gridLine l;
  l.p1 = {n1, e1 + 500000.0};
  l.p2 = {n2, e2 + 500000.0};
  // The grid azimuth of the chord, clockwise from grid north, since the east difference goes first
  // in atan2.
  const double chord = std::atan2(e2 - e1, n2 - n1) * 180.0 / kPi;
  // std::remainder brings the difference into ±180° before it becomes seconds, so azimuths near 0
  // and 360 do not yield a full turn.
  l.delta = std::remainder(chord - azimuth + gamma, 360.0) * 3600.0;
  l.scale = std::hypot(e2 - e1, n2 - n1) / 10000.0;
  const Ellipsoid el(kA, f);
  const double latm = (lat1 + lat2) / 2.0;
  // The Gaussian mean radius √(M·N) at the mean latitude, which the spherical form and the line
  // scale take as R.
  l.R = std::sqrt(el.MeridionalCurvatureRadius(latm) * el.TransverseCurvatureRadius(latm));
  return l;
}

TEST(Reduction, ArcToChordAgainstGeodesicsOnTheGaussPlane) {
  directionReductionSettings s;
  s.a = kA;
  s.invF = kInvF;
  double worst = 0.0;
  // Eastings on both sides of the meridian and azimuths round the circle give 35 lines, each held
  // to 0.001″.
  for (double east : {80000.0, 120000.0, 160000.0, -100000.0, -160000.0})
    for (double az : {0.0, 30.0, 75.0, 120.0, 200.0, 290.0, 345.0}) {
      const gridLine l = oracleLine(east, az);
      const double delta = arcToChordDelta(l.p1, l.p2, s) * kSecondsPerRadian;
      EXPECT_NEAR(delta, l.delta, 0.001) << "east " << east << " km, azimuth " << az;
      worst = std::max(worst, std::fabs(l.delta));
    }
  EXPECT_GT(worst, 3.0);  // the lines are long and far enough for δ to matter
  // The spherical form is the leading term: near the ellipsoidal one.
  s.spherical = true;
  const gridLine l = oracleLine(120000.0, 0.0);
  s.R = l.R;
  EXPECT_NEAR(arcToChordDelta(l.p1, l.p2, s) * kSecondsPerRadian, l.delta, 0.05);
}

TEST(Reduction, GaussLineScaleAgainstTheExactProjection) {
  for (double east : {80000.0, 120000.0, 160000.0, -160000.0})
    for (double az : {0.0, 45.0, 90.0, 135.0}) {
      const gridLine l = oracleLine(east, az);
      // Eastings go in relative to the central meridian, with the 500 km false easting removed.
      const double k = gaussLineScale(l.p1.y - 500000.0, l.p2.y - 500000.0, l.R);
      // The difference in parts per million, that is, mm per km.
      EXPECT_NEAR((k - l.scale) * 1e6, 0.0, 0.3) << "mm/km at east " << east << ", az " << az;
    }
}

// A network with two lines measured both ways and the point table with heights and eastings.
struct distanceFixture {
  TplaneWorkNet w;
  Table dist = makeDistanceTable();
  Table approx = makeApproxCoorTable();

  distanceFixture() {
    // Two lines are measured both ways: A–B from B (1000.000) and from A (1000.010), and B–C from
    // B (800.000) and from C (800.004). The direction line under C gives no distance.
    EXPECT_TRUE(w.read({"1.8,2,2", "A,3000000,520000", "B", "A,S,1000.000", "C,S,800.000", "A",
                        "B,S,1000.010", "C", "B,S,800.004", "X,L,0"}));
    buildDistanceTable(w, dist);
    auto row = [&](const char* n, double x, double y, Value h) {
      approx.appendStoredRow({Value{std::string(n)}, Value{x}, Value{y}, h});
    };
    // Eastings of 620 000 lie 120 km from the false easting; C has no height.
    row("A", 3000000.0, 620000.0, Value{400.0});
    row("B", 3000800.0, 620600.0, Value{500.0});
    row("C", 3001500.0, 621000.0, Value{});  // no height
  }
  // std::get throws std::bad_variant_access when the cell holds no double, as an empty cell does.
  double cell(int row, const char* f) const { return std::get<double>(dist.cell(row, f)); }
};

TEST(Reduction, DistanceTablePairsForwardAndBackward) {
  distanceFixture d;
  // There is one row per line, named from B, the station that measured both.
  ASSERT_EQ(d.dist.rowCount(), 2);
  EXPECT_EQ(d.dist.cellText(0, 0), "B");
  EXPECT_EQ(d.dist.cellText(0, 1), "A");
  EXPECT_DOUBLE_EQ(d.cell(0, "forward"), 1000.0);
  EXPECT_DOUBLE_EQ(d.cell(0, "backward"), 1000.010);
  EXPECT_EQ(d.dist.cellText(1, 0), "B");
  EXPECT_EQ(d.dist.cellText(1, 1), "C");
  EXPECT_DOUBLE_EQ(d.cell(1, "backward"), 800.004);
}

TEST(Reduction, HeightAndGaussReductionIntoNet) {
  distanceFixture d;
  distanceReductionSettings s;
  s.heightProjection = true;
  s.gaussProjection = true;
  s.distanceReduction = true;
  // Heights are reduced from H0: A at 400 m gives R/(R + 300), and B at 500 m gives R/(R + 400).
  s.H0 = 100.0;
  const std::vector<std::string> pane = reduceDistances(d.dist, d.approx, s, d.w);
  const double R = 6371000.0;
  // The scale comes from the eastings 120.6 km and 120 km.
  const double kBA = gaussLineScale(120600.0, 120000.0, R);
  // forward B->A reduced with the height of A, backward with that of B.
  EXPECT_NEAR(d.cell(0, "forward_"), roundTo(4, 1000.0 * R / (R + 300.0) * kBA), 1e-9);
  EXPECT_NEAR(d.cell(0, "backward_"), roundTo(4, 1000.010 * R / (R + 400.0) * kBA), 1e-9);
  // C has no height: B->C is left at its length, then scaled; C->B uses B's height.
  const double kBC = gaussLineScale(120600.0, 121000.0, R);
  EXPECT_NEAR(d.cell(1, "forward_"), roundTo(4, 800.0 * kBC), 1e-9);
  EXPECT_NEAR(d.cell(1, "backward_"), roundTo(4, 800.004 * R / (R + 400.0) * kBC), 1e-9);
  // Differences of the reduced lengths, in mm.
  const double ds0 = (d.cell(0, "forward_") - d.cell(0, "backward_")) * 1000.0;
  const double ds1 = (d.cell(1, "forward_") - d.cell(1, "backward_")) * 1000.0;
  EXPECT_NEAR(d.cell(0, "ds"), ds0, 1e-9);
  ASSERT_EQ(pane.size(), 1u);
  // The mean error is √(Σds²/(2n)) over n = 2 lines, hence the division by 4.
  EXPECT_EQ(pane[0], "根据往返距离较差计算的平均测距中误差为 " +
                         fmtNum(12, 2, std::sqrt((ds0 * ds0 + ds1 * ds1) / 4.0)) + "mm.");
  // Net holds the reduced values at both ends.
  const int a = d.w.indexOf("A"), b = d.w.indexOf("B");
  EXPECT_DOUBLE_EQ(d.w.Net[b].lines[d.w.Net[b].findAim(a)].distance, d.cell(0, "forward_"));
  EXPECT_DOUBLE_EQ(d.w.Net[a].lines[d.w.Net[a].findAim(b)].distance, d.cell(0, "backward_"));
  // The mean-height rule needs both heights.
  distanceFixture m;
  // The mean of 400 and 500 is 450, which is 350 above H0. B–C lacks C's height, so it stays 800
  // with no Gauss scale.
  s.forwardIsMean = true;
  s.gaussProjection = false;
  reduceDistances(m.dist, m.approx, s, m.w);
  EXPECT_NEAR(m.cell(0, "forward_"), roundTo(4, 1000.0 * R / (R + 350.0)), 1e-9);
  EXPECT_NEAR(m.cell(1, "forward_"), 800.0, 1e-9);
}

TEST(Reduction, ConstantCorrectionOnSlopeOrHorizontalDistances) {
  distanceFixture d;
  // An additive constant of 3 mm and a multiplier of 5 ppm, applied to slope distances where both
  // heights are known.
  const std::vector<std::string> pane = constantCorrection(d.dist, d.approx, 3.0, 5.0, true);
  const double dh = 100.0;  // A - B, the row runs B->A
  // The additive term is scaled by the cosine of the slope angle of a 100 m height difference over
  // 1000 m.
  EXPECT_NEAR(d.cell(0, "forward"),
              roundTo(4, std::cos(std::atan(-dh / 1000.0)) * 0.003 + 1000.0 * (1 + 5e-6)), 1e-9);
  EXPECT_NEAR(d.cell(1, "forward"), roundTo(4, 0.003 + 800.0 * (1 + 5e-6)), 1e-9);
  ASSERT_EQ(pane.size(), 3u);
  EXPECT_EQ(pane[0], "进行距离加乘常数改正计算，会修改表中的往测、返测距离。");
  // B–C lacks C's height, so it gets the full 3 mm, and the pane names it.
  EXPECT_EQ(pane[1], "有没有找到高程的点，因此有1条边直接按平距进行距离加乘常数改正：");
  EXPECT_EQ(pane[2], "B - C");
}

TEST(Reduction, NetTextRebuiltFromNetReadsBackTheSame) {
  const std::vector<std::string> text{
      "1.8,2,2",      "K1,1000,2000",     "K2,1500,2500",  "P",
      "K1,L,0",       "K2,L,45.3012,2.5", "K1,S,707.1068", "K2,S,600.1234,5",
      "K2,A,45.0000", "K1,A,225.0000,0",  "K1,B,K2",       "K2,H,1.234"};
  TplaneWorkNet w;
  ASSERT_TRUE(w.read(text));
  const std::vector<std::string> out = netTextFromNet(text, w);
  // Directions and azimuths are written in 6 decimals and given errors in 2. The K2 azimuth
  // without an error gets 1.80, the first value of the precision line. The B and H lines are not
  // written back.
  const std::vector<std::string> expected{"1.8,2,2",
                                          "K1,1000,2000",
                                          "K2,1500,2500",
                                          "P",
                                          "K1,L,0.000000",
                                          "K2,L,45.301200,2.50",
                                          "K1,S,707.1068",
                                          "K2,S,600.1234,5.00",
                                          "K1,A,225.000000,0.00",
                                          "K2,A,45.000000,1.80"};
  EXPECT_EQ(out, expected);
  // The adjustment class reads it without complaint, and this module reads the same network.
  EXPECT_TRUE(readPlaneNetText(out).errors.empty());
  TplaneWorkNet again;
  ASSERT_TRUE(again.read(out));
  EXPECT_EQ(again.Net[0].mz, w.Net[0].mz);
  EXPECT_EQ(again.Net[0].ms, w.Net[0].ms);
  // linebeside stays empty for the rebuilt text.
  EXPECT_TRUE(again.linebeside.empty());
}

TEST(Reduction, ArcToChordOfTheDirectionTable) {
  TplaneWorkNet w;
  ASSERT_TRUE(
      w.read({"1,1,1", "A,3300000,600000", "B,3308000,606000", "A", "B,L,10.2030", "C,L,20.0000"}));
  Table dirs = makeDirectionTable();
  loadDirections(w, dirs);
  ASSERT_EQ(dirs.rowCount(), 2);
  Table approx = makeApproxCoorTable();
  // A is listed as "a", and row 0 still finds its coordinates.
  approx.appendStoredRow({Value{std::string("a")}, Value{3300000.0}, Value{600000.0}, Value{}});
  approx.appendStoredRow({Value{std::string("B")}, Value{3308000.0}, Value{606000.0}, Value{}});
  // The 1.5″ in vdflv is added to L together with the arc-to-chord correction.
  dirs.setCell(0, dirs.fieldIndex("vdflv"), Value{1.5});
  directionReductionSettings s;
  arcToChordReduction(dirs, approx, s);
  const double delta = arcToChordDelta({3300000.0, 600000.0}, {3308000.0, 606000.0}, s);
  // vcrt holds the correction in seconds, rounded to 3 decimals.
  EXPECT_NEAR(std::get<double>(dirs.cell(0, "vcrt")), roundTo(3, delta * kSecondsPerRadian), 1e-12);
  const double L = std::get<double>(dirs.cell(0, "L"));
  EXPECT_NEAR(dms2rad(L),
              dms2rad(10.2030) + (roundTo(3, delta * kSecondsPerRadian) + 1.5) / kSecondsPerRadian,
              5e-8);  // L has 6 decimals of d.mmss: 0.01"
  // C has no coordinates: no arc-to-chord correction, L is the direction itself.
  EXPECT_TRUE(isNull(dirs.cell(1, "vcrt")));
  EXPECT_NEAR(std::get<double>(dirs.cell(1, "L")), 20.0, 1e-9);
  // Back into Net.
  EXPECT_EQ(storeDirections(dirs, w), 2);
  EXPECT_NEAR(w.Net[w.indexOf("A")].L[0], dms2rad(L), 1e-12);
}

TEST(Reduction, DeflectionOfTheVertical) {
  // Astronomic longitude and latitude come before the geodetic ones, in d.mmss. 3″ of latitude
  // gives ξ, and 4″ of longitude times cos 30° gives η.
  Table d = makeDeflectionTable();
  // ξ = 3", η = cos(30°)·4".
  d.appendStoredRow({Value{std::int64_t{1}}, Value{std::string("A")}, Value{114.0004},
                     Value{30.0003}, Value{114.0}, Value{30.0}, Value{}, Value{}});
  computeDeflections(d);
  EXPECT_NEAR(std::get<double>(d.cell(0, "csi")), 3.0, 0.005);
  EXPECT_NEAR(std::get<double>(d.cell(0, "yita")), 4.0 * std::cos(30.0 * kPi / 180.0), 0.005);

  Table approx = makeApproxCoorTable();
  approx.appendStoredRow({Value{std::string("A")}, Value{0.0}, Value{0.0}, Value{100.0}});
  approx.appendStoredRow({Value{std::string("B")}, Value{1000.0}, Value{1000.0}, Value{200.0}});
  Table dirs = makeDirectionTable();
  dirs.appendStoredRow({Value{std::int64_t{1}}, Value{std::string("A")}, Value{std::string("B")},
                        Value{10.0}, Value{}, Value{}, Value{}});
  // Row 2 aims at Q, which has no approximate coordinates.
  dirs.appendStoredRow({Value{std::int64_t{2}}, Value{std::string("A")}, Value{std::string("Q")},
                        Value{20.0}, Value{9.0}, Value{}, Value{}});
  deflectionCorrection(dirs, d, makeGnssLevelDeflectionTable(), approx);
  const double xi = std::get<double>(d.cell(0, "csi")), eta = std::get<double>(d.cell(0, "yita"));
  // From A, B lies 1000 m north and 1000 m east, so s = √2·1000 m and the azimuth is 45°, with B
  // 100 m higher.
  const double s = std::sqrt(2.0) * 1000.0, alpha = kPi / 4;
  const double v = -(xi * std::sin(alpha) - eta * std::cos(alpha)) * (100.0 / s);
  EXPECT_NEAR(std::get<double>(dirs.cell(0, "vdflv")), roundTo(2, v), 1e-12);
  // Without Q's coordinates, the row gets no correction and its vdflv is empty.
  EXPECT_TRUE(isNull(dirs.cell(1, "vdflv")));
  EXPECT_NEAR(dms2rad(std::get<double>(dirs.cell(0, "L"))),
              dms2rad(10.0) + roundTo(2, v) / kSecondsPerRadian, 5e-8);
  // The calculator: zenith distance z, cot z = tan v.
  EXPECT_NEAR(deflectionCorrectionSeconds(xi, eta, alpha, kPi / 2 - std::atan(100.0 / s)), v, 1e-9);
}

TEST(Reduction, DeflectionFromGnssAndLevelling) {
  // Height anomaly ζ = 10 + 2e-5·x − 1e-5·y: ξ = −2e-5·ρ, η = 1e-5·ρ.
  Table t = makeGnssLevelDeflectionTable();
  // The normal and the geodetic height differ by ζ at each point, so three points fix the plane of
  // ζ.
  auto row = [&](const char* n, double x, double y) {
    const double zeta = 10.0 + 2e-5 * x - 1e-5 * y;
    t.appendStoredRow({Value{std::string(n)}, Value{x}, Value{y}, Value{50.0}, Value{50.0 + zeta},
                       Value{}, Value{}});
  };
  row("S", 1000.0, 2000.0);
  row("P", 4000.0, 2500.0);
  row("Q", 1500.0, 6000.0);
  std::vector<std::string> pane;
  ASSERT_TRUE(gnssLevelDeflection(t, "S", "P", "Q", pane));
  // This table names the field "cosi", not "csi" as the deflection table does.
  EXPECT_NEAR(std::get<double>(t.cell(0, "cosi")), roundTo(2, -2e-5 * kSecondsPerRadian), 1e-9);
  EXPECT_NEAR(std::get<double>(t.cell(0, "yita")), roundTo(2, 1e-5 * kSecondsPerRadian), 1e-9);
  // A name with no row fails, and the last pane line names it.
  EXPECT_FALSE(gnssLevelDeflection(t, "S", "P", "Z", pane));
  EXPECT_EQ(pane.back(), "没有坐标：Z");
}

TEST(Reduction, GyroAzimuths) {
  Table t = makeGyroTable();
  // Row 1 carries no latitude and no A1 or T1, and its expected r uses row 0's 35°.
  t.appendStoredRow({Value{std::string("G1")}, Value{30000.0}, Value{std::string("G2")},
                     Value{10.0}, Value{35.0}, Value{10.2}});  // A1 − T1 = 20'
  t.appendStoredRow({Value{std::string("G3")}, Value{28000.0}, Value{std::string("G4")},
                     Value{100.3}, Value{}, Value{}});
  gyroReduction(t);
  const double r = std::tan(35.0 * kPi / 180.0) * 32.3 * 2.0;
  EXPECT_NEAR(std::get<double>(t.cell(1, "r")), roundTo(2, r), 1e-12);
  EXPECT_NEAR(dms2rad(std::get<double>(t.cell(1, "A"))),
              dms2rad(100.3) + dms2rad(0.2) + r / 206265.0, 5e-8);
  // Hints for entering each column, chosen by row and field.
  EXPECT_EQ(gyroColumnHint(0, "r"), "第一行输入当地的纬度");
  EXPECT_EQ(gyroColumnHint(1, "A"), "不用输入，程序计算");
}

}  // namespace
