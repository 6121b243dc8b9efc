// A small centre line shared by the breakthrough tests: a straight of 1000 m due north from
// (0, 0), a right-hand arc of radius 1000 and 500 m, and a straight of 1500 m.
#pragma once

#include <cmath>

#include "foundations/angles.h"
#include "road/element_table.h"

namespace brktest {

inline kvt::TelmRow elm(int num, double x, double y, double bRad, double R, double S, double chn,
                        const char* type) {
  kvt::TelmRow r;
  r.num = num;
  r.X = x;
  r.Y = y;
  r.b = kvt::rad2dms(bRad);
  r.R = R;
  r.S = S;
  r.Chainage = chn;
  r.linetype = type;
  r.LR = kvt::kTurnRight;
  return r;
}

inline kvt::TelmRows line() {
  const double t = 0.5;  // the arc turns 0.5 rad
  return {elm(1, 0, 0, 0, 0, 1000, 0, kvt::kLineStraight),
          elm(2, 1000, 0, 0, 1000, 500, 1000, kvt::kLineArc),
          elm(3, 1000 + 1000 * std::sin(t), 1000 - 1000 * std::cos(t), t, 0, 1500, 1500,
              kvt::kLineStraight)};
}

}  // namespace brktest
