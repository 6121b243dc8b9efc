/*
 * Builds the empty tables the plane window works with. Each table has the name the project files
 * store and its fields: string fields of a given width, real fields and integer fields, most with
 * a display caption. Every function returns a new table, so callers do not share rows.
 */
#include "plane/work_tables.h"

namespace kvt {

Table makeApproxCoorTable() {
  // completeFromApproxTable finds rows here by the name field and reads X and Y. A row with either
  // cell empty is skipped, which is why fillApproxTable leaves empty cells, not 0, for unplaced
  // points.
  return Table("ADO_approxiatecoor", {stringField("name", 40, "点名"), realField("X", "X(m)"),
                                      realField("Y", "Y(m)"), realField("H", "高程(m)")});
}

Table makeDistanceTable() {
  // The table holds raw and reduced distances in both directions, plus their difference ds in
  // millimetres.
  return Table("ADO_distance",
               {stringField("this", 40, "测站"), stringField("that", 40, "照准点"),
                realField("forward", "往测距离(m)"), realField("backward", "返测距离(m)"),
                realField("forward_", "往测改化距离(m)"), realField("backward_", "返测改化距离(m)"),
                realField("ds", "往返较差(mm)")});
}

Table makeDirectionTable() {
  return Table(
      "ADO_L",
      {integerField("num", "序"), stringField("stn", 40, "测站"), stringField("aim", 40, "照准点"),
       realField("direction", "方向值(d.ms)"), realField("vdflv", "垂线偏差改正(\")"),
       realField("vcrt", "曲改直改正(\")"), realField("L", "改化后方向值(d.ms)")});
}

Table makeDeflectionTable() {
  return Table("ADODFLV",
               {integerField("num", "序"), stringField("pname", 40, "点名"),
                realField("LongAstro", "天文经度(d.ms)"), realField("latAstro", "天文纬度(d.ms)"),
                realField("long", "大地经度(d.ms)"), realField("lat", "大地纬度(d.ms)"),
                realField("csi", "子午分量ξ(\")"), realField("yita", "卯酉分量η(\")")});
}

Table makeGnssLevelDeflectionTable() {
  // Several fields here have no separate caption argument, unlike the other tables.
  return Table("FDMemTableGLflct",
               {stringField("点名", 40), realField("X", "X(m)"), realField("Y", "Y(m)"),
                realField("正常高"), realField("大地高"), realField("cosi", "子午分量ξ(\")"),
                realField("yita", "卯酉分量η(\")")});
}

Table makeGyroTable() {
  Table t("ADO_tolodata", {stringField("pnt", 40, "测站"), realField("Y", "测站Y(m)"),
                           stringField("tagt", 40, "目标点"), realField("T", "陀螺方位(d.ms)"),
                           realField("r", "纬度/改正(\")"), realField("A", "坐标方位角(d.ms)")});
  return t;
}

Table makePlaneClosureTable() {
  return Table(
      "ADOClosure",
      {integerField("num", "序号"), stringField("looptype", 40, "类型(边角数)"),
       realField("fx", "fx(m)"), stringField("torx", 4, "X合限"), realField("tx", "fx限差"),
       realField("fy", "fy(m)"), stringField("tory", 4, "Y合限"), realField("ty", "fy限差"),
       realField("fa", "fa(\")"), stringField("tora", 4, "方位合限"), realField("ta", "方位限差"),
       realField("s", "长度(m)"), realField("ppmk", "相对精度(1/K)"),
       stringField("tork", 4, "相对合限"), realField("tk", "相对限差(1/K)"),
       stringField("route", 0, "路线")});
}

}  // namespace kvt
