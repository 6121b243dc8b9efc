// The drawing of a deformation analysis for the map window: every common point with its name,
// and for every tested point its displacement vector and the 95 % ellipse of the displacement,
// both enlarged by one scale so that millimetres show beside a network of kilometres. The
// scale is stated on the drawing with a scale bar.
//
// The entities are computed from the analysis table (deform_table.h), so a window draws what
// its grid shows; the text-graphics lines are what the map window paints.
#pragma once

#include <string>
#include <vector>

#include "deform/congruence.h"
#include "foundations/survey_types.h"
#include "table/table.h"

namespace kvt {

// One point of the drawing.
struct TdeformFigure {
  std::string name;
  TdeformState state = TdeformState::stable;
  coor_2 at;             // the point (earlier campaign), m
  coor_2 tip;            // the vector's end: at + scale·d
  double a = 0, b = 0;   // the ellipse's drawn semi-axes: scale·E, scale·F (m on the drawing)
  double azimuth = 0.0;  // T, the azimuth of the major axis, rad
};

struct TdeformDrawing {
  double scale = 0.0;  // drawing length per displacement length (1000: 1 mm drawn as 1 m)
  std::vector<TdeformFigure> figures;
  double barDisplacement = 0.0;  // m, the displacement the scale bar stands for
  // Extent of everything drawn (vectors, ellipses, the legend above the points).
  double top = 0, right = 0, bottom = 0, left = 0;
  double band = 0;  // m, the height of the legend's band at the top of the extent
};

// A scale for the drawing: the largest of |d| + E is drawn about a fifth of the network's
// extent, rounded down to 1, 2 or 5 times a power of ten. 1000 when nothing moved at all.
double deformAutoScale(double extent, double largestDisplacement);

// The entities of the rows of `table` (makeDeformTable: pntname, dx, dy, E, F in mm, T in
// d.mmss, state, x, y). `scale` 0: deformAutoScale. Rows without coordinates are left out.
TdeformDrawing deformDrawing(const Table& table, double scale = 0.0);

// The ellipse as a closed polygon of `segments` points (the first repeated at the end).
std::vector<coor_2> deformEllipsePolygon(const TdeformFigure& f, int segments = 72);

// The text-graphics lines of the drawing: the extent ("MAXVALUVES"), point definitions, point
// symbols (known points as triangles) and names, vectors with arrow heads and ellipses (red for
// the points that moved, blue for the stable ones), the title and the scale bar with its text.
std::vector<std::string> deformDrawingLines(const TdeformDrawing& d);

}  // namespace kvt
