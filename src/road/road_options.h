// The road window's options, the input hints of its grids and query boxes, and the default
// chain name of chainage edit boxes. Plain functions; the window binds them to its controls and
// to the per-user settings under "\Software\qorn\kvt\road\options".
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "road/road_drawing.h"

namespace kvt {

struct TroadOptions {
  std::string defaultDK = "DK";  // default chain name
  bool ignoreDKPrix = false;     // "忽略断后链名"
  int slopeType = 0;             // grade display: 0 "实数", 1 "百分数", 2 "千分数"
  TrdDrawParam draw;             // the screen drawing of the page "图示"
  TroadCadParam cad;             // the CAD drawing of the page "图示"

  bool operator==(const TroadOptions&) const = default;
};

// (stored name, stored text) of every option, booleans "1"/"0".
std::vector<std::pair<std::string, std::string>> roadOptionsToValues(const TroadOptions& o);
// Options read through `lookup`; names match without regard to letter case (the lookup gets
// the canonical name and decides). Absent or unreadable values keep their defaults: sizes must
// be positive and at most 1000, colours lie in 0…0xFFFFFF, font names hold no ",". Returns the
// names that were absent, so the caller can write the defaults.
using RoadValueLookup = std::function<std::optional<std::string>(const std::string& name)>;
std::vector<std::string> roadOptionsFromValues(const RoadValueLookup& lookup, TroadOptions& out);

// The grids of the road window.
enum class TroadGrid { elements, roadJD, hwjd, breaks };
// The hint shown when a cell is clicked: grid, column heading, row (0-based) and row count.
// Empty when the column has none.
std::string gridHint(TroadGrid grid, std::string_view heading, int row, int rowCount);

// Hints of the profile grid ("纵坡") and the stake grid ("计算") by column heading; the row
// (0-based) and row count matter for the profile's "竖曲线半径".
std::string profileGridHint(std::string_view heading, int row, int rowCount);
std::string stakeGridHint(std::string_view heading);

// Hints of the chainage query boxes.
inline constexpr const char* kHintQueryPrinted = "根据连续里程查询断链里程";
inline constexpr const char* kHintQueryContinuous = "根据断链里程查询连续里程";
inline constexpr const char* kHintPrintedBox = "输入断链里程，如果忽略断后链名可以不带";
inline constexpr const char* kHintContinuousBox = "输入连续里程，不带里程号（断后链名）";

// What a chainage edit box does with a text without any chain name when it loses focus.
enum class TnoChainMode { appendDefault, beforeBreak, afterBreak };
// "附加默认的链名：" puts the default chain name in front of a text without "K"/"k"; the
// other two choices ("取断链前的里程", "取断链后的里程") leave the text as typed.
std::string withDefaultChain(std::string_view text, const std::string& defaultDK,
                             TnoChainMode mode);

}  // namespace kvt
