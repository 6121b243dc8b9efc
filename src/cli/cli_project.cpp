// kvtc project verbs: look into, take apart and build project container files.
#include <charconv>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <sstream>

#include "cli/cli_common.h"
#include "cli/cli_verbs.h"
#include "foundations/files.h"
#include "foundations/utf8.h"
#include "storage/project_file.h"
#include "storage/table_xml.h"

namespace kvt::cli {

namespace {

std::string num(std::uint64_t v) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

// A storage failure becomes a usage error, so an unreadable or oversized file is reported as bad
// input.
std::string readBytes(const std::string& path) {
  if (path == "-") return readInputBytes(path);  // at most 1 GB
  try {
    return readFileBytes(path, kMaxInputBytes);
  } catch (const StorageError& e) {
    throw UsageError(e.what());
  }
}

// Messages name "-" as standard input; a malformed container becomes a usage error.
std::vector<PartSpan> split(const std::string& bytes, const std::string& path) {
  try {
    return splitProject(bytes, path == "-" ? std::string("standard input") : path);
  } catch (const ProjectError& e) {
    throw UsageError(e.what());
  }
}

// Sorts a part as a table (with its name) or as plain text; only the meaning of count differs.
struct PartKind {
  bool table = false;
  std::string name;
  long long count = 0;  // records of a table, lines of a text
};

PartKind kindOf(std::string_view part) {
  PartKind k;
  // When describeDataset rejects the part, count is recomputed as the part's line count and name
  // stays as it was left.
  k.table = describeDataset(part, k.name, k.count);
  if (!k.table) k.count = static_cast<long long>(linesFromPart(part).size());
  return k;
}

// The most bytes of a table's name that go into a part's file name.
constexpr std::size_t kMaxNameBytes = 200;

// A table name as part of a file name: characters outside letters, digits, "_", "-", "." and
// valid non-ASCII UTF-8 become "_" (a byte that is not UTF-8 never reaches a file name), cut to
// kMaxNameBytes whole characters; `cut` tells whether anything was cut off.
std::string fileSafe(const std::string& name, bool& cut) {
  std::string out;
  cut = false;
  // utf8Next advances pos past one character, so each piece keeps a character whole: "路线 A/B"
  // becomes "路线_A_B".
  for (std::size_t pos = 0; pos < name.size();) {
    const std::size_t start = pos;
    const char32_t c = utf8Next(name, pos);
    std::string piece;
    // U+FFFD falls to the ASCII test, fails it and becomes "_", so a bad byte never reaches the
    // file name.
    if (c >= 0x80 && c != U'\uFFFD') {
      piece = name.substr(start, pos - start);
    } else {
      const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '_' || c == '-' || c == '.';
      piece = ok ? std::string(1, static_cast<char>(c)) : std::string("_");
    }
    // The whole character that would pass 200 bytes is dropped, so a 3-byte character starting at
    // byte 199 leaves 198 bytes.
    if (out.size() + piece.size() > kMaxNameBytes) {
      cut = true;
      break;
    }
    out += piece;
  }
  return out;
}

}  // namespace

constexpr Option kProjectListOptions[] = {
    {"table", "", "", "", "comma-separated lines under a header"},
};
const Options projectListOptions{kProjectListOptions};

int projectList(const std::vector<std::string>& argv) {
  const Args a = parseArgs(argv, projectListOptions);
  if (a.positional.size() != 1) throw UsageError("expected one FILE");
  const std::string& path = a.positional[0];
  const std::string bytes = readBytes(path);
  const std::vector<PartSpan> spans = split(bytes, path);
  const bool csv = a.has("table");
  // With --table the output is CSV with a header; without it, fields are separated by spaces and a
  // table name is printed unquoted.
  if (csv) std::cout << "part,offset,length,kind,name,count\n";
  for (std::size_t i = 0; i < spans.size(); ++i) {
    // Views into the bytes read once; part numbers printed below start at 1.
    const PartKind k = kindOf(std::string_view(bytes).substr(spans[i].offset, spans[i].length));
    const std::string kind = k.table ? "table" : "text";
    if (csv) {
      std::cout << num(i + 1) << ',' << num(spans[i].offset) << ',' << num(spans[i].length) << ','
                << kind << ',' << csvField(k.name) << ','
                << num(static_cast<std::uint64_t>(k.count)) << '\n';
    } else {
      std::cout << num(i + 1) << ' ' << num(spans[i].offset) << ' ' << num(spans[i].length) << ' '
                << kind;
      if (k.table) std::cout << ' ' << k.name;
      std::cout << ' ' << num(static_cast<std::uint64_t>(k.count)) << '\n';
    }
  }
  return exitOk;
}

const Options projectUnpackOptions{};

int projectUnpack(const std::vector<std::string>& argv) {
  const Args a = parseArgs(argv, projectUnpackOptions);
  if (a.positional.size() != 2) throw UsageError("expected FILE and DIR");
  const std::string& path = a.positional[0];
  const std::string bytes = readBytes(path);
  const std::vector<PartSpan> spans = split(bytes, path);
  // Checked after reading the input, before anything is created or written in DIR.
  refuseSameFile(path, a.positional[1]);
  const std::filesystem::path dir = pathFromUtf8(a.positional[1]);
  std::error_code ec;
  // The error code is ignored; the is_directory test alone decides whether DIR can be used.
  std::filesystem::create_directories(dir, ec);
  if (!std::filesystem::is_directory(dir, ec))
    throw UsageError(a.positional[1] + ": cannot create the folder");
  // Zero-padding width: 7 parts give 01 to 07, and 120 parts give 001 to 120, so the names sort in
  // part order.
  const std::size_t digits = std::max<std::size_t>(2, num(spans.size()).size());
  // One search for what a cut-off unpack left, instead of one per part.
  removeSaveLeftovers(a.positional[1]);
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const std::string_view part = std::string_view(bytes).substr(spans[i].offset, spans[i].length);
    const PartKind k = kindOf(part);
    std::string name = num(i + 1);
    name.insert(0, digits - name.size(), '0');
    bool cut = false;
    // Table parts become "03_name.xml" and text parts "03.txt"; an empty table name gives
    // "03_.xml".
    name += k.table ? "_" + fileSafe(k.name, cut) + ".xml" : ".txt";
    // The warning goes to standard error, so standard output still lists only the written paths.
    if (cut)
      std::cerr << inputName(path) << ": 第 " << num(i + 1) << " 部分的表名长于 "
                << num(kMaxNameBytes) << " 字节，文件名只用它的前 " << num(kMaxNameBytes)
                << " 字节\n";
    const std::string out = utf8FromPath(dir / pathFromUtf8(name));
    writeFileReplacing(out, part, false);
    std::cout << out << '\n';
  }
  return exitOk;
}

const Options projectPackOptions{};

int projectPack(const std::vector<std::string>& argv) {
  const Args a = parseArgs(argv, projectPackOptions);
  if (a.positional.size() < 2) throw UsageError("expected OUT and at least one PART");
  // The part count is checked before any part is read.
  if (a.positional.size() - 1 > kMaxParts)
    throw UsageError("more than " + num(kMaxParts) + " parts: no project holds so many");
  std::vector<std::string> parts;
  for (std::size_t i = 1; i < a.positional.size(); ++i) {
    // Every part is read whole from a file, and none may be the output file.
    if (a.positional[i] == "-") throw UsageError("a PART must be a file");
    refuseSameFile(a.positional[i], a.positional[0]);
    parts.push_back(readBytes(a.positional[i]));
  }
  std::string bytes;
  try {
    // Joining errors become usage errors; OUT is written only after every part has been read and
    // joined.
    bytes = joinParts(parts);
  } catch (const ProjectError& e) {
    throw UsageError(e.what());
  }
  writeFileReplacing(a.positional[0], bytes);
  std::cout << a.positional[0] << ": " << num(parts.size()) << " parts, " << num(bytes.size())
            << " bytes\n";
  return exitOk;
}

}  // namespace kvt::cli
