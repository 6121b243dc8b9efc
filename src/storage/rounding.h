// Column rounding specifications: "x:4;y:4;mx:1" rounds the named columns to the given number
// of decimals; negative decimals round to tens (-1), hundreds (-2), thousands (-3) ...
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "table/table.h"

namespace kvt {

struct RoundingItem {
  std::string field;
  int decimals = 0;
};

// Items separated by ";", each a field name, ":" and a signed integer. Blank items, items
// without ":" and items whose decimals are not an integer in -18..30 are left out.
std::vector<RoundingItem> parseRoundingSpec(std::string_view spec);

// The decimals `field` is shown with in a rounding text such as "x:4;y:4;mx:2" (names compared
// ignoring letter case), none when the text names no such field.
std::optional<int> roundingDecimalsOf(std::string_view spec, std::string_view field);

// Rounds every non-null value of the named columns in every stored row (filter and sort do not
// matter), halves to the even neighbour, as one update of the table. Integer columns round
// exactly; text columns holding a number get the rounded number's text; other values, and
// items naming a field the table does not have, are skipped. An empty table is left untouched.
void applyRounding(Table& table, std::string_view spec);

// v rounded to `decimals` (negative: to tens, hundreds ...), halves to even, exactly.
std::int64_t roundInteger(std::int64_t v, int decimals);

}  // namespace kvt
