// GNSS baselines reduced to the ellipsoid, adjusted in latitude and longitude.
//
// Every baseline is the pair of differences of geodetic latitude and longitude (dB, dL, end
// minus start) with its 2×2 covariance. Latitudes, longitudes, their differences, misclosures
// and corrections are decimal degrees inside; in the input they are d.mmss.
//
// Input lines (fields separated by ","; blank lines are dropped before the lines are counted):
//   line 1     network precision: a,b | a,b,m0 | a,b,aR,bR | a,b,aR,bR,m0 (a mm, b ppm, m0 mm)
//   lines 2, 3 free text
//   line 4     "R,S": rotation unknown when R is "1", scale unknown when S is "1"
//   line 5 on  3 or 4 fields   known point  name,B,L[,ignored]         (d.mmss)
//              5 or 6 fields   baseline     from,to,dB,dL,session[,ignored]
//              7 fields        baseline     from,to,dB,dL,Dxx,Dyy,Dxy
//              8 or more       baseline     from,to,dB,dL,Dxx,Dyy,Dxy,session
//              Fields are counted as given (empty fields at the end do not count), except that
//              4 given fields followed by an empty one are a baseline with an empty session
//              label when the second field is a name rather than a number.
//              Dxx, Dyy, Dxy: variances and covariance of dB and dL in square degrees.
//
// Units chosen so that the numbers mean something on the ground:
// - The prior unit-weight error m0 (or the chord error of 1 km) is given in mm and held in
//   degrees of arc of the mean earth radius, like the residuals it is compared with; outinfo
//   adds both unit-weight errors in mm.
// - A baseline given without covariance gets variances in square degrees from the chord error
//   σ = aR + bR·S/1000 mm of its length S on the ground, split equally over the north and east
//   components and turned into degrees with the meridian and prime-vertical radii.
// - The scale unknown is a plain ratio (1e-6 is 1 ppm) and the rotation unknown is in radians:
//   adjusted baseline = coordinate difference + k·baseline − ε·J·baseline, where J turns a
//   vector on the ground by a right angle from north towards east, so a frame of known points
//   that is larger by s and whose azimuths are larger by ω gives k = −s and ε = ω.
// - The convergence limit of robust runs, maxBLDVdiff, is 0.2 mm on the ground in degrees.
#pragma once

#include <string>
#include <vector>

#include "adjust/obs_stats.h"
#include "gnss/gps_baseline_net.h"

namespace kvt {

// Length on the ground of one degree of arc of the mean earth radius, m.
double gpsMetresPerDegree();
// Length on the ground of one degree of latitude (north) and of longitude (east) at the
// latitude B (degrees), on the 2000 ellipsoid, m.
void gpsDegreeLengths(double Bdeg, double& north, double& east);

// Degrees as d.mmss text with `secDecimals` decimals of the seconds, rounded once (no carry
// errors: 29.999999999° with 6 decimals gives "30.0000000000").
std::string gpsDegToDmsText(double deg, int secDecimals);

struct GPS2Dvectordata {
  int this_ = -1;                          // start point (index into netPnts)
  int that = -1;                           // end point
  int ssn = -1;                            // session (index into sessn)
  double Dx = 0.0, Dy = 0.0;               // dB, dL in degrees
  double Dxx = 0.0, Dyy = 0.0, Dxy = 0.0;  // covariance of dB, dL, square degrees
  int line = 0;
  bool givenCovariance = false;
};

class TGPSBLNetAdjust : public TGPSBaselineNet {
 public:
  TGPSBLNetAdjust();
  explicit TGPSBLNetAdjust(const std::vector<std::string>& data);

  std::vector<GPS2Dvectordata> GPSvctdata;
  bool AP2DR = false;  // rotation unknown
  bool AP2DS = false;  // scale unknown

  void initDefaults() override;
  void buildPnt() override;
  void readNetData() override;
  int calApproxiteCoor() override;
  void buildBDL() override;
  // "A->B dB" or "A->B dL" for observation `index`.
  std::string ReadableInputData(int index) override;
  void outinfo() override;
  // How the statistics of the observations show its observations and unknowns (obs_stats.h).
  TobsLayout obsLayout() const;

  int scaleColumn() const { return scaleColumnOf(AP2DS); }
  int rotationColumn() const { return rotationColumnOf(AP2DR, AP2DS); }
  // The prior unit-weight error as given, mm.
  double priorUnitWeightMm() const { return sigma0Mm_; }

 protected:
  void applyCorrections() override;

 private:
  // The steps of readNetData: a known point's line gives its latitude and longitude to
  // approximateCoor; a baseline line its record (false, the input error given, when it cannot
  // be one).
  void readKnownPoint(const dataLine& d);
  bool readBaseline(const dataLine& d, GPS2Dvectordata& v);
  double sigma0Mm_ = 0.0;
};

}  // namespace kvt
