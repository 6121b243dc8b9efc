/*
 * Reads and writes the tunnel module's section files. A module ".JPG" is the picture bytes
 * followed by the table's XML and that XML's length in four bytes. tablePart reads the length back
 * from the last four bytes and returns the table span. readJpgTable parses that span, and
 * jpgPicture cuts it off to leave the picture. ".SVY" files store the section's chainage in the
 * first row's `a`, and loading hands it back separately. pictureFileName picks a free path,
 * acceptable to the file system, for a section picture.
 */
#include "tunnel/tp_files.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>

#include "storage/file_io.h"
#include "storage/table_xml.h"
#include "tunnel/tp_dm.h"

namespace kvt {

namespace {

[[noreturn]] void wrongFormat(const std::string& source) {
  throw StorageError(source + ": " + kWrongFormat);
}

// The table span of a container after the checks.
std::string_view tablePart(std::string_view bytes, const std::string& source) {
  // Fewer than five bytes cannot hold the four length bytes plus a table of at least one byte.
  if (bytes.size() < 5) wrongFormat(source);
  const auto* e = reinterpret_cast<const unsigned char*>(bytes.data() + bytes.size() - 4);
  // e[0] is the lowest byte. For example, a 100-byte file whose length reads 30 puts the table at
  // bytes 66..95 and the picture at 0..65.
  const std::uint64_t L = std::uint64_t{e[0]} | (std::uint64_t{e[1]} << 8) |
                          (std::uint64_t{e[2]} << 16) | (std::uint64_t{e[3]} << 24);
  if (L == 0 || L > bytes.size() - 4) wrongFormat(source);
  return bytes.substr(bytes.size() - 4 - L, L);
}

}  // namespace

std::string jpgContainer(std::string_view picture, const Table& table) {
  const std::string xml = tableToXml(table);
  // The length has to fit in the four trailing bytes.
  if (xml.size() > 0xFFFFFFFFull) throw StorageError("表格太大");
  std::string out(picture);
  out += xml;
  const auto L = static_cast<std::uint32_t>(xml.size());
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<char>((L >> (8 * k)) & 0xFF));
  return out;
}

void readJpgTable(std::string_view bytes, Table& target, const std::string& source) {
  const std::string_view part = tablePart(bytes, source);
  std::string name;
  long long records = 0;
  if (!describeDataset(part, name, records)) wrongFormat(source);
  try {
    // This first read uses no template and only checks that X, Y and H exist. The second read uses
    // the survey table's layout, under the dataset's name unless `target` already has a name.
    const Table raw = tableFromXml(part, nullptr, source);
    for (const char* f : {"X", "Y", "H"})
      if (!raw.hasField(f)) wrongFormat(source);
    Table like = makeSurveyTable(target.name().empty() ? name : target.name());
    Table t = tableFromXml(part, &like, source);
    // Assigning last leaves `target` untouched whenever any read or check throws.
    target.assign(t);
  } catch (const StorageError&) {
    throw;
  } catch (const std::exception&) {
    // Any other exception from parsing becomes the format error naming the source.
    wrongFormat(source);
  }
}

std::string jpgPicture(std::string_view bytes, const std::string& source) {
  const std::string_view part = tablePart(bytes, source);
  return std::string(bytes.substr(0, bytes.size() - 4 - part.size()));
}

void saveJpgFile(const std::string& path, std::string_view picture, const Table& table) {
  writeFileReplacing(path, jpgContainer(picture, table));
}

void loadJpgFile(const std::string& path, Table& target) {
  // The whole file is read, with the size capped at 2^28 bytes.
  readJpgTable(readFileBytes(path, std::size_t{1} << 28), target, path);
}

void saveSvyFile(const std::string& path, const TsurveyPoints& points,
                 std::optional<double> chainage) {
  TsurveyPoints rows = points;
  sortByNum(rows);
  // Whatever `a` the first row held is overwritten by the chainage.
  if (!rows.empty()) rows.front().a = chainage;
  Table t = makeSurveyTable();
  writeSurveyRows(t, rows);
  saveTableFile(t, path);
}

TsurveyPoints loadSvyFile(const std::string& path, std::optional<double>* chainage) {
  Table raw("ADO_surveyProfile");
  loadTableFile(path, raw);
  // The fields are checked on a raw read first, so a table without X, Y and H is rejected before
  // the typed load.
  for (const char* f : {"X", "Y", "H"})
    if (!raw.hasField(f)) throw StorageError(path + ": " + kWrongFormat);
  Table t = makeSurveyTable();
  loadTableFile(path, t);
  TsurveyPoints pts = readSurveyRows(t);
  if (chainage) *chainage = pts.empty() ? std::nullopt : pts.front().a;
  // The chainage is cleared from the first point so it is not taken as a point value.
  if (!pts.empty()) pts.front().a.reset();
  return pts;
}

std::string pictureFileName(const std::string& folder, const std::string& name,
                            const std::vector<std::string>& taken) {
  std::string safe;
  for (unsigned char c : name) {
    const bool bad = c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':' || c == '*' ||
                     c == '?' || c == '"' || c == '<' || c == '>' || c == '|';
    safe.push_back(bad ? '_' : static_cast<char>(c));
  }
  // No name may climb out of the folder or hide: leading dots and blanks go.
  while (!safe.empty() && (safe.front() == '.' || safe.front() == ' ')) safe.erase(safe.begin());
  while (!safe.empty() && (safe.back() == '.' || safe.back() == ' ')) safe.pop_back();
  if (safe.empty()) safe = "独立断面";
  // The name is cut to 120 bytes before ".jpg" and any running number are added.
  if (safe.size() > 120) safe.resize(120);
  namespace fs = std::filesystem;
  auto used = [&](const std::string& file) {
    std::error_code ec;
    if (fs::exists(fs::path(folder) / file, ec)) return true;
    return std::find(taken.begin(), taken.end(), (fs::path(folder) / file).string()) != taken.end();
  };
  std::string file = safe + ".jpg";
  // Numbering starts at 2: if "K1+200.jpg" is used, the next try is "K1+200_2.jpg", then "_3".
  // `taken` holds full paths, so it is compared with the folder-joined name. The search stops at
  // 99999.
  for (int k = 2; used(file) && k < 100000; ++k) file = safe + "_" + std::to_string(k) + ".jpg";
  return (fs::path(folder) / file).string();
}

}  // namespace kvt
