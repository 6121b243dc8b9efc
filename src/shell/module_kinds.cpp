#include "shell/module_kinds.h"

#include <algorithm>
#include <cctype>

namespace kvt::shell {

const std::array<ModuleKindInfo, moduleKindCount>& moduleKinds() {
  static const std::array<ModuleKindInfo, moduleKindCount> kinds = {{
      {kindGPS, "TGPSmainForm", "GPS网平差", "GPS网项目&GA", {"GA", "VCT"}},
      {kindPlane, "Tpmainform", "边角网平差", "导线网项目px&y", {"PXY", "XY", "IN2"}},
      {kindLevel, "THtform", "水准平差", "水准网项目&Htr", {"HTR", "IN1"}},
      {kindTools, "Ttoolform", "工具", "工具", {}},
      {kindRoad, "TroadForm", "线路计算", "线路中线项目&Rd", {"RD"}},
      {kindBreakthrough, "TTTEform", "隧道测量贯通误差预计", "隧道贯通设计Tt&E", {"TTE"}},
      {kindSection, "Ttpmainform", "隧道断面分析", "隧道断面分析&Tp", {"TP"}},
      {kindMap, "TveyermapFrm", "图", "图形T&M", {"TM"}},
  }};
  return kinds;
}

const ModuleKindInfo& moduleKind(int index) {
  if (index < 0 || index >= moduleKindCount) index = kindTools;
  return moduleKinds()[static_cast<std::size_t>(index)];
}

static std::string toUpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

static bool isBlank(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

std::string upperExtension(std::string_view path) {
  // Trailing blanks are not part of a name typed or passed on the command line.
  while (!path.empty() && (path.back() == ' ' || path.back() == '\t')) path.remove_suffix(1);
  const std::size_t slash = path.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  return toUpperAscii(name.substr(dot + 1));
}

int kindForFile(std::string_view path) {
  if (isBlank(path)) return -1;
  const std::string ext = upperExtension(path);
  if (!ext.empty()) {
    for (const ModuleKindInfo& k : moduleKinds())
      if (std::find(k.extensions.begin(), k.extensions.end(), ext) != k.extensions.end())
        return k.index;
  }
  return kindTools;
}

const std::vector<FileFilterEntry>& projectFileFilter() {
  static const std::vector<FileFilterEntry> entries = {
      {"GPS项目(.ga)", "*.GA", ".GA"},       {"平面导线网项目(.pxy)", "*.pxy", ".pxy"},
      {"水准网项目(.htr)", "*.htr", ".htr"}, {"道路项目(.rd)", "*.rd", ".RD"},
      {"隧道断面项目(.tp)", "*.tp", ".tp"},  {"文本图形(.tm)", "*.tm", ".tm"},
      {"文本文件(*.TXT)", "*.TXT", ".txt"},  {"XML文件(*.xml)", "*.XML", ""},
      {"所有文件(.*)", "*.*", ""},
  };
  return entries;
}

int filterEntryForExtension(std::string_view ext) {
  if (!ext.empty() && ext.front() == '.') ext.remove_prefix(1);
  const std::string want = toUpperAscii(ext);
  const auto& entries = projectFileFilter();
  if (!want.empty()) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      std::string_view pat = entries[i].pattern;
      if (pat.size() > 2 && toUpperAscii(pat.substr(2)) == want) return static_cast<int>(i) + 1;
    }
  }
  return static_cast<int>(entries.size());
}

static std::string replaceExtension(std::string_view name, std::string_view ext) {
  const std::size_t slash = name.find_last_of("/\\");
  const std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
  const std::size_t dot = name.rfind('.');
  std::string out(name);
  if (dot != std::string_view::npos && dot >= start) out.erase(dot);
  out += ext;
  return out;
}

std::string savedFileName(std::string_view typed, int entry, std::string_view defaultExt) {
  if (isBlank(typed)) return {};
  const auto& entries = projectFileFilter();
  if (entry >= 1 && entry <= static_cast<int>(entries.size())) {
    const char* forced = entries[static_cast<std::size_t>(entry) - 1].forcedExt;
    if (*forced) return replaceExtension(typed, forced);
  }
  std::string out(typed);
  if (entry == static_cast<int>(entries.size()) && upperExtension(typed).empty() &&
      !defaultExt.empty()) {
    if (defaultExt.front() != '.') out += '.';
    out += defaultExt;
  }
  return out;
}

}  // namespace kvt::shell
