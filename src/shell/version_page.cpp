#include "shell/version_page.h"

#include <cmath>

#include "foundations/numtext.h"
#include "foundations/utf8.h"

namespace kvt::shell {

static std::string firstChars(std::string_view s, std::size_t count) {
  std::size_t pos = 0;
  for (std::size_t n = 0; n < count && pos < s.size(); ++n) kvt::utf8Next(s, pos);
  return std::string(s.substr(0, pos));
}

static std::string markerText(std::string_view page, std::string_view marker) {
  const std::size_t at = page.find(marker);
  if (at == std::string_view::npos) return {};
  std::string t = firstChars(page.substr(at + marker.size()), 80);
  const std::size_t end = t.find("-->");
  if (end != std::string::npos) t.erase(end);
  return t;
}

VersionPage parseVersionPage(std::string_view page) {
  VersionPage p;
  const std::size_t at = page.find("KVT_Ver");
  if (at != std::string_view::npos) p.version = kvt::trim(firstChars(page.substr(at + 7), 5));
  p.prefix = markerText(page, "<!--FH");
  p.baText = markerText(page, "<!--BA");
  p.hint = markerText(page, "<!--CLICK");
  return p;
}

VersionLabel versionLabel(const VersionPage& page, double current) {
  VersionLabel l;
  double v = 0;
  if (!page.version.empty() && kvt::tryTxtToFloat(page.version, v) && std::isfinite(v) &&
      v > current + 1e-9) {
    l.text = page.prefix + page.version;
    l.hint = page.hint;
    l.tag = std::lround(v * 10000);
    l.newer = true;
  } else {
    l.text = "本机软件已是当前最新版";
  }
  return l;
}

std::string aboutVersionText(int year) {
  return std::string("Version") + programVersion + "(2008-" + std::to_string(year) + ")";
}

const std::vector<ModuleVersion>& moduleVersions() {
  static const std::vector<ModuleVersion> v = {
      {"GPS测量数据处理", "4.541"},
      {"平面边角网测量数据处理", "4.10"},
      {"水准测量数据处理", "2.9"},
      {"道路中线数据处理", "3.601"},
      {"隧道断面测量数据处理", "2.6"},
      {"隧道贯通测量设计数据处理", "1.3"},
      {"文本工具", "2.72"},
      {"文本图形数据处理", "1.33"},
      {"在线聊天", "1.0"},
  };
  return v;
}

}  // namespace kvt::shell
