// The shared pieces of kvtc that every verb gets: the output guard, table fields, the input
// reader and the same-file check.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>

#include "cli/cli_common.h"

using namespace kvt::cli;
namespace fs = std::filesystem;

namespace {

// Standard output and standard error are redirected into strings before the guard is installed and
// restored after finishOutput, so the guard sees only this test's lines.
TEST(OutputGuard, NonFiniteLineStopsTheOutputAndFailedWritesAreReported) {
  std::ostringstream captured;
  std::streambuf* const old = std::cout.rdbuf(captured.rdbuf());
  std::ostringstream errors;
  std::streambuf* const oldErr = std::cerr.rdbuf(errors.rdbuf());
  installOutputGuard();
  std::cout << "nan,1.0000,2.0000\n";  // a point named nan
  std::cout << "A,1.0000,2.0000\n";
  std::cout << "B,-nan,2.0000\n";
  std::cout << "C,1.0000,2.0000\n";
  // The text given to finishOutput becomes the prefix of the message on standard error.
  const int status = finishOutput("kvtc test");
  std::cout.rdbuf(old);
  std::cerr.rdbuf(oldErr);
  EXPECT_EQ(status, exitFailed);
  EXPECT_EQ(captured.str(), "nan,1.0000,2.0000\nA,1.0000,2.0000\n");
  EXPECT_EQ(errors.str(),
            "kvtc test: standard output:3: a value is not a finite number (nan or inf); output "
            "stopped there\n");
}

// Report lines carry numbers glued to units, signs and Chinese text: each such form stops the
// output at its line.
TEST(OutputGuard, EveryWordOfAReportLineIsChecked) {
  // Each bad line hides inf or nan in a different way: glued to a unit, after '=' or ':', or
  // inside Chinese text. The good line before it must still get through.
  for (const char* bad : {"限差:infmm 合限\n", "Fx(mm)=inf Fy(mm)=1.0\n", "Σr=inf\n",
                          "相差 -nan m\n", "闭合差inf毫米\n"}) {
    std::ostringstream captured, errors;
    std::streambuf* const old = std::cout.rdbuf(captured.rdbuf());
    std::streambuf* const oldErr = std::cerr.rdbuf(errors.rdbuf());
    installOutputGuard();
    std::cout << "环闭合差:1.2mm\n" << bad;
    const int status = finishOutput("kvtc test");
    std::cout.rdbuf(old);
    std::cerr.rdbuf(oldErr);
    EXPECT_EQ(status, exitFailed) << bad;
    EXPECT_EQ(captured.str(), "环闭合差:1.2mm\n") << bad;
  }
}

// Only whole words count: "info" and "banana" merely contain inf or nan, and the empty text is not
// non-finite.
TEST(NonFiniteText, TheFormsNumberFormattingGives) {
  for (const char* t : {"nan", "-nan", "+nan", "inf", "-inf", "infinity", "nan(ind)", "NaN"})
    EXPECT_TRUE(isNonFiniteText(t)) << t;
  for (const char* t : {"", "0", "1e308", "info", "banana", "-", "K1", "南"})
    EXPECT_FALSE(isNonFiniteText(t)) << t;
}

// A field is quoted only if it holds a comma, a quote, CR or LF, and inner quotes are doubled, so
// A"1 becomes "A""1" and a lone quote becomes four quotes.
TEST(CsvField, QuotedOnlyWhenNeeded) {
  EXPECT_EQ(csvField("K1"), "K1");
  EXPECT_EQ(csvField(""), "");
  EXPECT_EQ(csvField("D,K"), "\"D,K\"");
  EXPECT_EQ(csvField("A\"1"), "\"A\"\"1\"");
  EXPECT_EQ(csvField("a\nb"), "\"a\nb\"");
  EXPECT_EQ(csvField("a\rb"), "\"a\rb\"");
  EXPECT_EQ(csvLine({"x", "y,z", "\""}), "x,\"y,z\",\"\"\"\"");
}

// Each test gets its own randomly numbered temporary folder holding sub/ and a one-line a.txt;
// TearDown removes it with everything in it.
class Folder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    dir = fs::temp_directory_path() / ("kvtc_test_" + std::to_string(rd()));
    fs::create_directories(dir / "sub");
    std::ofstream(dir / "a.txt") << "x\n";
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string path(const std::string& name) const { return (dir / name).string(); }
  fs::path dir;
};

// The check resolves ".." even for a file that does not exist yet (new.txt), while "-" twice, the
// standard streams, is allowed.
TEST_F(Folder, SameFileHoweverNamed) {
  EXPECT_THROW(refuseSameFile(path("a.txt"), path("a.txt")), UsageError);
  EXPECT_THROW(refuseSameFile(path("a.txt"), path("sub/../a.txt")), UsageError);
  EXPECT_THROW(refuseSameFile(path("new.txt"), path("sub/../new.txt")), UsageError);
  EXPECT_NO_THROW(refuseSameFile(path("a.txt"), path("b.txt")));
  EXPECT_NO_THROW(refuseSameFile("-", "-"));
}

