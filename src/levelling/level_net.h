// Levelling network adjustment: heights of points from measured height differences of levelling
// sections, optionally merging forward and backward runs, weighted by 1/n, 1/S or 1/S².
//
// Input lines, fields separated by "," and used as they stand (names are not trimmed):
//   name,height                  a known point (the later value counts when given twice)
//   from,to,dh[,S[,n[,…]]]       a section: dh in m, S in km (default 1), n stations (default 1)
// Blank lines and single fields are ignored; a line of seven or more fields is no section and
// is refused with its number (inputErrors), like a line whose numbers cannot be read.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "adjust/net_adjust.h"
#include "adjust/obs_stats.h"
#include "foundations/input_error.h"
#include "levelling/level_progress.h"

namespace kvt {

// One section (after merging). this_/that index netPnts; dh is end minus start. dh, s and n are
// the values the adjustment uses; the other six keep the two runs of a merged section.
struct hdata_ {
  int this_ = 0;
  int that = 0;
  double n = 1.0;  // stations; a merged count need not be an integer
  double dh = 0.0;
  double s = 1.0;
  double dhb = 0.0, sb = 0.0, nb = 0.0;  // backward run as recorded, from end to start
  double dhf = 0.0, sf = 0.0, nf = 0.0;  // forward run
};

class TlevelNetAdjust : public TNetAdjust {
 public:
  TlevelNetAdjust();
  explicit TlevelNetAdjust(const std::vector<std::string>& data);

  std::vector<hdata_> hdata;
  int weightType = 1;          // 0: 1/n, 1: 1/S, 2: 1/S²
  int useDataType = 1;         // 0: raw lines, 1: runs merged by weighted mean, 2: plain mean
  double precisionType = 1.0;  // −1 from run differences, 0 from closures, else given (wording)
  bool overwriteRaw = true;    // a repeated section in the same direction replaces the earlier
  // Lines that could not be read: the 1-based number in surveydata and the reason.
  TinputErrors inputErrors;
  // Told before every solution (fraction: rounds done of maxRobustRounds); false stops the run.
  TlevelProgress progress;

  void initDefaults() override;
  void buildPnt() override;
  void readNetData() override;
  int calApproxiteCoor() override;
  void buildBDL() override;
  // One solution (a round of the robust run). With `progress` set it is asked first; a stop
  // sets adjustStatus to adjustStoppedByUser, which ends the robust rounds.
  void adjust() override;
  // "A->B dh=1.2345 S=0.850" (with " n=8" when weighting by stations).
  std::string ReadableInputData(int index) override;
  void outinfo() override;
  // How the statistics of the observations show its observations and unknowns (obs_stats.h).
  TobsLayout obsLayout() const;

  // Error of a point's height in m: σ̂0·√Q for an unknown point, 0 for a known one.
  double heightError(int point) const;

 private:
  // The steps of readNetData: one line's known height or section, giving the reason it is
  // refused (nothing when read or passed over); the input errors as lines, or without them the
  // sections that cannot be weighted.
  const char* readNetLine(const std::vector<std::string>& f);
  std::vector<std::string> netDataErrors() const;
  void addSection(int a, int b, double dh, bool hasS, double s, bool hasN, double n);
  std::map<std::pair<int, int>, std::size_t> sectionIndex_;  // (this_, that) -> record
  int solutions_ = 0;                                        // solutions asked for
};

}  // namespace kvt
