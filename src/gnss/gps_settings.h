// The GNSS window's settings: the values it keeps between sessions under the registry group
// "GPS/options" and, as nine text lines, as the last piece of a ".GA" project (values separated
// by ",", check boxes as 0 or 1, choices as their item number).
//
//   1 netmethod, toGausCoordinate, figureScaleResolutionParam, useHMode, ellipselongRadius,
//     lastCenterLongitude (d.mmss), lastGridHeight0, lastGridY0
//   2 steadyAdjust, blunderTime, convergentValue, blunderMethod
//   3 blunderCheck, maxBlunder, fixedError, scaleError
//   4 vectorSavePath, vectorReportPath
//   5 researchRptLines, chkVctorBranch
//   6 chksynchro, chkasynchro, LoopCount, synchroLoopErrtime, asynchroLoopErrtime,
//     reseaerchLoops
//   7 centerlongtitude, projectHeight
//   8 relaticeErrCompMethod
//   9 GPSHeithMethod
//
// The central meridian is written with every digit of its d.mmss value, so a computed mean
// meridian reads back exactly; older pieces with 5 decimals read as before. A "," or a line
// break inside a path is written as "%2C" / "%0A" / "%0D" ("%" itself as "%25"), so a path
// never splits its line.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundations/input_error.h"

namespace kvt {

class TGPSDM;
struct TcheckSettings;

// The registry group of the settings (under the user's "qorn"/"kvt" settings).
inline constexpr const char* kGpsSettingsGroup = "GPS/options";
// Shown in the information pane when the group cannot be opened or a value cannot be read.
inline constexpr const char* kGpsSettingsReadFailed = "读取参数失败!";
// The text of the baseline save path before one is chosen.
inline constexpr const char* kGpsVectorPathPrompt = "单击这里选择路径";

struct TGPSsettings {
  // line 1
  int netmethod = 0;                        // "GPS网平差方式": 0 three-, 1 two-dimensional
  bool toGausCoordinate = true;             // "转换到高斯平面&G"
  bool figureScaleResolutionParam = false;  // "计算缩放与旋转参数&R"
  bool useHMode = false;                    // "&H模型"
  int ellipselongRadius = 1;       // "工程椭球长半轴定义" (TGPSDM::EllipseAMethod)
  double lastCenterLongitude = 0;  // central meridian of the project, d.mmss
  double lastGridHeight0 = 0;      // projection height, m
  double lastGridY0 = 0;           // Y constant, m
  // line 2: "稳健估计"
  bool steadyAdjust = false;
  double blunderTime = 1.9;      // "粗差阀值"
  double convergentValue = 0.1;  // "坐标收敛阀值(mm)"
  int blunderMethod = 0;         // "方案"
  // line 3
  bool blunderCheck = false;  // "无约束平差按"
  double maxBlunder = 3;      // "倍中误差"
  double fixedError = 5;      // "a(mm)="
  double scaleError = 1;      // "b(ppm)="
  // line 4
  std::string vectorSavePath = kGpsVectorPathPrompt;
  std::string vectorReportPath;
  // line 5
  bool researchRptLines = true;  // "重新搜索重复边"
  bool chkVctorBranch = false;   // "显示分量"
  // line 6
  bool chksynchro = true;          // "同步环"
  bool chkasynchro = true;         // "异步环"
  int LoopCount = 3;               // "闭合环边数"
  double synchroLoopErrtime = 5;   // synchronous K
  double asynchroLoopErrtime = 2;  // asynchronous K
  bool reseaerchLoops = true;      // "重新搜索环线"
  // line 7: "同椭球投影换带:转换到新投影带", the boxes as typed
  std::string centerlongtitude;  // "中央经线(dms)"
  std::string projectHeight;     // "投影大地高(m)"
  // line 8, 9
  int relaticeErrCompMethod = 0;  // "弦长比较方式"
  int GPSHeithMethod = 0;         // "拟合模型"

  bool operator==(const TGPSsettings&) const = default;

  // ---- project piece ----
  // The nine lines.
  std::vector<std::string> writeSettingsPiece() const;
  // Reads the nine lines into *this. A value that does not read keeps its current value and
  // gives a record naming its line (1-based) and the value; missing lines, missing fields and
  // empty number fields keep theirs without a record (pieces of older projects may be
  // shorter).
  void readSettingsPiece(const std::vector<std::string>& lines, TinputErrors& errors);

  // ---- registry ----
  // Bound to the shell's settings wrapper on kGpsSettingsGroup: `read` gives the stored text
  // when the wrapper contains the name (nullopt otherwise), `write` sets it. A group that
  // cannot be opened is the caller's to report with kGpsSettingsReadFailed.
  // Every value as (registry name, text), in the order of the lines.
  std::vector<std::pair<std::string, std::string>> registryValues() const;
  // Reads the values through `read` (nullopt: the value does not exist). Missing values keep
  // their current value and are written with it through `write` (a first start is not an
  // error); a value that exists but does not read keeps its current value and its name goes
  // to `unreadable`. Returns false when any value could not be read: the window then shows
  // kGpsSettingsReadFailed.
  bool readRegistry(const std::function<std::optional<std::string>(const std::string&)>& read,
                    const std::function<void(const std::string&, const std::string&)>& write,
                    std::vector<std::string>* unreadable = nullptr);
  void writeRegistry(
      const std::function<void(const std::string&, const std::string&)>& write) const;

  // ---- binding to the project ----
  // The projection state of the project into lastCenterLongitude, lastGridHeight0,
  // lastGridY0 and ellipselongRadius (the meridian as d.mmss of TGPSDM::centerLongitude).
  void takeProjection(const TGPSDM& dm);
  // The reverse: TGPSDM::centerLongitude (radians), gridHeight0, gridY0, EllipseAMethod.
  void giveProjection(TGPSDM& dm) const;
  // The loop and repeat-baseline choices of lines 3, 5 and 6 in the checks' settings.
  void applyChecks(TcheckSettings& s) const;
};

}  // namespace kvt
