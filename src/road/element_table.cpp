#include "road/element_table.h"

#include <cmath>

#include "foundations/angles.h"
#include "foundations/numtext.h"

namespace kvt {

Tcurvetype lineTypeOf(const std::string& linetype) {
  if (linetype.find("缓") != std::string::npos) return Tcurvetype::spiral;
  if (linetype.find("圆") != std::string::npos) return Tcurvetype::arc;
  return Tcurvetype::beeline;
}

int turnOf(const std::string& lr) {
  if (lr == kTurnLeft) return -1;
  if (lr == kTurnRight) return 1;
  return 0;
}

TCurveUnit readCurveUnit(const TelmRows& rows, std::size_t i) {
  const TelmRow& r = rows.at(i);
  TCurveUnit u;
  u.startpnt = {r.X.value_or(0.0), r.Y.value_or(0.0), dms2radC(r.b.value_or(0.0))};
  u.startchainage = r.Chainage.value_or(0.0);
  u.curvetype = lineTypeOf(r.linetype);
  u.r1 = r.R.value_or(0.0);
  u.s0 = r.S.value_or(0.0);
  if (u.curvetype == Tcurvetype::spiral && i + 1 < rows.size()) u.r2 = rows[i + 1].R.value_or(0.0);
  u.kLR = 1;
  for (std::size_t j = i + 1; j-- > 0;) {
    if (!rows[j].LR.empty()) {
      u.kLR = rows[j].LR == kTurnLeft ? -1 : 1;
      break;
    }
  }
  return u;
}

std::optional<std::size_t> locateElement(const TelmRows& rows, double chainage) {
  if (rows.empty()) return std::nullopt;
  auto chn = [&rows](std::size_t i) { return rows[i].Chainage.value_or(0.0); };
  const std::size_t last = rows.size() - 1;
  if (chn(0) >= chainage) return 0;
  if (chn(last) <= chainage) return last;
  // chn(lo) < chainage <= chn(hi): bisect to the last row strictly below.
  std::size_t lo = 0, hi = last;
  while (hi - lo > 1) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (chn(mid) < chainage)
      lo = mid;
    else
      hi = mid;
  }
  return lo;
}

std::optional<TCurveUnit> unitAtChainage(const TelmRows& rows, double chainage) {
  const auto i = locateElement(rows, chainage);
  if (!i) return std::nullopt;
  return readCurveUnit(rows, *i);
}

std::optional<TchainageRange> elementRange(const TelmRows& rows) {
  if (rows.empty()) return std::nullopt;
  TchainageRange r;
  r.first = rows.front().Chainage.value_or(0.0);
  r.last = rows.back().Chainage.value_or(0.0) + rows.back().S.value_or(0.0);
  return r;
}

int chnValid(const TelmRows& rows, double chainage) {
  const auto r = elementRange(rows);
  if (!r || chainage < r->first) return -1;
  if (chainage > r->last) return 1;
  return 0;
}

std::optional<tPointBear> chainPoint(const TelmRows& rows, double chainage, double e,
                                     double theta) {
  // Before the start and past the end the first and the last element are extrapolated.
  if (rows.empty() || !std::isfinite(chainage)) return std::nullopt;
  const auto i = locateElement(rows, chainage);
  const TCurveUnit u = readCurveUnit(rows, *i);
  return unitPoint(u, theta, e, chainage - u.startchainage);
}

std::optional<Tstation> chainReverse(const TelmRows& rows, const coor_2& p,
                                     std::vector<TreverseScratch>* scratch) {
  if (scratch) scratch->assign(rows.size(), TreverseScratch{});
  if (rows.empty() || !std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
  // A point on a normal is taken by the element, so the end points themselves belong to it.
  const double eps = 1e-7;
  std::optional<std::size_t> best;
  double bestAlong = 0.0, bestOffset = 0.0;
  int bestSide = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const TCurveUnit u = readCurveUnit(rows, i);
    const tPointBear s = u.startpnt;
    const tPointBear e = unitPoint(u, 0.0, 0.0, u.s0);
    // An arc takes the points of its sector, which for arcs of more than half a turn (hairpin
    // bends) is more than the half-planes of its normals give; other elements take the points
    // between their start normal and their end normal.
    const bool arc = u.curvetype == Tcurvetype::arc && u.r1 != 0.0;
    if (!arc) {
      const double behindStart = (p.x - s.x) * std::cos(s.b) + (p.y - s.y) * std::sin(s.b);
      const double beyondEnd = (p.x - e.x) * std::cos(e.b) + (p.y - e.y) * std::sin(e.b);
      if (behindStart < -eps || beyondEnd > eps) continue;
    }
    const TunitStation st = unitReverse(u, p, 0.0005);
    if (!(st.along >= -0.00001)) continue;
    if (arc && st.along > u.s0 + 0.00001) continue;
    if (scratch) {
      (*scratch)[i].Schn = st.along;
      (*scratch)[i].Se = st.offset;
      (*scratch)[i].Side = st.side == 1 ? "R" : "L";
    }
    if (!best || st.offset < bestOffset) {
      best = i;
      bestAlong = st.along;
      bestOffset = st.offset;
      bestSide = st.side;
    }
  }
  if (!best) return std::nullopt;
  Tstation r;
  r.chainage = rows[*best].Chainage.value_or(0.0) + bestAlong;
  r.offset = bestOffset;
  r.side = bestOffset < 0.00001 ? 0 : (bestSide == 1 ? 1 : -1);
  return r;
}

std::string elementValueText(double v, int decimals) {
  std::string t = fmtNum(1, decimals, v);
  if (t.find('.') != std::string::npos) {
    while (t.back() == '0') t.pop_back();
    if (t.back() == '.') t.pop_back();
  }
  if (t == "-0") t = "0";
  return t;
}

std::vector<std::string> elem2Txt(const TelmRows& rows) {
  std::vector<std::string> out;
  if (rows.empty()) return out;
  out.emplace_back(kElemTxtHeader);
  auto num = [](const std::optional<double>& v, int decimals) {
    return v ? elementValueText(*v, decimals) : std::string();
  };
  using D = TelmDecimals;
  for (const TelmRow& r : rows) {
    std::string line = std::to_string(r.num) + "," + r.crvname + "," +
                       num(r.Chainage, D::chainage) + "," + num(r.X, D::coordinate) + "," +
                       num(r.Y, D::coordinate) + "," + num(r.b, D::angle) + "," +
                       num(r.S, D::length) + ",";
    const bool arc = r.linetype.find("圆") != std::string::npos;
    const bool spiral = r.linetype.find("缓") != std::string::npos;
    if (!arc && !spiral) {
      line += "B";
    } else {
      line += arc ? "R" : "H";
      line += ",";
      if (r.LR == kTurnLeft) line += "L";
      if (r.LR == kTurnRight) line += "R";
      line += "," + num(r.R, D::length) + ",," + num(r.angle, D::angle);
    }
    out.push_back(std::move(line));
  }
  return out;
}

}  // namespace kvt
