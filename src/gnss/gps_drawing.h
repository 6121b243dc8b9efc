// The GNSS network as a drawing: the points of a coordinate table (or of the last run) with
// the baseline pairs, turned into text-graphics lines for the screen map and into entities for
// the CAD drawing.
//
// Screen lines, in this order: one point definition per point ("num,name,x,y" and, where the
// table holds them, ",mx,my,mp,E,F,T"), then per point (last first) a "PN" line (symbol "T"
// for a known point, "R" otherwise) and a "TN" line, then one "BN" line per distinct pair of
// baseline ends (A-B and B-A are one pair).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundations/survey_types.h"
#include "graphics/dxf.h"

namespace kvt {

class TGPSDM;
class TGPSRuns;

// "坐标数据": the coordinates drawn.
enum class TGPSdrawData {
  geodetic = 0,     // ADO_BLH: x = B, y = L, in degrees
  gauss = 1,        // ado_gxy
  independent = 2,  // ADO_cxy
};

// The geocentric position (m) of the first point when nothing else places the network.
inline constexpr double kGpsFallbackXYZ[3] = {-2070921.0, 5125710.0, 3170373.0};
// The caption of the screen map: kGpsMapTitle followed by the project file's name.
inline constexpr const char* kGpsMapTitle = "GPS网图：";
// The defaults of the CAD drawing options.
inline constexpr const char* kGpsCadLayer = "GNSS网形";

// The "坐标数据" that goes with "GPS网平差方式": the Gauss grid for the three-dimensional
// run (0), the independent grid for the two-dimensional one (1).
TGPSdrawData drawDataOfNetMethod(int netmethod);

// One point of the drawing.
struct TGPSdrawPoint {
  int num = 0;  // record number of the point definition: its table row (1-based); 0 gives its
                // place in the figure
  std::string name;
  double x = 0, y = 0;  // north, east (m; degrees for the geodetic table)
  bool known = false;  // a fixed point of the project ("5三维地心固定坐标", "6二维平面固定坐标")
  // mx, my, mp, E, F, T as the table holds them (empty where a cell is empty); none for a
  // table without error columns.
  std::optional<std::array<std::optional<double>, 6>> errors;
};

// The network to draw.
struct TGPSfigure {
  TGPSdrawData data = TGPSdrawData::gauss;  // geodetic points are written with 9 decimals
  std::vector<TGPSdrawPoint> points;
  // Distinct baseline pairs as indices into points (baselines whose ends are not both among
  // the points are left out).
  std::vector<std::pair<int, int>> lines;
};

// The points of the chosen table ("采用表格坐标" ticked) with the baselines of ADO_vct (of
// ado_vct2d when ADO_vct is empty). Rows without both coordinates are left out.
TGPSfigure gpsFigureFromTable(const TGPSDM& dm, TGPSdrawData data);

// The coordinates of the last run ("采用表格坐标" unticked); the points the run held are the
// known ones (a two-dimensional run without known grid points holds its datum point). Before
// any run the points are placed by carrying the baselines from the known geocentric points
// or, without any, from the first point set at kGpsFallbackXYZ, and then turned into
// geodetic or grid coordinates of the project (both grids take the Gauss grid then, as after
// a three-dimensional run; the meridian is the project's or, when it is 0, the points' mean).
// Points the baselines do not reach are left out.
TGPSfigure gpsFigureFromRun(const TGPSDM& dm, const TGPSRuns& runs, TGPSdrawData data);

// The window's screen drawing options ("点名", "点位符号", "连线", "点位误差椭圆"); colours
// are 0x00BBGGRR.
struct TGPSscreenOptions {
  bool names = true;  // "TN" lines
  double nameSize = 12;
  int nameColour = 0;
  bool symbols = true;  // "PN" lines
  double pointSize = 8;
  int pointColour = 255;
  int knownColour = 16711680;
  bool lines = true;  // "BN" lines
  int lineColour = 32768;
  bool errors = true;  // the error values on the point definitions
};

// The text-graphics lines of the figure.
std::vector<std::string> gpsScreenMapLines(const TGPSfigure& f, const TGPSscreenOptions& o);
// kGpsMapTitle followed by the file name of the project path (without its folder).
std::string gpsMapTitle(const std::string& projectPath);

// What the window hands to the CAD drawing.
struct cadMapData {
  std::vector<std::string> pntname;
  double nameSize = 50;  // "点名,字高:": text height and offset of the names
  int nameCorner = 0;    // "点名标注位置": 0 "右上", 1 "右下"
  int pntType = 0;       // 0: points drawn as circles
  double pntsize = 8;    // "点与线,点尺寸:": circle radius
  std::vector<coor_2> coor;
  bool drawPnt = true;   // "点名,字高:" checked
  bool drawLine = true;  // "点与线,点尺寸:" checked
  bool newlayer = true;  // "新建层,层名:" checked
  int lineType = 0;      // 0 "实线" ... 4 "双点划线"
  int lineColor = 7;     // colour list position + 1: "红" 1 ... "黑" 7, the drawing colour number
  std::vector<std::pair<int, int>> lines;  // baselines, indices into pntname
  std::string newLayerName = kGpsCadLayer;
};

// The names, coordinates and baseline pairs of the figure with the options of `options`
// (its pntname, coor and lines are replaced).
cadMapData gpsCadMapData(const TGPSfigure& f, cadMapData options = {});

// The drawing of the network (drawing X = y, Y = x): with newlayer the layer newLayerName with
// the line type and colour, every entity on it (on "0" otherwise); per baseline a line (once
// per pair, either direction) and, at each end not drawn before, a circle of radius pntsize and
// the name at the point moved by nameSize right and up (右上) or down (右下). Points on no
// baseline are not drawn. `lineTypeFile` holds the lines of a chosen line-type file.
TDxfDrawing gpsCadDrawing(const cadMapData& d,
                          const std::vector<std::string>* lineTypeFile = nullptr);

}  // namespace kvt
