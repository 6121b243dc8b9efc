/*
 * Reads levelling records of two instrument formats, DiNi M5 lines of "|" fields and Leica GSI
 * words, into levelling lines of stations, and writes them back as "from,to,dh,S,n" section lines.
 * readDiniM5 first drops blank and marker lines and interrupted attempts, then gives each
 * Start-Line's lines to readDiniBF or readDiniFour through one diniParser. readLeicaGSI runs a
 * gsiReader, whose shared state opens a line at word 41, collects readings into a station and
 * closes it at a result word. Every refusal or doubt goes into the result's messages with its
 * 1-based record line, 0 for the whole record. diniOutput and gsiOutput turn the lines into
 * sections per line or per station.
 */
#include "levelling/level_records.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "foundations/numtext.h"

namespace kvt {

namespace {

// A record line kept with its 1-based number in the record, so messages still point at the source
// after blank and marker lines are dropped.
struct numberedLine {
  int no = 0;
  std::string text;
};

bool contains(const std::string& s, std::string_view what) {
  return s.find(what) != std::string::npos;
}

std::string num5(double x) { return fmtNum(24, 5, x); }

// One section line in the form the levelling net reads: from, to, dh in m, S in km, station count.
std::string outLine(const std::string& from, const std::string& to, double dh, double skm, int n) {
  return from + "," + to + "," + num5(dh) + "," + num5(skm) + "," + fmtNum(12, 0, n);
}

// Scans from the end for the last station that is not a side sight; nullptr when there are none.
const tlevelStation* lastNormal(const TlevelLine& line) {
  for (auto it = line.stndata.rbegin(); it != line.stndata.rend(); ++it)
    if (!it->ofBranchLine) return &*it;
  return nullptr;
}

// Start and end names: the back point of the first record and the fore point of the last
// station of the line itself (a side sight at the end is not the line's end).
void setLineEnds(TlevelLine& line) {
  // A line without stations keeps its names as they are.
  if (line.stndata.empty()) return;
  line.startName = line.stndata.front().backName;
  const tlevelStation* last = lastNormal(line);
  // When every record is a side sight, the last record gives the end.
  line.endName = last ? last->foreName : line.stndata.back().foreName;
}

// ---------------------------------------------------------------- DiNi M5

const char* const kUnknownBack = "未知后视点";

struct diniReading {
  std::string code;    // "Rb", "Rf", "Rz" or another word; empty when field 3 has none
  double value = 0.0;  // staff reading
  double dist = 0.0;   // sight distance
  bool hasZ = false;
  double z = 0.0;
  std::string point;
};

// Turns one M5 line into a reading. An unreadable number becomes 0 with a message, so a bad field
// never stops the read. Messages go to the list given at construction, which the caller owns.
class diniParser {
 public:
  explicit diniParser(TinputErrors& messages) : messages_(messages) {}

  diniReading parse(const numberedLine& l) {
    diniReading r;
    const TStrings f = splitStr(l.text, "|");
    // The point number comes from the fixed columns 20 to 28 of the raw line, not from the "|"
    // fields; a line of 20 characters or fewer has none.
    if (l.text.size() > 20) r.point = trim(l.text.substr(20, 9));
    if (f.size() > 3) {
      const TStrings w = splitStr(f[3], " ");
      if (!w.empty() && !w[0].empty()) {
        r.code = w[0];
        // Only codes starting with 'R' carry a reading; a missing second word gives "", which is
        // reported and read as 0.
        if (r.code[0] == 'R') r.value = number(l.no, w.size() > 1 ? w[1] : "", "标尺读数");
      }
    }
    if (f.size() > 4 && !r.code.empty() && r.code[0] == 'R') {
      const TStrings w = splitStr(f[4], " ");
      if (w.size() > 1 && w[0] == "HD") r.dist = number(l.no, w[1], "视距");
    }
    // A Z height is read on any line, with or without a code; the callers use it to reset their
    // running height.
    if (f.size() > 5) {
      const TStrings w = splitStr(f[5], " ");
      if (w.size() > 1 && w[0] == "Z") {
        r.hasZ = true;
        r.z = number(l.no, w[1], "高程");
      }
    }
    return r;
  }

