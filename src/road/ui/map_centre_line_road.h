// The road module's centre line for the map window: the road's element and chain-break
// tables, the chain of elements, the chain breaks and the station of a point. A road data
// module does the work on copies of the window's tables, which then take the results.
#pragma once

#include "graphics/ui/map_centre_line.h"

namespace kvt::road {

class TRoadCentreLine final : public kvt::graphics::TMapCentreLine {
 public:
  Table makeElementTable() const override;
  Table makeChainBreakTable() const override;
  bool givesStations() const override { return true; }
  void chainElements(Table& elements, Table& chainBreaks) const override;
  void stackChainBreaks(Table& elements, Table& chainBreaks) const override;
  std::optional<kvt::graphics::TMapStation> stationAt(Table& elements, const Table& chainBreaks,
                                                      double x, double y) const override;
  // Chainages outside the line (before its first or past its last element) place nothing.
  std::optional<tPointBear> placeAt(Table& elements, const Table& chainBreaks,
                                    const std::string& chainage, double offset,
                                    double angle) const override;
};

}  // namespace kvt::road
