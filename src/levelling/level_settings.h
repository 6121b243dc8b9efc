// The levelling window's settings: the values it keeps between sessions under the registry
// group "heightor/options", one text a value: numbers as written by fmtNumTrim, check boxes
// and two-way choices as 0 or 1, texts as typed.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "levelling/field_book.h"
#include "levelling/level_dm.h"

namespace kvt {

// The registry group of the settings (under the user's "qorn"/"kvt" settings).
inline constexpr const char* kLevelSettingsGroup = "heightor/options";

struct TlevelSettings {
  // ---- the adjustment (THoptions) ----
  int Qtype = qLength;              // "定权方式", stored as methodOfWeight = Qtype - 1
  int dataType = dataWeighted;      // "平差数据"
  int distanceType = distWeighted;  // "加权高差的距离"
  bool trigNet = false;             // "控制网类型": "三角高程网"
  std::string grade = "二等";       // "等级": one of levelGrades()
  bool overwriteData = true;        // "覆盖相同测段观测值"
  double preMh1km = 1.0;            // M (mm/km), > 0
  int hDec = 5, dhDec = 5, dhAdjDec = 4, distKmDec = 3, Vdhdec = 5;  // "小数位数", 0..8
  double loopTol = 1.0;               // "指定闭合差限差(mm):", > 0
  int routeSpan = 1;                  // "检查相邻水准点数", 0..999
  bool loops = true;                  // "闭合环"
  bool addToCompare = false;          // "添加到复测比较表格"
  double jcValueL = 6, jcValueN = 8;  // "测段高差较差"
  // ---- "CPIII网高程限差参数", kept as typed ----
  bool cp3H = false;
  std::string cp3ClosureMax = "1";
  std::string cp3HErr = "0.5";
  // ---- record files and their field book ----
  bool gsiRecords = false;  // "仪器数据类型": Leica GSI, else Trimble Dini
  bool perLineRecords = true;  // "提取的数据为": "测线（段）高差", else "逐站测量高差"
  levelOutParam fieldBook;     // the header fields and "每页 … 站原始数据" (0..999)
  bool fieldBookExcel = true;  // "EXCEL", else "WORD"

  bool operator==(const TlevelSettings&) const = default;

  // The stored values of `o` into *this, and back (the other options of `o` stay).
  void takeOptions(const THoptions& o);
  void giveOptions(THoptions& o) const;

  // Every value as (registry name, text), in the stored order.
  std::vector<std::pair<std::string, std::string>> registryValues() const;
  // Reads the values through `read` (nullopt: the value does not exist). A value that does not
  // read, or is out of its range, keeps its current value. Returns false when any value was
  // missing (the caller then writes them all, so the defaults are stored).
  bool readRegistry(const std::function<std::optional<std::string>(const std::string&)>& read);
  void writeRegistry(
      const std::function<void(const std::string&, const std::string&)>& write) const;
};

}  // namespace kvt
