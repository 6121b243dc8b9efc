/*
 * Checks the library's text routines for numbers, survey names, fields and input messages, each
 * test running a table of inputs and comparing against exact expected text or values. Formatting
 * and parsing are checked for rounding, signs, non-finite values and round trips. One test sets a
 * decimal-comma locale to show that nothing changes. The rounding test changes the floating-point
 * mode and the locale test changes both global locales; each saves and restores that state, so
 * later tests see the process unchanged.
 */
#include <gtest/gtest.h>

#include <cfenv>
#include <clocale>
#include <cmath>
#include <limits>
#include <locale>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundations/angles.h"
#include "foundations/fields.h"
#include "foundations/input_error.h"
#include "foundations/numtext.h"
#include "foundations/survey_text.h"
#include "foundations/text_file.h"

using namespace kvt;

namespace {

// Each row gives the width and decimals passed to fmtNum, the value, and the exact expected text.
TEST(NumText, FmtNum) {
  struct Case {
    int width, decimals;
    double x;
    const char* text;
  } cases[] = {
      {0, 4, 123.456, ""},  // width 0: empty for every value
      {0, 4, 0.0, ""},
      {12, 3, 2.5, "2.500"},  // no leading spaces
      {12, 0, 2.4, "2"},
      {12, 4, -1234.56789, "-1234.5679"},
      {3, 2, 123456.789, "123456.79"},  // a narrow field never cuts digits
      {12, 3, -0.0004, "0.000"},        // rounds to zero: no minus sign
      {12, 0, -0.4, "0"},
      {12, 2, -0.0, "0.00"},
      {12, 2, -0.006, "-0.01"},
      {12, 1, 0.25, "0.2"},  // exact binary halves go to the even digit
      {12, 1, 0.35, "0.3"},  // 0.35 is stored just below the half
      {12, 2, 1e15, "1000000000000000.00"},
  };
  for (const auto& c : cases) {
    // Streaming the value and decimals names the failing row in the test output.
    EXPECT_EQ(fmtNum(c.width, c.decimals, c.x), c.text) << c.x << " " << c.decimals;
  }
  EXPECT_EQ(fmtNum(12, 3, std::numeric_limits<double>::quiet_NaN()), "nan");
}

// With width 0 trailing zeros go: 1.5 with three decimals prints "1.5" and 2.0 prints "2", while
// width 10 keeps "1.500". 1/3 prints with thirteen decimals, so the three asked for do not limit
// it, and -1e-14 rounds to "0" without a sign.
TEST(NumText, FmtNumAllAndTrim) {
  EXPECT_EQ(fmtNumAll(10, 3, 1.5), "1.500");
  EXPECT_EQ(fmtNumAll(0, 3, 1.5), "1.5");
  EXPECT_EQ(fmtNumAll(0, 3, 2.0), "2");
  EXPECT_EQ(fmtNumAll(0, 3, 1.0 / 3.0), "0.3333333333333");
  EXPECT_EQ(fmtNumAll(0, 3, -1e-14), "0");
  EXPECT_EQ(fmtNumAll(0, 3, 120.0), "120");
  EXPECT_EQ(fmtNumTrim(0.1), "0.1");
  EXPECT_EQ(fmtNumTrim(100.0), "100");
  EXPECT_EQ(fmtNumTrim(-2.5), "-2.5");
  EXPECT_EQ(fmtNumTrim(-0.0), "0");
  EXPECT_EQ(fmtNumTrim(1e-50), "0");  // beyond forty decimals
  EXPECT_EQ(fmtNumTrim(1e20), "100000000000000000000");
  // Whatever fmtNumTrim drops, txtToFloat must read the text back to the identical double for each
  // listed value.
  for (double x : {0.1, 1.0 / 3.0, 123456.789, -9.87654321e-7}) {
    EXPECT_EQ(txtToFloat(fmtNumTrim(x)), x) << x;
  }
}

// A negative n rounds to tens or hundreds, and halves go to the even neighbour: 25 at n = -1 gives
// 20 but 35 gives 40. 0.25 is exact in binary, so at n = 1 it gives 0.2. n = -400 gives 0, and n =
// 400 leaves 1.5 unchanged.
TEST(NumText, RoundToHalvesToEven) {
  struct Case {
    int n;
    double x, r;
  } cases[] = {
      {0, 2.5, 2.0},        {0, 3.5, 4.0},      {0, -2.5, -2.0},    {0, 2.6, 3.0},
      {1, 0.25, 0.2},       {1, 0.75, 0.8},     {2, 1.234, 1.23},   {-1, 25.0, 20.0},
      {-1, 35.0, 40.0},     {-2, 250.0, 200.0}, {-2, 251.0, 300.0}, {3, 1e300, 1e300},
      {-400, 12345.0, 0.0}, {400, 1.5, 1.5},
  };
  // The mode is saved here and restored after the loop, so later tests run in the mode they
  // started with.
  const int mode = std::fegetround();
  // Every row must give the same result under all four rounding modes, so roundTo's result cannot
  // depend on the current mode.
  for (int m : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    std::fesetround(m);
    for (const auto& c : cases) EXPECT_EQ(roundTo(c.n, c.x), c.r) << c.n << " " << c.x;
    EXPECT_EQ(std::fegetround(), m);  // the caller's mode is left as it was
  }
  std::fesetround(mode);
  EXPECT_TRUE(std::isnan(roundTo(2, std::numeric_limits<double>::quiet_NaN())));
}

// With prefix set, a leading number is read and the rest ignored: "12.5m" gives 12.5, "1.2.3"
// gives 1.2, and "m12" gives 0. Blank text gives 0 in either mode, and a trailing carriage return
// is accepted.
TEST(NumText, TextToNumber) {
  struct Case {
    const char* text;
    bool prefix;
    double value;
  } cases[] = {
      {" 12.5 ", false, 12.5}, {"", false, 0.0},        {"  ", false, 0.0}, {"-3.25", false, -3.25},
      {"+4.5", false, 4.5},    {"1e3", false, 1000.0},  {".5", false, 0.5}, {"12.5m", true, 12.5},
      {" 12.5m", true, 12.5},  {"-3.25m", true, -3.25}, {"m12", true, 0.0}, {"1.2.3", true, 1.2},
      {"", true, 0.0},         {"7\r", false, 7.0},
  };
  for (const auto& c : cases) EXPECT_EQ(txtToFloat(c.text, c.prefix), c.value) << c.text;
  // Without prefix each of these throws, "12.5m" included, because trailing text is accepted only
  // in prefix mode. tryTxtToFloat reports the same texts by returning false instead.
  for (const char* bad : {"abc", "1,5", "12.5m", "nan", "inf", "1e999", "--1", "+-1", "1 2"}) {
    EXPECT_THROW(txtToFloat(bad), std::invalid_argument) << bad;
    double v = 99.0;
    EXPECT_FALSE(tryTxtToFloat(bad, v)) << bad;
  }
  double v = 0.0;
  EXPECT_TRUE(tryTxtToFloat(" 2.75 ", v));
  EXPECT_EQ(v, 2.75);

  // txtToInt returns 0 instead of throwing for a decimal, blank text, letters, a value beyond int
  // range, or doubled signs.
  struct IntCase {
    const char* text;
    int value;
  } ints[] = {{" 42 ", 42}, {"-7", -7}, {"+7", 7},          {"4.2", 0},
              {"", 0},      {"x", 0},   {"99999999999", 0}, {"+-7", 0}};
  for (const auto& c : ints) EXPECT_EQ(txtToInt(c.text), c.value) << c.text;

  // Only digits and a point pass: a sign, an exponent or a trailing space makes the text
  // non-numeric.
  EXPECT_TRUE(isNumeric("12.5"));
  EXPECT_TRUE(isNumeric("0123"));
  EXPECT_FALSE(isNumeric("-12"));
  EXPECT_FALSE(isNumeric("1e3"));
  EXPECT_FALSE(isNumeric("12 "));
}

// 4503599627370497 is 2^52 + 1, which needs every significant digit; fmtExact must keep enough
// digits for each value to read back exactly.
TEST(NumText, ExactRoundTrip) {
  for (double x : {0.1, 1.0 / 3.0, 1e-300, -123456.789, 4503599627370497.0, 6378137.0}) {
    EXPECT_EQ(txtToFloat(fmtExact(x)), x) << fmtExact(x);
  }
  EXPECT_EQ(trim(" \t a b \r\n"), "a b");
}

// Decimal comma through the C++ global locale, as a GUI toolkit may set it.
struct CommaPunct : std::numpunct<char> {
  // These overrides give a comma decimal point, dot grouping and groups of three, so any output
  // taken from the C++ global locale would show 1.234,5.
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  std::string do_grouping() const override { return "\3"; }
};

TEST(NumText, ProcessLocaleChangesNothing) {
  // The name is copied into a string because later setlocale calls may overwrite the buffer it
  // returns.
  const std::string cBefore = std::setlocale(LC_ALL, nullptr);
  // locale::global returns the previous global locale, which is kept for the restore at the end.
  const std::locale before =
      std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
  // A C locale with a decimal comma too, when one is installed.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"}) {
    // The first installed name wins; if none is installed, only the C++ locale carries the comma.
    if (std::setlocale(LC_ALL, name)) break;
  }
  EXPECT_EQ(fmtNum(12, 3, 1234.5), "1234.500");
  EXPECT_EQ(fmtNumTrim(0.25), "0.25");
  EXPECT_EQ(fmtExact(0.1), "0.1");
  EXPECT_EQ(txtToFloat("1234.5"), 1234.5);
  // A comma is refused even while both locales use one.
  EXPECT_THROW(txtToFloat("1234,5"), std::invalid_argument);
  EXPECT_EQ(deg2dmsTxt(12.5), "12-30-0.00");
  EXPECT_NEAR(dms2deg(12.3), 12.5, 1e-12);
  EXPECT_NEAR(txt2dms("12-34-56.78"), 12.345678, 1e-12);
  EXPECT_EQ(chainageTxt(1234.5), "   1+234.5");
  // Both locales are put back, the C++ one first, so later tests format with the locales they
  // started with.
  std::locale::global(before);
  std::setlocale(LC_ALL, cBefore.c_str());
}

