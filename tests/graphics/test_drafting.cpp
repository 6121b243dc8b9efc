#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundations/angles.h"
#include "foundations/fields.h"
#include "foundations/numtext.h"
#include "graphics/drafting.h"
#include "graphics/screen_map.h"
#include "graphics/text_graphics.h"

using namespace kvt;

namespace {

double deg(double rad) { return rad * 180.0 / kPi; }

}  // namespace

// From the base (0, 0) with heading 0 each command reaches its point and heading.
TEST(Drafting, CommandsFromTheOriginReachTheirPoints) {
  struct Case {
    const char* line;
    double x, y, headingDeg;
  } cases[] = {
      {"AD,90,10", 0, 10, 90},
      {"FR,10,5", 10, 5, 90},
      {"RA,-10,90", 10, -10, 270},
      {"RA,10,90", 10, 10, 90},
      {"L,3", 0, -3, 0},
      {"R,3", 0, 3, 0},
      {"ad,45,2", std::sqrt(2.0), std::sqrt(2.0), 45},  // any letter case
      {" AD , 30.3 , 1 ", std::cos(dms2rad(30.3)), std::sin(dms2rad(30.3)), 30.5},
      {"AD,0,-5", -5, 0, 180},  // backwards: the heading turns round
      {"AD", 0, 0, 0},          // empty fields read as 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TmapDrafter d;
    const TdraftResult r = d.execute(c.line);
    ASSERT_EQ(r.outcome, TdraftOutcome::moved);
    EXPECT_NEAR(r.point.x, c.x, 1e-9);
    EXPECT_NEAR(r.point.y, c.y, 1e-9);
    EXPECT_NEAR(deg(r.point.z), c.headingDeg, 1e-9);
    EXPECT_NEAR(d.baseP.x, c.x, 1e-9);  // the new point is the base
    EXPECT_NEAR(d.baseP.y, c.y, 1e-9);
    ASSERT_EQ(r.lines.size(), 1u);
  }
}

TEST(Drafting, ASideStepKeepsTheHeadingForEitherSign) {
  TmapDrafter d;
  d.execute("BP,100,200,30");
  for (const char* line : {"L,3", "L,-3", "R,2", "R,-2"}) {
    SCOPED_TRACE(line);
    const TdraftResult r = d.execute(line);
    ASSERT_EQ(r.outcome, TdraftOutcome::moved);
    EXPECT_NEAR(deg(d.baseP.z), 30.0, 1e-9);
  }
  // Left 3, right 3, right 2, left 2: back at the start.
  EXPECT_NEAR(d.baseP.x, 100, 1e-9);
  EXPECT_NEAR(d.baseP.y, 200, 1e-9);
}

TEST(Drafting, LinesDrawnFollowTheMoves) {
  TmapDrafter d;
  d.execute("BP,1,2,0");
  TdraftResult r = d.execute("AD,90,10");
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_EQ(r.lines[0], "B,1.0000,2.0000,1.0000,12.0000,00,0");
  r = d.execute("RA,-10,90");
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_EQ(r.lines[0], "0RA,,1.0000,12.0000,90.00000,15.7080,-10,,0");
  // The element drawn from that line ends where the base now is.
  const TStrings f = splitGraphicsLine(r.lines[0]);
  const tPointBear end =
      elementPoint(TgCommand::RA, {txtToFloat(f[2]), txtToFloat(f[3]), dms2rad(txtToFloat(f[4]))},
                   txtToFloat(f[5]), txtToFloat(f[5]), txtToFloat(f[6]), 0);
  EXPECT_NEAR(end.x, d.baseP.x, 1e-4);
  EXPECT_NEAR(end.y, d.baseP.y, 1e-4);
  // (the length is written with 4 decimals)
  EXPECT_NEAR(std::remainder(end.b - d.baseP.z, kTwoPi), 0.0, 1e-5);
}

