#include "plane/point_precision.h"

#include <algorithm>
#include <cmath>

namespace kvt {

planePointPrecision pointPrecision(double sigma0, double qxx, double qyy, double qxy) {
  planePointPrecision p;
  p.Mx = sigma0 * std::sqrt(std::max(qxx, 0.0));
  p.My = sigma0 * std::sqrt(std::max(qyy, 0.0));
  p.Mp = sigma0 * std::sqrt(std::max(qxx + qyy, 0.0));
  p.ellipse = errorEllipse(sigma0, qxx, qyy, qxy);
  return p;
}

}  // namespace kvt