// A folder given as input raises InputError carrying the path and the reason. A plain file yields
// its lines without their newline.
TEST_F(Folder, AFolderIsNoInputFile) {
  try {
    readInputLines(path("sub"));
    FAIL() << "no error";
  } catch (const InputError& e) {
    EXPECT_EQ(e.error.file, path("sub"));
    EXPECT_EQ(e.error.text, "是一个文件夹，不是文件");
  }
  EXPECT_EQ(readInputLines(path("a.txt")), std::vector<std::string>{"x"});
}

// A verb's table as the verbs write theirs: a flag, a value with a default, a value without
// one, a flag that may take one word, and a name too long for the help column.
constexpr Option kFixture[] = {
    {"table", "", "", "", "print only the table"},
    {"table", "observations", "", "", "print only the observations", true},
    {"weight", "W", "s", "", "weights n, s or s2"},
    {"sigma0", "M", "0.001", "m", "prior error in m per km (per station with\n--weight n)\n"},
    {"save-net", "FILE", "", "", "writes the result file"},
    {"angle-precision", "SEC", "", "s", "adopted angle precision"},
};

// "--weight n" takes the next word, "--sigma0=0.002" carries its value inline, and "--table
// observations" consumes the word because the table declares it; operands keep their order.
TEST(ParseArgs, ValuesFlagsWordsAndOperandsAsTheTableDeclares) {
  const std::vector<std::string> argv = {"--weight",       "n",       "in.txt",       "--table",
                                         "--sigma0=0.002", "--table", "observations", "-"};
  const Args a = parseArgs(argv, kFixture);
  EXPECT_EQ(a.positional, (std::vector<std::string>{"in.txt", "-"}));
  EXPECT_EQ(a.setting("weight"), "n");
  EXPECT_DOUBLE_EQ(a.number("sigma0"), 0.002);
  EXPECT_TRUE(a.has("table"));
  EXPECT_TRUE(a.hasWord("table", "observations"));
  // The word is taken once; a second one stays an operand.
  const Args b = parseArgs({"--table=observations", "--table", "observations"}, kFixture);
  EXPECT_TRUE(b.hasWord("table", "observations"));
  EXPECT_TRUE(b.has("table"));
  EXPECT_EQ(b.positional, std::vector<std::string>{"observations"});
}

// With nothing given, setting and number return the table's defaults while has still reports the
// option as absent.
TEST(ParseArgs, AbsentOptionsGiveTheTablesDefaults) {
  const Args a = parseArgs({"in.txt"}, kFixture);
  EXPECT_EQ(a.setting("weight"), "s");
  EXPECT_DOUBLE_EQ(a.number("sigma0"), 0.001);
  EXPECT_EQ(positiveNumber(a, "sigma0"), 0.001);
  EXPECT_FALSE(a.has("weight"));
  EXPECT_FALSE(a.hasWord("table", "observations"));
  EXPECT_EQ(a.value("save-net"), "");
  // Asking for a default the table does not give is the program's fault, not the user's.
  EXPECT_THROW((void)a.setting("save-net"), std::logic_error);
  EXPECT_THROW((void)a.setting("nosuch"), std::logic_error);
}

// Each argument list must fail with exactly this message; ADD_FAILURE marks a list that parsed
// without error.
TEST(ParseArgs, UsageErrors) {
  const struct {
    std::vector<std::string> argv;
    std::string message;
  } cases[] = {
      {{"--nosuch"}, "unknown option: --nosuch"},
      {{"--table=x"}, "unknown option: --table=x"},  // a flag takes no value
      {{"--observations"}, "unknown option: --observations"},
      {{"in.txt", "--weight"}, "option --weight needs a value"},
  };
  for (const auto& c : cases) {
    try {
      (void)parseArgs(c.argv, kFixture);
      ADD_FAILURE() << c.message;
    } catch (const UsageError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  // Parsing accepts a non-number; the UsageError comes only when number reads it.
  const Args a = parseArgs({"--sigma0", "x"}, kFixture);
  EXPECT_THROW((void)a.number("sigma0"), UsageError);
}

// Help text starts at column 18 by default, and a longer option name is followed by two spaces.
// Continuation lines are indented to that column, and the default goes after the text, on its own
// line when the text ends with a newline.
TEST(OptionsHelp, ColumnsContinuationLinesAndDefaults) {
  EXPECT_EQ(optionsHelp(kFixture),
            "  --table         print only the table\n"
            "  --table observations  print only the observations\n"
            "  --weight W      weights n, s or s2 (default s)\n"
            "  --sigma0 M      prior error in m per km (per station with\n"
            "                  --weight n)\n"
            "                  (default 0.001)\n"
            "  --save-net FILE writes the result file\n"
            "  --angle-precision SEC  adopted angle precision\n");
  const Option wide[] = {{"from", "CHAINAGE", "", "", "first chainage"}};
  // The second argument sets the column: "  --from CHAINAGE" is 17 wide and is padded to 19.
  EXPECT_EQ(optionsHelp(wide, 19), "  --from CHAINAGE  first chainage\n");
}

}  // namespace
