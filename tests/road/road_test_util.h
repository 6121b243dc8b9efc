// Helpers of the road tests; the integrated reference paths are shared with the foundations'
// alignment tests.
#pragma once

#include "../curvature_path.h"

namespace roadtest {

using kvt::test::integratePath;
using kvt::test::Pose;

constexpr double kPi = 3.14159265358979323846;

inline double deg(double d) { return d * kPi / 180.0; }

}  // namespace roadtest
