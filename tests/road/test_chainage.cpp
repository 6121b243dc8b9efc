#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "road/chainage.h"
#include "road/road_options.h"

using namespace kvt;

namespace {

TchnRow brk(int num, std::optional<double> k1, const char* k2c, std::optional<double> k2,
            std::optional<double> kin = {}) {
  TchnRow r;
  r.num = num;
  r.K1 = k1;
  r.K2C = k2c;
  r.K2 = k2;
  r.kin = kin;
  return r;
}

// A line with a long chain (printed 1400..1500 again, under its own chain name "AK") and a
// short chain (printed 2000..2100 skipped). The start's continuous chainage (1000) differs
// from its printed one (0).
TchnRows breaks() {
  TchnRows rows = {brk(1, {}, "DK", 0.0, 1000.0), brk(2, 1500.0, "AK", 1400.0),
                   brk(3, 2000.0, "DK", 2100.0), brk(4, 3000.0, "DK", {})};
  std::string err;
  const auto range = prepairCHNDef(rows, {}, "DK", &err);
  EXPECT_TRUE(range) << err;
  EXPECT_EQ(range->first, 1000);
  EXPECT_EQ(range->last, 4000);
  return rows;
}

}  // namespace

TEST(PrintedChainage, Parse) {
  struct Case {
    const char* text;
    bool ok;
    const char* chain;
    double value;
  };
  const Case cases[] = {
      {"DK12+345.6", true, "DK", 12345.6},
      {"K0+000", true, "K", 0},
      {"12345", true, "", 12345},
      {"AK1+50", true, "AK", 1050},
      {" dk3+100.25 ", true, "dk", 3100.25},
      {"DK123456.789", true, "DK", 123456.789},
      {"DK", false, "", 0},
      {"abc", false, "", 0},
      {"DK1+2+3", false, "", 0},
      {"", false, "", 0},
      {"DK12+", false, "", 0},
  };
  for (const Case& c : cases) {
    const auto p = parsePrintedChainage(c.text);
    SCOPED_TRACE(c.text);
    ASSERT_EQ(p.has_value(), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(p->chain, c.chain);
    EXPECT_NEAR(p->value, c.value, 1e-9);
  }
  EXPECT_EQ(printedChainageText("DK", 123456.789), "DK123456.7890");
}

TEST(ChainageBreaks, PrepareCompletesTheTable) {
  const TchnRows rows = breaks();
  const double length[] = {1500, 600, 900, 0};
  const double dk[] = {0, 100, -100, 0};
  const double kin[] = {1000, 2500, 3100, 4000};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(*rows[i].length, length[i]);
    EXPECT_EQ(*rows[i].dk, dk[i]);
    EXPECT_EQ(*rows[i].kin, kin[i]);
  }
  EXPECT_EQ(*rows[0].K1, 0);     // taken from K2
  EXPECT_EQ(*rows[3].K2, 3000);  // taken from K1
  // An empty table takes the start and end of the line.
  TelmRows elm(2);
  elm[0].Chainage = 500;
  elm[0].S = 250;
  elm[1].Chainage = 750;
  elm[1].S = 0;
  TchnRows empty;
  const auto range = prepairCHNDef(empty, elm, "DK");
  ASSERT_TRUE(range);
  ASSERT_EQ(empty.size(), 2u);
  EXPECT_EQ(range->first, 500);
  EXPECT_EQ(range->last, 750);
  EXPECT_EQ(empty[0].K2C, "DK");
  // Inner rows need both values.
  TchnRows bad = {brk(1, 0.0, "DK", 0.0), brk(2, {}, "DK", 100.0), brk(3, 500.0, "DK", {})};
  std::string err;
  EXPECT_FALSE(prepairCHNDef(bad, {}, "DK", &err));
  EXPECT_NE(err.find("第2号"), std::string::npos);
}

TEST(ChainageBreaks, PrintedToContinuous) {
  const TchnRows rows = breaks();
  struct Case {
    const char* text;
    bool ignorCap;
    std::optional<double> expected;
  };
  const Case cases[] =
      {
          {"DK0+500", false, 1500.0},
          {"AK1+450", false, 2550.0},  // the long chain by its own name
          {"AK1+450", true, 2450.0},   // any chain: the first that holds the value
          {"DK1+450", false, 2450.0},
          {"dk2+500", false, 3500.0},        // chain names without regard to case
          {"DK2+050", false, std::nullopt},  // skipped by the short chain
          {"DK2+050", true, std::nullopt},
          {"XK2+500", false, std::nullopt},
          {"XK2+500", true, 3500.0},
          {"DK5+000", true, std::nullopt},
          {"DK1+500", false, 2500.0},  // the end of a chain belongs to it
          {"nonsense", true, std::nullopt},
      };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto v = chainageIner(rows, c.text, c.ignorCap);
    ASSERT_EQ(v.has_value(), c.expected.has_value());
    if (v) {
      EXPECT_NEAR(*v, *c.expected, 1e-9);
    }
  }
}

