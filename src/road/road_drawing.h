// The road's drawings: the text-graphics lines of the screen map (centre line, main points,
// intersection points and tangents, stakes, kilometre posts) and the CAD drawing on the layers
// "中线", "切线", "交点", "曲控点", "细部点", "里程", "曲线资料" and "控制点".
#pragma once

#include <string>
#include <vector>

#include "graphics/dxf.h"
#include "road/centre_line.h"
#include "road/chainage.h"
#include "road/element_table.h"
#include "road/stakes.h"

namespace kvt {

// What a drawing reads of a road.
struct TroadDrawInput {
  TelmRows elm;
  TchnRows chn;
  TroadJDRows roadJD;
  ThwjdRows hwjd;
  TstakeRows stakes;
  int CenterLineDefType = defElements;
};

// A size (pixels on the screen), a 0x00BBGGRR colour and a font name.
struct TdrawFont {
  double size = 12;
  int colour = 0;
  std::string name = "宋体";
  bool operator==(const TdrawFont&) const = default;
};

// The groups of the screen drawing, each drawn when set, with their colours and fonts (page
// "图示"). Point symbols take the size and colour of their font.
struct TrdDrawParam {
  bool centerLine = true;          // "线路中心线"
  int centerLineColor = 16711680;  // blue
  bool crossLine = true;           // "交点连线"
  int crosslineColor = 0;          // black
  bool jdName = true;              // "交点"
  TdrawFont jdPntFont{12, 0, "宋体"};
  TdrawFont jdnamefont{12, 255, "宋体"};
  bool crvCtrlPnt = true;  // "曲控点" (the points where the curve type changes)
  TdrawFont crvcpFont{8, 0, "宋体"};
  TdrawFont crvcpNameFont{12, 16711680, "宋体"};
  bool detailPnt = true;  // "细部点"
  TdrawFont dtlpFont{8, 0, "宋体"};
  TdrawFont dtlpNameFont{12, 0, "宋体"};
  bool kmPnt = true;  // "公里桩"
  TdrawFont kmFont{12, 255, "宋体"};
  bool operator==(const TrdDrawParam&) const = default;
};

// The text-graphics lines of the road ("图示"). Element rows that are not complete (no point,
// azimuth or length) and stakes without coordinates are left out.
std::vector<std::string> displayMapData(const TroadDrawInput& in, const TrdDrawParam& p);

// The printed chainage "DK5422.4832" as kilometres "+" metres: "DK5+422.4832"; trailing zeros
// and a trailing point removed ("DK0+050.5"). Texts without a number stay as they are.
std::string kmPlusText(const std::string& printed);

// The parts of the CAD drawing ("CAD绘图"), each on its own layer; sizes in drawing units (m).
struct TroadCadParam {
  bool centre = true;    // "中线"
  bool ctrlPnt = true;   // "曲控点"
  bool tangent = true;   // "切线"
  bool cross = true;     // "交点"
  bool detail = true;    // "细部点"
  bool chainage = true;  // "里程注记"
  double ctrlDiameter = 8, ctrlTextHeight = 5;
  double crossDiameter = 10, crossTextHeight = 7;
  double detailSize = 6;
  double chainageTextHeight = 5;
  bool chainageRight = true;  // "右侧" (else "左侧")
  bool operator==(const TroadCadParam&) const = default;
};
inline constexpr const char* kRoadLayers[] = {"中线",   "切线", "交点",     "曲控点",
                                              "细部点", "里程", "曲线资料", "控制点"};

// The CAD drawing: the centre line as its elements (LINE for straights, ARC for circular arcs,
// a POLYLINE along each transition), circles (full ARCs) and names at the main points and at
// the intersection points, the tangents through the intersection points, a POINT at every
// stake (shown as circles of `detailSize`) and, for a line defined by its elements, the
// chainage of every element's start, turned to read along the normal on the chosen side.
TDxfDrawing roadCadDrawing(const TroadDrawInput& in, const TroadCadParam& p);

}  // namespace kvt
