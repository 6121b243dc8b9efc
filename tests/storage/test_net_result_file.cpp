#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "../scratch_dir.h"
#include "storage/net_result_file.h"

namespace kvt {
namespace {

// Two points, a symmetric 4×4 matrix with distinct entries.
struct Sample {
  std::vector<std::string> names{"GPS01", "测量点"};
  std::vector<coor_2> coords{{3380123.4567, 512345.6789}, {3381000.125, 513000.5}};
  twoarray Q{{1, 2, 3, 4}, {2, 5, 6, 7}, {3, 6, 8, 9}, {4, 7, 9, 10}};
};

std::string bytesOf(const Sample& s, double scale = 1.0) {
  std::string bytes, error;
  EXPECT_TRUE(netResultBytes(s.names, scale, s.Q, s.coords, bytes, error)) << error;
  return bytes;
}

TEST(NetResultFile, LayoutIsLittleEndianWithGbkNamesOf25Bytes) {
  const Sample s;
  const std::string b = bytesOf(s, 1e-6);
  ASSERT_EQ(b.size(), 4u + 2 * 25 + 2 * 16 + 16 * 8 + 4);
  EXPECT_EQ(std::string(b.data(), 4), std::string("\x02\x00\x00\x00", 4));
  EXPECT_EQ(b[4], 5);
  EXPECT_EQ(b.substr(5, 5), "GPS01");
  // "测量点" in GBK (code page 936).
  EXPECT_EQ(static_cast<unsigned char>(b[29]), 6);
  EXPECT_EQ(b.substr(30, 6), "\xB2\xE2\xC1\xBF\xB5\xE3");
  double x = 0;
  std::memcpy(&x, b.data() + 54, 8);  // the host of the tests is little-endian
  EXPECT_EQ(x, 3380123.4567);
  double q01 = 0;
  std::memcpy(&q01, b.data() + 54 + 32 + 8, 8);
  EXPECT_DOUBLE_EQ(q01, 2e-6);
  EXPECT_EQ(b.substr(b.size() - 4), std::string(4, '\0'));
}

TEST(NetResultFile, RoundTripsThroughTheFile) {
  test::ScratchDir dir;
  const Sample s;
  const std::string path = dir.file("网.dat");
  std::string error;
  ASSERT_TRUE(saveNetData(path, s.names, 1.0, s.Q, s.coords, error)) << error;
  TnetResultData d;
  TinputError e;
  ASSERT_TRUE(readNetResultFile(path, d, e)) << e.text;
  EXPECT_EQ(d.names, s.names);
  ASSERT_EQ(d.coords.size(), 2u);
  EXPECT_EQ(d.coords[1].x, s.coords[1].x);
  EXPECT_EQ(d.coords[1].y, s.coords[1].y);
  EXPECT_EQ(d.Q, s.Q);
}

TEST(NetResultFile, NamesAreCutTo24BytesNeverInsideACharacter) {
  struct Case {
    std::string name, stored;  // stored: the UTF-8 name read back
  };
  const std::string twelve = "一二三四五六七八九十百千";  // 24 GBK bytes
  const Case cases[] = {
      {"ABCDEFGHIJKLMNOPQRSTUVWX", "ABCDEFGHIJKLMNOPQRSTUVWX"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ABCDEFGHIJKLMNOPQRSTUVWX"},
      {twelve, twelve},
      {twelve + "万", twelve},
      {"A" + twelve, "A一二三四五六七八九十百"},  // 23 bytes: the 12th character would split
      {"P\xF0\x9F\x98\x80"
       "1",
       "P?1"},  // outside GBK
  };
  for (const Case& c : cases) {
    Sample s;
    s.names = {c.name, "B"};
    TnetResultData d;
    TinputError e;
    ASSERT_TRUE(parseNetResult(bytesOf(s), "x", d, e)) << e.text;
    EXPECT_EQ(d.names[0], c.stored) << c.name;
    EXPECT_LE(netFileName(c.name).size(), 24u);
  }
}

TEST(NetResultFile, WriterRefusesSizesThatDisagree) {
  Sample s;
  std::string bytes, error;
  s.coords.pop_back();
  EXPECT_FALSE(netResultBytes(s.names, 1, s.Q, s.coords, bytes, error));
  EXPECT_FALSE(error.empty());
  Sample t;
  t.Q = twoarray(4, 3);
  EXPECT_FALSE(netResultBytes(t.names, 1, t.Q, t.coords, bytes, error));
}

// A coordinate or a scaled cofactor that is not finite is never written; the message names
// the point.
TEST(NetResultFile, WriterRefusesNumbersThatAreNotFinite) {
  std::string bytes, error;
  Sample a;
  a.coords.back().y = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(netResultBytes(a.names, 1, a.Q, a.coords, bytes, error));
  EXPECT_NE(error.find(a.names.back()), std::string::npos) << error;
  Sample b;
  EXPECT_FALSE(netResultBytes(b.names, 1e308, b.Q, b.coords, bytes, error));
  Sample c;
  EXPECT_FALSE(netResultBytes(c.names, std::numeric_limits<double>::quiet_NaN(), c.Q, c.coords,
                              bytes, error));
  Sample d;
  EXPECT_TRUE(netResultBytes(d.names, 1, d.Q, d.coords, bytes, error)) << error;
}

// The covariance given column by column gives the bytes of the same matrix given whole (an
// unsymmetric matrix, so that a column written as a row shows); a column that is not finite or
// cannot be formed refuses the file, naming the point.
TEST(NetResultFile, ColumnByColumnGivesTheBytesOfTheWholeMatrix) {
  Sample s;
  s.Q = twoarray{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16.5}};
  const auto columns = [&s](std::size_t bad, double value) {
    return [&s, bad, value](std::size_t c, double* out) {
      if (c == bad && std::isnan(value)) return false;
      for (std::size_t r = 0; r < 4; ++r) out[r] = c == bad && r == 3 ? value : s.Q[r][c];
      return true;
    };
  };
  std::string bytes, error;
  ASSERT_TRUE(netResultBytes(s.names, 1e-6, columns(9, 0.0), s.coords, bytes, error)) << error;
  EXPECT_EQ(bytes, bytesOf(s, 1e-6));
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(netResultBytes(s.names, 1.0, columns(1, inf), s.coords, bytes, error));
  EXPECT_NE(error.find(s.names[1]), std::string::npos) << error;
  EXPECT_TRUE(bytes.empty());
  EXPECT_FALSE(netResultBytes(s.names, 1.0, columns(2, std::nan("")), s.coords, bytes, error));
  EXPECT_NE(error.find("第3列"), std::string::npos) << error;
  EXPECT_TRUE(bytes.empty());
}

TEST(NetResultFile, TruncatedOrCorruptedFilesAreRefusedAndLeaveTheDataAlone) {
  const Sample s;
  const std::string good = bytesOf(s);
  TnetResultData kept;
  kept.names = {"OLD"};
  auto refused = [&](const std::string& bytes) {
    TnetResultData d;
    d.names = {"OLD"};
    TinputError e;
    const bool ok = parseNetResult(bytes, "net.dat", d, e);
    EXPECT_EQ(d.names, kept.names);
    if (!ok) {
      EXPECT_EQ(e.file, "net.dat");
      EXPECT_EQ(e.text.rfind(kNetFileReadError, 0), 0u) << e.text;
    }
    return !ok;
  };
  for (std::size_t cut = 0; cut < good.size(); ++cut)
    EXPECT_TRUE(refused(good.substr(0, cut))) << "cut at " << cut;
  {
    // Bytes after the end mark are ignored.
    TnetResultData d;
    TinputError e;
    EXPECT_TRUE(parseNetResult(good + "tail", "net.dat", d, e)) << e.text;
    EXPECT_EQ(d.names.size(), s.names.size());
  }
  auto patched = [&](std::size_t at, std::string_view with) {
    std::string b = good;
    b.replace(at, with.size(), with);
    return b;
  };
  EXPECT_TRUE(refused(patched(0, std::string("\xFF\xFF\xFF\xFF", 4))));  // n = -1
  EXPECT_TRUE(refused(patched(0, std::string("\xFF\xFF\xFF\x7F", 4))));  // n huge
  EXPECT_TRUE(refused(patched(0, std::string("\x03\x00\x00\x00", 4))));  // one point too many
  EXPECT_TRUE(refused(patched(4, "\x19")));                              // name length 25
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::string nanBytes(8, '\0');
  std::memcpy(nanBytes.data(), &nan, 8);
  EXPECT_TRUE(refused(patched(54, nanBytes)));
  EXPECT_TRUE(refused(patched(54 + 32 + 40, nanBytes)));
  // Finite but beyond any survey: a coordinate past 10^9 m, a variance past (10^6 m)².
  for (const double far : {1e308, -2e9}) {
    std::string farBytes(8, '\0');
    std::memcpy(farBytes.data(), &far, 8);
    EXPECT_TRUE(refused(patched(54 + 8, farBytes))) << far;
  }
  for (const double far : {1e308, -1e13}) {
    std::string farBytes(8, '\0');
    std::memcpy(farBytes.data(), &far, 8);
    EXPECT_TRUE(refused(patched(54 + 32 + 40, farBytes))) << far;
  }
  // A zero-point file is well-formed.
  TnetResultData d;
  TinputError e;
  EXPECT_TRUE(parseNetResult(std::string(8, '\0'), "z", d, e));
  EXPECT_TRUE(d.names.empty());
  EXPECT_FALSE(readNetResultFile("/nonexistent/kvt/net.dat", d, e));
}

TEST(NetResultFile, NamesOfEarlierUtf8FilesStillRead) {
  Sample s;
  std::string b = bytesOf(s);
  // Put "测" in UTF-8 (3 bytes) where the second name is.
  std::string rec(25, '\0');
  rec[0] = 3;
  rec.replace(1, 3, "测");
  b.replace(29, 25, rec);
  TnetResultData d;
  TinputError e;
  ASSERT_TRUE(parseNetResult(b, "u", d, e)) << e.text;
  EXPECT_EQ(d.names[1], "测");
}

}  // namespace
}  // namespace kvt
