// The plane window's reduction steps as one chain: "常数改正", "投影改化", "修改观测距离",
// "载入方向观测值", "(曲改直)方向改化" and "修改方向观测值" in any order, and "全部改化" (all of
// them in the right order).
//
// Every step starts again from the network text as observed (the base): the distance table is
// rebuilt from it, corrected for the constants when that step has run, reduced to the plane when
// that step has run; the directions are reduced from their observed values. So a step run twice,
// or in another order, never corrects a value twice, and the derived columns (forward_,
// backward_, ds, vcrt, L) always follow their inputs. Once a step has written the network text,
// the text stays the chain's output: every later step (and a change of the approximate
// coordinates) writes it again. When the editor holds anything else, that text is the new base
// and the chain starts over.
//
// The chain's output edited by hand becomes the base with its reduced values: the steps that
// would reduce them again refuse.
//
// A step whose input is missing refuses with the reason and changes nothing: a network without
// distances or directions, points without approximate coordinates (or heights) for a projection
// or the arc-to-chord reduction, writing distances that were not reduced, directions not loaded.
#pragma once

#include <string>
#include <vector>

#include "plane/reduction.h"
#include "table/table.h"

namespace kvt {

// What the steps read from the window's boxes.
struct reductionStepSettings {
  double C = 0.0;                      // "加常数(mm)"
  double ppm = 0.0;                    // "乘常数(ppm)"
  bool slope = false;                  // "改正斜距"
  distanceReductionSettings distance;  // the Gauss scale's radius from direction's ellipsoid
  directionReductionSettings direction;
};

enum class reductionStep {
  constants,        // "常数改正"
  projection,       // "投影改化"
  writeDistances,   // "修改观测距离"
  loadDirections,   // "载入方向观测值"
  arcToChord,       // "(曲改直)方向改化"
  storeDirections,  // "修改方向观测值"
};

struct reductionOutcome {
  bool done = false;                    // false: refused, `pane` says why, nothing changed
  std::vector<std::string> pane;        // the information pane's lines
  bool textChanged = false;             // the network text was written again
  std::vector<std::string> text;        // the new network text
  std::vector<std::string> textBefore;  // the editor's text before it was written
  int directionsStored = 0;             // directions written into the text
};

// The tables a step works on (the window's data module).
struct reductionTables {
  Table& distance;      // ADO_distance
  Table& L;             // ADO_L
  const Table& approx;  // ADO_approxiatecoor
};

class TplaneReductionSteps {
 public:
  // One step on the editor's lines with the boxes' settings (a step's own settings are kept
  // for the later steps).
  reductionOutcome run(reductionStep step, const std::vector<std::string>& editor,
                       const reductionTables& t, const reductionStepSettings& s);
  // All steps in the right order: constants, projection, the distances written, the directions
  // loaded, reduced arc-to-chord (only with the Gauss projection) and written.
  reductionOutcome runAll(const std::vector<std::string>& editor, const reductionTables& t,
                          const reductionStepSettings& s);
  // The approximate coordinates or heights changed: the derived columns and (when the editor
  // holds the chain's output) the text follow. Nothing when no step has run on this text.
  reductionOutcome refresh(const std::vector<std::string>& editor, const reductionTables& t);

  bool constantsApplied() const { return constants_; }
  bool projected() const { return projection_; }
  bool directionsLoaded() const { return directionsLoaded_; }
  bool arcToChordApplied() const { return arcToChord_; }
  void reset();  // another project: no step has run

 private:
  // Takes the editor's lines: the base stays while the editor holds the base or the chain's
  // output; otherwise the editor's text becomes the base and every step is off.
  void follow(const std::vector<std::string>& editor);
  // Why the step cannot run (empty when it can).
  std::vector<std::string> refusal(reductionStep step, const reductionTables& t,
                                   const reductionStepSettings& s) const;
  // Rebuilds every derived value from the base; the text when it is written.
  // The pane's lines of the constants and of the projection go to the two lists.
  reductionOutcome recompute(const std::vector<std::string>& editor, const reductionTables& t,
                             std::vector<std::string>* constantsPane,
                             std::vector<std::string>* projectionPane);

  std::vector<std::string> base_;
  std::vector<std::string> written_;  // the chain's output as last written (empty: none)
  bool constants_ = false, projection_ = false, distancesWritten_ = false;
  bool directionsLoaded_ = false, arcToChord_ = false, directionsWritten_ = false;
  // The base is the chain's output edited by hand: its distances / directions are reduced.
  bool reducedDistances_ = false, reducedDirections_ = false;
  double C_ = 0.0, ppm_ = 0.0;
  bool slope_ = false;
  distanceReductionSettings distance_;
  double ellA_ = 6378137.0, ellInvF_ = 298.257222101;  // the ellipsoid of the Gauss scale
  directionReductionSettings direction_;
};

}  // namespace kvt
