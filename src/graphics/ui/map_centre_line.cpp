/*
 * Builds the base centre line's empty tables: an element table with the columns a drawing's road
 * elements fill, and a chain-break table that is given only its name.
 */
#include "graphics/ui/map_centre_line.h"

namespace kvt::graphics {

Table TMapCentreLine::makeElementTable() const {
  return Table("ado_elm", {integerField("num", "序"), realField("X"), realField("Y"),
                           realField("b", "切线方位"), realField("R", "半径"),
                           realField("S", "曲线长度"), stringField("linetype", 10, "线形"),
                           stringField("LR", 4, "转向"), realField("Chainage", "连续里程")});
}

Table TMapCentreLine::makeChainBreakTable() const { return Table("ADO_CHNdef"); }

}  // namespace kvt::graphics