TEST(ChainageBreaks, ContinuousToPrinted) {
  const TchnRows rows = breaks();
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {{1000, "DK0.0000"},    {1500, "DK500.0000"},  {2500, "DK1500.0000"},
                        {2550, "AK1450.0000"}, {3100, "AK2000.0000"}, {3150, "DK2150.0000"},
                        {4000, "DK3000.0000"}, {4100, "DK3100.0000"}};
  for (const Case& c : cases) {
    const auto t = chainageOuter(rows, c.value);
    ASSERT_TRUE(t) << c.value;
    EXPECT_EQ(*t, c.text);
  }
  EXPECT_FALSE(chainageOuter(rows, 999));
}

// Printed and continuous chainage convert into each other across the long and the short chain.
TEST(ChainageBreaks, RoundTrips) {
  const TchnRows rows = breaks();
  for (double c = 1000; c <= 4000; c += 7.31) {
    const auto printed = chainageOuter(rows, c);
    ASSERT_TRUE(printed) << c;
    const auto back = chainageIner(rows, *printed, false);
    ASSERT_TRUE(back) << *printed;
    EXPECT_NEAR(*back, c, 0.5e-4) << *printed;
  }
  // (A break point itself has two names, DK1+500 and AK1+400; the printed form is the first.)
  for (const char* text :
       {"DK0+000", "DK0+999.5", "AK1+400.5", "AK1+999.9", "DK2+100.5", "DK3+000"}) {
    const auto c = chainageIner(rows, text, false);
    ASSERT_TRUE(c) << text;
    const auto printed = chainageOuter(rows, *c);
    ASSERT_TRUE(printed);
    EXPECT_NEAR(parsePrintedChainage(*printed)->value, parsePrintedChainage(text)->value, 1e-9);
    EXPECT_EQ(parsePrintedChainage(*printed)->chain, parsePrintedChainage(text)->chain);
  }
}

// Without any break, printed and continuous chainage are the same number.
TEST(ChainageBreaks, NoBreaksMeansOneChainage) {
  EXPECT_EQ(*chainageIner({}, "DK12+345.6", false), 12345.6);
  EXPECT_EQ(*chainageIner({}, "12345.6", true), 12345.6);
  EXPECT_EQ(*chainageOuter({}, 12345.6), "12345.6000");
  EXPECT_FALSE(chainageIner({}, "DK", false));
}

TEST(RoadOptions, ValuesAndDefaults) {
  TroadOptions o;
  const auto absent = roadOptionsFromValues(
      [](const std::string& n) -> std::optional<std::string> {
        if (n == "ignoreDKPrix") return "1";
        if (n == "slopeType") return "7";  // unreadable: the default stays
        return std::nullopt;
      },
      o);
  EXPECT_TRUE(o.ignoreDKPrix);
  EXPECT_EQ(o.slopeType, 0);
  EXPECT_EQ(o.defaultDK, "DK");
  ASSERT_FALSE(absent.empty());
  EXPECT_EQ(absent[0], "defaultDK");
  for (const char* given : {"ignoreDKPrix", "slopeType"})
    EXPECT_EQ(std::count(absent.begin(), absent.end(), given), 0) << given;
  const auto values = roadOptionsToValues(o);
  ASSERT_GE(values.size(), 3u);
  EXPECT_EQ(values[1], (std::pair<std::string, std::string>{"ignoreDKPrix", "1"}));
}