// Every form a number that is not finite takes in a report line is found, wherever it stands;
// names and words that merely begin like one are not.
TEST(NumText, NonFiniteWordsInReportLines) {
  struct Case {
    const char* line;
    const char* word;  // "" when the line holds none
  };
  const Case cases[] = {
      {"限差:infmm 合限", "infmm"},
      {"Fx(mm)=inf Fy(mm)=2.0", "inf"},
      {"Σr=inf", "inf"},
      {"闭合差inf毫米", "inf"},
      {"相差 -nan m", "-nan"},
      {"K1,1.0000,-nan(ind)", "-nan("},
      {"<kin>inf</kin>", "inf"},
      {"10\n-INF\n", "-INF"},
      {"inf,1.0000,2.0000", ""},       // a point named inf
      {"nan,1.0,inf", "inf"},          // ... but not a value named so
      {"+inf,1.0000,2.0000", "+inf"},  // a signed form is a number anywhere
      {"点 info 高程 12.000 infield nancy banana", ""},
      {"1e308 4e-324 -0.000", ""},
  };
  for (const Case& c : cases) {
    // With names set, the first comma field is taken as a point name: "inf,1.0000,2.0000" finds
    // nothing, while "nan,1.0,inf" finds the value in the third field.
    const bool names = true;
    EXPECT_EQ(std::string(findNonFiniteWord(c.line, names)), c.word) << c.line;
  }
  // Without point names, a bare word in a first field counts too.
  EXPECT_EQ(std::string(findNonFiniteWord("inf,1.0000,2.0000")), "inf");
  // isNonFiniteText judges a whole text, accepting signs, a parenthesised suffix and upper case,
  // so "infmm" is refused here even though findNonFiniteWord returns it from a line.
  for (const char* t : {"nan", "-nan", "+nan", "inf", "-inf", "infinity", "nan(ind)", "NaN"})
    EXPECT_TRUE(isNonFiniteText(t)) << t;
  for (const char* t : {"", "0", "1e308", "info", "banana", "-", "K1", "infmm"})
    EXPECT_FALSE(isNonFiniteText(t)) << t;
}

