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

// The registry group of the settings (under the user's "qorn"/"kvt" settings).
inline constexpr const char* kPlaneSettingsGroup = "XY/options";

struct TplaneSettings {
  bool loadLastOptions = true;   // "启动程序时使用上次的设置。"
  bool openWithExample = false;  // "启动时打开例子网数据"
  // "平差设置"
  std::string coordLimit = "2";  // "坐标迭代限值(mm)"
  int coordRounds = 20;          // "坐标迭代次数", 1..1000
  bool helmert = false;          // "进行赫尔默特方差匹配迭代"
  int distErrorMethod = 0;       // "距离误差计算方式": 0 root sum of squares, 1 linear sum
  bool mergeBackForth = true;    // "往返距离观测先平差"
  bool prior = false;            // "精度评定使用": false 验后精度, true 验前精度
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
  std::string screenNameSize = "10";
  std::string screenNameColour = "0";
  std::string screenPointSize = "8";
  std::string screenPointColour = "255";
  std::string screenLineColour = "32768";
  // "闭合差": what the search looks for
  bool searchLoops = true;
  bool searchTraverses = true;
  // Values without a control, as (registry name, text), with their defaults.
  std::vector<std::pair<std::string, std::string>> kept = {
      {"leavelOfProject", "0"},
      {"MsOfficeServer", "0"},
      {"scnDrwPntName", "1"},
      {"scnDrwPntPos", "1"},
      {"scnDrwLine", "1"},
      {"scnDrwPntErr", "0"},
      {"scnGridCoor", "0"},
      {"scnDrwDataType", "0"},
      {"toleranceOfMatchForDistAndAngle", "0.1"},
      {"timesOfMatching", "20"},
      {"maxClosure", "1"},
      {"minClosure", "0"},
      {"preDistrAngle", "0"}};

  bool operator==(const TplaneSettings&) const = default;

  // Every value as (registry name, text), in the stored order.
  std::vector<std::pair<std::string, std::string>> registryValues() const;
  // Reads the values through `read` (nullopt: the value does not exist). A value that does not
  // read as its kind (a count that is no integer, a grade or an ellipsoid that is not in the
  // list) keeps its current value. When any value is missing, every value is written through
  // `write` afterwards (the current ones where missing), so a first start stores the defaults.
  // Returns false when a value was missing.
  bool readRegistry(const std::function<std::optional<std::string>(const std::string&)>& read,
                    const std::function<void(const std::string&, const std::string&)>& write);
  void writeRegistry(
      const std::function<void(const std::string&, const std::string&)>& write) const;
};

}  // namespace kvt
