// Digital-level records: the Trimble DiNi "M5" record and the Leica GSI record (GSI-8 and
// GSI-16) of the DNA levels, read into levelling lines and stations, and written out as
// levelling observation lines (from,to,dh,S,n) one per station or one per line or section.
//
// Readers never stop at bad input: every line they cannot read as it stands gives a message
// with its line number, and what was read before (and after, where the record allows) is kept.
#pragma once

#include <string>
#include <vector>

#include "foundations/fields.h"
#include "foundations/input_error.h"
#include "levelling/level_progress.h"

namespace kvt {

enum class TlevelingType { BF, aBF, BFFB, aBFFB };

// One instrument station, or one side sight off the line (ofBranchLine).
struct tlevelStation {
  int stnSerial = 0;
  std::string foreName;
  std::string backName;
  double readBack = 0.0;
  double readFore = 0.0;
  double readBack2 = 0.0;
  double readfore2 = 0.0;
  double distback = 0.0;
  double distfore = 0.0;
  double distBack2 = 0.0;
  double distFore2 = 0.0;
  double diffH = 0.0;        // fore point minus back point (m)
  double altitute = 0.0;     // height of the fore point (m)
  double distdiffSum = 0.0;  // accumulated back-minus-fore distance (GSI)
  double distSum = 0.0;      // accumulated sight distance (GSI)
  bool ofBranchLine = false;
  TlevelingType levelingType = TlevelingType::BF;
};

struct TlevelLine {
  std::string lineName;
  std::string svyMethod;
  std::string startName;
  std::string endName;
  std::vector<tlevelStation> stndata;
  double sumDh = 0.0;
  double sumDb = 0.0;
  double sumDf = 0.0;
  // Height before the first station (GSI: the recorded start height; DiNi: the running height
  // at the start of the line).
  double startHeight = 0.0;
};

using TlevelLineS = std::vector<TlevelLine>;

struct levelReadResult {
  TlevelLineS lines;
  // What could not be read as it stands, by line of the record (0 for the record as a whole).
  TinputErrors messages;
};

// The readers take the record's text lines as read from the file (line ends removed).
levelReadResult readDiniM5(const TStrings& record);
levelReadResult readLeicaGSI(const TStrings& record);

// The value of a GSI data word in metres: unit code at character 6 ("0" mm, "6" 0.1 mm,
// "8" 0.01 mm), signed digits from character 7. Feet (codes "1" and "7") and words that are not
// numbers are refused with the reason in `error`.
bool gsiValue(const std::string& word, double& metres, std::string& error);

// Number of records of a line that are stations of the line itself (side sights left out).
int lineStationCount(const TlevelLine& line);

// Output lines "from,to,dh,S,n" (dh in m and S in km with 5 decimals).
enum class levelOutMode { perStation, perLine };
TStrings diniOutput(const TlevelLineS& lines, levelOutMode mode);
TStrings gsiOutput(const TlevelLineS& lines, levelOutMode mode);

// The record files of a list (one name a line; names of no existing file are passed over) read
// with the DiNi or the GSI reader and written out. Messages name the file and the line.
enum class levelRecordKind { dini, gsi };
// `progress` is told before each file (fraction of the list done, the file's name); a stop
// gives an empty run with `stopped` set, so that nothing of a stopped import is used.
struct levelImportRun {
  TStrings lines;
  TStrings messages;
  bool stopped = false;
};
levelImportRun importLevelFiles(const TStrings& files, levelRecordKind kind, levelOutMode mode,
                                const TlevelProgress& progress = {});

}  // namespace kvt
