// Ellipsoids, geocentric/geodetic conversion and the transverse Mercator grid, checked against
// GeographicLib (exact transverse Mercator and its geocentric conversion).
#include <gtest/gtest.h>

#include <GeographicLib/Geocentric.hpp>
#include <GeographicLib/TransverseMercatorExact.hpp>
#include <cmath>
#include <random>
#include <string>

#include "foundations/angles.h"
#include "geodesy/ellipsoid.h"

using namespace kvt;

namespace {

constexpr double kDeg = kPi / 180.0;

struct EllipsoidCase {
  const char* label;
  int year;
};

// The two ellipsoids of the grid checks: CGCS2000 and Krassovsky.
const EllipsoidCase kGridEllipsoids[] = {{"CGCS2000", 2000}, {"Krassovsky", 1954}};

}  // namespace

TEST(Ellipsoid, TableOfYearCodes) {
  struct Row {
    int year;
    double a, invF;
  } rows[] = {{0, 6378245, 298.3},         {1954, 6378245, 298.3},
              {1, 6378140, 298.257},       {1980, 6378140, 298.257},
              {3, 6378136.49, 298.25645},  {1990, 6378136.49, 298.25645},
              {4, 6378137, 298.257222101}, {2000, 6378137, 298.257222101},
              {2, 6378137, 298.257223563}, {1984, 6378137, 298.257223563},
              {-7, 6378137, 298.257223563}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.year);
    TEllipse e(r.year);
    EXPECT_EQ(e.a(), r.a);
    EXPECT_EQ(e.f(), 1.0 / r.invF);
    const double g = 1 - e.f();
    EXPECT_NEAR(e.e2(), 1 - g * g, 1e-17);
    EXPECT_NEAR(e.e2_(), 1 / (g * g) - 1, 1e-17);
    EXPECT_EQ(e.planeprojectType, 0);
  }
}

