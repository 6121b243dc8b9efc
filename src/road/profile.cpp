/*
 * Computes and evaluates the vertical profile. calcProfile checks the typed grade points, then
 * fills a copy with grades, segment lengths, grade changes, and the tangent points and circle
 * centre of each inner vertical curve. The caller's rows are replaced in one move at the end.
 * profileHeight reads these computed fields, optionally recomputing them on a copy, and returns
 * the elevation on a grade line or on a curve's circle.
 */
#include "road/profile.h"

#include <algorithm>
#include <cmath>

#include "foundations/angles.h"
#include "foundations/numtext.h"

namespace kvt {

namespace {

double sign(double x) { return x > 0 ? 1.0 : (x < 0 ? -1.0 : 0.0); }

std::string rowName(const TprofileRows& rows, std::size_t k) {
  const std::string& t = rows[k].chnOuter;
  return "纵坡表第 " + std::to_string(k + 1) + " 行" + (t.empty() ? "" : " (" + t + ")");
}

// True when calcProfile has completed every row.
bool computed(const TprofileRows& rows) {
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const TprofileRow& r = rows[k];
    if (!r.Chainage || !r.Height || !r.CS || !r.CE || !r.Hc || !r.Cc) return false;
    if (k + 1 < rows.size() && (!r.i || !r.slope)) return false;
  }
  return true;
}

}  // namespace

TroadRun calcProfile(TprofileRows& rows) {
  TroadRun run;
  const std::size_t n = rows.size();
  if (n == 0) return run;
  for (std::size_t k = 0; k < n; ++k) {
    const TprofileRow& r = rows[k];
    if (!r.Chainage || !std::isfinite(*r.Chainage)) {
      run.error(rowName(rows, k) + " 没有连续里程");
      return run;
    }
    if (!r.Height || !std::isfinite(*r.Height)) {
      run.error(rowName(rows, k) + " 没有高程");
      return run;
    }
    if (r.R && (!std::isfinite(*r.R) || *r.R < 0)) {
      run.error(rowName(rows, k) + " 的竖曲线半径不能为负");
      return run;
    }
    if (k > 0 && !(*r.Chainage > *rows[k - 1].Chainage)) {
      run.error(rowName(rows, k) + " 的里程不大于上一行，变坡点须按里程递增排列");
      return run;
    }
  }
  TprofileRows out = rows;
  // Grades and lengths, from the second-last row backwards.
  for (std::size_t k = n - 1; k-- > 0;) {
    const double run_ = *out[k + 1].Chainage - *out[k].Chainage;
    out[k].i = (*out[k + 1].Height - *out[k].Height) / run_;
    out[k].slope = run_;
  }
  for (std::size_t k = 1; k + 1 < n; ++k) out[k].di = *out[k].i - *out[k - 1].i;
  for (std::size_t k : {std::size_t{0}, n - 1}) {
    out[k].Hc = out[k].Height;
    out[k].Cc = out[k].CS = out[k].CE = out[k].Chainage;
  }
  for (std::size_t k = 1; k + 1 < n; ++k) {
    TprofileRow& r = out[k];
    const double R = r.R.value_or(0.0);
    const double iOut = *r.i, iIn = *r.i - *r.di;
    // Each grade becomes its angle from the upward vertical, so a falling grade has the larger
    // angle and a crest gives delta > 0.
    const double aOut = kPi / 2 - std::atan(iOut), aIn = kPi / 2 - std::atan(iIn);
    const double delta = aOut - aIn;  // positive at a crest
    // R 10000 with grades 0.02 then -0.01 gives delta ≈ 0.030 and T ≈ 150.0, so CS ≈ C - 149.97
    // and CE ≈ C + 149.99, using the horizontal parts T·sin(a).
    const double T = std::fabs(std::tan(delta / 2)) * R;
    const double s = sign(delta);
    // The centre lies R / cos(delta/2) from the grade point along the bisector; s places it below
    // a crest and above a sag.
    const double beta = s * kPi / 2 + aIn + delta / 2;
    const double d = R / std::cos(delta / 2);
    r.Hc = *r.Height + d * std::cos(beta);
    r.Cc = *r.Chainage + d * std::sin(beta);
    r.CS = *r.Chainage - T * std::sin(aIn);
    r.CE = *r.Chainage + T * std::sin(aOut);
    if (R == 0.0 || delta == 0.0) {
      r.Hc = r.Height;
      r.Cc = r.CS = r.CE = r.Chainage;
    }
  }
  for (std::size_t k = 1; k + 1 < n; ++k) {
    // Overlapping curves only add a note; the run still succeeds.
    if (*out[k].CS < *out[k - 1].CE - 1e-9)
      run.runInfo.push_back(rowName(out, k) + " 的竖曲线与上一变坡点的竖曲线重叠");
  }
  rows = std::move(out);
  return run;
}

std::optional<double> profileHeight(const TprofileRows& rowsIn, double c, bool recompute) {
  if (rowsIn.empty() || !std::isfinite(c)) return std::nullopt;
  TprofileRows copy;
  const TprofileRows* rows = &rowsIn;
  if (recompute) {
    copy = rowsIn;
    if (!calcProfile(copy).ok) return std::nullopt;
    rows = &copy;
  }
  if (!computed(*rows)) return std::nullopt;
  const TprofileRows& p = *rows;
  std::size_t k = 0;
  // k is the last row whose curve starts at or before c. Before the first row, k stays 0 and the
  // first height is returned.
  for (std::size_t j = 0; j < p.size(); ++j)
    if (*p[j].CS <= c) k = j;
  const TprofileRow& r = p[k];
  const double slope = r.slope.value_or(0.0);
  // On the last row slope is 0, so any chainage from that row onward gets its height.
  if (c >= *r.Chainage + slope) return *r.Height;
  if (c >= *r.CE) return *r.Height + (c - *r.Chainage) * r.i.value_or(0.0);
  if (c >= *r.CS) {
    const double R = r.R.value_or(0.0);
    const double dc = c - *r.Cc;
    // Gives the circle point above the centre at a crest and below it at a sag; max keeps rounding
    // from producing a negative root.
    return *r.Hc + sign(*r.Height - *r.Hc) * std::sqrt(std::max(0.0, R * R - dc * dc));
  }
  return *p.front().Height;
}

int profileValid(const TprofileRows& rows, double c) {
  if (rows.empty() || !rows.front().Chainage || !rows.back().Chainage) return -1;
  if (c < *rows.front().Chainage) return -1;
  if (c > *rows.back().Chainage + rows.back().slope.value_or(0.0)) return 1;
  return 0;
}

TgradeDisplay gradeDisplay(int slopeType) {
  if (slopeType == 1) return {"坡度:％", 100.0, 4};
  if (slopeType == 2) return {"坡度:‰", 1000.0, 3};
  // Any slopeType other than 1 or 2 shows plain grades.
  return {"坡度", 1.0, 5};
}

}  // namespace kvt
