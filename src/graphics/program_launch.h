// Starting another program with an argument list (never through a shell), without waiting
// for it. program_launch_posix.cpp and program_launch_win.cpp are the platform versions.
#pragma once

#include <string>
#include <vector>

namespace kvt {

// Starts `program` (looked up on the search path when it has no folder) with `args`. False
// with a reason in `error` when it cannot be started.
bool launchProgram(const std::string& program, const std::vector<std::string>& args,
                   std::string& error);

}  // namespace kvt
