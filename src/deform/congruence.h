// Deformation analysis of two campaigns of one control network: the global congruence test of
// the coordinate differences with their covariance, and the localisation of the points that
// moved.
//
// Both campaigns come as network result files (storage/net_result_file.h): names, x, y and the
// covariance matrix in m². The covariances are taken as known (no variance factor is
// estimated) and the campaigns as independent, so the differences d = x₂ − x₁ of the tested
// points have C_d = C₁ + C₂.
//
// Points with zero variance in both campaigns are the known points they were held at: shown
// as 已知 and not tested. When the campaigns are held at the same known points (same names,
// same coordinates) d is tested as it is; otherwise, or when stable points are named or the
// scale is asked for, d and C_d are first referred to the stable points (all tested points
// unless named) by an S-transformation: S = I − G(GᵀEG)⁻¹GᵀE with G the translation, rotation
// (and scale) of the tested points about the stable points' centre and E selecting the stable
// points.
//
// The test: T = dᵀC_d⁺d (pseudo-inverse by eigen-decomposition) against the (1 − α) quantile
// of χ² with h = rank(C_d) degrees of freedom. While it rejects, the point whose removal lowers
// T most is marked moved and removed (the S-transformation then refers to the stable points
// left). The displacements and their 95 % ellipses are those of the last datum.
#pragma once

#include <string>
#include <vector>

#include "foundations/input_error.h"
#include "storage/net_result_file.h"

namespace kvt {

enum class TdeformState { known, stable, moved };

// "已知", "稳定", "移动".
const char* deformStateText(TdeformState s);

struct TdeformOptions {
  double alpha = 0.05;              // significance level of the test, 0 < α < 1
  std::vector<std::string> stable;  // the stable points of the S-transformation (case ignored)
  bool scale = false;               // the S-transformation removes a scale difference too
};

// One test: the global one, or the one after a point was removed.
struct TdeformTest {
  std::string removed;  // the point removed before this test; empty for the global test
  double T = 0.0;
  int h = 0;
  double critical = 0.0;  // χ²(h, 1 − α); 0 when h is 0
  bool congruent = true;  // T ≤ critical
};

struct TdeformPoint {
  std::string name;         // as the earlier file spells it
  double x = 0.0, y = 0.0;  // m, the point in the earlier campaign
  TdeformState state = TdeformState::stable;
  double dx = 0.0, dy = 0.0;               // m, later minus earlier (after the S-transformation)
  double qxx = 0.0, qyy = 0.0, qxy = 0.0;  // m², the covariance of (dx, dy)
  double E = 0.0, F = 0.0;                 // m, semi-axes of the 95 % ellipse of (dx, dy)
  double T = 0.0;                          // rad, azimuth of E, in (0, π]
  int order = 0;                           // order of removal from 1; 0 when never removed
};

struct TdeformResult {
  std::string oldFile, newFile;
  int oldCount = 0, newCount = 0;
  std::vector<std::string> onlyOld, onlyNew;  // points of one campaign only
  std::vector<TdeformPoint> points;           // the common points, in the earlier file's order
  double alpha = 0.05;
  bool sTransformed = false;
  bool scale = false;
  std::string datumNote;           // why the S-transformation was made (or why not)
  std::vector<std::string> basis;  // the stable points of the final S-transformation
  std::vector<TdeformTest> tests;  // [0] the global test, then one per removed point
  bool exhausted = false;          // the test still rejects but no point can be removed any more
};

enum class TdeformFault {
  none,
  input,        // a file is refused: `error` names it and says why
  option,       // an option does not fit the files (a stable point that is no tested point)
  computation,  // nothing to test (no redundancy left after the S-transformation)
};

// Checks one network result file for the analysis: a name given, no name twice (case
// ignored), a symmetric covariance matrix. False with `error` naming `file`.
bool checkDeformFile(const TnetResultData& data, const std::string& file, TinputError& error);

// The analysis of the earlier (`a`, from `fileA`) and later (`b`) campaign.
TdeformFault deformAnalysis(const TnetResultData& a, const std::string& fileA,
                            const TnetResultData& b, const std::string& fileB,
                            const TdeformOptions& options, TdeformResult& result,
                            TinputError& error);

// The report of an analysis (Chinese, for the pane, kvtc and documents).
std::vector<std::string> deformReport(const TdeformResult& r);

// A displacement in mm for tables and the report (2 decimals).
std::string deformMm(double metres);

}  // namespace kvt