  void message(int line, std::string text) { messages_.push_back({line, std::move(text)}); }

  // A line inside a levelling line that is not a record line of fields between "|".
  void checkShape(const numberedLine& l) {
    // The line is still parsed afterwards; with fewer than four fields it yields no code and no Z.
    if (splitStr(l.text, "|").size() < 4) message(l.no, "不是M5记录行，未读:" + l.text);
  }

 private:
  double number(int line, const std::string& text, const char* what) {
    double v = 0.0;
    // Non-finite values are refused too, so no infinity or NaN reaches the heights.
    if (tryTxtToFloat(text, v) && std::isfinite(v)) return v;
    message(line, std::string(what) + "不是数字:\"" + text + "\"，按0读取");
    return 0.0;
  }
  TinputErrors& messages_;
};

// Methods with four readings per station; "BF" is read by readDiniBF, and any other name refuses
// the line.
bool isFourReadingMethod(const std::string& m) {
  static const char* const k[] = {"BFFB", "aBFFB", "BFBF", "aBFBF",
                                  "BBFF", "aBBFF", "FBBF", "aFBBF"};
  return std::find_if(std::begin(k), std::end(k), [&](const char* s) { return m == s; }) !=
         std::end(k);
}

// BF: an Rb line sets the back reading, and each Rf or Rz line makes a station from the latest Rb.
// Rf advances the running height h: at h = 10.0 with Rb 1.5 and Rf 1.2, diffH = 0.3 and h = 10.3.
// Rz is a side sight: with backHeight 10.0 and Rz 0.9 its height is 10.6, and h stays.
void readDiniBF(const std::vector<numberedLine>& lines, std::size_t from, std::size_t to,
                TlevelLine& line, diniParser& p) {
  double h = 0.0;
  bool started = false;
  std::string back;
  double rb = 0.0, db = 0.0;
  double backHeight = 0.0;  // running height at the back point
  bool haveBack = false;
  for (std::size_t k = from; k < to; ++k) {
    if (contains(lines[k].text, "###")) continue;
    p.checkShape(lines[k]);
    const diniReading r = p.parse(lines[k]);
    if (r.code == "Rb") {
      back = r.point;
      rb = r.value;
      db = r.dist;
      haveBack = true;
    } else if (r.code == "Rf" || r.code == "Rz") {
      tlevelStation s;
      if (!haveBack)
        p.message(lines[k].no,
                  "前视读数之前没有后视读数，后视点记为\"" + std::string(kUnknownBack) + "\"");
      s.backName = haveBack ? back : kUnknownBack;
      s.foreName = r.point;
      s.readBack = rb;
      s.distback = db;
      s.readFore = r.value;
      s.distfore = r.dist;
      s.diffH = rb - r.value;
      // The start height is the running height before the first station, so it is 0 unless a Z
      // line came first.
      if (!started) {
        line.startHeight = h;
        started = true;
      }
      if (r.code == "Rf") {
        h += s.diffH;
        s.altitute = h;
        line.sumDh += s.diffH;
        line.sumDb += db;
        line.sumDf += r.dist;
        // Serials count only main stations; side sights get their position in stndata instead.
        s.stnSerial = lineStationCount(line) + 1;
      } else {
        s.ofBranchLine = true;
        s.altitute = backHeight + s.diffH;
        s.stnSerial = static_cast<int>(line.stndata.size()) + 1;
      }
      line.stndata.push_back(s);
      if (r.code == "Rz") continue;  // the height of a side point is not the running height
    }
    // A recorded Z replaces the computed height after the station is stored, so later stations go
    // on from the instrument's height.
    if (r.hasZ) h = r.z;
    // Taken after this line's own Z, so the side sights of this back point start from it.
    if (r.code == "Rb") backHeight = h;
  }
}

// The station of the four readings from lines[k] on (r the first of them, parsed): the back
// and fore readings taken twice, the height difference their mean; z the height one of the
// lines carries.
tlevelStation readDiniStation(const std::vector<numberedLine>& lines, std::size_t k,
                              const diniReading& r, diniParser& p, std::optional<double>& z) {
  // Two Rb and two Rf lines fill the first and second readings; more are reported and dropped. z
  // keeps the last Z among the four lines.
  tlevelStation s;
  int nb = 0, nf = 0;
  for (std::size_t j = k; j < k + 4; ++j) {
    const diniReading q = j == k ? r : p.parse(lines[j]);
    if (q.code == "Rb") {
      if (nb == 0) {
        s.backName = q.point;
        s.readBack = q.value;
        s.distback = q.dist;
      } else if (nb == 1) {
        s.readBack2 = q.value;
        s.distBack2 = q.dist;
      } else {
        p.message(lines[j].no, "一站中多于两个后视读数，多余的未读");
      }
      ++nb;
    } else if (q.code == "Rf") {
      if (nf == 0) {
        s.foreName = q.point;
        s.readFore = q.value;
        s.distfore = q.dist;
      } else if (nf == 1) {
        s.readfore2 = q.value;
        s.distFore2 = q.dist;
      } else {
        p.message(lines[j].no, "一站中多于两个前视读数，多余的未读");
      }
      ++nf;
    } else {
      p.message(lines[j].no, "测站的四行读数中出现非后视/前视行:\"" + q.code + "\"");
    }
    if (q.hasZ) z = q.z;
  }
  if (nb == 0) {
    s.backName = kUnknownBack;
    p.message(lines[k].no, "测站没有后视读数，后视点记为\"" + std::string(kUnknownBack) + "\"");
  }
  // Mean of the two differences: backs 1.5000 and 1.5002 with fores 1.2000 and 1.2004 give (3.0002
  // − 2.4004) / 2 = 0.2999.
  s.diffH = (s.readBack + s.readBack2 - s.readFore - s.readfore2) / 2.0;
  return s;
}

// A side sight r taken from the station `last`: its height from the height of the station's
// back point.
tlevelStation diniSideSight(const tlevelStation& last, const diniReading& r,
                            const TlevelLine& line) {
  tlevelStation s;
  s.backName = last.backName;
  s.readBack = last.readBack;
  s.readBack2 = last.readBack2;
  s.foreName = r.point;
  s.readFore = r.value;
  // Both fore readings are set to the side reading, so the two-reading mean of diniOutput gives
  // this same diffH.
  s.readfore2 = r.value;
  s.distback = last.distback;
  s.distfore = r.dist;
  s.diffH = (last.readBack + last.readBack2) / 2.0 - r.value;
  s.ofBranchLine = true;
  // The station's back-point height (its height minus its difference) plus the side difference:
  // with last 10.3 and 0.3, and side 0.6, this gives 10.6.
  s.altitute = last.altitute - last.diffH + s.diffH;
  s.stnSerial = static_cast<int>(line.stndata.size()) + 1;
  return s;
}

// Four-reading methods: an R line other than Rz starts a station of four lines, an Rz line is a
// side sight of the last station, and any other line may only reset h by its Z.
void readDiniFour(const std::vector<numberedLine>& lines, std::size_t from, std::size_t to,
                  bool ended, TlevelLine& line, diniParser& p) {
  double h = 0.0;
  bool started = false;
  std::optional<tlevelStation> last;  // the station read last, for side sights
  std::size_t k = from;
  while (k < to) {
    if (contains(lines[k].text, "###")) {
      ++k;
      continue;
    }
    p.checkShape(lines[k]);
    const diniReading r = p.parse(lines[k]);
    const bool isR = !r.code.empty() && r.code[0] == 'R';
    const bool isRz = r.code.rfind("Rz", 0) == 0;
    if (isR && !isRz) {
      // All four lines k to k+3 must lie before `to`; otherwise the station and the rest of the
      // line are not read.
      if (k + 3 >= to) {
        p.message(lines[k].no,
                  ended ? "测站读数不足四行，该站未读" : "记录在测站中途结束，该站未读");
        break;
      }
      std::optional<double> z;
      tlevelStation s = readDiniStation(lines, k, r, p, z);
      if (!started) {
        line.startHeight = h;
        started = true;
      }
      h += s.diffH;
      s.altitute = h;
      line.sumDh += s.diffH;
      line.sumDb += s.distback;
      line.sumDf += s.distfore;
      s.stnSerial = lineStationCount(line) + 1;
      line.stndata.push_back(s);
      last = s;
      // The recorded height replaces the computed one only after the station and `last` keep the
      // computed value.
      if (z) h = *z;
      k += 4;
      continue;
    }
    if (isRz) {
      if (!last)
        p.message(lines[k].no, "中间视线之前没有测站，未读");
      else
        line.stndata.push_back(diniSideSight(*last, r, line));
      ++k;
      continue;
    }
    if (r.hasZ) h = r.z;
    ++k;
  }
  // The line before the end line carries the point number of the line's end point.
  if (ended && to > from) {
    // Only the last main station is renamed, and only when that line has a point number.
    const std::string endPoint = p.parse(lines[to - 1]).point;
    for (auto it = line.stndata.rbegin(); it != line.stndata.rend(); ++it) {
      if (it->ofBranchLine) continue;
      if (!endPoint.empty()) it->foreName = endPoint;
      break;
    }
  }
}

// ---------------------------------------------------------------- GSI

struct gsiWord {
  std::string text;  // without the "*" of a GSI-16 first word
  std::string index;
};

// A word's index: the first three characters, or two when the third is '.' or '0'. "331.08…" gives
// "331"; "83..26…" gives "83"; words under three characters are their own index.
std::string wordIndex(const std::string& w) {
  if (w.size() < 3) return w;
  return (w[2] == '.' || w[2] == '0') ? w.substr(0, 2) : w.substr(0, 3);
}

// A state machine over the record's lines. Word 41 opens a line and closes the one before. Staff
// words collect into cur_, a 571 or 573 result word closes the station, and word 83 gives the
// start height or a side sight's height. After a refusal, everything up to the next 41 is passed
// over.
class gsiReader {
 public:
  gsiReader(const TStrings& record, levelReadResult& out) : record_(record), out_(out) {}

