// Total-station records of other systems turned into the plane network text (station blocks of
// direction "T,L,d.mmss", distance "T,S,m" and height "T,H,dh[,km]" lines, optionally a
// precision line and known points) or into levelling lines (from,to,dh,km), and the small text
// tools that work on converted text.
//
// Every converter reads the whole record before it returns; a record it cannot read as it
// stands (a missing line or field, a malformed number or count, fewer lines than announced)
// throws TrecordError with the 1-based number of the offending line, so a caller keeps what
// earlier records gave and names the file and line of the failing one.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "foundations/fields.h"
#include "foundations/input_error.h"

namespace kvt {

class TrecordError : public std::runtime_error {
 public:
  TrecordError(int line, const std::string& text);
  int line() const { return error_.line; }  // 1-based; 0 for the record as a whole
  const std::string& text() const { return error_.text; }
  // The error as an input record (no file name: the caller knows it).
  const TinputError& error() const { return error_; }

 private:
  TinputError error_;
};

// Degrees as packed d.mmss text with `decimals` decimals (4 or more): the seconds are rounded
// first and carried into minutes and degrees, so 59.9999" never shows as 60"; a value that
// rounds to a whole turn (360°) is written as 0.
std::string dmsText(double degrees, int decimals);

// FSDI field record, plain or encoded ("FSDI" as the first header field, in any letter case).
// With heights every target also gets "T,H,dh,km".
TStrings convertFSDI(const TStrings& record, bool withHeights);
// One encoded FSDI field: two-digit codes, 29 and more give the digits (code − 29), 27 gives
// "." and any other code "**". A field of odd length throws std::invalid_argument.
std::string decodeFSDIField(std::string_view field);

// TCAS PG0 record. The fixed (mm) and proportional (ppm) distance errors of the precision line
// are held in one byte each: values outside 0..255 are refused (std::invalid_argument).
struct tcasOptions {
  bool heights = false;  // levelling lines instead of plane network text
  int fixedError = 2;
  int ppmError = 2;
};
TStrings convertTCAS(const TStrings& record, const tcasOptions& options);
// A typed TCAS error as one byte: false for anything but an integer 0..255.
bool readTcasError(std::string_view text, int& value);

// South adjustment program's control-network file. The directions of a station are reduced to
// its first direction (written as 0; the others less the first, in [0, 360 degrees)).
struct southOptions {
  bool heights = false;       // levelling text instead of plane network text
  bool stationCount = false;  // heights: the fourth column is a number of set-ups, not metres
};
TStrings convertSouth(const TStrings& record, const southOptions& options);

// SUC multi-set field book. dropHeights removes the "T,H,…" lines.
TStrings convertSUC(const TStrings& record, bool dropHeights);

// Levelling lines between consecutive targets of each station from its H lines.
TStrings splitStationHeights(const TStrings& text);
// Levelling lines from the H lines of each station group (every line ends with ","):
// station to each target, or with betweenTargets from the first target with a height to
// each later one.
TStrings extractTrigHeights(const TStrings& text, bool betweenTargets);
// The text without its H lines (the first line always stays).
TStrings removeHLines(const TStrings& text);

// Traverse legs "name,distance,angle[,distance error mm[,angle error "]]" (";" also separates)
// as station blocks: n legs give n − 2 stations. `info` receives the report lines.
TStrings convertSingleTraverse(const TStrings& legs, TStrings* info = nullptr);

// The converters' source list: with `direct` the lines are the record itself; otherwise every
// line names a file, and each existing file is read (UTF-8, else GBK) and converted in turn.
// Lines that name no existing file are passed over. A source that cannot be converted gives
// the message "无法提取：" with its name and the line and reason, and the next source is taken,
// so every source that converts is in the result.
struct recordRun {
  TStrings lines;
  TStrings messages;
};
recordRun convertSources(const TStrings& sources, bool direct,
                         const std::function<TStrings(const TStrings&)>& convert);

}  // namespace kvt
