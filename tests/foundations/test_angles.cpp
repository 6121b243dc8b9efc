#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "foundations/angles.h"

using namespace kvt;

namespace {

// Degrees of a packed d.mmss value computed independently of the code under test.
double degOf(int d, int m, double s) { return d + m / 60.0 + s / 3600.0; }

TEST(Angles, PackedToDegrees) {
  struct Case {
    double dms;
    double deg;
  } cases[] = {
      {12.345678, degOf(12, 34, 56.78)},
      {-12.3000, -12.5},
      {0.0060, 1.0 / 60.0},         // sixty seconds count as a minute
      {12.7000, 12 + 70.0 / 60.0},  // seventy minutes are taken as they stand
      {0.0, 0.0},
      {359.595999, degOf(359, 59, 59.99)},
      {-0.0030, -30.0 / 3600.0},
      {123.0405, degOf(123, 4, 5)},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(dms2deg(c.dms), c.deg, 1e-12) << c.dms;
    EXPECT_NEAR(dms2degC(c.dms), c.deg, 1e-12) << c.dms;
    EXPECT_NEAR(dms2rad(c.dms), c.deg * kPi / 180.0, 1e-14) << c.dms;
    EXPECT_NEAR(dms2radC(c.dms), c.deg * kPi / 180.0, 1e-14) << c.dms;
  }
}

TEST(Angles, DegreesToPacked) {
  struct Case {
    double deg;
    double dms;
  } cases[] = {
      {12.5, 12.30}, {-12.5, -12.30}, {degOf(30, 30, 45), 30.3045},
      {0.0, 0.0},    {360.0, 0.0},    {degOf(123, 4, 5.5), 123.04055},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(deg2dms(c.deg), c.dms, 1e-10) << c.deg;
    // The carrying form keeps the 1e-9° it adds against truncation (3.6e-10 packed).
    EXPECT_NEAR(deg2dmsC(c.deg == 360.0 ? 0.0 : c.deg), c.dms, 1e-9) << c.deg;
  }
  // Without carry the seconds just below a whole minute stay below sixty.
  EXPECT_LT(deg2dms(10.99999999), 11.0);
  EXPECT_GT(deg2dms(10.99999999), 10.5959);
  // With carry the seconds roll into minutes and degrees.
  EXPECT_NEAR(deg2dmsC(10.999999999999), 11.0, 1e-8);
  EXPECT_NEAR(deg2dmsC(359.999999999999), 360.0, 1e-8);
  EXPECT_NEAR(rad2dms(kPi / 4), 45.0, 1e-10);
  EXPECT_EQ(rad2dmsTxt(kPi / 4, 4), "45.0000");
}

TEST(Angles, PackedRoundTrip) {
  for (double dms : {0.0001, 0.5959999, 1.0, 12.345678, 89.5959, 180.0, 271.1234567, 359.5959}) {
    for (double sign : {1.0, -1.0}) {
      const double x = sign * dms;
      EXPECT_NEAR(deg2dmsC(dms2deg(x)), x, 1e-9) << x;
      EXPECT_NEAR(rad2dmsC(dms2rad(x), false), x, 1e-9) << x;
    }
  }
}

TEST(Angles, RadiansToPackedWithCarry) {
  EXPECT_EQ(rad2dmsC(-1e-12, false), 0.0);
  EXPECT_NEAR(rad2dmsC(-kPi / 2, true), 270.0, 1e-9);
  EXPECT_NEAR(rad2dmsC(-kPi / 2, false), -90.0, 1e-9);
}

TEST(Angles, DegreesToText) {
  struct Case {
    double deg;
    const char* text;
  } cases[] = {
      {10.99999999, "11-0-00.00"},    // seconds carry into minutes and minutes into degrees
      {-10.99999999, "-11-0-00.00"},  // the same carry for a negative angle
      {12.5, "12-30-0.00"},
      {degOf(12, 34, 56.78), "12-34-56.78"},
      {-degOf(12, 34, 56.78), "-12-34-56.78"},
      {0.0, "0-0-0.00"},
      {-1e-9, "0-0-0.00"},  // rounds to zero: no sign
      {-degOf(0, 0, 30), "-0-0-30.00"},
  };
  for (const auto& c : cases) EXPECT_EQ(deg2dmsTxt(c.deg), c.text) << c.deg;
}

TEST(Angles, TextToPacked) {
  struct Case {
    const char* text;
    double dms;
  } cases[] = {
      {"12-34-56.78", 12.345678},
      {"-12-34-56.78", -12.345678},
      {" -11-0-00.00 ", -11.0},
      {"12-30", 12.30},
      {"12°34'56.78\"", 12.345678},
      {"-12°34'56.78\"", -12.345678},
      {"12°34′56.78″", 12.345678},
      {"12°34'", 12.34},
      {"12°", 12.0},
      {"12.34.56.78", 12.345678},
      {"-12.34.56", -12.3456},
      {"12.345678", 12.345678},  // a packed number reads as it stands
      {"12.30", 12.30},
      {"12.5", 12.5},  // one point: packed, whatever the number of digits after it
      {"12.05", 12.05},
      {"12.3", 12.3},
      {"-12.3", -12.3},
      {"12.345", 12.345},
      {"", 0.0},
  };
  for (const auto& c : cases) EXPECT_NEAR(txt2dms(c.text), c.dms, 1e-12) << c.text;
  for (const char* bad : {"12-3x-00", "12°34.5'", "1-2-3-4", "abc", "12.5°"}) {
    EXPECT_THROW(txt2dms(bad), std::invalid_argument) << bad;
  }
}

// A packed text and the packed number it spells are the same angle: the fraction's digits are
// minutes, then seconds, whatever their count.
TEST(Angles, PackedTextAndPackedNumberAgree) {
  struct Case {
    const char* text;
    double number;
    double deg;
  } cases[] = {
      {"12.5", 12.5, 12 + 50.0 / 60},
      {"12.05", 12.05, 12 + 5.0 / 60},
      {"12.3", 12.3, 12.5},
      {"12.345", 12.345, 12 + 34.0 / 60 + 50.0 / 3600},
      {"12.3456", 12.3456, 12 + 34.0 / 60 + 56.0 / 3600},
      {"12.34567", 12.34567, 12 + 34.0 / 60 + 56.7 / 3600},
      {"-0.5", -0.5, -50.0 / 60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_NEAR(dms2deg(txt2dms(c.text)), c.deg, 1e-12);
    EXPECT_NEAR(dms2deg(c.number), c.deg, 1e-12);
    EXPECT_NEAR(dms2degC(c.number), c.deg, 1e-12);
  }
}

TEST(Angles, TextRoundTripKeepsSign) {
  for (double deg : {0.25, 10.99999999, 45.123456, 179.999, 359.9999}) {
    for (double sign : {1.0, -1.0}) {
      const double x = sign * deg;
      // Two decimals of seconds: within half a hundredth of a second.
      EXPECT_NEAR(dms2deg(txt2dms(deg2dmsTxt(x))), x, 0.005 / 3600 + 1e-12) << x;
    }
  }
}

TEST(Angles, Normalisation) {
  struct Case {
    double in, deg, rad, radC;
  } cases[] = {
      // normDeg applied to `in` as degrees, normRad/normRadC to `in` as radians.
      {0.0, 0.0, kTwoPi, 0.0},
      {-360.0, 360.0, -360.0 + 58 * kTwoPi, -360.0 + 58 * kTwoPi},
      {370.0, 10.0, 370.0 - 58 * kTwoPi, 370.0 - 58 * kTwoPi},
      {-10.0, 350.0, -10.0 + 2 * kTwoPi, -10.0 + 2 * kTwoPi},
      {-kPi / 2, 360.0 - kPi / 2, 1.5 * kPi, 1.5 * kPi},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(normDeg(c.in), c.deg, 1e-12) << c.in;
    EXPECT_NEAR(normRad(c.in), c.rad, 1e-12) << c.in;
    EXPECT_NEAR(normRadC(c.in), c.radC, 1e-12) << c.in;
  }
  EXPECT_NEAR(normSigned(true, 190.0), -170.0, 1e-12);
  EXPECT_NEAR(normSigned(true, -190.0), 170.0, 1e-12);
  EXPECT_NEAR(normSigned(true, 180.0), 180.0, 1e-12);
  EXPECT_NEAR(normSigned(false, 1.5 * kPi), -0.5 * kPi, 1e-12);
  EXPECT_NEAR(rad2sec(1.0), 206264.80624709636, 1e-8);
  EXPECT_NEAR(mathToAzimuth(0.0), kPi / 2, 1e-15);
  EXPECT_NEAR(mathToAzimuth(kPi / 2), 0.0, 1e-15);
  EXPECT_NEAR(mathToAzimuth(kPi), 1.5 * kPi, 1e-15);
}

TEST(Angles, MeanAndSameDirection) {
  EXPECT_NEAR(angleMean(2, 0.3, 0.1), 0.2, 1e-15);
  EXPECT_NEAR(angleMean(1, 10.0, 20.0), 15.0 * kPi / 180, 1e-15);
  EXPECT_NEAR(angleMean(0, 10.30, 10.00), 10.25 * kPi / 180, 1e-15);
  // Directions either side of north average to north, not to south.
  EXPECT_NEAR(angleMean(1, 358.0, 4.0), 1.0 * kPi / 180, 1e-12);
  EXPECT_NEAR(angleMean(1, 4.0, 358.0), 1.0 * kPi / 180, 1e-12);
  EXPECT_TRUE(sameDirection(1e-6, 0.5, 0.5 + kPi));
  EXPECT_TRUE(sameDirection(1e-6, 0.5, 0.5 + 2 * kPi + 1e-8));
  EXPECT_FALSE(sameDirection(1e-6, 0.5, 0.5 + 1e-3));
}

}  // namespace
