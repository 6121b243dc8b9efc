// What the two plane adjustments (the independent network class TplaneNetAdjust and the plane
// window's run TplaneAdjust) share: the linearisation (coefficients and absolute terms of one
// direction, distance or azimuth from the current coordinates) and the driver of their
// coordinate and weight rounds, to which each gives its own steps.
//
// Unknowns dx, dy in millimetres; point p owns the columns 2p and 2p + 1 when p < u (the
// unknown points come first in both point lists); a known point has no columns. Directions
// and azimuths are in seconds of arc, distances in millimetres.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "adjust/report_text.h"
#include "foundations/angles.h"
#include "foundations/numtext.h"
#include "foundations/survey_types.h"
#include "plane/plane_net.h"

namespace kvt::plane_linear {

constexpr double kRho = kSecondsPerRadian;

// Azimuth (and direction) coefficients of the line from → to with (S, α) = da into row `row`.
inline void azimuthRow(double* row, int from, int to, int u, const tdistance_azimuth& da) {
  const double a = kRho * std::sin(da.azimuth) / da.distance / 1000.0;
  const double b = -kRho * std::cos(da.azimuth) / da.distance / 1000.0;
  if (from >= 0 && from < u) {
    row[2 * from] = a;
    row[2 * from + 1] = b;
  }
  if (to >= 0 && to < u) {
    row[2 * to] = -a;
    row[2 * to + 1] = -b;
  }
}

// Distance coefficients of the line from → to.
inline void distanceRow(double* row, int from, int to, int u, const tdistance_azimuth& da) {
  const double c = std::cos(da.azimuth), s = std::sin(da.azimuth);
  if (from >= 0 && from < u) {
    row[2 * from] = -c;
    row[2 * from + 1] = -s;
  }
  if (to >= 0 && to < u) {
    row[2 * to] = c;
    row[2 * to + 1] = s;
  }
}

// Absolute term (seconds) of an angle `observed` against the computed azimuth: the difference
// taken within ±90° so that a full turn does not count.
inline double angleTerm(double observed, double azimuth) {
  return kRho * std::asin(std::sin(observed - azimuth));
}

// Absolute term (mm) of a distance.
inline double distanceTerm(double observed, double computed) {
  return (observed - computed) * 1000.0;
}

// Hard bounds of the rounds whatever the answers to the questions.
constexpr int kMaxCoordinateRoundsTotal = 10000;
constexpr int kMaxHelmertRoundsTotal = 1000;

// The limits of the rounds ("坐标迭代限值(mm)", "坐标迭代次数", "边角方差之差限值(%)", "迭代次数").
struct roundLimits {
  double coordLimit = 2.0;
  int coordRounds = 20;
  double helmertLimit = 0.1;
  int helmertRounds = 20;
  // How each run words its questions: the line break of the coordinate question, and whether
  // the Helmert question names the rounds made since the last question (the network class)
  // rather than the count as typed (the window).
  const char* questionBreak = "\n";
  bool helmertQuestionNamesRoundsMade = false;
};

// The steps of one adjustment that the driver calls.
struct roundSteps {
  // The weights of a new weight round; false: the run failed (the step says why).
  std::function<bool()> weigh;
  // Linearises at the current coordinates and solves; the largest coordinate correction (mm)
  // in `largest`. False: the run failed.
  std::function<bool(double& largest)> solve;
  // Adds the corrections of the latest solution to the coordinates.
  std::function<void()> apply;
  // After each coordinate round (weight round h from 0, coordinate round c of it from 1);
  // false stops the run (the step says why).
  std::function<bool(int h, int c)> afterRound;
  // After the coordinate rounds of a weight round: whether they reached the limit, the last
  // largest correction.
  std::function<void(bool converged, double largest)> roundsEnded;
  // Whether weight rounds follow (Helmert on, redundancy, directions and distances).
  std::function<bool()> balance;
  // The Helmert estimate of the latest solution (σ²L, σ²S); false when it cannot be had (the
  // step says why and keeps what it wants of it).
  std::function<bool(double& sL, double& sS)> estimate;
  // Multiplies the weights of the distances by f for the next weight round.
  std::function<void(double f)> reweigh;
  planeAskFn ask;  // the questions; none: every question is answered No
};

enum class roundsEnd { done, failed, declined, stopped };

// The coordinate rounds until the largest correction is within the limit, inside weight rounds
// that balance directions against distances until their variance factors differ by at most
// the limit; beyond the number of rounds of either kind the question asks whether to go on.
// `coordinateRounds` and `helmertRounds` count the rounds of the whole run as they are made
// (a question's answer may read them). declined: a correction beyond 100 km was not accepted.
inline roundsEnd runRounds(const roundLimits& lim, const roundSteps& s, int& coordinateRounds,
                           int& helmertRounds) {
  using adjust_detail::intText;
  auto ask = [&](planeQuestion q, const std::string& text) { return s.ask && s.ask(q, text); };
  for (int h = 0;;) {
    if (!s.weigh()) return roundsEnd::failed;
    int c = 0;
    double m = 0.0;
    bool converged = false;
    for (;;) {
      if (!s.solve(m)) return roundsEnd::failed;
      if (m > 100000.0 &&
          !ask(planeQuestion::hugeCorrection, "坐标迭代差值超过100000m,是否继续迭代？"))
        return roundsEnd::declined;
      s.apply();
      ++c;
      ++coordinateRounds;
      if (s.afterRound && !s.afterRound(h, c)) return roundsEnd::stopped;
      if (m <= lim.coordLimit) {
        converged = true;
        break;
      }
      if (coordinateRounds >= kMaxCoordinateRoundsTotal) break;
      if (c > lim.coordRounds) {
        const bool goOn = ask(planeQuestion::coordinateRounds,
                              "坐标迭代次数已超过" + intText(lim.coordRounds) + "次，坐标差达到：" +
                                  fmtNum(10, 4, m) + "mm。" + lim.questionBreak + "是否继续迭代？");
        c -= lim.coordRounds;
        if (!goOn) break;
      }
    }
    if (s.roundsEnded) s.roundsEnded(converged, m);
    if (!s.balance()) return roundsEnd::done;
    double sL = 0.0, sS = 0.0;
    ++helmertRounds;
    if (!s.estimate(sL, sS)) return roundsEnd::done;
    if (std::fabs(sL - sS) / sL <= lim.helmertLimit / 100.0) return roundsEnd::done;
    s.reweigh(sL / sS);
    ++h;
    if (helmertRounds >= kMaxHelmertRoundsTotal) return roundsEnd::done;
    if (h > lim.helmertRounds) {
      const bool goOn =
          ask(planeQuestion::helmertRounds,
              "边角权匹配次数已超过" +
                  intText(lim.helmertQuestionNamesRoundsMade ? h : lim.helmertRounds) +
                  "次，是否继续迭代？");
      h -= lim.helmertRounds;
      if (!goOn) return roundsEnd::done;
    }
  }
}

}  // namespace kvt::plane_linear
