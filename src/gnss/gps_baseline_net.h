// What the 3D and the 2D GNSS baseline networks share: the network precision, the sessions,
// the input lines and their defects, the known and unknown points, the extra unknowns (scale
// and rotation) placed after the point unknowns, and the guard of robust rounds against
// variances that grow without bound.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "adjust/net_adjust.h"
#include "foundations/input_error.h"

namespace kvt {

// Chord-length error in mm of a line of S metres from a fixed part a (mm) and a proportional
// part b (ppm): type 0 √(a² + (bS/1000)²), type 1 a + bS/1000.
double gpsChordError(double a, double b, double S, int distWeightType);

class TGPSBaselineNet : public TNetAdjust {
 public:
  double msa = 0.0;   // fixed part of the network precision, mm
  double msb = 0.0;   // proportional part, ppm
  double msaR = 0.0;  // fixed part for baselines given without covariance, mm
  double msbR = 0.0;  // proportional part for them, ppm
  std::vector<std::string> sessn;
  int unknownPointSum = 0;
  int distWeightType = 0;  // 0 "√[A×A+BS×BS]", 1 "A+BS"
  // Callers may ask for the extra unknowns in addition to line 4.
  bool addScale = false;
  bool addRotation = false;
  // Defects of the input lines found while reading: the 1-based line in the input (0 for the
  // input as a whole) and the message, each also written to runInfo.
  TinputErrors inputErrors;

  int knownPointSum() const { return pntSum - unknownPointSum; }

  void adjust() override;
  void prepareAdjust() override;

 protected:
  // `dim` coordinate unknowns a point.
  explicit TGPSBaselineNet(int dim);
  TGPSBaselineNet(int dim, const std::vector<std::string>& data);

  struct dataLine {
    int line;                         // 1-based number in surveydata
    std::vector<std::string> fields;  // empty fields at the end dropped
    std::size_t written = 0;          // number of fields as written, empty ones included
  };
  std::vector<dataLine> dataLines_;
  std::vector<std::string> knownNames_;
  int dim_;

  void inputError(int line, const std::string& text);
  // Starts buildPnt: no points, sessions, lines or known names.
  void clearInput();
  // A baseline line's two ends become points; `session` (may be empty) is added to sessn.
  // False (and the defect reported) when the names cannot be a baseline.
  bool addBaselineEnds(const dataLine& d, const std::string* session);
  // The precision line (line number lineNo, its fields): msa, msb, msaR, msbR set and
  // priorUnitWeight = priorFromMm(m0); returns m0 in mm, or a negative value after reporting
  // the defect (also when the prior unit-weight error is not above 0).
  double readPrecisionLine(int lineNo, const std::vector<std::string>& fields,
                           const std::function<double(double)>& priorFromMm);
  // The approximate coordinates of the unknown points reset to NaN and grown to the points'
  // size (dim_ rows a point).
  void resetUnknownApproximations();
  // Report of the points left without approximate coordinates ("三维", "二维"); returns their
  // number.
  int reportMissingApproximations(int missing, const std::string& what);
  // Column of the first extra unknown after the point unknowns, with or without the scale.
  int scaleColumnOf(bool scale) const { return scale ? dim_ * unknownPointSum : -1; }
  int rotationColumnOf(bool rotation, bool scale) const {
    return rotation ? dim_ * unknownPointSum + (scale ? 1 : 0) : -1;
  }
  // The corrections of the point unknowns, divided by `unitsPerMetre`, added to the
  // approximate coordinates; the extra unknowns stay in Xt.
  void addPointCorrections(double unitsPerMetre);
  // The lines outinfo starts with: precision, chord error rule, point counts, the number of
  // baselines (`what`: "三维", "二维"), and the extra unknowns when there are any.
  void outinfoHead(const std::string& what, std::size_t baselines, const std::string& chordRule,
                   bool scale, bool rotation);
};

}  // namespace kvt
