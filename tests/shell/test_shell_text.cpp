// Clipboard coordinates, separator swap, point extraction and the text tools' computations.
#include <gtest/gtest.h>

#include "shell/clipboard_text.h"
#include "shell/text_tools.h"

using namespace kvt::shell;

namespace {
// X is column 1, Y column 2 and H column 3.
const std::vector<std::string> kNXYH = {"name", "X", "Y", "H"};
const std::vector<std::string> kRow = {"P1", "3001.25", "502.5", "12.75"};
}  // namespace

// When the selected column is X and the next is Y, both are copied, tab-joined, plus the column
// after Y unless that one is named H or absent; any other column copies just its own text, and a
// column outside the row gives "".
TEST(CopyCoordinates, TakesXAndYButNotH) {
  EXPECT_EQ(copyCoordinates(kNXYH, kRow, 1), "3001.25\t502.5");
  EXPECT_EQ(copyCoordinates({"name", "x", "y", "z"}, kRow, 1), "3001.25\t502.5\t12.75");
  EXPECT_EQ(copyCoordinates({"name", "X", "Y", "Code"}, kRow, 1), "3001.25\t502.5\t12.75");
  EXPECT_EQ(copyCoordinates({"name", "X", "Y"}, {"P1", "1", "2"}, 1), "1\t2");
  // A column not followed by Y gives only its own text.
  EXPECT_EQ(copyCoordinates(kNXYH, kRow, 0), "P1");
  EXPECT_EQ(copyCoordinates(kNXYH, kRow, 3), "12.75");
  EXPECT_EQ(copyCoordinates(kNXYH, kRow, 4), "");
  EXPECT_EQ(copyCoordinates(kNXYH, kRow, -1), "");
}

