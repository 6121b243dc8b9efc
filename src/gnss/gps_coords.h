// The coordinate pages' commands on a GNSS project (`TGPSDM`): geocentric -> geodetic on the
// project ellipsoid and on WGS84 ("→"), geodetic -> geocentric ("←"), geodetic <-> Gauss grid
// ("┗>", "<┛"), the zone change on the same ellipsoid ("换带"), the angle unit of the geodetic
// table's B and L (d.mmss, degrees, radians) and the grid pages' point tools (query, copy).
//
// Every conversion matches its target rows by point name (trimmed, letter case ignored), sets
// the converted columns and appends a row when the point is missing; the other columns of a
// matched row stay as they were. The project ellipsoid, central meridian and Y constant are
// those of the parameter records, read afresh by each command (a central meridian left empty
// is the mean longitude of the geocentric table's points).
//
// The geodetic table's B and L are held in one unit at a time (`TblhUnit`); every command that
// reads or writes them goes through that unit, so a table shown in degrees or radians converts
// exactly as one shown in d.mmss.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "gnss/gps_dm.h"
#include "table/table.h"

namespace kvt {

// Report texts of "换带".
inline constexpr const char* kZoneDoneOld = "投影换带完成，原中央子午线经度(dms):";
inline constexpr const char* kZoneHeight = ",  投影面大地高(m):";
inline constexpr const char* kZoneNewHead = "转换后大地坐标表、高斯坐标表中的坐标属于以下坐标系：";
inline constexpr const char* kZoneNewMeridian = "中央子午线经度(dms):";

// The unit of B and L in the geodetic table ADO_BLH.
enum class TblhUnit { dms = 0, deg = 1, rad = 2 };

// What a conversion did: rows written (matched or appended) and the report lines (rows left
// out with the reason, failures).
struct TcoordResult {
  bool ok = false;  // false: nothing was changed
  int rows = 0;
  std::vector<std::string> report;
};

class TGPScoords {
 public:
  explicit TGPScoords(TGPSDM& dm) : dm_(&dm) {}

  // ---- the angle unit of the geodetic table ----
  TblhUnit blhUnit() const { return unit_; }
  // Sets the unit the table's values are in without converting them (a table loaded from a
  // project is in d.mmss).
  void resetBlhUnit(TblhUnit u = TblhUnit::dms) { unit_ = u; }
  // The first button (between "dd.mmss(度.分秒)" and "deg(度)"): d.mmss -> degrees while it
  // reads "→", degrees -> d.mmss while it reads "←". It can act only while the table is in one
  // of these two units. The second button likewise between degrees and radians.
  bool dmsDegEnabled() const { return unit_ != TblhUnit::rad; }
  bool degRadEnabled() const { return unit_ != TblhUnit::dms; }
  std::string dmsDegCaption() const { return unit_ == TblhUnit::dms ? "→" : "←"; }
  std::string degRadCaption() const { return unit_ == TblhUnit::rad ? "←" : "→"; }
  // Runs the button: rewrites B and L of every row in place. False (nothing changed) when the
  // button cannot act in the current unit.
  bool toggleDmsDeg();
  bool toggleDegRad();

  // ---- conversions ----
  // "→": every row of ADO_XYZ with X, Y, Z into ADO_BLH on the project ellipsoid (semi-major
  // axis raised for the projection) and into mt_wgs84BLH on WGS84 (d.mmss).
  TcoordResult xyzToBlh();
  // "←": every row of ADO_BLH with B, L, H into ADO_XYZ on the project ellipsoid.
  TcoordResult blhToXyz();
  // "┗>": every row of ADO_BLH with B, L into ado_gxy (central meridian and Y constant of the
  // project; no error propagation). H is not needed.
  TcoordResult blhToGauss();
  // "<┛": every row of ado_gxy with x, y into ADO_BLH (B, L; H of a matched row stays).
  TcoordResult gaussToBlh();

  // "换带" to the central meridian `newMeridianDms` (d.mmss) and the projection height
  // `newHeight` (m) typed beside the button: the geodetic table from the grid, the
  // geocentric table from the geodetic one (old zone and ellipsoid), the record
  // "3平面坐标系参数" receives the new values, then the geodetic and grid tables are rebuilt
  // in the new zone. Refused (ok false, nothing changed, the reason reported) when a value is
  // not a finite number, the meridian lies outside -180..360 or a grid point has no ellipsoidal
  // height to carry. On success the report lines are those of the zone change.
  TcoordResult changeZone(double newMeridianDms, double newHeight);
  // The same with the texts of the two boxes ("中央经线(dms)", "投影大地高(m)"); an empty or
  // unreadable box refuses with a message naming the box.
  TcoordResult changeZone(std::string_view meridianText, std::string_view heightText);

 private:
  double blhToRad(double v) const;  // a B or L of the table in its unit -> radians
  double radToBlh(double v) const;
  bool convertBlh(TblhUnit to);

  TGPSDM* dm_;
  TblhUnit unit_ = TblhUnit::dms;
};

// ---- the grid pages ("&G高斯坐标" on ado_gxy, "&A独立坐标" on ADO_cxy) ----

// "查询点": the first view row whose pntname contains `text` (trimmed, letter case ignored);
// -1 when none or the text is empty.
int queryPoint(const Table& grid, std::string_view text);
// "拷贝坐标": "name,x,y" of each named point (see kvt::copyNamedRows).
std::string copyGridPoints(const Table& grid, const std::vector<std::string>& nameLines);
// "复制坐标": every view row as "pntname,x,y".
std::string copyGridTable(const Table& grid);

// ---- the re-survey page (ADO_compare) ----

// "&Y拷贝坐标": for every row of the adjusted grid (ado_gxy after a three-dimensional run,
// ADO_cxy after a two-dimensional one) with x and y, the compare row of the same name (letter
// case ignored), appended when missing, receives name, XF := x and YF := y. Returns the rows.
int copyToCompare(Table& compare, const Table& grid);
// "清理点": deletes every row whose XD and YD are both empty and every row whose XF and YF are
// both empty. Returns the rows deleted.
int cleanCompare(Table& compare);
// "全选": pf := on for every row with an XD. Returns the rows set.
int markStable(Table& compare, bool on);

}  // namespace kvt
