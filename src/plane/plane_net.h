// Plane direction-distance network adjustment: triangulation, trilateration, traverses and
// their mixtures, from direction sets, distances and azimuths, by iterated linearised least
// squares in the plane grid with one orientation unknown per direction set, fixed distances
// and azimuths as conditions and, on request, Helmert balancing of directions against
// distances. The network text is described in plane_net_text.h.
//
// Unknowns: dx, dy (mm) of every unknown point in point-list order, then one orientation
// correction (radians) per direction set. Observations (rows of Lt): the directions (sets in
// order, then their directions), the observed distances, the observed azimuths.
// approximateCoor holds x of point i in row 2i and y in row 2i + 1 (metres).
//
// adjust iterates the linearisation; when it succeeds, the coordinate rows of Xt hold the whole
// change of the coordinates since the preparation (mm), so that the rounds of a robust
// adjustment compare solutions and not the last small corrections of each iteration; the
// orientation rows keep the last round's values.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "adjust/net_adjust.h"
#include "adjust/obs_stats.h"
#include "foundations/survey_types.h"

namespace kvt {

struct planeNetText;

struct Directiondata {
  int stationID = -1;
  std::vector<int> directions;  // target indices
  onearray DL;                  // readings, radians
  onearray ml;                  // errors, seconds
};

struct pairsPoint {
  int this_ = -1;  // "this" of the pair (a reserved word in C++)
  int that = -1;
};

struct DistanceData {
  bool sorted = false;  // pairs stored smaller index first (distances averaged)
  std::vector<pairsPoint> distLines;
  // One row per line: distance (m) and error (mm). With averaging: the weighted mean and its
  // error, then every measurement and its error (a line measured once keeps a second pair of
  // zeros).
  std::vector<onearray> distSurveys;
};

struct AzimuthData {
  bool sorted = false;
  std::vector<pairsPoint> azimlines;
  std::vector<onearray> azimuthSurveys;  // azimuth (radians), error (seconds; 0 fixed)
};

struct besideData {
  int p1 = -1, p2 = -1, p3 = -1;  // station, target, third point (−1 when not a network point)
};

// The three yes/no questions the iteration may ask.
enum class planeQuestion {
  hugeCorrection = 1,  // "坐标迭代差值超过100000m,是否继续迭代？"
  coordinateRounds = 2,  // "坐标迭代次数已超过…次，坐标差达到：…mm。\n是否继续迭代？"
  helmertRounds = 3,  // "边角权匹配次数已超过…次，是否继续迭代？"
};
// Answers a question: true to go on. Without a callback every question is answered No.
using planeAskFn = std::function<bool(planeQuestion, const std::string&)>;

class TplaneNetAdjust : public TNetAdjust {
 public:
  TplaneNetAdjust();
  explicit TplaneNetAdjust(const std::vector<std::string>& data);

  double ma = 1.8;
  double msa = 2.0, msb = 2.0;
  std::vector<Directiondata> directionData;
  DistanceData distanceData;
  // (The record type and the field share the name AzimuthData in the domain's terms.)
  kvt::AzimuthData AzimuthData;
  std::vector<besideData> BesideData;
  twoarray Bl, Bs, Ba;
  twoarray Cs, Ca;
  twoarray Ll, Ls, La;
  twoarray Wca, Wcs;
  twoarray Dtl, Dts, Dta;  // variances as columns (the diagonal blocks of Dt)
  int sumunknownpoint = 0;
  int sumbear = 0;
  int sumdirection = 0, sumdistance = 0, sumknowndist = 0, sumazimuth = 0, sumknownazim = 0;
  double segma_L = 0.0, segma_S = 0.0;
  int distWeightType = 0;  // 0: √(A² + (B·S)²), 1: A + B·S
  bool distAverage = true;
  bool HelmertIterate = false;
  double maxIteratevalue = 2.0;         // mm
  double maxHelmertIterateValue = 0.1;  // per cent
  double K_sa = 1.0;
  int maxIterateTime = 40;
  int maxHelmertIterateTime = 20;
  double priorPrecisionType = 0.0;  // 0: σ0 = ma; −1: from the 1 km distance error; else σ0