  void run() {
    bool anyLine = false;
    for (std::size_t i = 0; i < record_.size(); ++i) {
      lineNo_ = static_cast<int>(i) + 1;
      const std::string text = trim(record_[i]);
      if (text.empty()) continue;
      readLine(text);
      anyLine = anyLine || open_;
    }
    // Closes the last line, which no later 41 would close.
    closeLine();
    if (!anyLine) out_.messages.push_back({0, "没有测线信息字(41)，不是GSI水准记录"});
  }

 private:
  void message(std::string text) { out_.messages.push_back({lineNo_, std::move(text)}); }

  void readLine(const std::string& text) {
    const bool g16 = text[0] == '*';
    TStrings words = splitStr(text, " ");
    if (words.empty()) return;
    const std::string first = g16 ? words[0].substr(1) : words[0];
    const bool wasSide = afterSide_;
    // A side sight (333) must be followed directly by its height line; remembering wasSide and
    // clearing the flag makes any other next line report it unread.
    afterSide_ = false;

    if (wordIndex(first) == "41") {
      startLine(words[0], g16);
      return;
    }
    if (!open_) return;  // lines before the first line-information word
    if (refused_) return;
    const std::string idx1 = wordIndex(first);
    // The first word needs at least eight characters and an all-digit index.
    if (first.size() < 8 || idx1.find_first_not_of("0123456789") != std::string::npos) {
      message("不是GSI记录行，未读:" + text);
      return;
    }
    if (words.size() < 2) return;
    const std::string idx2 = wordIndex(words[1]);
    const std::size_t dataFrom = g16 ? 8 : 7;
    // The point number is the rest of the raw first word after the fixed part, with leading zeros
    // removed: "00012" gives "12", and all zeros give "".
    std::string point = words[0].size() > dataFrom ? words[0].substr(dataFrom) : "";
    point.erase(0, point.find_first_not_of('0') == std::string::npos
                       ? point.size()
                       : point.find_first_not_of('0'));

    if (idx2 == "32") {
      readStaff(words, point, wasSide);
      return;
    }
    if (wasSide && idx2 != "83") message("中间视线之后没有高程，该中间视线未读");
    if (idx2 == "83") {
      readHeight(words, wasSide);
      return;
    }
    // A station result takes its distances and height from word 3 for 571 and from word 1 for 573.
    if (idx2 == "571" || idx2 == "573") readStationResult(words, idx2 == "571" ? 3 : 1);
  }

