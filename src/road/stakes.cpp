/*
 * Maintains the stake table against a TroadGeometry. It generates stake series over a chainage
 * range and places rows by their printed chainage. It reverse-computes chainage and offset from
 * coordinates and derives setting-out data from a station and backsight. Each row carries a
 * printed chainage, a continuous chainage (chnIner), an offset e, coordinates and an H column.
 * Depending on the operation, H holds an elevation, an azimuth in DMS or a setting-out angle.
 * Remarks in the memo flag rows that could not be placed and are removed once a row is placed.
 * Per-row problems go into runInfo and the run continues; only the up-front checks stop a call.
 */
#include "road/stakes.h"

#include <cctype>
#include <cmath>

#include "foundations/angles.h"
#include "foundations/geometry.h"
#include "foundations/numtext.h"
#include "foundations/utf8.h"

namespace kvt {

namespace {

// Angle into (0, 2π] as the inverse routines normalise it (0 gives 2π).
double norm0To2Pi(double a) {
  // For example, 0 becomes 2π, −1 becomes 2π − 1, and −7 becomes −7 + 4π ≈ 5.566; 7 becomes 7 − 2π
  // ≈ 0.717.
  if (a <= 0) return a + (1.0 - std::trunc(a / kTwoPi)) * kTwoPi;
  return a - std::trunc(a / kTwoPi) * kTwoPi;
}

std::string numText(double v) { return fmtNum(24, 4, v); }

void addRemark(TstakeRow& r, const std::string& remark) {
  // An identical remark already present is not added twice; a new one is separated by one space.
  if (r.memo.find(remark) != std::string::npos) return;
  r.memo = r.memo.empty() ? remark : r.memo + " " + remark;
}

// A remark taken out of the memo again (the row was placed after all).
void dropRemark(TstakeRow& r, const std::string& remark) {
  // One adjoining space is removed with the remark, preferring the one before it. Dropping "B"
  // from "A B" leaves "A", and dropping "A" leaves "B".
  const std::size_t at = r.memo.find(remark);
  if (at == std::string::npos) return;
  std::size_t from = at, to = at + remark.size();
  if (from > 0 && r.memo[from - 1] == ' ')
    --from;
  else if (to < r.memo.size() && r.memo[to] == ' ')
    ++to;
  r.memo.erase(from, to - from);
}

std::string rowName(std::size_t k, const TstakeRow& r) {
  // The row number shown is 1-based.
  return "逐桩表第 " + std::to_string(k + 1) + " 行" +
         (r.chainage.empty() ? "" : " (" + r.chainage + ")");
}

}  // namespace

std::optional<std::vector<double>> stakeChainages(double from, double to, double step,
                                                  std::string& why) {
  if (!std::isfinite(from) || !std::isfinite(to) || !std::isfinite(step)) {
    why = "里程或间距不是数";
    return std::nullopt;
  }
  if (step < 0) {
    why = "间距不能为负: " + numText(step);
    return std::nullopt;
  }
  std::vector<double> out;
  // A reversed range gives an empty series without an error, and a zero step gives the single
  // stake at `from`.
  if (from > to) return out;
  if (step == 0) {
    out.push_back(from);
    return out;
  }
  // A tiny tolerance takes in an end that the step reaches up to rounding.
  const double count = std::floor((to - from) / step + 1e-9) + 1;
  // The negated test also refuses a NaN or infinite count.
  if (!(count <= static_cast<double>(kMaxStakeRows))) {
    why = "间距 " + fmtNumTrim(step) + " 在 " + numText(from) + " 到 " + numText(to) +
          " 之间会得到 " + fmtNum(24, 0, count) + " 个桩，超过 " + std::to_string(kMaxStakeRows) +
          " 个：请加大间距或缩短范围";
    return std::nullopt;
  }
  const auto n = static_cast<std::size_t>(count);
  out.reserve(n);
  // std::min keeps a last stake that rounding pushed just past `to` at `to` itself.
  for (std::size_t k = 0; k < n; ++k) out.push_back(std::min(to, from + step * k));
  return out;
}

namespace {

// Whether two printed chainages name the same chain and value (trimmed zeros, letter case and
// "+" aside).
bool sameChainageText(const std::string& a, const std::string& b) {
  const auto pa = parsePrintedChainage(a), pb = parsePrintedChainage(b);
  // Values within 5e-5 count as equal. Chain names must have the same length and match letter by
  // letter, ignoring ASCII case.
  if (!pa || !pb || std::fabs(pa->value - pb->value) > 5e-5 || pa->chain.size() != pb->chain.size())
    return false;
  for (std::size_t i = 0; i < pa->chain.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(pa->chain[i])) !=
        std::tolower(static_cast<unsigned char>(pb->chain[i])))
      return false;
  return true;
}

}  // namespace