TEST(TextFile, NonFiniteTextIsRefusedWithItsLine) {
  // "nan" standing as the first field is read as a point name, so nothing is refused.
  EXPECT_NO_THROW(refuseNonFiniteText("a,1.0\nnan,2.0\n", "ok.txt"));
  try {
    refuseNonFiniteText("a,1.0\nb,2.0\n<H>-inf</H>\n", "out.xml");
    FAIL() << "not refused";
  } catch (const std::runtime_error& e) {
    // rfind from position 0 returns 0 only when the message begins with the file name and the
    // 1-based line number.
    EXPECT_EQ(std::string(e.what()).rfind("out.xml:3: ", 0), 0u) << e.what();
    EXPECT_NE(std::string(e.what()).find("-inf"), std::string::npos) << e.what();
  }
}

// The trailing number is stepped and its prefix kept ("P9" gives "P10"). A name without digits
// advances its last character ("GPSa" plus 2 gives "GPSc"), and an empty name gives "1".
TEST(SurveyText, NextName) {
  struct Case {
    const char* name;
    int step;
    const char* next;
  } cases[] = {
      {"P12", 1, "P13"},
      {"P9", 1, "P10"},
      {"12", 5, "17"},
      {"P12", -2, "P10"},
      {"P1.5", 1, "P1.5"},  // a number with a point is left alone
      {"A", 1, "B"},
      {"GPSa", 2, "GPSc"},
      {"", 1, "1"},
      {"点甲", 1, "点申"},  // a whole character is advanced
      {"P99999999999999999999999", 1, "P99999999999999999999999"},
  };
  for (const auto& c : cases) EXPECT_EQ(nextName(c.name, c.step), c.next) << c.name;
}