  // A staff reading (word 32): back, fore, side sight, second back or second fore by the
  // word's index 331, 332, 333, 335, 336.
  void readStaff(const TStrings& words, const std::string& point, bool wasSide) {
    if (words.size() < 3) {
      message("读数行缺少标尺读数字");
      return;
    }
    double dist = 0.0, read = 0.0;
    // Distance is the second word and the reading the third; the third word's index chooses the
    // reading's role.
    if (!value(words[1], dist) || !value(words[2], read)) return;
    const std::string kind = wordIndex(words[2]);
    // Any reading except a side sight leaves a station open until its result word.
    if (kind != "333") pending_ = true;
    if (kind == "331") {
      cur_.backName = point;
      cur_.readBack = read;
      cur_.distback = dist;
      // The count of first back readings is used as the main station's serial.
      ++backCount_;
    } else if (kind == "332") {
      cur_.foreName = point;
      cur_.readFore = read;
      cur_.distfore = dist;
    } else if (kind == "333") {
      sideName_ = point;
      sideRead_ = read;
      sideDist_ = dist;
      afterSide_ = true;
    } else if (kind == "335") {
      cur_.backName = point;
      cur_.readBack2 = read;
      cur_.distBack2 = dist;
    } else if (kind == "336") {
      cur_.foreName = point;
      cur_.readfore2 = read;
      cur_.distFore2 = dist;
    }
    if (wasSide && !afterSide_) message("中间视线之后没有高程，该中间视线未读");
  }

