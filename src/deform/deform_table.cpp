/*
 * Turns a two-campaign deformation analysis into grid rows. makeDeformTable defines the columns
 * and deformDecimalsSpec their shown decimals. runDeformAnalysis reads both result files, runs
 * deformAnalysis and appends one row per analysed point, with metres converted to millimetres and
 * the azimuth to packed d.mmss. The report lines come from deformReport only when every step
 * succeeded.
 */
#include "deform/deform_table.h"

#include <cmath>
#include <cstdint>

#include "foundations/angles.h"
#include "foundations/input_error.h"
#include "foundations/numtext.h"
#include "storage/net_result_file.h"

namespace kvt {

Table makeDeformTable() {
  return Table("ADO_deform",
               {stringField("pntname", 40, "点名"), realField("dx", "dx(mm)"),
                realField("dy", "dy(mm)"), realField("dp", "dp(mm)"), realField("E", "E(mm)"),
                realField("F", "F(mm)"), realField("T", "T(d.mmss)"), integerField("order", "次序"),
                stringField("state", 8, "状态"), realField("x", "x(m)"), realField("y", "y(m)")});
}

std::string deformDecimalsSpec() { return "dx:2;dy:2;dp:2;E:2;F:2;T:4;order:0;x:4;y:4"; }

std::vector<std::string> runDeformAnalysis(const std::string& earlier, const std::string& later,
                                           const TdeformOptions& options, Table& table, bool& ok) {
  // ok and the table are reset before any check, so every early return leaves ok false and no
  // rows.
  ok = false;
  table.emptyTable();
  if (earlier.empty() || later.empty()) return {"请选择两期的控制网数据文件"};
  TnetResultData a, b;
  TinputError error;
  if (!readNetResultFile(earlier, a, error) || !readNetResultFile(later, b, error))
    return {inputErrorText(error)};
  TdeformResult r;
  if (deformAnalysis(a, earlier, b, later, options, r, error) != TdeformFault::none)
    return {inputErrorText(error)};
  // Metres to millimetres, rounded to the 2 decimals the spec shows: 0.001234 m gives 1.23.
  auto mm = [](double m) { return roundTo(2, m * 1000.0); };
  for (const TdeformPoint& p : r.points) {
    // Known points get empty E, F and T cells. An order of 0 or less also leaves its cell empty.
    const bool known = p.state == TdeformState::known;
    table.appendStoredRow(
        {p.name, mm(p.dx), mm(p.dy), mm(std::hypot(p.dx, p.dy)), known ? Value{} : Value{mm(p.E)},
         known ? Value{} : Value{mm(p.F)}, known ? Value{} : Value{roundTo(4, rad2dmsC(p.T, true))},
         p.order > 0 ? Value{std::int64_t{p.order}} : Value{},
         std::string(deformStateText(p.state)), roundTo(4, p.x), roundTo(4, p.y)});
  }
  ok = true;
  return deformReport(r);
}

}  // namespace kvt