TEST(SurveyText, Chainage) {
  struct Case {
    double x;
    const char* text;
  } cases[] = {
      {34.5, "   0+034.5"},        {1234.5, "   1+234.5"},  {0.0, "   0+000"},
      {12345.678, "  12+345.678"}, {999.99999, "   1+000"}, {1234567.1, "1234+567.1"},
      {12345678.9, "12345+678.9"}, {-34.5, "  -0+034.5"},   {100.25, "   0+100.25"},
  };
  for (const auto& c : cases) EXPECT_EQ(chainageTxt(c.x), c.text) << c.x;

  struct Parse {
    const char* text;
    const char* prefix;
    double value;
  } parses[] = {
      {"DK12+345.6", "DK", 12345.6},     {"K0+000", "K", 0.0},
      {"12+100", "", 12100.0},           {"ck3+050", "ck", 3050.0},
      {"ABCDEFK1+000", "ABCDE", 1000.0}, {"K-0+034.5", "K", -34.5},
  };
  // The value is kilometres times 1000 plus metres. In "ABCDEFK1+000" only "ABCDE" comes back as
  // the prefix.
  for (const auto& p : parses) {
    const TchainageText r = txtChainage(p.text);
    EXPECT_EQ(r.prefix, p.prefix) << p.text;
    EXPECT_EQ(r.value, p.value) << p.text;
  }
  EXPECT_THROW(txtChainage("K1+0a0"), std::invalid_argument);
  for (double x : {0.0, 34.5, 1234.5678, 98765.4321, -12.5}) {
    // The tolerance of 5e-5 leaves room for the decimals that chainageTxt rounds away.
    EXPECT_NEAR(txtChainage("DK" + trim(chainageTxt(x))).value, x, 5e-5) << x;
  }
}

// detectSep prefers a tab, then a comma, then a semicolon, otherwise a space. detectSepC never
// picks a semicolon, takes a colon, and falls back to a comma when it finds nothing.
TEST(Fields, DetectSeparator) {
  struct Case {
    const char* line;
    char sep, sepC;
  } cases[] = {
      {"a\tb,c", '\t', ','}, {"a,b;c", ',', ','}, {"a b", ' ', ' '},      {"ab", ' ', ','},
      {"a;b c", ';', ' '},   {"a:b", ' ', ':'},   {"a b\tc", '\t', '\t'},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detectSep(c.line), c.sep) << c.line;
    EXPECT_EQ(detectSepC(c.line), c.sepC) << c.line;
  }
}

using Fs = std::vector<std::string>;

