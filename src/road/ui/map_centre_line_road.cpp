/*
 * Implements the map window's centre line for the road module. Each computing method loads the
 * window's element and chain-break tables into a fresh road data module and runs the road's own
 * chaining, stacking, reverse or placing routine there. It then copies the tables that routine may
 * have changed back into the window, so no state is kept between calls.
 */
#include "road/ui/map_centre_line_road.h"

#include "foundations/numtext.h"
#include "road/road_dm.h"

namespace kvt::road {

namespace {

// A road data module holding the window's tables (pending edits posted first, as the road
// module's own writes do).
struct RoadOnTables {
  // Pending element edits are posted so the module sees them; the chain-break table is const here,
  // so the callers that may hold unposted break edits post it before constructing this.
  RoadOnTables(Table& elements, const Table& chainBreaks) {
    elements.post();
    road.ado_elm.assign(elements);
    road.ADO_CHNdef.assign(chainBreaks);
  }
  TroadDM road;
};

}  // namespace

Table TRoadCentreLine::makeElementTable() const { return kvt::makeElementTable(); }

Table TRoadCentreLine::makeChainBreakTable() const { return kvt::makeChainBreakTable(); }

void TRoadCentreLine::chainElements(Table& elements, Table& chainBreaks) const {
  chainBreaks.post();
  RoadOnTables r(elements, chainBreaks);
  // Chaining comes before stacking, and both tables are copied back afterwards because either step
  // writes into them.
  r.road.recalcElementChain(false, true);
  r.road.chnStack();
  elements.assign(r.road.ado_elm);
  chainBreaks.assign(r.road.ADO_CHNdef);
}

void TRoadCentreLine::stackChainBreaks(Table& elements, Table& chainBreaks) const {
  chainBreaks.post();
  RoadOnTables r(elements, chainBreaks);
  r.road.chnStack();
  elements.assign(r.road.ado_elm);
  chainBreaks.assign(r.road.ADO_CHNdef);
}

std::optional<kvt::graphics::TMapStation> TRoadCentreLine::stationAt(Table& elements,
                                                                     const Table& chainBreaks,
                                                                     double x, double y) const {
  RoadOnTables r(elements, chainBreaks);
  const std::optional<Tstation> st = r.road.chainReverse({x, y});
  elements.assign(r.road.ado_elm);  // the search's working columns
  // The element table has already been written back, even when the point falls on no element.
  if (!st) return std::nullopt;
  // A chainage with no printed form falls back to its continuous value with four decimals.
  return kvt::graphics::TMapStation{
      r.road.chainageOuter(st->chainage).value_or(fmtNum(1, 4, st->chainage)), st->side,
      st->offset};
}

std::optional<tPointBear> TRoadCentreLine::placeAt(Table& elements, const Table& chainBreaks,
                                                   const std::string& chainage, double offset,
                                                   double angle) const {
  RoadOnTables r(elements, chainBreaks);
  const std::optional<double> c = r.road.chainageIner(chainage, true);
  // An unreadable chainage, or one that chnValid does not return 0 for, places nothing.
  if (!c || r.road.chnValid(*c, true) != 0) return std::nullopt;
  return r.road.chainPoint(*c, offset, angle);
}

}  // namespace kvt::road
