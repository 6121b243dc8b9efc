// Point names of the control networks compare without regard to letter case: ASCII letters are
// folded to upper case, every other byte (digits, punctuation, the bytes of Chinese names)
// compares by its unsigned value. The point list order, the unknown columns and the report
// order therefore do not depend on the machine's locale.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kvt {

// The name with ASCII letters in upper case (the key under which a point is looked up).
std::string foldPointName(std::string_view name);
// <0, 0 or >0 as a sorts before, with or after b.
int comparePointNames(std::string_view a, std::string_view b);
inline bool samePointName(std::string_view a, std::string_view b) {
  return comparePointNames(a, b) == 0;
}
// Strict ordering for std::sort and ordered containers.
struct pointNameLess {
  bool operator()(std::string_view a, std::string_view b) const {
    return comparePointNames(a, b) < 0;
  }
};

// Sorts names as pointNameLess does, names equal under it kept in their order: by the folded
// name of each, made once, compared byte by byte (unsigned, as comparePointNames does).
void sortPointNames(std::vector<std::string>& names);

}  // namespace kvt