// minCount pads with empty fields but never drops extra ones. "::" is matched as one unit, and an
// empty separator keeps the whole text.
TEST(Fields, Split) {
  struct Case {
    const char* text;
    const char* sep;
    int minCount;
    Fs fields;
  } cases[] = {
      {"a,,b", ",", 0, {"a", "", "b"}},
      {"a,b,", ",", 0, {"a", "b", ""}},
      {"a  b ", " ", 4, {"a", "b", "", ""}},  // runs of spaces count once; padded
      {"abc", "", 0, {"abc"}},
      {"a::b", "::", 0, {"a", "b"}},
      {"", ",", 0, {""}},
      {" a , b ", ",", 0, {" a ", " b "}},  // fields are not trimmed
      {"a", ",", 3, {"a", "", ""}},
      {"a,b,c", ",", 2, {"a", "b", "c"}},
  };
  for (const auto& c : cases) EXPECT_EQ(splitStr(c.text, c.sep, c.minCount), c.fields) << c.text;
  // The separator is detected: a comma split keeps the space in "P2 ", while a space split merges
  // the run.
  EXPECT_EQ(splitAuto("P1,P2 ,3"), (Fs{"P1", "P2 ", "3"}));
  EXPECT_EQ(splitAuto("P1  P2 3", 4), (Fs{"P1", "P2", "3", ""}));

  struct By {
    const char* text;
    const char* sep;
    Fs fields;
  } bys[] = {
      {"a b", "space", {"a", "b"}}, {"a b", "SPACE", {"a", "b"}}, {"a  b", "  ", {"a", "b"}},
      {"ab", "", {"a", "b"}},       {"点名", "", {"点", "名"}},   {"a;b", " ;x", {"a", "b"}},
      {"a，b", "，", {"a", "b"}},
  };
  // "space" in either case means a blank. An empty separator splits into single characters, each
  // Chinese character kept whole, and a full-width comma works as a separator.
  for (const auto& c : bys) EXPECT_EQ(splitBy(c.text, c.sep), c.fields) << c.text;
}

TEST(Fields, JoinPadCollapseReplace) {
  // Joining starts at the given index; a start past the end gives an empty string.
  EXPECT_EQ(joinStr({"a", "b", "c"}, "-", 1), "b-c");
  EXPECT_EQ(joinStr({"", "b"}, ",", 0), ",b");
  EXPECT_EQ(joinStr({"a"}, ",", 5), "");

  struct Pad {
    const char* text;
    int width;
    int side;
    const char* out;
  } pads[] = {
      {"ab", 4, -1, "ab**"},    {"ab", 4, 1, "**ab"},    {"abcdef", 3, -1, "abc"},
      {"abcdef", 3, 1, "def"},  {"点A", 4, -1, "点A*"},  // a Chinese character takes two columns
      {"点点点", 3, -1, "点*"}, {"点点点", 3, 1, "*点"}, {"ab", 0, -1, ""},
  };
  // Side -1 keeps the left part and pads on the right; side 1 keeps the right part. A two-column
  // character that would cross the width is dropped and replaced by padding, so "点点点" at width 3
  // gives "点*".
  for (const auto& p : pads) EXPECT_EQ(padStr(p.text, p.width, '*', p.side), p.out) << p.text;

  EXPECT_EQ(collapseSpaces("  a   b  c "), "a b c");
  // The flag makes the match case-insensitive. Replaced text is not searched again, so "aaa" gives
  // "ba" and "." becomes ".." once.
  EXPECT_EQ(replaceAll("aXbxc", "x", "-", true), "a-b-c");
  EXPECT_EQ(replaceAll("aXbxc", "x", "-", false), "aXb-c");
  EXPECT_EQ(replaceAll("aaa", "aa", "b"), "ba");
  EXPECT_EQ(replaceAll("abc", "", "x"), "abc");
  EXPECT_EQ(replaceAll("a.b", ".", ".."), "a..b");
}

TEST(Fields, RenamePoint) {
  const Fs lines = {"P1,P2,100", "p1 p3  5", "P3,P1,2", "", "P1", "P11,P1"};
  Fs one = lines;
  // The last argument is how many leading fields are searched, and the return value counts the
  // lines changed. Changed lines are rewritten with commas, as "p1 p3  5" shows. Whole fields
  // match without regard to case, so "P11" stays, and the single-field line "P1" is left alone in
  // both calls.
  EXPECT_EQ(renamePoint(one, "P1", "Q1", 1), 2);
  EXPECT_EQ(one, (Fs{"Q1,P2,100", "Q1,p3,5", "P3,P1,2", "", "P1", "P11,P1"}));
  Fs two = lines;
  EXPECT_EQ(renamePoint(two, "p1", "Q1", 2), 4);
  EXPECT_EQ(two, (Fs{"Q1,P2,100", "Q1,p3,5", "P3,Q1,2", "", "P1", "P11,Q1"}));
}

