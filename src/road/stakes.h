// Stakes (逐桩坐标) of a road: centre and side stakes at a step between two chainages with
// their coordinates, tangent azimuths and elevations, the coordinates of typed stakes ("计算
// 坐标"), the inverse for surveyed points ("反算"), the single-point query, polar detail points,
// the corners of a rectangular pile cap and setting-out data from a station.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "road/centre_line.h"
#include "road/chainage.h"
#include "road/element_table.h"
#include "road/profile.h"

namespace kvt {

// One row of the stake table `ADO_Roadtl`.
struct TstakeRow {
  std::string chainage;     // printed chainage (or a name such as "1号承台-左前")
  std::optional<double> e;  // offset, right positive; after setting out the distance
  std::optional<double> X, Y;
  std::optional<double> H;        // elevation, tangent azimuth or setting-out angle (d.mmss)
  std::optional<double> chnIner;  // continuous chainage
  std::string memo;
};
using TstakeRows = std::vector<TstakeRow>;

// Headings of the stake table's H column, by what it holds.
inline constexpr const char* kHeadingHeight = "H";
inline constexpr const char* kHeadingAzimuth = "切线方位(dms)";

// The most rows one series of stakes may add.
inline constexpr std::size_t kMaxStakeRows = 100000;

// What the stake computations read of a road: its elements, chainage breaks and profile (the
// profile as calcProfile leaves it).
struct TroadGeometry {
  TelmRows elm;
  TchnRows chn;
  TprofileRows profile;

  std::optional<double> iner(std::string_view text, bool ignorCap) const {
    return chainageIner(chn, text, ignorCap);
  }
  std::optional<std::string> outer(double c) const { return chainageOuter(chn, c); }
  std::optional<tPointBear> point(double c, double e, double theta = 0.0) const {
    return chainPoint(elm, c, e, theta);
  }
  std::optional<Tstation> reverse(const coor_2& p) const { return chainReverse(elm, p); }
  std::optional<double> height(double c) const { return profileHeight(profile, c); }
};

// The continuous chainages of a series: from `from` while not beyond `to`, stepping by `step`
// (computed as from + k·step, so the end is reached without drift); one chainage when the step
// is 0. Refused (no result, the reason in `why`) for a negative or non-finite step and for a
// series of more than kMaxStakeRows chainages.
std::optional<std::vector<double>> stakeChainages(double from, double to, double step,
                                                  std::string& why);

// "添加计算": the inputs of the page. from and to are printed chainages (the chain name is
// ignored); offset in metres, right positive.
struct TaddStakes {
  std::string from, to;
  double step = 0.0;
  double offset = 0.0;
  bool centre = true;      // "中桩坐标"
  bool side = false;       // "边桩坐标": the stake at +offset
  bool both = false;       // "两侧": the stake at -offset
  bool heightH = false;    // "中桩高程H"
  bool trimZeros = false;  // "里程不保留小数点后的零"
};
struct TaddStakesResult : TroadRun {
  std::string headingH = kHeadingAzimuth;  // what the H column now holds
  std::size_t added = 0;
};
TaddStakesResult addStakes(const TroadGeometry& g, TstakeRows& rows, const TaddStakes& in);

// "计算坐标": every row's continuous chainage from its printed chainage (kept when the row's
// continuous chainage still prints as that text: a printed chainage in a long chain names two
// places), then X, Y at that
// chainage and offset e; with heightH, H = the elevation. A row whose printed chainage no
// chainage break takes keeps X, Y and the chainage empty and gets a remark; the report names it.
TroadRun calDetailPntCoor(const TroadGeometry& g, TstakeRows& rows, bool heightH, bool ignorCap);

// The H column of the stakes with a continuous chainage made to hold what its heading says:
// the elevation of that chainage (heightH) or the tangent azimuth at the stake (d.mmss). Rows
// without a continuous chainage (pile-cap corners, detail points) keep theirs. Returns the rows
// restated.
std::size_t restateStakeH(const TroadGeometry& g, TstakeRows& rows, bool heightH);

// "反算": for every row the printed chainage (when there is one) is kept in the remark, then the
// chainage and signed offset of (X, Y). A row without coordinates or whose point no element
// takes keeps its chainage and offset empty and gets a remark; the report names it.
TroadRun reverseStakes(const TroadGeometry& g, TstakeRows& rows);

// Trailing zeros after the decimal point, then a bare point, removed: "DK1200.5000" ->
// "DK1200.5", "DK1200.0000" -> "DK1200".
std::string trimChainageZeros(std::string_view text);

// The single-point query: the point at a printed chainage and offset, the normal turned
// clockwise by theta (radians). No point when the chainage cannot be placed or lies outside
// the element table; no height outside the profile.
struct TstakeQuery {
  std::optional<double> chainage;  // continuous
  std::optional<tPointBear> point;
  std::optional<double> H;
};
TstakeQuery queryStake(const TroadGeometry& g, std::string_view printed, double e, double theta,
                       bool ignorCap);

// The four corners of a rectangular pile cap centred on `centre`, its long axis along the
// tangent azimuth turned clockwise by theta (radians): rows named name + "-" + "左前", "右前",
// "左后", "右后" (forward ±L/2, right ∓W/2) with X and Y.
TstakeRows pileCapCorners(const tPointBear& centre, double theta, double length, double width,
                          const std::string& name);

// A detail point from the current position: the target at `distance` in the forward azimuth
// turned clockwise by `angle` (both d.mmss). The azimuth comes in degrees brought into
// [0, 360] by one turn at most; no result for values that are not numbers.
struct TdetailTarget {
  double x = 0.0, y = 0.0;
  double azimuthDeg = 0.0;
};
std::optional<TdetailTarget> detailPoint(const coor_2& from, double forwardDms, double angleDms,
                                         double distance);
inline constexpr const char* kDetailError = "计算错误!";
// The next point name: the last character advanced by one code point ("A" -> "B", "P9" ->
// "P:"); an empty name stays empty.
std::string nextPointName(std::string_view name);

// Setting out from station S with backsight B: the distance S→P and the clockwise angle from
// the backsight to P in (0, 2π]. No result when S and B coincide or a value is not a number.
struct TsetOut {
  double distance = 0.0;
  double angle = 0.0;  // radians
};
std::optional<TsetOut> setOut(const coor_2& S, const coor_2& B, const coor_2& P);
// Writes e = distance and H = angle (d.mmss) into the rows [first, last) that have X and Y.
TroadRun setOutStakes(TstakeRows& rows, const coor_2& S, const coor_2& B, std::size_t first,
                      std::size_t last);

}  // namespace kvt
