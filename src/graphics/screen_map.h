// The screen map `TVeyMap`: a drawing held as text-graphics lines, its extent, the transforms
// between world coordinates (x north, y east) and picture pixels, pan and zoom, and the
// painting of the lines onto a `TMapCanvas`. The Qt picture and window live in graphics/ui.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "foundations/fields.h"
#include "foundations/survey_types.h"
#include "graphics/map_canvas.h"
#include "graphics/text_graphics.h"
#include "table/table.h"

namespace kvt {

// A picture position in pixels (not yet rounded).
struct TScreenPointF {
  double x = 0.0;
  double y = 0.0;
};

// A line that could not be drawn, with its 0-based index among the lines.
struct TMapProblem {
  std::size_t line = 0;
  std::string text;  // the report line: names the line and what is wrong
};

// The font a text command gets when its font field is empty.
inline constexpr const char* kDefaultMapFont = "宋体";

class TVeyMap {
 public:
  TVeyMap() = default;
  virtual ~TVeyMap() = default;

  // Extent: lt = (smallest y, largest x), rb = (largest y, smallest x).
  coor_2 lt{0.0, 0.0};
  coor_2 rb{10.0, 10.0};
  TNamedPoints ps;                       // points defined so far in the last pass
  TStrings data;                         // fields of the line being drawn
  std::vector<TStrings> drawDatas;       // every line, split into fields
  std::vector<std::string> drawCmdTxts;  // every line as text
  double defaultFontHeight = 12.0;
  std::int64_t defaultlineColor = 0;
  int defaultLineType = 0;
  TScreenPointF Pdwn, Pup;
  TScreenPointF dispOrient;  // pixel position of lt
  TScreenPointF dispCenter;  // centre of the picture
  double scale0 = 1.0;
  double scale1 = 1.0;  // pixels per metre

  // Without appendData the drawing is cleared first; the lines are added and the extent is
  // recomputed.
  void setMapData(const std::vector<std::string>& lines, bool appendData);
  void clear() { setMapData({}, false); }

  TScreenPointF xy_scrnXy(const coor_2& p, double ewoffset = 0.0, double nsOffset = 0.0) const;
  coor_2 scrnXY_xy(double sx, double sy) const;
  double NetWidth() const { return rb.x - lt.x; }
  double NetHeight() const { return lt.y - rb.y; }
  // World distance between two picture points.
  double distance(const TScreenPointF& p1, const TScreenPointF& p2) const;

  // With fix: the scale that shows the whole extent in a picture of the given size (1 when
  // the extent cannot be measured; nothing changes when a size is not positive), the extent's
  // top-left corner at the picture's top-left corner and the centre at the picture's middle.
  void FitDisplay(int width, int height, bool fix);
  // The fit the windows use ("全图显示", and every drawing a module hands to the map window):
  // the largest scale at which every point, line, curve, symbol and label of the drawing lies
  // inside the picture with `margin` pixels free on each side, the drawing centred. Labels and
  // symbols keep their pixel size, so they count by how far they reach beyond their points.
  // A first line "MAXVALUVES" fits that extent instead. Nothing changes for a picture without
  // size; a drawing of one point gets scale 1.
  void fitWithMargin(int width, int height, double margin = kFitMargin);
  static constexpr double kFitMargin = 10.0;
  // Paints every line onto the canvas; the visible rectangle is the picture around
  // dispCenter. Lines that cannot be drawn are skipped; the problems not reported before are
  // returned (each line is reported once per drawing).
  std::vector<TMapProblem> drawmap(TMapCanvas& canvas);

  void moveMap(double dx, double dy);
  // scale1 grows by `times` per cent, keeping the picture centre in place. Returns scale1.
  double scaleMap(double times);
  // The right-button drag: scale1 *= 1 - dy/height (when dy is not 0), keeping the picture
  // centre in place.
  double scaleMap(double dy, double width, double height);
  // Every "T" and "TN" text height grows by Mscale per cent.
  void modifyFontSize(double Mscale);

  // The point table (ADO_p) and the element table (ado_elm) from the lines.
  void putADOPoint(Table& table) const;
  void putADOElm(Table& table) const;

 private:
  void recentre();
  std::set<std::size_t> reported_;
};

// An empty point table ADO_p: num, pntname, x, y, H, description, s.
Table makePointTable();

// The text of a ".tm" drawing file as lines (UTF-8, or GBK when not UTF-8); throws
// std::runtime_error naming the file when it cannot be read.
std::vector<std::string> readTmFile(const std::string& path);
// Writes the lines as UTF-8 text, one per line; throws std::runtime_error naming the file.
void writeTmFile(const std::string& path, const std::vector<std::string>& lines);

// Geometry shared by the painting and the DXF output.
// Point at distance s along the element of a "0RA" or "0RS" line (start, azimuth in radians,
// length, radii as written: negative turns left). For "0RA" r2 is ignored.
tPointBear elementPoint(TgCommand cmd, const tPointBear& start, double s, double length, double r1,
                        double r2);

}  // namespace kvt
