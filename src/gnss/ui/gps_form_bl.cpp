/*
 * Builds the comma-separated input of the latitude/longitude network adjustment from the GNSS data
 * module's tables, and writes its results back. blNetInput reads the precision, ellipsoid and grid
 * parameter rows of ADO_knwnpnt, the fixed known points gathered by blNetKnownLines and each
 * baseline of ADO_BLHvct, in that order. blNetToTable then copies the approximateCoor values of a
 * finished TGPSBLNetAdjust into ADO_BLH, matching rows by point name.
 */
#include "gnss/ui/gps_form_bl.h"

#include <cmath>
#include <numbers>
#include <set>

#include "foundations/angles.h"
#include "foundations/numtext.h"
#include "foundations/utf8.h"
#include "gnss/gps_bl_net.h"

namespace kvt::gnss {

namespace {

std::string cellText(const Table& t, int storedRow, const char* field) {
  return trim(valueToText(t.storedValue(storedRow, t.fieldIndex(field))));
}

double cellNum(const Table& t, int storedRow, const char* field) {
  double v = 0;
  return tryTxtToFloat(cellText(t, storedRow, field), v) && std::isfinite(v) ? v : 0.0;
}

}  // namespace

TStrings blNetKnownLines(const TGPSDM& dm) {
  const Table& kp = dm.ADO_knwnpnt;
  const TEllipse e = dm.projectEllipse();
  TStrings lines;
  std::set<std::string> seen;
  for (int r = 0; r < kp.storedRowCount(); ++r) {
    if (cellText(kp, r, "descr") != kFixed3D) continue;
    const std::string name = upperAscii(cellText(kp, r, "pName"));
    // Names are compared after upperAscii, so "p1" and "P1" are one point, and the first such
    // record is the one written.
    if (name.empty() || !seen.insert(name).second) continue;
    const double x = cellNum(kp, r, "X"), y = cellNum(kp, r, "Y"), z = cellNum(kp, r, "Z");
    double B = x, L = y;  // d.mmss
    // Example: X=30.1230, Y=114.2015 is kept as B, L; X=-2.2e6 is geocentric, so XYZ2BLH gives B
    // and L in radians and rad2dms turns them into d.mmss.
    if (std::abs(x) >= 360.0 || std::abs(y) >= 360.0) {
      const coor_3 blh = e.XYZ2BLH({x, y, z});
      B = rad2dms(blh.x);
      L = rad2dms(blh.y);
    }
    lines.push_back(name + "," + fmtExact(B) + "," + fmtExact(L));
  }
  return lines;
}

TStrings blNetInput(const TGPSDM& dm) {
  const Table& v = dm.ADO_BLHvct;
  if (v.storedRowCount() == 0) return {};
  const Table& kp = dm.ADO_knwnpnt;
  TStrings lines;
  const int pr = dm.paramRow(kParamPrecision);
  // Without a precision record the first line is "5,1". Z is appended only when its cell has text,
  // so the third number stays optional.
  std::string first = "5,1";
  if (pr >= 0) {
    first = fmtExact(cellNum(kp, pr, "X")) + "," + fmtExact(cellNum(kp, pr, "Y"));
    if (!cellText(kp, pr, "Z").empty()) first += "," + fmtExact(cellNum(kp, pr, "Z"));
  }
  lines.push_back(first);
  auto record = [&](const char* descr) {
    const int r = dm.paramRow(descr);
    // A missing record still takes its line as the bare description, so the lines after it keep
    // their places.
    if (r < 0) return std::string(descr);
    return std::string(descr) + "," + cellText(kp, r, "pName") + "," + cellText(kp, r, "X") + "," +
           cellText(kp, r, "Y") + "," + cellText(kp, r, "Z");
  };
  lines.push_back(record(kParamEllipse));
  lines.push_back(record(kParamGrid));
  lines.push_back("0,0");
  for (const std::string& l : blNetKnownLines(dm)) lines.push_back(l);
  // rad² × 10⁻⁴ -> square degrees.
  const double toDeg2 = 1e-4 * (180.0 / std::numbers::pi) * (180.0 / std::numbers::pi);
  // Rows lacking either end name are skipped. Example of the conversion: a Dxx of 1 becomes 1e-4 ×
  // 57.2958² ≈ 0.3283.
  for (int r = 0; r < v.storedRowCount(); ++r) {
    const std::string a = cellText(v, r, "this"), b = cellText(v, r, "that");
    if (a.empty() || b.empty()) continue;
    lines.push_back(a + "," + b + "," + fmtExact(cellNum(v, r, "DX")) + "," +
                    fmtExact(cellNum(v, r, "DY")) + "," + fmtExact(cellNum(v, r, "Dxx") * toDeg2) +
                    "," + fmtExact(cellNum(v, r, "Dyy") * toDeg2) + "," +
                    fmtExact(cellNum(v, r, "Dxy") * toDeg2) + "," + cellText(v, r, "sessn"));
  }
  return lines;
}

int blNetToTable(TGPSDM& dm, const TGPSBLNetAdjust& net) {
  Table& t = dm.ADO_BLH;
  Table::UpdateGuard guard(t);
  int written = 0;
  for (int p = 0; p < net.pntSum; ++p) {
    const std::size_t i = static_cast<std::size_t>(p);
    // approximateCoor holds B of point p at row 2p and L at row 2p+1, so the loop stops once the
    // matrix is shorter than pntSum implies.
    if (2 * i + 1 >= net.approximateCoor.rows()) break;
    const double B = net.approximateCoor[2 * i][0], L = net.approximateCoor[2 * i + 1][0];
    if (!std::isfinite(B) || !std::isfinite(L)) continue;
    const std::string& name = net.netPnts[i];
    int row = -1;
    // Linear search with sameText; the first matching row is the one updated.
    for (int r = 0; r < t.storedRowCount() && row < 0; ++r)
      if (sameText(cellText(t, r, "pntName"), name)) row = r;
    // A new row gets the next running number (stored row count + 1) and the name; its other fields
    // are not set here.
    if (row < 0) row = t.appendStoredRow({static_cast<std::int64_t>(t.storedRowCount() + 1), name});
    t.setStoredValue(row, t.fieldIndex("B"), deg2dms(B));
    t.setStoredValue(row, t.fieldIndex("L"), deg2dms(L));
    // Only points with finite B and L are counted.
    ++written;
  }
  return written;
}

}  // namespace kvt::gnss
