// Progress of long levelling work (the adjustment, the robust run, imports of many record files,
// the batch report): the work tells how far it is and what it does, and stops when told to.
#pragma once

#include <functional>
#include <string>

namespace kvt {

// Told the fraction done (0 … 1) and what is being done; returning false stops the work, which
// then leaves the project's data as it was. An empty function: the work runs to its end.
using TlevelProgress = std::function<bool(double fraction, const std::string& text)>;

// Report line of work stopped by the user.
inline constexpr const char* kLevelStopped = "计算被用户中止，数据未作修改。";

// Asks `progress` (when given) whether to go on.
inline bool goOn(const TlevelProgress& progress, double fraction, const std::string& text) {
  return !progress || progress(fraction, text);
}

}  // namespace kvt
