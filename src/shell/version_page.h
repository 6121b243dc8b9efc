// The published-version page: its markers and what the version label shows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kvt::shell {

// This program's version as the version check and the about box know it.
inline constexpr const char* programVersion = "3.721";
inline constexpr double programVersionValue = 3.721;

struct VersionPage {
  std::string version;  // the five characters after "KVT_Ver"; empty when absent
  std::string prefix;   // after "<!--FH"
  std::string baText;   // after "<!--BA"
  std::string hint;     // after "<!--CLICK"
};
// Reads the markers of a page already decoded to UTF-8. Each marker text is at most 80
// characters, cut at the first "-->".
VersionPage parseVersionPage(std::string_view page);

struct VersionLabel {
  std::string text;
  std::string hint;
  long tag = 0;  // published version × 10000, rounded; 0 when no newer one
  bool newer = false;
};
// "本机软件已是当前最新版" unless the page names a version above `current`; then the prefix
// followed by the version, with the page's hint.
VersionLabel versionLabel(const VersionPage& page, double current = programVersionValue);

// The about box's version text: "Version3.721(2008-" + year + ")".
std::string aboutVersionText(int year);

struct ModuleVersion {
  const char* caption;
  const char* version;
};
const std::vector<ModuleVersion>& moduleVersions();

}  // namespace kvt::shell
