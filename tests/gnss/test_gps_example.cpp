// The example project examples/gnss/network_results.GA: baselines, known points, check and
// adjustment results and the window's settings. It is made by this file's disabled test from
// examples/gnss/constrained_3d.txt (the baselines with covariances, without the one carrying a
// planted error), written again with
//   build/tests/gnss/test_gnss --gtest_also_run_disabled_tests
//       --gtest_filter='GpsExample.DISABLED_WriteExampleProject'
// and the other test checks that the committed file is what the code makes today.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundations/fields.h"
#include "foundations/numtext.h"
#include "foundations/text_file.h"
#include "gnss/gps_checks.h"
#include "gnss/gps_dm.h"
#include "gnss/gps_runs.h"
#include "gnss/gps_settings.h"
#include "gnss/gps_stats.h"

namespace kvt {
namespace {

const std::string kExampleDir = std::string(KVT_SOURCE_DIR) + "/examples/gnss/";
const std::string kExample = kExampleDir + "network_results.GA";

// Known points and baselines of the three-dimensional example text; the project on CGCS2000
// with the meridian 114° and the Y constant 500 km; repeat and loop checks; the constrained
// three-dimensional run carried to the Gauss grid with its side statistics; the settings
// piece.
void makeExample(TGPSDM& dm) {
  dm.newProjectParams(114.0, 0.0, 500000.0);
  dm.setParamName(dm.paramRow(kParamEllipse), "2000");
  TStrings known, baselines;
  for (const std::string& l : readTextLines(kExampleDir + "constrained_3d.txt")) {
    const TStrings f = splitStr(l, ",");
    if (f.size() == 4) known.push_back(l);
    if (f.size() > 10 && !(f[0] == "P04" && f[1] == "P05")) baselines.push_back(l);
  }
  ASSERT_EQ(dm.loadTxtKnwnCoor(known), 3);
  TinputErrors errors;
  ASSERT_EQ(dm.loadVectorFromTXT(baselines, errors), 12);
  ASSERT_TRUE(errors.empty());
  TcheckSettings checks;
  repeatCheck(dm, checks);
  loopCheck(dm, checks);
  TGPSRuns runs(dm);
  TGPSRunOptions o;
  o.toGauss = true;
  ASSERT_TRUE(runs.adjust(o));
  ASSERT_TRUE(statisticsAfterRun(dm, runs, TsideErrMode::distAzim));
  TGPSsettings s;
  s.takeProjection(dm);
  dm.settingsText = s.writeSettingsPiece();
}

double num(const Table& t, int row, const char* field) {
  return txtToFloat(valueToText(t.storedValue(row, t.fieldIndex(field))));
}

TEST(GpsExample, DISABLED_WriteExampleProject) {
  TGPSDM dm;
  makeExample(dm);
  EXPECT_EQ(dm.saveProject(kExample), kExample);
}

TEST(GpsExample, ExampleProjectHoldsBaselinesAndResults) {
  TGPSDM dm;
  std::string message;
  ASSERT_TRUE(dm.openProject(kExample, message)) << message;
  EXPECT_EQ(dm.ADO_vct.storedRowCount(), 12);
  int fixed = 0;
  for (int r = 0; r < dm.ADO_knwnpnt.storedRowCount(); ++r)
    fixed += valueToText(dm.ADO_knwnpnt.storedValue(r, 0)) == kFixed3D &&
             !valueToText(dm.ADO_knwnpnt.storedValue(r, 1)).empty();
  EXPECT_EQ(fixed, 3);
  EXPECT_EQ(dm.ADO_XYZ.storedRowCount(), 8);
  EXPECT_EQ(dm.ADO_BLH.storedRowCount(), 8);
  EXPECT_EQ(dm.ado_gxy.storedRowCount(), 8);
  EXPECT_GT(dm.ADO_gDA.storedRowCount(), 0);
  EXPECT_GT(dm.ADO_closure.storedRowCount(), 0);

  TGPSsettings s;
  TinputErrors errors;
  s.readSettingsPiece(dm.settingsText, errors);
  EXPECT_TRUE(errors.empty());
  EXPECT_DOUBLE_EQ(s.lastCenterLongitude, 114.0);
  EXPECT_DOUBLE_EQ(s.lastGridY0, 500000.0);

  // What the code makes today is what the file holds.
  TGPSDM now;
  makeExample(now);
  ASSERT_EQ(now.ado_gxy.storedRowCount(), dm.ado_gxy.storedRowCount());
  for (int r = 0; r < dm.ado_gxy.storedRowCount(); ++r) {
    SCOPED_TRACE(valueToText(dm.ado_gxy.storedValue(r, 1)));
    EXPECT_EQ(valueToText(now.ado_gxy.storedValue(r, 1)),
              valueToText(dm.ado_gxy.storedValue(r, 1)));
    EXPECT_NEAR(num(now.ado_gxy, r, "x"), num(dm.ado_gxy, r, "x"), 1e-4);
    EXPECT_NEAR(num(now.ado_gxy, r, "y"), num(dm.ado_gxy, r, "y"), 1e-4);
    // Points of a grid about 30.5°N on the meridian 114°: x near 3 377 km, y within 60 km.
    EXPECT_NEAR(num(dm.ado_gxy, r, "x"), 3377000, 20000);
    EXPECT_NEAR(num(dm.ado_gxy, r, "y"), 500000, 60000);
  }
  EXPECT_EQ(now.settingsText, dm.settingsText);
}

}  // namespace
}  // namespace kvt