TEST(Fields, SortAndItemIndex) {
  const std::vector<double> v = {3.0, 1.0, 2.0, 1.0};
  const std::vector<int> up = sortIndex(v, true);
  const std::vector<int> down = sortIndex(v, false);
  ASSERT_EQ(up.size(), v.size());
  for (std::size_t i = 1; i < up.size(); ++i) {
    EXPECT_LE(v[static_cast<std::size_t>(up[i - 1])], v[static_cast<std::size_t>(up[i])]);
    EXPECT_GE(v[static_cast<std::size_t>(down[i - 1])], v[static_cast<std::size_t>(down[i])]);
  }
  // The two 1.0 values, at indices 1 and 3, take the first two places in either order.
  EXPECT_EQ(up[0] + up[1], 1 + 3);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // NaNs go last, in their original index order.
  EXPECT_EQ(sortIndex({nan, 1.0, nan, 0.0}, true), (std::vector<int>{3, 1, 0, 2}));
  EXPECT_TRUE(sortIndex({}, true).empty());

  const char* filter = "文本文件|*.txt|全部文件|*.*";
  EXPECT_EQ(itemIndex(filter, "*.TXT"), 1);
  EXPECT_EQ(itemIndex(filter, "*.*"), 2);
  EXPECT_EQ(itemIndex(filter, "全部文件"), 1);
  EXPECT_EQ(itemIndex(filter, "文本文件"), 0);  // the first item
  EXPECT_EQ(itemIndex(filter, "*.dat"), 0);
}

TEST(Fields, TxtElmor) {
  // A trailing comma adds an empty fourth field, and indices outside the list read as "". elmI
  // throws for text that is not an integer and for a missing field. elmD reads an empty field as 0
  // but throws for letters.
  const TtxtElmor e("A,12,2.5,");
  EXPECT_EQ(e.count(), 4);
  EXPECT_EQ(e.elm(0), "A");
  EXPECT_EQ(e.elm(3), "");
  EXPECT_EQ(e.elm(4), "");
  EXPECT_EQ(e.elm(-1), "");
  EXPECT_EQ(e.elmI(1), 12);
  EXPECT_THROW(e.elmI(0), std::invalid_argument);
  EXPECT_THROW(e.elmI(2), std::invalid_argument);
  EXPECT_THROW(e.elmI(9), std::invalid_argument);
  EXPECT_EQ(e.elmD(2), 2.5);
  EXPECT_EQ(e.elmD(3), 0.0);
  EXPECT_THROW(e.elmD(0), std::invalid_argument);
  EXPECT_EQ(e.elm2Txt(";"), "A;12;2.5;");
  const TtxtElmor s("a;b c;", ";");
  EXPECT_EQ(s.elms, (Fs{"a", "b c", ""}));
}

// An input record as kvtc prints it and as a window's pane shows it: the same place and text,
// a warning marked in English on the terminal only.
TEST(InputErrorText, TerminalAndPaneForms) {
  // Warnings get "warning: " on the terminal and "警告：" in the pane, while errors get no marker. A
  // line of 0 drops the number, and a missing file name drops the name.
  const auto warning = inputSeverity::warning, error = inputSeverity::error;
  struct Case {
    TinputError e;
    const char *terminal, *pane;
  } cases[] = {
      {{"a.txt", 39, "块不能读出", warning},
       "a.txt:39: warning: 块不能读出",
       "a.txt:39: 警告：块不能读出"},
      {{"a.txt", 0, "空文件", warning}, "a.txt: warning: 空文件", "a.txt: 警告：空文件"},
      {{5, "跳过", warning}, "5: warning: 跳过", "5: 警告：跳过"},
      {{0, "椭球无法识别", warning}, "warning: 椭球无法识别", "警告：椭球无法识别"},
      {{"b.in2", 4, "观测值不是有效数值", error},
       "b.in2:4: 观测值不是有效数值",
       "b.in2:4: 观测值不是有效数值"},
      {{0, "没有数据", error}, "没有数据", "没有数据"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(inputErrorText(c.e), c.terminal);
    EXPECT_EQ(inputErrorText(c.e, inputTextPlace::terminal), c.terminal);
    EXPECT_EQ(inputErrorText(c.e, inputTextPlace::pane), c.pane);
  }
}

}  // namespace
