// Standard errors of the adjusted points of the baseline-text runs (TGPSNetAdjust,
// TGPSBLNetAdjust): σ̂0·√q of each coordinate unknown, zero for the known points and where the
// cofactor is not a finite number. kvtc prints them in its point tables.
#pragma once

#include <vector>

#include "foundations/survey_types.h"
#include "gnss/gps_bl_net.h"
#include "gnss/gps_net.h"

namespace kvt {

// The three-dimensional run: mX, mY, mZ of each point (netPnts order) in the unit of its
// unit-weight error, the centimetre of its baselines' covariances.
std::vector<coor_3> gpsPointErrors(const TGPSNetAdjust& net);

// The run on the ellipsoid: the errors of latitude (x) and longitude (y) of each point as
// lengths on the ground at the point's latitude, mm.
std::vector<coor_2> gpsPointErrors(const TGPSBLNetAdjust& net);

}  // namespace kvt
