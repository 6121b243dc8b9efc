// Design sections: element ends, the chain computation, shifts, mirroring and the range table,
// checked against closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>

#include "../scratch_dir.h"
#include "road/chainage.h"
#include "tunnel/design_profile.h"

namespace kvt {
namespace {

TdesignRow row(int num, const char* type, double H, double S, double R = 0, double a = 0) {
  TdesignRow r;
  r.num = num;
  r.type = type;
  r.H = H;
  r.S = S;
  r.R = R;
  r.a = a;
  return r;
}

// The area enclosed by the section and the chord back to its start, arcs included
// (x = S, y = H; positive anticlockwise), by dense sampling of the elements.
double sampledArea(const TdesignRows& rows) {
  std::vector<TsecPoint> pts;
  for (const TdesignRow& r : rows) {
    if (r.kind() == TdesignType::P || !r.hasStart) {
      pts.push_back({r.H, r.S});
      continue;
    }
    if (!isArc(r.kind())) {
      pts.push_back({r.H, r.S});
      continue;
    }
    const double az0 = sectionAzimuth({r.H, r.S}, {r.H_, r.S_});
    const double sweep = r.a * std::numbers::pi / 180;  // tests use whole degrees
    for (int k = 1; k <= 20000; ++k) {
      const double th = az0 + sweep * k / 20000;
      pts.push_back({r.H + r.R * std::cos(th), r.S + r.R * std::sin(th)});
    }
  }
  double sum = 0;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const auto& p = pts[i];
    const auto& q = pts[(i + 1) % pts.size()];
    sum += p.S * q.H - q.S * p.H;
  }
  return sum / 2;
}

TEST(DesignSection, ElementTypesAreReadFromTheirFirstTwoCharacters) {
  EXPECT_EQ(designTypeOf("dl"), TdesignType::DL);
  EXPECT_EQ(designTypeOf(" tr "), TdesignType::TR);
  EXPECT_EQ(designTypeOf("P"), TdesignType::P);
  EXPECT_EQ(designTypeOf("L"), TdesignType::L);
  EXPECT_EQ(designTypeOf("X"), TdesignType::none);
}

TEST(DesignSection, SpaceBarStepsThroughTheTypes) {
  // Five steps from any type come back to it; empty and unknown types start with L.
  for (const char* t : {"L", "DL", "R", "TR", "P"}) {
    std::string k = t;
    for (int i = 0; i < 5; ++i) k = nextDesignType(k);
    EXPECT_EQ(k, t);
  }
  EXPECT_EQ(nextDesignType("L"), "DL");
  EXPECT_EQ(nextDesignType("dl"), "R");
  EXPECT_EQ(nextDesignType("R"), "TR");
  EXPECT_EQ(nextDesignType("TR"), "P");
  EXPECT_EQ(nextDesignType("P"), "L");
  EXPECT_EQ(nextDesignType(""), "L");
  EXPECT_EQ(nextDesignType("X"), "L");
}

TEST(DesignSection, ArcWithGivenCentreRunsClockwiseOverTheCrown) {
  struct Case {
    double a;
    double endH, endS;
  } cases[] = {{180, 0, 3}, {90, 3, 0}, {-90, -3, 0}};
  for (const Case& c : cases) {
    TdesignRows rows{row(1, "P", 0, -3), row(2, "R", 0, 0, 0, c.a)};
    buildDesignSection(rows, kNoElevation);
    EXPECT_NEAR(rows[1].R, 3.0, 1e-12);
    const TsecPoint e = elementEnd(rows[1]);
    EXPECT_NEAR(e.H, c.endH, 1e-12) << c.a;
    EXPECT_NEAR(e.S, c.endS, 1e-12) << c.a;
  }
}

TEST(DesignSection, IncrementsAndTangentArcs) {
  TdesignRows rows{row(1, "P", 0, 3), row(2, "DL", 0, 0, 1.5, -2)};
  buildDesignSection(rows, kNoElevation);
  EXPECT_DOUBLE_EQ(rows[1].S, 4.5);
  EXPECT_DOUBLE_EQ(rows[1].H, -2);

  // A TR of R 5 after the half circle: same junction, same tangent, centre 5 m from the
  // junction towards the previous centre.
  TdesignRows t{row(1, "P", 0, -3), row(2, "R", 0, 0, 0, 90), row(3, "TR", 0, 0, 5, 30)};
  buildDesignSection(t, kNoElevation);
  const TsecPoint j = elementEnd(t[1]);  // the crown (3, 0)
  EXPECT_NEAR(t[2].H_, j.H, 1e-12);
  EXPECT_NEAR(t[2].S_, j.S, 1e-12);
  EXPECT_NEAR(sectionDistance({t[2].H, t[2].S}, j), 5.0, 1e-12);
  EXPECT_NEAR(t[2].H, 3.0 - 5.0, 1e-12);  // on the line junction -> old centre
  EXPECT_NEAR(t[2].S, 0.0, 1e-12);
  const TsecPoint e = elementEnd(t[2]);
  EXPECT_NEAR(e.H, -2 + 5 * std::cos(std::numbers::pi / 6), 1e-12);
  EXPECT_NEAR(e.S, 5 * std::sin(std::numbers::pi / 6), 1e-12);
}

TEST(DesignSection, ElevationShiftsAndCanBeReplaced) {
  TdesignRows rows{row(1, "P", 0, -3), row(2, "R", 0, 0, 0, 180)};
  buildDesignSection(rows, kNoElevation);
  EXPECT_DOUBLE_EQ(rows[0].H, 0);  // 10000: not moved
  buildDesignSection(rows, 100);
  EXPECT_DOUBLE_EQ(rows[0].H, 100);
  EXPECT_DOUBLE_EQ(rows[0].R, 100);
  EXPECT_NEAR(elementEnd(rows[1]).H, 100, 1e-12);
  buildDesignSection(rows, 50);  // replaces, never adds up
  EXPECT_DOUBLE_EQ(rows[0].H, 50);
  EXPECT_DOUBLE_EQ(rows[1].H, 50);
  shiftDesignSection(rows, true, 0, 0);
  EXPECT_DOUBLE_EQ(rows[0].H, 0);
  EXPECT_DOUBLE_EQ(rows[0].R, 0);
}

TEST(DesignSection, MirrorBuildsTheFullSectionFromTheRightHalf) {
  // Right half: from the crown on the axis down a quarter circle, a tangent arc and a wall.
  TdesignRows half{row(1, "P", 5, 0), row(2, "R", 0, 0, 0, 60), row(3, "TR", 0, 0, 2, 30),
                   row(12, "L", -2, 3)};
  buildDesignSection(half, kNoElevation);
  const TdesignRows full = mirrorDesignSection(half);
  // Left half numbered 1.., the half's numbers raised by 100 (two digits in 12).
  ASSERT_EQ(full.size(), 4u + 3u);
  EXPECT_EQ(full[0].num, 1);
  EXPECT_EQ(full[0].type, "P");
  EXPECT_EQ(full[4].num, 102);
  EXPECT_EQ(full[6].num, 112);
  // S' = 2·S0 − S for every point of the left half.
  const TsecPoint halfEnd = elementEnd(half.back());
  EXPECT_NEAR(full[0].S, -halfEnd.S, 1e-12);
  EXPECT_NEAR(full[0].H, halfEnd.H, 1e-12);
  EXPECT_NEAR(full[2].S, -half[2].S, 1e-9);  // mirrored TR centre
  EXPECT_NEAR(full[3].S, -half[1].S, 1e-9);  // mirrored R centre
  // The left half ends at the axis, the chain continues into the right half unchanged.
  const TsecPoint axis = elementEnd(full[3]);
  EXPECT_NEAR(axis.S, 0, 1e-9);
  EXPECT_NEAR(axis.H, 5, 1e-9);
  EXPECT_NEAR(elementEnd(full.back()).S, halfEnd.S, 1e-9);
  // area(full) = 2·area(half), each closed by the chord to the start (the half also by the
  // axis, which the chord from its end to its start on the axis is not: close it at H of the
  // end).
  TdesignRows closedHalf = half;
  closedHalf.push_back(row(13, "L", halfEnd.H, 0));
  buildDesignSection(closedHalf, kNoElevation);
  EXPECT_NEAR(sampledArea(full), 2 * sampledArea(closedHalf), 1e-6);
}

TEST(DesignSection, MeasuredPointsBecomeAStraightChain) {
  const TdesignRows rows = surveyToDesign({{0, -2}, {2, 0}, {0, 2}});
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].type, "P");
  EXPECT_EQ(rows[2].type, "L");
  EXPECT_EQ(rows[2].num, 3);
  EXPECT_DOUBLE_EQ(rows[2].H_, 2);
}

