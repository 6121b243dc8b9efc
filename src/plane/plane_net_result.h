// "保存控制网数据" of a plane network run: the network result file (storage/net_result_file.h)
// with every point's adjusted coordinates under its name and the covariance σ0²·Qxx.
#pragma once

#include <string>
#include <vector>

#include "foundations/matrix.h"
#include "foundations/survey_types.h"

namespace kvt {

// `Qxx` is the 2n × 2n coordinate cofactor matrix of the run in mm² (rows and columns of known
// points zero) and `sigma0` the unit-weight error that turns it into covariances; the file
// holds σ0²·Qxx in m². False with the reason in `error` when the sizes do not agree or the
// file cannot be written.
bool savePlaneNetResult(const std::string& path, const std::vector<std::string>& names,
                        const std::vector<coor_2>& coords, double sigma0, const twoarray& Qxx,
                        std::string& error);

}  // namespace kvt
