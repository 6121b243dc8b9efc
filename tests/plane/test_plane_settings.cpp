// The plane window's settings: the registry values, their round trip, a first start and
// "LoadLastOptions" off, and values that do not read.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "foundations/numtext.h"
#include "plane/plane_adjust.h"
#include "plane/plane_settings.h"

namespace kvt {
namespace {

using Store = std::map<std::string, std::string>;

// Every value away from its default.
TplaneSettings changed() {
  TplaneSettings s;
  s.openWithExample = true;
  s.coordLimit = "0.5";
  s.coordRounds = 7;
  s.helmert = true;
  s.helmertLimit = "0.5";
  s.helmertRounds = 9;
  s.zeroDirectionConditions = true;
  s.inputApprox = true;
  s.distErrorMethod = 1;
  s.mergeBackForth = false;
  s.prior = true;
  s.grade = "二等(1.0\")";
  s.distRelative = "250000";
  s.closureRelative = "100000";
  s.coordSystemOutput = true;
  s.coordSystemName = "城市坐标系, 2000";
  s.ellipsoid = "自定义椭球";
  s.semiMajor = "6378140";
  s.flattening = "298.257";
  s.centralMeridian = "114.3";
  s.yConstant = "0";
  s.projectionHeight = "35.5";
  s.organisationOutput = true;
  s.surveyUnit = "测绘院";
  s.surveyTime = "2024-05";
  s.surveyPeople = "张三 李四";
  s.earthRadius = "6378000";
  s.forwardIsMean = true;
  s.showTrace = true;
  for (std::size_t i = 0; i < s.reportParts.size(); i += 2) s.reportParts[i] = false;
  s.autoInput = true;
  s.cadNames = false;
  s.cadNameHeight = "5";
  s.cadLines = false;
  s.cadRecompute = false;
  s.cadDirections = false;
  s.cadValueHeight = "3";
  s.cadDistances = false;
  s.cadA = "12";
  s.cadB = "4";
  s.screenNameSize = "12";
  s.screenNameColour = "255";
  s.screenPointSize = "6";
  s.screenPointColour = "0";
  s.screenLineColour = "16711680";
  s.searchLoops = false;
  s.searchTraverses = false;
  s.maxClosure = false;
  s.minClosure = true;
  s.distribute = true;
  s.cp3KnownPrefix = "CP";
  s.cp3PointLimit = "3";
  s.cp3RelativeLimit = "1.5";
  s.cp3ControlDirection = "5";
  s.cp3ControlDistance = "6";
  s.cp3Direction = "2.5";
  s.cp3Distance = "1.5";
  s.cp3FreeDirection = "3.5";
  s.cp3FreeDistance = "2.5";
  for (auto& k : s.kept) k.second += "9";
  // The last one: the others are read only with it on.
  s.loadLastOptions = true;
  return s;
}

struct Registry {
  Store values;
  int writes = 0;
  bool read(TplaneSettings& s) {
    return s.readRegistry(
        [this](const std::string& n) -> std::optional<std::string> {
          const auto it = values.find(n);
          if (it == values.end()) return std::nullopt;
          return it->second;
        },
        [this](const std::string& n, const std::string& v) {
          values[n] = v;
          ++writes;
        });
  }
  void write(const TplaneSettings& s) {
    s.writeRegistry([this](const std::string& n, const std::string& v) { values[n] = v; });
  }
};

TEST(PlaneSettings, RoundTripOfEveryValue) {
  const TplaneSettings want = changed();
  ASSERT_FALSE(want == TplaneSettings{});
  Registry r;
  r.write(want);
  // Every value has a name of its own.
  EXPECT_EQ(r.values.size(), want.registryValues().size());
  TplaneSettings got;
  EXPECT_TRUE(r.read(got));
  EXPECT_EQ(r.writes, 0);  // nothing missing: nothing written back
  EXPECT_TRUE(got == want);
  EXPECT_EQ(r.values.at("postOrPastError"), "1");
  EXPECT_EQ(r.values.at("methodOfErrorForDist"), "1");
  EXPECT_EQ(r.values.at("outputRawData"), "0");
  EXPECT_EQ(r.values.at("outputsimpleCoord"), "1");
  // The Helmert and closure values keep the names they always had.
  EXPECT_EQ(r.values.at("toleranceOfMatchForDistAndAngle"), "0.5");
  EXPECT_EQ(r.values.at("timesOfMatching"), "9");
  EXPECT_EQ(r.values.at("maxClosure"), "0");
  EXPECT_EQ(r.values.at("minClosure"), "1");
  EXPECT_EQ(r.values.at("preDistrAngle"), "1");
}

// The limits of "检查" from the group's texts: numbers as typed, the prefix trimmed, a text
// that is no number (or a limit not above 0) keeps its default and is named.
TEST(PlaneSettings, Cp3LimitsFromTheGroup) {
  TplaneSettings s = changed();
  s.cp3KnownPrefix = " CPII ";
  std::vector<std::string> bad;
  cp3CheckSettings c = s.cp3Check(&bad);
  EXPECT_TRUE(bad.empty());
  EXPECT_EQ(c.knownPrefix, "CPII");
  EXPECT_DOUBLE_EQ(c.pointLimit, 3.0);
  EXPECT_DOUBLE_EQ(c.relativeLimit, 1.5);
  EXPECT_DOUBLE_EQ(c.controlDirection, 5.0);
  EXPECT_DOUBLE_EQ(c.controlDistance, 6.0);
  EXPECT_DOUBLE_EQ(c.cp3Direction, 2.5);
  EXPECT_DOUBLE_EQ(c.cp3Distance, 1.5);
  EXPECT_DOUBLE_EQ(c.freeDirection, 3.5);
  EXPECT_DOUBLE_EQ(c.freeDistance, 2.5);

  s.cp3PointLimit = "2mm";
  s.cp3FreeDistance = "-1";
  s.cp3Distance = "0";  // a zero limit would flag every line
  bad.clear();
  c = s.cp3Check(&bad);
  const cp3CheckSettings d;
  EXPECT_DOUBLE_EQ(c.pointLimit, d.pointLimit);
  EXPECT_DOUBLE_EQ(c.freeDistance, d.freeDistance);
  EXPECT_DOUBLE_EQ(c.cp3Direction, 2.5);
  EXPECT_DOUBLE_EQ(c.cp3Distance, d.cp3Distance);
  EXPECT_EQ(bad, (std::vector<std::string>{"点位精度(mm)", "与CPIII联测边 距离(mm)",
                                           "最小约束平差 距离(mm)"}));
  // The defaults of the window are the defaults of the check.
  c = TplaneSettings{}.cp3Check();
  EXPECT_EQ(c.knownPrefix, d.knownPrefix);
  EXPECT_DOUBLE_EQ(c.controlDirection, d.controlDirection);
  EXPECT_DOUBLE_EQ(c.freeDirection, d.freeDirection);
  EXPECT_DOUBLE_EQ(c.relativeLimit, d.relativeLimit);
}

// A first start stores every default; a store missing one value gets it written too, the
// values it had are read first.
TEST(PlaneSettings, MissingValuesAreWrittenWithTheCurrentOnes) {
  Registry empty;
  TplaneSettings s;
  EXPECT_FALSE(empty.read(s));
  EXPECT_TRUE(s == TplaneSettings{});
  EXPECT_EQ(empty.values.size(), s.registryValues().size());
  EXPECT_EQ(empty.values.at("LoadLastOptions"), "1");
  EXPECT_EQ(empty.values.at("prePrecision"), "四等(2.5\")");
  EXPECT_EQ(empty.values.at("maxClosure"), "1");

  Registry partial;
  partial.write(changed());
  partial.values.erase("srchLoop");
  partial.values.erase("timesOfMatching");
  TplaneSettings t;
  EXPECT_FALSE(partial.read(t));
  TplaneSettings want = changed();
  want.searchLoops = true;
  want.helmertRounds = 20;
  EXPECT_TRUE(t == want);
  EXPECT_EQ(partial.values.at("srchLoop"), "1");
  EXPECT_EQ(partial.values.at("timesOfMatching"), "20");
  EXPECT_EQ(partial.values.at("coordSysname"), "城市坐标系, 2000");
}

// "LoadLastOptions" 0: only it and "OpenWithExample" are read; the values kept without a
// control are read all the same.
TEST(PlaneSettings, WithoutLastOptionsTheDefaultsStay) {
  TplaneSettings stored = changed();
  stored.loadLastOptions = false;
  Registry r;
  r.write(stored);
  TplaneSettings s;
  EXPECT_TRUE(r.read(s));
  TplaneSettings want;
  want.loadLastOptions = false;
  want.openWithExample = true;
  want.kept = stored.kept;
  EXPECT_TRUE(s == want);
}

// One stored text at a time over a complete store of defaults.
TEST(PlaneSettings, ReadingOfSingleValues) {
  struct Case {
    const char* name;
    const char* text;
    std::function<bool(const TplaneSettings&)> check;
  };
  const TplaneSettings d;
  const Case cases[] = {
      {"matching", " TRUE ", [](const TplaneSettings& s) { return s.helmert; }},
      {"matching", "yes", [](const TplaneSettings& s) { return !s.helmert; }},
      {"preAdjustDistOfBackForth", "0", [](const TplaneSettings& s) { return !s.mergeBackForth; }},
      // The precision choice is its item number: "true" is no number and means the first.
      {"postOrPastError", "true", [](const TplaneSettings& s) { return !s.prior; }},
      {"postOrPastError", " 1", [](const TplaneSettings& s) { return s.prior; }},
      {"methodOfErrorForDist", "2", [](const TplaneSettings& s) { return s.distErrorMethod == 0; }},
      {"timesOfCoordIteration", "+35", [](const TplaneSettings& s) { return s.coordRounds == 35; }},
      {"timesOfCoordIteration", "5000",
       [](const TplaneSettings& s) { return s.coordRounds == 1000; }},
      {"timesOfCoordIteration", "0", [](const TplaneSettings& s) { return s.coordRounds == 1; }},
      {"timesOfCoordIteration", "2.5",
       [d](const TplaneSettings& s) { return s.coordRounds == d.coordRounds; }},
      {"timesOfCoordIteration", "",
       [d](const TplaneSettings& s) { return s.coordRounds == d.coordRounds; }},
      {"prePrecision", "三等(1.8\")",
       [](const TplaneSettings& s) { return s.grade == "三等(1.8\")"; }},
      {"prePrecision", "三等", [d](const TplaneSettings& s) { return s.grade == d.grade; }},
      {"ellipseName", "西安1980椭球",
       [](const TplaneSettings& s) { return s.ellipsoid == "西安1980椭球"; }},
      {"ellipseName", "克拉索夫斯基",
       [d](const TplaneSettings& s) { return s.ellipsoid == d.ellipsoid; }},
      // Boxes keep what was typed, spaces included.
      {"coordSysname", " 独立 ",
       [](const TplaneSettings& s) { return s.coordSystemName == " 独立 "; }},
      // A ranged number outside its range keeps the current value; inside, the text as stored.
      {"toleranceOfMatchForDistAndAngle", "-1",
       [d](const TplaneSettings& s) { return s.helmertLimit == d.helmertLimit; }},
      {"toleranceOfMatchForDistAndAngle", "0.3",
       [](const TplaneSettings& s) { return s.helmertLimit == "0.3"; }},
      {"DistPrecision", "0",
       [d](const TplaneSettings& s) { return s.closureRelative == d.closureRelative; }},
      {"cp3Distance", "-2",
       [d](const TplaneSettings& s) { return s.cp3Distance == d.cp3Distance; }},
      {"scnpntNameSize", "0",
       [d](const TplaneSettings& s) { return s.screenNameSize == d.screenNameSize; }},
  };
  for (const Case& c : cases) {
    Registry r;
    r.write(d);
    r.values[c.name] = c.text;
    TplaneSettings s;
    EXPECT_TRUE(r.read(s)) << c.name;
    EXPECT_TRUE(c.check(s)) << c.name << " = \"" << c.text << "\"";
  }
}

// The ranges of the number boxes at their ends, and the message that names the box, the text
// and the range.
TEST(PlaneSettings, RangedNumbersAtTheirEnds) {
  struct Case {
    planeNumberBox box;
    const char* text;
    bool accepted;
  };
  const Case cases[] = {
      {planeNumberBox::helmertLimit, "0", false},
      {planeNumberBox::helmertLimit, "1e-9", true},
      {planeNumberBox::helmertLimit, "100", true},
      {planeNumberBox::helmertLimit, "100.001", false},
      {planeNumberBox::helmertLimit, " 0.1 ", true},
      {planeNumberBox::helmertLimit, "", false},
      {planeNumberBox::helmertLimit, "inf", false},
      {planeNumberBox::closureRelative, "1", true},
      {planeNumberBox::closureRelative, "0.5", false},
      {planeNumberBox::distRelative, "-100000", false},
      {planeNumberBox::cp3PointLimit, "0", false},
      {planeNumberBox::cp3FreeDirection, "0.1", true},
      {planeNumberBox::screenNameSize, "200", true},
      {planeNumberBox::screenNameSize, "201", false},
  };
  for (const Case& c : cases) {
    const auto why = planeNumberRefusal(c.box, c.text);
    EXPECT_EQ(!why.has_value(), c.accepted) << planeNumberRangeOf(c.box).caption << " \"" << c.text;
    if (c.accepted)
      EXPECT_DOUBLE_EQ(planeNumberOr(c.box, c.text, -7), txtToFloat(trim(c.text)));
    else
      EXPECT_EQ(planeNumberOr(c.box, c.text, -7), -7);
  }
  EXPECT_EQ(planeNumberRefusal(planeNumberBox::helmertLimit, "-1"),
            "边角方差之差限值(%)：“-1”不能使用，应为大于0且不大于100的数。");
  EXPECT_EQ(planeNumberRefusal(planeNumberBox::closureRelative, "0"),
            "全长相对闭合差1/：“0”不能使用，应为不小于1且不大于1000000000的数。");
  // Every default is accepted, and every box keeps its text where the settings say.
  const TplaneSettings d;
  for (int b = 0; b < kPlaneNumberBoxes; ++b) {
    const auto box = static_cast<planeNumberBox>(b);
    EXPECT_FALSE(planeNumberRefusal(box, d.*planeNumberRangeOf(box).member))
        << planeNumberRangeOf(box).caption;
  }
}

}  // namespace
}  // namespace kvt
