// A minimal one-dimensional network kind used to exercise the framework: heights of points
// from height differences with given variances.
//   name,height              a known point
//   from,to,dh,variance      an observation (variance in m²)
#pragma once

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "adjust/net_adjust.h"
#include "foundations/fields.h"
#include "foundations/numtext.h"

namespace kvt::testing_net {

// Heights of network points from height differences: buildPnt sets point order and unknwnsum,
// readNetData then fills data and approximateCoor through pntIndex, and the later stages read
// both.
class ThTestNet : public TNetAdjust {
 public:
  struct obs {
    int from, to;
    double dh, var;
  };
  std::vector<obs> data;

  explicit ThTestNet(const std::vector<std::string>& lines) : TNetAdjust(lines) { initDefaults(); }
  void initDefaults() override {
    maxBLDVdiff = 0.0001;
    priorUnitWeight = 0.001;
    ErrUnit = "m";
  }
  void buildPnt() override {
    clearNetPnts();
    std::vector<std::string> known;
    for (const auto& l : surveydata) {
      const auto f = splitStr(l, ",");
      // Two-field lines name known points; four-field lines register both ends of an observation.
      if (f.size() == 2) known.push_back(f[0]);
      if (f.size() == 4) {
        addNetPnt(f[0]);
        addNetPnt(f[1]);
      }
    }
    // Known points are ordered after the unknown ones, so an index below unknwnsum is an unknown
    // and also its column in Bt.
    unknwnsum = setKnownPoints(known);
  }
  void readNetData() override {
    data.clear();
    // NaN marks a height not yet known, and only known points take their given value; a known name
    // in no observation has index -1 and fails the test below.
    approximateCoor = twoarray(pntSum, 1, std::numeric_limits<double>::quiet_NaN());
    for (const auto& l : surveydata) {
      const auto f = splitStr(l, ",");
      if (f.size() == 2) {
        const int i = pntIndex(f[0]);
        if (i >= unknwnsum) approximateCoor[i][0] = txtToFloat(f[1]);
      } else if (f.size() == 4) {
        data.push_back({pntIndex(f[0]), pntIndex(f[1]), txtToFloat(f[2]), txtToFloat(f[3])});
      }
    }
    surveySum = static_cast<int>(data.size());
  }
  int calApproxiteCoor() override {
    // Passes repeat until one changes nothing, carrying heights along observations: K1 = 100 with
    // K1→P1 dh 1.234 gives P1 = 101.234.
    for (bool changed = true; changed;) {
      changed = false;
      for (const auto& o : data) {
        double& a = approximateCoor[o.from][0];
        double& b = approximateCoor[o.to][0];
        if (!std::isnan(a) && std::isnan(b)) b = a + o.dh, changed = true;
        if (std::isnan(a) && !std::isnan(b)) a = b - o.dh, changed = true;
      }
    }
    // The count of points still NaN is returned; an isolated pair Q1,Q2 gives 2.
    int missing = 0;
    for (int i = 0; i < pntSum; ++i) missing += std::isnan(approximateCoor[i][0]) ? 1 : 0;
    return missing;
  }
  void buildBDL() override {
    const std::size_t n = data.size();
    Bt = twoarray(n, unknwnsum);
    Lt = twoarray(n, 1);
    if (needBuildDt) Dt = twoarray(n, n);
    for (std::size_t i = 0; i < n; ++i) {
      const obs& o = data[i];
      // Each row differentiates height(to) − height(from), and known ends get no column; Lt is
      // observed minus computed difference.
      if (o.from < unknwnsum) Bt[i][o.from] -= 1;
      if (o.to < unknwnsum) Bt[i][o.to] += 1;
      Lt[i][0] = o.dh - (approximateCoor[o.to][0] - approximateCoor[o.from][0]);
      if (needBuildDt) Dt[i][i] = o.var;
    }
  }
  std::string ReadableInputData(int index) override {
    const obs& o = data.at(index);
    // Used by the robust report, e.g. "P3->P4".
    return netPnts[o.from] + "->" + netPnts[o.to];
  }
};

}  // namespace kvt::testing_net
