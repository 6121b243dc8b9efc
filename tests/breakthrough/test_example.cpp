// The example network result file is the plane module's adjustment of the example network,
// written by the storage writer. KVT_WRITE_EXAMPLE=1 writes it anew.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdlib>

#include "breakthrough/tte_dm.h"
#include "foundations/text_file.h"
#include "plane/plane_adjust.h"
#include "storage/file_io.h"
#include "storage/net_result_file.h"

using namespace kvt;

namespace {

const std::string kDir = std::string(KVT_SOURCE_DIR) + "/examples/breakthrough/";

TEST(BreakthroughExample, NetworkFileIsTheAdjustedExampleNetwork) {
  TplaneAdjust run;
  run.askUser = [](planeQuestion, const std::string&) { return false; };
  std::vector<std::string> lines;
  for (const std::string& l : splitLines(readFileBytes(kDir + "tunnel_net.in2", 1 << 20)))
    if (!l.empty()) lines.push_back(l);
  ASSERT_TRUE(run.adjustNet(lines));
  std::vector<coor_2> coords;
  for (int i = 0; i < static_cast<int>(run.w.netpoint.size()); ++i) coords.push_back(run.coor(i));
  std::string bytes, error;
  ASSERT_TRUE(netResultBytes(run.w.netpoint, run.Mo * run.Mo / 1e6, run.Qxx, coords, bytes, error));
  if (std::getenv("KVT_WRITE_EXAMPLE")) writeFileAtomic(kDir + "tunnel_net.bin", bytes);

  TnetResultData fresh, stored;
  TinputError e;
  ASSERT_TRUE(parseNetResult(bytes, "fresh", fresh, e));
  ASSERT_TRUE(readNetResultFile(kDir + "tunnel_net.bin", stored, e)) << e.text;
  ASSERT_EQ(stored.names, fresh.names);
  for (std::size_t i = 0; i < fresh.coords.size(); ++i) {
    EXPECT_NEAR(stored.coords[i].x, fresh.coords[i].x, 1e-7);
    EXPECT_NEAR(stored.coords[i].y, fresh.coords[i].y, 1e-7);
  }
  for (std::size_t i = 0; i < fresh.Q.rows(); ++i)
    for (std::size_t j = 0; j < fresh.Q.cols(); ++j)
      EXPECT_NEAR(stored.Q[i][j], fresh.Q[i][j], 1e-13);
  // The covariance in m² holds the point errors the plane module reports in mm.
  for (const auto& row : run.pointTable()) {
    const auto it = std::find(stored.names.begin(), stored.names.end(), row.name);
    ASSERT_NE(it, stored.names.end());
    const std::size_t k = static_cast<std::size_t>(it - stored.names.begin());
    EXPECT_NEAR(1000 * std::sqrt(stored.Q[2 * k][2 * k]), row.Mx, 0.006) << row.name;
    EXPECT_NEAR(1000 * std::sqrt(stored.Q[2 * k + 1][2 * k + 1]), row.My, 0.006) << row.name;
  }
}

}  // namespace
