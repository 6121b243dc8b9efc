#include "graphics/drafting.h"

#include <cmath>
#include <optional>

#include "foundations/angles.h"
#include "foundations/numtext.h"
#include "foundations/utf8.h"

namespace kvt {

namespace {

struct HintEntry {
  const char* command;
  const char* hint;
};

constexpr HintEntry kHints[] = {
    {"BP", "起点:BP,x,y,a(dms)"},
    {"AD", "角距:AD,角度(dms),距离"},
    {"FR", "直角转弯：向前，向右距离"},
    {"RA", "顺转圆弧:半径(左转输负)，顺转角度(dms)"},
    {"L", "左侧：距离"},
    {"R", "右侧：距离"},
    {"PN", "点号:点名或点号"},
    {"TK", "图块(命令批)"},
};

// A number field of a command: empty reads as 0; text that is not a finite number is none.
std::optional<double> numberField(const TStrings& f, std::size_t i) {
  const std::string t = i < f.size() ? trim(f[i]) : std::string();
  double v = 0.0;
  if (t.empty()) return 0.0;
  if (!tryTxtToFloat(t, v) || !std::isfinite(v)) return std::nullopt;
  return v;
}

bool finite(const coor_3& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

std::string m4(double v) { return fmtNum(1, 4, v); }

// The "B" line from one point to another as the command line writes it.
std::string bLine(const coor_3& a, const coor_3& b) {
  return "B," + m4(a.x) + "," + m4(a.y) + "," + m4(b.x) + "," + m4(b.y) + ",00,0";
}

// Adds one to a run of decimal digits ("9" -> "10"), leading zeros dropped as an integer
// reading drops them.
std::string countUp(std::string_view digits) {
  std::size_t first = 0;
  while (first + 1 < digits.size() && digits[first] == '0') ++first;
  std::string n(digits.substr(first));
  int i = static_cast<int>(n.size()) - 1;
  for (; i >= 0; --i) {
    if (n[static_cast<std::size_t>(i)] == '9') {
      n[static_cast<std::size_t>(i)] = '0';
    } else {
      ++n[static_cast<std::size_t>(i)];
      break;
    }
  }
  if (i < 0) n.insert(n.begin(), '1');
  return n;
}

}  // namespace

std::string commandHint(std::string_view text) {
  const std::string t = trim(text);
  if (t.empty()) return kCommandEmptyHint;
  const std::string cmd = upperAscii(trim(splitStr(t, ",").front()));
  for (const HintEntry& h : kHints)
    if (cmd == h.command) return h.hint;
  return kCommandUnknownHint;
}

std::string nextName(std::string_view name) {
  if (name.empty()) return "1";
  std::size_t start = name.size();
  while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') --start;
  if (start < name.size()) return std::string(name.substr(0, start)) + countUp(name.substr(start));
  if (name.back() == '.') return std::string(name);
  // The last character, stepping back over the continuation bytes of a UTF-8 sequence.
  std::size_t last = name.size() - 1;
  while (last > 0 && (static_cast<unsigned char>(name[last]) & 0xC0) == 0x80) --last;
  std::size_t pos = last;
  const char32_t c = utf8Next(name, pos);
  if (pos != name.size() || c == U'\uFFFD' || c >= 0x10FFFF) return std::string(name);
  char32_t next = c + 1;
  if (next >= 0xD800 && next <= 0xDFFF) next = 0xE000;  // no surrogate halves
  std::string out(name.substr(0, last));
  utf8Append(out, next);
  return out;
}

std::vector<std::string> resultLines(const TdraftResult& r, bool horizontal) {
  const std::string x = m4(r.point.x), y = m4(r.point.y),
                    a = fmtNum(1, 5, rad2dmsC(r.point.z, true));
  if (horizontal) return {r.name + "," + x + " ," + y + "," + a};
  return {r.name + ":", "x:" + x, "y:" + y, "A:" + a};
}

void TmapDrafter::moveBy(coor_3& p, double d, double theta) {
  p.z = normRadC(p.z + theta);
  p.x += d * std::cos(p.z);
  p.y += d * std::sin(p.z);
  if (d < 0) p.z = normRadC(p.z + kPi);
}

TdraftResult TmapDrafter::execute(std::string_view line) {
  TdraftResult r;
  const std::string text = upperAscii(trim(line));
  cmdStr = text;
  cmdElm = splitStr(text, ",", 5);
  for (std::string& f : cmdElm) f = trim(f);
  const std::string& cmd = cmdElm[0];
  const auto a = numberField(cmdElm, 1);
  const auto b = numberField(cmdElm, 2);
  const auto c = numberField(cmdElm, 3);
  auto fail = [&r](std::string why) {
    r.outcome = TdraftOutcome::failed;
    r.lines.clear();
    r.why = std::move(why);
    return r;
  };
  // The first of the named fields (1-based after the command) that is not a number.
  auto notNumber = [&](std::initializer_list<const char*> names) -> std::string {
    std::size_t i = 1;
    for (const char* name : names) {
      if (!numberField(cmdElm, i)) {
        const std::string& f = cmdElm[i];
        return cmd + " 的" + name + (f.empty() ? "没有给出" : "“" + f + "”不是数") + "（" +
               commandHint(cmd) + "）";
      }
      ++i;
    }
    return {};
  };

  if (cmd == "PN") {
    if (cmdElm[1].empty()) return fail("PN 没有给出点名（" + commandHint(cmd) + "）");
    if (cmdElm[1].size() > kMaxPointName)
      return fail("PN 的点名超过 " + std::to_string(kMaxPointName) + " 个字符");
    pNum = cmdElm[1];
    r.outcome = TdraftOutcome::set;
    return r;
  }
  if (cmd == "TK") {
    r.outcome = TdraftOutcome::needFile;
    return r;
  }
  if (cmd == "BP") {
    if (!a || !b || !c) return fail(notNumber({"X", "Y", "方位角(dms)"}));
    baseP = {*a, *b, normRadC(dms2rad(*c))};
    if (!finite(baseP)) return fail("BP 的数值超出范围");
    r.outcome = TdraftOutcome::set;
    return r;
  }

  coor_3 p = baseP;
  if (cmd == "AD") {
    if (!a || !b) return fail(notNumber({"角度(dms)", "距离"}));
    moveBy(p, *b, dms2rad(*a));
    r.lines.push_back(bLine(baseP, p));
  } else if (cmd == "FR") {
    if (!a || !b) return fail(notNumber({"前距", "右距"}));
    moveBy(p, *a, 0.0);
    moveBy(p, *b, kPi / 2);
    r.lines.push_back(bLine(baseP, p));
  } else if (cmd == "L" || cmd == "R") {
    // A side step: the point moves square to the heading and the heading stays as it was
    // (also for a negative distance, which steps to the other side).
    if (!a) return fail(notNumber({"距离"}));
    const double side = cmd == "L" ? -kPi / 2 : kPi / 2;
    const double heading = p.z;
    moveBy(p, *a, side);
    p.z = heading;
    r.lines.push_back(bLine(baseP, p));
  } else if (cmd == "RA") {
    // An arc of radius 0 has no centre: the command is dropped.
    if (!a || !b) return fail(notNumber({"半径", "圆心角(dms)"}));
    if (*a == 0.0) return fail("RA 的半径不能为 0");
    const double k = *a > 0 ? 1.0 : -1.0;
    const double angle = dms2rad(*b);
    coor_3 centre = p;
    moveBy(centre, std::fabs(*a), k * kPi / 2);
    coor_3 end = centre;
    moveBy(end, std::fabs(*a), k * angle + kPi);
    p = {end.x, end.y, normRadC(end.z + k * kPi / 2)};
    // A negative angle runs back along the circle: the same arc is drawn from the end, so the
    // element drawn is the one the base moved along.
    const coor_3& from = angle < 0 ? p : baseP;
    r.lines.push_back("0RA,," + m4(from.x) + "," + m4(from.y) + "," +
                      fmtNum(1, 5, rad2dmsC(from.z, true)) + "," + m4(std::fabs(*a * angle)) + "," +
                      cmdElm[1] + ",,0");
  } else {
    r.outcome = TdraftOutcome::unknown;
    r.why = "未知命令“" + cmd + "”（" + kCommandEmptyHint + "）";
    return r;
  }
  if (!finite(p)) return fail(cmd + " 的数值超出范围");
  baseP = p;
  r.outcome = TdraftOutcome::moved;
  r.name = pNum;
  r.point = p;
  pNum = nextName(pNum);
  return r;
}

std::vector<TdraftResult> TmapDrafter::runLines(const std::vector<std::string>& lines,
                                                std::vector<std::size_t>* failures,
                                                std::vector<std::string>* reasons) {
  std::vector<TdraftResult> out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (trim(lines[i]).empty()) continue;
    TdraftResult r = execute(lines[i]);
    if (r.outcome == TdraftOutcome::needFile || r.outcome == TdraftOutcome::unknown ||
        r.outcome == TdraftOutcome::failed) {
      if (failures) failures->push_back(i);
      if (reasons)
        reasons->push_back(r.outcome == TdraftOutcome::needFile ? "命令文件中不能再用TK" : r.why);
      continue;
    }
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace kvt