TEST(DesignSection, RangeTablePicksTheSectionValidAtAChainage) {
  test::ScratchDir dir;
  for (const char* f : {"a.DES", "b.DES"}) std::ofstream(dir.file(f)) << "x";
  const TrangeRows ranges{{"DK1+000", "a.DES"}, {"DK1+500", "b.DES"}, {"DK2+000", "missing.DES"}};
  TchnRows breaks;  // none: printed = continuous
  EXPECT_EQ(findDesignSection(ranges, breaks, 1200, dir.str()).value(), dir.file("a.DES"));
  EXPECT_EQ(findDesignSection(ranges, breaks, 1500, dir.str()).value(), dir.file("b.DES"));
  EXPECT_EQ(findDesignSection(ranges, breaks, 500, dir.str()).value(), dir.file("a.DES"));
  EXPECT_FALSE(findDesignSection(ranges, breaks, 2500, dir.str()));  // its file is missing
  EXPECT_FALSE(findDesignSection({}, breaks, 2500, dir.str()));
}

TEST(DesignSection, TextLinesRoundTripAndBadLinesAreNamed) {
  TdesignRows rows{row(1, "P", 0, -3), row(2, "R", 0, 0, 0, 180)};
  const TdesignText back = parseDesignLines(designSectionLines(rows));
  ASSERT_TRUE(back.errors.empty());
  ASSERT_EQ(back.rows.size(), 2u);
  EXPECT_EQ(back.rows[1].type, "R");
  EXPECT_DOUBLE_EQ(back.rows[1].a, 180);
  const TdesignText bad = parseDesignLines({"num,type,H,S,R,a", "1,P,0,-3,0,0", "2,Q,0,0,0,1",
                                            "3,L,x,1,0,0", "4,R,0,0,0,nan", "5,R,0,0,0,1e999"});
  ASSERT_EQ(bad.errors.size(), 4u);
  EXPECT_EQ(bad.errors[0].first, 3);
  EXPECT_EQ(bad.errors[1].first, 4);
  EXPECT_EQ(bad.errors[2].first, 5);
  EXPECT_EQ(bad.errors[3].first, 6);
  EXPECT_TRUE(bad.rows.empty());
}

TEST(DesignSection, TableRoundTrip) {
  TdesignRows rows{row(1, "P", 0, -3), row(2, "R", 0, 0, 0, 180)};
  buildDesignSection(rows, kNoElevation);
  Table t = makeDesignTable();
  writeDesignRows(t, rows);
  const TdesignRows back = readDesignRows(t);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_TRUE(back[1].hasStart);
  EXPECT_DOUBLE_EQ(back[1].S_, -3);
  EXPECT_DOUBLE_EQ(back[1].R, 3);
}

}  // namespace
}  // namespace kvt