  // A height (word 83): of the side sight before it, or the start height of the line.
  void readHeight(const TStrings& words, bool wasSide) {
    double h = 0.0;
    if (!value(words[1], h)) return;
    // The side sight copies the current station's back readings; its difference is taken from the
    // height of the last main station, or the start height.
    if (wasSide) {
      tlevelStation s;
      s.backName = cur_.backName;
      s.readBack = cur_.readBack;
      s.readBack2 = cur_.readBack2;
      s.distback = cur_.distback;
      s.distBack2 = cur_.distBack2;
      s.foreName = sideName_;
      s.readFore = sideRead_;
      s.distfore = sideDist_;
      s.altitute = h;
      s.stnSerial = static_cast<int>(line_.stndata.size()) + 1;
      s.diffH = h - previousHeight();
      s.ofBranchLine = true;
      s.levelingType = method_;
      line_.stndata.push_back(s);
    } else if (line_.stndata.empty()) {
      line_.startHeight = h;
    } else {
      message("测线中途的高程行不是中间视线的高程，未读");
    }
  }

  // The result of a station (word 571 or 573, its distances and height from word a on).
  void readStationResult(const TStrings& words, std::size_t a) {
    if (words.size() < a + 3) {
      message("测站结果行的字数不足，该站未读");
      clearStation();
      return;
    }
    // A station is stored only when all three result values are read; every exit clears cur_ for
    // the next station.
    tlevelStation s = cur_;
    if (!value(words[a], s.distdiffSum) || !value(words[a + 1], s.distSum) ||
        !value(words[a + 2], s.altitute)) {
      clearStation();
      return;
    }
    s.stnSerial = backCount_;
    s.diffH = s.altitute - previousHeight();
    s.levelingType = method_;
    line_.stndata.push_back(s);
    clearStation();
  }

