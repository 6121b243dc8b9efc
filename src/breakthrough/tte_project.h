// The breakthrough project file (".tte"): an XML document of its own holding every box of the
// window, the two method choices, the centre line (element and chainage-break tables) and the
// surface network it was computed from, and the inside traverse ADO_GT, so a reopened project
// shows and computes exactly what was saved, without the road or network files.
//
//   <KVT隧道贯通项目 version="1.0">
//     <文本框> one element per box, named as the box, its text as it stands </文本框>
//     <估算方法>严密|近似</估算方法>  <计算内容>0|1</计算内容>
//     <中线数据 文件="..."> ado_elm, ADO_CHNdef (dataset form) </中线数据>
//     <网形数据 文件="..."> <点 名="" x="" y=""/>..., <协方差> <行>v,v,...</行>... </协方差>
//     </网形数据> <洞内导线> ADO_GT (dataset form) </洞内导线>
//   </KVT隧道贯通项目>
//
// Also the handed-over report: the boxes and the traverse as titled tables of a document
// (.docx) or a workbook (.xlsx), written by the window and by `kvtc tunnel breakthrough
// --report` through the same function.
#pragma once

#include <string>

#include "breakthrough/tte_dm.h"
#include "office/office_sink.h"

namespace kvt {

inline constexpr const char* kTTEprojectRoot = "KVT隧道贯通项目";

struct TTTEproject {
  TTTEboxes boxes;
  bool anglesContent = false;     // "计算内容": "计算导线(左)角度、距离"
  std::string roadFile, netFile;  // the files the centre line and the network came from
};

// Writes the project (through a temporary file beside it). XmlError or StorageError naming the
// file when it cannot be written.
void saveTTEproject(const std::string& path, const TTTEproject& p, const TTTEdm& dm);
// Reads a project into `p` and `dm` (centre line, network, the four choices, the breakthrough
// point from the boxes X, Y, the traverse). False with the reason (naming the file) when it
// cannot be read whole; then neither is changed.
bool openTTEproject(const std::string& path, TTTEproject& p, TTTEdm& dm, std::string& error);

// The window's estimate on the boxes `b` as typed, command by command as the window does it,
// each figure read from the box before it as the box shows it: the breakthrough point and face
// azimuth from "X", "Y", "α"; the portal geometry (distances and azimuths to the breakthrough
// point, backsight lengths, orientation errors); "估算" by the box's method; "取" unless Mo was
// typed; Mi; "模拟导线"; "计算" (projections and distances); the inside "估算"; an empty
// "采用精度值" takes the single-traverse precision. `dm` holds the road, the network and the four
// choices. False with the reason (the window's message) when a step cannot act.
bool windowEstimate(TTTEdm& dm, TTTEboxes& b, std::string& error);

// The report as a document: "隧道贯通误差预计" and the tunnel name, then one titled table
// (项目, 数值, 单位) per part of the estimate and the inside traverse with 3 decimals (left
// angles d.mmss with 6).
office::TDocument breakthroughReportDocument(const TTTEboxes& b, const Table& ADO_GT);
// The same as a workbook: sheet "贯通误差预计" with the parts, sheet "洞内导线" with the traverse;
// numbers as numbers.
office::TWorkbook breakthroughReportWorkbook(const TTTEboxes& b, const Table& ADO_GT);
// True once an estimate stands in the boxes (the outside lateral error, or the inside angle
// accuracy): a report before that holds only the inputs.
bool hasBreakthroughEstimate(const TTTEboxes& b);
// Writes the report to `path`: a workbook when it ends ".xlsx", otherwise a document.
// OfficeError naming the file when it cannot be written.
void writeBreakthroughReport(const TTTEboxes& b, const Table& ADO_GT, const std::string& path);

}  // namespace kvt
