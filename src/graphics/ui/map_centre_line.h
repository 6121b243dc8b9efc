// The centre line behind a drawing. The map window lists a drawing's road elements (its "0RB",
// "0RA" and "0RS" lines) in an element table, keeps a chain-break table beside it and shows
// the chainage at the cursor. The computations on those tables are the road module's, which
// the graphics library does not depend on: the program installs them when it registers the
// map window. This base is what the window uses without them: the drawing's element columns
// and no chainages.
#pragma once

#include <optional>
#include <string>

#include "foundations/survey_types.h"
#include "table/table.h"

namespace kvt::graphics {

// Where a point lies beside the centre line.
struct TMapStation {
  std::string chainage;  // as printed, with the chain name ("DK5+650.0000")
  int side = 0;          // -1 left, 1 right, 0 on the line
  double offset = 0.0;   // distance from the line
};

class TMapCentreLine {
 public:
  virtual ~TMapCentreLine() = default;

  // Empty element ("ado_elm") and chain-break ("ADO_CHNdef") tables. The element table has at
  // least the columns a drawing fills: num, Chainage, X, Y, b, S, R, LR and linetype.
  virtual Table makeElementTable() const;
  virtual Table makeChainBreakTable() const;
  // Whether stationAt can find stations at all.
  virtual bool givesStations() const { return false; }
  // The element table was filled from a drawing: the elements are chained and given their
  // printed chainages (the chain breaks completed first).
  virtual void chainElements(Table& elements, Table& chainBreaks) const {
    (void)elements;
    (void)chainBreaks;
  }
  // New chain breaks: they are completed and the elements' printed chainages follow them.
  virtual void stackChainBreaks(Table& elements, Table& chainBreaks) const {
    (void)elements;
    (void)chainBreaks;
  }
  // The station of a plane point; nothing where no element takes the point. The search may
  // write the element table's working columns.
  virtual std::optional<TMapStation> stationAt(Table& elements, const Table& chainBreaks, double x,
                                               double y) const {
    (void)elements;
    (void)chainBreaks;
    (void)x;
    (void)y;
    return std::nullopt;
  }
  // The point of a printed chainage (its chain name need not match), `offset` beside the line
  // (right positive) along the right normal turned clockwise by `angle` (radians), with the
  // centre line's tangent azimuth there in b: where the layout pages place structures.
  // Nothing where no centre line takes the chainage.
  virtual std::optional<tPointBear> placeAt(Table& elements, const Table& chainBreaks,
                                            const std::string& chainage, double offset,
                                            double angle) const {
    (void)elements;
    (void)chainBreaks;
    (void)chainage;
    (void)offset;
    (void)angle;
    return std::nullopt;
  }
};

}  // namespace kvt::graphics