  double previousHeight() const {
    const tlevelStation* p = lastNormal(line_);
    return p ? p->altitute : line_.startHeight;
  }

  void clearStation() {
    pending_ = false;
    cur_ = tlevelStation{};
    cur_.levelingType = method_;
  }

  // A feet unit code (5th character '1' or '7') refuses the whole line; other unreadable words
  // only lose their own value.
  bool value(const std::string& w, double& out) {
    std::string error;
    if (gsiValue(w, out, error)) return true;
    if (w.size() > 5 && (w[5] == '1' || w[5] == '7')) {
      message(error + "；该测线未读");
      refused_ = true;
    } else {
      message(error);
    }
    return false;
  }

  void startLine(const std::string& word, bool g16) {
    closeLine();
    open_ = true;
    refused_ = false;
    line_ = TlevelLine{};
    backCount_ = 0;
    startNo_ = lineNo_;
    // The method code follows the fixed part of the word, after a '?' and dots or without leading
    // zeros. GSI-8 "410001+00000002" gives "2", which is BFFB.
    const std::size_t at = g16 ? 16 : 7;
    std::string code;
    if (word.size() > at && word[at] == '?') {
      code = word.substr(at + 1);
      code.erase(0, std::min(code.find_first_not_of('.'), code.size()));
    } else if (word.size() > at) {
      code = word.substr(at);
      code.erase(0, std::min(code.find_first_not_of('0'), code.size()));
    }
    if (code == "1")
      method_ = TlevelingType::BF;
    else if (code == "2")
      method_ = TlevelingType::BFFB;
    else if (code == "3")
      method_ = TlevelingType::aBF;
    else if (code == "4")
      method_ = TlevelingType::aBFFB;
    else {
      message("未知的观测方法代码\"" + code + "\"，该测线未读");
      refused_ = true;
    }
    clearStation();
  }

  void closeLine() {
    if (!open_) return;
    open_ = false;
    if (afterSide_) message("中间视线之后没有高程，该中间视线未读");
    afterSide_ = false;
    if (pending_ && !refused_) message("记录在测站中途结束，该站未读");
    pending_ = false;
    // A refused line is dropped whole; its messages are already given.
    if (refused_) return;
    if (line_.stndata.empty()) {
      out_.messages.push_back({startNo_, "测线没有测站记录，已略去"});
      return;
    }
    setLineEnds(line_);
    line_.lineName = line_.startName + " - " + line_.endName;
    const tlevelStation* last = lastNormal(line_);
    if (last) {
      // Sums come from the last main station's cumulative values: distSum 100 and distdiffSum 2
      // give sumDb 51 and sumDf 49.
      line_.sumDh = last->altitute - line_.startHeight;
      line_.sumDb = (last->distSum + last->distdiffSum) / 2.0;
      line_.sumDf = last->distSum - line_.sumDb;
    }
    static const char* const names[] = {"BF", "aBF", "BFFB", "aBFFB"};
    // Indexed by the enum's value, so this table follows the order of TlevelingType.
    line_.svyMethod = names[static_cast<int>(method_)];
    out_.lines.push_back(std::move(line_));
  }

