// kvtc project verbs: look into, take apart and build project container files.
#include <charconv>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <sstream>

#include "cli/cli_common.h"
#include "cli/cli_verbs.h"
#include "storage/project_file.h"
#include "storage/table_xml.h"

namespace kvt::cli {

namespace {

std::string num(std::uint64_t v) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

std::string readBytes(const std::string& path) {
  if (path == "-") return readInputBytes(path);  // at most 1 GB
  try {
    return readFileBytes(path, kMaxInputBytes);
  } catch (const StorageError& e) {
    throw UsageError(e.what());
  }
}

std::vector<PartSpan> split(const std::string& bytes, const std::string& path) {
  try {
    return splitProject(bytes, path == "-" ? std::string("standard input") : path);
  } catch (const ProjectError& e) {
    throw UsageError(e.what());
  }
}

struct PartKind {
  bool table = false;
  std::string name;
  long long count = 0;  // records of a table, lines of a text
};

PartKind kindOf(std::string_view part) {
  PartKind k;
  k.table = describeDataset(part, k.name, k.count);
  if (!k.table) k.count = static_cast<long long>(linesFromPart(part).size());
  return k;
}

// A table name as part of a file name: characters outside letters, digits, "_", "-", "." and
// non-ASCII become "_".
std::string fileSafe(const std::string& name) {
  std::string out;
  for (char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-' || c == '.' || u >= 0x80;
    out += ok ? c : '_';
  }
  return out;
}

std::filesystem::path toPath(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string fromPath(const std::filesystem::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

}  // namespace

int projectList(const std::vector<std::string>& argv) {
  const Args a = parseArgs(argv, {}, {"table"});
  if (a.positional.size() != 1) throw UsageError("expected one FILE");
  const std::string& path = a.positional[0];
  const std::string bytes = readBytes(path);
  const std::vector<PartSpan> spans = split(bytes, path);
  const bool csv = a.has("table");
  if (csv) std::cout << "part,offset,length,kind,name,count\n";
  for (std::size_t i = 0; i < spans.size(); ++i) {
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

int projectUnpack(const std::vector<std::string>& argv) {
  const Args a = parseArgs(argv, {}, {});
  if (a.positional.size() != 2) throw UsageError("expected FILE and DIR");
  const std::string& path = a.positional[0];
  const std::string bytes = readBytes(path);
  const std::vector<PartSpan> spans = split(bytes, path);
  refuseSameFile(path, a.positional[1]);
  const std::filesystem::path dir = toPath(a.positional[1]);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (!std::filesystem::is_directory(dir, ec))
    throw UsageError(a.positional[1] + ": cannot create the folder");
  const std::size_t digits = std::max<std::size_t>(2, num(spans.size()).size());
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const std::string_view part = std::string_view(bytes).substr(spans[i].offset, spans[i].length);
    const PartKind k = kindOf(part);
    std::string name = num(i + 1);
    name.insert(0, digits - name.size(), '0');
    name += k.table ? "_" + fileSafe(k.name) + ".xml" : ".txt";
    const std::string out = fromPath(dir / toPath(name));
    writeFileReplacing(out, part);
    std::cout << out << '\n';
  }
  return exitOk;
}

int projectPack(const std::vector<std::string>& argv) {
  const Args a = parseArgs(argv, {}, {});
  if (a.positional.size() < 2) throw UsageError("expected OUT and at least one PART");
  std::vector<std::string> parts;
  for (std::size_t i = 1; i < a.positional.size(); ++i) {
    if (a.positional[i] == "-") throw UsageError("a PART must be a file");
    refuseSameFile(a.positional[i], a.positional[0]);
    parts.push_back(readBytes(a.positional[i]));
  }
  std::string bytes;
  try {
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
