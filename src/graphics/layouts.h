// Structures laid out on a road centre line and drawn as text-graphics lines: pile caps, the
// piles under them and box culverts. The caller places them: a placement is the centre-line
// point of a chainage and offset with the line's tangent azimuth there (x, y, b in radians).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundations/input_error.h"
#include "foundations/survey_types.h"

namespace kvt {

// The font of drawn labels: height in pixels, 0x00BBGGRR colour, typeface.
struct TmapFont {
  double height = 12.0;
  std::int64_t colour = 0;
  std::string name = "宋体";
};

// A computed point of a layout.
struct TlayoutPoint {
  std::string name;
  double x = 0.0;
  double y = 0.0;
  double h = 0.0;
  bool hasHeight = false;
};

// What a layout tool adds: the drawing lines and the points (for the point table). `error`
// is empty on success; otherwise nothing is to be drawn.
struct TlayoutResult {
  std::vector<std::string> lines;
  std::vector<TlayoutPoint> points;
  std::string error;
  bool ok() const { return error.empty(); }
};

// True when a name can stand in a drawing line's field (no "," and no line break).
bool drawingNameOk(std::string_view name);

// A rectangular pile cap ("承台") centred on the placement, its long axis in the azimuth
// b + angle (angle clockwise from the line normal's turn, radians).
struct TpileCap {
  double L = 10.0;            // "承台纵向长度(m):"
  double W = 10.0;            // "承台横向宽度(m):"
  std::string name = "1#墩";  // "承台号"
};
// Corners "左前", "右前", "左后", "右后" named name "-" corner; lines: the four point
// definitions first, then per corner a "P" (symbol R, size 3, colour 0) and a "T" (height
// kCapLabelHeight, colour 0), then the front, left, right and rear sides as "B" lines.
inline constexpr double kCapLabelHeight = 12.0;
TlayoutResult pileCapLayout(const TpileCap& cap, const tPointBear& placement, double angle);

// Piles ("桩基") in the cap's local axes: X to the left of the line, Y forward, both turned
// clockwise by the angle; one pile per memo line "n, x, y" (",", "，", tab or blanks between).
struct TpileLayout {
  std::string prefix = "1#墩";  // "桩号前缀:"
  double diameter = 3.0;        // "桩直径(m):"
  TmapFont font;                // "桩号字体"
};
// Piles named prefix "-" n: point definitions first, then per pile a "P" of symbol "0" (a
// circle of the true diameter) and a "T" with the name. A line without x and y stops the
// tool: `error` names the line and nothing is drawn.
TlayoutResult pileLayout(const TpileLayout& piles, const tPointBear& placement, double angle,
                         const std::vector<std::string>& memoLines);

// A box culvert ("涵洞") across the line, cut into cast segments.
struct Tculvert {
  std::string chainage = "DK";    // "中心里程"
  double crossAngle = 0.0;        // axis turned clockwise from the line normal, radians
  double leftLen = 0.0;           // axis length left of the centre line, m
  double rightLen = 0.0;          // axis length right of the centre line, m
  double stdCastlen = 5.0;        // standard segment length, m
  double dlmlen = 0.02;           // joint between segments, m
  double cvtwidth = 4.0;          // width of the body, m
  double leftCastlen = 0.0;       // left end segment, m
  double rightCastlen = 0.0;      // right end segment (computed), m
  double skewlen = 0.0;           // sin(crossAngle)·cvtwidth/2 with a skewed portal, else 0
  double centerBaseHeight = 0.0;  // invert elevation at the centre, m
  double waterSlope = 0.02;       // invert slope from the left end to the right (fraction)
  int castSum = 0;                // number of segments (computed)
  TmapFont cornerPntnameFont;     // "角点字体"
  bool skewPortal = false;        // "斜洞口"
  bool axisPoints = false;        // "包含轴线点"
};

// The most segments a culvert may be cut into.
inline constexpr int kMaxCulvertSegments = 10000;

// Counts the segments: castSum and rightCastlen. False (with a Chinese reason) when the
// standard segment is not longer than 0, a length is negative or not a number, the left end
// segment and its joint use up the whole axis, or the count would pass kMaxCulvertSegments.
bool culvertSegments(Tculvert& c, std::string* why = nullptr);

// The label of a culvert's corner names: the chainage value after the first "K" (any case),
// rounded to an integer; "12+345.6" counts as 12 km + 345.6 m. False when there is none.
bool culvertLabel(std::string_view chainage, long long& label);

// The culvert's points and lines, the centre-line point and its tangent azimuth given
// (`centre`, offset 0). Sets skewlen, castSum and rightCastlen.
TlayoutResult culvertLayout(Tculvert& c, const tPointBear& centre);

}  // namespace kvt
