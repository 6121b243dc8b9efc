#include <gtest/gtest.h>

#include <cmath>

#include "road/profile.h"
#include "road/road_dm.h"

using namespace kvt;

namespace {

TprofileRow grade(double c, double h, std::optional<double> r = std::nullopt) {
  TprofileRow p;
  p.Chainage = c;
  p.Height = h;
  p.R = r;
  return p;
}

// +1 % then -1 %, a crest of R = 10000 at the middle grade point.
TprofileRows crest() { return {grade(0, 100), grade(1000, 110, 10000), grade(2000, 100)}; }

// The textbook vertical curve: the grade lines with the parabola y = x²/(2R) between the
// tangent points T = R·|Δi|/2 either side of the grade point.
double parabola(const TprofileRows& rows, double c) {
  for (std::size_t k = 1; k + 1 < rows.size(); ++k) {
    const double c0 = *rows[k - 1].Chainage, c1 = *rows[k].Chainage, c2 = *rows[k + 1].Chainage;
    const double h0 = *rows[k - 1].Height, h1 = *rows[k].Height, h2 = *rows[k + 1].Height;
    const double iIn = (h1 - h0) / (c1 - c0), iOut = (h2 - h1) / (c2 - c1);
    const double R = rows[k].R.value_or(0), T = R * std::fabs(iOut - iIn) / 2;
    if (c >= c1 - T && c <= c1 + T) {
      const double x = c - (c1 - T);
      const double s = iOut < iIn ? -1.0 : 1.0;
      return h1 + (c - c1) * iIn + s * x * x / (2 * R);
    }
    if (c < c1) return h0 + (c - c0) * iIn;
    if (k + 2 == rows.size()) return h1 + (c - c1) * iOut;
  }
  return 0;
}

}  // namespace

TEST(Profile, CrestOfTheWorkedExample) {
  TprofileRows p = crest();
  ASSERT_TRUE(calcProfile(p).ok);
  EXPECT_NEAR(*p[0].i, 0.01, 1e-15);
  EXPECT_NEAR(*p[1].i, -0.01, 1e-15);
  EXPECT_NEAR(*p[1].di, -0.02, 1e-15);
  EXPECT_NEAR(*p[0].slope, 1000, 1e-12);
  EXPECT_NEAR(*p[1].CS, 900.00500, 5e-6);
  EXPECT_NEAR(*p[1].CE, 1099.99500, 5e-6);
  EXPECT_NEAR(*p[1].Hc, -9890.499988, 5e-7);
  EXPECT_NEAR(*p[1].Cc, 1000, 1e-9);
  // First and last rows carry no curve.
  EXPECT_EQ(*p[0].CS, 0);
  EXPECT_EQ(*p[0].CE, 0);
  EXPECT_EQ(*p[2].Hc, 100);
  // The tangent length T = R·tan(arctan 0.01) = 100 m along the grade lines.
  EXPECT_NEAR((1000 - *p[1].CS) / std::cos(std::atan(0.01)), 100, 1e-9);

  EXPECT_NEAR(*profileHeight(p, 1000), 109.500012, 5e-7);
  EXPECT_NEAR(*profileHeight(p, 950), 109.375012, 5e-7);
  // At the grade point: its height less R·(1/cos(Δ/2) − 1).
  const double half = std::atan(0.01);
  EXPECT_NEAR(*profileHeight(p, 1000), 110 - 10000 * (1 / std::cos(half) - 1), 1e-9);
  for (double c : {-50.0, -1e-9, 2000.0, 2500.0}) EXPECT_EQ(*profileHeight(p, c), 100) << c;
}

TEST(Profile, AtTheEndsOfAVerticalCurve) {
  TprofileRows p = crest();
  ASSERT_TRUE(calcProfile(p).ok);
  const double cs = *p[1].CS, ce = *p[1].CE;
  // Exactly at CE on the grade line out, exactly at CS on the circle, which there meets the
  // grade line in: both sides agree.
  EXPECT_NEAR(*profileHeight(p, ce), 110 + (ce - 1000) * -0.01, 1e-12);
  EXPECT_NEAR(*profileHeight(p, cs), 100 + cs * 0.01, 2e-6);
  EXPECT_NEAR(*profileHeight(p, std::nextafter(cs, 0.0)), 100 + cs * 0.01, 2e-6);
}

TEST(Profile, CircleAgreesWithTheParabolaOracle) {
  // A crest, then a sag and a crest with unequal grades and radii (within 2e-5 m of the
  // parabola while the grades change by about 1 % or less).
  const TprofileRows cases[] = {
      crest(),
      {grade(0, 50), grade(400, 48, 8000), grade(1100, 51.5, 12000), grade(1500, 50.3)},
  };
  for (TprofileRows p : cases) {
    ASSERT_TRUE(calcProfile(p).ok);
    const double end = *p.back().Chainage;
    for (double c = 0; c <= end; c += 2.5)
      EXPECT_NEAR(*profileHeight(p, c), parabola(p, c), 2e-5) << c;
  }
}