  const TStrings& record_;
  levelReadResult& out_;
  int lineNo_ = 0;
  int startNo_ = 0;
  bool open_ = false;
  bool refused_ = false;
  bool afterSide_ = false;
  bool pending_ = false;  // readings of a station not yet closed
  TlevelLine line_;
  tlevelStation cur_;
  TlevelingType method_ = TlevelingType::BF;
  int backCount_ = 0;
  std::string sideName_;
  double sideRead_ = 0.0, sideDist_ = 0.0;
};

}  // namespace

// Only whole words of at least eight characters are read; the unit is the character at index 5 and
// the value the signed digits from index 6, at most 16. "83..26+00012345" has unit '6': 12345 / 10
// / 1000 = 1.2345 m. Units other than 6 and 8 are taken as thousandths of a metre.
bool gsiValue(const std::string& w, double& metres, std::string& error) {
  metres = 0.0;
  if (w.size() < 8) {
    error = "数据字过短:\"" + w + "\"";
    return false;
  }
  const char unit = w[5];
  if (unit == '1' || unit == '7') {
    error = std::string("数据字\"") + w + "\"的单位代码" + unit + "为英尺，不能按米读取";
    return false;
  }
  const std::string num = w.substr(6);
  const std::size_t i = (num[0] == '+' || num[0] == '-') ? 1 : 0;
  bool ok = i < num.size() && num.size() - i <= 16;
  for (std::size_t k = i; k < num.size(); ++k)
    if (num[k] < '0' || num[k] > '9') ok = false;
  if (!ok) {
    error = "数据字的数值不是数字:\"" + w + "\"";
    return false;
  }
  double v = txtToFloat(num[0] == '+' ? num.substr(1) : num);
  if (unit == '6')
    v /= 10.0;
  else if (unit == '8')
    v /= 100.0;
  metres = v / 1000.0;
  return true;
}

// Counts main stations only; side sights are left out.
int lineStationCount(const TlevelLine& line) {
  return static_cast<int>(std::count_if(line.stndata.begin(), line.stndata.end(),
                                        [](const tlevelStation& s) { return !s.ofBranchLine; }));
}

levelReadResult readDiniM5(const TStrings& record) {
  levelReadResult out;
  diniParser p(out.messages);

  // 1. Blank lines and the instrument's repeat and error markers go.
  std::vector<numberedLine> lines;
  for (std::size_t i = 0; i < record.size(); ++i) {
    const std::string& t = record[i];
    if (trim(t).empty()) continue;
    if (contains(t, "#####") || contains(t, "TO  Station repeated") ||
        contains(t, "TO  Measurement repeated") || contains(t, "TO  Reading E"))
      continue;
    lines.push_back({static_cast<int>(i) + 1, t});
  }

  // 2. A line started again before it was ended: the interrupted attempt goes.
  constexpr std::size_t none = static_cast<std::size_t>(-1);
  std::size_t open = none;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // A second Start-Line before an End-Line erases the lines from the earlier start up to the new
    // one, and i moves back to where the new start now lies.
    if (contains(lines[i].text, "|TO  Start-Line")) {
      if (open != none) {
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(open),
                    lines.begin() + static_cast<std::ptrdiff_t>(i));
        i = open;
      }
      open = i;
    } else if (contains(lines[i].text, "|TO  End-Line")) {
      open = none;
    }
  }

  // 3. Every start line begins a levelling line.
  std::size_t i = 0;
  while (i < lines.size()) {
    if (!contains(lines[i].text, "|TO  Start-Line")) {
      ++i;
      continue;
    }
    const TStrings f = splitStr(lines[i].text, "|");
    const TStrings w = f.size() > 2 ? splitStr(f[2], " ") : TStrings{};
    TlevelLine line;
    line.svyMethod = w.size() > 2 ? w[2] : "";
    line.lineName = w.size() > 3 ? w[3] : "";
    // The line runs to its End-Line or, without one, to the end of the record; i then moves past
    // the End-Line.
    std::size_t end = i + 1;
    while (end < lines.size() && !contains(lines[end].text, "|TO  End-Line")) ++end;
    const bool ended = end < lines.size();
    if (!ended)
      p.message(lines[i].no, "测线\"" + line.lineName + "\"没有结束行(End-Line)，读到文件末尾");
    if (line.svyMethod == "BF") {
      readDiniBF(lines, i + 1, end, line, p);
    } else if (isFourReadingMethod(line.svyMethod)) {
      readDiniFour(lines, i + 1, end, ended, line, p);
    } else {
      p.message(lines[i].no, "未知的观测方法\"" + line.svyMethod + "\"，该测线未读");
      // An unknown method skips only the start line; its inner lines hold no Start-Line and are
      // passed over one by one.
      ++i;
      continue;
    }
    if (line.stndata.empty()) {
      p.message(lines[i].no, "测线\"" + line.lineName + "\"没有测站记录，已略去");
    } else {
      setLineEnds(line);
      out.lines.push_back(std::move(line));
    }
    i = end + 1;
  }
  if (std::none_of(lines.begin(), lines.end(),
                   [](const numberedLine& l) { return contains(l.text, "|TO  Start-Line"); }))
    p.message(0, "没有测线开始行(Start-Line)，不是M5水准记录");
  std::stable_sort(out.messages.begin(), out.messages.end(),
                   [](const TinputError& a, const TinputError& b) { return a.line < b.line; });
  return out;
}

