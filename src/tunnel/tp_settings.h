// The tunnel window's settings: the values of the page "设置" (and the CAD line choices) it
// keeps between sessions under the registry group "TP/options". Boxes keep their text as
// typed, check boxes are written "true"/"false", lists their item number.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kvt {

// The registry group of the settings (under the user's "qorn"/"kvt" settings).
inline constexpr const char* kTpSettingsGroup = "TP/options";

struct TtpSettings {
  std::string seperate = "3";  // "注记密度"
  int designLinetype = 0;  // "选择屏幕线型" 设计线: 实线, 虚线, 点线, 点划线, 双点划线
  int designLinetypeCAD = 0;  // "设计线CAD线型" (built-in names, then a line-type file's)
  int surveyLinetype = 2;     // "选择屏幕线型" 实测线
  int surveyLinetypeCAD = 2;  // "实测线CAD线型"
  int designLineColor = 0;    // "选择设计线条颜色": 红, 黄, 绿, 青, 蓝, 品红, 黑
  int surveyLineColor = 6;    // "选择实测线条颜色"
  bool drawMargin = false;    // "绘制边距"
  bool drawLegen = false;     // "绘制图例"
  bool justRefresh = false;   // "屏幕图形适时更新"
  bool autoHidepathfile = false;     // "自动隐藏路径文件区"
  int cadOutputType = 0;             // "输出到": 服务器创建图形, DXF图形交换文件
  bool groupType = true;             // "按行排列"
  std::string eachOnes = "10";       // "每行列数"
  std::string rowSpace = "-20";      // "行间间距"
  std::string columnSpace = "20";    // "列间间距"
  bool drawBorderline = true;        // "绘制图框"
  std::string borderWidth = "0";     // "宽:"
  std::string borderHeight = "0";    // "高:"
  std::string borderLeftBand = "1";  // "左空:"
  std::string borderTopBand = "1";   // "上空:"
  std::string outputTitle = "隧道断面测量";   // "标题"
  std::string titleFontsize = "0.3";          // "标题字高"
  std::string cqFontsize = "0.18";            // "超欠值字高"
  std::string chainageFontsize = "0.2";       // "里程字高"
  bool markCqArea = true;                     // "超欠挖面积,"
  std::string cqAreaFontsize = "0.2";         // "面积字高"
  std::string SurveyGroup;                    // "测量单位:"
  std::string Surveyors;                      // "测量人员:"
  std::string SurveyDate;                     // "测量时间:"
  std::string cqSurveyGroupFontsize = "0.2";  // "单位字高"
  std::string cqSurveyorFontsize = "0.2";     // "人员字高"
  std::string cqSurveyDateFontsize = "0.2";   // "时间字高"
  std::string imgSize = "100";                // "图形尺寸："
  bool firstLastPointToNearestLine = true;    // "首末点按就近设计线"
  std::string despath;                        // "默认路径:"
  bool autoClockWise = true;                  // "自动转为顺时针方向"

  bool operator==(const TtpSettings&) const = default;

  // Every value as (registry name, text).
  std::vector<std::pair<std::string, std::string>> registryValues() const;
  // Reads the values through `read` (nullopt: the value does not exist). A missing value keeps
  // its current value; so does a list position that is not a whole number from 0 (a position
  // beyond the window's list is the window's to ignore; an empty text reads as 0, as the number
  // reader takes it). A check box reads as unchecked from
  // "", "0" and "false" in any letter case, as checked from anything else.
  void readRegistry(const std::function<std::optional<std::string>(const std::string&)>& read);
};

}  // namespace kvt
