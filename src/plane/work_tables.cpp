#include "plane/work_tables.h"

namespace kvt {

Table makeApproxCoorTable() {
  return Table("ADO_approxiatecoor",
               {stringField("name", 40), realField("X"), realField("Y"), realField("H")});
}

Table makeDistanceTable() {
  return Table("ADO_distance", {stringField("this", 40), stringField("that", 40),
                                realField("forward"), realField("backward"), realField("forward_"),
                                realField("backward_"), realField("ds")});
}

Table makeDirectionTable() {
  return Table("ADO_L",
               {integerField("num"), stringField("stn", 40), stringField("aim", 40),
                realField("direction"), realField("vdflv"), realField("vcrt"), realField("L")});
}

Table makeDeflectionTable() {
  return Table("ADODFLV", {integerField("num"), stringField("pname", 40), realField("LongAstro"),
                           realField("latAstro"), realField("long"), realField("lat"),
                           realField("csi"), realField("yita")});
}

Table makeGnssLevelDeflectionTable() {
  return Table("FDMemTableGLflct",
               {stringField("点名", 40), realField("X"), realField("Y"), realField("正常高"),
                realField("大地高"), realField("cosi"), realField("yita")});
}

Table makeGyroTable() {
  Table t("ADO_tolodata", {stringField("pnt", 40), realField("Y"), stringField("tagt", 40),
                           realField("T"), realField("r"), realField("A")});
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
