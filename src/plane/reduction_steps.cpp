/*
 * Runs the plane window's reduction chain. `follow` decides whether the editor's text is still
 * this chain's base or its output, and otherwise restarts from it. `refusal` checks a step's
 * inputs against the base and the tables. `run` and `runAll` set step flags and keep settings only
 * after those checks pass. `recompute` then replays every step that is on from the base text, and
 * `refresh` replays the same steps with the stored settings. Each entry point reads the base anew,
 * so the tables and the written text always come from observed values plus the current flags.
 */
#include "plane/reduction_steps.h"

#include <cmath>

#include "adjust/point_names.h"
#include "foundations/input_error.h"
#include "foundations/numtext.h"
#include "plane/work_net.h"

namespace kvt {

namespace {

// A double counts only when finite, an int64 always, and a string only when tryTxtToFloat parses
// it. Any other alternative held by the cell gives false.
bool finiteCell(const Value& v) {
  double x = 0.0;
  if (const double* d = std::get_if<double>(&v)) return std::isfinite(*d);
  if (std::holds_alternative<std::int64_t>(v)) return true;
  if (const std::string* s = std::get_if<std::string>(&v)) return tryTxtToFloat(*s, x);
  return false;
}

// Whether ADO_approxiatecoor gives the point grid coordinates (and a height with `height`).
bool hasApprox(const Table& approx, const std::string& name, bool height) {
  // The first row whose name matches decides. Later rows with the same name are never looked at.
  // With no "H" field, fh is −1 and a height is reported missing.
  const int fn = approx.fieldIndex("name"), fx = approx.fieldIndex("X"),
            fy = approx.fieldIndex("Y"), fh = approx.fieldIndex("H");
  for (int r = 0; r < approx.storedRowCount(); ++r) {
    if (!samePointName(trim(valueToText(approx.storedValue(r, fn))), name)) continue;
    if (height) return fh >= 0 && finiteCell(approx.storedValue(r, fh));
    return finiteCell(approx.storedValue(r, fx)) && finiteCell(approx.storedValue(r, fy));
  }
  return false;
}

// Appends a name unless one already listed matches it by samePointName. The first spelling seen is
// the one kept, so a refusal lists each point once.
void noteOnce(std::vector<std::string>& names, const std::string& name) {
  for (const auto& n : names)
    if (samePointName(n, name)) return;
  names.push_back(name);
}

// The names are joined with commas and nothing else: {"A","B"} gives "A,B", and an empty list
// gives an empty string.
std::string joined(const std::vector<std::string>& names) {
  std::string s;
  for (const auto& n : names) s += (s.empty() ? "" : ",") + n;
  return s;
}

// Counts the targets of every station that carry a distance. The callers only test this count
// against zero.
int distanceCount(const TplaneWorkNet& w) {
  int n = 0;
  for (const tstation& st : w.Net)
    for (std::size_t k = 0; k < st.aim.size(); ++k)
      if (st.hasDistance(static_cast<int>(k))) ++n;
  return n;
}

int directionCount(const TplaneWorkNet& w) {
  int n = 0;
  for (const tstation& st : w.Net) n += static_cast<int>(st.aim_L.size());
  return n;
}

}  // namespace

// Assigning a default-constructed object clears base_, written_, every flag and every kept setting
// back to the member initialisers.
void TplaneReductionSteps::reset() { *this = TplaneReductionSteps(); }

namespace {

// Whether `edited` still holds values the chain wrote: a distance (or direction) that the
// chain changed from `observed` to `written` and that stands in `edited` as written.
bool holdsWrittenValues(const std::vector<std::string>& observed,
                        const std::vector<std::string>& written,
                        const std::vector<std::string>& edited, bool directions) {
  // If any of the three texts fails to read, the answer is false, and the edited text is then
  // taken as plain observations.
  TplaneWorkNet o, w, e;
  if (!o.read(observed) || !w.read(written) || !e.read(edited)) return false;
  // Looks a value up by point names rather than indices, because the same point can have a
  // different index in each of the three texts.
  auto value = [directions](const TplaneWorkNet& n, const std::string& from, const std::string& to,
                            double& v) {
    const int i = n.indexOf(from), k = n.indexOf(to);
    if (i < 0 || k < 0) return false;
    const tstation& st = n.Net[i];
    if (directions) {
      for (std::size_t j = 0; j < st.aim_L.size(); ++j)
        if (st.aim_L[j] == k) {
          v = st.L[j];
          return true;
        }
      return false;
    }
    const int j = st.findAim(k);
    if (j < 0 || !st.hasDistance(j)) return false;
    v = st.lines[static_cast<std::size_t>(j)].distance;
    return true;
  };
  for (int i = 0; i < e.sumpoint; ++i) {
    const tstation& st = e.Net[i];
    const std::size_t n = directions ? st.aim_L.size() : st.aim.size();
    for (std::size_t j = 0; j < n; ++j) {
      const int target = directions ? st.aim_L[j] : st.aim[j];
      const std::string& from = e.netpoint[i];
      const std::string& to = e.netpoint[target];
      double ve = 0.0, vo = 0.0, vw = 0.0;
      // An observation that is absent from any of the three texts can't be judged and is passed
      // over.
      if (!value(e, from, to, ve) || !value(o, from, to, vo) || !value(w, from, to, vw)) continue;
      const double tol = directions ? 1e-9 : 1e-5;
      // Example: observed 100.0, written 99.9876, edited 99.9876. Here |vo−vw| = 0.0124 > 1e-5 and
      // |ve−vw| = 0, so the edited text still holds a reduced distance.
      if (std::fabs(vo - vw) > tol && std::fabs(ve - vw) <= tol) return true;
    }
  }
  return false;
}

}  // namespace

void TplaneReductionSteps::follow(const std::vector<std::string>& editor) {
  // On the first call base_ is empty, so any editor text falls through and becomes the base.
  if (!base_.empty() && (editor == base_ || (!written_.empty() && editor == written_))) return;
  // The editor holds another text. When it is the chain's output edited by hand, the values
  // the chain wrote are reduced already: reducing them again would correct them twice.
  const std::vector<std::string> observed = base_, written = written_;
  // These are copied before reset() clears them. The check only makes sense when the chain wrote
  // distances (or directions) that a reduction step had changed.
  const bool distances = distancesWritten_ && (constants_ || projection_);
  const bool directions = directionsWritten_ && arcToChord_;
  const bool reducedDistances = reducedDistances_, reducedDirections = reducedDirections_;
  reset();
  base_ = editor;
  // When nothing was ever written, no hand-edited output is possible, and both reduced flags stay
  // false after reset().
  if (written.empty()) return;
  // Once true, the reduced flags are carried over to each later base, so editing a reduced text
  // again never clears them.
  reducedDistances_ =
      reducedDistances || (distances && holdsWrittenValues(observed, written, editor, false));
  reducedDirections_ =
      reducedDirections || (directions && holdsWrittenValues(observed, written, editor, true));
}

namespace {

// The slope form of the constants needs the heights of both ends of every distance.
std::vector<std::string> slopeRefusal(const TplaneWorkNet& w, const reductionTables& t) {
  // Both ends of every line that has a distance need a height. Each missing point is noted once.
  std::vector<std::string> missing;
  for (int i = 0; i < w.sumpoint; ++i)
    for (std::size_t k = 0; k < w.Net[i].aim.size(); ++k)
      if (w.Net[i].hasDistance(static_cast<int>(k)))
        for (int p : {i, w.Net[i].aim[k]})
          if (!hasApprox(t.approx, w.netpoint[p], true)) noteOnce(missing, w.netpoint[p]);
  if (missing.empty()) return {};
  return {"改正斜距需要两端点的高程，这些点没有高程，请先载入高程：", joined(missing)};
}

// The projections need approximate coordinates (Gauss) and heights (height projection) of the
// ends of every distance.
std::vector<std::string> projectionRefusal(const TplaneWorkNet& w, const reductionTables& t,
                                           const reductionStepSettings& s) {
  // Both projections are checked in one pass, so the pane can list both the missing coordinates
  // and the missing heights.
  std::vector<std::string> noXY, noH;
  for (int i = 0; i < w.sumpoint; ++i)
    for (std::size_t k = 0; k < w.Net[i].aim.size(); ++k) {
      if (!w.Net[i].hasDistance(static_cast<int>(k))) continue;
      for (int p : {i, w.Net[i].aim[k]}) {
        if (s.distance.gaussProjection && !hasApprox(t.approx, w.netpoint[p], false))
          noteOnce(noXY, w.netpoint[p]);
        if (s.distance.heightProjection && !hasApprox(t.approx, w.netpoint[p], true))
          noteOnce(noH, w.netpoint[p]);
      }
    }
  std::vector<std::string> l;
  if (!noXY.empty()) {
    l.push_back("高斯投影需要近似坐标，这些点没有近似坐标，请先计算近似坐标：");
    l.push_back(joined(noXY));
  }
  if (!noH.empty()) {
    l.push_back("高程投影需要高程，这些点没有高程，请先载入高程：");
    l.push_back(joined(noH));
  }
  return l;
}

// The arc-to-chord reduction needs approximate coordinates of every station and target of the
// loaded directions.
std::vector<std::string> arcToChordRefusal(const reductionTables& t) {
  // The names come from the loaded ADO_L rows, not from the network. Empty name cells are skipped.
  std::vector<std::string> noXY;
  const int fs = t.L.fieldIndex("stn"), fa = t.L.fieldIndex("aim");
  for (int r = 0; r < t.L.storedRowCount(); ++r)
    for (int f : {fs, fa}) {
      const std::string name = trim(valueToText(t.L.storedValue(r, f)));
      if (!name.empty() && !hasApprox(t.approx, name, false)) noteOnce(noXY, name);
    }
  if (noXY.empty()) return {};
  return {"方向改化需要近似坐标，这些点没有近似坐标，请先计算近似坐标：", joined(noXY)};
}

}  // namespace

std::vector<std::string> TplaneReductionSteps::refusal(reductionStep step, const reductionTables& t,
                                                       const reductionStepSettings& s) const {
  // The base is read anew on every call. When it can't be read, every step refuses with the
  // reader's errors.
  TplaneWorkNet w;
  if (!w.read(base_)) {
    std::vector<std::string> l{"观测数据有错误，不能改化："};
    for (const auto& e : w.errors) l.push_back(inputErrorText(e));
    return l;
  }
  const std::vector<std::string> twiceDistances{
      "观测数据中的距离已经改化过（由“修改观测距离”写入后又经编辑），再次改化会重复改正。",
      "请恢复原始观测数据后再改化。"};
  const std::vector<std::string> twiceDirections{
      "观测数据中的方向已经改化过（由“修改方向观测值”写入后又经编辑），再次改化会重复改正。",
      "请恢复原始观测数据后再改化。"};
  switch (step) {
    case reductionStep::constants:
      // The check against reducing twice comes before the other checks, so a hand-edited output is
      // refused even when its inputs are complete.
      if (reducedDistances_) return twiceDistances;
      if (distanceCount(w) == 0) return {"观测数据中没有距离观测值，无法进行常数改正！"};
      if (s.slope) return slopeRefusal(w, t);
      return {};
    case reductionStep::projection:
      if (reducedDistances_) return twiceDistances;
      if (distanceCount(w) == 0) return {"观测数据中没有距离观测值，无法进行投影改化！"};
      return projectionRefusal(w, t, s);
    case reductionStep::writeDistances:
      if (!constants_ && !projection_) return {"距离尚未改化，请先进行常数改正或投影改化！"};
      return {};
    case reductionStep::loadDirections:
      if (directionCount(w) == 0) return {"观测数据中没有方向观测值！"};
      return {};
    case reductionStep::arcToChord:
      if (reducedDirections_) return twiceDirections;
      // The loaded flag alone isn't enough: an ADO_L with no rows also refuses.
      if (!directionsLoaded_ || t.L.storedRowCount() == 0) return {"请先载入方向观测值！"};
      return arcToChordRefusal(t);
    case reductionStep::storeDirections:
      if (!directionsLoaded_ || t.L.storedRowCount() == 0) return {"请先载入方向观测值！"};
      return {};
  }
  return {};
}

reductionOutcome TplaneReductionSteps::recompute(const std::vector<std::string>& editor,
                                                 const reductionTables& t,
                                                 std::vector<std::string>* constantsPane,
                                                 std::vector<std::string>* projectionPane) {
  reductionOutcome o;
  TplaneWorkNet w;
  if (!w.read(base_)) return o;  // refused before
  // The distance table is emptied and rebuilt from the base every time, so the constants and the
  // projection are applied once to observed values.
  buildDistanceTable(w, t.distance);
  if (constants_) {
    const std::vector<std::string> p = constantCorrection(t.distance, t.approx, C_, ppm_, slope_);
    if (constantsPane) *constantsPane = p;
  }
  distanceReductionSettings d = distance_;
  // reduceDistances still runs with the projection off. It fills forward_, backward_ and ds and
  // stores the distances (constant-corrected or not) into w's Net.
  if (!projection_) d.heightProjection = d.gaussProjection = false;
  d.distanceReduction = true;
  // The Gauss radius uses the ellipsoid kept by the projection step, not the direction step's
  // current settings.
  if (d.gaussProjection) d.gaussR = meanGaussRadius(t.approx, ellA_, ellInvF_);
  const std::vector<std::string> p = reduceDistances(t.distance, t.approx, d, w);
  if (projectionPane) *projectionPane = p;
  // The reduction recomputes vcrt and L from each row's direction, so running it again doesn't
  // stack corrections.
  if (arcToChord_) arcToChordReduction(t.L, t.approx, direction_);
  o.done = true;
  // Reduced tables but no written step: the text is left alone and nothing is reported as changed.
  if (!distancesWritten_ && !directionsWritten_) return o;
  TplaneWorkNet out;
  if (!distancesWritten_) out.read(base_);
  // With distances written, the text is built from w and its reduced distances. Otherwise a fresh
  // read of the base keeps the observed distances, and only the directions change.
  TplaneWorkNet& target = distancesWritten_ ? w : out;
  if (directionsWritten_) o.directionsStored = storeDirections(t.L, target);
  // written_ is updated even when it equals the editor, so follow keeps treating this text as the
  // chain's output.
  written_ = netTextFromNet(base_, target);
  if (written_ != editor) {
    o.textChanged = true;
    o.text = written_;
    o.textBefore = editor;
  }
  return o;
}

reductionOutcome TplaneReductionSteps::run(reductionStep step,
                                           const std::vector<std::string>& editor,
                                           const reductionTables& t,
                                           const reductionStepSettings& s) {
  // follow runs first, so the refusal judges the base that the current editor text implies.
  follow(editor);
  reductionOutcome refused;
  refused.pane = refusal(step, t, s);
  // A refusal returns before any flag or setting is set: done stays false and the state is
  // untouched.
  if (!refused.pane.empty()) return refused;
  switch (step) {
    case reductionStep::constants:
      constants_ = true;
      C_ = s.C;
      ppm_ = s.ppm;
      slope_ = s.slope;
      break;
    case reductionStep::projection:
      projection_ = true;
      // The ellipsoid for the Gauss scale radius is taken from the direction settings as they
      // stand at this step.
      distance_ = s.distance;
      ellA_ = s.direction.a;
      ellInvF_ = s.direction.invF;
      break;
    case reductionStep::writeDistances: distancesWritten_ = true; break;
    case reductionStep::loadDirections: {
      TplaneWorkNet w;
      w.read(base_);
      // ADO_L is filled from the base now. Later arc-to-chord runs and stores work on this table.
      loadDirections(w, t.L);
      directionsLoaded_ = true;
      break;
    }
    case reductionStep::arcToChord:
      arcToChord_ = true;
      direction_ = s.direction;
      break;
    case reductionStep::storeDirections: directionsWritten_ = true; break;
  }
  // The pane shows what this step did.
  std::vector<std::string> constantsPane, projectionPane;
  // Every step that is on is replayed, not just this one, so the tables and text reflect the whole
  // chain.
  reductionOutcome o = recompute(editor, t, &constantsPane, &projectionPane);
  // Only these two steps produce pane lines. The other steps return an empty pane.
  if (step == reductionStep::constants) o.pane = constantsPane;
  if (step == reductionStep::projection) o.pane = projectionPane;
  return o;
}

reductionOutcome TplaneReductionSteps::runAll(const std::vector<std::string>& editor,
                                              const reductionTables& t,
                                              const reductionStepSettings& s) {
  follow(editor);
  TplaneWorkNet w;
  const bool readable = w.read(base_);
  // Directions join runAll only when the base reads, has directions, and the Gauss projection is
  // chosen.
  const bool directions = readable && directionCount(w) > 0 && s.distance.gaussProjection;
  reductionOutcome refused;
  for (reductionStep step : {reductionStep::constants, reductionStep::projection}) {
    const std::vector<std::string> why = refusal(step, t, s);
    refused.pane.insert(refused.pane.end(), why.begin(), why.end());
    // An unreadable base gives the same error for both steps, so the loop stops after the first to
    // list it once.
    if (!readable) break;
  }
  if (!refused.pane.empty()) return refused;
  if (directions) {
    // The directions' points are those of the distances' checks, or not: check them too.
    Table L = t.L;
    loadDirections(w, L);
    TplaneReductionSteps probe = *this;
    probe.directionsLoaded_ = true;
    const std::vector<std::string> why =
        probe.refusal(reductionStep::arcToChord, reductionTables{t.distance, L, t.approx}, s);
    if (!why.empty()) {
      refused.pane = why;
      return refused;
    }
  }
  // The flags are set only after every check has passed, so a refused runAll changes nothing.
  constants_ = projection_ = distancesWritten_ = true;
  C_ = s.C;
  ppm_ = s.ppm;
  slope_ = s.slope;
  distance_ = s.distance;
  ellA_ = s.direction.a;
  ellInvF_ = s.direction.invF;
  if (directions) {
    loadDirections(w, t.L);
    directionsLoaded_ = arcToChord_ = directionsWritten_ = true;
    direction_ = s.direction;
  }
  std::vector<std::string> constantsPane, projectionPane;
  reductionOutcome o = recompute(editor, t, &constantsPane, &projectionPane);
  // The pane shows the constants' lines first, then the projection's.
  o.pane = constantsPane;
  o.pane.insert(o.pane.end(), projectionPane.begin(), projectionPane.end());
  return o;
}

reductionOutcome TplaneReductionSteps::refresh(const std::vector<std::string>& editor,
                                               const reductionTables& t) {
  reductionOutcome o;
  // Only the three computing steps count. With none of them on, an empty outcome with done false
  // comes back.
  if (base_.empty() || !(constants_ || projection_ || arcToChord_)) return o;
  // A hand-edited text is left alone: follow isn't called, so the base and flags stay as they
  // were.
  if (editor != base_ && (written_.empty() || editor != written_)) return o;
  reductionStepSettings s;
  s.C = C_;
  s.ppm = ppm_;
  s.slope = slope_;
  s.distance = distance_;
  s.direction = direction_;
  for (reductionStep step :
       {reductionStep::constants, reductionStep::projection, reductionStep::arcToChord}) {
    // Only steps that have run are re-checked. A point that lost its coordinates makes refresh
    // refuse with the reason and change nothing.
    const bool on = step == reductionStep::constants    ? constants_
                    : step == reductionStep::projection ? projection_
                                                        : arcToChord_;
    if (!on) continue;
    const std::vector<std::string> why = refusal(step, t, s);
    if (!why.empty()) {
      o.pane = why;
      return o;
    }
  }
  // No pane lists are passed in, so a refresh reports only the text and the stored directions.
  return recompute(editor, t, nullptr, nullptr);
}

}  // namespace kvt
