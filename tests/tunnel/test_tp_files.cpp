// The module ".JPG" container and the names of section pictures.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../scratch_dir.h"
#include "storage/file_io.h"
#include "tunnel/survey_profile.h"
#include "tunnel/tp_dm.h"
#include "tunnel/tp_files.h"

namespace kvt {
namespace {

// Three survey points, only the first carrying a value a, so a round trip shows both a set value
// and empty ones.
Table sampleTable() {
  Table t = makeSurveyTable();
  TsurveyPoints pts;
  for (int k = 1; k <= 3; ++k) {
    TsurveyPoint p;
    p.num = k;
    p.X = 10 * k;
    p.Y = 20 * k;
    p.H = 1.5 * k;
    p.S = -k;
    pts.push_back(p);
  }
  pts[0].a = 1234.5;
  writeSurveyRows(t, pts);
  return t;
}

// Writes v as four little-endian bytes, the form of the container's trailing length that the cases
// below forge.
std::string le32(std::uint32_t v) {
  std::string s;
  for (int k = 0; k < 4; ++k) s.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
  return s;
}

TEST(JpgContainer, PictureTableAndLengthRoundTrip) {
  const std::string picture("\xFF\xD8\xFF\xE0 picture bytes \xFF\xD9", 22);
  const Table t = sampleTable();
  // The container carries the picture followed by the table; jpgPicture and readJpgTable each take
  // their part back out of the same bytes.
  const std::string bytes = jpgContainer(picture, t);
  EXPECT_EQ(jpgPicture(bytes, "x.jpg"), picture);
  Table back = makeSurveyTable();
  readJpgTable(bytes, back, "x.jpg");
  const TsurveyPoints pts = readSurveyRows(back);
  ASSERT_EQ(pts.size(), 3u);
  EXPECT_DOUBLE_EQ(pts[2].H, 4.5);
  EXPECT_DOUBLE_EQ(*pts[0].a, 1234.5);
}

TEST(JpgContainer, ForeignOrDamagedFilesAreRefusedAndTheTableKept) {
  const std::string camera =
      std::string("\xFF\xD8\xFF\xE1", 4) + std::string(300, 'x') + std::string("\xFF\xD9", 2);
  const std::string good = jpgContainer("pic", sampleTable());
  // Strips the three picture bytes and the four length bytes, leaving the table text alone so
  // cases can pair it with forged lengths.
  const std::string xml = good.substr(3, good.size() - 7);
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"a camera picture", camera},
      {"empty", ""},
      {"only a length", le32(0)},
      {"length zero", "pic" + le32(0)},
      {"length beyond the file", "pic" + xml + le32(static_cast<std::uint32_t>(xml.size() + 4))},
      {"huge length", "pic" + xml + le32(0xFFFFFFF0u)},
      {"truncated", good.substr(0, good.size() - 1)},
      {"bytes that are no table", "pic<notxml>" + le32(9)},
      {"a table of another kind", "pic" +
                                      [] {
                                        Table other("ADO_other", {realField("Q")});
                                        return jpgContainer("", other);
                                      }()},
  };
  // Each case starts from a three-row table; the check after the try shows that a refused file
  // leaves those rows in place.
  for (const Case& c : cases) {
    Table t = sampleTable();
    try {
      readJpgTable(c.bytes, t, "DK1.JPG");
      // Reached only if readJpgTable returned instead of throwing.
      ADD_FAILURE() << c.what << " was read";
    } catch (const StorageError& e) {
      // The error must carry both the format message and the file name that was passed in.
      EXPECT_NE(std::string(e.what()).find("载入了错误格式的文件！"), std::string::npos) << c.what;
      EXPECT_NE(std::string(e.what()).find("DK1.JPG"), std::string::npos) << c.what;
    }
    EXPECT_EQ(t.storedRowCount(), 3) << c.what;
  }
}

TEST(JpgContainer, FilesOnDisk) {
  test::ScratchDir dir;
  saveJpgFile(dir.file("a.jpg"), "pic", sampleTable());
  Table t = makeSurveyTable();
  loadJpgFile(dir.file("a.jpg"), t);
  EXPECT_EQ(t.storedRowCount(), 3);
  // A camera picture with an EXIF marker and no table behind it.
  std::ofstream(dir.file("camera.JPG"), std::ios::binary) << "\xFF\xD8\xFF\xE1 exif \xFF\xD9";
  EXPECT_THROW(loadJpgFile(dir.file("camera.JPG"), t), StorageError);
  EXPECT_EQ(t.storedRowCount(), 3);
}

TEST(PictureNames, SafeAndUniqueInsideTheFolder) {
  test::ScratchDir dir;
  const std::filesystem::path folder(dir.str());
  struct Case {
    std::string name, file;
  } cases[] = {{"DK5+650", "DK5+650.jpg"},
               {"", "独立断面.jpg"},
               {"../../etc/passwd", "_.._etc_passwd.jpg"},
               {"C:\\tmp\\x", "C__tmp_x.jpg"},
               {"a\nb?*", "a_b__.jpg"},
               {"..", "独立断面.jpg"}};
  // The cases show separators, line breaks and wildcards becoming underscores, an empty name or
  // ".." becoming 独立断面, and every result staying directly inside the folder.
  for (const Case& c : cases) {
    const std::string p = pictureFileName(dir.str(), c.name);
    EXPECT_EQ(std::filesystem::path(p).parent_path(), folder) << c.name;
    EXPECT_EQ(std::filesystem::path(p).filename().string(), c.file) << c.name;
  }
  // Unplaced sections no longer overwrite each other.
  const std::string first = pictureFileName(dir.str(), "");
  // Creating the first file on disk makes the next request for the same name pick a numbered one.
  std::ofstream(first) << "x";
  const std::string second = pictureFileName(dir.str(), "");
  EXPECT_NE(first, second);
  EXPECT_EQ(std::filesystem::path(second).filename().string(), "独立断面_2.jpg");
  // The third argument lists names already handed out but not yet written, so _2 is skipped as
  // well.
  const std::string third = pictureFileName(dir.str(), "", {second});
  EXPECT_EQ(std::filesystem::path(third).filename().string(), "独立断面_3.jpg");
}

}  // namespace
}  // namespace kvt
