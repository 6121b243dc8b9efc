/*
 * Reads the module's station-by-station network text into a stationNet and extracts named routes
 * from it. readStationNet cuts `//` comments and drops blank lines, but keeps every raw line in
 * one joined text for readHeaderTags. readNetParameters then takes the parameter lines, the
 * known-point lines are collected, and each later line goes to readStationLine for the current
 * station. Parameters are read before any observation because a blank error takes its default from
 * them. extractRoute works only on the finished stationNet, matching names with samePointName and
 * following the order of the names given.
 */
#include "plane/station_text.h"

#include <cmath>

#include "adjust/point_names.h"
#include "foundations/fields.h"
#include "foundations/geometry.h"
#include "foundations/numtext.h"
#include "foundations/utf8.h"

namespace kvt {

namespace {

// Empty fields at the end are dropped after trimming, so "A, , " counts as a single field and
// starts a station, while an empty field in the middle keeps its place.
std::vector<std::string> fieldsOf(const std::string& line) {
  std::vector<std::string> f = splitAuto(line);
  for (auto& s : f) s = trim(s);
  while (!f.empty() && f.back().empty()) f.pop_back();
  return f;
}

// A non-finite result is rejected just like unreadable text; `out` is left untouched on failure,
// so callers keep their defaults.
bool number(const std::string& text, double& out) {
  double v = 0.0;
  if (!tryTxtToFloat(text, v) || !std::isfinite(v)) return false;
  out = v;
  return true;
}

// The key must open the line and be followed by the line's end or by a comma, tab or semicolon, so
// "KVT tranet data2" is not a header.
bool isHeaderLine(const std::string& line) {
  const std::string key = "KVT tranet data";
  if (line.rfind(key, 0) != 0) return false;
  return line.size() == key.size() || line[key.size()] == ',' || line[key.size()] == '\t' ||
         line[key.size()] == ';';
}

}  // namespace

std::map<int, std::string> readHeaderTags(const std::string& text) {
  std::map<int, std::string> tags;
  std::size_t i = 0;
  while (i < text.size()) {
    // A tag needs twelve bytes from i. The 0x1C that opens it counts as a leading zero bit, and
    // the eleven bytes after it must each be 0x1C or 0x1D.
    if (text[i] != '\x1c' || i + 12 > text.size()) {
      ++i;
      continue;
    }
    int number = 0;
    bool isTag = true;
    for (std::size_t k = 0; k < 12 && isTag; ++k) {
      const char c = text[i + k];
      if (c != '\x1c' && c != '\x1d') isTag = false;
      // Bits are added most significant first. Nine 0x1C, then one 0x1D, then two 0x1C give
      // 000000000100 = 4, the tag read as the net name.
      number = number * 2 + (c == '\x1d' ? 1 : 0);
    }
    // A run broken by any other byte is not a tag, and the scan resumes one byte later.
    if (!isTag) {
      ++i;
      continue;
    }
    const std::size_t start = i + 12;
    std::size_t end = text.find('\x01', start);
    if (end == std::string::npos) end = text.size();
    // A later tag with the same number overwrites the earlier value. A value with no closing 0x01
    // runs to the end of the text.
    tags[number] = text.substr(start, end - start);
    // The scan resumes at the 0x01 itself, which is not 0x1C and so is stepped over.
    i = end;
  }
  return tags;
}

namespace {

// The precision "ma,msa,msb" from the fields when all three read.
void readPrecision(const std::vector<std::string>& f, netParameters& p) {
  double a = 0, b = 0, c = 0;
  if (f.size() >= 3 && number(f[0], a) && number(f[1], b) && number(f[2], c)) {
    p.ma = a;
    p.msa = b;
    p.msb = c;
  }
}

// The parameters of the text: from the tags of a header (its five lines) or from a first line
// with separators (one line). Returns the number of lines they take.
std::size_t readNetParameters(const std::vector<std::string>& lines, const std::string& whole,
                              netParameters& p) {
  if (lines.empty()) return 0;
  if (!isHeaderLine(lines[0])) {
    // Without a header, the first line is always consumed, even when it holds no separator and so
    // sets nothing.
    if (lines[0].find_first_of(",\t ") != std::string::npos) readPrecision(fieldsOf(lines[0]), p);
    return 1;
  }
  // The whole text is searched for tags, not only the five header lines.
  p.tags = readHeaderTags(whole);
  if (p.tags.count(4)) p.netName = trim(p.tags[4]);
  if (p.tags.count(6)) {
    const std::vector<std::string> g = fieldsOf(p.tags[6]);
    if (!g.empty()) p.grade = g[0];
    if (g.size() > 1) number(g[1], p.gradeSeconds);
  }
  if (p.tags.count(7)) readPrecision(fieldsOf(p.tags[7]), p);
  if (p.tags.count(8)) p.formula = txtToInt(p.tags[8]);
  // Five lines are skipped whatever the tags held.
  return 5;
}

// An observation line "target,type,value[,error[,flag]]" of the station: an L, S, H or A
// observation (a blank error from the parameters), the later one of a type and target counting;
// a B line as a beside point. Lines that do not read, or flagged, are left out.
void readStationLine(std::vector<std::string> f, const netParameters& p, stationEntry& current,
                     stationNet& net) {
  if (f.size() < 3 || f[1].empty()) return;
  // Fields after the flag are ignored.
  if (f.size() > 5) f.resize(5);
  const char type = f[1][0];
  if (type == 'B') {
    // B lines are kept with their third field as text, with no number check.
    net.beside.push_back({current.name, f[0], f[2]});
    return;
  }
  if (type != 'L' && type != 'S' && type != 'H' && type != 'A') return;
  stationObservation o;
  o.target = f[0];
  o.type = type;
  if (!number(f[2], o.value)) return;
  const bool blankError = f.size() < 4 || f[3].empty();
  if (!blankError && !number(f[3], o.error)) return;
  if (f.size() >= 5 && !f[4].empty() && txtToInt(f[4]) != 0) return;  // flagged: left out
  if (blankError) {
    if (type == 'L' || type == 'A')
      o.error = p.ma;
    else if (type == 'S')
      o.error = distPrecision(p.formula != 0, p.msa, p.msb, o.value);
    else
      o.error = 0.0;
  }
  // Every earlier observation of the same type and target is overwritten in place, so the
  // replacement keeps the position of the first line.
  bool replaced = false;
  for (auto& e : current.obs)
    if (e.type == type && samePointName(e.target, o.target)) {
      e = o;
      replaced = true;
    }
  if (!replaced) current.obs.push_back(o);
}

}  // namespace

stationNet readStationNet(const std::vector<std::string>& rawLines) {
  stationNet net;
  std::vector<std::string> lines;
  std::string whole;
  for (const auto& raw : rawLines) {
    whole += raw;
    whole += '\n';
    std::string l = raw;
    const std::size_t c = l.find("//");
    if (c != std::string::npos) l.erase(c);
    l = trim(l);
    if (!l.empty()) lines.push_back(l);
  }
  std::size_t at = readNetParameters(lines, whole, net.params);
  // Known-point lines are kept raw, up to the first line with exactly one field. That line is a
  // station, so every line read below already has a current station.
  for (; at < lines.size() && fieldsOf(lines[at]).size() != 1; ++at)
    net.knownLines.push_back(lines[at]);

  stationEntry* current = nullptr;
  for (; at < lines.size(); ++at) {
    // Fields come from the upper-cased line, so station and target names are stored in upper case.
    std::vector<std::string> f = fieldsOf(upperAscii(lines[at]));
    if (f.size() == 1) {
      current = nullptr;
      for (auto& s : net.stations)
        if (samePointName(s.name, f[0])) current = &s;
      if (!current) {
        net.stations.push_back({f[0], {}});
        current = &net.stations.back();
      }
      continue;
    }
    if (current) readStationLine(std::move(f), net.params, *current, net);
  }
  return net;
}

std::vector<std::string> extractRoute(const stationNet& net, const std::vector<std::string>& names,
                                      bool singleTraverse) {
  std::vector<std::string> out{"提取指定路线测站观测数据："};
  const int n = static_cast<int>(names.size());
  for (int i = 0; i < n; ++i) {
    const stationEntry* st = nullptr;
    // When several stations match a name, the last one is used.
    for (const auto& s : net.stations)
      if (samePointName(s.name, trim(names[i]))) st = &s;
    // A name that matches no station is skipped.
    if (!st) continue;
    std::vector<stationObservation> obs;
    for (const auto& o : st->obs) {
      // The first and last named stations keep all their observations, as does every station when
      // singleTraverse is off.
      if (singleTraverse && i > 0 && i < n - 1 && !samePointName(o.target, trim(names[i - 1])) &&
          !samePointName(o.target, trim(names[i + 1])))
        continue;
      obs.push_back(o);
    }
    int directions = 0;
    for (const auto& o : obs) directions += o.type == 'L';
    std::vector<std::string> targets;  // in order of first appearance
    for (const auto& o : obs) {
      bool seen = false;
      for (const auto& t : targets) seen = seen || samePointName(t, o.target);
      if (!seen) targets.push_back(o.target);
    }
    out.push_back(st->name);
    for (const auto& t : targets)
      for (char type : {'L', 'S', 'H', 'A'})
        for (const auto& o : obs) {
          if (o.type != type || !samePointName(o.target, t)) continue;
          // A single L line gives no angle, so a block with exactly one direction drops it; its S,
          // H and A lines stay.
          if (type == 'L' && directions == 1) continue;
          // The error is not written; only the value is, with 6 decimals for L, 4 for S and 5 for
          // H and A.
          const int decimals = type == 'L' ? 6 : type == 'S' ? 4 : 5;
          out.push_back(t + "," + std::string(1, type) + "," + fmtNum(20, decimals, o.value));
        }
  }
  return out;
}

}  // namespace kvt
