// A drawing exchange file (DXF, ASCII) as the program writes it: a small header naming the
// Chinese code page, the tables VPORT, LTYPE and LAYER, and POINT, LINE, ARC, TEXT and
// POLYLINE entities. Coordinates here are drawing coordinates: X east (the survey y), Y north
// (the survey x); every Z is 0.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundations/survey_types.h"

namespace kvt {

struct TDxfLtype {
  std::string name;
  std::string description;
  std::vector<std::string> elements;  // pattern elements as written in the definition
};

struct TDxfLayer {
  std::string name;
  int colour = 7;
  std::string ltype = "Continuous";
};

struct TDxfPoint {
  double X = 0.0;
  double Y = 0.0;
};

struct TDxfEntity {
  enum Kind { kPoint, kLine, kArc, kText, kPolyline };
  Kind kind = kPoint;
  std::string layer;
  std::optional<int> colour;  // colour number; entities without one follow their layer
  double ltScale = 1.0;
  TDxfPoint p1;  // point, line start, arc centre, text insertion point
  TDxfPoint p2;  // line end
  double radius = 0.0;
  double startAngle = 0.0;  // degrees, counter-clockwise from drawing X
  double endAngle = 0.0;
  double height = 0.0;
  double rotation = 0.0;  // degrees
  std::string text;       // UTF-8
  std::vector<TDxfPoint> vertices;
};

// True when every number of the entity is finite; the file never holds an entity that is not.
bool isFiniteEntity(const TDxfEntity& e);

class TDxfDrawing {
 public:
  std::vector<TDxfLtype> ltypes;
  std::vector<TDxfLayer> layers;
  std::vector<TDxfEntity> entities;
  // When set, the header asks for points drawn as a circle with a cross ($PDMODE 34) of this
  // size in drawing units ($PDSIZE).
  std::optional<double> pointSize;
  TDxfPoint viewCentre{1.0, 1.0};
  double viewHeight = 10.0;

  void addPoint(const std::string& layer, TDxfPoint p, std::optional<int> colour);
  void addLine(const std::string& layer, TDxfPoint a, TDxfPoint b, std::optional<int> colour,
               double ltScale = 1.0);
  void addArc(const std::string& layer, TDxfPoint centre, double radius, double startDeg,
              double endDeg, std::optional<int> colour, double ltScale = 1.0);
  void addText(const std::string& layer, TDxfPoint at, double height, const std::string& text,
               double rotationDeg, std::optional<int> colour);
  // A label: the text turned upright (uprightLabel) in its place; the angle in radians,
  // counter-clockwise from drawing X. The rotation written lies in [0°, 90°] or (270°, 360°).
  void addLabel(const std::string& layer, TDxfPoint at, double height, const std::string& text,
                double angle, std::optional<int> colour);
  void addPolyline(const std::string& layer, std::vector<TDxfPoint> vertices,
                   std::optional<int> colour, double ltScale = 1.0);

  // The view that shows every entity: the centre of their extent (each coordinate at least 1)
  // and a height that holds the extent in the view's 2:1 width.
  void fitView();

  // The file text with names and texts in UTF-8 (for inspection); fileBytes() is what is
  // written: the same with names and texts in GBK, as the header announces.
  std::string text() const;
  std::string fileBytes() const;

 private:
  std::string build(bool gbk) const;
};

// Drawing angle in degrees [0, 360) of a survey azimuth in radians: 90° - azimuth.
double azimuthToDrawingDegrees(double azimuth);

}  // namespace kvt
