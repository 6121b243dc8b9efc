// Working on levelling observation lines (from,to,dh,S,n) as text: merging sections through
// temporary turning points, and renaming a point.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundations/fields.h"

namespace kvt {

// Merges runs of sections through temporary turning points. Each non-blank line is taken in
// upper case and cut with the automatic separator into from, to, dh, S and n; a run is a
// sequence of lines each starting where the previous one ended, and it is written out
// (from,to,Σdh,ΣS,Σn, dh and S with 5 decimals) as soon as it ends at a point that is not
// temporary, or when the next line starts elsewhere, or at the end. Lines with an empty first
// or second field are left out. A line whose numbers cannot be read, or a line of more than six
// fields (no section), gets a message with its 1-based number and is carried into the result
// as it stands (the open run is written first).
TStrings mergeTurningPoints(const TStrings& lines,
                            const std::function<bool(const std::string&)>& isTemporary,
                            std::vector<std::string>* messages = nullptr);
// Temporary points: names made only of digits and ".".
bool isNumericTurningPoint(const std::string& name);
// Temporary points: names beginning with the prefix (trimmed, compared in upper case). An
// empty prefix marks no point temporary.
std::function<bool(const std::string&)> prefixTurningPoint(std::string_view prefix);

// Renames a point in the first two fields of every non-blank line with more than one field.
// Without `similar` a field equal to oldName (letter case ignored) becomes newName; with it
// every occurrence of oldName inside the field (letter case ignored) is replaced by newName.
// The new name is taken in upper case; changed lines are rewritten with "," between fields.
// Returns the number of lines changed.
int renameLevelPoint(TStrings& lines, std::string_view oldName, std::string_view newName,
                     bool similar);

}  // namespace kvt