  planeAskFn askUser;  // the three questions of the iteration

  // Results of the last adjust: coordinate rounds of the last weight round, Helmert rounds,
  // and whether the coordinate rounds ended without reaching the limit.
  int coordinateRounds = 0;
  int helmertRounds = 0;
  bool coordinatesConverged = false;

  // The check of a network text: first, as information, the stations that open more than one
  // block ("name:5行 17行 "; each such block is a direction set of its own and the text is
  // adjusted as it stands), then the faulty lines in line order ("N行,message:TEXT"). Only
  // faulty lines keep a text from being adjusted: readPlaneNetText(lines).errors tells them
  // apart.
  static std::vector<std::string> checkNetText(const std::vector<std::string>& lines);

  // Hands over the caller's reading of surveydata (readPlaneNetText), so that the next
  // preparation takes it instead of reading the text again; surveydata must not change before.
  void useNetText(planeNetText text);

  void initDefaults() override;
  void buildPnt() override;
  void readNetData() override;
  // Counts the observations; false (status −3, with the reason in the report) when the datum
  // is insufficient.
  bool countObservations();
  int calApproxiteCoor() override;
  void buildBDL() override;
  void adjust() override;
  void prepareAdjust() override;
  std::string ReadableInputData(int dataindex) override;
  void outinfo() override;
  // How the statistics of the observations show its observations and unknowns (obs_stats.h).
  TobsLayout obsLayout() const;

  // Distance error in mm of a distance of s metres from msa, msb and distWeightType.
  double distanceError(double s) const;
  // Adjusted (or approximate) coordinates of point i.
  coor_2 pointCoor(int i) const;
  // "保存控制网数据" of this run (plane_net_result.h): every point of the network at its
  // adjusted coordinates with the whole cofactor matrix, rows and columns of the known points
  // zero, and σ0 = postUnitWeight. False with the reason in `error` when the matrix is too
  // large to be formed or the file cannot be written.
  bool saveNetResult(const std::string& path, std::string& error) const;

 protected:
  void applyCorrections() override;

 private:
  // The steps of readNetData: the precision, the known points' coordinates and room for the
  // observations; a distance (averaged per line when distAverage; averagedRow keys a line's
  // two point numbers to its row).
  using lineRows = std::unordered_map<std::uint64_t, std::size_t>;
  void startNetData(const planeNetText& net);
  void addDistance(int st, int t, double d, double e, lineRows& averagedRow);

  // The steps of buildBDL.
  struct designWriter;
  struct designSizes {
    std::size_t t = 0;                   // unknowns (coordinates and orientations)
    std::size_t nL = 0, nS = 0, nA = 0;  // observed directions, distances, azimuths
    std::size_t cS = 0, cA = 0;          // fixed distances and azimuths (conditions)
    bool sparse = false;                 // the design written as sparse rows
  };
  designSizes sizeDesignBlocks();
  bool lineFromCoor(int from, int to, tdistance_azimuth& da);
  bool directionRows(designWriter& dw);
  bool distanceRows(designWriter& dw);
  bool azimuthRows(designWriter& dw);
  void stackDesignBlocks(const designSizes& z);

  bool buildPlaneWeights();
  bool ask(planeQuestion q, const std::string& text);
  void helmertEstimates(double& sL, double& sS) const;
  twoarray preparedCoor_;  // approximate coordinates at the end of the preparation
  // The network text as buildPnt read it from surveydata, passed down to readNetData (read
  // once per preparation).
  std::shared_ptr<const planeNetText> text_;
  std::shared_ptr<const planeNetText> given_;  // from useNetText, for the next buildPnt
};

}  // namespace kvt
