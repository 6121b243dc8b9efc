// The kinds of module window the workbench opens, and how a file name picks one.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace kvt::shell {

// Index of a module kind: the value the chooser, "新建上次项目" and "lastItem" use.
enum ModuleKind : int {
  kindGPS = 0,
  kindPlane = 1,
  kindLevel = 2,
  kindTools = 3,
  kindRoad = 4,
  kindBreakthrough = 5,
  kindSection = 6,
  kindMap = 7,
};
inline constexpr int moduleKindCount = 8;

struct ModuleKindInfo {
  int index;
  const char* windowClass;              // e.g. "TGPSmainForm"
  const char* caption;                  // window caption
  const char* chooserButton;            // chooser button text, with its "&" accelerator
  std::vector<std::string> extensions;  // upper case, without the point; empty for none
};

const std::array<ModuleKindInfo, moduleKindCount>& moduleKinds();
const ModuleKindInfo& moduleKind(int index);  // index outside 0..7 gives the tools kind

// The extension of the file-name part of `path` (after its last "."), in upper case ASCII;
// empty when the name has no point. "/a.b/c" has none.
std::string upperExtension(std::string_view path);

// The module kind that opens `path`: "GA"/"VCT" GNSS, "PXY"/"XY"/"IN2" plane, "HTR"/"IN1"
// levelling, "RD" road, "TTE" breakthrough, "TP" sections, "TM" map, anything else the text
// tools.
// A blank name gives -1 (nothing is opened).
int kindForFile(std::string_view path);

// --- File dialogs ---------------------------------------------------------------------

struct FileFilterEntry {
  const char* description;  // e.g. "GPS项目(.ga)"
  const char* pattern;      // e.g. "*.GA"
  const char* forcedExt;    // extension the save dialog gives the name; "" keeps it as typed
};
// The project file filter of the open and save dialogs, entries numbered from 1.
const std::vector<FileFilterEntry>& projectFileFilter();
// 1-based index of the filter entry whose extension is `ext` (with or without the point,
// any letter case); the "所有文件" entry when none matches.
int filterEntryForExtension(std::string_view ext);

// The name the save dialog returns for `typed` when filter entry `entry` (1-based) was
// chosen: entries with a forced extension replace the typed extension (or add it); the XML
// entry keeps the name; the all-files entry keeps it too, adding `defaultExt` when the typed
// name has no extension. An empty name stays empty.
std::string savedFileName(std::string_view typed, int entry, std::string_view defaultExt);

}  // namespace kvt::shell
