// Labels of drawings: every writer of a text (the screen map and the DXF output) turns it
// upright here, so that no label reads upside down, and the fit of a drawing asks here how far a
// label reaches beyond its reference point.
#pragma once

#include <string_view>

namespace kvt {

// Where a text's reference point lies on its box: the top-left corner (the screen map) or the
// left end of the baseline (a DXF TEXT's insertion point).
enum class TlabelAnchor { topLeft, baselineLeft };

// A label after it has been turned upright. Angles are counter-clockwise from the x axis, in
// radians; the shift moves the reference point, x along the x axis and y upwards, in the units
// of the width and height given.
struct TuprightLabel {
  double angle = 0.0;  // in (-π/2, π/2]
  double dx = 0.0;
  double dy = 0.0;
  bool turned = false;
};

// A text at `angle` reads upright when the angle lies in (-90°, 90°]; otherwise it would read
// from right to left or downwards (upside down) and is turned by 180° about the middle of its
// box (width × height), so that it covers the same place and reads the other way.
TuprightLabel uprightLabel(double angle, double width, double height, TlabelAnchor anchor);

// The width of a text of the given height: Chinese characters as wide as the height, other
// characters 0.7 of it (a little more than the fonts draw, so a box holds its text).
double estimatedTextWidth(std::string_view text, double height);

// How far an upright label's box reaches from its reference point on the screen (pixels, y
// downwards): to the left, right, top and bottom. The box is the text's after uprightLabel.
struct TlabelReach {
  double left = 0.0;
  double right = 0.0;
  double up = 0.0;
  double down = 0.0;
};
TlabelReach screenLabelReach(std::string_view text, double height, double angle);

}  // namespace kvt
