/*
 * Converts between printed chainages (a chain prefix and a value, optionally in "km+m" form) and
 * the continuous chainage along the line, through a break table. prepairCHNDef must run first: it
 * fills each break row's length, dk and continuous start kin, which chainageIner and chainageOuter
 * then search row by row. Both lookups accept values up to 1e-7 outside a chain so sums that miss
 * a boundary by rounding still land in it.
 */
#include "road/chainage.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "foundations/numtext.h"
#include "foundations/survey_text.h"

namespace kvt {

namespace {

// Values computed from sums may miss a boundary by rounding; they still belong to it.
constexpr double kEps = 1e-7;

// ASCII letters are folded to capitals; all other bytes must match exactly.
bool equalNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

// Endpoints may be given in either order.
bool between(double v, double a, double b) {
  const double lo = std::min(a, b), hi = std::max(a, b);
  return v >= lo - kEps && v <= hi + kEps;
}

}  // namespace

// The part up to the last K or k goes through txtChainage for the prefix, the rest is the value.
// With '+', the km part must be whole and the metre part unsigned: "3+250.5" gives 3250.5 and
// "-1+200" gives -1200.
std::optional<TprintedChainage> parsePrintedChainage(std::string_view text) {
  const std::string t = trim(text);
  if (t.empty()) return std::nullopt;
  TprintedChainage r;
  std::string rest = t;
  try {
    const auto k = t.find_last_of("Kk");
    if (k != std::string::npos) {
      r.chain = txtChainage(t.substr(0, k + 1) + "0").prefix;
      rest = trim(t.substr(k + 1));
    }
    if (rest.empty()) return std::nullopt;
    const auto plus = rest.find('+');
    if (plus == std::string::npos) {
      r.value = txtToFloat(rest);
    } else {
      const std::string km = trim(rest.substr(0, plus));
      const std::string m = trim(rest.substr(plus + 1));
      if (m.empty() || m.find_first_of("+-") != std::string::npos) return std::nullopt;
      const double kmv = km.empty() ? 0.0 : txtToFloat(km);
      const double mv = txtToFloat(m);
      if (kmv != std::trunc(kmv)) return std::nullopt;
      const bool negative = !km.empty() && km[0] == '-';
      r.value = negative ? kmv * 1000.0 - mv : kmv * 1000.0 + mv;
    }
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!std::isfinite(r.value)) return std::nullopt;
  return r;
}

std::string printedChainageText(const std::string& chain, double value) {
  return chain + fmtNum(20, 4, value);
}

// With no break rows, two are built from the elements' chainage range on defaultChain. A backward
// pass sets length to the next row's K1 minus this row's K2 (the last row uses its own K1), then
// kin accumulates forward. Example: rows (K1 0, K2 0) and (K1 1050, K2 1000) give lengths 1050 and
// 50 and kin 0 and 1050.
std::optional<TchainageRange> prepairCHNDef(TchnRows& rows, const TelmRows& elements,
                                            const std::string& defaultChain, std::string* error) {
  auto fail = [error](const std::string& msg) -> std::optional<TchainageRange> {
    if (error) *error = msg;
    return std::nullopt;
  };
  if (rows.empty()) {
    const auto range = elementRange(elements);
    if (!range) return fail("断链表和线路元素表都为空");
    TchnRow a, b;
    a.num = 1;
    a.K1 = a.K2 = a.kin = range->first;
    a.K2C = defaultChain;
    b.num = 2;
    b.K1 = b.K2 = range->last;
    b.K2C = defaultChain;
    rows = {a, b};
  }
  TchnRow& first = rows.front();
  if (!first.K1) first.K1 = first.K2;
  TchnRow& last = rows.back();
  if (!last.K2) last.K2 = last.K1;
  for (const TchnRow& r : rows) {
    if (!r.K1 || !r.K2 || !std::isfinite(*r.K1) || !std::isfinite(*r.K2))
      return fail("断链表第" + std::to_string(r.num) + "号断链缺少断前里程或断后里程");
  }
  double p = *rows.back().K1;
  for (std::size_t i = rows.size(); i-- > 0;) {
    rows[i].length = p - *rows[i].K2;
    rows[i].dk = *rows[i].K1 - *rows[i].K2;
    p = *rows[i].K1;
  }
  if (!first.kin) first.kin = first.K2;
  for (std::size_t i = 1; i < rows.size(); ++i)
    rows[i].kin = *rows[i - 1].kin + *rows[i - 1].length;
  return TchainageRange{*rows.front().kin, *rows.back().kin};
}

std::optional<double> chainageIner(const TchnRows& rows, const TprintedChainage& printed,
                                   bool ignorCap) {
  // With no breaks the printed value is the continuous value.
  if (rows.empty()) return printed.value;
  for (const TchnRow& r : rows) {
    if (!r.K2 || !r.kin) continue;
    const double k2 = *r.K2;
    if (!between(printed.value, k2, k2 + r.length.value_or(0.0))) continue;
    // Unless ignorCap, the chain prefix must match too; the first matching row wins.
    if (!ignorCap && !equalNoCase(r.K2C, printed.chain)) continue;
    return *r.kin + printed.value - k2;
  }
  return std::nullopt;
}

std::optional<double> chainageIner(const TchnRows& rows, std::string_view text, bool ignorCap) {
  const auto printed = parsePrintedChainage(text);
  if (!printed) return std::nullopt;
  return chainageIner(rows, *printed, ignorCap);
}

std::optional<std::string> chainageOuter(const TchnRows& rows, double value) {
  if (!std::isfinite(value)) return std::nullopt;
  if (rows.empty()) return fmtNum(20, 4, value);
  const TchnRow* hit = nullptr;
  for (const TchnRow& r : rows) {
    if (!r.K2 || !r.kin) continue;
    if (value >= *r.kin - kEps && value <= *r.kin + r.length.value_or(0.0) + kEps) {
      hit = &r;
      break;
    }
  }
  const TchnRow& lastRow = rows.back();
  // A value past the last row's start falls into the last row.
  if (!hit && lastRow.K2 && lastRow.kin && value >= *lastRow.kin) hit = &lastRow;
  if (!hit) return std::nullopt;
  return printedChainageText(hit->K2C, value + *hit->K2 - *hit->kin);
}

}  // namespace kvt
