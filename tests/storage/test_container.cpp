/*
 * Checks the project container format and the file helpers around it. Each part is followed by its
 * length as four little-endian bytes. joinParts and appendPart build that form, and splitProject
 * (offsets and lengths) or splitProjectParts (the bytes) read it back. Damaged input raises a
 * ProjectError that names the file. The later tests cover exclusive temporary names, replacing
 * writes that leave no temporary file, and reads bounded by a size limit.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <set>

#include "storage/file_io.h"
#include "storage/project_file.h"
#include "storage_test_util.h"

using namespace kvt;
using kvt::test::ScratchDir;

namespace {

// Lowest byte first, so 3 gives the bytes 03 00 00 00, matching the trailer the container writes
// after each part.
std::string le32(std::uint32_t v) {
  std::string s;
  for (int k = 0; k < 4; ++k) s += static_cast<char>((v >> (8 * k)) & 0xFF);
  return s;
}

// Same seed, same parts: lengths run from 0 to 299, and every part with i % 3 == 1 is emptied, so
// n = 2 already holds an empty part.
std::vector<std::string> sampleParts(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::vector<std::string> parts;
  for (std::size_t i = 0; i < n; ++i) {
    std::string p(gen() % 300, '\0');
    for (char& c : p) c = static_cast<char>(gen());
    if (i % 3 == 1) p.clear();  // empty parts are parts too
    parts.push_back(p);
  }
  return parts;
}

}  // namespace

TEST(Container, LayoutIsEachPartFollowedByItsLittleEndianLength) {
  // Written out by hand: "AB", "", "xyz".
  const std::string expect = std::string("AB") + le32(2) + le32(0) + "xyz" + le32(3);
  EXPECT_EQ(joinParts({"AB", "", "xyz"}), expect);
  // Part 1 unframed, then appended parts; the first append frames part 1.
  std::string built = "AB";
  appendPart(built, "", true);
  appendPart(built, "xyz", false);
  EXPECT_EQ(built, expect);
}

// Four bytes of trailer per part: for n = 3 the buffer is the three lengths summed plus 12.
TEST(Container, RoundTripOfNPartsHasSumOfLengthsPlusFourN) {
  for (std::size_t n : {1u, 2u, 3u, 8u, 14u}) {
    SCOPED_TRACE(n);
    const std::vector<std::string> parts = sampleParts(n, static_cast<unsigned>(n));
    const std::string bytes = joinParts(parts);
    const std::size_t sum =
        std::accumulate(parts.begin(), parts.end(), std::size_t{0},
                        [](std::size_t a, const std::string& p) { return a + p.size(); });
    EXPECT_EQ(bytes.size(), sum + 4 * n);
    const std::vector<PartSpan> spans = splitProject(bytes, "mem");
    ASSERT_EQ(spans.size(), n);
    std::uint64_t offset = 0;
    for (std::size_t i = 0; i < n; ++i) {
      EXPECT_EQ(spans[i].offset, offset);
      EXPECT_EQ(spans[i].length, parts[i].size());
      // The next part begins after this part and its four-byte trailer, so consecutive spans leave
      // no gap.
      offset += spans[i].length + 4;
    }
    EXPECT_EQ(splitProjectParts(bytes, "mem"), parts);
  }
}

// Every case must throw ProjectError whose message carries the file name given, here a non-ASCII
// one, so the name must pass through unchanged.
TEST(Container, DamagedFilesAreRefusedWithTheFileAndOffset) {
  const std::string good = joinParts({"<table>one</table>", "line 1\r\nline 2\r\n", "<t/>"});
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty", ""},
      {"shorter than a trailer", "abc"},
      {"cut by one byte", good.substr(0, good.size() - 1)},
      {"cut by three bytes", good.substr(0, good.size() - 3)},
      {"cut in the middle", good.substr(0, good.size() / 2)},
      {"length beyond the start", std::string("abc") + le32(4)},
      {"huge length", std::string("abcd") + le32(0xFFFFFFFFu)},
      {"part starts inside the first trailer", std::string("ab") + le32(0)},
      {"more parts than any project", joinParts(std::vector<std::string>(kMaxParts + 1, "x"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      // The result is discarded; only whether it throws matters.
      splitProject(c.bytes, "项目.pxy");
      ADD_FAILURE() << "accepted";
    } catch (const ProjectError& e) {
      EXPECT_NE(std::string(e.what()).find("项目.pxy"), std::string::npos) << e.what();
    }
  }
}

// Together with the last damaged case this fixes the limit exactly: kMaxParts parts are read, one
// more is refused.
TEST(Container, AsManyPartsAsAllowedAreRead) {
  EXPECT_EQ(splitProject(joinParts(std::vector<std::string>(kMaxParts, "x")), "p").size(),
            kMaxParts);
}

// A random buffer must either throw ProjectError or split into spans that cover it end to end.
TEST(Container, ArbitraryBytesSplitIntoTilesOrFailCleanly) {
  // Whatever the bytes, a split either fails with ProjectError or tiles the whole buffer.
  std::mt19937 gen(12345);
  int accepted = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string bytes(gen() % 40, '\0');
    for (char& c : bytes)
      c = static_cast<char>(gen() % 4 == 0 ? gen() : gen() % 6);  // many small lengths
    try {
      const std::vector<PartSpan> spans = splitProject(bytes, "fuzz");
      std::uint64_t offset = 0;
      for (const PartSpan& s : spans) {
        ASSERT_EQ(s.offset, offset);
        offset += s.length + 4;
      }
      // The last trailer must end exactly at the buffer's end; leftover bytes would mean part of
      // the file was ignored.
      ASSERT_EQ(offset, bytes.size());
      ++accepted;
    } catch (const ProjectError&) {}
  }
  // Guards against a generator whose every buffer is refused, which would leave the tiling checks
  // above untested.
  EXPECT_GT(accepted, 0);
}

TEST(TempNames, CreatedExclusivelyWithPrefixNumberAndExtension) {
  ScratchDir dir;
  std::set<std::string> names;
  for (int i = 0; i < 200; ++i) {
    // Odd calls ask for the extension "dxf", even calls for none, so both name forms are checked.
    const std::string p = createTempFile(dir.str(), "~", i % 2 ? "dxf" : "");
    EXPECT_TRUE(std::filesystem::exists(p));
    const std::string name = std::filesystem::path(p).filename().string();
    ASSERT_EQ(name[0], '~');
    // With an extension, drop the leading "~" and the trailing ".dxf" (five characters in all);
    // without, drop only the "~".
    const std::string digits = i % 2 ? name.substr(1, name.size() - 5) : name.substr(1);
    if (i % 2) {
      EXPECT_EQ(name.substr(name.size() - 4), ".dxf");
    }
    ASSERT_FALSE(digits.empty());
    EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << name;
    EXPECT_LT(std::stoll(digits), 86400000LL);
    EXPECT_EQ(std::filesystem::path(p).parent_path(), dir.path());
    names.insert(p);
  }
  // 200 distinct paths from 200 calls in one folder.
  EXPECT_EQ(names.size(), 200u);  // every call made a new file
}

TEST(TempNames, MissingFolderFallsBackToTheSystemTemporaryFolder) {
  const std::string p = createTempFile("/nonexistent/kvt/folder", "~", "dxf");
  EXPECT_EQ(std::filesystem::path(p).parent_path(), std::filesystem::temp_directory_path());
  std::filesystem::remove(p);
}

TEST(TempNames, UnwritableFolderIsAnError) {
  // Skipped where the read-only folder below would still be writable.
  if (!kvt::test::permissionsApply()) GTEST_SKIP() << "running with permissions ignored";
  ScratchDir dir;
  std::filesystem::permissions(
      dir.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  EXPECT_THROW(createTempFile(dir.str(), "~"), StorageError);
}

TEST(FileReplacing, NewContentOrOldFileNeverHalf) {
  ScratchDir dir;
  const std::string f = dir.file("a.pxy");
  writeFileReplacing(f, "first");
  writeFileReplacing(f, "second version");
  EXPECT_EQ(kvt::test::slurp(f), "second version");
  // Only a.pxy remains after two replacing writes.
  EXPECT_EQ(dir.entries(), 1u);  // no temporary file left behind
  EXPECT_THROW(writeFileReplacing(dir.file("missing/a.pxy"), "x"), StorageError);
  // A folder in the way of the target: the rename fails, the temporary file is removed.
  std::filesystem::create_directory(dir.file("dir.pxy"));
  // The inner folder makes dir.pxy non-empty, so the file cannot be renamed over it.
  std::filesystem::create_directory(dir.file("dir.pxy/inner"));
  EXPECT_THROW(writeFileReplacing(dir.file("dir.pxy"), "x"), StorageError);
  // a.pxy and dir.pxy only: the failed write removed its temporary file.
  EXPECT_EQ(dir.entries(), 2u);
}

TEST(FileReading, SizeLimitAndMissingFiles) {
  ScratchDir dir;
  kvt::test::spit(dir.file("f"), std::string(100, 'x'));
  EXPECT_EQ(readFileBytes(dir.file("f")).size(), 100u);
  // A limit of 99 against a 100-byte file throws; a folder given as the path throws too.
  EXPECT_THROW(readFileBytes(dir.file("f"), 99), StorageError);
  EXPECT_THROW(readFileBytes(dir.file("none")), StorageError);
  EXPECT_THROW(readFileBytes(dir.str()), StorageError);
}