TaddStakesResult addStakes(const TroadGeometry& g, TstakeRows& rows, const TaddStakes& in) {
  TaddStakesResult r;
  // The printed range is converted to continuous chainage before anything else; each failed check
  // returns before any row is touched.
  const auto from = g.iner(trim(in.from), true);
  if (!from) {
    r.error("从里程 " + trim(in.from) + " 不在断链表的任何一链内");
    return r;
  }
  const auto to = g.iner(trim(in.to), true);
  if (!to) {
    r.error("到里程 " + trim(in.to) + " 不在断链表的任何一链内");
    return r;
  }
  if (!std::isfinite(in.offset)) {
    r.error("偏距不是数");
    return r;
  }
  std::string why;
  const auto series = stakeChainages(*from, *to, in.step, why);
  if (!series) {
    r.error(why);
    return r;
  }
  // Each enabled choice adds one row per chainage: 101 chainages with centre, both sides and
  // height give 303 rows to check against the limit.
  const std::size_t perChainage = in.centre + in.side + in.both + (in.heightH ? 1 : 0);
  if (series->size() * perChainage > kMaxStakeRows) {
    r.error("一次最多添加 " + std::to_string(kMaxStakeRows) + " 行逐桩数据：请加大间距或缩短范围");
    return r;
  }
  if (g.elm.size() < 2 && (in.centre || in.side || in.both)) {
    r.error("线路没有元素，不能计算坐标");
    return r;
  }
  // Work is done on a copy that replaces `rows` only at the end, so an early return leaves the
  // table as it was.
  TstakeRows out = rows;
  const std::size_t before = out.size();
  auto stake = [&](double c, double e) {
    TstakeRow s;
    s.chainage = g.outer(c).value_or(std::string());
    s.chnIner = c;
    s.e = e;
    if (const auto p = g.point(c, e)) {
      s.X = p->x;
      s.Y = p->y;
      // H first receives the azimuth at the stake, in DMS.
      s.H = rad2dmsC(norm0To2Pi(p->b), false);
    }
    if (s.chainage.empty()) addRemark(s, "连续里程不在断链表的任何一链内");
    out.push_back(std::move(s));
  };
  for (double c : *series) {
    if (in.centre) stake(c, 0.0);
    if (in.side) stake(c, in.offset);
    // The `both` choice writes the mirrored offset, so together with `side` it gives a stake on
    // each side.
    if (in.both) stake(c, -in.offset);
  }
  if (in.centre || in.side || in.both) r.headingH = kHeadingAzimuth;
  if (in.heightH) {
    if (g.profile.empty()) r.runInfo.push_back("纵坡表为空，不能计算高程");
    // Every stake of the series at chainage c gets the elevation of c, matched on the
    // continuous chainage: a printed chainage repeats across a long chain.
    for (double c : *series) {
      bool found = false;
      for (std::size_t k = before; k < out.size(); ++k)
        if (out[k].chnIner && *out[k].chnIner == c) {
          // This overwrites the azimuth written above, so in height mode H holds elevations for
          // all new rows.
          out[k].H = g.height(c);
          found = true;
        }
      if (found) continue;
      // In height-only mode no coordinate row exists, so a centre-line row without coordinates is
      // added.
      TstakeRow s;
      s.chainage = g.outer(c).value_or(std::string());
      s.chnIner = c;
      s.e = 0.0;
      s.H = g.height(c);
      if (s.chainage.empty()) addRemark(s, "连续里程不在断链表的任何一链内");
      out.push_back(std::move(s));
    }
    r.headingH = kHeadingHeight;
  }
  if (in.trimZeros)
    for (TstakeRow& s : out) s.chainage = trimChainageZeros(s.chainage);
  r.added = out.size() - before;
  rows = std::move(out);
  return r;
}

