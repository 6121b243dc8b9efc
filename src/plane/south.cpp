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

}  // namespace

TStrings convertSouth(const TStrings& record, const southOptions& options) {
  TStrings out;
  const std::size_t station = findLine(record, 0, "[STATION]");
  const std::size_t obser = findLine(record, 0, "[OBSER]");

  if (options.heights) {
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
  out.push_back(afterColon(record[mo]) + "," + afterColon(record[ms]) + "," +
                afterColon(record[mr]));
  if (station == npos || obser == npos) return out;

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

  std::vector<std::string> stations;
  std::vector<keyedTexts> dirs, dists;
  for (std::size_t i = obser + 1; i < record.size(); ++i) {
    if (upper(record[i]).find("[OBSER]") != std::string::npos) continue;
    if (trim(record[i]).empty()) continue;
    const TStrings f = splitStr(record[i], ",");
    if (f.size() <= 2) continue;
    const int no = static_cast<int>(i) + 1;
    const std::string st = trim(f[0]), target = trim(f[1]);
    if (st.empty() || target.empty()) throw TrecordError(no, "测站名或照准点名为空");
    std::size_t k = 0;
    while (k < stations.size() && stations[k] != st) ++k;
    if (k == stations.size()) {
      stations.push_back(st);
      dirs.emplace_back();
      dists.emplace_back();
    }
    const std::string dir = trim(f[2]);
    if (!dir.empty()) {
      number(dir, no, "方向值");  // checked here, with its line
      dirs[k].set(target, dir);
    }
    if (f.size() > 3 && !trim(f[3]).empty()) {
      number(f[3], no, "距离");
      dists[k].set(target, trim(f[3]));
    }
  }
  for (std::size_t k = 0; k < stations.size(); ++k) {
    if (dirs[k].keys.empty() && dists[k].keys.empty()) continue;
    out.push_back(stations[k]);
    if (dirs[k].keys.size() > 1) {
      // The set is reduced to its first direction: every reading less the first, in
      // [0°, 360°). Readings of a set that starts at 0 are already reduced and keep their text.
      const double first = dms2deg(number(dirs[k].texts[0], 0, "方向值"));
      for (std::size_t t = 0; t < dirs[k].keys.size(); ++t) {
        std::string value = "0";
        if (t > 0)
          value = first == 0.0
                      ? dirs[k].texts[t]
                      : dmsText(norm360(dms2deg(number(dirs[k].texts[t], 0, "方向值")) - first), 6);
        out.push_back(dirs[k].keys[t] + ",L," + value);
      }
    }
    for (std::size_t t = 0; t < dists[k].keys.size(); ++t)
      out.push_back(dists[k].keys[t] + ",S," + dists[k].texts[t]);
  }
  return out;
}

}  // namespace kvt
