// The network framework: a control network given as text lines becomes a least-squares problem
// through a fixed sequence of stages (points, observations, approximate values, design, weights,
// solution, update), with robust estimation by iteratively reweighted adjustment.
//
// A network kind derives from TNetAdjust, calls its own initDefaults from its constructor and
// provides buildPnt, readNetData, calApproxiteCoor, buildBDL and ReadableInputData; it may
// replace prepareAdjust, adjust and applyCorrections. Callers create one object per run, set the
// options, call adjust or adjustRobust, then outinfo, and read the results.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "adjust/adjusting_data.h"

namespace kvt {

// Report name of a robust scheme 0 … 4 ("等价方差-协方差法", "丹麦法", "Huber函数法", "IGG方案",
// "残差和最小法"); empty for any other number.
std::string robustSchemeName(int blunderType);

// One observation's step of a robust round.
struct robustStep {
  double variance = 0.0;  // the new variance
  bool unchanged = true;  // the scheme's factor is 1 (scheme 4: the residual is within c0)
};

// The rule of scheme `blunderType` for an observation with the current variance, its initial
// variance, the absolute residual c, the threshold c0 = blunderTimes·max(σ̂0, σ0), the
// a-posteriori unit-weight error, the residual cofactor qvv and the redundancy number.
// Scheme 0 leaves an observation whose redundancy number is below 0.01 (or whose standardised
// residual cannot be formed) unchanged.
robustStep robustVariance(int blunderType, double variance, double initialVariance, double c,
                          double c0, double postSigma, double blunderTimes, double qvv,
                          double redundancy);

class TNetAdjust : public TadjustingData {
 public:
  TNetAdjust();
  explicit TNetAdjust(const std::vector<std::string>& data);

  std::vector<std::string> surveydata;  // the network's input lines
  std::vector<std::string> netPnts;     // point names, unknown points first; index = number
  int pntSum = 0;
  twoarray approximateCoor;  // (k·pntSum) × 1 approximate, after adjustment adjusted values
  onearray Dtb;              // observation variances before robust reweighting
  int blunderType = 0;       // robust scheme 0 … 4
  double blunderTimes = 1.5;
  double maxBLDVdiff = 0.0;  // convergence limit of the robust rounds on the unknowns
  bool needBuildDt = false;
  bool prepared = false;
  // Bound of the robust rounds; when it stops the rounds, robustBoundReached is set, the report
  // says so and the results are those of the last round.
  int maxRobustRounds = 100;
  int robustRounds = 0;
  bool robustBoundReached = false;

  // The stages, in slot order.
  virtual void initDefaults() {}
  virtual void buildPnt() = 0;
  virtual void readNetData() = 0;
  virtual void netCheck() {}
  // Returns the number of unknown points that got no approximate value.
  virtual int calApproxiteCoor() = 0;
  virtual void buildBDL() = 0;
  virtual void adjust();
  virtual void prepareAdjust();
  // One-line readable form of observation `index` (the row order of Lt).
  virtual std::string ReadableInputData(int index);

  // Moves the names of `names` found in netPnts (letter case ignored) behind the unknown
  // points, sorts both groups, sets pntSum and returns the number of unknown points.
  int setKnownPoints(const std::vector<std::string>& names);
  // Index of a point in netPnts (letter case ignored), −1 when absent.
  int pntIndex(std::string_view name) const;
  // Robust adjustment; bTime > 0 sets blunderTimes, bMaxVal > 0 sets maxBLDVdiff.
  void adjustRobust(double bTime, double bMaxVal);
  // Robust report (after adjustRobust), then the lines of the solver.
  void outinfo() override;

 protected:
  // Adds a name to netPnts unless present; returns its index.
  int addNetPnt(const std::string& name);
  void clearNetPnts();
  // Adds the unknowns Xt to the approximate values; by default Xt[i] to approximateCoor[i] for
  // the first unknwnsum rows (same unit).
  virtual void applyCorrections();

 private:
  void rebuildPntIndex();
  // The steps of adjustRobust. The correlations of the covariance Dt (whole, or per block row)
  // before the variances change, and Dt made again from them and the new variances; one
  // reweighting of every observation (one per entry of qvv) from its residual (false, the
  // error given, when a variance comes out invalid; allOne when none changed).
  twoarray robustCorrelations(bool correlated, bool blockCorrelated);
  void restoreCorrelations(const twoarray& R, bool correlated, bool blockCorrelated);
  bool robustReweight(const onearray& qvv, const onearray& red, double c0, bool& allOne);
  std::map<std::string, int> pntIndex_;  // folded name -> index
};

}  // namespace kvt