TroadRun calDetailPntCoor(const TroadGeometry& g, TstakeRows& rows, bool heightH, bool ignorCap) {
  TroadRun run;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    TstakeRow& r = rows[k];
    const std::string text = trim(r.chainage);
    // Rows named otherwise (pile-cap corners, detail points) are not stakes at a chainage.
    if (text.empty() || !parsePrintedChainage(text)) continue;
    // A row keeps its continuous chainage while its printed chainage is still that one's (a
    // printed chainage within a long chain names two places); an edited one is placed anew.
    const bool kept =
        r.chnIner && g.outer(*r.chnIner) && sameChainageText(*g.outer(*r.chnIner), text);
    const auto c = kept ? r.chnIner : g.iner(text, ignorCap);
    if (!c) {
      r.chnIner = r.X = r.Y = std::nullopt;
      // H is cleared only in height mode, so an azimuth already in H is left in place otherwise.
      if (heightH) r.H = std::nullopt;
      addRemark(r, "里程不在断链表内");
      run.runInfo.push_back(rowName(k, r) + ": 里程不在断链表的任何一链内，没有计算坐标");
      continue;
    }
    r.chnIner = *c;
    // Placed now: an earlier refusal no longer stands.
    dropRemark(r, "里程不在断链表内");
    dropRemark(r, "连续里程不在断链表的任何一链内");
    const auto p = g.point(*c, r.e.value_or(0.0));
    r.X = p ? std::optional<double>(p->x) : std::nullopt;
    r.Y = p ? std::optional<double>(p->y) : std::nullopt;
    // Without height mode H is not refreshed here; restateStakeH recomputes it.
    if (heightH) r.H = g.height(*c);
  }
  return run;
}

// H is recomputed for every row that has a continuous chainage: its elevation, or the azimuth at
// the offset point in DMS. The return value counts the rows restated.
std::size_t restateStakeH(const TroadGeometry& g, TstakeRows& rows, bool heightH) {
  std::size_t n = 0;
  for (TstakeRow& r : rows) {
    if (!r.chnIner) continue;
    if (heightH) {
      r.H = g.height(*r.chnIner);
    } else {
      const auto p = g.point(*r.chnIner, r.e.value_or(0.0));
      r.H = p ? std::optional<double>(rad2dmsC(norm0To2Pi(p->b), false)) : std::nullopt;
    }
    ++n;
  }
  return n;
}

TroadRun reverseStakes(const TroadGeometry& g, TstakeRows& rows) {
  TroadRun run;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    TstakeRow& r = rows[k];
    if (!r.X || !r.Y) {
      run.runInfo.push_back(rowName(k, r) + ": 没有坐标，不能反算");
      continue;
    }
    const std::string previous = trim(r.chainage);
    // The old printed chainage is kept in the memo before being replaced.
    if (!previous.empty()) r.memo = r.memo.empty() ? previous : r.memo + " " + previous;
    const auto s = g.reverse({*r.X, *r.Y});
    if (!s) {
      r.chnIner = r.e = std::nullopt;
      r.chainage.clear();
      addRemark(r, "点不在线路上");
      run.runInfo.push_back(rowName(k, r) + ": 点不在线路的任何元素上，没有反算结果");
      continue;
    }
    r.chnIner = s->chainage;
    r.chainage = g.outer(s->chainage).value_or(std::string());
    // The offset takes its sign from the reverse result.
    r.e = s->signedOffset();
    if (r.chainage.empty()) addRemark(r, "连续里程不在断链表的任何一链内");
  }
  return run;
}

// "DK1+100.500" becomes "DK1+100.5" and "DK100.000" becomes "DK100", while "1.5a" is left as it
// is.
std::string trimChainageZeros(std::string_view text) {
  std::string s(text);
  const auto dot = s.rfind('.');
  if (dot == std::string::npos) return s;
  // Only a number's fraction: every character after the point a digit.
  for (std::size_t k = dot + 1; k < s.size(); ++k)
    if (s[k] < '0' || s[k] > '9') return s;
  while (s.size() > dot + 1 && s.back() == '0') s.pop_back();
  if (s.size() == dot + 1) s.pop_back();
  return s;
}

