/*
 * Turns the cofactor diagonal of an adjusted GPS network into standard errors for each point.
 * Point p owns consecutive unknowns: 3p to 3p+2 in the three-dimensional run and 2p to 2p+1 in the
 * ellipsoid run. Each error is postUnitWeight times the square root of that unknown's cofactor.
 */
#include "gnss/gps_point_errors.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace kvt {

namespace {

// σ̂0·√q of unknown `i`.
double stdError(const TadjustingData& net, int i) {
  const double q = net.qxx(static_cast<std::size_t>(i), static_cast<std::size_t>(i));
  // A slightly negative cofactor is clamped to 0 before the square root. A NaN or infinite
  // cofactor gives an error of 0.
  return std::isfinite(q) ? net.postUnitWeight * std::sqrt(std::max(0.0, q)) : 0.0;
}

}  // namespace

std::vector<coor_3> gpsPointErrors(const TGPSNetAdjust& net) {
  std::vector<coor_3> out(static_cast<std::size_t>(std::max(net.pntSum, 0)));
  // Only the first unknownPointSum points have unknowns. The remaining points keep the zeros the
  // vector was built with.
  for (int p = 0; p < net.pntSum && p < net.unknownPointSum; ++p)
    out[static_cast<std::size_t>(p)] = {stdError(net, 3 * p), stdError(net, 3 * p + 1),
                                        stdError(net, 3 * p + 2)};
  return out;
}

std::vector<coor_2> gpsPointErrors(const TGPSBLNetAdjust& net) {
  std::vector<coor_2> out(static_cast<std::size_t>(std::max(net.pntSum, 0)));
  for (int p = 0; p < net.pntSum && p < net.unknownPointSum; ++p) {
    double north = 0.0, east = 0.0;
    // Fills north and east from the point's first approximate coordinate. The angular errors are
    // scaled by these lengths and then by 1000.
    gpsDegreeLengths(net.approximateCoor[2 * p][0], north, east);
    out[static_cast<std::size_t>(p)] = {stdError(net, 2 * p) * north * 1000.0,
                                        stdError(net, 2 * p + 1) * east * 1000.0};
  }
  return out;
}

}  // namespace kvt