// Only the first line is used, split at tabs, commas or blanks; a third field fills the column
// after Y only when that column is not H. A leading empty line or a column outside the names gives
// no cells.
TEST(PasteCoordinates, FieldsGoToXYAndTheThirdOnlyWhenPresent) {
  const struct {
    const char* clip;
    std::vector<std::string> names;
    int sel;
    std::vector<CellText> want;
  } cases[] = {
      {"3001.25\t502.5\n9\t9\n", kNXYH, 1, {{1, "3001.25"}, {2, "502.5"}}},
      {"1,2,3", {"n", "X", "Y", "Z"}, 1, {{1, "1"}, {2, "2"}, {3, "3"}}},
      {"1 2 3", kNXYH, 1, {{1, "1"}, {2, "2"}}},
      // Two fields only: the column after Y is left alone.
      {"1,2", {"n", "X", "Y", "Z"}, 1, {{1, "1"}, {2, "2"}}},
      {"7", {"n", "X", "Y", "Z"}, 1, {{1, "7"}}},
      {"P9,1,2", kNXYH, 0, {{0, "P9"}}},
      {"", kNXYH, 1, {}},
      {"\n1,2", kNXYH, 1, {}},
      {"1,2", kNXYH, 9, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(pasteCoordinates(c.clip, c.names, c.sel), c.want) << c.clip;
}

TEST(PasteCoordinates, CopyThenPasteRestoresTheRow) {
  const std::string clip = copyCoordinates({"n", "X", "Y", "Z"}, kRow, 1);
  const auto cells = pasteCoordinates(clip, {"n", "X", "Y", "Z"}, 1);
  ASSERT_EQ(cells.size(), 3u);
  for (const auto& c : cells) EXPECT_EQ(c.text, kRow[static_cast<std::size_t>(c.column)]);
}

TEST(SeparatorSwap, TabsAndCommasBothWays) {
  // CR is dropped and every line, the last too, ends with "\n"; empty fields and empty lines are
  // kept.
  EXPECT_EQ(swapSeparator("a\tb\tc\r\n1\t\t2\n", "\t", ","), "a,b,c\n1,,2\n");
  EXPECT_EQ(swapSeparator("a,b\n\nc", ",", "\t"), "a\tb\n\nc\n");
  // Runs of blanks count as one when the old separator is a blank.
  EXPECT_EQ(swapSeparator("A  1 2", separatorFromName("空格"), ","), "A,1,2\n");
  EXPECT_EQ(swapSeparator("A:1", separatorFromName(":"), separatorFromName("制表符")), "A\t1\n");
}

// By default the first field is taken as a number and dropped, leaving the name and one value;
// shift keeps two values, ctrl three, and with both ctrl wins. Alt means the lines have no number,
// so the name is the first field. Short lines are padded with empty fields.
TEST(PointExtraction, ModesPickNameAndValues) {
  const struct {
    const char* text;
    bool shift, ctrl, alt;
    const char* want;
  } cases[] = {
      {"1 A 100.5", false, false, false, "A,100.5\n"},
      {"1\tA\t100.5\n\n2\tB\t99\n", false, false, false, "A,100.5\nB,99\n"},
      {"1,A,10,20,30", true, false, false, "A,10,20\n"},
      {"1,A,10,20,30", false, true, false, "A,10,20,30\n"},
      {"1,A,10,20,30", true, true, false, "A,10,20,30\n"},
      {"A 100.5", false, false, true, "A,100.5\n"},
      {"A,10,20", true, false, true, "A,10,20\n"},
      // Short lines give empty fields, never a crash.
      {"1 A", false, true, false, "A,,,\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(extractPoints(c.text, extractModeFor(c.shift, c.ctrl, c.alt)), c.want) << c.text;
}

TEST(ExtractCoordinates, NamesFoundIgnoringCaseAndMissingReported) {
  const std::vector<std::string> src = {"点名,X,Y,", "P1,100.0,200.0,10", "p2,110,210,11", "",
                                        "Q,1,2,3"};
  const std::vector<std::string> names = {"p1", "P2 extra", "", "NONE", "q"};
  // A name is matched on its first word, ignoring case, and an empty name is skipped; output
  // follows the order of the names, and a name without a match stands as its own line and is
  // listed as missing.
  const ExtractResult r = extractCoordinates(src, names, false);
  EXPECT_EQ(r.lines,
            (std::vector<std::string>{"P1,100.0,200.0,10", "p2,110,210,11", "NONE", "Q,1,2,3"}));
  EXPECT_EQ(r.missing, (std::vector<std::string>{"NONE"}));
  EXPECT_EQ(missingPointsMessage(r.missing), "有1个点没有拉取到坐标:NONE");

  // With true the name field is dropped and the rest is joined by commas; blank runs split as one.
  const ExtractResult c = extractCoordinates({"A 1 2", "B  3 4"}, {"b", "a"}, true);
  EXPECT_EQ(c.lines, (std::vector<std::string>{"3,4", "1,2"}));
  EXPECT_TRUE(c.missing.empty());
}

// The azimuth is measured from X toward Y, so 100 at 90 gives ΔX 0 and ΔY 100; the first point
// starts at 0,0, so the second point equals the increments.
TEST(TwoPointCalc, DistanceAndAzimuthGiveIncrementsAndSecondPoint) {
  TwoPointCalc c;
  c.set(calcDist, 100);
  c.set(calcAzim, 90);
  EXPECT_EQ(c.text(calcDX), "0.0000");
  EXPECT_EQ(c.text(calcDY), "100.0000");
  EXPECT_EQ(c.text(calcX2), "0.0000");
  EXPECT_EQ(c.text(calcY2), "100.0000");
  // Projection onto 90°: along = ΔY, right normal = -ΔX.
  c.set(calcProjAzim, 90);
  EXPECT_EQ(c.text(calcAlong), "100.0000");
  EXPECT_EQ(c.text(calcNormal), "0.0000");
}

// Azimuths are written as degrees, minutes and seconds packed into one number: 53.074837 is
// 53°07'48.37". Zero increments give azimuth 0. set returns the fields it recomputed, never the
// field just set.
TEST(TwoPointCalc, IncrementsGiveDistanceAndAzimuthInEveryQuadrant) {
  const struct {
    double dx, dy;
    const char* dist;
    const char* azim;
  } cases[] = {
      {3, 4, "5.0000", "53.074837"},  // atan(4/3) = 53°07'48.37"
      {-1, 0, "1.0000", "180.000000"},  {0, -1, "1.0000", "270.000000"},
      {-3, -4, "5.0000", "233.074837"}, {0, 0, "0.0000", "0.000000"},
  };
  for (const auto& k : cases) {
    TwoPointCalc c;
    c.set(calcDX, k.dx);
    auto changed = c.set(calcDY, k.dy);
    EXPECT_EQ(c.text(calcDist), k.dist) << k.dx << "," << k.dy;
    EXPECT_EQ(c.text(calcAzim), k.azim) << k.dx << "," << k.dy;
    EXPECT_EQ(std::count(changed.begin(), changed.end(), calcDY), 0);
  }
}

// With fixed coordinates, moving the first point changes the increments (10 − 4 = 6); with fixed
// increments it moves the second point instead (0 + 6 = 6), and setting Y2 to 20 with ΔY 10 moves
// Y1 to 10.
TEST(TwoPointCalc, FixedCoordinatesOrFixedIncrements) {
  TwoPointCalc c;
  c.set(calcX2, 10);
  c.set(calcY2, 10);
  EXPECT_EQ(c.text(calcDist), "14.1421");
  EXPECT_EQ(c.text(calcAzim), "45.000000");
  c.set(calcX1, 4);  // fixed coordinates: the increments follow
  EXPECT_EQ(c.text(calcDX), "6.0000");
  EXPECT_EQ(c.text(calcX2), "10.0000");

  c.fixedCoords = false;
  c.set(calcX1, 0);  // fixed increments: the second point follows
  EXPECT_EQ(c.text(calcX2), "6.0000");
  EXPECT_EQ(c.text(calcDX), "6.0000");
  c.set(calcY2, 20);
  EXPECT_EQ(c.text(calcY1), "10.0000");
}