TEST(Profile, SagCurveLiesAboveTheGradePoint) {
  TprofileRows p = {grade(0, 100), grade(500, 95, 5000), grade(1000, 100)};
  ASSERT_TRUE(calcProfile(p).ok);
  EXPECT_GT(*p[1].Hc, 95);
  EXPECT_GT(*profileHeight(p, 500), 95);
  EXPECT_NEAR(*profileHeight(p, 500), 95 + 5000 * (1 / std::cos(std::atan(0.01)) - 1), 1e-9);
}

TEST(Profile, GradePointWithoutRadiusHasNoCurve) {
  TprofileRows p = {grade(0, 100), grade(1000, 110), grade(2000, 100)};
  ASSERT_TRUE(calcProfile(p).ok);
  EXPECT_EQ(*p[1].CS, 1000);
  EXPECT_EQ(*p[1].CE, 1000);
  EXPECT_NEAR(*profileHeight(p, 999), 109.99, 1e-12);
  EXPECT_NEAR(*profileHeight(p, 1001), 109.99, 1e-12);
}

TEST(Profile, EmptyAndRefusedProfilesGiveNoHeight) {
  TprofileRows empty;
  EXPECT_TRUE(calcProfile(empty).ok);
  EXPECT_FALSE(profileHeight(empty, 10));
  EXPECT_FALSE(profileHeight(empty, 10, true));
  EXPECT_EQ(profileValid(empty, 10), -1);

  // Not computed yet: no height rather than a guess.
  EXPECT_FALSE(profileHeight(crest(), 10));
  EXPECT_NEAR(*profileHeight(crest(), 950, true), 109.375012, 5e-7);

  struct Bad {
    TprofileRows rows;
    const char* says;
  };
  const Bad bad[] = {
      {{grade(0, 100), grade(0, 110)}, "第 2 行"},
      {{grade(0, 100), grade(500, 110), grade(400, 90)}, "第 3 行"},
      {{grade(0, 100), TprofileRow{}}, "第 2 行"},
      {{grade(0, 100), grade(10, 1, -5), grade(20, 3)}, "第 2 行"},
  };
  for (const Bad& b : bad) {
    TprofileRows rows = b.rows;
    const TroadRun r = calcProfile(rows);
    EXPECT_FALSE(r.ok);
    ASSERT_EQ(r.runInfo.size(), 1u);
    EXPECT_NE(r.runInfo[0].find(b.says), std::string::npos) << r.runInfo[0];
    EXPECT_FALSE(rows.back().CS) << "the rows stay as they were";
    EXPECT_FALSE(profileHeight(rows, 5, true));
  }
}

TEST(Profile, OneRowGivesItsHeight) {
  TprofileRows p = {grade(100, 42)};
  ASSERT_TRUE(calcProfile(p).ok);
  EXPECT_EQ(*profileHeight(p, 0), 42);
  EXPECT_EQ(*profileHeight(p, 500), 42);
}

TEST(Profile, GradeDisplay) {
  EXPECT_EQ(gradeDisplay(0).heading, "坡度");
  EXPECT_EQ(gradeDisplay(1).heading, "坡度:％");
  EXPECT_EQ(gradeDisplay(2).heading, "坡度:‰");
  EXPECT_EQ(gradeDisplay(1).decimals, 4);
  EXPECT_EQ(gradeDisplay(2).factor, 1000.0);
}

TEST(Profile, DataModuleConvertsPrintedChainagesAndQueries) {
  TroadDM dm;
  TchnRow a, b;
  a.num = 1;
  a.K2C = "DK";
  a.K2 = 0;
  b.num = 2;
  b.K1 = 3000;
  writeChnRows(dm.ADO_CHNdef, {a, b});
  TprofileRows p = crest();
  p[0].chnOuter = "DK0+000";
  p[1].chnOuter = "DK1+000";
  p[1].Chainage.reset();
  p[2].chnOuter = "DK2+000";
  writeProfileRows(dm.ADO_i, p);
  EXPECT_FALSE(dm.profileHeight(false, 950));
  ASSERT_TRUE(dm.calcProfile().ok);
  EXPECT_NEAR(*dm.profileHeight(false, 950), 109.375012, 5e-7);
  EXPECT_NEAR(*queryRoadHeight(dm.ADO_i, 1000), 109.500012, 5e-7);
  EXPECT_NEAR(*readProfileRows(dm.ADO_i)[1].CS, 900.005, 5e-6);

  TroadDM none;
  EXPECT_FALSE(queryRoadHeight(none.ADO_i, 1000));
  EXPECT_FALSE(none.profileHeight(true, 1000));
}
