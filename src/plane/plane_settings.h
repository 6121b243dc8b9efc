// The plane window's settings: the values it keeps between sessions under the registry group
// "XY/options", each stored as text (check boxes as 0 or 1, the two choices as their item
// number, boxes as typed). With "LoadLastOptions" stored as 0 only that flag and
// "OpenWithExample" are read; the rest keep their defaults. Some values are kept with the
// others without being shown (`kept`): they are read and written back as they are.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kvt {

struct cp3CheckSettings;

// The registry group of the settings (under the user's "qorn"/"kvt" settings).
inline constexpr const char* kPlaneSettingsGroup = "XY/options";

struct TplaneSettings {
  bool loadLastOptions = true;   // "启动程序时使用上次的设置。"
  bool openWithExample = false;  // "启动时打开例子网数据"
  // "平差设置"
  std::string coordLimit = "2";          // "坐标迭代限值(mm)"
  int coordRounds = 20;                  // "坐标迭代次数", 1..1000
  bool helmert = false;                  // "进行赫尔默特方差匹配迭代"
  std::string helmertLimit = "0.1";      // "边角方差之差限值(%)："
  int helmertRounds = 20;                // "迭代次数:" of the Helmert rounds, 1..1000
  bool zeroDirectionConditions = false;  // "零方向定向未知数条件式"
  bool inputApprox = false;              // "输入平面近似坐标"
  int distErrorMethod = 0;     // "距离误差计算方式": 0 root sum of squares, 1 linear sum
  bool mergeBackForth = true;  // "往返距离观测先平差"
  bool prior = false;          // "精度评定使用": false 验后精度, true 验前精度
  // "精度等级": a caption of planeGrades()
  std::string grade = "四等(2.5\")";
  std::string distRelative = "100000";    // "测距相对中误差1/"
  std::string closureRelative = "40000";  // "全长相对闭合差1/"
  // "坐标系"
  bool coordSystemOutput = false;
  std::string coordSystemName = "工程独立坐标系";
  std::string ellipsoid = "国家2000椭球";  // a name of planeEllipsoidNames()
  std::string semiMajor = "6378137";
  std::string flattening = "298.257222101";
  std::string centralMeridian = "112";
  std::string yConstant = "500";
  std::string projectionHeight = "0";
  // "测量单位"
  bool organisationOutput = false;
  std::string surveyUnit, surveyTime, surveyPeople;
  std::string earthRadius = "6371000";  // "平均地球曲率半径(m)"
  bool forwardIsMean = false;           // "往测距离是往返距离均值"
  bool showTrace = false;               // "显示处理过程" of the approximate coordinates
  // "输出报告": the twelve parts in the order of the page
  std::array<bool, 12> reportParts = {true, true, true, true, true, true,
                                      true, true, true, true, true, true};
  bool autoInput = false;  // "自动输入"
  // "AutoCAD图形"
  bool cadNames = true;
  std::string cadNameHeight = "8";
  bool cadLines = true;
  bool cadRecompute = true;
  bool cadDirections = true;
  std::string cadValueHeight = "8";
  bool cadDistances = true;
  std::string cadA = "10";
  std::string cadB = "2";
  // "屏幕图形"
  std::string screenNameSize = "14";
  std::string screenNameColour = "0";
  std::string screenPointSize = "8";
  std::string screenPointColour = "255";
  std::string screenLineColour = "32768";
  // "闭合差": what the search looks for
  bool searchLoops = true;
  bool searchTraverses = true;
  bool maxClosure = true;   // "最大闭合差"
  bool minClosure = false;  // "最小闭合差"
  bool distribute = false;  // "分配角度闭合差后再计算坐标闭合差"
  // "CPIII网内业限差检查参数" of "检查", as typed.
  std::string cp3KnownPrefix = "CPI";     // "已知控制点前缀"
  std::string cp3PointLimit = "2";        // "点位精度(mm)"
  std::string cp3RelativeLimit = "1";     // "相邻点间相对精度(mm)"
  std::string cp3ControlDirection = "4";  // "与CPI、CPII联测边": direction ("), distance (mm)
  std::string cp3ControlDistance = "4";
  std::string cp3Direction = "3";  // "与CPIII联测边"
  std::string cp3Distance = "2";
  std::string cp3FreeDirection = "3";  // "最小约束平差"
  std::string cp3FreeDistance = "2";
  // Values without a control, as (registry name, text), with their defaults.
  std::vector<std::pair<std::string, std::string>> kept = {
      {"leavelOfProject", "0"}, {"MsOfficeServer", "0"}, {"scnDrwPntName", "1"},
      {"scnDrwPntPos", "1"},    {"scnDrwLine", "1"},     {"scnDrwPntErr", "0"},
      {"scnGridCoor", "0"},     {"scnDrwDataType", "0"}};

  bool operator==(const TplaneSettings&) const = default;

  // The limits of "检查" from the group's texts. A text that is not a number within its range
  // (planeNumberBox: above 0) keeps the default limit and is named in `bad` by its caption.
  cp3CheckSettings cp3Check(std::vector<std::string>* bad = nullptr) const;

  // Every value as (registry name, text), in the stored order.
  std::vector<std::pair<std::string, std::string>> registryValues() const;
  // Reads the values through `read` (nullopt: the value does not exist). A value that does not
  // read as its kind (a count that is no integer, a grade or an ellipsoid that is not in the
  // list, a number of a planeNumberBox outside its range) keeps its current value. When any value
  // is missing, every value is written through `write` afterwards (the current ones where missing),
  // so a first start stores the defaults. Returns false when a value was missing.
  bool readRegistry(const std::function<std::optional<std::string>(const std::string&)>& read,
                    const std::function<void(const std::string&, const std::string&)>& write);
  void writeRegistry(
      const std::function<void(const std::string&, const std::string&)>& write) const;
};

// The number boxes of the settings that take only a range of values. A value outside it would
// make its computation meaningless (a negative Helmert limit is never met, a zero CPIII limit
// flags every line), so the window refuses it with a message and keeps the value before.
enum class planeNumberBox {
  helmertLimit,      // "边角方差之差限值(%)："
  coordLimit,        // "坐标迭代限值(mm)"
  distRelative,      // "测距相对中误差1/"
  closureRelative,   // "全长相对闭合差1/"
  cp3PointLimit,     // "点位精度(mm)"
  cp3RelativeLimit,  // "相邻点间相对精度(mm)"
  cp3ControlDirection,
  cp3ControlDistance,
  cp3Direction,
  cp3Distance,
  cp3FreeDirection,
  cp3FreeDistance,
  screenNameSize,   // "控制点" (pixels)
  screenPointSize,  // "△○" (pixels)
};
inline constexpr int kPlaneNumberBoxes = 14;

struct planeNumberRange {
  const char* caption;
  double low;
  double high;
  bool lowIncluded;                     // low itself is accepted
  std::string TplaneSettings::*member;  // where the settings keep the text
};
const planeNumberRange& planeNumberRangeOf(planeNumberBox box);
// nullopt when `text` is a number within the box's range; otherwise the message refusing it,
// e.g. "边角方差之差限值(%)：“-1”不能使用，应为大于0且不大于100的数。".
std::optional<std::string> planeNumberRefusal(planeNumberBox box, const std::string& text);
// The box's number when `text` is accepted, else `fallback`.
double planeNumberOr(planeNumberBox box, const std::string& text, double fallback);

}  // namespace kvt
