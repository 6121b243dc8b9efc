// The GNSS window's settings: the nine-line piece of the project, the registry values and the
// projection state they carry.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "../scratch_dir.h"
#include "foundations/angles.h"
#include "gnss/gps_checks.h"
#include "gnss/gps_dm.h"
#include "gnss/gps_settings.h"

namespace kvt {
namespace {

// Every value away from its default.
TGPSsettings changed() {
  TGPSsettings s;
  s.netmethod = 1;
  s.toGausCoordinate = false;
  s.figureScaleResolutionParam = true;
  s.useHMode = true;
  s.ellipselongRadius = 0;
  s.lastCenterLongitude = 114.2;
  s.lastGridHeight0 = 35.125;
  s.lastGridY0 = 500000;
  s.steadyAdjust = true;
  s.blunderTime = 2.5;
  s.convergentValue = 0.05;
  s.blunderMethod = 3;
  s.blunderCheck = true;
  s.maxBlunder = 2.5;
  s.fixedError = 3;
  s.scaleError = 0.5;
  s.vectorSavePath = "/data/基线,2024%/out";
  s.vectorReportPath = "D:\\jobs\\net list";
  s.researchRptLines = false;
  s.chkVctorBranch = true;
  s.chksynchro = false;
  s.chkasynchro = false;
  s.LoopCount = 6;
  s.synchroLoopErrtime = 4;
  s.asynchroLoopErrtime = 3;
  s.reseaerchLoops = false;
  s.centerlongtitude = "117.3";
  s.projectHeight = "50";
  s.relaticeErrCompMethod = 1;
  s.GPSHeithMethod = 2;
  return s;
}

TEST(GpsSettings, DefaultPieceAndRoundTrip) {
  const std::vector<std::string> want = {"0,1,0,0,1,0,0.000,0.000",
                                         "0,1.9,0.1,0",
                                         "0,3,5,1",
                                         "单击这里选择路径,",
                                         "1,0",
                                         "1,1,3,5,2,1",
                                         ",",
                                         "0",
                                         "0"};
  EXPECT_EQ(TGPSsettings().writeSettingsPiece(), want);

  // A piece read into default settings gives back every value; a path with "," and "%"
  // stays one field.
  const TGPSsettings s = changed();
  TGPSsettings back;
  TinputErrors errors;
  back.readSettingsPiece(s.writeSettingsPiece(), errors);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(back, s);
  EXPECT_EQ(s.writeSettingsPiece()[3], "/data/基线%2C2024%25/out,D:\\jobs\\net list");
}

// Both loop kinds and the re-search ticked, 4 sides, K 5 and 2: line 6 reads 1,1,4,5,2,1, and
// the project saved and opened again sets those values (and the checks' settings) again.
TEST(GpsSettings, LoopLineThroughProject) {
  TGPSsettings s;
  s.chksynchro = s.chkasynchro = s.reseaerchLoops = true;
  s.LoopCount = 4;
  s.synchroLoopErrtime = 5;
  s.asynchroLoopErrtime = 2;
  EXPECT_EQ(s.writeSettingsPiece()[5], "1,1,4,5,2,1");

  kvt::test::ScratchDir dir;
  TGPSDM dm;
  dm.settingsText = s.writeSettingsPiece();
  const std::string path = dm.saveProject(dir.file("loops.GA"));
  TGPSDM other;
  std::string message;
  ASSERT_TRUE(other.openProject(path, message)) << message;
  TGPSsettings back;
  back.LoopCount = 3;
  back.chksynchro = back.chkasynchro = back.reseaerchLoops = false;
  TinputErrors errors;
  back.readSettingsPiece(other.settingsText, errors);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(back, s);
  TcheckSettings c;
  c.loopSides = 3;
  c.kSync = c.kAsync = 0;
  back.applyChecks(c);
  EXPECT_EQ(c.loopSides, 4);
  EXPECT_DOUBLE_EQ(c.kSync, 5);
  EXPECT_DOUBLE_EQ(c.kAsync, 2);
  EXPECT_TRUE(c.keepSync && c.keepAsync && c.searchLoops);
}

// A computed mean meridian comes back from the piece to the last bit of its d.mmss value, so
// reopening moves no point; with 5 decimals of d.mmss it moved by up to 0.05″ (about 1.3 m in
// y at 30°N). A piece of an older project with 5 decimals reads as before.
TEST(GpsSettings, MeridianKeepsFullPrecision) {
  TGPSDM dm;
  dm.centerLongitude = 114.123456789 * kPi / 180;  // a mean of the points' longitudes
  dm.gridHeight0 = 35.125;
  dm.gridY0 = 500000;
  TGPSsettings s;
  s.takeProjection(dm);
  TGPSsettings back;
  TinputErrors errors;
  back.readSettingsPiece(s.writeSettingsPiece(), errors);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(back.lastCenterLongitude, s.lastCenterLongitude);
  TGPSDM reopened;
  back.giveProjection(reopened);
  EXPECT_NEAR(reopened.centerLongitude, dm.centerLongitude, 1e-14);
  EXPECT_DOUBLE_EQ(reopened.gridHeight0, 35.125);
  EXPECT_DOUBLE_EQ(reopened.gridY0, 500000);
  // What 5 decimals would have lost: more than 0.01″.
  const double rounded = std::round(s.lastCenterLongitude * 1e5) / 1e5;
  EXPECT_GT(std::abs(dms2rad(rounded) - dm.centerLongitude) * kSecondsPerRadian, 0.01);

  TGPSsettings old;
  old.readSettingsPiece({"0,1,0,0,1,114.20000,10.000,500000.000"}, errors);
  EXPECT_TRUE(errors.empty());
  old.giveProjection(reopened);
  EXPECT_NEAR(reopened.centerLongitude, (114 + 20.0 / 60) * kPi / 180, 1e-15);
  EXPECT_DOUBLE_EQ(reopened.gridHeight0, 10);
}

// A value that does not read is named with its line and keeps its value; the others of the
// piece are read. Missing lines and fields (older projects) keep theirs without a record.
TEST(GpsSettings, BadAndShortPieces) {
  struct Case {
    std::vector<std::string> lines;
    int errorLine;  // 0: no record
    const char* name;
  };
  const Case cases[] = {
      {{"", "", "", "", "", "1,1,x,4,3,0"}, 6, "LoopCount"},
      {{"", "", "", "", "", "1,1,9,4,3,0"}, 6, "LoopCount"},  // 3 to 6 sides
      {{"", "0,abc,0.2,1"}, 2, "blunderTime"},
      {{"2,1,0,0,1,114,0,0"}, 1, "netmethod"},
      {{"0,yes,0,0,1,114,0,0"}, 1, "toGausCoordinate"},
      {{"", "", "", "", "", "", "", "", "7"}, 9, "GPSHeithMethod"},
      {{"1", "1"}, 0, ""},  // short lines
      {{}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TGPSsettings s;
    TinputErrors errors;
    s.readSettingsPiece(c.lines, errors);
    if (c.errorLine == 0) {
      EXPECT_TRUE(errors.empty());
      continue;
    }
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].line, c.errorLine);
    EXPECT_NE(errors[0].text.find(c.name), std::string::npos) << errors[0].text;
    // Defaults stay where the value was bad; the line's good values were read.
    const TGPSsettings d;
    if (c.errorLine == 6) {
      EXPECT_EQ(s.LoopCount, d.LoopCount);
      EXPECT_DOUBLE_EQ(s.synchroLoopErrtime, 4);
      EXPECT_FALSE(s.reseaerchLoops);
    }
    if (c.errorLine == 2) {
      EXPECT_DOUBLE_EQ(s.blunderTime, d.blunderTime);
      EXPECT_DOUBLE_EQ(s.convergentValue, 0.2);
      EXPECT_EQ(s.blunderMethod, 1);
    }
  }
}

// The registry group as a map: a first start (nothing stored) is not an error and writes the
// defaults; a value that exists but does not read is reported and keeps its value while the
// others are read; what is written reads back.
TEST(GpsSettings, Registry) {
  std::map<std::string, std::string> store;
  auto read = [&store](const std::string& n) -> std::optional<std::string> {
    const auto it = store.find(n);
    if (it == store.end()) return std::nullopt;
    return it->second;
  };
  auto write = [&store](const std::string& n, const std::string& v) { store[n] = v; };

  TGPSsettings first;
  std::vector<std::string> bad;
  EXPECT_TRUE(first.readRegistry(read, write, &bad));
  EXPECT_TRUE(bad.empty());
  EXPECT_EQ(first, TGPSsettings());
  EXPECT_EQ(store.size(), TGPSsettings().registryValues().size());
  EXPECT_EQ(store["LoopCount"], "3");
  EXPECT_EQ(store["vectorSavePath"], kGpsVectorPathPrompt);

  store.clear();
  changed().writeRegistry(write);
  EXPECT_EQ(store["vectorSavePath"], "/data/基线,2024%/out");  // registry values are not escaped
  TGPSsettings back;
  EXPECT_TRUE(back.readRegistry(read, write, &bad));
  EXPECT_EQ(back, changed());

  store["maxBlunder"] = "abc";
  store["useHMode"] = "false";  // as a boolean setting reads as text
  store.erase("GPSHeithMethod");
  TGPSsettings partial;
  EXPECT_FALSE(partial.readRegistry(read, write, &bad));
  EXPECT_EQ(bad, std::vector<std::string>{"maxBlunder"});
  EXPECT_DOUBLE_EQ(partial.maxBlunder, TGPSsettings().maxBlunder);
  EXPECT_FALSE(partial.useHMode);
  EXPECT_EQ(partial.LoopCount, 6);
  EXPECT_EQ(store["maxBlunder"], "abc");    // a bad value is not overwritten on reading
  EXPECT_EQ(store["GPSHeithMethod"], "0");  // a missing one gets the value in use
}

}  // namespace
}  // namespace kvt
