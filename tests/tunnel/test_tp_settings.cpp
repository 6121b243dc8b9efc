// The tunnel window's settings as registry values: the round trip and how stored texts read.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tunnel/tp_settings.h"

namespace kvt {
namespace {

using Tstore = std::map<std::string, std::string>;

Tstore stored(const TtpSettings& s) {
  Tstore m;
  for (const auto& [name, text] : s.registryValues()) m[name] = text;
  return m;
}

TtpSettings readFrom(const Tstore& m, TtpSettings s = {}) {
  s.readRegistry([&](const std::string& name) -> std::optional<std::string> {
    const auto it = m.find(name);
    if (it == m.end()) return std::nullopt;
    return it->second;
  });
  return s;
}

// Every value away from its default.
TtpSettings changed() {
  TtpSettings s;
  s.seperate = "5";
  s.designLinetype = 1;
  s.designLinetypeCAD = 7;  // a name of a loaded line-type file
  s.surveyLinetype = 4;
  s.surveyLinetypeCAD = 0;
  s.designLineColor = 3;
  s.surveyLineColor = 0;
  s.drawMargin = true;
  s.drawLegen = true;
  s.justRefresh = true;
  s.autoHidepathfile = true;
  s.cadOutputType = 1;
  s.groupType = false;
  s.eachOnes = "4";
  s.rowSpace = "-25.5";
  s.columnSpace = "30";
  s.drawBorderline = false;
  s.borderWidth = "42";
  s.borderHeight = "29.7";
  s.borderLeftBand = "2";
  s.borderTopBand = "";
  s.outputTitle = "K3+100 断面, \"上行\"";
  s.titleFontsize = "0.5";
  s.cqFontsize = "0.25";
  s.chainageFontsize = "abc";  // kept as typed
  s.markCqArea = false;
  s.cqAreaFontsize = "0.3";
  s.SurveyGroup = "第一测量队";
  s.Surveyors = "张三,李四";
  s.SurveyDate = "2026-12-13";
  s.cqSurveyGroupFontsize = "0.1";
  s.cqSurveyorFontsize = "0.15";
  s.cqSurveyDateFontsize = "0.12";
  s.imgSize = "160";
  s.firstLastPointToNearestLine = false;
  s.despath = "/数据/隧道 1";
  s.autoClockWise = false;
  return s;
}

TEST(TpSettings, EveryValueSurvivesTheRegistry) {
  const TtpSettings s = changed();
  ASSERT_NE(s, TtpSettings{});
  const Tstore m = stored(s);
  EXPECT_EQ(m.size(), 37u);  // one value per setting, no two under one name
  EXPECT_EQ(readFrom(m), s);
  EXPECT_EQ(readFrom(stored(TtpSettings{}), s), TtpSettings{});
  // The stored forms older versions wrote and read.
  EXPECT_EQ(m.at("drawMargin"), "true");
  EXPECT_EQ(m.at("groupType"), "false");
  EXPECT_EQ(m.at("surveyLineColor"), "0");
  EXPECT_EQ(m.at("designLinetypeCAD"), "7");
}

TEST(TpSettings, MissingValuesKeepTheirs) {
  const TtpSettings s = changed();
  EXPECT_EQ(readFrom({}, s), s);
  const TtpSettings one = readFrom({{"imgSize", "80"}}, s);
  EXPECT_EQ(one.imgSize, "80");
  TtpSettings expected = s;
  expected.imgSize = "80";
  EXPECT_EQ(one, expected);
}

TEST(TpSettings, StoredTextsReadAsTheBoxesTookThem) {
  struct Tcase {
    const char* text;
    bool flag;     // a check box
    int position;  // a list, from 2 (-1: keeps 2)
  };
  const Tcase cases[] = {
      {"true", true, -1}, {"TRUE", true, -1}, {"false", false, -1}, {"False", false, -1},
      {"0", false, 0},    {"", false, 0},     {"1", true, 1},       {"yes", true, -1},
      {" 3 ", true, 3},   {"4.0", true, 4},   {"2.5", true, -1},    {"-1", true, -1},
      {"99", true, 99},  // beyond the list: the window keeps its own choice
  };
  for (const Tcase& c : cases) {
    TtpSettings from;
    from.surveyLinetype = 2;
    from.drawLegen = !c.flag;
    const TtpSettings s = readFrom({{"drawLegen", c.text}, {"surveyLinetype", c.text}}, from);
    EXPECT_EQ(s.drawLegen, c.flag) << '"' << c.text << '"';
    EXPECT_EQ(s.surveyLinetype, c.position < 0 ? 2 : c.position) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace kvt
