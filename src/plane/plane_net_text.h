// The plane network text (".IN2"/".XY"): a precision line, known points and station blocks of
// direction, distance and azimuth lines.
//
//   1.8,5,5                 direction error ("), fixed (mm) and proportional (mm/km) distance error
//   A,32280.014,21141.726   known points: name,x,y[,height] (m), until the first line with a
//                           single field
//   A                       a station block: the station's name on its own line,
//   B,L,0                   then target,code,value[,error]:  L direction (d.mmss, error in ")
//   B,S,1779.105                                              S distance (m, error in mm; 0 fixed)
//   B,A,12.3456                                               A azimuth (d.mmss, error in "; none
//                                                               or 0: fixed)
//                                                              B third point (name); H height
//                                                              difference, checked as a line
//                                                              and left out of the network
//
// One reading serves the check and the adjustment: every line is trimmed, taken in upper case
// and cut with the automatic separator (the first of tab, ",", ";" and space found in the line);
// fields are trimmed and trailing empty fields dropped. Blank lines and lines beginning with "//"
// are skipped. Whatever the adjustment could not read is reported with its line number, so a
// text that passes the check is read exactly as checked. This is the one reading of the text:
// the network adjustment, the plane window's working network (work_net.h) and the check all
// take it, so a text is refused by all of them or by none, with the same words.
#pragma once

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "foundations/input_error.h"

namespace kvt {

struct planeTextKnown {
  int line = 0;  // 1-based line number
  std::string name;
  double x = 0.0;
  double y = 0.0;
  double height = std::numeric_limits<double>::quiet_NaN();  // the fourth field, when given
};

struct planeTextObs {
  int line = 0;
  std::string target;
  char code = 0;          // 'L', 'S', 'A', 'B' or 'H'
  std::string valueText;  // the third field as written (a point name for B)
  double value = 0.0;     // L and A in d.mmss, S in m; 0 for B and H
  bool hasError = false;  // a fourth field was given
  double error = 0.0;     // " for L and A, mm for S
};

struct planeTextBlock {
  int line = 0;
  std::string station;
  std::vector<planeTextObs> obs;
};

struct planeNetText {
  bool hasPrecision = false;
  double ma = 0.0, msa = 0.0, msb = 0.0;
  std::vector<planeTextKnown> known;
  std::vector<planeTextBlock> blocks;
  // The faulty lines in line order ("message:TEXT", the line as read in upper case); a text
  // without any line is "没有观测数据" (line 0). Empty when the text can be adjusted as read.
  TinputErrors errors;
  // Information, not errors: the stations that open more than one block (no line;
  // "name:5行 17行 "), in order of their first block. A station may be occupied again or its
  // records come from two files: each of its blocks with directions is a direction set of its
  // own, with its own orientation unknown.
  TinputErrors notes;
};

// An error as a line of the network check's report: "N行,message:TEXT", or the text alone when
// it names no line.
std::string planeNetErrorLine(const TinputError& e);

// The fields of one network line under the rule above (empty for a blank or comment line).
std::vector<std::string> splitPlaneNetLine(const std::string& line);

// The stations that open more than one block, as the notes above, from the station and line
// of every block line in text order.
TinputErrors repeatedStationNotes(const std::vector<std::pair<std::string, int>>& blockLines);

// Reads and checks the whole text.
planeNetText readPlaneNetText(const std::vector<std::string>& lines);

}  // namespace kvt
