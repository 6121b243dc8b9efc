// The network text read station by station, as the station tree and the route extraction of
// the closure page show it, with the header block of the module's own network files.
//
// Every line is cut at "//" and trimmed; empty lines are dropped. The precision comes from the
// first line when it holds a comma, tab or blank (direction error ", fixed distance error mm,
// proportional error ppm; else 1.27", 1 mm, 1 ppm). Known points follow up to the first line with
// a single field; from there a single field starts a station and any other line is, in upper
// case, target,type,value[,error[,flag]]. L and A are in d.mmss, S in m, H a height difference
// in m. A blank error takes the default (the direction error for L and A, the distance error
// for S, 0 for H); an observation whose flag is not 0 is left out. A second line of one type for
// the same station and target replaces the first.
//
// A text whose first field is "KVT tranet data" starts with five header lines; its values are
// tagged anywhere in the text: the byte 0x1C followed by eleven bytes 0x1C or 0x1D (the tag
// number in binary, 0x1C = 0, most significant first), the value running to the next 0x01.
// Tag 7 holds the precision (three fields), tag 8 the distance formula flag (non-zero: the
// linear sum A + B·S).
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

namespace kvt {

struct netParameters {
  std::string netName = "导线网1";
  std::string coordSystem = "独立坐标系";
  std::string ellipsoid = "CGCS2000";
  std::string grade = "三等";
  double gradeSeconds = 1.8;
  std::string levelNet = "高程网1";
  std::string heightSystem = "1985国家高程系";
  double ma = 1.27, msa = 1.0, msb = 1.0;
  int formula = 0;                  // 0: √(A² + (B·S)²), otherwise A + B·S
  std::map<int, std::string> tags;  // every tag's value as read
};

struct stationObservation {
  std::string target;
  char type = 'L';     // 'L', 'S', 'H' or 'A'
  double value = 0.0;  // d.mmss for L and A, m for S and H
  double error = 0.0;  // " for L and A, mm for S and H
};

struct stationEntry {
  std::string name;
  std::vector<stationObservation> obs;
};

struct stationNet {
  netParameters params;
  std::vector<std::string> knownLines;
  std::vector<stationEntry> stations;              // in order of their first line
  std::vector<std::array<std::string, 3>> beside;  // B lines: station, target, third field
};

// The tags of a text (number -> value).
std::map<int, std::string> readHeaderTags(const std::string& text);

stationNet readStationNet(const std::vector<std::string>& lines);

// "提取网形": "提取指定路线测站观测数据：" and the blocks of the named stations in that order,
// each target's L, S, H and A lines without errors. A block with exactly one direction line
// loses it; with `singleTraverse` every block but the first and the last keeps only its lines to
// the previous and the next named station. Names that are no station are passed over.
std::vector<std::string> extractRoute(const stationNet& net, const std::vector<std::string>& names,
                                      bool singleTraverse);

}  // namespace kvt