levelReadResult readLeicaGSI(const TStrings& record) {
  levelReadResult out;
  gsiReader(record, out).run();
  return out;
}

TStrings diniOutput(const TlevelLineS& lines, levelOutMode mode) {
  TStrings out;
  for (const TlevelLine& l : lines) {
    // Per line: S is the line's back and fore distances in m over 1000, and n its main stations.
    // Per station: every record, side sights included, with n 1.
    if (mode == levelOutMode::perLine) {
      out.push_back(outLine(l.startName, l.endName, l.sumDh, (l.sumDb + l.sumDf) / 1000.0,
                            lineStationCount(l)));
      continue;
    }
    const bool single = l.svyMethod == "BF";
    for (const tlevelStation& s : l.stndata) {
      // BF stations use their single readings; other methods use the mean of both readings and
      // only the first distances.
      const double dh = single ? s.readBack - s.readFore
                               : (s.readBack + s.readBack2 - s.readFore - s.readfore2) / 2.0;
      out.push_back(outLine(s.backName, s.foreName, dh, (s.distback + s.distfore) / 1000.0, 1));
    }
  }
  return out;
}

namespace {

// Main stations of two-reading methods average both sets of distances: 30 + 30 + 30 + 30 m gives
// 60 m, 0.06 km.
double gsiStationKm(const tlevelStation& s) {
  const bool twice =
      s.levelingType == TlevelingType::BFFB || s.levelingType == TlevelingType::aBFFB;
  if (twice && !s.ofBranchLine)
    return (s.distback + s.distfore + s.distBack2 + s.distFore2) / 2.0 / 1000.0;
  return (s.distback + s.distfore) / 1000.0;
}

}  // namespace

TStrings gsiOutput(const TlevelLineS& lines, levelOutMode mode) {
  TStrings out;
  for (const TlevelLine& l : lines) {
    if (mode == levelOutMode::perStation) {
      for (const tlevelStation& s : l.stndata)
        out.push_back(outLine(s.backName, s.foreName, s.diffH, gsiStationKm(s), 1));
      continue;
    }
    // Sections of the line between side sights.
    std::string start = l.startName, end = l.startName;
    double startH = l.startHeight, endH = l.startHeight;
    double startD = 0.0, endD = 0.0;
    int count = 0;
    auto writeSection = [&] {
      out.push_back(outLine(start, end, endH - startH, (endD - startD) / 1000.0, count));
    };
    for (const tlevelStation& s : l.stndata) {
      if (s.ofBranchLine) {
        if (count > 0) {
          writeSection();
          start = end;
          startH = endH;
          startD = endD;
          count = 0;
        }
        out.push_back(outLine(s.backName, s.foreName, s.diffH, gsiStationKm(s), 1));
        continue;
      }
      end = s.foreName;
      endH = s.altitute;
      endD = s.distSum;
      ++count;
    }
    if (count > 0) writeSection();
  }
  return out;
}

}  // namespace kvt
