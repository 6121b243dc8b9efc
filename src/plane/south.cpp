// The South adjustment program's control-network file: [PARA], [STATION] and [OBSER] sections.
#include <vector>

#include "plane/record_util.h"

namespace kvt {

using namespace rec;

namespace {

constexpr std::size_t npos = static_cast<std::size_t>(-1);

std::size_t findLine(const TStrings& lines, std::size_t from, std::string_view what) {
  const std::string w = upper(what);
  for (std::size_t i = from; i < lines.size(); ++i)
    if (upper(lines[i]).find(w) != std::string::npos) return i;
  return npos;
}

std::string afterColon(const std::string& line) {
  const std::size_t c = line.find(':');
  return trim(c == std::string::npos ? std::string() : line.substr(c + 1));
}

struct keyedTexts {
  std::vector<std::string> keys, texts;
  void set(const std::string& k, const std::string& t) {
    for (std::size_t i = 0; i < keys.size(); ++i)
      if (keys[i] == k) {
        texts[i] = t;
        return;
      }
    keys.push_back(k);
    texts.push_back(t);
  }
};

// The levelling text of the record: benchmarks (codes 01, 11) from [STATION], then the height
// differences of [OBSER] with their distance in km or their station count.
TStrings southHeights(const TStrings& record, std::size_t station, std::size_t obser,
                      const southOptions& options) {
  TStrings out;
  if (station == npos || obser == npos) return out;
  for (std::size_t i = station + 1; i < obser; ++i) {
    const TStrings f = splitStr(record[i], ",");
    if (f.size() < 5) continue;
    const std::string code = trim(f[1]);
    if (code != "01" && code != "11") continue;
    // The height is passed on as written, once it reads as a finite number.
    if (!trim(f[4]).empty()) number(f[4], static_cast<int>(i) + 1, "高程");
    out.push_back(trim(f[0]) + "," + trim(f[4]));
  }
  for (std::size_t i = obser + 1; i < record.size(); ++i) {
    const TStrings f = splitStr(record[i], ",");
    if (f.size() < 5 || trim(f[4]).empty()) continue;
    const int no = static_cast<int>(i) + 1;
    number(f[4], no, "高差");
    const std::string head = trim(f[0]) + "," + trim(f[1]) + "," + trim(f[4]) + ",";
    if (options.stationCount)
      out.push_back(head + "," + lineText(integer(f[3], no, "测站数")));
    else
      out.push_back(head + fmtNum(24, 3, number(f[3], no, "距离") / 1000.0));
  }
  return out;
}

// The precision line "MO,MS,MR" of the [PARA] section.
std::string southPrecision(const TStrings& record) {
  const std::size_t para = findLine(record, 0, "[PARA]");
  if (para == npos) throw TrecordError(0, "没有[PARA]段");
  const std::size_t mo = findLine(record, para, "MO:");
  if (mo == npos) throw TrecordError(0, "[PARA]段中没有MO:行");
  const std::size_t ms = findLine(record, mo, "MS:");
  if (ms == npos) throw TrecordError(0, "[PARA]段中没有MS:行");
  const std::size_t mr = findLine(record, ms, "MR:");
  if (mr == npos) throw TrecordError(0, "[PARA]段中没有MR:行");
  number(afterColon(record[mo]), static_cast<int>(mo) + 1, "MO");
  number(afterColon(record[ms]), static_cast<int>(ms) + 1, "MS");
  number(afterColon(record[mr]), static_cast<int>(mr) + 1, "MR");
  return afterColon(record[mo]) + "," + afterColon(record[ms]) + "," + afterColon(record[mr]);
}

// The known points (codes 10, 11) of [STATION] as "name,x,y".
void southKnownPoints(const TStrings& record, std::size_t station, std::size_t obser,
                      TStrings& out) {
  for (std::size_t i = station + 1; i < obser; ++i) {
    const TStrings f = splitStr(record[i], ",");
    if (trim(record[i]).empty() || f.size() < 3) continue;
    if (f[1] == "10" || f[1] == "11") {
      const int no = static_cast<int>(i) + 1;
      const std::string x = trim(field(f, 2, no, "x坐标")), y = trim(field(f, 3, no, "y坐标"));
      number(x, no, "x坐标");
      number(y, no, "y坐标");
      out.push_back(trim(f[0]) + "," + x + "," + y);
    }
  }
}

// The observations of [OBSER] by station, in the order the stations first come: per target the
// last direction and the last distance given.
struct TsouthStations {
  std::vector<std::string> stations;
  std::vector<keyedTexts> dirs, dists;
};

TsouthStations southStations(const TStrings& record, std::size_t obser) {
  TsouthStations o;
  for (std::size_t i = obser + 1; i < record.size(); ++i) {
    if (upper(record[i]).find("[OBSER]") != std::string::npos) continue;
    if (trim(record[i]).empty()) continue;
    const TStrings f = splitStr(record[i], ",");
    if (f.size() <= 2) continue;
    const int no = static_cast<int>(i) + 1;
    const std::string st = trim(f[0]), target = trim(f[1]);
    if (st.empty() || target.empty()) throw TrecordError(no, "测站名或照准点名为空");
    std::size_t k = 0;
    while (k < o.stations.size() && o.stations[k] != st) ++k;
    if (k == o.stations.size()) {
      o.stations.push_back(st);
      o.dirs.emplace_back();
      o.dists.emplace_back();
    }
    const std::string dir = trim(f[2]);
    if (!dir.empty()) {
      number(dir, no, "方向值");  // checked here, with its line
      o.dirs[k].set(target, dir);
    }
    if (f.size() > 3 && !trim(f[3]).empty()) {
      number(f[3], no, "距离");
      o.dists[k].set(target, trim(f[3]));
    }
  }
  return o;
}

// The station blocks: the station's name, its reduced directions "target,L,value" and its
// distances "target,S,value".
void southStationLines(const TsouthStations& o, TStrings& out) {
  for (std::size_t k = 0; k < o.stations.size(); ++k) {
    const keyedTexts &dirs = o.dirs[k], &dists = o.dists[k];
    if (dirs.keys.empty() && dists.keys.empty()) continue;
    out.push_back(o.stations[k]);
    if (dirs.keys.size() > 1) {
      // The set is reduced to its first direction: every reading less the first, in
      // [0°, 360°). Readings of a set that starts at 0 are already reduced and keep their text.
      const double first = dms2deg(number(dirs.texts[0], 0, "方向值"));
      for (std::size_t t = 0; t < dirs.keys.size(); ++t) {
        std::string value = "0";
        if (t > 0)
          value = first == 0.0
                      ? dirs.texts[t]
                      : dmsText(norm360(dms2deg(number(dirs.texts[t], 0, "方向值")) - first), 6);
        out.push_back(dirs.keys[t] + ",L," + value);
      }
    }
    for (std::size_t t = 0; t < dists.keys.size(); ++t)
      out.push_back(dists.keys[t] + ",S," + dists.texts[t]);
  }
}

}  // namespace

TStrings convertSouth(const TStrings& record, const southOptions& options) {
  const std::size_t station = findLine(record, 0, "[STATION]");
  const std::size_t obser = findLine(record, 0, "[OBSER]");
  if (options.heights) return southHeights(record, station, obser, options);
  TStrings out{southPrecision(record)};
  if (station == npos || obser == npos) return out;
  southKnownPoints(record, station, obser, out);
  southStationLines(southStations(record, obser), out);
  return out;
}

}  // namespace kvt