TstakeQuery queryStake(const TroadGeometry& g, std::string_view printed, double e, double theta,
                       bool ignorCap) {
  TstakeQuery q;
  q.chainage = g.iner(trim(printed), ignorCap);
  // The chainage may be set while the point and H stay empty.
  if (!q.chainage || !std::isfinite(e) || !std::isfinite(theta)) return q;
  // A point is computed only when chnValid returns 0, and an elevation only when profileValid
  // returns 0.
  if (chnValid(g.elm, *q.chainage) == 0) q.point = g.point(*q.chainage, e, theta);
  if (profileValid(g.profile, *q.chainage) == 0) q.H = g.height(*q.chainage);
  return q;
}

TstakeRows pileCapCorners(const tPointBear& centre, double theta, double length, double width,
                          const std::string& name) {
  // The cap's forward axis is the centre azimuth turned by theta, and its right-hand axis lies at
  // a + π/2.
  const double a = centre.b + theta;
  struct Corner {
    const char* name;
    double forward, right;
  };
  const Corner corners[] = {
      {"左前", 0.5, -0.5}, {"右前", 0.5, 0.5}, {"左后", -0.5, -0.5}, {"右后", -0.5, 0.5}};
  TstakeRows out;
  for (const Corner& c : corners) {
    // With centre (0, 0), b = 0, theta = 0, length 4 and width 2, "左前" gets forward 2 and right
    // −1, giving X = 2 and Y = −1.
    const double f = c.forward * length, r = c.right * width;
    TstakeRow row;
    row.chainage = name + "-" + c.name;
    row.X = centre.x + f * std::cos(a) + r * std::cos(a + kPi / 2);
    row.Y = centre.y + f * std::sin(a) + r * std::sin(a + kPi / 2);
    out.push_back(std::move(row));
  }
  return out;
}

std::optional<TdetailTarget> detailPoint(const coor_2& from, double forwardDms, double angleDms,
                                         double distance) {
  // One wrap brings the sum into 0…360 degrees: 350° plus 20° gives 10°.
  double az = dms2deg(forwardDms) + dms2deg(angleDms);
  if (az > 360.0)
    az -= 360.0;
  else if (az < 0.0)
    az += 360.0;
  const double rad = az * kPi / 180.0;
  TdetailTarget t{from.x + distance * std::cos(rad), from.y + distance * std::sin(rad), az};
  if (!std::isfinite(t.x) || !std::isfinite(t.y) || !std::isfinite(t.azimuthDeg))
    return std::nullopt;
  return t;
}

// The last UTF-8 code point is incremented: "A" gives "B" and "点1" gives "点2". An empty name gives
// an empty name.
std::string nextPointName(std::string_view name) {
  if (name.empty()) return {};
  std::size_t pos = 0, last = 0;
  char32_t c = 0;
  while (pos < name.size()) {
    last = pos;
    c = utf8Next(name, pos);
  }
  std::string out(name.substr(0, last));
  utf8Append(out, c + 1);
  return out;
}

std::optional<TsetOut> setOut(const coor_2& S, const coor_2& B, const coor_2& P) {
  for (double v : {S.x, S.y, B.x, B.y, P.x, P.y})
    if (!std::isfinite(v)) return std::nullopt;
  // A station equal to its backsight has no reference direction, so no result is given.
  if (S.x == B.x && S.y == B.y) return std::nullopt;
  const tdistance_azimuth sp = inverseCoor(S, P), sb = inverseCoor(S, B);
  // The angle runs from the backsight direction to the point and is normalised by norm0To2Pi. A
  // point in the backsight direction gets 2π rather than 0.
  return TsetOut{sp.distance, norm0To2Pi(sp.azimuth - sb.azimuth)};
}

TroadRun setOutStakes(TstakeRows& rows, const coor_2& S, const coor_2& B, std::size_t first,
                      std::size_t last) {
  TroadRun run;
  if (S.x == B.x && S.y == B.y) {
    run.error("测站与后视点相同，不能计算放样资料");
    return run;
  }
  // The range is [first, last), clipped to the table's size.
  for (std::size_t k = first; k < last && k < rows.size(); ++k) {
    TstakeRow& r = rows[k];
    if (!r.X || !r.Y) {
      run.runInfo.push_back(rowName(k, r) + ": 没有坐标，不能计算放样资料");
      continue;
    }
    if (const auto s = setOut(S, B, {*r.X, *r.Y})) {
      // The offset column receives the distance and H receives the angle in DMS. Rows whose setOut
      // fails keep their values unchanged.
      r.e = s->distance;
      r.H = rad2dmsC(s->angle, false);
    }
  }
  return run;
}

}  // namespace kvt
