// Text-graphics lines as a DXF drawing: points, lines, element arcs and transitions, arcs and
// texts on one layer, with the screen colours turned into drawing colour numbers.
#pragma once

#include <string>
#include <vector>

#include "graphics/dxf.h"
#include "graphics/screen_map.h"

namespace kvt {

inline constexpr const char* kDefaultMapLayer = "MyLayer99";

// Converts the lines; lines that cannot be read are skipped and named in `problems`.
TDxfDrawing mapToDxf(const std::vector<std::string>& lines,
                     const std::string& layerName = kDefaultMapLayer,
                     std::vector<TMapProblem>* problems = nullptr);

}  // namespace kvt
