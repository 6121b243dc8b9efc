// What the GNSS window sends to the latitude/longitude network ("BL平差") and what it takes
// back: plain C++ without Qt, so it is tested without a display.
//
// Input of TGPSBLNetAdjust: line 1 the network precision of "1网精度" (a, b and, when given,
// the prior m0), lines 2 and 3 the ellipsoid and grid records as text, line 4 "0,0" (no scale
// or rotation), then the known points as name,B,L (d.mmss) and the baselines of ADO_BLHvct as
// this,that,dB,dL,Dxx,Dyy,Dxy,sessn with the covariance in square degrees.
#pragma once

#include <string>
#include <vector>

#include "foundations/fields.h"
#include "gnss/gps_dm.h"

namespace kvt {
class TGPSBLNetAdjust;
}

namespace kvt::gnss {

// The known points: every "5三维地心固定坐标" record with a name; a record whose X and Y are
// both below 360 in magnitude holds B and L (d.mmss) already, any other is geocentric and is
// turned into B, L on the project ellipsoid (the one the baselines were reduced on). Repeated
// names are taken once.
TStrings blNetKnownLines(const TGPSDM& dm);

// The whole input. The covariances of ADO_BLHvct (the B and L entries in rad² × 10⁻⁴) become
// square degrees. Empty when ADO_BLHvct holds no baseline.
TStrings blNetInput(const TGPSDM& dm);

// The adjusted latitudes and longitudes of every point of the run into the geodetic table
// (B, L as d.mmss, matched by name, appended when missing; H is left as it is). Returns the
// rows written.
int blNetToTable(TGPSDM& dm, const TGPSBLNetAdjust& net);

}  // namespace kvt::gnss
