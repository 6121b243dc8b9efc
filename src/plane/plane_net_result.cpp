/*
 * Writes a plane network run to the network result file, turning the mm² cofactor matrix into
 * σ0²-scaled covariances in m².
 */
#include "plane/plane_net_result.h"

#include "storage/net_result_file.h"

namespace kvt {

bool savePlaneNetResult(const std::string& path, const std::vector<std::string>& names,
                        const std::vector<coor_2>& coords, double sigma0, const twoarray& Qxx,
                        std::string& error) {
  return saveNetData(path, names, sigma0 * sigma0 / 1e6, Qxx, coords, error);
}

}  // namespace kvt
