// The network text read station by station (the station tree and the route extraction of the
// closure page), with the tagged header block.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "plane/station_text.h"

using namespace kvt;

namespace {

// The tag of number n: 0x1C, then eleven bits as 0x1C (0) and 0x1D (1), most significant first.
std::string tag(int n, const std::string& value) {
  std::string t;
  // Builds twelve marker bytes, from bit 11 down to bit 0; for n = 4 (binary 000000000100) that is
  // nine 0x1C, one 0x1D, then two 0x1C.
  for (int bit = 11; bit >= 0; --bit) t += (n >> bit & 1) ? '\x1d' : '\x1c';
  // The value follows the marker bytes and ends with byte 0x01, so a stray "x" between two tags is
  // passed over.
  return t + value + '\x01';
}

TEST(StationText, PrecisionDefaultsFlagsAndReplacement) {
  // The first line gives the direction error 2.0, the distance error 3 mm and 2 ppm; its trailing
  // "//" remark is not read as a number.
  const std::vector<std::string> text{"2.0,3,2 // precision",
                                      "A,100,200",
                                      "",
                                      "B,300,400",
                                      "P",
                                      "a,L,0",
                                      "B,L,45.3",
                                      "B,S,1000",
                                      "B,S,1000.5",
                                      "b,H,1.25",
                                      "A,A,10.2",
                                      "Q,L,12,,1",
                                      "A,B,7",
                                      "// comment only",
                                      "Q",
                                      "P,L,0,0.8",
                                      "P,S,999.9,3"};
  // Lines before the blank line are known points; a bare name such as "P" opens a station, and
  // later target,type,value lines are its observations.
  const stationNet net = readStationNet(text);
  EXPECT_DOUBLE_EQ(net.params.ma, 2.0);
  EXPECT_DOUBLE_EQ(net.params.msa, 3.0);
  EXPECT_EQ(net.knownLines, (std::vector<std::string>{"A,100,200", "B,300,400"}));
  ASSERT_EQ(net.stations.size(), 2u);
  const auto& p = net.stations[0];
  ASSERT_EQ(p.obs.size(), 5u);  // A L, B L, B S (replaced), B H, A A; Q L flagged out
  EXPECT_EQ(p.obs[0].target, "A");
  // A direction without its own error takes the precision line's direction error, ma = 2.0.
  EXPECT_DOUBLE_EQ(p.obs[0].error, 2.0);
  EXPECT_DOUBLE_EQ(p.obs[2].value, 1000.5);
  // Distance error is √(3² + (2·1000.5/1000)²) ≈ 3.606, built from the replacing value 1000.5, not
  // the first 1000.
  EXPECT_DOUBLE_EQ(p.obs[2].error, std::sqrt(9.0 + std::pow(2.0 * 1000.5 / 1000.0, 2)));
  EXPECT_EQ(p.obs[3].type, 'H');
  // A height line gets no error from the precision line.
  EXPECT_DOUBLE_EQ(p.obs[3].error, 0.0);
  ASSERT_EQ(net.beside.size(), 1u);
  // "A,B,7" is kept beside the stations as split fields rather than as an observation; field 2
  // holds the "7".
  EXPECT_EQ(net.beside[0][2], "7");
  // Station Q's direction to P carries its own fourth-field error 0.8 in place of ma.
  EXPECT_DOUBLE_EQ(net.stations[1].obs[0].error, 0.8);

  // A first line without a separator keeps the defaults 1.27", 1 mm, 1 ppm.
  const stationNet d = readStationNet({"PRECISION", "A,1,2", "P", "A,S,1000"});
  // "PRECISION" has no comma, so no field is read and ma stays 1.27.
  EXPECT_DOUBLE_EQ(d.params.ma, 1.27);
  // With the default 1 mm and 1 ppm, 1000 m gives √(1² + 1²) = √2.
  EXPECT_DOUBLE_EQ(d.stations[0].obs[0].error, std::sqrt(2.0));
}

TEST(StationText, HeaderBlockWithTags) {
  // The result maps each tag number to its value, whatever text lies between the tags.
  EXPECT_EQ(readHeaderTags(tag(7, "1.0,2,3") + "x" + tag(4, "网A")),
            (std::map<int, std::string>{{4, "网A"}, {7, "1.0,2,3"}}));
  const std::vector<std::string> text{"KVT tranet data," + tag(4, "测试网"),
                                      tag(6, "二等,1.0"),
                                      tag(7, "0.7,1,2"),
                                      tag(8, "1"),
                                      "",
                                      "fifth header line",
                                      "A,100,200",
                                      "P",
                                      "A,S,1000"};
  const stationNet net = readStationNet(text);
  EXPECT_EQ(net.params.netName, "测试网");
  EXPECT_EQ(net.params.grade, "二等");
  EXPECT_DOUBLE_EQ(net.params.gradeSeconds, 1.0);
  EXPECT_DOUBLE_EQ(net.params.ma, 0.7);
  EXPECT_EQ(net.params.formula, 1);
  EXPECT_EQ(net.knownLines, (std::vector<std::string>{"A,100,200"}));
  ASSERT_EQ(net.stations.size(), 1u);
  // Formula 1 adds the two terms linearly: 1 mm + 2 ppm · 1000 m / 1000 = 3 mm.
  EXPECT_DOUBLE_EQ(net.stations[0].obs[0].error, 1.0 + 2.0);  // the linear sum
  // Without tags the defaults stay.
  const stationNet plain = readStationNet({"KVT tranet data", "", "", "", "", "A,1,2", "P"});
  EXPECT_EQ(plain.params.netName, "导线网1");
  EXPECT_EQ(plain.params.coordSystem, "独立坐标系");
  EXPECT_DOUBLE_EQ(plain.params.ma, 1.27);
}

TEST(StationText, RouteExtraction) {
  const std::vector<std::string> text{
      "1.8,2,2", "K1,0,0",   "K2",     "K1,L,0",     "T1,L,120.3",    "T1,S,500.1234",
      "X,L,200", "T1",       "K2,L,0", "T2,L,180.1", "K2,S,500.1236", "T2,S,400",
      "X,L,30",  "T2,H,1.5", "T2",     "T1,L,0",     "T1,S,400.002",  "X,A,12.34567"};
  const stationNet net = readStationNet(text);
  // Stations are listed in route order, "NOPE" adds nothing, lines at a station are grouped by
  // target in first-seen order, and T2's lone L line to T1 is absent even here.
  EXPECT_EQ(extractRoute(net, {"K2", "T1", "T2", "NOPE"}, false),
            (std::vector<std::string>{"提取指定路线测站观测数据：", "K2", "K1,L,0.000000",
                                      "T1,L,120.300000", "T1,S,500.1234", "X,L,200.000000", "T1",
                                      "K2,L,0.000000", "K2,S,500.1236", "T2,L,180.100000",
                                      "T2,S,400.0000", "T2,H,1.50000", "X,L,30.000000", "T2",
                                      "T1,S,400.0020", "X,A,12.34567"}));
  // Single traverse: T1 keeps its lines to K2 and T2 only; T2's one direction is dropped.
  EXPECT_EQ(
      extractRoute(net, {"K2", "T1", "T2"}, true),
      (std::vector<std::string>{
          "提取指定路线测站观测数据：", "K2", "K1,L,0.000000", "T1,L,120.300000", "T1,S,500.1234",
          "X,L,200.000000", "T1", "K2,L,0.000000", "K2,S,500.1236", "T2,L,180.100000",
          "T2,S,400.0000", "T2,H,1.50000", "T2", "T1,S,400.0020", "X,A,12.34567"}));
}

}  // namespace
