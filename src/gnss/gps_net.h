// GNSS baseline networks adjusted in the earth-centred Cartesian frame.
//
// Every baseline vector (end minus start, metres) is an observation of three coordinate
// differences with its full 3×3 covariance. The network is either constrained to known points
// or, without any, held at one datum point. Optional extra unknowns are a scale parameter (ppm)
// and three small rotation angles (seconds of arc) between the baseline frame and the frame of
// the known points.
//
// Input lines (fields separated by ","):
//   line 1     network precision: a,b | a,b,m0 | a,b,aR,bR | a,b,aR,bR,m0
//              (a mm, b ppm; aR, bR for baselines given without covariance; m0 prior mm)
//   lines 2, 3 free text
//   line 4     "R,S": rotation unknowns when R is "1", scale unknown when S is "1"
//   lines 5, 6 free text
//   line 7 on  data lines: 4 fields          known point  name,X,Y,Z (m)
//                          5 to 10 fields    baseline     from,to,dx,dy,dz[,session]
//                          11 or more        baseline
//                          from,to,dx,dy,dz,Dxx,Dyy,Dzz,Dxy,Dxz,Dyz[,session]
//              (covariance entries in cm²); blank lines and lines of 3 fields or fewer are
//              skipped. Fields are counted as given: empty fields at the end of a line do not
//              count, so a covariance line with an empty or missing session label still gives
//              its covariance. Point names compare without regard to letter case.
//
// Units inside: misclosures, corrections and unit-weight errors in centimetres, covariances in
// cm², the scale in ppm, the rotations in seconds of arc.
//
// The extra unknowns read: adjusted baseline = coordinate difference + k·10⁻⁶·baseline
// − ε × baseline / ρ, so a frame of known points that is larger than the baselines' frame by
// s ppm and turns vectors by ω (position-vector convention) gives k = −s and ε = ω.
#pragma once

#include <string>
#include <vector>

#include "adjust/obs_stats.h"
#include "gnss/gps_baseline_net.h"

namespace kvt {

// One baseline.
struct GPS3Dvectordata {
  int this_ = -1;                          // start point (index into netPnts)
  int that = -1;                           // end point
  int ssn = -1;                            // session (index into sessn)
  double Dx = 0.0, Dy = 0.0, DZ = 0.0;     // components end − start, m
  double Dxx = 0.0, Dyy = 0.0, Dzz = 0.0;  // variances, cm²
  double Dxy = 0.0, Dxz = 0.0, Dyz = 0.0;  // covariances, cm²
  int line = 0;                            // input line it came from
  bool givenCovariance = false;
};

class TGPSNetAdjust : public TGPSBaselineNet {
 public:
  TGPSNetAdjust();
  explicit TGPSNetAdjust(const std::vector<std::string>& data);

  std::vector<GPS3Dvectordata> GPSvctdata;
  int adjustType = 3;
  bool AP3DR = false;  // three rotation unknowns
  bool AP3DS = false;  // scale unknown

  void initDefaults() override;
  void buildPnt() override;
  void readNetData() override;
  int calApproxiteCoor() override;
  void buildBDL() override;
  void prepareAdjust() override;
  // "A->B dx", "A->B dy" or "A->B dz" for observation `index`.
  std::string ReadableInputData(int index) override;
  void outinfo() override;
  // How the statistics of the observations show its observations and unknowns (obs_stats.h).
  TobsLayout obsLayout() const;

  // Column of the scale unknown, of the first rotation unknown; −1 when not estimated.
  int scaleColumn() const { return scaleColumnOf(AP3DS); }
  int rotationColumn() const { return rotationColumnOf(AP3DR, AP3DS); }

 protected:
  // Corrections of the point unknowns, centimetres to metres; the extra unknowns stay in Xt.
  void applyCorrections() override;

 private:
  // The steps of readNetData: a known point's line gives its coordinates to approximateCoor; a
  // baseline line its record (false, the input error given, when it cannot be one).
  void readKnownPoint(const dataLine& d);
  bool readBaseline(const dataLine& d, GPS3Dvectordata& b);
};

}  // namespace kvt