// What the window stores reads back as it was, for every value away from its default and for
// the defaults; a full store has nothing absent.
TEST(RoadOptions, StoredValuesReadBack) {
  TroadOptions changed;
  changed.defaultDK = "AK 2";
  changed.ignoreDKPrix = true;
  changed.slopeType = 2;
  changed.draw.centerLineColor = 255;
  changed.draw.kmPnt = false;
  changed.draw.kmFont = {20.5, 32768, "黑体"};
  changed.draw.dtlpFont.size = 3;
  changed.cad.ctrlDiameter = 12.5;
  changed.cad.chainageTextHeight = 2;
  changed.cad.chainageRight = false;
  changed.cad.tangent = false;
  for (const TroadOptions& o : {changed, TroadOptions{}}) {
    std::map<std::string, std::string> store;
    for (const auto& [name, text] : roadOptionsToValues(o)) store[name] = text;
    TroadOptions back = o == changed ? TroadOptions{} : changed;
    const auto absent = roadOptionsFromValues(
        [&](const std::string& n) -> std::optional<std::string> {
          const auto it = store.find(n);
          if (it == store.end()) return std::nullopt;
          return it->second;
        },
        back);
    EXPECT_TRUE(absent.empty());
    EXPECT_EQ(back, o) << o.defaultDK;
  }
}

// Stored drawing values that cannot be used keep their defaults: sizes must be positive and
// at most 1000, colours whole numbers in 0…0xFFFFFF, font names without ",".
TEST(RoadOptions, UnusableDrawingValuesKeepTheirDefaults) {
  struct Case {
    const char* name;
    const char* text;
  } cases[] = {{"kmFontSize", "0"},         {"kmFontSize", "-3"},
               {"kmFontSize", "1e9"},       {"kmFontSize", "nan"},
               {"cadCrossDiameter", "abc"}, {"cadCrossDiameter", "inf"},
               {"centerLineColor", "-1"},   {"centerLineColor", "16777216"},
               {"centerLineColor", "1.5"},  {"kmFontColor", "red"},
               {"kmFontName", "宋体,x"},    {"kmFontName", " "},
               {"drawKmPnt", "maybe"}};
  for (const Case& c : cases) {
    TroadOptions o;
    roadOptionsFromValues(
        [&](const std::string& n) -> std::optional<std::string> {
          if (n == c.name) return std::string(c.text);
          return std::nullopt;
        },
        o);
    EXPECT_EQ(o, TroadOptions{}) << c.name << "=" << c.text;
  }
  // The same names with usable values are taken.
  TroadOptions o;
  const std::map<std::string, std::string> good{{"kmFontSize", "999.5"},
                                                {"centerLineColor", "16777215"},
                                                {"kmFontName", " 黑体 "},
                                                {"cadCrossDiameter", "0.5"},
                                                {"drawKmPnt", "0"}};
  roadOptionsFromValues(
      [&](const std::string& n) -> std::optional<std::string> {
        const auto it = good.find(n);
        if (it == good.end()) return std::nullopt;
        return it->second;
      },
      o);
  EXPECT_EQ(o.draw.kmFont.size, 999.5);
  EXPECT_EQ(o.draw.centerLineColor, 0xFFFFFF);
  EXPECT_EQ(o.draw.kmFont.name, "黑体");
  EXPECT_EQ(o.cad.crossDiameter, 0.5);
  EXPECT_FALSE(o.draw.kmPnt);
}

TEST(RoadOptions, HintsAndDefaultChainName) {
  EXPECT_EQ(gridHint(TroadGrid::elements, "X", 0, 5), "X:输入起点坐标");
  EXPECT_EQ(gridHint(TroadGrid::elements, "Y", 2, 5), "Y:不用输入，程序自动计算");
  EXPECT_EQ(gridHint(TroadGrid::roadJD, "曲线半径", 0, 4), "首行输入起点的里程");
  EXPECT_EQ(gridHint(TroadGrid::roadJD, "曲线半径", 3, 4), "终点不用输入");
  EXPECT_EQ(gridHint(TroadGrid::roadJD, "缓曲", 3, 4), "起终点不用输入");
  EXPECT_EQ(gridHint(TroadGrid::hwjd, "T1", 1, 4), "不用输入，程序自动计算");
  EXPECT_EQ(gridHint(TroadGrid::breaks, "连续里程", 0, 3),
            "输入起点的连续里程,与起点的断后里程可以不同");
  EXPECT_EQ(gridHint(TroadGrid::breaks, "序", 1, 3), "序：用数字大小来调整各行记录的先后顺序");
  EXPECT_EQ(withDefaultChain("12345", "DK", TnoChainMode::appendDefault), "DK12345");
  EXPECT_EQ(withDefaultChain("AK12345", "DK", TnoChainMode::appendDefault), "AK12345");
  EXPECT_EQ(withDefaultChain("12345", "DK", TnoChainMode::afterBreak), "12345");
}
