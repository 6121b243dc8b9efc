// The CAD drawing of tunnel sections: the measured line on layer "实测线", the design section on
// "设计线", the reference lines, over/under values and texts on "超欠值" and the frame on
// "图框"; several sections in one drawing side by side or one below the other.
#pragma once

#include <string>
#include <vector>

#include "graphics/dxf.h"
#include "tunnel/tp_dm.h"

namespace kvt {

inline constexpr const char* kLayerSurvey = "实测线";
inline constexpr const char* kLayerDesign = "设计线";
inline constexpr const char* kLayerValues = "超欠值";
inline constexpr const char* kLayerBorder = "图框";

// The output options kept under "\Software\qorn\kvt\TP\options" (the drawing's part).
struct TtpOutputOptions {
  int seperate = 3;                        // every k-th value is written
  std::string designLinetypeCAD = "实线";  // window or drawing names of the line types
  std::string surveyLinetypeCAD = "点线";
  // The lines of the chosen line-type file ("载入线型"); empty: the built-in definitions.
  std::vector<std::string> lineTypeFile;
  int designLineColor = 1;  // positions 1..7 of "红", "黄", "绿", "青", "蓝", "品红", "黑" =
  int surveyLineColor = 7;  // the drawing's colour numbers 1..7
  bool groupType = true;    // "按行排列"
  int eachOnes = 10;        // "每行列数"
  double rowSpace = -20;    // "行间间距"
  double columnSpace = 20;  // "列间间距"
  bool drawBorderline = true;
  double borderWidth = 0, borderHeight = 0;  // 0: from the section's extent
  double borderLeftBand = 1.0, borderTopBand = 1.0;
  std::string outputTitle = "隧道断面测量";
  double titleFontsize = 0.3;
  double cqFontsize = 0.18;
  double chainageFontsize = 0.2;
  bool markCqArea = true;
  double cqAreaFontsize = 0.2;
  std::string SurveyGroup, Surveyors, SurveyDate;
  double cqSurveyGroupFontsize = 0.2, cqSurveyorFontsize = 0.2, cqSurveyDateFontsize = 0.2;
};

// Where the next section goes.
struct TtpArrangement {
  double dS = 0.0, dH = 0.0;
  int counter = 0;
  // Advances after a section: along the row (or column) until "每行列数" sections, then a new
  // row (or column).
  void advance(const TtpOutputOptions& o);
};

// The extent of a section as drawn: its measured points, the design elements' ends and the
// design arcs' extreme points (where an arc passes up, down, left or right of its centre).
struct TsectionExtent {
  double sMin = 1e300, sMax = -1e300, hMin = 1e300, hMax = -1e300;
  bool empty() const { return sMin > sMax; }
  void grow(double S, double H);
};
TsectionExtent sectionExtent(const TsurveyPoints& points, const TdesignRows& design);
TsectionExtent sectionExtent(const TsectionResult& r);

// Adds the layers and line types the sections need (once per drawing).
void addSectionLayers(TDxfDrawing& d, const TtpOutputOptions& o);
// One section: measured line and/or design section, and with both the values, the texts and
// the frame; everything moved by the arrangement's offset.
void addSectionDrawing(TDxfDrawing& d, const TsectionResult& r, const TtpOutputOptions& o,
                       const TtpArrangement& at);
// A whole drawing of several sections, arranged; fitted view.
TDxfDrawing sectionsDrawing(const std::vector<TsectionResult>& sections, const TtpOutputOptions& o);

}  // namespace kvt
