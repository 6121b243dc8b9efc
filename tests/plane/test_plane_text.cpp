// Reading and checking the plane network text: messages with line numbers and the faulty line as
// typed, one splitting rule for the check and the reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plane/plane_net.h"
#include "plane/plane_net_text.h"

using namespace kvt;

namespace {

// A text the check accepts with no message at all: the precision line, three known points, then
// one station block for A with direction (L) and distance (S) lines.
const std::vector<std::string> kHead = {
    "1.8,5,5", "A,32280.014,21141.726", "B,33985.162,21649.359", "C,32171.583,27448.021", "A",
    "B,L,0",   "B,S,1779.105",          "H,L,38.0616",           "H,S,2580.004",
};

// One check case: what labels a failure in the test output, and lines is the text as it would be
// typed.
struct checkCase {
  const char* what;
  std::vector<std::string> lines;
  std::vector<std::string> expected;  // the whole result of the check
};

}  // namespace

TEST(PlaneNetText, CheckMessagesNameLineAndText) {
  const std::vector<checkCase> cases = {
      {"valid text", kHead, {}},
      {"precision line short",
       {"1.8,5", "A,1,2", "A", "B,L,0"},
       {"1行,先验精度参数行中参数不足:1.8,5"}},
      {"known point short",
       {"1.8,5,5", "A,100", "B,1,2", "B", "A,L,0"},
       {"2行,已知坐标数据不足:A,100"}},
      {"observation short", {"1.8,5,5", "A,1,2", "", "A", "b,l"}, {"5行,观测值数据不足:b,l"}},
      {"unknown code", {"1.8,5,5", "A,1,2", "A", "X,Q,1"}, {"4行,观测值类型未知:X,Q,1"}},
      {"height line passes", {"1.8,5,5", "A,1,2", "A", "X,H,1"}, {}},
      {"direction error 0",
       {"1.8,5,5", "A,1,2", "A", "B,L,0,0"},
       {"4行,方向观测值的中误差必须大于0:B,L,0,0"}},
      {"value not a number",
       {"1.8,5,5", "A,1,2", "A", "B,S,12a"},
       {"4行,观测值不是有效数值:B,S,12a"}},
      {"error not a number",
       {"1.8,5,5", "A,1,2", "A", "B,L,0,x"},
       {"4行,观测值不是有效数值:B,L,0,x"}},
      {"known coordinate not a number",
       {"1.8,5,5", "A,1,2y", "A", "B,L,0"},
       {"2行,已知坐标不是有效数值:A,1,2y"}},
      {"mixed separators cannot be read",
       {"1.8,5,5", "A,1,2", "A", "B,L 0"},
       {"4行,观测值数据不足:B,L 0"}},
      {"target is the station",
       {"1.8,5,5", "A,1,2", "A", "A,S,10"},
       {"4行,照准点与测站点相同:A,S,10"}},
      {"distance not positive",
       {"1.8,5,5", "A,1,2", "A", "B,S,-3"},
       {"4行,距离观测值必须大于0:B,S,-3"}},
      {"distance without error and no distance precision",
       {"1.8,0,0", "A,1,2", "A", "B,S,30", "C,S,30,2"},
       {"4行,距离没有给出中误差而测距精度参数均为0:B,S,30"}},
      {"known point twice", {"1.8,5,5", "A,1,2", "a,3,4", "A", "B,L,0"}, {"3行,已知点重复:a,3,4"}},
      {"station in two blocks, listed first",
       {"1.8,5,5", "A,1,2", "A", "B,L,0", "C,L,1", "", "B", "A,L,0", "X,Q,1", "a", "C,L,3"},
       {"A:3行 10行 ", "9行,观测值类型未知:X,Q,1"}},
  };
  // The whole vector is compared, so both the count and the order of the messages are checked.
  for (const auto& c : cases) {
    EXPECT_EQ(TplaneNetAdjust::checkNetText(c.lines), c.expected) << c.what;
  }
}