TEST(Ellipsoid, NameRules) {
  struct Row {
    const char* name;
    int year;
    bool known;
  } rows[] = {{"BEIJING54", 1954, true},
              {"北京1954椭球", 1954, true},
              {"Krassovsky", 1954, true},
              {"KRASSOVSKY 1940", 1954, true},
              {"Xian80", 1980, true},
              {"西安1980椭球", 1980, true},
              {"ITRF90", 1990, true},
              {"CGCS2000", 2000, true},
              {"国家2000椭球", 2000, true},
              {"WGS84", 1984, true},
              {"WGS-84椭球", 1984, true},
              {"2000 and 84", 1984, true},
              {"", 1984, true},
              {"Clarke", 1984, false},
              {"GRS67", 1984, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    bool known = !r.known;
    EXPECT_EQ(ellipsoidYearByName(r.name, known), r.year);
    EXPECT_EQ(known, r.known);
  }
}

TEST(Ellipsoid, UnknownNameFallsBackToWgs84AndSaysSo) {
  TengEllipse known("WGS84", 0.0, 0.0, 500000.0);
  EXPECT_TRUE(known.warning.empty());
  TengEllipse unknown("Clarke 1866", 0.0, 0.0, 500000.0);
  EXPECT_EQ(unknown.a(), 6378137.0);
  EXPECT_EQ(unknown.f(), 1.0 / 298.257223563);
  EXPECT_NE(unknown.warning.find("Clarke 1866"), std::string::npos);
  // The conversions work on the fallback ellipsoid.
  const coor_2 xy = unknown.BL2xy(30 * kDeg, 0.5 * kDeg);
  EXPECT_TRUE(std::isfinite(xy.x) && std::isfinite(xy.y));
}

TEST(Ellipsoid, RaisedSurface) {
  TEllipse e(2000);
  const double a0 = e.a();
  e.changeA(100, 0);
  EXPECT_EQ(e.a(), a0 + 100);
  // Raised at a latitude: the prime-vertical radius there grows by the height.
  TEllipse base(2000), raised(2000, 350.0, 34.3);  // 34°30'
  const double B = dms2rad(34.3);
  EXPECT_NEAR(raised.N(B) - base.N(B), 350.0, 1e-8);
  // The engineering ellipsoid of a name adds the projection height to a.
  TengEllipse eng("CGCS2000", 114 * kDeg, 420.0, 500000.0);
  EXPECT_EQ(eng.a(), 6378137.0 + 420.0);
  EXPECT_EQ(eng.prjHeight, 420.0);
}

TEST(Ellipsoid, RadiiOfCurvature) {
  // M and N against their closed forms a(1-e²)/W³ and a/W, and η² = e'²cos²B.
  TEllipse e(1980);
  for (double Bd : {0.0, 23.5, 45.0, 67.0, 89.0}) {
    const double B = Bd * kDeg, s = std::sin(B);
    const double w = std::sqrt(1 - e.e2() * s * s);
    EXPECT_NEAR(e.N(B), e.a() / w, 1e-8);
    EXPECT_NEAR(e.M(B), e.a() * (1 - e.e2()) / (w * w * w), 1e-8);
    EXPECT_NEAR(e.V(B) * e.V(B), 1 + e.yinta2(B), 1e-15);
  }
}

TEST(Geocentric, TextbookPoints) {
  const coor_3 p = TEllipse(1954).BLH2XYZ({0, 0, 0});
  EXPECT_EQ(p.x, 6378245.0);
  EXPECT_EQ(p.y, 0.0);
  EXPECT_EQ(p.z, 0.0);

  const coor_3 q = TEllipse(1984).XYZ2BLH({6378137, 0, 0});
  EXPECT_NEAR(q.x, 0.0, 1e-5 / kSecondsPerRadian);
  EXPECT_EQ(q.y, 0.0);
  EXPECT_NEAR(q.z, 0.0, 1e-6);
}

TEST(Geocentric, AgainstGeographicLibEverywhere) {
  // Points all over the globe, western and southern ones included, heights from below the sea
  // to high above it: geodetic -> geocentric and back within 0.001 mm of GeographicLib.
  std::mt19937 gen(9);
  std::uniform_real_distribution<double> lat(-89.9, 89.9), lon(-180, 180), h(-500, 9000);
  for (int year : {1954, 1980, 2000, 1984}) {
    TEllipse e(year);
    GeographicLib::Geocentric g(e.a(), e.f());
    double worstXYZ = 0, worstBLH = 0;
    for (int i = 0; i < 2000; ++i) {
      const double Bd = lat(gen), Ld = lon(gen), H = h(gen);
      double X, Y, Z;
      g.Forward(Bd, Ld, H, X, Y, Z);
      const coor_3 xyz = e.BLH2XYZ({Bd * kDeg, Ld * kDeg, H});
      worstXYZ = std::max(worstXYZ, std::hypot(xyz.x - X, xyz.y - Y, xyz.z - Z));
      const coor_3 blh = e.XYZ2BLH({X, Y, Z});
      const double dn = (blh.x - Bd * kDeg) * (e.M(blh.x) + H);
      const double de =
          std::remainder(blh.y - Ld * kDeg, 2 * kPi) * (e.N(blh.x) + H) * std::cos(blh.x);
      worstBLH = std::max(worstBLH, std::hypot(dn, de, blh.z - H));
    }
    EXPECT_LT(worstXYZ, 1e-6) << year;
    EXPECT_LT(worstBLH, 1e-6) << year;
  }
}

TEST(Geocentric, WesternLongitudesAndThePolarAxis) {
  TEllipse e(1984);
  const coor_3 west = e.XYZ2BLH(e.BLH2XYZ({40 * kDeg, -75 * kDeg, 120}));
  EXPECT_NEAR(west.y, -75 * kDeg, 1e-12);
  EXPECT_NEAR(west.x, 40 * kDeg, 1e-12);
  EXPECT_NEAR(west.z, 120, 1e-6);
  const coor_3 south = e.XYZ2BLH(e.BLH2XYZ({-33.9 * kDeg, 151.2 * kDeg, 50}));
  EXPECT_NEAR(south.x, -33.9 * kDeg, 1e-12);
  EXPECT_NEAR(south.y, 151.2 * kDeg, 1e-12);

  const double b = e.a() * (1 - e.f());
  const coor_3 north = e.XYZ2BLH({0, 0, b + 25});
  EXPECT_EQ(north.x, kPi / 2);
  EXPECT_EQ(north.y, 0.0);
  EXPECT_NEAR(north.z, 25, 1e-9);
  const coor_3 southPole = e.XYZ2BLH({0, 0, -b - 10});
  EXPECT_EQ(southPole.x, -kPi / 2);
  EXPECT_NEAR(southPole.z, 10, 1e-9);
  // Close to the axis the height stays exact.
  const coor_3 nearPole = e.XYZ2BLH(e.BLH2XYZ({89.9999 * kDeg, 10 * kDeg, 300}));
  EXPECT_NEAR(nearPole.z, 300, 1e-6);
}

TEST(Grid, AgainstExactTransverseMercator) {
  // Gauss-Krüger (k = 1) and UTM (0.9996) on CGCS2000 and Krassovsky, at latitudes 0° to 80°
  // either side, within what the header states: 0.0006 mm up to 2° from the central meridian,
  // 0.0032 mm up to 3°, 0.056 mm up to 4.5°, 0.44 mm up to 6°.
  const double Lo = 117 * kDeg;
  for (const EllipsoidCase& ec : kGridEllipsoids) {
    for (int type : {0, 1}) {
      SCOPED_TRACE(std::string(ec.label) + (type ? " UTM" : " Gauss-Krüger"));
      TEllipse e(ec.year);
      e.planeprojectType = static_cast<std::uint8_t>(type);
      const double k0 = type ? 0.9996 : 1.0;
      GeographicLib::TransverseMercatorExact tm(e.a(), e.f(), k0);
      const double band[4] = {2, 3, 4.5, 6};
      const double stated[4] = {0.0006e-3, 0.0032e-3, 0.056e-3, 0.44e-3};
      double worst[4] = {};
      for (double Bd = -80; Bd <= 80; Bd += 2.5) {
        for (double dl = -6; dl <= 6; dl += 0.25) {
          double east, north;
          tm.Forward(117, Bd, 117 + dl, east, north);
          const coor_2 xy = e.BL2xy({Bd * kDeg, (117 + dl) * kDeg}, Lo, 500000);
          const double d = std::hypot(xy.x - north, xy.y - 500000 - east);
          int k = 0;
          while (std::fabs(dl) > band[k]) ++k;
          worst[k] = std::max(worst[k], d);
        }
      }
      for (int k = 0; k < 4; ++k) EXPECT_LT(worst[k], stated[k]) << "up to " << band[k] << "°";
    }
  }
}

TEST(Grid, InverseAgainstExactTransverseMercator) {
  const double Lo = 105 * kDeg;
  for (const EllipsoidCase& ec : kGridEllipsoids) {
    for (int type : {0, 1}) {
      SCOPED_TRACE(std::string(ec.label) + (type ? " UTM" : " Gauss-Krüger"));
      TEllipse e(ec.year);
      e.planeprojectType = static_cast<std::uint8_t>(type);
      GeographicLib::TransverseMercatorExact tm(e.a(), e.f(), type ? 0.9996 : 1.0);
      double worst = 0;
      for (double Bd = -80; Bd <= 80; Bd += 2.5) {
        for (double dl = -3; dl <= 3; dl += 0.25) {
          double east, north;
          tm.Forward(105, Bd, 105 + dl, east, north);
          const coor_2 bl = e.xy2BL({north, east + 500000}, Lo, 500000);
          const double B = Bd * kDeg;
          const double d =
              std::hypot((bl.x - B) * e.M(B), (bl.y - (105 + dl) * kDeg) * e.N(B) * std::cos(B));
          worst = std::max(worst, d);
        }
      }
      EXPECT_LT(worst, 0.001e-3);  // as the header states
    }
  }
}

TEST(Grid, RoundTripThroughLatitudeAndLongitude) {
  // xy -> BL -> xy returns the grid point within 0.003 mm out to 6° from the central meridian,
  // at every latitude up to 89°.
  std::mt19937 gen(3);
  std::uniform_real_distribution<double> lat(-89, 89), dlon(-6, 6);
  for (int year : {1954, 1980, 2000, 1984}) {
    for (int type : {0, 1}) {
      TEllipse e(year, 500, 0);
      e.planeprojectType = static_cast<std::uint8_t>(type);
      const double Lo = 111 * kDeg;
      double worst = 0;
      for (int i = 0; i < 3000; ++i) {
        const coor_2 xy = e.BL2xy({lat(gen) * kDeg, Lo + dlon(gen) * kDeg}, Lo, 500000);
        const coor_2 back = e.BL2xy(e.xy2BL(xy, Lo, 500000), Lo, 500000);
        worst = std::max(worst, std::hypot(back.x - xy.x, back.y - xy.y));
      }
      EXPECT_LT(worst, 0.003e-3) << year << " type " << type;
    }
  }
}

TEST(Grid, CentralMeridianAndUtmScale) {
  TEllipse gk(2000), utm(2000);
  utm.planeprojectType = 1;
  const double Lo = 114 * kDeg;
  for (double Bd : {0.0, 22.3, 39.9, 53.5}) {
    const double B = Bd * kDeg;
    const coor_2 xy = gk.BL2xy({B, Lo}, Lo, 500000);
    EXPECT_EQ(xy.x, gk.meridianArc(B));
    EXPECT_EQ(xy.y, 500000.0);
    const coor_2 bl = gk.xy2BL(xy, Lo, 500000);
    EXPECT_NEAR(bl.x, B, 1e-13);  // 0.6 µm
    EXPECT_NEAR(bl.y, Lo, 1e-15);
    for (double dl : {-2.0, 1.5}) {
      const coor_2 g = gk.BL2xy({B, Lo + dl * kDeg}, Lo, 500000);
      const coor_2 u = utm.BL2xy({B, Lo + dl * kDeg}, Lo, 500000);
      EXPECT_NEAR(u.x, 0.9996 * g.x, 1e-9);
      EXPECT_NEAR(u.y - 500000, 0.9996 * (g.y - 500000), 1e-9);
    }
  }
  // Meridian arc: a quarter meridian of the 1984 ellipsoid is 10001965.729 m.
  EXPECT_NEAR(TEllipse(1984).meridianArc(kPi / 2), 10001965.7293, 1e-4);
}

TEST(Grid, FootpointLatitudeInvertsTheMeridianArc) {
  TEllipse e(1954);
  for (double Bd = -85; Bd <= 85; Bd += 5) {
    const double B = Bd * kDeg;
    EXPECT_NEAR(e.footpointLatitude(e.meridianArc(B)), B, 1e-13) << Bd;
  }
}

TEST(Jacobian, GridAgainstFiniteDifferences) {
  // ∂(x, y)/∂(B, L) against central differences of BL2xy. The closed form is a series to l²
  // beyond the leading term; its relative error grows as l⁴.
  for (int type : {0, 1}) {
    TEllipse e(2000);
    e.planeprojectType = static_cast<std::uint8_t>(type);
    const double Lo = 120 * kDeg, h = 1e-6;
    for (double Bd : {-40.0, 5.0, 30.0, 50.0, 70.0}) {
      for (double dl : {-3.0, -1.0, 0.0, 0.5, 2.0, 3.0}) {
        SCOPED_TRACE(std::to_string(Bd) + " " + std::to_string(dl) + " type " +
                     std::to_string(type));
        const coor_2 p{Bd * kDeg, Lo + dl * kDeg};
        const twoarray J = e.ErrFactorBL2xy(p, Lo);
        ASSERT_EQ(J.rows(), 2u);
        ASSERT_EQ(J.cols(), 2u);
        const coor_2 bp = e.BL2xy({p.x + h, p.y}, Lo, 0), bm = e.BL2xy({p.x - h, p.y}, Lo, 0);
        const coor_2 lp = e.BL2xy({p.x, p.y + h}, Lo, 0), lm = e.BL2xy({p.x, p.y - h}, Lo, 0);
        const double num[2][2] = {{(bp.x - bm.x) / (2 * h), (lp.x - lm.x) / (2 * h)},
                                  {(bp.y - bm.y) / (2 * h), (lp.y - lm.y) / (2 * h)}};
        const double scale = e.N(p.x);  // m/rad
        const double tol = scale * (2e-9 + 1e-5 * std::pow(std::fabs(dl) / 3, 4));
        for (int i = 0; i < 2; ++i)
          for (int j = 0; j < 2; ++j) EXPECT_NEAR(J[i][j], num[i][j], tol) << i << j;
      }
    }
  }
}

TEST(Jacobian, GeodeticAgainstFiniteDifferences) {
  TEllipse e(1984);
  const double h = 0.5;  // metres
  for (const coor_3 blh : {coor_3{30 * kDeg, 114 * kDeg, 50}, coor_3{-45 * kDeg, -70 * kDeg, 3000},
                           coor_3{80 * kDeg, 5 * kDeg, -20}}) {
    const coor_3 p = e.BLH2XYZ(blh);
    const twoarray J = e.ErrFactorXYZ2BLH(p);
    ASSERT_EQ(J.rows(), 3u);
    ASSERT_EQ(J.cols(), 3u);
    for (int j = 0; j < 3; ++j) {
      coor_3 pp = p, pm = p;
      (j == 0 ? pp.x : j == 1 ? pp.y : pp.z) += h;
      (j == 0 ? pm.x : j == 1 ? pm.y : pm.z) -= h;
      const coor_3 a = e.XYZ2BLH(pp), b = e.XYZ2BLH(pm);
      EXPECT_NEAR(J[0][j], (a.x - b.x) / (2 * h), 1e-13);
      EXPECT_NEAR(J[1][j], (a.y - b.y) / (2 * h), 1e-13);
      EXPECT_NEAR(J[2][j], (a.z - b.z) / (2 * h), 1e-8);
    }
  }
}

TEST(Reduction, DistanceToTheProjectionSurface) {
  // A horizontal distance scales with the radius of the surface it lies on; the reduction is
  // that ratio to first order in the heights over the earth radius.
  const double R = 6371000, S = 1234.567;
  EXPECT_DOUBLE_EQ(reduceToSurface(860, S, 860, R), S);
  for (auto [Hm, H0] : {std::pair{860.0, 0.0}, {100.0, 400.0}, {2500.0, 1800.0}}) {
    const double exact = S * (R + H0) / (R + Hm);
    const double second = std::fabs(Hm - H0) * (std::fabs(H0) + std::fabs(Hm - H0)) / (R * R);
    EXPECT_NEAR(reduceToSurface(Hm, S, H0, R), exact, 1.5 * S * second + 1e-12);
  }
}

TEST(Reduction, GridScaleIsTheMeanPointScaleAlongTheLine) {
  // The point scale of the projection at distance y from the central meridian is
  // 1 + y²/2R² + y⁴/24R⁴; a line's scale is its mean over the line (Simpson's rule here), to
  // within the y⁴ cross term ym²·dy²/48R⁴ that the closed form leaves out.
  const double R = 6371000;
  auto k = [&](double y) { return 1 + y * y / (2 * R * R) + std::pow(y / R, 4) / 24; };
  for (auto [y1, y2] : {std::pair{-5000.0, 3000.0}, {120000.0, 135000.0}, {-280000.0, -250000.0}}) {
    const int n = 200;
    double sum = k(y1) + k(y2);
    for (int i = 1; i < n; ++i) sum += (i % 2 ? 4 : 2) * k(y1 + (y2 - y1) * i / n);
    const double mean = sum / (3 * n);
    const double ym = (y1 + y2) / 2, dy = y2 - y1;
    const double tol = 1.2 * ym * ym * dy * dy / (48 * std::pow(R, 4)) + 1e-14;
    EXPECT_NEAR(gridScale(dy, R, ym, 1.0), mean, tol);
    EXPECT_NEAR(gridScale(dy, R, ym, 2500.0), 2500.0 * mean, 2500.0 * tol);
  }
  // Against the exact projection: the scale of a short line 200 km from the meridian.
  TEllipse e(2000);
  GeographicLib::TransverseMercatorExact tm(e.a(), e.f(), 1.0);
  const double B = 35 * kDeg, Rm = std::sqrt(e.M(B) * e.N(B));
  double east, north, gamma, kk;
  tm.Forward(0, 35, 2.2, east, north, gamma, kk);
  EXPECT_NEAR(gridScale(0, Rm, east, 1.0), kk, 2e-7);
}

TEST(EngEllipse, ConversionsUseItsMeridianAndOffset) {
  TcoordSysDef def;
  def.ellipseType = "CGCS2000";
  def.longitute = dms2rad(107.3);
  def.prjHeight = 0;
  def.YOffsetkm = 500;
  TengEllipse eng(def.ellipseType, 0.0, def.prjHeight, 0.0);
  eng.putCoordSysParam(def);
  EXPECT_EQ(eng.l0, def.longitute);
  EXPECT_EQ(eng.Y0, 500000.0);
  TEllipse plain(2000);
  const double B = 29.5 * kDeg, L = 108.9 * kDeg;
  const coor_2 a = eng.BL2xy(B, L), b = plain.BL2xy({B, L}, def.longitute, 500000.0);
  EXPECT_EQ(a.x, b.x);
  EXPECT_EQ(a.y, b.y);
  const coor_2 bl = eng.xy2BL(a.x, a.y);
  EXPECT_NEAR(bl.x, B, 1e-12);
  EXPECT_NEAR(bl.y, L, 1e-12);
}
