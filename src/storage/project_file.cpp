#include "storage/project_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "foundations/text_file.h"
#include "foundations/utf8.h"
#include "storage/table_xml.h"
#include "storage/xml_helper.h"

namespace kvt {

namespace {

std::string num(std::uint64_t v) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

std::string realText(double v) {
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

// A number in a project's table that no survey value comes near (1e308 typed into a part by
// hand, a damaged file) is refused before a computation turns it into inf or nan; on saving
// too, so that every project written opens again.
void checkTableRange(const Table& t, const std::string& path, const char* outcome) {
  for (int f = 0; f < t.fieldCount(); ++f) {
    if (t.field(f).type != FieldType::Real) continue;
    for (int r = 0; r < t.storedRowCount(); ++r) {
      const double* v = std::get_if<double>(&t.storedValue(r, f));
      if (v && std::isfinite(*v) && !(std::fabs(*v) <= kMaxProjectValue))
        throw ProjectError("项目 " + path + " 的表格 " + t.name() + " 第 " +
                           num(static_cast<std::uint64_t>(r) + 1) + " 行字段 " + t.field(f).name +
                           " 的数值 " + realText(*v) + " 超出范围（绝对值应不超过 1e100），" +
                           outcome);
    }
  }
}

void putLength(std::string& out, std::uint64_t length) {
  if (length > std::numeric_limits<std::uint32_t>::max())
    throw ProjectError("项目部分太长（" + num(length) + " 字节），超过 4 GB");
  for (int k = 0; k < 4; ++k) out += static_cast<char>((length >> (8 * k)) & 0xFF);
}

std::uint32_t getLength(std::string_view bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (int k = 3; k >= 0; --k)
    v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(k)]);
  return v;
}

}  // namespace

void appendPart(std::string& project, std::string_view part, bool firstAppend) {
  if (firstAppend) putLength(project, project.size());
  project.append(part);
  putLength(project, part.size());
}

std::string joinParts(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) appendPart(out, p, false);
  return out;
}

std::vector<PartSpan> splitProject(std::string_view bytes, const std::string& source) {
  if (bytes.size() < 4)
    throw ProjectError(source + ": 不是项目文件（长度 " + num(bytes.size()) +
                       " 字节，放不下长度记录）");
  std::vector<PartSpan> spans;
  std::size_t p = bytes.size() - 4;  // position of the current length trailer
  // Each step moves p back by at least 4 bytes, so the loop ends.
  for (;;) {
    const std::uint32_t len = getLength(bytes, p);
    if (len > p)
      throw ProjectError(source + ": 项目文件已损坏：偏移 " + num(p) + " 处记录的部分长度 " +
                         num(len) + " 超出文件开头（文件可能被截断）");
    const std::size_t start = p - len;
    if (spans.size() == kMaxParts)
      throw ProjectError(source + ": 不是项目文件（多于 " + num(kMaxParts) + " 个部分）");
    spans.push_back({start, len});
    if (start == 0) break;
    if (start < 4)
      throw ProjectError(source + ": 项目文件已损坏：偏移 " + num(start) +
                         " 处的部分前面没有长度记录");
    p = start - 4;
  }
  // Zero bytes read as a chain of empty parts (40 000 of them make 10 000): a file of nothing
  // but empty parts, or with more of them than any project saves, is not a project.
  const auto empty = static_cast<std::size_t>(
      std::count_if(spans.begin(), spans.end(), [](const PartSpan& s) { return s.length == 0; }));
  if (empty == spans.size())
    throw ProjectError(source + ": 不是项目文件（" + num(spans.size()) + " 个部分全是空的）");
  if (empty > kMaxEmptyParts)
    throw ProjectError(source + ": 不是项目文件（" + num(empty) + " 个空的部分，最多 " +
                       num(kMaxEmptyParts) + " 个）");
  return {spans.rbegin(), spans.rend()};
}

std::vector<std::string> splitProjectParts(std::string_view bytes, const std::string& source) {
  std::vector<std::string> parts;
  for (const PartSpan& s : splitProject(bytes, source))
    parts.emplace_back(bytes.substr(s.offset, s.length));
  return parts;
}

std::string textPart(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) {
    out += l;
    out += "\r\n";
  }
  return out;
}

std::vector<std::string> linesFromPart(std::string_view part) {
  return splitLines(decodeText(part));
}

std::string projectBytes(const std::string& path, const std::vector<ProjectPiece>& pieces) {
  std::string bytes;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const ProjectPiece& pc = pieces[i];
    std::string part;
    try {
      if (pc.table) {
        checkTableRange(*pc.table, path, "项目没有保存");
        part = tableToXml(*pc.table);
      } else if (pc.lines) {
        part = textPart(*pc.lines);
      }
    } catch (const ProjectError&) {
      throw;
    } catch (const std::exception& e) {
      throw ProjectError(path + ": 第 " + num(i + 1) + " 部分不能保存: " + e.what());
    }
    appendPart(bytes, part, false);
  }
  return bytes;
}

void saveProject(const std::string& path, const std::vector<ProjectPiece>& pieces) {
  const std::string bytes = projectBytes(path, pieces);
  try {
    writeFileReplacing(path, bytes);
  } catch (const StorageError& e) {
    throw ProjectError(e.what());
  }
}

int openProject(const std::string& path, const std::vector<ProjectPiece>& pieces) {
  std::string bytes;
  try {
    bytes = readFileBytes(path);
  } catch (const StorageError& e) {
    throw ProjectError(e.what());
  }
  const std::vector<PartSpan> spans = splitProject(bytes, path);

  std::vector<Table> tables;
  std::vector<std::vector<std::string>> texts(pieces.size());
  tables.reserve(pieces.size());
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const ProjectPiece& pc = pieces[i];
    const bool present = i < spans.size();
    const std::string_view part =
        present ? std::string_view(bytes).substr(spans[i].offset, spans[i].length)
                : std::string_view();
    const std::string where = path + " 第 " + num(i + 1) + " 部分";
    try {
      if (pc.table) {
        if (present) {
          // A part belongs to its slot: a misordered or foreign file must not load one table
          // into another.
          std::string name;
          long long records = 0;
          if (describeDataset(part, name, records) && !pc.table->name().empty() &&
              !sameText(name, pc.table->name()))
            throw ProjectError(where + ": 存放的是表格 " + name + "，这里应是表格 " +
                               pc.table->name() +
                               "（项目文件的部分顺序不对，或不是本模块的项目文件），项目未打开");
          tables.push_back(tableFromXml(part, pc.table, where));
          checkTableRange(tables.back(), path, "项目未打开");
        } else {
          tables.push_back(pc.table->cloneStructure());
        }
      } else {
        tables.emplace_back();
        std::string name;
        long long records = 0;
        if (pc.lines && present && describeDataset(part, name, records))
          throw ProjectError(where + ": 存放的是表格 " + name +
                             "，这里应是文本（项目文件的部分顺序不对，或不是本模块的项目文件），"
                             "项目未打开");
        if (pc.lines && present) texts[i] = linesFromPart(part);
      }
    } catch (const std::exception& e) {
      throw ProjectError(e.what());
    }
  }
  // Every part has loaded: hand the contents over.
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].table) {
      pieces[i].table->swapContents(tables[i]);
    } else if (pieces[i].lines) {
      pieces[i].lines->swap(texts[i]);
    }
  }
  return static_cast<int>(spans.size());
}

}  // namespace kvt
