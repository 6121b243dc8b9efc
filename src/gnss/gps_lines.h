// Small helpers shared by the readers of the GNSS baseline lines.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "adjust/point_names.h"
#include "adjust/report_text.h"
#include "foundations/fields.h"
#include "foundations/matrix.h"
#include "foundations/numtext.h"
#include "foundations/utf8.h"

namespace kvt::gps_detail {

// The comma-separated fields of a line, each trimmed; empty fields at the end of the line (a
// trailing comma of a spreadsheet export) do not count. `written`, when given, receives the
// number of fields as the line has them, empty ones at the end included: the readers classify a
// line by the fields it gives, and an empty last field may still be a given (empty) field.
inline std::vector<std::string> splitFields(std::string_view line, std::size_t* written = nullptr) {
  std::vector<std::string> f = splitStr(line, ",");
  if (written) *written = f.size();
  for (auto& s : f) s = trim(s);
  while (!f.empty() && f.back().empty()) f.pop_back();
  return f;
}

inline bool blankLine(std::string_view line) { return trim(line).empty(); }

// A finite number; false for empty text, text that is not a number, NaN and infinities.
inline bool finiteNumber(std::string_view text, double& out) {
  if (trim(text).empty()) return false;
  double v = 0.0;
  if (!tryTxtToFloat(text, v) || !std::isfinite(v)) return false;
  out = v;
  return true;
}

// Adds `name` to `list` unless a name that is the same point is already there.
inline void addNameOnce(std::vector<std::string>& list, const std::string& name) {
  for (const auto& x : list)
    if (samePointName(x, name)) return;
  list.push_back(name);
}

// Index of the session `name` in `sessions` (the last one that is the same name), −1 when absent.
inline int sessionIndex(const std::vector<std::string>& sessions, const std::string& name) {
  int found = -1;
  for (std::size_t s = 0; s < sessions.size(); ++s)
    if (samePointName(sessions[s], name)) found = static_cast<int>(s);
  return found;
}

// What is wrong with the two end names of a baseline line (fields from, to, ...), or empty.
inline std::string baselineEndsError(const std::vector<std::string>& f) {
  if (f[1].empty()) return "基线终点名为空。";
  if (samePointName(f[0], f[1])) return "基线的起点和终点是同一个点：" + f[0] + "。";
  return {};
}

// The network precision line: a,b | a,b,m0 | a,b,aR,bR | a,b,aR,bR,m0, all numbers not below
// zero (a, aR in mm, b, bR in ppm, m0 in mm). aR, bR default to a, b; m0 defaults to `chord1km`
// of a and b (the chord error of 1 km). False when the fields are not of that form.
struct netPrecision {
  double a = 0.0, b = 0.0, aR = 0.0, bR = 0.0, sigma0Mm = 0.0;
};

template <class ChordError>
bool readNetPrecision(const std::vector<std::string>& f, ChordError chord1km, netPrecision& p) {
  double v[5] = {};
  bool ok = f.size() >= 2 && f.size() <= 5;
  for (std::size_t k = 0; ok && k < f.size(); ++k) ok = finiteNumber(f[k], v[k]) && v[k] >= 0.0;
  if (!ok) return false;
  p.a = v[0];
  p.b = v[1];
  p.aR = p.a;
  p.bR = p.b;
  p.sigma0Mm = chord1km(p.a, p.b);
  switch (f.size()) {
    case 3: p.sigma0Mm = v[2]; break;
    case 4:
      p.aR = v[2];
      p.bR = v[3];
      break;
    case 5:
      p.aR = v[2];
      p.bR = v[3];
      p.sigma0Mm = v[4];
      break;
    default: break;
  }
  return true;
}

inline constexpr const char* kNetPrecisionFormError =
    "网精度行应为2至5个不小于0的数：a(mm),b(ppm)[,aR,bR][,m0(mm)]。";

// The "R,S" line: the rotation unknowns when R is "1", the scale unknown when S is "1".
inline void readExtraUnknowns(std::string_view line, bool& rotation, bool& scale) {
  const std::vector<std::string> f = splitFields(line);
  rotation = !f.empty() && f[0] == "1";
  scale = f.size() >= 2 && f[1] == "1";
}

// Approximate coordinates carried along the baselines: `coor` holds `dim` rows a point, NaN where
// a point has none yet; `components(b, d)` gives the `dim` components of baseline b (end minus
// start). Sweeps until no baseline adds a point; returns how many of `missing` are left.
template <class Baseline, class Components>
int spreadAlongBaselines(twoarray& coor, int dim, int missing, const std::vector<Baseline>& lines,
                         Components components) {
  auto has = [&](int p) { return !std::isnan(coor[dim * p][0]); };
  bool filled = true;
  while (missing > 0 && filled) {
    filled = false;
    for (const Baseline& b : lines) {
      const bool s = has(b.this_), e = has(b.that);
      double d[3] = {};
      components(b, d);
      if (s && !e) {
        for (int k = 0; k < dim; ++k) coor[dim * b.that + k][0] = coor[dim * b.this_ + k][0] + d[k];
      } else if (e && !s) {
        for (int k = 0; k < dim; ++k) coor[dim * b.this_ + k][0] = coor[dim * b.that + k][0] - d[k];
      } else {
        continue;
      }
      --missing;
      filled = true;
    }
  }
  return missing;
}

// The message lines for `missing` points without approximate coordinates (`what`: "三维",
// "二维"), followed by their names.
inline std::vector<std::string> missingPointLines(int missing, const std::string& what,
                                                  const twoarray& coor, int dim,
                                                  const std::vector<std::string>& names) {
  std::vector<std::string> lines{"共有" + adjust_detail::intText(missing) + "个点不能计算出近似" +
                                 what + "坐标："};
  for (std::size_t i = 0; i < names.size(); ++i)
    if (std::isnan(coor[dim * i][0])) lines.push_back(names[i]);
  return lines;
}

// "平差时加上未知数…" for the extra unknowns estimated, empty when there are none.
inline std::string extraUnknownsText(bool scale, bool rotation) {
  if (!scale && !rotation) return {};
  std::string s = "平差时加上未知数";
  if (scale) s += "比例缩放参数";
  if (rotation) s += std::string(scale ? "、" : "") + "旋转参数";
  return s;
}

inline std::string lineNumberText(int line) {
  return "第" + fmtNum(1, 0, static_cast<double>(line)) + "行";
}

// Robust rounds inflate variances cumulatively (the IGG scheme by 10⁶ and the Danish scheme by
// up to e^(q²) per round); after a few rounds the weight matrix spans more orders of magnitude
// than its inversion can tell from singular. A variance above `maxFactor` times its initial
// value already means no weight at all: it is held there, and the covariances of its row and
// column are scaled with it so that the correlations stay.
inline void limitVarianceGrowth(twoarray& D, const onearray& initial, double maxFactor,
                                std::size_t block = 0) {
  if (block > 1 && D.cols() == block) {
    // D in blocks (n × k, row i holds row i of its k × k block).
    const std::size_t n = std::min(D.rows(), initial.size());
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t c = i % block, b0 = i - c;
      const double cap = maxFactor * initial[i];
      if (!(initial[i] > 0.0) || !(D[i][c] > cap)) continue;
      const double f = std::sqrt(cap / D[i][c]);
      for (std::size_t e = 0; e < block && b0 + e < D.rows(); ++e) {
        if (e == c) continue;
        D[i][e] *= f;
        D[b0 + e][c] *= f;
      }
      D[i][c] = cap;
    }
    return;
  }
  const std::size_t n = std::min({D.rows(), D.cols(), initial.size()});
  for (std::size_t i = 0; i < n; ++i) {
    const double cap = maxFactor * initial[i];
    if (!(initial[i] > 0.0) || !(D[i][i] > cap)) continue;
    const double f = std::sqrt(cap / D[i][i]);
    for (std::size_t j = 0; j < n; ++j) {
      if (j == i) continue;
      D[i][j] *= f;
      D[j][i] *= f;
    }
    D[i][i] = cap;
  }
}

// The largest inflation of a variance in robust rounds.
inline constexpr double kMaxVarianceGrowth = 1e8;

}  // namespace kvt::gps_detail
