/*
 * Edits levelling observation lines of the form from,to,dh,S,n as text. mergeTurningPoints folds
 * runs of sections through temporary points into one section between lasting points, with a
 * predicate deciding which names are temporary (the two makers here give predicates for numeric
 * names and for a name prefix), and renameLevelPoint renames points in the from and to fields.
 * Point names compare without regard to ASCII case.
 */
#include "levelling/level_text.h"

#include <cctype>
#include <cmath>

#include "foundations/numtext.h"

namespace kvt {

namespace {

std::string upper(std::string_view s) {
  std::string r(s);
  // The cast to unsigned char is needed since std::toupper is undefined for negative values, which
  // bytes of non-ASCII text have where char is signed.
  for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

bool sameText(std::string_view a, std::string_view b) { return upper(a) == upper(b); }

}  // namespace

bool isNumericTurningPoint(const std::string& name) { return !name.empty() && isNumeric(name); }

std::function<bool(const std::string&)> prefixTurningPoint(std::string_view prefix) {
  const std::string p = upper(trim(prefix));
  // An empty prefix matches nothing; rfind at position 0 tests for a leading match, so prefix "
  // tp" accepts "Tp3".
  return [p](const std::string& name) { return !p.empty() && upper(name).rfind(p, 0) == 0; };
}

TStrings mergeTurningPoints(const TStrings& lines,
                            const std::function<bool(const std::string&)>& isTemporary,
                            std::vector<std::string>* messages) {
  TStrings out;
  bool open = false;
  std::string from, to;
  double dh = 0.0, s = 0.0;
  long long n = 0;
  auto write = [&] {
    if (!open) return;
    out.push_back(from + "," + to + "," + fmtNum(24, 5, dh) + "," + fmtNum(24, 5, s) + "," +
                  fmtNum(24, 0, static_cast<double>(n)));
    open = false;
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string line = upper(trim(lines[i]));
    if (line.empty()) continue;
    const TStrings f = splitAuto(line, 5);
    // Lines with no from or to are dropped without a message.
    if (f[0].empty() || f[1].empty()) continue;
    if (f.size() > 6) {
      // Not a section: carried as it stands rather than merged without its further fields.
      if (messages)
        messages->push_back("第" + fmtNum(12, 0, static_cast<double>(i + 1)) +
                            "行的字段多于6个，不是测段观测值，未合并:" + lines[i]);
      write();
      // Lines that are not merged keep their original case and text, and they close any open chain
      // first.
      out.push_back(lines[i]);
      continue;
    }
    double a = 0.0, b = 0.0;
    const std::string nt = trim(f[4]);
    // The station count must be empty or fewer than 10 digits, so it fits in an int.
    const bool nOk =
        nt.empty() || (nt.find_first_not_of("0123456789") == std::string::npos && nt.size() < 10);
    if (!tryTxtToFloat(f[2], a) || !tryTxtToFloat(f[3], b) || !std::isfinite(a) ||
        !std::isfinite(b) || !nOk) {
      if (messages)
        messages->push_back("第" + fmtNum(12, 0, static_cast<double>(i + 1)) +
                            "行的高差、距离或测站数不是数字，未合并:" + lines[i]);
      write();
      out.push_back(lines[i]);
      continue;
    }
    // A section that does not start where the open chain ended closes that chain at its temporary
    // end.
    if (open && !sameText(f[0], to)) write();
    if (!open) {
      open = true;
      from = f[0];
      dh = s = 0.0;
      n = 0;
    }
    dh += a;
    s += b;
    n += txtToInt(nt);
    to = f[1];
    // A chain closes at the first lasting point: A,TP1,0.1,0.2,2 then TP1,B,0.3,0.4,2 give one
    // section A to B with dh 0.4, S 0.6 and n 4, names in upper case.
    if (!isTemporary(to)) write();
  }
  // A chain still open at the end, ending at a temporary point, is written as it stands.
  write();
  return out;
}

// Only the from and to fields are looked at, and the new name is stored in upper case. A changed
// line is rebuilt with commas whatever it was split on, and the count is of lines changed, not of
// fields.
int renameLevelPoint(TStrings& lines, std::string_view oldName, std::string_view newName,
                     bool similar) {
  if (oldName.empty()) return 0;
  const std::string nu = upper(newName);
  int changed = 0;
  for (std::string& line : lines) {
    if (trim(line).empty()) continue;
    TStrings f = splitAuto(line);
    if (f.size() < 2) continue;
    bool any = false;
    for (int k = 0; k < 2; ++k) {
      if (similar) {
        const std::string r = replaceAll(f[k], oldName, nu, true);
        if (r != f[k]) {
          f[k] = r;
          any = true;
        }
      } else if (sameText(f[k], oldName)) {
        f[k] = nu;
        any = true;
      }
    }
    if (any) {
      line = joinStr(f, ",");
      ++changed;
    }
  }
  return changed;
}

}  // namespace kvt
