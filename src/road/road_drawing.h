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
  double size = 6;
  int colour = 0;
  std::string name;
};

// The groups of the screen drawing, each drawn when set ("图示" page).
struct TrdDrawParam {
  bool centerLine = true;
  int centerLineColor = 255;  // red
  bool crvCtrlPnt = true;
  TdrawFont crvcpFont{6, 16711680, ""};    // blue circles
  TdrawFont crvcpNameFont{12, 0, "宋体"};  // black names
  bool crossLine = true;
  int crosslineColor = 32768;  // green
  bool jdName = true;
  TdrawFont jdPntFont{8, 16711680, ""};
  TdrawFont jdnamefont{14, 16711680, "宋体"};
  bool detailPnt = true;
  TdrawFont dtlpFont{5, 255, ""};
  TdrawFont dtlpNameFont{10, 0, "宋体"};
  bool kmPnt = true;
  TdrawFont kmFont{14, 16711935, "宋体"};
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
};
inline constexpr const char* kRoadLayers[] = {"中线",   "切线", "交点",     "曲控点",
                                              "细部点", "里程", "曲线资料", "控制点"};

// The CAD drawing: the centre line as its elements (LINE for straights, ARC for circular arcs,
// a POLYLINE along each transition), circles (full ARCs) and names at the main points and at
// the intersection points, the tangents through the intersection points, a POINT at every
// stake and the chainage of every element's start.
TDxfDrawing roadCadDrawing(const TroadDrawInput& in, const TroadCadParam& p);

}  // namespace kvt
