#include "storage/rounding.h"

#include <limits>

#include "foundations/numtext.h"
#include "foundations/utf8.h"

namespace kvt {

std::vector<RoundingItem> parseRoundingSpec(std::string_view spec) {
  std::vector<RoundingItem> items;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= spec.size(); ++i) {
    if (i != spec.size() && spec[i] != ';') continue;
    const std::string_view item = spec.substr(start, i - start);
    start = i + 1;
    const std::size_t colon = item.find(':');
    if (colon == std::string_view::npos) continue;
    RoundingItem r;
    r.field = trim(item.substr(0, colon));
    if (r.field.empty()) continue;
    try {
      const Value d = valueFromText(FieldType::Integer, item.substr(colon + 1));
      if (isNull(d)) continue;
      const std::int64_t n = std::get<std::int64_t>(d);
      if (n < -18 || n > 30) continue;
      r.decimals = static_cast<int>(n);
    } catch (const TableError&) {
      continue;
    }
    items.push_back(std::move(r));
  }
  return items;
}

std::int64_t roundInteger(std::int64_t v, int decimals) {
  if (decimals >= 0) return v;
  if (decimals < -18) return 0;
  std::int64_t p = 1;
  for (int k = 0; k < -decimals; ++k) p *= 10;
  std::int64_t q = v / p;
  const std::int64_t r = v % p;  // same sign as v
  const std::int64_t twice = 2 * (r < 0 ? -r : r);
  if (twice > p || (twice == p && q % 2 != 0)) q += v < 0 ? -1 : 1;
  if (q > std::numeric_limits<std::int64_t>::max() / p ||
      q < std::numeric_limits<std::int64_t>::min() / p)
    return v;  // the rounded value does not fit: left as it is
  return q * p;
}

std::optional<int> roundingDecimalsOf(std::string_view spec, std::string_view field) {
  for (const RoundingItem& item : parseRoundingSpec(spec))
    if (sameText(item.field, field)) return item.decimals;
  return std::nullopt;
}

void applyRounding(Table& table, std::string_view spec) {
  if (table.storedRowCount() == 0) return;
  struct Col {
    int field;
    int decimals;
  };
  std::vector<Col> cols;
  for (const RoundingItem& it : parseRoundingSpec(spec)) {
    const int f = table.fieldIndex(it.field);
    if (f >= 0) cols.push_back({f, it.decimals});
  }
  if (cols.empty()) return;
  Table::UpdateGuard guard(table);
  for (int r = 0; r < table.storedRowCount(); ++r) {
    for (const Col& c : cols) {
      const Value& v = table.storedValue(r, c.field);
      Value out;
      switch (v.index()) {
        case 2: out = roundInteger(std::get<std::int64_t>(v), c.decimals); break;
        case 3: out = roundTo(c.decimals, std::get<double>(v)); break;
        case 1: {
          const std::string& s = std::get<std::string>(v);
          double x = 0;
          if (trim(s).empty() || !tryTxtToFloat(s, x)) continue;
          out = fmtExact(roundTo(c.decimals, x));
          break;
        }
        default: continue;  // null, boolean, date-time
      }
      if (out != v) {
        try {
          table.setStoredValue(r, c.field, out);
        } catch (const TableError&) {
          // a value the field does not take (a text cut by its size) is left as it was
        }
      }
    }
  }
}

}  // namespace kvt