TEST(PlaneNetText, StationsInSeveralBlocksAreInformationNotErrors) {
  const std::vector<std::string> twice = {"1.8,5,5", "A,1,2", "A", "B,L,0", "C,L,1", "",
                                          "B",       "A,L,0", "a", "C,L,3", "B,L,0"};
  const planeNetText t = readPlaneNetText(twice);
  EXPECT_TRUE(t.errors.empty());
  ASSERT_EQ(t.notes.size(), 1u);
  // The note lists every line where the station opens a block, each followed by a space.
  EXPECT_EQ(planeNetErrorLine(t.notes[0]), "A:3行 9行 ");
  EXPECT_EQ(t.blocks.size(), 3u);  // read as they stand, not merged
  std::vector<std::string> bad = twice;
  bad.push_back("X,Q,1");
  const planeNetText b = readPlaneNetText(bad);
  EXPECT_EQ(b.notes.size(), 1u);
  ASSERT_EQ(b.errors.size(), 1u);
  // The appended line is the twelfth, so error lines count from 1.
  EXPECT_EQ(b.errors[0].line, 12);
}

TEST(PlaneNetText, BlankAndCommaSeparatedTextsReadAlike) {
  const std::vector<std::string> comma = {"1.8,5,5", "A,100,200",       "B,300,400",   "A",
                                          "B,L,0",   "P,L,45.3012,2.5", "P,S,123.456", "b",
                                          "A,L,0",   "P,L,300.1",       "P,A,12.0000"};
  // The same network with blanks, tabs, leading blanks, a lower-case name, and a last line split
  // at semicolons.
  const std::vector<std::string> blank = {"1.8 5 5", "  a  100  200",   "B\t300\t400", "A",
                                          "B  L 0",  "P L 45.3012 2.5", "P S 123.456", "B",
                                          "A L 0",   "P L 300.1",       "P;A;12.0000"};
  const planeNetText a = readPlaneNetText(comma), b = readPlaneNetText(blank);
  ASSERT_TRUE(a.errors.empty());
  ASSERT_TRUE(b.errors.empty());
  ASSERT_EQ(a.known.size(), 2u);
  ASSERT_EQ(b.known.size(), 2u);
  // "a" is read back as "A".
  EXPECT_EQ(b.known[0].name, "A");
  EXPECT_DOUBLE_EQ(b.known[1].y, 400.0);
  ASSERT_EQ(a.blocks.size(), b.blocks.size());
  for (std::size_t i = 0; i < a.blocks.size(); ++i) {
    ASSERT_EQ(a.blocks[i].obs.size(), b.blocks[i].obs.size());
    for (std::size_t k = 0; k < a.blocks[i].obs.size(); ++k) {
      const auto& x = a.blocks[i].obs[k];
      const auto& y = b.blocks[i].obs[k];
      EXPECT_EQ(x.target, y.target);
      EXPECT_EQ(x.code, y.code);
      EXPECT_DOUBLE_EQ(x.value, y.value);
      EXPECT_EQ(x.hasError, y.hasError);
      EXPECT_DOUBLE_EQ(x.error, y.error);
    }
  }
  // The fourth field of "P L 45.3012 2.5" is its error.
  EXPECT_DOUBLE_EQ(b.blocks[0].obs[1].error, 2.5);
  // The last line, split at semicolons, keeps its code A.
  EXPECT_EQ(b.blocks[1].obs[2].code, 'A');
}

// Lines starting with "//" are skipped, and a trailing comma adds no empty field: "A," is the
// station A, and "B,L,0," has no error.
TEST(PlaneNetText, TrailingSeparatorsAndCommentsAreNotFields) {
  const planeNetText t =
      readPlaneNetText({"// network", "1.8,5,5,", "A,1,2,", "A,", "B,L,0,", "C,L,10,", "// end"});
  EXPECT_TRUE(t.errors.empty());
  ASSERT_EQ(t.blocks.size(), 1u);
  EXPECT_EQ(t.blocks[0].station, "A");
  ASSERT_EQ(t.blocks[0].obs.size(), 2u);
  EXPECT_FALSE(t.blocks[0].obs[0].hasError);
}
