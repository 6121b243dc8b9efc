// The workbench options (`TappOptions`) with their defaults and stored names, the
// information-pane positions and the separator choices of the options dialog.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kvt::shell {

struct TappOptions {
  bool restartMsOffice = false;
  bool restartAutoCAD = false;
  bool out2ExistsFile = false;
  bool wordSpeedUp = false;
  int AutoCadOutType = 0;   // 0 "AutoCAD绘图环境", 1 "DXF文件"
  int infoRicheditPos = 0;  // 0 bottom, 1 left, 2 right
  int historyFileSum = 15;
  bool recordHistFile = true;
  bool TxtImgAppend2ExistsFile = false;
  bool closeNotNotify = true;
  double ScrMapScale = 20;
  bool dbgridOverWrite = false;
  std::string outTextSpaceStr = "\t";
  bool autochkUpdate = true;
  // The CAD program that opens drawings written as DXF: a program name looked up on the
  // search path, or a full path.
  std::string cadProgram = "librecad";
  // Network addresses. Empty means the feature makes no request at all.
  std::string versionPageUrl;  // page holding the published version markers
  std::string downloadUrl;     // folder the update archives are fetched from
  std::string homePageUrl;
  std::string updatePageUrl;  // page of update notes ("更新信息")
  std::string helpSearchUrl;  // the keyword is appended URL-encoded
  int netTimeoutMs = 8000;
};

bool operator==(const TappOptions& a, const TappOptions& b);

// Every option as (stored name, stored text), in a fixed order. Booleans are "1"/"0", reals
// and integers their number text.
std::vector<std::pair<std::string, std::string>> optionsToValues(const TappOptions& o);

// Options read through `lookup` (stored name → stored text, or nothing when absent). Absent
// or unreadable values keep their defaults. Returns the names that were absent.
using ValueLookup = std::function<std::optional<std::string>(const std::string& name)>;
std::vector<std::string> optionsFromValues(const ValueLookup& lookup, TappOptions& out);

// Options that earlier versions kept and nothing reads: the decimal counts, the table save
// type, the drawing's name and symbol heights and its line type, width and colour (the windows
// and drawings have their own settings for these). Stored values of them are ignored when read
// and removed when the options are written.
const std::vector<std::string>& retiredOptionNames();

// Matching of stored names without regard to letter case: the first of `stored` equal to
// `name` ignoring ASCII case, or nothing.
std::optional<std::string> findNameNoCase(const std::vector<std::string>& stored,
                                          std::string_view name);

// The key paths: options group, the chooser's last kind, module page settings.
inline constexpr const char* optionsGroup = "options";
inline constexpr const char* lastItemName = "lastItem";
// Page settings of a module window ("GPS", "XY", "heightor", "road", "TP").
std::string moduleOptionsGroup(std::string_view module);

// Information pane positions and the status-panel text.
enum PanePos : int { paneBottom = 0, paneLeft = 1, paneRight = 2 };
int nextPanePos(int pos);            // bottom → left → right → bottom
std::string panePanelText(int pos);  // "信息栏:底" / "信息栏:左" / "信息栏:右"
const std::vector<std::string>& panePosChoices();  // "底部", "左侧", "右侧"

// The options dialog's separator choices and the stored separator they stand for.
const std::vector<std::string>&
separatorChoices();  // "，（逗号）", " （空格）", "制表符", "：（冒号）"
std::string separatorForChoice(int index);     // ",", " ", "\t", ":"
int choiceForSeparator(std::string_view sep);  // -1 for any other text
// The separator an export actually uses: "," when the option is empty.
std::string effectiveSeparator(std::string_view option);

}  // namespace kvt::shell