// The arc element drawn joins the old and the new base for either turn and either sign of the
// angle.
TEST(Drafting, ArcDrawnJoinsTheBasePoints) {
  for (const char* line : {"RA,10,90", "RA,-10,90", "RA,10,-45", "RA,-25,-120.3", "RA,7,350"}) {
    SCOPED_TRACE(line);
    TmapDrafter d;
    d.execute("BP,100,200,33.2");
    const coor_3 before = d.baseP;
    const TdraftResult r = d.execute(line);
    ASSERT_EQ(r.outcome, TdraftOutcome::moved);
    const TStrings f = splitGraphicsLine(r.lines.at(0));
    const tPointBear start{txtToFloat(f[2]), txtToFloat(f[3]), dms2rad(txtToFloat(f[4]))};
    const double len = txtToFloat(f[5]);
    const tPointBear end = elementPoint(TgCommand::RA, start, len, len, txtToFloat(f[6]), 0);
    // Drawn from the old base to the new one, or (backwards) from the new one to the old.
    const bool forward = std::hypot(start.x - before.x, start.y - before.y) < 1e-4;
    EXPECT_EQ(forward, splitStr(line, ",")[2][0] != '-');
    const coor_3 to = forward ? d.baseP : before;
    EXPECT_NEAR(end.x, to.x, 1e-3);
    EXPECT_NEAR(end.y, to.y, 1e-3);
    EXPECT_NEAR(len, std::fabs(txtToFloat(f[6]) * dms2rad(txtToFloat(splitStr(line, ",")[2]))),
                1e-4);
  }
}

TEST(Drafting, FailedOrUnknownCommandsChangeNothing) {
  for (const char* line :
       {"RA,0,90", "AD,x,10", "FR,1,nan", "BP,1,2,inf", "XX,1,2", "PN", "", "AD,90,1e999"}) {
    SCOPED_TRACE(line);
    TmapDrafter d;
    d.execute("BP,5,6,45");
    d.execute("PN,P9");
    const TdraftResult r = d.execute(line);
    EXPECT_NE(r.outcome, TdraftOutcome::moved);
    EXPECT_TRUE(r.lines.empty());
    EXPECT_EQ(d.baseP.x, 5);
    EXPECT_EQ(d.baseP.y, 6);
    EXPECT_NEAR(deg(d.baseP.z), 45, 1e-12);
    EXPECT_EQ(d.pNum, "P9");
  }
}

TEST(Drafting, PointNamesCountOn) {
  struct Case {
    const char* name;
    const char* next;
  } cases[] = {
      {"P9", "P10"}, {"A", "B"}, {"", "1"},        {"P009", "P10"}, {"K1+99", "K1+100"},
      {"99", "100"}, {"a", "b"}, {"点甲", "点申"}, {"1.", "1."},    {"P1.5", "P1.6"},
  };
  for (const Case& c : cases) EXPECT_EQ(nextName(c.name), c.next) << c.name;
  // A point reached takes pNum; pNum moves on.
  TmapDrafter d;
  d.execute("pn,p9");
  EXPECT_EQ(d.pNum, "P9");
  EXPECT_EQ(d.execute("AD,0,1").name, "P9");
  EXPECT_EQ(d.pNum, "P10");
  EXPECT_EQ(d.execute("PN," + std::string(kMaxPointName + 1, 'A')).outcome, TdraftOutcome::failed);
}

TEST(Drafting, ResultLinesInBothLayouts) {
  TmapDrafter d;
  d.execute("PN,A");
  const TdraftResult r = d.execute("RA,-10,90");
  EXPECT_EQ(resultLines(r, true), std::vector<std::string>{"A,10.0000 ,-10.0000,270.00000"});
  EXPECT_EQ(resultLines(r, false),
            (std::vector<std::string>{"A:", "x:10.0000", "y:-10.0000", "A:270.00000"}));
}

TEST(Drafting, HintsFollowTheFirstField) {
  EXPECT_EQ(commandHint(""), kCommandEmptyHint);
  EXPECT_EQ(commandHint("  "), kCommandEmptyHint);
  EXPECT_EQ(commandHint("ra,1"), std::string("顺转圆弧:半径(左转输负)，顺转角度(dms)"));
  EXPECT_EQ(commandHint("BP"), std::string("起点:BP,x,y,a(dms)"));
  EXPECT_EQ(commandHint("tk"), std::string("图块(命令批)"));
  EXPECT_EQ(commandHint("QQ,1"), kCommandUnknownHint);
}

TEST(Drafting, CommandFilesRunLineByLineAndSkipWhatFails) {
  TmapDrafter d;
  std::vector<std::size_t> failures;
  const auto results =
      d.runLines({"PN,Q1", "", "BP,0,0,0", "FR,10,5", "TK", "RA,0,1", "L,1"}, &failures);
  ASSERT_EQ(results.size(), 4u);  // PN, BP, FR, L
  EXPECT_EQ(failures, (std::vector<std::size_t>{4, 5}));
  // After FR the heading is east; a step left goes north.
  EXPECT_NEAR(d.baseP.x, 11, 1e-12);
  EXPECT_NEAR(d.baseP.y, 5, 1e-12);
  EXPECT_EQ(d.pNum, "Q3");
}
