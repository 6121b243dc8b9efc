// Standard errors of the points of a baseline-text run, and the baseline records the import
// hands to the data module.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gnss/gps_net.h"
#include "gnss/gps_point_errors.h"
#include "gnss/gps_vector.h"
#include "gps_test_nets.h"

namespace kvt {
namespace {

using namespace gps_test;

// A tree has no redundancy: σ̂0 is the prior one and each point's variances are the sums of
// the baseline variances on its way from the known point.
TEST(GpsPointErrors, TreeNetworkPropagatesTheBaselineVariances) {
  const vec3 A = {-2267890.1234, 5009876.5432, 3221234.9876};
  // Only the diagonals of c1 and c2 are checked below: with no redundancy, C.x is √(0.36 + 0.25) ≈
  // 0.781, the root of the summed variances along A→B→C.
  const mat3 c1 = {vec3{0.36, 0.02, -0.01}, vec3{0.02, 0.49, 0.03}, vec3{-0.01, 0.03, 0.81}};
  const mat3 c2 = {vec3{0.25, -0.04, 0.0}, vec3{-0.04, 0.16, 0.01}, vec3{0.0, 0.01, 0.64}};
  auto lines = header3d("5,1", "0,0");
  lines.push_back(known3d("A", A));
  lines.push_back(line3d("A", "B", {1203.4567, -2301.2345, 512.3456}, c1));
  lines.push_back(line3d("B", "C", {-801.1111, 1499.9999, -300.5}, c2));
  TGPSNetAdjust n(lines);
  n.adjust();
  ASSERT_EQ(n.adjustStatus, 1);
  ASSERT_EQ(n.freedoms, 0);
  // The result is indexed like the network's points, so entries are looked up through pntIndex
  // rather than by the order of the lines.
  const std::vector<coor_3> m = gpsPointErrors(n);
  ASSERT_EQ(m.size(), 3u);
  const coor_3 B = m[static_cast<std::size_t>(n.pntIndex("B"))];
  const coor_3 C = m[static_cast<std::size_t>(n.pntIndex("C"))];
  const coor_3 known = m[static_cast<std::size_t>(n.pntIndex("A"))];
  EXPECT_NEAR(B.x, std::sqrt(c1[0][0]), 1e-9);
  EXPECT_NEAR(B.y, std::sqrt(c1[1][1]), 1e-9);
  EXPECT_NEAR(B.z, std::sqrt(c1[2][2]), 1e-9);
  EXPECT_NEAR(C.x, std::sqrt(c1[0][0] + c2[0][0]), 1e-9);
  EXPECT_NEAR(C.y, std::sqrt(c1[1][1] + c2[1][1]), 1e-9);
  EXPECT_NEAR(C.z, std::sqrt(c1[2][2] + c2[2][2]), 1e-9);
  // A is held fixed, so its errors come back as exact zeros.
  EXPECT_EQ(known.x, 0.0);
  EXPECT_EQ(known.y, 0.0);
  EXPECT_EQ(known.z, 0.0);
}

TEST(GpsBaselineRecords, LinesIntoRecordsWithTheFaultyOnesNamed) {
  // Line numbers in the errors count from 1 and include the blank line, so the two faulty lines
  // are reported as 3 and 4.
  const TStrings lines = {
      "A,B,1.5,-2.25,3,0.1,0.2,0.3,0.01,0.02,0.03,s1",
      "",
      "A,C,1,2",                               // too short
      "B,C,x,2,3,0.1,0.2,0.3,0.01,0.02,0.03",  // not a number
      "B,C,4,5,6,0.1,0.2,0.3,0.01,0.02,0.03,s2,3,30.3,114.2,25.1",
  };
  TinputErrors errors;
  // The blank, short and non-numeric lines yield no record, leaving only the first and fifth
  // lines.
  const std::vector<tvectordata> r = readVectorLines(lines, errors);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].this_, "A");
  EXPECT_EQ(r[0].dy, -2.25);
  EXPECT_EQ(r[0].session, "s1");
  // Only a line that carries fields after the session label gets a position, as the fifth one
  // does.
  EXPECT_FALSE(r[0].hasPosition);
  EXPECT_EQ(r[1].dz, 6.0);
  EXPECT_TRUE(r[1].hasPosition);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].line, 3);
  EXPECT_EQ(errors[1].line, 4);
  // Each error text says the line was skipped.
  for (const TinputError& e : errors) EXPECT_NE(e.text.find("此行跳过"), std::string::npos);
}

TEST(GpsBaselineRecords, FullLinesHaveSixteenFields) {
  const struct {
    std::string line, full;
  } cases[] = {
      {"A,B,1,2,3,4,5,6,7,8,9", "A,B,1,2,3,4,5,6,7,8,9,,,,,"},
      {"A,B,1,2,3,4,5,6,7,8,9,s1", "A,B,1,2,3,4,5,6,7,8,9,s1,,,,"},
      {"A,B,1,2,3,4,5,6,7,8,9,s1,3,30.3,114.2,25", "A,B,1,2,3,4,5,6,7,8,9,s1,3,30.3,114.2,25"},
  };
  for (const auto& c : cases) {
    // fullVectorLine pads a shorter line with empty fields up to kVectorLineFields, so an 11-field
    // line gains five commas; a line already that long comes back unchanged.
    EXPECT_EQ(fullVectorLine(c.line), c.full);
    EXPECT_EQ(splitStr(fullVectorLine(c.line), ",").size(), kVectorLineFields);
  }
}

}  // namespace
}  // namespace kvt
