// Measured sections: section text, the section plane of independent sections, order and
// reversal.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "tunnel/survey_profile.h"

namespace kvt {
namespace {

constexpr double kPi = std::numbers::pi;

TEST(SectionText, BlocksStartAtEveryChaLine) {
  const std::vector<std::string> lines{"0,100,200,50,CHA-DK5+650", "1,1,2,3", "", "2,1.5,2.5,3.5",
                                       "0,0,0,0,cha-DK5+660",      "1,4,5,6"};
  const auto blocks = splitSections(lines);
  ASSERT_EQ(blocks.size(), 2u);
  TinputErrors errors;
  const TsectionText a = readSectionText(lines, blocks[0], false, errors);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(a.chainageText, "DK5+650");
  EXPECT_EQ(a.name, "DK5+650");
  EXPECT_DOUBLE_EQ(*a.stationX, 100);
  EXPECT_DOUBLE_EQ(*a.stationH, 50);
  ASSERT_EQ(a.points.size(), 2u);  // the blank line is skipped
  EXPECT_EQ(a.points[1].num, 2);
  EXPECT_DOUBLE_EQ(a.points[1].H, 3.5);
  const TsectionText b = readSectionText(lines, blocks[1], true, errors);
  EXPECT_EQ(b.chainageText, "DK5+660");
  EXPECT_EQ(b.name, "独立断面DK5+660");
  EXPECT_EQ(b.points.size(), 1u);
}

TEST(SectionText, TextWithoutHeaderIsOneSectionPlacedByItsPoints) {
  const std::vector<std::string> lines{"1,1,2,3", "2,4,5,6"};
  const auto blocks = splitSections(lines);
  ASSERT_EQ(blocks.size(), 1u);
  TinputErrors errors;
  const TsectionText s = readSectionText(lines, blocks[0], false, errors);
  EXPECT_EQ(s.chainageText, "*");
  EXPECT_EQ(s.points.size(), 2u);
  EXPECT_EQ(s.points[0].num, 1);
}

TEST(SectionText, BadPointLinesAreNamedAndSkipped) {
  const std::vector<std::string> lines{"0,,,,CHA-K1+000", "1,1,2,3", "2,x,5,6", "3,1,2"};
  TinputErrors errors;
  const TsectionText s = readSectionText(lines, splitSections(lines)[0], false, errors);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].line, 3);
  EXPECT_EQ(errors[1].line, 4);
  EXPECT_EQ(s.points.size(), 1u);
  // Export and read back.
  const auto text = writeSectionText(s);
  EXPECT_EQ(text[0], "0,,,,CHA-K1+000");
  TinputErrors none;
  const TsectionText back = readSectionText(text, splitSections(text)[0], false, none);
  EXPECT_TRUE(none.empty());
  EXPECT_DOUBLE_EQ(back.points[0].Y, 2);
}

// A section across a tunnel whose axis has azimuth `axis`: points on a half circle of radius 5
// around (x0, y0, h 100), measured from the left wall over the crown to the right wall, with a
// little noise across the trace.
TsurveyPoints crossSection(double axis, double noise, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-noise, noise);
  const double x0 = 3000, y0 = 5000;
  const double right = axis + kPi / 2;  // the trace runs to the right of the axis
  TsurveyPoints pts;
  for (int k = 0; k <= 18; ++k) {
    const double az = (270.0 + 10.0 * k) * kPi / 180;  // section azimuth from the crown
    const double S = 5 * std::sin(az), H = 5 * std::cos(az);
    const double along = u(rng);
    TsurveyPoint p;
    p.num = k + 1;
    p.X = x0 + S * std::cos(right) + along * std::cos(axis);
    p.Y = y0 + S * std::sin(right) + along * std::sin(axis);
    p.H = 100 + H;
    pts.push_back(p);
  }
  return pts;
}

TEST(SectionPlane, IndependentSectionsKeepTheirDirectionWhateverTheAxis) {
  // Traces near east-west included (axis near north or south: the trace runs east-west), where
  // a regression of y on x breaks down.
  for (double axisDeg : {0.0, 0.5, 45.0, 89.0, 90.0, 135.0, 179.5, 180.0, 269.0, 359.9}) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
      TsurveyPoints pts = crossSection(axisDeg * kPi / 180, 0.02, seed);
      const auto ref = independentReference(pts);
      ASSERT_TRUE(ref);
      // The reference direction is the tunnel axis, within the noise.
      double diff = std::remainder(ref->b - axisDeg * kPi / 180, 2 * kPi);
      EXPECT_LT(std::fabs(diff), 0.01) << axisDeg << " seed " << seed;
      const double area = sectionToOffsets(pts, *ref);
      EXPECT_GT(area, 0) << axisDeg;  // still clockwise: S not mirrored
      EXPECT_LT(pts.front().S, -4.9) << axisDeg;
      EXPECT_GT(pts.back().S, 4.9) << axisDeg;
    }
  }
}

TEST(SectionPlane, AllXEqualIsAnEastWestTraceNotANorthSouthOne) {
  TsurveyPoints pts;
  for (int k = 0; k < 5; ++k) {
    TsurveyPoint p;
    p.num = k + 1;
    p.X = 100;
    p.Y = 200 + k;
    p.H = k == 2 ? 5 : 0;
    pts.push_back(p);
  }
  const auto ref = independentReference(pts);
  ASSERT_TRUE(ref);
  EXPECT_NEAR(ref->b, 0.0, 1e-12);  // trace east, axis north
  sectionToOffsets(pts, *ref);
  EXPECT_DOUBLE_EQ(pts[0].S, -2);
  EXPECT_DOUBLE_EQ(pts[4].S, 2);
}

TEST(SectionPlane, ReverseAndFlip) {
  TsurveyPoints pts = crossSection(0.3, 0.0, 1);
  const auto ref = independentReference(pts);
  const double area = sectionToOffsets(pts, *ref);
  TsurveyPoints r = pts;
  reverseSection(r, false);
  EXPECT_NEAR(sectionSignedArea(r), -area, 1e-9);
  EXPECT_EQ(r.front().num, 1);
  EXPECT_DOUBLE_EQ(r.front().S, pts.back().S);
  TsurveyPoints f = pts;
  reverseSection(f, true);
  EXPECT_NEAR(sectionSignedArea(f), area, 1e-9);  // mirrored and reversed: same orientation
}

TEST(SectionPlane, StationAngleOrdersTheRing) {
  TsurveyPoints pts = crossSection(0.3, 0.0, 1);
  sectionToOffsets(pts, *independentReference(pts));
  TsurveyPoints shuffled = pts;
  std::mt19937 rng(7);
  std::shuffle(shuffled.begin(), shuffled.end(), rng);
  sortByStationAngle(shuffled, 101.5, 0.0);
  // Seen from a station inside, the direction point -> station turns with the ring.
  for (std::size_t i = 0; i < pts.size(); ++i) EXPECT_EQ(shuffled[i].num, static_cast<int>(i) + 1);
  for (std::size_t i = 1; i < shuffled.size(); ++i) EXPECT_NE(shuffled[i].S, shuffled[i - 1].S);
  // One order or the other of the original ring.
  const bool same = shuffled.front().S == pts.front().S;
  const bool reversed = shuffled.front().S == pts.back().S;
  EXPECT_TRUE(same || reversed);
}

}  // namespace
}  // namespace kvt
