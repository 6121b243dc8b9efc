/*
 * Tests the file and text helpers and the point-list reader. It covers line splitting, UTF-8
 * checking with GBK fallback decoding, atomic writes and the temporary files they create and clear
 * away, and file search and name helpers. It also covers how point lines become records with a
 * name, coordinates, a grade, a code and a coordinate type. The TempDir fixture gives each
 * filesystem test its own folder, made in SetUp and removed in TearDown. Entry counts and sets of
 * leftover names therefore see only what that test created.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundations/files.h"
#include "foundations/point_list.h"
#include "foundations/text_file.h"

using namespace kvt;
namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

// A fresh folder per test, removed afterwards.
class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two draws of std::random_device go into the folder name, so separate runs are unlikely to
    // share a folder; create_directories throws if the folder cannot be made.
    std::random_device rd;
    dir = fs::temp_directory_path() /
          ("kvt_test_" + std::to_string(rd()) + "_" + std::to_string(rd()));
    fs::create_directories(dir);
  }
  void TearDown() override {
    // The error_code overload keeps a failed removal from throwing out of teardown; a folder left
    // behind does not fail the test.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // Joins a name onto the fixture folder and converts it with utf8FromPath, giving the UTF-8
  // string form the library functions take, including for non-ASCII names such as the one in
  // AtomicWriteAndRead.
  std::string path(const std::string& name) const { return utf8FromPath(dir / name); }
  // Counts only the direct children of the folder, not nested entries; tests use it to show that a
  // write left no extra file.
  std::size_t entries() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), {}));
  }
  fs::path dir;
};

// LF, CRLF and a lone CR each end a line, and CRLF counts as one terminator. A final terminator
// adds no empty last line, so "\n" gives one empty line, "" gives none, and "a\r\n\r\nb" gives
// exactly one empty line between a and b.
TEST(TextFile, SplitLines) {
  struct Case {
    const char* text;
    Lines lines;
  } cases[] = {
      {"a\nb", {"a", "b"}},           {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb", {"a", "b"}},           {"", {}},
      {"a\n\nb", {"a", "", "b"}},     {"\n", {""}},
      {"a\r\n\r\nb", {"a", "", "b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(splitLines(c.text), c.lines) << c.text;
}

// The first table checks isValidUtf8 alone, labelled by its comments; decodeText then removes a
// byte-order mark, decodes input that is not valid UTF-8 as GBK, and puts the same three bytes the
// table accepts as valid in place of bytes it cannot map.
TEST(TextFile, Utf8CheckAndGbkFallback) {
  struct Case {
    const char* bytes;
    bool valid;
  } cases[] = {
      {"abc", true},
      {"点名", true},
      {"\xEF\xBF\xBD", true},
      {"\xC0\xAF", false},          // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xE7\x82", false},          // cut short
      {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
      {"\xB5\xE3", false},          // GBK
  };
  for (const auto& c : cases) EXPECT_EQ(isValidUtf8(c.bytes), c.valid) << c.bytes;

  EXPECT_EQ(decodeText("\xEF\xBB\xBF点A"), "点A");    // byte-order mark removed
  EXPECT_EQ(decodeText("\xB5\xE3\xC3\xFB"), "点名");  // GBK
  // The literal is split before "B" because a hex escape consumes every following hex digit, and B
  // is one; written as one literal, "\xFFB" would be a single escape.
  EXPECT_EQ(decodeText("A\xB5\xE3\xFF"
                       "B"),
            "A点\xEF\xBF\xBD"
            "B");                                   // bad byte replaced
  // A lead byte at the very end, with no trailing byte, is replaced the same way as a bad byte in
  // the middle.
  EXPECT_EQ(decodeText("A\xB5"), "A\xEF\xBF\xBD");  // cut short at the end
}

// readTextLines splits with the same rules as splitLines, so the mixed CRLF and LF content reads
// back as two lines. The second write replaces the content rather than appending.
TEST_F(TempDir, AtomicWriteAndRead) {
  const std::string p = path("结果.txt");
  writeFileAtomic(p, "line1\r\n点2\n");
  EXPECT_EQ(readTextLines(p), (Lines{"line1", "点2"}));
  writeFileAtomic(p, "new");
  EXPECT_EQ(readTextLines(p), (Lines{"new"}));
  EXPECT_EQ(entries(), 1u);  // no temporary file left behind

  // The error for a missing file must carry the file name in its message.
  try {
    readTextLines(path("missing.txt"));
    FAIL() << "no error for a missing file";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("missing.txt"), std::string::npos);
  }
  // Writing into a folder that does not exist throws, and the entry count shows the failed attempt
  // left no partial file behind.
  EXPECT_THROW(writeFileAtomic(path("no/such/folder.txt"), "x"), std::runtime_error);
  EXPECT_EQ(entries(), 1u);
}

// Twenty calls each create a file that exists on return, in the given folder, named as prefix,
// digits, then ".tmp". The files stay on disk, so twenty distinct names show that no call reused
// an existing name.
TEST_F(TempDir, NewTempFileIsCreatedExclusively) {
  std::set<std::string> names;
  for (int i = 0; i < 20; ++i) {
    const std::string p = newTempFile(utf8FromPath(dir), "kvt", "tmp");
    EXPECT_TRUE(fs::exists(pathFromUtf8(p)));
    EXPECT_EQ(pathFromUtf8(p).parent_path(), dir);
    const std::string name = utf8FromPath(pathFromUtf8(p).filename());
    EXPECT_EQ(name.rfind("kvt", 0), 0u);
    EXPECT_EQ(name.substr(name.size() - 4), ".tmp");
    // The middle part is cut out by dropping three prefix characters and the four of ".tmp". For
    // example, "kvt12345.tmp" (12 characters) gives substr(3, 5) = "12345", which must lie in [0,
    // 86400000).
    const long n = std::stol(name.substr(3, name.size() - 7));
    EXPECT_GE(n, 0);
    EXPECT_LT(n, 86400000);
    names.insert(p);
  }
  EXPECT_EQ(names.size(), 20u);
  // A missing folder falls back to the temporary folder.
  const std::string t = newTempFile(path("missing"), "kvt", ".dat");
  // The fallback file sits outside the fixture folder, so the test removes it itself; TearDown
  // would not.
  EXPECT_EQ(pathFromUtf8(t).parent_path(), fs::temp_directory_path());
  fs::remove(pathFromUtf8(t));
}

TEST_F(TempDir, SaveTempFileIsNamedAfterItsTargetAndReplacesStaleOnes) {
  // Stale files of t.txt have all-digit suffixes; "~t.txt.tmpx" has a non-digit suffix and
  // "~u.txt.tmp5" belongs to another target, so both must survive.
  for (const char* f : {"~t.txt.tmp123", "~t.txt.tmp4", "~t.txt.tmpx", "~u.txt.tmp5", "t.txt"})
    std::ofstream(dir / f) << "x";
  const std::string p = newSaveTempFile(path("t.txt"));
  EXPECT_EQ(pathFromUtf8(p).parent_path(), dir);
  const std::string name = utf8FromPath(pathFromUtf8(p).filename());
  ASSERT_EQ(name.rfind("~t.txt.tmp", 0), 0u);
  // Index 10 is the length of "~t.txt.tmp"; npos means everything after the prefix is digits.
  EXPECT_EQ(name.find_first_not_of("0123456789", 10), std::string::npos);
  // The stale ones of t.txt are gone; other names stay.
  EXPECT_FALSE(fs::exists(dir / "~t.txt.tmp123"));
  // The new file may reuse the freed name "~t.txt.tmp4", so the check fails only if that name
  // exists and is not the one just returned.
  EXPECT_FALSE(fs::exists(dir / "~t.txt.tmp4") && name != "~t.txt.tmp4");
  EXPECT_TRUE(fs::exists(dir / "~t.txt.tmpx"));
  EXPECT_TRUE(fs::exists(dir / "~u.txt.tmp5"));
  EXPECT_TRUE(fs::exists(dir / "t.txt"));
  // A save leaves no temporary file behind.
  fs::remove(pathFromUtf8(p));
  writeFileAtomic(path("t.txt"), "new");
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(dir)) left.insert(utf8FromPath(e.path().filename()));
  EXPECT_EQ(left, (std::set<std::string>{"t.txt", "~t.txt.tmpx", "~u.txt.tmp5"}));
}

#ifndef _WIN32
// A save replaces the file's content, never who may read it, where it lives or its protection.
TEST_F(TempDir, SaveKeepsModeWritesThroughLinksAndRefusesReadOnlyFiles) {
  // Only the permission bits are compared; masking with perms::all drops any other bits status
  // reports.
  const fs::perms ownerOnly = fs::perms::owner_read | fs::perms::owner_write;
  writeFileAtomic(path("private.txt"), "old");
  fs::permissions(dir / "private.txt", ownerOnly);
  writeFileAtomic(path("private.txt"), "new");
  EXPECT_EQ(fs::status(dir / "private.txt").permissions() & fs::perms::all, ownerOnly);

  // The link target is relative, so it resolves against the link's own folder. After the save,
  // link.txt is still a link and the file it points to holds the new text.
  fs::create_directory(dir / "real");
  writeFileAtomic(path("real/target.txt"), "old");
  fs::create_symlink("real/target.txt", dir / "link.txt");
  writeFileAtomic(path("link.txt"), "through");
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "link.txt")));
  EXPECT_EQ(readTextLines(path("real/target.txt")), Lines{"through"});

  // Removing every write bit makes the save throw; the message must contain the fixed marker text
  // checked below and the file name, and the old content must stay.
  writeFileAtomic(path("locked.txt"), "kept");
  fs::permissions(dir / "locked.txt",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  try {
    writeFileAtomic(path("locked.txt"), "lost");
    FAIL() << "a read-only file was replaced";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("只读"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("locked.txt"), std::string::npos) << e.what();
  }
  EXPECT_EQ(readTextLines(path("locked.txt")), Lines{"kept"});
}
#endif

// A library that makes its own temporary file from ours ("~NAME.tmpN.XXXXXX") and is cut off
// leaves it to the next save of the same file; one search removes every save's leftovers.
TEST_F(TempDir, LeftoversOfLibrariesAndOfWholeFoldersAreRemoved) {
  // The digits after ".tmp" may be followed by a dot and any suffix ("tmp12.Ab3xYz"), and such
  // files are removed with the plain ones. "tmpq.x" has no digits there and stays.
  for (const char* f : {"~a.docx.tmp12.Ab3xYz", "~a.docx.tmp7", "~a.docx.tmpq.x", "a.docx"})
    std::ofstream(dir / f) << "x";
  fs::remove(pathFromUtf8(newSaveTempFile(path("a.docx"))));
  EXPECT_FALSE(fs::exists(dir / "~a.docx.tmp12.Ab3xYz"));
  EXPECT_FALSE(fs::exists(dir / "~a.docx.tmp7"));
  EXPECT_TRUE(fs::exists(dir / "~a.docx.tmpq.x"));
  // removeSaveLeftovers sweeps the whole folder for every target name, so "~01_x.xml.tmp5" and
  // "~b.tmp.tmp9.zz" go. "~c.tmp" (no digits after .tmp) and "plain.tmp1" (no leading tilde) stay,
  // as does "~a.docx.tmpq.x".
  for (const char* f : {"~01_x.xml.tmp5", "~b.tmp.tmp9.zz", "~c.tmp", "plain.tmp1"})
    std::ofstream(dir / f) << "x";
  removeSaveLeftovers(utf8FromPath(dir));
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(dir)) left.insert(utf8FromPath(e.path().filename()));
  EXPECT_EQ(left, (std::set<std::string>{"a.docx", "~a.docx.tmpq.x", "~c.tmp", "plain.tmp1"}));
}

TEST_F(TempDir, AnExtensionIsAddedOnlyToAFileName) {
  // A name without an extension may get one added; a name that already has an extension may not.
  EXPECT_TRUE(mayAddExtension(path("new")));
  EXPECT_FALSE(mayAddExtension(path("new.rd")));
#ifndef _WIN32
  // Device paths are refused even though they have no extension.
  EXPECT_FALSE(mayAddExtension("/dev/full"));
  EXPECT_FALSE(mayAddExtension("/dev/null"));
#endif
}

TEST_F(TempDir, SaveTempFileFailureNamesTheTarget) {
  try {
    // Failing to create the temporary file must still name the target in the message, not only the
    // temporary name.
    newSaveTempFile(path("no/such/folder/t.txt"));
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("t.txt"), std::string::npos) << e.what();
  }
}

TEST_F(TempDir, FindFilesAndNames) {
  fs::create_directories(dir / "sub" / "deeper");
  // Files sit at three depths, so the counts below show that findFiles descends into subfolders.
  for (const char* f : {"a.txt", "sub/b.TXT", "sub/c.dat", "sub/deeper/d.txt"}) {
    std::ofstream(dir / f) << "x";
  }
  const Lines txt = findFiles(utf8FromPath(dir), "*.txt");
  // Three matches include "sub/b.TXT", so the pattern matches regardless of case; the first result
  // is the top-level file.
  ASSERT_EQ(txt.size(), 3u);
  EXPECT_EQ(fs::path(txt[0]).filename(), "a.txt");
  // With no pattern every file matches; "?" stands for exactly one character; a missing folder
  // gives an empty list rather than an error.
  EXPECT_EQ(findFiles(utf8FromPath(dir)).size(), 4u);
  EXPECT_EQ(findFiles(utf8FromPath(dir), "?.dat").size(), 1u);
  EXPECT_TRUE(findFiles(path("missing")).empty());

  // Only the last extension of the last path component is removed; a dot in a folder name, as in
  // "a.d/b", is not an extension.
  EXPECT_EQ(fileNameNoExt("a/b.txt"), "a/b");
  EXPECT_EQ(fileNameNoExt("a.d/b"), "a.d/b");
  EXPECT_EQ(fileNameNoExt("b"), "b");
  EXPECT_EQ(fileNameNoExt("a/b.tar.gz"), "a/b.tar");
  EXPECT_EQ(fileNameNoExt("测量/点.txt"), "测量/点");
}

// The grade is 70 when both x and y are present, plus 7 when z is present. For example, "p1,1,,5"
// has x and z but no y, so it grades 7. A fifth field, when given, replaces the grade; the sixth
// is the code; a seventh overrides the default coordinate type (the third argument, here 9). Names
// are upper-cased and fields are trimmed.
TEST(PointList, GradeFollowsTheCoordinatesPresent) {
  struct Case {
    const char* line;
    const char* name;
    int grade, coordtype;
    const char* code;
  } cases[] = {
      {"p1,1,2,3", "P1", 77, 9, ""},
      {"p1,1,2,", "P1", 70, 9, ""},
      {"p1,,,5", "P1", 7, 9, ""},
      {"p1,1,,5", "P1", 7, 9, ""},
      {"p1", "P1", 0, 9, ""},
      {"p1,1,,", "P1", 0, 9, ""},
      {"p1,1,2,3,5,CP,2", "P1", 5, 2, "CP"},
      {"点a, 1 , 2 ,3,,桩", "点A", 77, 9, "桩"},
  };
  for (const auto& c : cases) {
    const TGSIPoint p = readGSIPoint(c.line, ',', 9);
    EXPECT_EQ(p.pname, c.name) << c.line;
    EXPECT_EQ(p.grade, c.grade) << c.line;
    EXPECT_EQ(p.coordtype, c.coordtype) << c.line;
    EXPECT_EQ(p.code, c.code) << c.line;
  }
  // Exact equality holds because each field parses to the same nearest double as the literal it is
  // compared with.
  const TGSIPoint p = readGSIPoint("A,3512345.678,-12.5,0.25", ',', 0);
  EXPECT_EQ(p.x, 3512345.678);
  EXPECT_EQ(p.y, -12.5);
  EXPECT_EQ(p.z, 0.25);
}

TEST(PointList, SeparatorOfTheFirstLineServesAll) {
  // Blank and whitespace-only lines are skipped. The separator is found from the first line that
  // is not blank, here a space, and repeated spaces count as one, so "B  4 5" has x and y and
  // grades 70.
  const TGSIPoints pts = readGSIPoints({"", "A 1 2 3", "  ", "B  4 5", "C,6,7"}, false, 1);
  ASSERT_EQ(pts.size(), 3u);
  EXPECT_EQ(pts[1].pname, "B");
  EXPECT_EQ(pts[1].grade, 70);
  EXPECT_EQ(pts[2].pname, "C,6,7");  // split at spaces like the first line
  EXPECT_EQ(pts[2].grade, 0);
}

TEST(PointList, ErrorsNameFileAndLine) {
  const Lines lines = {"name,x,y", "A,1,2", "", "B,abc,2"};
  try {
    readGSIPoints(lines, true, 0, "pts.txt");
    FAIL() << "no error for a bad number";
  } catch (const TpointListError& e) {
    EXPECT_EQ(e.line, 4);
    EXPECT_EQ(e.source, "pts.txt");
    const std::string what = e.what();
    EXPECT_NE(what.find("pts.txt"), std::string::npos);
    EXPECT_NE(what.find("4"), std::string::npos);
    EXPECT_NE(what.find("abc"), std::string::npos);
  }
  // A grade field of 300 and a non-numeric seventh field are both refused with TpointListError.
  EXPECT_THROW(readGSIPoints({"A,1,2,3,300"}, false, 0), TpointListError);
  EXPECT_THROW(readGSIPoints({"A,1,2,3,,,x"}, false, 0), TpointListError);
}

TEST(PointList, GbkFileWithHeader) {
  // The file is read through readTextLines, so the GBK fallback decoding supplies the names;
  // KVT_TEST_DATA is a folder path the build defines. The third argument, 3, becomes the
  // coordinate type of points that do not give their own.
  const Lines lines = readTextLines(KVT_TEST_DATA "/foundations/points_gbk.txt");
  const TGSIPoints pts = readGSIPoints(lines, true, 3, "points_gbk.txt");
  ASSERT_EQ(pts.size(), 3u);
  EXPECT_EQ(pts[0].pname, "点A");
  EXPECT_EQ(pts[0].x, 3512345.678);
  EXPECT_EQ(pts[0].grade, 77);
  EXPECT_EQ(pts[1].pname, "K2");
  EXPECT_EQ(pts[1].grade, 70);
  EXPECT_EQ(pts[2].pname, "BM1");
  EXPECT_EQ(pts[2].z, 12.5);
  EXPECT_EQ(pts[2].grade, 7);
  EXPECT_EQ(pts[2].code, "水准");
  EXPECT_EQ(pts[2].coordtype, 3);
}

}  // namespace
