// External reliability of the observations of an adjustment: for observation i the largest
// point shift a bias of one unit causes, the largest ‖(Qxx·Bᵀ·P·e_i)_p‖ over the points p (the
// unknowns scaled into the shift's unit). The vector Qxx·Bᵀ·P·e_i reaches every unknown, so it
// is not on the pattern of the factor: it is formed either by one solution with the
// factorisation per observation, or, on the sparse path, from the columns of Qxx of the
// observation's few unknowns, each column solved once and shared by all the observations at
// that unknown (t solutions for n observations instead of n).
#pragma once

#include <cstddef>
#include <vector>

#include "adjust/adjusting_data.h"

namespace kvt::obs_detail {

// Where the shift is measured: the first pointUnknowns unknowns, perPoint a point, unknown j
// times scale[j].
struct TshiftGeometry {
  std::size_t pointUnknowns = 0;
  std::size_t perPoint = 1;
  onearray scale;
  // The largest point shift of the unknowns' vector dx.
  double largest(const double* dx) const;
};

// The observations with want[i] set receive shift[i] (the others NaN). window ≥ 0: on the
// sparse path the observations whose unknowns lie within `window` blocks of kInverseColumnBlock
// columns of each other (in an order of the unknowns that keeps those of one observation close)
// come from the columns of Qxx, the others from one solution each; a negative window: all from
// one solution each. False when a solution failed.
bool largestShifts(const TadjustingData& a, const std::vector<char>& want,
                   const TshiftGeometry& geo, long window, onearray& shift);

// By one solution per observation, kExtBatch observations at a time, for the observations
// `which`. With qvv and red given (the solver could not give the residual cofactors entry by
// entry) also Qvv_ii = (P⁻¹)_ii − b_iᵀ·Qxx·b_i and r_i = 1 − b_iᵀ·Qxx·Bᵀ·P·e_i from the same
// solutions (pinv the diagonal of P⁻¹).
bool shiftsBySolutions(const TadjustingData& a, const std::vector<std::size_t>& which,
                       const TshiftGeometry& geo, onearray& shift, const onearray* pinv = nullptr,
                       onearray* qvv = nullptr, onearray* red = nullptr);

// The window the columns of Qxx of t unknowns may span within kObsExtColumnBytes.
long shiftWindow(std::size_t t);

}  // namespace kvt::obs_detail
