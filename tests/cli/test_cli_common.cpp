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

TEST(NonFiniteText, TheFormsNumberFormattingGives) {
  for (const char* t : {"nan", "-nan", "+nan", "inf", "-inf", "infinity", "nan(ind)", "NaN"})
    EXPECT_TRUE(isNonFiniteText(t)) << t;
  for (const char* t : {"", "0", "1e308", "info", "banana", "-", "K1", "南"})
    EXPECT_FALSE(isNonFiniteText(t)) << t;
}

TEST(CsvField, QuotedOnlyWhenNeeded) {
  EXPECT_EQ(csvField("K1"), "K1");
  EXPECT_EQ(csvField(""), "");
  EXPECT_EQ(csvField("D,K"), "\"D,K\"");
  EXPECT_EQ(csvField("A\"1"), "\"A\"\"1\"");
  EXPECT_EQ(csvField("a\nb"), "\"a\nb\"");
  EXPECT_EQ(csvField("a\rb"), "\"a\rb\"");
  EXPECT_EQ(csvLine({"x", "y,z", "\""}), "x,\"y,z\",\"\"\"\"");
}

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

TEST_F(Folder, SameFileHoweverNamed) {
  EXPECT_THROW(refuseSameFile(path("a.txt"), path("a.txt")), UsageError);
  EXPECT_THROW(refuseSameFile(path("a.txt"), path("sub/../a.txt")), UsageError);
  EXPECT_THROW(refuseSameFile(path("new.txt"), path("sub/../new.txt")), UsageError);
  EXPECT_NO_THROW(refuseSameFile(path("a.txt"), path("b.txt")));
  EXPECT_NO_THROW(refuseSameFile("-", "-"));
}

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

}  // namespace
